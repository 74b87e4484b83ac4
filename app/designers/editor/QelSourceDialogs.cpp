/*
 * Builds the source editor's small dialogs in code and holds the search and replace logic. The
 * line number and options dialogs just carry values: the caller reads them after the dialog was
 * accepted. The find dialog works directly on the editor it was given, so that editor must outlive
 * it; its buttons announce the text through Searched, then search or replace, and report a
 * failure. The symbol dialog looks up the help for the current list entry in a module set from
 * outside.
 */
#include "app/designers/editor/QelSourceDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/ui/QelMessageBox.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

// The button belongs to the parent widget while the layout merely places it. The object name is
// what lets it be found by name; connecting it is left to the caller.
QPushButton* AddButton(QWidget* parent, QBoxLayout* layout, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  layout->addWidget(button);
  return button;
}

}  // namespace

TQelGotoLineNoDialog::TQelGotoLineNoDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QelGotoLineNoDialog"));
  setWindowTitle(QStringLiteral("Gehe zu Zeile"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Zeilen-Nummer:"), this);
  label->setObjectName(QStringLiteral("Label1"));
  row->addWidget(label);
  lineNoEdit_ = new QLineEdit(QStringLiteral("1"), this);
  lineNoEdit_->setObjectName(QStringLiteral("LineNoEdit"));
  label->setBuddy(lineNoEdit_);
  row->addWidget(lineNoEdit_);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = AddButton(this, buttons, "OKBtn", QStringLiteral("OK"));
  ok->setDefault(true);
  QPushButton* cancel = AddButton(this, buttons, "CancelBtn", QStringLiteral("Abbrechen"));
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // With the preset 1 selected, the first digit typed replaces it.
  lineNoEdit_->selectAll();
  lineNoEdit_->setFocus();
}

// Blanks around the number are ignored: " 12 " gives 12. An empty text, letters or a number too
// large for int give 0. A negative number such as -3 is returned as it is, so the range is the
// caller's to check.
int TQelGotoLineNoDialog::LineNo() const {
  bool ok = false;
  int n = lineNoEdit_->text().trimmed().toInt(&ok);
  return ok ? n : 0;
}

TQelSourceEditorOptionsDialog::TQelSourceEditorOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QelSourceEditorOptionsDialog"));
  setWindowTitle(QStringLiteral("Editor Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  tab_ = new QSpinBox(this);
  tab_->setObjectName(QStringLiteral("TabWidthEdit"));
  // The spin box holds values to this range, so SetValues with a tab width of 30 shows 20, and
  // TabWidth then returns 20.
  tab_->setRange(0, 20);
  form->addRow(QStringLiteral("Tabulator"), tab_);
  font_ = new QComboBox(this);
  font_->setObjectName(QStringLiteral("FontComboBox"));
  for (const QString& family : QFontDatabase::families())
    if (QFontDatabase::isFixedPitch(family)) font_->addItem(family);
  form->addRow(QStringLiteral("Schriftart"), font_);
  size_ = new QSpinBox(this);
  size_->setObjectName(QStringLiteral("FontSizeEdit"));
  size_->setRange(1, 1000);
  form->addRow(QStringLiteral("Schriftgrad"), size_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = AddButton(this, buttons, "OKBtn", QStringLiteral("OK"));
  ok->setDefault(true);
  QPushButton* cancel = AddButton(this, buttons, "CancelBtn", QStringLiteral("Abbrechen"));
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TQelSourceEditorOptionsDialog::SetValues(const QString& fontName, int fontSize, int tabWidth) {
  // MatchFixedString compares whole names without regard to case, so "courier new" finds "Courier
  // New" and no second entry is added.
  int at = font_->findText(fontName, Qt::MatchFixedString);
  if (at < 0) {
    // The memo's font may be no fixed-pitch family this machine lists (a
    // substitute stands in); it stays choosable.
    font_->insertItem(0, fontName);
    at = 0;
  }
  font_->setCurrentIndex(at);
  size_->setValue(fontSize);
  tab_->setValue(tabWidth);
}

QString TQelSourceEditorOptionsDialog::FontName() const { return font_->currentText(); }
int TQelSourceEditorOptionsDialog::FontSize() const { return size_->value(); }
int TQelSourceEditorOptionsDialog::TabWidth() const { return tab_->value(); }

TQelFindDialog::TQelFindDialog(QPlainTextEdit* editor, bool replace, QWidget* parent)
    : QDialog(parent), editor_(editor) {
  setObjectName(replace ? QStringLiteral("AdvMemoFindReplaceDialog") : QStringLiteral("AdvMemoFindDialog"));
  setWindowTitle(replace ? QStringLiteral("Ersetzen") : QStringLiteral("Suchen"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  find_ = new QLineEdit(this);
  find_->setObjectName(QStringLiteral("FindEdit"));
  form->addRow(QStringLiteral("Suchen &nach:"), find_);
  // Without replace the field stays null, which ReplaceOne and ReplaceAll check before they use
  // it.
  if (replace) {
    replaceEdit_ = new QLineEdit(this);
    replaceEdit_->setObjectName(QStringLiteral("ReplaceEdit"));
    form->addRow(QStringLiteral("Ersetzen &durch:"), replaceEdit_);
  }
  left->addLayout(form);
  case_ = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
  case_->setObjectName(QStringLiteral("CaseCheckBox"));
  word_ = new QCheckBox(QStringLiteral("Nur ganzes &Wort"), this);
  word_->setObjectName(QStringLiteral("WordCheckBox"));
  backward_ = new QCheckBox(QStringLiteral("&Rückwärts"), this);
  backward_->setObjectName(QStringLiteral("BackwardCheckBox"));
  left->addWidget(case_);
  left->addWidget(word_);
  left->addWidget(backward_);
  layout->addLayout(left);
  auto* buttons = new QVBoxLayout;
  QPushButton* next = AddButton(this, buttons, "FindNextBtn", QStringLiteral("&Weitersuchen"));
  next->setDefault(true);
  connect(next, &QPushButton::clicked, this, &TQelFindDialog::SearchClicked);
  if (replace) {
    QPushButton* one = AddButton(this, buttons, "ReplaceBtn", QStringLiteral("&Ersetzen"));
    QPushButton* all = AddButton(this, buttons, "ReplaceAllBtn", QStringLiteral("&Alle ersetzen"));
    connect(one, &QPushButton::clicked, this, [this] {
      // The signal goes out before the replacing, so listeners get the text even when nothing is
      // found.
      emit Searched(FindText());
      if (!ReplaceOne()) QelShowTextNotFound(this);
    });
    connect(all, &QPushButton::clicked, this, [this] {
      emit Searched(FindText());
      if (ReplaceAll() == 0) QelShowTextNotFound(this);
    });
  }
  QPushButton* cancel = AddButton(this, buttons, "CancelBtn", QStringLiteral("Abbrechen"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch();
  layout->addLayout(buttons);
}

QString TQelFindDialog::FindText() const { return find_->text(); }
void TQelFindDialog::SetFindText(const QString& text) { find_->setText(text); }

// With no box ticked the flags are empty: a forward search that ignores case and also finds parts
// of words.
QTextDocument::FindFlags TQelFindDialog::Options() const {
  QTextDocument::FindFlags flags;
  if (case_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  if (word_->isChecked()) flags |= QTextDocument::FindWholeWords;
  if (backward_->isChecked()) flags |= QTextDocument::FindBackward;
  return flags;
}

void TQelFindDialog::SearchClicked() {
  emit Searched(FindText());
  if (!FindNext()) QelShowTextNotFound(this);
}

// A hit becomes the editor's selection, which SelectionMatches relies on later. Without a hit the
// editor's cursor stays where it was. An empty search text counts as not found.
bool TQelFindDialog::FindNext() {
  if (FindText().isEmpty()) return false;
  return editor_->find(FindText(), Options());
}

// The selection may also be one the user made, so its text is compared with the search text, under
// the same case setting as the search.
bool TQelFindDialog::SelectionMatches() const {
  QString selected = editor_->textCursor().selectedText();
  Qt::CaseSensitivity cs = case_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  return !selected.isEmpty() && selected.compare(FindText(), cs) == 0;
}

// In "foo foo" with the first foo selected and bar as replacement, one call gives "bar foo" and
// selects the second foo. The next call gives "bar bar" and finds no more, but still returns true
// because it replaced something, so no not-found message appears. Without a matching selection it
// merely searches.
bool TQelFindDialog::ReplaceOne() {
  if (FindText().isEmpty() || replaceEdit_ == nullptr) return false;
  bool replaced = false;
  if (SelectionMatches()) {
    editor_->textCursor().insertText(replaceEdit_->text());
    replaced = true;
  }
  return FindNext() || replaced;
}

int TQelFindDialog::ReplaceAll() {
  if (FindText().isEmpty() || replaceEdit_ == nullptr) return 0;
  QTextDocument* document = editor_->document();
  // The loop runs from the start to the end of the document, whatever the caret's place, so the
  // backward option has to be taken out.
  QTextDocument::FindFlags flags = Options() & ~QTextDocument::FindBackward;
  QTextCursor edit(document);
  // Edit blocks belong to the document, so the insertions made through other cursors below also
  // fall into this one undo step. The loop leaves by break, which keeps the closing call
  // reachable.
  edit.beginEditBlock();
  int count = 0;
  QTextCursor at(document);
  for (;;) {
    QTextCursor found = document->find(FindText(), at, flags);
    if (found.isNull()) break;
    found.insertText(replaceEdit_->text());
    // After the insertion the cursor stands behind the new text, so the replacement itself is not
    // searched again. Replacing a by aa in "aba" thus ends with "aabaa" and a count of 2, where
    // searching from the old place would go on without end.
    at = found;
    ++count;
  }
  edit.endEditBlock();
  return count;
}

void QelShowTextNotFound(QWidget* parent) {
  QelMessageBox(parent, QStringLiteral("Der Text wurde nicht gefunden."), QStringLiteral("Information"), mbOK,
                miInformation);
}

TSymbolChoiceDialog::TSymbolChoiceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SymbolChoiceDialog"));
  setWindowTitle(QStringLiteral("Symbole"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("SymbolListBox"));
  layout->addWidget(list_);
  description_ = new QLabel(this);
  description_->setObjectName(QStringLiteral("DescriptionPanel"));
  description_->setWordWrap(true);
  description_->setFrameShape(QFrame::StyledPanel);
  description_->setMinimumHeight(40);
  layout->addWidget(description_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = AddButton(this, buttons, "OKBtn", QStringLiteral("OK"));
  ok->setDefault(true);
  QPushButton* cancel = AddButton(this, buttons, "CancelBtn", QStringLiteral("Abbrechen"));
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // The signal's row number is dropped; ShowDescription asks the list for its current item
  // instead, so SetModule can call it too.
  connect(list_, &QListWidget::currentRowChanged, this, &TSymbolChoiceDialog::ShowDescription);
  resize(260, 300);
}

void TSymbolChoiceDialog::SetModule(TVlnEasyModule* module) {
  // Only the pointer is kept, so the module must live as long as the dialog may show descriptions.
  // The text is refreshed at once for an entry that is already current; null clears it.
  module_ = module;
  ShowDescription();
}

void TSymbolChoiceDialog::ShowDescription() {
  QListWidgetItem* item = list_->currentItem();
  if (module_ == nullptr || item == nullptr) {
    description_->clear();
    return;
  }
  const std::string help = module_->GetMemberHelp(hvWideToAnsi(item->text().toStdU16String()));
  QString text = QString::fromUtf8(help.c_str(), static_cast<qsizetype>(help.size()));
  // The help bytes are first read as UTF-8. Bytes that do not fit, such as a lone 0xE4 before a
  // plain letter, turn into the replacement character, and then the same bytes are read again as
  // ANSI. Plain ASCII text passes the first reading unchanged.
  if (text.contains(QChar::ReplacementCharacter)) text = QString::fromStdU16String(hvAnsiToWide(help));
  description_->setText(text);
}
