// A client's view of one storage of the page manager, and the page sites
// that give byte access to its pages.
//
// A client (data file, B-tree, memo or blob file, full-text index) works in
// logical pages of its own size C.  Page n covers the file's bytes n * C up to
// (n + 1) * C - 1.  C must nest with the file system's page size P: it divides
// P or is a multiple of it; anything else would let a page straddle two tiles
// and is refused.
//
// A page site stands on one logical page and keeps the tile holding it pinned,
// so its bytes stay valid without the page manager's lock.  When the tile has
// gone stale (another client released or discarded the storage's tiles, or
// cut the storage) the next access takes a freshly read tile instead.  Every
// byte access is checked against the page: a site never reads or writes
// outside the page it stands on, whatever offsets a damaged file hands in.
//
// A client tracks its live sites: closing it releases all of them, and a site
// that outlives its client is left without one (every access then fails with
// a page-manager error instead of touching freed memory).
//
// While a client has its storage open it keeps the storage object's address:
// its open count holds the object in place (only the last close frees it), so
// page accesses reach it without the page manager's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnPageMan.h"
#include "foundation/hvObject.h"

class TVlnStoragePageSite;

class TVlnClientStorage : public TObject {
 public:
  TVlnClientStorage(TVlnPageManager& pageManager, int32_t sessionNumber, ThvFileSystem* fs);
  // Same page manager, file system and session; no name, no page size.
  static std::unique_ptr<TVlnClientStorage> CreateFrom(const TVlnClientStorage& other);
  ~TVlnClientStorage() override;
  TVlnClientStorage(const TVlnClientStorage&) = delete;
  TVlnClientStorage& operator=(const TVlnClientStorage&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  void CreateFile();
  // Returns the client's own page site.
  TVlnStoragePageSite* OpenFile(bool readOnly, bool exclusive);
  void Close();
  void Flush();

  int64_t PageCount() const;
  void SetPageCount(int64_t n);
  TVlnClientStorage& SetPageSize(int32_t n);
  void ReleaseTiles();
  void DiscardChanges();
  void ReopenFile();
  std::unique_ptr<TVlnStoragePageSite> NewSite();

  bool IsOpen() const { return storageNumber_ != 0; }
  bool IsReadOnly() const;
  int32_t PageSize() const { return pageSize_; }
  int32_t TileSize() const;
  int64_t SizeInBytes() const;
  // The bytes the file really holds (SizeInBytes counts whole pages); while
  // other clients of this process share the storage, its cached pages may
  // be ahead of the file, and SizeInBytes is the answer.
  int64_t FileBytes() const;
  int32_t StorageNumber() const { return storageNumber_; }
  int32_t SessionNumber() const { return sessionNumber_; }
  ThvFileSystem* FileSystem() const { return fs_; }
  TVlnPageManager& PageManager() const { return pm_; }
  TVlnStoragePageSite* OwnSite() const { return ownSite_.get(); }

 private:
  friend class TVlnStoragePageSite;

  TVlnStorage& OpenStorage() const;
  void TakeStorage(int32_t storageNumber);
  void CheckPageSize(int32_t pageSize) const;
  void ReleaseSites();

  TVlnPageManager& pm_;
  ThvFileSystem* fs_;
  int32_t pageSize_ = 0;
  int32_t sessionNumber_;
  int32_t storageNumber_ = 0;
  TVlnStorage* storage_ = nullptr;  // the open storage of storageNumber_
  std::string name_;
  std::unique_ptr<TVlnStoragePageSite> ownSite_;
  std::vector<TVlnStoragePageSite*> sites_;
};

class TVlnStoragePageSite : public TObject {
 public:
  explicit TVlnStoragePageSite(TVlnClientStorage* client);
  ~TVlnStoragePageSite() override;
  TVlnStoragePageSite(const TVlnStoragePageSite&) = delete;
  TVlnStoragePageSite& operator=(const TVlnStoragePageSite&) = delete;

  // An existing page: below 0 or at or past the page count is "Loading
  // page" / "Invalid page no".
  void SetPage(int64_t n);
  // Any page from 0 on; a page past the end gets a new, zeroed tile and the
  // storage grows to the end of that tile.
  void SetPageForWrite(int64_t n);
  void Release();

  int64_t PageNo() const { return page_; }
  // The page's byte offset inside its tile, and the tile (none after Release).
  int32_t Offset() const { return offset_; }
  TVlnStoragePage* Tile() const { return tile_; }

  void ReadBytes(int32_t offset, void* dest, int32_t count, int32_t destOffset = 0);
  uint16_t ReadWord(int32_t offset);
  int32_t ReadInteger(int32_t offset);
  // The page's first byte; valid while the site stays on the page.
  uint8_t* DataPointer();

  void WriteBytes(const void* src, int32_t srcOffset, int32_t count, int32_t offset);
  void WriteWord(int32_t offset, uint16_t value);
  void WriteInteger(int32_t offset, int32_t value);
  void MoveBytes(int32_t fromOffset, int32_t toOffset, int32_t count);
  void CopyFrom(TVlnStoragePageSite& other, int32_t fromOffset, int32_t count, int32_t toOffset);
  // The whole page is changed.
  void MarkDirty();
  // Copies this page into page n and moves the site there.
  void CopyPageTo(int64_t n);

 private:
  friend class TVlnClientStorage;

  TVlnClientStorage& Client() const;
  void Locate(bool create);
  // The page's bytes after checking that [offset, offset + count) lies in it;
  // relocates first when the tile went stale.
  uint8_t* Bytes(int32_t offset, int32_t count);
  uint8_t* BytesForWrite(int32_t offset, int32_t count);
  // Links the site's clean tile into the dirty chain, with this session.
  void DirtyTile();
  // Leaves the tile without touching the page manager (its storage closed).
  void Forget();

  TVlnClientStorage* client_;
  int64_t page_ = -1;
  int32_t offset_ = 0;
  TVlnStoragePage* tile_ = nullptr;
};
