// The data window's own commands 1001 to 1038, as programs call them on a
// "DataWnd" object or through the host library.  The editing flow and the
// modal runs belong to the data controller's side of the window; the
// commands reach them through IQelDataWindowFlow, and without one the
// commands that need it fail with "Diese Funktion ist noch nicht
// verfügbar" as the import and export wizards do.
#pragma once

#include <cstdint>
#include <string>

class QWidget;
class TQelDataWindow;
class TUserStackBuilder;

class IQelDataWindowFlow {
 public:
  virtual ~IQelDataWindowFlow() = default;
  virtual bool ModalRunning() = 0;
  // The window runs as a dialog (a modal form of the frame).
  virtual bool DialogRun() = 0;
  // Runs the modal mode with the comment: true when confirmed.
  virtual bool RunModal(int32_t mode, const std::string& comment) = 0;
  // Ends the running mode, confirmed or cancelled.
  virtual void EndModal(bool confirmed) = 0;
  // Ends the dialog run with OK, edit mode off.
  virtual void EndDialog() = 0;
  virtual void SetEditMode(bool on) = 0;
  virtual void SetAppendMode(bool on) = 0;
  // Posts the pending edits of the main table; raises when they cannot be.
  virtual void PostPending() = 0;
  // Puts the flow's handlers on the main table and the data sources.
  virtual void ConnectDataSet() {}
  // Puts the flow's handlers on a control of the form, or takes them off.
  virtual void HookControl(QWidget* /*control*/, bool /*install*/) {}
  // Whether the window may close: no modal run goes, and a pending record
  // was written (or refused, which keeps the window open).
  virtual bool CloseQuery() { return true; }
  // Does the work of an action of the window; false for one not the flow's.
  virtual bool ExecuteAction(const std::string& /*name*/) { return false; }
  // Limits the actions' states the window has just set (a modal run's).
  virtual void LimitActions() {}
};

constexpr int32_t kQelFirstDataWindowCommand = 1001;
constexpr int32_t kQelLastDataWindowCommand = 1038;

// Executes the command: the result (64-bit) into the frame's result slot
// where the command has one.  A silent abort passes to the caller, like
// every other exception; false when the command is not available here.
bool QelExecuteDataWindowCommand(TQelDataWindow& window, int32_t command, TUserStackBuilder* frame);

// The current record's physical number, 0 without one.
int64_t QelCurrentRecordNumber(TQelDataWindow& window);
// Refresh: re-reads the records of the main table and of the grids on
// other tables into the window.
void QelRefreshDataWindow(TQelDataWindow& window);
// The installed import (true) or export wizard on the main table; after an
// import the window shows what the table now holds.
void QelRunBatchMoveWizard(TQelDataWindow& window, bool import);
