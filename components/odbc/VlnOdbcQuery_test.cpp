// The ODBC catalog over a real data source (an SQLite file through the
// SQLite ODBC driver): the data sources the driver manager lists, the
// tables and a table's columns, checked against what the sqlite3 library
// made; and a query whose result repeats a column name.
#include "components/odbc/VlnOdbcQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/odbc/testsupport/SqliteOdbcSource.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

using Names = std::vector<std::string>;

class OdbcCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(odbc.Driver().empty()) << "the SQLite ODBC driver (libsqliteodbc, scripts/setup) is missing";
    // "a_b" and "axb": the driver takes a table name as a pattern in which
    // "_" matches any character.
    ASSERT_EQ(odbc.Exec("CREATE TABLE artikel (nr INTEGER, name TEXT, preis REAL);"
                        "CREATE TABLE \"Grüße\" (\"Straße\" TEXT, ort TEXT);"
                        "CREATE TABLE a_b (eins INTEGER);"
                        "CREATE TABLE axb (zwei INTEGER, drei INTEGER);"
                        "CREATE VIEW teuer AS SELECT nr FROM artikel WHERE preis > 10;"),
              "");
    connection.Open("Lager", "", "");
  }

  static Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  SqliteOdbcSource odbc{dir.Path(), "Lager", "lager.db"};
  TVlnOdbcConnection connection;
};

TEST_F(OdbcCatalogTest, TheDriverManagerListsTheTestsSource) {
  const std::vector<TVlnOdbcDataSource> sources = TVlnOdbcConnection::DataSources();
  const auto found = std::find_if(sources.begin(), sources.end(),
                                  [](const TVlnOdbcDataSource& source) { return source.name == "Lager"; });
  ASSERT_NE(found, sources.end());
  EXPECT_EQ(found->description, "SQLiteTest") << "the driver's name";
}

TEST_F(OdbcCatalogTest, TablesAndViewsAreListed) {
  EXPECT_EQ(Sorted(connection.Tables(false)), Sorted({"artikel", "Grüße", "a_b", "axb", "teuer"}));
  const Names all = connection.Tables(true);
  for (const char* name : {"artikel", "Grüße", "a_b", "axb", "teuer"})
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
}

TEST_F(OdbcCatalogTest, ColumnsAreTheTablesOwnInTheirOrder) {
  const struct {
    const char* table;
    Names columns;
  } cases[] = {
      {"artikel", {"nr", "name", "preis"}},
      {"Grüße", {"Straße", "ort"}},
      {"a_b", {"eins"}},  // not axb's columns too
      {"axb", {"zwei", "drei"}},
      {"teuer", {"nr"}},
      {"fehlt", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(connection.Columns(c.table), c.columns) << c.table;
}

// Each field reads its own column, also where the result repeats a name.
TEST_F(OdbcCatalogTest, AQueryRepeatingANameKeepsEveryColumn) {
  ASSERT_EQ(odbc.Exec("INSERT INTO artikel VALUES (1, 'Schraube', 0.25);"
                      "INSERT INTO a_b VALUES (42);"),
            "");
  TVlnOdbcQuery query;
  query.SetConnection(&connection);
  query.SetSQL(
      "SELECT nr, name, nr + 10 AS nr, eins AS NR, nr_1 FROM artikel, "
      "(SELECT eins, 'x' AS nr_1 FROM a_b)");
  query.Open();
  Names names, values;
  for (int i = 0; i < query.FieldCount(); ++i) {
    names.push_back(query.Fields()[i]->FieldName());
    values.push_back(query.Fields()[i]->AsString());
  }
  EXPECT_EQ(names, (Names{"nr", "name", "nr_1", "NR_2", "nr_1_1"}));
  EXPECT_EQ(values, (Names{"1", "Schraube", "11", "42", "x"}));
  EXPECT_EQ(query.FieldByName("nr_1")->AsString(), "11");
}

// The number of rows a query gives on the file, read through the sqlite3
// library past the driver; -1 when the query fails.
int64_t CountOnFile(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

// A statement that gives no rows is refused before it runs: the source is
// left as it was.
TEST_F(OdbcCatalogTest, AStatementThatIsNoQueryIsRefusedBeforeItRuns) {
  ASSERT_EQ(odbc.Exec("INSERT INTO artikel VALUES (1, 'Schraube', 0.25);"
                      "INSERT INTO artikel VALUES (2, 'Mutter', 12.5);"),
            "");
  for (const char* statement :
       {"DELETE FROM artikel", "UPDATE artikel SET preis = 0", "INSERT INTO artikel VALUES (3, 'Nagel', 1)",
        "DROP TABLE artikel", "CREATE TABLE neu (x INTEGER)"}) {
    TVlnOdbcQuery query;
    query.SetConnection(&connection);
    query.SetSQL(statement);
    try {
      query.Open();
      ADD_FAILURE() << statement << ": no error";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Die Abfrage liefert keine Datensätze") << statement;
    }
    EXPECT_FALSE(query.Active()) << statement;
    EXPECT_EQ(CountOnFile(odbc.File(), "SELECT count(*) FROM artikel"), 2) << statement;
    EXPECT_EQ(CountOnFile(odbc.File(), "SELECT count(*) FROM artikel WHERE preis = 0"), 0) << statement;
    EXPECT_EQ(CountOnFile(odbc.File(), "SELECT count(*) FROM sqlite_master WHERE name = 'neu'"), 0) << statement;
  }
}

// A statement that gives rows and also writes runs without changing the
// source: whatever it reports, the source's rows stay as they were, and
// the connection still reads (and takes a plain query) afterwards.
TEST_F(OdbcCatalogTest, AStatementThatGivesRowsAndWritesLeavesTheSourceAsItWas) {
  ASSERT_EQ(odbc.Exec("INSERT INTO artikel VALUES (1, 'Schraube', 0.25);"
                      "INSERT INTO artikel VALUES (2, 'Mutter', 12.5);"),
            "");
  for (const char* statement : {"DELETE FROM artikel RETURNING nr", "UPDATE artikel SET preis = 0 RETURNING nr",
                                "INSERT INTO artikel VALUES (3, 'Nagel', 1) RETURNING nr",
                                "WITH alle AS (SELECT nr FROM artikel) DELETE FROM artikel "
                                "WHERE nr IN (SELECT nr FROM alle) RETURNING name"}) {
    TVlnOdbcQuery query;
    query.SetConnection(&connection);
    query.SetSQL(statement);
    try {
      query.Open();
    } catch (const EDatabaseError&) {
      // Refused by the source is as good: it changed nothing.
    }
    query.Close();
    EXPECT_EQ(CountOnFile(odbc.File(), "SELECT count(*) FROM artikel"), 2) << statement;
    EXPECT_EQ(CountOnFile(odbc.File(), "SELECT count(*) FROM artikel WHERE preis = 0"), 0) << statement;
    EXPECT_EQ(connection.Columns("artikel"), (Names{"nr", "name", "preis"})) << statement;
  }
  TVlnOdbcQuery query;
  query.SetConnection(&connection);
  query.SetSQL("SELECT nr, name FROM artikel ORDER BY nr");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(query.FieldByName("name")->AsString(), "Schraube");
  query.Close();
  // Whatever the source statement left open is ended: the file takes a
  // writer at once.
  EXPECT_EQ(odbc.Exec("INSERT INTO artikel VALUES (4, 'Dübel', 0.1);"), "");
}

TEST_F(OdbcCatalogTest, WithoutAConnectionTheCatalogSaysSo) {
  connection.Close();
  for (const auto& read :
       std::vector<std::function<void()>>{[&] { connection.Tables(false); }, [&] { connection.Columns("artikel"); }}) {
    try {
      read();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Keine Verbindung zur ODBC-Datenquelle");
    }
  }
}

}  // namespace
