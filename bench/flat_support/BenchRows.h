// What the flat-interface benchmarks share: a timer, wide names, and one
// table of rows (Name string of 20, Age 32-bit, optionally Notes blob)
// created through the interface, filled straight through the engine table
// and mirrored into SQLite, so that every benchmark measures the same rows.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace BenchRows {

double Seconds(const std::function<void()>& work);

std::vector<uint16_t> Wide(const std::string& text);

// An empty database at path.
void CreateDatabase(const std::string& path);

// Creates "Rows" in the session's database; true when the engine took it.
bool CreateTable(int32_t session, bool withNotes);

// Appends rows to the relation's table under one write lock: Name is
// "Name" + (i % 1000), Age is i.
void Fill(int32_t session, int32_t relation, int32_t rows);

// The same rows in a SQLite table "Rows" (Notes NULL when withNotes).
void FillSqlite(sqlite3* db, int32_t rows, bool withNotes);

}  // namespace BenchRows
