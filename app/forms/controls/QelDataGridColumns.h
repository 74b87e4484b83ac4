// The data grid's column items: per column the header label (caption,
// alignment and width) and the editor control whose field or formula the
// column shows.  Both are hidden template controls that the item owns and
// frees; the grid realises its view columns from the items.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class TQelLabel;

class TQelDataGridColumn {
 public:
  TQelDataGridColumn(TQelLabel* formatControl, QWidget* editControl);
  ~TQelDataGridColumn();
  TQelDataGridColumn(const TQelDataGridColumn&) = delete;
  TQelDataGridColumn& operator=(const TQelDataGridColumn&) = delete;

  TQelLabel* FormatControl() const;
  QWidget* EditControl() const { return editControl_; }

 private:
  QPointer<TQelLabel> formatControl_;
  QPointer<QWidget> editControl_;
};

class TQelDataGridColumns {
 public:
  TQelDataGridColumns() = default;
  ~TQelDataGridColumns() { Clear(); }
  TQelDataGridColumns(const TQelDataGridColumns&) = delete;
  TQelDataGridColumns& operator=(const TQelDataGridColumns&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TQelDataGridColumn& Add(TQelLabel* formatControl, QWidget* editControl);
  // From the last item to the first.
  void Clear();
  void Delete(int index);
  TQelDataGridColumn* GetColumn(int index) const;
  // The first item whose editor is the control; -1 when none.
  int IndexOfEditControl(const QObject* control) const;
  // The item at `from` takes index `to`; nothing when they are equal or out of range.
  void Move(int from, int to);

 private:
  std::vector<std::unique_ptr<TQelDataGridColumn>> items_;
};
