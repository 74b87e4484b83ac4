// The link model through the engine interface: conditions set line by
// line, a faulty line that stops with the ones before it kept, reading
// them back, checking one without adding it; the parent and the fields of
// a table's link in the tree; the built-in functions; counted texts made
// zero-terminated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/testsupport/ApiTestSupport.h"

namespace {

// Drives the link calls of the flat interface on real tables and compares handles, status codes
// and texts. ApiLinkTest makes two plain tables in one session and works on the condition text
// alone. ApiLinkFieldsTest builds a larger schema once per kind of database; its tests pick a root
// with VlnSetPrimaryTable before they ask for a link, because the same link names a different
// parent under another root. The tests of functions and of counted texts need no session and stand
// apart from both fixtures.
class ApiLinkTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(0);
    for (const char* name : {"Customer", "Orders"}) {
      const std::vector<uint8_t> header = HeaderRecord(name);
      const std::vector<uint8_t> columns = ColumnRecords({{"Id", 16}, {"CustomerId", 16}});
      ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
                0);
      const std::vector<uint16_t> wide = Wide(name);
      relations.push_back(VlnOpenTable(session, wide.data(), nullptr, 15, 0, 0));
      ASSERT_GT(relations.back(), 0);
    }
  }
  // Returns the conditions as narrow text, and through length the full length the call answered,
  // whatever n was. n may be at most 511: the buffer is zeroed and holds 512 units, so the loop
  // then finds a terminating zero. Each unit is cut to a char, so only ASCII conditions compare
  // correctly.
  std::string Links(int32_t n = 511, int32_t* length = nullptr) {
    uint16_t buffer[512] = {};
    const int32_t full = VlnGetTableLinks(session, buffer, n);
    if (length != nullptr) *length = full;
    std::string text;
    for (const uint16_t* p = buffer; *p != 0; ++p) text.push_back(static_cast<char>(*p));
    return text;
  }

  int32_t session = 0;
  // Filled in the order of the loop in SetUp: index 0 is Customer, index 1 is Orders.
  std::vector<int32_t> relations;
};

TEST_F(ApiLinkTest, ConditionsAreSetLineByLineAndReadBack) {
  const std::string link = "$Customer[Id]=$Orders[CustomerId]";
  EXPECT_EQ(VlnSetTableLinks(session, Wide("").data()), 0);
  EXPECT_EQ(Links(), "");
  // Blanks around the condition, the line feed after the carriage return and the empty last line
  // must all disappear: the text read back is exactly link, 33 characters.
  ASSERT_EQ(VlnSetTableLinks(session, Wide("  " + link + " \r\n\r").data()), 0) << LastError(session);
  int32_t length = 0;
  EXPECT_EQ(Links(511, &length), link);
  EXPECT_EQ(length, static_cast<int32_t>(link.size()));
  EXPECT_EQ(Links(0, &length), "");
  EXPECT_EQ(length, static_cast<int32_t>(link.size())) << "n = 0 still answers the length";

  // The first line is valid and the second names a column Customer does not have, so the call
  // reports a failure and still leaves one condition set.
  EXPECT_EQ(VlnSetTableLinks(session, Wide(link + "\r$Customer[Nope]=$Orders[Id]").data()), kVlnStatusLinkFailed);
  EXPECT_EQ(Links(), link) << "the first condition stays";
  EXPECT_EQ(VlnSetTableLinks(session, nullptr), 0);
  EXPECT_EQ(Links(), "");

  EXPECT_EQ(VlnAddTableLink(session, link.c_str()), 0);
  EXPECT_EQ(Links(), "") << "checked, not added";
  // A condition on an unknown table gives a negative status, so the 0 above comes from a real
  // check of the text.
  EXPECT_LT(VlnAddTableLink(session, "$Customer[Id]=$Nowhere[Id]"), 0);
  EXPECT_EQ(VlnSetPrimaryTable(session, relations[0]), 0);
  // Only two tables are open here, so a handle five above the first names none of them.
  EXPECT_EQ(VlnSetPrimaryTable(session, relations[0] + 5), kVlnStatusCannotOpenTable);
}

TEST(ApiFunctions, TheBuiltInFunctionsOfAGroupAreCountedAndNamed) {
  int groups = 0;
  // A group may be empty and is then skipped; the test asks only that at least one of the sixteen
  // has functions.
  for (int group = 0; group < 16; ++group) {
    const int32_t count = VlnGetFunctionCount(static_cast<uint8_t>(group));
    ASSERT_GE(count, 0);
    if (count == 0) continue;
    ++groups;
    char name[64] = {};
    int32_t parameters = -1;
    // Functions are numbered from 1 within their group. The limit of 63 leaves one byte of the
    // buffer for the terminating zero.
    ASSERT_EQ(VlnGetFunctionName(static_cast<uint8_t>(group), 1, name, 63, &parameters), 0);
    EXPECT_NE(std::string(name), "");
    EXPECT_GE(parameters, 0);
    // name still holds the first function's name here, so the empty text afterwards proves that
    // the call wrote to the buffer. The number past the end is answered with 0, not with an error,
    // and the parameter count may be null.
    ASSERT_EQ(VlnGetFunctionName(static_cast<uint8_t>(group), count + 1, name, 63, nullptr), 0);
    EXPECT_EQ(std::string(name), "") << "beyond the group";
  }
  EXPECT_GT(groups, 0);
}

}  // namespace

namespace {

// A plain chain Customer <- Orders <- Items joined by link conditions, and
// Docs with the n:m relation column Labels over Tags, on either kind of
// database.
class ApiLinkFieldsTest : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(GetParam());
    customer = Table("Customer", ColumnRecords({{"Id", 16}, {"Name", 1, 30}}), "Id");
    orders = Table("Orders", ColumnRecords({{"Id", 16}, {"CustomerId", 16}}), "CustomerId");
    items = Table("Items", ColumnRecords({{"Id", 16}, {"OrderId", 16}}), "OrderId");
    // With this second index on Orders, every field in the two conditions below is indexed:
    // Customer by Id, Orders by CustomerId and by Id, Items by OrderId. The tree can therefore be
    // asked from either end.
    ASSERT_EQ(VlnCreateIndex(orders, "ById", "Id", 0, 0, nullptr), 0) << LastError(session);
    ASSERT_EQ(VlnSetTableLinks(session, Wide("$Customer[Id]=$Orders[CustomerId]\r$Orders[Id]=$Items[OrderId]").data()),
              0)
        << LastError(session);

    tags = Table("Tags", ColumnRecords({{"Word", 1, 40}, {"Id", 9, 1}}), "");
    std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
    // Labels is the third column, so its record starts after two whole records; the name of the
    // table it refers to goes into that record at 300. This has to happen before VlnCreateTable
    // reads the columns, and Tags already exists by then.
    PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
    const std::vector<uint8_t> header = HeaderRecord("Docs");
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    docs = VlnOpenTable(session, Wide("Docs").data(), nullptr, 15, 0, 1);  // with its relation table
    ASSERT_GT(docs, 0) << LastError(session);
    // The relation table is looked up by name and not opened by a call of its own, so the lookup
    // must follow the opening of Docs.
    labels = VlnFindRelation(session, Wide("Labels.rel").data());
    ASSERT_GT(labels, 0);
  }

  // Creates a table, opens it and, if indexed is not empty, adds an index named after the field,
  // such as ByCustomerId for CustomerId. The column count comes from the size of the records. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
  // failure the handle returned may be unusable.
  int32_t Table(const std::string& name, const std::vector<uint8_t>& columns, const std::string& indexed) {
    const std::vector<uint8_t> header = HeaderRecord(name);
    EXPECT_EQ(VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size() / kVlnColumnRecordSize),
                             columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    const int32_t relation = VlnOpenTable(session, Wide(name).data(), nullptr, 15, 0, 0);
    EXPECT_GT(relation, 0) << LastError(session);
    if (!indexed.empty()) {
      EXPECT_EQ(VlnCreateIndex(relation, ("By" + indexed).c_str(), indexed.c_str(), 0, 0, nullptr), 0)
          << LastError(session);
    }
    return relation;
  }

  // The answer of one link call together with both field lists, each copied up to its first zero.
  struct Link {
    int32_t result;
    std::string parentFields, ownFields;
  };
  // Buffers filled with 'x' first, so that what was not written shows.
  Link LinkFields(int32_t relation, int32_t other = -1, int16_t parentN = 255, int32_t ownN = 255) {
    char parent[300], own[300];
    std::memset(parent, 'x', sizeof parent);
    std::memset(own, 'x', sizeof own);
    // Ends the filling of x, so that a buffer the call left alone still becomes a valid string, of
    // 299 characters.
    parent[299] = own[299] = '\0';
    // Without another table the question goes to the tree under the current root; with one it goes
    // to VlnGetRelationLink. Handles of open tables are above 0, so -1 can stand for none.
    const int32_t result = other < 0 ? VlnGetLinkFields(relation, parent, own, parentN, ownN)
                                     : VlnGetRelationLink(relation, other, parent, own, parentN, ownN);
    return {result, parent, own};
  }

  int32_t session = 0;
  int32_t customer = 0, orders = 0, items = 0, tags = 0, docs = 0, labels = 0;
};

TEST_P(ApiLinkFieldsTest, TheParentAndTheFieldsOfALinkComeFromTheLinkTree) {
  struct Case {
    const char* what;
    int32_t* primary;
    int32_t* relation;
    int32_t* parent;  // nullptr: none
    std::string parentFields, ownFields;
  };
  // The root decides which side is the parent. With Customer as root, Orders hangs below Customer
  // by Id and CustomerId; with Items as root, the same Orders hangs below Items by OrderId and Id.
  // Across the relation table only the side of Docs has a field name, Labels, and the side of Tags
  // stays empty.
  const Case cases[] = {
      {"a child of the root", &customer, &orders, &customer, "Id", "CustomerId"},
      {"a grandchild", &customer, &items, &orders, "Id", "OrderId"},
      {"the root", &customer, &customer, nullptr, "", ""},
      {"the tree turned round", &items, &orders, &items, "OrderId", "Id"},
      {"across the relation table, owner side", &docs, &tags, &docs, "Labels", ""},
      {"across the relation table, own side", &tags, &docs, &tags, "", "Labels"},
      {"a table without links", &customer, &tags, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VlnSetPrimaryTable(session, *c.primary), 0);
    const Link link = LinkFields(*c.relation);
    // Having no parent is a normal answer of 0, not an error, and the buffers keep their x.
    if (c.parent == nullptr) {
      EXPECT_EQ(link.result, 0);
      EXPECT_EQ(link.parentFields.substr(0, 3), "xxx") << "nothing written without a parent";
      EXPECT_EQ(link.ownFields.substr(0, 3), "xxx");
      continue;
    }
    EXPECT_EQ(link.result, *c.parent) << LastError(session);
    EXPECT_EQ(link.parentFields, c.parentFields);
    EXPECT_EQ(link.ownFields, c.ownFields);
  }
  // The relation table itself, under the root that owns the column: the
  // model's own fields, through the relation table's first column.
  ASSERT_EQ(VlnSetPrimaryTable(session, docs), 0);
  const Link side = LinkFields(labels);
  EXPECT_EQ(side.result, docs);
  EXPECT_EQ(side.parentFields, "Id");
  EXPECT_NE(side.ownFields, "");
}

TEST_P(ApiLinkFieldsTest, ListsLongerThanTheirBuffersWriteNothing) {
  ASSERT_EQ(VlnSetPrimaryTable(session, customer), 0);
  struct Case {
    int16_t parentN;
    int32_t ownN;
    int32_t result;
  };
  // The limits count characters without the terminating zero: "Id" needs 2 and "CustomerId" needs
  // 10.
  const Case cases[] = {
      {2, 10, customer},                        // "Id" exactly
      {1, 10, kVlnStatusBufferTooSmall},    // "Id" longer than 1
      {2, 9, kVlnStatusBufferTooSmall},     // "CustomerId" longer than 9
      {0, 0, kVlnStatusBufferTooSmall},
      {-5, 10, kVlnStatusBufferTooSmall},   // below 0 counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.parentN) + " " + std::to_string(c.ownN));
    const Link link = LinkFields(orders, -1, c.parentN, c.ownN);
    EXPECT_EQ(link.result, c.result);
    if (c.result < 0) {
      // One list that is too long holds back both: with limits 2 and 9 the parent field would fit,
      // yet it is not written either.
      EXPECT_EQ(link.parentFields.substr(0, 3), "xxx");
      EXPECT_EQ(link.ownFields.substr(0, 3), "xxx");
    } else {
      EXPECT_EQ(link.parentFields, "Id");
      EXPECT_EQ(link.ownFields, "CustomerId");
    }
  }
  EXPECT_EQ(VlnGetLinkFields(orders, nullptr, nullptr, 255, 255), customer) << "null buffers are skipped";
}

TEST_P(ApiLinkFieldsTest, TheRelationLinkAsksFromTheOtherTableAndRestoresTheRoot) {
  struct Case {
    const char* what;
    int32_t* relation;
    int32_t* other;
    // 2 means that the other table is the direct parent, 1 that the parent is a different table, 0
    // that there is none. For Items asked from Customer the path is Customer, Orders, Items, so
    // the parent is Orders: the result is 1 and the fields are those of Orders and Items.
    int32_t result;
    std::string parentFields, ownFields;
  };
  const Case cases[] = {
      {"the other is the parent", &orders, &customer, 2, "Id", "CustomerId"},
      {"another table is the parent", &items, &customer, 1, "Id", "OrderId"},
      {"the child asked from below", &customer, &orders, 2, "CustomerId", "Id"},
      {"itself", &orders, &orders, 0, "", ""},
      {"not linked", &tags, &customer, 0, "", ""},
      {"across the relation table", &tags, &docs, 2, "Labels", ""},
  };
  // Two starting roots: Items belongs to the chain that holds Orders, while no link joins Docs to
  // it. The results expected in the cases are the same for both, so they depend on the other table
  // and not on the root set before.
  for (int32_t* root : {&items, &docs}) {
    ASSERT_EQ(VlnSetPrimaryTable(session, *root), 0);
    const Link before = LinkFields(orders);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Link link = LinkFields(*c.relation, *c.other);
      EXPECT_EQ(link.result, c.result) << LastError(session);
      if (c.result > 0) {
        EXPECT_EQ(link.parentFields, c.parentFields);
        EXPECT_EQ(link.ownFields, c.ownFields);
      }
      // The plain question uses the current root, so the same answer as before the call shows that
      // the root was put back.
      const Link after = LinkFields(orders);
      EXPECT_EQ(after.result, before.result) << "the root is restored";
      EXPECT_EQ(after.parentFields, before.parentFields);
    }
  }
  ASSERT_EQ(VlnSetPrimaryTable(session, items), 0);
  // A limit of 1 is too small for "Id", which makes the call fail after a valid pair of handles
  // was given.
  EXPECT_EQ(LinkFields(orders, customer, 1, 255).result, kVlnStatusBufferTooSmall);
  EXPECT_EQ(LinkFields(orders).result, items) << "restored also after a failure";
}

TEST_P(ApiLinkFieldsTest, HandlesThatNameNoRelationAreRefused) {
  struct Case {
    int32_t relation, other;
    int32_t linkFields, relationLink;
  };
  // The two calls refuse with different codes: VlnGetLinkFields names the relation,
  // VlnGetRelationLink the session, whichever of its handles is wrong. Adding 65536 keeps the low
  // 16 bits, so a handle cut to 16 bits would wrongly pass as valid.
  const Case cases[] = {
      {0, customer, kVlnStatusInvalidRelation, kVlnStatusInvalidSession},
      {-1, customer, kVlnStatusInvalidRelation, kVlnStatusInvalidSession},
      {orders + 65536, customer, kVlnStatusInvalidRelation, kVlnStatusInvalidSession},
      {orders + 200, customer, kVlnStatusInvalidRelation, kVlnStatusInvalidSession},
      {orders, 0, 0, kVlnStatusInvalidSession},
      {orders, customer + 65536, 0, kVlnStatusInvalidSession},
      {orders, customer + 256, 0, kVlnStatusInvalidSession},  // another session's number
      {0x7FFFFFFF, customer, kVlnStatusInvalidRelation, kVlnStatusInvalidSession},
  };
  // Without links a valid handle has no parent. That is why the rows with a good relation and a
  // bad other table expect 0 from VlnGetLinkFields, which never sees the other handle.
  ASSERT_EQ(VlnSetTableLinks(session, nullptr), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.relation) + " " + std::to_string(c.other));
    char parent[8] = "x", own[8] = "x";
    EXPECT_EQ(VlnGetLinkFields(c.relation, parent, own, 7, 7), c.linkFields);
    EXPECT_EQ(VlnGetRelationLink(c.relation, c.other, parent, own, 7, 7), c.relationLink);
  }
}

// Each test of the fixture runs twice, with 0 and 1 passed on to Connected, and the names returned
// here become the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(BothKinds, ApiLinkFieldsTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Directory") : std::string("SingleFile");
                         });

TEST(ApiTexts, CountedTextsComeBackTerminated) {
  struct Case {
    const char* characters;
    int32_t length;
    std::string text;
  };
  // A negative length counts as 0, and null characters give an empty text, not a null pointer. In
  // the last case three characters are counted, but a reader of the result stops at the zero after
  // "a".
  const Case cases[] = {
      {"abcdef", 3, "abc"}, {"abc", 0, ""}, {"abc", -4, ""}, {nullptr, 5, ""}, {"a\0b", 3, "a"},
  };
  for (const Case& c : cases) {
    const char* text = VlnStrToPChar(c.characters, c.length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.text);
    std::vector<uint16_t> wide;
    // Takes one character more than is counted. For "abcdef" and 3 the array holds a, b, c, d, so
    // a call that ignored the length would run on into the d.
    if (c.characters != nullptr) wide.assign(c.characters, c.characters + std::max(c.length, 0) + 1);
    const uint16_t* w = VlnWideStrToPWideChar(c.characters == nullptr ? nullptr : wide.data(), c.length);
    ASSERT_NE(w, nullptr);
    std::string back;
    for (; *w != 0; ++w) back.push_back(static_cast<char>(*w));
    EXPECT_EQ(back, c.text);
  }
  // Texts made for one call stay valid together.
  const char* first = VlnStrToPChar("first", 5);
  const char* second = VlnStrToPChar("second", 6);
  EXPECT_EQ(std::string(first), "first");
  EXPECT_EQ(std::string(second), "second");
}

}  // namespace
