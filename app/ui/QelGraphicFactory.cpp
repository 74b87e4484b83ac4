// The Qt graphic factory (see QelGraphicFactory.h).
#include "app/ui/QelGraphicFactory.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

#include <map>

#include "components/pictures/PCXBitmap.h"

namespace {

// Holds what a kind of picture needs, so that each Create() gives a new, empty graphic of it.
class QtGraphicClass : public TVlnGraphicClass {
 public:
  QtGraphicClass(QByteArray format, std::string placeholder)
      : format_(std::move(format)), placeholder_(std::move(placeholder)) {}
  std::unique_ptr<TVlnGraphic> Create() const override {
    return std::make_unique<TQelGraphic>(format_, placeholder_);
  }

 private:
  QByteArray format_;
  std::string placeholder_;
};

class QtGraphicFactory : public TVlnGraphicFactory {
 public:
  QtGraphicFactory() {
    classes_.emplace(kGraphicBitmap, QtGraphicClass("BMP", ""));
    classes_.emplace(kGraphicGif, QtGraphicClass("GIF", ""));
    classes_.emplace(kGraphicJpeg, QtGraphicClass("JPG", ""));
    // An empty format marks a kind without a reader: loading then keeps the bytes and draws this
    // text.
    classes_.emplace(kGraphicMetafile, QtGraphicClass("", "[Windows Meta File kann nicht dargestellt werden]"));
  }
  const TVlnGraphicClass* ClassByName(const std::string& name) override {
    // PCX has its own class outside the map, so it is answered first.
    if (name == kGraphicPcx) return &VlnPcxGraphicClass();
    const auto found = classes_.find(name);
    // The pointer goes into the map and stays valid as long as the factory, because entries are
    // added only in the constructor.
    return found == classes_.end() ? nullptr : &found->second;
  }
  std::unique_ptr<TVlnGraphic> CreatePlaceholder(const std::string& text) override {
    auto graphic = std::make_unique<TQelGraphic>(QByteArray(), text);
    // The image is set directly and no bytes are stored, so saving such a placeholder writes
    // nothing.
    graphic->SetImage(QelPlaceholderImage(text));
    return graphic;
  }

 private:
  std::map<std::string, QtGraphicClass> classes_;
};

}  // namespace

QImage QelPlaceholderImage(const std::string& text) {
  QImage image(120, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawText(QRect(5, 5, 110, 40), Qt::TextWordWrap, QString::fromStdString(text));
  return image;
}

void TQelGraphic::LoadFromStream(ThvStream& stream) {
  // Takes everything from the current position to the end; at the end itself the size is 0 and
  // nothing is read.
  const int64_t size = stream.GetSize() - stream.GetPosition();
  bytes_ = QByteArray(static_cast<qsizetype>(std::max<int64_t>(size, 0)), '\0');
  if (size > 0) stream.ReadBuffer(bytes_.data(), static_cast<int32_t>(size));
  // Checked after reading, so that the bytes of an undrawable picture are still there for saving.
  if (format_.isEmpty()) {
    image_ = QelPlaceholderImage(placeholderText_);
    return;
  }
  QImage image;
  if (!image.loadFromData(bytes_, format_.constData()))
    throw EStreamError(std::string("Ungültiges Bild (") + format_.constData() + ")");
  image_ = image;
}

void TQelGraphic::SaveToStream(ThvStream& stream) {
  if (!bytes_.isEmpty()) stream.WriteBuffer(bytes_.constData(), static_cast<int32_t>(bytes_.size()));
}

void QelInstallGraphicFactory() {
  // The static object lives until the program ends, so the registered pointer stays valid; later
  // calls pass the same one again.
  static QtGraphicFactory factory;
  VlnSetGraphicFactory(&factory);
}
