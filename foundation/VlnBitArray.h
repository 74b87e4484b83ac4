// A bit set over record numbers and the like: bit i lives in byte i div 8 at
// the bit of weight 2^(i mod 8).  An array either owns its bytes (and may then
// grow when a bit beyond its end is set) or is a view over a caller's bytes,
// which it never frees or grows.
//
// Process-wide there are 16 slots (0 to 15) that each keep an owned copy of
// an array, guarded by one critical section.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/hvObject.h"

class TVlnBitArray : public TObject {
 public:
  // n bits, all clear, owned.
  TVlnBitArray(int32_t n, bool growable);
  ~TVlnBitArray() override = default;
  TVlnBitArray(const TVlnBitArray&) = delete;
  TVlnBitArray& operator=(const TVlnBitArray&) = delete;

  // A view over (h + 8) div 8 bytes of the caller's: h + 1 bits, not growable.
  static std::unique_ptr<TVlnBitArray> CreateFrom(int32_t highestBit, uint8_t* bytes);

  // Grows first when growable; otherwise only indexes below the bit count
  // (and not negative) are taken.
  void SetBit(int32_t i);
  void ClearBit(int32_t i);
  // false for an index whose byte lies outside the array.
  bool GetBit(int32_t i) const;
  bool IsSet(int32_t i) const { return GetBit(i); }
  void SetAll();
  void ClearAll();
  int32_t CountSet() const;

  // Slot number taken modulo 16 (for negative numbers too).
  void StoreSlot(int32_t slot) const;
  // Copies the slot's bytes over the smaller byte count; a slot that holds
  // nothing leaves the array as it is.
  void LoadSlot(int32_t slot);

  int32_t BitCount() const { return bitCount_; }
  int32_t ByteCount() const { return byteCount_; }
  bool Growable() const { return growable_; }
  bool Borrowed() const { return borrowed_; }
  uint8_t* Bytes() { return bits_; }
  const uint8_t* Bytes() const { return bits_; }

 private:
  TVlnBitArray() = default;
  void GrowFor(int32_t i);
  bool Takes(int32_t i);

  bool growable_ = false;
  int32_t bitCount_ = 0;
  uint8_t* bits_ = nullptr;
  int32_t byteCount_ = 0;
  bool borrowed_ = false;
  std::vector<uint8_t> owned_;
};

// target op= other over the smaller byte count; bytes beyond stay.
void VlnBitArrayAnd(TVlnBitArray& target, const TVlnBitArray& other);
void VlnBitArrayOr(TVlnBitArray& target, const TVlnBitArray& other);
void VlnBitArrayAndNot(TVlnBitArray& target, const TVlnBitArray& other);
void VlnBitArrayCopy(TVlnBitArray& target, const TVlnBitArray& source);
