/*
 * Converts font records to QFont and back. Both directions share the offsets and the half-to-even
 * rounding, so sizes agree between them. Numbers are put together byte by byte, which keeps the
 * record little-endian on every machine.
 */
#include "app/ui/QelFontRecord.h"

#include <QFontInfo>

#include <cmath>
#include <string>

#include "app/ui/QelAnsiText.h"

namespace {

constexpr int kFaceOffset = 18;
// One less than the field's 32 bytes, leaving room for the terminating zero.
constexpr int kFaceCapacity = 31;

// num / den rounded to the nearest integer, halves to even (den > 0).
int64_t RoundHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t r = num % den;
  // C++ division cuts toward zero. For -2520 / 254 it gives -9 remainder -234, corrected here to
  // -10 remainder 20, so the remainder test below works for negative values too.
  if (r < 0) {  // floor division
    q -= 1;
    r += den;
  }
  const int64_t twice = 2 * r;
  // On an exact tie only an odd quotient moves up: 4572 / 72 is 63 remainder 36 and becomes 64.
  if (twice > den || (twice == den && (q & 1))) q += 1;
  return q;
}

int16_t I16(const TQelFontBytes& r, int offset) {
  return static_cast<int16_t>(r[offset] | (r[offset + 1] << 8));
}

void PutI16(TQelFontBytes& r, int offset, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  r[offset] = static_cast<uint8_t>(u & 0xFF);
  r[offset + 1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

int QelFontHeightToPoints(int16_t height) { return static_cast<int>(RoundHalfEven(int64_t{height} * 72, 254)); }

int16_t QelPointsToFontHeight(int points) {
  const int64_t h = RoundHalfEven(int64_t{points} * 254, 72);
  return static_cast<int16_t>(h < INT16_MIN ? INT16_MIN : h > INT16_MAX ? INT16_MAX : h);
}

QFont QelFontFromRecord(const TQelFontBytes& record) {
  std::string face;
  // Reads at most 32 bytes, up to the record's last index 49, even without a terminator.
  for (int i = 0; i <= kFaceCapacity && record[kFaceOffset + i] != 0; ++i)
    face.push_back(static_cast<char>(record[kFaceOffset + i]));
  if (face.size() > static_cast<size_t>(kFaceCapacity)) face.resize(kFaceCapacity);

  QFont font;
  font.setFamily(QelAnsiToQString(face));
  const int points = std::abs(QelFontHeightToPoints(I16(record, 0)));
  // Heights of 0, 1 and -1 all round to 0 points and keep the default size.
  if (points > 0) font.setPointSize(points);
  font.setBold(I16(record, 8) >= 700);
  font.setItalic(record[10] != 0);
  font.setUnderline(record[11] != 0);
  font.setStrikeOut(record[12] != 0);
  return font;
}

TQelFontBytes QelFontToRecord(const QFont& font) {
  TQelFontBytes record{};
  int points = font.pointSize();
  // pointSize() is -1 for a font set in pixels.
  if (points <= 0) {
    // A font given in pixels: its size at the form-unit scale of the screen.
    const double pt = QFontInfo(font).pointSizeF();
    points = static_cast<int>(std::lround(pt));
  }
  PutI16(record, 0, QelPointsToFontHeight(-points));
  PutI16(record, 8, font.bold() ? 700 : 400);
  record[10] = font.italic() ? 1 : 0;
  record[11] = font.underline() ? 1 : 0;
  record[12] = font.strikeOut() ? 1 : 0;
  std::string face = QelQStringToAnsi(font.family());
  if (face.size() > static_cast<size_t>(kFaceCapacity)) face.resize(kFaceCapacity);
  for (size_t i = 0; i < face.size(); ++i) record[kFaceOffset + i] = static_cast<uint8_t>(face[i]);
  return record;
}
