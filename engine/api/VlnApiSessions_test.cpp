// Sessions and databases through the engine interface: the session limit,
// the "@" rule, the parameter record against a hand-written fixture,
// connect flags observed from a second real process, password statuses
// and retries, the reason of a failed connect, expressions compiled
// through C, and creating databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiDatabaseAddress.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnLocks.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"
#include "language/store/VlnVariables.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using ApiSessionTest = ApiTest;

// Numbers run from 1 to 100 and a new session gets a free one, so with all others taken the freed
// 37 is the only possible answer.
TEST_F(ApiSessionTest, TheHundredAndFirstSessionIsRefusedAndAFreedNumberIsGivenOutNext) {
  std::vector<int32_t> sessions;
  for (int i = 0; i < 100; ++i) {
    const int32_t s = VlnCreateSession(temp.File("db").c_str());
    ASSERT_EQ(s, i + 1);
    sessions.push_back(s);
  }
  EXPECT_EQ(VlnCreateSession(temp.File("db").c_str()), kVlnStatusNoSession);
  EXPECT_EQ(VlnFreeSession(37), 0);
  EXPECT_EQ(VlnCreateSession(temp.File("db").c_str()), 37);
}

// The text is split at its last "@", and only if what follows is a host name with an optional
// port. Otherwise the whole text stays the path and the host is empty, so a local folder with "@"
// in its name keeps working.
TEST(ApiDatabaseAddress, ARemoteSessionNeedsAHostNameAfterTheLastAt) {
  struct Case {
    const char* text;
    bool remote;
    const char* path;
    const char* host;
  };
  // Ports of two and four digits pass, while six digits, none, or a trailing letter make the text
  // a local path. A space, a slash or a letter outside ASCII does the same to the host. An empty
  // path before the "@" is still remote.
  const std::vector<Case> cases = {
      {"/data/shop", false, "/data/shop", ""},
      {"/data/shop@server", true, "/data/shop", "server"},
      {"/data/shop@db-1.example.org", true, "/data/shop", "db-1.example.org"},
      {"/data/shop@server:7017", true, "/data/shop", "server:7017"},
      {"shop@10.0.0.7:80", true, "shop", "10.0.0.7:80"},
      {"/home/a@b/shop", false, "/home/a@b/shop", ""},        // "@" inside a folder name
      {"/data/x@y/shop@server", true, "/data/x@y/shop", "server"},
      {"/data/shop@", false, "/data/shop@", ""},              // no host
      {"/data/shop@server:", false, "/data/shop@server:", ""}, // no port
      {"/data/shop@server:123456", false, "/data/shop@server:123456", ""},
      {"/data/shop@server:80x", false, "/data/shop@server:80x", ""},
      {"/data/shop@ser ver", false, "/data/shop@ser ver", ""},
      {"/data/shop@server/x", false, "/data/shop@server/x", ""},
      {"/data/shop@sérver", false, "/data/shop@sérver", ""},
      {"@server", true, "", "server"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const VlnApi::DatabaseAddress spec = VlnApi::ParseDatabaseAddress(c.text);
    EXPECT_EQ(spec.remote, c.remote) << c.text;
    EXPECT_EQ(spec.path, c.path) << c.text;
    EXPECT_EQ(spec.host, c.host) << c.text;
  }
}

// The remote case fails on creation, because the server is needed at once. The local case succeeds
// although no database is there, since creating a local session does not open the path.
TEST_F(ApiSessionTest, ARemoteAddressFindsNoServerAndALocalPathWithAtIsLocal) {
  EXPECT_EQ(VlnCreateSession("/data/shop@server"), kVlnStatusServerUnavailable);
  // The part after the last "@" holds a "/": a folder, not a host.
  const int32_t local = VlnCreateSession(temp.File("a@b/db").c_str());
  ASSERT_GT(local, 0);
  EXPECT_EQ(VlnApi::SessionKind(local), VlnApi::kLocal);
}

// The parameter record as documented, filled by hand.
std::vector<uint8_t> ParamsFixture(const std::string& privateDirectory) {
  std::vector<uint8_t> record(kVlnSessionParamsSize, 0xEE);
  std::fill(record.begin(), record.begin() + 257, 0);
  PutTextAt(record.data(), 0, "Kasse");
  std::fill(record.begin() + 257, record.begin() + 385, 0);
  PutTextAt(record.data(), 257, privateDirectory);
  PutIntAt(record.data(), 388, 123456789);
  std::fill(record.begin() + 392, record.begin() + 433, 0);
  PutTextAt(record.data(), 392, "Kasse 3");
  std::fill(record.begin() + 433, record.begin() + 690, 0);
  return record;
}

TEST_F(ApiSessionTest, TheParameterRecordMatchesItsLayout) {
  const int32_t session = VlnCreateSession(temp.File("db").c_str());
  std::vector<uint8_t> record(kVlnSessionParamsSize, 0xEE);
  ASSERT_EQ(VlnGetDefaultSessionParams(session, record.data()), 0);
  // Starts from zeros, so the comparison also proves that the gaps and the unused rest of each
  // text field are written; a single 0xEE left over would fail it.
  std::vector<uint8_t> expected(kVlnSessionParamsSize, 0);
  PutTextAt(expected.data(), 0, "AUTO");
  PutTextAt(expected.data(), 392, "Undefined");
  // Puts the id together from its bytes, lowest first. It is random, so it is checked for its
  // range and then copied into the expected record.
  const int32_t id = static_cast<int32_t>(record[388] | record[389] << 8 | record[390] << 16 | record[391] << 24);
  EXPECT_GE(id, 0);
  EXPECT_LE(id, 2147483646);
  PutIntAt(expected.data(), 388, id);
  EXPECT_EQ(record, expected);

  const std::string folder = temp.File("private/tmp");
  const std::vector<uint8_t> given = ParamsFixture(folder);
  // The values are read back from the services, which shows that each field reaches its setter and
  // not just that the call succeeds.
  ASSERT_EQ(VlnSetSessionParams(session, given.data()), 0);
  TVlnServices* services = VlnApi::LocalSession(session)->Services();
  EXPECT_EQ(services->SessionId(), 123456789u);
  EXPECT_EQ(services->ConnectionName(), "Kasse 3");
  EXPECT_EQ(services->PrivateDirectory(), folder);
  // The temporary directory comes from the same field, but is kept with a closing slash.
  EXPECT_EQ(services->TempDirectory(), folder + "/");
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the private directory is made";
  // A null record is accepted by both calls and does nothing.
  EXPECT_EQ(VlnGetDefaultSessionParams(session, nullptr), 0);
  EXPECT_EQ(VlnSetSessionParams(session, nullptr), 0);
}

// No field has a terminating zero here, so each text must stop at its own width. The connection
// name starts at 392 and the next field at 433, which leaves 433 - 392 = 41 characters.
TEST_F(ApiSessionTest, TextsThatFillTheirFieldsEndAtTheFieldsEnd) {
  const int32_t session = VlnCreateSession(temp.File("db").c_str());
  std::vector<uint8_t> record(kVlnSessionParamsSize, 'A');
  // Left filled, this field would make the call create a folder with a name of 128 letters.
  std::fill(record.begin() + 257, record.begin() + 385, 0);  // no private directory
  ASSERT_EQ(VlnSetSessionParams(session, record.data()), 0);
  EXPECT_EQ(VlnApi::LocalSession(session)->Services()->ConnectionName(), std::string(41, 'A'));
}

// The parameter is the database type: 0 for a directory with files, 1 for a single file. Each test
// runs for both, since the two kinds have to give the same answers to flags and locks.
class ApiDatabaseKinds : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  // A database of the test's kind with the table "T" (one text column).
  void MakeDatabase() {
    const int32_t session = Connected(GetParam());
    const std::vector<uint8_t> header = HeaderRecord("T");
    const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}});
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    ASSERT_EQ(VlnFreeSession(session), 0);
  }
  // A session connected with the flags and "T" opened in the mode; the
  // relation handle (negative: the failed step's status).
  int32_t OpenT(int16_t flags, int16_t mode, int32_t* sessionOut = nullptr) {
    const std::string path = DatabasePath(GetParam());
    const int32_t session = VlnCreateSession(path.c_str());
    // Handed out before connecting, so the caller can free the session even when a later step
    // fails.
    if (sessionOut != nullptr) *sessionOut = session;
    const int32_t connected = VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, flags);
    if (connected != 0) return connected;
    const std::vector<uint16_t> name = Wide("T");
    return VlnOpenTable(session, name.data(), nullptr, mode, 0, 0);
  }
  // In a second process: 0 when the table could be opened in the mode, 1
  // when it was refused.
  int OpenedByAnotherProcess(int16_t mode) {
    return hvRunInChild([&] { return OpenT(0, mode) > 0 ? 0 : 1; });
  }
  // In a second process connected with the flags: 0 when a record could be
  // appended to "T", 1 when the write was refused, 2 when "T" did not open.
  int AppendedByAnotherProcess(int16_t flags) {
    return hvRunInChild([&] {
      int32_t session = 0;
      const int32_t relation = OpenT(flags, kVlnOpenWriteBits, &session);
      if (relation <= 0) return 2;
      // The low byte of the relation handle is the table's number within its session.
      auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(relation & 0xFF));
      if (table == nullptr) return 2;
      std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
      // Starts as refused, so a write lock that is not granted needs no branch of its own. An
      // exception during the append counts as refused too.
      int appended = 1;
      try {
        if (table->WriteLock() >= 0) {
          appended = table->AppendRecord(record.data(), nullptr) > 0 ? 0 : 1;
          table->ReleaseWriteLock();
        }
      } catch (...) {
        appended = 1;
      }
      VlnFreeSession(session);
      return appended;
    });
  }
  // In a second process that reads "T": the sessions its lock file lists
  // as using the table (the child itself among them).
  int UsersSeenByAnotherProcess() {
    return hvRunInChild([&] {
      int32_t session = 0;
      const int32_t relation = OpenT(0, 0, &session);
      // The codes 100 and 101 lie far from the counts of 1 and 2 the tests expect, so a child that
      // fails to open "T" cannot pass for a user count.
      if (relation <= 0) return 100;
      auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(relation & 0xFF));
      if (table == nullptr) return 101;
      TVlnTableUsage usage;
      table->GetUsageInfo(usage);
      int users = 0;
      for (const TVlnTableUsageEntry& entry : usage.entries) users += entry.inUse ? 1 : 0;
      return users;
    });
  }
  // Only the directory kind keeps a lock file of its own beside the table, so for a single file
  // this is false whatever the sessions do.
  bool LockFileOfT() const {
    return GetParam() == 0 && std::filesystem::exists(DatabasePath(0) + "/T.net");
  }
};

TEST_P(ApiDatabaseKinds, AnExclusiveSessionShutsOtherProcessesOut) {
  MakeDatabase();
  int32_t session = 0;
  // The control comes first: without it, a refusal further down could have another cause than the
  // flag.
  ASSERT_GT(OpenT(0, kVlnOpenWriteBits, &session), 0);
  EXPECT_EQ(OpenedByAnotherProcess(kVlnOpenWriteBits), 0) << "without the flag another process gets in";
  ASSERT_EQ(VlnFreeSession(session), 0);

  ASSERT_GT(OpenT(kVlnConnectExclusive, kVlnOpenWriteBits, &session), 0);
  EXPECT_EQ(OpenedByAnotherProcess(kVlnOpenWriteBits), 1);
  // Even opening for reading is refused, not just writing.
  EXPECT_EQ(OpenedByAnotherProcess(0), 1);
  ASSERT_EQ(VlnFreeSession(session), 0);
  EXPECT_EQ(OpenedByAnotherProcess(kVlnOpenWriteBits), 0) << "freed with the session";
}

TEST_P(ApiDatabaseKinds, AReadOnlySessionCannotWrite) {
  MakeDatabase();
  // The answer is 1 and not 2, so "T" does open in a read-only session and it is the write that is
  // turned down. The count of 0 that follows confirms that nothing got through.
  EXPECT_EQ(AppendedByAnotherProcess(kVlnConnectReadOnly), 1);
  int32_t session = 0;
  const int32_t relation = OpenT(0, 0, &session);
  ASSERT_GT(relation, 0);
  EXPECT_EQ(VlnGetTableRecordCount(relation), 0);
  ASSERT_EQ(VlnFreeSession(session), 0);
  EXPECT_EQ(AppendedByAnotherProcess(0), 0) << "without the flag the same write goes through";
  const int32_t again = OpenT(0, 0, &session);
  // A single record after two attempts shows that only the second one was written.
  EXPECT_EQ(VlnGetTableRecordCount(again), 1);
}

TEST_P(ApiDatabaseKinds, LockFreeReadingLeavesNoLockFile) {
  MakeDatabase();
  int32_t session = 0;
  ASSERT_GT(OpenT(kVlnConnectReadOnly, kVlnOpenWriteBits, &session), 0);
  // Two users are this session and the child itself. A read-only session alone still registers; it
  // takes the second flag to stay out of the lock file.
  EXPECT_EQ(UsersSeenByAnotherProcess(), 2) << "a reader with a lock file is seen";
  EXPECT_EQ(LockFileOfT(), GetParam() == 0);
  ASSERT_EQ(VlnFreeSession(session), 0);

  ASSERT_GT(OpenT(kVlnConnectReadOnly | kVlnConnectLockFreeReading, kVlnOpenWriteBits, &session), 0);
  EXPECT_FALSE(LockFileOfT());
  // The child now counts only itself.
  EXPECT_EQ(UsersSeenByAnotherProcess(), 1) << "nothing shows the lock-free reader";
  ASSERT_EQ(VlnFreeSession(session), 0);

  // Lock-free reading leaves the lock file to a session that may write.
  ASSERT_GT(OpenT(kVlnConnectLockFreeReading, kVlnOpenWriteBits, &session), 0);
  // Without the read-only flag the lock-free flag has no effect, so the session is counted again.
  EXPECT_EQ(UsersSeenByAnotherProcess(), 2);
}

// Creating leaves the session without an open database, so each database has to be connected
// before its properties can be read.
TEST_P(ApiDatabaseKinds, CreatingADatabaseMakesMissingFoldersAndRefusesAnExistingFile) {
  const std::string path =
      GetParam() == 1 ? temp.File("new/deeper/db.vlnd") : temp.File("new/deeper/db");
  const int32_t session = VlnCreateSession(path.c_str());
  ASSERT_EQ(VlnCreateDatabase(session, GetParam(), path.c_str(), 1, 1, nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0), 0) << LastError(session);
  // The call answers 1 for a single file and 0 for a directory, which are the very numbers of the
  // test parameter.
  EXPECT_EQ(VlnIsSingleFileDatabase(session), GetParam());
  // Filled with 7, so a value that is not written shows up.
  int16_t properties[2] = {7, 7};
  ASSERT_EQ(VlnGetDatabaseProperties(session, properties), 0);
  EXPECT_EQ(properties[0], 1);
  EXPECT_EQ(properties[1], 1);

  // Creating while the database is open: an exception, recorded.
  EXPECT_EQ(VlnCreateDatabase(session, GetParam(), temp.File("other").c_str(), 0, 1, nullptr), kVlnStatusException);
  int16_t code = 0;
  char text[256] = {};
  ASSERT_EQ(VlnGetLastError(session, &code, text, 255), 0);
  EXPECT_EQ(code, -123);
  EXPECT_NE(std::string(text).find("Session must not be open to create a new database."), std::string::npos) << text;
  ASSERT_EQ(VlnCloseDatabase(session), 0);
  if (GetParam() == 1) {
    EXPECT_EQ(VlnCreateDatabase(session, 1, path.c_str(), 0, 1, nullptr), kVlnStatusCannotCreateDatabase)
        << "an existing single file";
  }
  // A location below a file cannot be made.
  WriteTestFile(temp.File("plain"), "x");
  // "plain" is a file, so no folder can be made under it for either kind.
  EXPECT_EQ(VlnCreateDatabase(session, GetParam(), temp.File("plain/db").c_str(), 0, 1, nullptr),
            kVlnStatusCannotCreateDatabase);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApiDatabaseKinds, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives the two runs readable names in the test output in place of 0
                           // and 1.
                           return std::string(info.param == 1 ? "SingleFile" : "Directory");
                         });

// The connect fails, yet the session stays started, and its last error must be readable without an
// open database. The error text has to name the path that was not found.
TEST_F(ApiSessionTest, AFailedConnectLeavesItsReasonOnTheInactiveSession) {
  const std::string missing = temp.File("missing");
  const int32_t session = VlnCreateSession(missing.c_str());
  EXPECT_EQ(VlnConnectDatabase(session, missing.c_str(), nullptr, nullptr, 0, 0), kVlnStatusDatabaseNotFound);
  int16_t code = 0;
  char text[256] = {};
  ASSERT_EQ(VlnGetLastError(session, &code, text, 255), 0);
  EXPECT_EQ(code, -37);
  EXPECT_NE(std::string(text).find(missing), std::string::npos) << text;
  // Four places for a length of 3 leave one for the closing zero.
  uint16_t wide[4] = {9, 9, 9, 9};
  EXPECT_GE(VlnGetLastErrorText(session, wide, 3), 0);
  // Either output may be null; the call then succeeds without filling it.
  EXPECT_EQ(VlnGetLastError(session, nullptr, nullptr, 10), 0);
  // Session numbers run from 1 to 100, so 0 and 101 lie just outside on either side.
  EXPECT_EQ(VlnGetLastError(0, &code, text, 255), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnGetLastErrorText(101, wide, 3), kVlnStatusInvalidSession);
}

// Password callbacks: the answers they give, in order, and how often they
// were asked.
std::vector<std::string> answers;
int asked = 0;
// Returning 0 offers the password in the buffer, and 1 gives up. Each call uses up one answer, so
// an empty list ends the retries; without that, a wrong answer would be asked for forever.
int32_t Answer(uint16_t, const char*, uint16_t* password) {
  ++asked;
  if (answers.empty()) return 1;
  const std::string next = answers.front();
  answers.erase(answers.begin());
  // The cast through an unsigned byte matters for letters above 127: where char is signed, 0xE4
  // would otherwise widen to 0xFFE4.
  for (size_t i = 0; i < next.size(); ++i) password[i] = static_cast<uint8_t>(next[i]);
  password[next.size()] = 0;
  return 0;
}

TEST_F(ApiSessionTest, AWrongPasswordIsRetriedThroughTheCallback) {
  const int32_t session = Connected(0);
  std::vector<uint8_t> header = HeaderRecord("Secret");
  header[262] = 6;  // encrypted with the password argument
  const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}});
  const std::vector<uint16_t> password = Wide("geheim");
  ASSERT_EQ(VlnCreateTable(session, header.data(), password.data(), 1, columns.data(), 0, nullptr, 0, nullptr, 0,
                           nullptr),
            0)
      << LastError(session);
  const std::vector<uint16_t> name = Wide("Secret");
  const std::vector<uint16_t> wrong = Wide("falsch");
  // With no callback set yet, the wrong argument fails at once.
  EXPECT_EQ(VlnOpenTable(session, name.data(), wrong.data(), 15, 0, 0), kVlnStatusWrongPassword);

  ASSERT_EQ(VlnSetPasswordCallback(session, Answer), 0);
  // The argument "falsch" is tried first, then the callback gives a wrong and a right answer, so
  // it is asked twice.
  answers = {"auch falsch", "geheim"};
  asked = 0;
  EXPECT_GT(VlnOpenTable(session, name.data(), wrong.data(), 15, 0, 0), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(VlnCloseDatabase(session), 0);

  // The callback belongs to the session and not to the database, so it is still in force after
  // closing and connecting again.
  ASSERT_EQ(VlnConnectDatabase(session, DatabasePath(0).c_str(), nullptr, nullptr, 0, 0), 0);
  answers = {"nein"};
  asked = 0;
  EXPECT_EQ(VlnOpenTable(session, name.data(), nullptr, 15, 0, 0), kVlnStatusWrongPassword);
  // The first call offers "nein"; the second finds the list empty and returns 1, which ends the
  // attempt with the wrong-password status.
  EXPECT_EQ(asked, 2) << "one wrong answer, then the callback gives up";
}

TEST_F(ApiSessionTest, AWrongDatabasePasswordIsNotFound) {
  const std::string path = DatabasePath(0);
  const int32_t session = VlnCreateSession(path.c_str());
  const std::vector<uint16_t> password = Wide("geheim");
  ASSERT_EQ(VlnCreateDatabase(session, 0, path.c_str(), 1, 6, password.data()), 0);
  const std::vector<uint16_t> wrong = Wide("falsch");
  // The status is the same as for a missing database; only the recorded error differs, -38 here
  // against -37 there. The same session can then connect with the right password.
  EXPECT_EQ(VlnConnectDatabase(session, path.c_str(), nullptr, wrong.data(), 0, 0), kVlnStatusDatabaseNotFound);
  int16_t code = 0;
  ASSERT_EQ(VlnGetLastError(session, &code, nullptr, 0), 0);
  EXPECT_EQ(code, -38);
  EXPECT_EQ(VlnConnectDatabase(session, path.c_str(), nullptr, password.data(), 0, 0), 0) << LastError(session);
  int16_t properties[2] = {};
  ASSERT_EQ(VlnGetDatabaseProperties(session, properties), 0);
  EXPECT_EQ(properties[0], 1);
  EXPECT_EQ(properties[1], 6);
}

// Expressions compiled through C over a table's cursor.
class ApiEvaluateTest : public ApiTest {
 protected:
  // Makes the table "Items" with a text and a number column, opens a cursor on it and puts its
  // handle into an engine array, the form in which the interface takes cursor lists.
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(0);
    const std::vector<uint8_t> header = HeaderRecord("Items");
    const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}, {"Count", 16}});
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    const std::vector<uint16_t> name = Wide("Items");
    const int32_t relation = VlnOpenTable(session, name.data(), nullptr, 15, 0, 0);
    ASSERT_GT(relation, 0);
    cursor = VlnOpenCursor(relation, "c");
    ASSERT_GT(cursor, 0);
    ASSERT_EQ(VlnSetArrayLength(&list, kVlnArrayFloat, 1), 0);  // 8 bytes hold the one handle
    *static_cast<int32_t*>(static_cast<void*>(static_cast<uint8_t*>(list) - 4)) = 1;
    // Handles are 16 bits wide, so the first one takes the first two bytes of the element.
    static_cast<int16_t*>(list)[0] = cursor;
  }
  void TearDown() override {
    // Setting the length to 0 releases the array; it belongs to the test and not to the session.
    VlnSetArrayLength(&list, 0, 0);
    ApiTest::TearDown();
  }
  // The buffer is refilled with 0xEE each time, so untouched bytes can be recognised. It is never
  // made with a negative length, while the size itself is passed on unchanged to test how the
  // interface takes it.
  int32_t Evaluate(const std::string& text, int32_t size = 1024, bool withList = true) {
    out.assign(static_cast<size_t>(std::max(size, 0)), 0xEE);
    const std::vector<uint16_t> wide = Wide(text);
    return VlnEvaluate(session, 0, withList ? static_cast<int16_t*>(list) : nullptr, out.data(), wide.data(), size);
  }
  // Takes sizes of 0 and above only, since the size is used directly as the buffer's length.
  int32_t Condition(const std::string& text, int32_t size = 1024) {
    out.assign(static_cast<size_t>(size), 0xEE);
    const std::vector<uint16_t> wide = Wide(text);
    return VlnEvaluateOnCursors(session, static_cast<int16_t*>(list), 0, out.data(), wide.data(), size);
  }
  // The first four bytes of the output hold the length of the code, lowest byte first, and the
  // code follows from byte 4.
  int32_t CodeLength() const { return static_cast<int32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24); }

  int32_t session = 0;
  int16_t cursor = 0;
  void* list = nullptr;
  std::vector<uint8_t> out;
};

TEST_F(ApiEvaluateTest, AListOfExpressionsGivesItsByteCode) {
  // A semicolon separates the expressions, and both go into one piece of code. That is why the
  // single expression further down must give a shorter one.
  ASSERT_EQ(Evaluate("1 + 2; $Count * 2"), 0) << LastError(session);
  const int32_t both = CodeLength();
  EXPECT_GT(both, 0);
  EXPECT_NE(out[4 + static_cast<size_t>(both) - 1], 0xEE);
  EXPECT_EQ(out[4 + static_cast<size_t>(both)], 0xEE) << "nothing written past the code";
  ASSERT_EQ(Evaluate("1 + 2"), 0);
  EXPECT_LT(CodeLength(), both);
  // Four bytes would hold the length alone, so the code cannot fit.
  EXPECT_EQ(Evaluate("1 + 2", 4), kVlnStatusBufferTooSmall);
  // A negative size is treated as 0 and not as a huge unsigned length.
  EXPECT_EQ(Evaluate("1 + 2", -5), kVlnStatusBufferTooSmall);
  EXPECT_EQ(Evaluate("1 + 2", 0, false), kVlnStatusBufferTooSmall);
  // A null buffer has no room even though the size says 100.
  EXPECT_EQ(VlnEvaluate(session, 0, nullptr, nullptr, Wide("1").data(), 100), kVlnStatusBufferTooSmall);
  EXPECT_EQ(Evaluate("$Count +"), kVlnStatusBadExpression) << "compiles, but its trial evaluation fails";
  int16_t code = 0;
  ASSERT_EQ(VlnGetLastError(session, &code, nullptr, 0), 0);
  EXPECT_LT(code, 0) << "the evaluation error is recorded";
}

// The position reaches the caller in two ways, as the result of the call and as the result of
// VlnGetLastErrorText, and both must agree.
TEST_F(ApiEvaluateTest, ACompileErrorAnswersThePositionTheLastErrorTextRecords) {
  const int32_t position = Evaluate("1 + $NoSuchColumn");
  ASSERT_GT(position, 0);
  uint16_t text[256] = {};
  EXPECT_EQ(VlnGetLastErrorText(session, text, 255), position);
  int16_t code = 0;
  char message[256] = {};
  ASSERT_EQ(VlnGetLastError(session, &code, message, 255), 0);
  EXPECT_LT(code, 0);
  EXPECT_NE(std::string(message), "");
}

TEST_F(ApiEvaluateTest, AConditionIsTestedOnce) {
  ASSERT_EQ(Condition("$Count = 0"), 0) << LastError(session);
  EXPECT_GT(CodeLength(), 0);
  // The same faulty text gives the bad-expression status through VlnEvaluate; a condition has a
  // status of its own.
  EXPECT_EQ(Condition("$Count +"), kVlnStatusBadCondition) << "compiles, but its test fails";
  EXPECT_EQ(Condition("$Count = 0", 4), kVlnStatusBufferTooSmall);
  EXPECT_GT(Condition("$NoSuchColumn = 1"), 0) << "a compile error's position";
}

TEST_F(ApiEvaluateTest, CursorListsAndSessionsAreChecked) {
  // The number after the only open cursor belongs to no cursor, so the list is refused before the
  // text is looked at.
  static_cast<int16_t*>(list)[0] = static_cast<int16_t>(cursor + 1);
  EXPECT_EQ(Evaluate("1"), kVlnStatusInvalidCursor);
  static_cast<int16_t*>(list)[0] = cursor;
  EXPECT_EQ(VlnEvaluate(session + 1, 0, nullptr, out.data(), Wide("1").data(), 100), kVlnStatusInvalidSession);
  const int32_t empty = VlnEvaluate(session, 0, nullptr, out.data(), nullptr, 100);
  EXPECT_TRUE(empty == 0 || empty == kVlnStatusBadExpression) << "a null text is the empty text: " << empty;
  // This session is started but not connected. Evaluating needs an open database, so it is
  // answered like a session that does not exist.
  const int32_t idle = VlnCreateSession(temp.File("idle").c_str());
  EXPECT_EQ(VlnEvaluate(idle, 0, nullptr, out.data(), Wide("1").data(), 100), kVlnStatusInvalidSession);
  // No object can be made for the class, so its handle stays 0 although a class was asked for, and
  // the call stops before compiling.
  EXPECT_EQ(VlnEvaluate(session, 999, nullptr, out.data(), Wide("1").data(), 100), kVlnStatusBadExpression)
      << "no module class 999";
}

TEST_F(ApiEvaluateTest, ExpressionsOnOneCursorAndVariables) {
  out.assign(64, 0xEE);
  EXPECT_EQ(VlnEvaluateOnCursor(cursor, out.data(), Wide("$Count * 2").data(), 64), 0);
  EXPECT_GT(CodeLength(), 0);
  EXPECT_EQ(VlnEvaluateOnCursor(cursor, out.data(), Wide("$Count * 2").data(), 4), kVlnStatusBufferTooSmall);
  EXPECT_EQ(VlnEvaluateOnCursor(cursor + 1, out.data(), Wide("1").data(), 64), kVlnStatusInvalidCursor);
  // Both numbers have the same lower 16 bits, so a check made after narrowing would take this for
  // the open cursor.
  EXPECT_EQ(VlnEvaluateOnCursor(cursor + 65536, out.data(), Wide("1").data(), 64), kVlnStatusInvalidCursor);
  EXPECT_EQ(VlnCheckExpression(cursor, Wide("$Count +").data()), kVlnStatusBadExpression);
  // A compile error comes back as a positive position here too, so callers have to compare with 0
  // and not just look for negative values.
  EXPECT_GT(VlnCheckExpression(cursor, Wide("$NoSuchColumn").data()), 0);
  EXPECT_EQ(VlnCheckExpression(cursor, Wide("$Count").data()), 0);

  // Assigning does not create a variable, so an unknown name is refused.
  EXPECT_EQ(VlnSetVariable(session, "NoSuchVariable", "1"), kVlnStatusCannotOpenTable);
  // The brackets do not close, so the text fails and the variable is not assigned.
  EXPECT_LT(VlnSetVariable(session, "Fehler", "1 + ("), 0);
  ASSERT_EQ(VlnSetVariable(session, "Fehler", "40 + 2"), 0) << LastError(session);
  auto* variables = dynamic_cast<VlnVariables::TVlnVariables*>(VlnApi::LocalSession(session)->Services()->Variables());
  ASSERT_NE(variables, nullptr);
  TVlnVariant value;
  int error = 0;
  variables->ReadVariable(variables->FindVariable("Fehler"), 0, error, value);
  // A floating-point value is kept as its raw bytes in Num, so the bytes are copied out and not
  // converted. The sum may be stored as either type, and both readings of 42 are accepted.
  double real = 0;
  std::memcpy(&real, &value.Num, sizeof real);
  EXPECT_TRUE((value.VType == ValueType::Integer && value.Num == 42) || (value.VType == ValueType::Float && real == 42))
      << value.VType << " " << value.Num;
  EXPECT_EQ(VlnSetVariable(session + 1, "Fehler", "1"), kVlnStatusInvalidSession);
}

// Locations are engine names (Windows-1252): the folders are made and found
// under their native names, as the files in them are.
TEST_F(ApiSessionTest, DatabaseFoldersWithUmlautsAreMadeAndFoundUnderTheirNativeNames) {
  struct Case {
    int kind;
    std::string location;  // UTF-8 below the test's folder
    std::string folder;    // the folder that must exist afterwards
  };
  // The euro sign is in the list on purpose: Windows-1252 has it at 0x80 while Latin-1 lacks it,
  // so a conversion that mixed up the two would make a differently named folder.
  const std::vector<Case> cases = {{0, "Datenbestände€", "Datenbestände€"},
                                   {1, "Ablage€ä/Bücher.vlnd", "Ablage€ä"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // The interface expects the engine's encoding, so the UTF-8 path is converted first. The check
    // below uses the UTF-8 name again and thus looks for what is really on the disk.
    const std::string location = hvUtf8ToAnsi(temp.File(c.location));
    const int32_t session = VlnCreateSession(location.c_str());
    ASSERT_GT(session, 0);
    EXPECT_EQ(VlnCreateDatabase(session, c.kind, location.c_str(), 0, 1, nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(temp.File(c.folder))));
    EXPECT_EQ(VlnConnectDatabase(session, location.c_str(), nullptr, nullptr, 0, 0), 0) << LastError(session);
    VlnCloseDatabase(session);
    VlnFreeSession(session);
  }
  // A private folder with umlauts is made under its native name too.
  const int32_t session = VlnCreateSession(hvUtf8ToAnsi(temp.File("x")).c_str());
  std::vector<uint8_t> params = ParamsFixture(hvUtf8ToAnsi(temp.File("Privat€ö")));
  // Setting the parameters makes the private folder, and no database has to be connected for it.
  ASSERT_EQ(VlnSetSessionParams(session, params.data()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(temp.File("Privat€ö"))));
  VlnFreeSession(session);
}

}  // namespace
