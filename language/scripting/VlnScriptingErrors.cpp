// The scripting components' exceptions (see VlnScriptingErrors.h).
#include "language/scripting/VlnScriptingErrors.h"

#include <algorithm>

#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatGuard.h"

EEasyCompiler::EEasyCompiler(int errorNumber, std::string statusText, std::string moduleFileName, int line,
                             int column, std::string lastErrorText, std::string reason)
    : Exception(statusText + " (" + std::to_string(-errorNumber) + ") beim Übersetzen von " + moduleFileName +
                " in Zeile " + std::to_string(line) + ", Spalte " + std::to_string(column) + "\r\n" +
                lastErrorText + "\r\nUrsache: " + reason + "."),
      ErrorNumber(errorNumber),
      StatusText(std::move(statusText)),
      ModuleFileName(std::move(moduleFileName)),
      Line(line),
      Column(column),
      LastErrorText(std::move(lastErrorText)),
      Reason(std::move(reason)) {}

EEasyRuntime::EEasyRuntime(int errorNumber, std::string statusText, std::string statement, int line, int position,
                           std::string moduleFileName, std::string reason)
    : Exception(statusText + " beim Ausführen der Anweisung:\r\n" + statement + "\r\nan Position " +
                std::to_string(position) + ".\r\nUrsache: " + reason + "."),
      ErrorNumber(errorNumber),
      StatusText(std::move(statusText)),
      Statement(std::move(statement)),
      Line(line),
      Position(position),
      ModuleFileName(std::move(moduleFileName)),
      Reason(std::move(reason)) {}

std::string VlnGetErrorMessage(int status) {
  const std::string text = VlnCursorStatusText(status);
  return text.empty() ? VlnCursorStatusText(1) : text;
}

void VlnDatabaseError(int32_t session, const std::string& context, int status) {
  const std::string message = status == -100 ? std::string() : VlnGetErrorMessage(status);
  if (status <= -105 && status >= -108) throw EDatabaseError(context + ": " + message);
  TVlnServices* services = VlnFlat::ServicesOf(session);
  const int reason = services != nullptr ? std::abs(services->ErrorNumber()) : 0;
  if (reason != 0) {
    const std::string detail = hvAnsiToUtf8(services->GetErrorText());
    if (status == -100) throw EVorlaneDBError(status, reason, context + ": " + detail);
    throw EVorlaneDBError(status, reason, context + ": " + message + ". " + detail);
  }
  throw EVorlaneDBError(status, 0, context + ": " + message);
}

void VlnRaiseExpressionError(int32_t session, const std::u16string& expression, int status) {
  const std::string message = VlnGetErrorMessage(status);
  TVlnServices* services = VlnFlat::ServicesOf(session);
  std::string before;
  std::string detail;
  int reason = 0;
  if (services != nullptr) {
    const std::u16string text = services->PositionText();
    const size_t keep = std::min<size_t>({text.size(), static_cast<size_t>(std::max(services->PositionOfError(), 0)) + 1,
                                          255});
    before = hvWideToUtf8(text.substr(0, keep));
    detail = hvAnsiToUtf8(services->GetErrorText());
    reason = std::abs(services->ErrorNumber());
  }
  const std::string utf8Expression = hvWideToUtf8(expression);
  throw EVorlaneDBExpressionError(status,
                                  message + "\r\n" + utf8Expression + "\r\nHinter\r\n" + before + "\r\n" + detail,
                                  detail, before, utf8Expression, reason);
}
