// Edit styles and the frame-type rules on them; see QelEditStyle.h.
#include "app/forms/controls/QelEditStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include "app/forms/controls/QelColors.h"

// Turns a frame type into a border style, an edge mask and a look, and derives everything else
// from those values. The style keeps no frame type, so FrameTypeFromStyle has to recover it from
// BorderStyle and Edges; a new frame type needs a pair of its own there to survive the way back.
// The height and the painting both take the border from QelStyleBorderWidth, so a new border style
// must get its width there first.
void ApplyFrameTypeToStyle(TQelEditStyle& style, TQelFrameType frameType) {
  style.Edges = bAll;
  style.NativeStyle = false;
  style.LookAndFeel = lfStandard;
  switch (frameType) {
    case ftNone: style.BorderStyle = ebsNone; break;
    case ftThin: style.BorderStyle = ebsSingle; break;
    case ftThick: style.BorderStyle = ebsThick; break;
    case ftUnderline:
      style.BorderStyle = ebsSingle;
      style.Edges = bBottom;
      break;
    case ftFlat:
      style.LookAndFeel = lfFlat;
      style.BorderStyle = ebsFlat;
      break;
    case ftUltraFlat:
      style.LookAndFeel = lfUltraFlat;
      style.BorderStyle = ebsUltraFlat;
      break;
    case ftStandard:
    default:
      // Undoes the reset above: the standard frame, and a frame value without a case, is the one
      // that gets the native look.
      style.NativeStyle = true;
      style.BorderStyle = ebs3D;
      break;
  }
}

TQelFrameType FrameTypeFromStyle(const TQelEditStyle& style) {
  switch (style.BorderStyle) {
    case ebsNone: return ftNone;
    // The left edge tells the two single borders apart: bAll (15) & bLeft (1) is 1, so thin;
    // bBottom (8) & 1 is 0, so underline.
    case ebsSingle: return (style.Edges & bLeft) != 0 ? ftThin : ftUnderline;
    case ebsThick: return ftThick;
    case ebsFlat: return ftFlat;
    case ebsUltraFlat: return ftUltraFlat;
    default: return ftStandard;
  }
}

int QelStyleBorderWidth(const TQelEditStyle& style) {
  switch (style.BorderStyle) {
    case ebsNone: return 0;
    case ebs3D:
    case ebsThick: return 2;
    default: return 1;
  }
}

int QelStyleEditHeight(const TQelEditStyle& style) {
  const int text = QFontMetrics(style.Font).height();
  if (style.BorderStyle == ebs3D) return text + 8;
  // With a line height of 14, a thick border gives 14 + 4 + 4 = 22, a single one 20 and none 18.
  return text + 2 * QelStyleBorderWidth(style) + 4;
}

void QelPaintEditStyle(QPainter& painter, const QRect& rect, const TQelEditStyle& style, const QWidget* widget) {
  const QPalette palette = widget != nullptr ? widget->palette() : QPalette();
  const QColor fill = QelColorToQColor(style.Color, palette);
  // An invalid colour leaves what is already painted under the control.
  if (fill.isValid()) painter.fillRect(rect, fill);
  const int width = QelStyleBorderWidth(style);
  if (width == 0) return;
  const QRect r = rect.adjusted(0, 0, -1, -1);
  auto edges = [&](const QColor& topLeft, const QColor& bottomRight, int inset) {
    const QRect e = r.adjusted(inset, inset, -inset, -inset);
    painter.setPen(topLeft);
    if (style.Edges & bLeft) painter.drawLine(e.topLeft(), e.bottomLeft());
    if (style.Edges & bTop) painter.drawLine(e.topLeft(), e.topRight());
    // The second colour is drawn last, so it wins the top-right and bottom-left corners.
    painter.setPen(bottomRight);
    if (style.Edges & bRight) painter.drawLine(e.topRight(), e.bottomRight());
    if (style.Edges & bBottom) painter.drawLine(e.bottomLeft(), e.bottomRight());
  };
  switch (style.BorderStyle) {
    case ebs3D:
      edges(palette.color(QPalette::Dark), palette.color(QPalette::Light), 0);
      // The second ring, one pixel further in, fills the width of 2 that QelStyleBorderWidth
      // reports.
      edges(palette.color(QPalette::Shadow), palette.color(QPalette::Midlight), 1);
      break;
    case ebsThick:
      edges(palette.color(QPalette::Text), palette.color(QPalette::Text), 0);
      edges(palette.color(QPalette::Text), palette.color(QPalette::Text), 1);
      break;
    case ebsFlat:
      edges(palette.color(QPalette::Dark), palette.color(QPalette::Dark), 0);
      break;
    case ebsUltraFlat:
      edges(palette.color(QPalette::Mid), palette.color(QPalette::Mid), 0);
      break;
    default:
      edges(palette.color(QPalette::Text), palette.color(QPalette::Text), 0);
      break;
  }
}
