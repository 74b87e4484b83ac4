// Link texts built, split and read whole.
#include "app/designers/model/tools/TableLinkText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Narrows each unit to a single char, which suits the ASCII texts used here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The malformed links pin down which pieces survive. "$T1[A=$T2[B]" has no "]" before the "=", so
// fieldA is empty while tableA and the second side are still found. "$T1[A]=$T2[B" loses only
// fieldB. Links without "$" split the same way, since the sign is skipped only where it stands.
TEST(TableLinkText, SplitsAtTheBracketsAndTheEqualsSign) {
  struct Case {
    std::u16string link;
    TTableLinkParts parts;
  } cases[] = {
      {u"$T1[A]=$T2[B]", {u"T1", u"A", u"T2", u"B"}},
      {u"$KUNDEN[Nr,Name]=$AUFTRAG[KundeNr,KName]", {u"KUNDEN", u"Nr,Name", u"AUFTRAG", u"KundeNr,KName"}},
      {u"$T1[Upper(Name)+\"[x]\"]=$T2[B]", {u"T1", u"Upper(Name)+\"[x]\"", u"T2", u"B"}},
      {u"$T1[]=$T2[]", {u"T1", u"", u"T2", u""}},
      {u"T1[A]=T2[B]", {u"T1", u"A", u"T2", u"B"}},
      {u"$T1[A]", {u"T1", u"A", u"", u""}},
      {u"$T1[A]=$T2", {u"T1", u"A", u"", u""}},
      {u"=$T2[B]", {u"", u"", u"T2", u"B"}},
      {u"$T1[A=$T2[B]", {u"T1", u"", u"T2", u"B"}},
      {u"$T1[A]=$T2[B", {u"T1", u"A", u"T2", u""}},
      {u"$", {}},
      {u"", {}},
      {u"[=[", {}},
      {u"]]=$[", {}},
  };
  for (const Case& c : cases) {
    const TTableLinkParts parts = SplitTableLink(c.link);
    EXPECT_EQ(Narrow(parts.tableA), Narrow(c.parts.tableA)) << Narrow(c.link);
    EXPECT_EQ(Narrow(parts.fieldA), Narrow(c.parts.fieldA)) << Narrow(c.link);
    EXPECT_EQ(Narrow(parts.tableB), Narrow(c.parts.tableB)) << Narrow(c.link);
    EXPECT_EQ(Narrow(parts.fieldB), Narrow(c.parts.fieldB)) << Narrow(c.link);
  }
}

// The round trip holds because these parts contain no bracket or "="; commas and parentheses, as
// in "Left(Name,3)", are not delimiters.
TEST(TableLinkText, BuildsWhatItSplits) {
  const TTableLinkParts parts{u"KUNDEN", u"Nr", u"AUFTRAG", u"KundeNr"};
  EXPECT_EQ(Narrow(BuildTableLink(parts)), "$KUNDEN[Nr]=$AUFTRAG[KundeNr]");
  EXPECT_EQ(SplitTableLink(BuildTableLink(parts)), parts);
  const TTableLinkParts expression{u"A", u"Left(Name,3)", u"B", u"Kurz"};
  EXPECT_EQ(SplitTableLink(BuildTableLink(expression)), expression);
}

// joined differs from text where empty parts were dropped: "a\r\rb\r" splits into two links and
// joins to "a\rb". A line feed does not separate, so "a\nb" stays one link.
TEST(TableLinkText, ListsAreJoinedByCarriageReturns) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> links;
    std::u16string joined;
  } cases[] = {
      {u"", {}, u""},
      {u"a", {u"a"}, u"a"},
      {u"a\rb", {u"a", u"b"}, u"a\rb"},
      {u"a\r\rb\r", {u"a", u"b"}, u"a\rb"},
      {u"\r", {}, u""},
      {u"a\nb", {u"a\nb"}, u"a\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitLinkList(c.text), c.links) << Narrow(c.text);
    EXPECT_EQ(JoinLinkList(c.links), c.joined) << Narrow(c.text);
  }
}

// Two readers: the engine's (at most n characters, then the terminator)
// and one that keeps the terminator inside the n characters offered.  A
// text of 255 characters fills the first buffer of either; both must read
// every length whole.
TEST(TableLinkText, LinksTextsAroundTheFirstBufferAreReadWhole) {
  // 254 is the longest text one read can deliver, 255 and 256 lie just past that limit, and 1021
  // needs a much larger second buffer.
  for (const size_t length : {0u, 1u, 254u, 255u, 256u, 1021u}) {
    std::u16string text(length, u'x');
    // A running alphabet rather than one repeated letter, so that shifted text would show as well
    // as text cut short.
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
    for (const bool terminatorInside : {false, true}) {
      std::vector<int32_t> offered;
      const TLinksReadResult result = ReadWholeLinks([&](char16_t* buffer, int32_t n) {
        offered.push_back(n);
        // With the terminator inside, an offer of 255 has room for only 254 characters, so a text
        // of 255 arrives cut although its length equals the offer.
        const size_t room = terminatorInside ? static_cast<size_t>(std::max(n - 1, 0)) : static_cast<size_t>(n);
        const size_t copied = std::min(text.size(), room);
        std::copy(text.begin(), text.begin() + static_cast<long>(copied), buffer);
        buffer[copied] = 0;
        // The full length is answered even when less was copied; this is what tells ReadWholeLinks
        // to read again.
        return static_cast<int32_t>(text.size());
      });
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.text.size(), length) << length << (terminatorInside ? " terminator inside" : "");
      EXPECT_TRUE(result.text == text) << length;
      EXPECT_EQ(offered.front(), 255);
      // A text of 254 is below the offer and needs one read. A text of 255 is not, so a second
      // read follows with 256 offered.
      EXPECT_EQ(offered.size(), length < 255 ? 1u : 2u) << length;
    }
  }
}

// A negative answer ends the reading at once and is handed on unchanged, with no text.
TEST(TableLinkText, AFailedReadGivesItsStatus) {
  const TLinksReadResult result = ReadWholeLinks([](char16_t*, int32_t) { return -105; });
  EXPECT_EQ(result.status, -105);
  EXPECT_TRUE(result.text.empty());
  // A length that keeps growing ends in a failure, not a loop.
  int32_t grow = 300;
  // The answers run 400, 500 and so on, while each new offer is only one above the last answer, so
  // no read ever fits. After eight reads the answer has reached 1100 and the loop gives up with
  // its own negative status.
  const TLinksReadResult growing = ReadWholeLinks([&](char16_t* buffer, int32_t) {
    buffer[0] = 0;
    return grow += 100;
  });
  EXPECT_LT(growing.status, 0);
}

}  // namespace
