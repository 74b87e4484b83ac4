// The statement keywords against the documented listing (kept as its plain
// text): every English and German word finds its token in any case through
// the engine's collation, the table is in collation order, and statement
// lines split into token and argument.
#include "language/statements/VlnStatementKeywords.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// token: keywords.
const char* const kListing =
    "1 aggregates; 2 append; 4 bis until; 5 class; 6 const; 7 data daten; 8 def; 9 dllproc; "
    "11 andernfalls elsif; 12 include; 13 end ende; 14 endproc endproz; 15 endsub; 16 epilog epilogue; "
    "17 replace; 18 except; 19 exit; 20 falls if; 21 filter; 22 finally; 23 for; 24 footer fuss fuß; "
    "25 group gruppe; 26 header kopf; 27 letter serienbrief; 28 next; 29 module; "
    "30 primärdatei primärtabelle primtableis; 31 prolog prologue; 32 procedure prozedur; 33 relation; "
    "34 report; 35 return; 36 selection selektion; 37 solange while; 38 else sonst; 39 do solve; "
    "41 sub subreport; 42 try; 43 uses; 44 let var; 45 dim vardef; 46 repeat wiederhole; "
    "48 setaccess zugriff; 49 font; 50 setfont; 51 groupheader gruppenkopf; "
    "52 groupfooter gruppenfuss gruppenfuß; 53 sortby";

// The expected order needs its own list because the map from Listing sorts by byte value: there
// "primtableis" would come before "primärdatei", as "ä" is a byte above 127.
const char* const kOrder =
    "aggregates andernfalls append bis class const data daten def dim dllproc do else elsif end ende endproc "
    "endproz endsub epilog epilogue except exit falls filter finally font footer for fuss fuß group groupfooter "
    "groupheader gruppe gruppenfuss gruppenfuß gruppenkopf header if include kopf let letter module next "
    "primärdatei primärtabelle primtableis procedure prolog prologue prozedur relation repeat replace report "
    "return selection selektion serienbrief setaccess setfont solange solve sonst sortby sub subreport try "
    "until uses var vardef while wiederhole zugriff";

// Keyword (8-bit) to token.
std::map<std::string, int> Listing() {
  std::map<std::string, int> words;
  std::istringstream groups(kListing);
  // Each group between semicolons is a number followed by its words, and the stream skips the
  // blank after the semicolon. " 4 bis until" gives token 4, then two map entries with that token.
  for (std::string group; std::getline(groups, group, ';');) {
    std::istringstream items(group);
    int token = 0;
    items >> token;
    for (std::string word; items >> word;) words[hvUtf8ToAnsi(word)] = token;
  }
  return words;
}

std::string Upper(const std::string& ansi) {
  std::string upper;
  // One byte in gives one byte out, so a "ß" cannot grow into "SS" here; that spelling is tested
  // separately as "FUSS".
  for (char c : ansi) upper += static_cast<char>(VlnUpCaseChar(static_cast<unsigned char>(c)));
  return upper;
}

TEST(StatementKeywords, TheTableIsTheListingInCollationOrder) {
  const std::map<std::string, int> words = Listing();
  // The map holds each word once, so a word listed twice would make the size fall short of the
  // table and stop the test here.
  ASSERT_EQ(words.size(), static_cast<size_t>(kVlnStatementKeywordCount));
  std::istringstream order(kOrder);
  int number = 0;
  for (std::string word; order >> word;) {
    ++number;
    const TVlnStatementKeyword& record = VlnStatementKeywordAt(number);
    EXPECT_EQ(record.Name, hvUtf8ToAnsi(word));
    // at() throws for a word that the listing lacks, which fails the test, where operator[] would
    // quietly add it with token 0.
    EXPECT_EQ(record.Token, words.at(record.Name)) << word;
    EXPECT_LE(record.Name.size(), kVlnStatementKeywordMaxLength);
    if (number > 1) {
      // Neighbours may compare equal, as "fuss" and "fuß" do when the sharp s counts as "ss", so
      // the check is not a strict "less than".
      EXPECT_LE(VlnCompareShortStr(VlnStatementKeywordAt(number - 1).Name, record.Name), 0) << word;
    }
  }
  // The loop is driven by kOrder; this catches a list that ends before the table does.
  EXPECT_EQ(number, kVlnStatementKeywordCount);
}

TEST(StatementKeywords, EveryWordFindsItsTokenInAnyCase) {
  for (const auto& [word, token] : Listing()) {
    SCOPED_TRACE(hvAnsiToUtf8(word));
    EXPECT_EQ(VlnFindStatementKeyword(word), token);
    EXPECT_EQ(VlnFindStatementKeyword(Upper(word)), token);
    std::string mixed = word;
    // Only the first letter is raised, which gives the usual spelling at the start of a sentence,
    // such as "For".
    mixed[0] = static_cast<char>(VlnUpCaseChar(static_cast<unsigned char>(mixed[0])));
    EXPECT_EQ(VlnFindStatementKeyword(mixed), token);
    // Near misses must not settle on a neighbour: "endproc" becomes "endproq", which sorts between
    // "endproc" and "endproz", and the appended "x" makes a word that merely starts with a
    // keyword.
    EXPECT_EQ(VlnFindStatementKeyword(word.substr(0, word.size() - 1) + "q"), stkNoKeyword);
    EXPECT_EQ(VlnFindStatementKeyword(word + "x"), stkNoKeyword);
  }
}

TEST(StatementKeywords, CollationEdgeCases) {
  const std::vector<std::pair<std::string, int>> cases{
      {"for", 23}, {"FOR", 23}, {"fOr", 23},
      // The sharp s counts as "ss", the umlauts as their base letter.
      {"fuss", 24}, {"fuß", 24}, {"FUSS", 24}, {"gruppenfuß", 52}, {"GRUPPENFUSS", 52},
      {"PRIMÄRDATEI", 30}, {"primärTabelle", 30},
      // Prefixes and tokens without a keyword.
      {"sel", 54}, {"", 54}, {"!", 54}, {"x", 54}, {"endpro", 54}, {"zzz", 54}, {"a", 54},
  };
  for (const auto& [word, token] : cases) EXPECT_EQ(VlnFindStatementKeyword(hvUtf8ToAnsi(word)), token) << word;
  // A lookup goes from word to token only, so showing that a token has no keyword takes a scan of
  // all records.
  for (int token : {3, 10, 40, 47}) {
    for (int number = 1; number <= kVlnStatementKeywordCount; ++number) {
      EXPECT_NE(VlnStatementKeywordAt(number).Token, token);
    }
  }
  // 300 characters exceed the limit of 255, so the lookup returns before it compares anything.
  EXPECT_EQ(VlnFindStatementKeyword(std::string(300, 'a')), stkNoKeyword);
}

// Line and argument are written as UTF-8 and converted before use, so the expected argument is
// compared in the same 8-bit form as the result.
struct LineCase {
  std::string line;
  int token;
  std::string argument;
  bool dynamic;
};

TEST(StatementKeywords, LinesSplitIntoTokenAndArgument) {
  // The cases cover what may follow the word: a blank, a tab, a bracket directly after it, or
  // nothing. In "falls(a)" the bracket ends the word and stays in the argument. Unknown words must
  // return an empty argument, so "sel x" does not hand back "x".
  const std::vector<LineCase> cases{
      {"for i := 1 to 10", 23, "i := 1 to 10", false},
      {"  If  a > b   ", 20, "a > b", false},
      {"endproc", 14, "", false},
      {"!x := 5", 44, "x := 5", false},
      {"  ! x := 5 ", 44, "x := 5", false},
      {"sub _Cond()", 41, "Cond()", true},
      {"sub  _ ", 41, "", true},
      {"selection _", 36, "", true},
      {"falls(a)", 20, "(a)", false},
      {"Fuß 'Seite'", 24, "'Seite'", false},
      {"sel x", 54, "", false},
      {"x := 1", 54, "", false},
      {"", 54, "", false},
      {"   ", 54, "", false},
      {"\tvar\tx", 44, "x", false},
  };
  for (const LineCase& c : cases) {
    const TVlnStatementLine line = VlnLookupStatementKeyword(hvUtf8ToAnsi(c.line));
    EXPECT_EQ(line.Token, c.token) << c.line;
    EXPECT_EQ(line.Argument, hvUtf8ToAnsi(c.argument)) << c.line;
    EXPECT_EQ(line.Dynamic, c.dynamic) << c.line;
  }
  // From a position inside the line.
  EXPECT_EQ(VlnLookupStatementKeyword(". next", 2).Token, 28);
  // Position 4 is one past the three characters and 0 lies before the first; both return the
  // default result with token 54.
  EXPECT_EQ(VlnLookupStatementKeyword("abc", 4).Token, 54);
  EXPECT_EQ(VlnLookupStatementKeyword("abc", 0).Token, 54);
}

}  // namespace
