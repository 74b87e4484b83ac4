// The modal runs of a data window, driven by queued QTest events: for each
// mode the panel, the enabled actions, the result and the selection; a
// nested run, a refused OK, Cancel, the keys without the panel, closing
// while a run goes, the window's tree afterwards, the painting lock and
// cursor on every way out, the application quitting, and the dialog run;
// the window's commands from inside a real modal run and dialog run; the
// whole event log of edit and append runs ended by click and by key; the
// import and export wizards asked from inside a run, owned by the window.
#include "app/forms/window/QelDataWindowModal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/testsupport/DataWindowCommandCases.h"
#include "app/forms/window/testsupport/EditingFlowFixture.h"
#include "app/shell/QelTableTools.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

using Log = std::vector<std::string>;

class ModalRunTest : public EditingFlowTest {
 protected:
  // Runs the mode; `inside` runs from the nested loop (a queued call).
  int32_t Run(int32_t mode, const std::function<void()>& inside, std::vector<int32_t>* selection = nullptr,
              bool idFlag = false, const std::string& comment = "Bitte wählen") {
    QMetaObject::invokeMethod(
        qApp,
        [this, inside] {
          running = flow->ModalRunning();
          inside();
        },
        Qt::QueuedConnection);
    std::vector<int32_t> own;
    return flow->Modal().ExecModal(comment, mode, selection != nullptr ? *selection : own, std::string(), idFlag);
  }
  // The panel's buttons: caption and distance of their left edge from the
  // panel's right edge.
  std::vector<std::string> Buttons() {
    std::vector<std::string> buttons;
    QWidget* panel = flow->Modal().BottomPanel();
    if (panel == nullptr) return buttons;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
      buttons.push_back(b->text().toStdString() + "@" + std::to_string(panel->width() - b->x()) + ":" +
                        std::to_string(b->width()) + "x" + std::to_string(b->height()));
    std::sort(buttons.begin(), buttons.end());
    return buttons;
  }
  void Click(const char* caption) {
    for (QPushButton* b : flow->Modal().BottomPanel()->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(caption)) QTest::mouseClick(b, Qt::LeftButton);
  }
  bool Enabled(const char* action) { return window->Actions().Action(action)->isEnabled(); }
  // A window on the table Orte with an edit of its name.
  void OpenOrte() {
    TQelMask mask;
    AddEdit(AddPage(mask), "NameEdit", "Name", 24);
    auto fresh = std::make_unique<TQelDataWindow>();
    fresh->FormClassName = "FormClass_Orte_Eingabe";
    fresh->SetTable(NewTable("Orte"));
    fresh->SetScripting(&scripting);
    Open(mask, std::move(fresh));
  }
  bool running = false;
};

TEST_F(ModalRunTest, EachModeHasItsPanelActionsResultAndSelection) {
  // The actions each mode leaves are cases of QelDataWindowActionStates_test.
  struct Case {
    int32_t mode;
    std::vector<std::string> buttons;
    int32_t result;
    std::vector<int32_t> selection;
    bool editMode, appendMode;
  } cases[] = {
      {0, {"&Ok@90:80x26"}, 1, {}, false, false},
      {1, {"&Ok@90:80x26"}, 1, {}, false, false},
      {2, {"&Neu@270:80x26", "&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {2}, false, false},
      {3, {"&Neu@270:80x26", "&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {2, 1}, false, false},
      {4, {"&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {2}, false, false},
      {5, {"&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {2, 1}, false, false},
      {6, {"&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {}, true, false},
      {7, {"&Ok@90:80x26"}, 1, {}, true, false},
      {8, {"&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {}, false, true},
      {9, {"&Ok@90:80x26"}, 1, {}, false, true},
      {10, {"&Ok@180:80x26", "Abbre&chen@90:80x26"}, 1, {}, false, false},
      {11, {"&Ok@90:80x26"}, 1, {}, false, false},
  };
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  std::string panels;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    window->MainTable()->First();
    const std::string before = DumpWidgetTree(window.get());
    const int32_t cursor = static_cast<int32_t>(window->MainTable()->CursorHandle());
    VlnClearMarks(cursor);
    const int32_t marks[] = {2, 1};
    VlnMarkRecords(cursor, marks, 2);
    std::vector<int32_t> selection = {99};
    std::vector<std::string> buttons;
    bool editMode = false, appendMode = false;
    const int32_t result = Run(
        c.mode,
        [&] {
          buttons = Buttons();
          panels += "== mode " + std::to_string(c.mode) + "\n" + DumpWidgetTree(flow->Modal().BottomPanel());
          editMode = window->EditMode;
          appendMode = window->AppendMode;
          if (c.mode != 0 && c.mode != 6 && c.mode != 8) window->MainTable()->Next();
          Click("&Ok");
        },
        &selection, false, hvUtf8ToAnsi("Bitte wählen"));
    EXPECT_TRUE(running);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(editMode, c.editMode);
    EXPECT_EQ(appendMode, c.appendMode);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(selection, c.selection);
    EXPECT_FALSE(flow->ModalRunning());
    // After the run every action is back, and the window's tree too.
    EXPECT_TRUE(Enabled("ActSearchNext") || window->MainTable()->Eof());
    if (window->AppendMode) flow->SwitchAppendMode(false);
    if (window->EditMode) flow->SwitchEditMode(false);
    window->MainTable()->First();
    EXPECT_EQ(DumpWidgetTree(window.get()), before);
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger"}));
  }
  // The panels as a whole: their widgets, captions, places and sizes.
  EXPECT_TRUE(MatchesGoldenText(panels, "ModalPanels"));
}

// The window updates its actions many times while a run goes (every
// focus change, every command): the run's list of what it took away must
// not grow with them, and its end gives back exactly the states before.
TEST_F(ModalRunTest, EveryUpdateDuringARunKeepsEachLimitedActionListedOnce) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  auto states = [&] {
    std::vector<std::pair<std::string, bool>> all;
    for (QAction* action : window->Actions().List()->Actions()) {
      // The clipboard's actions follow the focused text's selection only.
      const QString name = action->objectName();
      if (name == "ActEditCut" || name == "ActEditCopy" || name == "ActEditPaste" || name == "ActEditDelete") continue;
      all.emplace_back(action->objectName().toStdString() + "|" + action->text().toStdString(), action->isEnabled());
    }
    return all;
  };
  for (int32_t mode : {0, 6, 8}) {
    SCOPED_TRACE(mode);
    // The focus decides some states: the run ends where it began.
    Focus("NameEdit");
    window->Actions().UpdateActions();
    const auto before = states();
    std::vector<QAction*> first, later;
    Run(mode, [&] {
      for (const QPointer<QAction>& action : flow->Modal().LimitedActions()) first.push_back(action.data());
      for (int i = 0; i < 3; ++i) {
        Focus(i % 2 == 0 ? "NameEdit" : "OrtEdit");
        window->Actions().UpdateActions();
      }
      for (const QPointer<QAction>& action : flow->Modal().LimitedActions()) later.push_back(action.data());
      Click("&Ok");
    });
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(later, first);
    std::vector<QAction*> distinct = later;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_TRUE(flow->Modal().LimitedActions().empty());
    if (window->AppendMode) flow->SwitchAppendMode(false);
    if (window->EditMode) flow->SwitchEditMode(false);
    // The click on OK took the focus.
    Focus("NameEdit");
    window->MainTable()->First();
    window->Actions().UpdateActions();
    const auto after = states();
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] != before[i]) changed.push_back(after[i].first + (after[i].second ? " on" : " off"));
    EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);
  }
}

TEST_F(ModalRunTest, TheIdFlagGivesTheRecordId) {
  {
    auto orte = NewTable("Orte");
    orte->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    orte->FieldDefsVln().Add("Name", dtString, false, 20);
    orte->CreateTable();
    orte->Open();
    for (const char* name : {"Bonn", "Köln", "Ulm"}) {
      orte->Append();
      orte->FieldByName("Name")->SetAsString(name);
      orte->Post();
    }
    // The first record is gone: record number and id differ from then on.
    orte->First();
    orte->Delete();
    orte->Close();
  }
  ASSERT_NO_FATAL_FAILURE(OpenOrte());
  // A record whose number is not its id.
  int32_t number = 0, id = 0;
  for (window->MainTable()->First(); !window->MainTable()->Eof(); window->MainTable()->Next()) {
    number = window->MainTable()->GetCurrentRecordNo();
    id = static_cast<int32_t>(window->MainTable()->FieldByName("Id")->AsInteger());
    if (number != id) break;
  }
  ASSERT_NE(number, id);
  const int32_t kept = number;
  // The choosing modes give the chosen record's id with the flag; the
  // marking modes give the marked records' numbers either way.
  struct Case {
    int32_t mode;
    bool idFlag;
    std::vector<int32_t> selection;
  } cases[] = {
      {2, false, {number}}, {2, true, {id}},     {4, false, {number}}, {4, true, {id}},
      {3, false, {number}}, {3, true, {number}}, {5, false, {number}}, {5, true, {number}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.idFlag ? " ids" : " numbers"));
    window->MainTable()->GotoRecordNo(kept);
    const int32_t cursor = static_cast<int32_t>(window->MainTable()->CursorHandle());
    VlnClearMarks(cursor);
    VlnMarkRecords(cursor, &kept, 1);
    std::vector<int32_t> selection;
    EXPECT_EQ(Run(
                  c.mode, [&] { Click("&Ok"); }, &selection, c.idFlag),
              1);
    EXPECT_EQ(selection, c.selection);
  }
}

TEST_F(ModalRunTest, ANestedRunAnswersZeroAtOnce) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  int32_t nested = -1;
  const int32_t result = Run(4, [&] {
    std::vector<int32_t> selection;
    nested = flow->Modal().ExecModal("nochmal", 5, selection, std::string(), false);
    Click("&Ok");
  });
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(result, 1);
}

TEST_F(ModalRunTest, ARefusedOkKeepsRunningAndCancelDropsThePendingRecord) {
  TQelMask mask;
  StandardForm(mask);
  mask.ValidityCondition = "Preis > 0";
  Open(mask);
  bool stillRunning = false;
  int32_t result = Run(8, [&] {
    Type("NameEdit", "Zeller");
    log.clear();
    Click("&Ok");
    stillRunning = flow->ModalRunning();
    Type("PreisEdit", "3");
    Click("&Ok");
  });
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(log, (Log{"ExitNameEdit", "msg Die Eingabe muss die Bedingung \"Preis > 0\" erfüllen", "EnterPreisEdit",
                      "ExitPreisEdit", "FormLeave", "FormAfterLeave"}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
  flow->SwitchAppendMode(false);
  // Cancel: the typed record is not written, and no message asks.
  result = Run(8, [&] {
    Type("NameEdit", "Yilmaz");
    Click("Abbre&chen");
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger", "Zeller"}));
}

TEST_F(ModalRunTest, EditOneRecordOkPostsAndCancelTakesBack) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  for (const auto& [button, expected, name] :
       {std::tuple{"Abbre&chen", 2, "Albrecht"}, std::tuple{"&Ok", 1, "Zeller"}}) {
    SCOPED_TRACE(button);
    log.clear();
    const int32_t result = Run(6, [&, button = button] {
      Type("NameEdit", "Zeller");
      Click(button);
    });
    EXPECT_EQ(result, expected);
    EXPECT_EQ(StoredNames()[0], name);
    flow->SwitchEditMode(false);
  }
}

// The whole log of an edit or append run ended by OK or Cancel, clicked
// (the click takes the focus: the control the user leaves gets its exit
// first) or by key (the focus stays: no control is left).  Putting the
// controls back on the window afterwards enters and leaves none.
TEST_F(ModalRunTest, EditAndAppendRunsEndInTheFormsEventOrder) {
  const Log append = {"FormEnter", "EnterNrEdit", "ExitNrEdit", "EnterNameEdit"};
  const Log edit = {"FormEnter", "EnterNameEdit"};
  auto then = [](Log log, const Log& more) {
    log.insert(log.end(), more.begin(), more.end());
    return log;
  };
  const struct {
    int32_t mode;
    bool click;
    bool ok;
    Log log;
  } cases[] = {
      {6, true, true, then(edit, {"ExitNameEdit", "FormLeave", "FormAfterLeave", "ended"})},
      {6, true, false, then(edit, {"ExitNameEdit", "ended"})},
      {6, false, true, then(edit, {"FormLeave", "FormAfterLeave", "ended"})},
      {6, false, false, then(edit, {"ended"})},
      {8, true, true, then(append, {"ExitNameEdit", "FormLeave", "FormAfterLeave", "ended"})},
      {8, true, false, then(append, {"ExitNameEdit", "ended"})},
      {8, false, true, then(append, {"FormLeave", "FormAfterLeave", "ended"})},
      {8, false, false, then(append, {"ended"})},
  };
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.click ? " click " : " key ") + (c.ok ? "OK" : "Cancel"));
    window->MainTable()->First();
    log.clear();
    const int32_t result = Run(c.mode, [&] {
      Type("NameEdit", "Zeller");
      if (c.click)
        Click(c.ok ? "&Ok" : "Abbre&chen");
      else
        QTest::keyClick(Edit("NameEdit")->LineEdit(), c.ok ? Qt::Key_O : Qt::Key_C, Qt::AltModifier);
    });
    QApplication::processEvents();
    log.push_back("ended");
    EXPECT_EQ(result, c.ok ? 1 : 2);
    EXPECT_EQ(log, c.log);
    // By key the user is still in the control, by click in none.
    EXPECT_EQ(FocusedName(), c.click ? "-" : "NameEdit");
    const std::vector<std::string> names = StoredNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Zeller"), c.ok ? 1 : 0);
    // Back to the two records for the next case.
    log.clear();
    if (window->AppendMode) flow->SwitchAppendMode(false);
    if (window->EditMode) flow->SwitchEditMode(false);
    if (c.ok) {
      window->MainTable()->First();
      if (c.mode == 6) {
        window->MainTable()->Edit();
        window->MainTable()->FieldByName("Name")->SetAsString("Albrecht");
        window->MainTable()->Post();
      } else {
        window->MainTable()->Last();
        window->MainTable()->Delete();
      }
    }
    ASSERT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger"}));
  }
}

// A click on OK or Cancel leaves the control as any click elsewhere: a
// value the control refuses keeps the focus there and the run going.
TEST_F(ModalRunTest, AClickOnTheButtonsLeavesTheControlFirst) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  QelMaskControlOf(window->FindControlByName("PreisEdit"))->SetConstraint("Preis > 0");
  bool stillRunning = false;
  std::string focused;
  const int32_t result = Run(6, [&] {
    Type("PreisEdit", "-5");
    log.clear();
    Click("&Ok");
    stillRunning = flow->ModalRunning();
    focused = FocusedName();
    QTest::keyClick(Edit("PreisEdit")->LineEdit(), Qt::Key_C, Qt::AltModifier);
  });
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(focused, "PreisEdit");
  // The focus comes back to the control as from any other click.
  EXPECT_EQ(log, (Log{"msg Eintrag muss die Bedingung \"Preis > 0\" erfüllen", "EnterPreisEdit"}));
  EXPECT_EQ(result, 2);
  window->MainTable()->First();
  EXPECT_EQ(window->MainTable()->FieldByName("Preis")->AsInteger(), 21);
}

// Alt+O and Alt+C end the run without the panel, and beside its buttons,
// whose captions show the same keys, as well.
TEST_F(ModalRunTest, AltOAndAltCEndTheRunWithAndWithoutThePanel) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  for (const bool showPanel : {false, true}) {
    window->ShowPanel = showPanel;
    for (const auto& [key, expected] : {std::pair{Qt::Key_O, 1}, std::pair{Qt::Key_C, 2}}) {
      SCOPED_TRACE(std::to_string(showPanel) + " " + std::to_string(expected));
      bool panel = !showPanel;
      bool ended = false;
      const int32_t result = Run(10, [&, key = key] {
        panel = flow->Modal().BottomPanel() != nullptr;
        Focus("NameEdit");
        QTest::keyClick(Edit("NameEdit")->LineEdit(), key, Qt::AltModifier);
        ended = flow->Modal().State != 1;
        // A key that did nothing must not leave the run going.
        if (!ended) flow->Modal().ModalCancel();
      });
      EXPECT_TRUE(ended);
      EXPECT_EQ(panel, showPanel);
      EXPECT_EQ(result, expected);
    }
  }
}

TEST_F(ModalRunTest, ClosingIsRefusedWhileARunGoes) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  bool closed = true;
  Run(1, [&] {
    closed = window->close();
    Click("&Ok");
  });
  EXPECT_FALSE(closed);
  EXPECT_EQ(log,
            (Log{"msg Schließen Sie modale Formulare mit den dafür vorgesehenen Schalter im unteren Bereich\r\ndes "
                 "Fensters oder den Tasturkombinationen Alt+O für OK bzw. Alt+C für Abbrechen."}));
  EXPECT_TRUE(window->isVisible());
  TQelDataWindow* closing = window.release();
  EXPECT_TRUE(closing->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ModalRunTest, TheCommentShowsBesideTheButtons) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  std::string comment;
  int right = 0;
  Run(
      2,
      [&] {
        auto* label = flow->Modal().BottomPanel()->findChild<QLabel*>(QStringLiteral("ModalComment"));
        comment = label->text().toStdString();
        right = label->geometry().right();
        Click("Abbre&chen");
      },
      nullptr, false, hvUtf8ToAnsi("Kunde wählen"));
  EXPECT_EQ(comment, "Kunde wählen");
  EXPECT_LT(right, window->width() - 270 - 5);
}

TEST_F(ModalRunTest, ThePaintingLockAndCursorAreReleasedOnEveryWayOut) {
  TQelMask mask;
  StandardForm(mask);
  mask.ValidityCondition = "Preis > 0";
  Open(mask);
  auto released = [&] { return window->updatesEnabled() && QApplication::overrideCursor() == nullptr; };
  bool unlockedInside = false;
  Run(4, [&] {
    unlockedInside = released();
    Click("&Ok");
  });
  EXPECT_TRUE(unlockedInside);
  EXPECT_TRUE(released());
  // A mode leave the validations refuse ends the start.
  ASSERT_TRUE(flow->SwitchAppendMode(true));
  Type("NameEdit", "Zeller");
  std::vector<int32_t> selection;
  EXPECT_THROW(flow->Modal().ExecModal("x", 4, selection, std::string(), false), EAbort);
  EXPECT_FALSE(flow->ModalRunning());
  EXPECT_TRUE(released());
  flow->UndoRecord(false);
}

TEST_F(ModalRunTest, TheRunEndsCancelledWhenTheApplicationQuits) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  int32_t result = -1;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        std::vector<int32_t> selection;
        result = flow->Modal().ExecModal("x", 8, selection, std::string(), false);
      },
      Qt::QueuedConnection);
  QApplication::exec();
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(flow->ModalRunning());
  EXPECT_EQ(window->MainTable()->State(), dsBrowse);
  EXPECT_EQ(StoredNames().size(), 2u);
}

TEST_F(ModalRunTest, NewTakesTheLinkValuesIntoTheNewRecord) {
  {
    auto orte = NewTable("Orte");
    orte->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    orte->FieldDefsVln().Add("Name", dtString, false, 20);
    orte->FieldDefsVln().Add("Plz", dtString, false, 5);
    orte->CreateTable();
  }
  ASSERT_NO_FATAL_FAILURE(OpenOrte());
  // The display fields of the auto number, as the engine gives them.
  window->MainTable()->FieldDefsVln().GetByName("Id").Specification = "${Name},${Plz}";
  std::string name, plz;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        Click("&Neu");
        name = window->MainTable()->FieldByName("Name")->AsString();
        plz = window->MainTable()->FieldByName("Plz")->AsString();
        Click("&Ok");
      },
      Qt::QueuedConnection);
  std::vector<int32_t> selection;
  EXPECT_EQ(flow->Modal().ExecModal("x", 2, selection, "Ulm,89073", false), 1);
  EXPECT_EQ(name, "Ulm");
  EXPECT_EQ(plz, "89073");
  EXPECT_EQ(selection.size(), 1u);
}

TEST_F(ModalRunTest, TheDialogRunKeepsTheRecordAndEndsWithCloseWnd) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  window->hide();
  bool scrolled = true;
  bool editing = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        editing = window->EditMode;
        try {
          window->MainTable()->Next();
        } catch (const EAbort&) {
          scrolled = false;
        }
        Type("NameEdit", "Zeller");
        window->Flow->EndDialog();
      },
      Qt::QueuedConnection);
  EXPECT_EQ(flow->Modal().ExecDialog(), 1);
  EXPECT_TRUE(editing);
  EXPECT_FALSE(scrolled);
  EXPECT_FALSE(window->EditMode);
  EXPECT_EQ(StoredNames()[0], "Zeller");
}

namespace commands = QelDataWindowCommandCases;

// The result slot after a command whose row a run changes: left alone
// (-77) where the row has none.
int64_t SlotInRun(const commands::InRun& run) {
  return run.result == commands::kUntouched || run.result == commands::kNoResult ? -77 : run.result;
}

// The import and export wizard as the frame installs it: each request
// with its direction, whether a modal run was going, and the window owning
// the wizard.
class RecordingTableTools : public IQelTableTools {
 public:
  explicit RecordingTableTools(TQelDataWindowEditing& flow) : flow_(flow) {}
  void RunBatchMoveWizard(QWidget* owner, TDataSet&, bool import) override {
    asked.push_back(std::string(import ? "import" : "export") + (flow_.ModalRunning() ? " in a run" : "") +
                    (flow_.Modal().DialogRunning ? " in a dialog" : "") +
                    (owner == &flow_.Window() ? " by the window" : " by another"));
  }
  void ShowStatistics(QWidget*, VlnDataSet::TVlnTable&) override {}
  void ShowTableUsage(QWidget*, VlnDataSet::TVlnTable&) override {}
  std::vector<std::string> asked;

 private:
  TQelDataWindowEditing& flow_;
};

class ScopedTableTools {
 public:
  explicit ScopedTableTools(IQelTableTools* tools) : previous_(QelSetTableTools(tools)) {}
  ~ScopedTableTools() { QelSetTableTools(previous_); }
  ScopedTableTools(const ScopedTableTools&) = delete;
  ScopedTableTools& operator=(const ScopedTableTools&) = delete;

 private:
  IQelTableTools* previous_;
};

// Commands from inside a real modal run, as the command table's rows have
// them in a modal run: a modal command returns at once without a nested
// run, the others act as in browse (the wizards too, owned by the window),
// and closing or cancelling ends the run with its answer.
TEST_F(ModalRunTest, CommandsInsideARealModalRun) {
  const struct {
    int32_t id;
    std::vector<commands::Arg> args = {};  // none: the row's
    const char* wizard = "";
  } cases[] = {
      {1005},                                     // ChooseRec
      {1006},                                     // ViewRec
      {1008},                                     // ViewRecs
      {1009},                                     // EditRec
      {1010},                                     // EditRecs
      {1013},                                     // MarkRecs
      {1014, {std::string("Frei"), int64_t{0}}},  // ExecModal with OK and Cancel
      {1014},                                     // ExecModal with OK only
      {1019},                                     // AppendRecs
      {1021},                                     // AppendRec
      {1004},                                     // Refresh
      {1017},                                     // GetView
      {1011, {}, "import in a run by the window"},
      {1012, {}, "export in a run by the window"},
      {1024},  // CloseWnd: the run ends confirmed
      {1001},  // Cancel: the run ends cancelled
  };
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  RecordingTableTools tools(*flow);
  ScopedTableTools installed(&tools);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<commands::Arg>& args = c.args.empty() ? commands::CaseOf(c.id).args : c.args;
    const commands::InRun* run = commands::InRunOf(c.id, commands::kModalRun);
    const std::string runFlow = run != nullptr ? run->flow : "";
    const bool endsRun = runFlow.find("end ") != std::string::npos;
    const int32_t runResult = runFlow.find("end cancel") != std::string::npos ? 2 : 1;
    window->MainTable()->First();
    const int64_t expected = run != nullptr ? SlotInRun(*run) : commands::Dispatch(*window, c.id, args).result;
    tools.asked.clear();
    commands::Call call;
    bool stillRunning = false;
    int32_t modeDuring = -1;
    const int32_t result = Run(10, [&] {
      call = commands::Dispatch(*window, c.id, args);
      // An ended run leaves its loop once the command has returned.
      stillRunning = flow->Modal().State == 1;
      modeDuring = flow->Modal().Mode;
      if (stillRunning) Click("&Ok");
    });
    EXPECT_TRUE(running);
    EXPECT_EQ(call.status, 0) << call.error;
    EXPECT_EQ(call.result, expected);
    EXPECT_EQ(stillRunning, !endsRun);
    EXPECT_EQ(modeDuring, 10) << "no nested run took over";
    EXPECT_EQ(result, runResult);
    EXPECT_FALSE(flow->ModalRunning());
    EXPECT_EQ(tools.asked, *c.wizard != '\0' ? std::vector<std::string>{c.wizard} : std::vector<std::string>{});
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Albrecht", "Berger"})) << "no record appended or changed";
    if (window->EditMode) flow->SwitchEditMode(false);
    if (!window->isVisible()) window->show();
  }
}

// The same from a real dialog run, as the rows have them in a dialog run:
// a command acts as in browse (the wizards owned by the window), CloseWnd
// ends the dialog confirmed and posts, Cancel closes the window, which ends
// the dialog cancelled.
TEST_F(ModalRunTest, CommandsInsideARealDialogRun) {
  const struct {
    int32_t id;
    const char* wizard;
    const char* typed;   // into the first record before the command ("": nothing)
    const char* stored;  // the first record's name afterwards
  } cases[] = {
      {1017, "", "Adam", "Adam"},  // GetView
      {1012, "export in a dialog by the window", "Bauer", "Bauer"},
      // Refresh, and the refresh after an import, keep the typed name for the post.
      {1004, "", "Ebert", "Ebert"},
      {1011, "import in a dialog by the window", "Fink", "Fink"},
      {1024, "", "Cramer", "Cramer"},  // CloseWnd: posts the typed name
      {1001, "", "Dorn", "Cramer"},    // Cancel: drops it and closes
  };
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  RecordingTableTools tools(*flow);
  ScopedTableTools installed(&tools);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<commands::Arg>& args = commands::CaseOf(c.id).args;
    const commands::InRun* run = commands::InRunOf(c.id, commands::kDialogRun);
    const bool ok = run != nullptr && std::string(run->flow).find("dialog ok") != std::string::npos;
    const bool closes = run != nullptr && std::string(run->state).find("hidden") != std::string::npos;
    window->MainTable()->First();
    const int64_t expected = run != nullptr ? SlotInRun(*run) : commands::Dispatch(*window, c.id, args).result;
    tools.asked.clear();
    window->hide();
    commands::Call call;
    bool runningAfter = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          if (*c.typed != '\0') Type("NameEdit", c.typed);
          call = commands::Dispatch(*window, c.id, args);
          // An ended dialog has its answer; its loop ends once the command has returned.
          runningAfter = flow->Modal().DialogResult == 0;
          // A dialog still going ends as the user would end it.
          if (runningAfter) window->Flow->EndDialog();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(flow->Modal().ExecDialog(), closes && !ok ? 2 : 1);
    EXPECT_EQ(call.status, 0) << call.error;
    EXPECT_EQ(call.result, expected);
    EXPECT_EQ(runningAfter, !ok && !closes);
    EXPECT_FALSE(flow->Modal().DialogRunning);
    EXPECT_EQ(tools.asked, *c.wizard != '\0' ? std::vector<std::string>{c.wizard} : std::vector<std::string>{});
    EXPECT_EQ(StoredNames()[0], c.stored);
    if (window->EditMode) flow->SwitchEditMode(false);
  }
}

// The rest of the command table's rows from inside a real modal run and a
// real dialog run: each acts as its row says it acts in browse, the run
// goes on and no nested run takes over.
TEST_F(ModalRunTest, TheOtherCommandsOfTheTableInsideRealRuns) {
  {
    auto table = NewTable();
    table->Open();
    table->AddIndex("ByName", "Name", 0);
    table->Close();
  }
  // The command table's form: four pages, the third the table page.
  TQelMask mask;
  StandardForm(mask);
  mask.ShowTabs = -1;
  for (const char* caption : {"Konto", "Tabelle", "Notizen"}) {
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 900;
    page->Caption = caption;
    mask.AddPage(std::move(page));
  }
  mask.TablePage = 2;
  const std::vector<int32_t> ids = {1002, 1003, 1007, 1015, 1016, 1018, 1020, 1022, 1023, 1025, 1026, 1027,
                                    1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038};
  bool classRegistered = false;
  for (const commands::Case& c : commands::kCases) {
    if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) continue;
    for (const bool dialog : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + " " + c.english + (dialog ? " in a dialog run" : " in a modal run"));
      Open(mask);
      // The form's class once, so that the window has its object also
      // when it is shown again.
      if (!classRegistered) classRegistered = window->RegisterFormClass() > 0;
      window->RegisterScriptObject();
      window->MainTable()->First();
      commands::Call call;
      std::string state;
      bool stillRunning = false, editMode = false, appendMode = false;
      int32_t modeDuring = -1;
      int64_t record = -1;
      const auto inside = [&] {
        const bool editBefore = window->EditMode;
        log.clear();
        call = commands::Dispatch(*window, c.id, c.args);
        state = commands::DataWindowCommandState(*window);
        record = window->MainTable()->GetCurrentRecordNo();
        editMode = window->EditMode != editBefore;
        appendMode = window->AppendMode;
        if (dialog) {
          stillRunning = flow->Modal().DialogResult == 0;
          if (stillRunning) window->Flow->EndDialog();
        } else {
          stillRunning = flow->Modal().State == 1;
          modeDuring = flow->Modal().Mode;
          if (stillRunning) Click("&Ok");
        }
      };
      if (dialog) {
        window->hide();
        QMetaObject::invokeMethod(qApp, inside, Qt::QueuedConnection);
        EXPECT_EQ(flow->Modal().ExecDialog(), 1);
      } else {
        EXPECT_EQ(Run(10, inside), 1);
        EXPECT_TRUE(running);
        EXPECT_EQ(modeDuring, 10) << "no nested run took over";
      }
      EXPECT_TRUE(stillRunning);
      EXPECT_EQ(call.status, 0) << call.error << window->LastErrorText();
      const int64_t result = call.result;
      // A dialog run keeps its record: Find and AppendNewRecords cannot
      // leave it.
      const bool keepsRecord = dialog && (c.id == 1033 || c.id == 1020);
      if (c.result == commands::kNoResult || keepsRecord)
        EXPECT_EQ(result, -77) << "a procedure writes no result";
      else if (c.result == commands::kCurrent)
        EXPECT_EQ(result, 1);
      else if (c.result == commands::kModeValue)
        EXPECT_EQ(result, dialog ? 1 : 0) << "a dialog run edits";
      else
        EXPECT_EQ(result, c.result);
      const std::string flowAsked = c.flow;
      EXPECT_EQ(editMode, flowAsked.rfind("edit", 0) == 0) << "ModifyRecords switches the edit mode";
      EXPECT_EQ(appendMode, !keepsRecord && flowAsked.rfind("append", 0) == 0) << "only AppendNewRecords appends";
      if (c.id != 1020) {
        EXPECT_EQ(record, keepsRecord || c.id != 1033 ? 1 : 2);
      }
      EXPECT_EQ(state, *c.state != 0 ? std::string(c.state) : commands::kStart);
      std::vector<std::string> messages;
      for (const std::string& line : log)
        if (line.rfind("msg ", 0) == 0) messages.push_back(line);
      EXPECT_EQ(messages, c.id == 1035 ? std::vector<std::string>{"msg easy function not yet implemented"}
                                       : std::vector<std::string>{});
      EXPECT_FALSE(flow->ModalRunning());
      EXPECT_FALSE(flow->Modal().DialogRunning);
    }
  }
}

}  // namespace
