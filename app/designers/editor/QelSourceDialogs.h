// The source editor's small dialogs: go to line, the editor options, and
// find and find-and-replace over a plain text editor.
#pragma once

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QLabel;
class QListWidget;
class TVlnEasyModule;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// "Gehe zu Zeile": the line number to go to.
class TQelGotoLineNoDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelGotoLineNoDialog(QWidget* parent = nullptr);
  QLineEdit* LineNoEdit() const { return lineNoEdit_; }
  // 0 when the text is no number.
  int LineNo() const;

 private:
  QLineEdit* lineNoEdit_;
};

// "Editor Einstellungen": tab width, a fixed-pitch font and its size.
class TQelSourceEditorOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelSourceEditorOptionsDialog(QWidget* parent = nullptr);
  void SetValues(const QString& fontName, int fontSize, int tabWidth);
  QString FontName() const;
  int FontSize() const;
  int TabWidth() const;

  QComboBox* FontCombo() const { return font_; }
  QSpinBox* SizeEdit() const { return size_; }
  QSpinBox* TabEdit() const { return tab_; }

 private:
  QSpinBox* tab_;
  QComboBox* font_;
  QSpinBox* size_;
};

// Find, and with `replace` find and replace, in the editor it is given.
// Searching starts at the caret and stops at the text's end; a search
// that finds nothing says "Der Text wurde nicht gefunden.".
class TQelFindDialog : public QDialog {
  Q_OBJECT

 public:
  TQelFindDialog(QPlainTextEdit* editor, bool replace, QWidget* parent = nullptr);

  QLineEdit* FindEdit() const { return find_; }
  QLineEdit* ReplaceEdit() const { return replaceEdit_; }
  QCheckBox* CaseBox() const { return case_; }
  QCheckBox* WordBox() const { return word_; }
  QCheckBox* BackwardBox() const { return backward_; }

  QString FindText() const;
  void SetFindText(const QString& text);
  QTextDocument::FindFlags Options() const;

  // One search with the dialog's text and options; false when nothing
  // was found (the not-found message is the caller's).
  bool FindNext();
  // Replaces the found selection, when it is one, then finds the next.
  bool ReplaceOne();
  // Every occurrence from the text's start, as one undo step; the count.
  int ReplaceAll();

 signals:
  void Searched(const QString& text);

 private:
  void SearchClicked();
  bool SelectionMatches() const;

  QPlainTextEdit* editor_;
  QLineEdit* find_;
  QLineEdit* replaceEdit_ = nullptr;
  QCheckBox* case_;
  QCheckBox* word_;
  QCheckBox* backward_;
};

// The symbol choice: the members of a class, each one's help below the
// list.  Double click or OK takes the chosen one.
class TSymbolChoiceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TSymbolChoiceDialog(QWidget* parent = nullptr);
  QListWidget* SymbolListBox() const { return list_; }
  QLabel* DescriptionPanel() const { return description_; }
  // The module whose loaded members the descriptions come from.
  void SetModule(TVlnEasyModule* module);

 private:
  void ShowDescription();

  QListWidget* list_;
  QLabel* description_;
  TVlnEasyModule* module_ = nullptr;
};

// The find dialogs' not-found message.
void QelShowTextNotFound(QWidget* parent);
