// Generation of the full-text benchmark's documents and queries (see
// FtsCorpus.h).
#include "bench/fulltext_vs_fts5/FtsCorpus.h"

#include <algorithm>
#include <set>

namespace {

// Being odd, this increment takes the 64-bit state through all its values before one repeats.
constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// The SplitMix64 finalizer: its shifts with exclusive or and its odd multipliers can be undone, so
// different inputs give different outputs.
uint64_t Mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

uint64_t Next(uint64_t& state) { return Mix(state += kGolden); }

// Windows-1252 syllables: ä 0xE4, ö 0xF6, ü 0xFC, ß 0xDF.
const char* const kSyllables[] = {"ba",     "be",     "bi",     "bo",     "bu",  "da",  "de",  "di",
                                  "do",     "fa",     "fe",     "ga",     "ge",  "ha",  "he",  "hi",
                                  "ka",     "ke",     "ko",     "la",     "le",  "li",  "lo",  "ma",
                                  "me",     "mi",     "mo",     "na",     "ne",  "ni",  "no",  "ra",
                                  "re",     "ri",     "ro",     "sa",     "se",  "si",  "so",  "ta",
                                  "te",     "ti",     "to",     "wa",     "we",  "wi",  "zu",  "ch",
                                  "sch",    "st",     "\xE4",   "\xF6",   "\xFC", "\xE4r", "\xF6l", "\xFCn",
                                  "\xDF" "e", "hl",  "nd",     "ng"};
// Sharp s with e counts as one entry; its literal is split because the e would otherwise be read
// as another hex digit.
constexpr uint64_t kSyllableCount = sizeof(kSyllables) / sizeof(kSyllables[0]);

}  // namespace

FtsCorpus::FtsCorpus(const FtsCorpusSize& size) : size_(size) {
  std::set<std::string> seen;
  uint64_t state = 1;
  // Repeated words are drawn again, so a word's rank is the order in which it first appeared. The
  // vocabulary must stay below the number of words the syllables can form, or the loop would not
  // end.
  while (static_cast<int32_t>(words_.size()) < size_.vocabulary) {
    const uint64_t draw = Next(state);
    std::string word;
    const int syllables = 2 + static_cast<int>(draw % 3);
    uint64_t bits = draw >> 8;
    // Reads bits as digits to base 60, lowest first: 125 gives 5 and then 2, hence "da" and "bi".
    for (int s = 0; s < syllables; ++s) {
      word += kSyllables[bits % kSyllableCount];
      bits /= kSyllableCount;
    }
    if (seen.insert(word).second) words_.push_back(word);
  }
  cumulative_.resize(words_.size());
  double sum = 0;
  // Rank r weighs 1 / (r + 1). For three words the sums 1, 1.5 and 1.833 become 0.545, 0.818 and 1
  // after the division below.
  for (size_t r = 0; r < words_.size(); ++r) cumulative_[r] = sum += 1.0 / static_cast<double>(r + 1);
  for (double& c : cumulative_) c /= sum;
}

int32_t FtsCorpus::DrawRank(uint64_t& state) const {
  // The top 53 bits divided by 2^53 give an exact double from 0 up to but not including 1.
  const double u = static_cast<double>(Next(state) >> 11) / 9007199254740992.0;
  // Finds the first rank whose cumulative share reaches u; with the three words above, 0.6 gives
  // rank 1.
  const auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), u);
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(at - cumulative_.begin()), words_.size() - 1));
}

std::string FtsCorpus::Document(int32_t d) const {
  // The stream depends on d alone, so documents can be made in any order and repeated.
  uint64_t state = Mix(0x1000000ull + static_cast<uint64_t>(d)) ^ 0xD0C;
  const int32_t length = 50 + static_cast<int32_t>(Next(state) % 451);
  std::string text;
  for (int32_t i = 0; i < length; ++i) {
    if (i) text += ' ';
    text += words_[static_cast<size_t>(DrawRank(state))];
  }
  return text;
}

std::vector<std::string> FtsCorpus::Query(int32_t q) const {
  uint64_t state = Mix(0x2000000ull + static_cast<uint64_t>(q)) ^ 0x9E7;
  const int32_t count = 1 + static_cast<int32_t>(Next(state) % 3);
  std::vector<std::string> query;
  // A word already chosen is drawn again, so the vocabulary needs at least three words.
  while (static_cast<int32_t>(query.size()) < count) {
    const std::string& word = words_[static_cast<size_t>(DrawRank(state))];
    if (std::find(query.begin(), query.end(), word) == query.end()) query.push_back(word);
  }
  return query;
}
