// Comparison of values: every pair of types (compared, mismatched or
// unknown), the order within each comparable pair, texts by the collation
// and the session's text comparison, OleObject references, and the
// programming error of comparing no value.
#include "language/values/VlnValueComparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session/VlnServices.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/testsupport/TestClasses.h"
#include "language/testsupport/ValueBuilders.h"

using namespace vln_test;

namespace {

// Compares values through the fixture's Compare, which passes the shared scope to
// VlnCompareVariants. One test goes over every ordered pair of sample types and checks only the
// kind of answer; the others fix exact codes for chosen pairs, including each pair in reverse
// where an order exists. The error text is set to a marker where a test must show whether a
// comparison touched it.
class ValueComparisonTest : public LanguageClassesTest {
 protected:
  std::vector<TVlnVariant> Samples() {
    return {Int(5),  Real(2.5), Str(u"ab"), Time(10, 0), Date(2001, 2, 3), Stamp(2001, 2, 3, 12),
            Object(ValueType::Object, 0), Object(kAuto, 0), Ole(ole), Null()};
  }
  int Compare(const TVlnVariant& a, const TVlnVariant& b, int flags = 0) {
    return VlnCompareVariants(scope, a, b, flags);
  }

  std::u16string errorText;
  TVlnValueScope scope{errorText};
  TVlnOleRef ole = std::make_shared<TestOle>();
};

TEST_F(ValueComparisonTest, EveryPairOfTypesComparesMismatchesOrIsUnknown) {
  // Rows: first operand, columns: second, in the order of Samples().  C
  // compared (1 to 3), M mismatch, 0 unknown, G greater.
  const char* const rows[] = {
      "CCMCCCMMM0",  // Integer
      "CCMCCCMMM0",  // Real
      "MMCMMMMMM0",  // String
      "CCMCMCMMM0",  // Time
      "CCMMCCMMM0",  // Date
      "CCMCCCMMM0",  // DateTime
      "MMMMMMMMMM",  // Object: a mismatch even against null
      "MMMMMMMMMM",  // a class
      "MMMMMMMMCG",  // OleObject: greater than null
      "0000000000",  // null
  };
  std::vector<TVlnVariant> samples = Samples();
  for (size_t a = 0; a < samples.size(); ++a) {
    for (size_t b = 0; b < samples.size(); ++b) {
      SCOPED_TRACE(Describe(samples[a]) + " against " + Describe(samples[b]));
      errorText = u"before";
      int c = Compare(samples[a], samples[b]);
      switch (rows[a][b]) {
        case 'C':
          // The letter C only promises that an order exists; which of the three codes is right is
          // checked in the next test.
          EXPECT_GE(c, 1);
          EXPECT_LE(c, 3);
          EXPECT_EQ(errorText, u"before");
          break;
        case 'M':
          EXPECT_EQ(c, -44);
          EXPECT_EQ(hvWideToUtf8(errorText), VlnTypeName(samples[a].VType) + "<->" + VlnTypeName(samples[b].VType));
          break;
        case 'G': EXPECT_EQ(c, 3); break;
        default: EXPECT_EQ(c, 0); break;
      }
    }
  }
}

// Mixed pairs show the unit they meet in. The Integer 90 equals 1:30:59, because only whole
// minutes count, while the Real 90.5 equals 1:30:30 exactly. A day number stands for midnight, so
// feb3 equals that day's timestamp at 0:00 and is less than the one at 10:00. A bare time is
// placed on day 0 and therefore comes before the timestamps of 2001.
TEST_F(ValueComparisonTest, OrderWithinEachComparablePair) {
  int64_t feb3 = DayNumber(2001, 2, 3);
  struct Case {
    const char* name;
    TVlnVariant a;
    TVlnVariant b;
    int expected;
  };
  const Case cases[] = {
      {"integers", Int(1), Int(2), 1},
      {"equal integers", Int(-7), Int(-7), 2},
      {"integers at their bounds", Int(INT64_MAX), Int(INT64_MIN), 3},
      {"integer and real", Int(2), Real(2.5), 1},
      {"real and integer", Real(2.0), Int(2), 2},
      {"reals", Real(-0.5), Real(-0.25), 1},
      {"integer and the whole minutes of a time", Int(90), Time(1, 30, 59), 2},
      {"a time's whole minutes and an integer", Time(1, 31), Int(90), 3},
      {"real and the minutes of a time", Real(90.5), Time(1, 30, 30), 2},
      {"a time's minutes and a real", Time(1, 30, 30), Real(90.25), 3},
      {"times by ticks", Time(10, 0, 0, 1), Time(10, 0), 3},
      {"integer and a day number", Int(feb3), Date(2001, 2, 3), 2},
      {"real and a day number", Real(feb3 + 0.5), Date(2001, 2, 3), 3},
      {"a day number and an integer", Date(2001, 2, 3), Int(feb3 + 1), 1},
      {"a day number and a real", Date(2001, 2, 3), Real(feb3 - 0.5), 3},
      {"dates", Date(2001, 2, 3), Date(2001, 2, 4), 1},
      {"integer as a day at midnight", Int(feb3), Stamp(2001, 2, 3), 2},
      {"integer before a time of that day", Int(feb3), Stamp(2001, 2, 3, 10), 1},
      {"real days against a timestamp", Real(feb3 + 0.5), Stamp(2001, 2, 3, 12), 2},
      {"a time as day 0", Time(10, 0), Stamp(0, 0, 0, 10), 2},
      {"a time before every dated timestamp", Time(23, 59), Stamp(2001, 2, 3), 1},
      {"a date at midnight", Date(2001, 2, 3), Stamp(2001, 2, 3), 2},
      {"a timestamp after midnight of its date", Stamp(2001, 2, 3, 10), Date(2001, 2, 3), 3},
      {"a timestamp and an integer day", Stamp(2001, 2, 3, 10), Int(feb3 + 1), 1},
      {"a timestamp and real days", Stamp(2001, 2, 3, 12), Real(feb3 + 0.5), 2},
      {"a timestamp and a time", Stamp(0, 0, 0, 9), Time(10, 0), 1},
      {"timestamps by date first", Stamp(2001, 2, 3, 23), Stamp(2001, 2, 4, 1), 1},
      {"timestamps by milliseconds", Stamp(2001, 2, 3, 12, 0, 0, 1), Stamp(2001, 2, 3, 12), 3},
      {"equal timestamps", Stamp(2001, 2, 3, 12), Stamp(2001, 2, 3, 12), 2},
      {"texts ignore case", Str(u"abc"), Str(u"ABC"), 2},
      {"texts in the collation's order", Str(u"\u00c4pfel"), Str(u"Birne"), 1},
      {"the sharp s as ss", Str(u"Stra\u00dfe"), Str(u"Strasse"), 2},
      {"a shorter text first", Str(u"ab"), Str(u"abc"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compare(c.a, c.b), c.expected);
    // The reverse order gives the mirrored result.
    EXPECT_EQ(Compare(c.b, c.a), 4 - c.expected);
  }
}

// Runs the same flags first with no session and then with one, so both ways of comparing texts
// must agree.
TEST_F(ValueComparisonTest, TextFlagsReachTheTextComparison) {
  EXPECT_EQ(Compare(Str(u"abc"), Str(u"ABC"), 1), 3) << "case-sensitive: small letters after capitals";
  EXPECT_EQ(Compare(Str(u"abcdef"), Str(u"abc*"), 2), 2) << "trailing wildcard";
  // Without flag 2 the star is an ordinary character, so the longer text no longer matches.
  EXPECT_NE(Compare(Str(u"abcdef"), Str(u"abc*"), 0), 2);
  // The session's text comparison gives the same order without a driver.
  TVlnServices services(1);
  // The scope keeps only a pointer, so services has to stay alive for the comparisons that follow.
  scope.Services = &services;
  EXPECT_EQ(Compare(Str(u"abc"), Str(u"ABC")), 2);
  EXPECT_EQ(Compare(Str(u"abc"), Str(u"ABC"), 1), 3);
  EXPECT_EQ(Compare(Str(u"abcdef"), Str(u"abc*"), 2), 2);
}

TEST_F(ValueComparisonTest, MismatchesNullsAndOleObjects) {
  EXPECT_EQ(Compare(Str(u"abc"), Int(1)), -44);
  EXPECT_EQ(errorText, u"String<->Integer");
  EXPECT_EQ(Compare(Time(1, 0), Date(2001, 2, 3)), -44);
  EXPECT_EQ(errorText, u"Time<->Date");
  // Even two references to the same object do not compare; only OleObject values have a notion of
  // identity here.
  EXPECT_EQ(Compare(Object(kAuto, 1), Object(kAuto, 1)), -44);
  EXPECT_EQ(errorText, u"Auto<->Auto");
  EXPECT_EQ(Compare(Int(1), Ole(ole)), -44);
  EXPECT_EQ(errorText, u"Integer<->OleObject");
  EXPECT_EQ(Compare(Ole(ole), Int(1)), -44);
  EXPECT_EQ(errorText, u"OleObject<->Integer");

  for (const TVlnVariant& v : Samples()) {
    // These types have their own answers against null, a mismatch for objects and greater for
    // OleObject, so they are left out of the rule that null makes the comparison unknown.
    if (VlnIsObjectType(v.VType) || v.VType == ValueType::OleObject) continue;
    EXPECT_EQ(Compare(v, Null()), 0) << Describe(v);
    EXPECT_EQ(Compare(Null(), v), 0) << Describe(v);
  }
  // A first operand without comparison rules (an integer list) is unknown.
  TVlnVariant list;
  VlnVarAppendListItem(list, 1);
  EXPECT_EQ(Compare(list, Int(1)), 0);

  TVlnOleRef other = std::make_shared<TestOle>();
  EXPECT_EQ(Compare(Ole(ole), Ole(ole)), 2);
  int c = Compare(Ole(ole), Ole(other));
  // The order follows the addresses of the two interfaces, so either code is right; what must hold
  // is that the reverse comparison mirrors it.
  EXPECT_TRUE(c == 1 || c == 3);
  EXPECT_EQ(Compare(Ole(other), Ole(ole)), 4 - c);
  // Two empty references hold the same null pointer and are therefore equal, not unknown as two
  // nulls would be.
  EXPECT_EQ(Compare(Ole(nullptr), Ole(nullptr)), 2);
  EXPECT_EQ(Compare(Ole(ole), Null()), 3);
}

TEST_F(ValueComparisonTest, AConversionOutsideTheCalendarIsARangeFault) {
  errorText = u"before";
  // As a day number 5,000,000 lies far beyond year 9999, which ends after roughly 3.65 million
  // days, so the conversion to a timestamp fails before anything is compared.
  EXPECT_EQ(Compare(Int(5000000), Stamp(2001, 2, 3)), -43);
  EXPECT_EQ(errorText, u"");
  // The same fault from the second operand and from the lower end of the calendar.
  EXPECT_EQ(Compare(Stamp(2001, 2, 3), Real(-1.0)), -43);
}

TEST_F(ValueComparisonTest, ComparingNoValueIsAProgrammingError) {
  const TVlnVariant noValues[] = {None(), Object(ValueType::Placeholder, 0)};
  for (const TVlnVariant& bad : noValues) {
    // Null is among the partners because the check for a missing value must come before the rule
    // that null is unknown; otherwise null against none would quietly give 0.
    for (const TVlnVariant& other : {Int(1), Null(), bad}) {
      try {
        Compare(bad, other);
        // Reached only when Compare returns normally, which makes a missing exception a failure.
        ADD_FAILURE() << "no exception";
      } catch (const EhvPreconditionFailed& e) {
        EXPECT_STREQ(e.what(), "Invalid variant types in TVlnCoreSolver.CompareVariants");
      }
      // Repeats the check with the bad value as the second operand.
      EXPECT_THROW(Compare(other, bad), EhvPreconditionFailed);
    }
  }
}

}  // namespace
