// The statement grammar: every rule of the dialect as statement text and
// the SQL text its model renders (which must parse back into a statement
// rendering the same text), the malformed statements with their exact
// messages, rows and columns, texts of several statements, what the model
// carries for the execution, names resolved against real tables, and the
// fuzz target's corpus replayed.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "engine/sql/testsupport/SqlStatementFuzzing.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

using sql_statement_fuzzing::ParseAll;

// For texts of exactly one statement; another number is recorded as a failure without ending the
// test. A syntax error passes through as ESqlParser, so callers that expect one have to catch it.
std::unique_ptr<TVlnSqlCommand> Parse(const std::string& utf8) {
  auto all = ParseAll(hvUtf8ToWide(utf8));
  EXPECT_EQ(all.size(), 1u) << utf8;
  return all.empty() ? nullptr : std::move(all[0]);
}

// Parses and hands back the statement as the wanted class. On a mismatch the failure is recorded,
// s still owns the statement and frees it, and the caller gets null.
template <typename T>
std::unique_ptr<T> ParseAs(const std::string& utf8) {
  std::unique_ptr<TVlnSqlCommand> s = Parse(utf8);
  auto* typed = dynamic_cast<T*>(s.get());
  EXPECT_NE(typed, nullptr) << utf8;
  if (!typed) return nullptr;
  // Ownership passes to the typed pointer, so s has to let go first or the object would be deleted
  // twice.
  s.release();
  return std::unique_ptr<T>(typed);
}

// The model renders wide text; the cases are written in UTF-8, so names such as Ärger compare
// correctly.
std::string Sql(const TVlnSqlCommand& s) { return hvWideToUtf8(s.GetSqlText()); }

// The second text is the normal form, which often differs from what was written.
struct RenderCase {
  std::string text;
  std::string sql;  // the rendered text
};

// The expected texts pin down what the model normalises: brackets and quoted table names turn into
// double quotes, SOME into ANY, the || operator into +, and FLOAT or DOUBLE into DECIMAL.
// Parentheses without effect on a FROM item vanish, and a NOT on both sides of a predicate
// cancels. Whoever changes a rule or a rendering has to adjust both columns of the affected case.
TEST(SqlStatementParser, EveryRuleRendersTextThatReadsBack) {
  const std::vector<RenderCase> cases{
      // Select lists, aliases, TOP and DISTINCT.
      {"select * from t", "SELECT * FROM t"},
      {"SELECT a x, b FROM t1 t, t2 WHERE a > 1", "SELECT a x, b FROM t1 t, t2 WHERE a > 1"},
      {"SELECT a AS x, b AS [y z], c AS p.q FROM t", "SELECT a x, b AS \"y z\", c AS p.q FROM t"},
      {"SELECT t.*, a FROM t", "SELECT t.*, a FROM t"},
      {"SELECT [Kunden Liste].* FROM [Kunden Liste]", "SELECT \"Kunden Liste\".* FROM \"Kunden Liste\""},
      {"SELECT TOP 5 DISTINCT a FROM t", "SELECT TOP 5 DISTINCT a FROM t"},
      {"SELECT COUNT(*) FROM t", "SELECT COUNT(*) FROM t"},
      {"SELECT [Date] FROM t AS u", "SELECT \"Date\" FROM t u"},
      {"SELECT a FROM 'Order Items' o", "SELECT a FROM \"Order Items\" o"},
      {"SELECT Kunde.Name FROM [C:\\Daten\\Kunde.dat] Kunde", "SELECT Kunde.Name FROM \"C:\\Daten\\Kunde.dat\" Kunde"},
      // Grouping, RASTER, HAVING, ORDER BY.
      {"SELECT a, SUM(b) FROM t GROUP BY a HAVING SUM(b) > 10 ORDER BY a DESC, 2",
       "SELECT a, SUM(b) FROM t GROUP BY a HAVING SUM(b) > 10 ORDER BY a DESC, 2"},
      {"SELECT d, COUNT(*) FROM t GROUP BY d RASTER FROM 1 TO 100 STEP 10",
       "SELECT d, COUNT(*) FROM t GROUP BY d RASTER FROM 1 TO 100 STEP 10"},
      {"SELECT * FROM t ORDER BY t.a DESCENDING ASC, [x y] ASCENDING", "SELECT * FROM t ORDER BY t.a DESC, \"x y\""},
      // Joins lean to the left; a joined right operand keeps its parentheses.
      {"SELECT * FROM a JOIN b ON a.k = b.k", "SELECT * FROM a INNER JOIN b\n\rON (a.k = b.k)"},
      {"SELECT * FROM a INNER JOIN b ON a.k = b.k LEFT JOIN c ON b.k = c.k RIGHT OUTER JOIN d ON d.k = c.k",
       "SELECT * FROM a INNER JOIN b\n\rON (a.k = b.k) LEFT OUTER JOIN c\n\rON (b.k = c.k) RIGHT OUTER JOIN d\n\rON "
       "(d.k = c.k)"},
      {"SELECT * FROM a FULL JOIN (b LEFT OUTER JOIN c ON b.x = c.x) ON a.y = b.y",
       "SELECT * FROM a FULL OUTER JOIN (b LEFT OUTER JOIN c\n\rON (b.x = c.x))\n\rON (a.y = b.y)"},
      {"SELECT * FROM (a x) JOIN b ON x.k = b.k, c", "SELECT * FROM a x INNER JOIN b\n\rON (x.k = b.k), c"},
      // Set operations.
      {"SELECT a FROM t UNION SELECT a FROM u", "SELECT a FROM t UNION SELECT a FROM u"},
      {"SELECT a FROM t UNION ALL SELECT a FROM u EXCEPT SELECT a FROM v INTERSECT ALL TABLE w",
       "SELECT a FROM t UNION ALL SELECT a FROM u EXCEPT SELECT a FROM v INTERSECT ALL TABLE w"},
      {"SELECT a FROM t UNION CORRESPONDING BY (t.a, b) SELECT a, b FROM u",
       "SELECT a FROM t UNION CORRESPONDING BY (a, b) SELECT a, b FROM u"},
      {"SELECT a FROM t INTERSECT CORRESPONDING SELECT a FROM u", "SELECT a FROM t INTERSECT SELECT a FROM u"},
      {"(SELECT a FROM t UNION SELECT a FROM u) ORDER BY a", "(SELECT a FROM t UNION SELECT a FROM u) ORDER BY a"},
      {"SELECT * FROM a JOIN b ON a.k = b.k UNION SELECT * FROM c",
       "SELECT * FROM a INNER JOIN b\n\rON (a.k = b.k) UNION SELECT * FROM c"},
      {"TABLE [Order Items]", "TABLE \"Order Items\""},
      // Predicates over queries and full-text indexes.
      {"SELECT * FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.k)",
       "SELECT * FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.k)"},
      {"SELECT * FROM t WHERE NOT x IN (SELECT y FROM u) AND x NOT IN (1, 2)",
       "SELECT * FROM t WHERE NOT x IN (SELECT y FROM u) AND NOT x IN (1, 2)"},
      {"SELECT * FROM t WHERE x > ALL (SELECT y FROM u) OR x <= SOME (SELECT y FROM u) OR x LIKE ANY (SELECT y FROM u)",
       "SELECT * FROM t WHERE x > ALL (SELECT y FROM u) OR x <= ANY (SELECT y FROM u) OR x LIKE ANY (SELECT y FROM "
       "u)"},
      {"SELECT * FROM t WHERE CONTAINS('Wort' IN *) AND NOT CONTAINS(:p || 'x' IN t.*)",
       "SELECT * FROM t WHERE CONTAINS('Wort' IN *) AND NOT CONTAINS(:p + 'x' IN t.*)"},
      {"SELECT * FROM t WHERE NOT a NOT LIKE 'x%'", "SELECT * FROM t WHERE a LIKE 'x%'"},
      {"SELECT * FROM t WHERE (a = 1 OR b = 2) AND c = 3", "SELECT * FROM t WHERE (a = 1 OR b = 2) AND c = 3"},
      {"SELECT * FROM t WHERE x IN (SELECT y FROM u WHERE z IN (SELECT z FROM v ORDER BY z))",
       "SELECT * FROM t WHERE x IN (SELECT y FROM u WHERE z IN (SELECT z FROM v ORDER BY z))"},
      // Data change.
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) VALUES (1, 'x')"},
      {"INSERT INTO t (a, b) VALUES (1)", "INSERT INTO t (a, b) VALUES (1)"},
      {"INSERT INTO t VALUES (1, NULL, DATE '1.2.2000', -2.5)", "INSERT INTO t VALUES (1, NULL, DATE '1.2.2000', -2.5)"},
      {"INSERT INTO t SELECT * FROM u", "INSERT INTO t SELECT * FROM u"},
      {"INSERT INTO t (a) VALUES SELECT b FROM u", "INSERT INTO t (a) SELECT b FROM u"},
      {"INSERT INTO t VALUES TABLE u", "INSERT INTO t TABLE u"},
      {"INSERT INTO t (a) VALUES", "INSERT INTO t (a) VALUES"},
      {"INSERT INTO [Order Items] ([Item No]) (SELECT a FROM u)",
       "INSERT INTO \"Order Items\" (\"Item No\") (SELECT a FROM u)"},
      {"UPDATE t SET a = 1, b = b + 1 WHERE c = 2", "UPDATE t SET a = 1, b = b + 1 WHERE c = 2"},
      {"UPDATE t SET t.a = :p", "UPDATE t SET t.a = :p"},
      {"DELETE FROM t", "DELETE FROM t"},
      {"DELETE FROM t WHERE a IS NOT NULL AND b BETWEEN 1 AND 2",
       "DELETE FROM t WHERE a IS NOT NULL AND b BETWEEN 1 AND 2"},
      // Data definition.
      {"CREATE TABLE t (Nr AUTOINC, Name CHAR(40) NOT NULL)", "CREATE TABLE t (Nr AUTOINC(1), Name CHAR(40) NOT NULL)"},
      {"CREATE TABLE t (a INTEGER,)", "CREATE TABLE t (a INTEGER)"},
      {"CREATE TABLE t ()", "CREATE TABLE t ()"},
      {"CREATE TABLE t LEVEL 7 LANGUAGE 'ANSI' LEVEL 5 (a DOUBLE PRECISION (2) DEFAULT 1.5, b TIME(7), c TIME(2), "
       "d VARWCHAR(10), e BOOLEAN DEFAULT TRUE)",
       "CREATE TABLE t LEVEL 5 LANGUAGE 'ANSI' (a DECIMAL(2) DEFAULT 1.5, b TIME(3), c TIME(2), d VARWCHAR(10), e "
       "BOOLEAN DEFAULT TRUE)"},
      {"CREATE TABLE t (n AUTOINC('[Name], [Ort]', 3) UNIQUE, m AUTOINC(5), e ENUM(rot gruen, blau), "
       "k LINK([Kunden Liste]), r RELATION(p))",
       "CREATE TABLE t (n AUTOINC('[Name], [Ort]', 3) UNIQUE, m AUTOINC(5), e ENUM(rot, gruen, blau), k "
       "LINK(\"Kunden Liste\"), r RELATION(p))"},
      {"CREATE TABLE t ENCRYPTION 'aes' PASSWORD 'geheim' (a INTEGER)",
       "CREATE TABLE t ENCRYPTION AES PASSWORD '*****' (a INTEGER)"},
      {"CREATE TABLE t ENCRYPTION None (a INTEGER)", "CREATE TABLE t ENCRYPTION None (a INTEGER)"},
      {"CREATE TABLE t (a INTEGER, b INTEGER, CONSTRAINT pk PRIMARY KEY (a), UNIQUE (a, b), CONSTRAINT fk FOREIGN "
       "KEY (b) REFERENCES p (x) ON UPDATE CASCADE ON DELETE NO ACTION, CHECK (a > 0), CONSTRAINT c2 CHECK (b < a))",
       "CREATE TABLE t (a INTEGER, b INTEGER, CONSTRAINT pk PRIMARY KEY (a), UNIQUE (a, b), CONSTRAINT fk FOREIGN "
       "KEY (b) REFERENCES p (x) ON UPDATE CASCADE, CHECK (a > 0), CONSTRAINT c2 CHECK (b < a))"},
      {"ALTER TABLE t ADD x INTEGER, DROP y, RENAME z TO w", "ALTER TABLE t ADD x INTEGER, DROP y, RENAME z TO w"},
      {"ALTER TABLE t ADD COLUMN x CHAR(2), MODIFY COLUMN Preis FLOAT(2), DROP COLUMN y, DROP CONSTRAINT c, "
       "ADD CONSTRAINT k UNIQUE (x), ADD CHECK (x <> 'a')",
       "ALTER TABLE t ADD x CHAR(2), MODIFY Preis DECIMAL(2), DROP y, DROP CONSTRAINT c, ADD CONSTRAINT k UNIQUE (x), "
       "ADD CHECK (x <> 'a')"},
      {"ALTER TABLE 12 LEVEL 5", "ALTER TABLE \"12\" LEVEL 5"},
      {"ALTER TABLE t", "ALTER TABLE t"},
      {"CREATE INDEX i ON t (Name, Datum DESC)", "CREATE INDEX i ON t (Name, Datum DESC)"},
      {"CREATE UNIQUE INDEX i ON t (a b [c d])", "CREATE UNIQUE INDEX i ON t (a, b, \"c d\")"},
      {"CREATE FULLTEXTINDEX f ON t (a, b) DICTIONARY d CREATE UPDATE",
       "CREATE FULLTEXTINDEX f ON t (a, b) DICTIONARY d CREATE UPDATE"},
      {"CREATE FULLTEXTINDEX f ON t () DICTIONARY d UPDATE", "CREATE FULLTEXTINDEX f ON t () DICTIONARY d UPDATE"},
      {"UPDATE INDEX t.*", "UPDATE INDEX t.*"},
      {"UPDATE FULLTEXTINDEX t.f", "UPDATE FULLTEXTINDEX t.f"},
      {"DROP TABLE t", "DROP TABLE t"},
      {"DROP INDEX t.i", "DROP INDEX t.i"},
      {"DROP FULLTEXTINDEX t.i", "DROP INDEX t.i"},
      {"DROP TABLE 'Mein Ärger'", "DROP TABLE \"Mein Ärger\""},
  };
  for (const RenderCase& c : cases) {
    std::unique_ptr<TVlnSqlCommand> statement;
    try {
      statement = Parse(c.text);
    } catch (const ESqlParser& e) {
      ADD_FAILURE() << c.text << ": " << hvWideToUtf8(e.Message());
      continue;
    }
    // Parse has already recorded a failure if there is no statement; this just avoids
    // dereferencing null.
    if (!statement) continue;
    EXPECT_EQ(Sql(*statement), c.sql) << c.text;
    // The read-back half of the test: equal text in the line above would not show that the
    // rendered form is itself valid input.
    EXPECT_TRUE(sql_statement_fuzzing::Stable(*statement)) << c.text;
  }
}

// Row and column count from 1. They are held apart from the message, although it contains them as
// well, because the exception carries them as fields.
struct ErrorCase {
  std::string text;
  int error;
  std::string message;
  int row;
  int column;
};

// The position is that of the token on which the rule gave up, not of the clause it belongs to.
// INSERT INTO t (a + 1) is reported at column 21, the closing parenthesis, as the whole expression
// is read before it is found to be no column. SELECT Date FROM t fails at FROM because DATE begins
// a date literal there; a column of that name needs brackets.
TEST(SqlStatementParser, MalformedStatementsFailWithTheirMessageAndPosition) {
  // Common start of the messages that are not of the kind "expected ... found".
  const std::string syntax = "SQL syntax error at row ";
  const std::vector<ErrorCase> cases{
      {"", 56, "\"SELECT\" expected at row 1, column 1.\r\n\"\" found", 1, 1},
      {"SELECT 1", 56, "\"FROM\" expected at row 1, column 9.\r\n\"\" found", 1, 9},
      {"SELECT *, a FROM t", 56, "\"FROM\" expected at row 1, column 9.\r\n\",\" found", 1, 9},
      {"SELECT Date FROM t", 56, "\"<string>\" expected at row 1, column 13.\r\n\"FROM\" found", 1, 13},
      {"SELECT SUM(*) FROM t", 56, "\"<identifier>\" expected at row 1, column 12.\r\n\"*\" found", 1, 12},
      {"SELECT * FROM t WHERE (a + b)", 56, "\"=\" expected at row 1, column 29.\r\n\")\" found", 1, 29},
      {"SELECT * FROM t;;", 56, "\"SELECT\" expected at row 1, column 17.\r\n\";\" found", 1, 17},
      {"SELECT * FROM t\nSELECT * FROM u", 56, "\"<end of statement>\" expected at row 2, column 1.\r\n\"SELECT\" found",
       2, 1},
      {"SELECT TOP a FROM t", 56, "\"<number>\" expected at row 1, column 12.\r\n\"a\" found", 1, 12},
      {"SELECT TOP 2.5 a FROM t", 25, syntax + "1, column 12: Syntax-Fehler im Ausdruck \"\x02\"", 1, 12},
      {"SELECT * FROM 12", 58, syntax + "1, column 15: Tabellenname oder -nummer ist ungültig", 1, 15},
      {"SELECT a AS x.1 FROM t", 50, syntax + "1, column 15: Unbekannter Bezeichner \"1\"", 1, 15},
      {"SELECT * FROM (a JOIN b ON a.k = b.k", 56, "\")\" expected at row 1, column 37.\r\n\"\" found", 1, 37},
      {"SELECT * FROM a LEFT b", 56, "\"JOIN\" expected at row 1, column 22.\r\n\"b\" found", 1, 22},
      {"SELECT * FROM a JOIN b", 56, "\"ON\" expected at row 1, column 23.\r\n\"\" found", 1, 23},
      {"SELECT TRIM('*' FROM x) FROM t", 56, "\")\" expected at row 1, column 17.\r\n\"FROM\" found", 1, 17},
      {"SELECT EXTRACT(quarter FROM d) FROM t", 50, syntax + "1, column 16: Unbekannter Bezeichner \"quarter\"", 1,
       16},
      {"SELECT * FROM t WHERE x LIKE 'a' ESCAPE 'ab'", 25, syntax + "1, column 41: Syntax-Fehler im Ausdruck \"\x02\"", 1,
       41},
      {"SELECT * FROM t WHERE CONTAINS(x IN *)", 56, "\"<string>\" expected at row 1, column 32.\r\n\"x\" found", 1, 32},
      {"SELECT * FROM t WHERE x IN (SELECT y FROM u", 56, "\")\" expected at row 1, column 44.\r\n\"\" found", 1, 44},
      {"SELECT * FROM t WHERE x = ANY (TABLE u", 56, "\")\" expected at row 1, column 39.\r\n\"\" found", 1, 39},
      {"SELECT * FROM t ORDER a", 56, "\"BY\" expected at row 1, column 23.\r\n\"a\" found", 1, 23},
      {"INSERT INTO t (a, b) VALUES (1, 2, 3)", 150,
       syntax + "1, column 34: Die Liste der Werte enthält mehr Einträge als die Liste der Spalten", 1, 34},
      {"INSERT INTO t (a + 1) VALUES (1)", 56,
       "\"<name of table, index, column etc.>\" expected at row 1, column 21.\r\n\")\" found", 1, 21},
      {"INSERT INTO t (a) 1", 56, "\"VALUES\" expected at row 1, column 19.\r\n\"1\" found", 1, 19},
      {"INSERT INTO t (a)", 56, "\"VALUES\" expected at row 1, column 18.\r\n\"\" found", 1, 18},
      {"INSERT INTO t VALUES 1", 56, "\"(\" expected at row 1, column 22.\r\n\"1\" found", 1, 22},
      {"INSERT t VALUES (1)", 56, "\"INTO\" expected at row 1, column 8.\r\n\"t\" found", 1, 8},
      {"UPDATE t SET a + 1 = 2", 56,
       "\"<name of table, index, column etc.>\" expected at row 1, column 20.\r\n\"=\" found", 1, 20},
      {"UPDATE t a = 1", 56, "\"SET\" expected at row 1, column 10.\r\n\"a\" found", 1, 10},
      {"DELETE t", 56, "\"FROM\" expected at row 1, column 8.\r\n\"t\" found", 1, 8},
      {"CREATE VIEW v", 56, "\"TABLE\" expected at row 1, column 8.\r\n\"VIEW\" found", 1, 8},
      {"ALTER t ADD a INTEGER", 56, "\"TABLE\" expected at row 1, column 7.\r\n\"t\" found", 1, 7},
      {"CREATE TABLE t PASSWORD 'x' (a INTEGER)", 56, "\"ENCRYPTION\" expected at row 1, column 29.\r\n\"(\" found", 1,
       29},
      {"CREATE TABLE t ENCRYPTION Blowfish (a INTEGER)", 56,
       "\"PASSWORD\" expected at row 1, column 36.\r\n\"(\" found", 1, 36},
      {"CREATE TABLE t ENCRYPTION Rot13 PASSWORD 'x' (a INTEGER)", 50,
       syntax + "1, column 27: Unbekannter Bezeichner \"Rot13\"", 1, 27},
      {"CREATE TABLE t LEVEL 4.5 (a INTEGER)", 25, syntax + "1, column 22: Syntax-Fehler im Ausdruck \"4.5\"", 1, 22},
      {"CREATE TABLE t LEVEL 99999999999 (a INTEGER)", 25,
       syntax + "1, column 22: Syntax-Fehler im Ausdruck \"99999999999\"", 1, 22},
      {"CREATE TABLE t (a CHAR(1_0))", 25, syntax + "1, column 24: Syntax-Fehler im Ausdruck \"1_0\"", 1, 24},
      {"CREATE TABLE t (a CHAR)", 56, "\"(\" expected at row 1, column 23.\r\n\")\" found", 1, 23},
      {"CREATE TABLE t (a TEXT)", 56, "\"<data type>\" expected at row 1, column 19.\r\n\"TEXT\" found", 1, 19},
      {"CREATE TABLE t (a 'x')", 56, "\"<identifier>\" expected at row 1, column 19.\r\n\"x\" found", 1, 19},
      {"CREATE TABLE t (12)", 56, "\"<identifier>\" expected at row 1, column 17.\r\n\"12\" found", 1, 17},
      {"CREATE TABLE t (CONSTRAINT c a)", 56, "\"PRIMARY\" expected at row 1, column 30.\r\n\"a\" found", 1, 30},
      {"CREATE TABLE t (a AUTOINC())", 56, "\"<string>\" expected at row 1, column 27.\r\n\")\" found", 1, 27},
      {"CREATE TABLE t (a AUTOINC('x' y))", 56, "\"<number>\" expected at row 1, column 31.\r\n\"y\" found", 1, 31},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON INSERT CASCADE)", 56,
       "\"DELETE\" expected at row 1, column 60.\r\n\"INSERT\" found", 1, 60},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES p ON DELETE SET NULL)", 56,
       "\"CASCADE\" expected at row 1, column 67.\r\n\"SET\" found", 1, 67},
      {"ALTER TABLE t DROP a DROP b", 56, "\"<end of statement>\" expected at row 1, column 27.\r\n\"b\" found", 1, 27},
      {"CREATE FULLTEXTINDEX f ON t ([a b]) DICTIONARY d", 56,
       "\"<identifier>\" expected at row 1, column 30.\r\n\"a b\" found", 1, 30},
      {"CREATE FULLTEXTINDEX f ON t (a) d", 56, "\"DICTIONARY\" expected at row 1, column 33.\r\n\"d\" found", 1, 33},
      {"UPDATE INDEX t", 56, "\".\" expected at row 1, column 15.\r\n\"\" found", 1, 15},
      {"DROP VIEW v", 56, "\"TABLE\" expected at row 1, column 6.\r\n\"VIEW\" found", 1, 6},
      {"DROP INDEX t", 56, "\".\" expected at row 1, column 13.\r\n\"\" found", 1, 13},
      {"SELECT * FROM t WHERE a = 1 #", 45, syntax + "1, column 29: Die Zeichenfolge \"#\" ist hier nicht erlaubt", 1,
       29},
  };
  for (const ErrorCase& c : cases) {
    try {
      ParseAll(hvUtf8ToWide(c.text));
      // Reached if nothing was thrown, which would otherwise let the case pass without a single
      // comparison.
      ADD_FAILURE() << c.text << " parsed";
    } catch (const ESqlParser& e) {
      // All four parts are compared, so a change of wording, of the error number or of the token
      // at which a rule stops shows up separately.
      EXPECT_EQ(e.ErrorNumber, c.error) << c.text;
      EXPECT_EQ(hvWideToUtf8(e.Message()), c.message) << c.text;
      EXPECT_EQ(e.Row, c.row) << c.text;
      EXPECT_EQ(e.Column, c.column) << c.text;
    }
  }
}


// One text and the rendered statements it must split into, in the order written.
struct ScriptCase {
  std::string text;
  std::vector<std::string> sql;  // the statements' texts in order
};

// Semicolons separate statements, and one at the very end adds no empty statement. Comments and
// line breaks between statements belong to neither neighbour. The ALTER TABLE case covers the
// separator rule of its actions: the token after an action is skipped, except for a semicolon or
// the end of the text.
TEST(SqlStatementParser, SeveralStatementsInOneText) {
  const std::vector<ScriptCase> cases{
      {"SELECT * FROM t; SELECT * FROM u", {"SELECT * FROM t", "SELECT * FROM u"}},
      {"SELECT * FROM t;", {"SELECT * FROM t"}},
      {"DELETE FROM t;\n-- a comment\nINSERT INTO t VALUES (1);\r\nUPDATE t SET a = 2 /* done */;",
       {"DELETE FROM t", "INSERT INTO t VALUES (1)", "UPDATE t SET a = 2"}},
      // An ALTER TABLE action does not swallow the statement's end.
      {"ALTER TABLE t ADD a INTEGER; ALTER TABLE t DROP b; SELECT * FROM t",
       {"ALTER TABLE t ADD a INTEGER", "ALTER TABLE t DROP b", "SELECT * FROM t"}},
      {"CREATE TABLE t (a INTEGER); CREATE INDEX i ON t (a); DROP INDEX t.i; DROP TABLE t",
       {"CREATE TABLE t (a INTEGER)", "CREATE INDEX i ON t (a)", "DROP INDEX t.i", "DROP TABLE t"}},
  };
  for (const ScriptCase& c : cases) {
    std::vector<std::string> rendered;
    try {
      // Filled inside the try block but compared after it, so a text that fails to parse is
      // reported with its message and again as an empty list.
      for (const auto& statement : ParseAll(hvUtf8ToWide(c.text))) rendered.push_back(Sql(*statement));
    } catch (const ESqlParser& e) {
      ADD_FAILURE() << c.text << ": " << hvWideToUtf8(e.Message());
    }
    EXPECT_EQ(rendered, c.sql) << c.text;
  }
  // Statements read before an error stay with the caller.
  TSqlParser parser;
  // Uses the parser directly instead of ParseAll, which would lose the first statement when the
  // second one throws.
  parser.SourceText = u"SELECT * FROM t; SELECT FROM u";
  auto first = parser.ParseFirstStatement(nullptr);
  ASSERT_NE(first, nullptr);
  // Starts on the second SELECT, since the first call has consumed the semicolon. The select list
  // is missing, so the expression rule meets FROM.
  EXPECT_THROW(parser.ParseNextStatement(nullptr), EVlnSqlUnexpectedToken);
  EXPECT_EQ(Sql(*first), "SELECT * FROM t");
}

// The select block of the query's first operand. The cast to a reference throws std::bad_cast if
// that operand is a TABLE form or stands in parentheses, so a wrong text fails the test instead of
// reading a wrong object.
const TVlnSqlSelectExpression& SelectOf(const TVlnSqlQuery& q) {
  return dynamic_cast<const TVlnSqlSelectExpression&>(*q.TableExpression->Term->Primitive);
}

// Predicates joined by AND share one term. The bounds-checked access turns an empty condition into
// an exception.
const TVlnBooleanFactor& FirstPredicate(const TVlnSearchCondition& c) { return *c.Terms.at(0)->Predicates.at(0); }

// The rendered text hides part of the model, so this test looks at the objects themselves: flags,
// kinds, name lists and the shape of the join tree.
TEST(SqlStatementParser, QueriesCarryWhatTheyWrite) {
  auto count = ParseAs<TVlnSqlQuery>("SELECT COUNT(*) FROM t");
  const auto* factor =
      dynamic_cast<const TVlnSimpleFactor*>(SelectOf(*count).Elements[0]->Expression->LoneFactor());
  ASSERT_TRUE(factor && factor->Function);
  const auto& f = dynamic_cast<const TSqlStdFunction&>(*factor->Function);
  EXPECT_EQ(f.Id, SqlFunctionId::Count);
  // The asterisk of COUNT(*) is not kept as such: the function gets the constant 1 as its
  // argument, and the text COUNT(*) comes back when it is rendered.
  const auto* one = dynamic_cast<const TVlnSimpleFactor*>(f.Arguments.at(0)->LoneFactor());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->NameText, u"1");
  EXPECT_EQ(one->WrittenType, 16);

  // Quantifiers: ALL sets the flag, ANY and SOME do not; IN and EXISTS have
  // their own kinds; NOT on both sides cancels.
  const struct {
    const char* where;
    uint8_t kind;
    bool all;
    // Counts as 0 or 1 after cancelling: NOT x NOT IN gives 0, x NOT IN gives 1.
    uint8_t negated;
  } predicates[] = {
      {"x > ALL (SELECT y FROM u)", SqlPredicate::Greater, true, 0},
      {"x > any (SELECT y FROM u)", SqlPredicate::Greater, false, 0},
      {"x <> SOME (SELECT y FROM u)", SqlPredicate::NotEqual, false, 0},
      {"x HAS all (SELECT y FROM u)", SqlPredicate::Has, true, 0},
      {"NOT x NOT IN (SELECT y FROM u)", SqlPredicate::In, false, 0},
      {"x NOT IN (SELECT y FROM u)", SqlPredicate::In, false, 1},
      {"NOT EXISTS (SELECT * FROM u)", SqlPredicate::Exists, false, 1},
  };
  for (const auto& p : predicates) {
    auto q = ParseAs<TVlnSqlQuery>(std::string("SELECT * FROM t WHERE ") + p.where);
    // Cast as a pointer, so that a predicate of another class fails the assertion below with its
    // text instead of throwing.
    const auto* c = dynamic_cast<const TVlnSqlSubQueryComparison*>(&FirstPredicate(*SelectOf(*q).Where));
    ASSERT_NE(c, nullptr) << p.where;
    EXPECT_EQ(c->Kind, p.kind) << p.where;
    EXPECT_EQ(c->AllFlag, p.all) << p.where;
    EXPECT_EQ(c->Not, p.negated) << p.where;
    ASSERT_NE(c->Query, nullptr) << p.where;
    // The list quotes its names even where the statement did not.
    EXPECT_EQ(c->Query->GetTableNames(), "\"u\"") << p.where;
    // EXISTS has no operand on its left; the other predicates in this table do.
    EXPECT_EQ(c->Left == nullptr, p.kind == SqlPredicate::Exists) << p.where;
  }
  auto contains = ParseAs<TVlnSqlQuery>("SELECT * FROM t WHERE CONTAINS('a' IN k.*) AND CONTAINS(:p IN *)");
  const auto& terms = SelectOf(*contains).Where->Terms.at(0)->Predicates;
  // k.* restricts the search to the table k, while a lone asterisk leaves the table name empty.
  EXPECT_EQ(dynamic_cast<const TVlnSqlFulltextPredicate&>(*terms.at(0)).TableName, "k");
  EXPECT_EQ(dynamic_cast<const TVlnSqlFulltextPredicate&>(*terms.at(1)).TableName, "");
  EXPECT_EQ(terms.at(1)->Kind, SqlPredicate::Contains);

  // A join followed by UNION is a union of two selects.
  auto u = ParseAs<TVlnSqlQuery>("SELECT * FROM a JOIN b ON a.k = b.k UNION SELECT * FROM c");
  ASSERT_NE(u->TableExpression->Next, nullptr);
  EXPECT_TRUE(u->TableExpression->IsUnion);
  // The names come from both sides of the union and from both sides of the join, in the order
  // written.
  EXPECT_EQ(u->GetTableNames(), "\"a\",\"b\",\"c\"");
  const TVlnSqlTableReference& join = SelectOf(*u).FromList.GetItem(0);
  EXPECT_TRUE(join.IsJoin);
  EXPECT_EQ(join.JoinKind, SqlJoin::Inner);

  // Joins lean to the left.
  auto chain = ParseAs<TVlnSqlQuery>("SELECT * FROM a x LEFT JOIN b ON x.k = b.k FULL JOIN c y ON b.k = y.k");
  // The join read last is the root. The LEFT JOIN of a and b was complete before FULL JOIN was
  // seen, so it became the left operand.
  const TVlnSqlTableReference& outer = SelectOf(*chain).FromList.GetItem(0);
  EXPECT_EQ(outer.JoinKind, SqlJoin::FullOuter);
  EXPECT_EQ(outer.Left->JoinKind, SqlJoin::LeftOuter);
  EXPECT_EQ(outer.Right->TableName, "c");
  EXPECT_EQ(outer.GetTableNames(), "\"a\",\"b\",\"c\"");
  // Correlation names use the alias where there is one, so b, which has none, appears in both
  // lists under its own name.
  EXPECT_EQ(outer.GetCorrelationNames(), "\"x\",\"b\",\"y\"");
  // A table is found by its alias as well as by its name: y and c are the same table.
  EXPECT_TRUE(outer.UsesTable("y"));
  EXPECT_TRUE(outer.UsesTable("c"));
  EXPECT_FALSE(outer.UsesTable("d"));

  // A quote inside a name is doubled in the name lists and read back.
  auto quoted = ParseAs<TVlnSqlQuery>("SELECT * FROM [say \"hi\"] x, [a,b]");
  EXPECT_EQ(quoted->GetTableNames(), "\"say \"\"hi\"\"\",\"a,b\"");
  // Splitting has to undo the quoting exactly. The name a,b checks that a comma inside quotes does
  // not end a name.
  EXPECT_EQ(VlnSplitQuotedNames(quoted->GetTableNames()), (std::vector<std::string>{"say \"hi\"", "a,b"}));
  EXPECT_EQ(VlnSplitQuotedNames(quoted->GetCorrelationNames()), (std::vector<std::string>{"x", "a,b"}));

  // Swapping a left join twice restores it.
  auto swapped = std::make_unique<TVlnSqlTableReference>(*outer.Left);
  swapped->Swap();
  EXPECT_EQ(swapped->JoinKind, SqlJoin::RightOuter);
  EXPECT_EQ(swapped->Left->TableName, "b");
  swapped->Swap();
  EXPECT_EQ(hvWideToUtf8(swapped->GetSqlText()), hvWideToUtf8(outer.Left->GetSqlText()));

  auto select = ParseAs<TVlnSqlQuery>("SELECT TOP 3 a AS x.y, t.*, b FROM t ORDER BY t.a DESC ASC, 2");
  const TVlnSqlSelectExpression& s = SelectOf(*select);
  EXPECT_EQ(s.Top, 3);
  // The aliases run parallel to the elements, with an empty string where none was written.
  EXPECT_EQ(s.Aliases, (std::vector<std::string>{"x.y", "", ""}));
  EXPECT_EQ(s.Elements[1]->Qualifier, "t");
  EXPECT_FALSE(s.Elements[1]->HasExpression());
  EXPECT_EQ(select->SortSpecifications.GetItem(0).Name, "t.a");
  EXPECT_FALSE(select->SortSpecifications.GetItem(0).Ascending);
  // The minus sign marks descending. The ASC written after DESC has no effect, and the 2 is kept
  // as a column position.
  EXPECT_EQ(select->SortSpecifications.GetIndexText(), "-{t.a}, {2}");
  // The copy leaves TOP behind.
  EXPECT_EQ(dynamic_cast<TVlnSqlSelectExpression&>(*s.Clone()).Top, 0);
}

// Complete rewrites a statement in place into a simpler one of the same meaning. A block that
// merely selects everything from one table becomes a TABLE form, unless DISTINCT, TOP, a condition
// or a join gives it work to do. Parentheses around a whole query or condition vanish, while those
// around the operands of a UNION stay. INSERT, UPDATE and DELETE pass this on to their query or
// condition.
TEST(SqlStatementParser, CompletionSimplifiesTheQuery) {
  const struct {
    const char* text;
    const char* completed;
  } cases[] = {
      {"SELECT * FROM kunden k", "TABLE kunden"},
      {"SELECT DISTINCT * FROM kunden", "SELECT DISTINCT * FROM kunden"},
      {"SELECT TOP 5 * FROM kunden", "SELECT TOP 5 * FROM kunden"},
      {"SELECT * FROM kunden WHERE (a = 1)", "SELECT * FROM kunden WHERE a = 1"},
      {"SELECT * FROM a JOIN b ON a.k = b.k", "SELECT * FROM a INNER JOIN b\n\rON (a.k = b.k)"},
      {"(SELECT a FROM t UNION SELECT a FROM u)", "SELECT a FROM t UNION SELECT a FROM u"},
      {"(((SELECT * FROM t)))", "TABLE t"},
      {"(SELECT * FROM t) UNION (SELECT * FROM u)", "(TABLE t) UNION (TABLE u)"},
      {"INSERT INTO t SELECT * FROM u", "INSERT INTO t TABLE u"},
      {"DELETE FROM t WHERE ((a = 1))", "DELETE FROM t WHERE a = 1"},
      {"UPDATE t SET a = 1 WHERE (b = 2)", "UPDATE t SET a = 1 WHERE b = 2"},
  };
  for (const auto& c : cases) {
    auto statement = Parse(c.text);
    // Asserted, because the next line calls into the statement.
    ASSERT_NE(statement, nullptr) << c.text;
    statement->Complete();
    EXPECT_EQ(Sql(*statement), c.completed) << c.text;
  }
  auto q = ParseAs<TVlnSqlQuery>("SELECT * FROM kunden k");
  q->Complete();
  const auto& table = dynamic_cast<const TVlnSqlTableSimplePrimitive&>(*q->TableExpression->Term->Primitive);
  // The TABLE form does not render the alias, so it has to be checked on the object: a reference
  // to k must still find its table.
  EXPECT_EQ(table.Alias, "k");
  EXPECT_EQ(q->GetCorrelationNames(), "\"k\"");
  EXPECT_TRUE(q->TableExpression->IsSingleNamedTable());
}

// After the call the rendered columns carry table names where aliases were written, in the select
// list, the join condition, WHERE, GROUP BY, HAVING and ORDER BY. The FROM items keep their
// aliases. The qualifier kx matches no table of the query and stays as it is.
TEST(SqlStatementParser, AliasesBecomeTableNamesBeforeBinding) {
  auto q = ParseAs<TVlnSqlQuery>(
      "SELECT k.Name, k.*, COUNT(*) FROM kunden k JOIN auftrag a ON a.Kunde = k.Nr WHERE k.Nr > 5 GROUP BY k.Name "
      "HAVING MAX(a.Betrag) > 1 ORDER BY k.Name, a.Datum DESC, kx.y");
  q->ResolveSortQualifiers();
  EXPECT_EQ(Sql(*q),
            "SELECT kunden.Name, kunden.*, COUNT(*) FROM kunden k INNER JOIN auftrag a\n\rON (auftrag.Kunde = "
            "kunden.Nr) WHERE kunden.Nr > 5 GROUP BY kunden.Name HAVING MAX(auftrag.Betrag) > 1 ORDER BY "
            "kunden.Name, auftrag.Datum DESC, kx.y");
}

// The check gets the base class, since the cases cover several kinds of command, and casts to the
// one it expects.
struct DefinitionCase {
  std::string text;
  std::function<void(TVlnSqlCommand&)> check;
};

std::string FieldName(const TVlnFieldSpec& record) { return record.Name(); }

// Looks at what the commands hold and hand out, such as defaults, key definitions, column records
// and pairs of old and new names, much of which the rendered text does not show.
TEST(SqlStatementParser, DataDefinitionCarriesWhatTheTableServicesTake) {
  const std::vector<DefinitionCase> cases{
      {"CREATE TABLE t (Nr AUTOINC, Name CHAR(40) NOT NULL, Anzeige AUTOINC('[Name], [Ort]', 7) UNIQUE, "
       "Preis FLOAT DEFAULT 1.5, Farbe ENUM(rot, gruen), Zeit TIME)",
       [](TVlnSqlCommand& s) {
         // The cast throws if the statement turned out to be of another class, which ends the
         // test.
         auto& create = dynamic_cast<TVlnSqlCreateTableCommand&>(s);
         // Level and encryption method were not written, so these are the defaults of a new table.
         EXPECT_EQ(create.Level, 4);
         EXPECT_EQ(create.EncryptionMethod, 0);
         EXPECT_EQ(create.CreationValue, 1000000);
         ASSERT_EQ(create.GetColumnCount(), 6);
         // The column description records, byte for byte at their offsets.
         TVlnFieldSpec nr, name, shown, price, colour, time;
         // Columns are numbered from 1 in this call.
         create.FillColumnSpec(1, nr);
         create.FillColumnSpec(2, name);
         create.FillColumnSpec(3, shown);
         create.FillColumnSpec(4, price);
         create.FillColumnSpec(5, colour);
         create.FillColumnSpec(6, time);
         EXPECT_EQ(FieldName(nr), "Nr");
         EXPECT_EQ(ThvMemory::ReadWord(nr.bytes.data(), 556), 9);
         EXPECT_EQ(nr.TypeText(), "$1");
         // The integer at offset 560 depends on the type: here the number after AUTOINC, 1 if
         // omitted, below the length 40 of CHAR(40), 7 for the second AUTOINC, and the default
         // precisions 4 for FLOAT and 3 for TIME.
         EXPECT_EQ(ThvMemory::ReadInteger(nr.bytes.data(), 560), 1);
         // Byte 43 follows the column's null flag: 0 for a plain AUTOINC and for NOT NULL, 0x20
         // for AUTOINC with UNIQUE and for columns without a restriction.
         EXPECT_EQ(nr.bytes[43], 0);
         EXPECT_EQ(ThvMemory::ReadWord(name.bytes.data(), 556), 1);
         EXPECT_EQ(ThvMemory::ReadInteger(name.bytes.data(), 560), 40);
         EXPECT_EQ(name.bytes[43], 0);
         // The bracketed column names of the AUTOINC text appear as ${...} in the record.
         EXPECT_EQ(shown.TypeText(), "${Name}, ${Ort}");
         EXPECT_EQ(ThvMemory::ReadInteger(shown.bytes.data(), 560), 7);
         EXPECT_EQ(shown.bytes[43], 0x20);
         EXPECT_EQ(ThvMemory::ReadWord(price.bytes.data(), 556), 3);
         EXPECT_EQ(ThvMemory::ReadInteger(price.bytes.data(), 560), 4);
         EXPECT_EQ(price.bytes[43], 0x20);
         EXPECT_EQ(price.CalculationText(), "1.5");
         EXPECT_EQ(colour.TypeText(), "rot,gruen");
         EXPECT_EQ(ThvMemory::ReadInteger(time.bytes.data(), 560), 3);
       }},
      {"CREATE TABLE [Lange Namen] LEVEL 7 ENCRYPTION Rijndael PASSWORD 'pw' LANGUAGE 'DE' (a INTEGER, "
       "CONSTRAINT pk PRIMARY KEY (a), UNIQUE (a, b), FOREIGN KEY (b, c) REFERENCES p (x, y) ON DELETE CASCADE, "
       "CONSTRAINT ck CHECK (a > 0))",
       [](TVlnSqlCommand& s) {
         auto& create = dynamic_cast<TVlnSqlCreateTableCommand&>(s);
         EXPECT_EQ(create.TableName, "Lange Namen");
         EXPECT_EQ(create.Level, 7);
         // Rijndael is accepted as another name for AES.
         EXPECT_EQ(create.EncryptionMethod, SqlEncryption::Aes);
         EXPECT_EQ(create.Password, u"pw");
         EXPECT_EQ(create.Language, u"DE");
         // Primary and unique keys share one list in the order written, so their kind, 1 or 0, has
         // to tell them apart.
         ASSERT_EQ(create.CandidateKeys.GetCount(), 2);
         auto* pk = dynamic_cast<TVlnCandidateKeyDef*>(create.CandidateKeys.GetDef(0));
         auto* uk = dynamic_cast<TVlnCandidateKeyDef*>(create.CandidateKeys.GetDef(1));
         EXPECT_EQ(pk->Name(), "pk");
         EXPECT_EQ(pk->Kind(), 1);
         EXPECT_EQ(uk->Kind(), 0);
         // The key may name a column that the statement does not define, such as b here: parsing
         // does not compare the two.
         EXPECT_EQ(uk->FieldNames(), (std::vector<std::string>{"a", "b"}));
         ASSERT_EQ(create.ForeignKeys.GetCount(), 1);
         auto* fk = dynamic_cast<TVlnForeignKeyDef*>(create.ForeignKeys.GetDef(0));
         EXPECT_EQ(fk->Fields(), (std::vector<std::string>{"b", "c"}));
         EXPECT_EQ(fk->ParentTable(), "p");
         EXPECT_EQ(fk->ParentFields(), (std::vector<std::string>{"x", "y"}));
         EXPECT_EQ(fk->DeleteAction(), TVlnForeignKeyDef::Cascade);
         // Without an ON UPDATE clause the action is NoAction, the same as if it had been written
         // out; that is why rendering leaves NO ACTION away.
         EXPECT_EQ(fk->UpdateAction(), TVlnForeignKeyDef::NoAction);
         ASSERT_EQ(create.GetCheckCount(), 1);
         EXPECT_EQ(create.Checks[0]->Name, "ck");
         // The password never shows in the statement's text.
         EXPECT_EQ(Sql(create).find("pw"), std::string::npos);
       }},
      {"ALTER TABLE t ADD x INTEGER, DROP y, RENAME z TO w, MODIFY Preis FLOAT(2), DROP CONSTRAINT c",
       [](TVlnSqlCommand& s) {
         auto& alter = dynamic_cast<TVlnSqlAlterTableCommand&>(s);
         // Unlike CREATE TABLE, where the default is 4, an omitted LEVEL is 0 here.
         EXPECT_EQ(alter.Level, 0);
         EXPECT_EQ(alter.EncryptionMethod, SqlEncryption::None);
         // Four column changes from five actions, as the dropped constraint is counted in a list
         // of its own.
         ASSERT_EQ(alter.GetColumnChangeCount(), 4);
         // An empty old name marks an added column, and further down an empty new name marks a
         // dropped one.
         EXPECT_EQ(alter.GetOldColumnName(0), "");
         EXPECT_EQ(alter.GetNewColumnName(0), "x");
         EXPECT_EQ(alter.GetNewColumnType(0), 1);
         EXPECT_EQ(alter.GetOldColumnName(1), "y");
         EXPECT_EQ(alter.GetNewColumnName(1), "");
         EXPECT_EQ(alter.GetOldColumnName(2), "z");
         EXPECT_EQ(alter.GetNewColumnName(2), "w");
         // Type 0 marks a change of name alone.
         EXPECT_EQ(alter.GetNewColumnType(2), 0);
         EXPECT_EQ(alter.GetOldColumnName(3), "Preis");
         // MODIFY stores the same name on both sides, which keeps it apart from ADD and RENAME.
         EXPECT_EQ(alter.GetNewColumnName(3), "Preis");
         TVlnFieldSpec record;
         alter.FillColumnSpec(3, record);
         EXPECT_EQ(ThvMemory::ReadInteger(record.bytes.data(), 560), 2);
         EXPECT_EQ(alter.GetDroppedConstraintCount(), 1);
         EXPECT_EQ(alter.GetDroppedConstraint(0), "c");
       }},
      {"ALTER TABLE t DROP a, DROP b",
       [](TVlnSqlCommand& s) {
         // The second DROP must survive the separator handling: the comma after the first action
         // is skipped and DROP is then read as the next action.
         EXPECT_EQ(dynamic_cast<TVlnSqlAlterTableCommand&>(s).GetColumnChangeCount(), 2);
       }},
      {"CREATE INDEX i ON t (Name, Datum DESC)",
       [](TVlnSqlCommand& s) {
         auto& index = dynamic_cast<TVlnSqlCreateIndexCommand&>(s);
         // Column names stand in braces, with a minus in front of a descending one.
         EXPECT_EQ(index.GetIndexDefinition(), "{Name},-{Datum}");
         EXPECT_FALSE(index.Unique);
         EXPECT_EQ(index.TableName, "t");
         EXPECT_EQ(index.IndexName, "i");
       }},
      {"CREATE FULLTEXTINDEX f ON t (a, b) DICTIONARY d UPDATE",
       [](TVlnSqlCommand& s) {
         auto& index = dynamic_cast<TVlnSqlCreateFulltextIndexCommand&>(s);
         EXPECT_EQ(index.Columns, (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(index.Dictionary, "d");
         EXPECT_FALSE(index.CreateFlag);
         EXPECT_TRUE(index.UpdateFlag);
       }},
      {"UPDATE INDEX t.*",
       [](TVlnSqlCommand& s) {
         auto& update = dynamic_cast<TVlnSqlUpdateIndexCommand&>(s);
         EXPECT_EQ(update.IndexName, "*");
         EXPECT_FALSE(update.IsFulltext);
       }},
      {"DROP TABLE t", [](TVlnSqlCommand& s) { EXPECT_FALSE(dynamic_cast<TVlnSqlDropCommand&>(s).HasIndexName()); }},
      {"DROP FULLTEXTINDEX t.i",
       [](TVlnSqlCommand& s) {
         auto& drop = dynamic_cast<TVlnSqlDropCommand&>(s);
         // An index name is what separates DROP INDEX from DROP TABLE, as both use the same
         // command.
         EXPECT_TRUE(drop.HasIndexName());
         EXPECT_EQ(drop.IndexName, "i");
         EXPECT_EQ(drop.TableName, "t");
       }},
      {"INSERT INTO t (a, b) VALUES (1)",
       [](TVlnSqlCommand& s) {
         auto& insert = dynamic_cast<TVlnSqlInsertCommand&>(s);
         EXPECT_EQ(insert.GetColumnCount(), 2);
         // Fewer values than columns are accepted, so the two counts may differ and code that
         // pairs them must not assume otherwise.
         EXPECT_EQ(insert.GetValueCount(), 1);
         EXPECT_EQ(insert.GetColumnName(1), u"b");
       }},
      {"INSERT INTO t SELECT * FROM u",
       [](TVlnSqlCommand& s) {
         auto& insert = dynamic_cast<TVlnSqlInsertCommand&>(s);
         EXPECT_EQ(insert.GetColumnCount(), 0);
         // The target table comes first, followed by the tables of the query.
         EXPECT_EQ(insert.GetTableNames(), "\"t\",\"u\"");
       }},
  };
  for (const DefinitionCase& c : cases) {
    // Puts the statement's text into the failures raised inside the check functions, which do not
    // know it.
    SCOPED_TRACE(c.text);
    auto statement = Parse(c.text);
    ASSERT_NE(statement, nullptr);
    c.check(*statement);
  }
  EXPECT_EQ(VlnSqlEncryptionCode(u"fast"), 3);
  EXPECT_EQ(VlnSqlEncryptionCode(u"Protection"), 2);
  // A negative code is what the option rule turns into error 50 for an unknown method.
  EXPECT_EQ(VlnSqlEncryptionCode(u"Rot13"), -1);
}

// Replays the stored inputs of the fuzz target as an ordinary test, naming the input that fails.
TEST(SqlStatementFuzz, TheCorpusParsesOrFailsCleanly) {
  const std::vector<FuzzInput> inputs = ReadFuzzCorpus("fuzz_sql_statement");
  for (const FuzzInput& input : inputs)
    EXPECT_TRUE(sql_statement_fuzzing::RunOne(input.bytes.data(), input.bytes.size())) << input.name;
  // Without a lower bound, a corpus that was not found or is empty would pass without testing
  // anything.
  EXPECT_GE(inputs.size(), 10u);
}

// Builds texts from fragments of the dialect, so that far more of them get past the first token
// than random characters would. RunOne has to hold for accepted and refused texts alike.
TEST(SqlStatementFuzz, RandomTokenTextsSurviveTheirOwnSqlText) {
  // Some entries are whole phrases or open a parenthesis, which makes longer statement forms
  // likely within a few draws.
  const char* const tokens[] = {
      "SELECT", "*", "a", "b", "t.a", "t.*", "[x y]", "'s'", "1", "2.5", ":p", "FROM", "t", "u", "k", "AS", ",", "(",
      ")", "WHERE", "=", ">", "AND", "OR", "NOT", "IN", "EXISTS", "ALL", "ANY", "JOIN", "LEFT", "OUTER", "ON",
      "UNION", "EXCEPT", "INTERSECT", "CORRESPONDING", "BY", "ORDER", "DESC", "GROUP", "HAVING", "TOP", "DISTINCT",
      "TABLE", ";", "INSERT INTO t", "VALUES", "UPDATE", "SET", "DELETE", "CREATE", "INDEX", "ALTER TABLE t", "ADD",
      "DROP", "RENAME", "TO", "INTEGER", "CHAR(3)", "NOT NULL", "DEFAULT", "CONSTRAINT", "CHECK", "PRIMARY KEY",
      "UNIQUE", "CONTAINS(", "COUNT(*)", "LEVEL 5", "AUTOINC", "ENUM(", "FULLTEXTINDEX", "DICTIONARY", ".",
  };
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(33);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // n starts between 0 and 13 and the loop includes 0, so a text has 1 to 14 fragments.
    for (int n = static_cast<int>(rng() % 14); n >= 0; --n) text += std::string(" ") + tokens[rng() % std::size(tokens)];
    // Stops at the first failing text, since thousands of follow-up reports would hide it.
    ASSERT_TRUE(sql_statement_fuzzing::RunOne(reinterpret_cast<const uint8_t*>(text.data()), text.size())) << text;
    try {
      ParseAll(hvUtf8ToWide(text));
      ++parsed;
    } catch (const ESqlParser&) {
    }
  }
  // Most random texts are refused. This low bound guards against a change after which they are all
  // refused and the test checks little.
  EXPECT_GT(parsed, 20) << "the texts reach the statement rules";
}

// Error 60 is the nesting bound, and each way of recursing is driven past it: sub-queries in
// conditions, parentheses around queries and around FROM items, and chains of UNION, which nest
// without a parenthesis. The moderate depths of 20 sub-queries and 30 parentheses must still
// parse, so the bound cannot be lowered at will. With 24 open parentheses the depth is allowed and
// the missing token is reported as 56.
TEST(SqlStatementParser, DeepNestingEndsInAResultOrAnError) {
  auto repeat = [](const std::string& part, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += part;
    return text;
  };
  const struct {
    std::string text;
    int error;  // 0: parses
  } cases[] = {
      {"SELECT * FROM t WHERE " + repeat("x IN (SELECT y FROM t WHERE ", 20) + "a = 1" + repeat(")", 20), 0},
      {"SELECT * FROM t WHERE " + repeat("x IN (SELECT y FROM t WHERE ", 400) + "a = 1" + repeat(")", 400), 60},
      {repeat("(", 30) + "TABLE t" + repeat(")", 30), 0},
      {repeat("(", 1000) + "TABLE t" + repeat(")", 1000), 60},
      {"SELECT * FROM " + repeat("(", 1000) + "t" + repeat(")", 1000), 60},
      {"SELECT * FROM t WHERE " + repeat("(", 24) + "a", 56},
      {"SELECT * FROM t WHERE EXISTS (" + repeat("SELECT * FROM t WHERE EXISTS (", 300), 60},
      {repeat("SELECT a FROM t UNION ", 500) + "TABLE t", 60},
  };
  // The text of 300 open EXISTS is also incomplete, but the bound is met before its end, so 60 is
  // expected and not 56.
  for (const auto& c : cases) {
    // Stays 0 if nothing is thrown, which matches the value for texts that parse.
    int error = 0;
    try {
      ParseAll(hvUtf8ToWide(c.text));
    } catch (const ESqlParser& e) {
      error = e.ErrorNumber;
    }
    // The texts run to thousands of characters, so a failure shows their beginning alone.
    EXPECT_EQ(error, c.error) << c.text.substr(0, 80);
  }
}

}  // namespace
