// The worker's request handling in this process, fed hand-written request
// bytes: login paths checked against the roots, the protocol's refusals,
// the blob transfer rules, and a disconnect that frees the session.
#include "tools/vlnserver/server/VlnServerWorker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/api/VlnEngineApi.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/testsupport/RemotePeer.h"
#include "foundation/testsupport/TempDir.h"

using namespace RemoteWire;

namespace {

class ServerWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(temp.File("roots").c_str(), 0700);
    ::mkdir(temp.File("roots/a").c_str(), 0700);
    ::mkdir(temp.File("outside").c_str(), 0700);
    worker = std::make_unique<TVlnServerWorker>(TVlnServerRoots({temp.File("roots")}), limits);
  }
  void TearDown() override {
    worker.reset();
    VlnEndEngineInterface();
  }

  // The answer to one message; "closed" when the worker gives up on the
  // connection.
  std::string Send(const std::string& message) {
    ThvMemoryStream request, answer;
    request.Write(message.data(), static_cast<int32_t>(message.size()));
    if (!worker->Answer(request, answer)) return "closed";
    return std::string(reinterpret_cast<const char*>(answer.Memory()), static_cast<size_t>(answer.GetSize()));
  }

  std::string Login(const std::string& path) { return Send(Ask(1) + T(path)); }

  // Logged in, a database with one table of a blob column, a cursor on a
  // record being inserted: the cursor.
  uint16_t InsertingCursor() {
    const std::string db = temp.File("roots/db");
    EXPECT_EQ(Login(db), Answer(1) + W(1));
    EXPECT_EQ(Send(Ask(1000) + W(1) + W(0) + T(db) + H(0) + H(1) + U(u"")), Answer(1000) + H(0));
    EXPECT_EQ(Send(Ask(1001) + W(1) + T(db) + U(u"") + U(u"") + H(0)), Answer(1001) + H(0));
    const std::vector<uint8_t> header = HeaderRecord("Bilder");
    const std::vector<uint8_t> columns = ColumnRecords({{"Bild", 11}});
    const std::string message = Ask(1031) + W(1) + B(std::string(header.begin(), header.end())) + U(u"") + W(1) +
                                B(std::string(columns.begin(), columns.end())) + W(0) + W(0) + W(0);
    EXPECT_EQ(Send(message), Answer(1031) + H(0));
    const std::string opened = Send(Ask(1011) + W(1) + U(u"Bilder") + U(u"") + H(15) + W(0) + W(0));
    EXPECT_EQ(opened.substr(0, 4), Answer(1011));
    const uint16_t relation = static_cast<uint8_t>(opened[4]) | (static_cast<uint8_t>(opened[5]) << 8);
    const std::string cursor = Send(Ask(3000) + W(relation) + T("c"));
    const uint16_t handle = static_cast<uint8_t>(cursor[4]) | (static_cast<uint8_t>(cursor[5]) << 8);
    EXPECT_EQ(Send(Ask(3002) + W(handle)), Answer(3002) + H(0));
    return handle;
  }

  TempDir temp;
  TVlnServerLimits limits{1000};
  std::unique_ptr<TVlnServerWorker> worker;
};

TEST_F(ServerWorkerTest, LoginOpensOnlyPathsUnderTheRoots) {
  ASSERT_EQ(::symlink(temp.File("outside").c_str(), temp.File("roots/out").c_str()), 0);
  ASSERT_EQ(::symlink(temp.File("nowhere").c_str(), temp.File("roots/dangling").c_str()), 0);
  for (const std::string& path : {temp.File("roots/../outside"), temp.File("outside"), std::string("/etc"),
                                  temp.File("roots/out"), temp.File("roots/out/new"), temp.File("roots/dangling/x"),
                                  temp.File("roots/a/..") , std::string("../outside"), std::string(""),
                                  temp.File("roots/a\\..\\..\\outside"),
                                  temp.File("roots/a") + "@localhost"}) {
    EXPECT_EQ(Login(path), Answer(1) + H(-58)) << path;
    EXPECT_EQ(worker->Session(), 0) << path;
  }
  EXPECT_EQ(Login(temp.File("roots/a/new/db")), Answer(1) + W(1));
}

TEST_F(ServerWorkerTest, DatabasePathsOfLaterRequestsAreCheckedToo) {
  ASSERT_EQ(Login(temp.File("roots/a")), Answer(1) + W(1));
  EXPECT_EQ(Send(Ask(1000) + W(1) + W(0) + T(temp.File("outside/db")) + H(0) + H(1) + U(u"")), Answer(1000) + H(-58));
  EXPECT_EQ(Send(Ask(1001) + W(1) + T(temp.File("roots/../outside")) + U(u"") + U(u"") + H(0)),
            Answer(1001) + H(-58));
  struct stat info {};
  EXPECT_NE(::stat(temp.File("outside/db").c_str(), &info), 0);
}

// A table name becomes a path beside the database, or the path it names:
// one that leads out of the roots (by "..", as an absolute path, or through
// a link) is refused like a table that cannot be opened, created, renamed
// or deleted, and the files outside stay as they are.
TEST_F(ServerWorkerTest, TableNamesThatLeadOutOfTheRootsAreRefused) {
  // A table outside the roots, made by a session of its own.
  const std::string victimDb = temp.File("outside/victim");
  const int32_t owner = VlnCreateSession(victimDb.c_str());
  ASSERT_GT(owner, 0);
  ASSERT_EQ(VlnCreateDatabase(owner, 0, victimDb.c_str(), 0, 1, nullptr), 0);
  ASSERT_EQ(VlnConnectDatabase(owner, victimDb.c_str(), nullptr, nullptr, 0, 0), 0);
  const std::vector<uint8_t> victimHeader = HeaderRecord("Victim");
  const std::vector<uint8_t> columns = ColumnRecords({{"A", 16}});
  ASSERT_EQ(VlnCreateTable(owner, victimHeader.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
            0);
  ASSERT_EQ(VlnFreeSession(owner), 0);
  const std::string victim = victimDb + "/Victim";
  struct stat info {};
  ASSERT_EQ(::stat((victim + ".dat").c_str(), &info), 0);

  const std::string db = temp.File("roots/db");
  ASSERT_EQ(Login(db).substr(0, 4), Answer(1));
  ASSERT_EQ(Send(Ask(1000) + W(1) + W(0) + T(db) + H(0) + H(1) + U(u"")), Answer(1000) + H(0));
  ASSERT_EQ(Send(Ask(1001) + W(1) + T(db) + U(u"") + U(u"") + H(0)), Answer(1001) + H(0));
  ASSERT_EQ(::symlink((victim + ".dat").c_str(), (db + "/Linked.dat").c_str()), 0);
  auto wide = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
  auto create = [&](const std::string& name) {
    const std::vector<uint8_t> header = HeaderRecord(name);
    return Send(Ask(1031) + W(1) + B(std::string(header.begin(), header.end())) + U(u"") + W(1) +
                B(std::string(columns.begin(), columns.end())) + W(0) + W(0) + W(0));
  };
  auto open = [&](const std::string& name) {
    return Send(Ask(1011) + W(1) + U(wide(name)) + U(u"") + H(15) + W(0) + W(0));
  };
  const std::string outside[] = {"../../outside/victim/Victim", "..\\..\\outside\\victim\\Victim", victim,
                                 "Linked"};
  for (const std::string& name : outside) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name), Answer(1011) + H(kVlnStatusCannotOpenTable));
    EXPECT_EQ(Send(Ask(1022) + W(1) + T(name + ".dat")), Answer(1022) + H(0));
    EXPECT_EQ(Send(Ask(1012) + W(1) + U(wide(name)) + U(u"Taken") + U(u"")), Answer(1012) + H(kVlnStatusEngineFailure));
    EXPECT_EQ(Send(Ask(1021) + W(1) + U(wide(name)) + U(u"")), Answer(1021) + H(kVlnStatusCannotDeleteTable));
  }
  for (const std::string& name : {std::string("../../outside/Made"), temp.File("outside/Made")}) {
    EXPECT_EQ(create(name), Answer(1031) + H(kVlnStatusCannotCreateTable)) << name;
  }
  EXPECT_EQ(::stat((victim + ".dat").c_str(), &info), 0) << "the table outside is still there";
  EXPECT_NE(::stat(temp.File("outside/Made.dat").c_str(), &info), 0);
  EXPECT_NE(::stat(temp.File("outside/victim/Taken.dat").c_str(), &info), 0);
  // Names inside the database, and absolute paths into it, are served.
  EXPECT_EQ(create("Inner"), Answer(1031) + H(0));
  EXPECT_EQ(Send(Ask(1022) + W(1) + T("Inner.dat")), Answer(1022) + H(1));
  EXPECT_EQ(open(db + "/Inner").substr(0, 4), Answer(1011));
  EXPECT_GT(static_cast<int16_t>(open("Inner")[4]), 0);
  EXPECT_EQ(Send(Ask(1012) + W(1) + U(u"Inner") + U(u"Inner2") + U(u"")), Answer(1012) + H(0));
  EXPECT_EQ(Send(Ask(1021) + W(1) + U(u"Inner2") + U(u"")), Answer(1021) + H(0));
}

TEST_F(ServerWorkerTest, RefusalsOfTheProtocol) {
  // Before the login only the login is served.
  EXPECT_EQ(Send(Ask(1004) + W(1)), Answer(1004) + H(-53));
  ASSERT_EQ(Login(temp.File("roots/a")), Answer(1) + W(1));
  // An unknown code is answered, and the connection stays usable.
  EXPECT_EQ(Send(Ask(4711) + I(99)), Answer(4711) + H(-107));
  EXPECT_EQ(Send(Ask(1004) + W(1)).substr(0, 4), Answer(1004));
  // Not a request, cut-off fields, counts beyond the message, trailing bytes.
  for (const std::string& bad : {W(2) + W(1004) + W(1), std::string("\x01"), Ask(1022) + W(1) + I(5) + "ab",
                                 Ask(1011) + W(1) + I(0x7FFFFFFF) + "xx", Ask(1011) + W(1) + I(-1),
                                 Ask(3088) + W(1) + I(2147483647) + I(2147483647), Ask(1004) + W(1) + "x"}) {
    EXPECT_EQ(Send(bad), "closed");
  }
  // A second login on the same connection is refused.
  EXPECT_EQ(Login(temp.File("roots/a")), Answer(1) + H(-55));
}

TEST_F(ServerWorkerTest, BlobPiecesMustLieInsideTheTransfer) {
  const uint16_t cursor = InsertingCursor();
  // Pieces without a transfer.
  EXPECT_EQ(Send(Ask(3504) + W(cursor) + I(0) + B("ab")), Answer(3504) + H(-56));
  EXPECT_EQ(Send(Ask(3501) + W(cursor) + I(0) + I(2)), Answer(3501) + H(-56));
  EXPECT_EQ(Send(Ask(3505) + W(cursor)), Answer(3505) + H(-56));
  // Above the configured length.
  EXPECT_EQ(Send(Ask(3503) + W(cursor) + W(1) + I(1001)), Answer(3503) + H(-5));
  ASSERT_EQ(Send(Ask(3503) + W(cursor) + W(1) + I(6)), Answer(3503) + H(0));
  EXPECT_EQ(Send(Ask(3503) + W(cursor) + W(1) + I(6)), Answer(3503) + H(-55));
  EXPECT_EQ(Send(Ask(3504) + W(cursor) + I(2) + B("ab")), Answer(3504) + H(-5));
  EXPECT_EQ(Send(Ask(3504) + W(cursor) + I(0) + B("abcdefg")), Answer(3504) + H(-5));
  EXPECT_EQ(Send(Ask(3504) + W(cursor) + I(0) + B(std::string("\x01\x00" "ab", 4))), Answer(3504) + H(0));
  EXPECT_EQ(Send(Ask(3504) + W(cursor) + I(4) + B("cd")), Answer(3504) + H(0));
  EXPECT_EQ(Send(Ask(3505) + W(cursor)), Answer(3505) + H(0));
  // Read back: the value whole, pieces outside it refused.
  // The value without its 2-byte content code.
  EXPECT_EQ(Send(Ask(3500) + W(cursor) + W(1) + I(0)).substr(0, 8), Answer(3500) + I(4));
  EXPECT_EQ(Send(Ask(3500) + W(cursor) + W(1) + I(0)), Answer(3500) + I(-55) + H(0));
  EXPECT_EQ(Send(Ask(3501) + W(cursor) + I(2) + I(3)), Answer(3501) + H(-5));
  EXPECT_EQ(Send(Ask(3501) + W(cursor) + I(-1) + I(1)), Answer(3501) + H(-5));
  // (What the bytes are is the engine's business; the differential suite
  // compares them with a local read.)
  EXPECT_EQ(Send(Ask(3501) + W(cursor) + I(0) + I(4)).size(), 10u);
  EXPECT_EQ(Send(Ask(3501) + W(cursor) + I(4) + I(0)), Answer(3501) + H(0));
  EXPECT_EQ(Send(Ask(3502) + W(cursor)), Answer(3502) + H(0));
  EXPECT_EQ(Send(Ask(3501) + W(cursor) + I(0) + I(1)), Answer(3501) + H(-56));
}

TEST_F(ServerWorkerTest, DisconnectFreesTheSession) {
  InsertingCursor();
  worker->Disconnect();
  EXPECT_EQ(worker->Session(), 0);
  EXPECT_EQ(Send(Ask(1004) + W(1)), Answer(1004) + H(-53));
  // The session's database is closed: a new session of this process opens
  // it again.
  EXPECT_EQ(Login(temp.File("roots/db")), Answer(1) + W(1));
}

}  // namespace
