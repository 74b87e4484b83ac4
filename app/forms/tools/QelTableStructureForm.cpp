/*
 * Fills a stand-alone window with a two-column list of a table's field definitions.
 * QelShowTableStructure makes the window, gives it the table's name as title, has ShowTable turn
 * the definitions into rows and then shows it. The table is read only during that call, so later
 * changes to it do not appear.
 */
#include "app/forms/tools/QelTableStructureForm.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "components/table/VlnTable.h"

TQelTableStructureForm::TQelTableStructureForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("QelTableStructureForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ColumnsListView"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
  list_->setColumnWidth(0, 120);
  list_->setColumnWidth(1, 200);
  list_->setToolTip(QStringLiteral(
      "The columns of the database table are described and can be modfied by double-clicking."));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  resize(340, 250);
}

void TQelTableStructureForm::ShowTable(TVlnDataSet& table) {
  list_->clear();
  TVlnFieldDefs& defs = table.FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    // The list passed as parent owns the new item, and clear() frees it again.
    new QTreeWidgetItem(list_, QStringList{QString::fromStdString(def.Name()),
                                           QString::fromStdU16String(VlnFieldTypeDescription(def.View()))});
  }
}

TQelTableStructureForm* QelShowTableStructure(VlnDataSet::TVlnTable& table) {
  // Held by the smart pointer so that a throw while filling frees the window; after release()
  // Qt::WA_DeleteOnClose frees it on closing.
  auto form = std::make_unique<TQelTableStructureForm>();
  form->setWindowTitle(QString::fromStdString(table.TableName()));
  form->ShowTable(table);
  form->show();
  return form.release();
}
