// Search texts: how the parser reads operators and words, and how terms
// evaluate and step over a small in-memory set of keywords and pairs.
#include "engine/relations/fulltext/VlnFulltextSearch.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "engine/relations/testsupport/FulltextFuzz.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// Keywords with ids in dictionary order and the records of each.
class MemoryKeywords : public TVlnFulltextKeywords {
 public:
  // The caller must pass the keywords in dictionary order and the records of each ascending;
  // nothing here sorts them.
  MemoryKeywords(std::vector<std::pair<std::u16string, std::vector<int32_t>>> keywords)
      : keywords_(std::move(keywords)) {}
  // An id is the keyword's position plus one, so walking the list from the front yields the ids
  // ascending, which is dictionary order.
  std::vector<int32_t> MatchingKeywords(const std::u16string& word) override {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < keywords_.size(); ++i)
      if (VlnLikeMatchW(keywords_[i].first, word, false, u'?', u'*', 0)) ids.push_back(static_cast<int32_t>(i + 1));
    return ids;
  }
  // The walks that can stop early and HasRecord are not overridden, so terms tested against this
  // class run through the base class's versions of them.
  void ForEachRecord(int32_t id, const std::function<void(int32_t)>& visit) override {
    for (int32_t r : keywords_[static_cast<size_t>(id - 1)].second) visit(r);
  }

 private:
  std::vector<std::pair<std::u16string, std::vector<int32_t>>> keywords_;
};

// The condition as text: terms joined by " AND ", or-lists in brackets,
// "NOT w" for a negated atom.
std::string Shape(const TVlnFullTextSearchCondition& condition) {
  // An or-list keeps its brackets even around a single word, so the text tells a list of one,
  // "(Haus)", from a bare atom.
  std::string text;
  for (const auto& term : condition.Terms()) {
    if (!text.empty()) text += " AND ";
    if (auto* atom = dynamic_cast<TVlnFullTextAtom*>(term.get())) {
      text += (atom->IsNegated() ? "NOT " : "") + hvWideToUtf8(atom->Word());
      continue;
    }
    // The cast to a reference throws for a term that is neither atom nor or-list, so an unexpected
    // kind fails the test instead of being left out of the text.
    auto& list = dynamic_cast<TVlnFullTextOrList&>(*term);
    text += "(";
    for (size_t i = 0; i < list.Atoms().size(); ++i) {
      if (i) text += "|";
      text += hvWideToUtf8(list.Atoms()[i]->Word());
    }
    text += ")";
  }
  return text;
}

TEST(FulltextSearchText, OperatorsAndWords) {
  // An operator without a word after it is dropped ("a+" gives "(a)"), and a "-" ends an or-list,
  // so "a+-b" becomes two terms. Text without a word gives an or-list around the empty word, shown
  // as "()", and that holds for a lone "-" too, which negates nothing.
  const struct {
    const char16_t* text;
    const char* shape;
  } cases[] = {
      {u"Haus, -Garten", "(Haus) AND NOT Garten"},
      {u"Haus Garten", "(Haus) AND (Garten)"},
      {u"Haus,Garten", "(Haus) AND (Garten)"},
      {u"a+b/c", "(a|b|c)"},
      {u"+a", "(a)"},
      {u"a + b", "(a|b)"},
      {u"H?us* (Hof)", "(H?us*) AND (Hof)"},
      {u"-", "()"},
      {u"a -", "(a)"},
      {u"a+", "(a)"},
      {u"a+-b", "(a) AND NOT b"},
      {u"Haus-Garten", "(Haus) AND NOT Garten"},
      {u"", "()"},
      {u"...;:", "()"},
      {u"Größe 2024", "(Größe) AND (2024)"},
  };
  for (const auto& c : cases) {
    auto condition = TVlnFullTextSearchConditionParser::Parse(c.text);
    EXPECT_EQ(Shape(*condition), c.shape) << hvWideToUtf8(c.text);
  }
}

TEST(FulltextSearchText, TermsEvaluateAndStep) {
  // The ids become Boot 1, Garten 2, Haus 3, Hausboot 4 and Hof 5.
  MemoryKeywords keywords(
      {{u"Boot", {2, 5}}, {u"Garten", {1, 3}}, {u"Haus", {1, 2, 4}}, {u"Hausboot", {6}}, {u"Hof", {3, 6}}});
  auto evaluate = [&](const std::u16string& text) {
    auto condition = TVlnFullTextSearchConditionParser::Parse(text);
    condition->SetIndex(&keywords);
    TVlnFulltextResult result("r", text, 6);
    // The result starts full, so a search that finds nothing passes only if Evaluate clears what
    // was there before.
    result.IncludeAll();
    condition->Evaluate(result);
    std::vector<int32_t> found;
    for (int32_t r = 1; r <= 6; ++r)
      if (result.Contains(r)) found.push_back(r);
    return found;
  };
  EXPECT_EQ(evaluate(u"Haus, -Garten"), (std::vector<int32_t>{2, 4}));
  // The lower-case pattern finds Haus {1, 2, 4} and Hausboot {6}: case is ignored.
  EXPECT_EQ(evaluate(u"ha*"), (std::vector<int32_t>{1, 2, 4, 6}));
  // Boot {2, 5} and Hof {3, 6} join to {2, 3, 5, 6}; Haus* holds {1, 2, 4, 6}, which leaves {3,
  // 5}.
  EXPECT_EQ(evaluate(u"Boot+Hof -Haus*"), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(evaluate(u"unbekannt"), (std::vector<int32_t>{}));
  EXPECT_EQ(evaluate(u"-unbekannt"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // The empty word restricts nothing, unlike an unknown word, which gives no record.
  EXPECT_EQ(evaluate(u""), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  // Stepping: keyword by keyword in dictionary order, records ascending.
  TVlnFullTextOrList list;
  list.Add(std::make_unique<TVlnFullTextAtom>(u"H*", false));
  list.Add(std::make_unique<TVlnFullTextAtom>(u"Boot", false));
  list.SetIndex(&keywords);
  list.Reset();
  std::vector<int32_t> steps;
  while (list.Next()) steps.push_back(list.CurrentRecord());
  // The atoms step in the order they were added, so Boot comes last although it is first in the
  // dictionary. H* gives Haus 1, 2, 4, then Hausboot 6, then Hof 3, 6. Records 2 and 6 appear
  // twice, as stepping does not merge repeats.
  EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 4, 6, 3, 6, 2, 5}));
  EXPECT_TRUE(list.Contains(5));
  EXPECT_FALSE(list.Contains(1) && !list.Contains(3));
  TVlnFullTextAtom notGarden(u"Garten", true);
  notGarden.SetIndex(&keywords);
  EXPECT_FALSE(notGarden.Contains(3));
  EXPECT_TRUE(notGarden.Contains(2));
  EXPECT_EQ(notGarden.TermWeight(), 1);
}

// Conditions whose words hold from a handful to tens of thousands of
// records, so that the set is seeded after several rounds of collecting and
// narrowed both by collected words and by words asked record by record; the
// answer is checked against each term's set taken in full.
TEST(FulltextSearchText, LargeConditionsGiveTheIntersectionOfTheirTerms) {
  const int32_t records = 40000;
  const int32_t capacity = 36000;  // records above it are ignored
  const struct {
    const char16_t* word;
    int32_t every;  // about one record in `every`
  } words[] = {{u"alle", 1},  {u"allein", 2}, {u"bald", 3},   {u"baum", 7},
               {u"dach", 40}, {u"dorf", 300}, {u"eis", 5000}, {u"nie", 0}};
  // The fixed seed makes the same lists on every run, so a failure can be repeated.
  std::mt19937 random(56);
  std::vector<std::pair<std::u16string, std::vector<int32_t>>> lists;
  for (const auto& w : words) {
    std::vector<int32_t> list;
    // For `every` 1 the remainder is 0 each time, so "alle" holds every record. For 0 the loop
    // ends before the division, which leaves "nie" a known keyword without records.
    for (int32_t r = 1; w.every > 0 && r <= records; ++r)
      if (random() % static_cast<uint32_t>(w.every) == 0) list.push_back(r);
    lists.emplace_back(w.word, list);
  }
  MemoryKeywords keywords(lists);
  // The records of the words a pattern matches, in full.
  auto wordSet = [&](const std::u16string& pattern) {
    std::set<int32_t> set;
    for (const auto& [word, list] : lists)
      if (VlnLikeMatchW(word, pattern, false, u'?', u'*', 0)) set.insert(list.begin(), list.end());
    return set;
  };
  // Several pairs differ just in the order of their terms, which must not change the answer. "alle
  // nie" and "b* -al*" come out empty, the latter because "alle" holds every record.
  const char16_t* texts[] = {u"alle bald", u"bald alle",        u"alle allein baum", u"al* dach",
                             u"dach al*",  u"alle -bald",       u"-dorf alle baum",  u"eis alle",
                             u"alle eis",  u"baum+dorf allein", u"allein baum+eis",  u"alle nie",
                             u"b* -al*",   u"alle -eis -dorf",  u"dorf+eis -b*",     u"alle allein bald baum dach"};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(hvWideToUtf8(text));
    auto condition = TVlnFullTextSearchConditionParser::Parse(text);
    // The expected set begins with every record up to the capacity and shrinks term by term, so
    // records 36001 to 40000 can never be expected.
    std::set<int32_t> expected;
    for (int32_t r = 1; r <= capacity; ++r) expected.insert(r);
    for (const auto& term : condition->Terms()) {
      std::set<int32_t> termSet;
      bool negated = false;
      if (auto* atom = dynamic_cast<TVlnFullTextAtom*>(term.get())) {
        termSet = wordSet(atom->Word());
        negated = atom->IsNegated();
      } else {
        for (const auto& a : dynamic_cast<TVlnFullTextOrList&>(*term).Atoms()) {
          const std::set<int32_t> more = wordSet(a->Word());
          termSet.insert(more.begin(), more.end());
        }
      }
      std::set<int32_t> left;
      // count is 0 or 1: a plain term keeps the records its set holds (1 differs from 0), a
      // negated one those it lacks (0 differs from 1).
      for (int32_t r : expected)
        if (termSet.count(r) != (negated ? 1u : 0u)) left.insert(r);
      expected.swap(left);
    }
    condition->SetIndex(&keywords);
    TVlnFulltextResult result("r", text, capacity);
    condition->Evaluate(result);
    std::set<int32_t> found;
    for (int32_t r = 1; r <= capacity; ++r)
      if (result.Contains(r)) found.insert(r);
    // The sizes are compared on their own so that a failure shows two numbers; the sets can hold
    // tens of thousands of records.
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected);
  }
}

}  // namespace

namespace {

// The fuzz target's corpus, replayed in every build.
TEST(FulltextFuzzCorpus, EveryInputIsHandled) {
  const std::string corpus = "fuzz_fulltext";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    const std::vector<uint8_t> input(entry.bytes.begin(), entry.bytes.end());
    SCOPED_TRACE(entry.name);
    fulltext_fuzz::Run(input.data(), input.size());
    ++files;
  }
  // Without a lower bound a missing or emptied corpus would pass with no input run.
  EXPECT_GE(files, 15);
}

}  // namespace
