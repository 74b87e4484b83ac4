// The page renderer on a printer: in direct mode it draws on the printer
// while the job runs; in record mode (after construction) it records every
// page (hvPageRecording.h) for the job preview, which shows the pages and
// prints them afterwards with PrintRecordedPages.
//
// Map units are measured from the corner of the paper, device pixels from
// the corner of the printable area: positions differ by the printer's
// physical offset, sizes by the map factors and the scale.  All
// conversions are integer arithmetic, truncating left to right.
//
// Invariants: in record mode a page is being recorded exactly between
// BeginPage and EndPage, and the drawing operations are valid only then; in
// direct mode the printer document is open between BeginDoc and EndDoc.
// The printer is the caller's and outlives the renderer.
#pragma once

#include <QFont>

#include <memory>
#include <string>
#include <vector>

#include "app/print/hvPageRecording.h"
#include "language/scripting/hvRenderer.h"

class QPainter;
class QPrinter;

class ThvPrinterRenderer : public ThvRenderer {
 public:
  explicit ThvPrinterRenderer(QPrinter& printer);
  ~ThvPrinterRenderer() override;
  ThvPrinterRenderer(const ThvPrinterRenderer&) = delete;
  ThvPrinterRenderer& operator=(const ThvPrinterRenderer&) = delete;

  // 1 records pages; 0 prints directly.
  uint8_t RecordMode = 1;
  // The printer job's title (UTF-8).
  std::string Title;

  std::string GetFontName() override;
  void SetFontName(const std::string& name) override;
  int32_t GetFontSize() override;
  void SetFontSize(int32_t size) override;
  int32_t GetFontStyle() override;
  void SetFontStyle(int32_t style) override;
  void GetPosition(int32_t& x, int32_t& y) override;
  void TextOut(const std::u16string& text) override;
  // Nothing for an empty picture or a box without area; the box shrinks
  // to the picture's aspect ratio.
  void DrawGraphic(const ThvPicture& picture, int32_t width, int32_t height) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) override;
  void GetCharMetrics(int32_t& width, int32_t& height) override;
  void GetResolution(int32_t& x, int32_t& y) override;
  void GetSheetSize(int32_t page, int32_t& width, int32_t& height) override;
  void GetSheetSizeMapped(int32_t page, int32_t& width, int32_t& height) override;
  // Direct mode: raises when the printer cannot start a document.
  void BeginDoc() override;
  void EndDoc() override;
  void BeginPage() override;
  int32_t EndPage() override;

  void SetScale(int32_t percent);
  int32_t Scale() const { return scale_; }
  QPrinter& Printer() { return printer_; }
  // The printable area's corner on the paper, in device pixels.
  void GetPhysicalOffset(int32_t& x, int32_t& y);
  int32_t GetPageCount() const { return static_cast<int32_t>(pages_.size()); }
  // Numbered from 1; null outside.
  const ThvPageRecording* GetPage(int32_t n) const;
  // The recorded pages as one printer document; raises when the printer
  // cannot start it.
  void PrintRecordedPages();

  // Conversions between map units and device pixels.
  int32_t MapToDeviceSizeX(int32_t v) const;
  int32_t MapToDeviceSizeY(int32_t v) const;
  int32_t DeviceToMapSizeX(int32_t v) const;
  int32_t DeviceToMapSizeY(int32_t v) const;

 private:
  void Emit(ThvPageOperation operation);
  void EmitFontIfChanged();
  // The drawing target of the page in direct mode, or null.
  QPainter* DirectPainter() const;
  void RequireCanvas() const;
  QFont CurrentQtFont() const;
  ThvPageFont DeviceFont() const;

  QPrinter& printer_;
  int32_t offsetX_ = 0, offsetY_ = 0;
  int32_t scale_ = 100;
  int32_t xNum_ = 1, xDen_ = 1, yNum_ = 1, yDen_ = 1;
  std::vector<std::unique_ptr<ThvPageRecording>> pages_;
  std::unique_ptr<ThvPageRecording> current_;
  std::unique_ptr<QPainter> painter_;
  bool inPage_ = false;
  // The canvas: font (size in points after the scale) and pen.
  std::string fontName_ = "Arial";
  int32_t fontSize_ = 10;
  int32_t fontStyle_ = 0;
  int32_t penX_ = 0, penY_ = 0;
  int32_t penWidth_ = 1;
  // The font the page's drawing uses now; empty name before the page's
  // first text.
  ThvPageFont drawnFont_;
};
