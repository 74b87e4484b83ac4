/*
 * Builds the editor widget around the memo: actions, status panels, dialogs, printing and the
 * parameter hint. Breakpoint and goto lines are 1-based here and 0-based in the memo, and are
 * converted where the two meet. A breakpoint lives twice, as the memo's mark and in scripting_;
 * toggling changes both, and after edits the memo's signal brings the second in line. Commands
 * that rewrite text put it back through the memo and set changed_. scripting_ and module_ are
 * optional, and the features that need them do nothing without them.
 */
#include "app/designers/editor/SourceEditorFrm.h"

#include <QAction>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <filesystem>

#include "app/designers/editor/QelSourceDialogs.h"
#include "app/designers/editor/QelSourceHighlighter.h"
#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/model/editor/QelSourceEdits.h"
#include "app/designers/model/editor/QelSourceFile.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelMessageBox.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

QString FromAnsi(const std::string& text) { return QString::fromStdU16String(hvAnsiToWide(text)); }

// The language's texts are Windows-1252; a few fixed ones come as UTF-8.
QString FromLanguage(const std::string& text) {
  // Text in Windows-1252 with umlauts is rarely valid UTF-8: a lone ü is byte 0xFC, decodes to the
  // replacement character and sends the text through FromAnsi. Pure ASCII reads the same either
  // way.
  QString utf8 = QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
  return utf8.contains(QChar::ReplacementCharacter) ? FromAnsi(text) : utf8;
}

std::vector<std::string> AnsiLines(const std::vector<std::u16string>& lines, size_t count) {
  std::vector<std::string> out;
  for (size_t n = 0; n < lines.size() && n < count; ++n) out.push_back(hvWideToAnsi(lines[n]));
  return out;
}

}  // namespace

// The order counts: the memo must exist before the font, the styler and the actions use it, and
// the four panels before RefreshStatus writes into them.
TSourceEditorFrm::TSourceEditorFrm(QWidget* parent, TQelSourceStyler::TKind kind) : QWidget(parent) {
  setObjectName(QStringLiteral("SourceEditorFrm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  memo_ = new TQelSourceMemo(this);
  layout->addWidget(memo_);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("SourceEditorStatusBar"));
  statusBar_->setSizeGripEnabled(false);
  for (int n = 0; n < 4; ++n) {
    auto* panel = new QLabel(statusBar_);
    panel->setObjectName(QStringLiteral("Panel%1").arg(n));
    panel->setMinimumWidth(n < 3 ? 90 : 0);
    statusBar_->addWidget(panel, n == 3 ? 1 : 0);
    panels_.push_back(panel);
  }
  statusBar_->hide();
  layout->addWidget(statusBar_);
  SetEditorFont("Courier New", 10, 2);
  document()->setUndoRedoEnabled(true);
  SetStyler(kind);
  BuildActions();
  connect(memo_, &QPlainTextEdit::cursorPositionChanged, this, &TSourceEditorFrm::RefreshStatus);
  connect(memo_, &QPlainTextEdit::modificationChanged, this, &TSourceEditorFrm::RefreshStatus);
  connect(memo_, &TQelSourceMemo::OverwriteModeChanged, this, &TSourceEditorFrm::RefreshStatus);
  connect(memo_, &TQelSourceMemo::MarginClicked, this, [this](int line) { ToggleBreakpoint(line + 1); });
  connect(memo_, &TQelSourceMemo::MarksMoved, this, &TSourceEditorFrm::MarksMoved);
  // The hint window, made once: the application's hint colours.
  hint_ = new QLabel(this, Qt::ToolTip);
  hint_->setObjectName(QStringLiteral("HintWindow"));
  hint_->setForegroundRole(QPalette::ToolTipText);
  hint_->setBackgroundRole(QPalette::ToolTipBase);
  hint_->setPalette(QToolTip::palette());
  hint_->setAutoFillBackground(true);
  hint_->setWordWrap(true);
  hint_->setMargin(2);
  hint_->setFrameShape(QFrame::Box);
  hint_->hide();
  memo_->installEventFilter(this);
  RefreshStatus();
}

TSourceEditorFrm::~TSourceEditorFrm() = default;

QTextDocument* TSourceEditorFrm::document() const { return memo_->document(); }

// Shortcuts are limited to this widget and its children, so they work while the memo has the focus
// and two editors in one window do not compete for the same key. An action made with an empty key
// sequence is reached through the menu.
void TSourceEditorFrm::BuildActions() {
  auto make = [this](const char* name, const QString& caption, const QKeySequence& shortcut,
                     std::function<void()> run) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
      action->setShortcut(shortcut);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(action, &QAction::triggered, this, std::move(run));
    addAction(action);
    return action;
  };
  actToggleBreakpoint_ = make("ActDebugToggleBreakpoint", QStringLiteral("Haltepunkt setzen/entfernen"),
                              QKeySequence(Qt::Key_F5),
                              [this] { ToggleBreakpoint(memo_->textCursor().blockNumber() + 1); });
  // Stays off until SetScripting supplies a session to hold the breakpoints.
  actToggleBreakpoint_->setEnabled(false);
  QAction* symbols = make("ActDebugShowSymbols", QStringLiteral("Symbole anzeigen..."),
                          QKeySequence(Qt::CTRL | Qt::Key_Space), [this] { ShowSymbols(); });
  QAction* parameters = make("ActDebugShowParameters", QStringLiteral("Parameter anzeigen..."),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), [this] { ShowParameters(); });
  QAction* undo = make("ActEditUndo", QStringLiteral("Rückgängig"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                       [this] { Undo(); });
  QAction* redo = make("ActEditRedo", QStringLiteral("Wiederherstellen"),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { Redo(); });
  QAction* cut = make("EditCut1", QStringLiteral("Ausschneiden"), {}, [this] { Cut(); });
  QAction* copy = make("EditCopy1", QStringLiteral("Kopieren"), {}, [this] { Copy(); });
  QAction* paste = make("EditPaste1", QStringLiteral("Einfügen"), {}, [this] { Paste(); });
  QAction* remove = make("EditDelete1", QStringLiteral("Löschen"), {}, [this] { DeleteSelection(); });
  QAction* all = make("EditSelectAll1", QStringLiteral("Alles auswählen"), {}, [this] { SelectAll(); });
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenu"));
  popup_->addActions({undo, redo});
  popup_->addSeparator();
  popup_->addActions({cut, copy, paste, remove, all});
  popup_->addSeparator();
  popup_->addActions({actToggleBreakpoint_, symbols, parameters});
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(memo_->viewport()->mapToGlobal(at)); });
}

void TSourceEditorFrm::SetStyler(TQelSourceStyler::TKind kind) {
  // The old highlighter goes first, so that two never format the same document; creating the new
  // one highlights the text at once.
  delete highlighter_;
  highlighter_ = new TQelSourceHighlighter(kind, document());
}

void TSourceEditorFrm::SetScripting(TVlnEasyScripting* scripting) {
  scripting_ = scripting;
  actToggleBreakpoint_->setEnabled(scripting != nullptr);
}

void TSourceEditorFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RefreshStatus();
}

// Caret line and column are passed 1-based, so the start of the text is 1, 1. The helper must not
// return more texts than there are panels, since the index is shared.
void TSourceEditorFrm::RefreshStatus() {
  QTextCursor cursor = memo_->textCursor();
  auto texts = QelSourceStatusTexts(cursor.blockNumber() + 1, cursor.positionInBlock() + 1,
                                    document()->isModified(), memo_->overwriteMode());
  for (size_t n = 0; n < texts.size(); ++n) panels_[n]->setText(QString::fromStdU16String(texts[n]));
}

std::string TSourceEditorFrm::ModuleFileName() const {
  return std::filesystem::path(fileName_).filename().string();
}

// The file is read before any member changes, so an exception from the read leaves the old text
// and names in place. Breakpoints come last because SetLines clears the marks.
void TSourceEditorFrm::LoadFromFile(const std::string& fileName) {
  std::vector<std::u16string> lines = QelLoadSourceFile(fileName);
  filePath_ = fileName;
  fileName_ = std::filesystem::path(fileName).filename().string();
  memo_->SetLines(lines);
  changed_ = false;
  document()->setModified(false);
  if (module_ != nullptr) {
    module_->FileName = fileName;
    if (scripting_ != nullptr) {
      module_->LoadBreakpoints();
      for (int32_t i = 0; i < module_->GetBreakpointCount(); ++i) {
        int32_t line = module_->GetBreakpointLine(i);
        if (line >= 1 && line <= document()->blockCount()) memo_->SetMark(line - 1, true);
      }
    }
  }
  RefreshStatus();
}

void TSourceEditorFrm::SaveToFile(const std::string& fileName) {
  QelSaveSourceFile(fileName, memo_->Lines());
  filePath_ = fileName;
  fileName_ = std::filesystem::path(fileName).filename().string();
  changed_ = false;
  document()->setModified(false);
}

// Line ends are put between lines, not after the last: "a" and "b" give a, CR, LF, b.
std::u16string TSourceEditorFrm::GetText() const {
  std::u16string text;
  std::vector<std::u16string> lines = memo_->Lines();
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) text += u"\r\n";
    text += lines[n];
  }
  return text;
}

// changed_ is set by this widget's own commands and undo does not reset it, so after an undone
// CommentLines the answer is still true although the document counts as unmodified.
bool TSourceEditorFrm::NeedsSave() const { return changed_ || document()->isModified(); }

void TSourceEditorFrm::SetModified(bool modified) {
  changed_ = modified;
  document()->setModified(modified);
}

void TSourceEditorFrm::SetEditorFont(const std::string& name, int size, int tabWidth) {
  QFont font(FromAnsi(name));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (size > 0) font.setPointSize(size);
  memo_->setFont(font);
  // tabWidth_ may be 0, which EditOptions passes on as such, but a tab is drawn at least one space
  // wide. Width 2 with 8 pixel spaces puts stops every 16 pixels.
  tabWidth_ = std::max(tabWidth, 0);
  memo_->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * std::max(tabWidth_, 1));
  // Comes after setFont, because the margin measures its digits in the memo's font.
  memo_->UpdateMarginWidth();
}

std::string TSourceEditorFrm::EditorFontName() const { return hvWideToAnsi(memo_->font().family().toStdU16String()); }

int TSourceEditorFrm::EditorFontSize() const { return memo_->font().pointSize(); }

void TSourceEditorFrm::Undo() { memo_->undo(); }
void TSourceEditorFrm::Redo() { memo_->redo(); }
void TSourceEditorFrm::Cut() { memo_->cut(); }
void TSourceEditorFrm::Copy() { memo_->copy(); }
void TSourceEditorFrm::Paste() { memo_->paste(); }
void TSourceEditorFrm::DeleteSelection() { memo_->textCursor().removeSelectedText(); }
void TSourceEditorFrm::SelectAll() { memo_->selectAll(); }

void TSourceEditorFrm::ChangeSelectedLines(bool (*change)(std::vector<std::u16string>&, int32_t, int32_t)) {
  QTextCursor cursor = memo_->textCursor();
  const int first = document()->findBlock(cursor.selectionStart()).blockNumber();
  const int last = document()->findBlock(cursor.selectionEnd()).blockNumber();
  std::vector<std::u16string> lines;
  for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
       block = block.next())
    lines.push_back(block.text().toStdU16String());
  if (!change(lines, 0, last - first)) return;
  memo_->ReplaceLines(first, last, lines);
  changed_ = true;
}

void TSourceEditorFrm::CommentLines() { ChangeSelectedLines(QelCommentLines); }
void TSourceEditorFrm::UncommentLines() { ChangeSelectedLines(QelUncommentLines); }
void TSourceEditorFrm::IndentLines() { ChangeSelectedLines(QelIndentLines); }
void TSourceEditorFrm::UnindentLines() { ChangeSelectedLines(QelUnindentLines); }

// QelGotoLine decides from the line count and the view; no result leaves the caret alone.
// Scrolling follows setting the cursor, because setTextCursor can itself scroll and would undo the
// chosen top line.
void TSourceEditorFrm::GotoLine(int n) {
  std::optional<TQelGotoLine> go =
      QelGotoLine(n, document()->blockCount(), memo_->FirstVisibleLine(), memo_->VisibleLineCount());
  if (!go) return;
  QTextCursor cursor(document()->findBlockByNumber(go->CaretLine));
  memo_->setTextCursor(cursor);
  if (go->TopLine) memo_->ScrollToTopLine(*go->TopLine);
}

void TSourceEditorFrm::GotoLineDialog() {
  TQelGotoLineNoDialog dialog(this);
  if (QelExecDialog(dialog) == QDialog::Accepted) GotoLine(dialog.LineNo());
  memo_->setFocus();
}

// The selection's offsets count from the line's start and are added to the block's position: a
// block at 120 with offsets 4 to 9 selects 124 to 129. A position without a result still clears
// the debug line.
void TSourceEditorFrm::SelectErrorPosition(int line, int column) {
  ClearLineMarks();
  std::optional<TQelLineSelection> selection = QelErrorSelection(memo_->Lines(), line, column);
  if (!selection) return;
  QTextBlock block = document()->findBlockByNumber(selection->Line);
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + selection->Start);
  cursor.setPosition(block.position() + selection->End, QTextCursor::KeepAnchor);
  memo_->setTextCursor(cursor);
  memo_->ensureCursorVisible();
}

// Removes the debug line only; breakpoint marks stay.
void TSourceEditorFrm::ClearLineMarks() { memo_->SetDebugLine(-1); }

void TSourceEditorFrm::SetDebugLine(int line) {
  memo_->SetDebugLine(line >= 1 ? line - 1 : -1);
  if (line >= 1) GotoLine(line);
}

// The check for scripting_ is needed beside the disabled action, because margin clicks arrive here
// directly. The memo's mark decides the direction, so marks and session must agree beforehand.
void TSourceEditorFrm::ToggleBreakpoint(int line) {
  if (scripting_ == nullptr || line < 1 || line > document()->blockCount()) return;
  const int at = line - 1;
  if (memo_->Marks().Has(at)) {
    scripting_->RemoveBreakpoint(ModuleFileName(), line);
    memo_->SetMark(at, false);
  } else {
    scripting_->AddBreakpoint(ModuleFileName(), line);
    memo_->SetMark(at, true);
  }
}

void TSourceEditorFrm::MarksMoved(const std::vector<TQelMarkMove>& moves) {
  if (scripting_ == nullptr) return;
  // All removals first: a mark may move onto a line another mark just left.
  for (const TQelMarkMove& move : moves) scripting_->RemoveBreakpoint(ModuleFileName(), move.From + 1);
  // Inserting a line above breakpoints 5 and 6 moves them to 6 and 7. Handled one by one, removing
  // 6 for the second move would take away the 6 just added. A move without To only removes.
  for (const TQelMarkMove& move : moves)
    if (move.To) scripting_->AddBreakpoint(ModuleFileName(), *move.To + 1);
}

TQelFindDialog* TSourceEditorFrm::FindDialog() {
  // Made on first use and kept. The member owns the dialog and frees it before the base class
  // deletes its remaining children, so having this widget as parent as well causes no second
  // delete.
  if (!findDialog_) {
    findDialog_ = std::make_unique<TQelFindDialog>(memo_, false, this);
    connect(findDialog_.get(), &TQelFindDialog::Searched, this, [this](const QString& text) { lastSearch_ = text; });
  }
  return findDialog_.get();
}

TQelFindDialog* TSourceEditorFrm::FindReplaceDialog() {
  if (!replaceDialog_) replaceDialog_ = std::make_unique<TQelFindDialog>(memo_, true, this);
  return replaceDialog_.get();
}

void TSourceEditorFrm::Find() {
  TQelFindDialog* dialog = FindDialog();
  if (!lastSearch_.isEmpty()) dialog->SetFindText(lastSearch_);
  QelExecDialog(*dialog);
  if (!dialog->FindText().isEmpty()) lastSearch_ = dialog->FindText();
}

void TSourceEditorFrm::FindNext() {
  if (lastSearch_.isEmpty()) return;
  TQelFindDialog* dialog = FindDialog();
  dialog->SetFindText(lastSearch_);
  if (!dialog->FindNext())
    QelMessageBox(this, QStringLiteral("Text nicht gefunden."), QStringLiteral("Information"), mbOK, miInformation);
}

void TSourceEditorFrm::FindReplace() {
  // Forgets the search text, so FindNext does nothing until the Find dialog supplies one.
  lastSearch_.clear();
  QelExecDialog(*FindReplaceDialog());
}

void TSourceEditorFrm::PrintSource() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  PrintTo(printer);
}

void TSourceEditorFrm::PrintTo(QPrinter& printer) {
  // The lines as they are, in the memo's font, page after page; tabs are
  // drawn at the memo's tab width.  No header or page number: the printout
  // is the source.
  QPainter painter;
  if (!painter.begin(&printer)) return;
  QFont font = memo_->font();
  // Rebuilding the font for the printer makes its metrics count in printer dots, the unit of the
  // page rectangle.
  painter.setFont(QFont(font, painter.device()));
  const QFontMetricsF metrics(painter.font(), painter.device());
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const qreal height = metrics.lineSpacing();
  const qreal tab = metrics.horizontalAdvance(QLatin1Char(' ')) * std::max(tabWidth_, 1);
  QTextOption option;
  option.setTabStopDistance(tab);
  option.setWrapMode(QTextOption::NoWrap);
  qreal y = 0;
  for (const std::u16string& line : memo_->Lines()) {
    // Breaks before a line that would not fit whole: with height 50 on a page of 120, lines go to
    // 0 and 50, and the third, needing 150, starts the next page.
    if (y + height > page.height()) {
      printer.newPage();
      y = 0;
    }
    painter.drawText(QRectF(0, y, page.width(), height), QString::fromStdU16String(line), option);
    y += height;
  }
  painter.end();
}

void TSourceEditorFrm::EditOptions() {
  TQelSourceEditorOptionsDialog dialog(this);
  dialog.SetValues(memo_->font().family(), memo_->font().pointSize(), tabWidth_);
  if (QelExecDialog(dialog) == QDialog::Accepted) {
    SetEditorFont(hvWideToAnsi(dialog.FontName().toStdU16String()), dialog.FontSize(), dialog.TabWidth());
    if (OnOptionsChanged) OnOptionsChanged(*this);
  }
  memo_->setFocus();
}

std::string TSourceEditorFrm::GetWordAtCaret() const {
  QTextCursor cursor = memo_->textCursor();
  return hvWideToAnsi(QelWordAt(cursor.block().text().toStdU16String(), cursor.positionInBlock()));
}

// The dialog starts with the selected text, and its result replaces the selection or is inserted
// at the caret if there is none. Cancelling leaves the text alone, but the module's table handles
// have been rebuilt by then.
void TSourceEditorFrm::EditSelectionAsExpression() {
  // The module sees the primary table first, then each other table of the
  // project once: a table of the same base name as the primary one would
  // only shadow it.
  std::vector<TComponent*> tables;
  std::string primaryBase;
  if (primaryTable_ != nullptr) {
    tables.push_back(primaryTable_);
    primaryBase = primaryTable_->GetTableBaseName();
  }
  for (TQelTableComponent* table : tables_)
    if (table != nullptr && table != primaryTable_ && !QelSameText(table->GetTableBaseName(), primaryBase))
      tables.push_back(table);
  // Clearing first keeps handles from piling up over repeated calls. The cast holds because only
  // TQelTableComponent pointers were put into tables; a table without a scripting table adds no
  // handle.
  if (module_ != nullptr) {
    module_->ClearTableHandles();
    for (TComponent* component : tables) {
      auto* table = static_cast<TQelTableComponent*>(component);
      if (TVlnScriptingTable* scripting = table->ScriptingTable()) module_->AddTableHandle(scripting->CursorHandle());
    }
  }
  TQelExpressionDialog dialog(this);
  dialog.Tables = &tables;
  dialog.Module = module_;
  dialog.ContextObject = 0;
  dialog.ConditionMode = false;
  dialog.SetTable(primaryTable_);
  dialog.SetExpression(memo_->textCursor().selectedText());
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  memo_->textCursor().insertText(dialog.GetExpression().trimmed());
  changed_ = true;
}

void TSourceEditorFrm::ShowSymbols() {
  if (module_ == nullptr || module_->Scripting == nullptr) return;
  QTextCursor cursor = memo_->textCursor();
  const int line = cursor.blockNumber();
  const int column = cursor.positionInBlock();
  std::vector<std::string> lines = AnsiLines(memo_->Lines(), static_cast<size_t>(line) + 1);
  lines.back() = lines.back().substr(0, static_cast<size_t>(column));
  int32_t classId = 0;
  try {
    classId = module_->ClassAtPosition(lines, column, line);
  } catch (const std::exception&) {
    return;
  }
  if (classId <= 0) return;
  module_->LoadClassMembers(classId);
  TSymbolChoiceDialog dialog(this);
  for (int32_t i = 0; i < module_->GetMemberCount(); ++i) dialog.SymbolListBox()->addItem(FromAnsi(module_->GetMemberName(i)));
  dialog.SetModule(module_);
  if (dialog.SymbolListBox()->count() > 0) dialog.SymbolListBox()->setCurrentRow(0);
  dialog.move(memo_->viewport()->mapToGlobal(memo_->cursorRect().bottomLeft()) + QPoint(0, 20));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.SymbolListBox()->currentItem() == nullptr) return;
  memo_->textCursor().insertText(dialog.SymbolListBox()->currentItem()->text());
  changed_ = true;
}

void TSourceEditorFrm::ShowParameters() {
  if (module_ == nullptr || module_->Scripting == nullptr) return;
  QTextCursor cursor = memo_->textCursor();
  const std::u16string name = QelParameterHintName(cursor.block().text().toStdU16String(), cursor.positionInBlock());
  if (name.empty()) return;
  std::string help;
  // If the lookup throws, nothing new is shown and an earlier hint keeps its text.
  try {
    module_->LoadClassMembers(0);
    help = module_->GetMemberHelp(hvWideToAnsi(name));
  } catch (const std::exception&) {
    return;
  }
  hint_->setText(FromLanguage(help));
  const QPoint at = memo_->viewport()->mapToGlobal(memo_->cursorRect().bottomLeft()) + QPoint(0, 20);
  int width = 400;
  // Keeps the hint on the screen: with the right edge at 1919 and the caret at 1700 the width is
  // at most 219. Near the edge it is still 50, and off any screen 400.
  if (QScreen* screen = QGuiApplication::screenAt(at)) width = std::min(width, screen->availableGeometry().right() - at.x());
  hint_->setMaximumWidth(std::max(width, 50));
  hint_->adjustSize();
  hint_->move(at);
  hint_->show();
}

bool TSourceEditorFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyPress && hint_->isVisible()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The closing bracket is compared as typed text, since its key differs between keyboard
    // layouts. Other keys leave the hint open.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
        key->text() == QStringLiteral(")")) {
      hint_->hide();
      // Escape only closes the hint; Enter and ")" are typed too.
      if (key->key() == Qt::Key_Escape) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
