// See QelDataWindowConditionSearch.h.
#include "app/forms/window/QelDataWindowConditionSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

#include "app/forms/dialogs/QelByConditionDialog.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowSearch.h"
#include "app/shell/QelInputDialog.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// Lets a data window ask for a search condition, search an index by a typed key, and repeat an
// earlier search. The condition dialog is kept as a direct child of the window and reused, and its
// mere existence steers QelFindNext. LastIndexSearch on the window is the other shared state:
// starting a condition search or a new index search clears it, and a confirmed key sets it.
// QelFindNext reads it first, then looks for the dialog, and otherwise asks for a condition, which
// goes to the caller's callback.
constexpr std::array<TQelOperator, 17> kOperators = {{
    {"=", 0},       {"<>", 0},      {"<", 0},      {">", 0},       {"<=", 0},       {">=", 0},
    {"ist", 0},     {"ungleich", 0}, {"kleiner", 0}, {"größer", 0}, {"wie", 0},      {"ähnlich", 0},
    {"enthält", 0}, {"und", 1},     {"oder", 1},   {"und nicht", 1}, {"oder nicht", 1},
}};

// Kind sorts the table into the two boxes of a line: 13 comparisons in one, 4 junctions in the
// other. Where JunctionBox returns null, the junctions are passed over.
void FillOperators(TQelByConditionDialog& dialog) {
  for (int line = 0; line < TQelByConditionDialog::kLineCount; ++line) {
    QComboBox* comparison = dialog.ComparisonBox(line);
    QComboBox* junction = dialog.JunctionBox(line);
    comparison->clear();
    if (junction != nullptr) junction->clear();
    for (const TQelOperator& op : kOperators) {
      if (op.Kind == 0)
        comparison->addItem(QString::fromUtf8(op.Text));
      else if (junction != nullptr)
        junction->addItem(QString::fromUtf8(op.Text));
    }
    // A condition of one line needs no junction.
    if (junction != nullptr) junction->addItem(QString());
  }
}

// Qt stacks override cursors, so each set needs exactly one restore. The destructor gives it even
// if the callback throws, and copying is deleted because a copy would restore twice.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

const std::array<TQelOperator, 17>& QelConditionOperators() { return kOperators; }

bool QelHasConditionDialog(TQelDataWindow& window) {
  return window.findChild<TQelByConditionDialog*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

TQelByConditionDialog& QelConditionDialog(TQelDataWindow& window) {
  // The empty name matches a child of any name, and the search stops at direct children, so a
  // dialog nested deeper is not taken for the window's own.
  auto* dialog = window.findChild<TQelByConditionDialog*>(QString(), Qt::FindDirectChildrenOnly);
  if (dialog != nullptr) return *dialog;
  dialog = new TQelByConditionDialog(&window);
  dialog->SetTable(window.MainTable());
  FillOperators(*dialog);
  dialog->Pages()->setCurrentIndex(0);
  return *dialog;
}

std::optional<TQelConditionSearch> QelAskConditionSearch(TQelDataWindow& window) {
  window.LastIndexSearch.clear();
  TQelByConditionDialog& dialog = QelConditionDialog(window);
  const int result = QelExecDialog(dialog);
  dialog.hide();
  window.update();
  if (result != QDialog::Accepted) return std::nullopt;
  const std::string condition = hvUtf8ToAnsi(dialog.GetCondition().toStdString());
  if (condition.empty()) return std::nullopt;
  TQelConditionSearch search;
  search.Condition = condition;
  search.Action = dialog.Action();
  // With action 0 a ticked restriction is ignored and gives 0; action 1 with it ticked gives 1,
  // and action 2 without it gives 2.
  search.Restriction = search.Action == 0 ? 0 : dialog.RestrictToFound() ? 1 : 2;
  return search;
}

void QelSearchIndexByTag(TQelDataWindow& window, int32_t tag) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || !table->Active()) return;
  // An inactive table has returned by now and keeps the earlier search; from here on, a bad tag or
  // a cancelled input leaves none.
  window.LastIndexSearch.clear();
  TIndexDefs& defs = table->IndexDefs();
  // Tags count from 1: with a single index, tag 1 reads defs[0], while 0 and 2 return.
  if (tag < 1 || tag > defs.Count()) return;
  const TIndexDef& def = defs[tag - 1];
  auto* input = window.findChild<TQelInputDialog*>(QString(), Qt::FindDirectChildrenOnly);
  if (input == nullptr) input = new TQelInputDialog(&window);
  QString text;
  if (!input->Execute(QStringLiteral("Suchen"),
                      QStringLiteral("Suchen nach ") + QString::fromUtf8(hvAnsiToUtf8(def.Fields).c_str()), text, false))
    return;
  // Stored before the search runs, so QelFindNext uses this index whatever the search finds.
  window.LastIndexSearch = def.Name;
  QelSearchInIndex(window, def.Name, text.toStdU16String());
}

void QelFindNext(TQelDataWindow& window, const TQelRunConditionSearch& run) {
  // This test must come first: the dialog outlives its search, so its existence alone would hide a
  // later index search.
  if (!window.LastIndexSearch.empty()) {
    QelFindNextInOrder(window, window.LastIndexSearch);
    return;
  }
  if (QelHasConditionDialog(window)) {
    VlnDataSet::TVlnTable* table = window.MainTable();
    if (table == nullptr || !table->Active()) return;
    table->CheckBrowseMode();
    // The move works on the engine's cursor beneath the table, so the table is resynced to it; a
    // negative result skips that.
    if (VlnMoveToMarked(table->CursorHandle(), 1, 0) >= 0) table->Resync(rmExact);
    return;
  }
  const std::optional<TQelConditionSearch> search = QelAskConditionSearch(window);
  // An empty std::function would throw when called, so without a callback the request is dropped.
  if (search && run) {
    WaitCursor wait;
    run(*search);
  }
}
