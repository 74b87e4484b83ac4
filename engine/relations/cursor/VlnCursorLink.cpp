// The cursor's master/detail link: the detail cursor's selection is the
// records of its table that a query execution plan over the table and its
// ancestors in the session's link tree reaches from the master's record.
// The plan belongs to the SQL engine, reached through IVlnCursorSqlServices.
//
// Invariants: a link build leaves the session's link model as it found it
// (its user links trimmed back, the primary table restored) and closes the
// alias relation it opened for a master on the same table, on every path.
#include <algorithm>
#include <random>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorSqlServices.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// The negative form of the error code, because failing operations answer negated codes; ApplyLink
// compares the answers of Next and Prior with it.
constexpr int16_t kNoRecord = -vleRecordNotFound;
constexpr int kSessionsDiffer = 16;
constexpr int kNotARelationColumn = 154;
constexpr int kLinkSyntax = 54;

// One side of a link text. Empty columns stand for the "[]" form, which BuildLink resolves through
// a relation column of the other side.
struct LinkSide {
  std::u16string table;
  std::u16string columns;
};

// "name[columns]"; false without the brackets.
bool ParseSide(const std::u16string& text, LinkSide& side) {
  // The first "[" and the last "]" delimit the columns, so a bracket inside the column text
  // survives. Spaces around the table name are dropped, those inside the brackets stay: " Orders
  // [Id]" gives table "Orders" and columns "Id". Text after the last "]" is ignored.
  const size_t open = text.find(u'[');
  const size_t close = text.rfind(u']');
  if (open == std::u16string::npos || close == std::u16string::npos || close < open) return false;
  size_t first = 0;
  while (first < open && text[first] == u' ') ++first;
  size_t last = open;
  while (last > first && text[last - 1] == u' ') --last;
  side.table = text.substr(first, last - first);
  side.columns = text.substr(open + 1, close - open - 1);
  return true;
}

// Builds the single-line form given to the link model: tables A and B with columns x and y give "
// A[x]= B[y]". The names go in as they are, so column names must already be braced where they need
// it.
std::u16string LinkFormat(const std::u16string& leftTable, const std::u16string& leftColumns,
                          const std::u16string& rightTable, const std::u16string& rightColumns) {
  return u" " + leftTable + u"[" + leftColumns + u"]= " + rightTable + u"[" + rightColumns + u"]";
}

std::u16string Wide(const std::string& text) { return hvAnsiToWide(text); }

// A column name as a field list names it: braced when it holds characters
// that a field list reads otherwise (a "-" marks a descending part).
std::u16string FieldRef(const std::string& name) {
  // The cast keeps characters above 127 from reaching the test as negative values. "Order-No"
  // comes back as "${Order-No}", so its "-" is not read as a descending mark.
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return VlnIsNameChar(static_cast<unsigned char>(c));
  });
  return plain ? Wide(name) : u"${" + Wide(name) + u"}";
}

// Keeps the link model's user links and primary table, and the alias slot,
// for the length of a build.
class LinkBuildScope {
 public:
  // Takes its snapshot on construction, so it must exist before the build adds a user link, opens
  // an alias or changes the primary table.
  LinkBuildScope(TVlnLocalSession& session, TVlnAdlModel& model)
      : session_(session), model_(model), userLinks_(model.GetUserLinkCount()), primary_(model.GetPrimaryTable()) {}
  // Runs on early returns too. The alias loses its links before its slot is released, so the model
  // keeps no link to a slot that is no longer open.
  ~LinkBuildScope() {
    model_.TrimUserLinks(userLinks_);
    if (aliasSlot > 0) {
      model_.RemoveTableLinks(aliasSlot);
      session_.ReleaseSlot(aliasSlot);
    }
    model_.SetPrimaryTable(primary_);
  }
  LinkBuildScope(const LinkBuildScope&) = delete;
  LinkBuildScope& operator=(const LinkBuildScope&) = delete;
  // 0 while no alias is open. BuildLink sets it only after the open succeeded, and from then on
  // the scope closes the relation.
  int aliasSlot = 0;

 private:
  TVlnLocalSession& session_;
  TVlnAdlModel& model_;
  int userLinks_;
  int primary_;
};

// Holds two read locks for a scope; ok() when both were taken.
class TwoReadLocks {
 public:
  // The second lock is tried only when the first was taken, and each flag records what the
  // destructor has to release. Callers must test ok() before they rely on the locks.
  TwoReadLocks(TVlnRelation& a, TVlnRelation& b) : a_(a), b_(b) {
    aHeld_ = a_.ReadLock() >= 0;
    bHeld_ = aHeld_ && b_.ReadLock() >= 0;
  }
  ~TwoReadLocks() {
    if (bHeld_) b_.ReleaseReadLock();
    if (aHeld_) a_.ReleaseReadLock();
  }
  TwoReadLocks(const TwoReadLocks&) = delete;
  TwoReadLocks& operator=(const TwoReadLocks&) = delete;
  bool ok() const { return aHeld_ && bHeld_; }

 private:
  TVlnRelation& a_;
  TVlnRelation& b_;
  bool aHeld_ = false;
  bool bHeld_ = false;
};

// Splits "left[columns]=right[columns]"; false without that form.
bool SplitLinkText(const std::u16string& text, LinkSide& left, LinkSide& right) {
  // The split is at the first "=", so the left side cannot contain one, while the right side may.
  const size_t equal = text.find(u'=');
  return equal != std::u16string::npos && ParseSide(text.substr(0, equal), left) &&
         ParseSide(text.substr(equal + 1), right);
}

}  // namespace

// Parses and rewrites the text, so "A[x]=B[y]" becomes " A[x]= B[y]". On failure modelText is left
// untouched.
bool TVlnCursor::ModelLinkText(const std::u16string& linkText, std::u16string& modelText) {
  LinkSide left, right;
  if (!SplitLinkText(linkText, left, right)) return false;
  modelText = LinkFormat(left.table, left.columns, right.table, right.columns);
  return true;
}

// The link is remembered only after BuildLink succeeded; on a negative status the four fields
// still describe the former link. ApplyLink later replays exactly these values.
int16_t TVlnCursor::LinkTo(uint8_t masterHandle, int32_t masterRecord, const std::u16string& linkText,
                           const std::u16string& orderText) {
  const int16_t status = BuildLink(masterHandle, masterRecord, linkText, orderText);
  if (status < 0) return status;
  linkMaster_ = masterHandle;
  linkRecord_ = masterRecord;
  linkText_ = linkText;
  orderText_ = orderText;
  return 0;
}

// Adds the links of the text to the session's model for a short time, asks the model for this
// table's parent as seen from the master, and fills the accessor's bookmark list with the detail
// records. Without a parent the cursor falls back to the whole table.
int16_t TVlnCursor::BuildLink(uint8_t masterHandle, int32_t masterRecord, const std::u16string& linkText,
                              const std::u16string& orderText) {
  TVlnRelation* relation = GetRelation();
  TVlnServices* services = Services();
  TVlnAdlModel* model = session_ ? session_->LinkModel() : nullptr;
  if (!relation || !services || !model) return kCursorBadAccess;
  TVlnCursor* master = VlnGetCursor(masterHandle);
  TVlnRelation* masterRelation = master ? master->GetRelation() : nullptr;
  // Slots and the link model belong to one session, so a master of another session cannot take
  // part. A handle without a cursor or an open table ends here as well.
  if (!master || master->Session() != session_ || !masterRelation) {
    services->SetError(kSessionsDiffer,
                       relation->Name() + "<->" + (masterRelation ? masterRelation->Name() : std::string()));
    return -kSessionsDiffer;
  }
  LinkSide left, right;
  if (!linkText.empty()) {
    if (!SplitLinkText(linkText, left, right)) {
      services->SetError(kLinkSyntax, linkText);
      return -kLinkSyntax;
    }
  } else {
    left.table = Wide(relation->Name());
    right.table = Wide(masterRelation->Name());
  }
  LinkBuildScope scope(*session_, *model);
  int masterSlot = master->Slot();
  // A table linked to itself needs two slots in the link tree, so the master side gets an alias
  // relation over the same table. The right side of the text is renamed to the alias: in
  // "T[Parent]=T[Id]" the left T is the detail and the right T the master.
  if (masterSlot == slot_) {
    std::mt19937 random(std::random_device{}());
    const std::string name = VlnMakeUniqueTableName(*session_, "Alias" + std::to_string(random() % 100000));
    const int16_t alias = session_->OpenVirtualRelation(name, relation);
    if (alias < 0) return alias;
    scope.aliasSlot = masterSlot = alias;
    right.table = Wide(name);
  }
  // The user links of the text.
  int16_t status = 0;
  if (!linkText.empty()) {
    const bool leftGiven = !left.columns.empty(), rightGiven = !right.columns.empty();
    // Without "[]" the text goes to the model as one link. With columns on just one side, that
    // side must name a relation column, which is expanded into two links over its link table. With
    // "[]" on both sides no user link is added, and the model's existing links decide.
    if (linkText.find(u"[]") == std::u16string::npos) {
      status = model->AddUserLink(LinkFormat(left.table, left.columns, right.table, right.columns));
    } else if (leftGiven != rightGiven) {
      const int owner = leftGiven ? slot_ : masterSlot;
      TVlnRelation* ownerRelation = session_->GetRelation(owner);
      std::u16string name = leftGiven ? left.columns : right.columns;
      // A leading "$" is field list notation and not part of the column name, so "$Items" is
      // looked up as "Items".
      if (!name.empty() && name[0] == u'$') name.erase(0, 1);
      const int column = ownerRelation->FindColumn(hvWideToAnsi(name));
      auto* definition = column > 0 && ownerRelation->ColumnType(column) == kTypeRelation
                             ? dynamic_cast<TVlnAdlColumnDef*>(ownerRelation->ColumnDef(column))
                             : nullptr;
      TVlnRelation* linkTable = definition ? session_->GetRelation(definition->LinkSlot) : nullptr;
      TVlnRelation* target = definition ? session_->GetRelation(definition->TargetSlot) : nullptr;
      // The link table needs two columns: the first is matched with the owner's id column, the
      // second with the target's.
      if (!definition || !linkTable || !target || linkTable->ColumnCount() < 2) {
        services->SetError(kNotARelationColumn, name);
        return -kNotARelationColumn;
      }
      status = model->AddUserLink(LinkFormat(Wide(ownerRelation->Name()),
                                             FieldRef(ownerRelation->ColumnName(ownerRelation->GetIdColumn())),
                                             Wide(linkTable->Name()), FieldRef(linkTable->ColumnName(1))));
      // The second half is added only when the first was accepted; if it fails, the scope trims
      // the first one away again.
      if (status >= 0)
        status = model->AddUserLink(LinkFormat(Wide(linkTable->Name()), FieldRef(linkTable->ColumnName(2)),
                                               Wide(target->Name()),
                                               FieldRef(target->ColumnName(target->GetIdColumn()))));
    }
    if (status < 0) return status;
  }
  // Must come before GetParentTable, whose answer is wanted with the master as primary table. The
  // scope restores the former one.
  model->SetPrimaryTable(masterSlot);
  const bool markOrderWasOn = markOrder_;
  // While the mark order is on, the accessor's list holds the marks. Switching it off first makes
  // that list the selection again, so that the Clear below does not wipe the marks.
  if (markOrderWasOn) SetMarkOrder(false);
  const int parent = model->GetParentTable(slot_);
  if (parent != 0) {
    // Kept only when the master is the direct parent; if another table lies between them, it is 0.
    AppendMaster = parent == masterSlot ? masterHandle : 0;
    TVlnKeyDescriptor descriptor{};
    if (!orderText.empty()) {
      // Serves as a check of the order text: a negative status returns before the old selection is
      // cleared.
      status = VlnIndexKeyDescriptor(*relation, orderText, descriptor);
      if (status < 0) return status;
    }
    TVlnBookmarkList& selection = accessor_->GetBookmarkList();
    selection.Clear();
    IVlnCursorSqlServices* sql = VlnCursorSqlServices();
    TVlnRelation* masterSide = session_->GetRelation(masterSlot);
    {
      // The inner block holds the locks just for collecting and sorting; they are released before
      // the order is set and the cursor moves. A masterRecord of 0 or below collects nothing and
      // leaves an empty selection.
      TwoReadLocks locks(*relation, *masterSide);
      if (!locks.ok() || !sql) {
        accessor_->Unposition();
        if (!sql) status = kCursorWrongContext;
      } else if (masterRecord > 0) {
        std::vector<int32_t> records;
        int tableCount = 0;
        status = sql->CollectDetailRecords(*session_, slot_, masterSlot, master->Accessor(), masterRecord, records,
                                           tableCount);
        // With more than two tables, several paths can lead to the same detail record, so repeats
        // are dropped: 5, 7, 5 is kept as 5, 7. An order text also asks for this, while two tables
        // without one take the list as it comes.
        const bool unique = tableCount > 2 || !orderText.empty();
        for (int32_t n : records)
          if (!unique || selection.IndexOf(n) < 0) selection.Add(n);
        if (status >= 0 && !orderText.empty()) relation->SortRecordList(orderText, selection);
      }
    }
    accessor_->SetOrder(kOrderBookmarks, kBookmarkIndex);
    if (accessor_->First() < 0) accessor_->Unposition();
  } else {
    // No path from the master: the whole table is shown in record order, or by the index whose
    // definition equals the order text. Index 0 is valid, hence the test against 0 and the -1 for
    // none.
    accessor_->SetOrder(kOrderRecord, kNoIndex);
    const int index = orderText.empty() ? -1 : relation->FindIndexByDefinition(orderText);
    if (index >= 0) accessor_->SetOrder(kOrderIndex, index);
    if (accessor_->First() < 0) accessor_->Unposition();
  }
  // The marks are made anew by the kept filter, within the new selection if there is one. This
  // must happen before the mark order returns, while markList_ still holds the marks and the
  // accessor's list the selection.
  if (markOrderWasOn) {
    markList_->Clear();
    if (!filterCode_.empty()) {
      TVlnBookmarkList* selection =
          accessor_->OrderKind() == kOrderBookmarks ? &accessor_->GetBookmarkList() : nullptr;
      MarkRecords(filterCode_, {}, *markList_, selection, filterFlags_, filterSqlNulls_);
    }
    SetMarkOrder(true);
  }
  return status < 0 ? status : 0;
}

// A linked cursor repeats its build with the stored values. Any other cursor renews its filter
// marks, full-text result, sorting and range in turn, and a negative status skips the remaining
// marking and sorting steps.
int16_t TVlnCursor::ApplyLink() {
  if (linkMaster_ != 0) {
    BuildLink(linkMaster_, linkRecord_, linkText_, orderText_);
    relinkPending_ = false;
    return 0;
  }
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  int32_t status = 0;
  std::vector<uint8_t> lower, upper;
  // The range is read before the steps below change marks and order, and is set again once the
  // order is settled. With FixedRange both order and range are left alone.
  if (!FixedRange) accessor_->GetRange(lower, upper);
  if (!filterCode_.empty()) {
    status = Remark();
    // A positive answer is no error, so it is cut to 0 before the status is passed on.
    if (status > 0) status = 0;
  }
  if (status >= 0 && !fulltextQuery_.empty()) {
    const int32_t found = FulltextSearch(fulltextIndex_, fulltextQuery_, 6);
    if (found < 0) status = found;
  }
  if (status >= 0 && !orderText_.empty()) {
    status = accessor_->SortBookmarks(orderText_);
    // The accessor's list and the mark list are both sorted, so the order holds in whichever of
    // them is in use.
    if (status >= 0) status = relation->SortRecordList(orderText_, *markList_);
  }
  if (!FixedRange) {
    // An index or list order chosen by name stays while no order text says
    // otherwise: a refresh must not undo the caller's order.
    const int byOrderText = IndexOfDefinition(orderText_);
    // The mark order takes precedence over an index that matches the order text.
    if (markOrder_) {
      accessor_->SetOrder(kOrderBookmarks, kBookmarkIndex);
    } else if (byOrderText >= 0) {
      accessor_->SetOrder(kOrderIndex, byOrderText);
    }
    // The saved bounds are used only in an index order. An empty bound is passed as null, and with
    // both empty no range is set.
    if (accessor_->OrderKind() == kOrderIndex && (!lower.empty() || !upper.empty()))
      accessor_->SetRange(accessor_->IndexNo(), lower.empty() ? nullptr : lower.data(),
                          upper.empty() ? nullptr : upper.data());
  }
  if (!accessor_->IsPositioned()) {
    // If the position was lost, the cursor tries the following record and then the preceding one;
    // it is unpositioned only when neither is found.
    if (accessor_->Next() == kNoRecord && accessor_->Prior() == kNoRecord) accessor_->Unposition();
  }
  relinkPending_ = false;
  return static_cast<int16_t>(status < 0 ? status : 0);
}
