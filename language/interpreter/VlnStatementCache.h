// The instructions of one run's statement code, each read once: a loop's
// statements are taken from here on every pass instead of being read again
// (and their operand texts copied again) from the code.
//
// Invariants:
// - An entry is exactly what VlnReadStatementInstruction read at its
//   position from the code the cache is bound to.  Binding forgets every
//   entry in constant time; a fetch from code whose buffer or size is not
//   the bound one binds to it first, so an entry is never served for other
//   bytes than it was read from while the code is not changed in place
//   (a running program's code is constant for the length of its run).
// - A fetched instruction stays where it is until the next Bind: the run
//   that owns the cache may hold it while the instruction executes.  A run
//   nested inside (a procedure, a section's body) uses a cache of its own.
// - A failed read is never kept: damaged code is read, and reported, again
//   each time it is reached.
// - An entry's decoded forms, condition copy, variable binding, counting
//   round and series successor belong to its instruction: forgotten whenever the entry is
//   read anew.  A successor is an entry of the same binding, kept as long
//   as the entry that names it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "language/solver/VlnCountingRound.h"
#include "language/solver/VlnDecodedExpression.h"
#include "language/statements/VlnStatementCode.h"

// An instruction as kept for the run, with what its evaluations keep
// beside it.
struct TVlnKeptInstruction {
  TVlnStatementInstruction Instruction;
  int32_t Next = 0;
  // The decoded forms of the instruction's expression or condition code.
  TVlnKeptForms Forms;
  // A condition's code as the evaluator is handed it: the instruction's
  // text, copied again only after an evaluation wrote a skip marker into it
  // (Forms.Stable false).
  TVlnCode Condition;
  bool ConditionCopied = false;
  // An assignment's variable, bound on first use.
  TVlnVariableBinding Bound;
  // An expression followed by a condition and a jump if false (a counting
  // loop's increment, test and exit): 0 not looked at yet, 1 no, 2 yes.
  uint8_t LoopHead = 0;
  // With LoopHead 2: the test and the exit jump, and the position after
  // them, entries of the same binding (see SeriesNext).
  TVlnKeptInstruction* LoopTest = nullptr;
  const TVlnKeptInstruction* LoopExit = nullptr;
  int32_t LoopBody = 0;
  // With LoopHead 2: what the solver checked once about the increment's
  // and the test's forms, for their rounds taken together.
  TVlnCountingRound Round;
  // An expression statement's successor in a series (see the expression
  // statement in TVlnInterpreter::ExecuteInstructions): the expression
  // statement that follows it, nullptr where another instruction (or one
  // that cannot be read) does, with the last line marker in between and
  // the position after it; or (SeriesJumps) the one a jump right after it
  // goes to, with no line marker on the way; looked for once.
  TVlnKeptInstruction* SeriesNext = nullptr;
  const TVlnKeptInstruction* SeriesLine = nullptr;
  int32_t SeriesPosition = 0;
  bool SeriesJumps = false;
  bool SeriesFound = false;
};

class TVlnStatementCache {
 public:
  void Bind(const TVlnCode& code);
  // The instruction at the position, as VlnReadStatementInstruction reads it:
  // 0 and the position past it, or the reader's negated error with the
  // position unchanged.
  int Fetch(const TVlnCode& code, int32_t& position, TVlnStatementInstruction*& instruction);
  // Inline for the interpreter's loop: an instruction read before is one
  // look-up in the position table.
  int Fetch(const TVlnCode& code, int32_t& position, TVlnKeptInstruction*& kept) {
    if (code.data() == data_ && code.size() == size_ && position >= 1 && static_cast<size_t>(position) <= size_) {
      const Slot& slot = slots_[static_cast<size_t>(position)];
      if (slot.Generation == generation_) {
        kept = slot.Kept;
        position = kept->Next;
        return 0;
      }
    }
    return Read(code, position, kept);
  }

 private:
  using Entry = TVlnKeptInstruction;
  struct Slot {
    uint32_t Generation = 0;
    Entry* Kept = nullptr;  // in entries_, which never moves an entry
  };
  // Fetch of an instruction not kept for the current binding.
  int Read(const TVlnCode& code, int32_t& position, TVlnKeptInstruction*& kept);
  const char* data_ = nullptr;
  size_t size_ = 0;
  // Slots of another generation than the current one are empty.
  uint32_t generation_ = 0;
  std::vector<Slot> slots_;  // by position
  // Entries keep their texts' storage from one binding to the next.
  std::deque<Entry> entries_;
  uint32_t used_ = 0;
};
