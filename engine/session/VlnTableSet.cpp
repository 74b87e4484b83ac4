// Table sets, slot lists and key descriptors; see VlnTableSet.h.
#include "engine/session/VlnTableSet.h"

#include <algorithm>
#include <bit>

namespace {

bool InRange(int element) { return element >= 0 && element <= 255; }

// Element 9 gives 1 << 1 = 0x02. A negative element would give a negative shift count, so callers
// test InRange first.
uint8_t Mask(int element) { return static_cast<uint8_t>(1u << (element % 8)); }

}  // namespace

void VlnSetInclude(TVlnTableSet& set, int element) {
  if (InRange(element)) set.bits[element / 8] |= Mask(element);
}

// The copy comes first, so result may be the same object as set.
void VlnSetWith(const TVlnTableSet& set, int element, TVlnTableSet& result) {
  result = set;
  VlnSetInclude(result, element);
}

void VlnSetExclude(TVlnTableSet& set, int element) {
  if (InRange(element)) set.bits[element / 8] &= static_cast<uint8_t>(~Mask(element));
}

void VlnSetUnion(TVlnTableSet& set, const TVlnTableSet& other) {
  for (size_t i = 0; i < set.bits.size(); ++i) set.bits[i] |= other.bits[i];
}

void VlnSetUnionOf(const TVlnTableSet& a, const TVlnTableSet& b, TVlnTableSet& result) {
  for (size_t i = 0; i < result.bits.size(); ++i) result.bits[i] = a.bits[i] | b.bits[i];
}

void VlnSetDifference(TVlnTableSet& set, const TVlnTableSet& other) {
  for (size_t i = 0; i < set.bits.size(); ++i) set.bits[i] &= static_cast<uint8_t>(~other.bits[i]);
}

void VlnSetComplement(const TVlnTableSet& set, TVlnTableSet& result) {
  TVlnTableSet full;
  VlnSetFull(full);
  // Masking with the full set keeps 0 and 255 out of the result even when the set lacks them.
  for (size_t i = 0; i < result.bits.size(); ++i) result.bits[i] = full.bits[i] & static_cast<uint8_t>(~set.bits[i]);
}

void VlnSetClear(TVlnTableSet& set) { set.bits.fill(0); }

void VlnSetFull(TVlnTableSet& set) {
  VlnSetClear(set);
  for (int e = kVlnFirstTableSlot; e <= kVlnLastTableSlot; ++e) VlnSetInclude(set, e);
}

void VlnSetSingle(int element, TVlnTableSet& result) {
  VlnSetClear(result);
  VlnSetInclude(result, element);
}

bool VlnSetContains(const TVlnTableSet& set, int element) {
  return InRange(element) && (set.bits[element / 8] & Mask(element)) != 0;
}

bool VlnSetIsEmpty(const TVlnTableSet& set) {
  return std::all_of(set.bits.begin(), set.bits.end(), [](uint8_t b) { return b == 0; });
}

bool VlnSetIsSubset(const TVlnTableSet& a, const TVlnTableSet& b) {
  for (size_t i = 0; i < a.bits.size(); ++i)
    if ((a.bits[i] & static_cast<uint8_t>(~b.bits[i])) != 0) return false;
  return true;
}

void VlnSetToList(const TVlnTableSet& set, TVlnSlotList& list) {
  // Every statement lists its few tables: empty bytes are passed over whole.
  int n = 0;
  for (size_t byte = 0; byte < set.bits.size(); ++byte) {
    // Clearing the lowest set bit on each round yields the elements in ascending order: byte 1
    // holding 0x22 gives 8 + 1 = 9, then 8 + 5 = 13.
    for (unsigned bits = set.bits[byte]; bits != 0; bits &= bits - 1) {
      const int e = static_cast<int>(byte) * 8 + std::countr_zero(bits);
      // Leaving out 0 and 255 also limits n to 254, so the write stays inside the list.
      if (e >= kVlnFirstTableSlot && e <= kVlnLastTableSlot) list[n++] = static_cast<int16_t>(e);
    }
  }
  // A list of 254 slots has no room for an end mark; otherwise entries after the mark keep their
  // old content.
  if (n < kVlnMaxSlotListEntries) list[n] = -1;
}

int VlnSetFirstOfList(const TVlnSlotList& list, const TVlnTableSet& set) {
  // The order of the list decides, not that of the set: list 9, 4 with set {4, 9} gives 9.
  for (int16_t slot : list) {
    if (slot == -1) break;
    if (VlnSetContains(set, slot)) return slot;
  }
  return 0;
}

int VlnSlotListIndexOf(const TVlnSlotList& list, int slot) {
  for (int i = 0; i < kVlnMaxSlotListEntries; ++i) {
    // Tested before the comparison, so a search for -1 answers -1 and not the index of the end
    // mark.
    if (list[i] == -1) break;
    if (list[i] == slot) return i;
  }
  return -1;
}

void VlnClearShortKeyDescriptor(TVlnShortKeyDescriptor& descriptor) { descriptor.bytes.fill(0); }

void VlnClearKeyDescriptor(TVlnKeyDescriptor& descriptor) { descriptor.bytes.fill(0); }

void VlnCopyShortKeyDescriptor(TVlnKeyDescriptor& descriptor, const TVlnShortKeyDescriptor& shortDescriptor) {
  // The copy fills only bytes 0 to 49; the zero column word of entry 10 then ends a list of ten
  // used entries.
  VlnClearKeyDescriptor(descriptor);
  std::copy(shortDescriptor.bytes.begin(), shortDescriptor.bytes.end(), descriptor.bytes.begin());
}
