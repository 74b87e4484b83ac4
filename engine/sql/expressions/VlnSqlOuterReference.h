// Outer references of correlated sub-queries: the column of an enclosing
// query that a sub-query reads through a variable, refreshed before each
// evaluation of the enclosing condition, and the two walks that serve
// them (is a tree correlated; rename a qualifier throughout).
//
// Invariant: a reference changes its variable only when the outer value
// differs (two NULLs count as the same), and then reports the change so
// that the sub-query is evaluated again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/expressions/VlnSqlTree.h"

class TSqlOuterReference : public TObject {
 public:
  TSqlOuterReference(TObject* subQuery, int16_t column, int16_t tableSlot, TVlnSqlVariable* variable,
                     TVlnSqlVariable* source = nullptr)
      : SubQuery(subQuery), TableSlot(tableSlot), Column(column), Variable(variable), Source(source) {}

  // Reads the column from the context's accessor of the slot, or the
  // source variable's value; true when the variable took a new value.
  bool Update(TVlnDbContext& context, const TVlnSqlRuntime& runtime);

  TObject* SubQuery;  // not owned
  int16_t TableSlot;
  int16_t Column;
  TVlnSqlVariable* Variable;  // not owned
  // A column of a query further out, passed on: the variable through which
  // this query reads it from its own enclosing query (not owned).
  TVlnSqlVariable* Source;
};

// Sets Correlated when the walk meets an outer reference.
class TVlnCheckCorrelatedVisitor : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override;
  bool Correlated = false;
};

// Renames a qualifier in every condition the walk meets.
class TVlnReplaceOuterAliasVisitor : public TVlnSyntaxNodeVisitor {
 public:
  TVlnReplaceOuterAliasVisitor(std::u16string oldName, std::u16string newName)
      : OldName(std::move(oldName)), NewName(std::move(newName)) {}
  bool Visit(TObject& node) override;
  std::u16string OldName, NewName;
};
