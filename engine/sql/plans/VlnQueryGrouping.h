// Grouping, aggregation, HAVING and DISTINCT of one SELECT block, and the
// select lists that read sub-queries (their values are computed while the
// sub-queries' results exist, and kept): the rows its FROM and WHERE
// select go through an intermediate result set (the non-aggregate select
// elements, the GROUP BY key as its sort key).  An aggregated block
// accumulates while the intermediate's plan runs, each row into its
// group's aggregates, and keeps one row per group to evaluate the group
// on; when the groups' aggregates outgrow the session's cache share it
// falls back to sorting the rows by the key and walking them group after
// group.  The run keeps the groups whose HAVING holds (or, for DISTINCT,
// one row per value combination), orders them by ORDER BY and writes them
// into a temporary table of the session.
//
// Invariants:
// - A grouped select list holds aggregate elements and elements equal (SQL
//   text, collation compare) to a GROUP BY expression; every GROUP BY
//   expression is such an element (error 172 otherwise).
// - A group is the rows whose keys the intermediate's sort compares as
//   equal, so grouping and sorting agree on which values are equal; its
//   rows accumulate in plan order and the group is evaluated on its last
//   row, on both roads.
// - The temporary table's records stand in the result's order (ORDER BY,
//   else the grouping order; for DISTINCT every column); TOP keeps the
//   first rows of that order.  The ORDER BY index is built on it too.
// - Without GROUP BY an aggregated query yields exactly one row (before
//   HAVING), also over no rows at all.
// - GROUP BY x RASTER FROM a TO b STEP c adds a row holding only x for
//   every value a, a + c, ... up to b that no group has; the rows then
//   stand in the order of x (unless ORDER BY says otherwise).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VlnVariant.h"

class TVlnAccessor;
class TVlnColumnDef;
class TVlnExpression;
class TVlnLocalSession;
class TVlnResultSet;
class TVlnSqlSelectExpression;
class TVlnSqlSortSpecificationList;
class TSqlStdFunction;
struct TVlnSqlRuntime;

class TVlnQueryGrouping {
 public:
  TVlnQueryGrouping(TVlnLocalSession* session, TVlnSqlSelectExpression& select,
                    const TVlnSqlSortSpecificationList& orderBy);
  ~TVlnQueryGrouping();

  // The sort text of the intermediate: "$" and the position of each GROUP
  // BY expression among the non-aggregate elements, joined by ", "; empty
  // without GROUP BY.  0, or -172 (recorded) for an element outside GROUP
  // BY or a GROUP BY expression outside the select list.
  int GroupKeyText(std::u16string& text) const;
  // Creates the temporary table "GroupResultSet" over all select elements:
  // its slot, or a negative status (recorded).
  int CreateResultTable();
  int ResultSlot() const { return resultSlot_; }
  // 255 until the ORDER BY index exists.
  uint8_t OrderIndex() const { return orderIndex_; }
  // Whether Run fills the intermediate itself (an aggregated block);
  // otherwise the caller fills it first.
  bool FillsIntermediate() const;
  // Runs the intermediate into the result table.  0 or a negative status
  // (recorded).
  int Run(TVlnResultSet& intermediate);

  // Whether the block's rows are made here: grouped, aggregated, DISTINCT,
  // with HAVING, or with a sub-query in the select list.
  static bool Handles(TVlnSqlSelectExpression& select);
  // Whether the element's expression is an aggregate element.
  static bool IsAggregateElement(const TVlnSqlSelectExpression& select, int element);

 private:
  using TRow = std::vector<TVlnVariant>;
  // What an aggregate function holds for one group.
  struct TAggregateState {
    TVlnVariant Accumulator, Counter;
    std::vector<TVlnVariant> Seen;
  };
  // Accumulates during the intermediate's fill: 0, 1 when the groups
  // outgrew the budget (nothing emitted), or a negative status.
  int RunGroupingWhileFilling(TVlnResultSet& intermediate);
  // Walks the filled intermediate, sorted by the group key.
  void RunGrouping(TVlnResultSet& intermediate);
  // The aggregate functions that Accumulate feeds, each once; an aggregate
  // equal to one met before is its twin instead.
  void FindAggregateFunctions();
  bool IsTwin(const TSqlStdFunction* function) const;
  // Whether the groups, their keys' values and their aggregates come out
  // the same in whatever order the intermediate's rows arrive (after
  // FindAggregateFunctions).
  bool GroupsRowsInAnyOrder(const TVlnResultSet& intermediate) const;
  // The twins take their originals' state, before a group is evaluated.
  void LoadTwins();
  // Makes the group's state the one the aggregate functions hold; a group
  // that opens starts reset.
  void LoadGroup(size_t group, bool opens);
  void SwapGroupState(size_t group);
  // Every row of the intermediate that passes HAVING (a rewritten IN on a
  // DISTINCT block); duplicates go later for DISTINCT.
  void RunDistinct(TVlnResultSet& intermediate);
  // The HAVING expressions whose aggregates the run resets and accumulates.
  void FindHavingAggregates();
  void ResetAggregates();
  // Decides how Accumulate feeds the aggregates; see feeds_.
  void PrepareFeeds();
  void Accumulate();
  // Whether every aggregate is fed a value, so that a row accumulates
  // straight into its group's states (no group loaded into the
  // functions); names each function's state in the feeds.
  bool PrepareStateFeeds();
  // A new group's states, as ResetAggregates leaves the functions.
  void OpenGroupState(size_t group);
  void AccumulateIntoGroup(size_t group);
  // The group's row when HAVING holds, evaluated where the context stands.
  void EmitGroupRow();
  TRow EvaluateElements();
  // The raster's bounds and step; 0, or -7 with error 14 (more than one
  // GROUP BY expression, a step that is not positive) or the bounds' error.
  int PrepareRaster(TVlnResultSet& intermediate);
  void FillRaster();
  // The ORDER BY items as result columns (0-based) with their direction;
  // -50 (recorded) for an item that names no column.
  int ResolveOrder();
  // -1, 0 or 1: by the ORDER BY columns, then (asked) by every column.
  int CompareRows(const TRow& a, const TRow& b, bool everyColumn) const;
  // Stable, by the ORDER BY columns (the group column for a raster).
  void SortRows();
  int WriteRows();
  int CreateOrderIndex();

  TVlnLocalSession* session_;
  TVlnSqlSelectExpression& select_;
  const TVlnSqlSortSpecificationList& orderBy_;
  std::vector<std::pair<int, bool>> order_;  // column, ascending
  std::vector<TRow> rows_;
  std::vector<TVlnExpression*> havingAggregates_;
  std::vector<TSqlStdFunction*> aggregateFunctions_;
  // An aggregate and the equal one met before it, whose state it shows: it
  // is neither fed nor kept per group.
  std::vector<std::pair<TSqlStdFunction*, const TSqlStdFunction*>> twins_;
  // One argument evaluated once a row for every aggregate that reads it (a
  // column read by several aggregates, a constant such as COUNT(*)'s), or
  // an aggregate that accumulates itself (PICK).  In the order the walk of
  // the select list and HAVING meets the aggregates; not ready where an
  // expression holds its aggregates deeper, and the walk accumulates.
  struct TArgumentFeed {
    TVlnExpression* Argument = nullptr;
    std::vector<TSqlStdFunction*> Functions;
    bool OwnAccumulate = false;
    bool Constant = false;
    bool Evaluated = false;
    TVlnVariant Value;
    // Each function's place among a group's states.
    std::vector<size_t> States;
    // A whole-number column read straight from its accessor's record, as
    // the argument's evaluation reads it (nullptr: evaluated).
    TVlnAccessor* Reader = nullptr;
    const TVlnColumnDef* Column = nullptr;
    int16_t Level = 0;
  };
  // The row's value of the feed's argument.
  const TVlnVariant& FeedValue(TArgumentFeed& feed);
  std::vector<TArgumentFeed> feeds_;
  bool feedsReady_ = false;
  // Group g's states at g * aggregateFunctions_.size(); the loaded group's
  // entries hold nothing of value while its state is in the functions.  A
  // new group's states go on the end without moving the others'.
  std::deque<TAggregateState> groupStates_;
  size_t loadedGroup_ = 0;
  bool groupLoaded_ = false;
  // RASTER: the element showing the group column, the groups' values of it,
  // and FROM, TO and STEP.
  int rasterElement_ = -1;
  std::vector<TVlnVariant> groupValues_;
  TVlnVariant rasterFrom_, rasterTo_, rasterStep_;
  int resultSlot_ = 0;
  uint8_t orderIndex_ = 255;
};

// -1, 0 or 1 for the order of result values: NULL before every value, texts
// by the engine's compare (case-insensitive).
int VlnCompareResultValues(const TVlnSqlRuntime& runtime, const TVlnVariant& a, const TVlnVariant& b);
