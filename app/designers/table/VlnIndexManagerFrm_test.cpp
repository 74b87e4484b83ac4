/*
 * Tests the index manager and its index dialog on tables that the engine creates for each test. A
 * fixture fills one table; the test then triggers the manager's actions, works the dialog through
 * simulated input, and compares list rows, messages and index definitions. The first fixture
 * covers column and calculated indexes on a level-3 table, the second full-text indexes on a
 * level-4 one, with SQLite giving the expected hits. Answerers for dialogs and messages must exist
 * before an action is triggered, because the action returns only when its dialogs are closed.
 */
#include "app/designers/table/VlnIndexManagerFrm.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/designers/table/VlnNewIndexDlg.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

using VlnDataSet::TVlnTable;

// Works on Kunden, 20 rows whose values decide which indexes can be built: Name is different in
// each row, Ort is not.
class IndexManagerTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    table->SetTableLevel(3);
    auto& defs = table->FieldDefsVln();
    defs.Add("Nr", dtInteger, false, 0);
    defs.Add("KundenNr", dtInteger, false, 0);
    defs.Add("Name", dtString, false, 30);
    defs.Add("Ort", dtString, false, 20);
    defs.Add("Notiz", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= 20; ++i) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      // Falls from 99 to 80 while Nr rises from 1 to 20, so the two columns sort in opposite
      // directions.
      table->FieldByName("KundenNr")->SetAsInteger(100 - i);
      table->FieldByName("Name")->SetAsString("Name " + std::to_string(i));
      // Ten rows for each town, so a unique index over Ort has to fail.
      table->FieldByName("Ort")->SetAsString(i % 2 == 0 ? "Berlin" : "Bonn");
      table->Post();
    }
  }
  void TearDown() override {
    // The table goes before the base class takes down the database it belongs to.
    table.reset();
    EngineDataSetTest::TearDown();
  }

  // One string per index with its six columns joined by "|", so comparing the rows before and
  // after an action covers the statistics too.
  std::vector<std::string> Rows(TIndexManagerFrm& manager) {
    std::vector<std::string> rows;
    QTreeWidget* list = manager.IndexListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string row;
      for (int c = 0; c < 6; ++c) row += (c ? "|" : "") + list->topLevelItem(i)->text(c).toStdString();
      rows.push_back(row);
    }
    return rows;
  }
  // Sets the current item, from which the change, repair and delete actions take their index. The
  // row must exist.
  static void Select(TIndexManagerFrm& manager, int row) {
    manager.IndexListView()->setCurrentItem(manager.IndexListView()->topLevelItem(row));
  }
  // Matches exactly, because "Nr" is also a part of "KundenNr". A failed ASSERT leaves only this
  // helper, not the test that called it.
  static void Pick(QListWidget* list, const char* text) {
    const auto found = list->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    list->setCurrentItem(found[0]);
  }

  // Owned here, while the forms and dialogs get a raw pointer. They are locals of the tests and so
  // are gone before TearDown.
  std::unique_ptr<TVlnTable> table;
};

TEST_F(IndexManagerTest, DialogOffersColumnsByType) {
  TIndexDefinition dialog;
  dialog.SetTable(table.get());
  dialog.SetEditableStringLength(true);
  std::vector<std::string> offered, checkable;
  for (int i = 0; i < dialog.ColumnsListBox()->count(); ++i)
    offered.push_back(dialog.ColumnsListBox()->item(i)->text().toStdString());
  for (int i = 0; i < dialog.ColumnsCheckListBox()->count(); ++i)
    checkable.push_back(dialog.ColumnsCheckListBox()->item(i)->text().toStdString());
  // A memo for full-text indexes only, sorted for the hierarchical list.
  EXPECT_EQ(offered, (std::vector<std::string>{"KundenNr", "Name", "Nr", "Ort"}));
  // The check list keeps the order of the table's fields, unlike the sorted list above.
  EXPECT_EQ(checkable, (std::vector<std::string>{"Nr", "KundenNr", "Name", "Ort", "Notiz"}));
  EXPECT_EQ(dialog.IndexInput()->maxLength(), 40);
  // The dialog is never shown, so isVisible would be false for any of its widgets; isVisibleTo
  // asks whether this one would appear along with the dialog.
  EXPECT_FALSE(dialog.FTextRBtn()->isVisibleTo(&dialog));
  // Nothing has been entered yet, neither a name nor a column.
  EXPECT_FALSE(dialog.OKBtn()->isEnabled());
}

// The manager with two indexes, and the index dialog on a level-3 table
// (capacity sheet, no full-text type) and on a level-4 one (full-text
// type, no capacity sheet).
TEST_F(IndexManagerTest, LooksAsDesigned) {
  // Together the two indexes fill the option column in one row and show a "-" mark in the other.
  table->AddIndex("NachName", "Name", ixUnique, "");
  table->AddIndex("Kundennummer", "Nr;KundenNr", 0, "KundenNr");
  auto level4 = std::make_unique<TVlnTable>();
  level4->SetDatabaseName("Db");
  level4->SetTableName("Notizen");
  level4->SetTableLevel(4);
  level4->FieldDefsVln().Add("Nr", dtAutoInc, false, 0);
  level4->FieldDefsVln().Add("Titel", dtString, false, 40);
  level4->FieldDefsVln().Add("Text", dtMemo, false, 0);
  level4->CreateTable();
  level4->Open();
  // Every sheet of a tab control, shown or not: the control keeps its
  // pages inside its own inner widget, which the dump leaves out.
  const auto shown = [](QWidget& w, const char* name) {
    // Puts the name of the window into a failure, as the lambda serves three of them.
    SCOPED_TRACE(name);
    w.show();
    // Lets the pending layout and paint events run before the window is dumped and grabbed.
    QCoreApplication::processEvents();
    std::string dump = DumpWidgetTree(&w);
    // The manager fails this cast and is dumped by its widget tree alone.
    if (auto* dialog = dynamic_cast<TIndexDefinition*>(&w))
      for (int i = 0; i < dialog->Pages()->count(); ++i)
        dump += (dialog->Pages()->isTabVisible(i) ? "sheet " : "hidden sheet ") +
                DumpWidgetTree(dialog->Pages()->widget(i));
    // EXPECT rather than ASSERT, so a text that differs does not keep the image or the later
    // windows from being compared.
    EXPECT_TRUE(MatchesGoldenText(dump, name));
    EXPECT_TRUE(MatchesGolden(GrabWidget(&w), name));
  };
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  shown(manager, "IndexManager");
  // The table decides what the dialog offers; level only picks the column to insert and the golden
  // name.
  for (auto [level, on] : {std::pair{3, table.get()}, std::pair{4, level4.get()}}) {
    TIndexDefinition dialog;
    dialog.SetTable(on);
    dialog.SetEditableStringLength(true);
    QTest::keyClicks(dialog.IndexNameEdit(), "Neu");
    // Notizen has no column "Name", so the level-4 round takes "Titel".
    Pick(dialog.ColumnsListBox(), level == 3 ? "Name" : "Titel");
    QTest::mouseClick(dialog.InsertBtn(), Qt::LeftButton);
    shown(dialog, level == 3 ? "IndexDefinitionLevel3" : "IndexDefinitionLevel4");
  }
}

// A new index through the dialog: columns inserted, one descending, a key
// length chosen; then the list shows it with its statistics.
TEST_F(IndexManagerTest, NewIndexThroughTheDialog) {
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  manager.show();
  // Collects the messages; the check after the dialog reports each as a failure.
  ScopedMessageAnswers messages;
  std::vector<std::string> lines;
  // Counts how often the dialog appears. NewIndexActExecute shows it again after each failed
  // build, so without the cancel on the second round a failure would loop forever.
  int shown = 0;
  {
    // Runs while trigger() below is still inside the dialog, so the expectations see its live
    // state.
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TIndexDefinition&>(d);
      // Shown again after a failure: given up.
      if (++shown > 1) {
        QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
        return;
      }
      QTest::keyClicks(dialog.IndexNameEdit(), "OrtName");
      Pick(dialog.ColumnsListBox(), "Ort");
      QTest::mouseClick(dialog.InsertBtn(), Qt::LeftButton);
      // Applies to Ort, the column just inserted. Name, inserted afterwards, comes out ascending
      // again.
      dialog.DescendingRBtn()->click();
      Pick(dialog.ColumnsListBox(), "Name");
      QTest::mouseClick(dialog.InsertBtn(), Qt::LeftButton);
      // A key of 10 out of the 30 characters of Name; the field list carries it as ":10".
      dialog.FieldLengthEdit()->setValue(10);
      for (int i = 0; i < dialog.DefinitionListBox()->count(); ++i)
        lines.push_back(dialog.DefinitionListBox()->item(i)->text().toStdString());
      EXPECT_TRUE(dialog.OKBtn()->isEnabled());
      EXPECT_EQ(dialog.GetFieldList(0), "Ort;Name:10");
      // List 1 names the descending columns only, so Name is missing.
      EXPECT_EQ(dialog.GetFieldList(1), "Ort");
      // The whole column again: the component's index definitions take no
      // key length yet.
      dialog.FieldLengthEdit()->setValue(30);
      EXPECT_EQ(dialog.GetFieldList(0), "Ort;Name:30");
      // Even the full length leaves the suffix ":30", so the column is removed and inserted afresh
      // to get a plain "Name".
      QTest::mouseClick(dialog.DeleteBtn(), Qt::LeftButton);
      Pick(dialog.ColumnsListBox(), "Name");
      QTest::mouseClick(dialog.InsertBtn(), Qt::LeftButton);
      EXPECT_EQ(dialog.GetFieldList(0), "Ort;Name");
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    manager.NewIndexAct()->trigger();
  }
  // Prints the text of each message, which tells why the build was refused.
  for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
  // Copied before the length was changed, hence still "Name:10".
  EXPECT_EQ(lines, (std::vector<std::string>{"1. Ort, absteigend", "2. Name:10, aufsteigend"}));
  const std::vector<std::string> rows = Rows(manager);
  ASSERT_EQ(rows.size(), 1u);
  // The inner find gives the first bar and the outer one the second, so only name and definition
  // are compared. The typed "OrtName" is listed as "OrtName.ind".
  EXPECT_EQ(rows[0].substr(0, rows[0].find('|', rows[0].find('|') + 1)), "OrtName.ind|-Ort; Name");
  // The action disables the manager while it works and has to enable it again at its end.
  EXPECT_TRUE(manager.isEnabled());
}

TEST_F(IndexManagerTest, NrBesideADescendingKundenNr) {
  table->AddIndex("Nummern", "Nr;KundenNr", 0, "KundenNr");
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  ASSERT_EQ(Rows(manager).size(), 1u);
  // The "-" belongs to KundenNr alone, although "Nr" is contained in that name.
  EXPECT_EQ(manager.IndexListView()->topLevelItem(0)->text(1).toStdString(), "Nr; -KundenNr");
  TIndexDefinition dialog;
  dialog.SetTable(table.get());
  // LoadIndex finds the index although the case of the name differs from "Nummern.ind".
  ASSERT_TRUE(dialog.LoadIndex("nummern.IND", TIndexManagerFrm::DescendingFields(*table, "Nummern.ind")));
  EXPECT_EQ(dialog.DefinitionListBox()->item(0)->text().toStdString(), "1. Nr, aufsteigend");
  EXPECT_EQ(dialog.DefinitionListBox()->item(1)->text().toStdString(), "2. KundenNr, absteigend");
  // Loading must not count as a change, because the change action drops the old index as soon as
  // IsChanged is true.
  EXPECT_FALSE(dialog.IsChanged());
  EXPECT_FALSE(dialog.FTextRBtn()->isEnabled());
}

// A unique index over duplicate keys cannot be built: the old index comes
// back as it was, with the same statistics.
TEST_F(IndexManagerTest, RefusedChangeKeepsTheOldIndex) {
  table->AddIndex("OrtIdx", "Ort", 0, "");
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  manager.show();
  // Taken before the change and includes the statistics, so an index restored with another key or
  // page size would be noticed.
  const std::vector<std::string> before = Rows(manager);
  ScopedMessageAnswers messages;
  {
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TIndexDefinition&>(d);
      // The loaded index is not unique, so one click makes it so; all else stays as loaded.
      dialog.UniqueCheckBox()->click();
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    Select(manager, 0);
    manager.EditIndexAct()->trigger();
  }
  // One message for the refused unique index. A failure to restore the old one would have added a
  // second.
  EXPECT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(Rows(manager), before);
  // The restored index must also work: in its order a "Berlin" row comes first, while the first
  // row entered has "Bonn".
  table->SetIndexName("OrtIdx");
  table->First();
  EXPECT_EQ(table->FieldByName("Ort")->AsString(), "Berlin");
}

// An index file damaged on disk, its definition with it: listed as
// defective, the change action shows no dialog, the repair says why it
// cannot rebuild it, and it can be deleted.
TEST_F(IndexManagerTest, ADamagedIndexIsListedDefective) {
  table->AddIndex("OrtIdx", "Ort", 0, "");
  std::vector<std::string> before;
  {
    // A block of its own, so this manager is gone before the table is closed.
    TIndexManagerFrm manager;
    manager.SetTable(table.get());
    before = Rows(manager);
  }
  // The session lets go of the table's files only when it disconnects.
  table->Close();
  database->SetConnected(false);
  std::string damaged;
  // Looks for the file by the index name, whatever its extension.
  for (const auto& entry : std::filesystem::directory_iterator(DatabasePath(0)))
    if (entry.path().filename().string().rfind("OrtIdx", 0) == 0) damaged = entry.path().string();
  ASSERT_FALSE(damaged.empty());
  // Read before the stream below truncates the file. The damaged file keeps its length, and only
  // its contents are wrong.
  const auto size = std::filesystem::file_size(damaged);
  {
    std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
    out << std::string(static_cast<size_t>(size), '\xAB');
  }
  // The file has to be damaged by now, so that the table meets it when it is opened.
  database->SetConnected(true);
  table->Open();
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  manager.show();
  std::vector<std::string> defective = before;
  ASSERT_EQ(before.size(), 1u);
  // Keeps the name from before and puts the defect text in the second column; the four bars after
  // it stand for empty columns.
  defective[0] = before[0].substr(0, before[0].find('|')) + "|DEFEKT; LÖSCHEN UND NEU ERSTELLEN||||";
  const std::vector<std::string> listed = Rows(manager);
  ASSERT_EQ(listed.size(), 1u);
  // Cuts both sides at the second bar, so whatever the statistics columns show does not matter.
  EXPECT_EQ(listed[0].substr(0, listed[0].find('|', listed[0].find('|') + 1)),
            defective[0].substr(0, defective[0].find('|', defective[0].find('|') + 1)));
  Select(manager, 0);
  manager.EditIndexAct()->trigger();  // no dialog: the test's main fails on one
  {
    ScopedMessageAnswers messages;
    manager.RepairAct()->trigger();
    ASSERT_EQ(messages.Asked().size(), 1u);
    // rfind with position 0 tests for a prefix. What follows the line break is the text of the
    // exception and is only printed on failure.
    EXPECT_EQ(messages.Asked()[0].text.toStdString().rfind("Index OrtIdx.ind kann nicht regeneriert werden\n", 0), 0u)
        << messages.Asked()[0].text.toStdString();
  }
  // A repair that failed leaves the row just as it was.
  EXPECT_EQ(Rows(manager), listed);
  // Answers the question of the delete action with OK.
  ScopedMessageAnswers sure({idOK});
  manager.DeleteAct()->trigger();
  // Only the question was asked; a failed drop would have added a message.
  EXPECT_EQ(sure.Asked().size(), 1u);
  EXPECT_TRUE(Rows(manager).empty());
  // The drop removes the index file itself, not just its entry in the list.
  EXPECT_FALSE(std::filesystem::exists(damaged));
}

TEST_F(IndexManagerTest, UnchangedChangeDropsNothingAndDeleteAsks) {
  table->AddIndex("NameIdx", "Name", ixUnique, "");
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  manager.show();
  const std::vector<std::string> before = Rows(manager);
  // The option stands between two bars, so it is found as a whole column and not as part of a
  // name.
  EXPECT_NE(before[0].find("|unique|"), std::string::npos) << before[0];
  {
    // Accepts the dialog untouched, so IsChanged is false and the change action goes no further.
    ScopedDialogAnswerer answerer(
        [&](QDialog& d) { QTest::mouseClick(static_cast<TIndexDefinition&>(d).OKBtn(), Qt::LeftButton); });
    Select(manager, 0);
    manager.EditIndexAct()->trigger();
  }
  EXPECT_EQ(Rows(manager), before);
  {
    // Cancel must leave the index in place; the question is the only message.
    ScopedMessageAnswers messages({idCancel});
    Select(manager, 0);
    manager.DeleteAct()->trigger();
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].text.toStdString(), "Der Index NameIdx.ind wird gelöscht.\r\nSind Sie sicher?");
    EXPECT_EQ(Rows(manager), before);
  }
  // A fresh answerer, as the one that cancelled ended with its block.
  ScopedMessageAnswers messages({idOK});
  Select(manager, 0);
  manager.DeleteAct()->trigger();
  EXPECT_TRUE(Rows(manager).empty());
}

TEST_F(IndexManagerTest, RepairAllRebuildsEveryIndex) {
  table->AddIndex("NameIdx", "Name", 0, "");
  // A calculated index beside a column one, so both kinds go through the rebuild.
  table->AddIndex("Calc", "Upper(Name)", ixExpression, "");
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  manager.show();
  const std::vector<std::string> before = Rows(manager);
  ScopedMessageAnswers messages;
  manager.RepairAllAct()->trigger();
  for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
  // The data has not changed, so a rebuild has to end with the same definitions and statistics.
  EXPECT_EQ(Rows(manager), before);
  // Were the text set before the list is refreshed, the name of the first index would stand here.
  EXPECT_EQ(manager.StatusPanel()->text().toStdString(), "Fertig");
  EXPECT_TRUE(manager.isEnabled());
}

TEST_F(IndexManagerTest, CapacityThatIsNoNumberKeepsTheDialogOpen) {
  TIndexDefinition dialog;
  dialog.SetTable(table.get());
  // Starts as false, so the test also fails if the dialog never came up.
  bool stayed = false;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    QTest::keyClicks(dialog.IndexNameEdit(), "I");
    QTest::mouseClick(dialog.InsertBtn(), Qt::LeftButton);
    dialog.CapacityComboBox()->setEditText("viel");
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    // Recorded between OK and Cancel: only a dialog that refused the OK is still visible at this
    // point.
    stayed = d.isVisible();
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  // Rejected comes from the cancel click; an OK that went through would have given Accepted.
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
  EXPECT_TRUE(stayed);
}

// Level 4: the full-text type builds a full-text index over the checked
// columns with a new or an existing dictionary.
class IndexManagerFulltextTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    // Stops the set-up at once, since the expected hits come from this database.
    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    sqlite3_exec(oracle, "CREATE TABLE Notizen(Nr INTEGER, Text TEXT)", nullptr, nullptr, nullptr);
    table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Notizen");
    table->SetTableLevel(4);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    table->FieldDefsVln().Add("Titel", dtString, false, 40);
    table->FieldDefsVln().Add("Text", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    const char* words[] = {"rot", "blau", "gelb", "grün", "weiß"};
    for (int i = 1; i <= 30; ++i) {
      std::string text;
      // Word w goes into row i when i + w is divisible by w + 2: "rot" into each even row, "blau"
      // into 2, 5, 8 and so on. Row 2 gets all five words and row 1 none, so a memo without words
      // is covered too.
      for (int w = 0; w < 5; ++w)
        if ((i + w) % (w + 2) == 0) text += std::string(text.empty() ? "" : " ") + words[w];
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      table->FieldByName("Titel")->SetAsString("Titel " + std::to_string(i));
      table->FieldByName("Text")->SetAsString(text);
      table->Post();
      // SQLite gets the same number and text as the table, which makes its answers comparable.
      const std::string insert = "INSERT INTO Notizen VALUES(" + std::to_string(i) + ", '" + text + "')";
      sqlite3_exec(oracle, insert.c_str(), nullptr, nullptr, nullptr);
    }
  }
  void TearDown() override {
    table.reset();
    if (oracle != nullptr) sqlite3_close(oracle);
    EngineDataSetTest::TearDown();
  }

  // Works the index dialog: full-text over Text with the dictionary item.
  void NewFulltext(TIndexManagerFrm& manager, const char* name, const char* dictionary, bool newDictionary) {
    // Ends the manager's retry loop on the second showing, as in the tests above.
    int shown = 0;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TIndexDefinition&>(d);
      // Shown again after a failure: given up.
      if (++shown > 1) {
        QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
        return;
      }
      QTest::keyClicks(dialog.IndexNameEdit(), name);
      ASSERT_TRUE(dialog.FTextRBtn()->isVisibleTo(&dialog));
      // The type is chosen first, then the column is checked in the list that belongs to it.
      dialog.FTextRBtn()->click();
      const auto found = dialog.ColumnsCheckListBox()->findItems(QStringLiteral("Text"), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      found[0]->setCheckState(Qt::Checked);
      if (newDictionary) {
        // Entry 1 asks for a new dictionary, whose name and keyword length are entered below.
        dialog.DictionaryComboBox()->setCurrentIndex(1);
        dialog.DicTableNameEdit()->setText(QString::fromUtf8(dictionary));
        dialog.DicKeywordLenSpinEdit()->setValue(30);
      } else {
        // An existing dictionary is found by the start of its entry, so text after the table name
        // does no harm.
        dialog.DictionaryComboBox()->setCurrentIndex(dialog.DictionaryComboBox()->findText(QString::fromUtf8(dictionary), Qt::MatchStartsWith));
      }
      ASSERT_TRUE(dialog.OKBtn()->isEnabled());
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    manager.NewIndexAct()->trigger();
  }

  std::vector<std::string> Oracle(const std::string& word) {
    std::vector<std::string> numbers;
    sqlite3_stmt* query = nullptr;
    // Blanks around both the text and the word make LIKE match whole words, also at either end of
    // the text.
    const std::string sql = "SELECT Nr FROM Notizen WHERE (' ' || Text || ' ') LIKE '% " + word + " %' ORDER BY Nr";
    sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    return numbers;
  }
  // Gives the numbers of the rows that hold the word, found through the given full-text index and
  // in the form Oracle returns them.
  std::vector<std::string> Found(const std::string& index, const std::string& word) {
    table->FulltextIndexName = index;
    table->SetWordFilter(word);
    table->SetFiltered(true);
    std::vector<std::string> numbers;
    for (table->First(); !table->Eof(); table->Next()) numbers.push_back(table->FieldByName("Nr")->AsString());
    // Filter and word are cleared again, so the next call starts from the whole table.
    table->SetFiltered(false);
    table->SetWordFilter("");
    // Sorted by value, as "10" would come before "2" in text order; the walk through the filtered
    // table need not follow Nr.
    std::sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    return numbers;
  }

  std::unique_ptr<TVlnTable> table;
  sqlite3* oracle = nullptr;
};

TEST_F(IndexManagerFulltextTest, NewAndExistingDictionary) {
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  {
    ScopedMessageAnswers messages;
    // The first call creates Woerter, the second must find and reuse it.
    NewFulltext(manager, "Volltext", "Woerter", true);
    for (const auto& asked : messages.Asked()) ADD_FAILURE() << asked.text.toStdString();
    NewFulltext(manager, "Zweiter", "Woerter", false);
    for (const auto& asked : messages.Asked()) ADD_FAILURE() << asked.text.toStdString();
  }
  table->UpdateFulltextIndexDefs();
  // Two indexes on the same column with one dictionary between them.
  ASSERT_EQ(table->FulltextIndexDefs().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(table->FulltextIndexDefs()[i].Name, i == 0 ? "Volltext" : "Zweiter");
    EXPECT_EQ(table->FulltextIndexDefs()[i].Fields, "Text");
    EXPECT_EQ(table->FulltextIndexDefs()[i].Dictionary, "Woerter");
  }
  // The new dictionary: its keyword column of the length given.
  TVlnTable words;
  words.SetDatabaseName("Db");
  words.SetTableName("Woerter");
  words.Open();
  ASSERT_EQ(words.FieldDefsVln().Count(), 2);
  // The numbering column stands second, behind the keyword column whose length came from the
  // dialog.
  EXPECT_EQ(words.FieldDefsVln()[1].DataTypeVln(), dtAutoInc);
  EXPECT_EQ(words.FieldDefsVln()[0].Name(), "Stichwort");
  EXPECT_EQ(words.FieldDefsVln()[0].Size(), 30);
  for (const char* word : {"rot", "blau", "gelb", "weiß"}) {
    // Both indexes must give the hits of SQLite, so sharing the dictionary disturbs neither.
    EXPECT_EQ(Found("Volltext", word), Oracle(word)) << word;
    EXPECT_EQ(Found("Zweiter", word), Oracle(word)) << word;
  }
}

TEST_F(IndexManagerFulltextTest, AFailedIndexTakesItsNewDictionaryAlong) {
  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  {
    ScopedMessageAnswers messages;
    // A dictionary name the engine cannot make a table of.
    int shown = 0;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TIndexDefinition&>(d);
      if (++shown > 1) {
        QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
        return;
      }
      QTest::keyClicks(dialog.IndexNameEdit(), "Volltext");
      dialog.FTextRBtn()->click();
      dialog.ColumnsCheckListBox()->findItems(QStringLiteral("Text"), Qt::MatchExactly)[0]->setCheckState(Qt::Checked);
      dialog.DictionaryComboBox()->setCurrentIndex(1);
      dialog.DicTableNameEdit()->setText(QStringLiteral("Woerter"));
      // This keyword length is what sets the case apart from the working one above, which used 30.
      dialog.DicKeywordLenSpinEdit()->setValue(32768);
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    manager.NewIndexAct()->trigger();
    // The first showing fails and the second is cancelled; a build that succeeded would stop at 1.
    EXPECT_EQ(shown, 2) << "the dialog comes back after the failure";
    // One message for the failed build. A cleanup that failed as well would have added another.
    EXPECT_EQ(messages.Asked().size(), 1u);
  }
  table->UpdateFulltextIndexDefs();
  EXPECT_EQ(table->FulltextIndexDefs().Count(), 0);
  TVlnTable words;
  words.SetDatabaseName("Db");
  words.SetTableName("Woerter");
  // Neither the index nor the dictionary table is left behind, so the same names can be used
  // again.
  EXPECT_FALSE(words.Exists());
}
