/*
 * Keeps bits packed in bytes, in a buffer the array owns or one the caller lends, reached through
 * the same pointer. Setting and clearing pass one gate that may first enlarge an owned growable
 * buffer, while reading checks the byte count alone. Arrays are combined over their shorter byte
 * length, and the process-wide slots are touched only under their lock.
 */
#include "foundation/VlnBitArray.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "foundation/hvCriticalSection.h"

namespace {

ThvCriticalSection& SlotLock() {
  static ThvCriticalSection lock;
  return lock;
}

std::unique_ptr<TVlnBitArray>& Slot(int32_t slot) {
  static std::unique_ptr<TVlnBitArray> slots[16];
  // Adding 16 lifts a negative remainder into range: -15 % 16 is -15, which becomes 1, the slot 17
  // also gets. Callers hold SlotLock while using the reference.
  return slots[((slot % 16) + 16) % 16];
}

template <typename Op>
void Combine(TVlnBitArray& target, const TVlnBitArray& other, Op op) {
  int32_t n = std::min(target.ByteCount(), other.ByteCount());
  uint8_t* t = target.Bytes();
  const uint8_t* o = other.Bytes();
  for (int32_t i = 0; i < n; ++i) t[i] = op(t[i], o[i]);
}

}  // namespace

TVlnBitArray::TVlnBitArray(int32_t n, bool growable) : growable_(growable) {
  if (n < 0) n = 0;
  bitCount_ = n;
  // Widened so that n + 7 cannot overflow; 20 bits give 27 / 8 = 3 bytes.
  byteCount_ = static_cast<int32_t>((static_cast<int64_t>(n) + 7) / 8);
  owned_.assign(static_cast<size_t>(byteCount_), 0);
  bits_ = owned_.data();
}

std::unique_ptr<TVlnBitArray> TVlnBitArray::CreateFrom(int32_t highestBit, uint8_t* bytes) {
  std::unique_ptr<TVlnBitArray> a(new TVlnBitArray());
  if (highestBit < -1) highestBit = -1;
  a->bitCount_ = highestBit + 1;
  a->byteCount_ = static_cast<int32_t>((static_cast<int64_t>(highestBit) + 8) / 8);
  a->bits_ = bytes;
  a->borrowed_ = true;
  return a;
}

void TVlnBitArray::GrowFor(int32_t i) {
  int64_t needed = static_cast<int64_t>(i) / 8 + 1;
  int64_t bytes = std::max<int64_t>(2 * static_cast<int64_t>(byteCount_), needed);
  // The bit count is 8 times the byte count and must stay a 32-bit number.
  bytes = std::min<int64_t>(bytes, INT32_MAX / 8);
  owned_.resize(static_cast<size_t>(bytes), 0);
  // The resize may have moved the bytes, so pointers taken from Bytes() earlier no longer hold.
  bits_ = owned_.data();
  byteCount_ = static_cast<int32_t>(bytes);
  bitCount_ = byteCount_ * 8;
}

bool TVlnBitArray::Takes(int32_t i) {
  if (i < 0) return false;
  if (i >= bitCount_ && growable_ && !borrowed_) GrowFor(i);
  // Checked again after growing, because the size cap leaves indexes from 2147483640 up outside.
  return i < bitCount_;
}

void TVlnBitArray::SetBit(int32_t i) {
  if (Takes(i)) bits_[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

void TVlnBitArray::ClearBit(int32_t i) {
  if (Takes(i)) bits_[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}

bool TVlnBitArray::GetBit(int32_t i) const {
  if (i < 0 || i / 8 >= byteCount_) return false;
  return (bits_[i / 8] >> (i % 8)) & 1;
}

void TVlnBitArray::SetAll() {
  int32_t full = bitCount_ / 8;
  if (full > 0) std::memset(bits_, 0xFF, static_cast<size_t>(full));
  // The last partial byte is overwritten, not merged: 10 bits give (1 << 2) - 1 = 3, clearing the
  // bits past the count.
  if (bitCount_ % 8) bits_[full] = static_cast<uint8_t>((1u << (bitCount_ % 8)) - 1);
}

void TVlnBitArray::ClearAll() {
  if (byteCount_ > 0) std::memset(bits_, 0, static_cast<size_t>(byteCount_));
}

int32_t TVlnBitArray::CountSet() const {
  int32_t n = 0;
  for (int32_t i = 0; i < byteCount_; ++i) n += std::popcount(bits_[i]);
  return n;
}

void TVlnBitArray::StoreSlot(int32_t slot) const {
  // Copied before locking, so only the swap and the freeing of the slot's old array happen under
  // the lock.
  auto copy = std::make_unique<TVlnBitArray>(bitCount_, false);
  if (byteCount_ > 0) std::memcpy(copy->bits_, bits_, static_cast<size_t>(std::min(byteCount_, copy->byteCount_)));
  ThvLock lock(SlotLock());
  Slot(slot) = std::move(copy);
}

void TVlnBitArray::LoadSlot(int32_t slot) {
  ThvLock lock(SlotLock());
  const std::unique_ptr<TVlnBitArray>& s = Slot(slot);
  // Still under the lock, or a concurrent StoreSlot could free the source mid-copy.
  if (s) VlnBitArrayCopy(*this, *s);
}

void VlnBitArrayAnd(TVlnBitArray& target, const TVlnBitArray& other) {
  Combine(target, other, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); });
}

void VlnBitArrayOr(TVlnBitArray& target, const TVlnBitArray& other) {
  Combine(target, other, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
}

void VlnBitArrayAndNot(TVlnBitArray& target, const TVlnBitArray& other) {
  Combine(target, other, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & ~b); });
}

void VlnBitArrayCopy(TVlnBitArray& target, const TVlnBitArray& source) {
  Combine(target, source, [](uint8_t, uint8_t b) { return b; });
}
