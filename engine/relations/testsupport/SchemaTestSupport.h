// A started session on a new database of the test's kind (0 directory, 1
// single file, with system tables) for the tests of creating,
// restructuring, renaming and deleting tables; helpers that list the
// database's files, read a table's values by column name, build a table
// record by record, restructure it to a new column list and compare its
// records and indexes with those before.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

// One record's values by column name: fields as text, memos and blobs by
// their contents.
using SchemaRow = std::map<std::string, std::string>;

inline std::vector<SchemaRow> RowsByName(TVlnTable& table) {
  std::vector<SchemaRow> rows;
  for (int32_t n = table.FirstRecordNo(); n > 0; n = table.NextRecordNo(n)) {
    std::vector<uint8_t> record = ReadRecordOf(table, n);
    SchemaRow row;
    for (int c = 1; c <= table.ColumnCount(); ++c) {
      const int type = table.ColumnType(c);
      if (type == kTypeMemo || type == kTypeBlob || type == kTypeWideMemo) {
        row[table.ColumnName(c)] = BlockOf(table, record, c);
      } else {
        std::string text;
        table.GetFieldAsString(record.data(), c, text);
        row[table.ColumnName(c)] = text;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// A restructure carried every record over: record by record, each pair of
// (new column, old column) holds the same value, and `rest` checks the
// other columns of record i.
using SchemaRowCheck = std::function<void(size_t i, const SchemaRow& after, const SchemaRow& before)>;

inline void ExpectRowsCarriedOver(const std::vector<SchemaRow>& after, const std::vector<SchemaRow>& before,
                                  const std::vector<std::pair<std::string, std::string>>& kept,
                                  const SchemaRowCheck& rest = {}) {
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    for (const auto& [now, was] : kept) EXPECT_EQ(after[i].at(now), before[i].at(was)) << now;
    if (rest) rest(i, after[i], before[i]);
  }
}

// The index is there and its definition names the column.
inline void ExpectIndexOver(TVlnTable& table, const std::string& index, const std::string& column) {
  const int n = table.FindIndexByName(index);
  ASSERT_GE(n, 0) << index;
  std::u16string definition;
  table.GetIndexDescription(n, true, false, 0, definition);
  EXPECT_NE(hvWideToAnsi(definition).find(column), std::string::npos) << hvWideToAnsi(definition);
}

// The table open with the flags, in the slot it has when it is open so
// (the session opens the tables its system tables list), else in a new one;
// the slot or the open's status.
inline int16_t OpenWithFlags(TVlnLocalSession& session, const std::string& name, uint16_t flags = 15) {
  if (const int open = session.FindTable(name); open > 0) {
    if (session.GetRelation(open)->GetOpenFlags() == flags) return static_cast<int16_t>(open);
    session.CloseTable(open, true, true);
  }
  return session.OpenTable(name, u"", flags, true, 0, false, false);
}

// Restructures the open table to the columns at the level, nothing else
// changed; the session's status.
inline int16_t AlterColumns(TVlnLocalSession& session, int slot, const TVlnFieldSpecList& columns, int16_t level = 5,
                            const TVlnCopyProgress& progress = nullptr) {
  return session.AlterTable(slot, "", progress, nullptr, nullptr, nullptr, columns, 0, level, u"", temNone);
}

// A table to build: its columns and level, its user indexes, and its
// records, each filled by `fill` from its number (1 up) before it is
// appended; all of them in one transaction if asked.
struct SchemaTableBuild {
  struct Index {
    std::string name;
    std::u16string key = {};
    bool unique = false;
  };
  using Fill = std::function<void(TVlnTable& table, int32_t n, std::vector<uint8_t>& record, TVlnBlobDataList& pending)>;

  std::string name;
  TVlnFieldSpecList columns;
  int16_t level = 5;
  std::vector<Index> indexes = {};
  int32_t records = 0;
  Fill fill = {};
  bool oneTransaction = false;
};

class SchemaSessionTest : public LocalSessionTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    location = GetParam() == 1 ? temp.File("Shop.vlnd") : temp.File("Shop");
    ASSERT_EQ(session->CreateDatabase(GetParam(), hvAnsiToWide(location), u"", 1, true), 0);
    OpenDatabase();
  }
  void OpenDatabase() {
    session->SetDatabasePath(location);
    ASSERT_EQ(session->OpenDatabase(), 0) << Services()->GetErrorText();
    Services()->SetTempDirectory(temp.File("tmp"));
    std::filesystem::create_directories(temp.File("tmp"));
  }
  bool SingleFile() const { return GetParam() == 1; }
  // Every file of the database: the directory's, or those inside the
  // compound file; lock files and the restructure guard left out.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    if (SingleFile()) {
      ThvFileSystem* fs = Services()->DatabaseFileSystem();
      ThvFindFileRec rec;
      for (bool more = fs->FindFirst("\\*.*", 0, rec); more; more = fs->FindNext(rec)) names.push_back(rec.name);
      fs->FindClose(rec);
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(location)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (extension == ".net" || extension == ".rnt" || extension == ".mov" || extension == ".rmv" ||
            extension == ".vlnd" || extension == ".$rs")
          continue;
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  TVlnTable* Table(int slot) { return dynamic_cast<TVlnTable*>(session->GetRelation(slot)); }
  int16_t Create(const std::string& name, const TVlnFieldSpecList& columns, int16_t level = 5,
                 TVlnNamedDefs* keys = nullptr) {
    return session->CreateTable(name, "", nullptr, true, keys, nullptr, nullptr, columns, 0, level, u"", temNone);
  }
  int Open(const std::string& name, uint16_t flags = 15) {
    const int16_t slot = OpenWithFlags(*session, name, flags);
    EXPECT_GT(slot, 0) << name << ": " << Services()->GetErrorText();
    return slot;
  }
  int16_t Alter(int slot, const TVlnFieldSpecList& columns, int16_t level = 5) {
    return AlterColumns(*session, slot, columns, level);
  }
  // Creates, opens and fills the table; its slot, or 0 after the first
  // step that failed.
  int Build(const SchemaTableBuild& build) {
    if (Create(build.name, build.columns, build.level) != 0) {
      ADD_FAILURE() << build.name << ": " << Services()->GetErrorText();
      return 0;
    }
    const int slot = Open(build.name);
    if (slot <= 0) return 0;
    TVlnTable& table = *Table(slot);
    for (const SchemaTableBuild::Index& index : build.indexes)
      if (table.CreateIndex(index.name, index.key, nullptr, 0, index.unique) < 0) {
        ADD_FAILURE() << index.name << ": " << Services()->GetErrorText();
        return 0;
      }
    if (build.oneTransaction && session->StartTransaction() != 0) {
      ADD_FAILURE() << "no transaction: " << Services()->GetErrorText();
      return 0;
    }
    for (int32_t n = 1; n <= build.records; ++n) {
      std::vector<uint8_t> record = NewRecord(table);
      TVlnBlobDataList pending;
      if (build.fill) build.fill(table, n, record, pending);
      if (::testing::Test::HasFatalFailure()) return 0;
      if (table.AppendRecord(record.data(), &pending) <= 0) {
        ADD_FAILURE() << build.name << " record " << n << ": " << Services()->GetErrorText();
        return 0;
      }
    }
    if (build.oneTransaction && session->EndTransaction(true) != 0) {
      ADD_FAILURE() << "the transaction did not end: " << Services()->GetErrorText();
      return 0;
    }
    return slot;
  }

  TempDir temp;
  std::string location;
};
