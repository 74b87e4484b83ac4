// Expression codes written out byte by byte in tests, so that expected codes
// read like the documented layout: B({68, 1, 43, 68, 2}) is "D" 1 + "D" 2.
#pragma once

#include <initializer_list>

#include "engine/session/VlnCoder.h"
#include "foundation/testsupport/HexBytes.h"

inline TVlnCode B(std::initializer_list<int> bytes) {
  TVlnCode code;
  for (int b : bytes) code.push_back(static_cast<char>(b));
  return code;
}

inline TVlnCode Zeros(int n) { return TVlnCode(static_cast<size_t>(n), '\0'); }

inline std::string Hex(const TVlnCode& code) { return HexOfBytes(code); }
