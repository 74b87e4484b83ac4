/*
 * Four modal-style dialogs share one pattern: the constructor builds the widgets, the caller fills
 * them through a setter, and the getters read the answer straight back from the widgets. Nothing
 * is written to controls, grid settings or value lists here, so a caller has to fetch the result
 * and apply it, normally only after the dialog was accepted. The alias dialog alone keeps state
 * beside its widgets, a flag per row that must stay in step with the table.
 */
#include "app/designers/form/QelFormEditorDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/designers/model/form/QelFormDesignRules.h"
#include "app/ui/QelAnsiText.h"

namespace {

// Item data role under which a tab order line carries its control's pointer, apart from the roles
// Qt uses for text and display.
constexpr int kControlRole = Qt::UserRole + 1;

// The box is a child of the dialog, which therefore deletes it. The cancel text is a parameter
// because the dialogs word it differently ("Abbrechen" or "Abbruch").
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& cancel) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  QPushButton* no = buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  no->setObjectName(QStringLiteral("btnCancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

TQelTabOrderDialog::TQelTabOrderDialog(QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)), up_(new QPushButton(this)), down_(new QPushButton(this)) {
  setObjectName(QStringLiteral("TabOrderDialog"));
  setWindowTitle(QStringLiteral("Reihenfolge"));
  auto* label = new QLabel(QStringLiteral("Kontrollelemente in der Reihenfolge der Eingabe"), this);
  label->setObjectName(QStringLiteral("lblControls"));
  list_->setObjectName(QStringLiteral("lsbControls"));
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  up_->setObjectName(QStringLiteral("btnUp"));
  up_->setText(QStringLiteral("\u2191"));
  down_->setObjectName(QStringLiteral("btnDown"));
  down_->setText(QStringLiteral("\u2193"));
  connect(up_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0, 1, 2);
  grid->addWidget(list_, 1, 0, 3, 1);
  grid->addWidget(up_, 1, 1);
  grid->addWidget(down_, 2, 1);
  grid->addWidget(OkCancel(this, QStringLiteral("Abbrechen")), 4, 0, 1, 2);
}

// The pointer is stored as void* and cast back to QWidget* in Order(), so both ends must use
// exactly that type. The dialog does not own the control, which has to outlive any use of the
// returned order.
void TQelTabOrderDialog::AddLine(const QString& text, QWidget* control) {
  auto* item = new QListWidgetItem(text, list_);
  item->setData(kControlRole, QVariant::fromValue(static_cast<void*>(control)));
  // The item was appended by its constructor, so a count of 1 means this is the first line.
  if (list_->count() == 1) list_->setCurrentRow(0);
}

std::vector<QWidget*> TQelTabOrderDialog::Order() const {
  std::vector<QWidget*> order;
  for (int i = 0; i < list_->count(); ++i)
    order.push_back(static_cast<QWidget*>(list_->item(i)->data(kControlRole).value<void*>()));
  return order;
}

// Does nothing without a selected line or at either end of the list. With three lines and row 2
// selected, +1 gives target 3, which is not below the count, so the call returns.
void TQelTabOrderDialog::MoveSelected(int direction) {
  const int row = list_->currentRow();
  const int target = row + direction;
  // The row needs its own test: with no selection it is -1, and moving down would give the
  // seemingly valid target 0.
  if (row < 0 || target < 0 || target >= list_->count()) return;
  // takeItem() removes the item without deleting it, so the same item goes back in with its
  // control pointer. The target needs no correction after the removal, as the line moves by just
  // one place.
  QListWidgetItem* item = list_->takeItem(row);
  list_->insertItem(target, item);
  // The selection follows the moved line, so repeated clicks on an arrow carry it further.
  list_->setCurrentRow(target);
}

TQelFormEditorGridDialog::TQelFormEditorGridDialog(QWidget* parent)
    : QDialog(parent),
      show_(new QCheckBox(QStringLiteral("Rasterpunkte anzeigen"), this)),
      snap_(new QCheckBox(QStringLiteral("An Rasterpunkten einrasten"), this)),
      step_(new QSpinBox(this)) {
  setObjectName(QStringLiteral("FormEditorGridDialog"));
  setWindowTitle(QStringLiteral("Rastereinstellungen"));
  show_->setObjectName(QStringLiteral("chkShowGrid"));
  snap_->setObjectName(QStringLiteral("chkSnapToGrid"));
  step_->setObjectName(QStringLiteral("edtGridStep"));
  // The range is set before any value arrives, since a spin box cuts values to the range it has at
  // that moment.
  step_->setRange(kQelMinGridStep, kQelMaxGridStep);
  auto* label = new QLabel(QStringLiteral("Abstand  der Rasterpunkte"), this);
  label->setObjectName(QStringLiteral("lblGridStep"));
  label->setBuddy(step_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(show_);
  layout->addWidget(snap_);
  layout->addWidget(label);
  layout->addWidget(step_);
  layout->addWidget(OkCancel(this, QStringLiteral("Abbrechen")));
}

void TQelFormEditorGridDialog::SetOptions(bool showGrid, bool snapToGrid, int step) {
  show_->setChecked(showGrid);
  snap_->setChecked(snapToGrid);
  step_->setValue(QelClampGridStep(step));
}

bool TQelFormEditorGridDialog::ShowGrid() const { return show_->isChecked(); }
bool TQelFormEditorGridDialog::SnapToGrid() const { return snap_->isChecked(); }
int TQelFormEditorGridDialog::GridStep() const { return QelClampGridStep(step_->value()); }

TQelFontListDialog::TQelFontListDialog(QWidget* parent) : QDialog(parent), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("FontListDialog"));
  setWindowTitle(QStringLiteral("Schriftartenbezeichner"));
  list_->setObjectName(QStringLiteral("lsbFonts"));
  // A double click on a line accepts the dialog just as OK does.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(OkCancel(this, QStringLiteral("Abbruch")));
}

// Replaces earlier lines. An index outside the list, such as -1, is ignored and sets no current
// line here.
void TQelFontListDialog::FillList(const std::vector<QString>& descriptions, int selected) {
  list_->clear();
  for (const QString& text : descriptions) list_->addItem(text);
  if (selected >= 0 && selected < list_->count()) list_->setCurrentRow(selected);
}

int TQelFontListDialog::Selected() const { return list_->currentRow(); }

TQelEnumAliasDialog::TQelEnumAliasDialog(QWidget* parent) : QDialog(parent), table_(new QTableWidget(0, 2, this)) {
  setObjectName(QStringLiteral("EnumAliasDialog"));
  setWindowTitle(QStringLiteral("Anzeige-Texte"));
  table_->setObjectName(QStringLiteral("ValueListEditor"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Werte"), QStringLiteral("Anzeige-Texte")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(OkCancel(this, QStringLiteral("Abbruch")));
}

// Splits each line at its first '=', so "1=a=b" becomes the value "1" and the text "a=b". The old
// rows are dropped first, and named_ is rebuilt with one entry per new row.
void TQelEnumAliasDialog::SetLines(const std::vector<std::string>& lines) {
  table_->setRowCount(0);
  named_.clear();
  // The rows must exist before setItem() is called, because the table does not take items for
  // cells outside its size.
  table_->setRowCount(static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t equals = lines[i].find('=');
    // Remembers "A=" apart from "A": both show an empty text, but Lines() has to give each back as
    // it came.
    named_.push_back(equals != std::string::npos);
    // Without '=' the position is npos, and substr(0, npos) yields the whole line as the value.
    auto* value = new QTableWidgetItem(QelAnsiToQString(lines[i].substr(0, equals)));
    // The values belong to the field or the items: only their texts change.
    value->setFlags(value->flags() & ~Qt::ItemIsEditable);
    table_->setItem(static_cast<int>(i), 0, value);
    table_->setItem(static_cast<int>(i), 1,
                    new QTableWidgetItem(equals == std::string::npos ? QString()
                                                                      : QelAnsiToQString(lines[i].substr(equals + 1))));
  }
}

std::vector<std::string> TQelEnumAliasDialog::DisplayTexts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < table_->rowCount(); ++i)
    texts.push_back(table_->item(i, 1) != nullptr ? QelQStringToAnsi(table_->item(i, 1)->text()) : std::string());
  return texts;
}

// Rebuilds the lines from the table. An untouched "A" stays "A" and an untouched "A=" stays "A=";
// entering "x" gives "A=x" for both, and clearing the text of "A=x" gives "A=".
std::vector<std::string> TQelEnumAliasDialog::Lines() const {
  const std::vector<std::string> texts = DisplayTexts();
  std::vector<std::string> lines;
  for (int i = 0; i < table_->rowCount(); ++i) {
    std::string line = QelQStringToAnsi(table_->item(i, 0)->text());
    // named_ is looked up by row number, so rows must keep the number and order that SetLines()
    // gave them.
    if (named_[static_cast<size_t>(i)] || !texts[static_cast<size_t>(i)].empty()) line += "=" + texts[static_cast<size_t>(i)];
    lines.push_back(line);
  }
  return lines;
}
