// Table handle lists of the flat compiler interface: the cursors of the
// engine's cursor table whose records a text sees.
//
// Invariants:
// - A list is checked whole before anything changes: every handle must
//   name an open cursor of the session.
// - The scope puts back the current table of the session's context when it
//   ends, however the text ended.
#pragma once

#include <cstdint>

class TVlnServices;
class TVlnDbContext;

namespace VlnFlat {

class TableScope {
 public:
  // Checks the list (null: no tables) and, when it is valid, lets the
  // session's accessor of each cursor's table take the cursor's position,
  // order and keys and makes entry 0's table the current table.
  TableScope(TVlnServices& services, const int16_t* handles, int32_t count);
  ~TableScope();
  TableScope(const TableScope&) = delete;
  TableScope& operator=(const TableScope&) = delete;

  // 0, or kVlnFlatInvalidTableHandle.
  int Status() const { return status_; }
  // The slot of entry 0's table; 0 without a list.
  int CurrentSlot() const { return currentSlot_; }

 private:
  int status_ = 0;
  int currentSlot_ = 0;
  TVlnDbContext* context_ = nullptr;
  int savedCurrent_ = 0;
};

}  // namespace VlnFlat
