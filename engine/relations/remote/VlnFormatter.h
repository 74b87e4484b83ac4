// The wire encoding of the remote protocol: fields written to and read
// from one message held in a memory stream.
//
// Every integer is little-endian, no padding.  The field kinds:
//   W/H  16 bits (unsigned / signed: the same two bytes)
//   I    signed 32 bits
//   T    I byte count n, then n bytes of 8-bit text (no terminator)
//   U    I character count n, then n UTF-16 code units
//   B    I byte count n, then n bytes
//   Z    the bytes of an 8-bit text and one NUL, no count
//   R    bytes of a count both sides know, no prefix
// A message is W 1 (request) or W 2 (response), W the request code, then the
// request's or response's fields.
//
// Reading never goes past the end of the message: a field that does not fit
// (a count below 0 or beyond the bytes left) throws EVlnRemoteProtocol and
// moves nothing.  A text or block longer than the caller's room is read
// whole; the caller receives its first bytes and the fields after it stay in
// step.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class ThvMemoryStream;

// A message that cannot be decoded: the connection is out of step.
class EVlnRemoteProtocol : public std::runtime_error {
 public:
  explicit EVlnRemoteProtocol(const char* what) : std::runtime_error(what) {}
};

class TVlnFormatter {
 public:
  explicit TVlnFormatter(ThvMemoryStream& stream) : stream_(stream) {}

  void WriteWord(uint16_t value);
  void WriteSmallInt(int16_t value);
  void WriteInteger(int32_t value);
  void WriteString(std::string_view text);        // T
  void WriteWideString(std::u16string_view text);  // U
  void WriteBlock(const void* data, int32_t n);   // B (a null block is empty)
  void WritePChar(std::string_view text);          // Z (the text ends at its first NUL)
  void WriteBytes(const void* data, int32_t n);   // R

  uint16_t ReadWord();
  int16_t ReadSmallInt();
  int32_t ReadInteger();
  // Exactly n bytes (nothing for n <= 0).
  void ReadBytes(void* data, int32_t n);
  // T into a buffer of capacity + 1 bytes: at most capacity bytes and a NUL
  // after them (nothing is written to a null buffer); the field's count.
  int32_t ReadString(char* buffer, int32_t capacity);
  // The same with 2-byte characters and a 2-byte NUL; the character count.
  int32_t ReadWideString(uint16_t* buffer, int32_t capacity);
  // B into a record of size bytes: at most size bytes (no NUL); the count.
  int32_t ReadBlock(void* record, int32_t size);
  std::string ReadText();  // T whole

  // True when every byte of the message has been read.
  bool AtEnd();

 private:
  // The count of a T, U or B field with unitSize bytes a unit, checked
  // against the bytes left.
  int32_t ReadCount(int32_t unitSize);
  void Need(int64_t n);
  void Skip(int64_t n);

  ThvMemoryStream& stream_;
};
