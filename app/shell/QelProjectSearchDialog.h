// "Suchen im Projekt": finds a text in the source files of the project's
// modules, form-bound modules and database jobs, one match at a time, in
// the order of the project's tables and their elements, and shows each
// match in the module editor that OnOpenEditor gives for the file.  The
// file being searched is held in a hidden text document.  At the end of
// the project it says "Text nicht gefunden." until "Vom Anfang an" is
// checked again (editing the search text checks it).
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;
class TQelProject;

class TQelProjectSearchDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelProjectSearchDialog(QWidget* parent = nullptr);

  // Opens the file in the module editor and gives its text control, or
  // null when there is none; installed by the frame.
  std::function<QPlainTextEdit*(const std::string& file)> OnOpenEditor;

  // The open project (none: nothing is found).
  void SetProject(TQelProject* project);
  // "Weitersuchen": true when a match was found (and shown).
  bool Search();

  QLineEdit* SearchTextEdit() const { return searchText_; }
  QCheckBox* WholeWordsOnlyCheckBox() const { return wholeWords_; }
  QCheckBox* CaseSensitiveCheckBox() const { return caseSensitive_; }
  QCheckBox* FromTheBeginningCheckBox() const { return fromBeginning_; }
  QCheckBox* ModulesCheckBox() const { return modules_; }
  QCheckBox* JobsCheckBox() const { return jobs_; }
  QPushButton* SearchButton() const { return searchButton_; }
  QPushButton* CloseButton() const { return closeButton_; }
  // The file being searched.
  const std::string& CurrentFile() const { return currentFile_; }

 private:
  // Loads the next file to search; false at the end of the project.
  bool NextFile();

  QLineEdit* searchText_;
  QCheckBox* wholeWords_;
  QCheckBox* caseSensitive_;
  QCheckBox* fromBeginning_;
  QCheckBox* modules_;
  QCheckBox* jobs_;
  QPushButton* searchButton_;
  QPushButton* closeButton_;
  QTextDocument* memo_;

  TQelProject* project_ = nullptr;
  int tableIndex_ = 0;
  int elementIndex_ = -1;
  std::string currentFile_;
  int position_ = -1;
  int matchLength_ = 0;
};
