// Full-text indexes with several real processes: writers append, change
// and delete records of one table while another process searches it.  The
// searches never fail, and once the writers are done every search gives
// exactly the records whose texts hold the words.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/FulltextTestSupport.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// Runs table creation, three writers, a searcher and the final check in separate child processes
// that share only the database folder and a marker file. The tables are created first; then the
// searcher loops over kQueries while the writers work. Once the writers have been joined, the
// marker file ends the searcher, and Verify compares each query with a model of the stored texts.
// Each role returns its own range of exit codes, so a failed EXPECT tells which step went wrong.
constexpr int kWriters = 3;
// Per writer this makes 60 changes, 34 deletions and 206 appends, a net gain of 172 records, or
// 516 for three writers.
constexpr int kOperations = 300;
constexpr int kChildTimeoutMs = 240000;

// A child's own local session on the shop database, the dictionary opened
// before the text table so that the table finds it.
struct ShopProcess {
  explicit ShopProcess(const std::string& shop) {
    VlnCreateSessionList();
    VlnCreateRelationList();
    session = new TVlnLocalSession;
    number = VlnSessionList()->Add(session);
    session->Start(static_cast<uint16_t>(number));
    session->Services()->SetLockTimeout(120000, 0, 0);
    session->SetDatabasePath(shop);
    // A database that does not open leaves both slots at 0, so Ready() reports the failure and the
    // callers return their own code.
    if (session->OpenDatabase() != 0) return;
    wordSlot = session->OpenTable("Worte", u"", 15, false, 0, false, false);
    textSlot = session->OpenTable("Texte", u"", 15, false, 0, false, false);
  }
  ~ShopProcess() {
    // The session is taken out of its list before the lists themselves are freed.
    VlnSessionList()->Remove(number);
    VlnFreeSessionList();
    VlnFreeRelationList();
  }
  bool Ready() const { return wordSlot > 0 && textSlot > 0; }
  // Valid only after Ready() has returned true, since the result of the cast is dereferenced
  // unchecked.
  TVlnTable& Texts() { return *dynamic_cast<TVlnTable*>(session->GetRelation(textSlot)); }

  TVlnLocalSession* session = nullptr;
  int number = 0;
  int wordSlot = 0;
  int textSlot = 0;
};

int CreateShop(const std::string& shop) {
  ShopProcess process(shop);
  TVlnLocalSession& s = *process.session;
  if (CreateSessionTable(s, "Worte", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}) != 0) return 1;
  if (CreateSessionTable(s, "Texte", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 60}, {"Notiz", kTypeMemo}}))
    return 2;
  // The constructor ran before these tables existed, so both are opened here and its slot numbers
  // replaced.
  process.wordSlot = s.OpenTable("Worte", u"", 15, false, 0, false, false);
  process.textSlot = s.OpenTable("Texte", u"", 15, false, 0, false, false);
  if (!process.Ready()) return 3;
  auto* words = dynamic_cast<TVlnTable*>(s.GetRelation(process.wordSlot));
  if (words->CreateIndex("ByWort", u"Wort", nullptr, 0, false) < 0) return 4;
  return process.Texts().CreateFulltextIndex("Volltext", "Name,Notiz", nullptr, "Worte") == 0 ? 0 : 5;
}

// Writer 2 at step 10 gives "p2 gemeinsam wort3 nr10": one word common to all, one for the writer,
// one out of seven groups and one for the step.
std::string TextOf(int writer, int i) {
  return "p" + std::to_string(writer) + " gemeinsam wort" + std::to_string(i % 7) + " nr" + std::to_string(i);
}

int Write(const std::string& shop, int writer) {
  ShopProcess process(shop);
  if (!process.Ready()) return 10;
  TVlnTable& t = process.Texts();
  // Seeded with the writer's number, so each writer draws the same numbers in every run; the
  // records they hit still depend on how the processes interleave.
  std::mt19937 random(static_cast<uint32_t>(writer));
  std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize())), old = record;
  for (int i = 1; i <= kOperations; ++i) {
    // Held from the count to the change, so that no other process can delete or alter record n in
    // between.
    if (t.WriteLock() < 0) return 11;
    const int32_t count = t.GetRecordCount();
    const int32_t n = count > 0 ? 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count)) : 0;
    int rc = 0;
    // Tested before the deletion, so steps divisible by both 5 and 7, such as 35, change a record.
    if (i % 5 == 0 && n > 0) {
      if (t.ReadRecord(n, old.data()) < 0) rc = 12;
      record = old;
      // The record may come from another writer; its name is replaced with this writer's, while
      // the memo column keeps its old content.
      t.PutStringOf(record.data(), 2, TextOf(writer, i) + " geaendert", false);
      if (rc == 0 && t.ModifyRecord(record.data(), old.data(), nullptr, n) < 0) rc = 13;
    } else if (i % 7 == 0 && n > 0) {
      if (t.ReadRecord(n, old.data()) < 0) rc = 14;
      if (rc == 0 && t.DeleteRecord(old.data(), n) < 0) rc = 15;
    } else {
      if (rc == 0 && AppendNamed(t, TextOf(writer, i), i % 3 ? "" : "Notiz gemeinsam") <= 0) rc = 16;
    }
    // All outcomes are collected in rc so that the lock is released before any error return.
    t.ReleaseWriteLock();
    if (rc) return rc;
  }
  return 0;
}

// Verify pairs these with its terms by position, so both lists must be changed together.
const char* kQueries[] = {"gemeinsam", "wort3", "p1 -wort2", "wort*", "p2+p3, -geaendert", "nr1*", "geaendert"};

std::set<int32_t> Found(TVlnTable& t, const char* query, int16_t& status) {
  TVlnFulltextResult result("r", hvUtf8ToWide(query), t.GetRecordCount());
  status = t.FulltextSearch("Volltext", hvUtf8ToWide(query), result, 1, 0);
  std::set<int32_t> found;
  for (int32_t r = 1; r <= result.GetRecordCapacity(); ++r)
    if (result.Contains(r)) found.insert(r);
  return found;
}

int Search(const std::string& shop, const std::string& doneFile) {
  ShopProcess process(shop);
  if (!process.Ready()) return 20;
  int rounds = 0;
  // At least one full round runs even when the marker file is already there at the start.
  while (!std::filesystem::exists(doneFile) || rounds == 0) {
    for (const char* query : kQueries) {
      int16_t status = 0;
      Found(process.Texts(), query, status);
      // Only the status counts here, because the right set of records keeps changing while the
      // writers run.
      if (status != 0) return 21;
    }
    ++rounds;
  }
  return 0;
}

// The final check: every search against the model of the stored texts.
int Verify(const std::string& shop) {
  ShopProcess process(shop);
  if (!process.Ready()) return 30;
  TVlnTable& t = process.Texts();
  if (t.ReadLock() < 0) return 31;
  std::vector<std::string> texts;
  for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
    std::string memo;
    // The blank keeps the last word of the name and the first word of the memo from running
    // together in the model.
    texts.push_back(StringOf(t, n) + " ");
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()));
    t.ReadRecord(n, record.data());
    t.ReadMemo(record.data(), 3, memo, -1, false);
    texts.back() += memo;
  }
  t.ReleaseReadLock();
  const std::vector<std::vector<ModelTerm>> terms = {
      {{false, {"gemeinsam"}}},
      {{false, {"wort3"}}},
      {{false, {"p1"}}, {true, {"wort2"}}},
      {{false, {"wort*"}}},
      {{false, {"p2", "p3"}}, {true, {"geaendert"}}},
      {{false, {"nr1*"}}},
      {{false, {"geaendert"}}}};
  for (size_t q = 0; q < terms.size(); ++q) {
    int16_t status = 0;
    // Found comes first in the condition because it sets the status tested after it. The exit code
    // names the query: 43 is index 3, "wort*".
    if (Found(t, kQueries[q], status) != FulltextModel::Evaluate(texts, terms[q]) || status != 0)
      return 40 + static_cast<int>(q);
  }
  // A nearly empty table would make the comparisons above pass too easily, so a minimum size is
  // required as well.
  return texts.size() > 100 ? 0 : 39;
}

TEST(FulltextProcesses, WritersAndASearcherEndWithExactResults) {
  TempDir dir;
  const std::string shop = dir.File("Shop");
  std::filesystem::create_directories(shop);
  ASSERT_EQ(hvRunInChild([&] { return CreateShop(shop); }, kChildTimeoutMs), 0);
  const std::string doneFile = dir.File("done");
  ThvChildProcess searcher([&](ThvChildProcess&) { return Search(shop, doneFile); });
  std::vector<std::unique_ptr<ThvChildProcess>> writers;
  // The writer's number is captured by value, as the loop variable has moved on by the time the
  // child may use it.
  for (int w = 1; w <= kWriters; ++w)
    writers.push_back(std::make_unique<ThvChildProcess>([&shop, w](ThvChildProcess&) { return Write(shop, w); }));
  // These are EXPECTs so that a failed writer does not skip the marker file below, without which
  // the searcher would never end its loop.
  for (auto& writer : writers) EXPECT_EQ(writer->Join(kChildTimeoutMs), 0);
  hvTestWriteFile(doneFile, "x");
  EXPECT_EQ(searcher.Join(kChildTimeoutMs), 0);
  EXPECT_EQ(hvRunInChild([&] { return Verify(shop); }, kChildTimeoutMs), 0);
}

}  // namespace
