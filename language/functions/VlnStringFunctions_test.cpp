// Text built-ins: the edge cases of the rules, the session's decimal
// separator in Str, results that could outgrow memory, and random arguments
// against golden tables that Python's decimal, codecs and html modules wrote
// (testdata/gen_golden.py).
#include "language/functions/VlnStringFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>

#include <sys/resource.h>

#include "engine/session/VlnServices.h"
#include "foundation/VlnNumberText.h"
#include "foundation/hvCodePage.h"
#include "language/functions/testdata/VlnGoldenRows.h"
#include "language/testsupport/VlnFunctionTesting.h"
#include "platform/testsupport/hvTestProcess.h"

using namespace vln_function_testing;

namespace {

#include "language/functions/testdata/golden_text.inc"

// EXPECT_EQ does not leave the function, so after a wrong type the text is still returned and the
// caller's own comparison reports what was in it.
std::u16string TextOf(const TVlnVariant& v) {
  EXPECT_EQ(v.VType, ValueType::String);
  return v.Str;
}

// Num also carries the value of bits, dates and times, so the type is checked first; a right
// number under a wrong type would otherwise pass.
int64_t IntOf(const TVlnVariant& v) {
  EXPECT_EQ(v.VType, ValueType::Integer);
  return v.Num;
}

// One call and the text it must give without an error. Group and code are the numbers under which
// kTable lists the routine, and args go in the order of the language's own call.
struct TextCase {
  uint8_t group, code;
  std::vector<TVlnVariant> args;
  std::u16string expected;
};

TEST(VlnStringFunctionsTest, EdgeCasesOfTheRules) {
  // Some rows show rules that are easy to break. Soundex of Tymczak: m gives 5, c gives 2, z
  // repeats 2 and is dropped, the vowel a resets the last digit, so k gives 2 again: T522. In
  // Ashcraft the h leaves the last digit alone, so s and c count once: A261. SubPath only asks
  // whether the part occurs, then drops as many units from the front: "xxabc" without "ab" is
  // "abc". DigitStr clamps 2^40 to 2147483647 before spelling it.
  const TextCase cases[] = {
      {202, 10, {Int(65)}, u"A"},
      {202, 10, {Int(65535)}, std::u16string(1, u'\0')},
      {202, 10, {Int(65536)}, u"\x01"},
      {206, 10, {Text(u"C:\\data\\x.txt"), Text(u"C:\\data\\")}, u"x.txt"},
      {206, 10, {Text(u"abc"), Text(u"zz")}, u"abc"},
      {206, 10, {Text(u"xxabc"), Text(u"ab")}, u"abc"},
      {206, 10, {Text(u"ab"), Text(u"ab")}, u""},
      {206, 15, {Text(u"..a."), Text(u".")}, u"a."},
      {206, 16, {Text(u"..a."), Text(u".")}, u"..a"},
      {206, 15, {Text(u"  a")}, u"a"},
      {206, 15, {Text(u"  a"), Text(u"")}, u"a"},
      {206, 16, {Text(u"a  "), Text(u" x")}, u"a"},
      {201, 6, {Text(u"Meier^Hans")}, u"Hans^Meier"},
      {201, 6, {Text(u"abc")}, u"abc"},
      {201, 37, {Text(u"  ")}, u""},
      {201, 37, {Text(u" a ")}, u"a\r\n"},
      {207, 88, {Int(255), Int(4)}, u"00FF"},
      {207, 88, {Int(-1)}, u"FFFFFFFF"},
      {207, 88, {Int(4294967296)}, u"0"},
      {207, 88, {Int(255), Int(-7)}, u"FF"},
      {207, 30, {Real(3.14159), Int(8), Int(2)}, u"    3,14"},
      {207, 30, {Int(1234567), Int(0), Int(0), Text(u".")}, u"1.234.567"},
      {207, 30, {NullValue(), Int(8), Int(2)}, u""},
      {207, 30, {Real(-1234.5), Int(12), Int(1), Text(u"'"), Text(u"*"), Text(u".")}, u"****-1'234.5"},
      {207, 30, {Int(9007199254740993)}, u"9007199254740993"},  // beyond a real's 53 bits
      {207, 30, {Int(INT64_MIN), Int(0), Int(1), Text(u".")}, u"-9.223.372.036.854.775.808,0"},
      {207, 30, {Real(2.5)}, u"2"},  // fixed notation: halves of the binary value to even
      {207, 30, {Real(0.125), Int(1), Int(2)}, u"0,12"},
      {201, 1, {Text(u"Robert")}, u"R163"},
      {201, 1, {Text(u"Rupert")}, u"R163"},
      {201, 1, {Text(u"Tymczak")}, u"T522"},
      {201, 1, {Text(u"Ashcraft")}, u"A261"},
      {201, 1, {Text(u"Pfister")}, u"P236"},
      {201, 1, {Text(u"Lee")}, u"L000"},
      {201, 1, {Text(u"")}, u""},
      {201, 1, {Text(u"robert")}, u"R163"},
      {202, 11, {Int(123)}, u"eins*zwei*drei"},
      {202, 11, {Int(-40)}, u"vier*null"},
      {202, 11, {Int(0)}, u"null"},
      {202, 11, {Int(int64_t(1) << 40)}, u"zwei*eins*vier*sieben*vier*acht*drei*sechs*vier*sieben"},
      {202, 11, {Int(5)}, u"f\u00FCnf"},
      {207, 73, {Text(u"abcdef"), Text(u"x"), Int(3)}, u"abc"},
      {207, 73, {Text(u"ab"), Text(u"xy"), Int(5)}, u"abxyx"},
      {207, 73, {Text(u"ab"), Text(u""), Int(5)}, u"ab"},
      {207, 73, {Text(u"ab"), Text(u"xy")}, u"ab"},
      {207, 73, {Text(u"ab"), Text(u"xy"), Int(-3)}, u""},
      {207, 27, {Text(u"ab"), Int(3)}, u"ababab"},
      {207, 27, {Text(u"ab"), Int(0)}, u""},
      {207, 27, {Text(u"ab"), Int(-5)}, u""},
      {207, 27, {Text(u""), Int(INT64_MAX)}, u""},
      {207, 28, {Text(u"a.b.c"), Text(u"."), Text(u"::")}, u"a::b::c"},
      {207, 28, {Text(u"aAa"), Text(u"a"), Text(u"")}, u"A"},
      {207, 28, {Text(u"abc"), Text(u""), Text(u"x")}, u"abc"},
      {207, 35, {Text(u"abc"), Int(2)}, u"ab"},
      {207, 35, {Text(u"abc"), Int(INT64_MAX)}, u"abc"},
      {207, 35, {Text(u"abc"), Int(-1)}, u""},
      {207, 36, {Text(u"abc"), Int(2)}, u"bc"},
      {207, 36, {Text(u"abc"), Int(99)}, u"abc"},
      {207, 36, {Text(u"abc"), Int(INT64_MIN)}, u""},
      {201, 3, {Text(u"a\u00E4\u00DF\u00FF\u00F7\u0101z")}, u"A\u00C4\u00DF\u0178\u00F7\u0101Z"},
      {201, 46, {Text(u"A\u00C4\u00DF\u0178\u00D7\u0100Z")}, u"a\u00E4\u00DF\u00FF\u00D7\u0100z"},
      {207, 75, {Text(u"a<b & \u00E4\u20AC"), Text(u"<")}, u"a<b &amp; &auml;\u20AC"},
      {201, 36, {Text(u"\"x\"")}, u"&quot;x&quot;"},
      {201, 31, {Text(u"<b>Gr&uuml;n</b>")}, u"Gr\u00FCn"},
      {201, 31, {Text(u"a &quot;b&quot; &foo; & c &")}, u"a \"b\" &foo; & c &"},
      {201, 31, {Text(u"&#65;&#321;&#x41;")}, u"AA&#x41;"},  // numbers by their low byte
      {201, 31, {Text(u"&AElig;&aelig;&szlig;&OElig;&Yacute;&cslash;")}, u"\u00C6\u00E6\u00DFOY\u00A2"},
      {201, 31, {Text(u"&nbsp;&trade;&reg;&COPY;&LT;")}, u" \u2122\u00AE\u00A9<"},
      {201, 31, {Text(u"x < y")}, u"x "},
      {201, 31, {Text(u"&amp")}, u"&"},
      {201, 31, {Text(u"\u20AC<i>x</i>\u0101")}, u"\u20ACx?"},  // on the 8-bit text
  };
  // Each case has a context of its own, so an error left by one cannot be charged to the next.
  // Group and code are printed as int because a uint8_t would be streamed as a character.
  for (const TextCase& c : cases) {
    TVlnFunctionContext ctx;
    EXPECT_EQ(TextOf(Call(ctx, c.group, c.code, c.args)), c.expected) << int(c.group) << "," << int(c.code);
    EXPECT_EQ(ctx.ErrorNumber, 0) << int(c.group) << "," << int(c.code);
  }
}

// Scan resumes one unit after the start of a hit, so hits may overlap: "aa" occurs in "aaa" at 0
// and at 1, which makes 2. Pos counts from 1, compares case exactly and gives 0 for an empty or
// absent part. The two characters outside the code page become question marks before Scan
// compares, hence its last result of 2.
TEST(VlnStringFunctionsTest, CountsAndPositions) {
  struct Case {
    uint8_t group, code;
    std::vector<TVlnVariant> args;
    int64_t expected;
  } cases[] = {
      {201, 5, {Text(u"")}, 0},
      {201, 5, {Text(u"\U0001F600")}, 2},  // UTF-16 units
      {201, 9, {Text(u"")}, 0},
      {201, 9, {Text(u"\u20ACx")}, 0x20AC},
      {206, 1, {Text(u""), Text(u"abc")}, 0},
      {206, 1, {Text(u"b"), Text(u"abcb")}, 2},
      {206, 1, {Text(u"B"), Text(u"abcb")}, 0},
      {206, 2, {Text(u"aa"), Text(u"aaa")}, 2},
      {206, 2, {Text(u""), Text(u"aaa")}, 0},
      {206, 2, {Text(u"?"), Text(u"a\u0107b\u0108")}, 2},  // on the 8-bit text
  };
  for (const auto& c : cases) {
    TVlnFunctionContext ctx;
    EXPECT_EQ(IntOf(Call(ctx, c.group, c.code, c.args)), c.expected) << int(c.group) << "," << int(c.code);
  }
}

// The separator travels from the services into the context and from there into the format's
// DecimalChar. Str reads the context only, so the settings are applied again after the services
// change.
TEST(VlnStringFunctionsTest, StrTakesTheSessionsDecimalSeparator) {
  TVlnServices services(1);
  TVlnFunctionContext ctx;
  VlnUseSessionSettings(ctx, services);
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(3.14159), Int(8), Int(2)})), u"    3,14");
  services.SetDecimalSeparator('.');
  VlnUseSessionSettings(ctx, services);
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(3.14159), Int(8), Int(2)})), u"    3.14");
  // The empty fourth argument means no thousands separator, and the sixth overrides the session's
  // separator, which is a period by now.
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(3.14159), Int(8), Int(2), Text(u""), Text(u" "), Text(u";")})),
            u"    3;14");
  // No decimals, no decimal character.
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(3.14159), Int(0), Int(0)})), u"3");
}

// The rows pass all six arguments, so neither the session's separator nor the defaults of
// TVlnStrFormat can influence the comparison.
TEST(VlnStringFunctionsTest, StrAgainstPython) {
  for (const GoldenStr& g : kGoldenStr) {
    TVlnFunctionContext ctx;
    // The type of the variant chooses the path: an integer is written by FormatInteger, a real by
    // VlnFormatFloat. A whole number given as a real would leave the integer path untested.
    TVlnVariant value = g.isInteger ? Int(g.integer) : Real(g.real);
    EXPECT_EQ(TextOf(Call(ctx, 207, 30,
                          {value, Int(g.width), Int(g.precision), Text(g.separator), Text(g.fill), Text(g.decimal)})),
              g.text)
        << std::hexfloat << g.real << " " << g.integer << " " << g.width << " " << g.precision;
  }
}

// Without strictness a time becomes whole minutes, so 90 minutes and 5 ticks print as 90,00. A
// date becomes its day number, and a timestamp its days with a fraction: 43200000 ms are half a
// day, hence 367,50. With strictness all three are mismatches, while a real is accepted in both
// modes and a string in neither.
TEST(VlnStringFunctionsTest, StrConvertsByStrictness) {
  struct Case {
    TVlnVariant value;
    bool strict;
    std::u16string text;
    std::u16string error;
  } cases[] = {
      {TimeOf(VlnTicksPerMinute * 90 + 5), false, u"90,00", u""},
      {TimeOf(VlnTicksPerMinute * 90), true, u"", u"Time->Real"},
      {DateOf(730000), false, u"730000,00", u""},
      {DateOf(730000), true, u"", u"Date->Real"},
      {Stamp(VlnDaysToDate(367), 43200000), false, u"367,50", u""},
      {Stamp(VlnDaysToDate(367), 43200000), true, u"", u"DateTime->Real"},
      {Text(u"12"), false, u"", u"String->Real"},
      {Real(3.14159), true, u"3,14", u""},
  };
  for (const Case& c : cases) {
    TVlnFunctionContext ctx;
    ctx.Strict = c.strict;
    // A mismatch in the value itself still yields an empty text, because VlnFnStr sets one after
    // the error; TextOf may therefore be used on the failing rows too.
    EXPECT_EQ(TextOf(Call(ctx, 207, 30, {c.value, Int(1), Int(2)})), c.text) << c.value.VType;
    EXPECT_EQ(ctx.ErrorNumber, c.error.empty() ? 0 : 44);
    EXPECT_EQ(ctx.ErrorText, c.error);
  }
  // With a name callback set, the name replaces the number before width and decimals are looked
  // at: "green" is not padded to 10. A value without a name gives the callback's empty text, not
  // its digits.
  TVlnFunctionContext ctx;
  ctx.EnumValueName = [](int64_t v) { return v == 2 ? std::u16string(u"green") : std::u16string(); };
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Int(2), Int(10)})), u"green");
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Int(9)})), u"");
}

// The process locale never reaches the number texts: a locale with a
// decimal comma changes neither Str, RealVal nor Round.
TEST(VlnStringFunctionsTest, ProcessLocaleDoesNotChangeNumbers) {
  // Copied into a string at once, since later setlocale calls may overwrite the buffer the
  // returned pointer refers to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  // Systems spell the same locale differently. A name that is not installed returns null and
  // leaves the locale as it was, so the next one can simply be tried.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
    if (std::setlocale(LC_ALL, name)) {
      found = name;
      break;
    }
  // The skip returns from the test here; no locale has been changed at this point, so there is
  // nothing to restore.
  if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
  TVlnFunctionContext ctx;
  ctx.Executing = true;
  ctx.DecimalSeparator = '.';
  // The context asks for a period while the process locale has a comma, so a formatter or reader
  // that used the C library's locale would show itself in the text or the value.
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(1234.5), Int(1), Int(2)})), u"1234.50");
  EXPECT_EQ(VlnVarAsFloat(Call(ctx, 201, 47, {Text(u"1234.5")})), 1234.5);
  EXPECT_EQ(VlnVarAsFloat(Call(ctx, 207, 22, {Real(2.345), Int(2)})), 2.35);
  EXPECT_EQ(ctx.ErrorNumber, 0);
  // The locale belongs to the whole process and would reach the tests that run later. The checks
  // above are EXPECT and not ASSERT, so this line is also reached after a failed one.
  std::setlocale(LC_ALL, saved.c_str());
}

// Widths, precisions and counts far beyond any text: the rule's limits or
// error 99, never an allocation of that size.
TEST(VlnStringFunctionsTest, HugeWidthsAndCountsStayBounded) {
  TVlnFunctionContext ctx;
  // VlnFnStr clamps the width to -1..80 and the decimals to 0..11 before anything is sized.
  // INT64_MAX therefore pads to 80, INT64_MIN does not pad at all, and a third shows 11 decimals.
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Int(1), Int(INT64_MAX)})).size(), 80u);
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Int(1), Int(INT64_MIN)})), u"1");
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(1.0 / 3), Int(0), Int(INT64_MAX)})), u"0,33333333333");
  // The sum is the sign, the 301 digits of 1e300, a separator for each of the 100 full groups
  // behind the first digit, and the decimal character with its 11 decimals: 414, far beyond the
  // width of 5, so no fill is added.
  EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Real(-1e300), Int(5), Int(11), Text(u".")})).size(), 1 + 301 + 100 + 12u);
  EXPECT_EQ(TextOf(Call(ctx, 207, 88, {Int(1), Int(1000)})).size(), 1000u);
  EXPECT_EQ(ctx.ErrorNumber, 0);
  // Each row is refused from its computed length. NTimes divides the limit by the text's size
  // instead of multiplying, and Exchange counts its hits first: 2^20 of them, each growing by 199
  // units, would make 200 * 2^20 units.
  struct Case {
    uint8_t code;
    std::vector<TVlnVariant> args;
  } refused[] = {
      {88, {Int(1), Int(INT64_MAX)}},
      {27, {Text(u"ab"), Int(INT64_MAX)}},
      {27, {Text(u"ab"), Int(int64_t(1) << 62)}},
      {27, {Text(std::u16string(1000, u'x')), Int(int64_t(1) << 20)}},
      {73, {Text(u"a"), Text(u"b"), Int(INT64_MAX)}},
      {28, {Text(std::u16string(1 << 20, u'a')), Text(u"a"), Text(std::u16string(200, u'b'))}},
  };
  for (const Case& c : refused) {
    TVlnFunctionContext c2;
    TVlnVariant r = Call(c2, 207, c.code, c.args);
    EXPECT_EQ(c2.ErrorNumber, 99) << int(c.code);
    // The checks come before the first write to the result, so the marker text that Call put there
    // must survive a refusal.
    EXPECT_EQ(r.Str, u"untouched");
  }
}

// NTimes and FillStr repeat their text unit by unit, whatever its length
// and wherever the result ends.
TEST(VlnStringFunctionsTest, RepeatedTextsHoldEveryRound) {
  // RepeatInto copies the first round and then doubles what is filled. Five rounds of "abc" grow
  // from 3 to 6 to 12 units, and the last copy is cut to the 3 still open. Counts that are not
  // powers of two exercise that cut; the expected text is appended round by round instead.
  for (const std::u16string unit : {u"x", u"ab", u"abc", u"abcdefg"}) {
    for (const int64_t count : {1, 2, 3, 5, 8, 1000, 4097}) {
      std::u16string expected;
      for (int64_t i = 0; i < count; ++i) expected += unit;
      TVlnFunctionContext ctx;
      EXPECT_EQ(Call(ctx, 207, 27, {Text(unit), Int(count)}).Str, expected) << count;
      EXPECT_EQ(ctx.ErrorNumber, 0);
      // Length 0 drops the text, 2 keeps exactly "hi", and 9 can end inside a round: with "abc"
      // the result is "hiabcabca". The last length is as long as the repeated text and may be
      // shorter than "hi", as with a single "x".
      for (const size_t length : {size_t(0), size_t(2), size_t(9), expected.size()}) {
        std::u16string filled = std::u16string(u"hi").substr(0, std::min<size_t>(length, 2));
        for (size_t i = 0; filled.size() < length; ++i) filled += unit[i % unit.size()];
        EXPECT_EQ(VlnFillText(u"hi", length, unit), filled) << length;
      }
    }
  }
}

// The address space a process has mapped, in bytes.
uint64_t MappedBytes() {
  // The first field of statm is the total program size in pages, hence the multiplication by the
  // page size. If the file cannot be read, pages stays 0 and so does the result.
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// NTimes at its limit needs memory for its result once: built beside the
// result and then copied in, it needed twice that.  Run in a child whose
// address space holds the result and half of it again.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer by a macro, Clang through __has_feature. The test of the feature is
// nested because a preprocessor without __has_feature could not parse it in the same condition.
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
// Kept apart from the address sanitizer's macro because the two have different effects: that one
// skips the test, this one only makes its result smaller.
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif

// The thread checker watches every unit the result is filled with, seconds
// at the limit: there a result of 2^22 units stands for it, made by the same
// code in one allocation of its own (far above the size the allocator maps
// on its own) and refused the room for a second one all the same.
#if defined(UNDER_THREAD_SANITIZER)
constexpr size_t kNTimesCheckedUnits = size_t(1) << 22;
#else
constexpr size_t kNTimesCheckedUnits = kVlnMaxTextResult;
#endif

// Only memory use tells a result built in place from one built beside it and copied, since both
// give the same text. The address-space limit turns the difference into a failed allocation.
TEST(VlnStringFunctionsTest, NTimesAtItsLimitBuildsItsResultInPlace) {
#if defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the sanitizer maps its shadow memory: no address-space limit";
#endif
  const std::u16string unit = u"abc";
  // The division rounds down, so the product stays within the limit even when that is no multiple
  // of 3. With the full limit this is the largest count VlnFnNTimes accepts for this unit; one
  // more would be refused with error 99.
  const int64_t count = static_cast<int64_t>(kNTimesCheckedUnits / unit.size());
  const size_t length = static_cast<size_t>(count) * unit.size();
  // The limit holds for a whole process, so it is set in a child and the other tests keep their
  // memory. The child's return value tells the step that failed: 2 the limit, 3 the error or the
  // length, 4 the contents.
  const int status = hvRunInChild([&]() {
    const uint64_t resultBytes = length * sizeof(char16_t);
    // Measured inside the child, just before the call. On top of what is mapped there is room for
    // one and a half results: the one result fits, a second of the same size would not. Only the
    // soft limit is lowered.
    const rlimit limit{MappedBytes() + resultBytes + resultBytes / 2, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    TVlnFunctionContext ctx;
    TVlnVariant result;
    VlnFnNTimes(ctx, unit, count, result);
    if (ctx.ErrorNumber != 0 || result.Str.size() != length) return 3;
    // Start, middle and end are sampled, since comparing with a full expected text would need the
    // memory that is being withheld. The middle is rounded down to the start of a unit: for
    // 4194303 units, 2097151 becomes 2097150.
    for (size_t at : {size_t(0), length / 2 - length / 2 % 3, length - 3})
      if (result.Str.compare(at, 3, unit) != 0) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Long texts through every one-string routine and the cutting ones: the
// result has the length its rule gives, nothing is read or written beyond.
TEST(VlnStringFunctionsTest, LongInputs) {
  const size_t n = 1 << 18;
  std::u16string text(n, u'a');
  text[n / 2] = u'^';
  // A round is 9 units long and there are n / 8 of them, so the markup is longer than n; the
  // FillStr check below relies on that to cut its fill.
  std::u16string markup;
  for (size_t i = 0; i < n / 8; ++i) markup += u"<b>&auml;";
  // The worst growth for the encoder, five units for one, and for the decoder a text full of
  // entity starts that never become an entity.
  std::u16string ampersands(n, u'&');
  // These are the codes of group 201 except Val and ValStr, which without an evaluator would only
  // return their neutral values.
  for (uint8_t code : {1, 3, 5, 6, 9, 26, 27, 31, 36, 37, 46, 47}) {
    for (const std::u16string* input : {&text, &markup, &ampersands}) {
      TVlnFunctionContext ctx;
      TVlnVariant r = Call(ctx, 201, code, {Text(*input)});
      // The routines that return a number must also have replaced the marker; the exact results
      // are checked only for some of them below.
      EXPECT_NE(r.Str, u"untouched") << int(code);
    }
  }
  TVlnFunctionContext ctx;
  EXPECT_EQ(Call(ctx, 201, 1, {Text(text)}).Str, u"A000");
  EXPECT_EQ(Call(ctx, 201, 5, {Text(text)}).Num, int64_t(n));
  EXPECT_EQ(Call(ctx, 201, 31, {Text(markup)}).Str, std::u16string(n / 8, u'\u00E4'));
  EXPECT_EQ(Call(ctx, 201, 31, {Text(ampersands)}).Str, ampersands);
  EXPECT_EQ(Call(ctx, 201, 36, {Text(ampersands)}).Str.size(), 5 * n);
  EXPECT_EQ(Call(ctx, 207, 35, {Text(text), Int(n - 1)}).Str.size(), n - 1);
  EXPECT_EQ(Call(ctx, 207, 36, {Text(text), Int(n + 1)}).Str.size(), n);
  EXPECT_EQ(Call(ctx, 207, 73, {Text(text), Text(markup), Int(2 * n)}).Str.substr(n, 9), u"<b>&auml;");
  // Only the first character of an option counts, so all three are "a". "1a00" is already longer
  // than the width of 3 and gets no fill; with 3 integer digits fewer than a second group, no
  // separator appears either.
  EXPECT_EQ(Call(ctx, 207, 30, {Real(1), Int(3), Int(2), Text(text), Text(text), Text(text)}).Str, u"1a00");
  EXPECT_EQ(Call(ctx, 206, 1, {Text(u"^"), Text(text)}).Num, int64_t(n / 2 + 1));
  // Hits overlap, so a run of k letters holds k - 1 of them. The caret splits the text into runs
  // of n / 2 and n / 2 - 1, which gives n - 3 together.
  EXPECT_EQ(Call(ctx, 206, 2, {Text(u"aa"), Text(text)}).Num, int64_t(n - 3));
  // The n - 1 letters double and the caret stays: 2 * (n - 1) + 1.
  EXPECT_EQ(Call(ctx, 207, 28, {Text(text), Text(u"a"), Text(u"bc")}).Str.size(), 2 * n - 1);
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

// A colon makes the text a time unless it also has an underscore or exactly two periods. So
// "10:30" is 10 * 60 + 30 = 630 minutes, while the underscore sends "2.01.2000_12:00" to the value
// reader, which returns days with half a day added.
TEST(VlnStringFunctionsTest, RealValByMode) {
  TVlnFunctionContext ctx;
  ctx.Executing = true;
  TVlnVariant r = Call(ctx, 201, 47, {Text(u"12.03.2009")});
  EXPECT_EQ(VlnVarAsFloat(r), VlnDateToDays(VlnPackDate(2009, 3, 12)));
  r = Call(ctx, 201, 47, {Text(u"10:30")});
  EXPECT_EQ(VlnVarAsFloat(r), 630.0);  // a time as its minutes
  r = Call(ctx, 201, 47, {Text(u"2.01.2000_12:00")});
  EXPECT_EQ(VlnVarAsFloat(r), VlnDateToDays(VlnPackDate(2000, 1, 2)) + 0.5);
  EXPECT_EQ(ctx.ErrorNumber, 0);
  struct Case {
    const char16_t* text;
    int error;
  } cases[] = {{u"abc", 46}, {u"1.2.3.4", 41}, {u"31.02.2001", 158}, {u"25:99", 158}, {u"", 46}};
  for (const Case& c : cases) {
    // A bad text gives a real 0 in both modes; the mode only decides whether the error, with the
    // offending text, is recorded.
    for (bool executing : {false, true}) {
      TVlnFunctionContext x;
      x.Executing = executing;
      TVlnVariant v = Call(x, 201, 47, {Text(c.text)});
      EXPECT_EQ(v.VType, ValueType::Float);
      EXPECT_EQ(VlnVarAsFloat(v), 0.0);
      EXPECT_EQ(x.ErrorNumber, executing ? c.error : 0) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
      EXPECT_EQ(x.ErrorText, executing ? std::u16string(c.text) : u"");
    }
  }
}

TEST(VlnStringFunctionsTest, RealValAgainstPython) {
  for (const GoldenRealVal& g : kGoldenRealVal) {
    TVlnFunctionContext ctx;
    // Needed for the check of valid: outside execution a bad text gives 0 without an error and
    // could not be told from a text that reads as 0.
    ctx.Executing = true;
    TVlnVariant v = Call(ctx, 201, 47, {Text(g.text)});
    EXPECT_EQ(ctx.ErrorNumber != 0, !g.valid) << std::u16string(g.text).size();
    // Compared exactly and not within a tolerance, so a last bit rounded differently fails. For an
    // invalid row the value must be 0, which VlnFnRealVal sets after an error.
    EXPECT_EQ(VlnVarAsFloat(v), g.value) << std::hexfloat << g.value;
  }
}

TEST(VlnStringFunctionsTest, ValEvaluatesOnlyWhenExecuting) {
  TVlnFunctionContext ctx;
  int evaluations = 0;
  // Stands in for the interpreter and counts its calls. Status 0 means that result holds the
  // value; another status becomes the error number, with message as its text.
  ctx.EvaluateText = [&](const std::u16string& text, TVlnVariant& result, std::u16string& message) {
    ++evaluations;
    if (text == u"1+2") {
      VlnVarSetInt64(result, false, 3);
      return 0;
    }
    message = u"Syntaxfehler";
    return 25;
  };
  // Not executing yet: Val gives a real 0 and ValStr an empty text, and the count shows that the
  // text was not evaluated.
  TVlnVariant r = Call(ctx, 201, 22, {Text(u"1+2")});
  EXPECT_EQ(r.VType, ValueType::Float);
  EXPECT_EQ(VlnVarAsFloat(r), 0.0);
  EXPECT_EQ(TextOf(Call(ctx, 201, 23, {Text(u"1+2")})), u"");
  EXPECT_EQ(evaluations, 0);
  ctx.Executing = true;
  EXPECT_EQ(IntOf(Call(ctx, 201, 22, {Text(u"1+2")})), 3);  // the value as it is, an integer
  EXPECT_EQ(IntOf(Call(ctx, 201, 23, {Text(u"1+2")})), 3);
  // An empty text skips the evaluation even while executing, which is why the count stays at 2.
  EXPECT_EQ(VlnVarAsFloat(Call(ctx, 201, 22, {Text(u"")})), 0.0);
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(ctx.ErrorNumber, 0);
  // After a failed evaluation ValStr falls back to its neutral empty text and keeps the
  // evaluator's number and message in the context.
  r = Call(ctx, 201, 23, {Text(u"1+")});
  EXPECT_EQ(TextOf(r), u"");
  EXPECT_EQ(ctx.ErrorNumber, 25);
  EXPECT_EQ(ctx.ErrorText, u"Syntaxfehler");
}

// Each code goes to the code of the same character in the other page
// (Python's codecs), except for the engine's documented stand-ins for
// characters the other page lacks.
TEST(VlnStringFunctionsTest, CodePagesAgainstPythonCodecs) {
  // The key is the OEM byte given to OemToAnsi, the value the code expected back. An entry here
  // takes precedence over the golden row: byte 213 must give 105 whatever Python's codec says.
  std::map<int, int> oemStandIns = {{15, 164}, {20, 182}, {21, 167}, {213, 105}, {220, 95}, {223, 175},
                                    {242, 61}, {255, 255}};
  for (int c : {176, 177, 178, 179, 180, 185, 186, 204, 219, 254}) oemStandIns[c] = 166;
  for (int c : {187, 188, 191, 192, 195, 197, 200, 201, 206, 217, 218}) oemStandIns[c] = 43;
  for (int c : {193, 194, 196, 202, 203, 205}) oemStandIns[c] = 45;
  std::map<int, int> ansiStandIns = {{134, 197}, {135, 206}, {136, 94}, {137, 37}, {138, 83}, {139, 60},
                                     {140, 79},  {142, 90},  {149, 7},  {152, 126}, {153, 84}, {154, 115},
                                     {155, 62},  {156, 111}, {158, 122}, {159, 89}, {133, 46}, {255, 255}};
  for (int c : {128, 129, 141, 143, 144, 157}) ansiStandIns[c] = 95;
  for (int c : {130, 145, 146}) ansiStandIns[c] = 39;
  for (int c : {132, 147, 148}) ansiStandIns[c] = 34;
  for (int c : {150, 151}) ansiStandIns[c] = 45;
  for (const GoldenCodePage& g : kGoldenCodePages) {
    TVlnFunctionContext ctx;
    // The unit's value is the byte itself, not the Unicode character the byte stands for in either
    // page; both routines convert such units in place of bytes.
    std::u16string unit(1, static_cast<char16_t>(g.byte));
    std::u16string ansi = TextOf(Call(ctx, 201, 26, {Text(unit)}));
    std::u16string oem = TextOf(Call(ctx, 201, 27, {Text(unit)}));
    auto o = oemStandIns.find(g.byte);
    int expectedAnsi = o != oemStandIns.end() ? o->second : g.ansi;
    auto a = ansiStandIns.find(g.byte);
    int expectedOem = a != ansiStandIns.end() ? a->second : g.oem;
    ASSERT_GE(expectedAnsi, 0) << g.byte;
    ASSERT_GE(expectedOem, 0) << g.byte;
    EXPECT_EQ(ansi, std::u16string(1, static_cast<char16_t>(expectedAnsi))) << "OEM " << g.byte;
    EXPECT_EQ(oem, std::u16string(1, static_cast<char16_t>(expectedOem))) << "ANSI " << g.byte;
  }
  TVlnFunctionContext ctx;
  EXPECT_EQ(TextOf(Call(ctx, 201, 26, {Text(u"\u20AC\u0100")})), u"\u20AC\u0100");  // units above 255 stay
}

// The engine names fewer characters than HTML 4 does; where it names one,
// the name must be HTML 4's, and every other character of 128 and above is
// a numeric reference.
TEST(VlnStringFunctionsTest, HtmlEntitiesAgainstPython) {
  int named = 0;
  for (const GoldenEntity& g : kGoldenEntities) {
    TVlnFunctionContext ctx;
    std::u16string c(1, static_cast<char16_t>(g.character));
    std::u16string form = TextOf(Call(ctx, 201, 36, {Text(c)}));
    // ToHtml without its second argument must encode like (text to HTML), which passes an empty
    // list of allowed characters; a character named in that list is left as it is.
    EXPECT_EQ(TextOf(Call(ctx, 207, 75, {Text(c)})), form);
    EXPECT_EQ(TextOf(Call(ctx, 207, 75, {Text(c), Text(c)})), c) << g.character;
    // A longer form is a reference, and the unit after its ampersand tells a number from a name.
    // The size is checked first because a character kept as it is has no second unit.
    if (form.size() > 1 && form[1] != u'#') {
      EXPECT_TRUE(g.named) << g.character;
      EXPECT_EQ(form, g.form) << g.character;
      ++named;
    } else if (g.character >= 128) {
      EXPECT_EQ(form, u"&#" + W(std::to_string(g.character).c_str()) + u";");
    } else {
      EXPECT_EQ(form, c) << g.character;
    }
  }
  // Without a lower bound the loop would also pass if the encoder wrote numeric references for
  // everything.
  EXPECT_GE(named, 50);
  TVlnFunctionContext ctx;
  EXPECT_EQ(TextOf(Call(ctx, 207, 75, {Text(u"\u20AC\u0101")})), u"\u20AC\u0101");  // above 255: kept
}

// Decoding by the engine's table: an HTML 4 name gives its character, or
// stays as written, or (for a letter the table has no variant of) the
// letter itself; nbsp is a blank.
TEST(VlnStringFunctionsTest, EntityDecodingAgainstPython) {
  int exact = 0;
  for (const GoldenEntityName& g : kGoldenEntityNames) {
    TVlnFunctionContext ctx;
    std::u16string name(g.name);
    std::u16string decoded = TextOf(Call(ctx, 201, 31, {Text(u"&" + name + u";")}));
    std::u16string expected(1, static_cast<char16_t>(g.character));
    if (decoded == expected) {
      ++exact;
    } else if (name == u"nbsp") {
      EXPECT_EQ(decoded, u" ");
    } else {
      // The fallback to a letter is the one shown among the edge cases, where "&Yacute;" decodes
      // to a plain Y.
      EXPECT_TRUE(decoded == u"&" + name + u";" || decoded == name.substr(0, 1)) << hvWideToAnsi(name);
    }
  }
  // Names left as written are accepted above, so a decoder that did nothing would pass without
  // this minimum.
  EXPECT_GE(exact, 50);
}

// Random texts from a pool of ASCII, Latin-1, Windows-1252 and other
// characters through the text routines, against Python's str operations.
TEST(VlnStringFunctionsTest, TextOperationsAgainstPython) {
  // How to call one routine with the fields of a golden row. For an integer result the row's
  // number is expected, otherwise its text.
  struct Op {
    uint8_t group, code;
    int shape;  // 0 (a), 1 (b, a), 2 (a, b), 3 (a, n), 4 (a, b, n), 5 (a, b, c), 6 (n, number), 7 (n)
    bool integerResult;
  };
  // The rows refer to these entries by index, so the order must stay that of the generated table;
  // an entry put in between would hand the later operations' rows to the wrong routine.
  const Op ops[] = {{206, 1, 1, true},  {206, 2, 1, true},  {206, 10, 2, false}, {206, 15, 2, false},
                    {206, 16, 2, false}, {207, 35, 3, false}, {207, 36, 3, false}, {207, 73, 4, false},
                    {207, 27, 3, false}, {207, 28, 5, false}, {201, 3, 0, false},  {201, 46, 0, false},
                    {207, 88, 6, false}, {202, 11, 7, false}, {201, 37, 0, false}, {201, 6, 0, false},
                    {201, 5, 0, true},   {201, 9, 0, true}};
  for (const GoldenStringOp& g : kGoldenStringOps) {
    const Op& op = ops[g.op];
    std::vector<TVlnVariant> args;
    switch (op.shape) {
      case 0: args = {Text(g.a)}; break;
      // Pos and Scan take the part before the text, while the row keeps the text in a.
      case 1: args = {Text(g.b), Text(g.a)}; break;
      case 2: args = {Text(g.a), Text(g.b)}; break;
      case 3: args = {Text(g.a), Int(g.n)}; break;
      case 4: args = {Text(g.a), Text(g.b), Int(g.n)}; break;
      case 5: args = {Text(g.a), Text(g.b), Text(g.c)}; break;
      // HexStr is the one shape that uses the row's number as an argument, the digit count; its
      // expected result is the text.
      case 6: args = {Int(g.n), Int(g.number)}; break;
      default: args = {Int(g.n)}; break;
    }
    TVlnFunctionContext ctx;
    TVlnVariant r = Call(ctx, op.group, op.code, args);
    EXPECT_EQ(ctx.ErrorNumber, 0);
    if (op.integerResult)
      EXPECT_EQ(IntOf(r), g.number) << g.op << " " << hvWideToUtf8(g.a) << " | " << hvWideToUtf8(g.b);
    else
      EXPECT_EQ(TextOf(r), g.text) << g.op << " " << hvWideToUtf8(g.a) << " | " << hvWideToUtf8(g.b) << " " << g.n;
  }
}

// Str's integer text is built in place; the general way of the number
// formatter (the decimal digits, a separator inserted before every third
// digit from the right, the sign, the decimals, the fill on the left) is
// written out here once, and both must agree on every value, width,
// precision and character option.  Reals keep the real formatter; their
// text reaches the result the same way.
std::u16string IntegerTextTheGeneralWay(int64_t v, int64_t width, int64_t precision, char separator, char fill,
                                        char decimal) {
  // The limits of VlnFnStr repeated: a width of 0 or less never pads, and more than 80 or 11 is
  // cut down.
  const int w = static_cast<int>(std::clamp<int64_t>(width, -1, 80));
  const int d = static_cast<int>(std::clamp<int64_t>(precision, 0, 11));
  // Negated as unsigned, since -INT64_MIN does not fit an int64_t; this way it gives 2^63.
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = std::to_string(magnitude);
  // From the right, so earlier insertions do not shift the positions still to come: "1234567"
  // becomes "1234.567" at 4 and "1.234.567" at 1. Stopping at 0 keeps a separator from leading a
  // text of 3 or 6 digits.
  if (separator != '\0')
    for (ptrdiff_t i = static_cast<ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
      digits.insert(static_cast<size_t>(i), 1, separator);
  std::string s = (v < 0 ? "-" : "") + digits;
  if (d > 0) s += (decimal != '\0' ? decimal : '.') + std::string(static_cast<size_t>(d), '0');
  // The fill comes last and counts the sign and the decimals, so it stands before the sign:
  // "**-5", not "-**5".
  if (w > 0 && s.size() < static_cast<size_t>(w)) s.insert(0, static_cast<size_t>(w) - s.size(), fill);
  return hvAnsiToWide(s);
}

TEST(VlnStringFunctionsTest, StrOfGeneratedNumbersAsTheGeneralFormatter) {
  // Values on both sides of a new digit and of a new group, the ends of the range, where negation
  // is delicate, and numbers around 2^53, where a detour through a real would lose digits.
  std::vector<int64_t> integers = {0,       1,        -1,        9,          -9,        10,       -10,
                                   99,      100,      999,       -999,       1000,      -1000,    9999,
                                   99999,   100000,   -999999,   1000000,    123456789, INT64_MAX, INT64_MIN,
                                   INT64_MIN + 1,     INT64_MAX - 1,         int64_t(1) << 53, -(int64_t(1) << 53) - 1};
  // A fixed seed makes each run check the same numbers, so a failure can be repeated.
  uint64_t state = 41;
  for (int i = 0; i < 200; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The growing shift spreads the values over all lengths, from full 64-bit numbers down to 0
    // and -1; unshifted, nearly all would have 18 or 19 digits.
    integers.push_back(static_cast<int64_t>(state) >> (i % 64));
  }
  // Signed zeros, halves, the smallest and very large values, and the non-finite ones. Their
  // expected text comes from VlnFormatFloat itself, so they check the arguments and the way into
  // the result, not the digits.
  const double reals[] = {0.0,   -0.0,      0.5,      -0.5,   1.005,   2.675,      -1234.5678, 0.125,
                          1e15,  9.999999999995, 1e-7, 5e-324, 1e300, -1e300, std::nan(""), INFINITY, -INFINITY};
  const int64_t widths[] = {INT64_MIN, -5, 0, 1, 2, 7, 20, 40, 80, 81, INT64_MAX};
  const int64_t precisions[] = {-3, 0, 1, 2, 11, 12};
  // Separator, fill and decimal characters, as the language gives them:
  // none, ASCII, an umlaut and the euro sign (0x80 in the code page).
  const std::u16string characters[] = {u"", u".", u" ", u"0", u"*", u"\u00E4", u"\u20AC"};
  for (const std::u16string& separator : characters)
    for (const std::u16string& fill : characters)
      for (const std::u16string decimal : {u"", u",", u".", u"\u20AC"})
        for (int64_t width : widths)
          for (int64_t precision : precisions) {
            // The conversion CharOption makes: the first unit in the code page, or 0 for an empty
            // text.
            const char sep = separator.empty() ? '\0' : static_cast<char>(hvWideCharToAnsi(separator[0]));
            const char fil = fill.empty() ? '\0' : static_cast<char>(hvWideCharToAnsi(fill[0]));
            const char dec = decimal.empty() ? '\0' : static_cast<char>(hvWideCharToAnsi(decimal[0]));
            const std::vector<TVlnVariant> options = {Int(width), Int(precision), Text(separator), Text(fill),
                                                      Text(decimal)};
            for (int64_t v : integers) {
              TVlnFunctionContext ctx;
              std::vector<TVlnVariant> args = {Int(v)};
              args.insert(args.end(), options.begin(), options.end());
              // ASSERT stops at the first mismatch. There are 12936 combinations of options for
              // 225 integers, and one broken rule could otherwise report hundreds of thousands of
              // failures.
              ASSERT_EQ(TextOf(Call(ctx, 207, 30, args)), IntegerTextTheGeneralWay(v, width, precision, sep, fil, dec))
                  << v << " " << width << " " << precision << " " << int(sep) << " " << int(fil) << " " << int(dec);
              ASSERT_EQ(ctx.ErrorNumber, 0);
            }
            for (double x : reals) {
              TVlnFunctionContext ctx;
              std::vector<TVlnVariant> args = {Real(x)};
              args.insert(args.end(), options.begin(), options.end());
              const int w = static_cast<int>(std::clamp<int64_t>(width, -1, 80));
              const int d = static_cast<int>(std::clamp<int64_t>(precision, 0, 11));
              ASSERT_EQ(TextOf(Call(ctx, 207, 30, args)), hvAnsiToWide(VlnFormatFloat(w, d, sep, x, fil, dec)))
                  << x << " " << width << " " << precision;
              ASSERT_EQ(ctx.ErrorNumber, 0);
            }
          }
  // The shorter forms: Str(x) and Str(x, width) with the session's
  // decimal separator.
  for (int64_t v : integers) {
    TVlnFunctionContext ctx;
    // The default width of 1 never pads, since the shortest number has one digit, so the plain
    // decimal text is the whole rule.
    EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Int(v)})), hvAnsiToWide(std::to_string(v)));
    EXPECT_EQ(TextOf(Call(ctx, 207, 30, {Int(v), Int(25)})), IntegerTextTheGeneralWay(v, 25, 0, 0, ' ', ','));
  }
  // Arguments of the wrong type: the same errors as before, the result
  // left as the caller prepared it.
  struct Refused {
    std::vector<TVlnVariant> args;
    int error;
    std::u16string text;
  } refused[] = {
      {{Text(u"12")}, 44, u"String->Real"},
      {{Int(1), Text(u"x")}, 44, u"String->Integer"},
      {{Int(1), Int(2), Real(1.5)}, 44, u"Real->Integer"},
      {{Int(1), Int(2), Int(0), Int(7)}, 44, u"Integer->String"},
      {{}, 177, u""},
      {{Int(1), Int(1), Int(1), Text(u""), Text(u""), Text(u""), Int(1)}, 56, u")"},
  };
  for (const Refused& r : refused) {
    TVlnFunctionContext ctx;
    const TVlnVariant result = Call(ctx, 207, 30, r.args);
    EXPECT_EQ(ctx.ErrorNumber, r.error) << hvWideToUtf8(r.text);
    EXPECT_EQ(ctx.ErrorText, r.text);
    // A lone argument of the wrong type is left out because it passes the argument checks and
    // fails inside VlnFnStr, which replaces the marker by an empty text.
    if (r.error != 44 || r.args.size() > 1) {
      EXPECT_EQ(result.Str, u"untouched") << hvWideToUtf8(r.text);
    }
  }
}

// LeftStr and RightStr read their text in place and copy the part once into
// the result: every length and count, against the plain rule of the parts.
TEST(VlnStringFunctionsTest, CutPartsOfEveryLengthAndCount) {
  std::u16string longest;
  // Six different units in turn, so a part cut one unit too early or too late differs from the
  // expected one.
  for (int i = 0; i < 255; ++i) longest += u"\u00E4\u00F6\u00FC\u00DFa\u20AC"[i % 6];
  for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(30), size_t(254), size_t(255)}) {
    const std::u16string text = longest.substr(0, length);
    const int64_t n = static_cast<int64_t>(length);
    for (int64_t count : {INT64_MIN, int64_t(-1), int64_t(0), int64_t(1), int64_t(7), int64_t(8), n - 1, n, n + 1,
                          INT64_MAX}) {
      // The comparison is made on signed 64-bit values before the cast; a negative count cast to
      // size_t would become huge and take the whole text instead of none.
      const size_t taken = count <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(count, n));
      TVlnFunctionContext ctx;
      EXPECT_EQ(TextOf(Call(ctx, 207, 35, {Text(text), Int(count)})), text.substr(0, taken)) << length << " " << count;
      EXPECT_EQ(TextOf(Call(ctx, 207, 36, {Text(text), Int(count)})), text.substr(length - taken))
          << length << " " << count;
      EXPECT_EQ(ctx.ErrorNumber, 0);
    }
  }
  // Null text is the empty text; other types and missing or extra
  // arguments are the errors they were.
  TVlnFunctionContext ctx;
  // A null count acts as 0, so RightStr of "abc" is empty too.
  EXPECT_EQ(TextOf(Call(ctx, 207, 35, {NullValue(), Int(3)})), u"");
  EXPECT_EQ(TextOf(Call(ctx, 207, 36, {Text(u"abc"), NullValue()})), u"");
  struct Refused {
    std::vector<TVlnVariant> args;
    int error;
    std::u16string text;
  } refused[] = {
      {{Int(12), Int(1)}, 44, u"Integer->String"},
      {{Text(u"abc"), Text(u"1")}, 44, u"String->Integer"},
      {{Text(u"abc")}, 177, u""},
      {{Text(u"abc"), Int(1), Int(1)}, 56, u")"},
  };
  for (uint8_t code : {35, 36})
    for (const Refused& r : refused) {
      TVlnFunctionContext c2;
      // The arguments are checked before the part is copied, so a refused call leaves the marker
      // in the result.
      EXPECT_EQ(Call(c2, 207, code, r.args).Str, u"untouched");
      EXPECT_EQ(c2.ErrorNumber, r.error);
      EXPECT_EQ(c2.ErrorText, r.text);
    }
}

// A text result may be a part of the result's own text.
TEST(VlnStringFunctionsTest, TextResultFromItsOwnText) {
  TVlnVariant result = Text(u"a result long enough to live on the heap");
  // The view points into the very buffer that is about to be replaced. A VlnSetTextResult that
  // released or overwrote it before copying would read lost text.
  VlnSetTextResult(result, std::u16string_view(result.Str).substr(2, 6));
  EXPECT_EQ(TextOf(result), u"result");
  VlnSetTextResult(result, result.Str);
  EXPECT_EQ(TextOf(result), u"result");
  // A number in between leaves 5 in Num; setting a text afterwards must reset it to 0, as the last
  // check demands.
  VlnVarSetInt64(result, false, 5);
  VlnSetTextResult(result, u"\u00E4");
  EXPECT_EQ(TextOf(result), u"\u00E4");
  EXPECT_EQ(result.Num, 0);
}

}  // namespace
