// Memo (".mmo") and blob (".blb") files: block files that keep the contents
// of a table's memo and blob columns while the records hold only the number
// of a chain's first block (0 = empty).
//
// Layout (all integers signed 32-bit little-endian; block n is bytes
// n * block size up to (n + 1) * block size - 1):
//
// Block 0, the header, always in clear whatever the table's encryption:
//   0  4  free-list head: the first free block, or block count + 1 when none
//   4  4  block count: data blocks are numbered 1 to block count
//   8  4  block size (memo files: 256; a stored 0 means 4096)
//  12  .. no meaning
//
// Data block n, encrypted as a whole (link included):
//   0  4  link: the chain's next block (below 2^28; readers use the low 28
//         bits) or -1 on a chain's last block; on a free block the next free
//         block, or block count + 1 at the end of the free list
//   4  .. payload
//
// Memo payload (252 bytes): 8-bit text ending at the first byte 0 or 26; a
// block without one is full and the text goes on in the linked block; line
// breaks are a single byte 13; tables below level 2 hold code page 850.
// Blob payload: the first block holds the data length L at bytes 4 to 7 and
// data from byte 8; following blocks hold data from byte 4; a chain has as
// many blocks as L needs.
//
// Invariants:
// - The header values in memory are the truth while the file is open; every
//   change of the free list or the block count is followed by a header write.
// - A chain is written front to back in one pass; each block's link is set
//   before it is written, to the block the next allocation will take.
// - Rewriting a memo or blob writes the new chain and the header before the
//   old chain goes to the free list, so a failure in between loses nothing.
// - Every link and length read from the file is checked against the block
//   count and the file's size before it is followed or allocated for, and
//   every walk is bounded by the block count: a damaged file gives -112 or
//   -113 and is marked damaged, never a crash, a hang or a huge allocation.
// - Once damage is found the file stays marked until it is opened again, and
//   nothing more is written to it (only EmptyFile, which discards all
//   contents, starts it afresh).  A header that names blocks past the file's
//   end is judged anew at each read of it: a crash between a header's write
//   and its new blocks' leaves one, which AbandonFreeList mends.
// - WriteBlock leaves the caller's buffer decrypted, also when it fails.
//
// Not locked here: the table serialises access under its own locks; the page
// manager guards the storage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/hvObject.h"

// What ReadAllLinks keeps of one block.
struct TVlnBlockLinkEntry {
  int32_t dataLength = 0;  // blob: L of a first block; memo: -1
  int32_t link = 0;
  int32_t mark = 0;        // the walk that reached the block (chain checks)
  int32_t state = 0;       // -1 for a block on the free list (chain checks)
  bool terminator = false; // memo: the payload holds a 0 or 26
};

class TVlnBlockedBinaryFile : public TObject {
 public:
  static constexpr int32_t kHeaderBytes = 12;
  static constexpr int32_t kDefaultBlockSize = 4096;
  static constexpr int32_t kMaxBlockSize = 65768;
  static constexpr int32_t kLinkMask = 0x0FFFFFFF;
  static constexpr int32_t kBlockLimit = 1 << 28;  // block numbers stay below

  explicit TVlnBlockedBinaryFile(std::unique_ptr<TVlnClientStorage> storage);
  // Closes and frees the storage.
  ~TVlnBlockedBinaryFile() override;
  TVlnBlockedBinaryFile(const TVlnBlockedBinaryFile&) = delete;
  TVlnBlockedBinaryFile& operator=(const TVlnBlockedBinaryFile&) = delete;

  // Slot 0: describes the working block for the chain check.
  virtual void FirstBlockLayout(TVlnBlockLinkEntry& entry) = 0;
  // Slot 1: a chain's contents (memo: line ends as CR LF).
  virtual int16_t Read(int32_t firstBlock, std::string& out) = 0;
  // Slot 2: the new first block (0 for empty contents) or a negative status.
  virtual int32_t Write(int32_t oldFirstBlock, const std::string& data) = 0;
  // Slot 3.
  virtual int16_t FreeChain(int32_t firstBlock) = 0;
  // Slot 4: 0 when no walk met another; see the memo file.
  virtual int16_t CheckChains() = 0;

  // Before CreateFile (the engine's blob block size setting).
  void SetBlockSize(int32_t size);
  void SetEncryption(TVlnEncryption* encryption) { encryption_ = encryption; }
  void SetTableLevel(int16_t level) { tableLevel_ = level; }

  // The storage's name is set by the table.  0, -3 or -2.
  int16_t CreateFile();
  int16_t Open(bool readOnly, bool exclusive);
  void Close();
  // Writes the changed pages; page-manager failures pass on as exceptions.
  void Flush();
  int64_t FileSize() const;
  // Drop unwritten pages (or all cached pages) and read the header again.
  void DiscardChanges();
  void Refresh();
  void ReopenFile();
  // No data blocks any more; clears the damaged mark.  0 or -3.
  int16_t EmptyFile();
  // Forgets the free list: its blocks stay unused and new chains go past
  // the header's last block.  After a crash the free list may be half written (its
  // head from one moment, the links from another) and could hand out blocks
  // that records still use; leaving it costs space, never contents.  A
  // header that reached the file before the blocks it counts is cut back to
  // the blocks the file holds.  0 or -3.
  int16_t AbandonFreeList();

  int16_t ReadBlock(int32_t n, uint8_t* buffer);
  int16_t WriteBlock(int32_t n, uint8_t* buffer);
  int16_t ReadHeader();
  int16_t WriteHeader();
  // Writes one block of a chain being written front to back: its number, or
  // -156 (the file is full), -113 (damaged free list), -2 or -3.  A free
  // list that hands out a block this chain already took is damaged.
  int32_t AllocateAndWrite(uint8_t* buffer, bool last);
  // Starts a new chain for AllocateAndWrite.
  void BeginChain() { chain_.clear(); }
  // Entries for blocks 1 to q (entries[0] is unused) and the free-list head:
  // 0, 1 when the file holds fewer blocks than the header says, or -2.
  int16_t ReadAllLinks(std::vector<TVlnBlockLinkEntry>& entries, int32_t& freeHead);
  // The length a memo has when read with CR LF line ends, or a negative
  // status.
  int32_t MemoTextLength(int32_t reference);

  bool IsOpen() const { return site_ != nullptr; }
  bool Damaged() const { return damaged_ || headerDamaged_; }
  int32_t BlockSize() const { return blockSize_; }
  int32_t BlockCount() const { return blockCount_; }
  int32_t FreeListHead() const { return freeListHead_; }
  TVlnClientStorage& Storage() { return *storage_; }

 protected:
  explicit TVlnBlockedBinaryFile(std::unique_ptr<TVlnClientStorage> storage, int32_t fixedBlockSize);

  int32_t PayloadSize() const { return blockSize_ - 4; }
  // A link or reference that may be followed: 1 to block count.
  bool IsDataBlock(int32_t n) const { return n >= 1 && n <= blockCount_; }
  // Blocks the file really holds past the header.
  int32_t BlocksInFile() const;
  // The most blocks a chain can have: a walk taking more runs in a circle.
  int32_t WalkLimit() const { return std::min(blockCount_, BlocksInFile()); }
  int16_t MarkDamaged(int16_t status) {
    damaged_ = true;
    return status;
  }
  // Walks a memo chain to its last block: 0, -112 (and damaged) or -2.
  // Adds the text's length with CR LF line ends when length is given.
  int16_t WalkMemoChain(int32_t firstBlock, int32_t& lastBlock, int64_t* length);
  // Puts a chain that ends in lastBlock in front of the free list and writes
  // the header.
  int16_t LinkToFreeList(int32_t firstBlock, int32_t lastBlock);
  // Undoes the allocations of a chain that could not be finished.
  void RestoreAllocation(int32_t head, int32_t count) {
    freeListHead_ = head;
    blockCount_ = count;
  }

  std::unique_ptr<TVlnClientStorage> storage_;
  TVlnStoragePageSite* site_ = nullptr;
  TVlnEncryption* encryption_ = nullptr;
  bool fixedBlockSize_ = false;
  int32_t blockSize_ = kDefaultBlockSize;
  int16_t tableLevel_ = 5;
  int32_t freeListHead_ = 1;
  int32_t blockCount_ = 0;
  bool damaged_ = false;
  // The header as last read or written names blocks the file does not hold
  // (or a negative count): judged anew at each read of the header.
  bool headerDamaged_ = false;
  std::vector<uint8_t> work_;      // the working block
  std::vector<uint8_t> freeBlock_;  // a free block read while allocating
  std::unordered_set<int32_t> chain_;  // blocks the chain being written took

 private:
  void MakeBuffers();
};

class TVlnMemoFile : public TVlnBlockedBinaryFile {
 public:
  static constexpr int32_t kMemoBlockSize = 256;

  explicit TVlnMemoFile(std::unique_ptr<TVlnClientStorage> storage);

  void FirstBlockLayout(TVlnBlockLinkEntry& entry) override;
  int16_t Read(int32_t firstBlock, std::string& out) override;
  int32_t Write(int32_t oldFirstBlock, const std::string& data) override { return WriteText(oldFirstBlock, data); }
  int16_t FreeChain(int32_t firstBlock) override;
  // Walks the free list and then every chain, marking each block with the
  // walk that reached it: 1 when a walk meets its own block again (a cycle),
  // 2 when it meets another walk's block (two chains sharing a block, or a
  // chain running into the free list), 0 when no walk meets any; the first
  // meeting decides.  Negative when the blocks cannot be read.
  int16_t CheckChains() override;

  int32_t WriteText(int32_t oldFirstBlock, const std::string& text);
  // maximumLength < 0: all.  Line ends come back as CR LF, or as one blank
  // each when blanks is set.
  int16_t ReadText(int32_t firstBlock, std::string& out, bool blanks, int32_t maximumLength);
};

class TVlnBlobFile : public TVlnBlockedBinaryFile {
 public:
  explicit TVlnBlobFile(std::unique_ptr<TVlnClientStorage> storage);

  void FirstBlockLayout(TVlnBlockLinkEntry& entry) override;
  int16_t Read(int32_t firstBlock, std::string& out) override { return ReadData(firstBlock, out); }
  int32_t Write(int32_t oldFirstBlock, const std::string& data) override;
  int16_t FreeChain(int32_t firstBlock) override;
  int16_t CheckChains() override { return 0; }

  int16_t ReadData(int32_t firstBlock, std::string& out);
  int32_t WriteData(int32_t oldFirstBlock, const uint8_t* data, int32_t length);
  // L, or a negative status.
  int32_t DataSize(int32_t firstBlock);
  // The first two data bytes as an unsigned 16-bit number (0 when L < 2), or
  // a negative status.
  int32_t FormatTag(int32_t firstBlock);

  // The blocks a chain of L bytes takes.
  int64_t BlocksFor(int64_t length) const;

 private:
  // Reads the first block and checks its length: L, or -113 (damaged) / -2.
  int32_t ReadFirstBlock(int32_t firstBlock);
  // Walks a blob chain to its last block: 0, -112 or -113 (damaged), or -2.
  int16_t WalkBlobChain(int32_t firstBlock, int32_t& lastBlock);
};
