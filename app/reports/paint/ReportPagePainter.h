// Prepared report pages on a Qt paint device: memos with their font,
// alignment and frame, lines, and pictures, at the device's resolution.
//
// Positions and sizes are report units (18 per 5 mm) from the paper's
// corner; the painter's origin must be the paper's corner too (a printer in
// full-page mode, an image of the whole sheet).  A memo's text is Windows-1252
// as the report holds it.  Fonts are sized like the design's: the font
// record's height in pixels at 96 dots per inch, so that a text measures the
// same on the screen, in the engine's layout and on paper.
//
// Pictures: bitmaps, GIF and JPEG pictures are decoded by Qt's readers and
// stretched into their box (keeping their proportions when the view asks);
// a picture marked unprintable, a metafile, or bytes no reader accepts print
// the text "Bildformat nicht druckbar" in the box; an empty picture prints
// nothing.  Rich text is read by the forms' RTF reader (plain text when it
// is no RTF) and laid out once at a fine resolution at its box's width;
// every device shows that layout scaled, so a rich text split across pages
// breaks at the same lines on paper, in the preview and in the exports.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include <cstdint>
#include <string>

#include "app/reports/model/frPreparedReport.h"
#include "app/reports/model/frReportEngine.h"

class QPainter;

// A report colour ($00BBGGRR) as Qt's.
QColor ReportColor(uint32_t color);

// Device pixels per report unit at a resolution in dots per inch.
double ReportPixelsPerUnit(double dotsPerInch);

// The Qt font of a report font at a resolution.
QFont ReportQtFont(const ReportFont& font, double dotsPerInch);

// The picture of a prepared picture object; a null image when it has no
// bytes, when it is unprintable or when no reader takes them.
QImage ReportPictureImage(const PreparedObject& object);

// Draws the page; the painter's device resolution is `dotsPerInch`.
void PaintPreparedPage(QPainter& painter, const PreparedPage& page, double dotsPerInch);

// The page as a white picture of the whole sheet at a resolution.
QImage RenderPreparedPage(const PreparedPage& page, double dotsPerInch);

// Text measuring of the report engine with the fonts that printing uses.
// Measured at a fine resolution and rounded up to whole units, so a line
// that fits in the layout fits on every device.
class QtReportTextMeasure : public ReportTextMeasure {
 public:
  int32_t LineHeight(const ReportFont& font) override;
  int32_t TextWidth(const ReportFont& font, const std::string& text) override;
  std::vector<RichTextLine> RichTextLines(const std::string& document, int32_t width) override;
};
