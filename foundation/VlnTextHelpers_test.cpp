/*
 * Pins down the shared text routines with literal inputs and results, from HTML entities and
 * quoted literals to counted wide strings and heap short strings. Routines that exist in several
 * forms (8-bit, wide, or limited to 255 characters) are tried side by side, since they share rules
 * but differ at the limits. The buffer tests fill memory with a marker byte first, so that a write
 * beyond the promised length shows up. Heap strings are freed within the test that made them.
 */
#include "foundation/VlnTextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvCodePage.h"

namespace {

// Turns a UTF-8 literal into the 8-bit text the routines expect, so that "ä" arrives as one
// character and not as two bytes.
std::string A(const char* utf8) { return hvUtf8ToAnsi(utf8); }

TEST(VlnTextHelpers, HtmlEntityNames) {
  struct Case {
    unsigned char c;
    const char* expected;
  } cases[] = {
      {'"', "&quot;"},  {'&', "&amp;"},     {'<', "&lt;"},      {'>', "&gt;"},       {162, "&cent;"},
      {169, "&copy;"},  {196, "&Auml;"},    {198, "&AElig;"},   {223, "&szlig;"},    {252, "&uuml;"},
      {199, "&#199;"},  {128, "&#128;"},    {255, "&#255;"},    {195, "&#195;"},     {'a', "a"},
      {'\'', "'"},      {127, "\x7f"},
  };
  // The code is printed as a number because control characters and codes above 127 would be
  // unreadable in a failure message.
  for (const Case& c : cases) EXPECT_EQ(VlnHtmlEntityName(c.c), c.expected) << int(c.c);
  EXPECT_EQ(VlnHtmlEntityNameW(u'\u00E4'), u"&auml;");
  EXPECT_EQ(VlnHtmlEntityNameW(u'\u20AC'), u"\u20AC");
}

TEST(VlnTextHelpers, HtmlEncode) {
  EXPECT_EQ(VlnHtmlEncodeW(u"a<b&\u00E4", u"ab"), u"a&lt;b&amp;&auml;");
  // With an empty allowed list, a character that has no name in the table still gets its numeric
  // form.
  EXPECT_EQ(VlnHtmlEncodeW(u"\u00C7", u""), u"&#199;");
  // allowed characters stay even when they have a name
  EXPECT_EQ(VlnHtmlEncodeW(u"<\u00E4>", u"<>"), u"<&auml;>");
  EXPECT_EQ(VlnHtmlEncodeW(u"x\u20ACy", u""), u"x\u20ACy");
  EXPECT_EQ(VlnHtmlEncodeW(u"", u"ab"), u"");
  EXPECT_EQ(VlnHtmlEncodeStr(A("a<b&ä"), "ab"), "a&lt;b&amp;&auml;");
  // through the wide form the euro sign is a unit above 255 and stays
  EXPECT_EQ(VlnHtmlEncodeStr("\x80", ""), "\x80");
}

// Shows where the pieces are cut. In a"b'c"d the first quote met is double, so the text is cut
// before the single quote and again before the next double one. That gives three pieces, each
// wrapped in the quote it does not contain. Repeated quotes of one kind, as in it''s, cause no
// cut.
TEST(VlnTextHelpers, QuoteLiteral) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"", u"''"},
      {u"abc", u"'abc'"},
      {u"it's", u"\"it's\""},
      {u"say \"hi\"", u"'say \"hi\"'"},
      {u"a'b\"c", u"\"a'b\"+'\"c'"},
      {u"a\"b'c\"d", u"'a\"b'+\"'c\"+'\"d'"},
      {u"it''s", u"\"it''s\""},
      {u"'", u"\"'\""},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnQuoteLiteralW(c.text), c.expected) << hvWideToUtf8(c.text);
}

TEST(VlnTextHelpers, Padding) {
  // Left padding also keeps the first characters of a text that is too long, so the result is
  // "123" and not "345".
  EXPECT_EQ(VlnPadLeft("12345", 3, ' '), "123");
  EXPECT_EQ(VlnPadLeft("12345", 7, '0'), "0012345");
  EXPECT_EQ(VlnPadRight("ab", 4, '.'), "ab..");
  EXPECT_EQ(VlnPadRight("abcdef", 3, '.'), "abc");
  EXPECT_EQ(VlnPadRight("abc", 0, '.'), "");
  // A negative width acts like 0 and gives the empty text.
  EXPECT_EQ(VlnPadRight("abc", -1, '.'), "");
  EXPECT_EQ(VlnPadLeftW(u"12345", 3, u' '), u"123");
  EXPECT_EQ(VlnPadLeftW(u"5", 3, u'0'), u"005");
  EXPECT_EQ(VlnPadRightW(u"ab", 3, u'-'), u"ab-");

  // short forms count printable characters only
  EXPECT_EQ(VlnPadRightShort("a\x01" "b", 3, '.'), "a\x01" "b.");
  // The text has three characters but two printable ones, so one pad character is still due. The
  // literal is split because "\x01b" would be read as one longer hex escape.
  EXPECT_EQ(VlnPadLeftShort("a\x01" "b", 3, '.'), ".a\x01" "b");
  // Cutting works from the end: "d" and "c" go, then two printable characters remain and the
  // control character behind them stays.
  EXPECT_EQ(VlnPadRightShort("ab\x01" "cd", 2, '.'), "ab\x01");
  EXPECT_EQ(VlnPadLeftShort("abc", 3, '.'), "abc");
  std::string s = "x\x02y\x03z";
  // Of the three printable characters "z" goes first, then the control character 3, then "y". With
  // one printable left the cut stops, which keeps the control character 2.
  VlnCutToPrintableCount(s, 1);
  EXPECT_EQ(s, "x\x02");
  EXPECT_EQ(VlnPadRightShort("", 300, '.').size(), 255u);
}

TEST(VlnTextHelpers, TrimAndReplace) {
  EXPECT_EQ(VlnTrimLeftCharShort("00120", '0'), "120");
  EXPECT_EQ(VlnTrimLeftCharShort("000", '0'), "");
  EXPECT_EQ(VlnTrimLeftCharW(u"  a ", u' '), u"a ");
  EXPECT_EQ(VlnTrimRightChar("12000", '0'), "12");
  EXPECT_EQ(VlnTrimRightCharShort("a..", '.'), "a");
  EXPECT_EQ(VlnTrimRightCharW(u" a  ", u' '), u" a");
  EXPECT_EQ(VlnReplaceChar("a.b.c", '.', ','), "a,b,c");
  EXPECT_EQ(VlnReplaceCharShort("a_b", '_', ' '), "a b");
  EXPECT_EQ(VlnReplaceCharW(u"a.b", u'.', u'\u00E4'), u"a\u00E4b");

  // "aaa" becomes "ba" because the search goes on behind the replaced pair and finds a single "a"
  // there. "ab" becomes "aab" and no more, since inserted text is not searched again.
  struct Case {
    const char16_t *text, *find, *replacement, *expected;
  } cases[] = {
      {u"aaaa", u"aa", u"b", u"bb"},         {u"aaa", u"aa", u"b", u"ba"},
      {u"abcabc", u"bc", u"X", u"aXaX"},     {u"abc", u"", u"x", u"abc"},
      {u"ab", u"a", u"aa", u"aab"},          {u"Abc", u"a", u"x", u"Abc"},
      {u"", u"a", u"b", u""},                {u"abc", u"abc", u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnReplaceAllW(c.text, c.find, c.replacement), c.expected);
}

TEST(VlnTextHelpers, SwapAtCaret) {
  EXPECT_EQ(VlnSwapAtCaret("Meier^Hans"), "Hans^Meier");
  // The first caret alone divides the text: "b^c" moves to the front as a whole and "a" to the
  // end.
  EXPECT_EQ(VlnSwapAtCaret("a^b^c"), "b^c^a");
  EXPECT_EQ(VlnSwapAtCaret("abc"), "abc");
  EXPECT_EQ(VlnSwapAtCaret("^x"), "x^");
  // The limit applies to the swapped text: "c^ab" is cut to "c^a". Cutting the input first would
  // give "^ab" instead.
  EXPECT_EQ(VlnSwapAtCaretShort("ab^c", 3), "c^a");
  EXPECT_EQ(VlnSwapAtCaretW(u"x^yz"), u"yz^x");

  // Four units with two marker bytes behind them; the swap must keep the count and leave the
  // markers alone.
  uint8_t counted[12] = {4, 0, 'x', 0, '^', 0, 'y', 0, 'z', 0, 0xEE, 0xEE};
  VlnSwapAtCaretCounted(counted);
  const uint8_t expected[12] = {4, 0, 'y', 0, 'z', 0, '^', 0, 'x', 0, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(counted, counted + 12), std::vector<uint8_t>(expected, expected + 12));
}

TEST(VlnTextHelpers, ExpandUmlauts) {
  // The full expansion "GrOESSeMaSS" has 11 characters, so the cut to 10 falls inside the last
  // "SS".
  EXPECT_EQ(VlnExpandUmlauts(A("Größe-Maß")), "GrOESSeMaS");
  EXPECT_EQ(VlnExpandUmlauts(A("äöüÄÖÜ")), "AEOEUEAEOE");
  EXPECT_EQ(VlnExpandUmlauts(A("é-x")), A("éx"));
  EXPECT_EQ(VlnExpandUmlauts(""), "");
  EXPECT_EQ(VlnExpandUmlautChar(0xDF), "SS");
  EXPECT_EQ(VlnExpandUmlautChar('-'), "");
  EXPECT_EQ(VlnExpandUmlautChar('q'), "q");
}

TEST(VlnTextHelpers, SearchingAndCounting) {
  EXPECT_EQ(VlnCharPosFrom('a', "banana", 1), 2);
  EXPECT_EQ(VlnCharPosFrom('a', "banana", 3), 4);
  EXPECT_EQ(VlnCharPosFrom('a', "banana", 7), 0);
  // A start of 0 searches from the beginning here, whereas VlnPosEx finds nothing for an offset of
  // 0.
  EXPECT_EQ(VlnCharPosFrom('a', "banana", 0), 2);
  EXPECT_EQ(VlnCharPosFrom('x', "banana", 1), 0);
  EXPECT_EQ(VlnWideCharPos(u'n', u"banana", 4), 5);
  EXPECT_EQ(VlnCharPosOrEnd('x', "abc", 1), 4);
  EXPECT_EQ(VlnCharPosOrEnd('b', "abc", 1), 2);
  EXPECT_EQ(VlnCharPosFromW(u'x', u"abc", 1), 4);
  EXPECT_EQ(VlnCharPosFromW(u'c', u"abc", 3), 3);
  EXPECT_EQ(VlnPosEx("na", "banana", 4), 5);
  EXPECT_EQ(VlnPosEx("na", "banana"), 3);
  EXPECT_EQ(VlnPosEx("na", "banana", 0), 0);
  EXPECT_EQ(VlnPosEx("na", "banana", 7), 0);
  EXPECT_EQ(VlnPosEx("", "banana", 1), 0);
  EXPECT_EQ(VlnPosEx(u"na", u"banana", 4), 5);
  EXPECT_EQ(VlnDotPos("a.b.c", 3), 4);
  EXPECT_EQ(VlnDotPos("abc", 1), 0);
  EXPECT_EQ(VlnCountChar('a', "banana"), 3);
  // "a", "b" and the blank count; the tab (9) and code 31 do not, as the limit is above 31.
  EXPECT_EQ(VlnCountPrintable("a\tb\x1f "), 3);
  EXPECT_EQ(VlnCountPrintableW(u"a\r\n\u00E4"), 2);
  // Behind 20 other characters the "u" is number 21 and goes unseen; with one fewer in front it is
  // number 20 and is found.
  std::string list(20, 'x');
  EXPECT_FALSE(VlnCharInShortList('u', list + "u"));
  EXPECT_TRUE(VlnCharInShortList('u', list.substr(1) + "u"));
}

TEST(VlnTextHelpers, CountedWideStrings) {
  uint8_t buf[16];
  std::fill(buf, buf + 16, 0xEE);
  VlnStrToShortWide(u"hello", 3, buf);
  // The count takes two bytes and the three units six, so the markers must begin again at byte 8.
  const uint8_t expected[10] = {3, 0, 'h', 0, 'e', 0, 'l', 0, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 10), std::vector<uint8_t>(expected, expected + 10));
  EXPECT_EQ(VlnCountedLength(buf), 3);
  EXPECT_EQ(VlnShortWideToStr(buf), u"hel");
  EXPECT_EQ(VlnCountedCharPos(u'l', buf), 3);
  EXPECT_EQ(VlnCountedCharPos(u'o', buf), 0);

  uint8_t copy[16];
  std::fill(copy, copy + 16, 0xAA);
  VlnCopyCounted(copy, buf);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 8), std::vector<uint8_t>(buf, buf + 8));
  EXPECT_EQ(copy[8], 0xAA);  // only count and units are copied

  VlnCountedCopyMax(copy, buf, 2);
  EXPECT_EQ(VlnShortWideToStr(copy), u"he");
  VlnCountedCopyMax(buf, buf, 1);  // in place
  EXPECT_EQ(VlnShortWideToStr(buf), u"h");

  // The zero unit inside the literal ends the source before the maximum of 10 is reached.
  VlnPWideToCounted(u"abc\0def", 10, buf);
  EXPECT_EQ(VlnShortWideToStr(buf), u"abc");
  VlnPWideToCounted(u"abcdef", 2, buf);
  EXPECT_EQ(VlnShortWideToStr(buf), u"ab");

  VlnStrToShortWide(u"\u00E4xyz", 10, buf);
  // Two units and the terminator fill three places; the fourth must keep its "#".
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  VlnCountedToPWide(buf, out, 2);
  EXPECT_EQ(std::u16string(out, 4), std::u16string(u"\u00E4x\0#", 4));

  // the count is capped at 65535 whatever the maximum
  std::u16string big(70000, u'a');
  // Room for the whole text, so that the test does not depend on the cap to stay inside the
  // buffer.
  std::vector<uint8_t> large(2 + 2 * 70000);
  VlnStrToShortWide(big, 100000, large.data());
  EXPECT_EQ(VlnCountedLength(large.data()), 65535);
  // counts above 32767 are unsigned
  EXPECT_EQ(VlnShortWideToStr(large.data()).size(), 65535u);
}

TEST(VlnTextHelpers, HeapShortStrings) {
  uint8_t* p = VlnNewShortStr("abc");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(ShortStrText(p), "abc");
  VlnFreeShortStr(p);
  EXPECT_EQ(p, nullptr);

  p = VlnNewShortStr(std::string(300, 'x'));
  EXPECT_EQ(ShortStrText(p), std::string(255, 'x'));
  VlnFreeShortStr(p);

  // Bounds outside the text are pulled in: 0..2 gives "He" and 2..99 gives "ello". A range that
  // starts behind the end, such as 6..9, is empty.
  struct Case {
    int from, to;
    const char* expected;
  } cases[] = {{2, 4, "ell"}, {2, 99, "ello"}, {4, 2, ""}, {1, 1, "H"}, {0, 2, "He"}, {6, 9, ""}};
  for (const Case& c : cases) {
    p = VlnNewShortSubStr("Hello", c.from, c.to);
    EXPECT_EQ(ShortStrText(p), c.expected) << c.from << ".." << c.to;
    VlnFreeShortStr(p);
  }
  EXPECT_EQ(ShortStrText(nullptr), "");

  char* block = static_cast<char*>(VlnGetMem(16));
  // Touches the last of the 16 bytes requested.
  block[15] = 'x';
  VlnFreeBuffer(block);
  EXPECT_EQ(block, nullptr);
  VlnFreeBuffer(block);  // none: nothing happens
}

}  // namespace
