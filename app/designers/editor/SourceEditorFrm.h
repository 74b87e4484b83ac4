// The source editor frame: the text of a module or job in a memo with
// highlighting, a margin of line numbers and breakpoints, find and replace,
// go to line, printing, line comments and indentation, and a status bar
// that its host shows.  Module windows and the job editor each embed one.
//
// The host hands it the module component (breakpoint lines, the class at
// the caret, parameter help), the scripting session (breakpoints) and the
// project's tables; none of them is owned.  A breakpoint mark is a
// breakpoint of the session: every toggle and every move of a mark with
// its text goes to the session at once, so the program stops at the marked
// lines.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/model/editor/QelSourceStyler.h"
#include "app/shell/job/QelSourceEditor.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QStatusBar;
class QTextDocument;
class TQelFindDialog;
class TQelSourceHighlighter;
class TQelSourceMemo;
class TVlnEasyModule;
struct TQelMarkMove;

class TSourceEditorFrm : public QWidget, public TQelSourceEditor {
  Q_OBJECT

 public:
  explicit TSourceEditorFrm(QWidget* parent = nullptr, TQelSourceStyler::TKind kind = TQelSourceStyler::Module);
  ~TSourceEditorFrm() override;

  TQelSourceMemo* MemoEditor() const { return memo_; }
  TQelSourceHighlighter* Highlighter() const { return highlighter_; }
  void SetStyler(TQelSourceStyler::TKind kind);

  void SetModule(TVlnEasyModule* module) { module_ = module; }
  // The host's primary table (not owned), chosen first in the formula
  // assistant.
  void SetPrimaryTable(TQelTableComponent* table) { primaryTable_ = table; }
  TVlnEasyModule* Module() const { return module_; }
  TVlnEasyScripting* Scripting() const { return scripting_; }
  const std::string& FilePath() const { return filePath_; }
  const std::string& FileName() const { return fileName_; }
  const QString& LastSearchText() const { return lastSearch_; }

  // TQelSourceEditor
  QWidget* Widget() override { return this; }
  QStatusBar* StatusBar() override { return statusBar_; }
  // Raises EInOutError when the file cannot be read, EQelSourceCharacter
  // (nothing written) when a character has no Windows-1252 code.
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  bool NeedsSave() const override;
  void SetModified(bool modified) override;
  void SetEditorFont(const std::string& name, int size, int tabWidth) override;
  void SetTables(const std::vector<TQelTableComponent*>& tables) override { tables_ = tables; }
  void SetScripting(TVlnEasyScripting* scripting) override;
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
  // The formula assistant on the selection, with the primary table
  // chosen; on OK the selection becomes the formula without blanks around.
  void EditSelectionAsExpression() override;
  void Find() override;
  void FindNext() override;
  void Replace() override { FindReplace(); }
  void GotoLine() override { GotoLineDialog(); }
  void PrintSource() override;
  void EditOptions() override;

  std::u16string GetText() const;
  void FindReplace();
  // n is 1-based; n <= 0 or beyond the last line does nothing.
  void GotoLine(int n);
  void GotoLineDialog();
  void SelectErrorPosition(int line, int column);
  void ClearLineMarks();
  // The debugger's current line (1-based; 0 clears it).
  void SetDebugLine(int line);
  // Toggles the breakpoint of a line (1-based) through the session.
  void ToggleBreakpoint(int line);
  // The memo's text on the printer, its lines as they are.
  void PrintTo(QPrinter& printer);
  // The symbol list: the members of the class of the object expression
  // that ends at the caret, in TSymbolChoiceDialog; the choice is inserted
  // at the caret.
  void ShowSymbols();
  // The parameter hint: the help of the global function whose "(" stands
  // before the caret, in the hint window below the caret.  Enter, Escape
  // or ")" close it.
  void ShowParameters();
  QLabel* HintWindow() const { return hint_; }
  // The identifier at the caret, for the help's keywords.
  std::string GetWordAtCaret() const;
  void HostNotify() {}
  void AfterGotoLine() {}

  // Fired after the options dialog was confirmed.
  std::function<void(TSourceEditorFrm&)> OnOptionsChanged;
  // The memo's font (Windows-1252 name, points) and tab width.
  std::string EditorFontName() const;
  int EditorFontSize() const;
  int TabWidth() const { return tabWidth_; }

  QAction* ActDebugToggleBreakpoint() const { return actToggleBreakpoint_; }
  QMenu* PopupMenu() const { return popup_; }
  QLabel* StatusPanel(int n) const { return panels_[static_cast<size_t>(n)]; }
  TQelFindDialog* FindDialog();
  TQelFindDialog* FindReplaceDialog();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTextDocument* document() const;
  void BuildActions();
  void RefreshStatus();
  void ChangeSelectedLines(bool (*change)(std::vector<std::u16string>&, int32_t, int32_t));
  void MarksMoved(const std::vector<TQelMarkMove>& moves);
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::string ModuleFileName() const;

  TQelSourceMemo* memo_;
  QLabel* hint_ = nullptr;
  TQelSourceHighlighter* highlighter_ = nullptr;
  QStatusBar* statusBar_;
  std::vector<QLabel*> panels_;
  QMenu* popup_ = nullptr;
  QAction* actToggleBreakpoint_ = nullptr;
  std::unique_ptr<TQelFindDialog> findDialog_;
  std::unique_ptr<TQelFindDialog> replaceDialog_;

  std::string filePath_;
  std::string fileName_;
  TVlnEasyScripting* scripting_ = nullptr;
  TVlnEasyModule* module_ = nullptr;
  std::vector<TQelTableComponent*> tables_;
  TQelTableComponent* primaryTable_ = nullptr;
  QString lastSearch_;
  bool changed_ = false;
  int tabWidth_ = 2;
};
