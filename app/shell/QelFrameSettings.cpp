// The frame's per-user INI file and the settings dialog.
//
// Section  Key                 Default            Use
// Start    Position            form's placement   left,top,width,height (written in normal state only)
// Start    WindowState         1                  1 maximises the frame
// Start    ProjectPanelAlign   left               "right" (exactly) puts the project panel right;
//                                                 the misspelt old key ProjectPanalAlign is migrated
// Start    ProjectPanelWidth   220
// Start    InspectorHeight     240                the project window's inspector
// Jobs     Font                Courier New, 12    name, size
// Editor   Font                Courier New, 10
// Editor   TabWidth            2
// Memos    Font                Arial, 10          the process-wide memo font
// Debug    LogLevel            0
// Network  ConnectionName      (empty)
// Network  PrivateDir          (empty)
// User     SetupFolder         (empty)
// User     AdlInquiry          0
// User     LockingTimeout      20000
#include <QCheckBox>
#include <QLineEdit>

#include "app/shell/QelFrame.h"
#include "app/shell/QelNetworkDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMemoFont.h"
#include "app/ui/QelMessageBox.h"
#include "platform/hvIniFile.h"

namespace {

// "name,size": the text before the first comma is the name; the rest is the
// size when it is an integer, else the default size.
void ReadFont(const ThvIniFile& ini, const char* section, const std::string& defaultValue, int defaultSize,
              std::string& name, int32_t& size) {
  const std::string value = ini.ReadString(section, "Font", defaultValue);
  const size_t comma = value.find(',');
  name = value.substr(0, comma);
  int32_t parsed;
  size = comma != std::string::npos && hvTextToInt32(value.substr(comma + 1), parsed) ? parsed : defaultSize;
}

std::string FontValue(const std::string& name, int32_t size) { return name + "," + std::to_string(size); }

// Position: up to four integers separated by commas (blanks before each
// skipped).  Each part sets left, top, width, height in turn; a missing
// part, or the first one that is no integer, leaves it and the rest as
// they are.
void ReadPosition(const std::string& value, QRect& placement) {
  int32_t parts[4] = {placement.x(), placement.y(), placement.width(), placement.height()};
  size_t start = 0;
  for (int i = 0; i < 4 && start <= value.size(); ++i) {
    const size_t comma = value.find(',', start);
    const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!hvTextToInt32(part, parts[i])) break;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  placement = QRect(parts[0], parts[1], parts[2], parts[3]);
}

}  // namespace

void TQelFrame::ReadSettings() {
  ThvIniFile ini(IniFileName());

  if (ini.ValueExists("Start", "Position")) {
    QRect placement = geometry();
    ReadPosition(ini.ReadString("Start", "Position", ""), placement);
    setGeometry(placement);
  }
  if (ini.ReadBool("Start", "WindowState", true))
    setWindowState(windowState() | Qt::WindowMaximized);
  else
    setWindowState(windowState() & ~Qt::WindowMaximized);

  if (ini.ValueExists("Start", "ProjectPanelAlign")) {
    SetProjectPanelAlign(ini.ReadString("Start", "ProjectPanelAlign", "") == "right" ? 4 : 3);
  } else if (ini.ReadString("Start", "ProjectPanalAlign", "") == "right") {
    // The older, misspelt key: taken over once and dropped.
    SetProjectPanelAlign(4);
    ini.DeleteKey("Start", "ProjectPanalAlign");
    ini.UpdateFile();
  } else {
    SetProjectPanelAlign(3);
  }
  ProjectPanelWidth = ini.ReadInteger("Start", "ProjectPanelWidth", 220);
  projectTreePanel_->resize(ProjectPanelWidth, projectTreePanel_->height());
  if (ProjectWindow())
    ProjectWindow()->SetInspectorHeight(
        ini.ReadInteger("Start", "InspectorHeight", TQelProjectWindow::kDefaultInspectorHeight));

  ReadFont(ini, "Jobs", "Courier New, 12", 12, JobFontName, JobFontSize);
  ReadFont(ini, "Editor", "Courier New, 10", 10, EditorFontName, EditorFontSize);
  EditorTabWidth = ini.ReadInteger("Editor", "TabWidth", 2);
  int32_t memoSize = 10;
  ReadFont(ini, "Memos", "Arial, 10", 10, QelMemoFontName, memoSize);
  QelMemoFontSize = memoSize;

  LogLevel = ini.ReadInteger("Debug", "LogLevel", 0);
  ConnectionName = ini.ReadString("Network", "ConnectionName", "");
  PrivateFolder = ini.ReadString("Network", "PrivateDir", "");
  SetupFolder = ini.ReadString("User", "SetupFolder", "");
  AdlInquiry = ini.ReadBool("User", "AdlInquiry", false) ? 1 : 0;
  LockingTimeout = ini.ReadInteger("User", "LockingTimeout", 20000);
}

void TQelFrame::WriteSettings() {
  ThvIniFile ini(IniFileName());
  const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  if (normal) {
    const QRect g = geometry();
    ini.WriteString("Start", "Position",
                    std::to_string(g.x()) + "," + std::to_string(g.y()) + "," + std::to_string(g.width()) + "," +
                        std::to_string(g.height()));
  }
  ini.WriteBool("Start", "WindowState", windowState() & Qt::WindowMaximized);
  ini.WriteString("Start", "ProjectPanelAlign", ProjectPanelAlign == 4 ? "right" : "left");
  ini.WriteInteger("Start", "ProjectPanelWidth", ProjectPanelWidth);
  if (ProjectWindow()) ini.WriteInteger("Start", "InspectorHeight", ProjectWindow()->InspectorHeight());
  ini.WriteString("Jobs", "Font", FontValue(JobFontName, JobFontSize));
  ini.WriteString("Editor", "Font", FontValue(EditorFontName, EditorFontSize));
  ini.WriteInteger("Editor", "TabWidth", EditorTabWidth);
  ini.WriteString("Memos", "Font", FontValue(QelMemoFontName, QelMemoFontSize));
  ini.WriteInteger("Debug", "LogLevel", LogLevel);
  ini.WriteString("Network", "ConnectionName", ConnectionName);
  ini.WriteString("Network", "PrivateDir", PrivateFolder);
  ini.WriteString("User", "SetupFolder", SetupFolder);
  ini.WriteBool("User", "AdlInquiry", AdlInquiry != 0);
  ini.WriteInteger("User", "LockingTimeout", LockingTimeout);
  // Settings that cannot be written are lost for the next start; the
  // frame closes all the same.
  ini.UpdateFile();
}

void TQelFrame::EditNetworkSettings() {
  TQelNetworkDialog* dialog = NetworkDialog();
  dialog->setWindowTitle(QStringLiteral("Anwender und Netzwerk Einstellungen"));
  dialog->EditStationName()->setText(QelAnsiToQString(ConnectionName));
  dialog->EditPrivDir()->setText(QelAnsiToQString(PrivateFolder));
  dialog->EditInstallDir()->setText(QelAnsiToQString(SetupFolder));
  dialog->CheckBoxAdlInquiry()->setChecked(AdlInquiry != 0);
  dialog->SetLogLevel(LogLevel);
  if (QelExecDialog(*dialog) != QDialog::Accepted) return;
  ConnectionName = QelQStringToAnsi(dialog->EditStationName()->text());
  PrivateFolder = QelQStringToAnsi(dialog->EditPrivDir()->text());
  SetupFolder = QelQStringToAnsi(dialog->EditInstallDir()->text());
  AdlInquiry = dialog->CheckBoxAdlInquiry()->isChecked() ? 1 : 0;
  LogLevel = dialog->GetLogLevel();
  if (ProjectWindow()) ProjectWindow()->SetModified(true);
  QelMessageBox(this, QStringLiteral("Die Änderung wird erst beim nächsten Öffnen des Projekts wirksam."),
                QStringLiteral("Information"), mbOK, miInformation);
}
