// Arguments and results of member calls; see QelHostCalls.h.
#include "app/shell/model/QelHostCalls.h"

#include <algorithm>
#include <cmath>

#include "language/scanner/UserStackBuilder.h"

namespace {

// Argument n lies in entry n + 1, after the result and the object, so argument 1 is entry 2. A
// missing frame, an n below 1 and an empty entry all give nullptr, which the readers turn into
// their default.
TUserStackEntry* Argument(TUserStackBuilder* frame, int n) {
  if (frame == nullptr || n < 1) return nullptr;
  TUserStackEntry* e = frame->Entry(n + 1);
  return e != nullptr && e->Type != kUserStackEmpty ? e : nullptr;
}

}  // namespace

bool QelArgGiven(TUserStackBuilder* frame, int n) { return Argument(frame, n) != nullptr; }

int64_t QelArgInteger(TUserStackBuilder* frame, int n) {
  const TUserStackEntry* e = Argument(frame, n);
  if (e == nullptr) return 0;
  switch (e->Type) {
    case kUserStackInt64:
      return e->Integer;
    case kUserStackInt32:
      // Only the low 32 bits count, with their sign: 0xFFFFFFFF reads as -1.
      return static_cast<int32_t>(e->Integer);
    case kUserStackFloat:
      // Casting a double outside the int64 range is undefined, so the limit stays just below 2^63,
      // about 9.223e18. Infinity and NaN read as 0; 2.9 is cut to 2.
      return std::isfinite(e->Float) && std::fabs(e->Float) < 9.2e18 ? static_cast<int64_t>(e->Float) : 0;
    default:
      return 0;
  }
}

std::u16string QelArgText(TUserStackBuilder* frame, int n) {
  const TUserStackEntry* e = Argument(frame, n);
  if (e == nullptr || e->Type != kUserStackWideText || (e->Flags & kUserStackOwnsArray) != 0 || e->Text == nullptr)
    return std::u16string();
  // Without a known room the text is read up to its terminator.
  if (e->TextRoom == 0) return std::u16string(e->Text);
  // Never past the buffer the entry holds, terminated or not.
  const char16_t* begin = e->Text;
  return std::u16string(begin, std::find(begin, begin + e->TextRoom, u'\0'));
}

void QelSetResultInteger(TUserStackBuilder* frame, int64_t value) {
  TUserStackEntry* r = frame != nullptr ? frame->Entry(0) : nullptr;
  if (r == nullptr) return;
  // The slot's type is kept and the value converted to it; a text slot is left untouched.
  if (r->Type == kUserStackFloat)
    r->Float = static_cast<double>(value);
  else if (r->Type != kUserStackWideText)
    r->Integer = value;
}

namespace {

void WriteText(TUserStackEntry* r, const std::u16string& text) {
  if (r == nullptr || r->Type != kUserStackWideText || r->Text == nullptr || r->TextRoom == 0 ||
      (r->Flags & kUserStackOwnsArray) != 0)
    return;
  // One place is kept for the terminator: a room of 10 takes 9 characters.
  const size_t n = std::min(text.size(), r->TextRoom - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), r->Text);
  r->Text[n] = 0;
}

}  // namespace

void QelSetResultText(TUserStackBuilder* frame, const std::u16string& text) {
  WriteText(frame != nullptr ? frame->Entry(0) : nullptr, text);
}

void QelSetArgText(TUserStackBuilder* frame, int n, const std::u16string& text) {
  TUserStackEntry* e = Argument(frame, n);
  if (e != nullptr && (e->Flags & kUserStackByReference) != 0) WriteText(e, text);
}
