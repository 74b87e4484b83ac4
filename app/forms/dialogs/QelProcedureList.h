// The names the choosers list, sorted with the application's Windows-1252
// case folding so that the order never depends on the machine's locale.
// Free of Qt.
#pragma once

#include <string>
#include <vector>

class TVlnEasyModule;

// Sorted by the folded 8-bit text; equal folds keep their order.
void QelSortFolded(std::vector<std::string>& names);

// The procedures of the module a user can start as a macro: those without
// parameters, except "OnOpenProject" and "OnCloseProject" (in any case);
// sorted.
std::vector<std::string> QelMacroProcedures(TVlnEasyModule& module);
