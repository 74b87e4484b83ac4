// TQelTableLinkDialog: the static links between the tables of a database,
// "$TableA[fields A]=$TableB[fields B]", edited as a list and checked one by
// one by the session's link model, which holds them.
//
// The links are read from the session when the dialog is shown.  OK hands
// the list to the session; a list the session rejects keeps the dialog
// open with the session's links set back to those read at the start.
// Cancel and the close box set back the links read at the start, so the
// session always ends with either the confirmed list or the one it had.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "app/designers/model/tools/TableLinkText.h"

class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
class QPushButton;
class TComponent;
class TVlnDatabase;
namespace VlnDataSet {
class TVlnTable;
}

class TQelTableLinkDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelTableLinkDialog(QWidget* parent = nullptr);

  // Set before showing: the project database, whose session all engine
  // calls use, and the project's table components (not owned).
  TVlnDatabase* Database = nullptr;
  std::vector<TComponent*> Tables;

  // What the buttons do.
  void AddLink();
  void ReplaceLink();
  void RemoveLink();
  void RunAssistant(bool sideA);
  // Shows the selected entry in the four boxes.
  void ShowSelectedLink();

  // The links text read when the dialog was shown.
  const std::u16string& LinksAtStart() const { return linksAtStart_; }

  QComboBox* TableAComboBox() const { return tableA_; }
  QComboBox* TableBComboBox() const { return tableB_; }
  QComboBox* FieldAComboBox() const { return fieldA_; }
  QComboBox* FieldBComboBox() const { return fieldB_; }
  QListWidget* ListBoxTableLinks() const { return links_; }
  QToolButton* ButtonAddLink() const { return addBtn_; }
  QToolButton* ButtonReplaceLink() const { return replaceBtn_; }
  QToolButton* ButtonRemoveLink() const { return removeBtn_; }
  QToolButton* ButtonAssistentA() const { return assistantA_; }
  QToolButton* ButtonAssistentB() const { return assistantB_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int32_t Session() const;
  void FillTableBoxes();
  void FillFields(QComboBox* tableBox, QComboBox* fieldBox);
  VlnDataSet::TVlnTable* ChosenTable(QComboBox* tableBox) const;
  // The link of the four boxes, checked by the engine; empty with the
  // reason in error when it fails.
  std::u16string CheckedLink(QString& error);
  QString LastErrorText() const;
  // Hands the text to the session; false with the engine's text shown.
  bool SetSessionLinks(const std::u16string& text, bool showFailure);

  QLabel* labelTable_;
  QLabel* labelField_;
  QLabel* labelLinked_;
  QLabel* labelMatches_;
  QLabel* labelList_;
  QComboBox* tableA_;
  QComboBox* fieldA_;
  QComboBox* tableB_;
  QComboBox* fieldB_;
  QListWidget* links_;
  QToolButton* addBtn_;
  QToolButton* replaceBtn_;
  QToolButton* removeBtn_;
  QToolButton* assistantA_;
  QToolButton* assistantB_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  std::vector<VlnDataSet::TVlnTable*> listed_;
  std::u16string linksAtStart_;
};
