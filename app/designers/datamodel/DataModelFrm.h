// TDataModelFrm: the data model window of the design environment.  Every
// table of the project is a small frame (TTableElementsFrm) in a scrolling
// area; the table commands act on the selected frame: show or edit its
// structure, its indexes, the full-text index wizard, repair, renaming and,
// for the whole database, the static links between tables.
//
// The frame owns the table components and hands the list over
// (SetTables); what showing, editing and renaming a table and running the
// wizard mean is the frame's, reached through the callbacks.  The index
// manager is a designer of its own, reached through the function the
// studio installs (SetDataModelIndexManager).
//
// Invariants:
// - There is at most one frame per table of the list after a rebuild, in
//   list order; the selected frame, when there is one, is one of them.
// - The six table actions are enabled exactly while a frame is selected.
#pragma once

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/QelStandardForm.h"

class QAction;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QToolBar;
class TComponent;
class TTableElementsFrm;
class TVlnDatabase;
namespace VlnDataSet {
class TVlnTable;
}

// Shows the index manager of the table modally, owned by the window.
using TDataModelIndexManager = std::function<void(QWidget* owner, VlnDataSet::TVlnTable& table)>;
// Installs it (an empty function: the command does nothing); returns the
// one it replaced.
TDataModelIndexManager SetDataModelIndexManager(TDataModelIndexManager manager);

class TDataModelFrm : public TQelStandardForm {
  Q_OBJECT

 public:
  using TTableEvent = std::function<void(QObject* sender, const std::string& tableName)>;
  using TSenderEvent = std::function<void(QObject* sender)>;

  explicit TDataModelFrm(QWidget* parent = nullptr);
  ~TDataModelFrm() override;

  TVlnDatabase* ProjectDatabase = nullptr;
  TTableEvent EditTableStructure;
  TTableEvent ViewTableStructure;
  TTableEvent RenameTable;
  TTableEvent CreateFullTextIndex;
  TSenderEvent LinksChanged;
  // A table file to join the project; the frame answers it, nothing in
  // this window raises it.
  TTableEvent AddTable;

  void SetTables(std::vector<TComponent*>* tables) { tables_ = tables; }
  void RebuildTableFrames();
  void RefreshTableColumns(const std::string& tableName);
  // "Im Fenster anordnen".
  void ArrangeFrames();

  QStatusBar* GetStatusBar() override { return statusBar_; }
  QToolBar* GetToolBar() override { return toolBar_; }

  // The commands.
  void ViewStructure();
  void EditStructure();
  void ShowIndexes();
  void RunFullTextWizard();
  void Repair();
  void Rename();
  void EditLinks();

  void SelectFrame(TTableElementsFrm* frame);
  TTableElementsFrm* SelectedFrame() const { return selected_; }
  std::vector<TTableElementsFrm*> Frames() const;
  QScrollArea* ScrollBox() const { return scrollBox_; }
  QMenuBar* MainMenu() const { return menuBar_; }
  QMenu* PopupMenu() const { return popup_; }
  QAction* ViewStructureAction() const { return viewAction_; }
  QAction* EditStructureAction() const { return editAction_; }
  QAction* IndexesAction() const { return indexesAction_; }
  QAction* FullTextAction() const { return fullTextAction_; }
  QAction* RepairAction() const { return repairAction_; }
  QAction* RenameAction() const { return renameAction_; }
  QAction* LinksAction() const { return linksAction_; }
  QAction* ArrangeAction() const { return arrangeAction_; }
  // Enables the table actions by the selection.
  void UpdateActions();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VlnDataSet::TVlnTable* SelectedTable() const;
  std::string SelectedBaseName() const;
  QAction* MakeAction(const QString& text, const char* name, const QString& hint);

  std::vector<TComponent*>* tables_ = nullptr;
  QMenuBar* menuBar_;
  QMenu* popup_;
  QToolBar* toolBar_;
  QStatusBar* statusBar_;
  QScrollArea* scrollBox_;
  QWidget* canvas_;
  QPointer<TTableElementsFrm> selected_;
  QAction* viewAction_;
  QAction* editAction_;
  QAction* indexesAction_;
  QAction* fullTextAction_;
  QAction* repairAction_;
  QAction* renameAction_;
  QAction* linksAction_;
  QAction* arrangeAction_;
};
