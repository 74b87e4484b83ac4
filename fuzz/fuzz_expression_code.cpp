// Expression code reaches the solver, the decoder and the program loader
// from compiled programs and stored definitions, so damaged code must end in
// an engine error, never in a read past the end, a hang or a position that
// moves on failure.  Input: the code's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const TVlnCode code(reinterpret_cast<const char*>(data), size);
  const int32_t end = static_cast<int32_t>(size) + 1;
  std::u16string errorText;

  // Element by element: every step advances, a failure leaves the position.
  int32_t position = 1;
  int status = 0;
  while (position < end && status == 0) {
    int32_t before = position;
    status = VlnSkipCodeElement(code, position, errorText);
    Check(status <= 0);
    Check(status == 0 ? position > before && position <= end : position == before);
  }
  Check(VlnCheckCodeShape(code, 1, errorText) <= 0);

  // Every reader at the first positions (all of them for short inputs).
  const int32_t lastStart = end < 512 ? end : 512;
  for (int32_t start = 1; start <= lastStart; ++start) {
    int64_t n;
    double d;
    std::u16string wide;
    std::string text;
    TVlnCode nested;
    TVlnTableSet tables;
    TVlnTimeStamp stamp;
    TVlnFieldRef field;
    TVlnFieldPath path;
    std::vector<uint16_t> offsets;
    bool present;
    uint16_t skip;
    auto at = [&](auto read) {
      int32_t p = start;
      int r = read(p);
      Check(r <= 0);
      Check(r == 0 ? p >= start && p <= end : p == start);
    };
    at([&](int32_t& p) { return VlnReadIntOperand(code, p, n); });
    at([&](int32_t& p) { return VlnReadCodeDouble(code, p, d); });
    at([&](int32_t& p) { return VlnReadCodeWideString(code, p, wide); });
    at([&](int32_t& p) { return VlnReadCodeShortString(code, p, text); });
    at([&](int32_t& p) { return VlnReadCodeLong(code, p, nested); });
    at([&](int32_t& p) { return VlnReadCodeTableSet(code, p, tables); });
    at([&](int32_t& p) { return VlnReadCodeTimeStamp(code, p, stamp); });
    at([&](int32_t& p) { return VlnReadCodeOperand(code, p, field); });
    at([&](int32_t& p) { return VlnReadCodeFieldPath(code, p, path); });
    at([&](int32_t& p) { return VlnReadChoiceTable(code, p, offsets); });
    at([&](int32_t& p) {
      int r = VlnReadSkipField(code, p, present, skip);
      Check(r != 0 || !present || p + skip <= end);
      return r;
    });
    at([&](int32_t& p) { return VlnSkipOperand(code, p, errorText); });
    at([&](int32_t& p) { return VlnSkipArgumentList(code, p, errorText); });
  }
  return 0;
}
