/*
 * Checks the record field readers and writers against byte images written by hand, so a change of
 * layout shows even when writer and reader still agree with each other. The first tests work on
 * single fields, most of them by writing into a small buffer, comparing its bytes and reading it
 * back. The later ones go through value records, where the column type selects the field form, and
 * end with the acceptance and link rules. Buffers are often prefilled with 0xEE, so that bytes a
 * writer skips can be told from zeros it stored. No state is shared between tests, but blocks
 * within a test often reuse a buffer, so their statements depend on order.
 */
#include "engine/relations/relation/VlnFields.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "foundation/VlnVariant.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes 64 bits so that the range tests can pass values just outside a 32-bit field, such as
// 2147483648.
TVlnVariant Int(int64_t v) {
  TVlnVariant r;
  VlnVarSetInt64(r, false, v);
  return r;
}
TVlnVariant Float(double v) {
  TVlnVariant r;
  VlnVarSetFloat(r, false, ValueType::Float, v);
  return r;
}
TVlnVariant Str(const std::u16string& v) {
  TVlnVariant r;
  VlnVarSetString(r, v, false);
  return r;
}
TVlnVariant Null() {
  TVlnVariant r;
  VlnVarSetNull(r);
  return r;
}

// --- fixed-size fields ------------------------------------------------------------------

// Each writer's bytes, written by hand, and the reader's answer on them.
TEST(FieldBytes, NumbersAndReferencesByteForByte) {
  {
    // -300 is 0xFED4 as a 16-bit number, stored low byte first as D4 FE, and the flag 1 follows at
    // offset 0 + 3 - 1 = 2.
    Bytes b(3, 0xEE);
    VlnPutSmallIntField(b.data(), 0, 3, true, 5, -300, false);
    EXPECT_EQ(b, (Bytes{0xD4, 0xFE, 0x01}));
    int16_t v = 0;
    EXPECT_TRUE(VlnGetSmallIntField(b.data(), 0, 3, true, 5, v));
    EXPECT_EQ(v, -300);
    VlnPutSmallIntField(b.data(), 0, 3, true, 5, 0, true);
    EXPECT_EQ(b, (Bytes{0x00, 0x00, 0x00}));
    // The 7 makes the assignment visible: the reader must set 0 for NULL and not merely answer
    // false.
    v = 7;
    EXPECT_FALSE(VlnGetSmallIntField(b.data(), 0, 3, true, 5, v));
    EXPECT_EQ(v, 0);
  }
  {
    Bytes b(6, 0xEE);
    // isNull is true here, but the field has no flag byte to hold it: the value is stored as given
    // and the reader then reports a value. Offset 1 in a 6-byte buffer leaves one guard byte on
    // each side of the field.
    VlnPutIntegerField(b.data(), 1, 4, false, 5, 0x12345678, true);
    EXPECT_EQ(b, (Bytes{0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE})) << "no null-flag byte, nothing after the field";
    int32_t v = 0;
    EXPECT_TRUE(VlnGetIntegerField(b.data(), 1, 4, false, 5, v));
    EXPECT_EQ(v, 0x12345678);
  }
  {
    Bytes b(9, 0);
    VlnPutInt64Field(b.data(), 0, 9, true, 5, -2, false);
    EXPECT_EQ(b, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    int64_t v = 0;
    EXPECT_TRUE(VlnGetInt64Field(b.data(), 0, 9, true, 5, v));
    EXPECT_EQ(v, -2);
  }
  {
    Bytes b(2, 0);
    VlnPutByteField(b.data(), 0, 2, true, 5, 200, false);
    EXPECT_EQ(b, (Bytes{0xC8, 0x01}));
    uint8_t v = 0;
    EXPECT_TRUE(VlnGetByteField(b.data(), 0, 2, true, 5, v));
    EXPECT_EQ(v, 200);
  }
  {
    Bytes b(9, 0);
    VlnPutFloatField(b.data(), 0, 9, true, 5, 1.5, false);
    // 1.5 as a double is 0x3FF8000000000000, stored low byte first, so the two non-zero bytes come
    // last, just before the flag.
    EXPECT_EQ(b, (Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 1}));
    Bytes old(6, 0);
    VlnPutFloatField(old.data(), 0, 6, false, 1, 1.5, false);
    // In the 6-byte real the first byte is the exponent with a bias of 129, so 0x81 means 2^0. The
    // last byte holds the sign in its top bit and the highest fraction bit, worth 0.5, in 0x40: 1
    // + 0.5 = 1.5.
    EXPECT_EQ(old, (Bytes{0x81, 0, 0, 0, 0, 0x40})) << "6-byte real at level 1";
    double v = 0;
    EXPECT_TRUE(VlnGetFloatField(old.data(), 0, 6, false, 1, v));
    EXPECT_EQ(v, 1.5);
    // Only the sign bit changes, so the same exponent and fraction must now read as -1.5.
    old[5] = 0x40 | 0x80;
    VlnGetFloatField(old.data(), 0, 6, false, 1, v);
    EXPECT_EQ(v, -1.5);
  }
  {
    Bytes b(17, 0xEE);
    // The first three groups are stored low byte first, so 78 56 34 12 prints as 12345678. The
    // last eight bytes print in the order they are stored.
    TGuidBytes g = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    VlnPutGuidField(b.data(), 0, 17, true, 5, g, false);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), Bytes(g.begin(), g.end()));
    EXPECT_EQ(b[16], 1);
    // Clearing the flag alone leaves the 16 data bytes non-zero, so the zero GUID expected below
    // has to come from the reader and not from the buffer.
    b[16] = 0;
    TGuidBytes back;
    back.fill(0x11);
    EXPECT_FALSE(VlnGetGuidField(b.data(), 0, 17, true, 5, back));
    EXPECT_EQ(back, TGuidBytes{}) << "the all-zero GUID when NULL";
    EXPECT_EQ(VlnGuidToText(g), "{12345678-1234-5678-9ABC-DEF001234567}");
    // The fourth group is in lower case here and must give the same bytes as the upper-case text.
    EXPECT_EQ(VlnTextToGuid(u"{12345678-1234-5678-9abc-DEF001234567}"), g);
  }
  {
    Bytes b(8, 0xEE);
    // The date comes first and the time in milliseconds second, each as 32 bits, low byte first.
    // The packed date is 2024 * 512 + 3 * 32 + 15 = 1036399 = 0x000FD06F, and 1000 ms is 0x3E8.
    VlnPutTimeStampField(b.data(), 0, 8, false, 5, TVlnTimeStamp{VlnPackDate(2024, 3, 15), 1000}, false);
    EXPECT_EQ(b, (Bytes{0x6F, 0xD0, 0x0F, 0x00, 0xE8, 0x03, 0x00, 0x00}));
  }
}

// For a link, 0 itself is the missing value. hasNullByte therefore changes only the reader's
// answer for 0, and the writer leaves the byte after the number alone, here 0xAA.
TEST(FieldBytes, LinksAlwaysReadAndNeverWriteANullFlag) {
  Bytes b = {1, 2, 3, 4, 0xAA};
  VlnPutLinkField(b.data(), 0, 5, true, 5, 77, true);
  EXPECT_EQ(b, (Bytes{0, 0, 0, 0, 0xAA}));
  int32_t v = -1;
  EXPECT_TRUE(VlnGetLinkField(b.data(), 0, 4, false, 5, v));
  EXPECT_EQ(v, 0);
  // Same four zero bytes as in the read above; only hasNullByte differs, and it turns the answer
  // to false.
  EXPECT_FALSE(VlnGetLinkField(b.data(), 0, 4, true, 5, v));
  VlnPutLinkField(b.data(), 0, 4, false, 5, 77, false);
  EXPECT_TRUE(VlnGetLinkField(b.data(), 0, 4, true, 5, v));
  EXPECT_EQ(v, 77);
}

// One time goes through each field size. 5415.5 seconds are 90 whole minutes (0x5A), 5415500 ms
// (0x52A24C) or 54155000000 ticks (0xC9BE3B8C0).
TEST(FieldBytes, TimesByFieldSize) {
  const int64_t ticks = 54155000000;  // 1:30:15.500
  struct Case {
    int32_t size;
    bool nullByte;
    Bytes bytes;
    // Ticks expected after reading back. The minute forms drop the 15.5 seconds, so they return 90
    // minutes; the other forms return the full time.
    int64_t back;
  };
  const Case cases[] = {
      {2, false, {0x5A, 0x00}, 90 * VlnTicksPerMinute},
      {3, true, {0x5A, 0x00, 0x01}, 90 * VlnTicksPerMinute},
      {4, false, {0x4C, 0xA2, 0x52, 0x00}, ticks},
      {5, true, {0x4C, 0xA2, 0x52, 0x00, 0x01}, ticks},
      {8, false, {0xC0, 0xB8, 0xE3, 0x9B, 0x0C, 0, 0, 0}, ticks},
      {9, true, {0xC0, 0xB8, 0xE3, 0x9B, 0x0C, 0, 0, 0, 0x01}, ticks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes b(static_cast<size_t>(c.size), 0xEE);
    VlnPutTimeField(b.data(), 0, c.size, c.nullByte, 5, ticks, false);
    EXPECT_EQ(b, c.bytes);
    int64_t back = -1;
    EXPECT_TRUE(VlnGetTimeField(b.data(), 0, c.size, c.nullByte, 5, back));
    EXPECT_EQ(back, c.back);
  }
  // Other sizes: nothing written, nothing read.
  Bytes b(6, 0xEE);
  // For an unsupported size not even the flag byte is set, although hasNullByte is true: all six
  // bytes keep 0xEE.
  VlnPutTimeField(b.data(), 0, 6, true, 5, ticks, false);
  EXPECT_EQ(b, Bytes(6, 0xEE));
  int64_t untouched = 123;
  VlnGetTimeField(b.data(), 0, 6, true, 5, untouched);
  EXPECT_EQ(untouched, 123);
  // The value is read even when NULL.
  Bytes n = {0x5A, 0x00, 0x00};
  int64_t t = 0;
  // The flag is 0 but the minutes are 0x5A. A caller must go by the answer, since the ticks alone
  // look like a valid time.
  EXPECT_FALSE(VlnGetTimeField(n.data(), 0, 3, true, 5, t));
  EXPECT_EQ(t, 90 * VlnTicksPerMinute);
}

TEST(FieldBytes, TimeStampsAndEnumsWithoutNullFlagByte) {
  Bytes b(8, 0);
  TVlnTimeStamp t;
  EXPECT_FALSE(VlnGetTimeStampField(b.data(), 0, 8, false, 5, t));
  // Byte 4 is the low byte of the time half. A non-zero time is enough for the field reader to
  // report a value even though the date half is 0.
  b[4] = 1;  // time 1 ms, date 0
  EXPECT_TRUE(VlnGetTimeStampField(b.data(), 0, 8, false, 5, t));
  // Starts as the integer 5, so a NULL afterwards can only come from the conversion. It looks at
  // the date, which makes it stricter than the field reader that has just answered true for the
  // same bytes.
  TVlnVariant v = Int(5);
  VlnFieldToVariant(b.data(), kTypeDateTime, 0, 8, false, 5, v);
  EXPECT_TRUE(VlnVarIsNull(v)) << "a date of 0 is NULL in a value record";

  Bytes e = {0};
  uint8_t ordinal = 9;
  EXPECT_FALSE(VlnGetEnumField(e.data(), 0, 1, false, 5, ordinal));
  e[0] = 2;
  EXPECT_TRUE(VlnGetEnumField(e.data(), 0, 1, false, 5, ordinal));
  EXPECT_EQ(ordinal, 2);
}

// --- text fields ----------------------------------------------------------------------

struct StringCase {
  const char* what;
  // Whole field size including a null-flag byte, and also the exact size of the buffer, so the
  // flag is the buffer's last byte.
  int32_t size;
  bool nullByte;
  size_t textLength;  // of 'a's written
  Bytes head;         // expected first bytes
  size_t stored;      // characters stored
};

// The forms by field size, and cutting to the capacity.
const StringCase kStringCases[] = {
    {"257 with null byte: length byte", 257, true, 300, {255, 'a'}, 255},
    {"257 without null byte: 16-bit length", 257, false, 300, {0xFF, 0x00, 'a'}, 255},
    {"258 without null byte: 16-bit length", 258, false, 300, {0x00, 0x01, 'a'}, 256},
    {"258 with null byte: 16-bit length", 258, true, 300, {0xFF, 0x00, 'a'}, 255},
    {"81: 80 characters", 81, false, 300, {80, 'a'}, 80},
    {"81 with a short text", 81, false, 3, {3, 'a', 'a', 'a'}, 3},
    {"one character", 1, false, 4, {'a'}, 1},
    {"one character with null byte", 2, true, 4, {'a', 1}, 1},
    {"empty text into one character", 1, false, 0, {0}, 0},
};

// The form depends on the size after the flag byte is taken off. 257 with a flag leaves 256, which
// means a length byte and at most 255 characters; 257 without one means a 16-bit length and 257 -
// 2 = 255 characters. At 258 without a flag the capacity is 256, and the prefix becomes 00 01.
TEST(StringFields, FormsBySizeAndCapacity) {
  for (const StringCase& c : kStringCases) {
    SCOPED_TRACE(c.what);
    Bytes b(static_cast<size_t>(c.size), 0xEE);
    VlnPutStringField(b.data(), 0, c.size, c.nullByte, 5, std::string(c.textLength, 'a'), false);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head);
    if (c.nullByte) {
      EXPECT_EQ(b.back(), 1);
    }
    std::string back;
    // True even for the empty text in a one-character field: that case has no flag byte, so an
    // empty text still counts as a value.
    EXPECT_TRUE(VlnGetStringField(b.data(), 0, c.size, c.nullByte, 5, back));
    EXPECT_EQ(back, std::string(c.stored, 'a'));
  }
}

// A length prefix larger than the field is a damaged record: the reader
// stays inside the field (the buffers here are exactly the field).
TEST(StringFields, DamagedLengthPrefixesStayInsideTheField) {
  // The prefix claims 200 characters, but 11 bytes less the length byte hold 10.
  Bytes shortForm(11, 'x');
  shortForm[0] = 200;
  std::string s;
  VlnGetStringField(shortForm.data(), 0, 11, false, 5, s);
  EXPECT_EQ(s, std::string(10, 'x'));
  // Read with a flag byte, the same field holds only 11 - 1 - 1 = 9 characters; the last 'x' is
  // then taken as the flag and must not appear in the text.
  VlnGetStringField(shortForm.data(), 0, 11, true, 1, s);
  EXPECT_EQ(s.size(), 9u);

  // The prefix claims 65535 characters, while 300 - 2 leaves room for 298.
  Bytes longForm(300, 'y');
  longForm[0] = 0xFF;
  longForm[1] = 0xFF;
  VlnGetStringField(longForm.data(), 0, 300, false, 5, s);
  EXPECT_EQ(s, std::string(298, 'y'));

  Bytes wide(12, 0);
  // The prefix 0x03E8 claims 1000 characters. Without a flag (12 - 2) / 2 = 5 fit; with one (12 -
  // 2 - 1) / 2 rounds down to 4, as half a character is not read.
  wide[0] = 0xE8;
  wide[1] = 0x03;
  std::u16string w;
  VlnGetWideStringField(wide.data(), 0, 12, false, 5, w);
  EXPECT_EQ(w.size(), 5u);
  VlnGetWideStringField(wide.data(), 0, 12, true, 5, w);
  EXPECT_EQ(w.size(), 4u);
}

TEST(StringFields, WideStringsByteForByte) {
  // Nine bytes less the 16-bit length and the flag leave six, enough for three 16-bit characters.
  // The prefix must hold the cut length 3 and not the 5 of the given text.
  Bytes b(9, 0xEE);
  VlnPutWideStringField(b.data(), 0, 9, true, 5, u"H\u00E9ll\u20AC", false);
  EXPECT_EQ(b, (Bytes{0x03, 0x00, 'H', 0x00, 0xE9, 0x00, 'l', 0x00, 0x01})) << "cut to 3 characters";
  std::u16string back;
  EXPECT_TRUE(VlnGetWideStringField(b.data(), 0, 9, true, 5, back));
  EXPECT_EQ(back, u"H\u00E9l");
  b[8] = 0;
  EXPECT_FALSE(VlnGetWideStringField(b.data(), 0, 9, true, 5, back));
  EXPECT_EQ(back, u"H\u00E9l") << "the text is read even when NULL";
}

TEST(StringFields, Level1TextIsCodePage850) {
  Bytes c(1, 0);
  VlnPutCharField(c.data(), 0, 1, false, 1, '\xC4', false);  // Ä
  EXPECT_EQ(c[0], 0x8E);
  char back = 0;
  VlnGetCharField(c.data(), 0, 1, false, 1, back);
  EXPECT_EQ(back, '\xC4');
  // The level is not stored in the field: reading level 1 bytes at a higher level raises no error
  // and simply returns the code page 850 byte.
  VlnGetCharField(c.data(), 0, 1, false, 2, back);
  EXPECT_EQ(back, '\x8E') << "no conversion above level 1";

  // The field can hold five characters and gets four, so the length byte is 4 and the last byte is
  // not part of the text.
  Bytes s(6, 0);
  VlnPutStringField(s.data(), 0, 6, false, 1, "\xE4\xF6\xFC\xDF", false);  // äöüß
  EXPECT_EQ(s, (Bytes{4, 0x84, 0x94, 0x81, 0xE1, 0}));
  std::string text;
  VlnGetStringField(s.data(), 0, 6, false, 1, text);
  EXPECT_EQ(text, "\xE4\xF6\xFC\xDF");
  VlnPutStringField(s.data(), 0, 6, false, 2, "\xE4", false);
  EXPECT_EQ(s[1], 0xE4);
}

// --- value records ---------------------------------------------------------------------

struct ToVariantCase {
  int type;
  Bytes bytes;
  bool nullByte;
  uint16_t vtype;
  // Compared only when vtype is neither String nor Null. For a timestamp it is the time part in
  // milliseconds; the date part is not compared here.
  int64_t num;
  std::u16string str;
};

TEST(ValueRecords, FieldToVariantByType) {
  // NULL can come from the flag byte or from the value: an Enum or a Date of 0 is NULL even
  // without a flag byte, while a Link of 0 stays the integer 0. A Date arrives as a day number and
  // not as the packed number in the record, hence VlnDateToDays in the expected value.
  const ToVariantCase cases[] = {
      {kTypeChar, {'Q', 1}, true, ValueType::String, 0, u"Q"},
      {kTypeChar, {0}, false, ValueType::String, 0, u""},
      {kTypeChar, {'Q', 0}, true, ValueType::Null, 0, u""},
      {kTypeString, {2, 'a', 'b', 'c'}, false, ValueType::String, 0, u"ab"},
      {kTypeSmallInt, {0xFF, 0xFF, 1}, true, ValueType::Integer, -1, u""},
      {kTypeByte, {7, 0}, true, ValueType::Null, 0, u""},
      {kTypeBoolean, {1}, false, ValueType::Integer, 1, u""},
      {kTypeEnum, {0}, false, ValueType::Null, 0, u""},
      {kTypeEnum, {3}, false, ValueType::Integer, 3, u""},
      {kTypeRecordId, {5, 0, 0, 0}, false, ValueType::Integer, 5, u""},
      {kTypeLink, {0, 0, 0, 0}, false, ValueType::Integer, 0, u""},
      {kTypeLongInt, {0, 0, 0, 0x80, 1}, true, ValueType::Integer, std::numeric_limits<int32_t>::min(), u""},
      {kTypeLargeInt, {1, 0, 0, 0, 0, 0, 0, 0x80}, false, ValueType::Integer, std::numeric_limits<int64_t>::min() + 1, u""},
      {kKeyTypeLinkedRecord, {9, 0, 0, 0}, false, ValueType::Integer, 9, u""},
      {kTypeDate, {0, 0, 0, 0}, false, ValueType::Null, 0, u""},
      {kTypeDate, {0x6F, 0xD0, 0x0F, 0x00}, false, ValueType::Date, VlnDateToDays(VlnPackDate(2024, 3, 15)), u""},
      {kTypeTime, {0x5A, 0x00, 0x01}, true, ValueType::Time, 90 * VlnTicksPerMinute, u""},
      {kTypeTime, {0x5A, 0x00, 0x00}, true, ValueType::Null, 0, u""},
      {kTypeDateTime, {0x6F, 0xD0, 0x0F, 0x00, 0xE8, 0x03, 0x00, 0x00}, false, ValueType::TimeStamp, 1000, u""},
      {kTypeWideString, {1, 0, 'z', 0, 0}, false, ValueType::String, 0, u"z"},
      {kTypeGuid, {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67},
       false, ValueType::String, 0, u"{12345678-1234-5678-9ABC-DEF001234567}"},
      {kTypeGuid, Bytes(17, 0), true, ValueType::Null, 0, u""},
      {kTypeRelation, {}, false, ValueType::Integer, 0, u""},
  };
  for (const ToVariantCase& c : cases) {
    SCOPED_TRACE(VlnColumnTypeName(c.type) + " " + std::to_string(c.bytes.size()));
    // Starts with a text, so a conversion that forgot to set the type would fail each case that
    // does not expect a text, and the wrong text would fail the rest.
    TVlnVariant v = Str(u"before");
    Bytes b = c.bytes;
    // The size passed on is still that of c.bytes; the extra byte only gives the zero-size
    // relation field a buffer that is not empty.
    b.push_back(0);  // room for the relation's empty field
    VlnFieldToVariant(b.data(), c.type, 0, static_cast<int32_t>(c.bytes.size()), c.nullByte, 5, v);
    EXPECT_EQ(v.VType, c.vtype);
    if (c.vtype == ValueType::String) {
      EXPECT_EQ(v.Str, c.str);
    } else if (c.vtype != ValueType::Null) {
      EXPECT_EQ(v.Num, c.num);
    }
  }
  // Types without a field in the record leave the value alone.
  const int noField[] = {kTypeMemo, kTypeBlob, kTypeWideMemo, 14, 30};
  for (int type : noField) {
    TVlnVariant v = Str(u"kept");
    // Filled with 1 rather than 0, so that a field read by mistake would give a value.
    Bytes b(4, 1);
    VlnFieldToVariant(b.data(), type, 0, 4, false, 5, v);
    EXPECT_EQ(v.Str, u"kept") << type;
  }
}

struct RangeCase {
  int type;
  int32_t size;
  TVlnVariant value;
  int16_t status;
};

// Out-of-range integers answer -81 and leave the field as it was.
TEST(ValueRecords, VariantToFieldRangeChecks) {
  // Most limits are tested from the last value that fits or the first that does not: 32767 fits
  // SmallInt, 40000 does not. A Memo column is checked as a signed 32-bit number. Boolean takes
  // 255 here because only the byte range counts, while VlnColumnAcceptsValue refuses 2. Relation
  // and WideMemo answer 0 although nothing is stored, so a status of 0 does not prove a write.
  const RangeCase cases[] = {
      {kTypeSmallInt, 2, Int(40000), -81},        {kTypeSmallInt, 2, Int(-32769), -81},
      {kTypeSmallInt, 2, Int(32767), 0},          {kTypeSmallInt, 2, Int(-32768), 0},
      {kTypeByte, 1, Int(256), -81},              {kTypeByte, 1, Int(-1), -81},
      {kTypeBoolean, 1, Int(255), 0},             {kTypeEnum, 1, Int(300), -81},
      {kTypeLongInt, 4, Int(2147483648LL), -81},  {kTypeLongInt, 4, Int(-2147483648LL), 0},
      {kTypeMemo, 4, Int(-2147483649LL), -81},    {kTypeLink, 4, Int(2147483647), 0},
      {kTypeRecordId, 4, Int(1LL << 40), -81},    {kKeyTypeLinkedRecord, 4, Int(1LL << 33), -81},
      {kTypeSmallInt, 2, Float(12.9), 0},         {kTypeSmallInt, 2, Float(1e9), -81},
      {kTypeLargeInt, 8, Float(1e30), -81},       {kTypeLargeInt, 8, Int(std::numeric_limits<int64_t>::min()), 0},
      {kTypeDate, 4, Int(-5), -81},               {kTypeRelation, 0, Int(1), 0},
      {kTypeWideMemo, 4, Int(1), 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(VlnColumnTypeName(c.type) + " " + VlnVarToStr(c.value));
    // One byte more than the field: it gives the zero-size relation a buffer and would show a
    // write past the end in the cases that must leave all bytes unchanged.
    Bytes b(static_cast<size_t>(c.size) + 1, 0xEE);
    EXPECT_EQ(VlnVariantToField(b.data(), c.type, 0, c.size, false, 5, c.value), c.status);
    if (c.status != 0 || c.type == kTypeRelation || c.type == kTypeWideMemo) {
      EXPECT_EQ(b, Bytes(b.size(), 0xEE));
    }
  }
  Bytes b(2, 0);
  VlnVariantToField(b.data(), kTypeSmallInt, 0, 2, false, 5, Float(12.9));
  EXPECT_EQ(b, (Bytes{12, 0})) << "a float is taken by its whole part";
}

TEST(ValueRecords, VariantToFieldNullsAndTexts) {
  Bytes b(3, 0xEE);
  EXPECT_EQ(VlnVariantToField(b.data(), kTypeSmallInt, 0, 3, true, 5, Null()), 0);
  // NULL stores zeros in the data bytes as well as in the flag, so no old value stays behind in
  // the record.
  EXPECT_EQ(b, (Bytes{0, 0, 0}));

  Bytes c(2, 0xEE);
  VlnVariantToField(c.data(), kTypeChar, 0, 2, true, 5, Str(u""));
  EXPECT_EQ(c, (Bytes{0, 0})) << "an empty text is a NULL character";
  // Only the first character is stored and the rest is dropped without an error;
  // VlnColumnAcceptsValue is the call that refuses such a text for a Char column.
  VlnVariantToField(c.data(), kTypeChar, 0, 2, true, 5, Str(u"xyz"));
  EXPECT_EQ(c, (Bytes{'x', 1}));

  Bytes g(16, 0xEE);
  // The text is parsed before anything is stored, so after the exception the field still holds its
  // old bytes.
  EXPECT_THROW(VlnVariantToField(g.data(), kTypeGuid, 0, 16, false, 5, Str(u"{nonsense}")), EConvertError);
  EXPECT_EQ(g, Bytes(16, 0xEE));
  // Without a flag byte the 16 zero bytes are all that is left of the NULL.
  VlnVariantToField(g.data(), kTypeGuid, 0, 16, false, 5, Null());
  EXPECT_EQ(g, Bytes(16, 0));

  // The field has room for three characters and gets two. The bytes behind the text keep their old
  // content, so two fields with equal texts may differ there; compare by length and not byte for
  // byte.
  Bytes w(8, 0xEE);
  VlnVariantToField(w.data(), kTypeWideString, 0, 8, false, 5, Str(u"ab"));
  EXPECT_EQ(w, (Bytes{2, 0, 'a', 0, 'b', 0, 0xEE, 0xEE}));

  Bytes t(9, 0xEE);
  TVlnVariant time;
  VlnVarSetTime(time, 54155000000);
  // Uses only the first five bytes, as 32-bit milliseconds and a flag; the timestamp below then
  // overwrites all nine.
  VlnVariantToField(t.data(), kTypeTime, 0, 5, true, 5, time);
  EXPECT_EQ(Bytes(t.begin(), t.begin() + 5), (Bytes{0x4C, 0xA2, 0x52, 0x00, 0x01}));
  TVlnVariant stamp;
  VlnVarSetTimeStamp(stamp, TVlnTimeStamp{VlnPackDate(2024, 3, 15), 1000});
  VlnVariantToField(t.data(), kTypeDateTime, 0, 9, true, 5, stamp);
  EXPECT_EQ(t, (Bytes{0x6F, 0xD0, 0x0F, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01}));
}

TEST(ValueRecords, GuidTextsThatDoNotParse) {
  // In order: empty, without braces, one digit short (37 characters), an underscore in place of a
  // dash, a letter that is not hexadecimal, and a text of the right 38 characters that ends in a
  // digit instead of the closing brace. The last one shows that checking the length is not enough.
  const char16_t* bad[] = {u"", u"12345678-1234-5678-9ABC-DEF001234567", u"{12345678-1234-5678-9ABC-DEF00123456}",
                           u"{12345678_1234-5678-9ABC-DEF001234567}", u"{1234567G-1234-5678-9ABC-DEF001234567}",
                           u"{12345678-1234-5678-9ABC-DEF0012345678"};
  for (const char16_t* t : bad) EXPECT_THROW(VlnTextToGuid(t), EConvertError);
}

// --- acceptance and assignability --------------------------------------------------------

struct AcceptCase {
  const char* what;
  // Makes the column when the case runs, so the table can mix plain, string and enum definitions.
  std::function<std::unique_ptr<TVlnColumnDef>()> column;
  TVlnVariant value;
  bool accepted;
};

// Flags of 0 mean that NULL is not declared, so a NULL value is refused unless a case passes
// kFlagNullDeclared.
std::unique_ptr<TVlnColumnDef> Col(int type, uint32_t flags = 0) { return VlnCreateColumnDef(type, "c", flags); }

TEST(Acceptance, ValuesEachColumnTypeTakes) {
  // The enum definitions are given the address of this list, so it must outlive them. Its two
  // names make 1 and 2 the valid ordinals.
  std::vector<std::string> colours = {"rot", "blau"};
  auto enumCol = [&](uint32_t flags) {
    // colours is held by reference, but flags has to be copied: it is a parameter of the outer
    // lambda and is gone by the time the inner one runs.
    return [&colours, flags] { return std::make_unique<TVlnEnumColumnDef>("e", kTypeEnum, flags, &colours); };
  };
  auto str = [](int16_t type, int32_t length) {
    // type and length are copied for the same reason.
    return [type, length] { return std::make_unique<TVlnStringColumnDef>("s", type, 0, length); };
  };
  TVlnVariant date;
  // The same number is offered to a Date column as a plain integer further down and refused there:
  // the value's type decides, not its number.
  VlnVarSetDate(date, 700000);
  TVlnVariant time;
  VlnVarSetTime(time, 1);
  TVlnVariant stamp;
  VlnVarSetTimeStamp(stamp, TVlnTimeStamp{VlnPackDate(2020, 1, 1), 0});
  const std::u16string guid = u"{12345678-1234-5678-9ABC-DEF001234567}";
  const std::u16string zeroGuid = u"{00000000-0000-0000-0000-000000000000}";

  // Some values count as NULL and pass only when NULL is declared: 0 for Enum and Link, and the
  // empty text for Guid. String capacity is counted in characters that also have to exist in
  // Windows-1252, so the euro sign passes and U+4E2D does not, while a wide string takes both of
  // its characters. An integer is not taken for a Float column, nor a date for DateTime, since no
  // conversion is made.
  const AcceptCase cases[] = {
      {"float for LongInt", [] { return Col(kTypeLongInt); }, Float(1.0), false},
      {"integer for LongInt", [] { return Col(kTypeLongInt); }, Int(1), true},
      {"2^31 for LongInt", [] { return Col(kTypeLongInt); }, Int(2147483648LL), false},
      {"NULL without declaration", [] { return Col(kTypeLongInt); }, Null(), false},
      {"NULL declared", [] { return Col(kTypeLongInt, kFlagNullDeclared); }, Null(), true},
      {"NULL declared Date", [] { return Col(kTypeDate, kFlagNullDeclared); }, Null(), true},
      {"one char", [] { return Col(kTypeChar); }, Str(u"a"), true},
      {"two chars for Char", [] { return Col(kTypeChar); }, Str(u"ab"), false},
      {"string at capacity", str(kTypeString, 3), Str(u"abc"), true},
      {"string above capacity", str(kTypeString, 3), Str(u"abcd"), false},
      {"euro sign, in the code page", str(kTypeString, 3), Str(u"\u20AC"), true},
      {"string that cannot be 8-bit", str(kTypeString, 3), Str(u"\u4E2D"), false},
      {"wide string any character", str(kTypeWideString, 2), Str(u"\u4E2D\u6587"), true},
      {"wide string above capacity", str(kTypeWideString, 2), Str(u"abc"), false},
      {"integer for String", str(kTypeString, 3), Int(1), false},
      {"Int16 range", [] { return Col(kTypeSmallInt); }, Int(-32768), true},
      {"Int16 out of range", [] { return Col(kTypeSmallInt); }, Int(32768), false},
      {"Byte 255", [] { return Col(kTypeByte); }, Int(255), true},
      {"Byte 256", [] { return Col(kTypeByte); }, Int(256), false},
      {"Boolean 1", [] { return Col(kTypeBoolean); }, Int(1), true},
      {"Boolean 2", [] { return Col(kTypeBoolean); }, Int(2), false},
      {"Enum 2 of 2", enumCol(0), Int(2), true},
      {"Enum 3 of 2", enumCol(0), Int(3), false},
      {"Enum 0", enumCol(0), Int(0), false},
      {"Enum 0 NULL declared", enumCol(kFlagNullDeclared), Int(0), true},
      {"RecordId 0", [] { return Col(kTypeRecordId); }, Int(0), false},
      {"RecordId 1", [] { return Col(kTypeRecordId); }, Int(1), true},
      {"Link 0", [] { return Col(kTypeLink); }, Int(0), false},
      {"Link 0 NULL declared", [] { return Col(kTypeLink, kFlagNullDeclared); }, Int(0), true},
      {"Int64 any integer", [] { return Col(kTypeLargeInt); }, Int(std::numeric_limits<int64_t>::min()), true},
      {"Float float", [] { return Col(kTypeFloat); }, Float(2.5), true},
      {"Float integer", [] { return Col(kTypeFloat); }, Int(2), false},
      {"Date date", [] { return Col(kTypeDate); }, date, true},
      {"Date integer", [] { return Col(kTypeDate); }, Int(700000), false},
      {"Time time", [] { return Col(kTypeTime); }, time, true},
      {"DateTime timestamp", [] { return Col(kTypeDateTime); }, stamp, true},
      {"DateTime date", [] { return Col(kTypeDateTime); }, date, false},
      {"Memo integer", [] { return Col(kTypeMemo); }, Int(12), true},
      {"Blob integer", [] { return Col(kTypeBlob); }, Int(12), true},
      {"Guid text", [] { return Col(kTypeGuid); }, Str(guid), true},
      {"Guid zero", [] { return Col(kTypeGuid); }, Str(zeroGuid), false},
      {"Guid nonsense", [] { return Col(kTypeGuid); }, Str(u"{x}"), false},
      {"Guid empty", [] { return Col(kTypeGuid); }, Str(u""), false},
      {"Guid empty NULL declared", [] { return Col(kTypeGuid, kFlagNullDeclared); }, Str(u""), true},
      {"Relation", [] { return Col(kTypeRelation); }, Int(1), false},
      {"WideMemo", [] { return Col(kTypeWideMemo); }, Int(1), false},
  };
  for (const AcceptCase& c : cases) {
    auto def = c.column();
    EXPECT_EQ(VlnColumnAcceptsValue(*def, c.value), c.accepted) << c.what;
  }
}

// The order of the arguments matters: Float as column type takes SmallInt and the other integers
// except Enum, but an integer column does not take Float.
TEST(Acceptance, TypesAssignableForLinkConditions) {
  const int text[] = {kTypeChar, kTypeString, kTypeMemo, kTypeWideString, kTypeWideMemo};
  const int integer[] = {kTypeSmallInt, kTypeByte, kTypeEnum, kTypeRecordId, kTypeLink, kTypeLongInt, kTypeLargeInt};
  // Text types of 8-bit and 16-bit characters, memos included, form one group in which each goes
  // with each.
  for (int a : text) {
    for (int b : text) EXPECT_TRUE(VlnTypesAssignable(a, b)) << a << " " << b;
    for (int b : integer) EXPECT_FALSE(VlnTypesAssignable(a, b)) << a << " " << b;
  }
  for (int a : integer) {
    for (int b : integer) EXPECT_TRUE(VlnTypesAssignable(a, b)) << a << " " << b;
    EXPECT_FALSE(VlnTypesAssignable(a, kTypeFloat));
  }
  for (int b : {kTypeSmallInt, kTypeFloat, kTypeByte, kTypeRecordId, kTypeLink, kTypeLongInt, kTypeLargeInt}) {
    EXPECT_TRUE(VlnTypesAssignable(kTypeFloat, b)) << b;
  }
  EXPECT_FALSE(VlnTypesAssignable(kTypeFloat, kTypeEnum));
  // These types go with themselves and not with LongInt. Boolean is among them, although its value
  // record holds an integer.
  for (int a : {kTypeBoolean, kTypeDate, kTypeBlob, kTypeTime, kTypeDateTime, kTypeGuid}) {
    EXPECT_TRUE(VlnTypesAssignable(a, a)) << a;
    EXPECT_FALSE(VlnTypesAssignable(a, kTypeLongInt)) << a;
  }
  EXPECT_FALSE(VlnTypesAssignable(kTypeDate, kTypeDateTime));
  // Equal codes alone are not enough: a relation cannot be linked to a relation, nor code 25 to
  // itself.
  EXPECT_FALSE(VlnTypesAssignable(kTypeRelation, kTypeRelation));
  EXPECT_FALSE(VlnTypesAssignable(25, 25));
}

}  // namespace
