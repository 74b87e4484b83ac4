// The database explorer over the demo application's open tables: choosing
// a table by its base name, its columns listed, and the sorting of the
// list (numbers by value, texts by character).
#include "app/shell/QelDatabaseExplorer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>

#include "app/shell/testsupport/DemoFrame.h"

namespace {

// Writes the rows in display order, one line each such as "1|a|T", so that one comparison covers
// both content and order.
std::string Rows(QTreeWidget* list) {
  std::string text;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    text += (row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "\n").toStdString();
  }
  return text;
}

class DatabaseExplorerTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it is checked before the
    // frame is used.
    if (HasFatalFailure()) return;
    std::vector<VlnDataSet::TVlnTable*> tables;
    // The explorer gets plain pointers; the frame's smart pointers keep the tables.
    for (const auto& table : frame->OpenTables()) tables.push_back(table.get());
    explorer.SetTables(tables);
  }
  TQelDatabaseExplorer explorer;
};

TEST_F(DatabaseExplorerTest, ListsTheFramesTablesAndTheChosenTablesColumns) {
  QStringList names;
  for (int i = 0; i < explorer.TableChooser()->count(); ++i) names << explorer.TableChooser()->itemText(i);
  EXPECT_EQ(names.join(",").toStdString(), "KUNDEN,ARTIKEL,BESTELLUNGEN,PROTOKOLL");
  // Lower case on purpose: it must still find BESTELLUNGEN, the third entry, at index 2.
  explorer.SelectTable("bestellungen");
  EXPECT_EQ(explorer.TableChooser()->currentIndex(), 2);
  const std::string rows = Rows(explorer.ColumnList());
  // Five characters cover the number and the name but leave the type description open.
  EXPECT_EQ(rows.substr(0, 5), "1|Nr|") << rows;
  EXPECT_NE(rows.find("\n2|Kunde|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("\n3|Name|"), std::string::npos) << rows;
  // An unknown name changes nothing.
  explorer.SelectTable("Lager");
  EXPECT_EQ(explorer.TableChooser()->currentIndex(), 2);
  EXPECT_EQ(Rows(explorer.ColumnList()), rows);
  // Choosing in the chooser shows that table.
  explorer.ShowTableColumns(0);
  EXPECT_NE(Rows(explorer.ColumnList()).find("\n3|Ort|"), std::string::npos);
  // Index 7 lies outside the four tables, so the call returns before clearing and the previous
  // columns remain.
  explorer.ShowTableColumns(7);
  EXPECT_NE(Rows(explorer.ColumnList()).find("\n3|Ort|"), std::string::npos);
}

TEST_F(DatabaseExplorerTest, SortsNumbersByValueAndTextsByCharacter) {
  // Empties the column list, so only the handmade rows below are sorted; SortColumns needs no
  // table.
  explorer.SetTables({});
  for (const char* number : {"10", "2", "1"}) {
    auto* row = new QTreeWidgetItem(explorer.ColumnList());
    row->setText(0, number);
    row->setText(1, std::string(number) == "10" ? "b" : std::string(number) == "2" ? "B" : "a");
    row->setText(2, "T");
  }
  explorer.SortColumn = 0;
  explorer.SortColumns();
  // By text the order would be 1, 10, 2.
  EXPECT_EQ(Rows(explorer.ColumnList()), "1|a|T\n2|B|T\n10|b|T\n");
  explorer.SortColumn = 1;
  explorer.SortColumns();
  // Character order puts capitals first: "B" (66), "a" (97), "b" (98), hence rows 2, 1, 10.
  EXPECT_EQ(Rows(explorer.ColumnList()), "2|B|T\n1|a|T\n10|b|T\n");
}

}  // namespace
