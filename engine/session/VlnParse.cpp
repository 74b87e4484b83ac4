// Text readers; see VlnParse.h.
#include "engine/session/VlnParse.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/VlnCollation.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// VlnIsIdentifier checks against this set, while TokenEnd scans with VlnIsNameChar, so a change to
// one does not reach the other.
bool IsIdentifierChar(unsigned char c) { return VlnIsLetter(c) || IsDigit(static_cast<char>(c)) || c == '-' || c == '_'; }

// One token of expression text as [start, end) and whether it is an
// identifier: a letter, an umlaut or ß first, then name characters.  Quoted
// texts run to their closing quote (or the end of the text); number texts are
// digits, ".", ":" and "_" without a final "."; any other character stands
// alone.
size_t TokenEnd(const std::string& text, size_t start, bool& identifier) {
  identifier = false;
  // Umlauts and ß are bytes above 127, which a signed char would hand on as negative values.
  const unsigned char c = static_cast<unsigned char>(text[start]);
  size_t i = start + 1;
  if (VlnIsLetter(c)) {
    identifier = true;
    while (i < text.size() && VlnIsNameChar(static_cast<unsigned char>(text[i]))) ++i;
  } else if (c == '\'' || c == '"') {
    while (i < text.size() && text[i] != static_cast<char>(c)) ++i;
    // The closing quote belongs to the token. A doubled quote needs no special case: 'it''s' reads
    // as the two quoted tokens 'it' and 's', and both are copied unchanged.
    if (i < text.size()) ++i;
  } else if (IsDigit(static_cast<char>(c))) {
    while (i < text.size() && (IsDigit(text[i]) || text[i] == '.' || text[i] == ':' || text[i] == '_')) ++i;
    if (text[i - 1] == '.') --i;
  }
  return i;
}

}  // namespace

void VlnSkipBlanksShort(const std::string& text, int& position) {
  while (position >= 1 && position <= static_cast<int>(text.size()) && IsBlank(text[position - 1])) ++position;
}

void VlnScanNumberShort(const std::string& text, int& position, uint16_t& number) {
  number = 0;
  while (position >= 1 && position <= static_cast<int>(text.size()) && IsDigit(text[position - 1])) {
    // The test comes before the multiplication, so the largest step is 6499 * 10 + 9 = 64999,
    // which fits 16 bits. "70000" reaches 7000 after four digits; the fifth only moves the
    // position.
    if (number < 6500) number = static_cast<uint16_t>(number * 10 + (text[position - 1] - '0'));
    ++position;
  }
}

bool VlnIsIdentifier(const std::string& text) {
  if (text.empty() || text.size() > 40) return false;
  if (!VlnIsLetter(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!IsIdentifierChar(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string VlnReplaceIdentifier(const std::string& text, const std::string& name, const std::string& replacement) {
  const std::string upperName = VlnUpperCaseStr(name);
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      result += text[i++];
      continue;
    }
    bool identifier = false;
    const size_t end = TokenEnd(text, i, identifier);
    const std::string token = text.substr(i, end - i);
    // The replacement goes straight to the result and is not scanned again, so it may contain the
    // name itself. Each token is at least one character long, which keeps the loop moving.
    result += identifier && VlnUpperCaseStr(token) == upperName ? replacement : token;
    i = end;
  }
  return result;
}

// Both outputs are written only on success; with -1 or -2 they keep what the caller had in them.
int VlnParseIndexedAssignment(int side, const std::string& text, std::string& tableName, std::string& fieldList) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return -1;
  // Side 2 skips the "=" and the character after it. In "$A[x]=$B[y]" the "=" is at index 5, so
  // the name starts at index 7, the "B".
  size_t start = side == 2 ? equals + 2 : 1;
  const size_t sideEnd = side == 2 ? text.size() : equals;
  if (start < sideEnd && text[start] == '$') ++start;
  // When nothing follows the "=", start already lies beyond sideEnd, hence the test before
  // searching.
  const size_t open = start < sideEnd ? text.find('[', start) : std::string::npos;
  if (open == std::string::npos || open >= sideEnd) return -2;
  size_t close = text.find(']', open + 1);
  // A missing "]" ends the list with the side. The search may also find the other side's "]": in
  // "$A[x=$B[y]" side 1 is cut at the "=" and gives "x".
  if (close == std::string::npos || close > sideEnd) close = sideEnd;
  tableName = text.substr(start, open - start);
  fieldList = text.substr(open + 1, close - open - 1);
  return 0;
}

int VlnParseValueText(const std::string& text, int64_t& integerValue, double& realValue) {
  const auto dots = std::count(text.begin(), text.end(), '.');
  const bool colon = text.find(':') != std::string::npos;
  // Must be tested first, because a timestamp such as "30.12.1899_18:00" also has the two dots of
  // a date and the colon of a time.
  if (text.find('_') != std::string::npos) {
    TVlnTimeStamp stamp;
    if (VlnStrToTimeStamp(text, stamp) != 0) return -158;
    realValue = VlnTimeStampToFloat(stamp);
    return 0;
  }
  if (dots == 2) {
    int32_t packed = 0;
    if (VlnStrToDate(text, packed) != 0 || packed == 0) return -158;
    integerValue = VlnDateToDays(packed);
    return 1;
  }
  if (colon) {
    int32_t ms = 0;
    if (VlnStrToTimeMs(text, ms) != 0) return -158;
    // Milliseconds over those of a whole day: 06:00 is 21600000 / 86400000 = 0.25.
    realValue = ms / 86400000.0;
    return 0;
  }
  if (dots > 2) return -41;
  const char* first = text.data();
  const char* last = first + text.size();
  int64_t i = 0;
  if (!text.empty()) {
    auto [end, ec] = std::from_chars(first, last, i);
    // The whole text must be used up: "3.25" stops at the dot and is tried as a real. An integer
    // too large for 64 bits also fails here and becomes a real, with the precision of a double.
    if (ec == std::errc() && end == last) {
      integerValue = i;
      return 1;
    }
  }
  double d = 0;
  if (!text.empty()) {
    // A real text may carry a decimal exponent ("1.5E-3"); hexadecimal,
    // infinity and not-a-number texts are no numbers of the engine.
    auto [end, ec] = std::from_chars(first, last, d, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so isfinite has to turn them away; "0x1p3" fails because
    // reading stops at the "x".
    if (ec == std::errc() && end == last && std::isfinite(d)) {
      realValue = d;
      return 0;
    }
  }
  return -46;
}
