// The fixed surroundings of the window tests.
#pragma once

class QApplication;

// Sets the variables a window test needs when the caller has not set them
// (a test executable started by hand rather than by CTest).  Must run before
// the application object is made.
void PrepareUiTestEnvironment();

// Pins the style and the application font so that pictures do not depend on
// the machine's desktop settings.
void ApplyUiTestLook(QApplication& app);

// The layer's test data folder (VLN_UI_TESTDATA, else beside the sources).
const char* UiTestDataFolder();
