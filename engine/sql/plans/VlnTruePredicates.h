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
// - An equality of two tables' columns that an inner table's index range
//   fixes is taken as true only while that node stands in its exact range
//   (whole numbers the key holds unchanged, the outer rows not moved since
//   the range was made); elsewhere (a NULL row, a value the key changed,
//   a key where NULL and zero meet) it is evaluated.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/expressions/VlnSqlTree.h"

class TVlnAccessor;
class TVlnQueryRelationNode;

class TVlnTruePredicates {
 public:
  explicit TVlnTruePredicates(TVlnSearchCondition& condition);
  TVlnSqlPosition Evaluate();
  void Forget();
  // An equality "column of the node's table = column of another table"
  // whose column is a key part the node's range bounds on both sides by
  // that other column (each part before it fixed to one value): true on
  // every row the node stands on in its exact range.
  void AnswerByRange(const TVlnQueryRelationNode& node);

 private:
  struct Entry {
    TVlnBooleanFactor* predicate = nullptr;
    bool stable = false;  // reads only stored columns and literals
    std::vector<TVlnAccessor*> reads;
    bool known = false;  // true on records
    std::vector<int32_t> records;
    TVlnSqlPosition position = kSqlNoPosition;
    const TVlnQueryRelationNode* answeredBy = nullptr;  // the node whose range answers it
    TVlnSqlPosition answerPosition = kSqlNoPosition;
  };
  static bool StableOperand(const TVlnExpression* expression, std::vector<TVlnAccessor*>& reads);
  static bool Stable(TVlnBooleanFactor& predicate, std::vector<TVlnAccessor*>& reads);
  bool StillTrue(const Entry& entry) const;
  void Remember(Entry& entry, TVlnSqlPosition position);

  TVlnSearchCondition& condition_;
  bool chain_ = false;
  std::vector<Entry> entries_;
};
