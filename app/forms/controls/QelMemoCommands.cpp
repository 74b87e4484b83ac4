// The memo's pop-up menu and its commands: edit, search and replace,
// character formatting, loading and saving text files; see QelMemo.h.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include "app/forms/controls/QelMemo.h"
#include "app/forms/controls/QelTextFile.h"
#include "app/forms/richtext/RtfWriter.h"
#include "app/ui/QelFileFilter.h"
#include "app/ui/QelMemoFont.h"
#include "app/ui/QelMessageBox.h"
#include "components/base/DataSource.h"

namespace {

// Builds the memo's pop-up menu and carries out its commands on the rich-text editor inside the
// memo. The captions serve as the commands' identity: the menu is built from this table, a click
// is dispatched by comparing captions, and UpdateEditActions looks the actions up by the same text
// each time the menu opens. Commands that change the text first ask BeginUserEdit and do nothing
// if it refuses. Replacing and loading then also store the result into the field themselves. A
// caption changed here must be changed in all those places, and "-" stands for a separator.
const char* const kMenu[] = {"Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Löschen", "Alles auswählen",
                             "-", "Suchen", "Ersetzen", "-", "Fett", "Kursiv", "Unterstrichen", "Schriftart...",
                             "Aufzählung", "-", "Text laden...", "Text speichern...",
                             "Markierten Text speichern..."};

// The literals hold umlauts as UTF-8, so they are converted explicitly and compare equal to the
// action texts.
QString Caption(const char* text) { return QString::fromUtf8(text); }

// No backward flag is ever set, so a search runs from its start position to the end of the text.
QTextDocument::FindFlags FlagsOf(const TQelSearchOptions& options) {
  QTextDocument::FindFlags flags;
  if (options.MatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (options.WholeWord) flags |= QTextDocument::FindWholeWords;
  return flags;
}

// The name preselected in the file dialog, the suffix added to a name typed without one, and the
// filter list as label and pattern pairs separated by bars.
struct FileChoice {
  QString name, suffix, filter;
};

// A formatted memo offers RTF first but plain text as well; a plain memo does not offer RTF at
// all.
FileChoice TextFileChoice(bool formatting) {
  if (formatting)
    return {QStringLiteral("*.rtf"), QStringLiteral("rtf"),
            QStringLiteral("Rich Text (*.rtf)|*.rtf|Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*")};
  return {QStringLiteral("*.txt"), QStringLiteral("txt"), QStringLiteral("Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*")};
}

// The search dialogs: the text, the two options, and the commands; the
// direction is not offered (the search always runs forward).
class SearchDialog : public QDialog {
 public:
  // The memo is the dialog's parent, so the dialog is destroyed with it and the reference memo_
  // does not outlive its target. The replacement field and its two buttons exist only when
  // replacing.
  SearchDialog(TQelMemo& memo, bool replacing) : QDialog(&memo), memo_(memo) {
    setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replacing ? QStringLiteral("Ersetzen") : QStringLiteral("Suchen"));
    // The layout must be installed before the first call of Button, which fetches it from the
    // dialog to add the new button.
    auto* grid = new QGridLayout(this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("FindText"));
    grid->addWidget(new QLabel(QStringLiteral("Suchen nach:"), this), 0, 0);
    grid->addWidget(text_, 0, 1);
    if (replacing) {
      replacement_ = new QLineEdit(this);
      replacement_->setObjectName(QStringLiteral("ReplaceText"));
      grid->addWidget(new QLabel(QStringLiteral("Ersetzen durch:"), this), 1, 0);
      grid->addWidget(replacement_, 1, 1);
    }
    wholeWord_ = new QCheckBox(QStringLiteral("Nur ganzes Wort"), this);
    wholeWord_->setObjectName(QStringLiteral("WholeWord"));
    matchCase_ = new QCheckBox(QStringLiteral("Groß-/Kleinschreibung"), this);
    matchCase_->setObjectName(QStringLiteral("MatchCase"));
    grid->addWidget(wholeWord_, 2, 0, 1, 2);
    grid->addWidget(matchCase_, 3, 0, 1, 2);
    auto* next = Button(QStringLiteral("FindNext"), QStringLiteral("Weitersuchen"), 0);
    connect(next, &QPushButton::clicked, this, [this] {
      memo_.FindText(text_->text(), Options(false));
      memo_.Editor()->setFocus();
    });
    // The other buttons have auto-default switched off, so Return in an input field always means
    // "Weitersuchen" and never replaces anything by accident.
    next->setDefault(true);
    if (replacing) {
      connect(Button(QStringLiteral("Replace"), QStringLiteral("Ersetzen"), 1), &QPushButton::clicked, this,
              [this] { Replace(false); });
      connect(Button(QStringLiteral("ReplaceAll"), QStringLiteral("Alle ersetzen"), 2), &QPushButton::clicked,
              this, [this] { Replace(true); });
    }
    connect(Button(QStringLiteral("Cancel"), QStringLiteral("Abbrechen"), 3), &QPushButton::clicked, this,
            &QDialog::reject);
  }

 private:
  QPushButton* Button(const QString& name, const QString& caption, int row) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    static_cast<QGridLayout*>(layout())->addWidget(button, row, 2);
    return button;
  }
  TQelSearchOptions Options(bool all) const {
    TQelSearchOptions options;
    options.MatchCase = matchCase_->isChecked();
    options.WholeWord = wholeWord_->isChecked();
    options.ReplaceAll = all;
    return options;
  }
  // Reached only from the two buttons made for the replacing form, so replacement_ is never null
  // here.
  void Replace(bool all) {
    memo_.ReplaceText(text_->text(), replacement_->text(), Options(all));
    memo_.Editor()->setFocus();
  }

  TQelMemo& memo_;
  QLineEdit* text_ = nullptr;
  QLineEdit* replacement_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
};

}  // namespace

void TQelMemo::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("PopupMenu"));
  // The states are computed when the menu opens and not on every cursor movement, so code that
  // looks at an action at another time must call UpdateEditActions first.
  connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateEditActions(); });
  for (const char* caption : kMenu) {
    if (std::string_view(caption) == "-") {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(Caption(caption));
    const std::string_view name(caption);
    if (name == "Fett" || name == "Kursiv" || name == "Unterstrichen" || name == "Aufzählung")
      action->setCheckable(true);
    // The captured view points into the string literals of the menu table, which live as long as
    // the program, so it remains valid in the handler.
    connect(action, &QAction::triggered, this, [this, name] {
      // This is a copy of the editor's cursor. Removing text through it changes the document, but
      // moving it would not move the visible cursor.
      QTextCursor cursor = editor_->textCursor();
      if (name == "Rückgängig") {
        if (BeginUserEdit()) editor_->undo();
      } else if (name == "Ausschneiden") {
        if (BeginUserEdit()) editor_->cut();
      } else if (name == "Kopieren") {
        editor_->copy();
      } else if (name == "Einfügen") {
        if (BeginUserEdit()) editor_->paste();
      } else if (name == "Löschen") {
        if (BeginUserEdit()) cursor.removeSelectedText();
      } else if (name == "Alles auswählen") {
        editor_->selectAll();
      } else if (name == "Suchen") {
        FindDialog()->show();
      } else if (name == "Ersetzen") {
        ReplaceDialog()->show();
      } else if (name == "Fett" || name == "Kursiv" || name == "Unterstrichen") {
        if (!BeginUserEdit()) return;
        const QTextCharFormat current = cursor.charFormat();
        QTextCharFormat change;
        // Anything from DemiBold up counts as bold, the same limit as for the check mark, so the
        // command always reverses what the menu shows: DemiBold goes to Normal, Normal to Bold.
        if (name == "Fett") change.setFontWeight(current.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
        if (name == "Kursiv") change.setFontItalic(!current.fontItalic());
        if (name == "Unterstrichen") change.setFontUnderline(!current.fontUnderline());
        // Merging changes only the property set above. Setting the whole format would give a
        // selection with mixed fonts a single one.
        editor_->mergeCurrentCharFormat(change);
      } else if (name == "Aufzählung") {
        if (!BeginUserEdit()) return;
        if (QTextList* list = cursor.currentList()) {
          // Qt adds the list's indent to a block that leaves the list, so the text would stay
          // indented; the indent is therefore set to 0 afterwards, on a format read after the
          // removal.
          list->remove(cursor.block());
          QTextBlockFormat format = cursor.blockFormat();
          format.setIndent(0);
          cursor.setBlockFormat(format);
        } else {
          cursor.createList(QTextListFormat::ListDisc);
        }
      } else if (name == "Schriftart...") {
        ChooseFont();
      } else if (name == "Text laden...") {
        LoadText();
      } else if (name == "Text speichern...") {
        SaveText(false);
      } else if (name == "Markierten Text speichern...") {
        SaveText(true);
      }
    });
  }
}

// Returns null for an unknown caption, and UpdateEditActions uses the result unchecked, so the
// captions given there must exist in the table.
QAction* TQelMemo::MenuAction(const QString& caption) const {
  for (QAction* action : menu_->actions())
    if (action->text() == caption) return action;
  return nullptr;
}

// Tells whether the user may change the text at the moment. Without a surrounding source, or with
// AutoEdit on, the answer is yes. Otherwise the data set must already be in edit or insert state:
// with AutoEdit off and the table browsing, the answer is no.
bool TQelMemo::Editable() {
  // The data window or grid around the memo in its own window: the memo
  // editor window lies in none, though the button that opened it does.
  TDataSource* source = nullptr;
  // The walk begins with the memo itself, and the nearest holder decides, even if it has no source
  // to give. The window itself is still examined before the loop ends.
  for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
    if (auto* holder = dynamic_cast<IQelDataSourceHolder*>(w)) {
      source = holder->ControlDataSource();
      break;
    }
    if (w->isWindow()) break;
  }
  if (source == nullptr || source->AutoEdit) return true;
  TDataSet* dataSet = source->DataSet();
  return dataSet != nullptr && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

void TQelMemo::UpdateEditActions() {
  const bool editable = Editable();
  const bool hasText = !editor_->document()->isEmpty();
  const QTextCursor cursor = editor_->textCursor();
  const bool hasSelection = cursor.hasSelection();
  const QTextCharFormat format = cursor.charFormat();
  auto set = [this](const char* caption, bool enabled) { MenuAction(Caption(caption))->setEnabled(enabled); };
  // Character formatting and lists need a formatted memo as well as the right to edit. The check
  // marks below follow the text at the cursor in either case.
  for (const char* caption : {"Fett", "Kursiv", "Unterstrichen", "Aufzählung"}) set(caption, formatting_ && editable);
  MenuAction(Caption("Fett"))->setChecked(format.fontWeight() >= QFont::DemiBold);
  MenuAction(Caption("Kursiv"))->setChecked(format.fontItalic());
  MenuAction(Caption("Unterstrichen"))->setChecked(format.fontUnderline());
  MenuAction(Caption("Aufzählung"))->setChecked(cursor.currentList() != nullptr);
  set("Schriftart...", editable || !formatting_);
  // Commands that put text in or take it out depend on the right to edit, those that carry it out
  // of the memo on allowExport_. Cutting does both and needs both.
  for (const char* caption : {"Text laden...", "Löschen", "Einfügen", "Ersetzen"}) set(caption, editable);
  set("Ausschneiden", editable && allowExport_);
  set("Kopieren", allowExport_ && hasText);
  set("Text speichern...", allowExport_ && hasText);
  set("Markierten Text speichern...", allowExport_ && hasText && hasSelection);
}

// Searches from the start of the selection or from the cursor and selects the hit. If nothing is
// found, the selection stays as it was and the result is false; the search does not wrap around to
// the beginning.
bool TQelMemo::FindText(const QString& text, const TQelSearchOptions& options) {
  if (text.isEmpty()) return false;
  const QTextCursor selection = editor_->textCursor();
  int start = selection.selectionStart();
  // If the text sought is already selected, the search starts one character later, or it would
  // find the same place again. With "ab" selected at 0 in "abab" it starts at 1 and finds position
  // 2.
  if (selection.hasSelection() && QString::localeAwareCompare(selection.selectedText().toLower(), text.toLower()) == 0)
    ++start;
  const QTextCursor hit = editor_->document()->find(text, start, FlagsOf(options));
  // A hit at the first character counts like any other.
  if (hit.isNull()) return false;
  QTextCursor select(editor_->document());
  select.setPosition(hit.selectionStart());
  // The anchor lies at the start of the hit and the cursor at its end, so typing continues after
  // it.
  select.setPosition(hit.selectionStart() + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
  editor_->setTextCursor(select);
  return true;
}

bool TQelMemo::ReplaceText(const QString& text, const QString& replacement, const TQelSearchOptions& options) {
  if (!BeginUserEdit()) return false;
  bool replaced = false;
  bool go = true;
  // After an insertion the cursor stands behind the new text, so the replacement itself is not
  // searched again: replacing "a" by "aa" in "aba" gives "aabaa" and ends. The search is evaluated
  // before go, so a single replacement also selects the next hit.
  while (FindText(text, options) && go) {
    QTextCursor cursor = editor_->textCursor();
    cursor.insertText(replacement);
    editor_->setTextCursor(cursor);
    go = options.ReplaceAll;
    replaced = true;
  }
  // The field takes what the user's edit stores: a rich-text memo keeps its
  // formatting.
  if (replaced) StoreIntoField();
  return replaced;
}

// The file is read before the edit begins, so a cancelled dialog or an unreadable file leaves the
// record untouched.
void TQelMemo::LoadText() {
  const FileChoice choice = TextFileChoice(formatting_);
  QFileDialog dialog(this, QString(), QString(), QelQtFileFilter(choice.filter));
  dialog.setObjectName(QStringLiteral("LoadTextDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // As the platform's open dialog: a name that does not exist passes, and
  // reading it then fails with its reason.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(choice.suffix);
  dialog.selectFile(choice.name);
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  QString text, error;
  if (!QelReadTextFile(file, text, error)) {
    // Both arguments go into one call, which fills the places in a single pass; a "%2" inside the
    // file name is therefore left alone.
    QelShowError(this, QStringLiteral("Die Datei %1 kann nicht gelesen werden.\n%2").arg(file, error));
    return;
  }
  if (!BeginUserEdit()) return;
  InsertText(text);
  StoreIntoField();
}

// Writes the selection, the RTF document or the plain text. If selectionOnly is set but nothing is
// selected, the whole memo is written.
void TQelMemo::SaveText(bool selectionOnly) {
  const FileChoice choice = TextFileChoice(formatting_);
  QFileDialog dialog(this, QString(), QString(), QelQtFileFilter(choice.filter));
  dialog.setObjectName(QStringLiteral("SaveTextDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Qt's own question is switched off because the message box below asks it; otherwise the user
  // would have to confirm twice.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(choice.suffix);
  dialog.selectFile(choice.name);
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  if (QFileInfo::exists(file) &&
      QelMessageBox(this, QStringLiteral("%1 ist bereits vorhanden.\nMöchten Sie sie ersetzen?").arg(file),
                    QStringLiteral("Speichern unter"), mbYesNo, miWarning) != idYes)
    return;
  // Only a file named .rtf gets the document; the memo stays as it is.
  const bool asDocument = formatting_ && QFileInfo(file).suffix().toLower() == QStringLiteral("rtf");
  const QTextCursor cursor = editor_->textCursor();
  QString error;
  bool written;
  if (selectionOnly && cursor.hasSelection()) {
    QString selected = cursor.selectedText();
    // Qt marks paragraph and line ends in selected text by these two Unicode separators, which a
    // text file should not contain.
    selected.replace(QChar(0x2029), QLatin1Char('\n')).replace(QChar(0x2028), QLatin1Char('\n'));
    written = QelWriteTextFile(file, selected, error);
  } else if (asDocument) {
    written = QelWriteFileBytes(file, WriteRtf(*editor_->document()), error);
  } else {
    written = QelWriteTextFile(file, Text(), error);
  }
  if (!written) QelShowError(this, QStringLiteral("Die Datei %1 kann nicht gespeichert werden.\n%2").arg(file, error));
}

// In a formatted memo the font is part of the text and changing it needs an edit. In a plain memo
// it is only display, so it can be changed while the record is read-only.
void TQelMemo::ChooseFont() {
  const QFont initial = formatting_ ? editor_->textCursor().charFormat().font() : editor_->font();
  QFontDialog dialog(initial, this);
  dialog.setObjectName(QStringLiteral("FontDialog"));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  const QFont chosen = dialog.selectedFont();
  if (formatting_) {
    if (!BeginUserEdit()) return;
    QTextCharFormat change;
    change.setFont(chosen);
    editor_->mergeCurrentCharFormat(change);
    return;
  }
  // A plain-text memo's own font, which the memo editors take from now on.
  QFont font = editor_->font();
  // Only family and size are taken over; a bold or italic chosen in the dialog has no effect on a
  // plain memo.
  font.setFamily(chosen.family());
  font.setPointSize(chosen.pointSize());
  SetFont(font);
  QelMemoFontName = QelQStringToAnsi(chosen.family());
  QelMemoFontSize = chosen.pointSize();
}

// Created at the first use and kept, so the text and options entered last are still there when the
// dialog is shown again.
QDialog* TQelMemo::FindDialog() {
  if (findDialog_ == nullptr) findDialog_ = new SearchDialog(*this, false);
  return findDialog_;
}

QDialog* TQelMemo::ReplaceDialog() {
  if (replaceDialog_ == nullptr) replaceDialog_ = new SearchDialog(*this, true);
  return replaceDialog_;
}
