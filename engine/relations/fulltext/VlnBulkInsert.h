// Bulk insertion of keys that arrive in ascending order behind every key of a
// B-tree (TBulkInsert).  A node that overflows splits in half, so keys
// inserted in plain ascending order leave every node half full.  With h the
// tree's half the keys go in as: h inserted; then repeatedly h held back and
// h + 1 inserted (the last of them splits the rightmost leaf), after which
// the held keys are inserted in descending order into the left half of that
// split, which they fill to 2h.  At the end the held keys go in the same way.
//
// Invariants: every key handed to Add sorts after the previous one and after
// every key already in the tree; the held keys are at most h.  Insert
// returns the tree's status (0 done, 1 already present, 2 failure); the
// first failure is kept and ends the insertion.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

class TBulkInsert {
 public:
  using InsertKey = std::function<int(const uint8_t* key)>;

  TBulkInsert(int32_t half, int32_t keyLength, InsertKey insert)
      : half_(half > 0 ? half : 1), keyLength_(keyLength), insert_(std::move(insert)) {}

  // 0, or the tree's status 2 of the first failure.
  int Add(const uint8_t* key) {
    if (status_ == 2) return status_;
    if (phase_ == Phase::kHolding) {
      held_.insert(held_.end(), key, key + keyLength_);
      if (++count_ == half_) {
        phase_ = Phase::kInserting;
        count_ = 0;
      }
      return 0;
    }
    Put(key);
    if (++count_ == (phase_ == Phase::kFirst ? half_ : half_ + 1)) {
      ReleaseHeld();
      phase_ = Phase::kHolding;
      count_ = 0;
    }
    return status_;
  }

  // Inserts the held keys; 0 or 2.
  int Finish() {
    ReleaseHeld();
    return status_;
  }

 private:
  enum class Phase { kFirst, kHolding, kInserting };

  void Put(const uint8_t* key) {
    if (status_ != 2 && insert_(key) == 2) status_ = 2;
  }
  void ReleaseHeld() {
    for (size_t end = held_.size(); end > 0; end -= static_cast<size_t>(keyLength_)) {
      Put(held_.data() + end - static_cast<size_t>(keyLength_));
    }
    held_.clear();
  }

  int32_t half_;
  int32_t keyLength_;
  InsertKey insert_;
  Phase phase_ = Phase::kFirst;
  int32_t count_ = 0;
  std::vector<uint8_t> held_;
  int status_ = 0;
};
