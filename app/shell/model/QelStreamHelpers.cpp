/*
 * Writes and reads the text and font fields of the binary streams and turns display names into
 * identifiers. Texts come in two forms: with a length in front, or in a field of fixed size that
 * is read up to its first zero byte. A font record stays a plain byte block, so writing and
 * reading copy it whole while the accessors pick numbers and the face name out at fixed offsets. A
 * reader must call the functions in the writer's order and with the same capacities, since the
 * records carry no tags.
 */
#include "app/shell/model/QelStreamHelpers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/hvMemory.h"
#include "foundation/hvStreamStrings.h"

void QelWriteStreamString(ThvStream& s, const std::string& text) {
  // Checked before the first byte goes out, so a refused text leaves the stream as it was.
  if (text.size() > kQelMaxStreamString) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "Ein Text von %zu Bytes ist zu lang zum Speichern (höchstens %zu Bytes).", text.size(),
                  kQelMaxStreamString);
    throw EStreamError(std::string(message));
  }
  hvWriteShortLenStr(s, text);
}

std::string QelReadStreamString(ThvStream& s) { return hvReadShortLenStr(s); }

void QelWriteShortString(ThvStream& s, const std::string& text, int m) {
  if (m < 0) m = 0;
  // Zeroed and one byte longer than the capacity, so even a text that fills it is followed by a
  // zero. A negative capacity counts as 0 and yields one zero byte.
  std::vector<uint8_t> field(static_cast<size_t>(m) + 1, 0);
  size_t n = std::min(text.size(), static_cast<size_t>(m));
  std::copy_n(text.begin(), n, field.begin());
  s.WriteBuffer(field.data(), static_cast<int32_t>(field.size()));
}

std::string QelReadShortString(ThvStream& s, int m) {
  if (m < 0) m = 0;
  std::string field(static_cast<size_t>(m) + 1, '\0');
  s.ReadBuffer(field.data(), static_cast<int32_t>(field.size()));
  // Without a zero byte this is npos, and substr then returns all m + 1 characters.
  size_t zero = field.find('\0');
  return field.substr(0, zero);
}

int16_t TQelFontRecord::Height() const { return static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), 0)); }
void TQelFontRecord::SetHeight(int16_t v) { ThvMemory::WriteWord(Bytes.data(), 0, static_cast<uint16_t>(v)); }
int16_t TQelFontRecord::Weight() const { return static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), 8)); }
void TQelFontRecord::SetWeight(int16_t v) { ThvMemory::WriteWord(Bytes.data(), 8, static_cast<uint16_t>(v)); }

std::string TQelFontRecord::FaceName() const {
  const char* face = reinterpret_cast<const char*>(Bytes.data() + 18);
  size_t n = 0;
  while (n < kFaceNameSize && face[n] != '\0') ++n;
  return std::string(face, n);
}

void TQelFontRecord::SetFaceName(const std::string& name) {
  size_t n = std::min(name.size(), kFaceNameSize - 1);
  // Clears the whole field first, so a shorter name leaves no tail of a longer earlier one.
  std::fill(Bytes.begin() + 18, Bytes.end(), 0);
  std::copy_n(name.begin(), n, Bytes.begin() + 18);
}

void QelWriteFontRecord(ThvStream& s, const TQelFontRecord& font) {
  s.WriteBuffer(font.Bytes.data(), static_cast<int32_t>(font.Bytes.size()));
}

void QelReadFontRecord(ThvStream& s, TQelFontRecord& font) {
  s.ReadBuffer(font.Bytes.data(), static_cast<int32_t>(font.Bytes.size()));
}

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string QelMakeIdentifier(const std::string& text) {
  if (text.empty()) return std::string();
  std::string out;
  out.reserve(text.size() + 4);
  // Unsigned, because a signed char would be negative for an umlaut and match none of the cases.
  for (unsigned char c : text) {
    switch (c) {
      case 0xE4: out += "ae"; break;  // ä
      case 0xF6: out += "oe"; break;  // ö
      case 0xFC: out += "ue"; break;  // ü
      case 0xC4: out += "Ae"; break;  // Ä
      case 0xD6: out += "Oe"; break;  // Ö
      case 0xDC: out += "Ue"; break;  // Ü
      default: out += static_cast<char>(c);
    }
  }
  // Tested after the umlauts are spelled out, so "Ä" already starts with a letter. The inserted
  // "_" moves the old first character to index 1, where the loop below checks it too: "1. Wahl"
  // becomes "_1. Wahl", then "_1__Wahl".
  unsigned char first = static_cast<unsigned char>(out[0]);
  if (!IsAsciiLetter(first) && first != '_') out.insert(out.begin(), '_');
  if (out.size() >= 2) {
    for (size_t i = 1; i < out.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_') out[i] = '_';
    }
  }
  return out;
}
