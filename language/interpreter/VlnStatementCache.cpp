// Instructions read once per run; see VlnStatementCache.h.
#include "language/interpreter/VlnStatementCache.h"

void TVlnStatementCache::Bind(const TVlnCode& code) {
  data_ = code.data();
  size_ = code.size();
  // Entries are handed out again from the front, so pointers fetched under the previous binding
  // now see their instructions overwritten.
  used_ = 0;
  // Zero marks a slot never filled, so the counter skips it.
  if (++generation_ == 0) {
    // After the counter wrapped an old slot could look current.
    for (Slot& slot : slots_) slot = Slot{};
    generation_ = 1;
  }
  // Positions count from 1, so code of 10 bytes needs slots 0 to 10.
  if (slots_.size() < size_ + 1) slots_.resize(size_ + 1);
}

int TVlnStatementCache::Fetch(const TVlnCode& code, int32_t& position, TVlnStatementInstruction*& instruction) {
  TVlnKeptInstruction* kept = nullptr;
  const int status = Fetch(code, position, kept);
  if (status == 0) instruction = &kept->Instruction;
  return status;
}

int TVlnStatementCache::Read(const TVlnCode& code, int32_t& position, TVlnKeptInstruction*& kept) {
  if (code.data() != data_ || code.size() != size_) Bind(code);
  const bool inside = position >= 1 && static_cast<size_t>(position) <= size_;
  if (inside) {
    const Slot slot = slots_[static_cast<size_t>(position)];
    if (slot.Generation == generation_) {
      kept = slot.Kept;
      position = kept->Next;
      return 0;
    }
  }
  // Growing the deque at its end leaves earlier entries in place, so pointers held in slots stay
  // valid.
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& entry = entries_[used_];
  int32_t at = position;
  const int status = VlnReadStatementInstruction(code, at, entry.Instruction);
  // Neither used_ nor position has moved yet, so the next read takes this same entry.
  if (status < 0) return status;
  entry.Next = at;
  // A reused entry still carries its former instruction's state; LoopTest, LoopExit and LoopBody
  // may stay, as they count only with LoopHead 2.
  entry.Forms.Forget();
  entry.ConditionCopied = false;
  entry.Bound = TVlnVariableBinding{};
  entry.LoopHead = 0;
  entry.Round = TVlnCountingRound{};
  entry.SeriesNext = nullptr;
  entry.SeriesLine = nullptr;
  entry.SeriesJumps = false;
  entry.SeriesFound = false;
  if (inside) {
    slots_[static_cast<size_t>(position)] = Slot{generation_, &entry};
    ++used_;
  }
  kept = &entry;
  position = at;
  return 0;
}
