// The macro and sort-order choosers.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <iostream>

#include "app/forms/dialogs/QelIndexDialog.h"
#include "app/forms/dialogs/QelProcedureDialog.h"
#include "app/forms/dialogs/testsupport/DialogTables.h"
#include "app/forms/dialogs/testsupport/ScriptedModule.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

QStringList Items(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// The events go to the viewport, where an item view receives its mouse input, and the position is
// in viewport coordinates. The single click comes first, as in a user's double click, and selects
// the entry.
void DoubleClickAt(QListWidget* list, QPoint at) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

class ProcedureDialogTest : public DialogTablesTest {
 protected:
  int RowCount() const override { return 3; }
};

// Four of the seven procedures are listed. "Addieren" is left out for its parameter, and the two
// project event procedures are left out however their names are capitalised. The order ignores
// case, so "aufräumen" comes before "Beenden".
TEST_F(ProcedureDialogTest, TheModulesMacrosSortedTheFirstSelected) {
  ScriptedModule script(temp, *customers);
  script.Compile(
      "procedure Zeigen\nendproc\n"
      "procedure Addieren(n: Integer)\nendproc\n"
      "procedure ONCLOSEPROJECT\nendproc\n"
      "procedure onOpenProject\nendproc\n"
      "procedure Ändern\nendproc\n"
      "procedure aufräumen\nendproc\n"
      "procedure Beenden\nendproc\n");
  TQelProcedureDialog dialog;
  dialog.SetModule(&script.module);
  // One dialog serves all the runs, and each must open with the first row selected again: after
  // "Beenden" was taken by double click, the next run starts at "aufräumen". Start, Return in the
  // list and a double click all end with idYes.
  struct Case {
    const char* how;
    int result;
    const char* chosen;
  } cases[] = {
      {"start", idYes, "aufräumen"},
      {"double click", idYes, "Beenden"},
      {"cancel", QDialog::Rejected, "aufräumen"},
      {"return", idYes, "aufräumen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // By the Windows-1252 case folding: "Ä" is "ä", after "z".
      EXPECT_EQ(Items(dialog.ProcedureList()), (QStringList{"aufräumen", "Beenden", "Zeigen", "Ändern"}));
      EXPECT_EQ(dialog.ProcedureList()->currentRow(), 0);
      EXPECT_EQ(d.focusWidget(), dialog.ProcedureList());
      const std::string how = c.how;
      if (how == "start") QTest::mouseClick(dialog.StartBtn(), Qt::LeftButton);
      if (how == "cancel") QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
      if (how == "return") QTest::keyClick(dialog.ProcedureList(), Qt::Key_Return);
      if (how == "double click")
        DoubleClickAt(dialog.ProcedureList(), dialog.ProcedureList()->visualItemRect(dialog.ProcedureList()->item(1)).center());
    });
    EXPECT_EQ(QelExecDialog(dialog), c.result);
    // The selected name counts only after a start, so it is not read when the dialog was
    // cancelled.
    if (c.result == idYes) {
      EXPECT_EQ(dialog.SelectedProcedure().toStdString(), c.chosen);
    }
  }
}

TEST_F(ProcedureDialogTest, FirstStateAndPicture) {
  ScriptedModule script(temp, *customers);
  script.Compile("procedure Start\nendproc\nprocedure Drucken\nendproc\n");
  TQelProcedureDialog dialog;
  dialog.SetModule(&script.module);
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    const std::string dump = DumpWidgetTree(&d);
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    // The hidden debug button still has 0,0 100x30, the geometry Qt gives a child widget that was
    // never placed.
    EXPECT_EQ(dump, R"D(TQelProcedureDialog QelProcedureDialog "Makros" 320x240 visible enabled
  QListWidget ProcedureList 11,31 212x198 visible enabled
  QPushButton StartBtn "&Starten" 229,31 80x22 visible enabled
  QPushButton DebugBtn "&Debuggen" 0,0 100x30 hidden disabled
  QPushButton CancelBtn "&Abbrechen" 229,59 80x22 visible enabled
  QLabel ProcedureLabel "Im Modul enthaltene Makros" 11,11 298x14 visible enabled
)D");
    EXPECT_FALSE(dialog.DebugBtn()->isEnabled());
    EXPECT_TRUE(dialog.DebugBtn()->isHidden());
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "ProcedureDialog"));
  });
  QelExecDialog(dialog);
}

TEST_F(ProcedureDialogTest, TheMacroRunsAskTheChooser) {
  ScriptedModule script(temp, *customers);
  script.Compile("procedure Zählen\nendproc\nprocedure Abbrechen\nendproc\n");
  TQelProcedureDialog dialog;
  // QelChooseProcedure lists the module's macros, runs the dialog and reports three things:
  // whether one was chosen, its name, and whether the debug button was used. After a cancel the
  // name is still empty and debug still false.
  struct Case {
    const char* button;
    bool chosen;
    const char* procedure;
    bool debug;
  } cases[] = {{"start", true, "Zählen", false}, {"debug", true, "Zählen", true}, {"cancel", false, "", false}};
  for (const Case& c : cases) {
    ScopedDialogAnswerer answerer([&](QDialog&) {
      // The list is sorted, so row 0 is "Abbrechen" and row 1 is "Zählen", although the script
      // defines them the other way round.
      dialog.ProcedureList()->setCurrentRow(1);
      const std::string button = c.button;
      if (button == "debug") {
        dialog.DebugBtn()->setEnabled(true);  // as a debugging frame would
        dialog.DebugBtn()->show();
      }
      QTest::mouseClick(button == "start" ? dialog.StartBtn() : button == "debug" ? dialog.DebugBtn() : dialog.CancelBtn(),
                        Qt::LeftButton);
    });
    std::string procedure;
    bool debug = false;
    EXPECT_EQ(QelChooseProcedure(dialog, script.module, procedure, debug), c.chosen) << c.button;
    // The name comes back in the ANSI code page, as the scripting side uses it, and has to be
    // converted before it is compared with the UTF-8 literal; without that the "ä" would differ.
    EXPECT_EQ(hvAnsiToUtf8(procedure), c.procedure);
    EXPECT_EQ(debug, c.debug);
  }
}

TEST(QelProcedureDialog, WithoutProceduresNothingIsSelected) {
  TQelProcedureDialog dialog;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_EQ(dialog.ProcedureList()->count(), 0);
    QTest::mouseClick(dialog.StartBtn(), Qt::LeftButton);
  });
  // An empty list does not block the start button: the dialog still ends with idYes, but with an
  // empty name. A caller must therefore look at the name as well as at the result.
  EXPECT_EQ(QelExecDialog(dialog), idYes);
  EXPECT_EQ(dialog.SelectedProcedure().toStdString(), "");
  // A module without a session cannot list its procedures: the error is
  // shown and nothing can be started.
  TVlnEasyModule none;
  // A value given beforehand shows that a failed choice leaves the caller's name untouched.
  std::string procedure = "alt";
  bool debug = true;
  ScopedMessageAnswers messages;
  ScopedDialogAnswerer start([&](QDialog&) { QTest::mouseClick(dialog.StartBtn(), Qt::LeftButton); });
  EXPECT_FALSE(QelChooseProcedure(dialog, none, procedure, debug));
  EXPECT_EQ(procedure, "alt");
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(messages.Asked()[0].text.toStdString(), "The module has no scripting session.");
}

TEST(QelIndexDialog, ADoubleClickChoosesOnlyWithASelection) {
  TQelIndexDialog dialog;
  dialog.IndexList()->addItems({"Name", "Ort", "Nr"});
  // A double click accepts whenever an entry is selected by then, even if it lands on the empty
  // area. Only the first case, with no selection and no entry under the pointer, leaves the dialog
  // open; it is then ended without OK and gives Rejected.
  struct Case {
    int selected;     // -1: none
    bool onAnEntry;   // else below the entries
    int result;
    bool stillShown;
  } cases[] = {
      {-1, false, QDialog::Rejected, true},
      {1, false, QDialog::Accepted, false},  // the selected entry, wherever the list is clicked
      {-1, true, QDialog::Accepted, false},  // the click selects the entry first
      {2, true, QDialog::Accepted, false},
  };
  for (const Case& c : cases) {
    bool stillShown = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // The dialog is reused, so the selection of the previous case has to be removed first. For
      // -1 the current item is reset too, so that no entry remains that could count as chosen.
      dialog.IndexList()->clearSelection();
      dialog.IndexList()->setCurrentRow(c.selected);
      if (c.selected < 0) dialog.IndexList()->setCurrentItem(nullptr);
      // Five pixels above the lower edge of the viewport lies well below the three short entries,
      // so the point hits none of them.
      const QPoint at = c.onAnEntry ? dialog.IndexList()->visualItemRect(dialog.IndexList()->item(0)).center()
                                    : QPoint(20, dialog.IndexList()->viewport()->height() - 5);
      if (c.onAnEntry) {
        DoubleClickAt(dialog.IndexList(), at);
      } else {
        // No single click goes ahead here, so the dialog has to go by the selection set up above.
        QTest::mouseDClick(dialog.IndexList()->viewport(), Qt::LeftButton, {}, at);
      }
      stillShown = d.isVisible();
    });
    EXPECT_EQ(QelExecDialog(dialog), c.result) << c.selected << " " << c.onAnEntry;
    EXPECT_EQ(stillShown, c.stillShown) << c.selected << " " << c.onAnEntry;
  }
}

TEST(QelIndexDialog, FirstStateAndPicture) {
  TQelIndexDialog dialog;
  dialog.IndexList()->addItems({"Name", "Ort"});
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    const std::string dump = DumpWidgetTree(&d);
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    EXPECT_EQ(dump, R"D(TQelIndexDialog QelIndexDialog "Indexauswahl" 358x240 visible enabled
  QListWidget IndexList 11,31 336x170 visible enabled
  QPushButton OKBtn "OK" 181,207 80x22 visible enabled
  QPushButton CancelBtn "Abbrechen" 267,207 80x22 visible enabled
  QLabel IndexLabel "Wählen sie aus der Liste der vorhandenen Sortierungen" 11,11 336x14 visible enabled
)D");
    // The dialog opens at its smallest size, so the list can gain room by resizing but not lose
    // any.
    EXPECT_EQ(d.minimumSize(), QSize(358, 240));
    EXPECT_GE(dialog.IndexList()->width(), 300);
    EXPECT_GE(dialog.IndexList()->height(), 140);
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "IndexDialog"));
  });
  QelExecDialog(dialog);
}

}  // namespace
