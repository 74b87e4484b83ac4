/*
 * Gives window tests the same platform, scaling, fonts and style on each machine.
 * PrepareUiTestEnvironment has to run before the QApplication is built, because Qt reads these
 * variables while starting; ApplyUiTestLook needs the finished application.
 */
#include "app/ui/testsupport/UiTestEnvironment.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <string>

// The design environment names the folder at its build; the test programs
// find it in the source tree.
#ifndef VLN_UI_SOURCE_TESTDATA
#include "foundation/testsupport/SourceTree.h"
#endif

namespace {

void SetDefault(const char* name, const std::string& value) {
  // A variable that is already set wins, so a run can choose another platform from outside.
  setenv(name, value.c_str(), /*overwrite=*/0);
}

}  // namespace

const char* UiTestDataFolder() {
  const char* folder = std::getenv("VLN_UI_TESTDATA");
  if (folder && *folder) return folder;
#ifdef VLN_UI_SOURCE_TESTDATA
  return VLN_UI_SOURCE_TESTDATA;
#else
  // Static, so the returned pointer stays valid after the call.
  static const std::string fromSource = (SourceRoot() / "app/ui/testdata").string();
  return fromSource.c_str();
#endif
}

void PrepareUiTestEnvironment() {
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("QT_ENABLE_HIGHDPI_SCALING", "0");
  SetDefault("QT_SCALE_FACTOR", "1");
  SetDefault("QT_FONT_DPI", "96");
  SetDefault("FONTCONFIG_FILE", std::string(UiTestDataFolder()) + "/fonts.conf");
}

void ApplyUiTestLook(QApplication& app) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont("Arial", 9));
  // Effects are off so that a grab cannot catch a popup halfway through its animation.
  app.setEffectEnabled(Qt::UI_AnimateCombo, false);
  app.setEffectEnabled(Qt::UI_AnimateTooltip, false);
  app.setEffectEnabled(Qt::UI_FadeMenu, false);
  app.setEffectEnabled(Qt::UI_AnimateMenu, false);
}
