#include "engine/storage/VlnPageMan.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "platform/hvOSPath.h"

namespace {

const char kCategory[] = "Page Manager";

std::string Format(const char* fmt, const std::string& arg) {
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string ErrorText(int32_t code) { return "Error " + std::to_string(code); }

// Storages are the paged files of tables: written only under their table's
// exclusive lock (or an exclusive open) and read under its shared lock, and
// nobody locks their bytes.  Testing other handles' locks before every
// transfer would only repeat what the table's lock settled.
void SkipLockTests(ThvFileSystem* fs, int32_t handle) { fs->SetLockTests(handle, false); }

// A storage remembers the checked pages of at most one evicted tile per so
// many bytes of the cache limit (an entry costs some 40 bytes), and of at
// least kLeastCheckedAway: a scan of a file many times the cache's size
// would otherwise keep a mark for every tile it ever let go.
constexpr int64_t kCacheBytesPerCheckedAway = 512;
constexpr size_t kLeastCheckedAway = 256;

}  // namespace

// --- exceptions --------------------------------------------------------------

EVlnPageManager::EVlnPageManager(const std::string& action, const std::string& reason)
    : Exception(hvAnsiToWide(reason.empty() ? action : action + ": " + reason)), action_(action), reason_(reason) {}

// --- tiles and storages --------------------------------------------------------

TVlnStoragePage::TVlnStoragePage(TVlnPageManager* pm, int32_t sz)
    : pageManager(pm), buffer(VlnTakeTileMemory(sz), TVlnTileMemoryRelease{sz}), size(sz) {}

TVlnStorage::TVlnStorage(ThvFileSystem* fs, std::string name, int32_t handle)
    : name_(std::move(name)), fs_(fs), handle_(handle), pageSize_(fs->GetPageSize()) {
  // Pieces of a tile are written alone only where the file system writes
  // blocks smaller than its page as cheaply, and whole pieces fit its blocks.
  constexpr int32_t piece = TVlnStoragePage::kPieceBytes;
  const int32_t unit = fs->GetWriteUnit();
  if (unit > 0 && unit < pageSize_ && pageSize_ % unit == 0 && pageSize_ % piece == 0 &&
      (unit % piece == 0 || piece % unit == 0)) {
    writeUnit_ = std::max(unit, piece);
  }
  int64_t bytes = fs->GetFileSize(handle);
  int64_t pages = bytes <= 0 ? 0 : (bytes + pageSize_ - 1) / pageSize_;
  sizeInPages_.store(pages);
  buckets_.assign(static_cast<size_t>(std::max<int64_t>(64, pages / 10)), nullptr);
}

// The page manager empties the buckets before a storage goes; a storage
// that still holds tiles here was never registered and owns them alone.
TVlnStorage::~TVlnStorage() {
  for (TVlnStoragePage*& head : buckets_) {
    while (head) {
      TVlnStoragePage* next = head->bucketLink;
      delete head;
      head = next;
    }
  }
}

int32_t TVlnStorage::PagesPerTileFor(int32_t tileSize) const {
  if (pageSize_ >= tileSize || tileSize <= 0) return 1;
  return tileSize / pageSize_;
}

// --- the page manager --------------------------------------------------------

// A forked child keeps the parent's storages and file systems in its copy
// of memory, but their handles and locks are the parent's: the child's own
// opens must not find them.
TVlnPageManager::TVlnPageManager() {
  // Once per process (tests make page managers of their own); the handler
  // acts on the process-wide one.
  static const bool registered = [] {
    return ::pthread_atfork(nullptr, nullptr, [] { VlnPageManager().ForgetInheritedFiles(); }) == 0;
  }();
  (void)registered;
}

// In the child right after the fork, with only this thread running.
void TVlnPageManager::ForgetInheritedFiles() {
  for (auto& s : storages_) {
    if (s) s->inherited_ = true;
  }
  for (auto& e : fileSystems_) e->inherited = true;
  // The parent's journals: this process's flushes must not write them.
  writeAheadSources_.clear();
}

TVlnPageManager::~TVlnPageManager() {
  VlnAddTileMemoryCacheBytes(-cacheLimit_);
  for (auto& s : storages_) {
    if (!s) continue;
    VisitTiles(*s, VisitRule::Close);
    s->fs_->CloseFile(s->handle_);
  }
  storages_.clear();
  for (auto& [size, pool] : pools_) {
    for (TVlnStoragePage* t : pool) delete t;
  }
  pools_.clear();
  // At the process's end nobody is left to tell of a failed close.
  for (auto& e : fileSystems_) {
    try {
      e->fileSystem->Close();
    } catch (const std::exception&) {
    }
  }
}

TVlnPageManager& VlnPageManager() {
  static TVlnPageManager instance;
  return instance;
}

void TVlnPageManager::SetLog(ThvLog* log) {
  ThvLock guard(lock_);
  log_ = log;
}

// Under the lock: the log is not safe for several threads by itself.
void TVlnPageManager::Log(int level, const std::string& text) {
  ThvLock guard(lock_);
  if (log_) log_->Write(static_cast<int16_t>(level), kCategory, "%s", text.c_str());
}

void TVlnPageManager::Raise(const std::string& action, const std::string& reason) {
  Log(3, action);
  throw EVlnPageManager(action, reason);
}

// File systems.

void TVlnPageManager::RegisterFileSystem(const std::string& name, std::unique_ptr<ThvFileSystem> fs) {
  ThvLock guard(lock_);
  fileSystems_.push_back(std::make_unique<TVlnFileSystemEntry>(name, std::move(fs)));
}

ThvFileSystem* TVlnPageManager::AcquireFileSystem(const std::string& name) {
  ThvLock guard(lock_);
  for (auto& e : fileSystems_) {
    if (!e->inherited && VlnCompareStr(e->name, name) == 0) {
      ++e->referenceCount;
      return e->fileSystem.get();
    }
  }
  return nullptr;
}

void TVlnPageManager::ReleaseFileSystem(ThvFileSystem* fs) {
  ThvLock guard(lock_);
  auto it = std::find_if(fileSystems_.begin(), fileSystems_.end(),
                         [fs](const auto& e) { return e->fileSystem.get() == fs; });
  if (it == fileSystems_.end()) {
    Raise("Releasing file system", Format("File system \"%s\" not fond", fs ? fs->GetRootDir() : std::string()));
  }
  if (--(*it)->referenceCount < 1) {
    // Out of the list before it closes: a close that throws (a single file
    // that could not write what it held) still gives the file system up,
    // and the next open makes a new one instead of finding this one closed.
    std::unique_ptr<TVlnFileSystemEntry> entry = std::move(*it);
    fileSystems_.erase(it);
    entry->fileSystem->Close();
  }
}

// Cache limit.

void TVlnPageManager::AddCacheLimit(int64_t kilobytes) {
  ThvLock guard(lock_);
  cacheLimit_ += kilobytes * 1024;
  VlnAddTileMemoryCacheBytes(kilobytes * 1024);
}

void TVlnPageManager::SubtractCacheLimit(int64_t kilobytes) {
  ThvLock guard(lock_);
  const int64_t before = cacheLimit_;
  cacheLimit_ = std::max<int64_t>(0, cacheLimit_ - kilobytes * 1024);
  VlnAddTileMemoryCacheBytes(cacheLimit_ - before);
  CheckCacheLimit();
}

void TVlnPageManager::CheckCacheLimit(int32_t tileBytes) {
  ThvLock guard(lock_);
  CheckCacheLimitLocked(tileBytes);
}

void TVlnPageManager::CheckCacheLimitLocked(int32_t tileBytes) {
  if (cacheUsage_ < cacheLimit_) return;
  TrimCacheLocked();
  // Clean tiles nobody stands on make room one by one, oldest first, until
  // the cache is back within its limit; each goes through its pool.  One of
  // the size about to be allocated stays there for it once it is enough, so
  // that its buffer is used again instead of being freed and allocated
  // anew; any other the trim frees.  A cache that went over its limit while
  // changes waited so comes back under it once they are written, rather
  // than give up one tile per new one and stay at its highest for good.
  while (cacheUsage_ >= cacheLimit_) {
    const bool reusable = tileBytes > 0 && PooledTileCount(tileBytes) > 0;
    if (reusable && cacheUsage_ - tileBytes < cacheLimit_) return;
    if (!EvictOldest()) break;
    if (tileBytes <= 0 || PooledTileCount(tileBytes) == 0 || cacheUsage_ - tileBytes >= cacheLimit_) TrimCacheLocked();
  }
  if (cacheUsage_ < cacheLimit_) return;
  // Only a cache that has a limit asks for a spill: 0 is the limit of a
  // process without an open database, where every check would ask.
  if (cacheLimit_ > 0) spillWanted_.store(true, std::memory_order_relaxed);
  char text[96];
  std::snprintf(text, sizeof text, "Cache size is over limit (%lld) but cannot be reduced",
                static_cast<long long>(cacheLimit_));
  Log(2, text);
}

void TVlnPageManager::EvictListAppend(TVlnStoragePage* t) {
  if (t->inEvictList) EvictListRemove(t);
  // Used again: no longer cold.
  ColdListRemove(t);
  t->usedAgain = false;
  t->evictPrev = evictTail_;
  t->evictNext = nullptr;
  if (evictTail_) {
    evictTail_->evictNext = t;
  } else {
    evictHead_ = t;
  }
  evictTail_ = t;
  t->inEvictList = true;
}

void TVlnPageManager::EvictListPrepend(TVlnStoragePage* t) {
  if (t->inEvictList) EvictListRemove(t);
  ColdListRemove(t);
  t->usedAgain = false;
  t->evictPrev = nullptr;
  t->evictNext = evictHead_;
  if (evictHead_) {
    evictHead_->evictPrev = t;
  } else {
    evictTail_ = t;
  }
  evictHead_ = t;
  t->inEvictList = true;
}

void TVlnPageManager::ColdListAppend(TVlnStoragePage* t) {
  if (t->inColdList) return;
  t->coldPrev = coldTail_;
  t->coldNext = nullptr;
  if (coldTail_) {
    coldTail_->coldNext = t;
  } else {
    coldHead_ = t;
  }
  coldTail_ = t;
  t->inColdList = true;
}

void TVlnPageManager::ColdListRemove(TVlnStoragePage* t) {
  if (!t->inColdList) return;
  if (t->spillChosen) {
    t->spillChosen = false;
    --spillChosenCount_;
  }
  if (t->coldPrev) {
    t->coldPrev->coldNext = t->coldNext;
  } else {
    coldHead_ = t->coldNext;
  }
  if (t->coldNext) {
    t->coldNext->coldPrev = t->coldPrev;
  } else {
    coldTail_ = t->coldPrev;
  }
  t->coldPrev = t->coldNext = nullptr;
  t->inColdList = false;
}

void TVlnPageManager::EvictListRemove(TVlnStoragePage* t) {
  if (!t->inEvictList) return;
  if (t->evictPrev) {
    t->evictPrev->evictNext = t->evictNext;
  } else {
    evictHead_ = t->evictNext;
  }
  if (t->evictNext) {
    t->evictNext->evictPrev = t->evictPrev;
  } else {
    evictTail_ = t->evictPrev;
  }
  t->evictPrev = t->evictNext = nullptr;
  t->inEvictList = false;
}

bool TVlnPageManager::EvictOldest() {
  while (TVlnStoragePage* t = evictHead_) {
    if (t->usedAgain && t->pinCount == 0) {
      // Used since it came in: one more round (the mark is spent).
      EvictListAppend(t);
      continue;
    }
    EvictListRemove(t);
    if (t->pinCount == 0 && t->IsDirty()) ColdListAppend(t);
    if (t->pinCount > 0 || t->State() != TVlnStoragePage::kClean) continue;
    TVlnStorage* s = StorageLocked(t->storageNumber);
    if (!s) continue;
    if (const uint64_t checked = t->checkedPages.load(std::memory_order_relaxed))
      RememberChecked(*s, t->firstPage, checked);
    UnlinkFromBucket(*s, t);
    ReturnToPool(t);
    return true;
  }
  return false;
}

void TVlnPageManager::RememberChecked(TVlnStorage& s, int64_t firstPage, uint64_t checked) {
  const size_t bound = std::max(kLeastCheckedAway, static_cast<size_t>(cacheLimit_ / kCacheBytesPerCheckedAway));
  // Full, the marks are all forgotten and gathering starts again: a mark
  // forgotten only costs its tile a check when it is read again, and the
  // newest are the likeliest to be read again soon.
  if (s.checkedAway_.size() >= bound && !s.checkedAway_.contains(firstPage)) s.checkedAway_.clear();
  s.checkedAway_[firstPage] = checked;
}

void TVlnPageManager::TrimCache() {
  ThvLock guard(lock_);
  TrimCacheLocked();
}

void TVlnPageManager::TrimCacheLocked() {
  while (static_cast<double>(cacheUsage_) >= 0.7 * static_cast<double>(cacheLimit_)) {
    // The fullest pool; pools_ runs by size, so a tie keeps the smaller size.
    std::vector<TVlnStoragePage*>* fullest = nullptr;
    for (auto& [size, pool] : pools_) {
      if (!pool.empty() && (!fullest || pool.size() > fullest->size())) fullest = &pool;
    }
    if (!fullest) return;
    size_t drop = (fullest->size() + 1) / 2;
    for (size_t i = 0; i < drop; ++i) {
      TVlnStoragePage* t = fullest->back();
      fullest->pop_back();
      FreeTile(t);
    }
  }
}

void TVlnPageManager::RecountUsage() {
  ThvLock guard(lock_);
  cacheUsage_ = 0;
  for (auto& s : storages_) {
    if (s) VisitTiles(*s, VisitRule::Recount);
  }
  for (auto& [size, pool] : pools_) cacheUsage_ += static_cast<int64_t>(size) * static_cast<int64_t>(pool.size());
}

size_t TVlnPageManager::RememberedCheckCount() const {
  ThvLock guard(lock_);
  size_t count = 0;
  for (const auto& s : storages_) {
    if (s) count += s->checkedAway_.size();
  }
  return count;
}

int32_t TVlnPageManager::PooledTileCount(int32_t tileBytes) const {
  auto it = pools_.find(tileBytes);
  return it == pools_.end() ? 0 : static_cast<int32_t>(it->second.size());
}

// Storages.

TVlnStorage& TVlnPageManager::StorageRef(int32_t n) const {
  TVlnStorage* s = StorageLocked(n);
  if (!s) throw EVlnPageManager("Accessing storage", "Storage " + std::to_string(n) + " is not open");
  return *s;
}

TVlnStorage* TVlnPageManager::Storage(int32_t n) const {
  ThvLock guard(lock_);
  if (n < 1 || n > static_cast<int32_t>(storages_.size())) return nullptr;
  return storages_[static_cast<size_t>(n - 1)].get();
}

int32_t TVlnPageManager::CreateStorage(ThvFileSystem* fs, const std::string& name) {
  ThvLock guard(lock_);
  int32_t handle = fs->CreateFile(name);
  if (handle < 1) Raise("Cannot create storage " + name, ErrorText(fs->GetLastError()));
  SkipLockTests(fs, handle);
  std::unique_ptr<TVlnStorage> s;
  try {
    s = std::make_unique<TVlnStorage>(fs, name, handle);
  } catch (...) {
    fs->CloseFile(handle);
    throw;
  }
  s->openCount_ = 1;
  return AddStorage(std::move(s));
}

int32_t TVlnPageManager::OpenStorage(ThvFileSystem* fs, const std::string& name, bool exclusive, bool readOnly) {
  ThvLock guard(lock_);
  // Names match without regard to case, as the file systems find files: two
  // spellings of one name are one file and must share one set of tiles.
  for (size_t i = 0; i < storages_.size(); ++i) {
    TVlnStorage* s = storages_[i].get();
    if (s && !s->inherited_ && s->fs_ == fs && hvSameFileName(s->name_, name)) {
      ++s->openCount_;
      return static_cast<int32_t>(i + 1);
    }
  }
  if (!fs->FileExists(name)) throw EVlnPMStorageNotFound("Storage \"" + name + "\" not found");
  uint8_t mode = exclusive ? (readOnly ? 0x10 : 0x12) : (readOnly ? 0x40 : 0x42);
  int32_t handle = fs->OpenFile(name, mode);
  if (handle < 1) {
    throw EVlnPMStorageAccessDenied("Cannot open storage \"" + name + "\"", ErrorText(fs->GetLastError()));
  }
  SkipLockTests(fs, handle);
  std::unique_ptr<TVlnStorage> s;
  try {
    s = std::make_unique<TVlnStorage>(fs, name, handle);
  } catch (...) {
    fs->CloseFile(handle);
    throw;
  }
  s->readOnly_ = readOnly;
  s->exclusive_ = exclusive;
  s->openCount_ = 1;
  storages_.push_back(std::move(s));
  Log(1, "Storage \"" + name + "\" opened.");
  return static_cast<int32_t>(storages_.size());
}

int32_t TVlnPageManager::AddStorage(std::unique_ptr<TVlnStorage> storage) {
  ThvLock guard(lock_);
  for (size_t i = storages_.size(); i > 0; --i) {
    if (!storages_[i - 1]) {
      storages_[i - 1] = std::move(storage);
      return static_cast<int32_t>(i);
    }
  }
  storages_.push_back(std::move(storage));
  Log(2, "There are " + std::to_string(storages_.size()) + " open storages");
  return static_cast<int32_t>(storages_.size());
}

void TVlnPageManager::CloseStorage(int32_t n) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(n);
  if (--s.openCount_ > 0) return;
  // Every tile goes to its pool, pinned or not: an open write record must
  // not end on them afterwards (a pooled tile may be freed by a trim, or be
  // another file's by then, with a site of its own standing on it).
  for (std::vector<WrittenTile>& record : writeRecords_) {
    std::erase_if(record, [n](const WrittenTile& w) { return w.storageNumber == n; });
  }
  VisitTiles(s, VisitRule::Close);
  s.fs_->CloseFile(s.handle_);
  storages_[static_cast<size_t>(n - 1)].reset();
  // Trailing empty slots carry no number anyone holds.
}

void TVlnPageManager::ReopenStorage(int32_t n) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(n);
  // Closing a handle does not put its data on disk here; a hard flush asks
  // for that before the handle goes.
  if (!s.readOnly_ && !s.fs_->SyncFile(s.handle_)) Raise("Saving tile", "Cannot write tile to storage");
  s.fs_->CloseFile(s.handle_);
  uint8_t mode = s.exclusive_ ? (s.readOnly_ ? 0x10 : 0x12) : (s.readOnly_ ? 0x40 : 0x42);
  s.handle_ = s.fs_->OpenFile(s.name_, mode);
  if (s.handle_ < 1) {
    throw EVlnPMStorageAccessDenied("Cannot open storage \"" + s.name_ + "\"", ErrorText(s.fs_->GetLastError()));
  }
  SkipLockTests(s.fs_, s.handle_);
}

void TVlnPageManager::SetTileSize(int32_t n, int32_t tileSize) {
  ThvLock guard(lock_);
  StorageRef(n).tileSize_ = tileSize;
}

void TVlnPageManager::SetSizeInPages(int32_t n, int64_t sizeInPages) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(n);
  if (sizeInPages < s.SizeInPages()) s.lastCut_ = TVlnChangeClock::Now();
  s.sizeInPages_.store(sizeInPages, std::memory_order_release);
}

void TVlnPageManager::ReadSize(int32_t n) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(n);
  int64_t bytes = s.fs_->GetFileSize(s.handle_);
  s.sizeInPages_.store(bytes <= 0 ? 0 : (bytes + s.pageSize_ - 1) / s.pageSize_, std::memory_order_release);
}

// Tiles.

TVlnStoragePage* TVlnPageManager::AllocTile(int32_t size) {
  TVlnStoragePage* t;
  auto& pool = pools_[size];
  if (!pool.empty()) {
    t = pool.back();
    pool.pop_back();
  } else {
    t = new TVlnStoragePage(this, size);
    cacheUsage_ += size;
  }
  t->state.store(TVlnStoragePage::kClean, std::memory_order_release);
  t->checkedPages.store(0, std::memory_order_relaxed);
  t->changedPieces.store(0, std::memory_order_relaxed);
  t->lastChange.store(0, std::memory_order_relaxed);
  return t;
}

void TVlnPageManager::ReturnToPool(TVlnStoragePage* t) {
  EvictListRemove(t);
  ColdListRemove(t);
  t->state.store(TVlnStoragePage::kClean, std::memory_order_release);
  t->storageNumber = 0;
  t->firstPage = 0;
  t->bucketLink = nullptr;
  t->dirtyLink = nullptr;
  t->dirtyPrev = nullptr;
  t->inDirtyChain = false;
  t->pinCount = 0;
  pools_[t->size].push_back(t);
}

void TVlnPageManager::FreeTile(TVlnStoragePage* t) {
  cacheUsage_ -= t->size;
  delete t;
}

TVlnStoragePage*& TVlnPageManager::BucketOf(TVlnStorage& s, int64_t firstPage) {
  return s.buckets_[static_cast<size_t>(firstPage % static_cast<int64_t>(s.buckets_.size()))];
}

void TVlnPageManager::AppendToBucket(TVlnStorage& s, TVlnStoragePage* t) {
  if (s.tileCount_ + 1 > static_cast<int64_t>(s.buckets_.size())) GrowBuckets(s);
  TVlnStoragePage** link = &BucketOf(s, t->firstPage);
  while (*link) link = &(*link)->bucketLink;
  t->bucketLink = nullptr;
  *link = t;
  ++s.tileCount_;
}

// Twice the buckets; each chain keeps its tiles in their old order.
void TVlnPageManager::GrowBuckets(TVlnStorage& s) {
  std::vector<TVlnStoragePage*> old(s.buckets_.size() * 2, nullptr);
  old.swap(s.buckets_);
  std::vector<TVlnStoragePage**> tails(s.buckets_.size());
  for (size_t i = 0; i < tails.size(); ++i) tails[i] = &s.buckets_[i];
  for (TVlnStoragePage* head : old) {
    while (head) {
      TVlnStoragePage* next = head->bucketLink;
      size_t b = static_cast<size_t>(head->firstPage % static_cast<int64_t>(s.buckets_.size()));
      head->bucketLink = nullptr;
      *tails[b] = head;
      tails[b] = &head->bucketLink;
      head = next;
    }
  }
}

void TVlnPageManager::UnlinkFromBucket(TVlnStorage& s, TVlnStoragePage* t) {
  TVlnStoragePage** link = &BucketOf(s, t->firstPage);
  while (*link && *link != t) link = &(*link)->bucketLink;
  if (*link) {
    *link = t->bucketLink;
    --s.tileCount_;
  }
  t->bucketLink = nullptr;
  // A tile leaving its storage leaves the dirty chain with it.
  DirtyChainRemove(s, t);
}

void TVlnPageManager::DirtyChainPush(TVlnStorage& s, TVlnStoragePage* t) {
  t->dirtyPrev = nullptr;
  t->dirtyLink = s.dirtyHead_;
  if (s.dirtyHead_) s.dirtyHead_->dirtyPrev = t;
  s.dirtyHead_ = t;
  t->inDirtyChain = true;
}

// Membership is the tile's own mark: the links of a tile outside the chain
// are never followed.
void TVlnPageManager::DirtyChainRemove(TVlnStorage& s, TVlnStoragePage* t) {
  if (!t->inDirtyChain) return;
  if (t->dirtyPrev) {
    t->dirtyPrev->dirtyLink = t->dirtyLink;
  } else {
    s.dirtyHead_ = t->dirtyLink;
  }
  if (t->dirtyLink) t->dirtyLink->dirtyPrev = t->dirtyPrev;
  t->dirtyLink = nullptr;
  t->dirtyPrev = nullptr;
  t->inDirtyChain = false;
}

TVlnStoragePage* TVlnPageManager::GetTile(int32_t n, int32_t pagesPerTile, int64_t firstPage) {
  ThvLock guard(lock_);
  return GetTileLocked(StorageRef(n), n, pagesPerTile, firstPage);
}

TVlnStoragePage* TVlnPageManager::GetTileLocked(TVlnStorage& s, int32_t n, int32_t pagesPerTile, int64_t firstPage) {
  int32_t bytes = pagesPerTile * s.pageSize_;
  TVlnStoragePage* t = BucketOf(s, firstPage);
  while (t) {
    TVlnStoragePage* next = t->bucketLink;
    if (t->firstPage == firstPage && !t->IsStale()) {
      if (t->size == bytes) {
        t->usedAgain = true;
        return t;
      }
      // A tile cut for another tile size is never grown in place under the
      // sites that may stand on it: it is retired like a stale one.
      t->state.store(TVlnStoragePage::kStale, std::memory_order_release);
      DirtyChainRemove(s, t);
      if (t->pinCount == 0) {
        UnlinkFromBucket(s, t);
        ReturnToPool(t);
      }
    }
    t = next;
  }
  return LoadTileLocked(s, n, pagesPerTile, firstPage);
}

TVlnStoragePage* TVlnPageManager::LoadTile(int32_t n, int32_t pagesPerTile, int64_t firstPage) {
  ThvLock guard(lock_);
  return LoadTileLocked(StorageRef(n), n, pagesPerTile, firstPage);
}

TVlnStoragePage* TVlnPageManager::LoadTileLocked(TVlnStorage& s, int32_t n, int32_t pagesPerTile, int64_t firstPage) {
  int32_t bytes = pagesPerTile * s.pageSize_;
  CheckCacheLimitLocked(bytes);
  TVlnStoragePage* t = AllocTile(bytes);
  int32_t got;
  try {
    got = s.fs_->ReadAt(s.handle_, t->buffer.get(), firstPage * s.pageSize_, bytes);
  } catch (...) {
    // A file system that raises (a compound file whose changes were undone)
    // must not cost the tile: it belongs to no bucket yet.
    ReturnToPool(t);
    throw;
  }
  if (got < 0) {
    ReturnToPool(t);
    Raise("Loading tile", "Cannot read tile from storage");
  }
  if (got < bytes) {
    std::memset(t->buffer.get() + got, 0, static_cast<size_t>(bytes - got));
    MarkPastTheEnd(t, got);
  }
  if (auto away = s.checkedAway_.find(firstPage); away != s.checkedAway_.end()) {
    t->checkedPages.store(away->second, std::memory_order_relaxed);
    s.checkedAway_.erase(away);
  }
  t->storageNumber = n;
  t->firstPage = firstPage;
  AppendToBucket(s, t);
  EvictListAppend(t);
  return t;
}

TVlnStoragePage* TVlnPageManager::NewTile(int32_t n, int32_t pagesPerTile, int64_t firstPage) {
  ThvLock guard(lock_);
  return NewTileLocked(StorageRef(n), n, pagesPerTile, firstPage);
}

TVlnStoragePage* TVlnPageManager::NewTileLocked(TVlnStorage& s, int32_t n, int32_t pagesPerTile, int64_t firstPage) {
  int32_t bytes = pagesPerTile * s.pageSize_;
  CheckCacheLimitLocked(bytes);
  TVlnStoragePage* t = AllocTile(bytes);
  std::memset(t->buffer.get(), 0, static_cast<size_t>(bytes));
  MarkPastTheEnd(t, 0);
  s.checkedAway_.erase(firstPage);
  t->storageNumber = n;
  t->firstPage = firstPage;
  AppendToBucket(s, t);
  EvictListAppend(t);
  if (firstPage >= s.SizeInPages()) s.sizeInPages_.store(firstPage + pagesPerTile, std::memory_order_release);
  return t;
}

void TVlnPageManager::ReloadTile(TVlnStoragePage* t) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(t->storageNumber);
  int32_t got = s.fs_->ReadAt(s.handle_, t->buffer.get(), t->firstPage * s.pageSize_, t->size);
  if (got < 0) Raise("Reloading tile", "Cannot read tile from storage");
  t->changedPieces.store(0, std::memory_order_relaxed);
  if (got < t->size) {
    std::memset(t->buffer.get() + got, 0, static_cast<size_t>(t->size - got));
    MarkPastTheEnd(t, got);
  }
  t->checkedPages.store(0, std::memory_order_relaxed);
  DirtyChainRemove(s, t);
  ColdListRemove(t);
  t->state.store(TVlnStoragePage::kClean, std::memory_order_release);
}

void TVlnPageManager::MarkTileDirty(TVlnStoragePage* t) {
  if (t->State() != TVlnStoragePage::kClean) return;
  TVlnStorage& s = StorageRef(t->storageNumber);
  t->dirtySeq = ++dirtySeq_;
  DirtyChainPush(s, t);
}

void TVlnPageManager::UnpinTile(TVlnStoragePage* t) {
  ThvLock guard(lock_);
  UnpinTileLocked(t);
}

void TVlnPageManager::UnpinTileLocked(TVlnStoragePage* t) {
  if (t->pinCount > 0) --t->pinCount;
  if (t->pinCount > 0) return;
  TVlnStorage* s = StorageLocked(t->storageNumber);
  if (!s) return;
  if (t->IsStale() || t->size != s->PagesPerTile() * s->pageSize_) {
    UnlinkFromBucket(*s, t);
    ReturnToPool(t);
  } else if (!t->inEvictList) {
    // Taken off the list while pinned, or waiting in the cold list: back
    // in, as the newest.  A tile still in the list keeps its place; that it
    // was used again its mark says.
    EvictListAppend(t);
  }
}

// Visits.

void TVlnPageManager::VisitTiles(TVlnStorage& s, VisitRule rule, int64_t newSize) {
  if (rule == VisitRule::Truncate) {
    std::erase_if(s.checkedAway_, [&](const auto& away) { return away.first >= newSize; });
  } else if (rule != VisitRule::Recount) {
    s.checkedAway_.clear();
  }
  // The old dirty order, to rebuild the chain from the tiles still dirty.
  std::vector<TVlnStoragePage*> dirtyOrder;
  for (TVlnStoragePage* d = s.dirtyHead_; d; d = d->dirtyLink) dirtyOrder.push_back(d);

  // Tiles leaving the storage are collected first and pooled last; their
  // storage number is cleared at once so the rebuild below can tell them.
  std::vector<TVlnStoragePage*> leaving;
  for (TVlnStoragePage*& head : s.buckets_) {
    TVlnStoragePage** link = &head;
    while (TVlnStoragePage* t = *link) {
      bool pinned = t->pinCount > 0;
      bool toPool = false;
      switch (rule) {
        case VisitRule::Close:
          toPool = true;
          break;
        case VisitRule::Release:
          if (pinned) t->state.store(TVlnStoragePage::kStale, std::memory_order_release);
          else toPool = true;
          break;
        case VisitRule::Discard:
          if (t->IsDirty()) {
            if (pinned) {
              t->state.store(TVlnStoragePage::kStale, std::memory_order_release);
            } else {
              t->state.store(TVlnStoragePage::kClean, std::memory_order_release);
              toPool = true;
            }
          }
          break;
        case VisitRule::Recount:
          if (pinned || t->State() != TVlnStoragePage::kClean) cacheUsage_ += t->size;
          else toPool = true;
          break;
        case VisitRule::Truncate:
          if (t->firstPage >= newSize) {
            if (pinned) t->state.store(TVlnStoragePage::kStale, std::memory_order_release);
            else toPool = true;
          }
          break;
      }
      if (toPool) {
        *link = t->bucketLink;
        t->bucketLink = nullptr;
        t->storageNumber = 0;
        --s.tileCount_;
        leaving.push_back(t);
      } else {
        link = &t->bucketLink;
      }
    }
  }

  s.dirtyHead_ = nullptr;
  TVlnStoragePage** tail = &s.dirtyHead_;
  TVlnStoragePage* last = nullptr;
  for (TVlnStoragePage* d : dirtyOrder) {
    d->dirtyLink = nullptr;
    d->dirtyPrev = nullptr;
    d->inDirtyChain = d->storageNumber != 0 && d->IsDirty();
    if (d->inDirtyChain) {
      *tail = d;
      tail = &d->dirtyLink;
      d->dirtyPrev = last;
      last = d;
    }
  }
  for (TVlnStoragePage* t : leaving) ReturnToPool(t);
}

void TVlnPageManager::AddWriteAheadSource(TVlnWriteAheadSource* source) {
  ThvLock guard(lock_);
  if (std::find(writeAheadSources_.begin(), writeAheadSources_.end(), source) == writeAheadSources_.end()) {
    writeAheadSources_.push_back(source);
  }
}

void TVlnPageManager::RemoveWriteAheadSource(TVlnWriteAheadSource* source) {
  ThvLock guard(lock_);
  writeAheadSources_.erase(std::remove(writeAheadSources_.begin(), writeAheadSources_.end(), source),
                           writeAheadSources_.end());
}

void TVlnPageManager::FlushStorage(int32_t n) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(n);
  const bool partial = spillActive_ && spillThread_ == std::this_thread::get_id();
  std::vector<TVlnStoragePage*> chosen;
  uint64_t newest = s.lastCut_;
  if (partial) {
    chosen = ChosenTilesOf(n);
    for (const TVlnStoragePage* t : chosen) newest = std::max(newest, t->lastChange.load(std::memory_order_relaxed));
  } else {
    for (const TVlnStoragePage* t = s.dirtyHead_; t; t = t->dirtyLink)
      newest = std::max(newest, t->lastChange.load(std::memory_order_relaxed));
  }
  for (TVlnWriteAheadSource* source : writeAheadSources_) {
    if (!source->WriteAhead(newest)) Raise("Saving tile", "Cannot write tile to storage");
  }
  std::vector<int32_t> barred;
  for (TVlnWriteAheadSource* source : writeAheadSources_) {
    if (const int32_t session = source->BarredSession(n)) barred.push_back(session);
  }
  if (!barred.empty()) {
    for (TVlnStoragePage* t = s.dirtyHead_; t; t = t->dirtyLink) {
      if (std::find(barred.begin(), barred.end(), t->State()) != barred.end())
        Raise("Saving tile", "Cannot write tile to storage");
    }
  }
  if (!s.readOnly_) s.fs_->SetFileSize(s.handle_, s.SizeInPages() * s.pageSize_);
  if (partial) {
    WriteChosenTiles(s, n, chosen);
    return;
  }
  while (TVlnStoragePage* t = s.dirtyHead_) {
    if (t->IsDirty()) {
      WriteTile(s, n, t);
      if (t->pinCount == 0) EvictListAppend(t);
    }
    DirtyChainRemove(s, t);
  }
}

void TVlnPageManager::WriteTile(TVlnStorage& s, int32_t n, TVlnStoragePage* t) {
  // Taken before the write: a change noted meanwhile waits for the next.
  const uint64_t pieces = t->changedPieces.exchange(0, std::memory_order_relaxed);
  if (!WritePieces(s, t, pieces)) {
    // The file may hold some of them now, but not all: every one is still
    // to be written.
    t->changedPieces.fetch_or(pieces, std::memory_order_relaxed);
    Raise("Saving tile", "Cannot write tile to storage");
  }
  if (!writeRecords_.empty()) {
    writeRecords_.back().push_back({t, n, t->firstPage, t->State(), pieces ? pieces : ~uint64_t{0}});
    ++t->pinCount;
  }
  t->state.store(TVlnStoragePage::kClean, std::memory_order_release);
  ColdListRemove(t);
}

bool TVlnPageManager::WritePieces(TVlnStorage& s, TVlnStoragePage* t, uint64_t pieces) {
  constexpr int32_t piece = TVlnStoragePage::kPieceBytes;
  const int64_t at = t->firstPage * s.pageSize_;
  const int32_t count = std::min(64, (t->size + piece - 1) / piece);
  if (count < 64) pieces &= (uint64_t{1} << count) - 1;
  const int32_t unit = s.writeUnit_;
  if (unit == 0 || pieces == 0 || pieces == (count < 64 ? (uint64_t{1} << count) - 1 : ~uint64_t{0}))
    return s.fs_->WriteAt(s.handle_, t->buffer.get(), at, t->size) >= 0;
  // Each run of neighbouring changed pieces is one write.
  for (int32_t i = 0; i < count;) {
    if (((pieces >> i) & 1) == 0) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j + 1 < count && ((pieces >> (j + 1)) & 1) != 0) ++j;
    const int32_t begin = i * piece / unit * unit;
    const int32_t end = j == 63 ? t->size : std::min(t->size, ((j + 1) * piece + unit - 1) / unit * unit);
    if (s.fs_->WriteAt(s.handle_, t->buffer.get() + begin, at + begin, end - begin) < 0) return false;
    i = j + 1;
  }
  return true;
}

void TVlnPageManager::MarkPastTheEnd(TVlnStoragePage* t, int32_t from) {
  if (from >= t->size) return;
  const int32_t first = std::min(std::max(from, 0) / TVlnStoragePage::kPieceBytes, 63);
  t->changedPieces.fetch_or(~uint64_t{0} << first, std::memory_order_relaxed);
}

// The chosen tiles are found at the front of the cold list: a spill costs
// what it writes, not what its storage holds changed.
std::vector<TVlnStoragePage*> TVlnPageManager::ChosenTilesOf(int32_t n) const {
  std::vector<TVlnStoragePage*> chosen;
  int64_t seen = 0;
  for (TVlnStoragePage* t = coldHead_; t && seen < spillChosenCount_; t = t->coldNext) {
    if (!t->spillChosen) continue;
    ++seen;
    if (t->storageNumber == n && t->IsDirty()) chosen.push_back(t);
  }
  // Written in the order the dirty chain holds them (newest change first),
  // the order of every flush.
  std::sort(chosen.begin(), chosen.end(),
            [](const TVlnStoragePage* a, const TVlnStoragePage* b) { return a->dirtySeq > b->dirtySeq; });
  return chosen;
}

void TVlnPageManager::WriteChosenTiles(TVlnStorage& s, int32_t n, const std::vector<TVlnStoragePage*>& chosen) {
  for (TVlnStoragePage* t : chosen) {
    WriteTile(s, n, t);
    DirtyChainRemove(s, t);
    spillWrittenBytes_ += t->size;
    ++spilledTiles_;
    // Written because nobody used it for longest: the next to go.  A write
    // record's pin is no use of it; a site that stands on it takes it off
    // the list when it reaches the front, and puts it back at the end when
    // it leaves.
    EvictListPrepend(t);
  }
}

bool TVlnPageManager::BeginSpill() {
  ThvLock guard(lock_);
  if (spillActive_) return false;
  if (wholeSpillNext_) {
    wholeSpillNext_ = false;
    return false;
  }
  // A little under the limit, not far under it: a written tile stays
  // cached until its room is needed, and one written long before that is
  // often changed again and written twice (a bulk load of random keys that
  // spilled down to three quarters wrote a third of its tiles twice and
  // read a tenth more).  The cache stays nearer its limit for it: ~3 MiB of
  // peak memory in that load.
  const int64_t wanted = cacheUsage_ - (cacheLimit_ - cacheLimit_ / 32);
  int64_t chosen = 0;
  for (TVlnStoragePage* t = coldHead_; t && chosen < wanted;) {
    TVlnStoragePage* next = t->coldNext;
    if (!t->IsDirty()) {
      ColdListRemove(t);
    } else if (t->pinCount == 0) {
      t->spillChosen = true;
      ++spillChosenCount_;
      chosen += t->size;
    }
    t = next;
  }
  if (chosen < wanted) {
    ClearSpillChoice();
    return false;
  }
  spillActive_ = true;
  spillThread_ = std::this_thread::get_id();
  spillWantedBytes_ = wanted;
  spillWrittenBytes_ = 0;
  ++partialSpills_;
  return true;
}

// The chosen tiles lie at the front of the cold list: the walk stops at the
// last of them.
void TVlnPageManager::ClearSpillChoice() {
  for (TVlnStoragePage* t = coldHead_; t && spillChosenCount_ > 0; t = t->coldNext) {
    if (t->spillChosen) {
      t->spillChosen = false;
      --spillChosenCount_;
    }
  }
  spillChosenCount_ = 0;
}

void TVlnPageManager::EndSpill() {
  ThvLock guard(lock_);
  if (!spillActive_) return;
  ClearSpillChoice();
  if (spillWrittenBytes_ < spillWantedBytes_) wholeSpillNext_ = true;
  spillActive_ = false;
  spillThread_ = std::thread::id();
}

void TVlnPageManager::BeginWriteRecord() {
  ThvLock guard(lock_);
  writeRecords_.emplace_back();
}

void TVlnPageManager::EndWriteRecord(bool takenBack) {
  ThvLock guard(lock_);
  if (writeRecords_.empty()) return;
  std::vector<WrittenTile> record = std::move(writeRecords_.back());
  writeRecords_.pop_back();
  for (const WrittenTile& w : record) {
    TVlnStoragePage* t = w.tile;
    // The record's pin keeps every tile in its storage; a storage closed
    // meanwhile took its tiles out of the record.
    if (t->storageNumber != w.storageNumber || t->firstPage != w.firstPage || t->pinCount == 0) continue;
    // A stale tile's change was dropped on purpose, and one changed again
    // is dirty already; either way the file lost what was written of it.
    if (takenBack && !t->IsStale()) t->changedPieces.fetch_or(w.pieces, std::memory_order_relaxed);
    if (takenBack && t->State() == TVlnStoragePage::kClean) {
      MarkTileDirty(t);
      t->state.store(w.state, std::memory_order_release);
    }
    UnpinTile(t);
  }
}

void TVlnPageManager::ReleaseStorageTiles(int32_t n) {
  ThvLock guard(lock_);
  VisitTiles(StorageRef(n), VisitRule::Release);
}

void TVlnPageManager::DiscardStorageChanges(int32_t n) {
  ThvLock guard(lock_);
  TVlnStorage& s = StorageRef(n);
  VisitTiles(s, VisitRule::Discard);
  while (TVlnStoragePage* d = s.dirtyHead_) DirtyChainRemove(s, d);
}

void TVlnPageManager::TruncateStorage(int32_t n, int64_t newSize) {
  ThvLock guard(lock_);
  VisitTiles(StorageRef(n), VisitRule::Truncate, newSize);
}
