// The generated golden rows of rounding, number text, truncation and the bit
// operations reached the way a program reaches them: each row is written as
// expression text, compiled by the coder and evaluated by the solver.  Also
// the number literals that the language's number syntax allows and the ones
// it refuses.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "language/coder/testsupport/CoderTestSession.h"
#include "language/functions/testdata/VlnGoldenRows.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

#include "language/functions/testdata/golden_numbers.inc"
#include "language/functions/testdata/golden_text.inc"

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A real as a literal of the language: fixed notation (the language has no
// exponent), the shortest text that reads back to the same double.
std::u16string RealLiteral(double x) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  EXPECT_EQ(ec, std::errc());
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text += ".0";  // stays a real, not an integer
  return Ascii(text);
}

std::u16string IntegerLiteral(int64_t n) {
  if (n == std::numeric_limits<int64_t>::min()) return u"(-9223372036854775807-1)";
  return Ascii(std::to_string(n));
}

std::u16string Quoted(const std::u16string& s) {
  std::u16string q = u"'";
  for (char16_t c : s) {
    q += c;
    if (c == u'\'') q += c;
  }
  return q + u"'";
}

class GoldenThroughSolver : public ::testing::Test {
 protected:
  void SetUp() override { solver = std::make_unique<TVlnCoreSolver>(*session.services); }
  // 0, the solver's error number, or the coder's negative status.
  int Value(const std::u16string& text, TVlnVariant& v) { return session.Evaluate(*solver, text, v); }
  std::string Trace(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  CoderTestSession session;
  std::unique_ptr<TVlnCoreSolver> solver;
};

TEST_F(GoldenThroughSolver, RoundAgainstTheDecimalText) {
  for (const GoldenRound& g : kGoldenRound) {
    const std::u16string text = u"Round(" + RealLiteral(g.x) + u"," + IntegerLiteral(g.precision) + u")";
    TVlnVariant v;
    ASSERT_EQ(Value(text, v), 0) << Trace(text);
    if (g.isInteger) {
      EXPECT_EQ(v.VType, ValueType::Integer) << Trace(text);
      EXPECT_EQ(v.Num, g.integer) << Trace(text);
    } else {
      EXPECT_EQ(v.VType, ValueType::Float) << Trace(text);
      EXPECT_EQ(VlnVarAsFloat(v), g.real) << Trace(text);
    }
  }
}

TEST_F(GoldenThroughSolver, StrAgainstTheDecimalText) {
  for (const GoldenStr& g : kGoldenStr) {
    const std::u16string text = u"Str(" + (g.isInteger ? IntegerLiteral(g.integer) : RealLiteral(g.real)) + u"," +
                                IntegerLiteral(g.width) + u"," + IntegerLiteral(g.precision) + u"," +
                                Quoted(g.separator) + u"," + Quoted(g.fill) + u"," + Quoted(g.decimal) + u")";
    TVlnVariant v;
    ASSERT_EQ(Value(text, v), 0) << Trace(text);
    EXPECT_EQ(v.VType, ValueType::String);
    EXPECT_EQ(v.Str, g.text) << Trace(text);
  }
}

TEST_F(GoldenThroughSolver, TruncationAgainstPython) {
  for (const GoldenTrunc& g : kGoldenTrunc) {
    const std::u16string x = RealLiteral(g.x);
    TVlnVariant v;
    const int error = Value(u"Int(" + x + u")", v);
    if (g.intInRange) {
      ASSERT_EQ(error, 0) << Trace(x);
      EXPECT_EQ(v.Num, g.integer) << Trace(x);
    } else {
      EXPECT_EQ(error, 43) << Trace(x);
    }
    ASSERT_EQ(Value(u"Frac(" + x + u")", v), 0);
    EXPECT_EQ(VlnVarAsFloat(v), g.frac) << Trace(x);
    ASSERT_EQ(Value(u"Ceil(" + x + u")", v), 0);
    EXPECT_EQ(VlnVarAsFloat(v), g.ceil) << Trace(x);
    ASSERT_EQ(Value(u"Floor(" + x + u")", v), 0);
    EXPECT_EQ(VlnVarAsFloat(v), g.floor) << Trace(x);
  }
}

TEST_F(GoldenThroughSolver, BitsAgainstPython) {
  for (const GoldenBits& g : kGoldenBits) {
    const std::u16string a = IntegerLiteral(g.a), b = IntegerLiteral(g.b), n = IntegerLiteral(g.n);
    const struct {
      std::u16string text;
      int64_t expected;
    } calls[] = {{u"BitAnd(" + a + u"," + b + u")", g.andAB},   {u"BitAndNot(" + a + u"," + b + u")", g.andNotAB},
                 {u"BitOr(" + a + u"," + b + u")", g.orAB},     {u"BitXor(" + a + u"," + b + u")", g.xorAB},
                 {u"BitNot(" + a + u")", g.notA},               {u"BitShl(" + a + u"," + n + u")", g.shl},
                 {u"BitShr(" + a + u"," + n + u")", g.shr},     {u"TestBit(" + a + u"," + n + u")", g.testBit}};
    for (const auto& c : calls) {
      TVlnVariant v;
      ASSERT_EQ(Value(c.text, v), 0) << Trace(c.text);
      EXPECT_EQ(v.VType, ValueType::Integer);
      EXPECT_EQ(v.Num, c.expected) << Trace(c.text);
    }
  }
}

TEST_F(GoldenThroughSolver, RealValAgainstPython) {
  for (const GoldenRealVal& g : kGoldenRealVal) {
    const std::u16string text = u"RealVal(" + Quoted(g.text) + u")";
    TVlnVariant v;
    const int error = Value(text, v);
    if (g.valid) {
      ASSERT_EQ(error, 0) << Trace(text);
      EXPECT_EQ(VlnVarAsFloat(v), g.value) << Trace(text);
    } else {
      EXPECT_GT(error, 0) << Trace(text);
    }
  }
}

// The language writes numbers as digits with ".", ":" and "_"; a number text
// read from a string (RealVal, and the SQL literals that share the reader)
// may carry a decimal exponent.
TEST_F(GoldenThroughSolver, NumberLiterals) {
  const struct {
    const char16_t* text;
    int error;  // > 0 the solver's, < 0 the coder's
    uint16_t type;
    double value;
  } cases[] = {
      {u"9223372036854775807", 0, ValueType::Integer, 9223372036854775807.0},
      {u"100000000000000000000", 0, ValueType::Float, 1e20},
      {u"0.000000000000000000001", 0, ValueType::Float, 1e-21},
      {u"1.5", 0, ValueType::Float, 1.5},
      {u"RealVal('1e30')", 0, ValueType::Float, 1e30},
      {u"RealVal('1.5E-3')", 0, ValueType::Float, 1.5e-3},
      {u"RealVal('2e+2')", 0, ValueType::Float, 200},
      {u"RealVal('1e400')", 46, ValueType::Float, 0},
      {u"RealVal('1e')", 46, ValueType::Float, 0},
      {u"RealVal('inf')", 46, ValueType::Float, 0},
      {u"RealVal('nan')", 46, ValueType::Float, 0},
      {u"RealVal('0x10')", 46, ValueType::Float, 0},
  };
  for (const auto& c : cases) {
    TVlnVariant v;
    const int error = Value(c.text, v);
    EXPECT_EQ(error, c.error) << Trace(c.text);
    if (error == 0) {
      EXPECT_EQ(v.VType, c.type) << Trace(c.text);
      EXPECT_EQ(c.type == ValueType::Integer ? static_cast<double>(v.Num) : VlnVarAsFloat(v), c.value) << Trace(c.text);
    }
  }
  // An exponent is no part of a number written in the language: "1e30" is the
  // number 1 followed by the name e30, which the coder refuses.
  TVlnVariant v;
  EXPECT_LT(Value(u"1e30", v), 0);
  EXPECT_LT(Value(u"1.5E3", v), 0);
}

}  // namespace
