// One fuzz run over the DDE frame reader, shared by the libFuzzer target and
// the corpus replay in the tests.  The first byte chooses the size of the
// pieces the rest arrives in (1 to 256 bytes), as a socket may cut it.  The
// reader must give messages whose frames, encoded again, are exactly the
// bytes they came from, and stop at the first damaged frame with the
// network error, never holding more than it was given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "platform/hvDdeTransport.h"

namespace dde_frame_fuzz {

// true when the outcome is one of the allowed ones.
inline bool Run(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  const size_t piece = static_cast<size_t>(data[0]) + 1;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  ThvDdeFrameReader reader;
  size_t fed = 0, used = 0;
  try {
    while (fed < stream.size()) {
      const size_t n = std::min(piece, stream.size() - fed);
      reader.Feed(stream.data() + fed, n);
      fed += n;
      ThvDdeMessage message;
      while (reader.Next(message)) {
        const std::string again = hvDdeEncode(message);
        if (stream.compare(used, again.size(), again) != 0) return false;
        used += again.size();
      }
      if (reader.Buffered() != fed - used) return false;
    }
  } catch (const EVlnEngine& e) {
    return e.ErrorNumber() == vleNetworkError;
  }
  return true;
}

}  // namespace dde_frame_fuzz
