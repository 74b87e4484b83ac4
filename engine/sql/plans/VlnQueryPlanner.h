// The query planner: turns the FROM list and the conditions of one SELECT
// block into an execution plan.  It collects key restrictions (a column
// bounded by a value, or by a column of another table) from the ON and
// WHERE conditions, orders the sides of joins by how strongly they are
// restricted and the FROM items one after another by how strongly their
// values and the items already placed restrict them (a join restriction
// counts once the table it names is placed), and gives each table an index
// with a range
// whose bounds are evaluated when the table is (re)started, so that a table
// read inside another can use the outer table's current row.
//
// Invariants:
// - Ranges only narrow what the plan reads: the plan still checks the WHERE
//   and every ON condition on each row, so a range may be wider than its
//   predicates but never narrower.  Every predicate that yields a
//   restriction is false or unknown when its column is NULL.
// - An ON condition restricts only a side whose rows without partner its
//   join drops: both sides of an inner join, the right side of LEFT, the
//   left side of RIGHT, neither side of FULL.
// - NOT LIKE, and LIKE with a pattern that begins with a wildcard, give no
//   restriction; "<" and ">" against text give none either.
// - An ON condition that reads a table outside its FROM item (or outside
//   its side of a join) keeps the FROM order (or the sides): the plan
//   checks it on the current rows, so those tables must be read first.
// - A join restriction survives only when the table it names is read
//   before its own table (a lower node number).
// - After planning the context's order is the plan's node order, and the
//   positions that the conditions report follow it.
// - The one exception to the check on every row: a WHERE over a single
//   table whose every predicate bounds a whole-number column by a value,
//   answered by an index range in full.  The plan skips the check only
//   when the bounds it evaluated went into the key unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/session/VlnTableSet.h"

class TVlnDbContext;
class TVlnExpression;
class TVlnLocalSession;
class TVlnQueryExecutionPlan;
class TVlnRelation;
class TVlnSearchCondition;
class TVlnBooleanFactor;
class TVlnSqlSelectExpression;
class TVlnSqlTableReference;
struct TVlnStrictBounds;

// The tables of the select's FROM list that stand on the optional side of
// a LEFT, RIGHT or FULL join: a row may lack them, so their columns read
// NULL there whatever the tables declare.
TVlnTableSet VlnOptionalTables(const TVlnSqlSelectExpression& select, TVlnLocalSession& session);

// Strengths of a restriction: the leading key parts decide an index choice.
constexpr int kRestrictEqual = 4;
constexpr int kRestrictBothSides = 3;  // LIKE, BETWEEN, or a lower and an upper bound
constexpr int kRestrictInclusive = 2;  // <=, >=
constexpr int kRestrictExclusive = 1;  // <, >

struct TVlnKeyRestriction {
  int Column = 0;
  int OtherSlot = 0;  // the table a join restriction's bound reads; 0 for a value
  int Strength = 0;
  bool Join = false;
  std::unique_ptr<TVlnExpression> Low, High;
};

class TVlnQueryPlanner {
 public:
  TVlnQueryPlanner(TVlnLocalSession* session, TVlnDbContext* context, TVlnSqlSelectExpression& select);
  ~TVlnQueryPlanner();

  // The plan over the context's tables, with the WHERE condition set; the
  // context's order becomes the plan's node order.  Exceptions of the plan
  // pass on.
  std::unique_ptr<TVlnQueryExecutionPlan> BuildExecutionPlan();

  // The restrictions of one AND chain; mayRestrict answers which tables it
  // may narrow.
  using TAllowed = std::function<bool(int)>;
  void CollectRestrictions(TVlnSearchCondition& condition, const TAllowed& mayRestrict);
  // Merges a restriction into the table's list.
  void AddRestriction(int slot, TVlnKeyRestriction restriction);
  // 100 × strength of the first part, 50 × that of the second, ... up to
  // the first part without restriction; 0 when a join restriction's column
  // is no part of the key or a used part is descending or an expression.
  int ScoreKey(int slot, const TVlnKeyDescriptor& key) const;

  const std::vector<TVlnKeyRestriction>& RestrictionsOf(int slot) const;

 private:
  void CollectPredicate(TVlnBooleanFactor& predicate, const TAllowed& mayRestrict);
  void CollectJoins(TVlnSqlTableReference& item);
  // A comparison "column op bound"; bound may be another table's column.
  void AddComparison(TVlnExpression& column, uint8_t op, TVlnExpression& bound, uint8_t options,
                     const TAllowed& mayRestrict);
  void AddLike(TVlnBooleanFactor& predicate, const TAllowed& mayRestrict);
  int Weight(TVlnSqlTableReference& item) const;
  // The item's weight counting only the join restrictions whose other
  // table is among those placed.
  int WeightAfter(TVlnSqlTableReference& item, const std::vector<int>& placed) const;
  void OrderItems(std::vector<TVlnSqlTableReference*>& items) const;
  void OrderJoinSides(TVlnSqlTableReference& item);
  void PushItem(TVlnQueryExecutionPlan& plan, TVlnSqlTableReference& item);
  void KeepReadableRestrictions(const TVlnQueryExecutionPlan& plan);
  void AssignRanges(TVlnQueryExecutionPlan& plan);
  // Whether the WHERE condition says no more than the range on the index
  // of the slot's table: the only table, every predicate a bound of a
  // whole-number key part against a value, the bound parts leading, all
  // but the last of them equal.  The last may lack its lower bound: then
  // closeLowPart names it, and the range must start above NULL.  A strict
  // bound of the last ("<", ">") is named in strict: the range holds its
  // value, which the walk leaves out.
  bool RangeAnswersWhere(int slot, TVlnRelation& relation, const TVlnKeyDescriptor& key, int& closeLowPart,
                         TVlnStrictBounds& strict) const;
  // The best-scoring index of the relation whose first part is the column
  // (ascending, not an expression); -1 for none.
  int LeadingIndex(TVlnRelation& relation, int slot, uint16_t column) const;
  void FollowNodeOrder(const TVlnQueryExecutionPlan& plan);
  int SlotOf(const TVlnSqlTableReference& item) const;

  TVlnLocalSession* session_;
  TVlnDbContext* context_;
  TVlnSqlSelectExpression& select_;
  std::map<int, std::vector<TVlnKeyRestriction>> restrictions_;
};
