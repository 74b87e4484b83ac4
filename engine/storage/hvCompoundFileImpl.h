// One open compound file in this process (format: hvCompoundFile.h), shared
// by every view (hvCompoundFileIntf.h) that names the same file.
//
// It owns the operating-system handle, the chain table and root directory
// objects, every inner file object that was looked up, the client slots of
// the views, the operating-system lock on the header's lock bytes and the
// background thread that commits and gives that lock up when idle.
//
// Locking between processes, through the platform's exclusive per-handle
// byte-range locks on bytes 768 to 777 (none in exclusive mode):
//   - a reader holds one of the ten bytes, so at most ten processes read at
//     once; a writer holds all ten and keeps every reader out;
//   - a refused lock is tried again after short pauses (the table locks'
//     schedule, VlnLockWait.h: 0.2 ms doubling up to 1 ms) until they add
//     up to 100 retries of 14.5 ms; the operation then fails with error 32;
//   - while it retries, a refused process holds byte 778 (kLockWaitByte)
//     when no other waiter does: a writer that never stops commits and
//     lets go once it sees that byte held, and a process taking the write
//     lock afresh waits behind the one holding it, so that the waiter gets
//     its turn instead of seeing the file taken straight back;
//   - the write lock is taken byte by byte (all ten or none), so that it can
//     be taken on top of a held read byte and given back down to one without
//     ever holding nothing in between.
// Within the process: a bracket (BeginRead/BeginWrite .. End) holds the
// critical section from begin to end; a write bracket is refused while
// another client has an open bracket and a read bracket while a client has an
// open write bracket, which turns a nested access through a second view into
// a refusal instead of a deadlock.  Ending a bracket neither commits nor
// unlocks: the lock is kept while the file is busy and given up by
// ReleaseIdleLock (last handle of a file closed, file closed, a client
// about to wait for another process, and the background thread every
// 50 ms: a read lock at once, the write lock after a pass without writes),
// which commits first when it held the write lock.
//
// Commits are all or nothing through the rollback journal beside the file
// (hvCompoundFileJournal.h): a write session starts when the write lock is
// taken (or the cache is read again under it) and ends with Commit or
// SyncToDisk, which put the pages on disk and delete the journal.  A commit
// that fails plays its own journal back; a journal found on taking a lock
// while no session of this process is active belongs to a writer that is
// gone and is played back before anything is read.
//
// Invariants: dirty pages exist only in lock state Write; every record of
// cached pages was read under a lock, and is dropped (CheckChangeCounter)
// when another process raised the change counter since; once damage is found
// (Damaged()) nothing more is written to the file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/storage/hvCompoundFile.h"
#include "engine/storage/hvCompoundFileJournal.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/hvCriticalSection.h"
#include "foundation/hvObjectList.h"

class ThvCompoundFileImpl;

// Commits and gives up the operating-system lock of its file when idle.
class ThvCompoundFileThread {
 public:
  static constexpr int kIntervalMs = 50;

  explicit ThvCompoundFileThread(ThvCompoundFileImpl* file);
  ~ThvCompoundFileThread();
  ThvCompoundFileThread(const ThvCompoundFileThread&) = delete;
  ThvCompoundFileThread& operator=(const ThvCompoundFileThread&) = delete;

  // Ends the loop and waits for the thread.
  void Terminate();

 private:
  void Execute();

  ThvCompoundFileImpl* file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::thread thread_;
};

class ThvCompoundFileImpl : public TObject {
 public:
  enum TLockState : uint8_t { lsNone = 0, lsRead = 1, lsWrite = 2 };

  // A refused lock is given up once the waiter's pauses add up to
  // kLockRetries times kLockRetryMicroseconds: the mean of a pause of 10 to
  // 19 ms, so that the short tries wait as long in all as that many retries
  // that far apart would.
  static constexpr int kLockRetries = 100;
  static constexpr int kLockRetryMicroseconds = 14500;

  ThvCompoundFileImpl(const std::string& fileName, bool readOnly, bool exclusive);
  // Closes a file that is still open; errors of that close are lost, so
  // owners close first.
  ~ThvCompoundFileImpl() override;
  ThvCompoundFileImpl(const ThvCompoundFileImpl&) = delete;
  ThvCompoundFileImpl& operator=(const ThvCompoundFileImpl&) = delete;

  // Writes a new empty compound file, replacing an existing one.
  void CreateFile();
  // Opens, checks and starts the file for client i (its first client).
  void OpenFile(int32_t client);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }

  int32_t AllocateClient();
  // Frees the slot; closing the file with its last view is
  // hvReleaseCompoundClient's part.
  void FreeClientSlot(int32_t client);

  bool BeginRead(int32_t client);
  bool BeginWrite(int32_t client);
  void EndRead(int32_t client);
  void EndWrite(int32_t client);

  // 0 when the operating-system lock is had, -32 when not.
  int32_t LockFile(bool write);
  void UnlockFile(bool write);
  void CheckChangeCounter();
  void Commit();
  // Drops every change written since the last commit (counted as an undone
  // session), as a commit that failed would; nothing when none can be.
  void TakeBackUncommitted();
  void ReleaseIdleLock();
  // Commits what waits and gives the operating-system lock up now, as the
  // idle thread would after its pause: for a client about to wait for
  // another process, which may need this file before it can let the client
  // go on.  Nothing happens while a client is inside a bracket; a commit
  // that fails is handled as the idle thread's.
  void ReleaseLockBeforeWait();
  // One pass of the idle thread: an idle read lock goes at once; the write
  // lock is committed and given up only once a whole pass went by without a
  // write (or, after kMaxBusyPasses passes that all saw writes, once another
  // process waits for the lock), so that a run of writes, a bulk load above
  // all, is not cut into a commit per pass.
  void IdlePass();
  static constexpr int kMaxBusyPasses = 4;
  // A waiting process must get the file well within its default retries,
  // however long the writer goes on.
  static_assert(kMaxBusyPasses * ThvCompoundFileThread::kIntervalMs * 1000 <=
                kLockRetries * kLockRetryMicroseconds / 4);
  // A client that left changes waiting in the file (a table's spilled pages)
  // and goes on changing what it caches itself: the idle thread's next pass
  // counts it as writing, as it would a write bracket, so that a run of
  // changes is not cut into a commit per spill.  Callable from any thread
  // without the section.
  void NoteWritingGoesOn() { writtenSincePass_.store(true, std::memory_order_relaxed); }
  // Writes every cached change and puts the file's data on disk; under a
  // client's open write bracket the write lock stays.  False when the system
  // could not sync.  Raises when changes were lost since the last sync (a
  // commit or a page write that failed, even one nobody was told of).
  bool SyncToDisk();
  // A failure nobody could be told of (closing an inner file has no
  // answer): the next SyncToDisk, or the close, raises.
  void NoteUnreportedFailure();
  // For owners that compare UndoneSessions around everything they leave
  // uncommitted (the engine's tables, journals and directory changes): a
  // commit of the idle thread that fails is then only counted as undone,
  // so that its owner hears of it, and is never raised to whoever syncs or
  // closes next.
  void SetIdleFailuresCounted(bool on) { idleFailuresCounted_ = on; }
  // Locks of any single file refused after every retry (another process
  // kept the lock) on the calling thread: compared before and after an
  // operation, it tells a lock refusal from a failing disk.
  static uint64_t LockRefusalsOnThisThread();
  // Retries of a refused lock in this process (kLockRetries unless a test
  // that refuses on purpose shortens them), each worth
  // kLockRetryMicroseconds of waiting; the old count is returned.
  static int SetLockRetries(int retries);
  static int LockRetries();

  // Inner-file operations of client i: 0, or the negated system error code;
  // FindFirst and FindNext give 1 when nothing (more) matches.  On success
  // CreateInnerFile and OpenInnerFile hand out the file object with one more
  // handle on it.
  int32_t CreateDirectory(int32_t client, const std::string& name);
  int32_t CreateInnerFile(int32_t client, const std::string& name, ThvVirtualFile*& file);
  int32_t OpenInnerFile(int32_t client, const std::string& name, ThvVirtualFile*& file);
  int32_t DeleteInnerFile(int32_t client, const std::string& name);
  int32_t RemoveDirectory(int32_t client, const std::string& name);
  int32_t RenameInnerFile(int32_t client, const std::string& oldName, const std::string& newName);
  int32_t FindFirst(int32_t client, const std::string& pattern, uint32_t attr, ThvFindFileRec& rec);
  // The entry of an inner file: 0, or -2 (no such file), -3 (no such
  // directory), -32 (the lock refused the look).
  int32_t ReadEntryOf(int32_t client, const std::string& name, ThvCompoundEntry& entry);
  // The root's names with each file's first page and creation time: what
  // changes when a file is made, deleted, renamed or made anew, and not
  // when one is written.  0, or -32 (the lock refused the look).
  int32_t ReadRootIdentities(int32_t client, std::string& identities);
  int32_t FindNext(int32_t client, ThvFindFileRec& rec);
  // One handle on the object closed; the last one frees it.
  void ReleaseFileObject(ThvVirtualFile* file);

  // --- page chains (the algorithms of the format) ---------------------------
  int32_t ReadChainEntry(int32_t page);
  void WriteChainEntry(int32_t page, int32_t value);
  int32_t ReadHeaderField(int offset);
  void WriteHeaderField(int offset, int32_t value);
  int32_t PageCount() { return ReadHeaderField(kHeaderPageCount); }
  // Appends k pages to the chain (first page in `first`, -1 when empty;
  // `last` its last page) and returns the new last page.
  int32_t AllocatePages(int32_t& first, int32_t last, int32_t k);
  // Puts the whole chain at the front of the free list.
  void FreeChain(int32_t first);
  // Makes the chain k pages long, shortens the file while its last page is
  // free and sets the file's end; a shorter file's chain table is flushed
  // before its end is cut, a longer one's waits for the commit.  `known` is a
  // checked prefix of the chain (the file's walked pages); the walk to the
  // k-th page starts where it ends.
  void ResizeChain(int32_t& first, int32_t k, const std::vector<int32_t>& known);
  void LoadPage(int32_t page, ThvCompoundPage& record);
  // A page of the file (at pos in it) just loaded whole into a record to be
  // written in part: its original goes into the journal now, when it needs
  // one, from the bytes read, so that the commit need not read it again.
  // The journal is put on disk before the page is written (SaveOriginals).
  void SaveLoadedOriginal(const ThvVirtualFile& file, int32_t page, int64_t pos, const uint8_t* bytes);
  // The page's bytes on disk into out (kCompoundPageSize bytes; page 0 without its lock bytes).
  void LoadPageBytes(int32_t page, uint8_t* out);
  // n bytes of a page from `offset` on, straight from the file (never page
  // 0): bytes past the file's end read as zero.
  void ReadPageBytes(int32_t page, int64_t offset, uint8_t* out, int32_t n);
  // The waiting pages of plain inner files, kept up to date by the files.
  void NotePlainPending(int32_t delta) { plainPending_ += delta; }
  // Writes the waiting pages of plain inner files when there are more than
  // the bound (a sixteenth of the page manager's cache, at least 64 pages).
  void WritePlainPagesOverBound();
  int64_t PendingBound() const;
  // Page buffers of dropped records, used again by new ones (at most the
  // bound of them), so that a run of writes does not free and allocate a
  // buffer per page.
  std::vector<uint8_t> TakePageBuffer();
  void KeepPageBuffer(std::vector<uint8_t>&& buffer);
  // Waiting pages and all page records of the plain inner files.
  int64_t PlainPendingPages() const { return plainPending_; }
  int64_t PlainCachedPages() const;
  // Writes the record; a new record first gets the page of its position in
  // the file's chain (appended when the chain is shorter).
  void CommitPage(ThvVirtualFile& file, ThvCompoundPage& record);
  // Writes a whole page of the file at its place in the chain (appended
  // when the chain is shorter) straight from `data`, its original journaled
  // first when it needs one, as CommitPage does for a record.
  void WritePageThrough(ThvVirtualFile& file, int64_t index, const uint8_t* data);
  // Writes n bytes at `offset` of the file's inner page `page`, whose
  // original needs no saving (NeedsOriginalFirst is false).
  void WritePartThrough(ThvVirtualFile& file, int32_t page, int64_t offset, const uint8_t* data, int32_t n);
  // Writing this page of the file (at pos in it) now would first put its
  // original into the journal.
  bool NeedsOriginalFirst(const ThvVirtualFile& file, int32_t page, int64_t pos) const;
  // The page after `page` in a chain, checked: a page of the file, or -1 at
  // the end.  Walking the chain table towards its page `targetIndex` may only
  // read entries that lie in earlier table pages.
  int32_t NextPage(ThvVirtualFile::Role role, int32_t page, int64_t targetIndex);
  // Checks a page number taken from the file: an inner page in [2, P), the
  // chain table's first page 0, the root's 1.
  void CheckPage(int32_t page);
  // Walks the first `pages` pages of a chain: each a page of the file, none
  // twice.
  // The pages walked go to `walked` when given.
  void CheckChain(ThvVirtualFile::Role role, int32_t first, int64_t pages, std::vector<int32_t>* walked = nullptr);
  void CheckFirstPage(ThvVirtualFile::Role role, int32_t page);
  // Raises unless pages may be written: not damaged, not read-only.
  void CheckWritable();
  [[noreturn]] void RaiseDamaged(const std::string& what);
  bool Damaged() const { return damaged_; }
  // Sessions of changes played back since the file was opened.
  uint64_t UndoneSessions() const { return undoneSessions_.load(std::memory_order_acquire); }

  // --- inspection ---------------------------------------------------------
  const std::string& FileName() const { return fileName_; }
  int32_t PageSize() const { return pageSize_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }
  // May be asked from any thread.
  TLockState LockState() const { return lockState_.load(); }
  ThvVirtualFile* ChainTable() const { return chainTable_; }
  ThvVirtualDirectory* Root() const { return root_; }
  ThvCriticalSection& CriticalSection() { return cs_; }
  int32_t OpenObjectCount() const;
  // Lock byte this process holds or held last for reading.
  int32_t ReadLockByte() const { return readLockByte_; }

  // Views attached to this file, counted under the process-wide list's lock.
  int32_t viewCount = 0;

  // A client's open brackets; a free slot holds -1 and -1.
  struct ClientSlot {
    int16_t readCount = -1;
    int16_t writeCount = -1;
    bool InUse() const { return readCount >= 0; }
  };

 private:
  friend class ThvCompoundFileThread;

  ClientSlot& Slot(int32_t client);
  // Every change of a slot's counts goes through here, so that the number
  // of clients inside brackets is known without looking at every slot:
  // each read and write of an inner file opens and ends one.
  void SetBracketCounts(ClientSlot& s, int read, int write);
  bool AnyReading() const { return reading_ > 0; }
  bool AnyWriting() const { return writing_ > 0; }
  bool AnyBracket() const { return bracketed_ > 0; }
  bool AnyBracketBesides(const ClientSlot& s) const {
    return bracketed_ - (s.readCount > 0 || s.writeCount > 0 ? 1 : 0) > 0;
  }
  bool TryLockBytes(bool write);
  // Another process was refused a lock and waits for it (kLockWaitByte).
  bool OthersWaitForLock();
  void UnlockBytes(int first, int last, int keep);
  void DropWriteLock();
  void FlushAll();
  void LoadHeader();
  void ValidateHeader();
  void DiscardCache();
  void AbandonChanges();
  void EnsureCacheKnown();
  void SetPageCount(int32_t count);
  void RecordBackgroundError(const std::string& message);
  // The idle thread's commit raised; `undoneBefore` was read before it.
  void IdleCommitFailed(const std::string& message, uint64_t undoneBefore);
  // A step of the idle thread's (a pass, or giving the lock up) inside the
  // section, its failure handled as the idle thread's.
  void Quietly(void (ThvCompoundFileImpl::*step)());
  bool SyncSession();
  // --- the rollback journal ---
  void StartJournalSession();
  std::unordered_set<int32_t> FreePages();
  // Saves the original of the file's page about to be written and of every
  // cached page about to be written that needs it, and puts the journal on
  // disk.
  void SaveOriginals(const ThvVirtualFile& file, int32_t page, int64_t pos);
  // Saves those `pages` and every cached page about to be written that
  // still needs its original, and puts the journal on disk.
  void SaveWaitingOriginals(std::vector<int32_t> pages);
  // Whether the page's original goes into the journal before `file` writes
  // it: always, unless the page lies in the file's unjournaled tail and was
  // not freed by another file during this write session (undoing the
  // session gives such a page back to its old file, contents and all).
  bool NeedsOriginal(const ThvVirtualFile& file, int32_t page, int64_t pos) const;
  // The page of the file's chain at this index, appended when the chain is
  // shorter.
  int32_t PlacePage(ThvVirtualFile& file, int64_t index);
  // Writes the page's bytes; a failure drops every change and raises.
  void WritePageBytes(ThvVirtualFile& file, int32_t page, const uint8_t* data, int32_t firstBefore);
  // A failed page write: every change dropped, the commit error raised.
  [[noreturn]] void PageWriteFailed(ThvVirtualFile& file, int32_t page, int32_t firstBefore);
  // Before a commit writes anything: the pages every open file's flush would
  // change are changed in the cache, and the originals of all the commit
  // overwrites go into the journal under one sync.
  void JournalPagesOfCommit();
  // Places the file's new pages in its chain and brings its entry up to
  // date, as its flush would before writing them.
  void PrepareFlush(ThvVirtualFile& file);
  // Saves pages from `fromPage` to the end before the file is cut there.
  void SaveBeforeCut(int32_t fromPage);
  // Puts the session's pages on disk and deletes the journal.
  void FinishJournal();
  // Undoes the session's writes from its journal; a journal that cannot be
  // played back stays, and is played back before anything of the file is
  // read again, by this process under the lock it still holds or by
  // whoever locks next.  Never raises.
  void RollBackSession();
  // Plays back a journal of this process's own that an undo could not
  // play back; raises while it still cannot.
  void PlayBackOwedJournal();
  // Plays back a journal left by a writer that is gone.  Under a read lock
  // the write lock is taken for it and given back down to the read byte;
  // false when that lock is refused.
  bool RecoverHotJournal();

  ThvVirtualDirectory* ResolveDirectory(const std::string& path);
  ThvVirtualFile* FileObject(ThvVirtualDirectory* parent, int32_t index, bool directory);
  int AddObject(ThvVirtualFile* file);
  void FreeObject(ThvVirtualFile* file);
  void FreeAllObjects();

  std::string fileName_;
  int32_t pageSize_ = kCompoundPageSize;
  int32_t handle_ = -1;
  ThvVirtualFile* chainTable_ = nullptr;
  ThvVirtualDirectory* root_ = nullptr;
  ThvObjectList openObjects_{true};
  std::vector<ClientSlot> clients_;
  // Clients with a read bracket open, with a write bracket, with either.
  int32_t reading_ = 0;
  int32_t writing_ = 0;
  int32_t bracketed_ = 0;
  static constexpr int64_t kMinPendingPages = 64;
  static constexpr int64_t kPendingShareDivisor = 16;

  int32_t readLockByte_ = kLockBytesStart;
  int64_t plainPending_ = 0;
  std::vector<std::vector<uint8_t>> spareBuffers_;
  uint16_t heldBytes_ = 0;  // bit i: lock byte 768 + i held
  std::atomic<TLockState> lockState_{lsNone};
  bool readOnly_;
  bool exclusive_;
  char pathDelimiter_ = '\\';
  bool damaged_ = false;
  bool lostWrites_ = false;  // a session was undone since the last SyncToDisk
  std::atomic<uint64_t> undoneSessions_{0};
  std::atomic<bool> idleFailuresCounted_{false};
  bool abandoned_ = false;   // undone under an open write bracket: no more writes in it
  bool counterKnown_ = false;  // the cached page 0 may be compared with the file
  // An undo's playback failed: the file holds part of a session that is
  // undone, and its journal waits on disk.
  bool playbackOwed_ = false;
  // A write bracket was opened (or NoteWritingGoesOn called) since the idle
  // thread's last pass; the passes it let go by since the write session
  // began.
  std::atomic<bool> writtenSincePass_{false};
  int busyPasses_ = 0;
  std::string backgroundError_;
  ThvCompoundFileThread* thread_ = nullptr;
  ThvCompoundJournal journal_;
  // Pages given back to the free list since the write session began.
  std::unordered_set<int32_t> freedInSession_;
  ThvCriticalSection cs_;
};

// One open bracket of a client for the length of a scope; IsOpen is false
// when the bracket was refused.
class ThvCompoundBracket {
 public:
  ThvCompoundBracket(ThvCompoundFileImpl& file, int32_t client, bool write);
  ~ThvCompoundBracket();
  ThvCompoundBracket(const ThvCompoundBracket&) = delete;
  ThvCompoundBracket& operator=(const ThvCompoundBracket&) = delete;
  bool IsOpen() const { return open_; }

 private:
  ThvCompoundFileImpl& file_;
  int32_t client_;
  bool write_;
  bool open_;
};

// The process-wide list of open compound files.
// The open file of that name with one more view counted, or null.
ThvCompoundFileImpl* hvAttachOpenCompoundFile(const std::string& fileName);
// Opens a new file for client 1 and lists it; raises what OpenFile raises.
ThvCompoundFileImpl* hvOpenAndListCompoundFile(const std::string& fileName, bool readOnly, bool exclusive,
                                               int32_t& client);
// Frees the client slot; the last view closes and frees the file (raising
// what closing raises, after freeing it).
void hvReleaseCompoundClient(ThvCompoundFileImpl* file, int32_t client);
// The key the list compares names by: the native path the name resolves to.
std::string hvCompoundFileKey(const std::string& fileName);
