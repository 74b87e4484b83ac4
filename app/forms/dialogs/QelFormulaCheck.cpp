/*
 * Checks a typed search condition or formula and answers an empty string if it passes or is blank,
 * otherwise a finished German message. A formula goes to the script module if the context has one,
 * else to the engine on the table's cursor; a search condition goes to the engine with the cursors
 * of the database's open data sets. After a refusal by the engine, the message is put together
 * from the status and the session's last error.
 */
#include "app/forms/dialogs/QelFormulaCheck.h"

#include <exception>
#include <vector>

#include "app/forms/dialogs/QelConditionText.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

constexpr int32_t kResultBufferSize = 1024;

// A result too large for the buffer says nothing against the text itself, so it counts as passed.
bool Passed(int32_t status) { return status == 0 || status == kVlnStatusBufferTooSmall; }

// Adds the terminating zero that the engine calls need, as they get no length.
std::vector<uint16_t> WideZ(const std::u16string& text) {
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  return wide;
}

// The status message, the session's last error and its text, as the error
// boxes show them.
struct ErrorTexts {
  std::u16string status, lastError, lastErrorText;
};

// Has to follow the refused call directly, since it reads the session's last error. The buffers
// start zeroed and are offered one element short, so the last stays zero.
ErrorTexts ReadErrorTexts(int32_t status, int32_t session) {
  char statusText[256] = {};
  VlnGetErrorMessage(static_cast<int16_t>(status), statusText, 255);
  int16_t code = 0;
  char lastError[256] = {};
  VlnGetLastError(session, &code, lastError, 255);
  uint16_t lastText[256] = {};
  VlnGetLastErrorText(session, lastText, 255);
  std::u16string wideText;
  for (const uint16_t* c = lastText; *c != 0; ++c) wideText += static_cast<char16_t>(*c);
  return {hvAnsiToWide(statusText), hvAnsiToWide(lastError), wideText};
}

int32_t SessionOf(VlnDataSet::TVlnTable* table) {
  if (table == nullptr) return 0;
  TVlnDatabase* database = table->GetDatabase();
  return database != nullptr ? database->SessionHandle() : 0;
}

// The length-prefixed cursor list of the engine interface.
class CursorList {
 public:
  explicit CursorList(const std::vector<int16_t>& cursors) {
    if (VlnSetArrayLength(&array_, kVlnArrayLargeInt, static_cast<int32_t>(cursors.size())) != 0) return;
    for (size_t i = 0; i < cursors.size(); ++i) static_cast<int16_t*>(array_)[i] = cursors[i];
  }
  ~CursorList() { VlnSetArrayLength(&array_, 0, -1); }
  // The destructor releases the array, so a copy would release it twice.
  CursorList(const CursorList&) = delete;
  CursorList& operator=(const CursorList&) = delete;
  const int16_t* Data() const { return static_cast<const int16_t*>(array_); }

 private:
  void* array_ = nullptr;
};

int32_t EvaluateCondition(int32_t session, const std::vector<int16_t>& cursors, const std::u16string& condition) {
  const CursorList list(cursors);
  std::vector<uint8_t> result(kResultBufferSize, 0);
  // The temporary from WideZ lives until the call returns. The result bytes are dropped; just the
  // status counts.
  return VlnEvaluateOnCursors(session, list.Data(), 0, result.data(), WideZ(condition).data(), kResultBufferSize);
}

}  // namespace

std::u16string QelSearchConditionError(VlnDataSet::TVlnTable& table, const std::u16string& condition) {
  const std::u16string trimmed = QelTrimmed(condition);
  if (trimmed.empty()) return {};
  TVlnDatabase* database = table.GetDatabase();
  const int32_t session = database != nullptr ? database->SessionHandle() : 0;
  // A closed data set has no cursor to offer.
  std::vector<int16_t> cursors;
  // The table's own cursor comes first, ahead of those of the other data sets.
  if (table.Active() && table.CursorHandle() > 0) cursors.push_back(static_cast<int16_t>(table.CursorHandle()));
  if (database != nullptr) {
    for (int i = 0; i < database->DataSetCount(); ++i) {
      auto* other = dynamic_cast<TVlnDataSet*>(database->DataSets(i));
      // Skipping the table itself keeps its cursor from being listed twice.
      if (other == nullptr || other == &table || !other->Active() || other->CursorHandle() <= 0) continue;
      cursors.push_back(static_cast<int16_t>(other->CursorHandle()));
    }
  }
  if (cursors.empty()) cursors.push_back(0);  // refused as no cursor, with its message
  const int32_t status = EvaluateCondition(session, cursors, trimmed);
  if (Passed(status)) return {};
  const ErrorTexts texts = ReadErrorTexts(status, session);
  return u"Die Bedingung\r\n" + texts.lastErrorText + u"\r\nist fehlerhaft. " + u"\r\n" + texts.status + u": " +
         texts.lastError + u".";
}

// Formulas are checked trimmed on both paths. The module's message quotes the formula as typed,
// the engine's quotes the session's error text.
std::u16string QelFormulaError(const TQelFormulaContext& context, const std::u16string& formula) {
  const std::u16string trimmed = QelTrimmed(formula);
  if (trimmed.empty()) return {};
  if (context.module != nullptr) {
    try {
      if (context.conditionMode)
        context.module->CheckCondition(context.contextObject, hvWideToAnsi(trimmed));
      else
        context.module->CheckExpression(context.contextObject, hvWideToAnsi(trimmed));
      return {};
    } catch (const std::exception& e) {
      return u"Die Formel " + formula + u" enthält einen Fehler.\r\n" + hvUtf8ToWide(e.what());
    }
  }
  const int32_t session = SessionOf(context.table);
  // Without an open table the check runs on cursor 0.
  const int32_t cursor = context.table != nullptr && context.table->Active() ? context.table->CursorHandle() : 0;
  const int32_t status = context.conditionMode
                             ? EvaluateCondition(session, {static_cast<int16_t>(cursor)}, trimmed)
                             : VlnCheckExpression(cursor, WideZ(trimmed).data());
  if (Passed(status)) return {};
  // A refused compile answers its (positive) error position, which names no
  // status: its message is that of a refused expression.
  const ErrorTexts texts = ReadErrorTexts(status > 0 ? kVlnStatusBadExpression : status, session);
  return u"Die Formel\r\n" + texts.lastErrorText + u"\r\nenthält einen Fehler. " + texts.status + u": " +
         texts.lastError;
}
