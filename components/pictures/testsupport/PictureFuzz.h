// One fuzz run of picture content, shared by the libFuzzer target and the
// corpus replays: the bytes go through the format rules' recognition, every
// reader of our own (PCX, WAVE) and the blob provider, which decodes them
// with whatever graphic factory is installed (none in the fuzz build: the
// content is kept raw; Qt's readers in the desktop layer's replay).
// Allowed outcomes: a picture, raw content, or the stream's read error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/pictures/VlnBlobProvider.h"
#include "components/pictures/VlnWaveReader.h"
#include "components/pictures/testsupport/PcxFuzz.h"
#include "components/pictures/testsupport/WaveFuzz.h"
#include "foundation/hvMemory.h"

namespace picture_fuzz {

// true when the outcome is one of the allowed ones.
inline bool Run(const uint8_t* data, size_t size) {
  VlnRegisterStartupImageFormats();
  if (!pcx_fuzz::Run(data, size) || !wave_fuzz::Run(data, size)) return false;
  TImageFormatRule rule;
  const bool recognised = size >= 4 && VlnFindImageFormat(ThvMemory::ReadCardinal(data, 0), rule);
  // A sound the reader accepts is always recognised as one.
  TVlnWave wave;
  if (VlnReadWave(data, size, wave) && (!recognised || rule.code != 3)) return false;

  ThvMemoryStream content;
  if (size > 0) content.WriteBuffer(data, static_cast<int32_t>(size));
  TVlnBlobProvider provider;
  TVlnPicture picture;
  provider.SetPicture(&picture);
  try {
    provider.DetectFormat(content);
  } catch (const EStreamError&) {
    return true;
  }
  if (size < 4) return provider.FormatCode() == 0 && provider.RawData() == nullptr;
  if (provider.FormatCode() != (recognised ? rule.code : 0)) return false;
  // Content that is not shown is kept whole.
  if (provider.RawData() && provider.RawData()->GetSize() != static_cast<int64_t>(size)) return false;
  return provider.RawData() != nullptr || (picture.Graphic() && !picture.Graphic()->Empty());
}

}  // namespace picture_fuzz
