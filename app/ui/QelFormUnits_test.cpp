/*
 * Checks the scale and the four conversions, with different values per axis so that a mix-up of X
 * and Y shows.
 */
#include "app/ui/QelFormUnits.h"

#include <gtest/gtest.h>

namespace {

class QelFormUnitsTest : public ::testing::Test {
 protected:
  // The scale is global, so it is put back after each test for the ones that follow.
  void TearDown() override { QelTakeFormUnitScaleFromScreen(); }
};

}  // namespace

TEST_F(QelFormUnitsTest, ScaleComesFromTheScreen) {
  // Starts from values other than 96 to prove that the screen's scale replaces them.
  QelSetFormUnitScale(120, 144);
  QelTakeFormUnitScaleFromScreen();
  EXPECT_EQ(QelFormUnitPixelsPerInchX(), 96);
  EXPECT_EQ(QelFormUnitPixelsPerInchY(), 96);
}

TEST_F(QelFormUnitsTest, ConversionsCutTowardZero) {
  struct Case {
    int ppiX, ppiY;
    int value;
    int maskToPixelX, maskToPixelY, pixelToMaskX, pixelToMaskY;
  };
  const Case cases[] = {
      // The designer's grid step: 8 units are 3 pixels, 3 pixels are 7 units.
      {96, 96, 8, 3, 3, 20, 20},
      {96, 96, 3, 1, 1, 7, 7},
      {96, 96, 240, 96, 96, 600, 600},
      {96, 96, 0, 0, 0, 0, 0},
      {96, 96, -8, -3, -3, -20, -20},
      {96, 96, 32767, 13106, 13106, 81917, 81917},
      {120, 144, 300, 150, 180, 600, 500},
      {120, 144, 1, 0, 0, 2, 1},
      {0, -5, 240, 96, 96, 600, 600},  // no scale counts as 96
  };
  for (const Case& c : cases) {
    // At 120 and 144 pixels per inch, 300 units are 150 pixels across and 180 down.
    QelSetFormUnitScale(c.ppiX, c.ppiY);
    EXPECT_EQ(QelMaskToPixelX(c.value), c.maskToPixelX) << c.ppiX << " " << c.value;
    EXPECT_EQ(QelMaskToPixelY(c.value), c.maskToPixelY) << c.ppiY << " " << c.value;
    EXPECT_EQ(QelPixelToMaskX(c.value), c.pixelToMaskX) << c.ppiX << " " << c.value;
    EXPECT_EQ(QelPixelToMaskY(c.value), c.pixelToMaskY) << c.ppiY << " " << c.value;
  }
}
