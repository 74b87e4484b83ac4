// The calling convention shared by all built-in routines: argument counts
// (missing and surplus arguments), the argument readers and their
// conversions, and the routine tables keyed by group and code.
#include "language/functions/VlnFunctionCall.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "language/testsupport/VlnFunctionFuzzing.h"
#include "language/testsupport/VlnFunctionTesting.h"
#include "language/vocabulary/VlnResWords.h"

using namespace vln_function_testing;

namespace {

// Every routine with the argument counts its rule gives it.
struct Arity {
  // Both are uint8_t, which a stream prints as a character; the failure messages below therefore
  // cast them to int.
  uint8_t group, code;
  // Both bounds are inclusive. Optional arguments make maximum larger than required, and 0, 0
  // marks a routine that takes no arguments.
  size_t required, maximum;
};

// Written by hand rather than derived from the routine tables, so that it can check them. For
// example {200, 14, 2, 4} means that one argument must give error 177, two to four are a valid
// count, and five must give error 56.
const Arity kArities[] = {
    // dates and times
    {200, 1, 1, 1}, {200, 2, 1, 1}, {200, 3, 1, 1}, {200, 4, 1, 2}, {200, 5, 1, 1}, {200, 6, 1, 1},
    {200, 7, 1, 1}, {200, 8, 1, 2}, {200, 9, 1, 1}, {200, 10, 1, 1}, {200, 11, 1, 1}, {200, 12, 1, 1},
    {200, 13, 1, 1}, {200, 14, 2, 4}, {200, 15, 2, 2}, {200, 16, 1, 1}, {200, 17, 1, 3}, {200, 18, 1, 4},
    {200, 19, 1, 7}, {207, 33, 0, 0}, {207, 34, 0, 0},
    // strings
    {201, 1, 1, 1}, {201, 3, 1, 1}, {201, 5, 1, 1}, {201, 6, 1, 1}, {201, 9, 1, 1}, {201, 22, 1, 1},
    {201, 23, 1, 1}, {201, 26, 1, 1}, {201, 27, 1, 1}, {201, 31, 1, 1}, {201, 36, 1, 1}, {201, 37, 1, 1},
    {201, 46, 1, 1}, {201, 47, 1, 1}, {206, 1, 2, 2}, {206, 2, 2, 2}, {206, 10, 2, 2}, {206, 15, 1, 2},
    {206, 16, 1, 2}, {207, 27, 2, 2}, {207, 28, 3, 3}, {207, 30, 1, 6}, {207, 35, 2, 2}, {207, 36, 2, 2},
    {207, 73, 1, 3}, {207, 75, 1, 2}, {207, 88, 1, 2}, {202, 10, 1, 1}, {202, 11, 1, 1},
    // numbers
    {202, 1, 1, 1}, {202, 2, 1, 1}, {202, 3, 1, 1}, {202, 4, 1, 1}, {202, 5, 1, 1}, {202, 6, 1, 1},
    {202, 7, 1, 1}, {202, 8, 1, 1}, {202, 9, 1, 1}, {202, 17, 1, 1}, {202, 24, 1, 1}, {202, 25, 1, 1},
    {202, 26, 1, 1}, {202, 27, 1, 1}, {202, 28, 1, 1}, {202, 29, 1, 1}, {207, 10, 2, 2}, {207, 22, 1, 2},
    {207, 68, 2, 2}, {207, 70, 2, 2}, {207, 71, 2, 2}, {207, 84, 1, 1}, {207, 85, 2, 2}, {207, 86, 1, 2},
    {207, 87, 1, 2},
};

// Collects the pairs of kArities and those of the three routine tables in two sets. A failed
// insert reveals a duplicate within one side, and the final comparison reveals a pair present on
// one side only.
TEST(VlnFunctionCallTest, EveryRoutineIsListedOnceAndOnlyOnce) {
  std::set<std::pair<int, int>> listed, tabled;
  for (const Arity& a : kArities) EXPECT_TRUE(listed.insert({a.group, a.code}).second) << int(a.group) << "," << int(a.code);
  for (auto table : {VlnStringFunctionTable(), VlnDateFunctionTable(), VlnNumericFunctionTable()})
    for (const TVlnFunctionEntry& e : table) {
      EXPECT_TRUE(tabled.insert({e.Group, e.Code}).second) << e.Name;
      EXPECT_NE(e.Routine, nullptr) << e.Name;
    }
  // Equality works in both directions: a routine added to a table without a row in kArities fails
  // here, and so does a row whose routine is gone.
  EXPECT_EQ(listed, tabled);
}

// Too few arguments: 177; too many: 56 naming ")"; the result untouched,
// whether executing or not.  With the full count of null arguments no
// count error arises.
TEST(VlnFunctionCallTest, MissingAndSurplusArguments) {
  for (const Arity& a : kArities) {
    for (bool executing : {false, true}) {
      // Besides having no "too few" case, a routine with required 0 would make the unsigned
      // required - 1 wrap round to a huge vector size.
      if (a.required > 0) {
        TVlnFunctionContext ctx;
        ctx.Executing = executing;
        TVlnVariant r = Call(ctx, a.group, a.code, std::vector<TVlnVariant>(a.required - 1, NullValue()));
        EXPECT_EQ(ctx.ErrorNumber, 177) << int(a.group) << "," << int(a.code);
        EXPECT_EQ(r.Str, u"untouched") << int(a.group) << "," << int(a.code);
      }
      // Each call gets its own context, so an error number found here can't be left over from the
      // call before.
      TVlnFunctionContext ctx;
      ctx.Executing = executing;
      TVlnVariant r = Call(ctx, a.group, a.code, std::vector<TVlnVariant>(a.maximum + 1, NullValue()));
      EXPECT_EQ(ctx.ErrorNumber, 56) << int(a.group) << "," << int(a.code);
      EXPECT_EQ(ctx.ErrorText, u")");
      EXPECT_EQ(r.Str, u"untouched") << int(a.group) << "," << int(a.code);
      // Null arguments may still raise some other error in a routine, so only the two count errors
      // are ruled out, not every error.
      TVlnFunctionContext full;
      full.Executing = executing;
      Call(full, a.group, a.code, std::vector<TVlnVariant>(a.maximum, NullValue()));
      EXPECT_NE(full.ErrorNumber, 177) << int(a.group) << "," << int(a.code);
      EXPECT_NE(full.ErrorNumber, 56) << int(a.group) << "," << int(a.code);
    }
  }
}

// The vocabulary reaches the routines: every English and German word of
// these functions names the group and code of a routine, and every date and
// search word (groups 200 and 206) has one.
TEST(VlnFunctionCallTest, VocabularyWordsReachTheRoutines) {
  for (auto table : {VlnStringFunctionTable(), VlnDateFunctionTable(), VlnNumericFunctionTable()})
    for (const TVlnFunctionEntry& e : table) {
      if (e.Name[0] == '(') continue;  // codes without a word
      uint8_t group = 0, token = 0;
      ASSERT_TRUE(VlnFindResWord(std::string_view(e.Name), group, token)) << e.Name;
      EXPECT_EQ(group, e.Group) << e.Name;
      EXPECT_EQ(token, e.Code) << e.Name;
    }
  // The umlaut and sharp s are written as single Latin-1 bytes. The hex escape in "L\xE4nge" ends
  // by itself because n is not a hex digit; a following letter from a to f would be swallowed into
  // it.
  for (const char* german : {"Tag", "Monat", "Jahr", "Stunde", "Sekunde", "Millisekunde", "Gro\xDF", "L\xE4nge",
                             "Ascii", "Klein", "XMal", "Links", "Rechts"}) {
    uint8_t group = 0, token = 0;
    ASSERT_TRUE(VlnFindResWord(std::string_view(german), group, token)) << german;
    EXPECT_NE(FindRoutine(group, token), nullptr) << german;
  }
  // The opposite direction to the first loop: it starts from the vocabulary, so a new word in
  // group 200 or 206 without a routine fails here.
  for (const TVlnResWord& w : VlnGetResWords()) {
    if (w.group == 200 || w.group == 206) {
      EXPECT_NE(FindRoutine(w.group, w.token), nullptr) << w.name;
    }
  }
}

TEST(VlnFunctionCallTest, ReadersTakeTheirTypeAndTheLosslessOnes) {
  // One context serves all the reads; the check for error 0 further down covers every successful
  // read before it.
  TVlnFunctionContext ctx;
  double x = 0;
  EXPECT_TRUE(VlnArgReal(ctx, Int(-3), x));
  EXPECT_EQ(x, -3.0);
  EXPECT_TRUE(VlnArgReal(ctx, DateOf(800), x));
  EXPECT_EQ(x, 800.0);
  // A quarter of a day becomes the fraction: day 800 at 06:00 reads as 800.25.
  EXPECT_TRUE(VlnArgReal(ctx, Stamp(VlnDaysToDate(800), VlnMsPerDay / 4), x));
  EXPECT_EQ(x, 800.25);
  // Null reads as zero and still counts as success. x holds 800.25 at this point, so the reader
  // has to overwrite it.
  EXPECT_TRUE(VlnArgReal(ctx, NullValue(), x));
  EXPECT_EQ(x, 0.0);
  TVlnTimeStamp t;
  EXPECT_TRUE(VlnArgTimeStamp(ctx, DateOf(800), t));
  EXPECT_EQ(t, (TVlnTimeStamp{VlnDaysToDate(800), 0}));
  // A bare time gets date part 0, and its ticks come back as milliseconds, here 1234.
  EXPECT_TRUE(VlnArgTimeStamp(ctx, TimeOf(VlnMsToTicks(1234)), t));
  EXPECT_EQ(t, (TVlnTimeStamp{0, 1234}));
  EXPECT_TRUE(VlnArgTimeStamp(ctx, NullValue(), t));
  EXPECT_EQ(t, TVlnTimeStamp{});
  int32_t days = 0;
  // With false as the last argument day 100 is accepted although it lies before year 1; with true,
  // as below, day 366 is refused with error 137.
  EXPECT_TRUE(VlnArgDate(ctx, DateOf(100), days, false));
  EXPECT_EQ(days, 100);
  EXPECT_EQ(ctx.ErrorNumber, 0);
  EXPECT_FALSE(VlnArgDate(ctx, DateOf(366), days, true));  // before year 1
  EXPECT_EQ(ctx.ErrorNumber, 137);
}

TEST(VlnFunctionCallTest, OtherConversionsGoThroughTheSolver) {
  TVlnFunctionContext ctx;
  // No Convert function is set on the context yet, so an argument of the wrong type ends in error
  // 44 naming the source and target types.
  TVlnVariant r = Call(ctx, 201, 5, {Int(12345)});
  EXPECT_EQ(ctx.ErrorNumber, 44);
  EXPECT_EQ(ctx.ErrorText, u"Integer->String");
  EXPECT_EQ(r.Str, u"untouched");
  ctx.ClearError();
  Call(ctx, 207, 35, {Text(u"abc"), Text(u"2")});
  EXPECT_EQ(ctx.ErrorText, u"String->Integer");

  int conversions = 0;
  ctx.ClearError();
  // Stands in for the solver's conversion. It returns 0 on success or a negated error number,
  // which the context then reports as positive, and whatever it puts in text becomes ErrorText.
  ctx.Convert = [&](TVlnVariant& dest, const TVlnVariant& source, uint16_t target, std::u16string& text) {
    ++conversions;
    if (source.VType == ValueType::Integer && target == ValueType::String) {
      VlnVarSetString(dest, W(std::to_string(source.Num).c_str()), false);
      return 0;
    }
    if (source.VType == ValueType::String && target == ValueType::TimeStamp) {
      text = source.Str;
      return -158;
    }
    if (source.VType == ValueType::String && target == ValueType::Integer) {
      VlnVarSetNull(dest);  // the empty text converts to null: the zero value
      return 0;
    }
    text = u"Real->Date";
    return -44;
  };
  // The integer is converted to the string "12345" first, so the length is 5.
  EXPECT_EQ(Call(ctx, 201, 5, {Int(12345)}).Num, 5);
  // The empty count converts to null, which is read as 0, so no characters are taken from "abc".
  EXPECT_EQ(Call(ctx, 207, 35, {Text(u"abc"), Text(u"")}).Str, u"");
  EXPECT_EQ(ctx.ErrorNumber, 0);
  Call(ctx, 200, 1, {Text(u"kein Datum")});
  EXPECT_EQ(ctx.ErrorNumber, 158);
  EXPECT_EQ(ctx.ErrorText, u"kein Datum");
  ctx.ClearError();
  Call(ctx, 200, 15, {Real(1.5), TimeOf(0)});
  EXPECT_EQ(ctx.ErrorNumber, 44);
  EXPECT_EQ(ctx.ErrorText, u"Real->Date");
  // One conversion for each of the four calls: 12345, the empty text, "kein Datum" and 1.5. The
  // argument "abc" already has the type its routine wants and never reaches the converter.
  EXPECT_EQ(conversions, 4);
}

// The fuzz target's corpus, replayed in every build: calls of every routine
// with arguments of every type and size the fuzzer found.
TEST(VlnFunctionCallTest, TheFuzzCorpusRunsCleanly) {
  const std::string corpus = "fuzz_functions";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    std::vector<uint8_t> input(entry.bytes.begin(), entry.bytes.end());
    ++files;
    EXPECT_TRUE(vln_function_fuzzing::RunOne(input.data(), input.size())) << entry.name;
  }
  // Without this check a missing or empty corpus would let the loop run zero times and the test
  // pass without trying anything.
  EXPECT_GT(files, 100);
}

}  // namespace
