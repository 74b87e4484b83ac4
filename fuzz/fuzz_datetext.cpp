// Date, time and timestamp texts come from imports, SQL literals and user
// input: every parser must answer valid or invalid, never crash, and every
// accepted timestamp must be one that compares.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/VlnDateText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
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
    VlnCompareTimeStamps(t, t);
    VlnTimeStampToStr(t, 4);
  }
  return 0;
}
