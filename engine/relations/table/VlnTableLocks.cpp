// The engine table's side of several sessions sharing one table: the read,
// write and share locks counted per table object and taken from the lock
// file only when needed (and given back lazily, by the unlock thread after
// 10 ms of idleness, or at a release when another session waits for the
// table), record locks, noticing and
// catching up with other sessions' changes through the change counter and
// the change log, flushes, and the table's part of transactions: the
// journal, commit, rollback and the recovery of a journal a dead session
// left.
//
// Invariants:
// - Depths, the lock-file level, record locks and the files change only
//   inside the table's section.  A refused lock leaves the depths as they
//   were.
// - A journal entry goes out before anything of its change is written (the
//   record operations call JournalRecord first), and the journal is put on
//   disk before any flush writes the pages it protects.  Before a
//   transaction's first entry the table's earlier changes are flushed, so
//   the disk holds the state the journal leads back to.
// - While a transaction runs, what the data, memo, blob and index files grow
//   by needs no originals in a single file's own journal (the undo of a
//   dead session's journal never reads it); every page that held something
//   before the transaction is saved there as always.
// - Commit and rollback end alike: every page written and on disk, then the
//   journal is deleted.  When that flush fails the journal stays, so the
//   transaction can still be undone.
// - Undoing a journal never relies on which of its changes reached the
//   files: it works out, from the journal alone, what every place it
//   touched held before the transaction and writes exactly that, with memo
//   and blob contents into new chains.  After a dead session's journal the
//   indexes are rebuilt from the records and the block files' free lists
//   are abandoned (their pages may come from different moments), so a
//   recovered table agrees with itself whatever subset of pages reached the
//   disk before the crash.  Every undo rebuilds the full-text indexes from
//   the records (an undo that cannot rebuild them fails and leaves its
//   journal, as one that cannot write); their files are otherwise handled
//   as the index files: put on disk by the hard flush that ends a
//   transaction, and in a single file guarded from the moment they are open
//   while the journal runs.
// - A session never waits for a lock-file lock while its process keeps a
//   single file's lock: the session holding the table may need the single
//   file before it can give the table back, so the single file's waiting
//   writes are committed and its lock given up first (as its idle thread
//   would after its pause).
// - A journal that exists while this table holds a lock-file lock and is not
//   this table's own belongs to a session that ended inside its
//   transaction (a live one keeps the exclusive lock until its journal is
//   gone); it is undone before the table is read.
// - A failed flush stays pending, and fails every write lock with -3, until
//   a later flush succeeds.  One refused because another process kept the
//   single file's lock past its retries wrote nothing: it answers the lock
//   error (-104) and its changes wait in the caches, under the table's
//   lock, for a later flush.  Every undo and rollback answers that refusal
//   alike and leaves its journal to be undone by a later lock.
// - In a single-file database all tables share the single file's commits,
//   and a commit that fails takes back everything written since the last
//   one, whichever table wrote it.  So a table's flush runs as one unit
//   (under the single file's section, which keeps its idle commit and every
//   other writer of the process out) and ends with a commit: a commit that
//   fails takes back the flush that asked for it and nothing another table
//   finished, and every commit falls between two flushes, where each table
//   agrees with itself.  A flush whose commit was taken back leaves the
//   table's caches dropped, so it reads the file as it is, and its failure
//   pending for the next write lock.
#include "engine/relations/table/VlnTable.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/session/VlnServices.h"
#include "engine/storage/VlnLockWait.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"
#include "platform/hvOSFile.h"

namespace {

// The unlock thread gives a lock back after this much idleness.
constexpr uint32_t kIdleReleaseMs = 10;
constexpr int kIdleUnlockTries = 3;
constexpr uint32_t kIdleUnlockPauseMs = 5;
// How often a session that let go for a waiter looks whether it got in.
constexpr int64_t kReleasePollMicroseconds = 100;
// Flushes between two hard flushes.
constexpr int32_t kFlushesPerHardFlush = 1000;
// A session that freshly took the write lock keeps it from waiters for as
// long as its last hand-over took to write, so that at most about half the
// time goes to hand-overs, but never longer than this share of the waits
// others give up after: of the table lock and of the single file's lock,
// which another process may want meanwhile.  Several sessions in a row may
// each keep the table that long while one waiter waits.
constexpr int64_t kKeepShareOfWait = 8;

uint32_t LongestKeepMs() {
  const int64_t tableWaitMs = static_cast<int64_t>(VlnLockWaitTime()) * VlnLockAttempts();
  const int64_t fileWaitMs =
      static_cast<int64_t>(ThvCompoundFileImpl::LockRetries()) * ThvCompoundFileImpl::kLockRetryMicroseconds / 1000;
  return static_cast<uint32_t>(std::max<int64_t>(0, std::min(tableWaitMs, fileWaitMs) / kKeepShareOfWait));
}

// Puts what the page manager wrote of the client's file on disk.
bool SyncClientStorage(TVlnClientStorage& client) {
  if (!client.IsOpen()) return true;
  TVlnPageManager& pm = client.PageManager();
  ThvLock guard(pm.Lock());
  TVlnStorage* storage = pm.Storage(client.StorageNumber());
  return !storage || storage->ReadOnly() || storage->FileSystem()->SyncFile(storage->Handle());
}

// Tells the file system under the client's file whether what the file grows
// by from now on needs its own journal's originals (see StartJournal).
void SetClientTailUnjournaled(TVlnClientStorage& client, bool on) {
  if (!client.IsOpen()) return;
  TVlnPageManager& pm = client.PageManager();
  ThvLock guard(pm.Lock());
  TVlnStorage* storage = pm.Storage(client.StorageNumber());
  if (storage && !storage->ReadOnly()) storage->FileSystem()->SetTailUnjournaled(storage->Handle(), on);
}

int64_t FileSizeOf(ThvFileSystem* fs, const std::string& name) {
  const int32_t handle = fs->OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (handle < 0) return -1;
  const int64_t size = fs->GetFileSize(handle);
  fs->CloseFile(handle);
  return size;
}

// The single file under a table's files; null in a directory database.
ThvCompoundFileImpl* SingleFileOf(ThvFileSystem* fs) {
  auto* compound = dynamic_cast<ThvCompoundFileIntf*>(fs);
  return compound ? compound->SharedFile() : nullptr;
}

// For a process about to wait for a lock another session holds, which may
// need the single file under the table's files before it can let go: the
// single file's waiting writes are committed and its lock given up (a
// directory database has nothing to let go).
void ReleaseSingleFileBeforeWait(ThvFileSystem* fs) {
  if (ThvCompoundFileImpl* single = SingleFileOf(fs)) single->ReleaseLockBeforeWait();
}

// A failure on this thread since `before` that came from another process
// keeping a single file's lock rather than from the disk.
bool SingleFileRefusedSince(uint64_t before) { return ThvCompoundFileImpl::LockRefusalsOnThisThread() != before; }

// The storages under the table's open full-text index files.
std::vector<TVlnClientStorage*> OpenFulltextStorages(TVlnTable& table) {
  std::vector<TVlnClientStorage*> storages;
  for (int n = 1; n <= table.GetFulltextIndexCount(); ++n) {
    TVlnFulltextIndex* fulltext = table.GetFulltextIndex(n);
    TVlnClientStorage* storage = fulltext && fulltext->IsOpen() ? fulltext->Storage() : nullptr;
    if (storage && storage->IsOpen()) storages.push_back(storage);
  }
  return storages;
}

bool IsBlockColumnType(int16_t type) { return type == kTypeMemo || type == kTypeBlob || type == kTypeWideMemo; }

// The blocks on a block file's free list, walked at most block-count steps.
std::unordered_set<int32_t> FreeBlocksOf(TVlnBlockedBinaryFile& file) {
  std::unordered_set<int32_t> blocks;
  std::vector<uint8_t> buffer(static_cast<size_t>(file.BlockSize()));
  int32_t block = file.FreeListHead();
  for (int32_t steps = 0; steps < file.BlockCount() && block >= 1 && block <= file.BlockCount(); ++steps) {
    if (!blocks.insert(block).second || file.ReadBlock(block, buffer.data()) != 0) break;
    block = ThvMemory::ReadInteger(buffer.data(), 0) & TVlnBlockedBinaryFile::kLinkMask;
  }
  return blocks;
}

}  // namespace

// --- undoing a journal ------------------------------------------------------------------
//
// The journal holds, per operation and in the order they ran: an append's
// record number; a modify's record image from before and the old contents
// of the memo and blob columns it changed; for a delete of record n out of
// C records first the image of record C as it stood (the record the delete
// moves into n), then the image of record n and all its memo and blob
// contents.  Read backwards, that tells what every place the transaction
// touched held before it, and how many records the table had, without
// looking at the data file at all.  A place whose memo or blob chain the
// transaction replaced or freed gets its contents back in a new chain; a
// chain it left alone is still the record's own.
class TVlnTableUndo {
 public:
  // trusted: the table's files hold exactly what the transaction wrote (a
  // live rollback); otherwise any subset of their pages may have reached the
  // disk (a dead session's journal).
  TVlnTableUndo(TVlnTable& table, TVlnRedoLog& journal, bool trusted)
      : table_(table), journal_(journal), trusted_(trusted) {}

  // Raises EVlnEngine when the journal is damaged or a write fails.
  void Run() {
    ReadEntries();
    ComputeTargets();
    if (!trusted_) ForgetCachedPages();
    Apply();
    table_.NotifyRecordsChanged();
  }

 private:
  struct Entry {
    uint8_t kind = 0;
    int32_t number = 0;
    std::vector<uint8_t> image;
    TVlnBlobDataList blobs;
  };
  // What a place held before the transaction: its record image and the
  // contents of the block columns whose chains the transaction let go.
  struct Target {
    std::vector<uint8_t> image;
    std::map<int, TVlnBlobData> contents;
  };

  [[noreturn]] void Damaged() { VlnRaiseEngineError(vleReadError, journal_.FileName()); }

  static std::map<int, TVlnBlobData> ContentsOf(const TVlnBlobDataList& blobs) {
    std::map<int, TVlnBlobData> contents;
    for (const TVlnBlobData& b : blobs) {
      if (b.kind > 0) contents[b.kind] = b;
    }
    return contents;
  }

  // Newest first.
  void ReadEntries() {
    while (journal_.ReadPrevious()) {
      entries_.push_back(Entry{journal_.Kind(), journal_.Number(), journal_.Image(), journal_.BlobData()});
    }
  }

  void ComputeTargets() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      switch (e.kind) {
        case TVlnRedoLog::rkAppend:
          // Before the append the record did not exist.
          targets_.erase(e.number);
          baseCount_ = e.number - 1;
          break;
        case TVlnRedoLog::rkModify: {
          // Columns a later operation let go keep the contents found there.
          Target before{e.image, ContentsOf(e.blobs)};
          auto later = targets_.find(e.number);
          if (later != targets_.end()) before.contents.insert(later->second.contents.begin(), later->second.contents.end());
          targets_[e.number] = std::move(before);
          break;
        }
        case TVlnRedoLog::rkDelete: {
          // The entry before it holds the record the delete moved.
          if (i + 1 >= entries_.size() || entries_[i + 1].kind != TVlnRedoLog::rkModify) Damaged();
          const Entry& moved = entries_[i + 1];
          const int32_t last = moved.number;
          if (last < e.number) Damaged();
          if (last != e.number) {
            auto at = targets_.find(e.number);
            targets_[last] = at != targets_.end() ? at->second : Target{moved.image, {}};
          }
          targets_[e.number] = Target{e.image, ContentsOf(e.blobs)};
          baseCount_ = last;
          ++i;
          break;
        }
        default:
          Damaged();
      }
    }
  }

  // A dead session's pages may stand in the cache of this process too, and
  // pages this process wrote may have been undone under it: every page is
  // read again.
  void ForgetCachedPages() {
    TVlnDataFile1& data = *table_.dataFile_;
    data.DiscardChanges();
    if (data.Refresh() < 0) VlnRaiseEngineError(vleReadError, data.FileName());
    for (TVlnBlockedBinaryFile* file : BlockFiles()) {
      file->DiscardChanges();
      file->Refresh();
      if (file->AbandonFreeList() != 0) VlnRaiseEngineError(vleWriteError, file->Storage().Name());
    }
    for (auto& index : table_.indexSlots_) {
      if (index && index->IsOpen()) {
        VlnIndexDiscardChanges(*index);
        VlnIndexReleaseCache(*index);
      }
    }
    // Rebuilt from the records afterwards, but over the tree the file holds.
    for (int n = 1; n <= table_.GetFulltextIndexCount(); ++n) {
      TVlnFulltextIndex* fulltext = table_.GetFulltextIndex(n);
      if (fulltext && fulltext->IsOpen()) {
        fulltext->DiscardChanges();
        fulltext->ReleaseCache();
      }
    }
  }

  std::vector<TVlnBlockedBinaryFile*> BlockFiles() {
    std::vector<TVlnBlockedBinaryFile*> files;
    if (table_.memoFile_ && table_.memoFile_->IsOpen()) files.push_back(table_.memoFile_.get());
    if (table_.blobFile_ && table_.blobFile_->IsOpen()) files.push_back(table_.blobFile_.get());
    return files;
  }

  TVlnBlockedBinaryFile* FileOfColumn(int column) {
    const int16_t type = table_.ColumnType(column);
    if (type == kTypeMemo) return table_.memoFile_.get();
    if (type == kTypeBlob || type == kTypeWideMemo) return table_.blobFile_.get();
    return nullptr;
  }

  // The chains a record refers to, per block file.
  void NoteChains(const uint8_t* record, std::set<std::pair<TVlnBlockedBinaryFile*, int32_t>>& chains) {
    for (int column = 1; column <= table_.ColumnCount(); ++column) {
      TVlnBlockedBinaryFile* file = FileOfColumn(column);
      if (!file) continue;
      int32_t ref = 0;
      table_.GetBlockRef(record, column, ref);
      if (ref > 0) chains.emplace(file, ref);
    }
  }

  void WriteContents(std::vector<uint8_t>& record, int column, const TVlnBlobData& content) {
    const int16_t type = table_.ColumnType(column);
    if (!IsBlockColumnType(type)) return;
    table_.PutBlockRef(record.data(), column, 0);
    int16_t status = 0;
    if (type == kTypeMemo) {
      status = table_.WriteMemoText(record.data(), column, content.text);
    } else if (type == kTypeBlob) {
      status = table_.WriteBlobData(record.data(), column, std::vector<uint8_t>(content.text.begin(), content.text.end()));
    } else {
      status = table_.WriteWideMemoText(record.data(), column, content.wideText);
    }
    if (status < 0) VlnRaiseEngineError(-status, table_.Name());
  }

  void DeleteKeys(const uint8_t* record, int32_t n) {
    for (int slot = table_.GetFirstIndexNo(); slot <= table_.GetLastIndexNo(); ++slot) {
      TVlnIndexFile* index = table_.GetIndex(slot);
      if (!index) continue;
      if (!table_.EnsureIndexOpen(slot, true)) {
        keysFailed_ = true;
        continue;
      }
      std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
      table_.BuildKey(record, index->Descriptor(), n, key.data());
      // A key that is not there (an operation that failed half-way) is fine.
      if (VlnIndexDelete(*index, key.data()) < 0) keysFailed_ = true;
    }
  }

  void Apply() {
    TVlnDataFile1& data = *table_.dataFile_;
    const size_t recordSize = static_cast<size_t>(table_.GetRecordSize());
    const int32_t count = data.RecordCount();
    const int32_t target = baseCount_ >= 0 ? baseCount_ : count;
    // Every place the table gets back must come from the journal; check
    // before anything is written.
    for (int32_t p = count + 1; p <= target; ++p) {
      if (targets_.find(p) == targets_.end()) Damaged();
    }
    for (const auto& [p, t] : targets_) {
      if (t.image.size() != recordSize) Damaged();
    }

    // What stands at the places now: keys out, chains noted.
    std::set<std::pair<TVlnBlockedBinaryFile*, int32_t>> oldChains;
    if (trusted_) {
      std::set<int32_t> places;
      for (const auto& [p, t] : targets_) {
        if (p <= std::min(count, target)) places.insert(p);
      }
      for (int32_t p = target + 1; p <= count; ++p) places.insert(p);
      std::vector<uint8_t> current(recordSize);
      for (int32_t p : places) {
        if (data.ReadRecord(p, current.data()) < 0) VlnRaiseEngineError(vleReadError, data.FileName());
        DeleteKeys(current.data(), p);
        NoteChains(current.data(), oldChains);
      }
    }

    std::vector<std::pair<int32_t, std::vector<uint8_t>>> written;
    for (const auto& [p, t] : targets_) {
      if (p > target) break;
      std::vector<uint8_t> record = t.image;
      for (const auto& [column, content] : t.contents) WriteContents(record, column, content);
      if (p <= data.RecordCount()) {
        if (data.WriteRecord(p, record.data()) < 0) VlnRaiseEngineError(vleWriteError, data.FileName());
      } else if (data.AppendRecord(record.data()) != p) {
        VlnRaiseEngineError(vleWriteError, data.FileName());
      }
      written.emplace_back(p, std::move(record));
    }
    while (data.RecordCount() > target) {
      if (data.DropLastRecord() < 0) VlnRaiseEngineError(vleWriteError, data.FileName());
    }

    if (trusted_) {
      for (const auto& [p, record] : written) {
        if (table_.InsertKeys(record.data(), p) < 0) keysFailed_ = true;
      }
      if (keysFailed_) table_.RebuildIndexesFromRecords();
      // Chains nothing refers to any more go back to their free lists; one
      // that is there already (freed by an operation that then failed) is
      // not freed twice.
      std::set<std::pair<TVlnBlockedBinaryFile*, int32_t>> kept;
      for (const auto& [p, record] : written) NoteChains(record.data(), kept);
      std::map<TVlnBlockedBinaryFile*, std::unordered_set<int32_t>> freeBlocks;
      for (const auto& chain : oldChains) {
        if (kept.count(chain)) continue;
        auto known = freeBlocks.find(chain.first);
        if (known == freeBlocks.end()) known = freeBlocks.emplace(chain.first, FreeBlocksOf(*chain.first)).first;
        if (!known->second.count(chain.second)) chain.first->FreeChain(chain.second);
      }
    } else {
      table_.RebuildIndexesFromRecords();
    }
    if (table_.GetFulltextIndexCount() > 0 && table_.RebuildAllFulltextIndexes() < 0) {
      // Not rebuilt (another session holding the dictionary, mostly), an
      // index would still answer with the undone changes: the undo fails
      // and its journal stays, so the next lock undoes it again, index and
      // all, before anything is searched.
      VlnRaiseEngineError(kVlnKeepError);
    }
  }

  TVlnTable& table_;
  TVlnRedoLog& journal_;
  bool trusted_;
  std::vector<Entry> entries_;
  std::map<int32_t, Target> targets_;
  int32_t baseCount_ = -1;  // the record count before the transaction, when an entry tells
  bool keysFailed_ = false;
};

// --- small answers ------------------------------------------------------------------------

std::atomic<bool> TVlnTable::releaseForWaiters_{true};
std::atomic<uint64_t> TVlnTable::handOvers_{0};

int TVlnTable::GetReadLockDepth() { return readDepth_; }

int TVlnTable::GetWriteLockDepth() { return writeDepth_; }

void TVlnTable::StampUse() {
  releaseTick_ = hvGetTickCount();
  idleMark_ = true;
}

void TVlnTable::ClearIdleMark() { idleMark_ = false; }

bool TVlnTable::ChangedSinceSync() {
  if (!lockFile_) return false;
  if (lockFile_->ChangeCounter() > lockFile_->CachedChangeCounter()) return true;
  // Index-name lists compared with each other: the slots also hold system
  // indexes the list leaves out.
  return dataFile_ && static_cast<int32_t>(dataFile_->IndexNames().size()) < lockFile_->IndexCount();
}

// --- table locks ----------------------------------------------------------------------------

int16_t TVlnTable::TryReadLock() { return AcquireReadLock(false); }

int16_t TVlnTable::TryWriteLock() { return AcquireWriteLock(false); }

int16_t TVlnTable::ShareLock() { return AcquireShareLock(); }

int16_t TVlnTable::ReadLock() { return AcquireReadLock(true); }

int16_t TVlnTable::WriteLock() { return AcquireWriteLock(true); }

void TVlnTable::RenewBrokenLockFile() {
  // A lock file whose transfer failed (a write error on the way to a lock)
  // has lost this session's liveness lock and refuses every lock from then
  // on.  Holding no table lock and no record claim, the table registers
  // anew, as an open would; changes others made meanwhile are read as
  // after any fresh lock.
  if (!lockFile_ || !lockFile_->IsBroken() || lockFile_->OwnClaimedValue() != 0) return;
  const uint64_t cached = lockFile_->CachedChangeCounter();
  try {
    lockFile_->Close();
  } catch (const Exception&) {
    // It is given up either way.
  }
  lockFile_.reset();
  lockFileLevel_ = 0;
  if (OpenLockFile(nullptr) < 0 || !lockFile_) VlnRaiseEngineError(vleLockError, Name());
  lockFile_->SetCachedChangeCounter(cached);
}

bool TVlnTable::LockFileLock(int held, int wanted, bool wait) {
  if (held == vlkNone) RenewBrokenLockFile();
  if (lockFile_->Lock(held, wanted, true)) return true;
  if (!wait) return false;
  ReleaseSingleFileBeforeWait(dataFile_ ? dataFile_->GetFileSystem() : nullptr);
  return lockFile_->Lock(held, wanted, false);
}

int16_t TVlnTable::AcquireReadLock(bool wait) {
  SectionScope section(*this);
  // Nested in a lock this table object holds: nothing to take or catch up.
  if ((readDepth_ > 0 || writeDepth_ > 0) && !recoveryPending_) {
    ++readDepth_;
    return 0;
  }
  bool fresh = false;
  bool changed = false;
  try {
    if (readDepth_ == 0 && writeDepth_ == 0 && lockFileLevel_ == 0) {
      if (lockFile_) {
        if (!LockFileLock(vlkNone, vlkShared, wait)) {
          ReportError(vleTableLocked, Name());
          return -vleTableLocked;
        }
        fresh = true;
        changed = ChangedSinceSync();
      }
      lockFileLevel_ = 1;
    }
  } catch (const Exception& e) {
    return RecordException(e);
  }
  if (fresh || recoveryPending_) {
    const int16_t status = RecoverAfterFreshLock(lockFileLevel_ == 2);
    if (status < 0) return status;
    changed = changed || ChangedSinceSync();
  }
  // What a read would find of a taken-back spill is the last commit, not
  // this session's table: the loss is told first.
  if (readDepth_ == 0 && writeDepth_ == 0 && WaitingSpillTakenBack()) return AnswerTakenBackSpill();
  if (readDepth_ == 0 && writeDepth_ == 0 && !RereadAfterUndo()) {
    ReportError(vleReadError, Name());
    return -vleReadError;
  }
  ++readDepth_;
  if (changed) Resynchronize(0, lockFile_->IndexCount(), static_cast<int64_t>(lockFile_->ChangeCounter()));
  return 0;
}

int16_t TVlnTable::AcquireWriteLock(bool wait) {
  {
    SectionScope section(*this);
    ++changeStamp_;
    // Nested in the write lock (an operation's index steps): nothing to
    // take, catch up with or start.
    if (writeDepth_ > 0) {
      ++writeDepth_;
      return 0;
    }
    // Until a flush has worked again, nothing more is written on top of the
    // pages that could not be.  Undoing a journal goes on: it ends with a
    // flush of its own, and the journal stays when that fails.  A lock nested
    // in one already held goes on too: the operation under way must be able
    // to finish or take back its own steps (the keys of a failed append).
    if (pendingFlushError_ != 0 && !rollingBack_ && !recovering_ && writeDepth_ == 0) {
      // A rollback that could not write its pages left its journal: undoing
      // it is that later flush (it ends with a hard flush of its own), so the
      // lock is taken for it.  Refused for good, every further transaction
      // on the table would fail until the process closes it.  A read lock
      // may have looked for the journal first and found it gone (another
      // session undid it) or finished it: the failure is settled here all
      // the same, so the journal is looked for again.
      if (recoveryPending_ || journalLeft_) {
        recoveryPending_ = true;
        const int16_t status = TakeWriteLock(wait, false);
        if (status < 0) return status;
        --writeDepth_;
        // Gone, whoever undid it (this lock, or another session before it):
        // the files are back where the transaction began, and its caller
        // was told when the commit or rollback failed.
        bool gone = false;
        try {
          gone = journalLeft_ && !recoveryPending_ && !ForeignJournalExists();
        } catch (const Exception& e) {
          return RecordException(e);
        }
        if (gone) {
          journalLeft_ = false;
          syncFailed_ = false;
          pendingFlushError_ = 0;
        }
      }
      if (pendingFlushError_ != 0) {
        ReportError(pendingFlushError_, pendingFlushFile_.empty() ? WrittenFileName() : pendingFlushFile_);
        return static_cast<int16_t>(-pendingFlushError_);
      }
    }
  }
  return TakeWriteLock(wait, true);
}

int16_t TVlnTable::TakeWriteLock(bool wait, bool startJournal) {
  SectionScope section(*this);
  bool fresh = false;
  bool taken = false;
  bool changed = false;
  if (writeDepth_ == 0 && lockFileLevel_ < 2) {
    try {
      if (lockFile_) {
        SyncFileLock();
        const int held = lockFileLevel_;
        if (!LockFileLock(held, vlkExclusive, wait)) {
          ReportError(vleTableLocked, Name());
          return -vleTableLocked;
        }
        // Upgraded from a shared lock held all along: nobody can have
        // written in between.
        fresh = held == vlkNone;
        taken = true;
        changed = ChangedSinceSync();
      }
      lockFileLevel_ = 2;
    } catch (const Exception& e) {
      return RecordException(e);
    }
  }
  if (writeDepth_ == 0 && (fresh || recoveryPending_)) {
    const int16_t status = RecoverAfterFreshLock(true);
    if (status < 0) return status;
    changed = changed || ChangedSinceSync();
  }
  if (writeDepth_ == 0 && WaitingSpillTakenBack()) return AnswerTakenBackSpill();
  if (writeDepth_ == 0 && !RereadAfterUndo()) {
    ReportError(vleReadError, Name());
    return -vleReadError;
  }
  const bool first = writeDepth_ == 0;
  ++writeDepth_;
  if (changed) Resynchronize(0, lockFile_->IndexCount(), static_cast<int64_t>(lockFile_->ChangeCounter()));
  if (first && startJournal) {
    try {
      StartJournal();
    } catch (const Exception& e) {
      --writeDepth_;
      return RecordException(e);
    }
  }
  if (taken) {
    // Others may have waited all along: the table is theirs again after
    // one lock wait of this session's work (counted from here, past the
    // catch-up with their changes), not after its first operation, so that
    // a hand-over (every other session reading what this one wrote) is paid
    // for by a lock wait's worth of operations.  A hand-over that writes a
    // lot (a single file commits with syncs) is paid for by as long a
    // stretch of work.
    waitCheckTick_ = hvGetCoarseTickCount();
    keepMs_ = std::min(HandOverEstimateMs(), LongestKeepMs());
  }
  return 0;
}

uint32_t TVlnTable::HandOverEstimateMs() {
  if (handOverMs_ > 0 || !dataFile_ || !SingleFileOf(dataFile_->GetFileSystem())) return handOverMs_;
  // None measured yet.  In a single file every hand-over commits, with a
  // sync of the journal, of the file and of the folder for each of them,
  // which outweighs a long run of appends: handing over at once would cost
  // every writer a commit more than it needs.  So the first turn is kept as
  // long as a turn may be at all, and the hand-over it ends measures what
  // the next ones are kept for.
  return LongestKeepMs();
}

int16_t TVlnTable::AcquireShareLock() {
  SectionScope section(*this);
  bool changed = false;
  bool entered = false;
  try {
    if (shareDepth_ == 0 && lockFile_) {
      if (!lockFile_->EnterIfAlone()) {
        ReportError(vleTableLocked, Name());
        return -vleTableLocked;
      }
      entered = true;
      changed = ChangedSinceSync();
    }
    ClearIdleMark();
    SyncFileLock();
  } catch (const Exception& e) {
    if (entered) lockFile_->ReleaseHeader();
    return RecordException(e);
  }
  ++shareDepth_;
  if (changed) Resynchronize(0, lockFile_->IndexCount(), static_cast<int64_t>(lockFile_->ChangeCounter()));
  return 0;
}

bool TVlnTable::OthersWaitForLock(uint32_t now) {
  if (!releaseForWaiters_ || !lockFile_ || lockFileLevel_ == 0) return false;
  // A waiter retries once per lock wait: looking more often would not let
  // it in sooner.
  const uint32_t every = std::max({1u, static_cast<uint32_t>(std::max(0, VlnLockWaitTime())), keepMs_});
  if (now - waitCheckTick_ < every) return false;
  waitCheckTick_ = now;
  keepMs_ = 0;
  return lockFile_->OthersWaiting();
}

void TVlnTable::ReleaseEagerly() {
  const uint8_t before = lockFileLevel_;
  const auto writing = std::chrono::steady_clock::now();
  try {
    SyncFileLock();
  } catch (const Exception& e) {
    RecordException(e);
  }
  if (lockFileLevel_ >= before || !lockFile_) return;
  handOvers_.fetch_add(1, std::memory_order_relaxed);
  if (before == 2) {
    const auto took = std::chrono::steady_clock::now() - writing;
    handOverMs_ = static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(took).count());
  }
  // A waiter tries again after at most its longest pause, and then needs the
  // header mutex for a moment: held off that long, this session lets it in
  // before taking the table again.  Once nobody waits any more the waiter
  // has the table (or gave up), and the pause ends there.
  using std::chrono::microseconds;
  const auto until = std::chrono::steady_clock::now() +
                     microseconds(VlnLockLongestPauseMicroseconds(VlnLockWaitTime()) + kVlnLockPauseFirst);
  try {
    while (lockFile_->OthersWaiting()) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(left, microseconds(kReleasePollMicroseconds)));
    }
  } catch (const Exception& e) {
    RecordException(e);
  }
}

void TVlnTable::ReleaseReadLock() {
  SectionScope section(*this);
  if (readDepth_ > 0) --readDepth_;
  // A nested lock gives nothing back: the outer one's release stamps the use.
  if (readDepth_ > 0) return;
  // A read lock is released once per record read: the coarse clock serves
  // both the look for waiters and the stamp the unlock thread measures
  // idleness from (a stamp a little late only keeps the lock a little longer).
  uint32_t now = hvGetCoarseTickCount();
  if (readDepth_ == 0 && writeDepth_ == 0 && OthersWaitForLock(now)) {
    ReleaseEagerly();
    now = hvGetCoarseTickCount();
  }
  releaseTick_ = now;
}

int16_t TVlnTable::ReleaseWriteLock() {
  SectionScope section(*this);
  if (writeDepth_ == 1 && lockFile_ && TransactionRunning() && !writeLockKept_) {
    // A transaction keeps the lock until it ends: the first release that
    // would give it up keeps it instead.
    ++writeDepth_;
    writeLockKept_ = true;
  } else if (writeDepth_ == 1 && journal_ && lockFile_ && !rollingBack_) {
    // The kept lock given up before the transaction ended (the table is
    // being closed): other sessions must never see half a transaction.
    RollbackJournal();
  }
  if (writeDepth_ > 0) --writeDepth_;
  if (writeDepth_ == 0) writeLockKept_ = false;
  // Changes stay in the cache until it is full of them; then they are
  // written once, journal first, as at every flush, and put on disk by the
  // flush that gives the lock up or ends the transaction.  Inside a
  // transaction only the coldest of them need go (the journal undoes any
  // part of it after a crash); outside one a spill writes the table whole,
  // so that what reaches the files is the state after an operation.
  //
  // A spill that fails is answered: outside a transaction by the next write
  // lock (the flush error stays pending); inside one the lock is kept, so
  // the transaction can no longer be committed and its end answers the
  // error (naming the file) and takes it back, instead of a later flush
  // writing the pages again unseen.
  int16_t result = 0;
  const bool inTransaction = journal_ && !rollingBack_ && !recovering_;
  // Outside a transaction the spill waits for the operation's end: a commit
  // of the single file (or a crash in a directory) may come before the next
  // one, and must not find the keys of a record that is not counted yet.
  if (inTransaction || recordOperations_ == 0) result = SpillWhenAsked(inTransaction);
  // Nested in an operation's own lock (its index steps): the operation's
  // release follows and stamps the use.
  if (writeDepth_ > (writeLockKept_ ? 1 : 0)) return result;
  // While this process goes on writing, the single file's idle pass leaves
  // a waiting spill uncommitted, as it leaves the file's own cached
  // changes: a commit per spill would journal and sync the same pages over
  // and over.  The commit comes when the writing stops (the unlock thread's
  // flush, the idle pass), at the hand-over or the close, or once another
  // process waits for the file.
  if (spillUndoneMark_ >= 0 && dataFile_) {
    if (ThvCompoundFileImpl* single = SingleFileOf(dataFile_->GetFileSystem())) single->NoteWritingGoesOn();
  }
  uint32_t now = hvGetCoarseTickCount();
  if (writeDepth_ == 0 && OthersWaitForLock(now)) {
    ReleaseEagerly();
    now = hvGetCoarseTickCount();
  }
  releaseTick_ = now;
  return result;
}

int16_t TVlnTable::SpillWhenAsked(bool inTransaction) {
  if (!VlnPageManager().TakeSpillRequest()) return 0;
  TVlnPartialSpill partial(VlnPageManager(), inTransaction);
  const int16_t result = FlushFiles(false, FlushMode::Spill);
  if (result < 0 && inTransaction) transactionLost_ = true;
  return result;
}

// The count needs no section: it changes only between a write lock taken and
// its release, on the thread that holds the lock, and only that thread's
// releases read it.  The unlock thread never looks at it (it leaves a table
// alone while a lock is held), so nothing can see it half-way.
void TVlnTable::BeginRecordOperation() { ++recordOperations_; }

void TVlnTable::EndRecordOperation() {
  if (recordOperations_ > 0) --recordOperations_;
}

// Nested in a lock held beyond the one a transaction keeps (a statement's
// lock around its rows), the operation's own lock and release would only
// count and stamp: the outer release stamps the use and hands over.  The
// depths and the stamp need no section here: only the thread that drives
// the table changes them, and the unlock thread leaves a table alone while
// a lock is held.  The depth stays: nothing between Begin and End asks for
// more than whether a lock is held, and the nested locks of the operation's
// index steps see the same answers as beside the operation's own lock.
int16_t TVlnTable::BeginWriteOperation(bool& nested) {
  nested = writeDepth_ > (writeLockKept_ ? 1 : 0);
  if (nested) {
    ++changeStamp_;
    BeginRecordOperation();
    return 0;
  }
  const int16_t status = WriteLock();
  if (status >= 0) BeginRecordOperation();
  return status;
}

void TVlnTable::EndWriteOperation(bool nested) {
  EndRecordOperation();
  if (!nested) {
    ReleaseWriteLock();
    return;
  }
  // The spill a nested release would make, when the cache asks for one.
  const bool inTransaction = journal_ && !rollingBack_ && !recovering_;
  if ((inTransaction || recordOperations_ == 0) && VlnPageManager().SpillWanted()) {
    SectionScope section(*this);
    SpillWhenAsked(inTransaction);
  }
}

int16_t TVlnTable::ReleaseShareLock() {
  SectionScope section(*this);
  if (shareDepth_ == 1) {
    Flush();
    if (lockFile_) lockFile_->ReleaseHeader();
    StampUse();
  }
  if (shareDepth_ > 0) --shareDepth_;
  return 0;
}

void TVlnTable::SyncFileLock() {
  SectionScope section(*this);
  const uint8_t needed = writeDepth_ > 0 ? 2 : readDepth_ > 0 ? 1 : 0;
  const uint8_t level = lockFileLevel_;
  if (needed >= level) return;
  // Written before another session may read; a failure stays pending.  A
  // flush that wrote nothing lasting leaves the changes in the caches: the
  // lock stays, so that no other session reads the file without them, and
  // the next flush (the unlock thread's next pass, the close) writes them.
  if (level == 2 && Flush() < 0 && changesUnwritten_) return;
  // Others read the change log once they have the table.
  if (level == 2) PostPendingMoves();
  if (lockFile_) lockFile_->UnlockGuarded(level, needed);
  lockFileLevel_ = needed;
}

void TVlnTable::IdleUnlock(uint32_t now) {
  if (!idleMark_ || lockFileLevel_ == 0) return;
  // Signed: a release stamp from the coarse clock may lie a little ahead of
  // the unlock thread's now.
  if (static_cast<int32_t>(now - releaseTick_) < static_cast<int32_t>(kIdleReleaseMs)) return;
  for (int attempt = 0; attempt < kIdleUnlockTries; ++attempt) {
    if (attempt > 0) hvSleep(kIdleUnlockPauseMs);
    if (!TryEnterSection()) continue;
    // Inside a lock bracket the owner reads the table's files and indexes
    // without the section, so a flush from here would run beside it; the
    // owner gives the lock up itself at the bracket's end when others wait.
    if (readDepth_ > 0 || writeDepth_ > 0) {
      LeaveSection();
      return;
    }
    // The unlock thread has nobody to report to: a failed flush stays
    // pending for the next write lock, and the session's error, which its
    // owner reads and writes meanwhile, is left alone.  One whose changes
    // wait to be written again is tried again after the next idle spell.
    idleFlush_ = true;
    try {
      TVlnErrorsUnrecorded unrecorded;
      SyncFileLock();
    } catch (const std::exception&) {
    }
    idleFlush_ = false;
    if (lockFileLevel_ != 0 && changesUnwritten_) releaseTick_ = hvGetTickCount();
    LeaveSection();
    return;
  }
}

// --- other sessions' changes --------------------------------------------------------------------

int TVlnTable::CheckForeignChanges() {
  if (!lockFile_) return 0;
  SectionScope section(*this);
  try {
    if (!lockFile_->ChangedByOthers()) return 0;
  } catch (const Exception& e) {
    RecordException(e);
    return 0;
  }
  Resynchronize(0, lockFile_->IndexCount(), static_cast<int64_t>(lockFile_->ChangeCounter()));
  return 1;
}

// The other sessions do not know this session's temporary indexes, so
// their changes never reached them: each is built again from the records,
// in its slot, so that a plan holding the slot finds it current.  One that
// cannot be built is marked, so that nothing uses it.
void TVlnTable::RebuildTemporaryIndexes() {
  std::vector<uint8_t> record;
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index || ClassifyFileName(index->IndexName) != kNameTemporary) continue;
    // The build reads through the record buffer: the current record stays.
    if (record.empty()) record = RecordBuffer();
    if (index->IsOpen()) {
      VlnIndexDiscardChanges(*index);
      VlnIndexClose(*index);
    }
    SetIndexBroken(slot, false);
    if (BuildIndex(slot, GetCapacity(), false, nullptr) != 0) SetIndexBroken(slot, true);
  }
  if (!record.empty()) RecordBuffer() = record;
}

int16_t TVlnTable::Resynchronize(int32_t, int32_t publishedIndexCount, int64_t changeCounter) {
  if (!IsOpen() || resynchronizing_) return 0;
  SectionScope section(*this);
  resynchronizing_ = true;
  ++changeStamp_;
  if (AcquireReadLock(true) < 0) {
    resynchronizing_ = false;
    return 0;
  }
  int16_t result = 0;
  try {
    if (dataFile_->Refresh() < 0) VlnRaiseEngineError(kVlnKeepError);
    if (static_cast<int32_t>(dataFile_->IndexNames().size()) < publishedIndexCount) {
      dataFile_->LoadIndexList();
      ReloadIndexList();
    }
    RebuildTemporaryIndexes();
    for (auto& index : indexSlots_) {
      if (!index || !index->IsOpen()) continue;
      VlnIndexReleaseCache(*index);
      if (index->Tree().Status() != 0) ReportError(vleReadError, index->IndexName);
    }
    for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
      TVlnFulltextIndex* fulltext = GetFulltextIndex(n);
      if (fulltext && fulltext->IsOpen()) fulltext->ReleaseCache();
    }
    if (memoFile_ && memoFile_->IsOpen()) memoFile_->Refresh();
    if (blobFile_ && blobFile_->IsOpen()) blobFile_->Refresh();
    if (lockFile_) {
      lockFile_->SetCachedChangeCounter(static_cast<uint64_t>(changeCounter));
      int32_t oldNumber = 0;
      int32_t newNumber = 0;
      while (lockFile_->NextChange(oldNumber, newNumber)) {
        if (oldNumber <= 0 || newNumber <= 0) {
          VlnRaiseEngineError(vleUnknownError, "change log " + lockFile_->ChangeLogName());
        }
        NotifyRecordRenumbered(newNumber, oldNumber);
      }
    }
    NotifyRecordsChanged();
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  resynchronizing_ = false;
  ReleaseReadLock();
  return result;
}

// --- record locks -----------------------------------------------------------------------------

bool TVlnTable::HeldByOtherListener(int32_t n, const IRelationListener* listener) {
  for (int i = 0; i < ListenerCount(); ++i) {
    IRelationListener* other = GetListener(i);
    if (other != listener && other->HoldsRecordLock(n)) return true;
  }
  return false;
}

TVlnTable::TRecordLockRoad TVlnTable::RecordLockRoad(int32_t n) const {
  if (recordLockCount_ > 0 || !lockFile_) return kByHeldLocks;
  if (!statementRecordLocks_ || writeDepth_ <= 0) return kByLockFile;
  return std::find(othersClaims_.begin(), othersClaims_.end(), n) == othersClaims_.end() ? kByStatementClaims
                                                                                        : kByLockFileAfterMoves;
}

int16_t TVlnTable::CheckRecordFree(int32_t n) {
  if (HeldByOtherListener(n, nullptr)) return -vleRecordInEdit;
  {
    SectionScope section(*this);
    const TRecordLockRoad road = RecordLockRoad(n);
    if (road == kByHeldLocks || road == kByStatementClaims) return 0;
  }
  const int16_t status = LockRecord(n, nullptr);
  if (status >= 0) UnlockRecord(n);
  return status;
}

int16_t TVlnTable::LockRecord(int32_t n, IRelationListener* listener) {
  if (HeldByOtherListener(n, listener)) return -vleRecordInEdit;
  {
    SectionScope section(*this);
    switch (RecordLockRoad(n)) {
      case kByHeldLocks:
        ++recordLockCount_;
        return 0;
      case kByStatementClaims:
        ++statementLockCount_;
        return 0;
      case kByLockFileAfterMoves:
        // The claim may have followed its record here: the file must say so
        // before it is asked.
        PostPendingMoves();
        break;
      case kByLockFile:
        break;
    }
  }
  const uint32_t start = hvGetTickCount();
  const int32_t timeout = Services() ? Services()->LockTimeout() : 0;
  for (;;) {
    {
      SectionScope section(*this);
      bool granted = false;
      try {
        granted = lockFile_->ClaimValue(n);
      } catch (const Exception& e) {
        return RecordException(e);
      }
      if (granted) {
        if (lockFile_->ChangeCounter() > lockFile_->CachedChangeCounter()) {
          Resynchronize(0, lockFile_->IndexCount(), static_cast<int64_t>(lockFile_->ChangeCounter()));
        }
        ++recordLockCount_;
        return 0;
      }
    }
    // The session holding the record may have to write it to the single
    // file before it lets the record go; let go before every pause, as this
    // process's other work may have taken the single file meanwhile.
    ReleaseSingleFileBeforeWait(dataFile_ ? dataFile_->GetFileSystem() : nullptr);
    hvSleep(static_cast<uint32_t>(4 * VlnLockWaitTime()));
    if (static_cast<int64_t>(hvGetTickCount() - start) >= timeout) return -vleRecordInEdit;
  }
}

void TVlnTable::BeginStatementRecordLocks() {
  SectionScope section(*this);
  PostPendingMoves();
  othersClaims_.clear();
  statementLockCount_ = 0;
  statementRecordLocks_ = false;
  if (!lockFile_ || writeDepth_ <= 0) return;
  TVlnTableUsage usage;
  try {
    lockFile_->GetInfo(usage);
  } catch (const Exception&) {
    // Unread claims protect nothing: every record lock goes through the
    // lock file, which reports what fails there.
    return;
  }
  for (size_t i = 0; i < usage.entries.size(); ++i) {
    const TVlnTableUsageEntry& entry = usage.entries[i];
    if (static_cast<int32_t>(i) != lockFile_->SlotIndex() && entry.inUse && entry.claimedValue != 0)
      othersClaims_.push_back(entry.claimedValue);
  }
  statementRecordLocks_ = true;
}

void TVlnTable::EndStatementRecordLocks() {
  SectionScope section(*this);
  PostPendingMoves();
  statementRecordLocks_ = false;
  statementLockCount_ = 0;
  othersClaims_.clear();
}

// Moves wait at most this many; a statement's later ones go in batches.
constexpr size_t kPendingMovesLimit = 4096;

void TVlnTable::PublishRecordMove(int32_t from, int32_t to) {
  if (!lockFile_) return;
  SectionScope section(*this);
  if (statementRecordLocks_ && writeDepth_ > 0) {
    // No other session reads the table before the write lock goes, and so
    // none looks at the change log; but a claim someone held at the
    // statement's start follows its record within the statement too.
    if (from != to) std::replace(othersClaims_.begin(), othersClaims_.end(), from, to);
    pendingMoves_.push_back({from, to});
    if (pendingMoves_.size() >= kPendingMovesLimit) PostPendingMoves();
    return;
  }
  try {
    if (to < from) RenameRecordLock(from, to);
    lockFile_->PostChange(from, to);
  } catch (const Exception& e) {
    RecordException(e);
  }
}

void TVlnTable::PostPendingMoves() {
  if (pendingMoves_.empty()) return;
  try {
    if (lockFile_) lockFile_->PostMoves(pendingMoves_);
  } catch (const Exception& e) {
    RecordException(e);
  }
  pendingMoves_.clear();
}

int16_t TVlnTable::RenameRecordLock(int32_t oldNo, int32_t newNo) {
  SectionScope section(*this);
  if (!lockFile_) return 0;
  try {
    lockFile_->RenameClaim(oldNo, newNo);
  } catch (const Exception& e) {
    return RecordException(e);
  }
  return 0;
}

int16_t TVlnTable::UnlockRecord(int32_t) {
  SectionScope section(*this);
  if (recordLockCount_ == 0 && statementLockCount_ > 0) {
    --statementLockCount_;
    return 0;
  }
  int16_t result = 0;
  if (recordLockCount_ == 1 && lockFile_) {
    try {
      lockFile_->ReleaseClaim();
    } catch (const Exception& e) {
      result = RecordException(e);
    }
  }
  if (recordLockCount_ > 0) --recordLockCount_;
  return result;
}

// --- flushing ------------------------------------------------------------------------------------

int16_t TVlnTable::Flush() { return FlushFiles(false); }

int16_t TVlnTable::FlushFiles(bool hard, FlushMode mode) {
  SectionScope section(*this);
  if (!dataFile_ || !dataFile_->IsOpen()) return 0;
  hard = mode == FlushMode::Normal && (hard || (OpenFlags & kOpenHardFlush) != 0 || flushCount_ >= kFlushesPerHardFlush);
  if (!RereadAfterUndo()) {
    ReportError(vleWriteError, WrittenFileName());
    return -vleWriteError;
  }
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  auto* compound = dynamic_cast<ThvCompoundFileIntf*>(fs);
  ThvCompoundFileImpl* single = compound && !IsReadOnly() ? compound->SharedFile() : nullptr;
  // Keys appends left waiting go in before anything is written, as any
  // change does: their inserts may spill, which must not happen inside the
  // flush.  A spill leaves them waiting; a failure shows at the indexes'
  // flush below.
  if (mode == FlushMode::Normal) {
    for (auto& index : indexSlots_) {
      if (index && index->IsOpen()) VlnIndexPutWaitingKeys(*index);
    }
  }
  // The page manager's lock before the single file's section: the page
  // manager calls into the file with its lock held.
  std::optional<ThvLock> pageManagerGuard;
  std::optional<ThvLock> singleFileGuard;
  std::optional<TVlnWriteRecord> written;
  if (single) {
    pageManagerGuard.emplace(VlnPageManager().Lock());
    singleFileGuard.emplace(single->CriticalSection());
    written.emplace(VlnPageManager());
  }
  const uint64_t undoneBefore = fs->UndoneChangesCount();
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  // Pages a spill left uncommitted that the single file took back since
  // are gone from both the cache and the file: nothing is written on top of
  // what is left of them.  A rollback or recovery has read the file as it
  // is already and writes what the journal says it must hold: its caches
  // are what counts.
  if (single && !rollingBack_ && !recovering_ && WaitingSpillTakenBack()) return AnswerTakenBackSpill();
  // Nothing waits uncommitted without the single file's write lock: once it
  // was given up, a commit took the waiting pages along, and no failed
  // commit can take them back any more.
  if (single && single->LockState() != ThvCompoundFileImpl::lsWrite) spillUndoneMark_ = -1;
  // The build's earlier pages may be gone: nothing more is written over
  // them, and the builder gives the build up.
  if (single && builderUndoneMark_ >= 0 && static_cast<uint64_t>(builderUndoneMark_) != undoneBefore) {
    pendingFlushError_ = vleWriteError;
    pendingFlushFile_ = WrittenFileName();
    ReportError(vleWriteError, pendingFlushFile_);
    return -vleWriteError;
  }
  // Committing what is left would report changes the caller was told of as
  // done while some of them are gone.
  if (transactionLost_ && journal_ && !rollingBack_ && !recovering_) {
    // The failure that lost it (a spill's) names its file.
    if (pendingFlushError_ == 0 || pendingFlushFile_.empty()) pendingFlushFile_ = WrittenFileName();
    pendingFlushError_ = vleWriteError;
    ReportError(vleWriteError, pendingFlushFile_);
    return -vleWriteError;
  }
  bool ok = true;
  // The first file that could not be written or put on disk, for the error.
  std::string failedFile;
  const auto failedAt = [&failedFile](const std::string& name) {
    if (failedFile.empty()) failedFile = name;
    return false;
  };
  const uint64_t syncFailuresBefore = journal_ ? journal_->SyncFailures() : 0;
  try {
    // The journal first: its entries must be on disk before the pages they
    // protect can be.  In a single file they need no commit of their own:
    // they lie in the same file as the pages, whose one commit below puts
    // both on disk or neither; entries a failed commit (the idle thread's,
    // another table's) took back must not be followed by their pages.
    // A spill of a directory database's table syncs the journal only where
    // it writes a change newer than the journal's last sync: the coldest
    // pages were mostly changed before it.
    const bool syncOnDemand = journal_ && !single && mode == FlushMode::Spill && journal_->IsWriteAheadSource();
    std::optional<TVlnRedoLog::SyncOnDemand> onDemand;
    if (syncOnDemand) onDemand.emplace(*journal_);
    if (journal_ && !single && !syncOnDemand && !journal_->Sync()) {
      ok = failedAt(JournalFileName());
      syncFailed_ = true;
    }
    if (journal_ && single && journal_->UndoneUnderneath()) ok = failedAt(WrittenFileName());
    if (ok && dataFile_->Flush() < 0) ok = failedAt(single ? WrittenFileName() : dataFile_->Storage().Name());
    if (ok) {
      if (blobFile_ && blobFile_->IsOpen()) blobFile_->Flush();
      if (memoFile_ && memoFile_->IsOpen()) memoFile_->Flush();
      for (auto& index : indexSlots_) {
        if (index && index->IsOpen() && VlnIndexFlush(*index, mode != FlushMode::Spill) < 0) {
          ok = failedAt(single ? WrittenFileName() : index->FileName);
        }
      }
      for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
        TVlnFulltextIndex* fulltext = GetFulltextIndex(n);
        if (fulltext && fulltext->IsOpen()) fulltext->Commit();
      }
    }
    if (ok && single) {
      // One commit puts every file of the single file on disk; nothing to
      // commit when nothing was written since the last one.  A spill only
      // makes room: its pages wait for the next commit (the table's next
      // flush, the hand-over of the table or of the single file, the idle
      // pass, the close), as the single file's journal undoes them after a
      // crash just as a crash loses changes still cached.  A failed commit
      // meanwhile takes them back behind this table's back; the mark
      // catches that at the table's next use or flush.
      const bool spillMayWait = mode == FlushMode::Spill && !rollingBack_ && !recovering_;
      if (!hard && spillMayWait && single->LockState() == ThvCompoundFileImpl::lsWrite) {
        if (spillUndoneMark_ < 0) spillUndoneMark_ = static_cast<int64_t>(undoneBefore);
      } else if (!hard && builderUndoneMark_ >= 0) {
        // The builder's one commit puts the whole build on disk.
      } else if (hard || single->LockState() == ThvCompoundFileImpl::lsWrite) {
        hard = true;
        ok = SyncClientStorage(dataFile_->Storage()) || failedAt(WrittenFileName());
        if (ok) spillUndoneMark_ = -1;
      }
    } else if (ok && hard) {
      ok = SyncFiles(&failedFile);
    }
  } catch (const std::exception&) {
    ok = failedAt(WrittenFileName());
  }
  if (failedFile.empty()) failedFile = WrittenFileName();
  // A sync the flush asked for on demand failed: as one failed before it.
  if (journal_ && journal_->SyncFailures() != syncFailuresBefore) syncFailed_ = true;
  if (!ok && single && SingleFileRefusedSince(refusalsBefore) && fs->UndoneChangesCount() == undoneBefore &&
      single->LockState() != ThvCompoundFileImpl::lsWrite) {
    // Another process kept the single file's lock: nothing was written, the
    // changes stay in the caches (and with them the table's lock) for a
    // later flush, and the caller hears the lock error.
    changesUnwritten_ = true;
    ReportError(vleTableLocked, Name());
    return -vleTableLocked;
  }
  if (!ok) {
    pendingFlushError_ = vleWriteError;
    pendingFlushFile_ = failedFile;
    changesUnwritten_ = true;
    // A failed sync may have dropped pages the system then counts as
    // written: a later flush that works proves nothing about them.
    if (hard) syncFailed_ = true;
    // A flush whose caller hears of its failure is taken back whole, even
    // when it failed before the single file undid anything (its lock not
    // had, a journal left by a failed undo that cannot be played back yet),
    // and so is one that left pages uncommitted in the single file: they
    // must not wait there for another table's commit.  The unlock thread's
    // flush that never reached the file keeps its changes, to be written by
    // its next pass.
    const bool takeBack = single && (!idleFlush_ || single->LockState() == ThvCompoundFileImpl::lsWrite);
    if (takeBack && fs->UndoneChangesCount() == undoneBefore) single->TakeBackUncommitted();
    if (single && idleFlush_ && !journal_ && !rollingBack_ && !recovering_ && spillUndoneMark_ < 0 &&
        fs->UndoneChangesCount() != undoneBefore) {
      // Nobody hears of the unlock thread's flush: the changes it wrote and
      // the single file took back become changes of the cache again, and
      // wait with the lock for a later pass, as if never written.  Outside
      // a transaction, with no spill of its waiting, the table had nothing
      // else uncommitted in the file, so the file and the caches agree again
      // once they are written.
      written->TakenBack();
      changesUnwritten_ = true;
      syncFailed_ = false;
      ReportError(vleWriteError, failedFile);
      return -vleWriteError;
    }
    if (single && (takeBack || fs->UndoneChangesCount() != undoneBefore)) {
      changesUnwritten_ = false;
      // The single file is back at its last commit, which came between two
      // flushes: what this table cached since is gone, and the file agrees
      // with itself again, so a later flush that works is proof enough.
      cachesUndone_ = true;
      if (journal_ && !rollingBack_ && !recovering_) transactionLost_ = true;
      RereadAfterUndo();
      syncFailed_ = false;
    }
    ReportError(vleWriteError, failedFile);
    return -vleWriteError;
  }
  changesUnwritten_ = false;
  if (mode == FlushMode::Normal) flushCount_ = hard ? 0 : flushCount_ + 1;
  // After a failed sync only an undo that put its own pages on disk clears
  // the error (recovery and rollback rewrite every page the journal knows).
  if (syncFailed_ && !(hard && (rollingBack_ || recovering_))) return 0;
  syncFailed_ = false;
  pendingFlushError_ = 0;
  // A later failure is not the left journal's to settle.
  journalLeft_ = false;
  // The emptied indexes of a failed emptying are written now; on disk too,
  // the mark can go.
  if (emptyingMarked_ && (hard || SyncFiles())) UnmarkEmptying();
  return 0;
}

void TVlnTable::LeaveCommitsToBuilder() {
  SectionScope section(*this);
  if (dataFile_ && dataFile_->IsOpen())
    builderUndoneMark_ = static_cast<int64_t>(dataFile_->GetFileSystem()->UndoneChangesCount());
}

bool TVlnTable::SyncFiles(std::string* failed) {
  bool ok = true;
  // Every file is tried, whatever failed before it.
  const auto sync = [&](TVlnClientStorage& storage) {
    if (SyncClientStorage(storage)) return;
    if (ok && failed && failed->empty()) *failed = storage.Name();
    ok = false;
  };
  sync(dataFile_->Storage());
  if (blobFile_ && blobFile_->IsOpen()) sync(blobFile_->Storage());
  if (memoFile_ && memoFile_->IsOpen()) sync(memoFile_->Storage());
  for (auto& index : indexSlots_) {
    if (index && index->IsOpen()) sync(index->Storage());
  }
  for (TVlnClientStorage* storage : OpenFulltextStorages(*this)) sync(*storage);
  return ok;
}

bool TVlnTable::WaitingSpillTakenBack() {
  return spillUndoneMark_ >= 0 && dataFile_ &&
         static_cast<uint64_t>(spillUndoneMark_) != dataFile_->GetFileSystem()->UndoneChangesCount();
}

int16_t TVlnTable::AnswerTakenBackSpill() {
  spillUndoneMark_ = -1;
  if (journal_ && !rollingBack_ && !recovering_) transactionLost_ = true;
  cachesUndone_ = true;
  RereadAfterUndo();
  // Nothing cached is left to keep the lock for; an earlier failure's file
  // is the one named.
  changesUnwritten_ = false;
  if (pendingFlushError_ == 0 || pendingFlushFile_.empty()) pendingFlushFile_ = WrittenFileName();
  pendingFlushError_ = vleWriteError;
  ReportError(vleWriteError, pendingFlushFile_);
  return -vleWriteError;
}

bool TVlnTable::RereadAfterUndo() {
  if (!cachesUndone_) return true;
  try {
    ForgetFileCaches();
    // Read again only once the file can be read (a failing disk may keep
    // the single file's own undo from finishing): until then every lock and
    // flush tries again.
    if (dataFile_->Refresh() < 0) return false;
  } catch (const std::exception&) {
    return false;
  }
  cachesUndone_ = false;
  return true;
}

void TVlnTable::ForgetFileCaches() {
  // Read from the file from now on: no spill of the old caches is relied on.
  spillUndoneMark_ = -1;
  DiscardChanges();
  if (memoFile_ && memoFile_->IsOpen()) memoFile_->Refresh();
  if (blobFile_ && blobFile_->IsOpen()) blobFile_->Refresh();
  for (auto& index : indexSlots_) {
    if (index && index->IsOpen()) VlnIndexReleaseCache(*index);
  }
  for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
    TVlnFulltextIndex* fulltext = GetFulltextIndex(n);
    if (fulltext && fulltext->IsOpen()) fulltext->ReleaseCache();
  }
}

int16_t TVlnTable::DiscardChanges() {
  SectionScope section(*this);
  ++changeStamp_;
  if (!dataFile_ || !dataFile_->IsOpen()) return 0;
  try {
    dataFile_->DiscardChanges();
    // The count in memory follows the pages that are left.
    dataFile_->Refresh();
    if (blobFile_ && blobFile_->IsOpen()) blobFile_->DiscardChanges();
    if (memoFile_ && memoFile_->IsOpen()) memoFile_->DiscardChanges();
    for (auto& index : indexSlots_) {
      if (index && index->IsOpen()) VlnIndexDiscardChanges(*index);
    }
    for (int n = 1; n <= GetFulltextIndexCount(); ++n) {
      if (TVlnFulltextIndex* fulltext = GetFulltextIndex(n)) fulltext->DiscardChanges();
    }
  } catch (const Exception& e) {
    return RecordException(e);
  }
  return 0;
}

// --- transactions ----------------------------------------------------------------------------------

std::string TVlnTable::JournalFileName() { return SideFileBaseName() + (RelationTableMark != 0 ? ".rtr" : ".tra"); }

bool TVlnTable::ForeignJournalExists() {
  // A transient table's files are this session's alone.
  if (journal_ || !dataFile_ || !dataFile_->IsOpen() || IsTransient()) return false;
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  const bool exists = dataFile_->GetFileSystem()->FileExists(JournalFileName());
  // Not to be seen while another process keeps the single file: never taken
  // for gone, which would let the table be written over a journal still to
  // be undone (or a new journal replace it).
  if (!exists && SingleFileRefusedSince(refusalsBefore)) VlnRaiseEngineError(vleTableLocked, Name());
  return exists;
}

void TVlnTable::StartJournal() {
  if (journal_ || !IsOpen() || !TransactionRunning()) return;
  SectionScope section(*this);
  // Resetting would lose a journal that a dead session left: undone first.
  if (ForeignJournalExists()) UndoAbandonedJournal();
  // The journal leads back to what is on disk when it starts.
  const int16_t flushed = FlushFiles(false);
  if (flushed < 0) VlnRaiseEngineError(-flushed, Name());
  // A link left by a finished commit must not vouch for this journal: one
  // that cannot be deleted refuses the journal (after a crash the link
  // would let it go without undoing it, should its mark still be there).
  if (!RemoveCommitLink()) VlnRaiseEngineError(vleWriteError, CommitLinkFileName());
  auto journal =
      std::make_unique<TVlnRedoLog>(dataFile_->GetFileSystem(), GetRecordSize(), RelationTableMark != 0, SideFileBaseName());
  // The single file's lock not had in time is the lock error: the write
  // lock is refused and nothing has changed.
  const int16_t reset = journal->Reset();
  if (reset == -vseLocked) VlnRaiseEngineError(vleTableLocked, Name());
  if (reset != 0) VlnRaiseEngineError(vleWriteError, journal->FileName());
  // In a directory its writes are the operating system's alone, so they can
  // wait for the next flush; a single file's lock may refuse one, which
  // must happen at the change.
  if (!dynamic_cast<ThvCompoundFileIntf*>(dataFile_->GetFileSystem())) journal->HoldBackEntries();
  // The journal's folder entry goes to disk before any page it protects can
  // (and in a single file no failed commit took it back meanwhile).
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  if (!dataFile_->GetFileSystem()->SyncFolderOf(journal->FileName()) || journal->UndoneUnderneath()) {
    journal.reset();
    dataFile_->GetFileSystem()->DeleteFile(JournalFileName());
    VlnRaiseEngineError(SingleFileRefusedSince(refusalsBefore) ? vleTableLocked : vleWriteError, JournalFileName());
  }
  // In a single file its entries wait uncommitted beside the changes they
  // undo, and another writer's failed commit may take the entries back
  // alone: those changes must then never be written.
  if (dynamic_cast<ThvCompoundFileIntf*>(dataFile_->GetFileSystem())) {
    std::vector<int32_t> storages = {dataFile_->Storage().StorageNumber()};
    if (memoFile_ && memoFile_->IsOpen()) storages.push_back(memoFile_->Storage().StorageNumber());
    if (blobFile_ && blobFile_->IsOpen()) storages.push_back(blobFile_->Storage().StorageNumber());
    for (auto& index : indexSlots_) {
      if (index && index->IsOpen()) storages.push_back(index->Storage().StorageNumber());
    }
    for (TVlnClientStorage* storage : OpenFulltextStorages(*this)) storages.push_back(storage->StorageNumber());
    journal->GuardChangesOf(dataFile_->Storage().SessionNumber(), std::move(storages));
  }
  journal_ = std::move(journal);
  ++journalSerial_;
  transactionLost_ = false;
  // What the data, memo, blob and index files grow by in this transaction
  // held nothing before it, and a dead session's journal is undone without
  // reading it: records past the old count are dropped, chains are written
  // anew with the free lists abandoned, the indexes are rebuilt.  A storage
  // with a journal of its own need not save its originals then.
  SetTailsUnjournaled(true);
}

void TVlnTable::SetTailsUnjournaled(bool on) {
  if (!dataFile_ || !dataFile_->IsOpen()) return;
  try {
    SetClientTailUnjournaled(dataFile_->Storage(), on);
    if (memoFile_ && memoFile_->IsOpen()) SetClientTailUnjournaled(memoFile_->Storage(), on);
    if (blobFile_ && blobFile_->IsOpen()) SetClientTailUnjournaled(blobFile_->Storage(), on);
    for (auto& index : indexSlots_) {
      if (index && index->IsOpen()) SetClientTailUnjournaled(index->Storage(), on);
    }
  } catch (const std::exception&) {
    // Only a file that is no longer open refuses: on is then simply not
    // had (every page saved, as always), and off is never refused while
    // the file is open.
  }
}

void TVlnTable::GuardFulltextFile(TVlnFulltextIndex& index) {
  if (!journal_ || !dataFile_ || !dataFile_->IsOpen()) return;
  if (!dynamic_cast<ThvCompoundFileIntf*>(dataFile_->GetFileSystem())) return;
  TVlnClientStorage* storage = index.IsOpen() ? index.Storage() : nullptr;
  if (storage && storage->IsOpen())
    journal_->GuardChangesOf(dataFile_->Storage().SessionNumber(), {storage->StorageNumber()});
}

void TVlnTable::JournalRecord(uint8_t kind, int32_t n, const TVlnBlobDataList* collected, const uint8_t* image) {
  // A rollback's own undo steps are not journaled.
  if (!journal_ || rollingBack_ || recovering_ || !TransactionRunning()) return;
  SectionScope section(*this);
  static const TVlnBlobDataList kNoBlobs;
  const TVlnBlobDataList& blobs = collected ? *collected : kNoBlobs;
  switch (kind) {
    case TVlnRedoLog::rkAppend:
      journal_->LogAppend(n);
      break;
    case TVlnRedoLog::rkModify:
      journal_->LogModify(n, image, blobs);
      break;
    case TVlnRedoLog::rkDelete: {
      const int32_t last = dataFile_->RecordCount();
      if (n < 1 || n > last) return;
      // The record the delete moves into n, while it still stands at the end.
      std::vector<uint8_t> moved(static_cast<size_t>(GetRecordSize()));
      if (dataFile_->ReadRecord(last, moved.data()) < 0) VlnRaiseEngineError(kVlnKeepError);
      journal_->LogModify(last, moved.data(), kNoBlobs);
      journal_->LogDelete(n, image, blobs);
      break;
    }
    default:
      break;
  }
}

int16_t TVlnTable::FinishJournal() {
  const int16_t flushed = FlushFiles(true);
  if (flushed < 0) {
    // A transaction over several tables stands once its mark is complete:
    // every page went to disk before the mark was written.  What failed
    // now (the journal's last sync, say) must not undo this table's part
    // while the others keep theirs: the journal stays on disk for the
    // recovery, which finds the mark and keeps the pages.
    bool committed = false;
    try {
      committed = !rollingBack_ && !recovering_ && CommittedByMark();
    } catch (const std::exception&) {
    }
    if (committed) {
      journal_.reset();
      SetTailsUnjournaled(false);
      recoveryPending_ = true;
      journalLeft_ = true;
      syncFailed_ = true;
    }
    return flushed;
  }
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  // Deleting the journal is the commit.  When that cannot be made sure, the
  // transaction is not reported as done: a journal that is still there is
  // undone by the next lock.
  bool deleted = false;
  try {
    deleted = journal_->CloseAndDelete();
  } catch (const Exception& e) {
    RecordException(e);
  }
  journal_.reset();
  SetTailsUnjournaled(false);
  if (!deleted) {
    recoveryPending_ = true;
    journalLeft_ = true;
    pendingFlushError_ = vleWriteError;
    pendingFlushFile_ = WrittenFileName() != FilePath ? WrittenFileName() : JournalFileName();
    syncFailed_ = true;
    // Undone at the next lock, as a transaction that never ended; refused
    // only because another process kept the single file, it is the lock
    // error.
    const int number = SingleFileRefusedSince(refusalsBefore) ? vleTableLocked : vleWriteError;
    ReportError(number, number == vleTableLocked ? Name() : pendingFlushFile_);
    return static_cast<int16_t>(-number);
  }
  // The journal is gone, so the commit stands.  A link that cannot be
  // looked at now names no journal; the next one removes it before it
  // starts (StartJournal, where a refusal is the lock error).  The single
  // file failing under it is no different: the commit stands all the same.
  try {
    RemoveCommitLink();
  } catch (const std::exception&) {
  }
  return 0;
}

int16_t TVlnTable::EndJournal() {
  SectionScope section(*this);
  if (!journal_) return 0;
  return FinishJournal();
}

int16_t TVlnTable::RollbackJournal() {
  SectionScope section(*this);
  ++changeStamp_;
  if (!journal_) return 0;
  int16_t result = TakeWriteLock(true, false);
  if (result < 0) return result;
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  rollingBack_ = true;
  try {
    if (journal_->UndoneUnderneath()) {
      // The storage below played back its own journal: the files hold what
      // they held at its last commit, not what this process wrote, and so
      // does the journal.  Undone from the file, as a dead session's.
      ForgetFileCaches();
      journal_.reset();
      SetTailsUnjournaled(false);
      rollingBack_ = false;
      UndoAbandonedJournal();
      rollingBack_ = true;
      result = 0;
    } else {
      TVlnTableUndo(*this, *journal_, true).Run();
      result = FinishJournal();
    }
  } catch (const EVlnEngine& e) {
    result = RecordException(e);
  } catch (const Exception&) {
    // The storage below failed (a single file's commit or its journal): the
    // disk's failure, as any write that did not reach it.
    ReportError(vleWriteError, WrittenFileName());
    result = -vleWriteError;
  }
  if (result < 0 && result != -vleTableLocked && SingleFileRefusedSince(refusalsBefore)) {
    // Another process kept the single file: refused, to be undone later.
    result = -vleTableLocked;
    ReportError(vleTableLocked, Name());
  }
  if (result < 0 && journal_) {
    // Undone in part at most: the changed pages go, the journal stays on
    // disk and is undone from there at the next lock.
    DiscardChanges();
    journal_.reset();
    SetTailsUnjournaled(false);
    recoveryPending_ = true;
    // A lock refusal leaves no flush error to settle: the next lock simply
    // undoes the journal.
    if (pendingFlushError_ != 0) journalLeft_ = true;
  }
  rollingBack_ = false;
  ReleaseWriteLock();
  return result;
}

void TVlnTable::UndoAbandonedJournal() {
  ++changeStamp_;
  if (recovering_ || !ForeignJournalExists()) return;
  if (IsReadOnly()) VlnRaiseEngineError(vleNoWriteRight, JournalFileName());
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  const std::string name = JournalFileName();
  auto journal = std::make_unique<TVlnRedoLog>(fs, GetRecordSize(), RelationTableMark != 0, SideFileBaseName());
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  const int16_t opened = journal->OpenForRollback();
  // Not readable while another process keeps the single file: refused,
  // never taken for a journal that is not there.
  if (opened != 0 && SingleFileRefusedSince(refusalsBefore)) VlnRaiseEngineError(vleTableLocked, name);
  if (opened == -1) {
    // Shorter than its start: its session died while making it, before any
    // entry.  Anything else is not a journal this engine wrote.
    if (FileSizeOf(fs, name) < TVlnRedoLog::kStartSize) {
      fs->DeleteFile(name);
      return;
    }
    VlnRaiseEngineError(vleReadError, name);
  }
  // Held open by its live session.
  if (opened != 0) return;
  if (CommittedByMark()) {
    // Its transaction was committed over several tables and every page of
    // it reached the disk before the mark was written: finishing the
    // commit means only letting the journal go.  Its link goes only after
    // it: a journal left without its link would be undone.
    if (!journal->CloseAndDelete()) VlnRaiseEngineError(vleWriteError, journal->FileName());
    RemoveCommitLink();
    return;
  }

  TVlnServices* services = Services();
  const uint8_t flags = services ? services->GetSessionFlags() : 0;
  if (services) services->SetSessionFlags(static_cast<uint8_t>(flags & ~kVlnTransactionFlag));
  recovering_ = true;
  rollingBack_ = true;
  auto restore = [&] {
    recovering_ = false;
    rollingBack_ = false;
    if (services) services->SetSessionFlags(flags);
  };
  try {
    TVlnTableUndo(*this, *journal, false).Run();
    const int16_t flushed = FlushFiles(true);
    if (flushed < 0) VlnRaiseEngineError(-flushed, Name());
    if (!journal->CloseAndDelete()) VlnRaiseEngineError(vleWriteError, journal->FileName());
    RemoveCommitLink();
  } catch (...) {
    // The journal stays for the next try; nothing of this attempt goes out.
    journal.reset();
    DiscardChanges();
    restore();
    if (SingleFileRefusedSince(refusalsBefore)) VlnRaiseEngineError(vleTableLocked, Name());
    throw;
  }
  restore();
}

int16_t TVlnTable::RecoverAfterFreshLock(bool exclusive) {
  recoveryPending_ = false;
  if (recovering_ || resynchronizing_ || journal_) return 0;
  if (!IsOpen()) {
    // Looked at again once the table is open.
    recoveryPending_ = true;
    return 0;
  }
  try {
    const bool journalLeft = ForeignJournalExists();
    // A session that died emptying the table changed it (its exclusive
    // lock, cleared by the clean-up, counts as a change): only then can a
    // mark have appeared since this session opened the table.
    const bool emptyingLeft = !journalLeft && ChangedSinceSync() && ForeignEmptyingMarkExists();
    if (!journalLeft && !emptyingLeft) return 0;
    // A write depth while undoing: the undo's own lock releases must not
    // give the exclusive lock back.
    auto undoHoldingTheLock = [this, journalLeft] {
      ++writeDepth_;
      try {
        if (journalLeft) UndoAbandonedJournal();
        // Another dead session's mark may stand beside the journal.
        if (!emptyingMarked_) FinishEmptyingHoldingTheLock(true);
      } catch (...) {
        --writeDepth_;
        throw;
      }
      --writeDepth_;
    };
    if (exclusive || !lockFile_ || lockFileLevel_ != 1) {
      undoHoldingTheLock();
      return 0;
    }
    // A reader cannot undo: the shared lock is swapped for the exclusive
    // one and back.  Whoever gets it first undoes the journal; the others
    // find it gone.
    lockFile_->UnlockGuarded(vlkShared, vlkNone);
    lockFileLevel_ = 0;
    if (!LockFileLock(vlkNone, vlkExclusive, true)) {
      ReportError(vleTableLocked, Name());
      return -vleTableLocked;
    }
    lockFileLevel_ = 2;
    undoHoldingTheLock();
    lockFile_->UnlockGuarded(vlkExclusive, vlkShared);
    lockFileLevel_ = 1;
  } catch (const EVlnEngine& e) {
    // The journal stays (refused, or the disk failing): every later lock
    // tries again, not only a fresh one, as the table must not be used over
    // it.
    recoveryPending_ = true;
    return RecordException(e);
  } catch (const Exception&) {
    recoveryPending_ = true;
    ReportError(vleWriteError, WrittenFileName());
    return -vleWriteError;
  }
  return 0;
}

void TVlnTable::RecoverJournal() {
  if (!IsOpen() || journal_ || recovering_) return;
  // Called by the lock file's clean-up, inside its header mutex: the undo
  // waits for the next lock, which looks for the journal anyway.
  if (lockFile_ && lockFile_->InsideHeader()) {
    recoveryPending_ = true;
    return;
  }
  if (!ForeignJournalExists()) {
    recoveryPending_ = false;
    return;
  }
  SectionScope section(*this);
  // The exclusive lock: no live session can be inside a transaction then.
  TVlnServices* services = Services();
  const uint8_t flags = services ? services->GetSessionFlags() : 0;
  if (services) services->SetSessionFlags(static_cast<uint8_t>(flags & ~kVlnTransactionFlag));
  const int16_t status = TakeWriteLock(true, false);
  if (status < 0) {
    if (services) services->SetSessionFlags(flags);
    // The lock recorded what stopped the undo with the file it met there (a
    // damaged journal names the journal): that is the answer.
    VlnRaiseEngineError(kVlnKeepError);
  }
  try {
    UndoAbandonedJournal();
  } catch (...) {
    ReleaseWriteLock();
    if (services) services->SetSessionFlags(flags);
    throw;
  }
  ReleaseWriteLock();
  if (services) services->SetSessionFlags(flags);
}

void TVlnTable::RebuildIndexesFromRecords() {
  const int32_t capacity = GetCapacity();
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    if (!GetIndex(slot)) continue;
    int16_t status = BuildIndex(slot, capacity, true, nullptr);
    if (status != 0) {
      // A file a crash left unreadable is made anew.
      SetIndexBroken(slot, false);
      status = BuildIndex(slot, capacity, false, nullptr);
    }
    // An index that cannot be built stays marked, so that nothing uses it.
    if (status != 0) SetIndexBroken(slot, true);
  }
}

// --- the emptying mark ----------------------------------------------------------------------

std::string TVlnTable::EmptyingMarkFileName() { return SideFileBaseName() + (RelationTableMark != 0 ? ".rem" : ".tem"); }

int16_t TVlnTable::MarkEmptying() {
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  const std::string name = EmptyingMarkFileName();
  bool ok = false;
  try {
    const int32_t handle = fs->CreateFile(name);
    if (handle >= 0) {
      ok = fs->SyncFile(handle);
      fs->CloseFile(handle);
    }
    // Its folder entry on disk before any record goes.
    ok = ok && fs->SyncFolderOf(name);
    if (!ok) fs->DeleteFile(name);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    ReportError(vleWriteError, name);
    return -vleWriteError;
  }
  return 0;
}

void TVlnTable::UnmarkEmptying() {
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  const std::string name = EmptyingMarkFileName();
  // One that cannot go is looked at again by the next flush; left behind,
  // it costs the next open a rebuild of the indexes, nothing more.
  bool gone = false;
  try {
    gone = fs->DeleteFile(name) || !fs->FileExists(name);
  } catch (const std::exception&) {
  }
  emptyingMarked_ = !gone;
}

bool TVlnTable::ForeignEmptyingMarkExists() {
  if (emptyingMarked_ || !IsOpen() || journal_ || IsTransient()) return false;
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  // A single file's emptying is one commit and makes no mark: its file is
  // not asked (a look inside it may have to wait for its lock).
  if (dynamic_cast<ThvCompoundFileIntf*>(fs)) return false;
  return fs->FileExists(EmptyingMarkFileName());
}

void TVlnTable::FinishAbandonedEmptying() {
  if (!ForeignEmptyingMarkExists()) return;
  SectionScope section(*this);
  if (IsReadOnly()) VlnRaiseEngineError(vleNoWriteRight, EmptyingMarkFileName());
  const int16_t status = TakeWriteLock(true, false);
  if (status < 0) VlnRaiseEngineError(kVlnKeepError);
  try {
    FinishEmptyingHoldingTheLock(false);
  } catch (...) {
    ReleaseWriteLock();
    throw;
  }
  ReleaseWriteLock();
}

void TVlnTable::FinishEmptyingHoldingTheLock(bool forgetCaches) {
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  const std::string name = EmptyingMarkFileName();
  // Under the lock: another session may have finished it meanwhile.
  if (!fs->FileExists(name)) return;
  if (IsReadOnly()) VlnRaiseEngineError(vleNoWriteRight, name);
  if (forgetCaches) {
    // The records, chains and keys cached from before the emptying are gone
    // from the files: the rebuild reads what the files hold.
    ForgetFileCaches();
    if (dataFile_->Refresh() < 0) VlnRaiseEngineError(vleReadError, dataFile_->FileName());
  }
  RebuildIndexesFromRecords();
  // Not rebuilt (its dictionary held elsewhere, mostly), a full-text
  // index would answer for records that are gone: the open or lock fails
  // and the mark stays for the next one.
  if (GetFulltextIndexCount() > 0 && RebuildAllFulltextIndexes() < 0) VlnRaiseEngineError(kVlnKeepError);
  const int16_t flushed = FlushFiles(true);
  if (flushed < 0) VlnRaiseEngineError(kVlnKeepError);
  if (!fs->DeleteFile(name) && fs->FileExists(name)) VlnRaiseEngineError(vleWriteError, name);
}
