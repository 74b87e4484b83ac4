// The page renderer that the language's print output draws on through the
// scripting session: a printer, a preview window or a recording in tests.
// Coordinates are in the renderer's own units; texts are UTF-16.
//
// Invariants: the scripting session calls BeginDoc before any page and
// EndDoc after the last; every page starts with BeginPage and ends with
// EndPage.  A renderer may throw from any operation; the scripting session
// decides what a failure means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture handed to the renderer still encoded: 1 bitmap, 4 metafile,
// 5 GIF, 6 JPEG; the renderer decodes it (and throws when it cannot).
struct ThvPicture {
  int32_t Code = 0;
  std::vector<uint8_t> Bytes;
};

class ThvRenderer {
 public:
  virtual ~ThvRenderer() = default;

  virtual void BeginDoc() = 0;
  virtual void EndDoc() = 0;
  virtual void BeginPage() = 0;
  virtual void EndPage() = 0;
  virtual void SetFontName(const std::string& name) = 0;
  virtual void SetFontSize(int32_t size) = 0;
  // Bits: 1 bold, 2 italic, 4 underline.
  virtual void SetFontStyle(int32_t style) = 0;
  // Text at the current position.
  virtual void TextOut(const std::u16string& text) = 0;
  virtual void DrawGraphic(const ThvPicture& picture, int32_t width, int32_t height) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // The extent of the first n characters of the text.
  virtual void TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) = 0;
  virtual void GetCharMetrics(int32_t& width, int32_t& height) = 0;
  virtual void GetResolution(int32_t& x, int32_t& y) = 0;
  virtual void GetSheetSizeMapped(int32_t page, int32_t& width, int32_t& height) = 0;
};
