// Font definitions of the print output; see VlnPrintFonts.h.
#include "language/print/VlnPrintFonts.h"

#include "foundation/VlnCollation.h"

namespace {

std::u16string_view TrimTrailing(std::u16string_view s) {
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  return TrimTrailing(s);
}

// Lengths count UTF-16 units, and a longer text is shortened silently rather than refused.
std::u16string Cut(std::u16string_view s) { return std::u16string(s.substr(0, kVlnMaxFontNameLength)); }

// The leading decimal digits after blanks; the default size without any.
int32_t ParseSize(std::u16string_view s) {
  s = Trim(s);
  int64_t size = 0;
  size_t i = 0;
  // A size that has reached 100000 stops growing while its remaining digits are still consumed, so
  // the largest result is 999999 and the cast to 32 bits cannot overflow.
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
    if (size < 100000) size = size * 10 + (s[i] - u'0');
  // The test is on digits read, not on the value: "0" gives size 0, while "" or "x12" gives the
  // default 12.
  return i == 0 ? kVlnDefaultFontSize : static_cast<int32_t>(size);
}

}  // namespace

int TVlnFontTable::DefineFont(std::u16string_view definition) {
  size_t equals = definition.find(u'=');
  if (equals == std::u16string_view::npos) return kVlnFontWithoutName;
  TVlnPrintFont font;
  font.Name = Cut(Trim(definition.substr(0, equals)));
  std::u16string_view rest = definition.substr(equals + 1);
  size_t comma = rest.find(u',');
  // Without a comma the count is npos and the whole rest becomes the face. Blanks in front of the
  // face are kept, unlike those around the name.
  font.Face = Cut(TrimTrailing(rest.substr(0, comma)));
  if (comma != std::u16string_view::npos) {
    rest = rest.substr(comma + 1);
    size_t second = rest.find(u',');
    font.Size = ParseSize(rest.substr(0, second));
    if (second != std::u16string_view::npos) {
      // Style letters count wherever they stand in the rest: "b,u" gives bold and underline, and
      // "n" sets none.
      std::u16string styles = VlnUpperCaseW(rest.substr(second + 1));
      font.Bold = styles.find_first_of(u"BF") != std::u16string::npos;
      font.Italic = styles.find_first_of(u"IK") != std::u16string::npos;
      font.Underline = styles.find(u'U') != std::u16string::npos;
    }
  }
  // The lookup uses the shortened name, so two names that agree in their first 40 units define the
  // same font. Replacing keeps the font's index.
  int existing = FindFont(font.Name);
  if (existing >= 0) {
    fonts_[static_cast<size_t>(existing)] = std::move(font);
    return kVlnFontDefined;
  }
  // Checked only after the search for an existing name, so a full table still accepts
  // redefinitions.
  if (fonts_.size() >= kVlnMaxPrintFonts) return kVlnFontTableFull;
  fonts_.push_back(std::move(font));
  return kVlnFontDefined;
}

void TVlnFontTable::DefaultFonts() {
  fonts_.clear();
  for (const char16_t* definition : {u"h1=Times New Roman,24,b", u"h2=Arial,16,b", u"n1=Times New Roman,12,n",
                                     u"n2=Arial,12,n", u"f1=Courier New,12,n", u"f2=FixedSys,9,b"})
    DefineFont(definition);
}

// The name is compared as passed, neither trimmed nor shortened, unlike the names DefineFont
// stores.
int TVlnFontTable::FindFont(std::u16string_view name) const {
  std::u16string key = VlnUpperCaseW(name);
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (VlnUpperCaseW(fonts_[i].Name) == key) return static_cast<int>(i);
  return -1;
}
