// The usage monitor and the statistics against a real table: a second
// process (forked before this one opens anything, engine only) opens the
// table under its own session name and id, takes the write lock, changes a
// record and keeps another one in editing.
#include "app/designers/tools/VlnTableUsageFrm.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/tools/VlnStatistikDlg.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int32_t kOtherId = 2222;

// The other process: 's' opens the table as "Kasse Beta", takes the write
// lock, changes record 2 and starts editing record 3 ('L' back); 'R' ends
// the edit and gives the lock back ('r'); 'E' ends.
int OtherProcess(ThvChildProcess& self, const std::string& path) {
  const char first = self.Receive();
  if (first == 'E') return 0;
  if (first != 's') return 2;
  if (VlnStartEngineInterface() != 0) return 3;
  const int32_t session = VlnCreateSession(path.c_str());
  std::vector<uint8_t> params(kVlnSessionParamsSize, 0);
  if (VlnGetDefaultSessionParams(session, params.data()) != 0) return 4;
  std::fill(params.begin() + 388, params.begin() + 433, 0);
  ThvMemory::WriteInteger(params.data(), 388, kOtherId);
  const std::string name = "Kasse Beta";
  std::copy(name.begin(), name.end(), params.begin() + 392);
  if (VlnSetSessionParams(session, params.data()) != 0) return 5;
  if (VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 6;
  const std::u16string table = u"Zeilen";
  const int32_t relation =
      VlnOpenTable(session, reinterpret_cast<const uint16_t*>(table.c_str()), nullptr, 15, 0, 0);
  if (relation <= 0) return 7;
  TVlnRelation* held = VlnApi::LocalSession(session)->GetRelation(relation & 0xFF);
  if (held == nullptr || held->WriteLock() < 0) return 8;
  const int32_t cursor = VlnOpenCursor(relation, "monitor");
  if (cursor <= 0) return 9;
  if (VlnGoToRecord(cursor, 2) < 0 || VlnEditRecord(cursor) != 0) return 10;
  if (VlnPostEdit(cursor) != 0) return 11;
  if (VlnGoToRecord(cursor, 3) < 0 || VlnEditRecord(cursor) != 0) return 12;
  self.Send('L');
  if (self.Receive() != 'R') return 13;
  VlnCancelEdit(cursor);
  if (held->ReleaseWriteLock() < 0) return 14;
  // The lock file's lock is given back lazily, by the unlock thread.
  if (auto* engineTable = dynamic_cast<TVlnTable*>(held)) engineTable->SyncFileLock();
  self.Send('r');
  if (self.Receive() != 'E') return 15;
  VlnCloseCursor(cursor);
  VlnFreeSession(session);
  VlnEndEngineInterface();
  return 0;
}

class TableUsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.File("db");
    const std::string path = path_;
    child_ = std::make_unique<ThvChildProcess>([path](ThvChildProcess& self) { return OtherProcess(self, path); });
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    const int32_t maker = VlnCreateSession(path_.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path_.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = std::make_unique<TVlnDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(path_);
    database_->ConnectionName = "Kasse Alpha";
    database_->SetConnected(true);
    table_ = std::make_unique<VlnDataSet::TVlnTable>();
    table_->SetDatabaseName("Db");
    table_->SetTableName("Zeilen");
    table_->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table_->FieldDefsVln().Add("Name", dtString, false, 20);
    table_->CreateTable();
    table_->Open();
    for (int i = 1; i <= 30; ++i) {
      table_->Append();
      table_->FieldByName("Nr")->SetAsInteger(i);
      table_->FieldByName("Name")->SetAsString("Zeile " + std::to_string(i));
      table_->Post();
    }
    // The write lock of the appends is given back to the lock file lazily.
    TVlnRelation* own = VlnApi::LocalSession(Session())->GetRelation(table_->RelationHandle() & 0xFF);
    ASSERT_NE(dynamic_cast<TVlnTable*>(own), nullptr);
    dynamic_cast<TVlnTable*>(own)->SyncFileLock();
  }
  int32_t Session() const { return database_->SessionHandle(); }
  void TearDown() override {
    if (child_ != nullptr) {
      if (stage_ == 1) ReleaseLock();
      child_->Send('E');
      EXPECT_EQ(child_->Join(), 0);
    }
    form_.reset();
    table_.reset();
    database_.reset();
    VlnEndEngineInterface();
  }
  // Starts the other process's part and waits for its lock.
  void OtherTakesTheLock() {
    child_->Send('s');
    ASSERT_EQ(child_->Receive(), 'L');
    stage_ = 1;
  }
  void ReleaseLock() {
    child_->Send('R');
    ASSERT_EQ(child_->Receive(), 'r');
    stage_ = 2;
  }
  std::vector<std::vector<std::string>> Rows() const {
    std::vector<std::vector<std::string>> rows;
    QTreeWidget* list = form_->UsageListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < 4; ++c) row.push_back(list->topLevelItem(i)->text(c).toStdString());
      rows.push_back(row);
    }
    return rows;
  }
  static bool IsRed(QLabel* label) { return label->palette().color(QPalette::WindowText) == QColor(Qt::red); }

  TempDir temp_;
  std::string path_;
  std::unique_ptr<ThvChildProcess> child_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<VlnDataSet::TVlnTable> table_;
  std::unique_ptr<TVlnTableUsageForm> form_ = std::make_unique<TVlnTableUsageForm>();
  int stage_ = 0;
};

TEST_F(TableUsageTest, ShowsBothSessionsAndTheOthersWriteLock) {
  form_->SetTable(*table_);
  EXPECT_EQ(form_->windowTitle().toStdString(), "Überwachung von Tabelle Zeilen");
  EXPECT_FALSE(form_->Timer()->isActive()) << "off until switched on";
  form_->SetActive(true);
  EXPECT_TRUE(form_->Timer()->isActive());
  EXPECT_EQ(form_->Timer()->interval(), 1000);
  EXPECT_EQ(form_->UserCountLabel()->text().toStdString(), "1");
  EXPECT_FALSE(IsRed(form_->LockCountLabel()));
  const int changesBefore = form_->UpdateCountLabel()->text().toInt();
  ASSERT_EQ(Rows().size(), 1u);

  OtherTakesTheLock();
  form_->TimerTimer();
  EXPECT_EQ(form_->UserCountLabel()->text().toStdString(), "2");
  EXPECT_EQ(form_->LockCountLabel()->text().toStdString(), "Table lock");
  EXPECT_TRUE(IsRed(form_->LockCountLabel()));
  EXPECT_GE(form_->UpdateCountLabel()->text().toInt(), changesBefore);
  EXPECT_EQ(form_->WaitCountLabel()->text().toStdString(), "0");
  EXPECT_EQ(form_->WaitRWCountLabel()->text().toStdString(), "0");
  const std::string ownId = std::to_string(static_cast<uint32_t>(database_->ConnectionId()));
  // Sorted by the session name.
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"Kasse Alpha", ownId, "0", "0"},
                                                           {"Kasse Beta", "2222", "3", "Table lock"}}));
  QTreeWidget* list = form_->UsageListView();
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0)) << "the own session is selected";
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_EQ(list->topLevelItem(1)->foreground(3).color(), QColor(Qt::red));
  // The own session's picture differs from the other's.
  EXPECT_NE(list->topLevelItem(0)->icon(0).pixmap(16).toImage(), list->topLevelItem(1)->icon(0).pixmap(16).toImage());

  // No change between two ticks: nothing is built anew.
  const int rebuilds = form_->RebuildCount();
  QTreeWidgetItem* first = list->topLevelItem(0);
  form_->TimerTimer();
  EXPECT_EQ(form_->RebuildCount(), rebuilds);
  EXPECT_EQ(list->topLevelItem(0), first);

  // The other gives its lock back; a tick that comes in while the list is
  // rebuilt is skipped.
  ReleaseLock();
  const int reads = form_->ReadCount();
  QTimer::singleShot(0, form_.get(), [this] { form_->TimerTimer(); });
  form_->TimerTimer();
  EXPECT_EQ(form_->ReadCount(), reads + 1);
  EXPECT_EQ(form_->RebuildCount(), rebuilds + 1);
  EXPECT_NE(form_->LockCountLabel()->text().toStdString(), "Table lock");
  EXPECT_FALSE(IsRed(form_->LockCountLabel()));
  EXPECT_EQ(Rows()[1][3], "0");
  EXPECT_EQ(Rows()[1][2], "0") << "no record in editing";
  // The other's change counts once its write lock is given back.
  EXPECT_EQ(form_->UpdateCountLabel()->text().toInt(), changesBefore + 1);

  form_->SetActive(false);
  EXPECT_FALSE(form_->Timer()->isActive());
  EXPECT_EQ(form_->CursorHandle(), 0);
}

TEST_F(TableUsageTest, ClosingTheWindowSwitchesTheMonitorOff) {
  OtherTakesTheLock();
  bool activeWhileShown = false;
  std::string dump;
  {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      activeWhileShown = form_->IsActive();
      dump = DumpWidgetTree(&dialog);
      dialog.close();
    });
    ShowTableUsage(*form_, *table_);
  }
  EXPECT_TRUE(activeWhileShown);
  EXPECT_FALSE(form_->IsActive());
  EXPECT_EQ(form_->CursorHandle(), 0);
  EXPECT_TRUE(table_->Active()) << "the data window's table stays open";
  EXPECT_EQ(dump,
            "TVlnTableUsageForm TableUsageForm \"Überwachung von Tabelle Zeilen\" 570x300 visible enabled\n"
            "  QTreeWidget UsageListView 0,52 570x248 visible enabled\n"
            "    QHeaderView - 1,1 568x18 visible enabled\n"
            "  QFrame Panel 0,0 570x52 visible enabled\n"
            "    QLabel UserCountTitle \"Sitzungen\" 8,6 104x18 visible enabled\n"
            "    QLabel UserCountLabel \"2\" 8,26 104x18 visible enabled\n"
            "    QLabel LockCountTitle \"Sperren\" 118,6 104x18 visible enabled\n"
            "    QLabel LockCountLabel \"Table lock\" 118,26 104x18 visible enabled\n"
            "    QLabel UpdateCountTitle \"Änderungen\" 228,6 104x18 visible enabled\n"
            "    QLabel UpdateCountLabel \"" +
                form_->UpdateCountLabel()->text().toStdString() +
                "\" 228,26 104x18 visible enabled\n"
                "    QLabel WaitCountTitle \"Wartende Sitzungen\" 338,6 104x18 visible enabled\n"
                "    QLabel WaitCountLabel \"0\" 338,26 104x18 visible enabled\n"
                "    QLabel WaitRWCountTitle \"Wartende Sitzungen\" 448,6 104x18 visible enabled\n"
                "    QLabel WaitRWCountLabel \"0\" 448,26 104x18 visible enabled\n"
                "  QSizeGrip - 553,283 17x17 visible enabled\n");
}

// The monitor as the user sees it while the other process holds the write
// lock: the red "Table lock", both sessions, the own one with its picture
// and selected.  The own session's id is drawn from the process id; it is
// masked in the text the list shows before the tree and the picture are
// taken, so that the goldens hold from run to run.
TEST_F(TableUsageTest, UnderTheOthersWriteLockLooksAsDesigned) {
  OtherTakesTheLock();
  int checked = 0;
  {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      QTreeWidget* list = form_->UsageListView();
      ASSERT_EQ(list->topLevelItemCount(), 2);
      QTreeWidgetItem* own = list->topLevelItem(0);
      ASSERT_EQ(own->text(0).toStdString(), "Kasse Alpha");
      ASSERT_EQ(own->text(1).toStdString(), std::to_string(static_cast<uint32_t>(database_->ConnectionId())));
      own->setText(1, QStringLiteral("#####"));
      EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(&dialog), "TableUsageLocked"));
      EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "TableUsageLocked"));
      ++checked;
      dialog.close();
    });
    ShowTableUsage(*form_, *table_);
  }
  EXPECT_EQ(checked, 1);
}

// The statistics as the user sees them; the table's folder is the test's
// temporary one and is masked in the path shown, the file name kept.
TEST_F(TableUsageTest, StatisticsLookAsDesigned) {
  TVlnTableStatistikFrm statistics;
  int checked = 0;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    const std::filesystem::path file = statistics.PathInfo()->text().toStdString();
    ASSERT_EQ(file.parent_path().string(), path_);
    statistics.PathInfo()->setText(QStringLiteral("<Ordner>/") + QString::fromStdString(file.filename().string()));
    EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(&dialog), "TableStatistics"));
    EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "TableStatistics"));
    ++checked;
    dialog.accept();
  });
  ShowTableStatistics(statistics, *table_);
  EXPECT_EQ(checked, 1);
}

// Statistics: the record count, the column count and the file sizes in KB
// as stat gives them for the table's files.
TEST_F(TableUsageTest, StatisticsMatchTheRecordCountAndTheFileSizes) {
  TVlnTableStatistikFrm statistics;
  statistics.SetTable(*table_);
  EXPECT_EQ(statistics.RecordCountInfo()->text().toStdString(), "30");
  EXPECT_EQ(statistics.FieldsInfo()->text().toStdString(), "2");
  EXPECT_EQ(statistics.NameInfo()->text().toStdString(), "ZEILEN");
  const std::string file = statistics.PathInfo()->text().toStdString();
  EXPECT_EQ(std::filesystem::path(file).filename().string(), "Zeilen.dat");
  EXPECT_TRUE(std::filesystem::path(file).is_absolute()) << file;
  struct stat data {};
  ASSERT_EQ(::stat(file.c_str(), &data), 0) << file;
  EXPECT_EQ(statistics.FileSizeInfo()->text().toLongLong(), data.st_size / 1024);
  // Every file of the table beside the data file, the lock file not counted.
  int64_t total = 0;
  const std::string stem = std::filesystem::path(file).stem().string();
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().stem().string() == stem && entry.path().extension() != ".net") total += entry.file_size();
  }
  EXPECT_EQ(statistics.TableSizeInfo()->text().toLongLong(), total / 1024);
  EXPECT_GT(statistics.RecordSizeInfo()->text().toInt(), 0);
  EXPECT_EQ(statistics.windowTitle().toStdString(), "Statistik");
  EXPECT_EQ(statistics.minimumSize(), QSize(460, 210));
  EXPECT_TRUE(statistics.OkBtn()->isDefault());
}

TEST_F(TableUsageTest, StatisticsOfAClosedTableShowTheEnginesError) {
  TVlnTableStatistikFrm statistics;
  table_->Close();
  ScopedMessageAnswers answers;
  bool shown = false;
  ScopedDialogAnswerer answerer([&](QDialog&) { shown = true; });
  ShowTableStatistics(statistics, *table_);
  EXPECT_FALSE(shown);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
}

}  // namespace
