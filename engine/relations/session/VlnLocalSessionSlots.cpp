// Table slots of the local session: placing and releasing relations,
// finding tables by name, opening tables with their modes, passwords and
// link tables, binding link and relation columns, and closing tables singly,
// by set and when idle.  See VlnLocalSession.h for the invariants.
#include <algorithm>
#include <bit>
#include <memory>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"

namespace {

constexpr int kPasswordBufferChars = 256;

std::string TrimDelimiters(std::string directory) {
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
  return directory;
}

bool HasExtension(const std::string& name) { return !VlnSplitFileName(name).extension.empty(); }

// Only a link or relation column binds another table: the type, read on
// the plain column, spares the cast for every other column.
bool IsLinkOrRelationColumn(const TVlnColumnDef* def) {
  return def && (def->ColumnType == kTypeRelation || def->ColumnType == kTypeLink);
}

}  // namespace

// --- slots --------------------------------------------------------------------------

TVlnRelation* TVlnLocalSession::GetRelation(int slot) const {
  if (slot <= 0 || slot > slots_.GetCount()) return nullptr;
  return static_cast<TVlnRelation*>(slots_.GetItem(slot - 1));
}

bool TVlnLocalSession::IsSlotOpen(int slot) const {
  TVlnRelation* relation = GetRelation(slot);
  return relation && relation->IsOpen();
}

TVlnAccessor* TVlnLocalSession::GetAccessor(int slot) const {
  return dbContext_ ? dbContext_->GetAccessor(slot) : nullptr;
}

int TVlnLocalSession::FreeSlot() const {
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (!GetRelation(slot)) return slot;
  return 0;
}

// Every slot that holds a relation is in the open set (PlaceRelation and
// ReleaseSlot change both), so the walk down starts at the set's highest
// element instead of the last slot: the loops over the slots of a session
// with a few tables end there.  Only the owner's thread changes the set.
int TVlnLocalSession::HighestSlot() const {
  int start = 0;
  for (int byte = static_cast<int>(openSlots_.bits.size()) - 1; byte >= 0; --byte) {
    const unsigned bits = openSlots_.bits[static_cast<size_t>(byte)];
    if (bits == 0) continue;
    start = byte * 8 + std::bit_width(bits) - 1;
    break;
  }
  for (int slot = std::min(start, kVlnLastTableSlot); slot >= kVlnFirstTableSlot; --slot)
    if (GetRelation(slot)) return slot;
  return 0;
}

int TVlnLocalSession::CountRelations() const {
  TRelationList* list = VlnRelationList();
  if (!list) return 0;
  int count = 0;
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (list->IsOpen(GetRelationHandle(slot))) ++count;
  return count;
}

int32_t TVlnLocalSession::GetRelationHandle(int slot) const {
  return TRelationList::MakeHandle(GetSessionNumber(), slot);
}

void TVlnLocalSession::GetOpenSlotSet(TVlnTableSet& set) const {
  ThvLock guard(lock_);
  set = openSlots_;
}

bool TVlnLocalSession::AreSlotsOpen(const TVlnTableSet& set) const {
  ThvLock guard(lock_);
  return VlnSetIsSubset(set, openSlots_);
}

void TVlnLocalSession::PlaceRelation(int slot, TVlnRelation* relation) {
  ThvLock guard(lock_);
  relation->SetSlot(static_cast<uint16_t>(slot));
  slots_.SetItem(slot - 1, relation);
  ++slotChanges_;
  VlnSetInclude(openSlots_, slot);
  if (TRelationList* list = VlnRelationList()) list->Put(GetRelationHandle(slot), relation);
}

void TVlnLocalSession::ReleaseSlot(int slot) {
  if (slot < kVlnFirstTableSlot || slot > kVlnLastTableSlot) return;
  // The accessor leaves the relation's listeners before the relation goes.
  // It finds its session through the session list, whose lock is taken
  // before the session's own when the list stops a session: so not under
  // the session's lock.
  if (dbContext_) dbContext_->RemoveTable(slot);
  {
    ThvLock guard(lock_);
    if (TRelationList* list = VlnRelationList()) list->Remove(GetRelationHandle(slot));
    VlnSetExclude(openSlots_, slot);
    slots_.SetItem(slot - 1, nullptr);
    ++slotChanges_;
  }
  if (linkModel_) linkModel_->RemoveTableLinks(slot);
}

void TVlnLocalSession::AddDefaultAccessor(int slot, bool moveFirst) {
  auto accessor =
      std::make_unique<TVlnAccessor>(GetSessionNumber(), kVlnSessionDefaultAccessor, static_cast<uint16_t>(slot));
  TVlnAccessor* raw = accessor.get();
  dbContext_->AddAccessor(accessor.release());
  if (moveFirst) raw->First();
}

int16_t TVlnLocalSession::ClaimFreeSlot(bool temporaryFirst) {
  int slot = FreeSlot();
  if (slot == 0 && temporaryFirst) {
    CloseIdleTables(true, false);
    slot = FreeSlot();
  }
  if (slot == 0) {
    CloseIdleTables(false, false);
    slot = FreeSlot();
  }
  if (slot == 0) {
    services_->SetError(94, std::string());
    return -94;
  }
  return static_cast<int16_t>(slot);
}

// Only the owner's thread places and releases slots, and each placement
// holds the lock: the accessor is made outside it (see ReleaseSlot).
int16_t TVlnLocalSession::AddRelation(TVlnRelation* relation) {
  int16_t slot = ClaimFreeSlot(true);
  if (slot < 0) return slot;
  PlaceRelation(slot, relation);
  BindLinkColumns(1);
  AddDefaultAccessor(slot, true);
  return static_cast<int16_t>(slot);
}

// --- finding tables and columns -------------------------------------------------------

int TVlnLocalSession::FindRelationName(const std::string& relationName, const std::string& givenName) {
  const int last = HighestSlot();
  for (int slot = kVlnFirstTableSlot; slot <= last; ++slot) {
    TVlnRelation* relation = GetRelation(slot);
    if (!relation || VlnCompareStr(relation->Name(), relationName) != 0) continue;
    // Most look-ups miss (a new unique name) or give a bare name: the name is
    // split only for a match.
    if (VlnSplitFileName(givenName).directory.empty()) return slot;
    auto* table = dynamic_cast<TVlnTable*>(relation);
    if (!table) return 0;
    std::string wanted = TrimDelimiters(VlnSplitFileName(TablePath(givenName)).directory);
    std::string have = TrimDelimiters(VlnSplitFileName(table->FilePath).directory);
    return VlnCompareStr(wanted, have) == 0 ? slot : 0;
  }
  return -1;
}

int TVlnLocalSession::FindTable(const std::string& name) {
  int slot = FindRelationName(VlnRelationNameOf(name), name);
  if (slot < 0 && !HasExtension(name)) slot = FindRelationName(VlnRelationNameOf(name + ".rel"), name + ".rel");
  return slot;
}

TVlnRelation* TVlnLocalSession::FindRelation(const std::string& name) { return GetRelation(FindTable(name)); }

bool TVlnLocalSession::FindColumn(const std::string& text, const TVlnTableSet& set, int& column, int& slot) {
  size_t dot = text.find('.');
  if (dot != std::string::npos) {
    int s = FindTable(text.substr(0, dot));
    TVlnRelation* relation = GetRelation(s);
    if (!relation || !VlnSetContains(set, s)) return false;
    int c = relation->ColumnNoFromSpec(text.substr(dot + 1));
    if (c <= 0) return false;
    column = c;
    slot = s;
    return true;
  }
  for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) {
    TVlnRelation* relation = GetRelation(s);
    if (!relation || !VlnSetContains(set, s)) continue;
    int c = relation->ColumnNoFromSpec(text);
    if (c > 0) {
      column = c;
      slot = s;
      return true;
    }
  }
  return false;
}

bool TVlnLocalSession::AreColumnRefsValid(const TVlnColumnRef* refs, int count) {
  if (!refs) return false;
  for (int i = 0; i <= count; ++i)
    if (!VlnIsValidColumnRef(GetRelationHandle(refs[i].handle), refs[i].column)) return false;
  return true;
}

bool VlnSameRelationName(const std::string& a, const std::string& b) {
  return VlnRelationNameOf(a) == VlnRelationNameOf(b);
}

bool VlnIsValidColumnRef(int32_t handle, int column) {
  TRelationList* list = VlnRelationList();
  if (!list || !list->IsOpen(handle)) return false;
  TVlnRelation* relation = list->Items(handle);
  return column >= 1 && column <= relation->ColumnCount();
}

// --- opening --------------------------------------------------------------------------

int16_t TVlnLocalSession::OpenTable(const std::string& name, const std::u16string& password, uint16_t openFlags,
                                    bool openRelated, int32_t, bool repair, bool keepFlags) {
  TVlnTableSet before;
  GetOpenSlotSet(before);
  int16_t slot = ClaimFreeSlot(false);
  if (slot < 0) return slot;
  std::string relationName = VlnRelationNameOf(name);
  if (FindTable(relationName) > 0) {
    services_->SetError(35, relationName);
    return -35;
  }

  auto* table = new TVlnTable(services_.get());
  BindRelationCallbacks(table);
  PlaceRelation(slot, table);

  uint16_t flags = openFlags;
  if (!keepFlags) {
    if (ReadOnly) flags &= static_cast<uint16_t>(~kVlnOpenRights);
    if (Exclusive) flags |= kOpenExclusive;
    if (NoLockFileForReadOnly && (flags & kVlnOpenRights) == 0)
      flags |= kOpenNoLockFile;
    else
      flags &= static_cast<uint16_t>(~kOpenNoLockFile);
  }
  table->SetFlags(flags);
  table->FilePath = TablePath(name);
  table->RelationTableMark = VlnCompareStr(VlnSplitFileName(table->FilePath).extension, ".rel") == 0 ? 1 : 0;
  table->TransientMark = table->FilePath == transientPath_ ? 1 : 0;
  table->Password = password.empty() ? GetDefaultPassword() : password;

  int16_t status;
  try {
    status = table->Open(repair ? 1 : 0);
    if (status == -vleNoWriteRight && (flags & kVlnOpenRights) != 0) {
      flags &= static_cast<uint16_t>(~kVlnOpenRights);
      table->SetFlags(flags);
      status = table->Open(repair ? 1 : 0);
    }
  } catch (...) {
    ReleaseSlot(slot);
    throw;
  }
  if (status < 0) {
    ReleaseSlot(slot);
    return status;
  }

  if (openRelated) {
    int16_t related = OpenRelationTables(slot);
    if (related < 0 && !repair) {
      TVlnTableSet opened;
      GetOpenSlotSet(opened);
      VlnSetDifference(opened, before);
      CloseTableSet(opened);
      return related;
    }
  }

  AddDefaultAccessor(slot, true);
  BindLinkColumns(1);
  PrepareChecks(table);
  return static_cast<int16_t>(slot);
}

int16_t TVlnLocalSession::EnsureTableOpen(const std::string& name, const std::u16string& password, uint16_t openFlags,
                                          bool openRelated, bool keepWriteMode) {
  int slot = FindTable(name);
  if (slot > 0) {
    // A relation left closed in its slot (its reopen after a restructure
    // failed) opens again there, so the session's handle stays usable.
    TVlnRelation* relation = GetRelation(slot);
    if (relation == nullptr || relation->IsOpen()) return static_cast<int16_t>(slot);
    const int16_t reopened = ReopenTable(slot, openRelated, false);
    return reopened < 0 ? reopened : static_cast<int16_t>(slot);
  }
  uint16_t flags = openFlags;
  if (WriteThrough) flags |= kOpenHardFlush;
  int16_t status = OpenTable(name, password, flags, openRelated, 0, false, false);
  if (status == -vleFileNotFoundOrDenied && !keepWriteMode) {
    flags &= static_cast<uint16_t>(~kVlnOpenRights);
    status = OpenTable(name, password, flags, openRelated, 0, false, false);
  }
  return PasswordLoop(name, flags, openRelated, status);
}

int16_t TVlnLocalSession::PasswordLoop(const std::string& name, uint16_t openFlags, bool openRelated, int16_t status) {
  while (status == -vleInvalidCredentials) {
    TVlnPasswordCallback callback = services_->PasswordCallback();
    if (!callback) break;
    // Filler without zeros, so that the text the host enters ends at its
    // own terminator.
    std::u16string buffer(kPasswordBufferChars, u'*');
    buffer[kPasswordBufferChars - 1] = 0;
    if (callback(GetSessionNumber(), name.c_str(), buffer.data()) != 0) break;
    std::u16string entered(buffer.c_str());
    status = OpenTable(name, entered, openFlags, openRelated, 0, false, false);
  }
  return status;
}

int16_t TVlnLocalSession::OpenRelationTables(int slot) {
  TVlnRelation* owner = GetRelation(slot);
  if (!owner) return 0;
  std::string directory;
  if (auto* table = dynamic_cast<TVlnTable*>(owner))
    directory = VlnSplitFileName(table->FilePath).directory;
  else
    owner->GetDirectory(0, directory);
  // Names first: opening a link table may close idle tables, but never the
  // owner, which has its own slot and is not yet idle.
  std::vector<std::string> paths;
  for (int c = 1; c <= owner->ColumnCount(); ++c)
    if (owner->ColumnType(c) == kTypeRelation) paths.push_back(directory + owner->SideFileName(owner->ColumnName(c)));
  uint16_t flags = owner->GetOpenFlags();
  for (const std::string& path : paths) {
    if (FindTable(path) > 0) continue;
    int16_t status = OpenTable(path, std::u16string(), flags, false, 0, false, false);
    if (status < 0) return status;
  }
  return 0;
}

int16_t TVlnLocalSession::OpenVirtualRelation(const std::string& name, TVlnRelation* relation) {
  if (!relation) {
    services_->SetError(vleTableNotFound, name);
    return -vleTableNotFound;
  }
  int slot = FirstFreeSlot();
  if (slot < 1) {
    services_->SetError(94, std::string());
    return -94;
  }
  auto wrapper = std::make_unique<TVlnVirtualRelation>(services_.get(), *relation, name);
  BindRelationCallbacks(wrapper.get());
  int16_t status = wrapper->Open(0);
  if (status < 0) return status;
  PlaceRelation(slot, wrapper.release());
  AddDefaultAccessor(slot, false);
  BindLinkColumns(1);
  return static_cast<int16_t>(slot);
}

// --- bindings -------------------------------------------------------------------------

void TVlnLocalSession::BindRelationCallbacks(TVlnRelation* relation) {
  relation->NotifyHook = [](TVlnRelation*) -> int16_t { return 0; };
  BindIntegrityCallbacks(relation);
}

void TVlnLocalSession::PrepareChecks(TVlnRelation* relation) {
  int32_t count = relation->GetCheckCount();
  for (int32_t n = 0; n < count; ++n) {
    TVlnCheckDef* check = relation->GetCheck(n);
    if (!check || !check->Condition) continue;
    try {
      check->Condition->Prepare(static_cast<int16_t>(relation->GetSlot()));
    } catch (const EVlnEngine&) {
      // The constraint stays unbound and fails when it is evaluated.
    }
  }
}

int TVlnLocalSession::SlotOfNamedTable(const std::string& name, int ownSlot) {
  if (name == "@") return ownSlot;
  return FindTable(name);
}

void TVlnLocalSession::BindLinkColumns(int firstSlot) {
  if (firstSlot > kVlnLastTableSlot) return;
  const int last = HighestSlot();
  for (int slot = std::max(firstSlot, kVlnFirstTableSlot); slot <= last; ++slot) {
    TVlnRelation* relation = GetRelation(slot);
    if (!relation) continue;
    relation->HasLinkColumns = 0;
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      if (!IsLinkOrRelationColumn(relation->ColumnDef(c))) continue;
      auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(c));
      if (!def) continue;
      if (def->ColumnType == kTypeRelation) {
        def->LinkSlot = 0;
        def->TargetSlot = 0;
        def->LinkIndexSlot = 255;
        def->LinkReserved = 0;
        int linkSlot = FindTable(relation->SideFileName(def->Name));
        TVlnRelation* linkTable = GetRelation(linkSlot);
        if (!linkTable) continue;
        def->LinkSlot = static_cast<uint16_t>(linkSlot);
        auto* second = dynamic_cast<TVlnAdlColumnDef*>(linkTable->ColumnDef(2));
        int target = second ? SlotOfNamedTable(second->LinkedTableName, linkSlot) : 0;
        def->TargetSlot = static_cast<int16_t>(target > 0 ? target : 0);
        def->LinkIndexSlot = linkTable->ResolveIndexNo(1);
        if (TVlnRelation* targetTable = target > 0 ? GetRelation(target) : nullptr)
          targetTable->GetTableName(def->LinkedTableName);
        relation->HasLinkColumns = 1;
      } else if (def->ColumnType == kTypeLink) {
        int target = SlotOfNamedTable(def->LinkedTableName, slot);
        def->LinkSlot = static_cast<uint16_t>(target > 0 ? target : 0);
        def->TargetSlot = 0;
        def->LinkIndexSlot = LinkColumnIndex(*relation, c);
        def->LinkReserved = 0;
        relation->HasLinkColumns = 1;
        if (target > 0) VlnSetInclude(relation->LinkedTables, target);
      }
    }
  }
}

// The first index whose key starts with the link column and has nothing
// after it but the linked record's number; 255 when none.
uint8_t TVlnLocalSession::LinkColumnIndex(TVlnRelation& relation, int column) {
  for (int index = relation.GetFirstIndexNo(); index <= relation.GetLastIndexNo(); ++index) {
    if (!relation.EnsureIndexOpen(index, true)) continue;
    const TVlnKeyDescriptor& key = relation.GetIndex(index)->Descriptor();
    if (VlnKeyIsExpression(key) || VlnDescriptorColumn(key, 1) != column) continue;
    if (key.Column(1) == 0 || key.Type(1) == kKeyTypeLinkedRecord) return static_cast<uint8_t>(index);
  }
  return 255;
}

// --- closing --------------------------------------------------------------------------

int16_t TVlnLocalSession::CanClose(int slot) {
  TVlnRelation* relation = GetRelation(slot);
  if (!relation) return 0;
  if (relation->ListenerCount() > 1) return -175;
  const int last = HighestSlot();
  for (int other = kVlnFirstTableSlot; other <= last; ++other) {
    TVlnRelation* candidate = GetRelation(other);
    if (!candidate) continue;
    if (auto* wrapper = dynamic_cast<TVlnVirtualRelation*>(candidate))
      if (wrapper->GetWrapped() == relation) return -175;
    for (int c = 1; c <= candidate->ColumnCount(); ++c) {
      if (!IsLinkOrRelationColumn(candidate->ColumnDef(c))) continue;
      auto* def = dynamic_cast<TVlnAdlColumnDef*>(candidate->ColumnDef(c));
      if (def && def->ColumnType == kTypeRelation && def->LinkSlot == slot) return -175;
    }
  }
  return 0;
}

int16_t TVlnLocalSession::CloseTable(int slot, bool closeRelated, bool releaseSlot) {
  TVlnRelation* relation = GetRelation(slot);
  if (!relation) return 0;
  int16_t status = CanClose(slot);
  if (status < 0) {
    CloseIdleTables(true, false);
    status = CanClose(slot);
    if (status < 0) services_->SetError(175, relation->Name());
  }
  if (status != 0) return status;

  auto* table = dynamic_cast<TVlnTable*>(relation);
  if (table && table->TemporaryMark) return DropTable(slot, closeRelated);

  // The link slots are read before the close clears the columns.
  std::vector<int> linkSlots;
  for (int c = 1; c <= relation->ColumnCount(); ++c) {
    auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(c));
    if (def && def->ColumnType == kTypeRelation && def->LinkSlot > 0) linkSlots.push_back(def->LinkSlot);
  }
  if (table) RememberRules(*table);
  // The close gives the files up whatever fails on the way; what failed
  // (the last flush, the lock file's write) is the caller's to hear.
  const int16_t closed = relation->CloseAndRelease();
  if (closed < 0) status = closed;
  if (closeRelated) {
    for (int linkSlot : linkSlots)
      if (GetRelation(linkSlot) && CanClose(linkSlot) >= 0) {
        const int16_t linked = CloseTable(linkSlot, closeRelated, true);
        if (linked < 0 && status == 0) status = linked;
      }
  }
  if (releaseSlot) ReleaseSlot(slot);
  BindLinkColumns(1);
  return status;
}

int16_t TVlnLocalSession::CloseTableSet(const TVlnTableSet& set) {
  int16_t status = 0;
  TVlnTableSet work = set;
  for (int pass = 0; pass < kVlnLastTableSlot && !VlnSetIsEmpty(work); ++pass) {
    bool closedAny = false;
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      if (!VlnSetContains(work, slot)) continue;
      if (GetRelation(slot)) {
        const int16_t closed = CloseTable(slot, false, true);
        // A table still in use stays open and is tried again: not a failure.
        if (closed < 0 && closed != -175 && status == 0) status = closed;
        if (!GetRelation(slot)) closedAny = true;
      } else {
        VlnSetExclude(work, slot);
        closedAny = true;
      }
    }
    // A pass that closed nothing is followed by passes that close nothing.
    if (!closedAny) break;
  }
  return status;
}

void TVlnLocalSession::CloseIdleTables(bool onlyTemporary, bool includeSystemTables) {
  // Only a close changes the slots, so the bound is asked again after each.
  int highest = HighestSlot();
  for (int slot = kVlnFirstTableSlot; slot <= highest; ++slot) {
    TVlnRelation* relation = GetRelation(slot);
    if (!relation) continue;
    if (onlyTemporary && !relation->TemporaryMark) continue;
    if (!includeSystemTables && VlnCompareStr(relation->Name().substr(0, 4), "sys_") == 0) continue;
    if (CanClose(slot) != 0) continue;
    CloseTable(slot, true, true);
    highest = HighestSlot();
  }
}
