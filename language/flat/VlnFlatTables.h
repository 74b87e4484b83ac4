// Table handle lists of the flat compiler interface: the cursors of the
// engine's cursor table whose records a text sees; and the context a job
// runs in for one cursor.
//
// Invariants:
// - A list is checked whole before anything changes: every handle must
//   name an open cursor of the session.
// - The scope puts back the current table of the session's context when it
//   ends, however the text ended.
#pragma once

#include <cstdint>
#include <memory>

class TVlnBookmarkList;
class TVlnCursor;
class TVlnSolver;
class TVlnServices;
class TVlnDbContext;

namespace VlnFlat {

// The open cursor of the handle when it belongs to the session; nullptr
// otherwise.
TVlnCursor* CursorOfSession(TVlnServices& services, int handle);

// The solver's accessor of the cursor's table takes the cursor's position,
// order and keys, and a copy of its marks.
void HandCursorToLanguage(TVlnSolver& solver, TVlnCursor& cursor);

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

// The database context "Compiler_Context" in which a job runs or a module
// compiles for a cursor: an accessor for every table of the cursor's
// session, the cursor's table current.  With the marked records lent, the
// accessor of the cursor's table starts from the cursor's order, keys and
// current record and holds the cursor's marks (the list that holds them
// now); the marks, as the run left them, go back to the cursor when the
// context ends.
class CursorContext {
 public:
  CursorContext(TVlnCursor& cursor, bool lendMarks);
  ~CursorContext();
  CursorContext(const CursorContext&) = delete;
  CursorContext& operator=(const CursorContext&) = delete;

  TVlnDbContext& Context() { return *context_; }

 private:
  TVlnCursor& cursor_;
  std::unique_ptr<TVlnDbContext> context_;
  TVlnBookmarkList* lentFrom_ = nullptr;
};

// While a source compiles: the context (nullptr: none) is the solver's and
// the slot (0: none) the coder's current table; both as before afterwards.
class CompileContextScope {
 public:
  CompileContextScope(TVlnServices& services, TVlnDbContext* context, int slot);
  ~CompileContextScope();
  CompileContextScope(const CompileContextScope&) = delete;
  CompileContextScope& operator=(const CompileContextScope&) = delete;

 private:
  TVlnServices& services_;
  TVlnDbContext* previous_ = nullptr;
  bool swapped_ = false;
  int16_t table_ = 0;
};

}  // namespace VlnFlat
