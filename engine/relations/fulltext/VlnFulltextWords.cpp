// The delimiter table of full-text words (see VlnFulltextWords.h).
#include "engine/relations/fulltext/VlnFulltextWords.h"

#include <array>

namespace {

// Answers each delimiter question by one lookup in a 256-entry table, filled from this list on the
// first call and only read afterwards.
constexpr std::array<unsigned char, 34> kDelimiters = {
    ' ', '\t', '\n', '\r', 0xB0, '^', '!', '"', 0xA7, '$', '%', '&', '/', '\\', '(', ')', '[',
    ']', '{', '}', '=', 0xB4, '`', '+', '-', '~', '\'', '#', ',', '.', ';', ':', '@', '|'};

struct DelimiterTable {
  std::array<bool, 256> is{};
  DelimiterTable() {
    for (unsigned char c : kDelimiters) is[c] = true;
  }
};

}  // namespace

bool VlnIsFulltextDelimiter(char16_t c) {
  static const DelimiterTable table;
  // The range test comes first, since characters from 256 up would index past the table.
  return c < 256 && table.is[c];
}
