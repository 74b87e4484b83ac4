// The query command (TVlnQuery): runs one query model into a result
// relation that reads like a table.  A single SELECT without grouping,
// aggregates or DISTINCT becomes a result set over an execution plan of its
// FROM tables, sorted by its ORDER BY and limited by its TOP; the result
// set is placed in a session slot and held there by an accessor until the
// query is unprepared.
//
// Invariants:
// - The context built by OpenTables moves into the result set when the
//   result is built; the query then answers its context from the result.
// - After planning, the context's order equals the plan's node order (the
//   planner orders the FROM items and join sides by their restrictions).
// - Result columns have distinct names (collation compare): a repeated
//   name gets "_1", "_2", ... within 40 characters.
// - Sub-queries of WHERE run as sub-commands whose results the comparisons
//   read by relation; a correlated one runs again for every outer row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnTableSet.h"
#include "engine/sql/commands/VlnCommand.h"

class TVlnAccessor;
class TVlnColumnDef;
class TVlnQueryGrouping;
class TVlnResultSet;
class TVlnSqlQuery;
class TVlnSqlSubQueryComparison;
class TVlnSqlSelectExpression;
class TVlnSqlTableSimplePrimitive;
class TVlnRelation;
class TVlnSetOperation;

class TVlnQuery : public TVlnCommand {
 public:
  TVlnQuery(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand> model);
  TVlnQuery(TVlnLocalSession* session, TVlnSqlQuery& borrowed);
  ~TVlnQuery() override;

  // Open flags of the result sets that read the query's tables.
  static constexpr uint16_t SimpleResultFlags = 0xFBFF;
  // Open flags of the tables a query reads.
  static constexpr uint16_t TableOpenFlags = 0xF8FF;

  TVlnTableSet TableSet;
  uint8_t ResultKind = 0;
  uint8_t ResultMode = 4;
  uint8_t OrderIndex = 255;

  TVlnDbContext* GetDbContext() const override;
  int Init() override;
  void ResolveSubQueryNames() override;
  int PrepareResult() override;
  int OpenTables() override;
  int Check() override;
  int Execute() override;
  void Unprepare() override;

  // Slot of the result relation; 0 without one.
  int GetResultSlot() const { return resultSlot_; }
  TVlnRelation* GetResultRelation() const { return resultRelation_; }
  TVlnSqlQuery& GetModel() const;
  // The slots of the query's tables and of its sub-queries' tables.
  void CollectReadSlots(const std::function<void(int)>& add) const;
  // Runs the query again (a correlated sub-query for a new outer row).
  void Recalculate();

 private:
  friend class TVlnSetOperation;
  TVlnSqlSelectExpression* SingleSelect() const;
  TVlnSqlTableSimplePrimitive* NamedTable() const;
  // Opens the table behind an alias relation of its own, adds it to the
  // table set and the context; the alias slot or a negative status.
  int OpenAlias(const std::string& tableName);
  // A bare named table: the table itself, or its rows as a sorted key set.
  int PrepareTableResult();
  // Runs the sub-query comparisons of WHERE and HAVING as sub-commands.
  int SplitSubQueries(TVlnSqlSelectExpression& select);
  // Marks, registers and holds the result relation.
  int HoldResult(TVlnRelation* relation, int slot);
  int ExpandSelectList(TVlnSqlSelectExpression& select);
  // Without the aggregate elements when asked (a grouping's intermediate).
  int BuildColumns(TVlnSqlSelectExpression& select, TVlnResultSet& result, bool skipAggregates = false);
  // A grouped, aggregated or DISTINCT SELECT: the intermediate result set
  // that reads the tables and the temporary table the grouping fills
  // (VlnQueryGroupedResult.cpp).
  int PrepareGroupedResult(TVlnSqlSelectExpression& select);
  void ReleaseIntermediate();
  std::u16string OrderByText(TVlnSqlSelectExpression& select, TVlnResultSet& result);
  int BuildExecutionPlan(TVlnSqlSelectExpression& select);

  TVlnRelation* resultRelation_ = nullptr;  // owned by its slot
  // The result set that reads the tables: the result, or the intermediate
  // of a grouped query.
  TVlnResultSet* result_ = nullptr;
  std::unique_ptr<TVlnQueryGrouping> grouping_;
  std::unique_ptr<TVlnAccessor> intermediateHolder_;
  int intermediateSlot_ = 0;
  int resultSlot_ = 0;
  std::unique_ptr<TVlnAccessor> resultHolder_;
  // The comparisons whose sub-queries run as sub-commands, each with its
  // command and that of its null probe (or none).
  struct SplitComparison {
    TVlnSqlSubQueryComparison* comparison;
    TVlnQuery* query;
    TVlnQuery* probe;
  };
  std::vector<SplitComparison> split_;
  bool splitDone_ = false;
  // UNION, EXCEPT or INTERSECT; none for a single SELECT or table.
  std::unique_ptr<TVlnSetOperation> setOperation_;
};

// The name, or the name with "_1", "_2", ... (the name cut to fit 40
// characters) when one of the columns already has it (collation compare).
std::string VlnFreeResultColumnName(const std::vector<std::unique_ptr<TVlnColumnDef>>& columns,
                                    const std::string& name);
