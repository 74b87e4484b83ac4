// Switching between design mode and the two user-mode styles: every window
// closes (a refusal stops the switch), the layout of the new mode is
// applied, the windows of the configuration file come back, and a user
// mode runs the project's start event again.
#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelStandardForm.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUpdateLock.h"

void TQelFrame::SetUserMode(uint8_t value) {
  AllowDataWindowsToClose();
  if (UserMode == 0) SaveWindowConfiguration();
  if (!CloseAllWindows()) return;
  UserMode = value;
  {
    TQelUpdateLock lock;
    ApplyUserModeLayout(value);
    if (ProjectOpen != 0) LoadConfiguration();
  }
  if (value != 0) RunProjectEvent("OnOpenProject");
  UpdateActions();
}

void TQelFrame::ShowTableMenu(bool visible) {
  if (tableMenu_ == nullptr) return;
  tableMenu_->menuAction()->setVisible(visible);
  helpMenu_->menuAction()->setVisible(visible);
  if (visible) tableMenu_->setTitle(QStringLiteral("&Tabelle"));
}

void TQelFrame::SaveWindowConfiguration() {
  if (ProjectOpen == 0 || ProjectFileName.empty()) return;
  TQelUIConfiguration& config = WindowConfiguration();
  for (QWidget* child : Children()) {
    auto* window = qobject_cast<TQelStandardForm*>(child);
    // A window closed just now still stands in the workspace until its
    // sub-window goes; its entry already says it is closed.
    if (window == nullptr || window->WindowKind == 10 || window->IsClosing()) continue;
    TQelFormConfiguration* entry = config.Find(window->ElementName, window->WindowKind, window->EditorFlag);
    if (entry == nullptr) {
      std::unique_ptr<TQelFormConfiguration> made = window->CreateConfiguration();
      entry = made.get();
      config.MoveToFront(std::move(made));
    }
    window->SaveConfiguration(*entry, 1);
    entry->EditorFlag = window->EditorFlag;
  }
  try {
    std::filesystem::create_directories(GetUserDataFolder());
    TQelConfigurationFile::Save(GetUserDataFileName(ProjectFileName, ".cfg"), config);
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
  }
}
