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

// Several names may share a code: DECIMAL, DOUBLE, FLOAT and REAL are all 4. The first of them in
// this order is the name SqlTypeNameOf gives back, so moving rows can change displayed text. No
// row uses code 0, which SqlFindTypeName returns for an unknown name.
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

// Rows in angle brackets describe a kind of token, the others are the symbols themselves.
// SqlTokenDisplayText scans them by position, the bracketed rows first.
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

// The number of bracketed rows at the head of kTokenTexts, from <data type> to <number>; the
// symbols start at position 6 with the opening parenthesis. A bracketed row added there moves this
// boundary.
constexpr int kClassTextCount = 6;

// Every identifier of every statement is looked up in the words, the type
// names and the functions: each table is halved over its entries sorted at
// compile time instead of being compared entry by entry.  No table holds a
// name twice, so the one match is also the first in table order.
template <typename Entry, size_t N>
constexpr std::array<int, N> SortedPositions(const std::array<Entry, N>& table, const char* Entry::*name) {
  std::array<int, N> order{};
  for (size_t i = 0; i < N; ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    // The string_view compares the characters; a bare < on the const char* members would compare
    // addresses. FindUpper has to search by this same ordering.
    return std::string_view(table[a].*name) < std::string_view(table[b].*name);
  });
  return order;
}

// Equal names are neighbours once sorted, so comparing each name with the one before it is enough.
// This holds only if the positions passed in come from SortedPositions for the same table and
// member.
template <typename Entry, size_t N>
constexpr bool EveryNameOnce(const std::array<Entry, N>& table, const char* Entry::*name,
                             const std::array<int, N>& sorted) {
  for (size_t i = 1; i < N; ++i)
    if (std::string_view(table[sorted[i - 1]].*name) == std::string_view(table[sorted[i]].*name)) return false;
  return true;
}

template <typename Entry, size_t N>
constexpr size_t LongestName(const std::array<Entry, N>& table, const char* Entry::*name) {
  size_t longest = 0;
  for (const Entry& entry : table) longest = std::max(longest, std::string_view(entry.*name).size());
  return longest;
}

// The size of FindUpper's buffer and the longest text it accepts. The longest name now is
// CURRENT_TIMESTAMP with 17 characters.
constexpr size_t kLongestName = 32;

// Computed by the compiler, so the lookups need no set-up at program start and can be used from
// any thread.
constexpr std::array<int, kSqlReservedWordCount> kWordsSorted =
    SortedPositions(kReservedWords, &TSqlReservedWord::Word);
constexpr std::array<int, kSqlTypeNameCount> kTypeNamesSorted = SortedPositions(kTypeNames, &TSqlTypeName::Name);
constexpr std::array<int, kSqlFunctionCount> kFunctionsSorted = SortedPositions(kFunctions, &TSqlFunctionName::Name);
// With a name held twice, the search would find whichever copy std::sort happened to put first, as
// that sort does not keep the order of equals. The build stops instead.
static_assert(EveryNameOnce(kReservedWords, &TSqlReservedWord::Word, kWordsSorted));
static_assert(EveryNameOnce(kTypeNames, &TSqlTypeName::Name, kTypeNamesSorted));
static_assert(EveryNameOnce(kFunctions, &TSqlFunctionName::Name, kFunctionsSorted));
// A name longer than the buffer could never be found, because FindUpper turns away texts of that
// length before searching.
static_assert(LongestName(kReservedWords, &TSqlReservedWord::Word) <= kLongestName &&
              LongestName(kTypeNames, &TSqlTypeName::Name) <= kLongestName &&
              LongestName(kFunctions, &TSqlFunctionName::Name) <= kLongestName);

// The position in the table of the entry whose name is the text with a-z
// upper-cased, or -1.  The names are plain ASCII, so a text with any other
// character above 127 matches none of them.
template <typename Entry, size_t N>
int FindUpper(std::u16string_view text, const std::array<Entry, N>& table, const char* Entry::*name,
              const std::array<int, N>& sorted) {
  char upper[kLongestName];
  // The length is checked before anything is written, so the loop cannot run past the buffer.
  if (text.empty() || text.size() > kLongestName) return -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // This has to come before the narrowing cast: U+0141 cut to eight bits would become 0x41, the
    // letter A, and a foreign word could pass for a keyword.
    if (c == 0 || c > 127) return -1;
    upper[i] = static_cast<char>(c);
  }
  // The buffer has no terminating zero, so the key takes its length from the text.
  const std::string_view key(upper, text.size());
  // Finds the first name not less than the key, which need not be equal to it: DISTANCE lands on
  // DISTINCT and is turned away by the comparison below. A key after the last name lands on the
  // end, which must be tested before it is dereferenced.
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), key, [&](int index, std::string_view k) {
    return std::string_view(table[index].*name) < k;
  });
  if (at == sorted.end() || std::string_view(table[*at].*name) != key) return -1;
  return *at;
}

}  // namespace

// The index is the position in table order, not the token: index 28 is DIV, whose token is 30. In
// all four accessors at() throws std::out_of_range for a bad index, a negative one included, since
// it converts to a huge unsigned value. The references stay valid for the whole run.
const TSqlReservedWord& SqlReservedWordAt(int index) { return kReservedWords.at(index); }
const TSqlTypeName& SqlTypeNameAt(int index) { return kTypeNames.at(index); }
const TSqlFunctionName& SqlFunctionAt(int index) { return kFunctions.at(index); }
const TSqlTokenText& SqlTokenTextAt(int index) { return kTokenTexts.at(index); }

// A miss is -1 and not 0, because 0 is the token of ACTION. Synonyms give one token: "asc" and
// "Ascending" both return 7.
int SqlFindReservedWord(std::u16string_view text) {
  const int at = FindUpper(text, kReservedWords, &TSqlReservedWord::Word, kWordsSorted);
  return at < 0 ? -1 : kReservedWords[at].Token;
}

uint8_t SqlFindTypeName(std::u16string_view name) {
  const int at = FindUpper(name, kTypeNames, &TSqlTypeName::Name, kTypeNamesSorted);
  return at < 0 ? 0 : kTypeNames[at].SqlType;
}

// Going from name to code and back need not return the same name: REAL has code 4, and 4 gives
// DECIMAL, the first row with that code. A code without a row gives an empty string.
std::string SqlTypeNameOf(uint8_t sqlType) {
  for (const TSqlTypeName& entry : kTypeNames) {
    if (entry.SqlType == sqlType) return entry.Name;
  }
  return std::string();
}

// The range check guards the array access. The mapping cannot be reversed: SQL types 5 and 6 both
// give 1, and 14 and 15 both give 18.
uint8_t SqlEngineColumnType(uint8_t sqlType) {
  return sqlType <= kSqlMaxSqlType ? kEngineColumnTypes[sqlType] : kSqlNoColumnType;
}

// Zero means the name is not in the table, as no row has id 0. Round, for instance, gives 0 here.
uint8_t SqlFindFunction(std::u16string_view name) {
  const int at = FindUpper(name, kFunctions, &TSqlFunctionName::Name, kFunctionsSorted);
  return at < 0 ? 0 : kFunctions[at].FunctionId;
}

// Scans in table order because the sorted positions are ordered by name, not by id. Ids without a
// row of their own, such as 15, give -1, which must not be passed on to SqlFunctionAt.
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
      // Stopping at the first word makes ASC the text for token 7 and DESC the text for 27, not
      // their longer forms.
      break;
    }
  }
  // Neither this loop nor the next stops at a match, so a text found here replaces a reserved word
  // with the same code, and a later row replaces an earlier one. A token found nowhere leaves the
  // text empty.
  for (int i = 0; i < kClassTextCount; ++i) {
    if (kTokenTexts[i].Token == token) text = kTokenTexts[i].Text;
  }
  for (int i = kClassTextCount; i < kSqlTokenTextCount; ++i) {
    if (kTokenTexts[i].Token == token) text = kTokenTexts[i].Text;
  }
  return text;
}
