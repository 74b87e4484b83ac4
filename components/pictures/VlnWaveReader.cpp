// The WAVE reader (see VlnWaveReader.h).
#include "components/pictures/VlnWaveReader.h"

#include <cstring>

#include "foundation/hvMemory.h"

namespace {

constexpr size_t kChunkHeader = 8;
constexpr size_t kFmtMinimum = 16;
constexpr uint16_t kFormatPcm = 1;

// Checks no length: the caller must have made sure that four bytes can be read at p.
bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

bool VlnReadWave(const uint8_t* data, size_t size, TVlnWave& wave) {
  if (!data || size < 12 || !IdIs(data, "RIFF")) return false;
  const uint64_t riffSize = ThvMemory::ReadCardinal(data, 4);
  // A size below 4 would put end before offset 12, and end - pos in the loop would wrap. The sum
  // is taken in 64 bits, so a size near 4 GB cannot wrap either.
  if (riffSize < 4 || kChunkHeader + riffSize > size || !IdIs(data + 8, "WAVE")) return false;
  const size_t end = static_cast<size_t>(kChunkHeader + riffSize);

  TVlnWaveFormat format;
  bool haveFormat = false;
  size_t pos = 12;
  while (end - pos >= kChunkHeader) {
    const uint8_t* header = data + pos;
    const uint64_t chunkSize = ThvMemory::ReadCardinal(header, 4);
    const size_t body = pos + kChunkHeader;
    // Compared with the bytes left rather than added to body, so a huge size cannot overflow.
    if (chunkSize > end - body) return false;
    if (IdIs(header, "fmt ")) {
      if (chunkSize < kFmtMinimum) return false;
      const uint8_t* f = data + body;
      if (ThvMemory::ReadWord(f, 0) != kFormatPcm) return false;
      format.Channels = ThvMemory::ReadWord(f, 2);
      format.SampleRate = ThvMemory::ReadCardinal(f, 4);
      format.BitsPerSample = ThvMemory::ReadWord(f, 14);
      format.SampleBytes = static_cast<uint16_t>((format.BitsPerSample + 7u) / 8u);
      // Both factors are nonzero from here on, so the division by the frame size below is defined.
      if (format.Channels == 0 || format.SampleBytes == 0) return false;
      haveFormat = true;
    } else if (IdIs(header, "data")) {
      if (!haveFormat) return false;
      const uint32_t frame = format.FrameBytes();
      // The result is written only once nothing can fail any more, which keeps it unchanged on
      // every refusal.
      wave.Format = format;
      wave.PcmOffset = body;
      // With frames of 4 bytes, a chunk of 10 bytes gives 10 / 4 * 4 = 8.
      wave.PcmSize = static_cast<size_t>(chunkSize / frame * frame);
      return true;
    }
    // The pad byte of an odd chunk may be missing at the very end; the loop
    // then finds no further header.
    const uint64_t next = body + chunkSize + (chunkSize & 1u);
    if (next >= end) break;
    pos = static_cast<size_t>(next);
  }
  return false;
}
