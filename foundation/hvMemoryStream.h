// A stream over one memory block: its own, growing in 4096-byte steps and
// never shrinking, or a caller's block lent with CreateOnBuffer.
#pragma once

#include <cstdint>

#include "foundation/hvStream.h"

class ThvMemoryStream : public ThvStream {
 public:
  ThvMemoryStream() = default;
  // Uses the caller's block of n bytes as contents and capacity.  The stream
  // frees it on destruction (with std::free) unless ReleaseBuffer ran first.
  static ThvMemoryStream* CreateOnBuffer(void* block, int32_t n);
  ~ThvMemoryStream() override;
  ThvMemoryStream(const ThvMemoryStream&) = delete;
  ThvMemoryStream& operator=(const ThvMemoryStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }
  void SetSize(int64_t newSize) override;

  void SetCapacity(int32_t n);
  void ReleaseBuffer();

  int32_t Capacity() const { return capacity_; }
  uint8_t* Memory() { return buffer_; }
  const uint8_t* Memory() const { return buffer_; }

 private:
  uint8_t* buffer_ = nullptr;
  int32_t position_ = 0;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};
