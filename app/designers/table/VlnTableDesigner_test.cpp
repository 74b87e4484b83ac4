/*
 * Drives the designer through its toolbar, edits and buttons against real table files in a test
 * database, then reads the result back through fresh table components. Message boxes and the
 * change list are modal, so the scoped answerers must exist before the click that opens them.
 * MakeCustomers supplies records whose values can be computed from their number, which lets a test
 * check data after a restructure. Refusals are checked by comparing the folder's bytes and the
 * component's properties before and after. Appearance is compared with golden pictures and widget
 * dumps.
 */
#include "app/designers/table/VlnTableDesigner.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/designers/table/VlnColumnPropsEditor.h"
#include "app/designers/table/VlnDiffDlg.h"
#include "app/designers/table/VlnTableDesigns.h"
#include "app/designers/table/VlnTablePropsEditor.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/storage/VlnEncryption.h"

using VlnDataSet::TVlnTable;
using namespace VlnTableDesign;

namespace {

// The table files of the folder (data, memo and index files; the
// sessions' connection files aside) with their bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension == ".net" || extension == ".mov" || extension == ".vlnd") continue;
    // Binary mode, so that no newline translation changes the bytes that are compared.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// The names of the files that differ, for a readable failure.
std::string Differing(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  // Takes two passes: the first finds files that changed or that b lacks, the second those that a
  // lacks. An empty result means the same names with the same bytes.
  std::string names;
  for (const auto& [name, bytes] : a) {
    auto other = b.find(name);
    if (other == b.end() || other->second != bytes) names += name + " ";
  }
  for (const auto& [name, bytes] : b)
    if (a.find(name) == a.end()) names += name + "(new) ";
  return names;
}

// The change list's rows when the dialog is shown, and its answer.
struct ChangeListAnswer {
  // Chosen by the test before the click: true presses OK in the change list, false Cancel.
  bool ok = true;
  std::vector<std::string> rows;
  // Counted so that a test can also prove that the list did not appear.
  int shown = 0;
};

}  // namespace

class TableDesignerTest : public EngineDataSetTest {
 protected:
  // Makes a new, closed component for a name. Tests use a second one to check results, so they see
  // what the table holds and not what the designer left in its own component.
  std::unique_ptr<TVlnTable> Table(const std::string& name) {
    auto table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    return table;
  }

  // Answers the change list (rows recorded) and counts what else is shown.
  std::unique_ptr<ScopedDialogAnswerer> AnswerChangeList(ChangeListAnswer& answer) {
    // The lambda keeps a reference to answer, so the answer has to be declared before the returned
    // object and outlive it. The answering ends when that object is destroyed.
    return std::make_unique<ScopedDialogAnswerer>([&answer](QDialog& d) {
      auto* dialog = qobject_cast<TTableStructureDifferenceDlg*>(&d);
      // A failed assertion leaves just this lambda, not the test, but the test is marked as
      // failed.
      ASSERT_NE(dialog, nullptr);
      ++answer.shown;
      QTreeWidget* list = dialog->ModificationsListView();
      // Joins both cells with a bar. "2|Name umbenannt." belongs to stored field 2; a row without
      // a field number starts with the bar.
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        answer.rows.push_back(list->topLevelItem(i)->text(0).toStdString() + "|" +
                              list->topLevelItem(i)->text(1).toStdString());
      QTest::mouseClick(answer.ok ? dialog->OkBtn() : dialog->CancelBtn(), Qt::LeftButton);
    });
  }

  // The designer's column at row: selected, and the page's edits typed.
  static void Rename(TVlnTableDesigner& designer, int row, const char* name) {
    // Making the row current fires the list's signal, which moves the column page to that column;
    // the edit then belongs to it.
    designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(row));
    QLineEdit* edit = designer.ColumnPage()->NameEdit();
    Type(edit, name);
  }
  static void Retype(TVlnTableDesigner& designer, int row, TVlnDataType type) {
    designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(row));
    QComboBox* box = designer.ColumnPage()->DataTypeBox();
    // The box counts from 0 and the types from 1, hence the minus one. Setting the index from code
    // does not emit activated, which Qt keeps for a choice by the user, so the signal is sent by
    // hand.
    box->setCurrentIndex(type - 1);
    emit box->activated(type - 1);
  }
  static void TypeInto(QLineEdit* edit, const QString& text) { Type(edit, text); }
  // Typed over the edit's text, then the edit is left (Enter would press
  // the default button, OK).
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // With the text selected, the first key replaces it. Otherwise "256" would be added to the
    // "20" that is already there.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    emit edit->editingFinished();
  }

  // A level-3 table "Kunden": Nr (AutoNummer), Name, Ort, Betrag, Alt,
  // Notiz (memo), rows given.
  void MakeCustomers(int rows) {
    // Creates the table through the component, without the designer, and closes it again so that a
    // test starts with a table nobody holds open.
    auto table = Table("Kunden");
    table->SetTableLevel(3);
    auto& defs = table->FieldDefsVln();
    // The display information names the column "Name". Tests that rename or delete that column
    // depend on this link.
    defs.Add("Nr", dtAutoInc, false, 0).Specification = "Name";
    defs.Add("Name", dtString, false, 20);
    defs.Add("Ort", dtString, false, 20);
    defs.Add("Betrag", dtFloat, false, 0);
    defs.Add("Alt", dtInteger, false, 0);
    defs.Add("Notiz", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    // Each value follows from i, which equals the AutoNummer id in a fresh table. Record 8 gets
    // "Ort 1", 12.0, 80 and a memo with 120 x at its end (8 % 5 * 40); record 5 gets no x, so memo
    // lengths vary between 0 and 160 extra characters.
    for (int i = 1; i <= rows; ++i) {
      table->Append();
      table->FieldByName("Name")->SetAsString("Name " + std::to_string(i));
      table->FieldByName("Ort")->SetAsString("Ort " + std::to_string(i % 7));
      table->FieldByName("Betrag")->SetAsFloat(i * 1.5);
      table->FieldByName("Alt")->SetAsInteger(i * 10);
      table->FieldByName("Notiz")->SetAsString("Notiz über Kunde " + std::to_string(i) + std::string(i % 5 * 40, 'x'));
      table->Post();
    }
    table->Close();
  }
};

// Follows one pass through SetTable: six stored columns appear as numbered rows with the German
// type names, the last one selected, and nothing counts as modified.
TEST_F(TableDesignerTest, ShowsTheStoredColumnsAndTheTablePage) {
  MakeCustomers(0);
  auto table = Table("Kunden");
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.show();
  QTreeWidget* list = designer.ColumnListView();
  ASSERT_EQ(list->topLevelItemCount(), 6);
  std::vector<std::string> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows.push_back(list->topLevelItem(i)->text(0).toStdString() + " " + list->topLevelItem(i)->text(1).toStdString() +
                   " " + list->topLevelItem(i)->text(2).toStdString());
  EXPECT_EQ(rows[0], "1 Nr AutoNummer");
  EXPECT_EQ(rows[1], "2 Name Zeichenkette");
  EXPECT_EQ(list->currentItem(), list->topLevelItem(5));  // the last row
  EXPECT_EQ(designer.TablePage()->TableLevelComboBox()->currentText().toStdString(), "3");
  EXPECT_EQ(designer.TablePage()->TablenameEdit()->text().toStdString(), "Kunden");
  EXPECT_TRUE(designer.OkBtn()->isEnabled());
  EXPECT_FALSE(designer.Modified());
  EXPECT_FALSE(table->Active());  // left as it was found
}

// Each type shows exactly the groups it needs.
TEST_F(TableDesignerTest, ColumnPagePanelsPerType) {
  auto table = Table("Neu");
  table->SetTableLevel(3);
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  // Must follow SetTable; it clears the columns and makes OK wait for the first new one.
  designer.SetNewTable(true);
  // The window has to be shown, because isVisible is false for a panel whose window is hidden, and
  // the panel checks below would fail.
  designer.show();
  designer.AddColumnAction()->trigger();
  const struct {
    const char* name;
    unsigned panel;
  } panels[] = {{"StringDefPanel", cpSize},       {"NumericDefPanel", cpNullable}, {"FloatDefPanel", cpPrecision},
                {"EnumDefPanel", cpEnumValues},   {"LinkPanel", cpLinkedTable},    {"AutoIncPanel", cpAutoNumber},
                {"CalculatedFieldPanel", cpCalculation}};
  std::string dumps;
  // One column is turned into each type in turn, so every step also tests the change from the type
  // before it. The first step sets the type the new column already has.
  for (int t = dtString; t <= dtGuid; ++t) {
    Retype(designer, 0, static_cast<TVlnDataType>(t));
    ASSERT_EQ(designer.Columns()[0].Type, t);
    // Lets pending layout work finish before the dump and the picture are taken.
    QCoreApplication::processEvents();
    dumps += DumpWidgetTree(designer.ColumnPage());
    char picture[32];
    // Gives names such as "ColumnPageType01"; 16 characters and the end zero fit well into the 32
    // bytes.
    std::snprintf(picture, sizeof picture, "ColumnPageType%02d", t);
    EXPECT_TRUE(MatchesGolden(GrabWidget(designer.ColumnPage()), picture));
    for (const auto& p : panels) {
      QWidget* panel = designer.ColumnPage()->findChild<QWidget*>(p.name);
      ASSERT_NE(panel, nullptr) << p.name;
      // Compares both ways: a panel must show when its bit is set in ColumnPanels and must be
      // hidden when it is not.
      EXPECT_EQ(panel->isVisible(), (ColumnPanels(static_cast<TVlnDataType>(t)) & p.panel) != 0)
          << p.name << " for " << hvWideToUtf8(VlnFieldTypeName(t));
    }
    EXPECT_EQ(designer.ColumnListView()->topLevelItem(0)->text(2).toStdU16String(), VlnFieldTypeName(t));
  }
  // The dumps of all types are compared as one text after the loop, so a difference in one type
  // does not hide the picture checks of the others.
  EXPECT_TRUE(MatchesGoldenText(dumps, "ColumnPagePerType"));
  // A memo turned string starts with size 20 and no specification.
  Retype(designer, 0, dtMemo);
  Retype(designer, 0, dtString);
  EXPECT_EQ(designer.Columns()[0].Size, 20);
  EXPECT_EQ(designer.ColumnPage()->SizeEdit()->text().toStdString(), "20");
}

TEST_F(TableDesignerTest, GeneratedNamesAndDeletingTheLastColumn) {
  auto table = Table("Neu");
  table->SetTableLevel(3);
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.SetNewTable(true);
  designer.show();
  // A new table without columns cannot be confirmed.
  EXPECT_FALSE(designer.OkBtn()->isEnabled());
  designer.AddColumnAction()->trigger();
  designer.AddColumnAction()->trigger();
  ASSERT_EQ(designer.Columns().size(), 2u);
  EXPECT_EQ(designer.Columns()[0].Name, "Spalte1");
  EXPECT_EQ(designer.Columns()[1].Name, "Spalte2");
  // The counter stands at 2 after two columns, so the next name would be "Spalte3". The renamed
  // column holds that name in small letters, and the generator goes on to 4.
  Rename(designer, 1, "spalte3");
  designer.AddColumnAction()->trigger();
  EXPECT_EQ(designer.Columns()[2].Name, "Spalte4");  // "spalte3" taken, case ignored
  EXPECT_TRUE(designer.OkBtn()->isEnabled());
  // The third column is selected after the last add. The deletions go through rows 2, 1 and 0, as
  // the designer steps back to the new last row each time.
  for (int i = 0; i < 3; ++i) designer.DeleteColumnAction()->trigger();
  EXPECT_TRUE(designer.Columns().empty());
  EXPECT_FALSE(designer.OkBtn()->isEnabled());
  // Shows that deleting the last column also reset the counter; without that the name would not be
  // "Spalte1".
  designer.AddColumnAction()->trigger();
  EXPECT_EQ(designer.Columns()[0].Name, "Spalte1");
}

TEST_F(TableDesignerTest, RefusedInputKeepsTheStoredValue) {
  auto table = Table("Neu");
  table->SetTableLevel(3);
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.SetNewTable(true);
  designer.show();
  designer.AddColumnAction()->trigger();
  // Records each message and answers it, so that no box waits for a click.
  ScopedMessageAnswers messages;
  // Takes the values just outside both limits, a text that is no number, and the largest allowed
  // size. The size column gives what must be stored afterwards: 20, the size of a new string
  // column, until 255 is accepted.
  const struct {
    const char* text;
    int32_t size;
    const char* message;
  } sizes[] = {{"0", 20, "Size must be between 1 and 255."},
               {"256", 20, "Size must be between 1 and 255."},
               {"abc", 20, "'abc' ist kein gültiger Integerwert"},
               {"255", 255, nullptr}};
  for (const auto& c : sizes) {
    // The count before and after shows that refused text brings exactly one message and accepted
    // text none.
    const size_t before = messages.Asked().size();
    TypeInto(designer.ColumnPage()->SizeEdit(), c.text);
    EXPECT_EQ(designer.Columns()[0].Size, c.size) << c.text;
    if (c.message == nullptr) {
      EXPECT_EQ(messages.Asked().size(), before);
    } else {
      ASSERT_EQ(messages.Asked().size(), before + 1);
      EXPECT_EQ(messages.Asked().back().text.toStdString(), c.message);
      // After a refusal the edit shows the stored size again, not the refused text.
      EXPECT_EQ(designer.ColumnPage()->SizeEdit()->text().toStdString(), std::to_string(c.size));
    }
  }
  Retype(designer, 0, dtFloat);
  TypeInto(designer.ColumnPage()->PrecisionEdit(), "10");
  EXPECT_EQ(messages.Asked().back().text.toStdString(), "Precision must be between 0 and 9.");
  TypeInto(designer.ColumnPage()->PrecisionEdit(), "9");
  EXPECT_EQ(designer.Columns()[0].Precision, 9);
  // Eleven characters, one more than allowed.
  TypeInto(designer.TablePage()->PasswordEdit(), "0123456789A");
  EXPECT_EQ(messages.Asked().back().text.toStdString(), "Maximum length of password is 10 characters.");
  EXPECT_TRUE(designer.Properties().Password().empty());
  // 2^32, one more than an unsigned 32-bit value can hold; the code must stay 0 and not wrap
  // around.
  TypeInto(designer.TablePage()->KeyEdit(), "4294967296");
  EXPECT_EQ(messages.Asked().back().text.toStdString(), "'4294967296' ist kein gültiger Integerwert");
  EXPECT_EQ(designer.Properties().Code(), 0u);
  // A key without a password is refused before any change list.
  TypeInto(designer.TablePage()->KeyEdit(), "42");
  // Set up although no list is expected: shown must still be 0 after ApplyChanges.
  ChangeListAnswer answer;
  auto answerer = AnswerChangeList(answer);
  EXPECT_FALSE(designer.ApplyChanges());
  EXPECT_EQ(answer.shown, 0);
  EXPECT_EQ(messages.Asked().back().text.toStdString(),
            "Es ist nicht möglich eine Tabelle nur mit einem Schlüssel zu schützen. Ein Passwort muss zusätzlich "
            "angegeben werden.");
}

// A new table with a column of every type the level takes; the types a
// level-3 table cannot hold are refused with the engine's message, the
// window open and no file left.
// A new table of every type the level stores, at levels 1 to 3.  Levels 1
// and 2 store no type of engine code 16 and above (Integer, DateTime, the
// wide types, LargeInt, GUID): a new table of such a column is refused
// with the engine's message, nothing is created and the window stays open.
TEST_F(TableDesignerTest, NewTableOfEveryType) {
  {
    // The table that link and relation columns point to. The designer refuses such a column while
    // its linked table is not named.
    auto target = Table("Ziel");
    target->SetTableLevel(3);
    target->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
    target->FieldDefsVln().Add("Name", dtString, false, 20);
    target->CreateTable();
  }
  // The column of type t, as the page makes it; named for the level too,
  // since a relation column's link table is named for the column.
  auto addColumn = [](TVlnTableDesigner& designer, int level, int t) {
    designer.AddColumnAction()->trigger();
    const int row = static_cast<int>(designer.Columns().size()) - 1;
    Retype(designer, row, static_cast<TVlnDataType>(t));
    // Names look like "L3T1". The first change list row is compared with this pattern further
    // down.
    Rename(designer, row, ("L" + std::to_string(level) + "T" + std::to_string(t)).c_str());
    if (t == dtEnum) {
      // The memo is filled from code, so its text is still pending; StorePending writes it into
      // the column. The value "b c" is stored in quotes because of its blank, as the check of
      // Specification below shows.
      designer.ColumnPage()->EnumMemo()->setFocus();
      designer.ColumnPage()->EnumMemo()->setPlainText("a\nb c");
      EXPECT_TRUE(designer.ColumnPage()->StorePending());
    }
    if (t == dtLink || t == dtRelation) TypeInto(designer.ColumnPage()->LinkedTableBox()->lineEdit(), "Ziel");
  };
  const std::vector<int> newerTypes = {dtInteger, dtDateTime, dtWideString, dtWideMemo, dtLargeInt, dtGuid};
  // Level 3 takes every type of the loop; below it the newer types are left out here and tried one
  // by one in the second half of the test.
  auto stored = [&](int level, int t) {
    return level >= 3 || std::find(newerTypes.begin(), newerTypes.end(), t) == newerTypes.end();
  };
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    const std::string name = "Alles" + std::to_string(level);
    auto table = Table(name);
    table->SetTableLevel(level);
    TVlnTableDesigner designer;
    designer.SetTable(table.get());
    designer.SetNewTable(true);
    designer.show();
    std::vector<int> types;
    // An AutoNummer column is among the types, so ApplyChanges does not ask whether to add one.
    for (int t = dtString; t <= dtGuid; ++t)
      if (stored(level, t)) {
        addColumn(designer, level, t);
        types.push_back(t);
      }
    ASSERT_EQ(designer.Columns().size(), types.size());
    for (const TVlnDesignColumn& c : designer.Columns()) {
      if (c.Type == dtEnum) {
        EXPECT_EQ(c.Specification, "a,\"b c\"");
      }
    }
    ScopedMessageAnswers messages;
    ChangeListAnswer answer;
    auto answerer = AnswerChangeList(answer);
    const bool applied = designer.ApplyChanges();
    EXPECT_EQ(answer.shown, 1);
    // Every column is new.
    ASSERT_EQ(answer.rows.size(), types.size());
    // Nothing stands before the bar, since a new column has no stored field number.
    EXPECT_EQ(answer.rows[0], "|L" + std::to_string(level) + "T1 neu.");
    // A refusal is reported with the message that was shown, which says more than a failed check
    // of applied would.
    if (applied) {
      auto check = Table(name);
      check->Open();
      EXPECT_EQ(check->TableLevel(), level);
      ASSERT_EQ(check->FieldDefsVln().Count(), static_cast<int>(types.size()));
      // Compares the types by position, so the order of the columns is checked as well.
      for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(check->FieldDefsVln()[i].DataTypeVln(), types[i]) << i;
    } else {
      ASSERT_FALSE(messages.Asked().empty());
      ADD_FAILURE() << "refused: " << messages.Asked().back().text.toStdString();
    }
  }
  for (int level = 1; level <= 2; ++level) {
    for (int t : newerTypes) {
      SCOPED_TRACE(std::to_string(level) + " type " + std::to_string(t));
      // Level and type are part of the name, such as "Neuer1_" and the type number, so a file left
      // by one round cannot disturb the next.
      const std::string name = "Neuer" + std::to_string(level) + "_" + std::to_string(t);
      auto table = Table(name);
      table->SetTableLevel(level);
      TVlnTableDesigner designer;
      designer.SetTable(table.get());
      designer.SetNewTable(true);
      designer.show();
      addColumn(designer, level, t);
      // No AutoNummer column: "No" to adding one, then the engine refuses.
      ScopedMessageAnswers messages({idNo});
      ChangeListAnswer answer;
      auto answerer = AnswerChangeList(answer);
      EXPECT_FALSE(designer.ApplyChanges());
      // Two messages: the question about an AutoNummer column, then the engine's refusal, which is
      // checked by its text.
      ASSERT_EQ(messages.Asked().size(), 2u);
      EXPECT_EQ(messages.Asked()[1].text.toStdString(),
                "Erzeugen von Tabelle \"" + name +
                    "\": Tabelle kann nicht erzeugt werden. Das Merkmal wird in Tabellen mit diesem Level nicht "
                    "unterstützt");
      EXPECT_TRUE(designer.isVisible());
      EXPECT_TRUE(designer.OkBtn()->isEnabled());
      // On failure a new table's field definitions are cleared in the component, ready for the
      // next attempt.
      EXPECT_EQ(table->FieldDefsVln().Count(), 0);
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(DatabasePath(0)) / (name + ".dat")));
    }
  }
}

// One restructure that renames, moves, converts, drops and adds: every
// value stays with its record (by the AutoNummer id).
TEST_F(TableDesignerTest, RestructureKeepsEveryValuePerRecord) {
  // The row count can be raised through the environment for a longer run. The default of 60 goes
  // through all remainders of 7 and 5 on which the values of Ort and Notiz depend.
  const int rows = std::getenv("VLN_DESIGNER_ROWS") ? std::atoi(std::getenv("VLN_DESIGNER_ROWS")) : 60;
  MakeCustomers(rows);
  auto table = Table("Kunden");
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.show();
  Rename(designer, 1, "Kundenname");                      // Name
  // Row numbers follow the edits. Moving Ort up gives Nr, Ort, Kundenname, Betrag, Alt, Notiz, so
  // Alt is still row 4 and Betrag row 3. Once Betrag is deleted, Notiz is row 4, and the added
  // column lands in row 5.
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(2));
  designer.ColumnUpAction()->trigger();                   // Ort before Kundenname
  Retype(designer, 4, dtString);                          // Alt: integer to string
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(3));
  designer.DeleteColumnAction()->trigger();               // Betrag
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(4));
  designer.AddColumnAction()->trigger();                  // a new string column at the end
  Rename(designer, 5, "Neu");
  std::vector<std::string> order;
  for (const TVlnDesignColumn& c : designer.Columns()) order.push_back(c.Name);
  EXPECT_EQ(order, (std::vector<std::string>{"Nr", "Ort", "Kundenname", "Alt", "Notiz", "Neu"}));
  ChangeListAnswer answer;
  auto answerer = AnswerChangeList(answer);
  ScopedMessageAnswers messages;
  // Runs the whole OK path, with the change list opened and answered inside this call; it returns
  // when the restructure is done.
  QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);
  for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
  // The numbers are those of the stored fields: Name was 2, Betrag 4 and Alt 5. Moving Ort gives
  // no row of its own.
  EXPECT_EQ(answer.rows, (std::vector<std::string>{"2|Name umbenannt.", "4|Betrag gelöscht.",
                                                   "5|Alt Datentyp geändert.", "|Neu neu."}));
  EXPECT_EQ(designer.result(), QDialog::Accepted);
  EXPECT_FALSE(table->Active());

  auto check = Table("Kunden");
  check->Open();
  EXPECT_EQ(check->GetRecordCount(), rows);
  EXPECT_EQ(check->FindField("Betrag"), nullptr);
  EXPECT_EQ(check->FieldDefsVln()[1].Name(), "Ort");
  // The AutoNummer column's display information named the renamed column.
  EXPECT_EQ(check->FieldDefsVln().GetByName("Nr").Specification, "Kundenname");
  int seen = 0;
  for (check->First(); !check->Eof(); check->Next()) {
    // The id is the link to the original values. Comparing by position would not notice values
    // that changed places between records.
    const int64_t id = check->FieldByName("Nr")->AsInteger();
    EXPECT_EQ(check->FieldByName("Kundenname")->AsString(), "Name " + std::to_string(id));
    EXPECT_EQ(check->FieldByName("Ort")->AsString(), "Ort " + std::to_string(id % 7));
    EXPECT_EQ(check->FieldByName("Alt")->AsString(), std::to_string(id * 10));
    EXPECT_EQ(check->FieldByName("Notiz")->AsString(),
              "Notiz über Kunde " + std::to_string(id) + std::string(id % 5 * 40, 'x'));
    EXPECT_EQ(check->FieldByName("Neu")->AsString(), "");
    ++seen;
  }
  // Guards against a loop that ran too few times or not at all and therefore found no fault.
  EXPECT_EQ(seen, rows);
}

TEST_F(TableDesignerTest, EnumerationValuesSurvivePageEngineAndPage) {
  MakeCustomers(1);
  // Picks characters that matter in a comma-separated list with quotes: a blank, a comma and
  // quotation marks, and an umlaut besides.
  const QString values = QStringLiteral("rot\nhell blau\na,b\n\"zitiert\"\nGrün");
  {
    auto table = Table("Kunden");
    TVlnTableDesigner designer;
    designer.SetTable(table.get());
    designer.show();
    designer.AddColumnAction()->trigger();
    const int row = static_cast<int>(designer.Columns().size()) - 1;
    Retype(designer, row, dtEnum);
    Rename(designer, row, "Farbe");
    designer.ColumnPage()->EnumMemo()->setFocus();
    designer.ColumnPage()->EnumMemo()->setPlainText(values);
    ChangeListAnswer answer;
    auto answerer = AnswerChangeList(answer);
    ScopedMessageAnswers messages;
    QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);  // OK stores the focused memo
    for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(designer.result(), QDialog::Accepted);
  }
  // A second component and a second designer take the values from the stored table, so nothing can
  // come from the first page.
  auto table = Table("Kunden");
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.show();
  const int row = static_cast<int>(designer.Columns().size()) - 1;
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(row));
  // Commas and quotes come back as typed; a blank inside a value becomes
  // "_" by the engine's rule for enumeration names.
  EXPECT_EQ(designer.ColumnPage()->EnumMemo()->toPlainText(),
            QStringLiteral("rot\nhell_blau\na,b\n\"zitiert\"\nGrün"));
}

TEST_F(TableDesignerTest, LevelFiveTableIsRefusedUntouched) {
  {
    auto table = Table("Neu5");
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->CreateTable();
  }
  // Disconnecting makes the session let go of the table just created, so the bytes read next do
  // not change through work still held back.
  database->SetConnected(false);
  database->SetConnected(true);
  const auto before = FolderBytes(DatabasePath(0));
  auto table = Table("Neu5");
  auto designer = std::make_unique<TVlnTableDesigner>();
  // Written out instead of an exception macro so that the message can be checked too.
  try {
    designer->SetTable(table.get());
    ADD_FAILURE() << "a level-5 table was taken";
  } catch (const EVlnTableDesigner& e) {
    EXPECT_STREQ(e.what(), "Version must be between 1 and 3.");
  }
  designer.reset();
  // SetTable opened the table for its header and had closed it again before the level was refused.
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(Differing(FolderBytes(DatabasePath(0)), before), "");
}

// A restructure the engine refuses leaves the files and the component as
// they were and the window open: two columns of one name, and display
// information of the AutoNummer column that names no column (typed, or
// left naming a deleted column), after which the AutoNummer row is
// selected on the column page.
TEST_F(TableDesignerTest, RefusedRestructureChangesNothing) {
  // The text ApplyChanges shows in place of the engine's message; the loop also compares with it
  // to know when the designer must have switched to the column page.
  const std::string badDisplay =
      "Die Eigenschaft \"Anzeigeinformation\" der Spalte vom Typ AutoNummer beinhaltet einen ungültigen "
      "Wert.Bitte selektieren Sie die Spalte und ersetzen Sie den Wert mit einer gültigen Indexdefinition oder "
      "wählen Sie in der Liste eine Tabellen-Spalte, die dem wichtigstem Sortierkriterium entspricht.";
  // Each case is an edit with the message, the selected row and the number of change lists it must
  // lead to. The edits are functions because they need the designer that is made anew for each
  // round.
  const struct {
    const char* name;
    std::function<void(TVlnTableDesigner&)> edit;
    std::string message;
    int selectedRow;
    int changeListsShown;  // a duplicate is refused before the change list
  } cases[] = {
      {"duplicate name", [](TVlnTableDesigner& d) { Rename(d, 2, "Name"); },
       "Bezeichner \"Name\" ist doppelt definiert", 2, 0},
      {"display information naming no column",
       [](TVlnTableDesigner& d) {
         // Row 0 is the AutoNummer column. The first name in the text exists and the second does
         // not, so one unknown name is enough for the refusal.
         d.ColumnListView()->setCurrentItem(d.ColumnListView()->topLevelItem(0));
         TypeInto(d.ColumnPage()->IndicationComboBox()->lineEdit(), "Name, Gibtsnicht");
       },
       badDisplay, 0, 1},
      {"the display information's column deleted",
       [](TVlnTableDesigner& d) {
         // Deletes "Name", which the display information of Nr still refers to.
         d.ColumnListView()->setCurrentItem(d.ColumnListView()->topLevelItem(1));
         d.DeleteColumnAction()->trigger();
       },
       badDisplay, 0, 1},
  };
  MakeCustomers(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The session lets go of the table, so nothing is written behind the
    // comparison's back.
    database->SetConnected(false);
    database->SetConnected(true);
    auto table = Table("Kunden");
    TVlnTableDesigner designer;
    designer.SetTable(table.get());
    designer.show();
    const std::string driver = table->LangDriver;
    const auto before = FolderBytes(DatabasePath(0));
    // A control: opening and closing must leave the bytes alone, otherwise a difference found
    // later could not be put down to the refused restructure.
    table->Open();
    table->Close();
    EXPECT_EQ(Differing(FolderBytes(DatabasePath(0)), before), "") << "open and close alone";
    const int32_t level = table->TableLevel();
    const uint8_t method = table->EncryptionMethod;
    const std::u16string key = table->Password;
    // Starts on the table page, so that finding index 0 afterwards proves the switch to the column
    // page.
    designer.PageControl()->setCurrentIndex(1);
    // Changes the key in every case. Without this, the checks of method and password below would
    // pass even if ApplyChanges did not put them back.
    TypeInto(designer.TablePage()->PasswordEdit(), "geheim");
    c.edit(designer);
    ChangeListAnswer answer;
    auto answerer = AnswerChangeList(answer);
    ScopedMessageAnswers messages;
    QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);
    EXPECT_EQ(answer.shown, c.changeListsShown);
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].text.toStdString(), c.message);
    EXPECT_EQ(designer.ColumnListView()->currentItem(), designer.ColumnListView()->topLevelItem(c.selectedRow));
    if (c.message == badDisplay) {
      EXPECT_EQ(designer.PageControl()->currentIndex(), 0);
    }
    EXPECT_TRUE(designer.isVisible());
    // Shows that the lock set during the restructure was taken off again.
    EXPECT_TRUE(designer.isEnabled());
    EXPECT_TRUE(designer.OkBtn()->isEnabled());
    EXPECT_EQ(Differing(FolderBytes(DatabasePath(0)), before), "");
    EXPECT_EQ(table->TableLevel(), level);
    EXPECT_EQ(table->EncryptionMethod, method);
    EXPECT_EQ(table->Password, key);
    EXPECT_EQ(table->LangDriver, driver);
    EXPECT_FALSE(table->Active());
    // The component must have its six original columns again, although the designer's own list
    // still holds the refused edits.
    std::vector<std::string> names;
    for (int i = 0; i < table->FieldDefsVln().Count(); ++i) names.push_back(table->FieldDefsVln()[i].Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Nr", "Name", "Ort", "Betrag", "Alt", "Notiz"}));
    EXPECT_EQ(table->FieldDefsVln().GetByName("Nr").Specification, "Name");
  }
}

TEST_F(TableDesignerTest, ClassicPasswordIsWrittenWithItsCode) {
  MakeCustomers(3);
  {
    auto table = Table("Kunden");
    TVlnTableDesigner designer;
    designer.SetTable(table.get());
    designer.show();
    // Password and code are typed in separate edits and kept as one key text, joined by a
    // semicolon.
    TypeInto(designer.TablePage()->PasswordEdit(), "geheim");
    TypeInto(designer.TablePage()->KeyEdit(), "4711");
    ChangeListAnswer answer;
    auto answerer = AnswerChangeList(answer);
    ScopedMessageAnswers messages;
    QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);
    for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
    // A change of the key alone gives a single row without a field number.
    EXPECT_EQ(answer.rows, (std::vector<std::string>{"|Passwort oder Schlüssel geändert."}));
    EXPECT_EQ(table->EncryptionMethod, temClassic);
    EXPECT_EQ(hvWideToUtf8(table->Password), "geheim;4711");
    // The key differs from the empty one read by SetTable, so TypedKey returns it in full.
    EXPECT_EQ(hvWideToUtf8(designer.TypedKey()), "geheim;4711");
  }
  database->SetConnected(false);
  database->SetConnected(true);
  auto table = Table("Kunden");
  // Opening with the key and counting the three records shows that the restructured file accepts
  // it.
  table->Password = u"geheim;4711";
  table->Open();
  EXPECT_EQ(table->GetRecordCount(), 3);
}

// Tables of the methods the page does not edit keep method and key
// through an OK that changes nothing (the cipher methods need levels the
// designer does not take).
TEST_F(TableDesignerTest, OtherMethodsPassThroughAnUnchangedOk) {
  for (const uint8_t method : {uint8_t(temProtection)}) {
    const std::string name = "Sicher" + std::to_string(method);
    {
      auto table = Table(name);
      table->SetTableLevel(3);
      table->EncryptionMethod = method;
      table->Password = u"fisch";
      table->FieldDefsVln().Add("Name", dtString, false, 20);
      table->CreateTable();
      table->Open();
      table->Append();
      table->FieldByName("Name")->SetAsString("Inhalt");
      table->Post();
      table->Close();
    }
    auto table = Table(name);
    // SetTable opens the table to read its header, so the component needs the password beforehand.
    table->Password = u"fisch";
    TVlnTableDesigner designer;
    designer.SetTable(table.get());
    designer.show();
    EXPECT_TRUE(designer.TablePage()->PasswordEdit()->isReadOnly());
    EXPECT_TRUE(designer.TablePage()->KeyEdit()->isReadOnly());
    ChangeListAnswer answer;
    auto answerer = AnswerChangeList(answer);
    ScopedMessageAnswers messages;
    QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);
    for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
    // Without changes the list still appears, with two rows saying so; OK then restructures the
    // table all the same.
    EXPECT_EQ(answer.rows, (std::vector<std::string>{"|Keine Änderungen", "|Die Tabelle wird ohne Änderung reorganisiert."}));
    EXPECT_EQ(table->EncryptionMethod, method);
    EXPECT_EQ(hvWideToUtf8(table->Password), "fisch");
    database->SetConnected(false);
    database->SetConnected(true);
    auto check = Table(name);
    check->Password = u"fisch";
    check->Open();
    uint8_t header[kVlnTableHeaderSize] = {};
    ASSERT_EQ(VlnGetTableHeader(check->RelationHandle(), header), 0);
    // Reads the method byte straight from the file's header, at the offset the designer uses, so
    // the check does not depend on the component's property.
    EXPECT_EQ(header[262], method);
    EXPECT_EQ(check->FieldByName("Name")->AsString(), "Inhalt");
  }
}

TEST_F(TableDesignerTest, ReadOnlyLooksAsDesigned) {
  MakeCustomers(0);
  auto table = Table("Kunden");
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.SetReadOnly(true);
  designer.show();
  // SetTable selects the last row; the golden files show the first.
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(0));
  EXPECT_FALSE(designer.OkBtn()->isEnabled());
  EXPECT_EQ(designer.CancelBtn()->text().toStdString(), "Schließen");
  EXPECT_FALSE(designer.ColumnPage()->DataTypeBox()->isEnabled());
  EXPECT_TRUE(designer.ColumnPage()->NameEdit()->isReadOnly());
  QCoreApplication::processEvents();
  EXPECT_TRUE(MatchesGolden(GrabWidget(&designer), "TableDesignerReadOnly"));
  // The pages sit inside the tab control's own inner widget, which the
  // dump leaves out: they follow it, the test's database folder named.
  std::string dump =
      DumpWidgetTree(&designer) + DumpWidgetTree(designer.ColumnPage()) + DumpWidgetTree(designer.TablePage());
  // The folder belongs to the test run, so its path is replaced by a fixed text before the
  // comparison. The assertion stops the test if the path is not in the dump, since replace needs a
  // valid position.
  const size_t folder = dump.find(DatabasePath(0));
  ASSERT_NE(folder, std::string::npos);
  dump.replace(folder, DatabasePath(0).size(), "<Datenbank>");
  EXPECT_TRUE(MatchesGoldenText(dump, "TableDesignerReadOnly"));
  // Closing asks nothing, whatever was changed on screen.
  ScopedMessageAnswers messages;
  // The deletion sets modified_, yet Cancel must close without a question because the designer is
  // read-only.
  designer.DeleteColumnAction()->trigger();
  QTest::mouseClick(designer.CancelBtn(), Qt::LeftButton);
  EXPECT_TRUE(messages.Asked().empty());
  EXPECT_FALSE(designer.isVisible());
}

// The change list of a restructure that renames, converts and drops.
TEST_F(TableDesignerTest, ChangeListLooksAsDesigned) {
  MakeCustomers(1);
  auto table = Table("Kunden");
  TVlnTableDesigner designer;
  designer.SetTable(table.get());
  designer.show();
  // Renames first and deletes last, so that Alt is still row 4 when it is converted.
  Rename(designer, 1, "Kundenname");
  Retype(designer, 4, dtString);
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(3));
  designer.DeleteColumnAction()->trigger();
  int shown = 0;
  // Uses its own answerer, since the open dialog has to be dumped and photographed before it is
  // closed with Cancel.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    ++shown;
    QCoreApplication::processEvents();
    EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(&d), "ChangeList"));
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "ChangeList"));
    QTest::mouseClick(static_cast<TTableStructureDifferenceDlg&>(d).CancelBtn(), Qt::LeftButton);
  });
  QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  // Cancel in the change list ends ApplyChanges with false, so the designer stays open with its
  // edits.
  EXPECT_TRUE(designer.isVisible());
  // The edits are still there, so leaving the designer brings the question about discarding them;
  // "Yes" lets it close.
  ScopedMessageAnswers discard({idYes});
  QTest::mouseClick(designer.CancelBtn(), Qt::LeftButton);
}

// The frame's way in: show-structure is read-only and modal; a designer
// run ended with OK reports the key typed in it.
TEST_F(TableDesignerTest, FrameEntryPoints) {
  MakeCustomers(2);
  auto table = Table("Kunden");
  // The table designs are set for the whole process, so the former ones are kept and put back at
  // the end.
  IQelTableDesigns* previous = QelSetTableDesigns(&VlnTableDesigns());
  std::string cancelText;
  // Starts with the opposite of what is expected, so the check below also fails if the answerer
  // did not run.
  bool okEnabled = true;
  {
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& designer = static_cast<TVlnTableDesigner&>(d);
      cancelText = designer.CancelBtn()->text().toStdString();
      okEnabled = designer.OkBtn()->isEnabled();
      QTest::mouseClick(designer.CancelBtn(), Qt::LeftButton);
    });
    // Returns once the answerer has pressed the cancel button, which ends the modal run.
    QelTableDesigns()->ShowTableStructure(nullptr, *table);
  }
  EXPECT_EQ(cancelText, "Schließen");
  EXPECT_FALSE(okEnabled);
  // Filled with another text, so that the result shows it was replaced and not just left as it
  // was.
  std::u16string typed = u"vorher";
  {
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // Serves two dialogs: the designer comes first, and its OK opens the change list while that
      // click is still being handled, so the lambda is entered a second time inside the first.
      if (auto* designer = qobject_cast<TVlnTableDesigner*>(&d)) {
        TypeInto(designer->TablePage()->PasswordEdit(), "neu");
        QTest::mouseClick(designer->OkBtn(), Qt::LeftButton);
      } else {
        QTest::mouseClick(static_cast<TTableStructureDifferenceDlg&>(d).OkBtn(), Qt::LeftButton);
      }
    });
    EXPECT_TRUE(QelTableDesigns()->DesignTable(nullptr, *table, false, typed));
  }
  // No code was typed, so the key text ends with 0.
  EXPECT_EQ(hvWideToUtf8(typed), "neu;0");
  QelSetTableDesigns(previous);
}
