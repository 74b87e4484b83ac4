// Link-table full-text indexing and search on real tables, compared with a
// plain model of the same texts.
#include "engine/relations/fulltext/VlnLinkFulltext.h"

#include <gmock/gmock.h>

#include "engine/relations/fulltext/VlnLinkFulltextPairs.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/LinkFulltextTestSupport.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

class LinkFulltextTest : public LinkFulltextTableTest {
 protected:
  std::set<int32_t> Find(const std::string& query, int32_t* status = nullptr) {
    int32_t n = 0;
    const std::set<int32_t> found = Search(query, &n);
    if (status) *status = n;
    if (n >= 0) {
      EXPECT_EQ(static_cast<size_t>(n), found.size());
    }
    return found;
  }
  std::set<int32_t> Model(const std::string& pattern) { return FulltextModel::Evaluate(model, {{false, {pattern}}}); }
};

TEST_F(LinkFulltextTest, WholeTableSearchMatchesModel) {
  AddTexts();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  EXPECT_EQ(Find("Haus"), Model("haus"));
  EXPECT_EQ(Find("Ha*"), Model("ha*"));
  EXPECT_EQ(Find("h?f"), Model("h?f"));
  EXPECT_EQ(Find("(Haus+Hof),-Garten"), Minus(Union(Model("haus"), Model("hof")), Model("garten")));
  EXPECT_EQ(Find("Haus,Hof"), FulltextModel::Evaluate(model, {{false, {"haus"}}, {false, {"hof"}}}));
  EXPECT_EQ(Find("Hof -Garten"), Minus(Model("hof"), Model("garten")));
  EXPECT_EQ(Find("Grüße"), Model("grüße"));
  EXPECT_TRUE(Find("Nichts").empty());
}

// A deletion moves the last text into the gap, so record numbers and ids
// part: the pairs name texts by id, before the run and after it, and the
// search finds the records that hold those ids.
TEST_F(LinkFulltextTest, TextsFoundByIdAfterTheirRecordsMoved) {
  AddTexts();
  auto found = [&](const std::string& query) {
    TVlnBookmarkList list;
    EXPECT_GE(VlnFullTextSearchRecords(Texts(), &Words(), hvUtf8ToWide(query), 0, {Table(relSlot)}, "", "", list), 0);
    std::set<int32_t> numbers;
    for (int32_t i = 0; i < list.Used(); ++i) numbers.insert(list.GetItem(i));
    return numbers;
  };
  ASSERT_EQ(Remove(1), 0);  // record 1 now holds the text of id 6
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  for (const char* word : {"haus", "hof", "garten", "hafen"}) EXPECT_EQ(found(word), Model(word)) << word;
  ASSERT_EQ(Remove(2), 0);  // after the run: record 2 now holds the text of id 5
  for (const char* word : {"haus", "hof", "garten", "hafen"}) EXPECT_EQ(found(word), Model(word)) << word;

  // A pair index written before ids: its text part the linked record's
  // number.  The search takes the ids from the relation records.
  TLinkFtPairIndex pairs = VlnLinkFtPairIndex(*Table(relSlot), Words());
  ASSERT_NE(pairs.index, nullptr);
  EXPECT_EQ(pairs.index->Descriptor().Type(1), kTypeLink);
  TVlnKeyDescriptor older = pairs.index->Descriptor();
  older.SetEntry(1, static_cast<uint16_t>(pairs.textColumn), 4, kKeyTypeLinkedRecord);
  VlnIndexFlush(*pairs.index);
  VlnIndexClose(*pairs.index);
  ASSERT_EQ(VlnIndexSetDescriptor(*pairs.index, older), 0);
  ASSERT_EQ(Table(relSlot)->BuildIndex(pairs.slot, Table(relSlot)->GetCapacity(), false, nullptr), 0);
  ASSERT_TRUE(VlnLinkFtPairIndex(*Table(relSlot), Words()).numbered);
  for (const char* word : {"haus", "hof", "garten", "hafen"}) EXPECT_EQ(found(word), Model(word)) << word;
  // The next run gives it the id layout again.
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  EXPECT_FALSE(VlnLinkFtPairIndex(*Table(relSlot), Words()).numbered);
  for (const char* word : {"haus", "hof", "garten", "hafen"}) EXPECT_EQ(found(word), Model(word)) << word;
}

// A step of the pair index that cannot be read (its lock refused: at the
// seek of the word's first pair, then at each later step) ends the search
// with that error, recorded in the session; taken for the end of the
// word's pairs it would answer part of the texts as if they were all.
TEST_F(LinkFulltextTest, APairIndexStepThatCannotBeReadEndsTheSearchWithItsError) {
  AddTexts();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  const TLinkFtPairIndex pairs = VlnLinkFtPairIndex(*Table(relSlot), Words());
  ASSERT_NE(pairs.index, nullptr);
  const std::set<int32_t> all = Model("garten");
  ASSERT_GT(all.size(), 1u);
  const TVlnIndexLock lock = pairs.index->Lock;
  int refusedSteps = 0;
  for (int refused = 1; refused < 100; ++refused) {
    int calls = 0;
    pairs.index->Lock = [&](bool write) -> int16_t {
      if (++calls >= refused) return -vleTableLocked;
      return lock ? lock(write) : int16_t{0};
    };
    Services()->ClearError();
    int32_t status = 0;
    const std::set<int32_t> found = Find("Garten", &status);
    pairs.index->Lock = lock;
    if (calls < refused) {
      // No step was refused: the whole answer.
      EXPECT_EQ(found, all);
      break;
    }
    ++refusedSteps;
    EXPECT_EQ(status, -vleTableLocked) << "step " << refused;
    EXPECT_EQ(Services()->ErrorNumber(), -vleTableLocked) << "step " << refused;
  }
  EXPECT_GT(refusedSteps, 2) << "the seek and at least two later steps";
}

TEST_F(LinkFulltextTest, SearchErrors) {
  AddTexts();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  int32_t status = 0;
  Find("(Haus+Hof", &status);
  EXPECT_EQ(status, -203);
  Find("Haus)", &status);
  EXPECT_EQ(status, -204);
  std::vector<bool> bits(6);
  EXPECT_EQ(VlnFullTextSearch(Table(relSlot), u"Haus", bits, 0, {}, "", ""), -201);
  // Only relation tables are searched.
  EXPECT_EQ(VlnFullTextSearch(&Words(), u"Haus", bits, 0, {&Texts()}, "", ""), -202);
}

TEST_F(LinkFulltextTest, MaximumRecordsPerWordDropsFrequentWords) {
  AddTexts();
  TLinkFtOptions options;
  options.maxRecordsPerWord = 3;  // "haus" and "garten" are in 3 or more texts
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), options), 0);
  EXPECT_TRUE(Find("Haus").empty());
  EXPECT_TRUE(Find("Garten").empty());
  EXPECT_EQ(Find("Hafen"), Model("hafen"));
}

TEST_F(LinkFulltextTest, OperatorCharactersReplaced) {
  AddTexts();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  std::vector<bool> bits(static_cast<size_t>(Texts().GetRecordCount()), false);
  const int32_t n = VlnFullTextSearch(&Words(), u"Haus&Hof", bits, 0, {Table(relSlot)}, "&|!", "");
  EXPECT_EQ(n, static_cast<int32_t>(FulltextModel::Evaluate(model, {{false, {"haus"}}, {false, {"hof"}}}).size()));
}

TEST_F(LinkFulltextTest, NoNewWordsWithEmptyWordTableWritesNothing) {
  AddTexts();
  TLinkFtOptions options;
  options.flags = kLinkFtNoNewWords;
  EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), options), 0);
  EXPECT_EQ(Words().GetRecordCount(), 0);
}

TEST_F(LinkFulltextTest, SingleRecordIndexingAddsLinksEachTime) {
  AddTexts();
  ASSERT_EQ(VlnFullTextIndexRecord(Tables(), 1, FieldList(), {}), 0);
  EXPECT_EQ(Find("Haus"), std::set<int32_t>{1});
  EXPECT_EQ(Find("Garten"), std::set<int32_t>{1});
  const int32_t links = Table(relSlot)->GetRecordCount();
  ASSERT_EQ(VlnFullTextIndexRecord(Tables(), 1, FieldList(), {}), 0);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 2 * links);
  ASSERT_EQ(VlnFullTextIndexRecord(Tables(), 3, FieldList(), {}), 0);
  EXPECT_EQ(Find("Garten"), (std::set<int32_t>{1, 3}));
  EXPECT_EQ(Find("Haus,-Hof"), std::set<int32_t>{});
}

TEST_F(LinkFulltextTest, LoadWordsKeepsIds) {
  AddTexts();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  const int32_t words = Words().GetRecordCount();
  TLinkFtOptions options;
  options.flags = kLinkFtLoadWords;
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), options), 0);
  EXPECT_EQ(Words().GetRecordCount(), words);
  EXPECT_EQ(Find("(Haus+Hof),-Garten"), Minus(Union(Model("haus"), Model("hof")), Model("garten")));
}

}  // namespace

namespace {

TEST_F(LinkFulltextTest, WordIndexUsableOnlyForFullWordThenRecordId) {
  struct Case {
    const char* name;
    const char16_t* definition;
    bool usable;
  };
  const Case cases[] = {
      {"WortId", u"Wort, Id", true},
      {"Kurz", u"Wort:10, Id", false},
      {"IdWort", u"Id, Wort", false},
  };
  // The fixture's index on the word alone has no record-id part.
  const int plain = Words().FindIndexByName("ByWort");
  ASSERT_GE(plain, 0);
  EXPECT_FALSE(VlnFtWordIndexUsable(Words(), plain));
  for (const Case& c : cases) {
    const int slot = Words().CreateIndex(c.name, c.definition, nullptr, 0, false);
    ASSERT_GE(slot, 0) << c.name << " " << Services()->GetErrorText();
    EXPECT_EQ(VlnFtWordIndexUsable(Words(), slot), c.usable) << c.name;
  }
  EXPECT_FALSE(VlnFtWordIndexUsable(Words(), 40)) << "an empty slot";
}

}  // namespace

namespace {

TEST_F(LinkFulltextTest, CountColumnCountsOccurrencesOnEveryIndexing) {
  ASSERT_EQ(CreateSessionTable(*session, "Zaehler",
                               {{"Wort", kTypeString, 40}, {"Anzahl", kTypeSmallInt, 2}, {"Id", kTypeRecordId, 1}}),
            0);
  const int countSlot = session->OpenTable("Zaehler", u"", 15, false, 0, false, false);
  ASSERT_GT(countSlot, 0);
  Add("Hof", "ohne Garten und ohne haus");
  TLinkFtTables tables{&Texts(), textSlot, Table(countSlot), Table(relSlot)};
  auto countOf = [&](const std::string& word) {
    TVlnTable& words = *Table(countSlot);
    std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()));
    for (int32_t n = 1; n <= words.GetRecordCount(); ++n) {
      std::string text;
      int16_t count = 0;
      EXPECT_EQ(words.ReadRecord(n, record.data()), 0);
      words.GetStringOf(record.data(), 1, text);
      words.GetSmallIntOf(record.data(), 2, count);
      if (text == word) return static_cast<int>(count);
    }
    return -1;
  };
  ASSERT_EQ(VlnFullTextIndexRecord(tables, 1, FieldList(), {}), 0);
  EXPECT_EQ(countOf("ohne"), 2);
  EXPECT_EQ(countOf("Hof"), 1);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 5) << "each word once per record";
  ASSERT_EQ(VlnFullTextIndexRecord(tables, 1, FieldList(), {}), 0);
  EXPECT_EQ(countOf("ohne"), 4);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 10);
  // Flag 2: known words are linked but not counted, unknown ones ignored.
  TLinkFtOptions known;
  known.flags = kLinkFtNoNewWords;
  Add("Hof", "Neuwort");
  ASSERT_EQ(VlnFullTextIndexRecord(tables, 2, FieldList(), known), 0);
  EXPECT_EQ(countOf("Hof"), 2);
  EXPECT_EQ(countOf("Neuwort"), -1);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 11);
}

}  // namespace

namespace {

TEST_F(LinkFulltextTest, RefusedLockWritesNothingAndGivesTheOthersBack) {
  AddTexts();
  TableTestDatabase other(shop, 2);
  auto held = other.OpenTable("Bezug", 15, 0, u"", ".rel");
  ASSERT_TRUE(held);
  ASSERT_EQ(held->ReadLock(), 0);
  EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), {}), -104);
  EXPECT_EQ(VlnFullTextIndexRecord(Tables(), 1, FieldList(), {}), -104);
  EXPECT_EQ(Words().GetWriteLockDepth(), 0) << "the word table's lock is given back";
  EXPECT_EQ(Words().GetRecordCount(), 0);
  held->ReleaseReadLock();
  held.reset();  // closing gives its lock-file lock back at once
  EXPECT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  EXPECT_EQ(Table(relSlot)->GetWriteLockDepth(), 0);
  EXPECT_EQ(Texts().GetReadLockDepth(), 0);
}

}  // namespace

namespace {

TEST_F(LinkFulltextTest, HtmlModeSkipsTagsAndWordTableOnlyKeepsLinks) {
  Add("<b>Fenster</b> und T&uuml;r", "");
  TLinkFtOptions html;
  html.flags = kLinkFtHtml;
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), html), 0);
  EXPECT_EQ(Find("Fenster"), std::set<int32_t>{1});
  EXPECT_EQ(Find("Tür"), std::set<int32_t>{1});
  EXPECT_TRUE(Find("b").empty());
  const int32_t links = Table(relSlot)->GetRecordCount();
  // Flag 16 with the words loaded: the word table is written back, the
  // relation table stays as it is.
  TLinkFtOptions wordsOnly;
  wordsOnly.flags = kLinkFtLoadWords | kLinkFtWordTableOnly;
  EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), wordsOnly), links);
  EXPECT_EQ(Find("Fenster"), std::set<int32_t>{1});
  // Without HTML mode the tag's letters are words.
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  EXPECT_EQ(Find("b"), std::set<int32_t>{1});
}

}  // namespace

namespace {

// The word table carries a full-text index of its own whose dictionary
// ("Lexikon") another process holds: emptying the word table is refused.
// The run answers that refusal instead of a count, as if its words had been
// written in place of the old ones, and leaves no pair of its own beside
// the old words: the old index over the memo alone gave other ids.  Once
// the dictionary is free it works.
TEST_F(LinkFulltextTest, AWordTableThatCannotBeEmptiedFailsTheRun) {
  AddTexts();
  ASSERT_EQ(CreateSessionTable(*session, "Lexikon", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}), 0);
  const int dictionary = session->OpenTable("Lexikon", u"", 15, false, 0, false, false);
  ASSERT_GT(dictionary, 0) << Services()->GetErrorText();
  ASSERT_GE(Table(dictionary)->CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0) << Services()->GetErrorText();
  ASSERT_EQ(Words().CreateFulltextIndex("WortText", "Wort", nullptr, "Lexikon"), 0) << Services()->GetErrorText();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList({3}), {}), 0) << Services()->GetErrorText();
  const int32_t words = Words().GetRecordCount();
  ASSERT_GT(words, 0);

  // Forked with the database closed here.
  ASSERT_EQ(session->CloseDatabase(), 0);
  const std::string location = shop;
  ThvChildProcess child([location](ThvChildProcess& self) {
    TableTestDatabase theirs(location, 2);
    auto dictionary = theirs.OpenTable("Lexikon");
    if (!dictionary) return 1;
    self.Send('o');
    if (self.Receive() != 'l') return 4;
    if (dictionary->WriteLock() < 0) return 2;
    self.Send('h');
    if (self.Receive() != 'r') return 3;
    dictionary->ReleaseWriteLock();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');
  OpenShop();
  wordSlot = session->OpenTable("Worte", u"", 15, false, 0, false, false);
  textSlot = session->OpenTable("Texte", u"", 15, false, 0, false, false);
  relSlot = session->OpenTable("Bezug.rel", u"", 15, false, 0, false, false);
  const int held = session->OpenTable("Lexikon", u"", 15, false, 0, false, false);
  ASSERT_GT(wordSlot, 0) << Services()->GetErrorText();
  ASSERT_GT(textSlot, 0) << Services()->GetErrorText();
  ASSERT_GT(relSlot, 0) << Services()->GetErrorText();
  ASSERT_GT(held, 0) << Services()->GetErrorText();
  ASSERT_TRUE(Words().EnsureFulltextIndexOpen(1));
  // Given back at once, as the unlock thread does once the table is idle.
  Table(held)->SyncFileLock();
  child.Send('l');
  ASSERT_EQ(child.Receive(), 'h');
  {
    ShortLockWaits quickRefusals;
    EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), {}), -vleTableLocked);
    EXPECT_EQ(Services()->ErrorNumber(), -vleTableLocked);
    EXPECT_THAT(Services()->GetErrorText(), ::testing::HasSubstr("von einer anderen Sitzung gesperrt"));
    EXPECT_EQ(Words().GetRecordCount(), words) << "the word table holds its words once";
    EXPECT_EQ(Words().GetWriteLockDepth(), 0);
    EXPECT_EQ(Table(relSlot)->GetWriteLockDepth(), 0);
    EXPECT_EQ(Texts().GetReadLockDepth(), 0);
    for (const char* word : {"haus", "hof", "garten", "hafen", "see", "grüße", "ohne"}) {
      const std::set<int32_t> held = Model(word);
      for (int32_t text : Find(word)) EXPECT_TRUE(held.count(text)) << word << " finds text " << text;
    }
  }
  child.Send('r');
  ASSERT_EQ(child.Join(), 0);

  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0) << Services()->GetErrorText();
  for (const char* word : {"haus", "hof", "garten", "hafen", "see", "grüße", "ohne"})
    EXPECT_EQ(Find(word), Model(word)) << word;
}

}  // namespace
