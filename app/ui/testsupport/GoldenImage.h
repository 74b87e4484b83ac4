// Screenshots compared with golden PNG files under the testing layer's
// testdata/goldens folder.
//
// Two pictures match when they have the same size and at most 0.5 % of the
// pixels differ by more than 32 in a colour channel: anti-aliased edges may
// move a little between FreeType versions, a moved or missing control does
// not pass.  With VLN_UPDATE_GOLDENS=1 in the environment (make
// update-goldens) the picture is written as the new golden instead.  A
// mismatch leaves the picture taken beside the build for review.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <string>

class QWidget;

// The widget as it is drawn, without window decorations, in 32-bit RGB.
QImage GrabWidget(QWidget* widget);

// name: file name without ".png", e.g. "InputDialog".
::testing::AssertionResult MatchesGolden(const QImage& actual, const std::string& name);
