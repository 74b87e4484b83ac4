/*
 * Exercises columns that refer to records of other tables by key text: link columns, which store
 * the number of one linked record, and relation columns, which keep pairs of numbers in a separate
 * table. Each fixture opens in-memory tables, gives the column definition the slots of the tables
 * it refers to, and enters the tables in the process-wide relation list, where the tested relation
 * finds them by handle. A text that equals a key yields that record's number, while an unknown one
 * appends a record to the linked table. The tests therefore check the stored number and the linked
 * table's record count together. The list is shared state, so it is created before any Put and
 * freed after each test.
 */
#include <gtest/gtest.h>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/testsupport/MemoryRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Customers (slot 1 of session 1) keyed by name, and orders whose column 2
// links to a customer.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnCreateRelationList();
    // The first function answers 0 for every table name. The second turns a slot into a handle of
    // session 1, so slot 1 becomes (1 - 1) * 256 + 1 = 1, the entry that customers is put under
    // below.
    services.SetTableLookup([](const std::string&) { return 0; },
                            [](int slot) { return TRelationList::MakeHandle(1, slot); });
    customers.level = 5;
    customers.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 10); },
    };
    ASSERT_EQ(customers.Open(0), 0);
    customers.SetFlags(kOpenIndexes);
    const struct {
      int32_t id;
      const char* name;
    } rows[] = {{10, "Meier"}, {20, "Abel"}, {30, "Zorn"}};
    // The numbers rise in storage order 10, 20, 30, but by name the order is Abel 20, Meier 10,
    // Zorn 30. A lookup that confused storage position with key order would give a wrong number.
    for (const auto& row : rows)
      customers.Add([&](uint8_t* r) {
        customers.PutIdValue(r, row.id);
        customers.PutStringOf(r, 2, row.name, false);
      });
    // ParseIndexDefinition returns the number of the index. IdSlot has to get the one over Name,
    // because the tests look customers up by name; InrSlot gets the one over Nr.
    customers.IdSlot = static_cast<uint8_t>(customers.ParseIndexDefinition("ByKey", u"Name", false, 0, {}));
    customers.InrSlot = static_cast<uint8_t>(customers.ParseIndexDefinition("ByNr", u"Nr", false, 0, {}));
    ASSERT_TRUE(VlnRelationList()->Put(TRelationList::MakeHandle(1, 1), &customers));

    orders.level = 5;
    orders.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnAdlColumnDef>("Kunde", kTypeLink, 0, "Kunden"); },
    };
    ASSERT_EQ(orders.Open(0), 0);
    // The slot is set on the definition that the opened relation holds. Through the lookup
    // function above, slot 1 leads to customers.
    dynamic_cast<TVlnAdlColumnDef*>(orders.ColumnDef(2))->LinkSlot = 1;
    record.assign(orders.RecordBuffer().size(), 0);
  }
  void TearDown() override { VlnFreeRelationList(); }
  // Starts at -1 so that a read which leaves its output alone cannot pass for the empty link 0.
  int32_t Link() {
    int32_t v = -1;
    orders.GetLinkOf(record.data(), 2, v);
    return v;
  }
  // The index is the zero-based storage position, not the auto-number. SetUp fills 0 to 2, so the
  // first appended customer is at 3.
  std::string NameOf(size_t index) {
    std::string name;
    customers.GetStringOf(customers.records[index].data(), 2, name);
    return name;
  }
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  // Both relations are declared after the objects they are constructed with, and members are
  // destroyed in reverse order, so those objects outlive them. TearDown runs earlier still and
  // frees the list while the relations exist.
  MemoryRelation customers{&services, pm, dir.Path().string()};
  MemoryRelation orders{&services, pm, dir.Path().string()};
  std::vector<uint8_t> record;
};

// A number without a customer, such as 99, is no error and gives an empty text with status 0,
// whereas column 1, which is no link column, gives -162.
TEST_F(LinkTest, GetLinkText) {
  const struct {
    int column;
    int32_t autoNumber;
    int16_t status;
    const char16_t* text;
  } cases[] = {
      {2, 10, 0, u"Meier"}, {2, 20, 0, u"Abel"}, {2, 99, 0, u""}, {1, 10, -162, u""},
  };
  for (const auto& c : cases) {
    // The old content makes the empty results meaningful: the text must be cleared both for the
    // missing customer and for the wrong column.
    std::u16string text = u"old";
    EXPECT_EQ(orders.GetLinkText(c.column, c.autoNumber, text), c.status) << c.autoNumber;
    EXPECT_EQ(text, c.text) << c.autoNumber;
  }
  // Removing the entry only makes the table unreachable by its handle; the relation itself stays
  // alive. The lookup then returns -88 and also records it in the services.
  VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
  std::u16string text;
  EXPECT_EQ(orders.GetLinkText(2, 10, text), -88);
  EXPECT_EQ(services.ErrorNumber(), -88);
}

// The cases build on each other, since appended customers stay. The highest number is 30 at first,
// so "Mei" gets 31 and "Neu" then gets 32. An empty text means no link: it gives 0 and appends
// nothing.
TEST_F(LinkTest, LinkIdFromTextFindsEqualKeysAndAppendsOthers) {
  const struct {
    const char16_t* text;
    int32_t autoNumber;
    size_t records;
  } cases[] = {
      {u"Meier", 10, 3}, {u"Abel", 20, 3}, {u"", 0, 3},
      // "Mei" lies before "Meier" but is not its key.
      {u"Mei", 31, 4}, {u"Neu", 32, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orders.LinkIdFromText(2, c.text), c.autoNumber) << hvWideToAnsi(c.text);
    EXPECT_EQ(customers.records.size(), c.records) << hvWideToAnsi(c.text);
  }
  EXPECT_EQ(NameOf(3), "Mei");
  EXPECT_EQ(NameOf(4), "Neu");
  EXPECT_EQ(orders.LinkIdFromText(1, u"Meier"), 0) << "not a link column";
}

TEST_F(LinkTest, LinkIdFromTextWithoutLinkedTable) {
  VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
  EXPECT_EQ(orders.LinkIdFromText(2, u"Meier"), -88);
  EXPECT_EQ(customers.records.size(), 3u);
}

// The key text passes through LinkIdFromText before the number is stored. "Abel" is found as 20;
// "Neu" is unknown, becomes the fourth customer with number 30 + 1 = 31, and is linked at once.
TEST_F(LinkTest, SetFieldVariantTakesKeyTexts) {
  TVlnVariant v;
  VlnVarSetString(v, u"Abel", false);
  EXPECT_EQ(orders.SetFieldVariant(record.data(), 2, v), 0);
  EXPECT_EQ(Link(), 20);
  VlnVarSetString(v, u"Neu", false);
  EXPECT_EQ(orders.SetFieldVariant(record.data(), 2, v), 0);
  EXPECT_EQ(Link(), 31);
  EXPECT_EQ(NameOf(3), "Neu");
}

// Each format number goes with its own text layout: 3 with bytes ended by a zero, 4 with a length
// byte in front (5 for "Meier"), 5 with 16-bit characters ended by a zero.
TEST_F(LinkTest, PutFieldValueTakesKeyTexts) {
  const std::string zstr = std::string("Zorn") + '\0';
  const std::string shortText = std::string("\x05", 1) + "Meier";
  const char16_t wide[] = u"Abel";
  const struct {
    int format;
    const uint8_t* buffer;
    int32_t link;
  } cases[] = {
      {3, reinterpret_cast<const uint8_t*>(zstr.data()), 30},
      {4, reinterpret_cast<const uint8_t*>(shortText.data()), 10},
      {5, reinterpret_cast<const uint8_t*>(wide), 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orders.PutFieldValue(record.data(), 2, c.format, c.buffer, false), 0) << c.format;
    EXPECT_EQ(Link(), c.link) << c.format;
  }
  // All three names exist already, so nothing may be appended.
  EXPECT_EQ(customers.records.size(), 3u);
}

}  // namespace

namespace {

// Articles (slot 1) with a relation column to tags (slot 2) through the pair
// table article-tags (slot 3), whose slot-3 index orders by the pair.
class RelationColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnCreateRelationList();
    services.SetTableLookup([](const std::string&) { return 0; },
                            [](int slot) { return TRelationList::MakeHandle(1, slot); });
    tags.level = 5;
    tags.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 80); },
    };
    ASSERT_EQ(tags.Open(0), 0);
    tags.SetFlags(kOpenIndexes);
    int32_t id = 0;
    // The counter is raised before it is stored, which makes "rot" number 1 and "blau" number 2.
    // The expected pairs rely on these numbers.
    for (const char* name : {"rot", "blau"})
      tags.Add([&](uint8_t* r) {
        tags.PutIdValue(r, ++id);
        tags.PutStringOf(r, 2, name, false);
      });
    tags.IdSlot = static_cast<uint8_t>(tags.ParseIndexDefinition("ByName", u"Name", false, 0, {}));

    pairs.level = 5;
    pairs.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Artikel", kTypeLongInt, 0); },
        [] { return std::make_unique<TVlnColumnDef>("Tag", kTypeLongInt, 0); },
    };
    ASSERT_EQ(pairs.Open(0), 0);
    pairs.SetFlags(kOpenIndexes);

    articles.level = 5;
    articles.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnAdlColumnDef>("Tags", kTypeRelation, 0, "Tags"); },
    };
    ASSERT_EQ(articles.Open(0), 0);
    auto* column = dynamic_cast<TVlnAdlColumnDef*>(articles.ColumnDef(2));
    // LinkSlot names the pair table and TargetSlot the table whose keys the items of the text are
    // compared with.
    column->LinkSlot = 3;
    column->TargetSlot = 2;
    // SetRelationColumnText takes no record, so the article number has to be in the relation's own
    // record buffer. This 7 is the first half of the pairs the tests expect.
    articles.PutIdValue(articles.RecordBuffer().data(), 7);
    for (int slot = 1; slot <= 3; ++slot) {
      TVlnRelation* r = slot == 1 ? &articles : slot == 2 ? static_cast<TVlnRelation*>(&tags) : &pairs;
      ASSERT_TRUE(VlnRelationList()->Put(TRelationList::MakeHandle(1, slot), r));
    }
  }
  void TearDown() override { VlnFreeRelationList(); }
  // The pair table's slot-3 index over the pairs it holds now.
  void IndexPairs() {
    pairs.ParseIndexDefinition("A", u"Tag", false, 0, {});
    pairs.ParseIndexDefinition("B", u"Artikel", false, 0, {});
    pairs.ParseIndexDefinition("C", u"Tag,Artikel", false, 0, {});
    // The three definitions before it only move this one to number 3. The index covers the pairs
    // present at the call, so a test adds its pairs first.
    ASSERT_EQ(pairs.ParseIndexDefinition("Paar", u"Artikel,Tag", false, 0, {}), 3);
  }
  // Returns the pairs in storage order, so comparisons also check the order in which they were
  // added.
  std::vector<std::pair<int32_t, int32_t>> Pairs() {
    std::vector<std::pair<int32_t, int32_t>> result;
    for (const auto& r : pairs.records) {
      int32_t a = 0, t = 0;
      pairs.GetIntegerOf(r.data(), 1, a);
      pairs.GetIntegerOf(r.data(), 2, t);
      result.emplace_back(a, t);
    }
    return result;
  }
  std::string TagName(size_t index) {
    std::string name;
    tags.GetStringOf(tags.records[index].data(), 2, name);
    return name;
  }
  using Pairs_t = std::vector<std::pair<int32_t, int32_t>>;
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  MemoryRelation articles{&services, pm, dir.Path().string()};
  MemoryRelation tags{&services, pm, dir.Path().string()};
  MemoryRelation pairs{&services, pm, dir.Path().string()};
};

// The text is split at slashes and blanks around an item are dropped: "  rot / gelb " finds tag 1
// for "rot", appends "gelb" as tag 3, and stores (7, 1) and (7, 3).
TEST_F(RelationColumnTest, ItemsBecomePairsAndUnknownKeysNewLinkedRecords) {
  const struct {
    const char16_t* text;
    Pairs_t pairs;
    size_t tags;
  } cases[] = {
      {u"blau", {{7, 2}}, 2},
      {u"  rot / gelb ", {{7, 1}, {7, 3}}, 3},
      // An empty item ends the list.
      {u"blau//rot", {{7, 2}}, 2},
      {u"", {}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(articles.SetRelationColumnText(2, c.text), 0) << hvWideToAnsi(c.text);
    EXPECT_EQ(Pairs(), c.pairs) << hvWideToAnsi(c.text);
    EXPECT_EQ(tags.records.size(), c.tags) << hvWideToAnsi(c.text);
    // Empties the pair table and cuts the tags back to "rot" and "blau", so that every case starts
    // with the same two tags.
    pairs.records.clear();
    tags.records.resize(2);
  }
}

TEST_F(RelationColumnTest, LongItemsAreCutTo60Characters) {
  const std::u16string item(70, u'x');
  EXPECT_EQ(articles.SetRelationColumnText(2, item), 0);
  ASSERT_EQ(tags.records.size(), 3u);
  EXPECT_EQ(TagName(2), std::string(60, 'x'));
}

// The pair (7, 2) for "blau" exists and is skipped. For "rot" the pair (7, 1) is added, although
// (8, 1) has the same tag and (7, 2) the same article: only both halves together count as a
// duplicate.
TEST_F(RelationColumnTest, PairAlreadyInTheIndexIsNotAddedTwice) {
  pairs.Add([&](uint8_t* r) {
    pairs.PutIntegerOf(r, 1, 7, false);
    pairs.PutIntegerOf(r, 2, 2, false);
  });
  pairs.Add([&](uint8_t* r) {
    pairs.PutIntegerOf(r, 1, 8, false);
    pairs.PutIntegerOf(r, 2, 1, false);
  });
  IndexPairs();
  EXPECT_EQ(articles.SetRelationColumnText(2, u"blau/rot"), 0);
  EXPECT_EQ(Pairs(), (Pairs_t{{7, 2}, {8, 1}, {7, 1}}));
}

// The second text adds (7, 2) and leaves (7, 1) in place, so setting the column does not replace
// earlier pairs. Format 1 is refused with -14 for this column.
TEST_F(RelationColumnTest, ReachedThroughTransferFormatsAndValues) {
  const std::string zstr = std::string("rot") + '\0';
  EXPECT_EQ(articles.PutFieldValue(articles.RecordBuffer().data(), 2, 3, reinterpret_cast<const uint8_t*>(zstr.data()),
                                   false),
            0);
  TVlnVariant v;
  VlnVarSetString(v, u"blau", false);
  EXPECT_EQ(articles.SetFieldVariant(articles.RecordBuffer().data(), 2, v), 0);
  EXPECT_EQ(Pairs(), (Pairs_t{{7, 1}, {7, 2}}));
  EXPECT_EQ(articles.PutFieldValue(articles.RecordBuffer().data(), 2, 1, reinterpret_cast<const uint8_t*>(zstr.data()),
                                   false),
            -14);
}

TEST_F(RelationColumnTest, ClosedTableOfTheColumnIsAnError) {
  for (int slot : {2, 3}) {
    // The pointer is kept because Remove clears the entry. The table is put back at the end of the
    // turn, so that just one of the two is missing each time.
    TVlnRelation* table = VlnRelationList()->Items(TRelationList::MakeHandle(1, slot));
    VlnRelationList()->Remove(TRelationList::MakeHandle(1, slot));
    EXPECT_EQ(articles.SetRelationColumnText(2, u"rot"), -88) << slot;
    EXPECT_EQ(services.ErrorNumber(), -88);
    EXPECT_TRUE(pairs.records.empty());
    ASSERT_TRUE(VlnRelationList()->Put(TRelationList::MakeHandle(1, slot), table));
  }
}

}  // namespace
