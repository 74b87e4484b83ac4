// See QelDataWindowSearch.h.
#include "app/forms/window/QelDataWindowSearch.h"

#include <QString>

#include <cerrno>
#include <cstdlib>

#include "app/forms/window/QelDataWindow.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

// Finds and moves records in a data window's main table and tells whether the current one is
// marked. The functions that take a window go through OpenTable first and, without an active
// table, return a failing result or do nothing. Engine calls act directly on the table's cursor,
// so a successful search is followed by GotoRecordNo or Resync to bring the data set level with
// it. Messages to the user go through Inform; QelSearchInIndex shows none and leaves the result to
// its caller.
constexpr const char* kNotFound = "Kein passender Datensatz gefunden.";

void Inform(TQelDataWindow& window, const QString& text) {
  QelMessageBox(&window, text, QStringLiteral("Information"), mbOK, miInformation);
}

VlnDataSet::TVlnTable* OpenTable(TQelDataWindow& window) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  return table != nullptr && table->Active() ? table : nullptr;
}

std::string BareFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot, so it needs a bare file name: in a full path, a dot in a folder name could
// be taken for the extension's.
std::string WithExtension(const std::string& name, const char* extension) {
  const size_t dot = name.find_last_of('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

}  // namespace

std::string QelSystemIndexName(VlnDataSet::TVlnTable& table, bool recordNumbers) {
  const int32_t level = table.TableLevel();
  if (level >= 4) return recordNumbers ? "sys_Inr" : "sys_Id";
  std::string base = WithExtension(BareFileName(table.GetTableFileName()), "");
  // The extension is already gone here, so the eight characters count the stem alone:
  // Artikelliste.dat gives Artikell.inr.
  if (level == 1 && base.size() > 8) base.resize(8);
  return base + (recordNumbers ? ".inr" : ".id");
}

int32_t QelSearchInIndex(TQelDataWindow& window, const std::string& indexName, const std::u16string& keyText) {
  VlnDataSet::TVlnTable* table = OpenTable(window);
  if (table == nullptr) return kVlnStatusInvalidCursor;
  const std::u16string key = keyText + u'\0';
  // Noted before VlnFindKey, which moves the cursor itself.
  const int32_t from = table->GetCurrentRecordNo();
  uint8_t exact = 0;
  const int32_t result =
      VlnFindKey(table->CursorHandle(), indexName.c_str(), reinterpret_cast<const uint16_t*>(key.c_str()), &exact);
  if (result >= 1) {
    // The window leaves its record by the data set, which first writes or
    // keeps it: the cursor goes back to the record shown until then.
    const int32_t found = VlnGetRecordNumber(table->CursorHandle());
    if (from > 0) VlnGoToRecord(table->CursorHandle(), from);
    table->GotoRecordNo(found);
    table->Resync(rmExact);
  }
  return result;
}

void QelFindNextInOrder(TQelDataWindow& window, const std::string& indexName) {
  VlnDataSet::TVlnTable* table = OpenTable(window);
  if (table == nullptr) return;
  const std::string noted = table->IndexName();
  // Changing the order starts it at its first record: the record is
  // found again in each order.
  const int32_t from = table->GetCurrentRecordNo();
  // The order changes twice and the position several times below; attached controls should follow
  // only the final record.
  table->DisableControls();
  try {
    table->SetIndexName(indexName);
    if (from > 0) table->GotoRecordNo(from);
    table->Next();
    // The record number is physical and so the same in both orders, which lets it carry the
    // position back.
    const int32_t reached = table->GetCurrentRecordNo();
    table->SetIndexName(noted);
    if (reached > 0) table->GotoRecordNo(reached);
  } catch (...) {
    // Has to balance DisableControls on this path too, or the controls would stay frozen after an
    // error.
    table->EnableControls();
    throw;
  }
  table->EnableControls();
}

bool QelGotoRecordNumber(TQelDataWindow& window, const std::string& typed) {
  VlnDataSet::TVlnTable* table = OpenTable(window);
  if (table == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(typed.c_str(), &end, 10);
  // Rejects empty text, text without digits, trailing characters and a range overflow, without a
  // message.
  if (typed.empty() || end == typed.c_str() || *end != '\0' || errno != 0) return false;
  const int32_t count = table->GetRecordCount();
  if (number < 1 || number > count) {
    Inform(window, QStringLiteral("Die Satznummer muss zwischen 1 und %1 liegen.").arg(count));
    return false;
  }
  // The cast loses nothing, as number is at most count, itself an int32_t.
  table->GotoRecordNo(static_cast<int32_t>(number));
  return true;
}

bool QelSearchAutoNumber(TQelDataWindow& window, const std::u16string& typed) {
  VlnDataSet::TVlnTable* table = OpenTable(window);
  if (table == nullptr) return false;
  const std::string index = QelSystemIndexName(*table, true);
  const std::u16string key = typed + u'\0';
  uint8_t exact = 0;
  const int32_t result =
      VlnFindKey(table->CursorHandle(), index.c_str(), reinterpret_cast<const uint16_t*>(key.c_str()), &exact);
  // An engine error, being negative, gets the same message as a key that was not found.
  if (result <= 0) {
    Inform(window, QString::fromUtf8(kNotFound));
    return false;
  }
  table->Resync(rmExact);
  return true;
}

bool QelCurrentRecordMarked(TQelDataWindow& window) {
  VlnDataSet::TVlnTable* table = OpenTable(window);
  if (table == nullptr) return false;
  const int32_t record = VlnGetRecordNumber(table->CursorHandle());
  // Zero or negative answers from either engine call count as not marked.
  return record > 0 && VlnIsMarked(table->CursorHandle(), record) > 0;
}
