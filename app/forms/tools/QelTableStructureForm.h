// The table structure view: the fields of a table with their type
// descriptions in a stay-on-top window of its own.  A window made without
// owner frees itself when it is closed, so every view is a new one.
#pragma once

#include <QWidget>

class QTreeWidget;
class TVlnDataSet;
namespace VlnDataSet {
class TVlnTable;
}

class TQelTableStructureForm : public QWidget {
  Q_OBJECT

 public:
  explicit TQelTableStructureForm(QWidget* parent = nullptr);

  // One row per field definition of the table, in order: its name and
  // its type description.
  void ShowTable(TVlnDataSet& table);

  QTreeWidget* ColumnsListView() const { return list_; }

 private:
  QTreeWidget* list_;
};

// The data window's view of its table: a new window without owner, the
// table's name as caption, filled and shown without waiting.
TQelTableStructureForm* QelShowTableStructure(VlnDataSet::TVlnTable& table);
