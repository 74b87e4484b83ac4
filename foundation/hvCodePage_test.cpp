#include "foundation/hvCodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(hvCodePage, EveryAnsiByteSurvivesTheRoundTrip) {
  for (int c = 0; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    EXPECT_EQ(hvWideToAnsi(hvAnsiToWide(one)), one) << c;
    EXPECT_EQ(hvUtf8ToAnsi(hvAnsiToUtf8(one)), one) << c;
  }
}

TEST(hvCodePage, KnownMappings) {
  EXPECT_EQ(hvAnsiToWide("\x80\x8A\x9F\xC4\xDF"), u"\u20AC\u0160\u0178\u00C4\u00DF");
  EXPECT_EQ(hvWideToAnsi(u"\u20AC\u0416\U0001F600"), "\x80??");  // outside the code page: one '?' each
  EXPECT_EQ(hvUtf8ToWide("Gr\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80"), u"Gr\u00FC\u00DF\U0001F600");
  EXPECT_EQ(hvWideToUtf8(u"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
}

// The whole-text conversion takes a short cut for text without high bytes;
// every text, of every length around the widths it works in, must give
// what converting it character by character gives, also into a buffer that
// held a longer or a shorter text before.
TEST(hvCodePage, TextConversionMatchesTheCharacterConversion) {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned char>(state >> 56);
  };
  std::u16string out = u"a text that was here before and is longer than some";
  for (size_t length = 0; length <= 300; ++length) {
    // 0: ASCII only; 1: one high byte at a moving place; 2: anything.
    for (int kind = 0; kind < 3; ++kind) {
      std::string text(length, ' ');
      for (char& c : text) c = static_cast<char>(kind == 2 ? next() : next() & 0x7F);
      if (kind == 1 && length > 0) text[length * 7 % length] = static_cast<char>(0x80 + length % 0x80);
      std::u16string expected;
      for (char c : text) expected += hvAnsiCharToWide(static_cast<unsigned char>(c));
      hvAnsiToWide(text, out);
      ASSERT_EQ(out, expected) << "length " << length << " kind " << kind;
      ASSERT_EQ(hvAnsiToWide(text), expected) << "length " << length << " kind " << kind;
    }
  }
  // Umlauts and the 0x80..0x9F block of a field text at its longest.
  std::string umlauts;
  for (int i = 0; i < 255; ++i) umlauts += "\xE4\xF6\xFC\xC4\xD6\xDC\xDF\x80\x9F"[i % 9];
  hvAnsiToWide(umlauts, out);
  ASSERT_EQ(out.size(), 255u);
  EXPECT_EQ(out.substr(0, 9), u"\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF\u20AC\u0178");
}

// UTF-8 to the code page takes a short cut for plain ASCII; a text with any
// high byte, at any place, must still be decoded character by character.
TEST(hvCodePage, Utf8ToAnsiMatchesTheWayOverWideText) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII with a zero byte", std::string("ab\0c", 4), std::string("ab\0c", 4)},
      {"umlaut first", "\xC3\x84hnlich", "\xC4hnlich"},
      {"umlaut last", "Gr\xC3\xBC\xC3\x9F", "Gr\xFC\xDF"},
      {"euro sign", "5 \xE2\x82\xAC", "5 \x80"},
      {"outside the code page", "a\xF0\x9F\x98\x80z", "a?z"},
      {"malformed", "a\xC3", "a?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hvUtf8ToAnsi(c.utf8), c.ansi);
    EXPECT_EQ(hvUtf8ToAnsi(c.utf8), hvWideToAnsi(hvUtf8ToWide(c.utf8)));
  }
}

TEST(hvCodePage, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(hvUtf8ToWide("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(hvUtf8ToWide("\xFF" "b"), u"\uFFFD" "b");
  EXPECT_EQ(hvUtf8ToWide("\xE2\x82" "c"), u"\uFFFD" "c");
  EXPECT_EQ(hvWideToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
}

namespace {

// Code page 850 -> Windows-1252, written out code by code from the two code
// charts: the code of the same character, or the stand-in for characters
// that Windows-1252 lacks (box lines, blocks, dotless i, double low line) and
// for the OEM glyphs of the control codes 15, 20 and 21.
constexpr unsigned char kOemToAnsi[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  164,  // 0
    16,  17,  18,  19,  182, 167, 22,  23,  24,  25,  26,  27,  28,  29,  30,  31,   // 16
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,   // 32
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,   // 48
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,   // 64
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,   // 80
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 96
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,  // 112
    199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196, 197,  // 128
    201, 230, 198, 244, 246, 242, 251, 249, 255, 214, 220, 248, 163, 216, 215, 131,  // 144
    225, 237, 243, 250, 241, 209, 170, 186, 191, 174, 172, 189, 188, 161, 171, 187,  // 160
    166, 166, 166, 166, 166, 193, 194, 192, 169, 166, 166, 43,  43,  162, 165, 43,   // 176
    43,  45,  45,  43,  45,  43,  227, 195, 43,  43,  45,  45,  166, 45,  43,  164,  // 192
    240, 208, 202, 203, 200, 105, 205, 206, 207, 43,  43,  166, 95,  166, 204, 175,  // 208
    211, 223, 212, 210, 245, 213, 181, 254, 222, 218, 219, 217, 253, 221, 175, 180,  // 224
    173, 177, 61,  190, 182, 167, 247, 184, 176, 168, 183, 185, 179, 178, 166, 255,  // 240
};

// Windows-1252 -> code page 850: the code of the same character, or a
// stand-in for the typographic characters at 128..159 that code page 850
// lacks; 255 stays 255.
constexpr unsigned char kAnsiToOem[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,   // 0
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,   // 16
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,   // 32
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,   // 48
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,   // 64
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,   // 80
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 96
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,  // 112
    95,  95,  39,  159, 34,  46,  197, 206, 94,  37,  83,  60,  79,  95,  90,  95,   // 128
    95,  39,  39,  34,  34,  7,   45,  45,  126, 84,  115, 62,  111, 95,  122, 89,   // 144
    255, 173, 189, 156, 207, 190, 221, 245, 249, 184, 166, 174, 170, 240, 169, 238,  // 160
    248, 241, 253, 252, 239, 230, 244, 250, 247, 251, 167, 175, 172, 171, 243, 168,  // 176
    183, 181, 182, 199, 142, 143, 146, 128, 212, 144, 210, 211, 222, 214, 215, 216,  // 192
    209, 165, 227, 224, 226, 229, 153, 158, 157, 235, 233, 234, 154, 237, 232, 225,  // 208
    133, 160, 131, 198, 132, 134, 145, 135, 138, 130, 136, 137, 141, 161, 140, 139,  // 224
    208, 164, 149, 162, 147, 228, 148, 246, 155, 151, 163, 150, 129, 236, 231, 255,  // 240
};

TEST(hvCodePage, OemToAnsiEveryCode) {
  for (int c = 0; c < 256; ++c) EXPECT_EQ(VlnOemToAnsiChar(static_cast<unsigned char>(c)), kOemToAnsi[c]) << c;
}

TEST(hvCodePage, AnsiToOemEveryCode) {
  for (int c = 0; c < 256; ++c) EXPECT_EQ(VlnAnsiToOemChar(static_cast<unsigned char>(c)), kAnsiToOem[c]) << c;
}

TEST(hvCodePage, OemRoundTripAndLoss) {
  EXPECT_EQ(VlnOemToAnsiChar(129), 252);  // ü
  EXPECT_EQ(VlnAnsiToOemChar(252), 129);
  EXPECT_EQ(VlnOemToAnsiChar(196), 45);  // a box line becomes "-" ...
  EXPECT_EQ(VlnAnsiToOemChar(45), 45);   // ... and stays one
}

TEST(hvCodePage, OemStringFormsConvertInPlace) {
  std::string s = "M\x81ller \x84\x94\x9A\xE1";  // Müller äöÜß in code page 850
  VlnOemToAnsiStr(s);
  EXPECT_EQ(s, "M\xFCller \xE4\xF6\xDC\xDF");
  VlnAnsiToOemShortStr(s);
  EXPECT_EQ(s, "M\x81ller \x84\x94\x9A\xE1");
  VlnOemToAnsiShortStr(s);
  VlnAnsiToOemStr(s);
  EXPECT_EQ(s, "M\x81ller \x84\x94\x9A\xE1");

  char buffer[] = "\x8E\x99\0\x81";
  VlnOemToAnsiPChar(buffer);
  EXPECT_EQ(std::string(buffer, 4), std::string("\xC4\xD6\0\x81", 4));  // stops at the zero
  VlnOemToAnsiPChar(nullptr);
}

TEST(hvCodePage, OemWideFormsTouchOnlyUnitsBelow256) {
  std::u16string w = u"\u0081x\u20AC\u00C4";
  VlnOemToAnsiW(w);
  EXPECT_EQ(w, u"\u00FCx\u20AC-");  // unit 0xC4 taken as the OEM byte 196, a box line
  w = u"\u00FC\u0160\u0080";
  VlnAnsiToOemW(w);
  EXPECT_EQ(w, u"\u0081\u0160_");
}

}  // namespace
