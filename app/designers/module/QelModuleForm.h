// The module window: a module of the language (a ".mod" file) edited in
// design mode in a source editor frame, with its own menus, tool bar and
// actions.  Compiling and running procedures are the frame's work, asked
// for through the two events; the window's module component gives the
// editor the language's lists (breakpoints, classes, help).
//
// Invariants: the file name always contains ".mod" (in any letter case);
// the primary table handed in belongs to the window until it is replaced
// or the window goes.
#pragma once

#include <QAction>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/QelStandardForm.h"
#include "language/scripting/VlnEasyModule.h"

class QMenuBar;
class QToolBar;
class TQelProject;
class TQelTableComponent;
class TSourceEditorFrm;
class TVlnEasyScripting;

class TQelModuleForm : public TQelStandardForm {
  Q_OBJECT

 public:
  using TCompileEvent = std::function<void(TQelModuleForm& sender, bool& success)>;
  using TRunProcedureEvent = std::function<void(TQelModuleForm& sender)>;

  explicit TQelModuleForm(QWidget* parent = nullptr);
  ~TQelModuleForm() override;

  void SetProject(TQelProject* project) { project_ = project; }
  void SetScripting(TVlnEasyScripting* scripting);
  void SetFileName(const std::string& name);
  void SetDisplayName(const std::string& name) { displayName_ = name; }
  void SetPrimaryTable(std::unique_ptr<TQelTableComponent> table);
  void SetTables(const std::vector<TQelTableComponent*>& tables);
  void LoadSource();
  void SelectErrorPosition(int line, int column);
  void SetCompileEvent(TCompileEvent event) { onCompile_ = std::move(event); }
  void SetRunProcedureEvent(TRunProcedureEvent event) { onRunProcedure_ = std::move(event); }

  const std::string& FileName() const { return fileName_; }
  const std::string& DisplayName() const { return displayName_; }
  TQelProject* Project() const { return project_; }
  TVlnEasyModule& Module() { return module_; }
  TSourceEditorFrm& Editor() { return *editor_; }
  // The window's menus for merging into the frame's ("&Bearbeiten" group
  // 2, "&Suchen" 3, "&Modul" 4).
  QMenuBar* GetMenuBar() override { return menuBar_; }

  QStatusBar* GetStatusBar() override;
  QToolBar* GetToolBar() override { return toolBar_; }
  bool IsModified() override;
  bool UsesTable(const VlnDataSet::TVlnTable* table) override;
  void Save() override;
  void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) override;
  void EditorHook() override;
  bool CloseQuery() override;

  // The compile action: the frame's compile event; its answer.
  bool Compile();

  QAction* ActModulePrint;
  QAction* ActSearchFind;
  QAction* ActSearchReplace;
  QAction* ActModuleCompile;
  QAction* ActSearchFindNext;
  QAction* ActSearchGotoLine;
  QAction* ActModuleOptions;
  QAction* ActModuleRunProcedure;
  QAction* ActEditCut;
  QAction* ActEditCopy;
  QAction* ActEditPaste;
  QAction* ActEditSelectAll;
  QAction* ActEditUndo;
  QAction* ActEditDelete;
  QAction* ActEditRedo;
  QAction* EditCommentLines;
  QAction* EditUnCommentLines;
  QAction* ActSearchInProject;
  QAction* ActEditInsertExpression;
  QAction* EditIndentLines;
  QAction* EditUnIndentLines;

  // The frame's project search window; the frame sets this.
  std::function<void()> OnSearchInProject;

 private:
  QAction* MakeAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& shortcut,
                      std::function<void()> run);
  void BuildMenus();
  void BuildToolBar();

  TSourceEditorFrm* editor_;
  std::unique_ptr<TQelTableComponent> primaryTable_;
  TVlnEasyModule module_;
  TQelProject* project_ = nullptr;
  std::string fileName_;
  std::string displayName_;
  TCompileEvent onCompile_;
  TRunProcedureEvent onRunProcedure_;
  QMenuBar* menuBar_ = nullptr;
  QToolBar* toolBar_ = nullptr;
};
