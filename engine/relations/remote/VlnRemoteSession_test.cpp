// The remote session against hand-written wire bytes: every request as it
// must leave the client, and a hand-written answer as the caller must see
// it.
#include "engine/relations/remote/VlnRemoteSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/relations/testsupport/RemotePeer.h"
#include "engine/relations/testsupport/RemoteResponseFuzz.h"

using namespace RemoteWire;

namespace {

// The two numbers differ on purpose: a handle sent without translation would be 519 instead of
// 1031, and the byte comparison would fail.
constexpr uint16_t kLocal = 3;
constexpr uint16_t kServer = 5;
// Slot 7 of local session 3, and the same slot of server session 5.
constexpr int32_t kRelation = (kLocal - 1) * 256 + 7;
// (5 - 1) * 256 + 7 = 1031, the form in which kRelation must appear on the wire.
const std::string kServerRelation = W((kServer - 1) * 256 + 7);
// Slot 9 of another relation.
constexpr int32_t kOther = (kLocal - 1) * 256 + 9;
// Cursor 4 of the server, as the client knows it.
constexpr int32_t kCursor = kLocal * 256 + 4;
// The session word that follows the head in the session requests; it holds the server's number 5,
// not the local 3.
const std::string S = W(kServer);

// Copies up to the first zero so that a buffer can be compared with a u"" literal; null gives an
// empty text. The buffer must be terminated, which is why the tests clear theirs first.
std::u16string Utf16(const uint16_t* text) {
  std::u16string s;
  while (text != nullptr && *text != 0) s += static_cast<char16_t>(*text++);
  return s;
}

// Reinterprets the pointer without copying, so the result lives as long as the literal or array
// behind it.
const uint16_t* Wz(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// Each test starts with a session that is already logged in, local 3 and server 5, and then plays
// single requests through Expect.
class RemoteSessionWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // Accept runs the login against the prepared answer and hands back the bytes the client sent.
    // Those are 20 here: 4 of head, 4 for the length 12, and 12 of path.
    const std::string login = peer_.Accept(Answer(1) + W(kServer), [&] { connected_ = session_.Connect(kLocal); });
    // Connect returns the number assigned by the server. The check is fatal because the expected
    // bytes of the tests depend on the 5.
    ASSERT_EQ(connected_, kServer);
    // Request 1: the database path as T.
    EXPECT_EQ(login, std::string("\x01\x00\x01\x00\x0C\x00\x00\x00/data/kunden", 20));
  }

  // Runs the call against the answer; checks the request and the result.
  void Expect(const std::string& request, const std::string& answer, const std::function<int32_t()>& call,
              int32_t result) {
    int32_t got = 0;
    // Serve runs the call while the peer answers it and returns the request without its length
    // prefix.
    const std::string sent = peer_.Serve(answer, [&] { got = call(); });
    // On a mismatch the message names the request code, taken from bytes 2 and 3 with the low byte
    // first: EA 03 is 1002. The size check keeps a short expectation from being read past its end.
    EXPECT_EQ(sent, request) << "code " << (request.size() >= 4 ? (uint8_t(request[2]) | uint8_t(request[3]) << 8) : 0);
    EXPECT_EQ(got, result);
  }

  // Declared before session_, so the peer exists first and is destroyed last.
  ThreadPeer peer_;
  TVlnRemoteSession session_{"/data/kunden", "localhost"};
  int16_t connected_ = 0;
};

// Works through the handle arithmetic with server session 1, where a relation handle of the server
// equals its bare slot because (1 - 1) * 256 is 0.
TEST(RemoteSessionHandles, TheProtocolsCases) {
  // Local session 3 logged in as server session 1.
  TVlnRemoteSession session("/db", "localhost");
  // The channel is passed in ready-made, so this test needs no listening peer.
  ASSERT_EQ(session.Connect(3, std::make_unique<remote_response_fuzz::ScriptedChannel>("")), 1);
  // 515 is 2 * 256 + 3, slot 3 of local session 3, and becomes 0 * 256 + 3.
  EXPECT_EQ(session.ServerRelation(515), 3);
  // Relations count sessions from zero: (3 - 1) * 256 + 4 = 516.
  EXPECT_EQ(session.ClientRelation(4), 516);
  // Cursors use the session number itself: 3 * 256 + 7 = 775. Mixing up the two rules shifts a
  // handle by 256.
  EXPECT_EQ(session.ClientCursor(7), 775);
  // Negative values are error codes, not handles, and must pass unchanged in both directions.
  EXPECT_EQ(session.ClientRelation(-17), -17);
  EXPECT_EQ(session.ClientCursor(-17), -17);
  EXPECT_EQ(session.ServerRelation(-17), -17);
  EXPECT_EQ(TVlnRemoteSession::ServerCursor(-17), -17);
}

// ServerCursor and RelationSlot are static and keep the low byte: 515 gives 3 and 775 gives 7,
// whichever session the handle names. Zero stays zero and errors stay errors.
TEST(RemoteSessionHandles, MapBetweenClientAndServer) {
  TVlnRemoteSession session("/db", "localhost");
  // Not connected: the numbers are 0; map with a session of our own
  // numbers through a connected one below.
  EXPECT_EQ(TVlnRemoteSession::ServerCursor(515), 3);
  EXPECT_EQ(TVlnRemoteSession::ServerCursor(-17), -17);
  EXPECT_EQ(TVlnRemoteSession::ServerCursor(0), 0);
  EXPECT_EQ(TVlnRemoteSession::RelationSlot(775), 7);
  EXPECT_EQ(TVlnRemoteSession::RelationSlot(-17), -17);
}

// The same arithmetic after a real login, with local and server numbers that differ, so each
// direction has to use the right one of the two.
TEST_F(RemoteSessionWire, HandleMappingFollowsTheSessionNumbers) {
  // Local session 3, server session 5.
  EXPECT_EQ(session_.ClientCursor(4), 772);
  EXPECT_EQ(session_.ClientCursor(-17), -17);
  EXPECT_EQ(session_.ClientRelation(7), 519);
  EXPECT_EQ(session_.ClientRelation(-17), -17);
  // The slot 7 is kept while the session part is replaced: 2 * 256 + 7 goes in, 4 * 256 + 7 comes
  // out.
  EXPECT_EQ(session_.ServerRelation(519), 1031);
  EXPECT_EQ(session_.ServerRelation(-17), -17);
  // The cases of the protocol's description: a client of local session 2
  // (4 -> 516) and of local session 4 (7 -> 775).
  TVlnRemoteSession second("/db", "localhost");
  TVlnRemoteSession fourth("/db", "localhost");
  {
    ThreadPeer peer;
    int16_t number = 0;
    peer.Accept(Answer(1) + W(1), [&] { number = second.Connect(2); });
    EXPECT_EQ(number, 1);
    // 2 * 256 + 4 for the cursor of local session 2.
    EXPECT_EQ(second.ClientCursor(4), 516);
    // 515 names local session 3, yet this is session 2: the session part of the handle is dropped
    // without being checked, and slot 3 of server session 1 remains.
    EXPECT_EQ(second.ServerRelation(515), 3);
    EXPECT_EQ(second.ClientRelation(-17), -17);
  }
  {
    ThreadPeer peer;
    int16_t number = 0;
    peer.Accept(Answer(1) + W(9), [&] { number = fourth.Connect(4); });
    EXPECT_EQ(number, 9);
    // (4 - 1) * 256 + 7 = 775, which is also cursor 7 of session 3. The number alone does not tell
    // a relation from a cursor, so the caller must know which mapping applies.
    EXPECT_EQ(fourth.ClientRelation(7), 775);
    // 4 * 256 + 7 = 1031; the server's number 9 plays no part in a client handle.
    EXPECT_EQ(fourth.ClientCursor(7), 1031);
  }
}

TEST_F(RemoteSessionWire, MessagesCarryTheirLengthInFront) {
  // The thread peer strips the prefix: here the raw bytes are read.
  std::string raw;
  // The server side needs its own thread, because CloseDatabase blocks until the answer arrives.
  std::thread server([&] {
    uint8_t bytes[10];
    // If ten bytes do not arrive in time, raw stays empty and the comparison at the end fails
    // instead of hanging.
    if (peer_.Socket().ReceiveExactly(bytes, 10, kPeerWaitMs) == ThvSocketResult::Ok)
      raw.assign(reinterpret_cast<char*>(bytes), 10);
    // The prefix 6 counts what follows it, not itself: 2 bytes of kind, 2 of code (0x03EA = 1002)
    // and 2 of status.
    SendRaw(peer_.Socket(), std::string("\x06\x00\x00\x00\x02\x00\xEA\x03\x00\x00", 10));
  });
  EXPECT_EQ(session_.CloseDatabase(), 0);
  // The join comes before raw is read, since the other thread writes it.
  server.join();
  // The request has the same shape as the answer, with kind 1 instead of 2 and server session 5
  // where the status would be.
  EXPECT_EQ(raw, std::string("\x06\x00\x00\x00\x01\x00\xEA\x03\x05\x00", 10));
}

// A wide text of length 0 is its 4-byte length and nothing more; no terminator follows. 0x0404 is
// the request code 1028.
TEST_F(RemoteSessionWire, EmptyWideTextIsFourZeroBytes) {
  const uint16_t empty[1] = {0};
  Expect(std::string("\x01\x00\x04\x04\x05\x00", 6) + std::string("\x00\x00\x00\x00", 4), Answer(1028) + H(0),
         [&] { return session_.SetTableLinks(empty); }, 0);
  // A null text is sent the same way.
  Expect(std::string("\x01\x00\x04\x04\x05\x00", 6) + std::string(4, '\0'), Answer(1028) + H(0),
         [&] { return session_.SetTableLinks(nullptr); }, 0);
}

TEST_F(RemoteSessionWire, SessionRequests) {
  // These lengths are the fixed record sizes the session copies, so a changed size constant shows
  // up here as a wrong request.
  const std::string params = Pattern(692, 1);
  const std::string header = Pattern(268, 2);
  const std::string stats = Pattern(162, 3);
  // Two columns, so that the step from the first record to the second is tested too.
  const std::string column1 = Pattern(568, 4), column2 = Pattern(568, 5);
  const std::string key = Pattern(298, 6), check = Pattern(556, 7), foreignKey = Pattern(604, 8);

  Expect(Ask(1000) + S + W(1) + T("/db/neu") + W(1) + W(3) + U(u"geheim"), Answer(1000) + H(0),
         [&] { return session_.CreateDatabase(1, "/db/neu", 1, 3, Wz(u"geheim")); }, 0);
  // A negative status has to come back as it is; -58 must not be mistaken for a failure of the
  // connection.
  Expect(Ask(1001) + S + T("/db/x") + U(u"srv") + U(u"pw") + H(5), Answer(1001) + H(-58),
         [&] { return session_.ConnectDatabase("/db/x", Wz(u"srv"), Wz(u"pw"), 5); }, -58);
  Expect(Ask(1002) + S, Answer(1002) + H(0), [&] { return session_.CloseDatabase(); }, 0);
  Expect(Ask(1004) + S, Answer(1004) + H(1), [&] { return session_.IsSingleFileDatabase(); }, 1);
  {
    char names[8];
    // The fill of 'x' makes the terminator visible: "Kunde" compares equal only if a zero was
    // written at index 5.
    std::memset(names, 'x', sizeof names);
    // The peer sends 11 characters although 5 were asked for, so the cut has to happen in the
    // client.
    Expect(Ask(1006) + S + I(5), Answer(1006) + I(11) + T("Kunden;Orte"),
           [&] { return session_.GetTableNames(names, 5); }, 11);
    EXPECT_STREQ(names, "Kunde");
    // Capacity 0: the full length only, no names follow.
    Expect(Ask(1006) + S + I(0), Answer(1006) + I(11), [&] { return session_.GetTableNames(nullptr, 0); }, 11);
  }
  Expect(Ask(1008) + S + kServerRelation, Answer(1008) + H(0), [&] { return session_.SetPrimaryTable(kRelation); },
         0);
  {
    // Code starts at 0 and must end at -12, while the call itself returns the status 0: the two
    // numbers must not be exchanged.
    int16_t code = 0;
    char text[64] = {};
    Expect(Ask(1009) + S + W(63), Answer(1009) + H(0) + H(-12) + T("Falsches Passwort"),
           [&] { return session_.GetLastError(&code, text, 63); }, 0);
    EXPECT_EQ(code, -12);
    EXPECT_STREQ(text, "Falsches Passwort");
  }
  {
    uint16_t text[8] = {};
    // The result 14 is the first field of the answer, passed through as it stands, although the
    // text has 7 characters.
    Expect(Ask(1010) + S + W(7), Answer(1010) + H(14) + U(u"Summe(x"), [&] { return session_.GetLastErrorText(text, 7); },
           14);
    EXPECT_EQ(Utf16(text), u"Summe(x");
  }
  // The missing password travels as an empty wide text. The handle 1024 + 12 is slot 12 of server
  // session 5 and returns as 2 * 256 + 12 = 524.
  Expect(Ask(1011) + S + U(u"Kunden") + U(u"") + H(2) + W(1) + W(0), Answer(1011) + W(1024 + 12),
         [&] { return session_.OpenTable(Wz(u"Kunden"), nullptr, 2, 1, 0); }, (kLocal - 1) * 256 + 12);
  // The two options have the opposite values of the call before, so exchanging them would be
  // noticed. The -1 must not be mapped to a handle.
  Expect(Ask(1011) + S + U(u"Fehlt") + U(u"pw") + H(0) + W(0) + W(1), Answer(1011) + H(-1),
         [&] { return session_.OpenTable(Wz(u"Fehlt"), Wz(u"pw"), 0, 0, 1); }, -1);
  Expect(Ask(1012) + S + U(u"alt") + U(u"neu") + U(u"pw"), Answer(1012) + H(0),
         [&] { return session_.RenameTable(Wz(u"alt"), Wz(u"neu"), Wz(u"pw")); }, 0);
  // -1 has to keep its 32 bits and its sign on the wire.
  Expect(Ask(1013) + S + I(4096) + I(-1), Answer(1013) + H(0), [&] { return session_.SetPageSizes(4096, -1); }, 0);
  Expect(Ask(1019) + S + T("$a[x]=$b[y]"), Answer(1019) + H(-146),
         [&] { return session_.AddTableLink("$a[x]=$b[y]"); }, -146);
  Expect(Ask(1020) + S, Answer(1020) + H(0), [&] { return session_.CloseIdleTables(); }, 0);
  Expect(Ask(1021) + S + U(u"Alt") + U(u"pw"), Answer(1021) + H(-51),
         [&] { return session_.DeleteTable(Wz(u"Alt"), Wz(u"pw")); }, -51);
  Expect(Ask(1022) + S + T("kunden.dat"), Answer(1022) + H(1), [&] { return session_.TableExists("kunden.dat"); },
         1);
  {
    // Starting at -1 proves that both values are written, not just the first.
    int16_t properties[2] = {-1, -1};
    Expect(Ask(1026) + S, Answer(1026) + H(0) + B(W(1) + W(2)),
           [&] { return session_.GetDatabaseProperties(properties); }, 0);
    EXPECT_EQ(properties[0], 1);
    EXPECT_EQ(properties[1], 2);
  }
  {
    // Room for 3 characters and the zero: the text is cut to "$a=", but the result still reports
    // 5.
    uint16_t links[4] = {};
    Expect(Ask(1027) + S, Answer(1027) + W(5) + U(u"$a=$b"), [&] { return session_.GetTableLinks(links, 3); }, 5);
    EXPECT_EQ(Utf16(links), u"$a=");
  }
  Expect(Ask(1028) + S + U(u"$a[x]=$b[y]"), Answer(1028) + H(-50),
         [&] { return session_.SetTableLinks(Wz(u"$a[x]=$b[y]")); }, -50);
  {
    uint8_t out[6];
    // The value has 6 bytes and the call allows 5, so the last byte must still be EE. The two
    // cursors, 772 and 777, leave as slots 4 and 9.
    std::memset(out, 0xEE, sizeof out);
    Expect(Ask(1030) + S + I(2) + W(4) + W(9) + H(3) + U(u"x>1") + I(5), Answer(1030) + H(0) + T(std::string("\x03\x00\x00\x00\x01\x02", 6)),
           [&] { return session_.EvaluateOnCursors({static_cast<int16_t>(kCursor), kLocal * 256 + 9}, 3, out, Wz(u"x>1"), 5); },
           0);
    // The value is cut to the buffer's size, nothing written beyond it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("\x03\x00\x00\x00\x01\xEE", 6));
  }
  {
    // The columns are joined without a gap, as the caller's array would be; the second block must
    // start at byte 568.
    const std::string columns = column1 + column2;
    Expect(Ask(1031) + S + B(header) + U(u"pw") + W(2) + B(column1) + B(column2) + W(1) + B(key) + W(1) + B(check) +
               W(1) + B(foreignKey),
           Answer(1031) + H(-14),
           [&] {
             return session_.CreateTable(reinterpret_cast<const uint8_t*>(header.data()), Wz(u"pw"), 2,
                                         reinterpret_cast<const uint8_t*>(columns.data()), 1,
                                         reinterpret_cast<const uint8_t*>(key.data()), 1,
                                         reinterpret_cast<const uint8_t*>(check.data()), 1,
                                         reinterpret_cast<const uint8_t*>(foreignKey.data()));
           },
           -14);
    // No arrays: counts of 0.
    Expect(Ask(1031) + S + B(header) + U(u"") + W(0) + W(0) + W(0) + W(0), Answer(1031) + H(0),
           [&] {
             return session_.CreateTable(reinterpret_cast<const uint8_t*>(header.data()), nullptr, 0, nullptr, 0,
                                         nullptr, 0, nullptr, 0, nullptr);
           },
           0);
  }
  {
    uint8_t record[162] = {};
    // This request starts with the relation instead of the session word.
    Expect(Ask(1033) + kServerRelation + T("Name"), Answer(1033) + H(0) + B(stats),
           [&] { return session_.GetIndexStatistics(kRelation, "Name", record); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 162), stats);
  }
  Expect(Ask(1039) + S + B(params), Answer(1039) + H(0),
         [&] { return session_.SetSessionParams(reinterpret_cast<const uint8_t*>(params.data())); }, 0);
  // 4 * 256 + 3 is slot 3 of server session 5 and comes back as 2 * 256 + 3 = 515.
  Expect(Ask(1040) + S + U(u"Orte"), Answer(1040) + W(4 * 256 + 3),
         [&] { return session_.FindRelation(Wz(u"Orte")); }, (kLocal - 1) * 256 + 3);
  Expect(Ask(1041) + S + W(1) + W(0) + I(2500), Answer(1041) + H(0), [&] { return session_.SetLockParams(1, 0, 2500); },
         0);
  {
    uint8_t out[16] = {};
    // One cursor: the count 1, then a block of 2 bytes holding slot 4. The answer combines an
    // error status with an empty value, which must still be read cleanly up to its end.
    Expect(Ask(1050) + S + H(2) + I(1) + B(W(4)) + U(u"a;b") + I(16), Answer(1050) + H(-7) + T(""),
           [&] { return session_.Evaluate(2, {static_cast<int16_t>(kCursor)}, out, Wz(u"a;b"), 16); }, -7);
  }
  {
    uint8_t record[692] = {};
    Expect(Ask(1055) + S, Answer(1055) + H(0) + B(params),
           [&] { return session_.GetDefaultSessionParams(record); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 692), params);
  }
  Expect(Ask(1003) + S, Answer(1003) + H(0), [&] { return session_.FreeSession(); }, 0);
}

// None of these requests carries a session word; the relation identifies the target.
TEST_F(RemoteSessionWire, RelationRequests) {
  const std::string header = Pattern(268, 11);
  const std::string column = Pattern(568, 12), key = Pattern(298, 13), check = Pattern(556, 14);
  const std::string foreignKey = Pattern(604, 15), fulltext = Pattern(1106, 16), request = Pattern(1820, 17);
  const std::string counted = Pattern(1820, 18), info = Pattern(18, 19);
  // Requests 2000, 2001, 2015, 2020 and 2030 send the bare slot 7, the others the full server
  // handle 1031. The difference belongs to the protocol, so neither form can stand in for the
  // other.
  const std::string slot = W(7);
  // Points into the string without a copy, so the string must live until the call is over.
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };

  {
    // Five bytes for a capacity of 4: the sizes in these calls leave out the terminator, with
    // GetLinkTableNames as the exception.
    char name[5];
    Expect(Ask(2000) + slot + W(4) + H(1), Answer(2000) + H(0) + T("/db/kunden.dat"),
           [&] { return session_.GetTableName(kRelation, name, 4, 1); }, 0);
    EXPECT_STREQ(name, "/db/");
  }
  {
    char own[16], parent[16];
    // The call names the parent first, with its size 3 before 15, but the wire has the own side
    // first in both request and answer. The returned 4 * 256 + 9 is a relation and is mapped to
    // kOther.
    Expect(Ask(2001) + slot + W(15) + W(3), Answer(2001) + W(4 * 256 + 9) + T("OrtNr") + T("Nummer"),
           [&] { return session_.GetLinkFields(kRelation, parent, own, 3, 15); }, kOther);
    EXPECT_STREQ(own, "OrtNr");
    EXPECT_STREQ(parent, "Num");
  }
  // The layout of request 1031 with the relation in place of the session word.
  Expect(Ask(2004) + kServerRelation + B(header) + U(u"pw") + W(1) + B(column) + W(1) + B(key) + W(1) + B(check) +
             W(1) + B(foreignKey),
         Answer(2004) + H(-21),
         [&] {
           return session_.RestructureTable(kRelation, bytes(header), Wz(u"pw"), 1, bytes(column), 1, bytes(key), 1,
                                            bytes(check), 1, bytes(foreignKey));
         },
         -21);
  Expect(Ask(2005) + kServerRelation, Answer(2005) + W(3), [&] { return session_.GetCheckCount(kRelation); }, 3);
  {
    uint8_t record[556] = {};
    Expect(Ask(2006) + kServerRelation + W(2), Answer(2006) + H(0) + B(check),
           [&] { return session_.GetCheckInfo(kRelation, 2, record); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 556), check);
  }
  Expect(Ask(2007) + kServerRelation, Answer(2007) + W(1), [&] { return session_.GetFulltextIndexCount(kRelation); },
         1);
  {
    std::vector<uint8_t> record(1106);
    Expect(Ask(2008) + kServerRelation + W(1), Answer(2008) + H(0) + B(fulltext),
           [&] { return session_.GetFulltextIndexInfo(kRelation, 1, record.data()); }, 0);
    EXPECT_EQ(std::string(record.begin(), record.end()), fulltext);
  }
  {
    char names[32];
    Expect(Ask(2009) + kServerRelation + W(31), Answer(2009) + H(0) + T("ID,Name"),
           [&] { return session_.GetIndexNames(kRelation, names, 31); }, 0);
    EXPECT_STREQ(names, "ID,Name");
  }
  {
    char names[32];
    std::memset(names, 'x', sizeof names);
    // Here the size is that of the whole buffer, 32 and not 31. The list is a run of
    // zero-terminated names, and one more zero is written behind its 13 bytes.
    Expect(Ask(2010) + kServerRelation + W(32), Answer(2010) + H(0) + T(std::string("Orte\0Farben\0\0", 13)),
           [&] { return session_.GetLinkTableNames(kRelation, names, 32); }, 0);
    EXPECT_EQ(std::string(names, 14), std::string("Orte\0Farben\0\0\0", 14));
  }
  {
    char definition[8];
    // A result of 1 is passed through like any status, and the definition is cut to 7 characters.
    Expect(Ask(2011) + kServerRelation + T("Name") + W(7) + W(1) + W(0), Answer(2011) + H(1) + T("UPPER(Name)"),
           [&] { return session_.GetIndexDefinition(kRelation, "Name", definition, 7, 1, 0); }, 1);
    EXPECT_STREQ(definition, "UPPER(N");
  }
  Expect(Ask(2012) + kServerRelation + T("Name") + T("Name") + W(1), Answer(2012) + H(-18),
         [&] { return session_.CreateIndex(kRelation, "Name", "Name", 1); }, -18);
  Expect(Ask(2013) + kServerRelation + T("Name"), Answer(2013) + H(0),
         [&] { return session_.DeleteIndex(kRelation, "Name"); }, 0);
  {
    uint8_t record[268] = {};
    Expect(Ask(2015) + slot, Answer(2015) + H(0) + B(header), [&] { return session_.GetTableHeader(kRelation, record); },
           0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 268), header);
  }
  Expect(Ask(2017) + kServerRelation, Answer(2017) + W(2), [&] { return session_.GetForeignKeyCount(kRelation); }, 2);
  {
    uint8_t record[604] = {};
    Expect(Ask(2018) + kServerRelation + W(1), Answer(2018) + H(0) + B(foreignKey),
           [&] { return session_.GetForeignKeyInfo(kRelation, 1, record); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 604), foreignKey);
  }
  {
    char own[8], other[8];
    // Both relations go as full server handles, 1031 and 1033. The own field again comes first on
    // the wire although the call takes the other buffer first. The result 2 is not a handle and
    // stays unmapped.
    Expect(Ask(2019) + kServerRelation + W(4 * 256 + 9) + W(7) + W(7), Answer(2019) + H(2) + T("A") + T("B"),
           [&] { return session_.GetRelationLink(kRelation, kOther, other, own, 7, 7); }, 2);
    EXPECT_STREQ(own, "A");
    EXPECT_STREQ(other, "B");
  }
  // A null index name becomes an empty text, not a missing field.
  Expect(Ask(2020) + slot + T(""), Answer(2020) + H(0), [&] { return session_.RegenerateIndexes(kRelation, nullptr); },
         0);
  {
    // The call reads its request from this buffer and writes the answer back into it, so a copy is
    // passed and the original stays available for the comparison.
    std::string record = request;
    Expect(Ask(2022) + kServerRelation + B(request), Answer(2022) + H(0) + B(counted),
           [&] { return session_.CreateFulltextLinkIndex(kRelation, reinterpret_cast<uint8_t*>(record.data())); }, 0);
    EXPECT_EQ(record, counted);
  }
  Expect(Ask(2023) + kServerRelation + T("Volltext") + T("Name,Text") + T("dict"), Answer(2023) + H(-32),
         [&] { return session_.AddFulltextIndex(kRelation, "Volltext", "Name,Text", "dict"); }, -32);
  // 100000 does not fit into 16 bits, so this count must be read as a 32-bit integer.
  Expect(Ask(2025) + kServerRelation, Answer(2025) + I(100000), [&] { return session_.GetTableRecordCount(kRelation); },
         100000);
  {
    char names[16];
    // The two relations travel in different forms: the first as the server handle, the second as
    // its slot 9.
    Expect(Ask(2026) + kServerRelation + W(9) + W(15), Answer(2026) + H(0) + T("Farbe"),
           [&] { return session_.GetLinkColumnNames(kRelation, static_cast<int16_t>(kOther), names, 15); }, 0);
    EXPECT_STREQ(names, "Farbe");
  }
  {
    uint8_t record[18] = {};
    Expect(Ask(2027) + kServerRelation, Answer(2027) + H(0) + B(info), [&] { return session_.GetTableInfo(kRelation, record); },
           0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 18), info);
  }
  Expect(Ask(2028) + kServerRelation, Answer(2028) + H(-51), [&] { return session_.CloseRelation(kRelation); }, -51);
  {
    char name[64];
    Expect(Ask(2030) + slot + T("Farbe") + W(63), Answer(2030) + H(0) + T("kunden_farbe.rel"),
           [&] { return session_.GetSideFileName(kRelation, "Farbe", name, 63); }, 0);
    EXPECT_STREQ(name, "kunden_farbe.rel");
  }
}

// What the caller's buffers hold afterwards is what the local call leaves:
// the link-table list cut to size - 1 bytes and a zero, and link fields the
// server's call did not write (no texts in the answer) left alone.
TEST_F(RemoteSessionWire, BuffersChangeAsTheLocalCallChangesThem) {
  // The length is given explicitly because the text contains zeros: 4 + 1 + 6 + 1 + 1 = 13 bytes.
  const std::string list("Orte\0Farben\0\0", 13);
  struct Cut {
    int32_t size;
    std::string bytes;  // the buffer's first 16 bytes afterwards
  };
  // With size 32 the 13 bytes fit and a zero follows at index 13. Size 6 keeps 5 bytes and a zero,
  // and size 1 leaves room for the zero alone. The 'x' bytes behind must be untouched.
  const Cut cuts[] = {
      {32, std::string("Orte\0Farben\0\0\0xx", 16)},
      {6, std::string("Orte\0\0xxxxxxxxxx", 16)},
      {1, std::string("\0xxxxxxxxxxxxxxx", 16)},
  };
  for (const Cut& cut : cuts) {
    char names[32];
    std::memset(names, 'x', sizeof names);
    // The peer sends the complete list for each size, so the cut is the client's own work.
    Expect(Ask(2010) + kServerRelation + W(static_cast<uint16_t>(cut.size)), Answer(2010) + H(0) + B(list),
           [&] { return session_.GetLinkTableNames(kRelation, names, cut.size); }, 0);
    EXPECT_EQ(std::string(names, 16), cut.bytes) << cut.size;
  }
  char own[16] = "stale", parent[16] = "stale";
  // The answer ends after the result and has no text fields. The client must accept that and must
  // not clear the buffers.
  Expect(Ask(2001) + W(7) + W(15) + W(15), Answer(2001) + H(0),
         [&] { return session_.GetLinkFields(kRelation, parent, own, 15, 15); }, 0);
  EXPECT_STREQ(own, "stale");
  EXPECT_STREQ(parent, "stale");
  // The same rule for the second call with two texts, here together with the error -103.
  Expect(Ask(2019) + kServerRelation + kServerRelation + W(15) + W(15), Answer(2019) + H(-103),
         [&] { return session_.GetRelationLink(kRelation, kRelation, parent, own, 15, 15); }, -103);
  EXPECT_STREQ(own, "stale");
}

TEST_F(RemoteSessionWire, LongTextsKeepLaterFieldsInStep) {
  // The first list is longer than its buffer: its excess is skipped, and
  // the second list is still read from its own field.
  char own[4], parent[16];
  // The own list has 11 characters and room for 3. If the remaining 8 were not skipped, they would
  // be taken for the length of the next field.
  Expect(Ask(2001) + W(7) + W(3) + W(15), Answer(2001) + H(0) + T("Nummer,Name") + T("Ort"),
         [&] { return session_.GetLinkFields(kRelation, parent, own, 15, 3); }, 0);
  EXPECT_STREQ(own, "Num");
  EXPECT_STREQ(parent, "Ort");
}

TEST_F(RemoteSessionWire, NothingIsSentOnceDisconnected) {
  session_.Disconnect();
  EXPECT_FALSE(session_.IsConnected());
  // The count is compared before and after, which shows that the call was refused without a
  // request being counted; -106 comes from the client itself.
  const uint32_t before = session_.RequestCount();
  EXPECT_EQ(session_.CloseDatabase(), -106);
  EXPECT_EQ(session_.RequestCount(), before);
}

TEST(RemoteSessionLogin, RefusedLoginClosesTheConnection) {
  ThreadPeer peer;
  TVlnRemoteSession session("/db", "localhost");
  int16_t answer = 0;
  // The login answer has one number, either the session or an error; a negative one is returned
  // and ends the connection.
  peer.Accept(Answer(1) + H(-58), [&] { answer = session.Connect(1); });
  EXPECT_EQ(answer, -58);
  EXPECT_FALSE(session.IsConnected());
  // Later calls answer -106, not the -58 of the login.
  EXPECT_EQ(session.CloseDatabase(), -106);
}

TEST(RemoteSessionLogin, NoServerIsUnavailable) {
  RemoteSettingsScope settings;  // an empty folder: nobody listens
  TVlnRemoteSession session("/db", "localhost");
  EXPECT_EQ(session.Connect(1), -106);
  EXPECT_FALSE(session.IsConnected());
}

TEST(RemoteSessionLogin, TcpOnlyWhenSwitchedOn) {
  RemoteSettingsScope settings;
  ThvStreamListener listener;
  std::string error;
  // Port 0 lets the system choose a free port, which Port() then reports, so parallel test runs do
  // not collide.
  ASSERT_TRUE(listener.ListenTcp("127.0.0.1", 0, error)) << error;
  // The listener is running during this attempt, so the -106 has to come from the switch and not
  // from a missing server.
  VlnRemoteSettings().tcpEnabled = false;
  TVlnRemoteSession refused("/db", "127.0.0.1:" + std::to_string(listener.Port()));
  EXPECT_EQ(refused.Connect(1), -106);
  VlnRemoteSettings().tcpEnabled = true;
  TVlnRemoteSession session("/db", "127.0.0.1:" + std::to_string(listener.Port()));
  std::string login;
  // Connect waits for the login answer, so the server has to accept, read and reply on a second
  // thread.
  std::thread server([&] {
    ThvStreamSocket socket = listener.Accept(kPeerWaitMs);
    login = ReadMessage(socket);
    SendRaw(socket, Framed(Answer(1) + W(2)));
  });
  EXPECT_EQ(session.Connect(1), 2);
  // Login is written by the thread and may be read after the join.
  server.join();
  // The login carries the database path alone; the host and port serve to find the server and are
  // not sent.
  EXPECT_EQ(login, Ask(1) + T("/db"));
}

}  // namespace
