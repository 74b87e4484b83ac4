// The exceptions through which the scripting components report failures of
// the flat compiler interface, and the routines that build them from a
// status and the session's recorded error.
//
// Invariants:
// - Every message is built from the status table's text, the session's
//   last error and the context the caller names; nothing is asked of a
//   session that is gone (statuses -105 to -108).
// - The raising routines never return.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvObject.h"

// The plain database error of the data-access layer.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A failed status with the engine error behind it (Reason, 0 for none).
class EVorlaneDBError : public EDatabaseError {
 public:
  EVorlaneDBError(int status, int reason, const std::string& message)
      : EDatabaseError(message), ErrorCode(status), Reason(reason) {}
  // The flat status that failed.
  int ErrorCode;
  // The session's last engine error number at the time, 0 when none.
  int Reason;
};

// An expression that does not compile or evaluate: the message shows the
// text up to the error after the word "Hinter".
class EVorlaneDBExpressionError : public EVorlaneDBError {
 public:
  EVorlaneDBExpressionError(int status, const std::string& message, std::string detail, std::string textBefore,
                            std::string expression, int reason)
      : EVorlaneDBError(status, reason, message),
        ErrorDetail(std::move(detail)),
        TextBeforeError(std::move(textBefore)),
        Expression(std::move(expression)) {}
  // The session's last error text.
  std::string ErrorDetail;
  // The text compiled up to and including the error position.
  std::string TextBeforeError;
  std::string Expression;
};

class EEasyCompiler : public Exception {
 public:
  EEasyCompiler(int errorNumber, std::string statusText, std::string moduleFileName, int line, int column,
                std::string lastErrorText, std::string reason);
  int ErrorNumber;
  std::string StatusText;
  std::string ModuleFileName;
  int Line;
  int Column;
  std::string LastErrorText;
  std::string Reason;
  // The session's last error number (VlnGetLastError): which error it was,
  // where ErrorNumber is only the failed call's status; 0 when none.
  int LastErrorNumber = 0;
};

class EEasyRuntime : public Exception {
 public:
  EEasyRuntime(int errorNumber, std::string statusText, std::string statement, int line, int position,
               std::string moduleFileName, std::string reason);
  int ErrorNumber;
  std::string StatusText;
  std::string Statement;
  int Line;
  int Position;
  std::string ModuleFileName;
  std::string Reason;
  // The session's last error number (VlnGetLastError), as EEasyCompiler's.
  int LastErrorNumber = 0;
};

class EEasyModule : public Exception {
 public:
  using Exception::Exception;
};

// The platform's plain database errors of the components' own checks
// (UTF-8 message; the format takes printf's conversions).
[[noreturn]] void DatabaseError(const std::string& message);
[[noreturn]] void DatabaseErrorFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The status table's text of a flat status; "Unbekannter Fehler" for a code
// the table does not have (UTF-8).
std::string VlnGetErrorMessage(int status);

// Raises the database error of the status with the context text (UTF-8):
// the plain EDatabaseError for -105 to -108, else EVorlaneDBError with the
// session's last error as the reason.
[[noreturn]] void VlnDatabaseError(int32_t session, const std::string& context, int status);
// VlnDatabaseError with the context text formatted from format and its
// arguments (printf's conversions).
[[noreturn]] void VlnDatabaseErrorFmt(int32_t session, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Nothing for a status of 0 or above; VlnDatabaseErrorFmt otherwise.  The
// session may be -1 while it is only being set up.
void VlnCheckResult(int status, int32_t session, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Raises EVorlaneDBExpressionError for the expression: the status text, the
// expression, the text compiled up to the error and the session's error.
[[noreturn]] void VlnRaiseExpressionError(int32_t session, const std::u16string& expression, int status);
