// The picture chooser's preview; see QelPicturePreview.h.
#include "app/shell/QelPicturePreview.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <exception>
#include <memory>

#include "components/pictures/PCXBitmap.h"
#include "foundation/hvMemoryStream.h"

namespace {

// Side of the square label in pixels; the picture gets the contents rectangle inside the frame.
constexpr int kPreviewSide = 160;
// A preview reads the whole file: anything larger is no picture anyone
// chooses for a form, and reading it would stall the dialog.
constexpr qint64 kLargestPreviewFile = 64 * 1024 * 1024;

// Converts a PCX file to a BMP in memory and lets Qt decode that. The size limit is checked before
// reading, which also keeps the casts to 32-bit sizes in range.
QImage PcxImage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestPreviewFile) return QImage();
  const QByteArray bytes = file.readAll();
  ThvMemoryStream pcx;
  pcx.Write(bytes.constData(), static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end; the converter is to start at the first byte.
  pcx.Seek(0, TSeekOrigin::soBeginning);
  try {
    const std::unique_ptr<ThvMemoryStream> bmp = VlnConvertPcxToBmp(pcx);
    if (!bmp) return QImage();
    return QImage::fromData(reinterpret_cast<const uchar*>(bmp->Memory()), static_cast<int>(bmp->GetSize()), "BMP");
  } catch (const std::exception&) {
    // A damaged picture has no preview; choosing it is still the user's
    // call.
    return QImage();
  }
}

}  // namespace

QImage QelPreviewImage(const QString& path) {
  const QFileInfo info(path);
  // A directory or a missing path gives a null image too, which empties the preview.
  if (!info.isFile() || info.size() > kLargestPreviewFile) return QImage();
  if (info.suffix().compare(QStringLiteral("pcx"), Qt::CaseInsensitive) == 0) return PcxImage(path);
  QImageReader reader(path);
  // The content decides the format, so a JPEG named .bmp is still shown; only PCX is chosen by its
  // suffix.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

QLabel* QelAddPicturePreview(QFileDialog& dialog) {
  auto* preview = new QLabel(&dialog);
  preview->setObjectName(QStringLiteral("PicturePreview"));
  preview->setFixedSize(kPreviewSide, kPreviewSide);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameShape(QFrame::StyledPanel);
  // The label goes into a new column right of the existing ones, spanning all rows.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  // With the label as context, the connection ends when the label is destroyed, so the captured
  // pointer is not used after that.
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
    const QImage image = QelPreviewImage(path);
    if (image.isNull()) {
      preview->clear();
      return;
    }
    // Bounding first keeps small pictures at their own size. In a room of 150 x 150, a picture of
    // 800 x 400 is bounded to 150 x 150 and then scaled to 150 x 75.
    const QSize fit = image.size().boundedTo(preview->contentsRect().size());
    preview->setPixmap(
        QPixmap::fromImage(image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  });
  return preview;
}
