// INSERT, UPDATE and DELETE through the statement object on real tables of
// both kinds of database: affected-row counts, the rows they leave, column
// lists, INSERT ... SELECT, the errors of malformed writes, check rules,
// unique keys and foreign keys refusing rows with nothing half-written,
// and writes inside session transactions committed and rolled back.
#include "engine/sql/commands/VlnWriteCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "foundation/VlnErrors.h"

namespace {

using Texts = std::vector<std::string>;

class WriteCommandTest : public SqlWriteTest {
 protected:
  void SetUp() override {
    SqlWriteTest::SetUp();
    Ok("CREATE TABLE t LEVEL 5 (a INTEGER, b CHAR(10), c INTEGER)");
  }
  // The table "zahlen" with n rows a = 1..n, made by INSERT statements.
  void MakeNumbers(int n, const std::string& extra = "") {
    Ok("CREATE TABLE zahlen LEVEL 5 (a INTEGER, b INTEGER" + extra + ")");
    for (int i = 1; i <= n; ++i) ASSERT_EQ(Exec("INSERT INTO zahlen VALUES (" + std::to_string(i) + ", 0)"), 1) << Error();
  }
};

TEST_P(WriteCommandTest, InsertValuesFillsTheFirstColumnsOrTheNamedOnes) {
  EXPECT_EQ(Exec("INSERT INTO t VALUES (1, 'x')"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO t (c, a) VALUES (7, 2)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO t VALUES (3, 'Größe', NULL)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO t (b) VALUES ('n' || 'm')"), 1) << Error();
  EXPECT_EQ(Rows("t"), (Texts{"1|x|-", "2|-|7", "3|Größe|-", "-|nm|-"}));
}

TEST_P(WriteCommandTest, MalformedInsertsAreRefusedWithTheirErrors) {
  // The parser refuses a value count that differs from the column list.
  EXPECT_LT(Exec("INSERT INTO t (a) VALUES (1, 2)"), 0);
  EXPECT_EQ(Exec("INSERT INTO nosuch VALUES (1)"), -vleFileNotFoundOrDenied) << Error();
  EXPECT_LT(Exec("INSERT INTO t (nosuch) VALUES (1)"), 0);
  // A text that is no number is refused when the literal takes the
  // column's type.
  EXPECT_LT(Exec("INSERT INTO t VALUES ('kein')"), 0);
  EXPECT_NE(ErrorNumber(), 0);
  EXPECT_TRUE(Rows("t").empty());
}

TEST_P(WriteCommandTest, UpdateCountsTheRowsItChanges) {
  EXPECT_EQ(Exec("UPDATE t SET a = a + 1"), 0) << "an empty table: nothing edited";
  for (const char* values : {"(1, 'x', 2)", "(2, 'y', 2)", "(3, 'x', 1)", "(NULL, 'x', NULL)"})
    ASSERT_EQ(Exec(std::string("INSERT INTO t VALUES ") + values), 1) << Error();
  EXPECT_EQ(Exec("UPDATE t SET a = a + 1"), 4) << Error();
  EXPECT_EQ(Rows("t"), (Texts{"2|x|2", "3|y|2", "4|x|1", "-|x|-"}));
  EXPECT_EQ(Exec("UPDATE t SET c = 9, b = 'z' WHERE b = 'x' AND c = 2"), 1) << Error();
  EXPECT_EQ(Rows("t"), (Texts{"2|z|9", "3|y|2", "4|x|1", "-|x|-"}));
  // A row whose new values no longer satisfy the condition is changed once.
  EXPECT_EQ(Exec("UPDATE t SET a = a + 10 WHERE a < 5"), 3) << Error();
  EXPECT_EQ(Rows("t"), (Texts{"12|z|9", "13|y|2", "14|x|1", "-|x|-"}));
  EXPECT_EQ(Exec("UPDATE t SET a = t.c * 2 WHERE t.a IS NULL"), 1) << Error();
  EXPECT_EQ(Rows("t")[3], "-|x|-");
  EXPECT_EQ(Exec("UPDATE t SET b = 'q' WHERE a > 100"), 0);
}

TEST_P(WriteCommandTest, DeleteCountsTheRowsItRemoves) {
  EXPECT_EQ(Exec("DELETE FROM t"), 0);
  for (int i = 1; i <= 6; ++i)
    ASSERT_EQ(Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", 'r', " + std::to_string(i % 2) + ")"), 1);
  EXPECT_EQ(Exec("DELETE FROM t WHERE c = 1"), 3) << Error();
  EXPECT_EQ(Sorted(Rows("t")), (Texts{"2|r|0", "4|r|0", "6|r|0"}));
  EXPECT_EQ(Exec("DELETE FROM t WHERE a > 100"), 0);
  EXPECT_EQ(Exec("DELETE FROM t"), 3) << Error();
  EXPECT_TRUE(Rows("t").empty());
}

TEST_P(WriteCommandTest, InsertSelectCopiesByPositionWithFreshAutoNumbers) {
  Ok("CREATE TABLE quelle LEVEL 5 (x INTEGER, y CHAR(10))");
  for (const char* values : {"(5, 'e')", "(6, 'f')", "(NULL, 'g')"}) Ok(std::string("INSERT INTO quelle VALUES ") + values);
  EXPECT_EQ(Exec("INSERT INTO t SELECT x, y FROM quelle"), 3) << Error();
  EXPECT_EQ(Exec("INSERT INTO t (c) SELECT x FROM quelle WHERE x > 5"), 1) << Error();
  EXPECT_EQ(Rows("t"), (Texts{"5|e|-", "6|f|-", "-|g|-", "-|-|6"}));
  // Copying a table into itself reads the rows it had.
  EXPECT_EQ(Exec("INSERT INTO t SELECT * FROM t"), 4) << Error();
  EXPECT_EQ(Rows("t").size(), 8u);

  Ok("CREATE TABLE nummern LEVEL 5 (nr AUTOINC, name CHAR(10))");
  Ok("INSERT INTO nummern (name) VALUES ('a')");
  EXPECT_EQ(Exec("INSERT INTO nummern SELECT x, y FROM quelle"), 3) << Error();
  EXPECT_EQ(Rows("nummern"), (Texts{"1|a", "2|e", "3|f", "4|g"}));

  EXPECT_EQ(Exec("INSERT INTO t (nosuch) SELECT x FROM quelle"), -60);
  EXPECT_EQ(ErrorNumber(), 50) << Error();
  EXPECT_EQ(Rows("t").size(), 8u);
}

TEST_P(WriteCommandTest, CheckRulesRefuseRowsWithTheirError) {
  Ok("CREATE TABLE geprueft LEVEL 5 (a INTEGER, CONSTRAINT klein CHECK (a < 10))");
  EXPECT_EQ(Exec("INSERT INTO geprueft VALUES (3)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO geprueft VALUES (30)"), -60);
  const int checkError = ErrorNumber();
  EXPECT_NE(checkError, 0);
  EXPECT_NE(Error().find("a < 10"), std::string::npos) << Error();
  EXPECT_EQ(Exec("UPDATE geprueft SET a = 11"), -60);
  EXPECT_EQ(ErrorNumber(), checkError) << Error();
  EXPECT_EQ(Rows("geprueft"), (Texts{"3"}));
}

TEST_P(WriteCommandTest, UniqueKeysRefuseDuplicates) {
  Ok("CREATE TABLE einzig LEVEL 5 (k INTEGER, v INTEGER, PRIMARY KEY (k))");
  Ok("INSERT INTO einzig VALUES (1, 1)");
  Ok("INSERT INTO einzig VALUES (2, 2)");
  EXPECT_EQ(Exec("INSERT INTO einzig VALUES (2, 3)"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotUnique) << Error();
  EXPECT_EQ(Exec("UPDATE einzig SET k = 1 WHERE k = 2"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotUnique) << Error();
  EXPECT_EQ(Rows("einzig"), (Texts{"1|1", "2|2"}));
}

TEST_P(WriteCommandTest, ForeignKeysRefuseOrphansAndReferencedDeletes) {
  Ok("CREATE TABLE eltern LEVEL 5 (id INTEGER, PRIMARY KEY (id))");
  Ok("CREATE TABLE kind LEVEL 5 (nr INTEGER, eltern INTEGER, "
     "CONSTRAINT fk FOREIGN KEY (eltern) REFERENCES eltern (id))");
  Ok("CREATE INDEX kind_eltern ON kind (eltern)");
  for (int i = 1; i <= 4; ++i) Ok("INSERT INTO eltern VALUES (" + std::to_string(i) + ")");
  Ok("INSERT INTO kind VALUES (1, 3)");
  EXPECT_EQ(Exec("INSERT INTO kind VALUES (2, 9)"), -60);
  EXPECT_NE(ErrorNumber(), 0);
  EXPECT_EQ(Rows("kind"), (Texts{"1|3"}));
  // Row 3 is referenced: nothing of the DELETE happens, whatever the order.
  EXPECT_EQ(Exec("DELETE FROM eltern WHERE id > 1"), -60);
  EXPECT_NE(ErrorNumber(), 0);
  EXPECT_EQ(Sorted(Rows("eltern")), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(Exec("DELETE FROM eltern"), -60);
  EXPECT_EQ(Sorted(Rows("eltern")), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(Exec("DELETE FROM eltern WHERE id <> 3"), 3) << Error();
  EXPECT_EQ(Rows("eltern"), (Texts{"3"}));
}

// A parent table whose rows a CASCADE child and a NO ACTION child refer
// to; each case deletes from the parent with or without WHERE, inside a
// transaction or not, and a row of the NO ACTION child refers to parent
// row 2 or to none.
struct CascadeCase {
  const char* name;
  const char* sql;
  bool restricted;         // the NO ACTION child refers to parent row 2
  int transaction;         // 0 none, 1 committed, 2 rolled back
  int deleted;             // the statement's result
  Texts parents, children;  // afterwards
};

const CascadeCase kCascadeCases[] = {
    {"all", "DELETE FROM eltern", false, 0, 4, {}, {}},
    {"some", "DELETE FROM eltern WHERE id <= 2", false, 0, 2, {"3", "4"}, {"4|3"}},
    {"allRestricted", "DELETE FROM eltern", true, 0, -60, {"1", "2", "3", "4"}, {"1|1", "2|1", "3|2", "4|3"}},
    {"someRestricted", "DELETE FROM eltern WHERE id >= 2", true, 0, -60, {"1", "2", "3", "4"},
     {"1|1", "2|1", "3|2", "4|3"}},
    {"unreferencedBesideARestriction", "DELETE FROM eltern WHERE id <> 2", true, 0, 3, {"2"}, {"3|2"}},
    {"allCommitted", "DELETE FROM eltern", false, 1, 4, {}, {}},
    {"someCommitted", "DELETE FROM eltern WHERE id = 1", false, 1, 1, {"2", "3", "4"}, {"3|2", "4|3"}},
    {"allRolledBack", "DELETE FROM eltern", false, 2, 4, {"1", "2", "3", "4"}, {"1|1", "2|1", "3|2", "4|3"}},
};

TEST_P(WriteCommandTest, DeleteRunsTheCascadeRulesForEveryRowItDeletes) {
  for (const CascadeCase& c : kCascadeCases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"folgt", "haelt", "eltern"}) Exec(std::string("DROP TABLE ") + table);
    Ok("CREATE TABLE eltern LEVEL 5 (id INTEGER, PRIMARY KEY (id))");
    Ok("CREATE TABLE folgt LEVEL 5 (nr INTEGER, eltern INTEGER, "
       "CONSTRAINT mit FOREIGN KEY (eltern) REFERENCES eltern (id) ON DELETE CASCADE)");
    Ok("CREATE INDEX folgt_eltern ON folgt (eltern)");
    Ok("CREATE TABLE haelt LEVEL 5 (nr INTEGER, eltern INTEGER, "
       "CONSTRAINT fest FOREIGN KEY (eltern) REFERENCES eltern (id) ON DELETE NO ACTION)");
    Ok("CREATE INDEX haelt_eltern ON haelt (eltern)");
    for (int i = 1; i <= 4; ++i) Ok("INSERT INTO eltern VALUES (" + std::to_string(i) + ")");
    for (const char* row : {"(1, 1)", "(2, 1)", "(3, 2)", "(4, 3)"})
      Ok(std::string("INSERT INTO folgt VALUES ") + row);
    if (c.restricted) Ok("INSERT INTO haelt VALUES (1, 2)");
    if (c.transaction) {
      ASSERT_EQ(session->StartTransaction(), 0);
    }
    EXPECT_EQ(Exec(c.sql), c.deleted) << Error();
    if (c.deleted < 0) {
      EXPECT_EQ(ErrorNumber(), vleRuleViolated) << Error();
    }
    if (c.transaction) {
      ASSERT_EQ(session->EndTransaction(c.transaction == 1), 0) << Error();
      Reopen();
    }
    EXPECT_EQ(Sorted(Rows("eltern")), c.parents);
    EXPECT_EQ(Sorted(Rows("folgt")), c.children);
    EXPECT_EQ(Rows("haelt"), c.restricted ? Texts{"1|2"} : Texts{});
  }
  // The dialect knows CASCADE and NO ACTION only.
  EXPECT_EQ(Exec("CREATE TABLE leer LEVEL 5 (e INTEGER, "
                 "CONSTRAINT n FOREIGN KEY (e) REFERENCES eltern (id) ON DELETE SET NULL)"),
            -197);
  EXPECT_NE(Error().find("CASCADE"), std::string::npos) << Error();
}

TEST_P(WriteCommandTest, FailingUpdateInsideATransactionLeavesTheTableAsBefore) {
  // The single file journals a change in a transaction far more slowly than
  // a directory: there the table is a fifth as large, the failure again
  // half-way.
  const int n = SingleFile() ? 200 : 1000;
  const std::string limit = std::to_string(n);
  MakeNumbers(n, ", CONSTRAINT grenze CHECK (a <= " + limit + ")");
  const Texts before = Rows("zahlen");
  ASSERT_EQ(session->StartTransaction(), 0);
  // Row n/2 would become n + 1: the 500th of 1,000 rows fails.
  EXPECT_EQ(Exec("UPDATE zahlen SET a = a + " + std::to_string(n / 2 + 1)), -60);
  EXPECT_NE(Error().find("a <= " + limit), std::string::npos) << Error();
  EXPECT_EQ(Rows("zahlen"), before);
  // The transaction goes on from there.
  EXPECT_EQ(Exec("UPDATE zahlen SET b = 1 WHERE a <= 2"), 2) << Error();
  ASSERT_EQ(session->EndTransaction(true), 0) << Error();
  Texts expected = before;
  expected[0] = "1|1";
  expected[1] = "2|1";
  Reopen();
  EXPECT_EQ(Rows("zahlen"), expected);
}

// A parent table whose key has a plain index, so that two rows may share a
// key, and a child table whose rows refer to keys 107 and 5.  Changing or
// deleting a parent row whose key a child row refers to is refused, also
// on the way back of a failed statement.
class UndoRefusedTest : public WriteCommandTest {
 protected:
  void SetUp() override {
    WriteCommandTest::SetUp();
    Ok("CREATE TABLE basis LEVEL 5 (id INTEGER, CONSTRAINT klein CHECK (id < 150))");
    Ok("CREATE INDEX basis_id ON basis (id)");
    Ok("CREATE TABLE bezug LEVEL 5 (ref INTEGER, CONSTRAINT auf FOREIGN KEY (ref) REFERENCES basis (id))");
    Ok("CREATE INDEX bezug_ref ON bezug (ref)");
    for (int id : {7, 60, 107, 5}) Ok("INSERT INTO basis VALUES (" + std::to_string(id) + ")");
    for (int ref : {107, 5}) Ok("INSERT INTO bezug VALUES (" + std::to_string(ref) + ")");
    Ok("CREATE TABLE quelle LEVEL 5 (id INTEGER)");
    for (int id : {5, 6, 200}) Ok("INSERT INTO quelle VALUES (" + std::to_string(id) + ")");
    Ok("CREATE TABLE befund LEVEL 5 (TableName CHAR(40), ObjectType INTEGER, ObjectName CHAR(60), "
       "Severity INTEGER, Description CHAR(200))");
  }
  // The findings of the engine's integrity check of the table.
  Texts Findings(const std::string& table) {
    const int slot = session->EnsureTableOpen(table, u"", 0xF8FF, false, false);
    const int results = session->EnsureTableOpen("befund", u"", 0xF8FF, false, false);
    auto* checked = dynamic_cast<TVlnTable*>(session->GetRelation(slot));
    if (!checked || results <= 0) return {"not open"};
    EXPECT_EQ(checked->CheckIntegrity(session->GetRelation(results)), 0) << Error();
    return Rows("befund");
  }
};

TEST_P(UndoRefusedTest, AChangeThatCannotBePutBackStaysWholeAndTheStatementKeepsItsOwnError) {
  struct Case {
    const char* sql;
    Texts after;  // before the transaction is rolled back
  };
  // UPDATE: 7 becomes 107, 60 fails the check; 107 cannot go back to 7
  // while a child row refers to 107.  INSERT: 5 and 6 are appended, 200
  // fails the check; 6 goes, the new 5 stays while a child row refers to 5.
  const Case cases[] = {
      {"UPDATE basis SET id = id + 100", {"107", "60", "107", "5"}},
      {"INSERT INTO basis SELECT id FROM quelle", {"7", "60", "107", "5", "5"}},
  };
  const Texts before = Rows("basis");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(session->StartTransaction(), 0);
    EXPECT_EQ(Exec(c.sql), -60);
    EXPECT_NE(Error().find("id < 150"), std::string::npos) << Error();
    EXPECT_NE(ErrorNumber(), vleRuleViolated) << Error();
    EXPECT_EQ(Rows("basis"), c.after);
    EXPECT_EQ(Findings("basis"), Texts{});
    ASSERT_EQ(session->EndTransaction(false), 0) << Error();
    EXPECT_EQ(Rows("basis"), before);
    EXPECT_EQ(Findings("basis"), Texts{});
    EXPECT_EQ(Rows("bezug"), (Texts{"107", "5"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndoRefusedTest, ::testing::Values(0, 1), DatabaseKindName);

TEST_P(WriteCommandTest, FailingUpdateOutsideATransactionKeepsTheRowsItChanged) {
  MakeNumbers(1000, ", CONSTRAINT grenze CHECK (a <= 1000)");
  EXPECT_EQ(Exec("UPDATE zahlen SET a = a + 501"), -60);
  const Texts after = Rows("zahlen");
  ASSERT_EQ(after.size(), 1000u);
  EXPECT_EQ(after[0], "502|0");
  EXPECT_EQ(after[498], "1000|0");
  EXPECT_EQ(after[499], "500|0");
}

TEST_P(WriteCommandTest, FailingInsertSelectInsideATransactionTakesItsRowsBack) {
  MakeNumbers(20);
  Ok("CREATE TABLE ziel LEVEL 5 (a INTEGER, CONSTRAINT grenze CHECK (a <> 15))");
  Ok("INSERT INTO ziel VALUES (100)");
  ASSERT_EQ(session->StartTransaction(), 0);
  EXPECT_EQ(Exec("INSERT INTO ziel SELECT a FROM zahlen"), -60);
  EXPECT_EQ(Rows("ziel"), (Texts{"100"}));
  ASSERT_EQ(session->EndTransaction(true), 0) << Error();
  EXPECT_EQ(Rows("ziel"), (Texts{"100"}));
}

TEST_P(WriteCommandTest, WritesInsideTransactionsAreCommittedOrRolledBack) {
  MakeNumbers(5);
  ASSERT_EQ(session->StartTransaction(), 0);
  EXPECT_EQ(Exec("INSERT INTO zahlen VALUES (6, 6)"), 1);
  EXPECT_EQ(Exec("UPDATE zahlen SET b = a * 10 WHERE a < 3"), 2);
  EXPECT_EQ(Exec("DELETE FROM zahlen WHERE a = 4"), 1);
  EXPECT_EQ(Exec("DELETE FROM zahlen"), 5) << Error();
  EXPECT_TRUE(Rows("zahlen").empty());
  ASSERT_EQ(session->EndTransaction(false), 0) << Error();
  EXPECT_EQ(Rows("zahlen"), (Texts{"1|0", "2|0", "3|0", "4|0", "5|0"}));

  ASSERT_EQ(session->StartTransaction(), 0);
  EXPECT_EQ(Exec("INSERT INTO zahlen VALUES (6, 6)"), 1);
  EXPECT_EQ(Exec("UPDATE zahlen SET b = a * 10 WHERE a < 3"), 2);
  EXPECT_EQ(Exec("DELETE FROM zahlen WHERE a = 4"), 1);
  ASSERT_EQ(session->EndTransaction(true), 0) << Error();
  Reopen();
  EXPECT_EQ(Sorted(Rows("zahlen")), (Texts{"1|10", "2|20", "3|0", "5|0", "6|6"}));
}

TEST_P(WriteCommandTest, EveryAssignmentReadsTheRowAsItWas) {
  Ok("INSERT INTO t VALUES (1, 'x', 2)");
  EXPECT_EQ(Exec("UPDATE t SET a = c, c = a, b = 'y'"), 1) << Error();
  EXPECT_EQ(Rows("t"), (Texts{"2|y|1"}));
}

TEST_P(WriteCommandTest, CheckRuleReadsItsOwnTableWhenAnotherOneHasTheColumn) {
  // "t" (open, earlier in the slots) has a column a too; its current row
  // must not stand in for the row being checked.
  Ok("INSERT INTO t VALUES (15, 'x', 0)");
  ASSERT_EQ(Rows("t").size(), 1u);
  Ok("CREATE TABLE z LEVEL 5 (a INTEGER, CONSTRAINT g CHECK (a <> 15))");
  EXPECT_EQ(Exec("INSERT INTO z VALUES (100)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO z VALUES (15)"), -60);
  EXPECT_EQ(Rows("z"), (Texts{"100"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteCommandTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
