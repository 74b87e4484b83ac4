/*
 * Collects independent helpers for paths, number texts, random letters, clocks and zero-terminated
 * UTF-16 buffers. State is kept in two places: the per-thread generator of hvRandomLowerStr and
 * the clock resolution that hvGetCoarseTickCount measures once. Float texts must pass a grammar
 * check before std::from_chars sees them, and hvStrToFloatStrict adds trimming and an exception on
 * top. The functions that fill wide buffers rely on the caller for enough room.
 */
#include "foundation/hvUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <thread>

#include "foundation/hvObject.h"

void VlnNullGuid(TGuidBytes& guid) { guid.fill(0); }

bool hvIsPathDelimiter(char c) { return c == '/' || c == '\\'; }

std::string hvExtractFileBaseName(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (hvIsPathDelimiter(path[i])) start = i + 1;
  std::string name = path.substr(start);
  // Searched only in the name, so a dot in a directory does not count. "a.b.txt" gives "a.b", and
  // ".txt" gives an empty text.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool hvIsAbsolutePath(const std::string& path) { return !path.empty() && hvIsPathDelimiter(path[0]); }

std::string hvExpandRelativePath(const std::string& base, const std::string& path) {
  std::string b = base;
  if (path.empty()) {
    if (b.empty() || !hvIsPathDelimiter(b.back())) b += '/';
    return b;
  }
  if (hvIsAbsolutePath(path)) return path;
  while (!b.empty() && hvIsPathDelimiter(b.back()) && b.size() > 1) b.pop_back();
  std::string p = path;
  if (p.size() >= 2 && p[0] == '.' && hvIsPathDelimiter(p[1])) p.erase(0, 2);
  // "/a/b" with "../../c" shrinks to "/a", then to an empty base, which gets its delimiter back
  // below and gives "/c".
  while (p.size() >= 3 && p[0] == '.' && p[1] == '.' && hvIsPathDelimiter(p[2])) {
    p.erase(0, 3);
    size_t cut = b.find_last_of("/\\");
    b = cut == std::string::npos ? std::string() : b.substr(0, cut);
  }
  if (b.empty() || !hvIsPathDelimiter(b.back())) b += '/';
  return b + p;
}

bool hvDirectoryExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool hvForceDirectories(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && hvIsPathDelimiter(p.back())) p.pop_back();
  if (p.empty()) return false;
  // The error_code form does not throw on file system errors. Its value is not looked at, since
  // the check afterwards decides, and a directory that was already there counts as success.
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  return hvDirectoryExists(p);
}

int64_t hvHexToInt(const std::string& text) {
  int64_t v = 0;
  for (char c : text) {
    int d = 0;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    // Computed unsigned because signed overflow is undefined: beyond 16 digits the upper ones drop
    // out, and sixteen F give -1.
    v = static_cast<int64_t>(static_cast<uint64_t>(v) * 16 + static_cast<uint64_t>(d));
  }
  return v;
}

int hvLastCharPos(char c, const std::string& s) {
  size_t p = s.rfind(c);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::u16string hvRandomLowerStr(int n, int m) {
  thread_local std::mt19937 gen{std::random_device{}()};
  int count = n;
  // Both ends are included: n = 3 and m = 5 give 3, 4 or 5 letters. With m below n the length is
  // exactly n.
  if (m >= n) count += std::uniform_int_distribution<int>(0, m - n)(gen);
  std::u16string out;
  std::uniform_int_distribution<int> letter(0, 25);
  for (int i = 0; i < count; ++i) out += static_cast<char16_t>(u'a' + letter(gen));
  return out;
}

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps out words such as "inf" and "nan", which from_chars would accept. Digits on both sides of
// the dot count together, so "." alone fails.
bool IsDecimalFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDecimalDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDecimalDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && IsDecimalDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

bool hvTryStrToFloat(std::string_view text, double& value) {
  if (!IsDecimalFloat(text)) return false;
  // from_chars takes a leading minus but no plus. text[0] exists, since the check above demands a
  // digit.
  if (text[0] == '+') text.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // A well-formed number can still be out of range, such as "1e999"; value then keeps what it
  // held.
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

double hvStrToFloatStrict(const std::string& text) {
  // Trims a view, so the exception message still shows the text as it was given. Tabs are not
  // trimmed and make the text invalid.
  std::string_view t(text);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  double v = 0;
  if (!hvTryStrToFloat(t, v)) throw EConvertError(text + " is not a valid floating point number");
  return v;
}

std::string hvFloatToShortStr(double x) {
  // The largest double needs 309 integer digits, a sign, the dot and 15 decimals, 326 characters
  // and a terminator.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.15f", x);
  std::string s = buf;
  // The 17 include the dot, and a minus sign gets one more. 123.456 prints as 123.456000000000003;
  // the cut drops the last two characters and the zeros are then stripped.
  size_t keep = s[0] == '-' ? 18 : 17;
  size_t dot = s.find('.');
  // Where the cut would fall inside the integer digits, keep them whole:
  // cutting there and stripping zeros would turn 1e16 into "1".
  if (dot != std::string::npos && dot >= keep) return s.substr(0, dot);
  if (s.size() > keep) s.resize(keep);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // Negative zero, and negative values too small for 15 decimals, end up here.
  if (s == "-0") s = "0";
  return s;
}

char16_t hvUpCaseWideChar(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

uint32_t hvGetTickCount() {
  using namespace std::chrono;
  // Keeps the low 32 bits, which start again at 0 after about 49.7 days; subtract two stamps as
  // uint32_t so that a difference stays right across the wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t hvGetCoarseTickCount() {
  // The coarse clock stands at its last tick; the time now lies before the
  // next one, so the resolution added makes the stamp an upper bound.
  static const uint64_t resolutionNs = [] {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0
               ? static_cast<uint64_t>(resolution.tv_sec) * 1000000000u + static_cast<uint64_t>(resolution.tv_nsec)
               : uint64_t{0};
  }();
  timespec now{};
  // Without a usable coarse clock the precise counter answers instead.
  if (resolutionNs == 0 || clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return hvGetTickCount();
  const uint64_t ns = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec) + resolutionNs;
  // Rounds up to whole milliseconds: 5000001 ns gives 6.
  return static_cast<uint32_t>((ns + 999999u) / 1000000u);
}

void hvSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t hvWStrLen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

char16_t* hvWStrEnd(char16_t* s) { return s + hvWStrLen(s); }

// dest needs room for the whole of src and its terminator, as nothing limits the copy.
char16_t* hvWStrCopy(char16_t* dest, const char16_t* src) {
  size_t i = 0;
  for (; src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

// dest needs maxLen + 1 units, because the terminator comes after up to maxLen characters.
char16_t* hvWStrLCopy(char16_t* dest, const char16_t* src, size_t maxLen) {
  size_t i = 0;
  for (; i < maxLen && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

std::u16string hvPWideToWideStr(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

char16_t* hvStrPLCopyW(char16_t* dest, const std::u16string& s, size_t maxLen) {
  // The length comes from the string, so zeros inside it are copied too; dest needs n + 1 units.
  size_t n = std::min(maxLen, s.size());
  for (size_t i = 0; i < n; ++i) dest[i] = s[i];
  dest[n] = 0;
  return dest;
}

std::string hvPWideToShortStr(const char16_t* s, size_t maxLen) {
  std::string out;
  // U+20AC, for example, becomes the byte 0xAC; no code page is involved.
  for (size_t i = 0; s[i] && i < maxLen; ++i) out += static_cast<char>(s[i] & 0xFF);
  return out;
}
