// Table sets, slot lists and key descriptors: the small fixed-size records
// with which the engine and the language name groups of table slots and the
// parts of an index key.
//
// A table set is 256 bits, 32 bytes (slot s is bit s mod 8 of byte s div 8).
// Elements 1 to 254 are table slots; element 0 marks totals in the language's
// statistics; element 255 is never used.  Operations ignore elements outside
// 0..255, so a containment test for them is false.
//
// A slot list holds at most 254 16-bit slots and ends with -1 when it is
// shorter.
//
// A key descriptor is an array of 5-byte entries: a 16-bit column word (bit 15
// set for a descending part; 0 ends the list; 0xFFFF in the first entry marks
// an expression key whose text follows from byte 10), a 16-bit length and an
// 8-bit column type.  The long form has 256 entries (1280 bytes), the short
// form, as older table levels store it, 10 (50 bytes).  Both are kept as the
// bytes they are stored as; the entries are read and written through
// ThvMemory.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/hvMemory.h"

struct TVlnTableSet {
  std::array<uint8_t, 32> bits{};
  bool operator==(const TVlnTableSet&) const = default;
};

constexpr int kVlnMaxSlotListEntries = 254;
using TVlnSlotList = std::array<int16_t, kVlnMaxSlotListEntries>;

// Elements of the full set and of complements.
constexpr int kVlnFirstTableSlot = 1;
constexpr int kVlnLastTableSlot = 254;

void VlnSetInclude(TVlnTableSet& set, int element);
void VlnSetWith(const TVlnTableSet& set, int element, TVlnTableSet& result);
void VlnSetExclude(TVlnTableSet& set, int element);
void VlnSetUnion(TVlnTableSet& set, const TVlnTableSet& other);
void VlnSetUnionOf(const TVlnTableSet& a, const TVlnTableSet& b, TVlnTableSet& result);
void VlnSetDifference(TVlnTableSet& set, const TVlnTableSet& other);
// The slots 1..254 that are not in the set.
void VlnSetComplement(const TVlnTableSet& set, TVlnTableSet& result);
void VlnSetClear(TVlnTableSet& set);
// The slots 1..254.
void VlnSetFull(TVlnTableSet& set);
void VlnSetSingle(int element, TVlnTableSet& result);
bool VlnSetContains(const TVlnTableSet& set, int element);
bool VlnSetIsEmpty(const TVlnTableSet& set);
// Every element of a is in b.
bool VlnSetIsSubset(const TVlnTableSet& a, const TVlnTableSet& b);

// The elements 1..254 in ascending order, ended by -1 when fewer than 254.
void VlnSetToList(const TVlnTableSet& set, TVlnSlotList& list);
// The first slot of the list that is in the set; 0 when none.  The list ends
// at its first -1.
int VlnSetFirstOfList(const TVlnSlotList& list, const TVlnTableSet& set);
// The index of the slot in the list, -1 when absent (the list ends at its
// first -1).
int VlnSlotListIndexOf(const TVlnSlotList& list, int slot);

constexpr int kVlnKeyEntrySize = 5;
constexpr int kVlnKeyDescriptorEntries = 256;
constexpr int kVlnShortKeyDescriptorEntries = 10;
constexpr uint16_t kVlnKeyExpressionColumn = 0xFFFF;
constexpr uint16_t kVlnKeyDescending = 0x8000;

template <int Entries>
struct TVlnKeyDescriptorBytes {
  static constexpr int kEntries = Entries;
  static constexpr int kSize = Entries * kVlnKeyEntrySize;
  std::array<uint8_t, kSize> bytes{};

  uint16_t Column(int entry) const { return ThvMemory::ReadWord(bytes.data(), Offset(entry)); }
  uint16_t Length(int entry) const { return ThvMemory::ReadWord(bytes.data(), Offset(entry) + 2); }
  uint8_t Type(int entry) const { return ThvMemory::ReadByte(bytes.data(), Offset(entry) + 4); }
  void SetEntry(int entry, uint16_t column, uint16_t length, uint8_t type) {
    ThvMemory::WriteWord(bytes.data(), Offset(entry), column);
    ThvMemory::WriteWord(bytes.data(), Offset(entry) + 2, length);
    ThvMemory::WriteByte(bytes.data(), Offset(entry) + 4, type);
  }
  uint8_t* Data() { return bytes.data(); }
  const uint8_t* Data() const { return bytes.data(); }
  bool operator==(const TVlnKeyDescriptorBytes&) const = default;

 private:
  static size_t Offset(int entry) { return static_cast<size_t>(entry) * kVlnKeyEntrySize; }
};

using TVlnKeyDescriptor = TVlnKeyDescriptorBytes<kVlnKeyDescriptorEntries>;
using TVlnShortKeyDescriptor = TVlnKeyDescriptorBytes<kVlnShortKeyDescriptorEntries>;

void VlnClearShortKeyDescriptor(TVlnShortKeyDescriptor& descriptor);
void VlnClearKeyDescriptor(TVlnKeyDescriptor& descriptor);
// Clears the long form and copies the 50 bytes of the short form into its start.
void VlnCopyShortKeyDescriptor(TVlnKeyDescriptor& descriptor, const TVlnShortKeyDescriptor& shortDescriptor);
