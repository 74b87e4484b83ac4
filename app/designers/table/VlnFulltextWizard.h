// The full-text index wizard: builds a keyword index of the older, linked
// kind for a table.  A keyword table holds every word found in the chosen
// text columns with its frequency, and a relation column of the table
// links each record to its words.  The wizard either creates a new
// keyword table and relation column and fills them, or refills a pair the
// table already has.
#pragma once

#include <QDialog>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/model/table/VlnFulltextWizardRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace VlnDataSet {
class TVlnTable;
}

class TVlnFulltextWizard : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnFulltextWizard(QWidget* owner = nullptr);
  ~TVlnFulltextWizard() override;

  // Prepares the pages for the table (not owned); false, after its
  // message, for a table the wizard cannot index.  The table's keyword
  // table is given back as it was unless the wizard ends with OK.
  bool SetTable(VlnDataSet::TVlnTable* table);
  bool Ready() const { return ready_; }
  // Shows the wizard modally: 1 when the index was built, else 2.  A
  // failure of the indexing itself is raised here, after the wizard closed.
  int Execute();
  // After OK: whether a new keyword table was made, and its name.
  bool NewIndexMode() const { return newIndex_; }
  const std::string& KeywordTableName() const { return keywordTableName_; }

  // The pause between the finished indexing and the wizard's end, so the
  // result can be read; tests make it short.
  int FinishPauseMs = 3000;

  QStackedWidget* Pages() const { return pages_; }
  QPushButton* PrevBtn() const { return prevBtn_; }
  QPushButton* NextBtn() const { return nextBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }
  QRadioButton* RefreshIndexRBtn() const { return refreshIndexRBtn_; }
  QRadioButton* NewIndexRBtn() const { return newIndexRBtn_; }
  QComboBox* RelTablesComboBox() const { return relTablesComboBox_; }
  QLineEdit* TableSelectEdit() const { return tableSelectEdit_; }
  QLineEdit* FieldSelectEdit() const { return fieldSelectEdit_; }
  QSpinBox* MaxLengthSpinEdit() const { return maxLengthSpinEdit_; }
  QCheckBox* UseUnicodeCheckBox() const { return useUnicodeCheckBox_; }
  QLabel* UnicodeInfoLabel() const { return unicodeInfoLabel_; }
  QListWidget* ColumnsListBox() const { return columnsListBox_; }
  QListWidget* FTFieldsListBox() const { return ftFieldsListBox_; }
  QPushButton* InsertBtn() const { return insertBtn_; }
  QPushButton* InsertAllBtn() const { return insertAllBtn_; }
  QPushButton* DeleteBtn() const { return deleteBtn_; }
  QPushButton* DeleteAllBtn() const { return deleteAllBtn_; }
  QLineEdit* UpperLimitEdit() const { return upperLimitEdit_; }
  QLineEdit* ConterWordsFile() const { return conterWordsFile_; }
  QLabel* ResultLabel() const { return resultLabel_; }
  VlnFulltextWizard::TWizardPage ActivePage() const;

 protected:
  void reject() override;

 private:
  void BuildChoosePage();
  void BuildNamesPage();
  void BuildColumnsPage();
  void BuildLimitsPage();
  void BuildRunPage();
  void FillColumnLists(bool unicode);
  void ShowLists(int sourceSelection, int targetSelection);
  void Move(bool insert, bool all);
  void UpdateButtons();
  void GoNext();
  void GoPrev();
  bool LeaveChoosePage();
  void FieldSelectLeft();
  void SearchStopWordFile();
  void Run();
  bool CreateKeywordTable();
  void Message(const std::string& text);
  void RestoreKeywordTable();

  VlnDataSet::TVlnTable* table_ = nullptr;
  VlnDataSet::TVlnTable* previousKeywordTable_ = nullptr;
  std::unique_ptr<VlnDataSet::TVlnTable> keywordTable_;
  VlnFulltextWizard::TWizardColumns columns_;
  std::vector<std::string> available_;
  std::vector<std::string> chosen_;
  bool chooseVisible_ = false;
  bool newIndex_ = true;
  bool unicode_ = false;
  bool ready_ = false;
  bool finished_ = false;
  std::string keywordTableName_;
  std::string relationColumn_;
  int32_t maxLength_ = 20;
  std::string fields_;
  std::string stopWordFile_;
  int32_t frequencyLimit_ = 1000;
  int phase_ = 0;
  std::exception_ptr failure_;

  QStackedWidget* pages_;
  QPushButton* prevBtn_;
  QPushButton* nextBtn_;
  QPushButton* cancelBtn_;
  QRadioButton* refreshIndexRBtn_ = nullptr;
  QRadioButton* newIndexRBtn_ = nullptr;
  QComboBox* relTablesComboBox_ = nullptr;
  QLineEdit* tableSelectEdit_ = nullptr;
  QLineEdit* fieldSelectEdit_ = nullptr;
  QSpinBox* maxLengthSpinEdit_ = nullptr;
  QCheckBox* useUnicodeCheckBox_ = nullptr;
  QLabel* unicodeInfoLabel_ = nullptr;
  QListWidget* columnsListBox_ = nullptr;
  QListWidget* ftFieldsListBox_ = nullptr;
  QPushButton* insertBtn_ = nullptr;
  QPushButton* insertAllBtn_ = nullptr;
  QPushButton* deleteBtn_ = nullptr;
  QPushButton* deleteAllBtn_ = nullptr;
  QLineEdit* upperLimitEdit_ = nullptr;
  QLineEdit* conterWordsFile_ = nullptr;
  QProgressBar* updateProgressBar_ = nullptr;
  QProgressBar* createIndexProgressBar_ = nullptr;
  QLabel* resultLabel_ = nullptr;
};
