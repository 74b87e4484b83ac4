/*
 * Checks column definitions from several sides: the bytes they take in a record at each table
 * level, how they are built and cloned, their saved stream form, and the fixed 568-byte
 * description filled from them. Expected bytes are put together by hand with small helpers, while
 * other helpers pass a definition through a memory stream or turn an engine exception into its
 * number. The tests build their own definitions and share only constant tables. In the record
 * tests the caller sets offsets itself, and only once a column's size is final, because the
 * null-flag byte changes the size.
 */
#include "engine/relations/relation/VlnColumns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/testsupport/ColumnStreamFuzz.h"
#include "engine/relations/testsupport/FakeCalculations.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// UTF-16 little-endian bytes of an ASCII text, behind a 32-bit count.
Bytes Wide(const std::string& s) {
  // The count is in characters, not bytes, and only its low byte is filled, so this works for
  // texts of up to 255 characters. "Nr" becomes 2, 0, 0, 0, 'N', 0, 'r', 0.
  Bytes b = {static_cast<uint8_t>(s.size()), 0, 0, 0};
  for (char c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Saved(const TVlnColumnDef& def) {
  ThvMemoryStream s;
  def.SaveToStream(s);
  return Bytes(s.Memory(), s.Memory() + s.GetSize());
}

std::unique_ptr<TVlnColumnDef> Load(const Bytes& bytes) {
  ThvMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position behind the last byte, so without this rewind the read would start
  // at the end and find nothing.
  s.SetPosition(0);
  return VlnReadColumnDef(s);
}

// Returns 0 when the call throws nothing, so a test that expects an error number also fails if no
// error comes. Exceptions that are not EVlnEngine pass through and fail the test by themselves.
int EngineErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVlnEngine& e) {
    return e.ErrorNumber();
  }
  return 0;
}

// --- sizes and the null-flag byte --------------------------------------------------

// A column of every type as a table of the level would hold it: strings of
// 10 characters, wide strings of 5, times with milliseconds.
std::unique_ptr<TVlnColumnDef> SampleColumn(int type, int level) {
  // Strings and times are built directly because the factory has its own defaults: it would make a
  // string of 81 bytes where the layout table expects 11.
  auto t = static_cast<int16_t>(type);
  std::unique_ptr<TVlnColumnDef> def;
  switch (type) {
    case kTypeString:
      def = std::make_unique<TVlnStringColumnDef>("c", t, 0, 10);
      break;
    case kTypeWideString:
      def = std::make_unique<TVlnStringColumnDef>("c", t, 0, 5);
      break;
    case kTypeTime:
      def = std::make_unique<TVlnTimeColumnDef>("c", t, 0, 4);
      break;
    default:
      def = VlnCreateColumnDef(type, "c", 0);
  }
  // Level 1 stores reals in 6 bytes. The size has to be set before SetNullable is called, which
  // adds the null-flag byte to whatever size it finds.
  if (type == kTypeFloat && level == 1) def->Size = 6;
  return def;
}

// The two flags say whether a type can have a null-flag byte at all. The byte is only there when
// NULL is allowed as well.
struct LayoutCase {
  int type;
  int width;         // data bytes
  bool nullByteNew;  // levels 4 and 5
  bool nullByteOld;  // levels 1 to 3
};

// The order of the rows fixes the offsets checked for level 5, so a new or moved row changes that
// list too. Widths include the length prefix: 1 + 10 = 11 for the string, 2 + 5 * 2 = 12 for the
// wide string.
const LayoutCase kLayout[] = {
    {kTypeChar, 1, true, false},      {kTypeString, 11, true, false},    {kTypeSmallInt, 2, true, true},
    {kTypeFloat, 8, true, true},      {kTypeByte, 1, true, true},        {kTypeBoolean, 1, true, true},
    {kTypeDate, 4, false, false},     {kTypeMemo, 4, false, false},      {kTypeEnum, 1, false, false},
    {kTypeRecordId, 4, false, false}, {kTypeLink, 4, false, false},      {kTypeBlob, 4, false, false},
    {kTypeRelation, 0, false, false}, {kTypeTime, 4, true, true},        {kTypeLongInt, 4, true, true},
    {kTypeDateTime, 8, true, true},   {kTypeWideString, 12, true, false}, {kTypeWideMemo, 4, false, false},
    {kTypeLargeInt, 8, true, true},   {kTypeGuid, 16, true, true},
};

// Every type at every level, without and with NULL allowed: the field's
// size, whether it ends with the null-flag byte, and its offset when the
// columns lie one after the other in this order.
TEST(RecordLayout, SizesNullBytesAndOffsetsOfEveryTypeAtEveryLevel) {
  for (int level = 1; level <= 5; ++level) {
    for (bool nullable : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (nullable ? " nullable" : ""));
      TVlnColumnDefs columns;
      int32_t expectedOffset = 0;
      for (const LayoutCase& c : kLayout) {
        auto def = SampleColumn(c.type, level);
        // The result tells whether the type uses a null-flag byte at this level, whatever is
        // passed for nullable. A LongInt gives true even when NULL is not allowed, a Date gives
        // false even when it is.
        bool needs = def->SetNullable(nullable, level);
        bool byte = nullable && (level >= 4 ? c.nullByteNew : c.nullByteOld);
        EXPECT_EQ(needs, level >= 4 ? c.nullByteNew : c.nullByteOld) << VlnColumnTypeName(c.type);
        int width = c.type == kTypeFloat && level == 1 ? 6 : c.width;
        EXPECT_EQ(def->Size, width + (byte ? 1 : 0)) << VlnColumnTypeName(c.type);
        // IsNullable tells whether the byte is really in the field, IsNullDeclared only whether
        // NULL was allowed. A nullable Memo is declared but has no byte, so the two differ.
        EXPECT_EQ(def->IsNullable(), byte) << VlnColumnTypeName(c.type);
        EXPECT_EQ(def->IsNullDeclared(), nullable);
        def->Offset = expectedOffset;
        expectedOffset += def->Size;
        columns.Add(std::move(def));
      }
      // Offsets are the sums of the sizes before: 0, 1, 12, ... at level 5
      // without NULL.
      if (level == 5 && !nullable) {
        // The relation column takes no bytes, so it and the time column after it both lie at 45.
        // The last field, a Guid at 85, ends at 85 + 16 = 101.
        const int32_t kOffsets[] = {0, 1, 12, 14, 22, 23, 24, 28, 32, 33, 37, 41, 45, 45, 49, 53, 61, 73, 77, 85};
        for (int i = 0; i < columns.Count(); ++i) EXPECT_EQ(columns.Items(i)->Offset, kOffsets[i]) << i;
        EXPECT_EQ(expectedOffset, 101);
      }
    }
  }
}

// A level-5 record, byte for byte: the null-flag bytes, the memo and blob
// block references, a NULL string that keeps its bytes' form.
TEST(RecordLayout, Level5RecordByteForByte) {
  TVlnColumnDefs columns;
  columns.Add(VlnCreateColumnDef(kTypeSmallInt, "Menge", kFlagNullDeclared));              // 0..2
  // 0x28 sets both null flags. The field takes 7 bytes: one for the length, five for the text, one
  // for the null flag.
  columns.Add(std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0x28, 5));         // 3..9
  columns.Add(VlnCreateColumnDef(kTypeMemo, "Notiz", 0));                                    // 10..13
  columns.Add(VlnCreateColumnDef(kTypeFloat, "Preis", 0));                                   // 14..21
  // A date has no null-flag byte even when NULL is declared, so this field stays at 4 bytes.
  columns.Add(VlnCreateColumnDef(kTypeDate, "Datum", kFlagNullDeclared));                  // 22..25
  columns.Add(VlnCreateColumnDef(kTypeBlob, "Bild", 0));                                     // 26..29
  columns.Add(std::make_unique<TVlnStringColumnDef>("Kurz", kTypeChar, 0x28, 1));           // 30..31
  int32_t offset = 0;
  for (int i = 0; i < columns.Count(); ++i) {
    columns.Items(i)->Offset = offset;
    offset += columns.Items(i)->Size;
  }
  // The record buffer below has exactly this size. A wrong sum has to stop the test here, before
  // fields are written past the end of the buffer.
  ASSERT_EQ(offset, 32);

  std::vector<TVlnVariant> values(7);
  VlnVarSetInt64(values[0], false, -2);
  VlnVarSetNull(values[1]);
  VlnVarSetInt64(values[2], false, 0x01020304);
  VlnVarSetFloat(values[3], false, ValueType::Float, 1.5);
  // The value holds a count of days, but the field stores the packed form: 2024 * 512 + 3 * 32 +
  // 15 = 1036399, which is 0x0FD06F and appears below with its low byte first.
  VlnVarSetDate(values[4], VlnDateToDays(VlnPackDate(2024, 3, 15)));
  VlnVarSetInt64(values[5], false, 7);
  VlnVarSetString(values[6], u"x", false);

  // The filler 0xEE makes untouched bytes visible. The NULL string sets only its length byte and
  // its flag, so its five text bytes must still be 0xEE afterwards.
  Bytes record(32, 0xEE);
  for (int i = 0; i < columns.Count(); ++i) {
    TVlnColumnDef* d = columns.Items(i);
    ASSERT_EQ(VlnVariantToField(record.data(), d->ColumnType, d->Offset, d->Size, d->IsNullable(), 5, values[i]), 0);
  }
  const Bytes expected = {
      0xFE, 0xFF, 0x01,                                // Int16 -2, holds a value
      0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x00,        // String NULL: empty, flag 0
      0x04, 0x03, 0x02, 0x01,                          // memo block reference
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 1.5
      0x6F, 0xD0, 0x0F, 0x00,                          // 2024-03-15 packed
      0x07, 0x00, 0x00, 0x00,                          // blob block reference
      'x',  0x01,                                      // Char with its flag
  };
  EXPECT_EQ(record, expected);
}

// A level-1 record: code page 850 text and 6-byte reals.
TEST(RecordLayout, Level1RecordByteForByte) {
  TVlnColumnDefs columns;
  columns.Add(std::make_unique<TVlnStringColumnDef>("K", kTypeChar, 0, 1));     // 0
  columns.Add(std::make_unique<TVlnStringColumnDef>("N", kTypeString, 0, 5));   // 1..6
  auto f = VlnCreateColumnDef(kTypeFloat, "F", 0);
  // The factory gives a float 8 bytes, so the 6-byte real of level 1 has to be asked for through
  // the size. The field conversions get this size as a parameter.
  f->Size = 6;
  columns.Add(std::move(f));                                                    // 7..12
  auto n = VlnCreateColumnDef(kTypeSmallInt, "M", 0);
  // The byte is added through SetNullable with level 1, which takes the field from 2 to 3 bytes
  // and the record to 1 + 6 + 6 + 3 = 16.
  n->SetNullable(true, 1);
  columns.Add(std::move(n));                                                    // 13..15
  int32_t offset = 0;
  for (int i = 0; i < columns.Count(); ++i) {
    columns.Items(i)->Offset = offset;
    offset += columns.Items(i)->Size;
  }
  ASSERT_EQ(offset, 16);

  std::vector<TVlnVariant> values(4);
  VlnVarSetString(values[0], u"\u00C4", false);
  VlnVarSetString(values[1], u"Gr\u00FC\u00DFe!", false);  // cut to 5
  VlnVarSetFloat(values[2], false, ValueType::Float, -2.0);
  VlnVarSetNull(values[3]);
  Bytes record(16, 0xEE);
  for (int i = 0; i < columns.Count(); ++i) {
    TVlnColumnDef* d = columns.Items(i);
    ASSERT_EQ(VlnVariantToField(record.data(), d->ColumnType, d->Offset, d->Size, d->IsNullable(), 1, values[i]), 0);
  }
  // In the 6-byte real the first byte is the exponent with a bias of 129, so 0x82 stands for 2 to
  // the power of 1, and the top bit of the last byte is the sign. The NULL Int16 clears its data
  // bytes too, unlike the NULL string at level 5, which leaves its text bytes alone.
  const Bytes expected = {0x8E,                               // Ä in code page 850
                          0x05, 'G',  'r',  0x81, 0xE1, 'e',  // ü and ß in code page 850
                          0x82, 0x00, 0x00, 0x00, 0x00, 0x80,  // -2.0 as 6-byte real
                          0x00, 0x00, 0x00};                   // NULL Int16
  EXPECT_EQ(record, expected);

  TVlnVariant back;
  // Reading back shows that the text is converted from code page 850 again and that the cut is
  // final: the "!" does not return.
  VlnFieldToVariant(record.data(), kTypeString, 1, 6, false, 1, back);
  EXPECT_EQ(back.Str, u"Gr\u00FC\u00DFe");
  VlnFieldToVariant(record.data(), kTypeChar, 0, 1, false, 1, back);
  EXPECT_EQ(back.Str, u"\u00C4");
  VlnFieldToVariant(record.data(), kTypeFloat, 7, 6, false, 1, back);
  EXPECT_EQ(VlnVarAsFloat(back), -2.0);
}

// --- definitions ---------------------------------------------------------------------

TEST(ColumnDef, ConstructorsSizeTheirFields) {
  // Declaring NULL is enough for the constructor to add the flag for the byte and the byte itself
  // where the type has one. A record id has none, so it keeps its 4 bytes and only the declared
  // flag.
  auto n = VlnCreateColumnDef(kTypeSmallInt, "n", kFlagNullDeclared);
  EXPECT_EQ(n->Size, 3);
  EXPECT_EQ(n->Flags, kFlagNullDeclared | kFlagNullByte);
  auto id = VlnCreateColumnDef(kTypeRecordId, "id", kFlagNullDeclared);
  EXPECT_EQ(id->Size, 4);
  EXPECT_EQ(id->Flags, kFlagNullDeclared);

  struct StringCase {
    int16_t type;
    int32_t length;
    uint32_t flags;
    int16_t size;
    int32_t maxChars;
  };
  // Up to 255 characters a string has a one-byte length, from 256 on a two-byte length: 255 gives
  // 1 + 255 = 256 and 256 gives 2 + 256 = 258. Flag 8 adds one more byte. A Char is one character
  // whatever length is passed, and a wide string takes 2 + 2 * length.
  const StringCase cases[] = {
      {kTypeString, 255, 0, 256, 255},  {kTypeString, 255, 8, 257, 255}, {kTypeString, 256, 0, 258, 256},
      {kTypeString, 256, 8, 259, 256},  {kTypeString, 0, 0, 1, 0},       {kTypeString, 80, 0, 81, 80},
      {kTypeChar, 40, 0, 1, 1},         {kTypeChar, 1, 8, 2, 1},         {kTypeWideString, 5, 0, 12, 5},
      {kTypeWideString, 5, 8, 13, 5},   {kTypeWideString, 16382, 0, 32766, 16382},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.length) + "/" + std::to_string(c.flags));
    TVlnStringColumnDef def("s", c.type, c.flags, c.length);
    EXPECT_EQ(def.Size, c.size);
    EXPECT_EQ(def.MaxChars(), c.maxChars);
  }
  // A field of 257 bytes without null-flag byte is in the 16-bit form and
  // holds 255 characters, as the writer stores them.
  TVlnStringColumnDef odd("s", kTypeString, 0, 10);
  // The size alone does not tell the form. With flag 8, 257 bytes are 1 + 255 + 1; without it they
  // are 2 + 255. MaxChars therefore has to look at the flag as well.
  odd.Size = 257;
  EXPECT_EQ(odd.MaxChars(), 255);

  // 16384 characters would need 2 + 32768 = 32770 bytes, more than a signed 16-bit size can hold.
  // Both this and a negative length are refused with an exception rather than cut.
  EXPECT_EQ(EngineErrorOf([] { TVlnStringColumnDef("s", kTypeWideString, 0, 16384); }), vleTooManyColumns);
  EXPECT_EQ(EngineErrorOf([] { TVlnStringColumnDef("s", kTypeString, 0, -1); }), vleTooManyColumns);

  // Precisions outside 1 to 4 become 2. Up to 2 the field takes 2 bytes, for 3 and 4 it takes 4,
  // so 0 and 5 both end as 2 bytes.
  for (int16_t p : {int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}, int16_t{4}, int16_t{5}}) {
    TVlnTimeColumnDef t("t", kTypeTime, 0, p);
    int16_t expected = (p < 1 || p > 4) ? 2 : p;
    EXPECT_EQ(t.Precision, expected);
    EXPECT_EQ(t.Size, expected <= 2 ? 2 : 4);
  }
  EXPECT_EQ(TVlnTimeColumnDef("t", kTypeTime, 8, 3).Size, 5);

  std::string longName(300, 'n');
  // Names and enumeration values longer than 255 characters are cut without an error.
  EXPECT_EQ(TVlnColumnDef(longName, kTypeByte, 0).Name.size(), 255u);
  std::vector<std::string> values = {"rot", std::string(300, 'v')};
  TVlnEnumColumnDef e("e", kTypeEnum, 0, &values);
  EXPECT_EQ(e.Values[1].size(), 255u);
}

TEST(ColumnDef, FactoryChoosesTheClassAndRefusesNonTypes) {
  // The factory answers an unknown code with a null pointer and does not throw, so callers have to
  // test the result. Reading a definition from a stream turns the same codes into error 144.
  for (int type : {14, 15, 22, 25, -1, 1000}) EXPECT_EQ(VlnCreateColumnDef(type, "x", 0), nullptr) << type;
  EXPECT_NE(dynamic_cast<TVlnStringColumnDef*>(VlnCreateColumnDef(kTypeChar, "x", 0).get()), nullptr);
  EXPECT_EQ(VlnCreateColumnDef(kTypeChar, "x", 0)->Size, 1);
  // The default string length is 80: 1 + 80 = 81 bytes here, and 2 + 80 * 2 = 162 for the wide
  // string below.
  EXPECT_EQ(VlnCreateColumnDef(kTypeString, "x", 0)->Size, 81);
  EXPECT_EQ(VlnCreateColumnDef(kTypeWideString, "x", 0)->Size, 162);
  auto f = VlnCreateColumnDef(kTypeFloat, "x", 0);
  EXPECT_EQ(dynamic_cast<TVlnNumberColumnDef&>(*f).Decimals, 2);
  EXPECT_EQ(dynamic_cast<TVlnNumberColumnDef&>(*f).Digits, 15);
  EXPECT_TRUE(dynamic_cast<TVlnEnumColumnDef&>(*VlnCreateColumnDef(kTypeEnum, "x", 0)).Values.empty());
  EXPECT_NE(dynamic_cast<TVlnRecordIdColumnDef*>(VlnCreateColumnDef(kTypeRecordId, "x", 0).get()), nullptr);
  auto link = VlnCreateColumnDef(kTypeRelation, "x", 0);
  auto& adl = dynamic_cast<TVlnAdlColumnDef&>(*link);
  EXPECT_EQ(adl.LinkIndexSlot, 255);
  EXPECT_EQ(adl.Size, 0);
  EXPECT_EQ(dynamic_cast<TVlnTimeColumnDef&>(*VlnCreateColumnDef(kTypeTime, "x", 0)).Precision, 4);
  EXPECT_EQ(VlnCreateColumnDef(kTypeGuid, "x", 0)->Size, 16);
  EXPECT_EQ(VlnCreateColumnDef(kTypeGuid, "x", kFlagNullDeclared)->Size, 17);
}

TEST(ColumnDef, SetNullableAddsAndRemovesTheByteOnce) {
  TVlnStringColumnDef s("s", kTypeString, 0, 10);
  // At level 3 a string has no null-flag byte: the declaration is recorded, the size stays 11 and
  // the result is false.
  EXPECT_FALSE(s.SetNullable(true, 3));
  EXPECT_EQ(s.Flags, kFlagNullDeclared);
  EXPECT_EQ(s.Size, 11);

  TVlnColumnDef n("n", kTypeLongInt, 0);
  EXPECT_TRUE(n.SetNullable(true, 5));
  // The repeated call must not add a second byte: the size goes from 4 to 5 once. Any offsets
  // already worked out from the size would be wrong otherwise.
  EXPECT_TRUE(n.SetNullable(true, 5));
  EXPECT_EQ(n.Size, 5);
  // Taking NULL back removes the byte and its flag, but the declared flag stays set. Calling it
  // again leaves the size at 4.
  EXPECT_TRUE(n.SetNullable(false, 5));
  EXPECT_EQ(n.Size, 4);
  EXPECT_EQ(n.Flags, kFlagNullDeclared);
  EXPECT_TRUE(n.SetNullable(false, 5));
  EXPECT_EQ(n.Size, 4);
}

TEST(ColumnDef, CalculationKinds) {
  struct Case {
    bool calc;
    uint32_t flags;
    uint8_t kind;
  };
  // Without a calculation the kind is 0 whatever the flags say. With one, it is 1 while flag 1 is
  // clear. If flag 1 is set, flag 4 decides between 2 (set) and 4 (clear).
  const Case cases[] = {{false, 1, 0}, {false, 5, 0}, {true, 0, 1}, {true, 4, 1}, {true, 5, 2}, {true, 1, 4}};
  for (const Case& c : cases) {
    TVlnColumnDef def("c", kTypeLongInt, c.flags);
    if (c.calc) def.SetCalculation(std::make_unique<FakeCalculation>(nullptr, u"1", 0));
    EXPECT_EQ(def.CalculationKind(), c.kind) << c.calc << " " << c.flags;
  }
}

TEST(ColumnDef, EnumOrdinalsAndValueLists) {
  std::vector<std::string> names = {"rot", "Gr\xFCn", "blau", "rot"};
  TVlnEnumColumnDef e("e", kTypeEnum, 0, &names);
  // A single character with a code up to 15 is taken as the ordinal itself, even above the number
  // of values. Code 16 is looked up as a text, matches no name and gives 0.
  EXPECT_EQ(e.OrdinalOf(std::string(1, '\x03')), 3);
  EXPECT_EQ(e.OrdinalOf(std::string(1, '\x0F')), 15);
  EXPECT_EQ(e.OrdinalOf(std::string(1, '\x10')), 0);
  // Names are compared exactly, including case, and ordinals start at 1, which leaves 0 for "not
  // found" and for the empty text. "rot" is in the list twice, and the first one counts.
  EXPECT_EQ(e.OrdinalOf("rot"), 1);
  EXPECT_EQ(e.OrdinalOf("Rot"), 0);
  EXPECT_EQ(e.OrdinalOf("blau"), 3);
  EXPECT_EQ(e.OrdinalOf("gelb"), 0);
  EXPECT_EQ(e.OrdinalOf(""), 0);
  EXPECT_EQ(e.ValueList(';'), "rot;Gr\xFCn;blau;rot");
  EXPECT_EQ(VlnEnumValueText(e), "rot,Gr\xFCn,blau,rot");
}

TEST(ColumnDef, CopiesTakeTheirClassFieldsButNotTheCalculation) {
  std::vector<std::string> names = {"a", "b"};
  TVlnEnumColumnDef e("e", kTypeEnum, 1, &names);
  e.Offset = 12;
  e.SourceTable = 3;
  e.SourceColumn = 4;
  e.SetCalculation(std::make_unique<FakeCalculation>(nullptr, u"x", 0));
  // A clone keeps name, layout, flags and the fields of its own class. The calculation and the
  // source table and column are left out, so flag 1 can be set on a clone that has no calculation.
  auto clone = e.Clone();
  auto& ce = dynamic_cast<TVlnEnumColumnDef&>(*clone);
  EXPECT_EQ(ce.Values, names);
  EXPECT_EQ(ce.Offset, 12);
  EXPECT_EQ(ce.Flags, 1u);
  EXPECT_EQ(ce.Calculation, nullptr);
  EXPECT_EQ(ce.SourceTable, 0);
  EXPECT_EQ(ce.SourceColumn, 0);

  TVlnAdlColumnDef link("l", kTypeLink, 0, "Kunden");
  link.LinkSlot = 3;
  link.LinkIndexSlot = 2;
  auto linkClone = link.Clone();
  auto& cl = dynamic_cast<TVlnAdlColumnDef&>(*linkClone);
  EXPECT_EQ(cl.LinkedTableName, "Kunden");
  EXPECT_EQ(cl.LinkSlot, 3);
  EXPECT_EQ(cl.LinkIndexSlot, 2);

  TVlnNumberColumnDef num("n", kTypeFloat, 0, 4);
  num.Digits = 9;
  auto cn = num.Clone();
  EXPECT_EQ(dynamic_cast<TVlnNumberColumnDef&>(*cn).Digits, 9);
  EXPECT_EQ(dynamic_cast<TVlnNumberColumnDef&>(*cn).Decimals, 4);
}

TEST(CheckDef, CloneCopiesNameAndCondition) {
  TVlnCheckDef check(std::string(300, 'c'), std::make_unique<FakeCondition>(nullptr, u"a > 0", 1));
  EXPECT_EQ(check.Name().size(), 255u);
  std::unique_ptr<TVlnNamedDef> copy(check.Clone());
  auto& c = dynamic_cast<TVlnCheckDef&>(*copy);
  EXPECT_EQ(c.Name(), check.Name());
  ASSERT_NE(c.Condition, nullptr);
  // The copy has a condition object of its own with the same text and kind, so changing or
  // destroying one check does not touch the other.
  EXPECT_NE(c.Condition.get(), check.Condition.get());
  EXPECT_EQ(c.Condition->Text, u"a > 0");
  EXPECT_EQ(c.Condition->Kind(), 1);
}

// --- stream form -----------------------------------------------------------------------

struct StreamCase {
  std::string what;
  // Builds a new definition at each call, so the case itself can be copied although a definition
  // is held by a unique pointer.
  std::function<std::unique_ptr<TVlnColumnDef>()> make;
  Bytes bytes;
};

// All classes start alike: 16-bit type, name, 32-bit flags, 16-bit size. Then come the fields of
// the class: digits and decimals, the precision, a text, or a 16-bit count followed by the values.
// Numbers are little-endian.
std::vector<StreamCase> StreamCases() {
  std::vector<StreamCase> cases;
  cases.push_back({"plain", [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeLongInt, 0x28); },
                   Cat({{16, 0}, Wide("Nr"), {0x28, 0, 0, 0}, {5, 0}})});
  cases.push_back({"number", [] { return std::make_unique<TVlnNumberColumnDef>("Preis", kTypeFloat, 0, 2); },
                   Cat({{3, 0}, Wide("Preis"), {0, 0, 0, 0}, {8, 0}, {15, 0}, {2, 0}})});
  cases.push_back({"time", [] { return std::make_unique<TVlnTimeColumnDef>("Zeit", kTypeTime, 0, 3); },
                   Cat({{13, 0}, Wide("Zeit"), {0, 0, 0, 0}, {4, 0}, {3, 0}})});
  cases.push_back({"link", [] { return std::make_unique<TVlnAdlColumnDef>("Kunde", kTypeLink, 0x40, "Adressen"); },
                   Cat({{10, 0}, Wide("Kunde"), {0x40, 0, 0, 0}, {4, 0}, Wide("Adressen")})});
  cases.push_back({"record id",
                   [] { return std::make_unique<TVlnRecordIdColumnDef>("Id", kTypeRecordId, 0, "Name, Ort"); },
                   Cat({{9, 0}, Wide("Id"), {0, 0, 0, 0}, {4, 0}, Wide("Name, Ort")})});
  cases.push_back({"enum",
                   [] {
                     std::vector<std::string> v = {"rot", "gr\xFCn"};
                     return std::make_unique<TVlnEnumColumnDef>("Farbe", kTypeEnum, 0, &v);
                   },
                   Cat({{8, 0}, Wide("Farbe"), {0, 0, 0, 0}, {1, 0}, {2, 0}, Wide("rot"),
                        {4, 0, 0, 0, 'g', 0, 'r', 0, 0xFC, 0, 'n', 0}})});
  // A string adds nothing after the size, so its length has to be worked out from it: 0x012E is
  // 302, less 2 bytes of length prefix gives 300.
  cases.push_back({"string", [] { return std::make_unique<TVlnStringColumnDef>("S", kTypeString, 0, 300); },
                   Cat({{1, 0}, Wide("S"), {0, 0, 0, 0}, {0x2E, 0x01}})});
  return cases;
}

TEST(ColumnStream, EachClassByteForByteAndBack) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.what);
    auto def = c.make();
    EXPECT_EQ(Saved(*def), c.bytes);
    auto back = Load(c.bytes);
    ASSERT_NE(back, nullptr);
    // Equal bytes alone would not show that the reader chose the right class from the type code.
    // The null check before is needed because typeid on a null pointer's target throws.
    EXPECT_EQ(typeid(*back), typeid(*def));
    EXPECT_EQ(Saved(*back), c.bytes);
    EXPECT_EQ(back->Name, def->Name);
    EXPECT_EQ(back->Size, def->Size);
  }
}

TEST(ColumnStream, ShortStreamsAreReadErrorsAtEveryLength) {
  for (const StreamCase& c : StreamCases()) {
    // Stops one byte short of the whole form. Every cut must give the read error, not a
    // half-filled definition or another error number.
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      Bytes part(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(EngineErrorOf([&] { Load(part); }), vleReadError) << c.what << " cut at " << n;
    }
  }
}

TEST(ColumnStream, ImpossibleTypesAndSizesAreRefused) {
  // Unknown type codes.
  for (uint8_t type : {14, 15, 22, 25, 0xFF}) {
    // 0xFF fills both bytes of the type, which gives -1 as a signed 16-bit number. The other codes
    // are gaps in the range of types or lie above it.
    Bytes b = Cat({{type, type == 0xFF ? uint8_t{0xFF} : uint8_t{0}}, Wide("x"), {0, 0, 0, 0}, {1, 0}});
    EXPECT_EQ(EngineErrorOf([&] { Load(b); }), 144) << int{type};
  }
  struct SizeCase {
    uint8_t type;
    uint32_t flags;
    uint16_t size;
  };
  // Fields too small for their type: reading them would leave the field.
  const SizeCase cases[] = {{kTypeSmallInt, 0, 1},  {kTypeSmallInt, 8, 2}, {kTypeFloat, 0, 5},  {kTypeLongInt, 0, 3},
                            {kTypeLargeInt, 8, 8}, {kTypeGuid, 0, 15},    {kTypeWideString, 0, 1},
                            {kTypeString, 8, 1},   {kTypeLongInt, 0, 0xFFFF}};
  for (const SizeCase& c : cases) {
    Bytes b = Cat({{c.type, 0}, Wide("x"), {static_cast<uint8_t>(c.flags), 0, 0, 0},
                   {static_cast<uint8_t>(c.size), static_cast<uint8_t>(c.size >> 8)}});
    // A float's stream goes on with digits and decimals. They are added so that the stream is
    // complete and the refusal can only come from the size.
    if (c.type == kTypeFloat) b = Cat({b, {15, 0, 2, 0}});
    EXPECT_EQ(EngineErrorOf([&] { Load(b); }), 143) << int{c.type} << " size " << c.size;
  }
  // The smallest that fit are taken: a 6-byte real, a one-character string.
  EXPECT_EQ(Load(Cat({{kTypeFloat, 0}, Wide("x"), {0, 0, 0, 0}, {6, 0}, {15, 0, 2, 0}}))->Size, 6);
  // One byte is just the length prefix, the same size the constructor gives a string of length 0.
  EXPECT_EQ(Load(Cat({{kTypeString, 0}, Wide("x"), {0, 0, 0, 0}, {1, 0}}))->Size, 1);
}

// --- field spec ------------------------------------------------------------------------

Bytes SpecOf(int16_t no, TVlnColumnDef& def, int level) {
  TVlnFieldSpec spec;
  spec.bytes.fill(0xEE);
  VlnFillColumnInfo(no, def, level, spec);
  return Bytes(spec.bytes.begin(), spec.bytes.end());
}

void ExpectText(const Bytes& spec, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(spec[at + i], static_cast<uint8_t>(text[i])) << at + i;
  // The zero after the text is part of the check: without it a longer text with the same beginning
  // would pass.
  EXPECT_EQ(spec[at + text.size()], 0) << at + text.size();
}

TEST(FieldSpec, StringColumnByteForByte) {
  ASSERT_EQ(sizeof(TVlnFieldSpec), 568u);
  TVlnStringColumnDef def("Name", kTypeString, kFlagNullByte | kFlagNullDeclared | kFlagRange, 30);
  def.Offset = 10;
  def.SetCalculation(std::make_unique<FakeCalculation>(nullptr, u"Upper(x)", kVlnLanguageKind));
  Bytes spec = SpecOf(3, def, 5);

  // Starts from the same filler as SpecOf, so every byte not set below has to be left alone. Texts
  // end with one zero and are not padded, so the rest of their fields stays 0xEE.
  Bytes expected(568, 0xEE);
  expected[0] = 3;
  expected[1] = 0;
  std::memcpy(&expected[2], "Name", 5);
  // The flags are described before flag 2 is cleared: 0x2A here, 0x28 left in the definition
  // afterwards.
  expected[43] = 0x2A;
  std::memcpy(&expected[44], "@Upper(x)", 10);
  expected[300] = 0;
  expected[556] = 1;
  expected[557] = 0;
  // 558 and 559 are not written
  expected[560] = 30;
  expected[561] = expected[562] = expected[563] = 0;
  expected[564] = 10;
  expected[565] = 0;
  expected[566] = 32;
  expected[567] = 0;
  EXPECT_EQ(spec, expected);
  EXPECT_EQ(def.Flags, kFlagNullByte | kFlagNullDeclared) << "flag 2 is cleared once described";

  TVlnFieldSpec s;
  std::copy(spec.begin(), spec.end(), s.bytes.begin());
  EXPECT_EQ(s.ColumnNo(), 3);
  EXPECT_EQ(s.Name(), "Name");
  EXPECT_EQ(s.CalculationText(), "@Upper(x)");
  EXPECT_EQ(s.Capacity(), 30);
  EXPECT_EQ(s.Offset(), 10);
  EXPECT_EQ(s.Size(), 32);
}

TEST(FieldSpec, TypeTextsCapacitiesAndCalculationPrefixes) {
  TVlnStringColumnDef ch("K", kTypeChar, 0, 1);
  // The text at 300 and the number at 560 depend on the type. The text holds the enumeration
  // values, the linked table or the text of a record id. The number is the character count for
  // strings, the decimals for a float, the precision for a time and 1 for a record id.
  Bytes spec = SpecOf(1, ch, 5);
  EXPECT_EQ(ThvMemory::ReadWord(spec.data(), 556), 1) << "Char is reported as String";
  EXPECT_EQ(ThvMemory::ReadInteger(spec.data(), 560), 1);

  std::vector<std::string> names = {"rot", "gr\xFCn"};
  TVlnEnumColumnDef e("Farbe", kTypeEnum, 0, &names);
  spec = SpecOf(2, e, 5);
  ExpectText(spec, 300, "rot,gr\xFCn");
  EXPECT_EQ(ThvMemory::ReadWord(spec.data(), 556), kTypeEnum);
  EXPECT_EQ(spec[560], 0xEE) << "no capacity for an enumeration";

  TVlnAdlColumnDef link("Kunde", kTypeLink, 0, "Adressen");
  ExpectText(SpecOf(3, link, 5), 300, "Adressen");
  TVlnRecordIdColumnDef id("Id", kTypeRecordId, 0, "Name");
  spec = SpecOf(4, id, 5);
  ExpectText(spec, 300, "Name");
  EXPECT_EQ(ThvMemory::ReadInteger(spec.data(), 560), 1);
  TVlnNumberColumnDef num("P", kTypeFloat, 0, 3);
  EXPECT_EQ(ThvMemory::ReadInteger(SpecOf(5, num, 5).data(), 560), 3);
  TVlnTimeColumnDef time("T", kTypeTime, 0, 1);
  EXPECT_EQ(ThvMemory::ReadInteger(SpecOf(6, time, 5).data(), 560), 1);
  TVlnStringColumnDef wide("W", kTypeWideString, kFlagNullByte, 20);
  EXPECT_EQ(ThvMemory::ReadInteger(SpecOf(7, wide, 5).data(), 560), 20);

  // "@" only for the language's kind at level 5.
  struct Prefix {
    int kind;
    int level;
    std::string text;
  };
  const Prefix prefixes[] = {{kVlnLanguageKind, 5, "@a+b"}, {kVlnLanguageKind, 4, "a+b"}, {kVlnSqlKind, 5, "a+b"}};
  for (const Prefix& p : prefixes) {
    TVlnColumnDef c("C", kTypeLongInt, 1);
    c.SetCalculation(std::make_unique<FakeCalculation>(nullptr, u"a+b", p.kind));
    ExpectText(SpecOf(8, c, p.level), 44, p.text);
  }
  TVlnColumnDef plain("C", kTypeLongInt, 0);
  // A column without a calculation still gets an empty text, so a reader never meets old bytes at
  // this place.
  ExpectText(SpecOf(9, plain, 5), 44, "");

  // Long texts are cut to their fields.
  TVlnColumnDef longName(std::string(60, 'n'), kTypeByte, 0);
  longName.SetCalculation(std::make_unique<FakeCalculation>(nullptr, std::u16string(300, u'x'), 0));
  spec = SpecOf(10, longName, 5);
  // The name holds 40 characters and its zero, which fills 2 to 42, right up to the flags byte at
  // 43.
  ExpectText(spec, 2, std::string(40, 'n'));
  // The "@" counts towards the 255 characters, so only 254 of the calculation's 300 remain. The
  // zero then falls on 299, the last byte before the type text.
  ExpectText(spec, 44, "@" + std::string(254, 'x'));
}

TEST(ColumnTypeNames, EveryCode) {
  EXPECT_EQ(VlnColumnTypeName(0), "Char");
  EXPECT_EQ(VlnColumnTypeName(13), "Time");
  EXPECT_EQ(VlnColumnTypeName(16), "LongInt");
  EXPECT_EQ(VlnColumnTypeName(21), "Guid");
  // Codes without a type give an empty text, not an error, whether they lie in a gap, above the
  // range or below 0.
  EXPECT_EQ(VlnColumnTypeName(14), "");
  EXPECT_EQ(VlnColumnTypeName(22), "");
  EXPECT_EQ(VlnColumnTypeName(-1), "");
}


// The fuzz target's corpus, replayed in every build; the hand-made seeds say
// by their names whether they hold a whole definition.
TEST(ColumnStreamFuzzCorpus, EveryInputReadsOrIsRefusedCleanly) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_column_stream")) {
    SCOPED_TRACE(entry.name);
    ++files;
    // Holds for every entry, whatever its name. Entries with neither prefix are checked by this
    // call alone.
    EXPECT_TRUE(column_stream_fuzz::RunOne(entry.bytes.data(), entry.bytes.size()));
    ThvMemoryStream s;
    s.WriteBuffer(entry.bytes.data(), static_cast<int32_t>(entry.bytes.size()));
    s.SetPosition(0);
    if (entry.name.rfind("ok_", 0) == 0) {
      EXPECT_NO_THROW(VlnReadColumnDef(s));
    }
    if (entry.name.rfind("bad_", 0) == 0) {
      EXPECT_THROW(VlnReadColumnDef(s), EVlnEngine);
    }
  }
  // With an empty corpus the loop would run no check at all and the test would still pass. The
  // lower bound makes that a failure.
  EXPECT_GE(files, 7);
}

}  // namespace
