/*
 * Writes and reads counted strings and little-endian integers on a ThvStream. Integers are laid
 * out in small byte arrays through ThvMemory, and the string functions use the same integer
 * functions for the count in front of the body. Bodies pass through ReadBuffer or WriteBuffer, so
 * a short transfer throws instead of giving a partial text. Nothing in the stream tells one form
 * from another, so each text must be read with the counterpart of its writer.
 */
#include "foundation/hvStreamStrings.h"

#include <algorithm>
#include <vector>

#include "foundation/hvMemory.h"

namespace {

// A damaged count must not make a reader allocate gigabytes before the short
// read is noticed: read long texts in pieces.
constexpr size_t kChunk = 1 << 16;

// The text grows by at most 65536 bytes before ReadBuffer notices the end of the stream; n = 0
// reads nothing.
std::string ReadBytes(ThvStream& s, size_t n) {
  std::string out;
  while (out.size() < n) {
    size_t piece = std::min(kChunk, n - out.size());
    size_t at = out.size();
    out.resize(at + piece);
    s.ReadBuffer(out.data() + at, static_cast<int32_t>(piece));
  }
  return out;
}

std::u16string ReadUnits(ThvStream& s, size_t n) {
  // All 2n bytes are read before n units are allocated, so a damaged count fails here first.
  std::string bytes = ReadBytes(s, n * 2);
  std::u16string out(n, u'\0');
  for (size_t i = 0; i < n; ++i) out[i] = ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(bytes.data()), 2 * i);
  return out;
}

void WriteUnits(ThvStream& s, const std::u16string& v, size_t n) {
  std::vector<uint8_t> bytes(n * 2);
  for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(bytes.data(), 2 * i, v[i]);
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

void hvWriteU8(ThvStream& s, uint8_t v) { s.WriteBuffer(&v, 1); }
void hvWriteU16(ThvStream& s, uint16_t v) {
  uint8_t b[2];
  ThvMemory::WriteWord(b, 0, v);
  s.WriteBuffer(b, 2);
}
void hvWriteI32(ThvStream& s, int32_t v) {
  uint8_t b[4];
  ThvMemory::WriteInteger(b, 0, v);
  s.WriteBuffer(b, 4);
}
void hvWriteI64(ThvStream& s, int64_t v) {
  uint8_t b[8];
  ThvMemory::WriteInt64(b, 0, v);
  s.WriteBuffer(b, 8);
}
uint8_t hvReadU8(ThvStream& s) {
  uint8_t v;
  s.ReadBuffer(&v, 1);
  return v;
}
uint16_t hvReadU16(ThvStream& s) {
  uint8_t b[2];
  s.ReadBuffer(b, 2);
  return ThvMemory::ReadWord(b, 0);
}
int32_t hvReadI32(ThvStream& s) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  return ThvMemory::ReadInteger(b, 0);
}
int64_t hvReadI64(ThvStream& s) {
  uint8_t b[8];
  s.ReadBuffer(b, 8);
  return ThvMemory::ReadInt64(b, 0);
}

void hvWriteLongStr(ThvStream& s, const std::string& v) {
  hvWriteI32(s, static_cast<int32_t>(static_cast<uint32_t>(v.size())));
  s.WriteBuffer(v.data(), static_cast<int32_t>(v.size()));
}

void hvWriteShortLenStr(ThvStream& s, const std::string& v) {
  // The same n goes into the prefix and limits the body, so the two agree even when a longer text
  // is cut.
  size_t n = std::min<size_t>(v.size(), 65535);
  hvWriteU16(s, static_cast<uint16_t>(n));
  s.WriteBuffer(v.data(), static_cast<int32_t>(n));
}

std::string hvReadShortLenStr(ThvStream& s) { return ReadBytes(s, hvReadU16(s)); }

void hvWriteWideStr(ThvStream& s, const std::u16string& v) {
  hvWriteI32(s, static_cast<int32_t>(v.size()));
  WriteUnits(s, v, v.size());
}

std::u16string hvReadWideStr(ThvStream& s) {
  int32_t n = hvReadI32(s);
  // A negative count means empty; cast to size_t it would become a huge length.
  return n <= 0 ? std::u16string() : ReadUnits(s, static_cast<size_t>(n));
}

void hvWriteShortLenWideStr(ThvStream& s, const std::u16string& v) {
  size_t n = std::min<size_t>(v.size(), 65535);
  hvWriteU16(s, static_cast<uint16_t>(n));
  WriteUnits(s, v, n);
}

std::u16string hvReadShortLenWideStr(ThvStream& s) { return ReadUnits(s, hvReadU16(s)); }

void hvWriteFixedWideStr(ThvStream& s, const std::u16string& v, int n) {
  size_t c = std::min<size_t>(v.size(), 65535);
  hvWriteU16(s, static_cast<uint16_t>(c));
  WriteUnits(s, v, c);
  // Zero units fill the field up to n: "Hi" with n = 3 gets one, making 8 bytes in all.
  if (static_cast<int>(c) < n) {
    std::vector<uint8_t> pad(static_cast<size_t>(n - static_cast<int>(c)) * 2, 0);
    s.WriteBuffer(pad.data(), static_cast<int32_t>(pad.size()));
  }
}

std::u16string hvReadFixedWideStr(ThvStream& s, int n) {
  uint16_t c = hvReadU16(s);
  std::u16string v = ReadUnits(s, c);
  // Skips the zero units so the next field starts right: n = 40 and c = 3 move the position by 74
  // bytes.
  if (c < n) s.Seek(2 * static_cast<int64_t>(n - c), TSeekOrigin::soCurrent);
  return v;
}
