// The write commands against SQLite: the same generated sequences of
// INSERT, UPDATE and DELETE statements (NULLs, duplicates, conditions over
// several columns, INSERT ... SELECT from the table itself) run on both
// engines must report the same numbers of affected rows and leave the same
// table contents, compared as multisets after every statement.  The
// statements keep to the common subset of both dialects: small integers,
// text compared for equality only.  INSERT ... SELECT over every column
// type keeps each value as it is: NULL, empty texts, every digit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "engine/sql/testsupport/SqlWriteDatabase.h"

namespace {

// Runs one SQL text through the engine and through an in-memory SQLite connection, with SQLite's
// answer as the expected one. RandomWrite builds the text from a seeded generator, and the tests
// then compare the affected-row counts and the sorted rows of both sides. Table w keeps its
// contents from statement to statement, so both sides must receive the same writes in the same
// order. The last test swaps the generator for a table of column types and literals, and checks
// copies through counting queries.
class WriteOracleTest : public SqlWriteTest {
 protected:
  void SetUp() override {
    SqlWriteTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    Both("CREATE TABLE w (a INTEGER, b CHAR(12), c INTEGER)", "CREATE TABLE w (a INTEGER, b TEXT, c INTEGER)");
  }
  void TearDown() override {
    sqlite3_close(lite);
    SqlWriteTest::TearDown();
  }
  // A failed ASSERT here leaves only this helper, so the calling test goes on with the failure
  // recorded. Affected-row counts are not compared.
  void Both(const std::string& ours, const std::string& theirs) {
    ASSERT_GE(Exec(ours), 0) << ours << ": " << Error();
    ASSERT_EQ(sqlite3_exec(lite, theirs.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
  }
  // SQLite's rows of the table, "|" between columns, "-" for NULL.
  std::vector<std::string> LiteRows() {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, "SELECT a, b, c FROM w", -1, &statement, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    // A failed prepare leaves the statement null, and since EXPECT does not return, the null check
    // is what skips the loop.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < 3; ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        // The null pointer SQLite returns for NULL keeps it apart from an empty text: 3, '', NULL
        // becomes "3||-".
        row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("-"));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  int64_t LiteCount(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    // Without a row the result is -1, which no COUNT(*) can yield.
    const int64_t count = statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
  }

  sqlite3* lite = nullptr;
};

// A statement of the common subset, drawn from the generator.
std::string RandomWrite(std::mt19937& random) {
  auto number = [&](int limit) { return std::to_string(static_cast<int>(random() % static_cast<unsigned>(limit))); };
  // One draw in six gives NULL, otherwise a number from 0 to limit - 1.
  auto value = [&](int limit) { return random() % 6 == 0 ? std::string("NULL") : number(limit); };
  static const char* const kTexts[] = {"'x'", "'y'", "'Grüße'", "''", "NULL"};
  auto text = [&] { return std::string(kTexts[random() % 5]); };
  static const char* const kColumns[] = {"a", "c"};
  auto column = [&] { return std::string(kColumns[random() % 2]); };
  auto condition = [&]() -> std::string {
    switch (random() % 7) {
      case 0: return column() + " > " + number(20);
      case 1: return column() + " IS NULL";
      // The text may be NULL, and "b = NULL" is true for no row, not even one where b is NULL.
      case 2: return "b = " + text();
      case 3: return "a = c";
      // Rows where both columns are NULL do not match, since NULL = NULL is unknown.
      case 4: return column() + " BETWEEN " + number(10) + " AND " + number(20);
      // The bounds are drawn independently, so the lower can exceed the upper, as in BETWEEN 8 AND
      // 3, which matches nothing.
      case 5: return "NOT (" + column() + " < " + number(15) + ") OR b IS NULL";
      // With a NULL in the column the NOT part stays unknown, so such a row matches only through b
      // IS NULL.
      default: return column() + " IN (" + number(20) + ", " + number(20) + ", NULL)";
    }
  };
  switch (random() % 9) {
    case 0:
    case 1:
    case 2: return "INSERT INTO w VALUES (" + value(25) + ", " + text() + ", " + value(25) + ")";
    case 3: return "INSERT INTO w (c, b) VALUES (" + value(25) + ", " + text() + ")";
    case 4: return "UPDATE w SET c = c + " + number(5) + " WHERE " + condition();
    case 5: return "UPDATE w SET b = " + text() + ", a = a - 1 WHERE " + condition();
    // Both right-hand sides read the old row: a = 3, c = 5 must become a = 10, c = 3. Assigning
    // one after the other would leave c = 10.
    case 6: return "UPDATE w SET a = c * 2, c = a";
    case 7: return "DELETE FROM w WHERE " + condition();
    // The source must not see the rows being added, or the statement would feed on its own output.
    // A row (3, 'x', 5) adds (5, 'x', 4).
    default: return "INSERT INTO w SELECT c, b, a + 1 FROM w WHERE " + condition();
  }
}

TEST_P(WriteOracleTest, GeneratedWriteSequencesLeaveTheSameRowsAsSqlite) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    for (int step = 0; step < 60; ++step) {
      const std::string sql = RandomWrite(random);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + sql);
      const int ours = Exec(sql);
      ASSERT_GE(ours, 0) << Error();
      ASSERT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
      // sqlite3_changes reports the latest completed write on the connection, so it is read before
      // any other write runs there.
      EXPECT_EQ(ours, sqlite3_changes(lite));
      // Fatal, because once the tables differ each later step would start from unequal contents.
      ASSERT_EQ(Sorted(Rows("w")), Sorted(LiteRows()));
    }
    // The next seed starts from empty tables on both sides.
    Both("DELETE FROM w", "DELETE FROM w");
  }
}

TEST_P(WriteOracleTest, WriteSequencesInsideATransactionAgreeWhenCommittedAndWhenRolledBack) {
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) {
    const std::string sql = RandomWrite(random);
    // Only the inserts run, to fill the table; the other statements are dropped but still advance
    // the generator.
    if (sql.rfind("INSERT", 0) == 0) Both(sql, sql);
  }
  // Rollback comes first, so the commit round starts again from the same rows, with statements
  // drawn further along the sequence.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    const std::vector<std::string> before = Sorted(LiteRows());
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int step = 0; step < 25; ++step) {
      const std::string sql = RandomWrite(random);
      SCOPED_TRACE(sql);
      // The comma operator runs the statement in SQLite and then yields its count. Which side runs
      // first does not matter, as they share no data.
      EXPECT_EQ(Exec(sql), (sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, nullptr), sqlite3_changes(lite)))
          << Error();
    }
    ASSERT_EQ(session->EndTransaction(commit), 0) << Error();
    ASSERT_EQ(sqlite3_exec(lite, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // Only the engine's database is reopened; closing the SQLite connection would discard its
    // in-memory tables.
    Reopen();
    EXPECT_EQ(Sorted(Rows("w")), Sorted(LiteRows()));
    if (!commit) {
      // Checks the rollback against the rows saved before it began, independently of SQLite's own
      // rollback.
      EXPECT_EQ(Sorted(Rows("w")), before);
    }
  }
}

// A column type of ours beside SQLite's and values of it as literals of
// both dialects.
struct CopiedType {
  const char* ours;
  const char* theirs;
  // Pasted into the INSERT as they stand, so text and date values carry their own quotes.
  std::vector<const char*> values;
  bool text;
};

// Memo columns are left out of the NULL cases: the engine reads a memo
// without content as an empty text, where SQLite keeps NULL.
const std::vector<CopiedType> kCopiedTypes = {
    {"INTEGER", "INTEGER", {"NULL", "0", "-7", "2147483647"}, false},
    {"SMALLINT", "INTEGER", {"NULL", "0", "-32768", "32767"}, false},
    {"BYTE", "INTEGER", {"NULL", "0", "255"}, false},
    {"BIGINT", "INTEGER", {"NULL", "0", "-9007199254740993", "9007199254740993"}, false},
    {"DOUBLE", "REAL", {"NULL", "0", "0.123456789", "-2.5", "123456.7890123", "1e-9"}, false},
    {"DECIMAL(2)", "REAL", {"NULL", "1.25", "0.333333333"}, false},
    {"CHAR(12)", "TEXT", {"NULL", "''", "'x'", "'Grüße'", "' a'"}, true},
    {"VARCHAR(12)", "TEXT", {"NULL", "''", "'x'", "'Grüße'"}, true},
    {"WCHAR(12)", "TEXT", {"NULL", "''", "'x'", "'Grüße'"}, true},
    {"VARWCHAR(12)", "TEXT", {"NULL", "''", "'x'", "'Grüße'"}, true},
    {"LONGVARCHAR", "TEXT", {"''", "'x'", "'Grüße und viel mehr Text als ein kurzer'"}, true},
    {"LONGVARWCHAR", "TEXT", {"''", "'x'", "'Grüße'"}, true},
    {"DATE", "TEXT", {"NULL", "'2024-01-02'", "'1899-12-30'"}, false},
    {"TIME", "TEXT", {"NULL", "'10:11:12'", "'00:00:00'"}, false},
    {"TIMESTAMP", "TEXT", {"NULL", "'2024-01-02 10:11:12.345'"}, false},
    {"BOOLEAN", "INTEGER", {"NULL", "TRUE", "FALSE"}, false},
};

TEST_P(WriteOracleTest, InsertSelectKeepsNullsEmptyTextsAndEveryDigitOfEveryType) {
  for (const CopiedType& type : kCopiedTypes) {
    SCOPED_TRACE(type.ours);
    for (const char* table : {"quelle", "ziel"}) {
      // The result is ignored because for the first type there is no table to drop yet.
      Exec(std::string("DROP TABLE ") + table);
      sqlite3_exec(lite, (std::string("DROP TABLE IF EXISTS ") + table).c_str(), nullptr, nullptr, nullptr);
      Both(std::string("CREATE TABLE ") + table + " LEVEL 5 (v " + type.ours + ")",
           std::string("CREATE TABLE ") + table + " (v " + type.theirs + ")");
    }
    for (const char* value : type.values) {
      // SQLite's column is INTEGER for BOOLEAN, so the truth values are written as 1 and 0.
      const std::string liteValue = std::string(value) == "TRUE" ? "1" : std::string(value) == "FALSE" ? "0" : value;
      ASSERT_EQ(Exec(std::string("INSERT INTO quelle VALUES (") + value + ")"), 1) << value << ": " << Error();
      ASSERT_EQ(
          sqlite3_exec(lite, ("INSERT INTO quelle VALUES (" + liteValue + ")").c_str(), nullptr, nullptr, nullptr),
          SQLITE_OK);
    }
    const std::string copy = "INSERT INTO ziel SELECT v FROM quelle";
    EXPECT_EQ(Exec(copy), static_cast<int>(type.values.size())) << Error();
    ASSERT_EQ(sqlite3_exec(lite, copy.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The join counts copies equal to their source, and NULL joins nothing. INTEGER's four values
    // give 4, 1 and 3; a copy that lost digits would lower the last count.
    std::vector<std::string> probes = {"SELECT COUNT(*) FROM ziel", "SELECT COUNT(*) FROM ziel WHERE v IS NULL",
                                       "SELECT COUNT(*) FROM quelle q, ziel z WHERE q.v = z.v"};
    // Tells an empty text from NULL, for which v = '' is unknown: CHAR(12) must count exactly one.
    if (type.text) probes.push_back("SELECT COUNT(*) FROM ziel WHERE v = ''");
    for (const std::string& probe : probes) EXPECT_EQ(Count(probe), LiteCount(probe)) << probe;
    if (type.text) {
      EXPECT_EQ(Sorted(Rows("ziel")), Sorted(Rows("quelle")));
    }
  }
}

// Each test runs once per parameter, each time with its own SetUp and so a new SQLite database.
INSTANTIATE_TEST_SUITE_P(Kinds, WriteOracleTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
