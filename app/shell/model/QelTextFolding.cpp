/*
 * Folds single Windows-1252 bytes to small letters and builds folded copies, ordering and equality
 * on that one mapping, so a map keyed by folded text agrees with the comparisons.
 */
#include "app/shell/model/QelTextFolding.h"

unsigned char QelFoldChar(unsigned char c) {
  // Capital and small letter lie 32 apart in both ranges: 'A' 0x41 gives 0x61.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;  // Š
    case 0x8C: return 0x9C;  // Œ
    case 0x8E: return 0x9E;  // Ž
    case 0x9F: return 0xFF;  // Ÿ
    default: return c;
  }
}

std::string QelFoldText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(QelFoldChar(static_cast<unsigned char>(c)));
  return out;
}

int QelCompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = QelFoldChar(static_cast<unsigned char>(a[i]));
    int y = QelFoldChar(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  // A prefix sorts first: "Kunde" against "KUNDEN" gives -1.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool QelSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && QelCompareText(a, b) == 0;
}
