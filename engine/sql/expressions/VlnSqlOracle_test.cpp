// Random conditions and sums over a table with NULLs, evaluated three ways:
// by the SQL tree, by SQLite (where the semantics are the same: standard
// three-valued logic, integer + - * and remainder), and by the language
// compiling the tree's native text, which must select the same records.
// VLN_SQL_ORACLE_ROUNDS raises the number of random conditions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/VlnCommon.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

// Generates random SQL conditions and sums as text and checks the engine's results on them against
// SQLite. The grammar methods call each other with a growing depth, which narrows their choices
// until only leaves remain. The fixture writes the same rows to an engine table and an in-memory
// SQLite table, with record n matching id n, so results are compared by row number. The seeds are
// fixed, but the distribution and the order in which operands of + are evaluated depend on library
// and compiler, so another build may generate other texts.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Both bounds of the distribution are inclusive, giving 0 to n - 1; n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // NULL one time in eight, otherwise -3 to 3.
  std::string Literal() {
    if (Pick(8) == 0) return "NULL";
    return std::to_string(Pick(7) - 3);
  }
  // Beyond depth 2 only a column or a literal can be picked, which ends the recursion. The divisor
  // after MOD is 1 to 3, never zero or NULL. Only a column gets a minus sign put before it, so
  // "--", which starts an SQL comment, cannot arise.
  std::string Operand(int depth) {
    switch (Pick(depth > 2 ? 2 : 5)) {
      case 0: return std::string(1, static_cast<char>('a' + Pick(3)));
      case 1: return Literal();
      case 2: return "(" + Sum(depth + 1) + ")";
      case 3: return "-" + std::string(1, static_cast<char>('a' + Pick(3)));
      default: return Operand(depth + 1) + " MOD " + std::to_string(1 + Pick(3));
    }
  }
  std::string Product(int depth) {
    std::string s = Operand(depth);
    if (Pick(4) == 0) s += " * " + Operand(depth + 1);
    return s;
  }
  std::string Sum(int depth) {
    std::string s = Product(depth);
    // The spaces around the operator also keep a subtracted negative literal apart, as in "a -
    // -3".
    for (int n = Pick(3); n > 0; --n) s += (Pick(2) ? " + " : " - ") + Product(depth + 1);
    return s;
  }
  std::string Predicate(int depth) {
    static const char* const kOps[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
    // Beyond depth 2 the three cases that nest a whole condition drop out.
    switch (Pick(depth > 2 ? 6 : 9)) {
      case 0: case 1: case 2: return Sum(depth) + kOps[Pick(6)] + Sum(depth);
      case 3: return Sum(depth) + (Pick(2) ? " NOT" : "") + " BETWEEN " + Sum(depth) + " AND " + Sum(depth);
      case 4: {
        std::string s = Sum(depth) + (Pick(2) ? " NOT" : "") + " IN (" + Literal();
        for (int n = Pick(3); n > 0; --n) s += ", " + Literal();
        return s + ")";
      }
      case 5: return Sum(depth) + (Pick(2) ? " IS NOT NULL" : " IS NULL");
      case 6: return "NOT (" + Condition(depth + 1) + ")";
      default: return "(" + Condition(depth + 1) + ")";
    }
  }
  std::string Condition(int depth) {
    std::string s;
    // Counts down to 0 inclusive, so there is at least one OR term: up to three at depth 0 and 1,
    // two below. AND binds tighter than OR, so the terms need no parentheses.
    for (int t = Pick(depth > 1 ? 2 : 3); t >= 0; --t) {
      if (!s.empty()) s += " OR ";
      std::string term = Predicate(depth);
      for (int p = Pick(3); p > 0; --p) term += " AND " + Predicate(depth);
      s += term;
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

// SQLite's text: MOD is "%"; everything else is written alike.
std::string ForSqlite(std::string text) {
  // The replacement does not contain the searched text, so the loop ends.
  for (size_t at; (at = text.find(" MOD ")) != std::string::npos;) text.replace(at, 5, " % ");
  return text;
}

class SqlOracleTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    t = MakeTable("Zahlen", {{"a", kTypeLongInt}, {"b", kTypeLongInt}, {"c", kTypeLongInt}});
    ASSERT_GT(t, 0);
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE z (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, c INTEGER)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::mt19937 rng(7);
    for (int n = 1; n <= rows; ++n) {
      std::vector<TVlnVariant> values;
      std::string sql = "INSERT INTO z VALUES (" + std::to_string(n);
      for (int column = 0; column < 3; ++column) {
        // 0 becomes NULL and 1 to 8 become -3 to 4; both tables get the same value.
        const int r = static_cast<int>(rng() % 9);
        if (r == 0) {
          values.push_back(SqlNull());
          sql += ", NULL";
        } else {
          values.push_back(SqlInt(r - 4));
          sql += ", " + std::to_string(r - 4);
        }
      }
      ASSERT_EQ(Append(t, values), 0) << session->Services()->GetErrorText();
      ASSERT_EQ(sqlite3_exec(db, (sql + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  void TearDown() override {
    // Also runs when SetUp stopped early; db is then still null, which sqlite3_close accepts.
    sqlite3_close(db);
    SqlDatabaseTest::TearDown();
  }
  // SQLite's value per row: 0 false, 1 true, 2 unknown; or a sum's text.
  std::vector<std::string> Sqlite(const std::string& select) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT " + select + " FROM z ORDER BY id").c_str(), -1, &statement, nullptr),
              SQLITE_OK)
        << select << ": " << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      // Copied at once, because SQLite's text pointer is valid only until the next step; a null
      // pointer stands for SQL NULL.
      out.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    return out;
  }
  static int Rounds() {
    return EnvironmentCount("VLN_SQL_ORACLE_ROUNDS", 300);
  }

  sqlite3* db = nullptr;
  int t = 0;
  const int rows = 40;
};

TEST_F(SqlOracleTest, ConditionsAgreeWithSqliteAndWithTheLanguage) {
  Generator g(20261213);
  int nativeCompared = 0;
  for (int round = 0; round < Rounds(); ++round) {
    const std::string text = g.Condition(0);
    SCOPED_TRACE(text);
    // An unknown condition satisfies neither WHEN and gives 2: with a NULL, both a = 1 and its NOT
    // are unknown. The parentheses make NOT cover the whole text, OR terms included.
    const std::vector<std::string> expected =
        Sqlite("CASE WHEN (" + ForSqlite(text) + ") THEN 1 WHEN NOT (" + ForSqlite(text) + ") THEN 0 ELSE 2 END");
    auto condition = PreparedCondition(t, hvUtf8ToWide(text));
    // The SQL text parses back into the same condition.
    auto again = PreparedCondition(t, condition->GetSqlText());
    EXPECT_TRUE(condition->Equals(*again)) << hvWideToUtf8(condition->GetSqlText());
    std::u16string native;
    // When no native text can be made, native stays empty and the condition is compared with
    // SQLite only.
    try {
      native = condition->GetNativeText();
    } catch (const EVlnEngine&) {
    }
    // The language has no routine for IsUndef yet (it refuses the call):
    // conditions with IS NULL are compared with SQLite only.
    if (native.find(u"IsUndef") != std::u16string::npos) native.clear();
    for (int n = 1; n <= rows; ++n) {
      ASSERT_EQ(Accessor(t).GoToRecord(n), 0);
      TVlnSqlPosition position = kSqlNoPosition;
      const uint8_t truth = condition->EvaluateThreeValued(position);
      ASSERT_EQ(std::to_string(truth), expected[static_cast<size_t>(n - 1)]) << "row " << n;
      if (!native.empty()) {
        bool holds = false;
        try {
          holds = LanguageHolds(t, native);
        } catch (const Exception& e) {
          FAIL() << e.what() << " in " << hvWideToUtf8(native);
        }
        // The language knows only true and false, so false and unknown must both come out as not
        // holding.
        ASSERT_EQ(holds, truth == kSqlTrue) << "row " << n << " native " << hvWideToUtf8(native);
        ++nativeCompared;
      }
    }
  }
  // Fails if every condition skipped the native comparison.
  EXPECT_GT(nativeCompared, 0);
}

// The rewrite into one null-safe equality keeps the three-valued result,
// under NOT too.
TEST_F(SqlOracleTest, FlattenedNullSafeEqualityKeepsItsTruth) {
  // With a NULL and b = 1 the first text is unknown OR false, which is unknown, and NOT leaves it
  // so; with both NULL it is true.
  const char* const texts[] = {
      "a = b OR (a IS NULL AND b IS NULL)",
      "NOT (a = b OR (a IS NULL AND b IS NULL))",
      "NOT (a + 1 = b OR (b IS NULL AND a + 1 IS NULL)) AND c > -5",
      "(a = c OR (a IS NULL AND c IS NULL)) OR b = 1",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::vector<std::string> expected =
        Sqlite("CASE WHEN (" + std::string(text) + ") THEN 1 WHEN NOT (" + text + ") THEN 0 ELSE 2 END");
    TSqlParser parser;
    parser.SourceText = hvUtf8ToWide(text);
    auto condition = parser.ParseSearchCondition(session);
    // Flatten works on the parsed tree before Prepare binds it to the table, so the steps are
    // written out here.
    condition->Flatten();
    EXPECT_NE(hvWideToUtf8(condition->GetSqlText()), text) << "rewritten";
    TVlnSqlBinding binding;
    binding.Context = &Context(t);
    condition->Prepare(binding);
    for (int n = 1; n <= rows; ++n) {
      ASSERT_EQ(Accessor(t).GoToRecord(n), 0);
      TVlnSqlPosition position = kSqlNoPosition;
      ASSERT_EQ(std::to_string(condition->EvaluateThreeValued(position)), expected[static_cast<size_t>(n - 1)])
          << "row " << n;
    }
  }
}

TEST_F(SqlOracleTest, SumsAgreeWithSqlite) {
  Generator g(4711);
  for (int round = 0; round < Rounds(); ++round) {
    const std::string text = g.Sum(0);
    SCOPED_TRACE(text);
    const std::vector<std::string> expected = Sqlite(ForSqlite(text));
    auto expression = PreparedExpression(t, hvUtf8ToWide(text));
    for (int n = 1; n <= rows; ++n) {
      ASSERT_EQ(Accessor(t).GoToRecord(n), 0);
      TVlnVariant value;
      expression->Evaluate(value);
      // Both sides are compared as text, with NULL spelled the way the Sqlite helper spells it.
      ASSERT_EQ(VlnVarIsNull(value) ? "NULL" : VlnVarToStr(value), expected[static_cast<size_t>(n - 1)]) << "row " << n;
    }
  }
}

}  // namespace
