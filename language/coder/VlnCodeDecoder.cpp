// Rendering expression code back to text.
#include "language/coder/VlnCoreCoder.h"

void TVlnCoreCoder::DecodeToText(int, const TVlnCode&, int32_t, int32_t, std::u16string& text, int32_t& column) {
  text.clear();
  column = 0;
}
