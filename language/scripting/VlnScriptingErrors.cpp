// The scripting components' exceptions (see VlnScriptingErrors.h).
#include "language/scripting/VlnScriptingErrors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/session/VlnLastError.h"
#include "foundation/hvCodePage.h"

// Builds the messages of the scripting exceptions and turns failed statuses into thrown errors.
// The formatting routines turn their arguments into a context text; those given a status pass it
// on to VlnDatabaseError, which chooses the exception type and adds the session's last error.
// Expression failures take their own path, which also cuts out the text up to the error.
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

// The base class is initialised before the members, so the message still reads the strings before
// they are moved from. Line and ModuleFileName are kept as fields only and do not appear in the
// message.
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
  // Status 1 supplies the fallback text, so a code without an entry, such as -999, reads
  // "Unbekannter Fehler".
  const std::string text = VlnCursorStatusText(status);
  return text.empty() ? VlnCursorStatusText(1) : text;
}

namespace {

constexpr int32_t kReasonTextLength = 255;

// Formats in two passes: the first only measures, the second writes. Measuring uses up an argument
// list, hence the copy. "Datensatz %d nicht gefunden" with 4 measures 26 characters, so 27 are
// allocated for the terminator and the last is then dropped. A formatting failure gives an empty
// string.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

// The session's last engine error through the flat interface, which answers
// for a session of any kind and for one whose connect failed.
struct LastError {
  int reason = 0;
  std::string text;
};

LastError ReadLastError(int32_t session) {
  int16_t code = 0;
  char buffer[kReasonTextLength + 1] = {};
  LastError last;
  // On failure the caller gets reason 0 and an empty text, which it treats as no recorded error.
  if (VlnGetLastError(session, &code, buffer, kReasonTextLength) != 0) return last;
  // The reason is kept positive whatever the sign of the code; widening to int first keeps the
  // lowest 16-bit value in range.
  last.reason = std::abs(static_cast<int>(code));
  last.text = hvAnsiToUtf8(buffer);
  return last;
}

}  // namespace

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void DatabaseErrorFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = FormatV(format, args);
  // The argument list must be ended before the throw, which leaves the function at once.
  va_end(args);
  throw EDatabaseError(message);
}

void VlnDatabaseErrorFmt(int32_t session, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string context = FormatV(format, args);
  va_end(args);
  VlnDatabaseError(session, context, status);
}

void VlnCheckResult(int status, int32_t session, const char* format, ...) {
  if (status >= 0) return;
  va_list args;
  va_start(args, format);
  const std::string context = FormatV(format, args);
  va_end(args);
  VlnDatabaseError(session, context, status);
}

void VlnDatabaseError(int32_t session, const std::string& context, int status) {
  // Status -100 adds no text of its own; the message then consists of the context and the engine's
  // error text, if one is recorded.
  const std::string message = status == -100 ? std::string() : VlnGetErrorMessage(status);
  // These statuses leave before the session is queried, so an error still recorded there does not
  // reach the message.
  if (status <= -105 && status >= -108) throw EDatabaseError(context + ": " + message);
  const LastError last = ReadLastError(session);
  if (last.reason != 0) {
    if (status == -100) throw EVorlaneDBError(status, last.reason, context + ": " + last.text);
    throw EVorlaneDBError(status, last.reason, context + ": " + message + ". " + last.text);
  }
  throw EVorlaneDBError(status, 0, context + ": " + message);
}

void VlnRaiseExpressionError(int32_t session, const std::u16string& expression, int status) {
  const std::string message = VlnGetErrorMessage(status);
  // The extra element stays zero, so the length search below ends even when all 255 characters are
  // filled.
  std::u16string text(kReasonTextLength + 1, u'\0');
  const int32_t position =
      VlnGetLastErrorText(session, reinterpret_cast<uint16_t*>(text.data()), kReasonTextLength);
  // A failed read leaves the text empty, whatever the answer.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  // The position counts from zero and its character is included: position 4 in "1 + abc * 2" keeps
  // five characters, "1 + a". A negative position counts as 0, and an empty text keeps nothing.
  const size_t keep = std::min<size_t>(
      {text.size(), static_cast<size_t>(std::max(position, 0)) + 1, static_cast<size_t>(kReasonTextLength)});
  const std::string before = hvWideToUtf8(text.substr(0, keep));
  const LastError last = ReadLastError(session);
  const std::string utf8Expression = hvWideToUtf8(expression);
  throw EVorlaneDBExpressionError(status,
                                  message + "\r\n" + utf8Expression + "\r\nHinter\r\n" + before + "\r\n" + last.text,
                                  last.text, before, utf8Expression, last.reason);
}
