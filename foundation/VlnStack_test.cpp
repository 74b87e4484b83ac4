#include "foundation/VlnStack.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VlnStack, BlocksComeBackInReverseOrder) {
  TVlnStack stack;
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(stack.TopSize(), 0u);
  int32_t four = 0x01020304;
  stack.Push(&four, 4);
  stack.PushString("Gr\xFC\xDF" "e");
  EXPECT_EQ(stack.TopSize(), 4u + 5u);
  EXPECT_EQ(stack.PopString(), "Gr\xFC\xDF" "e");
  int32_t back = 0;
  stack.Pop(&back, 4);
  EXPECT_EQ(back, four);
  EXPECT_TRUE(stack.IsEmpty());

  // The string block is a 32-bit little-endian length and the characters.
  stack.PushString("ab");
  uint8_t raw[6];
  stack.Pop(raw, 6);
  const uint8_t expected[6] = {2, 0, 0, 0, 'a', 'b'};
  EXPECT_EQ(std::memcmp(raw, expected, 6), 0);
  stack.PushString("");
  EXPECT_EQ(stack.PopString(), "");
}

TEST(VlnStack, UnwindToMarkFreesExactlyTheLaterBlocks) {
  TVlnStack stack;
  uint8_t b = 1;
  stack.Push(&b, 1);
  stack.Push(&b, 1);
  TVlnStackMark mark = stack.Mark();
  stack.Push(&b, 1);
  stack.PushString("x");
  stack.Push(nullptr, 0);
  stack.UnwindTo(mark);
  EXPECT_EQ(stack.Mark(), mark);
  stack.Drop();
  stack.Drop();
  EXPECT_TRUE(stack.IsEmpty());
  // A mark of an empty stack unwinds everything.
  TVlnStackMark empty = stack.Mark();
  stack.PushString("a");
  stack.PushString("b");
  stack.UnwindTo(empty);
  EXPECT_TRUE(stack.IsEmpty());
  stack.Drop();  // nothing to drop: no effect
}

TEST(VlnStack, PopOfAnotherSizeOrFromAnEmptyStackIsRefused) {
  TVlnStack stack;
  uint8_t target[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_THROW(stack.Pop(target, 4), EhvPreconditionFailed);
  EXPECT_THROW(stack.PopString(), EhvPreconditionFailed);
  int16_t two = 7;
  stack.Push(&two, 2);
  EXPECT_THROW(stack.Pop(target, 8), EhvPreconditionFailed);
  EXPECT_EQ(target[0], 9);
  EXPECT_EQ(stack.TopSize(), 2u);  // the block stays
  stack.Pop(target, 2);
  EXPECT_TRUE(stack.IsEmpty());
  // Blocks left on the stack are freed with it.
  stack.PushString("left behind");
}
