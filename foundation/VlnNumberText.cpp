/*
 * Converts numbers to text and back, and rounds and clamps them. Fixed notation comes from one
 * to_chars helper that writes "." in any locale; VlnFormatFloat puts in other separators
 * afterwards. The wide parsers narrow their text to ASCII first and return 0 or -1. VlnRoundFloat
 * works on decimal text: it formats, cuts, reads back and formats again.
 */
#include "foundation/VlnNumberText.h"

#include "foundation/hvUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Fixed notation with the given number of decimals, "." as separator.
std::string Fixed(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  // The largest double has 309 integer digits; with sign and point that is 311, so 330 plus the
  // decimals has room for any value.
  std::string buf(static_cast<size_t>(330 + decimals), '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

bool ReadDouble(std::string_view s, double& value) {
  // from_chars accepts a leading "-" but no "+".
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used up; on failure the caller's value stays untouched.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

// The ASCII form of a wide number text, or false when a unit lies outside
// ASCII.
bool ToAscii(std::u16string_view text, std::string& out) {
  out.clear();
  for (char16_t c : text) {
    if (c >= 128) return false;
    out += static_cast<char>(c);
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }



}  // namespace

int VlnStrToInt64W(std::u16string_view text, int64_t& value) {
  value = 0;
  std::string s;
  if (!ToAscii(text, s)) return -1;
  std::string_view v(s);
  size_t digits = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
  // Rejects an empty text (0 == 0) and a lone sign (1 == 1), which also makes v[0] below valid.
  // "+-5" fails on its second sign.
  if (v.size() == digits || !std::all_of(v.begin() + static_cast<std::ptrdiff_t>(digits), v.end(), IsDigit))
    return -1;
  if (v[0] == '+') v.remove_prefix(1);
  int64_t n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  // A number beyond 64 bits ends here, with value still 0.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return -1;
  value = n;
  return 0;
}

int VlnStrToFloatW(std::u16string_view text, double& value) {
  value = 0;
  std::string s;
  if (!ToAscii(text, s)) return -1;
  return hvTryStrToFloat(s, value) ? 0 : -1;
}

std::string VlnIntToStrPadded(int16_t value, int width) {
  width = std::clamp(width, 0, 10);
  std::string s = std::to_string(value);
  // Pads on the right and never cuts: 42 with width 5 gets three blanks, 12345 with width 3 stays
  // whole.
  if (s.size() < static_cast<size_t>(width)) s.append(static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string VlnFloatToStrDec(int decimals, double x) {
  if (decimals < 0) return hvFloatToShortStr(x);
  return Fixed(x, decimals);
}

void VlnFloatToBuf(char* buffer, int maximum, double x) {
  if (!buffer) return;
  std::string s = Fixed(x, 15);
  // The text is cut, not rounded, and the terminator comes on top: the buffer needs maximum + 1
  // bytes, and one byte even for a negative maximum.
  size_t n = std::min(s.size(), maximum < 0 ? size_t(0) : static_cast<size_t>(maximum));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
}

std::string VlnFloatToShortStrTrim(double x) {
  if (x == 0) return "0";  // also -0
  if (!std::isfinite(x) || x == std::trunc(x)) return Fixed(x, 0);
  int intDigits = static_cast<int>(Fixed(std::trunc(std::fabs(x)), 0).size());
  // Keeps about 15 digits in all: 1234.5 has 4 integer digits and gets 11 decimals, whose zeros
  // are then stripped.
  int decimals = std::max(0, 15 - intDigits);
  std::string s = Fixed(x, decimals);
  // Without decimals the zeros at the end belong to the integer part and must stay.
  if (decimals > 0) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string VlnFormatFloat(int width, int decimals, char thousandsSeparator, double x, char pad,
                           char decimalSeparator) {
  decimals = std::clamp(decimals, 0, 11);
  std::string s = Fixed(x, decimals);
  size_t point = s.find('.');
  size_t intEnd = point == std::string::npos ? s.size() : point;
  // Done before grouping, because inserted separators would shift the point's index.
  if (decimals > 0 && point != std::string::npos && decimalSeparator != '\0') s[point] = decimalSeparator;
  if (thousandsSeparator != '\0') {
    // Runs from right to left, so positions still to come stay valid: 1234567 gets separators at 4
    // and then 1. The digit test keeps one from following a minus sign, as in -123.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(intEnd) - 3; i > 0 && IsDigit(s[static_cast<size_t>(i - 1)]);
         i -= 3)
      s.insert(static_cast<size_t>(i), 1, thousandsSeparator);
  }
  width = std::min(width, 80);
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), pad);
  return s;
}

void VlnRoundFloat(double& x, int n) {
  if (n < 0) n = 0;
  std::string t = VlnFloatToShortStrTrim(x);
  size_t point = t.find('.');
  if (point == std::string::npos || t.size() - point - 1 <= static_cast<size_t>(n)) return;
  // Raising a 5 to 6 makes the fixed formatting below round a half away from
  // zero whatever the binary value of the cut text.
  size_t next = point + 1 + static_cast<size_t>(n);
  // For 2.675 and n = 2, the text becomes "2.676" and formats as 2.68.
  if (t[next] >= '5') t[next] = '6';
  t.resize(next + 1);
  double cut = 0;
  if (!ReadDouble(t, cut)) return;
  double rounded = 0;
  if (ReadDouble(Fixed(cut, n), rounded)) x = rounded;
}

int32_t VlnFloatToIntClamped(double x) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(x)) return 0;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483647.0) return -2147483647;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(x));
}

int32_t VlnHundredthMin1(int32_t n) {
  int32_t h = n / 100;
  return h == 0 ? 1 : h;
}

std::string VlnDigitsToWords(int64_t n) {
  static const char* const kWords[10] = {"null", "eins", "zwei",   "drei",   "vier",
                                         "f\xFCnf", "sechs", "sieben", "acht", "neun"};
  // Negating as unsigned also covers the smallest int64_t, whose magnitude has no signed form. The
  // sign is dropped: -105 gives "eins*null*fünf".
  uint64_t a = n < 0 ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(a);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0) out += '*';
    out += kWords[digits[i] - '0'];
  }
  return out;
}
