// Prepared pages on a Qt paint device (see ReportPagePainter.h).
#include "app/reports/paint/ReportPagePainter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/forms/richtext/RtfReader.h"
#include "app/reports/model/ReportPictureLoader.h"
#include "app/ui/QelAnsiText.h"

namespace {

// The resolution the engine's layout is measured at: fine enough that
// rounding to whole pixels does not move a line break.
constexpr double kMeasureDpi = 1200;

bool HasColor(uint32_t color) { return color != kfrNoColor; }

Qt::PenStyle PenStyleOf(uint16_t style) {
  switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

// A rich text's document laid out the one way every device shows it: at the
// measuring resolution, at the box's width, without a margin.  The engine
// splits it at the lines of this layout, and painting scales this same
// layout onto the device, so a part shows exactly the lines it was given.
class RichLayout {
 public:
  RichLayout(const std::string& text, int32_t width) : device_(1, 1, QImage::Format_RGB32) {
    const int dotsPerMeter = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
    if (LooksLikeRtf(text)) {
      // A damaged document shows what the reader made of it up to the damage.
      ReadRtf(text, document_);
    } else {
      // Plain text from a field: its line breaks are CR LF, CR or LF.
      QString plain = QelAnsiToQString(text);
      plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
      document_.setPlainText(plain);
    }
    document_.documentLayout()->setPaintDevice(&device_);
    document_.setDocumentMargin(0);
    document_.setDefaultFont(ReportQtFont(DefaultReportFont(), kMeasureDpi));
    document_.setTextWidth(width > 0 ? width * ReportPixelsPerUnit(kMeasureDpi) : -1);
  }
  RichLayout(const RichLayout&) = delete;
  RichLayout& operator=(const RichLayout&) = delete;

  std::vector<RichTextLine> Lines() const {
    const double m = ReportPixelsPerUnit(kMeasureDpi);
    std::vector<RichTextLine> lines;
    QAbstractTextDocumentLayout* layout = document_.documentLayout();
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
      const QTextLayout* text = block.layout();
      if (!text) continue;
      const double top = layout->blockBoundingRect(block).top() - text->boundingRect().top();
      for (int i = 0; i < text->lineCount(); ++i) {
        const QTextLine line = text->lineAt(i);
        QString plain = block.text().mid(line.textStart(), line.textLength());
        plain.remove(QChar::LineSeparator);
        while (!plain.isEmpty() && plain.back().isSpace()) plain.chop(1);
        lines.push_back({QelQStringToAnsi(plain), (top + line.y()) / m, (top + line.y() + line.height()) / m});
      }
    }
    return lines;
  }

  // Draws the document's part [from, to) (report units) with its top at the
  // painter's origin, on a painter scaled to measuring pixels.
  void Draw(QPainter& painter, double from, double to) const {
    const double m = ReportPixelsPerUnit(kMeasureDpi);
    painter.translate(0, -from * m);
    const QRectF part(0, from * m, std::max(document_.size().width(), document_.textWidth()), (to - from) * m);
    painter.setClipRect(part, Qt::IntersectClip);
    // The layout draws every paragraph that touches its clip, and a clipped
    // text still stands in a PDF: a paragraph ending where the part begins,
    // or beginning where it ends, must not be drawn at all.
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = part.adjusted(0, 0.5, 0, -0.5);
    context.palette.setColor(QPalette::Text, Qt::black);
    document_.documentLayout()->draw(&painter, context);
  }

 private:
  QImage device_;  // the layout's device: declared first, it outlives the document
  QTextDocument document_;
};

class PagePainter {
 public:
  PagePainter(QPainter& painter, double dpi) : p_(painter), dpi_(dpi), ppu_(ReportPixelsPerUnit(dpi)) {}

  void Object(const PreparedObject& o) {
    const TfrView& v = *o.Source;
    const QRectF box = Box(o.Left, o.Top, o.Width, o.Height);
    if (v.Kind == okLine) {
      Line(v, QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom()));
      return;
    }
    if (HasColor(v.FillColor)) p_.fillRect(box, ReportColor(v.FillColor));
    if (v.Kind == okMemo) Text(o, box);
    if (v.Kind == okRichText) RichText(o, box);
    if (v.IsPicture()) Picture(o, box);
    Frame(v, box);
  }

 private:
  QRectF Box(int32_t left, int32_t top, int32_t width, int32_t height) const {
    return QRectF(left * ppu_, top * ppu_, width * ppu_, height * ppu_);
  }

  double PenWidth(const TfrView& v) const { return std::max(1.0, v.FrameWidth * ppu_); }

  void Line(const TfrView& v, QPointF a, QPointF b) {
    if (!HasColor(v.FrameColor)) return;
    QPen pen(ReportColor(v.FrameColor), PenWidth(v), PenStyleOf(v.FrameStyle), Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(a, b);
    if (v.FrameStyle == 5) {
      // A double line: a second one beside the first, two widths away.
      const double gap = 2 * PenWidth(v);
      const QPointF shift = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y()) ? QPointF(0, gap) : QPointF(gap, 0);
      p_.drawLine(a + shift, b + shift);
    }
  }

  void Frame(const TfrView& v, const QRectF& r) {
    if (v.FrameLines == 0) return;
    if (v.FrameLines & frbTop) Line(v, r.topLeft(), r.topRight());
    if (v.FrameLines & frbBottom) Line(v, r.bottomLeft(), r.bottomRight());
    if (v.FrameLines & frbLeft) Line(v, r.topLeft(), r.bottomLeft());
    if (v.FrameLines & frbRight) Line(v, r.topRight(), r.bottomRight());
  }

  void Text(const PreparedObject& o, const QRectF& box) {
    const auto& memo = static_cast<const TfrMemoView&>(*o.Source);
    const ReportFont& font = memo.Font;
    const uint16_t alignment = memo.Alignment;
    p_.setFont(ReportQtFont(font, dpi_));
    p_.setPen(ReportColor(font.Color));
    const double lineHeight = (o.LineHeight > 0 ? o.LineHeight : QtReportTextMeasure().LineHeight(font)) * ppu_;
    const double textHeight = lineHeight * static_cast<double>(o.Lines.size());
    double y = box.top();
    if (alignment & frtaDown) {
      y = box.bottom() - textHeight;
    } else if (alignment & frtaMiddle) {
      y = box.top() + (box.height() - textHeight) / 2;
    }
    int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
    flags |= (alignment & frtaRight) ? Qt::AlignRight : (alignment & frtaCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    for (const std::string& line : o.Lines) {
      if (!line.empty()) p_.drawText(QRectF(box.left(), y, box.width(), lineHeight), flags, QelAnsiToQString(line));
      y += lineHeight;
    }
  }

  void RichText(const PreparedObject& o, const QRectF& box) {
    if (o.Lines.empty() || o.RichTo <= o.RichFrom) return;
    const RichLayout layout(o.RichText, o.Width);
    p_.save();
    p_.setClipRect(QRectF(box.left(), box.top(), box.width(), std::min(box.height(), (o.RichTo - o.RichFrom) * ppu_)),
                   Qt::IntersectClip);
    p_.translate(box.left(), box.top());
    const double scale = dpi_ / kMeasureDpi;
    p_.scale(scale, scale);
    layout.Draw(p_, o.RichFrom, o.RichTo);
    p_.restore();
  }

  void Picture(const PreparedObject& o, const QRectF& box) {
    if (o.Picture.empty() && !o.Unprintable) return;
    const QImage image = ReportPictureImage(o);
    if (image.isNull()) {
      Placeholder(box);
      return;
    }
    QRectF target = box;
    const uint32_t flags = o.Source->Flags;
    if (!(flags & flStretched)) {
      // Its own size: a picture's pixel is a pixel of the 96-dpi screen.
      target.setSize(QSizeF(image.width() * dpi_ / 96.0, image.height() * dpi_ / 96.0));
    } else if (flags & flPictureRatio) {
      const double scale = std::min(box.width() / image.width(), box.height() / image.height());
      target.setSize(QSizeF(image.width() * scale, image.height() * scale));
      target.moveCenter(box.center());
    }
    p_.save();
    p_.setClipRect(box, Qt::IntersectClip);
    p_.drawImage(target, image);
    p_.restore();
  }

  void Placeholder(const QRectF& box) {
    p_.save();
    p_.setClipRect(box, Qt::IntersectClip);
    p_.setFont(ReportQtFont(DefaultReportFont(), dpi_));
    p_.setPen(Qt::black);
    p_.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(kReportPictureNotPrintable));
    p_.restore();
  }

  QPainter& p_;
  double dpi_;
  double ppu_;
};

}  // namespace

double ReportPixelsPerUnit(double dotsPerInch) { return dotsPerInch * 5.0 / (25.4 * kfrUnitsPer5mm); }

QFont ReportQtFont(const ReportFont& font, double dotsPerInch) {
  const TQelFontRecord& r = font.Record;
  std::string face;
  for (size_t i = 18; i < r.Bytes.size() && r.Bytes[i] != 0; ++i) face.push_back(static_cast<char>(r.Bytes[i]));
  QFont q(face.empty() ? QStringLiteral("Arial") : QelAnsiToQString(face));
  const int height = r.Height() == 0 ? 13 : std::abs(static_cast<int>(r.Height()));
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(height * dotsPerInch / 96.0))));
  q.setBold(r.Weight() >= 700);
  q.setItalic(r.Italic());
  q.setUnderline(r.Underline());
  q.setStrikeOut(r.StrikeOut());
  // Text must measure alike on every device: no hinting, no kerning.
  q.setHintingPreference(QFont::PreferNoHinting);
  q.setKerning(false);
  return q;
}

QImage ReportPictureImage(const PreparedObject& object) {
  if (object.Unprintable || object.Picture.empty()) return QImage();
  if (object.Source && object.Source->IsPicture() &&
      static_cast<const TfrPictureView&>(*object.Source).BlobType == 3 && object.Source->Memo.empty())
    return QImage();  // an embedded metafile: no reader on this platform
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(object.Picture.data()),
                                  static_cast<int>(object.Picture.size()));
  return image;
}

void PaintPreparedPage(QPainter& painter, const PreparedPage& page, double dotsPerInch) {
  PagePainter pagePainter(painter, dotsPerInch);
  for (const PreparedObject& o : page.Objects)
    if (o.Source) pagePainter.Object(o);
}

QImage RenderPreparedPage(const PreparedPage& page, double dotsPerInch) {
  const double ppu = ReportPixelsPerUnit(dotsPerInch);
  QImage image(std::max(1, static_cast<int>(std::lround(page.Width * ppu))),
               std::max(1, static_cast<int>(std::lround(page.Height * ppu))), QImage::Format_RGB32);
  const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PaintPreparedPage(painter, page, dotsPerInch);
  return image;
}

int32_t QtReportTextMeasure::LineHeight(const ReportFont& font) {
  const QFontMetricsF metrics(ReportQtFont(font, kMeasureDpi));
  return std::max<int32_t>(1, static_cast<int32_t>(std::ceil(metrics.height() / ReportPixelsPerUnit(kMeasureDpi))));
}

int32_t QtReportTextMeasure::TextWidth(const ReportFont& font, const std::string& text) {
  const QFontMetricsF metrics(ReportQtFont(font, kMeasureDpi));
  return static_cast<int32_t>(
      std::ceil(metrics.horizontalAdvance(QelAnsiToQString(text)) / ReportPixelsPerUnit(kMeasureDpi)));
}

std::vector<RichTextLine> QtReportTextMeasure::RichTextLines(const std::string& document, int32_t width) {
  if (document.empty()) return {};
  return RichLayout(document, width).Lines();
}

QColor ReportColor(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}
