/*
 * Lists the tables linked with the current one and takes the chosen entry apart again.
 * QelLinkedTableEntries writes entries such as "Orders (über Orders.Customer)" or a bare table
 * name, and the dialog's getters find table and field by the spaces, the dot and the closing
 * bracket, so the format and the parsing must change together. The list is filled late, on the
 * first showing or count, and again after SetDatabase or SetTable.
 */
#include "app/forms/dialogs/QelLinkedTableDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

#include "app/ui/QelAnsiText.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "components/table/VlnTableRecords.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// " (über " in the window's text.
const std::string& Over() {
  // Converted once, since the entries are put together as ANSI strings and become QString when
  // they enter the list.
  static const std::string over = hvUtf8ToAnsi(" (über ");
  return over;
}

bool SameTable(const std::string& a, const std::string& b) {
  return VlnUpperTableBaseName(a) == VlnUpperTableBaseName(b);
}

// dtLink counts in both modes, dtRelation just when linksOnly is false.
bool IsLinkType(TVlnDataType type, bool linksOnly) { return type == dtLink || (!linksOnly && type == dtRelation); }

}  // namespace

std::vector<std::string> QelLinkedTableEntries(TVlnDatabase& database, VlnDataSet::TVlnTable& current, bool linksOnly) {
  // A set, because the same entry can arise more than once, for example from two data sets open on
  // one table; it also gives the list its sorted order.
  std::set<std::string> entries;
  const std::string base = current.GetTableBaseName();
  std::vector<VlnDataSet::TVlnTable*> tables;
  // Data sets of other classes fail the cast and are left out.
  for (int i = 0; i < database.DataSetCount(); ++i)
    if (auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(database.DataSets(i))) tables.push_back(table);
  // The link columns of the other tables that point here.
  for (VlnDataSet::TVlnTable* table : tables) {
    // Skips the current table and any other data set on the same table; their link columns are not
    // links from elsewhere.
    if (table == &current || SameTable(table->TableName(), current.TableName())) continue;
    TVlnFieldDefs& defs = table->FieldDefsVln();
    for (int f = 0; f < defs.Count(); ++f) {
      TVlnFieldDef& def = defs[f];
      if (!IsLinkType(def.DataTypeVln(), linksOnly) || !SameTable(def.Specification, current.TableName())) continue;
      std::string name = table->GetTableBaseName();
      if (name == "@") name = base;
      entries.insert(name + Over() + table->GetTableBaseName() + "." + def.Name() + ")");
    }
  }
  if (!linksOnly) {
    // The current table's own link columns point to their tables.
    TVlnFieldDefs& defs = current.FieldDefsVln();
    for (int f = 0; f < defs.Count(); ++f) {
      TVlnFieldDef& def = defs[f];
      if (!IsLinkType(def.DataTypeVln(), false)) continue;
      // A specification of "@" is replaced by the current table's own name. With "Orders" current
      // and its column "Customer" pointing to "Customers", the entry is "Customers (über
      // Orders.Customer)".
      const std::string target = def.Specification == "@" ? base : def.Specification;
      entries.insert(target + Over() + base + "." + def.Name() + ")");
    }
  }
  // The engine can be asked about links just with an open cursor; for a closed table the entries
  // from the column definitions are all there is.
  if (current.Active() && current.CursorHandle() > 0) {
    const int32_t relation = VlnGetCursorRelation(current.CursorHandle());
    VlnSetPrimaryTable(current.SessionHandle(), relation);
    if (!linksOnly)
      for (VlnDataSet::TVlnTable* table : tables) {
        if (!table->Active() || table->CursorHandle() <= 0) continue;
        char parent[256] = {};
        char own[256] = {};
        // Only the result code is used; the names written to the two buffers are dropped. That is
        // why these entries are bare table names without a bracket.
        const int32_t link =
            VlnGetRelationLink(VlnGetCursorRelation(table->CursorHandle()), relation, parent, own, 255, 255);
        if (link == 1 || link == 2) entries.insert(table->GetTableBaseName());
      }
  }
  return std::vector<std::string>(entries.begin(), entries.end());
}

TQelLinkedTableDialog::TQelLinkedTableDialog(QWidget* parent)
    : QDialog(parent),
      list_(new QListWidget(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbruch"), this)) {
  setObjectName(QStringLiteral("QelLinkedTableDialog"));
  setWindowTitle(QStringLiteral("Verknüpfungen"));
  setSizeGripEnabled(true);
  list_->setObjectName(QStringLiteral("TableList"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  list_->viewport()->installEventFilter(this);
  auto* label = new QLabel(QStringLiteral("Wählen Sie die gewünschte Tabelle und Verknüpfung aus dieser Liste:"), this);
  label->setObjectName(QStringLiteral("TableLabel"));
  label->setWordWrap(true);
  label->setBuddy(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  setMinimumSize(203, 336);
  resize(203, 336);
}

void TQelLinkedTableDialog::SetDatabase(TVlnDatabase* database) {
  // Setting either pointer, even to the same value, makes the next showing or count read the links
  // again. The pointer is merely kept, so the database must live as long as the dialog uses it.
  database_ = database;
  filled_ = false;
}

void TQelLinkedTableDialog::SetTable(VlnDataSet::TVlnTable* table) {
  table_ = table;
  filled_ = false;
}

// Without a database or a table the list stays empty, and filled_ is set all the same. LinksOnly
// is read here, so a later change has no effect on a filled list until a setter clears filled_.
// The first row is selected, so that OK has a choice from the start.
void TQelLinkedTableDialog::Fill() {
  list_->clear();
  if (database_ != nullptr && table_ != nullptr)
    for (const std::string& entry : QelLinkedTableEntries(*database_, *table_, LinksOnly))
      list_->addItem(QelAnsiToQString(entry));
  if (list_->count() > 0) list_->setCurrentRow(0);
  filled_ = true;
}

int TQelLinkedTableDialog::GetTableCount() {
  // Lets a caller ask for the count before showing the dialog, for example to skip it when there
  // is nothing to choose.
  if (!filled_) Fill();
  return list_->count();
}

std::string TQelLinkedTableDialog::SelectedText() const {
  QListWidgetItem* item = list_->currentItem();
  // A current item that is not selected counts as no choice and gives an empty string.
  return item != nullptr && item->isSelected() ? QelQStringToAnsi(item->text()) : std::string();
}

std::string TQelLinkedTableDialog::GetSelectedTableName() const {
  std::string name = SelectedText();
  // Cuts at the first space; a bare entry has none, so find gives npos and the whole name is kept.
  // A path in front is removed next: "data/Orders" becomes "Orders".
  name = name.substr(0, name.find(' '));
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Reads the part behind the second space: "Customers (über Orders.Customer)" gives table "Orders"
// and field "Customer". This is the table that holds the link column, not the one named first.
// Bare entries and a missing selection leave both strings empty.
void TQelLinkedTableDialog::GetSelection(std::string& table, std::string& field) const {
  table.clear();
  field.clear();
  const std::string text = SelectedText();
  const size_t first = text.find(' ');
  const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
  // The size test also keeps the subtraction below from wrapping around; the 2 stands for the
  // second space and the closing bracket.
  if (second == std::string::npos || text.size() < second + 2) return;
  const std::string bracket = text.substr(second + 1, text.size() - second - 2);
  const size_t dot = bracket.find('.');
  table = bracket.substr(0, dot);
  if (dot != std::string::npos) field = bracket.substr(dot + 1);
}

// The field when the link column lies in the dialog's own table, while GetForeignLinkField answers
// for a column of another table. For one selection at most one of the two is not empty, so the
// caller can tell the link's direction by it.
std::string TQelLinkedTableDialog::GetSelectedLinkField() const {
  std::string table, field;
  GetSelection(table, field);
  return table_ != nullptr && !table.empty() && SameTable(table, table_->TableName()) ? field : std::string();
}

std::string TQelLinkedTableDialog::GetForeignLinkField() const {
  std::string table, field;
  GetSelection(table, field);
  return table_ != nullptr && !table.empty() && !SameTable(table, table_->TableName()) ? field : std::string();
}

void TQelLinkedTableDialog::showEvent(QShowEvent* event) {
  // Filled before the base class handles the showing; a list already filled by GetTableCount is
  // kept along with its selection.
  if (!filled_) Fill();
  QDialog::showEvent(event);
}

bool TQelLinkedTableDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const bool handled = QDialog::eventFilter(watched, event);
    // Accepts without asking for a selected entry; when there is none, the getters return empty
    // strings.
    accept();
    return handled;
  }
  return QDialog::eventFilter(watched, event);
}
