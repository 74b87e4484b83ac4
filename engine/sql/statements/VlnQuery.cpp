// The query command: opening the FROM tables behind alias relations,
// expanding "*", building the result set and its plan, and running it.
#include "engine/sql/statements/VlnQuery.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnQueryFulltext.h"
#include "engine/sql/plans/VlnQueryGrouping.h"
#include "engine/sql/plans/VlnQueryPlanner.h"
#include "engine/sql/plans/VlnQuerySetOperation.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/expressions/VlnSqlCalculation.h"
#include "engine/sql/statements/VlnSqlColumnNames.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSubQueryOnce.h"
#include "foundation/hvCodePage.h"
#include "foundation/VlnCollation.h"

namespace {

// Applies only where a number is added to a name that is already taken; a name that is still free
// is kept at its full length.
constexpr size_t kMaxResultColumnName = 40;

// The table references of a FROM list in plan order: left to right, both
// sides of a join in turn.
void CollectTables(TVlnSqlTableReference& item, std::vector<TVlnSqlTableReference*>& tables) {
  if (!item.IsJoin) {
    tables.push_back(&item);
    return;
  }
  CollectTables(*item.Left, tables);
  CollectTables(*item.Right, tables);
}

// Records the error where the session has services and returns the negated number, so callers need
// only test for a value below 0. Error 52 comes back as -52.
int Fail(TVlnLocalSession* session, int number, const std::u16string& argument) {
  if (session && session->Services()) session->Services()->SetError(number, argument);
  return -number;
}

}  // namespace

// The model must be a TVlnSqlQuery, because GetModel casts to it without a check. The handler
// captures this query, so it must not stay in the model once the query is gone.
TVlnQuery::TVlnQuery(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand> model)
    : TVlnCommand(session, std::move(model)) {
  GetModel().RecalculateHandler = [this] { Recalculate(); };
}

// Here the model belongs to someone else and can outlive the query, as with the operands of a set
// operation.
TVlnQuery::TVlnQuery(TVlnLocalSession* session, TVlnSqlQuery& borrowed) : TVlnCommand(session, borrowed) {
  GetModel().RecalculateHandler = [this] { Recalculate(); };
}

TVlnQuery::~TVlnQuery() {
  // Runs while the sub-commands and the set operation still exist, because Unprepare reaches into
  // both the split comparisons and the set operation.
  TVlnQuery::Unprepare();
  // Split set operands borrow their models from the set operation.
  SubCommands.reset();
  // A borrowed model lives on after this query, and its handler would otherwise call a destroyed
  // object.
  GetModel().RecalculateHandler = nullptr;
}

TVlnSqlQuery& TVlnQuery::GetModel() const { return static_cast<TVlnSqlQuery&>(*ModelNode); }

TVlnSqlSelectExpression* TVlnQuery::SingleSelect() const {
  TVlnSqlTableExpression& expression = *GetModel().TableExpression;
  if (!expression.IsSingleSelect()) return nullptr;
  return dynamic_cast<TVlnSqlSelectExpression*>(expression.Term->Primitive.get());
}

TVlnSqlTableSimplePrimitive* TVlnQuery::NamedTable() const {
  TVlnSqlTableExpression& expression = *GetModel().TableExpression;
  if (!expression.IsSingleNamedTable()) return nullptr;
  return dynamic_cast<TVlnSqlTableSimplePrimitive*>(expression.Term->Primitive.get());
}

// The context belongs to the query only until a result set is built; it is then moved into that
// result set and found through result_. Null means there is neither.
TVlnDbContext* TVlnQuery::GetDbContext() const {
  if (Context) return Context.get();
  return result_ ? result_->GetContext() : nullptr;
}

namespace {

class TVlnSubQueryCollector : public TVlnSyntaxNodeVisitor {
 public:
  // A comparison without a query is passed over, so SplitSubQueries can use Query on everything
  // found without testing it.
  bool Visit(TObject& node) override {
    if (auto* comparison = dynamic_cast<TVlnSqlSubQueryComparison*>(&node)) {
      if (comparison->Query) Found.push_back(comparison);
      return false;
    }
    return true;
  }
  std::vector<TVlnSqlSubQueryComparison*> Found;
};

}  // namespace

// Turns each comparison with a sub-query into sub-commands of this query. The one collector first
// gathers WHERE alone, so that RunsOnce is decided for just those comparisons and on their form
// before the rewrite; HAVING and the select list are added to the same list afterwards.
int TVlnQuery::SplitSubQueries(TVlnSqlSelectExpression& select) {
  TVlnSubQueryCollector collector;
  if (select.Where) select.Where->Accept(collector);
  // Only WHERE compares values of this query's rows with a sub-query that
  // may run once; HAVING and the select list compare group values.
  for (TVlnSqlSubQueryComparison* comparison : collector.Found)
    if (Session) comparison->RunsOnce = VlnSubQueryRunsOnce(*Session, *comparison);
  if (select.Having) select.Having->Accept(collector);
  for (auto& element : select.Elements)
    if (element->Expression) element->Expression->Accept(collector);
  try {
    for (TVlnSqlSubQueryComparison* comparison : collector.Found) {
      // The comparison moves into the sub-query before the sub-query is
      // prepared: the rewritten sub-query is the one that runs.
      comparison->Query->SetParent(&GetModel());
      comparison->RewriteAsExists();
      auto* query = static_cast<TVlnQuery*>(AddSubQuery(*comparison->Query, &GetModel()));
      TVlnQuery* probe = nullptr;
      // Looked at only after the rewrite. Without a probe the pointer stays null, and
      // ResolveSubQueryNames then passes on a null relation.
      if (comparison->NullProbe)
        probe = static_cast<TVlnQuery*>(AddSubQuery(*comparison->NullProbe, &GetModel()));
      // Later steps work from this list: ResolveSubQueryNames fills in the result relations,
      // Execute has the comparisons forget their rows, and Unprepare takes the relations away
      // again.
      split_.push_back({comparison, query, probe});
    }
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
  return 0;
}

int TVlnQuery::Init() {
  // Splitting rewrites the model itself, so it must happen once in the life of the query, however
  // often Init is called. A table expression that is neither a single select nor a set operation
  // passes through here unsplit.
  if (!splitDone_) {
    splitDone_ = true;
    if (TVlnSqlSelectExpression* select = SingleSelect()) {
      const int split = SplitSubQueries(*select);
      if (split < 0) return split;
    } else if (TVlnSetOperation::Applies(*GetModel().TableExpression)) {
      setOperation_ = std::make_unique<TVlnSetOperation>(*this);
      const int split = setOperation_->Split();
      if (split < 0) return split;
    }
  }
  return SubCommands ? SubCommands->Init() : 0;
}

// Needs the sub-queries to have their results already, since it copies the relation each one holds
// at this moment. Unprepare sets these pointers back to null.
void TVlnQuery::ResolveSubQueryNames() {
  if (setOperation_) setOperation_->ResolveNames();
  for (const SplitComparison& s : split_) {
    s.comparison->ResultRelation = s.query->GetResultRelation();
    s.comparison->NullResultRelation = s.probe ? s.probe->GetResultRelation() : nullptr;
  }
}

// Returns the slot of the alias, or a negative code. A slot of 0 from the session would look like
// success to callers that test for below 0, so it is turned into -58 or -94.
int TVlnQuery::OpenAlias(const std::string& tableName) {
  int slot = Session->FindTable(tableName);
  if (slot < 1) {
    slot = Session->EnsureTableOpen(tableName, u"", TableOpenFlags, false, false);
    if (slot < 1) return slot < 0 ? slot : -58;
  }
  // Each FROM entry gets an alias relation of its own, even when the table is already open. In
  // "FROM kunde a, kunde b" both entries share the open table but have two names, two slots and
  // two accessors.
  const std::string aliasName = VlnMakeUniqueTableName(*Session, "AliasFor" + tableName);
  const int alias = Session->OpenVirtualRelation(aliasName, Session->GetRelation(slot));
  if (alias < 1) return alias < 0 ? alias : -94;
  Session->GetRelation(alias)->TemporaryMark = 1;
  // TableSet is what CollectReadSlots reports as read by this query; Unprepare empties it.
  VlnSetInclude(TableSet, alias);
  Context->AddAccessor(new TVlnAccessor(Session->GetSessionNumber(), "Statement_Context", static_cast<uint16_t>(alias)));
  return alias;
}

int TVlnQuery::OpenTables() {
  if (setOperation_) return setOperation_->OpenOperands();
  Context = std::make_unique<TVlnDbContext>(Session, false);
  if (TVlnSqlTableSimplePrimitive* table = NamedTable()) {
    const int alias = OpenAlias(table->TableName);
    return alias < 0 ? alias : 0;
  }
  TVlnSqlSelectExpression* select = SingleSelect();
  if (!select) return Fail(Session, 52, u"Not yet implemented");
  std::vector<TVlnSqlTableReference*> tables;
  for (auto& item : select->FromList.Items) CollectTables(*item, tables);
  for (TVlnSqlTableReference* table : tables) {
    const int alias = OpenAlias(table->TableName);
    if (alias < 0) return alias;
    // Every reference has the unique name of its alias before the select list is expanded and the
    // column names are checked.
    table->InternalName = Session->GetRelation(alias)->Name();
  }
  const int expanded = ExpandSelectList(*select);
  if (expanded < 0) return expanded;
  try {
    // Checked after the expansion, so the columns that came from a star are included and all
    // tables are in the context.
    VlnCheckUnambiguousColumns(*select, *Context);
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
  return 0;
}

// Takes the elements out from the front, builds a new list with stars replaced in place, and puts
// that back. With kunde holding nr and name, "v.ort, k.*" becomes v.ort, then nr and name of k's
// alias. An expanded list holds only expressions, so a second pass leaves it as it is.
int TVlnQuery::ExpandSelectList(TVlnSqlSelectExpression& select) {
  std::vector<std::unique_ptr<TVlnSqlSelectElement>> elements;
  std::vector<std::string> aliases;
  const std::vector<std::string> lookups = VlnSplitQuotedNames(select.FromList.GetLookupNames());
  const std::vector<std::string> correlations = VlnSplitQuotedNames(select.FromList.GetCorrelationNames());
  auto addColumns = [&](int slot, const std::string& qualifier) {
    TVlnRelation* relation = Session->GetRelation(slot);
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      auto factor = std::make_unique<TVlnSimpleFactor>();
      const std::string text = qualifier + "." + relation->ColumnName(c);
      // The length marks where the qualifier ends in the joined text: qualifier "T1" and column
      // "nr" give "T1.nr" and 2.
      factor->SetColumn(hvAnsiToWide(text), qualifier.size());
      elements.push_back(std::make_unique<TVlnSqlSelectElement>(
          std::string(), std::make_unique<TVlnExpression>(std::move(factor))));
      // An empty alias keeps both lists the same length; BuildColumns then uses the column's own
      // name.
      aliases.emplace_back();
    }
  };
  while (select.GetElementCount() > 0) {
    const std::string alias = select.Aliases.front();
    std::unique_ptr<TVlnSqlSelectElement> element = select.ExtractElement(0);
    if (element->HasExpression()) {
      elements.push_back(std::move(element));
      aliases.push_back(alias);
    } else if (element->IsStar()) {
      // Qualifying with the relation's unique name, not the table's, keeps the columns of a table
      // joined with itself apart.
      for (int i = 0; i < Context->Count(); ++i) {
        const int slot = Context->GetOrder()[static_cast<size_t>(i)];
        addColumns(slot, Session->GetRelation(slot)->Name());
      }
    } else {
      // "t.*": t is a correlation name, or a table name, of the FROM list.
      int slot = 0;
      // The two name lists run in parallel: a match in either at position i leads to the table of
      // lookups[i]. The first match ends the search.
      for (size_t i = 0; i < lookups.size() && slot < 1; ++i)
        if (VlnCompareStr(element->Qualifier, lookups[i]) == 0 ||
            (i < correlations.size() && VlnCompareStr(element->Qualifier, correlations[i]) == 0))
          slot = Session->FindTable(lookups[i]);
      if (slot < 1) return Fail(Session, 50, hvAnsiToWide(element->Qualifier));
      addColumns(slot, Session->GetRelation(slot)->Name());
    }
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    select.Elements.push_back(std::move(elements[i]));
    select.Aliases.push_back(aliases[i]);
  }
  return 0;
}

std::string VlnFreeResultColumnName(const std::vector<std::unique_ptr<TVlnColumnDef>>& columns,
                                    const std::string& name) {
  auto taken = [&](const std::string& candidate) {
    for (const auto& c : columns)
      if (VlnCompareStr(c->Name, candidate) == 0) return true;
    return false;
  };
  if (!taken(name)) return name;
  // With "nr" taken the result is "nr_1", and with that taken too, "nr_2". The loop ends because
  // every n gives a different suffix and the columns are finite in number.
  for (int n = 1;; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The name is cut, never the suffix, so candidates stay distinct: of a 40-character name, 38
    // characters remain before "_1" and 37 before "_10".
    const std::string candidate = name.substr(0, kMaxResultColumnName - suffix.size()) + suffix;
    if (!taken(candidate)) return candidate;
  }
}

// Makes one result column per select element: a plain column copies the definition of its source,
// anything else gets a compiled calculation. With skipAggregates the aggregates are left out, so
// result column numbers no longer follow the positions in the select list.
int TVlnQuery::BuildColumns(TVlnSqlSelectExpression& select, TVlnResultSet& result, bool skipAggregates) {
  std::vector<std::unique_ptr<TVlnColumnDef>> columns;
  std::vector<std::unique_ptr<TVlnColumnOrigin>> origins;
  const TVlnTableSet optional = VlnOptionalTables(select, *Session);
  for (int i = 0; i < select.GetElementCount(); ++i) {
    TVlnExpression& expression = *select.GetElement(i).Expression;
    if (skipAggregates && expression.IsAggregate()) continue;
    const std::string& alias = select.Aliases[static_cast<size_t>(i)];
    std::unique_ptr<TVlnColumnDef> column;
    std::unique_ptr<TVlnColumnOrigin> origin;
    if (expression.IsSimpleColumn()) {
      auto& factor = static_cast<TVlnSimpleFactor&>(*expression.LoneFactor());
      const int slot = factor.GetTableSlot();
      column = VlnResultColumnOf(*Session->GetRelation(slot), slot, factor.ColumnNumber);
      if (!column) return -46;
      // A row without this table has no value to give: NULL, which a column
      // declared NOT NULL could not hold.
      if (VlnSetContains(optional, slot)) column->SetNullable(true, result.GetLevel());
      origin = std::make_unique<TVlnColumnOrigin>();
    } else {
      const std::u16string text = expression.GetSqlText();
      auto calculation = std::make_unique<TVlnSqlCalculation>(Session->Services(), text);
      try {
        // Compiles against the query's own context, so this has to happen before the context is
        // moved into the result set.
        calculation->Compile(Context.get());
      } catch (const ESqlParser& e) {
        return Fail(Session, e.ErrorNumber, e.Argument);
      }
      const int type = expression.Type >= 128 ? 2 : expression.Type;
      column = VlnCreateColumnDef(type, hvWideToAnsi(text), 0x21);
      if (!column) return -46;
      origin = std::make_unique<TVlnColumnOrigin>(std::move(calculation));
      origin->Kind = kOriginCalculated;
    }
    // Compared with the columns built so far, so the first of two equal names keeps it: "nr, nr"
    // gives nr and nr_1.
    column->Name = VlnFreeResultColumnName(columns, alias.empty() ? column->Name : alias);
    columns.push_back(std::move(column));
    origins.push_back(std::move(origin));
  }
  result.SetColumns(std::move(columns), std::move(origins));
  return 0;
}

// Writes the sort order as text over result columns: "ORDER BY ort, menge DESC" becomes
// "${ort},-${menge}". Without sort items the text is empty and the caller sets no order.
std::u16string TVlnQuery::OrderByText(TVlnSqlSelectExpression& select, TVlnResultSet& result) {
  std::u16string text;
  for (const auto& item : GetModel().SortSpecifications.Items) {
    std::string name = item->Name;
    int column = 0, slot = 0;
    // A name that is a FROM column is replaced by the name its result column bears, which an alias
    // or a number may have changed: "SELECT nr AS n ... ORDER BY nr" sorts by ${n}. Other names,
    // such as an alias, are passed on as written.
    if (result.GetContext()->FindColumn(name, false, column, slot) == 1) {
      for (int i = 0; i < select.GetElementCount(); ++i) {
        TVlnExpression& expression = *select.GetElement(i).Expression;
        if (!expression.IsSimpleColumn()) continue;
        auto& factor = static_cast<TVlnSimpleFactor&>(*expression.LoneFactor());
        if (factor.GetTableSlot() == slot && factor.ColumnNumber == column) {
          // Result columns count from 1 and select elements from 0. The two match only because
          // this result was built without skipping aggregates.
          name = result.ColumnName(i + 1);
          break;
        }
      }
    }
    if (!text.empty()) text += u",";
    text += (item->Ascending ? u"" : u"-") + std::u16string(u"${") + hvAnsiToWide(name) + u"}";
  }
  return text;
}

int TVlnQuery::PrepareTableResult() {
  const int alias = Context->GetOrder()[0];
  const bool sorted = GetModel().SortSpecifications.GetCount() > 0;
  // In this case result_ stays null, so Check builds no plan and Execute has nothing to fill.
  if (!sorted && ResultMode != 1 && ResultMode != 3) {
    // The table itself under a name of its own: no rows are copied.
    const std::string name = VlnMakeUniqueTableName(*Session, "TableResultSet");
    const int slot = Session->OpenVirtualRelation(name, Session->GetRelation(alias));
    if (slot < 1) return slot < 0 ? slot : -94;
    return HoldResult(Session->GetRelation(slot), slot);
  }
  auto result = std::make_unique<TVlnResultSet>(Session, VlnMakeUniqueTableName(*Session, "KeySetResult"));
  std::vector<std::unique_ptr<TVlnColumnDef>> columns;
  std::vector<std::unique_ptr<TVlnColumnOrigin>> origins;
  TVlnRelation& table = *Session->GetRelation(alias);
  for (int c = 1; c <= table.ColumnCount(); ++c) {
    columns.push_back(VlnResultColumnOf(table, alias, c));
    origins.push_back(std::make_unique<TVlnColumnOrigin>());
  }
  result->SetColumns(std::move(columns), std::move(origins));
  result->SetContext(std::move(Context));
  const int16_t opened = result->Open(0);
  if (opened < 0) return opened;
  const int16_t slot = Session->AddRelation(result.get());
  if (slot < 1) return slot < 0 ? slot : -94;
  // Once the relation has a slot, the session has charge of it and the unique_ptr must let go.
  // Failures before this point free the result through the pointer; failures after it must release
  // the slot.
  TVlnResultSet* placed = result.release();
  std::u16string text;
  for (const auto& item : GetModel().SortSpecifications.Items) {
    // Skips the qualifier and its dot: "kunde.name" with a qualifier length of 5 is cut from
    // position 6, leaving "name".
    const std::string column = item->QualifierLength ? item->Name.substr(item->QualifierLength + 1) : item->Name;
    if (table.FindColumn(column) < 1) {
      Session->ReleaseSlot(slot);
      return Fail(Session, 50, hvAnsiToWide(item->Name));
    }
    if (!text.empty()) text += u",";
    text += (item->Ascending ? u"" : u"-") + std::u16string(u"${") + hvAnsiToWide(column) + u"}";
  }
  if (!text.empty() && placed->SetSortOrder(text) < 0) {
    Session->ReleaseSlot(slot);
    return Fail(Session, 188, u"");
  }
  // Set only after the sort order was accepted, so the failing exits above leave no pointer to a
  // released result.
  result_ = placed;
  return HoldResult(placed, slot);
}

// The common last step of a prepared result. The accessor made here counts as a reader and keeps
// the relation from being closed as idle until Unprepare drops it.
int TVlnQuery::HoldResult(TVlnRelation* relation, int slot) {
  relation->TemporaryMark = 1;
  resultRelation_ = relation;
  resultSlot_ = slot;
  GetModel().SetResultRelation(relation);
  resultHolder_ = std::make_unique<TVlnAccessor>(Session->GetSessionNumber(), "Statement_ResultSetHolder",
                                                 static_cast<uint16_t>(slot));
  return 0;
}

// The order of the tests matters: set operations and named tables have no single select and must
// be dealt with before it is asked for, and grouped selects leave before the simple result set is
// made.
int TVlnQuery::PrepareResult() {
  if (setOperation_) return setOperation_->PrepareResult();
  if (NamedTable()) {
    try {
      return PrepareTableResult();
    } catch (const EVlnEngine& e) {
      return RecordError(e);
    }
  }
  TVlnSqlSelectExpression* select = SingleSelect();
  if (!select) return Fail(Session, 52, u"Not yet implemented");
  if (TVlnQueryGrouping::Handles(*select)) return PrepareGroupedResult(*select);
  ResultKind = 3;
  try {
    auto result = std::make_unique<TVlnResultSet>(Session, VlnMakeUniqueTableName(*Session, "SimpleResultSet"));
    result->SetFlags(SimpleResultFlags);
    const int built = BuildColumns(*select, *result);
    if (built < 0) return built;
    result->SetContext(std::move(Context));
    const int16_t opened = result->Open(0);
    if (opened < 0) return opened;
    const int16_t slot = Session->AddRelation(result.get());
    if (slot < 1) return slot < 0 ? slot : -94;
    result_ = result.release();
    resultSlot_ = slot;
    const std::u16string sortText = OrderByText(*select, *result_);
    if (!sortText.empty() && result_->SetSortOrder(sortText) < 0) {
      Session->ReleaseSlot(resultSlot_);
      result_ = nullptr;
      resultSlot_ = 0;
      return Fail(Session, 188, u"");
    }
    result_->SetMaxRows(select->Top);
  } catch (const EVlnEngine& e) {
    // A slot above 0 means the session already has the result, so it is released there; an earlier
    // exception leaves that to the unique_ptr. Clearing both members keeps Check and Execute from
    // using a result that is gone.
    if (resultSlot_ > 0) Session->ReleaseSlot(resultSlot_);
    result_ = nullptr;
    resultSlot_ = 0;
    return RecordError(e);
  }
  return HoldResult(result_, resultSlot_);
}

int TVlnQuery::BuildExecutionPlan(TVlnSqlSelectExpression& select) {
  // The context is taken from the result set because PrepareResult has moved it there.
  TVlnQueryPlanner planner(Session, result_->GetContext(), select);
  result_->SetPlan(planner.BuildExecutionPlan());
  return 0;
}

// Plans are made here, once the result and its context exist. A query without a result set of its
// own, such as an unsorted named table, needs none.
int TVlnQuery::Check() {
  const int checked = TVlnCommand::Check();
  if (checked < 0 || !result_) return checked;
  if (NamedTable()) {
    auto plan = std::make_unique<TVlnQueryExecutionPlan>(Session);
    plan->PrepareSingle(result_->GetContext(), result_->GetContext()->GetOrder()[0]);
    result_->SetPlan(std::move(plan));
    return checked;
  }
  TVlnSqlSelectExpression* select = SingleSelect();
  return select ? BuildExecutionPlan(*select) : checked;
}

// The order is fixed: the sub-queries run first, then remembered rows are dropped, then the
// full-text searches of WHERE run, and only then are the rows filled that depend on them all.
int TVlnQuery::Execute() {
  const int sub = TVlnCommand::Execute();
  if (sub < 0) return sub;
  // The sub-queries that run once ran again just now.
  for (const SplitComparison& s : split_) s.comparison->ForgetRows();
  if (setOperation_) return setOperation_->Run();
  if (!result_) return 0;
  TVlnSqlSelectExpression* select = SingleSelect();
  if (select && select->Where) {
    const int searched = VlnRunFulltextSearches(*select->Where, Session->Services());
    if (searched < 0) return searched;
  }
  try {
    // Where the grouping fills its intermediate rows itself, Fill is left out and Run receives the
    // result unfilled.
    if (!grouping_ || !grouping_->FillsIntermediate()) {
      const int16_t filled = result_->Fill();
      if (filled < 0) return filled;
    }
    if (!grouping_) return 0;
    const int grouped = grouping_->Run(*result_);
    OrderIndex = grouping_->OrderIndex();
    return grouped;
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

// Adds this query's alias slots and then, recursively, those of its sub-queries at every depth.
// Sub-commands that are not queries are passed over.
void TVlnQuery::CollectReadSlots(const std::function<void(int)>& add) const {
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (VlnSetContains(TableSet, slot)) add(slot);
  if (!SubCommands) return;
  for (int i = 0; i < SubCommands->Count(); ++i)
    if (auto* query = dynamic_cast<TVlnQuery*>(SubCommands->GetItem(i))) query->CollectReadSlots(add);
}

// The handler returns nothing, so a failure can reach the caller only as an exception.
void TVlnQuery::Recalculate() {
  if (Execute() < 0) throw Exception(u"Error in statement recalculation");
}

// Pointers to the results are cleared before the relations can go. Every step copes with having
// nothing to undo, as the destructor calls this on queries that were never prepared.
void TVlnQuery::Unprepare() {
  for (const SplitComparison& s : split_) s.comparison->ResultRelation = s.comparison->NullResultRelation = nullptr;
  if (resultRelation_) {
    GetModel().SetResultRelation(nullptr);
    result_ = nullptr;
    resultRelation_ = nullptr;
    resultSlot_ = 0;
    // result_ is only forgotten, not deleted, since the session has the relation. The holder must
    // go before CloseIdleTables below, or the result would still have a reader and stay open.
    resultHolder_.reset();
  }
  ReleaseIntermediate();
  if (Session) {
    VlnSetClear(TableSet);
    Session->CloseIdleTables(true, false);
  }
  if (setOperation_) setOperation_->Unprepare();
  ResultKind = 0;
  OrderIndex = 255;
  TVlnCommand::Unprepare();
}
