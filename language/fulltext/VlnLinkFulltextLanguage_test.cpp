// Link-table full-text indexing with the language started: the session's
// coder compiles the field expression of a relation column's indexing, and
// the search over the relation table is compared with a plain model of the
// same texts, on a directory database and on a single-file database.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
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
    Make("Texte", {{"Id", kTypeRecordId, 1, u""},
                   {"Name", kTypeString, 60, u""},
                   {"Notiz", kTypeMemo, 0, u""},
                   {"Stichworte", kTypeRelation, 0, u"Stichworte"}});
    Make("Stichworte.rel", {{"O-Texte", kTypeLink, 0, u"Texte"}, {"R-Worte", kTypeLink, 0, u"Worte"}});
    wordSlot = session->OpenTable("Worte", u"", 15, false, 0, false, false);
    textSlot = session->OpenTable("Texte", u"", 15, true, 0, false, false);
    ASSERT_GT(wordSlot, 0);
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
  void Add(const std::string& name, const std::string& memo) {
    TVlnRelation* texts = session->GetRelation(textSlot);
    std::vector<uint8_t> record(static_cast<size_t>(texts->GetRecordSize()));
    texts->InitRecord(record.data());
    texts->PutStringOf(record.data(), 2, hvUtf8ToAnsi(name), false);
    ASSERT_EQ(texts->WriteMemoText(record.data(), 3, hvUtf8ToAnsi(memo)), 0);
    ASSERT_GT(texts->AppendRecord(record.data(), nullptr), 0);
    model.push_back(FulltextModelWords(name + " " + memo));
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
  int number = 0, wordSlot = 0, textSlot = 0, relSlot = 0;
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

  // By number, and a field expression the coder refuses: nothing happens.
  EXPECT_EQ(VlnFullTextIndexLinkColumn(*session, textSlot, "4", texts, words, links, {}, u"Name, Notiz"), result);
  EXPECT_EQ(VlnFullTextIndexLinkColumn(*session, textSlot, "Stichworte", texts, words, links, {}, u"Gibtsnicht"), 0);
  EXPECT_EQ(session->GetRelation(relSlot)->GetRecordCount(), result);
  EXPECT_EQ(VlnFullTextIndexLinkColumn(*session, textSlot, "Name", texts, words, links, {}, u"Name"), -162);
}

INSTANTIATE_TEST_SUITE_P(Databases, LinkFulltextLanguageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SingleFile" : "Directory"; });

}  // namespace
