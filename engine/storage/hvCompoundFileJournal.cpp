// The compound file's rollback journal: saving original pages before they
// are overwritten, deleting the journal as the commit, and playing back a
// journal left by a writer that is gone.  Rules and format:
// hvCompoundFileJournal.h.
#include "engine/storage/hvCompoundFileJournal.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/storage/hvCompoundFile.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

// Keeps the old contents of pages in a side file so that an interrupted commit can be undone. A
// session starts with Begin, which writes nothing; the first Save or SaveAll that has a page to
// keep creates the journal, and Sync puts it on disk before the caller overwrites those pages.
// Finish deletes the journal, which completes the commit, while PlayBack copies the saved pages
// back after a writer has died. The sets of free, saved and not yet synced pages decide what is
// written, and Reset clears them between sessions.
constexpr int kPage = kCompoundPageSize;

// FNV-1a over the nonce and the bytes: enough to tell a record that never
// reached the disk (zeros, or bytes of an older journal) from one that did.
uint32_t Checksum(uint32_t nonce, const uint8_t* bytes, size_t n) {
  uint32_t h = 2166136261u ^ nonce;
  for (size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 16777619u;
  }
  return h;
}

// Records whose checksums are worked out side by side: FNV-1a waits for each
// multiplication before the next byte, so one record at a time leaves the
// processor idle most of the time; four independent ones keep it busy.
constexpr size_t kChecksumLanes = 4;
// SaveAll's records per round.
constexpr size_t kRecordsPerRound = 4 * kChecksumLanes;

// Fills in the checksum of each of `count` records (page number and bytes,
// then the checksum's 4 bytes), the same value Checksum gives.
void SealRecords(uint32_t nonce, uint8_t* records, size_t count) {
  constexpr size_t kCovered = 4 + kPage;
  constexpr size_t kStride = ThvCompoundJournal::kRecordBytes;
  size_t r = 0;
  for (; r + kChecksumLanes <= count; r += kChecksumLanes) {
    const uint8_t* a = records + r * kStride;
    const uint8_t* b = a + kStride;
    const uint8_t* c = b + kStride;
    const uint8_t* d = c + kStride;
    uint32_t ha = 2166136261u ^ nonce, hb = ha, hc = ha, hd = ha;
    for (size_t i = 0; i < kCovered; ++i) {
      ha = (ha ^ a[i]) * 16777619u;
      hb = (hb ^ b[i]) * 16777619u;
      hc = (hc ^ c[i]) * 16777619u;
      hd = (hd ^ d[i]) * 16777619u;
    }
    const uint32_t sums[kChecksumLanes] = {ha, hb, hc, hd};
    for (size_t k = 0; k < kChecksumLanes; ++k)
      ThvMemory::WriteCardinal(records + (r + k) * kStride, kCovered, sums[k]);
  }
  for (; r < count; ++r) {
    uint8_t* record = records + r * kStride;
    ThvMemory::WriteCardinal(record, kCovered, Checksum(nonce, record, kCovered));
  }
}

// One generator per thread, so no lock is needed. A fresh nonce makes leftover records of an
// earlier journal fail their checksum.
uint32_t NewNonce() {
  static thread_local std::mt19937 random(std::random_device{}());
  return static_cast<uint32_t>(random());
}

// Writes page 0 without its lock bytes, any other page whole.
bool WritePage(int32_t handle, int32_t page, const uint8_t* bytes) {
  if (page == 0)
    return hvFileWrite(handle, bytes, 0, kLockBytesStart) == kLockBytesStart &&
           hvFileWrite(handle, bytes + kHeaderSize, kHeaderSize, kPage - kHeaderSize) == kPage - kHeaderSize;
  return hvFileWrite(handle, bytes, static_cast<int64_t>(page) * kPage, kPage) == kPage;
}

}  // namespace

// name_ is built from the member and not from the parameter, which has been moved from by then;
// this relies on compoundName_ being declared before name_.
ThvCompoundJournal::ThvCompoundJournal(std::string compoundFileName)
    : compoundName_(std::move(compoundFileName)), name_(NameFor(compoundName_)) {}

// Closes the handle and leaves the file: a journal of an unfinished session must survive for a
// later PlayBack.
ThvCompoundJournal::~ThvCompoundJournal() { CloseHandle(); }

std::string ThvCompoundJournal::NameFor(const std::string& compoundFileName) { return compoundFileName + "-journal"; }

// Found as every engine name is, without regard to case.
bool ThvCompoundJournal::Exists() const {
  // With the error code overload a failed query does not throw and counts as "no journal".
  std::error_code ec;
  return std::filesystem::is_regular_file(hvResolveNativePath(name_), ec);
}

// The text is set between "Cannot" and "the journal", so "sync the folder of" reads as a whole
// sentence.
void ThvCompoundJournal::Fail(const std::string& what, int32_t code) {
  throw EhvCompoundFileError("Fatal compound file error: Cannot " + what + " the journal " + hvAnsiToUtf8(name_) +
                             ": system error " + std::to_string(code));
}

void ThvCompoundJournal::CloseHandle() {
  if (handle_ >= 0) hvFileClose(handle_);
  handle_ = -1;
}

void ThvCompoundJournal::Reset() {
  CloseHandle();
  active_ = false;
  unsynced_ = false;
  createdUnsynced_ = false;
  free_.clear();
  saved_.clear();
  unsyncedSaved_.clear();
  end_ = 0;
}

// Resets first, so nothing saved in an earlier session can make a page look saved in this one.
void ThvCompoundJournal::Begin(int32_t pageCount, int64_t fileSize, std::unordered_set<int32_t> freePages) {
  Reset();
  active_ = true;
  pageCount_ = pageCount;
  fileSize_ = fileSize;
  free_ = std::move(freePages);
}

// With a page count of 10, pages 0 to 9 qualify unless free or already saved; page 10 is new and
// vanishes when the old length is restored. Saving a page twice would be harmful, as the second
// copy could hold changed bytes and would win at playback.
bool ThvCompoundJournal::NeedsSaving(int32_t page) const {
  return active_ && page >= 0 && page < pageCount_ && !free_.count(page) && !saved_.count(page);
}

void ThvCompoundJournal::Create() {
  handle_ = hvFileCreate(name_);
  if (handle_ < 0) Fail("create", hvGetLastError());
  nonce_ = NewNonce();
  uint8_t head[kHeaderBytes] = {};
  ThvMemory::WriteCardinal(head, 0, kMagic);
  ThvMemory::WriteCardinal(head, 4, kVersion);
  ThvMemory::WriteInteger(head, 8, kPage);
  ThvMemory::WriteInteger(head, 12, pageCount_);
  ThvMemory::WriteInt64(head, 16, fileSize_);
  ThvMemory::WriteCardinal(head, 24, nonce_);
  // The header's own checksum uses 0 as its nonce, because the real nonce is among the 28 bytes it
  // covers.
  ThvMemory::WriteCardinal(head, 28, Checksum(0, head, 28));
  if (hvFileWrite(handle_, head, 0, kHeaderBytes) != kHeaderBytes) Fail("write", hvGetLastError());
  end_ = kHeaderBytes;
  // A new file needs its folder entry synced as well, which Sync does once.
  createdUnsynced_ = true;
  unsynced_ = true;
}

void ThvCompoundJournal::WriteRecord(const uint8_t* record) {
  if (hvFileWrite(handle_, record, end_, kRecordBytes) != kRecordBytes) Fail("write", hvGetLastError());
  // The end moves and the page counts as saved after a full write. A failed record is thus not
  // relied on, and the next one goes to the same offset.
  end_ += kRecordBytes;
  saved_.insert(ThvMemory::ReadInteger(record, 0));
  unsyncedSaved_.insert(ThvMemory::ReadInteger(record, 0));
  unsynced_ = true;
}

// Must be called while `original` still holds the old bytes; a page that needs no saving costs no
// write and creates no journal.
void ThvCompoundJournal::Save(int32_t page, const uint8_t* original) {
  if (!NeedsSaving(page)) return;
  if (handle_ < 0) Create();
  std::vector<uint8_t> record(kRecordBytes);
  ThvMemory::WriteInteger(record.data(), 0, page);
  std::copy(original, original + kPage, record.begin() + 4);
  ThvMemory::WriteCardinal(record.data(), 4 + kPage, Checksum(nonce_, record.data(), 4 + kPage));
  WriteRecord(record.data());
}

void ThvCompoundJournal::SaveAll(const std::vector<int32_t>& pages,
                                 const std::function<void(int32_t page, uint8_t* bytes)>& load) {
  // Room for 16 records of 8200 bytes, 131200 in all, reused by later calls.
  records_.resize(kRecordsPerRound * kRecordBytes);
  size_t next = 0;
  while (next < pages.size()) {
    // A round's pages: those still to save, each once.
    size_t count = 0;
    for (; next < pages.size() && count < kRecordsPerRound; ++next) {
      const int32_t page = pages[next];
      if (!NeedsSaving(page)) continue;
      bool twice = false;
      // NeedsSaving learns of a page when its record is written, after the round is filled, so a
      // page listed twice within one round has to be caught here.
      for (size_t k = 0; k < count && !twice; ++k)
        twice = ThvMemory::ReadInteger(records_.data() + k * kRecordBytes, 0) == page;
      if (twice) continue;
      uint8_t* record = records_.data() + count * kRecordBytes;
      ThvMemory::WriteInteger(record, 0, page);
      load(page, record + 4);
      ++count;
    }
    // No page was left to save, so the list is used up and no empty journal is created.
    if (count == 0) continue;
    if (handle_ < 0) Create();
    SealRecords(nonce_, records_.data(), count);
    for (size_t k = 0; k < count; ++k) WriteRecord(records_.data() + k * kRecordBytes);
  }
}

// The flags are cleared after both syncs succeed; if one raises, the session still counts as
// unsynced and a later call tries again.
void ThvCompoundJournal::Sync() {
  if (!unsynced_) return;
  if (!hvFileSync(handle_)) Fail("sync", hvGetLastError());
  if (createdUnsynced_ && !hvSyncFolderOf(name_)) Fail("sync the folder of", hvGetLastError());
  createdUnsynced_ = false;
  unsynced_ = false;
  unsyncedSaved_.clear();
}

void ThvCompoundJournal::Finish() {
  // Without a handle no page was saved, so there is no file to delete. Otherwise the file is
  // closed first, then deleted, and the folder synced so that the deletion itself is on disk.
  if (handle_ >= 0) {
    CloseHandle();
    if (!hvDeleteFile(name_)) Fail("delete", hvGetLastError());
    if (!hvSyncFolderOf(name_)) Fail("sync the folder of", hvGetLastError());
  }
  Reset();
}

bool ThvCompoundJournal::PlayBack(int32_t compoundHandle) {
  CloseHandle();
  int32_t h = hvFileOpen(name_, fmOpenRead | fmShareDenyNone);
  if (h < 0) {
    // A failed open is harmless if no journal is there; one that exists and cannot be opened must
    // raise, or the file would be read half changed.
    if (!Exists()) return false;
    Fail("open", hvGetLastError());
  }
  struct Closer {
    int32_t h;
    ~Closer() { hvFileClose(h); }
  } closer{h};
  uint8_t head[kHeaderBytes] = {};
  // The length and checksum are tested along with the magic, version and page size; if one fails,
  // the playback is skipped and the journal is just deleted.
  const bool headerValid = hvFileRead(h, head, 0, kHeaderBytes) == kHeaderBytes &&
                           ThvMemory::ReadCardinal(head, 0) == kMagic &&
                           ThvMemory::ReadCardinal(head, 28) == Checksum(0, head, 28) &&
                           ThvMemory::ReadCardinal(head, 4) == kVersion && ThvMemory::ReadInteger(head, 8) == kPage;
  bool restored = false;
  if (headerValid) {
    const uint32_t nonce = ThvMemory::ReadCardinal(head, 24);
    const int64_t fileSize = ThvMemory::ReadInt64(head, 16);
    std::vector<uint8_t> record(kRecordBytes);
    for (int64_t at = kHeaderBytes;; at += kRecordBytes) {
      const int32_t n = hvFileRead(h, record.data(), at, kRecordBytes);
      if (n < 0) Fail("read", hvGetLastError());
      // A short read or a wrong checksum marks the end of the usable records and is no error,
      // whereas a failed read raises and keeps the journal.
      if (n != kRecordBytes ||
          ThvMemory::ReadCardinal(record.data(), 4 + kPage) != Checksum(nonce, record.data(), 4 + kPage))
        break;
      const int32_t page = ThvMemory::ReadInteger(record.data(), 0);
      // With an old length of 24576 bytes, pages 0 to 2 are accepted and page 3 ends the playback.
      // The 64-bit product keeps a large page number from overflowing.
      if (page < 0 || static_cast<int64_t>(page) * kPage >= fileSize) break;
      if (!WritePage(compoundHandle, page, record.data() + 4))
        throw EhvCompoundFileError("Fatal compound file error: Cannot restore page " + std::to_string(page) +
                                   " from the journal: system error " + std::to_string(hvGetLastError()));
      restored = true;
    }
    // The old length always, even without a saved page: the writer may have
    // lengthened the file before it died.
    if (hvGetFileSize64(compoundHandle) != fileSize) {
      if (!hvTruncateFile(compoundHandle, fileSize))
        throw EhvCompoundFileError("Fatal compound file error: Cannot restore the length from the journal: system error " +
                                   std::to_string(hvGetLastError()));
      restored = true;
    }
    // The restored pages must be on disk before the journal is deleted, since until then it is the
    // sole copy of the old contents.
    if (!hvFileSync(compoundHandle))
      throw EhvCompoundFileError("Fatal compound file error: Cannot sync the restored compound file: system error " +
                                 std::to_string(hvGetLastError()));
  }
  hvFileClose(h);
  // The handle was closed by hand so that the file can be deleted; -1 keeps the destructor from
  // closing that number a second time.
  closer.h = -1;
  // A failed deletion is accepted if the journal is gone anyway.
  if (!hvDeleteFile(name_) && Exists()) Fail("delete", hvGetLastError());
  if (!hvSyncFolderOf(name_)) Fail("sync the folder of", hvGetLastError());
  Reset();
  return restored;
}
