// See QelDataWindowStatus.h.
#include "app/forms/window/QelDataWindowStatus.h"

#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {
// Builds the five status bar texts from a table's cursor and finds the hint for a mouse position.
// Both functions rely on the same order of the panels, so a change to one needs the same change to
// the other.
constexpr int32_t kMarkedOrder = -2;
}

TQelStatusTexts QelStatusBarTexts(VlnDataSet::TVlnTable* table) {
  TQelStatusTexts texts;
  if (table == nullptr || !table->Active()) return texts;
  const int32_t cursor = table->CursorHandle();
  const int32_t record = VlnGetRecordNumber(cursor);
  // Without a current record the number is not positive and the engine is not asked for a mark.
  texts[0] = record > 0 && VlnIsMarked(cursor, record) > 0 ? "*" : "";
  texts[1] = "Sequenznummer " + std::to_string(table->GetRecNo());
  texts[2] = "Satznummer " + std::to_string(table->GetCurrentRecordNo());
  texts[3] = "Datensätze " + std::to_string(table->GetRecordCount());
  texts[4] = VlnGetOrder(cursor) == kMarkedOrder ? "Auswahl" : "Alle";
  return texts;
}

std::string QelStatusBarHint(const TQelStatusWidths& widths, int x) {
  static const char* const kHints[] = {
      "Aktueller Datensatz markiert (*)",
      "Position des selektierten Datensatzes in Abhängigkeit zur eingestellten Sortierung",
      "Physikalische Satznummer des selektierten Datensatzes (unabhängig von der eingestellten Sortierung)",
      "Anzahl der angezeigten Datensätze",
  };
  int end = 0;
  // With widths 20, 200, 200, 200 and 50, x = 20 still gives the first hint, 21 the second and 621
  // the last. The fifth width is not read: whatever lies beyond the fourth panel counts as the
  // fifth.
  for (size_t panel = 0; panel < 4; ++panel) {
    end += widths[panel];
    if (x <= end) return kHints[panel];
  }
  return "Ansicht - Alle oder Auswahl (nur markierte Datensätze)";
}
