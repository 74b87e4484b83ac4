// The wire encoding (see VlnFormatter.h).
#include "engine/relations/remote/VlnFormatter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/hvMemoryStream.h"

namespace {

constexpr const char* kCannotRead = "Cannot read";

}  // namespace

// Shifting the value apart gives the same bytes whatever the byte order of the host: 0x1234 is
// sent as 34 12.
void TVlnFormatter::WriteWord(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  stream_.Write(bytes, 2);
}

void TVlnFormatter::WriteSmallInt(int16_t value) { WriteWord(static_cast<uint16_t>(value)); }

void TVlnFormatter::WriteInteger(int32_t value) {
  // The shifts work on the unsigned bits, so negative values need no special case: -100000 is
  // 0xFFFE7960 and is sent as 60 79 FE FF.
  const auto bits = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  stream_.Write(bytes, 4);
}

void TVlnFormatter::WriteString(std::string_view text) {
  WriteInteger(static_cast<int32_t>(text.size()));
  WriteBytes(text.data(), static_cast<int32_t>(text.size()));
}

// The count is in UTF-16 units, so a character outside the basic plane counts as two.
void TVlnFormatter::WriteWideString(std::u16string_view text) {
  WriteInteger(static_cast<int32_t>(text.size()));
  for (char16_t ch : text) WriteWord(static_cast<uint16_t>(ch));
}

void TVlnFormatter::WriteBlock(const void* data, int32_t n) {
  // Corrected before the count is written, so that the prefix agrees with the bytes that follow.
  if (data == nullptr || n < 0) n = 0;
  WriteInteger(n);
  WriteBytes(data, n);
}

void TVlnFormatter::WritePChar(std::string_view text) {
  // An embedded NUL would end the field early for the reader and put the rest out of step.
  const size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  WriteBytes(text.data(), static_cast<int32_t>(text.size()));
  const uint8_t nul = 0;
  stream_.Write(&nul, 1);
}

void TVlnFormatter::WriteBytes(const void* data, int32_t n) {
  if (data != nullptr && n > 0) stream_.Write(data, n);
}

void TVlnFormatter::Need(int64_t n) {
  // Compares with the bytes left instead of adding n to the position, so a huge n cannot overflow.
  if (n < 0 || n > stream_.GetSize() - stream_.GetPosition()) throw EVlnRemoteProtocol(kCannotRead);
}

// Does no check of its own: callers have had the whole field checked by ReadCount.
void TVlnFormatter::Skip(int64_t n) { stream_.Seek(n, TSeekOrigin::soCurrent); }

uint16_t TVlnFormatter::ReadWord() {
  uint8_t bytes[2];
  ReadBytes(bytes, 2);
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

int16_t TVlnFormatter::ReadSmallInt() { return static_cast<int16_t>(ReadWord()); }

int32_t TVlnFormatter::ReadInteger() {
  uint8_t bytes[4];
  ReadBytes(bytes, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                              (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

void TVlnFormatter::ReadBytes(void* data, int32_t n) {
  if (n <= 0) return;
  Need(n);
  stream_.Read(data, n);
}

int32_t TVlnFormatter::ReadCount(int32_t unitSize) {
  const int32_t n = ReadInteger();
  if (n < 0) throw EVlnRemoteProtocol(kCannotRead);
  // Multiplied in 64 bits: a count of 2147483647 two-byte units would overflow 32 bits and could
  // slip past the check.
  Need(static_cast<int64_t>(n) * unitSize);
  return n;
}

int32_t TVlnFormatter::ReadString(char* buffer, int32_t capacity) {
  const int32_t n = ReadCount(1);
  // With "Hallo" and a capacity of 3, three bytes are copied, two skipped and 5 returned. A result
  // above the capacity tells the caller that the text was cut.
  const int32_t taken = buffer == nullptr ? 0 : std::min(n, std::max(capacity, 0));
  ReadBytes(buffer, taken);
  if (buffer != nullptr) buffer[taken] = '\0';
  Skip(n - taken);
  return n;
}

int32_t TVlnFormatter::ReadWideString(uint16_t* buffer, int32_t capacity) {
  const int32_t n = ReadCount(2);
  const int32_t taken = buffer == nullptr ? 0 : std::min(n, std::max(capacity, 0));
  for (int32_t i = 0; i < taken; ++i) buffer[i] = ReadWord();
  if (buffer != nullptr) buffer[taken] = 0;
  Skip(static_cast<int64_t>(n - taken) * 2);
  return n;
}

int32_t TVlnFormatter::ReadBlock(void* record, int32_t size) {
  const int32_t n = ReadCount(1);
  const int32_t taken = record == nullptr ? 0 : std::min(n, std::max(size, 0));
  ReadBytes(record, taken);
  Skip(n - taken);
  return n;
}

std::string TVlnFormatter::ReadText() {
  const int32_t n = ReadCount(1);
  // ReadCount has already compared n with the message, so a wrong count cannot make this allocate
  // more than the message holds.
  std::string text(static_cast<size_t>(n), '\0');
  ReadBytes(text.data(), n);
  return text;
}

bool TVlnFormatter::AtEnd() { return stream_.GetPosition() >= stream_.GetSize(); }
