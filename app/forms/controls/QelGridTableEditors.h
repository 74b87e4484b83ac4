// The grid's in-place editors: a cell is edited with an unbound control of
// its column editor's class, set up from the template through the element
// (the template writes itself, the editor reads it, without the field).
// An edit starts only on the active record, when the grid allows editing
// and the data set is being edited or its data source may put it into
// editing; the value goes into the record's field, and the record is
// posted when the data set leaves it.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

class TQelGridTableModel;

class TQelGridTableEditors : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TQelGridTableEditors(TQelGridTableModel* model, QObject* parent);

  // The grid's option; false: no cell is edited.
  std::function<bool()> EditingAllowed;
  // An error writing the field (the grid reports it).
  std::function<void(const std::exception& error)> OnError;

  // Whether a cell of the row may be edited now.
  bool CanEdit(int row) const;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  TQelGridTableModel* model_;
};
