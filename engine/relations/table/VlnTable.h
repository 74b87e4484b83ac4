// The engine table (TVlnTable): the physical table of the local engine, one
// implementation of the abstract relation.  It owns one table data file with
// its memo file, blob file, index files (slots 0 to 50), full-text indexes,
// lock file and, while a transaction writes, its journal, and keeps them
// consistent for several sessions and processes at once.
//
// The class is implemented in five files, one per concern:
//   VlnTable.cpp           files and life cycle: open, create, close, rename,
//                          file names, and the simple relation answers;
//   VlnTableRecords.cpp    record operations and index maintenance;
//   VlnTableLocks.cpp      locks, change detection, flushes and transactions;
//   VlnTableIndexes.cpp    index slots, the index-name list and full-text
//                          indexes;
//   VlnTableIntegrity.cpp  the integrity check;
//   VlnTableCommit.cpp     the table's part of a commit over several tables
//                          (the commit link beside the journal).
//
// Invariants:
// - Files, lock depths, the lock-file level and record locks change only
//   inside the table's section (re-entrant).  The unlock thread only tries
//   to enter it; what it reads before trying (idle mark, lock-file level,
//   release tick) is atomic.
// - The lock-file level never falls below what the depths need (2 while the
//   write depth is above 0, else 1 while the read depth is above 0); it may
//   stay above it until SyncFileLock runs.
// - Every record operation holds the write lock from its start to its end,
//   and a transaction keeps it until commit or rollback.
// - A failed open leaves the table closed: no file open, no lock held, no
//   lock file.
// - Paths are engine names (Windows-1252) as the file systems take them.
//
// Statuses are 16-bit: 0 or positive for success, -n for engine error n,
// recorded in the services first; -9999 means the error of an inner
// operation stands.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/fulltext/VlnFulltextIndex.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnBlobFile.h"
#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnLocks.h"
#include "engine/storage/VlnRedoLog.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCriticalSection.h"
#include "foundation/hvObjectList.h"

class ThvFileSystem;
class TVlnEncryption;

// Index slots 0 to 50.
constexpr int kVlnTableIndexSlots = 51;

// Order numbers that name no index.
constexpr int kVlnOrderMark = -2;      // "Markierung"
constexpr int kVlnOrderRecordNo = -1;  // "Nummer"

// How a table has the session open another table by name (a foreign key's
// parent table, a full-text dictionary) when it is not open yet: tolerant
// mode as in DoOpen, the open flags to use, whether the table's related
// tables are opened with it, whether write rights are kept.  The slot
// (above 0), or 0 or a negative status with the error recorded.
using TVlnTableOpenHook = std::function<int(const std::string& tableName, int32_t mode, uint16_t openFlags,
                                            bool withRelated, bool keepWriteRights)>;

class TVlnTable final : public TVlnRelation {
 public:
  // ================================================================================
  // Files and life cycle (VlnTable.cpp)
  // ================================================================================

  // No files, no lock file, no journal; system index slots -1.
  explicit TVlnTable(TVlnServices* services);
  // Closes the table when it is open, then frees what it owns.
  ~TVlnTable() override;

  // Makes the data, memo and blob file objects for the table's directory and
  // sets the data file's format level (before a create).
  void SetFileLevel(int16_t level);
  // The table key the data file stores at create.
  void SetTableKeyDescriptor(const TVlnShortKeyDescriptor& descriptor);
  // One client storage per file on that file system; the data file reports
  // its errors to the services.
  void CreateDataFileObject(ThvFileSystem* fileSystem);
  // Whether the table is made, emptied and deleted without syncs and
  // without looking for other processes' journals and marks (TransientIn
  // of its data file's file system).
  bool IsTransient();
  // Creates every file of the table and leaves none open.  0 or a negative
  // status.
  int16_t CreateFiles(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys);
  // mode != 0: tolerant (missing memo or blob file, language driver and
  // foreign keys do not fail the open).
  int16_t DoOpen(int32_t mode) override;                                              // 16
  // Also gives the record-id column the text of the table key the data file
  // keeps.
  void AnalyzeColumns() override;                                                     // 17
  int16_t DoClose() override;                                                         // 18
  int16_t ResetName() override;                                                       // 35
  int16_t AfterCreate() override;                                                     // 37
  // Carries every file of the table to the new table name and reopens it; 0.
  int16_t RenameFiles(const std::string& newTableName);
  // Column definitions from the data file's field descriptors.
  void LoadColumnDefs();
  // 0, or a negative status (with the error recorded); creationRefused,
  // when given, tells whether the lock file could not be made at all.
  int16_t OpenLockFile(bool* creationRefused = nullptr);
  // Ends with the path delimiter.
  std::string StorageDirectory();
  // The lock file's and change log's base (directory included).
  std::string SideFileBasePath();
  // The journal's base.
  std::string SideFileBaseName();
  // The section is re-entrant: the thread that holds it (a record
  // operation holds it across its steps) enters again by counting alone,
  // so the locks an operation's index steps take cost no mutex.
  void EnterSection() {
    const std::thread::id self = std::this_thread::get_id();
    if (sectionOwner_.load(std::memory_order_relaxed) == self) {
      ++sectionDepth_;
      return;
    }
    sectionMutex_.lock();
    sectionOwner_.store(self, std::memory_order_relaxed);
    sectionDepth_ = 1;
  }
  void LeaveSection() {
    if (--sectionDepth_ > 0) return;
    sectionOwner_.store(std::thread::id(), std::memory_order_relaxed);
    sectionMutex_.unlock();
  }
  bool TryEnterSection() {
    const std::thread::id self = std::this_thread::get_id();
    if (sectionOwner_.load(std::memory_order_relaxed) == self) {
      ++sectionDepth_;
      return true;
    }
    if (!sectionMutex_.try_lock()) return false;
    sectionOwner_.store(self, std::memory_order_relaxed);
    sectionDepth_ = 1;
    return true;
  }
  // The lock file's table-usage record; without one: user count 1.
  void GetUsageInfo(TVlnTableUsage& usage);

  // Relation answers of the table itself.
  void GetDirectory(int nameKind, std::string& directory) override;                   // 1
  TVlnEncryption* GetEncryption() override;                                           // 2
  bool IsOpen() override;                                                             // 3
  bool IsReadOnly() override;                                                         // 4
  bool IsExclusive() override;                                                        // 5
  void GetFileName(std::string& fileName) override;                                   // 6
  void GetTableName(std::string& tableName) override;                                 // 7
  int16_t GetLevel() override;                                                        // 8
  int32_t GetRecordSize() override { return dataFile_ ? dataFile_->RecordLength() : 0; }  // 9
  int32_t GetRecordCount() override;                                                  // 10
  int32_t GetCheckCount() override;                                                   // 11
  TVlnCheckDef* GetCheck(int32_t n) override;                                         // 12
  int32_t GetForeignKeyCount() override;                                              // 13
  TVlnForeignKeyDef* GetForeignKey(int32_t n) override;                               // 14
  ThvFileSystem* GetFileSystem(int nameKind) override;                                // 27
  int16_t GetStorageDirectory(std::string& directory) override;                       // 41
  int16_t GetColumnSource(int column, std::string& tableName, std::string& columnName) override;  // 42
  int32_t GetCapacity() override;                                                     // 43
  int FindColumnByName(const std::string& name) override;                             // 45
  int16_t GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) override;              // 46
  int32_t FirstRecordNo() override;                                                   // 51
  int32_t NextRecordNo(int32_t n) override;                                           // 52
  int32_t PriorRecordNo(int32_t n) override;                                          // 53
  int32_t LastRecordNo() override;                                                    // 54
  int GetUserCount() override;                                                        // 71

  // ================================================================================
  // Records and index maintenance (VlnTableRecords.cpp)
  // ================================================================================

  int16_t ReadRecord(int32_t n, uint8_t* record) override;                            // 58
  int16_t InitRecord(uint8_t* record) override;                                       // 59
  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList* pending) override;          // 60
  // Whether AppendHeldRecord may take this table's appends: a table that
  // only its own session sees (transient), outside a transaction, writable,
  // and with nothing an append tests or calculates besides unique keys (no
  // check rule, calculation or default, foreign key or full-text index),
  // with the write lock held by the caller.
  bool TakesHeldAppends();
  // AppendRecord of a record with nothing pending, for such a table filled
  // row by row under the write lock its filler holds for the whole fill (a
  // statement's temporary result): the same keys, unique tests and record,
  // without the lock, the rules and the journal per row.
  int32_t AppendHeldRecord(uint8_t* record);
  int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, TVlnBlobDataList* pending,
                       int32_t n) override;                                           // 61
  int16_t DeleteRecord(const uint8_t* image, int32_t n) override;                     // 62
  int16_t DeleteAllRecords() override;                                                // 38
  int16_t CalculateRecord(uint8_t* record, uint8_t kinds) override;                   // 63
  int16_t AssignAutoIncValue(uint8_t* record) override;                               // 55
  int16_t NoteAutoIncValue(const uint8_t* record) override;                           // 56
  int16_t ReturnAutoIncValue(int32_t value) override;                                 // 57
  int32_t GetNextAutoIncValue() override;                                             // 64
  int16_t WriteMemoText(uint8_t* record, int column, const std::string& text) override;           // 65
  int16_t WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) override;  // 66
  int16_t WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) override;    // 67
  int16_t ReadMemoText(int column, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks,
                       std::string& text) override;                                   // 30
  int16_t ReadBlobData(int column, int32_t blockRef, std::vector<uint8_t>& data) override;        // 32
  int16_t ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) override;          // 33
  int32_t GetMemoSize(int column, int32_t blockRef) override;                         // 29
  int32_t GetBlobSize(int column, int32_t blockRef) override;                         // 28
  uint16_t GetBlobFormatTag(int column, int32_t blockRef) override;                   // 31
  int16_t GetTextById(int32_t autoNumber, std::u16string& text) override;             // 68

  // Tests and index upkeep inside the table; statuses.  The index steps of
  // each run inside the table's section.  For a modify, stored is the record
  // as it stands: a unique index whose key it leaves as it was needs no
  // probe (the index holds that key for record n alone).
  int16_t CheckUniqueKeys(const uint8_t* record, int32_t n, const uint8_t* stored = nullptr);
  int16_t CheckConstraints(const uint8_t* record);
  int16_t CheckForeignKeys(const uint8_t* record);
  int16_t InsertKeys(const uint8_t* record, int32_t n);
  int16_t UpdateKeys(const uint8_t* newRecord, const uint8_t* oldRecord, int32_t n);
  // Whether the key has only plain column parts whose bytes are the same in
  // both records (of recordSize bytes), so that both records give the same key.
  bool KeyColumnsUnchanged(TVlnIndexFile& index, const uint8_t* a, const uint8_t* b, int32_t recordSize);
  // Finds the bytes of index's plain key columns for KeyColumnsUnchanged.
  void FindPlainColumnBytes(TVlnIndexFile& index);
  // Writes the pending memo and blob contents; their references go into the
  // record.
  int16_t WritePendingBlobs(uint8_t* record, const TVlnBlobDataList* pending);
  // One entry per column; an entry carries its column's current contents
  // when the column is wanted (full-text columns only / pending columns
  // only), else index 0.
  void CollectBlobData(const uint8_t* record, bool fulltextColumnsOnly, TVlnBlobDataList& list,
                       const TVlnBlobDataList* pending, bool pendingOnly);
  // The texts of the record's full-text-indexed columns (memo, blob and
  // wide-memo columns with empty texts).
  void ReadRecordBlobData(const uint8_t* record, TVlnBlobDataList& list);
  // kind 0 append, 1 modify, 2 delete; only while a transaction runs.
  void JournalRecord(uint8_t kind, int32_t n, const TVlnBlobDataList* collected, const uint8_t* image);

  // Full-text upkeep of record operations.
  void IndexRecordFulltext(const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n);
  void ReindexRecordFulltext(const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n);
  void FlushFulltextIndexes();
  void SetFulltextRecordLimit(int32_t n);
  void ClearFulltextBuffers();

  // Under the write lock: 0 or the lock's status.
  int16_t SetAutoIncCounter(int32_t n);
  // The counter after the highest auto-number in sys_Inr.
  void ResetAutoIncCounter();

  // ================================================================================
  // Locks, change detection and transactions (VlnTableLocks.cpp)
  // ================================================================================

  int16_t TryReadLock() override;                                                     // 75
  int16_t TryWriteLock() override;                                                    // 76
  int16_t ShareLock() override;                                                       // 77
  int16_t ReadLock() override;                                                        // 78
  int16_t WriteLock() override;                                                       // 79
  void ReleaseReadLock() override;                                                    // 80
  int16_t ReleaseWriteLock() override;                                                // 81
  int16_t ReleaseShareLock() override;                                                // 82
  // -105 when another listener of the process or another session holds the
  // record.
  int16_t LockRecord(int32_t n, IRelationListener* listener) override;                // 83
  int16_t RenameRecordLock(int32_t oldNo, int32_t newNo) override;                    // 84
  int16_t UnlockRecord(int32_t n) override;                                           // 85
  // 0 when nobody (another listener of the process, another session) holds
  // record n, else LockRecord's status; as a LockRecord given back at once,
  // without the lock file's claim while a held lock or the statement's
  // claims already answer.
  int16_t CheckRecordFree(int32_t n);
  // A write statement's rows, between Begin and End with the write lock
  // held: the claims other sessions hold on the table's records are read
  // once at Begin, and a record none of them claimed is locked without the
  // lock file.  No other session reads a record before the write lock goes,
  // so a claim taken meanwhile meets the record as the statement left it;
  // a record claimed at Begin waits and fails as it always did.  Begin
  // without the write lock changes nothing.
  void BeginStatementRecordLocks();
  void EndStatementRecordLocks();
  // A record operation (an append, a change, a delete) under the write lock,
  // between Begin and End: outside a transaction no spill is made at the
  // releases of its index steps, which would write its keys without its
  // record; the release that ends the operation makes it.  Operations nest.
  void BeginRecordOperation();
  void EndRecordOperation();
  // The write lock and a record operation together, as one operation's own
  // bracket; nested tells End whether Begin found the lock held already.
  int16_t BeginWriteOperation(bool& nested);
  void EndWriteOperation(bool nested);
  int GetReadLockDepth() override;                                                    // 72
  int GetWriteLockDepth() override;                                                   // 73
  int CheckForeignChanges() override;                                                 // 74
  int16_t Resynchronize(int32_t reserved, int32_t publishedIndexCount, int64_t changeCounter) override;  // 86
  // Grows whenever the records may have changed: at every write lock taken
  // (also a nested one), a catch-up with other processes' changes and an
  // undone transaction.  Equal stamps: the records read the same as before.
  uint64_t ChangeStamp() const { return changeStamp_; }
  // How often the tables of this process gave their lock to a session of
  // another process that waited for it.
  static uint64_t HandOvers() { return handOvers_.load(std::memory_order_relaxed); }
  // 0 or -3; a failure stays pending for the next write lock.
  int16_t Flush() override;                                                           // 39
  int16_t DiscardChanges() override;                                                  // 40
  // For a table built whole before anyone may use it (a restructure's new
  // table): in a single-file database its flushes leave their pages to one
  // commit of the builder's at the end, instead of each committing (a
  // commit of the single file puts it on disk, a few syncs each).  A
  // failed commit that takes the pages back meanwhile shows in the single
  // file's undone count, which the builder compares around the build, and
  // fails every later flush of this table.  Hard flushes still commit.
  void LeaveCommitsToBuilder();

  // The lock operations behind the slots; wait: let the lock file retry.
  int16_t AcquireReadLock(bool wait);
  int16_t AcquireWriteLock(bool wait);
  int16_t AcquireShareLock();
  // Called by the unlock thread with the current tick count.
  void IdleUnlock(uint32_t now);
  // Lowers the lock-file lock to what the depths need.
  void SyncFileLock();
  // The journal of the running transaction (first write lock).
  void StartJournal();
  // Commit: 0.
  int16_t EndJournal();
  // Rollback: 0 or the first failure.
  int16_t RollbackJournal();
  // Undoes a journal that a dead session left behind.
  void RecoverJournal();
  // A directory table's emptying leaves a mark beside its files (".tem", a
  // relation table's ".rem"), on disk before any record goes and removed
  // once the emptied indexes are on disk: emptying writes no journal, so a
  // process that died in between leaves records gone beside index entries
  // of them.  An open that finds the mark rebuilds every index from the
  // records and removes it; raises EVlnEngine when it cannot.  A session
  // that has the table open already does the same at a fresh lock after
  // another session's change (RecoverAfterFreshLock).
  void FinishAbandonedEmptying();
  // True when another session's emptying mark stands (not this session's
  // own, which its next flush that works removes).
  bool ForeignEmptyingMarkExists();
  // The rebuild of FinishAbandonedEmptying, with the exclusive lock held:
  // the mark looked for again, the indexes built from the records and put
  // on disk, the mark removed.  forgetCaches: the pages this process cached
  // before the emptying are read again first.  Raises EVlnEngine.
  void FinishEmptyingHoldingTheLock(bool forgetCaches);
  void StampUse();
  void ClearIdleMark();
  bool ChangedSinceSync();

  // ================================================================================
  // Index slots, index list and full-text indexes (VlnTableIndexes.cpp)
  // ================================================================================

  // Slots for the candidate keys, sys_Inr, sys_Id, link columns and foreign
  // keys, at open and at create.
  void AssignKeyIndexes(TVlnNamedDefs* candidateKeys);
  int16_t OpenIndex(int slot, const std::string& name) override;                      // 23
  // Frees the slot's object and moves the slots above it down by one.
  void CloseIndex(int slot) override;                                                 // 24
  TVlnIndexFile* GetIndex(int slot) override {                                        // 21
    return slot >= 0 && slot < kVlnTableIndexSlots ? indexSlots_[static_cast<size_t>(slot)].get() : nullptr;
  }
  void CloseIndexFiles();
  // Opens the indexes and notes the full-text indexes the data file lists.
  void ReloadIndexList();
  // The data file's status.
  int16_t RewriteIndexList();
  void PublishIndexList() override;                                                   // 26
  void NotifyIndexChanged(int slot) override;                                         // 15
  // The new index's slot, or a negative status.
  int16_t CreateIndex(const std::string& name, const std::u16string& definition, const TVlnProgress& progress,
                      int32_t capacity, bool unique);
  // 0, MayDropIndex's refusal, or the lock's status when the share or write
  // lock is refused.
  int16_t DeleteIndex(int slot);
  // 0, -3, or the lock's status when the share or write lock is refused.
  int16_t RenameIndex(int slot, const std::string& newName);
  // 0, minus the regeneration's status, or 13 (not negated) for a slot that
  // is neither sys_Inr nor sys_Id.
  int16_t ResetSystemIndex(int slot, bool extraPart);
  int16_t RebuildIndexes(const TVlnProgress& progress);
  // Builds one index again from the records; the status.
  int16_t RebuildIndex(int slot, const TVlnProgress& progress);
  int16_t IndexFirst(int slot, uint8_t* key) override;                                // 47
  int16_t IndexNext(int slot, uint8_t* key) override;                                 // 48
  int16_t IndexLast(int slot, uint8_t* key) override;                                 // 49
  int16_t IndexPrior(int slot, uint8_t* key) override;                                // 50
  // kVlnOrderMark, kVlnOrderRecordNo, else the index number by name.
  int OrderNoByName(const std::string& name);
  // A new key definition of the primary index, kind 1.
  std::unique_ptr<TVlnCandidateKeyDef> GetPrimaryKeyDef();
  bool HasPrimaryKey();

  // Full-text indexes, numbered from 1; an entry may be empty after a removal.
  int AddFulltextIndexEntry(const std::string& name);
  // The entry number, or a negative status.
  int16_t AddFulltextIndex(const std::string& name, const std::string& columnList, const TVlnProgress& progress,
                           const std::string& dictionaryTable);
  // 0, -18 or -32.
  int16_t CreateFulltextIndex(const std::string& name, const std::string& columnList,
                              const TVlnProgress& progress, const std::string& dictionaryTable);
  int16_t DeleteFulltextIndex(int n);
  bool EnsureFulltextIndexOpen(int n);
  int16_t OpenFulltextIndex(int n);
  int16_t OpenFulltextDictionary(int n);
  // 0 or -14.
  int16_t ResolveFulltextColumns(int n);
  int16_t BuildFulltextIndex(int n, const TVlnProgress& progress);
  int16_t RebuildAllFulltextIndexes();
  // Opens every full-text index and takes its dictionary's write lock, so
  // that a rebuild after it cannot be refused half-way: 0 with the indexes
  // whose dictionaries are held in `held`, or the first failure's status
  // with nothing held.
  int16_t LockFulltextDictionaries(std::vector<TVlnFulltextIndex*>& held);
  static void ReleaseFulltextDictionaries(std::vector<TVlnFulltextIndex*>& held);
  // nullptr outside 1..count and for an empty entry.
  TVlnFulltextIndex* GetFulltextIndex(int n);
  int GetFulltextIndexCount();
  int FindFulltextIndex(const std::string& name) override;                            // 69
  int16_t FulltextSearch(const std::string& indexName, const std::u16string& query, TVlnFulltextResult& result,
                         int mode, int32_t reserved) override;                        // 70

  // ================================================================================
  // Integrity check (VlnTableIntegrity.cpp)
  // ================================================================================

  // Writes one row per finding into result (columns TableName, ObjectType,
  // ObjectName, Severity, Description); without result it only walks.
  // Changes nothing of the table.  0, or the read lock's failure.
  int16_t CheckIntegrity(TVlnRelation* result) override;                              // 34
  // The chains of the memo (column type 7) or blob file (11: blob and wide
  // memo columns) against the records and the free list.  1 when it found
  // anything to report, else 0.
  int16_t CheckSideFile(TVlnRelation* result, int columnType, TVlnBlockedBinaryFile* file);
  // Appends one finding to result: the append's result, 0 without result.
  int32_t AddCheckFinding(const std::string& tableName, int objectType, uint8_t* record, TVlnRelation* result,
                          const std::string& description, int severity, const std::string& objectName);

  // ================================================================================
  // Commit over several tables (VlnTableCommit.cpp)
  // ================================================================================

  // With a journal: every page of the transaction written and on disk, the
  // journal kept, and a commit link beside the journal naming the
  // session's commit mark (an absolute path on the OS file system), on
  // disk too.  0, or -3 (recorded; the link is gone again).
  int16_t PrepareCommit(const std::string& markPath);
  // The commit link's name on the journal's file system.
  std::string CommitLinkFileName();
  // A commit link is there and the mark it names is complete (it lists
  // this link): the journal beside it belongs to a committed transaction.
  // An empty or unreadable mark is one its session died while writing.
  bool CommittedByMark();
  // Deletes the commit link when there is one: true when none is left.  A
  // look-up or delete the single file's lock refuses raises the lock error.
  bool RemoveCommitLink();
  bool HasJournal() const { return journal_ != nullptr; }
  // The write lock is held only for the running transaction.
  bool WriteLockKept() const { return writeLockKept_; }

  // ================================================================================
  // Set by the session; state for the session and for tests
  // ================================================================================

  // Full path of the data file (directory, name, extension); set before the
  // table is opened or created.
  std::string FilePath;
  // Password, ";", numeric key; handed to the data file at open.
  std::u16string Password;
  TVlnTableOpenHook OpenTableHook;

  uint8_t LockFileLevel() const { return lockFileLevel_.load(); }
  int32_t ShareDepth() const { return shareDepth_; }
  int32_t RecordLockCount() const { return recordLockCount_; }
  int16_t PendingFlushError() const { return pendingFlushError_; }
  bool IdleMark() const { return idleMark_.load(); }
  bool IsRollingBack() const { return rollingBack_; }
  TVlnRedoLog* Journal() const { return journal_.get(); }
  TVlnLockFile* LockFile() const { return lockFile_.get(); }
  TVlnDataFile1* DataFile() const { return dataFile_.get(); }
  TVlnMemoFile* MemoFile() const { return memoFile_.get(); }
  TVlnBlobFile* BlobFile() const { return blobFile_.get(); }

 private:
  // Each implementation file adds its own private helpers under its heading,
  // so that the files' changes to this header never meet.

  // --- helpers of VlnTable.cpp ---
  // The session's folder of temporary indexes; empty without one.
  std::string TemporaryIndexDirectory();
  // Closes and frees memo, blob, index, full-text, data and lock file
  // objects; safe on a table that holds none.
  int16_t ReleaseFiles();
  int16_t CloseLockFile();
  // Raises 187 when a writable table has rules it cannot apply (rulesMissing:
  // a check constraint without its condition object).
  void RefuseWritingWithoutRules(bool rulesMissing);
  // The index, parent table and parent index of every foreign key: 0, -9999
  // or a negative status with the error recorded.
  int16_t ResolveForeignKeys(int32_t mode);

  // --- helpers of VlnTableRecords.cpp ---

  // A memo or blob chain written for a record operation before the record
  // itself: the chain the record referred to and the new one.
  struct TBlobChainChange {
    int column;
    int32_t oldRef;
    int32_t newRef;
  };

  // The session runs a transaction.
  bool TransactionRunning() const;
  // Records the exception's error in the services (another exception than an
  // engine one as 123): its negated number.
  int16_t RecordException(const Exception& e);
  // JournalRecord with its failure recorded: 0 or a negative status.  Called
  // before the operation changes anything.
  int16_t WriteJournalEntry(uint8_t kind, int32_t n, const TVlnBlobDataList* collected, const uint8_t* image);
  // Some full-text entry is present.
  bool HasFulltextIndexes();
  // 0, or -187 (recorded) when a calculated column or a check rule has no
  // evaluable object: a record must never be written past its rules.
  int16_t CheckRulesEvaluable();
  // The table has nothing a write calculates or tests: no column with a
  // stored calculation or default or with a calculation object, no stored
  // or loaded check rule.  The column scan is kept with the column
  // definitions it was made from (dropped when they are loaded again, at
  // every open and restructure) and trusted only while the counts of
  // columns and rules are those it saw, so that a rule given to the data
  // file later is seen on the next write.
  bool HasNoRules();
  // Forgets the kept answer of HasNoRules.
  void ForgetRuleFacts() { ruleFactsColumns_ = kNoRuleFacts; }
  // The memo file for type 7, the blob file for 11 and 19; null otherwise.
  TVlnBlockedBinaryFile* ChainFileOf(int columnType);
  // 0 with the open file of the column type, else -31 or -111 (recorded).
  int16_t UsableChainFile(int columnType, TVlnBlockedBinaryFile*& file);
  // A memo or blob file operation's result, its failure (a negative result
  // or an exception) recorded.
  int32_t ChainResult(const std::function<int32_t()>& operation);
  // Under the read lock; 0 for reference 0.
  int32_t ChainInfo(int columnType, int32_t blockRef, const std::function<int32_t()>& query);
  // Writes the column's contents into a new chain that replaces the one the
  // record refers to (slots 65 to 67).
  int16_t ReplaceChain(uint8_t* record, int column, const std::string& bytes);
  // Writes the pending contents into new chains without freeing the old
  // ones; the record gets the new references.  On failure nothing of it is
  // left (references restored, new chains freed).
  int16_t WriteBlobChains(uint8_t* record, const TVlnBlobDataList* pending, std::vector<TBlobChainChange>& changes);
  // After the record was written: the replaced chains are freed.
  void KeepBlobChains(const std::vector<TBlobChainChange>& changes);
  // After a failure: the new chains are freed, the old references restored.
  void UndoBlobChains(uint8_t* record, const std::vector<TBlobChainChange>& changes);
  // Frees the memo, blob and wide-memo chains of a deleted record; damaged
  // chains are left alone.
  void FreeRecordChains(const uint8_t* record);
  // Room for one index key: inside the object for every usual key, so that
  // a row's keys cost no allocation; on the heap only for a longer one.
  class TKeyRoom {
   public:
    // Zeroed room for length bytes; earlier contents are not kept.
    uint8_t* Reserve(size_t length) {
      uint8_t* data = inline_.data();
      if (length > inline_.size()) {
        heap_.assign(length, 0);
        data = heap_.data();
      }
      std::memset(data, 0, length);
      length_ = length;
      data_ = data;
      return data;
    }
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Length() const { return length_; }
    bool SameBytes(const TKeyRoom& other) const {
      return length_ == other.length_ && std::memcmp(data_, other.data_, length_) == 0;
    }

   private:
    std::array<uint8_t, 256> inline_;
    std::vector<uint8_t> heap_;
    uint8_t* data_ = inline_.data();
    size_t length_ = 0;
  };
  // The index's key of the record for number n, in room of the key's
  // length; returns the key.
  uint8_t* IndexKeyOf(TVlnIndexFile& index, const uint8_t* record, int32_t n, TKeyRoom& room);
  // The same key, copied through the index's copy plan where its parts are
  // the record's bytes as they are: for a delete's and a move's keys, where
  // each row would otherwise look up every part's column again.
  uint8_t* CopyKeyOf(TVlnIndexFile& index, const uint8_t* record, int32_t n, TKeyRoom& room);
  // Inserts (or removes) the record's key for n in every index that opens;
  // on a failure the indexes already changed are put back and the result is
  // -4 (or -5).
  // mayWait: keys of indexes that are not unique may wait (KeysMayWait).
  int16_t ChangeAllKeys(const uint8_t* record, int32_t n, bool insert, bool mayWait = false);
  // Refuses an append the data file has no room for (vleCapacityReached),
  // reported; inside the section.
  int32_t CheckCanAppend();
  // An append's keys may wait to go in sorted with the transaction's others.
  bool KeysMayWait() const;
  // Moves the keys and words of record `from` (its image) to number `to`;
  // failures are recorded but do not stop the other indexes.
  void MoveRecordKeys(const uint8_t* image, int32_t from, int32_t to);
  // Removes the words added for an append that did not happen.
  void UnindexRecordFulltext(const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n);
  // Records a memo or blob file's failure with the table name.
  int16_t RecordChainError(int32_t status);
  // ReadRecord's read under a lock already held.
  int16_t ReadHeldRecord(int32_t n, uint8_t* record);
  int16_t ReadRecordRun(int32_t first, int32_t count, uint8_t* records) override;

  // --- helpers of VlnTableLocks.cpp ---
  // After other sessions' changes: this session's temporary indexes anew.
  void RebuildTemporaryIndexes();
  // A deleted record's gap filled by record `from`: other sessions' claims
  // follow it and the change log tells them; inside a write statement the
  // move waits in pendingMoves_.  Failures are recorded, not answered: the
  // delete itself is done.
  void PublishRecordMove(int32_t from, int32_t to);
  // Writes the waiting moves to the lock file; failures recorded.
  void PostPendingMoves();
  friend class TVlnTableUndo;
  // Holds the table's section (EnterSection/LeaveSection) for one scope.
  class SectionScope {
   public:
    explicit SectionScope(TVlnTable& table) : table_(table) { table_.EnterSection(); }
    ~SectionScope() { table_.LeaveSection(); }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

   private:
    TVlnTable& table_;
  };
  // Another session waits for the table (looked at in the lock file at most
  // once per lock wait, so that a release costs nothing while nobody
  // waits).
  bool OthersWaitForLock(uint32_t now);
  // For a waiter: the lock-file lock goes back at once, and the section is
  // held for one of the waiter's retry pauses so that it gets its turn
  // before this session takes the table again.  Counts the hand-over and
  // notes how long writing the changes for it took.
  void ReleaseEagerly();
  // What the next hand-over of the write lock is taken to cost to write.
  uint32_t HandOverEstimateMs();
  // Whether a listener of this process other than listener holds record n.
  bool HeldByOtherListener(int32_t n, const IRelationListener* listener);
  // How LockRecord answers for record n; the caller holds the section.  A
  // lock held through this table object (or no lock file) and a write
  // statement's record no other session claimed are answered without the
  // lock file; the rest are claimed there, a claimed one of a statement
  // after the record moves it has noted are posted.
  enum TRecordLockRoad { kByHeldLocks, kByStatementClaims, kByLockFile, kByLockFileAfterMoves };
  TRecordLockRoad RecordLockRoad(int32_t n) const;
  // Lets tests switch the release for waiters off.
  friend class TVlnTableLockTestAccess;
  static std::atomic<bool> releaseForWaiters_;
  static std::atomic<uint64_t> handOvers_;

  // The lock file's lock, asked first without waiting.  Before a wait the
  // process lets go of a single file it holds (its waiting writes
  // committed): the session that holds the table may need the single file
  // before it can give the table back.
  bool LockFileLock(int held, int wanted, bool wait);
  // Opens the lock file anew when a failed transfer broke it while the
  // table held nothing in it; raises when that fails.
  void RenewBrokenLockFile();
  // The write lock without the pending-flush test; with startJournal the
  // running transaction's journal is made.
  int16_t TakeWriteLock(bool wait, bool startJournal);
  // The journal's file name, and whether such a file exists that is not
  // this table's own journal.
  std::string JournalFileName();
  bool ForeignJournalExists();
  // Called with a lock-file lock freshly had: a journal that is not ours
  // then belongs to a session that ended inside its transaction, and is
  // undone before anybody reads the table.  0 or a negative status.
  int16_t RecoverAfterFreshLock(bool exclusive);
  // Undoes an abandoned journal while this table holds the exclusive lock.
  // Raises EVlnEngine when it cannot.
  void UndoAbandonedJournal();
  // Every index built again from the records, whatever the open rights (an
  // undo or an abandoned emptying must not leave entries of records that
  // are gone); one that cannot be built is marked broken.
  void RebuildIndexesFromRecords();
  // The emptying mark (see FinishAbandonedEmptying): made and put on disk,
  // 0 or -3; removed once the emptied indexes are on disk.
  std::string EmptyingMarkFileName();
  int16_t MarkEmptying();
  void UnmarkEmptying();
  // Puts what was written of the table's files on disk; false when the
  // system cannot, with the first file that failed named in failed.
  bool SyncFiles(std::string* failed = nullptr);
  // The file a write of the table's own files goes to, named in its errors:
  // the single file of a single-file database, else the data file.
  std::string WrittenFileName();
  // Writes every changed page; with hard also puts the files' data on disk.
  // 0 or -3 (the failure stays pending).  A spill only makes room in the
  // page cache: it writes the pages (journal first) but never syncs the
  // files of a directory database, whatever the open flags ask of a flush;
  // the flush that ends the operation or the transaction puts them on disk.
  // In a single-file database every flush that wrote anything ends with a
  // commit of the single file; a spill leaves its pages to the file's next
  // commit while this process holds the file's write lock (the single
  // file's journal undoes them after a crash) and is noted in
  // spillUndoneMark_.
  enum class FlushMode { Normal, Spill };
  int16_t FlushFiles(bool hard, FlushMode mode = FlushMode::Normal);
  // The spill the cache asked for, when it asked (ReleaseWriteLock's, and
  // a held append's between its rows): the flush's status, else 0.
  int16_t SpillWhenAsked(bool inTransaction);
  // A failed commit of the single file (another table's, the idle one's)
  // took back the pages a spill of this table left waiting there: one
  // compare while none waits.
  bool WaitingSpillTakenBack();
  // Answers that take-back: the caches dropped and the file read as its
  // last commit, a transaction left to be rolled back only, and the loss
  // reported as the single file's write error, which stays pending for the
  // next write lock until a flush works.  Always -vleWriteError.
  int16_t AnswerTakenBackSpill();
  // Drops every cached page and block-file header, so that the next access
  // reads the files as they are.
  void ForgetFileCaches();
  // After the single file took back a flush of this table: its caches
  // dropped and the record count read again; false while the file cannot
  // be read.
  bool RereadAfterUndo();
  // Commit and rollback end alike: everything written and on disk, then the
  // journal goes.  0 or -3 (the journal then stays).
  int16_t FinishJournal();
  // The paged files' growth in the running transaction, which a dead
  // session's journal undoes without reading it, needs no originals in a
  // storage's own journal (on), or needs them again (off).
  void SetTailsUnjournaled(bool on);
  // A full-text index's file opened or made while the transaction's journal
  // runs is guarded like the files named when it began.
  void GuardFulltextFile(TVlnFulltextIndex& index);

  // The single file's count of undone changes when this table's first spill
  // since its last commit left its pages uncommitted; -1 when none waits.
  // Another count means a failed commit of another table may have taken
  // them back, and this table can no longer vouch for its files.
  int64_t spillUndoneMark_ = -1;
  // Record operations under way (BeginRecordOperation).
  int recordOperations_ = 0;
  // The single file's count of undone changes when LeaveCommitsToBuilder
  // was called; -1 when every flush commits.
  int64_t builderUndoneMark_ = -1;
  // The single file took back pages of the running transaction: it can only
  // be rolled back, and every flush that would commit it fails.
  bool transactionLost_ = false;
  bool writeLockKept_ = false;     // the write depth was raised to keep the lock for the transaction
  bool recoveryPending_ = false;   // a clean-up found a dead session: look for its journal
  bool cachesUndone_ = false;      // the single file took back a flush: caches to be read again
  bool changesUnwritten_ = false;  // a flush failed and its changes wait in the caches to be written again
  bool idleFlush_ = false;         // the unlock thread's flush runs: nobody hears of its failure
  bool journalLeft_ = false;       // pendingFlushError_ is a failed commit or rollback whose journal stayed
  bool emptyingMarked_ = false;    // this table's own emptying mark stands: the next flush that works removes it
  bool recovering_ = false;        // an abandoned journal is being undone
  bool resynchronizing_ = false;   // Resynchronize is running
  // HasNoRules: the column count its scan found no rule in, or kNoRuleFacts.
  static constexpr size_t kNoRuleFacts = static_cast<size_t>(-1);
  size_t ruleFactsColumns_ = kNoRuleFacts;

  // --- helpers of VlnTableIndexes.cpp ---
  // DeleteIndex under the share lock: 0 or the write lock's status.
  int16_t DeleteIndexFile(int slot);
  // RenameIndex under the share lock: 0, -3 or the write lock's status.
  int16_t RenameIndexFile(int slot, const std::string& newName);
  // "${a},${b}" from column names (a leading "$" dropped).
  static std::u16string FieldListDefinition(const std::vector<std::string>& names);
  // The next slot with an index of that name and descriptor; raises 67 when
  // no slot is left.
  int AddKeyIndex(const std::string& name, const TVlnKeyDescriptor& descriptor);
  // Directory of the data file, table name, "!", name, ".ift".
  std::string FulltextFileName(const std::string& name);
  // Frees entry n, leaving it empty (trailing empty entries go).
  void RemoveFulltextEntry(int n);
  // The session slot of an open table of that name, else the one the
  // session opens for a full-text dictionary; 0 or negative when none.
  int DictionarySlot(const std::string& tableName, bool withRelated);

  // --- helpers of VlnTableIntegrity.cpp ---
  // Opens the index in the slot for the check without rebuilding it.
  bool OpenIndexForCheck(int slot);
  void CheckIndex(int slot, TVlnRelation* result, uint8_t* record);

  // --- fields, in the table's order after those of the relation ---
  TVlnNamedDefs checks_;                    // TVlnCheckDef, rebuilt at open from the data file
  TVlnNamedDefs foreignKeys_;               // TVlnForeignKeyDef, filled by the data file (or at create)
  ThvObjectList fulltextIndexes_{true};     // TVlnFulltextIndex, entry n at n - 1; may hold empty entries
  std::unique_ptr<TVlnRedoLog> journal_;    // while a transaction runs on this table
  uint64_t journalSerial_ = 0;              // counts the journals made, so that each has its own number
  uint64_t changeStamp_ = 0;                // see ChangeStamp
  bool rollingBack_ = false;                // journal being undone: no checks, no integrity callbacks
  int32_t flushCount_ = 0;                  // flushes since the last hard flush
  std::array<std::unique_ptr<TVlnIndexFile>, kVlnTableIndexSlots> indexSlots_;  // open index objects
  int32_t recordLockCount_ = 0;             // record locks held through this table object
  bool statementRecordLocks_ = false;       // between Begin and EndStatementRecordLocks
  std::vector<int32_t> othersClaims_;       // what other sessions claimed at Begin, following record moves
  // The statement's record moves not yet in the lock file: claims renamed
  // and the change log written at the statement's end (or when many wait),
  // always before the exclusive lock goes.
  std::vector<TVlnLockFile::TRecordMove> pendingMoves_;
  int32_t statementLockCount_ = 0;          // record locks of the statement, none in the lock file
  // The section: guards files and lock state.  Only the owning thread
  // ever finds its own id in sectionOwner_, so a relaxed look suffices.
  std::mutex sectionMutex_;
  std::atomic<std::thread::id> sectionOwner_{};
  int32_t sectionDepth_ = 0;                // nesting count of the owning thread
  std::unique_ptr<TVlnLockFile> lockFile_;  // none with flag 0x100 or 0x400
  int32_t readDepth_ = 0;                   // lock nesting of this table object
  int32_t writeDepth_ = 0;
  int32_t shareDepth_ = 0;
  std::atomic<uint8_t> lockFileLevel_{0};   // held in the lock file: 0 none, 1 shared, 2 exclusive
  std::atomic<bool> idleMark_{false};       // the unlock thread may release the lock-file lock
  std::atomic<uint32_t> releaseTick_{0};    // tick count of the last lock release
  bool syncFailed_ = false;                 // a hard flush failed: pendingFlushError_ stays until an undo
  uint32_t waitCheckTick_ = 0;              // tick count of the last look for waiting sessions
  uint32_t handOverMs_ = 0;                 // how long the last hand-over of the write lock took to write
  uint32_t keepMs_ = 0;                     // how long the write lock just had is kept from waiters
  int16_t pendingFlushError_ = 0;           // error number of a failed flush, reported by the next write lock
  std::string pendingFlushFile_;            // the file that failed it
  std::unique_ptr<TVlnMemoFile> memoFile_;
  std::unique_ptr<TVlnBlobFile> blobFile_;  // wide memos live here too
  std::unique_ptr<TVlnDataFile1> dataFile_;
};

// In the header: the loops of a row's change ask it of every index.
inline bool TVlnTable::KeyColumnsUnchanged(TVlnIndexFile& index, const uint8_t* a, const uint8_t* b,
                                           int32_t recordSize) {
  const TVlnIndexFile::TPlainColumnBytes& bytes = index.PlainColumnBytes;
  // Found once per descriptor and set of columns, not per record.
  if (bytes.ColumnsStamp != ColumnsStamp || bytes.RecordSize != recordSize) [[unlikely]]
    FindPlainColumnBytes(index);
  if (bytes.Count < 0) return false;
  for (const auto& [offset, size] : bytes.Ranges) {
    const size_t at = static_cast<size_t>(offset);
    // Whole numbers and dates, the usual key columns, as one word each.
    if (size == 4) {
      if (ThvMemory::ReadInteger(a, at) != ThvMemory::ReadInteger(b, at)) return false;
    } else if (size == 8) {
      if (ThvMemory::ReadInt64(a, at) != ThvMemory::ReadInt64(b, at)) return false;
    } else if (std::memcmp(a + at, b + at, static_cast<size_t>(size)) != 0) {
      return false;
    }
  }
  return true;
}

// A commit mark's or link's text on the file system: empty when the file
// is missing, empty, unreadable or longer than any the engine writes.
std::string VlnReadCommitFile(ThvFileSystem& fs, const std::string& name);
// Whether a commit mark's text lists the link (one line of its own).
bool VlnCommitMarkListsLink(const std::string& markText, const std::string& link);

// The integrity check's findings: object types and severities.
constexpr int kVlnCheckObjectIndex = 3;
constexpr int kVlnCheckObjectFile = 4;
constexpr int kVlnCheckWarning = 1;
constexpr int kVlnCheckError = 2;

// The name with each space turned into "_", each "^" dropped, and trailing
// "_" removed.
std::string VlnSanitizeName(const std::string& name);
// Whether some "Relation" column of the relation has a relation-table file
// name equal to the given one (without regard to case).
bool VlnHasRelationColumnTo(TVlnRelation& relation, const std::string& fileName);
