// Conversion of values and the assignability rule: every source type to
// every target type, the ranges and parse failures with their exact
// statuses and texts, nulls with and without keep-null, objects by class,
// and the assignability table with and without the strict flag.
#include "language/values/VlnValueConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/testsupport/TestClasses.h"
#include "language/testsupport/ValueBuilders.h"

using namespace vln_test;

namespace {

// Checks conversion and assignability mostly through tables: a matrix fixes whether each pair
// converts, mismatches or fails to parse, and the case lists run by RunCases fix exact values,
// statuses and texts. Destination and error text start with marker values, which shows whether a
// call wrote them or left them alone. The fixture's scope is built from errorText, so errorText
// must stay declared ahead of it, and the tests read error texts from there. Separate tests cover
// the object table, a destination that is its own source, and changes to the class registry.
class ValueConversionTest : public LanguageClassesTest {
 protected:
  std::u16string errorText;
  TVlnValueScope scope{errorText};
  TVlnOleRef ole = std::make_shared<TestOle>();
};

// Targets in the order of the matrix columns.
const uint16_t kTargets[] = {ValueType::Integer, ValueType::Float,  ValueType::String,    ValueType::Time,
                             ValueType::Date,    ValueType::TimeStamp, ValueType::Object, kAuto,
                             ValueType::OleObject, ValueType::Null};

// Asks only for the kind of outcome and the resulting type; exact values are left to the case
// lists further down.
TEST_F(ValueConversionTest, EverySourceTypeToEveryTargetType) {
  // Y converts, M mismatch, P a parse failure (the text "10" reads as a
  // time but as no date and no timestamp); columns as kTargets.
  struct Row {
    TVlnVariant source;
    // Holds one letter for each entry of kTargets. A target added there needs another letter in
    // every row, or the loop reads beyond the text.
    const char* outcome;
  };
  // The object rows use handle 0, the empty reference, which fits every object type. That is why
  // Object to a class shows Y here without an object table.
  const Row rows[] = {
      {Int(5), "YYYYYYMMMM"},
      {Real(2.5), "YYYYYYMMMM"},
      {Str(u"10"), "YYYYPPMMMM"},
      {Time(10, 0), "YYYYMYMMMM"},
      {Date(2001, 2, 3), "YYYMYYMMMM"},
      {Stamp(2001, 2, 3, 12), "YYYYYYMMMM"},
      {Object(ValueType::Object, 0), "YYYMMMYYMM"},
      {Object(kAuto, 0), "YYYMMMYYMM"},
      {Ole(ole), "MMMMMMMMYM"},
  };
  for (const Row& row : rows) {
    for (size_t t = 0; t < std::size(kTargets); ++t) {
      // The assertions are shared by the whole matrix, so the trace is what tells which pair
      // failed.
      SCOPED_TRACE(Describe(row.source) + " to " + VlnTypeName(kTargets[t]));
      // Starts as a non-null value so that a null found after a failure must have been written by
      // the call.
      TVlnVariant destination = Int(99);
      // Set again for every pair, because a failing pair overwrites it and the next successful one
      // expects it untouched.
      errorText = u"before";
      int status = VlnConvertValue(scope, destination, row.source, false, kTargets[t]);
      if (row.outcome[t] == 'Y') {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(destination.VType, kTargets[t]);
        EXPECT_EQ(errorText, u"before");
      } else if (row.outcome[t] == 'P') {
        // Time is no P column for the text 10, so Date and TimeStamp are the two statuses to tell
        // apart.
        EXPECT_EQ(status, kTargets[t] == ValueType::Date ? -137 : -158);
        // The source text is shorter than the 255 character cut, so it has to come back whole.
        EXPECT_EQ(errorText, row.source.Str);
        EXPECT_EQ(destination.VType, ValueType::Null);
      } else {
        EXPECT_EQ(status, -44);
        // The names come from the value's own type, so a class object is reported under its class
        // name and not as Object.
        EXPECT_EQ(hvWideToUtf8(errorText), VlnTypeName(row.source.VType) + "->" + VlnTypeName(kTargets[t]));
        EXPECT_EQ(destination.VType, ValueType::Null) << "a failure leaves null";
      }
    }
  }
}

// One conversion with its expected result. The cases are filled in by position, so the order of
// the fields matters, and the last two may be left out.
struct Case {
  const char* name;
  TVlnVariant source;
  uint16_t target;
  int status;
  TVlnVariant expected;
  // Compared only when the status is not zero, so successful cases can omit it.
  std::u16string errorText = u"";
  // Comes last because few cases need it; a case that sets it has to spell out errorText as well.
  bool keepNull = false;
};

// Runs each case with a fresh destination and error text, so the cases do not depend on one
// another or on their order.
void RunCases(TVlnValueScope& scope, std::u16string& errorText, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sources that have no conversion must leave this text in place, and their cases expect
    // exactly this value back.
    TVlnVariant destination = Str(u"previous");
    errorText = u"before";
    EXPECT_EQ(VlnConvertValue(scope, destination, c.source, c.keepNull, c.target), c.status);
    // Type and content are compared through SameValue, and both sides are described because a
    // failed comparison alone would not show them.
    EXPECT_TRUE(SameValue(destination, c.expected)) << Describe(destination) << " expected " << Describe(c.expected);
    if (c.status == 0) {
      // A successful conversion must leave the text of an earlier error alone.
      EXPECT_EQ(errorText, u"before");
    } else {
      EXPECT_EQ(errorText, c.errorText);
    }
  }
}

// Goes to both sides of each limit: 1439 minutes pass and 1440 fail, day 0 passes and day -1
// fails.
TEST_F(ValueConversionTest, FromNumbers) {
  // The highest day number that is accepted; lastDay + 1 is the first one refused, for dates as
  // well as timestamps.
  const int64_t lastDay = 3652425;
  // 2.5 to 2, 3.5 to 4 and -2.5 to -2 together pin rounding of halves to the even neighbour, and
  // 2.6 to 3 rules out plain truncation. The real 3652425.3 must fail although it would round to
  // the last day, which shows that the limit is tested before rounding.
  RunCases(scope, errorText,
           {
               {"integer to text", Int(-42), ValueType::String, 0, Str(u"-42")},
               {"integer to real", Int(3), ValueType::Float, 0, Real(3.0)},
               {"1439 minutes is 23:59", Int(1439), ValueType::Time, 0, Time(23, 59)},
               {"0 minutes is midnight", Int(0), ValueType::Time, 0, Time(0, 0)},
               {"1440 minutes is out of range", Int(1440), ValueType::Time, -43, Null()},
               {"-1 minutes is out of range", Int(-1), ValueType::Time, -43, Null()},
               {"the last day number", Int(lastDay), ValueType::Date, 0, DayValue(lastDay)},
               {"past the last day", Int(lastDay + 1), ValueType::Date, -43, Null()},
               {"a negative day", Int(-1), ValueType::Date, -43, Null()},
               {"a day at midnight", Int(DayNumber(2001, 2, 3)), ValueType::TimeStamp, 0, Stamp(2001, 2, 3)},
               {"day 0 at midnight", Int(0), ValueType::TimeStamp, 0, Stamp(0, 0, 0)},
               {"a timestamp past the calendar", Int(lastDay + 1), ValueType::TimeStamp, -43, Null()},
               {"2.5 rounds to 2", Real(2.5), ValueType::Integer, 0, Int(2)},
               {"3.5 rounds to 4", Real(3.5), ValueType::Integer, 0, Int(4)},
               {"-2.5 rounds to -2", Real(-2.5), ValueType::Integer, 0, Int(-2)},
               {"2.6 rounds to 3", Real(2.6), ValueType::Integer, 0, Int(3)},
               {"a real beyond 64 bits", Real(1e19), ValueType::Integer, -43, Null()},
               {"a real as text", Real(2.5), ValueType::String, 0, Str(u"2.5")},
               {"a whole real as text", Real(3.0), ValueType::String, 0, Str(u"3")},
               {"a real with 15 significant digits", Real(2.0 / 3 + 10), ValueType::String, 0, Str(u"10.6666666666667")},
               {"fractional minutes", Real(1439.5), ValueType::Time, 0, Time(23, 59, 30)},
               {"1440.0 minutes", Real(1440.0), ValueType::Time, -43, Null()},
               {"negative minutes", Real(-0.1), ValueType::Time, -43, Null()},
               {"a real day number", Real(2.5), ValueType::Date, 0, DayValue(2)},
               {"the last real day number", Real(3652425.0), ValueType::Date, 0, DayValue(lastDay)},
               {"a real past the last day number", Real(3652425.3), ValueType::Date, -43, Null()},
               {"real days with a fraction", Real(DayNumber(2001, 2, 3) + 0.75), ValueType::TimeStamp, 0,
                Stamp(2001, 2, 3, 18)},
               {"real days past the calendar", Real(3652426.0), ValueType::TimeStamp, -43, Null()},
           });
}

// Separates the ways a text can fail: a bad number is a mismatch that names the types, while a bad
// date, time or timestamp has its own status and returns the text itself.
TEST_F(ValueConversionTest, FromTexts) {
  // Longer than the 255 characters that are parsed, so the expected error text is its first 255
  // characters and not the full 300.
  std::u16string longText(300, u'x');
  // The largest 64-bit integer passes and the next higher number fails with -44, not with the
  // range status -43. A date that has the right form but does not exist, such as 31.02.2001, must
  // fail too.
  RunCases(scope, errorText,
           {
               {"the empty text to Integer is null", Str(u""), ValueType::Integer, 0, Null()},
               {"the empty text to Real is null", Str(u""), ValueType::Float, 0, Null()},
               {"the empty text to Time is null", Str(u""), ValueType::Time, 0, Null()},
               {"the empty text to Date is null", Str(u""), ValueType::Date, 0, Null()},
               {"the empty text to DateTime is null", Str(u""), ValueType::TimeStamp, 0, Null()},
               {"the empty text stays a text", Str(u""), ValueType::String, 0, Str(u"")},
               {"an integer text", Str(u"-12"), ValueType::Integer, 0, Int(-12)},
               {"the largest integer", Str(u"9223372036854775807"), ValueType::Integer, 0,
                Int(9223372036854775807LL)},
               {"an integer text out of 64 bits", Str(u"9223372036854775808"), ValueType::Integer, -44, Null(),
                u"String->Integer"},
               {"a decimal text", Str(u"-3.25"), ValueType::Float, 0, Real(-3.25)},
               {"12a to Real", Str(u"12a"), ValueType::Float, -44, Null(), u"String->Real"},
               {"12a to Integer", Str(u"12a"), ValueType::Integer, -44, Null(), u"String->Integer"},
               {"a decimal comma is no number", Str(u"1,5"), ValueType::Float, -44, Null(), u"String->Real"},
               {"a time text", Str(u"10:30"), ValueType::Time, 0, Time(10, 30)},
               {"a time text with seconds", Str(u"10:30:15"), ValueType::Time, 0, Time(10, 30, 15)},
               {"no time", Str(u"25:99"), ValueType::Time, -140, Null(), u"25:99"},
               {"a date text", Str(u"03.02.2001"), ValueType::Date, 0, Date(2001, 2, 3)},
               {"31.02.2001 is no date", Str(u"31.02.2001"), ValueType::Date, -137, Null(), u"31.02.2001"},
               {"a long text is cut before parsing", Str(longText), ValueType::Date, -137, Null(),
                longText.substr(0, 255)},
               {"a timestamp text", Str(u"03.02.2001_10:30"), ValueType::TimeStamp, 0, Stamp(2001, 2, 3, 10, 30)},
               {"a timestamp text with a blank", Str(u"03.02.2001 10:30:15"), ValueType::TimeStamp, 0,
                Stamp(2001, 2, 3, 10, 30, 15)},
               {"no timestamp", Str(u"31.02.2001_10:30"), ValueType::TimeStamp, -158, Null(), u"31.02.2001_10:30"},
           });
}

// Shows what is lost on the way from each calendar type, and that a time and a date do not convert
// into each other.
TEST_F(ValueConversionTest, FromTimesDatesAndTimestamps) {
  // The day number serves as the expected value for integer and real targets alike; 18:00 on that
  // day adds 0.75.
  int64_t feb3 = DayNumber(2001, 2, 3);
  // 01:30:40 as an Integer must give 90, which shows that seconds are dropped and not rounded up
  // to 91. A timestamp with 400 milliseconds loses them as text but keeps them as a Time.
  RunCases(scope, errorText,
           {
               {"a time as whole minutes", Time(1, 30, 40), ValueType::Integer, 0, Int(90)},
               {"a time as minutes", Time(1, 30, 30), ValueType::Float, 0, Real(90.5)},
               {"a time as text", Time(1, 30, 40, 500), ValueType::String, 0, Str(u"01:30:40")},
               {"a time is no date", Time(1, 30), ValueType::Date, -44, Null(), u"Time->Date"},
               {"a time on day 0", Time(1, 30, 40), ValueType::TimeStamp, 0, Stamp(0, 0, 0, 1, 30, 40)},
               {"a date as its day number", Date(2001, 2, 3), ValueType::Integer, 0, Int(feb3)},
               {"a date as a real day number", Date(2001, 2, 3), ValueType::Float, 0, Real(feb3)},
               {"a date as text", Date(2001, 2, 3), ValueType::String, 0, Str(u"03.02.2001")},
               {"a date is no time", Date(2001, 2, 3), ValueType::Time, -44, Null(), u"Date->Time"},
               {"a date at midnight", Date(2001, 2, 3), ValueType::TimeStamp, 0, Stamp(2001, 2, 3)},
               {"a timestamp as its day number", Stamp(2001, 2, 3, 18), ValueType::Integer, 0, Int(feb3)},
               {"a timestamp as real days", Stamp(2001, 2, 3, 18), ValueType::Float, 0, Real(feb3 + 0.75)},
               {"a timestamp as text", Stamp(2001, 2, 3, 10, 20, 30, 400), ValueType::String, 0,
                Str(u"03.02.2001_10:20:30")},
               {"a timestamp's time of day", Stamp(2001, 2, 3, 10, 20, 30, 400), ValueType::Time, 0,
                Time(10, 20, 30, 400)},
               {"a timestamp's date", Stamp(2001, 2, 3, 10, 20), ValueType::Date, 0, Date(2001, 2, 3)},
           });
}

// Covers the branches that VlnConvertValue settles before it reaches the From functions, along
// with targets that are refused for an ordinary source.
TEST_F(ValueConversionTest, NullsObjectsAndTheRest) {
  // The same reference is used as source and as expected result, so the copy is compared with what
  // went in.
  TVlnOleRef other = std::make_shared<TestOle>();
  // No object table is attached here, so the class comes from the type of the value: Auto 5
  // converts to Fahrzeug, while Object 5 to Auto fails because its class is unknown. The two cases
  // for none and a placeholder expect the destination text that RunCases put there.
  RunCases(scope, errorText,
           {
               {"null to Integer without keep-null is 0", Null(), ValueType::Integer, 0, Int(0)},
               {"null to Integer with keep-null stays null", Null(), ValueType::Integer, 0, Null(), u"", true},
               {"null to Real", Null(), ValueType::Float, 0, Real(0.0)},
               {"null to String", Null(), ValueType::String, 0, Str(u"")},
               {"null to Time", Null(), ValueType::Time, 0, Time(0, 0)},
               {"null to Date", Null(), ValueType::Date, 0, DayValue(0)},
               {"null to DateTime", Null(), ValueType::TimeStamp, 0, Stamp(0, 0, 0)},
               {"null to Object", Null(), ValueType::Object, 0, Object(ValueType::Object, 0)},
               {"null to a class", Null(), kAuto, 0, Object(kAuto, 0)},
               {"null to DateTime with keep-null", Null(), ValueType::TimeStamp, 0, Null(), u"", true},
               {"an object handle as Integer", Object(ValueType::Object, 5), ValueType::Integer, 0, Int(5)},
               {"an object handle as Real", Object(kAuto, 5), ValueType::Float, 0, Real(5.0)},
               {"an object as text", Object(kAuto, 5), ValueType::String, 0, Str(u"Object#5")},
               {"an object is no time", Object(ValueType::Object, 5), ValueType::Time, -44, Null(), u"Object->Time"},
               {"a class object to its ancestor", Object(kAuto, 5), kFahrzeug, 0, Object(kFahrzeug, 5)},
               {"an ancestor object to its descendant", Object(kFahrzeug, 5), kAuto, -44, Null(),
                u"Fahrzeug->Auto"},
               {"a class object to Object", Object(kAuto, 5), ValueType::Object, 0, Object(ValueType::Object, 5)},
               {"the empty reference to any class", Object(ValueType::Object, 0), kAuto, 0, Object(kAuto, 0)},
               {"an unknown object to a class", Object(ValueType::Object, 5), kAuto, -44, Null(), u"Object->Auto"},
               {"an OleObject copies", Ole(other), ValueType::OleObject, 0, Ole(other)},
               {"an OleObject is no integer", Ole(other), ValueType::Integer, -44, Null(), u"OleObject->Integer"},
               {"an integer is no OleObject", Int(1), ValueType::OleObject, -44, Null(), u"Integer->OleObject"},
               {"an integer is no object", Int(1), ValueType::Object, -44, Null(), u"Integer->Object"},
               {"an integer is not Nothing", Int(1), ValueType::Null, -44, Null(), u"Integer->Nothing"},
               {"an integer to an unknown type", Int(1), 9, -44, Null(), u"Integer-><Unknown type>"},
               {"none leaves the destination", None(), ValueType::Integer, 0, Str(u"previous")},
               {"a placeholder leaves the destination", Object(ValueType::Placeholder, 0), ValueType::String, 0,
                Str(u"previous")},
           });
}

// Uses values typed as plain Object, whose type says nothing about the class, so the results can
// come only from the table.
TEST_F(ValueConversionTest, AnObjectOfTypeObjectIsJudgedByTheClassInTheTable) {
  TEasyObjectTable objects(1);
  uint16_t car = objects.NewObject(kAuto);
  uint16_t vehicle = objects.NewObject(kFahrzeug);
  // A handle of 0 would be the empty reference, which converts to every object type and would let
  // the checks below pass without consulting the table.
  ASSERT_NE(car, 0);
  // The scope holds a pointer to this local table, so conversions that use it must run while the
  // table exists.
  scope.Objects = &objects;
  TVlnVariant destination;
  EXPECT_EQ(VlnConvertValue(scope, destination, Object(ValueType::Object, car), false, kAuto), 0);
  // The handle is unchanged; the value has merely taken on the class as its type.
  EXPECT_TRUE(SameValue(destination, Object(kAuto, car)));
  // The table says Auto, and Auto derives from Fahrzeug, so the ancestor is accepted as well as
  // the class itself.
  EXPECT_EQ(VlnConvertValue(scope, destination, Object(ValueType::Object, car), false, kFahrzeug), 0);
  EXPECT_EQ(VlnConvertValue(scope, destination, Object(ValueType::Object, vehicle), false, kAuto), -44);
  // The text names the type of the value, Object, and not the class Fahrzeug that the table found
  // and that caused the refusal.
  EXPECT_EQ(errorText, u"Object->Auto");
  // A handle that no longer addresses an object is no object of the class.
  objects.FreeObject(car);
  // With the handle gone the class falls back to the value's type, and plain Object yields no
  // class.
  EXPECT_EQ(VlnConvertValue(scope, destination, Object(ValueType::Object, car), false, kAuto), -44);
}

// Passes one variable as both arguments and takes it through three conversions, each starting from
// the result of the one before.
TEST_F(ValueConversionTest, DestinationMayBeTheSource) {
  TVlnVariant v = Str(u"12");
  EXPECT_EQ(VlnConvertValue(scope, v, v, false, ValueType::Integer), 0);
  EXPECT_TRUE(SameValue(v, Int(12)));
  // Goes back from the Integer 12 to the text, which the last conversion then needs as its source.
  EXPECT_EQ(VlnConvertValue(scope, v, v, false, ValueType::String), 0);
  EXPECT_TRUE(SameValue(v, Str(u"12")));
  // The text 12 is no date. Since source and destination are one value, the failure also clears
  // what was the source.
  EXPECT_EQ(VlnConvertValue(scope, v, v, false, ValueType::Date), -137);
  EXPECT_EQ(v.VType, ValueType::Null);
}

// Assignability.  Columns: the source types in this order; Y always, L only
// when not strict, N never.
const int kSources[] = {1, 2, 3, 4, 5, 6, 7, kFahrzeug, kAuto, 8, 9, 10, 11, 254, 255, 0};

// Tests every target against every source under both settings, so a change to one rule shows up in
// exactly the cells it affects.
TEST_F(ValueConversionTest, CanConvertWithAndWithoutTheStrictFlag) {
  struct Row {
    int target;
    // One letter for each entry of kSources, sixteen in all, in the same order.
    const char* sources;
  };
  // In the row for target 1 the letters say that Integer always fits, Float, Time and Date fit
  // when not strict, and type 10 and null always fit. The last column is N in every row because a
  // source of type 0 is refused, even by target 254, which takes everything else.
  const Row rows[] = {
      {1, "YLNLLNNNNNNYNNYN"},         {2, "YYNLLLNNNNNNNNYN"},     {3, "NNYNNNNNNNNNNNYN"},
      {4, "LLNYNNNNNNNNNNYN"},         {5, "LLNNYNNNNNNNNNYN"},     {6, "LLNYYYNNNNNNNNYN"},
      {7, "NNNNNNYYYNNNNNYN"},         {kFahrzeug, "NNNNNNNYYNNNNNYN"}, {kAuto, "NNNNNNNNYNNNNNYN"},
      {8, "NNNNNNNNNYNNNNYN"},         {9, "NNNNNNNNNNYNNNYN"},     {10, "YNNNNNNNNNNYNNYN"},
      {11, "NNNNNNNNNNNNYNYN"},        {254, "YYYYYYYYYYYYYYYN"},   {255, "NNNNNNNNNNNNNNYN"},
      {0, "NNNNNNNNNNNNNNNN"},
  };
  for (const Row& row : rows) {
    for (size_t s = 0; s < std::size(kSources); ++s) {
      char e = row.sources[s];
      SCOPED_TRACE("target " + std::to_string(row.target) + " source " + std::to_string(kSources[s]));
      // Y and L both count as accepted here, while the strict check below accepts Y alone. Nothing
      // may therefore be allowed only under strict rules.
      EXPECT_EQ(VlnCanConvert(row.target, kSources[s], false), e != 'N');
      EXPECT_EQ(VlnCanConvert(row.target, kSources[s], true), e == 'Y');
    }
  }
}

// The pairs are chosen so that at most one direction holds under strict rules, which shows that
// the other direction is tried too.
TEST_F(ValueConversionTest, AreCompatibleInEitherDirectionUnderStrictRules) {
  EXPECT_FALSE(VlnAreCompatible(ValueType::String, ValueType::Integer));
  // Float takes an Integer, but not the other way round; the same pair in reverse order must give
  // the same answer.
  EXPECT_TRUE(VlnAreCompatible(ValueType::Integer, ValueType::Float));
  EXPECT_TRUE(VlnAreCompatible(ValueType::Float, ValueType::Integer));
  EXPECT_TRUE(VlnAreCompatible(ValueType::Time, ValueType::TimeStamp));
  // These two stand in for each other only when not strict, so they are not compatible here.
  EXPECT_FALSE(VlnAreCompatible(ValueType::Date, ValueType::Integer));
  EXPECT_TRUE(VlnAreCompatible(kAuto, kFahrzeug));
  EXPECT_TRUE(VlnAreCompatible(ValueType::Object, kAuto));
  // OleObject is no object type in the sense of the class rules, so even the generic Object does
  // not take it.
  EXPECT_FALSE(VlnAreCompatible(ValueType::OleObject, ValueType::Object));
}

TEST_F(ValueConversionTest, ClassAncestryFollowsTheRegistry) {
  // A class whose ancestor is removed no longer derives from it.
  VlnUnregisterEasyClass("Fahrzeug");
  // Asked without the strict flag to show that the looser rule does not help either.
  EXPECT_FALSE(VlnCanConvert(kFahrzeug, kAuto, false));
  // The class must get its former id back, since the next check asks with kFahrzeug again. The
  // name is given in lower case on purpose.
  EXPECT_EQ(VlnRegisterEasyClass(std::make_unique<TTestClass>("fahrzeug", std::vector<std::string>{})), kFahrzeug);
  EXPECT_TRUE(VlnCanConvert(kFahrzeug, kAuto, true)) << "ancestor names are found without regard to case";
}

}  // namespace
