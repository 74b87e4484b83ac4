// Result sets over the SQL test database: a result over one table or over
// a join by condition, its columns taken from the source tables (and SQL
// calculations), opened and placed in a slot of the session as a query
// places it, with accessors that read it like a table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"

// A result column: a source column (slot, column) or, with a text, an SQL
// calculation over the result's context.
struct ResultColumnSpec {
  int slot = 0;
  int column = 0;
  std::u16string calculation = {};
  const char* name = "";
  int type = 0;
};

class ResultSetTest : public SqlDatabaseTest {
 protected:
  // The result over the plan's tables in context order; where: a WHERE
  // condition; on: the join condition of two tables.  The result's slot in
  // resultSlot.
  TVlnResultSet* MakeResult(const std::vector<int>& tables, const std::vector<ResultColumnSpec>& columns,
                            const std::u16string& where = u"", uint8_t joinKind = kJoinInner,
                            const std::u16string& on = u"") {
    auto context = std::make_unique<TVlnDbContext>(session, false);
    for (int slot : tables)
      context->AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "result", static_cast<uint16_t>(slot)));
    auto plan = std::make_unique<TVlnQueryExecutionPlan>(session);
    if (tables.size() == 1) {
      plan->PrepareSingle(context.get(), tables[0]);
    } else {
      plan->SetContext(context.get());
      plan->PushRelation(tables[0]);
      plan->PushRelation(tables[1]);
      plan->PushConditionJoin(joinKind, Keep(*context, on));
      plan->Finish();
    }
    if (!where.empty()) plan->SetCondition(Keep(*context, where));
    std::vector<std::unique_ptr<TVlnColumnDef>> defs;
    std::vector<std::unique_ptr<TVlnColumnOrigin>> origins;
    for (const ResultColumnSpec& c : columns) {
      if (c.calculation.empty()) {
        defs.push_back(VlnResultColumnOf(Relation(c.slot), c.slot, c.column, c.name));
        origins.push_back(std::make_unique<TVlnColumnOrigin>());
        continue;
      }
      auto calculation = std::make_unique<TVlnSqlCalculation>(session->Services(), c.calculation);
      calculation->Compile(context.get());
      defs.push_back(VlnCreateColumnDef(c.type, c.name, kFlagNullDeclared));
      origins.push_back(std::make_unique<TVlnColumnOrigin>(std::move(calculation)));
    }
    auto* result = new TVlnResultSet(session, "KeySetResult");
    result->SetContext(std::move(context));
    result->SetPlan(std::move(plan));
    result->SetColumns(std::move(defs), std::move(origins));
    EXPECT_EQ(result->Open(0), 0);
    resultSlot = session->AddRelation(result);
    EXPECT_GT(resultSlot, 0);
    return result;
  }
  // A fresh accessor on the result's slot.
  std::unique_ptr<TVlnAccessor> Reader(const char* name = "reader") {
    return std::make_unique<TVlnAccessor>(static_cast<uint16_t>(number), name, static_cast<uint16_t>(resultSlot));
  }
  // The columns' texts of the row under the accessor ("-" for NULL), joined
  // by "|".
  static std::string RowText(TVlnAccessor& a) {
    TVlnRelation* relation = a.GetRelation();
    std::string row;
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      TVlnVariant v;
      a.GetFieldData(c, v);
      std::string text = "-";
      if (v.VType != ValueType::Null && v.VType != ValueType::None) a.GetFieldAsString(c, text);
      row += (c > 1 ? "|" : "") + text;
    }
    return row;
  }
  // RowText of every row, read through the accessor in its order.
  static std::vector<std::string> Rows(TVlnAccessor& a) {
    std::vector<std::string> rows;
    for (int16_t s = a.First(); s == 0; s = a.Next()) rows.push_back(RowText(a));
    return rows;
  }

  int resultSlot = 0;

 private:
  TVlnSearchCondition* Keep(TVlnDbContext& context, const std::u16string& text) {
    TSqlParser parser;
    parser.SourceText = text;
    auto condition = parser.ParseSearchCondition(session);
    TVlnSqlBinding binding;
    binding.Context = &context;
    condition->Prepare(binding);
    conditions_.push_back(std::move(condition));
    return conditions_.back().get();
  }
  std::vector<std::unique_ptr<TVlnSearchCondition>> conditions_;
};
