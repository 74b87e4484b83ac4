// The table designer: the ordered column list of one table with the column
// and table pages beside it.  OK lists every change first, then creates
// the table or restructures it through its table component.  A failed
// creation or restructure puts the component back as it was (columns,
// level, method, key and driver) and leaves the window open.
//
// The designer handles tables of levels 1 to 3 and takes the level from
// the open table's header: a table of level 4 or 5 is refused when it is
// set, never restructured to level 3 unasked.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "app/designers/model/table/VlnDesignColumns.h"
#include "app/designers/model/table/VlnTableDesignRules.h"
#include "app/designers/model/table/VlnTableProperties.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TColumnPropertyEditor;
class TTablePropertyEditor;

namespace VlnDataSet {
class TVlnTable;
}

class TVlnTableDesigner : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnTableDesigner(QWidget* owner = nullptr);
  ~TVlnTableDesigner() override;

  // Once; ignored when a table is set or for none.  An existing table is
  // opened for its header and columns and left as it was found.  A table
  // of level 4 or 5 raises EVlnTableDesigner "Version must be between 1
  // and 3.".
  void SetTable(VlnDataSet::TVlnTable* table);
  void SetNewTable(bool newTable);
  void SetReadOnly(bool readOnly);

  void AddColumnActionExecute();
  void DeleteColumnActionExecute();
  void ColumnUpActionExecute() { MoveColumn(-1); }
  void ColumnDownActionExecute() { MoveColumn(1); }
  // True when the table was created or restructured, or there was nothing
  // to write.
  bool ApplyChanges();
  void OkBtnClick();
  void CancelBtnClick();

  const std::vector<TVlnDesignColumn>& Columns() const { return columns_; }
  TVlnTableProperties& Properties() { return properties_; }
  bool Modified() const { return modified_; }
  // The key text set on the table page during this run; empty when the
  // password was not changed here.
  std::u16string TypedKey() const;

  QToolBar* ToolBar() const { return toolBar_; }
  QAction* AddColumnAction() const { return addAction_; }
  QAction* DeleteColumnAction() const { return deleteAction_; }
  QAction* ColumnUpAction() const { return upAction_; }
  QAction* ColumnDownAction() const { return downAction_; }
  QTreeWidget* ColumnListView() const { return columnList_; }
  QTabWidget* PageControl() const { return pageControl_; }
  TColumnPropertyEditor* ColumnPage() const { return columnPage_; }
  TTablePropertyEditor* TablePage() const { return tablePage_; }
  QPushButton* OkBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }
  QLabel* StatusPanel() const { return statusPanel_; }
  QProgressBar* RestructureProgressBar() const { return progressBar_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillList();
  void SelectRow(int row);
  int SelectedRow() const;
  void ShowSelected();
  void ColumnChanged();
  std::string DefaultIndication() const;
  std::string NewColumnName();
  void InsertColumn();
  void MoveColumn(int delta);
  bool StorePages();
  bool ConfirmChanges();
  void AddAutoNumberColumn();
  void SetBusy(bool busy);

  VlnDataSet::TVlnTable* table_ = nullptr;
  std::vector<TVlnDesignColumn> columns_;
  TVlnTableProperties properties_;
  // The table as it was set: what the change list and Cancel compare with.
  VlnTableDesign::TTableState stored_;
  std::string storedDriver_;
  std::u16string storedKeyOnPage_;
  int counter_ = 0;
  bool newTable_ = false;
  bool modified_ = false;
  bool readOnly_ = false;
  bool closing_ = false;

  QToolBar* toolBar_;
  QAction* addAction_;
  QAction* deleteAction_;
  QAction* upAction_;
  QAction* downAction_;
  QTreeWidget* columnList_;
  QTabWidget* pageControl_;
  QWidget* columnsTabSheet_;
  QWidget* tableTabSheet_;
  TColumnPropertyEditor* columnPage_ = nullptr;
  TTablePropertyEditor* tablePage_ = nullptr;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  QStatusBar* statusBar_;
  QLabel* statusPanel_;
  QProgressBar* progressBar_;
};
