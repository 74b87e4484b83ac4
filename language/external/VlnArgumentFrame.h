// The argument entry as external calls read and write it: the record in
// which the solver hands a call's result slot, object slot and arguments to
// the callee.  It has the fields, names and ownership of the argument frame's
// entry (TUserStackEntry), so that the frame's entries can be handed over as
// they are once both meet.
//
// Type: 0 empty, 3 double, 16 32-bit integer (held sign-extended), 18 wide
// text, 20 64-bit integer.  Flags: 1 holds a value, 2 by reference, 4 the
// value is an array block owned by the entry.  A text is a zero-terminated
// UTF-16 buffer allocated with new[] (VlnExternalNewText), TextRoom
// characters long with its terminator; an array block is a 32-bit element
// count followed by the elements (8-byte doubles or integers), the entry
// pointing at the first element, which is 8-byte aligned (native code reads
// the elements as int64_t or double), the count in the 4 bytes before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int16_t kVlnArgEmpty = 0;
constexpr int16_t kVlnArgFloat = 3;
constexpr int16_t kVlnArgInt32 = 16;
constexpr int16_t kVlnArgWideText = 18;
constexpr int16_t kVlnArgInt64 = 20;

constexpr uint8_t kVlnArgHasValue = 1;
constexpr uint8_t kVlnArgByReference = 2;
constexpr uint8_t kVlnArgOwnsArray = 4;

struct TExternalArgument {
  uint16_t Number = 0;
  int16_t Type = kVlnArgEmpty;
  uint8_t Flags = 0;
  union {
    double Float;
    int64_t Integer;
    char16_t* Text;
    uint8_t* Array;
    uint64_t Bits = 0;
  };
  size_t TextRoom = 0;
};

// A text buffer with the text, its terminator and room for at least `room`
// characters; sets the entry's Text and TextRoom (the old buffer is not
// freed).
void VlnExternalSetText(TExternalArgument& entry, const std::u16string& text, size_t room = 0);
void VlnExternalFreeText(TExternalArgument& entry);
std::u16string VlnExternalText(const TExternalArgument& entry);
