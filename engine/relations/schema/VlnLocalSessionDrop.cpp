// Dropping, deleting, renaming and reopening tables of the local session:
// which files make up a table on disk (data, memo, blob, ".cin", every index
// and full-text index file, link tables of relation columns), closing the
// table before its files go, and the system-table rows that follow a table.
//
// Invariants:
// - Files are deleted only after the table was closed; a file that cannot
//   be deleted is reported (155) and the others are still deleted.
// - The deletions end on disk before the drop returns (one unit, see
//   VlnEntryChanges.h): a drop that could not be put there was taken back,
//   leaves the table whole and is reported (vleWriteError).
// - A rename never overwrites the files of another table.
#include <algorithm>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnSoleUse.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/storage/VlnEntryChanges.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"

namespace {

constexpr uint16_t kExclusiveAllFlags = 0xFBFF;
constexpr int kDropNoLinkTables = 0;
constexpr int kDropAllLinkTables = 1;

}  // namespace

// Sole use of a table that is not open in this session: 0 with the holder
// set, or -104 while another session anywhere uses it.
static int16_t HoldClosedTable(TVlnLocalSession& session, const std::string& name,
                               std::unique_ptr<TVlnLockFile>& holder) {
  TVlnTable probe(session.Services());
  probe.FilePath = session.TablePath(name);
  probe.RelationTableMark = VlnCompareStr(VlnSplitFileName(probe.FilePath).extension, ".rel") == 0 ? 1 : 0;
  return VlnHoldSoleUse(probe, holder);
}

int16_t TVlnLocalSession::DropTable(int slot, bool withLinkTables) {
  return DropTable(slot, withLinkTables ? kDropAllLinkTables : kDropNoLinkTables, true, {});
}

int16_t TVlnLocalSession::DropTable(int slot, int mode, bool releaseSlot, const std::vector<int16_t>& keep) {
  auto* table = dynamic_cast<TVlnTable*>(GetRelation(slot));
  if (!table) return -155;
  if (!table->IsExclusive()) return -vleTableInUse;

  std::vector<std::string> files;
  std::vector<std::string> linkTables;
  ThvFileSystem* fs = table->DataFile() ? table->DataFile()->GetFileSystem() : nullptr;
  if (!fs && services_) fs = services_->FileSystemOf(VlnSplitFileName(table->FilePath).directory);
  const FileNameParts parts = VlnSplitFileName(table->FilePath);
  const std::string base = parts.directory + parts.baseName;
  files.push_back(table->FilePath);
  for (int index = table->GetFirstIndexNo(); index <= table->GetLastIndexNo(); ++index)
    if (TVlnIndexFile* file = table->GetIndex(index); file && !file->FileName.empty())
      files.push_back(file->FileName);
  for (int n = 1; n <= table->GetFulltextIndexCount(); ++n)
    if (TVlnFulltextIndex* fulltext = table->GetFulltextIndex(n)) files.push_back(fulltext->FileName());
  // A transient table made no side files but those it has: the others are
  // not looked for (each look for a missing name lists the folder).
  const bool transient = table->IsTransient();
  const bool sideFiles = !transient || !table->DataFile();
  if (sideFiles || table->DataFile()->HasMemo()) files.push_back(base + ".mmo");
  if (sideFiles || table->DataFile()->HasBlob()) files.push_back(base + ".blb");
  if (sideFiles || table->DataFile()->Level() == 1) files.push_back(base + ".cin");
  if (mode == kDropAllLinkTables || mode == 2) {
    for (int c = 1; c <= table->ColumnCount(); ++c) {
      if (table->ColumnType(c) != kTypeRelation) continue;
      if (mode == 2 && std::find(keep.begin(), keep.end(), static_cast<int16_t>(c)) != keep.end()) continue;
      linkTables.push_back(parts.directory + table->SideFileName(table->ColumnName(c)));
    }
  }

  table->TemporaryMark = 0;
  int16_t result = CloseTable(slot, true, releaseSlot);
  if (result != 0) return result;
  {
    TVlnEntryChanges deletions(fs);
    // A write that fails inside takes back every deletion before it.
    bool undone = false;
    try {
      for (const std::string& file : files) {
        if (!fs || !fs->FileExists(file)) continue;
        if (!fs->DeleteFile(file)) {
          if (services_) services_->SetError(155, file);
          result = -155;
        }
      }
    } catch (const std::exception&) {
      undone = true;
    }
    // Nothing of a transient table has to stay gone after a crash.
    if ((!transient && !deletions.Commit(files.front())) || undone) {
      if (services_) services_->SetError(vleWriteError, files.front());
      result = -vleWriteError;
    }
  }
  for (const std::string& link : linkTables) {
    if (!VlnTableFileExists(this, link)) continue;
    const int16_t status = DeleteTable(link, std::u16string(), kDropNoLinkTables, {});
    if (status < 0) result = status;
  }
  return result;
}

int16_t TVlnLocalSession::DeleteTable(const std::string& name, const std::u16string& password, int mode,
                                      const std::vector<int16_t>& keep) {
  int slot = FindTable(name);
  if (slot > 0 && !GetRelation(slot)->IsExclusive()) {
    const int16_t status = CloseTable(slot, true, true);
    if (status < 0) return status;
    slot = 0;
  }
  std::unique_ptr<TVlnLockFile> holder;
  if (slot <= 0) {
    if (!VlnTableFileExists(this, TablePath(name))) {
      services_->SetError(vleFileNotFoundOrDenied, name);
      return -vleFileNotFoundOrDenied;
    }
    const int16_t held = HoldClosedTable(*this, name, holder);
    if (held < 0) return held;
    const int16_t opened = OpenTable(name, password, kExclusiveAllFlags, true, 0, true, true);
    if (opened < 0) {
      VlnReleaseSoleUse(holder);
      return opened;
    }
    slot = opened;
  }
  UnregisterRelation(GetRelation(slot));
  const int16_t result = DropTable(slot, mode, true, keep);
  VlnReleaseSoleUse(holder);
  return result;
}

int16_t TVlnLocalSession::RenameTable(const std::string& oldName, const std::string& newName,
                                      const std::u16string& password) {
  const std::string newRelation = VlnRelationNameOf(newName);
  if (FindTable(newName) > 0) {
    services_->SetError(35, newRelation);
    return -35;
  }
  int slot = FindTable(oldName);
  bool wasShared = false;
  bool openedHere = false;
  uint16_t sharedFlags = 0;
  if (slot > 0 && !GetRelation(slot)->IsExclusive()) {
    wasShared = true;
    sharedFlags = GetRelation(slot)->GetOpenFlags();
    const int16_t status = CloseTable(slot, true, true);
    if (status < 0) return status;
    slot = 0;
  }
  std::unique_ptr<TVlnLockFile> holder;
  if (slot <= 0) {
    const int16_t held = HoldClosedTable(*this, oldName, holder);
    if (held < 0) {
      if (wasShared) OpenTable(oldName, password, sharedFlags, true, 0, false, false);
      return held;
    }
    const int16_t opened = OpenTable(oldName, password, kExclusiveAllFlags, true, 0, false, false);
    if (opened < 0) {
      VlnReleaseSoleUse(holder);
      return opened;
    }
    slot = opened;
    openedHere = true;
  }
  auto* table = dynamic_cast<TVlnTable*>(GetRelation(slot));
  if (!table) return -155;
  const std::string oldRelation = table->Name();
  // The new name must not take the files of a table that is not open.
  const FileNameParts parts = VlnSplitFileName(table->FilePath);
  const std::string newPath = parts.directory + VlnSplitFileName(newName).baseName + parts.extension;
  ThvFileSystem* fs = table->GetFileSystem(0);
  if (fs && VlnCompareStr(newPath, table->FilePath) != 0 && fs->FileExists(newPath)) {
    services_->SetError(vleTableFileExists, newName);
    if (openedHere) CloseTable(slot, true, true);
    VlnReleaseSoleUse(holder);
    if (wasShared) OpenTable(oldName, password, sharedFlags, true, 0, false, false);
    return -vleTableFileExists;
  }
  table->Flush();
  int16_t result = table->RenameFiles(newName);
  // The system tables follow the files, never a rename that was undone.
  if (result == 0) RenameRegisteredTable(oldRelation, VlnRelationNameOf(newPath));
  if (result != 0) {
    VlnReleaseSoleUse(holder);
    return result;
  }
  result = CloseTable(slot, true, true);
  VlnReleaseSoleUse(holder);
  if (!wasShared || result < 0) return result;
  const int16_t reopened = OpenTable(newPath, password, sharedFlags, true, 0, false, false);
  return reopened > 0 ? 0 : reopened;
}

int16_t TVlnLocalSession::ReopenTable(int slot, bool openRelated, bool repair) {
  TVlnRelation* relation = GetRelation(slot);
  if (!relation) return -vleTableNotFound;
  TVlnTableSet before;
  GetOpenSlotSet(before);
  int16_t status = relation->Open(repair ? 1 : 0);
  if (status >= 0 && openRelated) status = std::min<int16_t>(status, OpenRelationTables(slot));
  if (status < 0) {
    TVlnTableSet opened;
    GetOpenSlotSet(opened);
    VlnSetDifference(opened, before);
    CloseTableSet(opened);
    return status;
  }
  BindLinkColumns(1);
  return 0;
}
