// The function nodes of the SQL tree: the standard functions with their
// fixed ids (and CAST and PICK), calls of the language's built-in functions,
// user aggregates (classes of the language), and the CASE operand.
//
// Invariants: every function computes through the language's own routine
// of the same name (language/functions), so SQL and the language agree
// exactly; routines run as executing code, so functions that check their
// arguments only when executing check them here.  A NULL argument gives
// NULL (except where an aggregate skips it).  Aggregates keep their
// accumulator in the node: ResetAggregates, Accumulate per row, Evaluate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expressions/VlnSqlTree.h"

namespace SqlFunctionId {
constexpr uint8_t Max = 1, Min = 2, MaxN = 3, MinN = 4, First = 5, Last = 6, Avg = 7, Sum = 8, Ceiling = 9,
                  Count = 10, Pick = 11, Upper = 12, Lower = 13, Extract = 14, Year = 15, Month = 16, Day = 17,
                  WeekDay = 18, WeekDayName = 19, Hour = 20, Millisecond = 21, Minute = 22, Second = 23, Week = 24,
                  Floor = 25, FullTextRank = 26, Log = 27, MakeDate = 28, MakeDateTime = 29, MakeTime = 30,
                  Substring = 31, Trim = 32, TrimBoth = 33, TrimLeading = 34, TrimTrailing = 35, Cast = 36,
                  CharLength = 37, Sin = 38, Cos = 39, ArcTan = 40, Exp = 41, Frac = 42, Int = 43, Sqrt = 44,
                  LikePrefix = 45, LikeUpperBound = 46, Len = 47, CurrentDate = 48, CurrentTime = 49,
                  CurrentTimeStamp = 50;
}

class TVlnFunction : public TObject {
 public:
  TVlnFunction() = default;
  TVlnFunction(const TVlnFunction& other);

  TVlnSqlRuntime Runtime;
  uint8_t ResultType = kSqlTypeUnknown;
  std::vector<std::unique_ptr<TVlnExpression>> Arguments;

  void AddArgument(std::unique_ptr<TVlnExpression> argument) { Arguments.push_back(std::move(argument)); }
  TVlnExpression& GetArgument(size_t i) const { return *Arguments.at(i); }
  size_t ArgumentCount() const { return Arguments.size(); }
  // Each argument into its own value; false, with value NULL, at the first
  // NULL.
  bool EvaluateArguments(TVlnVariant& value, TVlnSqlPosition& position);
  void CollectTableNames(std::vector<std::u16string>& names) const;
  std::u16string JoinedArguments(bool sql, const char16_t* separator);

  virtual bool CanBeConstant() const { return true; }
  virtual bool IsConstant() const;
  virtual bool IsAggregate() const { return false; }
  virtual void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) = 0;
  virtual std::u16string GetNativeText() = 0;
  virtual std::u16string GetSqlText() const = 0;
  virtual std::unique_ptr<TVlnFunction> Clone() const = 0;
  virtual bool Equals(const TVlnFunction& other) const;
  virtual void Prepare(TVlnSqlBinding& binding);
  virtual void ResetAggregates();
  virtual void Accumulate(TVlnSqlPosition& position);
  virtual void Accept(TVlnSyntaxNodeVisitor& visitor);
  virtual void RenameQualifier(const std::u16string& oldName, const std::u16string& newName);
  virtual void MarkOuterReferences();
};

class TSqlStdFunction : public TVlnFunction {
 public:
  explicit TSqlStdFunction(uint8_t id) : Id(id) {}
  TSqlStdFunction(const TSqlStdFunction& other);
  uint8_t Id;
  bool Distinct = false;  // COUNT(DISTINCT a): each value once
  TVlnVariant Accumulator;
  TVlnVariant Counter;
  // MAXN and MINN: the group's values; COUNT(DISTINCT): its distinct
  // values, in the engine's order.
  std::vector<TVlnVariant> Seen;

  bool CanBeConstant() const override;
  bool IsAggregate() const override;
  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) override;
  std::u16string GetNativeText() override;
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFunction> Clone() const override { return std::make_unique<TSqlStdFunction>(*this); }
  bool Equals(const TVlnFunction& other) const override;
  void Prepare(TVlnSqlBinding& binding) override;
  void ResetAggregates() override;
  void Accumulate(TVlnSqlPosition& position) override;
  // A stateful aggregate takes one row's argument value, not NULL.
  void AccumulateValue(const TVlnVariant& value) { AccumulateValueInto(Accumulator, Counter, Seen, value); }
  // The same on a state kept outside the function (a group's), and that
  // state as ResetAggregates leaves the function's own.
  void AccumulateValueInto(TVlnVariant& accumulator, TVlnVariant& counter, std::vector<TVlnVariant>& seen,
                           const TVlnVariant& value) const;
  void ResetState(TVlnVariant& accumulator, TVlnVariant& counter, std::vector<TVlnVariant>& seen) const;

 private:
  void EvaluateScalar(TVlnVariant& value);
};

// CAST(a AS type): the target's SQL type code and length.
class TSqlCastFunction : public TSqlStdFunction {
 public:
  TSqlCastFunction() : TSqlStdFunction(SqlFunctionId::Cast) {}
  uint8_t TargetSqlType = 0;
  int32_t TargetLength = 0;

  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) override;
  std::u16string GetNativeText() override;
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFunction> Clone() const override { return std::make_unique<TSqlCastFunction>(*this); }
  bool Equals(const TVlnFunction& other) const override;
  void Prepare(TVlnSqlBinding& binding) override;
};

// PICK(a FROM condition): the value of a in the group's first row where the
// condition holds.
class TSqlPickFunction : public TSqlStdFunction {
 public:
  TSqlPickFunction() : TSqlStdFunction(SqlFunctionId::Pick) {}
  TSqlPickFunction(const TSqlPickFunction& other);
  std::unique_ptr<TVlnSearchCondition> Condition;

  std::u16string GetNativeText() override;
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFunction> Clone() const override { return std::make_unique<TSqlPickFunction>(*this); }
  bool Equals(const TVlnFunction& other) const override;
  void Prepare(TVlnSqlBinding& binding) override;
  void Accumulate(TVlnSqlPosition& position) override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName) override;
};

// A built-in function of the language called from SQL.
class TVlnCoreFunction : public TVlnFunction {
 public:
  TVlnCoreFunction(uint8_t group, uint8_t code) : Group(group), Code(code) {}
  uint8_t Group;
  uint8_t Code;
  // CurrentRecordId: the table named, once Prepare made it a slot number.
  std::u16string TableName;

  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) override;
  std::u16string GetNativeText() override;
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFunction> Clone() const override { return std::make_unique<TVlnCoreFunction>(*this); }
  bool Equals(const TVlnFunction& other) const override;
  void Prepare(TVlnSqlBinding& binding) override;
  // The name SQL writes: the vocabulary's, "ASCII" for Ascii.
  std::u16string Name() const;
  // The fewest arguments a call may give (Round: one).
  static int MinimumArguments(uint8_t group, uint8_t code, int declared);
};

// An aggregate written as a class of the language.
class TSqlUserAggregate : public TVlnFunction {
 public:
  TSqlUserAggregate(uint8_t resultType, int classId) : ClassId(classId) { ResultType = resultType; }
  int ClassId;

  bool IsAggregate() const override { return true; }
  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) override;
  std::u16string GetNativeText() override { return GetSqlText(); }
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFunction> Clone() const override { return std::make_unique<TSqlUserAggregate>(*this); }
  bool Equals(const TVlnFunction& other) const override;
};

class TVlnSqlCaseOperation : public TVlnFactor {
 public:
  TVlnSqlCaseOperation() = default;
  TVlnSqlCaseOperation(const TVlnSqlCaseOperation& other);
  std::vector<std::unique_ptr<TVlnSearchCondition>> Conditions;
  std::vector<std::unique_ptr<TVlnExpression>> Results;  // one per WHEN, then ELSE
  TVlnSqlRuntime Runtime;

  void AddCondition(std::unique_ptr<TVlnSearchCondition> c) { Conditions.push_back(std::move(c)); }
  void AddResult(std::unique_ptr<TVlnExpression> r) { Results.push_back(std::move(r)); }
  bool HasElse() const { return Results.size() > Conditions.size(); }

  bool IsCase() const override { return true; }
  bool IsAggregate() const override;
  void GetTableNames(std::vector<std::u16string>& names) const override;
  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) override;
  std::u16string GetNativeText() override;
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFactor> Clone() const override { return std::make_unique<TVlnSqlCaseOperation>(*this); }
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  bool Equals(const TVlnFactor& other) const override;
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName) override;
  void MarkOuterReferences() override;
  void Prepare(TVlnSqlBinding& binding) override;
  void ResetAggregates() override;
  void Accumulate(TVlnSqlPosition& position) override;
};
