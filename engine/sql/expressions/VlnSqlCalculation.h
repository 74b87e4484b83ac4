// SQL calculations and conditions (kind 1): calculated columns, check rules
// and defaults of tables of level 5 and above, and conditions such as the
// cursor's SQL filter.  Each keeps its expression tree bound to the
// context it was compiled in and evaluates the tree directly.
//
// Invariants: comparisons behave as in every other clause (prepare options
// 0: whole-text, case-insensitive compare); a condition that failed to
// compile holds no tree, and evaluating it is error 7 with its text.
#pragma once

#include <memory>
#include <string>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/sql/expressions/VlnSqlTree.h"

class TVlnSqlCalculation : public TVlnContextCalculation {
 public:
  TVlnSqlCalculation(TVlnServices* services, std::u16string text)
      : TVlnContextCalculation(services, std::move(text)) {}
  ~TVlnSqlCalculation() override { Reset(); }

  int Kind() const override { return kVlnSqlKind; }
  void Reset() override;
  void Compile(TVlnDbContext* context) override;
  void Evaluate(TVlnDbContext* context, TVlnVariant& value) override;

  const TVlnExpression* Expression() const { return expression_.get(); }

 private:
  std::unique_ptr<TVlnExpression> expression_;
};

class TVlnSqlCondition : public TVlnContextCondition {
 public:
  TVlnSqlCondition(TVlnServices* services, std::u16string text) : TVlnContextCondition(services, std::move(text)) {}
  // The copy reads the same accessors as the original.
  TVlnSqlCondition(const TVlnSqlCondition& other);
  ~TVlnSqlCondition() override { Reset(); }

  int Kind() const override { return kVlnSqlKind; }
  std::unique_ptr<TVlnCondition> Clone() const override;
  void Reset() override;
  void Compile(TVlnDbContext* context) override;
  bool Evaluate(TVlnDbContext* context) override;

  TVlnSearchCondition* Condition() const { return condition_.get(); }

 private:
  std::unique_ptr<TVlnSearchCondition> condition_;
};

// The native text of an SQL search condition for the table in the context,
// for the language's coder (the cursor's SQL filter): parsed, flattened and
// prepared with lenient literals, plus case-insensitive and partial
// comparison when asked.  Raises ESqlParser or EVlnEngine.
std::u16string VlnSqlConditionToNative(TVlnDbContext& context, const std::u16string& text, bool ignoreCase,
                                       bool partial);

// A table check rule from a parsed CHECK clause: on tables of levels 1 to 4
// the condition's native text, as a condition of the language; on any other
// level its SQL text, as an SQL condition.  nullptr, with error 187
// recorded, when the kind has no factory.
std::unique_ptr<TVlnCheckDef> VlnMakeCheckDef(const std::string& name, TVlnSearchCondition& condition, int level,
                                              TVlnServices* services);
