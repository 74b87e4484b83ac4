// The printer renderer (see hvPrinterRenderer.h).
#include "app/print/hvPrinterRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <limits>

#include "app/print/hvPictureImage.h"

namespace {

// Saturates at the limits of int32_t. The callers do their sums and products in 64 bits first, so
// a result out of range becomes the nearest limit instead of wrapping.
int32_t Clamp(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// a * b / c * d / e, truncating left to right, in 64 bits.
int32_t Convert(int64_t v, int64_t b, int64_t c, int64_t d, int64_t e) {
  // A zero divisor yields 0. With 600 dpi, 254 units per inch and a scale of 50 %, 254 gives 254 *
  // 600 / 254 = 600, then 600 * 50 / 100 = 300.
  if (c == 0 || e == 0) return 0;
  return Clamp(v * b / c * d / e);
}

// Halves go away from zero, because the cast truncates: 2.5 becomes 3 and -2.5 becomes -3.
int32_t Round(double v) { return Clamp(static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5)); }

}  // namespace

ThvPrinterRenderer::ThvPrinterRenderer(QPrinter& printer) : printer_(printer) {}

// Ends a direct job left without EndDoc, for example after an exception.
ThvPrinterRenderer::~ThvPrinterRenderer() {
  if (painter_ && painter_->isActive()) painter_->end();
}

int32_t ThvPrinterRenderer::MapToDeviceSizeX(int32_t v) const { return Convert(v, xNum_, xDen_, scale_, 100); }
int32_t ThvPrinterRenderer::MapToDeviceSizeY(int32_t v) const { return Convert(v, yNum_, yDen_, scale_, 100); }
// The way back swaps both fractions. Truncating in both directions can lose a unit: at 600 dpi in
// low metric 10 becomes 23 pixels, and 23 becomes 9.
int32_t ThvPrinterRenderer::DeviceToMapSizeX(int32_t v) const { return Convert(v, xDen_, xNum_, 100, scale_); }
int32_t ThvPrinterRenderer::DeviceToMapSizeY(int32_t v) const { return Convert(v, yDen_, yNum_, 100, scale_); }

void ThvPrinterRenderer::SetScale(int32_t percent) {
  // A scale of 0 would divide by zero in every conversion back to map units.
  scale_ = std::max(percent, 1);
}

void ThvPrinterRenderer::GetPhysicalOffset(int32_t& x, int32_t& y) {
  const QRect page = printer_.pageRect(QPrinter::DevicePixel).toRect();
  x = page.left();
  y = page.top();
}

// The page being recorded is in current_ and counts only after EndPage. The renderer keeps
// ownership; BeginDoc in record mode destroys the pages.
const ThvPageRecording* ThvPrinterRenderer::GetPage(int32_t n) const {
  if (n < 1 || n > GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(n - 1)].get();
}

QPainter* ThvPrinterRenderer::DirectPainter() const {
  return RecordMode == 0 && painter_ && painter_->isActive() ? painter_.get() : nullptr;
}

void ThvPrinterRenderer::RequireCanvas() const {
  if (RecordMode != 0 ? current_ == nullptr : DirectPainter() == nullptr)
    throw Exception("Canvas does not allow drawing");
}

// Adding 36 before dividing by 72 rounds to the nearest pixel: 10 points at 300 dpi give 3036 / 72
// = 42. The scale is already in fontSize_.
ThvPageFont ThvPrinterRenderer::DeviceFont() const {
  // The canvas font takes the printer's horizontal pixels per inch.
  const int64_t dpi = printer_.logicalDpiX();
  return ThvPageFont{QString::fromStdString(fontName_), Clamp((int64_t{fontSize_} * dpi + 36) / 72), fontStyle_};
}

QFont ThvPrinterRenderer::CurrentQtFont() const { return hvQtFont(DeviceFont()); }

// Tests neither target for null, so drawing methods call RequireCanvas first.
void ThvPrinterRenderer::Emit(ThvPageOperation operation) {
  if (RecordMode != 0) {
    current_->Add(std::move(operation));
  } else {
    hvPaintOperation(*painter_, operation);
  }
}

// Fonts are compared after conversion to pixels. BeginPage empties drawnFont_, so a page's first
// text brings its own font operation and the page can be replayed alone.
void ThvPrinterRenderer::EmitFontIfChanged() {
  const ThvPageFont font = DeviceFont();
  if (font == drawnFont_) return;
  drawnFont_ = font;
  ThvPageOperation operation;
  operation.Kind = ThvPageOperation::pkFont;
  operation.Font = font;
  Emit(std::move(operation));
}

std::string ThvPrinterRenderer::GetFontName() { return fontName_; }
void ThvPrinterRenderer::SetFontName(const std::string& name) { fontName_ = name; }
int32_t ThvPrinterRenderer::GetFontSize() { return DeviceToMapSizeY(fontSize_); }
// The scale goes in here: 20 at 50 % is stored as 10, and a later SetScale leaves it so.
void ThvPrinterRenderer::SetFontSize(int32_t size) { fontSize_ = Convert(size, scale_, 100, 1, 1); }
int32_t ThvPrinterRenderer::GetFontStyle() { return fontStyle_; }
void ThvPrinterRenderer::SetFontStyle(int32_t style) { fontStyle_ = style & 15; }

void ThvPrinterRenderer::GetPosition(int32_t& x, int32_t& y) {
  x = DeviceToMapSizeX(Clamp(int64_t{penX_} + offsetX_));
  y = DeviceToMapSizeY(Clamp(int64_t{penY_} + offsetY_));
}

// The offset is in pixels and so comes off after the mapping: with an offset of 236, 254 at 600
// dpi gives 600 - 236 = 364. Points in the unprintable edge become negative.
void ThvPrinterRenderer::MoveTo(int32_t x, int32_t y) {
  penX_ = Clamp(int64_t{MapToDeviceSizeX(x)} - offsetX_);
  penY_ = Clamp(int64_t{MapToDeviceSizeY(y)} - offsetY_);
}

void ThvPrinterRenderer::LineTo(int32_t x, int32_t y) {
  RequireCanvas();
  ThvPageOperation operation;
  operation.Kind = ThvPageOperation::pkLine;
  // The start must be saved before MoveTo overwrites the pen with the end point.
  operation.X = penX_;
  operation.Y = penY_;
  MoveTo(x, y);
  operation.X2 = penX_;
  operation.Y2 = penY_;
  operation.PenWidth = penWidth_;
  Emit(std::move(operation));
}

void ThvPrinterRenderer::TextOut(const std::u16string& text) {
  RequireCanvas();
  EmitFontIfChanged();
  ThvPageOperation operation;
  operation.Kind = ThvPageOperation::pkText;
  operation.X = penX_;
  operation.Y = penY_;
  operation.Text = QString::fromStdU16String(text);
  // Measured before Emit, which takes the text away with the operation.
  const int width = QFontMetrics(CurrentQtFont(), &printer_).horizontalAdvance(operation.Text);
  Emit(std::move(operation));
  // As on the design's canvas, the pen moves behind the text.
  penX_ = Clamp(int64_t{penX_} + width);
}

void ThvPrinterRenderer::DrawGraphic(const ThvPicture& picture, int32_t width, int32_t height) {
  RequireCanvas();
  if (width <= 0 || height <= 0) return;
  const QImage image = hvPictureImage(picture);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
  const int64_t gw = image.width(), gh = image.height();
  // gh / height >= gw / width, without dividing.
  if (gh * width >= gw * height) {
    // The picture is relatively taller than the box, so the height stays: 100 x 200 in 100 x 100
    // becomes 50 wide.
    width = Round(static_cast<double>(height) * gw / gh);
  } else {
    // The width stays: 200 x 100 in 100 x 100 becomes 50 high.
    height = Round(static_cast<double>(width) * gh / gw);
  }
  ThvPageOperation operation;
  operation.Kind = ThvPageOperation::pkPicture;
  operation.X = penX_;
  operation.Y = penY_;
  operation.X2 = MapToDeviceSizeX(width);
  operation.Y2 = MapToDeviceSizeY(height);
  operation.Picture = image;
  // The pen goes to the box's lower right corner, even if the size truncates to no pixels and
  // nothing is drawn.
  penX_ = Clamp(int64_t{penX_} + operation.X2);
  penY_ = Clamp(int64_t{penY_} + operation.Y2);
  if (operation.X2 > 0 && operation.Y2 > 0) Emit(std::move(operation));
}

void ThvPrinterRenderer::TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) {
  QString part = QString::fromStdU16String(text);
  // A negative n, or one beyond the end, measures the whole text.
  if (n >= 0 && n < part.size()) part.truncate(n);
  const QFontMetrics metrics(CurrentQtFont(), &printer_);
  width = DeviceToMapSizeX(metrics.horizontalAdvance(part));
  height = DeviceToMapSizeY(metrics.height());
}

void ThvPrinterRenderer::GetCharMetrics(int32_t& width, int32_t& height) {
  const QFontMetrics metrics(CurrentQtFont(), &printer_);
  width = DeviceToMapSizeX(metrics.averageCharWidth());
  // Includes the leading, which TextExtent leaves out, so this height serves as a line step.
  height = DeviceToMapSizeY(metrics.height() + metrics.leading());
}

void ThvPrinterRenderer::GetResolution(int32_t& x, int32_t& y) {
  x = printer_.logicalDpiX();
  y = printer_.logicalDpiY();
}

void ThvPrinterRenderer::GetSheetSize(int32_t /*page*/, int32_t& width, int32_t& height) {
  width = printer_.width();
  height = printer_.height();
}

void ThvPrinterRenderer::GetSheetSizeMapped(int32_t page, int32_t& width, int32_t& height) {
  GetSheetSize(page, width, height);
  // Adding the offset measures from the paper's corner to the far edge of the printable area.
  width = DeviceToMapSizeX(Clamp(int64_t{width} + offsetX_));
  height = DeviceToMapSizeY(Clamp(int64_t{height} + offsetY_));
}

void ThvPrinterRenderer::BeginDoc() {
  if (RecordMode != 0) {
    pages_.clear();
  } else {
    printer_.setDocName(QString::fromStdString(Title));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
      painter_.reset();
      throw Exception("Der Drucker kann den Druckauftrag nicht beginnen.");
    }
  }
  // Starting the painter already opens the first sheet, so the first direct BeginPage must not ask
  // for another.
  inPage_ = true;
}

// In record mode the pages stay for the preview and PrintRecordedPages.
void ThvPrinterRenderer::EndDoc() {
  if (RecordMode == 0 && painter_) {
    painter_->end();
    painter_.reset();
  }
}

void ThvPrinterRenderer::BeginPage() {
  if (RecordMode != 0) {
    if (current_) throw Exception("Must call EndPage between two calls of BeginPage.");
    current_ = std::make_unique<ThvPageRecording>(printer_.width(), printer_.height());
  } else {
    if (DirectPainter() == nullptr) throw Exception("Printer is not currently printing");
    // The page break waits for the next page, so no blank sheet follows the last one.
    if (!inPage_) printer_.newPage();
  }
  inPage_ = true;
  GetPhysicalOffset(offsetX_, offsetY_);
  if (MapMode == drmLowMetric) {
    xNum_ = printer_.logicalDpiX();
    yNum_ = printer_.logicalDpiY();
    // An inch has 254 tenths of a millimetre.
    xDen_ = yDen_ = 254;
  } else {
    xNum_ = xDen_ = yNum_ = yDen_ = 1;
  }
  fontName_ = "Arial";
  fontSize_ = Convert(10, scale_, 100, 1, 1);
  fontStyle_ = 0;
  drawnFont_ = ThvPageFont{};
  penX_ = penY_ = 0;
  // Needs the factors set above. One unit is 600 / 254 = 2 pixels at 600 dpi; at 150 dpi it
  // truncates to 0 and is raised to 1.
  penWidth_ = std::max(MapToDeviceSizeX(1), 1);
}

int32_t ThvPrinterRenderer::EndPage() {
  if (RecordMode != 0) {
    if (!current_) throw Exception("Must call BeginPage before a call to EndPage.");
    // The move leaves current_ null, which lets the next BeginPage pass its check.
    pages_.push_back(std::move(current_));
  }
  inPage_ = false;
  return 0;
}

void ThvPrinterRenderer::PrintRecordedPages() {
  printer_.setDocName(QString::fromStdString(Title));
  QPainter painter;
  if (!painter.begin(&printer_)) throw Exception("Der Drucker kann den Druckauftrag nicht beginnen.");
  for (size_t i = 0; i < pages_.size(); ++i) {
    // The painter's start supplies the first sheet, so breaks come just between pages.
    if (i > 0) printer_.newPage();
    pages_[i]->Replay(painter);
  }
  painter.end();
}
