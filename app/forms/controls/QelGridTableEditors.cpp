// The grid's in-place editors; see QelGridTableEditors.h.
#include "app/forms/controls/QelGridTableEditors.h"

#include <QLineEdit>

#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelGridTableModel.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/base/DataSet.h"

TQelGridTableEditors::TQelGridTableEditors(TQelGridTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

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
  auto* templateControl = qobject_cast<QWidget*>(model_->Column(index.column()).Tag.data());
  IQelMaskControl* mask = QelMaskControlOf(templateControl);
  if (mask == nullptr) return QStyledItemDelegate::createEditor(parent, option, index);
  // The template's element without its field gives the unbound class.
  std::unique_ptr<TQelMaskElement> element = mask->CreateMaskElement();
  mask->WriteProperties(element);
  if (auto* bound = dynamic_cast<TQelMaskField*>(element.get())) bound->DataField.clear();
  QWidget* editor = nullptr;
  try {
    editor = CreateControlForElement(*element, mask->GetOwner(), parent, nullptr);
  } catch (const std::exception&) {
    editor = nullptr;
  }
  // Classes without a text to edit in a cell fall back to a plain line.
  if (dynamic_cast<TQelEdit*>(editor) == nullptr && dynamic_cast<TQelComboBox*>(editor) == nullptr) {
    delete editor;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  editor->setObjectName(QStringLiteral("GridCellEditor"));
  editor->show();
  return editor;
}

void TQelGridTableEditors::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString text = QString::fromUtf8(model_->CellText(index.row(), index.column()));
  if (auto* edit = dynamic_cast<TQelEdit*>(editor)) edit->SetShownText(text);
  else if (auto* combo = dynamic_cast<TQelComboBox*>(editor)) combo->SetShownText(QelQStringToAnsi(text));
  else QStyledItemDelegate::setEditorData(editor, index);
}

void TQelGridTableEditors::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  if (!CanEdit(index.row())) return;
  QString text;
  if (auto* edit = dynamic_cast<TQelEdit*>(editor)) text = edit->ShownText();
  else if (auto* combo = dynamic_cast<TQelComboBox*>(editor)) text = QelAnsiToQString(combo->ShownText());
  else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
  else return;
  if (text.toStdString() == model_->CellText(index.row(), index.column())) return;
  try {
    TDataSet* dataSet = model_->DataSet();
    TField* field = dataSet->FieldByName(model_->Column(index.column()).FieldName);
    if (dataSet->State() == dsBrowse) dataSet->Edit();
    field->SetAsString(text.toStdString());
  } catch (const std::exception& error) {
    if (OnError) OnError(error);
  }
}

void TQelGridTableEditors::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
  editor->setGeometry(option.rect);
}
