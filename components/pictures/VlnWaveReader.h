// The WAVE reader: finds the sound format and the PCM samples of a RIFF/WAVE
// image held in memory, for the sound player and the blob picture provider's
// wave content.  Free of any user-interface or audio library.
//
// RIFF/WAVE layout (little-endian): "RIFF" at 0, the RIFF size (bytes after
// offset 8) at 4, "WAVE" at 8; from 12 a sequence of chunks, each a four-byte
// id, a 32-bit size and that many bytes, followed by one pad byte when the
// size is odd.  "fmt " holds the format tag (1 = PCM) at 0, channels at 2,
// sample rate at 4, bytes per second at 8, block align at 12 and bits per
// sample at 14; "data" holds the samples, frame after frame.  Other chunks
// are skipped.
//
// Invariants:
// - Only a PCM sound is accepted, and only when the RIFF chunk and every
//   chunk up to and including "data" lie wholly inside the bytes; a file cut
//   short, a size that points past the end or a "data" before "fmt " is
//   refused, never read past.
// - A sample takes (bits + 7) / 8 bytes; the PCM is the whole frames of the
//   "data" chunk (a trailing partial frame is left out).
// - Chunks after "data" are not looked at.
#pragma once

#include <cstddef>
#include <cstdint>

struct TVlnWaveFormat {
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitsPerSample = 0;
  // Bytes of one sample of one channel: (BitsPerSample + 7) / 8.
  uint16_t SampleBytes = 0;
  uint32_t FrameBytes() const { return static_cast<uint32_t>(Channels) * SampleBytes; }
};

struct TVlnWave {
  TVlnWaveFormat Format;
  // The samples: PcmSize bytes (whole frames) from PcmOffset of the input.
  size_t PcmOffset = 0;
  size_t PcmSize = 0;
  size_t FrameCount() const { return Format.FrameBytes() ? PcmSize / Format.FrameBytes() : 0; }
};

// true when the bytes are a RIFF/WAVE PCM sound (see above); wave then
// describes it.  false, with wave unchanged, for anything else.
bool VlnReadWave(const uint8_t* data, size_t size, TVlnWave& wave);
