// The virtual relation; see VlnVirtualRelation.h.
#include "engine/relations/session/VlnVirtualRelation.h"

TVlnVirtualRelation::TVlnVirtualRelation(TVlnServices* services, TVlnRelation& wrapped, const std::string& name)
    : TVlnRelation(services), name_(name), wrapped_(&wrapped) {
  // The body runs after listener_ has been built, so its address is valid here. From this point
  // the wrapped relation holds that address, even if this relation is never opened.
  wrapped_->AddListener(&listener_);
}

// The body runs before listener_ is destroyed, so the address is withdrawn while it still points
// at a live object. This call needs the wrapped relation to be alive still.
TVlnVirtualRelation::~TVlnVirtualRelation() { wrapped_->RemoveListener(&listener_); }

// A second open keeps the columns it has; the layout facts are taken anew
// each time.  The columns are copies without their calculations: the wrapped
// relation calculates its records itself.
int16_t TVlnVirtualRelation::DoOpen(int32_t) {
  if (ColumnCount() == 0) {
    ClearColumns();
    TVlnColumnDefs& source = wrapped_->GetColumns();
    for (int i = 0; i < source.Count(); ++i) Columns.Add(source.Items(i)->Clone());
  }
  OpenFlags = wrapped_->GetOpenFlags();
  IdColumn = wrapped_->GetIdColumn();
  int32_t size = GetRecordSize();
  // The size comes from the wrapped relation's present record, not from the copied columns, so a
  // reopen can change the buffer while the copies stay. A negative size gives an empty buffer; the
  // cast alone would turn it into a huge count.
  RecordBuffer().assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  open_ = true;
  return 0;
}

int16_t TVlnVirtualRelation::CloseAndRelease() {
  int16_t status = TVlnRelation::CloseAndRelease();
  // A close that reports an error leaves the mark set, so the relation still counts as open.
  if (status == 0) open_ = false;
  return status;
}

// --- listening to the wrapped relation -------------------------------------------------

std::string TVlnVirtualRelation::WrappedListener::GetName() { return "VirtualRelation_" + owner_.name_; }

void TVlnVirtualRelation::WrappedListener::RecordRenumbered(int32_t a, int32_t b) {
  owner_.Notify([&](IRelationListener& l) { l.RecordRenumbered(a, b); });
}

void TVlnVirtualRelation::WrappedListener::RecordModified(int32_t recordNo) {
  owner_.Notify([&](IRelationListener& l) { l.RecordModified(recordNo); });
}

void TVlnVirtualRelation::WrappedListener::RecordsChanged() {
  owner_.Notify([&](IRelationListener& l) { l.RecordsChanged(); });
}

void TVlnVirtualRelation::WrappedListener::AllRecordsDeleted() {
  owner_.Notify([&](IRelationListener& l) { l.AllRecordsDeleted(); });
}

void TVlnVirtualRelation::WrappedListener::AllowIndexDrop(int slot, bool& allow) {
  // One flag goes by reference from listener to listener, so a veto set by one of them reaches
  // whoever asked the wrapped relation's listeners.
  owner_.Notify([&](IRelationListener& l) { l.AllowIndexDrop(slot, allow); });
}

void TVlnVirtualRelation::WrappedListener::IndexChanged(int slot) {
  owner_.Notify([&](IRelationListener& l) { l.IndexChanged(slot); });
}

bool TVlnVirtualRelation::WrappedListener::HoldsRecordLock(int32_t recordNo) {
  // Notify is not used because the question needs an answer: the loop stops at the first listener
  // that holds the record, and without listeners the answer is no.
  for (int i = 0; i < owner_.ListenerCount(); ++i) {
    if (owner_.GetListener(i)->HoldsRecordLock(recordNo)) return true;
  }
  return false;
}
