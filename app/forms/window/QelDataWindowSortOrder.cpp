// See QelDataWindowSortOrder.h.
#include "app/forms/window/QelDataWindowSortOrder.h"

#include <QComboBox>
#include <QListWidget>

#include <strings.h>

#include <algorithm>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/dialogs/QelIndexDialog.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// Turns the index definitions of a table into display texts and switches a data window's sort
// order by them. The combo box and the dialog's list share one numbering: entry 0 is the unsorted
// one, entry i stands for index definition i - 1. QelSortOrderList yields one text per definition
// in the definitions' order, so QelApplySortEntry gets from an entry number back to the index name
// without comparing texts. After a change of the index definitions the box has to be filled again,
// or its entries point at other indexes.
constexpr const char* kUnsorted = "[Unsortiert]";
constexpr int kDefinitionSize = 1024;
constexpr int kMostRows = 20;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "Name:A, Ort:D" shows as "Name, Ort".
std::string WithoutOptions(const std::string& definition) {
  std::string shown;
  size_t start = 0;
  // Takes one part per round; the last part has no comma and ends the loop. In the example the
  // comma at 6 gives "Name:A", cut to "Name"; the next round starts at 7 with " Ort:D", cut and
  // trimmed to "Ort".
  for (;;) {
    const size_t comma = definition.find(',', start);
    std::string part = definition.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    part = Trimmed(part.substr(0, part.find(':')));
    shown += (shown.empty() ? "" : ", ") + part;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return shown;
}

QString Shown(const std::string& ansi) { return QString::fromUtf8(hvAnsiToUtf8(ansi).c_str()); }

}  // namespace

std::vector<std::string> QelSortOrderList(VlnDataSet::TVlnTable& table) {
  std::vector<std::string> orders;
  TIndexDefs& defs = table.IndexDefs();
  const int32_t relation = table.Active() ? table.RelationHandle() : -1;
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs[i];
    if (def.Options & ixExpression) {
      orders.push_back(def.Expression.empty() ? def.Fields : def.Expression);
      continue;
    }
    // Zeroed, and the engine is told 1023 of the 1024 bytes, so the last byte stays 0 and ends the
    // text.
    char definition[kDefinitionSize] = {};
    const int32_t status =
        VlnGetIndexDefinition(relation, def.Name.c_str(), definition, static_cast<int16_t>(kDefinitionSize - 1), 0, 0);
    orders.push_back(status < 0 ? def.Fields : WithoutOptions(definition));
  }
  return orders;
}

void QelFillSortOrderBox(QComboBox& box, VlnDataSet::TVlnTable& table) {
  // Clearing and refilling move the current index, which handlers of the box would otherwise take
  // for a choice by the user.
  const QSignalBlocker quiet(box);
  box.clear();
  box.addItem(QString::fromLatin1(kUnsorted));
  for (const std::string& order : QelSortOrderList(table)) box.addItem(Shown(order));
  box.setMaxVisibleItems(std::min(box.count(), kMostRows));
}

void QelSetSortOrder(TQelDataWindow& window, const std::string& indexName, QComboBox* box) {
  if (box != nullptr) box->setCurrentIndex(0);
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || indexName.empty()) return;
  TIndexDefs& defs = table->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    // The name is compared without regard to case, but the table's own spelling is passed on:
    // "bypreis" sets "ByPreis".
    if (strcasecmp(defs[i].Name.c_str(), indexName.c_str()) != 0) continue;
    try {
      window.DataController().SetSortOrder(defs[i].Name);
      window.DataController().Navigate(qnFirst);
      // Reached only when neither the switch nor the move to the first record threw; until then
      // the box stays on entry 0.
      if (box != nullptr) box->setCurrentIndex(i + 1);
    } catch (const std::exception&) {
      // An order that cannot be set leaves the one the table has.
    }
    break;
  }
  for (TQelDataGrid* grid : window.DataGrids()) grid->ApplySorting();
}

void QelApplySortEntry(TQelDataWindow& window, int entry) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || entry < 0) return;
  TIndexDefs& defs = table->IndexDefs();
  // Entry 0 shifts the range by one: with two definitions entry 2 is valid and 3 is ignored.
  if (entry > defs.Count()) return;
  window.DataController().SetSortOrder(entry == 0 ? std::string() : defs[entry - 1].Name);
  window.UpdateStatusBar();
  window.setFocus();
}

void QelChooseSortOrder(TQelDataWindow& window, QComboBox* box) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr) return;
  TQelIndexDialog dialog(&window);
  dialog.setWindowTitle(QStringLiteral("Sortierung festlegen"));
  dialog.IndexList()->addItem(QString::fromLatin1(kUnsorted));
  for (const std::string& order : QelSortOrderList(*table)) dialog.IndexList()->addItem(Shown(order));
  dialog.IndexList()->setCurrentRow(box != nullptr ? box->currentIndex() : 0);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  const int entry = dialog.IndexList()->currentRow();
  // OK without an entry would name no order at all: nothing changes.
  if (entry < 0) return;
  // Applied before the box is touched, so an exception from the switch leaves the box on its old
  // entry.
  QelApplySortEntry(window, entry);
  if (box != nullptr) box->setCurrentIndex(entry);
}
