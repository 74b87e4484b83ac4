// The stream abstraction every stored format is read from and written to
// (memory streams, file-system streams, compound-file streams).
//
// Positions and sizes are signed 64-bit.  Read and Write move as many bytes as
// they can and say how many; ReadBuffer and WriteBuffer insist on the whole
// count and throw EStreamError otherwise, so format readers never act on a
// short read.
#pragma once

#include <cstdint>

#include "foundation/hvObject.h"

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class ThvStream : public TObject {
 public:
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t newSize) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from source (all of it from its start when count is 0).
  int64_t CopyFrom(ThvStream& source, int64_t count);
};
