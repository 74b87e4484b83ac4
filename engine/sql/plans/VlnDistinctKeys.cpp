// Row keys and their counts in memory; see VlnDistinctKeys.h.
#include "engine/sql/plans/VlnDistinctKeys.h"

#include <algorithm>
#include <cstring>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/storage/VlnDataFileFormat.h"

namespace {

// A set node's own bytes beside the key it points to (tree links, colour,
// the pointer, the allocator's header), counted against the budget.
constexpr size_t kNodeBytes = 64;
// A key longer than this still gets a chunk, since the constructor never lets a chunk hold fewer
// than one key.
constexpr size_t kChunkBytes = 64 * 1024;

}  // namespace

TVlnDistinctKeys::TVlnDistinctKeys(TVlnRelation& relation, const TVlnKeyDescriptor& key, size_t budget)
    : relation_(relation),
      key_(key),
      services_(relation.Services()),
      keyLength_(static_cast<size_t>(VlnKeyLength(key))),
      budget_(budget),
      chunkKeys_(std::max<size_t>(1, kChunkBytes / std::max<size_t>(1, keyLength_))),
      built_(keyLength_, 0),
      seen_(Less(this)) {
  plan_.Follow(&key_, relation.GetLevel());
  relation.MakeComparePlan(plan_);
  hashed_ = PlanPlainParts();
  // SlotOf masks the hash with the size minus one, so the size must be a power of two; Grow and
  // Expect only ever double it.
  if (hashed_) slots_.resize(64);
}

// On false, plainParts_ may be partly filled, but nothing reads it because hashed_ stays false and
// the ordered map is used.
bool TVlnDistinctKeys::PlanPlainParts() {
  if (VlnKeyIsExpression(key_)) return false;
  const bool levelFour = relation_.GetLevel() >= 4;
  // The parts begin at byte 4; Hash and SlotOf skip the same four bytes.
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = key_.Column(e);
    if (word == 0) break;
    const int32_t length = key_.Length(e);
    // Variable and expression parts belong to the language.
    if (word == kVlnKeyExpressionColumn || (word & 0x4000) != 0) return false;
    int32_t width = 0;
    switch (key_.Type(e)) {
      case kTypeByte: width = 1; break;
      case kTypeSmallInt: width = 2; break;
      case kTypeLongInt: width = 4; break;
      case kTypeLargeInt: width = 8; break;
      default: return false;
    }
    const bool nullable = relation_.IsColumnNullable(word & 0x7FFF);
    // From level four on, a nullable part gives its last byte to the null flag: a long integer
    // then needs length 5, and with length 4 the check below sees 3 < 4 and gives up hashing.
    PlainPart part{position, length, width, nullable && levelFour, nullable};
    // A part too short for its number compares otherwise: the map's road.
    if (length - (part.nullFirst ? 1 : 0) < width) return false;
    plainParts_.push_back(part);
    position += length;
  }
  // Bytes belonging to no part would be compared without having been made plain, so the parts must
  // fill the key exactly.
  return position == static_cast<int32_t>(keyLength_);
}

void TVlnDistinctKeys::Build(const uint8_t* record) {
  // Bytes left over from the previous row's key could otherwise make equal keys differ.
  std::fill(built_.begin(), built_.end(), 0);
  relation_.BuildKey(record, key_, 0, built_.data());
  if (!hashed_) return;
  // Equal as the compare plan finds them: a NULL (a first-place null flag
  // of 0) whatever its bytes, a present value by the number alone and a
  // null flag by whether it is set.
  for (const PlainPart& part : plainParts_) {
    uint8_t* p = built_.data() + part.offset;
    const int32_t last = part.length - 1;
    // Read before the bytes past the number are cleared, because the flag is one of them.
    const bool set = p[last] != 0;
    if (part.nullFirst && !set) {
      std::memset(p, 0, static_cast<size_t>(part.length));
      continue;
    }
    if (part.length > part.width) std::memset(p + part.width, 0, static_cast<size_t>(part.length - part.width));
    // Where the part is just as long as its number, the last byte belongs to the number and must
    // stay as it is.
    if (part.flagged && last >= part.width) p[last] = set ? 1 : 0;
  }
}

uint64_t TVlnDistinctKeys::Hash(const uint8_t* key) const {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  size_t i = 4;
  for (; i + 8 <= keyLength_; i += 8) {
    uint64_t word;
    std::memcpy(&word, key + i, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t tail = 0;
  // At most seven bytes remain; a key of 14 bytes hashes bytes 4 to 11 as a word and 12 to 13
  // here.
  std::memcpy(&tail, key + i, keyLength_ - i);
  h = (h ^ tail) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// Probes linearly and ends only because the table keeps empty slots. The reference is invalid once
// slots_ is replaced.
TVlnDistinctKeys::Slot& TVlnDistinctKeys::SlotOf(const uint8_t* key) {
  const size_t mask = slots_.size() - 1;
  for (size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.key || std::memcmp(slot.key + 4, key + 4, keyLength_ - 4) == 0) return slot;
  }
}

void TVlnDistinctKeys::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  // Only the pointers move; the key bytes stay in their chunks.
  for (const Slot& slot : old)
    if (slot.key) SlotOf(slot.key) = slot;
}

void TVlnDistinctKeys::Expect(size_t keys) {
  if (!hashed_ || used_ > 0) return;
  // With 12-byte keys and a budget of 7600, at most 100 keys fit, so 64 slots double to 256.
  keys = std::min(keys, budget_ / (keyLength_ + kNodeBytes));
  size_t slots = slots_.size();
  while (slots / 2 < keys) slots *= 2;
  if (slots > slots_.size()) slots_.assign(slots, Slot{});
}

uint8_t* TVlnDistinctKeys::Place() {
  if (chunks_.empty() || usedInChunk_ == chunkKeys_) {
    chunks_.push_back(std::make_unique<uint8_t[]>(chunkKeys_ * keyLength_));
    usedInChunk_ = 0;
  }
  // Chunks stay put while the vector of them grows, so the key pointers held by the table or map
  // remain valid.
  return chunks_.back().get() + usedInChunk_++ * keyLength_;
}

TVlnDistinctKeys::Added TVlnDistinctKeys::Add(const uint8_t* record) {
  Build(record);
  if (hashed_) {
    Slot* slot = &SlotOf(built_.data());
    if (slot->key) {
      ++slot->count;
      return Added::kSeen;
    }
    // Checked after the search, so a key already held is still counted when the budget is used up,
    // and before Grow, so a refused key changes nothing.
    if (held_ + keyLength_ + kNodeBytes > budget_) return Added::kFull;
    // With 64 slots, the 33rd key makes the table grow.
    if ((used_ + 1) * 2 > slots_.size()) {
      Grow();
      slot = &SlotOf(built_.data());
    }
    uint8_t* kept = Place();
    std::memcpy(kept, built_.data(), keyLength_);
    *slot = Slot{kept, 1};
    ++used_;
    held_ += keyLength_ + kNodeBytes;
    return Added::kNew;
  }
  const auto at = seen_.lower_bound(built_.data());
  // lower_bound found a key not less than the new one; if the new one is not less either, they are
  // equal.
  if (at != seen_.end() && !Less(this)(built_.data(), at->first)) {
    ++at->second;
    return Added::kSeen;
  }
  if (held_ + keyLength_ + kNodeBytes > budget_) return Added::kFull;
  uint8_t* kept = Place();
  std::memcpy(kept, built_.data(), keyLength_);
  // The map must point to the kept copy, as the next Build overwrites built_.
  seen_.emplace_hint(at, kept, 1);
  held_ += keyLength_ + kNodeBytes;
  return Added::kNew;
}

int64_t TVlnDistinctKeys::CountOf(const uint8_t* record) {
  Build(record);
  // A key not held leads to an empty slot, whose count is 0; nothing is inserted.
  if (hashed_) return SlotOf(built_.data()).count;
  const auto found = seen_.find(built_.data());
  return found == seen_.end() ? 0 : found->second;
}
