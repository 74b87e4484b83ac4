// Remote sessions through the flat interface: a "path@host" address logs in
// at the server, session, table and index calls travel as the server's
// requests with translated handles, the last error is the server's, and
// calls the server does not offer answer without traffic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/session/VlnLastError.h"
#include "engine/relations/testsupport/RemotePeer.h"

using namespace RemoteWire;

namespace {

class ApiRemoteTest : public ApiTest {
 protected:
  // A remote session logged in as server session 3.
  int32_t Login() {
    int32_t session = 0;
    const std::string login =
        peer_.Accept(Answer(1) + W(3), [&] { session = VlnCreateSession("/srv/daten@localhost"); });
    EXPECT_EQ(login, Ask(1) + T("/srv/daten"));
    return session;
  }

  template <typename Call>
  std::string Serve(const std::string& answer, Call call) {
    return peer_.Serve(answer, call);
  }

  ThreadPeer peer_;
};

TEST_F(ApiRemoteTest, SessionAndRelationCallsTravelWithTranslatedHandles) {
  // A local session first, so the remote one is number 2.
  ASSERT_EQ(VlnCreateSession(temp.File("lokal").c_str()), 1);
  const int32_t session = Login();
  ASSERT_EQ(session, 2);
  EXPECT_EQ(VlnApi::SessionKind(session), VlnApi::kRemote);

  int32_t relation = 0;
  const std::vector<uint16_t> name = Wide("Kunden");
  // The server's relation 2 * 256 + 5 is slot 5 of local session 2.
  EXPECT_EQ(Serve(Answer(1011) + W(2 * 256 + 5),
                  [&] { relation = VlnOpenTable(session, name.data(), nullptr, 0, 0, 0); }),
            Ask(1011) + W(3) + U(u"Kunden") + U(u"") + H(0) + W(0) + W(0));
  ASSERT_EQ(relation, 256 + 5);
  EXPECT_EQ(VlnApi::RelationKind(relation), VlnApi::kRemote);

  int32_t count = 0;
  EXPECT_EQ(Serve(Answer(2025) + I(123456), [&] { count = VlnGetTableRecordCount(relation); }),
            Ask(2025) + W(2 * 256 + 5));
  EXPECT_EQ(count, 123456);

  char table[32] = {};
  int32_t status = -1;
  EXPECT_EQ(Serve(Answer(2000) + H(0) + T("kunden.dat"), [&] { status = VlnGetTableName(relation, table, 31, 0); }),
            Ask(2000) + W(5) + W(31) + H(0));
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(table, "kunden.dat");

  EXPECT_EQ(Serve(Answer(1002) + H(0), [&] { status = VlnCloseDatabase(session); }), Ask(1002) + W(3));
  EXPECT_EQ(status, 0);

  // Freed at the server, then here.
  EXPECT_EQ(Serve(Answer(1003) + H(0), [&] { status = VlnFreeSession(session); }), Ask(1003) + W(3));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(VlnApi::SessionKind(session), VlnApi::kInvalid);
  EXPECT_EQ(VlnCloseDatabase(session), kVlnStatusInvalidSession);
}

TEST_F(ApiRemoteTest, CursorCallsTravelWithTheServersCursor) {
  const int32_t session = Login();
  ASSERT_EQ(session, 1);
  const int32_t relation = 7;  // slot 7 of session 1 here and of server session 3 there
  int32_t cursor = 0;
  EXPECT_EQ(Serve(Answer(3000) + W(9), [&] { cursor = VlnOpenCursor(relation, "Liste"); }),
            Ask(3000) + W(2 * 256 + 7) + T("Liste"));
  ASSERT_EQ(cursor, 256 + 9);
  EXPECT_EQ(VlnApi::CursorKind(cursor), VlnApi::kRemote);

  int32_t moved = 0;
  EXPECT_EQ(Serve(Answer(3021) + I(3), [&] { moved = VlnMoveBy(cursor, 3); }), Ask(3021) + W(9) + I(3));
  EXPECT_EQ(moved, 3);

  // A blob of 10000 bytes in three pieces and the end.
  std::string blob(10000, '\0');
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 31);
  std::vector<uint8_t> read(10000);
  int32_t status = -1;
  const std::vector<std::string> requests = peer_.ServeEach(
      {Answer(3501) + H(0) + blob.substr(0, 4096), Answer(3501) + H(0) + blob.substr(4096, 4096),
       Answer(3501) + H(0) + blob.substr(8192), Answer(3502) + H(0)},
      [&] { status = VlnReadBlobData(cursor, read.data(), 10000); });
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2], Ask(3501) + W(9) + I(8192) + I(1808));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(read.begin(), read.end()), blob);

  EXPECT_EQ(Serve(Answer(4010) + H(0), [&] { status = VlnFreeStatement(256 + 4); }), Ask(4010) + W(4));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Serve(Answer(3001) + H(0), [&] { status = VlnCloseCursor(cursor); }), Ask(3001) + W(9));
  EXPECT_EQ(status, 0);
  // Local cursor handles are untouched by the remote one.
  EXPECT_EQ(VlnCloseCursor(9), kVlnStatusInvalidCursor);
}

TEST_F(ApiRemoteTest, TheLastErrorIsTheServers) {
  const int32_t session = Login();
  ASSERT_GT(session, 0);
  int16_t code = 0;
  char text[64] = {};
  int32_t status = -1;
  EXPECT_EQ(Serve(Answer(1009) + H(0) + H(-41) + T("Tabelle Kunden ist gesperrt"),
                  [&] { status = VlnGetLastError(session, &code, text, 63); }),
            Ask(1009) + W(3) + W(63));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(code, -41);
  EXPECT_STREQ(text, "Tabelle Kunden ist gesperrt");

  uint16_t wide[16] = {};
  EXPECT_EQ(Serve(Answer(1010) + H(7) + U(u"Summe(x"), [&] { status = VlnGetLastErrorText(session, wide, 15); }),
            Ask(1010) + W(3) + W(15));
  EXPECT_EQ(status, 7);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"Summe(x");
}

TEST_F(ApiRemoteTest, TheNativeExportTravelsWithItsColumnMap) {
  ASSERT_EQ(Login(), 1);
  int32_t cursor = 0;
  Serve(Answer(3000) + W(9), [&] { cursor = VlnOpenCursor(7, "Liste"); });
  ASSERT_EQ(cursor, 256 + 9);
  // The map has one entry per column: the client asks how many first.
  const int16_t map[2] = {2, 0};
  int32_t result = 0;
  const std::vector<std::string> requests = peer_.ServeEach(
      {Answer(3014) + H(2), Answer(3043) + I(5)},
      [&] { result = VlnExportNative(cursor, "/srv/kopie", map, "Age > 1", nullptr); });
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Ask(3014) + W(9));
  EXPECT_EQ(requests[1], Ask(3043) + W(9) + T("/srv/kopie") + I(2) + I(4) + H(2) + H(0) + T("Age > 1"));
  EXPECT_EQ(result, 5);
  EXPECT_EQ(Serve(Answer(3043) + I(-204), [&] { result = VlnExportNative(cursor, "k", nullptr, nullptr, nullptr); }),
            Ask(3043) + W(9) + T("k") + I(0) + I(0) + T(""));
  EXPECT_EQ(result, -204);
}

TEST_F(ApiRemoteTest, CallsWithoutAServerRequestAnswerWithoutTraffic) {
  const int32_t session = Login();
  ASSERT_GT(session, 0);
  EXPECT_EQ(VlnSetVariable(session, "x", "1"), kVlnStatusNotSupported);
  EXPECT_EQ(VlnRecalcAutoInc((session - 1) * 256 + 1), kVlnStatusNotSupported);
  // Nothing was sent: the next request is the first the server sees.
  int32_t single = -1;
  EXPECT_EQ(Serve(Answer(1004) + H(1), [&] { single = VlnIsSingleFileDatabase(session); }), Ask(1004) + W(3));
  EXPECT_EQ(single, 1);
}

TEST_F(ApiRemoteTest, ARefusedLoginLeavesNoSession) {
  int32_t session = 0;
  peer_.Accept(Answer(1) + H(kVlnStatusDatabaseNotFound), [&] { session = VlnCreateSession("/srv/fehlt@localhost"); });
  EXPECT_EQ(session, kVlnStatusDatabaseNotFound);
  EXPECT_EQ(VlnApi::SessionKind(1), VlnApi::kInvalid);
}

TEST_F(ApiRemoteTest, ABrokenConnectionAnswersUnavailableToEveryCall) {
  const int32_t session = Login();
  ASSERT_GT(session, 0);
  peer_.Socket().Close();
  EXPECT_EQ(VlnCloseDatabase(session), kVlnStatusServerUnavailable);
  int16_t code = 0;
  char text[8] = {};
  EXPECT_EQ(VlnGetLastError(session, &code, text, 7), kVlnStatusServerUnavailable);
  // Relation handles of the session still name it: they answer the same.
  EXPECT_EQ(VlnGetTableRecordCount(256 * (session - 1) + 4), kVlnStatusServerUnavailable);
  // Freeing it still frees it here.
  EXPECT_EQ(VlnFreeSession(session), kVlnStatusServerUnavailable);
  EXPECT_EQ(VlnApi::SessionKind(session), VlnApi::kInvalid);
}

TEST_F(ApiRemoteTest, TheDatabaseCallsSendThePathWithoutTheServersName) {
  // The data-set layer hands its whole location to the session and to the
  // database calls; the server knows the database by its path alone.
  const int32_t session = Login();
  ASSERT_GT(session, 0);
  const struct {
    const char* location;
    std::string sent;
  } cases[] = {
      {"/srv/daten@localhost", "/srv/daten"},
      {"/srv/daten@db-1.example:7001", "/srv/daten"},
      {"/srv/daten", "/srv/daten"},
      // A Linux path may hold "@": only a host name after the last one counts.
      {"/srv/a@b/daten", "/srv/a@b/daten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    int32_t status = -1;
    EXPECT_EQ(Serve(Answer(1001) + H(0),
                    [&] { status = VlnConnectDatabase(session, c.location, nullptr, nullptr, 0, 0); }),
              Ask(1001) + W(3) + T(c.sent) + U(u"") + U(u"") + H(0));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Serve(Answer(1000) + H(0), [&] { status = VlnCreateDatabase(session, 1, c.location, 1, 0, nullptr); }),
              Ask(1000) + W(3) + W(1) + T(c.sent) + H(1) + H(0) + U(u""));
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
