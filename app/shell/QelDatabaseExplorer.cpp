/*
 * Lists the field definitions of one table in three text columns. The chooser's entries and
 * tables_ have the same order, so an index into one is an index into the other. A choice by the
 * user or by SelectTable leads to ShowTableColumns, which rebuilds the rows and has SortColumns
 * order them; a header click only changes SortColumn and reorders the rows already there.
 */
#include "app/shell/QelDatabaseExplorer.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/QelAnsiText.h"
#include "components/table/VlnTable.h"

TQelDatabaseExplorer::TQelDatabaseExplorer(QWidget* parent)
    : QWidget(parent, Qt::Tool), chooser_(new QComboBox(this)), columns_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("QelDatabaseExplorer"));
  setWindowTitle(QStringLiteral("Datenbank-Explorer"));
  chooser_->setObjectName(QStringLiteral("TableComboBox"));
  columns_->setObjectName(QStringLiteral("ColumnListView"));
  columns_->setColumnCount(3);
  columns_->setHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Name"), QStringLiteral("Typ")});
  columns_->setRootIsDecorated(false);
  columns_->header()->setSectionsClickable(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chooser_);
  layout->addWidget(columns_);
  resize(320, 360);
  // The signal activated comes only from the user, not from setCurrentIndex, which is why
  // SelectTable calls ShowTableColumns itself.
  connect(chooser_, &QComboBox::activated, this, &TQelDatabaseExplorer::ShowTableColumns);
  connect(columns_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    SortColumn = column;
    SortColumns();
  });
}

void TQelDatabaseExplorer::SetTables(std::vector<VlnDataSet::TVlnTable*> tables) {
  tables_ = std::move(tables);
  chooser_->clear();
  columns_->clear();
  for (VlnDataSet::TVlnTable* table : tables_) chooser_->addItem(QelAnsiToQString(table->GetTableBaseName()));
  // The first item added becomes current by itself; -1 undoes that, so no table appears chosen
  // above an empty list.
  chooser_->setCurrentIndex(-1);
}

void TQelDatabaseExplorer::SelectTable(const std::string& name) {
  const QString wanted = QelAnsiToQString(name);
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (QelAnsiToQString(tables_[i]->GetTableBaseName()).compare(wanted, Qt::CaseInsensitive) != 0) continue;
    chooser_->setCurrentIndex(static_cast<int>(i));
    ShowTableColumns(static_cast<int>(i));
    return;
  }
}

void TQelDatabaseExplorer::ShowTableColumns(int index) {
  if (index < 0 || index >= static_cast<int>(tables_.size())) return;
  // Painting stays off until the rows are sorted, as SortColumns takes them all out and puts them
  // back.
  columns_->setUpdatesEnabled(false);
  columns_->clear();
  TVlnFieldDefs& defs = tables_[index]->FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    auto* row = new QTreeWidgetItem(columns_);
    // Numbers count from 1 in definition order, so sorting by column 0 restores that order.
    row->setText(0, QString::number(i + 1));
    row->setText(1, QelAnsiToQString(def.Name()));
    row->setText(2, QString::fromStdU16String(VlnFieldTypeDescription(def.View())));
  }
  SortColumns();
  columns_->setUpdatesEnabled(true);
}

void TQelDatabaseExplorer::SortColumns() {
  // Rows taken out belong to this function until they are added again below.
  std::vector<QTreeWidgetItem*> rows;
  while (columns_->topLevelItemCount() > 0) rows.push_back(columns_->takeTopLevelItem(0));
  const int column = SortColumn;
  // Stable, so rows of equal type keep the order of the previous sort, for example by name.
  std::stable_sort(rows.begin(), rows.end(), [column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    // By value 2 comes before 10; as text it would come after.
    if (column == 0) return a->text(0).toLongLong() < b->text(0).toLongLong();
    // Case-sensitive, in character order.
    return a->text(column) < b->text(column);
  });
  for (QTreeWidgetItem* row : rows) columns_->addTopLevelItem(row);
}
