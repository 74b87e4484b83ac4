/*
 * Measures a picture that lies at the start of a byte range and takes exactly that many bytes out
 * of a stream. The format functions return 0 for a wrong signature, an impossible length or data
 * that breaks off, and QelReadPictureImage turns that 0 into an EStreamError. It offers them
 * everything up to the stream's end and then sets the position just behind the image, where the
 * next field starts.
 */
#include "app/forms/model/QelPictureImage.h"

#include <cstdint>
#include <vector>

#include "foundation/hvMemoryStream.h"

namespace {

// The cast matters where char is signed: 0xFF would otherwise become -1 and spoil the shifts and
// comparisons.
uint8_t At(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }
uint32_t U32(std::string_view b, size_t i) {
  return At(b, i) | (At(b, i + 1) << 8) | (At(b, i + 2) << 16) | (static_cast<uint32_t>(At(b, i + 3)) << 24);
}
uint16_t U16(std::string_view b, size_t i) { return static_cast<uint16_t>(At(b, i) | (At(b, i + 1) << 8)); }

// Sub-blocks of a GIF: length bytes followed by that many bytes, up to a
// length of 0.  The position after the terminator, or 0.
size_t SkipGifSubBlocks(std::string_view b, size_t pos) {
  for (;;) {
    // This also catches a position that a length byte or a caller's colour table has pushed past
    // the end.
    if (pos >= b.size()) return 0;
    size_t n = At(b, pos);
    ++pos;
    if (n == 0) return pos;
    pos += n;
  }
}

}  // namespace

size_t QelBmpImageLength(std::string_view b) {
  if (b.size() < 14 || b[0] != 'B' || b[1] != 'M') return 0;
  uint32_t size = U32(b, 2);
  if (size < 14 || size > b.size()) return 0;
  return size;
}

size_t QelGifImageLength(std::string_view b) {
  if (b.size() < 13 || b.substr(0, 3) != "GIF") return 0;
  size_t pos = 13;
  uint8_t packed = At(b, 10);
  // The low three bits n stand for 2^(n+1) colours of 3 bytes: n = 7 gives 3 * 256 = 768 bytes.
  if (packed & 0x80) pos += 3u * (2u << (packed & 7));
  for (;;) {
    if (pos >= b.size()) return 0;
    uint8_t block = At(b, pos);
    if (block == 0x3B) return pos + 1;  // trailer
    if (block == 0x21) {               // extension: label, sub-blocks
      pos = SkipGifSubBlocks(b, pos + 2);
    } else if (block == 0x2C) {  // image: descriptor, colour table, code size, data
      if (pos + 10 > b.size()) return 0;
      uint8_t local = At(b, pos + 9);
      pos += 10;
      if (local & 0x80) pos += 3u * (2u << (local & 7));
      pos = SkipGifSubBlocks(b, pos + 1);
    } else {
      return 0;
    }
    if (pos == 0) return 0;
  }
}

size_t QelJpegImageLength(std::string_view b) {
  if (b.size() < 4 || At(b, 0) != 0xFF || At(b, 1) != 0xD8) return 0;
  size_t pos = 2;
  for (;;) {
    if (pos >= b.size() || At(b, pos) != 0xFF) return 0;
    while (pos < b.size() && At(b, pos) == 0xFF) ++pos;  // fill bytes
    if (pos >= b.size()) return 0;
    uint8_t marker = At(b, pos++);
    if (marker == 0xD9) return pos;  // EOI
    // These markers stand alone; reading a length after them would swallow the next marker.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (pos + 2 > b.size()) return 0;
    // The length is big-endian and counts its own two bytes, hence the minimum of 2.
    size_t length = (At(b, pos) << 8) | At(b, pos + 1);
    if (length < 2) return 0;
    pos += length;
    if (pos > b.size()) return 0;
    if (marker == 0xDA) {
      // Entropy-coded data up to the next marker that is neither a stuffed
      // zero nor a restart marker.
      for (;;) {
        if (pos + 1 >= b.size()) return 0;
        if (At(b, pos) == 0xFF) {
          uint8_t next = At(b, pos + 1);
          if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) break;
          // After FF FF only one byte is skipped, because the second FF may begin a marker. On a
          // break the position stays on the FF, where the outer loop expects it.
          pos += next == 0xFF ? 1 : 2;
        } else {
          ++pos;
        }
      }
    }
  }
}

size_t QelWmfImageLength(std::string_view b) {
  size_t start = 0;
  if (b.size() >= 4 && U32(b, 0) == 0x9AC6CDD7u) start = 22;
  if (b.size() < start + 18) return 0;
  uint16_t type = U16(b, start);
  uint16_t headerWords = U16(b, start + 2);
  if ((type != 1 && type != 2) || headerWords != 9) return 0;
  // The size counts 16-bit words. Doubling in 64 bits keeps 0x80000000 words from wrapping to 0.
  uint64_t words = U32(b, start + 6);
  uint64_t total = start + 2 * words;
  if (total < start + 18 || total > b.size()) return 0;
  return static_cast<size_t>(total);
}

size_t QelPictureImageLength(const std::string& format, std::string_view bytes) {
  if (format == "bmp") return QelBmpImageLength(bytes);
  if (format == "gif") return QelGifImageLength(bytes);
  if (format == "jpg") return QelJpegImageLength(bytes);
  if (format == "wmf") return QelWmfImageLength(bytes);
  return 0;
}

std::string QelReadPictureImage(ThvStream& s, const std::string& format) {
  const int64_t start = s.GetPosition();
  const int64_t left = s.GetSize() - start;
  if (left <= 0) throw EStreamError(std::string("Stream read error"));
  // Forms are read from memory: look at the bytes where they lie.
  if (auto* memory = dynamic_cast<ThvMemoryStream*>(&s)) {
    std::string_view rest(reinterpret_cast<const char*>(memory->Memory()) + start, static_cast<size_t>(left));
    size_t n = QelPictureImageLength(format, rest);
    // The position has not moved yet, so a failure here leaves the stream at the start of the
    // picture.
    if (n == 0) throw EStreamError(std::string("Stream read error"));
    s.SetPosition(start + static_cast<int64_t>(n));
    return std::string(rest.substr(0, n));
  }
  // Other streams are read to their end, then set back to the end of the image.
  std::string rest(static_cast<size_t>(left), '\0');
  s.ReadBuffer(rest.data(), static_cast<int32_t>(left));
  size_t n = QelPictureImageLength(format, rest);
  if (n == 0) throw EStreamError(std::string("Stream read error"));
  s.SetPosition(start + static_cast<int64_t>(n));
  rest.resize(n);
  return rest;
}
