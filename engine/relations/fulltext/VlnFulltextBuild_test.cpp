// How the full-text index does large amounts of work: bulk insertion fills
// the tree's nodes, sorted runs merge into one ascending stream with the
// changes summed, a build whose buffer spills into many runs gives exactly
// the pairs of one that never spills, and a search of several terms narrows
// by record-by-record questions with the same result as whole sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/relations/fulltext/VlnBulkInsert.h"
#include "engine/relations/fulltext/VlnFulltextIndexFile.h"
#include "engine/relations/fulltext/VlnKeywordRuns.h"
#include "engine/relations/testsupport/FulltextTestSupport.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/TempDir.h"

namespace {

bool KeyLess(void*, const uint8_t* a, const uint8_t* b, void*, uint8_t&) {
  return ThvMemory::ReadInteger(a, 0) < ThvMemory::ReadInteger(b, 0);
}

// Keys 1..n in ascending order into a fresh tree; the tree's page count and
// its keys in order.
std::pair<int32_t, std::vector<int32_t>> InsertAscending(int32_t n, bool bulk) {
  TempDir dir;
  TVlnPageManager pages;
  ThvOSFileSystem fs;
  TVlnBTree tree(std::make_unique<TVlnClientStorage>(pages, 1, &fs));
  tree.SetLevel(5);
  tree.SetCompare(nullptr, KeyLess, nullptr);
  EXPECT_EQ(tree.CreateFile(dir.Path().string() + "/t.ift", 4096, 10), 0);
  TBulkInsert inserter(tree.Half(), 10, [&](const uint8_t* key) { return tree.Insert(key); });
  uint8_t key[10] = {};
  for (int32_t i = 1; i <= n; ++i) {
    ThvMemory::WriteInteger(key, 0, i);
    EXPECT_EQ(bulk ? inserter.Add(key) : tree.Insert(key), 0);
  }
  EXPECT_EQ(inserter.Finish(), 0);
  std::vector<int32_t> keys;
  for (int r = tree.FirstKey(key); r == 0; r = tree.NextKey(key)) keys.push_back(ThvMemory::ReadInteger(key, 0));
  const int32_t pageCount = tree.PageCount();
  tree.Close();
  return {pageCount, keys};
}

TEST(FulltextBulkInsert, FillsTheLeavesThatAscendingInsertsLeaveHalfEmpty) {
  // 292 entries to a node (half 146); the counts end mid-cycle, on a cycle
  // and inside the first node.
  for (int32_t n : {1, 146, 147, 439, 5000, 12345}) {
    std::vector<int32_t> all(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i + 1;
    const auto [bulkPages, bulkKeys] = InsertAscending(n, true);
    EXPECT_EQ(bulkKeys, all) << n;
    const int32_t fullLeaves = (n + 291) / 292;
    // The leaves full but the last two, and the inner nodes of a tree of
    // them.
    EXPECT_LE(bulkPages, fullLeaves + 1 + fullLeaves / 146 + 2) << n;
    if (n >= 5000) {
      EXPECT_LT(bulkPages * 10, InsertAscending(n, false).first * 6) << n;
    }
  }
}

TEST(FulltextKeywordRuns, MergeSumsEachPairOverTheRunsInKeyOrder) {
  // Pairs (keyword, record, change) spread over three runs and the last
  // in-memory part; a plain map sums them.
  std::vector<std::vector<TKeywordPair>> parts = {
      {{1, 5, 1}, {1, 9, 2}, {2, -3, 1}, {7, 1, 32000}},
      {{1, 5, -1}, {2, -3, 4}, {3, 3, 1}, {7, 1, 32000}},
      {{0, 1, 1}, {9, 9, -2}},
      {{1, 9, 1}, {3, 4, 1}, {7, 1, -100}},
  };
  std::map<std::pair<int32_t, int32_t>, int32_t> sums;
  for (const auto& part : parts) {
    for (const TKeywordPair& p : part) sums[{p.keyword, p.record}] += p.change;
  }
  TKeywordRuns runs;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    ASSERT_TRUE(runs.BeginRun());
    for (const TKeywordPair& p : parts[i]) ASSERT_TRUE(runs.Append(p));
    ASSERT_TRUE(runs.EndRun());
  }
  EXPECT_EQ(runs.RunCount(), 3);
  std::vector<std::tuple<int32_t, int32_t, int32_t>> merged, expected;
  ASSERT_TRUE(runs.Merge(parts.back(), [&](const TKeywordPair& p) { merged.emplace_back(p.keyword, p.record, p.change); }));
  for (const auto& [pair, sum] : sums) {
    if (sum != 0) expected.emplace_back(pair.first, pair.second, std::clamp(sum, -32768, 32767));
  }
  EXPECT_EQ(merged, expected);
  runs.Clear();
  EXPECT_TRUE(runs.IsEmpty());
}

TEST(FulltextKeywordBufferSpellings, ManySpellingsLeadToTheNodeOfTheirWord) {
  // Each word in three spellings; the collation puts them on one node.
  for (bool wide : {false, true}) {
    TKeywordBuffer buffer(wide);
    for (int round = 0; round < 3; ++round) {
      for (int w = 0; w < 3000; ++w) {
        std::string word = "wort" + std::to_string(w);
        if (round == 1) word[0] = 'W';
        if (round == 2) std::transform(word.begin(), word.end(), word.begin(), ::toupper);
        if (wide) {
          buffer.AddChange(std::u16string_view(hvAnsiToWide(word)), 10 + round, 1);
        } else {
          buffer.AddChange(std::string_view(word), 10 + round, 1);
        }
      }
    }
    int nodes = 0;
    bool chainsRight = true;
    buffer.ForEachNode([&](const TKeywordNode& node) {
      ++nodes;
      std::vector<int32_t> records;
      for (int32_t e = node.first; e >= 0; e = buffer.Element(e).next) records.push_back(buffer.Element(e).record);
      chainsRight = chainsRight && records == std::vector<int32_t>{12, 11, 10};
    });
    EXPECT_EQ(nodes, 3000) << wide;
    EXPECT_TRUE(chainsRight) << wide;
    buffer.Clear();
    buffer.AddChange(std::string_view("WORT7"), 1, 1);
    nodes = 0;
    buffer.ForEachNode([&](const TKeywordNode&) { ++nodes; });
    EXPECT_EQ(nodes, 1);
  }
}

// A table of generated texts over a small vocabulary, so that a build makes
// many pairs per keyword.
class FulltextBuild : public FulltextTableTest {
 protected:
  void AddTexts(int count) {
    const char* vocabulary[] = {"Haus", "Garten", "Hof",  "Boot",  "Ärger", "Straße", "Moos", "Zaun",
                                "Tür",  "Dach",   "Feld", "Wald",  "Öl",    "Übung",  "See",  "Berg"};
    uint32_t state = 12345;
    for (int r = 0; r < count; ++r) {
      std::string name, memo;
      const int words = 3 + r % 11;
      for (int w = 0; w < words; ++w) {
        state = state * 1103515245u + 12345u;
        std::string& text = w % 2 ? memo : name;
        text += std::string(text.empty() ? "" : " ") + vocabulary[(state >> 16) % 16];
      }
      ASSERT_GT(Add(name, memo), 0);
    }
  }
  // Every (keyword, record, count) of the tree, in key order.
  std::vector<std::tuple<int32_t, int32_t, int32_t>> Pairs() {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> pairs;
    uint8_t key[10];
    EXPECT_EQ(Texts().ReadLock(), 0);
    for (int r = Index().Tree().FirstKey(key); r == 0; r = Index().Tree().NextKey(key))
      pairs.emplace_back(ThvMemory::ReadInteger(key, 4), ThvMemory::ReadInteger(key, 0), ThvMemory::ReadWord(key, 8));
    Texts().ReleaseReadLock();
    return pairs;
  }
  void ExpectSearches(const std::string& when) {
    const std::vector<std::pair<std::string, std::vector<ModelTerm>>> cases = {
        {"Haus", {{false, {"Haus"}}}},
        {"Haus Garten -Hof", {{false, {"Haus"}}, {false, {"Garten"}}, {true, {"Hof"}}}},
        {"Ärger, Straße", {{false, {"Ärger"}}, {false, {"Straße"}}}},
        {"Ü*, Boot/See", {{false, {"Ü*"}}, {false, {"Boot", "See"}}}},
        {"-Dach", {{true, {"Dach"}}}},
    };
    for (const auto& [text, terms] : cases) EXPECT_EQ(Search(text), FulltextModel::Evaluate(model, terms)) << when << ": " << text;
  }
};

TEST_F(FulltextBuild, ABuildInManyRunsGivesThePairsOfOneInMemory) {
  AddTexts(600);
  ASSERT_EQ(MakeIndex(), 0) << Services()->GetErrorText();
  const auto inMemory = Pairs();
  ASSERT_FALSE(inMemory.empty());
  // The nodes are full: the pairs in as few leaves as they fit in, and a root.
  EXPECT_LE(Index().Tree().PageCount(), static_cast<int32_t>(inMemory.size() + 291) / 292 + 2);
  ExpectSearches("built at once");
  Index().SetBufferedPairLimit(37);
  ASSERT_EQ(Texts().RebuildAllFulltextIndexes(), 0) << Services()->GetErrorText();
  EXPECT_EQ(Pairs(), inMemory);
  ExpectSearches("built in runs");
  // Record operations go on from the merged tree.
  ASSERT_EQ(Change(3, "Haus Haus Wald"), 0);
  ASSERT_EQ(Remove(10), 0);
  ASSERT_GT(Add("Garten Hof", "Haus Straße Ärger"), 0);
  ExpectSearches("changed");
  Index().SetBufferedPairLimit(kBufferedPairLimit);
  const auto changed = Pairs();
  ASSERT_EQ(Texts().RebuildAllFulltextIndexes(), 0);
  EXPECT_EQ(Pairs(), changed);
}

// Keywords over records 1..n kept in memory; HasRecord is the interface's
// own walk.
class ListedKeywords : public TVlnFulltextKeywords {
 public:
  std::map<std::u16string, std::vector<int32_t>> lists;
  std::vector<int32_t> MatchingKeywords(const std::u16string& word) override {
    std::vector<int32_t> ids;
    int32_t id = 0;
    for (const auto& [keyword, records] : lists) {
      ++id;
      if (VlnLikeMatchW(keyword, word, false, u'?', u'*', 0)) ids.push_back(id);
    }
    return ids;
  }
  void ForEachRecord(int32_t id, const std::function<void(int32_t)>& visit) override {
    auto it = lists.begin();
    std::advance(it, id - 1);
    for (int32_t r : it->second) visit(r);
  }
};

TEST(FulltextSearchNarrowing, FrequentWordsAskedRecordByRecordGiveTheWholeSetResult) {
  constexpr int32_t kRecords = 20000;
  ListedKeywords keywords;
  std::map<std::u16string, std::set<int32_t>> sets;
  for (int32_t r = 1; r <= kRecords; ++r) {
    keywords.lists[u"oft"].push_back(r);
    if (r % 3 == 0) keywords.lists[u"mittel"].push_back(r);
    if (r % 7 == 0) keywords.lists[u"mitte"].push_back(r);
    if (r == 21 || r == 300 || r == 19999 || r == 20001) keywords.lists[u"selten"].push_back(r);
  }
  for (const auto& [word, records] : keywords.lists) sets[word] = std::set<int32_t>(records.begin(), records.end());
  auto in = [&](const char16_t* word, int32_t r) { return sets[word].count(r) > 0; };
  const std::vector<std::pair<std::u16string, std::function<bool(int32_t)>>> cases = {
      {u"selten oft", [&](int32_t r) { return in(u"selten", r); }},
      {u"oft selten -mittel", [&](int32_t r) { return in(u"selten", r) && !in(u"mittel", r); }},
      {u"mittel -oft", [&](int32_t) { return false; }},
      {u"mittel mitte", [&](int32_t r) { return r % 21 == 0; }},
      {u"mitt* selten", [&](int32_t r) { return in(u"selten", r) && (r % 3 == 0 || r % 7 == 0); }},
      {u"selten, oft+mittel", [&](int32_t r) { return in(u"selten", r); }},
      {u"mitte, mittel+selten -oft", [&](int32_t) { return false; }},
      {u"oft -mitte -selten", [&](int32_t r) { return r % 7 != 0 && !in(u"selten", r); }},
      {u"oft mittel", [&](int32_t r) { return r % 3 == 0; }},
  };
  for (const auto& [text, holds] : cases) {
    auto condition = TVlnFullTextSearchConditionParser::Parse(text);
    condition->SetIndex(&keywords);
    TVlnFulltextResult result("r", text, kRecords);
    condition->Evaluate(result);
    std::vector<int32_t> wrong;
    for (int32_t r = 1; r <= kRecords; ++r) {
      if (result.Contains(r) != holds(r)) wrong.push_back(r);
    }
    EXPECT_TRUE(wrong.empty()) << hvWideToUtf8(text) << ": first wrong record " << wrong.front();
  }
}

}  // namespace
