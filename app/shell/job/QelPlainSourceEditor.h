// The stand-in source editor: a plain text editor with a status bar that
// shows the caret's line and column.  Editing, indenting and commenting
// work on the text; the dialogs of the real editor (search, replace, go to
// line, formula assistant, options, printing the source) come with it and
// do nothing here.
#pragma once

#include <QWidget>

#include <functional>

#include "app/shell/job/QelSourceEditor.h"

class QPlainTextEdit;

class TQelPlainSourceEditor : public QWidget, public TQelSourceEditor {
  Q_OBJECT

 public:
  explicit TQelPlainSourceEditor(QWidget* parent = nullptr);

  QPlainTextEdit* Edit() const { return edit_; }

  QWidget* Widget() override { return this; }
  QStatusBar* StatusBar() override { return statusBar_; }
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  bool NeedsSave() const override;
  void SetModified(bool modified) override;
  void SetEditorFont(const std::string& name, int size, int tabWidth) override;
  void SetTables(const std::vector<TQelTableComponent*>& /*tables*/) override {}
  void SetScripting(TVlnEasyScripting* /*scripting*/) override {}
  void Undo() override;
  void Redo() override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void DeleteSelection() override;
  void SelectAll() override;
  void IndentLines() override;
  void UnindentLines() override;
  void CommentLines() override;
  void UncommentLines() override;
  void EditSelectionAsExpression() override {}
  void Find() override {}
  void FindNext() override {}
  void Replace() override {}
  void GotoLine() override {}
  void PrintSource() override {}
  void EditOptions() override {}

 private:
  // Applies the change to every line the selection touches.
  void ChangeSelectedLines(const std::function<QString(const QString&)>& change);
  void ShowPosition();

  QPlainTextEdit* edit_;
  QStatusBar* statusBar_;
  int tabWidth_ = 2;
};
