// Where a remote session finds its database server, and the settings of
// every connection to one.
//
// A host without a port that names this machine ("localhost", "127.0.0.1"
// or the machine's own name) is reached through the Unix-domain socket
// "VorlaneDBServer" in the server folder.  Any other host, and a host with
// ":port", is reached through TCP, and only when TCP is switched on: the
// protocol carries passwords as plain text.
//
// The settings are read once from the environment, and a program (or a
// test) may change them before it creates sessions:
//   VLN_SERVER_FOLDER      the server folder (default $XDG_RUNTIME_DIR/vorlanedb,
//                          without XDG_RUNTIME_DIR /tmp/vorlanedb-<uid>)
//   VLN_SERVER_TIMEOUT_MS  the time-out of a connect and of each answer
//                          (default 20000)
//   VLN_SERVER_TCP         1 switches TCP on
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/hvMemoryStream.h"
#include "platform/hvStreamSocket.h"

constexpr int kVlnRemoteDefaultTimeoutMs = 20000;
constexpr uint16_t kVlnRemoteDefaultPort = 7017;
constexpr int32_t kVlnRemoteDefaultMaxMessage = 64 << 20;
constexpr const char* kVlnRemoteSocketName = "VorlaneDBServer";

struct TVlnRemoteSettings {
  int timeoutMs = kVlnRemoteDefaultTimeoutMs;
  // The largest message either way, its length prefix not counted.
  int32_t maxMessageSize = kVlnRemoteDefaultMaxMessage;
  std::string serverFolder;
  bool tcpEnabled = false;
};

// The process's settings; not guarded: set them before sessions are made.
TVlnRemoteSettings& VlnRemoteSettings();

// What carries a remote session's messages: one request out, one answer
// back.  After a failed exchange the channel is closed for good.
class TVlnRemoteChannel {
 public:
  virtual ~TVlnRemoteChannel() = default;
  // Sends the message's bytes and replaces them by the answer, positioned
  // at 0: 0, or -106 (no answer) / -108 (an answer out of step), the
  // channel closed then.
  virtual int32_t Exchange(ThvMemoryStream& message) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
};

// Messages on a stream socket, each behind its 4-byte little-endian length,
// with the settings' time-out and size limit.  Bytes that arrive unasked
// (a second answer, a late one) put the channel out of step: the next
// exchange finds them before it sends and fails.
class TVlnSocketChannel : public TVlnRemoteChannel {
 public:
  explicit TVlnSocketChannel(ThvStreamSocket socket) : socket_(std::move(socket)) {}
  int32_t Exchange(ThvMemoryStream& message) override;
  bool IsOpen() const override { return socket_.IsOpen(); }
  void Close() override { socket_.Close(); }

 private:
  int32_t Fail(int32_t status);
  ThvStreamSocket socket_;
};

// Connects to the server of host ("name" or "name:port"): the channel, or
// nullptr with the reason in error.
std::unique_ptr<TVlnRemoteChannel> VlnConnectServer(const std::string& host, std::string& error);
