// Expected code written out byte by byte in the coder's tests, with the
// multi-byte constants built by the code writers.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/session/VlnCoder.h"
#include "foundation/VlnDate.h"
#include "language/code/VlnExpressionCode.h"

inline TVlnCode CodeOf(std::initializer_list<int> bytes) {
  TVlnCode code;
  for (int b : bytes) code.push_back(static_cast<char>(static_cast<uint8_t>(b)));
  return code;
}

inline TVlnCode DoubleCode(double value) {
  TVlnCode code;
  VlnEmitDoubleConstant(code, value);
  return code;
}

// Printable form for failure messages: the bytes in decimal.
inline std::string CodeText(const TVlnCode& code) {
  std::string text;
  for (char c : code) text += std::to_string(static_cast<uint8_t>(c)) + " ";
  return text;
}
