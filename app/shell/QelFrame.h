// The main frame: the multiple-document window that owns the open project
// and everything around it.  This unit holds what the frame is made of (its
// fields and window layout), its set-up when created, where the per-user
// files live, the per-user INI file, the settings dialog, the project
// panel, the hint list and the host-error store.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/QelMdiFrame.h"

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TQelFormClassRegistrar;
class TQelFrameHost;
class TQelFrameMessenger;
class TQelHistory;
class TQelObjectModel;
class TQelProject;
class TQelProjectFamily;
class TQelTableComponent;
class TQelNetworkDialog;
class TQelProjectWindow;
class TVlnDatabase;
class TVlnEasyScripting;

class TQelFrame : public TQelMdiFrame {
  Q_OBJECT

 public:
  static constexpr int kHintsLimit = 2054;
  static constexpr int kDefaultPanelWidth = 217;

  explicit TQelFrame(QWidget* parent = nullptr);
  ~TQelFrame() override;

  // The set-up and tear-down of the frame; the constructor and destructor
  // run them.
  void FormCreate();
  void FormDestroy();

  std::string GetUserDataFolder() const;
  std::string GetUserDataFileName(const std::string& fileName, const std::string& extension) const;
  std::string GetRegistryKey() const;
  std::string GetSamplesFolder() const;
  // The INI file: the executable's name with ".ini" in the per-user folder.
  std::string IniFileName() const;
  // The per-user settings file that stands in for the registry.
  std::string UserSettingsFileName() const;

  void ReadSettings();
  void WriteSettings();
  void EditNetworkSettings();

  // 3 left, 4 right; other values change nothing.
  void SetProjectPanelAlign(int align);
  void ShowProjectPanel(bool visible);

  // Appends a line; when the list would pass its limit the oldest lines go
  // first, so the new line is always shown.
  void AddHint(const std::string& text);
  void AddHintFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Stores the last host error and returns the negated code.
  int16_t SetHostError(int32_t code, const std::u16string& text);

  // Opens the help topic of a context ("<context>.html", else "index.html"
  // in the help folder beside the executable).
  bool ShowHelpTopic(const std::string& context);

  // Opening and closing a project (QelFrameProject.cpp).  OpenProject
  // reports its failures in message boxes; false when no project is open
  // afterwards because of them.
  bool OpenProject(const std::string& fileName, const std::string& password, uint32_t key);
  // Runs the closing event and unloads the project; false when the project
  // stays open.
  bool CloseProject();
  void CloseProjectData();
  void ApplyUserModeLayout(uint8_t value);
  void BuildUserModeTableMenu(uint8_t value);
  void UpdateTitle(const std::string& name);
  void RefreshTitle();
  void ShowProjectInfo();
  // A table item of the user-mode table menu (tag: table position + 1).
  void ElementMenuItemClick(QAction* item);
  // Opens the data window of a table's form, or activates the one open.
  // The frame without data windows tells the user that it cannot; the
  // runtime's frame opens them.
  // `activateOpen` false opens a second window of a form that is open.
  virtual void OpenFormWindow(const std::string& tableName, const std::string& formName, bool activateOpen = true);
  void RunProjectEvent(const std::string& procedureName);
  // Reopens the windows of the per-user configuration file (in user mode
  // the data windows).  A file of another kind raises "Wrong cfg file
  // type.".
  void LoadConfiguration();
  // The compiled program beside the project file (".prg").
  std::string GetProgramFileName() const;
  TQelProject* Project() const { return project_.get(); }
  TQelObjectModel* ObjectModel() const { return objectModel_.get(); }
  const std::vector<std::unique_ptr<TQelTableComponent>>& OpenTables() const { return openTables_; }
  TQelTableComponent* FindOpenTable(const std::string& name) const;
  QMenuBar* UserModeMenu() const { return userModeMenu_; }
  // The six window-arrangement actions, hidden in single-window style.
  const std::vector<QAction*>& WindowArrangeActions() const { return arrangeActions_; }

  // The set-up steps in the order they ran (what each did is seen in the
  // frame's state; the order is the contract with the later parts).
  const std::vector<std::string>& CreationSteps() const { return creationSteps_; }

  // Parts of the window, by their design names.
  QToolBar* FrameToolBar() const { return frameToolBar_; }
  QToolBar* DebugToolBar() const { return debugToolBar_; }
  QWidget* ProjectTreePanel() const { return projectTreePanel_; }
  QSplitter* FrameProjectSplitter() const { return projectSplitter_; }
  QWidget* FrameBottomPanel() const { return bottomPanel_; }
  QTabWidget* DebuggerPageControl() const { return debuggerPages_; }
  QPlainTextEdit* HintsEdit() const { return hintsEdit_; }
  QTreeWidget* LocalVariablesListView() const { return localVariables_; }
  QWidget* ElementPalette() const { return elementPalette_; }
  QTabBar* FrameTabControl() const { return frameTabs_; }
  QStatusBar* FrameStatusBar() const { return statusBar_; }
  QAction* ProjectPanelAlignAction() const { return alignAction_; }
  TQelProjectWindow* ProjectWindow() const { return projectWindow_; }
  TQelHistory* History() const { return history_; }
  TVlnEasyScripting* Scripting() const { return scripting_.get(); }
  // The database component "ProjectDb" the project's tables and the
  // scripting session open through.
  TVlnDatabase* ProjectDb() const { return projectDb_.get(); }
  TQelNetworkDialog* NetworkDialog();

  // Fields of the frame (8-bit text is Windows-1252).
  std::string ProjectFileName;
  std::string ProjectFolder;
  uint8_t ProjectOpen = 0;
  uint8_t ClosingAll = 0;
  int32_t OutputFileFormat = 0;
  std::string OutputFileName;
  uint8_t ProgramCloseRequest = 0;
  uint8_t UserMode = 0;
  uint8_t NoDesign = 0;
  std::string SetupFolder;
  uint8_t AdlInquiry = 0;
  int32_t LogLevel = 0;
  std::string ConnectionName;
  std::string PrivateFolder;
  int32_t LockingTimeout = 0;
  std::string EditorFontName;
  int32_t EditorFontSize = 0;
  int32_t EditorTabWidth = 0;
  std::string JobFontName;
  int32_t JobFontSize = 0;
  uint8_t Debugging = 0;
  uint8_t CloseRequest = 0;
  int32_t HostErrorCode = 0;
  std::u16string HostErrorText;
  uint8_t ModalFlag = 0;
  int ProjectPanelAlign = 3;  // 3 left, 4 right
  int ProjectPanelWidth = 220;
  // The bottom panel's saved height; -1 while none was saved.
  int BottomPanelTag = 0;
  std::string HelpFolder;

 protected:
  // Creates the project database component "ProjectDb".  Its password
  // event comes with opening projects.
  virtual void CreateProjectDatabase();
  // The frame's handler of exceptions that reach the event loop.
  virtual void ApplicationException(const QString& message);
  // The table component of a project table (not yet open).
  virtual std::unique_ptr<TQelTableComponent> CreateTableComponent(TQelProjectFamily& family);
  // Opens a table component with the project's rights and password (asking
  // for one that does not fit); false after a failure, which was shown.
  bool OpenProjectTable(TQelTableComponent& table, TQelProjectFamily& family, bool keepReadOnly);
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void Step(const char* name) { creationSteps_.push_back(name); }
  void PlaceProjectPanel();
  void BuildUserModeMenus();
  bool AskMasterPassword();
  bool CheckAdministratorPassword();

  std::vector<std::string> creationSteps_;
  QToolBar* frameToolBar_ = nullptr;
  QToolBar* debugToolBar_ = nullptr;
  QWidget* projectTreePanel_ = nullptr;
  QSplitter* projectSplitter_ = nullptr;
  QSplitter* bottomSplitter_ = nullptr;
  QWidget* bottomPanel_ = nullptr;
  QTabWidget* debuggerPages_ = nullptr;
  QPlainTextEdit* hintsEdit_ = nullptr;
  QTreeWidget* localVariables_ = nullptr;
  QWidget* standardElementsPage_ = nullptr;
  QWidget* tableElementPage_ = nullptr;
  QWidget* elementPalette_ = nullptr;
  QTabBar* frameTabs_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QMenuBar* noUserModeMenu_ = nullptr;
  QMenuBar* userModeMenu_ = nullptr;
  QAction* alignAction_ = nullptr;
  TQelProjectWindow* projectWindow_ = nullptr;
  TQelHistory* history_ = nullptr;
  std::vector<QWidget*> tableElementPalettes_;
  bool tableElementPalettesCreated_ = false;
  std::unique_ptr<TVlnDatabase> projectDb_;
  std::unique_ptr<TVlnEasyScripting> scripting_;
  TQelNetworkDialog* networkDialog_ = nullptr;
  std::unique_ptr<TQelProject> project_;
  std::vector<std::unique_ptr<TQelTableComponent>> openTables_;
  std::unique_ptr<TQelFrameHost> host_;
  std::unique_ptr<TQelFrameMessenger> messenger_;
  std::unique_ptr<TQelFormClassRegistrar> formClasses_;
  std::unique_ptr<TQelObjectModel> objectModel_;
  QMenu* tableMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  std::vector<QAction*> arrangeActions_;
  std::function<void(const QString&)> previousExceptionHandler_;
  bool exceptionHandlerInstalled_ = false;
};
