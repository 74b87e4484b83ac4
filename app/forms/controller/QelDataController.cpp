// The data controller (see QelDataController.h).
#include "app/forms/controller/QelDataController.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelMessageBox.h"
#include "components/base/DataSetTypes.h"
#include "components/database/VlnDatabase.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// A failed engine call as a status a program can tell from success.
int16_t StatusOf(const EVorlaneDBError& e) {
  // The reason wins over the error code, and a failure that carries neither becomes -1, so the
  // value handed on is not 0.
  const int value = e.Reason != 0 ? e.Reason : (e.ErrorCode != 0 ? e.ErrorCode : -1);
  // The status has only 16 bits. Clamping keeps a large code a recognisable failure: 70000 becomes
  // 32767, where a bare cast would wrap it to 4464, and 65536 would even wrap to 0.
  return static_cast<int16_t>(std::clamp(value, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
}

bool Confirmed(QWidget* parent, const std::string& text) {
  return QelMessageBox(parent, QString::fromUtf8(text.c_str()), QStringLiteral("Bestätigen"), mbOKCancel) == idOK;
}

// Compares without regard to case, so a program may write "nummer" or "NUMMER". The second text is
// read as UTF-8.
bool SameText(const std::u16string& a, const char* b) {
  return QString::fromStdU16String(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Runs a command body; an abort is silent, other failures become the
// status (and the last error text where asked).
template <typename Body>
void Guarded(int16_t& status, std::string& lastError, int16_t otherStatus, bool keepMessage, Body body) {
  // The handlers are tried in order, so the two specific ones have to stand before std::exception.
  // When the body ends normally the status is left as it is, which lets a body set its own
  // (DeleteStars does); ExecuteMember has put it to 0 beforehand.
  try {
    body();
  } catch (const EAbort&) {
    status = 0;
  } catch (const EVorlaneDBError& e) {
    status = StatusOf(e);
    lastError = e.what();
  } catch (const std::exception& e) {
    // keepMessage governs only this branch. Where it is false the last error text stays what it
    // was before, while an engine error stores its text in either case.
    status = otherStatus;
    if (keepMessage) lastError = e.what();
  }
}

// Status of the navigation commands and of CurrentRecNo for a failure that did not come from the
// engine.
constexpr int16_t kOtherError = -135;

}  // namespace

// ---- what it serves -------------------------------------------------------------------

IQelDataControllerHost* TQelDataController::GetOwnerWindow() const {
  // The control may itself be the host. Otherwise only a grid searches its chain of parents, and
  // the nearest host wins; a control of another kind gives null, so callers have to cope with
  // having no host.
  if (auto* host = dynamic_cast<IQelDataControllerHost*>(control_)) return host;
  if (qobject_cast<TQelDataGrid*>(control_) != nullptr) {
    for (QObject* parent = control_->parent(); parent != nullptr; parent = parent->parent())
      if (auto* host = dynamic_cast<IQelDataControllerHost*>(parent)) return host;
  }
  return nullptr;
}

// Null also for a data set that is not a table. The index methods rely on this to do nothing
// there.
VlnDataSet::TVlnTable* TQelDataController::Table() const { return dynamic_cast<VlnDataSet::TVlnTable*>(dataSet_); }

int32_t TQelDataController::Cursor() const { return dataSet_ != nullptr ? dataSet_->CursorHandle() : 0; }

// The order of the tests matters: IsEmpty is asked only of a data set that exists and is open.
bool TQelDataController::HasRecords() { return dataSet_ != nullptr && dataSet_->Active() && !dataSet_->IsEmpty(); }

QWidget* TQelDataController::MessageParent() const {
  if (IQelDataControllerHost* host = GetOwnerWindow()) return host->HostWidget();
  return control_;
}

// Needs a data set, since the session is taken from it, so callers test for null first. The text
// goes through "%s", so a percent sign in it is not read as a format.
void TQelDataController::RaiseEngineError(int32_t status, const char* text) {
  VlnDatabaseErrorFmt(dataSet_->SessionHandle(), status, "%s", text);
}

// ---- the window's steps ------------------------------------------------------------------

void TQelDataController::ForEachGrid(const std::function<void(TQelDataGrid&)>& step) {
  // Applies the step to each grid that shows this controller's data set. The candidates are the
  // host's grids or, without a host, the controlled grid alone.
  std::vector<TQelDataGrid*> grids;
  if (IQelDataControllerHost* host = GetOwnerWindow()) grids = host->DataGrids();
  else if (auto* grid = qobject_cast<TQelDataGrid*>(control_)) grids.push_back(grid);
  for (TQelDataGrid* grid : grids) {
    TDataSource* source = grid != nullptr ? grid->GetDataSource() : nullptr;
    // A host may also have grids on other data sets; their selection is not this controller's to
    // change.
    if (source == nullptr || source->DataSet() != dataSet_) continue;
    // The guard lives until the end of this pass, so it covers the step and is gone before the
    // next grid has its turn.
    TQelQuietGridSelection quiet(*grid);
    step(*grid);
  }
}

void TQelDataController::RereadGrids() {
  // The grids are links of the data set: re-reading it re-reads their rows.
  if (dataSet_ != nullptr && dataSet_->Active() && dataSet_->State() == dsBrowse) dataSet_->Resync(0);
}

void TQelDataController::ClearGridSelection() {
  ForEachGrid([](TQelDataGrid& grid) { grid.ClearSelection(); });
}

void TQelDataController::SyncGridMarker() {
  // Brings the focused row's selection in line with the engine's mark on the current record. It
  // acts only where the two differ: a marked, unselected row is selected, an unmarked, selected
  // one is unselected, and otherwise nothing happens.
  if (!HasRecords()) return;
  const int32_t recordNo = dataSet_->GetCurrentRecordNo();
  if (recordNo < 1) return;
  const bool marked = VlnIsMarked(Cursor(), recordNo) == 1;
  ForEachGrid([marked](TQelDataGrid& grid) {
    if (marked && !grid.GetFocusedRowState()) grid.SelectFocusedRow();
    else if (!marked && grid.GetFocusedRowState()) grid.UnselectFocusedRow();
  });
}

void TQelDataController::UpdateMarkerAction() {
  if (IQelDataControllerHost* host = GetOwnerWindow()) host->UpdateMarkerAction();
}

void TQelDataController::UpdateStatusBar() {
  if (IQelDataControllerHost* host = GetOwnerWindow()) host->UpdateStatusBar();
}

// Without a host nothing can forbid deleting, so the answer is yes.
bool TQelDataController::DeleteActionEnabled() {
  IQelDataControllerHost* host = GetOwnerWindow();
  return host == nullptr || host->DeleteActionEnabled();
}

// ---- navigation ----------------------------------------------------------------------------

void TQelDataController::Navigate(int32_t code) {
  // A code without a case of its own is taken as a record number when it is positive; 0 and
  // unknown negative codes are ignored.
  if (dataSet_ == nullptr) return;
  switch (code) {
    case qnAppend:
      dataSet_->Append();
      return;
    case qnNextMarked:
      GotoMarker(qmNext);
      return;
    case qnPriorMarked:
      GotoMarker(qmPrior);
      return;
    case qnLast:
      dataSet_->Last();
      return;
    case qnNext:
      dataSet_->Next();
      return;
    case qnPrior:
      if (dataSet_->State() == dsInsert) {
        // The new record is stored when it was changed, else dropped; the
        // step back is taken only past a record that was added.
        const int32_t before = dataSet_->RecordCount();
        if (dataSet_->Modified()) dataSet_->Post();
        else dataSet_->Cancel();
        // With 30 records, a changed new record is posted, the count becomes 31 and Prior steps
        // back from it. An unchanged one is cancelled, the count stays 30 and no step is taken, as
        // the cancel has already left the new record.
        if (dataSet_->RecordCount() > before) dataSet_->Prior();
        return;
      }
      dataSet_->Prior();
      return;
    case qnFirst:
      dataSet_->First();
      return;
    default:
      if (code > 0) dataSet_->GotoRecordNo(code);
  }
}

void TQelDataController::GotoMarker(int32_t code) {
  if (!HasRecords()) return;
  // Direction and fromEnd together choose the walk. Next and prior start from the current record
  // with +1 or -1; first and last set fromEnd and use the same directions, +1 for the first mark
  // and -1 for the last.
  int32_t direction = 1;
  uint8_t fromEnd = 0;
  switch (code) {
    case qmLast: direction = -1; fromEnd = 1; break;
    case qmPrior: direction = -1; break;
    case qmNext: break;
    case qmFirst: fromEnd = 1; break;
    default: return;
  }
  dataSet_->CheckBrowseMode();
  // The engine searches from its own cursor's position, which has to match the data set's current
  // record before the walk starts.
  dataSet_->SyncCursor();
  const int32_t result = VlnMoveToMarked(Cursor(), direction, fromEnd);
  // On 1 the engine's cursor stands on the marked record, and the data set follows it by number. A
  // result of 0 or kVlnStatusNoRecord leaves the record where it is without a message; other
  // negative results are raised.
  if (result == 1) dataSet_->GotoRecordNo(VlnGetRecordNumber(Cursor()));
  else if (result < 0 && result != kVlnStatusNoRecord) RaiseEngineError(result, "Markierung");
}

// ---- markers --------------------------------------------------------------------------------

void TQelDataController::ToggleMarker() {
  if (!HasRecords()) return;
  // The engine call takes no record number but works on the record under the cursor, so the cursor
  // must first be brought to the data set's record.
  dataSet_->SyncCursor();
  const int32_t result = VlnUnmarkRecord(Cursor());
  if (result < 0) RaiseEngineError(result, "Markierung");
  // The action, the status bar and the grid row are brought up to date only after the engine has
  // changed the mark, because SyncGridMarker reads it back.
  UpdateMarkerAction();
  UpdateStatusBar();
  SyncGridMarker();
}

int16_t TQelDataController::RemoveMarkers(bool confirm) {
  if (dataSet_ == nullptr) return 0;
  // A refusal returns 0, just as success does. An engine failure is not raised here but comes back
  // as the negative result.
  if (confirm && !Confirmed(MessageParent(), "Alle sichtbaren Markierungen werden gelöscht.")) return 0;
  const int32_t result = VlnClearMarks(Cursor());
  ClearGridSelection();
  UpdateMarkerAction();
  return static_cast<int16_t>(result);
}

void TQelDataController::ShowMarkedOnly() {
  // Without marks the view stays as it is, so it is not narrowed to an empty list.
  if (dataSet_ == nullptr || VlnGetMarkCount(Cursor()) <= 0) return;
  // The record number is taken before the order changes and the refresh, which may move the data
  // set elsewhere.
  const int32_t remembered = dataSet_->GetCurrentRecordNo();
  dataSet_->CheckBrowseMode();
  const int32_t result = VlnSetMarkOrder(Cursor(), 1);
  if (result < 0) RaiseEngineError(result, "Markierung");
  dataSet_->Refresh();
  ClearGridSelection();
  try {
    // Only a marked record is part of the narrowed view, so the old position is sought only if it
    // is marked. Otherwise, or if going there fails, the view starts at its first record.
    if (remembered > 0 && VlnIsMarked(Cursor(), remembered) == 1) dataSet_->GotoRecordNo(remembered);
    else dataSet_->First();
  } catch (const EDatabaseError&) {
    dataSet_->First();
  }
  UpdateStatusBar();
}

void TQelDataController::ShowAllRecords() {
  if (dataSet_ == nullptr || !dataSet_->Active()) return;
  dataSet_->CheckBrowseMode();
  // The engine reports order -2 while only marked records are shown. With another order there is
  // no restriction to lift, and only the grids are re-read.
  if (VlnGetOrder(Cursor()) == -2) {
    const int32_t remembered = dataSet_->GetCurrentRecordNo();
    const int32_t result = VlnSetMarkOrder(Cursor(), 0);
    if (result < 0) RaiseEngineError(result, "Markierung");
    dataSet_->Refresh();
    // With the restriction lifted the remembered record is in the view again, so its mark need not
    // be checked as ShowMarkedOnly does.
    if (remembered > 0) dataSet_->GotoRecordNo(remembered);
  }
  RereadGrids();
}

int32_t TQelDataController::MarkDuplicates() {
  if (dataSet_ == nullptr) return 0;
  dataSet_->CheckBrowseMode();
  // The walk reports its progress to the data set, which may stop it.
  VlnSetCurrentDataSet(dataSet_);
  const int32_t result = VlnMarkDuplicates(Cursor(), VlnProgressCallback);
  // The current data set is cleared before anything is raised, so that the pointer does not
  // outlast the walk when an exception leaves this method.
  VlnSetCurrentDataSet(nullptr);
  // An error kept back during the walk is raised here, once the engine has returned, and takes
  // precedence over the engine's own result.
  VlnRaisePendingProgressError();
  if (result < 0) RaiseEngineError(result, "Doppelte Einträge markieren");
  return result;
}

// ---- deleting -------------------------------------------------------------------------------

void TQelDataController::DeleteCurrentRecord(bool confirm) {
  // An empty table still passes while a new record is being entered, because that record can be
  // dropped. The null test inside also covers the uses of the data set below.
  if (!HasRecords() && (dataSet_ == nullptr || dataSet_->State() != dsInsert)) return;
  if (confirm && !Confirmed(MessageParent(), "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar."))
    return;
  // A record that was not stored yet exists only in the data set, so cancelling is enough and
  // Delete is not called.
  if (dataSet_->State() == dsInsert) {
    dataSet_->Cancel();
    return;
  }
  // The place is read before the deletion, as the record is gone afterwards. Deleting record 5 of
  // 10 leaves 9, and place 5 is selected again, now holding the record that followed.
  const int32_t sequence = dataSet_->GetRecNo();
  dataSet_->Delete();
  if (sequence > 0 && sequence < dataSet_->RecordCount()) dataSet_->SetRecNo(sequence);
  RereadGrids();
}

int16_t TQelDataController::DeleteMarkedRecords(bool confirm, bool transaction) {
  if (dataSet_ == nullptr || !dataSet_->Active()) return 0;
  const int32_t count = VlnGetMarkCount(Cursor());
  if (confirm &&
      !Confirmed(MessageParent(), "Es sind " + std::to_string(count) +
                                      " Datensätze markiert.\r\nWerden diese Datensätze gelöscht, sind sie nicht mehr "
                                      "wiederherstellbar."))
    return 0;
  dataSet_->CheckBrowseMode();
  int32_t remembered = dataSet_->GetCurrentRecordNo();
  // The marked numbers are copied before the deletion, because they cannot be asked for once it
  // has cleared marks. A negative count from the engine gives an empty list instead of being
  // converted to a huge size.
  std::vector<int32_t> marked(static_cast<size_t>(std::max(count, 0)));
  if (count > 0) VlnGetMarkedRecords(Cursor(), marked.data(), count);
  const int32_t result = VlnDeleteMarkedRecords(Cursor(), nullptr, transaction ? 1 : 0);
  // Unlike most engine calls here, a result other than 0 counts as failure, not just a negative
  // one.
  if (result != 0) {
    // A transaction that was taken back keeps every record, but the
    // markers of those it had deleted are gone with them: they come back,
    // so that the user's choice survives the refusal.
    if (transaction && !marked.empty()) {
      // Whatever marks are left are cleared first, so that exactly the saved set is marked
      // afterwards.
      VlnClearMarks(Cursor());
      VlnMarkRecords(Cursor(), marked.data(), static_cast<int32_t>(marked.size()));
    }
    dataSet_->Refresh();
    return static_cast<int16_t>(result);
  }
  // Fewer records may be left than the old number: 28 with a count of 25 becomes 25. An empty
  // table gives 0 and takes the branch to First.
  remembered = std::min(remembered, VlnGetRecordCount(Cursor()));
  if (remembered < 1) {
    dataSet_->First();
  } else {
    try {
      dataSet_->GotoRecordNo(remembered);
    } catch (const EDatabaseError&) {
      dataSet_->First();
    }
  }
  ClearGridSelection();
  return 0;
}

// ---- sort order ----------------------------------------------------------------------------

void TQelDataController::SetSortOrder(const std::string& indexName) {
  VlnDataSet::TVlnTable* table = Table();
  if (table == nullptr) return;
  // An empty name means no index, which SortOrderCommand calls "Nummer".
  table->SetIndexName(indexName);
  RereadGrids();
}

void TQelDataController::SelectIndexAt(int32_t position) {
  VlnDataSet::TVlnTable* table = Table();
  if (table == nullptr) return;
  IQelDataControllerHost* host = GetOwnerWindow();
  // Index positions count from 0, while item 0 of the host's sort order list stands for no index,
  // hence the shift by one: index 2 is shown as item 3. A position out of range, negative ones
  // included, removes the index.
  if (position >= 0 && position < table->IndexDefs().Count()) {
    table->SetIndexName(table->IndexDefs()[position].Name);
    if (host != nullptr) host->ShowSortOrderItem(position + 1);
  } else {
    table->SetIndexName("");
    if (host != nullptr) host->ShowSortOrderItem(0);
  }
}

int64_t TQelDataController::SortOrderCommand(const std::u16string& name, int64_t mode) {
  // This name takes precedence over the mode. For other names mode 0 shows all records and mode 2
  // only the marked ones, while further values leave the restriction as it is; the index is chosen
  // after that.
  if (SameText(name, "Markierung")) {
    ShowMarkedOnly();
  } else {
    if (mode == 0) ShowAllRecords();
    else if (mode == 2) ShowMarkedOnly();
    VlnDataSet::TVlnTable* table = Table();
    IQelDataControllerHost* host = GetOwnerWindow();
    if (SameText(name, "Nummer")) {
      SetSortOrder("");
      if (host != nullptr) host->ShowSortOrderItem(0);
    } else if (table != nullptr) {
      const std::string wanted = hvWideToUtf8(name);
      SetSortOrder(wanted);
      if (host != nullptr) {
        // The host is told an item number, not a name, so the position is looked up among the
        // index definitions, ignoring case. If no definition matches, the shown item stays
        // unchanged.
        for (int i = 0; i < table->IndexDefs().Count(); ++i)
          if (QString::fromStdString(table->IndexDefs()[i].Name).compare(QString::fromStdString(wanted),
                                                                          Qt::CaseInsensitive) == 0)
            host->ShowSortOrderItem(i + 1);
      }
    }
  }
  // The result is the order the engine has afterwards, read as in Attach: an index position from
  // 0, -1 for no index, -2 for the marked records.
  return VlnGetOrder(Cursor());
}

// ---- searching ------------------------------------------------------------------------------

int32_t TQelDataController::SelectByCondition(const std::string& condition, int32_t action, bool showNotFound,
                                              int32_t prompt) {
  if (dataSet_ == nullptr) return 0;
  dataSet_->CheckBrowseMode();
  // The action chooses the engine's mode: 0 gives 5, 3 gives 3, 4 gives 2, and the others give 1.
  // Action 1 clears the marks first, whereas action 2 falls to the default and uses the same mode
  // with the earlier marks kept.
  int16_t mode = 1;
  switch (action) {
    case 0: mode = 5; break;
    case 1: VlnClearMarks(Cursor()); mode = 1; break;
    case 3: mode = 3; break;
    case 4: mode = 2; break;
    default: mode = 1;
  }
  // This string has to live as long as engineText, which points into its buffer and is used by
  // both branches below.
  const std::u16string text = hvUtf8ToWide(condition);
  const auto* engineText = reinterpret_cast<const uint16_t*>(text.c_str());
  int32_t found = 0;
  // Action 0 only moves to a matching record and leaves the index alone. The other actions drop
  // the index for the search and may offer to narrow the view.
  if (action == 0) {
    found = VlnSetFilter(Cursor(), engineText, mode, nullptr);
    if (found < 0) RaiseEngineError(found, "Suche mit Bedingung");
    if (found == 0) {
      if (showNotFound)
        QelMessageBox(MessageParent(), QStringLiteral("Kein passender Datensatz gefunden"), QStringLiteral("Information"),
                      mbOK, miInformation);
    } else {
      // The engine's cursor stands on the match; the data set is taken there by its number.
      dataSet_->GotoRecordNo(VlnGetRecordNumber(Cursor()));
    }
  } else {
    VlnDataSet::TVlnTable* table = Table();
    // Record and index are noted before the index is dropped, since changing the index moves the
    // data set to its first record.
    const int32_t remembered = dataSet_->GetCurrentRecordNo();
    const std::string indexName = table != nullptr ? table->IndexName() : std::string();
    if (table != nullptr && !indexName.empty()) table->SetIndexName("");
    bool restrict = false;
    try {
      found = VlnSetFilter(Cursor(), engineText, mode, nullptr);
      if (found < 0) RaiseEngineError(found, "Suche mit Bedingung");
      if (found > 0) {
        // A prompt of 0 asks the user, 1 narrows the view without asking, and other values leave
        // it whole without asking.
        int32_t answer = prompt;
        if (answer == 0) {
          const std::string question = "Es wurden " + std::to_string(found) +
                                       " Datensätze gefunden. Wollen Sie die Ansicht entsprechend einschränken?";
          answer = QelMessageBox(MessageParent(), QString::fromUtf8(question.c_str()), QStringLiteral("Bestätigen"),
                                 mbYesNo, miQuestion) == idYes
                       ? 1
                       : 2;
        }
        restrict = answer == 1;
        // This refresh is needed only when the view stays whole, because ShowMarkedOnly refreshes
        // by itself.
        if (!restrict) dataSet_->Refresh();
      } else if (showNotFound) {
        QelMessageBox(MessageParent(), QStringLiteral("Kein passender Datensatz gefunden"), QStringLiteral("Information"),
                      mbOK, miInformation);
      }
    } catch (...) {
      // The index is put back on the failing way too, so that an invalid condition does not change
      // the user's sort order; the error then goes on to the caller.
      if (table != nullptr && !indexName.empty()) table->SetIndexName(indexName);
      throw;
    }
    if (table != nullptr && !indexName.empty()) table->SetIndexName(indexName);
    // The answer was only noted inside the try block, so the index is restored before the view is
    // narrowed.
    if (restrict) ShowMarkedOnly();
    try {
      // In the narrowed view the earlier record may be missing; going there then fails and the
      // first record is shown instead.
      if (remembered > 0) dataSet_->GotoRecordNo(remembered);
    } catch (const EDatabaseError&) {
      dataSet_->First();
    }
    if (found > 0) RereadGrids();
  }
  // Reached whether or not something was found, but not when an error is raised.
  if (IQelDataControllerHost* host = GetOwnerWindow()) host->ForgetKeySearch();
  return found;
}

// ---- the program's position ---------------------------------------------------------------

void TQelDataController::SyncFromEngine() {
  if (dataSet_ == nullptr || !dataSet_->Active()) return;
  const int32_t synced = VlnSyncCompilerCursor(Cursor(), 0);
  if (synced < 0) RaiseEngineError(synced, "Datensatz übernehmen");
  const int32_t engineRecord = VlnGetRecordNumber(Cursor());
  const int32_t current = dataSet_->GetCurrentRecordNo();
  // Three cases follow: without an engine record the data set is re-read as it is, on the same
  // record it is re-read exactly there, and on another record it moves there.
  if (engineRecord <= 0) {
    dataSet_->Resync(0);
  } else if (engineRecord == current) {
    dataSet_->Resync(rmExact);
  } else if (dataSet_->State() == dsBrowse) {
    try {
      dataSet_->GotoRecordNo(engineRecord);
    } catch (const EDatabaseError&) {
      dataSet_->First();
    }
  }
  // The engine's copy of an unchanged edit is the record as stored: the
  // data set's first field marks it to be written back.
  if ((dataSet_->State() == dsEdit || dataSet_->State() == dsInsert) && !dataSet_->Modified() &&
      dataSet_->FieldCount() > 0) {
    TField* first = dataSet_->Fields()[0];
    // The field is assigned its own value: the assignment is what counts, so it must not be
    // dropped as pointless. A read-only first field is left out.
    if (!first->ReadOnly) first->SetValue(first->Value());
  }
}

void TQelDataController::Attach() {
  // The engine's record is taken over before the sort order, so that the position to be kept is
  // already known. The data set must be open, which Command checks.
  SyncFromEngine();
  const int32_t order = VlnGetOrder(Cursor());
  IQelDataControllerHost* host = GetOwnerWindow();
  if (order >= 0) {
    // Selecting the index starts the data set over at its first record:
    // the program's record is taken again afterwards.
    const int32_t reached = dataSet_->State() == dsBrowse ? dataSet_->GetCurrentRecordNo() : 0;
    SelectIndexAt(order);
    if (reached > 0 && dataSet_->GetCurrentRecordNo() != reached) dataSet_->GotoRecordNo(reached);
  } else if (order == -1) {
    if (VlnDataSet::TVlnTable* table = Table()) {
      // The index is removed only if one is set, because setting it again would needlessly start
      // the data set over.
      if (!table->IndexName().empty()) table->SetIndexName("");
    }
    if (host != nullptr) host->ShowSortOrderItem(0);
  } else if (host != nullptr) {
    host->ShowSortOrderItem(0);
  }
  RereadGrids();
  if (host != nullptr) {
    // The host comes last, when record, order and grids are settled, so that its displays are
    // built from the final state.
    host->RefreshFormulas();
    host->UpdateMarkerAction();
    host->UpdateStatusBar();
  }
}

// ---- the command table ----------------------------------------------------------------------

int TQelDataController::CommandCount() { return QelControllerCommandCount(); }

TVlnMemberDescriptorBytes TQelDataController::GetCommandInfo(int n) {
  return QelMemberRecord(QelControllerCommandInfo(n));
}

void TQelDataController::ExecuteCommand(int16_t /*op*/, int16_t member, int16_t& status, TUserStackBuilder* call) {
  ExecuteMember(member, status, call, true);
}

void TQelDataController::ExecuteMember(int16_t member, int16_t& status, TUserStackBuilder* call, bool flag) {
  // With the flag off nothing is carried out and the call reports success.
  if (!flag) {
    status = 0;
    return;
  }
  // Member 0 fetches the last error text and clears it, so a second call in a row returns an empty
  // text. It works without an open table, as it does not pass through Command.
  if (member == 0) {
    QelSetResultText(call, hvUtf8ToWide(lastError_));
    lastError_.clear();
    status = 0;
    return;
  }
  if (member < kQelFirstGridCommand || member > kQelLastGridCommand) return;
  // The status is cleared here because many commands write it only on failure. A member outside
  // the range returns above with its status untouched.
  status = 0;
  Command(member, status, call);
}

int64_t TQelDataController::ShowRec(int64_t code) {
  try {
    // On an empty table the code itself comes back; otherwise the result is the number of the
    // record reached.
    if (code == qnFirst || code == qnLast) {
      if (!HasRecords()) return code;
      Navigate(static_cast<int32_t>(code));
      return dataSet_->GetCurrentRecordNo();
    }
    if (code < 0) {
      // -1 stands for having no record, so moves from or to an empty table can be compared like
      // the others.
      const int32_t before = HasRecords() ? dataSet_->GetCurrentRecordNo() : -1;
      Navigate(static_cast<int32_t>(code));
      const int32_t after = HasRecords() || dataSet_->State() == dsInsert ? dataSet_->GetCurrentRecordNo() : -1;
      // A move that changed nothing returns the code. Stepping forward on last record 30 gives 30
      // before and after, so the caller sees the code and not 30.
      return after == before ? code : after;
    }
    // Larger numbers are refused before the cast to 32 bits, which would turn 4294967297 into
    // record 1.
    if (code == 0 || code > INT32_MAX) return code == 0 ? 0 : -1;
    Navigate(static_cast<int32_t>(code));
    // The position is checked afterwards, so a number that could not be reached gives -1 and not
    // the record the data set happens to be on.
    return dataSet_->GetCurrentRecordNo() == code ? code : -1;
  } catch (const std::exception&) {
    // A failure shows only in the result; status and last error text stay as they were.
    return -1;
  }
}

void TQelDataController::Command(int16_t member, int16_t& status, TUserStackBuilder* call) {
  // This test stands before every command, so the cases below use the data set and its cursor
  // without checking again.
  if (dataSet_ == nullptr || !dataSet_->Active()) {
    lastError_ = "Die Tabelle ist nicht geöffnet";
    status = -1;
    return;
  }
  const int32_t cursor = Cursor();
  switch (member) {
    case 1201:  // RowNum
      Guarded(status, lastError_, -1, true, [&] { QelSetResultInteger(call, dataSet_->RecordCount()); });
      return;
    case 1202: {  // GetStars
      const int32_t count = VlnGetMarkCount(cursor);
      // A negative count is an engine error and becomes the status; past this point the count can
      // serve as a size.
      if (count < 0) {
        status = static_cast<int16_t>(count);
        return;
      }
      std::vector<int32_t> marked(static_cast<size_t>(count));
      if (count > 0) VlnGetMarkedRecords(cursor, marked.data(), count);
      TUserStackEntry* array = call != nullptr ? call->Entry(2) : nullptr;
      // The array has to be passed by reference, since the new one is meant for the caller's
      // variable; otherwise the status is -2.
      if (array == nullptr || (array->Flags & kUserStackByReference) == 0) {
        status = -2;
        return;
      }
      std::vector<int64_t> elements(marked.begin(), marked.end());
      // The variable gets the new array: the entry is replaced in place.
      const uint16_t number = array->Number;
      while (call->Count() > 3) call->Pop();
      // The array's number was read before this, because array points to the entry removed here.
      // With 5 entries the loop pops down to 3, this pop leaves 2, and the push puts the new array
      // back at index 2.
      call->Pop();
      if (call->PushInt64ArrayRef(number, elements.data(), static_cast<int32_t>(elements.size())) < 0) {
        status = -2;
        return;
      }
      QelSetResultInteger(call, count);
      return;
    }
    case 1203: {  // PutStars
      // A missing or empty array leaves this list empty, and the command then just removes the
      // marks.
      std::vector<int32_t> records;
      if (TUserStackEntry* array = call != nullptr ? call->Entry(2) : nullptr) {
        const int32_t n = array->ArrayCount();
        for (int32_t i = 0; i < n; ++i) {
          int64_t value = 0;
          // Float elements lose their fraction: 7.9 becomes record 7.
          if (array->Type == kUserStackFloat)
            value = static_cast<int64_t>(reinterpret_cast<const double*>(array->Array)[i]);
          else
            value = reinterpret_cast<const int64_t*>(array->Array)[i];
          // The low 32 bits are the record number; numbers the engine does
          // not have are left out rather than wrapped onto others.
          if (value >= 1 && value <= INT32_MAX) records.push_back(static_cast<int32_t>(value));
        }
      }
      // The list replaces the marks instead of adding to them, so the old ones go first. If that
      // fails, nothing is marked.
      int32_t result = VlnClearMarks(cursor);
      if (result >= 0 && !records.empty()) result = VlnMarkRecords(cursor, records.data(), static_cast<int32_t>(records.size()));
      if (result < 0) {
        status = static_cast<int16_t>(result);
        return;
      }
      Guarded(status, lastError_, -1, true, [&] {
        dataSet_->Refresh();
        // The old selection is cleared before the marked rows are selected, so that the grids show
        // just the new set.
        ClearGridSelection();
        ForEachGrid([](TQelDataGrid& grid) { grid.SelectMarkedRecords(); });
      });
      return;
    }
    case 1204:  // ShowRec
      QelSetResultInteger(call, ShowRec(QelArgInteger(call, 1)));
      return;
    case 1205:  // RemoveAllStars
      // An argument of 0 asks the user first; another value removes the marks without asking.
      Guarded(status, lastError_, -1, true, [&] { RemoveMarkers(QelArgInteger(call, 1) == 0); });
      return;
    case 1206:  // DeleteStars
      Guarded(status, lastError_, -1, true, [&] {
        // The body sets the status itself. Guarded leaves it in place unless an exception ends the
        // body.
        status = DeleteMarkedRecords(QelArgInteger(call, 1) == 0, QelArgInteger(call, 2) == 1);
      });
      return;
    case 1207:  // SetSortOrder
      Guarded(status, lastError_, -1, true, [&] {
        QelSetResultInteger(call, SortOrderCommand(QelArgText(call, 1), QelArgInteger(call, 2)));
      });
      return;
    case 1208:
    case 1209:
    case 1210:
    case 1211: {
      // The order of this table must match the member numbers: 1210 takes places[2], the step to
      // the next record. Of the four, only 1210 keeps the text of a failure that did not come from
      // the engine.
      static const int32_t places[] = {qnFirst, qnPrior, qnNext, qnLast};
      Guarded(status, lastError_, kOtherError, member == 1210, [&] { Navigate(places[member - 1208]); });
      return;
    }
    case 1212:
    case 1213:
      Guarded(status, lastError_, kOtherError, false, [&] { GotoMarker(member == 1212 ? qmPrior : qmNext); });
      return;
    case 1214:  // PutStar
    case 1215:  // RemoveStar
      Guarded(status, lastError_, -1, true, [&] {
        if (!HasRecords()) return;
        const int32_t recordNo = dataSet_->GetCurrentRecordNo();
        const bool marked = recordNo > 0 && VlnIsMarked(cursor, recordNo) == 1;
        // The mark is toggled only when it has to change: PutStar acts on an unmarked record and
        // RemoveStar on a marked one. Repeating either command therefore does nothing.
        if (marked == (member == 1215)) ToggleMarker();
      });
      return;
    case 1216:  // IsStar
      Guarded(status, lastError_, -1, true, [&] {
        // On an empty table the number is 0, the engine is not asked, and the result is 0.
        const int32_t recordNo = HasRecords() ? dataSet_->GetCurrentRecordNo() : 0;
        QelSetResultInteger(call, recordNo >= 1 && VlnIsMarked(cursor, recordNo) == 1 ? 1 : 0);
      });
      return;
    case 1217:  // StarNum
      // An engine error also reads as 0 marks, since this command reports no status of its own.
      QelSetResultInteger(call, std::max(VlnGetMarkCount(cursor), 0));
      return;
    case 1218:  // CurrentRecNo
      Guarded(status, lastError_, kOtherError, true,
              [&] { QelSetResultInteger(call, std::max(dataSet_->GetCurrentRecordNo(), 0)); });
      return;
    case 1219:  // Attach
      Guarded(status, lastError_, -1, true, [&] { Attach(); });
      return;
    case 1220:  // DeleteRecord
      // Asks unless the argument is exactly 1, while RemoveAllStars and DeleteStars ask only on 0.
      // Guarded is not used because an engine error here gives -1 and not its own code; a refusal
      // or an abort leaves the status at 0.
      try {
        DeleteCurrentRecord(QelArgInteger(call, 1) != 1);
      } catch (const EAbort&) {
      } catch (const std::exception& e) {
        lastError_ = e.what();
        status = -1;
      }
      return;
    case 1221:  // BySelection
      try {
        // No message is shown when nothing is found, as the program sees the count in the result.
        QelSetResultInteger(call, SelectByCondition(hvWideToUtf8(QelArgText(call, 1)),
                                                    static_cast<int32_t>(QelArgInteger(call, 2)), false,
                                                    static_cast<int32_t>(QelArgInteger(call, 3))));
      } catch (const EAbort&) {
        // An abort gives the result -1 with status 0, which a program can tell from 0 matches.
        QelSetResultInteger(call, -1);
      } catch (const EVorlaneDBError& e) {
        lastError_ = e.what();
        // Only the error code counts here, whereas StatusOf prefers the reason.
        status = static_cast<int16_t>(e.ErrorCode != 0 ? e.ErrorCode : -1);
      } catch (const std::exception& e) {
        lastError_ = e.what();
        status = -1;
      }
      return;
    default:
      return;
  }
}
