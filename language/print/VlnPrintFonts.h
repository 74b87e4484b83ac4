// The print output's font table: at most 50 named fonts, each a face, a size
// and the bold, italic and underline styles, defined by texts of the form
// name "=" face "," size "," styles.
//
// Invariants: names are unique without regard to case; names and faces hold
// at most 40 characters; the table never holds more than 50 fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kVlnMaxPrintFonts = 50;
constexpr size_t kVlnMaxFontNameLength = 40;
constexpr int32_t kVlnDefaultFontSize = 12;

struct TVlnPrintFont {
  std::u16string Name;
  std::u16string Face;
  int32_t Size = kVlnDefaultFontSize;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

// Results of DefineFont.
enum : int {
  kVlnFontDefined = 0,
  kVlnFontTableFull = 1,
  kVlnFontWithoutName = 2,  // the text has no "="
};

class TVlnFontTable {
 public:
  // Replaces the font of the same name or appends one.
  int DefineFont(std::u16string_view definition);
  // Empties the table and defines the six default fonts.
  void DefaultFonts();
  void Clear() { fonts_.clear(); }
  // Index of the font of that name (any case), -1 when there is none.
  int FindFont(std::u16string_view name) const;
  size_t Count() const { return fonts_.size(); }
  const TVlnPrintFont& Font(size_t index) const { return fonts_.at(index); }

 private:
  std::vector<TVlnPrintFont> fonts_;
};
