// The query model's copies, name lists, SQL text, completion, alias
// resolution, binding and walks.
//
// SQL text reads back into the same query: names that are no plain
// identifier are quoted, TOP, ALL, CORRESPONDING BY and RASTER are written,
// and a join whose right operand is itself a join puts that operand in
// parentheses.
#include "engine/sql/statements/VlnSqlQuery.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"

namespace {

std::u16string Wide(const std::string& text) { return hvAnsiToWide(text); }
std::u16string Wide(int32_t value) { return hvAsciiToWide(std::to_string(value)); }

// Null stays null. The copy is made as a T, so an object of a derived class would be cut down to
// T; nodes held by a base pointer, such as a term's Primitive, are copied with Clone() instead.
template <typename T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& p) {
  return p ? std::make_unique<T>(*p) : nullptr;
}

// Writes the options between a set operator and its right operand. ALL with the columns nr and ort
// gives " ALL CORRESPONDING BY (nr, ort)"; a null or empty column list leaves the clause out.
std::u16string CorrespondingSql(bool all, const std::unique_ptr<std::vector<std::string>>& columns) {
  std::u16string text = all ? u" ALL" : u"";
  if (columns && !columns->empty()) {
    text += u" CORRESPONDING BY (";
    for (size_t i = 0; i < columns->size(); ++i) text += (i ? u", " : u"") + VlnSqlName((*columns)[i]);
    text += u")";
  }
  return text;
}

// An alias as SQL: a plain identifier after a blank, else after AS with
// each dotted part as a name.
std::u16string AliasSql(const std::string& alias) {
  const std::u16string plain = VlnSqlName(alias);
  // VlnSqlName returns a plain identifier unchanged, so equality shows that no quoting was needed.
  if (!alias.empty() && plain == Wide(alias)) return u" " + plain;
  std::u16string text = u" AS ";
  size_t start = 0;
  for (;;) {
    // Each part is quoted on its own and the dots stay outside the quotes, so a dotted alias reads
    // back as the same sequence of names.
    const size_t dot = alias.find('.', start);
    text += VlnSqlName(alias.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    text += u".";
    start = dot + 1;
  }
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// ---- sort specifications --------------------------------------------------------

std::u16string TVlnSqlSortSpecification::GetSqlText() const {
  // A number such as the 2 of ORDER BY 2 stays bare; VlnSqlName would quote it and turn it into a
  // column name.
  auto part = [](const std::string& s) { return AllDigits(s) ? Wide(s) : VlnSqlName(s); };
  // QualifierLength counts the characters before the dot: k.nr with length 1 is written as k and
  // nr. A length of 0, or one that reaches the end of the name, means the whole text is one name.
  std::u16string text = QualifierLength > 0 && QualifierLength < Name.size()
                            ? part(Name.substr(0, QualifierLength)) + u"." + part(Name.substr(QualifierLength + 1))
                            : part(Name);
  return Ascending ? text : text + u" DESC";
}

// Builds one item of an index description: the column in braces, with a minus in front when
// descending, so nr DESC gives -{nr}.
std::string TVlnSqlSortSpecification::GetIndexText() const { return (Ascending ? "" : "-") + ("{" + Name + "}"); }

void TVlnSqlSortSpecification::ReplaceQualifier(const std::string& oldName, const std::string& newName) {
  const std::string prefix = oldName + ".";
  if (oldName == newName || Name.compare(0, prefix.size(), prefix) != 0) return;
  Name = newName + "." + Name.substr(prefix.size());
  QualifierLength = newName.size();
}

TVlnSqlSortSpecificationList::TVlnSqlSortSpecificationList(const TVlnSqlSortSpecificationList& other) : TObject() {
  for (const auto& item : other.Items) Items.push_back(std::make_unique<TVlnSqlSortSpecification>(*item));
}

std::string TVlnSqlSortSpecificationList::GetIndexText() const {
  std::string text;
  for (size_t i = 0; i < Items.size(); ++i) text += (i ? ", " : "") + Items[i]->GetIndexText();
  return text;
}

// ---- table references ---------------------------------------------------------

TVlnSqlTableReference::TVlnSqlTableReference(uint8_t joinKind, std::unique_ptr<TVlnSqlTableReference> left,
                                             std::unique_ptr<TVlnSqlTableReference> right,
                                             std::unique_ptr<TVlnSearchCondition> on)
    : IsJoin(true), JoinKind(joinKind), Left(std::move(left)), Right(std::move(right)), OnCondition(std::move(on)) {}

// Copies the whole join tree, since copying Left and Right comes back here for each side. The copy
// shares no node with the source and can be renamed or bound on its own.
TVlnSqlTableReference::TVlnSqlTableReference(const TVlnSqlTableReference& other)
    : TObject(),
      Alias(other.Alias),
      InternalName(other.InternalName),
      IsJoin(other.IsJoin),
      TableName(other.TableName),
      JoinKind(other.JoinKind),
      Left(CopyOf(other.Left)),
      Right(CopyOf(other.Right)),
      OnCondition(CopyOf(other.OnCondition)) {}

// A table answers to its written name, to the name GetTableName gives and to its alias; a join
// answers for either side.
bool TVlnSqlTableReference::UsesTable(const std::string& name) const {
  if (IsJoin) return Left->UsesTable(name) || Right->UsesTable(name);
  return VlnSameRelationName(name, TableName) || VlnSameRelationName(name, GetTableName()) ||
         VlnSameRelationName(name, Alias);
}

std::string TVlnSqlTableReference::GetTableNames() const {
  if (JoinKind >= SqlJoin::Inner && JoinKind <= SqlJoin::FullOuter)
    return VlnJoinNameLists(Left->GetTableNames(), Right->GetTableNames());
  return VlnQuotedName(GetTableName());
}

std::string TVlnSqlTableReference::GetCorrelationNames() const {
  if (IsJoin) return VlnJoinNameLists(Left->GetCorrelationNames(), Right->GetCorrelationNames());
  return VlnQuotedName(Alias);
}

// Lists the tables in the same left-to-right order as GetCorrelationNames. ResolveAliases pairs
// the two lists by index, so both must walk the join tree alike.
std::string TVlnSqlTableReference::GetLookupNames() const {
  if (IsJoin) return VlnJoinNameLists(Left->GetLookupNames(), Right->GetLookupNames());
  return VlnQuotedName(GetTableName());
}

std::u16string TVlnSqlTableReference::GetSqlText() const {
  if (!IsJoin) return VlnSqlName(TableName) + (Alias != TableName ? u" " + VlnSqlName(Alias) : u"");
  // The first two entries are both inner joins, and a kind above FullOuter is written as an inner
  // join too.
  static const char16_t* const kWords[] = {u"INNER JOIN", u"INNER JOIN", u"LEFT OUTER JOIN", u"RIGHT OUTER JOIN",
                                           u"FULL OUTER JOIN"};
  const std::u16string right = Right->IsJoin ? u"(" + Right->GetSqlText() + u")" : Right->GetSqlText();
  return Left->GetSqlText() + u" " + kWords[JoinKind <= SqlJoin::FullOuter ? JoinKind : 1] + u" " + right +
         u"\n\rON (" + OnCondition->GetSqlText() + u")";
}

// Only join conditions hold qualified columns. A plain table keeps its name and alias, which
// ResolveAliases still needs for later lookups.
void TVlnSqlTableReference::ReplaceQualifier(const std::string& oldName, const std::string& newName) {
  if (!IsJoin) return;
  Left->ReplaceQualifier(oldName, newName);
  Right->ReplaceQualifier(oldName, newName);
  OnCondition->RenameQualifier(Wide(oldName), Wide(newName));
}

void TVlnSqlTableReference::Bind(TVlnSqlBinding& binding) {
  if (!IsJoin) return;
  Left->Bind(binding);
  Right->Bind(binding);
  // ON conditions are prepared without the outer resolver, so a name in them is not looked up in
  // an enclosing query. The change is made on a copy because the caller goes on to prepare WHERE
  // with the same binding and needs its resolver.
  TVlnSqlBinding withoutCallback = binding;
  withoutCallback.Resolver = nullptr;
  OnCondition->Prepare(withoutCallback);
}

// The visitor receives the ON conditions but not the table references themselves. The joins
// further down come first.
void TVlnSqlTableReference::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!IsJoin) return;
  Left->Accept(visitor);
  Right->Accept(visitor);
  OnCondition->Accept(visitor);
}

// Exchanging the operands mirrors the outer kinds: a LEFT OUTER JOIN b keeps all rows of a, and so
// does b RIGHT OUTER JOIN a. Inner and full joins treat both sides alike and keep their kind.
void TVlnSqlTableReference::Swap() {
  std::swap(Left, Right);
  if (JoinKind == SqlJoin::LeftOuter)
    JoinKind = SqlJoin::RightOuter;
  else if (JoinKind == SqlJoin::RightOuter)
    JoinKind = SqlJoin::LeftOuter;
}

TVlnSqlTableReferenceList::TVlnSqlTableReferenceList(const TVlnSqlTableReferenceList& other) : TObject() {
  for (const auto& item : other.Items) Items.push_back(std::make_unique<TVlnSqlTableReference>(*item));
}

std::string TVlnSqlTableReferenceList::GetTableNames() const {
  std::string text;
  for (const auto& item : Items) text = VlnJoinNameLists(text, item->GetTableNames());
  return text;
}

std::string TVlnSqlTableReferenceList::GetCorrelationNames() const {
  std::string text;
  for (const auto& item : Items) text = VlnJoinNameLists(text, item->GetCorrelationNames());
  return text;
}

std::string TVlnSqlTableReferenceList::GetLookupNames() const {
  std::string text;
  for (const auto& item : Items) text = VlnJoinNameLists(text, item->GetLookupNames());
  return text;
}

// ---- simple primitives --------------------------------------------------------

TVlnSqlTableSimplePrimitive::TVlnSqlTableSimplePrimitive(const TVlnSqlTableSimplePrimitive& other)
    : TVlnSqlTablePrimitive(), TableName(other.TableName), Alias(other.Alias),
      TableExpression(CopyOf(other.TableExpression)) {
  Name = other.Name;
}

TVlnSqlTableSimplePrimitive::~TVlnSqlTableSimplePrimitive() = default;

void TVlnSqlTableSimplePrimitive::SetTableExpression(std::unique_ptr<TVlnSqlTableExpression> expression) {
  TableExpression = std::move(expression);
}

// Turns a parenthesised chain into a named table and hands the chain to the caller, who owns it
// from then on. From here on the table name decides what GetSqlText writes.
std::unique_ptr<TVlnSqlTableExpression> TVlnSqlTableSimplePrimitive::ReplaceByTable(const std::string& name) {
  TableName = name;
  return std::move(TableExpression);
}

std::string TVlnSqlTableSimplePrimitive::GetTableNames() const {
  return TableName.empty() ? std::string() : VlnQuotedName(TableName);
}

std::string TVlnSqlTableSimplePrimitive::GetCorrelationNames() const {
  return VlnQuotedName(Alias.empty() ? TableName : Alias);
}

// Gives exactly one entry, as GetCorrelationNames does, so the two lists can be paired by position
// when sort qualifiers are resolved.
std::string TVlnSqlTableSimplePrimitive::GetQualifiedTableNames() const { return VlnQuotedName(GetName()); }

// A table name takes precedence over an expression that is still held.
std::u16string TVlnSqlTableSimplePrimitive::GetSqlText() const {
  if (!TableName.empty() || !TableExpression) return u"TABLE " + VlnSqlName(TableName);
  return u"(" + TableExpression->GetSqlText() + u")";
}

std::unique_ptr<TVlnSqlTablePrimitive> TVlnSqlTableSimplePrimitive::Clone() const {
  return std::make_unique<TVlnSqlTableSimplePrimitive>(*this);
}

void TVlnSqlTableSimplePrimitive::Complete() {
  if (TableExpression) TableExpression->Complete();
}

// A visitor that answers false keeps the walk out of the parenthesised chain.
void TVlnSqlTableSimplePrimitive::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (visitor.Visit(*this) && TableExpression) TableExpression->Accept(visitor);
}

// ---- select elements and blocks -----------------------------------------------

TVlnSqlSelectElement::TVlnSqlSelectElement(const TVlnSqlSelectElement& other)
    : TObject(), Qualifier(other.Qualifier), Expression(CopyOf(other.Expression)) {}

std::u16string TVlnSqlSelectElement::GetSqlText() const {
  if (Expression) return Expression->GetSqlText();
  if (!Qualifier.empty()) return VlnSqlName(Qualifier) + u".*";
  return u"*";
}

// An expression renames its own columns. Without one the element is a star, and k.* turns into
// kunde.* when k is replaced by kunde; a bare star has an empty qualifier.
void TVlnSqlSelectElement::ReplaceQualifier(const std::string& oldName, const std::string& newName) {
  if (Expression)
    Expression->RenameQualifier(Wide(oldName), Wide(newName));
  else if (Qualifier == oldName)
    Qualifier = newName;
}

TVlnSqlSelectExpression::TVlnSqlSelectExpression(const TVlnSqlSelectExpression& other)
    : TVlnSqlTablePrimitive(),
      Session(other.Session),
      Aliases(other.Aliases),
      FromList(other.FromList),
      Where(CopyOf(other.Where)),
      RasterFrom(CopyOf(other.RasterFrom)),
      RasterTo(CopyOf(other.RasterTo)),
      RasterStep(CopyOf(other.RasterStep)),
      Having(CopyOf(other.Having)),
      Distinct(other.Distinct) {
  Name = other.Name;
  for (const auto& e : other.Elements) Elements.push_back(std::make_unique<TVlnSqlSelectElement>(*e));
  for (const auto& g : other.GroupBy) GroupBy.push_back(std::make_unique<TVlnExpression>(*g));
}

// Aliases runs parallel to Elements, so each new element gets an empty alias at the same index.
void TVlnSqlSelectExpression::AddElement(std::unique_ptr<TVlnSqlSelectElement> element) {
  Elements.push_back(std::move(element));
  Aliases.emplace_back();
}

// The element is found by its address, not by its text, so two equal expressions can carry
// different aliases. An element that isn't in the list changes nothing.
void TVlnSqlSelectExpression::SetAlias(const std::string& alias, const TVlnSqlSelectElement& element) {
  for (size_t i = 0; i < Elements.size(); ++i)
    if (Elements[i].get() == &element) Aliases[i] = alias;
}

// Takes the element and its alias out together, which keeps the two vectors parallel, and gives
// the element to the caller. A bad index throws at at() before anything has been changed.
std::unique_ptr<TVlnSqlSelectElement> TVlnSqlSelectExpression::ExtractElement(int i) {
  const size_t at = static_cast<size_t>(i);
  std::unique_ptr<TVlnSqlSelectElement> element = std::move(Elements.at(at));
  Elements.erase(Elements.begin() + i);
  Aliases.erase(Aliases.begin() + i);
  return element;
}

// GROUP BY is enough by itself, even when the select list has no aggregate.
bool TVlnSqlSelectExpression::IsAggregated() const {
  if (!GroupBy.empty()) return true;
  for (const auto& e : Elements)
    if (e->Expression && e->Expression->IsAggregate()) return true;
  return false;
}

bool TVlnSqlSelectExpression::UsesTable(const std::string& name) const {
  for (const auto& item : FromList.Items)
    if (item->UsesTable(name)) return true;
  return false;
}

// Has to reach each clause that can name a column, because a qualifier left behind would still
// carry the alias after the others have moved to the table's lookup name.
void TVlnSqlSelectExpression::ReplaceQualifier(const std::string& oldName, const std::string& newName) {
  const std::u16string from = Wide(oldName), to = Wide(newName);
  for (auto& item : FromList.Items) item->ReplaceQualifier(oldName, newName);
  for (auto& e : Elements) e->ReplaceQualifier(oldName, newName);
  if (Where) Where->RenameQualifier(from, to);
  for (auto& g : GroupBy) g->RenameQualifier(from, to);
  if (RasterFrom) {
    RasterFrom->RenameQualifier(from, to);
    if (RasterTo) RasterTo->RenameQualifier(from, to);
    if (RasterStep) RasterStep->RenameQualifier(from, to);
  }
  if (Having) Having->RenameQualifier(from, to);
}

std::u16string TVlnSqlSelectExpression::GetSqlText() const {
  std::u16string text = u"SELECT ";
  // A TOP of 0 stands for no limit and is not written.
  if (Top > 0) text += u"TOP " + Wide(Top) + u" ";
  if (Distinct) text += u"DISTINCT ";
  for (size_t i = 0; i < Elements.size(); ++i) {
    text += (i ? u", " : u"") + Elements[i]->GetSqlText();
    if (i < Aliases.size() && !Aliases[i].empty()) text += AliasSql(Aliases[i]);
  }
  text += u" FROM ";
  for (size_t i = 0; i < FromList.Items.size(); ++i) text += (i ? u", " : u"") + FromList.Items[i]->GetSqlText();
  if (Where) text += u" WHERE " + Where->GetSqlText();
  if (!GroupBy.empty()) {
    text += u" GROUP BY ";
    for (size_t i = 0; i < GroupBy.size(); ++i) text += (i ? u", " : u"") + GroupBy[i]->GetSqlText();
    // RASTER is part of GROUP BY and is written only when FROM, TO and STEP are all present.
    if (RasterFrom && RasterTo && RasterStep)
      text += u" RASTER FROM " + RasterFrom->GetSqlText() + u" TO " + RasterTo->GetSqlText() + u" STEP " +
              RasterStep->GetSqlText();
  }
  if (Having) text += u" HAVING " + Having->GetSqlText();
  return text;
}

std::unique_ptr<TVlnSqlTablePrimitive> TVlnSqlSelectExpression::Clone() const {
  return std::make_unique<TVlnSqlSelectExpression>(*this);
}

void TVlnSqlSelectExpression::Complete() {
  if (Where) Where->Flatten();
  if (Having) Having->Flatten();
}

// The select list and GROUP BY are not part of this walk. A visitor that needs them has to be
// passed to them separately, as VlnCheckUnambiguousColumns does. Answering false for the block
// skips its conditions as well.
void TVlnSqlSelectExpression::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!visitor.Visit(*this)) return;
  for (auto& item : FromList.Items) item->Accept(visitor);
  if (Where) Where->Accept(visitor);
  if (Having) Having->Accept(visitor);
}

// No resolver is set, so columns of the select list are sought in the given context and not in an
// enclosing query.
void TVlnSqlSelectExpression::PrepareExpressions(TVlnDbContext* context, uint8_t mode) {
  TVlnSqlBinding binding;
  binding.Context = context;
  binding.Options = mode;
  for (auto& e : Elements)
    if (e->Expression) e->Expression->Prepare(binding);
}

// Binds the conditions only; the select list is prepared beforehand through PrepareExpressions.
// WHERE and HAVING use the binding as given, with its resolver, so they can reach columns of an
// enclosing query.
void TVlnSqlSelectExpression::Bind(TVlnSqlBinding& binding) {
  for (auto& item : FromList.Items) item->Bind(binding);
  if (Where) Where->Prepare(binding);
  if (Having) Having->Prepare(binding);
}

// Rewrites column qualifiers from aliases to the names under which the tables are looked up. With
// alias k and lookup name kunde, k.nr becomes kunde.nr in the whole block, not just in this FROM
// item. The names are copied into vectors first, so the renaming can't disturb the pairs being
// read.
void TVlnSqlSelectExpression::ResolveAliases() {
  for (size_t i = 0; i < FromList.Items.size(); ++i) {
    const TVlnSqlTableReference& item = *FromList.Items[i];
    const std::vector<std::string> lookups = VlnSplitQuotedNames(item.GetLookupNames());
    const std::vector<std::string> aliases = VlnSplitQuotedNames(item.GetCorrelationNames());
    for (size_t j = 0; j < lookups.size() && j < aliases.size(); ++j)
      if (aliases[j] != lookups[j]) ReplaceQualifier(aliases[j], lookups[j]);
  }
}

// ---- set operation chains ------------------------------------------------------

TVlnSqlTableTerm::TVlnSqlTableTerm(const TVlnSqlTableTerm& other)
    : TObject(), Primitive(other.Primitive->Clone()), Next(CopyOf(other.Next)), All(other.All),
      CorrespondingColumns(CopyOf(other.CorrespondingColumns)) {}

std::string TVlnSqlTableTerm::GetTableNames() const {
  return VlnJoinNameLists(Primitive->GetTableNames(), Next ? Next->GetTableNames() : std::string());
}

std::string TVlnSqlTableTerm::GetCorrelationNames() const {
  return VlnJoinNameLists(Primitive->GetCorrelationNames(), Next ? Next->GetCorrelationNames() : std::string());
}

std::string TVlnSqlTableTerm::GetQualifiedTableNames() const {
  return VlnJoinNameLists(Primitive->GetQualifiedTableNames(),
                          Next ? Next->GetQualifiedTableNames() : std::string());
}

std::u16string TVlnSqlTableTerm::GetSqlText() const {
  std::u16string text = Primitive->GetSqlText();
  if (Next) text += u" INTERSECT" + CorrespondingSql(All, CorrespondingColumns) + u" " + Next->GetSqlText();
  return text;
}

// A plain SELECT * FROM one table becomes that table.
void TVlnSqlTableTerm::Complete() {
  // Handles the whole INTERSECT chain from its first term on, so the caller completes only that
  // one.
  for (TVlnSqlTableTerm* term = this; term; term = term->Next.get()) {
    if (auto* select = dynamic_cast<TVlnSqlSelectExpression*>(term->Primitive.get())) {
      // Each test excludes something that would make the block differ from the bare table: fewer
      // rows, other columns, or groups. One join or a second FROM item is enough to keep the
      // SELECT.
      const bool plain = !select->Distinct && select->Top == 0 && select->Elements.size() == 1 &&
                         select->Elements[0]->IsStar() && select->FromList.Items.size() == 1 &&
                         !select->FromList.Items[0]->IsJoin && !select->Where && select->GroupBy.empty() &&
                         !select->Having;
      if (plain) {
        const TVlnSqlTableReference& table = *select->FromList.Items[0];
        auto primitive = std::make_unique<TVlnSqlTableSimplePrimitive>(table.GetTableName());
        primitive->Alias = table.Alias;
        // This destroys the SELECT that the table reference points into, so its name and alias had
        // to be copied before.
        term->Primitive = std::move(primitive);
      }
    }
    // Runs on the primitive that now stands in the term, which may be the new named table.
    term->Primitive->Complete();
  }
}

TVlnSqlTableExpression::TVlnSqlTableExpression(const TVlnSqlTableExpression& other)
    : TObject(), Term(std::make_unique<TVlnSqlTableTerm>(*other.Term)), Next(CopyOf(other.Next)),
      IsUnion(other.IsUnion), All(other.All), CorrespondingColumns(CopyOf(other.CorrespondingColumns)) {}

// True only for a chain of one SELECT with no set operator. Callers rely on it before casting the
// primitive to a SELECT block without a further check.
bool TVlnSqlTableExpression::IsSingleSelect() const {
  return !Next && !Term->Next && dynamic_cast<TVlnSqlSelectExpression*>(Term->Primitive.get()) != nullptr;
}

bool TVlnSqlTableExpression::IsSingleNamedTable() const {
  return !Next && !Term->Next && Term->Primitive->IsNamedTable();
}

// Goes through the INTERSECT terms of one step before moving to the next UNION or EXCEPT step: A
// INTERSECT B UNION C visits A, B, C. The name lists join their entries in this order too.
void TVlnSqlTableExpression::ForEachPrimitive(const std::function<void(TVlnSqlTablePrimitive&)>& f) const {
  for (const TVlnSqlTableExpression* e = this; e; e = e->Next.get())
    for (const TVlnSqlTableTerm* t = e->Term.get(); t; t = t->Next.get()) f(*t->Primitive);
}

std::string TVlnSqlTableExpression::GetTableNames() const {
  return VlnJoinNameLists(Term->GetTableNames(), Next ? Next->GetTableNames() : std::string());
}

std::string TVlnSqlTableExpression::GetCorrelationNames() const {
  return VlnJoinNameLists(Term->GetCorrelationNames(), Next ? Next->GetCorrelationNames() : std::string());
}

std::string TVlnSqlTableExpression::GetQualifiedTableNames() const {
  return VlnJoinNameLists(Term->GetQualifiedTableNames(), Next ? Next->GetQualifiedTableNames() : std::string());
}

// IsUnion, All and the column list describe the link from this step to Next, so they have no
// effect on the last step.
std::u16string TVlnSqlTableExpression::GetSqlText() const {
  std::u16string text = Term->GetSqlText();
  if (Next)
    text += (IsUnion ? u" UNION" : u" EXCEPT") + CorrespondingSql(All, CorrespondingColumns) + u" " +
            Next->GetSqlText();
  return text;
}

void TVlnSqlTableExpression::Complete() {
  // A parenthesised chain standing alone takes the place of its parentheses.
  while (!Next && !Term->Next) {
    // Each pass removes one pair of parentheses, so ((SELECT ...)) takes two. A named table or a
    // real SELECT ends the loop.
    auto* simple = dynamic_cast<TVlnSqlTableSimplePrimitive*>(Term->Primitive.get());
    if (!simple || !simple->TableName.empty() || !simple->TableExpression) break;
    // The inner chain is moved into a local first: assigning Term destroys the primitive that
    // owned it, and the members still to be copied would go with it.
    std::unique_ptr<TVlnSqlTableExpression> inner = std::move(simple->TableExpression);
    Term = std::move(inner->Term);
    Next = std::move(inner->Next);
    IsUnion = inner->IsUnion;
    All = inner->All;
    CorrespondingColumns = std::move(inner->CorrespondingColumns);
  }
  // Completes the terms after unwrapping, so those taken from inside the parentheses are included.
  for (TVlnSqlTableExpression* e = this; e; e = e->Next.get()) e->Term->Complete();
}

void TVlnSqlTableExpression::Accept(TVlnSyntaxNodeVisitor& visitor) {
  for (TVlnSqlTableExpression* e = this; e; e = e->Next.get()) {
    // A false answer skips the terms of this step only; the walk continues with the next one.
    if (!visitor.Visit(*e)) continue;
    for (TVlnSqlTableTerm* t = e->Term.get(); t; t = t->Next.get())
      if (visitor.Visit(*t)) t->Primitive->Accept(visitor);
  }
}

// ---- queries ------------------------------------------------------------------

TVlnSqlQuery::TVlnSqlQuery(TVlnLocalSession* session, TVlnSqlCommand* parent,
                           std::unique_ptr<TVlnSqlTableExpression> expression)
    : TVlnSqlCommand(session), Parent(parent), TableExpression(std::move(expression)) {}

// The copy has no parent, no outer references and no recalculation handler. Whoever makes it must
// set the parent if it reads outer columns, as RewriteAsExists does for its null probe.
std::unique_ptr<TVlnSqlQuery> TVlnSqlQuery::Clone() const {
  auto copy = std::make_unique<TVlnSqlQuery>(Session, nullptr, std::make_unique<TVlnSqlTableExpression>(*TableExpression));
  copy->SortSpecifications = TVlnSqlSortSpecificationList(SortSpecifications);
  copy->TableName = TableName;
  return copy;
}

bool TVlnSqlQuery::IsCorrelated() {
  TVlnCheckCorrelatedVisitor visitor;
  Accept(visitor);
  return visitor.Correlated;
}

// The mark is cleared after the handler, so a query whose handler throws stays marked. Without a
// handler only the mark goes.
void TVlnSqlQuery::Recalculate() {
  if (RecalculateHandler) RecalculateHandler();
  needsRecalculation_ = false;
}

// Resolves the aliases inside each SELECT, then those of ORDER BY, which belongs to the whole
// query and is not reached by the blocks' own renaming.
void TVlnSqlQuery::ResolveSortQualifiers() {
  TableExpression->ForEachPrimitive([](TVlnSqlTablePrimitive& p) { p.ResolveAliases(); });
  if (SortSpecifications.Items.empty()) return;
  const std::vector<std::string> aliases = VlnSplitQuotedNames(TableExpression->GetCorrelationNames());
  const std::vector<std::string> lookups = VlnSplitQuotedNames(TableExpression->GetQualifiedTableNames());
  for (auto& sort : SortSpecifications.Items)
    for (size_t j = 0; j < aliases.size() && j < lookups.size(); ++j) {
      const std::string prefix = aliases[j] + ".";
      if (sort->Name.compare(0, prefix.size(), prefix) == 0) {
        sort->ReplaceQualifier(aliases[j], lookups[j]);
        // Stops after one replacement, so a new name is not taken for another alias. If a stands
        // for b and b stands for c, a.nr must end as b.nr, not as c.nr.
        break;
      }
    }
}

std::string TVlnSqlQuery::GetTableNames() const { return TableExpression->GetTableNames(); }

std::string TVlnSqlQuery::GetCorrelationNames() const { return TableExpression->GetCorrelationNames(); }

std::u16string TVlnSqlQuery::GetSqlText() const {
  std::u16string text = TableExpression->GetSqlText();
  if (SortSpecifications.GetCount() > 0) {
    text += u" ORDER BY ";
    for (int i = 0; i < SortSpecifications.GetCount(); ++i)
      text += (i ? u", " : u"") + SortSpecifications.GetItem(i).GetSqlText();
  }
  return text;
}

// The cast below depends on the IsSingleSelect test.
bool TVlnSqlQuery::UsesTable(const std::string& name) const {
  if (!TableExpression->IsSingleSelect()) return false;
  return static_cast<const TVlnSqlSelectExpression&>(*TableExpression->Term->Primitive).UsesTable(name);
}

void TVlnSqlQuery::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (visitor.Visit(*this)) TableExpression->Accept(visitor);
}

// Finds or makes the variable through which a sub-query reads an outer column. The name is tried
// on this query's tables and then on the enclosing queries, level by level. Each success stores an
// outer reference here, which RefreshOuterReferences later reads to decide whether the sub-query
// must run again.
TVlnSqlVariable* TVlnSqlQuery::ResolveOuterReference(TObject* requester, TVlnSimpleFactor& factor,
                                                     const std::u16string& name) {
  // A request from this query itself concerns a name it lacks, so it goes one level out, with this
  // query now standing as the sub-query that asks. The outermost query has no parent and answers
  // null.
  if (requester == this) return Parent ? Parent->ResolveOuterReference(this, factor, name) : nullptr;
  auto* subQuery = dynamic_cast<TVlnSqlQuery*>(requester);
  // Without a bound context there are no tables to search, and without Variables nowhere to put
  // the value.
  if (!subQuery || !Context || !Session || !Variables) return nullptr;
  TVlnTableSet set;
  Context->GetTableSet(set);
  int column = 0, slot = 0;
  std::string text = hvWideToAnsi(name);
  // A qualifier may still be one of this query's correlation names: an
  // operand moved into a sub-query before the names were resolved.
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    const std::vector<std::string> aliases = VlnSplitQuotedNames(TableExpression->GetCorrelationNames());
    const std::vector<std::string> lookups = VlnSplitQuotedNames(TableExpression->GetQualifiedTableNames());
    for (size_t j = 0; j < aliases.size() && j < lookups.size(); ++j)
      if (VlnCompareStr(text.substr(0, dot), aliases[j]) == 0) {
        // The rest of the text still starts with the dot, so with lookup name kunde, k.nr becomes
        // kunde.nr.
        text = lookups[j] + text.substr(dot);
        break;
      }
  }
  if (!Session->FindColumn(text, set, column, slot) || column <= 0) {
    // Not a column of this query: perhaps of one further out.  This query
    // reads it from its own enclosing query and passes it on, so that the
    // sub-query runs again whenever the value reaching it changes.
    TVlnSqlVariable* outer = Parent ? Parent->ResolveOuterReference(this, factor, name) : nullptr;
    if (!outer) return nullptr;
    // This variable is a relay between two levels. It takes its type from the outer variable, and
    // the reference below has column and slot 0 because its value comes from that variable and not
    // from a table.
    TVlnSqlVariable* variable = Variables->Add(hvWideToAnsi(name));
    variable->ColumnType = outer->ColumnType;
    variable->ColumnName = name;
    OuterReferences.push_back(std::make_unique<TSqlOuterReference>(subQuery, 0, 0, variable, outer));
    return variable;
  }
  TVlnRelation* relation = Session->GetRelation(slot);
  if (!relation) return nullptr;
  // The variable is added under the name after alias replacement, while ColumnName keeps the
  // spelling the sub-query used.
  TVlnSqlVariable* variable = Variables->Add(text);
  variable->ColumnType = static_cast<uint8_t>(relation->ColumnType(column));
  variable->ColumnName = name;
  // Ties the column and slot to the asking sub-query, so that a changed value marks that sub-query
  // and no other.
  OuterReferences.push_back(std::make_unique<TSqlOuterReference>(subQuery, static_cast<int16_t>(column),
                                                                 static_cast<int16_t>(slot), variable));
  return variable;
}

// Aliases are resolved first because the select lists are then prepared with the tables' lookup
// names.
void TVlnSqlQuery::PrepareExpressions(TVlnDbContext* context, uint8_t mode) {
  ResolveSortQualifiers();
  TableExpression->ForEachPrimitive([&](TVlnSqlTablePrimitive& p) { p.PrepareExpressions(context, mode); });
}

TVlnSqlCommand* TVlnSqlQuery::Bind(TVlnDbContext* context, uint8_t mode) {
  // Context and Variables have to be in place before the primitives bind, since
  // ResolveOuterReference answers null without them.
  Context = context;
  TVlnSqlBinding binding = MakeBinding(context, mode, true);
  binding.Variables = Variables;
  TableExpression->ForEachPrimitive([&](TVlnSqlTablePrimitive& p) { p.Bind(binding); });
  return TVlnSqlCommand::Bind(context, mode);
}

void TVlnSqlQuery::Complete() { TableExpression->Complete(); }

// ---- predicates over queries and tables ---------------------------------------

TVlnSqlSubQueryComparison::TVlnSqlSubQueryComparison(const TVlnSqlSubQueryComparison& other)
    : TVlnBooleanFactor(other), AllFlag(other.AllFlag), RunsOnce(other.RunsOnce), Query(other.Query ? other.Query->Clone() : nullptr),
      ResultRelation(other.ResultRelation), NullProbe(other.NullProbe ? other.NullProbe->Clone() : nullptr),
      NullResultRelation(other.NullResultRelation) {}

namespace {

// condition AND (detached), or condition alone.
std::unique_ptr<TVlnSearchCondition> Conjoined(std::unique_ptr<TVlnBooleanFactor> predicate,
                                               std::unique_ptr<TVlnSearchCondition> detached) {
  auto condition = std::make_unique<TVlnSearchCondition>(std::move(predicate));
  if (detached) {
    // The old condition goes in as one nested factor, which acts as its parentheses. Terms are
    // joined by OR and predicates by AND, so adding a OR b term by term would give p AND a OR b
    // instead of p AND (a OR b).
    auto nested = std::make_unique<TVlnBooleanFactor>();
    nested->Nested = std::move(detached);
    condition->Terms[0]->Predicates.push_back(std::move(nested));
  }
  return condition;
}

std::unique_ptr<TVlnBooleanFactor> IsNull(const TVlnExpression& operand) {
  auto p = std::make_unique<TVlnBooleanFactor>();
  p->Kind = SqlPredicate::IsNull;
  // The operand is cloned because it is also used in the comparison, and each tree owns its nodes.
  p->Left = operand.Clone();
  return p;
}

}  // namespace

void TVlnSqlSubQueryComparison::RewriteAsExists() {
  if (Kind == SqlPredicate::Exists || ComparesRows() || RunsOnce) return;
  TVlnSqlSelectExpression* select =
      Query && Query->TableExpression->IsSingleSelect()
          ? static_cast<TVlnSqlSelectExpression*>(Query->TableExpression->Term->Primitive.get())
          : nullptr;
  // A set operation, or a star as the first element, offers no single expression to compare with
  // and is refused.
  if (!select || select->Elements.empty() || !select->Elements[0]->Expression || !Left)
    throw EVlnEngine(25, GetSqlText());
  // Comes before the operand is cloned, since the clones end up inside the sub-query, where its
  // columns belong to the outer query.
  Left->MarkOuterReferences();
  const TVlnExpression& inner = *select->Elements[0]->Expression;
  const bool pattern = Kind == SqlPredicate::Like || Kind == SqlPredicate::Has;
  auto comparison = std::make_unique<TVlnBooleanFactor>();
  if (pattern) {
    // A pattern keeps its side: the outer value is matched against each row.
    comparison->Kind = Kind;
    comparison->Left = Left->Clone();
    comparison->Right = inner.Clone();
    // ALL is tested by looking for a counterexample: x LIKE ALL holds when no row exists for which
    // NOT x LIKE row.
    if (AllFlag) comparison->Not = 1;
  } else {
    const uint8_t kind = Kind == SqlPredicate::In ? SqlPredicate::Equal : Kind;
    // The inner value moves to the left, so the operator is mirrored: x < ANY asks for a row with
    // value > x. For ALL it is negated as well: x < ALL asks for a row with value <= x. With x = 5
    // and rows 7 and 9 there is none, so the predicate is true.
    comparison->Kind = VlnSqlSwappedPredicate(kind);
    if (AllFlag) comparison->Kind = VlnSqlNegatedPredicate(comparison->Kind);
    comparison->Left = inner.Clone();
    comparison->Right = Left->Clone();
  }
  // Turns EXISTS into NOT EXISTS for ALL. An explicit NOT in front cancels out: NOT x < ALL is
  // true as soon as one row has a value <= x.
  if (AllFlag) Not ^= 1;
  const bool grouped = select->IsAggregated() || select->Distinct;
  // In a grouped query the compared value, such as MAX(betrag), exists only after grouping, so the
  // comparison must go into HAVING. The present condition is taken out here and joined to the new
  // one below.
  std::unique_ptr<TVlnSearchCondition> detached = grouped ? select->TakeHaving() : select->TakeWhere();
  if (!pattern) {
    // LIKE and HAS are never unknown; comparisons are where a NULL takes part.
    auto unknown = std::make_unique<TVlnBooleanFactor>();
    // Builds inner IS NULL OR outer IS NULL, the two ways in which the comparison can be unknown.
    unknown->Nested = std::make_unique<TVlnSearchCondition>(IsNull(inner));
    auto orNull = std::make_unique<TVlnBooleanTerm>();
    orNull->Predicates.push_back(IsNull(*Left));
    unknown->Nested->Terms.push_back(std::move(orNull));
    // Cloned at the moment when the old condition is out and the comparison not yet in, so the
    // probe gets exactly the conditions given to it here.
    NullProbe = Query->Clone();
    // Clone leaves the parent empty, but the probe reads the same outer columns as the query.
    NullProbe->SetParent(Query->Parent);
    auto& probeSelect = static_cast<TVlnSqlSelectExpression&>(*NullProbe->TableExpression->Term->Primitive);
    // The probe takes a copy of the old condition because the original is moved into the main
    // query afterwards.
    auto probeCondition = Conjoined(std::move(unknown), detached ? detached->Clone() : nullptr);
    if (grouped)
      probeSelect.SetHaving(std::move(probeCondition));
    else
      probeSelect.SetWhere(std::move(probeCondition));
  }
  auto condition = Conjoined(std::move(comparison), std::move(detached));
  if (grouped)
    select->SetHaving(std::move(condition));
  else
    select->SetWhere(std::move(condition));
  Kind = SqlPredicate::Exists;
  // The operand now lives in the sub-query's condition, and an EXISTS has no left side.
  Left.reset();
}

std::u16string TVlnSqlSubQueryComparison::GetSqlText() const {
  std::u16string text = Not ? u"NOT " : u"";
  const std::u16string query = Query ? Query->GetSqlText() : std::u16string();
  const std::u16string left = Left ? Left->GetSqlText() : std::u16string();
  switch (Kind) {
    case SqlPredicate::Exists: return text + u"EXISTS (" + query + u")";
    case SqlPredicate::In: return text + left + u" IN (" + query + u")";
    default: break;
  }
  static const struct {
    uint8_t kind;
    const char16_t* op;
  } kOperators[] = {{SqlPredicate::Equal, u"="},        {SqlPredicate::NotEqual, u"<>"},
                    {SqlPredicate::Less, u"<"},         {SqlPredicate::LessEqual, u"<="},
                    {SqlPredicate::Greater, u">"},      {SqlPredicate::GreaterEqual, u">="},
                    {SqlPredicate::Like, u"LIKE"},      {SqlPredicate::Has, u"HAS"}};
  const char16_t* op = u"=";
  for (const auto& k : kOperators)
    if (k.kind == Kind) op = k.op;
  // A comparison without the ALL flag is written with ANY.
  return text + left + u" " + op + (AllFlag ? u" ALL (" : u" ANY (") + query + u")";
}

std::unique_ptr<TVlnBooleanFactor> TVlnSqlSubQueryComparison::Clone() const {
  return std::make_unique<TVlnSqlSubQueryComparison>(*this);
}

// Visits the outer operand but does not enter the sub-query. Code that must reach the sub-query
// passes the visitor to it directly, as RenameQualifier does.
void TVlnSqlSubQueryComparison::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!visitor.Visit(*this)) return;
  if (Left) Left->Accept(visitor);
}

// A missing session leaves no relation, and evaluating the predicate then raises error 25.
void TVlnSqlSubQueryComparison::SetResultRelation(TVlnLocalSession* session, const std::string& name) {
  ResultRelation = session ? session->FindRelation(name) : nullptr;
}

// After the rewrite the outer operand exists only as copies inside the sub-query and its probe, so
// both have to follow a renamed outer table.
void TVlnSqlSubQueryComparison::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  TVlnBooleanFactor::RenameQualifier(oldName, newName);
  TVlnReplaceOuterAliasVisitor visitor(oldName, newName);
  if (Query) Query->Accept(visitor);
  if (NullProbe) NullProbe->Accept(visitor);
}

// The sub-query itself is bound by the statement that runs it; whether a
// row exists is all the predicate asks of its results.
void TVlnSqlSubQueryComparison::Prepare(TVlnSqlBinding& binding) {
  if (RunsOnce) {
    // The sub-query's select list is bound by its own command, which the
    // statement prepares before this condition.
    auto& select = static_cast<TVlnSqlSelectExpression&>(*Query->TableExpression->Term->Primitive);
    // The outer operand is prepared against the sub-query's first select expression, which
    // requires a single SELECT whose first element is an expression.
    VlnSqlPrepareComparedOperand(*Left, *select.Elements[0]->Expression, binding);
    Runtime = VlnSqlRuntimeOf(binding);
    ForgetRows();
    return;
  }
  // The outer operand stays here and is compared with the result rows, so it needs its own binding
  // and no rewrite takes place.
  if (ComparesRows()) {
    Left->Prepare(binding);
    Runtime = VlnSqlRuntimeOf(binding);
    return;
  }
  RewriteAsExists();
  // One row already settles the answer. A missing probe relation is null, gives a null cast and is
  // passed over.
  for (TVlnRelation* relation : {ResultRelation, NullResultRelation})
    if (auto* result = dynamic_cast<TVlnResultSet*>(relation)) result->SetMaxRows(1);
}

// Finds the truth value for the current outer row. A row in the main result means true; without
// one the null probe decides between false and unknown, and NOT is applied last.
uint8_t TVlnSqlSubQueryComparison::EvaluateThreeValued(TVlnSqlPosition& position) {
  // Without a result the statement never ran its sub-query.
  if (!Query || !ResultRelation) throw EVlnEngine(25, GetSqlText());
  if (RunsOnce) return EvaluateOnce(position);
  if (ComparesRows()) return EvaluateOverRows(position);
  // The outer row moved on: sub-queries that read a changed outer value
  // are marked and run again.
  if (Query->Parent) Query->Parent->RefreshOuterReferences();
  // Comes after the refresh, which sets the mark. If the outer values are unchanged, the earlier
  // result is still good.
  if (Query->NeedsRecalculation()) Query->Recalculate();
  uint8_t truth = ResultRelation->GetRecordCount() > 0 ? kSqlTrue : kSqlFalse;
  // The probe matters only when no row matched. For 5 IN (1, NULL) the main query finds nothing
  // but the probe finds the NULL row, so the answer is unknown; for 5 IN (5, NULL) the match
  // settles it as true.
  if (truth == kSqlFalse && NullProbe) {
    if (!NullResultRelation) throw EVlnEngine(25, GetSqlText());
    if (NullProbe->NeedsRecalculation()) NullProbe->Recalculate();
    if (NullResultRelation->GetRecordCount() > 0) truth = kSqlUnknown;
  }
  // NOT leaves unknown as it is: 5 NOT IN (1, NULL) stays unknown, whereas 5 NOT IN (1, 2) turns
  // from false to true.
  if (Not && truth != kSqlUnknown) truth = truth == kSqlTrue ? kSqlFalse : kSqlTrue;
  return truth;
}

// The copy points to the same accessor but has no hits of its own; Prepare or Search has to create
// them before it is evaluated.
TVlnSqlFulltextPredicate::TVlnSqlFulltextPredicate(const TVlnSqlFulltextPredicate& other)
    : TVlnBooleanFactor(other), TableName(other.TableName), Accessor(other.Accessor),
      ContextPosition(other.ContextPosition) {}

TVlnSqlFulltextPredicate::TVlnSqlFulltextPredicate() { Kind = SqlPredicate::Contains; }
TVlnSqlFulltextPredicate::~TVlnSqlFulltextPredicate() = default;

std::u16string TVlnSqlFulltextPredicate::GetSqlText() const {
  // An empty table name is written as a star, a named table as kunde.*.
  return (Not ? u"NOT " : u"") + (u"CONTAINS(" + (Left ? Left->GetSqlText() : std::u16string()) + u" IN ") +
         (TableName.empty() ? u"*" : Wide(TableName) + u".*") + u")";
}

std::unique_ptr<TVlnBooleanFactor> TVlnSqlFulltextPredicate::Clone() const {
  return std::make_unique<TVlnSqlFulltextPredicate>(*this);
}

void TVlnSqlFulltextPredicate::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  TVlnBooleanFactor::RenameQualifier(oldName, newName);
  // Table names are compared by the relation name rule and not byte by byte; an empty name refers
  // to the current table and stays empty.
  if (!TableName.empty() && VlnSameRelationName(TableName, hvWideToAnsi(oldName))) TableName = hvWideToAnsi(newName);
}

// Finds the table to search and keeps its accessor and its place in the context for evaluation.
// Without a table name the context's current table is used. A missing context, operand or table
// raises error 50.
void TVlnSqlFulltextPredicate::Prepare(TVlnSqlBinding& binding) {
  TVlnDbContext* context = binding.Context;
  if (!context || !Left) throw EVlnEngine(50, Wide(TableName));
  Left->Prepare(binding);
  TVlnLocalSession* session = context->Session();
  const int slot = TableName.empty() ? context->GetCurrentTable() : session ? session->FindTable(TableName) : 0;
  TVlnAccessor* accessor = slot >= 1 ? context->GetAccessor(slot) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation) throw EVlnEngine(50, Wide(TableName));
  ContextPosition = static_cast<int16_t>(context->IndexOfTable(slot));
  Accessor = accessor;
  // An empty result for now, without a search text; Search replaces it with the real hits.
  Result = std::make_unique<TVlnFulltextResult>(TableName, std::u16string(), relation->GetRecordCount());
}

// Needs the accessor set by Prepare and must run before rows are evaluated. It reads the search
// text and record count afresh, so it can be repeated after either has changed.
int16_t TVlnSqlFulltextPredicate::Search() {
  TVlnRelation* relation = Accessor ? Accessor->GetRelation() : nullptr;
  if (!relation) throw EVlnEngine(50, Wide(TableName));
  const std::u16string text = GetSearchText();
  Result = std::make_unique<TVlnFulltextResult>(TableName, text, relation->GetRecordCount());
  return relation->FulltextSearch(std::string(), text, *Result, 0, 1);
}

// Tests whether the accessor's current record is among the hits found earlier, so no search runs
// per row. The answer is true or false, not unknown, even for a NULL search text.
uint8_t TVlnSqlFulltextPredicate::EvaluateThreeValued(TVlnSqlPosition& position) {
  TVlnFulltextResult* result = GetFulltextResult();
  if (!result) throw EVlnEngine(50, Wide(TableName));
  bool found = result->Contains(Accessor->CurrentRecord());
  if (Not) found = !found;
  // Noted whether or not the record was a hit, because the answer depends on this table's position
  // either way.
  VlnSqlNotePosition(position, ContextPosition);
  return found ? kSqlTrue : kSqlFalse;
}

// NULL becomes an empty text. A string value is taken as it is, without a detour through 8-bit
// text that could lose characters; other types are converted, so 42 is searched as "42".
std::u16string TVlnSqlFulltextPredicate::GetSearchText() {
  TVlnVariant value;
  Left->Evaluate(value);
  return VlnVarIsNull(value) ? std::u16string() : value.VType == ValueType::String ? value.Str
                                                                                    : hvAnsiToWide(VlnVarToStr(value));
}

// The predicate keeps ownership, and the pointer is good only until the next Prepare or Search
// replaces the result.
TVlnFulltextResult* TVlnSqlFulltextPredicate::GetFulltextResult() const { return Result.get(); }
