// The statement base: quoted name lists, the default binding steps, the
// column type lookup among a statement's tables and the refreshing of outer
// references.
#include "engine/sql/statements/VlnSqlCommand.h"

#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

// Doubling inner quotes lets a list reader tell them from the closing one: a"b becomes "a""b".
std::string VlnQuotedName(const std::string& name) {
  std::string text = "\"";
  for (char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

std::string VlnQuotedNames(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i ? "," : "") + VlnQuotedName(names[i]);
  return text;
}

std::vector<std::string> VlnSplitQuotedNames(const std::string& text) { return hvSetCommaText(text); }

std::string VlnJoinNameLists(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "," + b;
}

std::u16string VlnSqlName(const std::string& name) { return VlnSqlNameText(hvAnsiToWide(name)); }

std::string TVlnSqlCommand::GetTableNames() const { return VlnQuotedName(TableName); }

// One empty quoted name rather than an empty string.
std::string TVlnSqlCommand::GetCorrelationNames() const { return "\"\""; }

bool TVlnSqlCommand::UsesTable(const std::string& name) const { return VlnSameRelationName(name, TableName); }

void TVlnSqlCommand::Accept(TVlnSyntaxNodeVisitor& visitor) { visitor.Visit(*this); }

TVlnSqlVariable* TVlnSqlCommand::ResolveOuterReference(TObject*, TVlnSimpleFactor&, const std::u16string&) {
  return nullptr;
}

void TVlnSqlCommand::PrepareExpressions(TVlnDbContext*, uint8_t) {}

TVlnSqlCommand* TVlnSqlCommand::Bind(TVlnDbContext*, uint8_t) {
  Bound = true;
  return this;
}

// Braces come off first, then the first dot splits table from column: {kunde.nr} looks for nr in
// kunde only. An unqualified name takes the first table of the list that has it. Tables the
// session can't find are passed over.
bool TVlnSqlCommand::GetColumnType(const std::string& name, uint8_t& type) const {
  if (!Session) return false;
  std::string text = name;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
  std::string table;
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    table = text.substr(0, dot);
    text = text.substr(dot + 1);
  }
  const std::vector<std::string> tables = VlnSplitQuotedNames(GetTableNames());
  for (const std::string& candidate : tables) {
    if (!table.empty() && !VlnSameRelationName(table, candidate)) continue;
    const int slot = Session->FindTable(candidate);
    TVlnRelation* relation = slot > 0 ? Session->GetRelation(slot) : nullptr;
    if (!relation) continue;
    const int column = relation->FindColumn(text);
    if (column > 0) {
      type = static_cast<uint8_t>(relation->ColumnType(column));
      return true;
    }
    // The named table was found without the column, so no later table may answer for it.
    if (!table.empty()) return false;
  }
  return false;
}

// Only marks sub-queries; they run again when their predicate is next evaluated. A reference whose
// value stayed the same leaves its sub-query unmarked, so its old result is reused.
void TVlnSqlCommand::RefreshOuterReferences() {
  if (!Context) return;
  TVlnSqlBinding binding = MakeBinding(Context, 0, false);
  const TVlnSqlRuntime runtime = VlnSqlRuntimeOf(binding);
  for (const auto& reference : OuterReferences)
    if (reference->Update(*Context, runtime))
      if (auto* query = dynamic_cast<TVlnSqlQuery*>(reference->SubQuery)) query->MarkForRecalculation();
}

// The resolver captures this node by pointer, so it must not be called after the node is gone.
TVlnSqlOuterResolver TVlnSqlCommand::OuterResolver() {
  return [this](TObject* requester, TVlnSimpleFactor& factor, const std::u16string& name) {
    return ResolveOuterReference(requester, factor, name);
  };
}

TVlnSqlBinding TVlnSqlCommand::MakeBinding(TVlnDbContext* context, uint8_t mode, bool withResolver) {
  TVlnSqlBinding binding;
  binding.Context = context;
  binding.Options = mode;
  binding.Command = this;
  if (withResolver) binding.Resolver = OuterResolver();
  return binding;
}

// The context is stored before the condition is prepared, because preparing can call back into
// ResolveOuterReference, which may read it. A missing WHERE still leaves the node bound.
TVlnSqlCommand* TVlnSqlCommand::BindWhere(TVlnSearchCondition* where, TVlnDbContext* context, uint8_t mode) {
  Context = context;
  if (where) {
    TVlnSqlBinding binding = MakeBinding(context, mode, true);
    where->Prepare(binding);
  }
  // The qualified call skips a derived class's own Bind, which could otherwise lead straight back
  // here.
  return TVlnSqlCommand::Bind(context, mode);
}
