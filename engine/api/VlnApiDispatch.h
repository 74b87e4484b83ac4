// What every function of the flat engine interface shares: the handle
// tests, the dispatch to a local session, relation or table (or to the
// remote branch), and the guard that turns every exception into a status.
//
// Invariants:
// - A handle outside -32768..65535 is invalid for its kind; the lower
//   lists (the relation list masks the session part, the cursor table
//   casts to 16 bits) are asked only about handles inside their ranges.
// - Guarded never lets an exception out: it records engine error 123 with
//   the exception's message in the session's services (when there are
//   any) and answers kVlnStatusException.
// - A function with a server request forwards a remote handle to the
//   remote session's method of the same name (RemoteSessionCall and its
//   relation and cursor forms) and answers what the server answered; a
//   function without one answers kVlnStatusNotSupported without traffic
//   (RemoteCall(), the remote branch of the With... helpers).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/remote/VlnRemoteSession.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"

class TVlnRelation;
class TVlnTable;

namespace VlnApi {

// Kinds of a handle: -1 invalid, 1 local, 2 remote.
enum : int { kInvalid = -1, kLocal = 1, kRemote = 2 };

int SessionKind(int64_t session);
int RelationKind(int64_t relation);
int CursorKind(int64_t cursor);
int StatementKind(int64_t statement);

// The local session of a number, or nullptr.
TVlnLocalSession* LocalSession(int64_t session);

// The remote session of a number, or nullptr.
TVlnRemoteSession* RemoteSession(int64_t session);

// A session on the database server: its number, or the status of the
// failed connect or login (the session is gone again then).
int32_t CreateRemoteSession(const std::string& path, const std::string& host);
// Tells the server, then frees the session whatever it answered: the
// server's answer.
int32_t FreeRemoteSession(int64_t session);

// The remote branch of a function without a server request.
int32_t RemoteCall();

// The call of a remote session's method: its server's answer.  Only for a
// handle whose kind is kRemote.
template <typename Remote>
int32_t RemoteSessionCall(int64_t session, Remote remote) noexcept {
  try {
    TVlnRemoteSession* found = RemoteSession(session);
    return found == nullptr ? kVlnStatusInvalidSession : remote(*found);
  } catch (...) {
    return kVlnStatusException;
  }
}

template <typename Remote>
int32_t RemoteRelationCall(int64_t relation, Remote remote) noexcept {
  return RemoteSessionCall(relation / 256 + 1, remote);
}

template <typename Remote>
int32_t RemoteCursorCall(int64_t cursor, Remote remote) noexcept {
  return RemoteSessionCall(cursor / 256, remote);
}

// A cursor (or statement) handle of a remote session.  Local handles lie
// below 256 and pass with one comparison: this is on the path of every move
// and read of a scan.
inline bool IsRemoteCursor(int64_t cursor) { return cursor >= 256 && CursorKind(cursor) == kRemote; }

void RecordException(TVlnServices* services, const char* message);

template <typename Body>
int32_t Guarded(TVlnServices* services, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    RecordException(services, e.what());
  } catch (...) {
    RecordException(services, "");
  }
  return kVlnStatusException;
}

enum class Need { Started, Active };

// Session functions: -105 for a handle that names no session (and, with
// Need::Active, for a local session without an open database), the remote
// branch for a remote one, else the body with the local session.
template <typename Body>
int32_t WithSession(int32_t session, Need need, Body body) noexcept {
  TVlnLocalSession* local = nullptr;
  try {
    switch (SessionKind(session)) {
      case kRemote:
        return RemoteCall();
      case kLocal:
        local = LocalSession(session);
        break;
      default:
        return kVlnStatusInvalidSession;
    }
    if (local == nullptr || (need == Need::Active && !local->IsActive())) return kVlnStatusInvalidSession;
  } catch (...) {
    return kVlnStatusException;
  }
  return Guarded(local->Services(), [&]() -> int32_t { return body(*local); });
}

// Relation functions: invalidStatus for a handle that names no open
// relation of an active session, the remote branch for a remote session,
// else the body with the local session, the slot and the relation.
template <typename Body>
int32_t WithRelation(int32_t relation, int32_t invalidStatus, Body body) noexcept {
  TVlnLocalSession* local = nullptr;
  TVlnRelation* found = nullptr;
  try {
    switch (RelationKind(relation)) {
      case kRemote:
        return RemoteCall();
      case kLocal:
        local = LocalSession(relation / 256 + 1);
        break;
      default:
        return invalidStatus;
    }
    found = local == nullptr ? nullptr : local->GetRelation(TVlnLocalSession::SlotOfHandle(relation));
    if (found == nullptr) return invalidStatus;
  } catch (...) {
    return kVlnStatusException;
  }
  return Guarded(local->Services(), [&]() -> int32_t {
    return body(*local, TVlnLocalSession::SlotOfHandle(relation), *found);
  });
}

// Cursor functions: -101 for a handle that names no cursor, the remote
// branch for a cursor of a remote session, else the body with the cursor.
template <typename Body>
int32_t WithCursor(int32_t cursor, Body body) noexcept {
  TVlnCursor* found = nullptr;
  try {
    // A local handle is looked up once: this is the path of every move
    // and read of a scan.
    if (cursor >= 1 && cursor <= kVlnCursorTableSize) {
      found = VlnGetCursor(static_cast<int>(cursor));
    } else if (CursorKind(cursor) == kRemote) {
      return RemoteCall();
    }
    if (found == nullptr) return kVlnStatusInvalidCursor;
  } catch (...) {
    return kVlnStatusException;
  }
  TVlnServices* services = found->Session() != nullptr ? found->Session()->Services() : nullptr;
  return Guarded(services, [&]() -> int32_t { return body(*found); });
}

// The caller's progress callback as the engine's; none for a null one.
TVlnProgressCallback CursorProgress(TVlnApiProgressCallback callback);

// Starts a pair of a link-table cursor: its left id is the id of the
// owner cursor's current record.
int32_t AppendPair(TVlnCursor& cursor);

// The engine table behind a relation, or nullptr for another relation
// (a query result).
TVlnTable* AsTable(TVlnRelation& relation);

// The table a relation column points to, without folder and extension;
// empty for any other column.  While the column's n:m relation table is
// open, the column's own entry is bound to whatever that table links, so the
// target is read from the relation table: its link column that does not
// lead back to this table.
std::string LinkTarget(TVlnLocalSession& session, TVlnRelation& relation, int column);

// Closes every cursor of the local session.
void CloseCursorsOf(TVlnLocalSession& session);

}  // namespace VlnApi
