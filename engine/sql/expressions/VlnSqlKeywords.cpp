// The SQL dialect's fixed tables and their lookups.  The table orders are
// part of the dialect: lookups take the first match, and the display text of
// a shared code is the first word in table order.
#include "engine/sql/expressions/VlnSqlKeywords.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Alphabetical but for DIV/DISTINCT and ENCRYPTION/ELSE.
constexpr std::array<TSqlReservedWord, kSqlReservedWordCount> kReservedWords{{
    {"ACTION", 0},        {"ADD", 1},         {"ALL", 2},          {"ALTER", 3},         {"AND", 4},
    {"ANY", 5},           {"AS", 6},          {"ASC", 7},          {"ASCENDING", 7},     {"AT", 9},
    {"BETWEEN", 10},      {"BOTH", 11},       {"BY", 12},          {"CASCADE", 13},      {"CASE", 14},
    {"CHECK", 15},        {"COLUMN", 16},     {"CONSTRAINT", 18},  {"CONTAINING", 20},   {"CONTAINS", 19},
    {"CORRESPONDING", 21}, {"CREATE", 22},    {"DAT", 23},         {"DEFAULT", 25},      {"DELETE", 26},
    {"DESC", 27},         {"DESCENDING", 27}, {"DICTIONARY", 28},  {"DIV", 30},          {"DISTINCT", 29},
    {"DROP", 33},         {"ENCRYPTION", 35}, {"ELSE", 34},        {"END", 36},          {"ESCAPE", 41},
    {"EXCEPT", 42},       {"EXISTS", 44},     {"FALSE", 45},       {"FOR", 46},          {"FOREIGN", 47},
    {"FROM", 48},         {"FULL", 49},       {"FULLTEXTINDEX", 50}, {"GROUP", 51},      {"HAS", 53},
    {"HAVING", 54},       {"IN", 56},         {"INDEX", 57},       {"INNER", 58},        {"INSERT", 59},
    {"INTERSECT", 60},    {"INTO", 61},       {"IS", 62},          {"JOIN", 63},         {"KEY", 64},
    {"LANGUAGE", 65},     {"LEADING", 66},    {"LEFT", 68},        {"LEVEL", 70},        {"LIKE", 71},
    {"MOD", 73},          {"MODIFY", 74},     {"NO", 75},          {"NOT", 76},          {"NULL", 78},
    {"NUMERIC", 78},      {"ON", 80},         {"OR", 81},          {"ORDER", 82},        {"OUTER", 83},
    {"PASSWORD", 85},     {"PRECISION", 88},  {"PRIMARY", 89},     {"RASTER", 90},       {"REFERENCES", 92},
    {"RENAME", 93},       {"RIGHT", 94},      {"SELECT", 96},      {"SET", 98},          {"SOME", 99},
    {"STEP", 100},        {"TABLE", 102},     {"THEN", 103},       {"TO", 104},          {"TOP", 105},
    {"TRAILING", 106},    {"TRUE", 107},      {"UNION", 108},      {"UNIQUE", 109},      {"UPDATE", 110},
    {"VALUES", 111},      {"WHEN", 112},      {"WHERE", 113},
}};

constexpr std::array<TSqlTypeName, kSqlTypeNameCount> kTypeNames{{
    {"AUTOINC", 11},     {"BIGINT", 17},        {"BOOLEAN", 10},    {"BYTE", 3},       {"CHAR", 5},
    {"DATE", 8},         {"DECIMAL", 4},        {"DOUBLE", 4},      {"ENUM", 20},      {"FLOAT", 4},
    {"GUID", 21},        {"INTEGER", 1},        {"LINK", 18},       {"LONGVARBINARY", 13}, {"LONGVARCHAR", 12},
    {"LONGVARWCHAR", 16}, {"REAL", 4},          {"RELATION", 19},   {"SMALLINT", 2},   {"TIME", 7},
    {"TIMESTAMP", 9},    {"VARCHAR", 6},        {"VARWCHAR", 15},   {"WCHAR", 14},
}};

// Indexed by the SQL type code.
constexpr std::array<uint8_t, kSqlMaxSqlType + 1> kEngineColumnTypes{
    kSqlNoColumnType, 16, 2, 4, 3, 1, 1, 13, 6, 17, 5, 9, 7, 11, 18, 18, 19, 20, 10, 12, 8, 21};

// The order of the three-column listing read column by column.
constexpr std::array<TSqlFunctionName, kSqlFunctionCount> kFunctions{{
    {"ARCTAN", 40, 1},       {"AVG", 7, 1},           {"CAST", 36, 1},          {"CEILING", 9, 1},
    {"CHAR_LENGTH", 47, 1},  {"COS", 39, 1},          {"COUNT", 10, 1},         {"CURRENT_DATE", 48, 0},
    {"CURRENT_TIME", 49, 0}, {"CURRENT_TIMESTAMP", 50, 0}, {"EXP", 41, 1},     {"EXTRACT", 14, 1},
    {"FIRST", 5, 1},         {"FLOOR", 25, 1},        {"FRAC", 42, 1},          {"FULLTEXTRANK", 26, 2},
    {"INT", 43, 1},          {"LAST", 6, 1},          {"LEN", 37, 1},           {"LOG", 27, 1},
    {"LOWER", 13, 1},        {"MAKEDATEX", 28, 3},    {"MAKEDATETIMEX", 29, 7}, {"MAKETIMEX", 30, 4},
    {"MAX", 1, 1},           {"MIN", 2, 1},           {"MAXN", 3, 2},           {"MINN", 4, 2},
    {"PICK", 11, 2},         {"SIN", 38, 1},          {"SQRT", 44, 1},          {"SUM", 8, 1},
    {"SUBSTRING", 31, 0},    {"TRIM", 32, 1},         {"UPPER", 12, 1},
}};

constexpr std::array<TSqlTokenText, kSqlTokenTextCount> kTokenTexts{{
    {"<data type>", SqlToken::DataType},
    {"<end of statement>", SqlToken::EndOfStatement},
    {"<identifier>", SqlToken::Identifier},
    {"<name of table, index, column etc.>", SqlToken::Name},
    {"<string>", SqlToken::String},
    {"<number>", SqlToken::Number},
    {"(", SqlToken::OpenParen},
    {")", SqlToken::CloseParen},
    {",", SqlToken::Comma},
    {";", SqlToken::Semicolon},
    {"*", SqlToken::Asterisk},
    {".", SqlToken::Dot},
    {"=", SqlToken::Equal},
    {"!=", SqlToken::NotEqual},
    {"+", SqlToken::Plus},
    {"-", SqlToken::Minus},
    {"/", SqlToken::Slash},
    {"!", SqlToken::Exclamation},
    {">", SqlToken::Greater},
    {">=", SqlToken::GreaterEqual},
    {"<", SqlToken::Less},
    {"<=", SqlToken::LessEqual},
    {"|", SqlToken::Bar},
    {":", SqlToken::Colon},
}};

constexpr int kClassTextCount = 6;

constexpr size_t LongestReservedWord() {
  size_t longest = 0;
  for (const TSqlReservedWord& entry : kReservedWords) longest = std::max(longest, std::string_view(entry.Word).size());
  return longest;
}
constexpr size_t kLongestReservedWord = LongestReservedWord();

// Positions in kReservedWords in the order of their words; no word is there
// twice, so the one match is also the first in table order.
constexpr std::array<int, kSqlReservedWordCount> SortedWordPositions() {
  std::array<int, kSqlReservedWordCount> order{};
  for (int i = 0; i < kSqlReservedWordCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](int a, int b) {
    return std::string_view(kReservedWords[a].Word) < std::string_view(kReservedWords[b].Word);
  });
  return order;
}
constexpr std::array<int, kSqlReservedWordCount> kWordsSorted = SortedWordPositions();

constexpr bool EveryWordOnce() {
  for (int i = 1; i < kSqlReservedWordCount; ++i) {
    if (std::string_view(kReservedWords[kWordsSorted[i - 1]].Word) == kReservedWords[kWordsSorted[i]].Word) {
      return false;
    }
  }
  return true;
}
static_assert(EveryWordOnce());

// Only a-z change: the dialect's words are plain ASCII, and a text with other
// letters can match none of them.
bool EqualsUpper(std::u16string_view text, const char* word) {
  size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != static_cast<unsigned char>(word[i])) return false;
  }
  return i == text.size();
}

}  // namespace

const TSqlReservedWord& SqlReservedWordAt(int index) { return kReservedWords.at(index); }
const TSqlTypeName& SqlTypeNameAt(int index) { return kTypeNames.at(index); }
const TSqlFunctionName& SqlFunctionAt(int index) { return kFunctions.at(index); }
const TSqlTokenText& SqlTokenTextAt(int index) { return kTokenTexts.at(index); }

int SqlFindReservedWord(std::u16string_view text) {
  // Every identifier of every statement comes here: the text is upper-cased
  // once and looked up by halving the words sorted at compile time, instead
  // of being compared with each word in turn.
  char upper[kLongestReservedWord + 1];
  if (text.empty() || text.size() > kLongestReservedWord) return -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c < u'A' || c > u'Z') return -1;
    upper[i] = static_cast<char>(c);
  }
  const std::string_view key(upper, text.size());
  const auto at = std::lower_bound(kWordsSorted.begin(), kWordsSorted.end(), key, [](int index, std::string_view k) {
    return std::string_view(kReservedWords[index].Word) < k;
  });
  if (at == kWordsSorted.end() || std::string_view(kReservedWords[*at].Word) != key) return -1;
  return kReservedWords[*at].Token;
}

uint8_t SqlFindTypeName(std::u16string_view name) {
  for (const TSqlTypeName& entry : kTypeNames) {
    if (EqualsUpper(name, entry.Name)) return entry.SqlType;
  }
  return 0;
}

std::string SqlTypeNameOf(uint8_t sqlType) {
  for (const TSqlTypeName& entry : kTypeNames) {
    if (entry.SqlType == sqlType) return entry.Name;
  }
  return std::string();
}

uint8_t SqlEngineColumnType(uint8_t sqlType) {
  return sqlType <= kSqlMaxSqlType ? kEngineColumnTypes[sqlType] : kSqlNoColumnType;
}

uint8_t SqlFindFunction(std::u16string_view name) {
  for (const TSqlFunctionName& entry : kFunctions) {
    if (EqualsUpper(name, entry.Name)) return entry.FunctionId;
  }
  return 0;
}

int SqlFunctionIndex(uint8_t functionId) {
  for (int i = 0; i < kSqlFunctionCount; ++i) {
    if (kFunctions[i].FunctionId == functionId) return i;
  }
  return -1;
}

std::string SqlTokenDisplayText(uint8_t token) {
  std::string text;
  for (const TSqlReservedWord& entry : kReservedWords) {
    if (entry.Token == token) {
      text = entry.Word;
      break;
    }
  }
  for (int i = 0; i < kClassTextCount; ++i) {
    if (kTokenTexts[i].Token == token) text = kTokenTexts[i].Text;
  }
  for (int i = kClassTextCount; i < kSqlTokenTextCount; ++i) {
    if (kTokenTexts[i].Token == token) text = kTokenTexts[i].Text;
  }
  return text;
}
