// The database context.  (Being filled in.)
#include "engine/relations/VlnDbContext.h"

TVlnDbContext::TVlnDbContext(TVlnLocalSession* session, bool sessionOwned)
    : session_(session), sessionOwned_(sessionOwned) {}
// Fixes sessionOwned_ to false, where the other constructor lets the caller choose. The accessor
// goes through AddAccessor in the body, once the members are initialised.
TVlnDbContext::TVlnDbContext(TVlnLocalSession* session, TVlnAccessor* accessor)
    : session_(session), sessionOwned_(false) {
  AddAccessor(accessor);
}
TVlnDbContext::~TVlnDbContext() { FreeAccessors(); }
void TVlnDbContext::AddAccessor(TVlnAccessor*) {}
void TVlnDbContext::RemoveTable(int) {}
// Drops the pointers without deleting the accessors. order_ keeps its old entries, which is
// harmless because the loops and GetAccessorAt stop at count_.
void TVlnDbContext::Clear() {
  accessors_.fill(nullptr);
  count_ = 0;
}
void TVlnDbContext::FreeAccessors() {}
void TVlnDbContext::CreateAccessors(int, const std::string&) {}
// Slots count from 1 and the array from 0, so slot 1 reads element 0. Slot 0 or one past the last
// gives null.
TVlnAccessor* TVlnDbContext::GetAccessor(int slot) const {
  if (slot < 1 || slot > kVlnContextSlots) return nullptr;
  return accessors_[static_cast<size_t>(slot - 1)];
}
// Takes a position in order_, not a slot: if order_[0] is 7, position 0 yields the accessor in
// element 6.
TVlnAccessor* TVlnDbContext::GetAccessorAt(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  return GetAccessor(order_[static_cast<size_t>(i)]);
}
void TVlnDbContext::GetTableSet(TVlnTableSet& set) const {
  VlnSetClear(set);
  for (int i = 0; i < count_; ++i) VlnSetInclude(set, order_[static_cast<size_t>(i)]);
}
// A miss returns count_, not -1. With three tables that is 3, a position for which GetAccessorAt
// returns null.
int TVlnDbContext::IndexOfTable(int slot) const {
  for (int i = 0; i < count_; ++i)
    if (order_[static_cast<size_t>(i)] == slot) return i;
  return count_;
}
int TVlnDbContext::FindColumn(const std::string&, bool, int&, int&) { return 0; }

void VlnSaveDbContext(TVlnDbContext&, TVlnStack&) {}
void VlnRestoreDbContext(TVlnDbContext&, TVlnStack&) {}
int16_t VlnUnlockTableList(TVlnLocalSession*, const TVlnSlotList&) { return 0; }
int16_t VlnUnlockTableListForWrite(TVlnLocalSession*, const TVlnSlotList&) { return 0; }

void TVlnContextCalculation::Prepare(int16_t tableSlot) { TableSlot = tableSlot; }
void TVlnContextCalculation::Calculate(int16_t, uint8_t*, TVlnVariant&) {}
TVlnDbContext* TVlnContextCalculation::GetDbContext() { return VlnCurrentDbContext(Services); }
void TVlnContextCondition::Prepare(int16_t tableSlot) { TableSlot = tableSlot; }
bool TVlnContextCondition::Test() { return false; }
bool TVlnContextCondition::TestRecord(int16_t, uint8_t*) { return false; }
TVlnDbContext* TVlnContextCondition::GetDbContext() { return VlnCurrentDbContext(Services); }
// Null for any services object, so callers of both GetDbContext methods must test the result.
TVlnDbContext* VlnCurrentDbContext(TVlnServices*) { return nullptr; }
