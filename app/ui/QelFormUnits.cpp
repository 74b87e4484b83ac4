/*
 * Converts between form units and pixels with one process-wide scale per axis. The scale starts at
 * 96 and is replaced by the setters, so values converted before and after a change do not match.
 */
#include "app/ui/QelFormUnits.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr int kUnitsPerInch = 240;
int gPpiX = 96;
int gPpiY = 96;

// Products of 16-bit form values and a DPI fit easily; 64 bits keep a
// caller's larger pixel counts exact too.
int Scale(int value, int numerator, int denominator) {
  // Multiplying comes first: 8 * 96 / 240 is 3, whereas 8 / 240 would already be 0.
  return static_cast<int>(static_cast<int64_t>(value) * numerator / denominator);
}

}  // namespace

void QelSetFormUnitScale(int pixelsPerInchX, int pixelsPerInchY) {
  gPpiX = pixelsPerInchX >= 1 ? pixelsPerInchX : 96;
  gPpiY = pixelsPerInchY >= 1 ? pixelsPerInchY : 96;
}

void QelTakeFormUnitScaleFromScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the scale stays as it was.
  if (!screen) return;
  QelSetFormUnitScale(static_cast<int>(std::lround(screen->logicalDotsPerInchX())),
                      static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
}

int QelFormUnitPixelsPerInchX() { return gPpiX; }
int QelFormUnitPixelsPerInchY() { return gPpiY; }

int QelMaskToPixelX(int value) { return Scale(value, gPpiX, kUnitsPerInch); }
int QelMaskToPixelY(int value) { return Scale(value, gPpiY, kUnitsPerInch); }
int QelPixelToMaskX(int pixels) { return Scale(pixels, kUnitsPerInch, gPpiX); }
int QelPixelToMaskY(int pixels) { return Scale(pixels, kUnitsPerInch, gPpiY); }
