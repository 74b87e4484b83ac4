// The SQL editor's quoting and insertion.
#include "app/designers/model/tools/SqlEditRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns UTF-16 units into UTF-8 one by one, so that a failed comparison prints readable text. "ß"
// (0xDF) takes the two-byte branch and becomes 0xC3 0x9F.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// "2024" stays bare because a leading digit is no reason to quote, while "ß" and "Ä" lie outside
// A-Z and force quotes. An empty or blank quote string switches quoting off even for "Kunden", and
// a quote string of two characters goes whole on both sides.
TEST(SqlEditRules, NamesAreQuotedUnlessCapitalsDigitsAndUnderscores) {
  const struct {
    std::u16string name;
    std::u16string quote;
    std::u16string inserted;
  } cases[] = {
      {u"KUNDEN", u"\"", u"KUNDEN"},
      {u"TAB_2024", u"\"", u"TAB_2024"},
      {u"2024", u"\"", u"2024"},
      {u"Kunden", u"\"", u"\"Kunden\""},
      {u"KUNDEN NEU", u"\"", u"\"KUNDEN NEU\""},
      {u"STRAßE", u"\"", u"\"STRAßE\""},
      {u"ÄNDERUNG", u"\"", u"\"ÄNDERUNG\""},
      {u"A\"B", u"\"", u"\"A\"B\""},
      {u"A-B", u"`", u"`A-B`"},
      {u"", u"\"", u"\"\""},
      {u"*", u"\"", u"*"},
      {u"Kunden", u"", u"Kunden"},
      {u"Kunden", u" ", u"Kunden"},
      {u"Kunden", u"[]", u"[]Kunden[]"},
  };
  // nullptr gives an empty std::function, so SqlNameNeedsQuotes decides in this table.
  for (const auto& c : cases) EXPECT_EQ(Utf8(SqlInsertName(c.name, c.quote, nullptr)), Utf8(c.inserted)) << Utf8(c.name);
  EXPECT_TRUE(SqlNameNeedsQuotes(u""));
  EXPECT_TRUE(SqlNameNeedsQuotes(u"a"));
  EXPECT_FALSE(SqlNameNeedsQuotes(u"_"));
}

// The check replaces the built-in rule in both directions: a name with a blank stays bare, a plain
// capital name gets quotes. "*" and an empty quote string return before the check is asked.
TEST(SqlEditRules, TheCallersCheckDecidesWhenGiven) {
  const auto never = [](const std::u16string&) { return false; };
  const auto always = [](const std::u16string&) { return true; };
  EXPECT_EQ(Utf8(SqlInsertName(u"Kunden Neu", u"\"", never)), "Kunden Neu");
  EXPECT_EQ(Utf8(SqlInsertName(u"KUNDEN", u"\"", always)), "\"KUNDEN\"");
  EXPECT_EQ(Utf8(SqlInsertName(u"*", u"\"", always)), "*");
  EXPECT_EQ(Utf8(SqlInsertName(u"KUNDEN", u"", always)), "KUNDEN");
}

// The caret expected is the clamped caret plus the length inserted, blank included: caret 99 in
// "SELECT" counts as 6, and " X" moves it to 8. A line feed is not a blank, so a blank still
// follows it. "SELECTÄ" has its end at 7 because units are counted, not UTF-8 bytes.
TEST(SqlEditRules, ABlankGoesInFrontUnlessAfterABlankOrBracket) {
  const struct {
    std::u16string text;
    size_t caret;
    std::u16string insertion;
    std::u16string result;
    size_t resultCaret;
  } cases[] = {
      {u"", 0, u"KUNDEN", u"KUNDEN", 6},
      {u"SELECT", 6, u"NAME", u"SELECT NAME", 11},
      {u"SELECT ", 7, u"NAME", u"SELECT NAME", 11},
      {u"COUNT(", 6, u"NR", u"COUNT(NR", 8},
      {u"SELECT", 0, u"X", u"XSELECT", 1},
      {u"SELECT", 3, u"X", u"SEL XECT", 5},
      {u"SELECT", 6, u" X", u"SELECT X", 8},
      {u"A,", 2, u"B", u"A, B", 4},
      {u"SELECT", 99, u"X", u"SELECT X", 8},
      {u"SELECTÄ", 7, u"Ö", u"SELECTÄ Ö", 9},
      {u"SELECT\n", 7, u"X", u"SELECT\n X", 9},
  };
  for (const auto& c : cases) {
    const TSqlInsertion result = SqlInsertText(c.text, c.caret, c.insertion);
    EXPECT_EQ(Utf8(result.text), Utf8(c.result)) << Utf8(c.text) << " @" << c.caret;
    EXPECT_EQ(result.caret, c.resultCaret) << Utf8(c.text) << " @" << c.caret;
  }
}

}  // namespace
