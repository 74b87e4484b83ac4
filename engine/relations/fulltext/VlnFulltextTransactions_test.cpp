// A table's full-text index inside transactions: a rollback, a process
// killed inside its transactions, and in a single file the entries a failed
// commit of another writer took back; and a table emptied while the index
// cannot be rebuilt (its dictionary held elsewhere, a write failing).  Afterwards every search gives what the
// rows give (a plain model of their words), the index's tree is sound and
// holds exactly the pairs a rebuild from the rows makes, in a directory and
// in a single-file database.
//
// VLN_CRASH_ITERATIONS sets the number of kills (default 20, 10 in a
// sanitizer build).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/testsupport/FulltextTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/testsupport/FileChangeLog.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "engine/storage/testsupport/PowerLossRecorder.h"
#include "engine/storage/testsupport/TornWrites.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/SweepStride.h"
#include "foundation/testsupport/TempDir.h"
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
  // The walk ends with 1, or at once with 2 in a tree without a node.
  EXPECT_EQ(r, pairs.empty() && r == 2 ? 2 : 1) << "the walk over the tree failed, status " << tree.Status();
  int64_t total = 0, outOfOrder = 0;
  EXPECT_EQ(tree.CountEntries(total, outOfOrder), 0);
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(total, static_cast<int64_t>(pairs.size()));
  table.ReleaseReadLock();
  return pairs;
}

// The records a search for the word finds; the search's status.
int16_t Search(TVlnTable& table, const std::string& word, std::set<int32_t>& found) {
  TVlnFulltextResult result("r", hvUtf8ToWide(word), table.GetRecordCount());
  const int16_t status = table.FulltextSearch("Volltext", hvUtf8ToWide(word), result, 1, 0);
  found.clear();
  for (int32_t r = 1; r <= result.GetRecordCapacity(); ++r)
    if (result.Contains(r)) found.insert(r);
  return status;
}

std::set<int32_t> SearchOf(TVlnTable& table, const std::string& word) {
  std::set<int32_t> found;
  EXPECT_EQ(Search(table, word, found), 0) << word << ": " << table.Services()->GetErrorText();
  return found;
}

// The indexed text of each row: name and memo.
std::vector<std::string> IndexedTexts(const std::vector<RecordValues>& rows) {
  std::vector<std::string> texts;
  for (const RecordValues& row : rows) texts.push_back(row.fields[0] + " " + row.blocks[0]);
  return texts;
}

// The words searched for: those of the texts a search can find, and `more`.
std::set<std::string> SearchedWords(const std::vector<std::string>& texts, const std::vector<std::string>& more) {
  std::set<std::string> words(more.begin(), more.end());
  for (const std::string& text : texts) {
    for (const std::string& word : FulltextModel::Words(text))
      if (word.size() <= kLongestSearchedWord) words.insert(word);
  }
  return words;
}

// Every search for a word of the rows or of `more` gives the rows whose
// texts hold it; the tree holds the pairs a rebuild makes.
void ExpectIndexAgreesWithRows(TVlnTable& alpha, const std::vector<std::string>& more, const std::string& when) {
  SCOPED_TRACE(when);
  const std::vector<std::string> texts = IndexedTexts(TableContents(alpha));
  for (const std::string& word : SearchedWords(texts, more)) {
    EXPECT_EQ(SearchOf(alpha, word), FulltextModel::Evaluate(texts, {{false, {word}}})) << word;
  }
  const std::vector<Pair> found = PairsOf(alpha);
  ASSERT_EQ(alpha.RebuildAllFulltextIndexes(), 0) << alpha.Services()->GetErrorText();
  EXPECT_EQ(found, PairsOf(alpha)) << "the index differs from one rebuilt from the rows";
}

// The body of a child process that opens the dictionary "Worte" (sends
// 'o'), takes its write lock when told 'l' (sends 'h') and gives it back
// when told 'r'.
std::function<int(ThvChildProcess&)> HoldingTheDictionary(const std::string& location, int kind) {
  return [location, kind](ThvChildProcess& self) {
    ChildSession theirs(location, kind);
    if (!theirs.Opened()) return 1;
    const int words = theirs.Db().OpenTable("Worte");
    if (words <= 0) return 2;
    self.Send('o');
    if (self.Receive() != 'l') return 3;
    TVlnTable& dictionary = theirs.Db().Table(words);
    if (dictionary.WriteLock() < 0) return 4;
    self.Send('h');
    if (self.Receive() != 'r') return 5;
    dictionary.ReleaseWriteLock();
    return 0;
  };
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
  // With a child of HoldingTheDictionary forked while the database was
  // closed: opens it again, and returns once the child holds the
  // dictionary's write lock.
  void OpenWhileTheDictionaryIsHeld(ThvChildProcess& child) {
    ASSERT_EQ(child.Receive(), 'o');
    db->Open();
    ASSERT_GT(OpenWithDictionary(*db), 0);
    ASSERT_TRUE(Alpha().EnsureFulltextIndexOpen(1));
    // Given back at once, as the unlock thread does once the table is idle.
    db->Table(db->OpenTable("Worte")).SyncFileLock();
    child.Send('l');
    ASSERT_EQ(child.Receive(), 'h');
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

// Another process holds the dictionary's write lock while a transaction on
// Alpha rolls back, so the undo cannot write the words of the rows it puts
// back.  The rollback says so (the lock error), the index is never searched
// in that state, and once the dictionary is free the next lock undoes the
// journal again and the index holds exactly the rows' words.
TEST_P(FulltextTransactionTest, ARollbackThatCannotRebuildTheIndexFailsAndTheIndexIsRebuiltBeforeItIsSearched) {
  CreateWithFulltext(kRows);
  const std::vector<Pair> pairs = PairsOf(Alpha());
  const std::vector<std::set<int32_t>> searches = Searches(kChangedWords);
  const std::vector<RecordValues> rows = TableContents(Alpha());
  db->Close();
  // Forked with the database closed here.
  ThvChildProcess child(HoldingTheDictionary(db->Location(), GetParam()));
  OpenWhileTheDictionaryIsHeld(child);
  if (HasFatalFailure()) return;
  {
    ShortLockWaits quickRefusals;
    ASSERT_EQ(session->StartTransaction(), 0);
    // The words of these steps wait in the keyword buffer: the dictionary
    // refuses them.
    ASSERT_EQ(db->ChangeTable(AlphaSlot(), "weg"), 0) << Services()->GetErrorText();
    ASSERT_GT(db->AppendRow(AlphaSlot(), "nix weg", 7, "weg und nix", ""), 0) << Services()->GetErrorText();
    ASSERT_EQ(Alpha().Flush(), 0) << Services()->GetErrorText();
    EXPECT_EQ(session->EndTransaction(false), -vleTableLocked);
    EXPECT_EQ(Services()->ErrorNumber(), -vleTableLocked);
    EXPECT_THAT(Services()->GetErrorText(), ::testing::HasSubstr("von einer anderen Sitzung gesperrt"));
    EXPECT_FALSE(session->InTransaction());
    // Still held: a search is refused rather than answered from the index
    // as the transaction left it.
    TVlnFulltextResult result("r", u"weg", kRows + 2);
    EXPECT_EQ(Alpha().FulltextSearch("Volltext", u"weg", result, 1, 0), -vleTableLocked);
  }
  child.Send('r');
  ASSERT_EQ(child.Join(), 0);

  // The first lock (the search's) undoes the journal.
  EXPECT_EQ(Searches(kChangedWords), searches);
  EXPECT_EQ(TableContents(Alpha()), rows);
  EXPECT_EQ(PairsOf(Alpha()), pairs);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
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

// --- a commit's writes cut at every point ------------------------------------------------

// Copies of the folder that holds the database (the single file's folder),
// each in a temporary directory of its own; the database lies at
// directory + inFolder in a copy.
struct DatabaseCopies {
  DatabaseCopies(const std::string& location, int kind)
      : folder(kind == 1 ? std::filesystem::path(location).parent_path().string() : location),
        inFolder(kind == 1 ? "/" + std::filesystem::path(location).filename().string() : "") {}
  // A copy of the folder `from`; its path.
  std::string CopyOf(const std::string& from) {
    const std::string dir = dirs.emplace_back().Path().string();
    std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive);
    return dir;
  }
  std::string folder;
  std::string inFolder;
  std::list<TempDir> dirs;
};

// What is wrong with Alpha's full-text index, "" when nothing: a search for
// a word of the rows or of `more` must give the rows whose texts hold it,
// and the tree must hold exactly the pairs a rebuild makes.
std::string IndexProblem(TVlnTable& alpha, const std::vector<std::string>& more) {
  const std::vector<std::string> texts = IndexedTexts(TableContents(alpha));
  for (const std::string& word : SearchedWords(texts, more)) {
    std::set<int32_t> found;
    if (Search(alpha, word, found) != 0) return "the search for " + word + " failed: " + alpha.Services()->GetErrorText();
    if (found != FulltextModel::Evaluate(texts, {{false, {word}}})) return "the search for " + word + " answers wrong";
  }
  const std::vector<Pair> pairs = PairsOf(alpha);
  if (alpha.RebuildAllFulltextIndexes() != 0) return "no rebuild: " + alpha.Services()->GetErrorText();
  if (pairs != PairsOf(alpha)) return "the index differs from one rebuilt from the rows";
  return std::string();
}

// A child commits one transaction (a row appended, one changed, one
// deleted, each with words of its own, some new to the dictionary) and
// every change it makes to the database's folder is logged with its bytes.
// On copies of the folder as it was before, every change up to a point is
// made, and of the writes between two syncs only the first k in some order,
// for every k: what a kill or a power cut inside the commit could leave.
// Each copy opens with the rows before or after the transaction, and its
// full-text index answers exactly what those rows hold.
// A full-text index first opened inside a running transaction (its table
// opened afresh, the index on its first use by the transaction's changes):
// its file's changes, written by a flush, are undone with the rows when the
// process dies before the commit.
TEST_P(FulltextTransactionTest, AnIndexOpenedInsideATransactionIsUndoneWithItWhenTheProcessDies) {
  CreateWithFulltext(kRows);
  const std::vector<RecordValues> rows = TableContents(Alpha());
  const std::vector<Pair> pairs = PairsOf(Alpha());
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  ThvChildProcess child([location, kind](ThvChildProcess&) {
    ChildSession theirs(location, kind);
    if (!theirs.Opened()) return 1;
    const int slot = OpenWithDictionary(theirs.Db());
    if (slot <= 0) return 2;
    TVlnTable& alpha = theirs.Db().Table(slot);
    if (alpha.GetFulltextIndex(1) == nullptr || alpha.GetFulltextIndex(1)->IsOpen()) return 3;
    if (theirs.Session().StartTransaction() != 0) return 4;
    if (theirs.Db().AppendRow(slot, "neu gemeinsam", 7, "wort notiz", "") <= 0) return 5;
    if (theirs.Db().ModifyRow(slot, 1, "erste", 7, "zuerst gemeinsam", "") != 0) return 6;
    if (theirs.Db().DeleteRow(slot, 2) != 0) return 7;
    if (!alpha.GetFulltextIndex(1)->IsOpen()) return 8;
    if (alpha.Flush() != 0) return 9;
    // Dies here, inside the transaction.
    ::_exit(0);
  });
  ASSERT_EQ(child.Join(), 0);
  db->Open();
  ASSERT_GT(OpenWithDictionary(*db), 0);
  EXPECT_EQ(TableContents(Alpha()), rows);
  EXPECT_EQ(PairsOf(Alpha()), pairs);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  ExpectIndexAgreesWithRows(Alpha(), {"neu", "wort", "erste", "zuerst"}, "after the process died");
}

TEST_P(FulltextTransactionTest, EveryCutOfACommitsWritesLeavesTheIndexAgreeingWithTheRows) {
  CreateWithFulltext(kRows);
  const std::vector<RecordValues> before = TableContents(Alpha());
  db->Close();
  const int kind = GetParam();
  const std::string location = db->Location();
  DatabaseCopies copies(location, kind);
  const std::string& folder = copies.folder;
  const std::string& inFolder = copies.inFolder;
  const std::string pristine = copies.CopyOf(folder);
  const std::string logPath = copies.dirs.emplace_back().File("changes");
  ASSERT_EQ(hvRunInChild([&] {
              FileChangeLog log(folder, logPath);
              ChildSession theirs(location, kind);
              if (!theirs.Opened()) return 1;
              const int slot = OpenWithDictionary(theirs.Db());
              if (slot <= 0) return 2;
              ::_exit(RunTransaction(theirs.Session(), theirs.Db(), slot, kRows + 1));
            }),
            0);
  db->Open();
  ASSERT_GT(OpenWithDictionary(*db), 0);
  const std::vector<RecordValues> after = TableContents(Alpha());
  ASSERT_NE(after, before);
  db->Close();
  const std::vector<LoggedFileChange> changes = FileChangeLog::Load(logPath);
  ASSERT_FALSE(changes.empty());
  TraceTornChanges(changes);

  // Either state may come back: a transaction over several tables commits
  // by a mark that names its tables' links by their full paths, which a
  // copy in another folder does not have.
  auto problemIn = [&](const std::string& dir) -> std::string {
    TransactionDatabase cut(*session, dir + inFolder, kind);
    session->SetDatabasePath(dir + inFolder);
    if (session->OpenDatabase() != 0) return "the database does not open: " + Services()->GetErrorText();
    std::string problem;
    const int slot = session->OpenTable("Worte", u"", 15, true, 0, false, false) > 0
                         ? session->OpenTable("Alpha", u"", 15, true, 0, false, false)
                         : 0;
    if (slot <= 0) {
      problem = "the tables do not open: " + Services()->GetErrorText();
    } else {
      TVlnTable& alpha = cut.Table(slot);
      const std::vector<RecordValues> rows = TableContents(alpha);
      if (rows != after && rows != before) {
        problem = "holds neither the rows before the transaction nor those after it";
      } else {
        problem = IndexProblem(alpha, WordsOf(kRows + 1));
      }
    }
    if (session->CloseDatabase() != 0 && problem.empty()) problem = "no close: " + Services()->GetErrorText();
    return problem;
  };

  int cases = 0, failures = 0;
  int64_t seen = 0;
  const std::string progress = copies.CopyOf(pristine);  // every change before the run
  size_t applied = 0;
  for (const std::vector<size_t>& run : TornWriteRuns(changes)) {
    if (run.empty()) continue;
    for (; applied < run.front(); ++applied) FileChangeLog::Apply(progress, changes[applied]);
    ForEachTornSubset(changes, run, [&](const char* orderName, const std::vector<const LoggedFileChange*>& made) {
      if (!SweepVisits(seen++, 0, -1)) return;
      ++cases;
      const std::string dir = copies.CopyOf(progress);
      for (const LoggedFileChange* change : made) FileChangeLog::Apply(dir, *change);
      const std::string problem = problemIn(dir);
      copies.dirs.pop_back();
      if (!problem.empty() && ++failures <= 5) {
        ADD_FAILURE() << "changes before " << run.front() << " of " << changes.size() << ", then " << made.size()
                      << " of " << run.size() << " writes " << orderName << ": " << problem;
      }
    });
  }
  for (; applied < changes.size(); ++applied) FileChangeLog::Apply(progress, changes[applied]);
  EXPECT_EQ(problemIn(progress), "");
  EXPECT_EQ(failures, 0) << "of " << cases << " cut folders";
  std::printf("[ cut      ] %d folders from %zu logged changes\n", cases, changes.size());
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

// --- emptying the table -------------------------------------------------------------------

// Rows appended to the emptied table, under the numbers of the rows that
// were there, with words none of those had.  0 or where it failed.
constexpr int32_t kRowsAfter = 3;
int32_t AppendRowsAfter(TransactionDatabase& db, int slot) {
  for (int32_t i = 1; i <= kRowsAfter; ++i) {
    const int32_t n = db.AppendRow(slot, "danach" + Tag(i), i, "anders text", "");
    if (n != i) return n < 0 ? n : -1;
  }
  return 0;
}

std::vector<std::string> WordsOfRows(const std::vector<RecordValues>& rows) {
  const std::set<std::string> words = SearchedWords(IndexedTexts(rows), {});
  return std::vector<std::string>(words.begin(), words.end());
}

// Emptied, the table takes new rows under the old rows' numbers: the old
// rows' words find nothing, the new rows' words find them.
TEST_P(FulltextTransactionTest, AfterEmptyingTheIndexAnswersOnlyTheNewRows) {
  CreateWithFulltext(kRows);
  const std::vector<std::string> old = WordsOfRows(TableContents(Alpha()));
  ASSERT_EQ(Alpha().DeleteAllRecords(), 0) << Services()->GetErrorText();
  EXPECT_TRUE(TableContents(Alpha()).empty());
  EXPECT_TRUE(PairsOf(Alpha()).empty());
  ASSERT_EQ(AppendRowsAfter(*db, AlphaSlot()), 0) << Services()->GetErrorText();
  EXPECT_THAT(SearchOf(Alpha(), "Alpha"), ::testing::IsEmpty());
  EXPECT_EQ(SearchOf(Alpha(), "anders"), (std::set<int32_t>{1, 2, 3}));
  ExpectIndexAgreesWithRows(Alpha(), old, "after emptying");
  Reopen();
  ExpectIndexAgreesWithRows(Alpha(), old, "after reopening");
}

// Another process holds the dictionary's write lock, so the index could
// not be rebuilt after emptying: the table is not emptied.  The emptying
// says why (the lock error), the rows and the index stay as they were, and
// once the dictionary is free the table empties.
TEST_P(FulltextTransactionTest, EmptyingWhileTheDictionaryIsHeldIsRefusedAndChangesNothing) {
  CreateWithFulltext(kRows);
  const std::vector<RecordValues> rows = TableContents(Alpha());
  const std::vector<Pair> pairs = PairsOf(Alpha());
  const std::vector<std::string> old = WordsOfRows(rows);
  const std::vector<std::set<int32_t>> searches = Searches(old);
  db->Close();
  // Forked with the database closed here.
  ThvChildProcess child(HoldingTheDictionary(db->Location(), GetParam()));
  OpenWhileTheDictionaryIsHeld(child);
  if (HasFatalFailure()) return;
  {
    ShortLockWaits quickRefusals;
    EXPECT_EQ(Alpha().DeleteAllRecords(), -vleTableLocked);
    EXPECT_EQ(Services()->ErrorNumber(), -vleTableLocked);
    EXPECT_THAT(Services()->GetErrorText(), ::testing::HasSubstr("von einer anderen Sitzung gesperrt"));
    EXPECT_EQ(TableContents(Alpha()), rows);
  }
  child.Send('r');
  ASSERT_EQ(child.Join(), 0);

  EXPECT_EQ(TableContents(Alpha()), rows);
  EXPECT_EQ(PairsOf(Alpha()), pairs);
  EXPECT_EQ(Searches(old), searches);
  Reopen();
  EXPECT_EQ(TableContents(Alpha()), rows);
  ExpectIndexAgreesWithRows(Alpha(), {}, "after reopening");
  ASSERT_EQ(Alpha().DeleteAllRecords(), 0) << Services()->GetErrorText();
  ASSERT_EQ(AppendRowsAfter(*db, AlphaSlot()), 0) << Services()->GetErrorText();
  ExpectIndexAgreesWithRows(Alpha(), old, "emptied once the dictionary was free");
}

// The disk fails from one write of the emptying on: in a directory for
// each of the full-text index file's writes in turn that comes after the
// records are gone, in a single file for every write (it takes a failed
// emptying back whole, so there the rows stay, words and all).  A failed
// emptying says so, and once the disk is back the old rows' words never
// find the new rows that take their numbers, in the same session or after
// reopening.
TEST_P(FulltextTransactionTest, AWriteFailingWhileEmptyingNeverLeavesTheOldRowsWordsInTheIndex) {
  CreateWithFulltext(kRows);
  const std::vector<RecordValues> rows = TableContents(Alpha());
  const std::vector<std::string> old = WordsOfRows(rows);
  db->Close();
  const int kind = GetParam();
  const char* const written = kind == 1 ? ".vlnd" : ".ift";
  DatabaseCopies copies(db->Location(), kind);
  const std::string pristine = copies.CopyOf(copies.folder);

  int64_t writes = 0;
  int failedEmptied = 0;
  // First an emptying that works, counting its writes; then from the last
  // write back, in a directory as long as the failures come after the
  // records are gone.  Earlier ones there are failures of the table's own
  // flush, which keep the rows and which the table's fault tests sweep.
  int keptWhole = 0;
  for (int64_t i = 0; i <= writes; ++i) {
    const int64_t n = i == 0 ? 0 : writes + 1 - i;
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails from then on");
    TransactionDatabase copy(*session, copies.CopyOf(pristine) + copies.inFolder, kind);
    copy.Open();
    // The unlock thread's flushes would count among the writes.
    StopIdleWork(*session);
    int slot = OpenWithDictionary(copy);
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(copy.Table(slot).EnsureFulltextIndexOpen(1));
    int16_t status;
    int64_t failed;
    {
      FileFaultInjector fault({ThvFileChange::Write}, written, n, EIO, FileFaultInjector::kFromThenOn);
      status = copy.Table(slot).DeleteAllRecords();
      failed = fault.FailedCount();
      if (n == 0) writes = fault.Seen();
    }
    if (n == 0) {
      ASSERT_EQ(status, 0) << Services()->GetErrorText();
      ASSERT_GT(writes, 0);
    }
    if (failed > 0) {
      EXPECT_LT(status, 0) << "the failed writes went unreported";
    }
    // The disk is back: a flush works again, and with it writing.
    EXPECT_EQ(copy.Table(slot).Flush(), 0) << Services()->GetErrorText();
    const std::vector<RecordValues> now = TableContents(copy.Table(slot));
    const bool gone = now.empty();
    if (status == 0) {
      EXPECT_TRUE(gone);
    }
    if (!gone && kind == 1) {
      EXPECT_LT(status, 0);
      EXPECT_EQ(now, rows) << "neither all rows nor none";
      EXPECT_EQ(IndexProblem(copy.Table(slot), {}), "") << "the rows kept";
      ++keptWhole;
      EXPECT_EQ(session->CloseDatabase(), 0) << Services()->GetErrorText();
      copy.Open();
      slot = OpenWithDictionary(copy);
      ASSERT_GT(slot, 0);
      EXPECT_EQ(TableContents(copy.Table(slot)), rows) << "after reopening";
      EXPECT_EQ(IndexProblem(copy.Table(slot), {}), "") << "the rows kept, after reopening";
      EXPECT_EQ(session->CloseDatabase(), 0);
      copies.dirs.pop_back();
      if (HasFailure()) return;
      continue;
    }
    if (!gone) {
      session->CloseDatabase();
      break;
    }
    if (status < 0) ++failedEmptied;
    ASSERT_EQ(AppendRowsAfter(copy, slot), 0) << Services()->GetErrorText();
    EXPECT_EQ(IndexProblem(copy.Table(slot), old), "") << "in the same session";
    EXPECT_EQ(session->CloseDatabase(), 0) << Services()->GetErrorText();
    copy.Open();
    slot = OpenWithDictionary(copy);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(TableContents(copy.Table(slot)).size(), static_cast<size_t>(kRowsAfter));
    EXPECT_EQ(IndexProblem(copy.Table(slot), old), "") << "after reopening";
    EXPECT_EQ(session->CloseDatabase(), 0);
    copies.dirs.pop_back();
    if (HasFailure()) return;
  }
  if (kind == 1) {
    EXPECT_EQ(failedEmptied + keptWhole, writes) << "every failing write was swept";
  } else {
    EXPECT_GT(failedEmptied, 0) << "no failure came after the records were gone";
  }
  std::printf("[ faults   ] %lld writes, the last %d failing after the records were gone, %d keeping the rows\n",
              static_cast<long long>(writes), failedEmptied, keptWhole);
}

// Emptying writes no journal entry.  In a directory the emptied data file
// reaches the disk before anything of the indexes does; a process killed
// in between (at the first write of its full-text index file, the rebuild
// after the emptying; or after an emptying whose index writes failed,
// before a flush worked again) leaves an empty data file beside the old
// pairs and keys.  The next session must not answer the old rows' words
// with the rows appended under their numbers, nor miss the new rows'
// words, and its ordinary indexes must agree with the rows too.
TEST_P(FulltextTransactionTest, AProcessKilledWhileEmptyingLeavesNoEntryOfTheRowsThatWent) {
  if (GetParam() == 1) GTEST_SKIP() << "a single file's emptying is one commit";
  CreateWithFulltext(kRows);
  const std::vector<std::string> old = WordsOfRows(TableContents(Alpha()));
  const std::string location = db->Location();
  db->Close();
  DatabaseCopies copies(location, 0);
  const std::string pristine = copies.CopyOf(location);
  for (const bool failedFirst : {false, true}) {
    SCOPED_TRACE(failedFirst ? "killed after the emptying failed" : "killed at the index file's first write");
    const std::string dir = copies.CopyOf(pristine);
    // Forked with the database closed here.
    const int status = hvRunInChild([dir, failedFirst] {
      ChildSession theirs(dir, 0);
      if (!theirs.Opened()) return 1;
      const int slot = OpenWithDictionary(theirs.Db());
      if (slot <= 0 || !theirs.Db().Table(slot).EnsureFulltextIndexOpen(1)) return 2;
      StopIdleWork(theirs.Session());
      FileFaultInjector faults({ThvFileChange::Write, ThvFileChange::SetSize}, ".ift", 1, EIO,
                               failedFirst ? FileFaultInjector::kFromThenOn : FileFaultInjector::kDie);
      const int16_t emptied = theirs.Db().Table(slot).DeleteAllRecords();
      if (!failedFirst) return 3;
      if (emptied >= 0) return 4;
      ::_exit(0);
    });
    ASSERT_EQ(status, 0) << "the child did not die where it should";
    TransactionDatabase copy(*session, dir, 0);
    copy.Open();
    const int slot = OpenWithDictionary(copy);
    ASSERT_GT(slot, 0) << Services()->GetErrorText();
    TVlnTable& alpha = copy.Table(slot);
    ASSERT_TRUE(TableContents(alpha).empty()) << "the emptied records reached the file first";
    EXPECT_TRUE(copy.FilesEndingWith(".tem").empty()) << "the open finished the emptying";
    ASSERT_EQ(AppendRowsAfter(copy, slot), 0) << Services()->GetErrorText();
    EXPECT_EQ(IndexProblem(alpha, old), "") << "in the session after the kill";
    const std::vector<std::string> problems = IntegrityProblems(alpha, false);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    copy.Close();
    copy.Open();
    const int again = OpenWithDictionary(copy);
    ASSERT_GT(again, 0) << Services()->GetErrorText();
    EXPECT_EQ(IndexProblem(copy.Table(again), old), "") << "after reopening";
    copy.Close();
  }
}

// An emptying that worked leaves no mark: the next open has nothing to
// rebuild.
TEST_P(FulltextTransactionTest, AnEmptyingThatWorkedLeavesNoMark) {
  CreateWithFulltext(kRows);
  ASSERT_EQ(Alpha().DeleteAllRecords(), 0) << Services()->GetErrorText();
  EXPECT_TRUE(db->FilesEndingWith(".tem").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FulltextTransactionTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
