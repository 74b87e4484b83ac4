// UPDATE with a WHERE that an index answers, the shape that writes the
// table at the records the condition found: rows whose new key moves them
// further along the index they were found by are changed once, NULL keys
// and NULL values, memo texts, and what a failing row leaves behind (a
// unique index, a check rule and a foreign key refusing midway), inside
// and outside a session transaction.  Results are compared with SQLite
// where both dialects agree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "foundation/VlnErrors.h"

namespace {

using Texts = std::vector<std::string>;

class UpdateOverIndexTest : public SqlWriteTest {
 protected:
  void SetUp() override {
    SqlWriteTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(lite);
    SqlWriteTest::TearDown();
  }
  void Both(const std::string& ours, const std::string& theirs) {
    ASSERT_GE(Exec(ours), 0) << ours << ": " << Error();
    ASSERT_EQ(sqlite3_exec(lite, theirs.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
  }
  void Both(const std::string& sql) { Both(sql, sql); }
  Texts LiteRows(const std::string& sql, int columns) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    Texts rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < columns; ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("-"));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  // w (a, b, c) with plain indexes on a and on c; rows stored out of key
  // order, NULL keys among them.
  void MakeIndexedTable(int n) {
    Both("CREATE TABLE w LEVEL 5 (a INTEGER, b CHAR(12), c INTEGER)", "CREATE TABLE w (a INTEGER, b TEXT, c INTEGER)");
    for (int i = 0; i < n; ++i) {
      const int key = (i * 37) % n;
      const std::string a = key % 11 == 0 ? "NULL" : std::to_string(key);
      const std::string c = key % 7 == 0 ? "NULL" : std::to_string((key * 13) % 50);
      Both("INSERT INTO w VALUES (" + a + ", 'r" + std::to_string(key % 5) + "', " + c + ")");
    }
    Ok("CREATE INDEX w_a ON w (a)");
    Ok("CREATE INDEX w_c ON w (c)");
    Both("CREATE INDEX lite_a ON w (a)", "CREATE INDEX lite_a ON w (a)");
  }

  // The statement on both sides: as many rows changed, the same rows after.
  void ExecBoth(const char* sql, const std::string& table, const std::string& columns, int width) {
    const int ours = Exec(sql);
    ASSERT_GE(ours, 0) << Error();
    ASSERT_EQ(sqlite3_exec(lite, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    EXPECT_EQ(ours, sqlite3_changes(lite));
    ASSERT_EQ(Sorted(Rows(table)), Sorted(LiteRows("SELECT " + columns + " FROM " + table, width)));
  }
  // Every statement on both sides, the list run twice: the second round
  // meets the rows as the first left them.
  void ExecEachBothTwice(std::initializer_list<const char*> statements, const std::string& table,
                         const std::string& columns, int width) {
    for (int round = 0; round < 2; ++round) {
      for (const char* sql : statements) {
        SCOPED_TRACE(std::string(sql) + " round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(ExecBoth(sql, table, columns, width));
      }
    }
  }
  // Each probe's single number, through our indexes, as SQLite counts it.
  void ExpectProbesAsInSqlite(std::initializer_list<const char*> probes) {
    for (const char* probe : probes) {
      SCOPED_TRACE(probe);
      const Texts lite = LiteRows(probe, 1);
      ASSERT_EQ(lite.size(), 1u);
      EXPECT_EQ(Count(probe), std::stoll(lite[0]));
    }
  }

  sqlite3* lite = nullptr;
};

TEST_P(UpdateOverIndexTest, RowsFoundThroughAnIndexAreChangedOnceAsInSqlite) {
  MakeIndexedTable(120);
  // Each statement moves the rows it finds along the index it finds them
  // by (up, down, to NULL, out of NULL) or changes both indexed columns;
  // run twice, so that the second run meets the first one's keys.
  const std::initializer_list<const char*> statements = {
      "UPDATE w SET a = a + 5 WHERE a BETWEEN 10 AND 60",
      "UPDATE w SET a = a - 3 WHERE a >= 30",
      "UPDATE w SET a = a * 2 WHERE a > 0 AND a < 40",
      "UPDATE w SET c = c + 1 WHERE c >= 10",
      "UPDATE w SET a = NULL, b = 'n' WHERE a > 200",
      "UPDATE w SET a = c + 1000 WHERE a IS NULL",
      "UPDATE w SET c = NULL WHERE c = 20",
      "UPDATE w SET a = c, c = a WHERE c < 15",
      "UPDATE w SET b = 'z' WHERE a = 77 OR c = 3",
      "UPDATE w SET a = a + 1 WHERE a > 100000",
      // A range on the index with a condition on columns its key lacks.
      "UPDATE w SET b = 'y' WHERE a BETWEEN 5 AND 80 AND c > 20",
      "UPDATE w SET a = a + 2 WHERE a >= 10 AND b = 'r3'",
  };
  ASSERT_NO_FATAL_FAILURE(ExecEachBothTwice(statements, "w", "a, b, c", 3));
  // The indexes still find every row by its new key.
  ExpectProbesAsInSqlite({"SELECT COUNT(*) FROM w WHERE a BETWEEN 0 AND 500", "SELECT COUNT(*) FROM w WHERE a >= 1000",
                          "SELECT COUNT(*) FROM w WHERE c >= 10", "SELECT COUNT(*) FROM w WHERE a IS NULL"});
}

TEST_P(UpdateOverIndexTest, RowsFoundThroughAnIndexAreDeletedAsInSqlite) {
  MakeIndexedTable(120);
  // Ranges the index alone answers, and ranges with a condition on a
  // column outside the key, which reads the record.
  const char* const statements[] = {
      "DELETE FROM w WHERE a BETWEEN 10 AND 20",
      "DELETE FROM w WHERE a >= 30 AND a < 40 AND c > 25",
      "DELETE FROM w WHERE a > 50 AND b = 'r2'",
      "DELETE FROM w WHERE c >= 45",
      "DELETE FROM w WHERE a IS NULL AND c < 30",
      "DELETE FROM w WHERE a > 100000",
      "DELETE FROM w WHERE a >= 60",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    ASSERT_NO_FATAL_FAILURE(ExecBoth(sql, "w", "a, b, c", 3));
    // A deletion moves the last record into the gap: each index must lead
    // to the moved record under its new number, whose other column is read.
    ExpectProbesAsInSqlite({"SELECT SUM(c) FROM w WHERE a >= 0", "SELECT SUM(a) FROM w WHERE c >= 0"});
  }
  Reopen();
  EXPECT_EQ(Sorted(Rows("w")), Sorted(LiteRows("SELECT a, b, c FROM w", 3)));
}

TEST_P(UpdateOverIndexTest, EveryValueOfASetListIsReadFromTheRowAsItWas) {
  Both("CREATE TABLE r LEVEL 5 (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER, f INTEGER)",
       "CREATE TABLE r (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER, f INTEGER)");
  for (int i = 0; i < 40; ++i) {
    const int k = (i * 17) % 40;
    std::string values = std::to_string(k);
    for (int column = 1; column < 6; ++column) values += ", " + std::to_string(k * 10 + column);
    Both("INSERT INTO r VALUES (" + values + ")");
  }
  Ok("CREATE INDEX r_a ON r (a)");
  // Rotations of up to four columns and of more, over the index (the key
  // among the columns moved) and over the whole table; each value sees the
  // row before any of them was stored.
  const char* const statements[] = {
      "UPDATE r SET a = b, b = a WHERE a BETWEEN 5 AND 25",
      "UPDATE r SET a = b, b = c, c = d, d = a WHERE a < 100",
      "UPDATE r SET a = b, b = c, c = d, d = e, e = a WHERE a >= 10",
      "UPDATE r SET a = f, b = a, c = b, d = c, e = d, f = e WHERE a BETWEEN 100 AND 300",
      "UPDATE r SET f = a + b + c + d + e, a = b, b = c, c = d, d = e, e = f",
      "UPDATE r SET a = NULL, b = a, c = b, d = c, e = d WHERE a > 350",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    ASSERT_NO_FATAL_FAILURE(ExecBoth(sql, "r", "a, b, c, d, e, f", 6));
  }
  // The index finds the rows by their new keys.
  ExpectProbesAsInSqlite(
      {"SELECT COUNT(*) FROM r WHERE a IS NULL", "SELECT COUNT(*) FROM r WHERE a BETWEEN 0 AND 200"});
}

// Whole numbers set from a column of the same row plus or minus a literal
// are stored without the general evaluation; mixed with values that take
// it, with NULLs, with text columns and with each other they give what
// SQLite gives.
TEST_P(UpdateOverIndexTest, WholeNumberValuesFromTheRowAgreeWithSqlite) {
  Both("CREATE TABLE s LEVEL 5 (a INTEGER, t CHAR(10), c INTEGER)", "CREATE TABLE s (a INTEGER, t TEXT, c INTEGER)");
  for (int i = 0; i < 60; ++i) {
    const int k = (i * 23) % 60;
    const std::string c = k % 9 == 0 ? "NULL" : std::to_string(k * 3 - 40);
    Both("INSERT INTO s VALUES (" + (k % 13 == 5 ? std::string("NULL") : std::to_string(k)) + ", 't" +
         std::to_string(k % 4) + "', " + c + ")");
  }
  Ok("CREATE INDEX s_a ON s (a)");
  const std::initializer_list<const char*> statements = {
      "UPDATE s SET a = c + 1, c = a - 1 WHERE a BETWEEN 5 AND 30",
      "UPDATE s SET c = a + 2, a = 7 WHERE a >= 40",
      "UPDATE s SET a = a + -3, t = 'x' WHERE a < 20",
      "UPDATE s SET t = t, c = c - 10 WHERE c IS NULL OR c > 5",
      "UPDATE s SET a = NULL, c = a + 1 WHERE a BETWEEN 30 AND 39",
      "UPDATE s SET c = a WHERE a IS NOT NULL AND a < 25",
      "UPDATE s SET a = c * 2 + 1, c = -a WHERE a > 0 AND a < 10",
      "UPDATE s SET c = a - 2147483000 WHERE a > 0",
      "UPDATE s SET a = a + 1",
  };
  ASSERT_NO_FATAL_FAILURE(ExecEachBothTwice(statements, "s", "a, t, c", 3));
  ExpectProbesAsInSqlite({"SELECT COUNT(*) FROM s WHERE a IS NULL", "SELECT COUNT(*) FROM s WHERE a BETWEEN 0 AND 40"});
}

// A sum the column cannot hold is refused as before, and the row stays.
TEST_P(UpdateOverIndexTest, AWholeNumberBeyondTheColumnIsRefused) {
  Ok("CREATE TABLE g LEVEL 5 (k INTEGER, n INTEGER)");
  Ok("CREATE INDEX g_k ON g (k)");
  Ok("INSERT INTO g VALUES (1, 2147483646)");
  Ok("INSERT INTO g VALUES (2, -2147483647)");
  EXPECT_EQ(Exec("UPDATE g SET n = n + 1 WHERE k = 1"), 1) << Error();
  EXPECT_EQ(Exec("UPDATE g SET n = n + 1 WHERE k = 1"), -60);
  EXPECT_NE(ErrorNumber(), 0);
  EXPECT_EQ(Exec("UPDATE g SET n = n - 2 WHERE k >= 2"), -60);
  EXPECT_EQ(Rows("g"), (Texts{"1|2147483647", "2|-2147483647"}));
}

TEST_P(UpdateOverIndexTest, AMemoTextSetThroughTheConditionIsStored) {
  Ok("CREATE TABLE notiz LEVEL 5 (k INTEGER, text LONGVARCHAR)");
  Ok("CREATE INDEX notiz_k ON notiz (k)");
  for (int k : {3, 1, 2}) Ok("INSERT INTO notiz VALUES (" + std::to_string(k) + ", 'alt')");
  const std::string long_text(3000, 'x');
  EXPECT_EQ(Exec("UPDATE notiz SET text = '" + long_text + "' WHERE k >= 2"), 2) << Error();
  EXPECT_EQ(Exec("UPDATE notiz SET text = text || '!' WHERE k = 1"), 1) << Error();
  Reopen();
  EXPECT_EQ(Rows("notiz"), (Texts{"3|" + long_text, "1|alt!", "2|" + long_text}));
}

// Unique indexes beside the changed columns: a key the SET leaves as it was
// needs no probe, a key with any part changed is probed, and a value that
// would repeat a key is refused as SQLite refuses it.
TEST_P(UpdateOverIndexTest, UniqueKeysStayUniqueWhetherTheSetChangesThemOrNot) {
  Both("CREATE TABLE q LEVEL 5 (k INTEGER, j INTEGER, v INTEGER)", "CREATE TABLE q (k INTEGER, j INTEGER, v INTEGER)");
  for (int i = 0; i < 40; ++i) {
    const int k = (i * 7) % 40;
    Both("INSERT INTO q VALUES (" + std::to_string(k) + ", " + std::to_string(k % 3) + ", " + std::to_string(k * 10) +
         ")");
  }
  Ok("CREATE UNIQUE INDEX q_k ON q (k)");
  Ok("CREATE UNIQUE INDEX q_jv ON q (j, v)");
  ASSERT_EQ(sqlite3_exec(lite, "CREATE UNIQUE INDEX q_k ON q (k); CREATE UNIQUE INDEX q_jv ON q (j, v)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // Each would repeat a key of another row: through the single key, through
  // the pair's second part alone (k as it was), through both parts.
  const char* const refused[] = {
      "UPDATE q SET k = 1 WHERE k = 2",
      "UPDATE q SET v = 60 WHERE k = 3",
      "UPDATE q SET j = 0, v = 0 WHERE k = 9",
  };
  const Texts before = Sorted(Rows("q"));
  ASSERT_EQ(before, Sorted(LiteRows("SELECT k, j, v FROM q", 3)));
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Exec(sql), -60);
    EXPECT_EQ(ErrorNumber(), vleNotUnique) << Error();
    EXPECT_NE(sqlite3_exec(lite, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Sorted(Rows("q")), before);
  }
  const std::initializer_list<const char*> statements = {
      "UPDATE q SET v = v + 1 WHERE k BETWEEN 5 AND 30",
      "UPDATE q SET j = j WHERE k < 20",
      "UPDATE q SET k = k, v = v - 1 WHERE k >= 30",
      "UPDATE q SET k = k + 100 WHERE k >= 35",
      "UPDATE q SET k = k + 0, j = j + 3 WHERE v > 10 AND k < 100",
  };
  ASSERT_NO_FATAL_FAILURE(ExecEachBothTwice(statements, "q", "k, j, v", 3));
  Reopen();
  EXPECT_EQ(Sorted(Rows("q")), Sorted(LiteRows("SELECT k, j, v FROM q", 3)));
  // Every key leads to its one row.
  for (const std::string& row : Rows("q")) {
    const std::string key = row.substr(0, row.find('|'));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM q WHERE k = " + key), 1) << key;
  }
  ExpectProbesAsInSqlite({"SELECT COUNT(*) FROM q WHERE j >= 3", "SELECT SUM(v) FROM q WHERE j >= 0"});
}

// Inside a transaction the table's write lock is held from statement to
// statement: rows changed and deleted more than once come out as in SQLite
// at a commit, and a rollback gives back the table as it was.
TEST_P(UpdateOverIndexTest, RowsChangedTwiceInATransactionCommitAndRollBackAsInSqlite) {
  MakeIndexedTable(90);
  const std::initializer_list<const char*> statements = {
      "UPDATE w SET a = a + 1 WHERE a BETWEEN 10 AND 40",
      "UPDATE w SET c = a, b = 't' WHERE a BETWEEN 20 AND 50",
      "DELETE FROM w WHERE a BETWEEN 30 AND 35",
      "UPDATE w SET a = NULL WHERE c >= 45",
      "DELETE FROM w WHERE a >= 80",
  };
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    const Texts before = Sorted(Rows("w"));
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_NO_FATAL_FAILURE(ExecEachBothTwice(statements, "w", "a, b, c", 3));
    ASSERT_EQ(session->EndTransaction(commit), 0) << Error();
    ASSERT_EQ(sqlite3_exec(lite, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    if (!commit) {
      EXPECT_EQ(Sorted(Rows("w")), before);
    }
    Reopen();
    EXPECT_EQ(Sorted(Rows("w")), Sorted(LiteRows("SELECT a, b, c FROM w", 3)));
    ExpectProbesAsInSqlite({"SELECT SUM(c) FROM w WHERE a >= 0", "SELECT SUM(a) FROM w WHERE c >= 0",
                            "SELECT COUNT(*) FROM w WHERE a IS NULL"});
  }
  // The last record alone, then every record, through the index.
  const Texts rows = Rows("w");
  ASSERT_FALSE(rows.empty());
  const std::string lastKey = rows.back().substr(0, rows.back().find('|'));
  const std::string last = lastKey == "-" ? "DELETE FROM w WHERE a IS NULL" : "DELETE FROM w WHERE a = " + lastKey;
  ASSERT_NO_FATAL_FAILURE(ExecBoth(last.c_str(), "w", "a, b, c", 3));
  ASSERT_NO_FATAL_FAILURE(ExecBoth("DELETE FROM w WHERE a >= 0 OR a IS NULL", "w", "a, b, c", 3));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM w WHERE a >= 0"), 0);
}

// A statement that fails at a row midway, with the rows as they are stored
// (record order), the error number and what stays changed outside a
// transaction: the rows before the failing one in the index's order.
struct MidwayFailure {
  const char* what;
  const char* sql;
  int error;
  Texts outside;
};

class UpdateFailsMidwayTest : public UpdateOverIndexTest {
 protected:
  void SetUp() override {
    UpdateOverIndexTest::SetUp();
    MakeTables();
  }
  // k is unique; the rows are stored out of key order so that the index's
  // order and the record order name different failing rows.  A child row
  // refers to k = 7.
  void MakeTables() {
    Exec("DROP TABLE kind");
    Exec("DROP TABLE u");
    Ok("CREATE TABLE u LEVEL 5 (k INTEGER, v INTEGER, CONSTRAINT klein CHECK (v < 50))");
    Ok("CREATE UNIQUE INDEX u_k ON u (k)");
    for (int k : {9, 4, 106, 6, 5, 1, 2, 7, 8, 10})
      Ok("INSERT INTO u VALUES (" + std::to_string(k) + ", " + std::to_string(k % 100) + ")");
    Ok("CREATE TABLE kind LEVEL 5 (ref INTEGER, CONSTRAINT auf FOREIGN KEY (ref) REFERENCES u (k))");
    Ok("CREATE INDEX kind_ref ON kind (ref)");
    Ok("INSERT INTO kind VALUES (7)");
  }
};

const MidwayFailure kMidwayFailures[] = {
    // 4 and 5 go to 104 and 105; 6 would meet the stored 106.
    {"unique index",
     "UPDATE u SET k = k + 100 WHERE k BETWEEN 4 AND 10",
     vleNotUnique,
     {"9|9", "104|4", "106|6", "6|6", "105|5", "1|1", "2|2", "7|7", "8|8", "10|10"}},
    // v = 9 + 41 = 50 fails the check at k = 9, after 4..8 and before 10.
    {"check rule",
     "UPDATE u SET v = v + 41 WHERE k >= 2 AND k < 100",
     0,
     {"9|9", "4|45", "106|6", "6|47", "5|46", "1|1", "2|43", "7|48", "8|49", "10|10"}},
};

TEST_P(UpdateFailsMidwayTest, RowsBeforeTheFailingOneStayChangedOutsideATransactionOnly) {
  const Texts before = Rows("u");
  for (const MidwayFailure& failure : kMidwayFailures) {
    SCOPED_TRACE(failure.what);
    ASSERT_EQ(session->StartTransaction(), 0);
    EXPECT_EQ(Exec(failure.sql), -60);
    if (failure.error) {
      EXPECT_EQ(ErrorNumber(), failure.error) << Error();
    }
    EXPECT_EQ(Rows("u"), before);
    // The transaction goes on from the state before the statement.
    EXPECT_EQ(Exec("UPDATE u SET v = 0 WHERE k = 1"), 1) << Error();
    ASSERT_EQ(session->EndTransaction(false), 0) << Error();
    EXPECT_EQ(Rows("u"), before);

    EXPECT_EQ(Exec(failure.sql), -60);
    if (failure.error) {
      EXPECT_EQ(ErrorNumber(), failure.error) << Error();
    }
    EXPECT_EQ(Rows("u"), failure.outside);
    Reopen();
    EXPECT_EQ(Rows("u"), failure.outside);
    // The unique index finds every row by its key as it stands.
    for (const std::string& row : failure.outside) {
      const std::string key = row.substr(0, row.find('|'));
      EXPECT_EQ(Count("SELECT COUNT(*) FROM u WHERE k = " + key), 1) << key;
    }
    MakeTables();
  }
}

TEST_P(UpdateFailsMidwayTest, AReferencedKeyRefusesTheRowThatWouldOrphanItsChild) {
  // 1..6 move on; 7 has a child row.
  EXPECT_EQ(Exec("UPDATE u SET k = k + 200 WHERE k <= 10"), -60);
  EXPECT_NE(ErrorNumber(), 0) << Error();
  EXPECT_EQ(Rows("u"), (Texts{"9|9", "204|4", "106|6", "206|6", "205|5", "201|1", "202|2", "7|7", "8|8", "10|10"}));
  EXPECT_EQ(Rows("kind"), (Texts{"7"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM u WHERE k > 200"), 5);
}

TEST_P(UpdateFailsMidwayTest, ADeleteOverTheIndexOfAReferencedTableChecksEveryRowFirst) {
  const Texts before = Rows("u");
  // In the index's order 5 and 6 come before 7, which has a child row:
  // nothing is deleted, inside a transaction or not.
  for (bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) {
      ASSERT_EQ(session->StartTransaction(), 0);
    }
    EXPECT_EQ(Exec("DELETE FROM u WHERE k BETWEEN 5 AND 9"), -60);
    EXPECT_EQ(ErrorNumber(), vleRuleViolated) << Error();
    if (inTransaction) {
      ASSERT_EQ(session->EndTransaction(true), 0) << Error();
    }
    EXPECT_EQ(Rows("u"), before);
  }
  // Without a child among them the rows go; the child's parent stays.
  EXPECT_EQ(Exec("DELETE FROM u WHERE k BETWEEN 1 AND 6"), 5) << Error();
  EXPECT_EQ(Exec("DELETE FROM u WHERE k >= 8 AND k < 100 AND v < 10"), 2) << Error();
  Reopen();
  EXPECT_EQ(Sorted(Rows("u")), (Texts{"106|6", "10|10", "7|7"}));
  EXPECT_EQ(Rows("kind"), (Texts{"7"}));
  // With the child gone, its parent goes too.
  EXPECT_EQ(Exec("DELETE FROM kind"), 1) << Error();
  EXPECT_EQ(Exec("DELETE FROM u WHERE k >= 7"), 3) << Error();
  EXPECT_EQ(Rows("u"), Texts{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateOverIndexTest, ::testing::Values(0, 1), DatabaseKindName);
INSTANTIATE_TEST_SUITE_P(Kinds, UpdateFailsMidwayTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
