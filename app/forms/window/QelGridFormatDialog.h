// The table-format dialog "Tabellen-Format": the columns of a data grid,
// their order, header labels and editing controls, with the inspector for
// the chosen column.  The dialog works on copies of the grid's column
// controls; OK rebuilds the grid's columns from the copies in the list's
// order, Cancel leaves the grid as it was.  Copies and field elements live
// only while Execute runs.
//
// The field chooser "Tabellenfelder" offers the grid table's fields for new
// data columns.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelMaskControl.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class TQelDataGrid;
class TQelLabel;
class TQelMaskElement;
class TQelPropertyGrid;
class TQelQtPublishedProperties;

// The two controls of one column; freeing it frees both.
class TDataGridColumnControls {
 public:
  TDataGridColumnControls(TQelLabel* headerLabel, QWidget* editControl);
  ~TDataGridColumnControls();
  TDataGridColumnControls(const TDataGridColumnControls&) = delete;
  TDataGridColumnControls& operator=(const TDataGridColumnControls&) = delete;

  TQelLabel* HeaderLabel;
  QWidget* EditControl;
};

class TQelTableColumnsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelTableColumnsDialog(QWidget* parent = nullptr);
  QListWidget* ListBox() const { return listBox_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  QListWidget* listBox_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};

class TQelDataGridFormatDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelDataGridFormatDialog(QWidget* parent = nullptr);
  ~TQelDataGridFormatDialog() override;

  // ---- set before Execute
  TQelDataGrid* Grid = nullptr;
  bool EditOnlyDataControls = false;
  // The host callbacks handed to the column copies; unset ones are skipped.
  TQelValueListProvider ValueListCallback;
  TQelNewMacroCreator NewMacroCallback;
  TQelFormulaAssistant FormulaAssistantCallback;
  TQelTextEditor TextEditorCallback;
  TQelPropertyNotify ActionChangedCallback;
  TQelPropertyNotify PropertyChangedCallback;
  // The host's editor behind the dialog button of a row in the dialog's
  // inspector, for the column control it shows (its own dialog left the
  // property to the host); true when the value changed.  Unset: such
  // buttons stay disabled.
  std::function<bool(const std::vector<QWidget*>& controls, const std::string& property)> PropertyEditorCallback;

  // Runs the dialog on Grid; true on OK.
  bool Execute();

  void AddColumnControls(TQelLabel* headerLabel, QWidget* editControl);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  TQelLabel* GetHeaderLabel(int index) const;
  QWidget* GetEditControl(int index) const;
  void ShowColumnProperties();
  // The field elements offered for new data columns (the dialog owns them
  // until ClearFieldList); each is listed and chosen.
  void SetFieldList(std::vector<std::unique_ptr<TQelMaskElement>> fields);
  void ClearFieldList();
  void ClearColumns();

  // ---- the form's handlers
  void MoveUp();
  void MoveDown();
  // New data columns from the fields chosen in "Tabellenfelder", after
  // the chosen column.
  void InsertDataColumns();
  void InsertFormulaColumn();
  void DeleteColumn();

  QListWidget* ColumnsListBox() const { return columnsListBox_; }
  TQelPropertyGrid* Inspector() const { return inspector_; }
  QRadioButton* RadioButtonFormat() const { return radioFormat_; }
  QRadioButton* RadioButtonEdit() const { return radioEdit_; }
  QToolButton* MoveUpBtn() const { return moveUpBtn_; }
  QToolButton* MoveDownBtn() const { return moveDownBtn_; }
  QAction* InsertAct() const { return insertAct_; }
  QAction* InsertFormulaAct() const { return insertFormulaAct_; }
  QAction* DeleteAct() const { return deleteAct_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }
  TQelTableColumnsDialog* ColumnsDialog() const { return columnsDialog_; }

 private:
  void CopyGridColumns();
  void FillFieldList();
  void ApplyToGrid();
  void GiveCallbacks(QWidget* headerLabel, QWidget* editControl);
  // A new column's controls, children of the grid, for the list.
  void InsertColumn(int at, std::unique_ptr<TQelMaskElement> header, const TQelMaskElement& editor);
  void ColumnsReordered(int from, int to);
  void SyncListTexts();

  QWidget* copyParent_ = nullptr;
  IQelFormHost* copyOwner_ = nullptr;
  std::vector<std::unique_ptr<TDataGridColumnControls>> columns_;
  std::vector<std::unique_ptr<TQelMaskElement>> fields_;
  std::unique_ptr<TQelQtPublishedProperties> shown_;
  bool moving_ = false;

  QListWidget* columnsListBox_;
  TQelPropertyGrid* inspector_;
  QRadioButton* radioFormat_;
  QRadioButton* radioEdit_;
  QToolButton* moveUpBtn_;
  QToolButton* moveDownBtn_;
  QAction* insertAct_;
  QAction* insertFormulaAct_;
  QAction* deleteAct_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  TQelTableColumnsDialog* columnsDialog_;
};
