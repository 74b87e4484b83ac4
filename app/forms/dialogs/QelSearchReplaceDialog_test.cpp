/*
 * Drives the search-and-replace dialog as a user would, with mouse clicks and typed text, and
 * checks what it shows and returns. ScopedDialogAnswerer supplies a callback that acts on a dialog
 * run through QelExecDialog. In the assistant tests the same callback meets two dialogs, one
 * opened from within the other, and tells them apart by address. The first tests need no tables;
 * those for the assistants take theirs from the DialogTablesTest fixture.
 */
#include "app/forms/dialogs/QelSearchReplaceDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <iostream>

#include "app/forms/dialogs/QelByConditionDialog.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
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

// Goes through the real button, so the signal connection is tested too. A field the box does not
// list gives index -1, which means no field chosen.
void Add(TQelSearchReplaceDialog& dialog, const QString& field, const QString& expression) {
  dialog.FieldBox()->setCurrentIndex(dialog.FieldBox()->findText(field));
  dialog.ExpressionEdit()->setText(expression);
  QTest::mouseClick(dialog.AddBtn(), Qt::LeftButton);
}

TQelSearchReplaceDialog* WithFields(TQelSearchReplaceDialog& dialog) {
  dialog.FieldBox()->addItems({"Name", "Ort", "Nr"});
  return &dialog;
}

// Pins down layout, captions and enabled states of the untouched dialog, once as a text dump and
// once as a picture.
TEST(QelSearchReplaceDialog, FirstStateAndPicture) {
  TQelSearchReplaceDialog dialog;
  WithFields(dialog);
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    const std::string dump = DumpWidgetTree(&d);
    // With VLN_PRINT_DUMPS set the current dump is printed, ready to be compared with the expected
    // text after a layout change.
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    // The labels come last because the dump follows the order of creation, and the captions are
    // made only while the layout is built.
    EXPECT_EQ(dump, R"D(TQelSearchReplaceDialog QelSearchReplaceDialog "Suchen und Ersetzen" 424x338 visible enabled
  QComboBox FieldBox 11,31 122x22 visible enabled
  QLineEdit ExpressionEdit "" 139,31 244x22 visible enabled
  QToolButton ExpressionAssistantBtn "" 389,31 24x23 visible enabled
  QToolButton AddBtn "" 185,60 24x23 visible enabled
  QToolButton RemoveBtn "" 215,60 24x23 visible enabled
  QListWidget ReplacementList 11,109 402x82 visible enabled
  QPlainTextEdit ConditionMemo "" 11,217 372x82 visible enabled
  QToolButton ConditionAssistantBtn "" 389,217 24x23 visible enabled
  QPushButton OKBtn "&OK" 247,305 80x22 visible enabled
  QPushButton CancelBtn "&Abbrechen" 333,305 80x22 visible enabled
  QLabel FieldLabel "Inhalt von Feld" 11,11 122x14 visible enabled
  QLabel ExpressionLabel "ersetzen durch" 139,11 244x14 visible enabled
  QLabel ListLabel "Liste der Ersetzungen" 11,89 402x14 visible enabled
  QLabel ConditionLabel "In Datensätzen, auf die folgende Bedingung zutrifft" 11,197 402x14 visible enabled
)D");
    EXPECT_EQ(d.minimumSize(), QSize(424, 338));
    EXPECT_EQ(dialog.AddBtn()->toolTip().toStdString(), "Ersetzung hinzufügen");
    EXPECT_EQ(dialog.RemoveBtn()->toolTip().toStdString(), "Ersetzung entfernen");
    EXPECT_EQ(dialog.ExpressionAssistantBtn()->toolTip().toStdString(), "Assistent");
    EXPECT_EQ(dialog.ConditionAssistantBtn()->toolTip().toStdString(), "Assistent");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "SearchReplaceDialog"));
  });
  QelExecDialog(dialog);
}

// The rows run on one open dialog, each starting from the entries and selection the row before
// left.
TEST(QelSearchReplaceDialog, AddingAndRemovingReplacements) {
  TQelSearchReplaceDialog dialog;
  WithFields(dialog);
  dialog.show();
  struct Case {
    const char* action;  // "add field expression", "remove row" (-1: none selected)
    QString field, expression;
    int row;
    QStringList entries;
    int selected;
  } cases[] = {
      {"add", "Nr", "Nr + 1", 0, {"Nr := Nr + 1"}, 0},
      {"add", "Nr", "Nr + 1", 0, {"Nr := Nr + 1"}, 0},  // twice: one entry
      {"add", "", "1", 0, {"Nr := Nr + 1"}, 0},          // no field chosen
      {"add", "Ort", "", 0, {"Nr := Nr + 1"}, 0},        // no expression
      {"add", "Ort", "'Köln'", 0, {"Nr := Nr + 1", "Ort := 'Köln'"}, 1},
      {"add", "Name", "Name + '!'", 0, {"Nr := Nr + 1", "Ort := 'Köln'", "Name := Name + '!'"}, 2},
      {"remove", "", "", 0, {"Ort := 'Köln'", "Name := Name + '!'"}, 1},  // three: the second of two left
      {"remove", "", "", 1, {"Ort := 'Köln'"}, 0},
      {"remove", "", "", 0, {}, -1},  // the only entry: no selection
      {"remove", "", "", -1, {}, -1},
  };
  for (const Case& c : cases) {
    if (std::string(c.action) == "add") {
      dialog.FieldBox()->setCurrentIndex(dialog.FieldBox()->findText(c.field));
      dialog.ExpressionEdit()->setText(c.expression);
      QTest::mouseClick(dialog.AddBtn(), Qt::LeftButton);
    } else {
      // A row of -1 leaves the box as it is. It is used once the list is empty, where the click on
      // the remove button must change nothing.
      if (c.row >= 0) dialog.ReplacementListBox()->setCurrentRow(c.row);
      QTest::mouseClick(dialog.RemoveBtn(), Qt::LeftButton);
    }
    EXPECT_EQ(Items(dialog.ReplacementListBox()), c.entries) << c.action << " " << c.field.toStdString();
    // The box is checked rather than the list behind it, so a redraw that lost the selection would
    // show up here.
    EXPECT_EQ(dialog.ReplacementListBox()->currentRow(), c.selected) << c.action;
  }
}

// Fills the dialog while it runs and reads the texts after it has closed, as a caller does.
TEST(QelSearchReplaceDialog, TheReplacementsAsOneDelimitedText) {
  TQelSearchReplaceDialog dialog;
  WithFields(dialog);
  ScopedDialogAnswerer answerer([&](QDialog&) {
    Add(dialog, "Name", "'Meier; Söhne'");
    // The expression itself is "Bad ""Ems""" with its quotes. Joining doubles each of them, so the
    // two before Ems become four and the three at the end become six, followed by the closing one:
    // seven in a row.
    Add(dialog, "Ort", "\"Bad \"\"Ems\"\"\"");
    // The expression has no blank, yet the entry is quoted, because Add writes " := " between
    // field and expression.
    Add(dialog, "Nr", "Nr*2");
    dialog.ConditionMemo()->setPlainText("$Nr > 5");
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  ASSERT_EQ(QelExecDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.ReplacementText().toStdString(),
            "\"Name := 'Meier; Söhne'\";\"Ort := \"\"Bad \"\"\"\"Ems\"\"\"\"\"\"\";\"Nr := Nr*2\"");
  EXPECT_EQ(dialog.Condition().toStdString(), "$Nr > 5");
}

// Gives the assistant tests the customers and places tables of the base fixture, asking it for 30
// rows.
class ReplaceAssistantsTest : public DialogTablesTest {
 protected:
  int RowCount() const override { return 30; }
};

// Runs the condition assistant once with OK and once with cancel; its action group has to be
// usable again after both.
TEST_F(ReplaceAssistantsTest, TheConditionAssistantDisablesItsActionWhileItRuns) {
  TQelByConditionDialog condition;
  condition.SetTable(customers.get());
  TQelSearchReplaceDialog dialog;
  WithFields(dialog);
  dialog.SetConditionDialog(&condition);
  for (bool ok : {true, false}) {
    // A known old text shows whether the memo was overwritten: OK replaces it, cancel must keep
    // it.
    dialog.ConditionMemo()->setPlainText("alt");
    // Starts as false, so the test also fails when the assistant never opens.
    bool disabledWhileShown = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // First call, for the outer dialog: the click opens the assistant modally, so the callback
      // is entered a second time before mouseClick returns.
      if (&d == &dialog) {
        QTest::mouseClick(dialog.ConditionAssistantBtn(), Qt::LeftButton);
        return;
      }
      // The state is only noted here and checked after the run, since the group is enabled again
      // by then.
      disabledWhileShown = !condition.ActionGroup()->isEnabled() && !condition.RestrictBox()->isEnabled();
      condition.DirectBox()->setChecked(true);
      condition.Memo()->setPlainText("$Nr < 7");
      QTest::mouseClick(ok ? condition.OKBtn() : condition.CancelBtn(), Qt::LeftButton);
    });
    QelExecDialog(dialog);
    EXPECT_TRUE(disabledWhileShown) << ok;
    EXPECT_TRUE(condition.ActionGroup()->isEnabled()) << ok;
    EXPECT_TRUE(condition.RestrictBox()->isEnabled()) << ok;
    EXPECT_EQ(dialog.Condition().toStdString(), ok ? "$Nr < 7" : "alt");
  }
}

// Checks what the formula assistant is given, and that its formula comes back only after OK.
TEST_F(ReplaceAssistantsTest, TheExpressionAssistantGetsTheModuleAndGivesItsFormula) {
  ScriptedModule script(temp, *customers);
  // The script declares Faktor, so the formula typed below refers to a variable the module really
  // has.
  script.Compile("dim Faktor: Integer\nprocedure Start\n  Faktor := 2\nendproc\n");
  // The customers come second, so simply taking the first table of the list would be noticed.
  std::vector<TComponent*> tables = {places.get(), customers.get()};
  TQelExpressionDialog assistant;
  assistant.Tables = &tables;
  // What an earlier caller left: a condition over another table.
  assistant.ConditionMode = true;
  assistant.SetTable(places.get());
  TQelSearchReplaceDialog dialog;
  WithFields(dialog);
  dialog.SetExpressionDialog(&assistant);
  dialog.SetModule(&script.module);
  dialog.SetObjectContext(0);
  struct Case {
    bool ok;
    const char* typed;
    const char* expression;
  } cases[] = {{true, " * Faktor", "Nr * Faktor"}, {false, " + 1", "Nr * Faktor"}};
  // Set once before the loop, because the second run has to start from the formula the first one
  // brought back.
  dialog.ExpressionEdit()->setText("Nr");
  for (const Case& c : cases) {
    ScopedMessageAnswers messages;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      if (&d == &dialog) {
        QTest::mouseClick(dialog.ExpressionAssistantBtn(), Qt::LeftButton);
        return;
      }
      EXPECT_EQ(assistant.Module, &script.module);
      EXPECT_FALSE(assistant.ConditionMode);
      // Proves that the table of the module's primary table replaced the places table set above.
      EXPECT_EQ(assistant.TablesBox()->currentText().toStdString(), "Kunden");
      EXPECT_EQ(assistant.GetExpression().toStdString(), dialog.ExpressionEdit()->text().toStdString());
      // Moves the cursor to the end without selecting, so the typed text is appended: "Nr" becomes
      // "Nr * Faktor".
      assistant.FormulaEdit()->end(false);
      QTest::keyClicks(assistant.FormulaEdit(), c.typed);
      QTest::mouseClick(c.ok ? assistant.OKBtn() : assistant.CancelBtn(), Qt::LeftButton);
    });
    QelExecDialog(dialog);
    // No message box may have come up in either run, so the formula was accepted without
    // complaint.
    EXPECT_TRUE(messages.Asked().empty());
    EXPECT_EQ(dialog.ExpressionEdit()->text().toStdString(), c.expression);
  }
}

}  // namespace
