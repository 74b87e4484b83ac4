// A session's last engine error for the flat interface (see
// VlnLastError.h).
#include "engine/relations/session/VlnLastError.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/relations/remote/VlnRemoteSession.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"

namespace {

// Statuses that the functions below return in place of a result; being negative, they stand apart
// from the 0 of a successful VlnGetLastError.
constexpr int32_t kInvalidSession = -105;
constexpr int32_t kServerUnavailable = -106;
constexpr int32_t kEngineException = -102;

// The services of a started local session, active or not; nullptr with
// status set otherwise.
TVlnServices* ServicesOf(int32_t session, int32_t& status) {
  // Set in advance for the early returns. It keeps this value on success too, so callers must test
  // the pointer and not the status. A session without services also ends up with -105.
  status = kInvalidSession;
  if (session < 1 || session > kVlnMaxSessions) return nullptr;
  TVlnSession* found = VlnSessionByNumber(session);
  if (found == nullptr) return nullptr;
  if (!found->IsLocal()) {
    // A remote session's error lies with its server: the callers ask it.
    status = kServerUnavailable;
    return nullptr;
  }
  return static_cast<TVlnLocalSession*>(found)->Services();
}

TVlnRemoteSession* RemoteSessionOf(int32_t session) {
  return session < 1 || session > kVlnMaxSessions ? nullptr : VlnGetRemoteSession(session);
}

}  // namespace

// Clears the outputs first, so every later failure leaves code 0 and an empty text. The buffer
// needs room for n + 1 characters.
int32_t VlnGetLastError(int32_t session, int16_t* code, char* buffer, int32_t n) {
  try {
    if (code != nullptr) *code = 0;
    if (buffer != nullptr) buffer[0] = '\0';
    if (TVlnRemoteSession* remote = RemoteSessionOf(session)) return remote->GetLastError(code, buffer, n);
    int32_t status = 0;
    TVlnServices* services = ServicesOf(session, status);
    if (services == nullptr) return status;
    // Widened to int before abs, since -32768 has no positive int16_t. The sign is then made
    // uniform: 55 and -55 both give -55.
    const int number = std::abs(static_cast<int>(services->ErrorNumber()));
    if (code != nullptr) *code = static_cast<int16_t>(-number);
    if (buffer != nullptr) {
      const std::string text = number == 0 ? std::string() : services->GetErrorText();
      // A negative n is raised to 0 before the cast, which would otherwise turn it into a huge
      // size. With n = 5 and 12 characters, 5 are copied and the zero goes to index 5.
      const size_t length = std::min(text.size(), static_cast<size_t>(std::max(n, 0)));
      std::memcpy(buffer, text.data(), length);
      buffer[length] = '\0';
    }
    return 0;
  } catch (...) {
    return kEngineException;
  }
}

// A null buffer skips only the text; the position is still returned.
int32_t VlnGetLastErrorText(int32_t session, uint16_t* buffer, int32_t n) {
  try {
    if (buffer != nullptr) buffer[0] = 0;
    if (TVlnRemoteSession* remote = RemoteSessionOf(session)) return remote->GetLastErrorText(buffer, n);
    int32_t status = 0;
    TVlnServices* services = ServicesOf(session, status);
    if (services == nullptr) return status;
    if (buffer != nullptr) {
      const std::u16string& text = services->PositionText();
      const size_t length = std::min(text.size(), static_cast<size_t>(std::max(n, 0)));
      // Copied unit by unit because char16_t and uint16_t are distinct types; n counts UTF-16
      // units, not bytes.
      for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint16_t>(text[i]);
      buffer[length] = 0;
    }
    return services->PositionOfError();
  } catch (...) {
    // The callers may be plain C, which cannot handle a C++ exception, so it becomes a status
    // here.
    return kEngineException;
  }
}
