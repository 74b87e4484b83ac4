// The handle tests and the dispatch of the flat engine interface (see
// VlnApiDispatch.h).
#include "engine/api/VlnApiDispatch.h"

#include <memory>

#include "engine/api/VlnApiStatements.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "language/flat/VlnFlatGuard.h"

namespace VlnApi {

namespace {

constexpr int64_t kLowestHandle = -32768;
constexpr int64_t kHighestHandle = 65535;

bool InHandleRange(int64_t handle) { return handle >= kLowestHandle && handle <= kHighestHandle; }

}  // namespace

int SessionKind(int64_t session) {
  // The range is tested on the 64-bit value before the cast to int, so a wide number cannot wrap
  // into a valid session.
  if (session < 1 || session > kVlnMaxSessions) return kInvalid;
  TVlnSession* found = VlnSessionByNumber(static_cast<int>(session));
  if (found == nullptr) return kInvalid;
  return found->IsLocal() ? kLocal : kRemote;
}

int RelationKind(int64_t relation) {
  if (!InHandleRange(relation) || relation < 1) return kInvalid;
  // Relation handles count sessions from block 0: 515 / 256 + 1 gives session 3, and handles 1 to
  // 255 belong to session 1.
  const int64_t session = relation / 256 + 1;
  if (session > kVlnMaxSessions || !VlnSessionIsActive(static_cast<int>(session))) return kInvalid;
  // For a remote session only the session is checked; the relation itself is not looked up here. A
  // local one must also be open in the relation list.
  if (SessionKind(session) == kRemote) return kRemote;
  TRelationList* list = VlnRelationList();
  return list != nullptr && list->IsOpen(static_cast<int32_t>(relation)) ? kLocal : kInvalid;
}

int CursorKind(int64_t cursor) {
  if (!InHandleRange(cursor) || cursor < 1) return kInvalid;
  if (cursor < 256) return VlnGetCursor(static_cast<int>(cursor)) != nullptr ? kLocal : kInvalid;
  // Unlike relation handles, cursor handles carry the session number without an offset, since
  // values below 256 are the local ones: 515 / 256 gives session 2. A handle of 256 or more whose
  // session is local is therefore invalid.
  return SessionKind(cursor / 256) == kRemote ? kRemote : kInvalid;
}

int StatementKind(int64_t statement) {
  if (!InHandleRange(statement) || statement < 1) return kInvalid;
  if (statement >= 256) return SessionKind(statement / 256) == kRemote ? kRemote : kInvalid;
  return VlnStatementExists(static_cast<int>(statement)) ? kLocal : kInvalid;
}

TVlnLocalSession* LocalSession(int64_t session) {
  if (session < 1 || session > kVlnMaxSessions) return nullptr;
  TVlnSession* found = VlnSessionByNumber(static_cast<int>(session));
  return found != nullptr && found->IsLocal() ? static_cast<TVlnLocalSession*>(found) : nullptr;
}

TVlnRemoteSession* RemoteSession(int64_t session) {
  if (session < 1 || session > kVlnMaxSessions) return nullptr;
  return VlnGetRemoteSession(static_cast<int>(session));
}

int32_t CreateRemoteSession(const std::string& path, const std::string& host) {
  TSessionList* list = VlnSessionList();
  if (list == nullptr) return kVlnStatusNoSession;
  auto session = std::make_unique<TVlnRemoteSession>(path, host);
  const int number = list->Add(session.get());
  // The unique_ptr still owns the session here, so a refused Add destroys it on return. Ownership
  // passes to the list only with the release below.
  if (number < 0) return kVlnStatusNoSession;
  TVlnRemoteSession* remote = session.release();
  const int16_t started = remote->Start(static_cast<uint16_t>(number));
  // Success returns the list's number, not the value Start answered. On any other result the
  // session leaves the list, and remote must not be used after that.
  if (started > 0) return number;
  list->Remove(number);
  // A server that answers the login with 0 gave no session.
  return started < 0 ? started : kVlnStatusNoSession;
}

int32_t FreeRemoteSession(int64_t session) {
  TVlnRemoteSession* remote = RemoteSession(session);
  if (remote == nullptr) return kVlnStatusInvalidSession;
  // The server must be told first and its answer kept, because remote is no longer usable once
  // Remove has run.
  const int32_t status = remote->FreeSession();
  VlnSessionList()->Remove(static_cast<int>(session));
  return status;
}

int32_t RemoteCall() { return kVlnStatusNotSupported; }

void RecordException(TVlnServices* services, const char* message) {
  // Without services the message is dropped; a null message is recorded as an empty one.
  if (services != nullptr) VlnFlat::RecordException(*services, message == nullptr ? "" : message);
}

TVlnProgressCallback CursorProgress(TVlnApiProgressCallback callback) {
  // A null pointer must not be wrapped, or the engine would receive a callback that looks set and
  // calls through null.
  if (callback == nullptr) return nullptr;
  return [callback](int32_t done, int32_t total) { return callback(done, total); };
}

TVlnTable* AsTable(TVlnRelation& relation) { return dynamic_cast<TVlnTable*>(&relation); }

void CloseCursorsOf(TVlnLocalSession& session) {
  // The cursor table is walked whole, from handle 1 to its size inclusive, because it also holds
  // cursors of other sessions; comparing the session pointer leaves those open.
  for (int handle = 1; handle <= kVlnCursorTableSize; ++handle) {
    TVlnCursor* cursor = VlnGetCursor(handle);
    if (cursor != nullptr && cursor->Session() == &session) VlnCursorTableClose(handle);
  }
}

}  // namespace VlnApi
