// A scan of a table through the flat engine interface (first record, then
// move by one and get the record until the end) against the same scan
// through the cursor's accessor called directly and against SQLite stepping
// a "SELECT *" over the same rows; then a blob written and read through the
// interface.  Prints the times, the ratios, the cost per interface call and
// the blob rates.  The aim: the flat scan no slower than 1.1 x the direct
// one.
//
// Each scan runs three times, taking turns; the best time counts.
//
// Usage: flat_scan [rows] [blob MB] (defaults 1,000,000 and 64).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "bench/flat_support/BenchRows.h"
#include "engine/relations/table/VlnTable.h"

namespace {

using BenchRows::Seconds;
constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int32_t blobMB = argc > 2 ? std::atoi(argv[2]) : 64;
  char pattern[] = "/tmp/vln_flat_scan_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string path = folder + "/db";

  VlnStartEngineInterface();
  const int32_t session = VlnCreateSession(path.c_str());
  VlnCreateDatabase(session, 0, path.c_str(), 0, 1, nullptr);
  if (VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 2;
  if (!BenchRows::CreateTable(session, true)) return 3;
  const int32_t relation = VlnOpenTable(session, BenchRows::Wide("Rows").data(), nullptr, 15, 0, 0);
  if (relation <= 0) return 3;
  const double fill = Seconds([&] { BenchRows::Fill(session, relation, rows); });

  const int32_t cursor = VlnOpenCursor(relation, "scan");
  const int32_t size = VlnGetRecordSize(cursor);
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  int64_t flatSum = 0, directSum = 0, sqliteSum = 0;
  int32_t flatRows = 0, directRows = 0, sqliteRows = 0;
  auto flatScan = [&] {
    flatSum = 0;
    flatRows = 0;
    for (int32_t s = VlnFirstRecord(cursor); s >= 0; s = VlnMoveBy(cursor, 1)) {
      VlnGetRecord(cursor, buffer.data(), size);
      flatSum += buffer[21];
      ++flatRows;
    }
  };
  TVlnAccessor& accessor = VlnGetCursor(cursor)->Accessor();
  auto directScan = [&] {
    directSum = 0;
    directRows = 0;
    for (int16_t s = accessor.First(); s == 0; s = accessor.Next()) {
      const uint8_t* source = accessor.GetRecordBuffer();
      std::copy(source, source + size, buffer.begin());
      directSum += buffer[21];
      ++directRows;
    }
  };
  // The two scans take turns, so that neither alone pays for pages the
  // fill left cold; the best of the rounds counts on a shared machine.
  double flat = 1e9, direct = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    flat = std::min(flat, Seconds(flatScan));
    direct = std::min(direct, Seconds(directScan));
  }

  sqlite3* db = nullptr;
  sqlite3_open((folder + "/rows.sqlite").c_str(), &db);
  BenchRows::FillSqlite(db, rows, true);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM Rows", -1, &select, nullptr);
  double sqlite = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    sqliteSum = 0;
    sqliteRows = 0;
    sqlite = std::min(sqlite, Seconds([&] {
      while (sqlite3_step(select) == SQLITE_ROW) {
        sqliteSum += sqlite3_column_int(select, 1) & 0xFF;
        ++sqliteRows;
      }
    }));
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);

  std::printf("rows %d (filled in %.2f s); checksums %lld %lld %lld\n", rows, fill, static_cast<long long>(flatSum),
              static_cast<long long>(directSum), static_cast<long long>(sqliteSum));
  std::printf("flat interface  %8.3f s  %9d rows  %6.1f ns per call\n", flat, flatRows,
              flatRows > 0 ? flat * 1e9 / (2.0 * flatRows) : 0.0);
  std::printf("accessor        %8.3f s  %9d rows\n", direct, directRows);
  std::printf("SQLite SELECT * %8.3f s  %9d rows\n", sqlite, sqliteRows);
  std::printf("ratio flat / accessor %.3f (aim: 1.1 or below); flat / SQLite %.3f\n",
              direct > 0 ? flat / direct : 0.0, sqlite > 0 ? flat / sqlite : 0.0);

  // A blob of blobMB megabytes written and read through the interface.
  const size_t bytes = static_cast<size_t>(std::max(blobMB, 1)) << 20;
  std::vector<uint8_t> blob(bytes, 0x5A);
  double written = 0, read = 0;
  written = Seconds([&] {
    VlnAppendRecord(cursor);
    VlnWriteBlob(cursor, 3, blob.data(), static_cast<int32_t>(bytes));
    VlnPostInsert(cursor);
  });
  read = Seconds([&] {
    int16_t code = 0;
    const int32_t length = VlnOpenBlob(cursor, 3, -1, &code);
    VlnReadBlobData(cursor, blob.data(), length);
  });
  std::printf("blob %d MB: write %.1f MB/s, read %.1f MB/s\n", blobMB, written > 0 ? blobMB / written : 0.0,
              read > 0 ? blobMB / read : 0.0);

  VlnCloseCursor(cursor);
  VlnFreeSession(session);
  VlnEndEngineInterface();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
