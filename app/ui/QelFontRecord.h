// The 50-byte font record of forms, formats and grid layouts, and Qt fonts.
//
// Layout (little-endian): 0 height (signed 16-bit, 1/254 inch; negative =
// character height, positive = cell height), 2 width, 4 escapement,
// 6 orientation, 8 weight (16-bit each), 10 italic, 11 underline,
// 12 strike-out, 13 character set, 14 output precision, 15 clip precision,
// 16 quality, 17 pitch and family (bytes), 18 face name (32 bytes,
// Windows-1252, zero-terminated, at most 31 characters).
//
// Qt has no cell height: a positive height gives the same point size as the
// negative one (a few percent too large a face).  A height of 0 leaves the
// application's default size.
#pragma once

#include <QFont>

#include <array>
#include <cstdint>

// The record's bytes (the shell model's TQelFontRecord::Bytes).
using TQelFontBytes = std::array<uint8_t, 50>;

// Points from a record height and back, rounded to the nearest integer with
// halves to even; a character height (negative) gives negative points.
int QelFontHeightToPoints(int16_t height);
int16_t QelPointsToFontHeight(int points);

// The font a record describes: face name, size, bold from weight 700 on,
// italic, underline, strike-out.
QFont QelFontFromRecord(const TQelFontBytes& record);

// A record of the font: character height from its point size, weight 700 or
// 400, the three style bytes, the face name cut to 31 bytes; the other
// fields 0.
TQelFontBytes QelFontToRecord(const QFont& font);
