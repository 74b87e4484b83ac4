// An argument frame for one library member call as the solver builds it:
// the result slot, the object slot, then the arguments (by value or as
// variables that receive a value back), with readers of the slots.
#pragma once

#include <string>

#include "language/scanner/UserStackBuilder.h"

class LibraryFrame {
 public:
  LibraryFrame() {
    f.NewFrame();
    f.PushEmpty();
    f.PushInt64(0);
  }
  LibraryFrame& Int(int64_t v) { return f.PushInt64(v), *this; }
  LibraryFrame& Real(double v) { return f.PushDouble(v), *this; }
  LibraryFrame& Text(const std::u16string& v) { return f.PushText(v), *this; }
  LibraryFrame& TextVar() { return f.PushTextRef(1, u""), *this; }
  LibraryFrame& IntVar() { return f.PushInt64Ref(2, 0), *this; }
  int64_t Integer(int slot = 0) { return f.Entry(slot)->Integer; }
  double Float(int slot = 0) { return f.Entry(slot)->Float; }
  std::u16string String(int slot = 0) {
    const TUserStackEntry* e = f.Entry(slot);
    return e->Type == kUserStackWideText && e->Text ? std::u16string(e->Text) : u"<none>";
  }
  bool HasValue(int slot = 0) { return (f.Entry(slot)->Flags & kUserStackHasValue) != 0; }

  TUserStackBuilder f;
};
