// Foreign-key rules between the tables of the session's database, which the
// engine tables call back into before and after they store, change or
// delete a record:
// - a child record must find its parent row (CheckRelationRule, 179);
// - deleting or changing a parent row is refused while child rows refer to
//   it under a reject rule (180), before anything changes;
// - under a cascade rule the child rows are deleted, or their foreign-key
//   columns rewritten, after the parent's change.
//
// Every child table of the database takes part, not only those open in
// this session: a closed one that refers to the parent is opened for the
// check and closed again; which ones do is kept between checks (see "the
// child tables of a parent" below).
//
// A cascade runs in a transaction with the parent's change: when none is
// running, the session starts one (the parent's journal begins before its
// change is made) and commits it all or nothing after the cascade, or
// rolls the parent's change back with the cascade when the cascade fails.
// Inside a transaction of the caller a failing cascade is returned; the
// caller's rollback then undoes it.
//
// Invariants:
// - Each before-call that succeeds pushes one frame, which the matching
//   after-call (or the table's abort call, when the change itself failed)
//   pops; nested rules of cascaded changes push their own frames.
// - Tables opened for a check are closed when their frame ends.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/table/VlnTableRules.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/hvErrorCodes.h"

namespace {

// A rule's column name without the "$" it may be stored with.
std::string PlainName(const std::string& name) { return !name.empty() && name[0] == '$' ? name.substr(1) : name; }

// "${a},${b}" from column names.
std::u16string FieldList(const std::vector<std::string>& names) {
  std::u16string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += u",";
    text += u"${" + hvAnsiToWide(PlainName(name)) + u"}";
  }
  return text;
}

// Copies the named columns of a record of one table into a blank record of
// another, pairing the lists by position.  False when a name is unknown.
bool CopyKeyColumns(TVlnRelation& from, const uint8_t* source, const std::vector<std::string>& fromNames,
                    TVlnRelation& to, uint8_t* target, const std::vector<std::string>& toNames) {
  if (fromNames.size() != toNames.size()) return false;
  for (size_t i = 0; i < fromNames.size(); ++i) {
    const int a = from.FindColumnByName(PlainName(fromNames[i]));
    const int b = to.FindColumnByName(PlainName(toNames[i]));
    if (a < 1 || b < 1) return false;
    to.AssignField(source, *from.ColumnDef(a), from.GetLevel(), target, b);
  }
  return true;
}

// The descriptor's first `parts` parts.
TVlnKeyDescriptor PrefixOf(const TVlnKeyDescriptor& descriptor, int parts) {
  TVlnKeyDescriptor prefix = descriptor;
  for (int e = parts; e < kVlnKeyDescriptorEntries; ++e) prefix.SetEntry(e, 0, 0, 0);
  return prefix;
}

// The records of the index whose first `parts` key parts equal those the
// record gives, in key order (at most `limit`); a negative index status
// as the only entry when the index fails.
std::vector<int32_t> Matching(TVlnRelation& relation, int slot, const uint8_t* record, int parts, size_t limit) {
  if (!relation.EnsureIndexOpen(slot, true)) return {-vleIndexMissing};
  TVlnIndexFile* index = relation.GetIndex(slot);
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  const TVlnKeyDescriptor prefix = PrefixOf(descriptor, parts);
  const size_t length = static_cast<size_t>(std::max<int32_t>(index->KeyLength(), VlnKeyLength(descriptor)));
  std::vector<uint8_t> key(length, 0);
  relation.BuildKey(record, descriptor, 0, key.data());
  relation.PadKey(key.data(), slot, parts, false);
  std::vector<uint8_t> found = key;
  std::vector<int32_t> records;
  int status = VlnIndexSeekFirst(*index, found.data());
  while (status == 0 && records.size() < limit && relation.KeyMatches(key.data(), found.data(), prefix)) {
    records.push_back(ThvMemory::ReadInteger(found.data(), 0));
    status = VlnIndexSeekNext(*index, found.data());
  }
  if (status < 0) return {static_cast<int32_t>(status)};
  return records;
}

// The first matching record; 0 when none, or the index's negative status.
int32_t FirstMatching(TVlnRelation& relation, int slot, const uint8_t* record, int parts) {
  const std::vector<int32_t> records = Matching(relation, slot, record, parts, 1);
  return records.empty() ? 0 : records.front();
}

}  // namespace

// --- binding ----------------------------------------------------------------------------------

namespace {

// The session keeps its system tables itself; no rule refers to them.
bool IsSystemTableName(const std::string& name) {
  return VlnCompareStr(name, kVlnSysUserTables) == 0 || VlnCompareStr(name, kVlnSysUserColumns) == 0;
}

bool IsSystemTable(TVlnRelation* relation) { return IsSystemTableName(relation->Name()); }

}  // namespace

void TVlnLocalSession::BindIntegrityCallbacks(TVlnRelation* relation) {
  relation->RuleCheckHook = [this](TVlnRelation* child, TVlnForeignKeyDef* rule, const uint8_t* record) {
    return CheckRelationRule(child, rule, record);
  };
  relation->DeleteIntegrityHook = [this](TVlnRelation* parent, int32_t unused, bool before, const uint8_t* record) {
    return CheckDeleteIntegrity(parent, unused, before, record);
  };
  relation->UpdateIntegrityHook = [this](TVlnRelation* parent, const uint8_t* newRecord, bool before,
                                         const uint8_t* oldRecord) {
    return CheckUpdateIntegrity(parent, newRecord, before, oldRecord);
  };
  relation->IntegrityAbortHook = [this](TVlnRelation* parent) {
    EndIntegrityFrame(parent, false, 0);
    return int16_t{0};
  };
}

// --- child record against its parent ---------------------------------------------------------

int16_t TVlnLocalSession::CheckRelationRule(TVlnRelation* child, TVlnForeignKeyDef* rule, const uint8_t* record) {
  const int childIndex = child->FindIndexByDefinition(FieldList(rule->Fields()));
  if (childIndex < 0 || !child->EnsureIndexOpen(childIndex, true)) {
    services_->SetError(vleIndexMissing, rule->GetFieldsText());
    return -vleIndexMissing;
  }
  TVlnRelation* parent = GetRelation(FindTable(VlnRelationNameOf(rule->ParentTable())));
  const int parentIndex = parent ? parent->FindIndexByDefinition(FieldList(rule->ParentFields())) : -1;
  if (!parent || parentIndex < 0) {
    services_->SetError(vleIndexMissing, rule->ParentTable() + "." + rule->GetParentFieldsText());
    return -vleIndexMissing;
  }
  std::vector<uint8_t> probe(static_cast<size_t>(parent->GetRecordSize()), 0);
  parent->InitRecord(probe.data());
  int32_t found = 0;
  if (CopyKeyColumns(*child, record, rule->Fields(), *parent, probe.data(), rule->ParentFields())) {
    int16_t locked = parent->ReadLock();
    if (locked < 0) return locked;
    found = FirstMatching(*parent, parentIndex, probe.data(), static_cast<int>(rule->ParentFields().size()));
    parent->ReleaseReadLock();
  }
  if (found > 0) return 0;
  services_->SetError(vleNoParentRow, rule->Name());
  return -vleNoParentRow;
}

// --- the child tables of a parent -------------------------------------------------------------
//
// The catalog keeps the foreign keys of every table of the database by the
// table file's change mark, and the list of tables by the database's: while
// neither changed, a check opens nothing and lists nothing.  A table whose
// rules cannot be read (its password unknown, its file damaged, another
// process holding it past the lock time-out) stops only changes it might be
// checked for, and names itself; tables that are open in the session are
// checked through their open relation.

namespace {

constexpr int kOthersPauseMillis = 10;

bool IsTableFileName(const std::string& name) {
  // A restructure's files are no child: one cut short is half written.
  if (VlnIsRestructureName(name)) return false;
  const std::string extension = VlnSplitFileName(name).extension;
  return VlnCompareStr(extension, ".dat") == 0 || VlnCompareStr(extension, ".rel") == 0;
}

bool RefusedByOthers(int16_t status) { return status == -vleNoWriteRight || status == -vleTableLocked; }

std::vector<std::string> ParentsOf(TVlnRelation& table) {
  std::vector<std::string> parents;
  for (int32_t k = 0; k < table.GetForeignKeyCount(); ++k)
    if (TVlnForeignKeyDef* rule = table.GetForeignKey(k)) parents.push_back(VlnRelationNameOf(rule->ParentTable()));
  return parents;
}

}  // namespace

int16_t TVlnLocalSession::TableUnreadable(const std::string& name) {
  const FileNameParts parts = VlnSplitFileName(TablePath(name));
  services_->SetError(vleCannotOpenFile, parts.baseName + parts.extension);
  return -vleCannotOpenFile;
}

int16_t TVlnLocalSession::WaitingForOthers(const std::function<int16_t()>& attempt) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(services_->LockTimeout());
  int16_t status = attempt();
  while (RefusedByOthers(status) && std::chrono::steady_clock::now() < until && !UserBreak()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kOthersPauseMillis));
    status = attempt();
  }
  return status;
}

std::string TVlnLocalSession::DatabaseChangeMark() {
  ThvFileSystem* fs = services_->DatabaseFileSystem();
  if (!fs) return std::string();
  std::string mark = fs->ChangeMark(std::string());
  if (mark.empty()) return mark;
  if (hasSystemTables_) {
    // Tables of other folders come and go through the system table.
    const std::string listed = fs->ChangeMark(TablePath(kVlnSysUserTables));
    if (listed.empty()) return listed;
    mark += "|" + listed;
  }
  return mark;
}

void TVlnLocalSession::HoldRuleCatalog() {
  if (ruleCatalogHolds_++ == 0) {
    ruleCatalogLooked_ = false;
    childRuleMemo_.valid = false;
  }
}

void TVlnLocalSession::ReleaseRuleCatalog() {
  if (ruleCatalogHolds_ > 0) --ruleCatalogHolds_;
}

void TVlnLocalSession::RefreshRuleCatalog() {
  if (catalogLocation_ != location_) {
    childCatalog_.clear();
    catalogMark_.clear();
    catalogLocation_ = location_;
    ruleCatalogLooked_ = false;
  }
  if (ruleCatalogHolds_ > 0 && ruleCatalogLooked_) return;
  std::string mark = DatabaseChangeMark();
  if (!mark.empty() && mark == catalogMark_) {
    ruleCatalogLooked_ = ruleCatalogHolds_ > 0;
    return;
  }
  std::vector<std::string> names;
  if (ThvFileSystem* fs = services_->DatabaseFileSystem()) {
    ThvFindFileRec found;
    bool more = fs->FindFirst("*.*", 0, found);
    for (; more; more = fs->FindNext(found))
      if (IsTableFileName(found.name)) names.push_back(found.name);
    // A list the single file's lock refused is no list: what was known
    // stays until the next look.
    const bool refused = fs->GetLastError() == ERROR_SHARING_VIOLATION;
    fs->FindClose(found);
    if (refused) {
      catalogMark_.clear();
      return;
    }
  }
  if (hasSystemTables_) GetTableNames(names);
  std::map<std::string, TCatalogEntry> catalog;
  for (const std::string& name : names) {
    const std::string key = VlnUpperCaseStr(VlnRelationNameOf(name));
    if (IsSystemTableName(key) || catalog.count(key)) continue;
    TCatalogEntry entry;
    entry.name = name;
    const std::string path = TablePath(name);
    ThvFileSystem* fs = services_->FileSystemOf(VlnSplitFileName(path).directory);
    entry.mark = fs ? fs->ChangeMark(path) : std::string();
    auto known = childCatalog_.find(key);
    if (known != childCatalog_.end()) {
      if (known->second.read && !entry.mark.empty() && known->second.mark == entry.mark) entry = known->second;
      entry.name = name;
      entry.password = known->second.password;
      // Until they are read again, the rules it had are the ones it is
      // known to have.
      entry.parents = known->second.parents;
    }
    catalog.emplace(key, std::move(entry));
  }
  childCatalog_ = std::move(catalog);
  childrenStale_ = true;
  catalogMark_ = mark;
  ruleCatalogLooked_ = ruleCatalogHolds_ > 0;
}

int16_t TVlnLocalSession::ReadCatalogEntry(TCatalogEntry& entry) {
  const std::string path = TablePath(entry.name);
  TVlnNamedDefs keys;
  // The password the session last had the table open with, else its own.
  std::u16string password = entry.password.empty() ? GetDefaultPassword() : entry.password;
  auto read = [&]() { return VlnReadTableRules(services_.get(), path, password, keys); };
  int16_t status = WaitingForOthers(read);
  while (status == -vleInvalidCredentials) {
    TVlnPasswordCallback callback = services_->PasswordCallback();
    if (!callback) break;
    std::u16string buffer(256, u'*');
    buffer[255] = 0;
    if (callback(GetSessionNumber(), entry.name.c_str(), buffer.data()) != 0) break;
    password = std::u16string(buffer.c_str());
    std::fill(buffer.begin(), buffer.end(), u'\0');
    status = WaitingForOthers(read);
    if (status >= 0) entry.password = password;
  }
  std::fill(password.begin(), password.end(), u'\0');
  if (status < 0) return status;
  entry.parents.clear();
  for (int k = 0; k < keys.GetCount(); ++k)
    if (auto* rule = dynamic_cast<TVlnForeignKeyDef*>(keys.GetDef(k)))
      entry.parents.push_back(VlnRelationNameOf(rule->ParentTable()));
  ThvFileSystem* fs = services_->FileSystemOf(VlnSplitFileName(path).directory);
  entry.mark = fs ? fs->ChangeMark(path) : std::string();
  entry.read = !entry.mark.empty();
  childrenStale_ = true;
  return 0;
}

void TVlnLocalSession::RememberRules(TVlnTable& table) {
  if (table.TemporaryMark || !services_ || !table.IsOpen()) return;
  const std::string key = VlnUpperCaseStr(table.Name());
  if (IsSystemTableName(key)) return;
  const FileNameParts parts = VlnSplitFileName(table.FilePath);
  const std::string listedName = parts.baseName + parts.extension;
  auto known = childCatalog_.find(key);
  if (known == childCatalog_.end()) {
    // Only a table of the database's folder: another folder's namesake is
    // not the one the database lists.
    if (TablePath(listedName) != table.FilePath) return;
    known = childCatalog_.emplace(key, TCatalogEntry{}).first;
    known->second.name = listedName;
  } else if (TablePath(known->second.name) != table.FilePath) {
    return;
  }
  TCatalogEntry& entry = known->second;
  entry.password = table.Password == GetDefaultPassword() ? std::u16string() : table.Password;
  ThvFileSystem* fs = services_->FileSystemOf(parts.directory);
  // Remembering is only a saving: a file system that cannot say its mark
  // now (a failing disk at the close) leaves the rules to be read again.
  entry.mark.clear();
  try {
    if (fs) entry.mark = fs->ChangeMark(table.FilePath);
  } catch (const std::exception&) {
  }
  entry.parents = ParentsOf(table);
  entry.read = !entry.mark.empty();
  childrenStale_ = true;
}

int16_t TVlnLocalSession::CollectChildRules(TVlnRelation* parent, std::vector<TChildRule>& rules,
                                            std::vector<int>& opened) {
  RefreshRuleCatalog();
  // A statement's rows ask again and again: while the catalog is held and
  // the same tables are open, the answer is the one found before.
  const bool memoable = ruleCatalogHolds_ > 0 && ruleCatalogLooked_;
  if (memoable && childRuleMemo_.valid && childRuleMemo_.parent == parent &&
      childRuleMemo_.slotChanges == slotChanges_) {
    for (const TChildRule& r : childRuleMemo_.rules) {
      TVlnRelation* child = GetRelation(r.slot);
      const int childIndex = child ? child->FindIndexByDefinition(FieldList(r.rule->Fields())) : -1;
      if (childIndex < 0) {
        services_->SetError(vleIndexMissing, r.rule->GetFieldsText());
        return -vleIndexMissing;
      }
      rules.push_back({r.slot, r.rule, childIndex});
    }
    return 0;
  }
  const size_t rulesBefore = rules.size();
  bool catalogRead = false;
  const std::string parentKey = VlnUpperCaseStr(parent->Name());
  // Tables whose rules are not known yet are read now; open ones give
  // them from their relation.
  std::vector<std::string> unknown;
  for (auto& [key, entry] : childCatalog_) {
    if (entry.read) continue;
    if (TVlnRelation* open = FindRelation(entry.name)) {
      entry.parents = ParentsOf(*open);
      childrenStale_ = true;
      continue;
    }
    catalogRead = true;
    const int16_t status = ReadCatalogEntry(entry);
    // Gone since the listing: no child.  A damaged file holds no rows
    // anyone can read: it is a child only by the rules it was known to
    // have, and as such its open below fails under its name.
    if (status >= 0 || status == -vleFileNotFoundOrDenied) continue;
    if (status == -vleInvalidCredentials || RefusedByOthers(status)) unknown.push_back(key);
  }
  // A table that cannot be read may refer to the parent: the change is refused
  // under its name, not with the reason its own file gave.
  for (const std::string& key : unknown)
    if (key != parentKey) return TableUnreadable(childCatalog_[key].name);
  if (childrenStale_) {
    childrenOf_.clear();
    for (const auto& [key, entry] : childCatalog_)
      for (const std::string& p : entry.parents) {
        std::vector<std::string>& children = childrenOf_[VlnUpperCaseStr(p)];
        if (std::find(children.begin(), children.end(), key) == children.end()) children.push_back(key);
      }
    childrenStale_ = false;
  }
  std::vector<int> slots;
  auto unopened = [&](const std::string& name) { return TableUnreadable(name); };
  if (auto children = childrenOf_.find(parentKey); children != childrenOf_.end()) {
    // Copied: opening a child closes idle tables, whose rules are kept.
    const std::vector<std::string> keys = children->second;
    for (const std::string& key : keys) {
      const TCatalogEntry entry = childCatalog_[key];
      int slot = FindTable(entry.name);
      if (slot <= 0) {
        const int16_t status = WaitingForOthers(
            [&]() { return EnsureTableOpen(entry.name, entry.password, kVlnOpenRights, false, false); });
        if (status <= 0) {
          for (int s : opened) CloseTable(s, true, true);
          opened.clear();
          return unopened(entry.name);
        }
        slot = status;
        opened.push_back(slot);
      }
      slots.push_back(slot);
    }
  }
  // Children open in this session: also one of another folder, or one
  // whose rules changed since its file was read.
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (GetRelation(slot)) slots.push_back(slot);

  std::vector<int> seen;
  for (int slot : slots) {
    if (std::find(seen.begin(), seen.end(), slot) != seen.end()) continue;
    seen.push_back(slot);
    TVlnRelation* child = GetRelation(slot);
    for (int32_t k = 0; child && k < child->GetForeignKeyCount(); ++k) {
      TVlnForeignKeyDef* rule = child->GetForeignKey(k);
      if (!rule || VlnCompareStr(VlnRelationNameOf(rule->ParentTable()), parent->Name()) != 0) continue;
      const int childIndex = child->FindIndexByDefinition(FieldList(rule->Fields()));
      if (childIndex < 0) {
        services_->SetError(vleIndexMissing, rule->GetFieldsText());
        return -vleIndexMissing;
      }
      rules.push_back({slot, rule, childIndex});
    }
  }
  // Only an answer that opened nothing and read no file: the next one
  // would find the same.
  if (memoable && opened.empty() && !catalogRead && catalogLocation_ == location_) {
    childRuleMemo_.parent = parent;
    childRuleMemo_.slotChanges = slotChanges_;
    childRuleMemo_.rules.assign(rules.begin() + static_cast<std::ptrdiff_t>(rulesBefore), rules.end());
    childRuleMemo_.valid = true;
  }
  return 0;
}

// --- frames ------------------------------------------------------------------------------------

int16_t TVlnLocalSession::BeginIntegrityFrame(TVlnRelation* parent, const std::vector<TChildRule>& rules,
                                              std::vector<int>& opened, bool cascades) {
  TIntegrityFrame frame;
  frame.parent = parent;
  frame.opened = std::move(opened);
  auto* table = dynamic_cast<TVlnTable*>(parent);
  if (cascades && table && services_->GetSessionFlags() == 0) {
    // The parent's change is journaled from here, so a failing cascade can
    // take it back.
    services_->SetSessionFlags(kVlnTransactionFlag);
    try {
      table->StartJournal();
    } catch (const EVlnEngine& e) {
      services_->SetSessionFlags(0);
      services_->SetError(e.ErrorNumber(), e.Description());
      for (int slot : frame.opened) CloseTable(slot, true, true);
      return static_cast<int16_t>(-e.ErrorNumber());
    }
    frame.ownTransaction = true;
  }
  frame.rules = rules;
  integrityFrames_.push_back(std::move(frame));
  return 0;
}

int16_t TVlnLocalSession::EndIntegrityFrame(TVlnRelation* parent, bool succeeded, int16_t result) {
  if (integrityFrames_.empty() || integrityFrames_.back().parent != parent) return result;
  TIntegrityFrame frame = std::move(integrityFrames_.back());
  integrityFrames_.pop_back();
  if (frame.ownTransaction) {
    std::vector<TVlnTable*> journaled;
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      auto* table = dynamic_cast<TVlnTable*>(GetRelation(slot));
      if (table && table->IsOpen() && table->HasJournal()) journaled.push_back(table);
    }
    services_->SetSessionFlags(0);
    const int16_t status = succeeded ? CommitTables(journaled) : RollbackTables(journaled);
    if (status < 0 && result >= 0) result = status;
    // The cascade's tables kept their write locks for the transaction.
    for (TVlnTable* table : journaled) {
      if (table != parent && table->WriteLockKept()) table->ReleaseWriteLock();
    }
  }
  for (int slot : frame.opened) CloseTable(slot, true, true);
  return result;
}

// --- tables no rule refers to -----------------------------------------------------------------

bool TVlnLocalSession::KnownWithoutChildRules(TVlnRelation* parent) const {
  // Only the answer remembered while the catalog is held: nothing came or
  // went since, and a table that could gain rows referring to the parent
  // waits for the statement's write lock.  A valid memo is of the database
  // at location_ (see childRuleMemo_): a statement's every row asks, and no
  // path needs comparing for it.
  return childRuleMemo_.valid && childRuleMemo_.parent == parent && ruleCatalogHolds_ > 0 && ruleCatalogLooked_ &&
         childRuleMemo_.slotChanges == slotChanges_ && childRuleMemo_.rules.empty();
}

bool TVlnLocalSession::NeedsNoIntegrityFrame(TVlnRelation* parent) const {
  // A frame of the same parent still waits for its own row's end: the abort
  // hook and the after-check must find it, not step over it.
  return KnownWithoutChildRules(parent) && (integrityFrames_.empty() || integrityFrames_.back().parent != parent);
}

// --- delete ------------------------------------------------------------------------------------

int16_t TVlnLocalSession::CheckDeleteIntegrity(TVlnRelation* parent, int32_t, bool before, const uint8_t* record) {
  // The cheap questions first: most rows of most tables end at one of them.
  if (!before) {
    if (integrityFrames_.empty() || integrityFrames_.back().parent != parent || IsSystemTable(parent)) return 0;
    int16_t result = 0;
    for (const TChildRule& r : integrityFrames_.back().rules) {
      if (r.rule->DeleteAction() != TVlnForeignKeyDef::Cascade) continue;
      result = CascadeDelete(parent, r, record);
      if (result < 0) break;
    }
    return EndIntegrityFrame(parent, result >= 0, result);
  }
  if (NeedsNoIntegrityFrame(parent) || IsSystemTable(parent)) return 0;
  std::vector<TChildRule> rules;
  std::vector<int> opened;
  int16_t result = CollectChildRules(parent, rules, opened);
  bool cascades = false;
  for (const TChildRule& r : rules) {
    if (result < 0) break;
    const uint8_t action = r.rule->DeleteAction();
    if (action == TVlnForeignKeyDef::Cascade) {
      cascades = true;
    } else if (action == 0) {
      result = RejectIfReferenced(parent, r, record);
    } else {
      result = -vleUnknownError;
    }
  }
  if (result < 0) {
    for (int slot : opened) CloseTable(slot, true, true);
    return result;
  }
  return BeginIntegrityFrame(parent, rules, opened, cascades);
}

int16_t TVlnLocalSession::RejectIfReferenced(TVlnRelation* parent, const TChildRule& r, const uint8_t* record) {
  TVlnRelation* child = GetRelation(r.slot);
  std::vector<uint8_t> probe(static_cast<size_t>(child->GetRecordSize()), 0);
  child->InitRecord(probe.data());
  if (!CopyKeyColumns(*parent, record, r.rule->ParentFields(), *child, probe.data(), r.rule->Fields())) return 0;
  const int16_t locked = child->ReadLock();
  if (locked < 0) return locked;
  const int32_t found = FirstMatching(*child, r.childIndex, probe.data(), static_cast<int>(r.rule->Fields().size()));
  child->ReleaseReadLock();
  if (found < 0) {
    services_->SetError(-found, r.rule->Name());
    return static_cast<int16_t>(found);
  }
  if (found == 0) return 0;
  services_->SetError(vleRuleViolated, r.rule->Name());
  return -vleRuleViolated;
}

int16_t TVlnLocalSession::CascadeDelete(TVlnRelation* parent, const TChildRule& r, const uint8_t* record) {
  TVlnRelation* child = GetRelation(r.slot);
  std::vector<uint8_t> probe(static_cast<size_t>(child->GetRecordSize()), 0);
  child->InitRecord(probe.data());
  if (!CopyKeyColumns(*parent, record, r.rule->ParentFields(), *child, probe.data(), r.rule->Fields())) return 0;
  int16_t result = child->WriteLock();
  if (result < 0) return result;
  std::vector<uint8_t> image(static_cast<size_t>(child->GetRecordSize()), 0);
  const int parts = static_cast<int>(r.rule->Fields().size());
  // Each delete moves the last record into the gap: search again each time.
  for (int32_t n = FirstMatching(*child, r.childIndex, probe.data(), parts); n > 0 && result >= 0;
       n = FirstMatching(*child, r.childIndex, probe.data(), parts)) {
    result = child->ReadRecord(n, image.data());
    if (result >= 0) result = child->DeleteRecord(image.data(), n);
    if (result >= 0 && UserBreak()) result = -vleCancelled;
  }
  child->ReleaseWriteLock();
  if (result < 0) {
    services_->SetError(-result, r.rule->Name());
    return result;
  }
  return 0;
}

// --- update ------------------------------------------------------------------------------------

int16_t TVlnLocalSession::CheckUpdateIntegrity(TVlnRelation* parent, const uint8_t* newRecord, bool before,
                                               const uint8_t* oldRecord) {
  // The cheap questions first: most rows of most tables end at one of them.
  if (!before) {
    if (integrityFrames_.empty() || integrityFrames_.back().parent != parent || IsSystemTable(parent)) return 0;
    int16_t result = 0;
    for (const TChildRule& r : integrityFrames_.back().rules) {
      if (r.rule->UpdateAction() != TVlnForeignKeyDef::Cascade) continue;
      result = CascadeUpdate(parent, r, newRecord, oldRecord);
      if (result < 0) break;
    }
    return EndIntegrityFrame(parent, result >= 0, result);
  }
  if (NeedsNoIntegrityFrame(parent) || IsSystemTable(parent)) return 0;
  std::vector<TChildRule> all;
  std::vector<int> opened;
  int16_t result = CollectChildRules(parent, all, opened);
  // Only rules whose parent key changed take part.
  std::vector<TChildRule> rules;
  bool cascades = false;
  for (const TChildRule& r : all) {
    if (result < 0) break;
    const int parentIndex = parent->FindIndexByDefinition(FieldList(r.rule->ParentFields()));
    if (parentIndex < 0 || !parent->EnsureIndexOpen(parentIndex, true)) {
      services_->SetError(vleIndexMissing, r.rule->GetParentFieldsText());
      result = -vleIndexMissing;
      break;
    }
    TVlnIndexFile* index = parent->GetIndex(parentIndex);
    const TVlnKeyDescriptor& descriptor = index->Descriptor();
    const size_t length = static_cast<size_t>(std::max<int32_t>(index->KeyLength(), VlnKeyLength(descriptor)));
    std::vector<uint8_t> oldKey(length, 0), newKey(length, 0);
    parent->BuildKey(oldRecord, descriptor, 0, oldKey.data());
    parent->BuildKey(newRecord, descriptor, 0, newKey.data());
    if (parent->KeysEqual(oldKey.data(), newKey.data(),
                          PrefixOf(descriptor, static_cast<int>(r.rule->ParentFields().size()))))
      continue;
    const uint8_t action = r.rule->UpdateAction();
    if (action == TVlnForeignKeyDef::Cascade) {
      cascades = true;
    } else if (action == 0) {
      result = RejectIfReferenced(parent, r, oldRecord);
    } else {
      result = -vleUnknownError;
    }
    rules.push_back(r);
  }
  if (result < 0) {
    for (int slot : opened) CloseTable(slot, true, true);
    return result;
  }
  return BeginIntegrityFrame(parent, rules, opened, cascades);
}

int16_t TVlnLocalSession::CascadeUpdate(TVlnRelation* parent, const TChildRule& r, const uint8_t* newRecord,
                                        const uint8_t* oldRecord) {
  TVlnRelation* child = GetRelation(r.slot);
  std::vector<uint8_t> probe(static_cast<size_t>(child->GetRecordSize()), 0);
  child->InitRecord(probe.data());
  if (!CopyKeyColumns(*parent, oldRecord, r.rule->ParentFields(), *child, probe.data(), r.rule->Fields())) return 0;
  int16_t result = child->WriteLock();
  if (result < 0) return result;
  const size_t size = static_cast<size_t>(child->GetRecordSize());
  std::vector<uint8_t> old(size, 0), changed(size, 0);
  const int parts = static_cast<int>(r.rule->Fields().size());
  // Changes keep record numbers: every child row is found first, so that
  // rows the change leaves in the range are not visited again.
  const std::vector<int32_t> rows = Matching(*child, r.childIndex, probe.data(), parts, SIZE_MAX);
  if (!rows.empty() && rows.front() < 0) result = static_cast<int16_t>(rows.front());
  for (size_t i = 0; i < rows.size() && result >= 0; ++i) {
    result = child->ReadRecord(rows[i], old.data());
    if (result < 0) break;
    changed = old;
    CopyKeyColumns(*parent, newRecord, r.rule->ParentFields(), *child, changed.data(), r.rule->Fields());
    result = child->ModifyRecord(changed.data(), old.data(), nullptr, rows[i]);
    if (result >= 0 && UserBreak()) result = -vleCancelled;
  }
  child->ReleaseWriteLock();
  if (result < 0) {
    services_->SetError(-result, r.rule->Name());
    return result;
  }
  return 0;
}
