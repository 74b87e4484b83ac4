/*
 * Builds the number digit by digit and writes key only on success.
 */
#include "app/shell/QelTypedKey.h"

bool QelParseTypedKey(const std::string& text, uint32_t& key) {
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow: 4294967296 is refused at its
    // last digit.
    if (v > UINT32_MAX) return false;
  }
  key = static_cast<uint32_t>(v);
  return true;
}
