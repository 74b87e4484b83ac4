/*
 * Keeps long texts and binary values in a file of equal-sized blocks, where page 0 is a header and
 * block n is page n. A value is a chain of blocks tied by a link in the first four bytes, and
 * unused blocks form a free list tied the same way. Storing a value checks the old chain, writes
 * the new one through AllocateAndWrite, then writes the header, and only then gives the old blocks
 * to the free list. Text ends at a terminator byte, while a blob carries its length in its first
 * block. The methods share work_ as scratch space, so a block read into it lasts only until the
 * next read or walk.
 */
#include "engine/storage/VlnBlobFile.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

// The codes lie below zero because several methods return a block number or a length in the same
// integer, and their callers test for a negative result to tell failure apart.
constexpr int16_t kReadFailed = -2;
constexpr int16_t kWriteFailed = -3;
constexpr int16_t kMemoBroken = -112;
constexpr int16_t kBlobBroken = -113;
constexpr int16_t kFileFull = -156;

// Two byte values end a text on reading; WriteText itself ends its texts with 0.
bool IsTerminator(uint8_t b) { return b == 0 || b == 26; }

// Bytes a memo's text does not keep as they are: its ends and line ends.
bool IsSpecialTextByte(uint8_t b) { return IsTerminator(b) || b == 10 || b == 13; }

// The first byte from from on (end when there is none) that IsSpecialTextByte
// answers true for.  Every such byte lies below 27, and text mostly has none
// there: a word of eight bytes none of which does is passed over whole, and
// only a word that has one is looked at byte by byte.
int32_t NextSpecialTextByte(const uint8_t* bytes, int32_t from, int32_t end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  int32_t i = from;
  while (i < end) {
    if (end - i >= 8) {
      uint64_t word;
      // Copied out because bytes + i need not be aligned for an eight-byte load. Byte order plays
      // no part, as the test only asks whether the word holds such a byte, not where.
      std::memcpy(&word, bytes + i, sizeof word);
      // Nonzero exactly when a byte of the word lies below 27.
      if (((word - kOnes * 27) & ~word & kHighs) == 0) {
        i += 8;
        continue;
      }
    }
    // Reached for a word with a low byte and for a tail shorter than eight. The low byte may be
    // harmless, such as a tab (9); then the scan finds nothing here and the outer loop goes on
    // with the next word.
    const int32_t stop = std::min(end, i + 8);
    for (; i < stop; ++i) {
      if (IsSpecialTextByte(bytes[i])) return i;
    }
  }
  return end;
}

}  // namespace

// --- the block file -------------------------------------------------------------------

TVlnBlockedBinaryFile::TVlnBlockedBinaryFile(std::unique_ptr<TVlnClientStorage> storage)
    : storage_(std::move(storage)) {}

// With a fixed size, SetBlockSize has no effect and ReadHeader does not look at the size stored in
// the file.
TVlnBlockedBinaryFile::TVlnBlockedBinaryFile(std::unique_ptr<TVlnClientStorage> storage, int32_t fixedBlockSize)
    : storage_(std::move(storage)), fixedBlockSize_(true), blockSize_(fixedBlockSize) {}

// An exception that left a destructor would end the program, so a failing Close is swallowed here.
TVlnBlockedBinaryFile::~TVlnBlockedBinaryFile() {
  try {
    Close();
  } catch (...) {
    // The storage is freed with this object either way.
  }
}

void TVlnBlockedBinaryFile::SetBlockSize(int32_t size) {
  if (!fixedBlockSize_) blockSize_ = size;
}

// Both buffers must be exactly one block long, so this runs again whenever ReadHeader has settled
// the block size.
void TVlnBlockedBinaryFile::MakeBuffers() {
  work_.assign(static_cast<size_t>(blockSize_), 0);
  freeBlock_.assign(static_cast<size_t>(blockSize_), 0);
}

// Leaves the file closed whether it succeeds or not; Open must follow before blocks can be used.
int16_t TVlnBlockedBinaryFile::CreateFile() {
  Close();
  if (blockSize_ < kHeaderBytes || blockSize_ > kMaxBlockSize) return kWriteFailed;
  try {
    storage_->SetPageSize(blockSize_);
    storage_->CreateFile();
    site_ = storage_->OwnSite();
    // The empty state: a head one past the block count means that no freed block is waiting, so
    // the first allocation appends block 1.
    freeListHead_ = 1;
    blockCount_ = 0;
    damaged_ = false;
    headerDamaged_ = false;
    int16_t status = WriteHeader();
    if (status == 0) storage_->Flush();
    Close();
    return status;
  } catch (const Exception&) {
    Close();
    return kWriteFailed;
  }
}

// Returns 0 even for a header that ReadHeader finds damaged: the flags are set and the file stays
// open for reading, while the writing methods ask Damaged() first.
int16_t TVlnBlockedBinaryFile::Open(bool readOnly, bool exclusive) {
  Close();
  damaged_ = false;
  headerDamaged_ = false;
  try {
    // A fixed size is known before the header is read; otherwise the header has to be read first
    // to learn the size, and ReadHeader then adjusts the pages.
    if (fixedBlockSize_) storage_->SetPageSize(blockSize_);
    site_ = storage_->OpenFile(readOnly, exclusive);
    if (ReadHeader() != 0) {
      Close();
      return kReadFailed;
    }
    return 0;
  } catch (const Exception&) {
    Close();
    return kReadFailed;
  }
}

void TVlnBlockedBinaryFile::Close() {
  // Cleared before the storage closes, so block and header access is refused from here on even if
  // closing raises.
  site_ = nullptr;
  if (storage_ && storage_->IsOpen()) storage_->Close();
}

void TVlnBlockedBinaryFile::Flush() {
  if (IsOpen()) storage_->Flush();
}

int64_t TVlnBlockedBinaryFile::FileSize() const { return storage_ ? storage_->SizeInBytes() : 0; }

int32_t TVlnBlockedBinaryFile::BlocksInFile() const {
  // One is taken off for the header page, and a partial block at the end is not counted. With
  // 512-byte blocks, a 4096-byte file has 8 - 1 = 7 blocks; an empty file would give -1, which the
  // clamp turns into 0.
  int64_t blocks = FileSize() / blockSize_ - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(blocks, 0, kBlockLimit));
}

void TVlnBlockedBinaryFile::DiscardChanges() {
  if (!IsOpen()) return;
  storage_->DiscardChanges();
  // The free list head and block count in memory may reflect the dropped changes, so they are
  // loaded again.
  ReadHeader();
}

void TVlnBlockedBinaryFile::Refresh() {
  if (!IsOpen()) return;
  storage_->ReleaseTiles();
  ReadHeader();
}

void TVlnBlockedBinaryFile::ReopenFile() {
  if (IsOpen()) storage_->ReopenFile();
}

// The header holds the free list head at byte 0, the block count at 4 and the block size at 8. A
// head may be one past the last block, which means append: a 4096-byte file of 512-byte blocks has
// blocks 1 to 7, so head 8 is accepted and 9 counts as damage. damaged_ is only set here and never
// cleared, whereas headerDamaged_ is worked out afresh.
int16_t TVlnBlockedBinaryFile::ReadHeader() {
  if (!site_) return kReadFailed;
  try {
    uint8_t header[kHeaderBytes];
    site_->SetPage(0);
    site_->ReadBytes(0, header, kHeaderBytes);
    freeListHead_ = ThvMemory::ReadInteger(header, 0);
    blockCount_ = ThvMemory::ReadInteger(header, 4);
    if (!fixedBlockSize_) {
      int32_t size = ThvMemory::ReadInteger(header, 8);
      if (size == 0) size = kDefaultBlockSize;
      if (size < kHeaderBytes || size > kMaxBlockSize) {
        // Blocks of a size the header cannot hold, or of one beyond any the
        // engine makes: the file is damaged; its pages are still read at the
        // default size, so whatever is read stays inside the file.
        damaged_ = true;
        size = kDefaultBlockSize;
      }
      // The header values were already copied out of the page, so changing the page size under it
      // loses nothing.
      if (size != storage_->PageSize()) storage_->SetPageSize(size);
      blockSize_ = size;
    }
    // Judged anew at every read: a header that names blocks past the file's
    // end may be read again once the file holds them, or be mended.
    headerDamaged_ = blockCount_ < 0 || freeListHead_ < 1 || freeListHead_ > FileSize() / blockSize_;
    MakeBuffers();
    return 0;
  } catch (const Exception&) {
    return kReadFailed;
  }
}

// Stores the allocation state as it stands in memory, so callers change the fields first and put
// the old ones back if this fails. Blocks written before it are not yet accounted for in the
// stored header.
int16_t TVlnBlockedBinaryFile::WriteHeader() {
  if (!site_) return kWriteFailed;
  try {
    site_->SetPageForWrite(0);
    site_->WriteInteger(0, freeListHead_);
    site_->WriteInteger(4, blockCount_);
    site_->WriteInteger(8, blockSize_);
    return 0;
  } catch (const Exception&) {
    return kWriteFailed;
  }
}

int16_t TVlnBlockedBinaryFile::EmptyFile() {
  if (!site_) return kWriteFailed;
  try {
    freeListHead_ = 1;
    blockCount_ = 0;
    damaged_ = false;
    headerDamaged_ = false;
    // The header stops counting the blocks before their pages are cut off, so it does not name
    // pages that are gone.
    if (WriteHeader() != 0) return kWriteFailed;
    storage_->SetPageCount(1);
    return WriteHeader();
  } catch (const Exception&) {
    return kWriteFailed;
  }
}

// Forgets the free list without reading it, so later chains are appended. With 10 blocks counted
// and 7 in the file, the count becomes 7 and the head 8; freed blocks among those 7 are no longer
// offered for reuse.
int16_t TVlnBlockedBinaryFile::AbandonFreeList() {
  if (!site_) return kWriteFailed;
  // Blocks past the header's count are not in use by any chain of a record
  // the header's moment knew, so new chains may take them.  Nor are blocks
  // the header counts past the file's end: the header reached the file
  // before them, and no chain a record kept can lie there.
  const int32_t oldHead = freeListHead_, oldCount = blockCount_;
  blockCount_ = std::min(blockCount_, BlocksInFile());
  freeListHead_ = blockCount_ + 1;
  if (WriteHeader() != 0) {
    RestoreAllocation(oldHead, oldCount);
    return kWriteFailed;
  }
  // BlocksInFile is never negative, so the count can only still be below zero if the header
  // already had it so.
  headerDamaged_ = blockCount_ < 0;
  return 0;
}

// Only the lower bound is checked here; callers following a link test it with IsDataBlock first.
// The whole block is decrypted, link included, so a link can be read only from a buffer that went
// through here.
int16_t TVlnBlockedBinaryFile::ReadBlock(int32_t n, uint8_t* buffer) {
  if (!site_ || n < 1) return kReadFailed;
  try {
    site_->SetPage(n);
    site_->ReadBytes(0, buffer, blockSize_);
    if (encryption_) encryption_->Decrypt(buffer, blockSize_);
    return 0;
  } catch (const Exception&) {
    return kReadFailed;
  }
}

int16_t TVlnBlockedBinaryFile::WriteBlock(int32_t n, uint8_t* buffer) {
  if (!site_ || n < 1) return kWriteFailed;
  bool encrypted = false;
  int16_t status = 0;
  try {
    if (encryption_) {
      // Encrypt leaves the buffer as it was when it raises.
      encryption_->Encrypt(buffer, blockSize_);
      encrypted = true;
    }
    site_->SetPageForWrite(n);
    site_->WriteBytes(buffer, 0, blockSize_, 0);
  } catch (const Exception&) {
    status = kWriteFailed;
  }
  // Encryption works in place, so the caller's plain bytes are brought back, also after a failed
  // write. The flag keeps this from running on a buffer that was never encrypted.
  if (encrypted) encryption_->Decrypt(buffer, blockSize_);
  return status;
}

// Writes buffer to the next available block, fills in its link and returns the block number, or a
// negative status. The link can name the following block before that is written, because the head
// left behind is the block the next call will take. The header is not written here; the caller
// does that once the chain is complete.
int32_t TVlnBlockedBinaryFile::AllocateAndWrite(uint8_t* buffer, bool last) {
  const int32_t head = freeListHead_;
  if (head >= kBlockLimit - 1) return kFileFull;
  // No freed block is left, so the file grows. With count 5 and head 6, block 6 is written with
  // link 7, or -1 if it is the last; the count becomes 6 and the head 7, so the next call appends
  // block 7.
  if (head > blockCount_) {
    const int32_t n = blockCount_ + 1;
    ThvMemory::WriteInteger(buffer, 0, last ? -1 : n + 1);
    int16_t status = WriteBlock(n, buffer);
    if (status != 0) return status;
    blockCount_ = n;
    freeListHead_ = n + 1;
    chain_.insert(n);
    return n;
  }
  // A head that this chain has already taken means the free list runs in a circle; using it again
  // would overwrite part of the value being stored.
  if (head < 1 || chain_.count(head) != 0) return MarkDamaged(kBlobBroken);
  // Read into freeBlock_ because buffer is work_ for the writers here, and its payload must
  // survive until it is written.
  int16_t status = ReadBlock(head, freeBlock_.data());
  if (status != 0) return status;
  // Checked before the block is written: a free list that leads out of the
  // file, back to its own block or into a chain's end must not be followed.
  const int32_t link = ThvMemory::ReadInteger(freeBlock_.data(), 0);
  const int32_t next = link & kLinkMask;
  // The sign is tested on the raw link, since masking would hide it. One past the count is a
  // proper end of the list: with count 10 and block 4 linking to 11, taking block 4 leaves head
  // 11, and the next call appends.
  if (link < 0 || next < 1 || next > blockCount_ + 1 || next == head) return MarkDamaged(kBlobBroken);
  ThvMemory::WriteInteger(buffer, 0, last ? -1 : next);
  status = WriteBlock(head, buffer);
  if (status != 0) return status;
  freeListHead_ = next;
  chain_.insert(head);
  return head;
}

// Finds the block that holds the terminator and, if length is given, the length of the text as
// read back with full line ends. A stored 13 counts as two, so a, b, 13, c and the terminator give
// 5. Overwrites work_, and sets the results only on success.
int16_t TVlnBlockedBinaryFile::WalkMemoChain(int32_t firstBlock, int32_t& lastBlock, int64_t* length) {
  if (!IsDataBlock(firstBlock)) return kMemoBroken;
  const int32_t size = blockSize_;
  int64_t total = 0;
  int32_t block = firstBlock;
  const int32_t limit = WalkLimit();
  for (int32_t steps = 0;; ++steps) {
    // A chain longer than the file has blocks runs in a circle.
    if (steps >= limit) return MarkDamaged(kMemoBroken);
    int16_t status = ReadBlock(block, work_.data());
    if (status != 0) return status;
    bool ended = false;
    for (int32_t i = 4; i < size; ++i) {
      uint8_t b = work_[static_cast<size_t>(i)];
      if (IsTerminator(b)) {
        ended = true;
        break;
      }
      total += b == 13 ? 2 : 1;
    }
    if (ended) {
      lastBlock = block;
      if (length) *length = total;
      return 0;
    }
    // Reached only when the block had no terminator, so the -1 link of a properly ended chain is
    // not followed.
    int32_t next = ThvMemory::ReadInteger(work_.data(), 0) & kLinkMask;
    if (!IsDataBlock(next)) return MarkDamaged(kMemoBroken);
    block = next;
  }
}

// Puts a whole chain in front of the free list by changing one link. With head 3, freeing 5, 6, 8
// makes block 8 link to 3 and the head 5; the links between stay as they are. The chain must have
// been walked first, so that lastBlock truly ends it. Uses work_.
int16_t TVlnBlockedBinaryFile::LinkToFreeList(int32_t firstBlock, int32_t lastBlock) {
  int16_t status = ReadBlock(lastBlock, work_.data());
  if (status != 0) return status;
  ThvMemory::WriteInteger(work_.data(), 0, freeListHead_);
  status = WriteBlock(lastBlock, work_.data());
  if (status != 0) return status;
  const int32_t oldHead = freeListHead_;
  freeListHead_ = firstBlock;
  status = WriteHeader();
  // The head in memory must match the stored header again. The chain still reads as before despite
  // its changed last link, since readers stop at the terminator or the length.
  if (status != 0) freeListHead_ = oldHead;
  return status;
}

int32_t TVlnBlockedBinaryFile::MemoTextLength(int32_t reference) {
  if (reference == 0) return 0;
  if (!IsOpen()) return kReadFailed;
  int32_t last = 0;
  int64_t length = 0;
  int16_t status = WalkMemoChain(reference, last, &length);
  if (status != 0) return status;
  // The sum is kept in 64 bits because line ends count double; a result too large for the return
  // type is capped.
  return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
}

// Entry i describes block i, and entry 0 stays unused. Returns 1 when the file ends before the
// blocks the header counts, and a negative status with no entries when a block cannot be read.
int16_t TVlnBlockedBinaryFile::ReadAllLinks(std::vector<TVlnBlockLinkEntry>& entries, int32_t& freeHead) {
  entries.clear();
  freeHead = freeListHead_;
  if (!IsOpen()) return kReadFailed;
  int64_t q = FileSize() / blockSize_ - 1;
  if (blockCount_ + static_cast<int64_t>(1) < q) q = blockCount_;
  if (q < 0) q = 0;
  entries.resize(static_cast<size_t>(q) + 1);
  for (int32_t i = 1; i <= q; ++i) {
    if (ReadBlock(i, work_.data()) != 0) {
      entries.clear();
      return kReadFailed;
    }
    TVlnBlockLinkEntry& e = entries[static_cast<size_t>(i)];
    e.link = ThvMemory::ReadInteger(work_.data(), 0);
    FirstBlockLayout(e);
  }
  return q < blockCount_ ? 1 : 0;
}

// --- memo files -------------------------------------------------------------------------

TVlnMemoFile::TVlnMemoFile(std::unique_ptr<TVlnClientStorage> storage)
    : TVlnBlockedBinaryFile(std::move(storage), kMemoBlockSize) {}

// Looks at work_, so it must run right after the block was read into it. Memo blocks store no
// length, hence the -1.
void TVlnMemoFile::FirstBlockLayout(TVlnBlockLinkEntry& entry) {
  entry.dataLength = -1;
  entry.terminator = std::any_of(work_.begin() + 4, work_.end(), IsTerminator);
}

int16_t TVlnMemoFile::Read(int32_t firstBlock, std::string& out) { return ReadText(firstBlock, out, false, -1); }

// Follows the chain until a terminator, or until maximumLength characters are in out; a negative
// maximum means no limit. The limit counts characters produced, not bytes stored. On failure out
// is left empty rather than holding part of the text.
int16_t TVlnMemoFile::ReadText(int32_t firstBlock, std::string& out, bool blanks, int32_t maximumLength) {
  out.clear();
  if (firstBlock == 0) return 0;
  if (!IsOpen()) return kReadFailed;
  if (!IsDataBlock(firstBlock)) return kMemoBroken;
  const bool limited = maximumLength >= 0;
  const size_t limit = limited ? static_cast<size_t>(maximumLength) : 0;
  // Files below level 2 hold OEM characters, which are converted one by one; the copying of whole
  // runs is therefore kept for the others.
  const bool oem = tableLevel_ < 2;
  int32_t block = firstBlock;
  const int32_t walkLimit = WalkLimit();
  for (int32_t steps = 0;; ++steps) {
    if (steps >= walkLimit) {
      out.clear();
      return MarkDamaged(kMemoBroken);
    }
    int16_t status = ReadBlock(block, work_.data());
    if (status != 0) {
      out.clear();
      return status;
    }
    bool ended = false;
    for (int32_t i = 4; i < blockSize_; ++i) {
      if (limited && out.size() >= limit) {
        ended = true;
        break;
      }
      if (!oem) {
        // A run of bytes that stay as they are goes in at once.
        int32_t end = NextSpecialTextByte(work_.data(), i, blockSize_);
        if (limited) end = std::min<int32_t>(end, i + static_cast<int32_t>(limit - out.size()));
        if (end > i) {
          out.append(reinterpret_cast<const char*>(work_.data()) + i, static_cast<size_t>(end - i));
          // The loop's own increment then lands on end, the first byte not copied.
          i = end - 1;
          continue;
        }
      }
      uint8_t b = work_[static_cast<size_t>(i)];
      if (IsTerminator(b)) {
        ended = true;
        break;
      }
      if (b == 10) {
        out += ' ';
      } else if (b == 13) {
        // The pair may pass the limit by one, which is put right after the loop: with limit 5 and
        // abcd already in out, it makes 6 characters, and cutting the whole line end leaves 4.
        out += blanks ? " " : "\r\n";
      } else {
        out += static_cast<char>(oem ? VlnOemToAnsiChar(b) : b);
      }
    }
    if (ended) break;
    int32_t next = ThvMemory::ReadInteger(work_.data(), 0) & kLinkMask;
    if (!IsDataBlock(next)) {
      out.clear();
      return MarkDamaged(kMemoBroken);
    }
    block = next;
  }
  // A line end that went in at the limit brought two characters: both go.
  if (limited && out.size() > limit) out.resize(out.size() - 2);
  return 0;
}

// Stores text as a new chain and returns its first block, 0 for an empty text, or a negative
// status. The caller must replace its reference with the result, as the old chain is freed. Old
// and new chain exist side by side for a while, so a text cannot reuse the blocks of the one it
// replaces.
int32_t TVlnMemoFile::WriteText(int32_t oldFirstBlock, const std::string& text) {
  if (!IsOpen()) return kWriteFailed;
  if (Damaged()) return kBlobBroken;
  // The old chain is walked first, so a broken one stops the write before
  // anything is written; it is freed only once the new one is in place.
  int32_t oldLast = 0;
  if (oldFirstBlock > 0) {
    int16_t status = WalkMemoChain(oldFirstBlock, oldLast, nullptr);
    if (status != 0) return status;
  }
  int32_t first = 0;
  if (!text.empty()) {
    const int32_t savedHead = freeListHead_, savedCount = blockCount_;
    const bool oem = tableLevel_ < 2;
    BeginChain();
    // Walking the old chain left its last block in work_, which must not end up in the new text.
    std::fill(work_.begin(), work_.end(), 0);
    int32_t pos = 4;
    // Writes out the gathered block, remembers the first one, and clears work_ so that the unused
    // rest of a later block is zero.
    auto put = [&](bool last) -> int32_t {
      int32_t n = AllocateAndWrite(work_.data(), last);
      if (n < 0) return n;
      if (first == 0) first = n;
      std::fill(work_.begin(), work_.end(), 0);
      pos = 4;
      return 0;
    };
    bool afterCR = false;
    for (char ch : text) {
      const uint8_t c = static_cast<uint8_t>(ch);
      uint8_t b;
      // Line ends are stored as a single 13. A 10 straight after a 13 is dropped, and one standing
      // alone becomes 13, so 13, 10, 10 is stored as 13, 13: two line ends.
      if (c == 10) {
        if (afterCR) {
          afterCR = false;
          continue;
        }
        b = 13;
      } else if (c == 13) {
        b = 13;
      } else {
        b = oem ? VlnAnsiToOemChar(c) : c;
      }
      afterCR = c == 13;
      // A full block is written only when another byte needs room, so it is known by then that a
      // further block follows and the link can be set.
      if (pos == blockSize_) {
        int32_t status = put(false);
        if (status < 0) {
          RestoreAllocation(savedHead, savedCount);
          return status;
        }
      }
      work_[static_cast<size_t>(pos++)] = b;
    }
    // The terminator; a text filling its last payload exactly gets a block
    // of its own holding only the terminator.
    if (pos == blockSize_) {
      int32_t status = put(false);
      if (status < 0) {
        RestoreAllocation(savedHead, savedCount);
        return status;
      }
    }
    work_[static_cast<size_t>(pos)] = 0;
    int32_t status = put(true);
    // Written after the last block, so the stored header takes in the new chain only once it is
    // complete.
    if (status == 0) status = WriteHeader();
    if (status < 0) {
      RestoreAllocation(savedHead, savedCount);
      return status;
    }
  }
  // The new text is stored: should freeing fail now, the old blocks are only
  // lost to reuse.
  if (oldFirstBlock > 0) LinkToFreeList(oldFirstBlock, oldLast);
  return first;
}

// The caller must drop its reference to firstBlock afterwards, since later writes may reuse these
// blocks. Walking first makes sure a broken chain is not put on the free list.
int16_t TVlnMemoFile::FreeChain(int32_t firstBlock) {
  if (firstBlock == 0) return 0;
  if (!IsOpen()) return kWriteFailed;
  if (Damaged()) return kBlobBroken;
  int32_t last = 0;
  int16_t status = WalkMemoChain(firstBlock, last, nullptr);
  if (status != 0) return status;
  return LinkToFreeList(firstBlock, last);
}

// Returns 0 when no block is met twice, 1 when a chain or the free list comes back to itself, 2
// when two of them share a block, or a negative status when the blocks cannot be read.
int16_t TVlnMemoFile::CheckChains() {
  std::vector<TVlnBlockLinkEntry> e;
  int32_t head = 0;
  int16_t status = ReadAllLinks(e, head);
  if (status < 0) return status;
  const int32_t q = static_cast<int32_t>(e.size()) - 1;
  auto inRange = [&](int32_t b) { return b >= 1 && b <= q; };
  int32_t walk = 0;
  int16_t verdict = 0;
  // Marks from start on; the first meeting decides the verdict.
  auto walkFrom = [&](int32_t start, bool freeList) {
    ++walk;
    for (int32_t b = start; inRange(b);) {
      TVlnBlockLinkEntry& x = e[static_cast<size_t>(b)];
      if (x.mark != 0) {
        // The mark tells whose block this is: the current walk's number means a circle, another
        // number means a shared block. The walk can stop, as what follows was already marked.
        if (verdict == 0) verdict = x.mark == walk ? 1 : 2;
        return;
      }
      x.mark = walk;
      if (freeList) x.state = -1;
      // Freed blocks keep their old text, terminators included, so only for a memo chain does a
      // terminator mean the end.
      if (!freeList && x.terminator) return;
      if (x.link < 0) return;
      b = x.link & kLinkMask;
    }
  };
  walkFrom(head, true);
  // Chains start at blocks no other chain block links to; what is left after
  // them can only be part of a circle.
  std::vector<int32_t> linkedTo(static_cast<size_t>(q) + 1, 0);
  // Counts the links that lead to a block. With 2 to 3 to 5 and 4 to 5, nothing leads to 2 or 4,
  // so walks start there and the second finds 5 taken: verdict 2. In a circle of 6 and 7 both are
  // linked to, so only the last loop reaches them: verdict 1.
  for (int32_t i = 1; i <= q; ++i) {
    const TVlnBlockLinkEntry& x = e[static_cast<size_t>(i)];
    if (x.mark != 0 || x.terminator || x.link < 0) continue;
    int32_t t = x.link & kLinkMask;
    if (inRange(t)) ++linkedTo[static_cast<size_t>(t)];
  }
  for (int32_t i = 1; i <= q; ++i)
    if (e[static_cast<size_t>(i)].mark == 0 && linkedTo[static_cast<size_t>(i)] == 0) walkFrom(i, false);
  for (int32_t i = 1; i <= q; ++i)
    if (e[static_cast<size_t>(i)].mark == 0) walkFrom(i, false);
  return verdict;
}

// --- blob files -------------------------------------------------------------------------

TVlnBlobFile::TVlnBlobFile(std::unique_ptr<TVlnClientStorage> storage) : TVlnBlockedBinaryFile(std::move(storage)) {}

// The length is meaningful only for a chain's first block; in later blocks those bytes are data.
void TVlnBlobFile::FirstBlockLayout(TVlnBlockLinkEntry& entry) {
  entry.dataLength = ThvMemory::ReadInteger(work_.data(), 4);
  entry.terminator = false;
}

// The first block gives up eight bytes to link and length, the others four to the link. With
// 512-byte blocks that is 504 and 508: 504 bytes need one block, 1012 need two and 1013 need
// three. The sums are in 64 bits so that a length near the 32-bit limit does not overflow.
int64_t TVlnBlobFile::BlocksFor(int64_t length) const {
  const int64_t first = blockSize_ - 8, next = blockSize_ - 4;
  if (length <= first) return 1;
  return (length - first + next - 1) / next + 1;
}

// Returns the blob's length or a negative status, and leaves the first block in work_, where
// callers go on to read the data and the link.
int32_t TVlnBlobFile::ReadFirstBlock(int32_t firstBlock) {
  if (!IsOpen()) return kReadFailed;
  if (!IsDataBlock(firstBlock)) return kBlobBroken;
  if (ReadBlock(firstBlock, work_.data()) != 0) return MarkDamaged(kBlobBroken);
  const int32_t length = ThvMemory::ReadInteger(work_.data(), 4);
  // A length the file cannot hold is damage, and must not be allocated for.
  if (length < 0 || BlocksFor(length) > blockCount_ || BlocksFor(length) > BlocksInFile()) {
    return MarkDamaged(kBlobBroken);
  }
  return length;
}

int32_t TVlnBlobFile::DataSize(int32_t firstBlock) {
  if (firstBlock == 0) return 0;
  return ReadFirstBlock(firstBlock);
}

int32_t TVlnBlobFile::FormatTag(int32_t firstBlock) {
  if (firstBlock == 0) return 0;
  int32_t length = ReadFirstBlock(firstBlock);
  if (length < 0) return length;
  // Too short to hold a two-byte tag, which is read from the first two data bytes.
  if (length < 2) return 0;
  return ThvMemory::ReadWord(work_.data(), 8);
}

int16_t TVlnBlobFile::ReadData(int32_t firstBlock, std::string& out) {
  out.clear();
  if (firstBlock == 0) return 0;
  const int32_t length = ReadFirstBlock(firstBlock);
  if (length < 0) return static_cast<int16_t>(length);
  out.resize(static_cast<size_t>(length));
  int32_t done = std::min(length, blockSize_ - 8);
  if (done > 0) std::memcpy(out.data(), work_.data() + 8, static_cast<size_t>(done));
  // The length decides when to stop, not the links. A pass takes at least one byte, so the loop
  // ends even if the links run in a circle.
  while (done < length) {
    const int32_t next = ThvMemory::ReadInteger(work_.data(), 0) & kLinkMask;
    if (!IsDataBlock(next)) {
      out.clear();
      return MarkDamaged(kMemoBroken);
    }
    if (ReadBlock(next, work_.data()) != 0) {
      out.clear();
      return MarkDamaged(kBlobBroken);
    }
    const int32_t take = std::min(length - done, blockSize_ - 4);
    std::memcpy(out.data() + done, work_.data() + 4, static_cast<size_t>(take));
    done += take;
  }
  return 0;
}

// Finds the last block by counting as many blocks as the length calls for. The last block's own
// link is not looked at.
int16_t TVlnBlobFile::WalkBlobChain(int32_t firstBlock, int32_t& lastBlock) {
  const int32_t length = ReadFirstBlock(firstBlock);
  if (length < 0) return static_cast<int16_t>(length);
  const int64_t blocks = BlocksFor(length);
  int32_t block = firstBlock;
  for (int64_t i = 1; i < blocks; ++i) {
    const int32_t link = ThvMemory::ReadInteger(work_.data(), 0);
    const int32_t next = link & kLinkMask;
    // Tested before the mask is relied on: an end link of -1 here means that the chain is shorter
    // than its length says.
    if (link <= 0 || !IsDataBlock(next)) return MarkDamaged(kMemoBroken);
    int16_t status = ReadBlock(next, work_.data());
    if (status != 0) return status;
    block = next;
  }
  lastBlock = block;
  return 0;
}

int16_t TVlnBlobFile::FreeChain(int32_t firstBlock) {
  if (firstBlock == 0) return 0;
  if (!IsOpen()) return kWriteFailed;
  if (Damaged()) return kBlobBroken;
  int32_t last = 0;
  int16_t status = WalkBlobChain(firstBlock, last);
  if (status != 0) return status;
  return LinkToFreeList(firstBlock, last);
}

int32_t TVlnBlobFile::Write(int32_t oldFirstBlock, const std::string& data) {
  // Checked before the size is narrowed to 32 bits, where it could turn negative.
  if (data.size() > static_cast<size_t>(INT32_MAX)) return kFileFull;
  return WriteData(oldFirstBlock, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
}

// Works like WriteText: check the old chain, write the new one, then the header, then free the old
// blocks. Length 0 stores nothing, frees the old chain and returns 0.
int32_t TVlnBlobFile::WriteData(int32_t oldFirstBlock, const uint8_t* data, int32_t length) {
  if (!IsOpen() || length < 0) return kWriteFailed;
  if (Damaged()) return kBlobBroken;
  int32_t oldLast = 0;
  if (oldFirstBlock > 0) {
    int16_t status = WalkBlobChain(oldFirstBlock, oldLast);
    if (status != 0) return status;
  }
  int32_t first = 0;
  if (length > 0) {
    const int32_t savedHead = freeListHead_, savedCount = blockCount_;
    BeginChain();
    std::fill(work_.begin(), work_.end(), 0);
    ThvMemory::WriteInteger(work_.data(), 4, length);
    int32_t done = std::min(length, blockSize_ - 8);
    std::memcpy(work_.data() + 8, data, static_cast<size_t>(done));
    for (;;) {
      // Settled before the block goes out, since its link depends on it. Data that fills a block
      // exactly needs no further one, unlike a memo, because the length marks the end.
      const bool last = done >= length;
      const int32_t n = AllocateAndWrite(work_.data(), last);
      if (n < 0) {
        RestoreAllocation(savedHead, savedCount);
        return n;
      }
      if (first == 0) first = n;
      if (last) break;
      std::fill(work_.begin(), work_.end(), 0);
      const int32_t take = std::min(length - done, blockSize_ - 4);
      std::memcpy(work_.data() + 4, data + done, static_cast<size_t>(take));
      done += take;
    }
    int16_t status = WriteHeader();
    if (status != 0) {
      RestoreAllocation(savedHead, savedCount);
      return status;
    }
  }
  // Comes last so that a failed write leaves the old blob in place. The new one is already stored,
  // so the outcome here does not change the result.
  if (oldFirstBlock > 0) LinkToFreeList(oldFirstBlock, oldLast);
  return first;
}
