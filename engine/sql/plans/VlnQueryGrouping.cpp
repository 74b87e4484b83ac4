// Grouping and DISTINCT runs of a SELECT block over its sorted
// intermediate, into the temporary result table.
#include "engine/sql/plans/VlnQueryGrouping.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <typeinfo>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnWholeNumberTypes.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kLevelOfResults = 5;
// Column types whose values the grouping does not carry.
bool IsUnstoredType(int type) { return type == 7 || type == 11 || type == 12 || type == 19; }

int Fail(TVlnLocalSession* session, int number, const std::u16string& argument) {
  if (session && session->Services()) session->Services()->SetError(number, argument);
  return -number;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return VlnCompareStr(hvWideToAnsi(a), hvWideToAnsi(b)) == 0;
}

// Walks a HAVING condition to its expressions; an expression handles its
// own functions, so the walk stops there.  Sub-queries keep their own
// aggregates; an aggregate compared with a sub-query's rows belongs to the
// group.
class TVlnAggregationsVisitor : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (auto* comparison = dynamic_cast<TVlnSqlSubQueryComparison*>(&node)) {
      if (comparison->ComparesRows()) Apply(*comparison->Left);
      return false;
    }
    auto* expression = dynamic_cast<TVlnExpression*>(&node);
    if (!expression) return true;
    Apply(*expression);
    return false;
  }

 protected:
  virtual void Apply(TVlnExpression& expression) = 0;
};

// The expressions of a HAVING condition that hold the group's aggregates,
// found once per run: walking the condition for every row would cost more
// than accumulating.
class TVlnAggregationsCollector : public TVlnAggregationsVisitor {
 public:
  std::vector<TVlnExpression*> Found;

 private:
  void Apply(TVlnExpression& expression) override { Found.push_back(&expression); }
};

// The aggregate functions below an expression, as Accumulate reaches
// them: through operands, the arguments of other functions and the
// results of CASE, never into an aggregate's own argument, a condition or
// a sub-query.
class TVlnAggregateFunctionFinder : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (dynamic_cast<TVlnExpression*>(&node)) return true;
    if (auto* choice = dynamic_cast<TVlnSqlCaseOperation*>(&node)) {
      for (auto& result : choice->Results) result->Accept(*this);
      return false;
    }
    auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node);
    if (!factor) return false;
    auto* function = dynamic_cast<TSqlStdFunction*>(factor->Function.get());
    if (!function || !function->IsAggregate()) return true;
    if (std::find(Found.begin(), Found.end(), function) == Found.end()) Found.push_back(function);
    return false;
  }
  std::vector<TSqlStdFunction*> Found;
};

class TVlnSubQueryFinder : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (dynamic_cast<TVlnSqlSubQueryComparison*>(&node)) Found = true;
    return !Found;
  }
  bool Found = false;
};

// Finds a column read outside the aggregates and outside every GROUP BY
// expression: its value would differ between the rows of a group.
class TVlnUngroupedColumnFinder : public TVlnSyntaxNodeVisitor {
 public:
  explicit TVlnUngroupedColumnFinder(const TVlnSqlSelectExpression& select) : select_(select) {}
  bool Visit(TObject& node) override {
    if (Found || dynamic_cast<TVlnSqlSubQueryComparison*>(&node)) return false;
    if (auto* expression = dynamic_cast<TVlnExpression*>(&node)) {
      const std::u16string text = expression->GetSqlText();
      for (const auto& grouped : select_.GroupBy)
        if (SameText(grouped->GetSqlText(), text)) return false;
      return true;
    }
    if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node)) {
      if (factor->IsFunction() && factor->Function->IsAggregate()) return false;
      // A column of an enclosing query is one value for the whole group.
      if (factor->IsColumn() && factor->Accessor) {
        Found = true;
        Column = factor->GetSqlText();
        return false;
      }
    }
    return true;
  }
  bool Found = false;
  std::u16string Column;

 private:
  const TVlnSqlSelectExpression& select_;
};

// The plain column the element shows: the element itself, or the argument
// of MAX, MIN, MAXN, MINN, FIRST, LAST or PICK; nullptr otherwise.
const TVlnSimpleFactor* ShownColumn(const TVlnExpression& expression) {
  if (expression.IsSimpleColumn()) return static_cast<const TVlnSimpleFactor*>(expression.LoneFactor());
  const auto* factor = dynamic_cast<const TVlnSimpleFactor*>(expression.LoneFactor());
  if (!factor || !factor->IsFunction() || factor->Sign == 1) return nullptr;
  const auto* function = dynamic_cast<const TSqlStdFunction*>(factor->Function.get());
  if (!function || !((function->Id >= SqlFunctionId::Max && function->Id <= SqlFunctionId::Last) ||
                     function->Id == SqlFunctionId::Pick))
    return nullptr;
  if (function->ArgumentCount() < 1 || !function->GetArgument(0).IsSimpleColumn()) return nullptr;
  return static_cast<const TVlnSimpleFactor*>(function->GetArgument(0).LoneFactor());
}

// Whether two aggregates always hold the same state: the same function of
// the same column however it is spelled, or COUNT of the same literal (as
// HAVING repeats the select list's aggregates).  Aggregates that keep the
// values they saw are left alone.
bool SameAggregate(const TSqlStdFunction& a, const TSqlStdFunction& b) {
  if (typeid(a) != typeid(TSqlStdFunction) || typeid(b) != typeid(TSqlStdFunction)) return false;
  if (a.Id != b.Id || a.Distinct || b.Distinct || a.Id == SqlFunctionId::MaxN || a.Id == SqlFunctionId::MinN)
    return false;
  if (a.Arguments.size() != 1 || b.Arguments.size() != 1) return false;
  const TVlnExpression& x = *a.Arguments[0];
  const TVlnExpression& y = *b.Arguments[0];
  if (x.Type != y.Type) return false;
  if (x.IsSimpleColumn() && y.IsSimpleColumn()) {
    const auto* cx = static_cast<const TVlnSimpleFactor*>(x.LoneFactor());
    const auto* cy = static_cast<const TVlnSimpleFactor*>(y.LoneFactor());
    return cx->Accessor && cx->Accessor == cy->Accessor && cx->ColumnNumber == cy->ColumnNumber;
  }
  const auto literal = [](const TVlnExpression& e) { return e.IsLoneValue() && e.LoneFactor()->IsLiteral(); };
  return a.Id == SqlFunctionId::Count && literal(x) && literal(y) && x.Equals(y);
}

// Whether the expression reads one whole-number column of a table as it
// stands (LargeInt only where asked: a sum of those may leave the range).
bool IsWholeNumberColumn(const TVlnExpression& expression, bool largeToo) {
  if (!expression.IsSimpleColumn()) return false;
  const auto* column = static_cast<const TVlnSimpleFactor*>(expression.LoneFactor());
  TVlnRelation* relation = column->Accessor ? column->Accessor->GetRelation() : nullptr;
  const int type = relation ? relation->ColumnType(column->ColumnNumber) : 0;
  return VlnIsWholeNumberType(type) && (largeToo || type != kTypeLargeInt);
}

// Whether the aggregate comes to the same state whatever the order of the
// rows it takes: a count, or a sum, average, least or greatest of whole
// numbers (an exact sum; of equal values either is the same).  FIRST, LAST,
// PICK, texts (equal but for case) and floats (rounding) depend on it.
bool TakesRowsInAnyOrder(const TSqlStdFunction& function) {
  if (typeid(function) != typeid(TSqlStdFunction) || function.Distinct || function.Arguments.size() != 1) return false;
  const TVlnExpression& argument = *function.Arguments[0];
  switch (function.Id) {
    case SqlFunctionId::Count:
      return argument.IsSimpleColumn() || (argument.IsLoneValue() && argument.LoneFactor()->IsLiteral());
    case SqlFunctionId::Sum:
    case SqlFunctionId::Avg:
      return IsWholeNumberColumn(argument, false);
    case SqlFunctionId::Max:
    case SqlFunctionId::Min:
      return IsWholeNumberColumn(argument, true);
    default:
      return false;
  }
}

// Two values change places where they stand: a group's aggregates trade
// places with the functions' whenever the row's group changes.
void ExchangeValues(TVlnVariant& a, TVlnVariant& b) noexcept {
  std::swap(a.VType, b.VType);
  a.Str.swap(b.Str);
  a.Intf.swap(b.Intf);
  std::swap(a.Ref, b.Ref);
  std::swap(a.Num, b.Num);
  std::swap(a.ListFirst, b.ListFirst);
  std::swap(a.ListLast, b.ListLast);
}

// Puts a grouped row's values into the writer's new record; the columns a
// grouping does not carry, and NULLs, stay as the new record has them.
int16_t PutRowColumns(TVlnAccessor& writer, TVlnRelation& table, const std::vector<TVlnVariant>& row) {
  int16_t status = 0;
  for (size_t i = 0; i < row.size() && status >= 0; ++i) {
    if (IsUnstoredType(table.ColumnType(static_cast<int>(i + 1))) || VlnVarIsNull(row[i]) ||
        row[i].VType == ValueType::None)
      continue;
    status = writer.PutFieldVariant(static_cast<int>(i + 1), row[i]);
  }
  return status;
}

// The rows into a table that TakesHeldAppends, under the write lock its
// caller holds.  Every row starts out as the same new record (nothing is
// numbered or calculated), made once through the accessor, whose insert
// stays open for the run and is given up at its end; the columns go in as
// the accessor puts them.
int WriteHeldRows(TVlnAccessor& writer, TVlnTable& table, const std::vector<std::vector<TVlnVariant>>& rows) {
  int status = writer.Append();
  if (status < 0) return status;
  uint8_t* record = writer.GetRecordBuffer();
  const std::vector<uint8_t> blank(record, record + table.GetRecordSize());
  for (const auto& row : rows) {
    std::memcpy(record, blank.data(), blank.size());
    status = PutRowColumns(writer, table, row);
    if (status >= 0) {
      const int32_t n = table.AppendHeldRecord(record);
      status = n > 0 ? 0 : n < 0 ? n : -vleRecordNotFound;
    }
    if (status < 0) break;
  }
  writer.Cancel();
  return status;
}

}  // namespace

int VlnCompareResultValues(const TVlnSqlRuntime& runtime, const TVlnVariant& a, const TVlnVariant& b) {
  const bool aNull = VlnVarIsNull(a) || a.VType == ValueType::None;
  const bool bNull = VlnVarIsNull(b) || b.VType == ValueType::None;
  if (aNull || bNull) return aNull == bNull ? 0 : aNull ? -1 : 1;
  switch (VlnSqlCompare(runtime, a, b, false)) {
    case 1: return -1;
    case 3: return 1;
    default: return 0;
  }
}

TVlnQueryGrouping::TVlnQueryGrouping(TVlnLocalSession* session, TVlnSqlSelectExpression& select,
                                     const TVlnSqlSortSpecificationList& orderBy)
    : session_(session), select_(select), orderBy_(orderBy) {}

TVlnQueryGrouping::~TVlnQueryGrouping() = default;

bool TVlnQueryGrouping::Handles(TVlnSqlSelectExpression& select) {
  // A HAVING without grouping filters the rows (the plain run has none).
  if (select.IsAggregated() || select.Distinct || select.Having) return true;
  TVlnSubQueryFinder finder;
  for (auto& element : select.Elements)
    if (element->Expression) element->Expression->Accept(finder);
  return finder.Found;
}

bool TVlnQueryGrouping::IsAggregateElement(const TVlnSqlSelectExpression& select, int element) {
  const TVlnSqlSelectElement& e = select.GetElement(element);
  return e.Expression && e.Expression->IsAggregate();
}

int TVlnQueryGrouping::GroupKeyText(std::u16string& text) const {
  text.clear();
  if (!select_.IsAggregated()) return 0;
  std::vector<int> plain;
  for (int i = 0; i < select_.GetElementCount(); ++i) {
    if (IsAggregateElement(select_, i)) continue;
    const std::u16string element = select_.GetElement(i).Expression->GetSqlText();
    bool grouped = false;
    for (int g = 0; g < select_.GetGroupByCount() && !grouped; ++g)
      grouped = SameText(element, select_.GetGroupByExpression(g).GetSqlText());
    if (!grouped) return Fail(session_, 172, element);
    plain.push_back(i);
  }
  // An aggregate element reads other columns only inside its aggregates or
  // GROUP BY expressions (HAVING, bound later, is checked by the run).
  for (int i = 0; i < select_.GetElementCount(); ++i) {
    if (!IsAggregateElement(select_, i)) continue;
    TVlnUngroupedColumnFinder finder(select_);
    select_.GetElement(i).Expression->Accept(finder);
    if (finder.Found) return Fail(session_, 172, select_.GetElement(i).Expression->GetSqlText());
  }
  for (int g = 0; g < select_.GetGroupByCount(); ++g) {
    const std::u16string expression = select_.GetGroupByExpression(g).GetSqlText();
    size_t position = 0;
    while (position < plain.size() &&
           !SameText(select_.GetElement(plain[position]).Expression->GetSqlText(), expression))
      ++position;
    if (position == plain.size()) return Fail(session_, 172, expression);
    if (!text.empty()) text += u", ";
    text += u"$" + hvAnsiToWide(std::to_string(position + 1));
  }
  return 0;
}

int TVlnQueryGrouping::CreateResultTable() {
  std::vector<std::unique_ptr<TVlnColumnDef>> columns;
  for (int i = 0; i < select_.GetElementCount(); ++i) {
    const TVlnExpression& expression = *select_.GetElement(i).Expression;
    std::unique_ptr<TVlnColumnDef> column;
    if (const TVlnSimpleFactor* shown = ShownColumn(expression)) {
      TVlnRelation* source = session_->GetRelation(shown->GetTableSlot());
      const TVlnColumnDef* def = source ? source->ColumnDef(shown->ColumnNumber) : nullptr;
      if (def && def->ColumnType == kTypeRecordId) {
        column = VlnCreateColumnDef(kTypeLongInt, def->Name, 0x21);
      } else if (def) {
        column = def->Clone();
        column->Flags &= ~static_cast<uint32_t>(kFlagCalculated);
        column->SetNullable(true, kLevelOfResults);
      }
      if (column && !expression.IsSimpleColumn()) column->Name = hvWideToAnsi(expression.GetSqlText());
    } else {
      column = VlnCreateColumnDef(expression.Type >= 128 ? 2 : expression.Type, hvWideToAnsi(expression.GetSqlText()),
                                  0x21);
    }
    if (!column) return Fail(session_, 46, expression.GetSqlText());
    const std::string& alias = select_.Aliases[static_cast<size_t>(i)];
    column->Name = VlnFreeResultColumnName(columns, alias.empty() ? column->Name : alias);
    columns.push_back(std::move(column));
  }
  TVlnFieldSpecList specs;
  for (size_t i = 0; i < columns.size(); ++i) {
    TVlnFieldSpec spec;
    VlnFillColumnInfo(static_cast<int16_t>(i + 1), *columns[i], kLevelOfResults, spec);
    specs.push_back(spec);
  }
  const int16_t slot = session_->CreateTemporaryTable("GroupResultSet", specs);
  if (slot < 1) {
    if (slot < 0 && session_->Services() && session_->Services()->ErrorNumber() == 0)
      session_->Services()->SetError(-slot, u"GroupResultSet");
    return slot < 0 ? slot : -60;
  }
  resultSlot_ = slot;
  return slot;
}

void TVlnQueryGrouping::FindHavingAggregates() {
  TVlnAggregationsCollector collector;
  if (select_.Having) select_.Having->Accept(collector);
  havingAggregates_ = std::move(collector.Found);
}

void TVlnQueryGrouping::ResetAggregates() {
  for (auto& element : select_.Elements) element->Expression->ResetAggregates();
  for (TVlnExpression* expression : havingAggregates_) expression->ResetAggregates();
}

void TVlnQueryGrouping::PrepareFeeds() {
  feeds_.clear();
  feedsReady_ = false;
  std::vector<TVlnExpression*> expressions;
  for (auto& element : select_.Elements) expressions.push_back(element->Expression.get());
  expressions.insert(expressions.end(), havingAggregates_.begin(), havingAggregates_.end());
  std::vector<TSqlStdFunction*> met;
  for (TVlnExpression* expression : expressions) {
    bool plain = true;
    for (const auto& term : expression->Terms)
      for (const auto& factor : term->Factors)
        plain = plain &&
                (factor->IsColumn() || factor->IsLiteral() || factor->IsParameter() || factor->IsOuterReference());
    if (plain) continue;
    // Anything but an aggregate standing alone is left to the walk.
    const auto* factor = dynamic_cast<const TVlnSimpleFactor*>(expression->LoneFactor());
    auto* function = factor && factor->IsFunction() ? dynamic_cast<TSqlStdFunction*>(factor->Function.get()) : nullptr;
    if (!function || !function->IsAggregate()) return;
    met.push_back(function);
  }
  for (TSqlStdFunction* function : met) {
    if (function->Arguments.empty() || IsTwin(function)) continue;
    TVlnExpression* argument = function->Arguments[0].get();
    const auto* read =
        argument->IsSimpleColumn() ? static_cast<const TVlnSimpleFactor*>(argument->LoneFactor()) : nullptr;
    const bool own = function->Id == SqlFunctionId::Pick;
    if (read && read->Accessor && !own) {
      // The same column, converted to the same type, reads the same value.
      auto same = std::find_if(feeds_.begin(), feeds_.end(), [&](const TArgumentFeed& feed) {
        if (feed.OwnAccumulate || feed.Constant || !feed.Argument->IsSimpleColumn()) return false;
        const auto* other = static_cast<const TVlnSimpleFactor*>(feed.Argument->LoneFactor());
        return other->Accessor == read->Accessor && other->ColumnNumber == read->ColumnNumber &&
               feed.Argument->Type == argument->Type;
      });
      if (same != feeds_.end()) {
        same->Functions.push_back(function);
        continue;
      }
    }
    TArgumentFeed feed;
    feed.Argument = argument;
    feed.Functions.push_back(function);
    feed.OwnAccumulate = own;
    feed.Constant = !own && argument->IsLoneValue() && argument->LoneFactor()->IsLiteral();
    // An unsigned whole-number column: its evaluation is the field's value
    // as the relation reads it, converted to the argument's type.
    TVlnRelation* table = read && read->Sign == 0 && read->Accessor ? read->Accessor->GetRelation() : nullptr;
    const TVlnColumnDef* def = table && !own ? table->ColumnDef(read->ColumnNumber) : nullptr;
    if (def && VlnIsWholeNumberType(def->ColumnType)) {
      feed.Reader = read->Accessor;
      feed.Column = def;
      feed.Level = table->GetLevel();
    }
    feeds_.push_back(std::move(feed));
  }
  feedsReady_ = true;
}

const TVlnVariant& TVlnQueryGrouping::FeedValue(TArgumentFeed& feed) {
  TVlnSqlPosition position = kSqlNoPosition;
  if (feed.Constant) {
    // A literal converts to the same value for every row.
    if (!feed.Evaluated) feed.Argument->Evaluate(feed.Value, position);
    feed.Evaluated = true;
    return feed.Value;
  }
  TVlnVariant& value = feed.Argument->Value;
  if (!feed.Reader) {
    feed.Argument->Evaluate(value, position);
    return value;
  }
  // The argument's evaluation without its walk down to the field: the
  // NULL row of an outer join, the field, None as NULL, the conversion.
  if (feed.Reader->IsNullRow()) {
    VlnVarSetNull(value);
    return value;
  }
  const TVlnColumnDef& def = *feed.Column;
  VlnFieldToVariant(feed.Reader->GetRecordBuffer(), def.ColumnType, def.Offset, def.Size, def.IsNullable(), feed.Level,
                    value);
  if (value.VType == ValueType::None) VlnVarSetNull(value);
  const uint16_t wanted = VlnSqlValueTypeOf(feed.Argument->Type);
  if (wanted != ValueType::None && wanted != ValueType::Null && wanted != ValueType::Bytes && !VlnVarIsNull(value) &&
      value.VType != wanted)
    VlnSqlConvert(feed.Argument->Runtime, value, wanted);
  return value;
}

void TVlnQueryGrouping::Accumulate() {
  TVlnSqlPosition position = kSqlNoPosition;
  if (feedsReady_) {
    for (TArgumentFeed& feed : feeds_) {
      if (feed.OwnAccumulate) {
        feed.Functions.front()->Accumulate(position);
        continue;
      }
      const TVlnVariant& value = FeedValue(feed);
      if (VlnVarIsNull(value)) continue;
      for (TSqlStdFunction* function : feed.Functions) function->AccumulateValue(value);
    }
    return;
  }
  for (auto& element : select_.Elements) {
    position = kSqlNoPosition;
    element->Expression->Accumulate(position);
  }
  for (TVlnExpression* expression : havingAggregates_) {
    position = kSqlNoPosition;
    expression->Accumulate(position);
  }
}

bool TVlnQueryGrouping::PrepareStateFeeds() {
  if (!feedsReady_) return false;
  for (TArgumentFeed& feed : feeds_) {
    if (feed.OwnAccumulate) return false;
    feed.States.clear();
    for (const TSqlStdFunction* function : feed.Functions) {
      const auto at = std::find(aggregateFunctions_.begin(), aggregateFunctions_.end(), function);
      if (at == aggregateFunctions_.end()) return false;
      feed.States.push_back(static_cast<size_t>(at - aggregateFunctions_.begin()));
    }
  }
  return true;
}

void TVlnQueryGrouping::OpenGroupState(size_t group) {
  const size_t count = aggregateFunctions_.size();
  groupStates_.resize((group + 1) * count);
  auto state = groupStates_.begin() + static_cast<std::ptrdiff_t>(group * count);
  for (const TSqlStdFunction* function : aggregateFunctions_) {
    function->ResetState(state->Accumulator, state->Counter, state->Seen);
    ++state;
  }
}

void TVlnQueryGrouping::AccumulateIntoGroup(size_t group) {
  const size_t first = group * aggregateFunctions_.size();
  for (TArgumentFeed& feed : feeds_) {
    const TVlnVariant& value = FeedValue(feed);
    if (VlnVarIsNull(value)) continue;
    for (size_t f = 0; f < feed.Functions.size(); ++f) {
      TAggregateState& state = groupStates_[first + feed.States[f]];
      feed.Functions[f]->AccumulateValueInto(state.Accumulator, state.Counter, state.Seen, value);
    }
  }
}

void TVlnQueryGrouping::FindAggregateFunctions() {
  TVlnAggregateFunctionFinder finder;
  for (auto& element : select_.Elements) element->Expression->Accept(finder);
  for (TVlnExpression* expression : havingAggregates_) expression->Accept(finder);
  aggregateFunctions_.clear();
  twins_.clear();
  for (TSqlStdFunction* function : finder.Found) {
    const auto same = std::find_if(aggregateFunctions_.begin(), aggregateFunctions_.end(),
                                   [&](const TSqlStdFunction* met) { return SameAggregate(*met, *function); });
    if (same != aggregateFunctions_.end())
      twins_.emplace_back(function, *same);
    else
      aggregateFunctions_.push_back(function);
  }
}

bool TVlnQueryGrouping::IsTwin(const TSqlStdFunction* function) const {
  return std::any_of(twins_.begin(), twins_.end(), [&](const auto& twin) { return twin.first == function; });
}

void TVlnQueryGrouping::LoadTwins() {
  for (const auto& [twin, original] : twins_) {
    twin->Accumulator = original->Accumulator;
    twin->Counter = original->Counter;
  }
}

void TVlnQueryGrouping::SwapGroupState(size_t group) {
  auto state = groupStates_.begin() + static_cast<std::ptrdiff_t>(group * aggregateFunctions_.size());
  for (TSqlStdFunction* function : aggregateFunctions_) {
    ExchangeValues(function->Accumulator, state->Accumulator);
    ExchangeValues(function->Counter, state->Counter);
    function->Seen.swap(state->Seen);
    ++state;
  }
}

void TVlnQueryGrouping::LoadGroup(size_t group, bool opens) {
  if (groupLoaded_ && group == loadedGroup_ && !opens) return;
  if (groupLoaded_) SwapGroupState(loadedGroup_);
  if (opens) {
    groupStates_.resize((group + 1) * aggregateFunctions_.size());
    ResetAggregates();
  } else {
    SwapGroupState(group);
  }
  loadedGroup_ = group;
  groupLoaded_ = true;
}

TVlnQueryGrouping::TRow TVlnQueryGrouping::EvaluateElements() {
  TRow row(select_.Elements.size());
  for (size_t i = 0; i < row.size(); ++i) {
    TVlnExpression& expression = *select_.Elements[i]->Expression;
    if (IsUnstoredType(expression.Type)) {
      VlnVarSetNull(row[i]);
      continue;
    }
    expression.Evaluate(row[i]);
  }
  return row;
}

void TVlnQueryGrouping::EmitGroupRow() {
  LoadTwins();
  if (rasterElement_ >= 0) {
    TVlnVariant value;
    select_.Elements[static_cast<size_t>(rasterElement_)]->Expression->Evaluate(value);
    groupValues_.push_back(value);
  }
  if (select_.Having && !select_.Having->IsTrue()) return;
  rows_.push_back(EvaluateElements());
}

bool TVlnQueryGrouping::FillsIntermediate() const { return select_.IsAggregated(); }

bool TVlnQueryGrouping::GroupsRowsInAnyOrder(const TVlnResultSet& intermediate) const {
  // The rows of a group hold one value of each whole-number key part.
  const TVlnKeyDescriptor& key = intermediate.GetSortKey();
  for (int part = 0; part < kVlnKeyDescriptorEntries && key.Column(part) != 0; ++part) {
    const int type = key.Type(part);
    if (key.Column(part) == kVlnKeyExpressionColumn || (key.Column(part) & 0x4000) != 0 ||
        !VlnIsWholeNumberType(type))
      return false;
  }
  if (!std::all_of(aggregateFunctions_.begin(), aggregateFunctions_.end(),
                   [](const TSqlStdFunction* function) { return TakesRowsInAnyOrder(*function); }))
    return false;
  return std::all_of(twins_.begin(), twins_.end(), [](const auto& twin) { return TakesRowsInAnyOrder(*twin.first); });
}

int TVlnQueryGrouping::RunGroupingWhileFilling(TVlnResultSet& intermediate) {
  FindHavingAggregates();
  FindAggregateFunctions();
  // Neither the groups nor their aggregates depend on the order of the
  // rows: the range is read in record order on both roads, as many
  // record numbers as the share holds.
  if (GroupsRowsInAnyOrder(intermediate) && intermediate.GetPlan())
    intermediate.GetPlan()->ReadRangeInRecordOrder(static_cast<size_t>(session_->CacheShare) * 1024 / sizeof(int32_t));
  PrepareFeeds();
  groupStates_.clear();
  groupLoaded_ = false;
  const bool inPlace = PrepareStateFeeds();
  // What the groups hold beside their aggregates: the key, the last row's
  // tuple and the ordered set's node; what the values seen for DISTINCT,
  // MAXN and MINN may take at most, per row.
  const size_t perGroup = aggregateFunctions_.size() * sizeof(TAggregateState) +
                          static_cast<size_t>(VlnKeyLength(intermediate.GetSortKey())) +
                          static_cast<size_t>(intermediate.Rows().Width()) * sizeof(int32_t) + 64;
  size_t seenPerRow = 0;
  for (const TSqlStdFunction* function : aggregateFunctions_)
    if (function->Distinct || function->Id == SqlFunctionId::MaxN || function->Id == SqlFunctionId::MinN)
      seenPerRow += sizeof(TVlnVariant);
  const size_t budget = static_cast<size_t>(session_->CacheShare) * 1024;
  size_t groups = 0, rows = 0;
  bool failed = false;
  auto row = [&](size_t group, bool opens) {
    if (opens) ++groups;
    ++rows;
    if (groups * perGroup + rows * seenPerRow > budget) return false;
    try {
      if (inPlace) {
        if (opens) OpenGroupState(group);
        AccumulateIntoGroup(group);
      } else {
        LoadGroup(group, opens);
        Accumulate();
      }
    } catch (const EVlnEngine& e) {
      if (session_->Services()) session_->Services()->SetError(e.ErrorNumber(), e.Description());
      failed = true;
      return false;
    }
    return true;
  };
  std::vector<size_t> order;
  const int16_t filled = intermediate.FillGroups(row, order);
  if (failed) return -60;
  if (filled != 0) {
    groupStates_.clear();
    groupLoaded_ = false;
    return filled;
  }
  if (order.empty()) {
    // Aggregates over no rows: one row without GROUP BY, none with it.
    ResetAggregates();
    if (select_.GetGroupByCount() == 0) EmitGroupRow();
  }
  for (size_t n = 0; n < order.size(); ++n) {
    const int16_t status = intermediate.PositionOnRow(static_cast<int32_t>(n + 1));
    if (status < 0) throw EVlnEngine(static_cast<uint16_t>(-status), u"");
    LoadGroup(order[n], false);
    EmitGroupRow();
  }
  groupStates_.clear();
  groupLoaded_ = false;
  return 0;
}

void TVlnQueryGrouping::RunGrouping(TVlnResultSet& intermediate) {
  const bool keyed = select_.GetGroupByCount() > 0;
  const TVlnKeyDescriptor& key = intermediate.GetSortKey();
  const size_t keyLength = keyed ? static_cast<size_t>(VlnKeyLength(key)) + 4 : 0;
  std::vector<uint8_t> previous(keyLength + 4), current(keyLength + 4);
  std::vector<uint8_t> record(static_cast<size_t>(std::max(intermediate.GetRecordSize(), 1)));
  auto read = [&](int32_t n) {
    const int16_t status = intermediate.ReadRecord(n, record.data());
    if (status < 0) throw EVlnEngine(static_cast<uint16_t>(-status), u"");
  };
  // The aggregates and the group's columns read the records through the
  // context's accessors: going back to a row needs no row built.
  auto stand = [&](int32_t n) {
    const int16_t status = intermediate.PositionOnRow(n);
    if (status < 0) throw EVlnEngine(static_cast<uint16_t>(-status), u"");
  };
  FindHavingAggregates();
  PrepareFeeds();
  ResetAggregates();
  const int32_t count = intermediate.GetRecordCount();
  if (count == 0) {
    // Aggregates over no rows: one row without GROUP BY, none with it.
    if (!keyed) EmitGroupRow();
    return;
  }
  for (int32_t n = 1; n <= count; ++n) {
    read(n);
    if (keyed) {
      intermediate.BuildKey(record.data(), key, n, current.data());
      if (n > 1 && !intermediate.KeyMatches(previous.data(), current.data(), key)) {
        // The previous row closes its group: evaluate the group there.
        stand(n - 1);
        EmitGroupRow();
        stand(n);
        ResetAggregates();
      }
      std::swap(previous, current);
    }
    Accumulate();
  }
  EmitGroupRow();
}

void TVlnQueryGrouping::RunDistinct(TVlnResultSet& intermediate) {
  std::vector<uint8_t> record(static_cast<size_t>(std::max(intermediate.GetRecordSize(), 1)));
  // DISTINCT keeps each row once, in the result's order (ORDER BY, then
  // every column), and holds only the distinct rows.
  auto less = [this](const TRow& a, const TRow& b) { return CompareRows(a, b, true) < 0; };
  std::set<TRow, decltype(less)> distinct(less);
  const int32_t count = intermediate.GetRecordCount();
  for (int32_t n = 1; n <= count; ++n) {
    const int16_t status = intermediate.ReadRecord(n, record.data());
    if (status < 0) throw EVlnEngine(static_cast<uint16_t>(-status), u"");
    // A HAVING on a DISTINCT block (a rewritten IN sub-query) filters rows.
    if (select_.Having && !select_.Having->IsTrue()) continue;
    if (select_.Distinct) distinct.insert(EvaluateElements());
    else rows_.push_back(EvaluateElements());
  }
  while (!distinct.empty()) rows_.push_back(std::move(distinct.extract(distinct.begin()).value()));
}

int TVlnQueryGrouping::PrepareRaster(TVlnResultSet& intermediate) {
  rasterElement_ = -1;
  groupValues_.clear();
  if (!select_.HasRaster()) return 0;
  std::u16string keyText;
  if (GroupKeyText(keyText) < 0) return -7;
  if (select_.GetGroupByCount() != 1) {
    Fail(session_, 14, keyText);
    return -7;
  }
  const std::u16string grouped = select_.GetGroupByExpression(0).GetSqlText();
  for (int i = 0; i < select_.GetElementCount() && rasterElement_ < 0; ++i)
    if (!IsAggregateElement(select_, i) && SameText(select_.GetElement(i).Expression->GetSqlText(), grouped))
      rasterElement_ = i;
  try {
    TVlnSqlBinding binding;
    binding.Context = intermediate.GetContext();
    const std::pair<TVlnExpression*, TVlnVariant*> parts[] = {{select_.RasterFrom.get(), &rasterFrom_},
                                                              {select_.RasterTo.get(), &rasterTo_},
                                                              {select_.RasterStep.get(), &rasterStep_}};
    for (const auto& [expression, value] : parts) {
      if (!expression) throw EVlnEngine(14, keyText);
      expression->Prepare(binding);
      expression->Evaluate(*value);
    }
    // A step that is not above zero would never reach the end.
    TVlnVariant zero;
    VlnVarSetInt64(zero, false, 0);
    if (!VlnVarIsNull(rasterStep_) && VlnSqlCompare(select_.RasterStep->Runtime, rasterStep_, zero, false) != 3)
      throw EVlnEngine(14, select_.RasterStep->GetSqlText());
  } catch (const EVlnEngine& e) {
    rasterElement_ = -1;
    if (session_->Services()) session_->Services()->SetError(e.ErrorNumber(), e.Description());
    return -7;
  }
  return 0;
}

void TVlnQueryGrouping::FillRaster() {
  if (rasterElement_ < 0) return;
  const TVlnSqlRuntime& runtime = select_.RasterStep->Runtime;
  // A NULL bound or step gives no raster rows.
  if (VlnVarIsNull(rasterFrom_) || VlnVarIsNull(rasterTo_) || VlnVarIsNull(rasterStep_)) return;
  TVlnVariant value = rasterFrom_;
  while (VlnSqlCompare(runtime, value, rasterTo_, false) == 1 || VlnSqlCompare(runtime, value, rasterTo_, false) == 2) {
    const bool grouped = std::any_of(groupValues_.begin(), groupValues_.end(), [&](const TVlnVariant& v) {
      return VlnSqlCompare(runtime, v, value, false) == 2;
    });
    if (!grouped) {
      TRow row(select_.Elements.size());
      for (TVlnVariant& v : row) VlnVarSetNull(v);
      row[static_cast<size_t>(rasterElement_)] = value;
      rows_.push_back(std::move(row));
    }
    VlnSqlArithmetic(runtime, 0, value, rasterStep_);
  }
}

int TVlnQueryGrouping::ResolveOrder() {
  order_.clear();
  TVlnRelation* table = session_->GetRelation(resultSlot_);
  for (const auto& item : orderBy_.Items) {
    const std::string name = item->QualifierLength ? item->Name.substr(item->QualifierLength + 1) : item->Name;
    int column = table->FindColumn(name);
    if (column < 1 && !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      column = std::stoi(name);
    if (column < 1 || column > table->ColumnCount()) return Fail(session_, 50, hvAnsiToWide(item->Name));
    if (IsUnstoredType(table->ColumnType(column))) return Fail(session_, 162, hvAnsiToWide(item->Name));
    order_.emplace_back(column - 1, item->Ascending);
  }
  return 0;
}

int TVlnQueryGrouping::CompareRows(const TRow& a, const TRow& b, bool everyColumn) const {
  const TVlnSqlRuntime& runtime = select_.Elements.front()->Expression->Runtime;
  for (const auto& [column, ascending] : order_) {
    const int c = VlnCompareResultValues(runtime, a[static_cast<size_t>(column)], b[static_cast<size_t>(column)]);
    if (c != 0) return ascending ? c : -c;
  }
  if (everyColumn)
    for (size_t i = 0; i < a.size(); ++i)
      if (const int c = VlnCompareResultValues(runtime, a[i], b[i]); c != 0) return c;
  return 0;
}

void TVlnQueryGrouping::SortRows() {
  // Raster rows join the groups in the order of the group column.
  if (order_.empty() && rasterElement_ >= 0) order_.emplace_back(rasterElement_, true);
  if (order_.empty()) return;
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](const TRow& a, const TRow& b) { return CompareRows(a, b, false) < 0; });
}

int TVlnQueryGrouping::WriteRows() {
  TVlnAccessor writer(session_->GetSessionNumber(), "ResultSet", static_cast<uint16_t>(resultSlot_));
  TVlnRelation* table = session_->GetRelation(resultSlot_);
  // The result is this statement's own temporary table, which nobody reads
  // before the run ends: where an append has nothing to number or
  // calculate for it, its rows go in under one write lock for the run,
  // without the per-row lock, rules and journal.
  auto* held = rows_.empty() || table->HasIdColumn() ? nullptr : dynamic_cast<TVlnTable*>(table);
  if (held && held->WriteLock() >= 0) {
    if (held->TakesHeldAppends()) {
      held->SuspendNotifications(false);
      const int status = WriteHeldRows(writer, *held, rows_);
      held->SuspendNotifications(true);
      held->ReleaseWriteLock();
      return status;
    }
    held->ReleaseWriteLock();
  }
  for (const TRow& row : rows_) {
    int16_t status = writer.Append();
    if (status >= 0) status = PutRowColumns(writer, *table, row);
    if (status >= 0) status = writer.Post();
    if (status < 0) {
      writer.Cancel();
      return status;
    }
  }
  return 0;
}

int TVlnQueryGrouping::CreateOrderIndex() {
  if (orderIndex_ != 255 || order_.empty()) return 0;
  TVlnRelation* table = session_->GetRelation(resultSlot_);
  // A descending part is "-" before the part; "n DESC" is no index text.
  std::u16string text;
  for (const auto& [column, ascending] : order_) {
    if (!text.empty()) text += u", ";
    text += (ascending ? u"$" : u"-$") + hvAnsiToWide(std::to_string(column + 1));
  }
  std::string name;
  table->GetTableName(name);
  const int16_t index = table->ParseIndexDefinition(name, text, false, 0, {});
  if (index == -23) {
    orderIndex_ = 0;
    return 0;
  }
  if (index < 0) return index;
  orderIndex_ = static_cast<uint8_t>(index);
  return 0;
}

int TVlnQueryGrouping::Run(TVlnResultSet& intermediate) {
  TVlnRelation* table = session_->GetRelation(resultSlot_);
  if (!table) return -60;
  if (table->DeleteAllRecords() < 0) return -60;
  rows_.clear();
  if (select_.IsAggregated() && select_.Having) {
    TVlnUngroupedColumnFinder finder(select_);
    select_.Having->Accept(finder);
    if (finder.Found) return Fail(session_, 172, finder.Column);
  }
  const int resolved = ResolveOrder();
  if (resolved < 0) return resolved;
  const int raster = PrepareRaster(intermediate);
  if (raster < 0) return raster;
  if (intermediate.ReadLock() < 0) return -31;
  int status = 0;
  try {
    // A failing fill has recorded its error and answers as the caller's
    // fill would have.
    int filled = 0;
    if (select_.IsAggregated()) {
      filled = RunGroupingWhileFilling(intermediate);
      if (filled == 1) {
        filled = intermediate.Fill();
        if (filled >= 0) RunGrouping(intermediate);
      }
      if (filled >= 0) {
        FillRaster();
        SortRows();
      }
    } else {
      RunDistinct(intermediate);
      if (!select_.Distinct) SortRows();
    }
    if (filled < 0) {
      status = filled;
    } else {
      if (select_.Top > 0 && rows_.size() > static_cast<size_t>(select_.Top))
        rows_.resize(static_cast<size_t>(select_.Top));
      status = CreateOrderIndex();
      if (status >= 0) status = WriteRows();
      if (status < 0) status = Fail(session_, -status, u"");
    }
  } catch (const EVlnEngine& e) {
    if (session_->Services()) session_->Services()->SetError(e.ErrorNumber(), e.Description());
    status = -60;
  } catch (const std::exception& e) {
    status = Fail(session_, 52, hvUtf8ToWide(e.what()));
    status = -60;
  }
  rows_.clear();
  if (intermediate.GetPlan()) intermediate.GetPlan()->ReadRangeInRecordOrder(0);
  table->Flush();
  intermediate.ReleaseReadLock();
  return status;
}
