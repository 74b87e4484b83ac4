// Inner files and directories of a compound file: the page cache of one file,
// page lookup along its chain, and the 109-byte directory entries.  The
// format is described in hvCompoundFile.h; chain and header operations
// belong to the owning ThvCompoundFileImpl.
#include "engine/storage/hvCompoundFile.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/hvCompoundFileImpl.h"
#include "foundation/VlnDate.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/hvErrorCodes.h"

namespace {

constexpr int64_t kPage = kCompoundPageSize;

// Bytes outside a to z pass through unchanged, so accented letters of the code page still differ
// by case when names are compared.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The length test must come first: the subtraction below is unsigned and would wrap for a suffix
// longer than the name.
bool EndsWithName(const std::string& name, const std::string& suffix) {
  if (suffix.size() > name.size()) return false;
  return hvCompoundSameName(name.substr(name.size() - suffix.size()), suffix);
}

}  // namespace

// --- entries and helpers --------------------------------------------------

ThvCompoundEntry hvDecodeCompoundEntry(const uint8_t* bytes) {
  ThvCompoundEntry e;
  // The scan ends at the first zero byte or after 79 characters, so a name field without its zero
  // byte still cannot run into the flags at byte 80.
  size_t len = 0;
  while (len < kDirEntryMaxName && bytes[kDirEntryName + len] != 0) ++len;
  e.name.assign(reinterpret_cast<const char*>(bytes + kDirEntryName), len);
  e.flags = ThvMemory::ReadByte(bytes, kDirEntryFlags);
  e.size = ThvMemory::ReadInt64(bytes, kDirEntrySize64);
  e.created = ThvMemory::ReadDouble(bytes, kDirEntryCreated);
  e.modified = ThvMemory::ReadDouble(bytes, kDirEntryModified);
  e.firstPage = ThvMemory::ReadInteger(bytes, kDirEntryFirstPage);
  return e;
}

void hvEncodeCompoundEntry(const ThvCompoundEntry& entry, uint8_t* bytes) {
  // Clearing all 109 bytes first supplies the zero byte after the name and removes whatever the
  // buffer held. A name of 79 characters or more fills bytes 0 to 78 and leaves byte 79 zero.
  std::memset(bytes, 0, kDirEntrySize);
  size_t len = std::min<size_t>(entry.name.size(), kDirEntryMaxName);
  ThvMemory::CopyFromString(entry.name, 0, bytes, kDirEntryName, len);
  ThvMemory::WriteByte(bytes, kDirEntryFlags, entry.flags);
  ThvMemory::WriteInt64(bytes, kDirEntrySize64, entry.size);
  ThvMemory::WriteDouble(bytes, kDirEntryCreated, entry.created);
  ThvMemory::WriteDouble(bytes, kDirEntryModified, entry.modified);
  ThvMemory::WriteInteger(bytes, kDirEntryFirstPage, entry.firstPage);
}

double hvCompoundNow() {
  TVlnTimeStamp now;
  VlnSetTimeStamp(VlnToday(), static_cast<int32_t>(VlnTicksToMs(VlnNowTicks())), now);
  return VlnTimeStampToDateTime(now);
}

int32_t hvCompoundTimeToDosDateTime(double dateTime) {
  TVlnTimeStamp t;
  try {
    t = VlnDateTimeToTimeStamp(dateTime);
  } catch (const EConvertError&) {
    return 0;  // stored bytes that are no date
  }
  if (t.Date == 0) return 0;
  int year, month, day;
  VlnUnpackDate(t.Date, year, month, day);
  // The packed year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last one that
  // fits.
  if (year < 1980 || year > 2107) return 0;
  const uint32_t secs = static_cast<uint32_t>(t.Time / 1000);
  // Seconds are stored halved, so an odd second is lost. 15 March 2024, 13:45:30 gives year 44,
  // month 3, day 15, hour 13, minute 45 and 15 half-seconds, packed as 0x586F6DAF. From 2044 on
  // the year reaches the top bit and the returned int32_t is negative.
  uint32_t packed = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
                    (static_cast<uint32_t>(day) << 16) | (secs / 3600 << 11) | (secs / 60 % 60 << 5) | (secs % 60 / 2);
  return static_cast<int32_t>(packed);
}

bool hvCompoundSameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// --- ThvVirtualFile -------------------------------------------------------

ThvVirtualFile::ThvVirtualFile(ThvCompoundFileImpl* owner, ThvVirtualDirectory* parent, int32_t entryIndex,
                               bool cachesClean)
    : owner_(owner), parent_(parent), entryIndex_(entryIndex), cachesClean_(cachesClean) {}

// System files keep the default cachesClean_ = true, so their waiting pages are not counted in the
// owner's total for plain files.
ThvVirtualFile::ThvVirtualFile(ThvCompoundFileImpl* owner, Role role, int64_t size, int32_t firstPage)
    : owner_(owner), firstPage_(firstPage), size_(size), role_(role) {}

// Records still waiting are discarded, not written; a caller that wants them stored must flush
// first. The owner's total has to drop by the same number, or it would go on counting pages that
// no longer exist.
ThvVirtualFile::~ThvVirtualFile() {
  if (!cachesClean_) owner_->NotePlainPending(-pending_);
}

// Loads size and first page from the parent's entry on first use and again after Invalidate, which
// sets size_ to -1. Files without a parent return at once, as they have no entry to read.
void ThvVirtualFile::EnsureKnown() {
  if (size_ >= 0 || !parent_) return;
  chain_.clear();
  // An entry that is gone (deleted by another process, or made by changes
  // that were dropped) leaves an empty file without pages.
  ThvCompoundEntry e;
  // The whole entry must lie inside the directory: index 2 needs a size of at least 3 * 109 = 327
  // bytes. The index is widened before the addition so that it cannot overflow.
  const bool inside =
      entryIndex_ >= 0 && (static_cast<int64_t>(entryIndex_) + 1) * kDirEntrySize <= parent_->GetSize();
  if (inside) e = parent_->ReadEntry(entryIndex_);
  // An entry's place can be reused, so a used entry under a different name also counts as gone.
  // The name remembered from the first read is what tells the two files apart.
  entryGone_ = !inside || e.IsFree() || (!entryName_.empty() && !hvCompoundSameName(entryName_, e.name));
  if (entryGone_) {
    size_ = 0;
    firstPage_ = kChainEnd;
    return;
  }
  if (entryName_.empty()) entryName_ = e.name;
  if (e.size < 0) owner_->RaiseDamaged("entry " + std::to_string(entryIndex_) + " has a negative size");
  firstPage_ = e.firstPage < 0 ? kChainEnd : e.firstPage;
  // The page count is rounded up: 0 bytes need no page, 8192 need one and 8193 need two.
  owner_->CheckChain(role_, firstPage_, (e.size + kPage - 1) / kPage, &chain_);
  // Set last, so that an exception from the chain check leaves the size unknown and the next call
  // checks again.
  size_ = e.size;
}

int64_t ThvVirtualFile::GetSize() {
  EnsureKnown();
  return size_;
}

int32_t ThvVirtualFile::FirstPage() {
  EnsureKnown();
  return firstPage_;
}

ThvCompoundPage* ThvVirtualFile::Cached(int64_t index) {
  auto it = byIndex_.find(index);
  return it == byIndex_.end() ? nullptr : &*it->second;
}

// The index must have no record yet, or the old one would stay in the list with no way to find it.
// The buffer may hold old bytes: each caller clears, loads or fully overwrites it. List iterators
// stay valid while other records come and go, which is what lets byIndex_ store them.
ThvCompoundPage& ThvVirtualFile::AddRecord(int64_t index) {
  records_.emplace_front(owner_->TakePageBuffer());
  byIndex_[index] = records_.begin();
  ThvCompoundPage& r = records_.front();
  r.pos = index * kPage;
  r.flags = 0;
  return r;
}

// Discards the page even if it waits to be written, and ignores the Pinned flag; callers test
// those flags where they matter. The index entry goes first because its key is computed from the
// record, which the last line destroys.
void ThvVirtualFile::DropRecord(RecordList::iterator it) {
  if (it->IsPending()) {
    --pending_;
    if (!cachesClean_) owner_->NotePlainPending(-1);
  }
  byIndex_.erase(it->pos / kPage);
  owner_->KeepPageBuffer(std::move(it->data));
  records_.erase(it);
}

// The page buffers are freed with the list here, not handed back to the owner as in DropRecord. A
// pinned record goes too.
void ThvVirtualFile::DropAllRecords() {
  if (!cachesClean_) owner_->NotePlainPending(-pending_);
  pending_ = 0;
  records_.clear();
  byIndex_.clear();
}

// Counts a record only when it starts to wait. An appended page is marked New by FindPage and then
// Dirty by WriteAt, yet adds one to the counters.
void ThvVirtualFile::MarkPending(ThvCompoundPage& r, uint8_t flag) {
  if (!r.IsPending()) {
    ++pending_;
    if (!cachesClean_) owner_->NotePlainPending(1);
  }
  r.flags |= flag;
}

void ThvVirtualFile::MarkWritten(ThvCompoundPage& r) {
  if (r.IsPending()) {
    --pending_;
    if (!cachesClean_) owner_->NotePlainPending(-1);
  }
  // Pinned is left set, so the chain table's first page stays cached after it is written.
  r.flags &= static_cast<uint8_t>(~(ThvCompoundPage::New | ThvCompoundPage::Dirty));
}

// Leaves chain_ shorter than asked when the chain ends early; ChainPage turns that into an error,
// while SetSize accepts it. An index of -1 returns at once, which SetSize relies on for an empty
// file.
void ThvVirtualFile::ExtendChain(int64_t index) {
  if (static_cast<int64_t>(chain_.size()) > index) return;
  if (chain_.empty()) {
    if (firstPage_ < 0) return;
    owner_->CheckFirstPage(role_, firstPage_);
    chain_.push_back(firstPage_);
  }
  const int64_t pages = owner_->PageCount();
  while (static_cast<int64_t>(chain_.size()) <= index) {
    // Stops a chain that loops back on itself: without repeats it cannot have more members than
    // the file has pages.
    if (static_cast<int64_t>(chain_.size()) >= pages) owner_->RaiseDamaged("a chain is longer than the file has pages");
    int32_t next = owner_->NextPage(role_, chain_.back(), static_cast<int64_t>(chain_.size()));
    if (next < 0) return;
    chain_.push_back(next);
  }
}

int32_t ThvVirtualFile::ChainPage(int64_t index) {
  ExtendChain(index);
  if (chain_.empty()) owner_->RaiseDamaged("a file of " + std::to_string(size_) + " bytes has no pages");
  if (static_cast<int64_t>(chain_.size()) <= index)
    owner_->RaiseDamaged("a chain ends before position " + std::to_string(index * kPage) + " of a file of " +
                         std::to_string(size_) + " bytes");
  return chain_[static_cast<size_t>(index)];
}

// The returned reference is valid until the record is dropped, and a flush of a plain file drops
// the records it has written. WriteAt therefore copies its bytes and marks the record before it
// asks for another page.
ThvCompoundPage& ThvVirtualFile::FindPage(int64_t q, bool forWrite, bool whole) {
  const int64_t index = q / kPage;
  if (ThvCompoundPage* r = Cached(index)) return *r;
  if (forWrite && q == size_ && q % kPage == 0) {
    // A page past the end: the file's waiting pages are written first, and
    // the new one gets its page number when it is written.  Only inner files
    // and directories grow this way; the chain table's pages are appended by
    // the allocation itself.
    if (role_ == Role::ChainTable) throw EhvCompoundFileError(std::string("Page chain table written past its end."));
    FlushPages();
    ThvCompoundPage& r = AddRecord(index);
    std::fill(r.data.begin(), r.data.end(), 0);
    // The page has no number until it is committed.
    r.page = kNoPage;
    MarkPending(r, ThvCompoundPage::New);
    return r;
  }
  // Looked up before the record is added, so that a damaged chain leaves no record behind.
  const int32_t p = ChainPage(index);
  ThvCompoundPage& r = AddRecord(index);
  try {
    if (!whole) owner_->LoadPage(p, r);
  } catch (...) {
    // AddRecord put the failed record at the front. Left there, it would be found by Cached later
    // and its unloaded bytes taken for the page.
    DropRecord(records_.begin());
    throw;
  }
  r.page = p;
  // The bytes just loaded are still the original ones, as WriteAt copies over them after this
  // returns. Here they can be saved without a second read.
  if (forWrite && !whole && IsPlain()) owner_->SaveLoadedOriginal(*this, p, index * kPage, r.data.data());
  return r;
}

// Copies page by page and stops at the file's end, so the result can be less than n. Reading 1000
// bytes at 8000 of a 20000-byte file takes 192 bytes from page index 0 and 808 from index 1.
int32_t ThvVirtualFile::ReadAt(void* buffer, int32_t n, int64_t pos) {
  EnsureKnown();
  if (pos < 0 || pos > size_ || n <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t copied = 0;
  while (copied < n && pos < size_) {
    const int64_t index = pos / kPage;
    const int64_t off = pos - index * kPage;
    const int64_t piece = std::min<int64_t>({kPage - off, n - copied, size_ - pos});
    // A waiting record holds newer bytes than the file on disk, so it is looked for before
    // anything is read from there.
    const ThvCompoundPage* r = Cached(index);
    if (!r && !cachesClean_) {
      // The page manager caches what it reads; no copy is kept here.
      owner_->ReadPageBytes(ChainPage(index), off, out + copied, static_cast<int32_t>(piece));
    } else {
      if (!r) r = &FindPage(pos, false, false);
      std::memcpy(out + copied, r->data.data() + off, static_cast<size_t>(piece));
    }
    copied += static_cast<int32_t>(piece);
    pos += piece;
  }
  return copied;
}

// A gone file looks like an empty one, so without this test a write at position 0 would pass the
// range check in WriteAt.
void ThvVirtualFile::EnsureWritable() {
  EnsureKnown();
  if (entryGone_)
    throw EhvCompoundFileError("Fatal compound file error: A file inside " + hvAnsiToUtf8(owner_->FileName()) +
                               " is gone: it was deleted, or the commit that made it failed.");
}

// Splits the data at page boundaries: 10000 bytes at 8000 become pieces of 192, 8192 and 1616, of
// which the middle one is a whole page. Each piece goes straight to the file if possible,
// otherwise into a record that waits for a flush.
int32_t ThvVirtualFile::WriteAt(const void* buffer, int32_t n, int64_t pos) {
  EnsureWritable();
  if (pos < 0 || pos > size_ || n <= 0) return 0;
  owner_->CheckWritable();
  if (!cachesClean_) owner_->WritePlainPagesOverBound();
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t written = 0;
  while (written < n) {
    const int64_t off = pos % kPage;
    const int64_t piece = std::min<int64_t>(kPage - off, n - written);
    const bool through = piece == kPage ? WriteWholePageThrough(pos, in + written)
                                        : WritePartThrough(pos, in + written, static_cast<int32_t>(piece));
    if (through) {
      written += static_cast<int32_t>(piece);
      pos += piece;
      if (pos > size_) {
        size_ = pos;
        // A page written straight to the file leaves no waiting record, so this flag is what makes
        // NeedsFlush report that the entry's size is out of date.
        entryBehind_ = true;
      }
      continue;
    }
    ThvCompoundPage& r = FindPage(pos, true, piece == kPage);
    std::memcpy(r.data.data() + off, in + written, static_cast<size_t>(piece));
    MarkPending(r, ThvCompoundPage::Dirty);
    written += static_cast<int32_t>(piece);
    pos += piece;
    // No entryBehind_ is needed here: the waiting record already makes NeedsFlush true, and the
    // flush updates the entry.
    if (pos > size_) size_ = pos;
  }
  return n;
}

bool ThvVirtualFile::WriteWholePageThrough(int64_t q, const uint8_t* data) {
  const int64_t index = q / kPage;
  // If a record exists the data must go into it, or a later commit of that record would put older
  // bytes over these.
  if (cachesClean_ || Cached(index)) return false;
  // A page that held data when the write session began waits with the
  // others, so that one sync of the journal serves all their originals.  A
  // new page is appended to the chain at once; new pages still waiting
  // before it find theirs in the chain when they are written.
  if (q < size_ && owner_->NeedsOriginalFirst(*this, ChainPage(index), q)) return false;
  owner_->WritePageThrough(*this, index, data);
  return true;
}

bool ThvVirtualFile::WritePartThrough(int64_t q, const uint8_t* data, int32_t n) {
  const int64_t index = q / kPage;
  if (cachesClean_ || Cached(index)) return false;
  // Only a page the file already has: a new one is made whole in a record.
  if (index >= (size_ + kPage - 1) / kPage) return false;
  // Any page that gets here lies within the file's size, so a missing chain link is damage and
  // raises.
  const int32_t page = ChainPage(index);
  // Its original is read whole into the journal when the page waits, which
  // a part written now could not wait for.
  if (owner_->NeedsOriginalFirst(*this, page, q)) return false;
  owner_->WritePartThrough(*this, page, q - index * kPage, data, n);
  return true;
}

// Works in whole pages: s = 10000 keeps 2 pages, so keep is 16384 and records from there on are
// dropped, waiting ones included, as their bytes lie past the new end.
void ThvVirtualFile::SetSize(int64_t s) {
  owner_->CheckWritable();
  // This also makes size_ known, which the comparison and the chain walk below depend on.
  EnsureWritable();
  if (s < 0) throw EInOutError("Cannot set end of of file", ERROR_NEGATIVE_SEEK);
  const int64_t pages = (s + kPage - 1) / kPage;
  if (pages > INT32_MAX) throw EInOutError("Cannot set end of of file", ERROR_FILE_TOO_LARGE);
  const int64_t keep = pages * kPage;
  const int64_t before = size_;
  for (auto it = records_.begin(); it != records_.end();) {
    // Stepping on before the drop keeps the loop valid, as DropRecord erases the element.
    auto at = it++;
    if (at->pos >= keep && !(at->flags & ThvCompoundPage::Pinned)) DropRecord(at);
  }
  // The pages that stay are walked once and remembered, so that the next
  // size walks none of them again.
  ExtendChain(std::min(pages, (size_ + kPage - 1) / kPage) - 1);
  // Remembered pages past the new end must go, or a later lookup would still find them as part of
  // this file.
  if (static_cast<int64_t>(chain_.size()) > pages) chain_.resize(static_cast<size_t>(pages));
  owner_->ResizeChain(firstPage_, static_cast<int32_t>(pages), chain_);
  size_ = s;
  if (s == 0) {
    firstPage_ = kChainEnd;
    chain_.clear();
  }
  // Comes after the chain has been resized and an emptied file's first page reset, so that the
  // entry receives the final values.
  if (parent_) parent_->UpdateEntry(entryIndex_, firstPage_, size_);
  entryBehind_ = false;
  // A longer file's entry waits for the commit with the other pages; a
  // shorter one's goes now, with the chain table that was cut.
  if (s < before) owner_->Root()->Flush();
}

void ThvVirtualFile::Flush() { FlushPages(); }

void ThvVirtualFile::FlushPages() {
  // Work done during a flush can ask for another flush of the same file; that inner call returns
  // here and leaves the records to the loop already running.
  if (flushing_) return;
  flushing_ = true;
  // Clears the flag on every way out, exceptions included; otherwise one failed commit would turn
  // all later flushes of this file into no-ops.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{flushing_};

  if (size_ < 0 && parent_) return;  // forgotten: nothing cached
  auto commitAll = [this] {
    // Oldest first; the header page last, so that a crash before it leaves
    // the previous header (page count, free list, counter) in the file.
    if (pending_ == 0) return;
    ThvCompoundPage* page0 = nullptr;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
      if (!it->IsPending()) continue;
      if (role_ == Role::ChainTable && it->page == 0) {
        page0 = &*it;
        continue;
      }
      owner_->CommitPage(*this, *it);
    }
    if (page0) owner_->CommitPage(*this, *page0);
  };
  commitAll();
  if (!cachesClean_) {
    // Written pages are on disk now; the page manager holds what is read.
    for (auto it = records_.begin(); it != records_.end();) {
      // Dropping happens after the commit loop, not within it, and the iterator moves on before
      // its record is erased.
      auto at = it++;
      if (!at->IsPending() && !(at->flags & ThvCompoundPage::Pinned)) DropRecord(at);
    }
  }
  switch (role_) {
    case Role::Inner:
      // A gone entry is no longer this file's to write (nothing is pending:
      // writes are refused).
      if (parent_ && !entryGone_) parent_->UpdateEntry(entryIndex_, firstPage_, size_);
      entryBehind_ = false;
      break;
    case Role::Root:
      // Writing the field only when it differs keeps a flush that changed nothing from touching
      // the header.
      if (owner_->ReadHeaderField(kHeaderRootSize) != size_) {
        owner_->WriteHeaderField(kHeaderRootSize, static_cast<int32_t>(size_));
      }
      break;
    case Role::ChainTable:
      commitAll();  // committing may have changed the table itself
      break;
  }
}

// Waiting changes are lost. Files without a parent keep their size and first page, since
// EnsureKnown could not read them again. The remembered name is kept on purpose: EnsureKnown needs
// it to notice that the entry now belongs to another file.
void ThvVirtualFile::Invalidate() {
  DropAllRecords();
  chain_.clear();
  entryBehind_ = false;
  unjournaledFrom_ = kJournalEverything;
  if (parent_) {
    size_ = -1;
    firstPage_ = kChainEnd;
  }
}

// Replaces any earlier record of page 0 with the bytes in the file, dropping changes that waited
// in it.
void ThvVirtualFile::LoadPinnedPage0() {
  if (ThvCompoundPage* old = Cached(0)) {
    auto it = byIndex_[0];
    (void)old;
    DropRecord(it);
  }
  ThvCompoundPage& r = AddRecord(0);
  try {
    owner_->LoadPage(0, r);
  } catch (...) {
    DropRecord(records_.begin());
    throw;
  }
  r.page = 0;
  r.pos = 0;
  // Assigned, not added, and only after the load has succeeded: the record starts out pinned and
  // with nothing waiting.
  r.flags = ThvCompoundPage::Pinned;
}

// --- ThvVirtualDirectory --------------------------------------------------

ThvCompoundEntry ThvVirtualDirectory::ReadEntry(int32_t index) {
  uint8_t bytes[kDirEntrySize];
  // An entry may cross a page boundary: entry 75 begins at byte 8175, with 17 bytes in one page
  // and 92 in the next. ReadAt joins the parts, and a short count means the entry is not fully
  // there.
  if (index < 0 || ReadAt(bytes, kDirEntrySize, static_cast<int64_t>(index) * kDirEntrySize) != kDirEntrySize)
    Owner()->RaiseDamaged("directory entry " + std::to_string(index) + " lies outside its directory");
  return hvDecodeCompoundEntry(bytes);
}

void ThvVirtualDirectory::WriteEntry(int32_t index, const ThvCompoundEntry& entry) {
  uint8_t bytes[kDirEntrySize];
  hvEncodeCompoundEntry(entry, bytes);
  // An index equal to the number of entries appends, because a write may begin at the end. With 3
  // entries (327 bytes) index 3 works, while index 4 would start at 436, gets 0 from WriteAt and
  // raises.
  if (WriteAt(bytes, kDirEntrySize, static_cast<int64_t>(index) * kDirEntrySize) != kDirEntrySize)
    throw EhvCompoundFileError("Directory entry " + std::to_string(index) + " written past its directory.");
}

int32_t ThvVirtualDirectory::Find(const std::string& pattern, int32_t start) {
  const int64_t size = GetSize();
  // A negative start counts as 0, and trailing bytes too few for a whole entry are ignored.
  for (int64_t i = std::max(start, 0); (i + 1) * kDirEntrySize <= size; ++i) {
    ThvCompoundEntry e = ReadEntry(static_cast<int32_t>(i));
    bool match;
    if (pattern.empty()) {
      match = e.IsFree();
    } else if (pattern[0] == '*') {
      std::string rest = pattern.substr(1);
      match = !e.IsFree() && (rest.empty() || rest == ".*" || EndsWithName(e.name, rest));
    } else {
      // The pattern is not cut to 79 characters here, so a longer one matches nothing; FindName
      // cuts it first.
      match = hvCompoundSameName(e.name, pattern);
    }
    if (match) return static_cast<int32_t>(i);
  }
  return -1;
}

// Unlike Find, a leading '*' is an ordinary character here and an empty name finds nothing, not a
// free entry.
int32_t ThvVirtualDirectory::FindName(const std::string& name) {
  std::string stored = name.substr(0, kDirEntryMaxName);
  if (stored.empty()) return -1;
  const int64_t size = GetSize();
  for (int64_t i = 0; (i + 1) * kDirEntrySize <= size; ++i) {
    ThvCompoundEntry e = ReadEntry(static_cast<int32_t>(i));
    if (!e.IsFree() && hvCompoundSameName(e.name, stored)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Does not check whether the name is already used; with duplicates FindName would return the lower
// index.
int32_t ThvVirtualDirectory::AddEntry(const std::string& name, uint8_t flags, int32_t firstPage) {
  int32_t index = Find(std::string(), 0);
  if (index < 0) index = static_cast<int32_t>(GetSize() / kDirEntrySize);
  ThvCompoundEntry e;
  e.name = name.substr(0, kDirEntryMaxName);
  e.flags = flags;
  e.size = 0;
  e.created = e.modified = hvCompoundNow();
  e.firstPage = firstPage;
  WriteEntry(index, e);
  return index;
}

void ThvVirtualDirectory::DeleteEntry(const std::string& name) {
  int32_t index = FindName(name);
  if (index < 0) throw EInOutError("File " + hvAnsiToUtf8(name) + " not found.", ERROR_FILE_NOT_FOUND);
  // An empty entry overwrites the old one in place. Later entries must not move up, because open
  // files refer to theirs by index. The file's page chain is not touched here.
  ThvCompoundEntry e;
  e.firstPage = kNoPage;
  WriteEntry(index, e);
}

// Times, size and first page are kept. An empty new name would turn the entry into a free one. An
// open file's remembered name is not changed here; unless it follows, EnsureKnown will take the
// renamed entry for a gone one.
void ThvVirtualDirectory::RenameEntry(int32_t index, const std::string& newName) {
  ThvCompoundEntry e = ReadEntry(index);
  e.name = newName.substr(0, kDirEntryMaxName);
  WriteEntry(index, e);
}

void ThvVirtualDirectory::UpdateEntry(int32_t index, int32_t firstPage, int64_t size) {
  ThvCompoundEntry e = ReadEntry(index);
  // Without this return, each flush of an unchanged file would give it a new modification time and
  // leave a directory page waiting to be written.
  if (e.firstPage == firstPage && e.size == size) return;
  e.firstPage = firstPage;
  e.size = size;
  e.modified = hvCompoundNow();
  WriteEntry(index, e);
}

// Free entries do not count, so a directory whose size is above zero can still be empty.
bool ThvVirtualDirectory::IsEmpty() { return Find("*", 0) < 0; }
