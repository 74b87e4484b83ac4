// The grid's rows are a window over the table: opening, jumping to the end
// and changing the order each read only the records that come into view
// (counted at the data set's record fetch), and the rows in view are the
// ones SQLite gives for the same ORDER BY ... LIMIT.  The record scroll bar,
// the keys and the wheel move the data set, never the rows inside the view.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/relations/table/VlnTable.h"

namespace {

// Builds a table through the engine, shows it in a grid and checks which records the grid fetched
// and shows. A test calls Fill, MakeGrid and then table.Open, in that order: the grid is laid out
// before the data set opens, so that the window already has its row count. TCountingTable counts
// the fetches, and SQLite, given the same names, says which rows should be in view. The
// environment variable read here sets the size of the first test; a missing, zero or negative
// value falls back to the number passed in.
int RowsFromEnvironment(int fallback) {
  const char* text = std::getenv("VLN_GRID_ROWS");
  const int rows = text != nullptr ? std::atoi(text) : 0;
  return rows > 0 ? rows : fallback;
}

// The table component with its record fetches counted.
class TCountingTable : public VlnDataSet::TVlnTable {
 public:
  int Fetches = 0;

 protected:
  // Counts before the base call, so a fetch that finds no record or throws counts too.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    ++Fetches;
    return VlnDataSet::TVlnTable::GetRecord(buffer, mode, doCheck);
  }
};

// The name of row i: unique, and in an order other than the rows'.
std::string NameOfRow(int i, int rows) {
  char text[16];
  // 7919 is prime, so the names are unique unless rows is a multiple of it. With 50000 rows, row 1
  // gets N0007919 and row 7 gets 55433 % 50000, N0005433. The leading zeros make text order equal
  // number order, and the 64-bit product holds where an int would overflow, from row 271182 on.
  std::snprintf(text, sizeof text, "N%07d", static_cast<int>((static_cast<int64_t>(i) * 7919) % rows));
  return text;
}

class GridWindowTest : public EngineDataSetTest {
 protected:
  // Defines the table through the component but appends the records straight to the engine's
  // relation, under one write lock for the whole loop.
  void Fill(int rows) {
    rows_ = rows;
    table.SetDatabaseName("Db");
    table.SetTableName("Zeilen");
    table.FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table.FieldDefsVln().Add("Name", dtString, false, 12);
    table.CreateTable();
    table.AddIndex("NachName", "Name", 0);
    const int16_t relation = database->OpenTableWithLinks(u"Zeilen", u"", 15, 1);
    ASSERT_GT(relation, 0);
    auto* engine = dynamic_cast<::TVlnTable*>(VlnApi::LocalSession(Session())->GetRelation(relation & 0xFF));
    ASSERT_NE(engine, nullptr);
    std::vector<uint8_t> record(static_cast<size_t>(engine->GetRecordSize()), 0);
    engine->WriteLock();
    for (int i = 0; i < rows; ++i) {
      // One buffer serves for all records; it is zeroed so that nothing of the previous record is
      // carried over.
      std::fill(record.begin(), record.end(), uint8_t{0});
      // Nr starts at 1, so in the unsorted table it equals the record number; the scroll bar test
      // relies on that with record 150.
      engine->PutIntegerOf(record.data(), 1, i + 1, false);
      engine->PutStringOf(record.data(), 2, NameOfRow(i, rows), false);
      engine->AppendRecord(record.data(), nullptr);
    }
    engine->ReleaseWriteLock();
  }

  void MakeGrid() {
    grid = std::make_unique<TQelDataGrid>(TQelControlRequest{&host, &host, nullptr, false});
    grid->resize(400, 300);
    grid->Model()->AddColumn({"Nr", "Nr", 60, Qt::AlignRight | Qt::AlignVCenter, nullptr});
    grid->Model()->AddColumn({"Name", "Name", 120, Qt::AlignLeft | Qt::AlignVCenter, nullptr});
    host.show();
    grid->show();
    QApplication::processEvents();
    source.SetDataSet(&table);
    grid->SetDataSource(&source);
  }

  // The grid goes first since it uses the data source, then the source lets go of the table, and
  // the base class, which provides the database, comes last.
  void TearDown() override {
    grid.reset();
    source.SetDataSet(nullptr);
    table.Close();
    EngineDataSetTest::TearDown();
  }

  std::vector<std::string> ShownNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < grid->Model()->rowCount(); ++row) names.push_back(grid->Model()->CellText(row, 1));
    return names;
  }

  // The oracle: the same rows in SQLite.
  std::vector<std::string> SqliteNames(const std::string& query) const {
    sqlite3* lite = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    sqlite3_exec(lite, "CREATE TABLE Zeilen(Nr INTEGER, Name TEXT); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO Zeilen VALUES(?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < rows_; ++i) {
      const std::string name = NameOfRow(i, rows_);
      sqlite3_bind_int(insert, 1, i + 1);
      // SQLITE_TRANSIENT makes SQLite copy the text, as name lives for one turn of the loop.
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
    std::vector<std::string> names;
    sqlite3_stmt* select = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, query.c_str(), -1, &select, nullptr), SQLITE_OK);
    while (sqlite3_step(select) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
    sqlite3_close(lite);
    return names;
  }

  // Sent to the viewport, where a real wheel event arrives too; sendEvent handles it before
  // returning, so a test can check the record at once.
  void Wheel(int delta) {
    const QPointF at(20, 20);
    QWheelEvent event(at, grid->View()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->View()->viewport(), &event);
  }

  TQelTestFormHost host;
  TCountingTable table;
  TDataSource source;
  std::unique_ptr<TQelDataGrid> grid;
  int rows_ = 0;
};

// With 50000 rows, a bound of the rows in view plus 4 shows up a step that reads through the
// table. The counter is reset before each step, so the bound holds for each one by itself.
TEST_F(GridWindowTest, OpeningEndAndIndexOrderReadOnlyTheRowsInViewAndShowSqlitesRows) {
  Fill(RowsFromEnvironment(50000));
  MakeGrid();
  const int inView = grid->Model()->VisibleRows();
  ASSERT_GT(inView, 3);
  // The fetches beyond the rows in view: the spare buffer and an end probe each way.
  const int margin = 4;
  const auto limit = [&](const char* order) {
    return "SELECT Name FROM Zeilen ORDER BY " + std::string(order) + " LIMIT " + std::to_string(inView);
  };

  table.Fetches = 0;
  table.Open();
  EXPECT_LE(table.Fetches, inView + margin) << "opening";
  EXPECT_EQ(grid->Model()->rowCount(), inView);
  EXPECT_EQ(grid->View()->RecordScrollBar()->maximum(), rows_ - 1);
  EXPECT_EQ(grid->View()->RecordScrollBar()->value(), 0);

  table.Fetches = 0;
  table.SetIndexName("NachName");
  EXPECT_LE(table.Fetches, inView + margin) << "ordering by the index";
  EXPECT_EQ(ShownNames(), SqliteNames(limit("Name")));

  table.Fetches = 0;
  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_LE(table.Fetches, inView + margin) << "Ctrl+End";
  // The end of the ascending order is the start of the descending one, turned round; unique names
  // leave no ties.
  std::vector<std::string> last = SqliteNames(limit("Name DESC"));
  std::reverse(last.begin(), last.end());
  EXPECT_EQ(ShownNames(), last);
  EXPECT_EQ(grid->Model()->ActiveRow(), inView - 1);
  EXPECT_EQ(grid->View()->RecordScrollBar()->value(), rows_ - 1);
  EXPECT_EQ(grid->View()->currentIndex().row(), inView - 1);

  table.Fetches = 0;
  QTest::keyClick(grid->View(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_LE(table.Fetches, inView + margin) << "Ctrl+Home";
  EXPECT_EQ(ShownNames(), SqliteNames(limit("Name")));
  // The view never scrolled its rows: the window moved instead.
  EXPECT_EQ(grid->View()->verticalScrollBar()->value(), 0);
}

TEST_F(GridWindowTest, ScrollBarStepsMoveTheDataSetEndsGoToFirstAndLastAndTheReleasedThumbSetsTheNumber) {
  Fill(300);
  MakeGrid();
  table.Open();
  const int inView = grid->Model()->VisibleRows();
  QScrollBar* bar = grid->View()->RecordScrollBar();
  struct Step {
    QAbstractSlider::SliderAction action;
    int expectedRecNo;
  };
  // The steps build on each other from record 1. With ten rows in view they would lead to 2, 12,
  // 11, 1, 300, 300 and 1; the second 300 checks that a step past the end stays there.
  const std::vector<Step> steps = {
      {QAbstractSlider::SliderSingleStepAdd, 2},
      {QAbstractSlider::SliderPageStepAdd, 2 + inView},
      {QAbstractSlider::SliderSingleStepSub, 1 + inView},
      {QAbstractSlider::SliderPageStepSub, 1},
      {QAbstractSlider::SliderToMaximum, 300},
      {QAbstractSlider::SliderSingleStepAdd, 300},
      {QAbstractSlider::SliderToMinimum, 1},
  };
  for (const Step& step : steps) {
    bar->triggerAction(step.action);
    EXPECT_EQ(table.GetRecNo(), step.expectedRecNo) << "action " << step.action;
    EXPECT_EQ(bar->value(), step.expectedRecNo - 1) << "action " << step.action;
    EXPECT_EQ(grid->View()->currentIndex().row(), grid->Model()->ActiveRow());
  }
  // Dragging moves nothing; the release positions the data set.
  bar->setSliderDown(true);
  // Without tracking this moves the thumb but not the value, so record 1 stays active until the
  // release below. Position 149 stands for record 150.
  bar->setSliderPosition(149);
  EXPECT_EQ(table.GetRecNo(), 1);
  bar->setSliderDown(false);
  EXPECT_EQ(table.GetRecNo(), 150);
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 150);
  EXPECT_EQ(bar->value(), 149);
}

TEST_F(GridWindowTest, TheWheelMovesARecordPerNotchAndAddsUpTouchpadDeltas) {
  Fill(100);
  MakeGrid();
  table.Open();
  table.MoveBy(50);
  ASSERT_EQ(table.GetRecNo(), 51);
  struct Turn {
    std::vector<int> deltas;
    int expectedRecNo;
  };
  // The rest is carried from one entry to the next: 105 units keep record 53 active, 15 more make
  // 120 and go back to 52, and eight times -15 lead to 53 again.
  const std::vector<Turn> turns = {
      {{120}, 50},                                 // away from the user: prior
      {{-120}, 51},                                // toward the user: next
      {{-240}, 53},                                // two notches at once
      {{15, 15, 15, 15, 15, 15, 15}, 53},          // 105 units: not yet a notch
      {{15}, 52},                                  // the eighth makes one
      {{-15, -15, -15, -15, -15, -15, -15, -15}, 53},
  };
  for (const Turn& turn : turns) {
    for (int delta : turn.deltas) Wheel(delta);
    EXPECT_EQ(table.GetRecNo(), turn.expectedRecNo);
  }
  EXPECT_EQ(grid->View()->verticalScrollBar()->value(), 0);
}

TEST_F(GridWindowTest, ArrowKeysAndClicksMoveTheDataSetAndTheCurrentRowFollows) {
  Fill(100);
  MakeGrid();
  table.Open();
  grid->View()->setFocus();
  const int inView = grid->Model()->VisibleRows();
  QTest::keyClick(grid->View(), Qt::Key_Down);
  EXPECT_EQ(table.GetRecNo(), 2);
  QTest::keyClick(grid->View(), Qt::Key_PageDown);
  EXPECT_EQ(table.GetRecNo(), 2 + inView);
  QTest::keyClick(grid->View(), Qt::Key_Up);
  EXPECT_EQ(table.GetRecNo(), 1 + inView);
  // A click on another row makes its record current.
  const int activeBefore = grid->Model()->ActiveRow();
  // Two rows above the active one, or below it near the top, so the click lands on a different
  // row.
  const int target = activeBefore > 2 ? activeBefore - 2 : activeBefore + 2;
  const QRect cell = grid->View()->visualRect(grid->Model()->index(target, 0));
  // Read before the click, since the move may refill the window and put another record in that
  // row.
  const std::string clickedNr = grid->Model()->CellText(target, 0);
  QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(table.FieldByName("Nr")->AsString(), clickedNr);
  EXPECT_EQ(grid->View()->currentIndex().row(), grid->Model()->ActiveRow());
}

}  // namespace
