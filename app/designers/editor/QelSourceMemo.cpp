/*
 * Extends a plain text editor with a painted strip on its left and coloured line backgrounds. Text
 * changes arrive in DocumentChanged, which works out from the block count how many line ends came
 * and went, lets marks_ shift its lines and reports the moves by signal. Marks, the debug line and
 * the caret line all end in UpdateLineColours, which rebuilds the backgrounds and repaints the
 * strip. blockCount_ must match the document before an edit arrives, so loading and editing both
 * bring it up to date.
 */
#include "app/designers/editor/QelSourceMemo.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace {

const QColor kMarginBack(240, 240, 240);
const QColor kBreakpointBack(255, 200, 200);
const QColor kBreakpointMark(200, 0, 0);
const QColor kDebugLineBack(0, 0, 128);
const QColor kActiveLineBack(232, 242, 254);

class MarginArea : public QWidget {
 public:
  explicit MarginArea(TQelSourceMemo* memo) : QWidget(memo), memo_(memo) { setObjectName(QStringLiteral("Gutter")); }
  QSize sizeHint() const override { return {memo_->MarginWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { memo_->PaintMargin(event); }
  void mousePressEvent(QMouseEvent* event) override {
    QTextCursor cursor = memo_->cursorForPosition(QPoint(0, event->position().toPoint().y()));
    emit memo_->MarginClicked(cursor.blockNumber());
  }

 private:
  TQelSourceMemo* memo_;
};

}  // namespace

TQelSourceMemo::TQelSourceMemo(QWidget* parent) : QPlainTextEdit(parent), margin_(new MarginArea(this)) {
  setObjectName(QStringLiteral("MemoEditor"));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, QColor(0, 0, 128));
  colours.setColor(QPalette::HighlightedText, Qt::white);
  colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 0, 128));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
  setPalette(colours);
  document()->setMaximumBlockCount(0);
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMarginWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TQelSourceMemo::UpdateMargin);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TQelSourceMemo::UpdateLineColours);
  connect(document(), &QTextDocument::contentsChange, this, &TQelSourceMemo::DocumentChanged);
  UpdateMarginWidth();
  UpdateLineColours();
}

// The digits are measured in the current font, the rest is fixed: with digits 8 pixels wide the
// result is 16 + 32 + 6 = 54.
int TQelSourceMemo::MarginWidth() const {
  // Four digits and room for the mark in front of them.
  return 16 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * 4 + 6;
}

void TQelSourceMemo::UpdateMarginWidth() {
  setViewportMargins(MarginWidth(), 0, 0, 0);
  QRect inner = contentsRect();
  margin_->setGeometry(QRect(inner.left(), inner.top(), MarginWidth(), inner.height()));
}

// A scroll shifts the pixels already painted and repaints only the uncovered part; any other
// update repaints just the strip beside the changed text.
void TQelSourceMemo::UpdateMargin(const QRect& rect, int dy) {
  if (dy != 0)
    margin_->scroll(0, dy);
  else
    margin_->update(0, rect.y(), margin_->width(), rect.height());
}

void TQelSourceMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  QRect inner = contentsRect();
  margin_->setGeometry(QRect(inner.left(), inner.top(), MarginWidth(), inner.height()));
}

void TQelSourceMemo::keyPressEvent(QKeyEvent* event) {
  // Only the bare Insert key switches the mode; with a modifier, as in Shift+Insert for pasting,
  // it goes on to the base class.
  if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
    setOverwriteMode(!overwriteMode());
    emit OverwriteModeChanged();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TQelSourceMemo::PaintMargin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), kMarginBack);
  painter.setFont(font());
  // Walks down from the first visible block, each block's bottom serving as the next one's top,
  // and stops below the area to repaint. Blocks above that area are passed over without drawing.
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  const int height = fontMetrics().height();
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      const int line = block.blockNumber();
      if (marks_.Has(line)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBreakpointMark);
        // At most 10 pixels and 4 less than the text height, centred: a height of 16 gives d = 10
        // and an offset of 3.
        const int d = std::min(height - 4, 10);
        painter.drawEllipse(QRect(3, top + (height - d) / 2, d, d));
      }
      if (line == debugLine_) {
        // An arrow pointing at the line the program stands on.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 160, 0));
        const int mid = top + height / 2;
        QPolygon arrow;
        arrow << QPoint(3, mid - 4) << QPoint(11, mid) << QPoint(3, mid + 4);
        painter.drawPolygon(arrow);
      }
      painter.setPen(Qt::black);
      painter.drawText(0, top, margin_->width() - 4, height, Qt::AlignRight,
                       QStringLiteral("%1").arg(line + 1, 4, 10, QLatin1Char(' ')));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

// Rebuilds the complete list each time, since setExtraSelections replaces the previous one. The
// order matters where lines coincide: later entries are painted over earlier ones, so a breakpoint
// hides the caret line's colour and the debug line hides both. A line number outside the document
// is skipped.
void TQelSourceMemo::UpdateLineColours() {
  QList<QTextEdit::ExtraSelection> selections;
  auto addLine = [&](int line, const QColor& back, const QColor& fore) {
    QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(back);
    if (fore.isValid()) selection.format.setForeground(fore);
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = QTextCursor(block);
    selections.append(selection);
  };
  addLine(textCursor().blockNumber(), kActiveLineBack, QColor());
  for (int line : marks_.Lines()) addLine(line, kBreakpointBack, QColor());
  if (debugLine_ >= 0) addLine(debugLine_, kDebugLineBack, Qt::white);
  setExtraSelections(selections);
  margin_->update();
}

void TQelSourceMemo::SetMark(int line, bool on) {
  marks_.Set(line, on);
  UpdateLineColours();
}

void TQelSourceMemo::ClearMarks() {
  marks_.Clear();
  UpdateLineColours();
}

void TQelSourceMemo::SetDebugLine(int line) {
  debugLine_ = line;
  UpdateLineColours();
}

int TQelSourceMemo::FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

int TQelSourceMemo::VisibleLineCount() const {
  // Integer division drops a partly shown line: a 105 pixel viewport with 20 pixel lines counts 5.
  const int line = std::max(fontMetrics().lineSpacing(), 1);
  return std::max(viewport()->height() / line, 1);
}

// A plain text edit scrolls vertically by lines, so without wrapping the bar's value is the line
// number.
void TQelSourceMemo::ScrollToTopLine(int line) { verticalScrollBar()->setValue(line); }

std::vector<std::u16string> TQelSourceMemo::Lines() const {
  std::vector<std::u16string> lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines.push_back(block.text().toStdU16String());
  return lines;
}

void TQelSourceMemo::SetLines(const std::vector<std::u16string>& lines) {
  QString text;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) text += QChar(u'\n');
    text += QString::fromStdU16String(lines[n]);
  }
  // While loading_ is set, DocumentChanged only records the block count; otherwise the old marks
  // would be shifted and reported as moves although they are about to be cleared.
  loading_ = true;
  setPlainText(text);
  loading_ = false;
  blockCount_ = document()->blockCount();
  marks_.Clear();
  debugLine_ = -1;
  UpdateLineColours();
}

// Compares line by line and writes only those that differ. The shorter of the range and the list
// ends the loop, and an unknown first or last line changes nothing.
void TQelSourceMemo::ReplaceLines(int first, int last, const std::vector<std::u16string>& lines) {
  QTextBlock from = document()->findBlockByNumber(first);
  QTextBlock to = document()->findBlockByNumber(last);
  if (!from.isValid() || !to.isValid()) return;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  // Line by line, so that no line end is touched and the marks stay.
  int n = 0;
  for (QTextBlock block = from; block.isValid() && n < static_cast<int>(lines.size()); block = block.next(), ++n) {
    QString wanted = QString::fromStdU16String(lines[static_cast<size_t>(n)]);
    if (block.text() != wanted) {
      QTextCursor line(block);
      line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      line.insertText(wanted);
    }
    if (block == to) break;
  }
  cursor.endEditBlock();
}

void TQelSourceMemo::DocumentChanged(int position, int /*removed*/, int added) {
  const int count = document()->blockCount();
  if (loading_) {
    blockCount_ = count;
    return;
  }
  QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) block = document()->lastBlock();
  // The document reports the changed range, not its line ends: the added
  // ones are counted in the new text, the removed ones follow from the
  // change of the line count.
  int addedBreaks = 0;
  if (added > 0) {
    QTextCursor range(document());
    range.setPosition(position);
    // The reported range can reach past the last position a cursor can take, so its end is
    // clamped.
    range.setPosition(std::min(position + added, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    addedBreaks = static_cast<int>(range.selectedText().count(QChar::ParagraphSeparator));
  }
  // Solves new count = old count + added - removed. Pasting two line ends into 10 lines gives 2 +
  // 10 - 12 = 0 removed; deleting three gives 0 + 10 - 7 = 3.
  const int removedBreaks = addedBreaks + blockCount_ - count;
  blockCount_ = count;
  // Edits inside one line end here, since no mark can change its line.
  if (removedBreaks == 0 && addedBreaks == 0) return;
  std::vector<TQelMarkMove> moves =
      marks_.TextChanged(block.blockNumber(), position - block.position(), removedBreaks, addedBreaks);
  if (!moves.empty()) {
    UpdateLineColours();
    emit MarksMoved(moves);
  }
}
