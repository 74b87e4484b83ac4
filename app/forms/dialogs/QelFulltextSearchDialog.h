// "Suche mit Schlüsselwörtern": up to three keywords that must all occur
// (or a search text typed directly) and the keyword table to search in,
// which the caller lists.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TQelFulltextSearchDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelFulltextSearchDialog(QWidget* parent = nullptr);

  // The selected keyword table, empty without a selection.
  QString GetKeywordTable() const;
  // The memo's text with "Suchbedingung direkt eingeben" checked, else the
  // keywords joined by " , ".
  QString GetSearchText() const;

  QComboBox* KeywordTableBox() const { return keywordTables_; }
  QLineEdit* KeywordEdit(int i) const { return keywords_[static_cast<size_t>(i)]; }
  QCheckBox* DirectBox() const { return directBox_; }
  QPlainTextEdit* Memo() const { return memo_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* keywordTables_;
  std::array<QLineEdit*, 3> keywords_{};
  QCheckBox* directBox_;
  QPlainTextEdit* memo_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
