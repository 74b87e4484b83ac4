// Three-valued truth: comparison results under every ordered operator, the
// not, and, or tables of both modes, and that a comparison with null stays
// unknown under not.
#include "language/values/VlnConditionTruth.h"

#include <gtest/gtest.h>

#include "language/testsupport/ValueBuilders.h"
#include "language/values/VlnValueComparison.h"

using namespace vln_test;

namespace {

// T true, F false, U unknown.
TVlnTruth Truth(char c) { return c == 'T' ? vtTrue : (c == 'F' ? vtFalse : vtUnknown); }

// Runs each operator over the four comparison results. A failure names the operator's number and
// c, because the rows share one expectation.
TEST(ConditionTruth, ComparisonResultsUnderEachOperator) {
  // Columns: compare results 0 (null), 1 less, 2 equal, 3 greater.
  struct Row {
    TVlnWordToken op;
    const char* truths;
  };
  // The position in the string is the comparison result itself: for wtLess, "UTFF" gives U for 0,
  // T for 1 and F for 2 and 3.
  const Row rows[] = {
      {wtLess, "UTFF"}, {wtUpto, "UTTF"}, {wtEqual, "UFTF"},
      {wtNotEqual, "UTFT"}, {wtAb, "UFTT"}, {wtGreater, "UFFT"},
  };
  for (const Row& row : rows) {
    for (int c = 0; c <= 3; ++c) {
      EXPECT_EQ(VlnTruthOfComparison(row.op, c), Truth(row.truths[c])) << "operator " << int(row.op) << " c " << c;
    }
  }
}

// The first argument is the comparison with the lower bound, the second with the upper, so (3, 1)
// is a value strictly inside.
TEST(ConditionTruth, BetweenIsUnknownOnlyWhenNoBoundDecidesIt) {
  EXPECT_EQ(VlnTruthOfBetween(3, 1), vtTrue);
  EXPECT_EQ(VlnTruthOfBetween(2, 2), vtTrue);
  EXPECT_EQ(VlnTruthOfBetween(1, 1), vtFalse);
  EXPECT_EQ(VlnTruthOfBetween(3, 3), vtFalse);
  // The upper bound holds but the lower is null, so nothing settles the answer; with 3 in the
  // second place the upper bound alone makes it false.
  EXPECT_EQ(VlnTruthOfBetween(0, 1), vtUnknown);
  EXPECT_EQ(VlnTruthOfBetween(0, 3), vtFalse) << "above the upper bound whatever the lower";
  EXPECT_EQ(VlnTruthOfBetween(0, 0), vtUnknown);
}

TEST(ConditionTruth, TruthTablesOfBothModes) {
  // This order is also the order of rows and columns in the tables below, so a and b index values
  // and expected results alike.
  const char kValues[] = "TFU";
  // [a][b] for and, or; not by a.  Evaluation modes 1 to 3, then analysis.
  const char* const andTable[] = {"TFU", "FFF", "UFU"};
  const char* const orTable[] = {"TTT", "TFU", "TUU"};
  const char* const notTable = "FTU";
  // The sole U sits at row U, column U; in orAnalysis a U on either side is enough.
  const char* const andAnalysis[] = {"FFF", "FFF", "FFU"};
  const char* const orAnalysis[] = {"FFU", "FFU", "UUU"};
  const char* const notAnalysis = "FFU";
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(VlnTruthNot(Truth(kValues[a]), false), Truth(notTable[a]));
    EXPECT_EQ(VlnTruthNot(Truth(kValues[a]), true), Truth(notAnalysis[a]));
    for (int b = 0; b < 3; ++b) {
      // Names the pair, such as "T U", in a failure of the four checks below.
      SCOPED_TRACE(std::string(1, kValues[a]) + " " + kValues[b]);
      EXPECT_EQ(VlnTruthAnd(Truth(kValues[a]), Truth(kValues[b]), false), Truth(andTable[a][b]));
      EXPECT_EQ(VlnTruthOr(Truth(kValues[a]), Truth(kValues[b]), false), Truth(orTable[a][b]));
      EXPECT_EQ(VlnTruthAnd(Truth(kValues[a]), Truth(kValues[b]), true), Truth(andAnalysis[a][b]));
      EXPECT_EQ(VlnTruthOr(Truth(kValues[a]), Truth(kValues[b]), true), Truth(orAnalysis[a][b]));
    }
  }
}

// Goes through the real VlnCompareVariants instead of a literal 0, so it also covers that a null
// operand yields the null result.
TEST(ConditionTruth, AComparisonWithNullStaysUnknownUnderNot) {
  std::u16string errorText;
  TVlnValueScope scope{errorText};
  for (TVlnWordToken op : {wtEqual, wtNotEqual, wtLess, wtGreater}) {
    TVlnTruth t = VlnTruthOfComparison(op, VlnCompareVariants(scope, Null(), Int(1), 0));
    EXPECT_EQ(t, vtUnknown);
    EXPECT_EQ(VlnTruthNot(t, false), vtUnknown) << "not (null = 1) selects nothing either";
    // Unknown still gives way where the other side decides: true settles or, false settles and.
    EXPECT_EQ(VlnTruthOr(t, vtTrue, false), vtTrue);
    EXPECT_EQ(VlnTruthAnd(t, vtFalse, false), vtFalse);
  }
}

}  // namespace
