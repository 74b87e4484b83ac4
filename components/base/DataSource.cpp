// Data sources, data links and the master data link (see DataSource.h).
#include "components/base/DataSource.h"

#include <algorithm>

// ---- TDataSource -------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Must come first, while the members and the links' back pointers are still intact.
  BeginDestroy();
  // Going away is no state change to report: the handlers may belong to
  // what is already gone.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  // Leaves the data set's list and drops the state to inactive, so attached links close their view
  // before they are cut loose below.
  SetDataSet(nullptr);
  // Walks a copy because SetDataSource(nullptr) calls RemoveDataLink, which erases from links_
  // during the loop.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->AddDataSource(this);
  DataEvent(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  DataEvent(deUpdateState, 0);
}

// Takes the maximum over all attached links, active or not, and gives 1 when there are none. Links
// of 4 and 10 give 10.
int32_t TDataSource::LinkBufferCount() const {
  int32_t count = 1;
  for (const TDataLink* link : links_) count = std::max(count, link->BufferCount());
  return count;
}

void TDataSource::AddDataLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
  // The new link may need a larger window than the links before it, so the data set has to look at
  // LinkBufferCount again.
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->DataEvent(event, info);
}

// deUpdateState only recomputes state_ and goes no further; other events reach links and handlers
// only while the source is active.
void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    const TDataSetState state = enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive;
    if (state_ != state) {
      // Stored before the links are told, since TDataLink::UpdateState reads it back through
      // State().
      state_ = state;
      for (TDataLink* link : std::vector<TDataLink*>(links_)) link->UpdateState();
      if (OnStateChange) OnStateChange(*this);
    }
    return;
  }
  if (state_ == dsInactive) return;
  // Links go first, so OnDataChange finds them already moved to the new record.
  NotifyLinks(event, info);
  if ((event == deFieldChange || event == deRecordChange || event == deDataSetChange || event == deDataSetScroll ||
       event == deLayoutChange) &&
      OnDataChange)
    OnDataChange(*this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
  if (event == deUpdateRecord && OnUpdateData) OnUpdateData(*this);
}

// ---- TDataLink ------------------------------------------------------------------------

TDataLink::~TDataLink() {
  if (source_ != nullptr) source_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source_ == source) return;
  if (source_ != nullptr) source_->RemoveDataLink(this);
  source_ = source;
  if (source_ != nullptr) source_->AddDataLink(this);
  // Runs after the list changes, so the link takes over the new source's state, or goes inactive
  // without one.
  UpdateState();
}

void TDataLink::SetBufferCount(int32_t count) {
  if (count < 1) count = 1;
  if (bufferCount_ == count) return;
  bufferCount_ = count;
  if (active_) {
    // Fits the window to the new size within the present ring, and once more after the data set
    // has had the chance to change its buffers and active record.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int32_t TDataLink::ActiveRecord() const {
  return active_ ? DataSet()->ActiveRecord() - firstRecord_ : 0;
}

int32_t TDataLink::RecordCount() const {
  if (!active_) return 0;
  // The window may reach past the filled buffers: with 5 rows, 6 filled buffers and firstRecord_
  // 3, only 3 rows hold records.
  return std::min(bufferCount_, DataSet()->RecordCountInBuffers() - firstRecord_);
}

void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  const int32_t active = dataSet->ActiveRecord();
  // The lowest start still shows the active record in the last row; the highest neither runs past
  // the ring nor starts after the active record. With 10 buffers, 4 rows and active record 8, the
  // start must lie in 5..6, so 2 becomes 5 and 7 becomes 6.
  const int32_t lowest = std::max(active - bufferCount_ + 1, 0);
  int32_t highest = std::max(dataSet->BufferCount() - bufferCount_, 0);
  highest = std::min(highest, active);
  // std::clamp requires ordered bounds, hence the inner max.
  firstRecord_ = std::clamp(firstRecord_, lowest, std::max(lowest, highest));
}

void TDataLink::UpdateState() {
  const bool active = source_ != nullptr && source_->State() != dsInactive;
  // Activity comes before editing: on opening, ActiveChanged has prepared the link by the time
  // EditingChanged runs.
  SetActive(active);
  SetEditing(active && (source_->State() == dsEdit || source_->State() == dsInsert || source_->State() == dsSetKey));
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  firstRecord_ = 0;
  // The window must be valid before ActiveChanged, whose overrides may ask for ActiveRecord or
  // RecordCount.
  if (active_) UpdateRange();
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

bool TDataLink::Edit() {
  if (source_ != nullptr && !editing_) DataSet()->Edit();
  // editing_ is not set here: the data set's state change comes back through the source to
  // UpdateState, so a refused edit returns false.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent holds back field and record changes, so the link's own write does not
  // overwrite what the control shows. It is cleared on an exception too, or later changes would
  // stay hidden.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      const int32_t before = firstRecord_;
      // Follows the records by info places, then lets UpdateRange correct the start.
      // DataSetScrolled gets the real shift: from 2 with info -1 the start becomes 1, but if it is
      // clamped back to 2 the shift is 0.
      if (event == deDataSetScroll) firstRecord_ += static_cast<int32_t>(info);
      UpdateRange();
      if (event == deDataSetChange) DataSetChanged();
      if (event == deDataSetScroll) DataSetScrolled(firstRecord_ - before);
      if (event == deLayoutChange) LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    default:
      break;
  }
}

// ---- TMasterDataLink --------------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::string& names) {
  fieldNames_ = names;
  ResolveFields();
}

void TMasterDataLink::ResolveFields() {
  fields_.clear();
  // The names are kept while inactive and resolved by ActiveChanged on the next opening.
  if (!Active()) return;
  for (const std::string& name : SplitFieldNames(fieldNames_)) fields_.push_back(DataSet()->FieldByName(name));
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    ResolveFields();
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_ != nullptr && detail_->Active()) detail_->CheckBrowseMode();
}

// A new layout may bring new field objects, so the fields are resolved again and the detail is
// told as on opening.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == dsSetKey || !OnMasterChange) return;
  // A null field stands for the whole record; a change of a single field counts only if it is one
  // of the linked ones.
  if (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) OnMasterChange();
}
