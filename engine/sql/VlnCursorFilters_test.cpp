// Cursor filters on both kinds of database: conditions of the language and
// of SQL mark records (SQL results checked against SQLite on the same rows),
// the marking modes and comparison flags, the progress callback and its
// abort, the marks kept up to date after posts, bulk update, and marks that
// follow another process's deletes and appends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/session/VlnSolver.h"
#include "engine/sql/testsupport/CursorLanguageTest.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using Records = std::vector<int32_t>;

// Opens a cursor on a table of ten records, once for each kind of database. The record numbers
// expected below rest on those rows: Zahl is 30, 10, 60, 20, 50, 40, 70, 80, 90 and 5 for records
// 1 to 10, and the names are Meier, Abel, Zorn, Huber, Meier, Klein, Lang, Berg, Adam and Ost.
class CursorFilterTest : public CursorLanguageTest {
 protected:
  void SetUp() override {
    CursorLanguageTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be
    // checked here before the table is used.
    if (HasFatalFailure()) return;
    AddTen();
    handle = Open();
    ASSERT_GT(handle, 0);
  }
  TVlnCursor& C() { return Cursor(handle); }
  // Takes a copy, so the mark list itself keeps its order. Tests use this where just the set of
  // marked records matters, and compare Entries directly where the order does.
  static Records Sorted(Records records) {
    std::sort(records.begin(), records.end());
    return records;
  }
  int16_t handle = 0;
};

INSTANTIATE_TEST_SUITE_P(Kinds, CursorFilterTest, ::testing::Values(DatabaseKind::Directory, DatabaseKind::SingleFile),
                         DatabaseKindName);

TEST_P(CursorFilterTest, AKeptFilterMarksExactlyTheMatchesAndRemovingThemPacksTheList) {
  // SetFilterText answers 0 for success, whereas SetFilter below answers the number of matches.
  // Records 7, 8 and 9 hold 70, 80 and 90.
  EXPECT_EQ(C().SetFilterText(u"Zahl >= 70", 1), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{7, 8, 9}));
  EXPECT_EQ(C().SetFilter(u"Zahl >= 70", nullptr, 3), 3) << "three matches removed";
  EXPECT_EQ(C().MarkList().Count(), 0);
  // Count alone would not show it: Used must drop to 0 as well, so the removed marks leave no
  // places behind in the list.
  EXPECT_EQ(C().MarkList().Used(), 0) << "packed";
}

// One SetFilter call: the marks set beforehand, the flags, the answer and the marks expected
// afterwards. The low digit of the flags picks the marking mode, and 0x10 and 0x20 add the
// comparison options. The result counts matches, not changed marks: toggling 7, 8 and 9 over the
// marks 1 and 9 gives 3, though 9 goes out and 7 and 8 come in, which leaves 1, 7 and 8.
struct ModeCase {
  const char* what;
  const char16_t* condition;
  Records before;
  int16_t flags;
  int32_t result;
  Records after;
};

TEST_P(CursorFilterTest, MarkingModesAndComparisonFlags) {
  const ModeCase cases[] = {
      {"add keeps what is there, once", u"Zahl >= 70", {1, 9}, 1, 3, {1, 7, 8, 9}},
      {"toggle", u"Zahl >= 70", {1, 9}, 2, 3, {1, 7, 8}},
      {"remove", u"Zahl >= 70", {1, 9}, 3, 3, {1}},
      {"count only", u"Zahl >= 70", {1, 9}, 0, 3, {1, 9}},
      {"case-sensitive by default", u"Name = \"meier\"", {}, 1, 0, {}},
      {"case-insensitive with 0x10", u"Name = \"meier\"", {}, 0x11, 2, {1, 5}},
      {"no wildcard by default", u"Name = \"Me*\"", {}, 1, 0, {}},
      {"trailing wildcard with 0x20", u"Name = \"Me*\"", {}, 0x21, 2, {1, 5}},
      {"both with 0x30", u"Name = \"me*\"", {}, 0x31, 2, {1, 5}},
  };
  for (const ModeCase& test : cases) {
    SCOPED_TRACE(test.what);
    // The cases share one cursor and the marks would carry over, so each case starts from its own
    // list.
    C().ClearMarks();
    for (int32_t n : test.before) C().MarkList().Add(n);
    EXPECT_EQ(C().SetFilter(test.condition, nullptr, test.flags), test.result);
    EXPECT_EQ(Sorted(Entries(C().MarkList())), test.after);
    EXPECT_EQ(Services()->CompareOptions(), 0) << "the comparison options are given back";
  }
}

TEST_P(CursorFilterTest, PositioningModeStopsAtTheFirstMatchInScanOrder) {
  // The cursor is put on the last record to show that the scan does not start from the current
  // position: of the two Meier records, 1 and 5, it has to stop at 1.
  ASSERT_EQ(C().GoToRecord(10), 10);
  EXPECT_EQ(C().SetFilter(u"Name = \"Meier\"", nullptr, 4), 1);
  EXPECT_EQ(C().GetRecordNo(), 1);
  EXPECT_EQ(C().MarkList().Count(), 0) << "nothing marked";
}

TEST_P(CursorFilterTest, ConditionsThatDoNotCompileAreRefused) {
  // Record 4 holds 20 and serves as a witness: a refused condition must neither remove this mark
  // nor add another.
  C().MarkList().Add(4);
  EXPECT_EQ(C().SetFilterText(u"Zahl >= )", 1), kCursorBadCondition);
  EXPECT_EQ(C().SetFilter(u"Unbekannt = 1", nullptr, 1), kCursorBadCondition);
  // A comparison, a conjunction or a range that ends where its right side
  // should begin, and a comparison followed by a stray operator.
  for (const char16_t* bad : {u"Zahl >", u"Zahl = ", u"Zahl <> ", u"Zahl > 5 ,", u"Zahl > 5 \\", u"Zahl > 5 >",
                              u"Zahl von 1", u"(Zahl >)"}) {
    // Without clearing, the check of the error number below could pass on an error left by the
    // previous condition.
    Services()->ClearError();
    EXPECT_EQ(C().SetFilterText(bad, 1), kCursorBadCondition) << hvWideToAnsi(bad);
    EXPECT_EQ(C().SetFilter(bad, nullptr, 1), kCursorBadCondition) << hvWideToAnsi(bad);
    EXPECT_NE(Services()->ErrorNumber(), 0) << hvWideToAnsi(bad) << ": the solver's error is recorded";
    // The assignment is well formed here, so the refusal can come from the condition alone.
    EXPECT_EQ(C().UpdateRecords(bad, u"Zahl := 1", nullptr), kCursorBadCondition) << hvWideToAnsi(bad);
  }
  EXPECT_EQ(Entries(C().MarkList()), (Records{4})) << "nothing changed";
  EXPECT_EQ(VlnCursorStatusText(kCursorBadCondition), "Ungültige Suchbedingung");
}

TEST_P(CursorFilterTest, TheProgressCallbackSeesEveryStepAndItsAnswerStopsTheScan) {
  std::vector<std::pair<int32_t, int32_t>> reports;
  // The callback gets the position and the total, and its answer 0 lets the scan go on.
  const int32_t all = C().SetFilter(u"Zahl > 0", [&](int32_t at, int32_t total) -> int16_t {
    reports.push_back({at, total});
    return 0;
  }, 1);
  EXPECT_EQ(all, 10);
  ASSERT_EQ(reports.size(), 10u) << "ten records: a report each";
  EXPECT_EQ(reports.front(), (std::pair<int32_t, int32_t>{1, 10}));
  EXPECT_EQ(reports.back(), (std::pair<int32_t, int32_t>{10, 10}));
  C().ClearMarks();
  int calls = 0;
  // The comparison turns into 1 on the third call, and an answer other than 0 stops the scan. All
  // ten records have a number above 0, so the three records visited are also three matches.
  const int32_t stopped = C().SetFilter(u"Zahl > 0", [&](int32_t, int32_t) -> int16_t { return ++calls == 3; }, 1);
  EXPECT_EQ(stopped, 3) << "the record whose report stopped the scan still counts";
  EXPECT_EQ(C().MarkList().Count(), 3);
  EXPECT_FALSE(session->AbortFlag) << "the abort flag is cleared afterwards";
}

// ==============================================================================
// SQL filters against SQLite
// ==============================================================================

class Sqlite {
 public:
  // The database lives in memory and belongs to this object, so each test compares against its own
  // rows.
  Sqlite() { sqlite3_open(":memory:", &db_); }
  ~Sqlite() { sqlite3_close(db_); }
  void Run(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  }
  // Collects the first column, so the query has to select the record number there. If preparing
  // fails, the statement stays null, the loop is skipped and the list is empty; finalizing a null
  // statement does nothing.
  Records Query(const std::string& sql) {
    Records rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_P(CursorFilterTest, SqlFiltersMarkWhatSqliteSelects) {
  // Becomes record 11, the one row whose Zahl is NULL.
  AddWithoutNumber("Leer");
  Sqlite oracle;
  oracle.Run("CREATE TABLE Kunden (rec INTEGER, Name TEXT, Zahl INTEGER)");
  // These rows repeat by hand what the cursor's table holds, with rec as the record number. A
  // change to the rows on one side needs the same change on the other, or the comparison loses its
  // meaning.
  oracle.Run(
      "INSERT INTO Kunden VALUES (1,'Meier',30),(2,'Abel',10),(3,'Zorn',60),(4,'Huber',20),(5,'Meier',50),"
      "(6,'Klein',40),(7,'Lang',70),(8,'Berg',80),(9,'Adam',90),(10,'Ost',5),(11,'Leer',NULL)");
  const char* conditions[] = {
      "Zahl BETWEEN 20 AND 40",
      "Zahl > 50 OR Name = 'Abel'",
      "Name LIKE 'M%' AND Zahl < 40",
      "Zahl = 5 OR Zahl = 10 OR Zahl = 90",
      "Zahl IS NULL",
      "Zahl * 2 > 100",
      "Name <> 'Meier' AND (Zahl = 10 OR Zahl > 85)",
  };
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const Records want = oracle.Query(std::string("SELECT rec FROM Kunden WHERE ") + condition + " ORDER BY rec");
    // The marks are not cleared between conditions. Each call has to replace those of the one
    // before: the first condition marks 1, 4 and 6, and none of these may remain when the second
    // marks 2, 3, 7, 8 and 9.
    EXPECT_EQ(C().SetSqlFilter(hvAnsiToWide(condition), 1), 0) << Services()->GetErrorText();
    EXPECT_EQ(Sorted(Entries(C().MarkList())), want);
  }
}

// NOT, IN, IS NOT NULL and comparisons with NULL on rows where NULL takes
// part: a NULL makes a comparison unknown, NOT keeps it unknown, and only a
// true condition marks a record, as SQLite answers on the same rows.
TEST_P(CursorFilterTest, SqlFiltersFollowThreeValuedLogicLikeSqlite) {
  // Records 11 and 12 have a name but no number. The second is named "Null" as ordinary text,
  // which must not be taken for a missing value.
  AddWithoutNumber("Leer");
  AddWithoutNumber("Null");
  {
    // Record 13 is the reverse case: its number is set and its name is left out. The inner block
    // ends the accessor's life before the filters run.
    TVlnAccessor nameless(static_cast<uint16_t>(number), "Nameless", static_cast<uint16_t>(slot));
    TVlnVariant value;
    VlnVarSetInt64(value, false, 25);
    ASSERT_EQ(nameless.Append(), 0);
    ASSERT_EQ(nameless.SetFieldValue(kZahl, value), 0);
    ASSERT_EQ(nameless.Post(), 0);
  }
  Sqlite oracle;
  oracle.Run("CREATE TABLE Kunden (rec INTEGER, Name TEXT, Zahl INTEGER)");
  oracle.Run(
      "INSERT INTO Kunden VALUES (1,'Meier',30),(2,'Abel',10),(3,'Zorn',60),(4,'Huber',20),(5,'Meier',50),"
      "(6,'Klein',40),(7,'Lang',70),(8,'Berg',80),(9,'Adam',90),(10,'Ost',5),(11,'Leer',NULL),(12,'Null',NULL),"
      "(13,NULL,25)");
  // Each SQL filter with its SQLite form: LIKE reads a NULL as the empty
  // text in this dialect, which SQLite says with COALESCE.
  const std::pair<const char*, const char*> conditions[] = {
      {"Zahl < 15", nullptr},
      {"Zahl <> 30", nullptr},
      {"Zahl >= 0", nullptr},
      {"NOT Zahl > 50", nullptr},
      {"NOT (Zahl < 15)", nullptr},
      {"NOT (Zahl = 30 OR Zahl = 40)", nullptr},
      {"NOT (Zahl > 50 AND Name = 'Lang')", nullptr},
      {"Zahl IN (10, 20, 90)", nullptr},
      {"Zahl NOT IN (10, 20)", nullptr},
      {"NOT Zahl IN (10, 20)", nullptr},
      {"Zahl IS NOT NULL", nullptr},
      {"NOT Zahl IS NULL", nullptr},
      {"Zahl IS NOT NULL AND Zahl < 15", nullptr},
      {"Zahl < 15 OR Name = 'Leer'", nullptr},
      {"Zahl < 15 OR Zahl >= 15", nullptr},
      {"NOT (Zahl < 15 OR Zahl >= 15)", nullptr},
      {"Zahl + 1 > 20", nullptr},
      {"Zahl * 2 < 30", nullptr},
      {"Zahl BETWEEN 0 AND 25", nullptr},
      {"Zahl NOT BETWEEN 0 AND 25", nullptr},
      {"Name IN ('Abel', 'Leer') AND NOT Zahl = 10", nullptr},
      {"Name <> 'Abel'", nullptr},
      {"NOT Name = 'Abel'", nullptr},
      {"Name IS NULL", nullptr},
      {"Name NOT IN ('Abel', 'Ost')", nullptr},
      {"Name > 'M' OR Zahl = 25", nullptr},
      {"NOT (Name > 'M' AND Zahl < 30)", nullptr},
      {"Name NOT LIKE 'M%'", "COALESCE(Name, '') NOT LIKE 'M%'"},
      {"Name LIKE '%' AND NOT Zahl > 20", "COALESCE(Name, '') LIKE '%' AND NOT Zahl > 20"},
  };
  // A null second entry means that SQLite gets the same text. "NOT (Zahl < 15 OR Zahl >= 15)"
  // shows the rule at work: for a number the bracket is true and NOT makes it false, for a NULL it
  // is unknown and stays so, and no record is marked.
  for (const auto& [condition, sqlite] : conditions) {
    SCOPED_TRACE(condition);
    const Records want =
        oracle.Query(std::string("SELECT rec FROM Kunden WHERE ") + (sqlite ? sqlite : condition) + " ORDER BY rec");
    C().ClearMarks();
    EXPECT_EQ(C().SetSqlFilter(hvAnsiToWide(condition), 1), 0) << Services()->GetErrorText();
    EXPECT_EQ(Sorted(Entries(C().MarkList())), want);
  }
  EXPECT_EQ(Services()->Solver()->Strict(), 0) << "the solver's reading is given back";
  // A language filter keeps reading a NULL number as 0.
  ASSERT_EQ(C().SetFilterText(u"Zahl < 15", 1), 0);
  // Records 2 and 10 hold 10 and 5, while 11 and 12 are the NULL numbers read as 0. Record 13
  // holds 25 and stays out.
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{2, 10, 11, 12}));
}

// The kept SQL filter judges posted records by the same rules.
TEST_P(CursorFilterTest, AKeptSqlFilterJudgesPostedRecordsWithSqlNulls) {
  ASSERT_EQ(C().SetSqlFilter(u"NOT Zahl > 50", 1), 0);
  // Record 5 holds exactly 50, so it is not above 50 and belongs to the marks; 3, 7, 8 and 9 are
  // left out.
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 2, 4, 5, 6, 10}));
  ASSERT_EQ(C().Append(), 0);
  // Only the name is set, so Zahl stays NULL. Read as 0, it would satisfy the condition and the
  // new record 11 would be marked.
  ASSERT_EQ(C().Accessor().SetFieldAsString(kName, "Ohne", false), 0);
  ASSERT_EQ(C().PostInsert(), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 2, 4, 5, 6, 10})) << "a NULL number is not marked";
  C().ClearMarks();
  // The marks were emptied just before, so what appears now comes from applying the kept filter to
  // the whole table again.
  EXPECT_EQ(C().ApplyLink(), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 2, 4, 5, 6, 10})) << "nor when marked again";
}

TEST_P(CursorFilterTest, SqlFilterFlagsAndFaults) {
  EXPECT_EQ(C().SetSqlFilter(u"Name = 'meier'", 1), 0);
  EXPECT_EQ(C().MarkList().Count(), 0);
  EXPECT_EQ(C().SetSqlFilter(u"Name = 'meier'", 0x11), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 5})) << "case-insensitive";
  // The wildcard works with a plain equals sign here: 0x20 lets the closing star match any ending,
  // and the low digit 1 is the marking mode.
  EXPECT_EQ(C().SetSqlFilter(u"Name = 'Me*'", 0x21), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 5})) << "a trailing wildcard";
  // Faults: a negative status, the marks left alone, an error recorded.
  for (const char16_t* bad : {u"Zahl = ", u"Zahl = 1 Name", u"Unbekannt = 3", u"Zahl BETWEEN 1"}) {
    // Clearing first ties the error number to this text. The marks 1 and 5 are those of the last
    // filter that succeeded.
    Services()->ClearError();
    EXPECT_LT(C().SetSqlFilter(bad, 1), 0) << hvWideToAnsi(bad);
    EXPECT_NE(Services()->ErrorNumber(), 0) << hvWideToAnsi(bad);
    EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 5}));
  }
}

// ==============================================================================
// Marks after posts and refreshes
// ==============================================================================

TEST_P(CursorFilterTest, PostsKeepTheFilteredMarksUpToDate) {
  ASSERT_EQ(C().SetFilterText(u"Zahl >= 70", 1), 0);
  // A new record that passes joins the marks; one that does not stays out.
  ASSERT_EQ(C().Append(), 0);
  ASSERT_EQ(C().Accessor().SetFieldAsString(kName, "Neu", false), 0);
  TVlnVariant value;
  VlnVarSetInt64(value, false, 75);
  ASSERT_EQ(C().Accessor().SetFieldValue(kZahl, value), 0);
  ASSERT_EQ(C().PostInsert(), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{7, 8, 9, 11}));
  // The second new record gets the number 1, below the limit of 70, so posting it must leave the
  // marks as they are.
  ASSERT_EQ(C().Append(), 0);
  VlnVarSetInt64(value, false, 1);
  ASSERT_EQ(C().Accessor().SetFieldValue(kZahl, value), 0);
  ASSERT_EQ(C().PostInsert(), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{7, 8, 9, 11}));
  // An edited record that no longer passes leaves them.
  ASSERT_EQ(C().GoToRecord(8), 8);
  // Record 8 goes from 80 to 2. It was marked when the filter was set, so the post has to take a
  // mark away rather than just refrain from adding one.
  ASSERT_EQ(C().Edit(), 0);
  VlnVarSetInt64(value, false, 2);
  ASSERT_EQ(C().Accessor().SetFieldValue(kZahl, value), 0);
  ASSERT_EQ(C().PostEdit(), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{7, 9, 11}));
}

TEST_P(CursorFilterTest, AnEditedRecordLeavingTheMarksInMarkOrderMovesTheCursorToTheNextMark) {
  ASSERT_EQ(C().SetFilterText(u"Zahl >= 70", 1), 0);
  // In this order a walk visits the marked records alone, so a record that loses its mark is no
  // longer a place where the cursor can stand.
  ASSERT_EQ(C().SetMarkOrder(true), 0);
  EXPECT_EQ(Walk(C()), (Records{7, 8, 9}));
  ASSERT_EQ(C().GoToRecord(8), 8);
  ASSERT_EQ(C().Edit(), 0);
  TVlnVariant value;
  VlnVarSetInt64(value, false, 3);
  ASSERT_EQ(C().Accessor().SetFieldValue(kZahl, value), 0);
  ASSERT_EQ(C().PostEdit(), 0);
  // The cursor stood on 8, between the marks 7 and 9, and moves forward to 9, not back to 7.
  EXPECT_EQ(C().GetRecordNo(), 9) << "the next mark";
  EXPECT_EQ(Walk(C()), (Records{7, 9}));
  ASSERT_EQ(C().SetMarkOrder(false), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{7, 9}));
}

TEST_P(CursorFilterTest, FirstReappliesTheFilterAfterAnotherCursorChangedTheTable) {
  ASSERT_EQ(C().SetFilterText(u"Zahl >= 70", 1), 0);
  // A second cursor on the same table changes record 1 from 30 to 99, which makes it a match the
  // first cursor has not seen yet.
  const int16_t other = Open("Other");
  ASSERT_EQ(Cursor(other).GoToRecord(1), 1);
  ASSERT_EQ(Cursor(other).Edit(), 0);
  TVlnVariant value;
  VlnVarSetInt64(value, false, 99);
  ASSERT_EQ(Cursor(other).Accessor().SetFieldValue(kZahl, value), 0);
  ASSERT_EQ(Cursor(other).PostEdit(), 0);
  // The other cursor's post leaves the refresh pending here. First carries it out before
  // positioning, which is why record 1 is already among the marks afterwards.
  EXPECT_TRUE(C().RelinkPending());
  EXPECT_EQ(C().First(), 1);
  EXPECT_FALSE(C().RelinkPending());
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{1, 7, 8, 9}));
}

// ==============================================================================
// Bulk update
// ==============================================================================

TEST_P(CursorFilterTest, UpdateRecordsChangesEveryMatchingRecord) {
  // Assignments are separated by commas, and the right side is worked out from each record's own
  // values: record 9 goes from 90 to 91. The answer is the number of records changed.
  EXPECT_EQ(C().UpdateRecords(u"Zahl >= 70", u"Name = \"Gross\", Zahl = Zahl + 1", nullptr), 3)
      << Services()->GetErrorText();
  EXPECT_EQ(NamesOf({7, 8, 9}), (std::vector<std::string>{"Gross", "Gross", "Gross"}));
  EXPECT_EQ(NamesOf({1, 6, 10}), (std::vector<std::string>{"Meier", "Klein", "Ost"}));
  // Read from the table itself, past the cursor, so that the check sees the stored value.
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(9, record.data()), 0);
  int32_t zahl = 0;
  table->GetIntegerOf(record.data(), kZahl, zahl);
  EXPECT_EQ(zahl, 91);
  // The update leaves a refresh pending on the very cursor that made it.
  EXPECT_TRUE(C().RelinkPending());
  EXPECT_EQ(C().UpdateRecords(u"Zahl > 1000", u"Name = \"Nie\"", nullptr), 0) << "nothing matches";
}

TEST_P(CursorFilterTest, UpdateRecordsRefusesFaultyTextsAndChangesNothing) {
  // The second table exists so that Andere.Name is a known field. The refusal then shows that an
  // update may not assign to a field of another table, not merely that a name was unknown.
  const int other = MakeTable("Andere", {{"Name", kTypeString, 10}});
  ASSERT_GT(other, 0);
  struct Case {
    const char16_t* condition;
    const char16_t* assignments;
    int32_t status;
  } cases[] = {
      {u"Zahl >= )", u"Name = \"X\"", kCursorBadCondition},
      {u"Zahl >= 70", u"Name = ", kCursorBadExpression},
      {u"Zahl >= 70", u"Andere.Name = \"X\"", kCursorBadExpression},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hvWideToAnsi(test.assignments));
    // A faulty condition and a faulty assignment have statuses of their own, and both must be
    // found before the first record is written, as the unchanged names confirm.
    EXPECT_EQ(C().UpdateRecords(test.condition, test.assignments, nullptr), test.status);
    EXPECT_EQ(NamesOf({7, 8, 9}), (std::vector<std::string>{"Lang", "Berg", "Adam"}));
  }
}

TEST_P(CursorFilterTest, AnUpdateStoppedByItsCallbackReportsFailureAndKeepsWhatItChanged) {
  int calls = 0;
  // The callback asks to stop at its second report, so records 1 and 2 are changed and 3 keeps its
  // name. Unlike a stopped SetFilter, which answers its count, this answers a failure status
  // although changes remain.
  EXPECT_EQ(C().UpdateRecords(u"Zahl > 0", u"Name = \"X\"", [&](int32_t, int32_t) -> int16_t { return ++calls == 2; }),
            kCursorSqlFailed);
  EXPECT_EQ(NamesOf({1, 2, 3}), (std::vector<std::string>{"X", "X", "Zorn"}))
      << "the record whose report asked to stop is still done";
  EXPECT_FALSE(session->AbortFlag);
  EXPECT_EQ(Services()->ErrorNumber(), -114);
}

// ==============================================================================
// Another process deletes and appends
// ==============================================================================

// The other process is forked before this one opens anything (it opens
// every file itself) and waits for its turn.
class CursorProcessTest : public CursorFilterTest {
 protected:
  void SetUp() override {
    const std::string base = temp.File("Shop");
    // Has to name the same database that the base fixture creates for this kind, since the child
    // opens it by this path.
    const std::string where = GetParam() == DatabaseKind::SingleFile ? base + ".vlnd" : base;
    // The path is captured by value, as the local variable is gone by the time the child uses it.
    // The child gives a different exit value for each step that can fail, so the result of Join
    // tells how far it got.
    other = std::make_unique<ThvChildProcess>([where](ThvChildProcess& self) {
      // Blocks until the test sends its letter; until then the child has opened nothing.
      if (self.Receive() != 'g') return 9;
      VlnCreateSessionList();
      VlnCreateRelationList();
      auto* theirs = new TVlnLocalSession;
      const int theirNumber = VlnSessionList()->Add(theirs);
      if (theirNumber <= 0 || theirs->Start(static_cast<uint16_t>(theirNumber)) != 0) return 1;
      theirs->SetDatabasePath(where);
      if (theirs->OpenDatabase() != 0) return 2;
      const int s = theirs->OpenTable("Kunden", u"", 15, false, 0, false, false);
      if (s <= 0) return 3;
      {
        TVlnAccessor a(static_cast<uint16_t>(theirNumber), "Child", static_cast<uint16_t>(s));
        // The accessor's GoToRecord answers 0 for success, unlike the cursor's, which answers the
        // record number.
        if (a.GoToRecord(3) != 0 || a.Delete() != 0) return 4;
        TVlnVariant value;
        VlnVarSetInt64(value, false, 45);
        if (a.Append() != 0 || a.SetFieldAsString(kName, "Lang", false) != 0 || a.SetFieldValue(kZahl, value) != 0)
          return 5;
        if (a.Post() != 0) return 6;
      }
      // Closing writes the table back and gives its locks up.
      if (theirs->CloseDatabase() != 0) return 7;
      // Sent after the database is closed, so by the time the test receives it the changes are
      // written and the locks released.
      self.Send('d');
      return 0;
    });
    // Must follow the creation of the child, because it is this call that opens the database in
    // the test's own process.
    CursorFilterTest::SetUp();
  }
  std::unique_ptr<ThvChildProcess> other;
};

INSTANTIATE_TEST_SUITE_P(Kinds, CursorProcessTest, ::testing::Values(DatabaseKind::Directory, DatabaseKind::SingleFile),
                         DatabaseKindName);

TEST_P(CursorProcessTest, MarksFollowAnotherProcesssDeletesAndAppends) {
  ASSERT_EQ(C().SetFilterText(u"Zahl >= 40 AND Zahl <= 60", 1), 0);
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{3, 5, 6}));
  // This cursor has marks set by hand and no filter to apply again, so a refresh can keep them
  // right only by following the records that moved.
  const int16_t plain = Open("Plain");
  for (int32_t n : {10, 3, 5}) Cursor(plain).MarkList().Add(n);
  // The other process deletes Zorn (3): Ost (10) moves into 3; it appends
  // Lang 45 as record 10.
  table->SyncFileLock();
  // Between this letter and the child's reply the test leaves the table alone; Join then confirms
  // that every step of the child succeeded.
  other->Send('g');
  ASSERT_EQ(other->Receive(), 'd');
  ASSERT_EQ(other->Join(), 0);
  EXPECT_EQ(C().First(), 1) << "the refresh takes up the other process's changes";
  // One record was deleted and one appended, so the count is 10 as before and cannot reveal the
  // change by itself.
  EXPECT_EQ(table->GetRecordCount(), 10);
  // Record 3 now holds Ost with 5 and drops out, while record 10 holds Lang with 45 and comes in.
  // Records 5 and 6, with 50 and 40, stay.
  EXPECT_EQ(Sorted(Entries(C().MarkList())), (Records{5, 6, 10})) << "marked again by the kept filter";
  EXPECT_EQ(NamesOf(Sorted(Entries(C().MarkList()))), (std::vector<std::string>{"Meier", "Klein", "Lang"}));
  // The mark on 10 has followed Ost to 3, the mark on the deleted Zorn is gone, and 5 is
  // untouched. The order of the list is compared too.
  EXPECT_EQ(Entries(Cursor(plain).MarkList()), (Records{3, 5})) << "the moved record keeps its mark";
  EXPECT_EQ(StoredName(3), "Ost");
}

}  // namespace
