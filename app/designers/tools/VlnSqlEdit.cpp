/*
 * Lets the user put together an SQL statement by typing and by double-clicking table and field
 * names. VlnShowSqlEditor hands the form its settings and the statement, runs it and takes the
 * text back on OK. The first show fills the table list through the caller's callbacks, and each
 * change of the selected table refills the field list. Both double-click handlers go through
 * InsertText, which leaves the caret where the next name is to go. While the memo lacks the focus,
 * a small mark stands in for its caret.
 */
#include "app/designers/tools/VlnSqlEdit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <exception>

#include "app/ui/QelMessageBox.h"

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A small upward triangle under the insertion point.
QPixmap CaretMarkPicture() {
  QPixmap picture(7, 5);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::red);
  // The tip is at x = 3, the middle of the 7 pixels; DrawCaretMark relies on that offset.
  const QPoint points[] = {{3, 0}, {0, 4}, {6, 4}};
  painter.drawPolygon(points, 3);
  return picture;
}

// The hourglass while the caller fills a list; given back also on a throw.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // Override cursors form a stack, so a copy would restore once more than was set.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TSQLEditForm::TSQLEditForm(QWidget* parent)
    : QDialog(parent),
      tableList_(new QListWidget(this)),
      fieldList_(new QListWidget(this)),
      sqlMemo_(new QPlainTextEdit(this)),
      caretMark_(new QLabel(sqlMemo_->viewport())),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setObjectName(QStringLiteral("SQLEditForm"));
  setWindowTitle(QStringLiteral("SQL Query Builder"));
  setMinimumSize(400, 400);
  resize(460, 440);
  setSizeGripEnabled(true);

  auto* metaInfoPanel = new QWidget(this);
  metaInfoPanel->setObjectName(QStringLiteral("MetaInfoPanel"));
  auto* tableLabel = new QLabel(QStringLiteral("Available &Tables:"), metaInfoPanel);
  tableLabel->setObjectName(QStringLiteral("TableLabel"));
  tableLabel->setBuddy(tableList_);
  auto* fieldLabel = new QLabel(QStringLiteral("Available &Fields:"), metaInfoPanel);
  fieldLabel->setObjectName(QStringLiteral("FieldLabel"));
  fieldLabel->setBuddy(fieldList_);
  tableList_->setParent(metaInfoPanel);
  fieldList_->setParent(metaInfoPanel);
  tableList_->setObjectName(QStringLiteral("TableList"));
  tableList_->setToolTip(QStringLiteral("DoubleClick to insert selected Table"));
  // Rows stand in sorted order, not in the order the callback gives them, so a table's row has to
  // be looked up by its text.
  tableList_->setSortingEnabled(true);
  fieldList_->setObjectName(QStringLiteral("FieldList"));
  fieldList_->setToolTip(QStringLiteral("DoubleClick to insert selected Field"));
  fieldList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* panelLayout = new QHBoxLayout(metaInfoPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  for (auto [label, list] : {std::pair{tableLabel, tableList_}, std::pair{fieldLabel, fieldList_}}) {
    auto* column = new QVBoxLayout;
    column->addWidget(label);
    column->addWidget(list);
    panelLayout->addLayout(column);
  }

  auto* sqlLabel = new QLabel(QStringLiteral("SQL"), this);
  sqlLabel->setObjectName(QStringLiteral("SQLLabel"));
  sqlMemo_->setObjectName(QStringLiteral("SQLMemo"));
  sqlMemo_->setFont(QFont(QStringLiteral("Courier New"), 10));
  sqlMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sqlMemo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sqlMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab types a tab character into the statement instead of moving on to the next widget.
  sqlMemo_->setTabChangesFocus(false);
  // Tab stops every 10 dialog units: a dialog unit is a quarter of the
  // average character width.
  sqlMemo_->setTabStopDistance(QFontMetrics(sqlMemo_->font()).averageCharWidth() * 10.0 / 4.0);
  sqlMemo_->installEventFilter(this);
  caretMark_->setObjectName(QStringLiteral("Image1"));
  caretMark_->setPixmap(CaretMarkPicture());
  caretMark_->resize(7, 5);
  caretMark_->hide();

  okButton_->setObjectName(QStringLiteral("OkButton"));
  okButton_->setDefault(true);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(metaInfoPanel, 1);
  layout->addWidget(sqlLabel);
  layout->addWidget(sqlMemo_, 1);
  layout->addLayout(buttons);

  connect(tableList_, &QListWidget::itemSelectionChanged, this, &TSQLEditForm::TableListClick);
  connect(tableList_, &QListWidget::itemDoubleClicked, this, &TSQLEditForm::AddTableButtonClick);
  connect(fieldList_, &QListWidget::itemDoubleClicked, this, &TSQLEditForm::AddFieldButtonClick);
}

void TSQLEditForm::SetStatement(const std::u16string& statement) { sqlMemo_->setPlainText(Q(statement)); }

// Line breaks come back as "\n", even where the statement set had "\r\n".
std::u16string TSQLEditForm::Statement() const { return sqlMemo_->toPlainText().toStdU16String(); }

// Runs at every show, but only the first one fills the lists, so the settings have to be in place
// before the form is shown.
void TSQLEditForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (filled_) return;
  filled_ = true;
  tableList_->setFont(font());
  fieldList_->setFont(font());
  FillTables();
}

// Fills the table list, selects the preset table or else the first one, then fills the fields.
// Without a `tables` callback the list is left as it is.
void TSQLEditForm::FillTables() {
  try {
    if (settings_.tables) {
      std::vector<std::u16string> tables;
      {
        // The inner block ends the hourglass as soon as the callback is done. A throw leaves
        // before the clear below, so the list keeps its rows.
        WaitCursor wait;
        settings_.tables(tables, false);
      }
      // Keeps clear and addItem from setting off TableListClick. The blocker ends with this block,
      // so the selection made below does signal.
      const QSignalBlocker block(tableList_);
      tableList_->clear();
      for (const std::u16string& table : tables) tableList_->addItem(Q(table));
    }
    if (!settings_.table.empty()) {
      for (int row = 0; row < tableList_->count(); ++row)
        if (tableList_->item(row)->text() == Q(settings_.table)) {
          // The comparison minds upper and lower case: a preset "kunden" does not find "Kunden",
          // and the first row is taken instead.
          tableList_->setCurrentRow(row);
          break;
        }
    }
    if (tableList_->count() > 0 && tableList_->currentRow() < 0) tableList_->setCurrentRow(0);
    // Needed although selecting a row already fills the fields by signal: with no table listed
    // there is no such signal.
    FillFields();
  } catch (const std::exception&) {
    // The lists stay as far as they came; the statement can still be typed.
  }
}

// Shows the current table's fields in the callback's order. It also runs as part of a Qt signal,
// through which no exception may pass, so it catches them itself.
void TSQLEditForm::FillFields() {
  if (!settings_.fields) return;
  try {
    // Cleared before the callback is asked, so that a throw or a missing current table leaves an
    // empty list and not the fields of another table.
    fieldList_->clear();
    QListWidgetItem* current = tableList_->currentItem();
    if (current == nullptr) return;
    std::vector<std::u16string> fields;
    settings_.fields(current->text().toStdU16String(), fields);
    for (const std::u16string& field : fields) fieldList_->addItem(Q(field));
    // Put in last and at row 0, so "*" leads the list; a table without fields gets none.
    if (fieldList_->count() > 0) fieldList_->insertItem(0, QStringLiteral("*"));
  } catch (const std::exception&) {
  }
}

void TSQLEditForm::TableListClick() { FillFields(); }

// Has SqlInsertText work out the new text and caret from the whole statement, then replaces the
// memo's content. The cursor's position fits as an index, since Qt counts UTF-16 units as the
// u16string does. Only the position is passed on, not a selection.
void TSQLEditForm::InsertText(const std::u16string& text) {
  QTextCursor cursor = sqlMemo_->textCursor();
  const TSqlInsertion insertion =
      SqlInsertText(sqlMemo_->toPlainText().toStdU16String(), static_cast<size_t>(cursor.position()), text);
  sqlMemo_->setPlainText(Q(insertion.text));
  // setPlainText puts the caret back to the start and drops the undo history, so the cursor is
  // fetched anew and set to the computed place.
  cursor = sqlMemo_->textCursor();
  cursor.setPosition(static_cast<int>(insertion.caret));
  sqlMemo_->setTextCursor(cursor);
  DrawCaretMark();
}

void TSQLEditForm::AddTableButtonClick() {
  QListWidgetItem* item = tableList_->currentItem();
  if (item == nullptr) return;
  // Has to be read before InsertText, after which the memo is no longer empty.
  const bool wasEmpty = sqlMemo_->toPlainText().isEmpty();
  InsertText(SqlInsertName(item->text().toStdU16String(), settings_.quote, settings_.needsQuotes));
  if (wasEmpty) {
    QTextCursor cursor = sqlMemo_->textCursor();
    // The first table leaves the caret in front of its name, so a field chosen next is inserted at
    // position 0, ahead of the table. The mark is drawn again because InsertText drew it at the
    // former place.
    cursor.setPosition(0);
    sqlMemo_->setTextCursor(cursor);
    DrawCaretMark();
  }
}

void TSQLEditForm::AddFieldButtonClick() {
  if (sqlMemo_->toPlainText().isEmpty()) sqlMemo_->moveCursor(QTextCursor::End);
  // Selected fields go in by list order, not by the order of clicking: picking row 4 and then row
  // 1 inserts row 1 first. Each insertion starts from the caret the one before it left.
  for (int row = 0; row < fieldList_->count(); ++row) {
    QListWidgetItem* item = fieldList_->item(row);
    if (item->isSelected())
      InsertText(SqlInsertName(item->text().toStdU16String(), settings_.quote, settings_.needsQuotes));
  }
}

void TSQLEditForm::DrawCaretMark() {
  // cursorRect counts in viewport coordinates, and the mark is a child of the viewport, so no
  // conversion is needed. With the caret at x = 20 the mark starts at 17 and its tip is at 20.
  const QRect caret = sqlMemo_->cursorRect();
  caretMark_->move(caret.left() - 3, caret.bottom());
  caretMark_->show();
}

// With the focus the memo shows its own caret, so the mark goes; without it the mark shows where a
// double-clicked name will land. The events are only watched, and the base class decides whether
// they go on to the memo.
bool TSQLEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sqlMemo_) {
    if (event->type() == QEvent::FocusIn) caretMark_->hide();
    if (event->type() == QEvent::FocusOut) DrawCaretMark();
  }
  return QDialog::eventFilter(watched, event);
}

// `statement` is written only on OK; on cancel it keeps its old text and the result is false.
// Settings go in before the dialog runs, because showing it already calls their callbacks.
bool VlnShowSqlEditor(QWidget* parent, std::u16string& statement, TSqlEditSettings settings) {
  TSQLEditForm form(parent);
  form.SetSettings(std::move(settings));
  form.SetStatement(statement);
  if (QelExecDialog(form) != QDialog::Accepted) return false;
  statement = form.Statement();
  return true;
}
