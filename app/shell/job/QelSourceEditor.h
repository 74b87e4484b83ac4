// What the job editor window needs of a source editor frame: its widget and
// status bar, loading and saving the text, the changed state, fonts and
// the editing, searching and printing commands.  The module editor's frame
// implements it; until then the plain editor (QelPlainSourceEditor.h)
// stands in.
#pragma once

#include <string>
#include <vector>

class QStatusBar;
class QWidget;
class TQelTableComponent;
class TVlnEasyScripting;

class TQelSourceEditor {
 public:
  virtual ~TQelSourceEditor() = default;

  virtual QWidget* Widget() = 0;
  virtual QStatusBar* StatusBar() = 0;

  // File names are Windows-1252; the text is read and written as stored.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  virtual void SaveToFile(const std::string& fileName) = 0;
  virtual bool NeedsSave() const = 0;
  virtual void SetModified(bool modified) = 0;

  virtual void SetEditorFont(const std::string& name, int size, int tabWidth) = 0;
  virtual void SetTables(const std::vector<TQelTableComponent*>& tables) = 0;
  virtual void SetScripting(TVlnEasyScripting* scripting) = 0;

  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void DeleteSelection() = 0;
  virtual void SelectAll() = 0;
  virtual void IndentLines() = 0;
  virtual void UnindentLines() = 0;
  virtual void CommentLines() = 0;
  virtual void UncommentLines() = 0;
  virtual void EditSelectionAsExpression() = 0;
  virtual void Find() = 0;
  virtual void FindNext() = 0;
  virtual void Replace() = 0;
  virtual void GotoLine() = 0;
  virtual void PrintSource() = 0;
  virtual void EditOptions() = 0;
};
