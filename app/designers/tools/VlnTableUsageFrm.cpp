/*
 * Polls the engine once a second for the usage of one table and shows the counters and a row for
 * each session. SetTable chooses the table and SetActive(true) takes over its handles, starts the
 * timer and reads at once; each tick then reads a raw record, decodes it and rebuilds the view
 * only if it differs from the last one. Switching off stops the timer and forgets the cursor, and
 * closing the window by any way leads there. The free function at the end runs these steps in
 * order around the modal dialog.
 */
#include "app/designers/tools/VlnTableUsageFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

constexpr int kCounterWidth = 110;

// Draws a small figure, a circle over a rounded body, in the given colour with a darker outline,
// so no image resource is needed.
QIcon SessionIcon(const QColor& colour) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(160), 1));
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(4.5, 1.5, 7, 7));
  painter.drawRoundedRect(QRectF(2.5, 9.5, 11, 5.5), 2, 2);
  return QIcon(picture);
}

QString FromAnsi(const std::string& text) { return QString::fromStdU16String(hvAnsiToWide(text)); }

// The table's file name without folder and extension.
QString TableFileTitle(const std::string& tableName) {
  // Both kinds of slash count as separators. "data/KUNDEN.DAT" gives "KUNDEN".
  const size_t slash = tableName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place is no extension, so a name such as ".DAT" stays whole and does not become
  // empty.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return FromAnsi(name);
}

}  // namespace

TVlnTableUsageForm::TVlnTableUsageForm(QWidget* parent)
    : QDialog(parent),
      userCount_(new QLabel(this)),
      lockCount_(new QLabel(this)),
      updateCount_(new QLabel(this)),
      waitCount_(new QLabel(this)),
      waitRWCount_(new QLabel(this)),
      list_(new QTreeWidget(this)),
      timer_(new QTimer(this)),
      otherSession_(SessionIcon(QColor(128, 128, 128))),
      ownSession_(SessionIcon(QColor(0, 160, 0))) {
  setObjectName(QStringLiteral("TableUsageForm"));
  setWindowTitle(QStringLiteral("Netzmonitor"));
  setMinimumSize(570, 300);
  resize(570, 300);
  setSizeGripEnabled(true);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel"));
  panel->setFixedHeight(52);
  // Each counter gets a title and a value below it with the same hint. The two waiting counters
  // share their title and differ only in the hint.
  struct Counter {
    QLabel* value;
    const char* name;
    const char* title;
    const char* hint;
  } counters[] = {
      {userCount_, "UserCount", "Sitzungen", "Anzahl der Sitzungen, die diese Tabelle benutzen."},
      {lockCount_, "LockCount", "Sperren",
       "Anzahl der Lesesperren auf die Tabelle, bei -1 existiert eine Schreibsperre."},
      {updateCount_, "UpdateCount", "Änderungen",
       "Anzahl der Änderungen in der Tabelle seit dem Öffnen durch die erste Sitzung."},
      {waitCount_, "WaitCount", "Wartende Sitzungen",
       "Anzahl der Sitzungen, die darauf warten eine Sperre einzurichten"},
      {waitRWCount_, "WaitRWCount", "Wartende Sitzungen",
       "Anzahl der Sitzungen, die darauf warten eine Sperre hochzustufen"},
  };
  QFont bold = font();
  bold.setBold(true);
  int left = 8;
  for (const Counter& c : counters) {
    auto* title = new QLabel(QString::fromUtf8(c.title), panel);
    title->setObjectName(QString::fromLatin1(c.name) + QStringLiteral("Title"));
    title->setToolTip(QString::fromUtf8(c.hint));
    title->setGeometry(left, 6, kCounterWidth - 6, 18);
    // The value labels were created as children of the form and move to the panel here, because
    // their geometry is relative to it.
    c.value->setParent(panel);
    c.value->setObjectName(QString::fromLatin1(c.name) + QStringLiteral("Label"));
    c.value->setFont(bold);
    c.value->setToolTip(QString::fromUtf8(c.hint));
    c.value->setGeometry(left, 26, kCounterWidth - 6, 18);
    c.value->setText(QStringLiteral("0"));
    // The five columns start at 8, 118, 228, 338 and 448; the last ends at 552, within the minimum
    // width of 570.
    left += kCounterWidth;
  }
  normalLock_ = lockCount_->palette();
  // The red palette is a copy that differs in the text colour only, so switching between the two
  // changes nothing else.
  redLock_ = normalLock_;
  redLock_.setColor(QPalette::WindowText, Qt::red);

  list_->setObjectName(QStringLiteral("UsageListView"));
  list_->setToolTip(QStringLiteral("Sitzungen, die die Tabelle verwenden"));
  list_->setHeaderLabels({QStringLiteral("Sitzung"), QStringLiteral("Sitzung Id"),
                          QStringLiteral("Editierte Datensätze"), QStringLiteral("Sperren")});
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setIconSize(QSize(16, 16));
  list_->setSortingEnabled(true);
  list_->sortByColumn(0, Qt::AscendingOrder);
  list_->header()->resizeSection(0, 180);
  list_->header()->resizeSection(1, 100);
  list_->header()->resizeSection(2, 130);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(list_);

  timer_->setObjectName(QStringLiteral("Timer"));
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &TVlnTableUsageForm::TimerTimer);
}

TVlnTableUsageForm::~TVlnTableUsageForm() {
  timer_->stop();
  CloseCursor();
}

// Only forgets the handle. It was taken from the table's own cursor, which stays open for the
// table.
void TVlnTableUsageForm::CloseCursor() { cursor_ = 0; }

// Switches off first, so the cursor of the previous table is dropped before the pointer changes.
// The form does not own the table, which must stay alive while the monitor runs.
void TVlnTableUsageForm::SetTable(VlnDataSet::TVlnTable& table) {
  SetActive(false);
  table_ = &table;
  setWindowTitle(QStringLiteral("Überwachung von Tabelle %1").arg(TableFileTitle(table.TableName())));
}

bool TVlnTableUsageForm::IsActive() const { return timer_->isActive(); }

void TVlnTableUsageForm::SetActive(bool active) {
  // The running timer is the only record of the state, so a repeated call does nothing. That lets
  // closeEvent, done and ShowTableUsage all switch off without harm.
  if (timer_->isActive() == active) return;
  if (active) {
    session_ = table_ == nullptr ? 0 : table_->SessionHandle();
    const int32_t cursor = table_ == nullptr ? 0 : table_->CursorHandle();
    // Raises before the timer starts, so a form without a table or with a closed one stays
    // inactive.
    if (cursor <= 0) VlnDatabaseError(session_, "Opening the usage monitor", kVlnStatusInvalidCursor);
    cursor_ = cursor;
    TVlnDatabase* database = table_->GetDatabase();
    ownSessionId_ = database == nullptr ? 0 : static_cast<uint32_t>(database->ConnectionId());
    // Forces the first read to fill the list even if its record equals the one left from an
    // earlier run.
    shown_ = false;
    // The timer starts before the first read: if that read fails, TimerTimer stops it again. In
    // the reverse order the timer would start after the failure. The direct call spares the user
    // an empty first second.
    timer_->start();
    TimerTimer();
  } else {
    timer_->stop();
    CloseCursor();
  }
}

std::vector<uint8_t> TVlnTableUsageForm::ReadUsage() const {
  // Room for the head and 64 slots, grown while the engine says it is too
  // small (a lock file holds at most 65535 slots).
  std::vector<uint8_t> usage(kUsageRecordHead + kUsageRecordSlot * 64, 0);
  for (;;) {
    const int32_t status = VlnGetTableUsage(cursor_, usage.data(), static_cast<int32_t>(usage.size()));
    // Doubles the buffer and asks again. Once it has reached 32 MB (2 to the power of 25) the loop
    // no longer grows it and the status goes on to the error check, so the retries are bounded.
    if (status == kVlnStatusBufferTooSmall && usage.size() < (size_t{1} << 25)) {
      usage.assign(usage.size() * 2, 0);
      continue;
    }
    if (status < 0) VlnDatabaseError(session_, "Retrieving table usage", status);
    return usage;
  }
}

void TVlnTableUsageForm::TimerTimer() {
  // Skips a tick that arrives while an earlier one is still at work, which can happen because Show
  // processes events and the error box runs its own loop.
  if (refreshing_ || cursor_ <= 0) return;
  refreshing_ = true;
  // Clears the flag on each way out, the early returns and exceptions included; a flag left set
  // would silence all later ticks.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  // Counts the reads attempted, failed ones included, whereas rebuilds_ counts only those that led
  // to a new display.
  ++reads_;
  TUsageRecord record;
  try {
    record = ReadUsageRecord(ReadUsage());
  } catch (const std::exception& e) {
    // A record that cannot be read will not be readable a second later:
    // the monitor stops rather than showing the same box every second.
    timer_->stop();
    CloseCursor();
    QelShowError(this, QString::fromUtf8(e.what()));
    return;
  }
  // An unchanged record leaves the rows alone, so the user's selection and scroll position survive
  // the tick.
  if (shown_ && record == last_) {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (!selected.isEmpty()) list_->setCurrentItem(selected.first());
    return;
  }
  last_ = record;
  shown_ = true;
  Show(record);
}

uint32_t TVlnTableUsageForm::OwnSessionId() const { return ownSessionId_; }

// Replaces all rows. Afterwards the own session is selected if it is listed, and the list is
// sorted by name again, even if the user had chosen another column.
void TVlnTableUsageForm::Show(const TUsageRecord& record) {
  ++rebuilds_;
  lockCount_->setText(QString::fromStdString(UsageLockText(record.lockState)));
  // A negative lock state means a write lock, as the hint of this counter says, and is shown in
  // red.
  lockCount_->setPalette(record.lockState < 0 ? redLock_ : normalLock_);
  userCount_->setText(QString::number(record.sessionCount));
  updateCount_->setText(QString::number(record.changeCount));
  waitCount_->setText(QString::number(record.waitingCount));
  waitRWCount_->setText(QString::number(record.upgradeWaitingCount));

  const uint32_t own = OwnSessionId();
  list_->setUpdatesEnabled(false);
  // With sorting on, an item could move as soon as its text is set; the rows are therefore filled
  // unsorted and sorted once at the end.
  list_->setSortingEnabled(false);
  list_->clear();
  QTreeWidgetItem* ownItem = nullptr;
  for (const TUsageRow& row : UsageRows(record, own)) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, FromAnsi(row.sessionName));
    item->setText(1, QString::fromStdString(row.sessionId));
    item->setText(2, QString::fromStdString(row.editedRecord));
    item->setText(3, QString::fromStdString(row.lock));
    if (row.writeLock) item->setForeground(3, Qt::red);
    item->setIcon(0, row.ownSession ? ownSession_ : otherSession_);
    // Keeps the first matching row should several carry the own session's mark.
    if (row.ownSession && ownItem == nullptr) ownItem = item;
    // A list of many sessions must not freeze the window; a tick that
    // comes in meanwhile is skipped (refreshing_).
    QCoreApplication::processEvents();
  }
  list_->setSortingEnabled(true);
  list_->sortByColumn(0, Qt::AscendingOrder);
  // The selection waits until after sorting, when the row has its final place. The pointer stays
  // valid, since sorting moves items without recreating them.
  if (ownItem != nullptr) {
    list_->setCurrentItem(ownItem);
    ownItem->setSelected(true);
  }
  list_->setUpdatesEnabled(true);
}

// Exceptions are held back here, as they must not pass through Qt's event handling; the window
// closes in any case.
void TVlnTableUsageForm::closeEvent(QCloseEvent* event) {
  try {
    SetActive(false);
  } catch (...) {
  }
  QDialog::closeEvent(event);
}

// Covers the ways that end the dialog without a close event, such as the Escape key.
void TVlnTableUsageForm::done(int result) {
  try {
    SetActive(false);
  } catch (...) {
  }
  QDialog::done(result);
}

// Failures before the dialog opens are shown and end the call. A failing first read is different:
// TimerTimer reports it itself, so the dialog still opens, with the monitor stopped.
void ShowTableUsage(TVlnTableUsageForm& form, VlnDataSet::TVlnTable& table) {
  try {
    form.SetTable(table);
    form.SetActive(true);
  } catch (const std::exception& e) {
    QelShowError(form.parentWidget(), QString::fromUtf8(e.what()));
    return;
  }
  QelExecDialog(form);
  try {
    // Normally done has already switched the monitor off, and this call returns at once.
    form.SetActive(false);
  } catch (const std::exception& e) {
    QelShowError(form.parentWidget(), QString::fromUtf8(e.what()));
  }
}
