// A real ODBC data source for tests: an SQLite file served by the SQLite
// ODBC driver (libsqliteodbc) through an odbc.ini and odbcinst.ini of the
// test's own folder, which ODBCINI and ODBCSYSINI point to while the object
// lives.  The file is made and filled through the sqlite3 library.
#pragma once

#include <dlfcn.h>
#include <sqlite3.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/testsupport/ScopedEnv.h"

class SqliteOdbcSource {
 public:
  // The data source `dsn` on folder/<file>, its driver named "SQLiteTest".
  SqliteOdbcSource(const std::filesystem::path& folder, const std::string& dsn, const std::string& file = "quelle.db")
      : file_((folder / file).string()),
        ini_("ODBCINI", (folder / "odbc.ini").string()),
        sysIni_("ODBCSYSINI", folder.string()) {
#if defined(__SANITIZE_ADDRESS__)
    // The driver manager reads its configuration files into blocks it keeps
    // for the process and the driver is unloaded with them still taken;
    // they are not ours to free.  Our own ownership is checked by the tests
    // that run the same code paths over other sources.
    __lsan_disable();
#endif
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
      if (std::filesystem::exists(path)) driver_ = path;
    if (driver_.empty()) return;
    // Unloaded, the driver would leave its process-long blocks unnamed for
    // the leak check: loading it once more, for good, keeps it mapped.
    ::dlopen(driver_.c_str(), RTLD_NOW | RTLD_NODELETE);
    std::ofstream(folder / "odbc.ini") << "[" << dsn << "]\nDriver=SQLiteTest\nDatabase=" << file_ << "\n";
    std::ofstream(folder / "odbcinst.ini") << "[SQLiteTest]\nDriver=" << driver_ << "\nDontDLClose=1\n";
  }
  ~SqliteOdbcSource() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  SqliteOdbcSource(const SqliteOdbcSource&) = delete;
  SqliteOdbcSource& operator=(const SqliteOdbcSource&) = delete;

  // Empty when the driver is not installed (scripts/setup installs it).
  const std::string& Driver() const { return driver_; }
  const std::string& File() const { return file_; }

  // Runs the statements on the file; the error's text, empty on success.
  std::string Exec(const std::string& sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) {
      sqlite3_close(db);
      return "cannot open " + file_;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = rc == SQLITE_OK ? std::string() : (error != nullptr ? error : "sqlite3_exec failed");
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
  }

 private:
  std::string file_;
  std::string driver_;
  ScopedEnv ini_;
  ScopedEnv sysIni_;
};
