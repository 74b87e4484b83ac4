// The database context, its calculation and condition classes, saving and
// restoring a context around nested evaluations, and releasing the locks of
// a slot list.  See VlnDbContext.h for the invariants.
#include "engine/relations/session/VlnDbContext.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnStack.h"

namespace {

// Slots count from 1, so 0, the value currentTable_ has once the accessors are freed, is never a
// valid slot.
bool IsContextSlot(int slot) { return slot >= 1 && slot <= kVlnContextSlots; }

// Maps slot 1 to index 0. Call it only after IsContextSlot has passed: slot 0 would become -1 and
// wrap to a huge size_t.
size_t At(int slot) { return static_cast<size_t>(slot - 1); }

}  // namespace

TVlnDbContext::TVlnDbContext(TVlnLocalSession* session, bool sessionOwned)
    : session_(session), sessionOwned_(sessionOwned) {}

TVlnDbContext::TVlnDbContext(TVlnLocalSession* session, TVlnAccessor* accessor)
    : session_(session), sessionOwned_(false) {
  AddAccessor(accessor);
}

TVlnDbContext::~TVlnDbContext() { FreeAccessors(); }

// Takes ownership of the accessor in every case, even when its slot is out of range and it is
// deleted at once; the caller must not use the pointer afterwards without asking GetAccessor.
void TVlnDbContext::AddAccessor(TVlnAccessor* accessor) {
  if (!accessor) return;
  int slot = accessor->Slot();
  if (!IsContextSlot(slot)) {
    delete accessor;
    return;
  }
  // A second accessor for a slot replaces the first without entering the
  // slot in the order twice.
  if (TVlnAccessor* previous = accessors_[At(slot)]) {
    accessors_[At(slot)] = accessor;
    // Adding the very accessor that is already held must not delete it.
    if (previous != accessor) delete previous;
    return;
  }
  accessors_[At(slot)] = accessor;
  // The first table added to an empty context becomes the current one; later additions leave the
  // choice alone.
  if (count_ == 0) currentTable_ = static_cast<uint16_t>(slot);
  // Stays within order_ because a slot is entered only while it has no accessor, so there are at
  // most kVlnContextSlots entries.
  order_[static_cast<size_t>(count_)] = static_cast<uint16_t>(slot);
  ++count_;
}

// Deletes the slot's accessor and closes the gap in the order. With order 3, 5, 2, removing 5
// finds i = 1, moves 2 down and zeroes the last place, leaving 3, 2, 0 and a count of 2.
void TVlnDbContext::RemoveTable(int slot) {
  if (!IsContextSlot(slot)) return;
  int i = IndexOfTable(slot);
  if (i < count_) {
    for (int j = i; j + 1 < count_; ++j) order_[static_cast<size_t>(j)] = order_[static_cast<size_t>(j + 1)];
    order_[static_cast<size_t>(count_ - 1)] = 0;
    --count_;
  }
  TVlnAccessor* accessor = accessors_[At(slot)];
  accessors_[At(slot)] = nullptr;
  delete accessor;
}

// Lets go of the accessors without deleting them, unlike FreeAccessors. order_ and currentTable_
// keep their values; lookups by position stop at count_ and so find nothing.
void TVlnDbContext::Clear() {
  accessors_.fill(nullptr);
  count_ = 0;
}

void TVlnDbContext::FreeAccessors() {
  for (TVlnAccessor*& accessor : accessors_) {
    TVlnAccessor* doomed = accessor;
    // The entry is emptied before the delete, so the array never holds a pointer to a destroyed
    // accessor.
    accessor = nullptr;
    delete doomed;
  }
  order_.fill(0);
  count_ = 0;
  currentTable_ = 0;
}

// Rebuilds the context with fresh accessors for the slots that the session's own context holds, in
// ascending slot order whatever the order there.
void TVlnDbContext::CreateAccessors(int currentSlot, const std::string& name) {
  FreeAccessors();
  TVlnDbContext* own = session_ ? session_->DbContext() : nullptr;
  // When this is the session's own context, FreeAccessors has just emptied it and there is nothing
  // to copy from.
  if (own && own != this) {
    for (int slot = 1; slot <= kVlnContextSlots; ++slot) {
      if (!own->GetAccessor(slot)) continue;
      // Held by a unique_ptr so that it is freed if First raises; AddAccessor takes it over
      // afterwards.
      auto accessor = std::make_unique<TVlnAccessor>(session_->GetSessionNumber(), name, static_cast<uint16_t>(slot));
      accessor->First();
      AddAccessor(accessor.release());
    }
  }
  // Set last, because the first AddAccessor makes its own slot current.
  currentTable_ = static_cast<uint16_t>(currentSlot);
}

TVlnAccessor* TVlnDbContext::GetAccessor(int slot) const {
  return IsContextSlot(slot) ? accessors_[At(slot)] : nullptr;
}

TVlnAccessor* TVlnDbContext::GetAccessorAt(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  return GetAccessor(order_[static_cast<size_t>(i)]);
}

void TVlnDbContext::GetTableSet(TVlnTableSet& set) const {
  VlnSetClear(set);
  for (int i = 0; i < count_; ++i) VlnSetInclude(set, order_[static_cast<size_t>(i)]);
}

// Returns count_ when the slot is not listed, which RemoveTable relies on to skip the shifting.
int TVlnDbContext::IndexOfTable(int slot) const {
  for (int i = 0; i < count_; ++i)
    if (order_[static_cast<size_t>(i)] == slot) return i;
  return count_;
}

// Returns 1 with column and slot set, or 0. Tables of this context come first; only then, if
// asked, are all open tables searched and the hit traced back to a result set here. If the text
// names column 3 of slot 1, and slot 4 in this context has a column 2 with that source, the answer
// is slot 4, column 2.
int TVlnDbContext::FindColumn(const std::string& text, bool lookThroughSources, int& column, int& slot) {
  if (!session_) return 0;
  TVlnTableSet mine;
  GetTableSet(mine);
  if (session_->FindColumn(text, mine, column, slot)) return 1;
  if (!lookThroughSources) return 0;
  TVlnTableSet all;
  session_->GetOpenSlotSet(all);
  // Separate variables, since the source table found here need not belong to the context and must
  // not reach the caller.
  int sourceColumn = 0;
  int sourceSlot = 0;
  if (!session_->FindColumn(text, all, sourceColumn, sourceSlot)) return 0;
  // A result set in the context may carry the column under its own name:
  // its column definitions name the table column they come from.
  for (int i = 0; i < count_; ++i) {
    int candidate = order_[static_cast<size_t>(i)];
    TVlnRelation* relation = session_->GetRelation(candidate);
    if (!relation) continue;
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      TVlnColumnDef* def = relation->ColumnDef(c);
      if (def->SourceTable == sourceSlot && def->SourceColumn == sourceColumn) {
        slot = candidate;
        column = c;
        return 1;
      }
    }
  }
  return 0;
}

// Pushes the current table, the order, each accessor's state by ascending slot, then the count.
// VlnRestoreDbContext pops in exactly the reverse order, so a change to one needs the same change
// in the other.
void VlnSaveDbContext(TVlnDbContext& context, TVlnStack& stack) {
  uint8_t current[2];
  ThvMemory::WriteWord(current, 0, static_cast<uint16_t>(context.GetCurrentTable()));
  stack.Push(current, sizeof current);
  uint8_t order[2 * kVlnContextSlots];
  for (int i = 0; i < kVlnContextSlots; ++i)
    ThvMemory::WriteWord(order, static_cast<size_t>(2 * i), context.GetOrder()[static_cast<size_t>(i)]);
  stack.Push(order, sizeof order);
  for (int slot = 1; slot <= kVlnContextSlots; ++slot)
    if (TVlnAccessor* accessor = context.GetAccessor(slot)) accessor->PushState();
  uint8_t count[4];
  ThvMemory::WriteInteger(count, 0, context.Count());
  stack.Push(count, sizeof count);
}

void VlnRestoreDbContext(TVlnDbContext& context, TVlnStack& stack) {
  // The count stays as it is: with the same accessors present it is the
  // one that was saved.
  uint8_t count[4];
  stack.Pop(count, sizeof count);
  // Descending, because the states were pushed ascending. The same slots must hold accessors as at
  // the save, or every later pop is out of step.
  for (int slot = kVlnContextSlots; slot >= 1; --slot)
    if (TVlnAccessor* accessor = context.GetAccessor(slot)) accessor->PopState();
  uint8_t order[2 * kVlnContextSlots];
  stack.Pop(order, sizeof order);
  TVlnContextOrder restored{};
  for (int i = 0; i < kVlnContextSlots; ++i)
    restored[static_cast<size_t>(i)] = ThvMemory::ReadWord(order, static_cast<size_t>(2 * i));
  context.SetOrder(restored);
  uint8_t current[2];
  stack.Pop(current, sizeof current);
  context.SetCurrentTable(ThvMemory::ReadWord(current, 0));
}

namespace {

// A negative entry ends the list and a 0 is skipped: 3, 0, 5, -1, 7 releases slots 3 and 5 only.
// Slots without a relation are passed over, and the result is 0 in every case.
template <typename Release>
int16_t ReleaseListed(TVlnLocalSession* session, const TVlnSlotList& list, Release release) {
  if (!session) return 0;
  for (int16_t slot : list) {
    if (slot < 0) break;
    if (slot == 0) continue;
    if (TVlnRelation* relation = session->GetRelation(slot)) release(*relation);
  }
  return 0;
}

}  // namespace

int16_t VlnUnlockTableList(TVlnLocalSession* session, const TVlnSlotList& list) {
  return ReleaseListed(session, list, [](TVlnRelation& r) { r.ReleaseReadLock(); });
}

int16_t VlnUnlockTableListForWrite(TVlnLocalSession* session, const TVlnSlotList& list) {
  return ReleaseListed(session, list, [](TVlnRelation& r) { r.ReleaseWriteLock(); });
}

TVlnDbContext* VlnCurrentDbContext(TVlnServices* services) {
  return VlnCurrentDbContext(services, TVlnKeptSession());
}

// A context supplied by the solver takes precedence over the session's own. The result is null
// without services, or when neither source yields a context.
TVlnDbContext* VlnCurrentDbContext(TVlnServices* services, const TVlnKeptSession& kept) {
  if (!services) return nullptr;
  if (TVlnSolver* solver = services->Solver())
    if (TVlnDbContext* context = solver->GetDbContext()) return context;
  TVlnLocalSession* session = kept.Get(static_cast<uint16_t>(services->SessionNumber()));
  return session ? session->DbContext() : nullptr;
}

namespace {

// Runs compile with the slot as the context's current table and puts the
// previous current table back, also when compile raises.
template <typename Compile>
void CompileForSlot(TVlnDbContext* context, int16_t slot, Compile compile) {
  // Without a context compile still runs and receives the null pointer.
  if (!context) {
    compile(context);
    return;
  }
  int previous = context->GetCurrentTable();
  context->SetCurrentTable(slot);
  try {
    compile(context);
  } catch (...) {
    context->SetCurrentTable(previous);
    throw;
  }
  context->SetCurrentTable(previous);
}

// Runs evaluate with the record lent to the slot's accessor; the accessor's
// own buffer is back afterwards, also when evaluate raises.
template <typename Evaluate>
auto EvaluateOnRecord(TVlnDbContext* context, int16_t slot, uint8_t* record, Evaluate evaluate) {
  TVlnAccessor* accessor = context ? context->GetAccessor(slot) : nullptr;
  // With no accessor for the slot there is nothing to lend the record to, so evaluate runs without
  // it.
  if (!accessor) return evaluate();
  uint8_t* own = accessor->SwapEditBuffer(record);
  try {
    auto result = evaluate();
    accessor->SetRecordBuffer(own);
    return result;
  } catch (...) {
    accessor->SetRecordBuffer(own);
    throw;
  }
}

}  // namespace

void TVlnContextCalculation::Prepare(int16_t tableSlot) {
  CompileForSlot(GetDbContext(), tableSlot, [this](TVlnDbContext* c) { Compile(c); });
  // Reached only if compiling did not raise; otherwise TableSlot keeps its earlier value.
  TableSlot = tableSlot;
}

void TVlnContextCalculation::Calculate(int16_t tableSlot, uint8_t* record, TVlnVariant& value) {
  // Fetched once, so that the record is lent to the same context that Evaluate then uses.
  TVlnDbContext* context = GetDbContext();
  EvaluateOnRecord(context, tableSlot, record, [&] {
    Evaluate(context, value);
    // EvaluateOnRecord stores the result in a variable, so the lambda has to return something; the
    // real result goes out through value.
    return true;
  });
}

TVlnDbContext* TVlnContextCalculation::GetDbContext() { return VlnCurrentDbContext(Services, session_); }

void TVlnContextCondition::Prepare(int16_t tableSlot) {
  CompileForSlot(GetDbContext(), tableSlot, [this](TVlnDbContext* c) { Compile(c); });
  TableSlot = tableSlot;
}

// Lends no record, unlike TestRecord, so the accessors keep the buffers they have.
bool TVlnContextCondition::Test() { return Evaluate(GetDbContext()); }

bool TVlnContextCondition::TestRecord(int16_t tableSlot, uint8_t* record) {
  TVlnDbContext* context = GetDbContext();
  return EvaluateOnRecord(context, tableSlot, record, [&] { return Evaluate(context); });
}

TVlnDbContext* TVlnContextCondition::GetDbContext() { return VlnCurrentDbContext(Services, session_); }
