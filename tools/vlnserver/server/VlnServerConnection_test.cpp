// The server program as a real process on its socket: bad input closes or
// answers only the offending connection within the time-outs, the limits
// hold, clients in processes of their own share tables without losing
// rows or locks, a killed client's locks are released, a killed worker is
// reported as -106, and SIGTERM ends every session.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/RemotePeer.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/testsupport/SourceTree.h"
#include "platform/testsupport/hvTestProcess.h"
#include "tools/vlnserver/server/testsupport/ServerProcess.h"

using namespace RemoteWire;

namespace {

int Knob(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

ThvStreamSocket Connect(const ServerProcess& server) {
  ThvStreamSocket socket;
  std::string error;
  EXPECT_TRUE(socket.ConnectUnix(server.SocketPath(), 5000, error)) << error;
  return socket;
}

std::string Exchange(ThvStreamSocket& socket, const std::string& message, int timeoutMs = 10000) {
  if (!SendRaw(socket, Framed(message))) return "send failed";
  return ReadMessage(socket, timeoutMs);
}

// The server has closed this connection (waited for, at most the time).
bool ClosedByServer(ThvStreamSocket& socket, int timeoutMs = 10000) {
  char byte = 0;
  return socket.ReceiveExactly(&byte, 1, timeoutMs) == ThvSocketResult::Closed;
}

class ServerConnectionTest : public ::testing::Test {
 protected:
  void TearDown() override { VlnRemoteSettings() = saved_; }

  // A logged-in raw connection with a database made under the roots.
  ThvStreamSocket LoggedIn(const ServerProcess& server, const std::string& name = "db") {
    ThvStreamSocket socket = Connect(server);
    const std::string db = server.Roots() + "/" + name;
    EXPECT_EQ(Exchange(socket, Ask(1) + T(db)), Answer(1) + W(1));
    return socket;
  }

  TVlnRemoteSettings saved_ = VlnRemoteSettings();
};

TEST_F(ServerConnectionTest, BadInputEndsOnlyItsOwnConnection) {
  ServerProcess server({{"VLN_SERVER_MAX_MESSAGE", "4096"}, {"VLN_SERVER_TIMEOUT_MS", "300"}});
  ASSERT_TRUE(server.Ready());
  ThvStreamSocket bystander = LoggedIn(server);

  // An unknown code is answered and the connection stays.
  {
    ThvStreamSocket socket = LoggedIn(server, "a");
    EXPECT_EQ(Exchange(socket, Ask(4711) + I(1)), Answer(4711) + H(-107));
    EXPECT_EQ(Exchange(socket, Ask(1022) + W(1) + T("x.dat")).substr(0, 4), Answer(1022));
  }
  const std::vector<std::string> closing = {
      std::string(12, '\xFF'),                                   // garbage: a length far above the cap
      I(5000) + std::string(100, 'x'),                           // a length above the cap
      Framed("\x07\x00\x01\x00"),                                // not a request
      Framed(Ask(1022) + W(1) + I(0x7FFFFFFF) + "abc"),          // a T claiming 2^31 bytes
      Framed(Ask(3088) + W(1) + I(0x7FFFFFFF) + I(0x7FFFFFFF)),  // a record claiming as much
      I(100) + Ask(1004),                                        // a truncated frame, then silence
      std::string("\x10\x00", 2),                                // half a length, then silence
  };
  for (const std::string& bytes : closing) {
    ThvStreamSocket socket = LoggedIn(server, "b");
    ASSERT_TRUE(SendRaw(socket, bytes));
    EXPECT_TRUE(ClosedByServer(socket)) << bytes.size();
  }
  // A peer sending one byte at a time, slower than the time-out allows.
  {
    ThvStreamSocket socket = LoggedIn(server, "c");
    const std::string frame = Framed(Ask(1004) + W(1));
    ASSERT_TRUE(SendRaw(socket, frame.substr(0, 1)));
    char byte = 0;
    // Nothing comes back while the message is incomplete ...
    EXPECT_EQ(socket.ReceiveExactly(&byte, 1, 100), ThvSocketResult::TimedOut);
    // ... and the server gives up once the time-out has passed.
    EXPECT_TRUE(ClosedByServer(socket));
  }
  // The other client noticed nothing.
  EXPECT_EQ(Exchange(bystander, Ask(1022) + W(1) + T("x.dat")).substr(0, 4), Answer(1022));
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerConnectionTest, LimitsOfClientsAndIdleTime) {
  ServerProcess server({{"VLN_SERVER_MAX_CLIENTS", "1"}, {"VLN_SERVER_IDLE_MS", "300"}});
  ASSERT_TRUE(server.Ready());
  ThvStreamSocket first = LoggedIn(server);
  ThvStreamSocket second = Connect(server);
  EXPECT_TRUE(ClosedByServer(second));
  // The first idles out, which makes room.
  EXPECT_TRUE(ClosedByServer(first));
  // The server counts the first worker until it has reaped it, which on a
  // busy machine can take longer than any fixed number of quick refusals.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !server.Workers().empty() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::yield();
  ThvStreamSocket third;
  for (int attempt = 0; attempt < 200; ++attempt) {
    third = Connect(server);
    if (Exchange(third, Ask(1) + T(server.Roots() + "/db"), 2000) == Answer(1) + W(1)) break;
    third.Close();
  }
  EXPECT_TRUE(third.IsOpen());
}

TEST_F(ServerConnectionTest, TcpIsOffUntilConfiguredAndThenOnLoopback) {
  {
    ServerProcess server;
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(server.Port(), 0);
  }
  ServerProcess server({{"VLN_SERVER_TCP", "1"}, {"VLN_SERVER_PORT", "0"}});
  ASSERT_TRUE(server.Ready());
  ASSERT_GT(server.Port(), 0);
  ThvStreamSocket socket;
  std::string error;
  ASSERT_TRUE(socket.ConnectTcp("127.0.0.1", server.Port(), 5000, error)) << error;
  EXPECT_EQ(Exchange(socket, Ask(1) + T(server.Roots() + "/db")), Answer(1) + W(1));
}

TEST_F(ServerConnectionTest, TheSocketFolderIsTheOwnersAlone) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  struct stat info {};
  ASSERT_EQ(::stat(server.Folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(server.SocketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

// A peer of another user that reaches the socket through the file system
// (a member of the configured group by a supplementary group) but whose
// credentials name neither the server's user nor the group is refused
// before any worker starts: its login gets no answer and no session.  The
// same user with the group as its primary group is served, so the refusal
// is the credential check's and not the file system's.  Becoming another
// user needs root.
TEST_F(ServerConnectionTest, APeerWhoseCredentialsAreRefusedGetsNoSession) {
  if (::geteuid() != 0) GTEST_SKIP() << "a peer of another user needs root to set up";
  constexpr uid_t kOtherUser = 65534;
  constexpr gid_t kOtherGroup = 65533;
  const struct group* allowed = ::getgrgid(65534);
  if (allowed == nullptr) GTEST_SKIP() << "no group 65534";
  const gid_t allowedGroup = allowed->gr_gid;
  ServerProcess server({{"VLN_SERVER_GROUP", allowed->gr_name}});
  ASSERT_TRUE(server.Ready());
  const std::string login = Framed(Ask(1) + T(server.Roots() + "/db"));
  // 0 served, 1 refused (closed without an answer), else the step that
  // failed.
  auto peer = [&](gid_t primary) {
    return hvRunInChild(
        [&]() -> int {
          const gid_t groups[] = {allowedGroup};
          if (::setgroups(1, groups) != 0 || ::setgid(primary) != 0 || ::setuid(kOtherUser) != 0) return 10;
          ThvStreamSocket socket;
          std::string error;
          if (!socket.ConnectUnix(server.SocketPath(), 5000, error)) return 11;
          SendRaw(socket, login);
          const std::string answer = ReadMessage(socket, 10000);
          if (answer == Answer(1) + W(1)) return 0;
          char byte = 0;
          return answer.empty() && socket.ReceiveExactly(&byte, 1, 10000) == ThvSocketResult::Closed ? 1 : 12;
        },
        60000);
  };
  EXPECT_EQ(peer(kOtherGroup), 1);
  EXPECT_TRUE(server.Workers().empty()) << "no worker, so no session, for the refused peer";
  EXPECT_EQ(peer(allowedGroup), 0);
  // The server goes on serving its own user.
  ThvStreamSocket own = LoggedIn(server);
  EXPECT_TRUE(own.IsOpen());
  EXPECT_EQ(server.Stop(), 0);
}

// The many-client cases run their clients in processes of their own: this
// process starts no engine before it forks.
class ServerClientsTest : public ServerConnectionTest {
 protected:
  // A remote session on the server's database with the table People (Id,
  // Name), made when missing; its relation.
  static int32_t Open(const ServerProcess& server, int32_t& session) {
    VlnStartEngineInterface();
    VlnRemoteSettings().serverFolder = server.Folder();
    const std::string path = server.Roots() + "/shared";
    session = VlnCreateSession((path + "@localhost").c_str());
    if (session <= 0) return session;
    VlnCreateDatabase(session, 0, path.c_str(), 0, 1, nullptr);
    if (VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return -1;
    const std::vector<uint8_t> header = HeaderRecord("People");
    const std::vector<uint8_t> columns = ColumnRecords({{"Id", 16}, {"Name", 1, 20}});
    VlnCreateTable(session, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr);
    return VlnOpenTable(session, Wide("People").data(), nullptr, 15, 0, 0);
  }

  // A record of People, laid out by a local table of the same definition.
  static std::vector<uint8_t> Record(const std::string& folder, int32_t id) {
    static int32_t templateRelation = 0;
    static int32_t templateSession = 0;
    if (templateRelation == 0) {
      templateSession = VlnCreateSession(folder.c_str());
      VlnCreateDatabase(templateSession, 0, folder.c_str(), 0, 1, nullptr);
      VlnConnectDatabase(templateSession, folder.c_str(), nullptr, nullptr, 0, 0);
      const std::vector<uint8_t> header = HeaderRecord("People");
      const std::vector<uint8_t> columns = ColumnRecords({{"Id", 16}, {"Name", 1, 20}});
      VlnCreateTable(templateSession, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr);
      templateRelation = VlnOpenTable(templateSession, Wide("People").data(), nullptr, 15, 0, 0);
    }
    auto* table =
        dynamic_cast<TVlnTable*>(VlnApi::LocalSession(templateSession)->GetRelation(templateRelation & 0xFF));
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    table->PutIntegerOf(record.data(), 1, id, false);
    table->PutStringOf(record.data(), 2, "P" + std::to_string(id), false);
    return record;
  }

  TempDir temp;
};

TEST_F(ServerClientsTest, ConcurrentAppendsKeepEveryRowOnce) {
  const int clients = Knob("VLN_SERVER_CLIENTS", 8);
  const int rows = Knob("VLN_SERVER_ROWS", 25);
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  {
    // The table made once, before the clients race.
    ThvChildProcess maker([&](ThvChildProcess&) { int32_t s = 0; return Open(server, s) > 0 ? 0 : 1; });
    ASSERT_EQ(maker.Join(60000), 0);
  }
  std::vector<std::unique_ptr<ThvChildProcess>> children;
  for (int c = 0; c < clients; ++c) {
    children.push_back(std::make_unique<ThvChildProcess>([&, c](ThvChildProcess&) {
      int32_t session = 0;
      const int32_t relation = Open(server, session);
      if (relation <= 0) return 1;
      const int32_t cursor = VlnOpenCursor(relation, "c");
      for (int r = 0; r < rows; ++r) {
        const std::vector<uint8_t> record = Record(temp.File("t" + std::to_string(c)), c * 100000 + r);
        // A row refused for a busy table is tried again: none may be lost.
        for (int attempt = 0;; ++attempt) {
          if (VlnAppendRecord(cursor) == 0 &&
              VlnSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0 &&
              VlnPostInsert(cursor) == 0)
            break;
          VlnCancelInsert(cursor);
          if (attempt > 1000) return 2;
        }
      }
      VlnFreeSession(session);
      return 0;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->Join(120000), 0);

  ThvChildProcess checker([&](ThvChildProcess&) {
    int32_t session = 0;
    const int32_t relation = Open(server, session);
    const int32_t cursor = VlnOpenCursor(relation, "check");
    const int32_t count = VlnGetRecordCount(cursor);
    if (count != clients * rows) return 3;
    std::set<std::string> seen;
    const int32_t size = VlnGetRecordSize(cursor);
    VlnFirstRecord(cursor);
    for (int32_t i = 0; i < count; ++i, VlnMoveBy(cursor, 1)) {
      std::vector<uint8_t> record(static_cast<size_t>(size), 0);
      if (VlnGetRecord(cursor, record.data(), size) != 0) return 4;
      if (!seen.insert(std::string(record.begin(), record.end())).second) return 5;
    }
    for (int c = 0; c < clients; ++c)
      for (int r = 0; r < rows; ++r)
        if (seen.count([&] {
              const std::vector<uint8_t> want = Record(temp.File("check"), c * 100000 + r);
              return std::string(want.begin(), want.end());
            }()) != 1)
          return 6;
    return 0;
  });
  EXPECT_EQ(checker.Join(120000), 0);
}

TEST_F(ServerClientsTest, ASecondEditorIsRefusedAndAKilledEditorsLockIsReleased) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  // The first editor holds record 1 until it is killed.
  ThvChildProcess first([&](ThvChildProcess& self) {
    int32_t session = 0;
    const int32_t relation = Open(server, session);
    const int32_t cursor = VlnOpenCursor(relation, "a");
    const std::vector<uint8_t> record = Record(temp.File("t1"), 1);
    if (VlnAppendRecord(cursor) != 0 || VlnSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) != 0 ||
        VlnPostInsert(cursor) != 0)
      return 1;
    VlnFirstRecord(cursor);
    if (VlnEditRecord(cursor) != 0) return 2;
    self.Send('e');
    self.Receive();  // never answered: killed while editing
    return 0;
  });
  ASSERT_EQ(first.Receive(), 'e');

  ThvChildProcess second([&](ThvChildProcess& self) {
    int32_t session = 0;
    const int32_t relation = Open(server, session);
    const int32_t cursor = VlnOpenCursor(relation, "b");
    VlnFirstRecord(cursor);
    self.Send(static_cast<char>(-VlnEditRecord(cursor)));
    if (self.Receive() != 'k') return 1;
    // The killed client's worker has let go of the record.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      VlnRefreshCursor(cursor, 0);
      VlnFirstRecord(cursor);
      const int32_t status = VlnEditRecord(cursor);
      if (status == 0) {
        const std::vector<uint8_t> record = Record(temp.File("t2"), 2);
        VlnSetRecord(cursor, record.data(), static_cast<int32_t>(record.size()));
        return VlnPostEdit(cursor) == 0 ? 0 : 3;
      }
      if (status != kVlnStatusTableBusy) return 4;
    }
    return 5;
  });
  EXPECT_EQ(second.Receive(), static_cast<char>(-kVlnStatusTableBusy));
  first.Kill();
  second.Send('k');
  EXPECT_EQ(second.Join(120000), 0);
}

TEST_F(ServerClientsTest, ALocalProcessAndARemoteClientSeeEachOthersLocks) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  const std::string path = server.Roots() + "/shared";
  // The remote client makes the table, adds a record and edits it.
  ThvChildProcess remote([&](ThvChildProcess& self) {
    int32_t session = 0;
    const int32_t relation = Open(server, session);
    const int32_t cursor = VlnOpenCursor(relation, "r");
    const std::vector<uint8_t> record = Record(temp.File("t1"), 1);
    if (VlnAppendRecord(cursor) != 0 || VlnSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) != 0 ||
        VlnPostInsert(cursor) != 0)
      return 1;
    VlnFirstRecord(cursor);
    if (VlnEditRecord(cursor) != 0) return 2;
    self.Send('e');
    if (self.Receive() != 'p') return 3;
    const std::vector<uint8_t> changed = Record(temp.File("t1"), 7);
    VlnSetRecord(cursor, changed.data(), static_cast<int32_t>(changed.size()));
    if (VlnPostEdit(cursor) != 0) return 4;
    self.Send('d');
    // Now the local process holds the record.
    if (self.Receive() != 'l') return 5;
    VlnRefreshCursor(cursor, 0);
    VlnFirstRecord(cursor);
    self.Send(static_cast<char>(-VlnEditRecord(cursor)));
    return 0;
  });
  ASSERT_EQ(remote.Receive(), 'e');
  // A local process on the same database files.
  ThvChildProcess local([&](ThvChildProcess& self) {
    VlnStartEngineInterface();
    const int32_t session = VlnCreateSession(path.c_str());
    if (VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 1;
    const int32_t relation = VlnOpenTable(session, Wide("People").data(), nullptr, 15, 0, 0);
    const int32_t cursor = VlnOpenCursor(relation, "l");
    VlnFirstRecord(cursor);
    self.Send(static_cast<char>(-VlnEditRecord(cursor)));
    if (self.Receive() != 'a') return 2;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      VlnRefreshCursor(cursor, 0);
      VlnFirstRecord(cursor);
      if (VlnEditRecord(cursor) == 0) break;
    }
    const int32_t size = VlnGetRecordSize(cursor);
    std::vector<uint8_t> seen(static_cast<size_t>(size), 0);
    VlnGetRecord(cursor, seen.data(), size);
    const std::vector<uint8_t> want = Record(temp.File("t2"), 7);
    self.Send(seen == want ? 's' : 'x');  // the remote change is there
    self.Receive();
    return 0;
  });
  EXPECT_EQ(local.Receive(), static_cast<char>(-kVlnStatusTableBusy));
  remote.Send('p');
  EXPECT_EQ(remote.Receive(), 'd');
  local.Send('a');
  EXPECT_EQ(local.Receive(), 's');
  remote.Send('l');
  EXPECT_EQ(remote.Receive(), static_cast<char>(-kVlnStatusTableBusy));
  EXPECT_EQ(remote.Join(60000), 0);
  local.Send('q');
  EXPECT_EQ(local.Join(60000), 0);
}

TEST_F(ServerClientsTest, AKilledWorkersClientGetsServerUnavailable) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  ThvChildProcess client([&](ThvChildProcess& self) {
    int32_t session = 0;
    const int32_t relation = Open(server, session);
    if (relation <= 0) return 1;
    self.Send('o');
    if (self.Receive() != 'k') return 2;
    const int32_t first = VlnGetTableRecordCount(relation);
    const int32_t later = VlnGetTableRecordCount(relation);
    return first == kVlnStatusServerUnavailable && later == kVlnStatusServerUnavailable ? 0 : 3;
  });
  ASSERT_EQ(client.Receive(), 'o');
  const std::vector<pid_t> workers = server.Workers();
  ASSERT_EQ(workers.size(), 1u);
  ::kill(workers[0], SIGKILL);
  client.Send('k');
  EXPECT_EQ(client.Join(60000), 0);
  EXPECT_EQ(server.Stop(), 0);
  // The database opens again, its table whole.
  ThvChildProcess reopen([&](ThvChildProcess&) {
    VlnStartEngineInterface();
    const std::string path = server.Roots() + "/shared";
    const int32_t session = VlnCreateSession(path.c_str());
    if (VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 1;
    const int32_t relation = VlnOpenTable(session, Wide("People").data(), nullptr, 15, 0, 0);
    return relation > 0 && VlnGetTableRecordCount(relation) == 0 ? 0 : 2;
  });
  EXPECT_EQ(reopen.Join(60000), 0);
}

TEST_F(ServerClientsTest, SigtermEndsEverySessionCleanly) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  ThvStreamSocket a = LoggedIn(server);
  ThvStreamSocket b = LoggedIn(server, "other");
  ASSERT_EQ(server.Workers().size(), 2u);
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(ClosedByServer(a));
  EXPECT_TRUE(ClosedByServer(b));
  struct stat info {};
  EXPECT_NE(::stat(server.SocketPath().c_str(), &info), 0);
}

}  // namespace

namespace {

// A client written in Python from the request table alone logs in and runs
// a handful of requests, checking the server's bytes.
TEST(ServerPythonPeer, AnIndependentClientGetsTheTablesBytes) {
  SKIP_WITHOUT_PYTHON(python, "socket, struct");
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  TempDir temp;
  std::string output;
  const int status = RunPythonScript(
      python, temp.File("peer.py"), ReadTestFile(SourcePath("tools/vlnserver/server/testdata/python_peer.py").string()),
      {server.SocketPath(), server.Roots() + "/py"}, output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
