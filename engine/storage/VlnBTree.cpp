#include "engine/storage/VlnBTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/hvMemory.h"

namespace {

bool BytewiseLess(void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t&) {
  size_t n = reinterpret_cast<size_t>(context);
  return std::memcmp(a, b, n) < 0;
}

}  // namespace

TVlnBTree::TVlnBTree(std::unique_ptr<TVlnClientStorage> storage) : storage_(std::move(storage)) { SetLayout(); }

TVlnBTree::~TVlnBTree() {
  try {
    Close();
  } catch (...) {
  }
}

void TVlnBTree::SetLayout() {
  if (WideFormat()) {
    heightPos_ = 14;
    pageCountPos_ = 16;
    freeHeadPos_ = 24;
    countPos_ = 4;
    firstEntryPos_ = 6;
  } else {
    heightPos_ = 6;
    pageCountPos_ = 8;
    freeHeadPos_ = nodeSize_ - 2;
    countPos_ = 2;
    firstEntryPos_ = 4;
  }
}

int32_t TVlnBTree::PageLimit() const { return WideFormat() ? 1073741822 : 32766; }

int64_t TVlnBTree::Capacity() const {
  if (WideFormat()) return maximum_ > 0 ? 2147483647 : 0;
  return int64_t{maximum_} * 65535;
}

int64_t TVlnBTree::FileSize() const { return storage_->SizeInBytes(); }

int32_t TVlnBTree::CalcNodeSize(uint16_t keyLength, int64_t) const {
  int64_t entry = int64_t{keyLength} + ChildSize();
  int64_t size = 4096;
  while (size < entry + 8) size *= 2;
  while (size / entry + 1 < 40 && size * 2 <= MaxNodeSize()) size *= 2;
  return static_cast<int32_t>(size);
}

void TVlnBTree::SetCompare(void* context, TVlnBTreeCompare compare, void* compareData, TVlnBTreeAscending ascending,
                           TVlnBTreeSearch search) {
  context_ = context;
  compare_ = compare;
  compareData_ = compareData;
  ascending_ = compare ? ascending : nullptr;
  search_ = compare ? search : nullptr;
}

bool TVlnBTree::Less(const uint8_t* a, const uint8_t* b) {
  if (!compare_) {
    uint8_t flag = 0;
    return BytewiseLess(nullptr, a, b, reinterpret_cast<void*>(static_cast<size_t>(keyLength_)), flag);
  }
  return compare_(compareData_, a, b, context_, compareFlag_);
}

bool TVlnBTree::Ascending(const uint8_t* first, int32_t count) {
  if (ascending_) return ascending_(compareData_, first, count, entrySize_, context_);
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* key = first + static_cast<size_t>(i) * entrySize_;
    if (!Less(key - entrySize_, key)) return false;
  }
  return true;
}

// Runs an operation: a damaged node ends it with its status, a page that
// cannot be loaded with status 2; the path is given up either way.
template <typename F>
int TVlnBTree::Run(F body, bool changes) {
  status_ = 0;
  leafPos_ = 0;
  lookupPath_ = false;
  if (!IsOpen()) {
    status_ = 2;
    return 2;
  }
  try {
    LoadHeader();
    return body();
  } catch (const Fault& f) {
    status_ = f.status;
  } catch (const EVlnPageManager&) {
    status_ = 2;
  }
  // A change stopped by a full tree stops before it touches a node.
  if (changes && status_ != 171 && failedChange_ == 0) failedChange_ = status_;
  ReleasePath();
  return 2;
}

void TVlnBTree::ReleasePath() {
  for (auto* slots : {&path_, &formerPath_}) {
    for (PathSlot& s : *slots) {
      if (s.site) s.site->Release();
      s.page = 0;
    }
  }
}

void TVlnBTree::AllocateBuffers() {
  entryA_.assign(size_t{4} + keyLength_, 0);
  entryB_.assign(size_t{4} + keyLength_, 0);
  entryC_.assign(size_t{4} + keyLength_, 0);
}

// --- header --------------------------------------------------------------------

int32_t TVlnBTree::ReadHeaderInt(int32_t pos, bool wide) {
  return wide ? headerSite_->ReadInteger(pos) : static_cast<int16_t>(headerSite_->ReadWord(pos));
}

void TVlnBTree::WriteHeaderInt(int32_t pos, bool wide, int32_t value) {
  if (wide) {
    headerSite_->WriteInteger(pos, value);
  } else {
    headerSite_->WriteWord(pos, static_cast<uint16_t>(value));
  }
}

// The fields are taken only once they pass: a header that fails leaves the
// values of the last sound one, which the step without a header relies on.
// While the header page's tile is current its bytes are read in place: the
// page manager is asked only for a tile gone stale (another process's
// change) or given back.
void TVlnBTree::LoadHeader() {
  int32_t height, pageCount, freeHead;
  const bool wide = WideFormat();
  if (const uint8_t* h = headerSite_->PageNo() == 0 ? CurrentBytes(*headerSite_) : nullptr) {
    height = ThvMemory::ReadWord(h, heightPos_);
    pageCount = ReadNumber(h, pageCountPos_);
    freeHead = level_ >= 3 ? ReadNumber(h, freeHeadPos_) : 0;
  } else {
    headerSite_->SetPage(0);
    height = headerSite_->ReadWord(heightPos_);
    pageCount = ReadHeaderInt(pageCountPos_, wide);
    freeHead = level_ >= 3 ? ReadHeaderInt(freeHeadPos_, wide) : 0;
  }
  if (height > kMaxHeight || pageCount < 0 || pageCount > PageLimit() || height > pageCount || freeHead < 0 ||
      freeHead > pageCount || int64_t{pageCount} + 1 > storage_->PageCount()) {
    throw Fault{2};
  }
  height_ = height;
  pageCount_ = pageCount;
  freeHead_ = freeHead;
}

// This and the other helpers of StepInPlace are forced inline: a walk takes
// that step once per key, where their calls cost as much as their checks.
[[gnu::always_inline]] inline const uint8_t* TVlnBTree::CurrentBytes(const TVlnStoragePageSite& site) {
  const TVlnStoragePage* tile = site.Tile();
  return tile && !tile->IsStale() ? tile->buffer.get() + site.Offset() : nullptr;
}

[[gnu::always_inline]] inline bool TVlnBTree::HeaderUnchanged() const {
  const uint8_t* h = headerSite_ && headerSite_->PageNo() == 0 ? CurrentBytes(*headerSite_) : nullptr;
  if (!h) return false;
  return ThvMemory::ReadWord(h, heightPos_) == height_ && ReadNumber(h, pageCountPos_) == pageCount_ &&
         (level_ < 3 ? 0 : ReadNumber(h, freeHeadPos_)) == freeHead_;
}

void TVlnBTree::WriteHeight(int32_t h) {
  headerSite_->WriteWord(heightPos_, static_cast<uint16_t>(h));
  height_ = h;
}

void TVlnBTree::WritePageCount(int32_t n) {
  if (n > pageCount_) freshFrom_ = std::min(freshFrom_, pageCount_ + 1);
  WriteHeaderInt(pageCountPos_, WideFormat(), n);
  pageCount_ = n;
}

void TVlnBTree::WriteFreeHead(int32_t page) {
  WriteHeaderInt(freeHeadPos_, WideFormat(), page);
  freeHead_ = page;
}

int32_t TVlnBTree::Height() {
  if (!IsOpen()) return 0;
  if (const uint8_t* h = headerSite_->PageNo() == 0 ? CurrentBytes(*headerSite_) : nullptr) {
    return ThvMemory::ReadWord(h, heightPos_);
  }
  try {
    headerSite_->SetPage(0);
    return headerSite_->ReadWord(heightPos_);
  } catch (const EVlnPageManager&) {
    return 0;
  }
}

int32_t TVlnBTree::PageCount() {
  if (!IsOpen()) return 0;
  try {
    headerSite_->SetPage(0);
    return ReadHeaderInt(pageCountPos_, WideFormat());
  } catch (const EVlnPageManager&) {
    return 0;
  }
}

int TVlnBTree::ReadHeaderBytes(int32_t offset, void* buffer, int32_t count) {
  if (!IsOpen()) return 2;
  const int64_t from = int64_t{UserAreaOffset()} + offset;
  if (const uint8_t* h = headerSite_->PageNo() == 0 ? CurrentBytes(*headerSite_) : nullptr) {
    if (offset >= 0 && count >= 0 && from + count <= nodeSize_) {
      if (count > 0) std::memcpy(buffer, h + from, static_cast<size_t>(count));
      return 0;
    }
  }
  try {
    headerSite_->SetPage(0);
    headerSite_->ReadBytes(UserAreaOffset() + offset, buffer, count);
    return 0;
  } catch (const EVlnPageManager&) {
    status_ = 2;
    return 2;
  }
}

int TVlnBTree::WriteHeaderBytes(int32_t offset, const void* buffer, int32_t count) {
  if (!IsOpen()) return 2;
  try {
    headerSite_->SetPage(0);
    headerSite_->WriteBytes(buffer, 0, count, UserAreaOffset() + offset);
    return 0;
  } catch (const EVlnPageManager&) {
    status_ = 2;
    return 2;
  }
}

// --- files ---------------------------------------------------------------------

int16_t TVlnBTree::CreateFile(const std::string& fileName, int32_t nodeSize, uint16_t keyLength) {
  Close();
  status_ = 0;
  if (level_ < 1 || level_ > 5 || nodeSize < 256 || nodeSize > MaxNodeSize()) return status_ = 98;
  int32_t entrySize = keyLength + ChildSize();
  int32_t half = ((nodeSize - NodeHeaderSize()) / entrySize) / 2;
  // The count, half and maximum fields are 16 bits wide.
  if (entrySize > 65535 || half < 1 || 2 * half > 32767) return status_ = 98;
  nodeSize_ = nodeSize;
  keyLength_ = keyLength;
  entrySize_ = static_cast<uint16_t>(entrySize);
  half_ = static_cast<int16_t>(half);
  maximum_ = static_cast<int16_t>(2 * half);
  SetLayout();
  try {
    storage_->SetPageSize(nodeSize);
  } catch (const EVlnPageManager&) {
    return status_ = 98;  // does not nest with the file system's pages
  }
  storage_->SetName(fileName);
  try {
    storage_->CreateFile();
    storage_->SetPageCount(1);
    headerSite_ = storage_->NewSite();
    headerSite_->SetPageForWrite(0);
    std::vector<uint8_t> page(static_cast<size_t>(nodeSize), 0);
    uint8_t* h = page.data();
    if (WideFormat()) {
      ThvMemory::WriteCardinal(h, 0, kMagic);
      ThvMemory::WriteWord(h, 4, static_cast<uint16_t>(level_));
      ThvMemory::WriteInteger(h, 6, nodeSize);
      ThvMemory::WriteWord(h, 10, keyLength);
      ThvMemory::WriteWord(h, 12, entrySize_);
      ThvMemory::WriteWord(h, 20, static_cast<uint16_t>(half_));
      ThvMemory::WriteWord(h, 22, static_cast<uint16_t>(maximum_));
    } else {
      ThvMemory::WriteWord(h, 0, static_cast<uint16_t>(nodeSize));
      ThvMemory::WriteWord(h, 2, keyLength);
      ThvMemory::WriteWord(h, 4, entrySize_);
      ThvMemory::WriteWord(h, 10, static_cast<uint16_t>(half_));
      ThvMemory::WriteWord(h, 12, static_cast<uint16_t>(maximum_));
    }
    headerSite_->WriteBytes(h, 0, nodeSize, 0);
  } catch (const Exception&) {
    headerSite_.reset();
    storage_->Close();
    return status_ = 3;
  }
  height_ = pageCount_ = freeHead_ = 0;
  AllocateBuffers();
  return 0;
}

int16_t TVlnBTree::OpenFile(const std::string& fileName, bool readOnly, bool exclusive) {
  return Open(fileName, readOnly, exclusive, false);
}

int16_t TVlnBTree::OpenFileEmptied(const std::string& fileName, bool exclusive) {
  return Open(fileName, false, exclusive, true);
}

int16_t TVlnBTree::Open(const std::string& fileName, bool readOnly, bool exclusive, bool emptied) {
  Close();
  status_ = 0;
  auto fail = [this]() -> int16_t {
    headerSite_.reset();
    ReleasePath();
    storage_->Close();
    status_ = 2;
    return -2;
  };
  if (level_ < 1 || level_ > 5) return fail();
  storage_->SetName(fileName);
  try {
    storage_->OpenFile(readOnly, exclusive);
    headerSite_ = storage_->NewSite();
    headerSite_->SetPage(0);
    int32_t nodeSize, keyLength, entrySize, half, maximum;
    if (WideFormat()) {
      if (static_cast<uint32_t>(headerSite_->ReadInteger(0)) != kMagic) return fail();
      if (headerSite_->ReadWord(4) != static_cast<uint16_t>(level_)) return fail();
      nodeSize = headerSite_->ReadInteger(6);
      keyLength = headerSite_->ReadWord(10);
      entrySize = headerSite_->ReadWord(12);
      half = static_cast<int16_t>(headerSite_->ReadWord(20));
      maximum = static_cast<int16_t>(headerSite_->ReadWord(22));
    } else {
      nodeSize = headerSite_->ReadWord(0);
      keyLength = headerSite_->ReadWord(2);
      entrySize = headerSite_->ReadWord(4);
      half = static_cast<int16_t>(headerSite_->ReadWord(10));
      maximum = static_cast<int16_t>(headerSite_->ReadWord(12));
    }
    if (nodeSize < 256 || nodeSize > MaxNodeSize() || entrySize != keyLength + ChildSize() || half < 1 ||
        maximum != 2 * half || NodeHeaderSize() + int64_t{maximum} * entrySize > nodeSize) {
      return fail();
    }
    nodeSize_ = nodeSize;
    keyLength_ = static_cast<uint16_t>(keyLength);
    entrySize_ = static_cast<uint16_t>(entrySize);
    half_ = static_cast<int16_t>(half);
    maximum_ = static_cast<int16_t>(maximum);
    SetLayout();
    storage_->SetPageSize(nodeSize);  // refuses sizes that do not nest
    if (emptied) {
      // As a cleared tree: the commit fits the file to the header page.
      headerSite_->SetPage(0);
      WriteHeight(0);
      WritePageCount(0);
      WriteFreeHead(0);
    } else {
      LoadHeader();  // and checks the file holds page count + 1 pages
      // ... whole: a file cut inside its last page holds it for the storage,
      // and a writer's flush would pad it with zeros that read as a node.
      if (storage_->FileBytes() < (int64_t{pageCount_} + 1) * nodeSize_) return fail();
    }
  } catch (const Fault&) {
    return fail();
  } catch (const Exception&) {
    return fail();
  }
  AllocateBuffers();
  return 0;
}

int16_t TVlnBTree::Close() {
  failedChange_ = 0;
  leafPos_ = 0;
  lookupPath_ = false;
  fileBytes_ = 0;
  freshFrom_ = INT32_MAX;
  ReleasePath();
  for (PathSlot& s : path_) s.site.reset();
  for (PathSlot& s : formerPath_) s.site.reset();
  headerSite_.reset();
  storage_->Close();
  entryA_.clear();
  entryB_.clear();
  entryC_.clear();
  status_ = 0;
  return 0;
}

int16_t TVlnBTree::Commit() {
  if (!IsOpen() || storage_->IsReadOnly()) return status_;
  if (failedChange_ != 0) return status_ = failedChange_;
  // A commit that failed before is tried again from the start: its pages
  // are still dirty in the cache.
  status_ = 0;
  try {
    storage_->Flush();
    if (status_ == 0) {
      LoadHeader();
      if (storage_->PageCount() != int64_t{pageCount_} + 1) {
        storage_->SetPageCount(int64_t{pageCount_} + 1);
        storage_->Flush();
      }
    }
  } catch (const Fault& f) {
    status_ = f.status;
  } catch (const Exception&) {
    status_ = 3;
  }
  return status_;
}

void TVlnBTree::Clear() {
  if (Run([&] {
        ReleasePath();
        WriteHeight(0);
        WritePageCount(0);
        WriteFreeHead(0);
        return 0;
      }) == 0) {
    failedChange_ = 0;
  }
}

// --- nodes ---------------------------------------------------------------------

[[gnu::always_inline]] inline TVlnStoragePageSite& TVlnBTree::Site(int slot) {
  return *path_[static_cast<size_t>(slot)].site;
}

void TVlnBTree::LoadNode(int slot, int32_t page, int level) {
  if (page < 1 || page > pageCount_) throw Fault{2};
  PathSlot& s = path_[static_cast<size_t>(slot)];
  if (!s.site) s.site = storage_->NewSite();
  s.page = 0;
  s.site->SetPage(page);
  s.page = page;
  const uint16_t count = s.site->ReadWord(countPos_);
  if (count > static_cast<uint16_t>(maximum_)) Corrupt();
  CheckNodeInFile(page, count);
  if (level >= 1 && level <= height_) {
    const uint64_t bit = CheckedBit(slot);
    TVlnStoragePage* tile = s.site->Tile();
    if (bit == 0 || !tile || (tile->checkedPages.load(std::memory_order_relaxed) & bit) == 0) {
      CheckNode(slot, page, level);
      if (bit != 0 && tile && !countingDisorder_) tile->checkedPages.fetch_or(bit, std::memory_order_relaxed);
    }
  }
}

void TVlnBTree::MarkChecked(int slot) {
  const uint64_t bit = CheckedBit(slot);
  TVlnStoragePage* tile = Site(slot).Tile();
  if (bit != 0 && tile) tile->checkedPages.fetch_or(bit, std::memory_order_relaxed);
}

[[gnu::always_inline]] inline uint64_t TVlnBTree::CheckedBit(int slot) {
  const int32_t index = Site(slot).Offset() / nodeSize_;
  return index < 64 ? uint64_t{1} << index : 0;
}

// The whole node, once per read of its page: what a sound tree never holds
// is damage (a zeroed page or stretch, most often).  The compare may note
// equal key values in the tree's flag; the check leaves the flag as it was.
void TVlnBTree::CheckNode(int slot, int32_t page, int level) {
  const int32_t n = Count(slot);
  if (n == 0 && (page != 1 || height_ > 1)) Corrupt();
  const bool leaf = level == height_;
  auto sound = [&](int32_t child) { return leaf ? child == 0 : child >= 1 && child <= pageCount_; };
  if (!sound(Leftmost(slot))) Corrupt();
  TVlnStoragePageSite& site = Site(slot);
  const uint8_t* base = site.DataPointer();
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t off = EntryOffset(i);
    const int32_t child = ReadNumber(base, off);
    const uint8_t* key = base + off + ChildSize();
    if (!sound(child) || (keyCheck_ && !keyCheck_(key))) Corrupt();
  }
  if (countingDisorder_ || n < 2) return;
  const uint8_t flag = compareFlag_;
  const bool ascending = Ascending(base + EntryOffset(1) + ChildSize(), n);
  compareFlag_ = flag;
  if (!ascending) Corrupt();
}

// The storage reads bytes past the end of a cut file as zeros: a node whose
// count or entries lie there would pass for an empty node.  Bytes after the
// last entry are stale and may be missing.  Pages this tree took since it
// opened may not be written yet.  The file's size is asked for only when a
// node reaches past the size seen last, so a grown file costs one look.
void TVlnBTree::CheckNodeInFile(int32_t page, int32_t count) {
  if (page >= freshFrom_) return;
  const int64_t needed = int64_t{page} * nodeSize_ + firstEntryPos_ + int64_t{count} * entrySize_;
  if (needed <= fileBytes_) return;
  fileBytes_ = storage_->FileBytes();
  if (needed > fileBytes_) Corrupt();
}

// A page just taken for the tree: it may lie past the end of the file.
void TVlnBTree::LoadNewNode(int slot, int32_t page) {
  PathSlot& s = path_[static_cast<size_t>(slot)];
  if (!s.site) s.site = storage_->NewSite();
  s.page = 0;
  s.site->SetPageForWrite(page);
  s.page = page;
}

int32_t TVlnBTree::Count(int slot) {
  int32_t n = Site(slot).ReadWord(countPos_);
  if (n > maximum_) Corrupt();
  return n;
}

void TVlnBTree::SetCount(int slot, int32_t n) { Site(slot).WriteWord(countPos_, static_cast<uint16_t>(n)); }

int32_t TVlnBTree::Leftmost(int slot) {
  return WideFormat() ? Site(slot).ReadInteger(0) : static_cast<int16_t>(Site(slot).ReadWord(0));
}

void TVlnBTree::SetLeftmost(int slot, int32_t page) {
  if (WideFormat()) {
    Site(slot).WriteInteger(0, page);
  } else {
    Site(slot).WriteWord(0, static_cast<uint16_t>(page));
  }
}

int32_t TVlnBTree::Child(int slot, int32_t k) {
  int32_t page;
  if (k <= 1) {
    page = Leftmost(slot);
  } else {
    if (k - 1 > Count(slot)) Corrupt();
    int32_t off = EntryOffset(k - 1);
    page = WideFormat() ? Site(slot).ReadInteger(off) : static_cast<int16_t>(Site(slot).ReadWord(off));
  }
  if (page < 1 || page > pageCount_) Corrupt();
  return page;
}

const uint8_t* TVlnBTree::KeyAt(int slot, int32_t i) {
  if (i < 1 || i > maximum_) Corrupt();
  return Site(slot).DataPointer() + EntryOffset(i) + ChildSize();
}

int32_t TVlnBTree::EntryChild(const Entry& e) { return ThvMemory::ReadInteger(e.data(), 0); }

void TVlnBTree::SetEntryChild(Entry& e, int32_t page) { ThvMemory::WriteInteger(e.data(), 0, page); }

void TVlnBTree::ReadEntry(int slot, int32_t i, Entry& e) {
  if (i < 1 || i > maximum_) Corrupt();
  TVlnStoragePageSite& s = Site(slot);
  int32_t off = EntryOffset(i);
  int32_t child = WideFormat() ? s.ReadInteger(off) : static_cast<int16_t>(s.ReadWord(off));
  SetEntryChild(e, child);
  s.ReadBytes(off + ChildSize(), e.data(), keyLength_, 4);
}

void TVlnBTree::WriteEntry(int slot, int32_t i, const Entry& e) {
  if (i < 1 || i > maximum_) Corrupt();
  TVlnStoragePageSite& s = Site(slot);
  int32_t off = EntryOffset(i);
  if (WideFormat()) {
    // The entry's bytes are the node's: a 32-bit little-endian child, then
    // the key.
    s.WriteBytes(e.data(), 0, entrySize_, off);
    return;
  }
  s.WriteWord(off, static_cast<uint16_t>(EntryChild(e)));
  s.WriteBytes(e.data(), 4, keyLength_, off + ChildSize());
}

void TVlnBTree::SetEntryKey(int slot, int32_t i, const uint8_t* key) {
  if (i < 1 || i > maximum_) Corrupt();
  Site(slot).WriteBytes(key, 0, keyLength_, EntryOffset(i) + ChildSize());
}

void TVlnBTree::RemoveEntry(int slot, int32_t i) {
  int32_t n = Count(slot);
  if (i < 1 || i > n) Corrupt();
  if (i < n) Site(slot).MoveBytes(EntryOffset(i + 1), EntryOffset(i), (n - i) * entrySize_);
  SetCount(slot, n - 1);
}

void TVlnBTree::CopyKey(int slot, int32_t i, uint8_t* key) {
  if (i < 1 || i > Count(slot)) Corrupt();
  std::memcpy(key, KeyAt(slot, i), keyLength_);
}

// A step must move: in a sound tree the next key sorts after the one it
// comes from and the prior key before it.  A damaged tree that would step
// back (and so let a caller's walk go round for ever) is reported instead.
void TVlnBTree::StepKey(int slot, int32_t i, uint8_t* key, bool after) {
  if (i < 1 || i > Count(slot)) Corrupt();
  const uint8_t* found = KeyAt(slot, i);
  if (after ? !Less(key, found) : !Less(found, key)) Corrupt();
  std::memcpy(key, found, keyLength_);
}

// --- search --------------------------------------------------------------------

int32_t TVlnBTree::Search(int slot, const uint8_t* key, bool& found) {
  const uint8_t* node = Site(slot).DataPointer();
  const int32_t n = ThvMemory::ReadWord(node, countPos_);
  if (n > maximum_) Corrupt();
  return SearchKeys(node + firstEntryPos_ + ChildSize(), n, key, found);
}

int32_t TVlnBTree::SearchKeys(const uint8_t* keys, int32_t n, const uint8_t* key, bool& found) {
  found = false;
  if (n == 0) return 0;
  if (search_) return search_(compareData_, keys, n, entrySize_, key, context_, compareFlag_, found);
  // The compare and the entry size in locals: a call through the compare
  // could change any member, so each probe would read them again.
  const TVlnBTreeCompare compare = compare_;
  void* const compareData = compareData_;
  void* const context = context_;
  const int32_t entrySize = entrySize_;
  auto less = [&](const uint8_t* a, const uint8_t* b) {
    return compare ? compare(compareData, a, b, context, compareFlag_) : Less(a, b);
  };
  // The first entry whose key does not sort before the search key.
  int32_t lo = 1, hi = n + 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (less(keys + (mid - 1) * entrySize, key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo <= n && !less(key, keys + (lo - 1) * entrySize)) {
    found = true;
    return lo;
  }
  return lo - 1;
}

int TVlnBTree::SearchPath(const uint8_t* key, int& level, int32_t& pos) {
  level = 0;
  pos = 0;
  if (height_ == 0) return 1;
  int32_t page = 1;
  for (int l = 1; l <= height_; ++l) {
    // A node the slot still stands on, in the tile its site pins and checked
    // since it was read, is read in place: the root and the upper nodes of
    // consecutive descents cost no page-site move.  A change by anyone in
    // between either left that tile current (and the bytes read now are the
    // changed ones) or made it stale, and the node is loaded as it is now.
    int32_t n = 0;
    const uint8_t* node = CheckedPathNode(l, page, n);
    if (!node && path_[static_cast<size_t>(l)].page != page) {
      // The descent before the last one may have stood there; either way
      // the last one's node is kept in its place, the older one given up.
      std::swap(path_[static_cast<size_t>(l)], formerPath_[static_cast<size_t>(l)]);
      node = CheckedPathNode(l, page, n);
    }
    if (!node) {
      LoadNode(l, page);
      // The node's bytes once: its count, keys and the child taken are read
      // in place rather than through the site one field at a time.
      node = Site(l).DataPointer();
      n = ThvMemory::ReadWord(node, countPos_);
      if (n > maximum_) Corrupt();
    }
    bool found;
    int32_t p = SearchKeys(node + firstEntryPos_ + ChildSize(), n, key, found);
    level = l;
    pos = p;
    pathPos_[static_cast<size_t>(l)] = p;
    if (found) return 0;
    if (l < height_) {
      page = ChildAt(node, p);
      if (page < 1 || page > pageCount_) Corrupt();
    }
  }
  return 1;
}

void TVlnBTree::DescendFirst(int fromLevel, int32_t page) {
  for (int l = fromLevel; l <= height_; ++l) {
    LoadNode(l, page);
    if (l < height_) page = Child(l, 1);
  }
}

void TVlnBTree::DescendLast(int fromLevel, int32_t page) {
  for (int l = fromLevel; l <= height_; ++l) {
    LoadNode(l, page);
    if (l < height_) page = Child(l, Count(l) + 1);
  }
}

[[gnu::always_inline]] inline const uint8_t* TVlnBTree::LeafKeys(int32_t& count) {
  if (height_ < 1 || height_ > kMaxHeight) return nullptr;
  PathSlot& leaf = path_[static_cast<size_t>(height_)];
  if (leaf.page < 1 || leaf.page > pageCount_ || !leaf.site || leaf.site->PageNo() != leaf.page) return nullptr;
  // Only the bytes of the tile the site still pins, and only once the node
  // in them was checked: a tile read again since goes the way of a descent,
  // which checks it.
  const uint8_t* node = CurrentBytes(*leaf.site);
  const uint64_t bit = CheckedBit(height_);
  if (!node || bit == 0 || (leaf.site->Tile()->checkedPages.load(std::memory_order_relaxed) & bit) == 0) {
    return nullptr;
  }
  // The slot may hold an inner node or a freed page by now.
  const int32_t leftmost = ChildAt(node, 0);
  count = ThvMemory::ReadWord(node, countPos_);
  if (leftmost != 0 || count > maximum_) return nullptr;
  return node + firstEntryPos_ + ChildSize();
}

[[gnu::always_inline]] inline bool TVlnBTree::StepInLeaf(uint8_t* key, int32_t from, bool after) {
  int32_t n = 0;
  const uint8_t* keys = from >= 1 ? LeafKeys(n) : nullptr;
  // The page must still be a leaf holding exactly this key at that place:
  // the keys of a leaf are neighbours in the whole tree's order, so the
  // entry beside it is the next (or prior) key of the tree.
  if (!keys || from > n || std::memcmp(keys + (from - 1) * entrySize_, key, keyLength_) != 0) return false;
  const int32_t to = after ? from + 1 : from - 1;
  if (to < 1 || to > n) return false;
  // No compare: the check of the node found its keys ascending, and every
  // change since was made by the tree's own operations, which keep them so.
  std::memcpy(key, keys + (to - 1) * entrySize_, keyLength_);
  leafPos_ = to;
  return true;
}

[[gnu::always_inline]] inline bool TVlnBTree::InCurrentLeaf() const {
  return leafPos_ >= 1 && IsOpen() && HeaderUnchanged();
}

bool TVlnBTree::StepInPlace(uint8_t* key, bool after) {
  if (!InCurrentLeaf() || !StepInLeaf(key, leafPos_, after)) return false;
  status_ = 0;
  return true;
}

bool TVlnBTree::FindInCurrentLeaf(uint8_t* key) {
  int32_t n = 0;
  const uint8_t* keys = InCurrentLeaf() ? LeafKeys(n) : nullptr;
  if (!keys || n < 2) return false;
  // Strictly between the leaf's first and last keys, the key's place and
  // the key at or after it lie in this leaf whatever else the tree holds.
  if (!Less(keys, key) || !Less(key, keys + (n - 1) * entrySize_)) return false;
  int32_t lo = 2, hi = n;  // the first key not before the search key
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (Less(keys + (mid - 1) * entrySize_, key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::memcpy(key, keys + (lo - 1) * entrySize_, keyLength_);
  leafPos_ = lo;
  status_ = 0;
  return true;
}

int TVlnBTree::FindKey(uint8_t* key) {
  if (FindInCurrentLeaf(key)) return 0;
  int r = Run([&] {
    // After the tree's last key (the unique check of an ascending append):
    // answered from the last leaf, as an insert finds its place there, with
    // the answer a descent gives, the greatest key below and none after it.
    int32_t last = 0;
    const uint8_t* lastKeys = RightmostLeafKeys(last);
    if (lastKeys && Less(lastKeys + (last - 1) * entrySize_, key)) {
      std::memcpy(key, lastKeys + (last - 1) * entrySize_, keyLength_);
      return 1;
    }
    int level;
    int32_t pos;
    int found = SearchPath(key, level, pos);
    lookupPath_ = true;
    if (found == 0) {
      CopyKey(level, pos, key);
      if (level == height_) leafPos_ = pos;
      return 0;
    }
    if (level == 0) return 1;
    int32_t n = Count(level);
    if (n > pos) {
      StepKey(level, pos + 1, key, true);
      if (level == height_) leafPos_ = pos + 1;
      return 0;
    }
    if (pos == 0) return 1;  // an empty root
    // Past the leaf's last key: the key record takes that greatest key below
    // and the answer is the key after it, found on the path just walked.
    StepKey(level, pos, key, false);
    return NextAbovePath(level, key);
  });
  return r;
}

// No key of the tree lies between the greatest key below the search key
// and the search key itself, so both stand at the same place of every node
// on the descent's path: the next key is that of the nearest node above
// with an entry after its place there.  No second descent, no search.
int TVlnBTree::NextAbovePath(int level, uint8_t* key) {
  for (int l = level - 1; l >= 1; --l) {
    const int32_t q = pathPos_[static_cast<size_t>(l)];
    if (q < Count(l)) {
      StepKey(l, q + 1, key, true);
      return 0;
    }
  }
  return 1;
}

int TVlnBTree::NextKey(uint8_t* key) {
  if (StepInPlace(key, true)) return 0;
  const int32_t from = leafPos_;
  return Run([&] {
    if (StepInLeaf(key, from, true)) return 0;
    int level;
    int32_t pos;
    if (SearchPath(key, level, pos) != 0) return 1;
    if (level < height_) {
      DescendFirst(level + 1, Child(level, pos + 1));
      StepKey(height_, 1, key, true);
      leafPos_ = 1;
      return 0;
    }
    if (pos < Count(level)) {
      StepKey(level, pos + 1, key, true);
      leafPos_ = pos + 1;
      return 0;
    }
    for (int l = level - 1; l >= 1; --l) {
      bool found;
      int32_t q = Search(l, key, found);
      if (q < Count(l)) {
        StepKey(l, q + 1, key, true);
        return 0;
      }
    }
    return 1;
  });
}

int TVlnBTree::PriorKey(uint8_t* key) {
  if (StepInPlace(key, false)) return 0;
  const int32_t from = leafPos_;
  return Run([&] {
    if (StepInLeaf(key, from, false)) return 0;
    int level;
    int32_t pos;
    if (SearchPath(key, level, pos) != 0) return 1;
    if (level < height_) {
      DescendLast(level + 1, Child(level, pos));
      const int32_t last = Count(height_);
      StepKey(height_, last, key, false);
      leafPos_ = last;
      return 0;
    }
    if (pos >= 2) {
      StepKey(level, pos - 1, key, false);
      leafPos_ = pos - 1;
      return 0;
    }
    for (int l = level - 1; l >= 1; --l) {
      bool found;
      int32_t q = Search(l, key, found);
      if (found) --q;  // a damaged tree may repeat the key above
      if (q >= 1) {
        StepKey(l, q, key, false);
        return 0;
      }
    }
    return 1;
  });
}

int TVlnBTree::FirstKey(uint8_t* key) {
  return Run([&] {
    if (height_ == 0) return 2;
    DescendFirst(1, 1);
    if (Count(height_) == 0) {
      if (height_ > 1) Corrupt();
      return 1;  // the root after its last key went
    }
    CopyKey(height_, 1, key);
    leafPos_ = 1;
    return 0;
  });
}

int TVlnBTree::LastKey(uint8_t* key) {
  return Run([&] {
    if (height_ == 0) return storage_->PageCount() > 1 ? 1 : 2;
    DescendLast(1, 1);
    int32_t n = Count(height_);
    if (n == 0) {
      if (height_ > 1) Corrupt();
      return 1;
    }
    CopyKey(height_, n, key);
    leafPos_ = n;
    return 0;
  });
}

// --- changes -------------------------------------------------------------------

// Whether `needed` pages can be taken, so that an insert fails before it
// changes anything rather than halfway.
bool TVlnBTree::PagesAvailable(int32_t needed) {
  int32_t fresh = PageLimit() - pageCount_;
  if (fresh >= needed) return true;
  int32_t page = freeHead_;
  int32_t have = fresh;
  for (int32_t steps = 0; page != 0 && have < needed; ++steps) {
    if (steps > pageCount_) Corrupt();
    LoadNode(0, page, 0);
    ++have;
    page = -Leftmost(0);
    if (page < 0 || page > pageCount_) Corrupt();
  }
  return have >= needed;
}

int32_t TVlnBTree::AllocPage() {
  if (freeHead_ != 0) {
    int32_t page = freeHead_;
    LoadNode(0, page, 0);
    int32_t next = -Leftmost(0);
    if (Count(0) != 0 || next < 0 || next > pageCount_ || next == page) Corrupt();
    WriteFreeHead(next);
    return page;
  }
  if (pageCount_ >= PageLimit()) throw Fault{171};
  WritePageCount(pageCount_ + 1);
  return pageCount_;
}

void TVlnBTree::FreePage(int32_t page) {
  LoadNode(0, page, 0);
  // A free page is no node: a damaged link to it must be checked again.
  if (TVlnStoragePage* tile = Site(0).Tile()) tile->checkedPages.fetch_and(~CheckedBit(0), std::memory_order_relaxed);
  SetCount(0, 0);
  if (level_ >= 3) {
    SetLeftmost(0, -freeHead_);
    WriteFreeHead(page);
  } else {
    SetLeftmost(0, 0);
  }
}

// The node at `level` is full; e goes after position pos.  The upper half
// moves to newPage (loaded in slot 0); the median comes back with its child
// set to newPage.
void TVlnBTree::Split(int level, int32_t pos, Entry& e, int32_t newPage, Entry& median) {
  const int32_t h = half_;
  const int32_t es = entrySize_;
  TVlnStoragePageSite& full = Site(level);
  TVlnStoragePageSite& fresh = Site(0);
  if (pos > h) {
    ReadEntry(level, h + 1, median);
    int32_t before = pos - (h + 1);  // old h + 2 .. pos
    if (before > 0) fresh.CopyFrom(full, EntryOffset(h + 2), before * es, EntryOffset(1));
    WriteEntry(0, before + 1, e);
    int32_t after = 2 * h - pos;  // old pos + 1 .. 2h
    if (after > 0) fresh.CopyFrom(full, EntryOffset(pos + 1), after * es, EntryOffset(before + 2));
  } else if (pos == h) {
    median = e;
    fresh.CopyFrom(full, EntryOffset(h + 1), h * es, EntryOffset(1));
  } else {
    ReadEntry(level, h, median);
    fresh.CopyFrom(full, EntryOffset(h + 1), h * es, EntryOffset(1));
    int32_t shift = h - 1 - pos;  // old pos + 1 .. h - 1 move one place right
    if (shift > 0) full.MoveBytes(EntryOffset(pos + 1), EntryOffset(pos + 2), shift * es);
    WriteEntry(level, pos + 1, e);
  }
  SetCount(level, h);
  SetCount(0, h);
  SetLeftmost(0, EntryChild(median));
  SetEntryChild(median, newPage);
}

bool TVlnBTree::PlaceInLastLeaf(const uint8_t* key, int32_t readPos, int32_t& pos, bool& found) {
  if (height_ < 1) return false;
  PathSlot& leaf = path_[static_cast<size_t>(height_)];
  if (leaf.page < 1 || leaf.page > pageCount_ || !leaf.site) return false;
  // A leaf still in the tile the site pins and checked since it was read
  // is looked at in place: most inserts of unordered keys find their place
  // elsewhere, and learn it here from a compare or two.
  int32_t n = 0;
  const uint8_t* node = CheckedPathNode(height_, leaf.page, n);
  if (!node) {
    // Looked at before the node is checked as a leaf: the slot may hold an
    // inner node or a freed page by now (a free page has no keys, an inner
    // node a leftmost child), and neither is damage.
    leaf.site->SetPage(leaf.page);
    n = Count(height_);
    if (n < 2 || n >= maximum_ || Leftmost(height_) != 0) return false;
    LoadNode(height_, leaf.page);
    node = Site(height_).DataPointer();
  }
  if (n < 2 || n >= maximum_) return false;
  const uint8_t* keys = node + firstEntryPos_ + ChildSize();
  auto keyAt = [&](int32_t i) { return keys + (i - 1) * entrySize_; };
  // Beside the key a lookup just answered (a unique check's): between it
  // and a neighbour in this leaf the place needs no search.
  if (readPos >= 1 && readPos <= n) {
    const uint8_t* read = keyAt(readPos);
    if (Less(key, read)) {
      if (readPos >= 2 && Less(keyAt(readPos - 1), key)) {
        pos = readPos - 1;
        found = false;
        return true;
      }
    } else if (!Less(read, key)) {
      pos = readPos;
      found = true;
      return true;
    } else if (readPos < n && Less(key, keyAt(readPos + 1))) {
      pos = readPos;
      found = false;
      return true;
    }
  }
  if (!Less(keyAt(1), key) || !Less(key, keyAt(n))) return false;
  pos = SearchKeys(keys, n, key, found);
  return true;
}

const uint8_t* TVlnBTree::CheckedPathNode(int l, int32_t page, int32_t& count) {
  PathSlot& slot = path_[static_cast<size_t>(l)];
  if (slot.page != page || !slot.site || slot.site->PageNo() != page) return nullptr;
  // The bytes of a tile the site still pins, checked since it was read,
  // as a descent would have found them.
  const uint8_t* node = CurrentBytes(*slot.site);
  const uint64_t bit = CheckedBit(l);
  if (!node || bit == 0 || (slot.site->Tile()->checkedPages.load(std::memory_order_relaxed) & bit) == 0) {
    return nullptr;
  }
  count = ThvMemory::ReadWord(node, countPos_);
  if (count < 1 || count > maximum_ || (ChildAt(node, 0) == 0) != (l == height_)) return nullptr;
  return node;
}

const uint8_t* TVlnBTree::RightmostLeafKeys(int32_t& count) {
  if (height_ < 1 || height_ > kMaxHeight) return nullptr;
  int32_t page = 1;
  for (int l = 1; l <= height_; ++l) {
    int32_t n = 0;
    const uint8_t* node = CheckedPathNode(l, page, n);
    if (!node) return nullptr;
    if (l == height_) {
      count = n;
      return node + firstEntryPos_ + ChildSize();
    }
    page = ChildAt(node, n);
    if (page < 1 || page > pageCount_) return nullptr;
  }
  return nullptr;
}

bool TVlnBTree::PlaceAfterLast(const uint8_t* key, int32_t& pos) {
  int32_t n = 0;
  const uint8_t* keys = RightmostLeafKeys(n);
  if (!keys || !Less(keys + (n - 1) * entrySize_, key)) return false;
  pos = n;
  return true;
}

bool TVlnBTree::PlaceOnLastPath(const uint8_t* key, int32_t& pos) {
  if (height_ < 1 || height_ > kMaxHeight) return false;
  int32_t page = 1;
  for (int l = 1; l <= height_; ++l) {
    int32_t n = 0;
    const uint8_t* node = CheckedPathNode(l, page, n);
    if (!node) return false;
    const int32_t p = pathPos_[static_cast<size_t>(l)];
    if (p < 0 || p > n) return false;
    const uint8_t* keys = node + firstEntryPos_ + ChildSize();
    if (p >= 1 && !Less(keys + (p - 1) * entrySize_, key)) return false;
    if (p < n && !Less(key, keys + p * entrySize_)) return false;
    if (l == height_) {
      pos = p;
      return true;
    }
    page = ChildAt(node, p);
    if (page < 1 || page > pageCount_) return false;
  }
  return false;
}

int TVlnBTree::Insert(const uint8_t* key) {
  // Where the last read ended in the current leaf; every operation clears it.
  const int32_t readPos = leafPos_;
  const bool lookupPath = lookupPath_;
  return Run([&] {
    Entry& e = entryA_;
    Entry& median = entryB_;
    SetEntryChild(e, 0);
    std::memcpy(e.data() + 4, key, keyLength_);
    if (height_ == 0) {
      WritePageCount(1);
      WriteHeight(1);
      LoadNewNode(1, 1);
      SetLeftmost(1, 0);
      SetCount(1, 1);
      WriteEntry(1, 1, e);
      return 0;
    }
    int level = height_;
    int32_t pos = 0;
    bool found = false;
    // An ascending load (record numbers, counters) goes after the last key
    // every time: no read ended there, and the leaf last used is that one.
    const bool afterLastFirst = readPos == 0;
    bool placed = afterLastFirst && PlaceAfterLast(key, pos);
    if (!placed && PlaceInLastLeaf(key, readPos, pos, found)) {
      if (found) return 1;
      placed = true;
    }
    // After a lookup (a unique check's, above all) whose leaf has no room
    // or whose key lies at the leaf's edge: the lookup's own path.
    if (!placed && lookupPath && PlaceOnLastPath(key, pos)) placed = true;
    if (!placed && !(!afterLastFirst && PlaceAfterLast(key, pos)) && SearchPath(key, level, pos) == 0) return 1;

    int32_t needed = 0;
    for (int l = level; l >= 1 && Count(l) >= maximum_; --l) needed += l == 1 ? 2 : 1;
    if (needed > 0 && !PagesAvailable(needed)) throw Fault{171};

    // Whether the path below goes on in the new right half of a split.
    bool pathRight = true;
    for (int l = level;; --l) {
      int32_t n = Count(l);
      if (n < maximum_) {
        if (pos < n) Site(l).MoveBytes(EntryOffset(pos + 1), EntryOffset(pos + 2), (n - pos) * entrySize_);
        WriteEntry(l, pos + 1, e);
        SetCount(l, n + 1);
        return 0;
      }
      int32_t newPage = AllocPage();
      LoadNewNode(0, newPage);
      Split(l, pos, e, newPage, median);
      if (l == 1) {
        // The root stays in page 1: its lower half moves to a page of its
        // own and page 1 becomes the new root above both halves.
        int32_t copyPage = AllocPage();
        Site(1).CopyPageTo(copyPage);
        path_[1].page = copyPage;
        LoadNode(0, 1, 0);
        SetLeftmost(0, copyPage);
        SetCount(0, 1);
        WriteEntry(0, 1, median);
        WriteHeight(height_ + 1);
        return 0;
      }
      // The path stays on the half that holds the entry just placed (or,
      // above a leaf, the child the path goes on to), so that the next
      // insert beside it (the next of an ascending load above all) finds
      // its place without a descent.  The new half is sound as written.
      MarkChecked(0);
      pathRight = pos > half_ || (pos == half_ && pathRight);
      if (pathRight) std::swap(path_[0], path_[static_cast<size_t>(l)]);
      bool found;
      pos = Search(l - 1, EntryKey(median), found);
      if (found) Corrupt();
      std::swap(e, median);
    }
  }, true);
}

int TVlnBTree::LoadSorted(int64_t count, const std::function<const uint8_t*()>& next) {
  return Run(
      [&] {
        if (height_ != 0 || pageCount_ != 0 || freeHead_ != 0) return 1;
        if (count <= 0) return 0;
        // Each level's items are its entries and, between two of its nodes,
        // the key that goes up to separate them: as few nodes as hold them,
        // the entries spread evenly, so that every node but the root has at
        // least h of them.
        struct Level {
          int64_t nodes = 0;
          int64_t base = 0;   // entries of every node ...
          int64_t extra = 0;  // ... and one more in the first `extra` nodes
          int64_t node = 0;   // the node being filled
          int32_t filled = 0;
        };
        std::vector<Level> levels;
        int64_t pages = 0;
        for (int64_t items = count;;) {
          Level v;
          v.nodes = (items + maximum_ + 1) / (maximum_ + 1);
          const int64_t entries = items - (v.nodes - 1);
          v.base = entries / v.nodes;
          v.extra = entries % v.nodes;
          levels.push_back(v);
          pages += v.nodes;
          if (v.nodes == 1) break;
          items = v.nodes - 1;
        }
        const int height = static_cast<int>(levels.size());
        if (height > kMaxHeight || pages > PageLimit()) throw Fault{171};
        // Level 0 holds the leaves, in path slot `height`; the root, level
        // height - 1, stays in page 1 and slot 1.
        auto slotOf = [&](size_t level) { return height - static_cast<int>(level); };
        auto target = [&](const Level& v) { return static_cast<int32_t>(v.base + (v.node < v.extra ? 1 : 0)); };
        auto startNode = [&](size_t level, int32_t page, int32_t leftmost) {
          LoadNewNode(slotOf(level), page);
          SetLeftmost(slotOf(level), leftmost);
          levels[level].filled = 0;
        };
        WritePageCount(1);
        std::vector<int32_t> first(levels.size());
        for (size_t l = 0; l < levels.size(); ++l) first[l] = l + 1 == levels.size() ? 1 : AllocPage();
        for (size_t l = 0; l < levels.size(); ++l) startNode(l, first[l], l == 0 ? 0 : first[l - 1]);
        const int32_t childSize = ChildSize();
        // An entry goes to its page in one write: the child and the key lie
        // side by side, and every write finds its place and notes its change.
        std::vector<uint8_t> entry(static_cast<size_t>(childSize + keyLength_));
        auto writeEntry = [&](int slot, int32_t i, int32_t child, const uint8_t* key) {
          if (WideFormat()) {
            ThvMemory::WriteInteger(entry.data(), 0, child);
          } else {
            ThvMemory::WriteWord(entry.data(), 0, static_cast<uint16_t>(child));
          }
          std::memcpy(entry.data() + childSize, key, static_cast<size_t>(keyLength_));
          Site(slot).WriteBytes(entry.data(), 0, childSize + keyLength_, EntryOffset(i));
        };
        // Pages written since the last flush: a cache that asks for a spill
        // has them written a good many at a time, not a node at each step.
        int32_t unflushed = 0;
        const int32_t flushEvery = 64;
        // The key goes into its level's node while it has room; else it ends
        // that node and goes up to separate it from the next, a new page.
        auto push = [&](size_t level, const uint8_t* key, int32_t child) {
          for (;;) {
            Level& v = levels[level];
            if (v.filled < target(v)) {
              writeEntry(slotOf(level), ++v.filled, child, key);
              return;
            }
            if (level + 1 >= levels.size() || v.node + 1 >= v.nodes) Corrupt();
            SetCount(slotOf(level), v.filled);
            ++v.node;
            const int32_t page = AllocPage();
            ++unflushed;
            // The new node begins with the child that came up with the key;
            // the key goes on up with the new node as its child.
            const int32_t leftmost = child;
            child = page;
            startNode(level, page, leftmost);
            ++level;
          }
        };
        const uint8_t* prev = nullptr;
        for (int64_t n = 0; n < count; ++n) {
          const uint8_t* key = next();
          if (prev && !Less(prev, key)) Corrupt();
          if (keyCheck_ && !keyCheck_(key)) Corrupt();
          prev = key;
          push(0, key, 0);
          if (unflushed >= flushEvery && storage_->PageManager().SpillWanted()) {
            storage_->Flush();
            unflushed = 0;
          }
        }
        for (size_t l = 0; l < levels.size(); ++l) {
          const Level& v = levels[l];
          if (v.node + 1 != v.nodes || v.filled != target(v)) Corrupt();
          SetCount(slotOf(l), v.filled);
        }
        WriteHeight(height);
        return 0;
      },
      true);
}

int TVlnBTree::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey) {
  return Run([&] {
    // Only the compares an Insert would make may change the flag.
    const uint8_t flagBefore = compareFlag_;
    auto unchanged = [&] {
      compareFlag_ = flagBefore;
      return 1;
    };
    int level;
    int32_t pos;
    if (SearchPath(oldKey, level, pos) != 0 || level != height_) return unchanged();
    const int32_t n = Count(level);
    // A Delete would merge or refill a leaf left less than half full.
    if (level > 1 && n - 1 < half_) return unchanged();
    compareFlag_ = flagBefore;
    // The neighbours in the whole tree's order: beside it in the leaf, or
    // at the leaf's edge the nearest separators on the path above.
    const uint8_t* before = pos > 1 ? KeyAt(level, pos - 1) : nullptr;
    const uint8_t* after = pos < n ? KeyAt(level, pos + 1) : nullptr;
    for (int l = level - 1; l >= 1 && (!before || !after); --l) {
      const int32_t q = pathPos_[static_cast<size_t>(l)];
      if (!before && q >= 1) before = KeyAt(l, q);
      if (!after && q < Count(l)) after = KeyAt(l, q + 1);
    }
    if ((before && !Less(before, newKey)) || (after && !Less(newKey, after))) return unchanged();
    SetEntryKey(level, pos, newKey);
    return 0;
  }, true);
}

int TVlnBTree::Delete(const uint8_t* key) {
  return Run([&] {
    int level;
    int32_t pos;
    int r = SearchPath(key, level, pos);
    if (r != 0) return r;
    std::vector<uint8_t>& removed = entryC_;  // its first 4 bytes unused
    uint8_t* rkey = removed.data() + 4;
    if (level < height_) {
      // An inner key gives way to the smallest key of its right subtree,
      // which is then removed from its leaf.
      DescendFirst(level + 1, Child(level, pos + 1));
      CopyKey(height_, 1, rkey);
      SetEntryKey(level, pos, rkey);
      level = height_;
      pos = 1;
    } else {
      std::memcpy(rkey, key, keyLength_);
    }
    RemoveEntry(level, pos);

    const int32_t h = half_;
    Entry& sep = entryA_;
    for (int l = level; l > 1 && Count(l) < h; --l) {
      const int parent = l - 1;
      if (Count(parent) < 1) Corrupt();
      bool found;
      int32_t q = Search(parent, rkey, found);
      const int32_t nodePage = path_[static_cast<size_t>(l)].page;
      int leftSlot, rightSlot, sepIndex;
      int32_t leftPage, rightPage;
      if (q >= 1) {
        int32_t sib = Child(parent, q);
        LoadNode(0, sib, l);
        leftSlot = 0, leftPage = sib, rightSlot = l, rightPage = nodePage, sepIndex = q;
      } else {
        int32_t sib = Child(parent, 2);
        LoadNode(0, sib, l);
        leftSlot = l, leftPage = nodePage, rightSlot = 0, rightPage = sib, sepIndex = 1;
      }
      if (leftPage == rightPage) Corrupt();
      const int32_t cl = Count(leftSlot);
      const int32_t cr = Count(rightSlot);
      ReadEntry(parent, sepIndex, sep);

      if (cl + cr < maximum_) {
        // Merge: the separator and the right node join the left one.
        SetEntryChild(sep, Leftmost(rightSlot));
        WriteEntry(leftSlot, cl + 1, sep);
        if (cr > 0) {
          Site(leftSlot).CopyFrom(Site(rightSlot), EntryOffset(1), cr * entrySize_, EntryOffset(cl + 2));
        }
        SetCount(leftSlot, cl + 1 + cr);
        RemoveEntry(parent, sepIndex);
        const bool shrink = parent == 1 && Count(1) == 0;
        if (shrink) {
          Site(leftSlot).CopyPageTo(1);
          path_[static_cast<size_t>(leftSlot)].page = 1;
        }
        FreePage(rightPage);
        if (shrink) {
          FreePage(leftPage);
          WriteHeight(height_ - 1);
          break;
        }
        continue;
      }

      // Borrow one entry through the parent.
      if (rightSlot == 0) {
        SetEntryChild(sep, Leftmost(0));
        WriteEntry(l, cl + 1, sep);
        SetCount(l, cl + 1);
        Entry& first = entryB_;
        ReadEntry(0, 1, first);
        SetLeftmost(0, EntryChild(first));
        RemoveEntry(0, 1);
        SetEntryChild(first, rightPage);
        WriteEntry(parent, sepIndex, first);
      } else {
        SetEntryChild(sep, Leftmost(l));
        if (cr > 0) Site(l).MoveBytes(EntryOffset(1), EntryOffset(2), cr * entrySize_);
        WriteEntry(l, 1, sep);
        SetCount(l, cr + 1);
        Entry& last = entryB_;
        ReadEntry(0, cl, last);
        SetLeftmost(l, EntryChild(last));
        SetCount(0, cl - 1);
        SetEntryChild(last, nodePage);
        WriteEntry(parent, sepIndex, last);
      }
      break;
    }
    return 0;
  }, true);
}

// --- walks ---------------------------------------------------------------------

template <typename V>
void TVlnBTree::Walk(V visit) {
  if (height_ == 0) return;
  // A sound tree has page count nodes at most; a damaged one may link a
  // node from several places, which must not turn into an endless walk.
  int64_t budget = pageCount_;
  auto enter = [&](int level, int32_t page) {
    if (--budget < 0) Corrupt();
    LoadNode(level, page);
  };
  std::array<int32_t, kMaxHeight + 1> done{};  // children of each level fully walked
  enter(1, 1);
  done[1] = 0;
  int l = 1;
  for (;;) {
    if (l == height_) {
      int32_t n = Count(l);
      for (int32_t i = 1; i <= n; ++i) {
        if (!visit(KeyAt(l, i))) return;
      }
    } else if (done[static_cast<size_t>(l)] <= Count(l)) {
      int32_t child = Child(l, done[static_cast<size_t>(l)] + 1);
      enter(l + 1, child);
      ++l;
      done[static_cast<size_t>(l)] = 0;
      continue;
    }
    // Node l is finished: back to its parent, past the child just walked.
    if (l == 1) return;
    --l;
    int32_t k = ++done[static_cast<size_t>(l)];
    if (k <= Count(l) && !visit(KeyAt(l, k))) return;
  }
}

int TVlnBTree::CountEntries(int64_t& total, int64_t& outOfOrder) {
  total = 0;
  outOfOrder = 0;
  // The walk counts keys out of order instead of failing on them.
  countingDisorder_ = true;
  struct Restore {
    bool& flag;
    ~Restore() { flag = false; }
  } restore{countingDisorder_};
  return Run([&] {
    std::vector<uint8_t> prev(keyLength_);
    Walk([&](const uint8_t* key) {
      if (total > 0 && !Less(prev.data(), key)) ++outOfOrder;
      std::memcpy(prev.data(), key, keyLength_);
      ++total;
      return true;
    });
    return 0;
  });
}

int64_t TVlnBTree::KeyPosition(const uint8_t* key) {
  int64_t result = 0;
  int r = Run([&] {
    if (pageCount_ == 0 || height_ == 0) return 0;
    if (pageCount_ > 1000) {
      LoadNode(1, 1);
      bool found;
      int32_t p = Search(1, key, found);
      int32_t n = Count(1);
      double estimate = n == 0 ? 0.0 : static_cast<double>(pageCount_) * 1.5 * half_ * p / n;
      result = static_cast<int64_t>(std::nearbyint(estimate)) + 1;
      return 0;
    }
    int64_t below = 0;
    Walk([&](const uint8_t* k) {
      if (!Less(k, key)) return false;
      ++below;
      return true;
    });
    result = below + 1;
    return 0;
  });
  return r == 0 ? result : 0;
}
