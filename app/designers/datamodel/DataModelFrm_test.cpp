// The data model window over real tables: frame layout at two widths, the
// wheel, rebuilding after a table left or was renamed, the actions and
// where each command goes, and the repair.
#include "app/designers/datamodel/DataModelFrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/datamodel/QelTableLinkDialog.h"
#include "app/designers/datamodel/TableElementsFrm.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/KillLoop.h"

namespace {

// Gives each test a fresh database in a temporary directory, real tables in it and a window over
// them. Tests change list_ and then show or rebuild the window, which is when it takes notice.
class DataModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    path_ = temp_.File("db");
    // A raw engine session creates the database and is freed again before the component connects
    // to the same path.
    const int32_t maker = VlnCreateSession(path_.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path_.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = std::make_unique<TVlnDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(path_);
    database_->SetConnected(true);
    window_ = std::make_unique<TDataModelFrm>();
    window_->ProjectDatabase = database_.get();
    // The window keeps the address of the vector, so later changes to list_ need no second
    // SetTables, just a rebuild.
    window_->SetTables(&list_);
  }
  void TearDown() override {
    // Taken down against the order of use: the window first, as its frames point at tables, then
    // the tables, then their database, and the engine last.
    window_.reset();
    tables_.clear();
    database_.reset();
    VlnEndEngineInterface();
    // The manager is process-wide and a test's lambda captures its own locals, so it must not
    // outlive the test.
    SetDataModelIndexManager({});
  }
  // Creates an open level 5 table with two fields and the given number of numbered rows. The
  // fixture owns it and list_ borrows it. The returned reference stays good when more tables are
  // added, because the vector moves the unique_ptr and not the table. No frame appears until the
  // next rebuild.
  VlnDataSet::TVlnTable& AddTable(const std::string& name, int rows = 3) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= rows; ++i) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      table->FieldByName("Name")->SetAsString("Zeile " + std::to_string(i));
      table->Post();
    }
    list_.push_back(table.get());
    tables_.push_back(std::move(table));
    return *tables_.back();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (TTableElementsFrm* frame : window_->Frames()) captions.push_back(frame->Caption().toStdString());
    return captions;
  }
  // Positions are relative to the canvas, so scrolling does not change them.
  std::vector<std::pair<int, int>> Places() const {
    std::vector<std::pair<int, int>> places;
    for (TTableElementsFrm* frame : window_->Frames()) places.emplace_back(frame->x(), frame->y());
    return places;
  }
  // Resized before it is shown because the rebuild in showEvent arranges by the current width. On
  // a window already visible show() does nothing, and the caller has to arrange the frames itself.
  void ShowAt(int width, int height = 400) {
    window_->resize(width, height);
    window_->show();
    QApplication::processEvents();
  }
  // Reads every file of the database directory in binary, keyed by file name, so that two
  // snapshots can be compared byte for byte.
  std::map<std::string, std::string> FileBytes() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }

  TempDir temp_;
  std::string path_;
  std::unique_ptr<TVlnDatabase> database_;
  std::vector<std::unique_ptr<VlnDataSet::TVlnTable>> tables_;
  // Not owning: a test may also enter a table that lives on its own stack.
  std::vector<TComponent*> list_;
  std::unique_ptr<TDataModelFrm> window_;
};

// Columns are 274 apart (5, 279, 553) and rows 225 (5, 230), the frame height of 220 plus a gap of
// 5. A third column starts at 553 and its 244 of content alone reach 797, so 800 still gives two
// columns while 830 gives three.
TEST_F(DataModelTest, FramesAreLaidOutByTheWindowWidth) {
  for (const char* name : {"Kunden", "Artikel", "Auftrag", "Lager"}) AddTable(name);
  struct Case {
    int width;
    std::vector<std::pair<int, int>> places;
  } cases[] = {
      {800, {{5, 5}, {279, 5}, {5, 230}, {279, 230}}},
      {830, {{5, 5}, {279, 5}, {553, 5}, {5, 230}}},
  };
  for (const Case& c : cases) {
    ShowAt(c.width);
    // Needed in the second round, where the window is already visible and no showEvent rebuilds
    // it.
    window_->ArrangeFrames();
    EXPECT_EQ(Places(), c.places) << c.width;
    for (TTableElementsFrm* frame : window_->Frames()) {
      // contentsRect leaves out the border while height() includes it, matching the way
      // ArrangeFrames uses the two constants.
      EXPECT_EQ(frame->contentsRect().width(), 244);
      EXPECT_EQ(frame->height(), 220);
    }
  }
  // The tables were created in mixed case; captions show the base name in capitals.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"KUNDEN", "ARTIKEL", "AUFTRAG", "LAGER"}));
  EXPECT_EQ(window_->windowTitle().toStdString(), "Datenmodell");
  // The columns with the engine's type descriptions.
  QTreeWidget* columns = window_->Frames()[0]->TableElementsListView();
  ASSERT_EQ(columns->topLevelItemCount(), 2);
  EXPECT_EQ(columns->topLevelItem(0)->text(0).toStdString(), "Nr");
  EXPECT_EQ(columns->topLevelItem(1)->text(0).toStdString(), "Name");
  EXPECT_FALSE(columns->topLevelItem(1)->text(1).isEmpty());
  EXPECT_EQ(columns->headerItem()->text(1).toStdString(), "Datentyp");
  // Focus and selection are both put on the second frame, so that the picture and the widget dump
  // are taken in a defined state.
  window_->Frames()[1]->TableElementsListView()->viewport()->setFocus();
  window_->SelectFrame(window_->Frames()[1]);
  EXPECT_TRUE(MatchesGolden(GrabWidget(window_.get()), "DataModelWindow830"));
  EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(window_.get()), "DataModelWindow830"));
}

TEST_F(DataModelTest, ThreeWheelEventsDownScroll120) {
  // Eight frames in two columns make four rows with tops at 5, 230, 455 and 680, so the canvas is
  // 905 high against a window of 300.
  for (int i = 0; i < 8; ++i) AddTable("T" + std::to_string(i));
  ShowAt(800, 300);
  QWidget* viewport = window_->ScrollBox()->viewport();
  QScrollBar* bar = window_->ScrollBox()->verticalScrollBar();
  // Guarantees room beyond the expected 120; otherwise the end of the bar could cut the value off
  // and distort the result.
  ASSERT_GE(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 0);
  // Three very different deltas, 615 in total, must scroll 120 together: the distance does not
  // follow the size of the delta.
  for (const int delta : {-120, -15, -480}) {
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  EXPECT_EQ(bar->value(), 120);
  QWheelEvent up(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &up);
  // One event up takes 40 off again, from 120 to 80.
  EXPECT_EQ(bar->value(), 80);
  window_->ArrangeFrames();
  EXPECT_EQ(bar->value(), 0) << "arranging scrolls back";
}

TEST_F(DataModelTest, RebuildFollowsTheTableList) {
  AddTable("Kunden");
  AddTable("Artikel");
  VlnDataSet::TVlnTable& last = AddTable("Auftrag");
  // Has a name but is never created or opened on disk; being a TVlnTable in the list is enough to
  // get a frame.
  VlnDataSet::TVlnTable relation;
  relation.SetDatabaseName("Db");
  relation.SetTableName("Kunden_Artikel.rel");
  list_.push_back(&relation);
  ShowAt(800);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"KUNDEN", "ARTIKEL", "AUFTRAG", "KUNDEN_ARTIKEL.REL"}));
  ASSERT_EQ(window_->SelectedFrame(), window_->Frames().back()) << "the last frame ends up selected";
  EXPECT_TRUE(window_->SelectedFrame()->TitleActive());
  // The selected frame's table leaves the list: its frame goes, and the
  // last remaining frame is selected.
  list_.pop_back();
  // The deleted frame was the selected one, so the rebuild falls back to the last frame left.
  window_->RebuildTableFrames();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"KUNDEN", "ARTIKEL", "AUFTRAG"}));
  EXPECT_EQ(window_->SelectedFrame(), window_->Frames().back());
  // A click into another frame selects it; the title bars follow.
  TTableElementsFrm* first = window_->Frames()[0];
  // Sent to the viewport, which is the widget that receives the mouse in a list view; the frame's
  // OnActivate then leads to SelectFrame.
  QTest::mouseClick(first->TableElementsListView()->viewport(), Qt::LeftButton);
  EXPECT_EQ(window_->SelectedFrame(), first);
  EXPECT_TRUE(first->TitleActive());
  EXPECT_FALSE(window_->Frames().back()->TitleActive());
  // A frame not selected leaves: the selection stays.
  list_.erase(std::find(list_.begin(), list_.end(), &last));
  // The table itself still exists in tables_; leaving the list is what removes its frame.
  window_->RebuildTableFrames();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"KUNDEN", "ARTIKEL"}));
  EXPECT_EQ(window_->SelectedFrame(), first);
}

TEST_F(DataModelTest, TableActionsAreEnabledWhileAFrameIsSelected) {
  // Shown with an empty list, so the rebuild finds nothing to select.
  ShowAt(800);
  std::vector<QAction*> tableActions = {window_->IndexesAction(),  window_->EditStructureAction(),
                                        window_->FullTextAction(), window_->LinksAction(),
                                        window_->RenameAction(),   window_->RepairAction()};
  for (QAction* action : tableActions) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(window_->ViewStructureAction()->isEnabled());
  EXPECT_TRUE(window_->ArrangeAction()->isEnabled());
  AddTable("Kunden");
  window_->RebuildTableFrames();
  for (QAction* action : tableActions) EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  list_.clear();
  // Covers the way back: with no frame left to select, the UpdateActions at the end of the rebuild
  // has to disable the actions.
  window_->RebuildTableFrames();
  for (QAction* action : tableActions) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_EQ(window_->IndexesAction()->statusTip().toStdString(), "Öffnet die Indexverwaltung");
}

// Every command reaches its callback with the selected table's base name,
// the index manager with the table, the link dialog with the project
// database; only OK in the link dialog reports changed links.
TEST_F(DataModelTest, CommandsReachTheirHandlers) {
  VlnDataSet::TVlnTable& kunden = AddTable("Kunden");
  ShowAt(800);
  std::vector<std::string> calls;
  // Makes a callback that notes its label and the table name, so a single vector shows both which
  // handler ran and in what order.
  auto record = [&](const char* what) {
    return [&calls, what](QObject* sender, const std::string& name) {
      EXPECT_NE(sender, nullptr);
      calls.push_back(std::string(what) + " " + name);
    };
  };
  window_->ViewTableStructure = record("view");
  window_->EditTableStructure = record("edit");
  window_->CreateFullTextIndex = record("fulltext");
  // Carries out a real rename on the same component and reopens it. Rename() reads the name back
  // from the table afterwards, which is why the caption is expected to become KUNDEN2 without a
  // rebuild.
  window_->RenameTable = [&](QObject*, const std::string& name) {
    calls.push_back("rename " + name);
    kunden.Close();
    kunden.RenameTable("Kunden2");
    kunden.SetTableName("Kunden2");
    kunden.Open();
  };
  window_->LinksChanged = [&](QObject*) { calls.push_back("links"); };
  VlnDataSet::TVlnTable* managed = nullptr;
  SetDataModelIndexManager([&](QWidget* owner, VlnDataSet::TVlnTable& table) {
    EXPECT_EQ(owner, window_.get());
    managed = &table;
  });
  window_->ViewStructureAction()->trigger();
  window_->EditStructureAction()->trigger();
  QTreeWidget* columns = window_->Frames()[0]->TableElementsListView();
  // Raises the double-click signal directly; it accounts for the second "edit KUNDEN" in the
  // expected calls.
  emit columns->itemDoubleClicked(columns->topLevelItem(0), 0);
  window_->FullTextAction()->trigger();
  window_->IndexesAction()->trigger();
  EXPECT_EQ(managed, &kunden);
  {
    std::vector<std::string> titles;
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      titles.push_back(dialog.windowTitle().toStdString());
      auto& links = dynamic_cast<TQelTableLinkDialog&>(dialog);
      EXPECT_EQ(links.Database, database_.get());
      // The title is pushed before the test, so the size is 1 in the first dialog, which is
      // cancelled, and 2 in the second, which gets OK. That leaves a single "links" in calls.
      QTest::mouseClick(titles.size() == 1 ? links.CancelBtn() : links.OKBtn(), Qt::LeftButton);
    });
    window_->LinksAction()->trigger();
    window_->LinksAction()->trigger();
    EXPECT_EQ(titles, (std::vector<std::string>{"Tabellen verknüpfen", "Tabellen verknüpfen"}));
  }
  window_->RenameAction()->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"view KUNDEN", "edit KUNDEN", "edit KUNDEN", "fulltext KUNDEN", "links",
                                             "rename KUNDEN"}));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"KUNDEN2"}));
  // Without a selected frame the commands do nothing.
  list_.clear();
  window_->RebuildTableFrames();
  calls.clear();
  managed = nullptr;
  // Called as methods because a disabled QAction ignores trigger(); this way the guards inside the
  // commands are reached.
  window_->ViewStructure();
  window_->EditStructure();
  window_->RunFullTextWizard();
  window_->ShowIndexes();
  window_->Rename();
  window_->EditLinks();
  window_->Repair();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(managed, nullptr);
}

TEST_F(DataModelTest, RepairRebuildsALevel5TableAsLevel5) {
  VlnDataSet::TVlnTable& table = AddTable("Kunden", 25);
  ShowAt(800);
  {
    // Cancel on the question: nothing is touched.
    const std::map<std::string, std::string> before = FileBytes();
    // Limited to this block, so the Cancel answer is gone before the second run installs OK.
    ScopedMessageAnswers answers({idCancel});
    window_->RepairAction()->trigger();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Bestätigen");
    EXPECT_EQ(answers.Asked()[0].text.toStdString(),
              "Die Tabelle KUNDEN wird neu aufgebaut. Dieser Vorgang kann je nach Größe der Tabelle mehrere Minuten "
              "dauern.");
    EXPECT_EQ(answers.Asked()[0].buttons, mbOKCancel);
    EXPECT_EQ(FileBytes(), before);
  }
  ScopedMessageAnswers answers({idOK});
  window_->RepairAction()->trigger();
  // A failed AlterTable would bring up a second message, so exactly one means the repair went
  // through.
  ASSERT_EQ(answers.Asked().size(), 1u) << "no failure shown";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";
  // The component must come out of the repair open, with all 25 records and still at level 5.
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 25);
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  ASSERT_EQ(VlnGetTableHeader(table.RelationHandle(), header.data()), 0);
  EXPECT_EQ(table.TableLevel(), 5);
}

// The repair is the table restructured onto its own layout; killed at any
// moment in another process, it leaves the table whole: level 5, its
// columns and every record.
TEST_F(DataModelTest, ARepairKilledAtARandomMomentLeavesTheTableWholeInItsLayout) {
  const int records = EnvironmentCount("VLN_RESTRUCTURE_RECORDS", 300);
  VlnDataSet::TVlnTable& table = AddTable("Kunden", records);
  ASSERT_EQ(table.TableLevel(), 5);
  // Closed here and dropped from the idle tables, so this process does not hold the table while
  // the child restructures it.
  table.Close();
  database_->CloseIdleTables();
  // Level, columns with their types, and the records, as the engine reads
  // them in this process.
  const auto read = [this] {
    VlnDataSet::TVlnTable check;
    check.SetDatabaseName("Db");
    check.SetTableName("Kunden");
    check.Open();
    std::vector<std::string> state = {std::to_string(check.TableLevel())};
    for (int i = 0; i < check.FieldCount(); ++i)
      state.push_back(check.Fields()[i]->FieldName() + ":" +
                      std::to_string(static_cast<int>(check.Fields()[i]->DataType())));
    for (check.First(); !check.Eof(); check.Next())
      state.push_back(check.FieldByName("Nr")->AsString() + "|" + check.FieldByName("Name")->AsString());
    check.Close();
    // Releases the table after each reading too, since the next child has to restructure it again.
    database_->CloseIdleTables();
    return state;
  };
  const std::vector<std::string> whole = read();
  // One entry for the level, two for the fields and one per record: 303 with the default of 300.
  ASSERT_EQ(whole.size(), 3u + static_cast<size_t>(records));
  const std::string path = path_;
  KillLoop loop;
  // What the window's repair does, in a process of its own.
  loop.child = [path](char) {
    // Captures the path by value and builds its own database component, sharing no object of the
    // fixture.
    return [path](ThvChildProcess& self) {
      TVlnDatabase database;
      database.SetDatabaseName("Reparatur");
      database.SetLocation(path);
      database.SetConnected(true);
      VlnDataSet::TVlnTable repaired;
      repaired.SetDatabaseName("Reparatur");
      repaired.SetTableName("Kunden");
      repaired.Open();
      // Sent after the table is open and before the restructure begins.
      self.Send('b');
      try {
        repaired.AlterTable();
      } catch (const std::exception&) {
        // The exit codes tell the outcomes apart: 3 for an exception, 4 for a wrong level
        // afterwards, 0 for success.
        return 3;
      }
      return repaired.TableLevel() == 5 ? 0 : 4;
    };
  };
  // Answers 'A' if level, columns and records all equal the first reading. A difference or an
  // exception while reading fills problem and returns 0.
  loop.inspect = [&](int, std::string& problem) -> char {
    try {
      const std::vector<std::string> now = read();
      if (now == whole) return 'A';
      problem = "the table differs: " + std::to_string(now.size()) + " entries, level " + now.front();
    } catch (const std::exception& e) {
      problem = e.what();
    }
    return 0;
  };
  KillLoopResult result;
  RunKillLoop(loop, EnvironmentCount("VLN_CRASH_ITERATIONS", 6), 'A', result);
}

// The table open in a data window as well (a second component on it): the
// engine refuses to restructure, the refusal is shown, and the table's
// files stay as they were.
TEST_F(DataModelTest, ARepairRefusedByTheEngineShowsWhyAndChangesNothing) {
  VlnDataSet::TVlnTable& table = AddTable("Kunden", 25);
  // Closed (with its relation) and opened again, so that nothing of the
  // appends is left to be written later.
  table.Close();
  database_->CloseIdleTables();
  table.Open();
  VlnDataSet::TVlnTable dataWindow;
  dataWindow.SetDatabaseName("Db");
  dataWindow.SetTableName("Kunden");
  dataWindow.Open();
  ShowAt(800);
  // Taken after both components have opened the table, so that only changes made by the repair
  // attempt can show up.
  const std::map<std::string, std::string> before = FileBytes();
  ScopedMessageAnswers answers({idOK});
  window_->RepairAction()->trigger();
  // The first message is the question answered with OK, the second the error from the catch block
  // in Repair.
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].caption.toStdString(), "Fehler");
  EXPECT_FALSE(answers.Asked()[1].text.isEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  std::map<std::string, std::string> after = FileBytes();
  // This file is left out on both sides, so neither its content nor its presence affects the
  // comparison.
  for (auto* files : {&after}) files->erase("Kunden.net");
  std::map<std::string, std::string> expected = before;
  expected.erase("Kunden.net");
  for (const auto& [name, bytes] : expected) {
    std::string differ;
    // Builds a hint for the failure message, offset:before>after, so "12:0>5" means byte 12 went
    // from 0 to 5. It covers the common length alone and stops adding once 200 characters are
    // reached; a change in length shows in the sizes printed beside it.
    for (size_t i = 0; i < std::min(bytes.size(), after[name].size()) && differ.size() < 200; ++i)
      if (bytes[i] != after[name][i])
        differ += std::to_string(i) + ":" + std::to_string(static_cast<uint8_t>(bytes[i])) + ">" +
                  std::to_string(static_cast<uint8_t>(after[name][i])) + " ";
    EXPECT_TRUE(after[name] == bytes) << name << " " << bytes.size() << "/" << after[name].size() << " " << differ;
  }
  // After the loop each expected name is present in after, so a larger count means that the
  // attempt left an additional file behind.
  EXPECT_EQ(after.size(), expected.size());
  EXPECT_TRUE(table.Active());
  // The second component must still be able to work with the table after the refusal.
  EXPECT_EQ(dataWindow.RecordCount(), 25);
}

}  // namespace
