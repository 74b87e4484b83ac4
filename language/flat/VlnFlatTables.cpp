// Table handle lists (see VlnFlatTables.h).
#include "language/flat/VlnFlatTables.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "foundation/VlnBookmarks.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "language/flat/VlnFlatCompiler.h"

namespace VlnFlat {

// Cursor handles are not tied to a session, so the owner is checked by comparing the services'
// addresses. Null stands alike for a handle of 0 or less, an unknown one and another session's
// cursor.
TVlnCursor* CursorOfSession(TVlnServices& services, int handle) {
  TVlnCursor* cursor = handle > 0 ? VlnGetCursor(handle) : nullptr;
  if (cursor == nullptr || cursor->Session() == nullptr || cursor->Session()->Services() != &services)
    return nullptr;
  return cursor;
}

// Does nothing when the solver has no accessor for the cursor's slot.
void HandCursorToLanguage(TVlnSolver& solver, TVlnCursor& cursor) {
  TVlnAccessor* accessor = solver.GetAccessor(cursor.Slot());
  // The cursor keeps its own marks: the context gets a copy.
  if (accessor != nullptr) accessor->Assign(cursor.Accessor(), 2);
}

// Null handles mean no list: status_ and the current table stay untouched. A list that is given
// must hold at least one handle.
TableScope::TableScope(TVlnServices& services, const int16_t* handles, int32_t count) {
  if (handles == nullptr) return;
  if (count <= 0) {
    status_ = kVlnFlatInvalidTableHandle;
    return;
  }
  // All handles are checked before the first is handed over, so {good, bad} changes nothing.
  for (int32_t i = 0; i < count; ++i) {
    if (CursorOfSession(services, handles[i]) == nullptr) {
      status_ = kVlnFlatInvalidTableHandle;
      return;
    }
  }
  TVlnSolver* solver = services.Solver();
  if (solver == nullptr) {
    status_ = kVlnFlatInvalidTableHandle;
    return;
  }
  for (int32_t i = 0; i < count; ++i) HandCursorToLanguage(*solver, *CursorOfSession(services, handles[i]));
  // The first handle decides the current table, so the order of the list matters.
  currentSlot_ = CursorOfSession(services, handles[0])->Slot();
  context_ = solver->GetDbContext();
  if (context_ != nullptr) {
    savedCurrent_ = context_->GetCurrentTable();
    context_->SetCurrentTable(currentSlot_);
  }
}

// Only the current table is put back; the accessors keep the positions they were handed.
TableScope::~TableScope() {
  if (context_ != nullptr) context_->SetCurrentTable(savedCurrent_);
}

// Works in a context of its own, so the solver's accessors stay as they are. With lendMarks the
// accessor gets a copy of the cursor's marks, which the destructor writes back.
CursorContext::CursorContext(TVlnCursor& cursor, bool lendMarks) : cursor_(cursor) {
  context_ = std::make_unique<TVlnDbContext>(cursor.Session(), false);
  context_->CreateAccessors(cursor.Slot(), "Compiler_Context");
  TVlnAccessor* accessor = context_->GetAccessor(cursor.Slot());
  if (!lendMarks || accessor == nullptr) return;
  // Without the mark order the cursor keeps its marks in its own list;
  // with it, its accessor's list holds them.
  lentFrom_ = cursor.MarkOrder() ? &cursor.Accessor().GetBookmarkList() : &cursor.MarkList();
  accessor->Assign(cursor.Accessor(), 2);
  auto marks = std::make_unique<TVlnBookmarkList>();
  marks->Assign(*lentFrom_);
  accessor->ReplaceBookmarkList(std::move(marks));
}

// lentFrom_ is null when no marks were lent, and then the cursor's list is left alone.
CursorContext::~CursorContext() {
  TVlnAccessor* accessor = context_->GetAccessor(cursor_.Slot());
  if (lentFrom_ != nullptr && accessor != nullptr) lentFrom_->Assign(accessor->GetBookmarkList());
}

// Points the coder and solver at another table and context for as long as the scope lives. A null
// context leaves the solver's own in place.
CompileContextScope::CompileContextScope(TVlnServices& services, TVlnDbContext* context, int slot)
    : services_(services) {
  if (TVlnCoder* coder = services.Coder()) {
    table_ = coder->CurrentTable;
    coder->CurrentTable = static_cast<int16_t>(slot);
  }
  if (context != nullptr && services.Solver() != nullptr) {
    previous_ = services.Solver()->SwapDbContext(context);
    // Kept apart from previous_, since that may be null after a real swap.
    swapped_ = true;
  }
}

CompileContextScope::~CompileContextScope() {
  if (swapped_ && services_.Solver() != nullptr) services_.Solver()->SwapDbContext(previous_);
  if (TVlnCoder* coder = services_.Coder()) coder->CurrentTable = table_;
}

}  // namespace VlnFlat
