// Link-table full-text indexing with the language started: the session's
// coder compiles the field expression of a relation column's indexing, and
// the search over the relation table is compared with a plain model of the
// same texts, on a directory database and on a single-file database.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"
#include "language/testsupport/FulltextModelWords.h"
#include "engine/relations/testsupport/ListedSession.h"

namespace {

struct Column {
  const char* name;
  int type;
  int32_t size;
  std::u16string spec;
};

class LinkFulltextLanguageTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    VlnStartLanguage();
    number = StartListedSession(session);
    ASSERT_GT(number, 0);
    if (GetParam()) {
      const std::string file = temp.File("Texte.vlnd");
      ASSERT_EQ(session->CreateDatabase(1, hvAnsiToWide(file), u"", 1, false), 0);
      session->SetDatabasePath(file);
    } else {
      const std::string folder = temp.File("db");
      std::filesystem::create_directories(folder);
      session->SetDatabasePath(folder);
    }
    ASSERT_EQ(session->OpenDatabase(), 0);
    Make("Worte", {{"Wort", kTypeString, 40, u""}, {"Id", kTypeRecordId, 1, u""}});
    Make("Orte", {{"Id", kTypeRecordId, 1, u""}, {"Ortsname", kTypeString, 40, u""}, {"Lage", kTypeMemo, 0, u""}});
    Make("Texte", {{"Id", kTypeRecordId, 1, u""},
                   {"Name", kTypeString, 60, u""},
                   {"Notiz", kTypeMemo, 0, u""},
                   {"Stichworte", kTypeRelation, 0, u"Stichworte"},
                   {"Ort", kTypeLink, 0, u"Orte"}});
    Make("Stichworte.rel", {{"O-Texte", kTypeLink, 0, u"Texte"}, {"R-Worte", kTypeLink, 0, u"Worte"}});
    wordSlot = session->OpenTable("Worte", u"", 15, false, 0, false, false);
    placeSlot = session->OpenTable("Orte", u"", 15, false, 0, false, false);
    textSlot = session->OpenTable("Texte", u"", 15, true, 0, false, false);
    ASSERT_GT(wordSlot, 0);
    ASSERT_GT(placeSlot, 0);
    ASSERT_GT(textSlot, 0);
    relSlot = session->FindTable("Stichworte.rel");
    ASSERT_GT(relSlot, 0);
  }
  void TearDown() override {
    EndListedSession(number);
    VlnEndLanguage();
  }
  void Make(const std::string& name, const std::vector<Column>& columns) {
    TVlnTable table(session->Services());
    table.FilePath = session->TablePath(name);
    table.SetFileLevel(5);
    for (const Column& c : columns)
      ASSERT_GE(table.DataFile()->AddField(c.name, static_cast<uint8_t>(c.type), u"", c.spec, 0, c.size), 0);
    ASSERT_EQ(table.CreateFiles(nullptr, nullptr), 0);
  }
  // A text linked to the place with that id (0 none); the model holds the
  // words of the texts given (the place's words are added by the caller).
  void Add(const std::string& name, const std::string& memo, int32_t place = 0) {
    TVlnRelation* texts = session->GetRelation(textSlot);
    std::vector<uint8_t> record(static_cast<size_t>(texts->GetRecordSize()));
    texts->InitRecord(record.data());
    texts->PutStringOf(record.data(), 2, hvUtf8ToAnsi(name), false);
    ASSERT_EQ(texts->WriteMemoText(record.data(), 3, hvUtf8ToAnsi(memo)), 0);
    if (place != 0) texts->PutLinkOf(record.data(), 5, place, false);
    ASSERT_GT(texts->AppendRecord(record.data(), nullptr), 0);
    model.push_back(FulltextModelWords(name + " " + memo));
  }
  // A place; its record id.
  int32_t AddPlace(const std::string& name, const std::string& memo) {
    TVlnRelation* places = session->GetRelation(placeSlot);
    std::vector<uint8_t> record(static_cast<size_t>(places->GetRecordSize()));
    places->InitRecord(record.data());
    places->PutStringOf(record.data(), 2, hvUtf8ToAnsi(name), false);
    EXPECT_EQ(places->WriteMemoText(record.data(), 3, hvUtf8ToAnsi(memo)), 0);
    const int32_t n = places->AppendRecord(record.data(), nullptr);
    EXPECT_GT(n, 0);
    int32_t id = 0;
    EXPECT_EQ(places->ReadRecord(n, record.data()), 0);
    places->GetIdValue(record.data(), id);
    return id;
  }
  // The field list the session's coder makes of an expression over the texts.
  std::string FieldList(const std::u16string& expression) {
    TVlnCode code;
    TVlnTableSet used{};
    EXPECT_EQ(session->GetCoder()->CompileText(0, textSlot, expression, code, used), 0)
        << session->Services()->GetErrorText();
    return static_cast<char>(code.size()) + code;
  }
  TLinkFtTables Tables() {
    return {dynamic_cast<TVlnTable*>(session->GetRelation(textSlot)), textSlot,
            dynamic_cast<TVlnTable*>(session->GetRelation(wordSlot)),
            dynamic_cast<TVlnTable*>(session->GetRelation(relSlot))};
  }
  std::set<int32_t> Find(const std::string& query) {
    std::vector<bool> bits(static_cast<size_t>(session->GetRelation(textSlot)->GetRecordCount() + 1), false);
    auto* words = dynamic_cast<TVlnTable*>(session->GetRelation(wordSlot));
    const int32_t n =
        VlnFullTextSearch(words, hvUtf8ToWide(query), bits, 0, {session->GetRelation(relSlot)}, "", "_0123456789");
    EXPECT_GE(n, 0) << query;
    std::set<int32_t> found;
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) found.insert(static_cast<int32_t>(i + 1));
    return found;
  }
  // Records holding a word that the test accepts.
  std::set<int32_t> Where(const std::function<bool(const std::string&)>& accepts) {
    std::set<int32_t> found;
    for (size_t r = 0; r < model.size(); ++r)
      for (const std::string& w : model[r])
        if (accepts(w)) found.insert(static_cast<int32_t>(r + 1));
    return found;
  }
  static std::set<int32_t> Minus(std::set<int32_t> a, const std::set<int32_t>& b) {
    for (int32_t x : b) a.erase(x);
    return a;
  }

  TempDir temp;
  TVlnLocalSession* session = nullptr;
  int number = 0, wordSlot = 0, placeSlot = 0, textSlot = 0, relSlot = 0;
  std::vector<std::set<std::string>> model;
};

TEST_P(LinkFulltextLanguageTest, RelationColumnIndexingAndSearch) {
  Add("Haus am See", "Ein Hof mit Garten");
  Add("Hausboot", "liegt im Hafen, nicht am Hof");
  Add("Hof", "ohne Garten, aber mit HAUS");
  Add("Straße", "Grüße aus Köln");
  Add("Garten", "nur Garten");
  int32_t texts = 0, words = 0, links = 0;
  const int32_t result = VlnFullTextIndexLinkColumn(*session, textSlot, "Stichworte", texts, words, links, {},
                                                    u"Name, Notiz");
  ASSERT_GT(result, 0);
  EXPECT_EQ(texts, 5);
  std::set<std::string> all;
  size_t pairs = 0;
  for (const auto& w : model) {
    all.insert(w.begin(), w.end());
    pairs += w.size();
  }
  EXPECT_EQ(words, static_cast<int32_t>(all.size()));
  EXPECT_EQ(links, static_cast<int32_t>(pairs));
  EXPECT_EQ(result, links);

  EXPECT_EQ(Find("Haus"), Where([](const std::string& w) { return w == "HAUS"; }));
  EXPECT_EQ(Find("Ha*"), Where([](const std::string& w) { return w.rfind("HA", 0) == 0; }));
  const auto hausOrHof = Where([](const std::string& w) { return w == "HAUS" || w == "HOF"; });
  EXPECT_EQ(Find("(Haus+Hof),-Garten"), Minus(hausOrHof, Where([](const std::string& w) { return w == "GARTEN"; })));
  EXPECT_EQ(Find("grüße"), Where([](const std::string& w) { return w == "GRÜSSE" || w == "GRÜßE"; }));

  // By number, and a field expression the coder refuses: nothing is
  // written, and the coder's error is the answer.
  EXPECT_EQ(VlnFullTextIndexLinkColumn(*session, textSlot, "4", texts, words, links, {}, u"Name, Notiz"), result);
  EXPECT_LT(VlnFullTextIndexLinkColumn(*session, textSlot, "Stichworte", texts, words, links, {}, u"Gibtsnicht"), 0);
  EXPECT_EQ(session->GetRelation(relSlot)->GetRecordCount(), result);
  EXPECT_EQ(VlnFullTextIndexLinkColumn(*session, textSlot, "Name", texts, words, links, {}, u"Name"), -162);
}

// A field expression the coder refuses (a name no table has, a syntax
// error, a field list longer than its length byte counts) indexes nothing
// and answers the error the session names; the last run's links stay.
// Answered as 0, a caller would take the old links for the new ones.
TEST_P(LinkFulltextLanguageTest, AFieldExpressionThatDoesNotCompileAnswersTheError) {
  Add("Haus am See", "Ein Hof mit Garten");
  Add("Hof", "ohne Garten");
  int32_t texts = 0, words = 0, links = 0;
  const int32_t result =
      VlnFullTextIndexLinkColumn(*session, textSlot, "Stichworte", texts, words, links, {}, u"Name, Notiz");
  ASSERT_GT(result, 0);
  std::u16string tooLong = u"Name";
  for (int i = 0; i < 60; ++i) tooLong += u", Notiz";
  const std::u16string refused[] = {u"Gibtsnicht", u"Name,, Notiz", u"Name +", tooLong};
  for (const std::u16string& expression : refused) {
    const std::string shown = hvWideToUtf8(expression.substr(0, 20));
    session->Services()->ClearError();
    const int32_t status =
        VlnFullTextIndexLinkColumn(*session, textSlot, "Stichworte", texts, words, links, {}, expression);
    EXPECT_LT(status, 0) << shown;
    EXPECT_EQ(session->Services()->ErrorNumber(), status) << shown;
    EXPECT_FALSE(session->Services()->GetErrorText().empty()) << shown;
    EXPECT_EQ(session->GetRelation(relSlot)->GetRecordCount(), result) << shown;
  }
  EXPECT_EQ(Find("Garten"), Where([](const std::string& w) { return w == "GARTEN"; }));
}

// Member paths in the field list: a text's link column leads to its place,
// whose name and memo are indexed as the text's words, by the relation
// column's run, by a table run and one record at a time; a text without a
// place gets its own words only.
TEST_P(LinkFulltextLanguageTest, MemberPathsIndexTheLinkedRecordsColumns) {
  const int32_t harbour = AddPlace("Hamburg", "Hafen an der Elbe");
  const int32_t hills = AddPlace("Stuttgart", "Kessel mit Weinbergen");
  const std::map<int32_t, std::string> placeWords = {{harbour, "Hamburg Hafen an der Elbe"},
                                                     {hills, "Stuttgart Kessel mit Weinbergen"}};
  struct Text {
    const char* name;
    const char* memo;
    int32_t place;
  };
  const Text added[] = {{"Brief", "Gruss vom Hafen", harbour},
                        {"Karte", "schoene Weinberge", hills},
                        {"Notiz", "ohne Ort", 0},
                        {"Zweiter Brief", "noch einer", harbour}};
  std::vector<std::set<std::string>> withPlaces;
  for (const Text& t : added) {
    Add(t.name, t.memo, t.place);
    withPlaces.push_back(FulltextModelWords(std::string(t.name) + " " + t.memo + " " +
                                            (t.place != 0 ? placeWords.at(t.place) : std::string())));
  }
  model = withPlaces;
  const std::u16string expression = u"Name, Notiz, Ort.Ortsname, Ort.Lage";
  auto expectModel = [&](const std::string& when) {
    for (const char* word : {"Hamburg", "Elbe", "Hafen", "Stuttgart", "Weinbergen", "Weinberge", "Brief", "Ort"}) {
      std::string upper = word;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(Find(word), Where([&](const std::string& w) { return w == upper; })) << when << ": " << word;
    }
  };
  int32_t texts = 0, words = 0, links = 0;
  const int32_t result =
      VlnFullTextIndexLinkColumn(*session, textSlot, "Stichworte", texts, words, links, {}, expression);
  ASSERT_GT(result, 0) << session->Services()->GetErrorText();
  size_t pairs = 0;
  for (const auto& w : model) pairs += w.size();
  EXPECT_EQ(links, static_cast<int32_t>(pairs));
  expectModel("the relation column's run");

  const std::string list = FieldList(expression);
  ASSERT_GT(VlnFullTextIndexTable(Tables(), list, {}), 0) << session->Services()->GetErrorText();
  expectModel("a table run");

  // Record by record into emptied tables.
  ASSERT_EQ(session->GetRelation(relSlot)->DeleteAllRecords(), 0);
  ASSERT_EQ(session->GetRelation(wordSlot)->DeleteAllRecords(), 0);
  for (int32_t n = 1; n <= static_cast<int32_t>(model.size()); ++n)
    ASSERT_EQ(VlnFullTextIndexRecord(Tables(), n, list, {}), 0) << n << ": " << session->Services()->GetErrorText();
  expectModel("record runs");
  // The texts' accessor keeps its own record.
  EXPECT_EQ(session->GetRelation(textSlot)->GetRecordCount(), static_cast<int32_t>(model.size()));
}

INSTANTIATE_TEST_SUITE_P(Databases, LinkFulltextLanguageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SingleFile" : "Directory"; });

}  // namespace
