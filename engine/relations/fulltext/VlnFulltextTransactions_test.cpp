// A table's full-text index inside transactions: a rollback, a process
// killed inside its transactions, and in a single file the entries a failed
// commit of another writer took back.  Afterwards every search gives what the
// rows give (a plain model of their words), the index's tree is sound and
// holds exactly the pairs a rebuild from the rows makes, in a directory and
// in a single-file database.
//
// VLN_CRASH_ITERATIONS sets the number of kills (default 20, 10 in a
// sanitizer build).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/testsupport/FulltextTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/testsupport/PowerLossRecorder.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultIterations = 10;
#else
constexpr int kDefaultIterations = 20;
#endif

constexpr int kRows = 6;
// Words longer than this are cut to the dictionary's column; the model
// leaves them out.
constexpr size_t kLongestSearchedWord = 20;

using Pair = std::array<int32_t, 3>;  // keyword id, record, occurrences

// The dictionary "Worte" is opened before Alpha in every session, so that
// Alpha's full-text index finds it.
int OpenWithDictionary(TransactionDatabase& db) {
  if (db.OpenTable("Worte") <= 0) return 0;
  return db.OpenTable("Alpha");
}

TVlnFulltextIndexFile& FulltextOf(TVlnTable& table) {
  return dynamic_cast<TVlnFulltextIndexFile&>(*table.GetFulltextIndex(1));
}

// Every pair of the index's tree in key order; the tree's own walk must
// find them in order too.
std::vector<Pair> PairsOf(TVlnTable& table) {
  std::vector<Pair> pairs;
  EXPECT_TRUE(table.EnsureFulltextIndexOpen(1)) << table.Services()->GetErrorText();
  if (table.ReadLock() < 0) {
    ADD_FAILURE() << "no read lock: " << table.Services()->GetErrorText();
    return pairs;
  }
  TVlnBTree& tree = FulltextOf(table).Tree();
  uint8_t key[kFulltextKeyLength];
  int r = tree.FirstKey(key);
  for (; r == 0; r = tree.NextKey(key)) {
    pairs.push_back({ThvMemory::ReadInteger(key, 4), ThvMemory::ReadInteger(key, 0),
                     static_cast<int16_t>(ThvMemory::ReadWord(key, 8))});
  }
  EXPECT_EQ(r, 1) << "the walk over the tree failed, status " << tree.Status();
  int64_t total = 0, outOfOrder = 0;
  EXPECT_EQ(tree.CountEntries(total, outOfOrder), 0);
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(total, static_cast<int64_t>(pairs.size()));
  table.ReleaseReadLock();
  return pairs;
}

std::set<int32_t> SearchOf(TVlnTable& table, const std::string& word) {
  TVlnFulltextResult result("r", hvUtf8ToWide(word), table.GetRecordCount());
  EXPECT_EQ(table.FulltextSearch("Volltext", hvUtf8ToWide(word), result, 1, 0), 0)
      << word << ": " << table.Services()->GetErrorText();
  std::set<int32_t> found;
  for (int32_t r = 1; r <= result.GetRecordCapacity(); ++r)
    if (result.Contains(r)) found.insert(r);
  return found;
}

// The indexed text of each row: name and memo.
std::vector<std::string> IndexedTexts(const std::vector<RecordValues>& rows) {
  std::vector<std::string> texts;
  for (const RecordValues& row : rows) texts.push_back(row.fields[0] + " " + row.blocks[0]);
  return texts;
}

// Every search for a word of the rows or of `more` gives the rows whose
// texts hold it; the tree holds the pairs a rebuild makes.
void ExpectIndexAgreesWithRows(TVlnTable& alpha, const std::vector<std::string>& more, const std::string& when) {
  SCOPED_TRACE(when);
  const std::vector<std::string> texts = IndexedTexts(TableContents(alpha));
  std::set<std::string> words(more.begin(), more.end());
  for (const std::string& text : texts) {
    for (const std::string& word : FulltextModel::Words(text))
      if (word.size() <= kLongestSearchedWord) words.insert(word);
  }
  for (const std::string& word : words) {
    EXPECT_EQ(SearchOf(alpha, word), FulltextModel::Evaluate(texts, {{false, {word}}})) << word;
  }
  const std::vector<Pair> found = PairsOf(alpha);
  ASSERT_EQ(alpha.RebuildAllFulltextIndexes(), 0) << alpha.Services()->GetErrorText();
  EXPECT_EQ(found, PairsOf(alpha)) << "the index differs from one rebuilt from the rows";
}

// Alpha with a full-text index over its name and memo, the dictionary
// "Worte" beside it.
class FulltextTransactionTest : public TransactionDatabaseTest {
 protected:
  void CreateWithFulltext(int rows) {
    db->Create(rows);
    ASSERT_EQ(CreateSessionTable(*session, "Worte", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}), 0);
    const int words = db->OpenTable("Worte");
    ASSERT_GT(words, 0);
    ASSERT_GE(db->Table(words).CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0)
        << Services()->GetErrorText();
    ASSERT_EQ(Alpha().CreateFulltextIndex("Volltext", "Name,Notiz", nullptr, "Worte"), 0)
        << Services()->GetErrorText();
  }
  void Reopen() {
    db->Close();
    db->Open();
    ASSERT_GT(OpenWithDictionary(*db), 0);
  }
  TVlnTable& Alpha() { return db->Table(db->OpenTable("Alpha")); }
  int AlphaSlot() { return db->OpenTable("Alpha"); }
  // The searches of every word of the rows and of `more`.
  std::vector<std::set<int32_t>> Searches(const std::vector<std::string>& words) {
    std::vector<std::set<int32_t>> all;
    for (const std::string& word : words) all.push_back(SearchOf(Alpha(), word));
    return all;
  }
};

// The words a step of ChangeTable("weg") brings in or takes out.
const std::vector<std::string> kChangedWords = {"Alpha", "new",     "weg", "changed", "memo",
                                                "1",     "2",       "3",   "blob",    "nix"};

// A transaction appends, modifies and deletes rows (new and known words
// both), then rolls back: the index is as before, pair for pair.
TEST_P(FulltextTransactionTest, ARollbackLeavesTheIndexAsBefore) {
  CreateWithFulltext(kRows);
  const std::vector<Pair> pairs = PairsOf(Alpha());
  const std::vector<std::set<int32_t>> searches = Searches(kChangedWords);
  const std::vector<RecordValues> rows = TableContents(Alpha());

  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(db->ChangeTable(AlphaSlot(), "weg"), 0) << Services()->GetErrorText();
  ASSERT_GT(db->AppendRow(AlphaSlot(), "nix weg", 7, "weg und nix", ""), 0) << Services()->GetErrorText();
  ASSERT_EQ(db->DeleteRow(AlphaSlot(), 3), 0) << Services()->GetErrorText();
  ASSERT_EQ(Alpha().Flush(), 0) << Services()->GetErrorText();
  EXPECT_THAT(SearchOf(Alpha(), "weg"), ::testing::Not(::testing::IsEmpty())) << "inside the transaction";
  ASSERT_EQ(session->EndTransaction(false), 0) << Services()->GetErrorText();

  EXPECT_EQ(TableContents(Alpha()), rows);
  EXPECT_EQ(PairsOf(Alpha()), pairs);
  EXPECT_EQ(Searches(kChangedWords), searches);
  Reopen();
  EXPECT_EQ(PairsOf(Alpha()), pairs);
  ExpectIndexAgreesWithRows(Alpha(), kChangedWords, "after reopening");
}

// In a single file the journal entries of a running transaction wait for
// the next commit beside the changes they undo; another writer's failed
// commit takes them back while the index's changes still wait in the page
// cache, which another session of the process shares for the same file.
// No flush may write those changes then, of an index open when the
// transaction began or opened inside it.
TEST_P(FulltextTransactionTest, IndexChangesWhoseJournalEntriesWereTakenBackAreNeverWritten) {
  if (GetParam() != 1) GTEST_SKIP() << "a directory database takes nothing back";
  for (const bool openedInside : {false, true}) {
    SCOPED_TRACE(openedInside ? "opened inside the transaction" : "open when it began");
    if (!openedInside) {
      CreateWithFulltext(kRows);
    } else {
      Reopen();
    }
    StopIdleWork(*session);
    TVlnTable& alpha = Alpha();
    TVlnTable& words = db->Table(db->OpenTable("Worte"));
    // Written and given back, so that the other session can open both.
    for (TVlnTable* table : {&alpha, &words}) {
      ASSERT_EQ(table->Flush(), 0);
      table->SyncFileLock();
    }
    const std::vector<Pair> pairs = PairsOf(alpha);
    const std::vector<RecordValues> rows = TableContents(alpha);
    ThvCompoundFileImpl& single = SingleFileOf(*session);

    OtherSession other(db->Location(), GetParam());
    ASSERT_TRUE(other.Started());
    StopIdleWork(other.Session());
    const int otherSlot = OpenWithDictionary(other.Db());
    ASSERT_GT(otherSlot, 0);
    TVlnTable& otherAlpha = other.Db().Table(otherSlot);
    ASSERT_TRUE(otherAlpha.EnsureFulltextIndexOpen(1));
    ASSERT_EQ(otherAlpha.Flush(), 0);
    // Given back at once, as the unlock thread does once the tables are idle.
    otherAlpha.SyncFileLock();
    TVlnTable& otherWords = other.Db().Table(other.Db().OpenTable("Worte"));
    otherWords.SyncFileLock();
    if (openedInside) FulltextOf(alpha).Close();

    ASSERT_EQ(session->StartTransaction(), 0);
    {
      // The single file's idle thread stays out: it would commit the
      // entries before they can be taken back.  The dictionaries are held
      // too: the words' flush write-locks them, and their sections come
      // before the page manager's lock that the hold takes.
      SingleFileIdleHold hold(single, {session, &other.Session()}, {&alpha, &words, &otherAlpha, &otherWords});
      ASSERT_EQ(db->ChangeTable(AlphaSlot(), "lost"), 0) << Services()->GetErrorText();
      ASSERT_TRUE(FulltextOf(alpha).IsOpen());
      ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
      single.TakeBackUncommitted();
      EXPECT_NE(FulltextOf(alpha).Tree().Commit(), 0)
          << "the full-text index was written without the entries that undo its changes";
      otherAlpha.Flush();
    }
    EXPECT_EQ(session->EndTransaction(true), -vleWriteError);
    EXPECT_FALSE(session->InTransaction());
    EXPECT_EQ(TableContents(alpha), rows);
    EXPECT_EQ(PairsOf(alpha), pairs);
    other.End();

    Reopen();
    EXPECT_EQ(TableContents(Alpha()), rows);
    EXPECT_EQ(PairsOf(Alpha()), pairs);
    EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
    ExpectIndexAgreesWithRows(Alpha(), {"lost", "new", "changed"}, "after reopening");
  }
}

// --- a process killed inside its transactions ----------------------------------------------

std::string Tag(int i) { return std::to_string(i); }

// Transaction i on Alpha: a row appended, row 1 renamed with a new memo,
// row 2 deleted, each with words of its own.  0 or where it failed.
int RunTransaction(TVlnLocalSession& session, TransactionDatabase& db, int slot, int i) {
  if (session.StartTransaction() != 0) return 20;
  if (db.AppendRow(slot, "neu" + Tag(i) + " gemeinsam", i, "wort" + Tag(i) + " notiz", "") <= 0) return 21;
  if (db.ModifyRow(slot, 1, "erste" + Tag(i), i, "zuerst" + Tag(i) + " gemeinsam", "") != 0) return 22;
  if (db.DeleteRow(slot, 2) != 0) return 23;
  return session.EndTransaction(true) == 0 ? 0 : 24;
}

std::vector<std::string> WordsOf(int i) { return {"neu" + Tag(i), "wort" + Tag(i), "erste" + Tag(i), "zuerst" + Tag(i)}; }

// The last transaction the rows hold (row 1's number), -1 when they hold
// one only in part.
int LastTransaction(const std::vector<RecordValues>& rows, std::string& problem) {
  if (rows.size() != static_cast<size_t>(kRows)) {
    problem = std::to_string(rows.size()) + " rows";
    return -1;
  }
  // Row 1 as the database was made: no transaction yet.
  if (rows[0].fields[0].rfind("erste", 0) != 0) return kRows;
  const int last = std::atoi(rows[0].fields[1].c_str());
  bool appended = false, next = false;
  for (const RecordValues& row : rows) {
    if (row.fields[0] == "neu" + Tag(last) + " gemeinsam") appended = true;
    if (row.fields[0] == "neu" + Tag(last + 1) + " gemeinsam") next = true;
  }
  if (!appended || next || rows[0].fields[0] != "erste" + Tag(last)) {
    problem = "transaction " + Tag(last) + " only in part";
    return -1;
  }
  return last;
}

TEST_P(FulltextTransactionTest, AProcessKilledInsideItsTransactionsLeavesTheIndexAgreeingWithTheRows) {
  CreateWithFulltext(kRows);
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const int iterations = EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations);
  KillRounds rounds(20261214);
  // Numbers start above the row count, so row 1's number tells them apart
  // from the rows the database was made with.
  int last = kRows, advanced = 0, unchanged = 0;

  for (int round = 0; round <= iterations; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = last + 1;
    // Forked with the database closed here.
    ThvChildProcess child([location, kind, first, round](ThvChildProcess& self) {
      ChildSession theirs(location, kind);
      if (!theirs.Opened()) return 1;
      const int slot = OpenWithDictionary(theirs.Db());
      if (slot <= 0) return 2;
      self.Send('b');
      for (int i = first;; ++i) {
        const int status = RunTransaction(theirs.Session(), theirs.Db(), slot, i);
        if (status != 0) return status;
        if (round == 0) return 0;
      }
    });
    ASSERT_EQ(child.Receive(), 'b');
    ASSERT_EQ(rounds.End(child, round), 0);

    db->Open();
    ASSERT_GT(OpenWithDictionary(*db), 0);
    std::string problem;
    const int found = LastTransaction(TableContents(Alpha()), problem);
    ASSERT_GE(found, 0) << problem;
    ASSERT_GE(found, last) << "a committed transaction was lost";
    if (round > 0) (found > last ? advanced : unchanged)++;
    last = found;
    EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
    std::vector<std::string> more = WordsOf(last + 1);
    for (const std::string& word : WordsOf(last + 2)) more.push_back(word);
    ExpectIndexAgreesWithRows(Alpha(), more, "after the kill");
    if (HasFailure()) return;
    db->Close();
  }
  RecordProperty("advanced", advanced);
  RecordProperty("unchanged", unchanged);
  std::printf("[ crash    ] %d kills: %d after a further commit, %d with none\n", iterations, advanced, unchanged);
}

// The power goes the moment the commit answers: only what was synced by
// then is found afterwards.  The committed rows are there, and so are their
// words.
TEST_P(FulltextTransactionTest, TheWordsOfACommittedTransactionSurviveAPowerLossRightAfterIt) {
  CreateWithFulltext(kRows);
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const std::string folder = kind == 1 ? std::filesystem::path(location).parent_path().string() : location;
  const std::string shadow = temp.File("shadow");
  const int status = hvRunInChild([&] {
    PowerLossRecorder recorder(folder, shadow);
    ChildSession theirs(location, kind);
    if (!theirs.Opened()) return 1;
    const int slot = OpenWithDictionary(theirs.Db());
    if (slot <= 0) return 2;
    ::_exit(RunTransaction(theirs.Session(), theirs.Db(), slot, kRows + 1));
  });
  ASSERT_EQ(status, 0);
  PowerLossRecorder::Restore(folder, shadow);

  db->Open();
  ASSERT_GT(OpenWithDictionary(*db), 0);
  std::string problem;
  EXPECT_EQ(LastTransaction(TableContents(Alpha()), problem), kRows + 1) << problem;
  ExpectIndexAgreesWithRows(Alpha(), WordsOf(kRows + 1), "after the power came back");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FulltextTransactionTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
