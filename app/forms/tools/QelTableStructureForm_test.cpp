// The table structure view over a real table of every column type.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

#include "app/forms/tools/QelTableStructureForm.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

namespace {

// Makes tables in the fixture's database and opens views over them; closed views are freed by an
// explicit call, as no event loop runs here.
class TableStructureFormTest : public EngineDataSetTest {
 protected:
  // The object is only named and pointed at the database. The caller then either adds fields and
  // creates the table, or opens the existing one, so two calls with one name give two objects for
  // the same table.
  std::unique_ptr<VlnDataSet::TVlnTable> Table(const std::string& name) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    return table;
  }

  // Qt frees a window with WA_DeleteOnClose through a posted deferred delete. Without a running
  // event loop that event has to be sent by hand, or the null checks after close() would still
  // find the window.
  static void FreeClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// One column to create and the text expected for it: type, size, required and specification go
// into the field definition, description is compared with the second list column.
struct ColumnCase {
  const char* name;
  TVlnDataType type;
  int32_t size;
  bool required;
  const char* specification;
  const char* description;
};

// The descriptions written out by hand: the type's German name, the size
// of a text, the values of a choice, the target of a link, and " U" for
// a column that may stay empty.
const ColumnCase kColumns[] = {
    {"Name", dtString, 30, false, "", "Zeichenkette mit 30 Zeichen U"},
    {"Kennung", dtString, 8, true, "", "Zeichenkette mit 8 Zeichen"},
    {"Menge", dtInteger, 0, false, "", "Integer U"},
    {"Klein", dtSmallInt, 0, false, "", "SmallInt U"},
    {"Preis", dtFloat, 0, false, "", "Float U"},
    {"Stufe", dtByte, 0, false, "", "Byte U"},
    {"Aktiv", dtBoolean, 0, false, "", "JaNein U"},
    {"Datum", dtDate, 0, false, "", "Datum U"},
    {"Notiz", dtMemo, 0, false, "", "Memo U"},
    {"Farbe", dtEnum, 0, false, "Rot,Grün,Blau", "Auswahl aus Rot,Grün,Blau U"},
    // The engine keeps every auto number required.
    {"Id", dtAutoInc, 0, false, "", "AutoNummer"},
    {"Ort", dtLink, 0, false, "Orte", "Kopplung zu Orte U"},
    {"Bild", dtBlob, 0, false, "", "Blob U"},
    {"Zeit", dtTime, 0, false, "", "Zeit U"},
    {"Orte", dtRelation, 0, false, "Orte", "Relation zu Orte U"},
    {"Stempel", dtDateTime, 0, false, "", "DatumZeit U"},
    {"Größe", dtWideString, 20, false, "", "Unicode U"},
    {"Langtext", dtWideMemo, 0, false, "", "UnicodeMemo U"},
    {"Groß", dtLargeInt, 0, false, "", "LargeInt U"},
    {"Schlüssel", dtGuid, 0, false, "", "GUID U"},
};

TEST_F(TableStructureFormTest, EveryColumnTypeWithItsNameAndDescription) {
  auto places = Table("Orte");
  // The link and relation columns name Orte as their target, so that table is made first.
  places->FieldDefsVln().Add("Name", dtString, false, 20);
  places->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  places->CreateTable();
  {
    // The inner scope ends the maker before a second object opens the same table, so the
    // definitions are read from the database and not from the object that wrote them.
    auto maker = Table("Alles");
    for (const ColumnCase& c : kColumns)
      maker->FieldDefsVln().Add(c.name, c.type, c.required, c.size).Specification = c.specification;
    maker->CreateTable();
  }
  // The definitions as the engine gives them back on open.
  auto table = Table("Alles");
  table->Open();

  auto* form = new TQelTableStructureForm;
  QPointer<TQelTableStructureForm> alive(form);
  // Shown twice: the list is filled anew, not extended.
  form->ShowTable(*table);
  form->ShowTable(*table);
  QTreeWidget* list = form->ColumnsListView();
  // An assertion, not an expectation: the loop uses the row number as index into kColumns, so a
  // longer list would read past its end.
  ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(std::size(kColumns)));
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const ColumnCase& c = kColumns[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(), c.name);
    EXPECT_EQ(list->topLevelItem(i)->text(1).toStdString(), c.description);
  }
  // The window was never closed, so WA_DeleteOnClose has not acted and the test frees it itself.
  delete form;
  EXPECT_TRUE(alive.isNull());
}

// The table has one column and no records; the single row expected at the end shows that the list
// follows the definitions, not the data.
TEST_F(TableStructureFormTest, TheWindowsLookAndAnEmptyTable) {
  auto maker = Table("Leer");
  maker->FieldDefsVln().Add("Nr", dtInteger, false, 0);
  maker->CreateTable();
  auto table = Table("Leer");
  table->Open();
  // May live on the stack only because the test never closes it: closing would have Qt delete it
  // as well.
  TQelTableStructureForm form;
  EXPECT_TRUE(form.isWindow());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  QTreeWidget* list = form.ColumnsListView();
  EXPECT_EQ(list->objectName().toStdString(), "ColumnsListView");
  EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(list->rootIsDecorated());
  ASSERT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Name");
  EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Description");
  EXPECT_EQ(list->columnWidth(0), 120);
  EXPECT_EQ(list->columnWidth(1), 200);
  EXPECT_EQ(list->toolTip().toStdString(),
            "The columns of the database table are described and can be modfied by double-clicking.");
  form.show();
  // The layout's margins are zero, so the list covers the whole window once show() has laid it
  // out.
  EXPECT_EQ(list->geometry(), form.rect());
  form.ShowTable(*table);
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "Integer U");
}

TEST_F(TableStructureFormTest, ClosingFreesTheWindowAndTheNextViewIsANewOne) {
  auto maker = Table("Kunden");
  maker->FieldDefsVln().Add("Name", dtString, false, 30);
  maker->CreateTable();
  auto table = Table("Kunden");
  table->Open();

  // QPointer turns null when the window is destroyed, which lets the test see the freeing without
  // touching a dangling pointer.
  QPointer<TQelTableStructureForm> first = QelShowTableStructure(*table);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle().toStdString(), "Kunden");
  EXPECT_EQ(first->ColumnsListView()->topLevelItemCount(), 1);
  EXPECT_TRUE(first->close());
  FreeClosedWindows();
  EXPECT_TRUE(first.isNull());

  QPointer<TQelTableStructureForm> second = QelShowTableStructure(*table);
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->ColumnsListView()->topLevelItemCount(), 1);
  // A second view beside an open one is a window of its own too.
  QPointer<TQelTableStructureForm> third = QelShowTableStructure(*table);
  EXPECT_NE(third.data(), second.data());
  second->close();
  third->close();
  FreeClosedWindows();
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(third.isNull());
}

}  // namespace
