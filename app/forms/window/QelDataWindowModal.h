// The modal runs of a data window: a program, a lookup or a linked-records
// request keeps its caller waiting in a nested loop while the user works
// in the window, with only the actions that fit the task enabled and,
// with the show-panel flag, a panel at the bottom that shows the task's
// comment beside OK, Cancel and possibly New.  The dialog run shows the
// window as a real modal dialog instead.
//
// Modes (the mode byte): 0 view one record, 1 view records, 2 choose a
// record for another window, 3 mark records for another window, 4 choose,
// 5 mark, 6 edit one record, 7 edit records, 8 append one record, 9 append
// records, 10 a program's run (or viewing linked records), 11 a program's
// run with OK only.
//
// Invariants: one run per window at a time (a second answers 0 at once);
// the painting lock and the wait cursor are released on every path out; the
// controls are back on the window, in their old order, after the run.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QEventLoop;
class QLabel;
class QPushButton;
class QWidget;
class TQelDataWindow;
class TQelDataWindowEditing;

class TQelDataWindowModal : public QObject {
  Q_OBJECT

 public:
  explicit TQelDataWindowModal(TQelDataWindowEditing& flow);
  ~TQelDataWindowModal() override;

  // 1 confirmed, 2 cancelled (also when the application quits meanwhile),
  // 0 when a run already goes.  The selection gets the chosen record
  // (modes 2 and 4: its id with the id flag, else its number) or the
  // marked records in the engine's order (modes 3 and 5).
  int32_t ExecModal(const std::string& comment, int32_t mode, std::vector<int32_t>& selection,
                    const std::string& linkValues, bool idFlag);
  // The panel's actions.  OK posts the pending record first; a refusal
  // keeps the run going.
  void ModalOk();
  void ModalCancel();
  void ModalNew();
  // Ends the run with the result (1 OK, 2 cancel).
  void End(int32_t result);

  // The window as a modal dialog of the frame, in edit mode; the record
  // cannot be changed by scrolling meanwhile.  The dialog's result (1 OK,
  // 2 cancel).
  int32_t ExecDialog();
  // CloseWnd in a dialog run: OK, edit mode off (which posts).
  void EndDialog();

  // Enables the actions that fit the mode; after the run (ended) all
  // again.  The rights still apply.
  void UpdateActionStates(int32_t mode, bool ended);
  // The run's limits on top of the states the window gave its actions.
  void ApplyLimits();
  // The window closed while a dialog run went: cancelled.
  void DialogClosed();

  // The host's events: the frame disables and enables its other windows.
  std::function<void(TQelDataWindow&)> OnModalBegin;
  std::function<void(TQelDataWindow&)> OnModalEnd;

  // 0 none, 1 running, 2 ended.
  uint8_t State = 0;
  int32_t Mode = 0;
  // 1 OK, 2 cancel.
  int32_t Result = 0;
  // The platform's modal result of the window: 0 none, 1 OK, 2 cancel.
  int32_t WindowResult = 0;
  bool DialogRunning = false;
  int32_t DialogResult = 0;
  std::string LinkValues;

  // During a run with the panel: the panel holding the form's controls and
  // the bottom panel; none otherwise.
  QWidget* ClientPanel() const { return clientPanel_; }
  QWidget* BottomPanel() const { return bottomPanel_; }
  QAction* OkAction() const { return ok_; }
  QAction* CancelAction() const { return cancel_; }
  QAction* NewAction() const { return new_; }
  // The actions the run took away, to be given back at its end.
  const std::vector<QPointer<QAction>>& LimitedActions() const { return limited_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPanel(const std::string& comment, int32_t mode);
  void RemovePanel();
  void LayoutPanel();
  void CollectResult(int32_t mode, std::vector<int32_t>& selection, bool idFlag);

  TQelDataWindowEditing& flow_;
  TQelDataWindow& window_;
  QPointer<QEventLoop> loop_;
  QPointer<QWidget> clientPanel_;
  QPointer<QWidget> bottomPanel_;
  QPointer<QLabel> comment_;
  std::vector<QPointer<QPushButton>> buttons_;
  QPointer<QAction> ok_, cancel_, new_;
  QPointer<QEventLoop> dialogLoop_;
  // The mode whose limits apply; -1 none.
  int32_t limitMode_ = -1;
  struct TMoved {
    QPointer<QWidget> widget;
    bool visible;
  };
  // The actions the run disabled, enabled again when it ends.
  std::vector<QPointer<QAction>> limited_;
  // The window's children moved into the client panel, in their order.
  std::vector<TMoved> moved_;
};
