/*
 * Keeps a client's open storage and hands out its bytes page by page. Opening or creating a file
 * records the storage's number and address, and every site then reaches the storage through that
 * address. A site's move sets page_ and lets Locate find and pin the tile; reads and writes then
 * go through Bytes, which checks the range and relocates if needed, while writes also note the
 * change and link a clean tile as dirty. Closing runs the other way: sites give up their pins
 * first, and the storage is closed last.
 */
#include "engine/storage/VlnClientStorage.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvMemory.h"

namespace {

const char kLoadingPage[] = "Loading page";
const char kInvalidPageNo[] = "Invalid page no";

}  // namespace

// --- client storage ----------------------------------------------------------

TVlnClientStorage::TVlnClientStorage(TVlnPageManager& pm, int32_t sessionNumber, ThvFileSystem* fs)
    : pm_(pm), fs_(fs), sessionNumber_(sessionNumber) {}

std::unique_ptr<TVlnClientStorage> TVlnClientStorage::CreateFrom(const TVlnClientStorage& other) {
  return std::make_unique<TVlnClientStorage>(other.pm_, other.sessionNumber_, other.fs_);
}

TVlnClientStorage::~TVlnClientStorage() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close only fails when the storage table
    // was already torn down.
  }
  // Sites still listed here are cut loose before the members go. If Close threw early, ownSite_ is
  // among them, and it is destroyed after sites_; without a client its destructor returns before
  // touching that list.
  for (TVlnStoragePageSite* s : sites_) s->client_ = nullptr;
  sites_.clear();
}

TVlnStorage& TVlnClientStorage::OpenStorage() const {
  TVlnStorage* s = storage_;
  if (!s) throw EVlnPageManager("Accessing storage", "Storage \"" + name_ + "\" is not open");
  return *s;
}

void TVlnClientStorage::TakeStorage(int32_t n) {
  storage_ = pm_.Storage(n);
  storageNumber_ = n;
}

// Accepts a size that divides the file system's page size or is a multiple of it. With p = 4096,
// 512 and 8192 pass, while 3000 leaves a remainder both ways and is refused. The tests for zero
// come first because both sizes are used as divisors.
void TVlnClientStorage::CheckPageSize(int32_t c) const {
  int32_t p = fs_->GetPageSize();
  if (c <= 0 || p <= 0 || (p % c != 0 && c % p != 0)) {
    throw EVlnPageManager("Setting page size", "Page size " + std::to_string(c) +
                                                    " does not nest with the file system's page size " +
                                                    std::to_string(p));
  }
}

void TVlnClientStorage::CreateFile() {
  if (IsOpen()) Close();
  if (pageSize_ == 0) pageSize_ = fs_->GetPageSize();
  // Checked before the storage is created, so a refused size leaves the client closed and no
  // storage behind.
  CheckPageSize(pageSize_);
  TakeStorage(pm_.CreateStorage(fs_, name_));
  pm_.SetTileSize(storageNumber_, pageSize_);
  ownSite_ = std::make_unique<TVlnStoragePageSite>(this);
}

TVlnStoragePageSite* TVlnClientStorage::OpenFile(bool readOnly, bool exclusive) {
  if (IsOpen()) Close();
  if (pageSize_ != 0) CheckPageSize(pageSize_);
  TakeStorage(pm_.OpenStorage(fs_, name_, exclusive, readOnly));
  {
    ThvLock guard(pm_.Lock());
    TVlnStorage& s = OpenStorage();
    // A tile size the storage already has wins over the size set on this client; only a storage
    // without one takes the client's. The lock makes the test and the setting one step.
    if (s.TileSize() != 0) {
      pageSize_ = s.TileSize();
    } else {
      if (pageSize_ == 0) pageSize_ = fs_->GetPageSize();
      pm_.SetTileSize(storageNumber_, pageSize_);
    }
  }
  ownSite_ = std::make_unique<TVlnStoragePageSite>(this);
  return ownSite_.get();
}

void TVlnClientStorage::ReleaseSites() {
  ThvLock guard(pm_.Lock());
  // Release takes the same lock again, so the lock must be re-entrant. It only drops the pin and
  // leaves sites_ as it is, so the loop stays valid.
  for (TVlnStoragePageSite* s : sites_) s->Release();
}

// Does nothing harmful on a closed client: it only drops the own site. Pins are given back while
// the storage is still open, since unpinning goes through the page manager.
void TVlnClientStorage::Close() {
  if (IsOpen()) ReleaseSites();
  ownSite_.reset();
  if (!IsOpen()) return;
  ThvLock guard(pm_.Lock());
  int32_t n = storageNumber_;
  // Number and address are cleared before CloseStorage, so the client counts as closed even if
  // that call throws.
  storageNumber_ = 0;
  storage_ = nullptr;
  pm_.CloseStorage(n);
}

void TVlnClientStorage::Flush() {
  ThvLock guard(pm_.Lock());
  // Called only for its exception when no storage is open.
  OpenStorage();
  pm_.FlushStorage(storageNumber_);
}

bool TVlnClientStorage::IsReadOnly() const {
  TVlnStorage* s = storage_;
  return s && s->ReadOnly();
}

int32_t TVlnClientStorage::TileSize() const {
  TVlnStorage* s = storage_;
  return s ? s->TileSize() : 0;
}

int64_t TVlnClientStorage::SizeInBytes() const {
  TVlnStorage* s = storage_;
  return s ? s->SizeInPages() * s->PageSize() : 0;
}

int64_t TVlnClientStorage::FileBytes() const {
  ThvLock guard(pm_.Lock());
  const TVlnStorage* s = storage_;
  if (!s) return 0;
  if (s->OpenCount() > 1) return SizeInBytes();
  try {
    return s->FileSystem()->GetFileSize(s->Handle());
  } catch (const std::exception&) {
    return SizeInBytes();
  }
}

int64_t TVlnClientStorage::PageCount() const {
  if (pageSize_ <= 0) return 0;
  // Rounds up, so a partly filled last page counts: 20480 bytes with pages of 8192 give 3.
  return (SizeInBytes() + pageSize_ - 1) / pageSize_;
}

void TVlnClientStorage::SetPageCount(int64_t n) {
  if (n < 0) n = 0;
  // n = 0 still leaves one file-system page: (-1) / P truncates to 0.
  auto pagesOf = [&](const TVlnStorage& s) { return (n * pageSize_ - 1) / s.PageSize() + 1; };
  // Most calls set the size the storage has (a record appended inside the
  // last page): that answer needs no lock, as a page site's range check
  // needs none.  The storage is held in place by this client's open count.
  if (const TVlnStorage* s = storage_; s && pagesOf(*s) == s->SizeInPages()) return;
  ThvLock guard(pm_.Lock());
  TVlnStorage& s = OpenStorage();
  // Worked out again under the lock, as another client may have resized the storage since the
  // unlocked test. With 512-byte client pages and 4096-byte storage pages, n = 8 needs 4095 / 4096
  // + 1 = 1 page and n = 9 needs 4607 / 4096 + 1 = 2.
  const int64_t pages = pagesOf(s);
  if (pages == s.SizeInPages()) return;
  pm_.SetSizeInPages(storageNumber_, pages);
  // The own site gives up its pin, and its page, before the tiles are cut; it must be set to a
  // page again afterwards.
  if (ownSite_) ownSite_->Release();
  pm_.TruncateStorage(storageNumber_, pages);
}

TVlnClientStorage& TVlnClientStorage::SetPageSize(int32_t n) {
  CheckPageSize(n);
  if (IsOpen()) {
    ThvLock guard(pm_.Lock());
    TVlnStorage& s = OpenStorage();
    // Cached tiles are dropped only when the new size changes how many storage pages make up a
    // tile; otherwise they stay usable.
    if (s.PagesPerTileFor(n) != s.PagesPerTile()) pm_.ReleaseStorageTiles(storageNumber_);
    pm_.SetTileSize(storageNumber_, n);
  }
  pageSize_ = n;
  return *this;
}

void TVlnClientStorage::ReleaseTiles() {
  ThvLock guard(pm_.Lock());
  OpenStorage();
  pm_.ReleaseStorageTiles(storageNumber_);
  // The size is read again after the tiles are gone, under the same lock, so other holders of the
  // lock never see one step without the other.
  pm_.ReadSize(storageNumber_);
}

void TVlnClientStorage::DiscardChanges() {
  ThvLock guard(pm_.Lock());
  OpenStorage();
  pm_.DiscardStorageChanges(storageNumber_);
  pm_.ReadSize(storageNumber_);
}

void TVlnClientStorage::ReopenFile() {
  ThvLock guard(pm_.Lock());
  OpenStorage();
  pm_.ReopenStorage(storageNumber_);
}

std::unique_ptr<TVlnStoragePageSite> TVlnClientStorage::NewSite() {
  return std::make_unique<TVlnStoragePageSite>(this);
}

// --- page site ---------------------------------------------------------------

TVlnStoragePageSite::TVlnStoragePageSite(TVlnClientStorage* client) : client_(client) {
  // The list holds plain pointers and owns nothing; the site's destructor must take itself out
  // again.
  client_->sites_.push_back(this);
}

TVlnStoragePageSite::~TVlnStoragePageSite() {
  if (!client_) return;
  try {
    Release();
  } catch (...) {
  }
  auto& sites = client_->sites_;
  sites.erase(std::remove(sites.begin(), sites.end(), this), sites.end());
}

TVlnClientStorage& TVlnStoragePageSite::Client() const {
  if (!client_) throw EVlnPageManager(kLoadingPage, "Page site without storage");
  return *client_;
}

void TVlnStoragePageSite::Forget() {
  tile_ = nullptr;
  // With page_ at -1 the next access raises an error in Locate until a page is set.
  page_ = -1;
}

void TVlnStoragePageSite::Release() {
  if (tile_ && client_) {
    TVlnPageManager& pm = client_->pm_;
    ThvLock guard(pm.Lock());
    TVlnStoragePage* t = tile_;
    // Cleared before the call, so a failure in UnpinTile cannot lead to a second unpin of the same
    // tile.
    tile_ = nullptr;
    pm.UnpinTile(t);
  }
  Forget();
}

void TVlnStoragePageSite::Locate(bool create) {
  TVlnClientStorage& c = Client();
  TVlnPageManager& pm = c.pm_;
  TVlnStorage* s = c.storage_;
  if (!s || page_ < 0) pm.Raise(kLoadingPage, kInvalidPageNo);
  const int64_t p = s->PageSize();
  const int64_t cs = c.pageSize_;
  const int32_t perTile = s->PagesPerTile();
  const int64_t bytePos = page_ * cs;
  // Rounds down to the tile's first storage page. With p = 4096, cs = 512 and one page per tile,
  // page 19 starts at byte 9728: firstPage is 2 and offset 1536. With cs = 8192 and two pages per
  // tile, page 3 starts at byte 24576: storage page 6, firstPage 6, offset 0.
  const int64_t firstPage = ((bytePos / p) / perTile) * perTile;
  const int32_t tileBytes = perTile * static_cast<int32_t>(p);
  const int32_t offset = p >= cs ? static_cast<int32_t>(bytePos % p) : 0;
  // The tile size belongs to the shared storage, so another client may have made tiles smaller
  // than this client's page.
  if (offset + cs > tileBytes) pm.Raise(kLoadingPage, kInvalidPageNo);
  if (tile_ && tile_->firstPage == firstPage && tile_->size == tileBytes && !tile_->IsStale() &&
      offset == offset_) {
    return;
  }
  // Another page of the same tile: only the offset moves.
  if (tile_ && tile_->firstPage == firstPage && tile_->size == tileBytes && !tile_->IsStale()) {
    offset_ = offset;
    return;
  }
  // One lock for the whole move: the storage is this client's, held in
  // place by its open count.
  ThvLock guard(pm.Lock());
  if (tile_ && (tile_->firstPage != firstPage || tile_->size != tileBytes || tile_->IsStale())) {
    TVlnStoragePage* old = tile_;
    tile_ = nullptr;
    pm.UnpinTileLocked(old);
  }
  if (!tile_) {
    TVlnStoragePage* t = nullptr;
    // A page past the end gets a tile only when create is set. Otherwise the site is left without
    // one, and Bytes turns that into an error.
    if (firstPage < s->SizeInPages()) {
      t = pm.GetTileLocked(*s, c.storageNumber_, perTile, firstPage);
    } else if (create) {
      t = pm.NewTileLocked(*s, c.storageNumber_, perTile, firstPage);
    }
    if (t) {
      // Pinned before the lock is let go, so the tile cannot be dropped between being found and
      // being held. Release, or the next move to another tile, gives the pin back.
      ++t->pinCount;
      tile_ = t;
    }
  }
  offset_ = offset;
}

void TVlnStoragePageSite::SetPage(int64_t n) {
  TVlnClientStorage& c = Client();
  // n < PageCount, that is n < ceiling(size / C), is n * C < size: no
  // division on every move.
  const int64_t cs = c.pageSize_;
  // The division guards n * cs against overflow, and cs is tested before it divides. A refused n
  // leaves the site on its old page.
  if (n < 0 || cs <= 0 || n > INT64_MAX / cs || n * cs >= c.SizeInBytes()) c.pm_.Raise(kLoadingPage, kInvalidPageNo);
  if (n == page_ && tile_ && !tile_->IsStale()) {
    TVlnStorage* s = c.storage_;
    if (s && tile_->size == s->PagesPerTile() * s->PageSize()) return;
  }
  page_ = n;
  Locate(false);
}

void TVlnStoragePageSite::SetPageForWrite(int64_t n) {
  TVlnClientStorage& c = Client();
  if (n < 0) c.pm_.Raise(kLoadingPage, kInvalidPageNo);
  page_ = n;
  Locate(true);
}

uint8_t* TVlnStoragePageSite::Bytes(int32_t offset, int32_t count) {
  TVlnClientStorage& c = Client();
  if (!tile_ || tile_->IsStale()) {
    Locate(false);
    if (!tile_) c.pm_.Raise(kLoadingPage, kInvalidPageNo);
  }
  // The sum is taken in 64 bits so it cannot wrap. In a 512-byte page, offset 510 with count 4 is
  // refused, while offset 512 with count 0 passes.
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > c.pageSize_) {
    c.pm_.Raise("Accessing page", "Offset outside the page");
  }
  return tile_->buffer.get() + offset_ + offset;
}

// Every change of a page's bytes passes here (or through MarkDirty): the
// flush writes only the pieces of the tile noted.
uint8_t* TVlnStoragePageSite::BytesForWrite(int32_t offset, int32_t count) {
  uint8_t* p = Bytes(offset, count);
  // Bytes leaves the site on a tile that is not stale.
  tile_->NoteChange(offset_ + offset, count);
  if (tile_->State() == TVlnStoragePage::kClean) DirtyTile();
  return p;
}

void TVlnStoragePageSite::ReadBytes(int32_t offset, void* dest, int32_t count, int32_t destOffset) {
  const uint8_t* p = Bytes(offset, count);
  // A count of 0 still has its offset checked, but dest is not touched.
  if (count > 0) std::memcpy(static_cast<uint8_t*>(dest) + destOffset, p, static_cast<size_t>(count));
}

uint16_t TVlnStoragePageSite::ReadWord(int32_t offset) { return ThvMemory::ReadWord(Bytes(offset, 2), 0); }

int32_t TVlnStoragePageSite::ReadInteger(int32_t offset) { return ThvMemory::ReadInteger(Bytes(offset, 4), 0); }

uint8_t* TVlnStoragePageSite::DataPointer() { return Bytes(0, 0); }

void TVlnStoragePageSite::WriteBytes(const void* src, int32_t srcOffset, int32_t count, int32_t offset) {
  uint8_t* p = BytesForWrite(offset, count);
  if (count > 0) std::memcpy(p, static_cast<const uint8_t*>(src) + srcOffset, static_cast<size_t>(count));
}

void TVlnStoragePageSite::WriteWord(int32_t offset, uint16_t value) {
  ThvMemory::WriteWord(BytesForWrite(offset, 2), 0, value);
}

void TVlnStoragePageSite::WriteInteger(int32_t offset, int32_t value) {
  ThvMemory::WriteInteger(BytesForWrite(offset, 4), 0, value);
}

void TVlnStoragePageSite::MoveBytes(int32_t fromOffset, int32_t toOffset, int32_t count) {
  Bytes(fromOffset, count);
  // The first call only checks the source range. The base comes from the second, which may have
  // moved the site to a fresh tile; memmove allows the ranges to overlap.
  uint8_t* base = BytesForWrite(toOffset, count) - toOffset;
  if (count > 0) std::memmove(base + toOffset, base + fromOffset, static_cast<size_t>(count));
}

void TVlnStoragePageSite::CopyFrom(TVlnStoragePageSite& other, int32_t fromOffset, int32_t count, int32_t toOffset) {
  const uint8_t* src = other.Bytes(fromOffset, count);
  uint8_t* dst = BytesForWrite(toOffset, count);
  // Both sites may stand on the same page, so the ranges can overlap.
  if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}

void TVlnStoragePageSite::MarkDirty() {
  TVlnClientStorage& c = Client();
  if (!tile_ || tile_->IsStale()) {
    Locate(false);
    if (!tile_) c.pm_.Raise(kLoadingPage, kInvalidPageNo);
  }
  // For callers that changed bytes through DataPointer: the whole page is noted, as the ranges
  // they touched are unknown.
  tile_->NoteChange(offset_, c.pageSize_);
  if (tile_->State() == TVlnStoragePage::kClean) DirtyTile();
}

void TVlnStoragePageSite::DirtyTile() {
  TVlnClientStorage& c = Client();
  // Linking into the dirty chain is done under the lock: sites of other
  // clients of the same storage may be doing the same on other threads.
  ThvLock guard(c.pm_.Lock());
  // Tested again under the lock: another thread may have linked the tile since the caller looked,
  // and it must enter the chain once.
  if (tile_->State() != TVlnStoragePage::kClean) return;
  c.pm_.MarkTileDirty(tile_);
  // Set after the linking, so the tile does not show as changed before it is in the chain. Session
  // numbers below 1 are stored as 1.
  tile_->state.store(std::max(1, c.sessionNumber_), std::memory_order_release);
}

void TVlnStoragePageSite::CopyPageTo(int64_t n) {
  if (n == page_) return;
  TVlnClientStorage& c = Client();
  ThvLock guard(c.pm_.Lock());
  // The source is read through a second site; the client's own one serves
  // unless it is this very site.
  std::unique_ptr<TVlnStoragePageSite> temp;
  TVlnStoragePageSite* src = c.ownSite_.get();
  if (!src || src == this) {
    temp = c.NewSite();
    src = temp.get();
  }
  // The source must be placed first, because SetPageForWrite overwrites page_. This moves the
  // client's own site when it serves as the source.
  src->SetPage(page_);
  SetPageForWrite(n);
  CopyFrom(*src, 0, c.pageSize_, 0);
}
