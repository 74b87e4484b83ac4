// Sorted runs of full-text pairs (see VlnKeywordRuns.h).
#include "engine/relations/fulltext/VlnKeywordRuns.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <queue>

namespace {

// Spills sorted pairs to one temporary file and merges them back with a heap. BeginRun resets the
// run's state, Append gathers encoded pairs, WriteOut puts them behind the finished runs, and
// EndRun enters the run in runs_ and moves end_. Until then the run does not count, so the next
// one overwrites what a failed run wrote. Merge gives each run its own RunReader and repeatedly
// takes the smallest head.
constexpr size_t kPairBytes = 10;
constexpr size_t kWritePairs = 512;
// The merge's read blocks share this much memory, whatever the number of
// runs, so that a build over many runs stays bounded; a block never holds
// fewer pairs than kLeastReadPairs.
constexpr size_t kMergeReadBytes = 256 * 1024;
constexpr size_t kLeastReadPairs = 32;

// Copying field by field leaves out the struct's padding, so a pair takes exactly kPairBytes.
void Encode(const TKeywordPair& pair, uint8_t* out) {
  std::memcpy(out, &pair.keyword, 4);
  std::memcpy(out + 4, &pair.record, 4);
  std::memcpy(out + 8, &pair.change, 2);
}

TKeywordPair Decode(const uint8_t* in) {
  TKeywordPair pair;
  std::memcpy(&pair.keyword, in, 4);
  std::memcpy(&pair.record, in + 4, 4);
  std::memcpy(&pair.change, in + 8, 2);
  return pair;
}

// Reads one run back in blocks of blockPairs pairs.
class RunReader {
 public:
  RunReader(int fd, int64_t offset, int64_t count, size_t blockPairs)
      : fd_(fd), offset_(offset), left_(count), blockPairs_(blockPairs) {}
  // False at the run's end or on a read failure (failed() tells).
  bool Next(TKeywordPair& pair) {
    // Also true before the first block, when both are 0.
    if (at_ == bytes_.size()) {
      if (left_ == 0) return false;
      const size_t n = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(blockPairs_)));
      bytes_.resize(n * kPairBytes);
      // pread leaves the file position alone, so the readers can share one descriptor, each with
      // its own offset. A short read is a failure, as the run's count says the pairs are there.
      // Next must not be called again after one; Merge drops a source once it returns false.
      if (pread(fd_, bytes_.data(), bytes_.size(), static_cast<off_t>(offset_)) !=
          static_cast<ssize_t>(bytes_.size())) {
        failed_ = true;
        return false;
      }
      offset_ += static_cast<int64_t>(bytes_.size());
      left_ -= static_cast<int64_t>(n);
      at_ = 0;
    }
    pair = Decode(bytes_.data() + at_);
    at_ += kPairBytes;
    return true;
  }
  bool Failed() const { return failed_; }

 private:
  int fd_;
  int64_t offset_;
  int64_t left_;
  size_t blockPairs_;
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

TKeywordRuns::~TKeywordRuns() { Clear(); }

bool TKeywordRuns::BeginRun() {
  runCount_ = 0;
  runBytes_ = 0;
  pending_.clear();
  runFailed_ = false;
  // The file is made once and shared by the runs until Clear.
  if (!file_) {
    file_ = std::tmpfile();
    end_ = 0;
  }
  runFailed_ = file_ == nullptr;
  return !runFailed_;
}

bool TKeywordRuns::Append(const TKeywordPair& pair) {
  if (runFailed_) return false;
  pending_.resize(pending_.size() + kPairBytes);
  Encode(pair, pending_.data() + pending_.size() - kPairBytes);
  ++runCount_;
  // A block goes out when 512 pairs, 5120 bytes, are pending.
  return pending_.size() < kWritePairs * kPairBytes || WriteOut();
}

bool TKeywordRuns::WriteOut() {
  if (pending_.empty()) return true;
  // The position is set each time, as a dropped run may have left it beyond end_.
  if (fseeko(file_, static_cast<off_t>(end_ + runBytes_), SEEK_SET) != 0 ||
      std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) {
    runFailed_ = true;
    return false;
  }
  runBytes_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

bool TKeywordRuns::EndRun() {
  if (runFailed_ || !WriteOut()) return false;
  // An empty run leaves no entry.
  if (runCount_ > 0) runs_.push_back({end_, runCount_});
  end_ += runBytes_;
  return true;
}

bool TKeywordRuns::Merge(const std::vector<TKeywordPair>& last,
                         const std::function<void(const TKeywordPair&)>& visit) const {
  // The readers use the descriptor directly and would miss bytes still in the stream's buffer.
  if (file_ && std::fflush(file_) != 0) return false;
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  // 10 runs get blocks of 2621 pairs; 1000 runs would get 26, raised to 32.
  const size_t blockPairs = std::max(kLeastReadPairs, kMergeReadBytes / kPairBytes / std::max<size_t>(runs_.size(), 1));
  for (const Run& run : runs_) readers.emplace_back(fileno(file_), run.offset, run.count, blockPairs);
  // Source i < readers.size() is a run; the last source is `last`.
  size_t lastAt = 0;
  auto next = [&](size_t source, TKeywordPair& pair) {
    if (source < readers.size()) return readers[source].Next(pair);
    if (lastAt == last.size()) return false;
    pair = last[lastAt++];
    return true;
  };
  using Head = std::pair<TKeywordPair, size_t>;
  // priority_queue keeps its greatest element on top, so the comparison is reversed to bring up
  // the smallest pair.
  auto later = [](const Head& a, const Head& b) { return KeywordPairLess(b.first, a.first); };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
  for (size_t source = 0; source <= readers.size(); ++source) {
    TKeywordPair pair;
    if (next(source, pair)) heads.push({pair, source});
  }
  while (!heads.empty()) {
    auto [pair, source] = heads.top();
    heads.pop();
    TKeywordPair following;
    // The source is refilled at once, so the heap holds the next pair of every unfinished source.
    if (next(source, following)) heads.push({following, source});
    int32_t sum = pair.change;
    while (!heads.empty() && heads.top().first.keyword == pair.keyword && heads.top().first.record == pair.record) {
      auto [same, other] = heads.top();
      heads.pop();
      sum += same.change;
      if (next(other, following)) heads.push({following, other});
    }
    // Clamping waits for the full sum: 30000, 10000 and -20000 give 20000, while clamping at each
    // step would give 12767.
    pair.change = static_cast<int16_t>(std::clamp<int32_t>(sum, -32768, 32767));
    if (pair.change != 0) visit(pair);
  }
  // To the loop above a failed reader looks like a finished run. By now visit has had pairs, so
  // after false the caller must treat them as incomplete.
  for (const RunReader& reader : readers) {
    if (reader.Failed()) return false;
  }
  return true;
}

void TKeywordRuns::Clear() {
  // Closing a tmpfile stream also deletes the file.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  end_ = 0;
  runs_.clear();
}
