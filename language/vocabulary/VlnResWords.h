// The vocabulary: the one table of the words that the language knows without
// any declaration (operator words of both languages, special forms,
// aggregates and every built-in function) with group, token, signature,
// result type and the German help text of the formula assistant.
//
// Invariants: the table holds 297 entries, numbered 1 to 297, sorted by name
// in the order of the engine's collation compare of short texts (case
// ignored, umlauts with their base letter, sharp s as "ss"); lookups by name
// bisect that order.  Names are unique; several entries may share a group and
// a token (synonyms compile to the same bytes), and turning bytes back into a
// word takes the first entry in table order.  Token 0 never occurs.  The
// table is constant; nothing writes it at run time.  All texts are 8-bit
// (Windows-1252), like every other engine text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/vocabulary/VlnResWordTokens.h"

struct TVlnResWord {
  std::string name;  // at most 15 characters
  uint8_t token = 0;
  uint8_t group = 0;     // TVlnResGroup
  uint8_t language = 0;  // kResWordGerman or kResWordEnglish
  // Only kResWordSqlFunction has a fixed meaning; the other classes are 0, 2
  // and 3.
  int16_t usageClass = 0;
  std::string paramText;  // as shown to users, e.g. "X: Real"
  // 0 when every parameter of the parameter text is required, else the number
  // of leading parameters that are.
  int16_t minArgCount = 0;
  std::string resultType;
  std::string help;
};

using TVlnResWords = std::vector<TVlnResWord>;

constexpr int kVlnResWordCount = 297;
constexpr uint8_t kResWordGerman = 1;
constexpr uint8_t kResWordEnglish = 2;  // or language-neutral
// A word of this usage class may be called as a function in SQL.
constexpr int16_t kResWordSqlFunction = 1;

// A copy of all entries, in table order.
TVlnResWords VlnGetResWords();
int VlnResWordCount();

// Bisects the table by the collation compare of the name cut to a short text
// (255 characters).  false, with group and token untouched, when the name is
// no word.  `number` receives the entry found (the entry's own usage class
// can differ from that of its synonyms).
bool VlnFindResWord(std::string_view name, uint8_t& group, uint8_t& token, int* number = nullptr);
// The same for wide text (converted to the 8-bit code page first).
bool VlnFindResWord(std::u16string_view name, uint8_t& group, uint8_t& token, int* number = nullptr);

// The first entry in table order with that token and group; -1 when none.
int VlnResWordIndex(uint8_t token, uint8_t group);
// The name of the first entry in table order with that group and token; the
// empty text when none.
std::string VlnResWordName(uint8_t group, uint8_t token);

// The operations on an entry number 1 to 297.  A number outside the table
// addresses the shared empty entry.
std::string VlnResWordNameAt(int number);
// 0 for an empty parameter text, else the count of "," and ";" plus 1.
int VlnResWordParamCountFromText(int number);
// The minimum argument count when it is not 0, else the count from the text.
int VlnResWordParamCount(int number);
// "(" parameter text ")" when there is one, then ": " and the result type
// when there is one; "*Weder Parameter noch Rückgabewert*" when both are
// empty.
std::string VlnResWordSignature(int number);
int VlnResWordUsageClass(int number);
std::string VlnResWordHelp(int number);

int VlnResWordCountInGroup(uint8_t group);
// The n-th entry of a group in table order (n from 1) and its language byte;
// the shared empty entry (language 0) when the group has fewer than n.
const TVlnResWord& VlnResWordInGroup(uint8_t group, int n, uint8_t& language);
