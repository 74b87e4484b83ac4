// Sorted runs of full-text pairs (TKeywordRuns): when the keyword buffer of a
// large operation (an index build) outgrows its bound, its changes are
// written out as one run of (keyword id, record, change) triples sorted by
// keyword id, then record, into an anonymous temporary file, and the buffer
// starts again empty.  The final flush merges every run with the last
// in-memory one into one ascending stream, so that the B-tree receives its
// keys in order.
//
// Invariants: each run is sorted by (keyword, record) and holds each pair at
// most once; the merge sums a pair's changes over the runs (clamped to the
// 16-bit range) and hands every pair out once, ascending.  The file lives
// only as long as the runs: Clear closes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

struct TKeywordPair {
  int32_t keyword = 0;
  int32_t record = 0;
  int16_t change = 0;
};

inline bool KeywordPairLess(const TKeywordPair& a, const TKeywordPair& b) {
  return a.keyword != b.keyword ? a.keyword < b.keyword : a.record < b.record;
}

class TKeywordRuns {
 public:
  TKeywordRuns() = default;
  ~TKeywordRuns();
  TKeywordRuns(const TKeywordRuns&) = delete;
  TKeywordRuns& operator=(const TKeywordRuns&) = delete;

  bool IsEmpty() const { return runs_.empty(); }
  int32_t RunCount() const { return static_cast<int32_t>(runs_.size()); }
  // A run is written pair by pair, ascending, between BeginRun and EndRun;
  // false from any of them when the temporary file cannot be written: the
  // run is then dropped and the caller keeps the pairs in memory.
  bool BeginRun();
  bool Append(const TKeywordPair& pair);
  bool EndRun();
  // visit(pair) for every pair of the runs and of `last` (sorted too),
  // ascending, changes summed; pairs whose sum is 0 are left out.  False
  // when a run cannot be read back.
  bool Merge(const std::vector<TKeywordPair>& last, const std::function<void(const TKeywordPair&)>& visit) const;
  void Clear();

 private:
  struct Run {
    int64_t offset = 0;
    int64_t count = 0;
  };
  bool WriteOut();

  std::FILE* file_ = nullptr;
  int64_t end_ = 0;
  // The run being written: its pairs so far and the bytes not yet written.
  int64_t runCount_ = 0;
  int64_t runBytes_ = 0;
  bool runFailed_ = false;
  std::vector<uint8_t> pending_;
  std::vector<Run> runs_;
};
