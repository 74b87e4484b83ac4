// Array variables passed to members of language objects and to library
// functions: the elements travel in the argument frame, a by-reference
// array comes back element by element (a one-dimensional one takes as many
// as the member hands back), and arguments that are no array of
// the parameter's type and dimension count are refused with error 51.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

TEasyMemberSignature Sig(const char* name, uint16_t type, uint8_t reference = 0, uint8_t dimensions = 0) {
  TEasyMemberSignature s;
  s.Name = name;
  s.TypeCode = type;
  s.ReferenceKind = reference;
  s.DimensionCount = dimensions;
  return s;
}

TMemberAttributes Function(int32_t n, const char* name, std::vector<TEasyMemberSignature> signature) {
  TMemberAttributes m;
  m.Number = n;
  m.Name = name;
  m.Signature = std::move(signature);
  m.RequiredCount = static_cast<int32_t>(m.Signature.size()) - 1;
  return m;
}

// Scale(var v: Real[]; f: Real): the elements times f, their old sum as the
// result.  Number(var v: Integer[]): element i becomes i * 10, the element
// count as the result.  Peek(v: Integer[]): changes its copy, gives the
// first element.
class TArrayLibrary : public TEasyObject {
 public:
  using TEasyObject::TEasyObject;
  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool, uint8_t) override {
    TUserStackEntry* array = frame.Entry(2);
    if (member == 0 || !array || !array->Array) return 0;
    if (member == 4 || member == 5) {
      // Hands back n elements 7, 14, ...: the entry is replaced in place.
      const int64_t n = frame.Entry(3)->Integer;
      const uint16_t number = array->Number;
      std::vector<int64_t> elements;
      for (int64_t i = 1; i <= n; ++i) elements.push_back(i * 7);
      frame.Pop();
      frame.Pop();
      frame.PushInt64ArrayRef(number, elements.data(), static_cast<int32_t>(elements.size()));
      frame.PushInt64(n);
      frame.Entry(0)->Integer = n;
      return 0;
    }
    const int32_t n = array->ArrayCount();
    if (member == 1) {
      double sum = 0;
      for (int32_t i = 0; i < n; ++i) {
        double d = 0;
        std::memcpy(&d, array->Array + 8 * i, 8);
        sum += d;
        d *= frame.Entry(3)->Float;
        std::memcpy(array->Array + 8 * i, &d, 8);
      }
      frame.Entry(0)->Float = sum;
    } else {
      int64_t first = 0;
      std::memcpy(&first, array->Array, 8);
      for (int32_t i = 0; i < n; ++i) {
        const int64_t v = int64_t{i} * 10;
        std::memcpy(array->Array + 8 * i, &v, 8);
      }
      frame.Entry(0)->Integer = member == 2 ? n : first;
    }
    return 0;
  }
};

class TArrayLibraryClass : public TEasyObjectClass {
 public:
  TArrayLibraryClass()
      : TEasyObjectClass(
            ":Felder",
            {Function(1, "Scale",
                      {Sig("", ValueType::Float), Sig("v", ValueType::Float, 1, 1), Sig("f", ValueType::Float)}),
             Function(2, "Number", {Sig("", ValueType::Integer), Sig("v", ValueType::Integer, 1, 1)}),
             Function(3, "PeekFirst", {Sig("", ValueType::Integer), Sig("v", ValueType::Integer, 0, 1)}),
             Function(4, "Resize",
                      {Sig("", ValueType::Integer), Sig("v", ValueType::Integer, 1, 1), Sig("n", ValueType::Integer)}),
             Function(5, "Resize2",
                      {Sig("", ValueType::Integer), Sig("v", ValueType::Integer, 1, 2), Sig("n", ValueType::Integer)})},
            "") {}
  TEasyObject* CreateObject(uint16_t session, uint16_t classId) override {
    return new TArrayLibrary(session, classId);
  }
};

class ArrayArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnRegisterEasyClass(std::make_unique<TArrayLibraryClass>());
    auto& store = session.Store();
    reals = store.AddArray("reals", false, VlnMakeDimensionBlock(ValueType::Float, {2}), ValueType::Float);
    ints = store.AddArray("ints", false, VlnMakeDimensionBlock(ValueType::Integer, {3}), ValueType::Integer);
    square = store.AddArray("square", false, VlnMakeDimensionBlock(ValueType::Integer, {1, 1}), ValueType::Integer);
    texts = store.AddArray("texts", false, VlnMakeDimensionBlock(ValueType::String, {1}), ValueType::String);
    ASSERT_GT(reals, 0);
    ASSERT_GT(texts, 0);
    solver = std::make_unique<TVlnCoreSolver>(*session.services);
    solver->ExecutionEnabled = 1;
  }
  // The value, or "E<n>" for an error.
  std::string Value(const std::u16string& text) {
    TVlnCode code;
    const int status = session.Compile(text, 0, code);
    if (status < 0) return "C" + std::to_string(status);
    TVlnVariant v;
    const int error = solver->Execute(0, code, v);
    if (error > 0) return "E" + std::to_string(error);
    if (v.VType == ValueType::Float) return "R:" + std::to_string(VlnVarAsFloat(v));
    return "I:" + std::to_string(v.Num);
  }
  void SetElement(int handle, int32_t index, double value) {
    TVlnVariant v;
    VlnVarSetFloat(v, false, ValueType::Float, value);
    ASSERT_EQ(session.Store().ArraySetElement(handle, {index}, v), 0);
  }
  double Element(int handle, int32_t index) {
    TVlnVariant v;
    EXPECT_EQ(session.Store().ArrayGetElement(handle, {index}, v), 0);
    return VlnVarAsFloat(v);
  }

  CoderTestSession session;
  std::unique_ptr<TVlnCoreSolver> solver;
  int reals = 0, ints = 0, square = 0, texts = 0;
};

TEST_F(ArrayArgumentsTest, ByReferenceArraysComeBackElementByElement) {
  SetElement(reals, 0, 1.5);
  SetElement(reals, 1, 2.0);
  SetElement(reals, 2, -0.5);
  EXPECT_EQ(Value(u"Scale(reals, 4)"), "R:3.000000");
  EXPECT_DOUBLE_EQ(Element(reals, 0), 6.0);
  EXPECT_DOUBLE_EQ(Element(reals, 1), 8.0);
  EXPECT_DOUBLE_EQ(Element(reals, 2), -2.0);
  EXPECT_EQ(Value(u"Number(ints)"), "I:4");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Element(ints, i), i * 10.0);
}

// A member may hand back another number of elements than it got (GetStars
// gives one per marked record): a one-dimensional array takes that many;
// an array of more dimensions keeps its shape and takes what fits.
TEST_F(ArrayArgumentsTest, AOneDimensionalArrayTakesTheNumberOfElementsHandedBack) {
  struct Case {
    const char16_t* text;
    int handle;
    int64_t count;   // elements afterwards
    int64_t filled;  // of them 7, 14, ...; the others as before
    const char* result;
  };
  for (const Case& c : std::vector<Case>{{u"Resize(ints, 6)", ints, 6, 6, "I:6"},
                                         {u"Resize(ints, 2)", ints, 2, 2, "I:2"},
                                         // An array holds one element at least.
                                         {u"Resize(ints, 0)", ints, 2, 0, "I:0"},
                                         {u"Resize2(square, 6)", square, 4, 4, "I:6"},
                                         {u"Resize2(square, 2)", square, 4, 2, "I:2"}}) {
    SCOPED_TRACE(hvWideToAnsi(c.text));
    auto& store = session.Store();
    auto elements = [&] {
      std::vector<int64_t> all;
      for (int64_t i = 0; i < store.ArrayElementCount(c.handle); ++i)
        all.push_back(ThvMemory::ReadInt64(store.ArrayData(c.handle), static_cast<size_t>(i) * 8));
      return all;
    };
    std::vector<int64_t> expected = elements();
    expected.resize(static_cast<size_t>(c.count));
    for (int64_t i = 0; i < c.filled; ++i) expected[static_cast<size_t>(i)] = (i + 1) * 7;
    EXPECT_EQ(Value(c.text), c.result);
    EXPECT_EQ(elements(), expected);
  }
}

TEST_F(ArrayArgumentsTest, ByValueArraysStayAsTheyWere) {
  SetElement(ints, 0, 7);
  SetElement(ints, 3, 9);
  EXPECT_EQ(Value(u"PeekFirst(ints)"), "I:7");
  EXPECT_EQ(Element(ints, 0), 7.0);
  EXPECT_EQ(Element(ints, 3), 9.0);
}

TEST_F(ArrayArgumentsTest, ArgumentsThatAreNoFittingArrayAreRefused) {
  struct Case {
    const char16_t* text;
    const char* result;
  };
  for (const Case& c : std::vector<Case>{{u"Number(reals)", "E51"},    // element type differs
                                         {u"Number(square)", "E51"},   // two dimensions for one
                                         {u"Number(ints[1])", "E51"},  // an element, not the array
                                         {u"Number(5)", "E51"},
                                         {u"Scale(ints, 2)", "E51"}}) {
    SCOPED_TRACE(hvWideToAnsi(c.text));
    EXPECT_EQ(Value(c.text), c.result);
  }
  // Nothing was called: the integer array is untouched.
  EXPECT_EQ(Element(ints, 1), 0.0);
}

}  // namespace
