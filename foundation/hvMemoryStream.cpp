/*
 * Keeps a byte stream in one malloc-family block, with position, size and capacity as separate
 * counters. Growth goes through SetCapacity, which may move the block, so a pointer taken from
 * Memory() holds only until the next growth. Seek merely records a position, even one outside the
 * contents; Read and Write decide what it means.
 */
#include "foundation/hvMemoryStream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

// Growth hands the block to realloc, so it must come from malloc even if ReleaseBuffer will run
// before destruction.
ThvMemoryStream* ThvMemoryStream::CreateOnBuffer(void* block, int32_t n) {
  auto* s = new ThvMemoryStream();
  s->buffer_ = static_cast<uint8_t*>(block);
  s->capacity_ = s->size_ = n;
  return s;
}

ThvMemoryStream::~ThvMemoryStream() { std::free(buffer_); }

void ThvMemoryStream::ReleaseBuffer() {
  buffer_ = nullptr;
  size_ = position_ = capacity_ = 0;
}

void ThvMemoryStream::SetCapacity(int32_t n) {
  if (capacity_ >= n) return;
  // Rounded up in 64 bits so that an n near INT32_MAX cannot overflow: 4097 gives 8192, 4096 stays
  // 4096.
  int64_t rounded = (static_cast<int64_t>(n) + 4095) / 4096 * 4096;
  if (rounded > INT32_MAX) throw std::bad_alloc();
  void* grown = std::realloc(buffer_, static_cast<size_t>(rounded));
  if (!grown) throw std::bad_alloc();  // the old block stays
  buffer_ = static_cast<uint8_t*>(grown);
  capacity_ = static_cast<int32_t>(rounded);
}

void ThvMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0 || newSize > INT32_MAX) throw EStreamError(std::string("Memory stream size out of range"));
  int32_t n = static_cast<int32_t>(newSize);
  SetCapacity(n);
  size_ = n;
  if (position_ > n) position_ = n;
}

int32_t ThvMemoryStream::Read(void* buffer, int32_t count) {
  if (position_ < 0) return 0;
  // Goes negative when the position is past the size, as in 10 - 50; the next test turns that into
  // 0 bytes read.
  int32_t n = std::min(count, size_ - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t ThvMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return count < 0 ? 0 : 0;
  if (position_ < 0) throw EStreamError(std::string("Memory stream position before its start"));
  int64_t end = static_cast<int64_t>(position_) + count;
  if (end > INT32_MAX) throw std::bad_alloc();
  if (end > capacity_) SetCapacity(static_cast<int32_t>(std::max<int64_t>(end, static_cast<int64_t>(size_) + count)));
  // A position past the size leaves a gap; it reads as zeros.
  if (position_ > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
  std::memcpy(buffer_ + position_, buffer, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  if (position_ > size_) size_ = position_;
  return count;
}

int64_t ThvMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
  int64_t p = base + offset;
  // Clamped only to the range of position_. A negative position is kept: Read then returns 0 and
  // Write throws.
  if (p > INT32_MAX) p = INT32_MAX;
  if (p < INT32_MIN) p = INT32_MIN;
  position_ = static_cast<int32_t>(p);
  return position_;
}
