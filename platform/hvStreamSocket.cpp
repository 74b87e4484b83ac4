// Stream sockets (see hvStreamSocket.h).
#include "platform/hvStreamSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, never below 0.
int Remaining(Clock::time_point deadline) {
  // The cast cuts off fractions: with 0.4 ms left this gives 0, and the poll that uses it looks
  // once without sleeping.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for events on fd until the deadline: 1 ready, 0 timed out, -1 error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  // Each pass works out the time left afresh from the fixed deadline, so a signal that interrupts
  // poll cannot prolong the whole wait. Even when the deadline has passed, poll is called once
  // with 0, so a descriptor that is already ready counts as ready and not as timed out.
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready;
    // Ready can also mean an error or a hang-up, which poll reports unasked; the caller finds out
    // from its next call on fd.
    return 1;
  }
}

// Reads the flags first so that only O_NONBLOCK changes and the other status flags survive.
void SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return;
  ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// Connects fd to the address within the deadline; errno tells why not.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  // Non-blocking mode makes connect return at once and moves the waiting into poll, where the
  // deadline applies.
  SetBlocking(fd, false);
  int rc = ::connect(fd, address, length);
  // With EINPROGRESS and EINTR the attempt goes on in the kernel, so both are waited for below
  // instead of calling connect again.
  if (rc != 0 && errno != EINPROGRESS && errno != EINTR) return false;
  if (rc != 0) {
    const int ready = WaitFor(fd, POLLOUT, deadline);
    // A time-out is no error to poll, so errno is set here for the callers, which build their
    // message from it.
    if (ready == 0) errno = ETIMEDOUT;
    if (ready <= 0) return false;
    // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise a code such as ECONNREFUSED, which is handed on in errno.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    if (error != 0) {
      errno = error;
      return false;
    }
  }
  // Only a connected fd is switched back; after a failure the callers close it.
  SetBlocking(fd, true);
  return true;
}

// Fills address from path, or returns false with errno set. The path must be shorter than sun_path
// so that a zero byte from the memset ends it: where the array has 108 bytes, as on Linux, 107
// characters still fit. An empty path is refused with the same error.
bool UnixAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

std::string SystemMessage(int error) { return std::strerror(error); }

}  // namespace

ThvStreamSocket::~ThvStreamSocket() { Close(); }

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
ThvStreamSocket::ThvStreamSocket(ThvStreamSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ThvStreamSocket& ThvStreamSocket::operator=(ThvStreamSocket&& other) noexcept {
  // Without this test, moving an object onto itself would close its own descriptor.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool ThvStreamSocket::ConnectUnix(const std::string& path, int timeoutMs, std::string& error) {
  // An earlier connection is given up first, even if the new attempt then fails.
  Close();
  sockaddr_un address;
  if (!UnixAddress(path, address)) {
    error = SystemMessage(errno);
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemMessage(errno);
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, deadline)) {
    // The message is taken before close, which may change errno.
    error = SystemMessage(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool ThvStreamSocket::ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, std::string& error) {
  Close();
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are accepted; the loop below tries them in the order getaddrinfo
  // returns them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int looked = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (looked != 0) {
    // getaddrinfo returns codes of its own, which strerror would misread.
    error = ::gai_strerror(looked);
    return false;
  }
  // All addresses share one deadline: if the first uses up the whole time, the next gets a poll of
  // 0 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A starting value that each failed address overwrites, so the caller sees the last failure. It
  // is not cleared on success; error means something only when the result is false.
  error = SystemMessage(EHOSTUNREACH);
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      error = SystemMessage(errno);
      continue;
    }
    if (ConnectWithin(fd, at->ai_addr, at->ai_addrlen, deadline)) {
      // Requests are small and each waits for its answer: no delay.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      fd_ = fd;
      break;
    }
    error = SystemMessage(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  // Close set fd_ to -1 at the start, so it is valid here only if the loop connected.
  return fd_ >= 0;
}

ThvSocketResult ThvStreamSocket::SendAll(const void* data, size_t n, int timeoutMs) {
  if (fd_ < 0) {
    errno = EBADF;
    return ThvSocketResult::Failed;
  }
  // The deadline covers the whole count, not each piece.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    // Sending is tried first and waited for only when the buffer is full. MSG_DONTWAIT keeps send
    // from blocking past the deadline even though the socket itself is in blocking mode.
    const ssize_t sent = ::send(fd_, bytes + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = WaitFor(fd_, POLLOUT, deadline);
      // Some bytes may have gone out by now, and the result does not say how many.
      if (ready == 0) return ThvSocketResult::TimedOut;
      if (ready < 0) return ThvSocketResult::Failed;
      continue;
    }
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return ThvSocketResult::Closed;
    return ThvSocketResult::Failed;
  }
  return ThvSocketResult::Ok;
}

ThvSocketResult ThvStreamSocket::ReceiveExactly(void* data, size_t n, int timeoutMs) {
  if (fd_ < 0) {
    errno = EBADF;
    return ThvSocketResult::Failed;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    // Bytes that have already arrived are still taken after the deadline, since a poll of 0 ms
    // reports them. A count of 0 skips the loop and gives Ok.
    const int ready = WaitFor(fd_, POLLIN, deadline);
    if (ready == 0) return ThvSocketResult::TimedOut;
    if (ready < 0) return ThvSocketResult::Failed;
    const ssize_t got = ::recv(fd_, bytes + done, n - done, MSG_DONTWAIT);
    if (got > 0) {
      done += static_cast<size_t>(got);
      continue;
    }
    // 0 is the end of the stream. Pieces received before it stay in data, but the result is
    // Closed.
    if (got == 0) return ThvSocketResult::Closed;
    // Readiness can be gone by the time recv runs; the loop then waits again on the same deadline.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == ECONNRESET) return ThvSocketResult::Closed;
    return ThvSocketResult::Failed;
  }
  return ThvSocketResult::Ok;
}

ThvPendingInput ThvStreamSocket::PendingInput() {
  if (fd_ < 0) return ThvPendingInput::Failed;
  for (;;) {
    uint8_t byte = 0;
    // MSG_PEEK leaves the byte in the queue for the next receive. Bytes sent before the peer
    // closed are therefore reported as Bytes until they are read, and Closed comes only after
    // them.
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return ThvPendingInput::Bytes;
    if (got == 0) return ThvPendingInput::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ThvPendingInput::None;
    if (errno == ECONNRESET) return ThvPendingInput::Closed;
    return ThvPendingInput::Failed;
  }
}

void ThvStreamSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  // With -1 a second Close, or the destructor after it, does nothing.
  fd_ = -1;
}

ThvStreamListener::~ThvStreamListener() { Close(); }

bool ThvStreamListener::ListenUnix(const std::string& path, std::string& error) {
  Close();
  sockaddr_un address;
  if (!UnixAddress(path, address)) {
    error = SystemMessage(errno);
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemMessage(errno);
    return false;
  }
  // Only a socket may be replaced: never a file someone else put there.
  struct stat existing {};
  // lstat looks at a symbolic link itself, not at its target, so a link is left in place and bind
  // then fails.
  if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(path.c_str());
  // Masking 0177 out of 0777 leaves 0600 from the moment bind creates the file. The mask belongs
  // to the whole process, so it is restored straight after.
  const mode_t before = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const int bindError = errno;
  ::umask(before);
  if (!bound || ::listen(fd, 16) != 0) {
    error = SystemMessage(bound ? errno : bindError);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Set only on success, so Close never removes a file that this object failed to bind.
  path_ = path;
  return true;
}

bool ThvStreamListener::ListenTcp(const std::string& address, uint16_t port, std::string& error) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only numeric addresses are accepted, so no name lookup takes place.
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int looked = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (looked != 0) {
    error = ::gai_strerror(looked);
    return false;
  }
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  // SO_REUSEADDR lets a restarted server bind its port while old connections are still in
  // TIME_WAIT.
  const int on = 1;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
    error = SystemMessage(errno);
    if (fd >= 0) ::close(fd);
    ::freeaddrinfo(found);
    return false;
  }
  ::freeaddrinfo(found);
  // Reads back the bound address, because with port 0 the kernel has chosen the number. It arrives
  // in network byte order.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    if (bound.ss_family == AF_INET) port_ = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (bound.ss_family == AF_INET6) port_ = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  }
  fd_ = fd;
  return true;
}

ThvStreamSocket ThvStreamListener::Accept(int timeoutMs) {
  if (fd_ < 0) return ThvStreamSocket();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (WaitFor(fd_, POLLIN, deadline) <= 0) return ThvStreamSocket();
    // Close-on-exec is asked for again here, since an accepted descriptor does not inherit it.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return ThvStreamSocket(fd);
    // A client that gave up while queued (ECONNABORTED) does not end the wait. Other errors return
    // a closed socket, just as a time-out does.
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) return ThvStreamSocket();
  }
}

void ThvStreamListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
  // path_ is empty for a TCP listener, so only a socket file made by ListenUnix is removed.
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}
