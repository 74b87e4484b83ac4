// Text buffers of argument-frame entries; see VlnArgumentFrame.h.
#include "language/external/VlnArgumentFrame.h"

#include <algorithm>

char16_t* VlnFrameNewText(const std::u16string& text, size_t room) {
  const size_t size = std::max(text.size(), room) + 1;
  auto* buffer = new char16_t[size]();
  std::copy(text.begin(), text.end(), buffer);
  return buffer;
}

void VlnFrameFreeText(char16_t* buffer) { delete[] buffer; }

std::u16string VlnFrameText(const char16_t* buffer) { return buffer ? std::u16string(buffer) : std::u16string(); }
