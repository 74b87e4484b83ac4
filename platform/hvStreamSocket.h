// Stream sockets between a database client and its server: a Unix-domain
// socket on the local host, TCP to another.
//
// A socket is owned by one object and closed with it.  Every wait is bounded
// by the caller's time-out; interrupted calls are repeated; partial reads
// and writes are continued until the whole count has moved.  Writing to a
// peer that has gone never raises SIGPIPE (MSG_NOSIGNAL): it fails with the
// error instead.  The objects are not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ThvSocketResult {
  Ok,
  TimedOut,  // the time-out passed before the count was complete
  Closed,    // the peer closed its end before the count was complete
  Failed,    // any other error (errno stays set for the message)
};

enum class ThvPendingInput { None, Bytes, Closed, Failed };

class ThvStreamSocket {
 public:
  ThvStreamSocket() = default;
  // Takes ownership of a connected socket descriptor.
  explicit ThvStreamSocket(int fd) : fd_(fd) {}
  ~ThvStreamSocket();
  ThvStreamSocket(ThvStreamSocket&& other) noexcept;
  ThvStreamSocket& operator=(ThvStreamSocket&& other) noexcept;
  ThvStreamSocket(const ThvStreamSocket&) = delete;
  ThvStreamSocket& operator=(const ThvStreamSocket&) = delete;

  // Connects to the socket file at path / to host:port, waiting at most
  // timeoutMs.  On failure the socket stays closed and error holds the
  // system's message.
  bool ConnectUnix(const std::string& path, int timeoutMs, std::string& error);
  bool ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, std::string& error);

  // All n bytes, or Failed / Closed (the peer has gone) / TimedOut.
  ThvSocketResult SendAll(const void* data, size_t n, int timeoutMs);
  // Exactly n bytes within timeoutMs in all.
  ThvSocketResult ReceiveExactly(void* data, size_t n, int timeoutMs);

  // What waits to be read, without blocking and without taking it.
  ThvPendingInput PendingInput();

  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }

 private:
  int fd_ = -1;
};

// A listening socket: the server side, and the peer of the tests.
class ThvStreamListener {
 public:
  ThvStreamListener() = default;
  ~ThvStreamListener();
  ThvStreamListener(const ThvStreamListener&) = delete;
  ThvStreamListener& operator=(const ThvStreamListener&) = delete;

  // Listens on a new socket file at path (a stale file there is replaced;
  // the file is removed again by Close).  Only the owner may connect
  // (mode 0600).
  bool ListenUnix(const std::string& path, std::string& error);
  // Listens on address:port; port 0 picks a free port (see Port).
  bool ListenTcp(const std::string& address, uint16_t port, std::string& error);
  uint16_t Port() const { return port_; }
  // The listening descriptor (a forked worker closes its copy with it).
  int Handle() const { return fd_; }

  // The next connection within timeoutMs, or a closed socket.
  ThvStreamSocket Accept(int timeoutMs);
  void Close();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string path_;
};
