// Statements of two real processes over the same tables: a statement whose
// table another process holds for writing fails with -47 and the table's
// lock error, releases what it took and runs once the table is free; two
// processes running joins over the tables in opposite orders while each
// writes now and then (write locks first, as a statement takes them) never
// wait on each other for good.  VLN_LOCK_ROUNDS raises the rounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/ResultSetTestSupport.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kDefaultWaitMs = 5;
constexpr int kDefaultAttempts = 4000;

// A session of its own on the database, for a forked child: the child
// opens every file itself.
class OtherUser {
 public:
  explicit OtherUser(const std::string& location) {
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    opened_ = number_ > 0 && session_->Start(static_cast<uint16_t>(number_)) == 0;
    session_->SetDatabasePath(location);
    opened_ = opened_ && session_->OpenDatabase() == 0;
  }
  bool Opened() const { return opened_; }
  TVlnLocalSession& Session() { return *session_; }
  int Open(const std::string& name) { return session_->OpenTable(name, u"", 15, false, 0, false, false); }
  int Close() { return session_->CloseDatabase(); }

 private:
  TVlnLocalSession* session_;
  int number_ = 0;
  bool opened_ = false;
};

// Parse, Prepare and Execute; the first failing status.
int RunStatement(TVlnLocalSession& session, const std::u16string& sql) {
  TVlnStatement statement(&session);
  if (statement.Parse(sql) != 0) return -197;
  const int prepared = statement.Prepare();
  return prepared < 0 ? prepared : statement.Execute();
}

// Write locks on the tables in the order given, one row appended to the
// first, locks given back: 0, or the lock's status when it was refused.
int AppendUnderWriteLocks(TVlnLocalSession& session, int first, int second, int64_t value) {
  const int16_t list[] = {static_cast<int16_t>(first), static_cast<int16_t>(second), -1};
  const int16_t locked = session.LockTableListForWrite(list);
  if (locked < 0) return locked;
  TVlnAccessor writer(static_cast<uint16_t>(session.GetSessionNumber()), "Writer", static_cast<uint16_t>(first));
  int16_t status = writer.Append();
  if (status == 0) status = writer.SetFieldValue(1, SqlInt(value));
  if (status == 0) status = writer.Post();
  else writer.Cancel();
  session.GetRelation(second)->ReleaseWriteLock();
  session.GetRelation(first)->ReleaseWriteLock();
  return status < 0 ? 1000 : 0;
}

class StatementLockTest : public ResultSetTest {
 protected:
  void SetUp() override {
    ResultSetTest::SetUp();
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}});
    auftrag = MakeTable("auftrag", {{"knr", kTypeLongInt}, {"betrag", kTypeLongInt}});
    for (int nr = 1; nr <= 4; ++nr)
      ASSERT_EQ(Append(kunde, {SqlInt(nr), SqlText(u"K" + hvAnsiToWide(std::to_string(nr)))}), 0);
    for (int knr : {1, 1, 2, 4, 9}) ASSERT_EQ(Append(auftrag, {SqlInt(knr), SqlInt(10 * knr)}), 0);
    // A refused lock is reported after about a tenth of a second.
    VlnSetLockRetries(2, 40);
  }
  void TearDown() override {
    VlnSetLockRetries(kDefaultWaitMs, kDefaultAttempts);
    ResultSetTest::TearDown();
  }
  // Gives back the idle lock-file locks at once, as the unlock thread would.
  void LetGo() {
    for (int slot : {kunde, auftrag}) dynamic_cast<TVlnTable&>(Relation(slot)).SyncFileLock();
  }

  int kunde = 0, auftrag = 0;
};

TEST_F(StatementLockTest, ATableWrittenByAnotherProcessFailsTheStatementUntilItIsFree) {
  const std::string location = session->DatabasePath();
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT k.name, a.betrag FROM kunde k, auftrag a WHERE k.nr = a.knr"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  LetGo();
  ThvChildProcess other([location](ThvChildProcess& self) {
    VlnSetLockRetries(2, 1000);
    OtherUser user(location);
    if (!user.Opened()) return 1;
    const int theirAuftrag = user.Open("auftrag"), theirKunde = user.Open("kunde");
    if (theirAuftrag < 1 || theirKunde < 1) return 2;
    TVlnRelation& written = *user.Session().GetRelation(theirAuftrag);
    if (written.WriteLock() != 0) return 3;
    self.Send('w');
    // The failed statement gave back the read lock it had taken.
    if (self.Receive() != 'k') return 4;
    TVlnRelation& read = *user.Session().GetRelation(theirKunde);
    if (read.WriteLock() != 0) return 5;
    read.ReleaseWriteLock();
    self.Send('k');
    if (self.Receive() != 'r') return 6;
    written.ReleaseWriteLock();
    if (user.Close() != 0) return 7;
    self.Send('d');
    return 0;
  });
  ASSERT_EQ(other.Receive(), 'w');
  EXPECT_EQ(statement.Execute(), -47);
  EXPECT_EQ(session->Services()->ErrorNumber(), -vleTableLocked) << session->Services()->GetErrorText();
  LetGo();
  other.Send('k');
  EXPECT_EQ(other.Receive(), 'k');
  other.Send('r');
  EXPECT_EQ(other.Receive(), 'd');
  ASSERT_EQ(other.Join(), 0);
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  resultSlot = statement.GetQueryResult();
  std::vector<std::string> rows = Rows(*Reader());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"K1|10", "K1|10", "K2|20", "K4|40"}));
}

// Each process joins the tables in its own FROM order and every third
// round appends a row under write locks taken in its own order (the child
// auftrag then kunde, this process kunde then auftrag).  Every statement
// and write either runs or is refused with the lock error; none waits for
// good, and every append that succeeded is there afterwards.
TEST_F(StatementLockTest, TwoProcessesOverTheSameTablesNeverWaitForGood) {
  const int kRounds = EnvironmentCount("VLN_LOCK_ROUNDS", 60);
  const std::string location = session->DatabasePath();
  LetGo();
  ThvChildProcess other([location, kRounds](ThvChildProcess& self) {
    OtherUser user(location);
    if (!user.Opened()) return 1;
    const int theirAuftrag = user.Open("auftrag"), theirKunde = user.Open("kunde");
    if (theirAuftrag < 1 || theirKunde < 1) return 2;
    self.Send('s');
    int appended = 0;
    for (int i = 0; i < kRounds; ++i) {
      if (i % 3 == 0) {
        const int wrote = AppendUnderWriteLocks(user.Session(), theirAuftrag, theirKunde, 100 + i);
        if (wrote == 0) ++appended;
        else if (wrote != -vleTableLocked) return 3;
      }
      const int ran = RunStatement(user.Session(), u"SELECT a.knr, k.name FROM auftrag a, kunde k WHERE a.knr = k.nr");
      if (ran != 0 && ran != -47) return 4;
    }
    if (user.Close() != 0) return 5;
    self.Send(static_cast<char>(appended));
    return 0;
  });
  ASSERT_EQ(other.Receive(), 's');
  int appended = 0, ran = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (i % 3 == 1) {
      const int wrote = AppendUnderWriteLocks(*session, kunde, auftrag, 100 + i);
      if (wrote == 0) ++appended;
      else EXPECT_EQ(wrote, -vleTableLocked) << session->Services()->GetErrorText();
    }
    const int status = RunStatement(*session, u"SELECT k.nr, a.betrag FROM kunde k, auftrag a WHERE k.nr = a.knr");
    if (status == 0) ++ran;
    else EXPECT_EQ(status, -47) << session->Services()->GetErrorText();
  }
  LetGo();
  const int theirs = static_cast<unsigned char>(other.Receive());
  ASSERT_EQ(other.Join(), 0) << "the other process failed or waited for good";
  EXPECT_GT(ran, 0);
  ASSERT_EQ(Relation(kunde).ReadLock(), 0);
  EXPECT_EQ(Relation(kunde).GetRecordCount(), 4 + appended);
  Relation(kunde).ReleaseReadLock();
  ASSERT_EQ(Relation(auftrag).ReadLock(), 0);
  EXPECT_EQ(Relation(auftrag).GetRecordCount(), 5 + theirs);
  Relation(auftrag).ReleaseReadLock();
}

}  // namespace
