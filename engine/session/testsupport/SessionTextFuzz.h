// One fuzz input for the session's text readers, shared by the fuzz target
// and the test that replays its corpus: link texts come from project files
// and SQL, value literals and key texts from table headers.  Input: a
// selector byte, then the text, a zero byte and a second text.  Answers
// false when a result breaks the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/session/VlnParse.h"

namespace session_text_fuzz {

inline bool RunOne(const uint8_t* data, size_t size) {
  if (size < 1) return true;
  const int selector = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t zero = rest.find('\0');
  const std::string text = rest.substr(0, zero);
  const std::string other = zero == std::string::npos ? std::string() : rest.substr(zero + 1);

  // An empty name matches no identifier, so the text comes back unchanged.
  if (VlnReplaceIdentifier(text, "", other) != text) return false;
  VlnReplaceIdentifier(text, other, "X");

  std::string table, fields;
  const int side = 1 + (selector & 1);
  if (VlnParseIndexedAssignment(side, text, table, fields) == 0 && table.size() + fields.size() > text.size())
    return false;

  int64_t integer = 0;
  double real = 0;
  const int status = VlnParseValueText(text, integer, real);
  if (status != 0 && status != 1 && status != -41 && status != -46 && status != -158) return false;

  int position = 1 + static_cast<int>(selector % (text.size() + 2));
  VlnSkipBlanksShort(text, position);
  uint16_t number = 0;
  VlnScanNumberShort(text, position, number);
  if (number > 64999) return false;
  VlnIsIdentifier(text);
  return true;
}

}  // namespace session_text_fuzz
