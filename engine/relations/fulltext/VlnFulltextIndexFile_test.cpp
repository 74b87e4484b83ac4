// The full-text index on real tables of a local session: the file byte for
// byte, searches compared with a plain model of the same texts, upkeep by
// every record operation, rollback, rebuild, a refused dictionary lock, and
// the word buffer's limits.
#include "engine/relations/fulltext/VlnFulltextIndexFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/relations/testsupport/FulltextTestSupport.h"
#include "engine/storage/VlnLocks.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/testsupport/TempDir.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

// Exercises the full-text index through real tables and judges it from outside: by the raw bytes
// of its file and by comparing searches with a plain model. Most tests first fill the table, build
// the index with MakeIndex, then change records and call ExpectModel after each stage. ExpectModel
// runs the whole SearchCases table against both sides, so the fixture's model has to follow each
// record change. The header test and the wide-keyword test stand apart: one uses index files
// without a session, the other builds its own tables and lists its expected records directly.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are the end-of-stream iterator. A file that cannot be opened yields an empty
  // vector, so the comparison in the caller fails instead of this helper throwing.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The search texts of the edge cases, each with what the model makes of it.
struct SearchCase {
  const char* text;
  // In a term, true marks an exclusion and the list holds the words joined by + or / in the search
  // text; comma, blank and minus begin a new term.
  std::vector<ModelTerm> terms;
};

const std::vector<SearchCase>& SearchCases() {
  // The lower-case texts haus and ärger are paired with Haus and Ärger, so the case of a search
  // word must not change its result. The empty text is paired with the single pattern *.
  static const std::vector<SearchCase> cases = {
      {"Haus, -Garten", {{false, {"Haus"}}, {true, {"Garten"}}}},
      {"Haus Garten", {{false, {"Haus"}}, {false, {"Garten"}}}},
      {"Haus,Garten", {{false, {"Haus"}}, {false, {"Garten"}}}},
      {"haus", {{false, {"Haus"}}}},
      {"Ha*", {{false, {"Ha*"}}}},
      {"H?us", {{false, {"H?us"}}}},
      {"Haus+Boot", {{false, {"Haus", "Boot"}}}},
      {"+Boot/Hof -Garten", {{false, {"Boot", "Hof"}}, {true, {"Garten"}}}},
      {"Haus-Garten", {{false, {"Haus"}}, {true, {"Garten"}}}},
      {"ärger", {{false, {"Ärger"}}}},
      {"Ä*", {{false, {"Ä*"}}}},
      {"*oo*", {{false, {"*oo*"}}}},
      {"Straße", {{false, {"Straße"}}}},
      {"2024", {{false, {"2024"}}}},
      {"unbekannt", {{false, {"unbekannt"}}}},
      {"-unbekannt", {{true, {"unbekannt"}}}},
      {"-Haus", {{true, {"Haus"}}}},
      {"", {{false, {"*"}}}},
  };
  return cases;
}

class FulltextIndex : public FulltextTableTest {
 protected:
  // Takes a label that names the stage in each failure message. An ASSERT in here leaves only this
  // helper, not the test that called it.
  void ExpectModel(const std::string& when) {
    // Both sides answer with record numbers, so the sets below can be compared only while table
    // and model hold the same number of records.
    ASSERT_EQ(Texts().GetRecordCount(), static_cast<int32_t>(model.size())) << when;
    for (const SearchCase& c : SearchCases()) {
      EXPECT_EQ(Search(c.text), FulltextModel::Evaluate(model, c.terms)) << when << ": " << c.text;
    }
  }
  void AddCorpus() {
    const char* names[] = {"Haus am See",     "Garten und Haus", "Hausboot",       "Hous Hof",
                           "Boot im Hafen",   "Ärger im Garten", "ÄRGER, Haus!",   "Straße 2024",
                           "Hof/Garten-Haus", "haus HAUS Haus",  "Moos & Boot",    "nichts"};
    // Only the name starting with M, "Moos & Boot", gets a text in the second column, so Hof must
    // be found there through Notiz and not through Name.
    for (const char* name : names) ASSERT_GT(Add(name, name[0] == 'M' ? "Hof und Moor" : ""), 0);
  }
};

// Two small records give four pairs, few enough to write the expected file out by hand: one header
// page and one node page of 4096 bytes each.
TEST_F(FulltextIndex, TheFileHoldsHeaderAndPairsAsLaidOut) {
  ASSERT_GT(Add("Haus Garten"), 0);
  ASSERT_GT(Add("haus Boot", "Haus"), 0);
  ASSERT_EQ(MakeIndex(), 0) << Services()->GetErrorText();
  // The file is read from disk below, so the pages still held in memory have to be written first.
  ASSERT_EQ(Texts().Flush(), 0);
  // Keywords go into the dictionary in word order: Boot 1, Garten 2, Haus 3.
  std::vector<uint8_t> expected(8192, 0);
  uint8_t* header = expected.data();
  ThvMemory::WriteInteger(header, 0, static_cast<int32_t>(TVlnBTree::kMagic));
  ThvMemory::WriteWord(header, 4, 5);        // level
  ThvMemory::WriteInteger(header, 6, 4096);  // node size
  ThvMemory::WriteWord(header, 10, 10);      // key length
  ThvMemory::WriteWord(header, 12, 14);      // entry size
  ThvMemory::WriteWord(header, 14, 1);       // height
  ThvMemory::WriteInteger(header, 16, 1);    // page count
  ThvMemory::WriteWord(header, 20, 146);     // half: (4090 div 14) div 2
  ThvMemory::WriteWord(header, 22, 292);     // maximum entries
  // Words are stored low byte first: two columns, numbers 2 and 3, then the length 5 and the
  // letters of the dictionary's name.
  const uint8_t user[] = {2, 0, 2, 0, 3, 0, 5, 0, 'W', 'o', 'r', 't', 'e', 1, 0};
  std::copy(std::begin(user), std::end(user), header + 30);
  uint8_t* node = expected.data() + 4096;
  ThvMemory::WriteWord(node, 4, 4);
  // Each triple is record, keyword, count, sorted by keyword and then by record. The last one, {2,
  // 3, 2}, says that record 2 holds Haus twice: once as haus in Name, once in Notiz.
  const int32_t pairs[][3] = {{2, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 3, 2}};
  for (int i = 0; i < 4; ++i) {
    // Entries of 14 bytes follow the node's 6-byte head, and the 10-byte key starts 4 bytes into
    // its entry. For i = 3 that is 6 + 42 + 4 = 52. The 4 bytes before each key stay zero here.
    uint8_t* entry = node + 6 + 14 * i + 4;
    ThvMemory::WriteInteger(entry, 0, pairs[i][0]);
    ThvMemory::WriteInteger(entry, 4, pairs[i][1]);
    ThvMemory::WriteWord(entry, 8, static_cast<uint16_t>(pairs[i][2]));
  }
  // The whole file is compared, so bytes that no field uses must be zero as well.
  EXPECT_EQ(FileBytes(shop + "/Texte!Volltext.ift"), expected);
  EXPECT_EQ(Words().GetRecordCount(), 3);
}

// Takes one index through its whole life in sequence; each stage starts from what the stage before
// left, so a stage cannot be moved or dropped without changing the later ones.
TEST_F(FulltextIndex, SearchesGiveWhatThePlainModelGives) {
  AddCorpus();
  ASSERT_EQ(MakeIndex(), 0) << Services()->GetErrorText();
  ExpectModel("built");
  // Odd i put Garten into the second column and even i put Hof there, so appended records differ
  // in what the exclusion searches make of them.
  for (int i = 0; i < 5; ++i) ASSERT_GT(Add("Haus Nummer " + std::to_string(i), i % 2 ? "Garten" : "Hof"), 0);
  ExpectModel("appended");
  ASSERT_EQ(Change(1, "Boot ohne Garten"), 0);
  // Record 7 was "ÄRGER, Haus!". As the one word Hausärger it must drop out of the searches for
  // Haus and ärger but stay in the one for Ha*.
  ASSERT_EQ(Change(7, "Hausärger"), 0);
  ExpectModel("modified");
  ASSERT_EQ(Remove(2), 0);
  // An inner record, the last one and the first one are removed, which takes the table from 17
  // records to 14. The index must agree with the model's numbering after all three.
  ASSERT_EQ(Remove(Texts().GetRecordCount()), 0);
  ASSERT_EQ(Remove(1), 0);
  ExpectModel("deleted");
  ASSERT_EQ(Texts().RebuildAllFulltextIndexes(), 0);
  ExpectModel("rebuilt");
  // The next open reads the header back and finds the same pairs.
  ASSERT_EQ(session->CloseTable(textSlot, false, true), 0) << Services()->GetErrorText();
  textSlot = session->OpenTable("Texte", u"", 15, false, 0, false, false);
  ASSERT_GT(textSlot, 0);
  ExpectModel("reopened");
  EXPECT_EQ(Index().Columns(), (std::vector<int16_t>{2, 3}));
  EXPECT_EQ(Index().ColumnListText(), "Name,Notiz");
}

TEST_F(FulltextIndex, ARolledBackTransactionLeavesTheIndexAsBefore) {
  AddCorpus();
  ASSERT_EQ(MakeIndex(), 0);
  // Add, Change and Remove alter the model too, as the check inside the transaction shows, so the
  // state to return to is copied first.
  const std::vector<std::string> before = model;
  Services()->SetSessionFlags(kVlnTransactionFlag);
  ASSERT_GT(Add("Neues Haus", "Garten"), 0);
  ASSERT_EQ(Change(3, "Zelt"), 0);
  ASSERT_EQ(Remove(1), 0);
  ExpectModel("inside the transaction");
  // The text table is rolled back while the dictionary's journal is only ended. The test therefore
  // compares searches afterwards and not the number of keywords.
  EXPECT_EQ(Texts().RollbackJournal(), 0) << Services()->GetErrorText();
  EXPECT_EQ(Words().EndJournal(), 0);
  // The flag comes off before the loops below release the write locks, one level at a time, until
  // both tables report depth 0.
  Services()->SetSessionFlags(0);
  while (Texts().GetWriteLockDepth() > 0) Texts().ReleaseWriteLock();
  while (Words().GetWriteLockDepth() > 0) Words().ReleaseWriteLock();
  model = before;
  ExpectModel("rolled back");
}

TEST_F(FulltextIndex, ARefusedDictionaryLockKeepsTheBufferedWords) {
  AddCorpus();
  ASSERT_EQ(MakeIndex(), 0);
  // Another session of the process holds the dictionary.
  TableTestDatabase other(shop, 9);
  auto holder = other.OpenTable("Worte");
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->WriteLock(), 0);
  // Cuts the lock retries so that the refusal comes quickly, and sets them back in its destructor,
  // which also runs when an ASSERT leaves the test early.
  struct QuickLocks {
    QuickLocks() { VlnSetLockRetries(1, 2); }
    ~QuickLocks() { VlnSetLockRetries(5, 4000); }
  };
  // Held by pointer so that the normal retries can be restored in the middle of the test, before
  // the Add that has to get its lock.
  auto quick = std::make_unique<QuickLocks>();
  // The append itself succeeds although the dictionary is locked; the new words wait in the
  // index's buffer, which is why KeywordCount is above zero.
  ASSERT_GT(Add("Zeppelin"), 0);
  EXPECT_GT(Index().KeywordCount(), 0);
  holder->ReleaseWriteLock();
  holder->SyncFileLock();
  quick.reset();
  // With the dictionary free again, the next append writes its own words and the waiting ones,
  // which empties the buffer.
  ASSERT_GT(Add("Luftschiff"), 0);
  EXPECT_EQ(Index().KeywordCount(), 0);
  ExpectModel("after the next flush");
  // The corpus has 12 records, Zeppelin is 13 and Luftschiff 14, so the expected number is the
  // model's size less one.
  EXPECT_EQ(Search("Zeppelin"), (std::set<int32_t>{static_cast<int32_t>(model.size()) - 1}));
}

TEST_F(FulltextIndex, UnknownKeywordsAreAddedOnlyWhenAllowed) {
  AddCorpus();
  ASSERT_EQ(MakeIndex(), 0);
  const int32_t words = Words().GetRecordCount();
  // The option goes into the index header, which the session's unlock
  // thread writes when it flushes an idle table: changed inside the table's
  // write lock, which that thread leaves alone.
  const auto setAddsUnknown = [&](bool add) {
    ASSERT_EQ(Texts().WriteLock(), 0);
    Index().SetAddsUnknownKeywords(add);
    Texts().ReleaseWriteLock();
  };
  setAddsUnknown(false);
  // Haus is already in the dictionary and is indexed as usual; only the unknown Zeppelin is left
  // out.
  ASSERT_GT(Add("Zeppelin Haus"), 0);
  EXPECT_EQ(Words().GetRecordCount(), words);
  EXPECT_TRUE(Search("Zeppelin").empty());
  EXPECT_TRUE(Search("Haus").count(static_cast<int32_t>(model.size())));
  // Removing a record's only occurrence deletes its pair; the keyword stays.
  // The pair never written stays missing until a change adds an occurrence.
  setAddsUnknown(true);
  // The old text holds Zeppelin once and the new one twice. The difference of +1 is what gets the
  // missing pair written; equal counts would cancel out.
  ASSERT_EQ(Change(static_cast<int32_t>(model.size()), "Zeppelin Zeppelin"), 0);
  EXPECT_EQ(Search("Zeppelin"), (std::set<int32_t>{static_cast<int32_t>(model.size())}));
  ASSERT_EQ(Change(static_cast<int32_t>(model.size()), "Ballon"), 0);
  EXPECT_TRUE(Search("Zeppelin").empty());
  // Zeppelin and Ballon are the two new keywords. Zeppelin still counts although no record holds
  // it any more.
  EXPECT_EQ(Words().GetRecordCount(), words + 2);
}

TEST_F(FulltextIndex, CountsAboveTheSixteenBitRangeAreClamped) {
  ASSERT_EQ(MakeIndex(), 0);
  std::string memo;
  for (int i = 0; i < 40000; ++i) memo += "Wort ";
  ASSERT_GT(Add("Kopf", memo), 0);
  // The key is record, keyword and count. The count stays zero for the lookup, and FindKey fills
  // in the stored one.
  uint8_t key[10] = {};
  ThvMemory::WriteInteger(key, 0, 1);
  ThvMemory::WriteInteger(key, 4, 2);  // Kopf 1, Wort 2
  // Under the read lock the session's unlock thread leaves the tree alone.
  ASSERT_EQ(Texts().ReadLock(), 0);
  const int found = Index().Tree().FindKey(key);
  // Released before the result is asserted, so that a failing ASSERT cannot leave the table
  // locked.
  Texts().ReleaseReadLock();
  ASSERT_EQ(found, 0);
  EXPECT_EQ(ThvMemory::ReadInteger(key, 4), 2);
  EXPECT_EQ(ThvMemory::ReadWord(key, 8), 32767);

  TKeywordBuffer buffer;
  // The buffer is tested by itself in both directions: 40000 steps up must stop at 32767 and 40000
  // steps down at -32768.
  for (int i = 0; i < 40000; ++i) buffer.AddChange(std::string_view("Wort"), 7, 1);
  for (int i = 0; i < 40000; ++i) buffer.AddChange(std::string_view("Wort"), 8, -1);
  std::vector<std::pair<int32_t, int16_t>> elements;
  buffer.ForEachNode([&](const TKeywordNode& node) {
    // Elements are chained by index and a negative index ends the chain. The newest record comes
    // first, hence 8 before 7 in the expected list.
    for (int32_t e = node.first; e >= 0; e = buffer.Element(e).next)
      elements.emplace_back(buffer.Element(e).record, buffer.Element(e).change);
  });
  EXPECT_EQ(elements, (std::vector<std::pair<int32_t, int16_t>>{{8, -32768}, {7, 32767}}));
}

TEST_F(FulltextIndex, ADictionaryWithoutKeywordIndexIsRefused) {
  // The table has the two columns a dictionary needs and is opened below, so the missing index on
  // Wort is what is left to refuse.
  ASSERT_EQ(CreateSessionTable(*session, "Leer", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}), 0);
  ASSERT_GT(session->OpenTable("Leer", u"", 15, false, 0, false, false), 0);
  EXPECT_LT(Texts().AddFulltextIndex("Volltext", "Name", nullptr, "Leer"), 0);
  EXPECT_EQ(Services()->GetErrorText(),
            VlnErrorText(vleException, "Full-text index needs index on keyword column in dictionary table"));
  EXPECT_EQ(Texts().GetFulltextIndexCount(), 0);
}

TEST(FulltextIndexHeader, AHeaderWithoutColumnsReadsBackEmpty) {
  TempDir dir;
  TVlnPageManager pages;
  ThvOSFileSystem osFs;
  ThvFileSystem* fs = &osFs;
  const std::string name = dir.Path().string() + "/T!X.ift";
  {
    // No columns are set, so the header is written with an empty list. The block ends this object
    // before a second one opens the same file.
    TVlnFulltextIndexFile index("X", std::make_unique<TVlnClientStorage>(pages, 1, fs));
    index.SetFileName(name);
    index.SetDictionaryName("Worte");
    index.SetAddsUnknownKeywords(false);
    index.CreateFile();
    index.Close();
  }
  TVlnFulltextIndexFile index("X", std::make_unique<TVlnClientStorage>(pages, 1, fs));
  index.SetFileName(name);
  // Columns are set on purpose before opening: an empty list afterwards proves that OpenFile
  // replaced them with what the header says.
  index.SetColumns({4, 5});
  index.OpenFile();
  EXPECT_TRUE(index.Columns().empty());
  EXPECT_EQ(index.DictionaryName(), "Worte");
  EXPECT_FALSE(index.AddsUnknownKeywords());
  index.Close();
  TVlnFulltextIndexFile missing("Y", std::make_unique<TVlnClientStorage>(pages, 1, fs));
  missing.SetFileName(dir.Path().string() + "/T!Y.ift");
  EXPECT_THROW(missing.OpenFile(), EVlnEngine);
  EXPECT_FALSE(missing.IsOpen());
}

}  // namespace

namespace {

// A dictionary of wide keywords over a table with 8-bit and wide columns:
// 8-bit texts are widened, so words beyond the 8-bit code page survive.
class WideFulltext : public ShopSessionTest {};

TEST_F(WideFulltext, WideKeywordsKeepEveryCharacter) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Worte", {{"Wort", kTypeWideString, 30}, {"Id", kTypeRecordId, 1}}), 0);
  ASSERT_EQ(CreateSessionTable(*session, "Texte",
                               {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 30}, {"Text", kTypeWideMemo}}),
            0);
  const int words = session->OpenTable("Worte", u"", 15, false, 0, false, false);
  const int texts = session->OpenTable("Texte", u"", 15, false, 0, false, false);
  ASSERT_GT(words, 0);
  ASSERT_GT(texts, 0);
  // The index on the keyword column has to exist before CreateFulltextIndex, which refuses a
  // dictionary without one.
  ASSERT_GE(Table(words)->CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0);
  TVlnTable& t = *Table(texts);
  ASSERT_EQ(t.CreateFulltextIndex("Volltext", "Name,Text", nullptr, "Worte"), 0) << Services()->GetErrorText();
  auto add = [&](const std::string& name, const std::u16string& text) {
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()), 0);
    // Name is an 8-bit column, so its text is converted from UTF-8 first; the wide text travels
    // separately in the pending blob list.
    t.PutStringOf(record.data(), 2, hvUtf8ToAnsi(name), false);
    TVlnBlobDataList pending(1);
    pending[0].kind = 3;
    pending[0].wideText = text;
    return t.AppendRecord(record.data(), &pending);
  };
  ASSERT_EQ(add("Ärger", u"Łódź Ωmega Grün"), 1);
  ASSERT_EQ(add("Grün", u"ωmega Straße"), 2);
  auto search = [&](const std::u16string& text) {
    TVlnFulltextResult result("r", text, t.GetRecordCount());
    EXPECT_EQ(t.FulltextSearch("", text, result, 1, 0), 0) << Services()->GetErrorText();
    std::set<int32_t> found;
    for (int32_t r = 1; r <= 2; ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  };
  EXPECT_EQ(search(u"Łódź"), (std::set<int32_t>{1}));
  // Capital and small omega count as different letters here, so only record 1 matches, while ?mega
  // finds both. Grün and Ärger are found by lower-case searches.
  EXPECT_EQ(search(u"Ωmega"), (std::set<int32_t>{1}));
  EXPECT_EQ(search(u"?mega"), (std::set<int32_t>{1, 2}));
  // Both records hold Grün, but record 1 also has Ärger in its name and is excluded, which leaves
  // record 2.
  EXPECT_EQ(search(u"grün, -ärger"), (std::set<int32_t>{2}));
  EXPECT_EQ(search(u"strasse"), (std::set<int32_t>{}));
  EXPECT_EQ(search(u"straße"), (std::set<int32_t>{2}));
  std::u16string stored;
  std::vector<uint8_t> record(static_cast<size_t>(Table(words)->GetRecordSize()));
  std::set<std::u16string> keywords;
  for (int32_t n = 1; n <= Table(words)->GetRecordCount(); ++n) {
    ASSERT_EQ(Table(words)->ReadRecord(n, record.data()), 0);
    Table(words)->GetWideStringOf(record.data(), 1, stored);
    keywords.insert(stored);
  }
  // Grün comes from a wide text in record 1 and an 8-bit name in record 2, and both must give the
  // same keyword.
  EXPECT_EQ(keywords, (std::set<std::u16string>{u"Ärger", u"Grün", u"Łódź", u"Ωmega", u"ωmega", u"Straße"}));
}

}  // namespace
