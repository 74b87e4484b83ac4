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
#include "engine/relations/table/VlnTable.h"

namespace {

constexpr int kRounds = 3;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint16_t> Wide(const std::string& text) {
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  return wide;
}

void PutWord(uint8_t* record, size_t offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutInt(uint8_t* record, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// A table of (Name string of 20, Age 32-bit, Notes blob).
int32_t CreateTable(int32_t session) {
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  std::copy_n("Rows", 4, header.begin());
  PutWord(header.data(), 256, 5);
  header[262] = 1;
  PutInt(header.data(), 264, 1000);
  std::vector<uint8_t> columns(3 * kVlnColumnRecordSize, 0);
  const char* names[] = {"Name", "Age", "Notes"};
  const uint16_t types[] = {1, 16, 11};
  const int32_t sizes[] = {20, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    uint8_t* r = columns.data() + i * kVlnColumnRecordSize;
    std::copy_n(names[i], std::char_traits<char>::length(names[i]), r + 2);
    PutWord(r, 556, types[i]);
    PutInt(r, 560, sizes[i]);
  }
  if (VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr) != 0)
    return -1;
  return VlnOpenTable(session, Wide("Rows").data(), nullptr, 15, 0, 0);
}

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
  const int32_t relation = CreateTable(session);
  if (relation <= 0) return 3;
  auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(relation & 0xFF));
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
  const double fill = Seconds([&] {
    table->WriteLock();
    for (int32_t i = 0; i < rows; ++i) {
      std::fill(record.begin(), record.end(), uint8_t{0});
      table->PutStringOf(record.data(), 1, "Name" + std::to_string(i % 1000), false);
      table->PutIntegerOf(record.data(), 2, i, false);
      table->AppendRecord(record.data(), nullptr);
    }
    table->ReleaseWriteLock();
  });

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
  sqlite3_exec(db, "CREATE TABLE Rows(Name TEXT, Age INTEGER, Notes BLOB); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Rows VALUES(?, ?, NULL)", -1, &insert, nullptr);
  for (int32_t i = 0; i < rows; ++i) {
    const std::string name = "Name" + std::to_string(i % 1000);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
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
