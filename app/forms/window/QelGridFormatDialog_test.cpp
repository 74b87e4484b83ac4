// The table-format dialog worked with QTest on a table window's grid: the
// column list edited and applied in its order, Cancel leaving the grid and
// freeing the copies, the data controls only, a grid without columns, and
// the table window's host callbacks.
#include "app/forms/window/QelGridFormatDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelCheckBox.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/shell/QelStringEditorDialog.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// Drives the modal table-format dialog the way a user would and checks what it leaves in the grid.
// A dialog blocks the call that opens it, so a test first installs a ScopedDialogAnswerer whose
// lambda runs while the dialog is up, clicks and types in it, and in most tests ends with a
// button. What the column copies look like has to be read inside that lambda, because they are
// gone once Execute returns; the grid and the window's flags are checked afterwards. The static
// helpers turn list, grid and inspector into plain values that can be compared.
class GridFormatDialogTest : public DataWindowTest {
 protected:
  // The table and the scripting are set before OpenDataSets, and the configuration is applied to
  // the open table. The null configuration gives the standard format, with one column for each
  // field: Nr, Name, Ort, Preis.
  std::unique_ptr<TQelTableWindow> OpenWindow() {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = "Kunden";
    window->SetTable(NewTable());
    window->SetScripting(&scripting);
    window->OpenDataSets();
    window->show();
    window->ApplyConfiguration(nullptr);
    return window;
  }

  static std::vector<std::string> Texts(QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }

  // The grid's columns by their header texts, in item order.
  static std::vector<std::string> GridHeaders(TQelDataGrid& grid) {
    std::vector<std::string> texts;
    for (int i = 0; i < grid.DataGridColumns().Count(); ++i)
      texts.push_back(grid.DataGridColumns().GetColumn(i)->FormatControl()->CaptionQ().toStdString());
    return texts;
  }

  // Looks at direct children only and skips those that are no mask controls, such as the grid's
  // viewport. A column counts twice, for its header label and its editing control, so four columns
  // give 8. Copies made by the dialog are children of the grid too and show up here.
  static int ChildControls(QWidget& grid) {
    int n = 0;
    for (QWidget* child : grid.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (QelMaskControlOf(child) != nullptr) ++n;
    return n;
  }

  // Returns null unless the inspector shows exactly one object, so a comparison with an expected
  // control fails instead of picking one of several. The static_cast is unchecked and relies on
  // the dialog filling its inspector with TQelQtPublishedProperties.
  static QObject* Inspected(TQelDataGridFormatDialog& dialog) {
    const auto& objects = dialog.Inspector()->Model().Objects();
    if (objects.size() != 1) return nullptr;
    return static_cast<TQelQtPublishedProperties*>(objects[0].Properties)->Object();
  }

  // The row is scrolled into view first: visualItemRect gives viewport coordinates, and for a row
  // outside the visible part the click would miss. The row must exist. A real click is used so
  // that the dialog reacts as it does to a user's choice.
  static void Choose(QListWidget* list, int row) {
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }

  // Sends Ctrl+key to the column list. Qt matches a shortcut only in the active window, so the
  // dialog is made active and the list focused before the key is sent. Here E deletes the chosen
  // column, N opens the field chooser and F inserts a formula column. The dialog passed must be
  // the format dialog, as the cast is not checked.
  static void Keys(QDialog& dialog, Qt::Key key) {
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    auto& format = static_cast<TQelDataGridFormatDialog&>(dialog);
    format.ColumnsListBox()->setFocus();
    QTest::keyClick(format.ColumnsListBox(), key, Qt::ControlModifier);
  }
};

TEST_F(GridFormatDialogTest, MoveInsertAndDeleteThenOkRebuildsTheGridInTheListsOrder) {
  auto window = OpenWindow();
  TQelDataGrid& grid = *window->QelDataGrid();
  // One lambda answers both dialogs. Ctrl+N below opens the field chooser from within the format
  // dialog's branch, so the lambda is entered a second time before that Keys call returns. The
  // pointer cast tells the chooser apart; the reference cast further down throws on any other
  // dialog type.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    if (auto* fields = dynamic_cast<TQelTableColumnsDialog*>(&d)) {
      // All fields are offered and chosen; the user keeps Preis only.
      EXPECT_EQ(Texts(fields->ListBox()), (std::vector<std::string>{"Nr", "Name", "Ort", "Preis"}));
      EXPECT_EQ(fields->ListBox()->selectedItems().size(), 4);
      // A click with Ctrl toggles a row. With all four rows still selected it would take Preis out
      // of the selection; after clearing, it selects Preis alone.
      fields->ListBox()->clearSelection();
      QTest::mouseClick(fields->ListBox()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        fields->ListBox()->visualItemRect(fields->ListBox()->item(3)).center());
      QTest::mouseClick(fields->OKBtn(), Qt::LeftButton);
      return;
    }
    auto& dialog = dynamic_cast<TQelDataGridFormatDialog&>(d);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Tabellen-Format");
    QListWidget* list = dialog.ColumnsListBox();
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Nr", "Name", "Ort", "Preis"}));
    EXPECT_EQ(list->currentRow(), 0);
    // Ort goes from row 2 to row 1. Then Nr, at row 0, goes down to row 1, which leaves Ort in
    // front.
    Choose(list, 2);
    QTest::mouseClick(dialog.MoveUpBtn(), Qt::LeftButton);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Nr", "Ort", "Name", "Preis"}));
    Choose(list, 0);
    QTest::mouseClick(dialog.MoveDownBtn(), Qt::LeftButton);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Ort", "Nr", "Name", "Preis"}));
    // Preis is deleted here and inserted again below, so the Preis column that reaches the grid is
    // a new one and not a copy of the old.
    Choose(list, 3);
    Keys(dialog, Qt::Key_E);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Ort", "Nr", "Name"}));
    // New columns go in after the chosen one: with Ort at row 0 chosen, Preis lands at row 1. The
    // chooser offers all four fields, although Nr, Name and Ort still have columns.
    Choose(list, 0);
    Keys(dialog, Qt::Key_N);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Ort", "Preis", "Nr", "Name"}));
    // No row is chosen in between. Formel follows Preis only if the column just inserted has
    // become the current one.
    Keys(dialog, Qt::Key_F);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Ort", "Preis", "Formel", "Nr", "Name"}));
    EXPECT_EQ(dialog.GetColumnCount(), 5);
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  window->ActViewGridFormat->trigger();
  // OK marks the window's format as changed and no longer the standard one.
  EXPECT_TRUE(window->FormatChanged);
  EXPECT_FALSE(window->StandardFormat);
  EXPECT_EQ(GridHeaders(grid), (std::vector<std::string>{"Ort", "Preis", "Formel", "Nr", "Name"}));
  // The view shows every column; the new formula column's formula is
  // still empty, and so are its cells.
  ASSERT_EQ(grid.Model()->ColumnCount(), 5);
  EXPECT_EQ(grid.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Preis");
  // The inserted column is bound to its field: row 0 shows the Preis of the first record.
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 1)).toString().toStdString(), "21");
  EXPECT_EQ(grid.Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Formel");
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 2)).toString().toStdString(), "");
  // Two controls per column, the copies gone.
  EXPECT_EQ(ChildControls(grid), 10);
}

TEST_F(GridFormatDialogTest, CancelLeavesTheGridAsItWasAndFreesEveryCopy) {
  auto window = OpenWindow();
  TQelDataGrid& grid = *window->QelDataGrid();
  const std::vector<std::string> before = GridHeaders(grid);
  // Kept for comparing addresses only. Equal header texts would also result from a grid rebuilt
  // with equal columns; the same control pointers show that the columns were not replaced.
  std::vector<QWidget*> templates;
  for (int i = 0; i < grid.DataGridColumns().Count(); ++i)
    templates.push_back(grid.DataGridColumns().GetColumn(i)->EditControl());
  const int controls = ChildControls(grid);
  int during = 0;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& dialog = dynamic_cast<TQelDataGridFormatDialog&>(d);
    // Counted before the edits, since deleting and inserting columns changes the number of copies.
    // Four columns have 8 controls, and their copies make it 16.
    during = ChildControls(grid);
    // A move, a deletion and an insertion, so that Cancel has each kind of edit to discard.
    Choose(dialog.ColumnsListBox(), 1);
    QTest::mouseClick(dialog.MoveUpBtn(), Qt::LeftButton);
    Keys(dialog, Qt::Key_E);
    Keys(dialog, Qt::Key_F);
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  window->ActViewGridFormat->trigger();
  EXPECT_FALSE(window->FormatChanged);
  EXPECT_EQ(GridHeaders(grid), before);
  for (int i = 0; i < grid.DataGridColumns().Count(); ++i)
    EXPECT_EQ(grid.DataGridColumns().GetColumn(i)->EditControl(), templates[static_cast<size_t>(i)]);
  // The copies were the grid's children while the dialog ran.
  EXPECT_EQ(during, 2 * controls);
  EXPECT_EQ(ChildControls(grid), controls);
}

TEST_F(GridFormatDialogTest, OnlyDataControlsOfferTheirDataProperties) {
  auto window = OpenWindow();
  TQelDataGrid& grid = *window->QelDataGrid();
  // A check-box column beside the edits.
  TQelLabelElement header;
  header.Caption = "Aktiv";
  TQelYesNoField check;
  check.DataField = "Nr";
  // Label and check box are created as children of the grid, like the controls of its other
  // columns. After the four standard columns this one has index 4.
  grid.AddColumn(dynamic_cast<TQelLabel*>(CreateControlForElement(header, grid.GetOwner(), &grid, nullptr)),
                 CreateControlForElement(check, grid.GetOwner(), &grid, nullptr));
  ASSERT_NE(dynamic_cast<TQelCheckBox*>(grid.DataGridColumns().GetColumn(4)->EditControl()), nullptr);
  for (bool editOnly : {true, false}) {
    SCOPED_TRACE(editOnly);
    // A new dialog for each pass, so the chosen view and the flag of one pass cannot carry over
    // into the next.
    TQelDataGridFormatDialog dialog;
    dialog.Grid = &grid;
    dialog.EditOnlyDataControls = editOnly;
    ScopedDialogAnswerer answerer([&](QDialog&) {
      // An edit column: both views, "Daten" shows the edit.
      EXPECT_TRUE(dialog.RadioButtonEdit()->isVisible());
      // The data view is chosen on an edit column first. With editOnly false it stays in force for
      // the check-box column; with true that column has no data view and the inspector falls back
      // to the header label, which has no DataField row.
      QTest::mouseClick(dialog.RadioButtonEdit(), Qt::LeftButton);
      EXPECT_NE(dialog.Inspector()->Model().FindRow("DataField"), -1);
      Choose(dialog.ColumnsListBox(), 4);
      EXPECT_EQ(dialog.RadioButtonEdit()->isVisible(), !editOnly);
      EXPECT_EQ(dialog.RadioButtonFormat()->isVisible(), !editOnly);
      // The header label, or the check box with its data.
      EXPECT_EQ(Inspected(dialog), editOnly ? static_cast<QWidget*>(dialog.GetHeaderLabel(4)) : dialog.GetEditControl(4));
      EXPECT_EQ(dialog.Inspector()->Model().FindRow("DataField") == -1, editOnly);
      QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
    });
    EXPECT_FALSE(dialog.Execute());
    // Execute has freed the copies and emptied the inspector, so no row is left that refers to a
    // freed control.
    EXPECT_EQ(dialog.GetColumnCount(), 0);
    EXPECT_TRUE(dialog.Inspector()->Model().Rows().empty());
  }
}

// The host's property editor behind a row's dialog button: the table
// window sets none, a host that does gets the shown column control.
TEST_F(GridFormatDialogTest, ARowsDialogButtonGoesToTheHostsPropertyEditorWhenSet) {
  auto window = OpenWindow();
  for (bool set : {false, true}) {
    SCOPED_TRACE(set);
    TQelDataGridFormatDialog dialog;
    dialog.Grid = window->QelDataGrid();
    std::vector<std::string> asked;
    // Without a callback CallEditor returns false and nothing is asked; with one, the callback's
    // true comes back as its result.
    if (set)
      dialog.PropertyEditorCallback = [&](const std::vector<QWidget*>& controls, const std::string& property) {
        // The dialog opens on the first column in the format view, so the control handed over is
        // the copied header label of column 0, not the grid's own label.
        EXPECT_EQ(controls, std::vector<QWidget*>{dialog.GetHeaderLabel(0)});
        asked.push_back(property);
        return true;
      };
    ScopedDialogAnswerer answerer([&](QDialog&) {
      TQelPropertyGridModel& model = dialog.Inspector()->Model();
      const int row = model.FindRow("Color");
      ASSERT_GE(row, 0) << model.Dump();
      EXPECT_EQ(model.CallEditor(row), set);
      QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(asked, set ? std::vector<std::string>{"Color"} : std::vector<std::string>{});
  }
}

// The engine cursor of the window's table is gone (closed behind the data
// set's back): the copy of the link column cannot read its link text.  The
// error is shown and every column is still copied.
TEST_F(GridFormatDialogTest, ADatabaseErrorWhileBindingACopyIsShownAndTheColumnIsStillCopied) {
  // Orte has to exist before Adressen can link to it. Its single record gets Id 1, the number that
  // SetLinkedRecordId stores in Adressen below.
  auto orte = NewTable("Orte");
  orte->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
  orte->FieldDefsVln().Add("Name", dtString, false, 20);
  orte->CreateTable();
  orte->Open();
  orte->Append();
  orte->FieldByName("Name")->SetAsString("Bonn");
  orte->Post();
  orte->Close();
  auto adressen = NewTable("Adressen");
  adressen->FieldDefsVln().Add("Name", dtString, false, 30);
  adressen->FieldDefsVln().Add("Ort", dtLink, false, 0).Specification = "Orte";
  adressen->CreateTable();
  adressen->Open();
  adressen->Append();
  adressen->FieldByName("Name")->SetAsString("Albrecht");
  adressen->SetLinkedRecordId(*adressen->FieldByName("Ort"), 1);
  adressen->Post();
  adressen->Close();
  // Unlike in OpenWindow the window is not shown: painting the grid would read link texts through
  // the closed cursor as well, and the test expects exactly one message.
  auto window = std::make_unique<TQelTableWindow>();
  window->ElementName = "Adressen";
  window->SetTable(NewTable("Adressen"));
  window->SetScripting(&scripting);
  window->OpenDataSets();
  window->ApplyConfiguration(nullptr);
  TQelDataGrid& grid = *window->QelDataGrid();
  ASSERT_EQ(GridHeaders(grid), (std::vector<std::string>{"Name", "Ort"}));
  // The link text can still be read here, so the later error comes from closing the cursor.
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 1)).toString().toStdString(), "Bonn");
  auto* table = dynamic_cast<TVlnDataSet*>(grid.GetDataSource()->DataSet());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(VlnCloseCursor(table->CursorHandle()), 0);

  // Has to be in place before Execute, because the error appears while the columns are being
  // copied, before the answerer's lambda runs.
  ScopedMessageAnswers messages;
  TQelDataGridFormatDialog dialog;
  dialog.Grid = &grid;
  std::vector<std::string> listed;
  std::vector<std::string> copiedFields;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    listed = Texts(dialog.ColumnsListBox());
    for (int i = 0; i < dialog.GetColumnCount(); ++i) {
      std::string field;
      if (IQelMaskControl* edit = QelMaskControlOf(dialog.GetEditControl(i))) edit->GetDataField(field);
      copiedFields.push_back(field);
    }
    dialog.reject();
  });
  EXPECT_FALSE(dialog.Execute());
  // Two columns are copied but one message appears: the plain Name column binds without an error,
  // only the link column fails.
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(messages.Asked()[0].text.toStdString(), "Reading Data: Der Handle der Tabelle ist ungültig");
  EXPECT_EQ(listed, (std::vector<std::string>{"Name", "Ort"}));
  EXPECT_EQ(copiedFields, (std::vector<std::string>{"Name", "Ort"}));
  EXPECT_EQ(GridHeaders(grid), (std::vector<std::string>{"Name", "Ort"}));
}

// With an empty list there is no current row, so deleting and moving must do nothing. OK still
// counts as OK and rebuilds the grid with zero columns.
TEST_F(GridFormatDialogTest, AGridWithoutColumnsOpensEmpty) {
  auto window = OpenWindow();
  TQelDataGrid& grid = *window->QelDataGrid();
  grid.ClearColumns();
  TQelDataGridFormatDialog dialog;
  dialog.Grid = &grid;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_EQ(dialog.ColumnsListBox()->count(), 0);
    EXPECT_TRUE(dialog.Inspector()->Model().Rows().empty());
    Keys(dialog, Qt::Key_E);  // nothing to delete
    QTest::mouseClick(dialog.MoveUpBtn(), Qt::LeftButton);
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(grid.DataGridColumns().Count(), 0);
}

TEST_F(GridFormatDialogTest, TheLookOfTheDialog) {
  auto window = OpenWindow();
  TQelDataGridFormatDialog dialog;
  dialog.Grid = window->QelDataGrid();
  std::string tree;
  QImage picture;
  // Tree and picture are taken while the dialog runs, when the column copies exist and the
  // inspector is filled.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    tree = DumpWidgetTree(&d);
    picture = GrabWidget(&d);
  });
  dialog.Execute();
  EXPECT_NE(tree.find("Tabellen-Format"), std::string::npos);
  EXPECT_TRUE(MatchesGolden(picture, "DataGridFormatDialog"));
}

// ---- the table window's callbacks

TEST_F(GridFormatDialogTest, TheTableWindowsHostCallbacks) {
  auto window = OpenWindow();
  std::vector<std::string> values{"alt"};
  // The callback replaces the list it is given: "alt" is gone, and an empty entry comes first,
  // before the one for the assistant.
  window->ValueListCallback(nullptr, values);
  EXPECT_EQ(values, (std::vector<std::string>{"", "<Formel-Assistent>"}));

  // A rejected text is reported in one way only, by the expression error dialog or by a message
  // box, so at most one of the two counts is 1. A correct text leaves both at 0.
  struct Check {
    const char* what;
    bool condition;
    std::string text;
    bool answer;
    int errorDialogs;  // the expression error dialog
    int errorBoxes;    // "Fehler"
  };
  const std::vector<Check> checks = {
      {"a correct expression", false, "Kunden.Preis * 2", true, 0, 0},
      {"a correct condition", true, "Kunden.Preis > 2", true, 0, 0},
      {"an expression error", false, "Kunden.Preis * * 2", false, 1, 0},
      {"an incomplete condition: the engine's search error, no expression error", true, "Kunden.Preis >", false, 0,
       1},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.what);
    int dialogs = 0;
    std::string element, property;
    window->OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& e,
                                    const std::string& p) {
      ++dialogs;
      element = e;
      property = p;
    };
    ScopedMessageAnswers boxes;
    // Both callbacks take the element name, the text and the property name. On an expression error
    // the handler above must receive the same two names.
    const bool answer = c.condition ? window->CheckConditionCallback("Grid1Edit2", c.text, "Bedingung")
                                    : window->CheckActionCallback("Grid1Edit2", c.text, "Aktion");
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(dialogs, c.errorDialogs);
    EXPECT_EQ(static_cast<int>(boxes.Asked().size()), c.errorBoxes);
    for (const auto& box : boxes.Asked()) EXPECT_EQ(box.caption.toStdString(), "Fehler");
    if (dialogs > 0) {
      EXPECT_EQ(element, "Grid1Edit2");
      EXPECT_EQ(property, c.condition ? "Bedingung" : "Aktion");
    }
  }
  // Any other error: the "Fehler" box.
  window->OnGetModuleUses = [](TQelDataWindow&, TVlnEasyModule&) { throw std::runtime_error("Modul fehlt"); };
  {
    // The text "1" is a correct expression, so the refusal can come only from the exception thrown
    // by the handler. Its what() text is the message shown.
    ScopedMessageAnswers boxes;
    EXPECT_FALSE(window->CheckActionCallback("Grid1Edit2", "1", "Aktion"));
    ASSERT_EQ(boxes.Asked().size(), 1u);
    EXPECT_EQ(boxes.Asked()[0].caption.toStdString(), "Fehler");
    EXPECT_EQ(boxes.Asked()[0].text.toStdString(), "Modul fehlt");
  }
  // Removed so that the throwing handler does not reach the steps below.
  window->OnGetModuleUses = nullptr;

  // The text editor and the formula assistant, with OK and with Cancel.
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    // Cleared before each of the two callbacks; otherwise the flag set by an earlier OK would hide
    // that Cancel leaves it alone.
    window->FormatChanged = false;
    std::string text = "alt";
    {
      // Each answerer lives in a block of its own, because each expects another dialog type and
      // its reference cast would throw on the wrong one.
      ScopedDialogAnswerer answerer([&](QDialog& d) {
        auto& editor = dynamic_cast<TQelStringEditorDialog&>(d);
        editor.SetText(QStringLiteral("neu"));
        QTest::mouseClick(ok ? editor.OKBtn() : editor.CancelBtn(), Qt::LeftButton);
      });
      EXPECT_EQ(window->TextEditorCallback(nullptr, text), ok);
    }
    // The callback writes through the reference only on OK: "alt" becomes "neu", and with Cancel
    // it stays.
    EXPECT_EQ(text, ok ? "neu" : "alt");
    EXPECT_EQ(window->FormatChanged, ok);

    window->FormatChanged = false;
    std::u16string formula = u"Kunden.Preis";
    // Starts as false and is set from the running assistant. It ends as true only if the lambda
    // ran and the callback's second argument reached the dialog's ConditionMode.
    bool conditionMode = false;
    {
      ScopedDialogAnswerer answerer([&](QDialog& d) {
        auto& assistant = dynamic_cast<TQelExpressionDialog&>(d);
        conditionMode = assistant.ConditionMode;
        assistant.SetExpression(QStringLiteral("Kunden.Preis > 5"));
        QTest::mouseClick(ok ? assistant.OKBtn() : assistant.CancelBtn(), Qt::LeftButton);
      });
      EXPECT_EQ(window->FormulaAssistantCallback(nullptr, true, formula), ok);
    }
    EXPECT_TRUE(conditionMode);
    EXPECT_EQ(formula, ok ? u"Kunden.Preis > 5" : u"Kunden.Preis");
    EXPECT_EQ(window->FormatChanged, ok);
  }
}

}  // namespace
