// The record accessor's orders, navigation, positions, key ranges, key
// search, state stack and the notifications it receives as a listener of
// its relation.  (Stubs until the session lands.)
#include "engine/relations/VlnAccessor.h"

// Keeps the state that belongs to one accessor: its record and edit buffers, bookmark list,
// filter, full-text result, key buffers and position. The constructor points the working buffers
// at the accessor's own storage and sizes the key buffers. After that, the swap and replace
// methods pass whole objects in and out by moving them, so each has a clear owner at any time.
// Unposition clears the position fields together.
TVlnAccessor::TVlnAccessor(uint16_t sessionNumber, const std::string& name, uint16_t slot)
    : sessionNumber_(sessionNumber), name_(name), slot_(slot) {
  // Borrows the accessor's own storage. A change that moves or resizes that storage has to set
  // this pointer again, and the same holds for editBuffer_.
  recordBuffer_ = ownRecordBuffer_.data();
  editBuffer_ = ownEditBuffer_.data();
  bookmarks_ = std::make_unique<TVlnBookmarkList>(1000);
  AllocKeyBuffers();
}
TVlnAccessor::~TVlnAccessor() = default;

TVlnLocalSession* TVlnAccessor::GetSession() const { return nullptr; }
TVlnRelation* TVlnAccessor::GetRelation() const { return nullptr; }
TVlnServices* TVlnAccessor::GetServices() const { return nullptr; }
// Takes ownership and releases the result held before. Passing null leaves none, as
// FreeFulltextResult does.
void TVlnAccessor::SetFulltextResult(std::unique_ptr<TVlnFulltextResult> result) { fulltext_ = std::move(result); }
void TVlnAccessor::FreeFulltextResult() { fulltext_.reset(); }
void TVlnAccessor::SwapFilter(TVlnAccessorFilterRef newFilter, TVlnAccessorFilterRef& oldFilter) {
  // The current filter must be moved out before the new one is moved in, or it would be lost.
  // Whatever oldFilter held on entry is overwritten. Passing the returned filter to a second call
  // restores it.
  oldFilter = std::move(filter_);
  filter_ = std::move(newFilter);
}
std::unique_ptr<TVlnBookmarkList> TVlnAccessor::SwapBookmarkList(std::unique_ptr<TVlnBookmarkList> list) {
  // After the swap the parameter holds the former list, which goes back to the caller and is not
  // destroyed. A null argument leaves the accessor without a list.
  std::swap(list, bookmarks_);
  return list;
}
// Unlike SwapBookmarkList, this destroys the former list, so pointers into it must not be used
// afterwards.
void TVlnAccessor::ReplaceBookmarkList(std::unique_ptr<TVlnBookmarkList> list) { bookmarks_ = std::move(list); }

int16_t TVlnAccessor::First() { return -19; }
int16_t TVlnAccessor::Last() { return -19; }
int16_t TVlnAccessor::Next() { return -19; }
int16_t TVlnAccessor::Prior() { return -19; }
int16_t TVlnAccessor::MoveBy(int32_t) { return -19; }
int16_t TVlnAccessor::FirstInOrder() { return -19; }
int16_t TVlnAccessor::LastInOrder() { return -19; }
int16_t TVlnAccessor::NextInOrder() { return -19; }
int16_t TVlnAccessor::PriorInOrder() { return -19; }
int16_t TVlnAccessor::GoToRecord(int32_t) { return -19; }
int32_t TVlnAccessor::GoToPosition(int32_t) { return -19; }
void TVlnAccessor::Unposition() {
  // -1 stands for no record. The three fields change together, so that no loaded flag remains for
  // a record that is no longer current; GetPosition returns -1 from here on.
  current_ = -1;
  position_ = -1;
  loaded_ = false;
}
bool TVlnAccessor::IsPositioned() { return false; }
int32_t TVlnAccessor::GetPosition() { return position_; }
int32_t TVlnAccessor::GetRecordCount() { return 0; }
int32_t TVlnAccessor::FindKey(int, const uint8_t*, bool&) { return 0; }

void TVlnAccessor::SetOrder(uint8_t, int) {}
void TVlnAccessor::AllocKeyBuffers() {
  // Sizes all three buffers to keyLength_ and discards their contents, so this has to run again
  // when that length changes. Pointers taken from the buffers earlier may then be invalid.
  currentKey_.assign(static_cast<size_t>(keyLength_), 0);
  lowerBound_.assign(static_cast<size_t>(keyLength_), 0);
  upperBound_.assign(static_cast<size_t>(keyLength_), 0);
}
uint8_t* TVlnAccessor::GetCurrentKey(int) { return nullptr; }
void TVlnAccessor::SetRange(int, const uint8_t*, const uint8_t*) {}
int16_t TVlnAccessor::SetRangeText(int, const std::u16string&, int, const std::u16string&) { return 0; }
void TVlnAccessor::GetRange(std::vector<uint8_t>& lower, std::vector<uint8_t>& upper) const {
  // Copies the bytes and resizes the caller's vectors, so they may be empty on entry, and later
  // changes to them do not reach the accessor.
  lower = lowerBound_;
  upper = upperBound_;
}
void TVlnAccessor::ClearRange() {}
bool TVlnAccessor::HasRange() const { return false; }
bool TVlnAccessor::KeyOutsideRange(int, const uint8_t*, const uint8_t*, const uint8_t*) { return false; }
void TVlnAccessor::SelectBestIndex(const std::u16string&) {}
int16_t TVlnAccessor::SortBookmarks(const std::u16string&) { return 0; }
int16_t TVlnAccessor::ApplyFilter() { return 1; }
void TVlnAccessor::PushState() {}
void TVlnAccessor::PopState() {}
void TVlnAccessor::Assign(TVlnAccessor&, int) {}

void TVlnAccessor::RecordRenumbered(int32_t, int32_t) {}
void TVlnAccessor::RecordModified(int32_t) {}
void TVlnAccessor::RecordsChanged() {}
void TVlnAccessor::AllRecordsDeleted() {}
void TVlnAccessor::AllowIndexDrop(int, bool&) {}
void TVlnAccessor::IndexChanged(int) {}
bool TVlnAccessor::HoldsRecordLock(int32_t) { return false; }
