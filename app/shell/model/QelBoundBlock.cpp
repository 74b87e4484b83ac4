/*
 * Converts a project block to its fixed byte record and back. Decode and Encode share the field
 * offsets and the same scrambling call, which undoes itself when applied a second time. The key is
 * XORed with the caller's mask in both directions, so a block comes back intact only if both calls
 * are given the same mask.
 */
#include "app/shell/model/QelBoundBlock.h"

#include <cstring>
#include <stdexcept>

#include "engine/storage/VlnEncryption.h"
#include "foundation/hvMemory.h"

namespace {

constexpr size_t kNameOffset = 0;
constexpr size_t kModeOffset = 256;
constexpr size_t kPasswordOffset = 258;
constexpr size_t kKeyOffset = 519;

// Ends at the first zero byte, or at the field's end if there is none, so a completely filled
// field is never read past its size.
std::string FieldText(const uint8_t* bytes, size_t offset, size_t size) {
  const auto* start = reinterpret_cast<const char*>(bytes + offset);
  return std::string(start, strnlen(start, size));
}

// The engine's reversible scrambling, over the whole text.
std::string Scrambled(std::string text) {
  VlnScrambleMarker(text);
  return text;
}

}  // namespace

TQelBoundBlock TQelBoundBlock::Decode(const uint8_t* bytes, uint32_t mask) {
  TQelBoundBlock block;
  block.ProjectFileName = FieldText(bytes, kNameOffset, kQelBoundNameSize);
  block.UserMode = static_cast<int16_t>(ThvMemory::ReadWord(bytes, kModeOffset));
  block.Password = Scrambled(FieldText(bytes, kPasswordOffset, kQelBoundPasswordSize));
  block.Key = ThvMemory::ReadCardinal(bytes, kKeyOffset) ^ mask;
  return block;
}

void TQelBoundBlock::Encode(uint8_t* bytes, uint32_t mask) const {
  // Both lengths are checked before the first write, so a refused block leaves the caller's buffer
  // as it was.
  if (ProjectFileName.size() > kQelBoundNameSize) throw std::invalid_argument("project file name too long");
  // The scrambled password keeps its terminating zero inside the field.
  if (Password.size() >= kQelBoundPasswordSize) throw std::invalid_argument("password too long");
  // Clearing first supplies the terminating zeros and removes whatever the buffer held before.
  std::memset(bytes, 0, kQelBoundBlockSize);
  std::memcpy(bytes + kNameOffset, ProjectFileName.data(), ProjectFileName.size());
  ThvMemory::WriteWord(bytes, kModeOffset, static_cast<uint16_t>(UserMode));
  const std::string scrambled = Scrambled(Password);
  std::memcpy(bytes + kPasswordOffset, scrambled.data(), scrambled.size());
  ThvMemory::WriteCardinal(bytes, kKeyOffset, Key ^ mask);
}
