// One index of a relation (TVlnIndexFile): a B-tree whose keys are a 4-byte
// record number followed by data built from the record, with the index's
// own description kept in the user area of the tree's header page; and the
// small routines over key descriptors that relations, tables, cursors and
// SQL share.
//
// Key descriptor: 256 entries of 5 bytes (column word, u16 length, u8
// type; see VlnTableSet.h); the short form is the first 10 entries.  An
// expression key has column 0xFFFF in its first entry and its text, 8-bit
// with a length byte, from descriptor byte 10; it has one part and a data
// length of 256.  Key: the record number, then the parts in descriptor
// order; key length = data length + 4.  Keys sort by the parts, then by
// record number.
//
// Index header in the tree's user area (offsets from its start):
//
//   levels 4 and 5, column key (size 11 + 5p):
//     0 i32 entry count   4 u8 status byte   5 u8 expression flag 0
//     6 u8 unique flag    7 u16 part count p   9 the first p entries
//     9 + 5p u16 key length
//   levels 4 and 5, expression key (size 16 + 2n):
//     0 i32 entry count   4 u8 status byte   5 u8 expression flag 1
//     6 u8 unique flag    7 u16 part count 1   9 u8 value type
//    10 u16 value length 12 u16 n, the text's length  14 the text, UTF-16
//    14 + 2n u16 key length
//   levels 1 to 3 (size 57):
//     0 the short descriptor (50 bytes)   50 u8 status byte
//    51 i32 entry count   55 u16 key length
//     A unique index carries entry 10 (1-based) = column 0, length 0, type
//     255; it reads back as unique exactly when entry 10 holds those.
//
// Status byte: 1 after creating or emptying; an insert that meets equal key
// values (the compare clears the tree's flag) sets it to 0; deleting never
// sets it back.
//
// Nothing in a header is trusted: opening checks that the parts, the text
// and the key length agree with each other and with the tree, so that no key
// buffer sized from the header is ever shorter than the keys the tree hands
// out.  A header that fails leaves the index closed, marked for rebuild.
//
// Every tree operation runs between the owner's lock and unlock callbacks
// (read lock for reads, opening and plain inserts, write lock for deletes
// and flagged inserts); header updates of a change happen inside the same
// lock.  Keys of inserts that may wait (VlnIndexInsertLater) are put in
// before anything else is done with the index.  Index pages are stored as
// they are: the table's encryption does not apply to them.  One thread uses
// an index at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/relation/VlnKeyComparePlan.h"
#include "engine/relations/relation/VlnKeyCopyPlan.h"
#include "engine/session/VlnTableSet.h"
#include "engine/storage/VlnBTree.h"
#include "foundation/hvObject.h"

class TVlnClientStorage;

// --- key descriptor routines -----------------------------------------------------------
//
// Positions are 1-based unless said otherwise.  last is the highest entry
// (0-based) looked at: 255 for a full descriptor, 9 for a short one; it is
// never taken beyond the descriptor's own entries.

bool VlnKeyIsExpression(const TVlnKeyDescriptor& d);
bool VlnKeyHasColumn(const TVlnKeyDescriptor& d, int column);
uint16_t VlnDescriptorColumn(const TVlnKeyDescriptor& d, int n);
uint16_t VlnKeyFieldColumn(const TVlnKeyDescriptor& d, int n);
void VlnKeyEntrySetDescending(TVlnKeyDescriptor& d, int n, bool descending);
int32_t VlnKeyDataLength(const TVlnKeyDescriptor& d, int last = 255);
int32_t VlnKeyDataLength(const TVlnShortKeyDescriptor& d, int last = 9);
int32_t VlnKeyPartCount(const TVlnKeyDescriptor& d, int last = 255);
int32_t VlnKeyPartCount(const TVlnShortKeyDescriptor& d, int last = 9);
int32_t VlnKeyLength(const TVlnKeyDescriptor& d, int last = 255);
int32_t VlnKeyLength(const TVlnShortKeyDescriptor& d, int last = 9);
// Zeroes the key after its record number.
void VlnClearKey(uint8_t* key, int32_t keyLength);
void VlnCopyKey(uint8_t* destination, const uint8_t* source, int32_t count);

// The expression text of an expression key (8-bit, from byte 10).
std::string VlnKeyExpressionText(const TVlnKeyDescriptor& d);

// --- the index ----------------------------------------------------------------------

// lock (write): 0, or a negative status that ends the operation.
using TVlnIndexLock = std::function<int16_t(bool write)>;
using TVlnIndexUnlock = std::function<void(bool write)>;
// Records the engine error with its argument text in the session.
using TVlnIndexError = std::function<void(int errorNumber, const std::string& text)>;

constexpr int kIndexKeyBuffers = 5;

class TVlnIndexFile : public TObject {
 public:
  // The index owns the storage through its tree.
  explicit TVlnIndexFile(std::unique_ptr<TVlnClientStorage> storage);
  ~TVlnIndexFile() override;
  TVlnIndexFile(const TVlnIndexFile&) = delete;
  TVlnIndexFile& operator=(const TVlnIndexFile&) = delete;

  // Plain set-up fields.
  std::string IndexName;  // for messages
  std::string FileName;
  bool ReadOnly = false;
  bool Exclusive = false;
  // The key's definition comes from the table's own header (its keys,
  // system and link indexes), not only from this file's header: a file lost
  // or destroyed can be built again from it.
  bool DefinedByTable = false;
  TVlnIndexLock Lock;
  TVlnIndexUnlock Unlock;
  TVlnIndexError OnError;
  // While one lives, the caller holds the table's lock already (an
  // accessor's step inside its relation's lock): the index's searches and
  // steps take no lock of their own, where each would only nest in it.
  // Changes still take theirs.
  class TLockHeld {
   public:
    explicit TLockHeld(TVlnIndexFile& index) : index_(index), was_(index.lockHeld_) { index_.lockHeld_ = true; }
    ~TLockHeld() { index_.lockHeld_ = was_; }
    TLockHeld(const TLockHeld&) = delete;
    TLockHeld& operator=(const TLockHeld&) = delete;

   private:
    TVlnIndexFile& index_;
    const bool was_;
  };
  // The tree's compare gets CompareData and, as its context, the index's
  // compare plan, which follows the index's descriptor and level.
  TVlnBTreeCompare Compare = nullptr;
  void* CompareData = nullptr;
  // The same order over a node's keys at once (optional).
  TVlnBTreeAscending Ascending = nullptr;
  TVlnBTreeSearch Search = nullptr;
  // Whether key a sorts before key b in the tree's own order (the record
  // numbers decide between equal parts).
  bool KeyLess(const uint8_t* a, const uint8_t* b) {
    uint8_t flag = 1;
    return Compare(CompareData, a, b, &comparePlan_, flag);
  }
  // Whether the key lies above upper or below lower; a null bound is open.
  // The tree's order decides, so that a range ends where a step over the
  // tree finds its edge.
  bool KeyOutsideRange(const uint8_t* key, const uint8_t* lower, const uint8_t* upper) {
    return (upper && KeyLess(upper, key)) || (lower && KeyLess(key, lower));
  }

  const TVlnKeyDescriptor& Descriptor() const { return descriptor_; }
  // The record bytes (offset, size) a key of plain columns alone is made
  // of, as the table found them for its columns of ColumnsStamp; forgotten
  // whenever the descriptor changes.  Count -1: the key is made of more.
  struct TPlainColumnBytes {
    uint64_t ColumnsStamp = 0;  // 0: not found yet
    int32_t RecordSize = 0;
    int Count = -1;
    std::vector<std::pair<int32_t, int32_t>> Ranges;
  };
  TPlainColumnBytes PlainColumnBytes;
  // The copy plan of a record's key (VlnKeyCopyPlan.h), as the table made
  // it for its columns of ColumnsStamp, its record size, level and caret
  // option; forgotten whenever the descriptor changes.  Copied false: the
  // key is built part by part.
  struct TKeyCopy {
    uint64_t ColumnsStamp = 0;  // 0: not made yet
    int32_t RecordSize = 0;
    int16_t Level = 0;
    bool Swap = false;
    bool Copied = false;
    TVlnKeyCopyPlan Plan;
  };
  TKeyCopy KeyCopy;
  int32_t KeyLength() const { return keyLength_; }
  uint16_t PartCount() const { return partCount_; }
  bool IsExpression() const { return expression_ != 0; }
  const std::u16string& ExpressionText() const { return expressionText_; }
  uint8_t Kind() const { return kind_; }
  bool IsOpen() const { return open_; }
  bool NeedsRebuild() const { return needsRebuild_; }
  // The tree with every waiting key in it.
  TVlnBTree& Tree() {
    DrainPending();
    return *tree_;
  }
  // The tree's storage, waiting keys or not.
  TVlnClientStorage& Storage() { return tree_->Storage(); }
  bool HasPendingKeys() const { return keysWaiting_.load(std::memory_order_relaxed); }

  friend void VlnIndexSetLevel(TVlnIndexFile& index, int16_t level);
  friend void VlnIndexSetKind(TVlnIndexFile& index, uint8_t kind);
  friend int16_t VlnIndexSetDescriptor(TVlnIndexFile& index, const TVlnKeyDescriptor& descriptor);
  friend int16_t VlnIndexSetShortDescriptor(TVlnIndexFile& index, const TVlnShortKeyDescriptor& descriptor);
  friend void VlnIndexMarkUnique(TVlnIndexFile& index);
  friend void VlnIndexMarkPrimary(TVlnIndexFile& index);
  friend int16_t VlnIndexLevel(const TVlnIndexFile& index);
  friend bool VlnIndexIsUnique(const TVlnIndexFile& index);
  friend bool VlnIndexIsSystem(const TVlnIndexFile& index);
  friend uint8_t VlnIndexStatusByte(TVlnIndexFile& index);
  friend int32_t VlnIndexEntryCount(TVlnIndexFile& index);
  friend int32_t VlnIndexHeaderSize(const TVlnIndexFile& index);
  friend bool VlnIndexPartAscending(const TVlnIndexFile& index, int n);
  friend int32_t VlnIndexPartLength(const TVlnIndexFile& index, int n);
  friend int32_t VlnIndexPartType(const TVlnIndexFile& index, int n);
  friend bool VlnIndexHasExpressionKey(const TVlnIndexFile& index);
  friend inline uint8_t* VlnIndexKeyBuffer(TVlnIndexFile& index, int i);
  friend int16_t VlnIndexCreateStorage(TVlnIndexFile& index, int32_t nodeSize);
  friend int16_t VlnIndexOpen(TVlnIndexFile& index);
  friend int16_t VlnIndexOpenEmptied(TVlnIndexFile& index);
  friend int16_t VlnIndexClose(TVlnIndexFile& index);
  friend int16_t VlnIndexFlush(TVlnIndexFile& index, bool withPending);
  friend int16_t VlnIndexWriteHeader(TVlnIndexFile& index);
  friend int16_t VlnIndexReadHeader(TVlnIndexFile& index);
  friend int16_t VlnIndexReset(TVlnIndexFile& index);
  friend void VlnIndexDiscardChanges(TVlnIndexFile& index);
  friend void VlnIndexReleaseCache(TVlnIndexFile& index);
  friend void VlnIndexReopenFile(TVlnIndexFile& index);
  friend int VlnIndexSeekFirst(TVlnIndexFile& index, uint8_t* key);
  friend int VlnIndexFirst(TVlnIndexFile& index, uint8_t* key);
  friend int VlnIndexSeekLast(TVlnIndexFile& index, uint8_t* key);
  friend int VlnIndexSeekNext(TVlnIndexFile& index, uint8_t* key);
  friend int VlnIndexSeekPrior(TVlnIndexFile& index, uint8_t* key);
  friend int VlnIndexInsert(TVlnIndexFile& index, const uint8_t* key);
  friend int VlnIndexInsertFlagged(TVlnIndexFile& index, const uint8_t* key);
  friend int VlnIndexLoadSorted(TVlnIndexFile& index, int64_t count, const std::function<const uint8_t*()>& next,
                                bool writeLock);
  friend int VlnIndexInsertLater(TVlnIndexFile& index, const uint8_t* key);
  friend int VlnIndexPutWaitingKeys(TVlnIndexFile& index);
  friend int VlnIndexDelete(TVlnIndexFile& index, const uint8_t* key);
  friend int VlnIndexRenumber(TVlnIndexFile& index, const uint8_t* key, int32_t to);

 private:
  enum Operation { opRead = 0, opInsert = 1, opDelete = 2, opRenumber = 3, opLoad = 4 };
  // The one path of every search, step and change: open on demand, the
  // empty-tree shortcut, lock, the tree operation, the header updates of a
  // change, unlock.
  template <typename F>
  int RunStep(Operation operation, bool writeLock, F treeOperation);
  // Whether a step may go straight to the tree's step in place, skipping
  // RunStep: open, no key waiting to go in first, and either the caller
  // holds the table's lock already or there is none to take.  The lock is
  // what brings another process's changes in, so without it no step may
  // trust the tiles.
  bool StepsInPlace() const {
    return open_ && (lockHeld_ || !Lock) && !keysWaiting_.load(std::memory_order_relaxed);
  }
  // Levels 1 to 3: whether the 50-byte descriptor holds every part (-61)
  // and the whole expression text (-60) beside the unique marker; 0 when it
  // does.
  int16_t CheckShortForm() const;

  bool IsWide() const { return tree_->Level() >= 4; }
  bool IsShortUnique() const { return unique_ != 0 || primary_ != 0; }
  // Derives key length, part count, expression flag and text from the
  // descriptor.
  void DeriveFromDescriptor();
  int16_t WriteStatusByte(uint8_t value);
  int16_t WriteEntryCount(int32_t value);
  int32_t ReadEntryCount();
  // Puts the waiting keys into the tree in key order, a few at a time as
  // flagged inserts (so that a full cache can spill between them): 0, or
  // the first failing insert's status, after which the rest are dropped
  // (the tree's failed change keeps every later commit from writing).
  int DrainPending();
  // The places of the n waiting keys in keys, in the tree's order.
  std::vector<uint32_t> WaitingKeyOrder(const uint8_t* keys, size_t n);
  // Inserts up to count keys under one write lock and one update of the
  // entry count and status byte, ending early after a key that made the
  // cache ask for a spill; none when the changes were discarded since
  // discards was read.  done says how many were taken.
  int InsertWaitingKeys(const uint8_t* const* keys, size_t count, uint64_t discards, size_t& done);

  bool lockHeld_ = false;
  // The keys VlnIndexLoadSorted's tree load put in, for the entry count.
  int32_t loaded_ = 0;
  // VlnIndexRenumber's key with the new number.
  std::vector<uint8_t> renumbered_;
  uint8_t kind_ = 0;
  TVlnKeyDescriptor descriptor_;
  // Told of every change of descriptor_ and of the level.
  TVlnKeyComparePlan comparePlan_;
  uint8_t unique_ = 0;
  int32_t keyLength_ = 0;
  uint8_t expression_ = 0;
  uint16_t partCount_ = 0;
  std::u16string expressionText_;
  std::array<std::vector<uint8_t>, kIndexKeyBuffers> keyBuffers_;
  int32_t statusOffset_ = 4;
  int32_t countOffset_ = 0;
  uint8_t primary_ = 0;
  std::unique_ptr<TVlnBTree> tree_;
  // Keys of flagged inserts not yet in the tree (VlnIndexInsertLater), one
  // after the other; every other operation puts them in first.  Touched
  // only under the table's lock, where an idle flush on the session's
  // unlock thread may give its room back.
  std::vector<uint8_t> pending_;
  // Whether pending_ holds keys.  Every step asks before it takes its lock,
  // so the flag is the one thing a step reads beside such a flush; keys
  // wait only inside a write lock, where no idle flush runs.
  std::atomic<bool> keysWaiting_{false};
  bool draining_ = false;
  // Counts resets, discards and closes: a drain stops at one.
  uint64_t discards_ = 0;
  // A drain failed: the keys it dropped are lost until the changes are
  // discarded, so no flush may write the tree as done.
  bool keysLost_ = false;
  bool open_ = false;
  bool needsRebuild_ = false;
};

void VlnIndexSetLevel(TVlnIndexFile& index, int16_t level);
void VlnIndexSetKind(TVlnIndexFile& index, uint8_t kind);
// 0, or -61 (descriptor unchanged) when below level 4 a column key has more
// than 10 parts.
int16_t VlnIndexSetDescriptor(TVlnIndexFile& index, const TVlnKeyDescriptor& descriptor);
int16_t VlnIndexSetShortDescriptor(TVlnIndexFile& index, const TVlnShortKeyDescriptor& descriptor);
void VlnIndexMarkUnique(TVlnIndexFile& index);
// Primary and unique.
void VlnIndexMarkPrimary(TVlnIndexFile& index);

int16_t VlnIndexLevel(const TVlnIndexFile& index);
// Inline: every change of a record asks it of each of the table's indexes.
inline bool VlnIndexIsUnique(const TVlnIndexFile& index) { return index.unique_ != 0 || index.primary_ != 0; }
// Kinds 3 and 4.
bool VlnIndexIsSystem(const TVlnIndexFile& index);
// From the header; 0 when it cannot be read.
uint8_t VlnIndexStatusByte(TVlnIndexFile& index);
int32_t VlnIndexEntryCount(TVlnIndexFile& index);
int32_t VlnIndexHeaderSize(const TVlnIndexFile& index);
// While open and 1 <= n <= 256; else false, -1 and 157.
bool VlnIndexPartAscending(const TVlnIndexFile& index, int n);
int32_t VlnIndexPartLength(const TVlnIndexFile& index, int n);
int32_t VlnIndexPartType(const TVlnIndexFile& index, int n);
bool VlnIndexHasExpressionKey(const TVlnIndexFile& index);
// Key-length bytes, allocated on first request; i from 0 to 4, else null.
// Inline: every step of an accessor keeps its key in buffer 0.
inline uint8_t* VlnIndexKeyBuffer(TVlnIndexFile& index, int i) {
  if (i < 0 || i >= kIndexKeyBuffers || index.keyLength_ <= 0) return nullptr;
  std::vector<uint8_t>& b = index.keyBuffers_[static_cast<size_t>(i)];
  if (b.size() != static_cast<size_t>(index.keyLength_)) b.assign(static_cast<size_t>(index.keyLength_), 0);
  return b.data();
}

// Creates the tree's file, writes the header (status 1, count 0) and opens
// the index: 0, -98 (node size unusable, or too small for the header), -3
// (file not created), or -61 / -60 when a short descriptor cannot carry the
// unique marker beside all parts or the expression text.
int16_t VlnIndexCreateStorage(TVlnIndexFile& index, int32_t nodeSize);
// 0; the lock callback's failure; -2 with the rebuild mark when the file is
// missing, unreadable or its header is damaged.
int16_t VlnIndexOpen(TVlnIndexFile& index);
// For a rebuild of a file VlnIndexOpen refuses: opens it on its header's
// fixed fields and key definition alone, with its tree emptied (nothing of
// the old tree is read).  0; -2 when the file is missing, read-only here, or
// its header's fixed fields or key definition fail too.
int16_t VlnIndexOpenEmptied(TVlnIndexFile& index);
// The negated tree status; engine error 10 when it is not 0.
int16_t VlnIndexClose(TVlnIndexFile& index);
// withPending false leaves waiting keys waiting (a spill's flush inside a
// transaction: they are part of its changes, which the journal undoes).
// -90 while keys a failed drain dropped are lost (until the changes are
// discarded or the index reset).
int16_t VlnIndexFlush(TVlnIndexFile& index, bool withPending = true);
int16_t VlnIndexWriteHeader(TVlnIndexFile& index);
// 0, or -2 when the header is unreadable or inconsistent.
int16_t VlnIndexReadHeader(TVlnIndexFile& index);
// Empties the tree; status byte 1, entry count 0.
int16_t VlnIndexReset(TVlnIndexFile& index);
void VlnIndexDiscardChanges(TVlnIndexFile& index);
void VlnIndexReleaseCache(TVlnIndexFile& index);
void VlnIndexReopenFile(TVlnIndexFile& index);

// Searching, stepping and changing; key-length bytes in and out.  0 done;
// 1 not found, end of the index, or the key already present; -1 the index
// cannot be opened; the lock callback's failure; the negated tree status
// after a tree failure (engine error 91 reading, 90 changing).
int VlnIndexSeekFirst(TVlnIndexFile& index, uint8_t* key);
int VlnIndexFirst(TVlnIndexFile& index, uint8_t* key);
int VlnIndexSeekLast(TVlnIndexFile& index, uint8_t* key);
int VlnIndexSeekNext(TVlnIndexFile& index, uint8_t* key);
int VlnIndexSeekPrior(TVlnIndexFile& index, uint8_t* key);
// Under the read lock.
int VlnIndexInsert(TVlnIndexFile& index, const uint8_t* key);
// Under the write lock.
int VlnIndexInsertFlagged(TVlnIndexFile& index, const uint8_t* key);
// A build's keys into the empty index: count keys, handed out by next in
// the tree's order, fill its nodes left to right (TVlnBTree::LoadSorted)
// under one lock (the write lock when writeLock) and one update of the entry
// count and status byte.  0, 1 when the index holds keys already (nothing
// changed), or a negative status.
int VlnIndexLoadSorted(TVlnIndexFile& index, int64_t count, const std::function<const uint8_t*()>& next,
                       bool writeLock);
// A flagged insert that may wait: the key is kept until the next operation
// on the index (any search, step, change, count, flush or close) or until
// the keys kept fill their room, and then goes in with the others in key
// order, each leaf reached once for all of its keys.  Only for keys nothing
// else reads before that, that cannot be present already (a record's key
// in an index that is not unique) and whose failure may surface later (a
// transaction's, whose commit then fails).  0, or a waiting insert's
// failure.
int VlnIndexInsertLater(TVlnIndexFile& index, const uint8_t* key);
// The waiting keys into the tree now: 0, or the failing insert's status.
int VlnIndexPutWaitingKeys(TVlnIndexFile& index);
int VlnIndexDelete(TVlnIndexFile& index, const uint8_t* key);
// Under the write lock, the entry of key (a record's) takes record number
// `to` where it stands, leaving the index as VlnIndexDelete of key and
// VlnIndexInsertFlagged of it with that number would: 0.  1 when nothing
// changed because the entry cannot be renumbered in place (the caller then
// deletes and inserts); a negative status on a failure.
int VlnIndexRenumber(TVlnIndexFile& index, const uint8_t* key, int32_t to);
