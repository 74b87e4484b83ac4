// The compiled field list (see the header).
#include "engine/relations/fulltext/VlnFieldList.h"

#include <algorithm>

namespace {

constexpr size_t kElementSize = 3;  // table slot, 16-bit column

// The caller checks that three bytes are there. Each byte passes through uint8_t so that a signed
// char cannot spread its sign: 0x80 0x01 gives column 384.
TVlnLinkPathEntry ElementAt(const std::string& list, size_t pos) {
  TVlnLinkPathEntry element;
  element.slot = static_cast<uint8_t>(list[pos]);
  element.column = static_cast<int16_t>(static_cast<uint8_t>(list[pos + 1]) | (static_cast<uint8_t>(list[pos + 2]) << 8));
  return element;
}

}  // namespace

// With a length byte of 9 but only 5 bytes of text, the end is 5.
size_t VlnFieldListEnd(const std::string& fieldList) {
  return fieldList.empty() ? 0 : std::min<size_t>(fieldList.size(), 1 + static_cast<uint8_t>(fieldList[0]));
}

int VlnReadFieldListEntry(const std::string& fieldList, size_t& pos, TFieldListEntry& entry) {
  const size_t end = VlnFieldListEnd(fieldList);
  if (pos >= end) return 0;
  entry = TFieldListEntry{};
  entry.kind = static_cast<uint8_t>(fieldList[pos]);
  size_t next = pos + 1;
  if (entry.kind == kFieldEntryMemberPath) {
    if (next >= end) return -1;
    entry.hops = static_cast<uint8_t>(fieldList[next++]);
    // This range keeps the hops + 1 elements within the 16 places of path.
    if (entry.hops < 1 || entry.hops > kFieldPathMaxHops) return -1;
  } else if (entry.kind != kFieldEntryColumn) {
    return -1;
  }
  const size_t elements = static_cast<size_t>(entry.hops) + 1;
  // Checked before any element is read; two hops need nine bytes here.
  if (next + elements * kElementSize > end) return -1;
  for (size_t i = 0; i < elements; ++i, next += kElementSize) entry.path[i] = ElementAt(fieldList, next);
  // The last entry needs no separator. On -1 pos stays at the entry's start, though entry may be
  // partly filled.
  if (next < end && static_cast<uint8_t>(fieldList[next++]) != kFieldSeparator) return -1;
  pos = next;
  return 1;
}
