// Result buffer for calls that return text into memory the caller owns: the
// caller asks for an 8-bit or a wide buffer of n characters, hands its address
// to the producer, which writes a zero-terminated text, then reads it back.
#pragma once

#include <string>

#include "foundation/hvObject.h"

class ThvOutString : public TObject {
 public:
  char* AnsiBuffer(int n);
  char16_t* WideBuffer(int n);
  // Cut in place at the first zero, so reading twice gives the same text.
  std::string GetAnsi();
  std::u16string GetWide();

 private:
  std::string ansi_;
  std::u16string wide_;
};
