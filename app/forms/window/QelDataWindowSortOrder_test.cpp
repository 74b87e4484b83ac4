// The sort orders of a data window: the list of its table's indexes as the
// engine defines them, the box and its 20 rows, setting an order by name,
// by the box's entry and through "Sortierung festlegen".
#include "app/forms/window/QelDataWindowSortOrder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "app/forms/dialogs/QelIndexDialog.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Checks the sort order functions on a data window whose table gets its indexes before the window
// opens. OpenWith creates the indexes through a table of its own, closes it and then opens the
// window on the data. The tests compare the box's entries with the table's IndexName and the
// record it stands on; ScopedDialogAnswerer plays the user in the dialog.
class WindowSortOrderTest : public DataWindowTest {
 protected:
  // Kunden with its indexes; the window opened over it.
  std::unique_ptr<TQelDataWindow> OpenWith(const std::vector<std::tuple<std::string, std::string, TIndexOptions>>& indexes) {
    {
      auto table = NewTable();
      table->Open();
      for (const auto& [name, fields, options] : indexes) table->AddIndex(name, fields, options);
      table->Close();
    }
    auto window = NewWindow();
    window->OpenDataSets();
    // QelSortOrderList reads the definitions the table object holds, so they are brought up to
    // date here, before a test asks for the list.
    window->MainTable()->UpdateIndexDefs();
    return window;
  }
  static std::vector<std::string> Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
  }
};

TEST_F(WindowSortOrderTest, TheListShowsEachIndexByItsFieldsAndTheBoxHasTheNaturalOrderFirst) {
  // The engine takes "Ort;Preis" with a semicolon, while the list shows "Ort, Preis"; the
  // descending and unique options leave no trace in the shown text.
  auto window = OpenWith({{"ByName", "Name", 0}, {"ByOrtPreis", "Ort;Preis", ixDescending}, {"ByNr", "Nr", ixUnique}});
  EXPECT_EQ(QelSortOrderList(*window->MainTable()), (std::vector<std::string>{"Name", "Ort, Preis", "Nr"}));
  QComboBox box;
  QelFillSortOrderBox(box, *window->MainTable());
  EXPECT_EQ(Items(box), (std::vector<std::string>{"[Unsortiert]", "Name", "Ort, Preis", "Nr"}));
  // One unsorted entry and three indexes make four rows, below the limit of 20, so the box drops
  // down exactly as many rows as it has.
  EXPECT_EQ(box.maxVisibleItems(), 4);
}

TEST_F(WindowSortOrderTest, MoreThanTwentyIndexesDropDownTwentyRows) {
  std::vector<std::tuple<std::string, std::string, TIndexOptions>> indexes;
  const char* const fields[] = {"Name", "Ort", "Nr", "Preis"};
  // Index I0 is "Name;Ort" and I4 "Name;Nr"; from I12 on the indexes are descending.
  for (int i = 0; i < 24; ++i)
    indexes.emplace_back("I" + std::to_string(i), std::string(fields[i % 4]) + ";" + fields[(i / 4 + i + 1) % 4],
                         i >= 12 ? ixDescending : 0);
  auto window = OpenWith(indexes);
  QComboBox box;
  QelFillSortOrderBox(box, *window->MainTable());
  EXPECT_EQ(box.count(), 25);
  EXPECT_EQ(box.maxVisibleItems(), 20);
}

TEST_F(WindowSortOrderTest, SettingAnOrderByNameByEntryAndByTheDialog) {
  auto window = OpenWith({{"ByName", "Name", 0}, {"ByPreis", "Preis", 0}});
  VlnDataSet::TVlnTable& table = *window->MainTable();
  QComboBox box;
  QelFillSortOrderBox(box, table);

  // Preis: Berger 5 before Albrecht 21.
  QelSetSortOrder(*window, "bypreis", &box);
  // ByPreis is the second definition, so its entry is 2.
  EXPECT_EQ(box.currentIndex(), 2);
  EXPECT_EQ(table.IndexName(), "ByPreis");
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Berger");
  QelSetSortOrder(*window, "Fehlt", &box);
  EXPECT_EQ(box.currentIndex(), 0) << "an unknown name shows the natural order's entry";
  EXPECT_EQ(table.IndexName(), "ByPreis") << "and leaves the order";
  QelApplySortEntry(*window, 0);
  EXPECT_EQ(table.IndexName(), "");
  // With two definitions the highest entry is 2; 9 is ignored and the natural order set just
  // before stays.
  QelApplySortEntry(*window, 9);
  EXPECT_EQ(table.IndexName(), "");

  // The cases build on each other: the first sets ByName, the next two must leave it standing, and
  // the last goes back to the natural order.
  struct Case {
    int row;  // -1: none selected
    bool ok;
    std::string index;
    int shown;
  } cases[] = {
      {1, true, "ByName", 1},
      {2, false, "ByName", 1},  // cancelled
      {-1, true, "ByName", 1},  // OK without an entry changes nothing
      {0, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::string caption;
    // Neither a row nor the -1 of an empty selection, so the check below fails if the dialog never
    // came up.
    int selected = -2;
    std::vector<std::string> listed;
    ScopedDialogAnswerer answer([&](QDialog& d) {
      auto& dialog = dynamic_cast<TQelIndexDialog&>(d);
      caption = d.windowTitle().toStdString();
      selected = dialog.IndexList()->currentRow();
      for (int i = 0; i < dialog.IndexList()->count(); ++i) listed.push_back(dialog.IndexList()->item(i)->text().toStdString());
      dialog.IndexList()->setCurrentRow(c.row);
      if (c.row < 0) dialog.IndexList()->clearSelection();
      if (c.ok)
        d.accept();
      else
        d.reject();
    });
    const int before = box.currentIndex();
    QelChooseSortOrder(*window, &box);
    EXPECT_EQ(caption, "Sortierung festlegen");
    EXPECT_EQ(selected, before) << "the box's entry is selected";
    EXPECT_EQ(listed, (std::vector<std::string>{"[Unsortiert]", "Name", "Preis"}));
    EXPECT_EQ(table.IndexName(), c.index);
    EXPECT_EQ(box.currentIndex(), c.shown);
  }
}

}  // namespace
