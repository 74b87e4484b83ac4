// TVlnBatchMoveWizardForm: the modal assistant that moves the records of a
// data window's table into a delimited text file, a dBase table, an XML
// data packet or another native table, or imports them from a text file, a
// dBase table, a native table or an ODBC data source given by an SQL
// statement, in one of five modes, with a column mapping, a filter and an
// index for matching records.  The batch-move component does the
// transfer; the wizard collects its settings page by page and runs it on
// its own copy of the table.
//
// Invariants:
// - The page rules (which pages show, the column assignment, the Mappings
//   and the export preview) are the Qt-free ones of the tools' model; the
//   window only shows them.
// - A transfer whose other side is the table's own file is refused before
//   anything is written.
// - A replace import that fails leaves the records the table had.
// - The ODBC source's password goes to the driver manager once, when
//   connecting; the wizard keeps only the source's name and the user.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "app/designers/model/tools/BatchMoveWizardRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class TDataSet;
class TVlnBatchMove;
class TVlnOdbcConnection;
class TVlnOdbcQuery;
namespace VlnDataSet {
class TVlnTable;
}

class TVlnBatchMoveWizardForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnBatchMoveWizardForm(QWidget* parent = nullptr);
  ~TVlnBatchMoveWizardForm() override;

  // True (the default): links travel as their record ids and relation
  // columns stay empty; false: both through their field values.
  void SetMode(bool linkValues);
  // 0: import only, 1: export only, anything else: both, export chosen.
  void SetAllowedDirections(int value);
  // The table component is copied and the copy opened; any other data set
  // is used as it is and allows only export.  nullptr changes nothing.
  void SetTable(TDataSet* dataSet);

  // The steps as the buttons and edits run them.
  void CheckActiveSheets();
  void FileNameEditChange();
  void FileNameEditExit();
  void ContinueButtonClick();
  void BackButtonClick();
  void StartButtonClick();
  void RefreshPreview();
  void LoadColumns();
  void ColumnMappingPageShow();
  void AssignColumnButtonClick();
  void AssignAllColumnsButtonClick();
  void UnAssignColumnButtonClick();
  void UnassignAllColumnsButtonClick();
  void AutoAssignBtnClick();
  void BrowseButtonClick();
  // The ODBC source: choosing it, the data-source dialog, the statement
  // typed or built in the SQL editor.
  void ADORadioButtonClick();
  void SelectAdoBtnClick();
  void SQLEditChange();
  void SQLEditBtnClick();

  // The batch move's Mappings for the current assignment.
  std::vector<std::string> BuildMappings() const;
  bool SourceReady();
  TWizardPage CurrentPage() const;
  TWizardPages Pages() const;
  TVlnBatchMove& BatchMove() { return *batchMove_; }
  const TColumnAssignment& Assignment() const { return assignment_; }

  QTabWidget* PageControl() const { return pageControl_; }
  QPushButton* BackButton() const { return backButton_; }
  QPushButton* ContinueButton() const { return continueButton_; }
  QPushButton* CloseButton() const { return closeButton_; }
  QRadioButton* ExportRadioButton() const { return exportRadioButton_; }
  QRadioButton* ImportRadioButton() const { return importRadioButton_; }
  QRadioButton* ExportAllBtn() const { return exportAllBtn_; }
  QRadioButton* ExportFilteredBtn() const { return exportFilteredBtn_; }
  QRadioButton* FileRadioButton() const { return fileRadioButton_; }
  QRadioButton* ADORadioButton() const { return adoRadioButton_; }
  QComboBox* FileTypeComboBox() const { return fileTypeComboBox_; }
  QLineEdit* FileNameEdit() const { return fileNameEdit_; }
  QPushButton* SelectAdoBtn() const { return selectAdoBtn_; }
  QLabel* ConnectedLabel() const { return connectedLabel_; }
  QLineEdit* SQLEdit() const { return sqlEdit_; }
  QPushButton* SQLEditBtn() const { return sqlEditBtn_; }
  // The query on the ODBC source; null when the driver manager is missing.
  TVlnOdbcQuery* AdoDataSet() const { return adoDataSet_.get(); }
  QComboBox* QuoteBox() const { return quoteBox_; }
  QComboBox* SeparatorBox() const { return separatorBox_; }
  QComboBox* CharSetBox() const { return charSetBox_; }
  QCheckBox* FieldnamesCheckbox() const { return fieldnamesCheckbox_; }
  QTreeWidget* ImportListView() const { return importListView_; }
  QPlainTextEdit* TextFileMemo() const { return textFileMemo_; }
  QListWidget* MappingsListBox() const { return mappingsListBox_; }
  QListWidget* SourceColumnsListBox() const { return sourceColumnsListBox_; }
  QRadioButton* NameAssignRadioButton() const { return nameAssignRadioButton_; }
  QRadioButton* SortedAssignRadioButton() const { return sortedAssignRadioButton_; }
  QCheckBox* RecalcAutoIncBox() const { return recalcAutoIncBox_; }
  QRadioButton* ModeRadioButton(int mode) const { return modeButtons_[mode]; }
  QComboBox* TableIndexComboBox() const { return tableIndexComboBox_; }
  QLineEdit* FilterEdit() const { return filterEdit_; }
  QProgressBar* BatchMoveProgressBar() const { return batchMoveProgressBar_; }
  QPlainTextEdit* ResultMemo() const { return resultMemo_; }

 protected:
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildDataSourcePage();
  void BuildTextFileFormatPage();
  void BuildColumnMappingPage();
  void BuildBatchModePage();
  void BuildTransferPage();
  void UpdatePages();
  void SourceChanged();
  void ShowPage(TWizardPage page);
  bool ConfirmOverwrite(const std::string& name);
  void ApplyTextSettings();
  void ShowImportPreview();
  void ShowExportPreview();
  void ShowAssignment();
  void FillIndexList();
  TWizardFileType FileType() const;
  std::string FileName() const;
  bool IsImport() const;
  // The file of the table the wizard works on; empty for a data set that
  // is no table.
  std::string OwnFileName();
  bool IsOwnFile(const std::string& name);
  void Transfer();
  // Asks for the data source, user and password and connects.
  void SelectAdoSource();
  // The statement of SQLEdit becomes the query's and the query opens.
  void OpenAdoQuery();
  bool AdoConnected() const;
  bool AdoOpen() const;

  std::unique_ptr<TVlnBatchMove> batchMove_;
  std::unique_ptr<VlnDataSet::TVlnTable> tableCopy_;
  // The query goes before its connection.
  std::unique_ptr<TVlnOdbcConnection> adoConnection_;
  std::unique_ptr<TVlnOdbcQuery> adoDataSet_;
  std::string adoSource_;
  std::string adoUser_;
  TDataSet* dataSet_ = nullptr;  // the copy, or the data set handed in
  bool tableComponent_ = false;
  std::string confirmedName_;
  TColumnAssignment assignment_;
  bool creating_ = true;

  QTabWidget* pageControl_;
  QPushButton* backButton_;
  QPushButton* continueButton_;
  QPushButton* closeButton_;
  // Data source
  QRadioButton* exportRadioButton_;
  QRadioButton* importRadioButton_;
  QRadioButton* exportAllBtn_;
  QRadioButton* exportFilteredBtn_;
  QRadioButton* fileRadioButton_;
  QRadioButton* adoRadioButton_;
  QComboBox* fileTypeComboBox_;
  QLineEdit* fileNameEdit_;
  QPushButton* browseButton_;
  QPushButton* selectAdoBtn_;
  QLabel* connectedLabel_;
  QLabel* sqlLabel_;
  QLineEdit* sqlEdit_;
  QPushButton* sqlEditBtn_;
  // Text format
  QComboBox* quoteBox_;
  QComboBox* separatorBox_;
  QComboBox* charSetBox_;
  QLabel* quoteLabel_;
  QLabel* separatorLabel_;
  QLabel* charSetLabel_;
  QCheckBox* fieldnamesCheckbox_;
  QLabel* previewLabel_;
  QTreeWidget* importListView_;
  QPlainTextEdit* textFileMemo_;
  // Column mapping
  QListWidget* mappingsListBox_;
  QListWidget* sourceColumnsListBox_;
  QPushButton* assignAllColumnsButton_;
  QPushButton* assignColumnButton_;
  QPushButton* unAssignColumnButton_;
  QPushButton* unassignAllColumnsButton_;
  QRadioButton* nameAssignRadioButton_;
  QRadioButton* sortedAssignRadioButton_;
  QCheckBox* recalcAutoIncBox_;
  // Mode
  QRadioButton* modeButtons_[5];
  QComboBox* tableIndexComboBox_;
  QLineEdit* filterEdit_;
  // Transfer
  QProgressBar* batchMoveProgressBar_;
  QPlainTextEdit* resultMemo_;
};
