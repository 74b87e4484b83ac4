// Text dumps compared with golden files <name>.txt under the layer's
// testdata/goldens; VLN_UPDATE_GOLDENS=1 writes them anew (reviewed like code).
#pragma once

#include <gtest/gtest.h>

#include <string>

::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name);

// The layer's goldens folder: VLN_GOLDEN_DIR, which CTest sets for each
// layer's tests (set it by hand to run a test program directly).
std::string GoldenFolder();
