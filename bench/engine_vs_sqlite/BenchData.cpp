// Generation of the benchmark rows: counter-based random streams (one per
// purpose, indexed by row or workload step) and a keyed Feistel permutation
// for the keys, walked in cycles so that it maps 0..N-1 onto itself.
#include "bench/engine_vs_sqlite/BenchData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "foundation/VlnDate.h"

namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;
constexpr int kFeistelRounds = 4;

enum Purpose : uint64_t { kRowFields = 1, kRowDay, kRowMemo, kSeek, kRange, kFeistel };

uint64_t HashText(uint64_t h, const std::string& text) {
  // FNV-1a, then the length so that "ab"+"c" and "a"+"bc" differ.
  uint64_t f = 0xcbf29ce484222325ull;
  for (unsigned char c : text) f = (f ^ c) * 0x100000001b3ull;
  return MixBits(h ^ f ^ (text.size() << 48));
}

// A run of draws from one row's stream.
class Draws {
 public:
  explicit Draws(uint64_t start) : state_(start) {}
  uint64_t Next() { return MixBits(state_ += kGolden); }

 private:
  uint64_t state_;
};

void FillLetters(Draws& draws, size_t length, const char* alphabet, uint64_t alphabetSize, std::string& out) {
  out.resize(length);
  uint64_t bits = 0;
  int left = 0;
  for (size_t i = 0; i < length; ++i) {
    if (left == 0) {
      bits = draws.Next();
      left = 8;  // 8 draws of at most 27 values use 40 of the 64 bits
    }
    out[i] = alphabet[bits % alphabetSize];
    bits /= alphabetSize;
    --left;
  }
}

}  // namespace

uint64_t MixBits(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

uint64_t RecordHash(const BenchRecord& record) {
  uint64_t h = MixBits(static_cast<uint32_t>(record.Key));
  h = HashText(h, record.Name);
  h = MixBits(h ^ std::bit_cast<uint64_t>(record.Amount));
  h = MixBits(h ^ static_cast<uint32_t>(record.Date));
  h = MixBits(h ^ record.Category);
  return HashText(h, record.Memo);
}

BenchData::BenchData(int64_t rows, uint64_t seed) : rows_(rows), seed_(seed) {
  if (rows < 1 || rows > INT32_MAX) throw std::invalid_argument("row count out of range");
  halfBits_ = 1;
  while ((int64_t{1} << (2 * halfBits_)) < rows) ++halfBits_;
  double days = std::round(double(kRowsPerRangeScan) * kDays / double(rows));
  rangeDays_ = static_cast<int>(std::clamp(days, 1.0, double(kDays)));
}

uint64_t BenchData::Stream(uint64_t purpose, uint64_t index) const {
  return MixBits(MixBits(seed_ ^ (purpose * kGolden)) + index * kGolden);
}

uint64_t BenchData::PermuteOnce(uint64_t x) const {
  const uint64_t mask = (uint64_t{1} << halfBits_) - 1;
  uint64_t left = x >> halfBits_;
  uint64_t right = x & mask;
  for (int round = 0; round < kFeistelRounds; ++round) {
    uint64_t next = left ^ (Stream(kFeistel, (right << 3) | round) & mask);
    left = right;
    right = next;
  }
  return (left << halfBits_) | right;
}

int32_t BenchData::KeyOf(int64_t row) const {
  // The permutation covers at most four times the rows, so the walk back
  // into 0..N-1 takes a few steps on average.
  uint64_t x = static_cast<uint64_t>(row);
  do {
    x = PermuteOnce(x);
  } while (x >= static_cast<uint64_t>(rows_));
  return static_cast<int32_t>(x + 1);
}

int BenchData::DayOf(int64_t row) const { return static_cast<int>(Stream(kRowDay, row) % kDays); }

int32_t BenchData::DateOfDay(int day) {
  static const int32_t firstDay = VlnDateToDays(VlnPackDate(1995, 1, 1));
  return VlnDaysToDate(firstDay + day);
}

void BenchData::Fill(int64_t row, BenchRecord& record) const {
  static constexpr char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr char kText[] = "abcdefghijklmnopqrstuvwxyz ";
  Draws draws(Stream(kRowFields, row));
  record.Key = KeyOf(row);
  FillLetters(draws, kNameLength, kUpper, 26, record.Name);
  record.Amount = static_cast<double>(draws.Next() % 10000000) / 100.0;
  record.Date = DateOfDay(DayOf(row));
  record.Category = static_cast<uint8_t>(1 + draws.Next() % kCategories);
  if (Stream(kRowMemo, row) % 10 == 0) {
    FillLetters(draws, 180 + draws.Next() % 41, kText, 27, record.Memo);
  } else {
    record.Memo.clear();
  }
}

int64_t BenchData::SeekRow(int64_t k) const { return static_cast<int64_t>(Stream(kSeek, k) % rows_); }

void BenchData::RangeDays(int k, int& firstDay, int& lastDay) const {
  firstDay = static_cast<int>(Stream(kRange, k) % static_cast<uint64_t>(kDays - rangeDays_ + 1));
  lastDay = firstDay + rangeDays_ - 1;
}
