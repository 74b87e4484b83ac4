// The database server's listening process and the loop of each worker.
//
// The listening process accepts connections and forks one worker process
// per connection before it has started any engine thread or opened any
// database; the worker serves that one client and ends with it.  A worker
// that dies takes only its own client with it.
//
// Settings, read from the environment (see FromEnvironment):
//   VLN_SERVER_ROOTS       root folders the databases must lie in, ":"-separated
//   VLN_SERVER_FOLDER      the folder of the socket "VorlaneDBServer" (made 0700)
//   VLN_SERVER_GROUP       a group whose members may connect besides the owner
//   VLN_SERVER_TCP         1 also listens on TCP
//   VLN_SERVER_ADDRESS     the TCP address (default 127.0.0.1)
//   VLN_SERVER_PORT        the TCP port (default 7017; 0 picks one)
//   VLN_SERVER_MAX_CLIENTS connections served at once (default 64)
//   VLN_SERVER_MAX_MESSAGE the largest message in bytes (default 64 MiB)
//   VLN_SERVER_IDLE_MS     a connection silent this long is closed (default 600000)
//   VLN_SERVER_TIMEOUT_MS  the time a begun message may take to arrive (default 20000)
//   VLN_SERVER_MAX_BLOB    the largest blob a client may announce (default 256 MiB)
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hvStreamSocket.h"
#include "tools/vlnserver/server/VlnServerWorker.h"

struct TVlnServerConfig {
  std::vector<std::string> roots;
  std::string folder;
  std::string group;
  bool tcp = false;
  std::string address = "127.0.0.1";
  uint16_t port = 7017;
  int maxClients = 64;
  int32_t maxMessage = 64 << 20;
  int idleTimeoutMs = 600000;
  int timeoutMs = 20000;
  TVlnServerLimits limits;

  static TVlnServerConfig FromEnvironment();
};

// Runs the server until SIGTERM or SIGINT: 0, or 1 when it cannot listen
// (the reason on stderr).  Every worker is asked to end with the server.
int VlnRunServer(const TVlnServerConfig& config);

// Serves one connection until the client leaves, a message breaks the
// protocol or a limit, the connection idles out or *stop is set; then the
// worker disconnects (rolls back and frees the session).
void VlnServeConnection(ThvStreamSocket& socket, TVlnServerWorker& worker, const TVlnServerConfig& config,
                        const volatile std::sig_atomic_t* stop);

// Whether the peer of a Unix-domain connection may use the server: the same
// user, or a member of the configured group (gid, or -1 for none).
bool VlnPeerAllowed(int fd, long groupId);
