// The field chooser: the user marks fields of a table in a multi-select
// list.  An instance can serve many uses: its caller sets the caption and
// the table before each one.
#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;
class TDataSet;

class TQelFieldListDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelFieldListDialog(QWidget* parent = nullptr);

  // Remembers the table, opens it and lists its field names.
  void SetTable(TDataSet* table);
  TDataSet* Table() const { return table_; }
  int GetSelCount() const;
  // The n-th marked entry in list order, counting from 0; text is left as
  // it was when fewer than n + 1 entries are marked.
  void GetSelected(int n, QString& text) const;

  QListWidget* FieldListBox() const { return list_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  TDataSet* table_ = nullptr;
  QListWidget* list_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
