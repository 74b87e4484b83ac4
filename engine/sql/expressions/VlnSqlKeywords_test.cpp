// The dialect's tables against their documented listings, which the tests
// keep as the plain text they were written in: every reserved word scans to
// its code in any case, every type name maps to its SQL type and engine
// column type, every function name to its id and argument count, and every
// token code has the display text error messages show.
#include "engine/sql/expressions/VlnSqlKeywords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "engine/sql/expressions/VlnSqlParser.h"
#include "foundation/hvCodePage.h"

namespace {

// Keeps the dialect's words, types, functions and punctuation as plain-text listings and checks
// the engine's tables and look-ups against them. Rows turns a listing into names with numbers, and
// ScanOne runs a text through a fresh TSqlParser, so a word is tested both as a table entry and as
// scanned input. Word, type and function entries are compared by position, so their listings must
// keep the stored order. A new entry in one of those tables needs its listing entry and the
// matching count constant.
const char* const kReservedListing =
    "ACTION 0, ADD 1, ALL 2, ALTER 3, AND 4, ANY 5, AS 6, ASC 7, ASCENDING 7, AT 9, BETWEEN 10, BOTH 11, BY 12, "
    "CASCADE 13, CASE 14, CHECK 15, COLUMN 16, CONSTRAINT 18, CONTAINING 20, CONTAINS 19, CORRESPONDING 21, "
    "CREATE 22, DAT 23, DEFAULT 25, DELETE 26, DESC 27, DESCENDING 27, DICTIONARY 28, DIV 30, DISTINCT 29, "
    "DROP 33, ENCRYPTION 35, ELSE 34, END 36, ESCAPE 41, EXCEPT 42, EXISTS 44, FALSE 45, FOR 46, FOREIGN 47, "
    "FROM 48, FULL 49, FULLTEXTINDEX 50, GROUP 51, HAS 53, HAVING 54, IN 56, INDEX 57, INNER 58, INSERT 59, "
    "INTERSECT 60, INTO 61, IS 62, JOIN 63, KEY 64, LANGUAGE 65, LEADING 66, LEFT 68, LEVEL 70, LIKE 71, MOD 73, "
    "MODIFY 74, NO 75, NOT 76, NULL 78, NUMERIC 78, ON 80, OR 81, ORDER 82, OUTER 83, PASSWORD 85, "
    "PRECISION 88, PRIMARY 89, RASTER 90, REFERENCES 92, RENAME 93, RIGHT 94, SELECT 96, SET 98, SOME 99, "
    "STEP 100, TABLE 102, THEN 103, TO 104, TOP 105, TRAILING 106, TRUE 107, UNION 108, UNIQUE 109, "
    "UPDATE 110, VALUES 111, WHEN 112, WHERE 113";

// name, SQL type, engine column type; in the stored order.
const char* const kTypeListing =
    "AUTOINC 11 9, BIGINT 17 20, BOOLEAN 10 5, BYTE 3 4, CHAR 5 1, DATE 8 6, DECIMAL 4 3, DOUBLE 4 3, "
    "ENUM 20 8, FLOAT 4 3, GUID 21 21, INTEGER 1 16, LINK 18 10, LONGVARBINARY 13 11, LONGVARCHAR 12 7, "
    "LONGVARWCHAR 16 19, REAL 4 3, RELATION 19 12, SMALLINT 2 2, TIME 7 13, TIMESTAMP 9 17, VARCHAR 6 1, "
    "VARWCHAR 15 18, WCHAR 14 18";

// name, id, argument count; in the stored order.
const char* const kFunctionListing =
    "ARCTAN 40 1, AVG 7 1, CAST 36 1, CEILING 9 1, CHAR_LENGTH 47 1, COS 39 1, COUNT 10 1, CURRENT_DATE 48 0, "
    "CURRENT_TIME 49 0, CURRENT_TIMESTAMP 50 0, EXP 41 1, EXTRACT 14 1, FIRST 5 1, FLOOR 25 1, FRAC 42 1, "
    "FULLTEXTRANK 26 2, INT 43 1, LAST 6 1, LEN 37 1, LOG 27 1, LOWER 13 1, MAKEDATEX 28 3, "
    "MAKEDATETIMEX 29 7, MAKETIMEX 30 4, MAX 1 1, MIN 2 1, MAXN 3 2, MINN 4 2, PICK 11 2, SIN 38 1, "
    "SQRT 44 1, SUM 8 1, SUBSTRING 31 0, TRIM 32 1, UPPER 12 1";

// The punctuation texts and class names with their codes.
const char* const kPunctuationListing =
    "* 8, , 17, / 31, . 32, = 38, >= 39, <= 40, ! 43, > 52, ( 67, < 69, - 72, != 77, : 84, | 86, + 87, ) 95, ; 97";

// One listing entry. Words and punctuation have one number; a type has its SQL type and engine
// column type, a function its id and argument count.
struct Row {
  std::string name;
  std::vector<int> numbers;
};

// "NAME n [n], ..." into rows; a lone "," before the number is the comma.
std::vector<Row> Rows(const std::string& listing) {
  std::vector<Row> rows;
  size_t start = 0;
  while (start < listing.size()) {
    // The search starts one past the entry's first character so that a comma can be a name: in "*
    // 8, , 17, / 31" the second entry begins with its own comma, and searching from start would
    // cut an empty entry there.
    size_t stop = listing.find(", ", start + 1);
    // The last entry has no separator after it; start then becomes size + 2, which ends the loop.
    if (stop == std::string::npos) stop = listing.size();
    std::istringstream item(listing.substr(start, stop - start));
    Row row;
    item >> row.name;
    for (int n; item >> n;) row.numbers.push_back(n);
    rows.push_back(row);
    start = stop + 2;
  }
  return rows;
}

// Lower-cases the characters at even positions: ACTION gives aCtIoN.
std::string MixedCase(const std::string& word) {
  std::string mixed = word;
  for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(tolower(mixed[i]));
  return mixed;
}

// The first token, copied out before the parser moves on and is destroyed.
struct Scanned {
  uint8_t token;
  std::u16string text;
};

// Scans the text as a whole statement. Start already makes the first token current, and the next
// must be the end, so a text that splits into two tokens fails here; the check is non-fatal and
// the caller still gets the first token.
Scanned ScanOne(const std::string& text) {
  TSqlParser parser;
  parser.SourceText = hvAnsiToWide(text);
  parser.Start(nullptr);
  Scanned first{parser.Token, parser.TokenText};
  parser.NextToken();
  EXPECT_EQ(parser.Token, SqlToken::EndOfStatement) << text;
  return first;
}

TEST(SqlKeywords, EveryReservedWordScansToItsCodeInAnyCase) {
  std::vector<Row> rows = Rows(kReservedListing);
  // Fatal on a mismatch, because the loop indexes rows by table position.
  ASSERT_EQ(rows.size(), static_cast<size_t>(kSqlReservedWordCount));
  for (int i = 0; i < kSqlReservedWordCount; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SqlReservedWordAt(i).Word, row.name);
    EXPECT_EQ(SqlReservedWordAt(i).Token, row.numbers.at(0));
    for (const std::string& spelling : {row.name, MixedCase(row.name)}) {
      Scanned scanned = ScanOne(spelling);
      EXPECT_EQ(scanned.token, row.numbers[0]) << spelling;
      EXPECT_EQ(scanned.text, hvAnsiToWide(spelling)) << "the text stays as written";
    }
    std::string lower = row.name;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    EXPECT_EQ(ScanOne(lower).token, row.numbers[0]);
    // One letter more or less is an identifier.
    EXPECT_EQ(ScanOne(row.name + "X").token, SqlToken::Identifier);
  }
}

// 93 words, 18 punctuation marks and 6 class codes make 117. So do the 114 codes plus one extra
// each for 7, 27 and 78, which two words share; the final size check thus leaves no room for a
// code outside 0 to 113.
TEST(SqlKeywords, EveryCodeFromZeroTo113IsUsedOnce) {
  std::multiset<int> codes;
  for (const Row& row : Rows(kReservedListing)) codes.insert(row.numbers[0]);
  for (const Row& row : Rows(kPunctuationListing)) codes.insert(row.numbers[0]);
  for (int code : {24, 37, 55, 79, 91, 101}) codes.insert(code);
  for (int code = 0; code <= 113; ++code) {
    const int expected = code == 7 || code == 27 || code == 78 ? 2 : 1;
    EXPECT_EQ(static_cast<int>(codes.count(code)), expected) << code;
  }
  EXPECT_EQ(codes.size(), 117u);
}

TEST(SqlKeywords, UpperCasingChangesOnlyAsciiLetters) {
  // No word matches through a letter outside a-z.
  EXPECT_EQ(SqlFindReservedWord(u"sel\u00e9ct"), -1);
  // Folding the accented letter to a plain A would turn this text into AND.
  EXPECT_EQ(SqlFindReservedWord(u"\u00c4nd"), -1);
  // None has to be -1 here, since 0 is the code of ACTION.
  EXPECT_EQ(SqlFindReservedWord(u""), -1);
  EXPECT_EQ(SqlFindReservedWord(u"wherE"), 113);
}

// Texts next to the words in sort order, or longer than the longest word,
// are no words.
TEST(SqlKeywords, NearMissesAreNoReservedWords) {
  // A and ZZZ sort before and after the whole table, ACTIO and ACTIONS differ from ACTION by one
  // letter, and the last text has 27 letters where the longest words have 13.
  for (const char16_t* text : {u"A", u"ACTIO", u"ACTIONS", u"ZZZ", u"WHEREAS", u"FULLTEXTINDEXES", u"SEL_ECT",
                               u"SELECT1", u"AS ", u"ASCENDINGASCENDINGASCENDING"}) {
    EXPECT_EQ(SqlFindReservedWord(text), -1) << hvWideToUtf8(text);
  }
  // The hits are one of the longest words and the table's first and last entries, the ends a
  // halving search can miss by one.
  EXPECT_EQ(SqlFindReservedWord(u"fullTextIndex"), 50);
  EXPECT_EQ(SqlFindReservedWord(u"action"), 0);
  EXPECT_EQ(SqlFindReservedWord(u"Where"), 113);
}

TEST(SqlKeywords, TypeNamesMapToSqlAndEngineTypes) {
  std::vector<Row> rows = Rows(kTypeListing);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kSqlTypeNameCount));
  for (int i = 0; i < kSqlTypeNameCount; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SqlTypeNameAt(i).Name, row.name);
    EXPECT_EQ(TSqlParser::FindTypeName(hvAnsiToWide(row.name)), row.numbers[0]);
    EXPECT_EQ(TSqlParser::FindTypeName(hvAnsiToWide(MixedCase(row.name))), row.numbers[0]);
    // The engine type follows from the SQL type alone: DECIMAL, DOUBLE, FLOAT and REAL share code
    // 4 and so map to 3, while CHAR and VARCHAR are 5 and 6 yet both map to 1.
    EXPECT_EQ(TSqlParser::EngineColumnType(static_cast<uint8_t>(row.numbers[0])), row.numbers[1]);
    // Type names are no reserved words.
    EXPECT_EQ(ScanOne(row.name).token, SqlToken::Identifier);
  }
  EXPECT_EQ(TSqlParser::FindTypeName(u"NUMBER"), 0);
  EXPECT_EQ(TSqlParser::EngineColumnType(0), 255);
  // The first code past kSqlMaxSqlType.
  EXPECT_EQ(TSqlParser::EngineColumnType(22), 255);
  EXPECT_EQ(TSqlParser::EngineColumnType(255), 255);
  // The first name of a shared code.
  const std::map<int, std::string> firstNames{{1, "INTEGER"}, {2, "SMALLINT"}, {3, "BYTE"}, {4, "DECIMAL"},
                                              {5, "CHAR"},    {6, "VARCHAR"},  {14, "WCHAR"}, {15, "VARWCHAR"}};
  // Code 4 is the one with several names; DECIMAL wins because it is stored first.
  for (const auto& [code, name] : firstNames) EXPECT_EQ(TSqlParser::TypeNameOf(static_cast<uint8_t>(code)), name);
  EXPECT_EQ(TSqlParser::TypeNameOf(0), "");
  // 24 names less the three further ones of code 4 leave 21 distinct codes, so there is no gap
  // from 1 to kSqlMaxSqlType.
  for (int code = 1; code <= kSqlMaxSqlType; ++code) EXPECT_NE(TSqlParser::TypeNameOf(static_cast<uint8_t>(code)), "");
}

TEST(SqlKeywords, FunctionNamesGiveIdsAndArgumentCounts) {
  std::vector<Row> rows = Rows(kFunctionListing);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kSqlFunctionCount));
  for (int i = 0; i < kSqlFunctionCount; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SqlFunctionAt(i).Name, row.name);
    EXPECT_EQ(SqlFunctionAt(i).FunctionId, row.numbers[0]);
    EXPECT_EQ(SqlFunctionAt(i).ArgumentCount, row.numbers[1]);
    EXPECT_EQ(TSqlParser::FindFunction(hvAnsiToWide(row.name)), row.numbers[0]);
    EXPECT_EQ(TSqlParser::FindFunction(hvAnsiToWide(MixedCase(row.name))), row.numbers[0]);
    // The index is the stored position, which is not alphabetical throughout: MIN stands before
    // MAXN and SUM before SUBSTRING.
    EXPECT_EQ(TSqlParser::FunctionIndex(static_cast<uint8_t>(row.numbers[0])), i);
    EXPECT_EQ(ScanOne(row.name).token, SqlToken::Identifier);
  }
  EXPECT_EQ(TSqlParser::FindFunction(u"ABS"), 0);
  EXPECT_EQ(TSqlParser::FunctionIndex(0), -1);
  // 15 lies in the gap between the ids 14 and 25.
  EXPECT_EQ(TSqlParser::FunctionIndex(15), -1);
}

// The word, type and function look-ups halve their sorted tables; a scan of
// the tables in stored order, comparing a-z without case, is the oracle.  The
// probes are every name, its neighbours by one letter, names that are
// prefixes of others (INT, MAX, CURRENT_TIME) and texts no table can hold,
// among them letters whose low byte is that of a name's letter.
TEST(SqlKeywords, LookupsAgreeWithAScanOfTheirTables) {
  // Folds only the text, as the table names are upper case, and compares whole 16-bit characters.
  // U+0153 has the low byte 0x53, that of S; cut to a byte, the probe with it would match SUM.
  auto sameUpper = [](const std::u16string& text, const std::string& name) {
    if (text.size() != name.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != static_cast<unsigned char>(name[i])) return false;
    }
    return true;
  };
  // -1 means no match because 0 is a word's code; the type and function scans return 0, which no
  // entry of theirs uses.
  auto scanWord = [&](const std::u16string& text) -> int {
    for (int i = 0; i < kSqlReservedWordCount; ++i)
      if (sameUpper(text, SqlReservedWordAt(i).Word)) return SqlReservedWordAt(i).Token;
    return -1;
  };
  auto scanType = [&](const std::u16string& text) -> int {
    for (int i = 0; i < kSqlTypeNameCount; ++i)
      if (sameUpper(text, SqlTypeNameAt(i).Name)) return SqlTypeNameAt(i).SqlType;
    return 0;
  };
  auto scanFunction = [&](const std::u16string& text) -> int {
    for (int i = 0; i < kSqlFunctionCount; ++i)
      if (sameUpper(text, SqlFunctionAt(i).Name)) return SqlFunctionAt(i).FunctionId;
    return 0;
  };
  // The explicit length 4 keeps the NUL as a character of its probe; without it the string would
  // end after SUM and be a hit.
  std::vector<std::u16string> probes{u"",
                                     u"A",
                                     u"ZZZZ",
                                     u"_",
                                     u"int",
                                     u"Max",
                                     u"current_time",
                                     u"CURRENT_TIMESTAMPS",
                                     u"CHAR_",
                                     u"CHARLENGTH",
                                     u"s\u00fcm",
                                     u"\u0130NT",
                                     u"\u0153UM",
                                     u"\u0149nt",
                                     u"\u0141ND",
                                     u"SUM ",
                                     std::u16string(u"SUM\0", 4),
                                     u"LONGVARWCHAR1",
                                     u"MAKEDATETIMEXMAKEDATETIMEXMAKEDATETIMEX"};
  // Adds six texts per name: INT gives INT, int, IN, INTX, AINT and INU. IN is itself a reserved
  // word, which is why the scan decides what to expect. The name must not be empty, as its last
  // character is cut off and incremented.
  auto addAround = [&](const std::string& name) {
    const std::u16string wide = hvAnsiToWide(name);
    std::u16string lower = wide;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    probes.insert(probes.end(), {wide, lower, wide.substr(0, wide.size() - 1), wide + u"X", u"A" + wide});
    std::u16string next = wide;
    ++next.back();
    probes.push_back(next);
  };
  for (int i = 0; i < kSqlReservedWordCount; ++i) addAround(SqlReservedWordAt(i).Word);
  for (int i = 0; i < kSqlTypeNameCount; ++i) addAround(SqlTypeNameAt(i).Name);
  for (int i = 0; i < kSqlFunctionCount; ++i) addAround(SqlFunctionAt(i).Name);
  // Each probe goes through all three look-ups, whichever table it came from.
  for (const std::u16string& probe : probes) {
    SCOPED_TRACE(hvWideToUtf8(probe));
    EXPECT_EQ(SqlFindReservedWord(probe), scanWord(probe));
    EXPECT_EQ(TSqlParser::FindTypeName(probe), scanType(probe));
    EXPECT_EQ(TSqlParser::FindFunction(probe), scanFunction(probe));
  }
}

TEST(SqlKeywords, PunctuationScansToItsCodeAndNamesItself) {
  for (const Row& row : Rows(kPunctuationListing)) {
    SCOPED_TRACE(row.name);
    // The colon shares its code with parameters and is not scanned alone; only its display text is
    // checked.
    if (row.name != ":") {
      Scanned scanned = ScanOne(row.name);
      // A two-character mark must come out whole: >= split in two would give 52 instead of 39.
      EXPECT_EQ(scanned.token, row.numbers[0]);
      EXPECT_EQ(scanned.text, hvAnsiToWide(row.name));
    }
    EXPECT_EQ(TSqlParser::TokenDisplayText(static_cast<uint8_t>(row.numbers[0])), row.name);
  }
}

TEST(SqlKeywords, DisplayTextsOfClassesAndSharedCodes) {
  // The class texts contain spaces, at which Rows would cut the name, so they stand here as pairs.
  // For a shared code the first word stored is shown: ASC for 7, NULL for 78.
  const std::vector<std::pair<int, std::string>> cases{
      {24, "<data type>"}, {37, "<end of statement>"}, {55, "<identifier>"},
      {79, "<number>"},    {91, "<name of table, index, column etc.>"},
      {101, "<string>"},   {7, "ASC"}, {27, "DESC"}, {78, "NULL"}, {0, "ACTION"}, {113, "WHERE"}, {30, "DIV"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(TSqlParser::TokenDisplayText(static_cast<uint8_t>(code)), text);
  EXPECT_EQ(TSqlParser::TokenDisplayText(114), "");
  EXPECT_EQ(TSqlParser::TokenDisplayText(255), "");
  // Walks the engine's own text table, so an entry absent from the lists above is checked too.
  for (int i = 0; i < kSqlTokenTextCount; ++i) {
    EXPECT_EQ(TSqlParser::TokenDisplayText(SqlTokenTextAt(i).Token), SqlTokenTextAt(i).Text);
  }
}

}  // namespace
