// Links, filters, full-text marks and bulk updates of cursors through the
// engine interface on real tables of both kinds of database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "engine/api/testsupport/ApiCursorSupport.h"

namespace {

using ApiCursorLinks = ApiCursorTest;

// Builds small tables through the flat interface, calls the link, filter, full-text and update
// functions on cursors over them, and compares statuses, marks and stored bytes. Many tests run a
// list of cases in order on one cursor, so a row's expected marks or pairs often depend on the
// rows before it, and inserting or moving a row changes the later ones. Marks returns the marked
// record numbers in ascending order, which keeps the comparisons free of the order of marking. The
// fixtures add tables that are linked by relation or link columns, and each suite runs with the
// parameters 0 and 1.
std::vector<int32_t> Marks(int32_t cursor) {
  std::vector<int32_t> marks(64);
  const int32_t count = VlnGetMarkedRecords(cursor, marks.data(), 64);
  // A negative status becomes an empty list, so a failed call looks the same as no marks. The
  // buffer holds 64 numbers, far more than these tables have records.
  marks.resize(static_cast<size_t>(std::max(count, 0)));
  std::sort(marks.begin(), marks.end());
  return marks;
}

// The records are numbered in the order given: Carl 1, Anna 2, Bert 3, anna 4. The expected marks
// are these numbers, while the expected result counts the matches of the one call.
TEST_P(ApiCursorLinks, FiltersTreatTheRecordsThatSatisfyThemByTheirMode) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}, {"anna", 20}});
  const int32_t c = Cursor();
  struct Case {
    const char* condition;
    int16_t mode;
    int32_t result;
    std::vector<int32_t> marks;
  };
  // Mode 1 adds, 2 toggles and 3 removes. From {1, 2, 3}, toggling the matches 1, 3 and 4 of "Age
  // <= 40" gives {2, 4}; removing record 2 leaves {4}, which both refused conditions keep. With
  // 0x10 added the comparison ignores case, so "ANNA" finds 2 and 4; without it nothing matches
  // and the marks stay.
  const Case cases[] = {
      {"Age >= 40", 1, 2, {2, 3}},
      {"Age >= 30", 1, 3, {1, 2, 3}},   // no repeats
      {"Age <= 40", 2, 3, {2, 4}},      // toggled
      {"Age > 45", 3, 1, {4}},          // removed
      {"Age >= ", 1, kVlnStatusBadCondition, {4}},
      {"Nope > 1", 1, kVlnStatusBadCondition, {4}},
      {"Name = \"ANNA\"", 0x11, 2, {2, 4}},
      {"Name = \"ANNA\"", 1, 0, {2, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.condition) + " " + std::to_string(k.mode));
    EXPECT_EQ(VlnSetFilter(c, Wide(k.condition).data(), k.mode, nullptr), k.result) << LastError(session);
    EXPECT_EQ(Marks(c), k.marks);
  }
  // The cursor is put on record 1 first, so that standing on record 3 afterwards can only come
  // from the filter call.
  ASSERT_EQ(VlnFirstRecord(c), 1);
  EXPECT_EQ(VlnSetFilter(c, Wide("Age = 40").data(), 4, nullptr), 1);
  EXPECT_EQ(VlnGetRecordNumber(c), 3) << "mode 4 stands on the first";
}

TEST_P(ApiCursorLinks, SqlFiltersMarkWhatTheirConditionHolds) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}, {"anna", 20}});
  const int32_t c = Cursor();
  struct Case {
    const char* condition;  // nullptr: none
    int16_t mode;
    int32_t result;
    std::vector<int32_t> marks;
  };
  // Unlike the filters above, each call starts from empty marks and returns 0 instead of a count.
  // The two refused rows therefore expect no marks at all, and "Age > 35" is repeated after them
  // so that the empty condition has something to clear.
  const Case cases[] = {
      {"Age > 35", 1, 0, {2, 3}},
      {"Name = 'ANNA'", 0x11, 0, {2, 4}},
      {"Name = 'Ann*'", 0x21, 0, {2}},
      {"Age >", 1, kVlnStatusBadCondition, {}},
      {"NoColumn = 1", 1, kVlnStatusBadCondition, {}},
      {"Age > 35", 1, 0, {2, 3}},
      {"", 1, 0, {}},
      {"Age < 25", 1, 0, {4}},
      {nullptr, 1, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.condition == nullptr ? "null" : k.condition);
    // The null condition is passed as a null pointer and not as empty text, since both have to be
    // accepted.
    EXPECT_EQ(VlnSetSqlFilter(c, k.condition == nullptr ? nullptr : Wide(k.condition).data(), k.mode), k.result)
        << LastError(session);
    EXPECT_EQ(Marks(c), k.marks);
  }
}

TEST_P(ApiCursorLinks, BulkUpdatesChangeWhatTheConditionHolds) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}});
  const int32_t c = Cursor();
  // Anna goes from 50 to 51 and Bert from 40 to 41, while Carl stays at 30. These values are what
  // the final count relies on.
  EXPECT_EQ(VlnUpdateRecords(c, "Age >= 40", "Age = Age + 1", nullptr, 0), 2) << LastError(session);
  struct Case {
    const char* condition;
    const char* assignments;
    int32_t result;
  };
  // A faulty condition and a faulty assignment have different statuses. None of these rows may
  // change a record, or the ages counted at the end would not add up.
  const Case refused[] = {
      {"Age >=", "Age = 1", kVlnStatusBadCondition},
      {"Age > 0", "Age = ", kVlnStatusBadExpression},
      {"Age > 0", "Nope = 1", kVlnStatusBadExpression},
  };
  for (const Case& k : refused) EXPECT_EQ(VlnUpdateRecords(c, k.condition, k.assignments, nullptr, 0), k.result);
  // The callback is a plain function pointer, so the lambda cannot capture; a static variable can
  // be used without capturing. It is reset by hand because the test body runs once for each
  // parameter.
  static int calls = 0;
  calls = 0;
  // The first report gets 1 as its answer, which stops the update; later reports would get 0.
  EXPECT_EQ(VlnUpdateRecords(c, "Age > 0", "Age = 0", [](int32_t, int32_t) -> int16_t { return ++calls == 1; }, 0),
            kVlnStatusSqlFailed)
      << "stopped at the first report";
  ASSERT_EQ(VlnSetIndex(c, "ByAge", 0), 0);
  std::vector<int32_t> ages;
  for (int32_t s = VlnFirstRecord(c); s >= 0; s = VlnMoveBy(c, 1)) {
    std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(c)));
    ASSERT_EQ(VlnGetRecord(c, record.data(), static_cast<int32_t>(record.size())), 0);
    int32_t age = 0;
    // Age is a 4-byte integer at byte 21 of the record. It is copied out because that address need
    // not be aligned for an int32_t.
    std::memcpy(&age, record.data() + 21, 4);
    ages.push_back(age);
  }
  EXPECT_EQ(ages.size(), 3u);
  // Each age must be 51, 41 or 0. Carl's 30 would not be counted, so his record must have been set
  // to 0 before the stop, while Anna and Bert may show either the new or the updated value.
  EXPECT_EQ(std::count(ages.begin(), ages.end(), 51) + std::count(ages.begin(), ages.end(), 41) +
                std::count(ages.begin(), ages.end(), 0),
            3)
      << "the first update stays; the stopped one changed what it reached";
}

TEST_P(ApiCursorLinks, AssignmentListsAreTriedWithoutStoring) {
  Fill({{"Carl", 30}});
  const int32_t c = Cursor();
  ASSERT_EQ(VlnFirstRecord(c), 1);
  struct Case {
    const char* assignments;
    int32_t result;
    int16_t error;  // the last error afterwards, negated; 1: any
  };
  // The first two lists are valid and must leave no error behind. The one without a right side may
  // record any negative code, and the two unknown names must record -87.
  const Case cases[] = {
      {"Age = Age + 1", 0, 0},
      {"Name = \"X\", Age = 1", 0, 0},
      {"Age = ", kVlnStatusBadExpression, 1},  // fails on trial
      {"Nope = 1", kVlnStatusBadExpression, -87},
      {"Age = People.Nope", kVlnStatusBadExpression, -87},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.assignments);
    EXPECT_EQ(VlnCheckAssignment(c, k.assignments), k.result);
    // The code starts at 1, which no row accepts, so a call that returned 0 without writing it
    // would be noticed.
    int16_t code = 1;
    char text[256] = {};
    ASSERT_EQ(VlnGetLastError(session, &code, text, 255), 0);
    if (k.error == 1) {
      EXPECT_LT(code, 0) << "recorded";
    } else {
      EXPECT_EQ(code, k.error) << text;
    }
  }
  // The accepted lists would have given age 31, or the name X with age 1. The current record must
  // still hold Carl and 30.
  std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(c)));
  ASSERT_EQ(VlnGetRecord(c, record.data(), static_cast<int32_t>(record.size())), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()) + 1, 4), "Carl") << "nothing stored";
  int32_t age = 0;
  std::memcpy(&age, record.data() + 21, 4);
  EXPECT_EQ(age, 30);
  EXPECT_EQ(VlnGetRecordCount(c), 1);
}

TEST_P(ApiCursorLinks, FulltextMatchesMergeIntoTheMarks) {
  // Meier is there twice, as records 1 and 5, so that one word marks more than one record.
  Fill({{"Meier", 1}, {"Abel", 2}, {"Zorn", 3}, {"Huber", 4}, {"Meier", 5}});
  // The dictionary: a table of words.
  const std::vector<uint8_t> header = HeaderRecord("Worte");
  const std::vector<uint8_t> columns = ColumnRecords({{"Wort", 18, 30}, {"Id", 9, 1}});
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const int32_t words = VlnOpenTable(session, Wide("Worte").data(), nullptr, 15, 0, 0);
  ASSERT_GT(words, 0);
  ASSERT_EQ(VlnCreateIndex(words, "ByWort", "Wort", 0, 0, nullptr), 0) << LastError(session);
  ASSERT_EQ(VlnAddFulltextIndex(relation, "Volltext", "Name", "Worte", nullptr), 0) << LastError(session);
  const int32_t c = Cursor();
  struct Case {
    const char* query;
    int16_t mode;
    std::vector<int32_t> marks;
  };
  // Mode 1 replaces the marks here, whereas VlnSetFilter adds with it. Mode 2 adds, 3 removes and
  // 6 keeps only what is in both sets. So {1, 5} gains 2, loses 1 and 5, is replaced by {3}, gains
  // 4, and is cut back to {3} by Zorn. Mode 9 with Abel leaves {3} as it is.
  const Case cases[] = {
      {"Meier", 1, {1, 5}}, {"Abel", 2, {1, 2, 5}}, {"Meier", 3, {2}},  {"Zorn", 1, {3}},
      {"Huber", 2, {3, 4}}, {"Zorn", 6, {3}},       {"Abel", 9, {3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.query) + " " + std::to_string(k.mode));
    EXPECT_GE(VlnMarkFulltextMatches(c, "Volltext", Wide(k.query).data(), k.mode), 0) << LastError(session);
    EXPECT_EQ(Marks(c), k.marks);
  }
  EXPECT_GE(VlnMarkFulltextMatches(c, "", Wide("Meier").data(), 1), 0) << "the first full-text index";
  EXPECT_EQ(Marks(c), (std::vector<int32_t>{1, 5}));
  // In mark order the merge works on the order's list.
  ASSERT_EQ(VlnSetMarkOrder(c, 1), 0);
  // The marks are {1, 5} at this point. Abel adds record 2, which makes three; keeping only
  // Meier's records then leaves two. In mark order the record count is the number of marks.
  EXPECT_GE(VlnMarkFulltextMatches(c, "Volltext", Wide("Abel").data(), 2), 0);
  EXPECT_EQ(VlnGetRecordCount(c), 3);
  EXPECT_GE(VlnMarkFulltextMatches(c, "Volltext", Wide("Meier").data(), 6), 0);
  EXPECT_EQ(VlnGetRecordCount(c), 2);
}

// A keyword search through the relation column "Labels" of a table of
// documents into the keyword table "Tags", built by the flat interface's
// keyword indexing.
class ApiKeywordSearch : public ApiCursorLinks {
 protected:
  void SetUp() override {
    ApiCursorLinks::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be asked
    // for here before the session is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(Create("Tags", {{"Word", 1, 40}, {"Id", 9, 1}}), 0) << LastError(session);
    const int32_t tags = VlnOpenTable(session, Wide("Tags").data(), nullptr, 15, 0, 0);
    ASSERT_GT(tags, 0);
    ASSERT_EQ(VlnCreateIndex(tags, "ByWord", "Word", 0, 0, nullptr), 0) << LastError(session);
    std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
    // The name at byte 300 of the third column record makes Tags the table that the relation
    // column Labels leads to.
    PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
    ASSERT_EQ(Create("Docs", columns), 0) << LastError(session);
    // Without its relation table first.
    alone = VlnOpenTable(session, Wide("Docs").data(), nullptr, 15, 0, 0);
    ASSERT_GT(alone, 0);
  }

  int32_t Create(const std::string& name, const std::vector<ColumnSpec>& specs) {
    return Create(name, ColumnRecords(specs));
  }
  int32_t Create(const std::string& name, const std::vector<uint8_t>& columns) {
    const std::vector<uint8_t> header = HeaderRecord(name);
    // The number of columns follows from the length of the block, so columns must consist of whole
    // column records.
    return VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size() / kVlnColumnRecordSize),
                          columns.data(), 0, nullptr, 0, nullptr, 0, nullptr);
  }

  // Opens the documents with their relation table, writes the titles,
  // deletes the first and indexes the rest.
  void Index(const std::vector<std::string>& titles) {
    // Docs is closed and opened again with 1 as the last argument, which opens its relation table
    // too. Any cursor on the old handle has to be closed before this.
    ASSERT_EQ(VlnCloseRelation(alone), 0);
    alone = 0;
    docs = VlnOpenTable(session, Wide("Docs").data(), nullptr, 15, 0, 1);
    ASSERT_GT(docs, 0) << LastError(session);
    // The low byte of the table handle is the relation's slot in the session. The records are
    // written directly on the table from here on, so the write lock has to be taken by hand.
    TVlnTable* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(docs & 0xFF));
    ASSERT_NE(table, nullptr);
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    ASSERT_GE(table->WriteLock(), 0);
    for (const std::string& title : titles) {
      // The same buffer serves every title and must be initialised anew each time, or the records
      // would share one id.
      table->InitRecord(record.data());  // gives the record its id
      table->PutStringOf(record.data(), 1, title, false);
      ASSERT_GT(table->AppendRecord(record.data(), nullptr), 0);
    }
    // The last record goes, so that the ids run ahead of the record count.
    ASSERT_EQ(table->ReadRecord(static_cast<int32_t>(titles.size()), record.data()), 0);
    // DeleteRecord is given the stored bytes as well as the number, hence the read just before.
    // Five titles leave records 1 to 4.
    ASSERT_GE(table->DeleteRecord(record.data(), static_cast<int32_t>(titles.size())), 0);
    table->ReleaseWriteLock();
    // The layout differs from the search request: here the keyword table comes first and the
    // relation column follows at byte 90, while a search has the relation column at byte 0.
    std::vector<uint8_t> request(kVlnFulltextLinkRequestSize, 0);
    PutWideAt(request.data(), 0, "Tags");
    PutWideAt(request.data(), 90, "Labels");
    PutWideAt(request.data(), 172, "$Title");
    PutWideAt(request.data(), 684, "_0123456789");
    request[1801] = 1;
    ASSERT_EQ(VlnCreateFulltextLinkIndex(docs, request.data(), nullptr), 0) << LastError(session);
  }

  // The request as the table component fills it.
  static std::vector<uint8_t> Request(const std::string& column, const std::string& query) {
    // Filling with 0xEE first leaves junk wherever no field is set, so a search that depended on
    // such bytes would not pass unnoticed.
    std::vector<uint8_t> request(kVlnFulltextSearchRequestSize, 0xEE);
    std::fill_n(request.data(), 90, uint8_t{0});
    PutWideAt(request.data(), 0, column);
    std::fill_n(request.data() + 90, 512, uint8_t{0});
    PutWideAt(request.data(), 90, column + ".rel");  // then the empty name
    std::fill_n(request.data() + 602, 512, uint8_t{0});
    PutWideAt(request.data(), 602, query);
    std::fill_n(request.data() + 1114, 512, uint8_t{0});
    PutWideAt(request.data(), 1114, "_0123456789");
    std::fill_n(request.data() + 1626, 10, uint8_t{0});
    return request;
  }

  // The titles of the marked records, sorted.
  std::vector<std::string> MarkedTitles(int32_t cursor) {
    std::vector<std::string> titles;
    TVlnTable* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(docs & 0xFF));
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    for (int32_t n : Marks(cursor)) {
      // A number that leads to no readable record is listed as "#5", for example, and not dropped.
      // A wrong mark then shows up in the comparison by its number.
      if (n < 1 || n > table->GetRecordCount() || table->ReadRecord(n, record.data()) != 0) {
        titles.push_back("#" + std::to_string(n));
        continue;
      }
      std::string title;
      table->GetStringOf(record.data(), 1, title);
      titles.push_back(title);
    }
    std::sort(titles.begin(), titles.end());
    return titles;
  }

  int32_t alone = 0;
  int32_t docs = 0;
};

TEST_P(ApiKeywordSearch, TheWordsFoundMarkTheirRecords) {
  // Before the relation table is open there is nothing to search through.
  const int32_t early = VlnOpenCursor(alone, "docs");
  ASSERT_GT(early, 0);
  // The column and the request are valid, so the refusal comes from the relation table not being
  // open in the session.
  EXPECT_EQ(VlnFulltextSearch(early, Request("Labels", "red").data(), 0, nullptr), kVlnStatusInvalidRelation);
  ASSERT_EQ(VlnCloseCursor(early), 0);
  // The deleted last title "red green" must not be found again, neither by "red" nor by "green".
  Index({"green blue", "blue yellow", "red", "grey", "red green"});
  const int32_t c = VlnOpenCursor(docs, "docs");
  ASSERT_GT(c, 0);
  // With all four records marked beforehand, the first narrower query shows that a search replaces
  // the marks and does not add to them.
  ASSERT_EQ(VlnSetFilter(c, Wide("1 = 1").data(), 1, nullptr), 4) << "every record marked before";
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  };
  // A plus finds records with either word, a comma with a minus excludes the second word, and a
  // star matches any ending: "gr*" finds both green and grey. Case is ignored, as the last row
  // shows.
  const Case cases[] = {
      {"*", {"blue yellow", "green blue", "grey", "red"}},
      {"red", {"red"}},  // the last "red" is gone
      {"blue", {"blue yellow", "green blue"}},
      {"gr*", {"green blue", "grey"}},
      {"red+yellow", {"blue yellow", "red"}},
      {"blue,-green", {"blue yellow"}},
      {"purple", {}},  // none found: the marks are emptied
      {"GREY", {"grey"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.query);
    EXPECT_EQ(VlnFulltextSearch(c, Request("Labels", k.query).data(), 0, nullptr), 0) << LastError(session);
    EXPECT_EQ(MarkedTitles(c), k.titles);
  }
}

TEST_P(ApiKeywordSearch, RequestsAndHandlesThatLeadNowhere) {
  // The title "gone" is deleted again by Index, so "red green" is record 1 and "green blue" is
  // record 2.
  Index({"red green", "green blue", "gone"});
  const int32_t c = VlnOpenCursor(docs, "docs");
  ASSERT_GT(c, 0);
  ASSERT_EQ(VlnSetFilter(c, Wide("1 = 1").data(), 1, nullptr), 2);
  const std::vector<uint8_t> good = Request("Labels", "blue");
  std::vector<uint8_t> unterminated = good;  // a name of 45 characters fills its field
  // Six characters and 39 more make 45, which are 90 bytes of wide text. The field is then full
  // without a terminator, and a reader ignoring its width would go on into the next one.
  PutWideAt(unterminated.data(), 0, "Labels" + std::string(39, 'x'));
  const std::vector<uint8_t> unknown = Request("Nothing", "green"), plain = Request("Title", "green"),
                             unnamed = Request("", "green");
  const struct Case {
    const char* what;
    int32_t cursor;
    const uint8_t* request;
    int32_t status;
  } cases[] = {
      {"no request", c, nullptr, kVlnStatusInvalidRelation},
      {"no such column", c, unknown.data(), kVlnStatusInvalidRelation},
      {"not a relation column", c, plain.data(), kVlnStatusInvalidRelation},
      {"empty column name", c, unnamed.data(), kVlnStatusInvalidRelation},
      {"column name past its field", c, unterminated.data(), kVlnStatusInvalidRelation},
      {"handle 0", 0, good.data(), kVlnStatusInvalidCursor},
      {"negative handle", -1, good.data(), kVlnStatusInvalidCursor},
      {"closed handle", c + 1, good.data(), kVlnStatusInvalidCursor},
      {"past the table", kVlnCursorTableSize + 1, good.data(), kVlnStatusInvalidCursor},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(VlnFulltextSearch(k.cursor, k.request, 0, nullptr), k.status);
  }
  // Both records were marked by the filter at the start, and none of the refused calls may have
  // touched them.
  EXPECT_EQ(Marks(c), (std::vector<int32_t>{1, 2})) << "a refused search leaves the marks";
  EXPECT_EQ(VlnFulltextSearch(c, good.data(), 1, nullptr), 0) << "the option is a server's";
  // Only record 2 contains "blue", so the accepted search replaces both marks with that one.
  EXPECT_EQ(Marks(c), (std::vector<int32_t>{2}));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ApiKeywordSearch, ::testing::Values(0, 1), KindName);

TEST_P(ApiCursorLinks, MastersAreLocalCursorsOfEightBits) {
  const int32_t c = Cursor();
  const int32_t master = Cursor();
  // Adding 256 or 65536 to master leaves its low byte unchanged, so cutting the handle to 8 bits
  // would give the valid master. The last value fits into 8 bits but belongs to no open cursor.
  for (int32_t bad : {0, -1, 256, 256 + master, 65536 + master, master + 1}) {
    EXPECT_EQ(VlnLinkCursor(c, bad, 1, "People[Age]=People[Age]", ""), kVlnStatusInvalidCursor) << bad;
    EXPECT_EQ(VlnAppendLinked(c, bad), kVlnStatusInvalidCursor) << bad;
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ApiCursorLinks, ::testing::Values(0, 1), KindName);

// Docs with the relation column Labels over Tags.
class ApiLinkTables : public ApiCursorTest {
 protected:
  void SetUp() override {
    ApiCursorTest::SetUp();
    const std::vector<uint8_t> tagHeader = HeaderRecord("Tags");
    const std::vector<uint8_t> tagColumns = ColumnRecords({{"Word", 1, 40}, {"Id", 9, 1}});
    ASSERT_EQ(VlnCreateTable(session, tagHeader.data(), nullptr, 2, tagColumns.data(), 0, nullptr, 0, nullptr, 0,
                             nullptr),
              0);
    tags = VlnOpenTable(session, Wide("Tags").data(), nullptr, 15, 0, 0);
    std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
    PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
    const std::vector<uint8_t> header = HeaderRecord("Docs");
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    // The last argument 1 opens the relation table along with Docs; VlnOpenLinkTableCursor needs
    // it open.
    docs = VlnOpenTable(session, Wide("Docs").data(), nullptr, 15, 0, 1);
    ASSERT_GT(docs, 0) << LastError(session);
    owner = VlnOpenCursor(docs, "docs");
    ASSERT_GT(owner, 0);
    // The ids 7 and 8 differ from the record numbers 1 and 2 on purpose of the checks below: a
    // pair stored with a record number instead of an id would be seen at once.
    for (int32_t id : {7, 8}) {
      ASSERT_EQ(VlnAppendRecord(owner), 0);
      // The id has to be set between the append and the post, while the new record is still in the
      // cursor's buffer.
      ASSERT_EQ(VlnPutIdValue(owner, id), 0);
      ASSERT_EQ(VlnPostInsert(owner), 0) << LastError(session);
    }
  }
  // The (left, right) pairs the cursor shows.
  std::vector<std::pair<int32_t, int32_t>> Pairs(int32_t cursor) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const int32_t size = VlnGetRecordSize(cursor);
    // The walk ends at the first negative status, so a cursor without records gives an empty list.
    for (int32_t s = VlnFirstRecord(cursor); s >= 0; s = VlnMoveBy(cursor, 1)) {
      std::vector<uint8_t> record(static_cast<size_t>(size));
      EXPECT_EQ(VlnGetRecord(cursor, record.data(), size), 0);
      std::vector<uint8_t> info(kVlnColumnRecordSize);
      int32_t values[2] = {0, 0};
      for (int column = 1; column <= 2; ++column) {
        EXPECT_EQ(VlnGetColumnInfo(cursor, column, info.data()), 0);
        // Bytes 564 and 565 of the column information hold the column's offset in the record, low
        // byte first: 5 and 1 would mean 5 + 256 = 261.
        std::memcpy(&values[column - 1], record.data() + (info[564] | info[565] << 8), 4);
      }
      pairs.emplace_back(values[0], values[1]);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }
  int32_t tags = 0, docs = 0, owner = 0;
};

TEST_P(ApiLinkTables, PairsOfARecordAreSetThroughItsLinkTableCursor) {
  // The link-table cursor is opened with a null record below, so the owner's position decides
  // whose pairs it shows; record 1 has id 7.
  ASSERT_EQ(VlnGoToRecord(owner, 1), 1);
  const int32_t link = VlnOpenLinkTableCursor(owner, nullptr, "Labels");
  ASSERT_GT(link, 0) << LastError(session);
  using Pairs_ = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    int32_t left, oldRight, newRight, result;
    Pairs_ pairs;  // of record 1 (id 7)
  };
  // An old id of 0 or -1 adds a pair. The pair for 8 is stored but lies outside this cursor's
  // range. Changing 100 to 102 leaves (7, 101) alone, the unknown 555 changes nothing, and a new
  // id of 0 removes (7, 101).
  const Case cases[] = {
      {7, 0, 100, 0, {{7, 100}}},
      {7, -1, 101, 0, {{7, 100}, {7, 101}}},
      {8, 0, 100, 0, {{7, 100}, {7, 101}}},  // another record's pair
      {7, 100, 100, 0, {{7, 100}, {7, 101}}},
      {7, 100, 102, 0, {{7, 101}, {7, 102}}},
      {7, 555, 103, kVlnStatusNoRecord, {{7, 101}, {7, 102}}},
      {7, 101, 0, 0, {{7, 102}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.left) + " " + std::to_string(k.oldRight) + " " + std::to_string(k.newRight));
    EXPECT_EQ(VlnSetLinkPair(link, k.left, k.oldRight, k.newRight), k.result) << LastError(session);
    EXPECT_EQ(Pairs(link), k.pairs);
  }
  // A cursor for the other record, from a record buffer.
  ASSERT_EQ(VlnGoToRecord(owner, 2), 2);
  std::vector<uint8_t> second(static_cast<size_t>(VlnGetRecordSize(owner)));
  ASSERT_EQ(VlnGetRecord(owner, second.data(), static_cast<int32_t>(second.size())), 0);
  // The owner goes back to record 1, so that only the buffer passed in can lead the new cursor to
  // record 2.
  ASSERT_EQ(VlnGoToRecord(owner, 1), 1);
  const int32_t other = VlnOpenLinkTableCursor(owner, second.data(), "Labels");
  ASSERT_GT(other, 0);
  // This is the pair that the third case stored through the other cursor, where it was not
  // visible.
  EXPECT_EQ(Pairs(other), (Pairs_{{8, 100}}));
  // Appending on a link-table cursor appends a pair of its owner's record.
  ASSERT_EQ(VlnAppendRecord(link), 0);
  ASSERT_EQ(VlnPostInsert(link), 0) << LastError(session);
  // The left id 7 is taken from the owner, which stands on record 1 again. Nothing filled the
  // right side, so it is 0.
  EXPECT_EQ(Pairs(link), (Pairs_{{7, 0}, {7, 102}}));
}

TEST_P(ApiLinkTables, LinkTableCursorsNeedARecordIdAndARelationColumn) {
  EXPECT_EQ(VlnOpenLinkTableCursor(owner, nullptr, "Nope"), kVlnStatusUnknownColumn);
  EXPECT_EQ(VlnOpenLinkTableCursor(owner, nullptr, "Title"), kVlnStatusUnknownColumn);
  const std::vector<uint8_t> header = HeaderRecord("Plain");
  const std::vector<uint8_t> columns = ColumnRecords({{"Word", 1, 10}});
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const int32_t plain = VlnOpenTable(session, Wide("Plain").data(), nullptr, 15, 0, 0);
  const int32_t c = VlnOpenCursor(plain, "plain");
  // Word is no relation column either, but the id column is checked first and decides the status.
  EXPECT_EQ(VlnOpenLinkTableCursor(c, nullptr, "Word"), kVlnStatusNoIdColumn);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ApiLinkTables, ::testing::Values(0, 1), KindName);

// Kunden and Bestellungen, whose link column Kunde holds the customer's
// record id: a detail cursor linked to a customer cursor.
class ApiLinkedAppend : public ApiCursorTest {
 protected:
  void SetUp() override {
    ApiCursorTest::SetUp();
    const std::vector<uint8_t> customerHeader = HeaderRecord("Kunden");
    const std::vector<uint8_t> customerColumns = ColumnRecords({{"Nr", 9, 1}, {"Name", 1, 40}});
    ASSERT_EQ(VlnCreateTable(session, customerHeader.data(), nullptr, 2, customerColumns.data(), 0, nullptr, 0, nullptr,
                             0, nullptr),
              0)
        << LastError(session);
    std::vector<uint8_t> orderColumns = ColumnRecords({{"Nr", 9, 1}, {"Kunde", 10}, {"Name", 1, 40}});
    // The second column record gets Kunden at byte 300, the table whose records the link column
    // Kunde points to.
    PutTextAt(orderColumns.data() + kVlnColumnRecordSize, 300, "Kunden");
    const std::vector<uint8_t> orderHeader = HeaderRecord("Bestellungen");
    ASSERT_EQ(VlnCreateTable(session, orderHeader.data(), nullptr, 3, orderColumns.data(), 0, nullptr, 0, nullptr, 0,
                             nullptr),
              0)
        << LastError(session);
    const int32_t customers = VlnOpenTable(session, Wide("Kunden").data(), nullptr, 15, 0, 0);
    ASSERT_GT(customers, 0) << LastError(session);
    orders = VlnOpenTable(session, Wide("Bestellungen").data(), nullptr, 15, 0, 0);
    ASSERT_GT(orders, 0) << LastError(session);
    master = VlnOpenCursor(customers, "kunden");
    ASSERT_GT(master, 0);
    // The three customers are posted without further values, since the tests need only their
    // record ids.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(VlnAppendRecord(master), 0);
      ASSERT_EQ(VlnPostInsert(master), 0) << LastError(session);
    }
  }
  // The link column of the cursor's current record.
  int32_t CustomerOf(int32_t cursor) {
    std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(cursor)));
    EXPECT_EQ(VlnGetRecord(cursor, record.data(), static_cast<int32_t>(record.size())), 0);
    std::vector<uint8_t> info(kVlnColumnRecordSize);
    // Column 2 is Kunde, so this helper fits cursors over Bestellungen only.
    EXPECT_EQ(VlnGetColumnInfo(cursor, 2, info.data()), 0);
    int32_t value = 0;
    std::memcpy(&value, record.data() + (info[564] | info[565] << 8), 4);
    return value;
  }
  // The Kunde column of every order, in record order.
  std::vector<int32_t> AllCustomers() {
    // A fresh cursor without a link is used, because a linked one would show the orders of a
    // single customer.
    const int32_t all = VlnOpenCursor(orders, "all");
    std::vector<int32_t> values;
    for (int32_t s = VlnFirstRecord(all); s >= 0; s = VlnMoveBy(all, 1)) values.push_back(CustomerOf(all));
    VlnCloseCursor(all);
    return values;
  }
  int32_t orders = 0, master = 0;
};

// A record appended on a linked detail cursor belongs to the master's
// current record, however the link was given; an unlinked cursor's new
// record belongs to none.
TEST_P(ApiLinkedAppend, AnAppendOnALinkedCursorFillsItsLinkColumnFromTheMaster) {
  struct Case {
    const char* linkText;
    int32_t customer;
  };
  // With empty text the engine has to find the link between the two tables itself; the second case
  // names both columns. The customers 2 and 3 are chosen so that a link fixed to the first record
  // would fail.
  const Case cases[] = {{"", 2}, {"Bestellungen[Kunde]=Kunden[Nr]", 3}};
  std::vector<int32_t> expected;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.linkText);
    ASSERT_EQ(VlnGoToRecord(master, k.customer), k.customer);
    const int32_t detail = VlnOpenCursor(orders, "detail");
    ASSERT_GT(detail, 0);
    ASSERT_EQ(VlnLinkCursor(detail, master, k.customer, k.linkText, ""), 0) << LastError(session);
    ASSERT_EQ(VlnAppendRecord(detail), 0) << LastError(session);
    // The link column must be filled by the append itself, so that a caller sees the customer
    // before anything is stored.
    EXPECT_EQ(CustomerOf(detail), VlnGetRecordId(master)) << "before the post";
    ASSERT_EQ(VlnPostInsert(detail), 0) << LastError(session);
    expected.push_back(VlnGetRecordId(master));
    // The detail shows it once linked again.
    ASSERT_EQ(VlnLinkCursor(detail, master, k.customer, k.linkText, ""), 0) << LastError(session);
    // Each case uses another customer, so exactly one order belongs to each. A count of 2 would
    // mean that the link does not restrict the detail.
    EXPECT_EQ(VlnGetRecordCount(detail), 1);
    VlnCloseCursor(detail);
  }
  const int32_t plain = VlnOpenCursor(orders, "plain");
  ASSERT_EQ(VlnAppendRecord(plain), 0);
  ASSERT_EQ(VlnPostInsert(plain), 0) << LastError(session);
  // An order appended without a link has 0 in its link column, and it comes last because the
  // orders are read in record order.
  expected.push_back(0);
  EXPECT_EQ(AllCustomers(), expected);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ApiLinkedAppend, ::testing::Values(0, 1), KindName);

}  // namespace
