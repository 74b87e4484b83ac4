// One fuzz run over the PCX reader, shared by the libFuzzer target and the
// corpus replay in the tests: arbitrary bytes are converted, and the reader
// must either refuse them (no picture, or the stream's read error) or give
// a BMP file whose header agrees with the size it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "components/pictures/PCXBitmap.h"
#include "foundation/hvMemory.h"

namespace pcx_fuzz {

// true when the outcome is one of the allowed ones.
inline bool Run(const uint8_t* data, size_t size) {
  ThvMemoryStream input;
  if (size > 0) input.WriteBuffer(data, static_cast<int32_t>(size));
  input.SetPosition(0);
  try {
    std::unique_ptr<ThvMemoryStream> bmp = VlnConvertPcxToBmp(input);
    if (!bmp) return true;
    const uint8_t* p = bmp->Memory();
    return bmp->GetSize() >= 54 && p[0] == 'B' && p[1] == 'M' && ThvMemory::ReadInteger(p, 2) == bmp->GetSize();
  } catch (const EStreamError&) {
    return true;
  }
}

}  // namespace pcx_fuzz
