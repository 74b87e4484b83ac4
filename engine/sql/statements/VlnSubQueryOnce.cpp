// The choice of sub-queries that run once (see VlnSubQueryOnce.h).
#include "engine/sql/statements/VlnSubQueryOnce.h"

#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// Judges whether a membership comparison's sub-query depends on nothing outside itself.
// VlnSubQueryRunsOnce first rejects unsuitable shapes, then opens the FROM tables and pairs each
// with its name and alias. One visitor walks the select, its result expressions and its GROUP BY
// against that list. The first foreign sign clears the visitor's Own flag, and that flag is the
// answer.
struct FromTable {
  std::string name;
  std::string alias;
  TVlnRelation* relation;
};

// An empty first name matches nothing, not even another empty name.
bool SameName(const std::string& a, const std::string& b) { return !a.empty() && VlnCompareStr(a, b) == 0; }

// Whether every column the walk meets is a column of one of the tables.
class TVlnOwnColumnsVisitor : public TVlnSyntaxNodeVisitor {
 public:
  explicit TVlnOwnColumnsVisitor(const std::vector<FromTable>& tables) : tables_(tables) {}
  bool Own = true;

  // Own is never set back to true, so one foreign node decides the result whatever the walk meets
  // later.
  bool Visit(TObject& node) override {
    if (!Own) return false;
    if (dynamic_cast<TVlnSqlSubQueryComparison*>(&node) || dynamic_cast<TVlnSqlFulltextPredicate*>(&node)) {
      Own = false;
    } else if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node)) {
      if (factor->IsOuterReference() || (factor->IsColumn() && !IsOwnColumn(*factor))) Own = false;
    }
    return Own;
  }

 private:
  bool IsOwnColumn(const TVlnSimpleFactor& factor) const {
    const std::string text = hvWideToAnsi(factor.NameText);
    const size_t cut = factor.QualifierLength;
    // The qualifier must end exactly at a dot: for "v.knr" with length 1 the parts are "v" and
    // "knr". Anything else counts as foreign.
    if (cut > 0 && (cut >= text.size() || text[cut] != '.')) return false;
    const std::string qualifier = cut > 0 ? text.substr(0, cut) : std::string();
    const std::string column = cut > 0 ? text.substr(cut + 1) : text;
    for (const FromTable& table : tables_) {
      // A qualifier may be the alias or the table's name; an unqualified column is tried against
      // every table.
      if (cut > 0 && !SameName(qualifier, table.alias) && !SameName(qualifier, table.name)) continue;
      if (table.relation->ColumnNoFromSpec(column) > 0) return true;
    }
    return false;
  }

  // Held by reference, so the list must outlive the visitor.
  const std::vector<FromTable>& tables_;
};

}  // namespace

bool VlnSubQueryRunsOnce(TVlnLocalSession& session, TVlnSqlSubQueryComparison& comparison) {
  if (!comparison.IsMembership() || comparison.ComparesRows() || !comparison.Left || !comparison.Query) return false;
  TVlnSqlQuery& query = *comparison.Query;
  if (!query.TableExpression || !query.TableExpression->IsSingleSelect()) return false;
  // The cast relies on the IsSingleSelect test just above.
  auto& select = static_cast<TVlnSqlSelectExpression&>(*query.TableExpression->Term->Primitive);
  if (select.Elements.empty() || !select.Elements[0]->Expression || select.HasRaster()) return false;
  const std::vector<std::string> names = VlnSplitQuotedNames(select.FromList.GetLookupNames());
  const std::vector<std::string> aliases = VlnSplitQuotedNames(select.FromList.GetCorrelationNames());
  // Names and aliases are paired by index below, so both lists must have equal length.
  if (names.empty() || names.size() != aliases.size()) return false;
  std::vector<FromTable> tables;
  for (size_t i = 0; i < names.size(); ++i) {
    const int slot = session.EnsureTableOpen(names[i], u"", TVlnQuery::TableOpenFlags, false, false);
    TVlnRelation* relation = slot >= 1 ? session.GetRelation(slot) : nullptr;
    // A table without a relation leaves its columns unknown, so the answer is no.
    if (!relation) return false;
    tables.push_back({names[i], aliases[i], relation});
  }
  TVlnOwnColumnsVisitor visitor(tables);
  select.Accept(visitor);
  for (auto& element : select.Elements)
    if (visitor.Own && element->Expression) element->Expression->Accept(visitor);
  for (int i = 0; visitor.Own && i < select.GetGroupByCount(); ++i) select.GetGroupByExpression(i).Accept(visitor);
  return visitor.Own;
}
