// The project block bound into a runtime executable: which project the
// runtime opens, in which user mode, with which master password and key.
//
// Layout (523 bytes, little-endian): 0 project file name (256 bytes,
// Windows-1252, zero-terminated unless it fills the field; relative to the
// executable's folder), 256 user-mode value (i16), 258 master password
// (261 bytes, scrambled, zero-terminated), 519 key (u32, XOR the mask).
//
// The block protects nothing: the scrambling is reversible and the mask is
// a constant of the build.  It only keeps the values out of plain sight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kQelBoundBlockSize = 523;
constexpr size_t kQelBoundNameSize = 256;
constexpr size_t kQelBoundPasswordSize = 261;

struct TQelBoundBlock {
  std::string ProjectFileName = "Einkauf.VLN";
  int16_t UserMode = 2;
  std::string Password;  // clear text
  uint32_t Key = 0;      // without the mask

  // Reads the 523 bytes at `bytes`, removing the scrambling and the mask.
  static TQelBoundBlock Decode(const uint8_t* bytes, uint32_t mask);
  // Writes the 523 bytes; a name or password too long for its field is
  // refused (std::invalid_argument).
  void Encode(uint8_t* bytes, uint32_t mask) const;
};
