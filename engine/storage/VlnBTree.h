// The paged B-tree under every table index and full-text index: fixed-length
// keys in ascending order, one node per page, reached only through a client
// storage of the page manager.  It knows nothing of what a key means; the
// owner gives the key length and a compare, and keeps its own header in the
// user area of the header page.
//
// File format (all integers little-endian).  Page 0 is the header page, pages
// 1 to page count are nodes, page 1 is always the root.  Two generations,
// chosen by the owning table's level:
//
//   Levels 4 and 5 (32-bit page numbers):
//     header  0 u32 magic 0x00E537AF      4 u16 level      6 u32 node size
//            10 u16 key length           12 u16 entry size (key length + 4)
//            14 u16 height (0 = empty)   16 u32 page count (highest node page)
//            20 u16 half h               22 u16 maximum entries (2h)
//            24 u32 free-list head       28 u16 (not written)   30.. user area
//     node    0 u32 leftmost child        4 u16 entry count n
//             6 .. n entries of (u32 child page, key)
//
//   Levels 1 to 3 (16-bit page numbers, no magic, no level):
//     header  0 u16 node size    2 u16 key length   4 u16 entry size (key + 2)
//             6 u16 height       8 u16 page count  10 u16 half h
//            12 u16 maximum     14.. user area
//            node size - 2: u16 free-list head (level 3; levels 1 and 2 keep
//            no free list and write 0 there)
//     node    0 u16 leftmost child   2 u16 entry count   4 .. entries of
//             (u16 child page, key)
//
// Child k of a node: k = 1 the leftmost child, k >= 2 the child of entry
// k - 1; every key of child k sorts after key k - 1 and before key k.  Leaves
// have child 0 everywhere.  h = ((node size - node header) div entry size)
// div 2; every node but the root holds h to 2h entries; all leaves lie at the
// same depth.  A freed page has count 0 and, in its leftmost-child field, the
// negated page number of the previous free-list head.  Bytes after a node's
// last entry are stale.
//
// Nothing read from the file is trusted: the header is checked when the tree
// opens and before every operation, every node's count against the maximum,
// every child against the page count, every node's used bytes against the
// file's real size (a cut file reads as zeros past its end), and walks over
// the whole tree stop after page-count nodes, so a damaged file ends an
// operation with a status (never a crash or an endless walk).  A node an
// operation reaches on its way down is checked whole once after its page
// was read (the page's tile remembers it): only the root may be empty, a
// leaf's children are all 0 and an inner node's all pages of the tree, its
// keys ascend strictly and pass the owner's key check.  Zeros in a node
// (a page or part of one that never reached the disk) fail one of these,
// unless they make a key that still fits its place.
//
// A step to the next or prior key goes on from the leaf where the previous
// read ended, when that page still is a leaf holding the key there (checked
// against its bytes, so changes by anyone in between are safe); otherwise,
// and at a leaf's edge, it searches from the root.  While the header page's
// tile is still the one read (no other process's change made it stale) and
// its height, page count and free-list head are those of the last operation,
// the step reads neither the header nor anything through the page manager:
// only the bytes of the two tiles the tree keeps pinned.  Any change of the
// tree's shape (a split or merge, a page taken or freed, a cleared tree)
// changes one of those fields; a change inside the leaf shows in its bytes.
//
// Operations return 0 (done), 1 (not found, no further key, already present)
// or 2 (failure, Status() says why: 1 a node is corrupt, 2 a page cannot be
// loaded, 3 a write or resize failed, 98 a bad node size, 171 no page left).
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnClientStorage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvObject.h"

// Answers true exactly when key a sorts strictly before key b.  The flag is
// the tree's one byte the owner may change while comparing.
using TVlnBTreeCompare = bool (*)(void* compareData, const uint8_t* a, const uint8_t* b, void* context,
                                  uint8_t& flag);
// Answers true exactly when count keys laid out stride bytes apart from
// first ascend strictly in the compare's order: a node's keys in one call
// where a compare per pair would cost its calls.
using TVlnBTreeAscending = bool (*)(void* compareData, const uint8_t* first, int32_t count, int32_t stride,
                                    void* context);
// Of count keys laid out stride bytes apart from first, in ascending order,
// the number that do not sort after key; found when one of them equals it.
// Its compares are the compare's, made on the same pairs in the same turn
// as a binary search by the compare (the flag ends as theirs would leave
// it): a node's search in one call where a compare per probe would cost
// its calls.
using TVlnBTreeSearch = int32_t (*)(void* compareData, const uint8_t* first, int32_t count, int32_t stride,
                                    const uint8_t* key, void* context, uint8_t& flag, bool& found);
// Answers false for a key that no stored entry can hold (the owner's
// knowledge: an index key's record number is never 0).
using TVlnBTreeKeyCheck = bool (*)(const uint8_t* key);

class TVlnBTree : public TObject {
 public:
  static constexpr int kMaxHeight = 30;
  static constexpr uint32_t kMagic = 0x00E537AF;

  // The tree owns the storage.
  explicit TVlnBTree(std::unique_ptr<TVlnClientStorage> storage);
  ~TVlnBTree() override;
  TVlnBTree(const TVlnBTree&) = delete;
  TVlnBTree& operator=(const TVlnBTree&) = delete;

  int16_t Level() const { return level_; }
  void SetLevel(int16_t level) { level_ = level; }

  // The node size to create a tree with for this level and key length.
  int32_t CalcNodeSize(uint16_t keyLength, int64_t expectedEntries) const;
  // Status: 0, 98 (node size or level unusable), 3 (file not created).
  int16_t CreateFile(const std::string& fileName, int32_t nodeSize, uint16_t keyLength);
  // 0, or -2 when the file is missing, cannot be opened, fails the header
  // checks or is shorter than its pages; the tree is closed again then.
  int16_t OpenFile(const std::string& fileName, bool readOnly, bool exclusive);
  // For a rebuild: opens a file for writing on the header's fixed fields
  // (magic, level, node size, key length, entry size, half, maximum) alone
  // and empties the tree in it (height, page count and free-list head 0).
  // Its height, page count, free list and nodes are not read: a flush cut
  // short may have left them naming pages that never reached the disk.
  // 0 or -2, as OpenFile.
  int16_t OpenFileEmptied(const std::string& fileName, bool exclusive);
  int16_t Close();
  // Flushes, then fits the file to page count + 1 pages.  The status.  After
  // an insert or delete failed halfway (a damaged node, a page that could not
  // be read) nothing is written: the status of that failure is returned until
  // the changes are discarded, the tree is cleared or closed.
  int16_t Commit();
  void Clear();
  // The ascending check and the search are optional: without them, a node's
  // order is checked and searched by the compare, pair by pair.
  void SetCompare(void* context, TVlnBTreeCompare compare, void* compareData, TVlnBTreeAscending ascending = nullptr,
                  TVlnBTreeSearch search = nullptr);
  void SetKeyCheck(TVlnBTreeKeyCheck check) { keyCheck_ = check; }
  uint8_t& CompareFlag() { return compareFlag_; }

  int FindKey(uint8_t* key);
  // NextKey's or PriorKey's step (after: the next key) when the key the
  // last read answered and its neighbour lie in the leaf that read ended in
  // and neither the header nor that leaf needs the page manager: answered
  // from the bytes of the tiles the tree keeps pinned, with no lock, no read
  // and no compare.  False, with nothing changed, when only NextKey or
  // PriorKey can answer.  An owner that steps in a loop under its own lock
  // asks here first and saves the operation's set-up.
  bool StepInPlace(uint8_t* key, bool after);
  int NextKey(uint8_t* key);
  int PriorKey(uint8_t* key);
  int FirstKey(uint8_t* key);
  int LastKey(uint8_t* key);
  int Insert(const uint8_t* key);
  int Delete(const uint8_t* key);
  // The entry of oldKey takes newKey where it stands, when that leaves the
  // tree byte for byte as a Delete of the one and an Insert of the other
  // would: oldKey in a leaf that keeps at least half its entries without it
  // (or in the root), newKey sorting strictly between oldKey's neighbours.
  // The compare flag comes out as that Insert leaves it.  0 done, 1 nothing
  // changed (oldKey missing, or not so placed), 2 failure.
  int ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey);
  // A build's keys into an empty tree: count keys that next hands out in
  // strictly ascending order fill the nodes left to right, level by level,
  // the root in page 1 and every other node holding h to 2h entries, as
  // evenly as their number allows.  The tree's height is written last: a
  // load cut short leaves an empty tree.  The compare flag comes out as
  // inserts of the same keys would leave it (cleared when neighbours have
  // equal key values).  A cache that asks for a spill has the pages written
  // so far flushed.  0 done, 1 nothing changed (the tree not empty),
  // 2 failure (171 when the pages run out, 1 when the keys do not ascend).
  int LoadSorted(int64_t count, const std::function<const uint8_t*()>& next);
  // Every entry in key order; out-of-order counts entries whose predecessor
  // does not sort strictly before them (nodes are checked here without
  // their key order).  0, or 2 when the walk failed.
  int CountEntries(int64_t& total, int64_t& outOfOrder);
  // 1-based position of a key in key order (estimated above 1,000 pages);
  // 0 for a tree without pages.
  int64_t KeyPosition(const uint8_t* key);

  int32_t Height();
  int32_t PageCount();
  int64_t Capacity() const;
  int64_t FileSize() const;
  bool IsOpen() const { return storage_->IsOpen() && headerSite_ != nullptr; }
  int16_t Status() const { return status_; }
  int32_t NodeSize() const { return nodeSize_; }
  uint16_t KeyLength() const { return keyLength_; }
  int16_t Half() const { return half_; }
  int16_t MaxEntries() const { return maximum_; }
  int32_t PageLimit() const;
  TVlnClientStorage& Storage() { return *storage_; }

  // The user area of the header page; offsets count from its start.
  // 0, or 2 when the header page cannot be reached.
  int ReadHeaderBytes(int32_t offset, void* buffer, int32_t count);
  int WriteHeaderBytes(int32_t offset, const void* buffer, int32_t count);

  void DiscardChanges() {
    storage_->DiscardChanges();
    failedChange_ = 0;
  }
  void ReleaseTiles() { storage_->ReleaseTiles(); }
  void ReopenFile() { storage_->ReopenFile(); }

 private:
  struct Fault {
    int16_t status;
  };
  struct PathSlot {
    int32_t page = 0;
    std::unique_ptr<TVlnStoragePageSite> site;
  };
  using Entry = std::vector<uint8_t>;  // 32-bit child, then the key

  int16_t Open(const std::string& fileName, bool readOnly, bool exclusive, bool emptied);

  bool WideFormat() const { return level_ >= 4; }
  // A page number or count in a node or the header: 32-bit in the wide
  // format, a signed 16-bit word before it.
  int32_t ReadNumber(const uint8_t* bytes, int32_t pos) const {
    return WideFormat() ? ThvMemory::ReadInteger(bytes, pos) : static_cast<int16_t>(ThvMemory::ReadWord(bytes, pos));
  }
  int32_t ChildSize() const { return WideFormat() ? 4 : 2; }
  int32_t NodeHeaderSize() const { return WideFormat() ? 6 : 4; }
  int32_t MaxNodeSize() const { return WideFormat() ? 16777216 : 16384; }
  int32_t UserAreaOffset() const { return WideFormat() ? 30 : 14; }
  void SetLayout();

  // Runs one operation; `changes` marks those that may have changed nodes
  // before they failed.
  template <typename F>
  int Run(F body, bool changes = false);
  [[noreturn]] static void Corrupt() { throw Fault{1}; }
  void ReleasePath();
  void AllocateBuffers();

  // Header fields, through the header site.
  void LoadHeader();
  // The page's first byte while the tile the site pins is still current,
  // else nullptr: never relocates and never takes the page manager's lock,
  // so a page stood on before costs a load to look at.
  static const uint8_t* CurrentBytes(const TVlnStoragePageSite& site);
  // The header page's fields still read as this tree last loaded or wrote
  // them, seen in the bytes of its pinned tile while that tile is current.
  bool HeaderUnchanged() const;
  // The last read ended in a leaf and the header is as it was then.
  bool InCurrentLeaf() const;
  // The first key of the leaf the last descent ended on, and the count,
  // while its tile is current and checked and the page still is a leaf;
  // else nullptr.  No lock, no read.
  const uint8_t* LeafKeys(int32_t& count);
  // A search whose key sorts strictly inside the current leaf, answered
  // there without a descent; false when it needs one.
  bool FindInCurrentLeaf(uint8_t* key);
  void WriteHeight(int32_t h);
  void WritePageCount(int32_t n);
  void WriteFreeHead(int32_t page);
  int32_t ReadHeaderInt(int32_t pos, bool wide);
  void WriteHeaderInt(int32_t pos, bool wide, int32_t value);

  // Nodes.  Slot 0 is scratch, slots 1..height follow the last descent.
  TVlnStoragePageSite& Site(int slot);
  // A node of the given level (1 the root); level 0 for a page whose
  // contents the caller does not use as a node (a free page, one about to
  // be freed).
  void LoadNode(int slot, int32_t page, int level);
  // An insert's place from the leaf the last descent ended on, without a
  // descent: only when the key sorts strictly between the leaf's first and
  // last keys (the keys of a leaf are neighbours in the whole tree's order,
  // so its place is there whatever changed elsewhere) and the leaf has room
  // (no split needs the nodes above it).  readPos, where the last read
  // ended in that leaf, is tried first: between its key and the one before
  // it the place needs no search.  False when a descent must find it.
  bool PlaceInLastLeaf(const uint8_t* key, int32_t readPos, int32_t& pos, bool& found);
  // The keys and count of the tree's last leaf, when the path of the last
  // descent still runs from the root along the last children to it, every
  // node on it in the tile its site pins and checked since it was read;
  // else nullptr.  No lock, no read, no compare.
  const uint8_t* RightmostLeafKeys(int32_t& count);
  // The bytes of the node in path slot `l` when the slot still stands on
  // `page` in a tile its site pins, checked since it was read, with 1 to
  // maximum entries (`count`) and a leftmost child exactly when it is not
  // the leaf level; else null.
  const uint8_t* CheckedPathNode(int l, int32_t page, int32_t& count);
  // An insert's place when the key sorts after the tree's last key: the end
  // of the last leaf, whose path is then in the slots as a descent leaves
  // it.  False when a descent must find the place.
  bool PlaceAfterLast(const uint8_t* key, int32_t& pos);
  // An insert's place on the path the last descent took (a lookup's just
  // before), when that path still leads to the key: every node on it in the
  // tile its site pins and checked since it was read, and on every level the
  // key strictly between the keys around the position taken there, the
  // child below that position the next node of the path.  A descent would
  // take this very path now, whatever changed in between (by this tree
  // object, another one or another process), so the place needs no search
  // and a split has the nodes above the leaf in the slots.  Two compares a
  // level, no lock, no read.  False when a descent must find the place.
  bool PlaceOnLastPath(const uint8_t* key, int32_t& pos);
  void LoadNode(int slot, int32_t page) { LoadNode(slot, page, slot); }
  void CheckNode(int slot, int32_t page, int level);
  // The bit of the node's page in its tile's checked pages; 0 when the tile
  // holds too many pages to remember them all.
  uint64_t CheckedBit(int slot);
  // Notes the node in the slot as checked: one this tree has just written
  // whole and sound.
  void MarkChecked(int slot);
  void LoadNewNode(int slot, int32_t page);
  void CheckNodeInFile(int32_t page, int32_t count);
  int32_t Count(int slot);
  void SetCount(int slot, int32_t n);
  int32_t Leftmost(int slot);
  void SetLeftmost(int slot, int32_t page);
  int32_t Child(int slot, int32_t k);  // checked against the page count
  int32_t EntryOffset(int32_t i) const { return firstEntryPos_ + (i - 1) * entrySize_; }
  // The child of a node's bytes before entry `i` (0: the leftmost child).
  int32_t ChildAt(const uint8_t* node, int32_t i) const { return ReadNumber(node, i == 0 ? 0 : EntryOffset(i)); }
  const uint8_t* KeyAt(int slot, int32_t i);
  void ReadEntry(int slot, int32_t i, Entry& e);
  void WriteEntry(int slot, int32_t i, const Entry& e);
  void SetEntryKey(int slot, int32_t i, const uint8_t* key);
  void RemoveEntry(int slot, int32_t i);
  static int32_t EntryChild(const Entry& e);
  static void SetEntryChild(Entry& e, int32_t page);
  const uint8_t* EntryKey(const Entry& e) const { return e.data() + 4; }

  bool Less(const uint8_t* a, const uint8_t* b);
  // Whether count keys laid out one entry apart from first ascend strictly.
  bool Ascending(const uint8_t* first, int32_t count);
  // Number of keys of the node not above key; found when one equals it.
  int32_t Search(int slot, const uint8_t* key, bool& found);
  // The same over n keys laid out one entry apart from `keys`.
  int32_t SearchKeys(const uint8_t* keys, int32_t n, const uint8_t* key, bool& found);
  // 0 found (level, pos), 1 not found (leaf level and pos; level 0 when
  // empty).
  int SearchPath(const uint8_t* key, int& level, int32_t& pos);
  // FindKey's answer when the search key sorts after every key of the leaf
  // its descent ended on (at `level`; key holds that leaf's last key).
  int NextAbovePath(int level, uint8_t* key);
  void CopyKey(int slot, int32_t i, uint8_t* key);
  void StepKey(int slot, int32_t i, uint8_t* key, bool after);
  // Down from (slot's child page) to the leaf along first / last children.
  // Steps from the key at `from` of the leaf the last search ended on, when
  // that leaf still holds this key there and a neighbour on that side: no
  // descent from the root.  False when the caller must search.
  bool StepInLeaf(uint8_t* key, int32_t from, bool after);
  void DescendFirst(int fromLevel, int32_t page);
  void DescendLast(int fromLevel, int32_t page);

  bool PagesAvailable(int32_t needed);
  int32_t AllocPage();
  void FreePage(int32_t page);
  void Split(int level, int32_t pos, Entry& e, int32_t newPage, Entry& median);

  // In-order walk; visit returns false to stop.  Returns normally or throws.
  template <typename V>
  void Walk(V visit);

  std::unique_ptr<TVlnClientStorage> storage_;
  std::unique_ptr<TVlnStoragePageSite> headerSite_;
  int16_t level_ = 5;
  int16_t status_ = 0;
  int32_t nodeSize_ = 0;
  uint16_t keyLength_ = 0;
  uint16_t entrySize_ = 0;
  int16_t half_ = 0;
  int16_t maximum_ = 0;
  int32_t heightPos_ = 14, pageCountPos_ = 16, freeHeadPos_ = 24;
  int32_t countPos_ = 4, firstEntryPos_ = 6;
  // The header's values as read at the start of the current operation.
  int32_t height_ = 0, pageCount_ = 0, freeHead_ = 0;
  uint8_t compareFlag_ = 0;
  int16_t failedChange_ = 0;  // status of a change that failed halfway
  bool countingDisorder_ = false;  // CountEntries: node checks leave the key order to the walk
  Entry entryA_, entryB_, entryC_;
  TVlnBTreeCompare compare_ = nullptr;
  TVlnBTreeAscending ascending_ = nullptr;
  TVlnBTreeSearch search_ = nullptr;
  TVlnBTreeKeyCheck keyCheck_ = nullptr;
  void* compareData_ = nullptr;
  void* context_ = nullptr;
  std::array<PathSlot, kMaxHeight + 1> path_;
  // The nodes of the descent before the last one, level by level: a search
  // whose slot stands on another page looks here before it loads the page,
  // so that descents taking turns between two places of the tree (a
  // record's delete and the renumbering of the record that fills its gap)
  // both read their paths in place.  A slot changes places with path_'s,
  // under the same checks as path_'s own.
  std::array<PathSlot, kMaxHeight + 1> formerPath_;
  // The search's position in each node of the last descent (SearchPath).
  std::array<int32_t, kMaxHeight + 1> pathPos_{};
  // Where the key the last read operation answered stands in the leaf of
  // path_[height]; 0 when it did not end in a leaf (any operation clears it).
  int32_t leafPos_ = 0;
  // The last operation was a lookup whose descent left its path in the
  // slots and pathPos_ (any operation clears it).
  bool lookupPath_ = false;
  // Bytes the file was last seen to hold, and the first page this tree took
  // since it opened (pages from there on may exist only in the cache).
  int64_t fileBytes_ = 0;
  int32_t freshFrom_ = INT32_MAX;
};
