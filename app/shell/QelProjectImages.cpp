#include "app/shell/QelProjectImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace {

// How a picture is drawn: a sign on a card of the element's colour, or a
// plain shape for the commands.
enum class Shape { Card, Play, Plus, Minus, Cross, Star, Arrow, Bin, Pencil };

struct Picture {
  Shape shape;
  const char* sign;
  QRgb colour;
};

// By index, as the tree, the actions and the tabs number them.
constexpr std::array<Picture, kQelProjectImageCount> kPictures = {{
    {Shape::Card, "P", 0xff1f4e9c},   // 0 project
    {Shape::Card, "T", 0xff2e7d32},   // 1 table data
    {Shape::Card, "F", 0xffd9822b},   // 2 form
    {Shape::Card, "B", 0xff7b3fa0},   // 3 new report
    {Shape::Card, "T", 0xff00796b},   // 4 table node
    {Shape::Card, "T", 0xff26a69a},   // 5 table node, selected
    {Shape::Card, "M", 0xff455a64},   // 6 module
    {Shape::Card, "D", 0xff8d5524},   // 7 data model
    {Shape::Card, "B", 0xff5e2a84},   // 8 report
    {Shape::Card, "J", 0xffb71c1c},   // 9 job
    {Shape::Card, "W", 0xff607d8b},   // 10 kept window
    {Shape::Card, "", 0xff9e9e9e},    // 11 spare
    {Shape::Pencil, "", 0xff6d4c41},  // 12 design
    {Shape::Plus, "", 0xff1565c0},    // 13 expand
    {Shape::Minus, "", 0xff1565c0},   // 14 collapse
    {Shape::Cross, "", 0xffc62828},   // 15 remove
    {Shape::Play, "", 0xff2e7d32},    // 16 open
    {Shape::Arrow, "", 0xff1565c0},   // 17 add
    {Shape::Star, "", 0xfff9a825},    // 18 new
    {Shape::Card, "E", 0xff37474f},   // 19 database explorer
    {Shape::Bin, "", 0xffc62828},     // 20 delete the file
}};

QPixmap Draw(const Picture& picture, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = QColor::fromRgba(picture.colour);
  const qreal s = size;
  QPen pen(colour.darker(140), s / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (picture.shape) {
    case Shape::Card: {
      painter.setPen(QPen(colour.darker(150), 1));
      painter.setBrush(colour);
      painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 6.0, s / 6.0);
      QFont font = painter.font();
      font.setPixelSize(size * 3 / 4);
      font.setBold(true);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::fromLatin1(picture.sign));
      break;
    }
    case Shape::Play:
      painter.setPen(QPen(colour.darker(150), 1));
      painter.setBrush(colour);
      painter.drawPolygon(
          QPolygonF({QPointF(s * 0.25, s * 0.15), QPointF(s * 0.85, s * 0.5), QPointF(s * 0.25, s * 0.85)}));
      break;
    case Shape::Plus:
    case Shape::Minus:
      painter.setPen(pen);
      painter.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      if (picture.shape == Shape::Plus) painter.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
      break;
    case Shape::Cross:
      painter.setPen(pen);
      painter.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
      painter.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
      break;
    case Shape::Star: {
      QPainterPath star;
      for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0 ? 0.45 : 0.2) * s;
        const qreal a = 3.14159265358979 * (i / 5.0 - 0.5);
        const QPointF p(s / 2 + r * std::cos(a), s / 2 + r * std::sin(a));
        if (i == 0)
          star.moveTo(p);
        else
          star.lineTo(p);
      }
      star.closeSubpath();
      painter.setPen(QPen(colour.darker(150), 1));
      painter.setBrush(colour);
      painter.drawPath(star);
      break;
    }
    case Shape::Arrow:
      painter.setPen(pen);
      painter.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * 0.5, s * 0.75));
      painter.drawLine(QPointF(s * 0.25, s * 0.5), QPointF(s * 0.5, s * 0.78));
      painter.drawLine(QPointF(s * 0.75, s * 0.5), QPointF(s * 0.5, s * 0.78));
      break;
    case Shape::Bin:
      painter.setPen(QPen(colour.darker(150), 1));
      painter.setBrush(colour);
      painter.drawRect(QRectF(s * 0.25, s * 0.3, s * 0.5, s * 0.6));
      painter.drawRect(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.1));
      break;
    case Shape::Pencil:
      painter.setPen(QPen(colour, s / 5.0, Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(QPointF(s * 0.8, s * 0.2), QPointF(s * 0.3, s * 0.7));
      painter.setPen(QPen(colour.darker(150), 1));
      painter.setBrush(colour.darker(150));
      painter.drawPolygon(
          QPolygonF({QPointF(s * 0.22, s * 0.62), QPointF(s * 0.38, s * 0.78), QPointF(s * 0.12, s * 0.88)}));
      break;
  }
  return pixmap;
}

}  // namespace

QIcon QelProjectImage(int index) {
  if (index < 0 || index >= kQelProjectImageCount) return QIcon();
  // Made once: equal icons share their pixmaps and their cache key.  Kept
  // to the end, past the application object, which pixmaps must not outlive.
  static auto* icons = new std::array<QIcon, kQelProjectImageCount>;
  QIcon& icon = (*icons)[static_cast<size_t>(index)];
  if (icon.isNull()) {
    // Selected, a picture stays as it is: the tree marks its node, and a
    // table node shows a picture of its own then.
    for (const int size : {16, 20}) {
      const QPixmap pixmap = Draw(kPictures[static_cast<size_t>(index)], size);
      icon.addPixmap(pixmap, QIcon::Normal);
      icon.addPixmap(pixmap, QIcon::Selected);
    }
  }
  return icon;
}
