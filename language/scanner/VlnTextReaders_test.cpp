// The language's text readers: where each stops, what it gives back, and
// the value literals with their types and errors.
#include "language/scanner/VlnTextReaders.h"

#include <gtest/gtest.h>

#include "engine/session/VlnParse.h"
#include "foundation/VlnDate.h"
#include "foundation/hvMemory.h"

namespace {

// Calls the text readers on short literal texts and checks both what they return and where they
// leave the position. The position is a local of each test and is set back to the start between
// unrelated reads, but carried on where a sequence of tokens is read. Literals are checked by
// value type as well as by number, and link texts and blocks are checked against the engine
// functions that read or write the same form.
TEST(TextReadersTest, Number32ReadsAllDigitsAndStopsAddingAtTheBound) {
  // For "2147483648" the final 8 does not fit, so the number stays at 214748364 while the end is
  // still past all ten digits. Of the fourteen nines, nine fit.
  struct Case {
    std::string text;
    int32_t number;
    int32_t end;
  } cases[] = {
      {"0", 0, 2},
      {"2147483647x", 2147483647, 11},
      {"2147483648", 214748364, 11},
      {"99999999999999", 999999999, 15},
      {"12ab", 12, 3},
      {"x", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The number starts at -1, so the 0 expected for "x" shows that the reader sets it even
    // without a digit.
    int32_t position = 1, number = -1;
    VlnScanNumber32(c.text, position, number);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(position, c.end);
  }
}

TEST(TextReadersTest, NamesTakeTheExtraCharacterAndGiveBackTrailingNonNameCharacters) {
  int32_t position = 1;
  EXPECT_EQ(VlnScanName("  Kunden.Name. rest", position, '.'), "Kunden.Name");
  // The name fills 3 to 13. The dot at 14 was accepted as the extra character and then given back.
  EXPECT_EQ(position, 14);
  position = 1;
  EXPECT_EQ(VlnScanName("a-b@c_d+e", position, 0), "a-b@c_d");
  EXPECT_EQ(position, 8);
  position = 1;
  EXPECT_EQ(VlnScanNameW(u"\t\u00c4rger\u00df..", position, u'.'), u"\u00c4rger\u00df");
  // Both trailing dots are given back, not just the last one.
  EXPECT_EQ(position, 8);
  position = 1;
  // The leading blank is no name character, so this form reads nothing and stays where it is.
  EXPECT_EQ(VlnScanNameCharsW(u" x", position, 0), u"");
  EXPECT_EQ(position, 1);
  int32_t outside = 5;
  EXPECT_EQ(VlnScanName("ab", outside, 0), "");
  EXPECT_EQ(outside, 5);
}

TEST(TextReadersTest, IdentifiersAreQuotedTextsOrNamesWithDots) {
  int32_t position = 1;
  EXPECT_EQ(VlnScanIdentifier("  'Order Date' x", position, 0), "Order Date");
  EXPECT_EQ(position, 15);
  position = 1;
  // The colon is taken as the extra character but ends the run, so it is given back and the
  // position rests on it at 6.
  EXPECT_EQ(VlnScanIdentifier("a.b.c: x", position, ':'), "a.b.c");
  EXPECT_EQ(position, 6);
  position = 1;
  // With no closing quote the rest of the text is the result, and the position ends one past its
  // five characters.
  EXPECT_EQ(VlnScanIdentifier("\"open", position, 0), "open");
  EXPECT_EQ(position, 6);
  position = 1;
  EXPECT_EQ(VlnScanIdentifier("'" + std::string(300, 'x') + "'", position, 0).size(), 255u);
  position = 1;
  EXPECT_EQ(VlnScanIdentifierLong("'" + std::string(300, 'x') + "'", position, 0).size(), 300u);
  position = 1;
  EXPECT_EQ(VlnScanQuotedWide(u" \"\u20ac x\"y", position, 0), u"\u20ac x");
  EXPECT_EQ(position, 7);
}

TEST(TextReadersTest, NumberTextsAndPaths) {
  int32_t position = 1;
  EXPECT_EQ(VlnScanNumberText("1.2.2009_12:30.", position), "1.2.2009_12:30");
  EXPECT_EQ(position, 15);
  // Reading starts at the drive letter. The hyphen in "k-1" belongs to the path, and the comma at
  // 18 ends it.
  position = 3;
  EXPECT_EQ(VlnScanPath("x C:\\data\\k-1.dat, y", position), "C:\\data\\k-1.dat");
  EXPECT_EQ(position, 18);
  position = 1;
  EXPECT_EQ(VlnScanPathW(u"  \\\\srv\\a b", position), u"\\\\srv\\a");
  EXPECT_EQ(position, 10);
}

TEST(TextReadersTest, ReadTextTokenKinds) {
  // The dot after "12.5" is given back by the number reader and must come out as a punctuation
  // token of its own.
  const std::string text = " Name 'a b' 12.5. ! $ + , - . : ; ? %";
  struct Expect {
    int kind;
    std::string token;
  } expected[] = {
      {ttIdentifier, "Name"}, {ttQuoted, "a b"},     {ttNumber, "12.5"},     {ttPunctuation, "."},
      {ttPunctuation, "!"},   {ttPunctuation, "$"},  {ttPunctuation, "+"},   {ttPunctuation, ","},
      {ttPunctuation, "-"},   {ttPunctuation, "."},  {ttPunctuation, ":"},   {ttPunctuation, ";"},
      {ttPunctuation, "?"},   {ttOther, "%"},
  };
  // Set once for the whole list, so a read that ends in the wrong place also breaks the tokens
  // after it.
  int32_t position = 1;
  std::string token;
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.token);
    EXPECT_EQ(VlnReadTextToken(text, position, token), e.kind);
    EXPECT_EQ(token, e.token);
  }
  // "ß" in 8-bit text begins an identifier.
  const std::string sharp = "\xdf" "x";
  position = 1;
  EXPECT_EQ(VlnReadTextToken(sharp, position, token), ttIdentifier);
  EXPECT_EQ(token, sharp);
  // The position is now past the text, and the token left from the read before must be cleared.
  EXPECT_EQ(VlnReadTextToken(sharp, position, token), ttOther);
  EXPECT_EQ(token, "");
}

TEST(TextReadersTest, NumberTextsBecomeTypedValues) {
  // One variant is reused throughout, so each type check also shows that the earlier value was
  // replaced.
  TVlnVariant v;
  ASSERT_EQ(VlnParseNumberText("42", v), 0);
  EXPECT_EQ(v.VType, ValueType::Integer);
  EXPECT_EQ(v.Num, 42);
  // The largest 64-bit integer must come back exactly, which a detour through a real number would
  // not give.
  ASSERT_EQ(VlnParseNumberText("9223372036854775807", v), 0);
  EXPECT_EQ(v.Num, INT64_MAX);
  ASSERT_EQ(VlnParseNumberText("2.5", v), 0);
  EXPECT_EQ(v.VType, ValueType::Float);
  ASSERT_EQ(VlnParseNumberText("1.2.2009", v), 0);
  EXPECT_EQ(v.VType, ValueType::Date);
  // The text has the day first: "1.2.2009" is 1 February.
  EXPECT_EQ(v.Num, VlnDateToDays(VlnPackDate(2009, 2, 1)));
  ASSERT_EQ(VlnParseNumberText("12:30", v), 0);
  EXPECT_EQ(v.VType, ValueType::Time);
  // 12:30 is 750 minutes, expressed in ticks.
  EXPECT_EQ(v.Num, (12 * 60 + 30) * VlnTicksPerMinute);
  ASSERT_EQ(VlnParseNumberText("1.2.2009_12:30", v), 0);
  EXPECT_EQ(v.VType, ValueType::TimeStamp);
  // Three dots make no date, so the text goes on to the plain number reader and returns its error.
  EXPECT_EQ(VlnParseNumberText("1.2.3.4", v), -41);
  EXPECT_EQ(VlnParseNumberText("31.2.2009", v), -158);
  EXPECT_EQ(VlnParseNumberText("25:99", v), -158);
  EXPECT_EQ(VlnParseNumberText("1.2.2009_xx", v), -158);
  EXPECT_EQ(VlnParseNumberText("12a", v), -46);
  EXPECT_EQ(VlnParseNumberText("", v), -46);
}

TEST(TextReadersTest, LinkTextsReadBackThroughTheEnginesLinkReader) {
  const std::string link = VlnFormatLinkText("$Kunden", "Nr", "$Rechnungen", "KdNr");
  EXPECT_EQ(link, " $Kunden[Nr]= $Rechnungen[KdNr]");
  std::string table, column;
  // The first argument chooses the side of the link, and the table name comes back without its
  // "$".
  ASSERT_EQ(VlnParseIndexedAssignment(1, link, table, column), 0);
  EXPECT_EQ(table, "Kunden");
  EXPECT_EQ(column, "Nr");
  ASSERT_EQ(VlnParseIndexedAssignment(2, link, table, column), 0);
  EXPECT_EQ(table, "Rechnungen");
  EXPECT_EQ(column, "KdNr");
}

TEST(TextReadersTest, BlockToBytesReadsNoFurtherThanTheBlock) {
  uint8_t block[8] = {};
  // The count fills the first four bytes and the content starts at index 4.
  ThvMemory::WriteInteger(block, 0, 3);
  block[4] = 'a';
  block[5] = 0;
  block[6] = 'c';
  // The length is given because the literal contains a zero byte that would otherwise end it.
  EXPECT_EQ(VlnBlockToBytes(block, sizeof block), std::string("a\0c", 3));
  // A count of 1000 in an eight-byte block leaves four bytes that can be returned.
  ThvMemory::WriteInteger(block, 0, 1000);
  EXPECT_EQ(VlnBlockToBytes(block, sizeof block).size(), 4u);
  EXPECT_EQ(VlnBlockToBytes(block, 3), "");
}

}  // namespace
