// The enabled, checked and visible states of the data window's actions as
// one table of cases: browse, edit and append; the rights; a closed and an
// empty table; a marked record; the focus in a plain edit; each modal mode
// and the dialog run, looked at while they run; the user-mode values 0 to
// 2.  Each case sets its window up afresh and names what it expects of
// which actions; an action a case does not name is not looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/testsupport/EditingFlowFixture.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

using Names = std::vector<std::string>;

constexpr uint8_t kAllRights = trWndAppend | trWndEdit | trWndDelete;

// The actions a modal run takes away in modes 0, 6 and 8, by name.
const Names kSearchAndView = {"ActSearchByCondition", "ActSearchFindNext",      "ActSearchFirst",
                              "ActSearchNext",        "ActSearchSwitchMark",    "ActSearchRemoveMarks",
                              "ActViewSortorder",     "ActViewMarkedOnly",      "ActViewAllRecords",
                              "ActEditDeleteRecord",  "ActSearchMarkDuplicates"};

// The actions that append, which only the append right enables.
const Names kAppending = {"ActEditAppendRecords", "ActEditCloneRecord", "ActEditAppendLinkedRecords"};

const Names kArranging = {"ActWindowTileVertical", "ActWindowTileHorizontal", "ActWindowCascade",
                          "ActWindowArrangeIcons", "ActWindowCloseAll"};

Names Join(std::initializer_list<Names> lists) {
  Names all;
  for (const Names& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

struct StateCase {
  const char* name;
  // The window: bare (set up as the frame sets one up, no form, its
  // modes set by their flags) or with the standard form of four edits,
  // opened, its modes switched by the editing flow.
  bool form = false;
  // "Kunden" (two rows), "Leer" (none) or null: the table not open.
  const char* table = "Kunden";
  uint8_t rights = kAllRights;
  bool edit = false, append = false;
  bool markCurrent = false;
  // "plain": a plain edit of the window with "Albrecht" in it, its first
  // four letters selected when `select`; else a form edit's name.
  const char* focus = nullptr;
  bool select = false;
  // Applied in this order.
  std::vector<uint8_t> userModes = {};
  // The states are looked at while this modal mode runs (-1: none) or
  // while a dialog run goes.
  int32_t modal = -1;
  bool dialog = false;
  Names enabled = {}, disabled = {}, checked = {}, unchecked = {}, visible = {}, hidden = {};
};

class DataWindowActionStatesTest : public EditingFlowTest {
 protected:
  void SetUp() override {
    EditingFlowTest::SetUp();
    auto empty = NewTable("Leer");
    empty->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    empty->CreateTable();
  }
  void TearDown() override {
    bare.reset();
    EditingFlowTest::TearDown();
  }

  // The window of a case, ready for its states to be looked at.
  TQelDataWindow& Prepare(const StateCase& c) {
    TQelDataWindow* target = nullptr;
    if (c.form) {
      TQelMask mask;
      StandardForm(mask);
      auto fresh = NewWindow();
      if (c.table != nullptr) fresh->SetTable(NewTable(c.table));
      Open(mask, std::move(fresh));
      target = window.get();
      target->SetTableRights(c.rights);
      if (c.edit) flow->SwitchEditMode(true);
      if (c.append) flow->SwitchAppendMode(true);
    } else {
      bare = NewWindow();
      target = bare.get();
      if (c.table != nullptr) {
        target->SetTable(NewTable(c.table));
        target->MainTable()->Open();
        target->MainTable()->First();
      }
      target->EditMode = c.edit;
      target->AppendMode = c.append;
      target->SetTableRights(c.rights);
    }
    // No case leaves a record behind in the empty table.
    if (c.table != nullptr && std::string(c.table) == "Leer" && !c.append) {
      EXPECT_EQ(target->MainTable()->RecordCount(), 0);
    }
    if (c.markCurrent) {
      VlnDataSet::TVlnTable* table = target->MainTable();
      const int32_t record = table->GetCurrentRecordNo();
      EXPECT_GE(VlnMarkRecords(static_cast<int32_t>(table->CursorHandle()), &record, 1), 0);
    }
    for (uint8_t mode : c.userModes) target->SetUserMode(mode);
    if (c.focus != nullptr) FocusFor(*target, c);
    target->Actions().UpdateActions();
    return *target;
  }

  void FocusFor(TQelDataWindow& target, const StateCase& c) {
    QLineEdit* line = nullptr;
    if (std::string(c.focus) == "plain") {
      line = new QLineEdit(&target);
      line->setText(QStringLiteral("Albrecht"));
      target.FormClassName.clear();
      target.setFocusPolicy(Qt::StrongFocus);
      target.show();
      QApplication::setActiveWindow(&target);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&target));
      line->setFocus();
    } else {
      Focus(c.focus);
      line = Edit(c.focus)->LineEdit();
    }
    if (c.select) line->setSelection(0, 4);
  }

  static void Check(TQelDataWindow& target, const StateCase& c) {
    TQelDataWindowActions& actions = target.Actions();
    auto action = [&](const std::string& name) {
      QAction* found = actions.Action(name.c_str());
      EXPECT_NE(found, nullptr) << name;
      return found;
    };
    for (const std::string& name : c.enabled) {
      if (QAction* a = action(name)) {
        EXPECT_TRUE(a->isEnabled()) << name << " enabled";
      }
    }
    for (const std::string& name : c.disabled) {
      if (QAction* a = action(name)) {
        EXPECT_FALSE(a->isEnabled()) << name << " disabled";
      }
    }
    for (const std::string& name : c.checked) {
      if (QAction* a = action(name)) {
        EXPECT_TRUE(a->isChecked()) << name << " checked";
      }
    }
    for (const std::string& name : c.unchecked) {
      if (QAction* a = action(name)) {
        EXPECT_FALSE(a->isChecked()) << name << " unchecked";
      }
    }
    for (const std::string& name : c.visible) {
      if (QAction* a = action(name)) {
        EXPECT_TRUE(a->isVisible()) << name << " visible";
      }
    }
    for (const std::string& name : c.hidden) {
      if (QAction* a = action(name)) {
        EXPECT_FALSE(a->isVisible()) << name << " hidden";
      }
    }
  }

  // Looks at the states from inside the run's own loop, then ends it.
  void CheckWhileRunning(const StateCase& c) {
    bool looked = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          looked = true;
          Check(*window, c);
          if (c.dialog) {
            window->Flow->EndDialog();
            return;
          }
          for (QPushButton* b : flow->Modal().BottomPanel()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Ok")) QTest::mouseClick(b, Qt::LeftButton);
        },
        Qt::QueuedConnection);
    if (c.dialog) {
      window->hide();
      EXPECT_EQ(flow->Modal().ExecDialog(), 1);
    } else {
      window->MainTable()->First();
      std::vector<int32_t> selection;
      EXPECT_EQ(flow->Modal().ExecModal("Bitte wählen", c.modal, selection, std::string(), false), 1);
    }
    EXPECT_TRUE(looked);
  }

  void Finish() {
    if (window) {
      if (window->AppendMode) flow->SwitchAppendMode(false);
      if (window->EditMode) flow->SwitchEditMode(false);
      window.reset();
    }
    bare.reset();
  }

  std::unique_ptr<TQelDataWindow> bare;
};

// The modes of a modal run: which of the editing switches and the search
// and view actions it leaves (the rights still decide on top), and the
// switch it shows checked.
std::vector<StateCase> ModalCases() {
  std::vector<StateCase> cases;
  static const char* const kNames[] = {"modal 0", "modal 1", "modal 2", "modal 3", "modal 4",  "modal 5",
                                       "modal 6", "modal 7", "modal 8", "modal 9", "modal 10", "modal 11"};
  for (int32_t mode = 0; mode <= 11; ++mode) {
    StateCase c{};
    c.name = kNames[mode];
    c.form = true;
    c.modal = mode;
    const bool append = (mode >= 2 && mode <= 5) || (mode >= 8 && mode <= 10);
    const bool edit = (mode >= 2 && mode <= 7) || mode == 10;
    const bool searching = mode != 0 && mode != 6 && mode != 8;
    (append ? c.enabled : c.disabled).push_back("ActEditAppendRecords");
    (edit ? c.enabled : c.disabled).push_back("ActEditEditRecords");
    for (const std::string& name : kSearchAndView) (searching ? c.enabled : c.disabled).push_back(name);
    ((mode == 8 || mode == 9) ? c.checked : c.unchecked).push_back("ActEditAppendRecords");
    ((mode == 6 || mode == 7) ? c.checked : c.unchecked).push_back("ActEditEditRecords");
    cases.push_back(c);
  }
  return cases;
}

std::vector<StateCase> Cases() {
  std::vector<StateCase> cases = {
      // ---- the table, the rights, the marks, browse, edit and append
      {.name = "closed table",
       .table = nullptr,
       .rights = trWndEdit | trWndDelete,
       .disabled = Join({{"ActEditEditRecords", "ActEditDeleteRecord", "ActEditDeleteMarkedRecords"}, kAppending}),
       .unchecked = {"ActEditEditRecords", "ActSearchSwitchMark"}},
      {.name = "browse, all rights",
       .enabled = Join({{"ActEditEditRecords", "ActEditDeleteRecord"}, kAppending}),
       .disabled = {"ActEditDeleteMarkedRecords", "ActEditCut", "ActEditPaste", "ActEditCopy", "ActEditDelete"},
       .unchecked = {"ActEditEditRecords", "ActEditAppendRecords", "ActSearchSwitchMark"}},
      {.name = "browse, no rights",
       .rights = 0,
       .markCurrent = true,
       .disabled = Join({{"ActEditEditRecords", "ActEditDeleteRecord", "ActEditDeleteMarkedRecords"}, kAppending}),
       .checked = {"ActSearchSwitchMark"}},
      {.name = "marked, delete right",
       .rights = trWndDelete,
       .markCurrent = true,
       .enabled = {"ActEditDeleteMarkedRecords", "ActEditDeleteRecord"},
       .disabled = Join({{"ActEditEditRecords"}, kAppending}),
       .checked = {"ActSearchSwitchMark"}},
      {.name = "marked, edit right only",
       .rights = trWndEdit,
       .markCurrent = true,
       .enabled = {"ActEditEditRecords"},
       .disabled = {"ActEditDeleteRecord", "ActEditDeleteMarkedRecords"}},
      {.name = "edit mode",
       .rights = trWndEdit,
       .edit = true,
       .enabled = {"ActEditEditRecords"},
       .disabled = {"ActEditDeleteRecord"},
       .checked = {"ActEditEditRecords"},
       .unchecked = {"ActEditAppendRecords"}},
      {.name = "append mode",
       .rights = trWndAppend,
       .append = true,
       .enabled = kAppending,
       .disabled = {"ActEditEditRecords"},
       .checked = {"ActEditAppendRecords"},
       .unchecked = {"ActEditEditRecords"}},
      {.name = "edit and append mode",
       .edit = true,
       .append = true,
       .enabled = {"ActEditEditRecords", "ActEditDeleteRecord"},
       .checked = {"ActEditEditRecords", "ActEditAppendRecords"}},
      {.name = "empty table",
       .table = "Leer",
       .rights = trWndEdit | trWndDelete,
       .disabled = {"ActEditEditRecords", "ActEditDeleteRecord", "ActEditDeleteMarkedRecords"},
       .unchecked = {"ActSearchSwitchMark"}},
      {.name = "empty table, edit mode",
       .table = "Leer",
       .edit = true,
       .disabled = {"ActEditEditRecords", "ActEditDeleteRecord"},
       .checked = {"ActEditEditRecords"}},
      // ---- the same through the editing flow of a form
      {.name = "form, edit mode switched",
       .form = true,
       .edit = true,
       .enabled = {"ActEditEditRecords", "ActEditDeleteRecord"},
       .checked = {"ActEditEditRecords"},
       .unchecked = {"ActEditAppendRecords"}},
      {.name = "form, append mode switched",
       .form = true,
       .append = true,
       .checked = {"ActEditAppendRecords"},
       .unchecked = {"ActEditEditRecords"}},
      {.name = "form, empty table, append mode switched",
       .form = true,
       .table = "Leer",
       .append = true,
       .checked = {"ActEditAppendRecords"},
       .unchecked = {"ActEditEditRecords", "ActSearchSwitchMark"}},
      // ---- the focus: clipboard actions on plain edits, dialling on a
      // form edit
      {.name = "plain edit, selection, browse",
       .focus = "plain",
       .select = true,
       .enabled = {"ActEditCopy"},
       .disabled = {"ActEditCut", "ActEditPaste", "ActEditDelete"}},
      {.name = "plain edit, selection, edit mode",
       .edit = true,
       .focus = "plain",
       .select = true,
       .enabled = {"ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditDelete"}},
      {.name = "plain edit, no selection, append mode",
       .append = true,
       .focus = "plain",
       .enabled = {"ActEditPaste"},
       .disabled = {"ActEditCut", "ActEditCopy", "ActEditDelete", "ActRunDial"}},
      {.name = "form edit focused, browse",
       .form = true,
       .focus = "NameEdit",
       .enabled = {"ActRunDial"},
       .disabled = {"ActEditCut", "ActEditPaste", "ActEditDelete"}},
      {.name = "form edit focused, selection, edit mode",
       .form = true,
       .edit = true,
       .focus = "OrtEdit",
       .select = true,
       .enabled = {"ActRunDial", "ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditDelete"}},
      // ---- the user modes: arranging windows means nothing where each
      // fills the frame
      {.name = "user mode 0",
       .userModes = {0},
       .enabled = kArranging,
       .visible = Join({kArranging, {"ActWindowClose"}})},
      {.name = "user mode 1",
       .userModes = {1},
       .disabled = kArranging,
       .visible = {"ActWindowClose"},
       .hidden = kArranging},
      {.name = "user mode 2",
       .userModes = {2},
       .enabled = kArranging,
       .visible = Join({kArranging, {"ActWindowClose"}})},
      {.name = "user mode 1 after 2",
       .userModes = {2, 1},
       .disabled = kArranging,
       .visible = {"ActWindowClose"},
       .hidden = kArranging},
      {.name = "user mode 0 after 1", .userModes = {1, 0}, .enabled = kArranging, .visible = kArranging},
      {.name = "user mode 1, no rights",
       .rights = 0,
       .userModes = {1},
       .disabled = Join({kArranging, {"ActEditEditRecords", "ActEditDeleteRecord"}}),
       .hidden = kArranging},
      // ---- runs
      {.name = "modal 2 without rights",
       .form = true,
       .rights = 0,
       .modal = 2,
       .enabled = {"ActSearchNext", "ActSearchByCondition"},
       .disabled = {"ActEditAppendRecords", "ActEditEditRecords", "ActEditDeleteRecord"}},
      {.name = "modal 5 in user mode 1",
       .form = true,
       .userModes = {1},
       .modal = 5,
       .enabled = {"ActEditAppendRecords", "ActEditEditRecords", "ActSearchSwitchMark"},
       .disabled = kArranging,
       .hidden = kArranging},
      {.name = "modal 8 on an empty table",
       .form = true,
       .table = "Leer",
       .modal = 8,
       .enabled = {"ActEditAppendRecords"},
       .disabled = Join({{"ActEditEditRecords"}, kSearchAndView}),
       .checked = {"ActEditAppendRecords"}},
      {.name = "dialog run",
       .form = true,
       .dialog = true,
       .enabled = {"ActEditEditRecords"},
       .disabled = Join({{"ActEditAppendRecords"}, kSearchAndView}),
       .checked = {"ActEditEditRecords"},
       .unchecked = {"ActEditAppendRecords"}},
  };
  for (StateCase& c : ModalCases()) cases.push_back(c);
  // Without pages there are no page actions, and without a form no form
  // view; dialling wants a form edit focused.
  for (StateCase& c : cases) {
    for (const char* name : {"ActViewFirstPage", "ActViewPrevPage", "ActViewNextPage", "ActViewLastPage"})
      c.disabled.push_back(name);
    if (!c.form) c.disabled.push_back("ActViewForm");
    if (!c.form && c.focus == nullptr) c.disabled.push_back("ActRunDial");
  }
  return cases;
}

TEST_F(DataWindowActionStatesTest, EveryCaseGivesItsStates) {
  for (const StateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TQelDataWindow& target = Prepare(c);
    if (c.modal >= 0 || c.dialog) {
      CheckWhileRunning(c);
      // What the run took away comes back.
      EXPECT_TRUE(flow->Modal().LimitedActions().empty());
      EXPECT_EQ(target.Actions().Action("ActSearchByCondition")->isEnabled(), true);
    } else {
      Check(target, c);
    }
    Finish();
  }
}

}  // namespace
