// Entity decoding by the engine's own table (not the full HTML list: the
// letters the engine's 8-bit texts hold and a few signs) and tag stripping.
#include "language/functions/VlnHtmlText.h"

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// Turns HTML into plain text in one left-to-right pass over 8-bit characters. The stripping loop
// drops tags and hands each entity name to the decoder, which tries a numeric reference, then the
// accent patterns, the ligatures and the fixed names. A '?' from the decoder tells the loop to
// keep the source text. The wide form converts to 8-bit, strips, and converts back. The tables are
// constant, so calls share no changing state.
struct LetterVariant {
  const char* suffix;
  const char* letters;  // the letters with a variant ...
  const unsigned char* codes;  // ... and their characters
};

const unsigned char kUml[] = {196, 214, 220, 228, 246, 252};
const unsigned char kAcute[] = {193, 201, 205, 211, 218, 225, 233, 237, 243, 250};
const unsigned char kGrave[] = {192, 200, 204, 210, 217, 224, 232, 236, 242, 249};
const unsigned char kCirc[] = {194, 202, 206, 212, 219, 226, 234, 238, 244, 251};
const unsigned char kRing[] = {197, 229};
const unsigned char kSlash[] = {216, 162, 248};
const unsigned char kTilde[] = {209, 241};

const LetterVariant kVariants[] = {
    {"?uml", "AOUaou", kUml},       {"?acute", "AEIOUaeiou", kAcute}, {"?grave", "AEIOUaeiou", kGrave},
    {"?circ", "AEIOUaeiou", kCirc}, {"?ring", "Aa", kRing},           {"?slash", "Oco", kSlash},
    {"?tilde", "Nn", kTilde},
};

struct FixedName {
  const char* name;
  int code;
};

const FixedName kFixed[] = {{"copy", 169}, {"amp", 38},    {"quot", 34},  {"lt", 60},
                            {"gt", 62},    {"reg", 174},   {"trade", 153}, {"nbsp", 32}};

int Ligature(std::string_view name) {
  char a = name[0], b = name[1];
  if (a == 'A') return b == 'E' ? 198 : 0;
  if (a == 'a') return b == 'e' ? 230 : 0;
  if (a == 's') return b == 'z' ? 223 : 0;
  return static_cast<unsigned char>(a);
}

}  // namespace

int VlnHtmlEntityChar(std::string_view name) {
  if (name.size() > 1 && name[0] == '#' &&
      name.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    unsigned value = 0;
    // Masking at every step keeps long digit runs from overflowing: "#8364" goes 8, 83, 68, 172.
    for (char c : name.substr(1)) value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFF;
    return static_cast<int>(value);
  }
  for (const LetterVariant& v : kVariants) {
    if (!VlnMatchWildcard(name, v.suffix)) continue;
    std::string_view letters(v.letters);
    // The position in letters indexes codes, so both must keep the same order and length: "euml"
    // finds 'e' at 4 and yields 235.
    size_t at = letters.find(name[0]);
    return at == std::string_view::npos ? static_cast<unsigned char>(name[0]) : v.codes[at];
  }
  if (VlnMatchWildcard(name, "??lig")) return Ligature(name);
  for (const FixedName& f : kFixed)
    if (VlnCompareShortStr(name, f.name) == 0) return f.code;
  return '?';
}

std::string VlnStripHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '<') {
      size_t close = text.find('>', i + 1);
      // An unclosed "<" drops the rest of the text.
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (c == '&' && i + 1 < text.size() && text[i + 1] != ' ') {
      size_t semi = text.find(';', i + 1);
      // Without a ";" the name runs to the end of the text.
      size_t end = semi == std::string_view::npos ? text.size() : semi;
      std::string_view name = text.substr(i + 1, end - i - 1);
      int decoded = VlnHtmlEntityChar(name);
      size_t next = semi == std::string_view::npos ? text.size() : semi + 1;
      if (decoded == '?')
        out.append(text.substr(i, next - i));  // as written, without inventing a ";"
      else
        out += static_cast<char>(decoded);
      i = next;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::u16string VlnStripHtmlW(std::u16string_view text) { return hvAnsiToWide(VlnStripHtml(hvWideToAnsi(text))); }
