// The grid's in-place editors: a cell is edited with an unbound control of
// its column editor's class, set up from the template through the element
// (the template writes itself, the editor reads it) and made under the
// grid, so the factory picks the classes a grid column takes.  The editor
// keeps the column's field name without binding to it.  While the focus
// stays in a column its editor is reused: a template's properties are
// copied once, not at every cell.
//
// An edit starts only on the active record, when the grid allows editing
// and the data set is being edited or its data source may put it into
// editing; the value goes into the record's field, and the record is
// posted when the data set leaves it.
//
// Only the editor the view holds open commits or closes: a kept editor
// waiting between cells, or one the view is closing (which takes the focus
// from it), is no edit.  Return is the grid's: its move to the next cell
// commits and closes the editor, once.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <string>

class TQelGridTableModel;
class TQelGridTableView;

class TQelGridTableEditors : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TQelGridTableEditors(TQelGridTableModel* model, QObject* parent);
  ~TQelGridTableEditors() override;

  // The grid's option; false: no cell is edited.
  std::function<bool()> EditingAllowed;
  // An error writing the field (the grid reports it).
  std::function<void(const std::exception& error)> OnError;

  // Whether a cell of the row may be edited now.
  bool CanEdit(int row) const;
  // The editor open in a cell; nullptr when none is.
  QWidget* OpenEditor() const;
  // Whether the user changed the editor's value since it was given the
  // cell's (an editor only opened holds nothing to store).
  bool EditorChanged(QWidget* editor) const;
  // How many editors were set up from their template (reuse sets up none).
  int EditorsMade() const { return made_; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 protected:
  // A check box column draws its cells as check boxes.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  // Keys and focus of a composite editor's inner widget count as the editor's.
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  QWidget* MakeEditor(QWidget* parent, QObject* templateControl, const QModelIndex& index) const;
  // Whether the view holds the editor open in a cell.
  bool ViewHolds(const QWidget* editor) const;
  // Shows the cell's value again, after a lookup wrote the field itself.
  void ShowCell(QWidget* editor) const;

  TQelGridTableModel* model_;
  // The last editor made, kept hidden between cells of its column.
  mutable QPointer<QWidget> kept_;
  mutable QPointer<QObject> keptTemplate_;
  mutable int made_ = 0;
  // What the editor last given a cell's value showed then.
  mutable QPointer<QWidget> shownEditor_;
  mutable std::string shown_;
};
