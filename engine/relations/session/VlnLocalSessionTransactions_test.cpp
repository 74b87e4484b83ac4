// The session's transaction over three tables of a directory and of a
// single-file database: commit keeps every change, rollback restores every
// record, memo and blob, refusals leave the transaction running and
// nothing changed; the commit over several tables is all or nothing when
// its process dies at each step of it; lock lists give back what they took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnLocks.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "platform/hvOSFile.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using TransactionTest = TransactionDatabaseTest;

// Starts a transaction and changes each of the three tables.
void ChangeAllThree(TVlnLocalSession& session, TransactionDatabase& db, const std::string& tag) {
  ASSERT_EQ(session.StartTransaction(), 0);
  for (const char* name : kTransactionTables) ASSERT_EQ(db.ChangeTable(db.OpenTable(name), tag), 0) << name;
}

TEST_P(TransactionTest, CommitKeepsEveryChangeOfAllThreeTables) {
  db->Create(4);
  const auto before = db->Contents();
  ChangeAllThree(*session, *db, "c");
  const auto during = db->Contents();
  ASSERT_NE(during, before);
  EXPECT_EQ(db->FilesEndingWith(".tra").size(), 3u) << "every changed table journals";
  ASSERT_EQ(session->EndTransaction(true), 0);
  EXPECT_FALSE(session->InTransaction());
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  EXPECT_TRUE(db->FilesEndingWith(".tcl").empty());
  EXPECT_TRUE(db->FilesEndingWith(".vcm").empty());
  for (const char* name : kTransactionTables) EXPECT_EQ(db->Table(db->OpenTable(name)).GetWriteLockDepth(), 0);
  db->Close();
  db->Open();
  EXPECT_EQ(db->Contents(), during);
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(TransactionTest, RollbackRestoresEveryRecordMemoAndBlob) {
  db->Create(4);
  const auto before = db->Contents();
  ChangeAllThree(*session, *db, "r");
  ASSERT_EQ(session->EndTransaction(false), 0);
  EXPECT_EQ(db->Contents(), before);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
  db->Close();
  db->Open();
  EXPECT_EQ(db->Contents(), before);
  problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(TransactionTest, RefusalsLeaveTheTransactionRunningAndNothingChanged) {
  db->Create(4);
  const auto before = db->Contents();
  EXPECT_EQ(session->EndTransaction(true), 0) << "no transaction: nothing to do";
  EXPECT_EQ(db->Contents(), before);

  ChangeAllThree(*session, *db, "x");
  const auto during = db->Contents();
  EXPECT_EQ(session->StartTransaction(), -vleTransactionRunning);
  EXPECT_EQ(Services()->ErrorNumber(), -vleTransactionRunning);
  EXPECT_TRUE(session->InTransaction()) << "the first keeps running";

  TVlnRelation& beta = db->Table(db->OpenTable("Beta"));
  TVlnRelation& gamma = db->Table(db->OpenTable("Gamma"));
  struct Case {
    const char* what;
    TVlnRelation* table;
    bool write;
  } cases[] = {{"a read lock", &beta, false}, {"a second write lock", &gamma, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.write ? c.table->WriteLock() : c.table->ReadLock(), 0);
    for (bool commit : {true, false}) {
      EXPECT_EQ(session->EndTransaction(commit), -vleLocksExist);
      EXPECT_EQ(Services()->ErrorNumber(), -vleLocksExist);
      EXPECT_NE(Services()->GetErrorText().find(c.table->Name()), std::string::npos) << Services()->GetErrorText();
      EXPECT_TRUE(session->InTransaction());
      EXPECT_EQ(db->FilesEndingWith(".tra").size(), 3u);
      EXPECT_EQ(db->Contents(), during);
    }
    if (c.write) {
      c.table->ReleaseWriteLock();
    } else {
      c.table->ReleaseReadLock();
    }
  }
  ASSERT_EQ(session->EndTransaction(false), 0);
  EXPECT_EQ(db->Contents(), before);
}

TEST_P(TransactionTest, ACommitOfOneTableNeedsNoMark) {
  db->Create(3);
  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(db->ChangeTable(db->OpenTable("Beta"), "one"), 0);
  const auto during = db->Contents();
  ASSERT_EQ(session->EndTransaction(true), 0);
  EXPECT_TRUE(db->FilesEndingWith(".tcl").empty());
  db->Close();
  db->Open();
  EXPECT_EQ(db->Contents(), during);
}

// Where a child dies in a transaction over the three tables.
enum DeathStep { kChangedAndFlushed, kPrepared, kMarkCreated, kMarkZeroed, kMarked, kOneJournalGone };

// Runs the transaction in a child of its own (the parent has the database
// closed) up to the step, then the child dies: 0, or where it failed.
int DieInTransaction(const std::string& location, int kind, DeathStep step, const std::string& tag,
                     const std::string& markId) {
  return hvRunInChild([&] {
    ChildSession child(location, kind);
    if (!child.Opened()) return 1;
    TransactionDatabase& theirs = child.Db();
    if (child.Session().StartTransaction() != 0) return 2;
    for (const char* name : kTransactionTables)
      if (theirs.ChangeTable(theirs.OpenTable(name), tag) != 0) return 3;
    if (step == kChangedAndFlushed) {
      // Journals and pages on disk, no commit begun.
      for (const char* name : kTransactionTables)
        if (theirs.Table(theirs.OpenTable(name)).Flush() != 0) return 6;
      ::_exit(0);
    }
    const std::string mark = child.Session().CommitMarkPath(markId);
    std::string links;
    for (const char* name : kTransactionTables) {
      TVlnTable& table = theirs.Table(theirs.OpenTable(name));
      if (table.PrepareCommit(mark) != 0) return 4;
      links += table.CommitLinkFileName() + "\n";
    }
    // Dying while the mark is made leaves it empty, or of its size but
    // never written.
    if (step == kMarkCreated) hvTestWriteFile(mark, "");
    if (step == kMarkZeroed) hvTestWriteFile(mark, std::string(links.size(), '\0'));
    if (step >= kMarked) hvTestWriteFile(mark, links);
    if (step >= kOneJournalGone && theirs.Table(theirs.OpenTable("Alpha")).EndJournal() != 0) return 5;
    ::_exit(0);
  });
}

// A process that dies at each step of the commit: after every table
// prepared without the mark or with the mark made but not written (none of
// it), after the mark (all of it), and
// after one journal was let go (all of it).  Whatever the death leaves
// (a mark, a link without journal) never vouches for a later transaction
// that dies before its commit.
TEST_P(TransactionTest, ADeathAtEachStepOfTheCommitLeavesAllOrNone) {
  for (DeathStep step : {kPrepared, kMarkCreated, kMarkZeroed, kMarked, kOneJournalGone}) {
    SCOPED_TRACE("step " + std::to_string(step));
    TempDir dir;
    const std::string location = GetParam() == 1 ? dir.File("Shop.vlnd") : dir.File("Shop");
    TransactionDatabase shop(*session, location, GetParam());
    shop.Create(4);
    const auto before = shop.Contents();
    // What the transaction makes: run here first and rolled back.
    ChangeAllThree(*session, shop, "d");
    const auto during = shop.Contents();
    ASSERT_EQ(session->EndTransaction(false), 0);
    shop.Close();

    ASSERT_EQ(DieInTransaction(location, GetParam(), step, "d", "0123456789ABCDEF"), 0);
    shop.Open();
    const auto now = shop.Contents();
    EXPECT_EQ(now, step < kMarked ? before : during);
    EXPECT_TRUE(shop.FilesEndingWith(".tra").empty());
    auto problems = shop.Problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
    shop.Close();

    ASSERT_EQ(DieInTransaction(location, GetParam(), kChangedAndFlushed, "e", "FEDCBA9876543210"), 0);
    shop.Open();
    EXPECT_EQ(shop.Contents(), now) << "a later transaction that died is undone";
    EXPECT_TRUE(shop.FilesEndingWith(".tra").empty());
    EXPECT_TRUE(shop.FilesEndingWith(".tcl").empty());
    problems = shop.Problems();
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Every mark has served; the next open of the database lets them go.
    shop.Close();
    shop.Open();
    EXPECT_TRUE(shop.FilesEndingWith(".vcm").empty());
    EXPECT_EQ(shop.Contents(), now);
    shop.Close();
  }
}

// The paths of the changes of some kinds a workload makes, in order: the
// n-th is the change a FileFaultInjector of those kinds fails as its n-th.
class ChangedPaths : public ThvFileChangeHook {
 public:
  explicit ChangedPaths(std::vector<ThvFileChange> kinds) : kinds_(std::move(kinds)) { hvSetFileChangeHook(this); }
  ~ChangedPaths() override { hvSetFileChangeHook(nullptr); }
  int Before(const ThvFileChangeEvent& event) override {
    if (std::find(kinds_.begin(), kinds_.end(), event.kind) != kinds_.end()) paths.push_back(event.path);
    return 0;
  }
  std::vector<std::string> paths;

 private:
  std::vector<ThvFileChange> kinds_;
};

// The disk failing once at each change a commit over two tables makes from
// its commit mark on: whatever the commit answers, the tables move
// together.  A commit that answered success keeps both counters, in this
// process and after the database is opened again; one that failed keeps
// both or neither.  (A failure after the mark once rolled one table's part
// back while the other kept its own: a committed increment was lost.)
TEST_P(TransactionTest, AFailureAfterTheCommitMarkNeverSplitsTheTables) {
  const std::vector<ThvFileChange> kinds = {ThvFileChange::Write, ThvFileChange::Sync, ThvFileChange::SetSize,
                                            ThvFileChange::Delete};
  std::vector<std::string> paths;
  auto run = [&](int64_t n) {
    SCOPED_TRACE("change " + std::to_string(n));
    TempDir dir;
    const std::string location = GetParam() == 1 ? dir.File("Shop.vlnd") : dir.File("Shop");
    TransactionDatabase shop(*session, location, GetParam());
    shop.Create(1);
    StopIdleWork(*session);
    TVlnTable& alpha = shop.Table(shop.OpenTable("Alpha"));
    TVlnTable& beta = shop.Table(shop.OpenTable("Beta"));
    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(SetWert(alpha, 2), 0);
    ASSERT_EQ(SetWert(beta, 2), 0);
    int16_t ended = 0;
    if (n == 0) {
      ChangedPaths changes(kinds);
      ended = session->EndTransaction(true);
      paths = changes.paths;
    } else {
      FileFaultInjector faults({ThvFileChange::Write, ThvFileChange::Sync, ThvFileChange::SetSize,
                                ThvFileChange::Delete},
                               "", n, EIO, FileFaultInjector::kOnce);
      ended = session->EndTransaction(true);
    }
    if (session->InTransaction()) session->EndTransaction(false);
    if (ended == 0) {
      EXPECT_EQ(WertOf(alpha), 2);
      EXPECT_EQ(WertOf(beta), 2);
    }
    shop.Close();
    shop.Open();
    const int64_t alphaAfter = WertOf(shop.Table(shop.OpenTable("Alpha")));
    const int64_t betaAfter = WertOf(shop.Table(shop.OpenTable("Beta")));
    EXPECT_EQ(alphaAfter, betaAfter) << "commit answered " << ended;
    if (ended == 0) {
      EXPECT_EQ(alphaAfter, 2);
    }
    EXPECT_TRUE(shop.FilesEndingWith(".tra").empty());
    shop.Close();
  };
  run(0);
  size_t mark = paths.size();
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].size() >= 4 && paths[i].compare(paths[i].size() - 4, 4, ".vcm") == 0) {
      mark = i;
      break;
    }
  }
  ASSERT_LT(mark, paths.size()) << "the commit wrote no mark";
  // A single file's commit makes many more changes, each run takes longer:
  // every change there would take a minute, a stride of them covers every
  // step of the commit.
  const size_t stride = GetParam() == 1 ? std::max<size_t>(1, (paths.size() - mark) / 16) : 1;
  for (size_t n = mark + 1; n <= paths.size(); n += stride) run(static_cast<int64_t>(n));
  if ((paths.size() - mark - 1) % stride != 0) run(static_cast<int64_t>(paths.size()));
}

// Writes a file on the database's own file system (inside a single file).
void WriteDatabaseFile(TVlnLocalSession& session, const std::string& name, const std::string& text) {
  ThvFileSystem* fs = session.Services()->DatabaseFileSystem();
  const int32_t handle = fs->CreateFile(name);
  ASSERT_GE(handle, 0) << name;
  const int32_t size = static_cast<int32_t>(text.size());
  EXPECT_EQ(fs->WriteAt(handle, text.data(), 0, size), size);
  fs->CloseFile(handle);
}

// An empty mark may be one a live session is writing: it stays at open
// while a commit link names it, and goes once none does.  A complete mark
// no link needs goes at once, one a link needs stays.
TEST_P(TransactionTest, AnEmptyMarkStaysAtOpenOnlyWhileALinkNamesIt) {
  db->Create(2);
  const std::string base = GetParam() == 1 ? "Shop!" : "";
  const std::string link = base + "Stray.tcl";
  struct Case {
    const char* what;
    bool empty;
    bool linked;
    bool kept;
  } cases[] = {
      {"empty, named by a link", true, true, true},
      {"empty, named by none", true, false, false},
      {"complete, named by a link", false, true, true},
      {"complete, its link gone", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string mark = session->CommitMarkPath("00000000000000AB");
    hvTestWriteFile(mark, c.empty ? std::string() : link + "\n");
    if (c.linked) {
      WriteDatabaseFile(*session, link, mark);
      // Another link naming another mark never keeps this one.
      WriteDatabaseFile(*session, base + "Other.rcl", session->CommitMarkPath("00000000000000CD"));
    }
    db->Close();
    db->Open();
    EXPECT_EQ(db->FilesEndingWith(".vcm").size(), c.kept ? 1u : 0u);
    ThvFileSystem* fs = session->Services()->DatabaseFileSystem();
    for (const std::string& name : {link, base + "Other.rcl"})
      if (fs->FileExists(name)) fs->DeleteFile(name);
    db->Close();
    db->Open();
    EXPECT_TRUE(db->FilesEndingWith(".vcm").empty()) << "once no link names it, the mark goes";
  }
}

// Notes the name of every commit mark the process creates in a file.
class MarkNameRecorder : public ThvFileChangeHook {
 public:
  explicit MarkNameRecorder(std::string file) : file_(std::move(file)) {}
  int Before(const ThvFileChangeEvent& event) override {
    const std::string& path = event.path;
    if (event.kind == ThvFileChange::Create && path.size() > 4 && path.compare(path.size() - 4, 4, ".vcm") == 0) {
      if (FILE* out = std::fopen(file_.c_str(), "a")) {
        std::fprintf(out, "%s\n", path.c_str());
        std::fclose(out);
      }
    }
    return 0;
  }

 private:
  std::string file_;
};

// Processes forked from one parent that has committed before name their
// marks apart: a mark one of them leaves behind (an empty one, from a death
// while it was being made) must never vouch for another's commit.
TEST_P(TransactionTest, ProcessesForkedFromOneParentNameTheirCommitMarksApart) {
  db->Create(2);
  ChangeAllThree(*session, *db, "p");
  ASSERT_EQ(session->EndTransaction(true), 0);
  db->Close();
  const std::string location = db->Location();
  const std::string names = temp.File("marks.txt");
  for (const char* tag : {"a", "b"}) {
    ASSERT_EQ(hvRunInChild([&] {
                MarkNameRecorder recorder(names);
                hvSetFileChangeHook(&recorder);
                ChildSession child(location, GetParam());
                if (!child.Opened() || child.Session().StartTransaction() != 0) return 1;
                for (const char* name : kTransactionTables)
                  if (child.Db().ChangeTable(child.Db().OpenTable(name), tag) != 0) return 2;
                if (child.Session().EndTransaction(true) != 0) return 3;
                hvSetFileChangeHook(nullptr);
                return 0;
              }),
              0);
  }
  const std::string text = hvTestReadFile(names);
  const size_t end = text.find('\n');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(text.size(), 2 * (end + 1)) << text;
  EXPECT_NE(text.substr(0, end + 1), text.substr(end + 1)) << "both children named their mark alike";
}

TEST_P(TransactionTest, LockListsGiveBackWhatTheyTookWhenALaterLockFails) {
  // The other process is forked while this one has the database open, in a
  // single-file database inside the write session the lock writes left
  // open: it opens the database itself and keeps nothing of this process's
  // open.
  db->Create(1);
  const int alpha = db->OpenTable("Alpha");
  const int beta = db->OpenTable("Beta");
  const int gamma = db->OpenTable("Gamma");
  for (int slot : {alpha, beta, gamma}) db->Table(slot).SyncFileLock();
  const std::string location = db->Location();
  // Another process holds Gamma exclusively.
  ThvChildProcess other([&](ThvChildProcess& self) {
    TableTestDatabase theirs(location, 2, GetParam() == 1);
    auto table = theirs.OpenTable("Gamma");
    if (!table || table->WriteLock() != 0) return 1;
    self.Send('l');
    self.Receive();
    table->ReleaseWriteLock();
    return 0;
  });
  ASSERT_EQ(other.Receive(), 'l');
  // Refused after a few tries instead of 20 seconds.
  VlnSetLockRetries(1, 20);
  const int16_t list[] = {static_cast<int16_t>(alpha), 0, static_cast<int16_t>(beta), static_cast<int16_t>(gamma), -1};
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    const int16_t status = write ? session->LockTableListForWrite(list) : session->LockTableList(list);
    EXPECT_EQ(status, -vleTableLocked);
    for (int slot : {alpha, beta, gamma}) {
      EXPECT_EQ(db->Table(slot).GetReadLockDepth(), 0) << slot;
      EXPECT_EQ(db->Table(slot).GetWriteLockDepth(), 0) << slot;
    }
  }
  VlnSetLockRetries(5, 4000);
  other.Send('x');
  EXPECT_EQ(other.Join(), 0);
  ASSERT_EQ(session->LockTableList(list), 0);
  for (int slot : {alpha, beta, gamma}) EXPECT_EQ(db->Table(slot).GetReadLockDepth(), 1);
  TVlnTableSet set{};
  for (int slot : {alpha, beta, gamma}) VlnSetInclude(set, slot);
  EXPECT_EQ(session->UnlockTableSet(set), 0);
  for (int slot : {alpha, beta, gamma}) EXPECT_EQ(db->Table(slot).GetReadLockDepth(), 0);
  ASSERT_EQ(session->LockTableSet(set), 0);
  for (int slot : {alpha, beta, gamma}) EXPECT_EQ(db->Table(slot).GetReadLockDepth(), 1);
  EXPECT_EQ(session->UnlockTableSet(set), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransactionTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
