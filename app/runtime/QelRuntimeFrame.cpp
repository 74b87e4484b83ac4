/*
 * Brings a bound project up in stages: the constructor shows the splash and keeps the frame
 * hidden, and Startup checks the block, opens the project and only then shows the frame. Both
 * early exits return false before the frame is shown.
 */
#include "app/runtime/QelRuntimeFrame.h"

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <utility>

#include "app/runtime/QelSplashScreen.h"
#include "app/ui/QelMessageBox.h"

TQelRuntimeFrame::TQelRuntimeFrame(TQelBoundBlock block, QWidget* parent) : TQelDataWindowFrame(parent), block_(std::move(block)) {
  ShowSplashScreen(QCoreApplication::applicationDirPath());
  hide();
}

TQelRuntimeFrame::~TQelRuntimeFrame() = default;

void TQelRuntimeFrame::ShowSplashScreen(const QString& folder) { splash_ = QelShowSplashScreen(folder); }

bool TQelRuntimeFrame::Startup() {
  CreateLongLivedDialogs();
  OpenDdeServer();
  const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/" + block_.ProjectFileName;
  // Values above 2 name no user mode: refused like 0 and below.
  if (!std::filesystem::is_regular_file(path) || block_.UserMode <= 0 || block_.UserMode > 2) {
    // The splash stays on top of other windows, so it has to go before the message box appears.
    splash_.reset();
    QelMessageBox(this, QStringLiteral("VorlaneDB Studio Runtime kann nicht ausgeführt werden."),
                  QStringLiteral("Fehler"), mbOK);
    return false;
  }
  UserMode = static_cast<uint8_t>(block_.UserMode & 0xFF);
  NoDesign = 1;
  OpenProject(path, block_.Password, block_.Key);
  // The block's password is not kept past the opening.
  block_.Password.assign(block_.Password.size(), '\0');
  block_.Password.clear();
  splash_.reset();
  // Opening the project can itself ask for the program's end; then the frame is not shown and
  // "OnOpenProject" does not run.
  if (ProgramCloseRequest != 0) return false;
  show();
  RunProjectEvent("OnOpenProject");
  return true;
}
