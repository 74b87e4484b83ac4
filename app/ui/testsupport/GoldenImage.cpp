/*
 * Compares a picture with its stored PNG, or stores it when goldens are being updated. Both sides
 * are brought to the same 32-bit format, then checked for presence, size and pixels in that order.
 * A failed comparison saves the picture taken under golden-review and names the reason in the
 * assertion result.
 */
#include "app/ui/testsupport/GoldenImage.h"

#include "app/ui/testsupport/GoldenText.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>
#include <cstring>


namespace {

// A difference of exactly 32 still passes, since the comparison is strict.
constexpr int kChannelTolerance = 32;
constexpr double kPixelShare = 0.005;

QString GoldenPath(const std::string& name) { return QString::fromStdString(GoldenFolder() + "/" + name + ".png"); }

QString ReviewPath(const std::string& name) {
  const char* bin = std::getenv("VLN_TEST_BIN_DIR");
  // With the variable unset or empty, the folder is made under the current directory.
  QString folder = QString::fromUtf8(bin && *bin ? bin : ".") + "/golden-review";
  QDir().mkpath(folder);
  return folder + "/" + QString::fromStdString(name) + ".png";
}

bool Updating() {
  const char* v = std::getenv("VLN_UPDATE_GOLDENS");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace

QImage GrabWidget(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

::testing::AssertionResult MatchesGolden(const QImage& taken, const std::string& name) {
  const QImage actual = taken.convertToFormat(QImage::Format_RGB32);
  const QString path = GoldenPath(name);
  if (Updating()) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // For PNG a low quality number means stronger compression; no pixel changes.
    if (!actual.save(path, "PNG", 9))
      return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess();
  }
  QImage golden(path);
  // Null when the file is absent and also when it cannot be decoded.
  if (golden.isNull()) {
    actual.save(ReviewPath(name), "PNG");
    return ::testing::AssertionFailure() << "no golden " << path.toStdString() << " (make update-goldens)";
  }
  golden = golden.convertToFormat(QImage::Format_RGB32);
  // Must precede the pixel loop, which reads the golden by the actual picture's width and height.
  if (golden.size() != actual.size()) {
    actual.save(ReviewPath(name), "PNG");
    return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                         << ", golden " << golden.width() << "x" << golden.height();
  }
  int64_t differing = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const auto* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      // A pixel counts once, however many of its channels are off.
      if (std::abs(qRed(a[x]) - qRed(g[x])) > kChannelTolerance ||
          std::abs(qGreen(a[x]) - qGreen(g[x])) > kChannelTolerance ||
          std::abs(qBlue(a[x]) - qBlue(g[x])) > kChannelTolerance)
        ++differing;
    }
  }
  // Rounded down: 100x50 allows 25 pixels, while 10x10 gives 0.5 and so allows none.
  const int64_t allowed = static_cast<int64_t>(kPixelShare * actual.width() * actual.height());
  if (differing > allowed) {
    const QString review = ReviewPath(name);
    actual.save(review, "PNG");
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ (at most " << allowed
                                         << "); taken picture in " << review.toStdString();
  }
  return ::testing::AssertionSuccess();
}
