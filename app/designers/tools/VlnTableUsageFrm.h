// TVlnTableUsageForm: the usage monitor of a table.  Once a second, while
// switched on, it reads the usage record of the table's lock file through
// the monitored table's cursor and shows the sessions that use the table,
// its lock, the sessions waiting and the changes since the first session
// opened it.
//
// The monitor reads through the open table's cursor, which reading the
// usage record neither moves nor locks, rather than opening a table or a
// cursor of its own: a monitor is wanted most while another session holds
// the write lock, and opening a cursor then waits for the lock timeout,
// opening a table component fails.
//
// Invariants:
// - The timer runs exactly while a cursor is held (SetActive); the table
//   stays open meanwhile (the monitor is shown modally over its window).
// - The list and the counters show the last record kept; a record equal to
//   it changes nothing on the screen.
// - A tick that arrives while a refresh runs (the refresh lets pending
//   messages through after each row) is skipped.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPalette>

#include <cstdint>
#include <vector>

#include "app/designers/model/tools/UsageRecord.h"

class QLabel;
class QTimer;
class QTreeWidget;

namespace VlnDataSet {
class TVlnTable;
}

class TVlnTableUsageForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnTableUsageForm(QWidget* parent = nullptr);
  ~TVlnTableUsageForm() override;

  // Monitors the table (which stays open while the monitor runs); the
  // caption names the table's file.
  void SetTable(VlnDataSet::TVlnTable& table);
  // Takes the table's cursor and starts the timer (refreshing at once), or
  // stops both; nothing when already in that state.  Raises when the table
  // is not open.
  void SetActive(bool active);
  bool IsActive() const;

  // One tick of the timer.
  void TimerTimer();

  QLabel* UserCountLabel() const { return userCount_; }
  QLabel* LockCountLabel() const { return lockCount_; }
  QLabel* UpdateCountLabel() const { return updateCount_; }
  QLabel* WaitCountLabel() const { return waitCount_; }
  QLabel* WaitRWCountLabel() const { return waitRWCount_; }
  QTreeWidget* UsageListView() const { return list_; }
  QTimer* Timer() const { return timer_; }
  int32_t CursorHandle() const { return cursor_; }
  // How often a record was read and how often the list was built anew.
  int ReadCount() const { return reads_; }
  int RebuildCount() const { return rebuilds_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void Show(const TUsageRecord& record);
  uint32_t OwnSessionId() const;
  std::vector<uint8_t> ReadUsage() const;
  void CloseCursor();

  QLabel* userCount_;
  QLabel* lockCount_;
  QLabel* updateCount_;
  QLabel* waitCount_;
  QLabel* waitRWCount_;
  QTreeWidget* list_;
  QTimer* timer_;
  VlnDataSet::TVlnTable* table_ = nullptr;
  int32_t session_ = 0;
  int32_t cursor_ = 0;
  uint32_t ownSessionId_ = 0;
  QPalette normalLock_;
  QPalette redLock_;
  QIcon otherSession_;
  QIcon ownSession_;
  TUsageRecord last_;
  bool shown_ = false;
  bool refreshing_ = false;
  int reads_ = 0;
  int rebuilds_ = 0;
};

// The data window's "&Netzmonitor...": the monitor on the table, shown
// modally and switched off again; a failure shows its message.
void ShowTableUsage(TVlnTableUsageForm& form, VlnDataSet::TVlnTable& table);
