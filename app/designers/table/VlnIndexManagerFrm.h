// The index manager: the indexes of one table with their statistics, and
// new, change, repair (rebuild) and delete.  A changed index whose new
// definition cannot be built gets its old definition back, so a refused
// change never leaves the table without the index.
#pragma once

#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class TIndexDefinition;

namespace VlnDataSet {
class TVlnTable;
}

class TIndexManagerFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TIndexManagerFrm(QWidget* owner = nullptr);

  void SetTable(VlnDataSet::TVlnTable* table);
  void RefreshList();

  void NewIndexActExecute();
  void EditIndexActExecute();
  void RepairActExecute();
  void RepairAllActExecute();
  void DeleteActExecute();

  // The descending columns of a stored index as the engine keeps them
  // (";"-separated), empty when none or unknown.
  static std::string DescendingFields(VlnDataSet::TVlnTable& table, const std::string& indexName);

  QTreeWidget* IndexListView() const { return list_; }
  QAction* NewIndexAct() const { return newAct_; }
  QAction* EditIndexAct() const { return editAct_; }
  QAction* RepairAct() const { return repairAct_; }
  QAction* RepairAllAct() const { return repairAllAct_; }
  QAction* DeleteAct() const { return deleteAct_; }
  QLabel* StatusPanel() const { return statusPanel_; }
  QProgressBar* IndexProgressBar() const { return progressBar_; }

 private:
  // A dialog as new and change use it.
  void PrepareDialog(TIndexDefinition& dialog);
  // AddIndex with what the dialog holds; false after a failure it showed.
  bool AddFromDialog(TIndexDefinition& dialog);
  bool AddFulltextFromDialog(TIndexDefinition& dialog);
  void AddIndex(const std::string& name, const std::string& fields, uint8_t options, const std::string& descending);
  bool Repair(const std::string& name);
  void InstallProgress();
  void RestoreProgress();
  std::string SelectedName() const;

  VlnDataSet::TVlnTable* table_ = nullptr;
  QToolBar* toolBar_;
  QAction* newAct_;
  QAction* editAct_;
  QAction* repairAct_;
  QAction* repairAllAct_;
  QAction* deleteAct_;
  QTreeWidget* list_;
  QStatusBar* statusBar_;
  QLabel* statusPanel_;
  QProgressBar* progressBar_;
};
