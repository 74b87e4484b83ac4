#include "platform/hvStreamSocket.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kLongWaitMs = 60000;

// Two connected ends of a Unix-domain stream.
struct Pair {
  ThvStreamSocket a;
  ThvStreamSocket b;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    a = ThvStreamSocket(fds[0]);
    b = ThvStreamSocket(fds[1]);
  }
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(StreamSocket, ReceiveCollectsPiecesSentByAnotherProcess) {
  Pair pair;
  const std::vector<uint8_t> expected = Pattern(1000);
  // The child writes the bytes one at a time with a handshake in between,
  // so the reader's first receive can only see part of them.
  ThvChildProcess child([&](ThvChildProcess& self) {
    pair.a.Close();
    for (size_t i = 0; i < expected.size(); i += 100) {
      if (pair.b.SendAll(expected.data() + i, 100, kLongWaitMs) != ThvSocketResult::Ok) return 1;
      if (self.Receive() != 'n') return 2;
    }
    return 0;
  });
  pair.b.Close();
  std::vector<uint8_t> got(expected.size());
  std::thread nudger([&] {
    for (size_t i = 0; i < expected.size(); i += 100) child.Send('n');
  });
  EXPECT_EQ(pair.a.ReceiveExactly(got.data(), got.size(), kLongWaitMs), ThvSocketResult::Ok);
  nudger.join();
  EXPECT_EQ(got, expected);
  EXPECT_EQ(child.Join(), 0);
}

TEST(StreamSocket, SendAllContinuesPastTheSocketBuffer) {
  Pair pair;
  const std::vector<uint8_t> expected = Pattern(4 << 20);  // far beyond the kernel's buffer
  std::vector<uint8_t> got(expected.size());
  std::thread reader([&] {
    EXPECT_EQ(pair.b.ReceiveExactly(got.data(), got.size(), kLongWaitMs), ThvSocketResult::Ok);
  });
  EXPECT_EQ(pair.a.SendAll(expected.data(), expected.size(), kLongWaitMs), ThvSocketResult::Ok);
  reader.join();
  EXPECT_EQ(got, expected);
}

TEST(StreamSocket, ReceiveReportsTimeOutAndClosedPeer) {
  Pair pair;
  uint8_t byte = 0;
  EXPECT_EQ(pair.a.ReceiveExactly(&byte, 1, 20), ThvSocketResult::TimedOut);
  // A part of the count, then the end: closed, not a short success.
  const uint8_t two[2] = {1, 2};
  ASSERT_EQ(pair.b.SendAll(two, 2, kLongWaitMs), ThvSocketResult::Ok);
  pair.b.Close();
  uint8_t three[3];
  EXPECT_EQ(pair.a.ReceiveExactly(three, 3, kLongWaitMs), ThvSocketResult::Closed);
  // Nothing to receive on a closed socket.
  pair.a.Close();
  EXPECT_EQ(pair.a.ReceiveExactly(&byte, 1, 20), ThvSocketResult::Failed);
  EXPECT_EQ(pair.a.SendAll(&byte, 1, 20), ThvSocketResult::Failed);
}

TEST(StreamSocket, PendingInputTellsBytesFromTheEnd) {
  Pair pair;
  EXPECT_EQ(pair.a.PendingInput(), ThvPendingInput::None);
  const uint8_t byte = 5;
  ASSERT_EQ(pair.b.SendAll(&byte, 1, kLongWaitMs), ThvSocketResult::Ok);
  EXPECT_EQ(pair.a.PendingInput(), ThvPendingInput::Bytes);
  uint8_t got = 0;
  ASSERT_EQ(pair.a.ReceiveExactly(&got, 1, kLongWaitMs), ThvSocketResult::Ok);
  EXPECT_EQ(got, 5);  // peeking took nothing away
  pair.b.Close();
  EXPECT_EQ(pair.a.PendingInput(), ThvPendingInput::Closed);
}

TEST(StreamSocket, SendingToAGonePeerFailsWithoutSigpipe) {
  // SIGPIPE at its default would end the process: run it in a child so a
  // failure shows as a crash of the child rather than of the suite.
  const int rc = hvRunInChild([] {
    ::signal(SIGPIPE, SIG_DFL);
    Pair pair;
    pair.b.Close();
    const std::vector<uint8_t> bytes = Pattern(100000);
    return pair.a.SendAll(bytes.data(), bytes.size(), kLongWaitMs) == ThvSocketResult::Closed ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

std::atomic<int> signalsSeen{0};
void CountSignal(int) { signalsSeen.fetch_add(1); }

// SIGUSR1 counted in signalsSeen while it lives.  No SA_RESTART: a wait the
// signal lands in ends with EINTR instead of going on inside the kernel.
class CountedSignals {
 public:
  CountedSignals() {
    signalsSeen = 0;
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(SIGUSR1, &action, &before_) == 0;
  }
  ~CountedSignals() {
    if (installed_) ::sigaction(SIGUSR1, &before_, nullptr);
  }
  bool Installed() const { return installed_; }

 private:
  bool installed_ = false;
  struct sigaction before_ {};
};

// Polls until the condition holds, at most kLongWaitMs.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether a thread of this process sleeps in an interruptible wait.
bool Asleep(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
}

// Sends SIGUSR1 to the thread until its handler has run once more.  One not
// seen within a tenth of a second is sent again: the thread checker's runtime
// drops a signal that arrives while it sets up the thread's own signal state.
bool Interrupt(std::thread& thread) {
  const int before = signalsSeen.load();
  for (int attempt = 0; attempt < kLongWaitMs / 100; ++attempt) {
    ::pthread_kill(thread.native_handle(), SIGUSR1);
    for (int i = 0; i < 100; ++i) {
      if (signalsSeen.load() > before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return false;
}

TEST(StreamSocket, InterruptedWaitsAreResumed) {
  CountedSignals signals;
  ASSERT_TRUE(signals.Installed());
  Pair pair;
  uint8_t got[4] = {};
  std::atomic<pid_t> readerId{0};
  std::atomic<bool> ended{false};
  ThvSocketResult result = ThvSocketResult::Failed;
  std::thread reader([&] {
    readerId = ::gettid();
    result = pair.a.ReceiveExactly(got, 4, kLongWaitMs);
    ended = true;
  });
  // Each signal lands while the reader sleeps in its wait; a wait that an
  // interruption ended early stops the rounds at once.
  bool interrupted = true;
  for (int round = 0; round < 5 && interrupted; ++round) {
    interrupted = Eventually([&] { return ended || (readerId != 0 && Asleep(readerId)); }) && !ended &&
                  Interrupt(reader);
  }
  EXPECT_TRUE(interrupted) << signalsSeen.load() << " signals seen";
  const uint8_t sent[4] = {9, 8, 7, 6};
  EXPECT_EQ(pair.b.SendAll(sent, 4, kLongWaitMs), ThvSocketResult::Ok);
  reader.join();
  EXPECT_EQ(result, ThvSocketResult::Ok);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(sent, sent + 4));
}

TEST(StreamSocket, ASteadyStreamOfSignalsDoesNotProlongAWait) {
  CountedSignals signals;
  ASSERT_TRUE(signals.Installed());
  Pair pair;
  std::atomic<bool> ended{false};
  ThvSocketResult result = ThvSocketResult::Ok;
  std::thread reader([&] {
    uint8_t byte = 0;
    result = pair.a.ReceiveExactly(&byte, 1, 100);
    ended = true;
  });
  // A millisecond or more between signals, so the stream lasts at least 200
  // times the wait's time-out: a wait that began afresh after each signal
  // would outlast it.
  constexpr int kStream = 20000;
  int sent = 0;
  for (; !ended && sent < kStream; ++sent) {
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader.join();
  EXPECT_EQ(result, ThvSocketResult::TimedOut);
  EXPECT_LT(sent, kStream);
  EXPECT_GT(signalsSeen.load(), 0);
}

// A listener of the kind given, its client connected, one message each way.
void Exchange(ThvStreamListener& listener, const std::function<bool(ThvStreamSocket&, std::string&)>& connect) {
  ThvStreamSocket client;
  std::string error;
  ASSERT_TRUE(connect(client, error)) << error;
  ThvStreamSocket server = listener.Accept(kLongWaitMs);
  ASSERT_TRUE(server.IsOpen());
  const uint8_t ask[3] = {1, 2, 3};
  ASSERT_EQ(client.SendAll(ask, 3, kLongWaitMs), ThvSocketResult::Ok);
  uint8_t got[3] = {};
  ASSERT_EQ(server.ReceiveExactly(got, 3, kLongWaitMs), ThvSocketResult::Ok);
  EXPECT_EQ(got[2], 3);
  ASSERT_EQ(server.SendAll(ask, 2, kLongWaitMs), ThvSocketResult::Ok);
  EXPECT_EQ(client.ReceiveExactly(got, 2, kLongWaitMs), ThvSocketResult::Ok);
}

TEST(StreamSocket, UnixListenerAcceptsItsOwnerOnly) {
  TempDir dir;
  const std::string path = dir.File("VorlaneDBServer");
  ThvStreamListener listener;
  std::string error;
  ASSERT_TRUE(listener.ListenUnix(path, error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0077, 0u);
  Exchange(listener, [&](ThvStreamSocket& s, std::string& e) { return s.ConnectUnix(path, kLongWaitMs, e); });
  listener.Close();
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(StreamSocket, UnixListenerNeverReplacesAnOrdinaryFile) {
  TempDir dir;
  const std::string path = dir.File("VorlaneDBServer");
  hvTestWriteFile(path, "data");
  ThvStreamListener listener;
  std::string error;
  EXPECT_FALSE(listener.ListenUnix(path, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(hvTestReadFile(path), "data");
}

TEST(StreamSocket, TcpOnLoopback) {
  ThvStreamListener listener;
  std::string error;
  ASSERT_TRUE(listener.ListenTcp("127.0.0.1", 0, error)) << error;
  ASSERT_NE(listener.Port(), 0);
  Exchange(listener,
           [&](ThvStreamSocket& s, std::string& e) { return s.ConnectTcp("localhost", listener.Port(), kLongWaitMs, e); });
}

TEST(StreamSocket, ConnectFailuresCarryTheSystemMessage) {
  TempDir dir;
  ThvStreamSocket socket;
  std::string error;
  EXPECT_FALSE(socket.ConnectUnix(dir.File("nobody"), kLongWaitMs, error));
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(socket.ConnectUnix(std::string(200, 'x'), kLongWaitMs, error));
  EXPECT_FALSE(error.empty());
  // A port nobody listens on: take one from a listener and close it.
  ThvStreamListener listener;
  ASSERT_TRUE(listener.ListenTcp("127.0.0.1", 0, error));
  const uint16_t port = listener.Port();
  listener.Close();
  error.clear();
  EXPECT_FALSE(socket.ConnectTcp("127.0.0.1", port, kLongWaitMs, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(socket.ConnectTcp("no-such-host.invalid", 1, kLongWaitMs, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
