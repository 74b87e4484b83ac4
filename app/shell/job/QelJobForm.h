// The job editor window: a database job's text in a source editor frame,
// with its own menus, tool bar and actions to edit, search, compile,
// preview, print and debug the job.  The frame creates and wires it; the
// runs themselves are the frame's (the run event), as is compiling (the
// compile event, whose answer the window remembers as its compiled flag).
//
// Invariants: the job file name always contains ".job"; the module's
// renderer is the window's printer renderer; the primary table handed in
// belongs to the window until it is replaced or the window goes.
#pragma once

#include <QAction>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/QelStandardForm.h"
#include "language/scripting/VlnEasyModule.h"

class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class ThvPrinterRenderer;
class TQelProject;
class TQelSourceEditor;
class TQelTableComponent;
class TVlnEasyScripting;

class TQelJobForm : public TQelStandardForm {
  Q_OBJECT

 public:
  using TCompileEvent = std::function<void(TQelJobForm& sender, bool& success)>;
  using TRunEvent = std::function<void(TQelJobForm& sender, TVlnEasyModule* module, bool debug, bool preview)>;
  using TFontEvent = std::function<void(TQelJobForm& sender)>;

  // Without an editor the plain stand-in editor is used.
  explicit TQelJobForm(QWidget* parent = nullptr, std::unique_ptr<TQelSourceEditor> editor = nullptr);
  ~TQelJobForm() override;

  // A name whose lower-case form holds no ".job" gets ".job" appended.
  static std::string JobFileNameFor(const std::string& name);

  // Set-up, in the order the frame calls them.
  void SetProject(TQelProject* project) { project_ = project; }
  void SetRunEvent(TRunEvent event) { onRun_ = std::move(event); }
  void SetElementName(const std::string& name);
  void SetJobFileName(const std::string& name);
  void SetTables(const std::vector<TQelTableComponent*>& tables);
  void SetScripting(TVlnEasyScripting* scripting);
  void LoadJob();
  void SetEditorFont(const std::string& name, int size, int tabWidth);
  void SetPrintFont(const std::string& name, int size);
  void SetPrintFontEvent(TFontEvent event) { onPrintFont_ = std::move(event); }
  void SetPrimaryTable(std::unique_ptr<TQelTableComponent> table);
  void SetCompileEvent(TCompileEvent event) { onCompile_ = std::move(event); }

  const std::string& JobFileName() const { return jobFileName_; }
  TQelProject* Project() const { return project_; }
  TVlnEasyModule& Module() { return module_; }
  TQelSourceEditor& Editor() { return *editor_; }
  bool Compiled() const { return compiled_; }
  const std::string& PrintFontName() const { return printFontName_; }
  int PrintFontSize() const { return printFontSize_; }
  // The window's menus for merging into the frame's ("&Bearbeiten" group 2,
  // "&Suchen" 3, "Datenbank&job" 4; the group is the menu action's
  // "GroupIndex" property).
  QMenuBar* MenuBar() const { return menuBar_; }

  QStatusBar* GetStatusBar() override;
  QToolBar* GetToolBar() override { return toolBar_; }
  bool IsModified() override;
  bool UsesTable(const VlnDataSet::TVlnTable* table) override;
  void Save() override;
  void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) override;
  bool CloseQuery() override;

  // The commands behind the Job actions.
  void Compile();
  void Preview();
  void PrintJob();
  void DebugJob();

  QAction* EditUndoAct;
  QAction* EditRedoAct;
  QAction* EditCutAct;
  QAction* EditCopyAct;
  QAction* EditPasteAct;
  QAction* EditDeleteAct;
  QAction* EditSelectAllAct;
  QAction* EditIndentLines;
  QAction* EditUnIntentLines;
  QAction* EditCommentLines;
  QAction* EditUnCommentLines;
  QAction* ActEditInsertExpression;
  QAction* FindAct;
  QAction* FindNextAct;
  QAction* ReplaceAct;
  QAction* FindInProjectAct;
  QAction* GotoLineAct;
  QAction* CompileAct;
  QAction* PreviewAct;
  QAction* PrintJobAct;
  QAction* DebugAct;
  QAction* JobFontAct;
  QAction* PrintCodeAct;
  QAction* OptionsAct;
  // The menu item "Ü&bersetzen" of "Datenbank&job".
  QAction* CompileItem;

  // The project search dialog is the frame's; it sets this.
  std::function<void()> OnFindInProject;

 private:
  QAction* MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut, const QString& hint,
                      std::function<void()> run);
  void BuildMenus();
  void BuildToolBar();
  void ChooseJobFont();
  bool ChangedOrNotCompiled();

  std::unique_ptr<TQelSourceEditor> editor_;
  std::unique_ptr<ThvPrinterRenderer> renderer_;
  std::unique_ptr<TQelTableComponent> primaryTable_;
  TVlnEasyModule module_;
  TQelProject* project_ = nullptr;
  std::string jobFileName_;
  bool compiled_ = false;
  std::string printFontName_;
  int printFontSize_ = 0;
  TCompileEvent onCompile_;
  TRunEvent onRun_;
  TFontEvent onPrintFont_;
  QMenuBar* menuBar_ = nullptr;
  QToolBar* toolBar_ = nullptr;
};
