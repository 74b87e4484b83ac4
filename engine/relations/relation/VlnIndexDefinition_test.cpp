/*
 * Checks the field list compiler against a fake relation with five columns, without a coder in the
 * session. Each test first opens the relation at the level it needs, because the level decides
 * both the marker rule and the largest key. Successful texts are compared entry by entry with the
 * descriptor, and refused ones by return value, mostly together with the error kept in the
 * services.
 */
#include "engine/relations/relation/VlnIndexDefinition.h"

#include <gtest/gtest.h>

#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"

namespace {

class IndexDefinitionTest : public ::testing::Test {
 protected:
  // The level is set before the relation opens. The columns cover the cases the compiler tells
  // apart: two text types that take a width, a memo that cannot be part of a key, and a name with
  // a comma that has to be braced.
  void Open(int16_t level) {
    relation.level = level;
    relation.columnMakers = {
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 30); },
        [] { return std::make_unique<TVlnColumnDef>("Datum", kTypeDate, 0); },
        [] { return std::make_unique<TVlnColumnDef>("Notiz", kTypeMemo, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Ort, Land", kTypeWideString, 0, 10); },
        [] { return std::make_unique<TVlnColumnDef>("Nummer", kTypeLongInt, kFlagNullByte); },
    };
    ASSERT_EQ(relation.Open(0), 0);
  }
  TVlnServices services{1};
  FakeRelation relation{&services};
  TVlnKeyDescriptor d;
};

TEST_F(IndexDefinitionTest, FieldListsGiveOneEntryPerPart) {
  Open(5);
  struct Case {
    const char16_t* text;
    std::vector<std::array<int, 3>> entries;  // column word, length, type
  };
  // The sizes are asked of the relation because a column's size need not be its declared length:
  // the String of 30 takes 31 bytes.
  const int nameSize = relation.ColumnSize(1);
  const int wideSize = relation.ColumnSize(4);
  const int numberSize = relation.ColumnSize(5);
  const Case cases[] = {
      {u"Name", {{1, nameSize, kTypeString}}},
      {u"-Name:20, Datum", {{0x8001, 20, kTypeString}, {2, 4, kTypeDate}}},
      {u" + $2 ,-$5", {{2, 4, kTypeDate}, {0x8005, numberSize, kTypeLongInt}}},
      {u"${Ort, Land}:4, nummer", {{4, 4, kTypeWideString}, {5, numberSize, kTypeLongInt}}},
      // Widths outside 2..size and widths of other types keep the size.
      {u"Name:1, Name:99, Datum:2", {{1, nameSize, kTypeString}, {1, nameSize, kTypeString}, {2, 4, kTypeDate}}},
      {u"${Ort, Land}", {{4, wideSize, kTypeWideString}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(VlnIndexKeyDescriptor(relation, c.text, d), 0) << hvWideToAnsi(c.text);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(d.Column(static_cast<int>(i)), c.entries[i][0]) << hvWideToAnsi(c.text) << " part " << i;
      EXPECT_EQ(d.Length(static_cast<int>(i)), c.entries[i][1]) << hvWideToAnsi(c.text) << " part " << i;
      EXPECT_EQ(d.Type(static_cast<int>(i)), c.entries[i][2]) << hvWideToAnsi(c.text) << " part " << i;
    }
    // The entry behind the last part must be zero. As d is reused, "${Ort, Land}" would still show
    // column 1 here from the three-part case before it if the compiler did not clear first.
    EXPECT_EQ(d.Column(static_cast<int>(c.entries.size())), 0) << hvWideToAnsi(c.text);
  }
}

TEST_F(IndexDefinitionTest, BadDefinitionsAreRecordedAndClearTheDescriptor) {
  Open(5);
  struct Case {
    const char16_t* text;
    int error;
    const char* argument;
  };
  const Case cases[] = {
      {u"", 41, ""},
      {u"   ", 41, ""},
      {u"Unbekannt", 98, "Unbekannt"},
      {u"Name,", 98, "Name,"},
      {u"$0", 98, "$0"},
      {u"$6", 98, "$6"},
      {u"$x", 98, "$x"},
      {u"Name:abc", 98, "Name:abc"},
      {u"Notiz", 162, "Notiz"},
      {u"(Name + Datum)", 56, "@"},
      {u"(@ )", 98, "(@ )"},
      {u"(@Name + Datum)", 25, "Name + Datum"},
  };
  for (const Case& c : cases) {
    // A used entry is planted first, so the check for column 0 proves that the failure cleared it.
    d.SetEntry(0, 1, 1, 1);
    EXPECT_EQ(VlnIndexKeyDescriptor(relation, c.text, d), -c.error) << hvWideToAnsi(c.text);
    EXPECT_EQ(services.ErrorNumber(), -c.error) << hvWideToAnsi(c.text);
    EXPECT_EQ(hvWideToAnsi(services.ErrorArgument()), c.argument) << hvWideToAnsi(c.text);
    EXPECT_EQ(d.Column(0), 0) << hvWideToAnsi(c.text);
  }
}

TEST_F(IndexDefinitionTest, ExpressionsWithoutMarkerBelowLevel5AreStillRefusedAsInvalid) {
  Open(4);
  // Level 4 asks for no "@", so the text gets past the marker test and is refused with 25 for want
  // of a coder, not with 56.
  EXPECT_EQ(VlnIndexKeyDescriptor(relation, u"(Name + Datum)", d), -25);
}

TEST_F(IndexDefinitionTest, PartAndLengthLimits) {
  Open(5);
  std::u16string eleven = u"Datum";
  // Eleven parts in all: the plain form takes them, with the last at 0-based entry 10, and the
  // short form stops at its limit of ten.
  for (int i = 0; i < 10; ++i) eleven += u", Datum";
  EXPECT_EQ(VlnIndexKeyDescriptor(relation, eleven, d), 0);
  EXPECT_EQ(d.Column(10), 2);
  EXPECT_EQ(VlnIndexKeyDescriptorChecked(relation, eleven, d), -61);

  std::u16string many = u"Datum";
  // This makes 257 parts, one more than the descriptor has entries. The part limit is met inside
  // the loop, before the total length is looked at.
  for (int i = 0; i < 256; ++i) many += u", Datum";
  EXPECT_EQ(VlnIndexKeyDescriptor(relation, many, d), -61);
}

TEST_F(IndexDefinitionTest, KeyLongerThanTheLevelAllowsIsError11) {
  Open(3);
  // 17 x 31 bytes > 512 at level 3 (the plain form has room for the parts).
  std::u16string text = u"Name";
  // Seventeen parts make 527 bytes of key data.
  for (int i = 0; i < 16; ++i) text += u", Name";
  EXPECT_EQ(VlnIndexKeyDescriptor(relation, text, d), -11);
  EXPECT_EQ(services.ErrorArgument(), text);
}

}  // namespace
