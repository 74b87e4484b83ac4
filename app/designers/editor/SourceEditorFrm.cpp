#include "app/designers/editor/SourceEditorFrm.h"

#include <QAction>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <filesystem>

#include "app/designers/editor/QelSourceDialogs.h"
#include "app/designers/editor/QelSourceHighlighter.h"
#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/model/editor/QelSourceEdits.h"
#include "app/designers/model/editor/QelSourceFile.h"
#include "app/ui/QelMessageBox.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

QString FromAnsi(const std::string& text) { return QString::fromStdU16String(hvAnsiToWide(text)); }

}  // namespace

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
  RefreshStatus();
}

TSourceEditorFrm::~TSourceEditorFrm() = default;

QTextDocument* TSourceEditorFrm::document() const { return memo_->document(); }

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
  actToggleBreakpoint_->setEnabled(false);
  // The symbol list and the parameter hint come with the language's class
  // lookups; the actions are here so menus and keys are complete.
  QAction* symbols = make("ActDebugShowSymbols", QStringLiteral("Symbole anzeigen..."),
                          QKeySequence(Qt::CTRL | Qt::Key_Space), [] {});
  QAction* parameters = make("ActDebugShowParameters", QStringLiteral("Parameter anzeigen..."),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), [] {});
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

void TSourceEditorFrm::RefreshStatus() {
  QTextCursor cursor = memo_->textCursor();
  auto texts = QelSourceStatusTexts(cursor.blockNumber() + 1, cursor.positionInBlock() + 1,
                                    document()->isModified(), memo_->overwriteMode());
  for (size_t n = 0; n < texts.size(); ++n) panels_[n]->setText(QString::fromStdU16String(texts[n]));
}

std::string TSourceEditorFrm::ModuleFileName() const {
  return std::filesystem::path(fileName_).filename().string();
}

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

std::u16string TSourceEditorFrm::GetText() const {
  std::u16string text;
  std::vector<std::u16string> lines = memo_->Lines();
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) text += u"\r\n";
    text += lines[n];
  }
  return text;
}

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
  tabWidth_ = std::max(tabWidth, 0);
  memo_->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * std::max(tabWidth_, 1));
  memo_->UpdateMarginWidth();
}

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

void TSourceEditorFrm::ClearLineMarks() { memo_->SetDebugLine(-1); }

void TSourceEditorFrm::SetDebugLine(int line) {
  memo_->SetDebugLine(line >= 1 ? line - 1 : -1);
  if (line >= 1) GotoLine(line);
}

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
  for (const TQelMarkMove& move : moves)
    if (move.To) scripting_->AddBreakpoint(ModuleFileName(), *move.To + 1);
}

TQelFindDialog* TSourceEditorFrm::FindDialog() {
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
