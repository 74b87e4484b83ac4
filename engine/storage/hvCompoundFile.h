// The compound file: one operating-system file (a single-file database,
// ".vlnd") holding a tree of directories and files.  This unit owns the
// stored format and the two classes that read and write one inner file or
// directory through its own page cache; hvCompoundFileImpl.h owns the open
// file (page chains, locks, commit) and hvCompoundFileIntf.h the file-system
// view the engine reaches inner files through.
//
// THE FORMAT.  Every reader and writer of a compound file follows this; all
// integers are little-endian.
//
// The file is a sequence of pages of 8192 bytes; page p begins at byte
// p * 8192.  Page 0 holds the header and the start of the page chain table;
// page 1 is the first page of the root directory.  Every inner file, every
// directory and the chain table itself is a chain of pages.
//
// Header, page 0, bytes 0 to 1023:
//     0   4  magic: the bytes 81 75 E4 39
//     4   4  format version, unsigned; a reader accepts 0 and 1, writes 1
//     8   4  page size: 8192 (written, never read back)
//    12   4  page count P: the file's pages; the next page appended at the
//            end gets number P
//    16   4  size of the root directory in bytes
//    20   4  head of the free-page list, signed; negative = empty
//            (0x80000000 when created)
//    24   4  change counter, unsigned: raised by every write lock, so that a
//            process taking a lock after holding none can tell whether its
//            cached pages are still valid
//    28 740  reserved, zero
//   768  10  lock bytes: processes lock them with byte-range locks (a reader
//            one byte, a writer all ten); never read, never written once the
//            file exists, their content means nothing
//   778 246  reserved, never read
//
// Page chain table: a signed 32-bit entry for page p at byte 1024 + 4 * p of
// the table, which is the chain starting at page 0 (so its first 1024 bytes
// are the header).  Its length is 1024 + 4 * P bytes.  Page 0 holds the
// entries of pages 0 to 1791, every further table page 2048 entries.  An
// entry is the next page of the same chain (>= 0; on the free list the next
// free page), -1 for the last page of a chain, or 0x80000000 for a page taken
// off the free list that belongs to no chain.  When pages are appended the
// table first grows until it holds the entries of all pages plus one spare
// entry, so the entry of every table page lies in an earlier table page.
//
// Free-page list: free pages linked through their chain entries from the
// header's free-list head; a negative value ends it.
//
// Directory: an inner file of 109-byte entries, entry i at byte i * 109.  The
// root directory starts at page 1 with the size in header field 16; every
// other directory is described by an entry of its parent.  Entry:
//     0  80  name: at most 79 characters and a zero byte; an empty name marks
//            a free entry
//    80   1  flags: bit 0 set = a directory
//    81   8  size in bytes, signed 64-bit
//    89   8  creation time: days since 30 December 1899, time of day as the
//            fraction (a double, local time)
//    97   8  modification time, the same form
//   105   4  first page, signed; -1 = none (an empty file has no pages)
// A free entry written by a deletion has an empty name, flags 0, size 0 and
// first page 0x80000000; its times carry no meaning (written as 0).
//
// A new compound file is exactly 8301 bytes: the 28 header bytes, 996 zero
// bytes, the chain entries of pages 0 and 1 (both -1) at 1024, and at 8192
// one free root entry (empty name, flags 0, size 0, times 0, first page -1).
// Pages are read with whatever bytes the file holds; missing bytes read as
// zero.  Page 0 is always read and written without bytes 768 to 1023, so
// that no process touches the lock bytes that others hold.
//
// DAMAGE.  Every page number taken from the file is checked before it is
// used: a chain step must land on a page in [2, P) (the chain table's first
// page is 0, the root's 1), a walk may not take more steps than the file has
// pages, a read inside a file's size must find a page, and the chain table's
// own walk may only read entries that lie in earlier table pages.  A check
// that fails raises EhvCompoundFileError and marks the open file damaged;
// from then on nothing is written to it.
//
// CACHING.  The page manager caches the pages of the files the engine reads
// (data, index, memo and blob files); the compound file keeps no second copy
// of them.  A plain inner file holds a page record only while the page waits
// to be written (new or dirty): pages without a record are read straight
// from the operating-system file, and a page overwritten whole is never read
// first.  The chain table and the directories keep their pages cached: every
// chain step and every lookup reads them.  Records are found by page index
// in a hash table, and each file remembers the pages of its chain it has
// walked, so no lookup walks a list or the chain again.  The waiting pages of
// all plain files together are bounded by a share of the page manager's
// cache; past it they are written early (their originals journaled first,
// like any commit), so memory stays bounded however much one commit writes.
// A whole page of a plain file that needs no original (a new page, or one in
// the file's unjournaled tail) is not kept at all: it goes straight to its
// place in the file, as the page manager already holds its bytes.
//
// Invariants of the classes below: a page record belongs to one file object;
// records flagged new or dirty exist only while the owning compound file
// holds its write lock and are written before the lock is given up; the
// chain table's page-0 record is pinned while the file is open; a file's
// known chain pages are a checked prefix of its chain.  All methods run under
// the owning compound file's critical section.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/hvObject.h"

constexpr uint32_t kCompoundMagic = 0x39E47581;
constexpr uint32_t kCompoundVersion = 1;
constexpr int32_t kCompoundPageSize = 8192;
// The part of a page a plain inner file may write alone: the operating
// system's block, so that writing it reads nothing else of the page.
constexpr int32_t kCompoundWriteUnit = 4096;

// Header fields.
constexpr int kHeaderMagic = 0;
constexpr int kHeaderVersion = 4;
constexpr int kHeaderPageSize = 8;
constexpr int kHeaderPageCount = 12;
constexpr int kHeaderRootSize = 16;
constexpr int kHeaderFreeHead = 20;
constexpr int kHeaderChangeCounter = 24;
constexpr int kHeaderUsedBytes = 28;
constexpr int kHeaderSize = 1024;
constexpr int kLockBytesStart = 768;
constexpr int kLockBytesCount = 10;
// The byte after them, in the reserved bytes that are never read or
// written: a process refused a lock holds it while it waits, so that a
// writer that never stops writing knows when to commit and let it in.
constexpr int kLockWaitByte = kLockBytesStart + kLockBytesCount;

// Chain entries.
constexpr int32_t kChainEnd = -1;
constexpr int32_t kNoPage = INT32_MIN;  // 0x80000000

// Directory entries.
constexpr int kDirEntrySize = 109;
constexpr int kDirEntryName = 0;
constexpr int kDirEntryNameBytes = 80;
constexpr int kDirEntryMaxName = 79;
constexpr int kDirEntryFlags = 80;
constexpr int kDirEntrySize64 = 81;
constexpr int kDirEntryCreated = 89;
constexpr int kDirEntryModified = 97;
constexpr int kDirEntryFirstPage = 105;
constexpr uint8_t kDirFlagDirectory = 0x01;

// Fatal compound-file errors: a page that cannot be written or read, a
// damaged file, unbalanced brackets.
class EhvCompoundFileError : public Exception {
 public:
  using Exception::Exception;
};

class ThvCompoundFileImpl;
class ThvVirtualDirectory;

// One cached page of an inner file.
struct ThvCompoundPage {
  enum : uint8_t { Free = 0x01, New = 0x02, Dirty = 0x04, Pinned = 0x08 };

  int32_t page = kNoPage;  // kNoPage while new or free
  int64_t pos = 0;         // position of the page's first byte in the file
  uint8_t flags = Free;
  std::vector<uint8_t> data = std::vector<uint8_t>(kCompoundPageSize);

  ThvCompoundPage() = default;
  // A record over a page buffer used before.
  explicit ThvCompoundPage(std::vector<uint8_t> buffer) : data(std::move(buffer)) {}

  bool IsFree() const { return flags & Free; }
  bool IsPending() const { return flags & (New | Dirty); }
};

// One directory entry, decoded.
struct ThvCompoundEntry {
  std::string name;  // Windows-1252, at most 79 characters
  uint8_t flags = 0;
  int64_t size = 0;
  double created = 0;
  double modified = 0;
  int32_t firstPage = kChainEnd;

  bool IsFree() const { return name.empty(); }
  bool IsDirectory() const { return flags & kDirFlagDirectory; }
};

// The 109 bytes of an entry and back.
ThvCompoundEntry hvDecodeCompoundEntry(const uint8_t* bytes);
void hvEncodeCompoundEntry(const ThvCompoundEntry& entry, uint8_t* bytes);

// The current local time as days since 30 December 1899.
double hvCompoundNow();
// A stored time as a packed DOS date and time; 0 when it is not a date the
// packed form can hold (before 1980, after 2107, not a number).
int32_t hvCompoundTimeToDosDateTime(double dateTime);

// Names compare without regard to the case of the ASCII letters.
bool hvCompoundSameName(const std::string& a, const std::string& b);

class ThvVirtualFile : public TObject {
 public:
  // The chain table and the root directory, which have no parent entry.
  enum class Role { Inner, ChainTable, Root };

  // An inner file or directory: size and first page come from the entry.
  // A directory keeps its clean pages cached, a plain file does not.
  ThvVirtualFile(ThvCompoundFileImpl* owner, ThvVirtualDirectory* parent, int32_t entryIndex,
                 bool cachesClean = false);
  // A system file with its size and first page.
  ThvVirtualFile(ThvCompoundFileImpl* owner, Role role, int64_t size, int32_t firstPage);
  ~ThvVirtualFile() override;
  ThvVirtualFile(const ThvVirtualFile&) = delete;
  ThvVirtualFile& operator=(const ThvVirtualFile&) = delete;

  // Bytes copied; 0 for a negative position or one beyond the size.
  int32_t ReadAt(void* buffer, int32_t n, int64_t pos);
  // n, or 0 for a negative position or one beyond the size: a write may
  // begin at the end of the file, never past it.
  int32_t WriteAt(const void* buffer, int32_t n, int64_t pos);
  int64_t GetSize();
  bool IsPastEnd(int64_t pos) { return pos >= GetSize(); }
  // Shortens or lengthens the chain to whole pages for s.
  void SetSize(int64_t s);
  // Writes new and dirty pages and brings the entry (or header) up to date.
  void Flush();
  // Forgets every cached page without writing it; an inner file also
  // forgets its size and first page.
  void Invalidate();

  ThvCompoundFileImpl* Owner() const { return owner_; }
  ThvVirtualDirectory* Parent() const { return parent_; }
  int32_t EntryIndex() const { return entryIndex_; }
  Role GetRole() const { return role_; }
  int32_t FirstPage();
  bool HasPendingPages() const { return pending_ > 0; }
  // Pages wait, or the entry does not yet say what pages written straight
  // to the file made of its size.
  bool NeedsFlush() const { return pending_ > 0 || entryBehind_; }
  // A plain inner file: counted against the bound on waiting pages.
  bool IsPlain() const { return !cachesClean_; }

  int32_t HandleCount() const { return handleCount_; }
  void AddHandle() { ++handleCount_; }
  void DropHandle() { --handleCount_; }

  // The page records, newest first.
  const std::list<ThvCompoundPage>& Records() const { return records_; }

  // Pages at or after `pos` in this file need no original in the compound
  // file's journal: their owner undoes what it wrote there by a journal of
  // its own.  Forgotten when the file's records are (Invalidate).
  static constexpr int64_t kJournalEverything = INT64_MAX;
  void SetUnjournaledFrom(int64_t pos) { unjournaledFrom_ = pos; }
  bool NeedsOriginal(const ThvCompoundPage& r) const { return NeedsOriginalAt(r.pos); }
  bool NeedsOriginalAt(int64_t pos) const { return pos < unjournaledFrom_; }

 protected:
  void EnsureKnown();
  // EnsureKnown, raising when the entry is gone.
  void EnsureWritable();

 private:
  friend class ThvCompoundFileImpl;
  using RecordList = std::list<ThvCompoundPage>;

  ThvCompoundPage* Cached(int64_t index);
  // A new record for the page of this index, at the front of the list.
  ThvCompoundPage& AddRecord(int64_t index);
  void DropRecord(RecordList::iterator it);
  void DropAllRecords();
  void MarkPending(ThvCompoundPage& r, uint8_t flag);
  void MarkWritten(ThvCompoundPage& r);
  // The record of the page at position q, read from the file when needed;
  // forWrite with `whole` set: the caller overwrites the whole page, so it
  // is not read first.
  ThvCompoundPage& FindPage(int64_t q, bool forWrite, bool whole);
  // A whole page at page-aligned position q of a plain file, written
  // straight to the compound file when it needs no record; false when it
  // must wait as one.
  bool WriteWholePageThrough(int64_t q, const uint8_t* data);
  // Part of a page that exists, at position q of a plain file, written
  // straight to its page when no record of the page waits and its original
  // needs no saving; false when it must wait in a record.
  bool WritePartThrough(int64_t q, const uint8_t* data, int32_t n);
  // Walks the chain from the last known page towards index and remembers
  // every page on the way; stops early at the chain's end.
  void ExtendChain(int64_t index);
  // The page of this index, which the file's size says exists.
  int32_t ChainPage(int64_t index);
  void FlushPages();
  void LoadPinnedPage0();
  // The chain table's size follows the page count; the root's the header.
  void SetKnownSize(int64_t size) { size_ = size; }

  ThvCompoundFileImpl* owner_;
  ThvVirtualDirectory* parent_ = nullptr;
  int32_t entryIndex_ = -1;
  int32_t firstPage_ = kChainEnd;
  int64_t size_ = -1;  // negative: unknown, read again from the entry
  // The entry is gone (deleted by another process, or taken back with the
  // changes that made it), or its place now holds another file's entry:
  // reads find an empty file, writes are refused, as they would write the
  // entry of a file that no longer exists.
  bool entryGone_ = false;
  // The name the entry had when first read (renames through this process
  // follow it); empty until then.
  std::string entryName_;
  // Gone for good: a handle still refers to the object, but its place in
  // the directory belongs to a new entry (entry index -1 from then on).
  void Detach() {
    entryIndex_ = -1;
    Invalidate();
  }
  RecordList records_;
  std::unordered_map<int64_t, RecordList::iterator> byIndex_;  // page index -> its record
  std::vector<int32_t> chain_;  // pages of indexes 0, 1, ... as far as walked and checked
  int32_t pending_ = 0;         // records flagged new or dirty
  bool entryBehind_ = false;    // grown by pages written straight to the file since the entry was written
  bool cachesClean_ = true;
  bool flushing_ = false;
  int32_t handleCount_ = 0;
  int64_t unjournaledFrom_ = kJournalEverything;
  Role role_ = Role::Inner;
};

class ThvVirtualDirectory : public ThvVirtualFile {
 public:
  ThvVirtualDirectory(ThvCompoundFileImpl* owner, ThvVirtualDirectory* parent, int32_t entryIndex)
      : ThvVirtualFile(owner, parent, entryIndex, true) {}
  ThvVirtualDirectory(ThvCompoundFileImpl* owner, Role role, int64_t size, int32_t firstPage)
      : ThvVirtualFile(owner, role, size, firstPage) {}

  // Index of the first entry at or after start that the pattern matches, or
  // -1.  "*" alone (or "*.*") matches every used entry, "*<suffix>" every used
  // entry whose name ends with the suffix, the empty pattern the first free
  // entry, any other pattern the entry of that name (ASCII case ignored).
  int32_t Find(const std::string& pattern, int32_t start);
  // Index of the used entry of exactly this name (ASCII case ignored; the
  // name is cut to 79 characters as stored), or -1.
  int32_t FindName(const std::string& name);
  // Index of the new entry, in the first free entry or appended.
  int32_t AddEntry(const std::string& name, uint8_t flags, int32_t firstPage);
  // Raises EInOutError "File %s not found." when no entry has the name.
  void DeleteEntry(const std::string& name);
  void RenameEntry(int32_t index, const std::string& newName);
  void UpdateEntry(int32_t index, int32_t firstPage, int64_t size);
  bool IsEmpty();

  int32_t EntryCount() { return static_cast<int32_t>(GetSize() / kDirEntrySize); }
  ThvCompoundEntry ReadEntry(int32_t index);
  void WriteEntry(int32_t index, const ThvCompoundEntry& entry);
};
