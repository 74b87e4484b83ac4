// The small stream records that the project file, the form file, the filter
// streams and the window configuration file are built from.  Little-endian,
// no padding:
//
//   stream text        u16 byte count n, then n bytes (Windows-1252), no
//                      terminator
//   fixed field (m)    m + 1 bytes: the text cut to m bytes, then zero bytes
//                      to the end of the field
//   font record        50 bytes, a logical font with 16-bit numbers:
//                        0 height (i16, 1/254 inch; negative = character
//                          height), 2 width, 4 escapement, 6 orientation,
//                          8 weight (i16 each), 10 italic, 11 underline,
//                        12 strike-out, 13 character set, 14 output
//                          precision, 15 clip precision, 16 quality,
//                        17 pitch and family (bytes), 18 face name (32
//                          bytes, zero-terminated, at most 31 characters)
//
// Readers throw EStreamError on a stream that ends inside a record; the file
// readers turn that into their own message.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/hvStream.h"

constexpr size_t kQelMaxStreamString = 65535;

// Writes the text with its 16-bit length.  A longer text cannot be stored
// without corrupting every field after it, so it raises EStreamError and
// writes nothing.
void QelWriteStreamString(ThvStream& s, const std::string& text);
std::string QelReadStreamString(ThvStream& s);

// The fixed text field of capacity m (m + 1 bytes on the stream).
void QelWriteShortString(ThvStream& s, const std::string& text, int m);
std::string QelReadShortString(ThvStream& s, int m);

// The 50-byte font record, kept as its bytes so that fields this system does
// not interpret travel unchanged; the accessors read and write the fields it
// does use.
struct TQelFontRecord {
  static constexpr size_t kSize = 50;
  static constexpr size_t kFaceNameSize = 32;
  std::array<uint8_t, kSize> Bytes{};

  int16_t Height() const;
  void SetHeight(int16_t v);
  int16_t Weight() const;
  void SetWeight(int16_t v);
  bool Italic() const { return Bytes[10] != 0; }
  void SetItalic(bool v) { Bytes[10] = v ? 1 : 0; }
  bool Underline() const { return Bytes[11] != 0; }
  void SetUnderline(bool v) { Bytes[11] = v ? 1 : 0; }
  bool StrikeOut() const { return Bytes[12] != 0; }
  void SetStrikeOut(bool v) { Bytes[12] = v ? 1 : 0; }
  uint8_t CharSet() const { return Bytes[13]; }
  void SetCharSet(uint8_t v) { Bytes[13] = v; }
  // Up to the first zero byte of the 32-byte field.
  std::string FaceName() const;
  // Cut to 31 bytes; the rest of the field is zero-filled.
  void SetFaceName(const std::string& name);

  bool operator==(const TQelFontRecord&) const = default;
};

void QelWriteFontRecord(ThvStream& s, const TQelFontRecord& font);
void QelReadFontRecord(ThvStream& s, TQelFontRecord& font);

// A display name (Windows-1252) made into an identifier for table
// components, controls and report objects: umlauts spelled out, "_" in front
// of a text that does not start with a letter or "_", and every further
// character that is no ASCII letter, digit or "_" replaced by "_".
std::string QelMakeIdentifier(const std::string& text);
