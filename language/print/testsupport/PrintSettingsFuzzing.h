// The checks of the print-settings fuzz target, shared with the test that
// replays its corpus: any text applied as settings lines (at compile time
// and at run time) and as font definitions ends in a result or error 82
// pointing into the line, never a crash, and the font table keeps its limits.
// Input: one text per line of the bytes (Windows-1252).
#pragma once

#include <string>
#include <string_view>

#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintSettings.h"
#include "language/print/testsupport/RecordingPrintOut.h"

namespace print_settings_fuzzing {

inline bool AppliesOrFailsCleanly(std::string_view bytes) {
  TRecordingPrintOut out(1, nullptr);
  TVlnSettingSwitches switches;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::u16string line = hvAnsiToWide(bytes.substr(start, end - start));
    for (bool atCompileTime : {true, false}) {
      TVlnSettingsError e = VlnParseSettings(line, atCompileTime, out, switches);
      if (e.Number != 0 && (e.Number != kVlnUnknownSettingError || e.Column < 1 ||
                            static_cast<size_t>(e.Column) > line.size() + 1 || e.Argument.size() > line.size()))
        return false;
      int64_t value = VlnGetSetting(line, out, switches);
      if (value < 0 || value > 65535) return false;
    }
    int font = out.Fonts().DefineFont(line);
    if (font < 0 || font > 2 || out.Fonts().Count() > kVlnMaxPrintFonts) return false;
    for (size_t i = 0; i < out.Fonts().Count(); ++i)
      if (out.Fonts().Font(i).Name.size() > kVlnMaxFontNameLength ||
          out.Fonts().Font(i).Face.size() > kVlnMaxFontNameLength)
        return false;
    start = end + 1;
  }
  return true;
}

}  // namespace print_settings_fuzzing
