/*
 * Checks the table set, slot list and key descriptor functions against fixed layouts and edge
 * values. Two helpers turn element lists into sets and back through VlnSetInclude and
 * VlnSetContains, so the first test compares raw bytes to pin the layout without relying on that
 * pair agreeing with each other. The others work mostly at the borders: elements 0, 1, 254 and
 * 255, elements beyond the range, full and empty lists, and the first and last descriptor entries.
 */
#include "engine/session/VlnTableSet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

TVlnTableSet SetOf(std::initializer_list<int> elements) {
  TVlnTableSet s;
  for (int e : elements) VlnSetInclude(s, e);
  return s;
}

// Goes over the whole 0..255 rather than the table slots, so a stray 0 or 255 shows up in the
// comparison.
std::vector<int> Elements(const TVlnTableSet& s) {
  std::vector<int> out;
  for (int e = 0; e < 256; ++e)
    if (VlnSetContains(s, e)) out.push_back(e);
  return out;
}

TEST(VlnTableSet, BitLayoutIsSlotModEightOfByteSlotDivEight) {
  TVlnTableSet s = SetOf({0, 1, 9, 254, 255});
  EXPECT_EQ(s.bits[0], 0x03);
  EXPECT_EQ(s.bits[1], 0x02);
  // 254 and 255 are bits 6 and 7 of byte 31: 0x40 + 0x80.
  EXPECT_EQ(s.bits[31], 0xC0);
  for (int i = 2; i < 31; ++i) EXPECT_EQ(s.bits[i], 0) << i;
}

TEST(VlnTableSet, ElementsOutsideTheSetRangeAreIgnored) {
  TVlnTableSet s;
  for (int e : {256, 300, -1, 65535}) {
    VlnSetInclude(s, e);
    EXPECT_FALSE(VlnSetContains(s, e)) << e;
  }
  EXPECT_TRUE(VlnSetIsEmpty(s));
  TVlnTableSet single;
  VlnSetSingle(300, single);
  EXPECT_TRUE(VlnSetIsEmpty(single));
  TVlnTableSet full;
  VlnSetFull(full);
  TVlnTableSet copy = full;
  VlnSetExclude(copy, 300);
  EXPECT_EQ(copy, full);
}

TEST(VlnTableSet, BoundsOfEveryElementaryOperation) {
  for (int e : {0, 1, 254, 255}) {
    TVlnTableSet s;
    VlnSetInclude(s, e);
    EXPECT_EQ(Elements(s), std::vector<int>{e}) << e;
    TVlnTableSet with;
    VlnSetWith(SetOf({7}), e, with);
    EXPECT_TRUE(VlnSetContains(with, e) && VlnSetContains(with, 7)) << e;
    TVlnTableSet single;
    VlnSetSingle(e, single);
    EXPECT_EQ(single, s) << e;
    VlnSetExclude(s, e);
    EXPECT_TRUE(VlnSetIsEmpty(s)) << e;
  }
}

TEST(VlnTableSet, FullAndComplementCoverOnlyTheTableSlots) {
  TVlnTableSet full;
  VlnSetFull(full);
  EXPECT_FALSE(VlnSetContains(full, 0));
  EXPECT_TRUE(VlnSetContains(full, 1));
  EXPECT_TRUE(VlnSetContains(full, 254));
  EXPECT_FALSE(VlnSetContains(full, 255));
  EXPECT_EQ(Elements(full).size(), 254u);

  TVlnTableSet complement;
  // The input takes away 1, 100 and 254, leaving 2 to 253 without 100; 0 and 255 are never in a
  // complement.
  VlnSetComplement(SetOf({0, 1, 100, 254, 255}), complement);
  std::vector<int> expected;
  for (int e = 2; e <= 253; ++e)
    if (e != 100) expected.push_back(e);
  EXPECT_EQ(Elements(complement), expected);

  TVlnTableSet ofEmpty;
  VlnSetComplement(TVlnTableSet{}, ofEmpty);
  EXPECT_EQ(ofEmpty, full);
}

TEST(VlnTableSet, SetAlgebra) {
  const TVlnTableSet a = SetOf({0, 3, 200});
  const TVlnTableSet b = SetOf({3, 4, 255});

  TVlnTableSet u = a;
  VlnSetUnion(u, b);
  EXPECT_EQ(Elements(u), (std::vector<int>{0, 3, 4, 200, 255}));
  TVlnTableSet u2;
  VlnSetUnionOf(a, b, u2);
  EXPECT_EQ(u2, u);

  TVlnTableSet d = a;
  VlnSetDifference(d, b);
  EXPECT_EQ(Elements(d), (std::vector<int>{0, 200}));

  EXPECT_TRUE(VlnSetIsSubset(SetOf({3}), a));
  EXPECT_TRUE(VlnSetIsSubset(TVlnTableSet{}, a));
  EXPECT_TRUE(VlnSetIsSubset(a, a));
  EXPECT_FALSE(VlnSetIsSubset(a, b));
  // Both elements share byte 31 (0x80 against 0x40), so the bits must be compared, not just which
  // bytes are in use.
  EXPECT_FALSE(VlnSetIsSubset(SetOf({255}), SetOf({254})));

  TVlnTableSet c = a;
  VlnSetClear(c);
  EXPECT_TRUE(VlnSetIsEmpty(c));
  EXPECT_FALSE(VlnSetIsEmpty(SetOf({0})));
}

TEST(VlnTableSet, ToListGivesTableSlotsInOrder) {
  TVlnSlotList list;
  // Old content that is not -1, so the end mark at index 3 must have been written by the call.
  list.fill(77);
  VlnSetToList(SetOf({0, 254, 5, 1, 255}), list);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 5);
  EXPECT_EQ(list[2], 254);
  EXPECT_EQ(list[3], -1);  // 0 and 255 are no table slots

  TVlnTableSet full;
  VlnSetFull(full);
  VlnSetToList(full, list);
  for (int i = 0; i < kVlnMaxSlotListEntries; ++i) EXPECT_EQ(list[i], i + 1);  // no room for, and no, terminator

  // The list still holds 1 to 254 here, so the -1 proves that an empty set writes the mark at
  // index 0.
  VlnSetToList(TVlnTableSet{}, list);
  EXPECT_EQ(list[0], -1);
}

TEST(VlnTableSet, SearchesInSlotLists) {
  TVlnSlotList list;
  list.fill(0);
  list[0] = 9;
  list[1] = 4;
  list[2] = 254;
  list[3] = -1;
  list[4] = 3;  // behind the end: not part of the list

  EXPECT_EQ(VlnSetFirstOfList(list, SetOf({4, 254})), 4);
  EXPECT_EQ(VlnSetFirstOfList(list, SetOf({254})), 254);
  EXPECT_EQ(VlnSetFirstOfList(list, SetOf({3})), 0);
  EXPECT_EQ(VlnSetFirstOfList(list, TVlnTableSet{}), 0);

  EXPECT_EQ(VlnSlotListIndexOf(list, 9), 0);
  EXPECT_EQ(VlnSlotListIndexOf(list, 254), 2);
  EXPECT_EQ(VlnSlotListIndexOf(list, 3), -1);
  EXPECT_EQ(VlnSlotListIndexOf(list, 1), -1);

  // Without an end mark the searches stop at the array's end; slot 254 sits at the last index,
  // 253.
  TVlnSlotList full;
  for (int i = 0; i < kVlnMaxSlotListEntries; ++i) full[i] = static_cast<int16_t>(i + 1);
  EXPECT_EQ(VlnSlotListIndexOf(full, 254), 253);
  EXPECT_EQ(VlnSetFirstOfList(full, SetOf({254})), 254);
}

TEST(VlnKeyDescriptor, EntriesAreFiveLittleEndianBytes) {
  TVlnKeyDescriptor d;
  // Column 3 with the descending bit: 0x8003 is stored as 0x03, 0x80.
  d.SetEntry(0, 0x8003, 0x0104, 18);
  d.SetEntry(255, 0xFFFF, 260, 1);
  EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin(), d.bytes.begin() + 5), (std::vector<uint8_t>{0x03, 0x80, 0x04, 0x01, 18}));
  EXPECT_EQ(d.Column(255), 0xFFFF);
  EXPECT_EQ(d.Length(255), 260);
  EXPECT_EQ(d.Type(255), 1);
  // Entry 255 begins at 255 * 5 = 1275.
  EXPECT_EQ(d.bytes[1275], 0xFF);
  EXPECT_EQ(sizeof(TVlnKeyDescriptor), 1280u);
  EXPECT_EQ(sizeof(TVlnShortKeyDescriptor), 50u);
}

TEST(VlnKeyDescriptor, ClearAndCopyShortForm) {
  TVlnKeyDescriptor d;
  d.bytes.fill(0xAA);
  VlnClearKeyDescriptor(d);
  EXPECT_EQ(d, TVlnKeyDescriptor{});

  TVlnShortKeyDescriptor s;
  s.bytes.fill(0xBB);
  VlnClearShortKeyDescriptor(s);
  EXPECT_EQ(s, TVlnShortKeyDescriptor{});

  // Distinct nonzero values, so a byte that was missed or misplaced differs from what is expected.
  for (int i = 0; i < 50; ++i) s.bytes[i] = static_cast<uint8_t>(i + 1);
  d.bytes.fill(0xCC);
  VlnCopyShortKeyDescriptor(d, s);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(d.bytes[i], i + 1) << i;
  for (int i = 50; i < 1280; ++i) ASSERT_EQ(d.bytes[i], 0) << i;
  EXPECT_EQ(d.Column(9), s.Column(9));
  // Entry 10 begins at byte 50, the first one after the short form.
  EXPECT_EQ(d.Column(10), 0);
}

}  // namespace
