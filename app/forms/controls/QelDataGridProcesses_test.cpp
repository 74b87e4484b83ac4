// A grid shows the first records of a table while another process deletes
// and changes records in view.  After a refresh no deleted row and no stale
// value shows, and the current record is a live one.  The other process is
// a real one (forked, engine only), driven through pipes.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/testsupport/EngineChildProcess.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Process B: 'd' deletes the records numbered 3 and 4, 'c' renames number 5.
char RunCommand(char command) {
  // Failures come back as '9' instead of an exception, so the parent's assertion on the reply
  // catches them. A command other than 'd' or 'c', such as the 's' from SetUp, only opens the
  // table and walks it.
  try {
    TTableDataSet rows("Zeilen");
    rows.SetDatabaseName("Db");
    rows.Open();
    for (rows.First(); !rows.Eof();) {
      const int64_t nr = rows.FieldByName("Nr")->AsInteger();
      if (command == 'd' && (nr == 3 || nr == 4)) {
        rows.Delete();
        // Skips Next because the delete has already brought up the following record; stepping
        // again after deleting 3 would pass over 4.
        continue;
      }
      if (command == 'c' && nr == 5) {
        rows.Edit();
        rows.FieldByName("Name")->SetAsString("Geändert");
        rows.Post();
      }
      rows.Next();
    }
    return '0';
  } catch (const std::exception&) {
    return '9';
  }
}

// Fixture with a 30-record table shown in a grid here and a child process working on the same
// database path.
class DataGridProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.File("db");
    // Created before the engine starts in this process, so the forked child does not inherit a
    // running one.
    child_ = std::make_unique<TEngineChildProcess>(path_, RunCommand);
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    const int32_t maker = VlnCreateSession(path_.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path_.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = ConnectTestDatabase(path_);
    table_ = std::make_unique<VlnDataSet::TVlnTable>();
    table_->SetDatabaseName("Db");
    table_->SetTableName("Zeilen");
    table_->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table_->FieldDefsVln().Add("Name", dtString, false, 20);
    table_->CreateTable();
    table_->Open();
    // More records than the test needs in view, so later ones can move up when two are deleted.
    for (int i = 1; i <= 30; ++i) {
      table_->Append();
      table_->FieldByName("Nr")->SetAsInteger(i);
      table_->FieldByName("Name")->SetAsString("Zeile " + std::to_string(i));
      table_->Post();
    }
    // Appending leaves the cursor at the end; the test counts on the view starting at record 1.
    table_->First();
    source_.SetDataSet(table_.get());
    grid_ = std::make_unique<TQelDataGrid>(TQelControlRequest{&host_, &host_, nullptr, false});
    grid_->resize(400, 300);
    grid_->Model()->AddColumn({"Nr", "Nr", 60, Qt::AlignRight | Qt::AlignVCenter, nullptr});
    grid_->Model()->AddColumn({"Name", "Name", 120, Qt::AlignLeft | Qt::AlignVCenter, nullptr});
    grid_->SetDataSource(&source_);
    host_.resize(500, 400);
    host_.show();
    grid_->show();
    // Lets pending show and resize events run before a test reads the number of rows in view.
    QApplication::processEvents();
    ASSERT_EQ(Tell('s'), '0');
  }
  // Runs even when an assertion in SetUp failed. Users go before what they use: the child, the
  // grid, the table, the database, and the engine last.
  void TearDown() override {
    if (child_) {
      EXPECT_EQ(child_->Quit(), 0);
    }
    grid_.reset();
    source_.SetDataSet(nullptr);
    table_.reset();
    database_.reset();
    VlnEndEngineInterface();
  }
  char Tell(char command) { return child_->Tell(command); }
  // Reads the column's texts from the model, only for the rows in its window, so index 0 is the
  // top row in view.
  std::vector<std::string> Shown(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < grid_->Model()->rowCount(); ++row) texts.push_back(grid_->Model()->CellText(row, column));
    return texts;
  }

  TempDir temp_;
  std::string path_;
  std::unique_ptr<TEngineChildProcess> child_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<VlnDataSet::TVlnTable> table_;
  TDataSource source_;
  TQelTestFormHost host_;
  std::unique_ptr<TQelDataGrid> grid_;
};

TEST_F(DataGridProcessesTest, AfterARefreshNoDeletedRowOrStaleValueShowsAndTheFocusIsOnALiveRecord) {
  const int inView = grid_->Model()->rowCount();
  // Six rows put records 1 to 6 in view, so 3, 4 and 5 are shown before the other process touches
  // them.
  ASSERT_GE(inView, 6);
  table_->MoveBy(1);  // record 2, which stays
  ASSERT_EQ(Shown(0)[2], "3");
  ASSERT_EQ(Tell('d'), '0');
  ASSERT_EQ(Tell('c'), '0');
  // Tell returns with the child's reply, so both changes are complete before this refresh.
  table_->Refresh();
  const std::vector<std::string> numbers = Shown(0);
  EXPECT_EQ(std::find(numbers.begin(), numbers.end(), "3"), numbers.end());
  EXPECT_EQ(std::find(numbers.begin(), numbers.end(), "4"), numbers.end());
  const std::vector<std::string> names = Shown(1);
  // Record 5 is searched for because its row shifts: with 3 and 4 gone the numbers run 1, 2, 5,
  // and it moves from row 4 to row 2.
  const auto five = std::find(numbers.begin(), numbers.end(), "5");
  ASSERT_NE(five, numbers.end());
  EXPECT_EQ(names[static_cast<size_t>(five - numbers.begin())], "Geändert");
  // Records from below the window must have filled the two freed rows.
  EXPECT_EQ(grid_->Model()->rowCount(), inView);
  // The current record is live and the view's current row shows it.
  EXPECT_EQ(table_->FieldByName("Nr")->AsInteger(), 2);
  EXPECT_EQ(grid_->Model()->CellText(grid_->Model()->ActiveRow(), 0), "2");
  EXPECT_GT(table_->GetCurrentRecordNo(), 0);
}

}  // namespace
