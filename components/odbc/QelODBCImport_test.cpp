// The ODBC import over unixODBC with a real data source: an SQLite file
// served by the SQLite ODBC driver through a test odbc.ini (ODBCINI and
// ODBCSYSINI point into the test's folder).  What arrives in the engine
// table is compared with the rows Python's sqlite3 module reads from the
// same file.
#include "components/odbc/QelODBCImport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/batchmove/VlnBatchMove.h"
#include "components/odbc/VlnOdbcQuery.h"
#include "components/odbc/testsupport/SqliteOdbcSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

using VlnDataSet::TVlnTable;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

class ODBCImportTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    ASSERT_FALSE(odbc.Driver().empty()) << "the SQLite ODBC driver (libsqliteodbc, scripts/setup) is missing";
    source = odbc.File();
    Exec(
        "CREATE TABLE artikel (nr INTEGER, name TEXT, preis REAL);"
        "INSERT INTO artikel VALUES (1, 'Schraube', 0.25);"
        "INSERT INTO artikel VALUES (2, 'Grüße aus Köln', 12.5);"
        "INSERT INTO artikel VALUES (3, NULL, NULL);"
        "INSERT INTO artikel VALUES (4, 'Mutter; DROP TABLE x', -3.75);"
        "INSERT INTO artikel VALUES (-7, '', 1e10);");
  }

  void Exec(const std::string& sql) { ASSERT_EQ(odbc.Exec(sql), ""); }

  // The rows of the query as Python's sqlite3 reads them, fields by tabs,
  // NULL as "None".
  std::vector<std::string> PythonRows(const std::string& query) {
    const std::string python = PythonWithModules("sqlite3");
    EXPECT_FALSE(python.empty()) << "python3 with sqlite3 is missing (scripts/setup installs it)";
    const char* const script =
        "import sqlite3, sys\n"
        "for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
        "    print('\\t'.join(repr(v) if isinstance(v, float) else str(v) for v in row))\n";
    std::string out;
    EXPECT_EQ(RunPythonScript(python, (dir.Path() / "rows.py").string(), script, {source, query}, out), 0) << out;
    return Lines(out);
  }

  // Artikel(Nr integer, Name string 40, Preis float) in the engine.
  std::unique_ptr<TVlnTable> Target() {
    auto table = std::make_unique<TVlnTable>();
    table->SetName("Artikel");
    table->SetDatabaseName("Db");
    table->SetTableName("Artikel");
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 40);
    table->FieldDefsVln().Add("Preis", dtFloat, false, 0);
    table->CreateTable();
    table->Open();
    return table;
  }

  // The target's rows in the Python form.
  static std::vector<std::string> TableRows(TDataSet& data) {
    std::vector<std::string> rows;
    for (data.First(); !data.Eof(); data.Next()) {
      std::string row;
      for (int i = 0; i < data.FieldCount(); ++i) {
        TField& f = *data.Fields()[i];
        std::string value;
        if (f.IsNull())
          value = "None";
        else if (i == 2) {
          char buffer[64];
          std::snprintf(buffer, sizeof buffer, "%.17g", f.AsFloat());
          value = buffer;
        } else
          value = f.AsString();
        row += (i > 0 ? "\t" : "") + value;
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Python's repr of the floats, read back as numbers in the same form.
  static std::vector<std::string> Normalised(std::vector<std::string> rows) {
    for (std::string& row : rows) {
      std::vector<std::string> fields = Split(row);
      if (fields.size() == 3 && fields[2] != "None") {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", std::strtod(fields[2].c_str(), nullptr));
        fields[2] = buffer;
      }
      row = fields[0] + "\t" + fields[1] + "\t" + fields[2];
    }
    return rows;
  }

  TempDir dir;
  SqliteOdbcSource odbc{dir.Path(), "Lager"};
  std::string source;
};

TEST_F(ODBCImportTest, AppendsTheQueryRowsAsSQLiteHasThem) {
  const std::string query = "SELECT nr, name, preis FROM artikel ORDER BY nr";
  auto target = Target();
  TQelODBCImport import;
  import.SetTarget(target.get());
  import.Connect("Lager", "", "");
  import.SetSQL(query);
  EXPECT_FALSE(import.Query().CanModify());
  EXPECT_EQ(import.Query().RecordCount(), 5);
  import.Execute();
  EXPECT_EQ(import.BatchMove().MovedCount, 5);
  const std::vector<std::string> expected = Normalised(PythonRows(query));
  ASSERT_EQ(expected.size(), 5u);
  // NULL stays NULL and an empty text stays empty.
  EXPECT_EQ(TableRows(*target), expected);
  // Appended again: the rows follow the first ones.
  import.SetSQL("SELECT nr, name, preis FROM artikel WHERE nr = 2");
  import.Execute();
  EXPECT_EQ(target->RecordCount(), 6);
}

TEST_F(ODBCImportTest, AQueryWithoutRowsAppendsNothing) {
  auto target = Target();
  TQelODBCImport import;
  import.SetTarget(target.get());
  import.Connect("Lager", "", "");
  import.SetSQL("SELECT nr, name, preis FROM artikel WHERE nr > 100");
  import.Execute();
  EXPECT_EQ(import.BatchMove().MovedCount, 0);
  EXPECT_EQ(target->RecordCount(), 0);
}

TEST_F(ODBCImportTest, FailuresRaiseAndMoveNothing) {
  auto target = Target();
  struct Case {
    const char* what;
    std::string source, query;
    std::string message;  // part of the error's message
  };
  const std::vector<Case> cases = {
      {"a table the source does not have", "Lager", "SELECT * FROM fehlt", "fehlt"},
      {"a statement that is no query", "Lager", "UPDATE artikel SET nr = nr", "keine"},
      {"no such data source", "Keine", "SELECT 1", "Keine"},
      // The source's name is one argument: what follows a ";" names no
      // other database.
      {"a name that tries to add settings", "Lager;Database=/tmp/anders.db", "SELECT 1", "Lager;"},
  };
  for (const Case& c : cases) {
    TQelODBCImport import;
    import.SetTarget(target.get());
    try {
      import.Connect(c.source, "ich", "geheim;PWD=x");
      import.SetSQL(c.query);
      import.Execute();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(message.find("geheim"), std::string::npos) << c.what << ": " << message;
    }
    EXPECT_EQ(target->RecordCount(), 0) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/anders.db"));
}

}  // namespace
