// Link-table full text in index-only mode: pairs (and words, when the word
// index holds whole words and ids) kept as index entries without records,
// searched like the plain mode and checked against a plain model, in a
// directory and in a single-file database; the pair index's keys byte for
// byte.
#include "engine/relations/fulltext/VlnLinkFulltext.h"

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/LinkFulltextTestSupport.h"
#include "foundation/hvMemory.h"

namespace {

class LinkFulltextIndexOnlyTest : public LinkFulltextTableTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool SingleFile() const override { return GetParam(); }
  // Replaces the fixture's word index by one over the whole word and the id.
  void WholeWordIndex() {
    ASSERT_EQ(Words().DeleteIndex(kLinkFtWordIndexSlot), 0);
    ASSERT_EQ(Words().CreateIndex("WortId", u"Wort, Id", nullptr, 0, false), kLinkFtWordIndexSlot);
    ASSERT_TRUE(VlnFtWordIndexUsable(Words(), kLinkFtWordIndexSlot));
  }
  // Through the relation table in the slot and its word table.
  std::set<int32_t> Find(TVlnTable& words, int slot, const std::string& query) {
    std::vector<bool> bits(static_cast<size_t>(Texts().GetRecordCount()), false);
    const int32_t n = VlnFullTextSearch(&words, hvUtf8ToWide(query), bits, 0, {Table(slot)}, "", "");
    std::set<int32_t> found;
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) found.insert(static_cast<int32_t>(i + 1));
    EXPECT_EQ(n, static_cast<int32_t>(found.size())) << query;
    return found;
  }
  std::set<int32_t> Find(const std::string& query) { return Find(Words(), relSlot, query); }
  std::set<int32_t> Model(const std::vector<ModelTerm>& terms) { return FulltextModel::Evaluate(model, terms); }
  void AddTexts() {
    LinkFulltextTableTest::AddTexts();
    Add("Häuser im Süden", "Gärten");
  }
  // Every query with its result computed from the texts alone.
  std::vector<std::pair<std::string, std::set<int32_t>>> Queries() {
    return {
        {"Haus", Model({{false, {"haus"}}})},
        {"Ha*", Model({{false, {"ha*"}}})},
        {"h?f", Model({{false, {"h?f"}}})},
        {"*en", Model({{false, {"*en"}}})},
        {"Grüße", Model({{false, {"grüße"}}})},
        {"Haus,Hof", Model({{false, {"haus"}}, {false, {"hof"}}})},
        {"Hof -Garten", Model({{false, {"hof"}}, {true, {"garten"}}})},
        {"(Haus+Hof),-Garten",
         Union(Model({{false, {"haus"}}, {true, {"garten"}}}), Model({{false, {"hof"}}, {true, {"garten"}}}))},
        {"Häuser+Hafen", Union(Model({{false, {"häuser"}}}), Model({{false, {"hafen"}}}))},
        {"Nichts", {}},
    };
  }
  void ExpectModelResults(const char* mode) {
    for (const auto& [query, expected] : Queries()) EXPECT_EQ(Find(query), expected) << mode << ": " << query;
  }
};

TEST_P(LinkFulltextIndexOnlyTest, BothModesGiveTheModelsResults) {
  AddTexts();
  WholeWordIndex();
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0);
  EXPECT_GT(Words().GetRecordCount(), 0);
  ExpectModelResults("plain");

  TLinkFtOptions indexOnly;
  indexOnly.flags = kLinkFtIndexOnly;
  EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), indexOnly), 0);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 0) << "pairs are index entries only";
  EXPECT_EQ(Words().GetRecordCount(), 0) << "the word index holds the words";
  EXPECT_GT(VlnIndexEntryCount(*Words().GetIndex(kLinkFtWordIndexSlot)), 0);
  EXPECT_EQ(VlnIndexEntryCount(*Words().GetIndex(Words().InrSlot)), 0) << "the id index is not loaded";
  ExpectModelResults("index only");
  // The entries outlive the tables' files being closed and opened again.
  ASSERT_EQ(session->CloseTable(relSlot, false, true), 0);
  ASSERT_EQ(session->CloseTable(wordSlot, false, true), 0);
  wordSlot = session->OpenTable("Worte", u"", 15, false, 0, false, false);
  relSlot = session->OpenTable("Bezug.rel", u"", 15, false, 0, false, false);
  ASSERT_GT(wordSlot, 0);
  ASSERT_GT(relSlot, 0);
  ExpectModelResults("index only, reopened");

  // A second run with the words loaded from the index keeps them and their ids.
  indexOnly.flags = kLinkFtIndexOnly | kLinkFtLoadWords;
  const int32_t words = VlnIndexEntryCount(*Words().GetIndex(kLinkFtWordIndexSlot));
  EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), indexOnly), 0);
  EXPECT_EQ(VlnIndexEntryCount(*Words().GetIndex(kLinkFtWordIndexSlot)), words);
  ExpectModelResults("index only, words loaded");
}

TEST_P(LinkFulltextIndexOnlyTest, WithoutAWholeWordIndexTheWordsStayRecords) {
  AddTexts();
  TLinkFtOptions indexOnly;
  indexOnly.flags = kLinkFtIndexOnly;
  indexOnly.memoryLimit = 64;  // the pairs go out in several batches
  EXPECT_EQ(VlnFullTextIndexTable(Tables(), FieldList(), indexOnly), 0);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 0);
  EXPECT_GT(Words().GetRecordCount(), 0);
  ExpectModelResults("index only, word records");
}

TEST_P(LinkFulltextIndexOnlyTest, SingleRecordsGoIntoThePairIndex) {
  AddTexts();
  const TLinkFtTables tables = Tables();
  TLinkFtOptions indexOnly;
  indexOnly.flags = kLinkFtIndexOnly;
  // Before a table run the word-side index has no pair layout: nothing is
  // linked, though the words are taken.
  ASSERT_EQ(VlnFullTextIndexRecord(tables, 1, FieldList(), indexOnly), 0);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 0);
  EXPECT_GT(Words().GetRecordCount(), 0);
  EXPECT_TRUE(Find("Haus").empty());

  const int32_t last = Add("Neues Haus", "am Deich");
  ASSERT_EQ(VlnFullTextIndexTable(tables, FieldList(), indexOnly), 0);
  const int32_t extra = Add("Deich und Haus", "");
  ASSERT_EQ(VlnFullTextIndexRecord(tables, extra, FieldList(), indexOnly), 0);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), 0);
  EXPECT_EQ(Find(Words(), relSlot, "Deich"), (std::set<int32_t>{last, extra}));
  EXPECT_EQ(Find(Words(), relSlot, "Haus"), Model({{false, {"haus"}}}));
}

TEST_P(LinkFulltextIndexOnlyTest, AWordKeptInTheIndexOnlyCountsNoOtherWordsRecord) {
  ASSERT_EQ(CreateSessionTable(*session, "Zaehler",
                               {{"Wort", kTypeString, 40}, {"Anzahl", kTypeSmallInt, 2}, {"Id", kTypeRecordId, 1}}),
            0);
  ASSERT_EQ(CreateSessionTable(*session, "ZBezug.rel",
                               {{"O-Texte", kTypeLink, 0, 0, u"Texte"}, {"R-Zaehler", kTypeLink, 0, 0, u"Zaehler"}}),
            0);
  const int counter = session->OpenTable("Zaehler", u"", 15, false, 0, false, false);
  const int links = session->OpenTable("ZBezug.rel", u"", 15, false, 0, false, false);
  ASSERT_GT(counter, 0);
  ASSERT_GT(links, 0);
  TVlnTable& words = *Table(counter);
  ASSERT_EQ(words.CreateIndex("WortId", u"Wort, Id", nullptr, 0, false), kLinkFtWordIndexSlot);
  TLinkFtTables tables{&Texts(), textSlot, &words, Table(links)};
  TLinkFtOptions indexOnly;
  indexOnly.flags = kLinkFtIndexOnly;
  Add("Hof Zaun");  // "Hof" becomes the first entry of the word index, numbered 1
  ASSERT_EQ(VlnFullTextIndexTable(tables, FieldList(), indexOnly), 0);
  ASSERT_EQ(words.GetRecordCount(), 0);
  ASSERT_EQ(VlnFullTextIndexRecord(tables, Add("Neuwort"), FieldList(), indexOnly), 0);
  ASSERT_EQ(words.GetRecordCount(), 1) << "a new word is a record";
  ASSERT_EQ(VlnFullTextIndexRecord(tables, Add("Hof"), FieldList(), indexOnly), 0);
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()));
  ASSERT_EQ(words.ReadRecord(1, record.data()), 0);
  int16_t count = 0;
  words.GetSmallIntOf(record.data(), 2, count);
  EXPECT_EQ(count, 1) << "record 1 holds Neuwort, not Hof";
  EXPECT_EQ(Find(words, links, "Hof"), (std::set<int32_t>{1, 3}));
  EXPECT_EQ(Find(words, links, "Neuwort"), std::set<int32_t>{2});
}

INSTANTIATE_TEST_SUITE_P(Databases, LinkFulltextIndexOnlyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SingleFile") : std::string("Directory");
                         });

// The pair index's 14-byte keys for two weighted texts written by hand:
// record number, word id, text record id, weight; in word-id, then
// text order.  Words get ids in the order the scan meets them;
// pairs are numbered on from the relation table's record count (0) in word
// order, a word's texts in record order.
TEST_F(FulltextTableTest, IndexOnlyPairKeysByteForByte) {
  ASSERT_EQ(CreateSessionTable(*session, "Gewichtet",
                               {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 60}, {"Gewicht", kTypeSmallInt, 2}}),
            0);
  ASSERT_EQ(CreateSessionTable(*session, "Gewicht.rel",
                               {{"O-Gewichtet", kTypeLink, 0, 0, u"Gewichtet"}, {"R-Worte", kTypeLink, 0, 0, u"Worte"}}),
            0);
  const int text = session->OpenTable("Gewichtet", u"", 15, false, 0, false, false);
  const int relation = session->OpenTable("Gewicht.rel", u"", 15, false, 0, false, false);
  ASSERT_GT(text, 0);
  ASSERT_GT(relation, 0);
  ASSERT_EQ(AppendTextRow(*Table(text), {u"", u"Alpha Beta", u"3"}), 1);
  ASSERT_EQ(AppendTextRow(*Table(text), {u"", u"Beta", u"5"}), 2);
  std::string list;
  list += static_cast<char>(kFieldEntryColumn);
  list += static_cast<char>(text);
  list += '\2';
  list += '\0';
  list = static_cast<char>(list.size()) + list;
  TLinkFtOptions options;
  options.flags = kLinkFtIndexOnly;
  options.weightColumn = 3;
  ASSERT_EQ(VlnFullTextIndexTable({Table(text), text, &Words(), Table(relation)}, list, options), 0);

  TVlnTable& pairs = *Table(relation);
  TVlnIndexFile* index = nullptr;
  for (int slot = pairs.GetFirstIndexNo(); slot <= pairs.GetLastIndexNo(); ++slot)
    if (pairs.GetIndex(slot) && (pairs.GetIndex(slot)->Descriptor().Column(0) & 0x7FFF) == 2) index = pairs.GetIndex(slot);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->KeyLength(), 14);
  EXPECT_EQ(VlnIndexEntryCount(*index), 3);
  const std::vector<std::vector<uint8_t>> expected = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0},  // pair 1: Alpha in text 1, weight 3
      {2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0},  // pair 2: Beta in text 1, weight 3
      {3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0},  // pair 3: Beta in text 2, weight 5
  };
  std::vector<std::vector<uint8_t>> keys;
  std::vector<uint8_t> key(14, 0);
  for (int r = VlnIndexFirst(*index, key.data()); r == 0; r = VlnIndexSeekNext(*index, key.data())) keys.push_back(key);
  EXPECT_EQ(keys, expected);

  // The weight mask picks pairs by their weight.
  std::vector<bool> bits(2, false);
  EXPECT_EQ(VlnFullTextSearch(&Words(), u"Beta", bits, 4, {&pairs}, "", ""), 1);
  EXPECT_EQ(bits, (std::vector<bool>{false, true}));
  bits.assign(2, false);
  EXPECT_EQ(VlnFullTextSearch(&Words(), u"Beta", bits, 2, {&pairs}, "", ""), 1);
  EXPECT_EQ(bits, (std::vector<bool>{true, false}));
}

}  // namespace
