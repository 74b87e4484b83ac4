/*
 * Wraps a plain text field and a status line as a job source editor. Text is converted from ANSI
 * on loading and back on saving, and the document's own modified flag serves as the unsaved state.
 * The line commands share one helper that rewrites the selected lines through a function, and the
 * indent commands take their step from the tab width set with the font.
 */
#include "app/shell/job/QelPlainSourceEditor.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/ui/QelAnsiText.h"
#include "foundation/hvCodePage.h"

TQelPlainSourceEditor::TQelPlainSourceEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SourceEditorFrm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(QStringLiteral("Editor"));
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(edit_);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  layout->addWidget(statusBar_);
  connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, &TQelPlainSourceEditor::ShowPosition);
  // The signal comes with cursor moves, so the first position has to be shown by hand.
  ShowPosition();
}

void TQelPlainSourceEditor::LoadFromFile(const std::string& fileName) {
  std::ifstream in(hvAnsiToUtf8(fileName), std::ios::binary);
  std::stringstream bytes;
  // A file that can't be opened gives an empty, unmodified text rather than an error.
  if (in) bytes << in.rdbuf();
  edit_->setPlainText(QelAnsiToQString(bytes.str()));
  SetModified(false);
}

void TQelPlainSourceEditor::SaveToFile(const std::string& fileName) {
  // The text is converted before the file is opened, because opening truncates the old content.
  const std::string bytes = QelQStringToAnsi(edit_->toPlainText());
  std::ofstream out(hvAnsiToUtf8(fileName), std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the buffer, so the test after it also catches late write errors. A failure
  // throws before the modified flag is cleared, and the text still counts as unsaved.
  out.close();
  if (!out) throw std::runtime_error("Datei " + hvAnsiToUtf8(fileName) + " kann nicht geschrieben werden");
  SetModified(false);
}

bool TQelPlainSourceEditor::NeedsSave() const { return edit_->document()->isModified(); }
void TQelPlainSourceEditor::SetModified(bool modified) { edit_->document()->setModified(modified); }

void TQelPlainSourceEditor::SetEditorFont(const std::string& name, int size, int tabWidth) {
  QFont font(QelAnsiToQString(name));
  if (size > 0) font.setPointSize(size);
  edit_->setFont(font);
  // A width of 0 or less falls back to 2. The tab stop is set in pixels, hence the factor of one
  // blank's width.
  tabWidth_ = tabWidth > 0 ? tabWidth : 2;
  edit_->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * tabWidth_);
}

void TQelPlainSourceEditor::Undo() { edit_->undo(); }
void TQelPlainSourceEditor::Redo() { edit_->redo(); }
void TQelPlainSourceEditor::Cut() { edit_->cut(); }
void TQelPlainSourceEditor::Copy() { edit_->copy(); }
void TQelPlainSourceEditor::Paste() { edit_->paste(); }
void TQelPlainSourceEditor::DeleteSelection() { edit_->textCursor().removeSelectedText(); }
void TQelPlainSourceEditor::SelectAll() { edit_->selectAll(); }

void TQelPlainSourceEditor::ChangeSelectedLines(const std::function<QString(const QString&)>& change) {
  QTextCursor cursor = edit_->textCursor();
  QTextDocument* document = edit_->document();
  const QTextBlock first = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  QTextCursor edit(document);
  // The edit block makes the change of several lines a single undo step.
  edit.beginEditBlock();
  // Without a selection, first and last are both the cursor's line. Each replacement stays inside
  // its block and leaves the line break alone, so the comparison with last still ends the loop.
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    QTextCursor line(block);
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.insertText(change(block.text()));
    if (block == last) break;
  }
  edit.endEditBlock();
}

void TQelPlainSourceEditor::IndentLines() {
  const QString spaces(tabWidth_, QLatin1Char(' '));
  ChangeSelectedLines([&](const QString& line) { return spaces + line; });
}

void TQelPlainSourceEditor::UnindentLines() {
  ChangeSelectedLines([&](const QString& line) {
    // With a tab width of 2, three leading blanks become one and a single blank is removed; tab
    // characters stay.
    int n = 0;
    while (n < tabWidth_ && n < line.size() && line[n] == QLatin1Char(' ')) ++n;
    return line.mid(n);
  });
}

void TQelPlainSourceEditor::CommentLines() {
  // ".." starts a comment that runs to the end of the line.
  ChangeSelectedLines([](const QString& line) { return QStringLiteral("..") + line; });
}

void TQelPlainSourceEditor::UncommentLines() {
  ChangeSelectedLines([](const QString& line) {
    const int at = line.indexOf(QStringLiteral(".."));
    // The mark counts only with nothing but blanks before it: "  ..x" becomes "  x", while "a ..b"
    // stays. One mark goes per call, so "....x" becomes "..x".
    if (at < 0 || !line.left(at).trimmed().isEmpty()) return line;
    return line.left(at) + line.mid(at + 2);
  });
}

void TQelPlainSourceEditor::ShowPosition() {
  const QTextCursor cursor = edit_->textCursor();
  // Qt counts lines and columns from 0, so the start of the text shows as "1: 1".
  statusBar_->showMessage(QStringLiteral("%1: %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}
