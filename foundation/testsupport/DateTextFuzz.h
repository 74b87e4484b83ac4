// One fuzz input for the date, time and timestamp readers, shared by the
// fuzz target and the test that replays its corpus.  These texts come from
// imports, SQL literals and user input: every reader answers valid or
// invalid, and an accepted timestamp is one that compares and prints.
// Answers false when a result breaks the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/VlnDateText.h"

namespace datetext_fuzz {

inline bool RunOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t packed = 0, ms = 0, minutes = 0;
  int64_t ticks = 0;
  int h, m, s;
  VlnStrToDate(text, packed);
  VlnParseTime(text, h, m, s, ticks);
  VlnStrToTimeMs(text, ms);
  VlnStrToTimeTicks(text, ticks);
  VlnStrToTimeMinutes(text, minutes);
  TVlnTimeStamp t;
  if (VlnStrToTimeStamp(text, t) == 0) {
    if (VlnCompareTimeStamps(t, t) != 0) return false;
    if (VlnTimeStampToStr(t, 4).size() > 30) return false;
  }
  return true;
}

}  // namespace datetext_fuzz
