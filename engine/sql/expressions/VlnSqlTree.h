// The expression tree of SQL: value expressions (sums of products of
// operands) and search conditions (OR chains of AND chains of predicates),
// as the parser builds them, bound once to a database context by Prepare,
// evaluated any number of times in three-valued logic, and rendered as SQL
// text or as condition text of the language.
//
// Invariants:
// - Every node owns its children; chains are vectors (a chain of any length
//   is freed without recursion), nesting depth is bounded by the parser.
// - Types start as kSqlTypeUnknown; Prepare fixes them.  A tree is
//   evaluated by one caller at a time (each node keeps its scratch values).
// - Truth: AND is false when any side is false, true when all are true,
//   unknown otherwise; OR is true when any side is true, false when all
//   are false, unknown otherwise; IN is true when an item matches, unknown
//   when none matches and a null took part, false otherwise; NOT keeps
//   unknown.  LIKE never yields unknown.
// - SQL text parses back into an equal tree: quotes in string literals are
//   doubled and every literal keeps the type it was written with.
// - Failures raise EVlnEngine; nothing is caught inside the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"
#include "foundation/hvObject.h"

class TVlnAccessor;
class TVlnDbContext;
class TVlnCoreSolver;
class TVlnServices;
class TVlnFunction;
class TVlnSearchCondition;
class TVlnSimpleFactor;
class TVlnExpression;

constexpr uint8_t kSqlTypeUnknown = 157;
constexpr uint8_t kSqlTypeNull = 255;

// Prepare options.
constexpr uint8_t kSqlLenientLiterals = 1;
constexpr uint8_t kSqlIgnoreCase = 2;
constexpr uint8_t kSqlPartialCompare = 4;
constexpr uint8_t kSqlLanguageWildcards = 8;

// Truth values of a predicate.
constexpr uint8_t kSqlFalse = 0;
constexpr uint8_t kSqlTrue = 1;
constexpr uint8_t kSqlUnknown = 2;

// Predicate kinds.
namespace SqlPredicate {
constexpr uint8_t IsNull = 1;
constexpr uint8_t IsNotNull = 2;
constexpr uint8_t Equal = 3;
constexpr uint8_t EqualOrBothNull = 4;
constexpr uint8_t NotEqual = 5;
constexpr uint8_t Less = 6;
constexpr uint8_t LessEqual = 7;
constexpr uint8_t Greater = 8;
constexpr uint8_t GreaterEqual = 9;
constexpr uint8_t In = 10;
constexpr uint8_t Between = 11;
constexpr uint8_t Like = 12;
constexpr uint8_t Has = 13;
constexpr uint8_t Contains = 14;
constexpr uint8_t FullTextRank = 15;
constexpr uint8_t Exists = 16;
}  // namespace SqlPredicate

uint8_t VlnSqlNegatedPredicate(uint8_t kind);
uint8_t VlnSqlSwappedPredicate(uint8_t kind);

// A named parameter or the column of an enclosing query.
class TVlnSqlVariable : public TObject {
 public:
  explicit TVlnSqlVariable(std::string name) : Name(std::move(name)) {}
  std::string Name;
  uint8_t ColumnType = kSqlTypeUnknown;  // of the column it stands for
  std::u16string ColumnName;             // that column's name, for messages
  TVlnVariant Value;                     // type 0 until given
};

class TVlnSqlVariableList : public TObject {
 public:
  // First match, case-insensitive by the engine's collation; nullptr.
  TVlnSqlVariable* FindByName(const std::string& name) const;
  TVlnSqlVariable* Add(const std::string& name);
  std::vector<std::unique_ptr<TVlnSqlVariable>> Items;
};

// What Prepare binds a tree to.  The resolver answers the variable of an
// outer reference, or nullptr when it knows no such column.
using TVlnSqlOuterResolver =
    std::function<TVlnSqlVariable*(TObject* command, TVlnSimpleFactor& factor, const std::u16string& name)>;

struct TVlnSqlBinding {
  TVlnDbContext* Context = nullptr;
  uint8_t Options = 0;
  TVlnSqlOuterResolver Resolver;
  TObject* Command = nullptr;
  TVlnSqlVariableList* Variables = nullptr;
  // Filled by the first Prepare from the context's session.
  TVlnServices* Services = nullptr;
  TVlnCoreSolver* Solver = nullptr;
};

// Runs the tree's value operations: arithmetic, comparison and conversion
// of the language, statuses turned into engine errors.
struct TVlnSqlRuntime {
  TVlnServices* Services = nullptr;
  TVlnCoreSolver* Solver = nullptr;
  char DecimalSeparator = ',';
  uint8_t Options = 0;
};

// The highest context position an outcome depends on: rows of tables at
// higher positions cannot change it, so a plan may advance the table at
// that position at once.  kSqlNoPosition: no table read.
using TVlnSqlPosition = int16_t;
constexpr TVlnSqlPosition kSqlNoPosition = 32767;

inline void VlnSqlNotePosition(TVlnSqlPosition& tracker, TVlnSqlPosition at) {
  if (at != kSqlNoPosition && (tracker == kSqlNoPosition || at > tracker)) tracker = at;
}

class TVlnSyntaxNodeVisitor {
 public:
  virtual ~TVlnSyntaxNodeVisitor() = default;
  // false stops the walk below this node.
  virtual bool Visit(TObject& node) = 0;
};

// ---------------------------------------------------------------------------
// Operands.

class TVlnFactor : public TObject {
 public:
  uint8_t Sign = 0;  // 0 none, 1 "-", 2 "+"
  TVlnVariant Value;
  uint8_t Type = kSqlTypeUnknown;

  virtual bool IsAggregate() const { return false; }
  virtual bool IsColumn() const { return false; }
  virtual bool IsConstant() const { return false; }
  virtual bool IsFunction() const { return false; }
  virtual bool IsParameter() const { return false; }
  virtual bool IsCase() const { return false; }
  virtual bool IsLiteral() const { return false; }
  virtual bool IsOuterReference() const { return false; }
  virtual void GetTableNames(std::vector<std::u16string>& names) const = 0;
  virtual void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) = 0;
  virtual std::u16string GetNativeText() = 0;
  virtual std::u16string GetSqlText() const = 0;
  virtual std::unique_ptr<TVlnFactor> Clone() const = 0;
  virtual void Accept(TVlnSyntaxNodeVisitor& visitor) = 0;
  virtual bool Equals(const TVlnFactor& other) const = 0;
  virtual void RenameQualifier(const std::u16string& oldName, const std::u16string& newName) = 0;
  virtual void MarkOuterReferences() {}
  virtual void Prepare(TVlnSqlBinding& binding) = 0;
  virtual void ResetAggregates() {}
  virtual void Accumulate(TVlnSqlPosition& position) { (void)position; }

 protected:
  TVlnFactor() = default;
  TVlnFactor(const TVlnFactor& other) : TObject(), Sign(other.Sign), Value(other.Value), Type(other.Type) {}
  // The sign "-" applied to an evaluated value.
  void ApplySign(TVlnVariant& value) const;
  std::u16string SignText() const;
};

namespace SqlFactorKind {
constexpr uint8_t Empty = 0;
constexpr uint8_t Function = 1;
constexpr uint8_t SubExpression = 2;
constexpr uint8_t Literal = 3;
constexpr uint8_t Column = 4;
constexpr uint8_t Parameter = 5;
constexpr uint8_t OuterReference = 6;
}  // namespace SqlFactorKind

class TVlnSimpleFactor : public TVlnFactor {
 public:
  TVlnSimpleFactor() = default;
  TVlnSimpleFactor(const TVlnSimpleFactor& other);
  ~TVlnSimpleFactor() override;

  static std::unique_ptr<TVlnSimpleFactor> CreateLiteral(std::u16string text, uint8_t columnType);
  void SetLiteral(std::u16string text, uint8_t columnType);
  void SetColumn(std::u16string name, size_t qualifierLength = 0);
  void SetParameter(std::string name);
  void SetSubExpression(std::unique_ptr<TVlnExpression> expression);
  void SetFunction(std::unique_ptr<TVlnFunction> function);
  void SetVariableList(TVlnSqlVariableList* list) { VariableList = list; }
  // Changes a literal's type (a function converting its argument).
  void SetType(uint8_t type) { Type = type; }
  // A literal or parameter takes the column of a single column reference.
  void BorrowColumn(const TVlnSimpleFactor& column);
  int GetTableSlot() const;

  bool IsAggregate() const override;
  bool IsColumn() const override { return Kind == SqlFactorKind::Column; }
  bool IsConstant() const override;
  bool IsFunction() const override { return Kind == SqlFactorKind::Function; }
  bool IsParameter() const override { return Kind == SqlFactorKind::Parameter; }
  bool IsLiteral() const override { return Kind == SqlFactorKind::Literal; }
  bool IsOuterReference() const override { return Kind == SqlFactorKind::OuterReference; }
  void GetTableNames(std::vector<std::u16string>& names) const override;
  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position) override;
  std::u16string GetNativeText() override;
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnFactor> Clone() const override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  bool Equals(const TVlnFactor& other) const override;
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName) override;
  void MarkOuterReferences() override;
  void Prepare(TVlnSqlBinding& binding) override;
  void ResetAggregates() override;
  void Accumulate(TVlnSqlPosition& position) override;

  TVlnSqlVariableList* VariableList = nullptr;  // not owned
  uint8_t Kind = SqlFactorKind::Empty;
  std::u16string NameText;   // literal text or column reference
  size_t QualifierLength = 0;  // of a column reference "qualifier.column"; 0 without
  uint8_t WrittenType = 0;   // a literal's type as written (SQL text)
  std::string ParameterName;
  std::unique_ptr<TVlnExpression> SubExpression;
  std::unique_ptr<TVlnFunction> Function;
  TVlnSqlVariable* Variable = nullptr;  // not owned
  TVlnAccessor* Accessor = nullptr;     // not owned
  int16_t ContextPosition = 0;
  int16_t ColumnNumber = 0;
  uint8_t Nullable = 0;
  TVlnSqlRuntime Runtime;

 private:
  void PrepareLiteral(TVlnSqlBinding& binding);
  void PrepareColumn(TVlnSqlBinding& binding);
  void PrepareParameter(TVlnSqlBinding& binding);
  void PrepareOuterReference(TVlnSqlBinding& binding);
  std::u16string NativeLiteral();
  bool literalConverted_ = false;
};

// ---------------------------------------------------------------------------
// Products and sums.

class TVlnTerm : public TObject {
 public:
  TVlnTerm() = default;
  TVlnTerm(const TVlnTerm& other);
  // Operators[i] joins Factors[i] and Factors[i + 1]: 0 "*", 1 "/", 2 DIV,
  // 3 MOD.
  std::vector<std::unique_ptr<TVlnFactor>> Factors;
  std::vector<uint8_t> Operators;
  uint8_t Type = kSqlTypeUnknown;
  TVlnSqlRuntime Runtime;
  TVlnVariant Scratch;

  void Prepare(TVlnSqlBinding& binding);
  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position);
  bool Equals(const TVlnTerm& other) const;
};

class TVlnExpression : public TObject {
 public:
  TVlnExpression() = default;
  TVlnExpression(const TVlnExpression& other);
  // A sum of one operand.
  explicit TVlnExpression(std::unique_ptr<TVlnFactor> factor);

  // Operators[i] joins Terms[i] and Terms[i + 1]: 0 "+", 1 "-".
  std::vector<std::unique_ptr<TVlnTerm>> Terms;
  std::vector<uint8_t> Operators;
  uint8_t Type = kSqlTypeUnknown;
  TVlnVariant Value;  // a function's argument or a CASE branch lands here
  TVlnSqlRuntime Runtime;

  void Prepare(TVlnSqlBinding& binding);
  // With a fresh position tracker.
  void Evaluate(TVlnVariant& value);
  void Evaluate(TVlnVariant& value, TVlnSqlPosition& position);
  std::u16string GetSqlText() const;
  std::u16string GetNativeText();
  std::unique_ptr<TVlnExpression> Clone() const { return std::make_unique<TVlnExpression>(*this); }
  bool Equals(const TVlnExpression& other) const;
  void Accept(TVlnSyntaxNodeVisitor& visitor);
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName);
  void MarkOuterReferences();
  // Sorted qualifiers without duplicates, joined with ",".
  std::u16string GetTableNames() const;
  void CollectTableNames(std::vector<std::u16string>& names) const;
  bool IsConstant() const;
  bool IsAggregate() const;
  bool IsSimpleColumn() const;
  bool IsLoneValue() const;
  // The single operand of a one-operand expression, else nullptr.
  TVlnFactor* LoneFactor() const;
  void ResetAggregates();
  void Accumulate(TVlnSqlPosition& position);
};

// ---------------------------------------------------------------------------
// Conditions.

class TVlnBooleanFactor : public TObject {
 public:
  TVlnBooleanFactor() = default;
  TVlnBooleanFactor(const TVlnBooleanFactor& other);
  ~TVlnBooleanFactor() override;

  TVlnSqlRuntime Runtime;
  std::unique_ptr<TVlnExpression> Right;  // BETWEEN: the upper bound
  std::unique_ptr<TVlnExpression> Low;    // BETWEEN only
  std::vector<std::unique_ptr<TVlnExpression>> ValueSet;  // IN (...)
  std::unique_ptr<TVlnSearchCondition> Nested;
  TVlnVariant LeftValue, RightValue;
  uint8_t Options = 0;
  uint8_t Not = 0;
  uint8_t Kind = SqlPredicate::Equal;
  char16_t Escape = 0;
  std::unique_ptr<TVlnExpression> Left;

  virtual std::u16string GetNativeText();
  virtual std::u16string GetSqlText() const;
  // The truth value; position notes the highest context position read.
  virtual uint8_t EvaluateThreeValued(TVlnSqlPosition& position);
  virtual std::unique_ptr<TVlnBooleanFactor> Clone() const;
  virtual void RenameQualifier(const std::u16string& oldName, const std::u16string& newName);
  virtual void Prepare(TVlnSqlBinding& binding);
  virtual void Flatten();
  virtual void Accept(TVlnSyntaxNodeVisitor& visitor);
  bool Equals(const TVlnBooleanFactor& other) const;

 private:
  uint8_t Compare(uint8_t kind, const TVlnVariant& left, const TVlnVariant& right) const;
  bool LikeMatches() const;
};

class TVlnBooleanTerm : public TObject {
 public:
  TVlnBooleanTerm() = default;
  TVlnBooleanTerm(const TVlnBooleanTerm& other);
  std::vector<std::unique_ptr<TVlnBooleanFactor>> Predicates;  // AND chain
};

class TVlnSearchCondition : public TObject {
 public:
  TVlnSearchCondition() = default;
  TVlnSearchCondition(const TVlnSearchCondition& other);
  // One predicate.
  explicit TVlnSearchCondition(std::unique_ptr<TVlnBooleanFactor> predicate);

  std::vector<std::unique_ptr<TVlnBooleanTerm>> Terms;  // OR chain

  void Prepare(TVlnSqlBinding& binding);
  // -1 when true, else the position the outcome depends on.
  TVlnSqlPosition Evaluate();
  bool IsTrue() { return Evaluate() == -1; }
  uint8_t EvaluateThreeValued(TVlnSqlPosition& position);
  std::u16string GetSqlText() const;
  std::u16string GetNativeText();
  void Flatten();
  std::unique_ptr<TVlnSearchCondition> Clone() const { return std::make_unique<TVlnSearchCondition>(*this); }
  bool Equals(const TVlnSearchCondition& other) const;
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName);
  void Accept(TVlnSyntaxNodeVisitor& visitor);
};

// A name as SQL text: a plain identifier as it is, anything else quoted.
std::u16string VlnSqlNameText(const std::u16string& name);

// A literal text as a value of a column type; lenient tries the platform's
// forms after the engine's.  Raises 44, 46, 50, 137, 140, 158.
void VlnSqlLiteralToValue(const std::u16string& text, uint8_t columnType, bool lenient, TVlnVariant& value,
                          TVlnAccessor* accessor = nullptr, int column = 0);

// Prepares an operand compared with an expression another query has bound
// (the first column of a sub-query): prepared as the left side of a
// comparison with that expression would be, a lone literal or parameter read
// in the column's type, and the two types refused with error 44 when they do
// not compare.
void VlnSqlPrepareComparedOperand(TVlnExpression& operand, TVlnExpression& bound, TVlnSqlBinding& binding);
