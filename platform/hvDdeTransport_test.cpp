// DDE conversations: frames byte for byte and the frame reader on damaged
// input; the sockets' folder and its checks; a conversation with the test
// server in a process of its own; a server that meets damaged frames.
#include "platform/hvDdeTransport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/DdeFrameFuzz.h"
#include "platform/testsupport/DdeTestServerProcess.h"

namespace {

class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

ThvDdeMessage Make(ThvDdeKind kind, std::string text, std::string data = {}, bool accepted = false) {
  ThvDdeMessage m;
  m.Kind = kind;
  m.Text = std::move(text);
  m.Data = std::move(data);
  m.Accepted = accepted;
  return m;
}

TEST(DdeFrames, EncodeByteForByte) {
  EXPECT_EQ(hvDdeEncode(Make(ThvDdeKind::Connect, "Kunden")),
            Bytes({11, 0, 0, 0, 1, 6, 0, 0, 0}) + "Kunden");
  EXPECT_EQ(hvDdeEncode(Make(ThvDdeKind::Poke, "A", "xy")),
            Bytes({12, 0, 0, 0, 3, 1, 0, 0, 0}) + "A" + Bytes({2, 0, 0, 0}) + "xy");
  EXPECT_EQ(hvDdeEncode(Make(ThvDdeKind::Answer, "", "", true)), Bytes({6, 0, 0, 0, 0x80, 1, 0, 0, 0, 0}));
  // Text travels as UTF-8.
  EXPECT_EQ(hvDdeEncode(Make(ThvDdeKind::Execute, "Grüße")), Bytes({12, 0, 0, 0, 2, 7, 0, 0, 0}) + "Grüße");
  // A request names its clipboard format after the item: text unless told,
  // and any other number as it is.
  EXPECT_EQ(hvDdeEncode(Make(ThvDdeKind::Request, "P")), Bytes({8, 0, 0, 0, 4, 1, 0, 0, 0}) + "P" + Bytes({1, 0}));
  ThvDdeMessage unicode = Make(ThvDdeKind::Request, "P");
  unicode.Format = 0xC10D;
  EXPECT_EQ(hvDdeEncode(unicode), Bytes({8, 0, 0, 0, 4, 1, 0, 0, 0}) + "P" + Bytes({0x0D, 0xC1}));
}

TEST(DdeFrames, ReaderCutsFramesFromAnyPieces) {
  std::vector<ThvDdeMessage> sent = {Make(ThvDdeKind::Connect, "Thema"),
                                     Make(ThvDdeKind::Execute, "[Proc(1)]"),
                                     Make(ThvDdeKind::Poke, "Feld", "Wert"),
                                     Make(ThvDdeKind::Request, ""),
                                     Make(ThvDdeKind::Request, "Preis*2"),
                                     Make(ThvDdeKind::Answer, std::string(70000, 'z'), "", true),
                                     Make(ThvDdeKind::Answer, "nein", "", false)};
  sent[4].Format = 13;
  std::string stream;
  for (const auto& m : sent) stream += hvDdeEncode(m);
  // All at once, byte by byte, and in pieces of 7.
  for (size_t piece : {stream.size(), size_t{1}, size_t{7}}) {
    ThvDdeFrameReader reader;
    std::vector<ThvDdeMessage> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Feed(stream.data() + at, std::min(piece, stream.size() - at));
      ThvDdeMessage m;
      while (reader.Next(m)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), sent.size()) << piece;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(got[i].Kind, sent[i].Kind) << piece << " " << i;
      EXPECT_EQ(got[i].Text, sent[i].Text) << piece << " " << i;
      EXPECT_EQ(got[i].Data, sent[i].Data) << piece << " " << i;
      EXPECT_EQ(got[i].Accepted, sent[i].Accepted) << piece << " " << i;
      EXPECT_EQ(got[i].Format, sent[i].Format) << piece << " " << i;
    }
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

TEST(DdeFrames, DamagedFramesRaiseTheNetworkError) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"length 0", Bytes({0, 0, 0, 0})},
      // Refused from its header alone: the reader never waits for (or
      // holds) the promised megabytes.
      {"length above the limit", Bytes({1, 0, 0x10, 0})},
      {"length 4 GB", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"unknown kind", Bytes({5, 0, 0, 0, 9, 0, 0, 0, 0})},
      {"kind without its text", Bytes({1, 0, 0, 0, 2})},
      {"text length cut", Bytes({3, 0, 0, 0, 2, 1, 0})},
      {"text beyond the frame", Bytes({6, 0, 0, 0, 2, 2, 0, 0, 0, 'a'})},
      {"text length near 4 GB", Bytes({6, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
      {"bytes after the fields", Bytes({7, 0, 0, 0, 2, 1, 0, 0, 0, 'a', 'b'})},
      {"request without its format", Bytes({6, 0, 0, 0, 4, 1, 0, 0, 0, 'a'})},
      {"request with half a format", Bytes({7, 0, 0, 0, 4, 1, 0, 0, 0, 'a', 1})},
      {"poke without data", Bytes({6, 0, 0, 0, 3, 1, 0, 0, 0, 'a'})},
      {"answer flag 2", Bytes({6, 0, 0, 0, 0x80, 2, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    ThvDdeFrameReader reader;
    reader.Feed(c.bytes.data(), c.bytes.size());
    ThvDdeMessage m;
    try {
      reader.Next(m);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), vleNetworkError) << c.what;
    }
    // The connection is given up: nothing after the damage is read.
    const std::string good = hvDdeEncode(Make(ThvDdeKind::Execute, "x"));
    reader.Feed(good.data(), good.size());
    EXPECT_THROW(reader.Next(m), EVlnEngine) << c.what;
  }
  // A frame whose text is too large for a frame is never encoded.
  EXPECT_THROW(hvDdeEncode(Make(ThvDdeKind::Execute, std::string(kDdeMaxFrame, 'x'))), EVlnEngine);
}

TEST(DdeFrames, FuzzCorpusReplaysCleanly) {
  const std::vector<FuzzInput> inputs = ReadFuzzCorpus("fuzz_dde_frame");
  EXPECT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs)
    EXPECT_TRUE(dde_frame_fuzz::Run(input.bytes.data(), input.bytes.size())) << input.name;
}

TEST(DdeFolder, MadePrivateAndCheckedBeforeUse) {
  TempDir runtime;
  {
    EnvGuard xdg("XDG_RUNTIME_DIR", runtime.Path().string());
    std::string error;
    const std::string folder = hvDdeFolder(error);
    ASSERT_EQ(folder, (runtime.Path() / "vorlanedb-dde").string()) << error;
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Opened to others: refused, and left as it is.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(hvDdeFolder(error), "");
    EXPECT_NE(error.find("vorlanedb-dde"), std::string::npos) << error;
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(hvDdeFolder(error), folder);
    // A link in its place, even to a private folder: refused.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(runtime.Path() / "woanders");
    ::chmod((runtime.Path() / "woanders").c_str(), 0700);
    std::filesystem::create_directory_symlink(runtime.Path() / "woanders", folder);
    EXPECT_EQ(hvDdeFolder(error), "");
    // A file in its place: refused.
    std::filesystem::remove(folder);
    { FILE* f = std::fopen(folder.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_EQ(hvDdeFolder(error), "");
  }
  // Without a runtime folder: one under /tmp named with the user.
  EnvGuard unset("XDG_RUNTIME_DIR", std::nullopt);
  std::string error;
  EXPECT_EQ(hvDdeFolder(error), "/tmp/vorlanedb-dde-" + std::to_string(::geteuid())) << error;
}

TEST(DdeFolder, ServiceNames) {
  EXPECT_TRUE(hvDdeValidService("vln_runtime"));
  EXPECT_TRUE(hvDdeValidService("Mit Leerzeichen"));
  for (const std::string& bad : {std::string(), std::string("a/b"), std::string(".."), std::string(65, 's'),
                                std::string("a\0b", 3)})
    EXPECT_FALSE(hvDdeValidService(bad)) << bad;
}

class DdeConversationTest : public ::testing::Test {
 protected:
  TempDir runtime;
  EnvGuard xdg{"XDG_RUNTIME_DIR", runtime.Path().string()};
};

TEST_F(DdeConversationTest, WithAServerInAnotherProcess) {
  DdeTestServerProcess server("Lager", "Kunden");
  ASSERT_TRUE(server.Started());
  ThvDdeConversation wrongTopic, wrongService, c;
  EXPECT_FALSE(wrongTopic.Open("Lager", "Artikel"));
  EXPECT_FALSE(wrongTopic.IsOpen());
  EXPECT_FALSE(wrongService.Open("Kasse", "Kunden"));
  // Services are named without regard to case, as the programs name them.
  ASSERT_TRUE(c.Open("LAGER", "Kunden"));
  EXPECT_TRUE(c.Execute("[Buchen(1)]"));
  EXPECT_FALSE(c.Execute("verboten"));
  std::string data = "alt";
  EXPECT_TRUE(c.Request("Zuletzt", data));
  EXPECT_EQ(data, "[Buchen(1)]");
  EXPECT_TRUE(c.Request("Leer", data));
  EXPECT_EQ(data, "");
  EXPECT_FALSE(c.Request("Unbekannt", data));
  // Text is Windows-1252; the server has no data in other formats.
  EXPECT_TRUE(c.Execute("Grüße"));
  EXPECT_TRUE(c.Request("Zuletzt", data));
  EXPECT_EQ(data, "Gr\xFC\xDF" "e");
  EXPECT_FALSE(c.Request("Zuletzt", data, 13));
  EXPECT_EQ(data, "");
  EXPECT_FALSE(c.Poke("Feld", "Wert"));
  // A long text both ways.
  const std::string large(300000, 'q');
  EXPECT_TRUE(c.Execute(large));
  EXPECT_TRUE(c.Request("Zuletzt", data));
  EXPECT_EQ(data, large);
  // Two conversations at once with the same server.
  ThvDdeConversation second;
  ASSERT_TRUE(second.Open("lager", "Kunden"));
  EXPECT_TRUE(second.Request("Dienst", data));
  EXPECT_EQ(data, "Lager");
  // The server ends: the conversations refuse and close, nothing hangs.
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_FALSE(c.Execute("danach"));
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(second.Request("Zuletzt", data));
  EXPECT_EQ(data, "");
  // Its socket went with it; a new conversation finds nobody.
  ThvDdeConversation late;
  EXPECT_FALSE(late.Open("Lager", "Kunden"));
}

class FixedTopics : public ThvDdeTopics {
 public:
  bool HasTopic(const std::string& topic) override { return topic == "T"; }
  bool Execute(const std::string&, const std::string& command) override {
    Executed.push_back(command);
    return true;
  }
  bool Poke(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Request(const std::string&, const std::string&, uint16_t, std::string& data) override {
    data = "d";
    return true;
  }
  std::vector<std::string> Executed;
};

TEST_F(DdeConversationTest, ServerDropsDamagedConversationsAndGoesOn) {
  FixedTopics topics;
  ThvDdeServer server(topics);
  std::string error;
  ASSERT_TRUE(server.Open("Prüfung", error)) << error;
  EXPECT_EQ(std::filesystem::path(server.Path()).filename().string(), "prüfung." + std::to_string(::getpid()));
  struct stat info {};
  ASSERT_EQ(::stat(server.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);

  auto connect = [&](ThvStreamSocket& s) {
    ASSERT_TRUE(s.ConnectUnix(server.Path(), 2000, error)) << error;
    server.Pump();
  };
  ThvStreamSocket good, garbage, huge, early;
  connect(good);
  connect(garbage);
  connect(huge);
  connect(early);
  ASSERT_EQ(server.Conversations(), 4u);
  const std::string hello = hvDdeEncode(Make(ThvDdeKind::Connect, "T"));
  ASSERT_EQ(good.SendAll(hello.data(), hello.size(), 2000), ThvSocketResult::Ok);
  const std::string junk = Bytes({5, 0, 0, 0, 9, 9, 9, 9, 9});
  ASSERT_EQ(garbage.SendAll(junk.data(), junk.size(), 2000), ThvSocketResult::Ok);
  // Only the header of a frame too large: dropped at once, not waited for.
  const std::string header = Bytes({0, 0, 0, 0x40});
  ASSERT_EQ(huge.SendAll(header.data(), header.size(), 2000), ThvSocketResult::Ok);
  // An execute before the topic is agreed.
  const std::string execute = hvDdeEncode(Make(ThvDdeKind::Execute, "vorher"));
  ASSERT_EQ(early.SendAll(execute.data(), execute.size(), 2000), ThvSocketResult::Ok);
  server.Pump();
  EXPECT_EQ(server.Conversations(), 1u);
  EXPECT_TRUE(topics.Executed.empty());
  char byte;
  for (ThvStreamSocket* dropped : {&garbage, &huge, &early})
    EXPECT_EQ(dropped->ReceiveExactly(&byte, 1, 2000), ThvSocketResult::Closed);
  // The good one has its answer and goes on.
  ThvDdeFrameReader reader;
  std::string answer(10, '\0');
  ASSERT_EQ(good.ReceiveExactly(answer.data(), answer.size(), 2000), ThvSocketResult::Ok);
  reader.Feed(answer.data(), answer.size());
  ThvDdeMessage m;
  ASSERT_TRUE(reader.Next(m));
  EXPECT_EQ(m.Kind, ThvDdeKind::Answer);
  EXPECT_TRUE(m.Accepted);
  // A frame sent in two pieces across pumps.
  const std::string run = hvDdeEncode(Make(ThvDdeKind::Execute, "Lauf"));
  ASSERT_EQ(good.SendAll(run.data(), 6, 2000), ThvSocketResult::Ok);
  server.Pump();
  EXPECT_TRUE(topics.Executed.empty());
  ASSERT_EQ(good.SendAll(run.data() + 6, run.size() - 6, 2000), ThvSocketResult::Ok);
  server.Pump();
  EXPECT_EQ(topics.Executed, std::vector<std::string>{"Lauf"});
  // A client that closes is dropped; the socket file goes with the server.
  good.Close();
  server.Pump();
  EXPECT_EQ(server.Conversations(), 0u);
  const std::string path = server.Path();
  server.Close();
  EXPECT_FALSE(std::filesystem::exists(path));
  // A service name that cannot name a socket is refused.
  EXPECT_FALSE(server.Open("a/b", error));
}

// A topic whose execute talks back to its own process's service, as a
// data window's macro may.
// A peer of another user, as the credentials would show it: only a test
// can make one without privileges, by reading the credentials its way.
bool ForeignPeer(int, uid_t& uid, pid_t& pid) {
  uid = ::geteuid() + 1;
  pid = 1;
  return true;
}
bool UnreadablePeer(int, uid_t&, pid_t&) { return false; }

// Puts the socket's own reader back at the end of a case.
struct PeerReaderScope {
  explicit PeerReaderScope(ThvDdePeerReader reader) { hvDdeSetPeerReader(reader); }
  ~PeerReaderScope() { hvDdeSetPeerReader(nullptr); }
};

// Neither end talks to a peer of another user, nor to one whose
// credentials cannot be read: the server takes no conversation from it (a
// client that does not check), the client opens none with its server (a
// server in another process, which reads the credentials its own way).
TEST_F(DdeConversationTest, PeersOfAnotherUserAreRefusedByBothEnds) {
  FixedTopics topics;
  ThvDdeServer server(topics);
  std::string error;
  ASSERT_TRUE(server.Open("Pruefung", error)) << error;
  DdeTestServerProcess other("Lager", "Kunden");
  ASSERT_TRUE(other.Started());
  const std::string hello = hvDdeEncode(Make(ThvDdeKind::Connect, "T"));
  struct Case {
    const char* peer;
    ThvDdePeerReader reader;
    bool talks;
  };
  for (const Case c : {Case{"another user", &ForeignPeer, false}, Case{"no credentials", &UnreadablePeer, false},
                       Case{"the same user", nullptr, true}}) {
    SCOPED_TRACE(c.peer);
    const PeerReaderScope peers(c.reader);
    ThvStreamSocket client;
    ASSERT_TRUE(client.ConnectUnix(server.Path(), 2000, error)) << error;
    server.Pump();
    EXPECT_EQ(server.Conversations(), c.talks ? 1u : 0u);
    // A refused client's connect frame gets no answer: its connection is
    // closed.
    client.SendAll(hello.data(), hello.size(), 2000);
    server.Pump();
    char answer[4];
    EXPECT_EQ(client.ReceiveExactly(answer, sizeof answer, 2000),
              c.talks ? ThvSocketResult::Ok : ThvSocketResult::Closed);
    client.Close();
    server.Pump();

    ThvDdeConversation conversation;
    EXPECT_EQ(conversation.Open("Lager", "Kunden", 2000), c.talks);
    EXPECT_EQ(conversation.IsOpen(), c.talks);
  }
  EXPECT_EQ(other.Stop(), 0);
}

class LoopbackTopics : public ThvDdeTopics {
 public:
  bool HasTopic(const std::string&) override { return true; }
  bool Execute(const std::string&, const std::string& command) override {
    if (command != "zurück") {
      Last = command;
      return true;
    }
    ThvDdeConversation back;
    if (!back.Open("Selbst", "innen", 2000)) return false;
    std::string data;
    return back.Execute("von innen") && back.Request("x", data) && data == "von innen";
  }
  bool Poke(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Request(const std::string&, const std::string&, uint16_t, std::string& data) override {
    data = Last;
    return true;
  }
  std::string Last;
};

TEST_F(DdeConversationTest, AProgramTalksToItsOwnService) {
  LoopbackTopics topics;
  ThvDdeServer server(topics);
  std::string error;
  ASSERT_TRUE(server.Open("Selbst", error)) << error;
  hvDdeSetOwnServer(&server);
  ThvDdeConversation c;
  const bool opened = c.Open("Selbst", "aussen", 2000);
  const bool executed = opened && c.Execute("eins");
  std::string data;
  const bool requested = opened && c.Request("x", data);
  // The server's request runs a conversation with the same server.
  const bool nested = opened && c.Execute("zurück");
  hvDdeSetOwnServer(nullptr);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(executed);
  EXPECT_TRUE(requested);
  EXPECT_EQ(data, "eins");
  EXPECT_TRUE(nested);
  c.Close();
  server.Pump();
  EXPECT_EQ(server.Conversations(), 0u);
}

// A socket file whose server was killed: bound, then left without a
// listener, as a process that never closed leaves it.
void LeaveDeadSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(DdeConversationTest, SocketsNobodyListensOnAreRemovedByServersAndClients) {
  std::string error;
  const std::string folder = hvDdeFolder(error);
  ASSERT_FALSE(folder.empty()) << error;
  namespace fs = std::filesystem;
  // The client: a gone server of the service asked for is skipped and removed.
  LeaveDeadSocket(folder + "/lager.99999991");
  ThvDdeConversation c;
  EXPECT_FALSE(c.Open("Lager", "Kunden", 200));
  EXPECT_FALSE(fs::exists(folder + "/lager.99999991"));
  // A server opening removes every gone server's socket, and nothing else:
  // not a live server's, not an ordinary file, not a name of another shape.
  DdeTestServerProcess live("Kasse", "Bons");
  ASSERT_TRUE(live.Started());
  size_t liveSockets = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("kasse.", 0) == 0) ++liveSockets;
  ASSERT_EQ(liveSockets, 1u);
  LeaveDeadSocket(folder + "/lager.99999992");
  LeaveDeadSocket(folder + "/fremd");
  { FILE* f = std::fopen((folder + "/lager.99999993").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  LoopbackTopics topics;
  ThvDdeServer server(topics);
  ASSERT_TRUE(server.Open("Neu", error)) << error;
  EXPECT_FALSE(fs::exists(folder + "/lager.99999992"));
  EXPECT_TRUE(fs::exists(folder + "/fremd"));
  EXPECT_TRUE(fs::exists(folder + "/lager.99999993"));
  ThvDdeConversation stillServed;
  EXPECT_TRUE(stillServed.Open("Kasse", "Bons"));
}

}  // namespace
