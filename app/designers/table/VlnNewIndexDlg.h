// The index definition dialog: one index of a table, hierarchical over a
// list of columns (each ascending or descending, string columns with a key
// length), calculated from an expression, or full-text over checked
// columns with a dictionary table; up to level 3 also the capacity.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "app/designers/model/table/VlnIndexDefinitionRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace VlnDataSet {
class TVlnTable;
}

class TIndexDefinition : public QDialog {
  Q_OBJECT

 public:
  explicit TIndexDefinition(QWidget* owner = nullptr);

  void SetTable(VlnDataSet::TVlnTable* table);
  // Before the dialog is shown only.
  void SetEditableStringLength(bool editable);
  // Shows the index of that name (case ignored) with its descending
  // columns; false when the table has none of that name.
  bool LoadIndex(const std::string& name, const std::string& descendingFields);

  std::string IndexName() const;
  bool IsUnique() const;
  bool IsCalculated() const;
  bool IsFulltext() const;
  std::string GetExpression() const;
  // 0 all index columns, 1 the descending ones, 2 the checked full-text
  // columns.
  std::string GetFieldList(int mode) const;
  int32_t GetCapacity() const;
  bool IsChanged() const;
  // The dictionary table chosen, and whether it is to be made.
  std::string Dictionary() const;
  bool NewDictionary() const;
  int32_t NewDictionaryKeywordLength() const;

  QLineEdit* IndexNameEdit() const { return indexNameEdit_; }
  QRadioButton* HirarchRBtn() const { return hirarchRBtn_; }
  QRadioButton* CalcRBtn() const { return calcRBtn_; }
  QRadioButton* FTextRBtn() const { return fTextRBtn_; }
  QCheckBox* UniqueCheckBox() const { return uniqueCheckBox_; }
  QTabWidget* Pages() const { return pages_; }
  QListWidget* ColumnsListBox() const { return columnsListBox_; }
  QListWidget* DefinitionListBox() const { return definitionListBox_; }
  QPushButton* InsertBtn() const { return insertBtn_; }
  QPushButton* DeleteBtn() const { return deleteBtn_; }
  QPushButton* DeleteAllBtn() const { return deleteAllBtn_; }
  QPushButton* MoveUpBtn() const { return moveUpBtn_; }
  QPushButton* MoveDownBtn() const { return moveDownBtn_; }
  QRadioButton* AscendingRBtn() const { return ascendingRBtn_; }
  QRadioButton* DescendingRBtn() const { return descendingRBtn_; }
  QSpinBox* FieldLengthEdit() const { return fieldLengthEdit_; }
  QLineEdit* IndexInput() const { return indexInput_; }
  QComboBox* CapacityComboBox() const { return capacityComboBox_; }
  QListWidget* ColumnsCheckListBox() const { return columnsCheckListBox_; }
  QComboBox* DictionaryComboBox() const { return dictionaryComboBox_; }
  QLineEdit* DicTableNameEdit() const { return dicTableNameEdit_; }
  QSpinBox* DicKeywordLenSpinEdit() const { return dicKeywordLenSpinEdit_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  void accept() override;

 private:
  void InsertColumn();
  void DeleteColumn();
  void MoveColumn(int delta);
  void ShowDescriptions(int select);
  void DescriptionSelected();
  void TypeChanged();
  void UpdateOk();
  int32_t ColumnSize(const std::u16string& name) const;
  VlnIndexDesign::TIndexShape Shape() const;

  VlnDataSet::TVlnTable* table_ = nullptr;
  std::vector<VlnIndexDesign::TIndexDescription> descriptions_;
  // The loaded index as it was, for IsChanged.
  bool loaded_ = false;
  VlnIndexDesign::TIndexShape kept_;
  bool editableLength_ = false;
  bool showing_ = false;
  std::string name_;
  bool unique_ = false;

  QLineEdit* indexNameEdit_;
  QRadioButton* hirarchRBtn_;
  QRadioButton* calcRBtn_;
  QRadioButton* fTextRBtn_;
  QCheckBox* uniqueCheckBox_;
  QTabWidget* pages_;
  QWidget* hirarchicTab_;
  QWidget* calculatedTab_;
  QWidget* advancedTab_;
  QWidget* fulltextTab_;
  QListWidget* columnsListBox_;
  QListWidget* definitionListBox_;
  QPushButton* insertBtn_;
  QPushButton* deleteBtn_;
  QPushButton* deleteAllBtn_;
  QPushButton* moveUpBtn_;
  QPushButton* moveDownBtn_;
  QRadioButton* ascendingRBtn_;
  QRadioButton* descendingRBtn_;
  QSpinBox* fieldLengthEdit_;
  QLabel* fieldLengthLabel_;
  QLabel* expressionInfoLabel_;
  QLabel* defPhraseLabel_;
  QLineEdit* indexInput_;
  QComboBox* capacityComboBox_;
  QListWidget* columnsCheckListBox_;
  QComboBox* dictionaryComboBox_;
  QLineEdit* dicTableNameEdit_;
  QSpinBox* dicKeywordLenSpinEdit_;
  QSpinBox* minRelevanceSpinEdit_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
