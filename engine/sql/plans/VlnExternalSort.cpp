// The budgeted external sort of fixed-length keys; see VlnExternalSort.h.
#include "engine/sql/plans/VlnExternalSort.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include "foundation/hvMergeSort.h"
#include "platform/hvLargeBlock.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

constexpr size_t kMaxWriteBuffer = 64 * 1024;
constexpr size_t kMaxFanIn = 64;
// Keys a read block holds at least; below that the merge would read the
// file in pieces too small to be worth a call.
constexpr size_t kMinBlockKeys = 16;
// What one key costs in a batch besides its bytes: its entry in the order
// and in the merge sort's second array; with images, the image and place
// in both of the merge sort's arrays (the order is made after them).
constexpr size_t kOrderBytesPerKey = 2 * sizeof(uint32_t);
constexpr size_t kImagedBytesPerKey = 4 * sizeof(uint32_t);
// A piece of the batch that is sorted on its own: its keys and their sort
// arrays about fill a processor's second-level cache.
constexpr size_t kPieceBytes = 1024 * 1024;
// How far ahead of a piece's next key its bytes are asked for in the merge.
constexpr size_t kPrefetchAhead = 256;
// The address sanitizer checks separate allocations only: chunks cut from
// one block would hide a key written past its chunk.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLargeBlocks = false;
#else
constexpr bool kLargeBlocks = true;
#endif

std::atomic<uint32_t> fileCounter{0};

// A tournament over count players (pieces or readers): player p's leaf is
// node count + p, node n's matches are nodes 2n and 2n + 1, each node
// 1..count-1 holds the player that lost there and node 0 the overall
// winner.  The winner's next key plays only the matches on its own way up,
// one compare per level, where a heap's sift asks two.  after(a, b): whether
// player a's current key goes after player b's.
template <class After>
uint32_t PlayFrom(std::vector<uint32_t>& losers, size_t node, const After& after) {
  const size_t count = losers.size();
  if (node >= count) return static_cast<uint32_t>(node - count);
  const uint32_t left = PlayFrom(losers, 2 * node, after);
  const uint32_t right = PlayFrom(losers, 2 * node + 1, after);
  const bool rightWins = after(left, right);
  losers[node] = rightWins ? left : right;
  return rightWins ? right : left;
}

template <class After>
void StartTournament(std::vector<uint32_t>& losers, size_t count, const After& after) {
  losers.assign(count, 0);
  if (count > 0) losers[0] = PlayFrom(losers, 1, after);
}

// The winner, moved on to its next key, plays its way up again.
template <class After>
void Replay(std::vector<uint32_t>& losers, const After& after) {
  uint32_t winner = losers[0];
  for (size_t node = (losers.size() + winner) / 2; node > 0; node /= 2)
    if (after(winner, losers[node])) std::swap(winner, losers[node]);
  losers[0] = winner;
}

}  // namespace

std::string VlnSortFilePath(const std::string& prefix) {
  return hvGetTempPath() + prefix + std::to_string(getpid()) + "_" + std::to_string(fileCounter++) + ".tmp";
}

TVlnExternalSort::TVlnExternalSort(int32_t keyLength, size_t memoryBudget, TKeyLess less, TKeyImage image)
    : keyLength_(keyLength < 1 ? 1 : keyLength),
      orderBytesPerKey_(image ? kImagedBytesPerKey : kOrderBytesPerKey),
      budget_(
          std::max(memoryBudget, 2 * (static_cast<size_t>(keyLength_) * 2 + orderBytesPerKey_) + kPieceBookkeeping)),
      less_(std::move(less)),
      image_(std::move(image)),
      imaged_(static_cast<bool>(image_)) {
  const size_t key = static_cast<size_t>(keyLength_);
  writeCapacity_ = std::max(key, std::min(kMaxWriteBuffer, budget_ / 8) / key * key);
  // One piece's place in the merge is set aside: a batch of one piece has
  // few keys and so little room for sort arrays to lend it.
  const size_t rest = budget_ > writeCapacity_ + kPieceBookkeeping ? budget_ - writeCapacity_ - kPieceBookkeeping : 0;
  batchCapacity_ = std::max<size_t>(2, rest / (key + orderBytesPerKey_));
  // Whole chunks only, so that the last one never reaches past the budget:
  // the batch is split into chunks of equal size.
  const size_t mostChunkKeys = std::max<size_t>(1, kMaxWriteBuffer / key);
  const size_t chunks = (batchCapacity_ + mostChunkKeys - 1) / mostChunkKeys;
  chunkKeys_ = std::max<size_t>(1, batchCapacity_ / chunks);
  batchCapacity_ = std::max<size_t>(2, chunkKeys_ * chunks);
  // Whole chunks, so that a piece's keys lie in as few blocks as can be.
  const size_t pieceChunks = std::max<size_t>(1, kPieceBytes / (chunkKeys_ * (key + orderBytesPerKey_)));
  pieceKeys_ = std::min(batchCapacity_, pieceChunks * chunkKeys_);
  // A piece's sort arrays and the images of the whole batch within the
  // batch's room for sort arrays (piece * 16 + batch * 4 <= batch * 16),
  // and the room the images leave free in the merge pays for its pieces.
  constexpr size_t kLeftPerKey = kImagedBytesPerKey - sizeof(uint32_t);
  keepImages_ = imaged_ && pieceKeys_ * kImagedBytesPerKey <= batchCapacity_ * kLeftPerKey &&
                pieceKeys_ * kLeftPerKey >= kPieceBookkeeping;
  // A chunk's images, then its keys; slots in a block lie at whole images.
  slotBytes_ = chunkKeys_ * (key + (keepImages_ ? sizeof(uint32_t) : 0));
  blockSlotBytes_ = (slotBytes_ + alignof(uint32_t) - 1) / alignof(uint32_t) * alignof(uint32_t);
  // Blocks where a full batch fills several after the chunks of its own,
  // and where the budget has room for the blocks' whole bytes besides a
  // piece's sort arrays, the merge of all pieces and the write buffer.
  slotsPerBlock_ = kHvLargeBlockBytes / blockSlotBytes_;
  const size_t slots = batchCapacity_ / chunkKeys_;
  if (kLargeBlocks && slotsPerBlock_ > 0 && slots > 3 * slotsPerBlock_) {
    const size_t blocks = (slots - slotsPerBlock_ + slotsPerBlock_ - 1) / slotsPerBlock_;
    const size_t pieces = (batchCapacity_ + pieceKeys_ - 1) / pieceKeys_;
    largeBlocks_ = slotsPerBlock_ * slotBytes_ + blocks * kHvLargeBlockBytes + pieceKeys_ * orderBytesPerKey_ +
                       pieces * kPieceBookkeeping + writeCapacity_ <=
                   budget_;
  }
}

TVlnExternalSort::~TVlnExternalSort() {
  for (uint8_t* block : blocks_) hvUnmapLargeBlock(block);
  if (handle_ >= 0) {
    hvFileClose(handle_);
    hvDeleteFile(path_);
  }
}

void TVlnExternalSort::Hold(std::ptrdiff_t bytes) {
  held_ = static_cast<size_t>(static_cast<std::ptrdiff_t>(held_) + bytes);
  peak_ = std::max(peak_, held_);
}

bool TVlnExternalSort::OpenFile() {
  if (handle_ >= 0) return true;
  path_ = VlnSortFilePath("vln_sort_");
  handle_ = hvFileCreate(path_);
  if (handle_ < 0) {
    path_.clear();
    failed_ = true;
    return false;
  }
  return true;
}

bool TVlnExternalSort::Add(const uint8_t* key) {
  if (failed_ || sorted_) return false;
  if (batchCount_ == batchCapacity_ && !SpillBatch()) return false;
  if (batchCount_ == chunks_.size() * chunkKeys_) AddChunk();
  std::memcpy(KeyAt(batchCount_++), key, static_cast<size_t>(keyLength_));
  ++added_;
  if (batchCount_ - sortedKeys_ == pieceKeys_) {
    SortPiece(sortedKeys_, batchCount_);
    sortedKeys_ = batchCount_;
  }
  return true;
}

void TVlnExternalSort::AddChunk() {
  uint8_t* slot = nullptr;
  if (largeBlocks_ && chunks_.size() >= slotsPerBlock_) {
    if (blockSlotsLeft_ == 0) {
      if (uint8_t* block = hvMapLargeBlock(true)) {
        blocks_.push_back(block);
        blockSlotsLeft_ = slotsPerBlock_;
        chunkBytesHeld_ += kHvLargeBlockBytes;
        Hold(static_cast<std::ptrdiff_t>(kHvLargeBlockBytes));
      }
    }
    if (blockSlotsLeft_ > 0) slot = blocks_.back() + (slotsPerBlock_ - blockSlotsLeft_--) * blockSlotBytes_;
  }
  if (!slot) {
    // Without a block the slot costs its own bytes only, within what the
    // block would have held.
    ownSlots_.emplace_back(new uint8_t[slotBytes_]);
    slot = ownSlots_.back().get();
    chunkBytesHeld_ += slotBytes_;
    Hold(static_cast<std::ptrdiff_t>(slotBytes_));
  }
  if (keepImages_) {
    imageChunks_.push_back(reinterpret_cast<uint32_t*>(slot));
    slot += chunkKeys_ * sizeof(uint32_t);
  }
  chunks_.push_back(slot);
}

void TVlnExternalSort::FreeChunks() {
  Hold(-static_cast<std::ptrdiff_t>(chunkBytesHeld_));
  chunkBytesHeld_ = 0;
  for (uint8_t* block : blocks_) hvUnmapLargeBlock(block);
  blocks_.clear();
  blockSlotsLeft_ = 0;
  ownSlots_.clear();
  chunks_.clear();
  imageChunks_.clear();
  batchCount_ = 0;
  sortedKeys_ = 0;
}

// By the images first, with a stable radix sort of their bytes (a pass
// per byte over the keys where a merge compares each key about log2(count)
// times), then each run of equal images by the keys themselves, stably:
// the order the merge sort of images and keys gives, in the same two
// arrays.
void TVlnExternalSort::SortImaged(std::vector<Imaged>& imaged) const {
  constexpr int kPasses = 4;
  constexpr size_t kDigits = 256;
  const size_t count = imaged.size();
  uint32_t starts[kPasses][kDigits] = {};
  for (const Imaged& entry : imaged)
    for (int pass = 0; pass < kPasses; ++pass) ++starts[pass][(entry.image >> (8 * pass)) & 0xFF];
  std::vector<Imaged> second(count);
  for (int pass = 0; pass < kPasses; ++pass) {
    uint32_t* start = starts[pass];
    // A byte all images share moves nothing.
    if (start[(imaged[0].image >> (8 * pass)) & 0xFF] == count) continue;
    uint32_t sum = 0;
    for (size_t d = 0; d < kDigits; ++d) sum += std::exchange(start[d], sum);
    for (const Imaged& entry : imaged) second[start[(entry.image >> (8 * pass)) & 0xFF]++] = entry;
    imaged.swap(second);
  }
  // Equal images keep their batch order from the radix sort.
  const auto secondGoesFirst = [&](const Imaged& earlier, const Imaged& later) {
    return less_(KeyAt(later.index), KeyAt(earlier.index));
  };
  for (size_t lo = 0; lo < count;) {
    size_t hi = lo + 1;
    while (hi < count && imaged[hi].image == imaged[lo].image) ++hi;
    if (hi - lo > 1) hvStableMergeSort(imaged.data() + lo, second.data() + lo, hi - lo, secondGoesFirst);
    lo = hi;
  }
}

void TVlnExternalSort::SortPiece(size_t begin, size_t end) {
  if (end < begin + 2) return;
  const size_t count = end - begin;
  // The piece's order: entry i names the key (from begin) that goes i-th.
  std::vector<uint32_t> order;
  if (image_) {
    // Images and places, and the radix and merge sorts' second array of
    // them; the order takes less once it replaces them.
    Hold(static_cast<std::ptrdiff_t>(count * kImagedBytesPerKey));
    {
      std::vector<Imaged> imaged(count);
      for (size_t i = 0; i < count; ++i) {
        imaged[i] = Imaged{image_(KeyAt(begin + i)), static_cast<uint32_t>(begin + i)};
        if (keepImages_) ImageAt(begin + i) = imaged[i].image;
      }
      const auto secondGoesFirst = [&](const Imaged& earlier, const Imaged& later) {
        return later.image != earlier.image ? later.image < earlier.image
                                            : less_(KeyAt(later.index), KeyAt(earlier.index));
      };
      size_t inOrder = 1;
      while (inOrder < count && !secondGoesFirst(imaged[inOrder - 1], imaged[inOrder])) ++inOrder;
      if (inOrder == count) {
        Hold(-static_cast<std::ptrdiff_t>(count * kImagedBytesPerKey));
        return;
      }
      SortImaged(imaged);
      order.resize(count);
      for (size_t i = 0; i < count; ++i) {
        order[i] = imaged[i].index - static_cast<uint32_t>(begin);
        if (keepImages_) ImageAt(begin + i) = imaged[i].image;
      }
    }
    Hold(-static_cast<std::ptrdiff_t>(count * (kImagedBytesPerKey - sizeof(uint32_t))));
  } else {
    // The order and the merge sort's own second array.
    Hold(static_cast<std::ptrdiff_t>(count * kOrderBytesPerKey));
    // Keys that came in order (rows read in an index of the sort key) stay
    // as they are: one compare per key instead of the merge's passes.  The
    // first key out of order ends the look.
    size_t inOrder = 1;
    while (inOrder < count && !less_(KeyAt(begin + inOrder), KeyAt(begin + inOrder - 1))) ++inOrder;
    if (inOrder == count) {
      Hold(-static_cast<std::ptrdiff_t>(count * kOrderBytesPerKey));
      return;
    }
    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    hvStableMergeSort(
        order, [&](uint32_t earlier, uint32_t later) { return less_(KeyAt(begin + later), KeyAt(begin + earlier)); });
    Hold(-static_cast<std::ptrdiff_t>(count * (kOrderBytesPerKey - sizeof(uint32_t))));
  }
  // The keys move into their places along the order's cycles, each once;
  // a place done points at itself.
  const size_t length = static_cast<size_t>(keyLength_);
  std::vector<uint8_t> held(length);
  for (size_t i = 0; i < count; ++i) {
    if (order[i] == i) continue;
    std::memcpy(held.data(), KeyAt(begin + i), length);
    size_t place = i;
    for (;;) {
      const size_t from = order[place];
      order[place] = static_cast<uint32_t>(place);
      if (from == i) {
        std::memcpy(KeyAt(begin + place), held.data(), length);
        break;
      }
      std::memcpy(KeyAt(begin + place), KeyAt(begin + from), length);
      place = from;
    }
  }
  Hold(-static_cast<std::ptrdiff_t>(count * sizeof(uint32_t)));
}

bool TVlnExternalSort::PieceAfterByKeys(uint32_t a, uint32_t b) const {
  const Piece& pa = pieces_[a];
  const Piece& pb = pieces_[b];
  if (pa.left == 0 || pb.left == 0) return pa.left == 0 && (pb.left != 0 || a > b);
  if (less_(pb.key, pa.key)) return true;
  return !less_(pa.key, pb.key) && a > b;
}

void TVlnExternalSort::StartBatchMerge() {
  SortPiece(sortedKeys_, batchCount_);
  sortedKeys_ = batchCount_;
  const size_t count = (batchCount_ + pieceKeys_ - 1) / pieceKeys_;
  pieces_.resize(count);
  Hold(static_cast<std::ptrdiff_t>(count * kPieceBookkeeping));
  for (size_t i = 0; i < count; ++i) {
    const size_t first = i * pieceKeys_;
    const size_t left = std::min(pieceKeys_, batchCount_ - first);
    const size_t chunk = first / chunkKeys_;
    const uint8_t* key = KeyAt(first);
    const uint32_t* kept = keepImages_ ? &ImageAt(first) : nullptr;
    pieces_[i] = Piece{key,
                       kept,
                       std::min(chunkKeys_ - first % chunkKeys_, left),
                       left,
                       static_cast<uint32_t>(chunk),
                       kept      ? *kept
                       : imaged_ ? image_(key)
                                 : 0u};
  }
  StartTournament(losers_, count, [this](uint32_t a, uint32_t b) { return PieceAfter(a, b); });
}

const uint8_t* TVlnExternalSort::NextOfBatch() {
  if (losers_.empty()) return nullptr;
  Piece& piece = pieces_[losers_[0]];
  if (piece.left == 0) return nullptr;
  const uint8_t* key = piece.key;
  if (--piece.left == 0) {
    piece.image = UINT32_MAX;
  } else {
    if (--piece.leftInChunk == 0) {
      ++piece.chunk;
      piece.key = chunks_[piece.chunk];
      if (keepImages_) piece.keptImage = imageChunks_[piece.chunk];
      piece.leftInChunk = std::min(chunkKeys_, piece.left);
    } else {
      piece.key += keyLength_;
      if (keepImages_) ++piece.keptImage;
      // Each piece is a stream of its own through a batch far larger than
      // the cache, more streams than the processor follows by itself.
      __builtin_prefetch(piece.key + kPrefetchAhead);
    }
    if (keepImages_)
      piece.image = *piece.keptImage;
    else if (imaged_)
      piece.image = image_(piece.key);
  }
  Replay(losers_, [this](uint32_t a, uint32_t b) { return PieceAfter(a, b); });
  return key;
}

void TVlnExternalSort::EndBatchMerge() {
  Hold(-static_cast<std::ptrdiff_t>(pieces_.size() * kPieceBookkeeping));
  pieces_.clear();
  losers_.clear();
}

bool TVlnExternalSort::WriteKeys(const uint8_t* keys, size_t count) {
  const size_t key = static_cast<size_t>(keyLength_);
  if (writeBuffer_.capacity() == 0) {
    writeBuffer_.reserve(writeCapacity_);
    Hold(static_cast<std::ptrdiff_t>(writeBuffer_.capacity()));
  }
  for (size_t i = 0; i < count; ++i) {
    if (writeBuffer_.size() + key > writeCapacity_ && !FlushWrite()) return false;
    writeBuffer_.insert(writeBuffer_.end(), keys + i * key, keys + (i + 1) * key);
    ++fileKeys_;
  }
  return true;
}

bool TVlnExternalSort::FlushWrite() {
  if (writeBuffer_.empty()) return true;
  if (!OpenFile()) return false;
  const int64_t bytes = static_cast<int64_t>(writeBuffer_.size());
  const int64_t keysInBuffer = bytes / keyLength_;
  const int64_t position = (fileKeys_ - keysInBuffer) * keyLength_;
  if (hvFileWrite(handle_, writeBuffer_.data(), position, static_cast<int32_t>(bytes)) != bytes) {
    failed_ = true;
    return false;
  }
  writeBuffer_.clear();
  return true;
}

bool TVlnExternalSort::SpillBatch() {
  if (!OpenFile()) return false;
  StartBatchMerge();
  const Run run{fileKeys_, static_cast<int64_t>(batchCount_)};
  bool written = true;
  while (const uint8_t* key = NextOfBatch())
    if (!(written = WriteKeys(key, 1))) break;
  written = written && FlushWrite();
  EndBatchMerge();
  if (!written) return false;
  runs_.push_back(run);
  ++runsWritten_;
  batchCount_ = 0;
  sortedKeys_ = 0;
  return true;
}

bool TVlnExternalSort::Refill(Reader& reader) {
  const size_t key = static_cast<size_t>(keyLength_);
  const int64_t left = reader.run.count - reader.next;
  const size_t blockKeys = reader.block.size() / key;
  const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(blockKeys)));
  reader.position = 0;
  reader.filled = n;
  if (n == 0) return true;
  const int64_t position = (reader.run.offset + reader.next) * keyLength_;
  const int32_t bytes = static_cast<int32_t>(n * key);
  if (hvFileRead(handle_, reader.block.data(), position, bytes) != bytes) {
    failed_ = true;
    reader.filled = 0;
    return false;
  }
  reader.next += static_cast<int64_t>(n);
  NoteImage(reader);
  return true;
}

void TVlnExternalSort::NoteImage(Reader& reader) const {
  if (image_ && reader.position < reader.filled)
    reader.image = image_(reader.block.data() + reader.position * static_cast<size_t>(keyLength_));
}

bool TVlnExternalSort::OpenReaders(size_t count) {
  const size_t key = static_cast<size_t>(keyLength_);
  const size_t available = budget_ - std::min(budget_, writeBuffer_.capacity());
  const size_t blockKeys = std::max<size_t>(1, available / (count * key));
  readers_.clear();
  readerLosers_.clear();
  readers_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    Reader& r = readers_[i];
    r.run = runs_.front();
    runs_.pop_front();
    r.block.resize(blockKeys * key);
    Hold(static_cast<std::ptrdiff_t>(r.block.size()));
    if (!Refill(r)) return false;
  }
  StartTournament(readerLosers_, count, [this](uint32_t a, uint32_t b) { return ReaderAfter(a, b); });
  return true;
}

bool TVlnExternalSort::ReaderAfter(uint32_t a, uint32_t b) const {
  const Reader& ra = readers_[a];
  const Reader& rb = readers_[b];
  const bool aDone = ra.position >= ra.filled;
  const bool bDone = rb.position >= rb.filled;
  if (aDone || bDone) return aDone && (!bDone || a > b);
  // Different images order their keys; equal ones leave it to the keys.
  if (image_ && ra.image != rb.image) return ra.image > rb.image;
  const size_t key = static_cast<size_t>(keyLength_);
  const uint8_t* ka = ra.block.data() + ra.position * key;
  const uint8_t* kb = rb.block.data() + rb.position * key;
  if (less_(kb, ka)) return true;
  return !less_(ka, kb) && a > b;
}

bool TVlnExternalSort::MergeToRun(size_t count, Run& merged) {
  if (!OpenReaders(count)) return false;
  merged = Run{fileKeys_, 0};
  for (const Reader& r : readers_) merged.count += r.run.count;
  std::vector<uint8_t> current(static_cast<size_t>(keyLength_));
  while (ReadNext(current.data()))
    if (!WriteKeys(current.data(), 1)) return false;
  if (failed_ || !FlushWrite()) return false;
  for (Reader& r : readers_) Hold(-static_cast<std::ptrdiff_t>(r.block.size()));
  readers_.clear();
  readerLosers_.clear();
  return true;
}

bool TVlnExternalSort::Sort() {
  if (failed_) return false;
  if (sorted_) return true;
  if (runs_.empty()) {
    StartBatchMerge();
    sorted_ = true;
    return true;
  }
  if (batchCount_ > 0 && !SpillBatch()) return false;
  FreeChunks();
  sorted_ = true;  // ReadNext serves the intermediate merges too
  const size_t key = static_cast<size_t>(keyLength_);
  const size_t forReaders = budget_ - std::min(budget_, writeCapacity_);
  const size_t fanIn = std::clamp<size_t>(forReaders / (key * kMinBlockKeys), 2, kMaxFanIn);
  // Whole passes over consecutive groups keep equal keys in the order
  // they were added.
  while (runs_.size() > fanIn) {
    std::deque<Run> next;
    while (!runs_.empty()) {
      Run merged;
      if (!MergeToRun(std::min(fanIn, runs_.size()), merged)) return false;
      next.push_back(merged);
    }
    runs_.swap(next);
  }
  Hold(-static_cast<std::ptrdiff_t>(writeBuffer_.capacity()));
  std::vector<uint8_t>().swap(writeBuffer_);
  return OpenReaders(runs_.size());
}

bool TVlnExternalSort::ReadNext(uint8_t* key) {
  if (!sorted_ || failed_) return false;
  const size_t length = static_cast<size_t>(keyLength_);
  if (runsWritten_ == 0) {
    const uint8_t* next = NextOfBatch();
    if (!next) return false;
    std::memcpy(key, next, length);
    return true;
  }
  if (readerLosers_.empty()) return false;
  Reader& r = readers_[readerLosers_[0]];
  if (r.position >= r.filled) return false;
  std::memcpy(key, r.block.data() + r.position * length, length);
  if (++r.position < r.filled) {
    NoteImage(r);
  } else if (r.next < r.run.count && !Refill(r)) {
    return false;
  }
  Replay(readerLosers_, [this](uint32_t a, uint32_t b) { return ReaderAfter(a, b); });
  return true;
}
