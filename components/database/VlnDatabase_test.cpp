// The database component against real databases of the engine: connecting
// and its refusals, the read-only retry of a database that cannot be
// written, passwords through OnPassword, automatic databases and their
// names, table names and linked tables, the scripting session finding the
// database, the failed connect's reason in the message, and the callbacks.
#include "components/database/VlnDatabase.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "components/testsupport/MemoryDataSet.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/remote/VlnRemoteTransport.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"
#include "tools/vlnserver/server/testsupport/ServerProcess.h"

namespace {

// The helpers work on two levels. MakeDatabase uses the flat interface alone, so no component is
// involved before the test makes its own. CreateTable and Relation go through the session of a
// component and therefore need it connected.
class DatabaseTest : public ApiTest {
 protected:
  // A new database of the kind, made through its own session.
  std::string MakeDatabase(int kind, bool systemTables = false) {
    const std::string path = DatabasePath(kind);
    const int32_t session = VlnCreateSession(path.c_str());
    // EXPECT_EQ instead of ASSERT_EQ, because a fatal assertion returns without a value and this
    // method returns a string. A failed creation is recorded, the session is still freed and the
    // path still comes back.
    EXPECT_EQ(VlnCreateDatabase(session, kind, path.c_str(), systemTables ? 1 : 0, 1, nullptr), 0);
    VlnFreeSession(session);
    return path;
  }
  // Creates a table in the database's session.
  static void CreateTable(TVlnDatabase& db, const std::string& name, std::vector<uint8_t> columns, int columnCount,
                          const std::string& password = "") {
    std::vector<uint8_t> header = HeaderRecord(name);
    // This header byte and the key pointer below belong together: both depend on a non-empty
    // password, and a table without one is created with a null key.
    if (!password.empty()) header[262] = 6;
    const std::vector<uint16_t> key = Wide(password);
    // A failed ASSERT leaves only this helper; the calling test runs on and fails again at its
    // next use of the table.
    ASSERT_EQ(VlnCreateTable(db.SessionHandle(), header.data(), password.empty() ? nullptr : key.data(),
                             static_cast<int16_t>(columnCount), columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(db.SessionHandle());
  }
  static int32_t Relation(TVlnDatabase& db, const std::string& name) {
    // Answers what the engine itself finds under the name in this session. The tests read a result
    // above 0 as an open table and 0 or less as none.
    const std::vector<uint16_t> wide = Wide(name);
    return VlnFindRelation(db.SessionHandle(), wide.data());
  }
};

TEST_F(DatabaseTest, ConnectingTakesTheDatabaseAsTheEngineReportsIt) {
  const std::string path = MakeDatabase(1, true);
  TVlnDatabase db;
  db.SetName("Db1");
  EXPECT_EQ(db.DatabaseName(), "Db1") << "an empty DatabaseName takes the component's name";
  db.SetLocation(path);
  db.ConnectionName = "Verbindung";
  db.SetPrivateDir(temp.File("privat"));
  std::vector<std::string> events;
  // Each handler notes the state it sees, so the list checks the order of the events together with
  // the moment the handle changes: still 0 before the connect, already 0 again after the
  // disconnect.
  db.BeforeConnect = [&](TCustomConnection& c) { events.push_back(c.Connected() ? "before:on" : "before:off"); };
  db.AfterConnect = [&](TCustomConnection& c) { events.push_back(c.Connected() ? "after:on" : "after:off"); };
  db.AfterDisconnect = [&](TCustomConnection& c) { events.push_back(c.Connected() ? "gone:on" : "gone:off"); };
  db.SetConnected(true);
  ASSERT_TRUE(db.Connected());
  EXPECT_GT(db.SessionHandle(), 0);
  // The component starts as dbtDirectory and nothing here sets the type, so dbtSingleFile can only
  // have come in with the connect.
  EXPECT_EQ(db.DatabaseType(), dbtSingleFile) << "taken from the engine";
  EXPECT_EQ(db.CatalogTables(), 1);
  EXPECT_FALSE(db.ReadOnly());
  // Settings that need a closed database refuse while connected.
  for (const auto& change : std::vector<std::pair<std::function<void()>, std::string>>{
           {[&] { db.SetDatabaseName("x"); },
            "Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist"},
           {[&] { db.SetAutoDatabaseName(true); },
            "Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist"},
           {[&] { db.SetLocation("y"); }, "Cannot change location while database is open"},
           {[&] { db.SetPrivateDir("z"); }, "Cannot change private directory while database is open"},
           {[&] { db.CreateDatabase(); },
            "Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist"}}) {
    try {
      change.first();
      // ADD_FAILURE rather than FAIL, so that one change that is wrongly accepted does not keep
      // the remaining ones from being tried.
      ADD_FAILURE() << change.second;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), change.second);
    }
  }
  // ReadOnly closes the database, changed or not.
  db.SetReadOnly(false);
  EXPECT_FALSE(db.Connected());
  // Five refused changes lie between the connect and the disconnect and have left no event: a
  // refusal neither closes nor reopens the database.
  EXPECT_EQ(events, (std::vector<std::string>{"before:off", "after:on", "gone:off"}));
  try {
    db.CloseIdleTables();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Aktion kann auf geschlossener Datenbank nicht ausgeführt werden");
  }
}

TEST_F(DatabaseTest, CreateDatabaseLeavesItDisconnected) {
  TVlnDatabase db;
  db.SetLocation(temp.File("neu/db.vlnd"));
  // Set before the creation, as the component would otherwise still stand at dbtDirectory while
  // the location names a single file.
  db.SetDatabaseType(dbtSingleFile);
  db.CreateDatabase();
  EXPECT_FALSE(db.Connected());
  EXPECT_TRUE(std::filesystem::exists(temp.File("neu/db.vlnd")));
  db.SetConnected(true);
  EXPECT_EQ(db.DatabaseType(), dbtSingleFile);
}

TEST_F(DatabaseTest, ASecondConnectedDatabaseOfTheSameNameIsRefused) {
  const std::string path = MakeDatabase(0);
  TVlnDatabase first;
  first.SetName("Erste");
  first.SetDatabaseName("Kunden");
  first.SetLocation(path);
  first.SetConnected(true);
  TVlnDatabase second;
  second.SetName("Zweite");
  // Differs from the first name in case only, so the refusal also covers the comparison without
  // regard to case.
  second.SetDatabaseName("KUNDEN");
  second.SetLocation(path);
  try {
    second.SetConnected(true);
    FAIL() << "connected twice under one name";
  } catch (const EVorlaneDBError&) {
    FAIL() << "the component's own check is the plain error";
  } catch (const EDatabaseError& e) {
    // The message quotes the component's Name, Zweite, and not the DatabaseName KUNDEN that caused
    // the clash.
    EXPECT_STREQ(e.what(), "Doppelter Datenbank-Name: \"Zweite\"");
  }
  EXPECT_FALSE(second.Connected());
  EXPECT_EQ(second.SessionHandle(), 0);
  first.SetConnected(false);
  second.SetConnected(true) ;
  EXPECT_TRUE(second.Connected()) << "free once the first is closed";
}

TEST_F(DatabaseTest, AFailedConnectCarriesItsReasonAndLeavesNoSession) {
  TVlnDatabase db;
  db.SetDatabaseName("Fehlt");
  const std::string missing = temp.File("gibt-es-nicht");
  db.SetLocation(missing);
  try {
    db.SetConnected(true);
    FAIL();
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, kVlnStatusDatabaseNotFound);
    // The reason belongs to the session, which a failed connect frees, so the component has to
    // fetch it before freeing.
    EXPECT_NE(e.Reason, 0);
    const std::string message = e.what();
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // beginning of the message.
    EXPECT_EQ(message.rfind("Opening database \"" + missing + "\": Datenbank nicht gefunden. ", 0), 0u) << message;
    // The quoted location contains the folder name already. The search therefore starts at the
    // first ". ", behind the location, and only a mention in the reason counts.
    EXPECT_NE(message.find("gibt-es-nicht", message.find(". ")), std::string::npos)
        << "the session's reason follows: " << message;
  }
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.SessionHandle(), 0);
  EXPECT_FALSE(db.ReadOnly()) << "the read-only retry failed too and changed nothing";
  // A server address answers -106 before any session exists: the plain
  // database error with the status text only.
  db.SetLocation("daten@server.example");
  try {
    db.SetConnected(true);
    FAIL();
  } catch (const EVorlaneDBError&) {
    FAIL() << "a server that cannot be reached is the plain error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Connecting to database \"daten@server.example\": Der Datenbank-Server ist nicht verfügbar");
  }
}

// The location "path@host" names a server's database: the component hands
// it whole to the session and to the connect, and the server's database
// opens with its tables.
TEST_F(DatabaseTest, AServersDatabaseOpensByItsAddress) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  // VlnRemoteSettings hands out a reference to settings shared beyond this test, so a copy is kept
  // here and written back at the end.
  const TVlnRemoteSettings saved = VlnRemoteSettings();
  VlnRemoteSettings().serverFolder = server.Folder();
  const std::string path = server.Roots() + "/db";
  {
    // The local component fills the folder directly and ends with this block, before the same
    // folder is opened through the server.
    TVlnDatabase local;
    local.SetDatabaseName("Lokal");
    local.SetLocation(path);
    local.CreateDatabase();
    local.SetConnected(true);
    CreateTable(local, "Kunden", ColumnRecords({{"Name", 1, 40}}), 1);
  }
  TVlnDatabase db;
  db.SetDatabaseName("Fern");
  db.SetLocation(path + "@localhost");
  db.SetConnected(true);
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.DatabaseType(), dbtDirectory);
  std::vector<std::string> names;
  db.GetTableNames(names);
  // The table was created locally, so finding it here shows that the address led to the same
  // folder.
  EXPECT_EQ(names, (std::vector<std::string>{"Kunden"}));
  // Disconnected while the server still runs and its settings still apply. The server object was
  // declared first and is destroyed last.
  db.SetConnected(false);
  VlnRemoteSettings() = saved;
}

// Passwords of an encrypted table, asked through OnPassword.
TEST_F(DatabaseTest, TablePasswordsComeThroughOnPassword) {
  TVlnDatabase db;
  db.SetDatabaseName("Geheim");
  db.SetLocation(MakeDatabase(0));
  db.SetConnected(true);
  CreateTable(db, "Secret", ColumnRecords({{"Name", 1, 20}}), 1, "geheim");
  std::vector<std::string> answers = {"falsch", "geheim"};
  std::vector<std::string> asked;
  db.OnPassword = [&](TObject*, const std::string& table, std::u16string& key, bool& retry) {
    asked.push_back(table);
    // With no answer left the handler returns without touching key or retry, which counts as
    // declining.
    if (answers.empty()) return;
    key = hvUtf8ToWide(answers.front());
    answers.erase(answers.begin());
    // Set for the wrong key as well: retry only says that the key is to be tried. The engine
    // refuses "falsch" and the handler is asked a second time.
    retry = true;
  };
  db.OpenTable("Secret", u"", false, 15, tfmDefault);
  EXPECT_GT(Relation(db, "Secret"), 0);
  EXPECT_EQ(asked.size(), 2u) << "the second answer opened it";
  // Reopened with no answer left: the handler's retry false ends with -12.
  db.SetConnected(false);
  db.SetConnected(true);
  asked.clear();
  try {
    db.OpenTable("Secret", u"", false, 15, tfmDefault);
    FAIL();
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, kVlnStatusWrongPassword);
    EXPECT_EQ(std::string(e.what()).rfind("Opening table \"Secret\": Falsches Passwort", 0), 0u) << e.what();
  }
  // Declined once is declined: the engine asked, the component does not
  // ask the same again.
  EXPECT_EQ(asked.size(), 1u);
  // A handler that throws inside the engine's callback: the engine gets
  // "give up" and the exception arrives after the flat call.
  db.OnPassword = [](TObject*, const std::string&, std::u16string&, bool&) { throw EAbort(); };
  EXPECT_THROW(db.OpenTable("Secret", u"", false, 15, tfmDefault), EAbort);
  EXPECT_LE(Relation(db, "Secret"), 0);
  // Without OnPassword the default handler answers.
  db.OnPassword = nullptr;
  int defaultAsked = 0;
  // This handler serves the whole application and holds a reference to the local counter, so it
  // must be taken out again before the test ends.
  VlnSetDefaultPasswordHandler([&](TObject*, const std::string&, std::u16string& key, bool& retry) {
    ++defaultAsked;
    key = u"geheim";
    retry = true;
  });
  // No reconnect is needed here, as the thrown EAbort above left the table unopened.
  db.OpenTable("Secret", u"", false, 15, tfmDefault);
  EXPECT_GT(Relation(db, "Secret"), 0);
  EXPECT_EQ(defaultAsked, 1);
  // The default handler declining is asked once too.
  db.SetConnected(false);
  db.SetConnected(true);
  defaultAsked = 0;
  VlnSetDefaultPasswordHandler([&](TObject*, const std::string&, std::u16string&, bool& retry) {
    ++defaultAsked;
    retry = false;
  });
  EXPECT_THROW(db.OpenTable("Secret", u"", false, 15, tfmDefault), EVorlaneDBError);
  VlnSetDefaultPasswordHandler(nullptr);
  EXPECT_LE(Relation(db, "Secret"), 0);
  EXPECT_EQ(defaultAsked, 1);
}

TEST_F(DatabaseTest, OpenModeComposesRightsExclusivityAndFlushing) {
  TVlnDatabase db;
  // OpenMode answers a signed 16-bit number, and 0xF8F0 is negative in it. The cast allows a
  // comparison with the hexadecimal value. The method reads settings only and works on a closed
  // database.
  EXPECT_EQ(static_cast<uint16_t>(db.OpenMode(false, 0, tfmDefault)), 0xF8F0);
  // The rights may fill the low four bits only: 0x1F gives 0xF8FF. Plain addition would give
  // 0xF90F and carry into 0x100, the bit for exclusive.
  EXPECT_EQ(static_cast<uint16_t>(db.OpenMode(false, 0x1F, tfmFast)), 0xF8FF);
  // Rights 3, exclusive 0x100 and secure flushing 0x200 add up to 0xFBF3.
  EXPECT_EQ(static_cast<uint16_t>(db.OpenMode(true, 3, tfmSecure)), 0xF8F0 + 3 + 0x100 + 0x200);
  db.FlushMode = tfmSecure;
  db.SetExclusive(true);
  // The argument says not exclusive, but the component's own setting is enough to add 0x100.
  // Likewise tfmDefault falls back to the component's FlushMode, here secure, which adds 0x200.
  EXPECT_EQ(static_cast<uint16_t>(db.OpenMode(false, 0, tfmDefault)), 0xF8F0 + 0x100 + 0x200);
  // A flush mode given in the call overrides the component's: tfmFast drops the 0x200 that
  // FlushMode would bring, leaving 0xF9F0.
  EXPECT_EQ(static_cast<uint16_t>(db.OpenMode(false, 0, tfmFast)), 0xF8F0 + 0x100);
}

TEST_F(DatabaseTest, TableNamesWhileDisconnectedAndLinkedTablesOpenedOnce) {
  TVlnDatabase db;
  db.SetDatabaseName("Links");
  db.SetLocation(MakeDatabase(0));
  db.SetConnected(true);
  CreateTable(db, "Tags", ColumnRecords({{"Word", 1, 40}, {"Id", 9, 1}}), 2);
  std::vector<uint8_t> docs = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
  // Writes into the third column record, Labels, the name of the table it links to. This entry is
  // what makes opening Docs open Tags as well.
  PutTextAt(docs.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
  CreateTable(db, "Docs", docs, 3);
  CreateTable(db, "Mit Blank", ColumnRecords({{"A", 1, 4}}), 1);
  db.SetConnected(false);
  std::vector<std::string> names;
  db.GetTableNames(names);
  EXPECT_FALSE(db.Connected());
  // Sorted first, so the test does not depend on the order in which the engine lists the tables.
  std::sort(names.begin(), names.end());
  // The engine lists the relation table of Docs.Labels as well.
  EXPECT_EQ(names, (std::vector<std::string>{"Docs", "Labels.rel", "Mit Blank", "Tags"}));

  db.SetConnected(true);
  db.OpenTable("Docs", u"", false, 15, tfmDefault);
  // The session is new and only Docs was asked for, so a handle above 0 for Tags must come from
  // following the link.
  const int32_t tags = Relation(db, "Tags");
  EXPECT_GT(tags, 0) << "the linked table opened with it";
  const int16_t again = db.OpenTableWithLinks(u"Docs", u"", db.OpenMode(false, 15, tfmDefault), 0);
  EXPECT_EQ(again, Relation(db, "Docs")) << "an open table is not opened twice";
  EXPECT_EQ(Relation(db, "Tags"), tags);
  db.OpenTable("Tags", u"", false, 15, tfmDefault);
  EXPECT_EQ(Relation(db, "Tags"), tags);
}

TEST_F(DatabaseTest, AutomaticDatabasesFreeThemselvesWithTheirLastDataSet) {
  const std::string path = MakeDatabase(0);
  TVlnDatabase* automatic = VlnConnectDatabaseFor(path);
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->Automatic());
  EXPECT_TRUE(automatic->Connected());
  EXPECT_EQ(automatic->Location(), path);
  // The automatic database carries the path as its DatabaseName, so the second call finds it in
  // the registry and makes no other.
  EXPECT_EQ(VlnConnectDatabaseFor(path), automatic) << "found again by its name";
  TMemoryDataSet first({{"Nr", ftInteger}});
  TMemoryDataSet second({{"Nr", ftInteger}});
  automatic->RegisterClient(&first);
  automatic->RegisterClient(&second);
  automatic->UnRegisterClient(&first);
  // One data set is still registered, so the database has to survive this first removal.
  EXPECT_EQ(VlnFindDatabaseComponent(path), automatic);
  automatic->UnRegisterClient(&second);
  // The pointer is dangling from here on. The test asks the registry by path and no longer touches
  // the object.
  EXPECT_EQ(VlnFindDatabaseComponent(path), nullptr) << "freed with its last data set";
  // One that cannot connect is not left behind.
  EXPECT_THROW(VlnConnectDatabaseFor(temp.File("fehlt")), EDatabaseError);
  EXPECT_EQ(VlnFindDatabaseComponent(temp.File("fehlt")), nullptr);
  // A database made by the program stays.
  TVlnDatabase kept;
  kept.SetDatabaseName("Bleibt");
  kept.SetLocation(path);
  // Found by name without regard to case and connected, but not marked automatic. It lives on the
  // stack, so freeing it with its last data set would be an error.
  EXPECT_EQ(VlnConnectDatabaseFor("bleibt"), &kept);
  kept.RegisterClient(&first);
  kept.UnRegisterClient(&first);
  EXPECT_EQ(VlnFindDatabaseComponent("Bleibt"), &kept);
}

// A data set of the owner that takes the database's automatic name.
class NamedClient : public TMemoryDataSet, public TVlnDatabaseClient {
 public:
  // The owner is passed on because a database looks for data sets to rename among the components
  // of its own owner.
  explicit NamedClient(TComponent* owner) : TMemoryDataSet({{"Nr", ftInteger}}, owner) {}
  std::string ClientDatabaseName() const override { return name; }
  void SetClientDatabaseName(const std::string& value) override { name = value; }
  std::string name = "Alt";
};

TEST_F(DatabaseTest, AutoDatabaseNameNumbersTheDatabases) {
  TComponent form;
  auto* first = new TVlnDatabase(&form);
  auto* client = new NamedClient(&form);
  first->SetDatabaseName("PD");
  first->SetAutoDatabaseName(true);
  EXPECT_EQ(first->DatabaseName(), "PD_0");
  EXPECT_EQ(client->name, "PD_0") << "the owner's data sets follow";
  // A second owner is needed, since one owner may hold only one database with an automatic name,
  // as the third database shows.
  TComponent other;
  auto* second = new TVlnDatabase(&other);
  second->SetDatabaseName("XY");
  second->SetAutoDatabaseName(true);
  // The number is not counted per name: XY gets 1 because PD already holds 0, although both name
  // and owner differ.
  EXPECT_EQ(second->DatabaseName(), "XY_1");
  second->SetDatabaseName("Neu");
  EXPECT_EQ(second->DatabaseName(), "Neu_1") << "a new name is numbered too";
  auto* third = new TVlnDatabase(&form);
  try {
    third->SetAutoDatabaseName(true);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot enable AutoSessionName property with more than one session on a form or data-module");
  }
  first->SetAutoDatabaseName(false);
  EXPECT_FALSE(first->AutoDatabaseName());
  // Switching the property off keeps the numbered name; it does not go back to PD.
  EXPECT_EQ(first->DatabaseName(), "PD_0");
}

TEST_F(DatabaseTest, TheScriptingSessionFindsTheConnectedDatabaseByName) {
  TVlnDatabase db;
  db.SetDatabaseName("ProjectDb");
  db.SetLocation(MakeDatabase(0));
  TVlnEasyScripting scripting;
  scripting.DatabaseName = "projectdb";
  // The database is listed already but not connected. Being found by name is not enough for Open,
  // which needs a running session.
  try {
    scripting.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Scripting needs connected database");
  }
  db.SetConnected(true);
  scripting.Open();
  EXPECT_TRUE(scripting.IsOpen());
  // The scripting session works in the database's own engine session, so it is closed before the
  // database goes.
  EXPECT_EQ(scripting.GetSessionNo(), db.SessionHandle());
  scripting.Close();
}

// Runs the body in a child process and answers its exit code (the body's
// answer; 99 for an exception, whose message goes to standard error).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Stays 99 unless the body returns, which is how an exception shows in the exit code.
    int code = 99;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    // _exit does not flush the stdio buffers, so the message would be lost without this.
    std::fflush(stderr);
    // _exit keeps the child from returning into the test runner and from running the exit handlers
    // and static destructors it inherited from the parent.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal answers 128 plus its number, for example 139 for signal 11, which no
  // code returned by the bodies here equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A database its user may read but not write answers -58 to a normal
// connect; the component tries again read-only and exclusive.  Root ignores
// file permissions, so the connecting process gives its rights up to
// "nobody" first; the parent opens nothing of the engine itself.
TEST(DatabaseRightsTest, ADatabaseThatCannotBeWrittenIsOpenedReadOnlyAndExclusive) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  // Copied out at once, because getpwnam returns static storage that a later call may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  TempDir temp;
  const std::string path = temp.File("db.vlnd");
  ASSERT_EQ(InChild([&] {
              VlnStartEngineInterface();
              const int32_t session = VlnCreateSession(path.c_str());
              return VlnCreateDatabase(session, 1, path.c_str(), 1, 1, nullptr) == 0 ? 0 : 1;
            }),
            0);
  // The other user must be able to enter the directory but not write in it; the file itself then
  // becomes readable only.
  ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(InChild([&] {
              // The group goes first: once the user id is given up, the process no longer has the
              // right to change its group. Failed assertions in a child would not reach the
              // parent, so each step has its own exit code.
              if (setgid(gid) != 0 || setuid(uid) != 0) return 10;
              VlnStartEngineInterface();
              const int32_t probe = VlnCreateSession(path.c_str());
              // Shows first that a normal connect really is refused here; otherwise the component
              // could connect at once and its retry would go untested.
              if (VlnConnectDatabase(probe, path.c_str(), nullptr, nullptr, 0, 0) != kVlnStatusDatabaseNotFound)
                return 11;
              VlnFreeSession(probe);
              TVlnDatabase db;
              db.SetDatabaseName("Lesen");
              db.SetLocation(path);
              db.SetConnected(true);
              if (!db.Connected()) return 12;
              // Both settings start as false and the test sets neither, so they can only have been
              // turned on by the retry.
              if (!db.ReadOnly() || !db.Exclusive()) return 13;
              db.SetConnected(false);
              return 0;
            }),
            0);
}

// The progress callback reports to the calling thread's current data set.
class ProgressDataSet : public TMemoryDataSet, public TVlnProgressSource {
 public:
  // Both bases are needed: VlnSetCurrentDataSet takes a TDataSet, while OnProgress comes from
  // TVlnProgressSource.
  ProgressDataSet() : TMemoryDataSet({{"Nr", ftInteger}}) {}
};

TEST(DatabaseCallbacksTest, ProgressReachesTheCurrentDataSetOfTheThreadOnly) {
  EXPECT_EQ(VlnProgressCallback(1, 2), 0) << "no current data set";
  ProgressDataSet data;
  std::vector<int32_t> seen;
  data.OnProgress = [&](TObject* sender, int32_t percent, bool& stop) {
    EXPECT_EQ(sender, &data);
    seen.push_back(percent);
    stop = percent >= 50;
  };
  VlnSetCurrentDataSet(&data);
  EXPECT_EQ(VlnProgressCallback(0, 4), 0);
  EXPECT_EQ(VlnProgressCallback(1, 4), 0);
  // 2 of 4 is 50 percent, the point at which the handler sets stop; the callback then answers 1
  // instead of 0.
  EXPECT_EQ(VlnProgressCallback(2, 4), 1);
  // A total of 0 allows no division and is reported as 100 percent.
  EXPECT_EQ(VlnProgressCallback(7, 0), 1);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 25, 50, 100}));
  // A new thread starts without a current data set, even while this thread has one.
  std::thread([] { EXPECT_EQ(VlnCurrentDataSet(), nullptr); }).join();
  data.OnProgress = [](TObject*, int32_t, bool&) { throw EAbort(); };
  EXPECT_EQ(VlnProgressCallback(1, 4), 1) << "a throwing handler stops the operation";
  EXPECT_THROW(VlnRaisePendingProgressError(), EAbort);
  // The first call took the kept exception away, so it is raised once only.
  EXPECT_NO_THROW(VlnRaisePendingProgressError());
  // The data set is about to be destroyed, and the thread must not keep pointing at it for later
  // tests.
  VlnSetCurrentDataSet(nullptr);
}

// Two threads, each with its own database and data set: the list is shared
// and guarded, the current data set and the password answers stay with
// their own thread.  Run under ThreadSanitizer too: the two threads also
// make and free their engine sessions at the same time.
TEST_F(DatabaseTest, TwoThreadsWithADataSetEach) {
  const std::string paths[2] = {MakeDatabase(0), MakeDatabase(1)};
  // Counted by both threads and checked once after they have ended.
  std::atomic<int> failures{0};
  auto work = [&](int which) {
    const std::string name = "Faden" + std::to_string(which);
    TVlnDatabase db;
    db.SetDatabaseName(name);
    db.SetLocation(paths[which]);
    db.OnPassword = [which](TObject*, const std::string&, std::u16string& key, bool& retry) {
      // The two answers differ in their first letter, so an answer from the other thread's handler
      // shows in key[0].
      key = which == 0 ? u"null" : u"eins";
      retry = true;
    };
    ProgressDataSet data;
    int reported = 0;
    data.OnProgress = [&](TObject* sender, int32_t, bool&) {
      if (sender != &data) ++failures;
      ++reported;
    };
    VlnSetCurrentDataSet(&data);
    for (int round = 0; round < 20; ++round) {
      db.SetConnected(true);
      if (VlnFindDatabaseComponent(name) != &db) ++failures;
      // The lookup skips this database, so anything but -1 would be another one of the same name.
      if (VlnDatabaseIndexOf(name, &db) != -1) ++failures;
      uint16_t key[81] = {};
      // The callback gets only the session number and has to find the right database by it. 0
      // means that a key was supplied.
      if (VlnDatabasePasswordTrampoline(static_cast<uint16_t>(db.SessionHandle()), "T", key) != 0) ++failures;
      if (key[0] != (which == 0 ? u'n' : u'e')) ++failures;
      db.RegisterClient(&data);
      VlnProgressCallback(round, 20);
      db.UnRegisterClient(&data);
      db.SetConnected(false);
    }
    // One report in each of the 20 rounds, from 0 to 95 percent; a missing or doubled one shows
    // here.
    if (reported != 20) ++failures;
    VlnSetCurrentDataSet(nullptr);
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  // Both threads use paths and failures by reference, so they must end before the result is read
  // and these locals go.
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
