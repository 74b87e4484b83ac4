// The window tests' main: one application object for the whole run, in the
// fixed look the goldens were taken in.  The environment (offscreen platform,
// DPI, fonts) comes from the test's CTest properties; a run started by hand
// gets the same defaults here, before Qt reads them.
#include <gtest/gtest.h>

#include <QDialog>

#include "app/ui/QelApplication.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/UiTestEnvironment.h"

int main(int argc, char** argv) {
  PrepareUiTestEnvironment();
  TQelApplication app(argc, argv);
  ApplyUiTestLook(app);
  ::testing::InitGoogleTest(&argc, argv);
  // A box or dialog that a test did not expect fails it instead of waiting
  // for a person who never comes.
  SetQelMessageAnswerer([](const TQelMessageRequest& request) {
    ADD_FAILURE() << "unexpected message box \"" << request.caption.toStdString() << "\": "
                  << request.text.toStdString();
    return static_cast<int>(idCancel);
  });
  SetQelDialogAnswerer([](QDialog& dialog) {
    ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
  });
  return RUN_ALL_TESTS();
}
