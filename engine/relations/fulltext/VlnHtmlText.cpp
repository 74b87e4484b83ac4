// HTML entities and HTML-free text (see VlnHtmlText.h).
#include "engine/relations/fulltext/VlnHtmlText.h"

#include <array>

#include "foundation/VlnCollation.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

// A suffix after one character, and what the characters before it become.
struct LetterRow {
  const char* suffix;
  const char* letters;
  // results[i] belongs to letters[i]; a row with fewer than ten letters leaves the rest 0, which
  // find never reaches.
  std::array<unsigned char, 10> results;
};

const LetterRow kLetterRows[] = {
    {"uml", "AOUaou", {196, 214, 220, 228, 246, 252}},
    {"acute", "AEIOUaeiou", {193, 201, 205, 211, 218, 225, 233, 237, 243, 250}},
    {"grave", "AEIOUaeiou", {192, 200, 204, 210, 217, 224, 232, 236, 242, 249}},
    {"circ", "AEIOUaeiou", {194, 202, 206, 212, 219, 226, 234, 238, 244, 251}},
    {"ring", "Aa", {197, 229}},
    {"slash", "Oco", {216, 162, 248}},
    {"tilde", "Nn", {209, 241}},
};

struct NamedEntity {
  const char* name;
  unsigned char result;
};

// nbsp becomes the plain blank 32, which is a word delimiter; 160 is not one.
const NamedEntity kNamedEntities[] = {{"copy", 169}, {"amp", 38},    {"quot", 34}, {"lt", 60},
                                      {"gt", 62},    {"reg", 174}, {"trade", 153}, {"nbsp", 32}};

// The length test runs first, so substr never starts past the end and the lead is exactly that
// many characters long.
bool EndsWith(std::string_view name, size_t lead, std::string_view suffix) {
  return name.size() == lead + suffix.size() && VlnMatchWildcard(name.substr(lead), suffix);
}

}  // namespace

unsigned char VlnHtmlEntityChar(std::string_view name) {
  // "#228" gives 228. A lone "#" or a non-digit after it falls through to the tables below.
  if (name.size() >= 2 && name[0] == '#') {
    unsigned value = 0;
    bool digits = true;
    for (char c : name.substr(1)) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits) return static_cast<unsigned char>(value & 0xFF);
  }
  for (const LetterRow& row : kLetterRows) {
    if (!EndsWith(name, 1, row.suffix)) continue;
    const std::string_view letters(row.letters);
    const size_t at = letters.find(name[0]);
    // A letter the row lacks loses only its accent: "xuml" gives x.
    return at == std::string_view::npos ? static_cast<unsigned char>(name[0]) : row.results[at];
  }
  // Ligatures have a lead of two letters. A pair that starts with none of A, a and s falls back to
  // its first letter, so "oelig" gives o.
  if (EndsWith(name, 2, "lig")) {
    const std::string_view pair = name.substr(0, 2);
    if (pair == "AE") return 198;
    if (pair == "ae") return 230;
    if (pair == "sz") return 223;
    if (pair[0] == 'A' || pair[0] == 'a' || pair[0] == 's') return 0;
    return static_cast<unsigned char>(name[0]);
  }
  for (const NamedEntity& entity : kNamedEntities) {
    if (VlnCompareShortStr(name, entity.name) == 0) return entity.result;
  }
  // VlnStripHtml takes this value as the sign to keep the entity as written.
  return '?';
}

bool VlnIsFtLetter(char16_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 138: case 140: case 154: case 156: case 159: case 181:
      return true;
    default:
      // The gaps at 215 and 247 are the multiplication and division signs.
      return (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || (c >= 248 && c <= 255);
  }
}

// One pass: a tag or entity moves i to its closing character and the loop's increment steps past
// it. In "a<b>&uuml;" the a is copied, the tag skipped, and "uuml" finds u at place 5 of the uml
// row, which gives 252.
std::string VlnStripHtml(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      const size_t end = text.find('>', i);
      // A tag that is never closed ends the result here.
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '&' && i + 1 < text.size() && text[i + 1] != ' ') {
      const size_t end = text.find(';', i + 1);
      // The name runs to the next ";" or, without one, to the end of the text. In "AT&T" it is
      // "T", which is unknown, so "&T" is put back and the loop ends.
      const std::string_view name = text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
      const unsigned char decoded = VlnHtmlEntityChar(name);
      if (decoded == '?') {
        result += '&';
        result += name;
        if (end != std::string_view::npos) result += ';';
      } else {
        result += static_cast<char>(decoded);
      }
      if (end == std::string_view::npos) break;
      i = end;
    } else {
      result += c;
    }
  }
  return result;
}

std::u16string VlnStripHtmlW(std::u16string_view text) { return hvAnsiToWide(VlnStripHtml(hvWideToAnsi(text))); }

void VlnVarStripHtml(TVlnVariant& value) {
  VlnVarSetString(value, hvAnsiToWide(VlnStripHtml(VlnVarToStr(value))), false);
}
