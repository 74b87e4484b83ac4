#include "foundation/VlnBitArray.h"

#include <gtest/gtest.h>

TEST(VlnBitArray, FreshArrayAndBitLayout) {
  TVlnBitArray a(20, false);
  EXPECT_EQ(a.BitCount(), 20);
  EXPECT_EQ(a.ByteCount(), 3);
  EXPECT_EQ(a.CountSet(), 0);
  a.SetBit(0);
  a.SetBit(9);
  a.SetBit(19);
  EXPECT_EQ(a.Bytes()[0], 0x01);
  EXPECT_EQ(a.Bytes()[1], 0x02);
  EXPECT_EQ(a.Bytes()[2], 0x08);
  EXPECT_TRUE(a.GetBit(9));
  EXPECT_TRUE(a.IsSet(19));
  EXPECT_FALSE(a.GetBit(8));
  a.ClearBit(9);
  EXPECT_FALSE(a.GetBit(9));
  EXPECT_EQ(a.CountSet(), 2);
  // A fixed array takes no index at or beyond its bit count, nor a negative.
  a.SetBit(20);
  a.SetBit(-1);
  EXPECT_EQ(a.Bytes()[2], 0x08);
  EXPECT_EQ(a.ByteCount(), 3);
  EXPECT_FALSE(a.GetBit(24));
  EXPECT_FALSE(a.GetBit(-3));
  a.ClearAll();
  EXPECT_EQ(a.CountSet(), 0);
}

TEST(VlnBitArray, Growth) {
  TVlnBitArray a(8, true);
  a.SetBit(3);
  a.SetBit(24);
  EXPECT_EQ(a.ByteCount(), 4);
  EXPECT_EQ(a.BitCount(), 32);
  for (int i = 8; i < 32; ++i) EXPECT_EQ(a.GetBit(i), i == 24) << i;
  EXPECT_TRUE(a.GetBit(3));

  TVlnBitArray b(8, true);
  b.SetBit(9);
  EXPECT_EQ(b.ByteCount(), 2);
  EXPECT_EQ(b.BitCount(), 16);
  // Clearing a bit beyond the end grows too.
  TVlnBitArray c(0, true);
  c.ClearBit(100);
  EXPECT_EQ(c.ByteCount(), 13);
  EXPECT_EQ(c.CountSet(), 0);
}

TEST(VlnBitArray, SetAllLeavesTheBitsPastTheCountClear) {
  TVlnBitArray a(10, false);
  a.SetAll();
  EXPECT_EQ(a.Bytes()[0], 0xFF);
  EXPECT_EQ(a.Bytes()[1], 3);
  EXPECT_EQ(a.CountSet(), 10);
  TVlnBitArray b(16, false);
  b.SetAll();
  EXPECT_EQ(b.CountSet(), 16);
}

TEST(VlnBitArray, ViewOverCallersBytes) {
  uint8_t bytes[3] = {0, 0, 0xF0};
  {
    auto v = TVlnBitArray::CreateFrom(17, bytes);
    EXPECT_EQ(v->BitCount(), 18);
    EXPECT_EQ(v->ByteCount(), 3);
    EXPECT_TRUE(v->Borrowed());
    EXPECT_FALSE(v->Growable());
    v->SetBit(17);
    v->SetBit(18);  // beyond the view's bits: not taken
    v->SetBit(1000);
    EXPECT_EQ(v->ByteCount(), 3);
    EXPECT_TRUE(v->GetBit(23));  // the byte is there
    v->SetAll();
  }
  // The destructor leaves the bytes alone.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0x03);  // bits past the view's count are cleared
}

TEST(VlnBitArray, CombinationsWorkOverTheSmallerByteCount) {
  struct Case {
    void (*op)(TVlnBitArray&, const TVlnBitArray&);
    uint8_t first;
  } cases[] = {
      {VlnBitArrayAnd, 0x0C & 0x0A},
      {VlnBitArrayOr, 0x0C | 0x0A},
      {VlnBitArrayAndNot, 0x0C & ~0x0A},
      {VlnBitArrayCopy, 0x0A},
  };
  for (const Case& c : cases) {
    TVlnBitArray wide(16, false), narrow(8, false);
    wide.Bytes()[0] = 0x0C;
    wide.Bytes()[1] = 0x55;
    narrow.Bytes()[0] = 0x0A;
    c.op(wide, narrow);
    EXPECT_EQ(wide.Bytes()[0], c.first);
    EXPECT_EQ(wide.Bytes()[1], 0x55);
    EXPECT_EQ(narrow.Bytes()[0], 0x0A);
  }
  TVlnBitArray narrow(8, false), wide(16, false);
  wide.SetAll();
  VlnBitArrayOr(narrow, wide);
  EXPECT_EQ(narrow.Bytes()[0], 0xFF);
  EXPECT_EQ(narrow.ByteCount(), 1);
}

TEST(VlnBitArray, GlobalSlots) {
  TVlnBitArray a(12, true);
  a.SetBit(1);
  a.SetBit(11);
  a.StoreSlot(17);  // slot 1
  a.ClearAll();
  a.SetBit(5);
  a.StoreSlot(2);
  a.ClearAll();

  TVlnBitArray b(12, false);
  b.LoadSlot(1);
  EXPECT_TRUE(b.GetBit(1));
  EXPECT_TRUE(b.GetBit(11));
  EXPECT_EQ(b.CountSet(), 2);
  b.LoadSlot(2);
  EXPECT_EQ(b.CountSet(), 1);
  EXPECT_TRUE(b.GetBit(5));
  // The slot holds a copy: changing the array later does not reach it.
  a.SetAll();
  b.LoadSlot(1);
  EXPECT_EQ(b.CountSet(), 2);
  // Storing again frees and replaces the slot's array.
  TVlnBitArray c(4, false);
  c.SetBit(0);
  c.StoreSlot(-15);  // slot 1 too
  TVlnBitArray d(16, false);
  d.SetAll();
  d.LoadSlot(1);
  EXPECT_EQ(d.Bytes()[0], 0x01);  // copied over the smaller byte count
  EXPECT_EQ(d.Bytes()[1], 0xFF);
  // A slot that was never stored leaves the array as it is.
  d.LoadSlot(9);
  EXPECT_EQ(d.Bytes()[0], 0x01);
}
