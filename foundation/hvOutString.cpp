/*
 * Hands out zero-filled buffers and turns what was written there into strings, converting between
 * 8-bit and wide text when the reader asks for the other form.
 */
#include "foundation/hvOutString.h"

#include "foundation/hvCodePage.h"

char* ThvOutString::AnsiBuffer(int n) {
  ansi_.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
  return ansi_.data();
}

char16_t* ThvOutString::WideBuffer(int n) {
  wide_.assign(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  return wide_.data();
}

std::string ThvOutString::GetAnsi() {
  if (!ansi_.empty()) {
    // "Kunden" in a 16-character buffer has its first zero at index 6, so six characters stay.
    size_t z = ansi_.find('\0');
    if (z != std::string::npos) ansi_.resize(z);
    return ansi_;
  }
  if (!wide_.empty()) return hvWideToAnsi(GetWide());
  return std::string();
}

std::u16string ThvOutString::GetWide() {
  if (!wide_.empty()) {
    size_t z = wide_.find(u'\0');
    if (z != std::u16string::npos) wide_.resize(z);
    return wide_;
  }
  if (!ansi_.empty()) return hvAnsiToWide(GetAnsi());
  return std::u16string();
}
