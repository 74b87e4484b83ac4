// Edit masks as Qt input masks; see QelEditMask.h.
#include "app/forms/model/QelEditMask.h"

#include <cstring>
#include <vector>

#include "foundation/VlnDateText.h"

namespace {

// The characters a Qt input mask reads as symbols.
bool IsQtMaskSymbol(char c) { return c != '\0' && std::strchr("AaNnXx90Dd#HhBb><!;\\[]{}", c) != nullptr; }

// Escaped characters, unlisted characters and both separators pass through here, so '.' goes out
// as it is while 'D' becomes "\D".
void AppendLiteral(std::string& out, char c) {
  if (IsQtMaskSymbol(c)) out += '\\';
  out += c;
}

// The fields of the mask, split at every ";" that is not escaped.
std::vector<std::string> SplitFields(const std::string& mask) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    // An escape pair is copied whole, backslash included, because the translation still has to see
    // it: "0\;0" stays one field. A backslash at the very end falls through to the last branch.
    if (c == '\\' && i + 1 < mask.size()) {
      fields.back() += c;
      fields.back() += mask[++i];
    } else if (c == ';') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The first character of the format that is no format letter.
char SeparatorOf(const std::string& format, char fallback) {
  for (char c : format)
    if (std::strchr("dmyhnsz\"' ", c) == nullptr && std::strchr("DMYHNSZ", c) == nullptr) return c;
  return fallback;
}

}  // namespace

std::string QelEditMaskToInputMask(const std::string& mask, char dateSeparator, char timeSeparator) {
  const std::vector<std::string> fields = SplitFields(mask);
  const std::string& body = fields[0];
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    const char next = i + 1 < body.size() ? body[i + 1] : '\0';
    switch (c) {
      case '\\':
        if (next != '\0') AppendLiteral(out, body[++i]);
        break;
      case '!': break;
      case '>':
      case '<':
        // Either order of the pair becomes one Qt '!', which switches case conversion off. The
        // second character is consumed here, so ">L<>L" gives ">A!A".
        if ((c == '>' && next == '<') || (c == '<' && next == '>')) {
          out += '!';
          ++i;
        } else {
          out += c;
        }
        break;
      case 'L': out += 'A'; break;
      case 'l': out += 'a'; break;
      case 'A': out += 'N'; break;
      case 'a': out += 'n'; break;
      case 'C': out += 'X'; break;
      case 'c': out += 'x'; break;
      // The two digit symbols trade places: Qt requires a digit at '9' and merely permits one at
      // '0'.
      case '0': out += '9'; break;
      case '9': out += '0'; break;
      case '#': out += '#'; break;
      case ':': AppendLiteral(out, timeSeparator); break;
      case '/': AppendLiteral(out, dateSeparator); break;
      case '_': out += ' '; break;
      default: AppendLiteral(out, c);
    }
  }
  // Returning before the blank is added keeps a mask such as ";1;_" empty instead of turning it
  // into ";_".
  if (out.empty()) return out;
  // Just the first character of the third field counts: "000;0;*" ends in ";*", while "000;1;" has
  // an empty third field and gets '_'.
  const char blank = fields.size() > 2 && !fields[2].empty() ? fields[2][0] : '_';
  out += ';';
  out += blank;
  return out;
}

std::string QelEditMaskToInputMask(const std::string& mask) {
  std::string date = "dd.mm.yyyy", time = "hh:nn:ss";
  VlnDateFormatString(date);
  VlnTimeFormatString(3, time);
  return QelEditMaskToInputMask(mask, SeparatorOf(date, '.'), SeparatorOf(time, ':'));
}
