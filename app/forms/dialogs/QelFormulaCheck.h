// The checks the search and formula dialogs make before they close, and
// the messages they show for a faulty text.  Free of Qt.
//
// A text that compiled and tested but whose code did not fit the check's
// buffer (kVlnStatusBufferTooSmall) counts as valid: the buffers are the
// checks' own, not a limit of the language.
#pragma once

#include <cstdint>
#include <string>

class TVlnEasyModule;
namespace VlnDataSet {
class TVlnTable;
}

// A search condition over the table: tested once on the cursors of the
// table's open data sets, the table's own first (so that unqualified names
// are the table's), in the database component's order.  Empty when it
// passes, else the text of the error box.
std::u16string QelSearchConditionError(VlnDataSet::TVlnTable& table, const std::u16string& condition);

// What the formula assistant checks its formula with.
struct TQelFormulaContext {
  // Checks in the module's context (with the context object) when set,
  // else with the engine on the table's cursor.
  TVlnEasyModule* module = nullptr;
  int32_t contextObject = 0;
  bool conditionMode = false;
  VlnDataSet::TVlnTable* table = nullptr;
};

// Empty when the formula passes, else the text of the error box.  formula
// is the edit's text as typed; the trimmed text is checked.
std::u16string QelFormulaError(const TQelFormulaContext& context, const std::u16string& formula);
