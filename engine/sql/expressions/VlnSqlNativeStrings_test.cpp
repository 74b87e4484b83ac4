// Conditions over text columns with NULLs: the SQL tree and the language
// compiling the tree's native text select the same records.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/VlnCommon.h"

namespace {

// Fills a two-column text table with random values and NULLs, then evaluates each condition on
// every record twice: through the prepared SQL tree and through the language running the tree's
// native text. Both read the record the accessor stands on, so GoToRecord has to come before
// either evaluation.
class SqlNativeStringsTest : public SqlDatabaseTest {};

TEST_F(SqlNativeStringsTest, TextConditionsSelectTheSameRecords) {
  const int t = MakeTable("Texte", {{"s", kTypeString, 10}, {"u", kTypeString, 10}});
  ASSERT_GT(t, 0);
  const char16_t* const values[] = {u"", u"a", u"ab", u"Ab", u"b", u"abc", u"ba", u"Äb", u"x y"};
  // The fixed seed gives the same rows in each run.
  std::mt19937 rng(3);
  const int rows = 30;
  for (int n = 0; n < rows; ++n) {
    auto pick = [&]() { return rng() % 6 == 0 ? SqlNull() : SqlText(values[rng() % std::size(values)]); };
    ASSERT_EQ(Append(t, {pick(), pick()}), 0) << session->Services()->GetErrorText();
  }
  // The NOT forms matter for NULL: NOT of an unknown result stays unknown, where a two-valued
  // negation would select the record.
  const char16_t* const conditions[] = {
      u"s = 'ab'",         u"s <> 'ab'",         u"s < 'b'",          u"s >= u",
      u"s = u OR s > 'a'", u"NOT (s = 'ab')",    u"s LIKE 'a%'",      u"s LIKE '_b'",
      u"s LIKE '%'",       u"NOT s LIKE 'a%'",   u"s || u = 'ab'",    u"UPPER(s) = 'AB'",
      u"s IN ('a', 'b')",  u"s NOT IN ('a', 'b')", u"s BETWEEN 'a' AND 'b'", u"LEN(s) > 1",
      u"s HAS 'b'",        u"NOT s HAS 'b'",
  };
  for (const char16_t* text : conditions) {
    SCOPED_TRACE(hvWideToUtf8(text));
    auto condition = PreparedCondition(t, text);
    const std::u16string native = condition->GetNativeText();
    for (int n = 1; n <= rows; ++n) {
      ASSERT_EQ(Accessor(t).GoToRecord(n), 0);
      bool holds = false;
      try {
        holds = LanguageHolds(t, native);
      } catch (const Exception& e) {
        FAIL() << e.what() << " in " << hvWideToUtf8(native);
      }
      // Non-fatal, so one run lists every record that differs.
      EXPECT_EQ(condition->IsTrue(), holds) << "row " << n << ": " << hvWideToUtf8(native);
    }
  }
}

}  // namespace
