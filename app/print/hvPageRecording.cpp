// The page recording (see hvPageRecording.h).
#include "app/print/hvPageRecording.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "language/scripting/hvRenderer.h"

QFont hvQtFont(const ThvPageFont& font) {
  QFont qtFont(font.Name);
  // Qt rejects pixel sizes of zero or less and would keep the font's former size, so the smallest
  // size is 1.
  qtFont.setPixelSize(font.PixelSize > 0 ? font.PixelSize : 1);
  // Style is a sum of bits: 5, for example, is bold (1) and underline (4).
  qtFont.setBold((font.Style & hvStyleBold) != 0);
  qtFont.setItalic((font.Style & hvStyleItalic) != 0);
  qtFont.setUnderline((font.Style & hvStyleUnderline) != 0);
  qtFont.setStrikeOut((font.Style & hvStyleStrikeOut) != 0);
  return qtFont;
}

// The painter carries the state between calls: a font operation draws nothing but sets the font
// for the texts after it, so operations must be painted in their recorded order.
void hvPaintOperation(QPainter& painter, const ThvPageOperation& operation) {
  switch (operation.Kind) {
    case ThvPageOperation::pkFont:
      painter.setFont(hvQtFont(operation.Font));
      break;
    case ThvPageOperation::pkText:
      // The print output places a line by its top; Qt draws on the baseline.
      painter.drawText(operation.X, operation.Y + painter.fontMetrics().ascent(), operation.Text);
      break;
    case ThvPageOperation::pkLine: {
      QPen pen(Qt::black);
      pen.setWidth(operation.PenWidth);
      // A flat cap ends the line at its end points; Qt's default square cap would lengthen wide
      // lines by half the pen width at both ends.
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(operation.X, operation.Y, operation.X2, operation.Y2);
      // Back to a plain thin pen, so that the width and cap of this line do not carry over to
      // later operations.
      painter.setPen(Qt::black);
      break;
    }
    case ThvPageOperation::pkPicture:
      // For a picture X2 and Y2 are a size, not a corner: 100 and 50 scale the image into a box of
      // 100 x 50.
      painter.drawImage(QRect(operation.X, operation.Y, operation.X2, operation.Y2), operation.Picture);
      break;
  }
}

void ThvPageRecording::Replay(QPainter& painter) const {
  // Saved and restored so that the caller's font and pen survive the replay.
  painter.save();
  painter.setPen(Qt::black);
  for (const ThvPageOperation& operation : operations_) hvPaintOperation(painter, operation);
  painter.restore();
}

// Pictures appear with place and size only, so two pages that differ just in picture pixels give
// the same dump. An empty page gives an empty string.
std::string ThvPageRecording::Dump() const {
  std::string out;
  for (const ThvPageOperation& o : operations_) {
    switch (o.Kind) {
      case ThvPageOperation::pkFont:
        out += "font " + o.Font.Name.toStdString() + " " + std::to_string(o.Font.PixelSize) + " " +
               std::to_string(o.Font.Style);
        break;
      case ThvPageOperation::pkText:
        out += "text " + std::to_string(o.X) + "," + std::to_string(o.Y) + " \"" + o.Text.toStdString() + "\"";
        break;
      case ThvPageOperation::pkLine:
        out += "line " + std::to_string(o.X) + "," + std::to_string(o.Y) + "-" + std::to_string(o.X2) + "," +
               std::to_string(o.Y2) + " " + std::to_string(o.PenWidth);
        break;
      case ThvPageOperation::pkPicture:
        out += "picture " + std::to_string(o.X) + "," + std::to_string(o.Y) + " " + std::to_string(o.X2) + "x" +
               std::to_string(o.Y2);
        break;
    }
    out += "\n";
  }
  return out;
}
