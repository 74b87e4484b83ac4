// See TableLockTestSupport.h.
#include "engine/relations/testsupport/TableLockTestSupport.h"

#include <chrono>
#include <cstring>
#include <set>
#include <utility>

#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"

namespace {

// Runs idle unlocking in the background, builds and reads records by column name, and turns a
// whole table into comparable values or a list of problems. A record is a plain byte buffer of
// GetRecordSize bytes that the helpers hand to the table and back. TableContents and
// IntegrityProblems take the read lock, fetch records with ReadRecordOf, follow block references
// with BlockOf and then release the lock; the single-record helpers take no lock of their own.
// Record and column numbers start at 1, and a block reference of 0 stands for no contents.
bool IsBlockType(int type) { return type == kTypeMemo || type == kTypeBlob || type == kTypeWideMemo; }

}  // namespace

// The thread starts in the body, once tables_ and stop_ are initialised, because its loop reads
// both through this. The tables are held as raw pointers and must outlive this object.
TestUnlockThread::TestUnlockThread(std::vector<TVlnTable*> tables) : tables_(std::move(tables)) {
  thread_ = std::thread([this] {
    while (!stop_) {
      for (TVlnTable* table : tables_) table->IdleUnlock(hvGetTickCount());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

TestUnlockThread::~TestUnlockThread() {
  // The flag has to be set before the join, or the loop would never end. The wait is then at most
  // one round over the tables and one 5 ms sleep.
  stop_ = true;
  thread_.join();
}

std::vector<uint8_t> NewRecord(TVlnTable& table) {
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()), 0);
  table.InitRecord(record.data());
  return record;
}

void PutText(TVlnTable& table, std::vector<uint8_t>& record, const std::string& column, const std::string& text) {
  table.PutStringOf(record.data(), table.FindColumn(column), text, false);
}

void PutNumber(TVlnTable& table, std::vector<uint8_t>& record, const std::string& column, int32_t value) {
  table.PutIntegerOf(record.data(), table.FindColumn(column), value, false);
}

std::vector<uint8_t> KeyValueRecord(TVlnTable& table, const std::string& key, int32_t value) {
  std::vector<uint8_t> record = NewRecord(table);
  PutText(table, record, "Schluessel", key);
  PutNumber(table, record, "Wert", value);
  return record;
}

std::string TextOf(TVlnTable& table, const std::vector<uint8_t>& record, const std::string& column) {
  std::string text;
  table.GetStringOf(record.data(), table.FindColumn(column), text);
  return text;
}

int32_t NumberOf(TVlnTable& table, const std::vector<uint8_t>& record, const std::string& column) {
  int32_t value = 0;
  table.GetIntegerOf(record.data(), table.FindColumn(column), value);
  return value;
}

// A failed read comes back as an empty vector, so callers test empty() instead of a status.
std::vector<uint8_t> ReadRecordOf(TVlnTable& table, int32_t n) {
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()), 0);
  if (table.ReadRecord(n, record.data()) < 0) record.clear();
  return record;
}

// A reference of 0 gives an empty string, so a column without a block and one with empty contents
// look the same here. A type that is neither memo nor blob is read as a wide memo, so callers must
// pass block columns only. The failure texts share the prefix "<unreadable", which
// IntegrityProblems looks for.
std::string BlockOf(TVlnTable& table, const std::vector<uint8_t>& record, int column) {
  int32_t ref = 0;
  table.GetBlockRef(record.data(), column, ref);
  if (ref == 0) return std::string();
  const int type = table.ColumnType(column);
  if (type == kTypeMemo) {
    std::string text;
    if (table.ReadMemoText(column, ref, -1, false, text) < 0) return "<unreadable memo>";
    return text;
  }
  if (type == kTypeBlob) {
    std::vector<uint8_t> data;
    if (table.ReadBlobData(column, ref, data) < 0) return "<unreadable blob>";
    return std::string(data.begin(), data.end());
  }
  std::u16string text;
  if (table.ReadWideMemoText(column, ref, text) < 0) return "<unreadable wide memo>";
  return hvWideToUtf8(text);
}

// The entry's kind carries the column number, not the column type. The type decides which one of
// text and wideText is filled.
void AddPending(TVlnTable& table, TVlnBlobDataList& pending, const std::string& column, const std::string& contents) {
  TVlnBlobData entry;
  entry.kind = table.FindColumn(column);
  if (table.ColumnType(entry.kind) == kTypeWideMemo) {
    entry.wideText = hvUtf8ToWide(contents);
  } else {
    entry.text = contents;
  }
  pending.push_back(std::move(entry));
}

std::vector<RecordValues> TableContents(TVlnTable& table) {
  std::vector<RecordValues> contents;
  // Under the read lock, as every reader: it brings the count up to date
  // with the files and keeps writers out until every record is read.
  if (table.ReadLock() < 0) {
    contents.push_back(RecordValues{{"<no read lock>"}, {}});
    return contents;
  }
  const int32_t count = table.GetRecordCount();
  for (int32_t n = 1; n <= count; ++n) {
    RecordValues values;
    std::vector<uint8_t> record = ReadRecordOf(table, n);
    if (record.empty()) {
      // The unreadable record keeps its place in the list, so element i is still record i + 1.
      values.fields.push_back("<unreadable>");
    } else {
      for (int column = 1; column <= table.ColumnCount(); ++column) {
        // A block column contributes its contents and never its reference, so two tables with
        // equal data compare equal even if their chains lie at different places.
        if (IsBlockType(table.ColumnType(column))) {
          values.blocks.push_back(BlockOf(table, record, column));
        } else {
          std::string text;
          table.GetFieldAsString(record.data(), column, text);
          values.fields.push_back(text);
        }
      }
    }
    contents.push_back(std::move(values));
  }
  table.ReleaseReadLock();
  return contents;
}

std::string Describe(const RecordValues& values) {
  std::string text;
  for (const std::string& f : values.fields) text += "[" + f + "]";
  // Only the printed text is cut: 45 bytes show as the first 40 and "...". The comparison of
  // RecordValues uses the full contents, so two unequal records can print alike.
  for (const std::string& b : values.blocks) text += "{" + b.substr(0, 40) + (b.size() > 40 ? "..." : "") + "}";
  return text;
}

std::vector<std::string> IntegrityProblems(TVlnTable& table, bool checkFreeList) {
  std::vector<std::string> problems;
  if (table.ReadLock() < 0) return {"no read lock"};
  const int32_t count = table.GetRecordCount();
  // One element more than there are records lets records[n] be record n; element 0 stays empty and
  // unused.
  std::vector<std::vector<uint8_t>> records(static_cast<size_t>(count) + 1);
  for (int32_t n = 1; n <= count; ++n) {
    records[static_cast<size_t>(n)] = ReadRecordOf(table, n);
    if (records[static_cast<size_t>(n)].empty()) problems.push_back("record " + std::to_string(n) + " unreadable");
  }

  for (int slot = table.GetFirstIndexNo(); slot <= table.GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = table.GetIndex(slot);
    if (!index) continue;
    const std::string name = index->IndexName;
    if (!table.EnsureIndexOpen(slot, true)) {
      problems.push_back(name + ": does not open");
      continue;
    }
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
    std::vector<uint8_t> expected(key.size(), 0);
    std::set<int32_t> seen;
    int step = VlnIndexFirst(*index, key.data());
    int64_t walked = 0;
    // The bound lets the walk take one key more than there are records: with 3 records it looks at
    // up to 4 keys. That is enough to meet a surplus key, and it ends a walk that runs in a
    // circle.
    while (step == 0 && walked <= count) {
      ++walked;
      // The record number is read from the first bytes of the key.
      const int32_t n = ThvMemory::ReadInteger(key.data(), 0);
      // The range test comes first because the branches below use n as a subscript into records.
      if (n < 1 || n > count) {
        problems.push_back(name + ": key for record " + std::to_string(n) + " of " + std::to_string(count));
      } else if (!seen.insert(n).second) {
        problems.push_back(name + ": second key for record " + std::to_string(n));
      } else if (!records[static_cast<size_t>(n)].empty()) {
        // The key is rebuilt from the record and compared byte for byte. A record that could not
        // be read is passed over, as it was reported above.
        table.BuildKey(records[static_cast<size_t>(n)].data(), index->Descriptor(), n, expected.data());
        if (expected != key) problems.push_back(name + ": key of record " + std::to_string(n) + " is not its record's");
      }
      step = VlnIndexSeekNext(*index, key.data());
    }
    if (step < 0) problems.push_back(name + ": walk failed with " + std::to_string(step));
    // Only distinct numbers in range are in seen, so a missing key shows here even when the number
    // of keys is right. Keys for records 1, 1 and 3 of 3 give a second key for record 1 and also
    // "2 records keyed of 3".
    if (static_cast<int32_t>(seen.size()) != count) {
      problems.push_back(name + ": " + std::to_string(seen.size()) + " records keyed of " + std::to_string(count));
    }
  }

  // The file is part of the entry because memo and blob references are numbered apart: memo 7 and
  // blob 7 do not clash. Wide memos count with the blobs as file 1.
  std::set<std::pair<int, int32_t>> chains;  // (file: 0 memo, 1 blob, reference)
  for (int32_t n = 1; n <= count; ++n) {
    const std::vector<uint8_t>& record = records[static_cast<size_t>(n)];
    if (record.empty()) continue;
    for (int column = 1; column <= table.ColumnCount(); ++column) {
      const int type = table.ColumnType(column);
      if (!IsBlockType(type)) continue;
      int32_t ref = 0;
      table.GetBlockRef(record.data(), column, ref);
      if (ref == 0) continue;
      if (!chains.emplace(type == kTypeMemo ? 0 : 1, ref).second) {
        problems.push_back("record " + std::to_string(n) + " shares chain " + std::to_string(ref));
      }
      const std::string contents = BlockOf(table, record, column);
      // This is a prefix test, so contents that really begin with this text would be reported too.
      if (contents.rfind("<unreadable", 0) == 0) {
        problems.push_back("record " + std::to_string(n) + ": " + contents);
      }
    }
  }
  if (checkFreeList && table.MemoFile() && table.MemoFile()->IsOpen() && table.MemoFile()->CheckChains() != 0) {
    problems.push_back("memo chains meet each other or the free list");
  }
  table.ReleaseReadLock();
  return problems;
}
