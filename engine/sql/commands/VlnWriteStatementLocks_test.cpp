// INSERT, UPDATE and DELETE statements of two real processes over the same
// tables, in both kinds of database.  A write statement takes the write lock
// of its target before the read locks of the tables its sub-query reads:
// while the other process holds one of them for writing the statement fails
// with -47 and the table's lock error, gives back what it took and runs
// once the table is free.  Two processes writing each other's sub-query
// table in opposite orders never wait on each other for good, and the rows
// they leave are exactly what the statements that ran reported.
// VLN_LOCK_ROUNDS raises the rounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kDefaultWaitMs = 5;
constexpr int kDefaultAttempts = 4000;
constexpr int kDefaultRounds = 20;

using Texts = std::vector<std::string>;

// Gives back the idle lock-file locks of every open table at once, as the
// unlock thread would a little later.
void LetGo(TVlnLocalSession& session) {
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (auto* table = dynamic_cast<TVlnTable*>(session.GetRelation(slot))) table->SyncFileLock();
}

// Parse, Prepare and Execute in the session; the first failing status.
int RunStatement(TVlnLocalSession& session, const std::string& sql) {
  TVlnStatement statement(&session);
  if (statement.Parse(hvUtf8ToWide(sql)) != 0) return -197;
  const int prepared = statement.Prepare();
  return prepared < 0 ? prepared : statement.Execute();
}

// A number across the pipe, four bytes low first.
void SendNumber(ThvChildProcess& to, int value) {
  for (int shift = 0; shift < 32; shift += 8)
    to.Send(static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF));
}
int ReceiveNumber(ThvChildProcess& from, int timeoutMs) {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(from.Receive(timeoutMs))) << shift;
  return static_cast<int>(value);
}

// A session of the forked child on the database: the child opens every
// file itself.
class ChildSession {
 public:
  ChildSession(const std::string& location, const std::string& tempDirectory) {
    number_ = StartListedSession(session_);
    if (number_ <= 0) return;
    session_->SetDatabasePath(location);
    opened_ = session_->OpenDatabase() == 0;
    // Result sets of its own, beside the parent's.
    std::filesystem::create_directories(tempDirectory);
    if (opened_) session_->Services()->SetTempDirectory(tempDirectory);
  }
  // Only this session goes: the lists still hold the parent's, whose
  // threads the fork did not copy.
  ~ChildSession() {
    if (opened_) session_->CloseDatabase();
    if (number_ > 0) VlnSessionList()->Remove(number_);
  }
  bool Opened() const { return opened_; }
  TVlnLocalSession& Session() { return *session_; }
  TVlnRelation* Open(const std::string& table) {
    const int slot = session_->EnsureTableOpen(table, u"", 0xF8FF, false, false);
    return slot > 0 ? session_->GetRelation(slot) : nullptr;
  }

 private:
  TVlnLocalSession* session_ = nullptr;
  int number_ = 0;
  bool opened_ = false;
};

class WriteStatementLockTest : public SqlWriteTest {
 protected:
  void SetUp() override {
    SqlWriteTest::SetUp();
    Ok("CREATE TABLE kunde LEVEL 5 (nr INTEGER, name CHAR(20))");
    Ok("CREATE TABLE auftrag LEVEL 5 (knr INTEGER, betrag INTEGER)");
    for (int nr = 1; nr <= 4; ++nr)
      Ok("INSERT INTO kunde VALUES (" + std::to_string(nr) + ", 'K" + std::to_string(nr) + "')");
    for (int knr : {1, 1, 2, 4, 9})
      Ok("INSERT INTO auftrag VALUES (" + std::to_string(knr) + ", " + std::to_string(10 * knr) + ")");
    // With indexes of their own the conditions need no temporary index:
    // two processes would make theirs under the same file name.
    Ok("CREATE INDEX kunde_nr ON kunde (nr)");
    Ok("CREATE INDEX auftrag_knr ON auftrag (knr)");
    // A refused lock is reported after about a tenth of a second.
    VlnSetLockRetries(2, 40);
  }
  void TearDown() override {
    VlnSetLockRetries(kDefaultWaitMs, kDefaultAttempts);
    SqlWriteTest::TearDown();
  }
};

// Each statement with the rows it affects once both tables are free: the
// target of each is written, the other table read by its sub-query.
struct LockedWrite {
  const char* sql;
  int affected;
};
const LockedWrite kLockedWrites[] = {
    {"INSERT INTO kunde SELECT knr + 10, 'neu' FROM auftrag", 5},
    {"UPDATE kunde SET name = 'x' WHERE nr IN (SELECT knr FROM auftrag)", 3},
    {"DELETE FROM kunde WHERE nr IN (SELECT knr + 10 FROM auftrag)", 5},
    {"UPDATE auftrag SET betrag = 0 WHERE knr IN (SELECT nr FROM kunde)", 4},
    {"DELETE FROM auftrag WHERE knr NOT IN (SELECT nr FROM kunde)", 1},
    {"INSERT INTO auftrag VALUES (3, 30)", 1},
};

TEST_P(WriteStatementLockTest, AWriteStatementFailsWhileAnotherProcessWritesOneOfItsTables) {
  const Texts kundeBefore = Rows("kunde"), auftragBefore = Rows("auftrag");
  LetGo(*session);
  ThvChildProcess other([location = location, childTemp = temp.File("childtmp")](ThvChildProcess& self) {
    VlnSetLockRetries(2, 1000);
    ChildSession user(location, childTemp);
    if (!user.Opened()) return 1;
    TVlnRelation* auftrag = user.Open("auftrag");
    TVlnRelation* kunde = user.Open("kunde");
    if (!auftrag || !kunde) return 2;
    if (auftrag->WriteLock() != 0) return 3;
    self.Send('w');
    // Every refused statement gave back the write lock it had taken on
    // kunde before its read lock on auftrag was refused.
    if (self.Receive() != 'k') return 4;
    if (kunde->WriteLock() != 0) return 5;
    kunde->ReleaseWriteLock();
    LetGo(user.Session());
    self.Send('k');
    if (self.Receive() != 'r') return 6;
    auftrag->ReleaseWriteLock();
    LetGo(user.Session());
    self.Send('d');
    return 0;
  });
  ASSERT_EQ(other.Receive(), 'w');
  for (const LockedWrite& write : kLockedWrites) {
    SCOPED_TRACE(write.sql);
    EXPECT_EQ(Exec(write.sql), -47) << Error();
    EXPECT_EQ(ErrorNumber(), vleTableLocked) << Error();
  }
  LetGo(*session);
  other.Send('k');
  EXPECT_EQ(other.Receive(), 'k');
  other.Send('r');
  EXPECT_EQ(other.Receive(), 'd');
  ASSERT_EQ(other.Join(), 0);
  EXPECT_EQ(Rows("kunde"), kundeBefore);
  EXPECT_EQ(Rows("auftrag"), auftragBefore);
  for (const LockedWrite& write : kLockedWrites)
    EXPECT_EQ(Exec(write.sql), write.affected) << write.sql << ": " << Error();
  EXPECT_EQ(Sorted(Rows("kunde")), (Texts{"1|x", "2|x", "3|K3", "4|x"}));
  EXPECT_EQ(Sorted(Rows("auftrag")), (Texts{"1|0", "1|0", "2|0", "3|30", "4|0"}));
}

// A record another process holds in edit refuses UPDATE and DELETE as it
// always did (error 105, the statement's -60, nothing written); the rows
// it does not hold are written, and once it lets go the same statements
// run.
TEST_P(WriteStatementLockTest, ARecordAnotherProcessEditsRefusesTheStatementsThatReachIt) {
  session->Services()->SetLockTimeout(0, 0, 0);
  LetGo(*session);
  ThvChildProcess other([location = location, childTemp = temp.File("childtmp")](ThvChildProcess& self) {
    ChildSession user(location, childTemp);
    if (!user.Opened()) return 1;
    TVlnRelation* kunde = user.Open("kunde");
    if (!kunde) return 2;
    // Record 2 holds nr 2.
    if (kunde->LockRecord(2, nullptr) != 0) return 3;
    self.Send('e');
    if (self.Receive() != 'r') return 4;
    kunde->UnlockRecord(2);
    LetGo(user.Session());
    self.Send('d');
    return 0;
  });
  ASSERT_EQ(other.Receive(), 'e');
  const Texts before = Rows("kunde");
  for (const char* sql : {"UPDATE kunde SET name = 'x' WHERE nr = 2", "DELETE FROM kunde WHERE nr = 2",
                          "UPDATE kunde SET name = 'x' WHERE nr >= 2"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Exec(sql), -60) << Error();
    EXPECT_EQ(ErrorNumber(), vleRecordInEdit) << Error();
    LetGo(*session);
  }
  EXPECT_EQ(Rows("kunde"), before);
  EXPECT_EQ(Exec("UPDATE kunde SET name = 'y' WHERE nr <> 2"), 3) << Error();
  LetGo(*session);
  other.Send('r');
  EXPECT_EQ(other.Receive(), 'd');
  ASSERT_EQ(other.Join(), 0);
  EXPECT_EQ(Exec("UPDATE kunde SET name = 'x' WHERE nr = 2"), 1) << Error();
  EXPECT_EQ(Exec("DELETE FROM kunde WHERE nr = 2"), 1) << Error();
  EXPECT_EQ(Sorted(Rows("kunde")), (Texts{"1|y", "3|y", "4|y"}));
}

// A record another process holds in edit midway through an UPDATE's rows
// stops the statement there with error 105: outside a transaction the rows
// before it stay written, inside one they are taken back.
TEST_P(WriteStatementLockTest, ARecordHeldMidwayStopsTheUpdateThereAndATransactionTakesTheEarlierRowsBack) {
  session->Services()->SetLockTimeout(0, 0, 0);
  LetGo(*session);
  ThvChildProcess other([location = location, childTemp = temp.File("childtmp")](ThvChildProcess& self) {
    ChildSession user(location, childTemp);
    if (!user.Opened()) return 1;
    TVlnRelation* kunde = user.Open("kunde");
    if (!kunde) return 2;
    // Record 3 holds nr 3.
    if (kunde->LockRecord(3, nullptr) != 0) return 3;
    self.Send('e');
    if (self.Receive() != 'r') return 4;
    kunde->UnlockRecord(3);
    LetGo(user.Session());
    self.Send('d');
    return 0;
  });
  ASSERT_EQ(other.Receive(), 'e');
  const Texts before = Rows("kunde");
  const std::string sql = "UPDATE kunde SET name = 'x' WHERE nr >= 1";
  ASSERT_EQ(session->StartTransaction(), 0);
  EXPECT_EQ(Exec(sql), -60) << Error();
  EXPECT_EQ(ErrorNumber(), vleRecordInEdit) << Error();
  EXPECT_EQ(Rows("kunde"), before);
  ASSERT_EQ(session->EndTransaction(true), 0) << Error();
  LetGo(*session);
  EXPECT_EQ(Rows("kunde"), before);
  EXPECT_EQ(Exec(sql), -60) << Error();
  EXPECT_EQ(ErrorNumber(), vleRecordInEdit) << Error();
  LetGo(*session);
  EXPECT_EQ(Rows("kunde"), (Texts{"1|x", "2|x", "3|K3", "4|K4"}));
  other.Send('r');
  EXPECT_EQ(other.Receive(), 'd');
  ASSERT_EQ(other.Join(), 0);
  EXPECT_EQ(Exec(sql), 4) << Error();
  EXPECT_EQ(Rows("kunde"), (Texts{"1|x", "2|x", "3|x", "4|x"}));
}

// What one process's statements reported: rows inserted, updated and
// deleted by the statements that ran, and how many ran.
struct Tally {
  int inserted = 0, updated = 0, deleted = 0, ran = 0;
};

// One round of a process: an INSERT, an UPDATE and a DELETE of its own
// table, each with a sub-query reading the other one.  False when a
// statement failed other than by a refused lock.
bool WriteRound(TVlnLocalSession& session, const std::string& own, const std::vector<std::string>& sql,
                Tally& tally, std::string& failure) {
  int* counts[] = {&tally.inserted, &tally.updated, &tally.deleted};
  for (size_t i = 0; i < sql.size(); ++i) {
    const int result = RunStatement(session, sql[i]);
    if (result >= 0) {
      *counts[i] += result;
      ++tally.ran;
    } else if (result != -47) {
      failure = own + ": " + sql[i] + " -> " + std::to_string(result) + " " + session.Services()->GetErrorText();
      return false;
    }
  }
  return true;
}

// The parent writes kunde reading auftrag; the child writes auftrag
// reading kunde: each takes its own table's write lock first, then the
// other's read lock.  Inserted auftrag rows start with betrag 0 and only
// such rows are deleted, so every point of betrag above the start comes
// from an UPDATE that reported it.
TEST_P(WriteStatementLockTest, TwoProcessesWritingInOppositeOrdersNeverWaitForGood) {
  const int kRounds = EnvironmentCount("VLN_LOCK_ROUNDS", kDefaultRounds);
  const std::vector<std::string> parentSql = {
      "INSERT INTO kunde SELECT knr + 1000, 'p' FROM auftrag WHERE knr = 2",
      "UPDATE kunde SET name = 'u' WHERE nr IN (SELECT knr FROM auftrag)",
      "DELETE FROM kunde WHERE nr >= 1000 AND nr IN (SELECT knr + 1000 FROM auftrag)"};
  const std::vector<std::string> childSql = {
      "INSERT INTO auftrag SELECT nr, 0 FROM kunde WHERE nr = 1",
      "UPDATE auftrag SET betrag = betrag + 1 WHERE knr IN (SELECT nr FROM kunde WHERE nr < 1000)",
      "DELETE FROM auftrag WHERE betrag = 0 AND knr IN (SELECT nr FROM kunde)"};
  const int64_t betragBefore = Count("SELECT SUM(betrag) FROM auftrag");
  LetGo(*session);
  ThvChildProcess other(
      [location = location, childTemp = temp.File("childtmp"), kRounds, childSql](ThvChildProcess& self) {
        ChildSession user(location, childTemp);
        if (!user.Opened()) return 1;
        self.Send('s');
        Tally tally;
        std::string failure;
        for (int i = 0; i < kRounds; ++i)
          if (!WriteRound(user.Session(), "child", childSql, tally, failure)) return 2;
        LetGo(user.Session());
        for (int value : {tally.inserted, tally.updated, tally.deleted, tally.ran}) SendNumber(self, value);
        return 0;
      });
  ASSERT_EQ(other.Receive(), 's');
  Tally mine;
  std::string failure;
  for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(WriteRound(*session, "parent", parentSql, mine, failure)) << failure;
  LetGo(*session);
  Tally theirs;
  for (int* value : {&theirs.inserted, &theirs.updated, &theirs.deleted, &theirs.ran})
    *value = ReceiveNumber(other, 60000);
  ASSERT_EQ(other.Join(), 0) << "the other process failed or waited for good";
  EXPECT_GT(mine.ran, 0);
  EXPECT_GT(theirs.ran, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM kunde"), 4 + mine.inserted - mine.deleted);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM auftrag"), 5 + theirs.inserted - theirs.deleted);
  EXPECT_EQ(Count("SELECT SUM(betrag) FROM auftrag"), betragBefore + theirs.updated);
  // Every kunde row the parent added refers to an auftrag row of knr 2.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM kunde WHERE nr >= 1000 AND nr <> 1002"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteStatementLockTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
