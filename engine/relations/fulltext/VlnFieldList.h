// The compiled field list of link-table full-text indexing: a length byte,
// then entries separated by "," (byte 44).  An entry names a column of a
// session table (185, table slot, 16-bit column) or a member path that the
// session's solver follows (254, hop count n, then n + 1 elements of table
// slot and 16-bit column: the first names the link column the path starts
// from, each further one the column of the table the previous link leads
// to, the last the column that is read).  Numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/session/VlnSolver.h"

constexpr uint8_t kFieldEntryColumn = 185;
constexpr uint8_t kFieldEntryMemberPath = 254;
constexpr uint8_t kFieldSeparator = ',';
// The most links a member path follows.
constexpr int kFieldPathMaxHops = 15;

struct TFieldListEntry {
  uint8_t kind = 0;
  // 0 for a column entry, whose slot and column are path[0].
  int hops = 0;
  std::array<TVlnLinkPathEntry, kFieldPathMaxHops + 1> path{};
  // The table and the column that are read.
  int Slot() const { return path[static_cast<size_t>(hops)].slot; }
  int Column() const { return static_cast<uint16_t>(path[static_cast<size_t>(hops)].column); }
};

// Where the list's bytes end (its length byte, cut to the text it has).
size_t VlnFieldListEnd(const std::string& fieldList);
// Reads the entry at pos (1 for the first) and the separator after it;
// pos moves past both.  1 for an entry, 0 at the end of the list, -1 for an
// entry of another kind, one cut short, a path of more than 15 links, or a
// separator other than ",".
int VlnReadFieldListEntry(const std::string& fieldList, size_t& pos, TFieldListEntry& entry);
