// The query execution plan: a tree of nested-loop joins over the table
// slots of a database context.  Leaves are relation nodes (one accessor
// each, with an index order, a key range, a fixed record or natural order);
// inner nodes join two subtrees as inner, left, right or full joins, by a
// link between key columns (served by an index of the inner table, created
// as a temporary index when none fits) or by a join condition.  Next stops
// at each combination of current records that satisfies the plan's
// condition; the caller reads the records through the context's accessors.
//
// Invariants:
// - Relation nodes are numbered 0, 1, 2, ... from left to right, and the
//   slot order lists their slots in that order.  A condition reports the
//   lowest context position it read, which the plan compares with node
//   numbers: whoever builds a plan keeps the context order equal to the
//   node order before preparing the conditions.
// - A relation node whose row is the NULL row (an unmatched outer-join
//   side) has an unpositioned accessor, whose columns read as NULL.
// - The plan owns its nodes and their range expressions; accessors, the
//   context and the conditions belong to the caller.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"

class TVlnAccessor;
class TVlnAdlModel;
class TVlnContextCondition;
class TVlnDbContext;
class TVlnExpression;
class TVlnLocalSession;
class TVlnSearchCondition;
class TVlnTruePredicates;
class TVlnQueryExecutionPlan;
class TVlnQueryRelationNode;
class TVlnRelation;

// Join kinds.
constexpr uint8_t kJoinNone = 0;
constexpr uint8_t kJoinInner = 1;
constexpr uint8_t kJoinLeft = 2;
constexpr uint8_t kJoinRight = 3;
constexpr uint8_t kJoinFull = 4;

// Orders of a relation node.
constexpr int16_t kPlanNaturalOrder = -1;
constexpr int16_t kPlanBookmarkOrder = -2;
constexpr int16_t kPlanOrderNotSet = -3;

// The strict sides ("<", ">") of a range's last bound key part.
struct TVlnStrictBounds {
  int part = -1;  // the key part (from 0); -1 for none
  bool low = false, high = false;
  bool Any() const { return part >= 0 && (low || high); }
};

// Answers of a node's Next.
constexpr int kPlanError = 0;
constexpr int kPlanRow = 1;
constexpr int kPlanEnd = 2;
// A node's Next(skip): the row before was refused on the tables up to
// context position skip (a node number), so every node numbered above it
// ends at once; kPlanNoSkip ends none.  Position 0 is the first table's.
constexpr int kPlanNoSkip = -1;

// The relation that owns the indexes a relation shows: the wrapped one of
// an alias.  Indexes are found and built through it, so that their key
// compare never refers to an alias that is closed before them.
TVlnRelation& VlnIndexOwner(TVlnRelation& relation);

class TVlnQueryExecNode : public TObject {
 public:
  int32_t NodeNumber = 0;
  // 0 none, 1 recording matched rows, 2 returning unmatched rows.
  uint8_t MatchMode = 0;
  std::vector<bool> MatchBits;
  // Relation node: record number of its current row; operator node: rows
  // returned since its restart.  0 after Restart.
  int32_t RowMark = 0;
  TVlnQueryExecutionPlan* Plan = nullptr;

  virtual TVlnQueryRelationNode* FindNode(int slot) = 0;
  bool HoldsSlot(int slot) { return FindNode(slot) != nullptr; }
  virtual bool OpenIndexes() = 0;
  virtual void Bind() = 0;
  virtual void CollectSlots(std::vector<uint16_t>& slots) = 0;
  virtual int32_t Number(int32_t first) = 0;
  virtual void Restart() = 0;
  virtual void SetNullRow() = 0;
  virtual int Next(int skip) = 0;
  virtual std::u16string GetPlanText() = 0;
  // Offers a link between slots A and B (kind as seen from A) to the
  // subtree: the deepest operator node without join kind whose sides hold
  // the two slots takes it.
  virtual bool AttachLink(uint8_t kind, int slotA, const TVlnShortKeyDescriptor& keysOfB,
                          const TVlnShortKeyDescriptor& keysOfA, int slotB) = 0;
  virtual bool IsLinked(int a, int b) = 0;
  // Whether the slot lies on a side whose rows without partner a join
  // above it keeps (the left of LEFT, the right of RIGHT, both of FULL).
  virtual bool IsPreserved(int slot) = 0;
  // Mode 1 creates or clears the match bits.
  void SetMatchMode(uint8_t mode);
  bool IsMatched(int32_t bit) const {
    return bit >= 0 && static_cast<size_t>(bit) < MatchBits.size() && MatchBits[static_cast<size_t>(bit)];
  }
  void SetMatched(int32_t bit);
};

class TVlnQueryRelationNode : public TVlnQueryExecNode {
 public:
  TVlnQueryRelationNode(TVlnQueryExecutionPlan* plan, int slot, TVlnAccessor* accessor);
  ~TVlnQueryRelationNode() override;

  int Slot;
  TVlnAccessor* Accessor;
  int16_t Order = kPlanOrderNotSet;
  std::vector<uint8_t> LowKey, HighKey;
  bool HasKeyRange = false;
  int32_t FixedRecord = 0;
  // Key part i (from 1): low bound at 2i-2, high bound at 2i-1; may be empty.
  std::vector<std::unique_ptr<TVlnExpression>> RangeExpressions;
  // The key part (from 0) without lower bound whose range starts at the
  // column's lowest value, above NULL; -1 for none.
  int CloseLowPart = -1;
  // A "<" or ">" bound on the last bound key part: the range holds the
  // bound's own value, which the condition leaves out.
  TVlnStrictBounds Strict;
  // Link join: the outer slot (0 none) and its key columns.
  int OuterSlot = 0;
  TVlnShortKeyDescriptor OuterKeys{};

  TVlnQueryRelationNode* FindNode(int slot) override { return slot == Slot ? this : nullptr; }
  bool OpenIndexes() override;
  void Bind() override {}
  void CollectSlots(std::vector<uint16_t>& slots) override { slots.push_back(static_cast<uint16_t>(Slot)); }
  int32_t Number(int32_t first) override { return NodeNumber = first; }
  void Restart() override;
  void SetNullRow() override;
  int Next(int skip) override;
  std::u16string GetPlanText() override;
  bool IsPreserved(int) override { return false; }
  bool AttachLink(uint8_t, int, const TVlnShortKeyDescriptor&, const TVlnShortKeyDescriptor&, int) override {
    return false;
  }
  bool IsLinked(int, int) override { return false; }
  // Whether the rows the node reads since its last restart are exactly the
  // rows of its range on index `index`: the bounds were stored in the key
  // without change, every side is closed, no fixed record or match pass
  // reads other rows.
  bool ReadsExactRange(int index) const {
    return rangeExact_ && Order == index && FixedRecord == 0 && MatchMode == 0 && !nullRow_;
  }
  // Whether the row stands where the last step put it in an exact range
  // whose bounds read columns of rows that still stand where they stood
  // when the range was made: the key parts the bounds fixed hold those
  // columns' values.
  bool StandsInExactRange() const;
  // Whether the row the last step landed on holds a strict bound's own
  // value in its key (the range is exact): the condition leaves it out.
  bool OnStrictBound() const;
  // Whether the accessor stands where the node's last step put it: a step
  // lands only on a record of the node's range, so the record needs no
  // check against the range's bounds.
  bool StandsOnStep() const;

 private:
  void ApplyRangeExpressions();
  void ApplyLinkKeys();
  // Walks the range's keys without reading a record and keeps the record
  // numbers of its rows (a strict bound's own left out); false, with the
  // walk back at the range's start, when they would outgrow the plan's
  // bound.
  bool CollectRangeRecords();
  void MarkRecord(int32_t n);
  // The next collected record number, 0 after the last.
  int32_t NextCollected();
  // Record order over the collected numbers: a sorted list while they are
  // few against the table's records, else one bit per record; the next
  // place to look (list entry or bit), and the walk's error (0 for none).
  bool inRecordOrder_ = false;
  std::vector<int32_t> records_;
  std::vector<uint64_t> recordBits_;
  size_t nextRecord_ = 0;
  int16_t collectStatus_ = 0;
  bool nullRow_ = false;
  bool rangeExact_ = false;
  // The accessors a bound read a column of, with the records they stood
  // on when the range was made.
  std::vector<std::pair<const TVlnAccessor*, int32_t>> boundReads_;
  // The key bytes of the bound parts up to the strict one, for each strict
  // side of an exact range (empty: none).
  std::vector<uint8_t> strictLowImage_, strictHighImage_;
};

class TVlnQueryOperatorNode : public TVlnQueryExecNode {
 public:
  std::unique_ptr<TVlnQueryExecNode> Left, Right;
  uint8_t JoinKind = kJoinNone;
  int OuterSlot = 0, InnerSlot = 0;
  TVlnShortKeyDescriptor OuterKeys{};
  TVlnShortKeyDescriptor InnerKeys{};
  TVlnSearchCondition* Condition = nullptr;  // not owned

  TVlnQueryRelationNode* FindNode(int slot) override;
  bool OpenIndexes() override { return Left->OpenIndexes() && Right->OpenIndexes(); }
  void Bind() override;
  void CollectSlots(std::vector<uint16_t>& slots) override;
  int32_t Number(int32_t first) override;
  void Restart() override;
  void SetNullRow() override;
  int Next(int skip) override;
  std::u16string GetPlanText() override;
  bool IsPreserved(int slot) override;
  bool AttachLink(uint8_t kind, int slotA, const TVlnShortKeyDescriptor& keysOfB, const TVlnShortKeyDescriptor& keysOfA,
                  int slotB) override;
  bool IsLinked(int a, int b) override;

 private:
  int NextMatch(int skip);
  int Finish(int answer);
  bool rightIsNull_ = false;
};

class TVlnQueryExecutionPlan : public TObject {
 public:
  explicit TVlnQueryExecutionPlan(TVlnLocalSession* session);
  ~TVlnQueryExecutionPlan() override;

  void SetContext(TVlnDbContext* context);
  TVlnDbContext* GetContext() const { return context_; }
  // The WHERE condition of the query (not owned), checked on every row.
  void SetCondition(TVlnSearchCondition* condition) { condition_ = condition; }
  // The caller only reads the tables while it walks the plan: over more
  // than one table, a predicate of the condition found true is not
  // evaluated again while the records it read stay (VlnTruePredicates.h).
  void OnlyReadWhileWalking();

  void PushRelation(int slot);
  // Raises "Invalid link" when the two slots do not lie on the two sides.
  void PushJoin(uint8_t kind, int slotA, const TVlnShortKeyDescriptor& keysOfB, const TVlnShortKeyDescriptor& keysOfA,
                int slotB);
  void PushConditionJoin(uint8_t kind, TVlnSearchCondition* condition);
  // Raises "Could not open indexes."; answers the root's number.
  int32_t Finish();
  void PrepareSingle(TVlnDbContext* context, int slot);
  // The plan over the tables and every table they reach through the link
  // model's parent links: each child joined to its parent by the link's
  // columns (a left join when the child is among the optional ones, else
  // inner), tables outside the tree as cross joins.  A table without an
  // accessor in the context gets one.  The context's order becomes the
  // plan's slot order.
  TVlnDbContext* Prepare(TVlnAdlModel& model, TVlnDbContext* context, const TVlnTableSet& tables,
                         const TVlnTableSet& optionalLinks = {});
  // A condition of the language checked on every row of a plan without
  // SQL condition (a false row skips nothing); empty text: none.
  void SetNativeCondition(const std::u16string& text);

  // The node takes the index and the expressions unless it already has an
  // order or a fixed record.
  void SetRangeExpressions(int slot, int index, std::vector<std::unique_ptr<TVlnExpression>> expressions);
  void SetRange(int slot, int32_t recordNo);
  void SetOrder(int slot, int index);
  // The WHERE condition holds on every row of the slot's range on the
  // index whenever the range is exact (see ReadsExactRange): such rows are
  // not checked again.  Only for a plan of that one table.
  // closeLowPart: the key part (from 0) whose lower side starts at the
  // column's lowest value instead of NULL, or -1.
  // strict: the bounds whose own value the range holds; the walk leaves
  // out the rows whose key holds it, and the condition is not evaluated.
  void SetRangeAnswersCondition(int slot, int index, int closeLowPart, const TVlnStrictBounds& strict = {});
  // Whether the range alone answers the condition, with no row left out
  // by its key.
  bool RangeAnswersCondition() const { return answeringNode_ != nullptr && !answeringNode_->Strict.Any(); }
  // Whether the range answers the condition but for its strict bounds'
  // own rows, which the walk tells by their keys.
  bool RangeAnswersConditionButStrictBounds() const {
    return answeringNode_ != nullptr && answeringNode_->Strict.Any();
  }
  // The caller keeps only the record numbers of the walk: the node whose
  // range answers the condition steps without reading its records (a
  // condition checked after all reads the ones it needs).  Off again with
  // false.
  void PlaceRowsOnly(bool only);
  // The caller files the rows without regard to the walk's order (it
  // groups them by key): the node whose range answers the condition in
  // full gives its rows in record order, which reads the table's pages
  // one after another instead of in the index's, that is random, order.
  // Its record numbers are collected from the index first, as many as
  // `mostRecords`; a larger range is walked in index order.  Off with 0.
  void ReadRangeInRecordOrder(size_t mostRecords) { recordOrderBound_ = mostRecords; }
  // Whether the node should give its range in record order.
  bool WantsRecordOrder(const TVlnQueryRelationNode& node) const {
    return recordOrderBound_ > 0 && &node == answeringNode_ && node.ReadsExactRange(answeringIndex_);
  }
  size_t RecordOrderBound() const { return recordOrderBound_; }
  bool PlacesRowsOnly() const { return placeRowsOnly_; }
  // The slots whose relations the caller holds read-locked while it walks
  // (a result set's fill inside its lock over all its tables): their steps
  // take no lock of their own.  An empty set: every step locks for itself.
  void WalkInsideReadLocks(const TVlnTableSet& held) { heldReadLocks_ = held; }
  bool HoldsReadLock(int slot) const { return VlnSetContains(heldReadLocks_, slot); }
  // Keys of the index's length; only while the node has no order yet.
  void SetKeyRange(int slot, int index, const std::vector<uint8_t>& highKey, const std::vector<uint8_t>& lowKey);
  // False when no operator node of the plan can take the link.
  bool AttachLink(uint8_t kind, int slotA, const TVlnShortKeyDescriptor& keysOfB, const TVlnShortKeyDescriptor& keysOfA,
                  int slotB) {
    return root_ && root_->AttachLink(kind, slotA, keysOfB, keysOfA, slotB);
  }
  bool IsLinked(int a, int b) const { return root_ && root_->IsLinked(a, b); }

  // Raises "Could not create index." when a link join finds no index.
  void Reset();
  void Open();
  bool Next();

  TVlnAccessor* GetAccessor(int slot) const;
  // The record the current row stands on in the context's accessor at
  // position i (0 where it stands on none, as for the NULL row of an outer
  // join): what IsPositioned and CurrentRecord tell, without comparing the
  // key with the range's bounds where the node stepped onto the record.
  int32_t PlacedRecord(int i, TVlnAccessor& accessor) const;
  int GetTableCount() const;
  int GetTableSlotAt(int i) const;
  int32_t GetNodeNumber(int slot) const;
  // Whether a key range on the slot would drop rows an outer join keeps.
  bool IsPreservedSide(int slot) const { return root_ && root_->IsPreserved(slot); }
  std::u16string GetPlanText() const { return root_ ? root_->GetPlanText() : std::u16string(); }
  const std::vector<uint16_t>& SlotOrder() const { return slotOrder_; }
  int32_t RowCount() const { return rowCount_; }
  TVlnLocalSession* Session() const { return session_; }

 private:
  TVlnLocalSession* session_;
  std::unique_ptr<TVlnQueryExecNode> root_;
  std::vector<std::unique_ptr<TVlnQueryExecNode>> stack_;
  void BuildLinkSubtree(TVlnAdlModel& model, int table, TVlnTableSet& left, const TVlnTableSet& optionalLinks);
  // Tells truePredicates_ which equalities the join ranges answer.
  void AnswerJoinEqualities();
  TVlnSearchCondition* condition_ = nullptr;
  bool onlyRead_ = false;
  // Made by Open when the walk only reads and joins tables.
  std::unique_ptr<TVlnTruePredicates> truePredicates_;
  TVlnQueryRelationNode* answeringNode_ = nullptr;
  int answeringIndex_ = -1;
  size_t recordOrderBound_ = 0;
  bool placeRowsOnly_ = false;
  std::unique_ptr<TVlnContextCondition> nativeCondition_;
  TVlnDbContext* context_ = nullptr;
  int skip_ = kPlanNoSkip;
  std::vector<uint16_t> slotOrder_;
  // Per context position, the node whose accessor stands there (or none);
  // made by Open.
  std::vector<TVlnQueryRelationNode*> contextNodes_;
  int32_t rowCount_ = 0;
  TVlnTableSet heldReadLocks_{};
};
