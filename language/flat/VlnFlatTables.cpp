// Table handle lists (see VlnFlatTables.h).
#include "language/flat/VlnFlatTables.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "language/flat/VlnFlatCompiler.h"

namespace VlnFlat {

namespace {

TVlnCursor* CursorOfSession(TVlnServices& services, int handle) {
  TVlnCursor* cursor = handle > 0 ? VlnGetCursor(handle) : nullptr;
  if (cursor == nullptr || cursor->Session() == nullptr || cursor->Session()->Services() != &services)
    return nullptr;
  return cursor;
}

}  // namespace

TableScope::TableScope(TVlnServices& services, const int16_t* handles, int32_t count) {
  if (handles == nullptr) return;
  if (count <= 0) {
    status_ = kVlnFlatInvalidTableHandle;
    return;
  }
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
  for (int32_t i = 0; i < count; ++i) {
    TVlnCursor* cursor = CursorOfSession(services, handles[i]);
    TVlnAccessor* accessor = solver->GetAccessor(cursor->Slot());
    // The cursor keeps its own marks: the context gets a copy.
    if (accessor != nullptr) accessor->Assign(cursor->Accessor(), 2);
  }
  currentSlot_ = CursorOfSession(services, handles[0])->Slot();
  context_ = solver->GetDbContext();
  if (context_ != nullptr) {
    savedCurrent_ = context_->GetCurrentTable();
    context_->SetCurrentTable(currentSlot_);
  }
}

TableScope::~TableScope() {
  if (context_ != nullptr) context_->SetCurrentTable(savedCurrent_);
}

}  // namespace VlnFlat
