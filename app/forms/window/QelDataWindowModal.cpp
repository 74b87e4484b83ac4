// The modal runs of a data window; see QelDataWindowModal.h.
#include "app/forms/window/QelDataWindowModal.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/forms/controls/QelColors.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kPanelHeight = 40;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

// The painting lock and the wait cursor of a run: released on every way
// out, also by an exception.
class TRunLock {
 public:
  explicit TRunLock(QWidget& window) : window_(window) {}
  ~TRunLock() { Unlock(); }
  // Construction alone locks nothing. ExecModal locks for the set-up, unlocks while the user works
  // and locks again for the clean-up; the locked_ flag keeps the cursor override and its restore
  // paired when a call is repeated.
  void Lock() {
    if (locked_) return;
    locked_ = true;
    // The earlier state is remembered, so a window whose painting was already off stays off after
    // Unlock.
    wasEnabled_ = window_.updatesEnabled();
    window_.setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  void Unlock() {
    if (!locked_) return;
    locked_ = false;
    QApplication::restoreOverrideCursor();
    window_.setUpdatesEnabled(wasEnabled_);
  }

 private:
  QWidget& window_;
  bool locked_ = false;
  bool wasEnabled_ = true;
};

// Moving the controls between the window and the panel moves the focus
// without the user: no control is entered or left meanwhile, and the
// focus ends where it was, or on the window when that widget went.
class TQuietMove {
 public:
  TQuietMove(TQelDataWindowEditing& flow, QWidget& window) : flow_(flow), window_(window) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && window_.isAncestorOf(focused)) focused_ = focused;
    flow_.SetControlsMoving(true);
  }
  // The moving flag is cleared last, so the setFocus calls here still count as part of the move.
  // focused_ is a QPointer and reads as null if the widget was deleted meanwhile.
  ~TQuietMove() {
    QWidget* now = QApplication::focusWidget();
    if (focused_ && window_.isAncestorOf(focused_) && focused_->isVisibleTo(&window_)) {
      if (now != focused_) focused_->setFocus(Qt::OtherFocusReason);
    } else if (now != nullptr && window_.isAncestorOf(now)) {
      window_.setFocus(Qt::OtherFocusReason);
    }
    flow_.SetControlsMoving(false);
  }
  TQuietMove(const TQuietMove&) = delete;
  TQuietMove& operator=(const TQuietMove&) = delete;

 private:
  TQelDataWindowEditing& flow_;
  QWidget& window_;
  QPointer<QWidget> focused_;
};

// Modes 0, 1, 7 and 9 get no Cancel button. Thus 6 and 7 both start in edit mode, and 8 and 9 in
// append mode, but 6 and 8 can be cancelled from the panel.
bool HasCancel(int32_t mode) { return (mode >= 2 && mode <= 6) || mode == 8 || mode == 10; }

// The actions a run limits, by caption: searching, moving, marking,
// sorting, viewing and deleting.
const char* const kLimitedCaptions[] = {"Mit &Bedingung...",
                                        "Nach &Stichwörtern...",
                                        "Suchen && &Ersetzen...",
                                        "&Weitersuchen",
                                        "&Anfang der Tabelle",
                                        "&Vorheriger Datensatz",
                                        "&Nächster Datensatz",
                                        "&Ende der Tabelle",
                                        "&Satznummer...",
                                        "A&uto-Nummer...",
                                        "V&orherige Markierung",
                                        "N&ächste Markierung",
                                        "&Doppelte Einträge markieren",
                                        "Markierung &umschalten",
                                        "&Alle Markierungen entfernen",
                                        "Ma&rkierte Datensätze sortieren...",
                                        "<Indexliste>",
                                        "&Sortierung...",
                                        "Nur &markierte Datensätze",
                                        "&Alle Datensätze",
                                        "&Verknüpfte Datensätze...",
                                        "Datensatz l&öschen",
                                        "&Markierte Datensätze löschen"};

}  // namespace

TQelDataWindowModal::TQelDataWindowModal(TQelDataWindowEditing& flow) : flow_(flow), window_(flow.Window()) {}

TQelDataWindowModal::~TQelDataWindowModal() = default;

// Runs the window modally in a nested event loop and returns 1 for OK, 2 for Cancel or an
// application quit, and 0 if a run is already active. State goes from 0 (idle) to 1 (running) to 2
// (ended) and back. The selection is cleared even when the run is refused, and is filled after OK
// in modes 2 to 5.
int32_t TQelDataWindowModal::ExecModal(const std::string& comment, int32_t mode, std::vector<int32_t>& selection,
                                       const std::string& linkValues, bool idFlag) {
  selection.clear();
  if (State != 0) return 0;
  TRunLock lock(window_);
  lock.Lock();
  // These calls stand outside the try blocks: an exception leaves ExecModal while State is still 0
  // and no action or panel exists, and the lock's destructor restores painting and cursor.
  if (window_.AppendMode) flow_.SwitchAppendMode(false);
  if (window_.EditMode) flow_.SwitchEditMode(false);
  auto makeAction = [this](const char* caption, Qt::Key key, void (TQelDataWindowModal::*run)()) {
    auto* action = new QAction(QString::fromUtf8(caption), &window_);
    action->setShortcut(QKeySequence(Qt::ALT | key));
    action->setShortcutContext(Qt::WindowShortcut);
    // Exceptions are stopped here because they must not travel through Qt's event loop. EAbort is
    // caught first since it ends the command without a message.
    connect(action, &QAction::triggered, this, [this, run] {
      try {
        (this->*run)();
      } catch (const EAbort&) {
      } catch (const std::exception& e) {
        QelShowError(&window_, QString::fromUtf8(e.what()));
      }
    });
    window_.addAction(action);
    return action;
  };
  ok_ = makeAction("&Ok", Qt::Key_O, &TQelDataWindowModal::ModalOk);
  cancel_ = makeAction("Abbre&chen", Qt::Key_C, &TQelDataWindowModal::ModalCancel);
  new_ = makeAction("&Neu", Qt::Key_N, &TQelDataWindowModal::ModalNew);
  LinkValues = linkValues;
  // The panel comes after the three actions because its buttons trigger them. Without a panel the
  // Alt shortcuts still work, as the actions belong to the window.
  if (window_.ShowPanel) BuildPanel(comment, mode);
  lock.Unlock();
  State = 1;
  Mode = mode;
  Result = 0;
  WindowResult = 0;
  UpdateActionStates(mode, false);
  if (OnModalBegin) OnModalBegin(window_);
  try {
    if (mode == 8 || mode == 9) flow_.SwitchAppendMode(true);
    if (mode == 6 || mode == 7) flow_.SwitchEditMode(true);
  } catch (const EAbort&) {
  }
  // OnModalBegin or the mode switch may already have ended the run. End then had no loop to quit,
  // and starting one now would wait for a call that has gone by.
  if (State == 1) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    // Cleared because the loop is a local that dies with this block, while End tests loop_ before
    // it quits.
    loop_ = nullptr;
  }
  // The loop ended without OK or Cancel: the application quits.
  if (State != 2) {
    Result = 2;
    WindowResult = 2;
  }
  State = 0;
  lock.Lock();
  if (OnModalEnd) OnModalEnd(window_);
  VlnDataSet::TVlnTable* table = window_.MainTable();
  try {
    // Modes 4 and 5 skip the refresh but still collect. The other branch drops an open edit after
    // Cancel or a quit; OK in modes 0 and 1 gets there too, but by then ModalOk has run
    // PostPending.
    if (Result == 1 && mode > 1) {
      if (mode != 4 && mode != 5) {
        flow_.UpdateGridEditState();
        flow_.UpdateControlEnabled();
        window_.RefreshFormulas();
      }
      CollectResult(mode, selection, idFlag);
    } else if (WindowResult != 1 && table != nullptr && table->Active() &&
               (table->State() == dsEdit || table->State() == dsInsert)) {
      table->SetModified(false);
      table->Cancel();
    }
  } catch (const std::exception& e) {
    QelShowError(&window_, QString::fromUtf8((std::string(e.what()) + ".").c_str()));
  }
  RemovePanel();
  // The shortcuts exist for the length of the run, so Alt+O, Alt+C and Alt+N are free again
  // afterwards. The pointers are guarded in case the window lost an action earlier.
  for (QPointer<QAction>* action : {&ok_, &cancel_, &new_}) {
    if (*action) {
      window_.removeAction(action->data());
      delete action->data();
    }
  }
  LinkValues.clear();
  // Done while painting is still locked, so enabling the limited actions and then recomputing
  // their states does not flicker.
  UpdateActionStates(mode, true);
  lock.Unlock();
  return Result;
}

// Modes 2 and 4 yield the current record, as its id with idFlag or else as its number; modes 3 and
// 5 yield the marked records. With no active table, an empty table or no marks the selection stays
// empty, which the caller can meet even though the result is 1.
void TQelDataWindowModal::CollectResult(int32_t mode, std::vector<int32_t>& selection, bool idFlag) {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (table == nullptr || !table->Active()) return;
  if (mode == 2 || mode == 4) {
    if (table->IsEmpty()) return;
    selection.push_back(idFlag ? table->GetRecordId(table->ActiveBuffer()) : table->GetCurrentRecordNo());
  } else if (mode == 3 || mode == 5) {
    const auto cursor = static_cast<int32_t>(table->CursorHandle());
    const int32_t count = VlnGetMarkCount(cursor);
    if (count <= 0) return;
    std::vector<int32_t> marked(static_cast<size_t>(count));
    const int32_t got = VlnGetMarkedRecords(cursor, marked.data(), count);
    if (got > 0) marked.resize(static_cast<size_t>(std::min(got, count)));
    selection = marked;
  }
}

// The run ends with 1 once PostPending has gone through. A refused or failed record keeps the
// window open, so the user can correct it.
void TQelDataWindowModal::ModalOk() {
  if (State != 1) return;
  try {
    flow_.PostPending();
  } catch (const EAbort&) {
    // The validations refused the record: the run goes on.
    return;
  } catch (const std::exception& e) {
    QelShowError(&window_, QString::fromUtf8((std::string(e.what()) + ".").c_str()));
    return;
  }
  End(1);
}

// An open edit is not dropped here but in ExecModal after the loop, where WindowResult is checked.
void TQelDataWindowModal::ModalCancel() {
  if (State != 1) return;
  WindowResult = 2;
  End(2);
}

// State changes before the quit, so a second OK or Cancel that arrives while the loop unwinds
// returns at once and the first result stands. loop_ is null if the run ends before its loop
// starts.
void TQelDataWindowModal::End(int32_t result) {
  if (State != 1) return;
  State = 2;
  Result = result;
  if (loop_) loop_->quit();
}

// A toggle: pressed again in append mode, it leaves that mode. The link values are filled in when
// the table is really in insert state afterwards.
void TQelDataWindowModal::ModalNew() {
  if (State != 1) return;
  flow_.SwitchAppendMode(!window_.AppendMode);
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (LinkValues.empty() || table == nullptr || !table->Active() || table->State() != dsInsert) return;
  // Empty parts are kept so that positions still match: "a,,b" gives "a", "" and "b", and an empty
  // text gives one empty part.
  auto split = [](const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      const size_t comma = text.find(',', start);
      parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) return parts;
      start = comma + 1;
    }
  };
  const std::vector<std::string> values = split(LinkValues);
  TVlnFieldDefs& defs = table->FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    if (def.DataTypeVln() != dtAutoInc) continue;
    // The engine keeps the display fields as "${Name},${Plz}".
    std::vector<std::string> names = split(def.Specification);
    // Strips the "$" and then the braces, so "${Name}" becomes "Name"; a bare name passes
    // unchanged.
    for (std::string& name : names) {
      if (!name.empty() && name.front() == '$') name.erase(0, 1);
      if (name.size() >= 2 && name.front() == '{' && name.back() == '}') name = name.substr(1, name.size() - 2);
    }
    // Names and values pair up by position, and the shorter list ends the loop. With
    // "${Name},${Plz}" and the link values "A,12345,x", Name gets "A", Plz gets "12345" and "x" is
    // ignored.
    for (size_t n = 0; n < names.size() && n < values.size(); ++n) {
      try {
        // The link values are ANSI text while the field is given UTF-8. A name the table does not
        // know yields null and is passed over.
        if (TField* field = table->FindField(names[n])) field->SetAsString(hvAnsiToUtf8(values[n]));
      } catch (const std::exception&) {
        // A value the field does not take is left out.
      }
    }
  }
}

void TQelDataWindowModal::UpdateActionStates(int32_t mode, bool ended) {
  // The window sets the states from its own state first; the run's limits
  // go on top of them (QelDataWindowActions asks for them each time).
  limitMode_ = ended ? -1 : mode;
  // Enabling comes first and UpdateActions after it, so an action that the window's own rules
  // forbid is disabled again at once.
  if (ended) {
    // What the run took away comes back; the window's own rules (rights,
    // records) then decide as before the run.
    for (QPointer<QAction>& action : limited_)
      if (action) action->setEnabled(true);
    limited_.clear();
  }
  window_.Actions().UpdateActions();
}

// Works on top of states the window has just set, so it must run after them on each update. A
// negative limitMode_ means that no run limits anything.
void TQelDataWindowModal::ApplyLimits() {
  if (limitMode_ < 0) return;
  const int32_t mode = limitMode_;
  TQelDataWindowActions& actions = window_.Actions();
  // The window's update enables some of these again each time; an action
  // is listed once, at its first limit, when it was enabled before the run.
  auto limit = [this](QAction* action, bool allowed) {
    if (action == nullptr || allowed || !action->isEnabled()) return;
    action->setEnabled(false);
    if (std::find(limited_.begin(), limited_.end(), action) == limited_.end()) limited_.emplace_back(action);
  };
  // Appending stays possible in modes 2 to 5 and 8 to 10, editing in 2 to 7 and 10. Mode 6, for
  // example, loses append but keeps edit, and mode 8 the reverse.
  limit(actions.Action("ActEditAppendRecords"), (mode >= 2 && mode <= 5) || (mode >= 8 && mode <= 10));
  limit(actions.Action("ActEditEditRecords"), (mode >= 2 && mode <= 7) || mode == 10);
  if (mode != 0 && mode != 6 && mode != 8) return;
  // The match is on the full caption including "&" and dots. An action whose text changes without
  // kLimitedCaptions silently falls out of the limits.
  for (QAction* action : actions.List()->Actions()) {
    const QString caption = action->text();
    for (const char* limited : kLimitedCaptions)
      if (caption == QString::fromUtf8(limited)) limit(action, false);
  }
}

// ---- the panel

void TQelDataWindowModal::BuildPanel(const std::string& comment, int32_t mode) {
  // Moves the window's child widgets into a client panel and adds a button strip below. The
  // children are collected first and moved afterwards, because setParent changes the very list
  // that window_.children() returns.
  moved_.clear();
  clientPanel_ = new QWidget(&window_);
  clientPanel_->setObjectName(QStringLiteral("ModalClientPanel"));
  for (QObject* child : window_.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Child windows such as dialogs keep their place. Visibility is noted here because setParent
    // hides a widget, and one that was hidden before must not appear through the move.
    if (widget == nullptr || widget == clientPanel_ || widget->isWindow()) continue;
    moved_.push_back({widget, !widget->isHidden()});
  }
  {
    TQuietMove quiet(flow_, window_);
    for (const TMoved& m : moved_) {
      m.widget->setParent(clientPanel_);
      if (m.visible) m.widget->show();
    }
  }
  bottomPanel_ = new QWidget(&window_);
  bottomPanel_->setObjectName(QStringLiteral("ModalButtonPanel"));
  auto* box = new QFrame(bottomPanel_);
  box->setObjectName(QStringLiteral("ModalCommentBox"));
  box->setFrameShape(QFrame::NoFrame);
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, Qt::white);
  box->setPalette(palette);
  comment_ = new QLabel(QString::fromUtf8(hvAnsiToUtf8(comment).c_str()), box);
  comment_->setObjectName(QStringLiteral("ModalComment"));
  comment_->setWordWrap(true);
  comment_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  buttons_.clear();
  auto button = [this](QAction* action) {
    auto* b = new QPushButton(action->text(), bottomPanel_);
    // The mnemonic sign is dropped from the object name: "&Ok" gives "ModalOkButton".
    b->setObjectName(QStringLiteral("Modal") + action->text().remove(QLatin1Char('&')) + QStringLiteral("Button"));
    // A click takes the focus, so the user leaves the form's control (its
    // exit action and checks) before the button acts; the keys leave the
    // focus where it is.
    b->setFocusPolicy(Qt::ClickFocus);
    // The run's action holds the key the caption underlines: a mnemonic of
    // the button's own would make Alt+O ambiguous, and neither would act.
    b->setShortcut(QKeySequence());
    connect(b, &QPushButton::clicked, b, [this, b, action = QPointer<QAction>(action)] {
      // A control that may not be left took the focus back: the click
      // is void.
      QWidget* focused = QApplication::focusWidget();
      if (focused != nullptr && focused != b && clientPanel_ && clientPanel_->isAncestorOf(focused)) return;
      if (action) action->trigger();
    });
    buttons_.emplace_back(b);
  };
  // Right to left: Cancel, OK, New.
  if (HasCancel(mode)) button(cancel_);
  button(ok_);
  if (mode == 2 || mode == 3) button(new_);
  LayoutPanel();
  window_.installEventFilter(this);
  clientPanel_->show();
  bottomPanel_->show();
}

// For a window of 600 x 400 the client panel gets 600 x 360 and the strip starts at 360. Three
// buttons stand at 510, 420 and 330, 10 apart, and the comment is 330 - 15 = 315 wide. The limits
// at 0 keep sizes from going negative in a tiny window.
void TQelDataWindowModal::LayoutPanel() {
  if (!clientPanel_ || !bottomPanel_) return;
  const int width = window_.width();
  const int height = window_.height();
  clientPanel_->setGeometry(0, 0, width, std::max(0, height - kPanelHeight));
  bottomPanel_->setGeometry(0, std::max(0, height - kPanelHeight), width, kPanelHeight);
  if (auto* box = bottomPanel_->findChild<QFrame*>(QStringLiteral("ModalCommentBox")))
    box->setGeometry(0, 0, width, kPanelHeight);
  int left = width;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (!buttons_[i]) continue;
    const int x = width - 90 * static_cast<int>(i + 1);
    buttons_[i]->setGeometry(x, (kPanelHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    buttons_[i]->raise();
    left = std::min(left, x);
  }
  if (comment_) comment_->setGeometry(5, 5, std::max(0, left - 10 - 5), kPanelHeight - 10);
}

// The controls go back to the window before the client panel is deleted; they are its children and
// would be destroyed with it. Deleting the bottom panel takes the comment box and the buttons
// along. Without a panel there is nothing to undo.
void TQelDataWindowModal::RemovePanel() {
  if (!clientPanel_) return;
  window_.removeEventFilter(this);
  TQuietMove quiet(flow_, window_);
  delete bottomPanel_.data();
  for (const TMoved& m : moved_) {
    if (!m.widget) continue;
    m.widget->setParent(&window_);
    if (m.visible) m.widget->show();
  }
  moved_.clear();
  delete clientPanel_.data();
  buttons_.clear();
}

// Returns the base result, so the window still handles its own resize and hide.
bool TQelDataWindowModal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Resize) LayoutPanel();
  // Minimizing hides the window too, but the dialog goes on.
  if (watched == &window_ && event->type() == QEvent::Hide && DialogRunning && !window_.isMinimized()) DialogClosed();
  return QObject::eventFilter(watched, event);
}

// ---- the dialog run

int32_t TQelDataWindowModal::ExecDialog() {
  // Shows the window as an application-modal dialog in edit mode. Returns 1 after EndDialog, 2
  // when the window was closed or the loop ended otherwise, and 0 if a dialog or modal run is
  // already active.
  if (DialogRunning || State != 0) return 0;
  DialogRunning = true;
  DialogResult = 0;
  const Qt::WindowModality modality = window_.windowModality();
  // A failure here is reported, or passed over for EAbort, and the dialog still opens. The limits
  // of mode 6 are then not set, as that call comes last.
  try {
    if (!window_.CachedValuesCreated()) window_.Open();
    flow_.ConnectDataSet();
    flow_.SwitchEditMode(true);
    UpdateActionStates(6, false);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    QelShowError(&window_, QString::fromUtf8(e.what()));
  }
  window_.setWindowModality(Qt::ApplicationModal);
  window_.installEventFilter(this);
  window_.show();
  QEventLoop loop;
  dialogLoop_ = &loop;
  // Showing the window can already lead to EndDialog or a hide. The quit would then precede the
  // loop, so the loop is entered only while the dialog is still open.
  if (DialogResult == 0 && window_.isVisible()) loop.exec();
  dialogLoop_ = nullptr;
  if (DialogResult == 0) DialogResult = 2;
  // A standing modal panel needs the same filter for its layout, so it stays installed then.
  if (!clientPanel_) window_.removeEventFilter(this);
  window_.setWindowModality(modality);
  DialogRunning = false;
  UpdateActionStates(6, true);
  return DialogResult;
}

// The result is set before edit mode ends, so a hide during that switch finds 1 and DialogClosed
// does not turn it into 2.
void TQelDataWindowModal::EndDialog() {
  if (!DialogRunning) return;
  DialogResult = 1;
  try {
    flow_.SwitchEditMode(false);
  } catch (const EAbort&) {
  }
  if (dialogLoop_) dialogLoop_->quit();
}

// Called from eventFilter when the window hides. A result that EndDialog has already set is kept.
void TQelDataWindowModal::DialogClosed() {
  if (!DialogRunning) return;
  if (DialogResult == 0) DialogResult = 2;
  if (dialogLoop_) dialogLoop_->quit();
}
