// One fuzz input as a call of a built-in routine, shared by the libFuzzer
// target fuzz_functions and the test that replays its corpus.
//
// Input: a selector byte (the routine, in the order of the string, date and
// numeric tables; bit 7 of a second byte: executing, bit 6: strict, the low
// bits the date and time format settings), then arguments, each a type byte
// and its payload: integer and real 8 bytes, date 4, time 8, timestamp 4 + 4,
// string a length byte and that many UTF-16 units (2 bytes each), null
// nothing.  A short payload reads as zeros.  Reals that are no finite number
// become 0, as no value of the language holds one.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/VlnDateText.h"
#include "language/functions/VlnDateFunctions.h"
#include "language/functions/VlnNumericFunctions.h"
#include "language/functions/VlnStringFunctions.h"

namespace vln_function_fuzzing {

class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <typename T>
  T Read() {
    uint8_t bytes[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = Byte();
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

inline std::vector<TVlnFunctionEntry> AllRoutines() {
  std::vector<TVlnFunctionEntry> all;
  for (auto table : {VlnStringFunctionTable(), VlnDateFunctionTable(), VlnNumericFunctionTable()})
    all.insert(all.end(), table.begin(), table.end());
  return all;
}

// Runs the call; false when the routine broke a rule that holds for every
// input (an error number outside the engine's table, a text beyond the
// limit).
inline bool RunOne(const uint8_t* data, size_t size) {
  static const std::vector<TVlnFunctionEntry> routines = AllRoutines();
  if (size < 2) return true;
  TInput in(data, size);
  const TVlnFunctionEntry& routine = routines[in.Byte() % routines.size()];
  uint8_t flags = in.Byte();
  TVlnFunctionContext ctx;
  ctx.Executing = flags & 0x80;
  ctx.Strict = flags & 0x40;
  VlnSetDateTimeFormats(static_cast<int16_t>(flags & 3), static_cast<int16_t>((flags >> 2) % 3));
  std::vector<TVlnVariant> args;
  while (!in.AtEnd() && args.size() < 9) {
    TVlnVariant& v = args.emplace_back();
    switch (in.Byte() % 7) {
      case 0: VlnVarSetInt64(v, false, in.Read<int64_t>()); break;
      case 1: {
        double x = in.Read<double>();
        VlnVarSetFloat(v, false, ValueType::Float, std::isfinite(x) ? x : 0.0);
        break;
      }
      case 2: {
        std::u16string s(in.Byte(), u'\0');
        for (char16_t& c : s) c = in.Read<char16_t>();
        VlnVarSetString(v, s, false);
        break;
      }
      case 3: VlnVarSetDate(v, in.Read<int32_t>()); break;
      case 4: VlnVarSetTime(v, in.Read<int64_t>()); break;
      case 5: {
        int32_t packed = in.Read<int32_t>();
        VlnVarSetTimeStamp(v, TVlnTimeStamp{packed, in.Read<int32_t>()});
        break;
      }
      default: VlnVarSetNull(v); break;
    }
  }
  TVlnVariant result;
  routine.Routine(ctx, TVlnFunctionArgs(args.data(), args.size()), result);
  VlnSetDateTimeFormats(0, 0);
  if (ctx.ErrorNumber < 0 || ctx.ErrorNumber > 188) return false;
  return result.Str.size() <= kVlnMaxTextResult;
}

}  // namespace vln_function_fuzzing
