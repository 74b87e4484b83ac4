// The link model of a local session: the explicit link conditions between
// its tables and the link tree computed from them and from the tables' link
// and relation columns, rooted in the session's primary table.  Report
// passes, plans and cursors ask it for a table's parent and for the fields
// by which the two are joined.
//
// Invariants:
// - At most 254 links, numbered from 1, the newest last; the newest
//   UserLinkCount of them are user links.
// - The tree has one entry per slot up to the highest slot in use when it
//   was last computed; an entry's parent is 0 or a slot that was in the
//   tree before the entry was attached, so parents never form a cycle.
// - The tree is recomputed after adding a link, removing a table's links
//   and setting the primary or requested tables; other removals leave it
//   until the next computation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnTableSet.h"

class TVlnLocalSession;
class TVlnRelation;

// Kinds of joins in a tree entry.
enum : uint8_t {
  kVlnLinkNone = 0,       // not joined
  kVlnLinkCondition = 1,  // by an explicit link condition (reference: link number)
  kVlnLinkOwnColumn = 2,  // by its own link column holding the parent's auto-number (reference: its column)
  kVlnLinkParentColumn = 3,  // by a link column of the parent holding this table's auto-number (reference: parent column)
};

constexpr int kVlnMaxLinks = 254;

// One link condition, compiled.
struct TVlnLinkRecord {
  uint8_t unused = 0;  // 1 while still unused in the running tree computation
  int16_t leftTable = 0;
  int16_t rightTable = 0;
  TVlnShortKeyDescriptor leftFields{};
  TVlnShortKeyDescriptor rightFields{};
};

struct TVlnLinkTreeEntry {
  uint16_t parent = 0;
  uint8_t kind = kVlnLinkNone;
  int16_t reference = 0;
};

class TVlnAdlModel {
 public:
  explicit TVlnAdlModel(TVlnLocalSession* session);
  ~TVlnAdlModel();
  TVlnAdlModel(const TVlnAdlModel&) = delete;
  TVlnAdlModel& operator=(const TVlnAdlModel&) = delete;

  // 0 on success, else the negative engine error (recorded); with checkOnly
  // the text is only checked.
  int16_t AddLink(const std::u16string& text, bool checkOnly);
  int16_t AddUserLink(const std::u16string& text);
  void ClearUserLinks();
  // Frees the newest user links until n are left.
  void TrimUserLinks(int n);
  int GetUserLinkCount() const { return userLinkCount_; }
  int GetLinkCount() const { return static_cast<int>(links_.size()); }
  // The user links, then all others.
  void ClearLinks();
  // Frees the links with the slot on either side and recomputes the tree.
  void RemoveTableLinks(int slot);
  // Frees the links of which a side is no longer an open table; the tree
  // stays as it is.
  void DropDeadLinks();

  int16_t SetPrimaryTable(int slot);
  int GetPrimaryTable() const { return primary_; }
  int16_t SetTableSet(const TVlnTableSet& set);
  const TVlnTableSet& RequestedTables() const { return requested_; }

  // "$table[fields]=$table[fields]"; empty outside 1..link count.
  std::u16string LinkText(int n);
  const TVlnLinkRecord* Link(int n) const;

  // 0 when the slot has no parent.
  int GetParentTable(int slot) const;
  TVlnLinkTreeEntry TreeEntry(int slot) const;
  // By kind: 1 the table's index matching its side of the link, 2 the link
  // column's index slot, 3 0, none -1.
  int LinkIndexOf(int slot);
  void GetLinkFieldsOut(int slot, TVlnShortKeyDescriptor& descriptor);
  void GetLinkFieldsIn(int slot, TVlnShortKeyDescriptor& descriptor);
  // 0 (empty text) when the parent is not the table's parent, -95 when its
  // join index does not open (nothing recorded), else 1 with the field names.
  int LinkFieldNamesOut(int slot, int parent, std::u16string& text);
  int LinkFieldNamesIn(int slot, int parent, std::u16string& text);

  int16_t RebuildLinkTree();

 private:
  TVlnRelation* Relation(int slot) const;
  bool IsOpenSlot(int slot) const;
  bool IsVirtual(int slot) const;
  TVlnLinkTreeEntry& Entry(int slot);
  void FreeNewestLink();
  void RemoveLinksWhere(bool (*dead)(TVlnAdlModel&, const TVlnLinkRecord&, int), int slot);
  void Attach(int slot);
  bool HasIndexFor(int slot, const TVlnShortKeyDescriptor& fields);
  bool TryLink(int n, int child, int parent, const TVlnShortKeyDescriptor& childFields);
  void LinkPass();
  void FollowColumns(int slot, bool relationColumnsFirst);
  void FollowRelationColumns(int slot);
  void FollowLinkColumns(int slot);
  void FollowRemembered(std::vector<int>& remembered);
  void BackLinkPass(bool primaryOnly);
  int FieldNames(int slot, int parent, bool out, std::u16string& text);

  TVlnLocalSession* session_;
  int primary_ = 0;
  TVlnTableSet requested_{};
  std::vector<std::unique_ptr<TVlnLinkRecord>> links_;
  int userLinkCount_ = 0;
  int userLinkFloor_ = 0;
  std::vector<TVlnLinkTreeEntry> tree_;
  TVlnTableSet inTree_{};
  // Working sets of a computation.
  TVlnTableSet pending_{};
  TVlnTableSet heldBack_{};
};

// The target set gets every slot of the source set and each ancestor of it
// that has a parent of its own.
void VlnCollectLinkedTables(TVlnLocalSession& session, TVlnAdlModel& model, const TVlnTableSet& source,
                            TVlnTableSet& target);
