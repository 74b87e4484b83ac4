// The plain model of the link-table full text that tests compare searches
// with: a text cut into words at everything but ASCII letters and digits,
// "-", "@", "_" and the German umlauts and sharp s, the words in upper case.
#pragma once

#include <cctype>
#include <set>
#include <string>

inline std::set<std::string> FulltextModelWords(const std::string& utf8) {
  static const std::string umlauts[] = {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"};
  std::set<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.insert(word);
    word.clear();
  };
  for (size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    bool taken = false;
    for (const std::string& u : umlauts)
      if (utf8.compare(i, u.size(), u) == 0) {
        word += u == "ä" ? "Ä" : u == "ö" ? "Ö" : u == "ü" ? "Ü" : u;
        i += u.size();
        taken = true;
        break;
      }
    if (taken) continue;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '@' || c == '_')
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else
      flush();
    ++i;
  }
  flush();
  return words;
}
