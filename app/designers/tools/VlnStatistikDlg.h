// TVlnTableStatistikFrm: the statistics of a table — its name, file, column
// count, record size, record count and the sizes of its data file and of
// all its files — as the engine reports them for the relation behind the
// table's cursor.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace VlnDataSet {
class TVlnTable;
}

class TVlnTableStatistikFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnTableStatistikFrm(QWidget* parent = nullptr);

  // Fills the values of the open table; raises when the engine cannot
  // report them.
  void SetTable(VlnDataSet::TVlnTable& table);

  QLabel* PathInfo() const { return pathInfo_; }
  QLabel* NameInfo() const { return nameInfo_; }
  QLabel* FieldsInfo() const { return fieldsInfo_; }
  QLabel* RecordSizeInfo() const { return recordSizeInfo_; }
  QLabel* RecordCountInfo() const { return recordCountInfo_; }
  QLabel* FileSizeInfo() const { return fileSizeInfo_; }
  QLabel* TableSizeInfo() const { return tableSizeInfo_; }
  QPushButton* OkBtn() const { return okBtn_; }

 private:
  QLabel* pathInfo_;
  QLabel* nameInfo_;
  QLabel* fieldsInfo_;
  QLabel* recordSizeInfo_;
  QLabel* recordCountInfo_;
  QLabel* fileSizeInfo_;
  QLabel* tableSizeInfo_;
  QPushButton* okBtn_;
};

// The data window's "S&tatistik...": the statistics of the table, shown
// modally; a failure shows its message instead.
void ShowTableStatistics(TVlnTableStatistikFrm& form, VlnDataSet::TVlnTable& table);
