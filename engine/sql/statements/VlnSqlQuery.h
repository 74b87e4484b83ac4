// The query model: a query is a chain of set operations (UNION and EXCEPT
// lean to the right, INTERSECT binds tighter) over table primitives, each a
// SELECT block, a named table or a parenthesised chain, and an ORDER BY
// list.  Also here: the FROM items with their joins, sort specifications,
// and the two predicates that need a query or a table (sub-query
// comparisons and the full-text predicate).
//
// Invariants:
// - Every node owns its children; copies are deep.
// - Each node renders SQL text that the parser reads back into a node that
//   renders the same text.
// - A table reference is either a table (TableName, Alias) or a join (both
//   operands and the ON condition present, JoinKind 1 to 4).
// - Elements and Aliases of a select expression have the same length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/statements/VlnSqlCommand.h"
#include "engine/sql/expressions/VlnSqlTree.h"

class TVlnAccessor;
class TVlnFulltextResult;
class TVlnRelation;
class TVlnSqlQuery;
class TVlnSqlTableExpression;

namespace SqlJoin {
constexpr uint8_t None = 0;
constexpr uint8_t Inner = 1;
constexpr uint8_t LeftOuter = 2;
constexpr uint8_t RightOuter = 3;
constexpr uint8_t FullOuter = 4;
}  // namespace SqlJoin

class TVlnSqlSortSpecification : public TObject {
 public:
  TVlnSqlSortSpecification() = default;
  TVlnSqlSortSpecification(const TVlnSqlSortSpecification&) = default;
  std::string Name;  // column, or qualifier "." column
  size_t QualifierLength = 0;  // of a qualified Name; 0 without
  bool Ascending = true;

  std::u16string GetSqlText() const;
  // "{Name}", "-" before it when descending.
  std::string GetIndexText() const;
  // Replaces a leading "old." by "new." (case-sensitive).
  void ReplaceQualifier(const std::string& oldName, const std::string& newName);
};

class TVlnSqlSortSpecificationList : public TObject {
 public:
  TVlnSqlSortSpecificationList() = default;
  TVlnSqlSortSpecificationList(const TVlnSqlSortSpecificationList& other);
  TVlnSqlSortSpecificationList& operator=(TVlnSqlSortSpecificationList&&) = default;
  void Add(std::unique_ptr<TVlnSqlSortSpecification> item) { Items.push_back(std::move(item)); }
  int GetCount() const { return static_cast<int>(Items.size()); }
  TVlnSqlSortSpecification& GetItem(int i) const { return *Items.at(static_cast<size_t>(i)); }
  // The items' index texts joined with ", ".
  std::string GetIndexText() const;
  std::vector<std::unique_ptr<TVlnSqlSortSpecification>> Items;
};

class TVlnSqlTableReference : public TObject {
 public:
  explicit TVlnSqlTableReference(std::string tableName = std::string()) : TableName(std::move(tableName)) {}
  // A join node over two operands.
  TVlnSqlTableReference(uint8_t joinKind, std::unique_ptr<TVlnSqlTableReference> left,
                        std::unique_ptr<TVlnSqlTableReference> right, std::unique_ptr<TVlnSearchCondition> on);
  TVlnSqlTableReference(const TVlnSqlTableReference& other);

  std::string Alias;         // correlation name; empty for a join
  std::string InternalName;  // name in the session when not empty
  bool IsJoin = false;
  std::string TableName;  // as written; empty for a join
  uint8_t JoinKind = SqlJoin::None;
  std::unique_ptr<TVlnSqlTableReference> Left, Right;
  std::unique_ptr<TVlnSearchCondition> OnCondition;

  bool UsesTable(const std::string& name) const;
  std::string GetTableName() const { return InternalName.empty() ? TableName : InternalName; }
  std::string GetTableNames() const;
  std::string GetCorrelationNames() const;
  std::string GetLookupNames() const;
  std::u16string GetSqlText() const;
  void ReplaceQualifier(const std::string& oldName, const std::string& newName);
  void Bind(TVlnSqlBinding& binding);
  void Accept(TVlnSyntaxNodeVisitor& visitor);
  void SetLeft(std::unique_ptr<TVlnSqlTableReference> left) { Left = std::move(left); }
  // Exchanges the operands; a left outer join becomes right outer and back.
  void Swap();
};

class TVlnSqlTableReferenceList : public TObject {
 public:
  TVlnSqlTableReferenceList() = default;
  TVlnSqlTableReferenceList(const TVlnSqlTableReferenceList& other);
  void Add(std::unique_ptr<TVlnSqlTableReference> item) { Items.push_back(std::move(item)); }
  int GetCount() const { return static_cast<int>(Items.size()); }
  TVlnSqlTableReference& GetItem(int i) const { return *Items.at(static_cast<size_t>(i)); }
  std::string GetTableNames() const;
  std::string GetCorrelationNames() const;
  std::string GetLookupNames() const;
  std::vector<std::unique_ptr<TVlnSqlTableReference>> Items;
};

// An operand of the set operations.
class TVlnSqlTablePrimitive : public TObject {
 public:
  std::string Name;

  virtual std::string GetTableNames() const = 0;
  virtual std::string GetCorrelationNames() const = 0;
  virtual std::string GetQualifiedTableNames() const = 0;
  virtual std::string GetName() const { return Name; }
  virtual std::u16string GetSqlText() const = 0;
  virtual bool IsNamedTable() const = 0;
  virtual std::unique_ptr<TVlnSqlTablePrimitive> Clone() const = 0;
  virtual void Complete() = 0;
  virtual void Accept(TVlnSyntaxNodeVisitor& visitor) = 0;
  virtual void PrepareExpressions(TVlnDbContext* context, uint8_t mode) = 0;
  virtual void Bind(TVlnSqlBinding& binding) = 0;
  virtual void ResolveAliases() = 0;
};

// TABLE name, or a parenthesised table expression.
class TVlnSqlTableSimplePrimitive : public TVlnSqlTablePrimitive {
 public:
  explicit TVlnSqlTableSimplePrimitive(std::string tableName = std::string()) : TableName(std::move(tableName)) {}
  // Copies TableName, Alias and the inner table expression.
  TVlnSqlTableSimplePrimitive(const TVlnSqlTableSimplePrimitive& other);
  ~TVlnSqlTableSimplePrimitive() override;

  std::string TableName;  // empty for a parenthesised expression
  std::string Alias;
  std::unique_ptr<TVlnSqlTableExpression> TableExpression;

  void SetTableExpression(std::unique_ptr<TVlnSqlTableExpression> expression);
  // Detaches the inner expression and names the table instead.
  std::unique_ptr<TVlnSqlTableExpression> ReplaceByTable(const std::string& name);

  std::string GetTableNames() const override;
  std::string GetCorrelationNames() const override;
  std::string GetQualifiedTableNames() const override;
  std::string GetName() const override { return Name.empty() ? TableName : Name; }
  std::u16string GetSqlText() const override;
  bool IsNamedTable() const override { return !TableName.empty(); }
  std::unique_ptr<TVlnSqlTablePrimitive> Clone() const override;
  void Complete() override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  void PrepareExpressions(TVlnDbContext*, uint8_t) override {}
  void Bind(TVlnSqlBinding&) override {}
  void ResolveAliases() override {}
};

// One item of a select list: an expression, "t.*" (Qualifier only) or "*".
class TVlnSqlSelectElement : public TObject {
 public:
  TVlnSqlSelectElement(std::string qualifier, std::unique_ptr<TVlnExpression> expression)
      : Qualifier(std::move(qualifier)), Expression(std::move(expression)) {}
  TVlnSqlSelectElement(const TVlnSqlSelectElement& other);
  std::string Qualifier;
  std::unique_ptr<TVlnExpression> Expression;

  bool HasQualifier() const { return !Qualifier.empty(); }
  bool HasExpression() const { return Expression != nullptr; }
  bool IsStar() const { return !HasQualifier() && !HasExpression(); }
  std::u16string GetSqlText() const;
  void ReplaceQualifier(const std::string& oldName, const std::string& newName);
};

class TVlnSqlSelectExpression : public TVlnSqlTablePrimitive {
 public:
  explicit TVlnSqlSelectExpression(TVlnLocalSession* session) : Session(session) {}
  // Deep; Top is not copied.
  TVlnSqlSelectExpression(const TVlnSqlSelectExpression& other);

  TVlnLocalSession* Session;  // not owned
  std::vector<std::unique_ptr<TVlnSqlSelectElement>> Elements;
  std::vector<std::string> Aliases;
  TVlnSqlTableReferenceList FromList;
  std::unique_ptr<TVlnSearchCondition> Where;
  std::vector<std::unique_ptr<TVlnExpression>> GroupBy;
  std::unique_ptr<TVlnExpression> RasterFrom, RasterTo, RasterStep;
  std::unique_ptr<TVlnSearchCondition> Having;
  bool Distinct = false;
  int32_t Top = 0;  // 0: no limit

  void AddElement(std::unique_ptr<TVlnSqlSelectElement> element);
  void SetAlias(const std::string& alias, const TVlnSqlSelectElement& element);
  void AddGroupBy(std::unique_ptr<TVlnExpression> expression) { GroupBy.push_back(std::move(expression)); }
  void SetWhere(std::unique_ptr<TVlnSearchCondition> c) { Where = std::move(c); }
  void SetHaving(std::unique_ptr<TVlnSearchCondition> c) { Having = std::move(c); }
  std::unique_ptr<TVlnSearchCondition> TakeWhere() { return std::move(Where); }
  std::unique_ptr<TVlnSearchCondition> TakeHaving() { return std::move(Having); }
  TVlnSqlSelectElement& GetElement(int i) const { return *Elements.at(static_cast<size_t>(i)); }
  int GetElementCount() const { return static_cast<int>(Elements.size()); }
  TVlnExpression& GetGroupByExpression(int i) const { return *GroupBy.at(static_cast<size_t>(i)); }
  int GetGroupByCount() const { return static_cast<int>(GroupBy.size()); }
  // Removes the element and its alias and hands the element over.
  std::unique_ptr<TVlnSqlSelectElement> ExtractElement(int i);
  bool IsAggregated() const;
  bool HasRaster() const { return RasterFrom != nullptr; }
  bool UsesTable(const std::string& name) const;
  void ReplaceQualifier(const std::string& oldName, const std::string& newName);

  std::string GetTableNames() const override { return FromList.GetTableNames(); }
  std::string GetCorrelationNames() const override { return FromList.GetCorrelationNames(); }
  std::string GetQualifiedTableNames() const override { return FromList.GetLookupNames(); }
  std::u16string GetSqlText() const override;
  bool IsNamedTable() const override { return false; }
  std::unique_ptr<TVlnSqlTablePrimitive> Clone() const override;
  void Complete() override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  void PrepareExpressions(TVlnDbContext* context, uint8_t mode) override;
  void Bind(TVlnSqlBinding& binding) override;
  void ResolveAliases() override;
};

// INTERSECT chain.
class TVlnSqlTableTerm : public TObject {
 public:
  explicit TVlnSqlTableTerm(std::unique_ptr<TVlnSqlTablePrimitive> primitive) : Primitive(std::move(primitive)) {}
  TVlnSqlTableTerm(const TVlnSqlTableTerm& other);
  std::unique_ptr<TVlnSqlTablePrimitive> Primitive;
  std::unique_ptr<TVlnSqlTableTerm> Next;  // the INTERSECT operand
  bool All = false;
  std::unique_ptr<std::vector<std::string>> CorrespondingColumns;

  void SetNext(std::unique_ptr<TVlnSqlTableTerm> next) { Next = std::move(next); }
  void CreateCorrespondingColumns() { CorrespondingColumns = std::make_unique<std::vector<std::string>>(); }
  std::string GetTableNames() const;
  std::string GetCorrelationNames() const;
  std::string GetQualifiedTableNames() const;
  std::u16string GetSqlText() const;
  void Complete();
};

// UNION and EXCEPT chain.
class TVlnSqlTableExpression : public TObject {
 public:
  explicit TVlnSqlTableExpression(std::unique_ptr<TVlnSqlTableTerm> term) : Term(std::move(term)) {}
  TVlnSqlTableExpression(const TVlnSqlTableExpression& other);
  std::unique_ptr<TVlnSqlTableTerm> Term;
  std::unique_ptr<TVlnSqlTableExpression> Next;
  bool IsUnion = true;  // false: EXCEPT
  bool All = false;
  std::unique_ptr<std::vector<std::string>> CorrespondingColumns;

  void SetNext(std::unique_ptr<TVlnSqlTableExpression> next) { Next = std::move(next); }
  void CreateCorrespondingColumns() { CorrespondingColumns = std::make_unique<std::vector<std::string>>(); }
  bool IsSingleSelect() const;
  bool IsSingleNamedTable() const;
  // Calls the function with every primitive of both chains, in order.
  void ForEachPrimitive(const std::function<void(TVlnSqlTablePrimitive&)>& f) const;
  std::string GetTableNames() const;
  std::string GetCorrelationNames() const;
  std::string GetQualifiedTableNames() const;
  std::u16string GetSqlText() const;
  void Complete();
  void Accept(TVlnSyntaxNodeVisitor& visitor);
};

class TVlnSqlQuery : public TVlnSqlCommand {
 public:
  TVlnSqlQuery(TVlnLocalSession* session, TVlnSqlCommand* parent, std::unique_ptr<TVlnSqlTableExpression> expression);
  // A deep copy that is not bound and has no parent.
  std::unique_ptr<TVlnSqlQuery> Clone() const;

  TVlnSqlCommand* Parent;                  // not owned
  TVlnSqlVariableList* Variables = nullptr;  // not owned
  std::unique_ptr<TVlnSqlTableExpression> TableExpression;
  TVlnSqlSortSpecificationList SortSpecifications;
  TVlnRelation* ResultRelation = nullptr;  // not owned
  std::function<void()> RecalculateHandler;

  void SetParent(TVlnSqlCommand* parent) { Parent = parent; }
  void SetResultRelation(TVlnRelation* relation) { ResultRelation = relation; }
  void SetVariables(TVlnSqlVariableList* variables) { Variables = variables; }
  bool IsCorrelated();
  bool NeedsRecalculation() const { return needsRecalculation_; }
  void MarkForRecalculation() { needsRecalculation_ = true; }
  void Recalculate();
  // Correlation names become lookup names throughout the select blocks and
  // in the sort specifications.
  void ResolveSortQualifiers();

  std::string GetTableNames() const override;
  std::string GetCorrelationNames() const override;
  std::u16string GetSqlText() const override;
  bool UsesTable(const std::string& name) const override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  TVlnSqlVariable* ResolveOuterReference(TObject* requester, TVlnSimpleFactor& factor,
                                         const std::u16string& name) override;
  void PrepareExpressions(TVlnDbContext* context, uint8_t mode) override;
  TVlnSqlCommand* Bind(TVlnDbContext* context, uint8_t mode) override;
  void Complete() override;

 private:
  bool needsRecalculation_ = false;
};

// EXISTS, IN with a sub-query, comparisons with ALL, ANY or SOME.  The
// predicate keeps its sub-query until the statement's command list takes it.
//
// Prepare turns IN, ANY, SOME and ALL into EXISTS over the sub-query with
// the comparison moved into it.  EXISTS alone is two-valued, so a
// comparison also gets a null probe: the same sub-query restricted to the
// rows where the comparison is unknown (its value or the outer operand is
// NULL).  No match but a non-empty probe makes the predicate unknown, as in
// standard SQL: x NOT IN a sub-query that yields a NULL selects no row.
//
// An IN, = ANY or <> ALL whose sub-query reads nothing of the enclosing
// query is not rewritten (RunsOnce): the sub-query runs once per statement
// and each outer value is looked up among its first column's values, held
// sorted until the sub-query runs again.
class TVlnSqlSubQueryComparison : public TVlnBooleanFactor {
 public:
  TVlnSqlSubQueryComparison() = default;
  TVlnSqlSubQueryComparison(const TVlnSqlSubQueryComparison& other);
  bool AllFlag = false;
  bool RunsOnce = false;
  std::unique_ptr<TVlnSqlQuery> Query;
  TVlnRelation* ResultRelation = nullptr;  // not owned
  std::unique_ptr<TVlnSqlQuery> NullProbe;     // after the rewriting, or none
  TVlnRelation* NullResultRelation = nullptr;  // not owned

  void SetAllFlag(bool all) { AllFlag = all; }
  void SetQuery(std::unique_ptr<TVlnSqlQuery> query) { Query = std::move(query); }
  // The session's relation of that name, or none.
  void SetResultRelation(TVlnLocalSession* session, const std::string& name);
  // IN, ANY, SOME and ALL become EXISTS; nothing for EXISTS and for a
  // comparison that compares rows.  Raises error 25 when the sub-query is
  // not a single SELECT whose first item is an expression.
  void RewriteAsExists();
  // An aggregate compared with IN, ANY, SOME or ALL (in HAVING): its value
  // belongs to the outer group, so the comparison is not moved into the
  // sub-query but made with each value of the sub-query's first column
  // (VlnSqlSubQueryRows.cpp).
  bool ComparesRows() const;
  uint8_t EvaluateOverRows(TVlnSqlPosition& position);
  // An equality with any row (IN, = ANY) or with none (<> ALL): the
  // comparisons a sorted lookup answers.
  bool IsMembership() const;
  // The values held for RunsOnce are stale: the sub-query ran again.
  void ForgetRows();

  std::u16string GetNativeText() override { return u"NOT YET IMPLEMENTED"; }
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnBooleanFactor> Clone() const override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  // Also in the sub-query, where the name is an outer table's.
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName) override;
  void Prepare(TVlnSqlBinding& binding) override;
  uint8_t EvaluateThreeValued(TVlnSqlPosition& position) override;

 private:
  uint8_t EvaluateOnce(TVlnSqlPosition& position);
  void HoldRows();
  // The sub-query's first-column values other than NULL, sorted, and
  // whether it yielded any row and any NULL; valid while heldValid_.
  std::vector<TVlnVariant> heldValues_;
  bool heldAnyRow_ = false;
  bool heldNull_ = false;
  bool heldValid_ = false;
};

// CONTAINS(search IN t.*) or CONTAINS(search IN *).  Each predicate keeps
// the records its own search found, so that two searches over one table in
// the same condition do not overwrite each other.
class TVlnSqlFulltextPredicate : public TVlnBooleanFactor {
 public:
  TVlnSqlFulltextPredicate();
  TVlnSqlFulltextPredicate(const TVlnSqlFulltextPredicate& other);
  ~TVlnSqlFulltextPredicate() override;
  std::string TableName;  // empty for "*"
  TVlnAccessor* Accessor = nullptr;  // not owned
  int16_t ContextPosition = 0;
  std::unique_ptr<TVlnFulltextResult> Result;  // after Prepare

  std::u16string GetNativeText() override { return u"<Not yet implemented>"; }
  std::u16string GetSqlText() const override;
  std::unique_ptr<TVlnBooleanFactor> Clone() const override;
  void RenameQualifier(const std::u16string& oldName, const std::u16string& newName) override;
  // Binds the search text and the table's accessor and makes an empty
  // full-text result for the statement to fill; error 50 when the table is
  // not among the context's.
  void Prepare(TVlnSqlBinding& binding) override;
  // Runs the search text through the table's first full-text index into a
  // fresh result over the table's records now.  The relation's status.
  int16_t Search();
  // Whether the accessor's current record is in the full-text result.
  uint8_t EvaluateThreeValued(TVlnSqlPosition& position) override;

  // The search expression's value as text.
  std::u16string GetSearchText();
  TVlnFulltextResult* GetFulltextResult() const;
};
