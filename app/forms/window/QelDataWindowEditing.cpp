// The record editing flow; see QelDataWindowEditing.h.  Texts of the form
// model (names, conditions, messages) are Windows-1252; messages are shown
// in UTF-8.
#include "app/forms/window/QelDataWindowEditing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <strings.h>

#include <algorithm>
#include <map>

#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemo.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelRadioGroup.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowControllers.h"
#include "app/forms/window/QelDataWindowLinks.h"
#include "app/forms/window/QelDataWindowModal.h"
#include "app/forms/window/QelDataWindowPages.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }
// Despite its name, this goes from the form model's Windows-1252 to UTF-8. Callers use it for
// names, conditions and messages of the model; an exception's text is appended without it.
std::string Ansi(const std::string& text) { return hvAnsiToUtf8(text); }

void ShowInformation(QWidget* parent, const std::string& utf8) {
  QelMessageBox(parent, Utf8(utf8), QStringLiteral("Information"), mbOK, miInformation);
}
void ShowError(QWidget* parent, const std::string& utf8) {
  QelMessageBox(parent, Utf8(utf8), QStringLiteral("Fehler"), mbOK, miError);
}

// Puts a and b in place of the first two "%s". The second search starts behind the inserted a, so
// a "%s" that happens to stand in a condition text is not filled with b. A pattern with one
// placeholder simply ignores b.
std::string Format(const char* pattern, const std::string& a, const std::string& b = std::string()) {
  std::string text = pattern;
  const size_t first = text.find("%s");
  if (first != std::string::npos) text.replace(first, 2, a);
  const size_t second = text.find("%s", first == std::string::npos ? 0 : first + a.size());
  if (second != std::string::npos) text.replace(second, 2, b);
  return text;
}

std::string NameOf(IQelMaskControl& mask) {
  std::string name;
  mask.GetQelName(name);
  return name;
}

// The editors' modified flag sits in their field link.
bool LinkModified(QWidget* control) {
  // Each instantiation of the template is a type of its own, so each base class needs its own
  // cast. A control that is none of the three counts as unmodified.
  if (auto* a = dynamic_cast<TQelInputControl<QWidget>*>(control)) return a->Link().IsModified();
  if (auto* b = dynamic_cast<TQelInputControl<QComboBox>*>(control)) return b->Link().IsModified();
  if (auto* c = dynamic_cast<TQelInputControl<QGroupBox>*>(control)) return c->Link().IsModified();
  return false;
}

// Climbs from the control's parent to the nearest tab sheet and stops at the window. A control
// placed directly on the form, or a null control, gives nullptr, which callers read as "on no
// page".
TQelTabSheet* SheetOf(QWidget* control, QWidget* window) {
  for (QWidget* w = control != nullptr ? control->parentWidget() : nullptr; w != nullptr && w != window;
       w = w->parentWidget())
    if (auto* sheet = qobject_cast<TQelTabSheet*>(w)) return sheet;
  return nullptr;
}

// True where Enter belongs to the text as a line break; eventFilter then lets the key through
// instead of moving on.
bool WantsReturns(QWidget* control) {
  if (auto* memo = qobject_cast<TQelMemo*>(control)) return memo->WantReturns();
  if (auto* edit = qobject_cast<TQelEdit*>(control)) return edit->MultiLine();
  return false;
}

// The form element travels as a void* in the dynamic property "QelElement". The static_cast holds
// only if exactly a TQelMaskElement* was stored there, not a pointer to a derived type. A control
// without the property is not read-only by the form; an automatic number is, whatever its ReadOnly
// flag says.
bool ReadOnlyByForm(QWidget* control) {
  const auto* element = static_cast<const TQelMaskElement*>(control->property("QelElement").value<void*>());
  if (element == nullptr) return false;
  if (element->TypeCode == qtAutoNo) return true;
  const auto* field = dynamic_cast<const TQelMaskField*>(element);
  return field != nullptr && field->ReadOnly != 0;
}

// Asks about the state of a data set, unlike Editing(), which asks about the mode of the window:
// in edit mode the table is often still in dsBrowse.
bool IsEditing(TDataSet* dataSet) {
  return dataSet != nullptr && dataSet->Active() && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

}  // namespace

// The window is the QObject parent and so deletes the flow; the flow in turn owns the modal
// controller, which refers back to it.
TQelDataWindowEditing::TQelDataWindowEditing(TQelDataWindow& window)
    : QObject(&window), window_(window), modal_(std::make_unique<TQelDataWindowModal>(*this)) {
  setObjectName(QStringLiteral("EditingFlow"));
}

// Defined here because the unique_ptr needs the complete type TQelDataWindowModal to delete it.
TQelDataWindowEditing::~TQelDataWindowEditing() = default;

// The returned pointer is not the caller's to delete, as the window is the flow's parent. Nothing
// is attached to the table yet; that takes ConnectDataSet.
TQelDataWindowEditing* QelInstallDataWindowFlow(TQelDataWindow& window) {
  auto* flow = new TQelDataWindowEditing(window);
  window.Flow = flow;
  return flow;
}

// ---- IQelDataWindowFlow

bool TQelDataWindowEditing::ModalRunning() { return modal_->State != 0; }
bool TQelDataWindowEditing::DialogRun() { return modal_->DialogRunning; }

// Returns true just for the result 1, the value EndModal(true) hands to End. The selection list is
// local, so a caller of this method learns nothing about selected records.
bool TQelDataWindowEditing::RunModal(int32_t mode, const std::string& comment) {
  std::vector<int32_t> selection;
  return modal_->ExecModal(comment, mode, selection, std::string(), false) == 1;
}

// A confirmed end goes straight to End(1) and does not take the ModalOk path of the action
// "ActModalOk"; a refused one shares ModalCancel with its action.
void TQelDataWindowEditing::EndModal(bool confirmed) {
  if (confirmed)
    modal_->End(1);
  else
    modal_->ModalCancel();
}

void TQelDataWindowEditing::EndDialog() { modal_->EndDialog(); }

// The result of the switch is dropped here, but an EAbort from a refused record still reaches the
// caller.
void TQelDataWindowEditing::SetEditMode(bool on) { SwitchEditMode(on); }
void TQelDataWindowEditing::SetAppendMode(bool on) { SwitchAppendMode(on); }

// A post started here runs through DataSetBeforePost, so a record that fails validation comes back
// to the caller as EAbort, with the record still being edited.
void TQelDataWindowEditing::PostPending() {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (table != nullptr && table->Active()) table->CheckBrowseMode();
}

// Installing and removing both work out the target from focusProxy(). The proxy must therefore be
// the same at both calls, or the removal misses the widget that carries the filter.
void TQelDataWindowEditing::HookControl(QWidget* control, bool install) {
  if (QelMaskControlOf(control) == nullptr) return;
  // The grids step through their cells and check them themselves.
  const bool inGrid = dynamic_cast<TQelDataGrid*>(control) != nullptr ||
                      dynamic_cast<TQelDataGrid*>(control->parentWidget()) != nullptr;
  if (inGrid) return;
  // The focus and the keys go to an editor's inner widget where it has
  // one: that is where entering, leaving and Enter are seen.
  QWidget* target = control->focusProxy() != nullptr ? control->focusProxy() : control;
  if (install) {
    // The filter sees the inner widget, while validation and actions need the form's control;
    // hooked_ leads eventFilter from one to the other.
    target->installEventFilter(this);
    hooked_[target] = control;
  } else {
    target->removeEventFilter(this);
    hooked_.erase(target);
  }
}

bool TQelDataWindowEditing::CloseQuery() {
  if (ModalRunning()) {
    ShowInformation(&window_,
                    "Schließen Sie modale Formulare mit den dafür vorgesehenen Schalter im unteren Bereich\r\ndes "
                    "Fensters oder den Tasturkombinationen Alt+O für OK bzw. Alt+C für Abbrechen.");
    return false;
  }
  if (window_.Designing() || !(window_.AllowClose || window_.UserModeFlag == 0)) return true;
  try {
    // Both switches can fail in two ways: false after an error that was shown, or EAbort from a
    // refused record. Either keeps the window open.
    if (window_.AppendMode && !SwitchAppendMode(false)) return false;
    if (window_.EditMode && !SwitchEditMode(false)) return false;
  } catch (const EAbort&) {
    // A record the validations refused keeps the window open on it.
    return false;
  }
  return true;
}

// The result says whether the name is known, not whether the action succeeded: an aborted action
// still returns true. EAbort is the silent way out of an operation and ends here. The edit and
// append actions are toggles and start from the window's current mode.
bool TQelDataWindowEditing::ExecuteAction(const std::string& name) {
  try {
    if (name == "ActEditEditRecords")
      SwitchEditMode(!window_.EditMode);
    else if (name == "ActEditAppendRecords")
      SwitchAppendMode(!window_.AppendMode);
    else if (name == "ActEditCloneRecord")
      CloneCurrentRecord();
    else if (name == "ActEditUndoRecord")
      UndoRecord(true);
    else if (name == "ActEditGetCachedValue")
      EnterCachedValue();
    else if (name == "ActModalOk")
      modal_->ModalOk();
    else if (name == "ActModalCancel")
      modal_->ModalCancel();
    else if (name == "ActModalNew")
      modal_->ModalNew();
    else
      return false;
  } catch (const EAbort&) {
  }
  return true;
}

void TQelDataWindowEditing::LimitActions() {
  if (!detached_) modal_->ApplyLimits();
}

void TQelDataWindowEditing::Detach() {
  // Set first, so that focus events and action updates caused by the steps below are ignored.
  detached_ = true;
  for (QWidget* control : window_.OwnedControls()) HookControl(control, false);
  if (VlnDataSet::TVlnTable* table = window_.MainTable()) {
    // The handlers hold this flow's pointer and must not outlive it in the table. The list matches
    // the notify events set in ConnectDataSet; one added there has to be added here as well.
    for (TDataSetNotifyEvent* event : {&table->BeforePost, &table->AfterPost, &table->BeforeScroll,
                                       &table->AfterScroll, &table->OnNewRecord, &table->BeforeCancel})
      *event = nullptr;
    table->OnEditError = nullptr;
  }
  window_.ControlDataSource()->OnStateChange = nullptr;
  for (TDataSource* source : LinkedDataSources()) source->OnStateChange = nullptr;
  if (window_.Flow == this) window_.Flow = nullptr;
}

// ---- connecting

void TQelDataWindowEditing::ConnectDataSet() {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (table == nullptr || window_.Designing()) return;
  // The details are tied to their masters before the handlers go in and before the table is
  // refreshed, so the refresh already works with linked grids.
  ConnectDetailGrids();
  window_.ControlDataSource()->AutoEdit = window_.EditMode;
  SetLinkedAutoEdit();
  UpdateGridEditState();
  UpdateControlEnabled();
  table->BeforePost = [this](TDataSet& d) { DataSetBeforePost(d); };
  table->AfterPost = [this](TDataSet& d) { DataSetAfterPost(d); };
  table->BeforeScroll = [this](TDataSet& d) { DataSetBeforeScroll(d); };
  table->AfterScroll = [this](TDataSet& d) { DataSetAfterScroll(d); };
  table->OnNewRecord = [this](TDataSet& d) { DataSetNewRecord(d); };
  // A new record taken back was never a record: it is neither validated
  // nor left (and the leave's post would cancel it a second time).
  table->BeforeCancel = [this](TDataSet& d) {
    if (d.State() == dsInsert) RecordLeft = true;
  };
  table->OnEditError = [this](TDataSet&, EDatabaseError& error, TDataAction& action) {
    auto* engine = dynamic_cast<EVorlaneDBError*>(&error);
    // Just the engine's code -31 is treated as a lock; any other edit error keeps the action the
    // data set came with.
    if (engine == nullptr || engine->ErrorCode != -31) return;
    // Every key typed tries the edit again: the user hears of the lock once
    // per attempt, until the record or the control changes.
    if (!lockTold_) ShowInformation(&window_, error.what());
    lockTold_ = true;
    // Stops the edit without the data set's own error message, also on the repeated tries for
    // which nothing is shown.
    action = daAbort;
  };
  window_.ControlDataSource()->OnStateChange = [this](TDataSource& s) { DataSourceStateChange(s); };
  for (TDataSource* source : LinkedDataSources())
    source->OnStateChange = [this](TDataSource& s) { DataSourceStateChange(s); };
  if (table->Active()) {
    table->Refresh();
    // Takes the end state as it is now; later DataSetAfterScroll keeps AtEnd up to date.
    AtEnd = table->Eof();
  }
}

// Ties a grid's table to its master, which is the form's own source for the name "Form" and
// otherwise the source of the grid with that name. Grids without a master name, on the form's own
// source, or already tied to this master are passed over, so a second call changes nothing for
// them.
void TQelDataWindowEditing::ConnectDetailGrids() {
  for (TQelDataGrid* grid : window_.DataGrids()) {
    TDataSource* source = grid->GetDataSource();
    if (source == nullptr || source == window_.ControlDataSource() || grid->MasterName().empty()) continue;
    auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet());
    if (table == nullptr) continue;
    TDataSource* master = nullptr;
    if (strcasecmp(grid->MasterName().c_str(), "Form") == 0) {
      master = window_.ControlDataSource();
    } else if (auto* other = dynamic_cast<TQelDataGrid*>(window_.FindControlByName(grid->MasterName()))) {
      master = other->GetDataSource();
    }
    auto* masterTable = master != nullptr ? dynamic_cast<VlnDataSet::TVlnTable*>(master->DataSet()) : nullptr;
    if (masterTable == nullptr || master == source || table->MasterSource() == master) continue;
    // Without fields of its own the grid's table follows the master over
    // its link to the master's table; a grid on a table not linked to the
    // master keeps showing all its records.
    if (table->MasterFields().empty() && table->DetailFields().empty()) {
      // The link is found by comparing each link field's Specification with the master's table
      // name, ignoring case. For a grid on Bestellungen under a form on Kunden, the field Kunde is
      // the detail field if its Specification is "Kunden". With two links to the same master the
      // one defined first wins, because the loop ends once a detail field is set.
      const std::string masterName = masterTable->GetTableBaseName();
      TVlnFieldDefs& defs = table->FieldDefsVln();
      for (int i = 0; i < defs.Count() && table->DetailFields().empty(); ++i)
        if ((defs[i].DataTypeVln() == dtLink || defs[i].DataTypeVln() == dtRelation) &&
            strcasecmp(defs[i].Specification.c_str(), masterName.c_str()) == 0)
          table->SetDetailFields(defs[i].Name());
      if (table->DetailFields().empty()) continue;
    }
    try {
      table->SetMasterSource(master);
    } catch (const EDatabaseError& e) {
      // The error is shown and the loop goes on, so one grid that cannot be linked does not stop
      // the others.
      QelShowError(&window_, QString::fromUtf8(e.what()));
    }
  }
}

// ---- modes

bool TQelDataWindowEditing::Editing() const { return window_.EditMode || window_.AppendMode; }

// Collects the grids' sources apart from the form's own. Two grids on one source give one entry,
// so callers post, cancel or connect it once. The list is built anew at each call and follows the
// grids as they are then.
std::vector<TDataSource*> TQelDataWindowEditing::LinkedDataSources() {
  std::vector<TDataSource*> sources;
  for (TQelDataGrid* grid : window_.DataGrids()) {
    TDataSource* source = grid->GetDataSource();
    if (source != nullptr && source != window_.ControlDataSource() &&
        std::find(sources.begin(), sources.end(), source) == sources.end())
      sources.push_back(source);
  }
  return sources;
}

// Grids may start an edit in either mode, while the form's own source follows EditMode alone.
// Callers must set the mode flags before calling this.
void TQelDataWindowEditing::SetLinkedAutoEdit() {
  for (TDataSource* source : LinkedDataSources()) source->AutoEdit = Editing();
}

// Both mode switches call this after PostPending: the main record is written before detail records
// that may point to it.
void TQelDataWindowEditing::PostLinkedDataSets() {
  for (TDataSource* source : LinkedDataSources())
    if (source->DataSet() != nullptr && source->DataSet()->Active()) source->DataSet()->CheckBrowseMode();
}

// A checkable QAction flips itself when clicked. Setting it from the window's mode brings it back
// in line when the switch was refused or failed, which is why SwitchEditMode calls this on its
// error paths too.
void TQelDataWindowEditing::FinishEditSwitch() {
  window_.ControlDataSource()->AutoEdit = window_.EditMode;
  if (QAction* action = window_.Actions().Action("ActEditEditRecords")) action->setChecked(window_.EditMode);
}

// Returns true when the mode is reached or was already set, and false after an error it has shown;
// a record that fails validation leaves as EAbort. Posting comes before the flag changes, so a
// refused record leaves the window in edit mode.
bool TQelDataWindowEditing::SwitchEditMode(bool on) {
  if (window_.EditMode == on) return true;
  VlnDataSet::TVlnTable* table = window_.MainTable();
  bool result = true;
  try {
    if (!on) {
      // A record being appended is left to SwitchAppendMode. A dialog that ended with a result
      // other than 1 was cancelled, and posting here would write what the user gave up.
      const bool inserting = table != nullptr && table->Active() && table->State() == dsInsert;
      const bool cancelledDialog = modal_->DialogRunning && modal_->DialogResult != 1;
      if (!inserting && !cancelledDialog) {
        PostPending();
        PostLinkedDataSets();
      }
    }
    // The flag has to change before the calls below: SetLinkedAutoEdit reads it through Editing(),
    // and RunEnterEvent returns at once without it. An error after this point leaves the new mode
    // in force.
    window_.EditMode = on;
    SetLinkedAutoEdit();
    if (on) {
      RunEnterEvent();
    } else if (QWidget* focused = FocusedFormControl()) {
      std::string action;
      QelMaskControlOf(focused)->GetOnExitAction(action);
      window_.RunMacro(action, false, false);
    }
    UpdateControlEnabled();
    UpdateGridEditState();
    window_.RefreshFormulas();
  } catch (const EAbort&) {
    FinishEditSwitch();
    throw;
  } catch (const std::exception& e) {
    ShowError(&window_, std::string(e.what()) + ".");
    result = false;
  }
  FinishEditSwitch();
  return result;
}

// Unlike SwitchEditMode this has no early return for an unchanged mode: calling it with true while
// appending starts a further record, which AdvanceFocus relies on. Errors are reported the same
// way, false after a message and EAbort for a refusal.
bool TQelDataWindowEditing::SwitchAppendMode(bool on) {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  bool result = true;
  auto finish = [this] {
    if (QAction* action = window_.Actions().Action("ActEditAppendRecords")) action->setChecked(window_.AppendMode);
  };
  try {
    if (table == nullptr) throw EDatabaseError("Operation kann mit einer geschlossenen Datenmenge nicht ausgeführt werden");
    if (on) {
      // Read before Append moves the cursor; UndoRecord returns to this record. 0 means there is
      // none to return to.
      RememberedRecord = table->Active() ? table->GetCurrentRecordNo() : 0;
      table->Append();
      // Leaving the record before may have set this to true, and DataSetBeforePost would then
      // write the new record without validating it.
      RecordLeft = false;
      window_.AppendMode = true;
      std::vector<QWidget*> list = window_.OwnedControls();
      if (!list.empty())
        if (QWidget* first = NextFocusTarget(nullptr, list.front())) FocusControl(first);
    } else {
      // The count before the post tells whether a record was really added. If it goes from 5 to 6,
      // the focused control's exit action runs below; if it stays 5, the new record was dropped
      // and there is nothing to leave.
      const int32_t count = table->Active() ? table->RecordCount() : 0;
      PostPending();
      PostLinkedDataSets();
      if (table->Active() && table->IsEmpty()) table->First();
      window_.AppendMode = false;
      if (table->Active() && table->RecordCount() > count)
        if (QWidget* focused = FocusedFormControl()) {
          std::string action;
          QelMaskControlOf(focused)->GetOnExitAction(action);
          window_.RunMacro(action, false, false);
        }
    }
    SetLinkedAutoEdit();
    UpdateGridEditState();
    UpdateControlEnabled();
    window_.RefreshFormulas();
  } catch (const EAbort&) {
    finish();
    throw;
  } catch (const std::exception& e) {
    ShowError(&window_, std::string(e.what()) + ".");
    result = false;
  }
  finish();
  return result;
}

// Ends in append mode like SwitchAppendMode(true), but starts from a copy of the current record
// and leaves the focus where it is. On a closed or empty table it does nothing.
void TQelDataWindowEditing::CloneCurrentRecord() {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  auto finish = [this] {
    if (QAction* action = window_.Actions().Action("ActEditAppendRecords")) action->setChecked(window_.AppendMode);
  };
  try {
    if (table == nullptr || !table->Active() || table->IsEmpty()) return;
    // Posted first so that the copy contains what was just typed. A refusal leaves by EAbort
    // before the mode or the remembered record is touched.
    PostPending();
    RememberedRecord = table->GetCurrentRecordNo();
    table->AppendCopy();
    RecordLeft = false;
    window_.AppendMode = true;
    SetLinkedAutoEdit();
    UpdateGridEditState();
    UpdateControlEnabled();
    window_.RefreshFormulas();
  } catch (const EAbort&) {
    finish();
    throw;
  } catch (const std::exception& e) {
    ShowError(&window_, std::string(e.what()) + ".");
  }
  finish();
}

// Takes back the main record and the linked ones, then returns to a sensible position. With ask
// false the question is skipped; outside both modes nothing happens.
void TQelDataWindowEditing::UndoRecord(bool ask) {
  if (!Editing()) return;
  if (ask && QelMessageBox(&window_, QStringLiteral("Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?"),
                           QStringLiteral("Bestätigen"), mbOKCancel, miQuestion) != idOK)
    return;
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (table == nullptr || !table->Active()) return;
  try {
    int32_t target = 0;
    // What is taken back is never written later: a cancel that fails
    // leaves a record nothing will post.
    RecordLeft = true;
    if (table->State() == dsInsert) {
      target = RememberedRecord < 1 ? 0 : RememberedRecord;
      // Cleared before Cancel so that code running during the cancel, such as the pending test in
      // DataSetBeforeScroll, finds no change worth writing.
      table->SetModified(false);
      table->Cancel();
    } else if (table->State() == dsEdit) {
      target = table->GetCurrentRecordNo();
      table->SetModified(false);
      table->Cancel();
      // Does nothing while edit mode is still on; otherwise it turns edit mode on, so that the
      // user can go on editing the restored record.
      SwitchEditMode(true);
    }
    // The linked data sets are cancelled even when the main table was just browsing, since a grid
    // row can be in edit on its own.
    for (TDataSource* source : LinkedDataSources())
      if (source->DataSet() != nullptr && source->DataSet()->Active()) {
        source->DataSet()->SetModified(false);
        source->DataSet()->Cancel();
      }
    if (target > 0 && table->RecordCount() > 0) {
      // The table may have become shorter than the remembered number: with target 7 and 5 records
      // left, the cursor goes to 5.
      table->GotoRecordNo(std::min(target, table->RecordCount()));
      table->Resync(0);
    }
    if (table->IsEmpty()) table->First();
  } catch (const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e) == nullptr) ShowError(&window_, std::string(e.what()) + ".");
    // The flags are cleared directly here. SwitchEditMode(false) and SwitchAppendMode(false) would
    // post, and so try to write the record that was to be taken back.
    if (table->State() == dsInsert) {
      window_.AppendMode = false;
      if (QAction* action = window_.Actions().Action("ActEditAppendRecords")) action->setChecked(false);
    } else if (table->State() == dsEdit) {
      window_.EditMode = false;
      window_.ControlDataSource()->AutoEdit = false;
      if (QAction* action = window_.Actions().Action("ActEditEditRecords")) action->setChecked(false);
    }
    SetLinkedAutoEdit();
    // The first error has already been handled above; a second one from the refresh of the
    // controls is dropped.
    try {
      UpdateGridEditState();
      UpdateControlEnabled();
      window_.RefreshFormulas();
    } catch (const std::exception&) {
    }
  }
}

// Puts into the focused control's field the value that field had in the record last posted. If the
// last record written had Ort "Hamburg", the action enters Hamburg again while the focus is in
// Ort.
void TQelDataWindowEditing::EnterCachedValue() {
  if (!Editing()) return;
  QWidget* focused = FocusedFormControl();
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (focused == nullptr || table == nullptr || !table->Active()) return;
  std::string fieldName;
  QelMaskControlOf(focused)->GetDataField(fieldName);
  try {
    TField* field = table->FindField(fieldName);
    if (field == nullptr) return;
    const TVlnDataType type = table->FieldDefOf(*field).DataTypeVln();
    if (type == dtBlob || type == dtAutoInc) return;
    const size_t index = static_cast<size_t>(field->Index());
    // cachedValues_ is filled by DataSetAfterPost in field order. Before a first post it is empty,
    // and this check ends the action.
    if (index >= cachedValues_.size()) return;
    // A field takes a value only in an editing state. In edit mode the table may still be
    // browsing, while a record being appended is already in insert.
    if (window_.EditMode && table->State() == dsBrowse) table->Edit();
    field->SetValue(cachedValues_[index]);
  } catch (const std::exception&) {
    // A value the record does not take is simply not entered.
  }
}

// ---- the form's events

void TQelDataWindowEditing::RunEnterEvent() {
  // This is the edit mode's way into a record; for a new record DataSetNewRecord runs the same
  // macro. RecordLeft turns false here and true in RunExitEvent, and in between the record is
  // subject to validation and has ONLEAVE still to come.
  if (!window_.EditMode) return;
  window_.RunMacro(window_.Mask().OnEnter, false, false);
  RecordLeft = false;
}

void TQelDataWindowEditing::RunExitEvent() {
  if (window_.Designing()) return;
  // Set before the macro runs: a post or scroll that ONLEAVE itself causes then finds the record
  // left and does not start the event again.
  RecordLeft = true;
  window_.RunMacro(window_.Mask().OnLeave, false, false);
}

void TQelDataWindowEditing::RunAfterExitEvent() {
  // RecordModified was taken in DataSetBeforePost, so the macro runs for records that really had
  // changes, not for a post without any.
  if (window_.Designing() || !RecordModified) return;
  // The record is written and left: editing it again would keep its lock
  // after edit mode ends, and a scroll under way would carry the edit to
  // the next record, whose post then looks for the one left.
  window_.RunMacro(window_.Mask().OnAfterLeave, false, false, false);
}

// ---- the handlers

void TQelDataWindowEditing::DataSetBeforePost(TDataSet& dataSet) {
  // Taken ahead of the early return, because DataSetAfterPost needs it for a record left by
  // scrolling too, and the data set's own flag is not kept across the post.
  RecordModified = dataSet.Modified();
  // A scroll has already validated the record and run ONLEAVE before its CheckBrowseMode leads
  // here; doing both again would run the macro twice.
  if (RecordLeft) return;
  if (!RecordPasses()) Abort();
  RunExitEvent();
}

// Checks the focused control first, as its text may not have reached the record yet;
// ControlCanLeave writes it there, and the form's condition then sees the value. Messages are
// shown here or below, so callers just abort.
bool TQelDataWindowEditing::RecordPasses() {
  QWidget* focused = FocusedFormControl();
  if (focused != nullptr && !ControlCanLeave(focused)) return false;
  const std::string& condition = window_.Mask().ValidityCondition;
  if (window_.EvaluateCondition(condition, "Formular", "Gültigkeitsbedingung")) return true;
  const std::string& own = window_.Mask().ValidityErrorMessage;
  const std::string message =
      own.empty() ? Format("Die Eingabe muss die Bedingung \"%s\" erfüllen", Ansi(condition)) : Ansi(own);
  window_.activateWindow();
  ShowInformation(&window_, message);
  return false;
}

void TQelDataWindowEditing::DataSetAfterPost(TDataSet& dataSet) {
  // Has to come before the reset below, since it reads RecordModified.
  RunAfterExitEvent();
  RecordModified = false;
  RememberedRecord = 0;
  // Keeps the whole written record as the source for EnterCachedValue. The vector is rebuilt at
  // each post, so its size follows the number of fields.
  cachedValues_.assign(static_cast<size_t>(dataSet.FieldCount()), TVlnVariant());
  for (int i = 0; i < dataSet.FieldCount(); ++i) cachedValues_[static_cast<size_t>(i)] = dataSet.Fields()[i]->Value();
}

void TQelDataWindowEditing::DataSetBeforeScroll(TDataSet& dataSet) {
  // While a dialog runs the window stays on its record; an empty data set is let through because
  // there is no record to hold.
  if (modal_->DialogRunning && !dataSet.IsEmpty()) Abort();
  if (!Editing() || RecordLeft) return;
  auto* table = dynamic_cast<TVlnDataSet*>(&dataSet);
  // A record that will be written is checked before ONLEAVE runs: a
  // refusal keeps the record, and ONLEAVE has not run for it.
  QWidget* focused = FocusedFormControl();
  // Text still in the focused control counts as well, because the data set does not know of it
  // before UpdateRecord. A record without changes is left without being validated.
  const bool pending =
      IsEditing(&dataSet) && (dataSet.Modified() || (focused != nullptr && ControlValueHasChanged(focused)));
  if (pending && !RecordPasses()) Abort();
  RunExitEvent();
  dataSet.CheckBrowseMode();
  // Must follow the post, which sets RememberedRecord to 0 in DataSetAfterPost. The cursor is
  // still on the record being left.
  RememberedRecord = table != nullptr ? table->GetCurrentRecordNo() : 0;
}

void TQelDataWindowEditing::DataSetAfterScroll(TDataSet& dataSet) {
  // A new record means a new attempt, so a lock met there is reported again. ONENTER runs before
  // the formulas and the enabling conditions are worked out, so that they see what the macro
  // changed.
  lockTold_ = false;
  AtEnd = dataSet.Eof();
  RunEnterEvent();
  QelClearDetailMarks(window_);
  window_.RefreshFormulas();
  UpdateControlEnabled();
  window_.UpdateMarkerAction();
  window_.UpdateStatusBar();
}

void TQelDataWindowEditing::DataSetNewRecord(TDataSet&) {
  if (window_.Designing()) return;
  // Runs without asking for EditMode, since a new record can start in append mode or in a grid.
  window_.RunMacro(window_.Mask().OnEnter, false, false);
  // Every new record is validated, also one a grid row or "&Nächster
  // Datensatz" started after the record before was left.
  RecordLeft = false;
}

// Acts on the step into dsInsert and not on repeated notices while the insert goes on, which would
// put the presets over values already typed. The last state is kept per source, so the form and
// its grids do not disturb each other.
void TQelDataWindowEditing::DataSourceStateChange(TDataSource& source) {
  const TDataSetState state = source.State();
  TDataSetState& last = lastStates_[&source];
  const bool entering = state == dsInsert && last != dsInsert;
  last = state;
  if (entering && source.DataSet() != nullptr) ApplyPresets(*source.DataSet());
}

void TQelDataWindowEditing::ControlEnter(QObject* sender) {
  if (detached_) return;
  QWidget* control = FormControlOf(sender);
  if (control == nullptr) return;
  lockTold_ = false;
  // The mark waits for the focus-out of a control left by Enter. Once another control is entered
  // it is out of date and would swallow a later, real leave.
  if (leftByEnter_ != nullptr && leftByEnter_ != control) leftByEnter_ = nullptr;
  try {
    if (auto* edit = qobject_cast<TQelEdit*>(control))
      if (edit->LineEdit() != nullptr) edit->LineEdit()->selectAll();
    if (!Editing()) return;
    // Set before the entry action runs, and cleared for other controls, so the names do not linger
    // from a lookup visited earlier.
    if (auto* lookup = qobject_cast<TQelLookupTableEdit*>(control)) {
      LookupFormName = lookup->LookupFormName;
      LookupIndexName = lookup->LookupIndexName;
    } else {
      LookupFormName.clear();
      LookupIndexName.clear();
    }
    std::string action;
    QelMaskControlOf(control)->GetOnEnterAction(action);
    window_.RunMacro(action, false, false);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowError(&window_, e.what());
  }
}

void TQelDataWindowEditing::ControlExit(QObject* sender) {
  if (detached_) return;
  QWidget* control = FormControlOf(sender);
  if (control == nullptr) return;
  // EnterKey has already run the whole leave for this control, so its focus-out is used up here
  // once.
  if (leftByEnter_ == control) {
    leftByEnter_ = nullptr;
    return;
  }
  LeaveControl(control);
}

// One leave of a control: validate, run the exit action, refresh the form, move the focus; or hold
// the focus when validation refuses. leaving_ stops re-entry, since moving the focus or showing a
// message causes focus events that lead back here. Both handlers below fall through to the reset
// at the end, so the flag does not stay set after an error.
void TQelDataWindowEditing::LeaveControl(QWidget* control) {
  if (!Editing() || leaving_) return;
  leaving_ = true;
  try {
    if (ControlCanLeave(control)) {
      std::string action;
      QelMaskControlOf(control)->GetOnExitAction(action);
      window_.RunMacro(action, false, false);
      // Done before the focus moves: a control whose enabling condition depends on the value just
      // entered can then be the next target.
      UpdateControlEnabled();
      window_.RefreshFormulas();
      if (window_.NavigationKey == kQelNavigateEnter) {
        AdvanceFocus(control);
        window_.NavigationKey = 0;
      } else if (QWidget* target = QelGetTabTargetControl(window_, control)) {
        if (!target->isHidden()) target->setFocus(Qt::TabFocusReason);
      }
    } else {
      // The leave did not happen, so the Enter that asked for it is forgotten; otherwise the next
      // leave by mouse would advance as if by Enter.
      window_.NavigationKey = 0;
      if (control->focusPolicy() != Qt::NoFocus || control->focusProxy() != nullptr)
        control->setFocus(Qt::OtherFocusReason);
    }
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowError(&window_, std::string(e.what()) + ".");
  }
  // A tab target holds for one leave, whether it succeeded or not.
  window_.TabTarget.Clear();
  leaving_ = false;
}

// ---- validation

bool TQelDataWindowEditing::ControlValueHasChanged(QWidget* control) {
  // An unbound edit has no field link to notice typing, so Qt's own modified flag decides.
  // ValidateControlValue clears that flag after a successful check.
  if (auto* edit = qobject_cast<TQelEdit*>(control))
    if (!edit->Bound() && edit->LineEdit() != nullptr && edit->LineEdit()->isModified()) return true;
  if (auto* plain = qobject_cast<QLineEdit*>(control)) return plain->isModified();
  // An unbound lookup has no data link that would notice the typing.
  if (auto* lookup = qobject_cast<TQelLookupTableEdit*>(control))
    if (!lookup->Bound()) return lookup->Editor()->isModified();
  return LinkModified(control);
}

// An unchanged control can be left without any check, so a stored value that breaks a condition
// does not trap a user who merely passes through. For a lookup the table is asked first, then the
// general rules apply.
bool TQelDataWindowEditing::ControlCanLeave(QWidget* control) {
  if (!ControlValueHasChanged(control)) return true;
  if (auto* lookup = qobject_cast<TQelLookupTableEdit*>(control))
    if (!ValidateLookupControl(*lookup)) return false;
  return ValidateControlValue(control);
}

// Applies to lookups in exclusive mode; others accept free text. Returns false when the value is
// not in the table, after offering the choice.
bool TQelDataWindowEditing::ValidateLookupControl(TQelLookupTableEdit& edit) {
  if (edit.ValueListMode() != TQelComboBox::vlmExclusive || !window_.OnGetTable) return true;
  const std::string name = NameOf(edit);
  std::unique_ptr<VlnDataSet::TVlnTable> table;
  try {
    table.reset(window_.OnGetTable(window_, edit.LookupTable()));
    if (!table) return true;
    table->Open();
    std::string columns = edit.LookupColumns;
    // The form lists columns with commas, Locate expects semicolons. Columns "Name,Ort" become
    // "Name;Ort", and the shown text "Meier,Hamburg" is cut below into the values "Meier" and
    // "Hamburg" in the same order. Blanks around a comma are kept, and an empty text yields one
    // empty value.
    std::replace(columns.begin(), columns.end(), ',', ';');
    std::vector<TVlnVariant> values;
    const std::string text = edit.ShownText();
    size_t start = 0;
    for (;;) {
      const size_t comma = text.find(',', start);
      TVlnVariant value;
      VlnVarSetAnsiString(value, text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                          false);
      values.push_back(value);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (table->Locate(columns, values, 0)) return true;
  } catch (const std::exception& e) {
    QelMessageBox(&window_,
                  Utf8("Beim Verlassen des Feldes " + Ansi(name) +
                       " ist ein Fehler aufgetreten. Bitte überprüfen Sie die Eigenschaften des LookupTable Elements."
                       "\r\n" +
                       e.what()),
                  QStringLiteral("Fehler"), mbOK, miWarning);
    // A lookup that cannot be checked counts as passed; otherwise a wrong setting in the form
    // would lock the user into the control.
    return true;
  }
  // A value the table does not hold: the user picks one instead.
  table.reset();
  QelControlLookup(window_, &edit);
  return false;
}

bool TQelDataWindowEditing::ValidateControlValue(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr) return true;
  try {
    // Writes the control's text to its field first, because the constraint and the range below are
    // evaluated against the field. A value the field itself refuses ends the check here with that
    // error.
    mask->UpdateRecord();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    ShowError(&window_, std::string(e.what()) + ".");
    return false;
  }
  const std::string name = NameOf(*mask);
  std::string constraint, errorMessage, minimum, maximum;
  mask->GetConstraint(constraint);
  mask->GetErrorMessage(errorMessage);
  mask->GetMinValue(minimum);
  mask->GetMaxValue(maximum);
  std::string message;
  if (window_.EvaluateCondition(constraint, name, "Gültigkeitsbedingung")) {
    std::string qualified;
    mask->GetQualifiedFieldName(qualified);
    // The language's text-to-real function is RealVal: a StrToReal call
    // would be an expression error, which counts as holding, so the range
    // of a control without a field would never be checked.
    const std::string value = qualified.empty() ? "RealVal(" + name + ".Text)" : "$" + qualified;
    if (CheckRange(value, minimum, name, maximum)) {
      // An unbound edit is checked once per change of its text.
      if (auto* edit = qobject_cast<TQelEdit*>(control))
        if (!edit->Bound() && edit->LineEdit() != nullptr) edit->LineEdit()->setModified(false);
      return true;
    }
    // The range has its own text; the form's error message belongs to the constraint alone.
    message = Format("Eintrag muss zwischen \"%s\" und \"%s\" liegen", Ansi(minimum), Ansi(maximum));
  } else {
    message = errorMessage.empty() ? Format("Eintrag muss die Bedingung \"%s\" erfüllen", Ansi(constraint))
                                   : Ansi(errorMessage);
  }
  ShowInformation(&window_, message);
  return false;
}

// Builds each comparison as expression text, so a bound may be an expression as well as a number.
// For an unbound control X with bounds 1 and 9 it evaluates "RealVal(X.Text) >= 1" and
// "RealVal(X.Text) <= 9"; both limits are allowed values, and an empty bound is not checked.
bool TQelDataWindowEditing::CheckRange(const std::string& value, const std::string& minimum,
                                       const std::string& element, const std::string& maximum) {
  if (!minimum.empty() && !window_.EvaluateCondition(value + " >= " + minimum, element, "Gültigkeitsbereich"))
    return false;
  if (!maximum.empty() && !window_.EvaluateCondition(value + " <= " + maximum, element, "Gültigkeitsbereich"))
    return false;
  return true;
}

// ---- the control walks

std::vector<QWidget*> TQelDataWindowEditing::FormControls() {
  std::vector<QWidget*> controls;
  for (QWidget* control : window_.OwnedControls()) {
    controls.push_back(control);
    // The sheets are added behind their page control so that enabling conditions and presets reach
    // them. The focus walks use OwnedControls without this addition.
    if (auto* pages = qobject_cast<TQelPageControl*>(control))
      for (int i = 0; i < pages->PageCount(); ++i)
        if (TQelTabSheet* sheet = pages->Page(i)) controls.push_back(sheet);
  }
  return controls;
}

// Works out each control's state anew, first match wins: automatic entry or read-only turns it
// off, then "new only" follows append mode, then the condition decides, and otherwise it is on. A
// control with both "new only" and a condition therefore never has its condition evaluated. A
// state set elsewhere lasts until the next call.
void TQelDataWindowEditing::UpdateControlEnabled() {
  for (QWidget* control : FormControls()) {
    IQelMaskControl* mask = QelMaskControlOf(control);
    if (mask == nullptr) continue;
    std::string autoEntry, condition;
    mask->GetAutoEntry(autoEntry);
    mask->GetEnableCondition(condition);
    // A field the form makes read-only is never enabled: enabling is
    // the editors' read-only switch here.
    if (!autoEntry.empty() || ReadOnlyByForm(control))
      mask->SetQelEnabled(false);
    else if (mask->GetEnableNewOnly())
      mask->SetQelEnabled(window_.AppendMode);
    else if (!condition.empty())
      mask->SetQelEnabled(window_.EvaluateCondition(condition, NameOf(*mask), "Aktivierungsbedingung"));
    else
      mask->SetQelEnabled(true);
  }
}

void TQelDataWindowEditing::UpdateGridEditState() {
  for (TQelDataGrid* grid : window_.DataGrids()) {
    grid->AppendMode = window_.AppendMode;
    grid->EditMode = window_.EditMode;
    // Called after both flags are set, so that the grid adjusts to the new modes and not to a
    // mixture.
    grid->UpdateAppending();
  }
}

void TQelDataWindowEditing::ApplyPresets(TDataSet& dataSet) {
  window_.RegisterScriptTables();
  for (QWidget* control : FormControls()) ApplyPresetCallback(control, dataSet);
}

void TQelDataWindowEditing::ApplyPresetCallback(QWidget* control, TDataSet& dataSet) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr) return;
  std::string preset, fieldName;
  mask->GetPreset(preset);
  mask->GetDataField(fieldName);
  if (preset.empty() || fieldName.empty()) return;
  // The control's own data set: a grid column's preset is not the form's.
  TDataSource* source = FindControlDataSource(control);
  if (source == nullptr || source->DataSet() != &dataSet) return;
  TField* field = dataSet.FindField(fieldName);
  if (field == nullptr) return;
  const std::string name = NameOf(*mask);
  TVlnVariant value;
  try {
    window_.Evaluate(preset, value);
    try {
      // The plain assignment comes first; the enumeration handling below is a fallback for a value
      // the field refuses. For other field types the error goes on to the message at the end.
      field->SetValue(value);
    } catch (const EDatabaseError&) {
      auto* vln = dynamic_cast<TVlnDataSet*>(&dataSet);
      if (vln == nullptr || vln->FieldDefOf(*field).DataTypeVln() != dtEnum) throw;
      // An enumeration takes its n-th item for a preset n.
      std::string text = preset;
      char* end = nullptr;
      const long n = std::strtol(preset.c_str(), &end, 10);
      // The preset counts as a number only if strtol consumed all of it: "2" does, "2a" does not
      // and is tried as the item's own text.
      if (end != preset.c_str() && *end == '\0') {
        const std::string& items = vln->FieldDefOf(*field).Specification;
        size_t start = 0;
        // Counts the items from 1. With items "rot,gelb,blau" and preset 2, the first pass moves
        // start to 4 and the second takes "gelb". A number below 1 or beyond the last item matches
        // nothing, and text stays the preset itself.
        for (long i = 1;; ++i) {
          const size_t comma = items.find(',', start);
          if (i == n) {
            text = items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            break;
          }
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      }
      try {
        field->SetAsString(Ansi(text));
      } catch (const EDatabaseError&) {
        // Tries the evaluated value once more, so that its error, rather than the item text's,
        // reaches the message below.
        field->SetValue(value);
      }
    }
  } catch (const EVorlaneDBExpressionError& e) {
    window_.ShowExpressionError(e, name, "Vorgabe");
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    // Ends with this control; ApplyPresets goes on with the next one. EAbort, rethrown above,
    // stops the whole walk.
    ShowError(&window_, std::string(e.what()) + ".\r\nElement: " + Ansi(name) + "\r\nAktion: Vorgabe");
  }
}

// Focus and events often concern an editor's inner widget; climbing the parents leads to the
// form's control around it. The window itself and widgets outside it give nullptr.
QWidget* TQelDataWindowEditing::FormControlOf(QObject* object) {
  const std::vector<QWidget*> list = FormControls();
  for (auto* w = qobject_cast<QWidget*>(object); w != nullptr && w != &window_; w = w->parentWidget())
    if (std::find(list.begin(), list.end(), w) != list.end()) return w;
  return nullptr;
}

QWidget* TQelDataWindowEditing::FocusedFormControl() {
  // focusWidget() of a window still names its focused child while another window is active, so
  // this also works with a message box open. Page controls and sheets are left out below, as they
  // hold no value to check.
  QWidget* focused = window_.focusWidget();
  if (focused == nullptr) return nullptr;
  QWidget* control = FormControlOf(focused);
  return control != nullptr && qobject_cast<TQelTabSheet*>(control) == nullptr &&
                 qobject_cast<TQelPageControl*>(control) == nullptr
             ? control
             : nullptr;
}

// Searches in a circle, the candidate included: with 5 controls and the candidate at index 3 the
// order is 3, 4, 0, 1, 2. Returns nullptr if no control can take the focus.
QWidget* TQelDataWindowEditing::NextFocusTarget(QWidget*, QWidget* candidate) {
  const std::vector<QWidget*> list = window_.OwnedControls();
  const auto start = std::find(list.begin(), list.end(), candidate);
  if (start == list.end()) return nullptr;
  const size_t first = static_cast<size_t>(start - list.begin());
  for (size_t n = 0; n < list.size(); ++n) {
    QWidget* w = list[(first + n) % list.size()];
    IQelMaskControl* mask = QelMaskControlOf(w);
    if (mask == nullptr || !IsTabOrderControl(w) || qobject_cast<TQelPageControl*>(w) != nullptr) continue;
    // isHidden() looks at the control itself, so one on a page that is not in front still
    // qualifies; FocusControl brings that page forward.
    if (!mask->GetQelEnabled() || w->isHidden()) continue;
    TQelTabSheet* sheet = SheetOf(w, &window_);
    if (sheet != nullptr && !sheet->GetQelEnabled()) continue;
    return w;
  }
  return nullptr;
}

void TQelDataWindowEditing::FocusControl(QWidget* control) {
  window_.activateWindow();
  if (TQelTabSheet* sheet = SheetOf(control, &window_)) {
    // PageIndex() counts from 0, QelShowPage from 1. If the page did not come to the front, the
    // return below keeps the focus from going to a control nobody sees.
    if (TQelPageControl* pages = sheet->PageControl()) QelShowPage(window_, sheet->PageIndex() + 1, pages);
    if (!sheet->isVisibleTo(&window_)) return;
  }
  control->setFocus(Qt::TabFocusReason);
}

// Moves on after Enter. From the last usable control it also moves the record: append mode starts
// another new record, edit mode steps to the next one.
void TQelDataWindowEditing::AdvanceFocus(QWidget* control) {
  const std::vector<QWidget*> list = window_.OwnedControls();
  const auto at = std::find(list.begin(), list.end(), control);
  if (at == list.end()) return;
  // Stays true if no enabled control of the tab order follows, where a control on a disabled sheet
  // does not count.
  bool last = true;
  for (auto it = at + 1; it != list.end(); ++it) {
    IQelMaskControl* mask = QelMaskControlOf(*it);
    if (mask == nullptr || !IsTabOrderControl(*it) || !mask->GetQelEnabled()) continue;
    TQelTabSheet* sheet = SheetOf(*it, &window_);
    if (sheet == nullptr || sheet->GetQelEnabled()) {
      last = false;
      break;
    }
  }
  QWidget* candidate = nullptr;
  if (window_.TabTarget.IsSet()) candidate = QelGetTabTargetControl(window_, control);
  if (candidate == nullptr) candidate = at + 1 != list.end() ? *(at + 1) : list.front();
  // Chosen before the record moves but focused after it, because the switch to a new record sets
  // the focus itself.
  QWidget* target = NextFocusTarget(control, candidate);
  if (last) {
    VlnDataSet::TVlnTable* table = window_.MainTable();
    // AtEnd holds the Eof seen at the last scroll, so the end still counts if the table no longer
    // reports it.
    const bool atEnd = table != nullptr && table->Active() && (table->State() == dsInsert || table->Eof() || AtEnd);
    if (window_.AppendMode && atEnd)
      SwitchAppendMode(true);
    else if (window_.EditMode && table != nullptr && table->Active())
      table->Next();
  }
  if (target != nullptr) FocusControl(target);
}

// ---- keys

bool TQelDataWindowEditing::eventFilter(QObject* watched, QEvent* event) {
  // Watches focus changes and passes them on; just an Enter that leaves the control is consumed.
  // Nothing is handled after Detach or while controlsMoving_ is set.
  if (detached_ || controlsMoving_) return QObject::eventFilter(watched, event);
  const auto hooked = hooked_.find(watched);
  if (hooked == hooked_.end() || !hooked->second) return QObject::eventFilter(watched, event);
  QWidget* control = hooked->second.data();
  switch (event->type()) {
    case QEvent::FocusIn:
      ControlEnter(control);
      return QObject::eventFilter(watched, event);
    case QEvent::FocusOut: {
      // The window losing the focus (a message box, another window, a
      // popup) is no leave of the control.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ControlExit(control);
      return QObject::eventFilter(watched, event);
    }
    case QEvent::KeyPress:
      break;
    default:
      return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Any other key means the user is not navigating by Enter, so an old mark is cleared. Ctrl+Enter
  // is passed to the control as well.
  if (!enter || (key->modifiers() & Qt::ControlModifier) != 0) {
    window_.NavigationKey = 0;
    return QObject::eventFilter(watched, event);
  }
  if (WantsReturns(control)) return QObject::eventFilter(watched, event);
  if (auto* combo = qobject_cast<QComboBox*>(control))
    if (combo->view() != nullptr && combo->view()->isVisible()) combo->hidePopup();
  window_.NavigationKey = kQelNavigateEnter;
  EnterKey(control);
  // Consumes the key, so the control does not react to the same Enter a second time.
  return true;
}

bool TQelDataWindowEditing::EnterKey(QWidget* control) {
  // Outside both modes there is nothing to validate or run, so Enter just walks to the next
  // control and wraps from the last to the first.
  if (!Editing()) {
    window_.NavigationKey = 0;
    const std::vector<QWidget*> list = window_.OwnedControls();
    const auto at = std::find(list.begin(), list.end(), control);
    if (at != list.end())
      if (QWidget* target = NextFocusTarget(control, at + 1 != list.end() ? *(at + 1) : list.front()))
        FocusControl(target);
    return true;
  }
  // The leave runs here, once: the focus-out that follows is not another.
  leftByEnter_ = control;
  LeaveControl(control);
  // If the focus did not leave the control, for instance after a refusal, no focus-out follows. A
  // mark left standing would swallow the next real leave and let its value go unchecked.
  if (window_.focusWidget() == nullptr || FormControlOf(window_.focusWidget()) == control) leftByEnter_ = nullptr;
  return true;
}
