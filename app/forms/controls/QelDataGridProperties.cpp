// The data grid's answers to the object inspector; the properties all
// controls share go to the common answers.
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelPropertyProtocol.h"
#include "components/table/VlnTable.h"

namespace {

// Answers the object inspector name by name: a method handles the properties the grid knows itself
// and passes other names to TQelControlBase<QFrame>. The inspector works with German display texts
// while the members keep internal values, so GetPropertyValue and SetPropertyValue translate in
// opposite directions and must change together. The lists from GetPropertyValues use the same
// display texts, so that a picked entry can go straight back into SetPropertyValue.
const char* const kFormMaster = "Form";
const char* const kFormMasterShown = "Formular";

// Both texts become QStrings first, so that letters beyond ASCII, such as Ä and ä, match as well.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return QelAnsiToQString(a).compare(QelAnsiToQString(b), Qt::CaseInsensitive) == 0;
}

// "Standard" 1, "Flach" 5, "UltraFlach" 6.
const char* FrameTypeShown(TQelFrameType type) {
  switch (type) {
    case ftStandard: return "Standard";
    case ftFlat: return "Flach";
    case ftUltraFlat: return "UltraFlach";
    default: return "";
  }
}

}  // namespace

bool TQelDataGrid::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name == "DataGridColumns") {
    hasDialog = true;
    return true;
  }
  return TQelControlBase<QFrame>::HasPropertyDialog(name, hasDialog);
}

uint8_t TQelDataGrid::GetPropertyEditorKind(const std::string& name) {
  if (name == "TableName" || name == "MasterName") return 1;
  if (name == "Sorting") {
    // A grid on a table of its own chooses among that table's orders.
    IQelFormHost* owner = GetOwner();
    // With the form's own data source neither return applies, and the common answer at the end
    // decides.
    if (owner == nullptr || owner->ControlDataSource() != model_->DataSource()) return 1;
  }
  if (name == "DataGridColumns") return 3;
  return TQelControlBase<QFrame>::GetPropertyEditorKind(name);
}

void TQelDataGrid::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "FrameType") {
    value = FrameTypeShown(frameType_);
    return;
  }
  if (name == "DataGridColumns") {
    value = "Spalten";
    return;
  }
  if (name == "MasterName") {
    value = masterName_ == kFormMaster ? kFormMasterShown : masterName_;
    return;
  }
  TQelControlBase<QFrame>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelDataGrid::GetPropertyValues(const std::string& name) {
  if (name == "TableName") {
    if (!OnGetTableNames) return TQelControlBase<QFrame>::GetPropertyValues(name);
    std::vector<std::string> names;
    OnGetTableNames(this, names);
    return names;
  }
  if (name == "MasterName") {
    std::vector<std::string> names = {"", kFormMasterShown};
    if (IQelFormHost* owner = GetOwner()) {
      for (QWidget* control : owner->OwnedControls()) {
        auto* grid = dynamic_cast<TQelDataGrid*>(control);
        // Skipping this grid keeps it from being offered as its own master.
        if (grid == nullptr || grid == this) continue;
        std::string gridName;
        grid->GetQelName(gridName);
        names.push_back(gridName);
      }
    }
    return names;
  }
  if (name == "Sorting") {
    TDataSource* source = model_->DataSource();
    // The cast gives null both for a missing data set and for one that is no TVlnTable, so either
    // ends in an empty list.
    auto* table = source != nullptr ? dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet()) : nullptr;
    if (table == nullptr) return {};
    // The leading blank shifts the orders: position 0 of QelGetSortOrderNames stands at 1 here.
    // ApplySorting searches by name in the unshifted list.
    std::vector<std::string> names = {""};
    for (std::string& order : QelGetSortOrderNames(*table)) names.push_back(std::move(order));
    return names;
  }
  if (name == "FrameType") return {"Standard", "Flach", "UltraFlach"};
  return TQelControlBase<QFrame>::GetPropertyValues(name);
}

bool TQelDataGrid::IsPropertyVisible(const std::string& name) {
  static const std::vector<std::string> own = {"DataGridColumns", "TableName",   "MasterName",     "Sorting",
                                               "ShowIndicator",   "ShowHeader",  "AllowScrolling", "AllowFormat",
                                               "AllowAppend",     "AllowEdit",   "AllowDelete"};
  for (const std::string& entry : own)
    if (entry == name) return true;
  return TQelControlBase<QFrame>::IsPropertyVisible(name);
}

bool TQelDataGrid::IsPropertyReadOnly(const std::string& name) {
  // SetPropertyValue does not consult this answer and still accepts MasterName.
  if (name == "Sorting" || name == "DataGridColumns" || name == "MasterName") return true;
  return TQelControlBase<QFrame>::IsPropertyReadOnly(name);
}

bool TQelDataGrid::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "TableName") {
    // Going from "Kunden" to "KUNDEN" stores nothing, so the old spelling, the columns and the
    // sorting stay.
    if (SameTextIgnoringCase(value, tableName_)) return true;
    tableName_ = value;
    // Columns and sorting refer to the old table's fields, so they go before the handler runs.
    ClearColumns();
    sorting_.clear();
    if (OnTableChanged) OnTableChanged(this);
    // Read after the handler, so that a data source or data set exchanged there is the one opened.
    TDataSource* source = model_->DataSource();
    if (source != nullptr && source->DataSet() != nullptr) source->DataSet()->Open();
    return true;
  }
  if (name == "FrameType") {
    // The match is exact; an unknown text such as "Dick" gives the standard frame.
    if (value == "Flach") SetFrameType(ftFlat);
    else if (value == "UltraFlach") SetFrameType(ftUltraFlat);
    else SetFrameType(ftStandard);
    return true;
  }
  // Only the display text needs translating; another grid's name takes the common path.
  if (name == "MasterName" && value == kFormMasterShown) {
    masterName_ = kFormMaster;
    return true;
  }
  return TQelControlBase<QFrame>::SetPropertyValue(name, value);
}
