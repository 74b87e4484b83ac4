/*
 * Checks the variant's setters, copies and conversions for the type codes in use, then the growth
 * and slot reuse of the stack. Most tests take a sample from Make, apply one operation and compare
 * fields directly or through SameValue. The samples are fixed, so the expected texts and byte
 * layouts further down depend on the numbers in Make. Many cases start from a value of another
 * type, to show that its payload is really gone afterwards.
 */
#include "foundation/VlnVariant.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/VlnCommon.h"
#include "foundation/hvMemory.h"

namespace {

// The interface is abstract because of its pure destructor; deriving from it is enough to get a
// class that can be created.
struct TestOle : IVlnOleObject {};

// Follows the nodes and ignores Ref, so a wrong count does not hide or change the items read.
std::vector<int32_t> ListOf(const TVlnVariant& v) {
  std::vector<int32_t> out;
  for (const TVlnIntListNode* n = v.ListFirst; n; n = n->Next) out.push_back(n->Value);
  return out;
}

// Builds the same value on each call for a given code, except for OLE objects, where each call
// creates a new object. Codes without a case give an empty value.
TVlnVariant Make(uint16_t type) {
  TVlnVariant v;
  switch (type) {
    case ValueType::Integer: VlnVarSetInt64(v, false, -42); break;
    case ValueType::Float: VlnVarSetFloat(v, false, ValueType::Float, 2.5); break;
    case ValueType::String: VlnVarSetString(v, u"Gr\u00FC\u00DFe", false); break;
    // 10:20:30.005 is 37230005 milliseconds, at 10000 ticks each.
    case ValueType::Time: VlnVarSetTime(v, 372300050000); break;
    case ValueType::Date: VlnVarSetDate(v, 733857); break;
    case ValueType::TimeStamp: VlnVarSetTimeStamp(v, TVlnTimeStamp{VlnPackDate(2009, 3, 25), 37230005}); break;
    case ValueType::Object: VlnVarSetOrdinal(v, ValueType::Object, 12, false); break;
    case ValueType::OleObject: VlnVarSetOleObject(v, std::make_shared<TestOle>(), false); break;
    case ValueType::IntList:
      for (int32_t i : {3, 1, 4}) VlnVarAppendListItem(v, i);
      break;
    case ValueType::Bytes: {
      // An odd number of bytes, so the last unit is only half used.
      const uint8_t b[3] = {0x41, 0x42, 0x43};
      VlnVarSetBytes(v, b, 3, false);
      break;
    }
    // There is no setter for this type; the new value has no payload to release, so writing the
    // code is enough.
    case ValueType::Placeholder: v.VType = ValueType::Placeholder; break;
    case ValueType::Null: VlnVarSetNull(v); break;
    case 1234: VlnVarSetOrdinal(v, 1234, 77, false); break;
    default: break;
  }
  return v;
}

// Codes 0 to 9 stand at their own index, which the container test uses when it picks elements 3
// and 9. 1234 represents the class ids.
const uint16_t kAllTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 254, 255, 1234};

// Lists are compared by content and OLE objects by identity. Ref counts only for the types that
// store something in it: for a time, say, a setter may leave an old Ref behind.
bool SameValue(const TVlnVariant& a, const TVlnVariant& b) {
  return a.VType == b.VType && a.Str == b.Str && a.Intf == b.Intf && a.Num == b.Num && ListOf(a) == ListOf(b) &&
         (a.VType == ValueType::None || a.VType == ValueType::Null || a.VType == ValueType::Placeholder ||
          a.VType == ValueType::Integer || a.VType == ValueType::Float || a.VType == ValueType::String ||
          a.VType == ValueType::Time || a.VType == ValueType::Date || a.VType == ValueType::Bytes ||
          a.VType == ValueType::OleObject || a.Ref == b.Ref);
}

}  // namespace

// One value passes through the types in turn, so the checks also show that the previous payload
// was dropped.
TEST(VlnVariant, SettersAndNullFlags) {
  TVlnVariant v;
  EXPECT_TRUE(VlnVarIsEmpty(v));
  VlnVarSetInt64(v, false, 5);
  EXPECT_EQ(v.VType, 1);
  EXPECT_EQ(v.Num, 5);
  VlnVarSetFloat(v, false, ValueType::Float, 0.5);
  EXPECT_EQ(v.VType, 2);
  EXPECT_EQ(v.Num, std::bit_cast<int64_t>(0.5));
  VlnVarSetString(v, u"abc", false);
  EXPECT_EQ(v.VType, 3);
  // The bits of 0.5 were in Num just before.
  EXPECT_EQ(v.Num, 0);
  VlnVarSetTimeStamp(v, TVlnTimeStamp{545, 1000});
  EXPECT_EQ(v.VType, 6);
  EXPECT_EQ(v.Ref, 545);
  EXPECT_EQ(v.Num, 1000);
  EXPECT_TRUE(v.Str.empty());
  // The highest handle must survive being stored in the signed Ref.
  VlnVarSetOrdinal(v, 1000, 0xFFFFFFFFu, false);
  EXPECT_EQ(v.VType, 1000);
  EXPECT_EQ(static_cast<uint32_t>(v.Ref), 0xFFFFFFFFu);

  // Every setter with a null flag gives null and releases the payload.
  auto shared = std::make_shared<TestOle>();
  VlnVarSetOleObject(v, shared, false);
  // One reference is the local pointer, the other the value's.
  EXPECT_EQ(shared.use_count(), 2);
  VlnVarSetString(v, u"x", true);
  EXPECT_TRUE(VlnVarIsNull(v));
  // Setting null has to let go of the object, although the call was for a string.
  EXPECT_EQ(shared.use_count(), 1);
  for (auto set : std::vector<void (*)(TVlnVariant&)>{
           [](TVlnVariant& x) { VlnVarSetInt64(x, true, 1); },
           [](TVlnVariant& x) { VlnVarSetFloat(x, true, 2, 1.0); },
           [](TVlnVariant& x) { VlnVarSetOrdinal(x, 7, 1, true); },
           [](TVlnVariant& x) { VlnVarSetOleObject(x, std::make_shared<TestOle>(), true); },
           [](TVlnVariant& x) { EXPECT_EQ(VlnVarSetBytes(x, "ab", 2, true), 0); },
           [](TVlnVariant& x) { VlnVarSetTaggedBytes(x, u"ab", 1, 4, true); },
       }) {
    // Starts with text, so an empty Str afterwards proves that the null path released it.
    TVlnVariant w = Make(ValueType::String);
    set(w);
    EXPECT_EQ(w.VType, ValueType::Null);
    EXPECT_TRUE(w.Str.empty());
    EXPECT_EQ(w.Num, 0);
  }
  VlnVarClear(v);
  EXPECT_TRUE(VlnVarIsEmpty(v));
  EXPECT_EQ(v.Num, 0);
}

TEST(VlnVariant, TemporalSettersKeepTheirOwnType) {
  TVlnVariant v;
  VlnVarSetTime(v, 10);
  // A marker: a Release during the next call would set it to 0.
  v.Ref = 99;  // untouched when the type stays
  VlnVarSetTime(v, 20);
  EXPECT_EQ(v.VType, ValueType::Time);
  EXPECT_EQ(v.Num, 20);
  EXPECT_EQ(v.Ref, 99);
  VlnVarSetString(v, u"text", false);
  VlnVarSetTime(v, 30);
  EXPECT_EQ(v.VType, ValueType::Time);
  EXPECT_TRUE(v.Str.empty());
  // A type change through a temporal setter has to free the nodes as well.
  TVlnVariant list = Make(ValueType::IntList);
  VlnVarSetDate(list, 5);
  EXPECT_EQ(list.ListFirst, nullptr);
  EXPECT_EQ(list.VType, ValueType::Date);
}

TEST(VlnVariant, ByteStrings) {
  TVlnVariant v;
  const uint8_t three[3] = {0x01, 0x02, 0x03};
  EXPECT_EQ(VlnVarSetBytes(v, three, 3, false), 3);
  EXPECT_EQ(v.VType, ValueType::Bytes);
  EXPECT_EQ(v.Num, 3);
  ASSERT_EQ(v.Str.size(), 2u);
  // The first byte is the low one, so 01 02 reads as 0x0201; the third byte stands alone with a
  // high byte of 0.
  EXPECT_EQ(v.Str[0], 0x0201);
  EXPECT_EQ(v.Str[1], 0x0003);
  // Byte strings have no text form.
  EXPECT_EQ(VlnVarToStr(v), "");
  const uint8_t four[4] = {0xFF, 0x00, 0x10, 0x20};
  VlnVarSetBytes(v, four, 4, false);
  EXPECT_EQ(v.Str, std::u16string({0x00FF, 0x2010}));
  // The null pointer is allowed because a count of 0 reads no bytes.
  EXPECT_EQ(VlnVarSetBytes(v, nullptr, 0, false), 0);
  EXPECT_TRUE(v.Str.empty());
  // Taken from a string value: the string is replaced.
  TVlnVariant s = Make(ValueType::String);
  VlnVarSetBytes(s, three, 3, false);
  EXPECT_EQ(s.Str.size(), 2u);

  // Three data bytes in two units, and the tag adds one unit in front: 3 + 2 gives 5.
  EXPECT_EQ(VlnVarSetTaggedBytes(v, std::u16string({0x4241, 0x0043}), 0x0007, 3, false), 5);
  EXPECT_EQ(v.VType, ValueType::Bytes);
  EXPECT_EQ(v.Num, 5);
  EXPECT_EQ(v.Str, std::u16string({0x0007, 0x4241, 0x0043}));
}

TEST(VlnVariant, CountedStrings) {
  // Two bytes of count and three units of two bytes.
  uint8_t buf[8];
  ThvMemory::WriteWord(buf, 0, 3);
  ThvMemory::WriteWord(buf, 2, u'a');
  ThvMemory::WriteWord(buf, 4, 0x00FC);
  ThvMemory::WriteWord(buf, 6, 0x20AC);
  TVlnVariant v = Make(ValueType::Integer);
  VlnVarSetCounted(v, buf);
  EXPECT_EQ(v.VType, ValueType::String);
  // The units are taken over as they are, with no code page conversion.
  EXPECT_EQ(v.Str, u"a\u00FC\u20AC");
  EXPECT_EQ(v.Num, 0);
}

TEST(VlnVariant, Defaults) {
  struct Case {
    uint16_t code;
    uint16_t type;
  } cases[] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},     {4, 4},       {5, 5},       {6, 6},
               {7, 7},   {8, 8},   {11, 11}, {254, 1},   {255, 255},   {1000, 1000}, {65535, 65535}};
  for (const Case& c : cases) {
    // A list with additional text, a mix no setter produces, so that several payload fields must
    // be emptied at once.
    TVlnVariant v = Make(ValueType::IntList);
    v.Str = u"leftover";
    VlnVarSetDefault(v, c.code);
    EXPECT_EQ(v.VType, c.type) << c.code;
    EXPECT_TRUE(v.Str.empty()) << c.code;
    EXPECT_EQ(v.Num, 0) << c.code;
    EXPECT_EQ(v.ListFirst, nullptr) << c.code;
    EXPECT_EQ(v.Intf, nullptr) << c.code;
    // Ref is checked where it is part of the value: the packed date or the object handle.
    if (c.type == 6 || VlnIsObjectType(c.type)) {
      EXPECT_EQ(v.Ref, 0) << c.code;
    }
  }
  // Codes without a zero value, among them the integer list and 999, just below the first class
  // id. The value must stay untouched.
  for (uint16_t code : {9, 10, 12, 253, 999}) {
    TVlnVariant v = Make(ValueType::String);
    VlnVarSetDefault(v, code);
    EXPECT_EQ(v.VType, ValueType::String) << code;
    EXPECT_EQ(v.Str, u"Gr\u00FC\u00DFe") << code;
  }
}

TEST(VlnVariant, AssignCopiesEveryType) {
  for (uint16_t type : kAllTypes) {
    TVlnVariant source = Make(type);
    // The target holds nodes at first, so the assignment also has to replace a payload.
    TVlnVariant target = Make(ValueType::IntList);
    VlnVarAssign(target, source);
    EXPECT_TRUE(SameValue(target, source)) << type;
    // The copy is independent of its source.
    VlnVarClear(source);
    TVlnVariant fresh = Make(type);
    // The sample is rebuilt because the source is cleared by now. A new OLE sample is another
    // object, so that type cannot match.
    EXPECT_TRUE(SameValue(target, fresh) || type == ValueType::OleObject) << type;
  }
  TVlnVariant list = Make(ValueType::IntList);
  TVlnVariant copy;
  VlnVarAssign(copy, list);
  // The count is built up again while the nodes are copied.
  EXPECT_EQ(copy.Ref, 3);
  EXPECT_NE(copy.ListFirst, list.ListFirst);
  VlnVarClear(list);
  EXPECT_EQ(ListOf(copy), (std::vector<int32_t>{3, 1, 4}));
  // OLE objects are shared by reference.
  auto ole = std::make_shared<TestOle>();
  TVlnVariant a, b;
  VlnVarSetOleObject(a, ole, false);
  VlnVarAssign(b, a);
  EXPECT_EQ(b.Intf, a.Intf);
  // The local pointer and both values hold a reference.
  EXPECT_EQ(ole.use_count(), 3);
  VlnVarClear(a);
  VlnVarFinalize(b);
  EXPECT_EQ(ole.use_count(), 1);
  // A type code without a payload rule leaves the target empty.
  TVlnVariant odd;
  // Written by hand, as no setter gives this code; the stray number must not reach the target.
  odd.VType = 10;
  odd.Num = 5;
  VlnVarAssign(b, odd);
  EXPECT_TRUE(VlnVarIsEmpty(b));
  // Assigning a value to itself keeps it.
  TVlnVariant self = Make(ValueType::IntList);
  // Assignment clears its target first, so without the self check the list would be lost.
  VlnVarAssign(self, self);
  EXPECT_EQ(ListOf(self), (std::vector<int32_t>{3, 1, 4}));
}

TEST(VlnVariant, ValuesAreSafeInContainers) {
  std::vector<TVlnVariant> values;
  // When the vector reallocates it moves its elements, since the move constructor is noexcept.
  for (uint16_t type : kAllTypes) values.push_back(Make(type));
  std::vector<TVlnVariant> copies = values;
  // Destroys the originals; the lists can be read afterwards only if the copies own their nodes.
  values.clear();
  ASSERT_EQ(copies.size(), std::size(kAllTypes));
  EXPECT_EQ(ListOf(copies[9]), (std::vector<int32_t>{3, 1, 4}));
  TVlnVariant moved = std::move(copies[9]);
  EXPECT_EQ(ListOf(moved), (std::vector<int32_t>{3, 1, 4}));
  // A move leaves its source empty, type code included.
  EXPECT_TRUE(VlnVarIsEmpty(copies[9]));
  // Element 3 held a string until now.
  copies[3] = moved;
  EXPECT_EQ(ListOf(copies[3]), (std::vector<int32_t>{3, 1, 4}));
}

TEST(VlnVariant, NegateAndAsFloat) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, 7);
  EXPECT_TRUE(VlnVarNegate(v));
  EXPECT_EQ(v.Num, -7);
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(v), -7.0);
  // This value has no positive counterpart in 64 bits, so negating wraps back to it.
  VlnVarSetInt64(v, false, INT64_MIN);
  EXPECT_TRUE(VlnVarNegate(v));
  EXPECT_EQ(v.Num, INT64_MIN);
  VlnVarSetFloat(v, false, ValueType::Float, 2.5);
  EXPECT_TRUE(VlnVarNegate(v));
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(v), -2.5);
  VlnVarSetNull(v);
  EXPECT_TRUE(VlnVarNegate(v));
  EXPECT_TRUE(VlnVarIsNull(v));
  for (uint16_t type : {3, 4, 5, 6, 7, 8, 9, 11, 254, 1234}) {
    TVlnVariant w = Make(type);
    // A refused negation must leave the value as it was, so a copy is kept to compare with.
    TVlnVariant before = w;
    EXPECT_FALSE(VlnVarNegate(w)) << type;
    EXPECT_TRUE(SameValue(w, before)) << type;
    EXPECT_EQ(VlnVarAsFloat(w), 0.0) << type;
  }
}

TEST(VlnVariant, ToTimeStamp) {
  TVlnVariant v;
  // 360000000000 ticks at 10000 per millisecond are 36000000 milliseconds, or ten hours. A time
  // has no date, so that half is 0.
  VlnVarSetTime(v, 360000000000);
  EXPECT_EQ(VlnVarToTimeStamp(v), (TVlnTimeStamp{0, 36000000}));
  VlnVarSetDate(v, 733857);
  EXPECT_EQ(VlnVarToTimeStamp(v), (TVlnTimeStamp{VlnPackDate(2009, 3, 25), 0}));
  VlnVarSetTimeStamp(v, TVlnTimeStamp{VlnPackDate(2009, 3, 25), 5});
  EXPECT_EQ(VlnVarToTimeStamp(v), (TVlnTimeStamp{VlnPackDate(2009, 3, 25), 5}));
  for (uint16_t type : {0, 1, 2, 3, 7, 8, 9, 11, 254, 255, 1234}) {
    TVlnVariant w = Make(type);
    try {
      VlnVarToTimeStamp(w);
      // Reached only when the call above did not throw.
      ADD_FAILURE() << type;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Variant is not a date/time value");
    }
  }
}

TEST(VlnVariant, ToStr) {
  // The string literal for code 3 is split before its last letter, because e is a hex digit and
  // would be read as part of the escape.
  struct Case {
    uint16_t type;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "-42"},
      {2, "2.5"},
      {3, "Gr\xFC\xDF" "e"},
      {4, "10:20:30.005"},
      {5, "25.03.2009"},
      {6, "25.03.2009_10:20:30.005"},
      {7, "12"},
      {8, "<OleObject>"},
      {9, ""},
      {11, ""},
      {254, ""},
      {255, "<null>"},
      {1234, "77"},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnVarToStr(Make(c.type)), c.text) << c.type;
  TVlnVariant v;
  VlnVarSetOleObject(v, nullptr, false);
  // An empty OLE reference is not the null value, and its text differs from that of code 255 in
  // the capital letter.
  EXPECT_EQ(VlnVarToStr(v), "<Null>");
  VlnVarSetFloat(v, false, ValueType::Float, 0.1);
  EXPECT_EQ(VlnVarToStr(v), "0.1");
  VlnVarSetFloat(v, false, ValueType::Float, 3.0);
  EXPECT_EQ(VlnVarToStr(v), "3");
  VlnVarSetOrdinal(v, 1000, 0xFFFFFFFFu, false);
  // Handles print unsigned, although Ref is signed.
  EXPECT_EQ(VlnVarToStr(v), "4294967295");
  VlnVarSetString(v, u"\u4E00", false);
  // A character the code page lacks turns into a question mark.
  EXPECT_EQ(VlnVarToStr(v), "?");
}

TEST(VlnVariant, ToRawLayouts) {
  uint8_t buf[VlnRawValueSize];
  uint16_t code = 0;
  bool isNull = true;

  // Filled with a pattern, so bytes that were not written would show.
  std::memset(buf, 0xEE, sizeof buf);
  VlnVarToRaw(Make(ValueType::Integer), code, buf, isNull);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(isNull);
  // -42 in two's complement, lowest byte first.
  const uint8_t minus42[8] = {0xD6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(buf, minus42, 8), 0);

  VlnVarToRaw(Make(ValueType::Float), code, buf, isNull);
  EXPECT_EQ(code, 2);
  // The double's bits are 0x4004000000000000, again lowest byte first.
  const uint8_t twoAndAHalf[8] = {0, 0, 0, 0, 0, 0, 0x04, 0x40};
  EXPECT_EQ(std::memcmp(buf, twoAndAHalf, 8), 0);

  VlnVarToRaw(Make(ValueType::String), code, buf, isNull);
  EXPECT_EQ(code, 3);
  // A two-byte count of 5, then the five units.
  const uint8_t greeting[12] = {5, 0, 'G', 0, 'r', 0, 0xFC, 0, 0xDF, 0, 'e', 0};
  EXPECT_EQ(std::memcmp(buf, greeting, 12), 0);
  EXPECT_EQ(buf[12], 0);
  TVlnVariant longText;
  VlnVarSetString(longText, std::u16string(300, u'z'), false);
  VlnVarToRaw(longText, code, buf, isNull);
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(buf[1], 0);
  // The text of 300 is cut to 255 units; the last one, number 254 from zero, is at 2 + 2 * 254 =
  // 510.
  EXPECT_EQ(buf[510], 'z');

  VlnVarToRaw(Make(ValueType::Null), code, buf, isNull);
  EXPECT_EQ(code, 255);
  EXPECT_TRUE(isNull);
  // The long text was in the buffer before, so this also shows that all of it is cleared.
  for (uint8_t b : buf) ASSERT_EQ(b, 0);

  std::memset(buf, 0xEE, sizeof buf);
  VlnVarToRaw(Make(ValueType::None), code, buf, isNull);
  EXPECT_EQ(code, 0);
  // An empty value is reported by its code, not by the null flag.
  EXPECT_FALSE(isNull);
  for (uint8_t b : buf) ASSERT_EQ(b, 0);

  VlnVarToRaw(Make(ValueType::TimeStamp), code, buf, isNull);
  EXPECT_EQ(code, 6);
  const uint8_t stamp[8] = {0x79, 0xB2, 0x0F, 0x00, 0xB5, 0x15, 0x38, 0x02};  // 1028729, 37230005
  EXPECT_EQ(std::memcmp(buf, stamp, 8), 0);

  // Types without a raw form leave every output alone.
  for (uint16_t type : {4, 5, 7, 8, 9, 11, 254, 1234}) {
    std::memset(buf, 0xEE, sizeof buf);
    // Starting values that the call must not change, like the pattern in the buffer.
    code = 4711;
    isNull = true;
    VlnVarToRaw(Make(type), code, buf, isNull);
    EXPECT_EQ(code, 4711) << type;
    EXPECT_TRUE(isNull) << type;
    EXPECT_EQ(buf[0], 0xEE) << type;
  }
}

TEST(VlnVariantStack, GrowsInStepsAndReusesSlots) {
  TVlnVariantStack s;
  for (int i = 0; i < 25; ++i) VlnVarSetString(s.Push(), u"value", false);
  // The pushes numbered 1, 11 and 21 each find the stack full and add ten slots, which makes 30.
  EXPECT_EQ(s.Length(), 30);
  EXPECT_EQ(s.Count(), 25);
  s.Drop(25);
  EXPECT_EQ(s.Count(), 0);
  // Dropping clears values but gives no slots back.
  EXPECT_EQ(s.Length(), 30);
  // This slot held text before the drop, so being empty shows that it was cleared.
  TVlnVariant& again = s.Push();
  EXPECT_TRUE(VlnVarIsEmpty(again));
  EXPECT_TRUE(again.Str.empty());
  s.Drop(5);  // more than the count
  EXPECT_EQ(s.Count(), 0);
  EXPECT_THROW(s.Top(), EhvPreconditionFailed);
}

TEST(VlnVariantStack, ReferencesStayValidWhileTheStackGrows) {
  TVlnVariantStack s;
  TVlnVariant& first = s.Push();
  VlnVarSetInt64(first, false, 1);
  // Forces several enlargements while the first reference is still held.
  for (int i = 0; i < 100; ++i) VlnVarSetInt64(s.Push(), false, i);
  EXPECT_EQ(first.Num, 1);
  // The loop ends with 99 on top of 101 values, and the drop below exposes 98.
  EXPECT_EQ(s.Top().Num, 99);
  s.Drop(1);
  EXPECT_EQ(s.Top().Num, 98);
  // Room for many more than count + 10 at once.
  s.Grow(1000);
  EXPECT_GE(s.Length(), 1000);
  s.SetCapacity(2000);
  EXPECT_EQ(s.Length(), 2000);
  // A smaller capacity than the present one is ignored.
  s.SetCapacity(10);
  EXPECT_EQ(s.Length(), 2000);
  EXPECT_EQ(s.Count(), 100);
}
