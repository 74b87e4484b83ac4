// One client's side of the database server: decodes each request message,
// answers it by calling the flat interface, and encodes the answer with the
// same formatter the client uses.
//
// A worker serves one connection in a process of its own, so the flat
// interface's process-wide tables (sessions, cursors, statements) belong to
// that one client and its handles need no translation here.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvMemoryStream.h"
#include "tools/vlnserver/server/VlnServerRoots.h"

struct TVlnServerLimits {
  // The largest blob a client may announce (request 3503).
  int32_t maxBlobLength = 256 << 20;
};

class TVlnServerWorker {
 public:
  TVlnServerWorker(TVlnServerRoots roots, TVlnServerLimits limits);
  ~TVlnServerWorker();
  TVlnServerWorker(const TVlnServerWorker&) = delete;
  TVlnServerWorker& operator=(const TVlnServerWorker&) = delete;

  // Answers one request message into answer.  False when the message cannot
  // be decoded (not a request, a field beyond its end, bytes after its last
  // field): the connection is out of step and must be closed.  A request the
  // server does not offer is answered W 2, its code, H -107.
  bool Answer(ThvMemoryStream& request, ThvMemoryStream& answer) noexcept;

  // Closes the client's cursors, rolls back and frees its session.
  void Disconnect() noexcept;

  int32_t Session() const { return session_; }

 private:
  class TRequests;
  bool Serve(uint16_t code, class TVlnFormatter& in, class TVlnFormatter& out);
  // Whether the path a table name becomes (beside the database, or the
  // path it names) lies inside the roots, links resolved.
  bool TableInRoots(const std::string& name) const;
  bool TableInRoots(const std::u16string& name) const;

  TVlnServerRoots roots_;
  TVlnServerLimits limits_;
  int32_t session_ = 0;
  // The database the session works on, resolved: table names are paths
  // relative to it.
  std::string database_;
  // The blob write in progress: its cursor and column, the length it
  // announced and the bytes received so far.
  bool blobOpen_ = false;
  int32_t blobCursor_ = 0;
  int32_t blobColumn_ = 0;
  int32_t blobLength_ = 0;
  std::string blobData_;
};
