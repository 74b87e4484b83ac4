// The column page of the table designer: one column of the working list,
// with only the groups its type needs.  Every value is stored when its
// control loses the focus (or Enter is pressed); invalid input is refused
// with its message and the stored value shown again.
#pragma once

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "app/designers/model/table/VlnDesignColumns.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TVlnDatabase;

class TColumnPropertyEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TColumnPropertyEditor(QWidget* parent = nullptr);

  // The working list the page edits; the column shown is an index into it.
  void SetColumns(std::vector<TVlnDesignColumn>* columns) { columns_ = columns; }
  // Shows the column at index (-1: none, the page cleared).
  void SetFieldDef(int index);
  int FieldDefIndex() const { return index_; }
  void SetDatabase(TVlnDatabase* database);
  void SetReadOnly(bool readOnly);
  // Stores what the focused control holds; false when it was refused.
  bool StorePending();

  std::function<void(TColumnPropertyEditor&)> OnChange;
  std::function<std::string()> OnDefaultIndication;

  QLineEdit* NameEdit() const { return nameEdit_; }
  QComboBox* DataTypeBox() const { return dataTypeBox_; }
  QLineEdit* SizeEdit() const { return sizeEdit_; }
  QCheckBox* NullableCheckBox() const { return nullableCheckBox_; }
  QLineEdit* PrecisionEdit() const { return precisionEdit_; }
  QPlainTextEdit* EnumMemo() const { return enumMemo_; }
  QComboBox* LinkedTableBox() const { return linkedTableBox_; }
  QCheckBox* LinkIndexCheckBox() const { return linkIndexCheckBox_; }
  QComboBox* IndicationComboBox() const { return indicationComboBox_; }
  QCheckBox* UniqueCheckBox() const { return uniqueCheckBox_; }
  QLineEdit* CalcFieldExpressionEdit() const { return calcEdit_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TVlnDesignColumn* Current();
  void Changed();
  // Runs a store; a refusal shows its message and the column again.
  bool Store(const std::function<void(TVlnDesignColumn&)>& store);
  void DataTypeBoxChange(int position);
  void FileBtnClick();
  void Layout();

  // The edits that store on leaving them, for StorePending.
  std::vector<std::pair<QWidget*, std::function<bool()>>> stores_;
  std::vector<TVlnDesignColumn>* columns_ = nullptr;
  int index_ = -1;
  bool readOnly_ = false;
  bool showing_ = false;
  QWidget* fieldDefPanel_;
  QWidget* stringDefPanel_;
  QWidget* numericDefPanel_;
  QWidget* floatDefPanel_;
  QWidget* enumDefPanel_;
  QWidget* linkPanel_;
  QWidget* autoIncPanel_;
  QWidget* calculatedFieldPanel_;
  QLineEdit* nameEdit_;
  QComboBox* dataTypeBox_;
  QLineEdit* sizeEdit_;
  QCheckBox* nullableCheckBox_;
  QLineEdit* precisionEdit_;
  QPlainTextEdit* enumMemo_;
  QComboBox* linkedTableBox_;
  QPushButton* fileBtn_;
  QCheckBox* linkIndexCheckBox_;
  QComboBox* indicationComboBox_;
  QCheckBox* uniqueCheckBox_;
  QLineEdit* calcEdit_;
};
