// The query planner (see the header for its invariants): restrictions from
// ON and WHERE, the order of joins and FROM items by weight, and per table
// the index that serves its strongest restrictions best, found or built as
// a temporary index, with the bound expressions handed to the plan.
#include "engine/sql/plans/VlnQueryPlanner.h"
#include "engine/sql/plans/VlnWholeNumberTypes.h"

#include <algorithm>
#include <typeinfo>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/expressions/VlnSqlValues.h"

namespace {

constexpr int kMaxScoredParts = 256;
constexpr int kCandidateParts = 2;

// Finds column references (of this query's tables) in an expression.
class TColumnFinder : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node))
      if (factor->IsColumn()) found = true;
    return !found;
  }
  bool found = false;
};

bool HoldsColumn(TVlnExpression& expression) {
  TColumnFinder finder;
  expression.Accept(finder);
  return finder.found;
}

// The column factor of a plain column reference, else nullptr.
TVlnSimpleFactor* ColumnOf(TVlnExpression* expression) {
  if (!expression || !expression->IsSimpleColumn()) return nullptr;
  auto* factor = static_cast<TVlnSimpleFactor*>(expression->LoneFactor());
  return factor->Accessor && factor->ColumnNumber > 0 ? factor : nullptr;
}

bool IsText(uint8_t type) { return type == kTypeChar || VlnSqlIsStringType(type); }

// Whether the pattern is a literal with a fixed beginning.  A pattern that
// begins with a wildcard matches text of any beginning, and an empty one
// (or one known only when the query runs, which may be empty or NULL)
// matches NULL as well, which the engine's LIKE reads as empty text: none
// of those narrows the rows.
bool HasFixedPrefix(TVlnExpression& pattern) {
  auto* simple = dynamic_cast<TVlnSimpleFactor*>(pattern.LoneFactor());
  if (!simple || !simple->IsLiteral() || simple->Sign) return false;
  const std::u16string& text = simple->NameText;
  return !text.empty() && text[0] != u'%' && text[0] != u'_';
}

// Bound expression of a LIKE pattern: SQL function 45 (prefix) or 46 (the
// prefix followed by the highest character) over the pattern and the
// escape character.
std::unique_ptr<TVlnExpression> LikeBound(TVlnExpression& pattern, char16_t escape, uint8_t id) {
  auto function = std::make_unique<TSqlStdFunction>(id);
  function->AddArgument(pattern.Clone());
  if (escape) {
    auto literal = TVlnSimpleFactor::CreateLiteral(std::u16string(1, escape), kTypeWideString);
    function->AddArgument(std::make_unique<TVlnExpression>(std::move(literal)));
  }
  function->Runtime = pattern.Runtime;
  function->ResultType = kTypeWideString;
  auto factor = std::make_unique<TVlnSimpleFactor>();
  factor->SetFunction(std::move(function));
  factor->SetType(kTypeWideString);
  auto bound = std::make_unique<TVlnExpression>(std::move(factor));
  bound->Runtime = pattern.Runtime;
  bound->Type = kTypeWideString;
  return bound;
}

// Sets every column factor's and full-text predicate's context position
// from the context's current order.
class TPositionRefresher : public TVlnSyntaxNodeVisitor {
 public:
  explicit TPositionRefresher(TVlnDbContext& context) : context_(context) {}
  bool Visit(TObject& node) override {
    if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node)) {
      if (factor->IsColumn() && factor->Accessor)
        factor->ContextPosition = static_cast<int16_t>(context_.IndexOfTable(factor->Accessor->Slot()));
    } else if (auto* fulltext = dynamic_cast<TVlnSqlFulltextPredicate*>(&node)) {
      if (fulltext->Accessor)
        fulltext->ContextPosition = static_cast<int16_t>(context_.IndexOfTable(fulltext->Accessor->Slot()));
    }
    return true;
  }

 private:
  TVlnDbContext& context_;
};

void RefreshPositions(TVlnSqlTableReference& item, TPositionRefresher& refresher) {
  if (!item.IsJoin) return;
  RefreshPositions(*item.Left, refresher);
  RefreshPositions(*item.Right, refresher);
  if (item.OnCondition) item.OnCondition->Accept(refresher);
}

void CollectItemSlots(const TVlnSqlTableReference& item, TVlnLocalSession& session, std::vector<int>& slots) {
  if (!item.IsJoin) {
    slots.push_back(session.FindTable(item.GetTableName()));
    return;
  }
  CollectItemSlots(*item.Left, session, slots);
  CollectItemSlots(*item.Right, session, slots);
}

bool ItemHolds(const TVlnSqlTableReference& item, TVlnLocalSession& session, int slot) {
  std::vector<int> slots;
  CollectItemSlots(item, session, slots);
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

// The slots of the columns a condition reads.
class TSlotCollector : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node))
      if (factor->IsColumn() && factor->Accessor) slots.push_back(factor->GetTableSlot());
    return true;
  }
  std::vector<int> slots;
};

void CollectOnSlots(TVlnSqlTableReference& item, TSlotCollector& collector) {
  if (!item.IsJoin) return;
  CollectOnSlots(*item.Left, collector);
  CollectOnSlots(*item.Right, collector);
  if (item.OnCondition) item.OnCondition->Accept(collector);
}

// Whether an ON condition inside the item reads a table outside it: the
// plan checks an ON condition on the current rows, so such an item must
// stay after the tables it reads.
bool ReadsOutside(TVlnSqlTableReference& item, TVlnLocalSession& session) {
  // A lone table has no ON condition.
  if (!item.IsJoin) return false;
  TSlotCollector collector;
  CollectOnSlots(item, collector);
  std::vector<int> own;
  CollectItemSlots(item, session, own);
  for (int slot : collector.slots)
    if (std::find(own.begin(), own.end(), slot) == own.end()) return true;
  return false;
}

void CollectOptionalSlots(const TVlnSqlTableReference& item, TVlnLocalSession& session, bool optional,
                          TVlnTableSet& set) {
  if (!item.IsJoin) {
    const int slot = session.FindTable(item.GetTableName());
    if (optional && slot > 0) VlnSetInclude(set, slot);
    return;
  }
  const bool full = item.JoinKind == SqlJoin::FullOuter;
  CollectOptionalSlots(*item.Left, session, optional || full || item.JoinKind == SqlJoin::RightOuter, set);
  CollectOptionalSlots(*item.Right, session, optional || full || item.JoinKind == SqlJoin::LeftOuter, set);
}

}  // namespace

TVlnTableSet VlnOptionalTables(const TVlnSqlSelectExpression& select, TVlnLocalSession& session) {
  TVlnTableSet set{};
  for (const auto& item : select.FromList.Items) CollectOptionalSlots(*item, session, false, set);
  return set;
}

TVlnQueryPlanner::TVlnQueryPlanner(TVlnLocalSession* session, TVlnDbContext* context, TVlnSqlSelectExpression& select)
    : session_(session), context_(context), select_(select) {}

TVlnQueryPlanner::~TVlnQueryPlanner() = default;

const std::vector<TVlnKeyRestriction>& TVlnQueryPlanner::RestrictionsOf(int slot) const {
  static const std::vector<TVlnKeyRestriction> kNone;
  const auto found = restrictions_.find(slot);
  return found == restrictions_.end() ? kNone : found->second;
}

// ---------------------------------------------------------------------------
// Collecting restrictions
// ---------------------------------------------------------------------------

void TVlnQueryPlanner::CollectRestrictions(TVlnSearchCondition& condition, const TAllowed& mayRestrict) {
  // An OR at the top: no single predicate must hold.
  if (condition.Terms.size() != 1) return;
  for (auto& predicate : condition.Terms[0]->Predicates) CollectPredicate(*predicate, mayRestrict);
}

void TVlnQueryPlanner::CollectPredicate(TVlnBooleanFactor& predicate, const TAllowed& mayRestrict) {
  // Sub-query comparisons and full-text predicates bound nothing.
  if (typeid(predicate) != typeid(TVlnBooleanFactor)) return;
  if (predicate.Nested) {
    if (!predicate.Not) CollectRestrictions(*predicate.Nested, mayRestrict);
    return;
  }
  if (!predicate.Left) return;
  switch (predicate.Kind) {
    case SqlPredicate::Between: {
      if (predicate.Not || !predicate.Low || !predicate.Right) return;
      if (HoldsColumn(*predicate.Low) || HoldsColumn(*predicate.Right)) return;
      AddComparison(*predicate.Left, SqlPredicate::GreaterEqual, *predicate.Low, predicate.Options, mayRestrict);
      AddComparison(*predicate.Left, SqlPredicate::LessEqual, *predicate.Right, predicate.Options, mayRestrict);
      return;
    }
    case SqlPredicate::Like:
      if (!predicate.Not) AddLike(predicate, mayRestrict);
      return;
    case SqlPredicate::Equal:
    case SqlPredicate::NotEqual:
    case SqlPredicate::Less:
    case SqlPredicate::LessEqual:
    case SqlPredicate::Greater:
    case SqlPredicate::GreaterEqual: {
      if (!predicate.Right) return;
      const uint8_t op = predicate.Not ? VlnSqlNegatedPredicate(predicate.Kind) : predicate.Kind;
      TVlnSimpleFactor* left = ColumnOf(predicate.Left.get());
      TVlnSimpleFactor* right = ColumnOf(predicate.Right.get());
      if (left && (right || !HoldsColumn(*predicate.Right)))
        AddComparison(*predicate.Left, op, *predicate.Right, predicate.Options, mayRestrict);
      if (right && (left || !HoldsColumn(*predicate.Left)))
        AddComparison(*predicate.Right, VlnSqlSwappedPredicate(op), *predicate.Left, predicate.Options, mayRestrict);
      return;
    }
    default:
      return;
  }
}

void TVlnQueryPlanner::AddComparison(TVlnExpression& column, uint8_t op, TVlnExpression& bound, uint8_t options,
                                     const TAllowed& mayRestrict) {
  TVlnSimpleFactor* factor = ColumnOf(&column);
  if (!factor) return;
  const int slot = factor->GetTableSlot();
  if (!mayRestrict(slot)) return;
  TVlnRelation* relation = factor->Accessor->GetRelation();
  if (!relation) return;
  const uint8_t columnType = static_cast<uint8_t>(relation->ColumnType(factor->ColumnNumber));
  const bool textColumn = IsText(columnType);
  // A bound of another kind (text against a number) orders differently
  // from the key: no range.
  if (bound.Type != kSqlTypeUnknown && bound.Type != kSqlTypeNull && IsText(bound.Type) != textColumn) return;
  // A prefix compare makes "=" true for longer texts as well.
  if (textColumn && (options & kSqlPartialCompare)) return;
  TVlnKeyRestriction restriction;
  restriction.Column = factor->ColumnNumber;
  switch (op) {
    case SqlPredicate::Equal:
      restriction.Strength = kRestrictEqual;
      restriction.Low = bound.Clone();
      restriction.High = bound.Clone();
      break;
    case SqlPredicate::LessEqual:
      restriction.Strength = kRestrictInclusive;
      restriction.High = bound.Clone();
      break;
    case SqlPredicate::GreaterEqual:
      restriction.Strength = kRestrictInclusive;
      restriction.Low = bound.Clone();
      break;
    case SqlPredicate::Less:
      if (textColumn) return;
      restriction.Strength = kRestrictExclusive;
      restriction.High = bound.Clone();
      break;
    case SqlPredicate::Greater:
      if (textColumn) return;
      restriction.Strength = kRestrictExclusive;
      restriction.Low = bound.Clone();
      break;
    default:
      return;
  }
  if (TVlnSimpleFactor* other = ColumnOf(&bound)) {
    restriction.OtherSlot = other->GetTableSlot();
    restriction.Join = true;
  }
  AddRestriction(slot, std::move(restriction));
}

void TVlnQueryPlanner::AddLike(TVlnBooleanFactor& predicate, const TAllowed& mayRestrict) {
  TVlnSimpleFactor* factor = ColumnOf(predicate.Left.get());
  if (!factor || !predicate.Right || HoldsColumn(*predicate.Right)) return;
  // The language's wildcards are other characters than the prefix knows.
  if (predicate.Options & kSqlLanguageWildcards) return;
  if (!HasFixedPrefix(*predicate.Right)) return;
  const int slot = factor->GetTableSlot();
  if (!mayRestrict(slot)) return;
  TVlnRelation* relation = factor->Accessor->GetRelation();
  if (!relation || !IsText(static_cast<uint8_t>(relation->ColumnType(factor->ColumnNumber)))) return;
  TVlnKeyRestriction restriction;
  restriction.Column = factor->ColumnNumber;
  restriction.Strength = kRestrictBothSides;
  restriction.Low = LikeBound(*predicate.Right, predicate.Escape, SqlFunctionId::LikePrefix);
  restriction.High = LikeBound(*predicate.Right, predicate.Escape, SqlFunctionId::LikeUpperBound);
  AddRestriction(slot, std::move(restriction));
}

void TVlnQueryPlanner::AddRestriction(int slot, TVlnKeyRestriction restriction) {
  std::vector<TVlnKeyRestriction>& list = restrictions_[slot];
  for (TVlnKeyRestriction& existing : list) {
    if (existing.Column != restriction.Column || existing.OtherSlot != restriction.OtherSlot) continue;
    const bool onlyLow = restriction.Low && !restriction.High;
    const bool onlyHigh = restriction.High && !restriction.Low;
    if (onlyLow && !existing.Low) {
      existing.Low = std::move(restriction.Low);
      existing.Strength = kRestrictBothSides;
    } else if (onlyHigh && !existing.High) {
      existing.High = std::move(restriction.High);
      existing.Strength = kRestrictBothSides;
    } else if (existing.Strength < restriction.Strength) {
      if (restriction.Low) existing.Low = std::move(restriction.Low);
      if (restriction.High) existing.High = std::move(restriction.High);
      existing.Strength = restriction.Strength;
    }
    return;
  }
  list.push_back(std::move(restriction));
}

void TVlnQueryPlanner::CollectJoins(TVlnSqlTableReference& item) {
  if (!item.IsJoin) return;
  CollectJoins(*item.Left);
  CollectJoins(*item.Right);
  if (!item.OnCondition) return;
  // Rows that an outer join keeps without partner must all be read.
  TVlnSqlTableReference* narrowed = nullptr;
  switch (item.JoinKind) {
    case SqlJoin::LeftOuter: narrowed = item.Right.get(); break;
    case SqlJoin::RightOuter: narrowed = item.Left.get(); break;
    case SqlJoin::FullOuter: return;
    default: narrowed = &item; break;
  }
  CollectRestrictions(*item.OnCondition,
                      [this, narrowed](int slot) { return ItemHolds(*narrowed, *session_, slot); });
}

// ---------------------------------------------------------------------------
// Order of joins and FROM items
// ---------------------------------------------------------------------------

int TVlnQueryPlanner::SlotOf(const TVlnSqlTableReference& item) const { return session_->FindTable(item.GetTableName()); }

int TVlnQueryPlanner::Weight(TVlnSqlTableReference& item) const {
  std::vector<int> slots;
  CollectItemSlots(item, *session_, slots);
  int weight = 0;
  for (int slot : slots)
    for (const TVlnKeyRestriction& r : RestrictionsOf(slot)) weight += r.Strength;
  return weight;
}

int TVlnQueryPlanner::WeightAfter(TVlnSqlTableReference& item, const std::vector<int>& placed) const {
  std::vector<int> slots;
  CollectItemSlots(item, *session_, slots);
  int weight = 0;
  for (int slot : slots)
    for (const TVlnKeyRestriction& r : RestrictionsOf(slot))
      if (!r.Join || std::find(placed.begin(), placed.end(), r.OtherSlot) != placed.end()) weight += r.Strength;
  return weight;
}

void TVlnQueryPlanner::OrderItems(std::vector<TVlnSqlTableReference*>& items) const {
  // One at a time: the next item is the one whose rows are narrowed most
  // by values and by the tables already placed.  A join restriction on a
  // table read later narrows nothing yet: counting it would put a table
  // read whole before the restricted one it joins.
  std::vector<int> placed;
  for (size_t next = 0; next < items.size(); ++next) {
    size_t best = next;
    int bestNarrowed = -1, bestWeight = -1;
    for (size_t i = next; i < items.size(); ++i) {
      const int narrowed = WeightAfter(*items[i], placed);
      const int weight = Weight(*items[i]);
      if (narrowed > bestNarrowed || (narrowed == bestNarrowed && weight > bestWeight)) {
        best = i;
        bestNarrowed = narrowed;
        bestWeight = weight;
      }
    }
    // Keeps the FROM order among equals.
    std::rotate(items.begin() + static_cast<std::ptrdiff_t>(next), items.begin() + static_cast<std::ptrdiff_t>(best),
                items.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    CollectItemSlots(*items[next], *session_, placed);
  }
}

void TVlnQueryPlanner::OrderJoinSides(TVlnSqlTableReference& item) {
  if (!item.IsJoin) return;
  OrderJoinSides(*item.Left);
  OrderJoinSides(*item.Right);
  if (ReadsOutside(*item.Left, *session_) || ReadsOutside(*item.Right, *session_)) return;
  const int left = Weight(*item.Left), right = Weight(*item.Right);
  if ((left < right && item.JoinKind != SqlJoin::LeftOuter) || (left == right && item.JoinKind == SqlJoin::RightOuter))
    item.Swap();
}

void TVlnQueryPlanner::PushItem(TVlnQueryExecutionPlan& plan, TVlnSqlTableReference& item) {
  if (!item.IsJoin) {
    plan.PushRelation(SlotOf(item));
    return;
  }
  PushItem(plan, *item.Left);
  PushItem(plan, *item.Right);
  plan.PushConditionJoin(item.JoinKind, item.OnCondition.get());
}

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------

void TVlnQueryPlanner::KeepReadableRestrictions(const TVlnQueryExecutionPlan& plan) {
  for (auto& entry : restrictions_) {
    // Plain names, not a structured binding: clang 14 refuses to capture one in the lambda below.
    const int slot = entry.first;
    std::vector<TVlnKeyRestriction>& list = entry.second;
    const int32_t own = plan.GetNodeNumber(slot);
    // Only rows of tables read before this one are known when it starts.
    std::erase_if(list, [&](const TVlnKeyRestriction& r) {
      return r.Join && (r.OtherSlot == slot || plan.GetNodeNumber(r.OtherSlot) < 0 || plan.GetNodeNumber(r.OtherSlot) >= own);
    });
    // Per column the strongest (the first of equals).
    std::vector<TVlnKeyRestriction> kept;
    for (TVlnKeyRestriction& r : list) {
      auto same = std::find_if(kept.begin(), kept.end(), [&](const TVlnKeyRestriction& k) { return k.Column == r.Column; });
      if (same == kept.end())
        kept.push_back(std::move(r));
      else if (same->Strength < r.Strength)
        *same = std::move(r);
    }
    list = std::move(kept);
  }
}

int TVlnQueryPlanner::ScoreKey(int slot, const TVlnKeyDescriptor& key) const {
  const std::vector<TVlnKeyRestriction>& list = RestrictionsOf(slot);
  if (VlnKeyIsExpression(key)) return 0;
  for (const TVlnKeyRestriction& r : list)
    if (r.Join && !VlnKeyHasColumn(key, r.Column)) return 0;
  int score = 0, weight = 100;
  for (int part = 0; part < kMaxScoredParts && part < kVlnKeyDescriptorEntries; ++part) {
    const uint16_t word = key.Column(part);
    if (word == 0) break;
    const auto restriction = std::find_if(list.begin(), list.end(), [&](const TVlnKeyRestriction& r) {
      return r.Column == (word & ~kVlnKeyDescending);
    });
    if (restriction == list.end()) break;
    // A descending part turns its bounds round: not used for ranges.
    if (word & kVlnKeyDescending) return 0;
    score += weight * restriction->Strength;
    weight /= 2;
  }
  return score;
}

int TVlnQueryPlanner::LeadingIndex(TVlnRelation& relation, int slot, uint16_t column) const {
  int found = -1, foundScore = 0;
  for (int index = relation.GetFirstIndexNo(); index <= relation.GetLastIndexNo(); ++index) {
    if (!relation.GetIndex(index) || !relation.EnsureIndexOpen(index, true)) continue;
    const TVlnKeyDescriptor& key = relation.GetIndex(index)->Descriptor();
    if (key.Column(0) != column) continue;
    const int score = ScoreKey(slot, key);
    if (score > foundScore) {
      found = index;
      foundScore = score;
    }
  }
  return found;
}

void TVlnQueryPlanner::AssignRanges(TVlnQueryExecutionPlan& plan) {
  int32_t firstCount = 0;
  if (context_->Count() > 0) {
    TVlnAccessor* first = context_->GetAccessor(context_->GetOrder()[0]);
    if (first && first->GetRelation()) firstCount = first->GetRelation()->GetRecordCount();
  }
  for (int i = 0; i < context_->Count(); ++i) {
    const int slot = context_->GetOrder()[static_cast<size_t>(i)];
    auto found = restrictions_.find(slot);
    if (found == restrictions_.end() || found->second.empty()) continue;
    std::vector<TVlnKeyRestriction>& list = found->second;
    std::stable_sort(list.begin(), list.end(),
                     [](const TVlnKeyRestriction& a, const TVlnKeyRestriction& b) { return a.Strength > b.Strength; });
    TVlnAccessor* accessor = context_->GetAccessor(slot);
    if (!accessor || !accessor->GetRelation()) return;
    // Indexes are opened and built through the table itself, not its alias.
    TVlnRelation* relation = &VlnIndexOwner(*accessor->GetRelation());
    TVlnKeyDescriptor candidate;
    VlnClearKeyDescriptor(candidate);
    int parts = 0;
    for (const TVlnKeyRestriction& r : list) {
      if (parts == kCandidateParts) break;
      const int type = relation->ColumnType(r.Column);
      if (!TVlnRelation::IsInlineType(type)) continue;
      candidate.SetEntry(parts++, static_cast<uint16_t>(r.Column), static_cast<uint16_t>(relation->ColumnSize(r.Column)),
                         static_cast<uint8_t>(type));
    }
    int best = parts > 0 ? ScoreKey(slot, candidate) : 0;
    int bestIndex = -1;
    for (int index = relation->GetFirstIndexNo(); index <= relation->GetLastIndexNo(); ++index) {
      if (!relation->GetIndex(index) || !relation->EnsureIndexOpen(index, true)) continue;
      const int score = ScoreKey(slot, relation->GetIndex(index)->Descriptor());
      if (score > best) {
        best = score;
        bestIndex = index;
      }
    }
    // The remaining tables are read without a range as well.
    if (best < 1) return;
    // An index of the table that ranges over the strongest restriction
    // beats building one over every row for the weaker ones after it: the
    // plan checks those on the rows the range reads, and the build would
    // read every row before the statement reads its first.  A table read
    // inside another whose rows are no more than the first table's is read
    // again for about as many of them: there the build pays.
    if (bestIndex < 0 && (i == 0 || relation->GetRecordCount() > firstCount))
      bestIndex = LeadingIndex(*relation, slot, candidate.Column(0));
    if (bestIndex < 0) bestIndex = relation->FindOrCreateIndex(candidate, false, true);
    if (bestIndex < 0 || !relation->EnsureIndexOpen(bestIndex, true)) return;
    const TVlnKeyDescriptor& key = relation->GetIndex(bestIndex)->Descriptor();
    std::vector<std::unique_ptr<TVlnExpression>> bounds;
    for (int part = 0; part < VlnKeyPartCount(key); ++part) {
      const uint16_t column = VlnKeyFieldColumn(key, part);
      const auto r = std::find_if(list.begin(), list.end(), [&](const TVlnKeyRestriction& k) { return k.Column == column; });
      bounds.push_back(r != list.end() && r->Low ? r->Low->Clone() : nullptr);
      bounds.push_back(r != list.end() && r->High ? r->High->Clone() : nullptr);
    }
    plan.SetRangeExpressions(slot, bestIndex, std::move(bounds));
    int closeLowPart = -1;
    TVlnStrictBounds strict;
    if (context_->Count() == 1 && RangeAnswersWhere(slot, *relation, key, closeLowPart, strict))
      plan.SetRangeAnswersCondition(slot, bestIndex, closeLowPart, strict);
  }
}

bool TVlnQueryPlanner::RangeAnswersWhere(int slot, TVlnRelation& relation, const TVlnKeyDescriptor& key,
                                         int& closeLowPart, TVlnStrictBounds& strict) const {
  closeLowPart = -1;
  strict = TVlnStrictBounds{};
  if (!select_.Where || select_.Where->Terms.size() != 1) return false;
  if (select_.FromList.Items.size() != 1 || select_.FromList.Items[0]->IsJoin) return false;
  // Below level 4 a NULL and a zero share their key.
  if (relation.GetLevel() < 4 || VlnKeyIsExpression(key)) return false;
  // A value the plan evaluates when it starts: the evaluation shows whether
  // the key holds it unchanged.
  auto isValue = [](const TVlnExpression* bound) {
    auto* factor = bound ? dynamic_cast<TVlnSimpleFactor*>(bound->LoneFactor()) : nullptr;
    return factor && (factor->IsLiteral() || factor->IsParameter());
  };
  struct Bounds {
    int column = 0;
    int low = 0, high = 0;
    bool equal = false;
    bool keyed = false;  // a key part took it
    bool strictLow = false, strictHigh = false;
  };
  std::vector<Bounds> columns;
  for (const auto& predicate : select_.Where->Terms[0]->Predicates) {
    if (typeid(*predicate) != typeid(TVlnBooleanFactor) || predicate->Nested || predicate->Not) return false;
    if (predicate->Options & kSqlPartialCompare) return false;
    TVlnSimpleFactor* factor = ColumnOf(predicate->Left.get());
    if (!factor || factor->GetTableSlot() != slot || !VlnIsWholeNumberType(relation.ColumnType(factor->ColumnNumber)))
      return false;
    bool low = false, high = false, equal = false, strictLow = false, strictHigh = false;
    switch (predicate->Kind) {
      case SqlPredicate::Equal:
        if (!isValue(predicate->Right.get())) return false;
        low = high = equal = true;
        break;
      case SqlPredicate::Between:
        if (!isValue(predicate->Low.get()) || !isValue(predicate->Right.get())) return false;
        low = high = true;
        break;
      case SqlPredicate::GreaterEqual:
        if (!isValue(predicate->Right.get())) return false;
        low = true;
        break;
      case SqlPredicate::LessEqual:
        if (!isValue(predicate->Right.get())) return false;
        high = true;
        break;
      // "<" and ">" take their bound into the range: the walk leaves out
      // the rows whose key holds the bound's value.
      case SqlPredicate::Greater:
        if (!isValue(predicate->Right.get())) return false;
        low = strictLow = true;
        break;
      case SqlPredicate::Less:
        if (!isValue(predicate->Right.get())) return false;
        high = strictHigh = true;
        break;
      default:
        return false;
    }
    auto found = std::find_if(columns.begin(), columns.end(),
                              [&](const Bounds& b) { return b.column == factor->ColumnNumber; });
    if (found == columns.end()) {
      columns.push_back({factor->ColumnNumber, 0, 0, false, false});
      found = columns.end() - 1;
    }
    found->low += low ? 1 : 0;
    found->high += high ? 1 : 0;
    found->equal = found->equal || equal;
    found->strictLow = found->strictLow || strictLow;
    found->strictHigh = found->strictHigh || strictHigh;
  }
  if (columns.empty() || static_cast<int>(columns.size()) > VlnKeyPartCount(key)) return false;
  const std::vector<TVlnKeyRestriction>& restrictions = RestrictionsOf(slot);
  for (size_t part = 0; part < columns.size(); ++part) {
    const uint16_t word = key.Column(static_cast<int>(part));
    // Descending and variable parts, and parts converted into another type.
    if ((word & 0xC000) != 0) return false;
    const int column = VlnKeyFieldColumn(key, static_cast<int>(part));
    const auto bounds = std::find_if(columns.begin(), columns.end(), [&](const Bounds& b) { return b.column == column; });
    if (bounds == columns.end() || bounds->keyed || bounds->low > 1 || bounds->high > 1) return false;
    bounds->keyed = true;
    const TVlnColumnDef* def = relation.ColumnDef(column);
    if (!def || key.Type(static_cast<int>(part)) != def->ColumnType || key.Length(static_cast<int>(part)) != def->Size)
      return false;
    // Parts after a range on this one do not narrow it: they must be free.
    const bool last = part + 1 == columns.size();
    if (!last && !(bounds->equal && bounds->low == 1 && bounds->high == 1)) return false;
    // An upper bound alone: NULL sorts below every value, and the range
    // must leave it out as the comparison does.
    if (bounds->low == 0) closeLowPart = static_cast<int>(part);
    // The range took exactly these bounds: a merged restriction keeps one
    // bound per side.
    const auto r = std::find_if(restrictions.begin(), restrictions.end(),
                                [&](const TVlnKeyRestriction& k) { return k.Column == column; });
    if (r == restrictions.end() || r->Join || (r->Low != nullptr) != (bounds->low == 1) ||
        (r->High != nullptr) != (bounds->high == 1))
      return false;
    if (bounds->strictLow || bounds->strictHigh)
      strict = {static_cast<int>(part), bounds->strictLow, bounds->strictHigh};
  }
  return true;
}

void TVlnQueryPlanner::FollowNodeOrder(const TVlnQueryExecutionPlan& plan) {
  TVlnContextOrder order{};
  size_t n = 0;
  for (uint16_t slot : plan.SlotOrder()) order[n++] = slot;
  const TVlnContextOrder former = context_->GetOrder();
  for (int i = 0; i < context_->Count(); ++i) {
    const uint16_t slot = former[static_cast<size_t>(i)];
    if (std::find(plan.SlotOrder().begin(), plan.SlotOrder().end(), slot) == plan.SlotOrder().end()) order[n++] = slot;
  }
  context_->SetOrder(order);
  TPositionRefresher refresher(*context_);
  if (select_.Where) select_.Where->Accept(refresher);
  for (auto& item : select_.FromList.Items) RefreshPositions(*item, refresher);
}

// ---------------------------------------------------------------------------
// The plan
// ---------------------------------------------------------------------------

std::unique_ptr<TVlnQueryExecutionPlan> TVlnQueryPlanner::BuildExecutionPlan() {
  for (auto& item : select_.FromList.Items) CollectJoins(*item);
  if (select_.Where) CollectRestrictions(*select_.Where, [](int) { return true; });
  for (auto& item : select_.FromList.Items) OrderJoinSides(*item);
  std::vector<TVlnSqlTableReference*> items;
  for (auto& item : select_.FromList.Items) items.push_back(item.get());
  const bool pinned = std::any_of(items.begin(), items.end(),
                                  [this](TVlnSqlTableReference* item) { return ReadsOutside(*item, *session_); });
  if (!pinned && items.size() > 1) OrderItems(items);
  auto plan = std::make_unique<TVlnQueryExecutionPlan>(session_);
  plan->SetContext(context_);
  for (size_t i = 0; i < items.size(); ++i) {
    PushItem(*plan, *items[i]);
    if (i > 0) plan->PushConditionJoin(kJoinNone, nullptr);
  }
  plan->Finish();
  FollowNodeOrder(*plan);
  KeepReadableRestrictions(*plan);
  AssignRanges(*plan);
  plan->SetCondition(select_.Where.get());
  return plan;
}
