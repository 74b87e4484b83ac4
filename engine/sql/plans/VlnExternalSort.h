// Sorting fixed-length keys within a memory budget: keys are gathered in
// memory until the budget is used, then each full batch is sorted and
// written as a run to a temporary file; reading merges the runs.  A sort
// that fits in memory never touches a file.
//
// A batch is sorted in pieces about the size of a processor's cache, each
// as soon as it is full (its keys are still in the cache then), in place;
// the batch's pieces are then merged, into the file or, for a sort that
// stays in memory, as the keys are read.  Either way the keys are read
// front to back: a sort of the whole batch through an order would fetch
// each key from anywhere in it.
//
// A batch of many chunks takes them, past its first block's worth, from
// blocks of 2 MiB that the kernel may back with large pages: fresh memory
// faults in a 4 KiB page at a time, which costs a sort in memory more than
// its compares.  A batch too small to fill a block keeps to chunks of its
// own.
//
// Invariants:
// - The bytes this sorter holds (key batch, sort index, write buffer, read
//   blocks) never exceed the budget given at creation, whatever the number
//   of keys; PeakBytes is the most it held at once.  A budget too small for
//   two keys of a batch and their place in its merge is raised to that.
// - Keys come back in the caller's order; keys the order does not tell
//   apart keep the order they were added in.
// - The temporary file is deleted when the sorter goes; a failing file
//   (no room, no temporary directory) ends the sort with Failed() set,
//   never with a partial result handed out as complete.
//
// A key may carry bytes after the part its order reads (a row's image):
// they go through the runs with it, so the sorted keys give them back in
// order without a look elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A new name for a sort's temporary file: in the temporary directory,
// starting with the prefix, unique within the machine.
std::string VlnSortFilePath(const std::string& prefix);

class TVlnExternalSort {
 public:
  // Whether key a goes before key b.
  using TKeyLess = std::function<bool(const uint8_t* a, const uint8_t* b)>;
  // An image of a key that never orders two keys against TKeyLess: keys of
  // different images sort as their images; equal images leave the order to
  // TKeyLess.  Made once per key, it spares most sorts the key compare.
  using TKeyImage = std::function<uint32_t(const uint8_t* key)>;

  // Without an image every compare is the key compare.
  TVlnExternalSort(int32_t keyLength, size_t memoryBudget, TKeyLess less, TKeyImage image = nullptr);
  ~TVlnExternalSort();
  TVlnExternalSort(const TVlnExternalSort&) = delete;
  TVlnExternalSort& operator=(const TVlnExternalSort&) = delete;

  // False when the temporary file failed.
  bool Add(const uint8_t* key);
  // Ends adding; false when the temporary file failed.
  bool Sort();
  // The next key in order; false past the last one or on failure.
  bool ReadNext(uint8_t* key);

  bool Failed() const { return failed_; }
  int64_t KeyCount() const { return added_; }
  size_t PeakBytes() const { return peak_; }
  size_t Budget() const { return budget_; }
  // Runs written to the temporary file (0: the sort stayed in memory).
  int RunCount() const { return runsWritten_; }
  const std::string& FilePath() const { return path_; }

 private:
  struct Run {
    int64_t offset = 0;  // in keys
    int64_t count = 0;
  };
  struct Reader {
    Run run;
    int64_t next = 0;  // keys of the run read into blocks so far
    std::vector<uint8_t> block;
    size_t position = 0, filled = 0;  // in keys
    uint32_t image = 0;               // the current key's, with images
  };

  void Hold(std::ptrdiff_t bytes);
  bool OpenFile();
  // Sorts the batch's keys [begin, end) in place, stably.
  void SortPiece(size_t begin, size_t end);
  // Sorts the batch's last piece and starts the merge of its pieces.
  void StartBatchMerge();
  // The batch's next key in order, nullptr past its last.
  const uint8_t* NextOfBatch();
  void EndBatchMerge();
  bool WriteKeys(const uint8_t* keys, size_t count);
  bool FlushWrite();
  bool SpillBatch();
  uint8_t* KeyAt(size_t i) const {
    return chunks_[i / chunkKeys_] + (i % chunkKeys_) * static_cast<size_t>(keyLength_);
  }
  uint32_t& ImageAt(size_t i) const { return imageChunks_[i / chunkKeys_][i % chunkKeys_]; }
  // Room for the batch's next chunk of keys (and of their images).
  void AddChunk();
  void FreeChunks();
  bool Refill(Reader& reader);
  // Takes the image of the reader's current key, once per key: the merge
  // then compares images and asks for the key compare only on a tie.
  void NoteImage(Reader& reader) const;
  // Merges the first `count` queued runs into one new run at the file's end.
  bool MergeToRun(size_t count, Run& merged);
  bool OpenReaders(size_t count);
  // Whether reader a's current key comes after reader b's (the later run
  // after on a tie; a reader that is done after every other).
  bool ReaderAfter(uint32_t a, uint32_t b) const;

  // A key's image beside its place in the batch, as the batch's sort
  // orders them.
  struct Imaged {
    uint32_t image;
    uint32_t index;
  };
  void SortImaged(std::vector<Imaged>& imaged) const;
  // A sorted piece of the batch while its pieces are merged: the next key
  // (and its kept image, where images are kept), the keys left of the
  // piece in that key's chunk and in all, and the chunk.
  struct Piece {
    const uint8_t* key;
    const uint32_t* keptImage;
    size_t leftInChunk;
    size_t left;
    uint32_t chunk;
    uint32_t image;
  };
  // Whether piece a's current key comes after piece b's (the later piece
  // after on a tie; a piece that has run out after every other).  Keys of
  // different images are told apart here, without a call: a piece that
  // has run out takes the last image, so only a tie asks whether it has.
  bool PieceAfter(uint32_t a, uint32_t b) const {
    const Piece& pa = pieces_[a];
    const Piece& pb = pieces_[b];
    if (imaged_ && pa.image != pb.image) return pa.image > pb.image;
    return PieceAfterByKeys(a, b);
  }
  bool PieceAfterByKeys(uint32_t a, uint32_t b) const;
  // What a piece costs in the merge: its place and its node in the tree.
  // The sort arrays the batch's keys no longer need while it merges pay
  // for pieces of a few keys and more.
  static constexpr size_t kPieceBookkeeping = sizeof(Piece) + sizeof(uint32_t);

  const int32_t keyLength_;
  // What one key costs in a batch besides its bytes: its entries in the
  // sort's arrays.
  const size_t orderBytesPerKey_;
  const size_t budget_;
  TKeyLess less_;
  TKeyImage image_;
  const bool imaged_;
  // Whether each batch key's image is kept beside it (in sorted order once
  // its piece is sorted), so that the merge of the pieces reads it instead
  // of making it again.  Only where the batch is a few pieces at least:
  // the sort arrays of one piece, which the batch's room per key allows
  // for, then leave room for the images of all.
  bool keepImages_ = false;
  size_t batchCapacity_;  // keys
  size_t writeCapacity_;  // bytes
  // The batch lives in chunks so that it grows without copying (a copy
  // would hold old and new block at once).
  size_t chunkKeys_;
  std::vector<uint8_t*> chunks_;
  std::vector<uint32_t*> imageChunks_;  // beside chunks_, where images are kept
  // A chunk's keys and images lie in one slot of this many bytes: a slot of
  // its own for each of the batch's first chunks, then slots cut from large
  // blocks where largeBlocks_ (each block's bytes held whole, from when it
  // is made).
  size_t slotBytes_;
  size_t blockSlotBytes_;  // a slot's bytes and the alignment after it
  bool largeBlocks_ = false;
  size_t slotsPerBlock_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> ownSlots_;
  std::vector<uint8_t*> blocks_;
  size_t blockSlotsLeft_ = 0;
  size_t chunkBytesHeld_ = 0;
  size_t batchCount_ = 0;
  // Keys per piece (whole chunks), and the keys of the batch that lie in
  // sorted pieces.
  size_t pieceKeys_;
  size_t sortedKeys_ = 0;
  std::vector<Piece> pieces_;
  // The merge's tournament over the pieces: node 0 the piece whose key
  // comes next, each other node the piece that lost the match there.
  std::vector<uint32_t> losers_;
  std::vector<uint8_t> writeBuffer_;
  int64_t fileKeys_ = 0;    // keys in the file
  int64_t writeStart_ = 0;  // key offset of the write buffer's first key
  std::deque<Run> runs_;
  std::vector<Reader> readers_;
  // The tournament over the readers, laid out as the one over the pieces.
  std::vector<uint32_t> readerLosers_;
  std::string path_;
  int32_t handle_ = -1;
  bool sorted_ = false;
  bool failed_ = false;
  int runsWritten_ = 0;
  int64_t added_ = 0;
  size_t held_ = 0, peak_ = 0;
};
