// See QelDataWindowKeywords.h.
#include "app/forms/window/QelDataWindowKeywords.h"

#include <QComboBox>

#include <algorithm>
#include <strings.h>

#include <cstring>

#include "app/forms/dialogs/QelFulltextSearchDialog.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowControllers.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// Runs a full-text search over a data window's main table and shows the result in the window. The
// engine names the keyword tables linked to the table, the user picks one and types the text in a
// dialog, and the engine marks the matching records on the table's cursor. Those marks are the
// result: their count is returned, and the window is then either restricted to them or redrawn to
// show them. Counts are zero or more, while negative values are engine statuses. Table names stay
// in ANSI towards the engine and become UTF-8 only for display.
constexpr int32_t kNamesSize = 256;
constexpr const char* kNoIndex = "Sie müssen zunächst einen Volltext-Index für die Tabelle erstellen.";
constexpr const char* kNotFound = "Kein passender Datensatz gefunden.";

void Inform(TQelDataWindow& window, const std::string& text) {
  QelMessageBox(&window, QString::fromUtf8(text.c_str()), QStringLiteral("Information"), mbOK, miInformation);
}

// Position and most count 16-bit units, not bytes; each unit is stored low byte first, so position
// 45 starts at byte 90. Longer text is cut off at most. No terminator is written, so the request
// must be zero-filled beforehand.
void Put(std::vector<uint8_t>& request, size_t position, const std::u16string& text, size_t most) {
  for (size_t i = 0; i < std::min(text.size(), most); ++i) {
    request[2 * (position + i)] = static_cast<uint8_t>(text[i] & 0xFF);
    request[2 * (position + i) + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

// The first field whose relation table is the keyword table.
std::string RelationField(VlnDataSet::TVlnTable& table, const std::string& keywordTable) {
  TVlnFieldDefs& defs = table.FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i)
    if (strcasecmp(defs.Items(i).Specification.c_str(), keywordTable.c_str()) == 0) return defs.Items(i).Name();
  // Without a matching field the name is empty, and its place in the request stays zero.
  return {};
}

std::string EngineMessage(int32_t status) {
  char text[256] = {};
  VlnGetErrorMessage(static_cast<int16_t>(status), text, 255);
  return hvAnsiToUtf8(text);
}

}  // namespace

// Splits at commas and at single zero bytes; two zero bytes in a row end the list. "A,B\0C\0\0"
// gives A, B and C. Empty names are skipped, and a repeated name is kept once, compared
// case-sensitively.
std::vector<std::string> QelKeywordTableNames(const char* answer, size_t size) {
  std::vector<std::string> names;
  std::string name;
  const size_t end = std::min<size_t>(size, kNamesSize + 1);
  for (size_t i = 0; i < end; ++i) {
    if (answer[i] == '\0' || answer[i] == ',') {
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      name.clear();
      if (answer[i] == '\0' && i + 1 < end && answer[i + 1] == '\0') break;
      continue;
    }
    name += answer[i];
  }
  // A last name that runs up to the end of the range without a separator is still pending here.
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

int32_t QelRunKeywordSearch(TQelDataWindow& window, const std::string& keywordTable, const std::u16string& text) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || !table->Active()) return kVlnStatusInvalidCursor;
  std::vector<uint8_t> request(kVlnFulltextSearchRequestSize, 0);
  // Each text is limited to one unit less than the room before the next position, as 44 units at 0
  // with the next text at 45, so a zero unit always follows it.
  Put(request, 0, hvAnsiToWide(RelationField(*table, keywordTable)), 44);
  Put(request, 45, hvAnsiToWide(keywordTable), 44);
  Put(request, 301, text, 255);
  Put(request, 557, u"_0123456789", 255);
  const int32_t result = VlnFulltextSearch(table->CursorHandle(), request.data(), 0, nullptr);
  // The engine answers 0 for a search that ran: what it found are the marks.
  return result < 0 ? result : VlnGetMarkCount(table->CursorHandle());
}

int32_t QelSearchByKeywords(TQelDataWindow& window, int32_t answer) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || !table->Active()) return kVlnStatusInvalidCursor;
  const std::u16string file = hvAnsiToWide(table->TableName());
  std::vector<uint16_t> wide(file.begin(), file.end());
  // The name is passed without a length, so it needs its own terminating zero.
  wide.push_back(0);
  const int32_t relation = VlnFindRelation(table->SessionHandle(), wide.data());
  // The two bytes beyond the size told to the engine stay zero, so even a completely filled answer
  // is terminated.
  char names[kNamesSize + 2] = {};
  int32_t result = relation;
  if (relation >= 0) result = VlnGetLinkTableNames(relation, names, kNamesSize);
  const std::vector<std::string> tables = result >= 0 ? QelKeywordTableNames(names, sizeof names) : std::vector<std::string>{};
  if (tables.empty()) {
    Inform(window, kNoIndex);
    // A failed lookup returns its negative status; a lookup that succeeded but named no tables
    // returns 0, not the positive result.
    return std::min(result, 0);
  }

  // The dialog is a child of the window and is found again by the next search, so only its table
  // list has to be rebuilt.
  auto* dialog = window.findChild<TQelFulltextSearchDialog*>(QString(), Qt::FindDirectChildrenOnly);
  if (dialog == nullptr) dialog = new TQelFulltextSearchDialog(&window);
  dialog->KeywordTableBox()->clear();
  for (const std::string& name : tables) dialog->KeywordTableBox()->addItem(QString::fromUtf8(hvAnsiToUtf8(name).c_str()));
  dialog->KeywordTableBox()->setCurrentIndex(0);
  // Cancelling returns 0, the same value as a search without hits.
  if (QelExecDialog(*dialog) != QDialog::Accepted) return 0;
  window.update();

  // The box holds the names in UTF-8, so the chosen one is converted back for the engine.
  const std::string keywordTable = hvUtf8ToAnsi(dialog->GetKeywordTable().toStdString());
  const std::u16string text = dialog->GetSearchText().toStdU16String();
  const int32_t found = QelRunKeywordSearch(window, keywordTable, text);
  if (found < 0) {
    QelShowError(&window, QString::fromUtf8((EngineMessage(found) + ".").c_str()));
    return found;
  }
  // Only kQelKeywordsAsk brings up the messages about the result; with another answer the caller
  // has already decided. With no hits the answer stays kQelKeywordsAsk and takes the refresh
  // branch below.
  if (answer == kQelKeywordsAsk) {
    if (found < 1) {
      Inform(window, kNotFound);
    } else {
      const QString question = QStringLiteral(
                                   "Es wurden %1 Datensätze gefunden. Wollen Sie die Anzeige auf diese Datensätze "
                                   "beschränken?")
                                   .arg(found);
      answer = QelMessageBox(&window, question, QStringLiteral("Bestätigen"), mbYesNo, miQuestion) == idYes
                   ? kQelKeywordsRestrict
                   : kQelKeywordsMarkOnly;
    }
  }
  if (answer == kQelKeywordsRestrict) {
    window.DataController().ShowMarkedOnly();
  } else {
    // The grids select the records the engine has just marked.
    table->Refresh();
    QelResyncGrids(window);
  }
  return found;
}
