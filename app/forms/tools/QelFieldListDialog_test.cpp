// The field chooser over real tables.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <iostream>

#include "app/forms/tools/QelFieldListDialog.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "components/testsupport/MemoryDataSet.h"

namespace {

// Supplies closed table components for the chooser to open, and a helper that marks entries by
// real mouse clicks.
class FieldListDialogTest : public EngineDataSetTest {
 protected:
  // A closed component on a new table with the fields.
  std::unique_ptr<VlnDataSet::TVlnTable> MakeTable(const std::string& name, const std::vector<std::string>& fields) {
    {
      // The inner scope destroys the component that created the table, so the caller gets a fresh
      // one that has never been open.
      auto maker = Component(name);
      for (const std::string& field : fields) maker->FieldDefsVln().Add(field, dtString, false, 20);
      maker->CreateTable();
    }
    return Component(name);
  }

  std::unique_ptr<VlnDataSet::TVlnTable> Component(const std::string& name) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    return table;
  }

  // The list takes mouse events on its viewport, and visualItemRect is in viewport coordinates.
  // The dialog has to be on screen first, so that the rows are laid out.
  static void ClickEntry(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
};

TEST_F(FieldListDialogTest, ATableWithoutFieldsGivesAnEmptyChooser) {
  // The engine makes no table without columns; a data set without fields
  // stands in for one.
  auto table = std::make_unique<TMemoryDataSet>(std::vector<TMemoryDataSet::Column>{});
  TQelFieldListDialog dialog;
  dialog.SetTable(table.get());
  EXPECT_EQ(dialog.Table(), table.get());
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(dialog.FieldListBox()->count(), 0);
  EXPECT_EQ(dialog.GetSelCount(), 0);
  // A value the chooser could not have produced shows that GetSelected left the text alone.
  QString text = "vorher";
  dialog.GetSelected(0, text);
  EXPECT_EQ(text.toStdString(), "vorher");
}

TEST_F(FieldListDialogTest, TheTableIsOpenedAndItsFieldsListedInOrder) {
  auto table = MakeTable("Kunden", {"Name", "Ort", "Größe", "Telefon"});
  auto other = MakeTable("Orte", {"Land"});
  // Without this check, finding the table active below would not prove that SetTable opened it.
  ASSERT_FALSE(table->Active());
  TQelFieldListDialog dialog;
  // The first table's "Land" must be gone after the second call, which shows that the list is
  // replaced and not extended.
  dialog.SetTable(other.get());
  dialog.SetTable(table.get());
  EXPECT_TRUE(table->Active());
  QStringList names;
  for (int i = 0; i < dialog.FieldListBox()->count(); ++i) names << dialog.FieldListBox()->item(i)->text();
  EXPECT_EQ(names, (QStringList{"Name", "Ort", QString::fromUtf8("Größe"), "Telefon"}));
  EXPECT_EQ(dialog.GetSelCount(), 0);
}

TEST_F(FieldListDialogTest, MarkedEntriesAreCountedAndReadInListOrder) {
  auto table = MakeTable("Kunden", {"Name", "Ort", "Größe", "Telefon"});
  TQelFieldListDialog dialog;
  dialog.SetTable(table.get());
  dialog.show();
  // The clicks below need the rows' final positions, so the test waits for the window to appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Marked out of order; read back in the list's order.
  ClickEntry(dialog.FieldListBox(), 3);
  ClickEntry(dialog.FieldListBox(), 1);
  ASSERT_EQ(dialog.GetSelCount(), 2);
  // Rows 1 and 3 are marked, so 0 gives "Ort" and 1 gives "Telefon". From 2 on there is no such
  // mark, and the text keeps its "alt".
  struct Case {
    int n;
    const char* text;
  } cases[] = {{0, "Ort"}, {1, "Telefon"}, {2, "alt"}, {5, "alt"}};
  for (const Case& c : cases) {
    QString text = "alt";
    dialog.GetSelected(c.n, text);
    EXPECT_EQ(text.toStdString(), c.text) << c.n;
  }
  // A second click takes the mark away again.
  ClickEntry(dialog.FieldListBox(), 3);
  // Only "Ort" is still marked, so index 1, valid a moment ago, is now out of range.
  EXPECT_EQ(dialog.GetSelCount(), 1);
  QString text = "alt";
  dialog.GetSelected(1, text);
  EXPECT_EQ(text.toStdString(), "alt");
}

TEST_F(FieldListDialogTest, OkAndCancelAndTheLayout) {
  auto table = MakeTable("Kunden", {"Name", "Ort"});
  TQelFieldListDialog dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Dialog");
  EXPECT_TRUE(dialog.OKBtn()->isDefault());
  EXPECT_EQ(dialog.minimumSize(), QSize(368, 300));
  EXPECT_TRUE(dialog.isSizeGripEnabled());
  EXPECT_EQ(dialog.FieldListBox()->selectionMode(), QAbstractItemView::MultiSelection);
  dialog.setWindowTitle("Feldinhalte kopieren");
  dialog.SetTable(table.get());
  // Set up before the dialog runs, because QelExecDialog returns only once the dialog is answered;
  // the click on OK therefore has to come from this callback.
  ScopedDialogAnswerer look([&](QDialog& d) {
    const std::string dump = DumpWidgetTree(&d);
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    // The positions are exact pixels, so a change to margins, label text, fonts or widget style
    // shows up here.
    EXPECT_EQ(dump, R"D(TQelFieldListDialog QelFieldListDialog "Feldinhalte kopieren" 368x300 visible enabled
  QListWidget FieldListBox 11,31 346x230 visible enabled
  QPushButton OKBtn "OK" 191,267 80x22 visible enabled
  QPushButton CancelBtn "Abbrechen" 277,267 80x22 visible enabled
  QLabel FieldListLabel "Markieren Sie die gewünschten Felder" 11,11 346x14 visible enabled
  QSizeGrip - 351,283 17x17 visible enabled
)D");
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Accepted);
  // The same dialog object runs a second time, this time ending through Cancel.
  ScopedDialogAnswerer cancel([&](QDialog&) { QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton); });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
  // The list follows the window's size on every side.
  dialog.show();
  // Both sizes lie above the 368x300 minimum, so neither is clamped. The extra 100 pixels each way
  // must go entirely to the list, since the label and button rows keep their height.
  dialog.resize(500, 420);
  const QRect small = dialog.FieldListBox()->geometry();
  dialog.resize(600, 520);
  const QRect large = dialog.FieldListBox()->geometry();
  EXPECT_EQ(large.topLeft(), small.topLeft());
  EXPECT_EQ(large.size(), small.size() + QSize(100, 100));
}

}  // namespace
