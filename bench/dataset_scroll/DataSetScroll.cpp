// Scrolling a table and reading every field of every row three ways: through
// the engine data set (a ring of 50 buffers, values decoded per field read),
// through the flat engine interface (move by one, get the record, decode
// the fields with the engine's readers) and through SQLite stepping a
// "SELECT *" over the same rows.  Prints the times and the ratios.
//
// Usage: dataset_scroll [rows] (default 1,000,000).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/flat_support/BenchRows.h"
#include "components/base/DataSource.h"
#include "components/database/VlnDatabase.h"
#include "components/dataset/VlnDataSet.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/hvCodePage.h"

namespace {

using BenchRows::Seconds;

// Opens its cursor on a relation that is already open instead of opening a table by name. It keeps
// only the relation's handle and never closes the relation.
class TableDataSet : public TVlnDataSet {
 public:
  explicit TableDataSet(int32_t relation) : relation_(relation) {}
  // Closing happens here because, once this destructor has finished, virtual calls no longer reach
  // the overrides of this class.
  ~TableDataSet() override {
    BeginDestroy();
    if (Active()) Close();
  }

 protected:
  // A cursor that already exists is kept, so a repeated call does not open a second one. The
  // database is connected before the cursor is asked for.
  void OpenEngineCursor() override {
    if (CursorHandle() > 0) return;
    ConnectDatabase();
    SetCursorHandle(VlnOpenCursor(relation_, "bench"));
  }

 private:
  int32_t relation_;
};

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  // mkdtemp replaces the six X characters in place, so this must be a writable array, and the path
  // is copied only after the call.
  char pattern[] = "/tmp/vln_dataset_scroll_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string path = folder + "/db";

  VlnStartEngineInterface();
  BenchRows::CreateDatabase(path);
  TVlnDatabase database;
  database.SetDatabaseName("Bench");
  database.SetLocation(path);
  database.SetConnected(true);
  const int32_t session = database.SessionHandle();
  if (!BenchRows::CreateTable(session, false)) return 2;
  const std::u16string rowsName = u"Rows";
  // Both the data set and the flat cursor below read through this one relation handle; zero or
  // less means that opening failed.
  const int32_t relation = database.OpenTableWithLinks(rowsName, u"", 15, 0);
  if (relation <= 0) return 3;
  BenchRows::Fill(session, relation, rows);

  // The data set.
  TableDataSet data(relation);
  data.SetDatabaseName("Bench");
  // No control is attached: the link only gives the data set its buffer count. Declared after the
  // data set, the source and the link are destroyed before it.
  TDataSource source;
  TDataLink link;
  link.SetBufferCount(50);
  link.SetDataSource(&source);
  source.SetDataSet(&data);
  data.Open();
  // The fields are looked up once, outside the timed loop, so finding them by name does not count.
  TField* name = data.FieldByName("Name");
  TField* age = data.FieldByName("Age");
  int64_t dataSetSum = 0, flatSum = 0, sqliteSum = 0;
  int32_t dataSetRows = 0, flatRows = 0, sqliteRows = 0;
  const double dataSet = Seconds([&] {
    for (data.First(); !data.Eof(); data.Next()) {
      // Each row adds the length of its name and its age, so a name of 7 characters with age 30
      // adds 37. The other two loops build their sums likewise, for comparison in the output.
      dataSetSum += static_cast<int64_t>(name->Value().Str.size()) + age->AsInteger();
      ++dataSetRows;
    }
  });

  // The flat interface with the engine's field readers.
  const int32_t cursor = VlnOpenCursor(relation, "flat");
  const int32_t size = VlnGetRecordSize(cursor);
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  // Engine columns count from 1, so info[0] describes column 1. Fetching the descriptions here
  // keeps that work out of the timed loop.
  uint8_t info[2][kVlnColumnRecordSize] = {};
  VlnGetColumnInfo(cursor, 1, info[0]);
  VlnGetColumnInfo(cursor, 2, info[1]);
  const double flat = Seconds([&] {
    // A negative status ends the loop, also when it comes from the first call, in which case no
    // row is counted.
    for (int32_t s = VlnFirstRecord(cursor); s >= 0; s = VlnMoveBy(cursor, 1)) {
      VlnGetRecord(cursor, buffer.data(), size);
      std::string text;
      int32_t n = 0;
      VlnGetStringField(buffer.data(), ThvMemory::ReadWord(info[0], 564), ThvMemory::ReadWord(info[0], 566),
                        (info[0][43] & 8) != 0, 5, text);
      VlnGetIntegerField(buffer.data(), ThvMemory::ReadWord(info[1], 564), ThvMemory::ReadWord(info[1], 566),
                         (info[1][43] & 8) != 0, 5, n);
      flatSum += static_cast<int64_t>(hvAnsiToWide(text).size()) + n;
      ++flatRows;
    }
  });
  VlnCloseCursor(cursor);

  sqlite3* db = nullptr;
  sqlite3_open((folder + "/rows.sqlite").c_str(), &db);
  BenchRows::FillSqlite(db, rows, false);
  sqlite3_stmt* select = nullptr;
  // Filling and preparing come before the clock starts; only stepping and reading the columns are
  // timed.
  sqlite3_prepare_v2(db, "SELECT * FROM Rows", -1, &select, nullptr);
  const double sqlite = Seconds([&] {
    while (sqlite3_step(select) == SQLITE_ROW) {
      // SQLite counts result columns from 0, and the text pointer holds only until the next step,
      // so it is used at once.
      const unsigned char* text = sqlite3_column_text(select, 0);
      sqliteSum += static_cast<int64_t>(std::char_traits<char>::length(reinterpret_cast<const char*>(text))) +
                   sqlite3_column_int(select, 1);
      ++sqliteRows;
    }
  });
  sqlite3_finalize(select);
  sqlite3_close(db);

  std::printf("rows %d; checksums %lld %lld %lld\n", rows, static_cast<long long>(dataSetSum),
              static_cast<long long>(flatSum), static_cast<long long>(sqliteSum));
  std::printf("data set        %8.3f s  %9d rows\n", dataSet, dataSetRows);
  std::printf("flat interface  %8.3f s  %9d rows\n", flat, flatRows);
  std::printf("SQLite SELECT * %8.3f s  %9d rows\n", sqlite, sqliteRows);
  // A ratio of 3.000 means the first way took three times as long; a divisor of zero prints 0.000.
  std::printf("ratio data set / flat %.3f; data set / SQLite %.3f; flat / SQLite %.3f\n",
              flat > 0 ? dataSet / flat : 0.0, sqlite > 0 ? dataSet / sqlite : 0.0, sqlite > 0 ? flat / sqlite : 0.0);

  // The data set closes before its database disconnects, and the folder goes last, once the engine
  // has ended. A failed removal is ignored and does not change the exit code.
  data.Close();
  database.SetConnected(false);
  VlnEndEngineInterface();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
