// One recorded page of a printer renderer: the fonts, texts, lines and
// pictures of the page in the printer's device pixels, in drawing order.
// The preview shows it scaled, printing replays it one to one, and tests
// read it as text.
//
// Invariants: coordinates are device pixels from the corner of the
// printable area; a text is placed by the top of its line, as the print
// output measures it; every text is drawn in the font of the last font
// operation before it (a page starts with one).
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

struct ThvPageFont {
  QString Name;
  int32_t PixelSize = 0;
  int32_t Style = 0;  // bold 1, italic 2, underline 4, strike-out 8
  bool operator==(const ThvPageFont&) const = default;
};

struct ThvPageOperation {
  enum TKind { pkFont, pkText, pkLine, pkPicture } Kind = pkText;
  int32_t X = 0, Y = 0;
  // Line end, or the picture's width and height.
  int32_t X2 = 0, Y2 = 0;
  int32_t PenWidth = 1;
  ThvPageFont Font;
  QString Text;
  QImage Picture;
};

class ThvPageRecording {
 public:
  ThvPageRecording(int32_t width, int32_t height) : width_(width), height_(height) {}

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const std::vector<ThvPageOperation>& Operations() const { return operations_; }
  void Add(ThvPageOperation operation) { operations_.push_back(std::move(operation)); }

  // Draws the page with the painter's transformation (device pixels of the
  // page mapped by it).
  void Replay(QPainter& painter) const;
  // One line per operation:
  //   font Arial 42 1 / text 10,20 "Hallo" / line 0,5-100,5 2 / picture 0,0 100x50
  std::string Dump() const;

 private:
  int32_t width_;
  int32_t height_;
  std::vector<ThvPageOperation> operations_;
};

// The Qt font of a page font.
QFont hvQtFont(const ThvPageFont& font);
// Draws one operation; the painter's font follows the font operations.
void hvPaintOperation(QPainter& painter, const ThvPageOperation& operation);
