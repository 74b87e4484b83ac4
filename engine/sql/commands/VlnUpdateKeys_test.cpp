// What an UPDATE leaves in the indexes of its table when it changes some
// columns and not others: an index over a changed column, over unchanged
// ones, a compound index with one part changed, an expression index whose
// expression reads a column no plain index holds, and a unique index that
// must still refuse a duplicate.  After every statement each index holds
// exactly one key per record, each key is the one the stored record gives,
// and the index order shows the values SQLite sorts the same rows into.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

using Texts = std::vector<std::string>;

struct KeyedIndex {
  const char* name;
  const char* columns;  // what the walk shows, and SQLite's ORDER BY
};

// k (a, b, c, d, e): plain indexes on a and on e, a compound one on (a, b),
// a unique one on c, and an expression index over b * 10 + d, made through
// the table (SQL has no expression index).  d is in no plain index.
const KeyedIndex kIndexes[] = {
    {"k_a", "a"}, {"k_e", "e"}, {"k_ab", "a, b"}, {"k_c", "c"}, {"k_x", "b * 10 + d"},
};

class UpdateKeysTest : public SqlWriteTest {
 protected:
  void SetUp() override {
    SqlWriteTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    Ok("CREATE TABLE k LEVEL 5 (a INTEGER, b INTEGER, c CHAR(10), d INTEGER, e INTEGER)");
    Lite("CREATE TABLE k (a INTEGER, b INTEGER, c TEXT, d INTEGER, e INTEGER)");
    for (int i = 0; i < 40; ++i) {
      const int key = (i * 17) % 40;
      const std::string a = key % 9 == 0 ? "NULL" : std::to_string(key % 13);
      const std::string row = "(" + a + ", " + std::to_string(key % 5) + ", 'c" + std::to_string(key) + "', " +
                              std::to_string((key * 7) % 11) + ", " + std::to_string(40 - key) + ")";
      Ok("INSERT INTO k VALUES " + row);
      Lite("INSERT INTO k VALUES " + row);
    }
    Ok("CREATE INDEX k_a ON k (a)");
    Ok("CREATE INDEX k_e ON k (e)");
    Ok("CREATE INDEX k_ab ON k (a, b)");
    Ok("CREATE UNIQUE INDEX k_c ON k (c)");
    const int slot = session->EnsureTableOpen("k", u"", 0xF8FF, false, false);
    ASSERT_GT(slot, 0) << Error();
    table = dynamic_cast<TVlnTable*>(session->GetRelation(slot));
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->CreateIndex("k_x", u"(@b * 10 + d)", {}, 0, false), 0) << Error();
  }
  void TearDown() override {
    sqlite3_close(lite);
    SqlWriteTest::TearDown();
  }
  void Lite(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
  }
  Texts LiteRows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    Texts rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("-"));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  int SlotOf(const std::string& name) {
    for (int slot = table->GetFirstIndexNo(); slot <= table->GetLastIndexNo(); ++slot) {
      TVlnIndexFile* index = table->GetIndex(slot);
      if (index && index->IndexName == name) return slot;
    }
    return -1;
  }
  // The column's text in the stored record, "-" for NULL.
  std::string Field(const uint8_t* record, int column) {
    TVlnVariant v;
    table->GetFieldVariant(record, column, v);
    if (v.VType == ValueType::Null || v.VType == ValueType::None) return "-";
    std::string text;
    table->GetFieldAsString(record, column, text);
    return text;
  }
  // The index walked in key order: each entry's record read back and shown
  // as the index's columns (the expression's value for k_x).  Every key
  // must be the one its record gives today, and every record must be met
  // once.
  Texts Walk(const KeyedIndex& which) {
    const int slot = SlotOf(which.name);
    EXPECT_GE(slot, 0) << which.name;
    if (slot < 0 || !table->EnsureIndexOpen(slot, false)) return {"<no index>"};
    TVlnIndexFile& index = *table->GetIndex(slot);
    const size_t length = static_cast<size_t>(index.KeyLength());
    std::vector<uint8_t> key(length), own(length + 256), record(static_cast<size_t>(table->GetRecordSize()) + 1);
    std::vector<int> seen(static_cast<size_t>(table->GetRecordCount()) + 1, 0);
    Texts shown;
    for (int st = table->IndexFirst(slot, key.data()); st == 0; st = table->IndexNext(slot, key.data())) {
      const int32_t n = ThvMemory::ReadInteger(key.data(), 0);
      if (n < 1 || n > table->GetRecordCount() || table->ReadRecord(n, record.data()) < 0) {
        ADD_FAILURE() << which.name << ": an entry for no record, " << n;
        continue;
      }
      ++seen[static_cast<size_t>(n)];
      std::fill(own.begin(), own.end(), 0);
      table->BuildKey(record.data(), index.Descriptor(), n, own.data());
      EXPECT_EQ(std::memcmp(own.data(), key.data(), length), 0) << which.name << ": a stale key for record " << n;
      if (std::string(which.name) == "k_x") {
        const std::string b = Field(record.data(), 2), d = Field(record.data(), 4);
        shown.push_back(std::to_string(std::stoi(b) * 10 + std::stoi(d)));
      } else if (std::string(which.name) == "k_ab") {
        shown.push_back(Field(record.data(), 1) + "|" + Field(record.data(), 2));
      } else {
        const int column = which.name[2] == 'a' ? 1 : which.name[2] == 'c' ? 3 : 5;
        shown.push_back(Field(record.data(), column));
      }
    }
    for (size_t n = 1; n < seen.size(); ++n) EXPECT_EQ(seen[n], 1) << which.name << ": record " << n;
    return shown;
  }
  void ExpectIndexesAsInSqlite() {
    for (const KeyedIndex& which : kIndexes) {
      SCOPED_TRACE(which.name);
      // NULL sorts first on both sides; the texts sort alike (no case
      // differences among them).
      std::string order = which.columns;
      Texts lite = LiteRows(std::string("SELECT ") + which.columns + " FROM k ORDER BY " + order);
      EXPECT_EQ(Walk(which), lite);
    }
  }

  sqlite3* lite = nullptr;
  TVlnTable* table = nullptr;
};

struct KeyChange {
  const char* what;
  const char* sql;
  int error;  // 0: the statement succeeds
};

const KeyChange kKeyChanges[] = {
    {"only a column no index holds changes (b and d stay, so does k_x)", "UPDATE k SET e = e WHERE a = 3", 0},
    {"the unique column to a value another row holds", "UPDATE k SET c = 'c5' WHERE c = 'c6'", vleNotUnique},
    {"the column of the plain index k_e changes", "UPDATE k SET e = e + 100 WHERE a BETWEEN 2 AND 6", 0},
    {"the leading part of k_a and k_ab changes", "UPDATE k SET a = a + 20 WHERE e > 30", 0},
    {"the second part of k_ab alone changes", "UPDATE k SET b = b + 7 WHERE a < 5", 0},
    {"d, read only by the expression of k_x, changes", "UPDATE k SET d = d * 3 + 1 WHERE e <= 25", 0},
    {"a to NULL and back", "UPDATE k SET a = NULL WHERE e BETWEEN 10 AND 14", 0},
    {"the unique column to new values", "UPDATE k SET c = 'n' || c WHERE a >= 20", 0},
    {"the unique column kept while the others move", "UPDATE k SET c = c, a = e, b = d WHERE e < 8", 0},
};

TEST_P(UpdateKeysTest, EveryIndexHoldsTheKeysOfTheStoredRecordsAfterEachChange) {
  ExpectIndexesAsInSqlite();
  for (const KeyChange& change : kKeyChanges) {
    SCOPED_TRACE(change.what);
    const int ours = Exec(change.sql);
    if (change.error) {
      EXPECT_EQ(ours, -60);
      EXPECT_EQ(ErrorNumber(), change.error) << Error();
    } else {
      ASSERT_GE(ours, 0) << Error();
      Lite(change.sql);
      EXPECT_EQ(ours, sqlite3_changes(lite));
    }
    EXPECT_EQ(Sorted(Rows("k")), Sorted(LiteRows("SELECT a, b, c, d, e FROM k")));
    ExpectIndexesAsInSqlite();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateKeysTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
