// Text buffers of external-call arguments; see VlnArgumentFrame.h.
#include "language/external/VlnArgumentFrame.h"

#include <algorithm>

void VlnExternalSetText(TExternalArgument& entry, const std::u16string& text, size_t room) {
  // The larger of text and room, plus the terminator: 3 characters with room 255 give 256. The
  // buffer starts zeroed, so the text ends correctly wherever it stops short of the room.
  const size_t size = std::max(text.size(), room) + 1;
  auto* buffer = new char16_t[size]();
  std::copy(text.begin(), text.end(), buffer);
  entry.Text = buffer;
  entry.TextRoom = size;
}

void VlnExternalFreeText(TExternalArgument& entry) {
  delete[] entry.Text;
  entry.Text = nullptr;
  entry.TextRoom = 0;
}

std::u16string VlnExternalText(const TExternalArgument& entry) {
  return entry.Text ? std::u16string(entry.Text) : std::u16string();
}
