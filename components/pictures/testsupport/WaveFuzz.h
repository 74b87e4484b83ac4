// One fuzz run over the WAVE reader, shared by the libFuzzer target and the
// corpus replay in the tests: arbitrary bytes are either refused or give a
// format and samples that lie inside them, in whole frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/pictures/VlnWaveReader.h"

namespace wave_fuzz {

// true when the outcome is one of the allowed ones.
inline bool Run(const uint8_t* data, size_t size) {
  TVlnWave wave;
  if (!VlnReadWave(data, size, wave)) return true;
  const TVlnWaveFormat& f = wave.Format;
  if (f.Channels == 0 || f.SampleBytes == 0 || f.SampleBytes != (f.BitsPerSample + 7) / 8) return false;
  if (wave.PcmOffset < 20 || wave.PcmOffset > size || wave.PcmSize > size - wave.PcmOffset) return false;
  // Cut inside the samples, the same bytes are refused.
  if (wave.PcmSize > 0 && VlnReadWave(data, wave.PcmOffset + wave.PcmSize - 1, wave)) return false;
  return wave.PcmSize % f.FrameBytes() == 0;
}

}  // namespace wave_fuzz
