// The built-in functions of the date and time, string and numeric groups as
// a program sees them: compiled from text by the coder under every name the
// vocabulary gives them and evaluated by the solver, then compared with the
// expected result and with the routine called directly on the same argument
// values.  The table walks the vocabulary, so a word of these groups without
// cases fails the test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/functions/VlnFunctionCall.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/vocabulary/VlnResWords.h"
#include "language/values/VlnValueConversion.h"
#include "language/functions/testdata/VlnGoldenRows.h"
#include "foundation/VlnDate.h"

namespace {

#include "language/functions/testdata/golden_dates.inc"

std::u16string Wide(const std::string& utf8OrAscii) {
  std::u16string s;
  for (unsigned char c : utf8OrAscii) s += static_cast<char16_t>(c);
  return s;
}

std::string Narrow(const std::u16string& text) {
  std::string s;
  for (char16_t c : text) s += static_cast<char>(c < 256 ? c : '?');
  return s;
}

// The type and text of a value, e.g. "I:5", "S:abc", "D:...", "null".
std::string Render(const TVlnVariant& v) {
  if (VlnVarIsNull(v)) return "null";
  std::string tag;
  switch (v.VType) {
    case ValueType::Integer: tag = "I"; break;
    case ValueType::Float: tag = "R"; break;
    case ValueType::String: tag = "S"; break;
    default: tag = "T" + std::to_string(v.VType); break;
  }
  return tag + ":" + VlnVarToStr(v);
}

struct Outcome {
  int compileStatus = 0;  // the coder's status (negated error number) or 0
  int error = 0;          // the solver's error number
  std::string errorText;  // with it, as plain 8-bit text
  std::string value;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{compile " << o.compileStatus << ", error " << o.error << " " << o.errorText << ", " << o.value << "}";
}

class FunctionsThroughSolver : public ::testing::Test {
 protected:
  void SetUp() override {
    solver = std::make_unique<TVlnCoreSolver>(*session.services);
  }
  Outcome Run(const std::u16string& text, bool executing = true, uint8_t mode = 3) {
    Outcome o;
    TVlnCode code;
    o.compileStatus = session.Compile(text, 0, code);
    if (o.compileStatus < 0) return o;
    TVlnVariant v;
    int highest = 0;
    int32_t position = 1;
    solver->ExecutionEnabled = executing ? 1 : 0;
    o.error = solver->Evaluate(0, code, highest, v, mode, position);
    if (o.error <= 0)
      o.value = Render(v);
    else
      o.errorText = Narrow(solver->ErrorText);
    return o;
  }
  // The value of a text evaluated while executing; 0 or the error number.
  int Value(const std::string& text, TVlnVariant& v) { return session.Evaluate(*solver, Wide(text), v); }
  // The same call with the routine reached directly, on argument values the
  // solver computed from each argument's text.
  Outcome Direct(uint8_t group, uint8_t token, const std::vector<std::string>& args, bool executing = true) {
    Outcome o;
    std::vector<TVlnVariant> values;
    for (const std::string& a : args) {
      TVlnCode code;
      o.compileStatus = session.Compile(Wide(a), 0, code);
      if (o.compileStatus < 0) return o;
      values.emplace_back();
      int highest = 0;
      int32_t position = 1;
      solver->ExecutionEnabled = 1;
      EXPECT_LE(solver->Evaluate(0, code, highest, values.back(), 3, position), 0) << a;
    }
    const TVlnFunctionEntry* entry = VlnFindFunction(group, token);
    if (!entry) {
      o.error = -1;
      return o;
    }
    TVlnFunctionContext ctx;
    VlnUseSessionSettings(ctx, *session.services);
    ctx.Executing = executing;
    ctx.Convert = [this](TVlnVariant& dest, const TVlnVariant& source, uint16_t type, std::u16string& text) {
      TVlnValueScope scope{text, false, nullptr, session.services.get()};
      return VlnConvertValue(scope, dest, source, false, type);
    };
    TVlnVariant result;
    VlnVarSetNull(result);
    entry->Routine(ctx, TVlnFunctionArgs(values.data(), values.size()), result);
    if (ctx.Failed()) {
      o.error = ctx.ErrorNumber;
      o.errorText = Narrow(ctx.ErrorText);
    }
    else
      o.value = Render(result);
    return o;
  }

  CoderTestSession session;
  std::unique_ptr<TVlnCoreSolver> solver;
};

// expected: the rendered value; or "E", the engine error number and, after a
// blank, its text, for an error that only an executing evaluation reports (a
// non-executing one gives a neutral value without error); or "A" in place of
// "E" for an error reported in every evaluation.
struct Case {
  int group, token;
  std::vector<std::string> args;
  std::string expected;
};

std::string Join(const std::vector<std::string>& args) {
  std::string s;
  for (size_t i = 0; i < args.size(); ++i) s += (i ? "," : "") + args[i];
  return s;
}

const char* const kStamp = "MakeDateTime(2024,2,29,13,5,9,250)";
const char* const kTime = "MakeTime(13,5,9,250)";
const char* const kLeapDay = "MakeDate(2024,2,29)";

const std::vector<Case> kCases = {
    // date and time
    {200, 1, {kLeapDay}, "I:29"}, {200, 1, {kStamp}, "I:29"},
    {200, 2, {kLeapDay}, "I:2"}, {200, 3, {kLeapDay}, "I:2024"},
    {200, 4, {kTime}, "S:13:05"}, {200, 4, {kTime, "3"}, "S:13:05:09"},
    {200, 5, {kLeapDay}, "S:29.02.2024"}, {200, 6, {kLeapDay}, "S:Donnerstag"},
    {200, 7, {"MakeDate(2021,1,3)"}, "I:53"}, {200, 7, {"MakeDate(2020,12,31)"}, "I:53"},
    {200, 8, {kStamp}, "S:29.02.2024_13:05"}, {200, 8, {kStamp, "3"}, "S:29.02.2024_13:05:09"},
    {200, 9, {"'29.02.2024 13:05:09'"}, "T6:29.02.2024_13:05:09.000"}, {200, 9, {"'31.02.2024'"}, "E137"},
    {200, 10, {kTime}, "I:13"}, {200, 11, {kTime}, "I:5"}, {200, 12, {kTime}, "I:9"}, {200, 13, {kTime}, "I:250"},
    {200, 14, {kStamp, "4", "0"}, "T6:29.02.2024_13:05:09.248"},
    {200, 15, {kLeapDay, kTime}, "T6:29.02.2024_13:05:09.250"},
    {200, 16, {kLeapDay}, "I:4"}, {200, 16, {"MakeDate(2024,1,1)"}, "I:1"}, {200, 16, {"MakeDate(2024,1,7)"}, "I:7"},
    {200, 7, {"MakeDate(2021,1,1)"}, "I:53"}, {200, 7, {"MakeDate(2021,1,4)"}, "I:1"},
    {200, 8, {"MakeDateTime(2009,12,24,18,30,5)", "3"}, "S:24.12.2009_18:30:05"},
    {200, 8, {"MakeDateTime(2009,12,24,18,30,5)", "1"}, "S:24.12.2009_18:30"},
    {200, 4, {kTime, "0"}, "S:13:05:09"}, {200, 4, {kTime, "9"}, "S:13:05:09.250"},
    {200, 14, {"MakeDateTime(2024,3,5,10,7)", "900000", "0"}, "T6:05.03.2024_10:00:00.000"},
    {200, 14, {"MakeDateTime(2024,3,5,10,7)", "900000", "1"}, "T6:05.03.2024_10:07:30.000"},
    {200, 14, {"MakeDateTime(2024,3,5,10,7)", "900000", "2"}, "T6:05.03.2024_10:15:00.000"},
    {200, 14, {"MakeDateTime(2024,2,1,0,30)", "86400000", "0", "MakeDateTime(2024,1,31,12)"},
     "T6:31.01.2024_12:00:00.000"},
    {200, 17, {"2009", "2", "29"}, "E137 2009-2-29"}, {200, 17, {"2008", "2", "29"}, "T5:29.02.2008"},
    {200, 17, {"2009"}, "T5:01.01.2009"}, {200, 18, {"24"}, "E140 24:0:0.0"},
    {200, 18, {"23", "59", "59", "999"}, "T4:23:59:59.999"}, {200, 19, {"2009"}, "T6:01.01.2009_00:00:00.000"},
    {200, 19, {"2009", "2", "29", "25"}, "E137 2009-2-29"}, {200, 19, {"2009", "2", "28", "25"}, "E140 25:0:0.0"},
    {200, 17, {"2024", "2", "29"}, "T5:29.02.2024"}, {200, 17, {"2023", "2", "29"}, "E137"},
    {200, 18, {"13", "5", "9", "250"}, "T4:13:05:09.250"}, {200, 18, {"24", "0", "0", "0"}, "E140"},
    {200, 19, {"2024", "2", "29", "13", "5", "9", "250"}, "T6:29.02.2024_13:05:09.250"},
    // strings
    {201, 1, {"'Robert'"}, "S:R163"}, {201, 1, {"''"}, "S:"},
    {201, 3, {"'abc\xE4\xF6\xFC'"}, "S:ABC\xC3\x84\xC3\x96\xC3\x9C"},
    {201, 46, {"'ABC\xC4\xD6\xDC'"}, "S:abc\xC3\xA4\xC3\xB6\xC3\xBC"},
    {201, 5, {"'abc'"}, "I:3"}, {201, 5, {"''"}, "I:0"}, {201, 6, {"'  ab  '"}, "S:  ab  "},
    {201, 9, {"'A'"}, "I:65"}, {201, 9, {"''"}, "I:0"},
    {201, 22, {"'1+2'"}, "I:3"}, {201, 22, {"'1+'"}, "E41"}, {201, 23, {"'12,5'"}, "I:12"},
    {201, 47, {"'x'"}, "E46 x"}, {201, 47, {"'12.03.2009'"}, "R:733844"}, {201, 47, {"'1.2.3.4'"}, "E41 1.2.3.4"},
    {201, 1, {"'Tymczak'"}, "S:T522"}, {201, 1, {"'Ashcraft'"}, "S:A261"}, {201, 1, {"'Pfister'"}, "S:P236"},
    {201, 6, {"'Meier^Hans'"}, "S:Hans^Meier"}, {201, 6, {"'abc'"}, "S:abc"},
    {201, 5, {"12345"}, "I:5"}, {201, 9, {"'\xE4'"}, "I:228"},
    // numbers
    {202, 1, {"-2.5"}, "R:2.5"}, {202, 1, {"-7"}, "R:7"}, {202, 2, {"-2.75"}, "R:-0.75"},
    {202, 3, {"-2.75"}, "I:-2"}, {202, 3, {"2.75"}, "I:2"},
    {202, 5, {"0"}, "R:0"}, {202, 6, {"0"}, "R:1"}, {202, 7, {"1"}, "R:0"}, {202, 7, {"0"}, "E43"},
    {202, 7, {"-1"}, "E43"}, {202, 8, {"0"}, "R:1"}, {202, 9, {"16"}, "R:4"}, {202, 9, {"-1"}, "E43"},
    {202, 10, {"65"}, "S:A"}, {202, 11, {"7"}, "S:sieben"}, {202, 11, {"123"}, "S:eins*zwei*drei"},
    {202, 11, {"-40"}, "S:vier*null"}, {202, 11, {"0"}, "S:null"},
    {202, 3, {"-3.7"}, "I:-3"}, {202, 2, {"-3.75"}, "R:-0.75"}, {202, 3, {"1000000000000000.0*1000000000000000.0"}, "A43"},
    {202, 28, {"-1.5"}, "R:-1"}, {202, 29, {"-1.5"}, "R:-2"}, {202, 8, {"1000"}, "A43"},
    {202, 27, {"0"}, "R:0"}, {202, 28, {"-2.5"}, "R:-2"}, {202, 28, {"2.1"}, "R:3"},
    {202, 29, {"-2.5"}, "R:-3"}, {202, 29, {"2.9"}, "R:2"},
    {202, 4, {"1"}, "I:0"},
    // the miscellaneous group's dates, texts and numbers
    {207, 22, {"2.5"}, "I:2"}, {207, 22, {"3.5"}, "I:4"}, {207, 22, {"-2.5"}, "I:-2"},
    {207, 22, {"2.345", "2"}, "R:2.35"}, {207, 22, {"-2.345", "2"}, "R:-2.35"}, {207, 22, {"1.005", "2"}, "R:1.01"},
    {207, 22, {"7.5", "-3"}, "I:8"}, {207, 22, {"7", "2"}, "R:7"}, {207, 22, {"'x'"}, "A44 String->Real"},
    {207, 10, {"4294967297", "32"}, "I:1"}, {207, 10, {"4", "2"}, "I:1"}, {207, 10, {"4", "1"}, "I:0"},
    {207, 10, {"4", "-30"}, "I:1"},
    {207, 68, {"12", "10"}, "I:8"}, {207, 70, {"12", "10"}, "I:4"}, {207, 71, {"12", "10"}, "I:14"},
    {207, 85, {"12", "10"}, "I:6"}, {207, 84, {"0"}, "I:-1"},
    {207, 86, {"1"}, "I:2"}, {207, 86, {"1", "63"}, "I:-9223372036854775808"}, {207, 86, {"1", "64"}, "I:0"},
    {207, 86, {"1", "256"}, "I:1"}, {207, 87, {"-1", "63"}, "I:1"}, {207, 87, {"8"}, "I:4"},
    {207, 87, {"-1", "127"}, "I:0"},
    {207, 27, {"'ab'", "3"}, "S:ababab"}, {207, 27, {"'ab'", "-1"}, "S:"},
    {207, 28, {"'banana'", "'an'", "'-'"}, "S:b--a"}, {207, 28, {"'aaa'", "''", "'x'"}, "S:aaa"},
    {207, 30, {"3.14159", "8", "2"}, "S:    3,14"}, {207, 30, {"1234567", "1", "0", "'.'"}, "S:1.234.567"},
    {207, 30, {"42"}, "S:42"}, {207, 30, {"2.5", "6", "1", "''", "'*'", "'.'"}, "S:***2.5"},
    {207, 30, {"'x'"}, "A44 String->Real"},
    {207, 35, {"'abcdef'", "2"}, "S:ab"}, {207, 35, {"'ab'", "9"}, "S:ab"}, {207, 35, {"'ab'", "-1"}, "S:"},
    {207, 36, {"'abcdef'", "2"}, "S:ef"}, {207, 36, {"'ab'", "0"}, "S:"},
    {207, 73, {"'abcdef'", "'x'", "3"}, "S:abc"}, {207, 73, {"'ab'", "'xy'", "5"}, "S:abxyx"},
    {207, 73, {"'ab'", "''", "5"}, "S:ab"},
    {207, 75, {"'<a&b>'"}, "S:&lt;a&amp;b&gt;"}, {207, 75, {"'<a>'", "'<>'"}, "S:<a>"},
    {207, 88, {"255"}, "S:FF"}, {207, 88, {"255", "4"}, "S:00FF"}, {207, 88, {"-1"}, "S:FFFFFFFF"},
    {207, 88, {"4294967296"}, "S:0"},
};

// The members of the miscellaneous group that these function families own:
// the walk over the vocabulary covers them as it covers the groups above.
const std::set<std::pair<int, int>> kMiscFamily = {
    {207, 10}, {207, 22}, {207, 27}, {207, 28}, {207, 30}, {207, 33}, {207, 34}, {207, 35}, {207, 36},
    {207, 68}, {207, 70}, {207, 71}, {207, 73}, {207, 75}, {207, 84}, {207, 85}, {207, 86}, {207, 87}, {207, 88}};

// Words of these groups that act on files, directories, the CGI output, the
// environment or the program's own settings: not pure functions, so their
// cases belong to those subsystems' tests.
const std::set<std::pair<int, int>> kNotPure = {
    {201, 4},  {201, 11}, {201, 15}, {201, 17}, {201, 18}, {201, 19}, {201, 21}, {201, 24}, {201, 25},
    {201, 26}, {201, 27}, {201, 30}, {201, 35}, {201, 37}, {201, 38}, {201, 40}, {201, 41}, {201, 42},
    {201, 44}, {202, 17}, {202, 24}, {202, 25}};

// Every name of the vocabulary with that group and token.
std::vector<std::string> NamesOf(int group, int token) {
  std::vector<std::string> names;
  for (int n = 1; n <= VlnResWordCount(); ++n) {
    uint8_t g = 0, t = 0;
    const std::string name = VlnResWordNameAt(n);
    if (VlnFindResWord(name, g, t) && g == group && t == token) names.push_back(name);
  }
  return names;
}

std::string Utf8(const std::string& latin1) {
  std::string s;
  for (unsigned char c : latin1)
    if (c < 0x80)
      s += static_cast<char>(c);
    else
      s += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  return s;
}

TEST_F(FunctionsThroughSolver, EveryWordOfTheGroupsHasCases) {
  std::set<std::pair<int, int>> covered;
  for (const Case& c : kCases) covered.insert({c.group, c.token});
  for (int n = 1; n <= VlnResWordCount(); ++n) {
    uint8_t group = 0, token = 0;
    const std::string name = VlnResWordNameAt(n);
    ASSERT_TRUE(VlnFindResWord(name, group, token));
    if ((group < 200 || group > 202) && !kMiscFamily.count({group, token})) continue;
    const bool clock = group == 207 && (token == 33 || token == 34);  // TodayAndNowUnderEveryName
    EXPECT_TRUE(covered.count({group, token}) || kNotPure.count({group, token}) || clock) << name << " has no case";
  }
}

TEST_F(FunctionsThroughSolver, EveryNameGivesTheExpectedResult) {
  for (const Case& c : kCases) {
    const std::vector<std::string> names = NamesOf(c.group, c.token);
    ASSERT_FALSE(names.empty()) << c.group << "," << c.token;
    for (const std::string& name : names) {
      const std::u16string text = Wide(name) + u"(" + Wide(Join(c.args)) + u")";
      SCOPED_TRACE(Utf8(name) + "(" + Join(c.args) + ")");
      const Outcome through = Run(text);
      ASSERT_EQ(through.compileStatus, 0);
      if (c.expected[0] == 'E' || c.expected[0] == 'A') {
        const size_t blank = c.expected.find(' ');
        EXPECT_EQ(through.error, std::stoi(c.expected.substr(1, blank)));
        if (blank != std::string::npos) {
          EXPECT_EQ(through.errorText, c.expected.substr(blank + 1));
        }
        const Outcome idle = Run(text, false);
        if (c.expected[0] == 'A') {
          EXPECT_EQ(idle.error, through.error) << "the error holds without execution too";
        } else {
          EXPECT_EQ(idle.error, 0) << "no error without execution";
          EXPECT_NE(idle.value, "") << "a neutral value without execution";
        }
      } else {
        EXPECT_EQ(through.error, 0);
        EXPECT_EQ(Utf8(through.value), c.expected);
      }
      // Val and ValStr compile their argument through the solver's coder,
      // which a direct call does not have; Random has no fixed result.
      const bool direct = !(c.group == 201 && (c.token == 22 || c.token == 23)) && !(c.group == 202 && c.token == 4);
      if (direct) {
        EXPECT_EQ(through, Direct(static_cast<uint8_t>(c.group), static_cast<uint8_t>(c.token), c.args));
      }
    }
  }
}

// The neutral values of the date makers without execution are today's date,
// the way every other "today" of the language gives it.
TEST_F(FunctionsThroughSolver, DateMakersWithoutExecutionGiveToday) {
  TVlnVariant today;
  VlnVarSetDate(today, VlnDateToDays(VlnToday()));
  const std::string expected = Render(today);
  EXPECT_EQ(Run(u"MakeDate(2023,2,29)", false).value, expected);
  EXPECT_EQ(Run(u"MakeDate(2024,2,29)", false).value, expected);
  const Outcome stamp = Run(u"MakeDateTime(2024,2,29,13,5,9,250)", false);
  EXPECT_EQ(stamp.value.substr(3, 10), expected.substr(3, 10)) << stamp.value;
  int y = 0, m = 0, d = 0;
  VlnUnpackDate(VlnToday(), y, m, d);
  EXPECT_EQ(Run(u"Year(MakeDate(2024,2,29))", false).value, "I:" + std::to_string(y));
}

// Today and Now read the clock: under every name, with and without empty
// parentheses, the value lies between two readings taken around the call.
TEST_F(FunctionsThroughSolver, TodayAndNowUnderEveryName) {
  for (int token : {33, 34}) {
    for (const std::string& name : NamesOf(207, token)) {
      for (const std::u16string& tail : {std::u16string(), std::u16string(u"()")}) {
        SCOPED_TRACE(Utf8(name) + Narrow(tail));
        const int32_t before = VlnDateToDays(VlnToday());
        TVlnVariant v;
        ASSERT_EQ(Value(name + Narrow(tail), v), 0);
        const int32_t after = VlnDateToDays(VlnToday());
        if (token == 33) {
          EXPECT_EQ(v.VType, ValueType::Date);
          EXPECT_TRUE(v.Num >= before && v.Num <= after) << v.Num;
        } else {
          EXPECT_EQ(v.VType, ValueType::Time);
          EXPECT_GE(v.Num, 0);
          EXPECT_LT(v.Num, 24.0 * VlnTicksPerHour);
        }
      }
    }
  }
}

// Too few arguments are error 177, one too many is error 56 expecting ")",
// under every name.  The date and time makers need only their first part
// (the others default), whatever the vocabulary's parameter text shows; so do
// the members of the miscellaneous group whose later arguments are optional.
const std::map<std::pair<int, int>, int> kFewestArguments = {
    {{207, 22}, 1}, {{207, 86}, 1}, {{207, 87}, 1}, {{207, 73}, 1}, {{207, 75}, 1}, {{207, 30}, 1}, {{207, 88}, 1}};

TEST_F(FunctionsThroughSolver, MissingAndSurplusArguments) {
  std::set<std::pair<int, int>> seen;
  for (const Case& c : kCases) {
    if (!seen.insert({c.group, c.token}).second) continue;
    for (const std::string& name : NamesOf(c.group, c.token)) {
      int number = 0;
      uint8_t g = 0, t = 0;
      VlnFindResWord(name, g, t, &number);
      const bool maker = g == 200 && t >= 17 && t <= 19;
      const auto fewest = kFewestArguments.find({g, t});
      const int least = maker ? 1 : fewest != kFewestArguments.end() ? fewest->second : VlnResWordParamCount(number);
      const int most = VlnResWordParamCountFromText(number);
      std::vector<std::string> args(static_cast<size_t>(most) + 1, "1");
      const Outcome surplus = Run(Wide(name) + u"(" + Wide(Join(args)) + u")");
      EXPECT_EQ(surplus.error, 56) << Utf8(name) << " with " << args.size() << ": " << surplus;
      EXPECT_EQ(surplus.errorText, ")") << Utf8(name);
      ASSERT_GT(least, 0) << Utf8(name);
      args.resize(static_cast<size_t>(least) - 1);
      const Outcome missing = Run(Wide(name) + u"(" + Wide(Join(args)) + u")");
      EXPECT_EQ(missing.error, 177) << Utf8(name) << " with " << args.size() << ": " << missing;
    }
  }
  EXPECT_EQ(Run(u"MakeDate(2009,3)").value, "T5:01.03.2009");
  EXPECT_EQ(Run(u"MakeTime(7,8)").value, "T4:07:08:00.000");
  EXPECT_EQ(Run(u"MakeDateTime(2009,3,4,5)").value, "T6:04.03.2009_05:00:00.000");
}

// Chr takes the code modulo 65536 as one wide character.
TEST_F(FunctionsThroughSolver, ChrWrapsAtSixteenBits) {
  const struct {
    const char* text;
    std::u16string expected;
  } cases[] = {{"Chr(65535)", std::u16string(1, u'\0')}, {"Chr(65536)", std::u16string(1, char16_t{1})},
               {"Chr(256)", u"\u0100"}, {"Chr(8364)", u"\u20AC"}};
  for (const auto& c : cases) {
    TVlnVariant v;
    ASSERT_EQ(Value(c.text, v), 0) << c.text;
    EXPECT_EQ(v.VType, ValueType::String) << c.text;
    EXPECT_EQ(v.Str, c.expected) << c.text;
  }
}

std::string StampText(int32_t days, int32_t ms) {
  int y = 0, m = 0, d = 0;
  VlnUnpackDate(VlnDaysToDate(days), y, m, d);
  return "MakeDateTime(" + std::to_string(y) + "," + std::to_string(m) + "," + std::to_string(d) + "," +
         std::to_string(ms / 3600000) + "," + std::to_string(ms / 60000 % 60) + "," + std::to_string(ms / 1000 % 60) +
         "," + std::to_string(ms % 1000) + ")";
}

// The calendar of the generated tables, reached through the text.
TEST_F(FunctionsThroughSolver, CalendarAgainstTheGoldenTables) {
  int checked = 0;
  for (size_t i = 0; i < std::size(kGoldenDates); i += 7) {
    const GoldenDate& g = kGoldenDates[i];
    const std::string date =
        "MakeDate(" + std::to_string(g.year) + "," + std::to_string(g.month) + "," + std::to_string(g.day) + ")";
    TVlnVariant v;
    ASSERT_EQ(Value(date, v), 0) << date;
    EXPECT_EQ(v.Num, g.days) << date;
    ASSERT_EQ(Value("Week(" + date + ")", v), 0);
    EXPECT_EQ(v.Num, g.week) << date;
    ASSERT_EQ(Value("WeekDayNo(" + date + ")", v), 0);
    EXPECT_EQ(v.Num, g.weekday) << date;
    ASSERT_EQ(Value("Jahr(" + date + ")*10000+Monat(" + date + ")*100+Tag(" + date + ")", v), 0);
    EXPECT_EQ(v.Num, g.year * 10000 + g.month * 100 + g.day) << date;
    ++checked;
  }
  EXPECT_GT(checked, 500);
  int intervals = 0;
  for (const GoldenInterval& g : kGoldenIntervals) {
    if (g.days < 367 || g.baseDays < 367) continue;  // no text names a date before year 1
    ++intervals;
    const std::string text = "IntervalBound(" + StampText(g.days, g.ms) + "," + std::to_string(g.interval) + "," +
                             std::to_string(g.bound) + "," + StampText(g.baseDays, g.baseMs) + ")";
    TVlnVariant v;
    const int error = Value(text, v);
    if (g.resultMs < 0) {
      EXPECT_EQ(error, 43) << text;
      continue;
    }
    ASSERT_EQ(error, 0) << text;
    EXPECT_EQ(v.Ref, VlnPackDate(g.year, g.month, g.day)) << text;
    EXPECT_EQ(static_cast<int32_t>(v.Num), g.resultMs) << text;
  }
  EXPECT_GT(intervals, 1000);
}

}  // namespace

namespace {

// One solver reuses its call contexts call after call: a call right after a
// failed one (or after one that evaluates a text with calls of its own) must
// end exactly as the same call on a solver that never called anything.
TEST_F(FunctionsThroughSolver, CallsInSequenceLeaveNothingForTheNext) {
  const std::vector<std::u16string> sequence = {
      u"Str(12)",          u"LeftStr('abc')",        u"LeftStr('abcdef', 2)", u"Year('x')",
      u"Length('abcd')",   u"Length('a', 'b')", u"Chr(65)",              u"Val('2 * Length(\"xy\")')",
      u"Val('LeftStr(1)')", u"Pos('b', 'abc')",      u"Val('1 +')",           u"Upper('q') + Str(Length('zz'))",
      u"Year(MakeDate(2009, 3, 4))", u"Length()",    u"Str(7)",
  };
  std::vector<Outcome> inSequence;
  for (const std::u16string& text : sequence) inSequence.push_back(Run(text));
  for (size_t i = 0; i < sequence.size(); ++i) {
    SCOPED_TRACE(Narrow(sequence[i]));
    solver = std::make_unique<TVlnCoreSolver>(*session.services);
    EXPECT_EQ(inSequence[i], Run(sequence[i]));
  }
  // The sequence holds failures and successes both.
  EXPECT_EQ(inSequence[1].error, 177);
  EXPECT_EQ(inSequence[2].value, "S:ab");
  EXPECT_EQ(inSequence[5].error, 56);
  EXPECT_EQ(inSequence[7].value, "I:4");
  EXPECT_EQ(inSequence[14].value, "S:7");
}

}  // namespace
