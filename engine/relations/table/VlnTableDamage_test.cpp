// Damaged files under the engine table: a data file cut anywhere, its
// unique index cut anywhere, with a node or entries inside one zeroed, with
// a leaf of a deeper tree zeroed, or cut and then used by a writer.  The
// table either refuses with an engine error (on open or on first use) or
// works on what it can trust — never are zeros read as records, never does
// its unique index take a key a record holds — and a rebuilt index refuses
// a duplicate again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/storage/VlnEntryChanges.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFlags = 15 | kOpenIndexes;
constexpr int kRecords = 50;

TestTableSpec Spec() {
  TestTableSpec spec;
  spec.columns = {{"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}};
  return spec;
}

class VlnTableDamage : public ::testing::Test {
 protected:
  // A table of `records` records under a unique index, closed; its files'
  // bytes kept.
  void Build(int records) {
    records_ = records;
    auto table = db.CreateAndOpen("T", Spec());
    for (int i = 1; i <= records; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "K" + std::to_string(i), i);
      ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
    }
    table->CloseAndRelease();
    for (const auto& entry : fs::directory_iterator(db.Directory())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) dataFile = entry.path().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ind") == 0) indexFile = entry.path().string();
    }
    ASSERT_FALSE(dataFile.empty());
    ASSERT_FALSE(indexFile.empty());
    dataBytes = ReadAll(dataFile);
    indexBytes = ReadAll(indexFile);
    // The tree's header as documented: node size at 6, entry size at 12,
    // height at 14, page count at 16.
    const auto* h = reinterpret_cast<const uint8_t*>(indexBytes.data());
    nodeSize = static_cast<size_t>(ThvMemory::ReadInteger(h, 6));
    entrySize = ThvMemory::ReadWord(h, 12);
    height = ThvMemory::ReadWord(h, 14);
    pageCount = ThvMemory::ReadInteger(h, 16);
  }

  // Entries of node `page` as [first byte, end).
  size_t EntryStart(int32_t page, int entry) const { return page * nodeSize + 6 + (entry - 1) * entrySize; }
  uint16_t CountOf(int32_t page) const {
    return ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(indexBytes.data()), page * nodeSize + 4);
  }

  void CheckZeroed(size_t start, size_t end, int keyStride = 1) {
    std::string damaged = indexBytes;
    end = std::min(end, damaged.size());
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(start), damaged.begin() + static_cast<std::ptrdiff_t>(end),
              '\0');
    WriteAll(dataFile, dataBytes);
    WriteAll(indexFile, damaged);
    CheckRefusedOrSound("index zeroed from " + std::to_string(start) + " to " + std::to_string(end) + " of " +
                            std::to_string(indexBytes.size()) + " bytes",
                        keyStride);
  }

  static std::string ReadAll(const std::string& path) {
    std::string bytes(fs::file_size(path), '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Opens the damaged table and uses it: an engine error at any step ends
  // the check; otherwise no record reads as zeros and the unique index
  // refuses a key that a record holds.
  void CheckRefusedOrSound(const std::string& what, int keyStride = 1) {
    SCOPED_TRACE(what);
    std::unique_ptr<TVlnTable> table = db.NewTable("T");
    table->SetFlags(kFlags);
    int16_t status = 0;
    try {
      status = table->Open(0);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the open threw: " << e.what();
      return;
    }
    if (status < 0) return;  // refused with an engine error
    const int32_t count = table->GetRecordCount();
    EXPECT_LE(count, records_);
    std::vector<std::string> keys;
    for (int32_t n = 1; n <= count; ++n) {
      std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
      if (table->ReadRecord(n, record.data()) < 0) return;  // refused on first use
      const std::string key = TextOf(*table, record, "Schluessel");
      EXPECT_FALSE(key.empty()) << "record " << n << " of " << count << " reads as zeros";
      keys.push_back(key);
    }
    for (size_t k = 0; k < keys.size(); k += static_cast<size_t>(keyStride)) {
      const std::string& key = keys[k];
      std::vector<uint8_t> record = KeyValueRecord(*table, key, 0);
      int32_t appended;
      try {
        appended = table->AppendRecord(record.data(), nullptr);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the append threw: " << e.what();
        return;
      }
      EXPECT_LE(appended, 0) << "a duplicate of " << key << " was taken as record " << appended;
      if (appended > 0) break;
    }
    table->CloseAndRelease();
  }

  TableTestDatabase db;
  int records_ = 0;
  std::string dataFile, indexFile, dataBytes, indexBytes;
  size_t nodeSize = 0, entrySize = 0;
  int height = 0;
  int32_t pageCount = 0;
};

TEST_F(VlnTableDamage, ADataFileCutAnywhereIsRefusedOrReadSoundly) {
  Build(kRecords);
  const size_t size = dataBytes.size();
  for (size_t cut = 0; cut < size; cut += std::max<size_t>(1, size / 97)) {
    WriteAll(dataFile, dataBytes.substr(0, cut));
    WriteAll(indexFile, indexBytes);
    CheckRefusedOrSound("data file cut to " + std::to_string(cut) + " of " + std::to_string(size) + " bytes");
  }
}

TEST_F(VlnTableDamage, AUniqueIndexCutAnywhereIsRefusedOrRebuilt) {
  Build(kRecords);
  const size_t size = indexBytes.size();
  for (size_t cut = 0; cut < size; cut += std::max<size_t>(1, size / 97)) {
    WriteAll(dataFile, dataBytes);
    WriteAll(indexFile, indexBytes.substr(0, cut));
    CheckRefusedOrSound("index cut to " + std::to_string(cut) + " of " + std::to_string(size) + " bytes");
  }
}

// Stretches of the header page and whole nodes read as zeros.
TEST_F(VlnTableDamage, AUniqueIndexWithZeroedPagesIsRefusedOrRebuilt) {
  Build(kRecords);
  ASSERT_EQ(height, 1);
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t start = 0; start < nodeSize; start += nodeSize / 41)
    for (size_t length : {size_t{16}, size_t{512}, nodeSize})
      stretches.emplace_back(start, std::min(nodeSize, start + length));
  for (size_t page = 0; page < indexBytes.size(); page += nodeSize) stretches.emplace_back(page, page + nodeSize);
  for (const auto& [start, end] : stretches) CheckZeroed(start, end);
}

// Zeroed entries inside the one leaf: keys out of order, or keys with
// record number 0, which no lookup would notice on its own.  Whole entries
// (one, two, three in a row, at every place) and longer stretches that
// start anywhere among them.  (A stretch that only changes a key into
// another one that still fits its place is no damage a node can show: the
// integrity check compares the index with the records.)
TEST_F(VlnTableDamage, AUniqueIndexWithZeroedEntriesInALeafIsRefusedOrRebuilt) {
  Build(kRecords);
  ASSERT_EQ(height, 1);
  const int count = CountOf(1);
  ASSERT_EQ(count, kRecords);
  for (int first = 1; first <= count; ++first)
    for (int run : {1, 2, 3})
      CheckZeroed(EntryStart(1, first), EntryStart(1, std::min(count + 1, first + run)));
  for (size_t start = EntryStart(1, 1); start < EntryStart(1, count + 1); start += 37) CheckZeroed(start, start + 512);
}

// A tree of two levels whose file keeps its full length: each leaf zeroed
// whole, and the upper half of each leaf's entries zeroed.
TEST_F(VlnTableDamage, AUniqueIndexWithAZeroedLeafInADeeperTreeIsRefusedOrRebuilt) {
  Build(1500);
  ASSERT_GE(height, 2);
  ASSERT_GE(indexBytes.size(), (static_cast<size_t>(pageCount) + 1) * nodeSize);
  for (int32_t page = 2; page <= pageCount; ++page) {
    CheckZeroed(page * nodeSize, (page + 1) * nodeSize, 29);
    const int count = CountOf(page);
    if (count > 2) CheckZeroed(EntryStart(page, count / 2 + 1), EntryStart(page, count + 1), 29);
  }
}

// A cut index that a writer opens, uses and closes: the close must not make
// whole zeroed pages of the missing bytes, which the next open would take
// for nodes.
TEST_F(VlnTableDamage, ACutIndexStaysRefusedAfterAWriterClosedIt) {
  Build(kRecords);
  const size_t size = indexBytes.size();
  for (size_t cut = nodeSize; cut < size; cut += std::max<size_t>(1, size / 53)) {
    SCOPED_TRACE("index cut to " + std::to_string(cut));
    WriteAll(dataFile, dataBytes);
    WriteAll(indexFile, indexBytes.substr(0, cut));
    {
      std::unique_ptr<TVlnTable> table = db.NewTable("T");
      table->SetFlags(kFlags);
      if (table->Open(0) >= 0) {
        std::vector<uint8_t> record = KeyValueRecord(*table, "Neu", 0);
        table->AppendRecord(record.data(), nullptr);
        table->CloseAndRelease();
      }
    }
    EXPECT_EQ(fs::file_size(indexFile), cut) << "the cut index was written to";
    CheckRefusedOrSound("index cut to " + std::to_string(cut) + " and closed by a writer");
  }
}

// A damaged unique index that is rebuilt refuses a duplicate again, with
// the engine's error for it, and takes a new key: nodes damaged, and a
// sound header that names pages the file does not hold (a flush cut short
// after the header page).  (An index whose header is lost cannot be
// rebuilt: its definition lives there.)
TEST_F(VlnTableDamage, ARebuiltUniqueIndexRefusesADuplicateAgain) {
  Build(kRecords);
  struct Damage {
    std::string what;
    std::string bytes;
  };
  std::vector<Damage> damages;
  std::string zeroedLeaf = indexBytes;
  std::fill(zeroedLeaf.begin() + static_cast<std::ptrdiff_t>(nodeSize), zeroedLeaf.end(), '\0');
  damages.push_back({"leaf zeroed", zeroedLeaf});
  std::string zeroedEntries = indexBytes;
  std::fill(zeroedEntries.begin() + static_cast<std::ptrdiff_t>(EntryStart(1, 10)),
            zeroedEntries.begin() + static_cast<std::ptrdiff_t>(EntryStart(1, 12)), '\0');
  damages.push_back({"entries zeroed", zeroedEntries});
  damages.push_back({"cut after its header page", indexBytes.substr(0, nodeSize)});
  std::string pagesPastTheEnd = indexBytes;
  ThvMemory::WriteInteger(reinterpret_cast<uint8_t*>(pagesPastTheEnd.data()), 16, pageCount + 40);
  damages.push_back({"page count past the end", pagesPastTheEnd});
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteAll(dataFile, dataBytes);
    WriteAll(indexFile, damage.bytes);
    std::unique_ptr<TVlnTable> table = db.NewTable("T");
    table->SetFlags(kFlags);
    ASSERT_GE(table->Open(0), 0);
    std::vector<uint8_t> duplicate = KeyValueRecord(*table, "K10", 0);
    EXPECT_LT(table->AppendRecord(duplicate.data(), nullptr), 0) << "the damage goes unnoticed";
    ASSERT_EQ(table->RebuildIndexes(nullptr), 0);
    EXPECT_EQ(table->AppendRecord(duplicate.data(), nullptr), -vleNotUnique);
    std::vector<uint8_t> fresh = KeyValueRecord(*table, "Neu", 0);
    EXPECT_EQ(table->AppendRecord(fresh.data(), nullptr), kRecords + 1);
    EXPECT_EQ(table->AppendRecord(fresh.data(), nullptr), -vleNotUnique);
    table->CloseAndRelease();
  }
}

// An index whose header page is lost keeps its definition only where the
// table has one: the keys, the auto-number index and the table key are
// made anew from it by the repair (a rebuild), and then answer every seek
// as an index built fresh from the same records does.  (An index made by
// CreateIndex has its definition only in that header.)
TEST(VlnTableDamageHeader, AKeyIndexWhoseHeaderPageIsLostIsRebuiltFromTheTablesDefinition) {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}};
  spec.tableKey = {"Schluessel"};
  spec.keys = {{"Werte", "Wert,Schluessel", false}};
  for (const std::string damagedIndex : {"sys_Inr", "sys_Id", "Werte"}) {
    SCOPED_TRACE(damagedIndex);
    TableTestDatabase db;
    std::vector<std::string> keys;
    std::string indexPath;
    {
      auto table = db.CreateAndOpen("T", spec);
      ASSERT_TRUE(table);
      for (int i = 1; i <= kRecords; ++i) {
        keys.push_back("K" + std::to_string((i * 37) % 101));
        std::vector<uint8_t> record = KeyValueRecord(*table, keys.back(), (i * 13) % 7);
        ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
      }
      const int slot = table->FindIndexByName(damagedIndex);
      ASSERT_GE(slot, 0);
      indexPath = table->GetIndex(slot)->FileName;
      table->CloseAndRelease();
    }
    // The header page zeroed: the tree's node size is gone with it, so
    // the whole first kilobyte goes, more than any header takes.
    {
      std::string bytes(fs::file_size(indexPath), '\0');
      FILE* f = std::fopen(indexPath.c_str(), "r+b");
      ASSERT_TRUE(f);
      ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
      const size_t nodeSize = static_cast<size_t>(ThvMemory::ReadInteger(reinterpret_cast<uint8_t*>(bytes.data()), 6));
      ASSERT_GT(nodeSize, 0u);
      std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(nodeSize, bytes.size())), '\0');
      std::fseek(f, 0, SEEK_SET);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::unique_ptr<TVlnTable> table = db.NewTable("T");
    table->SetFlags(kFlags);
    ASSERT_GE(table->Open(0), 0);
    const int slot = table->FindIndexByName(damagedIndex);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(table->RebuildIndexes(nullptr), 0) << db.Services().GetErrorText();
    EXPECT_TRUE(IntegrityProblems(*table).empty());
    // The same records under a table made fresh: every key of the rebuilt
    // index, in order, is the fresh index's.
    TableTestDatabase freshDb;
    auto fresh = freshDb.CreateAndOpen("T", spec);
    ASSERT_TRUE(fresh);
    for (int i = 1; i <= kRecords; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
      ASSERT_GE(table->ReadRecord(i, record.data()), 0);
      ASSERT_EQ(fresh->AppendRecord(record.data(), nullptr), i);
    }
    const int freshSlot = fresh->FindIndexByName(damagedIndex);
    ASSERT_GE(freshSlot, 0);
    ASSERT_TRUE(table->EnsureIndexOpen(slot, false));
    ASSERT_TRUE(fresh->EnsureIndexOpen(freshSlot, false));
    const auto walk = [](TVlnTable& t, int s) {
      std::vector<std::vector<uint8_t>> all;
      std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(s)->KeyLength()));
      for (int st = t.IndexFirst(s, key.data()); st == 0 && all.size() <= kRecords; st = t.IndexNext(s, key.data()))
        all.push_back(key);
      return all;
    };
    const std::vector<std::vector<uint8_t>> rebuilt = walk(*table, slot), expected = walk(*fresh, freshSlot);
    EXPECT_EQ(rebuilt.size(), static_cast<size_t>(kRecords));
    EXPECT_EQ(rebuilt, expected);
    // Seeks: each record's own key is found, at its record.
    for (int i = 1; i <= kRecords; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
      ASSERT_GE(table->ReadRecord(i, record.data()), 0);
      std::vector<uint8_t> key(static_cast<size_t>(table->GetIndex(slot)->KeyLength()));
      table->BuildKey(record.data(), table->GetIndex(slot)->Descriptor(), i, key.data());
      EXPECT_TRUE(std::find(rebuilt.begin(), rebuilt.end(), key) != rebuilt.end()) << "record " << i;
    }
    table->CloseAndRelease();
  }
}

// An index made by CreateIndex whose header page is lost while the table
// is open: the definition the open table holds rebuilds it.
TEST(VlnTableDamageHeader, AnIndexWhoseHeaderPageIsLostWhileTheTableIsOpenIsRebuiltFromWhatTheTableHolds) {
  TableTestDatabase db;
  TestTableSpec spec = Spec();
  spec.indexes.push_back({"NachWert", u"-Wert,Schluessel"});
  auto table = db.CreateAndOpen("T", spec);
  ASSERT_TRUE(table);
  for (int i = 1; i <= kRecords; ++i) {
    std::vector<uint8_t> record = KeyValueRecord(*table, "K" + std::to_string(i), (i * 13) % 7);
    ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
  }
  const int slot = table->FindIndexByName("NachWert");
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(table->EnsureIndexOpen(slot, false));
  ASSERT_EQ(table->Flush(), 0);
  VlnIndexClose(*table->GetIndex(slot));
  const std::string path = table->GetIndex(slot)->FileName;
  std::string bytes(fs::file_size(path), '\0');
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    const size_t nodeSize = static_cast<size_t>(ThvMemory::ReadInteger(reinterpret_cast<uint8_t*>(bytes.data()), 6));
    std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(nodeSize, bytes.size())), '\0');
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The header is gone: the index no longer opens.
  ASSERT_NE(VlnIndexOpen(*table->GetIndex(slot)), 0);
  EXPECT_EQ(table->RebuildIndex(slot, nullptr), 0) << db.Services().GetErrorText();
  ASSERT_TRUE(table->EnsureIndexOpen(slot, false));
  EXPECT_EQ(VlnIndexEntryCount(*table->GetIndex(slot)), kRecords);
  EXPECT_TRUE(IntegrityProblems(*table).empty());
  table->CloseAndRelease();
}

// An index file destroyed whole, at each level and in both kinds of
// database (in a single file the index is an entry of that file): a key
// whose definition the data file's header holds is made anew from it as
// the table opens (the primary key is needed for the open itself); an
// index made by CreateIndex had its definition only in the lost file, so
// its repair refuses with 95 and makes no file, the records stay as they
// were, and the index can be deleted and made again.  The damage goes
// through the database's own file system, as a single file's entries can
// be reached no other way.
struct WholeFileDamage {
  const char* what;
  void (*apply)(ThvFileSystem& fs, const std::string& path);
};

void OverwriteEntry(ThvFileSystem& fs, const std::string& path, int64_t size, const std::string& bytes) {
  const int32_t handle = fs.OpenFile(path, fmOpenReadWrite | fmShareExclusive);
  ASSERT_GE(handle, 1);
  if (size >= 0) fs.SetFileSize(handle, size);
  if (!bytes.empty()) {
    ASSERT_EQ(fs.WriteAt(handle, bytes.data(), 0, static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  }
  fs.CloseFile(handle);
}

std::string Zeros(ThvFileSystem& fs, const std::string& path) {
  const int32_t handle = fs.OpenFile(path, fmOpenRead | fmShareDenyNone);
  const int64_t size = handle >= 1 ? fs.GetFileSize(handle) : 0;
  if (handle >= 1) fs.CloseFile(handle);
  return std::string(static_cast<size_t>(size), '\0');
}

const WholeFileDamage kWholeFileDamages[] = {
    {"deleted",
     [](ThvFileSystem& fs, const std::string& path) {
       TVlnEntryChanges unit(&fs);
       ASSERT_TRUE(fs.DeleteFile(path));
       ASSERT_TRUE(unit.Commit(path));
     }},
    {"truncated", [](ThvFileSystem& fs, const std::string& path) { OverwriteEntry(fs, path, 0, ""); }},
    {"zeroed", [](ThvFileSystem& fs, const std::string& path) { OverwriteEntry(fs, path, -1, Zeros(fs, path)); }},
    {"wrong magic",
     [](ThvFileSystem& fs, const std::string& path) { OverwriteEntry(fs, path, -1, "\x13\x57\x9b\xdf"); }},
};

std::vector<std::vector<uint8_t>> IndexKeys(TVlnTable& t, int slot) {
  std::vector<std::vector<uint8_t>> all;
  if (!t.EnsureIndexOpen(slot, false)) return all;
  std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(slot)->KeyLength()));
  for (int st = t.IndexFirst(slot, key.data()); st == 0 && all.size() <= 2 * kRecords;
       st = t.IndexNext(slot, key.data()))
    all.push_back(key);
  return all;
}

std::vector<std::vector<uint8_t>> AllRecords(TVlnTable& t) {
  std::vector<std::vector<uint8_t>> records;
  for (int i = 1; i <= t.GetRecordCount(); ++i) {
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()));
    if (t.ReadRecord(i, record.data()) < 0) break;
    records.push_back(record);
  }
  return records;
}

TEST(VlnTableDamageWholeFile, AKeyIsMadeAnewAtOpenAnIndexWithoutADefinitionIsRefusedAndCanBeDeleted) {
  for (const bool singleFile : {false, true}) {
    for (const int16_t level : {int16_t{3}, int16_t{4}, int16_t{5}}) {
      for (const WholeFileDamage& damage : kWholeFileDamages) {
        SCOPED_TRACE(std::string(singleFile ? "single file " : "directory ") + std::to_string(level) + " " +
                     damage.what);
        TestTableSpec spec = Spec();
        spec.level = level;
        spec.indexes = {{"NachWert", u"-Wert,Schluessel"}};
        if (level >= 4) spec.keys = {{"Haupt", "Schluessel", true}};
        auto db = TableTestDatabase::New(singleFile);
        ThvFileSystem& files = db->DatabaseFileSystem();
        std::vector<std::string> damaged;
        std::vector<std::vector<uint8_t>> records, keys, ordered;
        {
          auto table = db->CreateAndOpen("T", spec);
          ASSERT_TRUE(table);
          for (int i = 1; i <= kRecords; ++i) {
            std::vector<uint8_t> record = KeyValueRecord(*table, "K" + std::to_string((i * 37) % 101), (i * 13) % 7);
            ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
          }
          records = AllRecords(*table);
          for (const char* name : {"NachWert", "Haupt"}) {
            const int slot = table->FindIndexByName(level <= 3 ? std::string(name) + ".ind" : name);
            if (slot < 0) continue;
            (std::string(name) == "Haupt" ? keys : ordered) = IndexKeys(*table, slot);
            damaged.push_back(table->GetIndex(slot)->FileName);
          }
          ASSERT_EQ(damaged.size(), level >= 4 ? 2u : 1u);
          table->CloseAndRelease();
        }
        for (const std::string& path : damaged) damage.apply(files, path);

        std::unique_ptr<TVlnTable> table = db->NewTable("T");
        table->SetFlags(kFlags);
        ASSERT_GE(table->Open(0), 0) << db->Services().GetErrorText();
        EXPECT_EQ(AllRecords(*table), records);
        if (level >= 4) {
          const int key = table->FindIndexByName("Haupt");
          ASSERT_GE(key, 0);
          EXPECT_EQ(IndexKeys(*table, key), keys);
        }
        const std::string name = level <= 3 ? "NachWert.ind" : "NachWert";
        const int slot = table->FindIndexByName(name);
        ASSERT_GE(slot, 0);
        EXPECT_FALSE(table->EnsureIndexOpen(slot, true));
        EXPECT_EQ(table->RebuildIndex(slot, nullptr), -vleIndexCorrupt);
        EXPECT_NE(db->Services().GetErrorText().find(name), std::string::npos) << db->Services().GetErrorText();
        EXPECT_EQ(files.FileExists(damaged[0]), std::string(damage.what) != "deleted");
        EXPECT_EQ(AllRecords(*table), records);
        // Deleted and made again: the same order as before the damage.
        ASSERT_EQ(table->DeleteIndex(slot), 0) << db->Services().GetErrorText();
        EXPECT_FALSE(files.FileExists(damaged[0]));
        const int16_t made = table->CreateIndex("NachWert", u"-Wert,Schluessel", nullptr, 0, false);
        ASSERT_GE(made, 0) << db->Services().GetErrorText();
        EXPECT_EQ(IndexKeys(*table, made), ordered);
        EXPECT_TRUE(IntegrityProblems(*table).empty());
        table->CloseAndRelease();
      }
    }
  }
}

}  // namespace

// Two neighbouring entries of the one leaf swapped: each entry sound, only
// their order wrong, which no lookup would notice on its own.  The node's
// check when its page is first read refuses the index with an engine error
// (the walk gives no key), for keys of one whole number, of one text and of
// two parts, which each have a compare of their own; swapped at the start,
// in the middle and at the end of the leaf.
TEST(VlnTableDamageOrder, AnIndexWithTwoNeighbouringEntriesSwappedIsRefused) {
  struct Case {
    const char* index;
    std::u16string definition;
  };
  const Case cases[] = {{"NachWert", u"Wert"}, {"NachSchluessel", u"Schluessel"}, {"NachBeiden", u"Wert,Schluessel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TableTestDatabase db;
    TestTableSpec spec = Spec();
    spec.indexes = {{c.index, c.definition, false}};
    std::string path;
    {
      auto table = db.CreateAndOpen("T", spec);
      ASSERT_TRUE(table);
      for (int i = 1; i <= kRecords; ++i) {
        std::vector<uint8_t> record = KeyValueRecord(*table, "K" + std::to_string((i * 37) % 101), (i * 13) % 7);
        ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
      }
      const int slot = table->FindIndexByName(c.index);
      ASSERT_GE(slot, 0);
      path = table->GetIndex(slot)->FileName;
      table->CloseAndRelease();
    }
    std::string bytes(fs::file_size(path), '\0');
    {
      FILE* f = std::fopen(path.c_str(), "rb");
      ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
      std::fclose(f);
    }
    // The header as documented: node size at 6, entry size at 12, height at
    // 14; a node's count at 4, its entries from 6.
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t nodeSize = static_cast<size_t>(ThvMemory::ReadInteger(h, 6));
    const size_t entrySize = ThvMemory::ReadWord(h, 12);
    ASSERT_EQ(ThvMemory::ReadWord(h, 14), 1) << "one leaf";
    const int count = ThvMemory::ReadWord(h, nodeSize + 4);
    ASSERT_EQ(count, kRecords);
    for (const int first : {1, count / 2, count - 1}) {
      SCOPED_TRACE("entries " + std::to_string(first) + " and " + std::to_string(first + 1) + " swapped");
      std::string damaged = bytes;
      const size_t at = nodeSize + 6 + static_cast<size_t>(first - 1) * entrySize;
      std::swap_ranges(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                       damaged.begin() + static_cast<std::ptrdiff_t>(at + entrySize),
                       damaged.begin() + static_cast<std::ptrdiff_t>(at + entrySize));
      {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(damaged.data(), 1, damaged.size(), f);
        std::fclose(f);
      }
      std::unique_ptr<TVlnTable> table = db.NewTable("T");
      table->SetFlags(kFlags);
      ASSERT_GE(table->Open(0), 0);
      const int slot = table->FindIndexByName(c.index);
      ASSERT_GE(slot, 0);
      std::vector<uint8_t> key(static_cast<size_t>(table->GetIndex(slot)->KeyLength()));
      int walked = 0;
      int16_t status = table->IndexFirst(slot, key.data());
      for (; status == 0 && walked <= kRecords; status = table->IndexNext(slot, key.data())) ++walked;
      EXPECT_EQ(walked, 0) << "keys out of order were walked";
      EXPECT_LT(status, 0) << "an engine error, not the end of the index";
      table->CloseAndRelease();
    }
  }
}
