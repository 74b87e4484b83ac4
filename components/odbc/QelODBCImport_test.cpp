// The ODBC import over unixODBC with a real data source: an SQLite file
// served by the SQLite ODBC driver through a test odbc.ini (ODBCINI and
// ODBCSYSINI point into the test's folder).  What arrives in the engine
// table is compared with the rows Python's sqlite3 module reads from the
// same file.
#include "components/odbc/QelODBCImport.h"

#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>
#include <sqlite3.h>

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
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

using VlnDataSet::TVlnTable;

class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string SqliteDriver() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/odbc/libsqlite3odbc.so"})
    if (std::filesystem::exists(path)) return path;
  return std::string();
}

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
#if defined(__SANITIZE_ADDRESS__)
  // The driver manager reads its configuration files into blocks it keeps
  // for the process and the driver is unloaded with them still taken; they
  // are not ours to free.  The leak check leaves out what this thread takes
  // while a case runs; our own ownership is checked by the data-set and
  // batch-move tests, which run the same code paths over other sources.
  ODBCImportTest() { __lsan_disable(); }
  ~ODBCImportTest() override { __lsan_enable(); }
#endif
  void SetUp() override {
    EngineDataSetTest::SetUp();
    driver = SqliteDriver();
    ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (libsqliteodbc, scripts/setup) is missing";
    source = (dir.Path() / "quelle.db").string();
    Exec("CREATE TABLE artikel (nr INTEGER, name TEXT, preis REAL);"
         "INSERT INTO artikel VALUES (1, 'Schraube', 0.25);"
         "INSERT INTO artikel VALUES (2, 'Grüße aus Köln', 12.5);"
         "INSERT INTO artikel VALUES (3, NULL, NULL);"
         "INSERT INTO artikel VALUES (4, 'Mutter; DROP TABLE x', -3.75);"
         "INSERT INTO artikel VALUES (-7, '', 1e10);");
    // The driver stays loaded to the end of the process (DontDLClose), so
    // that what the driver keeps for the process is still named for the
    // leak check's suppressions.
    // Unloaded, the driver would leave its process-long blocks unnamed for
    // the leak check: loading it once more, for good, keeps it mapped.
    ::dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
    std::ofstream(dir.Path() / "odbc.ini") << "[Lager]\nDriver=SQLiteTest\nDatabase=" << source << "\n";
    std::ofstream(dir.Path() / "odbcinst.ini") << "[SQLiteTest]\nDriver=" << driver << "\nDontDLClose=1\n";
  }

  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  // The rows of the query as Python's sqlite3 reads them, fields by tabs,
  // NULL as "None".
  std::vector<std::string> PythonRows(const std::string& query) {
    const std::filesystem::path script = dir.Path() / "rows.py";
    std::ofstream(script) << "import sqlite3, sys\n"
                             "for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
                             "    print('\\t'.join(repr(v) if isinstance(v, float) else str(v) for v in row))\n";
    const std::filesystem::path out = dir.Path() / "rows.txt";
    const std::string command = "python3 '" + script.string() + "' '" + source + "' \"" + query + "\" > '" +
                                out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    return Lines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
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
  std::string driver, source;
  EnvGuard ini{"ODBCINI", (dir.Path() / "odbc.ini").string()};
  EnvGuard sysIni{"ODBCSYSINI", dir.Path().string()};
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
