// Arguments and results of the flat engine interface in C++ form: texts
// in and out, length-prefixed cursor lists, passwords that are wiped when
// they are no longer needed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "language/flat/VlnFlatGuard.h"

namespace VlnApi {

using VlnFlat::CountedText;
using VlnFlat::Text;
using VlnFlat::WideText;

// At most n characters and a zero; nothing for a null buffer; n below 0
// counts as 0.
inline void CopyText(const std::string& text, char* buffer, int32_t n) {
  VlnFlat::CopyOut(text, buffer, std::max(n, 0));
}

inline void CopyWide(const std::u16string& text, uint16_t* buffer, int32_t n) {
  if (buffer == nullptr) return;
  const size_t length = std::min(text.size(), static_cast<size_t>(std::max(n, 0)));
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint16_t>(text[i]);
  buffer[length] = 0;
}

template <typename Text16>
void WipeText(Text16& text) {
  std::fill(text.begin(), text.end(), 0);
  text.clear();
}

// A password for the length of one call.
struct SecretText {
  explicit SecretText(std::u16string given) : text(std::move(given)) {}
  ~SecretText() { WipeText(text); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  std::u16string text;
};

// The handles of a length-prefixed array (the count before the first
// element); a null array or a count of 0 or less is empty.
inline std::vector<int16_t> CursorList(const int16_t* cursors) {
  std::vector<int16_t> handles;
  if (cursors == nullptr) return handles;
  int32_t count = 0;
  std::memcpy(&count, reinterpret_cast<const uint8_t*>(cursors) - 4, sizeof count);
  if (count > 0) handles.assign(cursors, cursors + count);
  return handles;
}

}  // namespace VlnApi
