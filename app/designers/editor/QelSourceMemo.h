// The source editor's text: a plain text editor with a margin of line
// numbers (four digits), breakpoint marks and the debugger's current line.
//
// Breakpoint marks belong to text lines: the memo watches every change of
// its document and moves the marks with their lines (MarksMoved tells the
// owner, who moves the session's breakpoints).  A click into the margin
// asks for a toggle on its line (MarginClicked); the owner decides and sets
// the mark.  Lines are 0-based in here.
#pragma once

#include <QPlainTextEdit>

#include <vector>

#include "app/designers/model/editor/QelBreakpointMarks.h"

class TQelSourceMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TQelSourceMemo(QWidget* parent = nullptr);

  QWidget* Margin() const { return margin_; }
  int MarginWidth() const;

  const TQelBreakpointMarks& Marks() const { return marks_; }
  void SetMark(int line, bool on);
  void ClearMarks();
  // -1: none.
  int DebugLine() const { return debugLine_; }
  void SetDebugLine(int line);

  int FirstVisibleLine() const;
  // Whole lines the view shows (at least 1).
  int VisibleLineCount() const;
  void ScrollToTopLine(int line);

  // The lines as UTF-16, one entry per block; the text as Qt keeps it, no
  // space for no-break space as toPlainText would give.
  std::vector<std::u16string> Lines() const;
  // Replaces the text; the marks are cleared, undo starts afresh.
  void SetLines(const std::vector<std::u16string>& lines);
  // Replaces lines first..last (as the undo step of one edit) by the given
  // lines, keeping the marks where they are.
  void ReplaceLines(int first, int last, const std::vector<std::u16string>& lines);

  void PaintMargin(QPaintEvent* event);
  // After a font change: the margin's width follows the digits.
  void UpdateMarginWidth();

 signals:
  void MarginClicked(int line);
  void MarksMoved(const std::vector<TQelMarkMove>& moves);
  void OverwriteModeChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateMargin(const QRect& rect, int dy);
  void UpdateLineColours();
  void DocumentChanged(int position, int removed, int added);

  QWidget* margin_;
  TQelBreakpointMarks marks_;
  int debugLine_ = -1;
  int blockCount_ = 1;
  bool loading_ = false;
};
