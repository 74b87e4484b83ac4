#include "language/print/hvRTFFormatter.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"
#include "language/print/testsupport/RTFFuzzing.h"

#include <random>
#include <string>
#include <vector>

namespace {

struct TTok {
  int Kind;
  std::string Text;
  bool operator==(const TTok& o) const { return Kind == o.Kind && Text == o.Text; }
};

std::ostream& operator<<(std::ostream& os, const TTok& t) { return os << t.Kind << ":'" << t.Text << "'"; }

// Every token after Reset, the end included.
std::vector<TTok> Tokens(const std::string& text) {
  ThvRTFFormatter f;
  f.SetText(text);
  f.Reset();
  std::vector<TTok> out;
  do {
    f.Next();
    out.push_back({f.Kind(), f.Token()});
  } while (f.Kind() != rtkEnd && out.size() < 1000);
  return out;
}

// The memo reader of the print output: text and style tokens outside nested
// groups, as a readable transcript.
std::string Memo(const std::string& text) {
  ThvRTFFormatter f;
  f.SetText(text);
  f.Reset();
  std::string out;
  int depth = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    f.Next();
    if (f.Kind() == rtkEnd) break;
    if (f.Kind() == rtkGroupStart) ++depth;
    if (f.Kind() == rtkGroupEnd) --depth;
    if (depth > 0) continue;
    switch (f.Kind()) {
      case rtkText: out += f.Token(); break;
      case rtkPar: out += "|"; break;
      case rtkBold: out += "<b>"; break;
      case rtkBoldOff: out += "</b>"; break;
      case rtkItalic: out += "<i>"; break;
      case rtkItalicOff: out += "</i>"; break;
      default: break;
    }
  }
  return out;
}

TEST(RTFFormatterTest, TokenSequences) {
  struct TCase {
    std::string Text;
    std::vector<TTok> Expected;
  } cases[] = {
      {"{\\rtf1 Hello\\par World}", {{1, "rtf1"}, {5, "Hello"}, {4, "par"}, {5, "World"}, {3, "}"}, {0, ""}}},
      {"{\\b bold\\b0 plain\\i x\\i0}", {{8, "b"}, {5, "bold"}, {9, "b0"}, {5, "plain"}, {6, "i"}, {5, "x"}, {7, "i0"}, {3, "}"}, {0, ""}}},
      // Digits and a minus sign stay in the word; only a blank delimiter is consumed.
      {"{\\fs20\\li-30 a}", {{1, "fs20"}, {1, "li-30"}, {5, "a"}, {3, "}"}, {0, ""}}},
      {"{\\par\r\n\\par}", {{4, "par"}, {4, "par"}, {3, "}"}, {0, ""}}},
      // Case matters in the keyword table.
      {"{\\B x\\PAR}", {{1, "B"}, {5, "x"}, {1, "PAR"}, {3, "}"}, {0, ""}}},
      {"{\\'e4\\'C4\\\\\\{\\}x}", {{5, "\xe4\xc4\\{}x"}, {3, "}"}, {0, ""}}},
      // A damaged hexadecimal escape is dropped.
      {"{a\\'zzb}", {{5, "azzb"}, {3, "}"}, {0, ""}}},
      {"{a\\'", {{5, "a"}, {0, ""}}},
      // A backslash ending the text is text.
      {"{a\\", {{5, "a\\"}, {0, ""}}},
      // An ignorable destination goes with its group, nested groups included.
      {"{{\\*\\gen {x}{y} z}after}", {{2, "{"}, {3, "}"}, {5, "after"}, {3, "}"}, {0, ""}}},
      {"{{\\*\\a{\\*\\b c}d}e}", {{2, "{"}, {3, "}"}, {5, "e"}, {3, "}"}, {0, ""}}},
      {"{\\*\\open", {{0, ""}}},
      {"", {{0, ""}}},
      {"{", {{0, ""}}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Tokens(c.Text), c.Expected) << c.Text;
}

TEST(RTFFormatterTest, ResetStartsBehindTheBraceAgain) {
  ThvRTFFormatter f;
  f.SetText("{\\rtf1 Hi}");
  f.Reset();
  EXPECT_EQ(f.Kind(), rtkControl);
  EXPECT_EQ(f.Position(), 2u);
  f.Next();
  f.Next();
  EXPECT_EQ(f.Token(), "Hi");
  f.Reset();
  EXPECT_EQ(f.Token(), "");
  f.Next();
  EXPECT_EQ(f.Token(), "rtf1");
}

TEST(RTFFormatterTest, IsRTF) {
  EXPECT_TRUE(ThvRTFFormatter::IsRTF("{\\rtf"));
  EXPECT_TRUE(ThvRTFFormatter::IsRTF("{\\rtf1\\ansi x}"));
  EXPECT_FALSE(ThvRTFFormatter::IsRTF("{\\rt"));
  EXPECT_FALSE(ThvRTFFormatter::IsRTF(""));
  EXPECT_FALSE(ThvRTFFormatter::IsRTF("{\\RTF1"));
  EXPECT_FALSE(ThvRTFFormatter::IsRTF(" {\\rtf1"));
}

TEST(RTFFormatterTest, MemoReaderSkipsNestedGroups) {
  const std::string memo =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier;}}\r\n"
      "{\\colortbl;\\red0\\green0\\blue0;}\r\n"
      "\\pard\\plain\\f0\\fs20 Gr\\'fc\\'dfe \\b fett\\b0 , \\i kursiv\\i0\\par\r\n"
      "{\\*\\generator Editor 1.0;}Ende\\par\r\n}";
  EXPECT_EQ(Memo(memo), "Gr\xfc\xdf" "e <b>fett</b>, <i>kursiv</i>|Ende|");
}

// Mutated memos: the tokenizer always ends and never reads outside.
TEST(RTFFormatterTest, MutatedTextsEnd) {
  const std::string seed = "{\\rtf1{\\fonttbl{\\f0 A;}}\\b x\\'e4\\*{\\*\\y z}\\\\ \\par}";
  const char alphabet[] = "{}\\*' abf0\r\n";
  std::mt19937 rng(82);
  for (int round = 0; round < 2000; ++round) {
    std::string text = seed;
    for (int m = 0; m < 4; ++m) {
      size_t at = rng() % (text.size() + 1);
      char c = alphabet[rng() % (sizeof alphabet - 1)];
      if (rng() % 2 && at < text.size())
        text[at] = c;
      else
        text.insert(at, 1, c);
    }
    ASSERT_TRUE(rtf_fuzzing::TokenizesCleanly(text)) << text;
  }
}

// Ignorable destinations nested deep enough to exhaust a recursive reader.
TEST(RTFFormatterTest, DeeplyNestedDestinationsEnd) {
  std::string text = "{";
  for (int i = 0; i < 200000; ++i) text += "{\\*\\x ";
  text += "y";
  text += std::string(200000, '}');
  text += "z}";
  EXPECT_EQ(Memo(text), "z");
}

// The fuzz target's corpus, replayed in every build.
TEST(RTFFormatterTest, TheFuzzCorpusTokenizesCleanly) {
  int seeds = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_rtf")) {
    std::string bytes(entry.bytes.begin(), entry.bytes.end());
    EXPECT_TRUE(rtf_fuzzing::TokenizesCleanly(bytes)) << entry.name;
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
