/*
 * Shows the rows of the property model as tree items and writes edits back through it. items_ runs
 * parallel to the model's rows, so one index serves both. A typed or chosen text goes through
 * Commit, a check box through ItemChanged; both then have Sync refill the items, or rebuild them
 * when the rows are no longer the same, and refused values are reported last. Only the current row
 * has an editor, which is made anew after each change. While syncing_ is set, signals caused by
 * the grid's own updates are ignored.
 */
#include "app/ui/propertygrid/QelPropertyGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"

TQelPropertyGrid::TQelPropertyGrid(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("Inspector"));
  tree_->setObjectName(QStringLiteral("InspectorTree"));
  tree_->setColumnCount(2);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setIndentation(12);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->header()->setStretchLastSection(true);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tree_->setColumnWidth(0, 110);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  // Leaving a row writes what was typed into it.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    if (syncing_) return;
    // The editor still belongs to the row being left: Commit goes by editorRow_, not by the tree's
    // new current item.
    PostEdit();
    OpenEditor();
  });
  connect(tree_, &QTreeWidget::itemChanged, this, &TQelPropertyGrid::ItemChanged);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 1) return;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] != item) continue;
      // Text still pending is written first, so the double click acts on the value the user sees.
      PostEdit();
      model_.DoubleClick(static_cast<int>(i));
      Sync();
      // Leaves at once, since Sync may have replaced the items this loop runs over.
      return;
    }
  });
}

void TQelPropertyGrid::SetObjects(std::vector<TQelInspectedObject> objects) {
  // The editor goes before the rows do, because editorRow_ is an index into the old ones.
  CloseEditor();
  model_.SetObjects(std::move(objects));
  Rebuild();
}

// Text typed but not yet written is dropped, since syncing replaces the editor.
void TQelPropertyGrid::Refresh() {
  model_.Refresh();
  Sync();
}

QTreeWidgetItem* TQelPropertyGrid::ItemOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(items_.size()) ? items_[row] : nullptr;
}

// Gives -1 when nothing is current.
int TQelPropertyGrid::CurrentRow() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == tree_->currentItem()) return static_cast<int>(i);
  return -1;
}

void TQelPropertyGrid::SelectRow(int row) {
  QTreeWidgetItem* item = ItemOfRow(row);
  if (item == nullptr) return;
  if (item->parent() != nullptr) item->parent()->setExpanded(true);
  // Making the current item current again sends no signal, so the editor is opened directly;
  // otherwise the change signal opens it.
  if (tree_->currentItem() == item) OpenEditor();
  else tree_->setCurrentItem(item, 1);
}

// Each setter here can raise itemChanged, so callers set syncing_ around it.
void TQelPropertyGrid::FillItem(QTreeWidgetItem* item, const TQelPropertyRow& row) {
  item->setText(0, QelAnsiToQString(row.DisplayName));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (row.Checkable) {
    // A read-only box shows its state but cannot be clicked.
    if (!row.ReadOnly) flags |= Qt::ItemIsUserCheckable;
    item->setText(1, QString());
    // Mixed takes precedence over Checked.
    item->setCheckState(1, row.Mixed ? Qt::PartiallyChecked : row.Checked ? Qt::Checked : Qt::Unchecked);
  } else {
    item->setText(1, QelAnsiToQString(row.Value));
  }
  item->setFlags(flags);
  item->setForeground(1, row.ReadOnly ? palette().brush(QPalette::Disabled, QPalette::Text) : palette().brush(QPalette::Text));
}

// The tree keeps its items while the rows are the same properties, so an
// item stays current across a value written; otherwise it is made anew.
bool TQelPropertyGrid::SameRows() const {
  // Rows count as the same when their number, order and keys agree. The key is property, dot,
  // member, so a row without a member, say "Align", has the key "Align.".
  const std::vector<TQelPropertyRow>& rows = model_.Rows();
  bool same = rows.size() == items_.size();
  for (size_t i = 0; same && i < rows.size(); ++i)
    same = items_[i]->data(0, Qt::UserRole).toString() == QelAnsiToQString(rows[i].Property + "." + rows[i].Member);
  return same;
}

void TQelPropertyGrid::Sync() {
  if (!SameRows()) {
    Rebuild();
    return;
  }
  const std::vector<TQelPropertyRow>& rows = model_.Rows();
  syncing_ = true;
  for (size_t i = 0; i < rows.size(); ++i) FillItem(items_[i], rows[i]);
  syncing_ = false;
  // Must follow the reset of syncing_, as OpenEditor does nothing while it is set.
  OpenEditor();
}

void TQelPropertyGrid::Rebuild() {
  // The current row is remembered by its key, because clearing the tree deletes the items and the
  // row may return at another index.
  const int current = CurrentRow();
  const std::string currentKey =
      current >= 0 ? QelQStringToAnsi(items_[current]->data(0, Qt::UserRole).toString()) : std::string();
  // Has to come before clear(), since it still takes the editor widget off an existing item.
  CloseEditor();
  syncing_ = true;
  tree_->clear();
  items_.clear();
  QTreeWidgetItem* setItem = nullptr;
  QTreeWidgetItem* restore = nullptr;
  for (const TQelPropertyRow& row : model_.Rows()) {
    QTreeWidgetItem* item = row.MemberIndex >= 0 && setItem != nullptr ? new QTreeWidgetItem(setItem)
                                                                         : new QTreeWidgetItem(tree_);
    // Rows with a negative MemberIndex are top-level ones. For indexes -1 (a set), 0, 1, -1 (no
    // set), the two in the middle become children of the first, and the last ends the group.
    if (row.MemberIndex < 0) setItem = row.Kind == TQelPropertyKind::pkSet ? item : nullptr;
    item->setData(0, Qt::UserRole, QelAnsiToQString(row.Property + "." + row.Member));
    FillItem(item, row);
    items_.push_back(item);
    // With no row current before, currentKey is empty and matches nothing, as every key contains
    // the dot.
    if (row.Property + "." + row.Member == currentKey) restore = item;
  }
  syncing_ = false;
  if (restore != nullptr) {
    if (restore->parent() != nullptr) restore->parent()->setExpanded(true);
    // Done with syncing_ off, so that the change signal opens the editor on the restored row.
    tree_->setCurrentItem(restore, 1);
  }
}

void TQelPropertyGrid::CloseEditor() {
  // The members are emptied before anything is hidden, so a call that comes back in meanwhile
  // finds no editor.
  QWidget* old = std::exchange(editor_, nullptr);
  const int row = std::exchange(editorRow_, -1);
  // Gone quietly: hiding a focused editor must not write its text again.
  for (QObject* part : std::initializer_list<QObject*>{edit_, list_, button_})
    if (part != nullptr) part->disconnect(this);
  edit_ = nullptr;
  list_ = nullptr;
  button_ = nullptr;
  if (old == nullptr) return;
  // Not deleted at once: the editor may be the sender of the signal that
  // got here.
  old->hide();
  old->deleteLater();
  // The row is checked against the present items, because it was stored when the editor was
  // opened.
  if (row >= 0 && row < static_cast<int>(items_.size())) tree_->removeItemWidget(items_[row], 1);
}

// Replaces any open editor by a new one for the current row; with no current row it only closes
// the old one.
void TQelPropertyGrid::OpenEditor() {
  if (syncing_) return;
  CloseEditor();
  const int index = CurrentRow();
  if (index < 0) return;
  const TQelPropertyRow& row = model_.Rows()[index];
  // Check-box rows are edited by their box alone.
  if (row.Checkable && row.Button != btDropDown) return;
  // Made without a parent: setItemWidget below hands it to the tree.
  auto* editor = new QWidget;
  editor->setObjectName(QStringLiteral("InspectorEditor"));
  editor->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(editor);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (row.Button == btDropDown && !row.ReadOnly) {
    list_ = new QComboBox(editor);
    list_->setObjectName(QStringLiteral("ValueList"));
    list_->setEditable(true);
    list_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& value : row.Values) list_->addItem(QelAnsiToQString(value));
    // A value missing from the list gives index -1, which clears the text; setEditText then puts
    // the value in regardless.
    list_->setCurrentIndex(list_->findText(QelAnsiToQString(row.Value), Qt::MatchExactly | Qt::MatchCaseSensitive));
    list_->setEditText(row.Checkable ? QelAnsiToQString(row.Checked ? "True" : "False") : QelAnsiToQString(row.Value));
    layout->addWidget(list_);
    // The drop-down's own line edit serves as edit_, so typing is handled alike in both kinds of
    // editor.
    edit_ = list_->lineEdit();
    // activated comes only from a choice by the user, not from the setCurrentIndex above.
    connect(list_, &QComboBox::activated, this, [this](int i) { Commit(list_->itemText(i)); });
  } else {
    edit_ = new QLineEdit(QelAnsiToQString(row.Value), editor);
    edit_->setObjectName(QStringLiteral("ValueEdit"));
    edit_->setFrame(false);
    edit_->setReadOnly(row.ReadOnly);
    layout->addWidget(edit_);
  }
  // Return commits even unmodified text, which lets a mixed row be written with the value it
  // shows.
  connect(edit_, &QLineEdit::returnPressed, this, [this] {
    if (edit_ != nullptr) Commit(edit_->text());
  });
  // Also raised when the focus leaves; the modified flag keeps merely passing through a row from
  // writing it.
  connect(edit_, &QLineEdit::editingFinished, this, [this] {
    if (edit_ != nullptr && edit_->isModified()) Commit(edit_->text());
  });
  if (row.Button == btDialog) {
    button_ = new QToolButton(editor);
    button_->setObjectName(QStringLiteral("DialogButton"));
    button_->setText(QStringLiteral("..."));
    button_->setEnabled(row.DialogEnabled);
    layout->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, &TQelPropertyGrid::CallEditor);
  }
  editor_ = editor;
  editorRow_ = index;
  tree_->setItemWidget(items_[index], 1, editor);
}

void TQelPropertyGrid::PostEdit() {
  // The flag is set by typing and not by the texts put in from code, so an untouched editor writes
  // nothing.
  if (edit_ != nullptr && edit_->isModified()) Commit(edit_->text());
}

void TQelPropertyGrid::Commit(const QString& text) {
  if (editorRow_ < 0) return;
  // Cleared before the model is called, so that losing the focus during the write or the message
  // does not commit the same text twice.
  if (edit_ != nullptr) edit_->setModified(false);
  // A copy, because the write may replace the model's rows while Report still needs this one.
  const TQelPropertyRow row = model_.Rows()[editorRow_];
  if (row.ReadOnly) return;
  const std::string ansi = QelQStringToAnsi(text);
  // An unchanged text is not written, except on a mixed row.
  if (!row.Mixed && ansi == row.Value) return;
  const TQelSetOutcome outcome = model_.SetValue(editorRow_, ansi);
  // Syncing before reporting means that the old value is already back in the row when the message
  // about a refused one appears.
  Sync();
  Report(outcome, row, text);
}

void TQelPropertyGrid::Report(TQelSetOutcome outcome, const TQelPropertyRow& row, const QString& text) {
  if (outcome != TQelSetOutcome::Refused) return;
  QelMessageBox(this,
                QStringLiteral("'%1' ist kein gültiger Wert für %2.").arg(text, QelAnsiToQString(row.DisplayName)),
                QStringLiteral("Fehler"), mbOK, miError);
}

void TQelPropertyGrid::ItemChanged(QTreeWidgetItem* item, int column) {
  if (syncing_ || column != 1) return;
  int index = -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) index = static_cast<int>(i);
  if (index < 0 || !model_.Rows()[index].Checkable) return;
  const TQelPropertyRow row = model_.Rows()[index];
  // A partly checked box counts as unchecked.
  const bool checked = item->checkState(1) == Qt::Checked;
  if (!row.Mixed && checked == row.Checked) return;
  const TQelSetOutcome outcome = model_.SetChecked(index, checked);
  // Refilling leaves the item alive, so it can be done at once, inside the signal the item itself
  // has raised.
  if (SameRows()) {
    Sync();
  } else {
    // Items are made anew after Qt has finished with this one.
    QPointer<TQelPropertyGrid> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (self != nullptr) self->Sync();
    }, Qt::QueuedConnection);
  }
  Report(outcome, row, checked ? QStringLiteral("True") : QStringLiteral("False"));
}

void TQelPropertyGrid::CallEditor() {
  if (editorRow_ < 0) return;
  // Kept in a local, since editorRow_ changes whenever the editor is closed.
  const int index = editorRow_;
  model_.CallEditor(index);
  // Brings any value the dialog has changed into the tree and opens a fresh editor.
  Sync();
}
