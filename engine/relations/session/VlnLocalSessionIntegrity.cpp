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
// this session: a closed one is opened for the check and closed again.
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
#include <cstdint>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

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
bool IsSystemTable(TVlnRelation* relation) {
  return VlnCompareStr(relation->Name(), kVlnSysUserTables) == 0 ||
         VlnCompareStr(relation->Name(), kVlnSysUserColumns) == 0;
}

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

bool TVlnLocalSession::ForeignKeyParentsOf(const std::string& name, int32_t time, int64_t size,
                                           std::vector<std::string>& parents) {
  parents.clear();
  const std::string key = VlnUpperCaseStr(name);
  auto known = childCatalog_.find(key);
  if (known != childCatalog_.end() && size >= 0 && known->second.time == time && known->second.size == size) {
    parents = known->second.parents;
    return true;
  }
  // A look without rights and without the lock file takes no lock that
  // others' transactions could be holding.
  const int16_t slot = OpenTable(name, u"", kOpenNoLockFile, false, 0, true, true);
  if (slot <= 0) {
    // Busy right now (a single-file database's own lock): what the table
    // had when last looked at; its rules change only when it is rebuilt.
    if (known == childCatalog_.end()) return false;
    parents = known->second.parents;
    return true;
  }
  TVlnRelation* table = GetRelation(slot);
  for (int32_t k = 0; k < table->GetForeignKeyCount(); ++k)
    if (TVlnForeignKeyDef* rule = table->GetForeignKey(k)) parents.push_back(VlnRelationNameOf(rule->ParentTable()));
  CloseTable(slot, true, true);
  if (size >= 0) childCatalog_[key] = {time, size, parents};
  return true;
}

int16_t TVlnLocalSession::CollectChildRules(TVlnRelation* parent, std::vector<TChildRule>& rules,
                                            std::vector<int>& opened) {
  // Every table file of the database with its time and size, by which the
  // foreign keys of closed tables are remembered.
  struct Candidate {
    std::string name;
    int32_t time;
    int64_t size;  // -1: not listed
  };
  std::vector<Candidate> candidates;
  if (ThvFileSystem* fs = services_->DatabaseFileSystem()) {
    ThvFindFileRec found;
    for (bool more = fs->FindFirst("*.*", 0, found); more; more = fs->FindNext(found)) {
      // A restructure's files are no child: one cut short is half written.
      if (VlnIsRestructureName(found.name)) continue;
      const std::string extension = VlnSplitFileName(found.name).extension;
      if (VlnCompareStr(extension, ".dat") == 0 || VlnCompareStr(extension, ".rel") == 0)
        candidates.push_back({VlnRelationNameOf(found.name), found.time, found.size});
    }
    fs->FindClose(found);
  }
  std::vector<std::string> listed;
  if (hasSystemTables_) GetTableNames(listed);
  for (const std::string& name : listed) candidates.push_back({name, 0, -1});
  // Children open in this session under a name the database does not list
  // (a table of another directory) count too.
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (TVlnRelation* r = GetRelation(slot)) candidates.push_back({r->Name(), 0, -1});

  std::vector<int> seen;
  std::vector<std::string> parents;
  for (const Candidate& c : candidates) {
    int slot = FindTable(c.name);
    if (slot <= 0) {
      if (ForeignKeyParentsOf(c.name, c.time, c.size, parents) &&
          std::none_of(parents.begin(), parents.end(),
                       [&](const std::string& p) { return VlnCompareStr(p, parent->Name()) == 0; }))
        continue;
      const int16_t status = EnsureTableOpen(c.name, u"", kVlnOpenRights, false, false);
      if (status < 0) return status;
      slot = status;
      opened.push_back(slot);
    }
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

// --- delete ------------------------------------------------------------------------------------

int16_t TVlnLocalSession::CheckDeleteIntegrity(TVlnRelation* parent, int32_t, bool before, const uint8_t* record) {
  if (IsSystemTable(parent)) return 0;
  if (!before) {
    if (integrityFrames_.empty() || integrityFrames_.back().parent != parent) return 0;
    int16_t result = 0;
    for (const TChildRule& r : integrityFrames_.back().rules) {
      if (r.rule->DeleteAction() != TVlnForeignKeyDef::Cascade) continue;
      result = CascadeDelete(parent, r, record);
      if (result < 0) break;
    }
    return EndIntegrityFrame(parent, result >= 0, result);
  }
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
  if (IsSystemTable(parent)) return 0;
  if (!before) {
    if (integrityFrames_.empty() || integrityFrames_.back().parent != parent) return 0;
    int16_t result = 0;
    for (const TChildRule& r : integrityFrames_.back().rules) {
      if (r.rule->UpdateAction() != TVlnForeignKeyDef::Cascade) continue;
      result = CascadeUpdate(parent, r, newRecord, oldRecord);
      if (result < 0) break;
    }
    return EndIntegrityFrame(parent, result >= 0, result);
  }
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
