// The record editing flow of a data window: the order of the form's
// events, the controls' actions and the validations in each scenario, the
// mode switches and their invariants, validation messages, presets,
// enabled rules, focus after Enter and the last value.
#include "app/forms/window/QelDataWindowEditing.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelGridTableView.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowCommandTable.h"
#include "app/forms/window/testsupport/EditingFlowFixture.h"
#include "components/table/VlnTable.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/hvCodePage.h"

namespace {

using Log = std::vector<std::string>;

// ---- the scenarios, each a log compared with its table

TEST_F(EditingFlowTest, EditAndPost) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchEditMode(true));
  Type("NameEdit", "Zeller");
  PressEnter("NameEdit");
  EXPECT_EQ(FocusedName(), "OrtEdit");
  flow->PostPending();
  // NrEdit had the focus when the window opened: it is left first.
  EXPECT_EQ(log, (Log{"FormEnter", "ExitNrEdit", "EnterNameEdit", "ExitNameEdit", "EnterOrtEdit", "FormLeave",
                      "FormAfterLeave"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Zeller", "Berger"}));
}

TEST_F(EditingFlowTest, EditAndScrollChecksThenLeavesThenPosts) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchEditMode(true));
  Type("NameEdit", "Zeller");
  window->MainTable()->Next();
  EXPECT_EQ(log, (Log{"FormEnter", "ExitNrEdit", "EnterNameEdit", "FormLeave", "FormAfterLeave", "FormEnter"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Zeller", "Berger"}));
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 2);
}

TEST_F(EditingFlowTest, ARefusedRecordStopsTheScrollBeforeOnLeave) {
  TQelMask mask;
  StandardForm(mask);
  mask.ValidityCondition = "Preis < 0";
  Open(mask);
  ASSERT_TRUE(flow->SwitchEditMode(true));
  Type("NameEdit", "Zeller");
  EXPECT_THROW(window->MainTable()->Next(), EAbort);
  EXPECT_EQ(log, (Log{"FormEnter", "ExitNrEdit", "EnterNameEdit",
                      "msg Die Eingabe muss die Bedingung \"Preis < 0\" erfüllen"}));
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 1);
  EXPECT_EQ(window->MainTable()->State(), dsEdit);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger"}));
}

// A grid on the table Posten, with its one column Artikel.
void AddPostenGrid(TQelMask& mask) {
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Grid1";
  grid->Left = 800;
  grid->Top = 24;
  grid->Right = 1100;
  grid->Bottom = 400;
  grid->TableName = "Posten";
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Artikel";
  headers->AddElement(std::move(label));
  auto column = std::make_unique<TQelInputField>();
  column->DataField = "Artikel";
  editors->AddElement(std::move(column));
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  mask.GetPage(0).AddElement(std::move(grid));
}

// The accessor the language reads the window's table through, read
// directly: a call with the table's handle would copy the cursor first.
TVlnAccessor& LanguageAccessor(VlnDataSet::TVlnTable& table) {
  TVlnCursor* cursor = VlnGetCursor(table.CursorHandle());
  return *cursor->Session()->Services()->Solver()->GetAccessor(cursor->Slot());
}

// Refresh with the language standing on another record: the window keeps
// its record and what was typed into it, the language takes the window's
// record, and leaving the mode posts the typed name.
TEST_F(EditingFlowTest, RefreshKeepsTheRecordAndWhatWasTypedAndHandsItToTheLanguage) {
  enum Mode { kBrowse, kEdit, kAppend };
  const struct {
    const char* what;
    Mode mode;
    int32_t record;          // the window's record (0: a new one)
    int32_t languageRecord;  // where the language stands before
    const char* typed;       // "": nothing
    std::vector<std::string> stored;
  } cases[] = {
      {"browse", kBrowse, 2, 1, "", {"Albrecht", "Berger"}},
      {"edit first", kEdit, 1, 2, "Zander", {"Zander", "Berger"}},
      {"edit second", kEdit, 2, 1, "Ebert", {"Zander", "Ebert"}},
      {"edit untyped", kEdit, 1, 2, "", {"Zander", "Ebert"}},
      {"append", kAppend, 0, 2, "Fink", {"Zander", "Ebert", "Fink"}},
      // Marked as modified, a new record nobody typed into is kept too.
      {"append untyped", kAppend, 0, 1, "", {"Zander", "Ebert", "Fink", ""}},
  };
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  VlnDataSet::TVlnTable& table = *window->MainTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.record > 0) table.GotoRecordNo(c.record);
    if (c.mode == kEdit) {
      ASSERT_TRUE(flow->SwitchEditMode(true));
    }
    if (c.mode == kAppend) {
      ASSERT_TRUE(flow->SwitchAppendMode(true));
    }
    const TDataSetState state = table.State();
    if (*c.typed != '\0') Type("NameEdit", c.typed);
    const std::string shown = Edit("NameEdit")->LineEdit()->text().toStdString();
    ASSERT_EQ(LanguageAccessor(table).GoToRecord(c.languageRecord), 0);
    log.clear();
    ASSERT_TRUE(QelExecuteDataWindowCommand(*window, 1004, nullptr));
    EXPECT_EQ(table.State(), state);
    EXPECT_EQ(table.GetCurrentRecordNo(), c.record);
    EXPECT_EQ(Edit("NameEdit")->LineEdit()->text().toStdString(), shown);
    EXPECT_EQ(table.FieldByName("Name")->AsString(), shown);
    const TVlnAccessor& cursor = VlnGetCursor(table.CursorHandle())->Accessor();
    EXPECT_EQ(LanguageAccessor(table).CurrentRecord(), cursor.CurrentRecord());
    if (c.record > 0) {
      EXPECT_EQ(cursor.CurrentRecord(), c.record);
    }
    if (c.mode == kEdit) {
      EXPECT_TRUE(flow->SwitchEditMode(false));
    }
    if (c.mode == kAppend) {
      EXPECT_TRUE(flow->SwitchAppendMode(false));
    }
    EXPECT_EQ(table.State(), dsBrowse);
    for (const std::string& line : log) EXPECT_NE(line.rfind("msg ", 0), 0u) << line;
    EXPECT_EQ(StoredNames(), c.stored);
  }
}

// A grid's table on another table gets the same: its record, its edit and
// the language's position.
TEST_F(EditingFlowTest, RefreshDoesTheSameForTheTableOfAGridOnAnotherTable) {
  {
    auto posten = NewTable("Posten");
    posten->FieldDefsVln().Add("Artikel", dtString, false, 20);
    posten->CreateTable();
    posten->Open();
    for (const char* artikel : {"A", "B", "C"}) {
      posten->Append();
      posten->FieldByName("Artikel")->SetAsString(artikel);
      posten->Post();
    }
    posten->Close();
  }
  TQelMask mask;
  StandardForm(mask);
  AddPostenGrid(mask);
  auto fresh = NewWindow();
  fresh->OnGetTable = [this](TQelDataWindow&, const std::string& name) { return NewTable(name).release(); };
  Open(mask, std::move(fresh));
  ASSERT_EQ(window->DataGrids().size(), 1u);
  auto* posten = dynamic_cast<VlnDataSet::TVlnTable*>(window->DataGrids()[0]->GetDataSource()->DataSet());
  ASSERT_NE(posten, nullptr);
  window->MainTable()->GotoRecordNo(2);
  posten->GotoRecordNo(3);
  posten->Edit();
  posten->FieldByName("Artikel")->SetAsString("Z");
  ASSERT_EQ(LanguageAccessor(*posten).GoToRecord(1), 0);
  ASSERT_EQ(LanguageAccessor(*window->MainTable()).GoToRecord(1), 0);
  ASSERT_TRUE(QelExecuteDataWindowCommand(*window, 1004, nullptr));
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 2);
  EXPECT_EQ(LanguageAccessor(*window->MainTable()).CurrentRecord(), 2);
  EXPECT_EQ(posten->State(), dsEdit);
  EXPECT_EQ(posten->GetCurrentRecordNo(), 3);
  EXPECT_EQ(posten->FieldByName("Artikel")->AsString(), "Z");
  EXPECT_EQ(LanguageAccessor(*posten).CurrentRecord(), 3);
  posten->Post();
  auto stored = NewTable("Posten");
  stored->Open();
  std::vector<std::string> artikel;
  for (stored->First(); !stored->Eof(); stored->Next()) artikel.push_back(stored->FieldByName("Artikel")->AsString());
  EXPECT_EQ(artikel, (std::vector<std::string>{"A", "B", "Z"}));
}

TEST_F(EditingFlowTest, EnterOnTheLastControlWhileAppendingStartsTheNextRecord) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  EXPECT_EQ(FocusedName(), "NrEdit");
  Type("NrEdit", "3");
  PressEnter("NrEdit");
  Type("NameEdit", "Zeller");
  PressEnter("NameEdit");
  PressEnter("OrtEdit");
  PressEnter("PreisEdit");
  EXPECT_EQ(FocusedName(), "NrEdit");
  EXPECT_EQ(window->MainTable()->State(), dsInsert);
  EXPECT_EQ(log, (Log{"FormEnter", "ExitNrEdit", "EnterNameEdit", "ExitNameEdit", "EnterOrtEdit", "ExitOrtEdit",
                      "EnterPreisEdit", "ExitPreisEdit", "FormLeave", "FormAfterLeave", "FormEnter", "EnterNrEdit"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
}

TEST_F(EditingFlowTest, EnterOnTheLastControlInEditModeMovesToTheNextRecord) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchEditMode(true));
  Focus("PreisEdit");
  PressEnter("PreisEdit");
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 2);
  EXPECT_EQ(FocusedName(), "NrEdit");
}

TEST_F(EditingFlowTest, ARecordTheTableStartsAfterTheOneLeftIsStillValidated) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  // As "&Nächster Datensatz" at the end does: the table itself appends, and
  // the record before is left on the way.
  window->MainTable()->Append();
  EXPECT_FALSE(flow->RecordLeft);
  Type("NameEdit", "Yilmaz");
  window->Mask().ValidityCondition = "Preis > 0";
  log.clear();
  EXPECT_THROW(flow->PostPending(), EAbort);
  EXPECT_EQ(log, (Log{"msg Die Eingabe muss die Bedingung \"Preis > 0\" erfüllen"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
}

// The user goes on below the last row of the window's own grid while
// appending: the typed record is posted, the grid's new row is a record
// started as any other, with its ONENTER, and it is validated again.
TEST_F(EditingFlowTest, ANewGridRowPostsThePendingRecordAndStartsAValidatedOne) {
  TQelMask mask;
  StandardForm(mask);
  AddOwnGrid(mask.GetPage(0));
  Open(mask);
  ASSERT_EQ(window->DataGrids().size(), 1u);
  TQelDataGrid* grid = window->DataGrids()[0];
  ASSERT_EQ(grid->GetDataSource(), window->ControlDataSource());
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  log.clear();
  QTableView* view = grid->View();
  view->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  view->setCurrentIndex(grid->Model()->index(grid->Model()->ActiveRow(), 0));
  // Down from the new record's row posts it; Down below the last row
  // starts the next one.
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(window->MainTable()->State(), dsInsert);
  EXPECT_EQ(log, (Log{"ExitNameEdit", "FormLeave", "FormAfterLeave", "FormEnter"}));
  EXPECT_FALSE(flow->RecordLeft);
  // The new row's record is checked as the form's records are.
  window->MainTable()->FieldByName("Name")->SetAsString("Yilmaz");
  window->Mask().ValidityCondition = "Preis > 0";
  log.clear();
  EXPECT_THROW(flow->PostPending(), EAbort);
  EXPECT_EQ(log, (Log{"msg Die Eingabe muss die Bedingung \"Preis > 0\" erfüllen"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
  CheckInvariants("new grid row");
}

TEST_F(EditingFlowTest, LeavingAppendModeDiscardsAnUnchangedRecord) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  ASSERT_TRUE(flow->SwitchAppendMode(false));
  EXPECT_EQ(log, (Log{"FormEnter"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger"}));
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  CheckInvariants("after");
}

TEST_F(EditingFlowTest, LeavingAppendModePostsAChangedRecordWithItsRunningExitAction) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  log.clear();
  ASSERT_TRUE(flow->SwitchAppendMode(false));
  EXPECT_EQ(log, (Log{"FormLeave", "FormAfterLeave", "ExitNameEdit"}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
}

TEST_F(EditingFlowTest, CloneAppendsACopyThatIsValidatedAndPosted) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  window->MainTable()->Next();
  log.clear();
  flow->CloneCurrentRecord();
  EXPECT_TRUE(window->AppendMode);
  EXPECT_EQ(window->MainTable()->State(), dsInsert);
  EXPECT_EQ(window->MainTable()->FieldByName("Name")->AsString(), "Berger");
  CheckInvariants("cloned");
  ASSERT_TRUE(flow->SwitchAppendMode(false));
  // The focused control's exit action runs once the record count grew.
  EXPECT_EQ(log, (Log{"FormEnter", "FormLeave", "FormAfterLeave", "Exit" + FocusedName()}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Berger"}));
}

TEST_F(EditingFlowTest, UndoTakesBackEditsAndNewRecordsWithoutLeaving) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  // An edited record: edit mode stays on, on the same record.
  ASSERT_TRUE(flow->SwitchEditMode(true));
  window->MainTable()->Next();
  Type("NameEdit", "Zeller");
  log.clear();
  answers = {idOK};
  flow->UndoRecord(true);
  EXPECT_EQ(log, (Log{"msg Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?", "FormEnter"}));
  EXPECT_TRUE(window->EditMode);
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 2);
  EXPECT_EQ(window->MainTable()->FieldByName("Name")->AsString(), "Berger");
  CheckInvariants("edit undone");
  ASSERT_TRUE(flow->SwitchEditMode(false));
  // A new record: back to the record before the append.
  window->MainTable()->First();
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  log.clear();
  answers = {idCancel};
  flow->UndoRecord(true);
  EXPECT_EQ(window->MainTable()->State(), dsInsert);
  flow->UndoRecord(false);
  EXPECT_EQ(log, (Log{"msg Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?"}));
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 1);
  // What was taken back is never written later.
  ASSERT_TRUE(flow->SwitchAppendMode(false));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger"}));
}

TEST_F(EditingFlowTest, UndoOfANewRecordInAnEmptyTableEndsOnItsFirstRecord) {
  {
    auto table = NewTable();
    table->Open();
    while (!table->IsEmpty()) table->Delete();
    table->Close();
  }
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  flow->UndoRecord(false);
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  EXPECT_TRUE(window->MainTable()->IsEmpty());
}

TEST_F(EditingFlowTest, ClosingWhileAppendingPostsOrStaysOpen) {
  TQelMask mask;
  StandardForm(mask);
  mask.ValidityCondition = "Preis > 0";
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  log.clear();
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->AppendMode);
  EXPECT_EQ(log, (Log{"msg Die Eingabe muss die Bedingung \"Preis > 0\" erfüllen"}));
  Type("PreisEdit", "7");
  log.clear();
  // A closed window frees itself.
  TQelDataWindow* closing = window.release();
  EXPECT_TRUE(closing->close());
  EXPECT_EQ(log, (Log{"FormLeave", "FormAfterLeave", "ExitPreisEdit"}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
}

// ---- the mode invariants after every step, also failed ones

TEST_F(EditingFlowTest, InvariantsHoldAfterEveryStepOfASwitchSequence) {
  TQelMask mask;
  StandardForm(mask);
  {
    auto posten = NewTable("Posten");
    posten->FieldDefsVln().Add("Artikel", dtString, false, 20);
    posten->CreateTable();
  }
  AddPostenGrid(mask);
  auto fresh = NewWindow();
  fresh->OnGetTable = [this](TQelDataWindow&, const std::string& name) { return NewTable(name).release(); };
  Open(mask, std::move(fresh));
  ASSERT_EQ(window->DataGrids().size(), 1u);
  ASSERT_NE(window->DataGrids()[0]->GetDataSource(), window->ControlDataSource());
  CheckInvariants("opened");
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  bool refuse = false;
  window->Mask().ValidityCondition = "";
  const std::vector<Step> steps = {
      {"edit on", [&] { flow->SwitchEditMode(true); }},
      {"append on", [&] { flow->SwitchAppendMode(true); }},
      {"type", [&] { Type("NameEdit", "Zeller"); }},
      {"refused append off",
       [&] {
         window->Mask().ValidityCondition = "Preis > 1000";
         refuse = true;
         EXPECT_THROW(flow->SwitchAppendMode(false), EAbort);
       }},
      {"refused edit off", [&] { EXPECT_NO_THROW(flow->SwitchEditMode(false)); }},
      {"accepted append off",
       [&] {
         window->Mask().ValidityCondition = "";
         EXPECT_TRUE(flow->SwitchAppendMode(false));
       }},
      {"edit off", [&] { EXPECT_TRUE(flow->SwitchEditMode(false)); }},
      {"append on again", [&] { flow->SwitchAppendMode(true); }},
      {"undo", [&] { flow->UndoRecord(false); }},
      {"clone", [&] { flow->CloneCurrentRecord(); }},
      {"append off", [&] { flow->SwitchAppendMode(false); }},
  };
  for (const Step& step : steps) {
    step.run();
    CheckInvariants(step.name);
  }
  EXPECT_TRUE(refuse);
  EXPECT_FALSE(window->EditMode);
  EXPECT_FALSE(window->AppendMode);
}

// ---- validation messages

TEST_F(EditingFlowTest, ConstraintAndRangeMessages) {
  struct Case {
    const char* constraint;
    const char* errorMessage;
    const char* minimum;
    const char* maximum;
    const char* text;
    bool passes;
    Log log;
  } cases[] = {
      {"Preis > 0", "", "", "", "-5", false, {"msg Eintrag muss die Bedingung \"Preis > 0\" erfüllen"}},
      {"Preis > 0", "Der Preis muss positiv sein", "", "", "-5", false, {"msg Der Preis muss positiv sein"}},
      {"Preis > 0", "", "", "", "5", true, {}},
      {"", "", "1", "100", "500", false, {"msg Eintrag muss zwischen \"1\" und \"100\" liegen"}},
      {"", "", "1", "100", "0", false, {"msg Eintrag muss zwischen \"1\" und \"100\" liegen"}},
      {"", "", "1", "100", "50", true, {}},
      {"", "", "", "100", "500", false, {"msg Eintrag muss zwischen \"\" und \"100\" liegen"}},
      // A broken condition shows its error and holds.
      {"Preis >", "", "", "", "5", true, {"expr PreisEdit.Gültigkeitsbedingung"}},
  };
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchEditMode(true));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.constraint) + " " + c.minimum + ".." + c.maximum + " " + c.text);
    IQelMaskControl* preis = QelMaskControlOf(window->FindControlByName("PreisEdit"));
    preis->SetConstraint(c.constraint);
    preis->SetErrorMessage(c.errorMessage);
    preis->SetMinValue(c.minimum);
    preis->SetMaxValue(c.maximum);
    Type("PreisEdit", c.text);
    log.clear();
    EXPECT_EQ(flow->ControlCanLeave(Edit("PreisEdit")), c.passes);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(EditingFlowTest, AnUnchangedControlMayBeLeftWhateverItsConstraint) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchEditMode(true));
  IQelMaskControl* preis = QelMaskControlOf(window->FindControlByName("PreisEdit"));
  preis->SetConstraint("Preis > 1000");
  preis->SetMinValue("500");
  Focus("PreisEdit");
  log.clear();
  PressEnter("PreisEdit");
  EXPECT_EQ(log, (Log{"ExitPreisEdit", "FormLeave", "FormEnter", "EnterNrEdit"}));
  // Changed, the same control is held.
  window->MainTable()->First();
  Type("PreisEdit", "3");
  log.clear();
  PressEnter("PreisEdit");
  EXPECT_EQ(log, (Log{"msg Eintrag muss die Bedingung \"Preis > 1000\" erfüllen"}));
  EXPECT_EQ(FocusedName(), "PreisEdit");
}

// The range of a control without a field is checked through its own text,
// which names the control: the form's controls are visible in its
// conditions also without the form context, where procedures and formulas
// see the tables only.
TEST_F(EditingFlowTest, AnUnboundControlIsRangeCheckedThroughItsText) {
  for (bool formContext : {false, true}) {
    SCOPED_TRACE(formContext);
    TQelMask mask;
    StandardForm(mask);
    AddEdit(mask.GetPage(0), "Menge", "", 424);
    // The frame registers the form's class with the project.
    {
      auto maker = NewWindow();
      maker->LoadForm(WriteForm(mask));
      maker->RegisterFormClass();
    }
    auto fresh = NewWindow();
    fresh->FormContext = formContext;
    Open(mask, std::move(fresh));
    ASSERT_TRUE(flow->SwitchEditMode(true));
    IQelMaskControl* menge = QelMaskControlOf(window->FindControlByName("Menge"));
    menge->SetMinValue("1");
    menge->SetMaxValue("10");
    struct Case {
      const char* text;
      bool passes;
      Log log;
    } cases[] = {
        {"50", false, {"msg Eintrag muss zwischen \"1\" und \"10\" liegen"}},
        {"0", false, {"msg Eintrag muss zwischen \"1\" und \"10\" liegen"}},
        {"7", true, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      Type("Menge", c.text);
      log.clear();
      EXPECT_EQ(flow->ControlCanLeave(Edit("Menge")), c.passes);
      EXPECT_EQ(log, c.log);
    }
    // Once left, the unchanged text is not checked again.
    log.clear();
    EXPECT_TRUE(flow->ControlCanLeave(Edit("Menge")));
    EXPECT_TRUE(log.empty());
    // The tables' fields are still what the names of a condition mean.
    EXPECT_TRUE(window->EvaluateCondition("Preis = 21", "Formular", "Gültigkeitsbedingung"));
    EXPECT_FALSE(window->EvaluateCondition("Preis = 5", "Formular", "Gültigkeitsbedingung"));
    EXPECT_TRUE(log.empty());
    flow->SwitchEditMode(false);
    window.reset();
    scripting.UnregisterClass(FormClassName);
  }
}

// ---- presets, enabled rules, focus, the last value

TEST_F(EditingFlowTest, PresetsFillTheNewRecordAndAnUntouchedOneIsStillDiscarded) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  QelMaskControlOf(window->FindControlByName("OrtEdit"))->SetPreset(hvUtf8ToAnsi("\"Köln\""));
  QelMaskControlOf(window->FindControlByName("PreisEdit"))->SetPreset("6*7");
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  EXPECT_EQ(window->MainTable()->FieldByName("Ort")->AsString(), "Köln");
  EXPECT_EQ(window->MainTable()->FieldByName("Preis")->AsInteger(), 42);
  ASSERT_TRUE(flow->SwitchAppendMode(false));
  EXPECT_EQ(StoredNames().size(), 2u);
}

TEST_F(EditingFlowTest, EnumerationPresets) {
  {
    auto sorten = NewTable("Sorten");
    sorten->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    sorten->FieldDefsVln().Add("Art", dtEnum, false, 0).Specification = "one,two,three";
    sorten->CreateTable();
  }
  struct Case {
    const char* preset;
    const char* value;
  } cases[] = {{"2", "two"}, {"\"three\"", "three"}, {"1", "one"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    TQelMask mask;
    TQelMaskPage& page = AddPage(mask);
    AddEdit(page, "ArtEdit", "Art", 24);
    auto fresh = std::make_unique<TQelDataWindow>();
    fresh->FormClassName = "FormClass_Sorten_Eingabe";
    fresh->SetTable(NewTable("Sorten"));
    fresh->SetScripting(&scripting);
    Open(mask, std::move(fresh));
    QelMaskControlOf(window->FindControlByName("ArtEdit"))->SetPreset(c.preset);
    ASSERT_TRUE(flow->SwitchAppendMode(true));
    EXPECT_EQ(window->MainTable()->FieldByName("Art")->AsString(), c.value);
    EXPECT_TRUE(log.empty() || log == Log{"EnterArtEdit"}) << log.size();
    flow->UndoRecord(false);
    window.reset();
  }
}

TEST_F(EditingFlowTest, EnabledRules) {
  TQelMask mask;
  StandardForm(mask);
  AddEdit(mask.GetPage(0), "FestEdit", "Ort", 424).ReadOnly = 1;
  Open(mask);
  auto control = [&](const char* name) { return QelMaskControlOf(window->FindControlByName(name)); };
  control("NrEdit")->SetAutoEntry("1");
  control("NameEdit")->SetEnableNewOnly(true);
  control("OrtEdit")->SetEnableCondition("Preis > 10");
  struct Case {
    const char* step;
    std::function<void()> run;
    bool nr, name, ort, preis, fest;
  } cases[] = {
      {"first record", [&] { flow->UpdateControlEnabled(); }, false, false, true, true, false},
      {"second record", [&] { window->MainTable()->Next(); }, false, false, false, true, false},
      {"appending", [&] { flow->SwitchAppendMode(true); }, false, true, false, true, false},
      {"browsing", [&] { flow->SwitchAppendMode(false); }, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    c.run();
    EXPECT_EQ(control("NrEdit")->GetQelEnabled(), c.nr);
    EXPECT_EQ(control("NameEdit")->GetQelEnabled(), c.name);
    EXPECT_EQ(control("OrtEdit")->GetQelEnabled(), c.ort);
    EXPECT_EQ(control("PreisEdit")->GetQelEnabled(), c.preis);
    EXPECT_EQ(control("FestEdit")->GetQelEnabled(), c.fest);
  }
}

TEST_F(EditingFlowTest, FocusAfterEnter) {
  struct Case {
    const char* from;
    std::function<void(TQelDataWindow&)> arrange;
    const char* to;
  } cases[] = {
      {"NrEdit", [](TQelDataWindow&) {}, "NameEdit"},
      {"NrEdit", [](TQelDataWindow& w) { QelMaskControlOf(w.FindControlByName("NameEdit"))->SetAutoEntry("x"); },
       "OrtEdit"},
      {"NrEdit", [](TQelDataWindow& w) { w.FindControlByName("NameEdit")->hide(); }, "OrtEdit"},
      {"OrtEdit",
       [](TQelDataWindow& w) { w.TabTarget.Forward = 1; },
       "NrEdit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + std::string(" ") + c.to);
    TQelMask mask;
    StandardForm(mask);
    Open(mask);
    ASSERT_TRUE(flow->SwitchEditMode(true));
    Focus(c.from);
    // After the focus moved: leaving a control clears the tab target.
    c.arrange(*window);
    PressEnter(c.from);
    EXPECT_EQ(FocusedName(), c.to);
    EXPECT_EQ(window->NavigationKey, 0);
    window.reset();
  }
}

TEST_F(EditingFlowTest, EnterWithNoOtherQualifyingControlLeavesTheFocus) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  for (const char* name : {"NrEdit", "OrtEdit", "PreisEdit"})
    QelMaskControlOf(window->FindControlByName(name))->SetQelEnabled(false);
  Focus("NameEdit");
  PressEnter("NameEdit");
  EXPECT_EQ(FocusedName(), "NameEdit");
}

TEST_F(EditingFlowTest, TheLastValueIsTheLastPostedRecords) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  Type("PreisEdit", "9");
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  struct Case {
    const char* control;
    const char* field;
    const char* value;
  } cases[] = {{"NameEdit", "Name", "Zeller"}, {"PreisEdit", "Preis", "9"}, {"OrtEdit", "Ort", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Focus(c.control);
    window->Actions().Execute(QStringLiteral("ActEditGetCachedValue"));
    EXPECT_EQ(window->MainTable()->FieldByName(c.field)->AsString(), c.value);
  }
  // Outside edit and append mode nothing is entered.
  flow->UndoRecord(false);
  ASSERT_TRUE(flow->SwitchAppendMode(false));
  Focus("NameEdit");
  window->Actions().Execute(QStringLiteral("ActEditGetCachedValue"));
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
}

TEST_F(EditingFlowTest, TheWindowsActionsCallTheFlow) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  TQelDataWindowActions& actions = window->Actions();
  actions.Execute(QStringLiteral("ActEditEditRecords"));
  EXPECT_TRUE(window->EditMode);
  actions.Execute(QStringLiteral("ActEditEditRecords"));
  EXPECT_FALSE(window->EditMode);
  actions.Execute(QStringLiteral("ActEditAppendRecords"));
  EXPECT_TRUE(window->AppendMode);
  EXPECT_EQ(window->MainTable()->State(), dsInsert);
  answers = {idOK};
  actions.Execute(QStringLiteral("ActEditUndoRecord"));
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  actions.Execute(QStringLiteral("ActEditAppendRecords"));
  EXPECT_FALSE(window->AppendMode);
  actions.Execute(QStringLiteral("ActEditCloneRecord"));
  EXPECT_EQ(window->MainTable()->FieldByName("Name")->AsString(), "Albrecht");
  CheckInvariants("after the actions");
}

}  // namespace
