/*
 * Searches the module and job files of a project one match at a time and shows each match in an
 * editor. The place reached is kept between calls: tableIndex_ and elementIndex_ name the element,
 * memo_ holds its file's text, and position_ with matchLength_ mark the last match, where a
 * position_ of -1 means that the next file must be loaded. Search loops over the text in memo_ and
 * calls NextFile whenever that text is used up. SetProject has to come first; without a project a
 * search ends with the message that nothing was found.
 */
#include "app/shell/QelProjectSearchDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/shell/QelDialogLayout.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "platform/hvOSPath.h"

namespace {

QCheckBox* CheckBox(const char* name, const char* caption, QWidget* parent, bool checked) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  return box;
}

}  // namespace

TQelProjectSearchDialog::TQelProjectSearchDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), memo_(new QTextDocument(this)) {
  setObjectName(QStringLiteral("QelProjectSearchDialog"));
  setWindowTitle(QStringLiteral("Suchen im Projekt"));
  auto* searchLabel = new QLabel(QStringLiteral("Suchen nach"), this);
  searchText_ = new QLineEdit(this);
  searchText_->setObjectName(QStringLiteral("SearchTextEdit"));
  searchLabel->setBuddy(searchText_);
  wholeWords_ = CheckBox("WholeWordsOnlyCheckBox", "Nur ganze Wörter", this, false);
  caseSensitive_ = CheckBox("CaseSensitiveCheckBox", "Groß-/Kleinschreibung berücksichtigen", this, false);
  fromBeginning_ = CheckBox("FromTheBeginningCheckBox", "Vom Anfang an", this, false);
  auto* inLabel = new QLabel(QStringLiteral("Suchen in"), this);
  modules_ = CheckBox("ModulesCheckBox", "Modulen", this, true);
  jobs_ = CheckBox("JobsCheckBox", "Datenbankjobs", this, true);
  searchButton_ = new QPushButton(QStringLiteral("Weitersuchen"), this);
  searchButton_->setObjectName(QStringLiteral("SearchButton"));
  searchButton_->setDefault(true);
  closeButton_ = new QPushButton(QStringLiteral("Schließen"), this);
  closeButton_->setObjectName(QStringLiteral("CloseButton"));
  auto* layout = new QVBoxLayout(this);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(searchLabel);
  searchRow->addWidget(searchText_, 1);
  layout->addLayout(searchRow);
  for (QWidget* w : std::initializer_list<QWidget*>{wholeWords_, caseSensitive_, fromBeginning_, inLabel, modules_, jobs_})
    layout->addWidget(w);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(searchButton_);
  buttons->addWidget(closeButton_);
  layout->addLayout(buttons);
  // Done after the layout is filled, because the size hint is worked out from its contents.
  setFixedSize(sizeHint());
  // A changed text starts over from the first file. Search clears the box after a match, so
  // pressing the button again goes on from there.
  connect(searchText_, &QLineEdit::textChanged, this, [this] { fromBeginning_->setChecked(true); });
  connect(searchButton_, &QPushButton::clicked, this, [this] { Search(); });
  // The instance stays for the next use.
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// Puts the search before the first element: NextFile adds one first, so -1 leads to element 0. The
// position of -1 makes Search load a file before looking for text.
void TQelProjectSearchDialog::SetProject(TQelProject* project) {
  project_ = project;
  tableIndex_ = 0;
  elementIndex_ = -1;
  currentFile_.clear();
  position_ = -1;
}

// Moves on to the next element that the boxes allow and whose file can be read, and loads it into
// memo_. False means that no family is left; later calls stay at the end until the place is reset.
bool TQelProjectSearchDialog::NextFile() {
  if (project_ == nullptr) return false;
  ++elementIndex_;
  // Moving to another family starts at its element 0; only the first family of a call goes on from
  // the stored index.
  for (; tableIndex_ < project_->GetFamilyCount(); ++tableIndex_, elementIndex_ = 0) {
    TQelProjectFamily& family = project_->GetFamily(tableIndex_);
    for (; elementIndex_ < family.GetElementCount(); ++elementIndex_) {
      TQelProjectElement& element = family.GetElement(elementIndex_);
      auto* form = dynamic_cast<TQelProjectForm*>(&element);
      // A form counts as a module, and the file searched for it is the one of its module.
      const bool module = form != nullptr || dynamic_cast<TQelProjectModule*>(&element) != nullptr;
      const bool job = dynamic_cast<TQelProjectJob*>(&element) != nullptr;
      if (!(modules_->isChecked() && module) && !(jobs_->isChecked() && job)) continue;
      const std::string file = form != nullptr ? form->GetModule().FileName : element.FileName;
      std::error_code error;
      // With the error code, a path that cannot be examined counts as no regular file instead of
      // throwing.
      if (file.empty() || !std::filesystem::is_regular_file(hvResolveNativePath(file), error)) continue;
      try {
        memo_->setPlainText(QelAnsiToQString(QelReadWholeFile(file)));
      } catch (const std::exception&) {
        continue;  // an unreadable file is passed over
      }
      currentFile_ = file;
      return true;
    }
  }
  return false;
}

bool TQelProjectSearchDialog::Search() {
  QTextDocument::FindFlags flags;
  if (wholeWords_->isChecked()) flags |= QTextDocument::FindWholeWords;
  if (caseSensitive_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  if (fromBeginning_->isChecked()) {
    tableIndex_ = 0;
    elementIndex_ = -1;
    currentFile_.clear();
    position_ = -1;
  }
  const QString text = searchText_->text();
  QTextCursor found;
  // Each round either searches on in the loaded text or loads the next file; the loop ends with a
  // match or when NextFile has nothing more.
  while (found.isNull()) {
    int from = 0;
    if (position_ < 0) {
      if (!NextFile()) break;
      position_ = 0;
    } else {
      // Goes on behind the last match, so overlapping matches are skipped: "aa" is found once in
      // "aaa".
      from = position_ + matchLength_;
    }
    // An empty text never matches, so the loop runs through the remaining files and ends with the
    // message.
    if (!text.isEmpty()) found = memo_->find(text, from, flags);
    if (found.isNull()) position_ = -1;
  }
  if (found.isNull()) {
    QelMessageBox(this, QStringLiteral("Text nicht gefunden."), QStringLiteral("Information"), mbOK, miInformation);
    return false;
  }
  position_ = found.selectionStart();
  matchLength_ = found.selectionEnd() - found.selectionStart();
  // The match is turned into line and column, which are then looked up in the editor's own
  // document. In "ab", line break, "cdef", the match "de" at position 4 lies in block 1, which
  // starts at 3, so its column is 1.
  const QTextBlock block = memo_->findBlock(position_);
  const int line = block.blockNumber();
  const int column = position_ - block.position();
  QPlainTextEdit* editor = OnOpenEditor ? OnOpenEditor(currentFile_) : nullptr;
  if (editor != nullptr) {
    const QTextBlock target = editor->document()->findBlockByNumber(line);
    if (target.isValid()) {
      QTextCursor cursor(editor->document());
      // The editor's line may be shorter than the one searched. A block's length counts its
      // separator, so length - 1 is the end of the line: for "xy" starting at 10, column 5 is cut
      // from 15 to 12.
      const int start = std::min(target.position() + column, target.position() + target.length() - 1);
      cursor.setPosition(start);
      // The last valid cursor position is one less than the character count. Keeping the anchor
      // selects from the start of the match to here.
      cursor.setPosition(std::min(start + matchLength_, editor->document()->characterCount() - 1), QTextCursor::KeepAnchor);
      editor->setTextCursor(cursor);
    }
    if (QWidget* main = editor->window()) main->activateWindow();
    editor->setFocus();
  }
  // Also without an editor: the next search goes on from this match.
  fromBeginning_->setChecked(false);
  return true;
}
