// Text readers of the language; see VlnTextReaders.h.
#include "language/scanner/VlnTextReaders.h"

#include <algorithm>
#include <limits>

#include "engine/session/VlnParse.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvMemory.h"

namespace {

// Cuts names, quoted texts, numbers and paths out of 8-bit or wide text and turns number texts
// into typed values. The templates hold the shared logic, and the exported functions choose the
// character type, whether blanks are skipped and whether the result is shortened. Readers turn the
// caller's 1-based position into an index with StartIndex, read from there, and write back the
// position just past what they took. A position outside the text is left as it was. No state is
// kept between calls, so the position is what links one read to the next.
constexpr size_t kShortTextLength = 255;

template <typename Char>
bool IsBlank(Char c) {
  // Line ends are not blanks here, so a reader stops at a carriage return or line feed.
  return c == Char(' ') || c == Char('\t');
}
template <typename Char>
bool IsDigitChar(Char c) {
  return c >= Char('0') && c <= Char('9');
}
// The cast matters where char is signed: umlauts would otherwise arrive as negative values. The
// overloads let the templates call one name for both character types.
bool IsNameChar(char c) { return VlnIsNameChar(static_cast<unsigned char>(c)); }
bool IsNameChar(char16_t c) { return VlnIsNameCharW(c); }
bool IsLetter(char c) { return VlnIsLetter(static_cast<unsigned char>(c)); }

// The index of the first character at or after a 1-based position; the
// text's size for a position outside it.
template <typename Text>
size_t StartIndex(const Text& text, int32_t position) {
  // Position 0 has to be caught before the subtraction, which would wrap around as an unsigned
  // value. Returning the size makes the loops of the callers stop at once and keeps substr within
  // its valid range.
  if (position < 1 || static_cast<size_t>(position) > text.size()) return text.size();
  return static_cast<size_t>(position) - 1;
}

template <typename Text>
void SkipBlanks(const Text& text, int32_t& position) {
  if (position < 1) return;
  size_t i = StartIndex(text, position);
  // Leaves a position past the end alone. From inside the text, a run of blanks up to the end
  // moves it to size + 1.
  if (i >= text.size()) return;
  while (i < text.size() && IsBlank(text[i])) ++i;
  position = static_cast<int32_t>(i) + 1;
}

// Characters accepted by the test from the position on, then trailing
// characters that are no name characters given back.
template <typename Text, typename Accept>
Text ScanRun(const Text& text, int32_t& position, Accept accept) {
  const size_t start = StartIndex(text, position);
  // The run is first taken as far as the test accepts, then shortened. With "." accepted,
  // "Kunden.Name. rest" first gives "Kunden.Name." and then drops the last dot, which the next
  // read will find.
  size_t end = start;
  while (end < text.size() && accept(text[end])) ++end;
  while (end > start && !IsNameChar(text[end - 1])) --end;
  // Without this test a position of 5 in a two-character text would be pulled back to 3.
  if (start < text.size()) position = static_cast<int32_t>(end) + 1;
  return text.substr(start, end - start);
}

template <typename Text>
Text ScanName(const Text& text, int32_t& position, typename Text::value_type extra) {
  // Testing the extra character against 0 keeps a zero character in the text from being accepted
  // when no extra one is wanted.
  return ScanRun(text, position, [extra](auto c) { return IsNameChar(c) || (extra != 0 && c == extra); });
}

template <typename Text>
Text ScanQuotedOrName(const Text& text, int32_t& position, typename Text::value_type extra) {
  using Char = typename Text::value_type;
  SkipBlanks(text, position);
  const size_t start = StartIndex(text, position);
  if (start < text.size() && (text[start] == Char('\'') || text[start] == Char('"'))) {
    // The first matching quote ends the text; doubled quotes are not joined. From 'it''s' this
    // reads "it" and leaves the position at 5, on the second quote of the pair.
    const size_t close = text.find(text[start], start + 1);
    const size_t end = close == Text::npos ? text.size() : close;
    // A closing quote is stepped over, a missing one is not: 'ab' with both quotes ends at 5, and
    // without the closing one at 4, which is also just past the end.
    position = static_cast<int32_t>(close == Text::npos ? end : end + 1) + 1;
    return text.substr(start + 1, end - start - 1);
  }
  return ScanRun(text, position,
                 [extra](Char c) { return IsNameChar(c) || c == Char('.') || (extra != 0 && c == extra); });
}

template <typename Text>
Text ScanPath(const Text& text, int32_t& position) {
  using Char = typename Text::value_type;
  SkipBlanks(text, position);
  const size_t start = StartIndex(text, position);
  size_t end = start;
  // Unlike ScanRun, nothing is given back, so a trailing "\" or "." stays part of the path.
  while (end < text.size() && (IsNameChar(text[end]) || text[end] == Char(':') || text[end] == Char('\\') ||
                               text[end] == Char('.')))
    ++end;
  if (start < text.size()) position = static_cast<int32_t>(end) + 1;
  return text.substr(start, end - start);
}

bool IsNumberTextChar(char c) { return IsDigitChar(c) || c == '.' || c == ':' || c == '_'; }

}  // namespace

void VlnSkipBlanksW(const std::u16string& text, int32_t& position) { SkipBlanks(text, position); }

void VlnScanNumber32(const std::string& text, int32_t& position, int32_t& number) {
  // Set before the position is checked, so the caller gets 0 when nothing can be read.
  number = 0;
  size_t i = StartIndex(text, position);
  if (i >= text.size()) return;
  // Once one digit does not fit, the later ones are dropped too. Otherwise "21474836480" would
  // skip the 8 and still add the 0, giving 2147483640.
  bool full = false;
  for (; i < text.size() && IsDigitChar(text[i]); ++i) {
    const int digit = text[i] - '0';
    // Tests for overflow before multiplying. After 214748364 a 7 still fits, but for an 8 the
    // bound is 214748363 and the digit is refused.
    if (!full && number <= (std::numeric_limits<int32_t>::max() - digit) / 10) number = number * 10 + digit;
    else full = true;
  }
  position = static_cast<int32_t>(i) + 1;
}

std::string VlnScanName(const std::string& text, int32_t& position, char extra) {
  SkipBlanks(text, position);
  return ScanName(text, position, extra);
}

std::u16string VlnScanNameW(const std::u16string& text, int32_t& position, char16_t extra) {
  SkipBlanks(text, position);
  return ScanName(text, position, extra);
}

std::u16string VlnScanNameCharsW(const std::u16string& text, int32_t& position, char16_t extra) {
  return ScanName(text, position, extra);
}

std::string VlnScanIdentifier(const std::string& text, int32_t& position, char extra) {
  std::string result = ScanQuotedOrName(text, position, extra);
  // Shortened after reading, so the position is past the whole text: 300 characters in quotes end
  // at 303 although 255 are kept.
  if (result.size() > kShortTextLength) result.resize(kShortTextLength);
  return result;
}

std::string VlnScanIdentifierLong(const std::string& text, int32_t& position, char extra) {
  return ScanQuotedOrName(text, position, extra);
}

std::u16string VlnScanQuotedWide(const std::u16string& text, int32_t& position, char16_t extra) {
  return ScanQuotedOrName(text, position, extra);
}

std::string VlnScanNumberText(const std::string& text, int32_t& position) {
  const size_t start = StartIndex(text, position);
  size_t end = start;
  while (end < text.size() && IsNumberTextChar(text[end])) ++end;
  // One final dot goes back to the text: "12.5." gives "12.5" with the position on the dot at 5. A
  // lone "." therefore reads nothing and does not move the position.
  if (end > start && text[end - 1] == '.') --end;
  if (start < text.size()) position = static_cast<int32_t>(end) + 1;
  return text.substr(start, end - start);
}

int VlnReadTextToken(const std::string& text, int32_t& position, std::string& token) {
  token.clear();
  SkipBlanks(text, position);
  const size_t start = StartIndex(text, position);
  // Trailing blanks have been skipped by now, so the position may have moved although no token was
  // found.
  if (start >= text.size()) return ttOther;
  const char c = text[start];
  if (IsLetter(c)) {
    size_t end = start + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    token = text.substr(start, end - start);
    position = static_cast<int32_t>(end) + 1;
    return ttIdentifier;
  }
  // An empty quoted text also gives an empty token; the kind ttQuoted tells it from the end of the
  // text.
  if (c == '\'' || c == '"') {
    const size_t close = text.find(c, start + 1);
    const size_t end = close == std::string::npos ? text.size() : close;
    token = text.substr(start + 1, end - start - 1);
    position = static_cast<int32_t>(close == std::string::npos ? end : end + 1) + 1;
    return ttQuoted;
  }
  if (IsDigitChar(c)) {
    // The digit just seen guarantees that at least one character is taken, so the position moves
    // on.
    token = VlnScanNumberText(text, position);
    return ttNumber;
  }
  token.assign(1, c);
  // The index is 0-based, so the character itself is at start + 1 and the next one at start + 2.
  position = static_cast<int32_t>(start) + 2;
  return std::string_view("!$+,-.:;?").find(c) != std::string_view::npos ? ttPunctuation : ttOther;
}

std::string VlnScanPath(const std::string& text, int32_t& position) { return ScanPath(text, position); }

std::u16string VlnScanPathW(const std::u16string& text, int32_t& position) { return ScanPath(text, position); }

int VlnParseNumberText(const std::string& text, TVlnVariant& value) {
  const auto dots = std::count(text.begin(), text.end(), '.');
  // The underscore is tested first because a timestamp such as "1.2.2009_12:30" also has the two
  // dots of a date and the colon of a time.
  if (text.find('_') != std::string::npos) {
    TVlnTimeStamp stamp;
    if (VlnStrToTimeStamp(text, stamp) != 0) return -158;
    VlnVarSetTimeStamp(value, stamp);
    return 0;
  }
  if (dots == 2) {
    int32_t packed = 0;
    // A packed date of 0 counts as a failure even when the conversion reports none.
    if (VlnStrToDate(text, packed) != 0 || packed == 0) return -158;
    VlnVarSetDate(value, VlnDateToDays(packed));
    return 0;
  }
  if (text.find(':') != std::string::npos) {
    int32_t ms = 0;
    if (VlnStrToTimeMs(text, ms) != 0) return -158;
    VlnVarSetTime(value, VlnMsToTicks(ms));
    return 0;
  }
  // Plain numbers (and more than two dots) read as the engine reads them.
  int64_t integerValue = 0;
  double realValue = 0;
  // A negative result is the error number and is passed on unchanged; 1 means the integer was
  // filled, and other results use the real value.
  const int kind = VlnParseValueText(text, integerValue, realValue);
  if (kind < 0) return kind;
  if (kind == 1) VlnVarSetInt64(value, false, integerValue);
  else VlnVarSetFloat(value, false, ValueType::Float, realValue);
  return 0;
}

std::string VlnFormatLinkText(const std::string& firstTable, const std::string& firstColumn,
                              const std::string& secondTable, const std::string& secondColumn) {
  // Table and column names go in exactly as given, with no quoting or escaping.
  return " " + firstTable + "[" + firstColumn + "]= " + secondTable + "[" + secondColumn + "]";
}

std::string VlnBlockToBytes(const uint8_t* block, size_t size) {
  // Four bytes are needed for the count; this check also keeps size - 4 below from wrapping.
  if (block == nullptr || size < 4) return std::string();
  const uint32_t count = ThvMemory::ReadCardinal(block, 0);
  const size_t available = std::min<size_t>(count, size - 4);
  // Built with an explicit length, so zero bytes inside the block are kept.
  return std::string(reinterpret_cast<const char*>(block) + 4, available);
}
