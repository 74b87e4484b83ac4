// Row keys and their counts in memory; see VlnDistinctKeys.h.
#include "engine/sql/plans/VlnDistinctKeys.h"

#include <algorithm>
#include <cstring>

#include "engine/relations/relation/VlnIndexFile.h"

namespace {

// A set node's own bytes beside the key it points to (tree links, colour,
// the pointer, the allocator's header), counted against the budget.
constexpr size_t kNodeBytes = 64;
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
}

uint8_t* TVlnDistinctKeys::Place() {
  if (chunks_.empty() || usedInChunk_ == chunkKeys_) {
    chunks_.push_back(std::make_unique<uint8_t[]>(chunkKeys_ * keyLength_));
    usedInChunk_ = 0;
  }
  return chunks_.back().get() + usedInChunk_++ * keyLength_;
}

TVlnDistinctKeys::Added TVlnDistinctKeys::Add(const uint8_t* record) {
  std::fill(built_.begin(), built_.end(), 0);
  relation_.BuildKey(record, key_, 0, built_.data());
  const auto at = seen_.lower_bound(built_.data());
  if (at != seen_.end() && !Less(this)(built_.data(), at->first)) {
    ++at->second;
    return Added::kSeen;
  }
  if (held_ + keyLength_ + kNodeBytes > budget_) return Added::kFull;
  uint8_t* kept = Place();
  std::memcpy(kept, built_.data(), keyLength_);
  seen_.emplace_hint(at, kept, 1);
  held_ += keyLength_ + kNodeBytes;
  return Added::kNew;
}

int64_t TVlnDistinctKeys::CountOf(const uint8_t* record) {
  std::fill(built_.begin(), built_.end(), 0);
  relation_.BuildKey(record, key_, 0, built_.data());
  const auto found = seen_.find(built_.data());
  return found == seen_.end() ? 0 : found->second;
}
