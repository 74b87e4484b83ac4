/*
 * Writes colours as text entries and reads one back; a value above 0xFFFFFF is written in full but
 * returns with only its low 24 bits.
 */
#include "app/designers/model/form/QelFormColorEntries.h"

#include <cctype>
#include <cstdio>

std::vector<std::string> QelCustomColorEntries(const std::vector<uint32_t>& colors) {
  std::vector<std::string> entries;
  for (size_t i = 0; i < colors.size(); ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(colors[i]));
    entries.push_back(std::string("Color") + static_cast<char>('A' + i) + "=" + digits);
  }
  return entries;
}

uint32_t QelCustomColorValue(const std::string& entry) {
  const size_t equals = entry.find('=');
  std::string text = equals == std::string::npos ? entry : entry.substr(equals + 1);
  // Dropping digits from the front keeps the low ones, so "1234567" reads as 0x234567; shorter
  // text needs no padding, since missing digits add nothing.
  if (text.size() > 6) text.erase(0, text.size() - 6);
  uint32_t value = 0;
  for (char c : text) {
    const int lower = std::tolower(static_cast<unsigned char>(c));
    int digit = 0;
    if (lower >= '0' && lower <= '9') {
      digit = lower - '0';
    } else if (lower >= 'a' && lower <= 'f') {
      digit = lower - 'a' + 10;
    } else {
      return 0;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}
