/*
 * Exercises the tokenizer, the joiner and the comma text pair on short literal texts. The table
 * runs whole texts through hvSplitToList, while the tests after it call the token functions
 * directly to look at token and position between calls. The comma text test compares the exact
 * text written and then reads it back.
 */
#include "foundation/hvTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts from an empty list, because hvSplitToList appends.
std::vector<std::u16string> Tokens(const std::u16string& text, char16_t sep, char16_t bracket) {
  std::vector<std::u16string> out;
  hvSplitToList(text, sep, bracket, out);
  return out;
}

TEST(hvNextTokenW, CasesFromTheTokenRules) {
  struct Case {
    std::u16string text;
    char16_t sep, bracket;
    std::vector<std::u16string> expected;
  };
  // A separator at the end adds no token, but two in a row give an empty one between them.
  const Case cases[] = {
      {u"a, (b,c) ,d", u',', u'(', {u"a", u"b,c", u"d"}},
      {u"  ", u',', u'(', {}},
      {u"", u',', 0, {}},
      {u" x ,\t y\r\n", u',', 0, {u"x", u"y"}},
      {u"a,,b", u',', 0, {u"a", u"", u"b"}},
      {u"a,", u',', 0, {u"a"}},
      {u"[p;q];r", u';', u'[', {u"p;q", u"r"}},
      {u"{k}", u',', u'{', {u"k"}},
      // brackets do not nest: the first ")" closes
      {u"((a),b),c", u',', u'(', {u"(a", u"b)", u"c"}},
      // a doubled quote toggles twice and stays inside
      {u"'it''s,x',y", u',', u'\'', {u"it''s,x", u"y"}},
      // only a token that begins with the bracket is protected
      {u"f(a,b)", u',', u'(', {u"f(a", u"b)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, c.sep, c.bracket), c.expected);
}

TEST(hvNextTokenW, FalseLeavesTokenAndPositionAlone) {
  std::u16string token = u"old";
  int pos = 1;
  EXPECT_FALSE(hvNextTokenW(u"   ", u',', 0, pos, token));
  EXPECT_EQ(token, u"old");
  // Position 10 lies past the three characters, so the other false path is taken, the one that
  // clears the token.
  pos = 10;
  EXPECT_FALSE(hvNextTokenW(u"abc", u',', 0, pos, token));
  EXPECT_EQ(token, u"");
}

TEST(hvNextToken, EightBitAndShortForms) {
  int pos = 1;
  std::string t;
  ASSERT_TRUE(hvNextToken("\xC4pfel;Birnen", ';', 0, pos, t));
  EXPECT_EQ(t, "\xC4pfel");
  pos = 1;
  ASSERT_TRUE(hvNextTokenShort("abcdef,g", ',', 0, pos, t, 3));
  EXPECT_EQ(t, "abc");
  // Goes on at position 8, behind the comma, although only three characters of the first token
  // were kept.
  ASSERT_TRUE(hvNextTokenShort("abcdef,g", ',', 0, pos, t, 3));
  EXPECT_EQ(t, "g");
}

TEST(hvJoinList, SeparatorAndQuoteEachOptional) {
  std::vector<std::u16string> l{u"a", u"b c"};
  EXPECT_EQ(hvJoinList(l, u',', u'"'), u"\"a\",\"b c\"");
  // With both characters zero the items run together; the blank belongs to "b c".
  EXPECT_EQ(hvJoinList(l, 0, 0), u"ab c");
  EXPECT_EQ(hvJoinList({}, u',', u'"'), u"");
}

TEST(CommaText, QuotesWhatNeedsQuotingAndReadsItBack) {
  // One item for each reason to quote: a blank, a comma, a quote, emptiness; "$a" needs none.
  std::vector<std::string> items{"$a", "b c", "d,e", "f\"g", ""};
  std::string text = hvGetCommaText(items);
  EXPECT_EQ(text, "$a,\"b c\",\"d,e\",\"f\"\"g\",\"\"");
  EXPECT_EQ(hvSetCommaText(text), items);
  EXPECT_EQ(hvSetCommaText("a b,c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(hvSetCommaText(""), std::vector<std::string>{});
}

}  // namespace
