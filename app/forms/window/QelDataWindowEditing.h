// The record editing flow of a data window: browse, edit and append modes,
// the handlers on the main table, its data source and the controls, and the
// order in which the form's events, the controls' actions and the
// validations run around entering and leaving controls and records.
//
// The record-left flag is the hinge: ONLEAVE sets it, entering a record
// (ONENTER, or a new record) clears it, and while it is set neither a post
// nor a scroll validates or runs ONLEAVE again.  Invariants after every
// switch, also a failed one:
// - the window's data source edits automatically exactly in edit mode,
//   every other data source of the window's grids in edit or append mode;
// - the checked states of "Datensätze &ändern" and "&Neue Datensätze
//   eingeben" are the two mode flags;
// - every data grid knows both flags.
// "Post the pending edits" is the data set's CheckBrowseMode everywhere: a
// new record nobody changed is discarded, never written empty.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSetTypes.h"
#include "foundation/VlnVariant.h"

#include "app/forms/window/QelDataWindowCommandTable.h"

class QWidget;
class TDataSet;
class TDataSource;
class TQelDataWindow;
class TQelDataWindowModal;
class TQelLookupTableEdit;

class TQelDataWindowEditing : public QObject, public IQelDataWindowFlow {
  Q_OBJECT

 public:
  explicit TQelDataWindowEditing(TQelDataWindow& window);
  ~TQelDataWindowEditing() override;

  // ---- IQelDataWindowFlow
  bool ModalRunning() override;
  bool DialogRun() override;
  bool RunModal(int32_t mode, const std::string& comment) override;
  void EndModal(bool confirmed) override;
  void EndDialog() override;
  void SetEditMode(bool on) override;
  void SetAppendMode(bool on) override;
  void PostPending() override;
  void HookControl(QWidget* control, bool install) override;
  bool CloseQuery() override;
  bool ExecuteAction(const std::string& name) override;
  void LimitActions() override;
  // The window is going: no handler of the flow runs any more.
  void Detach();
  // While the controls move to another parent (the modal panel) the focus
  // moves without the user: no control is entered or left meanwhile.
  void SetControlsMoving(bool moving) { controlsMoving_ = moving; }

  TQelDataWindowModal& Modal() { return *modal_; }
  TQelDataWindow& Window() { return window_; }

  // ---- connecting: the handlers on the main table and the data sources,
  // then the enabled states.
  void ConnectDataSet() override;

  // ---- modes; false when a database error prevented the switch (shown).
  // A record refused by a validation aborts silently (EAbort to the caller).
  bool SwitchEditMode(bool on);
  bool SwitchAppendMode(bool on);
  void CloneCurrentRecord();
  // Takes back the changes of the current record; never fails visibly
  // beyond the database error of a failed cancel.
  void UndoRecord(bool ask);
  // "Letzen Wert eintragen": the focused control's field gets its value of
  // the last posted record.
  void EnterCachedValue();

  // ---- the form's events
  void RunEnterEvent();
  void RunExitEvent();
  void RunAfterExitEvent();

  // ---- validation
  // The checks before a record is written: the focused control may be
  // left, then the form's validity condition holds (shown when not).
  bool RecordPasses();
  bool ControlCanLeave(QWidget* control);
  static bool ControlValueHasChanged(QWidget* control);
  bool ValidateControlValue(QWidget* control);
  bool CheckRange(const std::string& value, const std::string& minimum, const std::string& element,
                  const std::string& maximum);

  // ---- the control walks
  void UpdateControlEnabled();
  void UpdateGridEditState();
  void ApplyPresets(TDataSet& dataSet);
  void ApplyPresetCallback(QWidget* control, TDataSet& dataSet);
  // Where the focus goes after Enter in the control.
  void AdvanceFocus(QWidget* control);
  // The form control that has (or holds) the focus; none.
  QWidget* FocusedFormControl();

  // ---- the handlers (public for the modal runs and the tests)
  void DataSetBeforePost(TDataSet& dataSet);
  void DataSetAfterPost(TDataSet& dataSet);
  void DataSetBeforeScroll(TDataSet& dataSet);
  void DataSetAfterScroll(TDataSet& dataSet);
  void DataSetNewRecord(TDataSet& dataSet);
  void DataSourceStateChange(TDataSource& source);
  void ControlEnter(QObject* sender);
  void ControlExit(QObject* sender);

  // ---- state
  bool RecordLeft = true;
  bool RecordModified = false;
  int32_t RememberedRecord = 0;
  // The table stood at its end at the last refresh of the position.
  bool AtEnd = false;
  // The lookup settings of the lookup edit entered last.
  std::string LookupFormName, LookupIndexName;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Editing() const;
  // Leaves the control as Enter or a focus change does.
  void LeaveControl(QWidget* control);
  bool EnterKey(QWidget* control);
  bool ValidateLookupControl(TQelLookupTableEdit& edit);
  void FinishEditSwitch();
  void SetLinkedAutoEdit();
  // A grid on a table of its own follows its master: the form's record
  // ("Form") or the grid of that name.
  void ConnectDetailGrids();
  void PostLinkedDataSets();
  std::vector<TDataSource*> LinkedDataSources();
  std::vector<QWidget*> FormControls();
  QWidget* NextFocusTarget(QWidget* control, QWidget* candidate);
  void FocusControl(QWidget* control);
  QWidget* FormControlOf(QObject* object);

  TQelDataWindow& window_;
  std::unique_ptr<TQelDataWindowModal> modal_;
  bool detached_ = false;
  bool controlsMoving_ = false;
  // The control that Enter has already left: its focus-out is not a
  // second leave.
  QPointer<QWidget> leftByEnter_;
  bool leaving_ = false;
  // The lock of the current record was reported for this attempt.
  bool lockTold_ = false;
  // Each data source's state at its last change: presets run on entering
  // insert state only.
  std::map<const TDataSource*, TDataSetState> lastStates_;
  // The values of the last posted record, one per field of the main table.
  std::vector<TVlnVariant> cachedValues_;
  // The widget that sees a form control's focus and keys, and the control.
  std::map<const QObject*, QPointer<QWidget>> hooked_;
};

// Installs the editing flow in the window; the window owns it.
TQelDataWindowEditing* QelInstallDataWindowFlow(TQelDataWindow& window);
