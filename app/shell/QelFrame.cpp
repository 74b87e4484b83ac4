#include "app/shell/QelFrame.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/shell/QelHistory.h"
#include "app/ui/QelUpdateLock.h"
#include "app/shell/QelNetworkDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/QelFrameHost.h"
#include "app/forms/model/QelFormClass.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelApplication.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUrlOpener.h"
#include "components/database/VlnDatabase.h"
#include "language/scripting/VlnEasyScripting.h"
#include "platform/hvOSPath.h"
#include "platform/hvUserSettings.h"

namespace {

// The executable's folder and name as engine names.
std::string ExecutableFolder() {
  return hvEngineName(QCoreApplication::applicationDirPath().toStdString()) + "/";
}

std::string ExecutableBaseName() {
  return hvEngineName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
}

std::string FileNamePart(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string WithoutExtension(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

TQelFrame::TQelFrame(QWidget* parent) : TQelMdiFrame(parent) {
  BuildLayout();
  LockingTimeout = 20000;
  FormCreate();
  // Long operations (mode switches, opening many windows) hold painting of
  // the whole frame, not of the window they happen to start in.
  QelSetUpdateLockWindow(this);
  // Every message box and modal dialog passes the desktop layer's modal
  // helper: it keeps the frame's modal flag.
  previousModalHooks_ = SetQelModalHooks({[this] { ApplicationModalBegin(); }, [this] { ApplicationModalEnd(); }});
  modalHooksInstalled_ = true;
}

TQelFrame::~TQelFrame() {
  // Child windows still open (the application ending after a refused
  // close) go first, while what they refer to is still here: the scripting
  // host their objects are registered with, the project's database their
  // tables are open on.  Left to the workspace they would go after this
  // frame's members.  Neither they nor the workspace may call back into
  // the frame on the way: its derived part is gone already.
  disconnect(Workspace(), nullptr, this, nullptr);
  disconnect(frameTabs_, nullptr, this, nullptr);
  for (QWidget* child : Children())
    if (auto* window = qobject_cast<TQelStandardForm*>(child)) {
      disconnect(window, nullptr, this, nullptr);
      window->OnFrameActivate = nullptr;
      window->OnFrameClose = nullptr;
      window->OnFrameCloseQuery = nullptr;
      window->OnFrameDeactivate = nullptr;
      window->OnFrameDestroy = nullptr;
      window->OnFrameShow = nullptr;
    }
  for (QMdiSubWindow* sub : Workspace()->subWindowList()) delete sub;
  if (modalHooksInstalled_) SetQelModalHooks(previousModalHooks_);
  CloseProjectData();
  FormDestroy();
  if (exceptionHandlerInstalled_)
    if (TQelApplication* app = TQelApplication::Instance()) app->SetOnException(previousExceptionHandler_);
}

void TQelFrame::CreateProjectDatabase() {
  projectDb_ = std::make_unique<TVlnDatabase>();
  projectDb_->SetDatabaseName("ProjectDb");
  // The project's tables open with their stored password and, when that
  // does not fit, ask with the frame's own password dialog: the
  // application-wide table password prompt is not asked for them.
  projectDb_->OnPassword = [](TObject*, const std::string&, std::u16string&, bool& retry) { retry = false; };
}

void TQelFrame::BuildLayout() {
  setObjectName(QStringLiteral("QelFrame"));
  frameToolBar_ = addToolBar(QStringLiteral("FrameToolBar"));
  frameToolBar_->setObjectName(QStringLiteral("FrameToolBar"));
  debugToolBar_ = addToolBar(QStringLiteral("DebugToolBar"));
  debugToolBar_->setObjectName(QStringLiteral("DebugToolBar"));
  debugToolBar_->hide();

  QMdiArea* workspace = Workspace();
  takeCentralWidget();
  auto* centre = new QWidget(this);
  centre->setObjectName(QStringLiteral("FrameCentre"));
  auto* centreLayout = new QVBoxLayout(centre);
  centreLayout->setContentsMargins(0, 0, 0, 0);
  centreLayout->setSpacing(0);

  bottomSplitter_ = new QSplitter(Qt::Vertical, centre);
  bottomSplitter_->setObjectName(QStringLiteral("FrameBottomSplitter"));
  projectSplitter_ = new QSplitter(Qt::Horizontal, bottomSplitter_);
  projectSplitter_->setObjectName(QStringLiteral("FrameProjectSplitter"));
  projectTreePanel_ = new QWidget(projectSplitter_);
  projectTreePanel_->setObjectName(QStringLiteral("ProjectTreePanel"));
  auto* panelLayout = new QVBoxLayout(projectTreePanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* workspaceBox = new QWidget(projectSplitter_);
  workspaceBox->setObjectName(QStringLiteral("WorkspacePanel"));
  auto* workspaceLayout = new QVBoxLayout(workspaceBox);
  workspaceLayout->setContentsMargins(0, 0, 0, 0);
  workspaceLayout->setSpacing(0);
  workspace->setParent(workspaceBox);
  workspaceLayout->addWidget(workspace);
  frameTabs_ = new QTabBar(workspaceBox);
  frameTabs_->setObjectName(QStringLiteral("FrameTabControl"));
  frameTabs_->setShape(QTabBar::RoundedSouth);
  workspaceLayout->addWidget(frameTabs_);
  projectSplitter_->addWidget(projectTreePanel_);
  projectSplitter_->addWidget(workspaceBox);
  projectSplitter_->setStretchFactor(1, 1);

  bottomPanel_ = new QWidget(bottomSplitter_);
  bottomPanel_->setObjectName(QStringLiteral("FrameBottomPanel"));
  auto* bottomLayout = new QVBoxLayout(bottomPanel_);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  debuggerPages_ = new QTabWidget(bottomPanel_);
  debuggerPages_->setObjectName(QStringLiteral("DebuggerPageControl"));
  debuggerPages_->setTabPosition(QTabWidget::South);
  hintsEdit_ = new QPlainTextEdit(debuggerPages_);
  hintsEdit_->setObjectName(QStringLiteral("HintsEdit"));
  hintsEdit_->setReadOnly(true);
  debuggerPages_->addTab(hintsEdit_, QStringLiteral("Hinweise"));
  localVariables_ = new QTreeWidget(debuggerPages_);
  localVariables_->setObjectName(QStringLiteral("LocalVariablesListView"));
  localVariables_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Wert")});
  localVariables_->setRootIsDecorated(false);
  localVariables_->header()->resizeSection(0, 200);
  localVariables_->header()->resizeSection(1, 400);
  debuggerPages_->addTab(localVariables_, QStringLiteral("Lokale Variablen"));
  standardElementsPage_ = new QWidget(debuggerPages_);
  standardElementsPage_->setObjectName(QStringLiteral("StandardElementsPage"));
  debuggerPages_->addTab(standardElementsPage_, QStringLiteral("Standard-Elemente"));
  tableElementPage_ = new QWidget(debuggerPages_);
  tableElementPage_->setObjectName(QStringLiteral("TableElementPage"));
  debuggerPages_->addTab(tableElementPage_, QStringLiteral("Tabellen-Element"));
  bottomLayout->addWidget(debuggerPages_);
  bottomSplitter_->addWidget(projectSplitter_);
  bottomSplitter_->addWidget(bottomPanel_);
  // The workspace takes what the window gains; the bottom panel keeps its
  // height (a few lines of hints).
  bottomSplitter_->setStretchFactor(0, 1);
  bottomSplitter_->setStretchFactor(1, 0);
  bottomSplitter_->setSizes({1000, 120});
  centreLayout->addWidget(bottomSplitter_);
  setCentralWidget(centre);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("FrameStatusBar"));
  setStatusBar(statusBar_);

  noUserModeMenu_ = new QMenuBar(this);
  noUserModeMenu_->setObjectName(QStringLiteral("NoUserModeMenu"));
  userModeMenu_ = new QMenuBar(this);
  userModeMenu_->setObjectName(QStringLiteral("UserModeMenu"));
  userModeMenu_->hide();
  setMenuBar(noUserModeMenu_);

  alignAction_ = new QAction(QStringLiteral("Projektfenster rechts &anordnen"), this);
  alignAction_->setObjectName(QStringLiteral("ProjectPanelAlignAction"));
}

void TQelFrame::FormCreate() {
  // 1. The application's title.
  Step("Caption");
  setWindowTitle(QCoreApplication::applicationName());

  // 2. The application events (their behaviour belongs to the frame's
  // services and actions).
  Step("ApplicationEvents");
  if (TQelApplication* app = TQelApplication::Instance()) {
    previousExceptionHandler_ = app->SetOnException([this](const QString& m) { ApplicationException(m); });
    exceptionHandlerInstalled_ = true;
  }

  // 3. Help: HTML topics in the folder "help" beside the executable.
  Step("HelpFile");
  HelpFolder = ExecutableFolder() + "help/";

  // 4. No project.
  Step("NoProject");
  ProjectFileName.clear();
  ProjectFolder.clear();
  ProjectOpen = 0;

  // 5. The project database component.
  Step("ProjectDb");
  CreateProjectDatabase();

  // 6. Design mode, design allowed.
  Step("UserMode");
  UserMode = 0;
  NoDesign = 0;

  // 7. The project panel: left, hidden.
  Step("ProjectPanel");
  ProjectPanelAlign = 3;
  PlaceProjectPanel();
  projectTreePanel_->hide();

  // 8. The project window in the panel, without a project.
  Step("ProjectWindow");
  projectWindow_ = new TQelProjectWindow(projectTreePanel_);
  projectTreePanel_->layout()->addWidget(projectWindow_);
  ConnectProjectWindow();

  // 9. The history under the product's key (no project yet).
  Step("History");
  history_ = new TQelHistory(this, UserSettingsFileName(), GetRegistryKey());

  // 10. Cleared fields and the editors' fonts.
  Step("Fields");
  ClosingAll = 0;
  SetupFolder.clear();
  AdlInquiry = 0;
  LogLevel = 0;
  ConnectionName.clear();
  PrivateFolder.clear();
  EditorFontName = "Courier New";
  EditorFontSize = 10;
  EditorTabWidth = 2;
  JobFontName = "Courier New";
  JobFontSize = 12;
  OutputFileFormat = 0;
  OutputFileName.clear();

  // 11. The tabs of the bottom panel that show only while debugging or
  // designing.
  Step("Tabs");
  debuggerPages_->setTabVisible(debuggerPages_->indexOf(localVariables_), false);
  debuggerPages_->setTabVisible(debuggerPages_->indexOf(standardElementsPage_), false);

  // 12. The element palette: an empty panel until the form editor's
  // elements fill it.
  Step("ElementPalette");
  elementPalette_ = new QWidget(standardElementsPage_);
  elementPalette_->setObjectName(QStringLiteral("ElementPalette"));
  auto* paletteLayout = new QVBoxLayout(standardElementsPage_);
  paletteLayout->setContentsMargins(0, 0, 0, 0);
  paletteLayout->addWidget(elementPalette_);
  debuggerPages_->setTabVisible(debuggerPages_->indexOf(tableElementPage_), false);

  // 13. The table element palettes.
  Step("TableElementPalettes");
  tableElementPalettes_.clear();
  tableElementPalettesCreated_ = true;

  // 14. The scripting session.
  Step("Scripting");
  scripting_ = std::make_unique<TVlnEasyScripting>();
  scripting_->Name = "VlnEasyScripting";
  scripting_->DatabaseName = "ProjectDb";
  scripting_->DefaultFunctions = true;
  ConnectScriptingEvents();

  // 15. No saved bottom panel height; no modal dialog.
  Step("BottomPanel");
  BottomPanelTag = -1;
  ModalFlag = 0;

  // 16. The per-user settings.
  Step("ReadSettings");
  ReadSettings();
}

void TQelFrame::FormDestroy() {
  if (!tableElementPalettesCreated_) return;
  WriteSettings();
  tableElementPalettes_.clear();
  tableElementPalettesCreated_ = false;
}

void TQelFrame::ApplicationException(const QString& message) { QelShowError(this, message); }

std::string TQelFrame::GetUserDataFolder() const {
  const std::string config = hvUserConfigFolder();
  if (!config.empty()) return config + "Halvane/VorlaneDB Studio/";
  if (!ProjectFolder.empty()) {
    std::string folder = ProjectFolder;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
  }
  return ExecutableFolder();
}

std::string TQelFrame::GetUserDataFileName(const std::string& fileName, const std::string& extension) const {
  return GetUserDataFolder() + WithoutExtension(FileNamePart(fileName)) + extension;
}

std::string TQelFrame::GetRegistryKey() const {
  if (ProjectFileName.empty()) return "Software\\Halvane\\VorlaneDB Studio 4";
  return "Software\\Halvane\\" + WithoutExtension(FileNamePart(ProjectFileName));
}

std::string TQelFrame::GetSamplesFolder() const {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty())
    return hvEngineName((documents + QStringLiteral("/VorlaneDB Studio 4/Beispiele")).toStdString());
  return hvExpandFileName(ExecutableFolder() + "../Beispiele");
}

std::string TQelFrame::IniFileName() const { return GetUserDataFileName(ExecutableBaseName(), ".ini"); }

std::string TQelFrame::UserSettingsFileName() const { return GetUserDataFolder() + "registry.ini"; }

TQelNetworkDialog* TQelFrame::NetworkDialog() {
  if (!networkDialog_) networkDialog_ = new TQelNetworkDialog(this);
  return networkDialog_;
}

void TQelFrame::PlaceProjectPanel() {
  // The panel stands first (left) or last (right) in the splitter.
  projectSplitter_->insertWidget(ProjectPanelAlign == 4 ? 1 : 0, projectTreePanel_);
}

void TQelFrame::SetProjectPanelAlign(int align) {
  if (align != 3 && align != 4) return;
  ProjectPanelAlign = align;
  PlaceProjectPanel();
  alignAction_->setText(align == 3 ? QStringLiteral("Projektfenster rechts &anordnen")
                                   : QStringLiteral("Projektfenster links &anordnen"));
}

void TQelFrame::ShowProjectPanel(bool visible) {
  projectTreePanel_->setVisible(visible);
  if (projectWindow_) projectWindow_->setVisible(visible);
}

void TQelFrame::AddHint(const std::string& text) {
  if (text.empty()) return;
  // The memo counts a line break as two characters.
  std::vector<QString> lines;
  for (QTextBlock b = hintsEdit_->document()->begin(); b.isValid(); b = b.next()) lines.push_back(b.text());
  if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
  QString added = QelAnsiToQString(text);
  added.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& line : added.split(QLatin1Char('\n'))) lines.push_back(line.left(kHintsLimit));
  auto length = [&] {
    qsizetype n = 0;
    for (const QString& l : lines) n += l.size() + 2;
    return n - 2;
  };
  while (lines.size() > 1 && length() > kHintsLimit) lines.erase(lines.begin());
  QStringList kept;
  for (const QString& l : lines) kept << l;
  hintsEdit_->setPlainText(kept.join(QLatin1Char('\n')));
}

void TQelFrame::AddHintFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  AddHint(text);
}

int16_t TQelFrame::SetHostError(int32_t code, const std::u16string& text) {
  HostErrorCode = code;
  HostErrorText = text;
  return static_cast<int16_t>(-code);
}

bool TQelFrame::ShowHelpTopic(const std::string& context) {
  QString folder = QString::fromStdString(hvResolveNativePath(HelpFolder));
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  QString page = folder + QelAnsiToQString(context) + QStringLiteral(".html");
  if (context.empty() || context.find_first_of("/\\") != std::string::npos || !QFileInfo(page).isFile())
    page = folder + QStringLiteral("index.html");
  return QelOpenUrl(QUrl::fromLocalFile(page));
}
