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
    const int results[] = {
        [&] { int32_t p = start; int r = VlnReadIntOperand(code, p, n); Check(r == 0 ? p > start : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeDouble(code, p, d); Check(r == 0 ? p == start + 8 : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeWideString(code, p, wide); Check(r == 0 ? p == start + 2 + 2 * int32_t(wide.size()) : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeShortString(code, p, text); Check(r == 0 ? p == start + 1 + int32_t(text.size()) : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeLong(code, p, nested); Check(r == 0 ? p == start + 4 + int32_t(nested.size()) : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeTableSet(code, p, tables); Check(r == 0 ? p == start + 32 : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeTimeStamp(code, p, stamp); Check(r == 0 ? p == start + 8 : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeOperand(code, p, field); Check(r == 0 ? p == start + 4 : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadCodeFieldPath(code, p, path); Check(r == 0 ? p == start + 4 + 3 * path.Hops : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnReadChoiceTable(code, p, offsets); Check(r == 0 ? p > start : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnSkipOperand(code, p, errorText); Check(r == 0 ? p > start && p <= end : p == start); return r; }(),
        [&] { int32_t p = start; int r = VlnSkipArgumentList(code, p, errorText); Check(r == 0 ? p > start && p <= end : p == start); return r; }(),
    };
    for (int r : results) Check(r <= 0);
  }
  return 0;
}
