// The process-wide page cache every paged engine file goes through: data
// files, index files, memo and blob files, full-text indexes.
//
// It owns three things:
//   - a registry of named file systems (a session registers the file system
//     of its database; the last release closes and frees it);
//   - the table of open files, the storages, numbered from 1 by slot; a file
//     opened twice through the same file system object under the same name
//     (letters matched without regard to case, as the file systems find
//     files) is one storage with an open count, so every client of it shares
//     one set of cached tiles;
//   - the tiles: aligned blocks of a storage in memory.  A tile spans the
//     storage's pages per tile (1 when the file system's page size P is at
//     least the storage's tile size, else tile size / P) and holds pages per
//     tile * P bytes.  It is found through its storage's hash buckets (first
//     page modulo the bucket count; the count starts at the larger of 64 and
//     a tenth of the file's pages and doubles whenever the storage holds more
//     tiles than buckets, so a file that grows after it was opened keeps its
//     chains at about one tile: every tile passed on the way is a cache miss), sits in the storage's dirty chain while it holds
//     changes, and is written back only when a client flushes.
//     Free tile buffers wait in pools of one exact byte size for reuse.
//
// Tile states: 0 clean, > 0 dirty (the number of the session that changed
// it), -1 stale (its bytes must not be used again: the next access of any
// site takes a freshly read tile, and the stale one goes back to its pool
// when the last site pinning it leaves).  Invariants kept here:
//   - a tile in a bucket chain belongs to exactly one storage; a pooled tile
//     to none;
//   - a pinned tile is never returned to a pool while its storage is open, so
//     a page site may use its bytes without the lock;
//   - a stale tile is always pinned (unpinned ones go straight to a pool) and
//     is never handed out by GetTile;
//   - the dirty chain holds exactly the storage's tiles whose state is > 0,
//     and only its tiles hold dirty links (so a pooled tile, which a trim
//     may free, is pointed at by none);
//   - every new tile's buffer is cleared and every short read is padded with
//     zeros, so no bytes of another file ever reach a client or a disk.
//
// One critical section guards all of it.  Callers inside the page manager's
// own operations rely on it being held; page sites use the bytes of their
// pinned tile without it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/storage/VlnTileMemory.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/hvCriticalSection.h"
#include "foundation/hvObject.h"
#include "platform/hvLog.h"

// Page-manager failures.  The message is action, ": ", reason; without a
// reason it is the action alone.
class EVlnPageManager : public Exception {
 public:
  explicit EVlnPageManager(const std::string& action, const std::string& reason = std::string());
  const std::string& Action() const { return action_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string action_;
  std::string reason_;
};

class EVlnPMStorageNotFound : public EVlnPageManager {
 public:
  using EVlnPageManager::EVlnPageManager;
};

class EVlnPMStorageAccessDenied : public EVlnPageManager {
 public:
  using EVlnPageManager::EVlnPageManager;
};

class TVlnPageManager;

// The change clock: a process-wide count that moves on only when a journal
// is about to be put on disk (Advance).  Every change of a tile's bytes
// takes the clock's reading, so a tile whose newest change reads at or
// below the reading a journal's sync took holds no change that sync left
// without its entry: entries are written before the changes they undo.
class TVlnChangeClock {
 public:
  static uint64_t Now() { return now_.load(std::memory_order_relaxed); }
  // The reading before the move: every change made so far reads at most it.
  static uint64_t Advance() { return now_.fetch_add(1, std::memory_order_relaxed); }

 private:
  // From 1: a tile never changed reads 0, below every sync.
  static inline std::atomic<uint64_t> now_{1};
};

// Bytes that must be in their file before any page of the cache reaches its
// own: a table journal that keeps its entries in memory until a flush.
class TVlnWriteAheadSource {
 public:
  virtual ~TVlnWriteAheadSource() = default;
  // Called under the page manager's lock before a storage is written or
  // cut; false when the bytes could not be written (then neither happens).
  // newestChange: the change clock's reading at the newest change among
  // what is about to be written or cut (0 for none).
  virtual bool WriteAhead(uint64_t newestChange) = 0;
  // The session whose changes to that storage must not reach its file now,
  // because what would undo them is gone; 0 for none.  Called under the
  // page manager's lock before a storage is written: one that holds such a
  // change is then not written at all.
  virtual int32_t BarredSession(int32_t /*storageNumber*/) const { return 0; }
};

// One tile: a cached, aligned block of one storage.
class TVlnStoragePage : public TObject {
 public:
  static constexpr int32_t kClean = 0;
  static constexpr int32_t kStale = -1;

  TVlnStoragePage(TVlnPageManager* pageManager, int32_t size);

  int32_t State() const { return state.load(std::memory_order_acquire); }
  bool IsStale() const { return State() == kStale; }
  bool IsDirty() const { return State() > 0; }

  TVlnPageManager* pageManager;
  TVlnTileBuffer buffer;
  // Written under the page manager's lock; read by page sites without it.
  std::atomic<int32_t> state{kClean};
  int32_t storageNumber = 0;
  int64_t firstPage = 0;  // in file-system pages
  int32_t size;           // bytes of the buffer
  TVlnStoragePage* bucketLink = nullptr;
  int32_t pinCount = 0;
  // The dirty chain: the tile after it and the tile before it (none for the
  // head), and when it was last linked in: the chain runs from the newest
  // number down.  A tile outside the chain holds neither link: the tiles it
  // was linked to may have left the cache since, freed by a trim.
  TVlnStoragePage* dirtyLink = nullptr;
  TVlnStoragePage* dirtyPrev = nullptr;
  uint64_t dirtySeq = 0;
  bool inDirtyChain = false;
  // The page manager's eviction list (tiles that were clean and unpinned
  // when they entered it, oldest first).
  TVlnStoragePage* evictPrev = nullptr;
  TVlnStoragePage* evictNext = nullptr;
  bool inEvictList = false;
  // Found in the cache again since it entered the eviction list: at the
  // front it is given a second round instead of being evicted.
  bool usedAgain = false;
  // The cold list: dirty tiles that reached the front of the eviction list
  // without being used again, coldest first; a spill writes from its front.
  TVlnStoragePage* coldPrev = nullptr;
  TVlnStoragePage* coldNext = nullptr;
  bool inColdList = false;
  // Chosen by the running partial spill (only while in the cold list).
  bool spillChosen = false;
  // The pieces of the buffer that may differ from the file (bit i: the
  // kPieceBytes bytes from i * kPieceBytes on; bit 63 stands for the rest of
  // a larger tile): set where a page site changes bytes, and for every piece
  // at or past the file's end when the tile is made, so that a tile appended
  // to the file is written whole; taken when the tile is written.
  static constexpr int32_t kPieceBytes = 4096;
  std::atomic<uint64_t> changedPieces{0};
  // The change clock's reading at the newest change of its bytes.
  std::atomic<uint64_t> lastChange{0};
  // The pieces holding the bytes [begin, begin + count) of the buffer
  // (begin >= 0, count > 0).  Bit last + 1 less bit first: for last = 63
  // the first term wraps to 0 and the difference still sets first..63.
  static uint64_t PiecesOf(int32_t begin, int32_t count) {
    const uint32_t first = std::min<uint32_t>(static_cast<uint32_t>(begin) / kPieceBytes, 63);
    const uint32_t last = std::min<uint32_t>(static_cast<uint32_t>(begin + count - 1) / kPieceBytes, 63);
    return (uint64_t{2} << last) - (uint64_t{1} << first);
  }
  // Page sites call it for every change, without the lock.
  void NoteChange(int32_t begin, int32_t count) {
    if (count <= 0) return;
    const uint64_t now = TVlnChangeClock::Now();
    if (lastChange.load(std::memory_order_relaxed) != now) lastChange.store(now, std::memory_order_relaxed);
    const uint64_t bits = PiecesOf(begin, count);
    if ((changedPieces.load(std::memory_order_relaxed) & bits) != bits)
      changedPieces.fetch_or(bits, std::memory_order_relaxed);
  }
  // Client pages of this tile whose bytes a client has checked since they
  // were read (bit i: the tile's i-th page of that client's size); cleared
  // whenever the buffer is filled, unless the same bytes were checked before
  // and left the cache clean (see TVlnStorage).  A client that changes a
  // page keeps it sound itself.
  std::atomic<uint64_t> checkedPages{0};
};

// A named file system the page manager owns.
class TVlnFileSystemEntry : public TObject {
 public:
  TVlnFileSystemEntry(std::string name, std::unique_ptr<ThvFileSystem> fs)
      : name(std::move(name)), fileSystem(std::move(fs)) {}
  std::string name;
  std::unique_ptr<ThvFileSystem> fileSystem;
  int32_t referenceCount = 0;
  // Made before this process was forked from its parent: it stays for the
  // parent's copied objects, but is never handed out again.
  bool inherited = false;
};

// One open file.
class TVlnStorage : public TObject {
 public:
  // Reads the file's size to size itself; the handle becomes the storage's.
  TVlnStorage(ThvFileSystem* fs, std::string name, int32_t handle);
  ~TVlnStorage() override;

  const std::string& Name() const { return name_; }
  ThvFileSystem* FileSystem() const { return fs_; }
  int32_t Handle() const { return handle_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }
  // The file system's page size, fixed when the storage was made.
  int32_t PageSize() const { return pageSize_; }
  // The bytes a write of a changed part of a tile is aligned to; 0 when
  // tiles are written whole (the file system writes whole pages best).
  int32_t WriteUnit() const { return writeUnit_; }
  int64_t SizeInPages() const { return sizeInPages_.load(std::memory_order_acquire); }
  int32_t TileSize() const { return tileSize_; }
  int32_t PagesPerTile() const { return PagesPerTileFor(tileSize_); }
  int32_t PagesPerTileFor(int32_t tileSize) const;
  int32_t OpenCount() const { return openCount_; }
  int32_t BucketCount() const { return static_cast<int32_t>(buckets_.size()); }
  int64_t TileCount() const { return tileCount_; }
  // The newest change of the dirty chain; read under the page manager's lock.
  const TVlnStoragePage* DirtyHead() const { return dirtyHead_; }

 private:
  friend class TVlnPageManager;

  std::string name_;
  ThvFileSystem* fs_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  int32_t handle_;
  int32_t pageSize_;
  int32_t writeUnit_ = 0;
  // Written under the lock; page sites range-check against it without it.
  std::atomic<int64_t> sizeInPages_{0};
  // The change clock's reading when the size last went down: the flush
  // that cuts the file is a change like a written tile.
  uint64_t lastCut_ = 0;
  int32_t tileSize_ = 0;
  int32_t openCount_ = 0;
  std::vector<TVlnStoragePage*> buckets_;
  int64_t tileCount_ = 0;  // tiles in the buckets
  TVlnStoragePage* dirtyHead_ = nullptr;
  // The checked pages of tiles that left the cache clean, by first page:
  // the file holds exactly the bytes that were checked, so the tile read
  // back takes them again.  Emptied whenever the file may have changed
  // behind the cache (another process's change, discarded or cut pages),
  // and bounded by the cache limit (RememberChecked).
  std::unordered_map<int64_t, uint64_t> checkedAway_;
  // Opened by the parent of this forked process: its handle is not this
  // process's (it fails) and its tiles are the parent's view, so an open of
  // the same file makes a storage of its own.
  bool inherited_ = false;
};

class TVlnPageManager : public TObject {
  friend class TVlnStoragePageSite;

 public:
  TVlnPageManager();
  ~TVlnPageManager() override;
  TVlnPageManager(const TVlnPageManager&) = delete;
  TVlnPageManager& operator=(const TVlnPageManager&) = delete;

  // --- file systems ---------------------------------------------------------
  void RegisterFileSystem(const std::string& name, std::unique_ptr<ThvFileSystem> fs);
  // The first entry of that name under the engine's case-insensitive
  // collation, its reference count raised; nullptr when there is none.
  ThvFileSystem* AcquireFileSystem(const std::string& name);
  void ReleaseFileSystem(ThvFileSystem* fs);

  // --- cache limit ----------------------------------------------------------
  void AddCacheLimit(int64_t kilobytes);
  void SubtractCacheLimit(int64_t kilobytes);
  // May be read from any thread (the compound file bounds its cache by it).
  int64_t CacheLimit() const { return cacheLimit_.load(std::memory_order_relaxed); }
  int64_t CacheUsage() const { return cacheUsage_; }

  // --- storages -------------------------------------------------------------
  int32_t CreateStorage(ThvFileSystem* fs, const std::string& name);
  int32_t OpenStorage(ThvFileSystem* fs, const std::string& name, bool exclusive, bool readOnly);
  // Under the lock.
  void CloseStorage(int32_t storageNumber);
  int32_t AddStorage(std::unique_ptr<TVlnStorage> storage);
  // Closes the handle and opens the file again in the mode it was opened
  // with, after the system has been told to put its data on disk.
  void ReopenStorage(int32_t storageNumber);
  // nullptr for an empty or unknown slot.
  TVlnStorage* Storage(int32_t storageNumber) const;
  int32_t StorageSlotCount() const { return static_cast<int32_t>(storages_.size()); }
  void SetTileSize(int32_t storageNumber, int32_t tileSize);
  void SetSizeInPages(int32_t storageNumber, int64_t sizeInPages);
  // Reads the storage's size again from its file.
  void ReadSize(int32_t storageNumber);

  // --- tiles (all under the lock) --------------------------------------------
  TVlnStoragePage* GetTile(int32_t storageNumber, int32_t pagesPerTile, int64_t firstPage);
  TVlnStoragePage* LoadTile(int32_t storageNumber, int32_t pagesPerTile, int64_t firstPage);
  TVlnStoragePage* NewTile(int32_t storageNumber, int32_t pagesPerTile, int64_t firstPage);
  void ReloadTile(TVlnStoragePage* tile);
  // Links a clean tile into its storage's dirty chain; the caller holds the
  // lock already, as it must to set the tile's state after.
  void MarkTileDirty(TVlnStoragePage* tile);
  // A site leaves its tile: the pin count falls, and a stale tile, or one
  // that no longer has its storage's tile size, goes back to its pool when no
  // site pins it any longer.
  void UnpinTile(TVlnStoragePage* tile);

  // --- write-ahead sources ----------------------------------------------------
  // Every registered source is written before any storage is flushed; a
  // source stays registered until it is removed (before it is destroyed).
  void AddWriteAheadSource(TVlnWriteAheadSource* source);
  void RemoveWriteAheadSource(TVlnWriteAheadSource* source);

  // --- visits of one storage's tiles (all under the lock) --------------------
  // Writes the write-ahead sources (telling them the newest change about to
  // reach the file), cuts the file to its logical size unless read-only,
  // then writes every dirty tile (a partial spill's chosen ones); raises
  // "Saving tile" without touching the file when a source fails or bars a
  // change of the storage.
  void FlushStorage(int32_t storageNumber);
  // Pinned tiles become stale, the others go to their pools (changes too).
  void ReleaseStorageTiles(int32_t storageNumber);
  // Changes of unpinned tiles are dropped, pinned dirty tiles become stale.
  void DiscardStorageChanges(int32_t storageNumber);
  // Tiles at or past the new size: pinned ones become stale, the rest go to
  // their pools.
  void TruncateStorage(int32_t storageNumber, int64_t newSizeInPages);

  // --- writes that hold only once committed (all under the lock) -------------
  // In a file whose writes are undone by a commit that fails (a single file),
  // a tile written and cleaned may yet be taken back, and its change would
  // then be lost from cache and file alike.  While a record is open, every
  // tile FlushStorage writes stays pinned in it; ending the record with
  // takenBack makes those still in their storage dirty again, with the
  // session that had changed them, so that the next flush writes them anew.
  // The thread that opens a record holds the lock until it ends it; records
  // nest, each ending only its own tiles.
  void BeginWriteRecord();
  void EndWriteRecord(bool takenBack);

  // --- cache trimming --------------------------------------------------------
  // Constant time per call (amortised): pooled tiles are trimmed first, then
  // the clean unpinned tile left longest ago goes, one at a time, until the
  // usage is below the limit; tiles that are pinned, dirty or stale stay.
  // Before a tile of tileBytes is allocated, a tile of that size given up
  // stays pooled for it (the usage then stays where it is).
  void CheckCacheLimit(int32_t tileBytes = 0);
  // True once after a check could not bring the usage under the limit (the
  // rest is dirty or in use): the caller that takes it flushes its changes,
  // so that the next checks can evict them.
  bool TakeSpillRequest() {
    return spillWanted_.load(std::memory_order_relaxed) && spillWanted_.exchange(false);
  }
  // Whether a spill is asked for and not yet taken: work that runs many
  // changes under one lock ends early, so that the lock's release spills.
  bool SpillWanted() const { return spillWanted_.load(std::memory_order_relaxed); }
  // A partial spill on the calling thread: the coldest dirty tiles that
  // bring the usage down to three quarters of the limit are chosen, and
  // until EndSpill every FlushStorage on this thread writes only those (the
  // write-ahead sources first, as always); the others stay dirty in the
  // cache.  False, and every flush stays whole, when another thread spills,
  // when the cold tiles are too few, or when the last partial spill could
  // not write what it chose (they belonged to files its flush did not
  // visit): then this spill writes everything, as a spill must make room.
  bool BeginSpill();
  void EndSpill();
  // Tiles written by partial spills, and partial spills begun.
  int64_t SpilledTileCount() const { return spilledTiles_; }
  int64_t PartialSpillCount() const { return partialSpills_; }
  void TrimCache();
  void RecountUsage();
  // Pooled tiles of a byte size.
  int32_t PooledTileCount(int32_t tileBytes) const;
  // The checked pages of evicted tiles the storages remember, together.
  size_t RememberedCheckCount() const;

  // Logs the action at level 3 and raises EVlnPageManager.
  [[noreturn]] void Raise(const std::string& action, const std::string& reason);

  ThvCriticalSection& Lock() { return lock_; }
  // The log the page manager writes to (category "Page Manager"; level 1
  // storages opened, 2 warnings, 3 the action of an error), or none, the
  // default.  Not owned: whoever attaches it keeps it until it is detached.
  void SetLog(ThvLog* log);

 private:
  enum class VisitRule { Close, Release, Discard, Recount, Truncate };

  // The open storage of a slot, or EVlnPageManager; under the lock.
  TVlnStorage& StorageRef(int32_t storageNumber) const;
  // The storage of a slot, for callers that hold the lock already.
  TVlnStorage* StorageLocked(int32_t storageNumber) const {
    if (storageNumber < 1 || storageNumber > static_cast<int32_t>(storages_.size())) return nullptr;
    return storages_[static_cast<size_t>(storageNumber - 1)].get();
  }
  // GetTile, LoadTile, NewTile and UnpinTile with the lock held and the
  // storage found: a page site's move takes the lock once for all of them.
  TVlnStoragePage* GetTileLocked(TVlnStorage& s, int32_t n, int32_t pagesPerTile, int64_t firstPage);
  TVlnStoragePage* LoadTileLocked(TVlnStorage& s, int32_t n, int32_t pagesPerTile, int64_t firstPage);
  TVlnStoragePage* NewTileLocked(TVlnStorage& s, int32_t n, int32_t pagesPerTile, int64_t firstPage);
  void UnpinTileLocked(TVlnStoragePage* tile);
  void CheckCacheLimitLocked(int32_t tileBytes);
  void TrimCacheLocked();
  void Log(int level, const std::string& text);
  void ForgetInheritedFiles();
  TVlnStoragePage* AllocTile(int32_t size);
  void ReturnToPool(TVlnStoragePage* tile);
  void FreeTile(TVlnStoragePage* tile);
  TVlnStoragePage*& BucketOf(TVlnStorage& s, int64_t firstPage);
  void AppendToBucket(TVlnStorage& s, TVlnStoragePage* tile);
  void GrowBuckets(TVlnStorage& s);
  void UnlinkFromBucket(TVlnStorage& s, TVlnStoragePage* tile);
  void VisitTiles(TVlnStorage& s, VisitRule rule, int64_t newSizeInPages = 0);
  // The eviction list: a tile enters at the back when it is loaded, when the
  // last site leaves a tile that is not in it and when a flush cleans it; it
  // leaves when it leaves its storage.  A tile found in the cache again is
  // only marked (no list is touched on the way to a page); at the front a
  // marked tile goes to the back once, unmarked.  A tile found pinned, dirty
  // or stale at the front is only taken off the list (it comes back by one
  // of the ways above; a dirty one nobody stands on waits in the cold list
  // meanwhile), so every entry is looked at once per entry or mark: the
  // limit check costs constant time however many tiles the cache holds.
  void EvictListAppend(TVlnStoragePage* tile);
  // A tile a spill just wrote: the first to go.
  void EvictListPrepend(TVlnStoragePage* tile);
  void EvictListRemove(TVlnStoragePage* tile);
  void ColdListAppend(TVlnStoragePage* tile);
  void ColdListRemove(TVlnStoragePage* tile);
  // Puts a tile at the head of its storage's dirty chain.
  void DirtyChainPush(TVlnStorage& s, TVlnStoragePage* tile);
  // Takes the tile out of its storage's dirty chain, if it is in it.
  void DirtyChainRemove(TVlnStorage& s, TVlnStoragePage* tile);
  // The chosen tiles of a partial spill among the storage's dirty ones.
  std::vector<TVlnStoragePage*> ChosenTilesOf(int32_t storageNumber) const;
  void WriteChosenTiles(TVlnStorage& s, int32_t storageNumber, const std::vector<TVlnStoragePage*>& chosen);
  void ClearSpillChoice();
  // The tile is written and clean; it leaves the dirty chain the caller
  // keeps and is evicted as its place in the lists says.
  void WriteTile(TVlnStorage& s, int32_t n, TVlnStoragePage* tile);
  // Writes the changed pieces of a tile (the whole tile when the storage
  // writes whole tiles or none is marked); false when a write failed.
  bool WritePieces(TVlnStorage& s, TVlnStoragePage* tile, uint64_t pieces);
  // Marks the pieces of a tile from byte `from` on, which the file does not
  // hold: they are written with the first change of the tile.
  static void MarkPastTheEnd(TVlnStoragePage* tile, int32_t from);
  // Returns the oldest clean unpinned tile to its pool; false when there is
  // none.
  bool EvictOldest();
  // Notes the checked pages of a clean tile leaving the cache, within the
  // storage's bound.
  void RememberChecked(TVlnStorage& s, int64_t firstPage, uint64_t checked);

  std::vector<std::unique_ptr<TVlnFileSystemEntry>> fileSystems_;
  std::vector<std::unique_ptr<TVlnStorage>> storages_;
  // Free tiles by exact byte size; the newest at the back.
  std::map<int32_t, std::vector<TVlnStoragePage*>> pools_;
  // Guards the storage list as well: a storage opened by one thread may
  // move the list while another looks a storage up.
  mutable ThvCriticalSection lock_;
  ThvLog* log_ = nullptr;
  std::atomic<int64_t> cacheLimit_{0};
  int64_t cacheUsage_ = 0;
  TVlnStoragePage* evictHead_ = nullptr;
  TVlnStoragePage* evictTail_ = nullptr;
  std::atomic<bool> spillWanted_{false};
  TVlnStoragePage* coldHead_ = nullptr;
  TVlnStoragePage* coldTail_ = nullptr;
  bool spillActive_ = false;
  int64_t spillChosenCount_ = 0;
  std::thread::id spillThread_;
  int64_t spillWantedBytes_ = 0;
  int64_t spillWrittenBytes_ = 0;
  bool wholeSpillNext_ = false;
  int64_t spilledTiles_ = 0;
  int64_t partialSpills_ = 0;
  uint64_t dirtySeq_ = 0;
  std::vector<TVlnWriteAheadSource*> writeAheadSources_;
  // A tile written under an open record, as it was before the write.
  struct WrittenTile {
    TVlnStoragePage* tile;
    int32_t storageNumber;
    int64_t firstPage;
    int32_t state;
    uint64_t pieces;
  };
  std::vector<std::vector<WrittenTile>> writeRecords_;
};

// A write record of the page manager for one scope: ended as kept unless
// TakenBack is called.  Made and ended with the page manager's lock held.
class TVlnWriteRecord {
 public:
  explicit TVlnWriteRecord(TVlnPageManager& pageManager) : pm_(pageManager) { pm_.BeginWriteRecord(); }
  ~TVlnWriteRecord() {
    if (!ended_) pm_.EndWriteRecord(false);
  }
  TVlnWriteRecord(const TVlnWriteRecord&) = delete;
  TVlnWriteRecord& operator=(const TVlnWriteRecord&) = delete;
  // The written tiles are changes again.
  void TakenBack() {
    if (ended_) return;
    ended_ = true;
    pm_.EndWriteRecord(true);
  }

 private:
  TVlnPageManager& pm_;
  bool ended_ = false;
};

// A partial spill for its lifetime when asked for and possible (see
// TVlnPageManager::BeginSpill).
class TVlnPartialSpill {
 public:
  TVlnPartialSpill(TVlnPageManager& pageManager, bool wanted)
      : pageManager_(pageManager), active_(wanted && pageManager.BeginSpill()) {}
  ~TVlnPartialSpill() {
    if (active_) pageManager_.EndSpill();
  }
  TVlnPartialSpill(const TVlnPartialSpill&) = delete;
  TVlnPartialSpill& operator=(const TVlnPartialSpill&) = delete;

 private:
  TVlnPageManager& pageManager_;
  bool active_;
};

// The single page manager of the process, made on the first call.
TVlnPageManager& VlnPageManager();
