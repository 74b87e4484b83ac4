// The data controller over a real table: every script member as a row of
// a table (arguments, result, status, last error), the markers and the
// views of the marked records, deleting the current and the marked
// records (a refused delete keeps them), the search by condition against
// a search of the rows written here, and a data grid driven through it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/forms/controller/QelDataController.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

using Records = std::vector<int32_t>;

// Plays the data window for the controller: records what it is asked.
class TRecordingWindow : public QWidget, public IQelDataControllerHost {
 public:
  std::vector<TQelDataGrid*> DataGrids() override { return Grids; }
  void UpdateMarkerAction() override { Calls.push_back("marker action"); }
  void UpdateStatusBar() override { Calls.push_back("status bar"); }
  void RefreshFormulas() override { Calls.push_back("formulas"); }
  void ShowSortOrderItem(int item) override { Calls.push_back("sort item " + std::to_string(item)); }
  void ForgetKeySearch() override { Calls.push_back("forget key search"); }
  bool DeleteActionEnabled() override { return DeleteEnabled; }
  QWidget* HostWidget() override { return this; }

  // Empty by default, so the controller has no grid to step over until a test puts one in. The
  // pointers are not owned here.
  std::vector<TQelDataGrid*> Grids;
  // The log keeps the order of the requests, and some tests compare that order. A test clears it
  // just before the call it looks at, so that earlier commands leave no entries in it.
  std::vector<std::string> Calls;
  bool DeleteEnabled = true;
};

// One argument of a member call.
struct Arg {
  enum Kind { Integer, Text, Array } kind = Integer;
  int64_t integer = 0;
  std::u16string text;
  std::vector<int64_t> elements;
  // Both integer overloads are needed. With int64_t alone, a literal 0 in a row would convert
  // equally well to a number and to a null text pointer, and the call would be ambiguous.
  Arg(int value) : integer(value) {}  // NOLINT: the table reads better
  Arg(int64_t value) : integer(value) {}  // NOLINT
  Arg(const char16_t* value) : kind(Text), text(value) {}  // NOLINT
  Arg(std::vector<int64_t> values) : kind(Array), elements(std::move(values)) {}  // NOLINT
};

// The result is whatever stands in the result slot after the call, so it has a meaning only
// together with what Call put there before.
struct Answer {
  int16_t status = 0;
  int64_t result = 0;
};

// Fixture with ten records, "Kunde 1" to "Kunde 10", in one table, and a controller that serves it
// for the recording window. The tests set up position and markers through the table and the
// engine, run a member through Call, and then read the outcome back from the table, the engine and
// the window's log.
class ControllerTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table.SetDatabaseName("Db");
    table.SetTableName("Kunden");
    table.FieldDefsVln().Add("Name", dtString, false, 20);
    table.FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table.CreateTable();
    table.Open();
    // The index exists before the first record is appended, so the posts below fill it.
    table.AddIndex("NachNr", "Nr", 0);
    // Nr runs backwards, so that the index order differs from the numbers.
    for (int i = 1; i <= 10; ++i) {
      table.Append();
      table.FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
      // Record 1 gets Nr 99 and record 10 gets Nr 90. In the order of NachNr the table therefore
      // starts with record 10 and ends with record 1.
      table.FieldByName("Nr")->SetAsInteger(100 - i);
      table.Post();
    }
    table.UpdateIndexDefs();
    table.First();
    controller.SetDataSet(&table);
    controller.SetControl(&window);
  }
  void TearDown() override {
    // Closed first, while everything the base fixture set up still stands.
    table.Close();
    EngineDataSetTest::TearDown();
  }

  // Calls the member with the arguments; an integer result slot.
  Answer Call(int16_t member, const std::vector<Arg>& args = {}, bool flag = true) {
    frame.NewFrame();
    // The result slot comes first and is preset to -99. A row of a table that expects -99 thus
    // states that the member writes no result.
    frame.PushInt64(-99);
    // A second slot lies between the result and the arguments. The other frames built by hand in
    // these tests keep the same layout.
    frame.PushInt64(0);
    for (const Arg& a : args) {
      if (a.kind == Arg::Integer) frame.PushInt64(a.integer);
      else if (a.kind == Arg::Text) frame.PushText(a.text);
      else frame.PushInt64ArrayRef(1, a.elements.data(), static_cast<int32_t>(a.elements.size()));
    }
    Answer answer;
    // 77 is a status no test expects from a command that ran. If it is still there afterwards, the
    // controller left the status alone.
    answer.status = 77;
    controller.ExecuteMember(member, answer.status, &frame, flag);
    answer.result = frame.Entry(0)->Integer;
    return answer;
  }
  // Member 0: the last error text, which it clears.
  std::string LastErrorText() {
    // Member 0 answers with a text, so the result slot must be a text as well, and Call with its
    // integer slot cannot be used here.
    frame.NewFrame();
    frame.PushText(std::u16string(300, u' '));
    frame.PushInt64(0);
    int16_t status = 77;
    controller.ExecuteMember(0, status, &frame, true);
    EXPECT_EQ(status, 0);
    return hvWideToUtf8(std::u16string(frame.Entry(0)->Text));
  }
  int32_t Current() { return table.GetCurrentRecordNo(); }
  Records Marks() {
    // A negative count is treated like zero, which keeps the vector's size valid and yields an
    // empty list.
    const int32_t count = VlnGetMarkCount(table.CursorHandle());
    Records marks(static_cast<size_t>(std::max(count, 0)));
    if (count > 0) VlnGetMarkedRecords(table.CursorHandle(), marks.data(), count);
    // The engine returns the markers in its own order (8, 2, 5 in the test of member 1202).
    // Sorting lets the tests compare the set of marked records without regard to that order.
    std::sort(marks.begin(), marks.end());
    return marks;
  }
  // Replaces the markers directly in the engine, past the controller, so that the starting state
  // does not depend on the commands under test and the window logs nothing. An empty list just
  // clears them.
  void Mark(const Records& records) {
    VlnClearMarks(table.CursorHandle());
    VlnMarkRecords(table.CursorHandle(), records.data(), static_cast<int32_t>(records.size()));
  }
  // Walks the table in its current order and view and leaves it at the end. A test that needs a
  // position must set it after this call.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name")->AsString());
    return names;
  }

  // The controller holds plain pointers to the table and the window. Being declared after both, it
  // is destroyed before them.
  VlnDataSet::TVlnTable table;
  TRecordingWindow window;
  TQelDataController controller;
  TUserStackBuilder frame;
};

// Descriptor n belongs to member 1200 + n, so the numbers run from 1201 to 1221 without a gap.
// Counting starts at 1, which makes 0 as much out of range as 22.
TEST_F(ControllerTest, TheCommandTableIsTheControllersTwentyOneMembers) {
  ASSERT_EQ(TQelDataController::CommandCount(), 21);
  for (int n = 1; n <= 21; ++n) {
    const TVlnMemberDescriptorBytes record = TQelDataController::GetCommandInfo(n);
    EXPECT_EQ(record, QelMemberRecord(QelControllerCommandInfo(n))) << n;
    EXPECT_EQ(QelControllerCommandInfo(n).Number, 1200 + n);
  }
  EXPECT_THROW(TQelDataController::GetCommandInfo(22), EListError);
  EXPECT_THROW(TQelDataController::GetCommandInfo(0), EListError);
}

// The rows pin down the negative codes of ShowRec: -1 first, -2 previous, -3 next, -4 last.
// TQelMarkerPlace uses -2 for next and -3 for prior, so the two sets must not be mixed up. A move
// that succeeds returns the record reached; one that cannot be made returns its own code, as -3
// does on record 10.
TEST_F(ControllerTest, MovingCommandsAsATable) {
  struct Case {
    const char* what;
    int32_t from;  // record to start on
    int16_t member;
    std::vector<Arg> args;
    int64_t result;  // -99: none written
    int32_t reached;
  };
  // 4294967303 is 2^32 + 7. Cut down to 32 bits it would become 7 and move to an existing record,
  // so the row requires that the number is checked at full width: result -1, still on record 3.
  const std::vector<Case> cases = {
      {"RowNum", 4, 1201, {}, 10, 4},
      {"TopOfTable", 6, 1208, {}, -99, 1},
      {"PrevRecord", 6, 1209, {}, -99, 5},
      {"NextRecord", 6, 1210, {}, -99, 7},
      {"BottomOfTable", 6, 1211, {}, -99, 10},
      {"ShowRec 7", 1, 1204, {7}, 7, 7},
      {"ShowRec -4", 1, 1204, {-4}, 10, 10},
      {"ShowRec -1", 5, 1204, {-1}, 1, 1},
      {"ShowRec -3 moves", 5, 1204, {-3}, 6, 6},
      {"ShowRec -3 on the last stays", 10, 1204, {-3}, -3, 10},
      {"ShowRec -2 on the first stays", 1, 1204, {-2}, -2, 1},
      {"ShowRec of a missing record", 3, 1204, {99}, -1, 3},
      {"ShowRec 0 does nothing", 3, 1204, {0}, 0, 3},
      {"ShowRec below -7 does nothing", 3, 1204, {-8}, -8, 3},
      {"ShowRec past 32 bits", 3, 1204, {int64_t{4294967303LL}}, -1, 3},
      {"CurrentRecNo", 8, 1218, {}, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one table, which works because none of them changes a record. Each sets its
    // own starting position.
    table.GotoRecordNo(c.from);
    const Answer answer = Call(c.member, c.args);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(Current(), c.reached);
  }
  // Not even the rows without a matching record leave an error text: a missing record is the
  // result -1 with status 0, not a failure.
  EXPECT_EQ(LastErrorText(), "");
}

TEST_F(ControllerTest, ShowRecOnAnEmptyTableAndOutsideTheMarkedView) {
  // The markers must be set before the switch, since they decide which records the view holds. The
  // result of 1207 names the order now in force: -2 for the marked records, -1 for the
  // record-number order.
  Mark({2, 3});
  ASSERT_EQ(Call(1207, {u"Markierung", 1}).result, -2);
  EXPECT_EQ(Call(1201).result, 2) << "only the marked records are shown";
  EXPECT_EQ(Call(1204, {7}).result, -1) << "record 7 lies outside the view";
  EXPECT_EQ(Call(1204, {3}).result, 3);
  EXPECT_EQ(Call(1207, {u"Nummer", 0}).result, -1);
  EXPECT_EQ(Call(1201).result, 10);

  // With no record to reach, the codes -4 and -1 come back unchanged. For -1 that is the same
  // value as for a missing record, so a caller cannot tell the two apart by the result.
  table.EmptyTable();
  EXPECT_EQ(Call(1204, {-4}).result, -4);
  EXPECT_EQ(Call(1204, {-1}).result, -1);
  EXPECT_EQ(Call(1201).result, 0);
  EXPECT_EQ(Call(1218).result, 0);
  EXPECT_EQ(Call(1216).result, 0);
  EXPECT_EQ(Call(1214).status, 0) << "nothing to mark";
  EXPECT_EQ(Marks(), Records{});
}

TEST_F(ControllerTest, MarkerCommandsAsATable) {
  struct Case {
    const char* what;
    Records before;
    int32_t on;
    int16_t member;
    std::vector<Arg> args;
    int64_t result;
    Records after;
    int32_t reached;
  };
  // In the PutStars row with odd numbers, 4294967297 is 2^32 + 1 and would turn into record 1 if
  // cut to 32 bits, leaving {1, 6}. The expected {6} shows that it is skipped and that the old
  // marker on 1 is gone too.
  const std::vector<Case> cases = {
      {"PutStar", {}, 4, 1214, {}, -99, {4}, 4},
      {"PutStar on a marked record changes nothing", {4}, 4, 1214, {}, -99, {4}, 4},
      {"RemoveStar", {4, 6}, 4, 1215, {}, -99, {6}, 4},
      {"RemoveStar on an unmarked record changes nothing", {6}, 4, 1215, {}, -99, {6}, 4},
      {"IsStar marked", {4}, 4, 1216, {}, 1, {4}, 4},
      {"IsStar unmarked", {4}, 5, 1216, {}, 0, {4}, 5},
      {"StarNum", {1, 4, 9}, 5, 1217, {}, 3, {1, 4, 9}, 5},
      {"NextStar", {2, 7, 9}, 4, 1213, {}, -99, {2, 7, 9}, 7},
      {"PrevStar", {2, 7, 9}, 4, 1212, {}, -99, {2, 7, 9}, 2},
      {"NextStar past the last stays", {2}, 4, 1213, {}, -99, {2}, 4},
      {"PutStars replaces the markers",
       {1, 2},
       5,
       1203,
       {std::vector<int64_t>{3, 5, 9}},
       -99,
       {3, 5, 9},
       5},
      {"PutStars skips numbers that are no records",
       {1},
       5,
       1203,
       {std::vector<int64_t>{4294967297LL, 0, -3, 6, int64_t{1} << 40}},
       -99,
       {6},
       5},
      {"RemoveAllStars without asking", {1, 2, 3}, 5, 1205, {1}, -99, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set up without any answers, since no row here may open a message box. The check at the end
    // of the loop holds the rows to that.
    ScopedMessageAnswers answers;
    Mark(c.before);
    table.GotoRecordNo(c.on);
    const Answer answer = Call(c.member, c.args);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(Marks(), c.after);
    EXPECT_EQ(Current(), c.reached);
    EXPECT_TRUE(answers.Asked().empty());
  }
}

TEST_F(ControllerTest, GetStarsFillsTheArrayInTheEnginesMarkerOrder) {
  // Marked out of numerical order on purpose: a sorted array would fail the comparison below. The
  // array passed in has one element and comes back with three, so its old length sets no limit.
  Mark({8, 2, 5});
  const Answer answer = Call(1202, {std::vector<int64_t>{42}});
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.result, 3);
  std::vector<int64_t> elements;
  EXPECT_EQ(frame.PopNumberedArray(elements), 1) << "the variable's array comes back";
  EXPECT_EQ(elements, (std::vector<int64_t>{8, 2, 5}));

  // Without markers the two old elements must not survive: the result is 0 and the array comes
  // back empty.
  Mark({});
  EXPECT_EQ(Call(1202, {std::vector<int64_t>{1, 2}}).result, 0);
  frame.PopNumberedArray(elements);
  EXPECT_TRUE(elements.empty());
  EXPECT_EQ(Call(1202, {7}).status, -2) << "no array to fill";
}

TEST_F(ControllerTest, ConfirmationsAskAndARefusalChangesNothing) {
  struct Case {
    const char* what;
    int16_t member;
    std::vector<Arg> args;
    int answer;
    const char* question;
    Records marksAfter;
    int32_t countAfter;
  };
  // The rows keep pointers into this string, so it has to live as long as they do. The 2 in the
  // text is the number of markers each row sets, on records 3 and 4.
  const std::string markedQuestion =
      "Es sind 2 Datensätze markiert.\r\nWerden diese Datensätze gelöscht, sind sie nicht mehr wiederherstellbar.";
  const std::vector<Case> cases = {
      {"RemoveAllStars 0, cancelled", 1205, {0}, idCancel, "Alle sichtbaren Markierungen werden gelöscht.", {3, 4}, 10},
      {"RemoveAllStars 0, OK", 1205, {0}, idOK, "Alle sichtbaren Markierungen werden gelöscht.", {}, 10},
      {"DeleteRecord 0, cancelled", 1220, {0}, idCancel,
       "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.", {3, 4}, 10},
      {"DeleteRecord 2 asks too", 1220, {2}, idOK,
       "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.", {}, 9},
      {"DeleteStars 0, cancelled", 1206, {0, 0}, idCancel, markedQuestion.c_str(), {3, 4}, 10},
      {"DeleteStars 0, OK", 1206, {0, 0}, idOK, markedQuestion.c_str(), {}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A confirmed row deletes records, so each row starts again with ten fresh ones.
    table.EmptyTable();
    for (int i = 1; i <= 10; ++i) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(i);
      table.Post();
    }
    table.GotoRecordNo(3);
    // The current record 3 is also one of the marked ones, so the same setup serves the delete of
    // the current record and that of the marked records.
    Mark({3, 4});
    ScopedMessageAnswers answers({c.answer});
    // A cancelled question still gives status 0: the user's refusal is not a failure.
    EXPECT_EQ(Call(c.member, c.args).status, 0);
    // Has to stop the test when it fails, because the lines below read the first question.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), c.question);
    EXPECT_EQ(answers.Asked()[0].caption, QStringLiteral("Bestätigen"));
    EXPECT_EQ(answers.Asked()[0].buttons, mbOKCancel);
    EXPECT_EQ(table.RecordCount(), c.countAfter);
    // After a confirmed delete the markers are not compared, so marksAfter has no effect in those
    // two rows. It counts for the rows that were cancelled and for RemoveAllStars.
    if (c.member == 1205 || c.answer != idOK) {
      EXPECT_EQ(Marks(), c.marksAfter);
    }
  }
}

TEST_F(ControllerTest, DeletingTheCurrentAndTheMarkedRecords) {
  ScopedMessageAnswers answers;
  // The current record goes; the data set stays at its place in the order.
  table.GotoRecordNo(4);
  // The argument 1 deletes without asking, whereas 0 and 2 ask, as the confirmation test shows.
  EXPECT_EQ(Call(1220, {1}).status, 0);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(table.RecordCount(), 9);
  std::vector<std::string> names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Kunde 4"), 0);

  // A new record that is being entered is dropped, not stored.
  table.Append();
  table.FieldByName("Name")->SetAsString("Neu");
  // The count stays at 9: the command ends the input of the new record and touches none of the
  // stored ones.
  EXPECT_EQ(Call(1220, {1}).status, 0);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.RecordCount(), 9);

  // The marked records go, and the grids lose their selection.
  table.GotoRecordNo(2);
  Mark({1, 2, 3});
  EXPECT_EQ(Call(1206, {1, 1}).status, 0);
  EXPECT_EQ(table.RecordCount(), 6);
  names = Names();
  for (const char* gone : {"Kunde 1", "Kunde 2", "Kunde 3"})
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
  EXPECT_TRUE(answers.Asked().empty());
}

// Another table component of this process edits one of the marked
// records: the delete in one transaction is refused and keeps every record.
TEST_F(ControllerTest, ARefusedDeleteOfTheMarkedRecordsKeepsThem) {
  VlnDataSet::TVlnTable other;
  other.SetDatabaseName("Db");
  other.SetTableName("Kunden");
  other.Open();
  other.GotoRecordNo(5);
  // The edit stays open during the delete below, which keeps record 5 in use by the other
  // component. The markers 2 and 7 are free, so a delete that went record by record could lose
  // them before it met the refusal.
  other.Edit();
  Mark({2, 5, 7});
  const std::vector<std::string> before = Names();
  // Needed because Names left the table at its end.
  table.GotoRecordNo(2);
  const Answer answer = Call(1206, {1, 1});
  EXPECT_NE(answer.status, 0) << "a refusal never reads as success";
  EXPECT_EQ(table.RecordCount(), 10);
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(Marks(), (Records{2, 5, 7})) << "and their markers";
  other.Cancel();
  other.Close();
  // Set again so that the second attempt starts from the same three markers. It takes them all, 10
  // - 3 = 7.
  Mark({2, 5, 7});
  EXPECT_EQ(Call(1206, {1, 1}).status, 0) << "free again";
  EXPECT_EQ(table.RecordCount(), 7);
}

// The order in the result is -2 for the marked records, -1 for the record numbers, or the position
// of the index from 0. The box counts one higher, item 0 being the record numbers, so index 0 is
// item 1. Choosing "markierung" leaves the box as it is, while Mode 2 still shows the item of the
// order named.
TEST_F(ControllerTest, SortOrdersAndTheSortOrderBox) {
  struct Case {
    const char* what;
    Records marks;
    std::vector<Arg> args;
    int64_t order;
    int32_t rows;
    const char* firstName;
    std::vector<std::string> calls;
  };
  // The names are written in changing case because they are to be found regardless of it. "Kunde
  // 10" comes first under NachNr since its Nr, 90, is the smallest.
  const std::vector<Case> cases = {
      {"an index by name", {}, {u"nachnr", 1}, 0, 10, "Kunde 10", {"sort item 1"}},
      {"Nummer", {}, {u"NUMMER", 1}, -1, 10, "Kunde 1", {"sort item 0"}},
      {"markierung shows the marked", {4, 9}, {u"markierung", 0}, -2, 2, "Kunde 4", {}},
      {"Mode 2 shows the marked in number order", {4, 9}, {u"Nummer", 2}, -2, 2, "Kunde 4", {"sort item 0"}},
      {"Mode 0 shows all again", {4, 9}, {u"NachNr", 0}, 0, 10, "Kunde 10", {"sort item 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mark(c.marks);
    window.Calls.clear();
    const Answer answer = Call(1207, c.args);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.result, c.order);
    EXPECT_EQ(Call(1201).result, c.rows);
    table.First();
    EXPECT_EQ(table.FieldByName("Name")->AsString(), c.firstName);
    std::vector<std::string> boxCalls;
    // Other requests to the window are left out here, so the rows fix only what the box is told.
    for (const std::string& call : window.Calls)
      if (call.rfind("sort item", 0) == 0) boxCalls.push_back(call);
    EXPECT_EQ(boxCalls, c.calls);
  }
  const Answer unknown = Call(1207, {u"Gibtsnicht", 1});
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(LastErrorText(), "");
  EXPECT_EQ(LastErrorText(), "") << "reading cleared it";
}

// The records whose Nr passes, found here over the rows the test wrote.
Records Matching(int low) {
  Records found;
  // For low = 95 the condition 100 - i > 95 holds for i = 1 to 4, which gives the four matches of
  // the rows below. No engine search is involved, so it can serve as an independent check.
  for (int i = 1; i <= 10; ++i)
    if (100 - i > low) found.push_back(i);
  return found;
}

TEST_F(ControllerTest, BySelectionMarksGoesToOrTogglesTheMatches) {
  struct Case {
    const char* what;
    Records before;
    int64_t action;
    int64_t prompt;
    Records after;
    int64_t found;
    int32_t rows;
  };
  // The found count is that of the matches, not of the markers: Action 2 finds 4 but ends with 5
  // marked. With Action 4, record 1 matches and loses its marker, 2 to 4 gain one, and 9 does not
  // match and keeps its own.
  const std::vector<Case> cases = {
      {"Action 1 marks exactly the matches", {1, 9}, 1, 2, Matching(95), 4, 10},
      {"Action 2 adds to the markers", {9}, 2, 2, {1, 2, 3, 4, 9}, 4, 10},
      {"Action 3 unmarks the matches, other markers stay", {1, 2, 9}, 3, 2, {9}, 4, 10},
      {"Action 4 toggles", {1, 9}, 4, 2, {2, 3, 4, 9}, 4, 10},
      {"Prompt 1 shows only the marked", {}, 1, 1, Matching(95), 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedMessageAnswers answers;
    // Puts back the full view in number order, whatever an earlier command left behind.
    Call(1207, {u"Nummer", 0});
    Mark(c.before);
    table.GotoRecordNo(7);
    window.Calls.clear();
    const Answer answer = Call(1221, {u"Nr > 95", c.action, c.prompt});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.result, c.found);
    EXPECT_EQ(Marks(), c.after);
    EXPECT_EQ(Call(1201).result, c.rows);
    EXPECT_TRUE(answers.Asked().empty());
    EXPECT_NE(std::find(window.Calls.begin(), window.Calls.end(), "forget key search"), window.Calls.end());
  }
  Call(1207, {u"Nummer", 0});

  // Action 0 goes to the first match and marks nothing.
  Mark({});
  table.GotoRecordNo(1);
  const Answer first = Call(1221, {u"Name = 'Kunde 8'", 0, 0});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(Current(), 8);
  EXPECT_EQ(Marks(), Records{});

  // Prompt 0 asks; No only refreshes.
  {
    ScopedMessageAnswers answers({idNo});
    // Nr 99 and 98 pass, so records 1 and 2 are found. The search has done its work before the
    // question comes, and the answer No leaves all ten records in view.
    EXPECT_EQ(Call(1221, {u"Nr > 97", 1, 0}).result, 2);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(),
              "Es wurden 2 Datensätze gefunden. Wollen Sie die Ansicht entsprechend einschränken?");
    EXPECT_EQ(answers.Asked()[0].buttons, mbYesNo);
    EXPECT_EQ(Call(1201).result, 10);
  }
  // Nothing found shows nothing to a program.
  {
    ScopedMessageAnswers answers;
    EXPECT_EQ(Call(1221, {u"Nr > 1000", 1, 2}).result, 0);
    EXPECT_TRUE(answers.Asked().empty());
  }
  // A broken condition: the engine's status and its message.
  const Answer broken = Call(1221, {u"Nr >", 1, 2});
  EXPECT_LT(broken.status, 0);
  EXPECT_NE(LastErrorText(), "");
}

TEST_F(ControllerTest, PrevRecordOnANewRecordStoresItFirst) {
  table.GotoRecordNo(5);
  table.Append();
  // Nothing was entered after Append, so there is nothing to store. Once a field is set, as in the
  // second half, the same command posts the record as number 11 and then moves back to 10.
  EXPECT_EQ(Call(1209).status, 0);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.RecordCount(), 10) << "an unchanged new record is dropped";

  table.Append();
  table.FieldByName("Name")->SetAsString("Neu");
  EXPECT_EQ(Call(1209).status, 0);
  EXPECT_EQ(table.RecordCount(), 11);
  EXPECT_EQ(Current(), 10) << "one back from the record stored";
}

TEST_F(ControllerTest, WithoutTheFlagNothingRunsAndOtherMembersAreLeftAlone) {
  table.GotoRecordNo(3);
  // The status is still written, 0 in place of 77, although the move to the last record does not
  // take place.
  Answer answer = Call(1211, {}, false);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(Current(), 3);
  answer = Call(1300);
  EXPECT_EQ(answer.status, 77) << "not the controller's";
  // 1200 lies directly below the first member of the table and so tests the lower edge of the
  // range.
  answer = Call(1200);
  EXPECT_EQ(answer.status, 77);
}

TEST_F(ControllerTest, FailuresBecomeStatusesAndTheLastErrorText) {
  // On a closed table the move fails with an error, which must arrive as a status and a text
  // instead of leaving ExecuteMember as an exception.
  table.Close();
  const Answer answer = Call(1210);
  EXPECT_NE(answer.status, 0);
  EXPECT_EQ(LastErrorText(), "Die Tabelle ist nicht geöffnet");
  EXPECT_EQ(LastErrorText(), "");
}

TEST_F(ControllerTest, AttachTakesOverTheProgramsPositionAndOrder) {
  // A program's order and position, as the language leaves them: the
  // language's copy of the cursor stands on record 6 in the index order.
  TVlnEasyScripting scripting;
  scripting.DatabaseName = "Db";
  scripting.SearchPaths = temp.Path().string();
  scripting.Open();
  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.FileName = temp.File("kunden.mod");
  module.PrimaryTable = table.ScriptingTable();
  module.AddTableHandle(static_cast<int16_t>(table.CursorHandle()));
  module.OwnerTables = {table.ScriptingTable()};
  ASSERT_EQ(VlnSetIndex(table.CursorHandle(), "NachNr", 0), 0);
  // Returns the record number reached, not 0 for success as VlnSetIndex does.
  ASSERT_EQ(VlnGoToRecord(table.CursorHandle(), 6), 6);
  TVlnVariant value;
  // Evaluating a field makes the language read at the cursor's position. The value 94 is 100 - 6
  // and confirms that it stands on record 6.
  module.Evaluate(0, "Nr", value);
  ASSERT_EQ(value.Num, 94);
  // Moves the table away from the language's position. If 1219 took the table's own cursor, it
  // would end on 2 and not on 6.
  table.GotoRecordNo(2);
  window.Calls.clear();
  EXPECT_EQ(Call(1219).status, 0);
  EXPECT_EQ(Current(), 6);
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"sort item 1", "formulas", "marker action", "status bar"}));
  table.Next();
  // By ascending Nr, 94 is followed by 95, which is record 5. In number order the next record
  // would be 7.
  EXPECT_EQ(Current(), 5) << "the index order goes on";
  scripting.Close();
}

// ---- the grid driven through the controller

class ScopedGridClasses {
 public:
  ScopedGridClasses() {
    QelRegisterLabelClasses();
    QelRegisterEditClasses();
    QelRegisterDataGridClass();
  }
  ~ScopedGridClasses() {
    // Has to name every class the constructor registers; one left out would stay registered for
    // the tests that follow.
    for (const char* name : {"TQelLabel", "TQelFormulaLabel", "TQelReferenceLabel", "TQelEdit", "TQelDBEdit",
                             "TQelDataGrid"})
      QelUnregisterControlClass(name);
  }
};

// Builds the smallest grid mask with a column: one page of headers and one of editors, each with a
// single element, both for the field Name.
std::unique_ptr<TQelConnectionField> NameGrid() {
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Grid1";
  grid->Right = 400;
  grid->Bottom = 300;
  grid->GridOptions = 255;
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Name";
  label->Right = 200;
  label->Bottom = 12;
  headers->AddElement(std::move(label));
  std::unique_ptr<TQelMaskElement> editor = QelCreateMaskElement(qtInput);
  // The factory returns the base class, and the data field belongs to the derived one. The cast
  // relies on qtInput producing a TQelMaskField, as its result is not checked.
  dynamic_cast<TQelMaskField*>(editor.get())->DataField = "Name";
  editor->Right = 80;
  editor->Bottom = 12;
  editors->AddElement(std::move(editor));
  // The page with the headers goes in first, the one with the editors second.
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  return grid;
}

TEST_F(ControllerTest, TheGridsPopupAndMembersReachTheTableThroughTheController) {
  ScopedGridClasses classes;
  TQelTestFormHost host(&window);
  host.Source.SetDataSet(&table);
  // Created with new and deleted at the end of the test, while the host and the data source it
  // uses still exist.
  auto* grid = new TQelDataGrid({&host, &host, nullptr, false});
  grid->ReadProperties(*NameGrid());
  grid->SetDataSource(&host.Source);
  grid->RealizeColumns();
  auto owned = std::make_unique<TQelDataController>();
  owned->SetDataSet(&table);
  // This controller serves the grid and not the window, so GetOwnerWindow has to find the host
  // through the window the grid sits in. It is separate from the fixture's controller, and the
  // grid takes it over.
  owned->SetControl(grid);
  grid->SetController(std::move(owned));
  window.Grids = {grid};
  ASSERT_EQ(static_cast<TQelDataController*>(grid->Controller())->GetOwnerWindow(), &window);

  auto trigger = [&](const char* caption) {
    // Finds the menu item by its caption and triggers the first match. A caption that is not in
    // the menu counts as a failure, so a renamed item cannot pass unnoticed.
    for (QAction* action : grid->PopupMenu()->actions())
      if (action->text() == QString::fromUtf8(caption)) {
        action->trigger();
        return;
      }
    ADD_FAILURE() << caption;
  };
  table.GotoRecordNo(3);
  trigger("Nächster Datensatz");
  EXPECT_EQ(Current(), 4);
  trigger("Ende der Tabelle");
  EXPECT_EQ(Current(), 10);
  trigger("Anfang der Tabelle");
  EXPECT_EQ(Current(), 1);
  trigger("Markierung umschalten");
  EXPECT_EQ(Marks(), Records{1});
  EXPECT_TRUE(grid->GetFocusedRowState()) << "the focused row shows the marker";
  trigger("Markierung umschalten");
  EXPECT_EQ(Marks(), Records{});
  EXPECT_FALSE(grid->GetFocusedRowState());

  // The table still stands on record 1, so the next markers are 2 and then 6, and going back from
  // 6 leads to 2.
  Mark({2, 6});
  trigger("Nächste Markierung");
  EXPECT_EQ(Current(), 2);
  trigger("Nächste Markierung");
  EXPECT_EQ(Current(), 6);
  trigger("Vorherige Markierung");
  EXPECT_EQ(Current(), 2);
  {
    ScopedMessageAnswers answers({idOK});
    trigger("Alle Markierungen entfernen");
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Marks(), Records{});
  }

  // The delete item follows the window's delete action.
  window.DeleteEnabled = false;
  // The flag alone does not reach the menu item; the menu is brought up to date after each change
  // of it.
  grid->UpdatePopupMenu();
  for (QAction* action : grid->PopupMenu()->actions())
    if (action->text() == QStringLiteral("Datensatz löschen")) {
      EXPECT_FALSE(action->isEnabled());
    }
  window.DeleteEnabled = true;
  grid->UpdatePopupMenu();
  {
    ScopedMessageAnswers answers({idOK});
    trigger("Datensatz löschen");
    EXPECT_EQ(table.RecordCount(), 9);
  }

  // A program's member through the grid's language object.
  Mark({3, 4, 5});
  // Same layout as in Call, but the call enters through the grid, which has to pass member 1217 on
  // to its controller.
  frame.NewFrame();
  frame.PushInt64(-1);
  frame.PushInt64(0);
  int16_t status = 77;
  grid->ScriptDispatch(0, 1217, status, &frame, 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(frame.Entry(0)->Integer, 3);

  // The window outlives the grid, so its list must drop the pointer before the grid is deleted.
  window.Grids.clear();
  delete grid;
}

}  // namespace
