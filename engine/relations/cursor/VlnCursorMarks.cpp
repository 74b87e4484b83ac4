// The cursor's record-set side: the access order by name, the mark list and
// the mark order, filters in the language (compiled by the session's coder,
// evaluated by its solver) and in SQL (turned into the language through the
// SQL engine's cursor services), marking by a condition, full-text marking,
// bulk delete, update and copy, and keeping marks and selection up to date
// after refreshes and posts.
//
// Every bulk operation gives back what it changed (the solver's context, the
// comparison options, the scan accessor's state, the session's abort flag)
// and the locks it took, on every path.
#include <algorithm>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorSqlServices.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnRowWriteScope.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// A scan that runs past its last record ends with this status, so the loops below treat it as the
// normal end and other nonzero values as failures.
constexpr int16_t kNoRecord = -vleRecordNotFound;
// Evaluation modes for Holds. MarkRecords runs mode 2 as a first pass when an index drives the
// scan and confirms what passes in mode 3; the other callers go straight to mode 3.
constexpr int kEvaluateSafely = 2;
constexpr int kEvaluateFully = 3;

// Progress is reported about a hundred times per scan: 250 records give a step of 2. Totals under
// 100, zero and negative ones included, give 1, so the callers' modulo never divides by zero.
int32_t StepOf(int32_t total) { return std::max<int32_t>(total / 100, 1); }

// Sets the services' comparison options from filter flags for a scope, and
// for a filter that came from SQL the solver's strict reading, under which a
// NULL field stays NULL and so makes a comparison unknown, as in SQL; the
// language's own filters read a NULL field as its type's zero value.
class FilterEvaluationScope {
 public:
  // solver_ stays null for the language's own filters, and that null also tells the destructor to
  // leave the strict option alone.
  FilterEvaluationScope(TVlnServices& services, int16_t flags, bool sqlNulls)
      : services_(services), saved_(services.CompareOptions()), solver_(sqlNulls ? services.Solver() : nullptr) {
    services_.SetCompareOptions(static_cast<uint8_t>(TVlnAccessor::CalcFilterMode(flags)));
    // The former option value is kept, not assumed to be off, so a scope opened inside another
    // strict one does not end it.
    if (solver_) savedStrict_ = solver_->ExchangeOption(1);
  }
  ~FilterEvaluationScope() {
    if (solver_) solver_->ExchangeOption(savedStrict_);
    services_.SetCompareOptions(saved_);
  }
  FilterEvaluationScope(const FilterEvaluationScope&) = delete;
  FilterEvaluationScope& operator=(const FilterEvaluationScope&) = delete;

 private:
  TVlnServices& services_;
  uint8_t saved_;
  TVlnSolver* solver_;
  uint8_t savedStrict_ = 0;
};

// Makes a context the solver's and a slot its current table for a scope.
class SolverContextScope {
 public:
  // The table number saved is that of the context being installed, not of the one it replaces. The
  // destructor therefore resets it on this context before the previous context comes back.
  SolverContextScope(TVlnSolver& solver, TVlnDbContext& context, int slot)
      : solver_(solver), context_(context), previous_(solver.SwapDbContext(&context)),
        previousTable_(context.GetCurrentTable()) {
    context_.SetCurrentTable(slot);
  }
  ~SolverContextScope() {
    context_.SetCurrentTable(previousTable_);
    solver_.SwapDbContext(previous_);
  }
  SolverContextScope(const SolverContextScope&) = delete;
  SolverContextScope& operator=(const SolverContextScope&) = delete;

 private:
  TVlnSolver& solver_;
  TVlnDbContext& context_;
  TVlnDbContext* previous_;
  int previousTable_;
};

// A context of its own over one accessor that it does not free.
class BorrowedContext {
 public:
  BorrowedContext(TVlnLocalSession* session, TVlnAccessor& accessor) : context(session, &accessor) {}
  // Runs before the context member's own destructor, so the context is already emptied when it is
  // destroyed.
  ~BorrowedContext() { context.Clear(); }
  BorrowedContext(const BorrowedContext&) = delete;
  BorrowedContext& operator=(const BorrowedContext&) = delete;
  TVlnDbContext context;
};

// The session's conditions over the cursor's records run what they call
// (mode 3 with execution on), the procedures of the session's loaded
// program among them: without execution a call gives its type's zero and
// the condition a wrong answer.  The caller's execution flag is its own
// again afterwards.
class ExecutionScope {
 public:
  explicit ExecutionScope(TVlnSolver& solver) : solver_(solver), saved_(solver.ExecutionEnabled) {
    solver_.ExecutionEnabled = 1;
  }
  ~ExecutionScope() { solver_.ExecutionEnabled = saved_; }
  ExecutionScope(const ExecutionScope&) = delete;
  ExecutionScope& operator=(const ExecutionScope&) = delete;

 private:
  TVlnSolver& solver_;
  const uint8_t saved_;
};

// A condition that fails to evaluate counts as not holding. The caller must look at error as well,
// because false alone does not tell a record that does not match from a failed evaluation; error
// is reset on each call.
bool Holds(TVlnSolver& solver, TVlnCode& code, int mode, int& error) {
  uint16_t positions = 0;
  error = 0;
  ExecutionScope execution(solver);
  return solver.EvaluateCondition(0, code, positions, error, static_cast<uint8_t>(mode)) && error <= 0;
}

}  // namespace

// ==============================================================================
// Orders
// ==============================================================================

int TVlnCursor::IndexOfDefinition(const std::u16string& definition) {
  // An empty definition stands for record order, so it gives -1, just like a definition that no
  // index has.
  TVlnRelation* relation = GetRelation();
  if (!relation || definition.empty()) return -1;
  return relation->FindIndexByDefinition(definition);
}

// Rotates three lists without copying entries. Turning the order on gives the marks to the
// accessor, the emptied spare list to markList_, and the accessor's former list to spareList_.
// Turning it off reverses this. While it is on, the marks are in the accessor and the selection is
// in spareList_.
int16_t TVlnCursor::SetMarkOrder(bool on) {
  if (on) {
    if (markOrder_) {
      spareList_->Clear();
      return 0;
    }
    TVlnRelation* relation = GetRelation();
    // The marks are sorted by the index in use before they become the order, so moving through
    // them keeps the sequence the user had.
    if (relation && accessor_->OrderKind() == kOrderIndex && relation->EnsureIndexOpen(accessor_->IndexNo(), true)) {
      std::u16string definition;
      relation->GetIndexDescription(accessor_->IndexNo(), true, false, 0, definition);
      relation->SortRecordList(definition, *markList_);
    }
    // The order has to be saved before SetOrder below replaces it; turning the mark order off and
    // RefreshSelection both depend on this value.
    savedOrderKind_ = accessor_->OrderKind();
    savedIndex_ = static_cast<uint8_t>(accessor_->IndexNo());
    spareList_->Clear();
    std::unique_ptr<TVlnBookmarkList> selection = accessor_->SwapBookmarkList(std::move(markList_));
    markList_ = std::move(spareList_);
    spareList_ = std::move(selection);
    accessor_->SetOrder(kOrderBookmarks, kBookmarkIndex);
    markOrder_ = true;
    return 0;
  }
  if (!markOrder_) return kCursorBadAccess;
  // markList_ is only the placeholder from the time the order was turned on. It is emptied here
  // because it becomes the spare list again.
  markList_->Clear();
  std::unique_ptr<TVlnBookmarkList> marks = accessor_->SwapBookmarkList(std::move(spareList_));
  spareList_ = std::move(markList_);
  markList_ = std::move(marks);
  // The index is looked up from orderText_ and not taken from the saved order, because SelectIndex
  // can change the text while the marks are the order. Without a matching index the cursor returns
  // to record order, unless a selection was the order before.
  const int byOrderText = IndexOfDefinition(orderText_);
  if (savedOrderKind_ == kOrderBookmarks)
    accessor_->SetOrder(kOrderBookmarks, kBookmarkIndex);
  else if (byOrderText >= 0)
    accessor_->SetOrder(kOrderIndex, byOrderText);
  else
    accessor_->SetOrder(kOrderRecord, kNoIndex);
  markOrder_ = false;
  return 0;
}

int16_t TVlnCursor::SetIndex(const std::string& name, bool marksAsOrder) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  // A relation that reports a negative record count ignores the requested name and is always
  // ordered by its IdSlot index.
  if (relation->GetRecordCount() < 0) {
    accessor_->SetOrder(kOrderIndex, relation->IdSlot);
    return 0;
  }
  uint8_t kind = kOrderRecord;
  int index = kNoIndex;
  if (name.empty() || VlnCompareShortStr(name, kCursorOrderNumber) == 0) {
    kind = kOrderRecord;
  } else if (VlnCompareShortStr(name, kCursorOrderMarks) == 0) {
    if (!marksAsOrder) return kCursorBadAccess;
    kind = kOrderBookmarks;
    index = kBookmarkIndex;
  } else {
    index = relation->FindIndexByName(name);
    if (index < 0) return kCursorBadAccess;
    kind = kOrderIndex;
  }
  if (kind == kOrderBookmarks) {
    std::unique_ptr<TVlnBookmarkList> former = accessor_->SwapBookmarkList(std::move(markList_));
    // What the accessor held until now is dropped, and its emptied list becomes the new markList_.
    former->Clear();
    markList_ = std::move(former);
  } else if (marksAsOrder && accessor_->OrderKind() == kOrderBookmarks) {
    // Leaving the marks as order hands them back to markList_. The list that goes into the
    // accessor in exchange is emptied first, so no old entries remain there.
    markList_->Clear();
    std::unique_ptr<TVlnBookmarkList> marks = accessor_->SwapBookmarkList(std::move(markList_));
    markList_ = std::move(marks);
  }
  accessor_->SetOrder(kind, index);
  return 0;
}

// Chooses the order by its definition text, and an empty name means record order. The lists are
// sorted anew, so marks and selection follow the new order even when the accessor is walking one
// of them.
int16_t TVlnCursor::SelectIndex(const std::string& name) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  std::u16string text;
  int index = -1;
  if (!name.empty()) {
    index = relation->FindIndexByName(name);
    if (index < 0 || !relation->EnsureIndexOpen(index, true)) return kCursorNoIndex;
    relation->GetIndexDescription(index, true, false, 0, text);
  }
  if (text == orderText_) return 0;
  // An index order with no order text was not set by this method, so the new text is only stored
  // and ApplyLink works out the accessor's order from it.
  if (accessor_->OrderKind() == kOrderIndex && orderText_.empty()) {
    orderText_ = text;
    ApplyLink();
    return 0;
  }
  orderText_ = text;
  accessor_->SortBookmarks(orderText_);
  // Both lists are sorted along with the accessor's own, because SetMarkOrder may later swap
  // either of them into the accessor.
  for (TVlnBookmarkList* list : {markList_.get(), spareList_.get()}) {
    if (orderText_.empty())
      list->Sort();
    else
      relation->SortRecordList(orderText_, *list);
  }
  // A bookmark order stays in force here: its list has just been sorted, and switching to the
  // index would leave the selection.
  if (!orderText_.empty() && accessor_->OrderKind() != kOrderBookmarks)
    accessor_->SetOrder(kOrderIndex, index);
  else if (orderText_.empty() && accessor_->OrderKind() == kOrderIndex)
    accessor_->SetOrder(kOrderRecord, kNoIndex);
  return 0;
}

// ==============================================================================
// Marks
// ==============================================================================

int16_t TVlnCursor::ClearMarks() {
  markList_->Clear();
  return 0;
}

// Walks the accessor's current order until it meets a marked record, so the result follows that
// order and not the order of the mark list. With records 4, 7, 9, only 9 marked and the cursor on
// 4, a forward move passes 7 and stops on 9. When nothing is found the accessor has still moved.
int16_t TVlnCursor::MoveToMarked(int32_t direction, bool fromEnd) {
  TVlnBookmarkList& marks = Marks();
  TVlnRelation* relation = GetRelation();
  // Without this check an empty mark list would cost a walk over the remaining records.
  if (marks.Count() == 0 || !relation) return kCursorNoRecord;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return kCursorTableBusy;
  const bool backwards = direction < 0;
  int16_t status = fromEnd ? (backwards ? accessor_->Last() : accessor_->First())
                           : (backwards ? accessor_->Prior() : accessor_->Next());
  while (status == 0 && marks.IndexOf(accessor_->CurrentRecord()) < 0)
    status = backwards ? accessor_->Prior() : accessor_->Next();
  // Success is 1 here and not 0, unlike the other methods that return a status.
  return status == 0 ? 1 : kCursorNoRecord;
}

// ==============================================================================
// Conditions and marking
// ==============================================================================

bool TVlnCursor::CompileCondition(const std::u16string& text, const TVlnTableSet& allowed, TVlnCode& code,
                                  bool sqlNulls) {
  TVlnServices* services = Services();
  TVlnCoder* coder = services ? services->Coder() : nullptr;
  TVlnSolver* solver = services ? services->Solver() : nullptr;
  if (!coder || !solver || !session_->DbContext()) return false;
  // Coder positions count from 1.
  int32_t position = 1;
  TVlnTableSet used{};
  if (coder->Code(0, slot_, position, text, allowed, code, used) < 0) return false;
  // The coder writes what it reads without judging the grammar: the solver's
  // analysis of the code as a condition is the check.  Checking it as an
  // expression would stop at the first comparison operator and pass a
  // condition that ends in one.
  FilterEvaluationScope evaluation(*services, 0, sqlNulls);
  SolverContextScope scope(*solver, *session_->DbContext(), slot_);
  return solver->TestCondition(0, code, 0) == 0;
}

// Returns the number of matches or a negative status. The scan runs on the session's accessor for
// the slot, whose state is pushed and popped; accessor_ itself moves only in the two position
// modes.
int32_t TVlnCursor::MarkRecords(TVlnCode& code, const TVlnProgressCallback& progress, TVlnBookmarkList& target,
                                TVlnBookmarkList* scanList, int16_t flags, bool sqlNulls) {
  TVlnServices* services = Services();
  TVlnSolver* solver = services ? services->Solver() : nullptr;
  TVlnAccessor* scan = session_->GetAccessor(slot_);
  TVlnRelation* relation = GetRelation();
  if (!solver || !scan || !relation || !session_->DbContext()) return kCursorBadCondition;
  FilterEvaluationScope evaluation(*services, flags, sqlNulls);
  // Taken once before the loop, because the target grows during it. A target that starts empty is
  // filled without searching it for each match.
  const bool targetHadEntries = target.Count() > 0;
  // The low four bits select what happens to a match; flags of 0x12 give mode 2.
  const int mode = flags & 0x0F;
  SolverContextScope context(*solver, *session_->DbContext(), slot_);
  scan->PushState();
  std::unique_ptr<TVlnBookmarkList> ownList;
  bool twoStage = false;
  if (scanList) {
    // The scan walks a copy, since the target may be the very list being scanned and would
    // otherwise change under the loop.
    auto copy = std::make_unique<TVlnBookmarkList>(scanList->Count());
    copy->Assign(*scanList);
    ownList = scan->SwapBookmarkList(std::move(copy));
    scan->SetOrder(kOrderBookmarks, kBookmarkIndex);
  } else {
    scan->SetOrder(kOrderRecord, kNoIndex);
    // A range left on the accessor would hide records from the scan.
    scan->ClearRange();
    // This may replace the record order just set with an index order, and the order kind
    // afterwards is how the code learns whether it did.
    scan->SelectBestIndexForCode(code);
    twoStage = scan->OrderKind() == kOrderIndex;
  }
  int32_t result = 0;
  {
    RelationLockScope lock(*relation, false);
    if (lock.status() < 0) {
      result = kCursorTableLocked;
    } else {
      const int32_t total = scan->GetRecordCount();
      const int32_t step = StepOf(total);
      int32_t examined = 0, matches = 0;
      bool stop = false;
      int16_t status = scan->First();
      int error = 0;
      while (status == 0 && !stop) {
        ++examined;
        bool holds = Holds(*solver, code, twoStage ? kEvaluateSafely : kEvaluateFully, error);
        // Behind an index the record must hold in both modes; a record that fails the first pass
        // is spared the second evaluation.
        if (holds && twoStage) holds = Holds(*solver, code, kEvaluateFully, error);
        if (error > 0) {
          // The negated error ends the loop and becomes kCursorUnspecified below. Marks set before
          // the failure stay in the target.
          status = static_cast<int16_t>(-error);
          break;
        }
        if (holds) {
          ++matches;
          const int32_t n = scan->CurrentRecord();
          switch (mode) {
            case kMarkAdd:
              // Keeps a record from being marked twice when the filter adds to existing marks.
              if (!targetHadEntries || target.IndexOf(n) < 0) target.Add(n);
              break;
            case kMarkToggle:
              target.Toggle(n);
              break;
            case kMarkRemove:
              target.Remove(n);
              break;
            case kMarkPositionFirst:
            case kMarkPositionFirstToo:
              // The first match positions the cursor's own accessor and ends the scan, so these
              // modes return 1 or, without a match, 0.
              accessor_->GoToRecord(n);
              stop = true;
              break;
            default:
              break;
          }
        }
        // With 1000 records the step is 10, so the callback runs at 10, 20 and so on. A nonzero
        // answer stops the scan, but status is still 0 then and the matches found so far are
        // returned.
        if (!stop && progress && examined % step == 0 && progress(examined, total) != 0) {
          session_->AbortFlag = true;
          stop = true;
        }
        if (!stop) status = scan->Next();
      }
      // Packing waits until the loop is over, so entries are not moved while it works on the
      // target.
      if (mode == kMarkToggle || mode == kMarkRemove) target.Pack();
      result = status != 0 && status != kNoRecord ? kCursorUnspecified : matches;
    }
  }
  if (ownList) {
    // The bookmark order is left before its list is taken away, and the accessor's own list is
    // back in place before PopState restores the rest.
    scan->SetOrder(kOrderRecord, kNoIndex);
    scan->ReplaceBookmarkList(std::move(ownList));
  }
  scan->PopState();
  session_->AbortFlag = false;
  return result;
}

// Marks without keeping the condition, so Remark and RefreshSelection do not see it. The condition
// may name any table open in the session, whereas a kept filter may name only the cursor's own.
int32_t TVlnCursor::SetFilter(const std::u16string& condition, const TVlnProgressCallback& progress, int16_t flags) {
  TVlnTableSet allowed{};
  session_->GetOpenSlotSet(allowed);
  TVlnCode code;
  if (!CompileCondition(condition, allowed, code)) return kCursorBadCondition;
  TVlnBookmarkList* selection =
      accessor_->OrderKind() == kOrderBookmarks ? &accessor_->GetBookmarkList() : nullptr;
  return MarkRecords(code, progress, Marks(), selection, flags);
}

int16_t TVlnCursor::SetFilterText(const std::u16string& condition, int16_t flags) {
  return KeepFilter(condition, flags, false);
}

// Makes the condition the cursor's standing filter and marks its matches. Code, flags and NULL
// reading are stored together because Remark and RefreshSelection must evaluate later records
// exactly as this scan does.
int16_t TVlnCursor::KeepFilter(const std::u16string& condition, int16_t flags, bool sqlNulls) {
  TVlnTableSet allowed{};
  VlnSetSingle(slot_, allowed);
  TVlnCode code;
  // Compiled into a local first, so a condition that does not compile leaves the former filter and
  // marks as they were.
  if (!CompileCondition(condition, allowed, code, sqlNulls)) return kCursorBadCondition;
  filterCode_ = code;
  filterFlags_ = flags;
  filterSqlNulls_ = sqlNulls;
  Marks().Clear();
  TVlnBookmarkList* selection =
      accessor_->OrderKind() == kOrderBookmarks && !markOrder_ ? &accessor_->GetBookmarkList() : nullptr;
  // In mark order the accessor's list holds the marks, so the scan reads spareList_, where
  // SetMarkOrder put the accessor's former list.
  if (markOrder_) selection = spareList_.get();
  const int32_t result = MarkRecords(filterCode_, {}, Marks(), selection, flags, sqlNulls);
  // The match count is dropped: 40000 matches would not fit the 16-bit result and could read as a
  // failure.
  return static_cast<int16_t>(result < 0 ? result : 0);
}

int16_t TVlnCursor::SetSqlFilter(const std::u16string& condition, int16_t flags) {
  IVlnCursorSqlServices* sql = VlnCursorSqlServices();
  TVlnServices* services = Services();
  if (!sql || !services || !services->Solver()) return kCursorWrongContext;
  std::u16string native;
  int16_t status = 0;
  {
    BorrowedContext context(session_, *accessor_);
    // The solver also reads strictly during translation, and the option is put back by hand before
    // the status is looked at.
    const uint8_t previous = services->Solver()->ExchangeOption(1);
    status = sql->ConditionToNative(context.context, condition, (flags & kFilterIgnoreCase) != 0,
                                    (flags & kFilterPartial) != 0, native);
    services->Solver()->ExchangeOption(previous);
  }
  if (status < 0) return status;
  // The translated text is kept as an SQL filter, so NULL fields go on making comparisons unknown
  // on later evaluations too.
  return KeepFilter(native, flags, true);
}

// Runs the kept filter again over the relation, without limiting it to a selection.
int32_t TVlnCursor::Remark() {
  Marks().Clear();
  return MarkRecords(filterCode_, {}, Marks(), nullptr, filterFlags_, filterSqlNulls_);
}

int32_t TVlnCursor::FulltextSearch(const std::string& indexName, const std::u16string& query, int mode) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  // The record count can be negative for some relations, so the size passed on is held at zero or
  // more.
  TVlnFulltextResult result(indexName, query, std::max<int32_t>(relation->GetRecordCount(), 0));
  const int16_t status = relation->FulltextSearch(indexName, query, result, mode, 0);
  // A failed search leaves the marks untouched, but its query and index name are remembered all
  // the same.
  if (status >= 0) result.ToBookmarkList(Marks(), mode);
  fulltextQuery_ = query;
  fulltextIndex_ = indexName;
  return status;
}

// ==============================================================================
// Bulk operations
// ==============================================================================

int16_t TVlnCursor::DeleteMarkedRecords(const TVlnProgressCallback& progress) {
  TVlnRelation* relation = GetRelation();
  if (!relation || relation->GetRecordCount() < 0) return kCursorWrongContext;
  if (relation->TryWriteLock() < 0) return kCursorTableBusy;
  TVlnBookmarkList& marks = Marks();
  const int32_t total = marks.Count();
  const int32_t step = StepOf(total);
  if (progress) progress(0, total);
  std::vector<uint8_t> image(static_cast<size_t>(relation->GetRecordSize()), 0);
  int16_t status = 0;
  int32_t done = 0;
  // Entries are read as the loop reaches them: a deletion that moves the
  // last record into the gap renames that record's entry (OnRenumbered).
  for (int32_t i = 0; i < marks.Used() && status >= 0; ++i) {
    const int32_t n = marks.GetItem(i);
    // Entries of zero or less are emptied places in the list. They are not counted in done, which
    // is compared with Count and not with Used.
    if (n <= 0) continue;
    ++done;
    if (progress && done % step == 0 && progress(done, total) == 1) break;
    // DeleteRecord takes the record's image, so the image is read immediately before each
    // deletion.
    status = relation->ReadRecord(n, image.data());
    if (status >= 0) status = relation->DeleteRecord(image.data(), n);
  }
  relation->ReleaseWriteLock();
  return status < 0 ? status : 0;
}

// Tries the assignments without changing a record: they are compiled, then run with the checking
// argument set to true. UpdateRecords makes the same check before its loop.
int16_t TVlnCursor::CheckAssignments(const std::u16string& assignments) {
  constexpr int kInvalidAccess = 87;
  TVlnServices* services = Services();
  TVlnSolver* solver = services ? services->Solver() : nullptr;
  TVlnCoder* coder = services ? services->Coder() : nullptr;
  if (!solver || !coder || !GetRelation()) return kCursorBadExpression;
  BorrowedContext context(session_, *accessor_);
  SolverContextScope solverScope(*solver, context.context, slot_);
  TVlnTableSet own{};
  VlnSetSingle(slot_, own);
  TVlnCode code;
  int32_t position = 1;
  TVlnTableSet used{};
  // Assignments may use no table at all or exactly the cursor's own; any other set is refused.
  if (coder->Code(0, slot_, position, assignments, own, code, used) < 0 || (used != own && !VlnSetIsEmpty(used))) {
    // The compile's own error gives way: callers read "invalid access".
    services->ClearError();
    services->SetError(kInvalidAccess, assignments);
    return kCursorBadExpression;
  }
  int error = 0;
  solver->ExecuteAssignments(code, true, error, handle_, &context.context);
  if (error > 0) {
    // An error already registered during the check is more specific and is kept.
    if (services->ErrorNumber() == 0) services->SetError(error, assignments);
    return kCursorBadExpression;
  }
  return 0;
}

// Returns the number of records changed or a negative status. Condition and assignments are both
// checked before the write lock is taken, so a bad text changes nothing.
int32_t TVlnCursor::UpdateRecords(const std::u16string& condition, const std::u16string& assignments,
                                  const TVlnProgressCallback& progress) {
  TVlnServices* services = Services();
  TVlnSolver* solver = services ? services->Solver() : nullptr;
  TVlnCoder* coder = services ? services->Coder() : nullptr;
  TVlnRelation* relation = GetRelation();
  if (!solver || !coder || !relation) return kCursorBadCondition;
  // The solver works on the cursor's own accessor here, so the assignments reach the record that
  // Edit opens and Post stores.
  BorrowedContext context(session_, *accessor_);
  SolverContextScope solverScope(*solver, context.context, slot_);
  session_->AbortFlag = false;
  TVlnTableSet own{};
  VlnSetSingle(slot_, own);
  TVlnCode test, assign;
  if (!CompileCondition(condition, own, test)) return kCursorBadCondition;
  {
    int32_t position = 1;
    TVlnTableSet used{};
    if (coder->Code(0, slot_, position, assignments, own, assign, used) < 0) return kCursorBadExpression;
    int error = 0;
    if (used != own && !VlnSetIsEmpty(used)) error = vleSyntaxError;
    if (error == 0) solver->ExecuteAssignments(assign, true, error, handle_, &context.context);
    if (error > 0) {
      services->SetError(vleSyntaxError, condition + u"->" + assignments);
      return kCursorBadExpression;
    }
  }
  if (relation->WriteLock() < 0) return kCursorTableBusy;
  const int32_t savedRecord = accessor_->CurrentRecord();
  const uint8_t savedKind = accessor_->OrderKind();
  const int savedIndex = accessor_->IndexNo();
  // The loop leaves index order because an assignment may change the key: a record moved ahead
  // would be met again. A bookmark order is kept, which limits the update to the selection.
  if (savedKind != kOrderBookmarks) accessor_->SetOrder(kOrderRecord, kNoIndex);
  const int32_t total = accessor_->GetRecordCount();
  const int32_t step = StepOf(total);
  int32_t examined = 0, changed = 0;
  int16_t status = 0;
  int error = 0;
  {
    TVlnRowWriteScope rows(session_, relation);
    status = accessor_->First();
    while (status == 0 && !session_->AbortFlag) {
      ++examined;
      // A stop requested here takes effect at the loop's next test, so the current record is still
      // evaluated and, if it matches, updated.
      if (progress && examined % step == 0 && progress(examined, total) != 0) session_->AbortFlag = true;
      const bool holds = Holds(*solver, test, kEvaluateFully, error);
      if (error > 0) {
        status = static_cast<int16_t>(-error);
        break;
      }
      if (holds) {
        status = accessor_->Edit();
        if (status < 0) break;
        solver->ExecuteAssignments(assign, false, error, handle_, &context.context);
        if (error > 0) {
          // Each failure after Edit cancels it, so the accessor is not left with an open edit.
          accessor_->Cancel();
          status = static_cast<int16_t>(-error);
          break;
        }
        status = accessor_->Post();
        if (status < 0) {
          accessor_->Cancel();
          break;
        }
        ++changed;
      }
      status = accessor_->Next();
    }
  }
  // Read now, because the flag is cleared before the result is decided.
  const bool aborted = session_->AbortFlag;
  relation->Flush();
  // The order comes back before the record, so the cursor is positioned within its own order
  // again.
  accessor_->SetOrder(savedKind, savedIndex);
  if (savedRecord >= 0) accessor_->GoToRecord(savedRecord);
  // Changed fields may affect the link, so the next Refresh applies it again.
  relinkPending_ = true;
  relation->ReleaseWriteLock();
  session_->AbortFlag = false;
  // Only a scan that ran past the last record counts as complete. An empty relation ends that way
  // at once and gives 0.
  if (status == kNoRecord && !aborted) return changed;
  services->SetError(aborted ? vleCancelled : (status < 0 ? -status : vleCancelled), condition);
  return kCursorSqlFailed;
}

// Copies the records that First and Next deliver, so the cursor's own order and limits decide what
// is copied. Returns the number copied or a negative status.
int32_t TVlnCursor::CopyToAccessor(TVlnAccessor& target, const TVlnProgressCallback& progress, int mode,
                                   const std::vector<int16_t>& columnMap) {
  TVlnRelation* relation = GetRelation();
  TVlnRelation* targetRelation = target.GetRelation();
  TVlnServices* services = Services();
  if (!relation || !targetRelation) return kCursorBadAccess;
  session_->AbortFlag = false;
  if (progress) progress(0, RecordCountCheck());
  int16_t status = targetRelation->WriteLock();
  if (status < 0) return status;
  status = relation->ReadLock();
  if (status < 0) {
    // The target's lock is already held at this point and must be given back before leaving.
    targetRelation->ReleaseWriteLock();
    return status;
  }
  int32_t copied = 0;
  int16_t last = 0;
  for (int16_t step = First(); step >= 0 && last >= 0 && !session_->AbortFlag; step = Next()) {
    // Other modes only walk the records: nothing is written and the result is 0.
    if (mode != 1) continue;
    last = target.Append();
    if (last < 0) break;
    for (size_t i = 0; i < columnMap.size() && last >= 0; ++i) {
      // The map is indexed by target column and holds the source column. With {3, 0, 1}, target
      // column 1 takes source 3, column 2 is skipped and column 3 takes source 1. Record id
      // columns of the target are skipped as well.
      const int source = columnMap[i];
      const int column = static_cast<int>(i) + 1;
      if (source <= 0 || targetRelation->ColumnType(column) == kTypeRecordId) continue;
      const int type = targetRelation->ColumnType(column);
      // Wide columns are copied as UTF-16, because passing them through a narrow string could lose
      // characters.
      if (type == kTypeWideString || type == kTypeWideMemo) {
        std::u16string text;
        accessor_->GetFieldText(source, text);
        last = target.SetFieldAsWideString(column, text, true);
      } else {
        std::string text;
        accessor_->GetFieldAsString(source, text);
        last = target.SetFieldAsString(column, text, true);
      }
    }
    if (last < 0) break;
    // Calculated fields depend on the values just set, so they are computed after the column loop
    // and before Post.
    VlnRecalcRecord(target.SessionNumber(), target.Slot(), target.GetRecordBuffer(), kRecalcBeforeStore);
    last = target.Post();
    if (last < 0) break;
    ++copied;
  }
  // Ends the append that was under way; records posted earlier are not touched here.
  if (last < 0) target.Cancel();
  relation->ReleaseReadLock();
  targetRelation->Flush();
  targetRelation->ReleaseWriteLock();
  const bool aborted = session_->AbortFlag;
  session_->AbortFlag = false;
  if (last < 0 || aborted) {
    const std::u16string text = services && services->Solver() ? services->Solver()->ErrorText : std::u16string();
    if (services) services->SetError(aborted ? vleCancelled : -last, text);
    return last < 0 ? last : -vleCancelled;
  }
  if (progress) progress(100, 100);
  return copied;
}

// ==============================================================================
// Refreshes
// ==============================================================================

int16_t TVlnCursor::Refresh(bool reset) {
  if (reset) {
    TVlnTableSet tables{};
    VlnSetUnionOf(tableSet_, dependencySet_, tables);
    // Slots count from 1 up to and including kVlnContextSlots.
    for (int s = 1; s < kVlnContextSlots + 1; ++s) {
      if (!VlnSetContains(tables, s)) continue;
      if (TVlnRelation* relation = session_->GetRelation(s)) relation->CheckForeignChanges();
    }
  }
  accessor_->ClearLoaded();
  if (!relinkPending_) return 0;
  ApplyLink();
  return 1;
}

// Keeps a list in the cursor's order as records come in. With an index, an edited record is taken
// out and inserted anew, since its key may have changed. Without one, a new record goes to the end
// and an edited one keeps its place.
void TVlnCursor::AddToList(TVlnBookmarkList& list, int32_t record, bool edited) {
  TVlnRelation* relation = GetRelation();
  const int index = IndexOfDefinition(orderText_);
  if (relation && index >= 0) {
    if (edited) list.Remove(record);
    relation->InsertSorted(record, list, index);
    return;
  }
  if (edited && list.IndexOf(record) >= 0) return;
  list.Add(record);
}

void TVlnCursor::RefreshSelection(bool edited) {
  TVlnServices* services = Services();
  TVlnAccessor* shared = session_->GetAccessor(slot_);
  const int32_t record = accessor_->CurrentRecord();
  if (!services || !shared || record < 1) return;
  // The solver reads the session's accessor for the slot, so that accessor must first take over
  // the posted record.
  shared->Assign(*accessor_, 0);
  TVlnSolver* solver = services->Solver();
  if (!filterCode_.empty() && solver && session_->DbContext()) {
    FilterEvaluationScope evaluation(*services, filterFlags_, filterSqlNulls_);
    SolverContextScope context(*solver, *session_->DbContext(), slot_);
    int error = 0;
    const bool holds = Holds(*solver, filterCode_, kEvaluateFully, error);
    TVlnBookmarkList& marks = Marks();
    if (holds) {
      AddToList(marks, record, edited);
    } else if (edited) {
      const int32_t entry = marks.IndexOf(record);
      if (entry >= 0) {
        // The neighbours are looked up before the entry is cleared, because the search starts from
        // it. With marks 4, 7, 9, losing 7 leads to 9, and losing 9 leads back to 7.
        const int32_t after = marks.NextUsed(entry);
        const int32_t before = marks.PriorUsed(entry);
        const int32_t next = after >= 0 ? marks.GetItem(after) : (before >= 0 ? marks.GetItem(before) : 0);
        marks.ClearAt(entry);
        // Only in mark order is the accessor walking this list, so only then must it leave the
        // record that dropped out.
        if (markOrder_) {
          if (next > 0)
            accessor_->GoToRecord(next);
          else
            accessor_->Unposition();
        }
      }
    }
  }
  // The selection takes the record whether or not the filter holds. In mark order the selection is
  // in spareList_, otherwise in the accessor.
  if (markOrder_ && savedOrderKind_ == kOrderBookmarks)
    AddToList(*spareList_, record, edited);
  else if (!markOrder_ && accessor_->OrderKind() == kOrderBookmarks)
    AddToList(accessor_->GetBookmarkList(), record, edited);
}
