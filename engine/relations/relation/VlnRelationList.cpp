// The relation list; see VlnRelationList.h.
#include "engine/relations/relation/VlnRelationList.h"

#include <memory>

#include "engine/relations/relation/VlnRelation.h"

namespace {

// Holds an empty pointer until VlnCreateRelationList fills it. It returns a reference so that the
// create and free functions can change the pointer itself.
std::unique_ptr<TRelationList>& TheList() {
  static std::unique_ptr<TRelationList> list;
  return list;
}

// The range check alone is not enough: 256 and 511 lie inside the array, but their low bytes are 0
// and 255, which are no slots.
bool NamesSlot(int32_t handle) {
  int32_t slot = TRelationList::LocalNo(handle);
  return handle > 0 && handle < kRelationListSize && slot >= kVlnFirstTableSlot && slot <= kVlnLastTableSlot;
}

}  // namespace

int32_t TRelationList::MakeHandle(int32_t sessionNo, int32_t slot) {
  if (slot <= 0) return slot;
  // Session 2, slot 1 gives (2 - 1) * 256 + 1 = 257. The 16-bit cast keeps the result from being
  // negative, so it cannot be mistaken for an error value.
  return static_cast<int32_t>(static_cast<uint16_t>((sessionNo - 1) * 256 + slot));
}

TVlnRelation* TRelationList::Items(int32_t handle) const {
  if (handle < 0 || handle >= kRelationListSize) return nullptr;
  return items_[static_cast<size_t>(handle)];
}

bool TRelationList::IsOpen(int32_t handle) const {
  if (handle < 1 || handle > kHighestOpenHandle) return false;
  TVlnRelation* r = items_[static_cast<size_t>(handle)];
  return r && r->IsOpen();
}

bool TRelationList::Put(int32_t handle, TVlnRelation* relation) {
  if (!NamesSlot(handle)) return false;
  items_[static_cast<size_t>(handle)] = relation;
  return true;
}

void TRelationList::Remove(int32_t handle) {
  if (handle >= 0 && handle < kRelationListSize) items_[static_cast<size_t>(handle)] = nullptr;
}

void VlnCreateRelationList() {
  // A second call keeps the existing list and its entries.
  if (!TheList()) TheList() = std::make_unique<TRelationList>();
}

void VlnFreeRelationList() { TheList().reset(); }

TRelationList* VlnRelationList() { return TheList().get(); }

void VlnSlotSetOfHandle(int32_t handle, TVlnTableSet& set) { VlnSetSingle(TRelationList::LocalNo(handle), set); }
