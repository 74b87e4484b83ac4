/*
 * A plain dialog that lists pending changes and lets the user accept or reject them. The caller
 * fills it through SetRows before running it and learns the decision from the dialog result;
 * nothing is changed here.
 */
#include "app/designers/table/VlnDiffDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TTableStructureDifferenceDlg::TTableStructureDifferenceDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TableStructureDifferenceDlg"));
  setWindowTitle(QStringLiteral("Ändern der Tabelleneigenschaften"));
  setMinimumSize(400, 260);
  resize(400, 260);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Diese Änderungen werden durchgeführt"), this);
  label->setObjectName(QStringLiteral("InfoLabel"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ModificationsListView"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Spalte"), QStringLiteral("Modifikation")});
  // The rows have no children, so the space for expand marks is left out.
  list_->setRootIsDecorated(false);
  list_->header()->resizeSection(0, 60);
  okBtn_ = new QPushButton(QStringLiteral("&Ok"), this);
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  // Enter confirms, just as a click on Ok does.
  okBtn_->setDefault(true);
  cancelBtn_ = new QPushButton(QStringLiteral("&Abbruch"), this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  // The buttons only set the dialog result, Accepted or Rejected.
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
}

// Each call replaces the earlier rows, which clear() deletes. The tree takes ownership of the new
// items, and an empty vector leaves an empty list.
void TTableStructureDifferenceDlg::SetRows(const std::vector<VlnTableDesign::TChangeRow>& rows) {
  list_->clear();
  for (const VlnTableDesign::TChangeRow& row : rows)
    list_->addTopLevelItem(new QTreeWidgetItem(
        QStringList{QString::fromStdU16String(row.Caption), QString::fromStdU16String(row.Text)}));
}
