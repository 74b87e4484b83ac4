// The scanner: token sequences of the dialect's edge cases with the row and
// column of every token, the refused characters with their error and
// position, the exact messages of both exceptions, the saved state, the
// vocabulary's SQL functions, and the fuzz target's corpus replayed.
#include "engine/sql/expressions/VlnSqlParser.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/sql/testsupport/SqlScanFuzzing.h"
#include "foundation/hvCodePage.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// The defaulted comparison covers the position too, so a token with the right text at the wrong
// column fails the test.
struct Token {
  int code;
  std::string text;  // UTF-8
  int row;
  int column;
  bool operator==(const Token&) const = default;
};

// Lets GoogleTest print a readable token list when two sequences differ.
std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.code << " '" << t.text << "' " << t.row << ":" << t.column << "}";
}

// The flags are set before Start because Start already reads the first token. The closing <end of
// statement> is not recorded, so a text of blanks or comments gives an empty list. An ESqlParser
// passes through to the caller, which the test of refused characters relies on.
std::vector<Token> Scan(const std::string& utf8, bool positional = false, bool localSeparator = false) {
  TSqlParser parser;
  parser.SourceText = hvUtf8ToWide(utf8);
  parser.PositionalParameters = positional;
  parser.LocalDecimalSeparator = localSeparator;
  std::vector<Token> tokens;
  parser.Start(nullptr);
  while (parser.Token != SqlToken::EndOfStatement) {
    tokens.push_back({parser.Token, hvWideToUtf8(parser.TokenText), parser.GetRow(), parser.GetColumn()});
    parser.NextToken();
  }
  return tokens;
}

// Both flags default to false, so the cases that leave them out scan with ":name" parameters and
// the dot as the sole decimal separator.
struct ScanCase {
  std::string text;
  std::vector<Token> tokens;
  bool positional = false;
  bool localSeparator = false;
};

// The code named Colon stands for a parameter of either form, ":name" as well as "?".
constexpr int kId = SqlToken::Identifier, kNum = SqlToken::Number, kStr = SqlToken::String,
              kName = SqlToken::Name, kParam = SqlToken::Colon;

// Where no short constant exists the expected codes are plain numbers, so a changed token code
// fails here even if the scanner still uses the same name. Columns count UTF-16 units, not UTF-8
// bytes: in "Ärger ödem" the second word starts at column 7, although Ä takes two bytes.
TEST(SqlScanner, TokenSequences) {
  const std::vector<ScanCase> cases{
      // A hyphen is a name character; a subtraction needs a blank first.
      {"a-b", {{kId, "a-b", 1, 1}}},
      {"a--b", {{kId, "a--b", 1, 1}}},
      {"a - b", {{kId, "a", 1, 1}, {72, "-", 1, 3}, {kId, "b", 1, 5}}},
      {"a --b", {{kId, "a", 1, 1}}},
      {"a --b\nc", {{kId, "a", 1, 1}, {kId, "c", 2, 1}}},
      {"x_1ß-Ä", {{kId, "x_1ß-Ä", 1, 1}}},
      {"Ärger ödem über", {{kId, "Ärger", 1, 1}, {kId, "ödem", 1, 7}, {kId, "über", 1, 12}}},
      // Comparisons.
      {"<> != =<", {{77, "<>", 1, 1}, {77, "!=", 1, 4}, {38, "=", 1, 7}, {69, "<", 1, 8}}},
      {"<= >= < > ! <=>", {{40, "<=", 1, 1}, {39, ">=", 1, 4}, {69, "<", 1, 7}, {52, ">", 1, 9},
                           {43, "!", 1, 11}, {77, "<=>", 1, 13}}},
      // Shared codes; NUMERIC is the NULL token.
      {"ascending ASC Numeric null DESCENDING",
       {{7, "ascending", 1, 1}, {7, "ASC", 1, 11}, {78, "Numeric", 1, 15}, {78, "null", 1, 23},
        {27, "DESCENDING", 1, 28}}},
      // Strings and quoted names with doubled quotes.
      {"'It''s'", {{kStr, "It's", 1, 1}}},
      {"''''", {{kStr, "'", 1, 1}}},
      {"'' 'a'", {{kStr, "", 1, 1}, {kStr, "a", 1, 4}}},
      {"[Order Date] \"Order Date\"", {{kName, "Order Date", 1, 1}, {kName, "Order Date", 1, 14}}},
      {"\"say \"\"hi\"\"\"", {{kName, "say \"hi\"", 1, 1}}},
      {"[a\"b'c]", {{kName, "a\"b'c", 1, 1}}},
      {"'unclosed", {{kStr, "unclosed", 1, 1}}},
      {"\"open", {{kName, "open", 1, 1}}},
      {"[open", {{kName, "open", 1, 1}}},
      {"'two\nlines' x", {{kStr, "two\nlines", 1, 1}, {kId, "x", 2, 8}}},
      {"$name $ x", {{kName, "name", 1, 1}, {kName, "", 1, 7}, {kId, "x", 1, 9}}},
      // Numbers.
      {"1.5E-3 12:30 1_000 .5", {{kNum, "1.5E-3", 1, 1}, {kNum, "12:30", 1, 8}, {kNum, "1_000", 1, 14},
                                 {32, ".", 1, 20}, {kNum, "5", 1, 21}}},
      {"2e10 3E+2 4e", {{kNum, "2e10", 1, 1}, {kNum, "3E+2", 1, 6}, {kNum, "4", 1, 11}, {kId, "e", 1, 12}}},
      {"1,5", {{kNum, "1", 1, 1}, {17, ",", 1, 2}, {kNum, "5", 1, 3}}},
      {"1,5", {{kNum, "1,5", 1, 1}}, false, true},
      {"1.5", {{kNum, "1.5", 1, 1}}, false, true},
      // Concatenation, and a lone bar is its own token whatever follows it.
      {"a||b", {{kId, "a", 1, 1}, {87, "||", 1, 2}, {kId, "b", 1, 4}}},
      {"a|b", {{kId, "a", 1, 1}, {86, "|", 1, 2}, {kId, "b", 1, 3}}},
      {"a | b |", {{kId, "a", 1, 1}, {86, "|", 1, 3}, {kId, "b", 1, 5}, {86, "|", 1, 7}}},
      {"|||", {{87, "||", 1, 1}, {86, "|", 1, 3}}},
      {"'x'|'y'", {{kStr, "x", 1, 1}, {86, "|", 1, 4}, {kStr, "y", 1, 5}}},
      // Parameters.
      {"? = ?", {{kParam, "Param1", 1, 1}, {38, "=", 1, 3}, {kParam, "Param2", 1, 5}}, true},
      {":p1 = :Größe-x", {{kParam, "p1", 1, 1}, {38, "=", 1, 5}, {kParam, "Größe-x", 1, 7}}},
      // Comments.
      {"a /* x\n y */ b // c\nd", {{kId, "a", 1, 1}, {kId, "b", 2, 7}, {kId, "d", 3, 1}}},
      {"a /* never closed", {{kId, "a", 1, 1}}},
      {"a /*/ b", {{kId, "a", 1, 1}}},
      {"a /**/b", {{kId, "a", 1, 1}, {kId, "b", 1, 7}}},
      {"a/b", {{kId, "a", 1, 1}, {31, "/", 1, 2}, {kId, "b", 1, 3}}},
      {"--only", {}},
      {"", {}},
      {" \t\r\n ", {}},
      // Rows and columns with both kinds of line end.
      {"a\r\nb\r\n  c", {{kId, "a", 1, 1}, {kId, "b", 2, 1}, {kId, "c", 3, 3}}},
      {"\n\n\tx", {{kId, "x", 3, 2}}},
      {"(*+,.;=)", {{67, "(", 1, 1}, {8, "*", 1, 2}, {87, "+", 1, 3}, {17, ",", 1, 4}, {32, ".", 1, 5},
                    {97, ";", 1, 6}, {38, "=", 1, 7}, {95, ")", 1, 8}}},
  };
  for (const ScanCase& c : cases) {
    // Scan passes no session, so the local decimal separator falls back to the comma; this is why
    // "1,5" is one number in the case that sets localSeparator.
    EXPECT_EQ(Scan(c.text, c.positional, c.localSeparator), c.tokens) << c.text;
  }
}

// One text that must fail: the refused character, its 1-based position and the source line without
// its line end.
struct RefusedCase {
  std::string text;
  bool positional;
  std::string argument;  // UTF-8
  int row;
  int column;
  std::string line;
};

// The characters are refused for different reasons: "?" and ":" depend on the parameter mode, ":"
// also needs a letter behind it, "_" and "ß" may continue a name but not start one, and the others
// have no token at all.
TEST(SqlScanner, RefusedCharactersRaiseError45AtTheirPosition) {
  const std::vector<RefusedCase> cases{
      {"[a]]b]", false, "]", 1, 4, "[a]]b]"},
      {"a = ?", false, "?", 1, 5, "a = ?"},
      {"a = :p", true, ":", 1, 5, "a = :p"},
      {"x\r\n  :1", false, ":", 2, 3, "  :1"},
      {"x :", false, ":", 1, 3, "x :"},
      {"a # b", false, "#", 1, 3, "a # b"},
      {"ok\nok\n  _x\nnext", false, "_", 3, 3, "  _x"},
      {"é", false, "é", 1, 1, "é"},
      {"a ß", false, "ß", 1, 3, "a ß"},
      {"a & b", false, "&", 1, 3, "a & b"},
      {"{", false, "{", 1, 1, "{"},
      {"a\n@", false, "@", 2, 1, "@"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The subclass is caught first, since the ESqlParser handler would take it as well and hide
    // that the wrong exception was thrown.
    try {
      Scan(c.text, c.positional);
      ADD_FAILURE() << "no error";
    } catch (const EVlnSqlUnexpectedToken&) {
      ADD_FAILURE() << "wrong class";
    } catch (const ESqlParser& error) {
      EXPECT_EQ(error.ErrorNumber, 45);
      EXPECT_EQ(hvWideToUtf8(error.Argument), c.argument);
      EXPECT_EQ(error.Row, c.row);
      EXPECT_EQ(error.Column, c.column);
      // The constructor sets LineColumn from the column, so the two must agree.
      EXPECT_EQ(error.LineColumn, c.column);
      EXPECT_EQ(hvWideToUtf8(error.LineText), c.line);
      // The frame of the message is English, while the text for error 45 comes from the engine's
      // table and is German.
      EXPECT_EQ(hvWideToUtf8(error.Message()),
                "SQL syntax error at row " + std::to_string(c.row) + ", column " + std::to_string(c.column) +
                    ": Die Zeichenfolge \"" + c.argument + "\" ist hier nicht erlaubt");
    }
  }
}

// Returns a parser that already holds its first token, so a test that wants the second one calls
// NextToken once.
TSqlParser Started(const std::string& utf8) {
  TSqlParser parser;
  parser.SourceText = hvUtf8ToWide(utf8);
  parser.Start(nullptr);
  return parser;
}

// Expect consumes SELECT and leaves a as the current token; one more step reaches b. It stands at
// offset 12 and the line feed at offset 7, which gives row 2, column 5.
TEST(SqlScanner, UnexpectedTokenNamesExpectedAndFound) {
  TSqlParser parser = Started("SELECT\r\n  a b");
  parser.Expect(SqlToken::Select);
  EXPECT_EQ(parser.Token, SqlToken::Identifier);
  parser.NextToken();
  try {
    parser.CheckToken(SqlToken::Comma);
    FAIL();
  } catch (const EVlnSqlUnexpectedToken& error) {
    EXPECT_EQ(error.ErrorNumber, 56);
    EXPECT_EQ(error.Argument, u",");
    EXPECT_EQ(error.FoundText, u"b");
    EXPECT_EQ(error.Row, 2);
    EXPECT_EQ(error.Column, 5);
    EXPECT_EQ(error.LineText, u"  a b");
    EXPECT_EQ(hvWideToUtf8(error.Message()), "\",\" expected at row 2, column 5.\r\n\"b\" found");
  }
  EXPECT_EQ(parser.TokenText, u"b") << "CheckToken does not advance";
  // This consumes b, so the next Expect meets the end of the text and throws. As the check comes
  // before the advance, the parser stays there for the last check.
  parser.Expect(SqlToken::Identifier);
  EXPECT_THROW(parser.Expect(SqlToken::Identifier), EVlnSqlUnexpectedToken);
  // At the end the found text is empty and the column is the one behind b, 6. The expected text is
  // the display form "ASC", although the token code also covers the word ascending.
  try {
    parser.CheckToken(SqlToken::Asc);
  } catch (const EVlnSqlUnexpectedToken& error) {
    EXPECT_EQ(hvWideToUtf8(error.Message()), "\"ASC\" expected at row 2, column 6.\r\n\"\" found");
  }
}

// The accepted texts cover the three token codes that CheckName lets through, with the bracket,
// double quote and dollar forms all scanning as Name.
TEST(SqlScanner, CheckNameAcceptsIdentifiersNamesAndStrings) {
  for (const char* text : {"abc", "[a b]", "\"a\"", "'s'", "$x"}) {
    TSqlParser parser = Started(text);
    EXPECT_NO_THROW(parser.CheckName()) << text;
  }
  // The empty text checks the end of the statement, and SELECT that a reserved word without quotes
  // is no name.
  for (const char* text : {"SELECT", "12", "(", ""}) {
    TSqlParser parser = Started(text);
    try {
      parser.CheckName();
      ADD_FAILURE() << text;
    } catch (const EVlnSqlUnexpectedToken& error) {
      // The error names the general <name> token, although identifiers and strings would have been
      // accepted too.
      EXPECT_EQ(error.Argument, u"<name of table, index, column etc.>") << text;
    }
  }
}

// The state is saved on the comma. Two steps lead to c; after the restore the comma is current
// again at position 2, and the next step scans b a second time.
TEST(SqlScanner, SaveAndRestoreGoBackOneState) {
  TSqlParser parser = Started("a, b c");
  parser.NextToken();
  parser.SaveState();
  parser.NextToken();
  parser.NextToken();
  EXPECT_EQ(parser.TokenText, u"c");
  parser.RestoreState();
  EXPECT_EQ(parser.Token, SqlToken::Comma);
  EXPECT_EQ(parser.TokenStart, 2);
  parser.NextToken();
  EXPECT_EQ(parser.TokenText, u"b");
}

TEST(SqlScanner, EndOfStatementRepeats) {
  TSqlParser parser = Started("x");
  parser.NextToken();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parser.Token, SqlToken::EndOfStatement);
    // The text has one character, so the position stays at 2, one past the end, however often
    // NextToken is called.
    EXPECT_EQ(parser.Position, 2);
    parser.NextToken();
  }
  // Start reads from the beginning again; the parameter count goes on.
  parser.SourceText = u"? ?";
  parser.PositionalParameters = true;
  // The first Start reads Param1 and NextToken reads Param2. The second Start goes back to the
  // first "?", yet names it Param3, because the count is not set back.
  parser.Start(nullptr);
  parser.NextToken();
  EXPECT_EQ(parser.TokenText, u"Param2");
  parser.Start(nullptr);
  EXPECT_EQ(parser.TokenText, u"Param3");
}

// The steps lead from first to second, then over line to third and on to the end. The lines come
// back without the carriage return, and the end still belongs to the last line: row 3, and column
// 6 after the five letters of third.
TEST(SqlScanner, CurrentLineIsTheTokensLine) {
  TSqlParser parser = Started("first\r\nsecond line\r\nthird");
  parser.NextToken();
  EXPECT_EQ(parser.GetCurrentLine(), u"second line");
  parser.NextToken();
  parser.NextToken();
  EXPECT_EQ(parser.GetCurrentLine(), u"third");
  parser.NextToken();
  EXPECT_EQ(parser.Token, SqlToken::EndOfStatement);
  EXPECT_EQ(parser.GetRow(), 3);
  EXPECT_EQ(parser.GetColumn(), 6);
}

// Every vocabulary word that SQL may call, and none other, is an engine
// function, with the vocabulary's group and token.
TEST(SqlScanner, EngineFunctionsAreTheVocabularysSqlWords) {
  // Counts the words that SQL may call, so that the test cannot pass on a vocabulary in which no
  // word has that usage class.
  int admitted = 0;
  // Word numbers start at 1 and include the count itself.
  for (int number = 1; number <= VlnResWordCount(); ++number) {
    const std::string name = VlnResWordNameAt(number);
    uint8_t group = 0, token = 0, wantGroup = 0, wantToken = 0;
    ASSERT_TRUE(VlnFindResWord(name, wantGroup, wantToken));
    const bool sql = VlnResWordUsageClass(number) == kResWordSqlFunction;
    EXPECT_EQ(TSqlParser::IsEngineFunction(hvAnsiToWide(name), group, token), sql) << name;
    if (sql) {
      ++admitted;
      EXPECT_EQ(group, wantGroup);
      EXPECT_EQ(token, wantToken);
    }
  }
  EXPECT_GT(admitted, 0);
  // The value 7 serves as a marker: it must survive the failed look-up, which shows that the
  // outputs are written on success only.
  uint8_t group = 7, token = 7;
  EXPECT_FALSE(TSqlParser::IsEngineFunction(u"NoSuchFunction", group, token));
  EXPECT_EQ(group, 7);
  EXPECT_TRUE(TSqlParser::IsEngineFunction(u"ABS", group, token)) << "case is ignored";
}

// A registry of two classes: one user aggregate, one without Calculate.
class TwoClasses : public TVlnClassDirectory {
 public:
  // Names are compared in the ANSI code page, so the UTF-8 literal with its umlaut is converted
  // first. An unknown name gives 0, which is also what FindAggregateClass returns for no class.
  int FindClassId(const std::string& name) const override {
    if (name == hvUtf8ToAnsi("Zählung")) return 1000;
    return name == "Plain" ? 1001 : 0;
  }
  int LastClassId() const override { return 1001; }
  bool ClassOf(int id, std::string& name, std::string& ancestor) const override {
    if (id != 1000 && id != 1001) return false;
    name = id == 1000 ? hvUtf8ToAnsi("Zählung") : "Plain";
    ancestor.clear();
    return true;
  }
  // Must agree with OwnMember, which uses this count as its upper bound.
  int32_t OwnMemberCount(int id) const override { return id == 1000 ? 2 : id == 1001 ? 1 : 0; }
  // Members are numbered from 1. Class 1000 has Reset and Calculate; class 1001 stops at Reset, so
  // it is refused as an aggregate for want of Calculate.
  bool OwnMember(int id, int32_t number, TVlnClassMemberInfo& member) const override {
    if (number < 1 || number > OwnMemberCount(id)) return false;
    member = number == 1 ? TVlnClassMemberInfo{"Reset", "", false, 0} : TVlnClassMemberInfo{"Calculate", "", false, 2};
    return true;
  }
};

TEST(SqlScanner, AggregateClassesComeFromTheLanguagesRegistry) {
  TwoClasses registry;
  // The directory is set globally through a pointer to a local object, so it has to be taken out
  // again before the test returns.
  VlnSetClassDirectory(&registry);
  EXPECT_EQ(TSqlParser::FindAggregateClass(u"Zählung"), 1000);
  EXPECT_EQ(TSqlParser::FindAggregateClass(u"Plain"), 0);
  EXPECT_EQ(TSqlParser::FindAggregateClass(u"None"), 0);
  VlnSetClassDirectory(nullptr);
  // With no directory set, the name that was found before gives 0.
  EXPECT_EQ(TSqlParser::FindAggregateClass(u"Zählung"), 0);
}

// The fuzz target's corpus, replayed in every build.
TEST(SqlScanner, TheFuzzCorpusScansOrFailsCleanly) {
  const std::string corpus = "fuzz_sql_tokenizer";
  int files = 0;
  // Each entry goes through the fuzz target's own check; entries named ok_ or bad_ are then
  // scanned once more to compare the outcome with the name.
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    std::string bytes(entry.bytes.begin(), entry.bytes.end());
    ++files;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_TRUE(sql_scan_fuzzing::RunOne(data, bytes.size())) << entry.name;
    const std::string name = entry.name;
    if (name.rfind("ok_", 0) == 0 || name.rfind("bad_", 0) == 0) {
      TSqlParser parser;
      // The first byte carries the flags and the text starts at the second, so an entry with such
      // a name needs at least one byte. A first byte of 3, for example, sets both parser flags and
      // passes false to TextOf.
      parser.PositionalParameters = (data[0] & 1) != 0;
      parser.LocalDecimalSeparator = (data[0] & 2) != 0;
      parser.SourceText = sql_scan_fuzzing::TextOf(data + 1, bytes.size() - 1, (data[0] & 4) != 0);
      bool refused = false;
      try {
        parser.Start(nullptr);
        while (parser.Token != SqlToken::EndOfStatement) parser.NextToken();
      } catch (const ESqlParser&) {
        refused = true;
      }
      // An ok_ entry must reach the end of the statement and a bad_ entry must raise an ESqlParser
      // on the way; another exception type is not caught here.
      EXPECT_EQ(refused, name.rfind("bad_", 0) == 0) << name;
    }
  }
  // Keeps the test from passing when the corpus is missing or nearly empty.
  EXPECT_GE(files, 5);
}

// Random texts over the dialect's characters scan cleanly, whatever flags.
TEST(SqlScanner, RandomTextsScanOrFailCleanly) {
  // Besides the dialect's own characters it holds é and Ā, which are refused outside quotes,
  // brackets and comments.
  const std::u16string alphabet = u"aZ9_-.:'\"[]$?|<>=!/*+,;() \r\n\t\u00e4\u00df\u00e9\u0100e";
  // The fixed seed makes every run produce the same texts, so the round number printed on failure
  // is enough to repeat the case.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(1, static_cast<char>(round & 7));
    seed = seed * 1103515245 + 12345;
    // The upper half of the seed is used because the low bits of such a generator repeat in short
    // cycles. The shifted value is at most 65535, so it stays positive as an int and the length
    // lies between 0 and 39.
    const int length = static_cast<int>(seed >> 16) % 40;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      const char16_t c = alphabet[(seed >> 16) % alphabet.size()];
      // Each character is written as two bytes, low byte first, so ä becomes E4 00 and Ā becomes
      // 00 01.
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    // Bit 2 is set in every round, so just the two parser flags vary: round 1 gives 1 | 4 = 5, and
    // so does round 5.
    bytes[0] = static_cast<char>(bytes[0] | 4);
    ASSERT_TRUE(sql_scan_fuzzing::RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << round;
  }
}

}  // namespace
