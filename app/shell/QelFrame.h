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

#include "app/shell/QelStandardForm.h"
#include "app/ui/QelMdiFrame.h"
#include "app/ui/QelMessageBox.h"

class QMdiSubWindow;

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QObject;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TComponent;
class TQelDdeService;
class TQelExpressionDialog;
class TQelFormClassRegistrar;
class TQelFrameHost;
class TQelFrameMessenger;
class TQelHistory;
class TQelObjectModel;
class TQelProject;
class TQelProjectFamily;
class TQelTableComponent;
class TQelNetworkDialog;
class TQelProjectSearchDialog;
class TQelProjectWindow;
class TQelStandardForm;
class TQelUIConfiguration;
class TVlnDatabase;
class TVlnEasyScripting;
class TVlnEasyModule;
class ThvRenderer;
class TQelProjectElement;
class TQelProjectForm;
class TQelProjectJob;
class TQelProjectReport;
class IQelReportRuns;
class TQelProjectModule;
class TQelStandardForm;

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
  // A write-protected table file of the opening project: asks whether to
  // clear the protection ("Ja", "Nein", "Ja alle", "Nein alle"; after an
  // answer for all, `ask` is cleared and `remove` holds it), and clears it
  // from the table's own files only (QelTableOwnFiles).  True when the
  // table stays write-protected; false when the file is missing or
  // writable.
  bool ClearReadOnlyAttribute(const std::string& tableFile, bool& remove, bool& ask);
  // A recent project chosen from "Zuletzt geöffnete Projekte" (the entry
  // from 0): the open project is closed, when it agrees, and the chosen one
  // opened.
  void HistoryMenuItemClick(int index);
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
  // Runs the form (its complete name) as a dialog; the frames with data
  // windows do: 1 OK, 2 cancel, 0 other, 2 after an error.
  virtual int32_t ExecFormDialog(const std::string& /*completeName*/, int64_t /*recordNo*/) { return 2; }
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
  // The table element palettes made so far (QelFrameElementPalettes.cpp).
  const std::vector<QWidget*>& TableElementPalettes() const { return tableElementPalettes_; }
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


  // ---- Design environment: start-up, child and element windows, modes,
  // actions, project commands and services (QelFrameStartup.cpp,
  // QelFrameChildWindows.cpp, QelFrameElementWindows.cpp, QelFrameModes.cpp,
  // QelFrameActions.cpp, QelFrameCommands.cpp, QelFrameServices.cpp).

  // The full environment's start-up: arguments are the command line after
  // the program name ("project" ["/P" | "/p" | other]).
  virtual void Startup(const std::vector<std::string>& arguments);
  // The dialogs that live as long as the application, made once by either
  // program's start-up.
  virtual void CreateLongLivedDialogs();

  // DDE (QelFrameDde.cpp): the program's server end, opened by either
  // program's start-up as the executable's service.  The topics are the
  // data windows' captions, which the frame with data windows answers;
  // texts are UTF-8, requested data in the clipboard format asked for
  // (text: Windows-1252).  Pokes are refused.
  void OpenDdeServer();
  TQelDdeService* DdeService() const { return ddeService_; }
  virtual bool DdeHasTopic(const std::string& /*topic*/) { return false; }
  virtual bool DdeExecute(const std::string& /*topic*/, const std::string& /*command*/) { return false; }
  virtual bool DdeRequest(const std::string& /*topic*/, const std::string& /*item*/, uint16_t /*format*/,
                          std::string& /*data*/) {
    return false;
  }

  // Child windows.
  void ShowChildWindow(TQelStandardForm* window);
  void ChildWindowActivate(TQelStandardForm* window);
  void ChildWindowClose(TQelStandardForm* window);
  void ChildWindowCloseQuery(TQelStandardForm* window, bool& canClose);
  void ChildWindowDestroy(TQelStandardForm* window);
  void ChildWindowShow(TQelStandardForm* window);
  // The two palette tabs follow the active child: shown with the standard
  // palette and the palette of its table for a form designer, hidden
  // otherwise; a table's palette goes with the last designer of the table.
  void ShowElementPalettes(TQelStandardForm* editor);
  void HideElementPalettes();
  // The project window's inspector handed to a designer window, or taken
  // back from it (its rows leave the grid, the grid's own events return).
  void ConnectDesignerInspector(TQelStandardForm& window, bool connect);
  void ReleaseTableElementPalette(TQelStandardForm* editor);
  // The form designer's events (QelFrameFormEditorEvents.cpp).  After the
  // designer saved its form: an open data window of the form is opened
  // anew at its place (its saved grid layouts dropped when the designer
  // changed grid formats), and a form of the form context with a module
  // has the application compiled.  F9: a changed form is saved after
  // asking, then the form runs in a new data window.
  void FormEditorSaveForm(TQelStandardForm* editor, bool gridFormatsChanged);
  void FormEditorTestForm(TQelStandardForm* editor) { TestForm(editor); }
  void TestForm(TQelStandardForm* editor);
  void DockStatusBar(TQelStandardForm* window, bool dock);
  void DockToolBar(TQelStandardForm* window, bool dock);
  int GetWindowTabIndex(const TQelStandardForm* window) const;
  void RemoveWindowTab(TQelStandardForm* window);
  void ShowWindowTab(TQelStandardForm* window);
  // False refuses the change (a modal data-window run is active).
  bool FrameTabControlChanging();
  int FrameTabControlGetImageIndex(int tabIndex) const;
  static int WindowKindImage(int32_t kind);
  // Client-area order: 0 is the active window.
  int GetWindowCount() const;
  TQelStandardForm* GetWindow(int index) const;
  TQelStandardForm* GetActiveWindow() const;
  TQelStandardForm* BarsWindow() const { return barsWindow_; }
  // Set by the data window while it runs modally (the tab bar then stays).
  bool ActiveWindowRunsModally = false;
  TQelUIConfiguration& WindowConfiguration();

  // Element windows.
  static QString GetWindowCaption(const std::string& name, int32_t kind, uint8_t designFlag);
  TQelStandardForm* FindWindow(const std::string& name, int32_t kind, uint8_t designFlag) const;
  TQelStandardForm* FindWindowByCaption(const QString& caption) const;
  TQelStandardForm* OpenElementWindow(const std::string& name, int32_t kind, uint8_t designFlag);
  TQelStandardForm* CreateElementWindow(const std::string& name, int32_t kind, uint8_t designFlag);
  void SwitchWindowBars(TQelStandardForm* window);
  bool CloseWindow(TQelStandardForm* window);
  bool CloseAllWindows();
  bool CloseTableWindows(const std::string& tableName);
  bool CloseTableAndElementWindows(const std::string& tableName, bool formsOnly);
  // Lets every data window agree to a following close.
  virtual void AllowDataWindowsToClose();

  // Stores the open windows' entries (open flag set) in the per-user
  // configuration file.
  void SaveWindowConfiguration();

  // Modes.
  virtual void SetUserMode(uint8_t value);
  void ShowTableMenu(bool visible);

  // Actions, menus and tool bars of design mode, built once (the design
  // environment's start-up does; the runtime never shows them).
  void BuildDesignMenus();
  QAction* Action(const char* name) const;
  QMenuBar* NoUserModeMenu() const { return noUserModeMenu_; }
  QMenu* DebugMenu() const { return debugMenu_; }
  QMenu* TabPopupMenu() const { return tabPopup_; }
  // The window-list item: the menu that lists the child windows when it
  // opens.  The "&Fenster" menu in design mode; in user mode the active
  // window's own window menu when the window has a menu.
  QMenu* WindowListMenu() const;
  void SetWindowListMenu(QMenu* menu);
  void UpdateDebugActions();
  void UpdateActions();
  // Enables the action only while a table node is selected.
  void CheckForTable(QAction* action);
  // The help of the contents action for the active window; `word` is the
  // word at the caret of a module or job window (empty: none).
  bool ShowHelp(const std::string& word);
  // The maker's home page (a build setting).
  static QString HomePage();

  // Project commands.
  bool QuerySaveProject();
  bool SaveProject();
  bool CreateNewProject(const std::string& fileName, const std::string& location, bool stayEmpty);
  void NewProject();
  bool IsProgramUpToDate(bool force);
  void TestApplication();
  // The close query of the frame: true lets the frame close.
  bool FrameCloseQuery();
  uint8_t CloseAfterDebugging = 0;

  // Services for data windows.
  // Runs nest (a message box over a dialog): the flag stays until the
  // outermost ends.
  void ApplicationModalBegin() {
    ++modalDepth_;
    ModalFlag = 1;
  }
  void ApplicationModalEnd() {
    if (modalDepth_ > 0) --modalDepth_;
    ModalFlag = modalDepth_ > 0 ? 1 : 0;
  }
  void DisableOtherWindows(QWidget* window);
  void EnableOtherWindows(QWidget* window);
  void NetworkSettingsEvent() { EditNetworkSettings(); }
  bool PrinterSetupEvent();
  void ActHelpInfoExecute();
  void Dial(const std::string& number, const std::string& name);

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
  // The same, telling nothing: the engine status (0: open), the reason in
  // the table's last error.
  int32_t TryOpenProjectTable(TQelTableComponent& table, TQelProjectFamily& family, bool keepReadOnly);
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  // Makes the window of an element kind (none: the kind is not built, or
  // a built kind has no window for the element).
  virtual TQelStandardForm* MakeElementWindow(const std::string& name, int32_t kind, uint8_t designFlag);
  // The job editor of a job element (kind 6, design), wired to the frame.
  TQelStandardForm* MakeJobWindow(const std::string& name);
  // Whether MakeElementWindow builds the kind: a built kind that gives no
  // window has said why itself, or has nothing to say.
  // The base builds job editor windows, and the report designer when the
  // program installed it.
  virtual bool ElementKindBuilt(int32_t kind, uint8_t designFlag) const;
  // Starts a made window once it is shown in the frame.
  virtual void StartElementWindow(TQelStandardForm& /*window*/) {}

 private:
  void BuildLayout();
  void Step(const char* name) { creationSteps_.push_back(name); }
  void PlaceProjectPanel();
  void BuildUserModeMenus();
  bool AskMasterPassword();
  bool CheckAdministratorPassword();

  void BuildToolBars();
  void ConnectTabBar();
  void MergeWindowMenu(TQelStandardForm* window, bool merge);
  // The child windows at the end of the window-list item, the active one
  // checked.
  void FillWindowList();
  void OpenProjectDialog(const QString& title, const QString& folder);

  std::vector<std::string> creationSteps_;
  QPointer<TQelStandardForm> barsWindow_;
  QPointer<TQelStandardForm> mergedWindow_;
  // The designer window the inspector's events go to.
  QPointer<TQelStandardForm> inspectorWindow_;
  std::vector<QAction*> mergedMenus_;
  std::vector<QAction*> hiddenMenus_;
  QWidget* statusBarPanel_ = nullptr;
  std::unique_ptr<TQelUIConfiguration> windowConfiguration_;
  QMenu* debugMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QPointer<QMenu> windowListMenu_;
  QMetaObject::Connection windowListFill_;
  std::vector<QPointer<QAction>> windowListItems_;
  QMenu* tabPopup_ = nullptr;
  QMenu* recentMenu_ = nullptr;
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
  TQelDdeService* ddeService_ = nullptr;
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
  TQelModalHooks previousModalHooks_;
  bool modalHooksInstalled_ = false;
  IQelReportRuns* reportRuns_ = nullptr;
  int modalDepth_ = 0;
  bool exceptionHandlerInstalled_ = false;

  // ---- Runs, debugging and the project window's events ------------------
  // (QelFrameRuns.cpp, QelFrameDebug.cpp, QelFrameProjectEvents.cpp)
 public:
  // Elements the project window opens and runs.  Window kinds: 4 form,
  // 5 module, 6 job, 7 report, 9 form-bound module.
  void RunModule(TQelProjectModule& module);
  void RunFormModule(TQelProjectForm& form);
  // Target 0 asks first; 1 printer, 2 preview, 3 file.
  void RunElement(const std::string& name, TVlnEasyModule* module, bool debug, int32_t target);
  void PreviewJob(TQelProjectJob& job, TVlnEasyModule* module, bool debug);
  void PrintJob(TQelProjectJob& job, int32_t target, bool debug, TVlnEasyModule* module);
  // Runs the report into its preview window (kind 7), the open one or a
  // new one; a window whose run fails is closed.  Nothing without the
  // installed report runs.
  void PreviewReport(TQelProjectReport& report, TVlnEasyModule* module, bool debug, bool remembered = false);
  // Target 1 prints, 3 exports, through the installed report runs (see
  // QelReportRuns.h); false without them or after a failure.
  bool PrintReport(TQelProjectReport& report, TVlnEasyModule* module, bool debug, int32_t target,
                   bool remembered = false);
  // The run command of a report window: its element in the preview, or
  // after asking for the target.
  void ReportFormRun(TQelStandardForm& window, bool preview, bool debug);
  // The first child window that is a report designer, or none.
  TQelStandardForm* FindReportEditor() const;
  // A program's "PrintDocument" of the report it chose with "OpenReport".
  void PrintDocument(const std::string& reportName, int32_t mode);
  void SetReportRuns(IQelReportRuns* runs) { reportRuns_ = runs; }
  // The output-target question; stores the chosen file name and format.
  bool AskOutputTarget(const std::string& elementName, int32_t& target);
  // Runs a database job onto the renderer over a clone of its table's
  // component; with a calling module its position, index and marks.  False
  // after a compile error or another failure (a run-time error of the
  // language counts as success).
  bool RunJob(TQelProjectJob& job, ThvRenderer& renderer, bool debug, TVlnEasyModule* caller);
  // The procedure dialog "Makros": false when cancelled or nothing chosen.
  bool ChooseProcedure(TVlnEasyModule& module, std::string& procedure, bool& debug);
  // Asks the frame to close once the running program has returned.
  void PostClose();

  // The debugger's host.
  void SetDebugging(bool value);
  void ScriptingBeforeCompileModule(const std::string& moduleName);
  void ScriptingDebugMessageLoop();
  void ScriptingDebugPaused();
  void ScriptingProgramNeeded(bool& needed);
  // Both open the module editor of the file (OpenModuleEditor) and answer
  // false, showing nothing, when there is none.
  bool ShowSourcePosition(const std::string& fileName, int line, int column);
  // The line is marked as the debugger's current line, the mark of any
  // other editor cleared.
  bool ShowDebugLine(const std::string& fileName, int line);
  // Clears the debugger's line mark in every open editor window.
  void ClearDebugLines();
  // An editor's confirmed options: the frame's editor font and tab width
  // from now on, and those of every open module and job window.
  void EditorOptionsChanged(const std::string& fontName, int32_t fontSize, int32_t tabWidth);
  void TraceIntoToolButtonClick();
  // The run command of module and job windows.
  void ModuleFormRun(TQelStandardForm* window);
  // The end of a debugged macro: the debug line cleared, the actions
  // updated, debugging left, and the frame closed when that was asked for
  // while the program was paused.
  void EndDebugRun();
  // The close query's part while a debugged program is paused: stops it,
  // remembers the close and answers true (the frame stays open for now).
  bool DeferCloseWhileDebugging();

  // The project window's open and design events on its selected node, and
  // opening an element by its qualified name and node kind ("Element
  // \"%s\" of required type not found." when there is none).
  void OpenSelectedElement();
  void DesignSelectedElement();
  void OpenElementByName(const std::string& name, int32_t kind);

  // The project window's events.
  void ProjectWindowProjectChanged();
  void ProjectWindowProjectChanging();
  void ProjectWindowRenameElement(const std::string& oldName, const std::string& newName, int32_t kind);
  void ProjectWindowRemoveElement(const std::string& name, int32_t kind);
  void ProjectWindowCanRemoveElement(const std::string& name, bool& mayRemove, int32_t kind);
  void ProjectWindowAddTable(TQelProjectFamily& family, bool& added, bool design);

  // The table designer on an open project table's component (once its
  // windows agreed to close) or on a new one; true after OK.  What was
  // typed as password and key in this run is kept with the project table:
  // `family`, else the one of the component's name (a new table is not in
  // the project yet, so the caller names it).
  bool DesignTable(TQelTableComponent& table, bool newTable, TQelProjectFamily* family = nullptr);
  // The data model window's events: the designer on the frame's open
  // component of that table, or read-only.
  void DataModelDesignTable(const std::string& tableName);
  void DataModelShowTableStructure(const std::string& tableName);
  // The full-text index wizard on the component once the table's windows
  // agreed to close; a keyword table it made joins the project.
  bool FulltextIndexWizard(TQelTableComponent& table);
  void DataModelFulltextIndex(const std::string& tableName);
  // The data model window's add-table event: the table file joins the
  // project as the project window adds one.
  void DataModelAddTable(const std::string& tableFile);
  void ProjectWindowChangeFile(const std::string& name, bool& done, const std::string& newFile, int32_t kind);

 protected:
  // A second component on the table of an open one, opened, for a run.
  virtual std::unique_ptr<TQelTableComponent> CloneTableComponent(TQelTableComponent& source);
  // What the runs need of the child and element windows (kept narrow; the
  // element windows live with the design environment's windows): the child
  // window of a kind and element name, and its closing.
  virtual TQelStandardForm* FindElementWindow(int32_t kind, const std::string& name, bool editor);
  virtual bool CloseElementWindow(TQelStandardForm* window);
  // Runs a procedure as a macro of a data window; false when the window is
  // no data window.
  virtual bool RunMacroInDataWindow(TQelStandardForm& window, const std::string& procedure, bool debug);
  // Opens the element's window (its editor when editing); kinds without
  // their window class yet say so.
  virtual void OpenElementWindowOf(const std::string& name, int32_t kind, bool editing);

 private:
  void ConnectScriptingEvents();
  void ShowHintsPage();
  // Renames or removes the saved placements of an element (both editor
  // flags) in the per-user configuration file.
  void RenameConfigurationEntries(const std::string& oldName, const std::string& newName, int32_t kind);

  // ---- Project window commands and the module editor's look-up ---------
  // (QelFrameProjectCommands.cpp)
 public:
  // A component on a project table (name or file name), open; none for a
  // table the project does not hold or that does not open.
  std::unique_ptr<TQelTableComponent> GetTableObject(const std::string& tableName);
  // The data model window's rename command.
  void DataModelRenameTable(const std::string& tableName);
  // The element a module editor opens for a file: a bare name (".mod"
  // when it has no extension) by its file-name part, a path by the whole
  // path, case ignored; null for none.
  TQelProjectElement* FindModuleElement(const std::string& fileName) const;
  // Opens the module or job window of the file and gives its editor's
  // text control; null when there is none.
  QPlainTextEdit* OpenModuleEditor(const std::string& fileName);
  // The module windows' show-source-line handler (design mode only).
  void ShowModuleLine(QObject* sender, const std::string& fileName, int column, int line);
  QPlainTextEdit* ProjectSearchDialogOpenEditor(const std::string& fileName);
  // "Suchen im Projekt", one for the frame's life, on the open project.
  TQelProjectSearchDialog* ProjectSearchDialog();
  // The formula assistant, one for the frame's life; it lists the open
  // project's tables and none while no project is open.
  TQelExpressionDialog* ExpressionDialog();

 protected:
  // The editor window of a module (kind 5 or 9) or job (6) element, opened
  // for editing, and its text control; none while the kind has no editor
  // window.
  virtual QPlainTextEdit* OpenEditorWindow(TQelProjectElement& element, int32_t kind);

 private:
  void ConnectProjectWindow();
  TQelProjectSearchDialog* searchDialog_ = nullptr;
  // One item per recent project in "Zuletzt geöffnete Projekte".
  void FillHistoryMenu();
  // Hands the assistant the open tables, or none.
  void UpdateAssistantTables();
  TQelExpressionDialog* expressionDialog_ = nullptr;
  std::vector<TComponent*> assistantTables_;
};
