/*
 * Gathers the macro names of a script module for the choosers: QelMacroProcedures filters the
 * module's procedures by parameters and name and leaves the order to QelSortFolded.
 */
#include "app/forms/dialogs/QelProcedureList.h"

#include <algorithm>

#include "app/shell/model/QelTextFolding.h"
#include "language/scripting/VlnEasyModule.h"

void QelSortFolded(std::vector<std::string>& names) {
  // Stable, so names differing only in case stay in module order: "b", "a", "A" becomes "a", "A",
  // "b".
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return QelCompareText(a, b) < 0; });
}

std::vector<std::string> QelMacroProcedures(TVlnEasyModule& module) {
  std::vector<std::string> names;
  const int32_t count = module.GetProcedureCount();
  for (int32_t n = 0; n < count; ++n) {
    const std::string name = module.GetProcedureName(n);
    if (!module.GetProcedureParameters(n).empty()) continue;
    if (QelSameText(name, "OnOpenProject") || QelSameText(name, "OnCloseProject")) continue;
    names.push_back(name);
  }
  QelSortFolded(names);
  return names;
}
