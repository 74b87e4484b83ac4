// The checks of the RTF fuzz target, shared with the test that replays its
// corpus: any bytes read as a memo end, every token moves on, the position
// stays inside the text, and the memo reader's text is no longer than the
// input.
#pragma once

#include <string>
#include <string_view>

#include "language/print/hvRTFFormatter.h"

namespace rtf_fuzzing {

inline bool TokenizesCleanly(std::string_view bytes) {
  ThvRTFFormatter f;
  f.SetText(std::string(bytes));
  f.Reset();
  size_t last = f.Position();
  size_t steps = 0;
  size_t printed = 0;
  int depth = 0;
  for (;;) {
    f.Next();
    if (f.Position() > bytes.size() + 2) return false;
    if (++steps > bytes.size() + 1) return false;
    if (f.Kind() == rtkEnd) break;
    if (f.Position() <= last) return false;
    last = f.Position();
    if (f.Kind() == rtkGroupStart) ++depth;
    if (f.Kind() == rtkGroupEnd) --depth;
    if (depth <= 0 && f.Kind() == rtkText) printed += f.Token().size();
  }
  return printed <= bytes.size();
}

}  // namespace rtf_fuzzing
