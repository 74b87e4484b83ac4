// The data grid's column items; see QelDataGridColumns.h.
#include "app/forms/controls/QelDataGridColumns.h"

#include "app/forms/controls/QelLabel.h"

// Keeps the grid's columns as an ordered list in which each item owns a header label and an
// editor. Both are held through QPointer, so a template control destroyed elsewhere reads as null.
// Add passes ownership to the new item; Delete and Clear free the controls with it, while Move
// only reorders.
TQelDataGridColumn::TQelDataGridColumn(TQelLabel* formatControl, QWidget* editControl)
    : formatControl_(formatControl), editControl_(editControl) {}

TQelLabel* TQelDataGridColumn::FormatControl() const { return formatControl_.data(); }

TQelDataGridColumn::~TQelDataGridColumn() {
  delete editControl_.data();
  delete formatControl_.data();
}

TQelDataGridColumn& TQelDataGridColumns::Add(TQelLabel* formatControl, QWidget* editControl) {
  items_.push_back(std::make_unique<TQelDataGridColumn>(formatControl, editControl));
  return *items_.back();
}

void TQelDataGridColumns::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TQelDataGridColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

TQelDataGridColumn* TQelDataGridColumns::GetColumn(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int TQelDataGridColumns::IndexOfEditControl(const QObject* control) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)]->EditControl() == control) return i;
  return -1;
}

void TQelDataGridColumns::Move(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count()) return;
  auto item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  // `to` is the final index, so it needs no correction after the erase: moving 0 to 2 in A B C D
  // gives B C D, then B C A D.
  items_.insert(items_.begin() + to, std::move(item));
}
