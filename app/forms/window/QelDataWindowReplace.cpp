// See QelDataWindowReplace.h.
#include "app/forms/window/QelDataWindowReplace.h"

#include <QApplication>

#include "app/forms/window/QelDataWindow.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "language/scripting/VlnScriptingEvaluate.h"

namespace {

constexpr int32_t kConditionCodeSize = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The components' progress goes to the main table while the update runs,
// and the cursor and the table are put right again however it ends.
class ReplaceRun {
 public:
  explicit ReplaceRun(VlnDataSet::TVlnTable& table) : table_(table) {
    VlnSetCurrentDataSet(&table_);
    if (QApplication::instance() != nullptr) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~ReplaceRun() {
    VlnSetCurrentDataSet(nullptr);
    try {
      table_.Resync(0);
    } catch (...) {
    }
    if (QApplication::instance() != nullptr) QApplication::restoreOverrideCursor();
  }
  ReplaceRun(const ReplaceRun&) = delete;
  ReplaceRun& operator=(const ReplaceRun&) = delete;

 private:
  VlnDataSet::TVlnTable& table_;
};

}  // namespace

std::vector<std::string> QelSplitReplacementList(const std::string& list) {
  std::vector<std::string> entries;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && IsBlank(list[i])) ++i;
    std::string entry;
    if (i < list.size() && list[i] == '"') {
      ++i;
      while (i < list.size()) {
        if (list[i] == '"') {
          if (i + 1 < list.size() && list[i + 1] == '"') {
            entry += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += list[i++];
      }
      // Whatever follows the closing quote up to the separator belongs to
      // no entry the join can have made.
      while (i < list.size() && list[i] != ';') ++i;
    } else {
      while (i < list.size() && list[i] != ';') entry += list[i++];
      while (!entry.empty() && IsBlank(entry.back())) entry.pop_back();
    }
    if (!entry.empty()) entries.push_back(entry);
    if (i < list.size() && list[i] == ';') ++i;
  }
  return entries;
}

int32_t QelReplaceFields(TQelDataWindow& window, const std::string& condition, const std::string& replacement) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || !table->Active()) DatabaseErrorFmt("Ersetzung %s", hvAnsiToUtf8(replacement).c_str());
  // The update rewrites records under the table's write lock and re-reads
  // them afterwards: a record being edited here is posted first, as any
  // move off it would.
  table->CheckBrowseMode();
  std::string assignments;
  for (const std::string& entry : QelSplitReplacementList(replacement))
    assignments += (assignments.empty() ? "" : " , ") + entry;
  const int32_t session = table->SessionHandle();
  const int32_t cursor = table->CursorHandle();
  const std::string shownAssignments = hvAnsiToUtf8(assignments);

  const int32_t checked = VlnCheckAssignment(cursor, assignments.c_str());
  if (checked < 0)
    VlnDatabaseErrorFmt(session, checked, "Fehler in der Ersetzungvorschrift %s", shownAssignments.c_str());

  // A compile error is positive; only a test that compiled and ran (its
  // code merely too long for the buffer) passes besides 0.
  std::vector<uint8_t> code;
  const int conditionStatus = VlnEvaluateOnCursors(session, {static_cast<int16_t>(cursor)}, 0, code,
                                                   hvAnsiToWide(condition), kConditionCodeSize);
  if (conditionStatus != 0 && conditionStatus != kVlnStatusBufferTooSmall)
    VlnDatabaseErrorFmt(session, conditionStatus > 0 ? kVlnStatusBadCondition : conditionStatus,
                        "Fehler in der Filterbedingung %s", hvAnsiToUtf8(condition).c_str());

  int32_t changed = 0;
  {
    ReplaceRun run(*table);
    changed = VlnUpdateRecords(cursor, condition.c_str(), assignments.c_str(), VlnProgressCallback, 0);
    VlnRaisePendingProgressError();
  }
  if (changed < 0) VlnDatabaseErrorFmt(session, changed, "Ersetzung %s", shownAssignments.c_str());
  return changed;
}
