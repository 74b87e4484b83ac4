// Damaged files under the engine table: a data file cut anywhere, its
// unique index cut anywhere or with a node zeroed.  The
// table either refuses with an engine error (on open or on first use) or
// works on what it can trust — never are zeros read as records, never does
// its unique index take a key a record holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "foundation/VlnErrors.h"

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

std::vector<uint8_t> RecordFor(TVlnTable& table, const std::string& key, int32_t value) {
  std::vector<uint8_t> record = NewRecord(table);
  PutText(table, record, "Schluessel", key);
  PutNumber(table, record, "Wert", value);
  return record;
}

class VlnTableDamage : public ::testing::Test {
 protected:
  VlnTableDamage() {
    auto table = db.CreateAndOpen("T", Spec());
    for (int i = 1; i <= kRecords; ++i) {
      std::vector<uint8_t> record = RecordFor(*table, "K" + std::to_string(i), i);
      EXPECT_EQ(table->AppendRecord(record.data(), nullptr), i);
    }
    table->CloseAndRelease();
    for (const auto& entry : fs::directory_iterator(db.Directory())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) dataFile = entry.path().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ind") == 0) indexFile = entry.path().string();
    }
    dataBytes = ReadAll(dataFile);
    indexBytes = ReadAll(indexFile);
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
  void CheckRefusedOrSound(const std::string& what) {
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
    EXPECT_LE(count, kRecords);
    std::vector<std::string> keys;
    for (int32_t n = 1; n <= count; ++n) {
      std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
      if (table->ReadRecord(n, record.data()) < 0) return;  // refused on first use
      const std::string key = TextOf(*table, record, "Schluessel");
      EXPECT_FALSE(key.empty()) << "record " << n << " of " << count << " reads as zeros";
      keys.push_back(key);
    }
    for (const std::string& key : keys) {
      std::vector<uint8_t> record = RecordFor(*table, key, 0);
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
  std::string dataFile, indexFile, dataBytes, indexBytes;
};

TEST_F(VlnTableDamage, ADataFileCutAnywhereIsRefusedOrReadSoundly) {
  ASSERT_FALSE(dataFile.empty());
  const size_t size = dataBytes.size();
  for (size_t cut = 0; cut < size; cut += std::max<size_t>(1, size / 97)) {
    WriteAll(dataFile, dataBytes.substr(0, cut));
    WriteAll(indexFile, indexBytes);
    CheckRefusedOrSound("data file cut to " + std::to_string(cut) + " of " + std::to_string(size) + " bytes");
  }
}

TEST_F(VlnTableDamage, AUniqueIndexCutAnywhereIsRefusedOrRebuilt) {
  ASSERT_FALSE(indexFile.empty());
  const size_t size = indexBytes.size();
  for (size_t cut = 0; cut < size; cut += std::max<size_t>(1, size / 97)) {
    WriteAll(dataFile, dataBytes);
    WriteAll(indexFile, indexBytes.substr(0, cut));
    CheckRefusedOrSound("index cut to " + std::to_string(cut) + " of " + std::to_string(size) + " bytes");
  }
}

// Stretches of the header page and whole nodes read as zeros.  (Zeros inside
// a node's entries are keys out of order, which only a walk over the whole
// tree finds: the integrity check's job, not every operation's.)
TEST_F(VlnTableDamage, AUniqueIndexWithZeroedPagesIsRefusedOrRebuilt) {
  ASSERT_FALSE(indexFile.empty());
  const size_t size = indexBytes.size();
  const size_t nodeSize = size / 2;  // the header page and one leaf
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t start = 0; start < nodeSize; start += nodeSize / 41)
    for (size_t length : {size_t{16}, size_t{512}, nodeSize})
      stretches.emplace_back(start, std::min(nodeSize, start + length));
  for (size_t page = 0; page < size; page += nodeSize) stretches.emplace_back(page, page + nodeSize);
  for (const auto& [start, end] : stretches) {
    std::string damaged = indexBytes;
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(start), damaged.begin() + static_cast<std::ptrdiff_t>(end),
              '\0');
    WriteAll(dataFile, dataBytes);
    WriteAll(indexFile, damaged);
    CheckRefusedOrSound("index zeroed from " + std::to_string(start) + " to " + std::to_string(end) + " of " +
                        std::to_string(size) + " bytes");
  }
}

}  // namespace
