// Stop-word lists: words the full-text scanner drops.  A list is sorted by
// the collation without case and holds each word once (the first spelling
// read wins).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TVlnStopWords {
 public:
  // Adds the word unless the list holds it in any case.
  void Add(const std::string& word);
  bool Contains(std::string_view word) const;
  const std::vector<std::string>& Words() const { return words_; }

 private:
  std::vector<std::string> words_;
};

// One entry per line of the text file (lines end with CR LF, CR or LF;
// empty lines are skipped, longer ones cut to 255 characters); an empty name
// or a file that cannot be read gives an empty list.
TVlnStopWords VlnLoadStopWords(const std::string& fileName);
