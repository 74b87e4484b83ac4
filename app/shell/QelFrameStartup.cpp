// The design environment's start-up: the project named on the command line
// opens in design mode, or in user mode without design for "/P" (multiple
// windows) and "/p" (single window).
#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "app/forms/tools/QelWaitDialog.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelHistory.h"
#include "platform/hvOSPath.h"

void TQelFrame::CreateLongLivedDialogs() {
  new TQelWaitDialog(this);  // the application's wait message, kept with the frame
  ProjectSearchDialog();
  ExpressionDialog();
}

void TQelFrame::FillHistoryMenu() {
  History()->FillMenu(recentMenu_, [this](int index) { HistoryMenuItemClick(index); });
}

void TQelFrame::HistoryMenuItemClick(int index) {
  if (index < 0 || static_cast<size_t>(index) >= History()->Entries().size()) return;
  // The entry's path, whatever its text holds.
  const std::string path = History()->Entries()[static_cast<size_t>(index)];
  if (CloseProject()) OpenProject(path, std::string(), 0);
  UpdateActions();
}

void TQelFrame::Startup(const std::vector<std::string>& arguments) {
  CreateLongLivedDialogs();
  OpenDdeServer();
  BuildDesignMenus();
  if (ProjectFileName.empty() && !arguments.empty()) {
    // The long, absolute form of the name as it stands on disk.
    QFileInfo info(QString::fromStdString(arguments[0]));
    const std::string file = info.exists() ? info.canonicalFilePath().toStdString() : arguments[0];
    if (arguments.size() > 1) {
      if (arguments[1] == "/P") {
        UserMode = 2;
        NoDesign = 1;
      } else if (arguments[1] == "/p") {
        UserMode = 1;
        NoDesign = 1;
      } else {
        UserMode = 0;
        NoDesign = 0;
      }
    }
    OpenProject(file, std::string(), 0);
    if (ProjectOpen != 0 && UserMode != 0) RunProjectEvent("OnOpenProject");
  }
  if (ProjectFileName.empty()) {
    UserMode = 0;
    NoDesign = 0;
    ApplyUserModeLayout(0);
  }
  if (UserMode == 0) {
    FillHistoryMenu();
    ShowProjectPanel(true);
  }
  UpdateActions();
  show();
}
