// Form units (1/240 inch, the unit of every position and size stored in a
// form) and screen pixels.  The scale is the screen's pixels per inch on each
// axis, taken once at start-up; conversions cut toward zero, as the stored
// forms were made with (8 units at 96 DPI are 3 pixels, 3 pixels are 7 units).
#pragma once

#include <cstdint>

// Sets the pixels per inch of both axes (values below 1 count as 96).
void QelSetFormUnitScale(int pixelsPerInchX, int pixelsPerInchY);
// Takes the scale from the primary screen's logical DPI.
void QelTakeFormUnitScaleFromScreen();
int QelFormUnitPixelsPerInchX();
int QelFormUnitPixelsPerInchY();

int QelMaskToPixelX(int value);
int QelMaskToPixelY(int value);
int QelPixelToMaskX(int pixels);
int QelPixelToMaskY(int pixels);
