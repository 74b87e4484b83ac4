// The link model: link conditions, user links and the link tree.  The tree
// is computed in passes that each attach pending tables below tables that
// are already in the tree, so a parent always joined before its children.
#include "engine/relations/link/VlnAdlModel.h"

#include <algorithm>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// A link column whose flag says it must not carry a back-link.
constexpr uint32_t kNoBackLinkFlag = 0x40;

// Keeps only the first kSize elements of the long form, so entries past what the short form holds
// are dropped.
TVlnShortKeyDescriptor ShortOf(const TVlnKeyDescriptor& descriptor) {
  TVlnShortKeyDescriptor out{};
  std::copy_n(descriptor.Data(), TVlnShortKeyDescriptor::kSize, out.Data());
  return out;
}

TVlnKeyDescriptor LongOf(const TVlnShortKeyDescriptor& descriptor) {
  TVlnKeyDescriptor out;
  VlnCopyShortKeyDescriptor(out, descriptor);
  return out;
}

}  // namespace

// The session is held as a plain pointer and not deleted here, so it has to outlive the model's
// use of it.
TVlnAdlModel::TVlnAdlModel(TVlnLocalSession* session) : session_(session) {}

TVlnAdlModel::~TVlnAdlModel() = default;

TVlnRelation* TVlnAdlModel::Relation(int slot) const { return session_->GetRelation(slot); }

bool TVlnAdlModel::IsOpenSlot(int slot) const {
  TVlnRelation* relation = Relation(slot);
  return relation && relation->IsOpen();
}

// An empty slot answers false, because dynamic_cast of a null pointer gives null.
bool TVlnAdlModel::IsVirtual(int slot) const { return dynamic_cast<TVlnVirtualRelation*>(Relation(slot)) != nullptr; }

// Slots count from 1, so slot must be at least 1: slot 3 lives at index 2. The tree grows on
// demand here, which can move its entries, so don't keep the reference across a call for another
// slot. Readers use TreeEntry, which never grows the tree.
TVlnLinkTreeEntry& TVlnAdlModel::Entry(int slot) {
  if (slot > static_cast<int>(tree_.size())) tree_.resize(static_cast<size_t>(slot));
  return tree_[static_cast<size_t>(slot - 1)];
}

// --- links ----------------------------------------------------------------------------------

int16_t TVlnAdlModel::AddLink(const std::u16string& text, bool checkOnly) {
  TVlnServices* services = session_->Services();
  if (links_.size() >= kVlnMaxLinks) {
    services->SetError(vleOutOfMemory, std::string());
    return -vleOutOfMemory;
  }
  auto link = std::make_unique<TVlnLinkRecord>();
  int slot = 0;
  // The first argument picks the side of the condition, 1 for left and 2 for right. Each call also
  // yields the slot of the table named on that side.
  int16_t status = session_->CompileKeyAssignment(1, text, link->leftFields, slot);
  if (status < 0) return status;
  link->leftTable = static_cast<int16_t>(slot);
  status = session_->CompileKeyAssignment(2, text, link->rightFields, slot);
  if (status < 0) return status;
  link->rightTable = static_cast<int16_t>(slot);
  TVlnRelation* left = Relation(link->leftTable);
  TVlnRelation* right = Relation(link->rightTable);
  for (int e = 0; e < kVlnShortKeyDescriptorEntries; ++e) {
    // The top bit of a column entry is masked off so that only the column number is compared with
    // 0 and used for the type lookup.
    const int a = link->leftFields.Column(e) & 0x7FFF;
    const int b = link->rightFields.Column(e) & 0x7FFF;
    if (a == 0 && b == 0) break;
    // Fields pair by position, and each type must be assignable to the other because the tree may
    // later use either side as the child. With [Code,Amount] against [Code], entry 0 pairs, but
    // entry 1 has a = Amount and b = 0, so the link is refused.
    const bool paired = a != 0 && b != 0 && VlnTypesAssignable(left->ColumnType(a), right->ColumnType(b)) &&
                        VlnTypesAssignable(right->ColumnType(b), left->ColumnType(a));
    if (!paired) {
      services->SetError(vleLinkFieldPair, hvWideToAnsi(text));
      return -vleLinkFieldPair;
    }
  }
  if (checkOnly) return 0;
  // The model takes ownership only after every check has passed, so a refused text leaves links
  // and tree untouched.
  links_.push_back(std::move(link));
  return RebuildLinkTree();
}

int16_t TVlnAdlModel::AddUserLink(const std::u16string& text) {
  const size_t before = links_.size();
  const int16_t status = AddLink(text, false);
  // Counts by the growth of the list and not by the status, so userLinkCount_ follows exactly what
  // was stored.
  if (links_.size() > before) ++userLinkCount_;
  return status;
}

// User links are the tail of links_, so removing the last element removes a user link for as long
// as userLinkCount_ is above 0.
void TVlnAdlModel::FreeNewestLink() {
  if (links_.empty()) return;
  links_.pop_back();
  if (userLinkCount_ > 0) --userLinkCount_;
}

// Pops from the end down to userLinkFloor_, which is 0 except during TrimUserLinks. The tree is
// not recomputed.
void TVlnAdlModel::ClearUserLinks() {
  while (userLinkCount_ > userLinkFloor_ && !links_.empty()) FreeNewestLink();
}

void TVlnAdlModel::TrimUserLinks(int n) {
  // The floor is lent to ClearUserLinks for this one call: with 3 user links and n = 1, two are
  // popped. It must go back to 0 afterwards, or later clears would leave links behind. A negative
  // n counts as 0.
  userLinkFloor_ = std::max(n, 0);
  ClearUserLinks();
  userLinkFloor_ = 0;
}

void TVlnAdlModel::ClearLinks() {
  ClearUserLinks();
  links_.clear();
  userLinkCount_ = 0;
}

// Removes the links for which dead answers true, keeping the order of the
// rest; a removed user link lowers the user link count.
void TVlnAdlModel::RemoveLinksWhere(bool (*dead)(TVlnAdlModel&, const TVlnLinkRecord&, int), int slot) {
  // Fixed before the loop because userLinkCount_ changes inside it. With 5 links of which 2 are
  // user links, firstUser is 3, so indexes 3 and 4 count as user links.
  const int firstUser = static_cast<int>(links_.size()) - userLinkCount_;
  std::vector<std::unique_ptr<TVlnLinkRecord>> kept;
  for (size_t i = 0; i < links_.size(); ++i) {
    if (dead(*this, *links_[i], slot)) {
      if (static_cast<int>(i) >= firstUser) --userLinkCount_;
    } else {
      // Moving leaves a null pointer in links_ until the list is replaced below, so the dead test
      // must look only at the link it is handed.
      kept.push_back(std::move(links_[i]));
    }
  }
  links_ = std::move(kept);
}

void TVlnAdlModel::RemoveTableLinks(int slot) {
  // The lambda is passed as a plain function pointer and so can't capture; the slot reaches it as
  // its last argument.
  RemoveLinksWhere([](TVlnAdlModel&, const TVlnLinkRecord& link, int s) {
    return link.leftTable == s || link.rightTable == s;
  }, slot);
  // The slot also has to leave the primary and requested tables before the rebuild, which would
  // otherwise root the tree in it again.
  if (primary_ == slot) primary_ = 0;
  VlnSetExclude(requested_, slot);
  RebuildLinkTree();
}

void TVlnAdlModel::DropDeadLinks() {
  RemoveLinksWhere([](TVlnAdlModel& model, const TVlnLinkRecord& link, int) {
    return !model.IsOpenSlot(link.leftTable) || !model.IsOpenSlot(link.rightTable);
  }, 0);
}

// The pointer stays owned by the model and is valid only until that link is removed. Link numbers
// shift down when an earlier link goes.
const TVlnLinkRecord* TVlnAdlModel::Link(int n) const {
  if (n < 1 || n > static_cast<int>(links_.size())) return nullptr;
  return links_[static_cast<size_t>(n - 1)].get();
}

std::u16string TVlnAdlModel::LinkText(int n) {
  const TVlnLinkRecord* link = Link(n);
  if (!link) return std::u16string();
  auto side = [this](int slot, const TVlnShortKeyDescriptor& fields) {
    TVlnRelation* relation = Relation(slot);
    std::u16string names;
    std::string table;
    if (relation) {
      relation->GetTableName(table);
      relation->KeyDescriptorToText(LongOf(fields), true, false, 0, names);
    }
    // Blanks are stripped from the field list only; the table name is kept as it is. A slot
    // without a relation gives "$[]".
    names.erase(std::remove(names.begin(), names.end(), u' '), names.end());
    return u"$" + hvAnsiToWide(table) + u"[" + names + u"]";
  };
  return side(link->leftTable, link->leftFields) + u"=" + side(link->rightTable, link->rightFields);
}

// --- primary and requested tables ---------------------------------------------------------

int16_t TVlnAdlModel::SetPrimaryTable(int slot) {
  primary_ = slot;
  return RebuildLinkTree();
}

int16_t TVlnAdlModel::SetTableSet(const TVlnTableSet& set) {
  // The rebuild widens this copy with ancestors, so RequestedTables can return more than was
  // passed in.
  requested_ = set;
  return RebuildLinkTree();
}

// --- tree questions ---------------------------------------------------------------------------

TVlnLinkTreeEntry TVlnAdlModel::TreeEntry(int slot) const {
  // Slots outside the tree read as a blank entry, with parent 0 and no join, so callers may ask
  // about any number.
  if (slot < 1 || slot > static_cast<int>(tree_.size())) return TVlnLinkTreeEntry{};
  return tree_[static_cast<size_t>(slot - 1)];
}

int TVlnAdlModel::GetParentTable(int slot) const { return TreeEntry(slot).parent; }

int TVlnAdlModel::LinkIndexOf(int slot) {
  const TVlnLinkTreeEntry entry = TreeEntry(slot);
  TVlnRelation* relation = Relation(slot);
  switch (entry.kind) {
    case kVlnLinkCondition: {
      TVlnShortKeyDescriptor fields;
      GetLinkFieldsOut(slot, fields);
      return relation ? relation->FindIndexByDescriptor(fields, false, false) : -1;
    }
    case kVlnLinkOwnColumn: {
      auto* def = relation ? dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(entry.reference)) : nullptr;
      return def ? def->LinkIndexSlot : -1;
    }
    // Answered without looking at the relation. GetLinkFieldsOut takes the fields of this kind
    // from the index at InrSlot instead.
    case kVlnLinkParentColumn:
      return 0;
    default:
      return -1;
  }
}

namespace {

// Gives an empty descriptor when there is no relation, no index slot (negative or 255) or the
// index does not open. The index is opened first because its descriptor is read from the open
// index.
TVlnShortKeyDescriptor IndexFields(TVlnRelation* relation, int slot) {
  if (!relation || slot < 0 || slot == 255 || !relation->EnsureIndexOpen(slot, true)) return TVlnShortKeyDescriptor{};
  return ShortOf(relation->GetIndex(slot)->Descriptor());
}

}  // namespace

// Gives the slot's own side of the join with its parent; GetLinkFieldsIn gives the parent's side.
// The descriptor is cleared first, so a table without a join, or one whose link or index can't be
// found, yields an empty one.
void TVlnAdlModel::GetLinkFieldsOut(int slot, TVlnShortKeyDescriptor& descriptor) {
  descriptor = TVlnShortKeyDescriptor{};
  const TVlnLinkTreeEntry entry = TreeEntry(slot);
  TVlnRelation* relation = Relation(slot);
  switch (entry.kind) {
    case kVlnLinkCondition:
      if (const TVlnLinkRecord* link = Link(entry.reference))
        descriptor = link->leftTable == slot ? link->leftFields : link->rightFields;
      break;
    case kVlnLinkOwnColumn: {
      auto* def = relation ? dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(entry.reference)) : nullptr;
      if (def) descriptor = IndexFields(relation, def->LinkIndexSlot);
      break;
    }
    case kVlnLinkParentColumn:
      if (relation) descriptor = IndexFields(relation, relation->InrSlot);
      break;
    default:
      break;
  }
}

// The mirror of GetLinkFieldsOut. For a condition it takes the side that is not the slot's, for an
// own column the fields of the parent's index at InrSlot, and for a parent column a single entry
// built from that column's number, size and type.
void TVlnAdlModel::GetLinkFieldsIn(int slot, TVlnShortKeyDescriptor& descriptor) {
  descriptor = TVlnShortKeyDescriptor{};
  const TVlnLinkTreeEntry entry = TreeEntry(slot);
  TVlnRelation* parent = Relation(entry.parent);
  switch (entry.kind) {
    case kVlnLinkCondition:
      if (const TVlnLinkRecord* link = Link(entry.reference))
        descriptor = link->leftTable == slot ? link->rightFields : link->leftFields;
      break;
    case kVlnLinkOwnColumn:
      if (parent) descriptor = IndexFields(parent, parent->InrSlot);
      break;
    case kVlnLinkParentColumn:
      if (parent && entry.reference >= 1 && entry.reference <= parent->ColumnCount())
        descriptor.SetEntry(0, static_cast<uint16_t>(entry.reference),
                            static_cast<uint16_t>(parent->ColumnSize(entry.reference)),
                            static_cast<uint8_t>(parent->ColumnType(entry.reference)));
      break;
    default:
      break;
  }
}

int TVlnAdlModel::FieldNames(int slot, int parent, bool out, std::u16string& text) {
  text.clear();
  // Parent 0 is refused separately, since an unjoined table also has parent 0 and would otherwise
  // match.
  if (parent == 0 || GetParentTable(slot) != parent) return 0;
  const int index = LinkIndexOf(slot);
  TVlnRelation* relation = Relation(slot);
  const uint8_t kind = TreeEntry(slot).kind;
  // Only these two kinds depend on an index that LinkIndexOf can name, so only they are checked
  // for one that opens.
  if ((kind == kVlnLinkCondition || kind == kVlnLinkOwnColumn) &&
      (!relation || index < 0 || index == 255 || !relation->EnsureIndexOpen(index, true)))
    return -vleIndexCorrupt;
  TVlnShortKeyDescriptor fields;
  if (out) {
    GetLinkFieldsOut(slot, fields);
  } else {
    GetLinkFieldsIn(slot, fields);
    // The inner fields are columns of the parent, so the parent's relation has to translate them
    // into names.
    relation = Relation(parent);
  }
  if (relation) relation->KeyDescriptorToText(LongOf(fields), true, false, 0, text);
  return 1;
}

int TVlnAdlModel::LinkFieldNamesOut(int slot, int parent, std::u16string& text) {
  return FieldNames(slot, parent, true, text);
}

int TVlnAdlModel::LinkFieldNamesIn(int slot, int parent, std::u16string& text) {
  return FieldNames(slot, parent, false, text);
}

// --- computing the tree -----------------------------------------------------------------------

void TVlnAdlModel::Attach(int slot) {
  VlnSetExclude(pending_, slot);
  VlnSetInclude(inTree_, slot);
}

bool TVlnAdlModel::HasIndexFor(int slot, const TVlnShortKeyDescriptor& fields) {
  TVlnRelation* relation = Relation(slot);
  return relation && relation->FindIndexByDescriptor(fields, false, false) >= 0;
}

// True means the link is spent, whether or not it attached anything; false means it doesn't fit
// yet and may be tried again once more tables are in the tree.
bool TVlnAdlModel::TryLink(int n, int child, int parent, const TVlnShortKeyDescriptor& childFields) {
  if (!VlnSetContains(pending_, child) || !VlnSetContains(inTree_, parent)) return false;
  links_[static_cast<size_t>(n - 1)]->unused = 0;
  // Without an index over its fields the child cannot follow its parent:
  // the link is used up without effect.
  if (!HasIndexFor(child, childFields)) return true;
  Entry(child) = {static_cast<uint16_t>(parent), kVlnLinkCondition, static_cast<int16_t>(n)};
  Attach(child);
  return true;
}

void TVlnAdlModel::LinkPass() {
  // Without links a pass uses none (a session of SQL statements has none).
  if (links_.empty()) return;
  int rounds = 0;
  TVlnTableSet open;
  session_->GetOpenSlotSet(open);
  int openCount = 0;
  for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) openCount += VlnSetContains(open, s) ? 1 : 0;
  bool used = true;
  // Repeats because a table attached in one round can be the parent a link was waiting for. The
  // count of open tables limits the rounds.
  while (used && rounds++ < openCount) {
    used = false;
    // Runs from the newest link to the oldest, so when two conditions could attach the same table,
    // the newer one is tried first.
    for (int n = static_cast<int>(links_.size()); n >= 1; --n) {
      if (VlnSetIsEmpty(pending_)) return;
      TVlnLinkRecord& link = *links_[static_cast<size_t>(n - 1)];
      if (!link.unused) continue;
      // A link touching a held-back table stays unused, so a later pass can still apply it.
      if (VlnSetContains(heldBack_, link.leftTable) || VlnSetContains(heldBack_, link.rightTable)) continue;
      if (TryLink(n, link.leftTable, link.rightTable, link.leftFields) ||
          TryLink(n, link.rightTable, link.leftTable, link.rightFields))
        used = true;
    }
  }
}

// The order matters when a table can be reached both ways: the kind followed first attaches it,
// and the other then finds it no longer pending.
void TVlnAdlModel::FollowColumns(int slot, bool relationColumnsFirst) {
  if (relationColumnsFirst) {
    FollowRelationColumns(slot);
    FollowLinkColumns(slot);
  } else {
    FollowLinkColumns(slot);
    FollowRelationColumns(slot);
  }
}

// Takes the newest slot first and goes down through FollowColumns, which may call back here. The
// recursion ends because each remembered slot has already left pending_, and that set only
// shrinks.
void TVlnAdlModel::FollowRemembered(std::vector<int>& remembered) {
  while (!remembered.empty() && !VlnSetIsEmpty(pending_)) {
    const int slot = remembered.back();
    remembered.pop_back();
    FollowColumns(slot, true);
  }
}

void TVlnAdlModel::FollowRelationColumns(int slot) {
  TVlnRelation* relation = Relation(slot);
  if (!relation || !relation->HasLinkColumns) return;
  std::vector<int> remembered;
  for (int c = 1; c <= relation->ColumnCount() && !VlnSetIsEmpty(pending_); ++c) {
    auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(c));
    if (!def || def->ColumnType != kTypeRelation) continue;
    const int a = def->LinkSlot;
    const int b = def->TargetSlot;
    // Both tables of the pair must still be pending; if either is missing or already placed, the
    // column is skipped whole.
    if (a == 0 || b == 0 || !VlnSetContains(pending_, a) || !VlnSetContains(pending_, b)) continue;
    Attach(a);
    Attach(b);
    // Builds a two-step chain: a hangs below slot by its own column 1, and b hangs below a by a's
    // column 2. For Orders with the column Lines, Lines.rel goes below Orders and Products below
    // Lines.rel. Only b is followed further.
    Entry(b) = {static_cast<uint16_t>(a), kVlnLinkParentColumn, 2};
    Entry(a) = {static_cast<uint16_t>(slot), kVlnLinkOwnColumn, 1};
    remembered.push_back(b);
  }
  FollowRemembered(remembered);
}

void TVlnAdlModel::FollowLinkColumns(int slot) {
  TVlnRelation* relation = Relation(slot);
  if (!relation || !relation->HasLinkColumns) return;
  std::vector<int> remembered;
  for (int c = 1; c <= relation->ColumnCount() && !VlnSetIsEmpty(pending_); ++c) {
    auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(c));
    if (!def || def->ColumnType != kTypeLink) continue;
    const int t = def->LinkSlot;
    if (t == 0 || !VlnSetContains(pending_, t)) continue;
    Entry(t) = {static_cast<uint16_t>(slot), kVlnLinkParentColumn, static_cast<int16_t>(c)};
    Attach(t);
    // Followed only after the loop, so all tables this slot links to directly attach here before
    // any of them can claim one for itself.
    remembered.push_back(t);
  }
  FollowRemembered(remembered);
}

// Attaches pending tables that point into the tree by a link column of their own, as Items does
// with its column Order. With primaryOnly, only columns that point to the primary table count.
void TVlnAdlModel::BackLinkPass(bool primaryOnly) {
  bool attached = true;
  // Starts over after a success, because a table attached at a high slot may be the target of one
  // at a lower slot that was already passed.
  while (attached && !VlnSetIsEmpty(pending_)) {
    attached = false;
    for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot && !VlnSetIsEmpty(pending_); ++s) {
      if (!VlnSetContains(pending_, s) || IsVirtual(s)) continue;
      TVlnRelation* relation = Relation(s);
      if (!relation || !relation->HasLinkColumns) continue;
      for (int c = 1; c <= relation->ColumnCount(); ++c) {
        auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(c));
        if (!def || def->ColumnType != kTypeLink || (def->Flags & kNoBackLinkFlag) != 0) continue;
        const int t = def->LinkSlot;
        const bool reaches = t != 0 && (t == primary_ || (!primaryOnly && VlnSetContains(inTree_, t)));
        // Slot 255 means the column has no index, and without one the table could not be searched
        // by its parent's number.
        if (!reaches || Entry(s).parent != 0 || def->LinkIndexSlot == 255) continue;
        Entry(s) = {static_cast<uint16_t>(t), kVlnLinkOwnColumn, static_cast<int16_t>(c)};
        Attach(s);
        attached = true;
        FollowColumns(s, true);
        break;
      }
    }
  }
}

// The order of passes sets priority, since the first pass to reach a table fixes its parent:
// conditions, columns from the primary, conditions again with the virtual relations, back-links to
// the primary, back-links to the rest, and conditions once more.
int16_t TVlnAdlModel::RebuildLinkTree() {
  VlnSetClear(pending_);
  VlnSetClear(heldBack_);
  VlnSetClear(inTree_);
  const int highest = session_->HighestSlot();
  tree_.assign(static_cast<size_t>(highest), TVlnLinkTreeEntry{});
  for (int s = kVlnFirstTableSlot; s <= highest; ++s) {
    if (s == primary_ || !IsOpenSlot(s)) continue;
    // Virtual relations wait in heldBack_ so that ordinary tables are placed first and can serve
    // as their parents.
    VlnSetInclude(IsVirtual(s) ? heldBack_ : pending_, s);
  }
  if (primary_ > 0) VlnSetInclude(inTree_, primary_);
  for (auto& link : links_) link->unused = 1;
  LinkPass();
  // Without an open, non-virtual primary the work ends here: only conditions have been applied,
  // and the requested tables are not widened.
  if (primary_ <= 0 || !IsOpenSlot(primary_) || IsVirtual(primary_)) return 0;
  FollowColumns(primary_, Relation(primary_)->RelationTableMark == 0);
  // From here on virtual relations can be attached too. If CodeView has conditions to both Orders
  // and Codes, Codes is already placed by now, and the newer condition decides between them.
  VlnSetUnion(pending_, heldBack_);
  VlnSetClear(heldBack_);
  LinkPass();
  BackLinkPass(true);
  BackLinkPass(false);
  // Catches conditions whose parent table came into the tree only through a back-link.
  LinkPass();
  bool added = true;
  // Adds ancestors until nothing changes. If 5 is requested, its parent is 2 and the parent of 2
  // is 7, the first round adds 2, the second adds 7 and the third ends the loop.
  while (added) {
    added = false;
    for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) {
      if (!VlnSetContains(requested_, s)) continue;
      const int parent = GetParentTable(s);
      if (parent != 0 && !VlnSetContains(requested_, parent)) {
        VlnSetInclude(requested_, parent);
        added = true;
      }
    }
  }
  return 0;
}

void VlnCollectLinkedTables(TVlnLocalSession&, TVlnAdlModel& model, const TVlnTableSet& source,
                            TVlnTableSet& target) {
  // The target is emptied before the source is read, so the two must be different sets.
  VlnSetClear(target);
  for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) {
    if (!VlnSetContains(source, s)) continue;
    // Bounded by the slot count: a parent chain never repeats.
    for (int x = s, steps = 0; x != 0 && model.GetParentTable(x) != 0 && steps < kVlnLastTableSlot; ++steps) {
      // Reached only while x has a parent, so the root is left out: from Products the walk adds
      // Products and Lines.rel and stops at Orders.
      VlnSetInclude(target, x);
      x = model.GetParentTable(x);
    }
  }
  // Brings in source slots that have no parent, which the walk above skips.
  VlnSetUnion(target, source);
}
