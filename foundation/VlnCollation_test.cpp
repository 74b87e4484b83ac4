#include "foundation/VlnCollation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/VlnCollationRules.h"
#include "foundation/VlnCollationShortcut.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/CollationFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

std::string A(const char* utf8) { return hvUtf8ToAnsi(utf8); }
std::u16string W(const char* utf8) { return hvUtf8ToWide(utf8); }

struct CompareCase {
  const char* a;  // UTF-8 in the source; compared as Windows-1252 and as UTF-16
  const char* b;
  int flags;
  int expected;
};

constexpr int CS = kCompareCaseSensitive;
constexpr int TW = kCompareTrailingWildcard;
constexpr int S1 = kCompareSharpSAsOneLetter;

// The golden table: every expectation worked out by hand from the collation
// rules.  Stored index keys depend on each line; a change here is a change of
// the file format.  All characters lie in Latin-1, where Windows-1252 and
// UTF-16 share their codes, so the 8-bit and the wide compare must agree.
const CompareCase kGolden[] = {
    // case is ignored unless asked for, and never breaks a tie
    {"abc", "ABC", 0, 0},
    {"Apple", "apple", 0, 0},
    {"abc", "abd", 0, -1},
    {"abd", "abc", 0, 1},
    {"ab", "abc", 0, -1},
    {"abc", "ab", 0, 1},
    {"", "", 0, 0},
    {"", "a", 0, -1},
    {"a", "", 0, 1},
    {"A", "a", CS, -1},
    {"a", "A", CS, 1},
    {"abc", "abc", CS, 0},
    {"STRASSE", "Straße", CS, -1},
    {"É", "e", CS, -1},
    // only a-z fold: the upper-cased letters sort before "[" and "_" ...
    {"a", "_", 0, -1},
    {"[", "a", 0, 1},
    // ... but case-sensitive the small letters sort after them
    {"a", "_", CS, 1},
    {"1", "A", 0, -1},
    // the sharp s is "ss"
    {"Straße", "Strasse", 0, 0},
    {"Straße", "STRASSE", 0, 0},
    {"Straße", "Strass", 0, 1},
    {"Strasse", "Straße", 0, 0},
    {"Maßstab", "Massstab", 0, 0},
    {"ß", "ss", 0, 0},
    {"ss", "ß", 0, 0},
    {"ß", "s", 0, 1},
    {"ß", "st", 0, -1},
    {"ß", "sr", 0, 1},
    {"ßa", "sa", 0, 1},
    {"Straße", "Strasse", CS, 0},
    // ... or, asked for, one s with an accent
    {"ß", "ss", S1, -1},
    {"ß", "s", S1, 1},
    {"ß", "t", S1, -1},
    {"ß", "S", CS | S1, 1},
    // characters 128 to 255 by their base letter, accents only break ties
    {"é", "e", 0, 1},
    {"e", "é", 0, -1},
    {"é", "è", 0, 0},
    {"é", "f", 0, -1},
    {"Ä", "a", 0, 1},
    {"Ä", "b", 0, -1},
    {"ä", "Ä", 0, 0},
    {"Muller", "MULLER", 0, 0},
    {"Müller", "Muller", 0, 1},
    {"Müller", "MULLER", 0, 1},
    {"Muller", "Müller", 0, -1},
    {"Müller", "Mullerx", 0, -1},
    {"Müller", "Mumm", 0, -1},
    {"æ", "ae", 0, -1},
    {"Ø", "ö", 0, 0},
    {"ø", "o", 0, 1},
    {"ñ", "n", 0, 1},
    {"ñ", "o", 0, -1},
    {"ç", "C", 0, 1},
    {"ý", "Y", 0, 1},
    {"ÿ", "y", 0, 1},
    {"ð", "d", 0, 1},
    // the earlier accent sorts later; accents at the same place cancel out
    {"éa", "eá", 0, 1},
    {"eá", "éa", 0, -1},
    {"éá", "èà", 0, 0},
    {"éa", "èá", 0, -1},
    {"éá", "eà", 0, 1},
    // high characters without a base letter sort as themselves, after letters
    {"×", "÷", 0, -1},
    {"×", "x", 0, 1},
    {"Þ", "Z", 0, 1},
    {"þ", "Þ", 0, 1},
    // the caret is a blank
    {"a^b", "a b", 0, 0},
    {"^", " ", 0, 0},
    {"^", "", 0, 1},
    {"a^", "a!", 0, -1},
    // code 127 sorts after everything
    {"\x7f", "ÿ", 0, 1},
    {"ÿ", "\x7f", 0, -1},
    {"\x7f", "z", 0, 1},
    {"\x7f", "þ", 0, 1},
    {"a\x7f", "ab", 0, 1},
    // a trailing asterisk of the second operand: prefix test
    {"Meier", "Mei*", TW, 0},
    {"Mei", "Mei*", TW, 0},
    {"Me", "Mei*", TW, -1},
    {"Mai", "Mei*", TW, -1},
    {"Meier", "mei*", TW, 0},
    {"Meier", "Mei", TW, 1},
    {"Meier", "Mei*", 0, 1},
    {"", "*", TW, 0},
    {"abc", "*", TW, 0},
    // the second s of a sharp s stays over the end of the prefix
    {"Straße", "Stras*", TW, 1},
    {"Straße", "Straß*", TW, 0},
};

TEST(VlnCollation, GoldenTable8Bit) {
  for (const CompareCase& c : kGolden) {
    std::string a = A(c.a), b = A(c.b);
    const auto m = static_cast<int32_t>(a.size()), n = static_cast<int32_t>(b.size());
    EXPECT_EQ(VlnCompareBuf(a.data(), m, b.data(), n, c.flags), c.expected)
        << c.a << " <> " << c.b << " flags " << c.flags;
    EXPECT_EQ(VlnCompareBufByRules(a.data(), m, b.data(), n, c.flags), c.expected)
        << "by the rules: " << c.a << " <> " << c.b << " flags " << c.flags;
  }
}

TEST(VlnCollation, GoldenTableWideAgrees) {
  for (const CompareCase& c : kGolden) {
    std::u16string a = W(c.a), b = W(c.b);
    EXPECT_EQ(VlnCompareBufW(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                             c.flags),
              c.expected)
        << c.a << " <> " << c.b << " flags " << c.flags;
  }
}

// The compares take a shortcut over codes below 128; it must give the order
// of the rules for every input.  Pairs are built to meet every rule where
// the shortcut hands over: a shared prefix, then codes from the whole range
// (weighted to the caret, code 127, the sharp s, umlauts, other accented
// letters, case twins, digits and the wildcard star), as copies with one
// change, cut or grown copies, case flips and sharp s against "ss".
class CollationPairs {
 public:
  explicit CollationPairs(uint32_t seed) : random_(seed) {}

  unsigned Code(unsigned limit) {
    static const unsigned kSpecial[] = {'^', 127, 223, 196, 214, 220, 228, 246, 252, 's', 'S', 'a', 'A',
                                        '0', '9', '*', ' ', 138, 154, 140, 156, 159, 255, 200, 233, 0};
    switch (Pick(4)) {
      case 0: return kSpecial[Pick(sizeof kSpecial / sizeof kSpecial[0])];
      case 1: return 'A' + Pick(26) + (Pick(2) ? 32 : 0);
      case 2: return limit > 256 && Pick(4) == 0 ? 256 + Pick(limit - 256) : Pick(256);
      default: return '0' + Pick(10);
    }
  }

  template <typename Text>
  Text Word(unsigned limit, size_t maxLength) {
    Text t;
    const size_t length = Pick(static_cast<unsigned>(maxLength) + 1);
    for (size_t i = 0; i < length; ++i) t.push_back(static_cast<typename Text::value_type>(Code(limit)));
    return t;
  }

  // A partner for `a` that shares much of it.
  template <typename Text>
  Text Partner(const Text& a, unsigned limit) {
    Text b = a;
    using U = typename Text::value_type;
    switch (Pick(7)) {
      case 0:
        return Word<Text>(limit, 12);
      case 1:  // one code changed
        if (!b.empty()) b[Pick(static_cast<unsigned>(b.size()))] = static_cast<U>(Code(limit));
        return b;
      case 2:  // cut
        return b.substr(0, Pick(static_cast<unsigned>(b.size()) + 1));
      case 3:  // grown
        return b + Word<Text>(limit, 4);
      case 4:  // case flipped somewhere
        for (U& c : b) {
          if (Pick(3) == 0) c = static_cast<U>(c ^ 32);
        }
        return b;
      case 5: {  // the sharp s against "ss" (either way round) somewhere
        const size_t at = Pick(static_cast<unsigned>(b.size()) + 1);
        if (Pick(2)) {
          b.insert(at, Text(1, static_cast<U>(223)));
        } else {
          b.insert(at, Text(2, static_cast<U>(Pick(2) ? 's' : 'S')));
        }
        return b;
      }
      default: {  // a later change after a shared prefix
        const size_t at = Pick(static_cast<unsigned>(b.size()) + 1);
        return b.substr(0, at) + Word<Text>(limit, 6);
      }
    }
  }

  unsigned Pick(unsigned n) { return n == 0 ? 0 : std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

TEST(VlnCollation, ShortcutAgreesWithTheRulesOnEveryPairOfSingleCodes) {
  for (int flags = 0; flags < 8; ++flags) {
    for (unsigned x = 0; x < 256; ++x) {
      for (unsigned y = 0; y < 256; ++y) {
        const unsigned char a[2] = {static_cast<unsigned char>(x), 'B'};
        const unsigned char b[2] = {static_cast<unsigned char>(y), 'A'};
        for (int32_t m = 1; m <= 2; ++m) {
          ASSERT_EQ(VlnCompareBuf(a, m, b, 2, flags), VlnCompareBufByRules(a, m, b, 2, flags))
              << x << " " << y << " length " << m << " flags " << flags;
        }
      }
    }
  }
}

TEST(VlnCollation, ShortcutAgreesWithTheRulesOnGeneratedText8Bit) {
  CollationPairs pairs(20261214);
  int decided[3] = {0, 0, 0};
  for (int round = 0; round < 200000; ++round) {
    const std::string a = pairs.Word<std::string>(256, 12);
    const std::string b = pairs.Partner(a, 256);
    const int flags = static_cast<int>(pairs.Pick(8));
    const auto m = static_cast<int32_t>(a.size()), n = static_cast<int32_t>(b.size());
    const int expected = VlnCompareBufByRules(a.data(), m, b.data(), n, flags);
    ASSERT_EQ(VlnCompareBuf(a.data(), m, b.data(), n, flags), expected)
        << testing::PrintToString(a) << " <> " << testing::PrintToString(b) << " flags " << flags;
    ASSERT_EQ(VlnCompareBuf(b.data(), n, a.data(), m, flags & ~kCompareTrailingWildcard),
              VlnCompareBufByRules(b.data(), n, a.data(), m, flags & ~kCompareTrailingWildcard));
    ++decided[expected + 1];
  }
  // The pairs meet all three answers often, equal ones (through case, the
  // sharp s, the caret) included.
  for (int count : decided) EXPECT_GT(count, 10000);
}

TEST(VlnCollation, ShortcutAgreesWithTheRulesOnGeneratedTextWide) {
  CollationPairs pairs(8128);
  int decided[3] = {0, 0, 0};
  for (int round = 0; round < 200000; ++round) {
    const std::u16string a = pairs.Word<std::u16string>(65536, 12);
    const std::u16string b = pairs.Partner(a, 65536);
    const int flags = static_cast<int>(pairs.Pick(8));
    const auto m = static_cast<int32_t>(a.size()), n = static_cast<int32_t>(b.size());
    const int expected = VlnCompareBufWByRules(a.data(), m, b.data(), n, flags);
    ASSERT_EQ(VlnCompareBufW(a.data(), m, b.data(), n, flags), expected)
        << testing::PrintToString(hvWideToUtf8(a)) << " <> " << testing::PrintToString(hvWideToUtf8(b))
        << " flags " << flags;
    ++decided[expected + 1];
  }
  for (int count : decided) EXPECT_GT(count, 10000);
}

// The shortcut passes equal stretches over a word at a time.  Long texts
// that share much of themselves put the first difference everywhere in and
// around a word: at its first and last unit, just past it, in a case twin
// or a sharp s that a word sees as different and the rules may not, and
// past the end of the shorter side.  The texts start at every alignment.
template <typename Text>
void ExpectLongTextsOrderedAsByTheRules(uint32_t seed, unsigned limit) {
  using U = typename Text::value_type;
  CollationPairs pairs(seed);
  int decided[3] = {0, 0, 0};
  for (int round = 0; round < 100000; ++round) {
    const Text shared = pairs.Word<Text>(limit, 40);
    Text a = shared + pairs.Word<Text>(limit, 3), b = shared;
    switch (pairs.Pick(4)) {
      case 0:  // one code changed, anywhere
        b = a;
        if (!b.empty()) b[pairs.Pick(static_cast<unsigned>(b.size()))] = static_cast<U>(pairs.Code(limit));
        break;
      case 1:  // case twins in the shared stretch, then a change after it
        for (U& c : b) {
          if (pairs.Pick(5) == 0) c = static_cast<U>(c ^ 32);
        }
        b += pairs.Word<Text>(limit, 3);
        break;
      case 2:  // the shorter one a prefix of the other
        break;
      default:
        b += pairs.Word<Text>(limit, 3);
        break;
    }
    const unsigned shiftA = pairs.Pick(8), shiftB = pairs.Pick(8);
    const Text bufferA = Text(shiftA, static_cast<U>('x')) + a, bufferB = Text(shiftB, static_cast<U>('y')) + b;
    const U* pa = bufferA.data() + shiftA;
    const U* pb = bufferB.data() + shiftB;
    const auto m = static_cast<int32_t>(a.size()), n = static_cast<int32_t>(b.size());
    for (int flags = 0; flags < 8; ++flags) {
      int expected, got;
      if constexpr (sizeof(U) == 1) {
        expected = VlnCompareBufByRules(pa, m, pb, n, flags);
        got = VlnCompareBuf(pa, m, pb, n, flags);
      } else {
        expected = VlnCompareBufWByRules(pa, m, pb, n, flags);
        got = VlnCompareBufW(pa, m, pb, n, flags);
      }
      ASSERT_EQ(got, expected) << "round " << round << " flags " << flags;
      if (flags == 0) ++decided[expected + 1];
    }
    if constexpr (sizeof(U) == 1) {
      const std::string_view va(reinterpret_cast<const char*>(pa), a.size()),
          vb(reinterpret_cast<const char*>(pb), b.size());
      ASSERT_EQ(VlnCompareTextInline(va, vb), VlnCompareBufByRules(pa, m, pb, n, 0)) << "round " << round;
      ASSERT_EQ(VlnCompareTextInline(vb, va), VlnCompareBufByRules(pb, n, pa, m, 0)) << "round " << round;
    }
  }
  for (int count : decided) EXPECT_GT(count, 5000);
}

TEST(VlnCollation, ShortcutAgreesWithTheRulesOnLongSharedText8Bit) {
  ExpectLongTextsOrderedAsByTheRules<std::string>(4711, 256);
}

TEST(VlnCollation, ShortcutAgreesWithTheRulesOnLongSharedTextWide) {
  ExpectLongTextsOrderedAsByTheRules<std::u16string>(815, 65536);
}

TEST(VlnCollation, StringFormsUseTheirFlags) {
  EXPECT_EQ(VlnCompareShortStr("abc", "ABC"), 0);
  EXPECT_EQ(VlnCompareStr(A("Straße"), "Strasse"), 0);
  EXPECT_EQ(VlnCompareWStr(W("Müller"), u"MULLER"), 1);
  EXPECT_EQ(VlnCompareShortStrCase("A", "a"), -1);
  EXPECT_EQ(VlnCompareShortStrCase("abc", "abc"), 0);
  // flags 0: no prefix test
  EXPECT_EQ(VlnCompareShortStr("Meier", "Mei*"), 1);
}

// Windows-1252 keeps letters at 128..159 that UTF-16 holds above 255: the
// 8-bit compare sorts them by their base letter, the wide one by their code.
TEST(VlnCollation, Windows1252UpperControlRangeIn8Bit) {
  const CompareCase cases[] = {
      {"Š", "S", 0, 1}, {"š", "S", 0, 1},  {"Š", "š", 0, 0},  {"Š", "T", 0, -1},  {"Œ", "O", 0, 1},
      {"Œ", "OE", 0, -1}, {"œ", "O", 0, 1}, {"Ÿ", "ÿ", 0, 0}, {"Ÿ", "Z", 0, -1},  {"€", "z", 0, 1},
      {"Ž", "Z", 0, 1},   {"\x7f", "€", 0, 1},
  };
  for (const CompareCase& c : cases) EXPECT_EQ(VlnCompareShortStr(A(c.a), A(c.b)), c.expected) << c.a << " <> " << c.b;
}

TEST(VlnCollation, WideUnitsAbove255CompareByValue) {
  EXPECT_EQ(VlnCompareWStr(W("Š"), u"T"), 1);
  EXPECT_EQ(VlnCompareWStr(W("Š"), W("þ")), 1);
  EXPECT_EQ(VlnCompareWStr(W("Š"), W("š")), -1);
  EXPECT_EQ(VlnCompareWStr(u"\x7f", W("€")), 1);
  EXPECT_EQ(VlnCompareWStr(u"\x7f", u"\xFFFE"), 1);
  // the C1 unit 0x8A goes through the same table as the byte 138
  EXPECT_EQ(VlnCompareWStr(u"\x8A", u"S"), 1);
  EXPECT_EQ(VlnCompareWStr(u"\x8A", u"T"), -1);
}

TEST(VlnCollation, CompareOemConvertsCopies) {
  const std::string oemUe = "M\x81ller";  // code page 850: Müller
  EXPECT_EQ(VlnCompareOemShortStr(oemUe, "Muller"), 1);
  EXPECT_EQ(VlnCompareOemShortStr(oemUe, "MULLER"), 1);
  EXPECT_EQ(VlnCompareOemShortStr("\x9A", "\x81"), 0);  // Ü and ü
  EXPECT_EQ(VlnCompareOemShortStr("\xE1", "ss"), 0);  // ß
  EXPECT_EQ(VlnCompareShortStr("\xE1", "ss"), -1);  // the same byte read as Windows-1252 is á
  EXPECT_EQ(oemUe, "M\x81ller");
}

TEST(VlnCollation, GuidOrder) {
  auto guid = [](std::initializer_list<std::pair<int, int>> bytes) {
    TGuidBytes g{};
    for (auto [i, v] : bytes) g[i] = static_cast<uint8_t>(v);
    return g;
  };
  struct Case {
    TGuidBytes a, b;
    int expected;
  } cases[] = {
      // the first 32 bits decide whatever follows
      {guid({{0, 1}, {4, 0xFF}, {8, 0xFF}, {15, 0xFF}}), guid({{0, 2}}), -1},
      // read little-endian and unsigned
      {guid({{3, 0x80}}), guid({{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0x7F}}), 1},
      {guid({{0, 0xFF}}), guid({{1, 0x01}}), -1},
      // then the two 16-bit numbers, little-endian
      {guid({{4, 1}}), guid({{5, 1}}), -1},
      {guid({{4, 2}, {6, 0}}), guid({{4, 1}, {7, 1}}), 1},
      {guid({{6, 0xFF}}), guid({{7, 0x01}}), -1},
      // then bytes 8 and 9 as one little-endian number
      {guid({{8, 2}}), guid({{8, 1}, {9, 1}}), -1},
      {guid({{9, 1}, {15, 0}}), guid({{8, 0xFF}, {15, 0xFF}}), 1},
      // then bytes 15 down to 10, one by one
      {guid({{15, 1}, {10, 9}}), guid({{15, 2}, {10, 0}}), -1},
      {guid({{14, 1}, {10, 0}}), guid({{10, 9}}), 1},
      {guid({{10, 1}}), guid({{10, 2}}), -1},
      {guid({{0, 7}, {9, 3}, {12, 4}}), guid({{0, 7}, {9, 3}, {12, 4}}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VlnCompareGuid(c.a, c.b), c.expected);
    EXPECT_EQ(VlnCompareGuid(c.b, c.a), -c.expected);
  }
}

TEST(VlnCollation, CaseMappingsOfEveryCode) {
  for (int c = 0; c < 256; ++c) {
    int up = c, down = c;
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247)) up = c - 32;
    if (c == 255) up = 159;
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222 && c != 215)) down = c + 32;
    if (c == 159) down = 255;
    EXPECT_EQ(VlnUpCaseChar(static_cast<unsigned char>(c)), up) << c;
    EXPECT_EQ(VlnLowerCaseChar(static_cast<unsigned char>(c)), down) << c;
  }
  // named once more, the ones that stay
  EXPECT_EQ(VlnUpCaseChar(215), 215);
  EXPECT_EQ(VlnUpCaseChar(223), 223);
  EXPECT_EQ(VlnUpCaseChar(247), 247);
  EXPECT_EQ(VlnUpCaseChar(154), 154);  // š has no upper case here
}

TEST(VlnCollation, WideCaseMappings) {
  EXPECT_EQ(VlnUpCaseCharW(u'a'), u'A');
  EXPECT_EQ(VlnUpCaseCharW(u'\u00E4'), u'\u00C4');
  EXPECT_EQ(VlnUpCaseCharW(u'\u00DF'), u'\u00DF');
  EXPECT_EQ(VlnUpCaseCharW(u'\u0101'), u'\u0101');
  // ÿ becomes the real Ÿ of UTF-16, not the control unit 159
  EXPECT_EQ(VlnUpCaseCharW(u'\u00FF'), u'\u0178');
  EXPECT_EQ(VlnUpperCaseW(W("straße ÿ ä €")), W("STRAßE Ÿ Ä €"));
  EXPECT_EQ(VlnLowerCaseW(W("STRAßE Ÿ Ä € × Þ")), W("straße ÿ ä € × þ"));
  EXPECT_EQ(VlnUpperCaseStr(A("müller ÿ ×÷")), A("MÜLLER Ÿ ×÷"));
  EXPECT_EQ(VlnUpperCaseShort("abc"), "ABC");
}

TEST(VlnCollation, CharacterClasses) {
  struct Case {
    const char* ch;
    bool letter, name;
  } cases[] = {
      {"a", true, true},   {"Z", true, true},   {"ä", true, true},   {"Ö", true, true},  {"ü", true, true},
      {"ß", true, true},   {"é", false, false}, {"ÿ", false, false}, {"Ç", false, false}, {"0", false, true},
      {"9", false, true},  {"-", false, true},  {"@", false, true},  {"_", false, true}, {" ", false, false},
      {".", false, false}, {"$", false, false}, {"`", false, false}, {"[", false, false},
  };
  for (const Case& c : cases) {
    unsigned char b = static_cast<unsigned char>(A(c.ch)[0]);
    char16_t w = W(c.ch)[0];
    EXPECT_EQ(VlnIsLetter(b), c.letter) << c.ch;
    EXPECT_EQ(VlnIsLetterW(w), c.letter) << c.ch;
    EXPECT_EQ(VlnIsNameChar(b), c.name) << c.ch;
    EXPECT_EQ(VlnIsNameCharW(w), c.name) << c.ch;
  }
  EXPECT_FALSE(VlnIsLetterW(u'\u0141'));
  EXPECT_FALSE(VlnIsNameCharW(u'\u0130'));  // would be "0" if cut to a byte
  EXPECT_TRUE(VlnIsDigit(u'0'));
  EXPECT_TRUE(VlnIsDigit(u'9'));
  EXPECT_FALSE(VlnIsDigit(u'a'));
  EXPECT_FALSE(VlnIsDigit(u'\u0130'));
  EXPECT_FALSE(VlnIsPrintableChar(31));
  EXPECT_TRUE(VlnIsPrintableChar(32));
  EXPECT_TRUE(VlnIsPrintableChar(0xE4));
}

TEST(VlnCollation, MatchWildcard) {
  struct Case {
    const char* text;
    const char* pattern;
    bool expected;
  } cases[] = {
      {"Hello", "h*o", true},   {"Hello", "H?llo", true},  {"Hello", "*", true},     {"Hello", "H*x", false},
      {"Hello", "Hell", false}, {"Hello", "", true},       {"", "", true},           {"", "*", true},
      {"", "?", false},         {"", "**", false},         {"", "a", false},         {"Hello", "HELLO", true},
      {"Hello", "*llo", true},  {"Hello", "*l*", true},    {"Hello", "?????", true}, {"Hello", "??????", false},
      {"Hello", "????", false}, {"Hello", "H*l*o", true},  {"Hello", "*x*", false},  {"Hello", "Hello*", true},
      {"Hello", "Hel*lo", true}, {"Mädchen", "MÄD*", true}, {"abc", "a**", true},    {"a", "a**", false},
      {"a", "a*", true},        {"ab", "*b", true},        {"ab", "*a", false},      {"aaab", "*ab", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VlnMatchWildcard(A(c.text), A(c.pattern)), c.expected) << c.text << " ~ " << c.pattern;
}

TEST(VlnCollation, LikeMatchW) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool caseSensitive;
    char16_t one, many, escape;
    bool expected;
  } cases[] = {
      {u"50%", u"50\\%", false, u'_', u'%', u'\\', true},
      {u"500", u"50\\%", false, u'_', u'%', u'\\', false},
      {u"50%", u"50%", false, u'_', u'%', u'\\', true},
      {u"a_b", u"a\\_b", false, u'_', u'%', u'\\', true},
      {u"axb", u"a\\_b", false, u'_', u'%', u'\\', false},
      {u"a\\b", u"a\\\\b", false, u'_', u'%', u'\\', true},
      {u"Ab", u"a\\B", false, u'_', u'%', u'\\', true},
      {u"Ab", u"a\\B", true, u'_', u'%', u'\\', false},
      {u"Meier", u"M_i%", false, u'_', u'%', 0, true},
      {u"Meier", u"m_i%", true, u'_', u'%', 0, false},
      {u"\u00E4rger", u"\u00C4%", false, u'_', u'%', 0, true},
      {u"\u00E4rger", u"\u00C4%", true, u'_', u'%', 0, false},
      {u"", u"%", false, u'_', u'%', 0, true},
      {u"", u"%%", false, u'_', u'%', 0, false},
      {u"", u"_", false, u'_', u'%', 0, false},
      {u"x", u"", true, u'_', u'%', 0, true},
      {u"", u"", true, u'_', u'%', 0, true},
      // no wildcards at all: "%" and "_" are plain characters
      {u"a%", u"a%", false, 0, 0, 0, true},
      {u"ab", u"a%", false, 0, 0, 0, false},
      {u"ab", u"a_", false, 0, 0, 0, false},
      // a trailing escape character stands for itself
      {u"a\\", u"a\\", false, u'_', u'%', u'\\', true},
      {u"abcabd", u"%ab_", false, u'_', u'%', 0, true},
      {u"abcabd", u"%abc", false, u'_', u'%', 0, false},
      {u"abcabd", u"%b%d", false, u'_', u'%', 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VlnLikeMatchW(c.text, c.pattern, c.caseSensitive, c.one, c.many, c.escape), c.expected)
        << hvWideToUtf8(c.text) << " ~ " << hvWideToUtf8(c.pattern);
}

// The matching rules followed literally, by backtracking: the reference the
// matcher must agree with.
bool ReferenceLike(std::u16string_view t, std::u16string_view p, char16_t one, char16_t many, char16_t esc) {
  if (t.empty()) return p.empty() || (p.size() == 1 && p[0] == many);
  if (p.empty()) return false;
  char16_t c = p[0];
  if (c == esc && p.size() > 1) return t[0] == p[1] && ReferenceLike(t.substr(1), p.substr(2), one, many, esc);
  if (c == many) {
    if (p.size() == 1) return true;
    for (size_t k = 0; k < t.size(); ++k)
      if (ReferenceLike(t.substr(k), p.substr(1), one, many, esc)) return true;
    return false;
  }
  if (c == one) return ReferenceLike(t.substr(1), p.substr(1), one, many, esc);
  return t[0] == c && ReferenceLike(t.substr(1), p.substr(1), one, many, esc);
}

TEST(VlnCollation, LikeMatchAgreesWithTheBacktrackingRules) {
  const char16_t textChars[] = u"ab%";
  const char16_t patternChars[] = u"ab%_\\";
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 20000; ++round) {
    std::u16string text, pattern;
    for (uint32_t i = next(7); i > 0; --i) text += textChars[next(3)];
    for (uint32_t i = next(7); i > 0; --i) pattern += patternChars[next(5)];
    bool expected = pattern.empty() || ReferenceLike(text, pattern, u'_', u'%', u'\\');
    ASSERT_EQ(VlnLikeMatchW(text, pattern, true, u'_', u'%', u'\\'), expected)
        << hvWideToUtf8(text) << " ~ " << hvWideToUtf8(pattern);
  }
}

TEST(VlnCollation, LikeMatchOnHostilePatterns) {
  // Backtracking would take exponential time on the first and run out of
  // stack on the second.
  std::u16string text(4000, u'a');
  EXPECT_FALSE(VlnLikeMatchW(text, u"%a%a%a%a%a%a%a%b", true, u'_', u'%', 0));
  text += u'b';
  EXPECT_TRUE(VlnLikeMatchW(text, u"%a%a%a%a%a%a%a%b", true, u'_', u'%', 0));
  std::u16string stars(200000, u'%');
  EXPECT_TRUE(VlnLikeMatchW(text, stars + u"b", true, u'_', u'%', 0));
  EXPECT_FALSE(VlnLikeMatchW(text, stars + u"c", true, u'_', u'%', 0));
  std::u16string pairs;
  for (int i = 0; i < 3000; ++i) pairs += u"%a";
  EXPECT_TRUE(VlnLikeMatchW(text, pairs + u"b", true, u'_', u'%', 0));
  EXPECT_FALSE(VlnLikeMatchW(text, pairs + u"%c", true, u'_', u'%', 0));
}

// The fuzz target's corpus, replayed in every build.
TEST(CollationFuzzCorpus, EveryInputComparesAndMatchesWithinTheRules) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_collation")) {
    ++files;
    EXPECT_TRUE(collation_fuzz::RunOne(entry.bytes.data(), entry.bytes.size())) << entry.name;
  }
  EXPECT_GE(files, 7);
}

}  // namespace
