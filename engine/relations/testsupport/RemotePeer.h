// Peers of the remote session for the tests: wire fields written by hand
// (independent of the client's formatter), the framing, and a server end
// that answers one request at a time on a real socket.
//
// ThreadPeer answers in a thread of the test process (for the golden
// requests: one request, one scripted answer).  ScriptedPeer answers from a
// process of its own (ThvChildProcess) and misbehaves on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport/hvTestProcess.h"

#include "engine/relations/remote/VlnRemoteTransport.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvStreamSocket.h"

namespace RemoteWire {

inline std::string W(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string H(int16_t v) { return W(static_cast<uint16_t>(v)); }
inline std::string I(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}
inline std::string T(const std::string& s) { return I(static_cast<int32_t>(s.size())) + s; }
inline std::string U(const std::u16string& s) {
  std::string bytes = I(static_cast<int32_t>(s.size()));
  for (char16_t c : s) bytes += W(static_cast<uint16_t>(c));
  return bytes;
}
inline std::string B(const std::string& bytes) { return I(static_cast<int32_t>(bytes.size())) + bytes; }
inline std::string Z(const std::string& s) { return s + std::string(1, '\0'); }
// The heads of a request and of its answer.
inline std::string Ask(uint16_t code) { return W(1) + W(code); }
inline std::string Answer(uint16_t code) { return W(2) + W(code); }
// A record of n bytes that shows where each byte came from.
inline std::string Pattern(size_t n, int seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 13 + seed * 7 + i / 256) & 0xFF);
  return bytes;
}
// The 4-byte little-endian length and the message.
inline std::string Framed(const std::string& message) { return I(static_cast<int32_t>(message.size())) + message; }

constexpr int kPeerWaitMs = 60000;

// One framed message from the socket, without its length; empty when none
// came.
inline std::string ReadMessage(ThvStreamSocket& socket, int timeoutMs = kPeerWaitMs) {
  uint8_t prefix[4];
  if (socket.ReceiveExactly(prefix, 4, timeoutMs) != ThvSocketResult::Ok) return {};
  const uint32_t n = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<uint32_t>(prefix[3]) << 24);
  if (n > (64u << 20)) return {};
  std::string message(n, '\0');
  if (socket.ReceiveExactly(message.data(), n, timeoutMs) != ThvSocketResult::Ok) return {};
  return message;
}

inline bool SendRaw(ThvStreamSocket& socket, const std::string& bytes) {
  return socket.SendAll(bytes.data(), bytes.size(), kPeerWaitMs) == ThvSocketResult::Ok;
}

}  // namespace RemoteWire

// The settings of the process pointed at a fresh server folder for one
// test, and put back after it.
class RemoteSettingsScope {
 public:
  RemoteSettingsScope() : saved_(VlnRemoteSettings()) {
    VlnRemoteSettings().serverFolder = dir_.Path().string();
    VlnRemoteSettings().tcpEnabled = true;
  }
  ~RemoteSettingsScope() { VlnRemoteSettings() = saved_; }
  RemoteSettingsScope(const RemoteSettingsScope&) = delete;
  RemoteSettingsScope& operator=(const RemoteSettingsScope&) = delete;
  std::string SocketPath() const { return dir_.File(kVlnRemoteSocketName); }

 private:
  TempDir dir_;
  TVlnRemoteSettings saved_;
};

// A server end in a thread of the test: Serve runs the call while the
// thread takes one request and sends the scripted answer (framed unless
// raw), and gives back the request as it came, without its length.
class ThreadPeer {
 public:
  ThreadPeer() {
    std::string error;
    EXPECT_TRUE(listener_.ListenUnix(settings_.SocketPath(), error)) << error;
  }

  // Connects session-like callers: accept runs beside connect.
  template <typename Call>
  std::string Accept(const std::string& answer, Call call) {
    std::string request;
    std::thread server([&] {
      socket_ = listener_.Accept(RemoteWire::kPeerWaitMs);
      request = RemoteWire::ReadMessage(socket_);
      RemoteWire::SendRaw(socket_, RemoteWire::Framed(answer));
    });
    call();
    server.join();
    return request;
  }

  template <typename Call>
  std::string Serve(const std::string& answer, Call call) {
    std::string request;
    std::thread server([&] {
      request = RemoteWire::ReadMessage(socket_);
      RemoteWire::SendRaw(socket_, RemoteWire::Framed(answer));
    });
    call();
    server.join();
    return request;
  }

  // Several requests of one call, each with its answer in turn.
  template <typename Call>
  std::vector<std::string> ServeEach(const std::vector<std::string>& answers, Call call) {
    std::vector<std::string> requests;
    std::thread server([&] {
      for (const std::string& answer : answers) {
        requests.push_back(RemoteWire::ReadMessage(socket_));
        if (requests.back().empty()) break;
        RemoteWire::SendRaw(socket_, RemoteWire::Framed(answer));
      }
    });
    call();
    server.join();
    return requests;
  }

  ThvStreamSocket& Socket() { return socket_; }

 private:
  RemoteSettingsScope settings_;
  ThvStreamListener listener_;
  ThvStreamSocket socket_;
};

// What the scripted peer does with one request.
struct PeerStep {
  enum Kind {
    Send,          // sends bytes (framed by the test as it likes) and goes on
    SendAndClose,  // sends bytes, then closes the connection
    Silent,        // sends nothing until the test says 'g', then sends bytes
  };
  Kind kind = Send;
  std::string bytes;
};

// A server end in a process of its own, on a real socket: the Unix-domain
// socket of the settings' folder, or TCP on loopback.  It answers the login
// with server session 1, then plays one step per request; after each step
// it tells the test 'd'.  It ends when the client has gone.
class ScriptedPeer {
 public:
  ScriptedPeer(bool tcp, std::vector<PeerStep> steps)
      : child_([tcp, steps](ThvChildProcess& self) { return Run(self, tcp, steps); }) {
    uint64_t port = 0;
    EXPECT_TRUE(child_.ReceiveNumber(port)) << "the peer did not start";
    port_ = static_cast<uint16_t>(port);
  }

  // The host part of the database address that reaches the peer.
  std::string Host() const { return port_ == 0 ? std::string("localhost") : "127.0.0.1:" + std::to_string(port_); }
  // Waits until the peer has played its next step; false when it did not.
  bool StepDone() { return child_.Receive() == 'd'; }
  void Go() { child_.Send('g'); }
  int Join() { return child_.Join(); }

 private:
  static int Run(ThvChildProcess& self, bool tcp, const std::vector<PeerStep>& steps) {
    ThvStreamListener listener;
    std::string error;
    const bool listening = tcp ? listener.ListenTcp("127.0.0.1", 0, error)
                               : listener.ListenUnix(VlnRemoteSettings().serverFolder + "/" + kVlnRemoteSocketName, error);
    if (!listening) return 10;
    self.SendNumber(tcp ? listener.Port() : 0);
    ThvStreamSocket socket = listener.Accept(RemoteWire::kPeerWaitMs);
    if (!socket.IsOpen()) return 11;
    if (RemoteWire::ReadMessage(socket).empty()) return 12;
    RemoteWire::SendRaw(socket, RemoteWire::Framed(RemoteWire::Answer(1) + RemoteWire::W(1)));
    for (const PeerStep& step : steps) {
      if (RemoteWire::ReadMessage(socket).empty()) return 13;
      if (step.kind == PeerStep::Silent && self.Receive() != 'g') return 14;
      // The client may have gone already (a time-out closes its end).
      RemoteWire::SendRaw(socket, step.bytes);
      if (step.kind == PeerStep::SendAndClose) socket.Close();
      self.Send('d');
      if (!socket.IsOpen()) break;
    }
    // Nothing more is asked of a connection the client closed.
    uint8_t byte = 0;
    while (socket.IsOpen() && socket.ReceiveExactly(&byte, 1, RemoteWire::kPeerWaitMs) == ThvSocketResult::Ok) {
    }
    return 0;
  }

  ThvChildProcess child_;
  uint16_t port_ = 0;
};
