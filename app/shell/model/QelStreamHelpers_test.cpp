/*
 * Pins the byte layout of the stream helpers and of the form configuration record, mostly by
 * writing a value, comparing the stream with expected hex bytes, then rewinding and reading it
 * back. Other cases feed hand-made or shortened streams to the readers and expect EStreamError, or
 * check where an overlong text is cut or refused. The identifier cases need no stream and compare
 * texts directly. A failing hex comparison means that data already stored in this layout would no
 * longer be read the same way.
 */
#include "app/shell/model/QelStreamHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/model/QelFormConfiguration.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/testsupport/HexBytes.h"

namespace {

// Takes the length from the stream's size, so zero bytes in the content are kept, and leaves the
// position alone.
std::string Contents(ThvMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// Rewinds after writing, since the readers under test start at the current position.
void Fill(ThvMemoryStream& s, const std::string& bytes) {
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(0);
}

TEST(StreamText, LengthThenBytesWithoutTerminator) {
  struct Case {
    std::string text;
    std::string hex;
  };
  // The text with an inner zero byte is built with an explicit length, because a plain literal
  // would end at the zero. It shows that the length prefix alone decides where a text ends.
  const Case cases[] = {
      {"", "00 00"},
      {"Kunden", "06 00 4b 75 6e 64 65 6e"},
      {std::string("a\0b", 3), "03 00 61 00 62"},
      {"\xC4rger", "05 00 c4 72 67 65 72"},
  };
  for (const Case& c : cases) {
    ThvMemoryStream s;
    QelWriteStreamString(s, c.text);
    EXPECT_EQ(HexOfBytes(Contents(s)), HexOfBytes(BytesFromHex(c.hex)));
    s.SetPosition(0);
    EXPECT_EQ(QelReadStreamString(s), c.text);
    // The reader must stop exactly behind the text, or the next field would be read from the wrong
    // place.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
  }
}

TEST(StreamText, LongestTextRoundTripsAndLongerOnesAreRefusedWithoutWriting) {
  ThvMemoryStream s;
  const std::string longest(65535, 'x');
  QelWriteStreamString(s, longest);
  // Two length bytes plus the text; 65535 is the largest count that 16 bits hold, hence the two FF
  // bytes.
  EXPECT_EQ(s.GetSize(), 2 + 65535);
  EXPECT_EQ(s.Memory()[0], 0xFF);
  EXPECT_EQ(s.Memory()[1], 0xFF);
  s.SetPosition(0);
  EXPECT_EQ(QelReadStreamString(s), longest);

  // A length taken modulo 65536 would write 0 (or 1) and leave the rest of
  // the text to be read as the following fields.
  for (size_t n : {size_t{65536}, size_t{65537}, size_t{200000}}) {
    ThvMemoryStream t;
    EXPECT_THROW(QelWriteStreamString(t, std::string(n, 'y')), EStreamError) << n;
    EXPECT_EQ(t.GetSize(), 0) << n;
  }
}

TEST(StreamText, ShortStreamRaisesTheStreamError) {
  // In turn: no length at all, half a length, and a length of five with only four bytes behind it.
  for (const char* hex : {"", "05", "05 00 61 62 63 64"}) {
    ThvMemoryStream s;
    Fill(s, BytesFromHex(hex));
    EXPECT_THROW(QelReadStreamString(s), EStreamError) << hex;
  }
}

TEST(FixedField, CapacityPlusOneBytesZeroFilled) {
  struct Case {
    std::string text;
    int m;
    std::string hex;
    std::string readBack;
  };
  // The last case stores all three characters but reads back only "a", because the reader stops at
  // the first zero byte. A fixed field therefore cannot carry an inner zero, unlike a stream text.
  const Case cases[] = {
      {"", 3, "00 00 00 00", ""},
      {"ab", 3, "61 62 00 00", "ab"},
      {"abc", 3, "61 62 63 00", "abc"},
      {"abcdef", 3, "61 62 63 00", "abc"},
      {"", 0, "00", ""},
      {std::string("a\0b", 3), 4, "61 00 62 00 00", "a"},
  };
  for (const Case& c : cases) {
    ThvMemoryStream s;
    QelWriteShortString(s, c.text, c.m);
    EXPECT_EQ(HexOfBytes(Contents(s)), HexOfBytes(BytesFromHex(c.hex))) << c.text;
    s.SetPosition(0);
    EXPECT_EQ(QelReadShortString(s, c.m), c.readBack);
    // The read uses up the whole field, however short the text in it is.
    EXPECT_EQ(s.GetPosition(), c.m + 1);
  }
  // A field without any zero byte reads to its end (m + 1 characters).
  ThvMemoryStream full;
    Fill(full, "abcd");
  EXPECT_EQ(QelReadShortString(full, 3), "abcd");
}

TEST(FixedField, HundredCharactersInCapacity80KeepTheFirst80) {
  const std::string text(100, 'Z');
  ThvMemoryStream s;
  QelWriteShortString(s, text, 80);
  ASSERT_EQ(s.GetSize(), 81);
  EXPECT_EQ(s.Memory()[80], 0);
  s.SetPosition(0);
  EXPECT_EQ(QelReadShortString(s, 80), std::string(80, 'Z'));

  // Holds 80 bytes where capacity 80 needs 81, so only the final byte is missing.
  ThvMemoryStream shortStream;
    Fill(shortStream, std::string(80, 'Z'));
  EXPECT_THROW(QelReadShortString(shortStream, 80), EStreamError);
}

TEST(FontRecord, FiftyBytesAtTheirOffsets) {
  TQelFontRecord font;
  font.SetHeight(-35);
  font.SetWeight(700);
  font.SetItalic(true);
  font.SetStrikeOut(true);
  font.SetCharSet(1);
  font.Bytes[17] = 0x22;  // pitch and family: kept, not interpreted
  font.SetFaceName("Arial");
  ThvMemoryStream s;
  QelWriteFontRecord(s, font);
  // Numbers are stored low byte first: -35 is FFDD and appears as dd ff, 700 is 02BC and appears
  // as bc 02 at offset 8. The first row ends with byte 17, so the second starts with the face name
  // at offset 18.
  const std::string expected = BytesFromHex(
      "dd ff 00 00 00 00 00 00 bc 02 01 00 01 01 00 00 00 22"
      "41 72 69 61 6c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00");
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(HexOfBytes(Contents(s)), HexOfBytes(expected));

  s.SetPosition(0);
  TQelFontRecord back;
  QelReadFontRecord(s, back);
  EXPECT_EQ(back, font);
  EXPECT_EQ(back.Height(), -35);
  EXPECT_EQ(back.Weight(), 700);
  EXPECT_TRUE(back.Italic());
  EXPECT_FALSE(back.Underline());
  EXPECT_TRUE(back.StrikeOut());
  EXPECT_EQ(back.FaceName(), "Arial");
}

TEST(FontRecord, FaceNameCutTo31AndReadUpToTheFieldsEnd) {
  TQelFontRecord font;
  font.SetFaceName(std::string(40, 'F'));
  EXPECT_EQ(font.FaceName(), std::string(31, 'F'));
  // The 31 kept characters fill bytes 18 to 48, and byte 49 stays as the terminator.
  EXPECT_EQ(font.Bytes[49], 0);
  font.SetFaceName("Courier New");
  EXPECT_EQ(font.FaceName(), "Courier New");
  // The first byte behind the 11 characters of "Courier New" held an "F" of the earlier name, so a
  // zero here proves that the rest was cleared.
  EXPECT_EQ(font.Bytes[18 + 11], 0);
  // A damaged record without a terminator stops at the field's end.
  for (size_t i = 18; i < 50; ++i) font.Bytes[i] = 'G';
  EXPECT_EQ(font.FaceName(), std::string(32, 'G'));

  // One byte short of a full record.
  ThvMemoryStream shortStream;
    Fill(shortStream, std::string(49, '\0'));
  EXPECT_THROW(QelReadFontRecord(shortStream, font), EStreamError);
}

TEST(MakeIdentifier, Cases) {
  // Some literals are split, as in "\xDF" "e", because a hex escape takes in every hex digit that
  // follows and would swallow the "e".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Gr\xF6\xDF" "e", "Groe_e"},  // Größe
      {"1. Wahl", "_1__Wahl"},
      {"_a b", "_a_b"},
      {"\xC4", "Ae"},                                   // Ä
      {"\xD6l \xDC" "ber \xE4\xFC", "Oel_Ueber_aeue"},  // Öl Über äü
      {"Kunden", "Kunden"},
      {"a", "a"},
      {"1", "_1"},
      {" ", "__"},
      {"\xDF", "__"},  // ß alone: "_" in front, then itself replaced
      {"x-y.z", "x_y_z"},
      {"\xE9t\xE9", "__t_"},  // été
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(QelMakeIdentifier(text), expected) << text;
}

TEST(FormConfiguration, RecordByteForByteAndBack) {
  TQelFormConfiguration c;
  c.Name = "Kunden.Eingabe";
  c.Kind = 4;
  c.OpenFlag = 1;
  c.EditorFlag = 0;
  c.Left = -8;
  c.Top = 20;
  c.Width = 640;
  c.Height = 480;
  ThvMemoryStream s;
  c.WriteToStream(s);
  // The record has 38 bytes: a 2-byte length and 14 for the name, 4 for the kind, 1 for each flag
  // and 4 for each of the four coordinates. -8 is stored as f8 ff ff ff and 640, hex 280, as 80 02
  // 00 00.
  const std::string expected = BytesFromHex(
      "0e 00 4b 75 6e 64 65 6e 2e 45 69 6e 67 61 62 65"  // name
      "04 00 00 00 01 00"                                 // kind, open, editor
      "f8 ff ff ff 14 00 00 00 80 02 00 00 e0 01 00 00"); // left top width height
  EXPECT_EQ(HexOfBytes(Contents(s)), HexOfBytes(expected));

  s.SetPosition(0);
  TQelFormConfiguration back;
  back.ReadFromStream(s, 19);
  EXPECT_EQ(back.Name, c.Name);
  EXPECT_EQ(back.Kind, 4);
  EXPECT_EQ(back.OpenFlag, 1);
  EXPECT_EQ(back.EditorFlag, 0);
  EXPECT_EQ(back.Left, -8);
  EXPECT_EQ(back.Top, 20);
  EXPECT_EQ(back.Width, 640);
  EXPECT_EQ(back.Height, 480);
  EXPECT_TRUE(back.HasPlacement());
  // A width of 0 alone is enough to lose the placement, with the other values unchanged.
  back.Width = 0;
  EXPECT_FALSE(back.HasPlacement());

  // Tries every proper prefix, from 0 to 37 bytes, so a cut inside or between any two fields must
  // raise the error and never pass as a complete record.
  for (size_t cut = 0; cut < expected.size(); ++cut) {
    ThvMemoryStream t;
    Fill(t, expected.substr(0, cut));
    TQelFormConfiguration partial;
    EXPECT_THROW(partial.ReadFromStream(t, 19), EStreamError) << cut;
  }
}

}  // namespace
