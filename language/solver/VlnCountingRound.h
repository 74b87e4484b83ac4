// What the solver finds out once about a counting loop's increment and test
// forms (TVlnCoreSolver::CountingLoopRound): whether they are of the kind
// it takes in one round, and the parts it reads on every round.  Kept by
// the caller beside the increment's forms, for as long as they live.
//
// Invariants:
// - Checked for the forms at Increment and Test: a round with other forms
//   (decoded anew) checks them again before it uses anything kept here.
// - Usable: the increment is "v := v + an integer constant" with its check
//   of v, and the test "v <= a constant or a plain variable"; nothing that
//   can change while the forms live (the variables' kinds, types, flags
//   and values, the evaluation switches, the nesting depth) is kept here.
#pragma once

#include <cstdint>

struct TVlnDecodedExpression;
struct TVlnDecodedCondition;
struct TVlnStep;
struct TVlnVariant;

struct TVlnCountingRound {
  bool Checked = false;
  bool Usable = false;
  const TVlnDecodedExpression* Increment = nullptr;
  const TVlnDecodedCondition* Test = nullptr;
  // With Usable: the counter's handle, the integer added, the deepest
  // nesting of the three forms, and the bound: a constant, or the step
  // that reads a variable (with its binding).
  uint16_t Handle = 0;
  int64_t Addend = 0;
  int MaxDepth = 0;
  const TVlnVariant* BoundConstant = nullptr;
  const TVlnStep* BoundVariable = nullptr;
};
