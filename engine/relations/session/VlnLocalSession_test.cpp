// The local session's start, its databases of both kinds (a directory with
// its control file, a single ".vlnd" compound file), creating databases,
// table paths and names, and the user break.
#include "engine/relations/session/VlnLocalSession.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

namespace fs = std::filesystem;

// Runs a local session against real files in a temporary directory and judges it by returned
// status codes, the state of its Services() and what lies on disk. A test makes a location with
// Dir or NewSingleFile and passes it to Open, since CreateDatabase as called here leaves the
// session closed. Failed opens and closes are held to the same end state: an inactive session
// whose file systems are null again. The cache limit belongs to the page manager, outside the
// session, so it is compared with its value before the open.
class DatabaseTest : public LocalSessionTest {
 protected:
  std::string Dir(const std::string& name) {
    std::string path = temp.File(name);
    fs::create_directories(path);
    return path;
  }
  // Returns the status instead of asserting it, so that tests can also expect a refusal such as
  // -37.
  int16_t Open(const std::string& location) {
    session->SetDatabasePath(location);
    return session->OpenDatabase();
  }
  // A new single-file database without system tables.
  std::string NewSingleFile(const std::string& name) {
    // The name goes in without extension and CreateDatabase adds ".vlnd". EXPECT, not ASSERT,
    // because a fatal assertion cannot return from a function with a result.
    EXPECT_EQ(session->CreateDatabase(1, hvAnsiToWide(temp.File(name)), u"", 1, false), 0);
    return temp.File(name + ".vlnd");
  }
  TempDir temp;
};

TEST_F(DatabaseTest, StartedSessionsHaveNonZeroIdsAndNoDatabase) {
  EXPECT_NE(Services()->SessionId(), 0u);
  EXPECT_EQ(Services()->ConnectionName(), std::to_string(Services()->SessionId()));
  EXPECT_EQ(Services()->LogLevel(), 0);
  EXPECT_EQ(Services()->FindTable("x"), -1) << "the table lookup is bound to the session";
  EXPECT_FALSE(session->IsActive());
  EXPECT_EQ(session->GetSessionNumber(), number);
  EXPECT_EQ(session->GetDefaultPassword(), u"");
  session->PasswordText = u"geheim";
  EXPECT_EQ(session->GetDefaultPassword(), u"geheim");

  // Started directly under number 2, without going through the session list.
  TVlnLocalSession other;
  other.Start(2);
  EXPECT_NE(other.Services()->SessionId(), 0u);
  EXPECT_EQ(other.CacheShare, 40960u);
  EXPECT_TRUE(other.BreakAllowed.load());
}

TEST_F(DatabaseTest, DirectoryDatabaseWritesItsControlFileOnceAndClosesAgain) {
  std::string shop = Dir("Shop");
  int64_t limitBefore = VlnPageManager().CacheLimit();
  ASSERT_EQ(Open(shop), 0);
  EXPECT_TRUE(session->IsActive());
  EXPECT_FALSE(session->IsSingleFileDatabase());
  EXPECT_EQ(Services()->DatabaseType(), 0);
  EXPECT_EQ(Services()->DatabaseFileSystem(), Services()->DirectoryFileSystem());
  ASSERT_NE(Services()->OSFileSystem(), nullptr);
  // The open raises the limit by the session's default CacheShare of 40960 times 1024, which is
  // 41943040; the close below must take back exactly that amount.
  EXPECT_EQ(VlnPageManager().CacheLimit(), limitBefore + 40960 * 1024);
  EXPECT_FALSE(session->HasSystemTables());
  // The 60 characters exactly, no line end.
  std::string control = hvTestReadFile(shop + "/Shop.vlnd");
  EXPECT_EQ(control, "VorlaneDB database control file for directory-based database");
  EXPECT_EQ(control.size(), 60u);

  EXPECT_EQ(session->CloseDatabase(), 0);
  EXPECT_FALSE(session->IsActive());
  EXPECT_EQ(Services()->DatabaseFileSystem(), nullptr);
  EXPECT_EQ(Services()->DirectoryFileSystem(), nullptr);
  EXPECT_EQ(Services()->OSFileSystem(), nullptr);
  EXPECT_EQ(VlnPageManager().CacheLimit(), limitBefore);

  // Different content shows whether the second open rewrites an existing control file: it must
  // still read "changed" afterwards.
  hvTestWriteFile(shop + "/Shop.vlnd", "changed");
  ASSERT_EQ(Open(shop), 0);
  EXPECT_EQ(hvTestReadFile(shop + "/Shop.vlnd"), "changed");
  session->CloseDatabase();
}

TEST_F(DatabaseTest, AControlFileThatCannotBeWrittenDoesNotStopTheOpen) {
  std::string shop = Dir("Shop");
  // A directory under that name makes the write fail even for a user whom file permissions would
  // not stop.
  fs::create_directory(shop + "/Shop.vlnd");  // a directory where the file would go
  EXPECT_EQ(Open(shop), 0);
  EXPECT_TRUE(fs::is_directory(shop + "/Shop.vlnd"));
}

TEST_F(DatabaseTest, AMissingLocationFailsWith37AndLeavesTheSessionClosed) {
  std::string missing = temp.File("nowhere/Shop");
  EXPECT_EQ(Open(missing), -37);
  EXPECT_EQ(Services()->ErrorNumber(), -37);
  EXPECT_EQ(Services()->ErrorArgument(), hvAnsiToWide(missing));
  EXPECT_FALSE(session->IsActive());
  // The failed open must leave nothing behind that blocks the next one, here for a directory that
  // does exist.
  EXPECT_EQ(Open(Dir("Shop")), 0) << "the session can open a database afterwards";
}

TEST_F(DatabaseTest, AFileInsideADirectoryOpensTheDirectory) {
  std::string shop = Dir("Shop");
  hvTestWriteFile(shop + "/readme.txt", "hello");
  hvTestWriteFile(shop + "/Kunden.dat", "");
  // The file is no database itself, so its directory becomes the database path.
  ASSERT_EQ(Open(shop + "/readme.txt"), 0);
  EXPECT_EQ(session->DatabasePath(), shop);
  EXPECT_FALSE(session->IsSingleFileDatabase());
  EXPECT_TRUE(VlnTableFileExists(session, "Kunden"));
  // Names match without regard to case, so this finds Kunden.dat.
  EXPECT_TRUE(VlnTableFileExists(session, "KUNDEN.dat"));
  // A name without extension means a table: "readme" is looked for as readme.dat, which does not
  // exist, while "readme.txt" keeps its own extension.
  EXPECT_FALSE(VlnTableFileExists(session, "readme"));
  EXPECT_TRUE(VlnTableFileExists(session, "readme.txt"));
}

TEST_F(DatabaseTest, TableNamesOfADirectoryComeFromItsTableAndLinkFiles) {
  std::string shop = Dir("Shop");
  // Extensions count in either case. Tables lose theirs in the list, links keep it as written, and
  // .txt and .ind files are left out.
  for (const char* name : {"Kunden.dat", "ORTE.DAT", "Kunden_Orte.rel", "Liefer.REL", "notes.txt", "Kunden.ind"})
    hvTestWriteFile(shop + "/" + name, "");
  // Only one of the two system tables: the database has none.
  hvTestWriteFile(shop + "/sys_UserTables.dat", "");
  ASSERT_EQ(Open(shop), 0);
  EXPECT_FALSE(session->HasSystemTables());
  std::vector<std::string> names;
  session->GetTableNames(names);
  // The order of a directory listing is not fixed. The sort goes by character code, so "ORTE"
  // comes before "sys_UserTables".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Kunden", "Kunden_Orte.rel", "Liefer.REL", "ORTE", "sys_UserTables"}));
}

TEST_F(DatabaseTest, TablePathsResolveAgainstTheDatabase) {
  std::string shop = Dir("Shop");
  ASSERT_EQ(Open(shop), 0);
  std::string root = temp.Path().string();
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"Kunden", shop + "/Kunden.dat"},      {"Kunden.rel", shop + "/Kunden.rel"},
      {"./sub/../Orte", shop + "/Orte.dat"}, {"../Other/T.ext", root + "/Other/T.ext"},
      {"/abs/dir/X", "/abs/dir/X.dat"},
  };
  // ".dat" is added only to a name without extension. "sub" was never created, so "./sub/../Orte"
  // is resolved as text, not by walking the disk.
  for (const Case& c : cases) EXPECT_EQ(session->TablePath(c.name), c.path) << c.name;
}

TEST_F(DatabaseTest, SingleFileDatabaseIsCreatedWithItsExtensionAndOpens) {
  std::string created = NewSingleFile("deep/er/Shop");
  ASSERT_TRUE(fs::is_regular_file(created));
  EXPECT_TRUE(ThvCompoundFileIntf::IsCompoundFile(created));
  // Kept to prove that the refused creation below leaves the file unchanged byte for byte.
  std::string bytes = hvTestReadFile(created);

  // Neither a file nor a directory of that name is replaced.
  EXPECT_EQ(session->CreateDatabase(1, hvAnsiToWide(temp.File("deep/er/Shop")), u"", 1, false), -54);
  EXPECT_EQ(hvTestReadFile(created), bytes);
  fs::create_directory(temp.File("Taken.vlnd"));
  // The extension is already there and must not be added twice: "Taken.vlnd.vlnd" would be free
  // and the call would succeed.
  EXPECT_EQ(session->CreateDatabase(1, hvAnsiToWide(temp.File("Taken.vlnd")), u"", 1, false), -54);

  ASSERT_EQ(Open(created), 0);
  EXPECT_TRUE(session->IsSingleFileDatabase());
  EXPECT_EQ(Services()->DatabaseType(), 1);
  EXPECT_EQ(session->DatabasePath(), created);
  EXPECT_NE(Services()->DatabaseFileSystem(), Services()->DirectoryFileSystem());
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"Kunden", "\\Kunden.dat"},
      {"sub\\..\\Orte.rel", "\\Orte.rel"},
      {"/a/./b/T", "\\a\\b\\T.dat"},
      {"..\\..\\X", "\\X.dat"},
  };
  // Paths inside the file start at a backslash root and accept both separators. A ".." at the root
  // stays there, so "..\..\X" ends as "\X.dat".
  for (const Case& c : cases) EXPECT_EQ(session->TablePath(c.name), c.path) << c.name;
  std::vector<std::string> names;
  session->GetTableNames(names);
  EXPECT_TRUE(names.empty());
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}}), 0);
  session->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Kunden"});
  EXPECT_FALSE(fs::exists(temp.File("deep/er/Kunden.dat"))) << "the table lives inside the file";
  // A directory database names its control file after the directory, so for deep/er it would be
  // er.vlnd.
  EXPECT_FALSE(fs::exists(temp.File("deep/er/er.vlnd"))) << "no control file for a single file";
  session->CloseDatabase();
  EXPECT_FALSE(session->IsActive());
}

TEST_F(DatabaseTest, ADamagedSingleFileFailsWith37AndReleasesTheServices) {
  std::string created = NewSingleFile("Shop");
  std::string bytes = hvTestReadFile(created);
  // Only the first 64 bytes remain, so the file exists but cannot be opened as a database.
  hvTestWriteFile(created, bytes.substr(0, 64));
  EXPECT_EQ(Open(created), -37);
  EXPECT_EQ(Services()->ErrorNumber(), -37);
  EXPECT_EQ(Services()->ErrorArgument(), hvAnsiToWide(created));
  EXPECT_FALSE(session->IsActive());
  EXPECT_EQ(Services()->DirectoryFileSystem(), nullptr);
  EXPECT_EQ(Services()->OSFileSystem(), nullptr);
}

TEST_F(DatabaseTest, ASingleFileHeldExclusivelyByAnotherProcessFailsWith37) {
  std::string created = NewSingleFile("Shop");
  ThvChildProcess child([&](ThvChildProcess& self) {
    ThvCompoundFileIntf holder(created);
    holder.SetExclusive(true);
    holder.Open();
    // Sent only once the file is held, so the parent's open cannot run ahead of the lock; the
    // child then keeps it until the parent's letter arrives.
    self.Send('o');
    self.Receive();
    holder.Close();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');
  EXPECT_EQ(Open(created), -37);
  child.Send('x');
  // Waiting for the child's end ensures that the file is released before the second open.
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(Open(created), 0);
}

TEST_F(DatabaseTest, ADirectoryDatabaseIsCreatedWithItsParents) {
  EXPECT_EQ(session->CreateDatabase(0, hvAnsiToWide(temp.File("a/b/Shop")), u"", 1, false), 0);
  EXPECT_TRUE(fs::is_directory(temp.File("a/b/Shop")));
  // Unlike a single file, whose existing name is refused with -54.
  EXPECT_EQ(session->CreateDatabase(0, hvAnsiToWide(temp.File("a/b/Shop")), u"", 1, false), 0)
      << "an existing directory is fine";
  hvTestWriteFile(temp.File("plain"), "x");
  EXPECT_EQ(session->CreateDatabase(0, hvAnsiToWide(temp.File("plain")), u"", 1, false), -54);
  EXPECT_FALSE(session->IsActive()) << "nothing is opened without system tables";
}

TEST_F(DatabaseTest, CreatingADatabaseOnAnOpenSessionRaises) {
  ASSERT_EQ(Open(Dir("Shop")), 0);
  // Caught by hand because the message is compared too; FAIL is reached only when nothing was
  // thrown.
  try {
    session->CreateDatabase(0, hvAnsiToWide(temp.File("Other")), u"", 1, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Session must not be open to create a new database.");
  }
}

TEST_F(DatabaseTest, UserBreakAsksTheHostOncePerCallUnlessAborted) {
  EXPECT_FALSE(session->UserBreak()) << "no host callback, no break";
  std::vector<char> keys = {'a', 'U', 'b'};
  size_t asked = 0;
  // Each call uses up one key and only 'U' means break, so three calls give false, true, false and
  // leave asked at 3.
  session->SetBreakCallback([&] { return asked < keys.size() && keys[asked++] == 'U'; });
  EXPECT_FALSE(session->UserBreak());
  EXPECT_TRUE(session->UserBreak());
  EXPECT_FALSE(session->UserBreak());
  EXPECT_EQ(asked, 3u);
  // The flag alone now decides: the host is not asked again and asked stays at 3.
  session->AbortFlag = true;
  EXPECT_TRUE(session->UserBreak());
  EXPECT_EQ(asked, 3u);
}

TEST_F(DatabaseTest, LocalSessionsAreFoundByNumberAndOthersRefused) {
  EXPECT_EQ(VlnGetLocalSession(number), session);
  EXPECT_EQ(VlnGetLocalSession(number + 1), nullptr);
  // The least a session must implement, without being a TVlnLocalSession.
  struct RemoteSession : TVlnSession {
    bool IsActive() override { return false; }
    int16_t Start(uint16_t) override { return 0; }
    void Stop() override {}
  };
  int remote = VlnSessionList()->Add(new RemoteSession);
  // An unknown number gives null, but a session of the wrong kind raises.
  EXPECT_THROW(VlnGetLocalSession(remote), EInvalidCast);
  VlnSessionList()->Remove(remote);
}

}  // namespace
