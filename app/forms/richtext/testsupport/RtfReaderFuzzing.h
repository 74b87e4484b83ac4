// The check behind the RTF reader's fuzz target and the test that replays
// its corpus: whatever the bytes, reading ends, and what we write of the
// result reads back to the same text.
#pragma once

#include <QTextDocument>

#include <string>
#include <string_view>

#include "app/forms/richtext/RtfReader.h"
#include "app/forms/richtext/RtfWriter.h"

namespace rtf_reader_fuzzing {

inline bool RoundTripsCleanly(std::string_view bytes) {
  QTextDocument first;
  ReadRtf(bytes, first);
  const std::string written = WriteRtf(first);
  QTextDocument second;
  if (!ReadRtf(written, second)) return false;
  return first.toPlainText() == second.toPlainText() && first.blockCount() == second.blockCount();
}

}  // namespace rtf_reader_fuzzing
