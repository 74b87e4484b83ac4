// The engine table's files and life cycle: which files make up a table and
// how they are named (data file, memo and blob files, the lock file and
// change log beside it, the journal base, the ".cin" side file), creating
// them, the order of an open and of a close (an open that fails part-way
// closes what it opened and leaves no lock file), renaming all files
// together, building the column definitions from the data file, and the
// simple relation answers that come straight from the data file or the
// lock file.  Also the free helpers VlnSanitizeName and
// VlnHasRelationColumnTo.
//
// Names: P is FilePath; the table name is P's file name without directory
// and extension.  Side files of a directory database sit beside P; in a
// single-file database the lock file and change log sit beside the compound
// file as "<compound name>!<table name>" and the journal lives inside the
// compound file under that name.
//
// A table whose calculated columns, defaults or check rules cannot be made
// (no calculation factory registered yet) or that has expression keys
// without a coder opens for reading only: a writable open fails with error
// 187 rather than writing records that skip their rules.
#include "engine/relations/table/VlnTable.h"

#include "engine/storage/VlnEntryChanges.h"
#include "engine/relations/table/VlnTableSwap.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "engine/session/VlnServices.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "engine/relations/table/VlnBuildLeftovers.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvProcessRandom.h"
#include "foundation/hvTokens.h"
#include "foundation/hvUtils.h"

namespace {

constexpr uint16_t kCreateFlags = 0x010F;
constexpr uint16_t kRightsMask = 0x000F;

bool IsRelationExtension(const std::string& extension) { return VlnCompareStr(extension, ".rel") == 0; }

// The base of a path: directory and name without the extension.
std::string WithoutExtension(const std::string& path) {
  FileNameParts parts = VlnSplitFileName(path);
  return parts.directory + parts.baseName;
}

// An empty directory stays empty (relative names), never the root.
std::string WithTrailingDelimiter(std::string directory) {
  if (!directory.empty() && !hvIsPathDelimiter(directory.back())) directory += '/';
  return directory;
}

// The compound file a single-file database keeps its tables in; nullptr
// for a directory database.
ThvCompoundFileIntf* CompoundFileOf(TVlnServices* services) {
  if (!services || services->DatabaseType() != 1) return nullptr;
  return dynamic_cast<ThvCompoundFileIntf*>(services->DatabaseFileSystem());
}

// A random number from 1 to 999 for a connection name.
int RandomConnectionNumber() { return std::uniform_int_distribution<int>(1, 999)(hvProcessRandom()); }

}  // namespace

// --- life cycle ---------------------------------------------------------------------

TVlnTable::TVlnTable(TVlnServices* services) : TVlnRelation(services) {
  RelationTableMark = 0;
  CreationState = 0;
  HasLinkColumns = 0;
}

TVlnTable::~TVlnTable() {
  // A destructor must not throw: whatever the close reports is already
  // recorded in the services.
  try {
    if (IsOpen()) CloseAndRelease();
    ReleaseFiles();
  } catch (const std::exception&) {
  }
  lockFile_.reset();
  memoFile_.reset();
  blobFile_.reset();
  dataFile_.reset();
  checks_.Clear();
  foreignKeys_.Clear();
  fulltextIndexes_.Clear();
}

void TVlnTable::SetFileLevel(int16_t level) {
  CreateDataFileObject(Services() ? Services()->FileSystemOf(VlnSplitFileName(FilePath).directory) : nullptr);
  dataFile_->SetLevel(level);
}

void TVlnTable::SetTableKeyDescriptor(const TVlnShortKeyDescriptor& descriptor) {
  if (!dataFile_) SetFileLevel(kDataFileMaxLevel);
  std::array<uint8_t, kTableKeySize> key{};
  std::copy(descriptor.bytes.begin(), descriptor.bytes.end(), key.begin());
  dataFile_->SetInfoBlock(key);
}

void TVlnTable::CreateDataFileObject(ThvFileSystem* fileSystem) {
  if (!fileSystem) VlnRaiseEngineError(vleFileNotFoundOrDenied, FilePath);
  TVlnPageManager& pm = VlnPageManager();
  const int32_t session = Services() ? Services()->SessionNumber() : 0;
  auto storageFor = [&](const std::string& name) {
    auto storage = std::make_unique<TVlnClientStorage>(pm, session, fileSystem);
    storage->SetName(name);
    return storage;
  };
  const std::string base = WithoutExtension(FilePath);
  memoFile_.reset();
  blobFile_.reset();
  dataFile_.reset();
  TVlnServices* services = Services();
  dataFile_ = std::make_unique<TVlnDataFile1>(storageFor(FilePath), [services](int number, const std::string& text) {
    if (services) services->SetError(number, text);
  });
  memoFile_ = std::make_unique<TVlnMemoFile>(storageFor(base + ".mmo"));
  blobFile_ = std::make_unique<TVlnBlobFile>(storageFor(base + ".blb"));
  RelationTableMark = IsRelationExtension(VlnSplitFileName(FilePath).extension) ? 1 : 0;
}

bool TVlnTable::IsTransient() { return TransientIn(dataFile_ ? dataFile_->GetFileSystem() : nullptr); }

int16_t TVlnTable::CreateFiles(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) {
  OpenFlags = kCreateFlags;
  if (!dataFile_) SetFileLevel(kDataFileMaxLevel);
  // The foreign keys handed in get their "sys_FK" indexes below.
  foreignKeys_.Clear();
  if (foreignKeys) {
    for (int i = 0; i < foreignKeys->GetCount(); ++i) foreignKeys_.Add(foreignKeys->GetDef(i)->Clone());
  }
  ThvFileSystem* const createdIn = dataFile_->GetFileSystem();
  const uint64_t undoneBefore = createdIn ? createdIn->UndoneChangesCount() : 0;
  int16_t result = static_cast<int16_t>(dataFile_->CreateFile(candidateKeys, foreignKeys));
  std::string tableName;
  GetTableName(tableName);
  bool memoCreated = false;
  bool blobCreated = false;
  try {
    if (result == 0 && dataFile_->HasMemo()) {
      memoFile_->SetTableLevel(dataFile_->Level());
      memoFile_->SetEncryption(dataFile_->Encryption());
      result = memoFile_->CreateFile();
      if (result < 0) ReportError(-result, tableName);
      memoCreated = result == 0;
    }
    if (result == 0 && dataFile_->HasBlob()) {
      blobFile_->SetBlockSize(Services() ? Services()->BlockSize() : TVlnBlockedBinaryFile::kDefaultBlockSize);
      blobFile_->SetTableLevel(dataFile_->Level());
      blobFile_->SetEncryption(dataFile_->Encryption());
      result = blobFile_->CreateFile();
      if (result < 0) ReportError(-result, tableName);
      blobCreated = result == 0;
    }
    if (result == 0) {
      LoadColumnDefs();
      AssignKeyIndexes(candidateKeys);
      for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo() && result == 0; ++slot) {
        TVlnIndexFile* index = GetIndex(slot);
        if (!index) continue;
        const int32_t nodeSize = index->Tree().CalcNodeSize(static_cast<uint16_t>(index->KeyLength()),
                                                           std::max<int32_t>(1, dataFile_->Capacity()));
        result = VlnIndexCreateStorage(*index, nodeSize);
        if (result < 0) ReportError(-result, index->IndexName);
      }
    }
    if (result == 0) result = RewriteIndexList();
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (result == 0) {
    result = Flush();
  } else if (dataFile_->IsOpen()) {
    DiscardChanges();
  }
  // Nothing stays open: the session opens the table afterwards for shared
  // use.  A failed create takes back every file it made, so that the name
  // can be used again.
  std::vector<std::string> madeIndexFiles;
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (index && index->IsOpen()) madeIndexFiles.push_back(index->FileName);
  }
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  // A commit that failed in between may have taken the new files' entries
  // back (in a single file it takes back whatever waits, whoever wrote it):
  // the table is then not made.  A transient table's entries need not be
  // on disk.
  auto made = [&] {
    return IsTransient() ? fs->UndoneChangesCount() == undoneBefore : VlnMadeFilesHold(fs, FilePath, undoneBefore);
  };
  if (result == 0 && !made()) {
    ReportError(vleWriteError, tableName);
    result = -vleWriteError;
  }
  const bool dataCreated = dataFile_->IsOpen();
  ReleaseFiles();
  if (result != 0 && fs) {
    TVlnEntryChanges cleanup(fs);
    // The failure is reported already; a disk that fails these too leaves
    // what it took back of the new files as it is.
    try {
      for (const std::string& name : madeIndexFiles) fs->DeleteFile(name);
      const std::string base = WithoutExtension(FilePath);
      if (blobCreated) fs->DeleteFile(base + ".blb");
      if (memoCreated) fs->DeleteFile(base + ".mmo");
      if (dataCreated) {
        fs->DeleteFile(base + ".cin");
        fs->DeleteFile(FilePath);
      }
    } catch (const std::exception&) {
    }
    cleanup.Commit(FilePath);
  }
  ClearColumns();
  return result;
}

int16_t TVlnTable::DoOpen(int32_t mode) {
  const bool tolerant = mode != 0;
  // Opening again starts from a closed table: no file or lock of the last
  // open may stay behind unaccounted.
  if (IsOpen()) DoClose();
  // Named from the start: the errors of the opening itself (an undo of a
  // journal a dead session left, a lock refused) name the table.
  ResetName();
  emptyingMarked_ = false;
  ThvFileSystem* fs = Services() ? Services()->FileSystemOf(VlnSplitFileName(FilePath).directory) : nullptr;
  if (!fs) {
    ReportError(vleFileNotFoundOrDenied, FilePath);
    return -vleFileNotFoundOrDenied;
  }
  CreateDataFileObject(fs);
  // A restructure that died while swapping the files is finished first; one
  // under way in another process keeps the table closed until it is done.
  // Nobody else ever restructures a transient table.
  if (!IsTransient() && VlnSwapPending(*fs, FilePath)) {
    TVlnSwapGuard guard(Services()->OSFileSystem(), SideFileBasePath());
    if (!guard.TryAcquire() || !VlnFinishSwap(*fs, FilePath)) {
      ReportError(vleTableLocked, FilePath);
      return -vleTableLocked;
    }
  }
  if (!fs->FileExists(FilePath)) {
    ReportError(vleFileNotFoundOrDenied, FilePath);
    return -vleFileNotFoundOrDenied;
  }
  // A lock file that cannot be made means no right to write beside the
  // table; a write to it that failed is that file's error, as recorded.
  bool lockFileRefused = false;
  int16_t status = OpenLockFile(&lockFileRefused);
  if (status == -vleWriteError && lockFileRefused) {
    ReportError(vleNoWriteRight, SideFileBasePath() + (RelationTableMark != 0 ? ".rnt" : ".net"));
    return -vleNoWriteRight;
  }
  if (status < 0) return status;

  foreignKeys_.Clear();
  checks_.Clear();
  TVlnNamedDefs candidateKeys;
  EnterSection();
  bool readLocked = false;
  int16_t result = 0;
  try {
    status = AcquireReadLock(true);
    if (status < 0) VlnRaiseEngineError(-status, FilePath);
    readLocked = true;

    dataFile_->SetPassword(Password);
    status = static_cast<int16_t>(dataFile_->OpenFile(IsReadOnly(), IsExclusive(), &candidateKeys, &foreignKeys_));
    if (status < 0) VlnRaiseEngineError(-status, FilePath);
    RecordBuffer().assign(static_cast<size_t>(dataFile_->RecordLength()), 0);

    const std::string& driver = dataFile_->LanguageDriverName();
    if (!driver.empty() && driver != "*" && Services()) {
      status = static_cast<int16_t>(Services()->SetLanguageDriver(driver));
      if (status < 0 && !tolerant) VlnRaiseEngineError(-status, driver);
    }

    if (dataFile_->HasMemo()) {
      memoFile_->SetTableLevel(dataFile_->Level());
      memoFile_->SetEncryption(dataFile_->Encryption());
      if (memoFile_->Open(IsReadOnly(), IsExclusive()) != 0) {
        memoFile_->Close();
        if (!tolerant) VlnRaiseEngineError(vleMemoOpen, FilePath);
      }
    }
    if (dataFile_->HasBlob()) {
      blobFile_->SetTableLevel(dataFile_->Level());
      blobFile_->SetEncryption(dataFile_->Encryption());
      if (blobFile_->Open(IsReadOnly(), IsExclusive()) != 0) {
        blobFile_->Close();
        if (!tolerant) {
          memoFile_->Close();
          VlnRaiseEngineError(vleBlobOpen, FilePath);
        }
      }
    }

    LoadColumnDefs();
    AssignKeyIndexes(&candidateKeys);
    ReloadIndexList();
    for (uint8_t* systemSlot : {&InrSlot, &IdSlot, &PrimarySlot}) {
      const uint8_t slot = *systemSlot;
      if (slot == 255 || !GetIndex(slot) || GetIndex(slot)->IsOpen()) continue;
      status = OpenIndexFile(slot, false);
      if (status == 0) continue;
      if (systemSlot == &IdSlot && tolerant) {
        IdSlot = InrSlot;
        continue;
      }
      VlnRaiseEngineErrorW(-status, Services() ? Services()->ErrorArgument() : std::u16string());
    }
    ReleaseReadLock();
    readLocked = false;
    SyncFileLock();

    const int16_t level = dataFile_->Level();
    bool rulesMissing = false;
    for (const TConstraint& constraint : dataFile_->Constraints()) {
      std::unique_ptr<TVlnCondition> condition = VlnCreateCondition(Services(), constraint.expression, level);
      if (!condition) {
        rulesMissing = true;
        continue;
      }
      checks_.Add(new TVlnCheckDef(constraint.name, std::move(condition)));
    }
    RefuseWritingWithoutRules(rulesMissing);

    if (!tolerant) {
      status = ResolveForeignKeys(mode);
      if (status < 0) {
        result = status;
        VlnRaiseEngineError(kVlnKeepError);
      }
    }
    RecoverJournal();
    FinishAbandonedEmptying();
    // A restructure that died before its swap left the new table it was
    // building; a restructure under way holds the table as its only user,
    // so no open that holds the lock file gets here meanwhile.
    if (lockFile_) VlnDeleteBuildLeftovers(*fs, FilePath);
    SyncFileLock();
    StampUse();
  } catch (const std::exception& e) {
    // Everything the open took goes back before the failure is reported.
    if (readLocked) ReleaseReadLock();
    try {
      SyncFileLock();
    } catch (const std::exception&) {
    }
    ReleaseFiles();
    const auto* engine = dynamic_cast<const EVlnEngine*>(&e);
    const auto* exception = dynamic_cast<const Exception*>(&e);
    if (engine && engine->ErrorNumber() == kVlnKeepError && result != 0) {
      // The inner operation recorded its own error.
    } else if (exception) {
      result = RecordException(*exception);
    } else {
      ReportError(vleException, e.what());
      result = -vleException;
    }
  }
  LeaveSection();
  return result;
}

int16_t TVlnTable::DoClose() {
  // Closing always ends with the files given up; what failed on the way (a
  // rollback of an unfinished transaction, the last flush, a lock-file
  // write) is recorded and answered, never thrown.
  int16_t status = 0;
  auto keep = [&status](int16_t result) {
    if (result < 0 && status == 0) status = result;
  };
  bool entered = false;
  try {
    // Only a table with temporary indexes asks to be the sole user: asking
    // while others use the table would leave a refusal as the session's error.
    bool temporary = false;
    for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo() && !temporary; ++slot) {
      TVlnIndexFile* index = GetIndex(slot);
      temporary = index && ClassifyFileName(index->IndexName) == kNameTemporary;
    }
    if (IsOpen() && temporary && (IsReadOnly() || AcquireShareLock() == 0)) {
      DropTemporaryIndexes();
      if (!IsReadOnly()) ReleaseShareLock();
      // The session's folder goes with its last temporary index.
      if (Services()) Services()->RemoveEmptyTemporaryIndexDirectory();
    }
    if (IsOpen()) {
      EnterSection();
      entered = true;
      ClearIdleMark();
      SyncFileLock();
      while (recordLockCount_ > 0) UnlockRecord(lockFile_ ? lockFile_->OwnClaimedValue() : 0);
      while (shareDepth_ > 0) ReleaseShareLock();
      // A transaction still running is undone before the lock goes.
      if (journal_ && writeDepth_ > 0 && lockFile_) keep(RollbackJournal());
      while (writeDepth_ > 0) ReleaseWriteLock();
      while (readDepth_ > 0) ReleaseReadLock();
      SyncFileLock();
      // A flush that failed while a lock was given up (giving up the write
      // level flushes) has nobody else to tell: what it could not write is
      // lost with the close.  A failed commit or rollback whose journal
      // stayed was answered when it failed, and loses nothing: the journal
      // undoes it at the next open.
      if (pendingFlushError_ != 0 && !journalLeft_) {
        ReportError(pendingFlushError_, pendingFlushFile_.empty() ? WrittenFileName() : pendingFlushFile_);
        keep(static_cast<int16_t>(-pendingFlushError_));
      }
    }
  } catch (const Exception& e) {
    keep(RecordException(e));
  }
  if (entered) LeaveSection();
  keep(ReleaseFiles());
  return status;
}

// Closes and frees what an open made: memo and blob files, index and
// full-text index objects, the data file, the lock file.  Safe to call on a
// table that holds none of them.  0, or the status of what failed (recorded).
int16_t TVlnTable::ReleaseFiles() {
  ForgetRuleFacts();
  int16_t status = 0;
  if (dataFile_) {
    try {
      if (memoFile_) memoFile_->Close();
      if (blobFile_) blobFile_->Close();
      CloseIndexFiles();
      dataFile_->CloseFile();
    } catch (const Exception& e) {
      status = RecordException(e);
    }
    memoFile_.reset();
    blobFile_.reset();
    dataFile_.reset();
  }
  const int16_t lock = CloseLockFile();
  return status < 0 ? status : lock;
}

int16_t TVlnTable::CloseLockFile() {
  if (!lockFile_) return 0;
  PostPendingMoves();
  int16_t status = 0;
  try {
    lockFile_->Close();
  } catch (const Exception& e) {
    status = RecordException(e);
  }
  lockFile_.reset();
  lockFileLevel_ = 0;
  return status;
}

int16_t TVlnTable::ResetName() {
  TVlnRelation::ResetName();
  LoadColumnDefs();
  return 0;
}

int16_t TVlnTable::AfterCreate() { return 0; }

int16_t TVlnTable::RenameFiles(const std::string& newTableName) {
  const FileNameParts old = VlnSplitFileName(FilePath);
  const std::string newBaseName = VlnSplitFileName(newTableName).baseName;
  const std::string oldPath = FilePath;
  const std::string newPath = old.directory + newBaseName + old.extension;
  ThvFileSystem* fs = GetFileSystem(0);

  // Every index takes the name and path it has under the new table name:
  // temporary and numbered system indexes are named after the table at the
  // old levels, and every index file carries the table name in its path.
  struct Move {
    std::string from;
    std::string to;
  };
  std::vector<Move> moves;
  std::vector<std::pair<TVlnIndexFile*, std::string>> renamed;
  FilePath = newPath;
  TVlnRelation::ResetName();
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index) continue;
    std::string name = index->IndexName;
    const int kind = ClassifyFileName(name);
    const int number = IndexNoOfName(name);
    if (kind == kNameTemporary) {
      name = TempIndexName(TempIndexNumber(name));
    } else if (number == -1 || number == -2 || (number >= 1 && number <= 9)) {
      IndexFileName(number, name);
    }
    std::string path;
    GetIndexFilePath(name, path);
    moves.push_back({index->FileName, path});
    renamed.emplace_back(index, name);
  }
  FilePath = oldPath;
  TVlnRelation::ResetName();
  for (const auto& [index, name] : renamed) index->IndexName = name;
  for (size_t i = 0; i < renamed.size(); ++i) renamed[i].first->FileName = moves[i].to;
  for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
    TVlnFulltextIndex* fulltext = GetFulltextIndex(n);
    if (!fulltext) continue;
    const std::string target = old.directory + newBaseName + "!" + fulltext->Name() + ".ift";
    moves.push_back({fulltext->FileName(), target});
    fulltext->SetFileName(target);
  }

  RewriteIndexList();
  // The list for the new names must be on disk before any file takes one.
  const bool listWritten = Flush() >= 0;
  CloseAndRelease();

  // Every file is renamed or none: a rename that fails takes back those
  // done before it, and the table keeps its name.  The renames end on disk
  // before the table is opened under its new name; a commit that fails
  // takes them all back.
  if (fs) {
    const std::string oldBase = old.directory + old.baseName;
    const std::string newBase = old.directory + newBaseName;
    std::vector<Move> all = {{oldPath, newPath}};
    for (const char* extension : {".mmo", ".blb", ".cin"}) all.push_back({oldBase + extension, newBase + extension});
    all.insert(all.end(), moves.begin(), moves.end());
    std::string failed = listWritten ? std::string() : oldPath;
    if (failed.empty()) {
      TVlnEntryChanges renames(fs);
      std::vector<Move> done;
      try {
        for (const Move& move : all) {
          if (move.from == move.to || !fs->FileExists(move.from)) continue;
          if (!fs->RenameFile(move.from, move.to)) {
            failed = move.from;
            break;
          }
          done.push_back(move);
        }
        if (!failed.empty())
          for (auto it = done.rbegin(); it != done.rend(); ++it) fs->RenameFile(it->to, it->from);
      } catch (const std::exception&) {
        // A write that failed took back every rename of the unit.
        if (failed.empty()) failed = newPath;
      }
      if (!renames.Commit(oldPath) && failed.empty()) failed = newPath;
    }
    if (!failed.empty()) {
      // Opened under its own name again, the table names its indexes as
      // before; the list written for the new name is written back.
      Open(0);
      RewriteIndexList();
      Flush();
      ReportError(vleWriteError, failed);
      return -vleWriteError;
    }
  }
  FilePath = newPath;
  Open(0);
  return 0;
}

// --- columns ------------------------------------------------------------------------

void TVlnTable::LoadColumnDefs() {
  ForgetRuleFacts();
  ClearColumns();
  if (!dataFile_) return;
  const int16_t level = dataFile_->Level();
  int32_t offset = 0;
  for (const TColumnDefinition& c : dataFile_->Columns()) {
    std::unique_ptr<TVlnColumnDef> def;
    const auto type = static_cast<int16_t>(c.type);
    switch (c.type) {
      case kTypeChar:
        def = std::make_unique<TVlnStringColumnDef>(c.name, type, c.flags, 1);
        break;
      case kTypeString:
      case kTypeWideString:
        def = std::make_unique<TVlnStringColumnDef>(c.name, type, c.flags, VlnFieldCharCapacity(c));
        break;
      case kTypeFloat:
        def = std::make_unique<TVlnNumberColumnDef>(c.name, type, c.flags, static_cast<int16_t>(c.width & 0x0F));
        break;
      case kTypeEnum: {
        std::vector<std::string> names;
        if (!c.enumValues.empty()) {
          std::vector<std::u16string> values;
          hvSplitToList(c.enumValues, u'\n', u'\0', values);
          for (const std::u16string& value : values) names.push_back(VlnSanitizeName(hvWideToAnsi(value)));
        }
        def = std::make_unique<TVlnEnumColumnDef>(c.name, type, c.flags, &names);
        break;
      }
      case kTypeRecordId:
        def = std::make_unique<TVlnRecordIdColumnDef>(c.name, type, c.flags, std::string());
        break;
      case kTypeLink:
      case kTypeRelation:
        def = std::make_unique<TVlnAdlColumnDef>(c.name, type, c.flags, c.linkedTable);
        break;
      case kTypeTime:
        def = std::make_unique<TVlnTimeColumnDef>(c.name, type, c.flags, c.width);
        break;
      default:
        if (!VlnColumnTypeName(c.type).empty()) def = std::make_unique<TVlnColumnDef>(c.name, type, c.flags);
        break;
    }
    // A code that is no column type gets no column; the data file drops such
    // descriptors when it reads them, so the offsets stay those of the
    // records either way.
    if (!def) {
      offset += c.OccupiedBytes();
      continue;
    }
    // The data file's flags and sizes are those of the stored records (a
    // level 1 float is 6 bytes, 7 with its null-flag byte).
    def->Flags = c.flags;
    def->Size = static_cast<int16_t>(c.OccupiedBytes());
    def->Offset = offset;
    offset += def->Size;
    if (!c.expression.empty()) def->SetCalculation(VlnCreateCalculation(Services(), c.expression, level));
    Columns.Add(std::move(def));
  }
  AnalyzeColumns();
}

// The table key an auto-number column shows is not stored with the column:
// the data file keeps the key itself, and the column's text is made from
// it each time the columns are built, so that describing the column after a
// reopen gives it back.  Its lengths are written as a definition reads them
// (bytes), since a restructure or a copy of the table compiles the text
// again: counted in characters, each pass would cut the key shorter.
void TVlnTable::AnalyzeColumns() {
  TVlnRelation::AnalyzeColumns();
  auto* id = IdColumn > 0 ? dynamic_cast<TVlnRecordIdColumnDef*>(ColumnDef(IdColumn)) : nullptr;
  if (!id) return;
  TVlnKeyDescriptor key;
  GetTableKeyDescriptor(key);
  id->TableKeyText.clear();
  if (!CheckKeyDescriptor(key)) return;
  std::u16string text;
  KeyDescriptorToText(key, true, false, kVlnLengthsAsDefined, text);
  id->TableKeyText = hvWideToAnsi(text).substr(0, kMaxColumnTextLength);
}

// A writable table must apply every rule it stores; without the objects
// that evaluate them it opens for reading only.
void TVlnTable::RefuseWritingWithoutRules(bool rulesMissing) {
  if (IsReadOnly() || !dataFile_) return;
  bool missing = rulesMissing;
  int column = 0;
  for (const TColumnDefinition& c : dataFile_->Columns()) {
    ++column;
    TVlnColumnDef* def = ColumnDef(column);
    if (!c.expression.empty() && (!def || !def->Calculation)) missing = true;
  }
  bool expressionKey = false;
  if (!Services() || !Services()->Coder()) {
    for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
      TVlnIndexFile* index = GetIndex(slot);
      if (index && EnsureIndexOpen(slot, true) && index->IsExpression()) expressionKey = true;
    }
  }
  if (missing || expressionKey) VlnRaiseEngineError(vleNotSupported, FilePath);
}

// Finds (or makes) the index of every foreign key and its parent table and
// parent index; 0, -9999 when making the index failed (its error stands), or
// a negative status with the error recorded.
int16_t TVlnTable::ResolveForeignKeys(int32_t mode) {
  for (int i = 0; i < foreignKeys_.GetCount(); ++i) {
    auto* key = dynamic_cast<TVlnForeignKeyDef*>(foreignKeys_.GetDef(i));
    if (!key) continue;
    const std::u16string fields = FieldListDefinition(key->Fields());
    if (FindIndexByDefinition(fields) < 0) {
      if (CreateIndex("IR_" + key->Name(), fields, nullptr, GetCapacity(), false) < 0) return -kVlnKeepError;
      if (FindIndexByDefinition(fields) < 0) {
        ReportError(vleIndexMissing, key->Name());
        return -vleIndexMissing;
      }
    }
    TVlnRelation* parent = nullptr;
    const std::string parentName = VlnRelationNameOf(key->ParentTable());
    if (Services()) parent = SessionTable(Services()->FindTable(parentName));
    if (!parent && OpenTableHook) {
      const int slot = OpenTableHook(parentName, mode, OpenFlags, false, false);
      if (slot > 0) parent = SessionTable(slot);
    }
    if (!parent) {
      ReportError(vleParentTableMissing, key->ParentTable());
      return -vleParentTableMissing;
    }
    const std::u16string parentFields = FieldListDefinition(key->ParentFields());
    if (parent->FindIndexByDefinition(parentFields) < 0) {
      ReportError(vleIndexMissing, key->ParentTable() + "." + key->GetParentFieldsText());
      return -vleIndexMissing;
    }
  }
  return 0;
}

// --- lock file and names ------------------------------------------------------------

int16_t TVlnTable::OpenLockFile(bool* creationRefused) {
  if (OpenFlags & (kOpenExclusive | kOpenNoLockFile)) return 0;
  TVlnServices* services = Services();
  if (!services || services->SessionId() == 0) {
    ReportError(vleInvalidConnectionId, std::string());
    return -vleInvalidConnectionId;
  }
  if (services->ConnectionName().empty()) {
    char name[16];
    std::snprintf(name, sizeof name, "Conn%d", RandomConnectionNumber());
    services->SetConnectionName(name);
  }
  try {
    if (!services->OSFileSystem()) VlnRaiseEngineError(vleWriteError, FilePath);
    lockFile_ = std::make_unique<TVlnLockFile>(services->OSFileSystem());
    lockFile_->SetSessionId(services->SessionId(), 0);
    lockFile_->SetConnectionName(services->ConnectionName());
    lockFile_->SetNotification([this] { RecoverJournal(); });
    lockFile_->Open(SideFileBasePath(), RelationTableMark != 0);
  } catch (const Exception& e) {
    if (creationRefused && lockFile_) *creationRefused = lockFile_->CreationRefused();
    lockFile_.reset();
    return RecordException(e);
  }
  return 0;
}

std::string TVlnTable::WrittenFileName() {
  if (ThvCompoundFileIntf* compound = CompoundFileOf(Services())) return compound->FileName();
  return FilePath;
}

std::string TVlnTable::StorageDirectory() {
  TVlnServices* services = Services();
  if (CompoundFileOf(services) && services->OSFileSystem()) {
    return WithTrailingDelimiter(services->OSFileSystem()->GetRootDir());
  }
  ThvFileSystem* fs = dataFile_ ? dataFile_->GetFileSystem() : nullptr;
  const std::string full = fs ? fs->ExpandFileName(FilePath) : FilePath;
  return WithTrailingDelimiter(VlnSplitFileName(full).directory);
}

std::string TVlnTable::SideFileBasePath() {
  std::string tableName;
  GetTableName(tableName);
  if (ThvCompoundFileIntf* compound = CompoundFileOf(Services())) {
    return StorageDirectory() + VlnSplitFileName(compound->FileName()).baseName + "!" + tableName;
  }
  return StorageDirectory() + tableName;
}

std::string TVlnTable::SideFileBaseName() {
  std::string tableName;
  GetTableName(tableName);
  if (ThvCompoundFileIntf* compound = CompoundFileOf(Services())) {
    return VlnSplitFileName(compound->FileName()).baseName + "!" + tableName;
  }
  return StorageDirectory() + tableName;
}

void TVlnTable::GetUsageInfo(TVlnTableUsage& usage) {
  usage = TVlnTableUsage();
  if (!lockFile_) {
    usage.userCount = 1;
    return;
  }
  EnterSection();
  try {
    lockFile_->GetInfo(usage);
  } catch (...) {
    LeaveSection();
    throw;
  }
  LeaveSection();
}

// --- relation answers -----------------------------------------------------------------

// A temporary index belongs to the session that built it: it lives in the
// session's own folder, so that two sessions or processes building one on
// the same table never meet each other's file; the database's folder only
// when that folder cannot be made.
std::string TVlnTable::TemporaryIndexDirectory() {
  return Services() ? Services()->TemporaryIndexDirectory() : std::string();
}

void TVlnTable::GetDirectory(int nameKind, std::string& directory) {
  if (nameKind == kNameTemporary) {
    directory = TemporaryIndexDirectory();
    if (!directory.empty()) return;
  }
  directory = VlnSplitFileName(FilePath).directory;
}

TVlnEncryption* TVlnTable::GetEncryption() { return dataFile_ ? dataFile_->Encryption() : nullptr; }

bool TVlnTable::IsOpen() { return dataFile_ && dataFile_->IsOpen(); }

bool TVlnTable::IsReadOnly() { return (OpenFlags & kRightsMask) == 0; }

bool TVlnTable::IsExclusive() { return (OpenFlags & kOpenExclusive) != 0; }

void TVlnTable::GetFileName(std::string& fileName) {
  const FileNameParts parts = VlnSplitFileName(FilePath);
  fileName = parts.baseName + parts.extension;
}

void TVlnTable::GetTableName(std::string& tableName) { tableName = VlnSplitFileName(FilePath).baseName; }

int16_t TVlnTable::GetLevel() { return dataFile_ ? dataFile_->Level() : int16_t{5}; }

int32_t TVlnTable::GetRecordCount() { return dataFile_ ? dataFile_->RecordCount() : 0; }

int32_t TVlnTable::GetCheckCount() { return checks_.GetCount(); }

TVlnCheckDef* TVlnTable::GetCheck(int32_t n) {
  if (n < 0 || n >= checks_.GetCount()) return nullptr;
  return dynamic_cast<TVlnCheckDef*>(checks_.GetDef(n));
}

int32_t TVlnTable::GetForeignKeyCount() { return foreignKeys_.GetCount(); }

TVlnForeignKeyDef* TVlnTable::GetForeignKey(int32_t n) {
  if (n < 0 || n >= foreignKeys_.GetCount()) return nullptr;
  return dynamic_cast<TVlnForeignKeyDef*>(foreignKeys_.GetDef(n));
}

ThvFileSystem* TVlnTable::GetFileSystem(int nameKind) {
  if (nameKind == kNameTemporary) {
    const std::string directory = TemporaryIndexDirectory();
    if (!directory.empty())
      if (ThvFileSystem* fs = Services()->FileSystemOf(directory) ? Services()->FileSystemOf(directory)
                                                                  : Services()->OSFileSystem())
        return fs;
  }
  if (dataFile_) return dataFile_->GetFileSystem();
  return Services() ? Services()->FileSystemOf(VlnSplitFileName(FilePath).directory) : nullptr;
}

int16_t TVlnTable::GetStorageDirectory(std::string& directory) {
  directory = StorageDirectory();
  return 0;
}

int16_t TVlnTable::GetColumnSource(int column, std::string& tableName, std::string& columnName) {
  tableName = Name();
  columnName = ColumnName(column);
  return 0;
}

int32_t TVlnTable::GetCapacity() { return dataFile_ ? dataFile_->Capacity() : kDefaultCapacity; }

int TVlnTable::FindColumnByName(const std::string& name) {
  if (name.size() >= 2 && name[0] == '$') return ResolveColumn(name.substr(1));
  return ResolveColumn(name);
}

int16_t TVlnTable::GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) {
  VlnClearKeyDescriptor(descriptor);
  if (!dataFile_) return 0;
  const std::array<uint8_t, kInfoBlockSize> block = dataFile_->GetInfoBlock();
  std::copy(block.begin(), block.end(), descriptor.bytes.begin());
  return 0;
}

int32_t TVlnTable::FirstRecordNo() { return dataFile_ ? dataFile_->FirstRecord() : -vleRecordNotFound; }

int32_t TVlnTable::NextRecordNo(int32_t n) { return dataFile_ ? dataFile_->NextRecord(n) : -vleRecordNotFound; }

int32_t TVlnTable::PriorRecordNo(int32_t n) { return dataFile_ ? dataFile_->PriorRecord(n) : -vleRecordNotFound; }

int32_t TVlnTable::LastRecordNo() { return dataFile_ ? dataFile_->LastRecord() : -vleRecordNotFound; }

int TVlnTable::GetUserCount() {
  if (!lockFile_) return 0;
  TVlnTableUsage usage;
  try {
    GetUsageInfo(usage);
  } catch (const EVlnEngine&) {
    return lockFile_->UserCount();
  }
  return usage.userCount;
}

// --- free helpers ---------------------------------------------------------------------

std::string VlnSanitizeName(const std::string& name) {
  std::string result;
  result.reserve(name.size());
  for (char c : name) {
    if (c == '^') continue;
    result += c == ' ' ? '_' : c;
  }
  return VlnTrimRightChar(result, '_');
}

bool VlnHasRelationColumnTo(TVlnRelation& relation, const std::string& fileName) {
  for (int column = 1; column <= relation.ColumnCount(); ++column) {
    auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation.ColumnDef(column));
    if (!def || def->ColumnType != kTypeRelation) continue;
    // A relation column's link table is named after the column (as the
    // session opens and drops it), not after the table it links to.
    if (VlnCompareStr(relation.SideFileName(def->Name), fileName) == 0) return true;
  }
  return false;
}
