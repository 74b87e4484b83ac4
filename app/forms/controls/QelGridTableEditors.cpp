// The grid's in-place editors; see QelGridTableEditors.h.
#include "app/forms/controls/QelGridTableEditors.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/forms/controls/QelCheckBox.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDateTimePicker.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelGridTableModel.h"
#include "app/forms/controls/QelGridTableView.h"
#include "app/forms/controls/QelImageButtons.h"
#include "app/forms/controls/QelInputTexts.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/base/DataSet.h"
#include "foundation/hvCodePage.h"

namespace {

// The inner widget that takes a composite editor's focus points back at it,
// so the delegate's keys and focus-out reach the editor the view knows.
const char* const kOuterEditor = "qelGridCellEditor";

// The memo and picture buttons: their editor windows write the field
// themselves, the cell only shows what the field holds.
bool WindowEdits(QWidget* editor) {
  return dynamic_cast<TQelMemoGridButton*>(editor) != nullptr || dynamic_cast<TQelImageGridButton*>(editor) != nullptr;
}

// Whether the class edits a cell itself; others fall back to a plain line.
bool EditsACell(QWidget* editor) {
  return dynamic_cast<TQelEdit*>(editor) != nullptr || dynamic_cast<TQelComboBox*>(editor) != nullptr ||
         dynamic_cast<TQelCheckBox*>(editor) != nullptr || dynamic_cast<TQelDateTimePicker*>(editor) != nullptr ||
         dynamic_cast<TQelLookupTableEdit*>(editor) != nullptr || WindowEdits(editor);
}

// The text an editor holds (UTF-8); false for editors without one.
bool EditorText(QWidget* editor, std::string& text) {
  if (auto* edit = dynamic_cast<TQelEdit*>(editor))
    text = edit->ShownText().toStdString();
  else if (auto* combo = dynamic_cast<TQelComboBox*>(editor))
    text = QelAnsiToQString(combo->ShownText()).toStdString();
  else if (auto* lookup = dynamic_cast<TQelLookupTableEdit*>(editor))
    text = QelAnsiToQString(lookup->ShownText()).toStdString();
  else if (auto* picker = dynamic_cast<TQelDateTimePicker*>(editor))
    text = picker->ShownText().toStdString();
  else if (auto* line = qobject_cast<QLineEdit*>(editor))
    text = line->text().toStdString();
  else
    return false;
  return true;
}

// What the editor holds, to tell a change: its text, or a check box's state.
std::string EditorValue(QWidget* editor) {
  std::string text;
  if (EditorText(editor, text)) return text;
  if (auto* check = dynamic_cast<TQelCheckBox*>(editor)) return check->Checked() ? "1" : "0";
  return text;
}

// The column's field as a name only (an unbound control binds to nothing).
void KeepFieldName(QWidget* editor, const std::string& name) {
  if (auto* input = dynamic_cast<TQelInputControl<QWidget>*>(editor))
    input->SetDataField(name);
  else if (auto* combo = dynamic_cast<TQelComboBox*>(editor))
    combo->SetDataField(name);
}

bool FieldChecked(const TField& field) { return !field.IsNull() && field.AsInteger() != 0; }

// A field's value as a combo box stores it (8-bit; a Boolean as its name).
std::string ComboStored(const TField& field) {
  if (field.IsNull()) return std::string();
  if (field.DataType() == ftBoolean) return FieldChecked(field) ? "True" : "False";
  return hvUtf8ToAnsi(field.AsString());
}

}  // namespace

TQelGridTableEditors::TQelGridTableEditors(TQelGridTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

TQelGridTableEditors::~TQelGridTableEditors() = default;

bool TQelGridTableEditors::ViewHolds(const QWidget* editor) const {
  auto* view = qobject_cast<TQelGridTableView*>(parent());
  return editor != nullptr && view != nullptr && view->OpenEditor() == editor;
}

QWidget* TQelGridTableEditors::OpenEditor() const { return ViewHolds(kept_.data()) ? kept_.data() : nullptr; }

bool TQelGridTableEditors::CanEdit(int row) const {
  if (EditingAllowed && !EditingAllowed()) return false;
  if (!model_->Active() || row != model_->ActiveRow()) return false;
  TDataSet* dataSet = model_->DataSet();
  const TDataSetState state = dataSet->State();
  if (state == dsEdit || state == dsInsert) return true;
  return state == dsBrowse && model_->DataSource()->AutoEdit && dataSet->CanModify();
}

QWidget* TQelGridTableEditors::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  if (!CanEdit(index.row()) || index.column() >= model_->ColumnCount()) return nullptr;
  TField* field = model_->DataSet()->FindField(model_->Column(index.column()).FieldName);
  if (field == nullptr || field->ReadOnly) return nullptr;
  QObject* templateControl = model_->Column(index.column()).Tag.data();
  if (QelMaskControlOf(qobject_cast<QWidget*>(templateControl)) == nullptr)
    return QStyledItemDelegate::createEditor(parent, option, index);
  if (kept_ && keptTemplate_ && keptTemplate_.data() == templateControl && kept_->parentWidget() == parent)
    return kept_.data();
  // Another column: its editor replaces the one kept (unless the view still shows it).
  if (kept_ && kept_->isHidden()) kept_->deleteLater();
  kept_ = nullptr;
  keptTemplate_ = nullptr;
  QWidget* editor = MakeEditor(parent, templateControl, index);
  if (editor == nullptr) return QStyledItemDelegate::createEditor(parent, option, index);
  kept_ = editor;
  keptTemplate_ = templateControl;
  return editor;
}

QWidget* TQelGridTableEditors::MakeEditor(QWidget* parent, QObject* templateControl, const QModelIndex&) const {
  IQelMaskControl* mask = QelMaskControlOf(qobject_cast<QWidget*>(templateControl));
  std::string fieldName;
  mask->GetDataField(fieldName);
  // The template's element without its field gives the unbound class; the
  // grid's own classes (memo and picture buttons) are the same either way.
  std::unique_ptr<TQelMaskElement> element = mask->CreateMaskElement();
  mask->WriteProperties(element);
  if (auto* bound = dynamic_cast<TQelMaskField*>(element.get());
      bound != nullptr && element->TypeCode != qtMemo && element->TypeCode != qtPicture)
    bound->DataField.clear();
  // Made under the grid, the factory picks the grid's classes.
  auto* grid = qobject_cast<QWidget*>(model_->parent());
  QWidget* editor = nullptr;
  try {
    editor = CreateControlForElement(*element, mask->GetOwner(), grid != nullptr ? grid : parent, nullptr);
  } catch (const std::exception&) {
    editor = nullptr;
  }
  if (editor == nullptr || !EditsACell(editor)) {
    delete editor;
    return nullptr;
  }
  editor->setParent(parent);
  ++made_;
  KeepFieldName(editor, fieldName);
  editor->setObjectName(QStringLiteral("GridCellEditor"));
  if (QWidget* inner = editor->focusProxy()) {
    inner->setProperty(kOuterEditor, QVariant::fromValue<QObject*>(editor));
    inner->installEventFilter(const_cast<TQelGridTableEditors*>(this));
  }
  if (auto* lookup = dynamic_cast<TQelLookupTableEdit*>(editor)) {
    // The template's lookup (the window's, or the grid's OnControlLookup)
    // with the editor as sender; a pick writes the field, which the
    // editor then shows.
    QPointer<QObject> source(templateControl);
    QPointer<QWidget> self(editor);
    lookup->LookupCallback = [this, source, self](QObject* sender) {
      auto* origin = qobject_cast<TQelLookupTableEdit*>(source.data());
      if (origin != nullptr && origin->LookupCallback) origin->LookupCallback(sender);
      if (self) ShowCell(self.data());
    };
  }
  auto* combo = dynamic_cast<TQelComboBox*>(editor);
  if (auto* original = dynamic_cast<TQelComboBox*>(templateControl); combo != nullptr && original != nullptr) {
    // The drop-down items are a copy of the column editor's.
    combo->SetValueList(original->ValueList());
  }
  if (auto* check = dynamic_cast<TQelCheckBox*>(editor)) {
    // A click is the whole edit: it goes into the record at once.
    QPointer<QWidget> self(editor);
    connect(check->Box(), &QCheckBox::clicked, this, [this, self] {
      if (ViewHolds(self.data())) emit const_cast<TQelGridTableEditors*>(this)->commitData(self.data());
    });
  }
  return editor;
}

void TQelGridTableEditors::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  // The kept editor waits, hidden, for the next cell of its column.
  if (editor == kept_.data()) {
    editor->hide();
    return;
  }
  QStyledItemDelegate::destroyEditor(editor, index);
}

void TQelGridTableEditors::ShowCell(QWidget* editor) const {
  const int column = model_->IndexOfTag(keptTemplate_.data());
  const int row = model_->ActiveRow();
  if (editor != kept_.data() || column < 0 || row < 0) return;
  setEditorData(editor, model_->index(row, column));
}

void TQelGridTableEditors::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString text = QString::fromUtf8(model_->CellText(index.row(), index.column()));
  if (auto* edit = dynamic_cast<TQelEdit*>(editor)) {
    edit->SetShownText(text);
  } else if (auto* combo = dynamic_cast<TQelComboBox*>(editor)) {
    TField* field = model_->DataSet()->FindField(model_->Column(index.column()).FieldName);
    const bool active = field != nullptr && index.row() == model_->ActiveRow();
    combo->SetShownText(combo->DisplayValue(active ? ComboStored(*field) : QelQStringToAnsi(text)));
  } else if (auto* lookup = dynamic_cast<TQelLookupTableEdit*>(editor)) {
    lookup->SetShownText(QelQStringToAnsi(text));
  } else if (auto* picker = dynamic_cast<TQelDateTimePicker*>(editor)) {
    picker->LineEdit()->setText(text);
  } else if (auto* check = dynamic_cast<TQelCheckBox*>(editor)) {
    TField* field = model_->DataSet()->FindField(model_->Column(index.column()).FieldName);
    check->Box()->setChecked(field != nullptr && index.row() == model_->ActiveRow() && FieldChecked(*field));
  } else if (auto* memo = dynamic_cast<TQelMemoGridButton*>(editor)) {
    memo->Edit()->setText(QString::fromUtf8(model_->DisplayCellText(index.row(), index.column())));
  } else if (auto* picture = dynamic_cast<TQelImageGridButton*>(editor)) {
    picture->setText(QString::fromUtf8(model_->DisplayCellText(index.row(), index.column())));
  } else {
    QStyledItemDelegate::setEditorData(editor, index);
  }
  shownEditor_ = editor;
  shown_ = EditorValue(editor);
}

bool TQelGridTableEditors::EditorChanged(QWidget* editor) const {
  if (editor == nullptr || WindowEdits(editor)) return false;
  return editor != shownEditor_.data() || EditorValue(editor) != shown_;
}

void TQelGridTableEditors::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  if (!CanEdit(index.row())) return;
  TDataSet* dataSet = model_->DataSet();
  const std::string fieldName = model_->Column(index.column()).FieldName;
  TField* field = dataSet->FindField(fieldName);
  if (field == nullptr) return;
  std::function<void()> store;
  if (auto* check = dynamic_cast<TQelCheckBox*>(editor)) {
    const bool checked = check->Checked();
    if (checked == FieldChecked(*field)) return;
    store = [field, checked] { field->SetAsInteger(checked ? 1 : 0); };
  } else if (auto* combo = dynamic_cast<TQelComboBox*>(editor)) {
    const std::string stored = combo->StoreValue(combo->ShownText());
    if (stored == ComboStored(*field)) return;
    store = [field, stored] {
      if (stored.empty())
        field->Clear();
      else if (field->DataType() == ftBoolean && (QelSameText(stored, "True") || QelSameText(stored, "False")))
        field->SetAsInteger(QelSameText(stored, "True") ? 1 : 0);
      else
        field->SetAsString(hvAnsiToUtf8(stored));
    };
  } else if (WindowEdits(editor)) {
    // The cell shows "(BLOB)"; storing that would overwrite the content.
    return;
  } else {
    std::string text;
    if (!EditorText(editor, text) || text == model_->CellText(index.row(), index.column())) return;
    const TVlnDataType type = GetFieldDataType(dataSet, fieldName);
    store = [field, type, text] { QelStoreFieldText(*field, type, text); };
  }
  try {
    if (dataSet->State() == dsBrowse) dataSet->Edit();
    store();
  } catch (const std::exception& error) {
    if (OnError) OnError(error);
  }
}

void TQelGridTableEditors::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.column() >= model_->ColumnCount()) return;
  if (dynamic_cast<TQelCheckBox*>(model_->Column(index.column()).Tag.data()) == nullptr) return;
  const std::string text = model_->CellText(index.row(), index.column());
  option->features |= QStyleOptionViewItem::HasCheckIndicator;
  option->checkState = QelSameText(text, "True") || text == "1" ? Qt::Checked : Qt::Unchecked;
  option->text.clear();
}

bool TQelGridTableEditors::eventFilter(QObject* object, QEvent* event) {
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  auto* editor = qobject_cast<QWidget*>(object->property(kOuterEditor).value<QObject*>());
  if (editor == nullptr) {
    editor = qobject_cast<QWidget*>(object);
    // A composite editor's keys come up from its inner widget, where they
    // were looked at already: a second look would commit a second time.
    if (editor != nullptr && editor->focusProxy() != nullptr && key) return false;
  }
  if (editor == nullptr) return QStyledItemDelegate::eventFilter(object, event);
  // A kept editor between cells, or one the view is letting go of (hiding
  // it or taking the focus back), belongs to no cell.
  if (!ViewHolds(editor) || !editor->isVisible()) return false;
  if (event->type() == QEvent::KeyPress) {
    const int pressed = static_cast<QKeyEvent*>(event)->key();
    // Return goes on to the grid: Qt's own commit would come later, queued,
    // for an editor the grid's move to the next cell has closed by then.
    if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter) return false;
  }
  return QStyledItemDelegate::eventFilter(editor, event);
}

void TQelGridTableEditors::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
  editor->setGeometry(option.rect);
}
