// The documents and queries of the full-text benchmark, generated the same
// way on every run: a vocabulary of lower-case words built from syllables
// (German umlauts and sharp s among them), documents of 50 to 500 words and
// queries of one to three words, all drawn by a Zipf distribution (s = 1)
// over the vocabulary from counter-based random streams.  Words are
// Windows-1252 text separated by blanks, so that both engines cut them the
// same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FtsCorpusSize {
  int32_t documents = 200000;
  int32_t vocabulary = 50000;
  int32_t queries = 1000;
};

class FtsCorpus {
 public:
  explicit FtsCorpus(const FtsCorpusSize& size);
  const FtsCorpusSize& Size() const { return size_; }
  const std::string& Word(int32_t rank) const { return words_[static_cast<size_t>(rank)]; }
  // Document d (0-based), made on demand.
  std::string Document(int32_t d) const;
  // Query q (0-based): one to three distinct words.
  std::vector<std::string> Query(int32_t q) const;

 private:
  int32_t DrawRank(uint64_t& state) const;

  FtsCorpusSize size_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;  // Zipf CDF over ranks
};
