// The record accessor's orders, navigation, positions, key ranges, key
// search, state stack and the notifications it receives as a listener of
// its relation.
//
// Every navigation takes the relation's read lock before it looks at its
// own state: taking a lock is where the engine table catches up with what
// other processes changed, and the notifications of that catching up move
// this accessor.  Reading the state only afterwards means a step never
// starts from a place that has just been renumbered away.
//
// Index steps start from the current key, which need not be in the index
// any more (its record was deleted or changed meanwhile): the step then
// goes to the neighbour of where the key would stand.
#include "engine/relations/access/VlnAccessor.h"

#include <algorithm>
#include <cstring>

#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnStack.h"
#include "foundation/hvMemory.h"

namespace {

// Not finding a record is a negative status like a failure. Code that must tell the plain end of
// an order from a real error compares with this value, as GetRecordCount does when its walk stops.
constexpr int16_t kNoRecord = -vleRecordNotFound;

// Entries of a bookmark list that stand for records are above 0.
int32_t NextRecordEntry(const TVlnBookmarkList& list, int32_t from) {
  // The search starts behind from, so -1 begins at the head of the list. With entries 7, 0, 9 and
  // from 0, entry 1 is passed over as empty and 2 is returned.
  for (int32_t i = std::max(from, -1) + 1; i < list.Used(); ++i)
    if (list.GetItem(i) > 0) return i;
  return -1;
}

int32_t PriorRecordEntry(const TVlnBookmarkList& list, int32_t from) {
  // from itself is excluded and capped at Used(), so passing Used() begins with the last entry of
  // the list.
  for (int32_t i = std::min(from, list.Used()) - 1; i >= 0; --i)
    if (list.GetItem(i) > 0) return i;
  return -1;
}

int32_t EntryOf(const TVlnBookmarkList& list, int32_t recordNo) {
  // Numbers below 1 are answered without a search. Otherwise the new record (0) could be taken for
  // an empty entry of the list.
  return recordNo > 0 ? list.IndexOf(recordNo) : -1;
}

}  // namespace

// =====================================================================================
// Construction and access
// =====================================================================================

TVlnAccessor::TVlnAccessor(uint16_t sessionNumber, const std::string& name, uint16_t slot)
    : sessionNumber_(sessionNumber), name_(name), slot_(slot) {
  TVlnRelation* relation = GetRelation();
  recordSize_ = relation ? std::max<int32_t>(relation->GetRecordSize(), 0) : 0;
  // The extra byte keeps both buffers non-empty, so recordBuffer_ and editBuffer_ point at real
  // storage even when there is no relation and the record size is 0.
  ownRecordBuffer_.assign(static_cast<size_t>(recordSize_) + 1, 0);
  ownEditBuffer_.assign(static_cast<size_t>(recordSize_) + 1, 0);
  recordBuffer_ = ownRecordBuffer_.data();
  editBuffer_ = ownEditBuffer_.data();
  bookmarks_ = std::make_unique<TVlnBookmarkList>(1000);
  AllocKeyBuffers();
  // Registered last: a notification may arrive from here on, and RecordRenumbered uses the
  // bookmark list and the key buffers without checking that they exist.
  if (relation) relation->AddListener(this);
}

TVlnAccessor::~TVlnAccessor() {
  // An exception that left the destructor would end the process, so the lookup of the relation is
  // guarded as well as the removal.
  try {
    if (TVlnRelation* relation = GetRelation()) relation->RemoveListener(this);
  } catch (...) {
    // A session list that is going away cannot be asked; the relation goes
    // with it.
  }
}

TVlnRelation* TVlnAccessor::FindRelation(TVlnLocalSession* session) const {
  // Without a session both pointers are cleared, because slotChanges_ points into the session
  // object and must not be followed after it.
  if (!session) {
    slotChanges_ = nullptr;
    relation_ = nullptr;
    return nullptr;
  }
  relation_ = session->GetRelation(slot_);
  slotChanges_ = &session->SlotChanges();
  // The counter's value and the session's generation are noted together with the pointer. They say
  // under which state of the session's slots relation_ was looked up.
  relationSlotChanges_ = *slotChanges_;
  relationGeneration_ = session_.Generation();
  return relation_;
}

TVlnServices* TVlnAccessor::GetServices() const {
  TVlnLocalSession* session = GetSession();
  return session ? session->Services() : nullptr;
}

void TVlnAccessor::SetFulltextResult(std::unique_ptr<TVlnFulltextResult> result) { fulltext_ = std::move(result); }

void TVlnAccessor::FreeFulltextResult() { fulltext_.reset(); }

// The old filter goes back to the caller, who can restore it with a second swap. The position is
// not touched, so the current record may be one the new filter rejects until the next step.
void TVlnAccessor::SwapFilter(TVlnAccessorFilterRef newFilter, TVlnAccessorFilterRef& oldFilter) {
  oldFilter = std::move(filter_);
  filter_ = std::move(newFilter);
}

std::unique_ptr<TVlnBookmarkList> TVlnAccessor::SwapBookmarkList(std::unique_ptr<TVlnBookmarkList> list) {
  // bookmarks_ must not become null, since the navigation uses it unchecked; a null argument
  // therefore stands for a fresh empty list. The caller becomes the owner of the previous list.
  if (!list) list = std::make_unique<TVlnBookmarkList>(1000);
  std::swap(list, bookmarks_);
  return list;
}

void TVlnAccessor::ReplaceBookmarkList(std::unique_ptr<TVlnBookmarkList> list) {
  bookmarks_ = list ? std::move(list) : std::make_unique<TVlnBookmarkList>(1000);
}

// =====================================================================================
// Helpers
// =====================================================================================

TVlnIndexFile* TVlnAccessor::OrderIndex() {
  TVlnRelation* relation = GetRelation();
  return relation ? OrderIndex(*relation) : nullptr;
}

// Null means that the order cannot be followed through an index: the order is of another kind, the
// index does not open, or its key length differs from keyLength_. Callers must be ready for it
// even while orderKind_ is kOrderIndex.
TVlnIndexFile* TVlnAccessor::OrderIndex(TVlnRelation& relation) {
  if (orderKind_ != kOrderIndex) return nullptr;
  TVlnIndexFile* index = relation.GetIndex(index_);
  // Looked up again once opened: what the slot holds then is the one.
  if (index && !index->IsOpen()) index = relation.EnsureIndexOpen(index_, true) ? relation.GetIndex(index_) : nullptr;
  // The key buffers follow the order's key length; an index whose keys are
  // longer than them (it was replaced under the same number) is not used.
  return index && index->KeyLength() == keyLength_ ? index : nullptr;
}

bool TVlnAccessor::BoundSet(const std::vector<uint8_t>& bound) const {
  // A key starts with its record number in four bytes, and a bound whose number is 0 counts as not
  // set. That is why filling a bound with zeros is enough to remove it, and why a bound key needs
  // a number other than 0 to take effect.
  return bound.size() >= 4 && ThvMemory::ReadInteger(bound.data(), 0) != 0;
}

int32_t TVlnAccessor::RecordOfKey(const uint8_t* key) const { return ThvMemory::ReadInteger(key, 0); }

// Inline: every step of an index order asks it.
inline bool TVlnAccessor::KeyOutsideRange(TVlnIndexFile& index, const uint8_t* key, const uint8_t* upper,
                                          const uint8_t* lower) {
  // A null pointer and an unset bound both leave that side open. StepIndex uses the null to leave
  // out the bound it is moving away from.
  const uint8_t* low = lower && ThvMemory::ReadInteger(lower, 0) != 0 ? lower : nullptr;
  const uint8_t* high = upper && ThvMemory::ReadInteger(upper, 0) != 0 ? upper : nullptr;
  if (!low && !high) return false;
  return index.KeyOutsideRange(key, low, high);
}

void TVlnAccessor::BuildCurrentKey() {
  // The new record (0) and the unpositioned state (-1) have no key in an index.
  if (orderKind_ != kOrderIndex || current_ < 1) return;
  if (!loaded_) {
    ReadCurrentRecord();  // rebuilds the key when the read succeeds
    return;
  }
  TVlnRelation* relation = GetRelation();
  // OrderIndex() is asked for its length check: it refuses an index whose keys do not fit
  // keyLength_, and BuildKey writes straight into currentKey_.
  if (relation && OrderIndex())
    relation->BuildKey(recordBuffer_, relation->GetIndex(index_)->Descriptor(), current_, currentKey_.data());
}

// Takes the outcome of a first move and repeats step until the filter accepts a record. If it
// rejects records 1 and 2, First lands on 1, NextInOrder is called twice and 0 is returned on
// record 3. An error from the filter ends the walk with its status. A walk that ends without a
// match does not go back, so the accessor is left where the last step put it.
int16_t TVlnAccessor::FilteredFrom(int16_t result, int16_t (TVlnAccessor::*step)()) {
  while (result == 0) {
    const int16_t passes = ApplyFilter();
    if (passes < 0) return passes;
    if (passes == 1) {
      currentDeleted_ = false;
      return 0;
    }
    result = (this->*step)();
  }
  return result < 0 ? result : kNoRecord;
}

// The neighbour of the key in the index: the next key above it (forward)
// or below it, whether or not the key itself is still there.  0, 1 when
// there is none, or a negative status.  probe is scratch space of the
// key's length.  The caller holds the relation's read lock and has the
// index open, so the step goes to the index itself: the tree continues in
// the leaf it stands on.
static int StepFromKey(TVlnIndexFile& index, uint8_t* key, uint8_t* probe, int32_t keyLength, bool forward) {
  const size_t length = static_cast<size_t>(keyLength);
  std::memcpy(probe, key, length);
  int result = forward ? VlnIndexSeekNext(index, probe) : VlnIndexSeekPrior(index, probe);
  if (result == 0) {
    // The caller's key is overwritten just on success, so a failed step leaves it as it was.
    std::memcpy(key, probe, length);
    return 0;
  }
  if (result < 0) return result;
  // Not found: either the end of the index, or the key is gone.
  std::memcpy(probe, key, length);
  // Seeks the first key at or above the lost one. With keys 10 and 30 in the index and 20 gone,
  // the seek lands on 30: forward that is the neighbour already, backward one more step leads to
  // 10.
  int seek = VlnIndexSeekFirst(index, probe);
  if (seek < 0) return seek;
  const bool present = seek == 0 && std::memcmp(probe, key, length) == 0;
  if (present) return 1;  // the key is there, the index ends beside it
  if (forward) {
    if (seek != 0) return 1;  // nothing above the key
  } else {
    // When nothing lies at or above the lost key, every key is below it, so the last key of the
    // index is its prior neighbour.
    seek = seek == 0 ? VlnIndexSeekPrior(index, probe) : VlnIndexSeekLast(index, probe);
    if (seek != 0) return seek < 0 ? seek : 1;
  }
  std::memcpy(key, probe, length);
  return 0;
}

// The index's first or last key, when it lies within the range, becomes
// the current key.
int16_t TVlnAccessor::IndexEdge(TVlnRelation& relation, bool first) {
  TVlnIndexFile* index = OrderIndex();
  if (!index) return kNoRecord;
  // Works on a copy, so currentKey_ still belongs to the current record when the edge cannot be
  // reached or lies outside the range.
  std::vector<uint8_t> key = currentKey_;
  const int result = first ? relation.IndexFirst(index_, key.data()) : relation.IndexLast(index_, key.data());
  if (result != 0) return result < 0 ? static_cast<int16_t>(result) : kNoRecord;
  // The callers come here when the bound on this end is not set; the check is for the opposite
  // one. With just an upper bound, a first key already above it means that the range is empty.
  if (KeyOutsideRange(*index, key.data(), upperBound_.data(), lowerBound_.data())) return kNoRecord;
  currentKey_ = std::move(key);
  return 0;
}

// One step of index order from the current key; the key stays when there
// is no next key within the range.
int16_t TVlnAccessor::StepIndex(TVlnRelation& relation, bool forward, int32_t& n) {
  TVlnIndexFile* index = OrderIndex(relation);
  if (!index) return kNoRecord;
  // Both callers step inside their relation's lock.
  const TVlnIndexFile::TLockHeld held(*index);
  const size_t length = currentKey_.size();
  // The key the step starts from is left in the index's key buffer 0, where GetCurrentKey(0) finds
  // it.
  if (uint8_t* saved = VlnIndexKeyBuffer(*index, 0))
    std::memcpy(saved, currentKey_.data(), static_cast<size_t>(keyLength_));
  // The step works on a copy: the current key stays when it fails.
  if (stepKey_.size() != length) stepKey_.resize(length);
  // The scratch keys are members and are resized just when the key length changes, which spares a
  // scan an allocation for each record.
  if (probeKey_.size() != length) probeKey_.resize(length);
  std::memcpy(stepKey_.data(), currentKey_.data(), length);
  // Mostly the neighbour is simply there: the step goes on the copy itself,
  // and only one that finds none starts again from the current key.
  int step = forward ? VlnIndexSeekNext(*index, stepKey_.data()) : VlnIndexSeekPrior(*index, stepKey_.data());
  if (step > 0) {
    // The failed seek may have changed the copy, so it is filled again before the slower search.
    std::memcpy(stepKey_.data(), currentKey_.data(), length);
    step = StepFromKey(*index, stepKey_.data(), probeKey_.data(), keyLength_, forward);
  }
  if (step != 0) return step < 0 ? static_cast<int16_t>(step) : kNoRecord;
  // A step moves away from the bound behind it: only the one ahead can end
  // the range.
  if (KeyOutsideRange(*index, stepKey_.data(), forward ? upperBound_.data() : nullptr,
                      forward ? nullptr : lowerBound_.data()))
    return kNoRecord;
  // Swapping makes the found key current without copying it; the old key's storage becomes the
  // scratch space of the next step.
  currentKey_.swap(stepKey_);
  n = RecordOfKey(currentKey_.data());
  // Notes that currentKey_ was taken from the index itself for record n. The notifications,
  // PopState, Assign and AllocKeyBuffers set it back to 0, because after them the key and the
  // record need no longer belong together.
  keyFromIndex_ = n;
  return 0;
}

// =====================================================================================
// Navigation
// =====================================================================================

int16_t TVlnAccessor::ApplyFilter() {
  if (!filter_) return 1;
  try {
    return filter_->Passes(*this) ? 1 : 0;
  } catch (const EVlnEngine& e) {
    // A failing filter becomes a negative status, which FilteredFrom passes on instead of taking
    // the record for a rejected one. Exceptions of other types go through to the caller.
    return static_cast<int16_t>(-e.ErrorNumber());
  }
}

// The first move is made while the arguments are evaluated; the step function serves just for
// passing over rejected records. First therefore searches forward from the start of the order, and
// Last backward from its end.
int16_t TVlnAccessor::First() { return FilteredFrom(FirstInOrder(), &TVlnAccessor::NextInOrder); }

int16_t TVlnAccessor::Last() { return FilteredFrom(LastInOrder(), &TVlnAccessor::PriorInOrder); }

int16_t TVlnAccessor::Next() { return FilteredFrom(NextInOrder(), &TVlnAccessor::NextInOrder); }

int16_t TVlnAccessor::Prior() { return FilteredFrom(PriorInOrder(), &TVlnAccessor::PriorInOrder); }

namespace {

// Steps that only move: the records passed over are never read.
class StepsOnly {
 public:
  // saved_ takes the old value before the flag is cleared, and the destructor restores it on early
  // returns and exceptions too. Scopes may nest: an inner one saves false and puts back false.
  explicit StepsOnly(bool& readOnStep) : readOnStep_(readOnStep), saved_(readOnStep) { readOnStep_ = false; }
  ~StepsOnly() { readOnStep_ = saved_; }
  StepsOnly(const StepsOnly&) = delete;
  StepsOnly& operator=(const StepsOnly&) = delete;

 private:
  bool& readOnStep_;
  bool saved_;
};

}  // namespace

// Each step goes through the filter, so n counts accepted records. The walk stops at the first
// negative status without going back. From the unpositioned state the first Next goes to the first
// record, so MoveBy(2) ends on the second one.
int16_t TVlnAccessor::MoveBy(int32_t n) {
  StepsOnly steps(readOnStep_);
  int16_t result = 0;
  if (n > 0) {
    for (int32_t i = 0; i < n && result >= 0; ++i) result = Next();
    return result;
  }
  if (n < 0) {
    for (int32_t i = 0; i > n && result >= 0; --i) result = Prior();
    return result;
  }
  // A move by 0 checks the place instead: a current record beyond the relation's present count is
  // given up. The new record (0) passes as a valid place.
  TVlnRelation* relation = GetRelation();
  if (relation && relation->GetRecordCount() < current_) Unposition();
  return current_ < 0 ? kNoRecord : 0;
}

int16_t TVlnAccessor::FirstInOrder() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  if (relation->GetRecordCount() <= 0) return kNoRecord;
  int32_t n = kNoRecord;
  switch (orderKind_) {
    case kOrderRecord:
      // In record order the bounds are record numbers, so the lower one is itself the starting
      // place. With a lower bound of 5 and 7 records the order starts at 5; with a lower bound of
      // 12 there is no record.
      n = BoundSet(lowerBound_) ? RecordOfKey(lowerBound_.data()) : relation->FirstRecordNo();
      if (n < 1 || n > relation->GetRecordCount()) return kNoRecord;
      // Reached with the start already known; a start above the upper bound means that no record
      // lies within the range.
      if (BoundSet(upperBound_) && n > RecordOfKey(upperBound_.data())) return kNoRecord;
      break;
    case kOrderBookmarks: {
      const int32_t entry = NextRecordEntry(*bookmarks_, -1);
      if (entry < 0) return kNoRecord;
      n = bookmarks_->GetItem(entry);
      break;
    }
    case kOrderIndex: {
      TVlnIndexFile* index = OrderIndex();
      if (!index) return kNoRecord;
      if (BoundSet(lowerBound_)) {
        std::vector<uint8_t> key = lowerBound_;
        // The seek turns the copy of the bound into the first key at or above it. That key may
        // already lie beyond the upper bound, so the range is checked before it becomes current.
        const int result = VlnIndexSeekFirst(*index, key.data());
        if (result != 0) return result < 0 ? static_cast<int16_t>(result) : kNoRecord;
        if (KeyOutsideRange(*index, key.data(), upperBound_.data(), lowerBound_.data())) return kNoRecord;
        currentKey_ = std::move(key);
      } else {
        const int16_t result = IndexEdge(*relation, true);
        if (result != 0) return result;
      }
      n = RecordOfKey(currentKey_.data());
      keyFromIndex_ = n;
      break;
    }
    default:
      return kNoRecord;
  }
  // The position changes from here on, after every check has passed, so a failed start leaves the
  // accessor on its former record.
  current_ = n;
  position_ = 1;
  // The buffer still holds the previous record; the flag must say so even when ReadStepped decides
  // not to read.
  loaded_ = false;
  ReadStepped();
  return 0;
}

// Finds the greatest key not above the upper bound, which the caller has made sure is set. With
// keys 10, 20 and 30, a bound of 25 makes the seek land on 30 and step back to 20. A bound of 40
// finds nothing at or above it, and the index's last key, 30, is taken.
int16_t TVlnAccessor::LastIndexInRange(TVlnRelation& relation) {
  TVlnIndexFile* index = OrderIndex();
  if (!index) return kNoRecord;
  std::vector<uint8_t> key = upperBound_;
  int result = VlnIndexSeekFirst(*index, key.data());
  if (result < 0) return static_cast<int16_t>(result);
  if (result != 0) {
    // Every key lies below the bound: the last key is the greatest within.
    key = currentKey_;
    result = relation.IndexLast(index_, key.data());
  } else if (KeyOutsideRange(*index, key.data(), upperBound_.data(), nullptr)) {
    probeKey_.resize(key.size());
    result = StepFromKey(*index, key.data(), probeKey_.data(), keyLength_, false);
  }
  if (result != 0) return result < 0 ? static_cast<int16_t>(result) : kNoRecord;
  // The key found may still lie below the lower bound, for instance when the range falls into a
  // gap between two keys.
  if (KeyOutsideRange(*index, key.data(), upperBound_.data(), lowerBound_.data())) return kNoRecord;
  currentKey_ = std::move(key);
  return 0;
}

int16_t TVlnAccessor::LastInOrder() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  const int32_t count = relation->GetRecordCount();
  if (count <= 0) return kNoRecord;
  int32_t n = kNoRecord;
  switch (orderKind_) {
    case kOrderRecord:
      n = relation->LastRecordNo();
      // The bound may lie beyond the relation: with 7 as the last record and an upper bound of 9,
      // the order ends at 7.
      if (BoundSet(upperBound_)) n = std::min(n, RecordOfKey(upperBound_.data()));
      if (n < 1 || (BoundSet(lowerBound_) && n < RecordOfKey(lowerBound_.data()))) return kNoRecord;
      break;
    case kOrderBookmarks: {
      const int32_t entry = PriorRecordEntry(*bookmarks_, bookmarks_->Used());
      if (entry < 0) return kNoRecord;
      n = bookmarks_->GetItem(entry);
      break;
    }
    case kOrderIndex: {
      if (BoundSet(upperBound_)) {
        const int16_t result = LastIndexInRange(*relation);
        if (result != 0) return result;
      } else {
        const int16_t result = IndexEdge(*relation, false);
        if (result != 0) return result;
      }
      n = RecordOfKey(currentKey_.data());
      keyFromIndex_ = n;
      break;
    }
    default:
      return kNoRecord;
  }
  // Must be set before the count below. A count that has to walk moves this accessor, and PopState
  // brings back the place that was current when the count began.
  current_ = n;
  loaded_ = false;
  if (orderKind_ == kOrderRecord) {
    position_ = n;
  } else if (orderKind_ == kOrderBookmarks) {
    // The ordinal of the last bookmark is the number of entries that stand for records, not its
    // index in the list, which may have empty entries.
    position_ = bookmarks_->Count();
  } else {
    // Counting needs no filter to be the ordinal of the order's last record.
    position_ = -1;
    // With a range this walks the whole order once. With a filter the ordinal is left unknown, and
    // GetPosition works it out when asked.
    const int32_t total = filter_ ? -1 : GetRecordCount();
    if (total > 0) position_ = total;
  }
  // Comes after the count, whose walk ends with loaded_ false; a read made before it would have to
  // be repeated.
  ReadStepped();
  return 0;
}

int16_t TVlnAccessor::NextInOrder() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  return StepForward(*relation);
}

// For scans that already hold the relation's read lock. The steps that pass over rejected records
// use the lock-held variant as well, so the lock is not taken again for each record.
int16_t TVlnAccessor::NextLockHeld() { return FilteredFrom(NextInOrderLockHeld(), &TVlnAccessor::NextInOrderLockHeld); }

int16_t TVlnAccessor::NextInOrderLockHeld() {
  TVlnRelation* relation = GetRelation();
  return relation ? StepForward(*relation) : kNoRecord;
}

int16_t TVlnAccessor::StepForward(TVlnRelation& relation) {
  // From the unpositioned state a step forward means the start of the order. The new record (0)
  // stands behind the last one, so nothing follows it.
  if (current_ < 0) return First();
  if (current_ == 0) return kNoRecord;
  int32_t n = kNoRecord;
  int16_t result = 0;
  switch (orderKind_) {
    case kOrderRecord:
      n = relation.NextRecordNo(current_);
      if (n < 1 || n > relation.GetRecordCount() || (BoundSet(upperBound_) && n > RecordOfKey(upperBound_.data())))
        result = kNoRecord;
      break;
    case kOrderBookmarks: {
      int32_t entry = -1;
      // Tries the known ordinal before searching the list. In a list without empty entries it is
      // the index plus 1, and the comparison with current_ catches the cases where it is not. For
      // 7, 9, 4 standing on 9 with position 2, entry 1 matches and record 4 follows. A record not
      // in the list yields -1, and the step goes to the first entry.
      if (position_ > 0 && position_ - 1 < bookmarks_->Used() && bookmarks_->GetItem(position_ - 1) == current_)
        entry = position_ - 1;
      else
        entry = EntryOf(*bookmarks_, current_);
      entry = NextRecordEntry(*bookmarks_, entry);
      if (entry < 0)
        result = kNoRecord;
      else
        n = bookmarks_->GetItem(entry);
      break;
    }
    case kOrderIndex:
      result = StepIndex(relation, true, n);
      break;
    default:
      result = kNoRecord;
  }
  if (result == 0) {
    current_ = n;
    // A known ordinal is carried along; -1 and -2 stay as they are, since adding to them would
    // give a false one.
    if (position_ > 0) ++position_;
    loaded_ = false;
    ReadStepped(relation);
    return 0;
  }
  if (result == kNoRecord && current_ > 0 && edited_ == 0) {
    // An insert runs: the end of the order leads back to the new record.
    current_ = 0;
    loaded_ = false;
  }
  return result;
}

int16_t TVlnAccessor::PriorInOrder() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  if (current_ < 0) return LastInOrder();
  int32_t n = kNoRecord;
  int16_t result = 0;
  switch (orderKind_) {
    case kOrderRecord:
      // Stepping back from the new record leads to the end of the order, limited by the upper
      // bound.
      if (current_ == 0) {
        n = relation->GetRecordCount();
        if (BoundSet(upperBound_)) n = std::min(n, RecordOfKey(upperBound_.data()));
      } else {
        n = relation->PriorRecordNo(current_);
      }
      if (n < 1 || (BoundSet(lowerBound_) && n < RecordOfKey(lowerBound_.data()))) result = kNoRecord;
      break;
    case kOrderBookmarks: {
      const int32_t entry = EntryOf(*bookmarks_, current_);
      // A current record that is not in the list, the new record included, steps back to the last
      // entry.
      const int32_t prior = PriorRecordEntry(*bookmarks_, entry >= 0 ? entry : bookmarks_->Used());
      if (prior < 0)
        result = kNoRecord;
      else
        n = bookmarks_->GetItem(prior);
      break;
    }
    case kOrderIndex:
      if (current_ == 0) return LastInOrder();
      result = StepIndex(*relation, false, n);
      break;
    default:
      result = kNoRecord;
  }
  // Nothing has been changed up to here, so at the start of the order the accessor stays on its
  // record.
  if (result != 0) return result;
  // Coming from the new record there is no ordinal to count down from. In record order it is the
  // record number; in a bookmark list it is left for GetPosition.
  if (current_ == 0)
    position_ = orderKind_ == kOrderRecord ? n : -1;
  else if (position_ > 0)
    --position_;
  current_ = n;
  loaded_ = false;
  ReadStepped(*relation);
  return 0;
}

// A scan reads every record it steps on: taking the read lock once for the
// step and the read together, rather than once for each, halves what a
// record costs in locking, and the record read is the one the step found
// under the same lock.
void TVlnAccessor::ReadStepped() {
  // The record being edited is left out: a step onto it does not read it into the buffer. Numbers
  // below 1 have nothing to read.
  if (!readOnStep_ || current_ < 1 || current_ == edited_) return;
  ReadCurrentRecord();
}

void TVlnAccessor::ReadStepped(TVlnRelation& relation) {
  if (!readOnStep_ || current_ < 1 || current_ == edited_) return;
  ReadCurrentRecord(relation);
}

// =====================================================================================
// Positions
// =====================================================================================

void TVlnAccessor::Unposition() {
  // A current_ of -1 stands for no place at all, 0 for the new record of a running insert and 1
  // upwards for a record. In position_, -1 means not worked out yet and -2 that there is no
  // ordinal. The order and its range stay as they are.
  current_ = -1;
  position_ = -1;
  loaded_ = false;
  nullRow_ = false;
}

void TVlnAccessor::SetNullRow() {
  Unposition();
  // Set after Unposition, which clears the flag.
  nullRow_ = true;
}

int16_t TVlnAccessor::GoToRecord(int32_t n) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  return MoveToRecord(*relation, n);
}

// The caller must already hold the relation's read lock; GoToRecord is the variant that takes it.
int16_t TVlnAccessor::GoToRecordLockHeld(int32_t n) {
  TVlnRelation* relation = GetRelation();
  return relation ? MoveToRecord(*relation, n) : kNoRecord;
}

int16_t TVlnAccessor::MoveToRecord(TVlnRelation& relation, int32_t n) {
  // Accepts -1 to give up the place and 0 for the new record besides real record numbers. Neither
  // the range nor the filter is looked at; FindKey asks IsPositioned afterwards for that reason.
  if (n < -1 || n > relation.GetRecordCount()) return kNoRecord;
  if (n == -1) {
    Unposition();
  } else if (n == current_) {
    // already there
  } else if (n >= 1) {
    current_ = n;
    position_ = -1;
    loaded_ = false;
    if (orderKind_ == kOrderIndex) {
      // Steps in index order start from currentKey_, so the key has to follow the record. Reading
      // the record rebuilds it; without that the next step would go on from the previous record's
      // key.
      const int16_t status = ReadCurrentRecord();
      if (status < 0) return status;
    }
  } else {
    // The new record exists just while an insert runs, which edited_ being 0 stands for.
    if (edited_ != 0) return kNoRecord;
    current_ = 0;
    position_ = -2;
  }
  currentDeleted_ = false;
  return 0;
}

int32_t TVlnAccessor::GoToPosition(int32_t n) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  switch (orderKind_) {
    case kOrderRecord:
      return GoToRecord(n) < 0 ? kNoRecord : n;
    case kOrderBookmarks: {
      if (n < 1) return kNoRecord;
      int32_t entry = -1;
      // Counts the entries that stand for records. In the list 7, 0, 9 position 2 is entry 2,
      // which is record 9.
      for (int32_t i = 0; i < n; ++i) {
        entry = NextRecordEntry(*bookmarks_, entry);
        if (entry < 0) return kNoRecord;
      }
      const int16_t result = GoToRecord(bookmarks_->GetItem(entry));
      return result < 0 ? result : current_;
    }
    case kOrderIndex: {
      RelationLockScope lock(*relation, false);
      if (lock.status() < 0) return lock.status();
      int16_t result;
      const int32_t count = n > 1 ? GetRecordCount() : 0;
      if (count < 0) return count;
      // In index order a number outside the order is not refused: anything up to 1 goes to the
      // first record and anything from the count upwards to the last. In the bookmark order such a
      // number yields kNoRecord.
      if (n <= 1) {
        result = First();
      } else if (n >= count) {
        result = Last();
      } else {
        const int32_t fromFirst = n - 1;
        const int32_t fromLast = count - n;
        // A known position counts in the whole index; it serves only when
        // neither a range nor a filter makes the count differ.
        const int32_t known = current_ > 0 && !filter_ && !HasRange() ? GetPosition() : -1;
        // Walks from the nearest of three places. With 100 records and n 70, the first record is
        // 69 steps away and the last 30. From position 60 the walk is MoveBy(10); from position
        // 20, 50 steps away, it is Last and MoveBy(-30).
        if (known > 0 && std::abs(n - known) < std::min(fromFirst, fromLast)) {
          result = MoveBy(n - known);
        } else if (fromFirst <= fromLast) {
          result = First();
          if (result >= 0) result = MoveBy(fromFirst);
        } else {
          result = Last();
          if (result >= 0) result = MoveBy(-fromLast);
        }
      }
      return result < 0 ? result : current_;
    }
    default:
      return kNoRecord;
  }
}

// Tells whether the current record belongs to the order, which MoveToRecord does not check. The
// filter is not asked.
bool TVlnAccessor::IsPositioned() {
  TVlnRelation* relation = GetRelation();
  if (!relation || current_ < 0 || current_ > relation->GetRecordCount()) return false;
  switch (orderKind_) {
    case kOrderRecord:
      return true;
    case kOrderBookmarks:
      return current_ == 0 || EntryOf(*bookmarks_, current_) >= 0;
    case kOrderIndex: {
      TVlnIndexFile* index = OrderIndex();
      // Judges by currentKey_, so the key must already belong to the current record. An index that
      // cannot be used rules nothing out.
      return !index || !KeyOutsideRange(*index, currentKey_.data(), upperBound_.data(), lowerBound_.data());
    }
    default:
      return false;
  }
}

int32_t TVlnAccessor::GetPosition() {
  // Both outcomes are kept: a found ordinal and the -2 for none, so a search without success is
  // not repeated until something sets position_ back to -1.
  if (position_ != -1) return position_;
  switch (orderKind_) {
    case kOrderRecord:
      position_ = current_;
      break;
    case kOrderBookmarks: {
      const int32_t ordinal = bookmarks_->OrdinalOf(current_);
      // OrdinalOf counts from 0 and positions from 1, hence the added 1; a negative answer means
      // that the record is not in the list.
      position_ = ordinal < 0 ? -2 : ordinal + 1;
      break;
    }
    case kOrderIndex: {
      position_ = -2;
      TVlnRelation* relation = GetRelation();
      if (!relation) break;
      RelationLockScope lock(*relation, false);
      TVlnIndexFile* index = lock.status() >= 0 ? OrderIndex() : nullptr;
      if (index && current_ > 0) {
        const int64_t estimate = index->Tree().KeyPosition(currentKey_.data());
        // The tree's 64-bit figure is capped to fit position_; a figure of 0 or below leaves -2
        // standing.
        if (estimate > 0) position_ = static_cast<int32_t>(std::min<int64_t>(estimate, INT32_MAX));
      }
      break;
    }
    default:
      break;
  }
  return position_;
}

int32_t TVlnAccessor::GetRecordCount() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return 0;
  // Without a filter the whole record or index order is the relation's record count and a bookmark
  // list knows its own. Everything else has to be counted by walking.
  if (!filter_) {
    if (orderKind_ == kOrderRecord && !HasRange()) return relation->GetRecordCount();
    if (orderKind_ == kOrderBookmarks) return bookmarks_->Count();
    if (orderKind_ == kOrderIndex && !HasRange()) return relation->GetRecordCount();
  }
  if (orderKind_ > kOrderIndex) return 0;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  // The walk moves this very accessor, so its place is put on the stack and must be popped on the
  // way out. The record lock taken above covers the whole walk.
  PushState();
  StepsOnly steps(readOnStep_);
  int32_t count = 0;
  // Kept by hand because PushState does not save this flag and each accepted step clears it.
  const bool deleted = currentDeleted_;
  int16_t result = First();
  while (result == 0) {
    ++count;
    result = Next();
  }
  PopState();
  currentDeleted_ = deleted;
  // Running into kNoRecord is how a complete walk ends and yields the count; other negative
  // statuses are passed on.
  return result < 0 && result != kNoRecord ? result : count;
}

// exact works both ways. Passed as true, it demands a matching key. Passed as false, it accepts
// the first usable key at or above the given one and is set to whether that one matched. Returns
// the record number with the accessor standing on it, 0 when nothing fits, or a negative status.
int32_t TVlnAccessor::FindKey(int indexNo, const uint8_t* key, bool& exact) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  if (!relation->EnsureIndexOpen(indexNo, true)) {
    relation->ReportError(vleIndexMissing, relation->Name());
    return -vleIndexMissing;
  }
  TVlnIndexFile& index = *relation->GetIndex(indexNo);
  const int32_t length = index.KeyLength();
  const TVlnKeyDescriptor& descriptor = index.Descriptor();
  const int32_t savedCurrent = current_, savedPosition = position_;
  const bool savedDeleted = currentDeleted_;
  const std::vector<uint8_t> savedKey = currentKey_;

  // Searches in the index's key buffer 1, since StepIndex uses buffer 0 for the key it starts
  // from.
  uint8_t* found = VlnIndexKeyBuffer(index, 1);
  VlnCopyKey(found, key, length);
  int32_t result = 0;
  int seek = VlnIndexSeekFirst(index, found);
  if (seek < 0) result = seek;
  while (seek == 0) {
    // Equal keys stand side by side in the index, so the first one that does not match ends an
    // exact search.
    if (exact && !relation->KeyMatches(key, found, descriptor)) break;
    const int32_t n = RecordOfKey(found);
    // The accessor has to stand on the record before IsPositioned can judge it. If records 4 and 9
    // share the key and just 9 is in the bookmark list, 4 is visited and refused, and the search
    // goes on to 9.
    if (GoToRecord(n) == 0 && IsPositioned()) {
      result = n;
      if (!exact) exact = relation->KeyMatches(key, found, descriptor);
      break;
    }
    seek = VlnIndexSeekNext(index, found);
    if (seek < 0) result = seek;
  }
  // The attempts have moved the accessor, so a search without a result puts back the place, the
  // ordinal, the key and the deleted mark.
  if (result <= 0) {
    current_ = savedCurrent;
    position_ = savedPosition;
    currentKey_ = savedKey;
    currentDeleted_ = savedDeleted;
    loaded_ = false;  // the search may have read other records into the buffer
  }
  return result;
}

// =====================================================================================
// Orders and ranges
// =====================================================================================

void TVlnAccessor::SetOrder(uint8_t kind, int indexNo) {
  // Bounds are written in the key format of the order they were set for, so they cannot outlive
  // it.
  ClearRange();
  TVlnRelation* relation = GetRelation();
  if (kind == kOrderBookmarks || indexNo == kBookmarkIndex) {
    orderKind_ = kOrderBookmarks;
    index_ = kNoIndex;
    keyLength_ = 4;
    AllocKeyBuffers();
    // A record that is not in the list gives 0 here. The accessor then moves to the first bookmark
    // the filter accepts, or gives up its place when there is none.
    position_ = bookmarks_->OrdinalOf(current_) + 1;
    if (position_ < 1 && First() < 0) Unposition();
    return;
  }
  if (kind != kOrderRecord && indexNo != kNoIndex && relation && indexNo >= 0 &&
      relation->EnsureIndexOpen(indexNo, true)) {
    orderKind_ = kOrderIndex;
    index_ = indexNo;
    keyLength_ = relation->GetIndex(indexNo)->KeyLength();
    // The kind, the index and the key length must be set before this. The buffers are sized from
    // the length, and BuildCurrentKey below then writes a key of the new format into them.
    AllocKeyBuffers();
    position_ = -1;
    BuildCurrentKey();
    return;
  }
  // Also the fallback when the index asked for is not valid or does not open; callers that need
  // the index must check orderKind_ afterwards, as SelectBestIndexForCode does.
  orderKind_ = kOrderRecord;
  index_ = kNoIndex;
  keyLength_ = 4;
  AllocKeyBuffers();
  position_ = current_ > 0 ? current_ : -1;
}

void TVlnAccessor::AllocKeyBuffers() {
  keyFromIndex_ = 0;
  // At least four bytes, since every key buffer begins with a record number that is read without a
  // length check.
  const size_t length = static_cast<size_t>(std::max<int32_t>(keyLength_, 4));
  currentKey_.resize(length, 0);
  // resize keeps old contents, so the number is cleared to stop the former key from passing for a
  // current one. The bounds are wiped completely; a caller that wants to keep a range must put it
  // back afterwards, as PopState does.
  ThvMemory::WriteInteger(currentKey_.data(), 0, 0);
  lowerBound_.assign(length, 0);
  upperBound_.assign(length, 0);
}

// The buffer belongs to the index, not to the accessor, and later steps or searches write into it.
uint8_t* TVlnAccessor::GetCurrentKey(int n) {
  if (n < 0 || n >= kIndexKeyBuffers) return nullptr;
  TVlnIndexFile* index = OrderIndex();
  return index ? VlnIndexKeyBuffer(*index, n) : nullptr;
}

void TVlnAccessor::SetRange(int, const uint8_t* lower, const uint8_t* upper) {
  // Both arguments must point to as many bytes as currentKey_ has, which is the key length and at
  // least 4. Null opens that side. The accessor does not move, so the current record may lie
  // outside the new range.
  const size_t length = currentKey_.size();
  if (lower)
    lowerBound_.assign(lower, lower + length);
  else
    lowerBound_.assign(length, 0);
  if (upper)
    upperBound_.assign(upper, upper + length);
  else
    upperBound_.assign(length, 0);
}

int16_t TVlnAccessor::SetRangeText(int, const std::u16string& lowerText, int partCount,
                                   const std::u16string& upperText) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  int16_t status = 0;
  auto makeBound = [&](const std::u16string& text, std::vector<uint8_t>& bound, bool high) {
    // Cleared before the text is looked at: an empty text, and one that yields no key, leave that
    // side open.
    std::fill(bound.begin(), bound.end(), uint8_t{0});
    if (text.empty()) return;
    std::vector<uint8_t> key(bound.size(), 0);
    int16_t result;
    if (orderKind_ == kOrderIndex) {
      result = relation->SearchKeyFromText(2, index_, text, key.data(), u',', high);
      if (result == 0 && partCount > 0) relation->PadKey(key.data(), index_, partCount, high);
    } else {
      result = relation->SearchKeyFromText(1, index_, text, key.data(), u',', high);
    }
    if (result < 0) {
      // The first error is the one reported, but the other bound is still made.
      if (status == 0) status = result;
      return;
    }
    bound = std::move(key);
  };
  // The last argument tells the two ends apart when a key is completed from a partial text, so
  // that the lower and the upper bound can be filled up differently.
  makeBound(lowerText, lowerBound_, false);
  makeBound(upperText, upperBound_, true);
  return status;
}

void TVlnAccessor::GetRange(std::vector<uint8_t>& lower, std::vector<uint8_t>& upper) const {
  lower = lowerBound_;
  upper = upperBound_;
}

void TVlnAccessor::ClearRange() {
  std::fill(lowerBound_.begin(), lowerBound_.end(), uint8_t{0});
  std::fill(upperBound_.begin(), upperBound_.end(), uint8_t{0});
}

bool TVlnAccessor::HasRange() const { return BoundSet(lowerBound_) || BoundSet(upperBound_); }

void TVlnAccessor::SelectBestIndex(const std::u16string& condition) {
  // A bookmark order or a range that is already set is a choice to be kept.
  if (orderKind_ == kOrderBookmarks || HasRange()) return;
  TVlnLocalSession* session = GetSession();
  TVlnRelation* relation = GetRelation();
  TVlnServices* services = GetServices();
  if (!session || !relation || !services || !services->Coder() || !services->Solver()) return;
  TVlnCode code;
  TVlnTableSet used;
  // A condition that does not compile leaves the order as it was.
  if (services->Coder()->CompileText(0, slot_, condition, code, used) < 0) return;
  SelectBestIndexForCode(code);
}

// Tries each index as the order, lets the solver derive a range from the condition and keeps the
// one with the best score. The trials run on the accessor itself, so its order and range change
// throughout; the solver's analysis mode and the context's current table are put back on both ways
// out.
void TVlnAccessor::SelectBestIndexForCode(std::string& code) {
  if (orderKind_ == kOrderBookmarks || HasRange()) return;
  TVlnLocalSession* session = GetSession();
  TVlnRelation* relation = GetRelation();
  TVlnServices* services = GetServices();
  if (!session || !relation || !services || !services->Solver()) return;
  TVlnSolver& solver = *services->Solver();
  const uint8_t previousKind = orderKind_;
  const int previousIndex = index_;
  TVlnDbContext* context = session->DbContext();
  const int previousTable = context ? context->GetCurrentTable() : 0;
  if (context) context->SetCurrentTable(slot_);
  solver.SetIndexAnalysis(true);
  int first = relation->GetFirstIndexNo(), last = relation->GetLastIndexNo();
  // An index order on a number other than 0 limits the trials to that index, so the order stays
  // and can just gain a range.
  if (orderKind_ == kOrderIndex && index_ != 0) first = last = index_;
  int best = -1;
  unsigned bestScore = 0;
  try {
    for (int i = first; i <= last; ++i) {
      if (!relation->GetIndex(i) || !relation->EnsureIndexOpen(i, true)) continue;
      SetOrder(kOrderIndex, i);
      if (orderKind_ != kOrderIndex) continue;
      solver.ResetRangeScore();
      solver.TestCondition(0, code, 0);
      const unsigned score = solver.GetRangeScore();
      // The score must be greater, so the first of several equals wins: with scores 3, 5 and 5 the
      // second index is taken. An index that got no range, or a score of 0, is not chosen.
      if (HasRange() && score > bestScore) {
        best = i;
        bestScore = score;
      }
    }
    if (best < 0) {
      SetOrder(previousKind, previousIndex);
    } else {
      // The range has to be derived again: SetOrder clears it at each trial, and the last trial
      // need not have been the winner's.
      SetOrder(kOrderIndex, best);
      solver.ResetRangeScore();
      solver.TestCondition(0, code, 0);
    }
  } catch (...) {
    solver.SetIndexAnalysis(false);
    // An exception may come in the middle of a trial, so the order in use before is set again
    // before it goes on to the caller.
    SetOrder(previousKind, previousIndex);
    if (context) context->SetCurrentTable(previousTable);
    throw;
  }
  solver.SetIndexAnalysis(false);
  if (context) context->SetCurrentTable(previousTable);
}

int16_t TVlnAccessor::SortBookmarks(const std::u16string& definition) {
  int16_t status = 0;
  if (!definition.empty()) {
    TVlnRelation* relation = GetRelation();
    if (!relation) return kNoRecord;
    status = relation->SortRecordList(definition, *bookmarks_);
  } else {
    bookmarks_->Pack();
    bookmarks_->Sort();
  }
  // The records have changed places in the list, so the ordinal is worked out anew at the next
  // GetPosition.
  if (orderKind_ == kOrderBookmarks) position_ = -1;
  return status;
}

// =====================================================================================
// The state stack and copies of the state
// =====================================================================================

void TVlnAccessor::PushState() {
  // Every push needs its PopState on the same stack, with nothing left on top in between. Without
  // a stack both leave the place alone. The filter, the bookmark list, the record buffer and
  // currentDeleted_ are not saved.
  TVlnServices* services = GetServices();
  if (!services || !services->Stack()) return;
  TVlnStack& stack = *services->Stack();
  const uint8_t index = static_cast<uint8_t>(index_);
  const uint8_t loaded = loaded_ ? 1 : 0;
  uint8_t number[4];
  // The bounds go first and the numbers last; PopState takes them off in exactly the reverse
  // order, so a change here needs the same change there.
  stack.Push(upperBound_.data(), static_cast<uint32_t>(upperBound_.size()));
  stack.Push(lowerBound_.data(), static_cast<uint32_t>(lowerBound_.size()));
  stack.Push(currentKey_.data(), static_cast<uint32_t>(currentKey_.size()));
  stack.Push(&index, 1);
  stack.Push(&orderKind_, 1);
  stack.Push(&loaded, 1);
  ThvMemory::WriteInteger(number, 0, position_);
  stack.Push(number, 4);
  ThvMemory::WriteInteger(number, 0, current_);
  stack.Push(number, 4);
}

void TVlnAccessor::PopState() {
  keyFromIndex_ = 0;
  TVlnServices* services = GetServices();
  if (!services || !services->Stack()) return;
  TVlnStack& stack = *services->Stack();
  uint8_t number[4];
  uint8_t index = 0, kind = 0, loaded = 0;
  stack.Pop(number, 4);
  current_ = ThvMemory::ReadInteger(number, 0);
  stack.Pop(number, 4);
  position_ = ThvMemory::ReadInteger(number, 0);
  stack.Pop(&loaded, 1);
  stack.Pop(&kind, 1);
  stack.Pop(&index, 1);
  orderKind_ = kind;
  index_ = index;
  // The key buffers take the length they were pushed with.
  keyLength_ = static_cast<int32_t>(stack.TopSize());
  // Comes before the three pops, which write into the buffers: it gives them the saved length, and
  // it would wipe the bounds if it came later.
  AllocKeyBuffers();
  stack.Pop(currentKey_.data(), static_cast<uint32_t>(currentKey_.size()));
  stack.Pop(lowerBound_.data(), static_cast<uint32_t>(lowerBound_.size()));
  stack.Pop(upperBound_.data(), static_cast<uint32_t>(upperBound_.size()));
  // The popped flag is not used: the record buffer was not saved and may hold another record by
  // now, so the record is read again when needed.
  loaded_ = false;
}

// Takes over the source's record, edit and position. Modes 1 and 2 add the order and the range;
// mode 1 moves the bookmark list out of the source, while mode 2 copies it.
void TVlnAccessor::Assign(TVlnAccessor& source, int mode) {
  if (&source == this) return;
  keyFromIndex_ = 0;
  // Has the record read into the source's buffer before that buffer is copied.
  if (!source.loaded_) source.ReadCurrentRecord();
  // The source carries this accessor's own edit when it borrowed it from
  // here: the edit (and its lock) stays this one's.  An own edit the new
  // state does not continue is over, and nothing would give its lock back.
  const bool ownsEdit = state_ != kAccessorBrowse && !editBorrowed_;
  const bool keepsOwnEdit = ownsEdit && source.editBorrowed_ && source.state_ == state_ && source.edited_ == edited_;
  // Must run while edited_ still holds the own record's number, which is overwritten below. A
  // running insert has no existing record to unlock.
  if (ownsEdit && !keepsOwnEdit && state_ == kAccessorEditing && edited_ > 0) {
    if (TVlnRelation* relation = GetRelation()) relation->UnlockRecord(edited_);
  }
  current_ = source.current_;
  position_ = source.position_;
  loaded_ = source.loaded_;
  nullRow_ = source.nullRow_;
  // The two relations may have records of different sizes; copying the smaller size stays within
  // both buffers.
  const size_t bytes = static_cast<size_t>(std::min(recordSize_, source.recordSize_));
  std::memcpy(recordBuffer_, source.recordBuffer_, bytes);
  pending_ = source.pending_;
  edited_ = source.edited_;
  saved_ = source.saved_;
  std::memcpy(editBuffer_, source.editBuffer_, bytes);
  state_ = source.state_;
  // A taken-over edit is marked as borrowed, so HoldsRecordLock denies the lock here and it stays
  // with the accessor that began the edit.
  editBorrowed_ = state_ != kAccessorBrowse && !keepsOwnEdit;
  if (mode != 1 && mode != 2) return;
  orderKind_ = source.orderKind_;
  index_ = source.index_;
  keyLength_ = source.keyLength_;
  currentKey_ = source.currentKey_;
  lowerBound_ = source.lowerBound_;
  upperBound_ = source.upperBound_;
  if (mode == 2) {
    bookmarks_->Clear();
    for (int32_t i = 0; i < source.bookmarks_->Used(); ++i)
      if (source.bookmarks_->GetItem(i) > 0) bookmarks_->Add(source.bookmarks_->GetItem(i));
  } else {
    bookmarks_ = std::move(source.bookmarks_);
    // The source gets a fresh list, because its methods use bookmarks_ without a null check.
    source.bookmarks_ = std::make_unique<TVlnBookmarkList>(1000);
  }
}

// =====================================================================================
// Relation listener
// =====================================================================================

void TVlnAccessor::RecordRenumbered(int32_t a, int32_t b) {
  // Record a is gone and record b now carries its number. Deleting 4 of 10 gives a 4 and b 10: an
  // accessor on 4 gets a new place, and one on 10 moves to 4. When the last record goes, a and b
  // are equal.
  keyFromIndex_ = 0;
  if (a == current_ && a > 0) {
    TVlnRelation* relation = GetRelation();
    const int32_t count = relation ? relation->GetRecordCount() : 0;
    if (orderKind_ == kOrderRecord) {
      if (count > 0) {
        // When the deleted record was the last one, its number now lies beyond the count and the
        // accessor falls back to the new last record.
        if (current_ > count) current_ = count;
        position_ = current_;
        loaded_ = false;
      } else {
        Unposition();
      }
    } else {
      // The current record's entry and key are gone (or about to go):
      // stand on its neighbour in the order.
      if (Next() < 0 && Prior() < 0) Unposition();
      // The neighbour may be the very record that changes its number. Both current_ and the number
      // at the front of the key must then read a, or the next step would start from a key that is
      // not in the index.
      if (current_ == b && a != b) {
        current_ = a;
        if (orderKind_ == kOrderIndex && currentKey_.size() >= 4) ThvMemory::WriteInteger(currentKey_.data(), 0, a);
      }
      position_ = -1;
    }
    // Set after the steps above, because Next and Prior clear it when they accept a record.
    currentDeleted_ = true;
  } else if (b == current_ && b > 0) {
    current_ = a;
    if (orderKind_ == kOrderIndex && currentKey_.size() >= 4) ThvMemory::WriteInteger(currentKey_.data(), 0, a);
    if (orderKind_ == kOrderRecord) position_ = a;
    else position_ = -1;
  }
  // A running edit and the saved record follow their record to its new number.
  if (b == edited_ && b > 0) edited_ = a;
  if (saved_ == b && b > 0) saved_ = a;
  // Every row a statement deletes reaches each accessor of the table: most
  // hold no bookmarks, and an empty list needs no search.
  if (bookmarks_->Used() > 0) {
    // The deleted number must leave the list before b is renamed to it; the other way round the
    // moved record would be removed instead.
    bookmarks_->Remove(a);
    if (a != b) {
      const int32_t entry = EntryOf(*bookmarks_, b);
      if (entry >= 0) bookmarks_->SetItem(entry, a);
    }
  }
  // Called last, so the callback sees the accessor with its new numbers.
  if (onRenumber_) onRenumber_(*this, a, b);
}

void TVlnAccessor::RecordModified(int32_t recordNo) {
  keyFromIndex_ = 0;
  // The buffer is outdated, but the place stays; the record is read again when it is next needed.
  if (recordNo == current_) loaded_ = false;
  if (onChange_) onChange_();
}

void TVlnAccessor::RecordsChanged() {
  keyFromIndex_ = 0;
  loaded_ = false;
  if (onChange_) onChange_();
}

void TVlnAccessor::AllRecordsDeleted() {
  keyFromIndex_ = 0;
  // The order and its range remain, while every record number held in the list has lost its
  // meaning.
  Unposition();
  bookmarks_->Clear();
  FreeFulltextResult();
  if (onReset_) onReset_();
}

// An accessor whose order uses the index objects to its being dropped, except the one the session
// itself holds for this slot, which IndexChanged later puts into record order. allow is set to
// false and not to true, so the objection of another listener stands.
void TVlnAccessor::AllowIndexDrop(int slot, bool& allow) {
  if (orderKind_ != kOrderIndex || index_ != slot) return;
  TVlnLocalSession* session = GetSession();
  if (session && session->GetAccessor(slot_) == this) return;
  allow = false;
}

void TVlnAccessor::IndexChanged(int slot) {
  keyFromIndex_ = 0;
  if (orderKind_ == kOrderIndex && index_ == slot) {
    // Bounds of the index would read as record numbers in record order.
    orderKind_ = kOrderRecord;
    ClearRange();
    position_ = current_ > 0 ? current_ : -1;
  } else if (slot < index_ && index_ != kNoIndex) {
    // The indexes behind the slot move down by one: when slot 2 goes, an order on index 5
    // continues on 4.
    --index_;
  }
}

// The lock belongs to the edited record, wherever the accessor stands now.
bool TVlnAccessor::HoldsRecordLock(int32_t recordNo) {
  // A running insert and a borrowed edit hold no lock of this accessor.
  return state_ == kAccessorEditing && !editBorrowed_ && recordNo == edited_;
}
