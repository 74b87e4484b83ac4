/*
 * Pins down how a relation names, classifies and numbers its indexes at levels 5, 3 and 1, and how
 * it prints and checks key descriptors. The naming tests use three relations over the same path
 * that differ only in level, so one table of cases shows the effect of the level side by side. The
 * descriptor tests open a relation with three columns and refer to them by number, counted from 1
 * in the order of the column makers.
 */
#include <gtest/gtest.h>

#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"

namespace {

// The services object is declared first, so it is built before the relations that receive its
// address and destroyed after them.
struct Relations {
  TVlnServices services{1};
  FakeRelation at5{&services, "dir/Kundenverwaltung.dat"};
  FakeRelation at3{&services, "dir/Kundenverwaltung.dat"};
  FakeRelation at1{&services, "dir/Kundenverwaltung.dat"};
  Relations() {
    at5.level = 5;
    at3.level = 3;
    at1.level = 1;
  }
};

TEST(RelationIndexNames, SystemIndexNamesPerLevel) {
  Relations r;
  struct Case {
    int number;
    const char* at5;
    const char* at3;
    const char* at1;
  };
  // Level 5 uses fixed sys_ names, level 3 the base name of the data file plus an extension, and
  // level 1 the same with the base cut to eight characters, as in Kundenve.
  const Case cases[] = {
      {1, "sys_In1", "Kundenverwaltung.in1", "Kundenve.in1"},
      {9, "sys_In9", "Kundenverwaltung.in9", "Kundenve.in9"},
      {-1, "sys_Inr", "Kundenverwaltung.inr", "Kundenve.inr"},
      {-2, "sys_Id", "Kundenverwaltung.id", "Kundenve.id"},
      {-3, "sys_Primary", "Kundenverwaltung", "Kundenve"},
      {10, "unchanged", "Kundenverwaltung", "Kundenve"},
  };
  for (const Case& c : cases) {
    // n5 starts with a marker because number 10 must leave the string alone at level 5, while
    // levels 3 and 1 fill in the bare base name.
    std::string n5 = "unchanged", n3, n1;
    r.at5.IndexFileName(c.number, n5);
    r.at3.IndexFileName(c.number, n3);
    r.at1.IndexFileName(c.number, n1);
    EXPECT_EQ(n5, c.at5) << c.number;
    EXPECT_EQ(n3, c.at3) << c.number;
    EXPECT_EQ(n1, c.at1) << c.number;
    if (c.number != 10) {
      EXPECT_EQ(r.at5.IndexNoOfName(n5), c.number) << n5;
      // At level 3 the name for -3 carries no extension, so the way back from it is asked for at
      // level 5 only.
      if (c.number != -3) {
        EXPECT_EQ(r.at3.IndexNoOfName(n3), c.number) << n3;
      }
    }
  }
  EXPECT_EQ(r.at5.IndexNoOfName("SYS_INR"), -1);
  // Two digits are too many for a system number here, although ClassifyFileName puts the same name
  // in class 3.
  EXPECT_EQ(r.at5.IndexNoOfName("sys_In12"), -9999);
  EXPECT_EQ(r.at5.IndexNoOfName("Name"), -9999);
  EXPECT_EQ(r.at3.IndexNoOfName("x.ind"), -9999);
}

TEST(RelationIndexNames, NameKinds) {
  Relations r;
  struct Case {
    const char* name;
    int at5;
    int at3;
  };
  // At level 5 system names ignore case but the tmp prefix does not: tmp001 gives 2, Tmp001 gives
  // 1. At level 3 the extension decides, and the names without a dot give 1.
  const Case cases[] = {
      {"sys_Primary", 4, 1},  {"sys_In12", 3, 1},  {"SyS_iNr", 3, 1}, {"sys_Id", 3, 1},
      {"sys_In0", 4, 1},      {"sys_Other", 4, 1}, {"tmp001", 2, 1},  {"Tmp001", 1, 1},
      {"Name", 1, 1},         {"x.ind", 0, 1},     {"x.$$i", 0, 1},   {"x.$03", 0, 2},
      {"x.INR", 0, 3},        {"x.id", 0, 3},      {"x.in7", 0, 3},   {"x.in0", 0, 0},
      {"x.dat", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.at5.ClassifyFileName(c.name), c.at5) << c.name;
    EXPECT_EQ(r.at3.ClassifyFileName(c.name), c.at3) << c.name;
  }
}

TEST(RelationIndexNames, NumbersResolveAfterTheHighestSystemSlot) {
  Relations r;
  EXPECT_EQ(r.at5.ResolveIndexNo(1), 0) << "no system indexes";
  // 255 is the answer for no slot.
  EXPECT_EQ(r.at5.ResolveIndexNo(0), 255);
  r.at5.InrSlot = 0;
  r.at5.IdSlot = 1;
  // The highest system slot is 1, so the first ordinary index sits in slot 2.
  EXPECT_EQ(r.at5.ResolveIndexNo(1), 2);
  EXPECT_EQ(r.at5.ResolveIndexNo(-1), 0);
  EXPECT_EQ(r.at5.ResolveIndexNo(-2), 1);
  EXPECT_EQ(r.at5.ResolveIndexNo(-3), 255);
}

TEST(RelationIndexNames, TemporaryNamesAndLimits) {
  Relations r;
  EXPECT_EQ(r.at5.TempIndexName(7), "tmp007");
  EXPECT_EQ(r.at5.TempIndexNumber("tmp042"), 42);
  r.at3.Open(0);
  // Level 3 builds the name from the data file's base name and two digits, level 5 from tmp and
  // three.
  EXPECT_EQ(r.at3.TempIndexName(3), "Kundenverwaltung.$03");
  EXPECT_EQ(r.at3.TempIndexNumber("Kundenverwaltung.$03"), 3);
  EXPECT_EQ(r.at5.MaxKeyParts(), 256);
  EXPECT_EQ(r.at3.MaxKeyParts(), 10);
  EXPECT_EQ(r.at5.MaxKeyLength(), 32767);
  EXPECT_EQ(r.at3.MaxKeyLength(), 512);
  EXPECT_EQ(r.at5.MaxNameLength(), 255);
  EXPECT_EQ(r.at3.MaxNameLength(), 40);
}

class DescriptorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relation.columnMakers = {
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 2000); },
        [] { return std::make_unique<TVlnColumnDef>("Datum", kTypeDate, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Ort", kTypeWideString, 0, 10); },
    };
    ASSERT_EQ(relation.Open(0), 0);
  }
  TVlnServices services{1};
  FakeRelation relation{&services};
};

TEST_F(DescriptorTextTest, FormsOfTheDefinitionText) {
  TVlnKeyDescriptor d;
  d.SetEntry(0, 1 | kVlnKeyDescending, 1235, kTypeString);
  d.SetEntry(1, 2, 4, kTypeDate);
  d.SetEntry(2, 3, 10, kTypeWideString);
  // The relation has no column 9, so this entry must come out as a question mark in every form.
  d.SetEntry(3, 9, 4, kTypeDate);
  struct Case {
    bool byName, byNumber;
    int lengthMode;
    const char16_t* text;
  };
  // Length mode 0 prints no lengths, 1 prints them for the text parts and 2 for the others too.
  // The wide part of 10 bytes shows 4, which is (10 - 2) / 2.
  const Case cases[] = {
      {true, false, 1, u"-Name:123, Datum, Ort:4, ?"},
      {true, false, 0, u"-Name, Datum, Ort, ?"},
      {false, true, 2, u"-$1:123, $2:4, $3:4, ?:4"},
      {true, true, 0, u"-1, 2, 3, ?"},
      {false, false, 0, u"-${Name}, ${Datum}, ${Ort}, ?"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    relation.KeyDescriptorToText(d, c.byName, c.byNumber, c.lengthMode, text);
    EXPECT_EQ(text, c.text) << hvWideToAnsi(c.text);
  }
}

TEST_F(DescriptorTextTest, DescriptorChecks) {
  TVlnKeyDescriptor d;
  EXPECT_FALSE(relation.CheckKeyDescriptor(d)) << "empty";
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"Name:30, -Datum", d), 0);
  EXPECT_TRUE(relation.CheckKeyDescriptor(d));
  // Each copy from here on spoils one property of the second entry, so a refusal can only come
  // from that property.
  TVlnKeyDescriptor wrongType = d;
  wrongType.SetEntry(1, 2, 4, kTypeLongInt);
  EXPECT_FALSE(relation.CheckKeyDescriptor(wrongType));
  TVlnKeyDescriptor wrongSize = d;
  wrongSize.SetEntry(1, 2, 3, kTypeDate);
  EXPECT_FALSE(relation.CheckKeyDescriptor(wrongSize));
  TVlnKeyDescriptor noColumn = d;
  noColumn.SetEntry(1, 4, 4, kTypeDate);
  EXPECT_FALSE(relation.CheckKeyDescriptor(noColumn));
  TVlnKeyDescriptor memo = d;
  memo.SetEntry(1, 2, 4, kTypeMemo);
  EXPECT_FALSE(relation.CheckKeyDescriptor(memo));
  TVlnKeyDescriptor linked = d;
  linked.SetEntry(1, 2, 4, kKeyTypeLinkedRecord);
  EXPECT_TRUE(relation.CheckKeyDescriptor(linked)) << "key type 25 skips the type test";
}

}  // namespace
