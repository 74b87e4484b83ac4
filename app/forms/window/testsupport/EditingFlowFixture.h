// A data window over Kunden (Nr, Name, Ort, Preis; two rows) with one edit
// per field, shown and active, whose form events and control actions are
// logged instead of run: each procedure call text the window hands its
// host is one line of the log, as is every message box ("msg " and its
// text, answered from a list, OK when it is used up) and every expression
// error ("expr " element "." property).
#pragma once

#include <QApplication>
#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowModal.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/QelMessageBox.h"
#include "language/scripting/VlnScriptingErrors.h"

class EditingFlowTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    previous_ = SetQelMessageAnswerer([this](const TQelMessageRequest& request) {
      log.push_back("msg " + request.text.toStdString());
      if (answers.empty()) return static_cast<int>(idOK);
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  void TearDown() override {
    window.reset();
    SetQelMessageAnswerer(previous_);
    DataWindowTest::TearDown();
  }

  static TQelMaskPage& AddPage(TQelMask& mask) {
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 900;
    TQelMaskPage& p = *page;
    mask.AddPage(std::move(page));
    return p;
  }
  static TQelInputField& AddEdit(TQelMaskPage& page, const std::string& name, const std::string& field, int top) {
    auto edit = std::make_unique<TQelInputField>();
    edit->Name = name;
    edit->DataField = field;
    edit->Left = 300;
    edit->Top = static_cast<int16_t>(top);
    edit->Right = 700;
    edit->Bottom = static_cast<int16_t>(top + 60);
    TQelInputField& e = *edit;
    page.AddElement(std::move(edit));
    return e;
  }
  // A grid on the window's own table: its rows are the form's records.
  static void AddOwnGrid(TQelMaskPage& page) {
    auto grid = std::make_unique<TQelConnectionField>();
    grid->Name = "Grid1";
    grid->Left = 800;
    grid->Top = 24;
    grid->Right = 1100;
    grid->Bottom = 400;
    auto headers = QelCreateMaskPage(0);
    auto editors = QelCreateMaskPage(0);
    for (const char* field : {"Nr", "Name"}) {
      auto label = std::make_unique<TQelLabelElement>();
      label->Caption = field;
      headers->AddElement(std::move(label));
      auto column = std::make_unique<TQelInputField>();
      column->DataField = field;
      editors->AddElement(std::move(column));
    }
    grid->Mask->AddPage(std::move(headers));
    grid->Mask->AddPage(std::move(editors));
    page.AddElement(std::move(grid));
  }
  // The four edits with logged events and actions.
  static void StandardForm(TQelMask& mask) {
    TQelMaskPage& page = AddPage(mask);
    AddEdit(page, "NrEdit", "Nr", 24);
    AddEdit(page, "NameEdit", "Name", 124);
    AddEdit(page, "OrtEdit", "Ort", 224);
    AddEdit(page, "PreisEdit", "Preis", 324);
    mask.OnEnter = "FormEnter";
    mask.OnLeave = "FormLeave";
    mask.OnAfterLeave = "FormAfterLeave";
  }

  void Open(TQelMask& mask, std::unique_ptr<TQelDataWindow> fresh = nullptr) {
    window = fresh ? std::move(fresh) : NewWindow();
    window->SetTableRights(trWndAppend | trWndEdit | trWndDelete);
    window->OnRunMacro = [this](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t, const std::string& text) {
      log.push_back(text);
    };
    window->OnExpressionError = [this](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                       const std::string& property) {
      log.push_back("expr " + element + "." + property);
    };
    window->LoadForm(WriteForm(mask));
    for (QWidget* control : window->OwnedControls()) {
      IQelMaskControl* m = QelMaskControlOf(control);
      std::string name;
      m->GetQelName(name);
      m->SetOnEnterAction("Enter" + name);
      m->SetOnExitAction("Exit" + name);
    }
    window->OpenDataSets();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Open();
    flow = dynamic_cast<TQelDataWindowEditing*>(window->Flow);
    ASSERT_NE(flow, nullptr);
    log.clear();
  }

  TQelEdit* Edit(const char* name) { return qobject_cast<TQelEdit*>(window->FindControlByName(name)); }
  void Focus(const char* name) {
    Edit(name)->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
  // Replaces the edit's text as the user would.
  void Type(const char* name, const QString& text) {
    Focus(name);
    QLineEdit* line = Edit(name)->LineEdit();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }
  void PressEnter(const char* name) { QTest::keyClick(Edit(name)->LineEdit(), Qt::Key_Return); }
  std::string FocusedName() {
    QWidget* focused = flow->FocusedFormControl();
    if (focused == nullptr) return "-";
    std::string name;
    QelMaskControlOf(focused)->GetQelName(name);
    return name;
  }
  // The stored Name of each record, by a second table component.
  std::vector<std::string> StoredNames() {
    auto table = NewTable();
    table->Open();
    std::vector<std::string> names;
    for (table->First(); !table->Eof(); table->Next()) names.push_back(table->FieldByName("Name")->AsString());
    table->Close();
    return names;
  }
  // The mode invariants: the data sources, the two actions and the grids
  // follow the flags.
  void CheckInvariants(const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(window->ControlDataSource()->AutoEdit, window->EditMode);
    EXPECT_EQ(window->Actions().Action("ActEditEditRecords")->isChecked(), window->EditMode);
    EXPECT_EQ(window->Actions().Action("ActEditAppendRecords")->isChecked(), window->AppendMode);
    for (TQelDataGrid* grid : window->DataGrids()) {
      EXPECT_EQ(grid->EditMode, window->EditMode);
      EXPECT_EQ(grid->AppendMode, window->AppendMode);
      if (grid->GetDataSource() != window->ControlDataSource()) {
        EXPECT_EQ(grid->GetDataSource()->AutoEdit, window->EditMode || window->AppendMode);
      }
    }
  }

  std::unique_ptr<TQelDataWindow> window;
  TQelDataWindowEditing* flow = nullptr;
  std::vector<std::string> log;
  std::deque<int> answers;

 private:
  TQelMessageAnswerer previous_;
};
