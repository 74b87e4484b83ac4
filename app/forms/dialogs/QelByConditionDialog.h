// "Suchen mit Bedingung": the search condition built from up to three
// lines of field, comparison and value, or typed directly, checked by the
// engine before the dialog closes with OK, and what the caller is to do
// with the records found.
//
// The object is reused: the page shown last stays selected, the value
// boxes keep what was entered before (newest on top).
#pragma once

#include <QDialog>
#include <QString>

#include <array>

#include "app/forms/dialogs/QelConditionText.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TQelClickLabel;
namespace VlnDataSet {
class TVlnTable;
}

class TQelByConditionDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLineCount = 3;

  explicit TQelByConditionDialog(QWidget* parent = nullptr);

  // The table the fields are listed from and the condition is checked on
  // (not owned).
  void SetTable(VlnDataSet::TVlnTable* table);
  VlnDataSet::TVlnTable* Table() const { return table_; }
  // The memo's text with "Suchbedingung direkt eingeben" checked, else the
  // condition of the three lines.
  QString GetCondition() const;
  // The condition of the three lines as they stand.
  QString LinesCondition() const;
  // The index of the "Aktion" item chosen (0 to 3).
  int Action() const;
  bool RestrictToFound() const;
  // A caller that uses only the condition disables both.
  void SetActionEnabled(bool enabled);

  void ClearLine(int line);
  // Switches the sorting of the field lists and fills them anew.
  void ToggleSorting();
  bool Sorted() const { return sorted_; }

  QTabWidget* Pages() const { return pages_; }
  QComboBox* JunctionBox(int line) const { return junction_[static_cast<size_t>(line)]; }  // null for line 0
  QComboBox* FieldBox(int line) const { return field_[static_cast<size_t>(line)]; }
  QComboBox* ComparisonBox(int line) const { return comparison_[static_cast<size_t>(line)]; }
  QComboBox* ValueBox(int line) const { return value_[static_cast<size_t>(line)]; }
  QToolButton* ClearButton(int line) const { return clear_[static_cast<size_t>(line)]; }
  TQelClickLabel* SortLabel() const { return sortLabel_; }
  QCheckBox* DirectBox() const { return directBox_; }
  QPlainTextEdit* Memo() const { return memo_; }
  QGroupBox* ActionGroup() const { return actionGroup_; }
  QRadioButton* ActionButton(int index) const;
  QCheckBox* RestrictBox() const { return restrictBox_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PageChanged(int index);
  void FillFieldLists();
  void RememberValues();
  void FocusPage();

  VlnDataSet::TVlnTable* table_ = nullptr;
  bool sorted_ = false;
  int shownPage_ = 1;
  QTabWidget* pages_;
  std::array<QComboBox*, kLineCount> junction_{};
  std::array<QComboBox*, kLineCount> field_{};
  std::array<QComboBox*, kLineCount> comparison_{};
  std::array<QComboBox*, kLineCount> value_{};
  std::array<QToolButton*, kLineCount> clear_{};
  TQelClickLabel* sortLabel_;
  QCheckBox* directBox_;
  QPlainTextEdit* memo_;
  QGroupBox* actionGroup_;
  QButtonGroup* actions_;
  QCheckBox* restrictBox_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
