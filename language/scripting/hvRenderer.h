// The page renderer that the language's print output draws on through the
// scripting session: a printer, a preview window, a text file or a
// recording in tests.  Coordinates are map units (MapMode); texts are UTF-16.
//
// Invariants: the scripting session calls BeginDoc before any page and
// EndDoc after the last; every page starts with BeginPage and ends with
// EndPage.  A renderer may throw from any operation; the scripting session
// decides what a failure means.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/hvObject.h"

// A picture handed to the renderer still encoded: 1 bitmap, 3 wave,
// 4 metafile, 5 GIF, 6 JPEG, 7 PCX; the renderer decodes it (and throws
// when it cannot).
struct ThvPicture {
  int32_t Code = 0;
  std::vector<uint8_t> Bytes;
};

// drmPixel: map units are device pixels; drmLowMetric: tenths of a
// millimetre (254 per inch).
enum ThvRenderMapMode { drmPixel, drmLowMetric };

struct ThvSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

struct ThvPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Font style bits.
inline constexpr int32_t hvStyleBold = 1;
inline constexpr int32_t hvStyleItalic = 2;
inline constexpr int32_t hvStyleUnderline = 4;
inline constexpr int32_t hvStyleStrikeOut = 8;

class ThvRenderer {
 public:
  using ThvRenderPageEvent = std::function<void(ThvRenderer& renderer, int32_t page)>;
  using ThvSheetSizeNeeded = std::function<void(ThvRenderer& renderer, int32_t page, ThvSize& size)>;

  virtual ~ThvRenderer() = default;

  // The component's name, used in messages.
  std::string Name;
  ThvRenderMapMode MapMode = drmPixel;
  ThvRenderPageEvent OnRenderPage;
  // For hosts; no operation here fires it.
  ThvSheetSizeNeeded OnSheetSizeNeeded;

  virtual std::string GetFontName() = 0;
  virtual void SetFontName(const std::string& name) = 0;
  virtual int32_t GetFontSize() = 0;
  virtual void SetFontSize(int32_t size) = 0;
  // Bits as above.
  virtual int32_t GetFontStyle() = 0;
  virtual void SetFontStyle(int32_t style) = 0;
  virtual void GetPosition(int32_t& x, int32_t& y) = 0;
  // Text at the current position.
  virtual void TextOut(const std::u16string& text) = 0;
  virtual void DrawGraphic(const ThvPicture& picture, int32_t width, int32_t height) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // The extent of the first n characters of the text (all of them for n
  // below 0).
  virtual void TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) = 0;
  virtual void GetCharMetrics(int32_t& width, int32_t& height) = 0;
  // Calls OnRenderPage; without a handler raises an Exception naming the
  // renderer.
  virtual void RenderPage(int32_t page);
  virtual void GetResolution(int32_t& x, int32_t& y) {
    x = 254;
    y = 254;
  }
  virtual void GetSheetSize(int32_t /*page*/, int32_t& width, int32_t& height) {
    width = 1000;
    height = 1000;
  }
  virtual void GetSheetSizeMapped(int32_t /*page*/, int32_t& width, int32_t& height) {
    width = 1000;
    height = 1000;
  }
  virtual void BeginDoc() {}
  virtual void EndDoc() {}
  virtual void BeginPage() = 0;
  virtual int32_t EndPage() = 0;
};
