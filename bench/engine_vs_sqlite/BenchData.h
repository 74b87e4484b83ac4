// The rows that both engines load and read back, and the random choices of
// the read workloads.  Everything is a pure function of the row count, the
// seed and an index, so a side's child process and the checking parent rebuild
// any row on their own, and no process holds the data set in memory (which
// would blur the peak memory measured for each engine).
//
// Invariants: keys are 1..N, each exactly once (a keyed permutation of the
// row numbers); row i is the i-th row loaded, so record order is row order;
// names are exactly kNameLength upper-case letters, which order the same
// under a binary and a case-insensitive collation; a tenth of the rows carry
// a memo of 180 to 220 characters, the others none (empty).
#pragma once

#include <cstdint>
#include <string>

struct BenchRecord {
  int32_t Key = 0;
  std::string Name;
  double Amount = 0;
  int32_t Date = 0;  // packed date (year * 512 + month * 32 + day)
  uint8_t Category = 0;
  std::string Memo;  // empty: the row has no memo
};

// Order-independent fingerprint of every field of a record; the workloads add
// them up so that both sides' reads can be checked against the generator.
uint64_t RecordHash(const BenchRecord& record);

// splitmix64's finaliser: the one mixing step all generated choices use.
uint64_t MixBits(uint64_t x);

class BenchData {
 public:
  static constexpr size_t kNameLength = 30;
  static constexpr int kCategories = 16;
  static constexpr int kDays = 10000;           // dates spread over about 27 years
  static constexpr int kRangeScans = 1000;
  static constexpr int kRowsPerRangeScan = 1000;  // on average
  static constexpr uint64_t kDefaultSeed = 0x5eed2024;

  explicit BenchData(int64_t rows, uint64_t seed = kDefaultSeed);

  int64_t Rows() const { return rows_; }
  int32_t KeyOf(int64_t row) const;
  void Fill(int64_t row, BenchRecord& record) const;

  // The row whose key the k-th point seek asks for (0 <= k < Rows()).
  int64_t SeekRow(int64_t k) const;

  // The k-th range scan covers whole days, firstDay..lastDay (day indexes
  // 0..kDays-1), so that the set of rows it returns does not depend on how an
  // index orders equal dates.
  void RangeDays(int k, int& firstDay, int& lastDay) const;
  // A row's day index and the packed date of a day index.
  int DayOf(int64_t row) const;
  static int32_t DateOfDay(int day);

 private:
  uint64_t Stream(uint64_t purpose, uint64_t index) const;
  uint64_t PermuteOnce(uint64_t x) const;

  int64_t rows_;
  uint64_t seed_;
  int halfBits_;  // the permutation works on 2 * halfBits_ bits
  int rangeDays_;
};
