// The usage monitor's tick over a lock file of 1000 session slots (read,
// compare with the last record, list the rows) and the data model window's
// layout of 500 table frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/designers/model/tools/DataModelLayout.h"
#include "app/designers/model/tools/UsageRecord.h"

namespace {

std::vector<uint8_t> UsageOf1000Slots(int32_t edited) {
  std::vector<uint8_t> bytes(kUsageRecordHead + kUsageRecordSlot * 1000, 0);
  auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, 1000);
  put(4, 1000);
  for (size_t i = 0; i < 1000; ++i) {
    const size_t at = kUsageRecordHead + kUsageRecordSlot * i;
    const std::string name = "Sitzung " + std::to_string(i);
    bytes[at] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<long>(at) + 1);
    put(at + 256, static_cast<uint32_t>(i + 1));
    bytes[at + 260] = 1;
    put(at + 272, static_cast<uint32_t>(i == 999 ? edited : 0));
  }
  return bytes;
}

// An unchanged tick: read and compare only.
void UnchangedTick(benchmark::State& state) {
  const std::vector<uint8_t> bytes = UsageOf1000Slots(0);
  const TUsageRecord last = ReadUsageRecord(bytes);
  for (auto _ : state) {
    const TUsageRecord record = ReadUsageRecord(bytes);
    benchmark::DoNotOptimize(record == last);
  }
}
BENCHMARK(UnchangedTick);

// A change in the last slot: read, compare and list every row.
void ChangedTick(benchmark::State& state) {
  const TUsageRecord last = ReadUsageRecord(UsageOf1000Slots(0));
  const std::vector<uint8_t> bytes = UsageOf1000Slots(7);
  for (auto _ : state) {
    const TUsageRecord record = ReadUsageRecord(bytes);
    if (!(record == last)) benchmark::DoNotOptimize(UsageRows(record, 1));
  }
}
BENCHMARK(ChangedTick);

void LayoutOf500Frames(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DataModelFramePlaces(1280, 500));
}
BENCHMARK(LayoutOf500Frames);

}  // namespace
