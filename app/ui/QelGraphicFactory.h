// The Qt pictures behind the components' abstract graphics: bitmaps, GIF
// and JPEG pictures through QImage's readers, PCX through the components'
// own converter, metafiles (no reader here) kept byte for byte and shown as
// a placeholder, and the placeholder bitmap with its bracketed text.
// QelInstallGraphicFactory registers it at start-up.
#pragma once

#include <QImage>
#include <QByteArray>

#include <utility>

#include <memory>
#include <string>

#include "components/pictures/VlnGraphic.h"

// A picture as Qt holds it; the bytes it was loaded from stay, so that
// saving gives back what was loaded.
class TQelGraphic : public TVlnGraphic {
 public:
  // format: QImage's reader name ("BMP", "GIF", "JPG"), or empty for a
  // kind without a reader (shown as the placeholder of the text).
  TQelGraphic(QByteArray format, std::string placeholderText)
      : format_(std::move(format)), placeholderText_(std::move(placeholderText)) {}
  void LoadFromStream(ThvStream& stream) override;
  void SaveToStream(ThvStream& stream) override;
  bool Empty() const override { return image_.isNull(); }
  std::unique_ptr<TVlnGraphic> Clone() const override { return std::make_unique<TQelGraphic>(*this); }
  const QImage& Image() const { return image_; }
  void SetImage(const QImage& image) { image_ = image; }

 private:
  QByteArray format_;
  std::string placeholderText_;
  QByteArray bytes_;
  QImage image_;
};

// The 120 x 50 placeholder with the text drawn in it.
QImage QelPlaceholderImage(const std::string& text);

// Registers the factory for the components (once; later calls do nothing).
void QelInstallGraphicFactory();
