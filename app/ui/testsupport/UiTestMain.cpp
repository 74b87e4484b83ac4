// The window tests' main: one application object for the whole run, in the
// fixed look the goldens were taken in.  The environment (offscreen platform,
// DPI, fonts) comes from the test's CTest properties; a run started by hand
// gets the same defaults here, before Qt reads them.
#include <gtest/gtest.h>



#include "app/ui/QelApplication.h"
#include "app/ui/testsupport/UiTestEnvironment.h"

int main(int argc, char** argv) {
  PrepareUiTestEnvironment();
  TQelApplication app(argc, argv);
  ApplyUiTestLook(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
