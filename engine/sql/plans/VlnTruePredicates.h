// The WHERE condition of a join as the plan checks it on every row it
// delivers.  Most rows differ from the one before only in the innermost
// tables, yet every predicate was evaluated again, the ones over the outer
// tables included.  A predicate that compares stored columns of tables and
// literals depends on nothing but the records it reads: once true it stays
// true while those records stay the same, as long as the caller only reads
// the tables during the walk.  Such a predicate is remembered with the
// records it read; the others are evaluated every time.
//
// Invariants:
// - Evaluate answers what the condition's own Evaluate answers on the same
//   rows: -1 when true, else the position the outcome depends on.
// - Only a condition of one AND chain is taken apart; any other goes to
//   the condition as a whole.
// - A predicate is remembered only after a true outcome on accessors that
//   all stood on a record; Forget drops everything remembered.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/expressions/VlnSqlTree.h"

class TVlnAccessor;

class TVlnTruePredicates {
 public:
  explicit TVlnTruePredicates(TVlnSearchCondition& condition);
  TVlnSqlPosition Evaluate();
  void Forget();

 private:
  struct Entry {
    TVlnBooleanFactor* predicate = nullptr;
    bool stable = false;  // reads only stored columns and literals
    std::vector<TVlnAccessor*> reads;
    bool known = false;  // true on records
    std::vector<int32_t> records;
    TVlnSqlPosition position = kSqlNoPosition;
  };
  static bool StableOperand(const TVlnExpression* expression, std::vector<TVlnAccessor*>& reads);
  static bool Stable(TVlnBooleanFactor& predicate, std::vector<TVlnAccessor*>& reads);
  bool StillTrue(const Entry& entry) const;
  void Remember(Entry& entry, TVlnSqlPosition position);

  TVlnSearchCondition& condition_;
  bool chain_ = false;
  std::vector<Entry> entries_;
};
