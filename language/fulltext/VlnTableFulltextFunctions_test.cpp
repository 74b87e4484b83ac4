// ScanRecs, ScanRec, MarkTable and the search into a bit array as programs
// call them, over the engine's link-table full text on both database kinds:
// what they index and find is compared with a plain model of which record
// holds which words.
#include "language/fulltext/VlnTableFulltextFunctions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/VlnBookmarks.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/FulltextModelWords.h"
#include "language/testsupport/LanguageDatabase.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

// Runs the full-text functions as program text and compares what they index and mark with a model
// built from the same strings. The fixture creates a word table, a text table and a relation table
// linking the two, and Add writes each text to the database and the model together. Queries go
// through Value, which fills in the slot numbers and renders the result as text such as "I:3" or
// "E58 #77". Marked then turns the marked records back into names, so that they can be compared
// with the names Where picks from the model. The tests run once for each database kind.
struct Text {
  const char* name;
  const char* memo;
};

// The words overlap on purpose of the queries: HOF and GARTEN occur in three texts each and HAUS
// in two, while Hausboot and Hafen share just the beginning HA. Umlauts and the sharp s exercise
// the conversion between UTF-8 and the 8-bit text.
const std::vector<Text> kTexts = {
    {"Haus am See", "Ein Hof mit Garten"},
    {"Hausboot", "liegt im Hafen, nicht am Hof"},
    {"Hof", "ohne Garten, aber mit HAUS"},
    {"Straße", "Grüße aus Köln"},
    {"Garten", "nur Garten"},
    {"Scheune", "Stroh und Heu"},
};

// The test parameter chooses the database kind, false for the directory and true for the single
// file.
class TableFulltextTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    db = std::make_unique<LanguageDatabase>(GetParam());
    db->MakeTable("Worte", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}, {}, false);
    db->MakeTable("Texte",
                  {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 60}, {"Notiz", kTypeMemo, 0},
                   {"Stichworte", kTypeRelation, 0, 0, {}, u"Stichworte"}},
                  {}, false);
    db->MakeTable("Stichworte.rel",
                  {{"O-Texte", kTypeLink, 0, 0, {}, u"Texte"}, {"R-Worte", kTypeLink, 0, 0, {}, u"Worte"}}, {}, false);
    words = db->OpenTable("Worte");
    texts = db->session->OpenTable("Texte", u"", 15, true, 0, false, false);
    // The relation table is looked up, not opened by a call of its own: opening Texte, whose
    // relation field names it, has to come first.
    relation = db->session->FindTable("Stichworte.rel");
    ASSERT_GT(words, 0);
    ASSERT_GT(texts, 0);
    ASSERT_GT(relation, 0);
    for (const Text& t : kTexts) Add(t);
    auto& store = VlnVariablesOf(*db->session->Services());
    if (store.Scope().empty()) store.AddScopeUnit(0);
  }
  // Fields 2 and 3 are Name and Notiz, counted from 1 in the order given in SetUp. The model is
  // keyed by the name, so adding a second text of the same name would replace the first one's
  // words there while the table kept both records.
  void Add(const Text& t) {
    TVlnRelation& r = db->Relation(texts);
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
    r.InitRecord(record.data());
    r.PutStringOf(record.data(), 2, hvUtf8ToAnsi(t.name), false);
    // The memo is written through the record buffer, so this has to happen before the record is
    // appended.
    ASSERT_EQ(r.WriteMemoText(record.data(), 3, hvUtf8ToAnsi(t.memo)), 0);
    ASSERT_GT(r.AppendRecord(record.data(), nullptr), 0);
    model[t.name] = FulltextModelWords(std::string(t.name) + " " + t.memo);
  }
  // The text with "T", "W" and "R" standing for the three slots.
  std::string Slots(std::string text) const {
    // With the text table in slot 3, "$T, $T" becomes "3, 3". The digits put in contain no
    // placeholder, so searching again from the start comes to an end.
    for (auto [letter, slot] : {std::pair{'T', texts}, std::pair{'W', words}, std::pair{'R', relation}})
      for (size_t at = text.find(std::string("$") + letter); at != std::string::npos;
           at = text.find(std::string("$") + letter))
        text.replace(at, 2, std::to_string(slot));
    return text;
  }
  // Source texts here are UTF-8; the session's 8-bit text is Windows-1252.
  std::string Value(const std::string& text) { return db->Rendered(texts, hvUtf8ToAnsi(Slots(text))); }
  // The names of the texts holding a word the predicate accepts.
  std::set<std::string> Where(const std::function<bool(const std::string&)>& accepts) const {
    // A set keeps a name once even when several of its words are accepted, as HAUSBOOT and HAFEN
    // both are for "Ha*".
    std::set<std::string> names;
    for (const auto& [name, words] : model)
      for (const std::string& w : words)
        if (accepts(w)) names.insert(name);
    return names;
  }
  static std::function<bool(const std::string&)> Is(const std::string& word) {
    // The word is captured by value, because the returned function outlives the temporary string
    // that Is was given.
    return [word](const std::string& w) { return w == word; };
  }
  std::string NameOf(int32_t record) {
    TVlnRelation& r = db->Relation(texts);
    std::vector<uint8_t> buffer(static_cast<size_t>(r.GetRecordSize()));
    // A failed read yields a name that no text has, so it shows up as a difference between the
    // sets compared.
    if (r.ReadRecord(record, buffer.data()) != 0) return "<unreadable>";
    std::string name;
    r.GetFieldAsString(buffer.data(), 2, name);
    return hvAnsiToUtf8(name);
  }
  std::set<std::string> Marked() {
    std::set<std::string> names;
    TVlnBookmarkList& marks = db->Accessor(texts).GetBookmarkList();
    for (int32_t i = marks.FirstUsed(); i >= 0; i = marks.NextUsed(i)) names.insert(NameOf(marks.GetItem(i)));
    return names;
  }
  // Counts pairs of text and word. A word repeated within one text counts once, as Garten does in
  // the text that has it both as name and in the memo.
  size_t Pairs() const {
    size_t n = 0;
    for (const auto& [name, words] : model) n += words.size();
    return n;
  }
  std::string MarkTable(const std::string& query) {
    // The relation table is the seventh argument, so the empty extra characters, the empty
    // operators and the mask 0 have to be written out before it.
    return Value("MarkTable($T, $W, '" + query + "', '', '', 0, $R)");
  }

  std::unique_ptr<LanguageDatabase> db;
  int words = 0, texts = 0, relation = 0;
  // Maps the name of a text to its set of words in upper case, which is why the predicates compare
  // with "HAUS" and not "Haus".
  std::map<std::string, std::set<std::string>> model;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, TableFulltextTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SingleFile" : "Directory"; });

TEST_P(TableFulltextTest, ScanRecsIndexesAndMarkTableFindsWhatTheModelHolds) {
  EXPECT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '')"), "I:" + std::to_string(Pairs()));
  // The word table should hold a word once however many texts use it, so its record count is
  // compared with the union of all sets and not with Pairs().
  std::set<std::string> vocabulary;
  for (const auto& [name, words] : model) vocabulary.insert(words.begin(), words.end());
  EXPECT_EQ(db->Relation(words).GetRecordCount(), static_cast<int32_t>(vocabulary.size()));
  // The comma asks for both words, the plus for either, and the minus excludes.
  // "(Haus+Hof),-Garten" starts from the first three texts, loses the first and third because they
  // hold GARTEN, and leaves Hausboot. "H?f" takes HOF but not HAFEN, as the question mark stands
  // for one character.
  const struct {
    const char* query;
    std::set<std::string> expected;
  } cases[] = {
      {"Haus", Where(Is("HAUS"))},
      {"haus", Where(Is("HAUS"))},
      {"Ha*", Where([](const std::string& w) { return w.rfind("HA", 0) == 0; })},
      {"H?f", Where([](const std::string& w) { return w.size() == 3 && w[0] == 'H' && w[2] == 'F'; })},
      {"Haus,Garten", [&] {
         std::set<std::string> both;
         for (const std::string& n : Where(Is("HAUS")))
           if (Where(Is("GARTEN")).count(n)) both.insert(n);
         return both;
       }()},
      {"Heu+Köln", [&] {
         auto a = Where(Is("HEU"));
         auto b = Where(Is("KÖLN"));
         a.insert(b.begin(), b.end());
         return a;
       }()},
      {"(Haus+Hof),-Garten", [&] {
         auto a = Where([](const std::string& w) { return w == "HAUS" || w == "HOF"; });
         for (const std::string& n : Where(Is("GARTEN"))) a.erase(n);
         return a;
       }()},
      {"Nirgends", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // The number and the marks are compared separately, since a right count could still belong to
    // the wrong records.
    EXPECT_EQ(MarkTable(c.query), "I:" + std::to_string(c.expected.size()));
    EXPECT_EQ(Marked(), c.expected);
  }
  // A search text the engine refuses gives its status and keeps the marks.
  const std::set<std::string> before = Marked();
  // A bracket left open and one closed without being opened have different statuses.
  EXPECT_EQ(MarkTable("(Haus"), "I:-203");
  EXPECT_EQ(MarkTable("Haus)"), "I:-204");
  EXPECT_EQ(Marked(), before);
}

TEST_P(TableFulltextTest, MarksFollowRecordIdsWhenRecordsMove) {
  ASSERT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '')"), "I:" + std::to_string(Pairs()));
  // Deleting the first text moves records; its links stay (removing them
  // is the program's task) but no record carries its id any more.
  TVlnAccessor& a = db->Accessor(texts);
  ASSERT_EQ(a.GoToRecord(1), 0);
  ASSERT_EQ(a.Delete(), 0);
  // GARTEN is now in two texts of the model, but the links of the deleted one remain: the search
  // reports 3 and marks 2, which is why 1 is added to the expected count.
  model.erase(kTexts[0].name);
  EXPECT_EQ(MarkTable("Garten"), "I:" + std::to_string(Where(Is("GARTEN")).size() + 1));
  EXPECT_EQ(Marked(), Where(Is("GARTEN")));
}

TEST_P(TableFulltextTest, ScanRecAddsTheCurrentRecordOnly) {
  ASSERT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '')"), "I:" + std::to_string(Pairs()));
  Add({"Mühle", "Wind und Wasser am Hof"});
  // The appended record stands last, so the record count is also its number.
  const int32_t last = db->Relation(texts).GetRecordCount();
  ASSERT_EQ(db->Accessor(texts).GoToRecord(last), 0);
  // The result 0 proves little, as ScanRec also gives it when there is no current record; the link
  // count and the searches below show that the record was indexed.
  EXPECT_EQ(Value("ScanRec($T, $W, $R, Fields(Name, Notiz), '')"), "I:0");
  // Add has already put the new text into the model, so this equals the old pairs plus the new
  // ones and would fail if the earlier records were linked twice.
  EXPECT_EQ(db->Relation(relation).GetRecordCount(), static_cast<int32_t>(Pairs()));
  EXPECT_EQ(MarkTable("Wasser"), "I:1");
  EXPECT_EQ(Marked(), (std::set<std::string>{"Mühle"}));
  EXPECT_EQ(MarkTable("Hof"), "I:" + std::to_string(Where(Is("HOF")).size()));
  EXPECT_EQ(Marked(), Where(Is("HOF")));
}

TEST_P(TableFulltextTest, IndexOnlyModeFindsWhatThePlainModeFinds) {
  // Mode 4 first with the words as records, then with a word index over the
  // whole word and the id, which then holds the words alone.
  for (bool wholeWordIndex : {false, true}) {
    SCOPED_TRACE(wholeWordIndex ? "words in the index" : "word records");
    auto* wordTable = dynamic_cast<TVlnTable*>(&db->Relation(words));
    ASSERT_NE(wordTable, nullptr);
    if (wholeWordIndex) {
      ASSERT_EQ(wordTable->CreateIndex("WortId", u"Wort, Id", nullptr, 0, false), 1);
    }
    EXPECT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '', 0, '', 4)"), "I:0");
    EXPECT_EQ(db->Relation(relation).GetRecordCount(), 0) << "the pairs are index entries";
    // The word table has to hold records in the first pass and none in the second, so the word
    // records of the first pass must be gone by then.
    EXPECT_EQ(db->Relation(words).GetRecordCount() == 0, wholeWordIndex);
    for (const char* word : {"HAUS", "GARTEN", "KÖLN"}) {
      EXPECT_EQ(MarkTable(word), "I:" + std::to_string(Where(Is(word)).size())) << word;
      EXPECT_EQ(Marked(), Where(Is(word))) << word;
    }
    // Three texts have a word beginning with HA; two of them also hold GARTEN, which leaves
    // Hausboot.
    std::set<std::string> haNoGarten = Where([](const std::string& w) { return w.rfind("HA", 0) == 0; });
    for (const std::string& name : Where(Is("GARTEN"))) haNoGarten.erase(name);
    EXPECT_EQ(MarkTable("Ha*,-Garten"), "I:" + std::to_string(haNoGarten.size()));
    EXPECT_EQ(Marked(), haNoGarten);
    // ScanRec in mode 4 adds the current record's pairs to the index.
    Add({wholeWordIndex ? "Mühle" : "Schmiede", "Wind und Wasser am Hof"});
    const int32_t last = db->Relation(texts).GetRecordCount();
    ASSERT_EQ(db->Accessor(texts).GoToRecord(last), 0);
    EXPECT_EQ(Value("ScanRec($T, $W, $R, Fields(Name, Notiz), '', 0, '', 4)"), "I:0");
    EXPECT_EQ(db->Relation(relation).GetRecordCount(), 0);
    // The first pass finds Schmiede alone; the second finds Schmiede, indexed again by ScanRecs,
    // and Mühle, added by ScanRec.
    EXPECT_EQ(MarkTable("Wasser"), "I:" + std::to_string(Where(Is("WASSER")).size()));
    EXPECT_EQ(Marked(), Where(Is("WASSER")));
    EXPECT_EQ(MarkTable("Hof"), "I:" + std::to_string(Where(Is("HOF")).size()));
  }
}

TEST_P(TableFulltextTest, StopWordsAndTheMostRecordsPerWord) {
  std::string folder;
  db->Relation(texts).GetStorageDirectory(folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the scan reads it. The lower-case "garten" must stop "Garten" as well.
  std::ofstream(folder + "stop.txt") << "garten\r\nHof\r\n";
  // The number itself is not compared, because Pairs() counts the stop words too.
  EXPECT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '', 0, 'stop.txt')").substr(0, 2), "I:");
  EXPECT_EQ(MarkTable("Garten"), "I:0");
  EXPECT_EQ(MarkTable("Hof"), "I:0");
  EXPECT_EQ(MarkTable("Haus"), "I:" + std::to_string(Where(Is("HAUS")).size()));
  // With at most 3 records per word, a word in 3 or more records is left out.
  ASSERT_EQ(Where(Is("HOF")).size(), 3u);
  // No stop-word file is named this time, so a missing Hof can come from the limit alone; Haus,
  // with two texts, stays below it.
  EXPECT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '', 3)").substr(0, 2), "I:");
  EXPECT_EQ(MarkTable("Hof"), "I:0");
  EXPECT_EQ(MarkTable("Haus"), "I:" + std::to_string(Where(Is("HAUS")).size()));
}

TEST_P(TableFulltextTest, SearchIntoABitArray) {
  ASSERT_EQ(Value("ScanRecs($T, $W, $R, Fields(Name, Notiz), '')"), "I:" + std::to_string(Pairs()));
  auto& store = VlnVariablesOf(*db->session->Services());
  // The bound 15 leaves room for the numbers of the six records.
  const int bits = store.AddArray("bits", false, VlnMakeDimensionBlock(kVlnTypeBit, {15}), kVlnTypeBit);
  ASSERT_GT(bits, 0);
  // The search has no word of its own: its code is MarkTable's with the
  // function code 65 and the bit array before the weight mask.
  db->session->DbContext()->SetCurrentTable(texts);
  TVlnCode code;
  TVlnTableSet used;
  ASSERT_EQ(db->session->Services()->Coder()->CompileText(
                0, texts, hvAnsiToWide(Slots("MarkTable($T, $W, 'Garten', '', '', bits, 0, $R)")), code, used),
            0);
  ASSERT_EQ(static_cast<uint8_t>(code[1]), ttMarkTable);
  // The check before this makes sure that the byte replaced really is the function code.
  code[1] = static_cast<char>(ttMarkTableBits);
  TVlnVariant value;
  TVlnSolver& solver = db->Solver();
  // Execution has to be switched on, since Search returns 0 before it looks at a table when the
  // program is not executing.
  solver.ExecutionEnabled = 1;
  ASSERT_EQ(solver.Execute(0, code, value), 0) << hvWideToAnsi(solver.ErrorText);
  EXPECT_EQ(value.Num, static_cast<int64_t>(Where(Is("GARTEN")).size()));
  // The bits are read back as a list of record numbers, so NameOf can translate them just like
  // marks.
  TVlnBookmarkList set;
  ASSERT_EQ(store.ArrayToMarks(bits, set), 0);
  std::set<std::string> names;
  for (int32_t i = set.FirstUsed(); i >= 0; i = set.NextUsed(i)) names.insert(NameOf(set.GetItem(i)));
  EXPECT_EQ(names, Where(Is("GARTEN")));
  EXPECT_EQ(db->Accessor(texts).GetBookmarkList().Count(), 0) << "the marks are not touched";
}

TEST_P(TableFulltextTest, ArgumentsAndTablesAreChecked) {
  // The expected texts go through Slots too, so "#$W" becomes the real slot number. Slot 0 fails
  // the range test at the entry, while 77 passes it and fails because no table is open there. As a
  // relation table, 77 is refused by Search itself, but the word table exists and gets its -202
  // from the engine's search.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"ScanRecs($T, $W, $R, 'Name', '')", "E14 Fields"},
      {"ScanRecs($T, 77, $R, Fields(Name), '')", "E58 #77"},
      {"ScanRecs($T, $W, $W, Fields(Name), '')", "E58 #$W"},
      {"ScanRecs(0, $W, $R, Fields(Name), '')", "E58 #0"},
      {"ScanRecs($T, $W, $R, Fields(Name))", "E177 "},
      {"MarkTable($T, 77, 'Haus')", "E49 2"},
      {"MarkTable($T, $W, 'Haus', '', '', 0, 77)", "I:-202"},
      {"MarkTable($T, $W, 'Haus', '', '', 0, $W)", "I:-202"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), Slots(c.expected)) << c.text;
  EXPECT_EQ(db->Relation(relation).GetRecordCount(), 0) << "nothing was indexed";
}

}  // namespace
