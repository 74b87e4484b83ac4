// Properties that every value operation keeps for any input, checked over
// many random pairs that include the extremes (64-bit bounds, the largest
// reals, infinities, days far outside the calendar, times outside the day,
// damaged packed dates): statuses come only from the documented set, time
// results stay within the day, a failing conversion leaves null, and
// comparisons of valid values are antisymmetric.  Under the sanitizers this
// also shows that no input reaches undefined behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "language/testsupport/TestClasses.h"
#include "language/testsupport/ValueBuilders.h"
#include "language/values/VlnValueArithmetic.h"
#include "language/values/VlnValueComparison.h"
#include "language/values/VlnValueConversion.h"

using namespace vln_test;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class ValuePropertiesTest : public LanguageClassesTest {
 protected:
  // A value of a random type; with valid set, only values inside their
  // type's range (times within the day, dates in the calendar).
  TVlnVariant RandomValue(bool valid) {
    std::uniform_int_distribution<int> kind(0, 11);
    switch (kind(rng)) {
      case 0: return Int(Pick<int64_t>({0, 1, -1, 7, -7, 1439, 1440, 3652425, kMax, kMin, Wide()}));
      case 1:
        return Real(Pick<double>({0.0, -0.0, 0.4, 2.5, -2.5, 1439.999, 1e19, -1e300, 1.0 / 3, Uniform()}) +
                    (valid ? 0 : Pick<double>({0.0, INFINITY, -INFINITY})));
      case 2: return Str(Pick<std::u16string>({u"", u"12", u"-3.5", u"10:30", u"03.02.2001", u"03.02.2001_10:30",
                                               u"31.02.2001", u"abc", u"\u00c4pfel", std::u16string(300, u'9')}));
      case 3: {
        TVlnVariant v;
        VlnVarSetTime(v, valid ? Range(0, VlnTicksPerDay - 1) : Pick<int64_t>({kMax, kMin, -1, VlnTicksPerDay}));
        return v;
      }
      case 4: return DayValue(valid ? Range(0, 3652425) : Pick<int64_t>({kMax, kMin, -1, 3652426, 1LL << 40}));
      case 5: {
        TVlnVariant v;
        if (valid) {
          VlnVarSetTimeStamp(v, TVlnTimeStamp{VlnDaysToDate(static_cast<int32_t>(Range(0, 3652425))),
                                              static_cast<int32_t>(Range(0, VlnMsPerDay - 1))});
        } else {
          VlnVarSetTimeStamp(v, TVlnTimeStamp{Pick<int32_t>({-1, INT32_MAX, INT32_MIN, 0x7FFF0000}),
                                              Pick<int32_t>({-1, INT32_MAX, INT32_MIN, VlnMsPerDay})});
        }
        return v;
      }
      case 6: return Object(ValueType::Object, static_cast<uint32_t>(Range(0, 3)));
      case 7: return Object(Pick<uint16_t>({kAuto, kFahrzeug, 1500}), static_cast<uint32_t>(Range(0, 3)));
      case 8: return Ole(Pick<TVlnOleRef>({nullptr, ole}));
      case 9: return Null();
      case 10: {
        TVlnVariant list;
        VlnVarAppendListItem(list, 3);
        return list;
      }
      default: return Int(Range(-100000, 100000));
    }
  }
  template <typename T>
  T Pick(std::initializer_list<T> items) {
    std::uniform_int_distribution<size_t> index(0, items.size() - 1);
    return *(items.begin() + index(rng));
  }
  int64_t Range(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng); }
  int64_t Wide() { return std::uniform_int_distribution<int64_t>(kMin, kMax)(rng); }
  double Uniform() { return std::uniform_real_distribution<double>(-5e6, 5e6)(rng); }

  std::mt19937_64 rng{20261213};
  std::u16string errorText;
  TVlnValueScope scope{errorText};
  TVlnOleRef ole = std::make_shared<TestOle>();
};

TEST_F(ValuePropertiesTest, ArithmeticKeepsItsStatusesAndTimesWithinTheDay) {
  const std::set<int> allowed = {0, -43, -44, -178};
  for (int i = 0; i < 20000; ++i) {
    bool valid = i % 2 == 0;
    TVlnVariant a = RandomValue(valid);
    TVlnVariant b = RandomValue(valid);
    scope.Strict = i % 3 == 0;
    for (int op = 0; op < 6; ++op) {
      TVlnVariant left = a;
      int status;
      switch (op) {
        case 0: status = VlnAddValues(scope, left, b); break;
        case 1: status = VlnSubtractValues(scope, left, b); break;
        case 2: status = VlnMultiplyValues(scope, a, b, left); break;
        case 3: status = VlnDivideValues(scope, a, b, left); break;
        case 4: status = VlnDivValues(scope, a, b, left); break;
        default: status = VlnModValues(scope, a, b, left); break;
      }
      ASSERT_TRUE(allowed.count(status)) << status << " " << Describe(a) << " op " << op << " " << Describe(b);
      if (status != 0) {
        ASSERT_TRUE(SameValue(left, a)) << "a failure changed the left operand";
      } else if (valid && left.VType == ValueType::Time && op < 2) {
        ASSERT_GE(left.Num, 0);
        ASSERT_LT(left.Num, VlnTicksPerDay);
      } else if (left.VType == ValueType::TimeStamp && a.VType != ValueType::TimeStamp) {
        ASSERT_GE(left.Num, 0) << "a made timestamp keeps its time within the day";
        ASSERT_LT(left.Num, VlnMsPerDay);
      }
    }
  }
}

TEST_F(ValuePropertiesTest, ConversionKeepsItsStatusesAndLeavesNullOnFailure) {
  const std::set<int> allowed = {0, -43, -44, -137, -140, -158};
  const uint16_t targets[] = {0, 1, 2, 3, 4, 5, 6, 7, kAuto, kFahrzeug, 8, 9, 11, 254, 255, 1500};
  for (int i = 0; i < 20000; ++i) {
    bool valid = i % 2 == 0;
    TVlnVariant source = RandomValue(valid);
    for (uint16_t target : targets) {
      TVlnVariant destination = Str(u"x");
      int status = VlnConvertValue(scope, destination, source, i % 4 == 0, target);
      ASSERT_TRUE(allowed.count(status)) << status << " " << Describe(source) << " to " << target;
      if (status != 0) {
        ASSERT_EQ(destination.VType, ValueType::Null);
      } else if (valid && destination.VType == ValueType::Time) {
        // A parsed "24:00" is the one time of a whole day.
        ASSERT_GE(destination.Num, 0) << Describe(source);
        ASSERT_LE(destination.Num, VlnTicksPerDay) << Describe(source);
      }
    }
  }
}

TEST_F(ValuePropertiesTest, ComparisonKeepsItsResultsAndIsAntisymmetricForValidValues) {
  const std::set<int> allowed = {0, 1, 2, 3, -43, -44};
  for (int i = 0; i < 50000; ++i) {
    bool valid = i % 4 != 0;
    TVlnVariant a = RandomValue(valid);
    TVlnVariant b = RandomValue(valid);
    int ab = VlnCompareVariants(scope, a, b, i % 3);
    ASSERT_TRUE(allowed.count(ab)) << ab << " " << Describe(a) << " against " << Describe(b);
    // A null second operand is unknown, except after an OleObject.
    if (!valid || ab < 1 || VlnVarIsNull(b)) continue;
    int ba = VlnCompareVariants(scope, b, a, i % 3 == 2 ? 0 : i % 3);
    if (i % 3 == 2) continue;  // the trailing wildcard belongs to the second operand
    ASSERT_EQ(ba, 4 - ab) << Describe(a) << " against " << Describe(b);
  }
}

}  // namespace
