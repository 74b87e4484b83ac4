// The database explorer: a tool window listing the columns of one table of
// the project (number, name, type description), the table chosen from the
// tables it is given (the frame's open table components).  The column list
// sorts by the clicked column: numbers by value, the other columns by text.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QTreeWidget;

namespace VlnDataSet {
class TVlnTable;
}

class TQelDatabaseExplorer : public QWidget {
  Q_OBJECT

 public:
  explicit TQelDatabaseExplorer(QWidget* parent = nullptr);

  // The tables it can show, in the chooser's order (not owned; given again
  // whenever the frame's tables change).
  void SetTables(std::vector<VlnDataSet::TVlnTable*> tables);
  // Chooses the first table whose base name equals the name (case
  // ignored) and shows its columns; nothing when none does.
  void SelectTable(const std::string& name);
  // Refills the column list from the table's field definitions; nothing
  // for an index outside the list.
  void ShowTableColumns(int index);
  // Sorts the rows by SortColumn.
  void SortColumns();

  int SortColumn = 0;

  QComboBox* TableChooser() const { return chooser_; }
  QTreeWidget* ColumnList() const { return columns_; }

 private:
  std::vector<VlnDataSet::TVlnTable*> tables_;
  QComboBox* chooser_;
  QTreeWidget* columns_;
};
