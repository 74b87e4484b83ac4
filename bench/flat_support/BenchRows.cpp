/*
 * Produces one set of rows in two engines and times work handed in as a callable. The calls build
 * on each other: the database must exist before a session can create the table in it, and Fill
 * needs the handle of the table once it is open. Fill and FillSqlite derive name and age from the
 * row number by the same expressions, so a change to one belongs in the other too.
 */
#include "bench/flat_support/BenchRows.h"

#include <algorithm>
#include <chrono>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/hvMemory.h"

namespace BenchRows {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint16_t> Wide(const std::string& text) {
  // Each byte becomes one 16-bit unit without any decoding, which suits plain ASCII names; the
  // zero added below ends the string.
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  return wide;
}

void CreateDatabase(const std::string& path) {
  const int32_t maker = VlnCreateSession(path.c_str());
  VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr);
  VlnFreeSession(maker);
}

bool CreateTable(int32_t session, bool withNotes) {
  // Bytes not written below stay zero, among them those that follow the four letters of the name.
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  std::copy_n("Rows", 4, header.begin());
  ThvMemory::WriteWord(header.data(), 256, 5);
  header[262] = 1;
  ThvMemory::WriteInteger(header.data(), 264, 1000);
  const char* names[] = {"Name", "Age", "Notes"};
  const uint16_t types[] = {1, 16, 11};
  const int32_t sizes[] = {20, 0, 0};
  const int32_t count = withNotes ? 3 : 2;
  // Sized by count, so without notes the third entry of the arrays above is never read.
  std::vector<uint8_t> columns(static_cast<size_t>(count) * kVlnColumnRecordSize, 0);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* r = columns.data() + static_cast<size_t>(i) * kVlnColumnRecordSize;
    std::copy_n(names[i], std::char_traits<char>::length(names[i]), r + 2);
    ThvMemory::WriteWord(r, 556, types[i]);
    ThvMemory::WriteInteger(r, 560, sizes[i]);
  }
  return VlnCreateTable(session, header.data(), nullptr, count, columns.data(), 0, nullptr, 0, nullptr, 0,
                        nullptr) == 0;
}

void Fill(int32_t session, int32_t relation, int32_t rows) {
  auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(relation & 0xFF));
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
  table->WriteLock();
  for (int32_t i = 0; i < rows; ++i) {
    // Clearing the buffer for each row keeps bytes of the row before out of this one and leaves
    // Notes zero where the table has it.
    std::fill(record.begin(), record.end(), uint8_t{0});
    table->PutStringOf(record.data(), 1, "Name" + std::to_string(i % 1000), false);
    table->PutIntegerOf(record.data(), 2, i, false);
    table->AppendRecord(record.data(), nullptr);
  }
  table->ReleaseWriteLock();
}

void FillSqlite(sqlite3* db, int32_t rows, bool withNotes) {
  // The BEGIN at the end puts all inserts into one transaction; otherwise SQLite would commit each
  // row by itself.
  sqlite3_exec(db, withNotes ? "CREATE TABLE Rows(Name TEXT, Age INTEGER, Notes BLOB); BEGIN"
                             : "CREATE TABLE Rows(Name TEXT, Age INTEGER); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, withNotes ? "INSERT INTO Rows VALUES(?, ?, NULL)" : "INSERT INTO Rows VALUES(?, ?)", -1,
                     &insert, nullptr);
  for (int32_t i = 0; i < rows; ++i) {
    const std::string name = "Name" + std::to_string(i % 1000);
    // SQLITE_TRANSIENT makes SQLite copy the text, since the binding outlives name, which is gone
    // after each pass.
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace BenchRows
