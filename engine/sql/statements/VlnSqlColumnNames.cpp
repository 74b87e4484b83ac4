// Unqualified column names against the tables of a SELECT's context.
#include "engine/sql/statements/VlnSqlColumnNames.h"

#include <string>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "foundation/hvCodePage.h"

namespace {

// Walks expressions and counts, for each unqualified column name, the context's tables that know
// it; the second holder makes the name ambiguous and ends the walk with an exception.
class TVlnAmbiguityVisitor : public TVlnSyntaxNodeVisitor {
 public:
  explicit TVlnAmbiguityVisitor(TVlnDbContext& context) : context_(context) {}
  bool Visit(TObject& node) override {
    if (dynamic_cast<TVlnSqlSubQueryComparison*>(&node)) return false;
    auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node);
    if (!factor || !factor->IsColumn() || factor->QualifierLength != 0) return true;
    const std::string name = hvWideToAnsi(factor->NameText);
    // A dot means the name carries its table inside the text even though QualifierLength is 0, so
    // it is left to the normal lookup.
    if (name.find('.') != std::string::npos) return true;
    int holders = 0;
    for (int i = 0; i < context_.Count(); ++i) {
      TVlnRelation* relation = context_.Session()->GetRelation(context_.GetOrder()[static_cast<size_t>(i)]);
      // A table opened under two aliases has two context entries and counts twice: betrag in FROM
      // auftrag a, auftrag b gets 2 holders.
      if (relation && relation->ColumnNoFromSpec(name) > 0) ++holders;
    }
    if (holders > 1) throw EVlnEngine(174, factor->NameText);
    return true;
  }

 private:
  TVlnDbContext& context_;
};

}  // namespace

void VlnCheckUnambiguousColumns(TVlnSqlSelectExpression& select, TVlnDbContext& context) {
  // With fewer than two tables no name can have two holders.
  if (context.Count() < 2) return;
  TVlnAmbiguityVisitor visitor(context);
  for (auto& element : select.Elements)
    if (element->Expression) element->Expression->Accept(visitor);
  // Reaches the ON conditions of joins; a plain table item has nothing to visit.
  for (auto& item : select.FromList.Items) item->Accept(visitor);
  if (select.Where) select.Where->Accept(visitor);
  for (auto& expression : select.GroupBy) expression->Accept(visitor);
  if (select.Having) select.Having->Accept(visitor);
}
