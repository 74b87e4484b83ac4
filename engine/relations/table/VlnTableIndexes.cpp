// The engine table's indexes: which index gets which slot and name at open
// and at create (candidate keys, sys_Inr, sys_Id, link columns, foreign
// keys), the index objects in slots 0 to 50, the data file's index-name
// list and its publication to the other sessions, creating, dropping,
// renaming and regenerating single indexes, and the full-text indexes:
// their numbered list, creating them with their dictionary table, opening,
// building, dropping and searching them.
//
// Invariants: slots 0 to LastIndexSlot hold index objects without gaps (a
// removed slot's successors move down); the system indexes are assigned
// first, so every user or temporary index sits above them.  The data file's
// index-name list names, in slot order, the user indexes and sys_Id, then
// the full-text indexes with ".ift": what every other session needs to find
// the same indexes.  Temporary indexes stay out of it: each lives in its
// session's own folder, where no other session could open it.  Full-text entries are numbered from 1;
// an entry may be empty after a failed creation.
#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnEntryChanges.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

namespace {

constexpr int kKeywordFlushLimit = 100000;
constexpr int kFulltextProgressStep = 1000;
constexpr int32_t kFulltextBlockSize = 4096;
constexpr uint16_t kDictionaryOpenFlags = 0xF8FF;
// What CreateFulltextIndex answers when the index cannot be made or opened.
constexpr int kFulltextCreateFailed = 18;
constexpr int kFulltextOpenFailed = 32;

bool HasExtension(const std::string& name, const std::string& extension) {
  return VlnCompareStr(VlnSplitFileName(name).extension, extension) == 0;
}

std::string Joined(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += separator;
    text += items[i];
  }
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::u16string TVlnTable::FieldListDefinition(const std::vector<std::string>& names) {
  std::u16string text;
  for (const std::string& raw : names) {
    const std::string name = !raw.empty() && raw[0] == '$' ? raw.substr(1) : raw;
    if (!text.empty()) text += u",";
    text += u"${" + hvAnsiToWide(name) + u"}";
  }
  return text;
}

// --- slots ----------------------------------------------------------------------------

int TVlnTable::AddKeyIndex(const std::string& name, const TVlnKeyDescriptor& descriptor) {
  const int slot = LastIndexSlot + 1;
  if (slot >= IndexSlotCapacity()) VlnRaiseEngineError(vleTooManyIndexes, name);
  OpenIndex(slot, name);
  LastIndexSlot = static_cast<int16_t>(slot);
  const int16_t status = VlnIndexSetDescriptor(*GetIndex(slot), descriptor);
  if (status < 0) VlnRaiseEngineError(-status, name);
  GetIndex(slot)->DefinedByTable = true;
  return slot;
}

void TVlnTable::AssignKeyIndexes(TVlnNamedDefs* candidateKeys) {
  for (auto& index : indexSlots_) index.reset();
  LastIndexSlot = -1;
  InrSlot = IdSlot = PrimarySlot = 255;

  const int keyCount = candidateKeys ? candidateKeys->GetCount() : 0;
  for (int p = 0; p < keyCount; ++p) {
    auto* key = dynamic_cast<TVlnCandidateKeyDef*>(candidateKeys->GetDef(p));
    if (!key) continue;
    const bool primary = key->Kind() == 1;
    std::string name = key->Name();
    if (name.empty()) name = primary ? "sys_Primary" : "sys_Unique" + std::to_string(p);
    TVlnKeyDescriptor descriptor;
    const int16_t status = VlnIndexKeyDescriptor(*this, FieldListDefinition(key->FieldNames()), descriptor);
    if (status < 0) VlnRaiseEngineError(-status, name);
    const int slot = AddKeyIndex(name, descriptor);
    if (primary) {
      VlnIndexMarkPrimary(*GetIndex(slot));
      PrimarySlot = static_cast<uint8_t>(slot);
    } else {
      VlnIndexMarkUnique(*GetIndex(slot));
    }
  }

  if (HasIdColumn()) {
    const bool primaryStartsWithId =
        PrimarySlot != 255 && (GetIndex(PrimarySlot)->Descriptor().Column(0) & 0x7FFF) == IdColumn;
    if (primaryStartsWithId) {
      InrSlot = PrimarySlot;
    } else {
      TVlnKeyDescriptor descriptor;
      descriptor.SetEntry(0, static_cast<uint16_t>(IdColumn), 4, kTypeRecordId);
      std::string name;
      IndexFileName(-1, name);
      InrSlot = static_cast<uint8_t>(AddKeyIndex(name, descriptor));
    }
    TVlnKeyDescriptor tableKey;
    GetTableKeyDescriptor(tableKey);
    if (tableKey.Column(0) != 0) {
      std::string name;
      IndexFileName(-2, name);
      IdSlot = static_cast<uint8_t>(AddKeyIndex(name, tableKey));
      // The session marks tables whose key must be unique.
      if (CreationState) VlnIndexMarkUnique(*GetIndex(IdSlot));
    } else {
      IdSlot = PrimarySlot != 255 ? PrimarySlot : InrSlot;
    }
  }

  int linkNumber = 0;
  for (int column = 1; column <= ColumnCount(); ++column) {
    if (ColumnType(column) != kTypeLink || ColumnHasFlag(column, kFlagUnindexedLink)) continue;
    TVlnKeyDescriptor descriptor;
    descriptor.SetEntry(0, static_cast<uint16_t>(column), 4, kTypeLink);
    std::string name;
    IndexFileName(++linkNumber, name);
    AddKeyIndex(name, descriptor);
  }

  for (int i = 0; i < foreignKeys_.GetCount(); ++i) {
    auto* key = dynamic_cast<TVlnForeignKeyDef*>(foreignKeys_.GetDef(i));
    if (!key) continue;
    const std::string name = "sys_FK" + key->Name();
    TVlnKeyDescriptor descriptor;
    const int16_t status = VlnIndexKeyDescriptor(*this, FieldListDefinition(key->Fields()), descriptor);
    if (status < 0) VlnRaiseEngineError(-status, name);
    AddKeyIndex(name, descriptor);
  }
}

int16_t TVlnTable::OpenIndex(int slot, const std::string& name) {
  if (slot < 0 || slot >= kVlnTableIndexSlots) return -vleTooManyIndexes;
  const int kind = ClassifyFileName(name);
  auto storage = std::make_unique<TVlnClientStorage>(VlnPageManager(), Services() ? Services()->SessionNumber() : 0,
                                                     GetFileSystem(kind));
  auto index = std::make_unique<TVlnIndexFile>(std::move(storage));
  VlnIndexSetLevel(*index, GetLevel());
  VlnIndexSetKind(*index, static_cast<uint8_t>(kind));
  index->IndexName = name;
  GetIndexFilePath(name, index->FileName);
  // A temporary index is written by readers too: it belongs to this session.
  index->ReadOnly = IsReadOnly() && kind != kNameTemporary;
  index->Exclusive = IsExclusive();
  index->Compare = &TVlnRelation::TreeCompare;
  index->Ascending = &TVlnRelation::TreeAscending;
  index->Search = &TVlnRelation::TreeSearch;
  index->CompareData = this;
  // A change to an index opened after the running transaction's journal
  // began (made in it, or closed and opened again) is guarded from its
  // first change on, as the table's files named when the journal began.
  TVlnIndexFile* file = index.get();
  const bool inSingleFile = dynamic_cast<ThvCompoundFileIntf*>(GetFileSystem(kind)) != nullptr;
  // Named once per journal and index storage: naming it again for the same
  // journal changes nothing, and every index step would pay for it.
  index->Lock = [this, file, inSingleFile, guardedJournal = uint64_t{0},
                 guardedStorage = int32_t{0}](bool write) mutable -> int16_t {
    const int16_t status = write ? WriteLock() : ReadLock();
    if (status == 0 && write && inSingleFile && journal_ && file->IsOpen() && dataFile_ && dataFile_->IsOpen()) {
      const int32_t storage = file->Storage().StorageNumber();
      if (guardedJournal != journalSerial_ || guardedStorage != storage) {
        journal_->GuardChangesOf(dataFile_->Storage().SessionNumber(), {storage});
        guardedJournal = journalSerial_;
        guardedStorage = storage;
      }
    }
    return status;
  };
  index->Unlock = [this](bool write) {
    if (write) {
      ReleaseWriteLock();
    } else {
      ReleaseReadLock();
    }
  };
  index->OnError = [this](int number, const std::string& text) { ReportError(number, text); };
  indexSlots_[static_cast<size_t>(slot)] = std::move(index);
  return 0;
}

void TVlnTable::CloseIndex(int slot) {
  if (slot < 0 || slot >= kVlnTableIndexSlots) return;
  indexSlots_[static_cast<size_t>(slot)].reset();
  if (slot > LastIndexSlot) return;
  for (int s = slot; s < LastIndexSlot; ++s) {
    indexSlots_[static_cast<size_t>(s)] = std::move(indexSlots_[static_cast<size_t>(s + 1)]);
    SetIndexBroken(s, IsIndexBroken(s + 1));
  }
  SetIndexBroken(LastIndexSlot, false);
  for (uint8_t* systemSlot : {&InrSlot, &IdSlot, &PrimarySlot}) {
    if (*systemSlot != 255 && *systemSlot > slot) --*systemSlot;
  }
  --LastIndexSlot;
}

void TVlnTable::CloseIndexFiles() {
  for (int slot = 0; slot < kVlnTableIndexSlots; ++slot) {
    auto& index = indexSlots_[static_cast<size_t>(slot)];
    if (index && index->IsOpen()) VlnIndexClose(*index);
    index.reset();
    SetIndexBroken(slot, false);
  }
  LastIndexSlot = -1;
  InrSlot = IdSlot = PrimarySlot = 255;
  for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
    TVlnFulltextIndex* fulltext = GetFulltextIndex(n);
    if (!fulltext || !fulltext->IsOpen()) continue;
    try {
      fulltext->Close();
    } catch (const Exception&) {
    }
  }
  fulltextIndexes_.Clear();
}

// --- the index-name list ------------------------------------------------------------------

void TVlnTable::ReloadIndexList() {
  if (!dataFile_) return;
  std::vector<std::string>& names = dataFile_->IndexNames();
  for (std::string& name : names) {
    if (HasExtension(name, ".ift")) {
      const std::string base = name.substr(0, name.size() - 4);
      if (FindFulltextIndex(base) > 0) continue;
      try {
        AddFulltextIndexEntry(base);
      } catch (const EVlnEngine& e) {
        // Without an implementation of full-text indexes the table can be
        // read, but a writer would leave the index behind its records.
        if (e.ErrorNumber() != vleNotSupported || !IsReadOnly()) throw;
      }
      continue;
    }
    if (GetLevel() <= 3 && VlnSplitFileName(name).extension.empty()) name += ".ind";
    // Another session's temporary index lives in that session's own folder:
    // a name of one in the list (written before they were private) is not
    // this session's index.
    if (ClassifyFileName(name) != kNameOrdinary) continue;
    if (FindIndexByName(name) >= 0) continue;
    const int slot = LastIndexSlot + 1;
    if (slot >= IndexSlotCapacity()) break;
    OpenIndex(slot, name);
    LastIndexSlot = static_cast<int16_t>(slot);
  }
}

int16_t TVlnTable::RewriteIndexList() {
  if (!dataFile_) return 0;
  // Also written outside a lock bracket (a restructure's new table), where
  // only the section keeps the unlock thread's idle flush away.
  SectionScope section(*this);
  std::vector<std::string> names;
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index) continue;
    const int kind = ClassifyFileName(index->IndexName);
    // A temporary index is this session's own: no other one can open it.
    if (kind == kNameTemporary) continue;
    const bool system = kind == kNameSystem || kind == kNameReserved;
    if (system && IndexNoOfName(index->IndexName) != -2) continue;
    names.push_back(index->IndexName);
  }
  for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
    if (TVlnFulltextIndex* fulltext = GetFulltextIndex(n)) names.push_back(fulltext->Name() + ".ift");
  }
  dataFile_->IndexNames() = names;
  return static_cast<int16_t>(dataFile_->SaveIndexList());
}

void TVlnTable::PublishIndexList() {
  if (IsReadOnly()) return;
  RewriteIndexList();
  if (lockFile_ && dataFile_) lockFile_->SetIndexCount(static_cast<int32_t>(dataFile_->IndexNames().size()));
}

void TVlnTable::NotifyIndexChanged(int slot) {
  if (!IsReadOnly()) RewriteIndexList();
  for (int i = 0; i < ListenerCount(); ++i) {
    if (IRelationListener* listener = GetListener(i)) listener->IndexChanged(slot);
  }
}

// --- single indexes ---------------------------------------------------------------------

int16_t TVlnTable::CreateIndex(const std::string& name, const std::u16string& definition,
                               const TVlnProgress& progress, int32_t capacity, bool unique) {
  std::string indexName = name;
  const int16_t level = GetLevel();
  if (level == 1) {
    const FileNameParts parts = VlnSplitFileName(indexName);
    indexName = parts.directory + parts.baseName.substr(0, 8) + parts.extension;
  }
  if (level <= 3 && VlnSplitFileName(indexName).extension.empty()) indexName += ".ind";
  if (ClassifyFileName(indexName) != kNameOrdinary) {
    ReportError(vleInvalidIndexName, indexName);
    return -vleInvalidIndexName;
  }
  return ParseIndexDefinition(indexName, definition, unique, capacity, progress);
}

int16_t TVlnTable::DeleteIndex(int slot) {
  TVlnIndexFile* index = GetIndex(slot);
  const std::string name = index ? index->IndexName : std::string();
  int16_t status = MayDropIndex(slot);
  if (status < 0) {
    ReportError(-status, name);
    return status;
  }
  status = ShareLock();
  if (status < 0) return status;
  const int16_t result = DeleteIndexFile(slot);
  ReleaseShareLock();
  return result;
}

int16_t TVlnTable::DeleteIndexFile(int slot) {
  // Dropping the file and rewriting the data file's index list are writes
  // like any other: under the write lock, so that a refused lock or a flush
  // still failing (nothing goes on top of pages that could not be written)
  // is answered with the index left whole, and a running transaction keeps
  // the lock to its end.  The lock bracket also keeps the unlock thread's
  // idle flush away.
  RelationLockScope lock(*this, true);
  if (lock.status() < 0) return lock.status();
  DropIndexFile(slot);
  NotifyIndexChanged(slot);
  return 0;
}

int16_t TVlnTable::RenameIndex(int slot, const std::string& newName) {
  int16_t status = ShareLock();
  if (status < 0) return status;
  const int16_t result = RenameIndexFile(slot, newName);
  ReleaseShareLock();
  return result;
}

int16_t TVlnTable::RenameIndexFile(int slot, const std::string& newName) {
  // The index's waiting pages are written before it closes, and that is a
  // write like any other: under the write lock, through the table's flush,
  // which puts a running transaction's journal on disk before the pages it
  // undoes (and in a single file commits them as one unit).  The lock
  // bracket also keeps the unlock thread's idle flush away.
  RelationLockScope lock(*this, true);
  if (lock.status() < 0) return lock.status();
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return -vleWriteError;
  if (const int16_t flushed = FlushFiles(false); flushed < 0) return flushed;
  VlnIndexClose(*index);
  std::string newPath;
  GetIndexFilePath(newName, newPath);
  ThvFileSystem* fs = GetFileSystem(ClassifyFileName(index->IndexName));
  bool renamed = false;
  if (fs) {
    TVlnEntryChanges rename(fs);
    renamed = fs->RenameFile(index->FileName, newPath);
    // Taken back by a commit that failed: the file keeps its old name.
    if (!rename.Commit(newPath)) renamed = false;
  }
  if (!renamed) return -vleWriteError;
  index->IndexName = newName;
  index->FileName = newPath;
  RewriteIndexList();
  return 0;
}

int16_t TVlnTable::ResetSystemIndex(int slot, bool extraPart) {
  if (slot < 0 || slot == 255 || (slot != InrSlot && slot != IdSlot) || !GetIndex(slot)) return 13;
  TVlnIndexFile* index = GetIndex(slot);
  // Closed and given its new order inside the lock, as its build is: the
  // unlock thread flushes an idle table's open indexes.
  RelationLockScope lock(*this, true);
  if (lock.status() < 0) return lock.status();
  if (index->IsOpen()) {
    VlnIndexFlush(*index);
    VlnIndexClose(*index);
  }
  TVlnKeyDescriptor descriptor = index->Descriptor();
  descriptor.SetEntry(1, slot == InrSlot ? 2 : 1, 4, kKeyTypeLinkedRecord);
  if (extraPart) descriptor.SetEntry(2, 0xFFFF, 2, kTypeSmallInt);
  int16_t status = VlnIndexSetDescriptor(*index, descriptor);
  if (status < 0) return status;
  return BuildIndex(slot, GetCapacity(), false, nullptr);
}

// A file too damaged to open (the build marks it broken) is made anew from
// the definition that survived it; an index that cannot be built stays
// marked, so that nothing uses it.  An ordinary index keeps its definition
// only in its own file's header: when that went with the file, nothing is
// left to build it from, and it can only be deleted.
int16_t TVlnTable::RebuildIndex(int slot, const TVlnProgress& progress) {
  int16_t status = BuildIndex(slot, GetCapacity(), true, progress);
  if (status != 0 && IsIndexBroken(slot)) {
    TVlnIndexFile* index = GetIndex(slot);
    if (index && !index->DefinedByTable && !CheckKeyDescriptor(index->Descriptor())) {
      ReportError(vleIndexCorrupt, index->IndexName);
      return -vleIndexCorrupt;
    }
    SetIndexBroken(slot, false);
    status = BuildIndex(slot, GetCapacity(), false, progress);
    if (status != 0) SetIndexBroken(slot, true);
  }
  return status;
}

int16_t TVlnTable::RebuildIndexes(const TVlnProgress& progress) {
  if ((OpenFlags & kOpenIndexes) == 0) return 0;
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    if (!GetIndex(slot)) continue;
    const int16_t status = RebuildIndex(slot, progress);
    if (status != 0) return status;
  }
  return 0;
}

int16_t TVlnTable::IndexFirst(int slot, uint8_t* key) { return TVlnRelation::IndexFirst(slot, key); }
int16_t TVlnTable::IndexNext(int slot, uint8_t* key) { return TVlnRelation::IndexNext(slot, key); }
int16_t TVlnTable::IndexLast(int slot, uint8_t* key) { return TVlnRelation::IndexLast(slot, key); }
int16_t TVlnTable::IndexPrior(int slot, uint8_t* key) { return TVlnRelation::IndexPrior(slot, key); }

int TVlnTable::OrderNoByName(const std::string& name) {
  if (VlnCompareStr(name, "Markierung") == 0) return kVlnOrderMark;
  if (VlnCompareStr(name, "Nummer") == 0) return kVlnOrderRecordNo;
  return FindIndexByName(name);
}

std::unique_ptr<TVlnCandidateKeyDef> TVlnTable::GetPrimaryKeyDef() {
  TVlnIndexFile* index = HasPrimaryKey() ? GetIndex(PrimarySlot) : nullptr;
  if (!index) return nullptr;
  std::vector<std::string> columns;
  const TVlnKeyDescriptor& descriptor = index->Descriptor();
  for (int e = 0; e < kVlnKeyDescriptorEntries && descriptor.Column(e) != 0; ++e) {
    columns.push_back(ColumnName(descriptor.Column(e) & 0x7FFF));
  }
  return std::make_unique<TVlnCandidateKeyDef>(index->IndexName, Joined(columns, ','), 1);
}

bool TVlnTable::HasPrimaryKey() { return PrimarySlot != 255; }

// --- full-text indexes ------------------------------------------------------------------

std::string TVlnTable::FulltextFileName(const std::string& name) {
  std::string directory;
  GetDirectory(0, directory);
  std::string tableName;
  GetTableName(tableName);
  return directory + tableName + "!" + name + ".ift";
}

int TVlnTable::AddFulltextIndexEntry(const std::string& name) {
  auto storage = std::make_unique<TVlnClientStorage>(VlnPageManager(), Services() ? Services()->SessionNumber() : 0,
                                                     GetFileSystem(0));
  std::unique_ptr<TVlnFulltextIndex> index = VlnCreateFulltextIndex(name, std::move(storage));
  index->SetFileName(FulltextFileName(name));
  index->SetLevel(GetLevel());
  for (int i = 0; i < fulltextIndexes_.GetCount(); ++i) {
    if (!fulltextIndexes_.GetItem(i)) {
      fulltextIndexes_.SetItem(i, index.release());
      return i + 1;
    }
  }
  return fulltextIndexes_.Add(index.release()) + 1;
}

void TVlnTable::RemoveFulltextEntry(int n) {
  if (n < 1 || n > fulltextIndexes_.GetCount()) return;
  fulltextIndexes_.SetItem(n - 1, nullptr);
  while (fulltextIndexes_.GetCount() > 0 && !fulltextIndexes_.GetItem(fulltextIndexes_.GetCount() - 1)) {
    fulltextIndexes_.Delete(fulltextIndexes_.GetCount() - 1);
  }
}

int TVlnTable::DictionarySlot(const std::string& tableName, bool withRelated) {
  TVlnServices* services = Services();
  int slot = services ? services->FindTable(tableName) : 0;
  if (slot > 0 && SessionTable(slot)) return slot;
  if (!OpenTableHook) return 0;
  return OpenTableHook(tableName, 0, kDictionaryOpenFlags, withRelated, withRelated);
}

int16_t TVlnTable::AddFulltextIndex(const std::string& name, const std::string& columnList,
                                    const TVlnProgress& progress, const std::string& dictionaryTable) {
  const std::string fileName = FulltextFileName(name);
  ThvFileSystem* fs = GetFileSystem(0);
  if (fs && fs->FileExists(fileName)) {
    ReportError(vleIndexFileExists, fileName);
    return -vleIndexFileExists;
  }
  if (FindIndexByName(name) >= 0 || FindFulltextIndex(name) > 0) {
    ReportError(vleIndexAlreadyOpen, name);
    return -vleIndexAlreadyOpen;
  }
  if (DictionarySlot(dictionaryTable, true) <= 0) {
    ReportError(vleTableNotFound, dictionaryTable);
    return -vleTableNotFound;
  }
  int16_t status = WriteLock();
  if (status < 0) return status;
  const uint64_t undoneBefore = fs ? fs->UndoneChangesCount() : 0;
  int entry = 0;
  int16_t result = 0;
  bool fileMade = false;
  try {
    entry = AddFulltextIndexEntry(name);
    TVlnFulltextIndex* index = GetFulltextIndex(entry);
    index->SetBlockSize(kFulltextBlockSize);
    index->SetColumnListText(columnList);
    index->SetDictionaryName(dictionaryTable);
    result = ResolveFulltextColumns(entry);
    if (result == 0) {
      index->SetFileName(fileName);
      index->CreateFile();
      fileMade = true;
      GuardFulltextFile(*index);
      result = OpenFulltextDictionary(entry);
      if (result == 0) result = BuildFulltextIndex(entry, progress);
      // The new file on disk before the index list names it.
      if (result == 0 && !VlnMadeFilesHold(fs, fileName, undoneBefore)) {
        ReportError(vleWriteError, fileName);
        result = -vleWriteError;
      }
      if (result == 0) {
        PublishIndexList();
        result = static_cast<int16_t>(entry);
      }
    }
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (result <= 0 && entry > 0) {
    if (TVlnFulltextIndex* index = GetFulltextIndex(entry)) {
      try {
        if (index->IsOpen()) {
          index->DiscardChanges();
          index->Close();
        }
      } catch (const Exception&) {
      }
    }
    RemoveFulltextEntry(entry);
    if (fileMade && fs) {
      TVlnEntryChanges deletion(fs);
      try {
        fs->DeleteFile(fileName);
      } catch (const std::exception&) {
      }
      deletion.Commit(fileName);
    }
  }
  ReleaseWriteLock();
  return result;
}

int16_t TVlnTable::CreateFulltextIndex(const std::string& name, const std::string& columnList,
                                       const TVlnProgress& progress, const std::string& dictionaryTable) {
  const int16_t entry = AddFulltextIndex(name, columnList, progress, dictionaryTable);
  if (entry <= 0) return -kFulltextCreateFailed;
  return EnsureFulltextIndexOpen(entry) ? int16_t{0} : static_cast<int16_t>(-kFulltextOpenFailed);
}

int16_t TVlnTable::DeleteFulltextIndex(int n) {
  TVlnFulltextIndex* index = GetFulltextIndex(n);
  if (!index) {
    ReportError(vleIndexMissing, std::string());
    return -vleIndexMissing;
  }
  int16_t status = ShareLock();
  if (status < 0) return status;
  const std::string fileName = index->FileName();
  try {
    if (index->IsOpen()) index->Close();
  } catch (const Exception&) {
  }
  if (ThvFileSystem* fs = GetFileSystem(0)) {
    TVlnEntryChanges deletion(fs);
    fs->DeleteFile(fileName);
    deletion.Commit(fileName);
  }
  fulltextIndexes_.Delete(n - 1);
  RewriteIndexList();
  ReleaseShareLock();
  return 0;
}

bool TVlnTable::EnsureFulltextIndexOpen(int n) {
  TVlnFulltextIndex* index = GetFulltextIndex(n);
  if (!index) return false;
  if (!index->IsOpen()) OpenFulltextIndex(n);
  return index->IsOpen();
}

int16_t TVlnTable::OpenFulltextIndex(int n) {
  TVlnFulltextIndex* index = GetFulltextIndex(n);
  if (!index) return -vleIndexMissing;
  if (index->IsOpen()) return 0;
  try {
    index->SetOpenMode(IsReadOnly(), IsExclusive());
    index->OpenFile();
    std::vector<std::string> names;
    for (int16_t column : index->Columns()) {
      if (column < 1 || column > ColumnCount()) VlnRaiseEngineError(vleBadIndexDefinition, index->Name());
      names.push_back(ColumnName(column));
    }
    index->SetColumnListText(Joined(names, ','));
    const int16_t status = OpenFulltextDictionary(n);
    if (status < 0) {
      index->Close();
      return status;
    }
    GuardFulltextFile(*index);
  } catch (const Exception& e) {
    try {
      index->Close();
    } catch (const Exception&) {
    }
    return RecordException(e);
  }
  return 0;
}

// The index reads and extends its dictionary through an accessor of its own
// on the dictionary's slot.
int16_t TVlnTable::OpenFulltextDictionary(int n) {
  TVlnFulltextIndex* index = GetFulltextIndex(n);
  if (!index) return -vleIndexMissing;
  const int slot = DictionarySlot(index->DictionaryName(), false);
  if (slot <= 0) return static_cast<int16_t>(slot);
  try {
    index->SetDictionary(new TVlnAccessor(Services() ? Services()->SessionNumber() : 0, "Dictionary_Accessor",
                                          static_cast<uint16_t>(slot)));
  } catch (const Exception& e) {
    return RecordException(e);
  }
  return 0;
}

int16_t TVlnTable::ResolveFulltextColumns(int n) {
  TVlnFulltextIndex* index = GetFulltextIndex(n);
  if (!index) return -vleIndexMissing;
  std::vector<int16_t> columns;
  std::vector<std::string> parts;
  hvSplitToList(index->ColumnListText(), ',', '\0', parts);
  for (const std::string& raw : parts) {
    const std::string part = Trimmed(raw);
    const int column = FindColumnByName(part);
    if (column < 1 || column > ColumnCount()) {
      ReportError(vleNotAField, part);
      return -vleNotAField;
    }
    columns.push_back(static_cast<int16_t>(column));
  }
  index->SetColumns(columns);
  return 0;
}

int16_t TVlnTable::BuildFulltextIndex(int n, const TVlnProgress& progress) {
  if (!EnsureFulltextIndexOpen(n)) {
    ReportError(vleIndexMissing, std::string());
    return -vleIndexMissing;
  }
  TVlnFulltextIndex* index = GetFulltextIndex(n);
  int16_t status = WriteLock();
  if (status < 0) return status;
  int16_t result = 0;
  bool dictionaryHeld = false;
  try {
    // Refused, the tree is left as it was: a cleared tree whose words could
    // not be written would answer searches wrong.
    const int16_t locked = index->LockDictionary();
    dictionaryHeld = locked >= 0;
    if (!dictionaryHeld) VlnRaiseEngineError(-locked, index->DictionaryName());
    // The dictionary keeps its keywords: other indexes may share it, and
    // their pairs name its record ids.
    index->ClearTree();
    index->ClearKeywordBuffer();
    const int32_t count = GetRecordCount();
    if (progress) progress(0, count);
    std::vector<uint8_t>& record = RecordBuffer();
    bool marked = false;
    for (int32_t r = 1; r <= count && result == 0; ++r) {
      result = ReadRecord(r, record.data());
      if (result < 0) break;
      index->SetHighestRecord(r);
      TVlnBlobDataList texts;
      ReadRecordBlobData(record.data(), texts);
      index->AddRecordWords(texts, r);
      TVlnBlobDataList blobs;
      CollectBlobData(record.data(), true, blobs, nullptr, false);
      index->AddRecordWords(blobs, r);
      if (index->KeywordCount() > kKeywordFlushLimit) {
        if (!marked) {
          index->MarkFrequentKeywords(r);
          marked = true;
        }
        if (!index->FlushKeywords()) VlnRaiseEngineError(vleTableLocked, index->DictionaryName());
        index->Commit();
      }
      if (progress && r % kFulltextProgressStep == 0) progress(r, count);
    }
    if (result == 0) {
      if (!marked) index->MarkFrequentKeywords(count);
      if (!index->FlushKeywords()) VlnRaiseEngineError(vleTableLocked, index->DictionaryName());
      index->Commit();
      if (progress) progress(count, count);
    }
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (dictionaryHeld) {
    try {
      index->ReleaseDictionary();
    } catch (const Exception&) {
    }
  }
  // The counts of a build that did not finish must never reach a later flush.
  if (result < 0) index->ClearKeywordBuffer();
  ReleaseWriteLock();
  return result;
}

int16_t TVlnTable::RebuildAllFulltextIndexes() {
  int16_t status = ReadLock();
  if (status < 0) return status;
  // The first index that could not be rebuilt answers; the ones after it
  // are left as they are.
  int16_t result = 0;
  for (int n = 1; n <= GetFulltextIndexCount() && result == 0; ++n) {
    if (GetFulltextIndex(n)) result = BuildFulltextIndex(n, nullptr);
  }
  ReleaseReadLock();
  return result;
}

int16_t TVlnTable::LockFulltextDictionaries(std::vector<TVlnFulltextIndex*>& held) {
  held.clear();
  int16_t result = 0;
  for (int n = 1; n <= GetFulltextIndexCount() && result == 0; ++n) {
    TVlnFulltextIndex* index = GetFulltextIndex(n);
    if (!index) continue;
    if (!EnsureFulltextIndexOpen(n)) {
      ReportError(vleIndexMissing, index->Name());
      result = -vleIndexMissing;
      break;
    }
    try {
      const int16_t locked = index->LockDictionary();
      if (locked < 0) VlnRaiseEngineError(-locked, index->DictionaryName());
      held.push_back(index);
    } catch (const Exception& e) {
      result = RecordException(e);
    }
  }
  if (result < 0) ReleaseFulltextDictionaries(held);
  return result;
}

void TVlnTable::ReleaseFulltextDictionaries(std::vector<TVlnFulltextIndex*>& held) {
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    try {
      (*it)->ReleaseDictionary();
    } catch (const Exception&) {
    }
  }
  held.clear();
}

TVlnFulltextIndex* TVlnTable::GetFulltextIndex(int n) {
  if (n < 1 || n > fulltextIndexes_.GetCount()) return nullptr;
  return fulltextIndexes_.ItemAs<TVlnFulltextIndex>(n - 1);
}

int TVlnTable::GetFulltextIndexCount() { return fulltextIndexes_.GetCount(); }

int TVlnTable::FindFulltextIndex(const std::string& name) {
  for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
    TVlnFulltextIndex* index = GetFulltextIndex(n);
    if (index && VlnCompareStr(index->Name(), name) == 0) return n;
  }
  return 0;
}

int16_t TVlnTable::FulltextSearch(const std::string& indexName, const std::u16string& query,
                                  TVlnFulltextResult& result, int, int32_t) {
  // Old tables search through the link table of a relation column, which
  // comes with the link-table full-text search.
  if (GetLevel() <= 3) {
    ReportError(vleNotSupported, indexName);
    return -vleNotSupported;
  }
  if (GetFulltextIndexCount() == 0) {
    ReportError(vleIndexMissing, "<full-text index>");
    return -vleIndexMissing;
  }
  const int entry = indexName.empty() ? 1 : FindFulltextIndex(indexName);
  if (entry == 0 || !GetFulltextIndex(entry)) {
    ReportError(vleIndexMissing, indexName);
    return -vleIndexMissing;
  }
  if (!EnsureFulltextIndexOpen(entry)) return -kVlnKeepError;
  // Under the read lock the index agrees with the records, whatever other
  // processes write.
  const int16_t status = ReadLock();
  if (status < 0) return status;
  int16_t searched = 0;
  try {
    GetFulltextIndex(entry)->Search(query, result);
  } catch (const Exception& e) {
    searched = RecordException(e);
  }
  ReleaseReadLock();
  return searched;
}
