/*
 * Gives an exception its text in both encodings at once: SetMessage stores the UTF-16 and derives
 * the UTF-8 from it, so what() converts nothing.
 */
#include "foundation/hvObject.h"

#include "foundation/hvCodePage.h"

Exception::Exception(std::u16string message) { SetMessage(std::move(message)); }

Exception::Exception(const std::string& utf8Message) { SetMessage(hvUtf8ToWide(utf8Message)); }

void Exception::SetMessage(std::u16string message) {
  message_ = std::move(message);
  utf8_ = hvWideToUtf8(message_);
}

void hvPreconditionFailed(const char* message) { throw EhvPreconditionFailed(std::string(message)); }
