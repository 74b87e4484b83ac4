// Scrolling a large table through a window of 50 buffers: forward,
// backward and by random RecNo jumps every row is the right one, and the
// process's resident memory does not grow with the rows scrolled, also
// over rows that each hold a 100 KB blob that is read.  The row counts
// come from VLN_DATASET_SCROLL_ROWS (default 20000; the full run is
// 1000000) and VLN_DATASET_BLOB_ROWS (default 120).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/relations/table/VlnTable.h"

namespace {

// Under either checker the resident size also holds the checker's own
// shadow memory and allocator, which a bound on growth cannot tell apart.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderAChecker = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kUnderAChecker = true;
#else
constexpr bool kUnderAChecker = false;
#endif
#else
constexpr bool kUnderAChecker = false;
#endif

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident * 4096;
}

int32_t Knob(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

class ScrollTest : public EngineDataSetTest {
 protected:
  // Appends rows straight through the engine table: Nr is the row number.
  void Fill(const std::string& table, int32_t rows) {
    const int16_t relation = database->OpenTableWithLinks(hvUtf8ToWide(table), u"", 15, 0);
    ASSERT_GT(relation, 0);
    auto* engine = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(Session())->GetRelation(relation & 0xFF));
    ASSERT_NE(engine, nullptr);
    ASSERT_GE(engine->WriteLock(), 0);
    std::vector<uint8_t> record(static_cast<size_t>(engine->GetRecordSize()), 0);
    for (int32_t i = 1; i <= rows; ++i) {
      std::fill(record.begin(), record.end(), 0);
      engine->PutIntegerOf(record.data(), 1, i, false);
      ASSERT_GT(engine->AppendRecord(record.data(), nullptr), 0);
    }
    engine->ReleaseWriteLock();
  }

  // Scrolls the whole data set forward and backward and jumps to random
  // positions, checking every row; the largest resident size seen.
  int64_t ScrollAll(TVlnDataSet& data, int32_t rows, const std::function<void()>& perRow, std::string& failure) {
    TField* nr = data.FieldByName("Nr");
    int64_t peak = 0;
    auto sample = [&](int32_t i) {
      if (i % 512 == 0) peak = std::max(peak, ResidentBytes());
    };
    data.First();
    int32_t expected = 1;
    while (!data.Eof()) {
      if (nr->AsInteger() != expected) {
        failure = "forward: row " + std::to_string(expected) + " read " + std::to_string(nr->AsInteger());
        return peak;
      }
      perRow();
      sample(expected);
      ++expected;
      data.Next();
    }
    if (expected != rows + 1) failure = "forward stopped at " + std::to_string(expected);
    data.Last();
    expected = rows;
    while (!data.BOF()) {
      if (nr->AsInteger() != expected) {
        failure = "backward: row " + std::to_string(expected) + " read " + std::to_string(nr->AsInteger());
        return peak;
      }
      perRow();
      sample(expected);
      --expected;
      data.Prior();
    }
    if (expected != 0) failure = "backward stopped at " + std::to_string(expected);
    std::mt19937 random(63);
    for (int i = 0; i < 200; ++i) {
      const int32_t n = static_cast<int32_t>(random() % static_cast<uint32_t>(rows)) + 1;
      data.SetRecNo(n);
      if (nr->AsInteger() != n || data.GetRecNo() != n) {
        failure = "jump to " + std::to_string(n) + " read " + std::to_string(nr->AsInteger());
        return peak;
      }
      perRow();
    }
    return std::max(peak, ResidentBytes());
  }
};

TEST_F(ScrollTest, ScrollingRowsKeepsMemoryFlat) {
  const int32_t rows = Knob("VLN_DATASET_SCROLL_ROWS", 20000);
  CreateTable("Viele", {{"Nr", 16}, {"Text", 1, 40}});
  Fill("Viele", rows);
  auto data = DataSet("Viele");
  TDataSource source;
  TDataLink link;
  link.SetBufferCount(50);
  link.SetDataSource(&source);
  source.SetDataSet(data.get());
  data->Open();
  ASSERT_EQ(data->RecordCount(), rows);
  std::string failure;
  // The first pass warms the engine's page cache; later passes must not
  // take more memory than it did.
  const int64_t warm = ScrollAll(*data, rows, [] {}, failure);
  ASSERT_EQ(failure, "");
  const int64_t again = ScrollAll(*data, rows, [] {}, failure);
  ASSERT_EQ(failure, "");
  const int64_t third = ScrollAll(*data, rows, [] {}, failure);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(data->BufferCount(), 50);
  if (!kUnderAChecker) {
    EXPECT_LT(std::max(again, third) - warm, 2 << 20) << "resident memory grew while scrolling";
  }
}

TEST_F(ScrollTest, ScrollingRowsWithLargeBlobsKeepsMemoryFlat) {
  const int32_t rows = Knob("VLN_DATASET_BLOB_ROWS", 120);
  CreateTable("Bilder", {{"Nr", 16}, {"Bild", 11}});
  {
    const int32_t raw = RawCursor("Bilder");
    std::vector<uint8_t> blob(100 * 1024 + 2);
    std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(raw)));
    uint8_t nrBytes[4];
    for (int32_t i = 1; i <= rows; ++i) {
      ASSERT_EQ(VlnAppendRecord(raw), 0);
      ASSERT_EQ(VlnGetRecord(raw, record.data(), static_cast<int32_t>(record.size())), 0);
      uint8_t info[kVlnColumnRecordSize] = {};
      VlnGetColumnInfo(raw, 1, info);
      ThvMemory::WriteInteger(nrBytes, 0, i);
      std::copy(nrBytes, nrBytes + 4, record.begin() + ThvMemory::ReadWord(info, 564));
      ASSERT_EQ(VlnSetRecord(raw, record.data(), static_cast<int32_t>(record.size())), 0);
      std::fill(blob.begin() + 2, blob.end(), static_cast<uint8_t>(i));
      ASSERT_EQ(VlnWriteBlob(raw, 2, blob.data(), static_cast<int32_t>(blob.size())), 0);
      ASSERT_EQ(VlnPostInsert(raw), 0) << LastError(Session());
    }
    VlnCloseCursor(raw);
  }
  auto data = DataSet("Bilder");
  TDataSource source;
  TDataLink link;
  link.SetBufferCount(50);
  link.SetDataSource(&source);
  source.SetDataSet(data.get());
  data->Open();
  TField* nr = data->FieldByName("Nr");
  TField* bild = data->FieldByName("Bild");
  std::string wrong;
  auto readBlob = [&] {
    std::unique_ptr<ThvStream> stream(data->CreateBlobStream(*bild, bmRead));
    std::vector<uint8_t> bytes(100 * 1024);
    const int32_t read = stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (read != 100 * 1024 || bytes[0] != static_cast<uint8_t>(nr->AsInteger()) || bytes.back() != bytes[0])
      wrong = "row " + std::to_string(nr->AsInteger()) + " read " + std::to_string(read);
  };
  std::string failure;
  const int64_t warm = ScrollAll(*data, rows, readBlob, failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(wrong, "");
  const int64_t again = ScrollAll(*data, rows, readBlob, failure);
  ASSERT_EQ(failure, "");
  const int64_t third = ScrollAll(*data, rows, readBlob, failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(wrong, "");
  if (!kUnderAChecker) {
    // The window's 51 cached blobs are 5 MB; every row's would be rows * 100 KB.
    EXPECT_LT(std::max(again, third) - warm, 4 << 20) << "resident memory grew while scrolling";
  }
}

}  // namespace
