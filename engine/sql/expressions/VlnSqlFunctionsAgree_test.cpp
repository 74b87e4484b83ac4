// Every SQL function against the language: the SQL tree's value and the
// value the language computes from the tree's native text, with random
// arguments, must agree exactly (type and value), since both call the same
// routines.  VLN_SQL_FUNCTION_ROUNDS raises the number of draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/VlnCommon.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

// Fills SQL templates with random literals and computes each resulting expression twice: once by
// evaluating the prepared SQL tree, once by passing the text from that tree's GetNativeText to
// LanguageValue. Fill walks a template and asks Draw for the literals, and all draws come from one
// generator, so adding a template or a round shifts the arguments of everything after it. An
// exception on either side ends the test at once, while a mismatch is recorded and the run goes
// on.
class SqlFunctionsAgreeTest : public SqlDatabaseTest {
 protected:
  std::string Draw(char kind) {
    std::uniform_int_distribution<int> any(0, 1 << 30);
    switch (kind) {
      case 's': {
        static const char16_t* const kPieces[] = {u"a", u"b", u"Ä", u"ß", u" ", u"x", u"Ö", u"'", u"z", u"0"};
        std::u16string s;
        // Zero to eight pieces, so the empty string is among the arguments.
        for (int n = any(rng) % 9; n > 0; --n) s += kPieces[any(rng) % 10];
        std::u16string quoted = u"'";
        // A quote inside the literal is doubled, so the drawn text a'b is written 'a''b'.
        for (char16_t c : s) quoted += c == u'\'' ? u"''" : std::u16string(1, c);
        return hvWideToUtf8(quoted + u"'");
      }
      case 'p': return std::to_string(any(rng) % 9);
      case 'i': return std::to_string(any(rng) % 2001 - 1000);
      case 'f': {
        // Whole thousandths from -100.000 to 100.000, so three decimals print the drawn number in
        // full.
        const double x = (any(rng) % 200001 - 100000) / 1000.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", x);
        return text;
      }
      // The whole part starts at 1, which keeps SQRT and LOG inside their domain. The fraction is
      // not padded: a drawn 5 gives .5, not .05.
      case 'q': return std::to_string(1 + any(rng) % 500) + "." + std::to_string(any(rng) % 100);  // positive
      case 'd':
        // Days stop at 28 so that the date exists in every month, February included.
        return "DATE '" + std::to_string(1 + any(rng) % 28) + "." + std::to_string(1 + any(rng) % 12) + "." +
               std::to_string(1900 + any(rng) % 200) + "'";
      case 't':
        // Minutes and seconds start at 10 and milliseconds at 100, so these fields have their full
        // width without padding; the hour may have one digit.
        return "TIMESTAMP '" + std::to_string(1 + any(rng) % 28) + "." + std::to_string(1 + any(rng) % 12) + "." +
               std::to_string(1900 + any(rng) % 200) + " " + std::to_string(any(rng) % 24) + ":" +
               std::to_string(10 + any(rng) % 50) + ":" + std::to_string(10 + any(rng) % 50) + "." +
               std::to_string(100 + any(rng) % 900) + "'";
      case 'y': return std::to_string(1900 + any(rng) % 200);
      case 'm': return std::to_string(1 + any(rng) % 12);
      case 'D': return std::to_string(1 + any(rng) % 28);
      case 'h': return std::to_string(any(rng) % 24);
      case 'n': return std::to_string(any(rng) % 60);
      case 'M': return std::to_string(any(rng) % 1000);
      default: return "?";
    }
  }
  // "%x" in the template is a drawn argument of kind x.
  std::string Fill(const std::string& pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
      // The ++i steps onto the kind letter, so "Chr(6%p)" becomes Chr(60) to Chr(68). A % at the
      // very end is copied as it stands.
      if (pattern[i] == '%' && i + 1 < pattern.size()) out += Draw(pattern[++i]);
      else out += pattern[i];
    }
    return out;
  }
  static int Rounds() {
    return EnvironmentCount("VLN_SQL_FUNCTION_ROUNDS", 25);
  }
  // The fixed seed lets a failing draw come back on the next run of the same build with the same
  // number of rounds.
  std::mt19937 rng{1213};
};

TEST_F(SqlFunctionsAgreeTest, EveryFunctionAgreesWithTheLanguage) {
  const int t = MakeTable("Leer", {{"x", kTypeLongInt}});
  ASSERT_GT(t, 0);
  // Divisors are written 1 + %p, which gives 1 to 9, so no draw divides by zero.
  const char* templates[] = {
      "UPPER(%s)", "LOWER(%s)", "LEN(%s)", "CHAR_LENGTH(%s)", "SUBSTRING(%s FROM %p FOR %p)", "SUBSTRING(%s FROM %p)",
      "TRIM(%s)", "TRIM(LEADING 'a' FROM %s)", "TRIM(TRAILING 'b' FROM %s)", "TRIM(BOTH ' ' FROM %s)",
      "EXTRACT(YEAR FROM %d)", "EXTRACT(MONTH FROM %d)", "EXTRACT(DAY FROM %d)", "EXTRACT(WEEKDAY FROM %d)",
      "EXTRACT(WEEKDAYNAME FROM %d)", "EXTRACT(WEEK FROM %d)", "EXTRACT(HOUR FROM %t)", "EXTRACT(MINUTE FROM %t)",
      "EXTRACT(SECOND FROM %t)", "EXTRACT(MILLISECOND FROM %t)", "EXTRACT(YEAR FROM %t)", "FLOOR(%f)",
      "CEILING(%f)", "SIN(%f)", "COS(%f)", "ARCTAN(%f)", "FRAC(%f)", "INT(%f)", "SQRT(%q)", "LOG(%q)", "EXP(%p)",
      "MAKEDATEX(%y, %m, %D)", "MAKETIMEX(%h, %n, %n, %M)", "MAKEDATETIMEX(%y, %m, %D, %h, %n, %n, %M)", "Round(%f)",
      "Round(%f, %p)", "Abs(%f)", "LeftStr(%s, %p)", "RightStr(%s, %p)", "Pos(%s, %s)", "NTimes(%s, %p)",
      "Exchange(%s, 'a', 'xy')", "FillStr(%s, '*', %p)", "HexStr(%i, 4)", "Str(%f, 12, 2)", "Chr(6%p)", "DigitStr(%i)",
      "DateStr(%d)", "Day(%t)", "Month(%d)", "Year(%d)", "DayOfWeek(%d)", "Week(%d)", "WeekDayNo(%d)", "Hour(%t)",
      "Lower(%s) || Upper(%s)", "LTrim(%s, 'a')", "RTrim(%s, 'b')", "Scan(%s, %s)", "%i DIV (1 + %p)",
      "%i MOD (1 + %p)", "%f * %i - %p", "%f / (1 + %p)", "%d + %i", "%t - %d",
  };
  int compared = 0;
  for (const char* pattern : templates) {
    for (int round = 0; round < Rounds(); ++round) {
      const std::string text = Fill(pattern);
      SCOPED_TRACE(text);
      // Declared outside the try because the native text is taken from this same prepared tree
      // afterwards.
      std::unique_ptr<TVlnExpression> expression;
      TVlnVariant sql;
      try {
        expression = PreparedExpression(t, hvUtf8ToWide(text));
        expression->Evaluate(sql);
      } catch (const Exception& e) {
        FAIL() << e.what();
      }
      const std::u16string native = expression->GetNativeText();
      TVlnVariant language;
      try {
        language = LanguageValue(t, native);
      } catch (const Exception& e) {
        FAIL() << e.what() << " in " << hvWideToUtf8(native);
      }
      // The type is compared as well, since values of two types can print the same text.
      EXPECT_EQ(sql.VType, language.VType) << hvWideToUtf8(native);
      EXPECT_EQ(VlnVarToStr(sql), VlnVarToStr(language)) << hvWideToUtf8(native);
      ++compared;
    }
  }
  EXPECT_EQ(compared, static_cast<int>(std::size(templates)) * Rounds());
}

}  // namespace
