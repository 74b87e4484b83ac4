// Arithmetic of values: the result type of every pair of value types under
// each operator, and the edge cases of each operator with exact statuses,
// results and error texts.
#include "language/values/VlnValueArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "language/testsupport/TestClasses.h"
#include "language/testsupport/ValueBuilders.h"

using namespace vln_test;

namespace {

// Checks the six arithmetic operators on values in two ways. A matrix of letters fixes the outcome
// for every ordered pair of sample types, and tables of single cases fix exact results, statuses
// and error texts. Both go through Apply, which writes the result over the left operand, so each
// run works on a copy and keeps the original for comparison. The error text is set to "before"
// ahead of each run, so that a kept, a cleared and a replaced text can be told apart. The last
// test calls the operators directly to vary where the result is stored.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Together with kMax this pins the wrap at 64 bits: kMax + 1 gives kMin, and kMin - 1 gives kMax.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The order matters: OpName uses the enumerator's value as an index into its table of names.
enum class Op { Add, Subtract, Multiply, Divide, Div, Mod };

const char* OpName(Op op) {
  static const char* const kNames[] = {"+", "-", "*", "/", "Div", "Mod"};
  // Only valid while kNames has one entry per enumerator in the same order; Op::Div is 4 and picks
  // "Div".
  return kNames[static_cast<int>(op)];
}

// Runs the operator with the result in the left operand, as the evaluator
// does.
int Apply(Op op, TVlnValueScope& scope, TVlnVariant& left, const TVlnVariant& right) {
  // Addition and subtraction work in place by their signature. The other four take a separate
  // result, so left is passed twice, which also exercises the case where the result overwrites an
  // operand that is still being read.
  switch (op) {
    case Op::Add: return VlnAddValues(scope, left, right);
    case Op::Subtract: return VlnSubtractValues(scope, left, right);
    case Op::Multiply: return VlnMultiplyValues(scope, left, right, left);
    case Op::Divide: return VlnDivideValues(scope, left, right, left);
    case Op::Div: return VlnDivValues(scope, left, right, left);
    // Op::Mod arrives here; as the default branch it also gives every path a return value.
    default: return VlnModValues(scope, left, right, left);
  }
}

class ValueArithmeticTest : public LanguageClassesTest {
 protected:
  // One value of every type the arithmetic names, in the order of the
  // matrices below: Integer, Real, String, Time, Date, DateTime, Object, a
  // class, OleObject, null.
  std::vector<TVlnVariant> Samples() {
    // The position of each sample is its row and column number in kMatrices, so the order must not
    // change alone. The numbers are nonzero, and 2.5 still rounds to 2 for Div and Mod, so no pair
    // in the matrix runs into a zero divisor.
    return {Int(5),  Real(2.5), Str(u"ab"), Time(10, 0), Date(2001, 2, 3), Stamp(2001, 2, 3, 12),
            Object(ValueType::Object, 0), Object(kAuto, 0), Ole(ole), Null()};
  }

  // Declared before scope because scope is constructed from it; members are initialized in the
  // order of declaration.
  std::u16string errorText;
  TVlnValueScope scope{errorText};
  // Created once per test, so repeated calls of Samples() wrap the same interface pointer.
  TVlnOleRef ole = std::make_shared<TestOle>();
};

// Rows: left operand, columns: right operand, both in the order of
// Samples().  I Integer, R Real, S String, T Time, D Date, X DateTime, N null,
// U the left operand unchanged, M mismatch, C a DateTime that would lie
// before the calendar (2.5 days minus a timestamp of 2001; the cases below
// show the same pairing inside it).
struct Matrix {
  Op op;
  // Read as rows[left][right], one letter per sample. Another entry in Samples() needs another
  // letter in every string and another row in every matrix, otherwise the loops index past the
  // end.
  const char* rows[10];
};

// An Integer row reads from left to right: under Add, Integer with DateTime is X, a shifted
// timestamp, while under Subtract the same pair is I, a count of milliseconds. The OleObject row
// is U for Add and Subtract but M for the other four operators. The last column is N in every row,
// even for objects, because a null operand decides the result before any type is checked.
const Matrix kMatrices[] = {
    {Op::Add,
     {"IRMIIXMMMN", "RRMRRXMMMN", "MMSMMMMMMN", "TTMMMMMMMN", "DDMMMMMMMN", "XXMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN",
      "UUUUUUUUUN", "NNNNNNNNNN"}},
    {Op::Subtract,
     {"IRMIIIMMMN", "RRMRRCMMMN", "MMMMMMMMMN", "TTMRMMMMMN", "DDMMIMMMMN", "XXMMRRMMMN", "MMMMMMMMMN", "MMMMMMMMMN",
      "UUUUUUUUUN", "NNNNNNNNNN"}},
    {Op::Multiply,
     {"IRMMMMMMMN", "RRMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN",
      "MMMMMMMMMN", "NNNNNNNNNN"}},
    {Op::Divide,
     {"RRMMMMMMMN", "RRMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN",
      "MMMMMMMMMN", "NNNNNNNNNN"}},
    {Op::Div,
     {"IIMMMMMMMN", "IIMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN",
      "MMMMMMMMMN", "NNNNNNNNNN"}},
    {Op::Mod,
     {"IIMMMMMMMN", "IIMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN", "MMMMMMMMMN",
      "MMMMMMMMMN", "NNNNNNNNNN"}},
};

// Called only for letters that stand for a successful result with a type of its own; the matrix
// test handles C, M and U before it gets here. N has no case and falls to the default, Null.
uint16_t TypeOfLetter(char c) {
  switch (c) {
    case 'I': return ValueType::Integer;
    case 'R': return ValueType::Float;
    case 'S': return ValueType::String;
    case 'T': return ValueType::Time;
    case 'D': return ValueType::Date;
    case 'X': return ValueType::TimeStamp;
    default: return ValueType::Null;
  }
}

// Walks all 100 ordered pairs for each operator and lets the matrix letter choose the
// expectations. Only the type of a successful result is checked here; the values are left to the
// case tables.
TEST_F(ValueArithmeticTest, EveryPairOfTypesGivesTheTypeOrTheMismatchOfItsOperator) {
  for (const Matrix& m : kMatrices) {
    std::vector<TVlnVariant> samples = Samples();
    for (size_t l = 0; l < samples.size(); ++l) {
      for (size_t r = 0; r < samples.size(); ++r) {
        char expected = m.rows[l][r];
        // A copy, because the operator overwrites its left operand while samples[l] is still
        // needed for the comparison and for the trace text.
        TVlnVariant left = samples[l];
        // A marker no operation produces, so the checks below can tell an untouched text from one
        // that was cleared or rewritten.
        errorText = u"before";
        int status = Apply(m.op, scope, left, samples[r]);
        SCOPED_TRACE(Describe(samples[l]) + " " + OpName(m.op) + " " + Describe(samples[r]));
        // Occurs once, for 2.5 minus the timestamp of 2001, where the status is a range fault and
        // not a mismatch: the pair of types is allowed, only this result is not.
        if (expected == 'C') {
          EXPECT_EQ(status, -43);
          EXPECT_EQ(errorText, u"");
        } else if (expected == 'M') {
          EXPECT_EQ(status, -44);
          // The right type comes first. Integer + String therefore expects "String->Integer",
          // built here from the samples' own types so that one line covers every M in the
          // matrices.
          EXPECT_EQ(hvWideToUtf8(errorText), VlnTypeName(samples[r].VType) + "->" + VlnTypeName(samples[l].VType));
          EXPECT_TRUE(SameValue(left, samples[l])) << "a failing operation leaves the left operand";
        } else if (expected == 'U') {
          EXPECT_EQ(status, 0);
          // Status 0 alone would not show that nothing was computed, so the value is compared as
          // well.
          EXPECT_TRUE(SameValue(left, samples[l]));
        } else {
          EXPECT_EQ(status, 0);
          // N ends here too: the left operand must have turned into a null, whatever type it had
          // before.
          EXPECT_EQ(left.VType, TypeOfLetter(expected)) << Describe(left);
          EXPECT_EQ(errorText, u"before") << "success keeps the error text";
        }
      }
    }
  }
}

// One application of an operator. The two defaulted members let most rows stop after the expected
// value; a row with strict set has to spell out errorText as well, since aggregate members are
// filled in order.
struct Case {
  const char* name;
  Op op;
  TVlnVariant left;
  TVlnVariant right;
  int status;
  TVlnVariant expected;  // the left operand afterwards
  // Compared only when the status is -44; for other statuses the value given here is not read.
  std::u16string errorText = u"";
  bool strict = false;
};

// Runs each case on a fresh copy of its left operand. The errorText passed in must be the string
// the scope was constructed with, or the checks would look at a text the operators never write.
// What is expected of the text follows from the status: -44 the case's own text, -43 an empty
// text, 0 the marker unchanged.
void RunCases(TVlnValueScope& scope, std::u16string& errorText, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVlnVariant left = c.left;
    errorText = u"before";
    // Set for every case, not only for strict ones, so that a strict case does not influence the
    // one after it.
    scope.Strict = c.strict;
    int status = Apply(c.op, scope, left, c.right);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(SameValue(left, c.expected)) << Describe(left) << " expected " << Describe(c.expected);
    if (c.status == -44) {
      EXPECT_EQ(errorText, c.errorText);
    } else if (c.status == -43) {
      EXPECT_EQ(errorText, u"") << "a range fault clears the error text";
    } else if (c.status == 0) {
      EXPECT_EQ(errorText, u"before");
    }
  }
  // The scope belongs to the fixture and outlives this call; later calls in the same test start
  // with the flag clear.
  scope.Strict = false;
}

// Time cases reduce the minutes modulo 1440. For the lowest integer, 2^63 leaves 1088 on division
// by 1440, so -2^63 corresponds to +352 minutes, and 10:00, minute 600, becomes minute 952, which
// is 15:52. An Integer on the left takes only the whole minutes of a time, 5 + 90 = 95 for
// 1:30:59, while a Real keeps the seconds, 1.5 + 0.5 = 2.0 for 0:00:30. A date has no time part,
// so a Real is rounded to whole days first: 1.5 and 2.5 both add 2 days, and -0.5 adds none.
TEST_F(ValueArithmeticTest, Addition) {
  // Expected values for dates are built from this day number, so the cases do not depend on a
  // written-out count of days.
  int64_t feb3 = DayNumber(2001, 2, 3);
  // Failing cases repeat their left operand as the expected value, because a range fault or a
  // mismatch must leave it as it was.
  RunCases(scope, errorText,
           {
               {"integers", Op::Add, Int(5), Int(7), 0, Int(12)},
               {"integers wrap", Op::Add, Int(kMax), Int(1), 0, Int(kMin)},
               {"integer and real", Op::Add, Int(5), Real(2.5), 0, Real(7.5)},
               {"integer and the whole minutes of a time", Op::Add, Int(5), Time(1, 30, 59), 0, Int(95)},
               {"integer and a day number", Op::Add, Int(5), Date(2001, 2, 3), 0, Int(feb3 + 5)},
               {"integer days and a timestamp", Op::Add, Int(1), Stamp(2001, 2, 3, 12), 0, Stamp(2001, 2, 4, 12)},
               {"real days and a timestamp", Op::Add, Real(0.5), Stamp(2001, 2, 3, 12), 0, Stamp(2001, 2, 4)},
               {"real and the minutes of a time", Op::Add, Real(1.5), Time(0, 0, 30), 0, Real(2.0)},
               {"real and a day number", Op::Add, Real(1.5), Date(2001, 2, 3), 0, Real(feb3 + 1.5)},
               {"reals", Op::Add, Real(0.25), Real(0.5), 0, Real(0.75)},
               {"real overflow", Op::Add, Real(1e308), Real(1e308), -43, Real(1e308)},
               {"23:30 plus 60 wraps to 00:30", Op::Add, Time(23, 30), Int(60), 0, Time(0, 30)},
               {"00:10 plus -20 wraps to 23:50", Op::Add, Time(0, 10), Int(-20), 0, Time(23, 50)},
               {"a time plus days and a minute", Op::Add, Time(10, 0), Int(3 * 1440 + 1), 0, Time(10, 1)},
               {"a time plus the lowest integer", Op::Add, Time(10, 0), Int(kMin), 0, Time(15, 52)},
               {"a time plus fractional minutes", Op::Add, Time(10, 0), Real(1.5), 0, Time(10, 1, 30)},
               {"a time plus negative fractional minutes", Op::Add, Time(0, 0), Real(-0.5), 0, Time(23, 59, 30)},
               {"a time plus a huge real", Op::Add, Time(10, 0), Real(1e300), 0, Time(10, 0)},
               {"a date plus days", Op::Add, Date(2001, 2, 28), Int(1), 0, Date(2001, 3, 1)},
               {"a date plus 1.5 adds 2 days", Op::Add, Date(2001, 2, 3), Real(1.5), 0, Date(2001, 2, 5)},
               {"a date plus 2.5 adds 2 days (halves to even)", Op::Add, Date(2001, 2, 3), Real(2.5), 0,
                Date(2001, 2, 5)},
               {"a date plus -0.5 adds nothing", Op::Add, Date(2001, 2, 3), Real(-0.5), 0, Date(2001, 2, 3)},
               {"a date plus a real beyond 64 bits", Op::Add, Date(2001, 2, 3), Real(1e19), -43, Date(2001, 2, 3)},
               {"a timestamp plus whole days", Op::Add, Stamp(2001, 2, 28, 12), Int(1), 0, Stamp(2001, 3, 1, 12)},
               {"a timestamp plus a quarter day", Op::Add, Stamp(2001, 2, 3, 12), Real(0.25), 0,
                Stamp(2001, 2, 3, 18)},
               {"a timestamp plus a millisecond as days", Op::Add, Stamp(2001, 2, 3), Real(1.0 / 86400000), 0,
                Stamp(2001, 2, 3, 0, 0, 0, 1)},
               {"a timestamp past the calendar", Op::Add, Stamp(9999, 12, 31, 12), Int(1), -43,
                Stamp(9999, 12, 31, 12)},
               {"a timestamp before the calendar", Op::Add, Stamp(0, 1, 1), Int(-2), -43, Stamp(0, 1, 1)},
               {"a timestamp plus a huge integer", Op::Add, Stamp(2001, 2, 3), Int(kMax), -43, Stamp(2001, 2, 3)},
               {"a timestamp plus a huge real", Op::Add, Stamp(2001, 2, 3), Real(1e300), -43, Stamp(2001, 2, 3)},
               {"texts concatenate", Op::Add, Str(u"ab"), Str(u"cd"), 0, Str(u"abcd")},
               {"a text and an integer", Op::Add, Str(u"ab"), Int(1), -44, Str(u"ab"), u"Integer->String"},
               {"an integer and a text", Op::Add, Int(1), Str(u"ab"), -44, Int(1), u"String->Integer"},
               {"a time and a date", Op::Add, Time(1, 0), Date(2001, 2, 3), -44, Time(1, 0), u"Date->Time"},
               {"an object of a class", Op::Add, Object(kAuto, 3), Int(1), -44, Object(kAuto, 3), u"Integer->Auto"},
               {"null on the left", Op::Add, Null(), Int(1), 0, Null()},
               {"null on the right", Op::Add, Str(u"ab"), Null(), 0, Null()},
               {"none on the left stays", Op::Add, None(), Int(1), 0, None()},
           });
}

// The result type depends on which side the calendar value is on. An Integer day minus a timestamp
// counts milliseconds: midnight of 4 February minus noon of 3 February is 43,200,000. A timestamp
// minus a timestamp counts days as a Real: 1 February minus 3 February 18:00 is -2.75. A time
// minus a time is a signed number of minutes and does not wrap, so 10:00 - 10:30 is -30.0, whereas
// a time minus a number stays a time and wraps.
TEST_F(ValueArithmeticTest, Subtraction) {
  // One day after the date in most cases, so the differences come out as 1 day, half a day or 12
  // hours in milliseconds.
  int64_t feb4 = DayNumber(2001, 2, 4);
  RunCases(scope, errorText,
           {
               {"integers wrap", Op::Subtract, Int(kMin), Int(1), 0, Int(kMax)},
               {"integer minus whole minutes", Op::Subtract, Int(100), Time(1, 30, 59), 0, Int(10)},
               {"integer minus a day number", Op::Subtract, Int(feb4), Date(2001, 2, 3), 0, Int(1)},
               {"milliseconds from a timestamp to a day", Op::Subtract, Int(feb4), Stamp(2001, 2, 3, 12), 0,
                Int(43200000)},
               {"real minus fractional minutes", Op::Subtract, Real(10), Time(0, 2, 30), 0, Real(7.5)},
               {"real minus a day number", Op::Subtract, Real(feb4 + 0.5), Date(2001, 2, 4), 0, Real(0.5)},
               {"real minus a timestamp is a timestamp", Op::Subtract, Real(feb4 + 0.5), Stamp(2001, 2, 4), 0,
                Stamp(0, 0, 0, 12)},
               {"real minus a later timestamp", Op::Subtract, Real(1), Stamp(2001, 2, 4), -43, Real(1)},
               {"00:10 minus 20 wraps to 23:50", Op::Subtract, Time(0, 10), Int(20), 0, Time(23, 50)},
               {"a time minus fractional minutes", Op::Subtract, Time(0, 0, 30), Real(1), 0, Time(23, 59, 30)},
               {"10:30 - 10:00 = 30.0 minutes", Op::Subtract, Time(10, 30), Time(10, 0), 0, Real(30.0)},
               {"10:00 - 10:30 = -30.0 minutes", Op::Subtract, Time(10, 0), Time(10, 30), 0, Real(-30.0)},
               {"a date minus a date gives days", Op::Subtract, Date(2001, 3, 1), Date(2001, 2, 1), 0, Int(28)},
               {"a date minus 1.5 days", Op::Subtract, Date(2001, 2, 3), Real(1.5), 0, Date(2001, 2, 1)},
               {"a date minus a time", Op::Subtract, Date(2001, 2, 3), Time(1, 0), -44, Date(2001, 2, 3),
                u"Time->Date"},
               {"a timestamp minus days", Op::Subtract, Stamp(2001, 2, 3, 12), Int(3), 0, Stamp(2001, 1, 31, 12)},
               {"a timestamp minus half a day", Op::Subtract, Stamp(2001, 2, 3, 12), Real(0.5), 0, Stamp(2001, 2, 3)},
               {"a timestamp minus a date", Op::Subtract, Stamp(2001, 2, 3, 12), Date(2001, 2, 1), 0, Real(2.5)},
               {"timestamps", Op::Subtract, Stamp(2001, 2, 3, 12), Stamp(2001, 2, 1), 0, Real(2.5)},
               {"timestamps backwards", Op::Subtract, Stamp(2001, 2, 1), Stamp(2001, 2, 3, 18), 0, Real(-2.75)},
               {"a timestamp minus a time", Op::Subtract, Stamp(2001, 2, 3), Time(1, 0), -44, Stamp(2001, 2, 3),
                u"Time->DateTime"},
               {"texts do not subtract", Op::Subtract, Str(u"ab"), Str(u"b"), -44, Str(u"ab"), u"String->String"},
               {"an integer minus a text", Op::Subtract, Int(1), Str(u"1"), -44, Int(1), u"String->Integer"},
               {"null", Op::Subtract, Int(1), Null(), 0, Null()},
           });
}

// The wrapping product is checked with 2 * kMax = 2^64 - 2, whose low 64 bits read as -2. A Real
// result that overflows, such as 1e200 * 1e200, is a range fault and never an infinity stored in
// the operand. For division, -0.0 counts as zero, and a null dividend wins over a zero divisor.
TEST_F(ValueArithmeticTest, MultiplicationAndDivision) {
  RunCases(scope, errorText,
           {
               {"integer product", Op::Multiply, Int(6), Int(-7), 0, Int(-42)},
               {"integer product wraps", Op::Multiply, Int(kMax), Int(2), 0, Int(-2)},
               {"mixed product is real", Op::Multiply, Int(2), Real(1.25), 0, Real(2.5)},
               {"real overflow", Op::Multiply, Real(1e200), Real(1e200), -43, Real(1e200)},
               {"a text", Op::Multiply, Int(2), Str(u"3"), -44, Int(2), u"String->Integer"},
               {"a time", Op::Multiply, Time(1, 0), Int(2), -44, Time(1, 0), u"Integer->Time"},
               {"null", Op::Multiply, Null(), Str(u"3"), 0, Null()},
               {"7 / 2 is real", Op::Divide, Int(7), Int(2), 0, Real(3.5)},
               {"6 / 3 is real", Op::Divide, Int(6), Int(3), 0, Real(2.0)},
               {"1 / 0 leaves the left operand", Op::Divide, Int(1), Int(0), -178, Int(1)},
               {"1 / 0.0", Op::Divide, Int(1), Real(0.0), -178, Int(1)},
               {"1.5 / -0.0", Op::Divide, Real(1.5), Real(-0.0), -178, Real(1.5)},
               {"real overflow", Op::Divide, Real(1e308), Real(1e-308), -43, Real(1e308)},
               {"a text", Op::Divide, Str(u"1"), Int(1), -44, Str(u"1"), u"Integer->String"},
               {"null before the zero divisor", Op::Divide, Null(), Int(0), 0, Null()},
               {"null divisor", Op::Divide, Int(1), Null(), 0, Null()},
           });
}

// The cases fix the order of the checks: null first, then a divisor that is zero as given (-178),
// then the strict flag (-44). Without strict, 0.4 passes the zero check and becomes 0 by rounding,
// hence -43. Only Real operands are clamped: in kMax Div -1e12 the dividend keeps its 64 bits and
// the divisor becomes -2147483647, which gives -4294967298. The lowest integer by -1 needs its own
// handling, because the plain C++ division overflows and is undefined.
TEST_F(ValueArithmeticTest, DivAndModTruncateTowardZero) {
  RunCases(scope, errorText,
           {
               {"7 Div 2 = 3", Op::Div, Int(7), Int(2), 0, Int(3)},
               {"-7 Div 2 = -3", Op::Div, Int(-7), Int(2), 0, Int(-3)},
               {"-7 Mod 2 = -1", Op::Mod, Int(-7), Int(2), 0, Int(-1)},
               {"7 Mod -2 = 1", Op::Mod, Int(7), Int(-2), 0, Int(1)},
               {"-7 Div -2 = 3", Op::Div, Int(-7), Int(-2), 0, Int(3)},
               {"-7 Mod -2 = -1", Op::Mod, Int(-7), Int(-2), 0, Int(-1)},
               {"lowest Div -1 wraps", Op::Div, Int(kMin), Int(-1), 0, Int(kMin)},
               {"lowest Mod -1", Op::Mod, Int(kMin), Int(-1), 0, Int(0)},
               {"7 Div 0", Op::Div, Int(7), Int(0), -178, Int(7)},
               {"7 Mod 0", Op::Mod, Int(7), Int(0), -178, Int(7)},
               {"7 Div 0.0", Op::Div, Int(7), Real(0.0), -178, Int(7)},
               {"7 Div 0.4 rounds the divisor to 0", Op::Div, Int(7), Real(0.4), -43, Int(7)},
               {"7.5 Div 2: 7.5 rounds to 8", Op::Div, Real(7.5), Int(2), 0, Int(4)},
               {"6.5 Div 2: 6.5 rounds to 6", Op::Div, Real(6.5), Int(2), 0, Int(3)},
               {"7 Div 2.5: 2.5 rounds to 2", Op::Div, Int(7), Real(2.5), 0, Int(3)},
               {"7.6 Mod 2.6 as 8 Mod 3", Op::Mod, Real(7.6), Real(2.6), 0, Int(2)},
               {"a real dividend is clamped to 32 bits", Op::Div, Real(1e12), Int(1), 0, Int(2147483647)},
               {"a real divisor is clamped to 32 bits", Op::Div, Int(kMax), Real(-1e12), 0,
                Int(kMax / -2147483647)},
               {"an infinite dividend", Op::Div, Real(INFINITY), Int(2), -43, Real(INFINITY)},
               {"a text", Op::Mod, Str(u"7"), Int(2), -44, Str(u"7"), u"Integer->String"},
               {"null", Op::Div, Null(), Int(0), 0, Null()},
               {"strict: 7.0 Div 2", Op::Div, Real(7.0), Int(2), -44, Real(7.0), u"Integer->Real", true},
               {"strict: 7 Div 2.0", Op::Div, Int(7), Real(2.0), -44, Int(7), u"Real->Integer", true},
               {"strict: 7.0 Mod 2", Op::Mod, Real(7.0), Int(2), -44, Real(7.0), u"Integer->Real", true},
               {"strict: 7.0 Div 0 divides by zero first", Op::Div, Real(7.0), Int(0), -178, Real(7.0), u"", true},
               {"strict: integers still divide", Op::Div, Int(7), Int(2), 0, Int(3), u"", true},
               {"strict: null still wins", Op::Div, Real(7.0), Null(), 0, Null(), u"", true},
           });
}

// Covers what Apply cannot: a result apart from both operands, a result that is the right operand,
// and one value used on both sides.
TEST_F(ValueArithmeticTest, ResultMayBeASeparateValueOrAnOperand) {
  TVlnVariant a = Int(7);
  TVlnVariant b = Int(2);
  TVlnVariant result = Str(u"old");
  // The old String in result must be replaced together with its type, and a must still be 7
  // afterwards.
  EXPECT_EQ(VlnDivValues(scope, a, b, result), 0);
  EXPECT_TRUE(SameValue(result, Int(3)));
  EXPECT_TRUE(SameValue(a, Int(7)));
  // The result is the divisor itself, so both operands have to be read before anything is stored:
  // 7 Mod 2 leaves 1 in b.
  EXPECT_EQ(VlnModValues(scope, a, b, b), 0);
  EXPECT_TRUE(SameValue(b, Int(1)));
  // x + x and x - x with one value on both sides.
  TVlnVariant x = Str(u"ab");
  // The right operand changes while it is being appended, so the text must come out doubled once
  // and not be read after it has been altered.
  EXPECT_EQ(VlnAddValues(scope, x, x), 0);
  EXPECT_TRUE(SameValue(x, Str(u"abab")));
  TVlnVariant t = Time(10, 0);
  // The same value turns from a Time into a Real, so its ticks must be fetched from both sides
  // before the type changes.
  EXPECT_EQ(VlnSubtractValues(scope, t, t), 0);
  EXPECT_TRUE(SameValue(t, Real(0.0)));
  // A failing division leaves a separate result untouched.
  TVlnVariant untouched = Str(u"keep");
  // The quotient has nowhere to go but the separate result, which must keep both its type and its
  // text on failure.
  EXPECT_EQ(VlnDivideValues(scope, Int(1), Int(0), untouched), -178);
  EXPECT_TRUE(SameValue(untouched, Str(u"keep")));
}

}  // namespace
