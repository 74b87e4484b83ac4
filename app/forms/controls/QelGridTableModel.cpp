// The grid's windowed rows; see QelGridTableModel.h.
#include "app/forms/controls/QelGridTableModel.h"

#include <QBrush>
#include <QPalette>

#include <algorithm>

#include "components/dataset/VlnDataSet.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

// Shows a window of a data set's record buffers as a Qt table, without moving the data set to read
// a row. The link holds the window, while rows_ is the row count Qt has been told, so it changes
// only inside a reset or an insert or remove bracket. A cell's text runs from data() through
// DisplayCellText and CellText to the row's buffer. Selection is kept by record number, not by
// row, so it follows a record as the window scrolls.
std::string VariantText(const TVlnVariant& value) {
  if (VlnVarIsNull(value) || VlnVarIsEmpty(value)) return std::string();
  if (value.VType == ValueType::String) return hvWideToUtf8(value.Str);
  return VlnVarToStr(value);
}

}  // namespace

TQelGridTableModel::TQelGridTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The flag and the emptied callbacks come before the detach, so a WindowRefilled call made while
// the link lets go returns at once and nothing reaches the grid from a half-destroyed model.
TQelGridTableModel::~TQelGridTableModel() {
  closing_ = true;
  OnWindowChanged = nullptr;
  OnEditingChanged = nullptr;
  OnRecordLeaving = nullptr;
  link_.SetDataSource(nullptr);
}

// The new row count is taken inside the reset, so Qt never sees the old count with the new source.
void TQelGridTableModel::SetDataSource(TDataSource* source) {
  if (source == link_.DataSource()) return;
  beginResetModel();
  link_.SetDataSource(source);
  rows_ = link_.RecordCount();
  endResetModel();
  if (OnWindowChanged) OnWindowChanged(true);
}

// The link's own buffer count is compared too, so a link that holds another size is set again even
// when the wanted number is unchanged.
void TQelGridTableModel::SetVisibleRows(int rows) {
  rows = std::max(rows, 1);
  if (rows == visibleRows_ && link_.BufferCount() == rows) return;
  visibleRows_ = rows;
  link_.SetBufferCount(rows);
  WindowRefilled(false);
}

// Gives -1 without an active record. The clamp keeps the result among the rows Qt knows: with
// rows_ at 5, a link position of 5 gives 4.
int TQelGridTableModel::ActiveRow() const {
  if (!link_.Active() || rows_ == 0) return -1;
  return std::clamp(link_.ActiveRecord(), 0, rows_ - 1);
}

// The data set's buffer index of the window's row 0. With the data set's active record at 7 and
// the link's at 2 it is 5, so row 3 reads buffer 8. Callers check that the link is active first.
int32_t TQelGridTableModel::FirstBuffer() const {
  TDataSet* dataSet = link_.DataSet();
  return dataSet->ActiveRecord() - link_.ActiveRecord();
}

const uint8_t* TQelGridTableModel::RowBuffer(int row) const {
  if (!link_.Active() || row < 0 || row >= link_.RecordCount()) return nullptr;
  TDataSet* dataSet = link_.DataSet();
  const int32_t index = FirstBuffer() + row;
  if (index < 0 || index >= dataSet->RecordCountInBuffers()) return nullptr;
  // The active row of a record being edited shows the edited values.
  if (row == link_.ActiveRecord()) return dataSet->GetActiveRecordBuffer();
  return dataSet->Buffer(index);
}

TField* TQelGridTableModel::FieldOf(int column) const {
  if (!link_.Active() || column < 0 || column >= ColumnCount()) return nullptr;
  return link_.DataSet()->FindField(Column(column).FieldName);
}

std::string TQelGridTableModel::CellText(int row, int column) const {
  TField* field = FieldOf(column);
  if (field == nullptr) return std::string();
  auto* engine = dynamic_cast<TVlnDataSet*>(link_.DataSet());
  // Without the engine's buffer reading, a field only gives the current record's value, so the
  // other rows stay empty.
  if (engine == nullptr) return row == ActiveRow() ? field->AsString() : std::string();
  auto* buffer = const_cast<uint8_t*>(RowBuffer(row));
  if (buffer == nullptr) return std::string();
  // A blob or memo is shown by kind, and read no further than its reference.
  if (engine->IsBlobField(*field)) return engine->ReadFieldValue(*field, nullptr, buffer) ? "(BLOB)" : "(Blob)";
  TVlnVariant value;
  engine->ReadFieldValue(*field, &value, buffer);
  std::string text = VariantText(value);
  // A Boolean reads as its name, as the data set's field gives it: the
  // value lists and check boxes of the columns know it by that name.
  if (field->DataType() == ftBoolean && !text.empty()) text = text != "0" && text != "False" ? "True" : "False";
  return text;
}

// The hook changes only what is displayed; CellText keeps the stored text, which the editors
// compare with before they write.
std::string TQelGridTableModel::DisplayCellText(int row, int column) const {
  std::string text = CellText(row, column);
  if (DisplayText && column >= 0 && column < ColumnCount()) DisplayText(Column(column), text);
  return text;
}

// Gives 0 when the row has no record, which the selection code takes as nothing to select.
int32_t TQelGridTableModel::RecordNumberOfRow(int row) const {
  auto* engine = dynamic_cast<TVlnDataSet*>(link_.DataSet());
  if (engine == nullptr || !link_.Active() || row < 0 || row >= link_.RecordCount()) return 0;
  const int32_t index = FirstBuffer() + row;
  if (index < 0 || index >= engine->RecordCountInBuffers()) return 0;
  return engine->Layout().RecordNo(engine->Buffer(index));
}

int TQelGridTableModel::AddColumn(const TQelGridViewColumn& column) {
  const int index = ColumnCount();
  beginInsertColumns(QModelIndex(), index, index);
  columns_.push_back(column);
  endInsertColumns();
  return index;
}

void TQelGridTableModel::ClearColumns() {
  // With no columns the last index would be -1, which is no valid range for Qt.
  if (columns_.empty()) return;
  beginRemoveColumns(QModelIndex(), 0, ColumnCount() - 1);
  columns_.clear();
  endRemoveColumns();
}

void TQelGridTableModel::MoveColumn(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= ColumnCount() || to >= ColumnCount()) return;
  // Qt's destination is the place before which the column goes.
  beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
  TQelGridViewColumn moved = columns_[static_cast<size_t>(from)];
  // The erase shifts later columns left, so inserting at the target gives the final position:
  // moving 1 to 3 turns A B C D into A C D and then A C D B, while Qt was told 4.
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, moved);
  endMoveColumns();
}

void TQelGridTableModel::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= ColumnCount()) return;
  columns_[static_cast<size_t>(index)].Width = width;
}

int TQelGridTableModel::IndexOfTag(const QObject* tag) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (Column(i).Tag == tag) return i;
  return -1;
}

void TQelGridTableModel::SetRecordSelected(int32_t recordNo, bool selected) {
  if (recordNo <= 0) return;
  if (selected) selected_.insert(recordNo);
  else selected_.erase(recordNo);
  // The record's row is not looked up, so the whole window is repainted.
  if (rows_ > 0 && ColumnCount() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount() - 1));
}

void TQelGridTableModel::ClearSelectedRecords() {
  if (selected_.empty()) return;
  selected_.clear();
  if (rows_ > 0 && ColumnCount() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount() - 1));
}

bool TQelGridTableModel::RowSelected(int row) const {
  const int32_t recordNo = RecordNumberOfRow(row);
  return recordNo > 0 && selected_.count(recordNo) != 0;
}

// Brings Qt's row count in line with the link, then repaints every cell, since the same row may
// now show another record. Going from 10 rows to 7 removes rows 7 to 9.
void TQelGridTableModel::WindowRefilled(bool rangeMayHaveChanged) {
  if (closing_) return;
  const int rows = link_.RecordCount();
  if (rows != rows_) {
    // Rows only come and go at the end of the window: the rest is refilled.
    if (rows > rows_) {
      beginInsertRows(QModelIndex(), rows_, rows - 1);
      rows_ = rows;
      endInsertRows();
    } else {
      beginRemoveRows(QModelIndex(), rows, rows_ - 1);
      rows_ = rows;
      endRemoveRows();
    }
  }
  if (rows_ > 0 && ColumnCount() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount() - 1));
  emit headerDataChanged(Qt::Vertical, 0, std::max(rows_ - 1, 0));
  if (OnWindowChanged) OnWindowChanged(rangeMayHaveChanged);
}

void TQelGridTableModel::ActiveRowChanged() {
  const int row = ActiveRow();
  if (row < 0 || ColumnCount() == 0) return;
  emit dataChanged(index(row, 0), index(row, ColumnCount() - 1));
}

// A valid parent has no children, as the table is flat. The count is rows_ and not the link's,
// which may already have changed before Qt is told.
int TQelGridTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TQelGridTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant TQelGridTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= ColumnCount()) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromUtf8(DisplayCellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Column(index.column()).Alignment);
    case Qt::BackgroundRole:
      // The model paints selected records itself, from the application's palette, apart from the
      // view's own selection.
      if (RowSelected(index.row())) return QBrush(QPalette().color(QPalette::Highlight));
      return QVariant();
    case Qt::ForegroundRole:
      if (RowSelected(index.row())) return QBrush(QPalette().color(QPalette::HighlightedText));
      return QVariant();
    default:
      return QVariant();
  }
}

QVariant TQelGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= ColumnCount()) return QVariant();
    if (role == Qt::DisplayRole) return Column(section).Caption;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Column(section).Alignment);
    return QVariant();
  }
  // The indicator: the active row is marked, no row is numbered (positions
  // in a large order are estimates).
  if (role == Qt::DisplayRole) return section == ActiveRow() ? QStringLiteral(">") : QString();
  return QVariant();
}

// Every valid cell is marked editable; whether an editor really opens is decided in
// TQelGridTableEditors::createEditor.
Qt::ItemFlags TQelGridTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
