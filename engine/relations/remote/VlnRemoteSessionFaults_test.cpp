// The remote session against a server process that misbehaves: every call
// answers a status, the connection is closed for good once it is out of
// step, and no later call takes a stale answer for its own.  Over the
// Unix-domain socket and over loopback TCP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/remote/VlnRemoteSession.h"
#include "engine/relations/testsupport/RemotePeer.h"

using namespace RemoteWire;

namespace {

constexpr int32_t kUnavailable = -106;
constexpr int32_t kCommunicationError = -108;

// A fault of the server: what it does with the first request
// (CloseDatabase, 1002, or GetLastError, 1009, when lastError), what that
// request answers, and what the request after it answers.
struct Fault {
  const char* name;
  std::vector<PeerStep> steps;
  bool lastError;
  int32_t first;
  int32_t next;
};

const std::string kOk = Answer(1002) + H(0);

std::vector<Fault> Faults() {
  return {
      {"a proper answer", {{PeerStep::Send, Framed(kOk)}, {PeerStep::Send, Framed(kOk)}}, false, 0, 0},
      {"another request's code", {{PeerStep::Send, Framed(Answer(1003) + H(0))}}, false, kCommunicationError,
       kUnavailable},
      {"a request's head for an answer", {{PeerStep::Send, Framed(Ask(1002) + H(0))}}, false, kCommunicationError,
       kUnavailable},
      {"a text field cut short",
       {{PeerStep::Send, Framed(Answer(1009) + H(0) + H(-12) + I(50) + "kurz")}},
       true,
       kCommunicationError,
       kUnavailable},
      {"a negative text length",
       {{PeerStep::Send, Framed(Answer(1009) + H(0) + H(-12) + I(-1))}},
       true,
       kCommunicationError,
       kUnavailable},
      {"a status cut short", {{PeerStep::Send, Framed(Answer(1002) + "\x01")}}, false, kCommunicationError,
       kUnavailable},
      {"more fields than the answer has", {{PeerStep::Send, Framed(kOk + "zu viel")}}, false, kCommunicationError,
       kUnavailable},
      // The extra bytes wait behind a proper answer: the next request finds
      // them before it is sent.
      {"bytes behind the answer", {{PeerStep::Send, Framed(kOk) + "zu viel"}}, false, 0, kCommunicationError},
      {"the answer twice", {{PeerStep::Send, Framed(kOk) + Framed(kOk)}}, false, 0, kCommunicationError},
      {"garbage with a huge length", {{PeerStep::Send, std::string("\xFF\xFF\xFF\x7Fgarbage", 11)}}, false,
       kCommunicationError, kUnavailable},
      {"garbage within a small length", {{PeerStep::Send, std::string("\x05\x00\x00\x00hallo", 9)}}, false,
       kCommunicationError, kUnavailable},
      {"a length below the head", {{PeerStep::Send, std::string("\x02\x00\x00\x00\x02\x00", 6)}}, false,
       kCommunicationError, kUnavailable},
      {"a close in the middle of the answer",
       {{PeerStep::SendAndClose, std::string("\x10\x00\x00\x00\x02\x00\xEA", 7)}},
       false,
       kUnavailable,
       kUnavailable},
      {"a close in the middle of the length", {{PeerStep::SendAndClose, std::string("\x10\x00", 2)}}, false,
       kUnavailable, kUnavailable},
      {"a close without an answer", {{PeerStep::SendAndClose, ""}}, false, kUnavailable, kUnavailable},
  };
}

class RemoteSessionFaults : public ::testing::TestWithParam<bool> {
 protected:
  RemoteSettingsScope settings_;
};

TEST_P(RemoteSessionFaults, EveryFaultAnswersAStatusAndNothingStaleFollows) {
  for (const Fault& fault : Faults()) {
    SCOPED_TRACE(fault.name);
    ScriptedPeer peer(GetParam(), fault.steps);
    TVlnRemoteSession session("/db", peer.Host());
    ASSERT_EQ(session.Connect(2), 1);
    int16_t code = 0;
    char text[16] = {};
    const int32_t first = fault.lastError ? session.GetLastError(&code, text, 15) : session.CloseDatabase();
    EXPECT_EQ(first, fault.first);
    ASSERT_TRUE(peer.StepDone());
    EXPECT_EQ(session.CloseDatabase(), fault.next);
    // However the connection ended, every later call answers at once.
    if (fault.next != 0) {
      EXPECT_EQ(session.IsSingleFileDatabase(), kUnavailable);
      EXPECT_EQ(session.GetLastError(&code, text, 15), kUnavailable);
    }
    session.Disconnect();
    EXPECT_EQ(peer.Join(), 0);
  }
}

TEST_P(RemoteSessionFaults, ALateAnswerIsNeverTakenForTheNextOne) {
  VlnRemoteSettings().timeoutMs = 100;
  ScriptedPeer peer(GetParam(), {{PeerStep::Silent, Framed(kOk)}});
  TVlnRemoteSession session("/db", peer.Host());
  ASSERT_EQ(session.Connect(2), 1);
  EXPECT_EQ(session.CloseDatabase(), kUnavailable);
  // The answer comes after the time-out; the client has closed its end.
  peer.Go();
  ASSERT_TRUE(peer.StepDone());
  EXPECT_EQ(session.CloseDatabase(), kUnavailable);
  EXPECT_EQ(peer.Join(), 0);
}

TEST_P(RemoteSessionFaults, AnAnswerAboveTheLimitIsRefused) {
  VlnRemoteSettings().maxMessageSize = 1024;
  const std::string big = Answer(1009) + H(0) + H(-1) + T(std::string(2000, 'x'));
  ScriptedPeer peer(GetParam(), {{PeerStep::Send, Framed(big)}});
  TVlnRemoteSession session("/db", peer.Host());
  ASSERT_EQ(session.Connect(2), 1);
  int16_t code = 0;
  char text[16] = {};
  EXPECT_EQ(session.GetLastError(&code, text, 15), kCommunicationError);
  ASSERT_TRUE(peer.StepDone());
  EXPECT_EQ(session.CloseDatabase(), kUnavailable);
  EXPECT_EQ(peer.Join(), 0);
}

TEST_P(RemoteSessionFaults, AServerThatNeverAnswersTheLoginTimesOut) {
  VlnRemoteSettings().timeoutMs = 100;
  ThvStreamListener listener;
  std::string error;
  const bool tcp = GetParam();
  ASSERT_TRUE(tcp ? listener.ListenTcp("127.0.0.1", 0, error) : listener.ListenUnix(settings_.SocketPath(), error));
  // The kernel completes the connect; nobody reads the login.
  TVlnRemoteSession session("/db", tcp ? "127.0.0.1:" + std::to_string(listener.Port()) : std::string("localhost"));
  EXPECT_EQ(session.Connect(1), kUnavailable);
  EXPECT_FALSE(session.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Transports, RemoteSessionFaults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "UnixSocket"; });

}  // namespace
