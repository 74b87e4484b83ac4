// The scanner against tables of texts and the tokens, texts and positions
// they must give, and of malformed texts and the exact error, error text and
// position; the bracket matchers over nesting, quotes, carets and their
// depth bound.
#include "language/scanner/VlnScanner.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/hvCodePage.h"
#include "language/scanner/testsupport/ScanTestCoder.h"

namespace {

// Drives the scanner and the bracket matchers through tables of texts and checks what they leave
// behind in a test coder. ScanAll starts a scan, copies token, text and start out of the coder
// after each successful step, and hands back the last status; the tests compare that list with a
// table row. Tok's member-wise equality does the comparing, and its stream operator prints a
// mismatch in readable form. The table tests make a new coder for each row, so that no error text
// or token from one row can satisfy the next.
struct Tok {
  int token;
  std::u16string text;
  int32_t start;
  bool operator==(const Tok&) const = default;
};

// A narrow stream cannot write UTF-16 text, so the token text goes through UTF-8 first.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.token << ", \"" << hvWideToUtf8(t.text) << "\", " << t.start << "}";
}

// Every token up to the end (not included); the status of the last step.
std::vector<Tok> ScanAll(ScanTestCoder& coder, const std::u16string& text, int& status) {
  std::vector<Tok> tokens;
  // Starting a scan already reads the first token, so the loop below stores a token before it
  // scans on.
  status = VlnStartScan(coder, 1, 1, text);
  // The guard ends the loop after 1000 tokens if the scanner stops moving on. The status is then
  // still 0 but the token is not tkEnd, which the caller's check reports instead of the test
  // hanging.
  for (int guard = 0; status == 0 && coder.Token != tkEnd && guard < 1000; ++guard) {
    // The fields are copied here because the next scan overwrites them. A failing step adds no
    // token, so the list keeps what was read before the error.
    tokens.push_back({coder.Token, coder.TokenText, coder.TokenStart});
    status = VlnScanToken(coder);
  }
  return tokens;
}

// The end token is not listed, so an empty list means that the first scan must already give tkEnd.
struct ScanCase {
  std::u16string text;
  std::vector<Tok> tokens;
};

// Token codes are written as numbers to pin the byte values. Different spellings may share one
// code: ",", "&" and "and" give 44, while "#", "<>" and "><" give 131. Adjacency matters too: ":="
// is the single token 253, but ": =" gives 58 and then 130.
const std::vector<ScanCase> kScanCases = {
    {u"", {}},
    {u" \t\r\n ", {}},
    // Two dots end the text.
    {u"a..b", {{2, u"a", 1}}},
    {u"x:=1", {{2, u"x", 1}, {253, u":=", 2}, {4, u"1", 4}}},
    {u"x : = 1", {{2, u"x", 1}, {58, u":", 3}, {130, u"=", 5}, {4, u"1", 7}}},
    // Quoted texts: a doubled quote is one quote.
    {u"'it''s'", {{65, u"it's", 1}}},
    {u"\"a\"\"b\" 'x\"y'", {{65, u"a\"b", 1}, {65, u"x\"y", 8}}},
    {u"''", {{65, u"", 1}}},
    // The caret: one character, its code masked to five bits.
    {u"^M", {{65, u"\r", 1}}},
    {u"^Mx", {{65, u"\r", 1}, {2, u"x", 3}}},
    {u"^a ^J", {{65, u"\x01", 1}, {65, u"\n", 4}}},
    // Names: "$" and braces.
    {u"{Order Date}", {{3, u"Order Date", 1}}},
    {u"{}x", {{3, u"", 1}, {2, u"x", 3}}},
    {u"$Kunde.Name", {{3, u"Kunde", 1}, {46, u".", 7}, {2, u"Name", 8}}},
    {u"${Order Date}+1", {{3, u"Order Date", 1}, {43, u"+", 14}, {4, u"1", 15}}},
    // Identifiers: a capital umlaut may begin one; "-", "@", "_", digits,
    // small umlauts and ß follow.
    {u"\u00c4hnlich", {{136, u"\u00c4hnlich", 1}}},
    {u"\u00d6lpreis \u00dcber-Nr_2@x", {{2, u"\u00d6lpreis", 1}, {2, u"\u00dcber-Nr_2@x", 9}}},
    {u"stra\u00dfe gr\u00f6\u00dfe", {{2, u"stra\u00dfe", 1}, {2, u"gr\u00f6\u00dfe", 8}}},
    {u"a - b", {{2, u"a", 1}, {45, u"-", 3}, {2, u"b", 5}}},
    {u"inx", {{2, u"inx", 1}}},
    // Numbers, dates, times and timestamps are number texts; a final dot is
    // not taken.
    {u"12.5.2009", {{4, u"12.5.2009", 1}}},
    {u"12:30:15", {{4, u"12:30:15", 1}}},
    {u"1.2.2009_12:30", {{4, u"1.2.2009_12:30", 1}}},
    {u"3.25*2", {{4, u"3.25", 1}, {42, u"*", 5}, {4, u"2", 6}}},
    {u"3.", {{4, u"3", 1}, {46, u".", 2}}},
    {u"3.. comment", {{4, u"3", 1}}},
    // Every character that is its own token.
    {u"!)*+,-/;\\]_}~([",
     {{33, u"!", 1}, {41, u")", 2}, {42, u"*", 3}, {43, u"+", 4}, {44, u",", 5}, {45, u"-", 6}, {47, u"/", 7},
      {59, u";", 8}, {92, u"\\", 9}, {93, u"]", 10}, {95, u"_", 11}, {125, u"}", 12}, {126, u"~", 13},
      {40, u"(", 14}, {91, u"[", 15}}},
    {u"#&=?@|.", {{131, u"#", 1}, {44, u"&", 2}, {130, u"=", 3}, {135, u"?", 4}, {72, u"@", 5}, {134, u"|", 6},
                  {46, u".", 7}}},
    {u"< <= <> >< >= > :",
     {{128, u"<", 1}, {129, u"<=", 3}, {131, u"<>", 6}, {131, u"><", 9}, {132, u">=", 12}, {133, u">", 15},
      {58, u":", 17}}},
    // The operator words of both languages, in any case.
    {u"wie like von from bis upto in",
     {{135, u"wie", 1}, {135, u"like", 5}, {127, u"von", 10}, {127, u"from", 14}, {129, u"bis", 19},
      {129, u"upto", 23}, {138, u"in", 28}}},
    {u"hat Enth\u00e4lt has \u00c4HNLICH similar",
     {{134, u"hat", 1}, {134, u"Enth\u00e4lt", 5}, {134, u"has", 13}, {136, u"\u00c4HNLICH", 17},
      {136, u"similar", 25}}},
    {u"and UND Und or oder not NICHT mod div",
     {{44, u"and", 1}, {44, u"UND", 5}, {44, u"Und", 9}, {92, u"or", 13}, {92, u"oder", 16}, {126, u"not", 21},
      {126, u"NICHT", 25}, {153, u"mod", 31}, {154, u"div", 35}}},
};

TEST(ScannerTest, TextsScanToTheirTokensTextsAndStarts) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(hvWideToUtf8(c.text));
    ScanTestCoder coder;
    int status = 0;
    EXPECT_EQ(ScanAll(coder, c.text, status), c.tokens);
    // Valid only after ScanAll has run, since that call sets the status.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(coder.Token, tkEnd);
    // The end token must clear the text of the token before it, also when ".." ends the scan.
    EXPECT_TRUE(coder.TokenText.empty());
  }
}

TEST(ScannerTest, PositionIsJustAfterEachToken) {
  ScanTestCoder coder;
  // The name stands at 3 to 4, the quoted text at 7 to 12, the caret pair at 13 to 14 and the
  // braced name at 15 to 19.
  ASSERT_EQ(VlnStartScan(coder, 1, 1, u"  ab  'x''y'^M{q r}"), 0);
  EXPECT_EQ(coder.TokenStart, 3);
  // The blanks at 5 and 6 are not consumed with the name; the next scan skips them.
  EXPECT_EQ(coder.Position, 5);
  ASSERT_EQ(VlnScanToken(coder), 0);
  EXPECT_EQ(coder.TokenStart, 7);
  // The doubled quote takes two characters of source but gives one of text, so the position
  // follows the source length.
  EXPECT_EQ(coder.Position, 13);
  ASSERT_EQ(VlnScanToken(coder), 0);
  EXPECT_EQ(coder.Position, 15);
  ASSERT_EQ(VlnScanToken(coder), 0);
  EXPECT_EQ(coder.Position, 20);
  ASSERT_EQ(VlnScanToken(coder), 0);
  EXPECT_EQ(coder.Token, tkEnd);
  // ".." moves past the end of the text.
  ASSERT_EQ(VlnStartScan(coder, 1, 1, u"a .. b c"), 0);
  ASSERT_EQ(VlnScanToken(coder), 0);
  EXPECT_EQ(coder.Token, tkEnd);
  // The text has eight characters, so 9 is the position just past it although "b c" was not
  // scanned.
  EXPECT_EQ(coder.Position, 9);
  // Scanning again at the end must give tkEnd again and no error.
  ASSERT_EQ(VlnScanToken(coder), 0);
  EXPECT_EQ(coder.Token, tkEnd);
}

TEST(ScannerTest, StartScanResetsTheCodeTableSetAndSlotAndStartsAtThePosition) {
  ScanTestCoder coder;
  // Stale code and a table set entry are planted first, so that the checks below can tell clearing
  // from never having been set.
  coder.WorkCode = "old";
  VlnSetInclude(coder.TableSet, 7);
  // Position 4 is the first "y"; the "xx" before it must not be seen.
  ASSERT_EQ(VlnStartScan(coder, 12, 4, u"xx yy"), 0);
  EXPECT_TRUE(coder.WorkCode.empty());
  EXPECT_TRUE(VlnSetIsEmpty(coder.TableSet));
  EXPECT_EQ(coder.CurrentTable, 12);
  EXPECT_EQ(coder.Token, tkIdentifier);
  EXPECT_EQ(coder.TokenText, u"yy");
}

// The one position is compared with both TokenStart and Position, which must agree after a
// failure.
struct ErrorCase {
  std::u16string text;
  int status;
  std::u16string errorText;
  int32_t position;  // where the failing token began
};

// The error text depends on the failure. A character that begins no token is reported alone with
// -45, an unclosed brace gives "<end of file>" with -45, and an unclosed quote gives the rest of
// the text from that quote with -41.
const std::vector<ErrorCase> kErrorCases = {
    // A small umlaut or ß cannot begin a name.
    {u"\u00e4hnlich", -45, u"\u00e4", 1},
    {u"a + \u00dfx", -45, u"\u00df", 5},
    {u"1 % 2", -45, u"%", 3},
    {u"x \u20ac", -45, u"\u20ac", 3},
    {u"a \"", -41, u"\"", 3},
    {u"{abc", -45, u"<end of file>", 1},
    {u"x ${abc", -45, u"<end of file>", 3},
    {u"x ^", -45, u"^", 3},
    {u"'abc", -41, u"'abc", 1},
    {u"a 'b''c", -41, u"'b''c", 3},
    {u"f('x)", -41, u"'x)", 3},
};

TEST(ScannerTest, MalformedTextsFailWithTheirErrorTextAndPosition) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(hvWideToUtf8(c.text));
    ScanTestCoder coder;
    int status = 0;
    // The returned tokens are dropped. Good tokens may come first, as "f" and "(" do in "f('x)",
    // and the scan must get past them to reach the failure.
    ScanAll(coder, c.text, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(coder.ErrorText, c.errorText);
    EXPECT_EQ(coder.TokenStart, c.position);
    EXPECT_EQ(coder.Position, c.position);
  }
}

TEST(ScannerTest, ReadQuotedReadsFromThePositionAndEndsAfterTheQuote) {
  ScanTestCoder coder;
  int32_t position = 3;
  std::u16string text;
  // The opening quote is at 3 and the closing one at 8; the pair at 5 and 6 does not end the text.
  ASSERT_EQ(VlnReadQuoted(coder, u"x='a''b'+1", position, text), 0);
  EXPECT_EQ(text, u"a'b");
  EXPECT_EQ(position, 9);
  position = 3;
  // The last two quotes form a doubled pair, so the text has no closing quote left.
  EXPECT_EQ(VlnReadQuoted(coder, u"x='a''", position, text), -41);
  EXPECT_EQ(coder.ErrorText, u"'a''");
  EXPECT_EQ(position, 3);
  // A start position beyond the text must give the same error as an unclosed quote.
  position = 10;
  EXPECT_EQ(VlnReadQuoted(coder, u"x", position, text), -41);
}

// The end position is checked for failures as well as for matches.
struct BracketCase {
  std::string text;
  int32_t start;
  int status;
  int32_t end;
  std::u16string errorText;
};

// In the first row the ")" at 9 lies inside quotes and is passed over, so the match is the bracket
// at 15 and the position ends at 16. On a mismatch the position stays on the wrong bracket, as 3
// in "(a]"; when the text runs out it is one past the end. The error text names the closer of the
// innermost open bracket: "([a)" expects "]".
const std::vector<BracketCase> kBracketCases = {
    {"(a[1] 'x)' {b})", 1, 0, 16, u""},
    {"f(a,(b)) + 1", 2, 0, 9, u""},
    {"[x]", 1, 0, 4, u""},
    {"{a'}'}", 1, 0, 7, u""},
    // A caret hides the character after it.
    {"(^))", 1, 0, 5, u""},
    // A doubled quote ends one quoted text and starts another.
    {"('a''b')", 1, 0, 9, u""},
    {"(a]", 1, 41, 3, u")"},
    {"(a", 1, 41, 3, u")"},
    {"([a)", 1, 41, 4, u"]"},
    {"('abc)", 1, 41, 7, u"'"},
    {"(a(", 1, 41, 4, u")"},
};

TEST(ScannerTest, BracketMatchingOverWideAnd8BitText) {
  for (const BracketCase& c : kBracketCases) {
    SCOPED_TRACE(c.text);
    ScanTestCoder coder;
    int32_t position = c.start;
    // The rows are plain ASCII, so widening keeps one character per byte and both matchers share
    // the expected positions.
    EXPECT_EQ(VlnMatchBracketW(coder, hvAnsiToWide(c.text), position), c.status);
    EXPECT_EQ(position, c.end);
    if (c.status != 0) {
      EXPECT_EQ(coder.ErrorText, c.errorText);
    }
    // A second coder keeps the wide run's error text from passing for the 8-bit run's.
    ScanTestCoder coder8;
    position = c.start;
    EXPECT_EQ(VlnMatchBracket(coder8, c.text, position), c.status);
    EXPECT_EQ(position, c.end);
    if (c.status != 0) {
      EXPECT_EQ(coder8.ErrorText, c.errorText);
    }
  }
}

TEST(ScannerTest, BracketDepthIsBoundedAt100) {
  ScanTestCoder coder;
  // Exactly 100 levels must still match, ending at position 201.
  const std::string deepest = std::string(kVlnMaxBracketDepth, '(') + std::string(kVlnMaxBracketDepth, ')');
  int32_t position = 1;
  EXPECT_EQ(VlnMatchBracket(coder, deepest, position), 0);
  EXPECT_EQ(position, static_cast<int32_t>(deepest.size()) + 1);
  // A quote takes up a nesting level like a bracket, so any of the four openings fails as the
  // 101st.
  for (char open : {'(', '[', '{', '\''}) {
    SCOPED_TRACE(open);
    const std::string tooDeep = std::string(kVlnMaxBracketDepth, '(') + open + "x" + std::string(200, ')');
    position = 1;
    EXPECT_EQ(VlnMatchBracket(coder, tooDeep, position), 171);
    // For 171 the error text is the opening character that went too deep, not the expected closer
    // as it is for 41.
    EXPECT_EQ(coder.ErrorText, std::u16string(1, static_cast<char16_t>(open)));
    position = 1;
    EXPECT_EQ(VlnMatchBracketW(coder, hvAnsiToWide(tooDeep), position), 171);
  }
}

}  // namespace
