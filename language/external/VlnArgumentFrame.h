// The entry of an argument frame as external calls read and write it: the
// 16-byte record in which the solver hands a call's result slot, object slot
// and arguments to their implementation.
//
// type: 0 empty, 3 double, 16 32-bit integer (held sign-extended), 18 wide
// text, 20 64-bit integer.  flags: 1 holds a value, 2 by reference, 4 the
// value is an array block owned by the entry.  A text is a zero-terminated
// UTF-16 buffer made by VlnFrameNewText; an array block is a 32-bit element
// count followed by the elements (8-byte doubles or integers), the entry
// pointing at the first element; the first element must be 8-byte aligned
// (native code reads the elements as int64_t or double), the count standing
// in the 4 bytes just before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int16_t kVlnFrameEmpty = 0;
constexpr int16_t kVlnFrameDouble = 3;
constexpr int16_t kVlnFrameInt32 = 16;
constexpr int16_t kVlnFrameText = 18;
constexpr int16_t kVlnFrameInt64 = 20;

constexpr uint8_t kVlnFrameHasValue = 1;
constexpr uint8_t kVlnFrameByReference = 2;
constexpr uint8_t kVlnFrameArray = 4;

struct TUserStackEntry {
  uint16_t number = 0;
  int16_t type = kVlnFrameEmpty;
  uint8_t flags = 0;
  union {
    double real;
    int64_t integer;
    char16_t* text;
    void* block;  // the first element of an array block
  } value{};
};

// A buffer with the text, its terminator and room for at least `room`
// characters; freed with VlnFrameFreeText.
char16_t* VlnFrameNewText(const std::u16string& text, size_t room = 0);
void VlnFrameFreeText(char16_t* buffer);
std::u16string VlnFrameText(const char16_t* buffer);
