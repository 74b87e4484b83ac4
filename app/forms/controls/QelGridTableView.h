// The data grid's table view: rows are the windowed model's, and moving
// between them moves the data set.  The view's own vertical scroll bar is
// off; the grid's record scroll bar takes its range from the order's record
// count (re-read when the window is refilled: open, refresh, order or
// filter change) and its value from the sequence number.  A step moves the
// data set by a record or a page, the ends go to First and Last, and a
// released thumb sets the sequence number.  The wheel moves a record per
// notch of 120 units, touchpad deltas added up.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

#include <functional>

class TDataSet;
class TQelGridTableModel;

class TQelGridTableView : public QTableView {
  Q_OBJECT

 public:
  TQelGridTableView(TQelGridTableModel* model, QWidget* parent);
  ~TQelGridTableView() override;

  TQelGridTableModel* GridModel() const { return model_; }
  // The record scroll bar; the grid places it.
  QScrollBar* RecordScrollBar() const { return records_; }
  // Re-reads the record count and the sequence number.
  void UpdateRecordScrollBar(bool rereadRange);
  // The widest cell of the column among the rows in view.
  int ColumnContentWidth(int column) const { return sizeHintForColumn(column); }
  // Puts the current index on the active record's row.
  void FollowActiveRecord();

  // The editor open in the cell being edited; nullptr when none is.
  QWidget* OpenEditor() const;
  // Puts the open editor's value into the record and closes the editor:
  // once, through this view, before anything leaves the record.
  void CommitOpenEditor();
  // The data set leaves, posts or drops its record, moved from outside
  // the grid (a program, a tool bar): a value the user changed in the open
  // editor goes into the record first, and that editor closes.
  void RecordLeaving();

  // Moves the data set; errors go to OnMoveError (the grid reports them).
  void MoveDataSet(int distance);
  void GoFirst();
  void GoLast();
  void GoSequenceNumber(int number);

  // A wheel turn: positive delta toward the prior records.
  std::function<void(int delta)> OnWheel;
  std::function<void(const std::exception& error)> OnMoveError;
  // A key the grid looks at first (Tab, selection keys); true: handled.
  std::function<bool(QKeyEvent* event)> OnKey;
  // A click on a cell, after the data set moved to its record.
  std::function<void(Qt::KeyboardModifiers modifiers)> OnCellClicked;
  // The current cell changed (after the data set followed).
  std::function<void(const QModelIndex& current)> OnCurrentCellChanged;

 protected:
  // Every commit, Qt's or the grid's, passes here.
  void commitData(QWidget* editor) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;
  // The rows never scroll inside the view: the window moves instead.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  void UpdateVisibleRows();
  void ScrollBarAction(int action);
  void ThumbReleased();
  TDataSet* DataSet() const;
  // Runs a move; an error is reported, never thrown into Qt.
  void Guarded(const std::function<void()>& move);

  TQelGridTableModel* model_;
  QPointer<QScrollBar> records_;
  // The cell an edit was last started in (its editor, if still open, is the view's).
  QPersistentModelIndex edited_;
  int wheelRest_ = 0;
  // A commit is running: storing the value may start the data set's
  // editing, which checks its browse mode and so calls RecordLeaving again.
  bool committing_ = false;
  bool following_ = false;
};
