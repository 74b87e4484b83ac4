// The keys of an operand's rows and how often each came, so that a set
// operation keeps or leaves out rows without an index on disk.  Keys
// compare as an index over the same descriptor compares them (texts
// without regard to case, trailing blanks and NULLs as the key holds them,
// NULL equal to NULL): a row is left out exactly where a unique index would
// refuse it.
//
// Invariants:
// - The keys held (their bytes and the map's nodes) stay within the budget
//   given at creation; the row that would pass it is answered kFull and not
//   held, and the caller takes another road for it and every row after.
// - A key is built with record number 0, so that only its parts decide.
// - A key of whole numbers alone (byte, small, long and large integers) is
//   held in a hash table instead of the ordered map: its bytes are made
//   plain first (a NULL part all zero, a present part's null flag 1, bytes
//   past the number zero), so that two keys are equal exactly where their
//   bytes are.  Both roads count the same bytes against the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/relations/relation/VlnKeyComparePlan.h"
#include "engine/relations/relation/VlnRelation.h"

class TVlnDistinctKeys {
 public:
  enum class Added : uint8_t { kNew, kSeen, kFull };

  // The descriptor is copied; the relation builds and compares the keys.
  TVlnDistinctKeys(TVlnRelation& relation, const TVlnKeyDescriptor& key, size_t budget);
  TVlnDistinctKeys(const TVlnDistinctKeys&) = delete;
  TVlnDistinctKeys& operator=(const TVlnDistinctKeys&) = delete;

  // The record's key: kNew (now held) when no equal key came before, else
  // kSeen and its count goes up.
  Added Add(const uint8_t* record);
  // Room in the hash table for as many keys as are to come (the rows of
  // the operands), as far as the budget lets them be held: the table then
  // need not grow on the way.  Only before the first key.
  void Expect(size_t keys);
  // How often a key equal to the record's came.
  int64_t CountOf(const uint8_t* record);
  size_t Count() const { return hashed_ ? used_ : seen_.size(); }
  // Whether the keys are held in the hash table.
  bool Hashed() const { return hashed_; }
  size_t HeldBytes() const { return held_; }

 private:
  class Less {
   public:
    explicit Less(const TVlnDistinctKeys* owner) : owner_(owner) {}
    bool operator()(const uint8_t* a, const uint8_t* b) const {
      uint8_t flag = 1;
      return owner_->plan_.Less(a, b, owner_->services_, flag);
    }

   private:
    const TVlnDistinctKeys* owner_;
  };
  // A whole-number part of the key, as its bytes are made plain.
  struct PlainPart {
    int32_t offset, length, width;
    bool nullFirst, flagged;  // NULL first (a null flag ends the part); a flag to make 0 or 1
  };
  struct Slot {
    const uint8_t* key = nullptr;
    int64_t count = 0;
  };
  // Room for one more key in the chunks.
  uint8_t* Place();
  // Builds the record's key into built_ (made plain on the hash road).
  void Build(const uint8_t* record);
  // The parts when every one is a whole number of a plain kind.
  bool PlanPlainParts();
  uint64_t Hash(const uint8_t* key) const;
  // The hash table's slot of the key: its own, or the empty one it goes to.
  Slot& SlotOf(const uint8_t* key);
  void Grow();

  TVlnRelation& relation_;
  TVlnKeyDescriptor key_;
  TVlnKeyComparePlan plan_;
  const TVlnServices* services_;
  size_t keyLength_;
  size_t budget_;
  size_t held_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t usedInChunk_ = 0;
  size_t chunkKeys_;
  std::vector<uint8_t> built_;
  std::map<const uint8_t*, int64_t, Less> seen_;
  bool hashed_ = false;
  std::vector<PlainPart> plainParts_;
  std::vector<Slot> slots_;  // a power of two of them, at most half used
  size_t used_ = 0;
};
