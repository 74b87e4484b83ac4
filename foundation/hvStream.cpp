/*
 * Builds the size, whole-count and copy operations on the virtual Read, Write and Seek of a
 * concrete stream.
 */
#include "foundation/hvStream.h"

#include <algorithm>
#include <vector>

int64_t ThvStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  // Seeking to the end moved the stream, so the caller's position is put back.
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void ThvStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EStreamError(std::string("Stream read error"));
}

void ThvStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError(std::string("Stream write error"));
}

int64_t ThvStream::CopyFrom(ThvStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // Copies through a fixed chunk whatever the count: 150000 bytes go as 65536, 65536 and 18928.
  std::vector<char> chunk(65536);
  int64_t done = 0;
  while (done < count) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, static_cast<int64_t>(chunk.size())));
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    done += n;
  }
  return done;
}
