// The common base of every SQL statement node: the session and database
// context a statement runs in, the table a data-change or data-definition
// statement works on, the outer references it feeds to its correlated
// sub-queries, and the steps every statement passes through between
// parsing and running (completion, first binding pass, binding).
//
// Invariants:
// - A node is created by the parser, completed once, then bound (possibly
//   again, to another context) by the statement that owns it; it is used
//   by one thread.
// - Quoted name lists are names in double quotes (a quote inside doubled)
//   joined with ",", read back by the comma-text rules of a string list.
// - Names of tables and columns are 8-bit text (Windows-1252) as the
//   session looks them up; SQL text is wide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expressions/VlnSqlOuterReference.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "foundation/hvObject.h"

class TVlnDbContext;
class TVlnLocalSession;

// "a","b" from the names (quotes inside doubled); an empty list gives "".
std::string VlnQuotedNames(const std::vector<std::string>& names);
std::string VlnQuotedName(const std::string& name);
// The names of a quoted name list, the quotes removed.
std::vector<std::string> VlnSplitQuotedNames(const std::string& text);
// Joins two quoted name lists with ",", leaving out empty ones.
std::string VlnJoinNameLists(const std::string& a, const std::string& b);

// A table, column or alias name as SQL text: plain identifiers as they are,
// anything else quoted so that the parser reads the same name back.
std::u16string VlnSqlName(const std::string& name);

class TVlnSqlCommand : public TObject {
 public:
  explicit TVlnSqlCommand(TVlnLocalSession* session) : Session(session) {}
  TVlnSqlCommand(const TVlnSqlCommand&) = delete;
  TVlnSqlCommand& operator=(const TVlnSqlCommand&) = delete;

  TVlnLocalSession* Session;         // not owned
  TVlnDbContext* Context = nullptr;  // not owned; set by Bind
  std::string TableName;
  std::vector<std::unique_ptr<TSqlOuterReference>> OuterReferences;
  bool Bound = false;

  // Quoted name list of the tables the statement uses.
  virtual std::string GetTableNames() const;
  // Quoted name list of the correlation names.
  virtual std::string GetCorrelationNames() const;
  // The statement as SQL text that parses back into the same statement.
  virtual std::u16string GetSqlText() const = 0;
  virtual bool UsesTable(const std::string& name) const;
  virtual void Accept(TVlnSyntaxNodeVisitor& visitor);
  // The variable through which a sub-query reads a column of this
  // statement; nullptr when this statement knows no such column.
  virtual TVlnSqlVariable* ResolveOuterReference(TObject* requester, TVlnSimpleFactor& factor,
                                                 const std::u16string& name);
  // First binding pass over the statement's own expressions.
  virtual void PrepareExpressions(TVlnDbContext* context, uint8_t mode);
  virtual TVlnSqlCommand* Bind(TVlnDbContext* context, uint8_t mode);
  // The column type of "column", "table.column" or either in braces among
  // the statement's tables; false (type unchanged) when there is none.
  virtual bool GetColumnType(const std::string& name, uint8_t& type) const;
  // Run once after parsing.
  virtual void Complete() {}

  // Reads the outer values of the correlated sub-queries; a sub-query whose
  // value changed is marked for recalculation.
  void RefreshOuterReferences();

 protected:
  // A resolver that asks this node's ResolveOuterReference.
  TVlnSqlOuterResolver OuterResolver();
  // The binding of this statement's expressions to the context.
  TVlnSqlBinding MakeBinding(TVlnDbContext* context, uint8_t mode, bool withResolver);
  // Stores the context, prepares the WHERE condition with this node's
  // outer-reference callback and marks the node bound.
  TVlnSqlCommand* BindWhere(TVlnSearchCondition* where, TVlnDbContext* context, uint8_t mode);
};
