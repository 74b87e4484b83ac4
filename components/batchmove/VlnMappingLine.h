// How the batch move reads one line of its Mappings: the target before the
// first "=", the source after it, both trimmed; a side written "$" and a
// number names a column by its position.  The import and export wizard
// writes its lines for this reader and checks them against it.
#pragma once

#include <string>

// "$" and a number of 1 or more: the number (a number grown past 100000 is
// a name); else 0.
inline int VlnMappingPosition(const std::string& text) {
  if (text.size() < 2 || text[0] != '$') return 0;
  int n = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || n > 100000) return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// The text before the first "=" and the text after it, both trimmed; no
// source without "=".
inline void VlnSplitMappingLine(const std::string& line, std::string& target, std::string& source) {
  auto trim = [](const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  };
  const size_t at = line.find('=');
  target = trim(line.substr(0, at));
  source = at == std::string::npos ? std::string() : trim(line.substr(at + 1));
}
