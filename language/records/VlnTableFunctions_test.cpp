// The table and record functions as programs call them: compiled from text
// and evaluated by the session's solver on real tables, on a directory
// database and on a single-file database.  Navigation that leaves the
// accessor in place, cursor-style reading, editing through the record
// buffer, marks, columns and indexes, the table number and argument checks,
// neutral values without execution, transactions, and locks against another
// real process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "language/solver/VlnCoreSolver.h"
#include "language/testsupport/KundenTableTest.h"

namespace {

// The fixture gives each test a fresh use of the base's table in slot t, filled with five rows
// whose Nummer is ten times the record number, so record 4 holds 40. Value is the path the tests
// take: a program text goes in and a short string comes back, and where a text contains "#", that
// sign stands for the number of t.
class TableFunctionsTest : public KundenTableTest {
 protected:
  TableFunctionsTest() : KundenTableTest(kRows) {}

  // The rendered value ("I:5", "S:text") or "E<number> <text>".
  std::string Value(const std::string& text, bool executing = true) {
    TVlnVariant v;
    TVlnSolver& solver = db->Solver();
    int error = 0;
    if (executing) {
      error = db->Run(t, Wide(text), v);
    } else {
      // This path does not go through Run, so the current table is set here before the text is
      // compiled and evaluated directly.
      db->session->DbContext()->SetCurrentTable(t);
      TVlnCode code;
      TVlnTableSet used;
      error = db->session->Services()->Coder()->CompileText(0, t, Wide(text), code, used);
      if (error == 0) {
        // Execution is switched off only around Evaluate, after the text has compiled, and put
        // back to 1 straight after it. The solver belongs to the database, so a value left at 0
        // would make the later calls of the same test run without execution too.
        solver.ExecutionEnabled = 0;
        int highest = 0;
        int32_t position = 1;
        error = solver.Evaluate(0, code, highest, v, 3, position);
        solver.ExecutionEnabled = 1;
      }
    }
    // An error takes precedence and v is then not looked at. A negative engine status that a
    // function returns as its result is no error here and renders as a number, such as "I:-183".
    return error != 0 ? db->RenderedError(error) : LanguageDatabase::RenderedValue(v);
  }
  static std::u16string Wide(const std::string& s) { return hvAnsiToWide(s); }

  // Many expected values rest on this number: LastRec gives 5, ReadRec(#, 6) is the first number
  // past the end, and the first appended record becomes 6.
  static constexpr int kRows = 5;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, TableFunctionsTest, ::testing::Values(false, true), DatabaseKindName);

TEST_P(TableFunctionsTest, TableOfCases) {
  // Record 3 has a neighbour on both sides, and the five answers 1, 5, 4, 2 and 3 all differ, so
  // no navigation function can pass by giving another one's result.
  ASSERT_EQ(db->Accessor(t).GoToRecord(3), 0);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      // navigation by number leaves the accessor where it stood
      {"FirstRec(#)", "I:1"},
      {"LastRec(#)", "I:5"},
      {"NextRec(#)", "I:4"},
      {"PrevRec(#)", "I:2"},
      {"RecNo(#)", "I:3"},
      {"RecNr(#)", "I:3"},
      {"FileSize(#)", "I:5"},
      // columns and indexes
      {"MaxLabel(#)", "I:3"},
      {"Label(#, 2)", "S:Nummer"},
      {"Label(#, 9)", "E14 #9"},
      {"Label(#, 0)", "E14 #0"},
      {"LabelNo(#, 'Name')", "I:3"},
      {"LabelNr(#, 'name')", "I:3"},
      {"LabelNo(#, 'Fehlt')", "I:0"},
      {"GetType(#, 3)", "S:S"},
      {"GetType(#, 3, 2)", "S:S 40"},
      {"GetType(#, 2, 2)", "S:G"},
      {"GetType(#, 1)", "S:N"},
      {"GetType(#, 4)", "E14 #4"},
      {"GetField(#, 2)", "S:30"},
      {"IndName(#, -1)", "S:Nummer"},
      {"IndName(#, -2)", "S:Markierung"},
      {"IndName(#, 7)", "S:"},
      {"IndNo(#)", "I:-1"},
      {"IndNr(#)", "I:-1"},
      {"Access(#, 'Fehlt')", "E6 Fehlt"},
      {"Contains(#, 'x')", "I:0"},
      {"FullTextRank(#, 'x')", "I:0"},
      // the table number
      {"FileSize(0)", "E58 #0"},
      {"FileSize(255)", "E58 #255"},
      {"FileSize(77)", "E58 #77"},
      {"NMarks(77)", "E88 #77"},
      // records outside the table
      {"ReadRec(#, 6)", "E49 RecNo"},
      {"ReadRec(#, -1)", "E49 RecNo"},
      // missing and surplus arguments
      {"ReadRec(#)", "E177 "},
      {"FileSize(#, 1)", "E56 )"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(T(c.text)), c.expected) << c.text;
  // The refused calls count here as well: ReadRec with 6 or -1 and Access with an unknown name
  // must leave the accessor on record 3.
  EXPECT_EQ(db->Accessor(t).CurrentRecord(), 3);
}

TEST_P(TableFunctionsTest, ReadingAndEditing) {
  // ReadRec gives the record number it read and also fills the record buffer, which is why the
  // bare column name on the next line yields 40.
  EXPECT_EQ(Value(T("ReadRec(#, 4)")), "I:4");
  EXPECT_EQ(Value("Nummer"), "I:40");
  // Record 0 is not an error like 6 or -1: the result is -1 and the accessor ends up on no record.
  EXPECT_EQ(Value(T("ReadRec(#, 0)")), "I:-1");
  EXPECT_FALSE(db->Accessor(t).IsPositioned());
  // cursor-style reading from the start and from the end
  EXPECT_EQ(Value(T("MoveBegin(#)")), "I:0");
  // The loop runs as long as ReadNext gives 1. An error text ends it as well, and the collected
  // numbers would then be too few for the comparison below.
  std::string seen;
  while (Value(T("ReadNext(#)")) == "I:1") seen += Value("Nummer") + " ";
  EXPECT_EQ(seen, "I:10 I:20 I:30 I:40 I:50 ");
  // MoveEnd stands behind the last record, not on it, so the first ReadPrev arrives at record 5
  // with 50 rather than at record 4.
  EXPECT_EQ(Value(T("MoveEnd(#)")), "I:0");
  EXPECT_EQ(Value(T("ReadPrev(#)")), "I:1");
  EXPECT_EQ(Value("Nummer"), "I:50");
  // editing through the record buffer
  EXPECT_EQ(Value(T("PostRec(#)")), "E181 ");
  ASSERT_EQ(Value(T("ReadRec(#, 2)")), "I:2");
  // ModifyRec opens the edit, SetField changes the buffer, and PostRec writes it and gives the
  // record number. ModifyRec itself has no value to give, which renders as "T255:<null>".
  EXPECT_EQ(Value(T("ModifyRec(#)")), "T255:<null>");
  EXPECT_EQ(Value(T("SetField(#, 2, '77')")), "I:0");
  EXPECT_EQ(Value(T("PostRec(#)")), "I:2");
  EXPECT_EQ(Nummer(2), "77");
  EXPECT_EQ(Value(T("NewRec(#)")), "T255:<null>");
  EXPECT_EQ(Value(T("SetField(#, 2, '99')")), "I:0");
  // After NewRec the same PostRec appends instead of rewriting: five records become six and the
  // result is the new number.
  EXPECT_EQ(Value(T("PostRec(#)")), "I:6");
  EXPECT_EQ(Value(T("FileSize(#)")), "I:6");
  EXPECT_EQ(Nummer(6), "99");
  // With no current record there is nothing to modify, so ModifyRec reports 182 instead of opening
  // an edit.
  db->Accessor(t).Unposition();
  EXPECT_EQ(Value(T("ModifyRec(#)")), "E182 ");
  // WriteRec: a record rewritten from the buffer, the buffer appended as
  // it is, and appended as a new record with the next auto-number.
  ASSERT_EQ(Value(T("ReadRec(#, 3)")), "I:3");
  EXPECT_EQ(Value(T("SetField(#, 2, '333')")), "I:0");
  EXPECT_EQ(Value(T("WriteRec(#, 3)")), "I:3");
  EXPECT_EQ(Nummer(3), "333");
  // Column 1 holds the auto-number. It is kept here, while the buffer still belongs to record 3,
  // to tell a plain append from one that draws a new number.
  const std::string id3 = Value(T("GetField(#, 1)"));
  EXPECT_EQ(Value(T("WriteRec(#, 0)")), "I:7");
  EXPECT_EQ(Nummer(7), "333");
  EXPECT_EQ(Value(T("GetField(#, 1)")), id3) << "no new auto-number";
  // A number past the end is accepted, unlike -1 below: with seven records, 99 appends record 8,
  // and the third argument 1 asks for the new auto-number.
  EXPECT_EQ(Value(T("WriteRec(#, 99, 1)")), "I:8");
  EXPECT_NE(Value(T("GetField(#, 1)")), id3) << "a new auto-number";
  EXPECT_EQ(Value(T("FileSize(#)")), "I:8");
  EXPECT_EQ(Value(T("WriteRec(#, -1)")), "E49 RecNo");
}

TEST_P(TableFunctionsTest, Marks) {
  EXPECT_EQ(Value(T("SetMark(#, 5)")), "I:5");
  // Marking a record twice gives the same result as the first time, so only the count on the next
  // line shows that the mark list holds it once.
  EXPECT_EQ(Value(T("SetMark(#, 5)")), "I:5");
  EXPECT_EQ(Value(T("NMarks(#)")), "I:1");
  EXPECT_EQ(Value(T("IsMark(#, 5)")), "I:1");
  EXPECT_EQ(Value(T("IsMark(#, 4)")), "I:0");
  EXPECT_EQ(Value(T("SetMark(#, 0)")), "I:0");
  EXPECT_EQ(Value(T("NMarks(#)")), "I:1") << "0 is no record";
  EXPECT_EQ(Value(T("SetMark(#, 2)")), "I:2");
  // Access gives the number of the order it has just made current. The mark order is -2 and the
  // record order is -1, while created indexes have positive numbers.
  EXPECT_EQ(Value(T("Access(#, 'Markierung')")), "I:-2");
  EXPECT_EQ(Value(T("IndNo(#)")), "I:-2");
  EXPECT_EQ(Value(T("FirstRec(#)")), "I:5") << "the mark order keeps the order of adding";
  EXPECT_EQ(Value(T("Access(#, 'Nummer')")), "I:-1");
  EXPECT_EQ(Value(T("DelMark(#, 5)")), "I:5");
  EXPECT_EQ(Value(T("NMarks(#)")), "I:1");
  EXPECT_EQ(Value(T("DelMarks(#)")), "I:1");
  EXPECT_EQ(Value(T("NMarks(#)")), "I:0");
}

TEST_P(TableFunctionsTest, KeysRangesAndIndexes) {
  auto* table = dynamic_cast<TVlnTable*>(&db->Relation(t));
  // The cases below name this index and expect it in slot 1, so it has to be created before they
  // run.
  ASSERT_GT(table->CreateIndex("NachNummer", u"Nummer", {}, 0, false), 0);
  ASSERT_EQ(db->Accessor(t).GoToRecord(2), 0);
  // The keys are 10 to 50. Searching for 31 lands on the next higher key, 40 in record 4, unless
  // the last argument 1 asks for an exact match, which gives 0. A key above the largest, such as
  // 99, gives 0 either way.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"FindRec(#, '30', 'NachNummer')", "I:3"},
      {"FindRec(#, '31', 'nachnummer')", "I:4"},
      {"FindRec(#, '31', 'NachNummer', 1)", "I:0"},
      {"FindRec(#, '30', 'NachNummer', 1)", "I:3"},
      {"FindRec(#, '99', 'NachNummer')", "I:0"},
      {"FindRec(#, '30', 'Fehlt')", "E6 Fehlt"},
      {"FindRec(#, '30')", "I:0"},  // record order: no key to search
      {"RecNo(#)", "I:2"},
      {"IndName(#, 1)", "S:NachNummer"},
      {"Access(#, 'NachNummer')", "I:1"},
      {"IndNo(#)", "I:1"},
      {"FindRec(#, '20')", "I:2"},
      {"SetFilter(#, '20', '40')", "I:0"},
      {"FirstRec(#)", "I:2"},
      {"LastRec(#)", "I:4"},
      {"RegenAll(#)", "I:0"},
      {"FindRec(#, '50', 'NachNummer', 1)", "I:0"},  // outside the range the accessor reads
  };
  // The order of the cases matters. Access makes NachNummer current, which lets FindRec(#, '20')
  // work without an index name, and SetFilter then narrows the range to 20 to 40, so FirstRec and
  // LastRec give 2 and 4.
  for (const auto& c : cases) EXPECT_EQ(Value(T(c.text)), c.expected) << c.text;
  // Searching, changing the order, setting the range and rebuilding have all left the accessor on
  // record 2.
  EXPECT_EQ(db->Accessor(t).CurrentRecord(), 2);
  // The last record id given out is the id of the last record appended.
  ASSERT_EQ(db->Accessor(t).GoToRecord(5), 0);
  const std::string idOfLast = Value(T("GetField(#, 1)"));
  // GetField gives text ("S:") and CurrentRecordId a number ("I:"), so the two-character prefix is
  // exchanged before comparing.
  EXPECT_EQ(Value(T("CurrentRecordId(#)")), "I:" + idOfLast.substr(2));
  // DbDir: the data file's folder (engine tables), with its delimiter.
  const std::string dir = Value(T("DbDir(#)"));
  std::string path = dynamic_cast<TVlnTable&>(db->Relation(t)).FilePath;
  EXPECT_EQ(dir, "S:" + path.substr(0, path.find_last_of('/') + 1));
  // This comes last because it empties the table that the checks above read.
  EXPECT_EQ(Value(T("ClearDat(#)")), "I:0");
  EXPECT_EQ(Value(T("FileSize(#)")), "I:0");
}

TEST_P(TableFunctionsTest, IndexesAndTheIdCounterFromTheLanguage) {
  const std::string made = Value(T("GenIndex(#, 'Nummer', 'Folge')"));
  ASSERT_EQ(made.substr(0, 2), "I:") << made;
  // GenIndex gives the slot of the new index, and cutting off "I:" leaves the digits to put into
  // the next program texts.
  const std::string slot = made.substr(2);
  EXPECT_EQ(Value(T("IndName(#, " + slot + ")")), "S:Folge");
  // The index was built over the rows already in the table, so an exact search finds 40 in record
  // 4 at once.
  EXPECT_EQ(Value(T("FindRec(#, '40', 'Folge', 1)")), "I:4");
  EXPECT_EQ(Value(T("GenIndex(#, 'Fehlt', 'Kaputt')")).substr(0, 1), "E") << "a definition over no column";
  EXPECT_EQ(Value(T("DelIndex(#, " + slot + ")")), "I:0");
  EXPECT_EQ(Value(T("IndName(#, " + slot + ")")), "S:");
  EXPECT_EQ(Value(T("FindRec(#, '40', 'Folge')")), "E6 Folge");
  // The id counter: read, set, and the next record takes it.
  const std::string next = Value(T("SetAuto(#, 0)"));
  // SetAuto with 0 only reports the number the next record will get. The last number given out is
  // one less: if the next is 6, CurrentRecordId must be 5.
  ASSERT_EQ(Value(T("CurrentRecordId(#)")), "I:" + std::to_string(std::stoi(next.substr(2)) - 1));
  EXPECT_EQ(Value(T("SetAuto(#, 100)")), "I:0");
  EXPECT_EQ(Value(T("SetAuto(#, 0)")), "I:100");
  ASSERT_EQ(db->Append(t, {{2, 60}}), 0);
  // Appending used up the 100 set above, and CurrentRecordId follows it.
  EXPECT_EQ(Value(T("GetField(#, 1)")), "S:100");
  EXPECT_EQ(Value(T("CurrentRecordId(#)")), "I:100");
}

TEST_P(TableFunctionsTest, EnumerationsAndSortedMarks) {
  TVlnTable table(db->session->Services());
  table.FilePath = db->session->TablePath("Farben");
  table.SetFileLevel(5);
  ASSERT_GE(table.DataFile()->AddField("Id", kTypeRecordId, u"", u"", 0, 0), 0);
  // The values count from 1 in the order listed: rot is 1, gruen 2, blau 3. That is why 0 and 4
  // give an empty text below.
  ASSERT_GE(table.DataFile()->AddField("Ton", kTypeEnum, u"", u"rot,gruen,blau", 0, 0), 0);
  ASSERT_EQ(table.CreateFiles(nullptr, nullptr), 0);
  const int f = db->OpenTable("Farben");
  ASSERT_GT(f, 0);
  const std::string n = std::to_string(f);
  EXPECT_EQ(Value("EnumStr(" + n + ", 2, 3)"), "S:blau");
  EXPECT_EQ(Value("EnumStr(" + n + ", 2, 4)"), "S:");
  EXPECT_EQ(Value("EnumStr(" + n + ", 2, 0)"), "S:");
  EXPECT_EQ(Value("EnumVal(" + n + ", 2, 'gruen')"), "I:2");
  EXPECT_EQ(Value("EnumVal(" + n + ", 2, 'lila')"), "I:0");
  // An unknown value gives 0, but a column the table does not have is error 14 with its number;
  // this table has two columns.
  EXPECT_EQ(Value("EnumVal(" + n + ", 3, 'rot')"), "E14 #3");
  // Marks sorted by a key: Nummer descending is 5, 4, 2.
  for (int record : {2, 5, 4}) Value(T("SetMark(#, " + std::to_string(record) + ")"));
  // The marks were added as 2, 5, 4. Sorted by Nummer (20, 40, 50) they run 2, 4, 5, so LastRec
  // gives 5 where the order of adding would give 4.
  EXPECT_EQ(Value(T("SortMark(#, 'Nummer')")), "I:1");
  EXPECT_EQ(Value(T("Access(#, 'Markierung')")), "I:-2");
  EXPECT_EQ(Value(T("FirstRec(#)")), "I:2");
  EXPECT_EQ(Value(T("LastRec(#)")), "I:5");
}

// Calculated columns, checks and filters (table-level code) may read a
// table but not change one.
TEST_P(TableFunctionsTest, TableLevelCodeOnlyReads) {
  auto& solver = dynamic_cast<TVlnCoreSolver&>(db->Solver());
  // The flag stays on the solver until it is cleared below. While it is set, a function that
  // changes something is refused with error 45 and its own name.
  solver.TableLevel = true;
  EXPECT_EQ(Value(T("FileSize(#)")), "I:5");
  EXPECT_EQ(Value(T("Label(#, 2)")), "S:Nummer");
  EXPECT_EQ(Value(T("NewRec(#)")), "E45 NewRec");
  EXPECT_EQ(Value(T("SetMark(#, 1)")), "E45 SetMark");
  EXPECT_EQ(Value(T("TransOn(#)")), "E45 TransOn");
  solver.TableLevel = false;
  // The refused SetMark must not have reached the mark list before the error was raised.
  EXPECT_EQ(db->Accessor(t).GetBookmarkList().Count(), 0);
}

// Without execution nothing changes and the neutral values come back; the
// record number of an open table is still its own.
TEST_P(TableFunctionsTest, WithoutExecution) {
  ASSERT_EQ(db->Accessor(t).GoToRecord(2), 0);
  // The neutral value depends on the function: SetMark and IsMark hand back their record number,
  // Lock and Unlock give 1, others 0 or an empty text. ReadRec(#, 99) and FileSize(255) raise no
  // error, since the range checks apply only with execution.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"FileSize(#)", "I:0"},  {"FirstRec(#)", "I:0"},   {"RecNo(#)", "I:2"},    {"IsMark(#, 5)", "I:5"},
      {"SetMark(#, 4)", "I:4"}, {"Lock(#, 1)", "I:1"},   {"Unlock(#)", "I:1"},   {"Label(#, 2)", "S:"},
      {"ReadRec(#, 99)", "I:0"}, {"FileSize(255)", "I:0"}, {"TransOn(#)", "I:0"}, {"DelRec(#, 1)", "I:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(T(c.text), false), c.expected) << c.text;
  // These three checks match the SetMark, DelRec and TransOn calls above, which would each have
  // left a trace had they run.
  EXPECT_EQ(db->Accessor(t).GetBookmarkList().Count(), 0);
  EXPECT_EQ(db->Relation(t).GetRecordCount(), kRows);
  EXPECT_FALSE(db->session->InTransaction());
}

TEST_P(TableFunctionsTest, TransactionsFromTheLanguage) {
  EXPECT_EQ(Value(T("TransOn(#)")), "I:0");
  // The refusal comes back as the function's negative result, not as an error, so a program has to
  // look at the value.
  EXPECT_EQ(Value(T("TransOn(#)")), "I:-183") << "one runs already";
  EXPECT_EQ(Value(T("NewRec(#)")), "T255:<null>");
  EXPECT_EQ(Value(T("PostRec(#)")), "I:6");
  EXPECT_EQ(Value(T("FileSize(#)")), "I:6");
  EXPECT_EQ(Value(T("RollBack(#)")), "I:0");
  EXPECT_EQ(Value(T("FileSize(#)")), "I:5") << "rolled back";
  EXPECT_EQ(Value(T("TransOn(#)")), "I:0");
  EXPECT_EQ(Value(T("Lock(#, 0)")), "I:1");
  // The refused TransOff does not end the transaction: once the lock is released, the second
  // TransOff below ends it with 0.
  EXPECT_EQ(Value(T("TransOff(#)")), "I:-170") << "refused while the table holds a read lock";
  EXPECT_EQ(Value(T("Unlock(#, 0)")), "I:1");
  EXPECT_EQ(Value(T("ReadRec(#, 1)")), "I:1");
  // Without a record number DelRec deletes the current record, here record 1 from the ReadRec
  // above.
  const std::string reached = Value(T("DelRec(#)"));
  EXPECT_EQ(reached, "I:" + std::to_string(db->Accessor(t).CurrentRecord()));
  EXPECT_EQ(Value(T("TransOff(#)")), "I:0");
  EXPECT_EQ(db->Relation(t).GetRecordCount(), kRows - 1) << "the deletion is kept";
  EXPECT_EQ(Nummer(1), "50") << "the last record takes the deleted one's number";
  EXPECT_FALSE(db->session->InTransaction());
}

// Another process holds the table's write lock: Lock without waiting gives
// 0 at once, and the record lock of EditOn is refused while that process
// holds the record.  The child is forked before this process opens
// anything and opens every file itself.
class TableLocksTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(BothKinds, TableLocksTest, ::testing::Values(false, true), DatabaseKindName);

TEST_P(TableLocksTest, LocksAgainstAnotherProcess) {
  // One pipe for each direction: the parent sends the location and the go-ahead bytes, and the
  // child reports each stage it has reached.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each process closes the ends it does not use. A read then returns 0 when the other process
    // is gone, instead of waiting for ever on a write end the reader itself holds.
    close(toChild[1]);
    close(toParent[0]);
    // The status stays 1 unless every step below succeeds, so a failed open, lock or read shows up
    // in the parent's last check.
    int status = 1;
    uint16_t length = 0;
    std::string location;
    if (read(toChild[0], &length, sizeof length) == sizeof length) {
      location.resize(length);
      if (read(toChild[0], location.data(), length) == length) {
        LanguageDatabase other(location);
        const int slot = other.OpenTable("Kunden");
        TVlnRelation& r = other.Relation(slot);
        char step = 0;
        // First the table's write lock and a record lock, then the record
        // lock alone, then nothing.
        if (slot > 0 && r.WriteLock() >= 0 && r.LockRecord(2, nullptr) >= 0 && write(toParent[1], "L", 1) == 1 &&
            read(toChild[0], &step, 1) == 1 && r.ReleaseWriteLock() >= 0 && write(toParent[1], "R", 1) == 1 &&
            read(toChild[0], &step, 1) == 1 && r.UnlockRecord(2) >= 0)
          status = 0;
      }
    }
    // _exit ends the child without running the exit handlers and the rest of the test program it
    // inherited through fork. The child's database object has already been destroyed with its
    // block.
    _exit(status);
  }
  close(toChild[0]);
  close(toParent[1]);
  int exitStatus = 0;
  {
    LanguageDatabase db(GetParam());
    const int t = db.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}});
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(db.Append(t, {{2, i}}), 0);
    // The table is closed and opened again before the child hears of it, and it must come back in
    // the same slot t.
    ASSERT_EQ(db.session->CloseTable(t, false, true), 0);
    ASSERT_EQ(db.OpenTable("Kunden"), t);
    const uint16_t length = static_cast<uint16_t>(db.location.size());
    ASSERT_EQ(write(toChild[1], &length, sizeof length), static_cast<ssize_t>(sizeof length));
    ASSERT_EQ(write(toChild[1], db.location.data(), length), length);
    char ready = 0;
    // This waits until the child holds both the table's write lock and the lock on record 2.
    ASSERT_EQ(read(toParent[0], &ready, 1), 1) << "the child could not lock";
    const std::string n = std::to_string(t);
    auto value = [&](const std::string& text) {
      TVlnVariant v;
      const int error = db.Run(t, hvAnsiToWide(text), v);
      return error ? "E" + std::to_string(error) : VlnVarToStr(v);
    };
    EXPECT_EQ(value("Lock(" + n + ", 1, 1)"), "0") << "another process holds the write lock";
    // "W" makes the child give up the write lock but keep record 2, and its answer "R" confirms
    // this before EditOn is tried.
    ASSERT_EQ(write(toChild[1], "W", 1), 1);
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(db.Accessor(t).GoToRecord(2), 0);
    EXPECT_EQ(value("EditOn(" + n + ")"), "0") << "another process holds the record";
    ASSERT_EQ(write(toChild[1], "D", 1), 1);
    // Waiting for the child to end makes sure its locks are gone before the calls below expect
    // them to be free.
    ASSERT_EQ(waitpid(child, &exitStatus, 0), child);
    EXPECT_EQ(value("Lock(" + n + ", 1, 1)"), "1") << "free again";
    EXPECT_EQ(value("Unlock(" + n + ", 1)"), "1");
    EXPECT_EQ(value("EditOn(" + n + ")"), "1");
    EXPECT_EQ(value("EditOff(" + n + ")"), "0");
  }
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
  close(toChild[1]);
  close(toParent[0]);
}

}  // namespace
