// A disk that fails inside a transaction (a write, a sync or a length
// change of any of the database's files, once or from then on) and a
// session closed after it: every call answers a status, none throws, the
// session closes, and the next open finds the last committed state with
// its indexes agreeing.  The sweep fails changes of one transaction in
// turn: about kSampledPoints spread over them, every one with
// VLN_FAULT_SWEEP=full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"

namespace {

constexpr int64_t kSampledPoints = 16;

// The call's answer; a call that threw fails the test with what it threw
// and answers -9999.
template <typename Call>
int Answer(const char* what, Call&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << " threw: " << e.what();
  } catch (...) {
    ADD_FAILURE() << what << " threw";
  }
  return -9999;
}

class CloseFaultTest : public TransactionDatabaseTest {
 protected:
  // The contents before and after one transaction that changes Alpha and
  // Beta, made once without a fault; the number of changes it makes.
  int64_t Prepare() {
    db->Create(2);
    db->Close();
    before = Contents();
    Transaction();
    after = Contents();
    return changes;
  }
  std::vector<std::vector<RecordValues>> Contents() {
    db->Open();
    std::vector<std::vector<RecordValues>> all = db->Contents();
    db->Close();
    return all;
  }
  // Opens the database, runs the transaction and closes it again; the
  // first failure any call answered (0 when none did).
  int Transaction() {
    db->Open();
    StopIdleWork(*session);
    const int alpha = db->OpenTable("Alpha");
    const int beta = db->OpenTable("Beta");
    FileFaultInjector counter({ThvFileChange::Write, ThvFileChange::Sync, ThvFileChange::SetSize}, "", 0);
    int status = session->StartTransaction();
    if (status == 0) status = db->ChangeTable(alpha, "a");
    if (status >= 0) status = db->ChangeTable(beta, "b");
    if (status >= 0) {
      status = session->EndTransaction(true);
      committed = status == 0;
    }
    if (session->InTransaction()) session->EndTransaction(false);
    changes = counter.Seen();
    return status;
  }

  std::vector<std::vector<RecordValues>> before, after;
  int64_t changes = 0;
  bool committed = false;
};

TEST_P(CloseFaultTest, EveryCallAnswersAndTheNextOpenFindsTheLastCommit) {
  const int64_t total = Prepare();
  ASSERT_FALSE(HasFailure());
  ASSERT_GT(total, 0);
  const char* sweep = std::getenv("VLN_FAULT_SWEEP");
  const int64_t stride = sweep && std::string(sweep) == "full" ? 1 : std::max<int64_t>(1, total / kSampledPoints);
  int reported = 0, rounds = 0;
  for (const FileFaultInjector::Mode mode : {FileFaultInjector::kOnce, FileFaultInjector::kFromThenOn}) {
    for (int64_t n = 1; n <= total; n += stride) {
      SCOPED_TRACE("change " + std::to_string(n) + (mode == FileFaultInjector::kOnce ? " once" : " from then on"));
      // Back to the state before the transaction.
      if (Contents() != before) {
        // The last round committed: the database is made anew.
        std::filesystem::remove_all(db->Location());
        db->Create(2);
        db->Close();
      }

      db->Open();
      StopIdleWork(*session);
      const int alpha = db->OpenTable("Alpha");
      const int beta = db->OpenTable("Beta");
      int16_t closeTable = 0, closeDatabase = 0;
      bool answered = false;
      committed = false;
      {
        FileFaultInjector faults({ThvFileChange::Write, ThvFileChange::Sync, ThvFileChange::SetSize}, "", n, EIO,
                                 mode);
        int status = Answer("StartTransaction", [&] { return session->StartTransaction(); });
        if (status == 0) status = Answer("changes of Alpha", [&] { return db->ChangeTable(alpha, "a"); });
        if (status >= 0) status = Answer("changes of Beta", [&] { return db->ChangeTable(beta, "b"); });
        if (status >= 0) {
          status = Answer("commit", [&] { return session->EndTransaction(true); });
          committed = status == 0;
        }
        if (status < 0) answered = true;
        if (session->InTransaction() && Answer("rollback", [&] { return session->EndTransaction(false); }) < 0)
          answered = true;
        closeTable = static_cast<int16_t>(Answer("CloseTable", [&] { return session->CloseTable(alpha, false, true); }));
        closeDatabase = static_cast<int16_t>(Answer("CloseDatabase", [&] { return session->CloseDatabase(); }));
        if (closeTable < 0 || closeDatabase < 0) answered = true;
        if (faults.Fired() && answered) ++reported;
      }
      EXPECT_FALSE(session->IsActive());
      ++rounds;

      db->Open();
      const std::vector<std::vector<RecordValues>> found = db->Contents();
      if (committed)
        EXPECT_EQ(found, after);
      else
        EXPECT_TRUE(found == before || found == after);
      EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
      const std::vector<std::string> problems = db->Problems();
      EXPECT_TRUE(problems.empty()) << problems.front();
      db->Close();
      if (HasFailure()) return;
    }
  }
  RecordProperty("rounds", rounds);
  RecordProperty("reported", reported);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, CloseFaultTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
