// The argument frame: entries of every kind pushed and read back, the
// by-reference room of texts, arrays and their bounds, and the 20-entry
// bound.  Ownership faults (double frees, leaks) show under the sanitizers.
#include "language/scanner/UserStackBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pushes one entry of each scalar kind and pops them in reverse order, so the checks after the
// loop run from the last push back to the first.
TEST(UserStackBuilderTest, ScalarsCarryTypeFlagsAndNumber) {
  TUserStackBuilder frame;
  frame.NewFrame();
  ASSERT_EQ(frame.PushEmpty(), 0);
  ASSERT_EQ(frame.PushDouble(2.5), 0);
  ASSERT_EQ(frame.PushDoubleRef(7, -1.25), 0);
  ASSERT_EQ(frame.PushInt32(-2), 0);
  ASSERT_EQ(frame.PushInt64(INT64_MIN), 0);
  ASSERT_EQ(frame.PushInt64Ref(9, 1LL << 40), 0);
  ASSERT_EQ(frame.Count(), 6);

  struct Expect {
    int16_t type;
    uint8_t flags;
    // Flags 3 is has-value (1) plus by-reference (2); the empty entry has neither, and by-value
    // entries carry number 0.
    uint16_t number;
  } expected[] = {{0, 0, 0}, {3, 1, 0}, {3, 3, 7}, {16, 1, 0}, {20, 1, 0}, {20, 3, 9}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame.Entry(i)->Type, expected[i].type);
    EXPECT_EQ(frame.Entry(i)->Flags, expected[i].flags);
    EXPECT_EQ(frame.Entry(i)->Number, expected[i].number);
  }
  // Six entries occupy indexes 0 to 5, so index 6 is the first one outside.
  EXPECT_EQ(frame.Entry(6), nullptr);

  EXPECT_EQ(frame.TopNumber(), 9);
  TVlnVariant v;
  EXPECT_EQ(frame.PopNumberedVariant(v), 9);
  EXPECT_EQ(v.VType, ValueType::Integer);
  EXPECT_EQ(v.Num, 1LL << 40);
  EXPECT_EQ(static_cast<int64_t>(frame.PopValue()), INT64_MIN);
  // A 32-bit integer is sign-extended into the 8 bytes.
  EXPECT_EQ(static_cast<int64_t>(frame.PopValue()), -2);
  frame.PopVariant(v);
  EXPECT_EQ(v.VType, ValueType::Float);
  double d;
  // The variant keeps a float as its bit pattern in Num, so the bytes are copied into a double
  // instead of converting the integer.
  std::memcpy(&d, &v.Num, sizeof d);
  EXPECT_EQ(d, -1.25);
  const uint64_t bits = frame.PopValue();
  std::memcpy(&d, &bits, sizeof d);
  EXPECT_EQ(d, 2.5);
  frame.PopVariant(v);
  EXPECT_EQ(v.VType, ValueType::Null);
  EXPECT_EQ(frame.Count(), 0);
  // Popping an empty stack is harmless and yields zero; the frame itself stays allocated, which
  // lets the push below succeed without another NewFrame.
  EXPECT_EQ(frame.PopValue(), 0u);
  EXPECT_EQ(frame.TopNumber(), 0);
  // By reference is the kind of push, whatever the variable number.
  ASSERT_EQ(frame.PushDoubleRef(0, 1), 0);
  EXPECT_EQ(frame.Top()->Flags, 3);
}

TEST(UserStackBuilderTest, TextsHaveRoomAndAByReferenceTextRoomFor1024) {
  TUserStackBuilder frame;
  frame.NewFrame();
  ASSERT_EQ(frame.PushText(u"abc"), 0);
  // Three characters plus the terminator; a by-value text gets no spare room.
  EXPECT_EQ(frame.Top()->TextRoom, 4u);
  EXPECT_EQ(frame.Top()->Flags, 1);
  ASSERT_EQ(frame.PushTextRef(3, u"xyz"), 0);
  EXPECT_EQ(frame.Top()->TextRoom, kUserStackRefTextRoom);
  EXPECT_EQ(frame.Top()->Flags, 3);
  // The callee writes a longer text back into the buffer.
  const std::u16string longer(1000, u'\u00e4');
  std::copy(longer.begin(), longer.end(), frame.Top()->Text);
  // Index 1000 is still inside the room of 1024. The terminator ends the text there, since PopText
  // stops at the first zero.
  frame.Top()->Text[longer.size()] = 0;
  TVlnVariant v;
  EXPECT_EQ(frame.PopNumberedVariant(v), 3);
  EXPECT_EQ(v.VType, ValueType::String);
  EXPECT_EQ(v.Str, longer);
  ASSERT_EQ(frame.PushTextRef(4, std::u16string(2000, u'x')), 0);
  // 2000 characters need 2001 places with the terminator, which exceeds the minimum of 1024 and so
  // sets the room.
  EXPECT_EQ(frame.Top()->TextRoom, 2001u);
  // A buffer written without its terminator reads no further than its room.
  std::fill(frame.Top()->Text, frame.Top()->Text + 2001, u'y');
  // The terminator's place was overwritten too, so all 2001 characters come back and the read ends
  // at TextRoom.
  EXPECT_EQ(frame.PopText(), std::u16string(2001, u'y'));
  EXPECT_EQ(frame.PopText(), u"abc");
}

TEST(UserStackBuilderTest, ArraysAreCopiedAndReadBackWithTheirBounds) {
  TUserStackBuilder frame;
  frame.NewFrame();
  const double reals[] = {1.5, -2, 3e100};
  const int64_t ints[] = {INT64_MAX, 0, -5, 7};
  ASSERT_EQ(frame.PushDoubleArray(reals, 3), 0);
  ASSERT_EQ(frame.PushInt64ArrayRef(11, ints, 4), 0);
  // Has-value (1), by-reference (2) and owns-array (4) add up to 7.
  EXPECT_EQ(frame.Top()->Flags, 7);
  EXPECT_EQ(frame.Top()->ArrayCount(), 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.Top()->Array) % 8, 0u);
  std::vector<int32_t> bounds;
  // Four elements make 3 the highest index; k = 2 asks for three slots, of which just the first is
  // filled.
  EXPECT_EQ(frame.TopArrayBounds(bounds, 2), 3);
  EXPECT_EQ(bounds, (std::vector<int32_t>{3, 0, 0}));
  std::vector<int64_t> gotInts;
  EXPECT_EQ(frame.PopNumberedArray(gotInts), 11);
  EXPECT_EQ(gotInts, std::vector<int64_t>(std::begin(ints), std::end(ints)));
  // Wrong element type: nothing copied, the entry still popped.
  std::vector<int64_t> none{1};
  // A block of doubles is popped as 64-bit integers. The array of doubles pushed first still lies
  // beneath it and is read by the next pop, which shows that exactly one entry was removed.
  ASSERT_EQ(frame.PushDoubleArrayRef(2, reals, 3), 0);
  frame.PopArray(none);
  EXPECT_TRUE(none.empty());
  std::vector<double> gotReals;
  frame.PopArray(gotReals);
  EXPECT_EQ(gotReals, std::vector<double>(std::begin(reals), std::end(reals)));
  ASSERT_EQ(frame.PushInt64Array(nullptr, 0), 0);
  // An array with no elements has the highest index -1, the same answer as for the scalar pushed
  // next.
  EXPECT_EQ(frame.TopArrayBounds(bounds, 0), -1);
  ASSERT_EQ(frame.PushInt32(1), 0);
  EXPECT_EQ(frame.TopArrayBounds(bounds, 1), -1);
  EXPECT_EQ(bounds, (std::vector<int32_t>{0, 0}));
  // Left for Clear and the destructor to free.
  ASSERT_EQ(frame.PushTextRef(1, u"t"), 0);
  // The test ends with four entries still in use, among them a text and two array blocks, so the
  // destructor has both kinds of memory to release.
  ASSERT_EQ(frame.PushDoubleArray(reals, 3), 0);
}

TEST(UserStackBuilderTest, TwentyEntriesFitAndTheTwentyFirstIsRefused) {
  TUserStackBuilder frame;
  EXPECT_EQ(frame.PushInt32(1), -171) << "no frame yet";
  frame.NewFrame();
  for (int i = 0; i < kUserStackEntries; ++i) {
    // Even indexes push an empty array and odd ones a text, so the last entry, index 19, is the
    // text popped below.
    ASSERT_EQ(i % 2 ? frame.PushText(u"x") : frame.PushInt64Array(nullptr, 0), 0);
  }
  const int64_t one = 1;
  EXPECT_EQ(frame.PushEmpty(), -171);
  EXPECT_EQ(frame.PushDouble(1), -171);
  EXPECT_EQ(frame.PushDoubleRef(1, 1), -171);
  EXPECT_EQ(frame.PushInt32(1), -171);
  EXPECT_EQ(frame.PushInt64(1), -171);
  EXPECT_EQ(frame.PushInt64Ref(1, 1), -171);
  EXPECT_EQ(frame.PushDoubleArray(nullptr, 0), -171);
  EXPECT_EQ(frame.PushDoubleArrayRef(1, nullptr, 0), -171);
  EXPECT_EQ(frame.PushInt64Array(&one, 1), -171);
  EXPECT_EQ(frame.PushInt64ArrayRef(1, &one, 1), -171);
  EXPECT_EQ(frame.PushText(u"y"), -171);
  EXPECT_EQ(frame.PushTextRef(1, u"y"), -171);
  EXPECT_EQ(frame.Count(), kUserStackEntries);
  EXPECT_EQ(frame.PopText(), u"x");
  // One pop makes room for exactly one more push.
  EXPECT_EQ(frame.PushInt32(5), 0);
  // A new frame frees the old one and starts empty.
  frame.NewFrame();
  // The frame was full of texts and arrays when it was replaced, so both kinds were released on
  // the way.
  EXPECT_EQ(frame.Count(), 0);
  EXPECT_TRUE(frame.HasFrame());
  frame.Clear();
  EXPECT_FALSE(frame.HasFrame());
  // Clear gives up the block, which brings back the refusal seen before the first NewFrame.
  EXPECT_EQ(frame.PushEmpty(), -171);
}

}  // namespace
