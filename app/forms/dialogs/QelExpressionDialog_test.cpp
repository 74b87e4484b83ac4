/*
 * Tests the formula assistant by sending real mouse clicks and key strokes to its widgets and
 * comparing the formula text, the caret and the message boxes with expected values. The fixture
 * owns the dialog and the component list it reads; each test picks a table, a formula or a module
 * before it drives the dialog. Tests that need the modal run hand a callback to
 * ScopedDialogAnswerer, which acts while QelExecDialog is running; the button and undo tests click
 * the widgets without running the dialog. Expected results come partly from literals and partly
 * from the functions and tables the dialog shares, such as QelApplyFormulaButton and
 * VlnResWordTable.
 */
#include "app/forms/dialogs/QelExpressionDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <iostream>

#include "app/forms/dialogs/testsupport/DialogTables.h"
#include "app/forms/dialogs/testsupport/ScriptedModule.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvCodePage.h"
#include "language/vocabulary/VlnResWordTable.h"

namespace {

// The assistant with the project's tables "Kunden" and "Orte" and one
// component that is no table.
class ExpressionDialogTest : public DialogTablesTest {
 protected:
  int RowCount() const override { return 30; }
  // A fatal failure in the base set-up only returns from that function, so it has to be asked for
  // here before the tables are used. The component that is no table stands between the two tables,
  // so the dialog has to pass over it by type and cannot just stop at it.
  void SetUp() override {
    DialogTablesTest::SetUp();
    if (HasFatalFailure()) return;
    tables = {customers.get(), &other, places.get()};
    dialog = std::make_unique<TQelExpressionDialog>();
    // The dialog gets the address of the vector, not a copy. A table that a test appends later is
    // therefore seen, but the vector has to outlive the dialog.
    dialog->Tables = &tables;
  }
  // The dialog goes first because its table list points at components that the base fixture owns
  // and takes down.
  void TearDown() override {
    dialog.reset();
    DialogTablesTest::TearDown();
  }

  // Runs the dialog: the answerer's work, then OK (or Cancel).
  int Run(const std::function<void()>& work, bool ok = true) {
    // The callback runs inside QelExecDialog, so the work happens on an open dialog and the
    // closing click comes last. The captures by reference hold because the answerer lives until
    // this function returns.
    ScopedDialogAnswerer answerer([&](QDialog&) {
      work();
      QTest::mouseClick(ok ? dialog->OKBtn() : dialog->CancelBtn(), Qt::LeftButton);
    });
    return QelExecDialog(*dialog);
  }
  // The texts come in row order, so a comparison with a literal list checks the sorting as well as
  // the content.
  static QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
  // A double click as Qt's item views take it: a click, then the second.
  static void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    // visualItemRect is in viewport coordinates. Without the scrolling, an entry further down
    // would give a point outside the visible part and the clicks would miss it.
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    // Item views take their mouse events on the viewport, so clicks sent to the list itself would
    // not hit an item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Requires exactly one entry with this text. The ASSERT leaves just this helper: the calling
  // test goes on with the selection as it was.
  static void Select(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found[0]);
  }

  // Members are destroyed in reverse order, so the dialog, declared last, goes before the list and
  // the component it points to, even if TearDown did not reset it.
  TComponent other;
  std::vector<TComponent*> tables;
  std::unique_ptr<TQelExpressionDialog> dialog;
};

// Pins the opening state three ways: the widget tree as text, single properties the dump does not
// carry, and a picture. All checks sit in the callback and so run only while the dialog is open.
TEST_F(ExpressionDialogTest, FirstStateAndPicture) {
  dialog->SetTable(customers.get());
  dialog->SetExpression("$Nr > 5");
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    const std::string dump = DumpWidgetTree(&d);
    // With VLN_PRINT_DUMPS set in the environment the actual dump goes to the standard output,
    // from where an intended layout change can be carried into the literal below.
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    // The delimiter D is needed because the dump itself contains a parenthesis followed by a
    // quote, in the caption "( )", which would end a plain raw string. Backslashes in it are taken
    // literally, so the two in BackslashBtn are two characters of the dump.
    EXPECT_EQ(dump, R"D(TQelExpressionDialog QelExpressionDialog "Formel-Assistent" 564x448 visible enabled
  QComboBox TablesBox 11,31 238x22 visible enabled
  QListWidget FieldList 11,80 238x127 visible enabled
  QListWidget FunctionList 285,80 238x127 visible enabled
  QLineEdit FormulaEdit "$Nr > 5" 11,233 512x22 visible enabled
  QToolButton UndoBtn "" 529,233 24x23 visible enabled
  QToolButton InsertTableBtn "" 255,31 24x23 visible enabled
  QToolButton InsertFieldBtn "" 255,80 24x23 visible enabled
  QToolButton InsertFunctionBtn "" 529,80 24x23 visible enabled
  QPushButton OKBtn "OK" 387,415 80x22 visible enabled
  QPushButton CancelBtn "Abbrechen" 473,415 80x22 visible enabled
  QLabel TablesLabel "Tabellen" 11,11 238x14 visible enabled
  QLabel FieldsLabel "Felder" 11,60 238x14 visible enabled
  QLabel FunctionsLabel "Funktionen" 285,60 238x14 visible enabled
  QGroupBox OperatorsGroup "Operatoren" 11,262 268x147 visible enabled
    QPushButton PlusBtn "+" 12,29 44x22 visible enabled
    QPushButton MinusBtn "-" 62,29 44x22 visible enabled
    QPushButton TimesBtn "*" 112,29 44x22 visible enabled
    QPushButton DivideBtn "/" 162,29 44x22 visible enabled
    QPushButton DivBtn "div" 212,29 44x22 visible enabled
    QPushButton ModBtn "mod" 12,57 44x22 visible enabled
    QPushButton AndBtn "und" 62,57 44x22 visible enabled
    QPushButton OrBtn "oder" 112,57 44x22 visible enabled
    QPushButton NotBtn "nicht" 162,57 44x22 visible enabled
    QPushButton HasBtn "enthält" 212,57 44x22 visible enabled
    QPushButton SimilarBtn "ähnlich" 12,85 44x22 visible enabled
    QPushButton EqualBtn "=" 62,85 44x22 visible enabled
    QPushButton LessEqualBtn "<=" 112,85 44x22 visible enabled
    QPushButton GreaterEqualBtn ">=" 162,85 44x22 visible enabled
    QPushButton NotEqualBtn "<>" 212,85 44x22 visible enabled
    QPushButton LessBtn "<" 12,113 44x22 visible enabled
    QPushButton GreaterBtn ">" 62,113 44x22 visible enabled
    QPushButton InBtn "in" 112,113 44x22 visible enabled
    QPushButton LikeBtn "wie" 162,113 44x22 visible enabled
    QPushButton RangeBtn "von bis" 212,113 44x22 visible enabled
  QGroupBox SpecialsGroup "Sonderzeichen" 285,262 268x147 visible enabled
    QPushButton DotBtn "." 12,47 44x22 visible enabled
    QPushButton ColonBtn ":" 62,47 44x22 visible enabled
    QPushButton CommaBtn "," 112,47 44x22 visible enabled
    QPushButton SlashBtn "/" 162,47 44x22 visible enabled
    QPushButton BarBtn "|" 212,47 44x22 visible enabled
    QPushButton BackslashBtn "\\" 12,93 44x22 visible enabled
    QPushButton ParenthesesBtn "( )" 62,93 44x22 visible enabled
    QPushButton BracketsBtn "[ ]" 112,93 44x22 visible enabled
    QPushButton LessCharBtn "<" 162,93 44x22 visible enabled
    QPushButton QuotesBtn "' '" 212,93 44x22 visible enabled
  QLabel FormulaLabel "Formel" 11,213 542x14 visible enabled
)D");
    EXPECT_EQ(d.minimumSize(), QSize(564, 448));
    EXPECT_EQ(d.focusWidget(), dialog->FormulaEdit());
    // The whole formula starts out selected, so typing at once replaces it. Tests that want to
    // append have to move the caret first.
    EXPECT_EQ(dialog->FormulaEdit()->selectedText().toStdString(), "$Nr > 5");
    EXPECT_EQ(dialog->TablesBox()->count(), 2);  // table components only
    EXPECT_EQ(dialog->TablesBox()->currentText().toStdString(), "Kunden");
    // The fields are not sorted: "Ort" stands before "Nr".
    EXPECT_EQ(Items(dialog->FieldList()), (QStringList{"Name", "Ort", "Nr", "Datum"}));
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "ExpressionDialog"));
  });
  QelExecDialog(*dialog);
}

// Checks the wiring between a button's index, its caption and the edit. The expected text comes
// from QelApplyFormulaButton, so this shows that the dialog applies that function's result
// faithfully; the literal checks at the end cover what the function itself yields.
TEST_F(ExpressionDialogTest, EveryButtonInsertsAtTheCaretOrWrapsTheSelection) {
  const std::vector<TQelFormulaButton>& buttons = QelFormulaButtons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(hvWideToUtf8(buttons[i].caption));
    QPushButton* button = dialog->FormulaButton(static_cast<int>(i));
    EXPECT_EQ(button->text().toStdU16String(), buttons[i].caption);
    // At the caret of "ab|cd", then with "bc" selected.
    struct Step {
      int caret, length;
    } steps[] = {{2, 0}, {1, 2}};
    for (const Step& step : steps) {
      // Every step starts again from "abcd", so one button's insertion cannot shift the positions
      // of the next.
      dialog->FormulaEdit()->setText("abcd");
      if (step.length > 0)
        dialog->FormulaEdit()->setSelection(step.caret, step.length);
      else
        dialog->FormulaEdit()->setCursorPosition(step.caret);
      QTest::mouseClick(button, Qt::LeftButton);
      const TQelFormulaState expected = QelApplyFormulaButton({u"abcd", step.caret, step.length}, buttons[i]);
      EXPECT_EQ(hvWideToUtf8(dialog->FormulaEdit()->text().toStdU16String()), hvWideToUtf8(expected.text));
      EXPECT_EQ(dialog->FormulaEdit()->cursorPosition(), expected.caret);
      // A selection left behind would be overwritten by the next key or button.
      EXPECT_FALSE(dialog->FormulaEdit()->hasSelectedText());
    }
  }
  // Spot checks against the table's own texts.
  dialog->FormulaEdit()->setText("x");
  // With the caret behind the "x" the pair is appended, although the button's caption shows single
  // quotes.
  dialog->FormulaEdit()->setCursorPosition(1);
  QTest::mouseClick(dialog->findChild<QPushButton*>("QuotesBtn"), Qt::LeftButton);
  EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), "x\" \"") << "double quotes, not single ones";
  dialog->FormulaEdit()->setText("Preis * Menge");
  // The 13 characters are the whole text, 5 + 3 + 5, so the result is the formula between the
  // parentheses, without the blank that the caption "( )" shows.
  dialog->FormulaEdit()->setSelection(0, 13);
  QTest::mouseClick(dialog->findChild<QPushButton*>("ParenthesesBtn"), Qt::LeftButton);
  EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), "(Preis * Menge)");
}

// The table given to SetTable is the formula's own: its fields go in bare, those of a table chosen
// in the box get the table's name and a dot. The box selection alone does not change which table
// is the own one.
TEST_F(ExpressionDialogTest, FieldsOfOtherTablesGetTheirPrefixAndDoubleClicksInsert) {
  dialog->SetTable(places.get());
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_EQ(dialog->TablesBox()->currentText().toStdString(), "Orte");
    dialog->FormulaEdit()->clear();
    // The cases build on each other, since the edit is not cleared between them: "Land", then
    // "Kunden.Ort" behind it, then "Ort" again without prefix after the box is back on "Orte".
    struct Case {
      const char* table;
      const char* field;
      bool doubleClick;
      const char* formula;
    } cases[] = {
        {"Orte", "Land", false, "Land"},
        {"Kunden", "Ort", false, "LandKunden.Ort"},
        {"Orte", "Ort", true, "LandKunden.OrtOrt"},
        {"Kunden", "Name", true, "LandKunden.OrtOrtKunden.Name"},
    };
    for (const Case& c : cases) {
      // The table has to be chosen before the field, because the field list follows the box. "Ort"
      // exists in both tables, so just the prefix in the result tells them apart.
      dialog->TablesBox()->setCurrentIndex(dialog->TablesBox()->findText(c.table));
      Select(dialog->FieldList(), c.field);
      if (c.doubleClick) {
        // The helper sends a single click before the double click, yet the field may go in only
        // once: "LandKunden.Ort" grows by one "Ort".
        DoubleClick(dialog->FieldList(), dialog->FieldList()->currentItem());
      } else {
        QTest::mouseClick(dialog->InsertFieldBtn(), Qt::LeftButton);
      }
      EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), c.formula) << c.field;
      // The caret has to end up behind the inserted text, or the next case would insert in the
      // middle.
      EXPECT_EQ(dialog->FormulaEdit()->cursorPosition(), dialog->FormulaEdit()->text().size());
    }
    // The table and a function; a double click on the function list.
    QTest::mouseClick(dialog->InsertTableBtn(), Qt::LeftButton);
    // The box still stands on "Kunden" from the last case, so that name is appended, without a
    // dot.
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), "LandKunden.OrtOrtKunden.NameKunden");
    dialog->FormulaEdit()->setText("x");
    // At position 0 the function goes before the "x" and the caret stops behind its name. The
    // double click that follows therefore puts the last function between the first one and the
    // "x".
    dialog->FormulaEdit()->setCursorPosition(0);
    Select(dialog->FunctionList(), dialog->FunctionList()->item(0)->text());
    QTest::mouseClick(dialog->InsertFunctionBtn(), Qt::LeftButton);
    const std::string first = dialog->FunctionList()->item(0)->text().toStdString();
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), first + "x");
    QListWidgetItem* last = dialog->FunctionList()->item(dialog->FunctionList()->count() - 1);
    DoubleClick(dialog->FunctionList(), last);
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), first + last->text().toStdString() + "x");
    // Without a selection nothing goes in.
    dialog->FieldList()->clearSelection();
    // clearSelection leaves the lists' current items in place. The buttons must therefore go by
    // the selection and not by the current item, or the text would grow here.
    dialog->FunctionList()->clearSelection();
    QTest::mouseClick(dialog->InsertFieldBtn(), Qt::LeftButton);
    QTest::mouseClick(dialog->InsertFunctionBtn(), Qt::LeftButton);
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), first + last->text().toStdString() + "x");
    QTest::mouseClick(dialog->CancelBtn(), Qt::LeftButton);
  });
  QelExecDialog(*dialog);
}

// Each step is undone and restored, so it ends with its "after" text, and the next step edits from
// there. The order of the steps matters: "$Nr", then "$Nr > ", then "$Nr > 5".
TEST_F(ExpressionDialogTest, UndoTakesBackTheLastEdit) {
  dialog->FormulaEdit()->setText("$Nr");
  dialog->FormulaEdit()->setCursorPosition(3);
  struct Step {
    std::function<void()> edit;
    const char* after;
    const char* undone;
  } steps[] = {
      {[&] { QTest::mouseClick(dialog->findChild<QPushButton*>("GreaterBtn"), Qt::LeftButton); }, "$Nr > ", "$Nr"},
      {[&] { QTest::keyClicks(dialog->FormulaEdit(), "5"); }, "$Nr > 5", "$Nr > "},
      {[&] {
         dialog->FormulaEdit()->selectAll();
         // Wrapping the selection has to count as one edit: a single undo removes both
         // parentheses.
         QTest::mouseClick(dialog->findChild<QPushButton*>("ParenthesesBtn"), Qt::LeftButton);
       },
       "($Nr > 5)", "$Nr > 5"},
  };
  for (const Step& step : steps) {
    step.edit();
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), step.after);
    QTest::mouseClick(dialog->UndoBtn(), Qt::LeftButton);
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), step.undone);
    // As the edits of the system do it, a second undo takes back the undo.
    QTest::mouseClick(dialog->UndoBtn(), Qt::LeftButton);
    EXPECT_EQ(dialog->FormulaEdit()->text().toStdString(), step.after);
  }
}

// Builds the expected list from the word table itself, so a new word in one of the five groups
// needs no change here, while a word of another group showing up in the dialog fails the test.
TEST_F(ExpressionDialogTest, TheFunctionsAreTheBuiltInWordsOfTheirGroupsSorted) {
  std::vector<std::string> words;
  for (const TVlnResWord& word : VlnResWordTable())
    if (word.group == 200 || word.group == 201 || word.group == 202 || word.group == 206 || word.group == 207)
      words.push_back(word.name);
  // The sorting is done on the table's own byte strings with QelCompareText, before the conversion
  // to QString, as a plain QString sort could order umlauts and case differently.
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return QelCompareText(a, b) < 0; });
  QStringList expected;
  for (const std::string& word : words) expected << QelAnsiToQString(word);
  // Guards against a comparison of two empty or nearly empty lists, which would pass without
  // showing anything.
  ASSERT_GT(expected.size(), 50);
  QStringList shown;
  Run([&] { shown = Items(dialog->FunctionList()); }, false);
  EXPECT_EQ(shown, expected);
}

// With no module set, OK sends the formula to the engine on the current table's cursor. An
// accepted formula is put back trimmed; a blank or refused one stays as typed.
TEST_F(ExpressionDialogTest, WithoutAModuleTheEngineChecksOnTheCurrentTable) {
  dialog->SetTable(customers.get());
  std::string longFormula = "$Nr";
  // Yields "$Nr + $Nr * 0" and so on up to "$Nr * 119". The cases keep c_str() pointers into this
  // string, so it must not change after the table is built.
  for (int i = 0; i < 120; ++i) longFormula += " + $Nr * " + std::to_string(i);
  struct Case {
    bool condition;
    const char* formula;
    int result;
    const char* kept;  // the edit's text afterwards
    // Null means that no message box may appear. The formula quoted in a message is the engine's
    // own text and not the typed one: "$Nr > " comes back as "$Kunden.Nr>".
    const char* message;
  } cases[] = {
      {false, "  $Nr * 2  ", QDialog::Accepted, "$Nr * 2", nullptr},
      {false, "   ", QDialog::Accepted, "   ", nullptr},
      {false, longFormula.c_str(), QDialog::Accepted, longFormula.c_str(), nullptr},  // code beyond the scratch buffer
      {false, "$Nr * ", QDialog::Rejected, "$Nr * ",
       "Die Formel\r\n$Kunden.Nr * \r\nenthält einen Fehler. Ungültiger Ausdruck: Ausdruck nicht vollständig"},
      {false, "$Gibtsnicht + 1", QDialog::Rejected, "$Gibtsnicht + 1",
       "Die Formel\r\n$Gibtsnicht + 1\r\nenthält einen Fehler. Ungültiger Ausdruck: Unbekannter Bezeichner "
       "\"Gibtsnicht\""},
      {true, " $Nr > 2 ", QDialog::Accepted, "$Nr > 2", nullptr},
      {true, "$Nr > ", QDialog::Rejected, "$Nr > ",
       "Die Formel\r\n$Kunden.Nr>\r\nenthält einen Fehler. Ungültige Suchbedingung: Ausdruck nicht vollständig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    dialog->ConditionMode = c.condition;
    ScopedMessageAnswers messages;
    dialog->SetExpression(QString::fromUtf8(c.formula));
    bool stayedOpen = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
      // Read straight after the click: an accepted dialog is already hidden, a refused one is
      // still open for correction.
      stayedOpen = d.isVisible();
    });
    EXPECT_EQ(QelExecDialog(*dialog), c.result);
    EXPECT_EQ(stayedOpen, c.result != QDialog::Accepted);
    EXPECT_EQ(dialog->GetExpression().toStdString(), c.kept);
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.Asked().empty());
    } else {
      // An ASSERT, because the next line reads the first entry and would run past the end of an
      // empty list.
      ASSERT_EQ(messages.Asked().size(), 1u);
      const TQelMessageRequest& r = messages.Asked()[0];
      if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << r.text.toStdString() << "\n----\n";
      EXPECT_EQ(r.caption.toStdString(), "Fehler");
      EXPECT_EQ(r.buttons, mbOK);
      EXPECT_EQ(r.text.toStdString(), c.message);
    }
  }
}

// With a module set, the module does the checking, and the edit keeps its blanks even when the
// formula is accepted, unlike the check through the engine.
TEST_F(ExpressionDialogTest, WithAModuleTheModuleChecksWithTheContextObject) {
  ScriptedModule script(temp, *customers);
  // "Grenze" exists in this script alone, so a formula that uses it can pass only if the module
  // really does the check.
  script.Compile("dim Grenze: Integer\nprocedure Start\n  Grenze := 3\nendproc\n");
  dialog->Module = &script.module;
  dialog->SetTable(places.get());  // the module's context decides, not the table
  struct Case {
    bool condition;
    int32_t context;
    const char* formula;
    int result;
    // The first line of a message quotes the formula with its blanks, hence the double space in
    // "Die Formel  Nr + ", while the expression named further down is trimmed. A leading '^' asks
    // for a match of the beginning only.
    const char* message;
  } cases[] = {
      {false, 0, "  Nr + Grenze ", QDialog::Accepted, nullptr},  // the untrimmed text stays
      {true, 0, " Nr > Grenze ", QDialog::Accepted, nullptr},
      {false, 0, "   ", QDialog::Accepted, nullptr},
      {false, 0, "Gibtsnicht + 1", QDialog::Rejected,
       "Die Formel Gibtsnicht + 1 enthält einen Fehler.\r\nUngültiger Ausdruck\r\nGibtsnicht + 1\r\nHinter\r\nGi\r\n"
       "Unbekannter Bezeichner \"Gibtsnicht\""},
      {false, 0, " Nr + ", QDialog::Rejected,
       "Die Formel  Nr +  enthält einen Fehler.\r\nUngültiger Ausdruck\r\nNr +\r\nHinter\r\n$Kunden.Nr + \r\nAusdruck "
       "nicht vollständig"},
      {true, 0, " Nr > ", QDialog::Rejected,
       "Die Formel  Nr >  enthält einen Fehler.\r\nPrüfen der Bedingung: Ungültige Suchbedingung. Ausdruck nicht "
       "vollständig"},
      // An object context that names no class: the module refuses it (what
      // it adds after its status names an earlier check).
      {false, 31000, "Nr + 1", QDialog::Rejected,
       "^Die Formel Nr + 1 enthält einen Fehler.\r\nUnspezifizierter Fehler\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // One dialog serves all cases, so mode and context are set anew each time; otherwise a case
    // would inherit them from the one before.
    dialog->ConditionMode = c.condition;
    dialog->ContextObject = c.context;
    ScopedMessageAnswers messages;
    dialog->SetExpression(QString::fromUtf8(c.formula));
    EXPECT_EQ(Run([] {}), c.result);
    EXPECT_EQ(dialog->GetExpression().toStdString(), c.formula);
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.Asked().empty());
    } else {
      ASSERT_EQ(messages.Asked().size(), 1u);
      const TQelMessageRequest& r = messages.Asked()[0];
      if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << r.text.toStdString() << "\n----\n";
      EXPECT_EQ(r.caption.toStdString(), "Fehler");
      EXPECT_EQ(r.buttons, mbOK);
      if (c.message[0] == '^') {
        // The + 1 skips the '^' mark. Searching backwards from position 0 can match only at the
        // very start, so 0 means that the text begins with the expected part.
        EXPECT_EQ(r.text.toStdString().rfind(c.message + 1, 0), 0u) << r.text.toStdString();
      } else {
        EXPECT_EQ(r.text.toStdString(), c.message);
      }
    }
  }
}

TEST_F(ExpressionDialogTest, TheInspectorsEntrySetsThePropertyOnOkOnly) {
  ScriptedModule script(temp, *customers);
  script.Compile("procedure Start\nendproc\n");
  // An earlier caller's settings do not carry over.
  dialog->Module = &script.module;
  // These settings differ on purpose from what the inspector needs: the box must show "Kunden"
  // below although "Orte" is set here.
  dialog->ContextObject = 31000;
  dialog->ConditionMode = true;
  dialog->SetTable(places.get());
  // Shared by both cases: OK in the first makes it "$Nr > 1 * 2", and the second starts from that
  // and must leave it alone on Cancel.
  QString property = "$Nr > 1";
  const TQelFormulaAssistantCallback callback = QelFormulaAssistantCallback(*dialog, customers.get());
  struct Case {
    bool ok;
    const char* typed;
    const char* property;
  } cases[] = {{true, " * 2", "$Nr > 1 * 2"}, {false, " * 3", "$Nr > 1 * 2"}};
  for (const Case& c : cases) {
    ScopedDialogAnswerer answerer([&](QDialog&) {
      EXPECT_EQ(dialog->GetExpression(), property);
      EXPECT_EQ(dialog->TablesBox()->currentText().toStdString(), "Kunden");
      // Moves the caret to the end without marking, which also drops the initial selection.
      // Otherwise the typed text would replace the formula instead of extending it.
      dialog->FormulaEdit()->end(false);
      QTest::keyClicks(dialog->FormulaEdit(), c.typed);
      QTest::mouseClick(c.ok ? dialog->OKBtn() : dialog->CancelBtn(), Qt::LeftButton);
    });
    // The callback answers true after Cancel too. Whether the property changes is decided solely
    // by the call of the setter.
    EXPECT_TRUE(callback(property, [&](const QString& text) { property = text; }));
    EXPECT_EQ(property.toStdString(), c.property);
  }
  EXPECT_EQ(kQelFormulaAssistantEntry.toStdString(), "<Formel-Assistent>");
}

}  // namespace

namespace {

// The component's table and field names are UTF-8: they are listed and
// inserted as they are named.
TEST_F(ExpressionDialogTest, NamesWithUmlautsAreListedAndInsertedAsNamed) {
  auto sizes = Table("Maße");
  sizes->FieldDefsVln().Add("Straße", dtString, false, 30);
  // The euro sign is not in Latin-1, though the other umlauts and "ß" are. A name passed through
  // Latin-1 on its way would lose it here.
  sizes->FieldDefsVln().Add("Größe€", dtInteger, false, 0);
  sizes->CreateTable();
  sizes->Open();
  // The dialog sees the new table through its pointer to the vector, even if the vector moves its
  // elements while growing.
  tables.push_back(sizes.get());
  dialog->SetTable(sizes.get());
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_EQ(dialog->TablesBox()->currentText(), QString("Maße"));
    EXPECT_EQ(Items(dialog->FieldList()), (QStringList{"Straße", "Größe€"}));
    dialog->FormulaEdit()->clear();
    Select(dialog->FieldList(), "Größe€");
    QTest::mouseClick(dialog->InsertFieldBtn(), Qt::LeftButton);
    // The table is the formula's own, so the name goes in without the prefix "Maße.".
    EXPECT_EQ(dialog->FormulaEdit()->text(), QString("Größe€"));
    QTest::mouseClick(dialog->CancelBtn(), Qt::LeftButton);
  });
  QelExecDialog(*dialog);
  // The local table ends with this test body, before TearDown runs, so the dialog that points to
  // it has to go first.
  dialog.reset();
  sizes->Close();
}

}  // namespace
