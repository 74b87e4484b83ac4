/*
 * Builds the small frame that shows one table's columns in the data model window. SetTable keeps a
 * plain pointer to the table, takes its base name as caption and has RefreshColumns read the field
 * definitions into the list. Mouse presses reach OnActivate through an event filter; the frame
 * does not change its own active state there, so whoever handles the callback has to call
 * SetTitleActive.
 */
#include "app/designers/datamodel/TableElementsFrm.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "components/table/VlnTable.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"
#include "foundation/hvCodePage.h"

TTableElementsFrm::TTableElementsFrm(QWidget* parent)
    : QFrame(parent), title_(new QLabel(this)), list_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("TableElementsFrm"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  title_->setObjectName(QStringLiteral("TitleBar"));
  title_->setAutoFillBackground(true);
  title_->setFixedHeight(18);
  title_->setContentsMargins(4, 0, 4, 0);
  list_->setObjectName(QStringLiteral("TableElementsListView"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Datentyp")});
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setIconSize(QSize(25, 25));
  list_->header()->resizeSection(0, 100);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_);
  layout->addWidget(list_);
  title_->installEventFilter(this);
  // Mouse events of a scrolling view arrive at its viewport, so a filter on the list itself would
  // miss presses on the rows.
  list_->viewport()->installEventFilter(this);
  SetTitleActive(false);
}

void TTableElementsFrm::SetTable(VlnDataSet::TVlnTable* table) {
  table_ = table;
  SetCaption(table == nullptr ? QString() : QString::fromStdU16String(hvAnsiToWide(table->GetTableBaseName())));
  RefreshColumns();
}

QString TTableElementsFrm::Caption() const { return title_->text(); }
void TTableElementsFrm::SetCaption(const QString& caption) {
  title_->setText(caption);
  setWindowTitle(caption);
}

void TTableElementsFrm::RefreshColumns() {
  // Clearing comes before the null check, so setting no table also empties the list.
  list_->clear();
  if (table_ == nullptr) return;
  TVlnFieldDefs& defs = table_->FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    // The item adds itself to the list given as its parent, which owns it and deletes it on clear.
    new QTreeWidgetItem(list_, QStringList{QString::fromStdU16String(hvAnsiToWide(def.Name())),
                                           QString::fromStdU16String(VlnFieldTypeDescription(def.View()))});
  }
}

void TTableElementsFrm::SetTitleActive(bool active) {
  active_ = active;
  // Drawn as a window's caption: the highlight for the active frame, the
  // inactive caption's grey for the others.
  const QPalette colours = QApplication::palette();
  const QColor back = active ? colours.color(QPalette::Active, QPalette::Highlight) : QColor(191, 205, 219);
  const QColor text = active ? colours.color(QPalette::Active, QPalette::HighlightedText) : QColor(0, 0, 0);
  // The colours go in as hex names, for example 191, 205, 219 as #bfcddb. They stay fixed until
  // the next call.
  title_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }").arg(back.name(), text.name()));
}

bool TTableElementsFrm::eventFilter(QObject* watched, QEvent* event) {
  // The second press of a double click arrives as its own event type. The event is passed on
  // afterwards, so the press still selects a row.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
    if (OnActivate) OnActivate(this);
  return QFrame::eventFilter(watched, event);
}
