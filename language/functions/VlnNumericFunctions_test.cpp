// Numeric built-ins: the edge cases of the rules, the executing/not
// executing difference, and random arguments against golden tables that
// Python's decimal and math modules wrote (testdata/gen_golden.py).
#include "language/functions/VlnNumericFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "language/functions/testdata/VlnGoldenRows.h"
#include "language/testsupport/VlnFunctionTesting.h"

using namespace vln_function_testing;

namespace {

#include "language/functions/testdata/golden_numbers.inc"

// Checks the numeric built-ins by group and code through Call, without the coder or solver. Two
// small readers verify a result's type before handing back its value. Hand-picked cases pin down
// rounding, shift counts and range errors, golden rows cover many more arguments, and the last
// tests deal with random numbers and the environment members. A context keeps its error number for
// the test to inspect, so tests share one where no error is expected and build a fresh one where
// an error must belong to a single case.
double RealOf(const TVlnVariant& v) {
  EXPECT_EQ(v.VType, ValueType::Float);
  return VlnVarAsFloat(v);
}

// The type check is not fatal: after a mismatch Num is still read, and the test goes on with a
// failure recorded.
int64_t IntOf(const TVlnVariant& v) {
  EXPECT_EQ(v.VType, ValueType::Integer);
  return v.Num;
}

TEST(VlnNumericFunctionsTest, EdgeCasesOfTheRules) {
  // One context serves all the calls below, so the final check on ErrorNumber covers them
  // together. It is left in its initial, non-executing mode.
  TVlnFunctionContext ctx;
  EXPECT_EQ(IntOf(Call(ctx, 202, 3, {Real(-3.7)})), -3);
  EXPECT_EQ(RealOf(Call(ctx, 202, 2, {Real(-3.75)})), -0.75);
  EXPECT_EQ(RealOf(Call(ctx, 202, 1, {Real(-2.5)})), 2.5);
  EXPECT_EQ(RealOf(Call(ctx, 202, 1, {Int(-7)})), 7.0);  // an integer argument is read as a real
  EXPECT_EQ(IntOf(Call(ctx, 207, 22, {Real(2.5)})), 2);
  EXPECT_EQ(IntOf(Call(ctx, 207, 22, {Real(3.5)})), 4);
  EXPECT_EQ(IntOf(Call(ctx, 207, 22, {Real(-2.5)})), -2);
  EXPECT_EQ(IntOf(Call(ctx, 207, 22, {Real(7.5), Int(-4)})), 8);  // a negative precision acts like 0
  EXPECT_EQ(RealOf(Call(ctx, 207, 22, {Real(2.345), Int(2)})), 2.35);
  EXPECT_EQ(RealOf(Call(ctx, 207, 22, {Real(-2.345), Int(2)})), -2.35);
  // The double nearest 1.005 lies slightly below it, so rounding the binary value would give 1.0.
  // The 15-digit text reads 1.005 and rounds up.
  EXPECT_EQ(RealOf(Call(ctx, 207, 22, {Real(1.005), Int(2)})), 1.01);
  EXPECT_EQ(RealOf(Call(ctx, 207, 22, {Real(0.1 + 0.2), Int(2)})), 0.3);
  // The carry runs through all the kept digits, 999 to 1000.
  EXPECT_EQ(RealOf(Call(ctx, 207, 22, {Real(9.995), Int(2)})), 10.0);
  // The precision far exceeds the three decimals present, so the value must come back unchanged
  // and without overflow in the digit arithmetic.
  EXPECT_EQ(RealOf(Call(ctx, 207, 22, {Real(0.125), Int(int64_t(1) << 62)})), 0.125);
  EXPECT_EQ(RealOf(Call(ctx, 202, 28, {Real(-1.5)})), -1.0);
  EXPECT_EQ(RealOf(Call(ctx, 202, 29, {Real(-1.5)})), -2.0);
  // The bit moves into the sign position, which makes the result the smallest integer.
  EXPECT_EQ(IntOf(Call(ctx, 207, 86, {Int(1), Int(63)})), INT64_MIN);
  EXPECT_EQ(IntOf(Call(ctx, 207, 87, {Int(-1), Int(63)})), 1);
  EXPECT_EQ(IntOf(Call(ctx, 207, 86, {Int(1), Int(64)})), 0);
  // The low byte of 256 is 0, so nothing is shifted, unlike the count of 64 just above.
  EXPECT_EQ(IntOf(Call(ctx, 207, 86, {Int(1), Int(256)})), 1);
  EXPECT_EQ(IntOf(Call(ctx, 207, 86, {Int(5)})), 10);  // count 1 by default
  EXPECT_EQ(IntOf(Call(ctx, 207, 87, {Int(5)})), 2);
  // Position 32 wraps to bit 0 of the low word. That bit is set by the + 1, not by the 2^32 part.
  EXPECT_EQ(IntOf(Call(ctx, 207, 10, {Int((int64_t(1) << 32) + 1), Int(32)})), 1);
  EXPECT_EQ(IntOf(Call(ctx, 207, 84, {Int(0)})), -1);
  EXPECT_EQ(IntOf(Call(ctx, 202, 24, {Int(12345)})), 1);
  // The elementary functions are compared within a tolerance, since their last digit may differ
  // between math libraries and M_PI is itself rounded.
  EXPECT_NEAR(RealOf(Call(ctx, 202, 5, {Real(M_PI / 2)})), 1.0, 1e-15);
  EXPECT_NEAR(RealOf(Call(ctx, 202, 6, {Real(M_PI)})), -1.0, 1e-15);
  EXPECT_NEAR(RealOf(Call(ctx, 202, 27, {Real(1)})), M_PI / 4, 1e-15);
  EXPECT_NEAR(RealOf(Call(ctx, 202, 7, {Real(M_E)})), 1.0, 1e-15);
  EXPECT_NEAR(RealOf(Call(ctx, 202, 8, {Real(1)})), M_E, 1e-15);
  EXPECT_EQ(RealOf(Call(ctx, 202, 9, {Real(2.25)})), 1.5);
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

// Log and Sqrt fail only when executing; Exp's overflow and Int's range
// always; the result is 0 except for Int, which leaves it as it was.
TEST(VlnNumericFunctionsTest, RangeErrorsByMode) {
  struct Case {
    uint8_t code;
    double x;
    bool errorWhenNotExecuting;
    // False for Int, which returns on a range error before it writes a result.
    bool resultSet;
  } cases[] = {
      {7, 0.0, false, true}, {7, -1.0, false, true}, {9, -1.0, false, true},
      {8, 710.0, true, true}, {3, 1e19, true, false}, {3, -1e19, true, false},
  };
  for (const Case& c : cases) {
    for (bool executing : {false, true}) {
      // A fresh context for each pair of case and mode, so an error from one cannot satisfy the
      // check of the next.
      TVlnFunctionContext ctx;
      ctx.Executing = executing;
      TVlnVariant r = Call(ctx, 202, c.code, {Real(c.x)});
      bool expectError = executing || c.errorWhenNotExecuting;
      EXPECT_EQ(ctx.ErrorNumber, expectError ? 43 : 0) << int(c.code) << " " << c.x << " " << executing;
      if (c.resultSet)
        EXPECT_EQ(RealOf(r), 0.0);
      else
        EXPECT_EQ(r.Str, u"untouched");
    }
  }
  TVlnFunctionContext ctx;
  // The lower end of the range is included: -2^63 is exact as a double and converts without error.
  EXPECT_EQ(IntOf(Call(ctx, 202, 3, {Real(-9223372036854775808.0)})), INT64_MIN);
  // Without a precision Round returns an integer, so 1e19 is out of range, and that is reported
  // even though this context is not executing.
  Call(ctx, 207, 22, {Real(1e19)});
  EXPECT_EQ(ctx.ErrorNumber, 43);
}

TEST(VlnNumericFunctionsTest, RoundAgainstDecimalText) {
  for (const GoldenRound& g : kGoldenRound) {
    TVlnFunctionContext ctx;
    TVlnVariant r = Call(ctx, 207, 22, {Real(g.x), Int(g.precision)});
    if (g.isInteger)
      EXPECT_EQ(IntOf(r), g.integer) << std::hexfloat << g.x << " " << g.precision;
    else
      EXPECT_EQ(RealOf(r), g.real) << std::hexfloat << g.x << " " << g.precision;
  }
}

TEST(VlnNumericFunctionsTest, TruncationAgainstMath) {
  for (const GoldenTrunc& g : kGoldenTrunc) {
    // A new context per row ties error 43 to this row's Int call.
    TVlnFunctionContext ctx;
    TVlnVariant r = Call(ctx, 202, 3, {Real(g.x)});
    if (g.intInRange)
      EXPECT_EQ(IntOf(r), g.integer) << std::hexfloat << g.x;
    else
      EXPECT_EQ(ctx.ErrorNumber, 43);
    // These three run even for rows where Int failed, since they return reals and have no integer
    // range to exceed.
    EXPECT_EQ(RealOf(Call(ctx, 202, 2, {Real(g.x)})), g.frac) << std::hexfloat << g.x;
    EXPECT_EQ(RealOf(Call(ctx, 202, 28, {Real(g.x)})), g.ceil);
    EXPECT_EQ(RealOf(Call(ctx, 202, 29, {Real(g.x)})), g.floor);
  }
}

TEST(VlnNumericFunctionsTest, BitOperationsAgainstPythonIntegers) {
  // Shared by all rows: no bit operation may raise an error for any golden operand, as the last
  // line checks.
  TVlnFunctionContext ctx;
  for (const GoldenBits& g : kGoldenBits) {
    EXPECT_EQ(IntOf(Call(ctx, 207, 68, {Int(g.a), Int(g.b)})), g.andAB);
    EXPECT_EQ(IntOf(Call(ctx, 207, 70, {Int(g.a), Int(g.b)})), g.andNotAB);
    EXPECT_EQ(IntOf(Call(ctx, 207, 71, {Int(g.a), Int(g.b)})), g.orAB);
    EXPECT_EQ(IntOf(Call(ctx, 207, 85, {Int(g.a), Int(g.b)})), g.xorAB);
    EXPECT_EQ(IntOf(Call(ctx, 207, 84, {Int(g.a)})), g.notA);
    EXPECT_EQ(IntOf(Call(ctx, 207, 86, {Int(g.a), Int(g.n)})), g.shl) << g.a << " " << g.n;
    EXPECT_EQ(IntOf(Call(ctx, 207, 87, {Int(g.a), Int(g.n)})), g.shr) << g.a << " " << g.n;
    // The same n is used for the shifts and for TestBit, but reduced differently: to its low byte
    // there, to its low five bits here.
    EXPECT_EQ(IntOf(Call(ctx, 207, 10, {Int(g.a), Int(g.n)})), g.testBit) << g.a << " " << g.n;
  }
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

TEST(VlnNumericFunctionsTest, RandomStaysBelowHighAndIsNeverConstant) {
  TVlnFunctionContext ctx;
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int64_t r = IntOf(Call(ctx, 202, 4, {Int(10)}));
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    seen.insert(r);
  }
  // With 2000 draws from ten values, missing one is practically impossible unless the range is
  // wrong, so this catches an upper bound that is too small.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_TRUE(ctx.NotConstant);
  // Zero and negative limits give 0 without a draw; a limit of 1 does draw, from a range that
  // holds 0 alone.
  EXPECT_EQ(IntOf(Call(ctx, 202, 4, {Int(0)})), 0);
  EXPECT_EQ(IntOf(Call(ctx, 202, 4, {Int(-5)})), 0);
  EXPECT_EQ(IntOf(Call(ctx, 202, 4, {Int(1)})), 0);
}

TEST(VlnNumericFunctionsTest, EnvironmentMembersActOnlyWhenExecuting) {
  TVlnFunctionContext ctx;
  EXPECT_EQ(Call(ctx, 202, 17, {Int(0)}).Str, u"");
  // Starts as true so that the later switch to false is visible.
  bool switched = true;
  int calls = 0;
  // The handler counts its calls as well as keeping the value, so a call made while not executing
  // would be noticed.
  ctx.SetRecordReading = [&](bool on) {
    switched = on;
    ++calls;
  };
  Call(ctx, 202, 26, {Int(0)});
  EXPECT_EQ(calls, 0);
  // From here on the same members are expected to act, with the handler already in place.
  ctx.Executing = true;
  EXPECT_FALSE(Call(ctx, 202, 17, {Int(0)}).Str.empty());
  EXPECT_EQ(Call(ctx, 202, 17, {Int(3)}).Str, u"");
  TVlnVariant untouched = Call(ctx, 202, 26, {Int(0)});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(switched);
  EXPECT_EQ(untouched.Str, u"untouched");  // no result value
  // Any value other than 0 switches reading on, not just 1.
  Call(ctx, 202, 26, {Int(7)});
  EXPECT_TRUE(switched);
  EXPECT_FALSE(Call(ctx, 202, 25, {Int(0)}).Str.empty());  // the program's path
  // A number far beyond the argument list, and then a negative one, give empty text and no error.
  EXPECT_EQ(Call(ctx, 202, 25, {Int(100000)}).Str, u"");
  EXPECT_EQ(Call(ctx, 202, 25, {Int(-1)}).Str, u"");
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

}  // namespace
