/*
 * Accepts clients on a Unix socket and optionally TCP, and forks a process for each one that
 * answers length-prefixed messages until the connection ends. Settings come from the environment
 * and are checked before anything listens. The parent keeps the set of live worker pids, which it
 * uses to limit clients and to end the workers at shutdown. Stop and child signals stay blocked
 * except inside WaitReadable, so both the accept loop and the worker loop notice them only while
 * waiting. That order matters: signals are blocked before the first fork, and workers inherit the
 * mask, the handlers and their own copy of the stop flag.
 */
#include "tools/vlnserver/server/VlnServerListener.h"

#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <set>
#include <vector>

#include "engine/relations/remote/VlnRemoteTransport.h"
#include "foundation/hvMemoryStream.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }
// Only wakes the accept loop, which then reaps the worker that ended.
void OnWorkerEnd(int) {}

// The format must hold exactly one %s for detail; fixed messages end in %s and pass an empty
// string.
void Log(const char* format, const std::string& detail) {
  std::fprintf(stderr, "vlnserver[%d]: ", static_cast<int>(::getpid()));
  std::fprintf(stderr, format, detail.c_str());
  std::fputc('\n', stderr);
}

long Number(const char* name, long fallback, long low, long high) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == 0) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number: "64k" leaves end at the k and gives the fallback. A value too
  // large for long comes back as LONG_MAX, which the upper bound then rejects.
  if (*end != 0 || value < low || value > high) {
    Log("ignoring %s: not a number in range", name);
    return fallback;
  }
  return value;
}

std::string Text(const char* name, const std::string& fallback) {
  const char* text = std::getenv(name);
  return text == nullptr || *text == 0 ? fallback : std::string(text);
}

// Returns -1 when no group is configured and -2 when the name is unknown, so the caller can go on
// with the first and stop on the second.
long GroupId(const std::string& group) {
  if (group.empty()) return -1;
  const struct group* found = ::getgrnam(group.c_str());
  return found == nullptr ? -2 : static_cast<long>(found->gr_gid);
}

// The socket folder, made for the owner alone (and the group's search
// right when a group may connect); one that another user owns is refused.
bool PrepareFolder(const std::string& folder, long groupId) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // lstat does not follow a symbolic link, so a link standing in for the folder fails the
  // directory test.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  if (groupId >= 0) {
    if (::chown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(groupId)) != 0) return false;
    // Set explicitly because mkdir's mode is cut by the umask and an existing folder keeps its old
    // one. 0710 lets the group reach the socket by name but not list the folder.
    return ::chmod(folder.c_str(), 0710) == 0;
  }
  return ::chmod(folder.c_str(), 0700) == 0;
}

void ReapWorkers(std::set<pid_t>& workers) {
  // Loops because several children ending close together may leave only one pending SIGCHLD.
  // waitpid gives 0 while the rest still run and -1 when no child is left.
  for (;;) {
    const pid_t done = ::waitpid(-1, nullptr, WNOHANG);
    if (done <= 0) return;
    workers.erase(done);
  }
}

}  // namespace

TVlnServerConfig TVlnServerConfig::FromEnvironment() {
  TVlnServerConfig config;
  const std::string roots = Text("VLN_SERVER_ROOTS", "");
  size_t start = 0;
  // Empty pieces are skipped: "/a::/b:" gives "/a" and "/b".
  while (start < roots.size()) {
    size_t end = roots.find(':', start);
    if (end == std::string::npos) end = roots.size();
    if (end > start) config.roots.push_back(roots.substr(start, end - start));
    start = end + 1;
  }
  config.folder = VlnRemoteSettings().serverFolder;
  config.group = Text("VLN_SERVER_GROUP", "");
  config.tcp = Text("VLN_SERVER_TCP", "0") == "1";
  config.address = Text("VLN_SERVER_ADDRESS", "127.0.0.1");
  // The fallbacks passed here and below are the field's own defaults, so an unset or rejected
  // variable leaves the field as it was.
  config.port = static_cast<uint16_t>(Number("VLN_SERVER_PORT", config.port, 0, 65535));
  config.maxClients = static_cast<int>(Number("VLN_SERVER_MAX_CLIENTS", config.maxClients, 1, 100000));
  config.maxMessage = static_cast<int32_t>(Number("VLN_SERVER_MAX_MESSAGE", config.maxMessage, 64, 1L << 30));
  config.idleTimeoutMs = static_cast<int>(Number("VLN_SERVER_IDLE_MS", config.idleTimeoutMs, 1, 1L << 30));
  config.timeoutMs = static_cast<int>(Number("VLN_SERVER_TIMEOUT_MS", config.timeoutMs, 1, 1L << 30));
  config.limits.maxBlobLength =
      static_cast<int32_t>(Number("VLN_SERVER_MAX_BLOB", config.limits.maxBlobLength, 0, INT32_MAX));
  return config;
}

// Waits with the stop and child signals let through only during the wait.
// The server keeps them blocked otherwise, so one that comes between the
// check of the stop flag and the wait stays pending and ends the wait at
// once, instead of being lost until the next client or the idle time-out.
static int WaitReadable(pollfd* waiting, nfds_t count, int timeoutMs) {
  // With a null set the next call changes nothing and only reads the current mask, from which the
  // wait's mask is made.
  sigset_t during;
  ::sigprocmask(SIG_BLOCK, nullptr, &during);
  sigdelset(&during, SIGTERM);
  sigdelset(&during, SIGINT);
  sigdelset(&during, SIGCHLD);
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second. A
  // negative time-out passes null below and waits without limit.
  timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  return ::ppoll(waiting, count, timeoutMs < 0 ? nullptr : &limit, &during);
}

bool VlnPeerAllowed(int fd, long groupId) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, not the peer's messages. If they cannot be read, the
  // peer is refused.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  if (peer.uid == ::getuid()) return true;
  return groupId >= 0 && peer.gid == static_cast<gid_t>(groupId);
}

void VlnServeConnection(ThvStreamSocket& socket, TVlnServerWorker& worker, const TVlnServerConfig& config,
                        const volatile std::sig_atomic_t* stop) {
  ThvMemoryStream request;
  ThvMemoryStream answer;
  std::vector<uint8_t> framed;
  // The flag is looked at only between messages, so a request already being read or answered is
  // finished first.
  while (*stop == 0) {
    pollfd waiting{socket.Handle(), POLLIN, 0};
    const int ready = WaitReadable(&waiting, 1, config.idleTimeoutMs);
    // A signal ended the wait; going round again tests the stop flag.
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      Log("closing an idle connection%s", "");
      break;
    }
    if (ready < 0) break;
    uint8_t prefix[4];
    if (socket.ReceiveExactly(prefix, 4, config.timeoutMs) != ThvSocketResult::Ok) break;
    // Low byte first: bytes 16, 1, 0, 0 give 272. The top byte is widened to unsigned before the
    // shift, as it could otherwise reach the sign bit of an int.
    const uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<uint32_t>(prefix[3]) << 24);
    // The length does not count the prefix itself. It is checked before SetSize, so an oversized
    // claim costs no memory.
    if (length < 4 || length > static_cast<uint32_t>(config.maxMessage)) {
      Log("refusing a message of %s bytes", std::to_string(length));
      break;
    }
    request.SetSize(length);
    // The whole message within one time-out: a peer dribbling bytes cannot
    // hold its worker longer than that.
    if (socket.ReceiveExactly(request.Memory(), length, config.timeoutMs) != ThvSocketResult::Ok) {
      Log("closing a connection: message incomplete%s", "");
      break;
    }
    if (!worker.Answer(request, answer)) {
      Log("closing a connection: undecodable request%s", "");
      break;
    }
    const int64_t size = answer.GetSize();
    if (size > config.maxMessage) {
      Log("closing a connection: answer above the message size%s", "");
      break;
    }
    // Length and answer in one write: a lone length would wait for the
    // client's delayed acknowledgement on TCP.
    framed.resize(4 + static_cast<size_t>(size));
    for (int i = 0; i < 4; ++i) framed[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(answer.Memory(), answer.Memory() + size, framed.begin() + 4);
    if (socket.SendAll(framed.data(), framed.size(), config.timeoutMs) != ThvSocketResult::Ok) break;
  }
  // Every way out of the loop arrives here, so the session is ended whether the client left,
  // failed or the server is stopping.
  worker.Disconnect();
  socket.Close();
}

int VlnRunServer(const TVlnServerConfig& config) {
  if (config.roots.empty()) {
    Log("no root folders configured (VLN_SERVER_ROOTS)%s", "");
    return 1;
  }
  const long groupId = GroupId(config.group);
  if (groupId == -2) {
    Log("unknown group %s", config.group);
    return 1;
  }
  if (!PrepareFolder(config.folder, groupId)) {
    Log("cannot use the socket folder %s", config.folder);
    return 1;
  }
  // Without SA_RESTART in the flags. SIGPIPE is ignored below so that writing to a departed client
  // returns an error instead of ending the process.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // SIGCHLD is ignored by default and would not interrupt the wait, so it needs a handler even
  // though that handler does nothing.
  struct sigaction ended {};
  ended.sa_handler = OnWorkerEnd;
  sigemptyset(&ended.sa_mask);
  ::sigaction(SIGCHLD, &ended, nullptr);
  sigset_t stops;
  sigset_t original;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &stops, &original);

  std::string error;
  ThvStreamListener local;
  const std::string path = config.folder + "/" + kVlnRemoteSocketName;
  if (!local.ListenUnix(path, error)) {
    Log("cannot listen: %s", error);
    return 1;
  }
  // Connecting to a Unix socket needs write permission on its file, which 0660 gives the group.
  if (groupId >= 0 && (::chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(groupId)) != 0 ||
                       ::chmod(path.c_str(), 0660) != 0)) {
    Log("cannot open the socket to the group %s", config.group);
    return 1;
  }
  ThvStreamListener tcp;
  if (config.tcp && !tcp.ListenTcp(config.address, config.port, error)) {
    Log("cannot listen on TCP: %s", error);
    return 1;
  }
  std::printf("listening %s%s\n", path.c_str(),
              config.tcp ? (" tcp " + config.address + ":" + std::to_string(tcp.Port())).c_str() : "");
  // Flushed now so that a reader on a pipe sees the line while the server runs, and so that no
  // worker inherits unwritten output.
  std::fflush(stdout);

  const TVlnServerRoots roots(config.roots);
  std::set<pid_t> workers;
  while (gStop == 0) {
    ReapWorkers(workers);
    pollfd waiting[2] = {{local.Handle(), POLLIN, 0}, {tcp.Handle(), POLLIN, 0}};
    // The count leaves the TCP entry out of the wait when TCP is off.
    const int ready = WaitReadable(waiting, config.tcp ? 2 : 1, -1);
    // An interrupted wait leads back to the stop test and the reaping of ended workers.
    if (ready <= 0) continue;
    for (int i = 0; i < (config.tcp ? 2 : 1) && gStop == 0; ++i) {
      if ((waiting[i].revents & POLLIN) == 0) continue;
      ThvStreamSocket client = (i == 0 ? local : tcp).Accept(0);
      if (!client.IsOpen()) continue;
      // Peer credentials exist only on the Unix socket, so the check is made for that listener
      // alone.
      if (i == 0 && !VlnPeerAllowed(client.Handle(), groupId)) {
        Log("refusing a peer of another user%s", "");
        continue;
      }
      if (i == 1) {
        // Each answer is one small write the client waits for.
        const int on = 1;
        ::setsockopt(client.Handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
      // Workers may have ended since the wait, and their places must be free before the limit is
      // tested.
      ReapWorkers(workers);
      if (static_cast<int>(workers.size()) >= config.maxClients) {
        Log("refusing a client: %s clients connected", std::to_string(workers.size()));
        continue;
      }
      const pid_t pid = ::fork();
      if (pid < 0) {
        Log("cannot start a worker%s", "");
        continue;
      }
      if (pid == 0) {
        // The worker: the listening sockets are the server's, not ours (and
        // closing them through their objects would remove the socket file).
        ::close(local.Handle());
        if (config.tcp) ::close(tcp.Handle());
        TVlnServerWorker worker(roots, config.limits);
        VlnServeConnection(client, worker, config, &gStop);
        // _exit runs no destructors, so the inherited listener objects do not close and remove the
        // socket file. It flushes no streams either, hence this call.
        std::fflush(stderr);
        ::_exit(0);
      }
      // A worker that has already ended stays waitable until ReapWorkers runs in this same loop,
      // so its pid cannot be erased before it is inserted.
      workers.insert(pid);
    }
  }
  // Sets the stop flag in each worker's own copy; the worker leaves its loop after the message in
  // hand.
  for (pid_t worker : workers) ::kill(worker, SIGTERM);
  while (!workers.empty()) {
    const pid_t done = ::waitpid(-1, nullptr, 0);
    // Any failure but an interruption means there is no child left to wait for, so the loop ends
    // even if pids remain in the set.
    if (done < 0 && errno != EINTR) break;
    if (done > 0) workers.erase(done);
  }
  local.Close();
  tcp.Close();
  ::sigprocmask(SIG_SETMASK, &original, nullptr);
  return 0;
}
