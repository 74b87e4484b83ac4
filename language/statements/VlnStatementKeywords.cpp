// The statement keyword table and the lookup of a statement line's first
// word.  The record order is the collation order; the bisection depends on
// it, and the tests check it against the collation.
#include "language/statements/VlnStatementKeywords.h"

#include <vector>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// Turns the first word of a statement line into a token by bisecting a constant table. The names
// are written as UTF-8 and converted once, on first use, to the 8-bit code page that statement
// lines use; every lookup shares that converted copy. VlnLookupStatementKeyword cuts the word out
// of the line, passes it to VlnFindStatementKeyword and keeps the remaining text as argument only
// on a hit. Unknown words, blank lines and positions outside the line end as stkNoKeyword, not as
// an error.
struct TKeywordSource {
  const char* Utf8Name;
  uint8_t Token;
};

// A new word goes in at its collation place, and kVlnStatementKeywordCount grows with it: a
// surplus record does not compile, while a missing one would leave a null name at the end.
constexpr TKeywordSource kKeywords[kVlnStatementKeywordCount] = {
    {"aggregates", 1},     {"andernfalls", 11}, {"append", 2},       {"bis", 4},          {"class", 5},
    {"const", 6},          {"data", 7},         {"daten", 7},        {"def", 8},          {"dim", 45},
    {"dllproc", 9},        {"do", 39},          {"else", 38},        {"elsif", 11},       {"end", 13},
    {"ende", 13},          {"endproc", 14},     {"endproz", 14},     {"endsub", 15},      {"epilog", 16},
    {"epilogue", 16},      {"except", 18},      {"exit", 19},        {"falls", 20},       {"filter", 21},
    {"finally", 22},       {"font", 49},        {"footer", 24},      {"for", 23},         {"fuss", 24},
    {"fuß", 24},           {"group", 25},       {"groupfooter", 52}, {"groupheader", 51}, {"gruppe", 25},
    {"gruppenfuss", 52},   {"gruppenfuß", 52},  {"gruppenkopf", 51}, {"header", 26},      {"if", 20},
    {"include", 12},       {"kopf", 26},        {"let", 44},         {"letter", 27},      {"module", 29},
    {"next", 28},          {"primärdatei", 30}, {"primärtabelle", 30}, {"primtableis", 30}, {"procedure", 32},
    {"prolog", 31},        {"prologue", 31},    {"prozedur", 32},    {"relation", 33},    {"repeat", 46},
    {"replace", 17},       {"report", 34},      {"return", 35},      {"selection", 36},   {"selektion", 36},
    {"serienbrief", 27},   {"setaccess", 48},   {"setfont", 50},     {"solange", 37},     {"solve", 39},
    {"sonst", 38},         {"sortby", 53},      {"sub", 41},         {"subreport", 41},   {"try", 42},
    {"until", 4},          {"uses", 43},        {"var", 44},         {"vardef", 45},      {"while", 37},
    {"wiederhole", 46},    {"zugriff", 48},
};

const std::vector<TVlnStatementKeyword>& Table() {
  static const std::vector<TVlnStatementKeyword> table = [] {
    std::vector<TVlnStatementKeyword> records;
    for (const TKeywordSource& source : kKeywords) records.push_back({hvUtf8ToAnsi(source.Utf8Name), source.Token});
    return records;
  }();
  return table;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The cast keeps letters above 127, such as "ß", from turning negative. Digits and "_" belong to
// the word, so "sub_x" is looked up whole and misses, while "falls(a)" ends at the bracket.
bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return VlnIsLetter(u) || (u >= '0' && u <= '9') || u == '_';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// The number is 1-based; at() throws std::out_of_range for 0 or 78.
const TVlnStatementKeyword& VlnStatementKeywordAt(int number) { return Table().at(number - 1); }

uint8_t VlnFindStatementKeyword(std::string_view word) {
  // A short text holds at most 255 characters; a longer word is none.
  if (word.empty() || word.size() > 255) return stkNoKeyword;
  const std::vector<TVlnStatementKeyword>& table = Table();
  int low = 1;
  int high = kVlnStatementKeywordCount;
  while (low <= high) {
    // Looking up "let" probes record 39 "header", 58 "return", 48 "primärtabelle" and then 43, the
    // hit.
    const int middle = low + (high - low) / 2;
    const int order = VlnCompareShortStr(word, table[middle - 1].Name);
    // The search may stop at either of two names that compare equal, so such names must carry the
    // same token.
    if (order == 0) return table[middle - 1].Token;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return stkNoKeyword;
}

TVlnStatementLine VlnLookupStatementKeyword(std::string_view line, int32_t position) {
  TVlnStatementLine result;
  if (position < 1 || static_cast<size_t>(position) > line.size()) return result;
  std::string_view rest = line.substr(position - 1);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  // "!" is no word character and would give an empty word, so it is handled before the word is
  // cut. A "_" after it stays in the argument and Dynamic stays false.
  if (!rest.empty() && rest.front() == '!') {
    result.Token = stkLet;
    result.Argument = std::string(Trimmed(rest.substr(1)));
    return result;
  }
  size_t wordLength = 0;
  while (wordLength < rest.size() && IsWordChar(rest[wordLength])) ++wordLength;
  result.Token = VlnFindStatementKeyword(rest.substr(0, wordLength));
  if (result.Token == stkNoKeyword) return result;
  std::string_view argument = Trimmed(rest.substr(wordLength));
  // The argument is already trimmed, so "sub  _ " arrives here as "_" and leaves an empty argument
  // with Dynamic set.
  if (!argument.empty() && argument.front() == '_') {
    argument.remove_prefix(1);
    result.Dynamic = true;
  }
  result.Argument = std::string(argument);
  return result;
}
