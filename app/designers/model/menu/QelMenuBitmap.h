// The designer's pictures as BMP file images: 24 bits per pixel, rows from
// the bottom up, each padded to four bytes, no colour table, 96 DPI.  A
// picture taken from the standard bar is drawn on the transparent colour
// 0xFF00FF, so its bottom-left pixel tells the colour to leave out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kQelTransparentColor = 0xFF00FF;

// `pixels`: width × height 0xRRGGBB values, top row first.
std::string QelWriteBmp24(int width, int height, const std::vector<uint32_t>& pixels);
