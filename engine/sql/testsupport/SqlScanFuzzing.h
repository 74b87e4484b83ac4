// One fuzz input scanned to its end, shared by the libFuzzer target
// fuzz_sql_tokenizer and the test that replays its corpus.
//
// Input: a flag byte (bit 0: positional parameters, bit 1: the local decimal
// separator, bit 2: the text is UTF-16LE, else Windows-1252 bytes), then the
// text.  Every text must scan to <end of statement> or end in ESqlParser:
// each token starts where the previous one ended or later, inside the text,
// at a row and column of at least 1, and the scan takes at most one token
// per character.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/expressions/VlnSqlParser.h"
#include "foundation/hvCodePage.h"

namespace sql_scan_fuzzing {

inline std::u16string TextOf(const uint8_t* data, size_t size, bool wide) {
  if (!wide) return hvAnsiToWide(std::string(reinterpret_cast<const char*>(data), size));
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return text;
}

// false when an invariant breaks.
inline bool RunOne(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  TSqlParser parser;
  parser.PositionalParameters = (data[0] & 1) != 0;
  parser.LocalDecimalSeparator = (data[0] & 2) != 0;
  parser.SourceText = TextOf(data + 1, size - 1, (data[0] & 4) != 0);
  const int32_t end = static_cast<int32_t>(parser.SourceText.size()) + 1;
  try {
    parser.Start(nullptr);
    int32_t previousEnd = 1;
    for (int32_t steps = 0;; ++steps) {
      if (steps > end) return false;
      if (parser.TokenStart < previousEnd || parser.Position < parser.TokenStart || parser.Position > end) {
        return false;
      }
      if (parser.GetRow() < 1 || parser.GetColumn() < 1) return false;
      if (parser.Token == SqlToken::EndOfStatement) {
        if (parser.Position != end) return false;
        parser.NextToken();
        return parser.Token == SqlToken::EndOfStatement && parser.Position == end;
      }
      if (parser.Position == parser.TokenStart) return false;
      previousEnd = parser.Position;
      parser.NextToken();
    }
  } catch (const ESqlParser& error) {
    return error.Row >= 1 && error.Column >= 1 && error.ErrorNumber == 45 && error.Argument.size() == 1 &&
           !error.LineText.empty();
  }
}

}  // namespace sql_scan_fuzzing
