// Link-table full-text indexing when a step fails: a write failing from
// each write of a run on (in a directory and in a single-file database), a
// malformed field list.  Each call answers the engine error that the
// session names; until a run succeeds no search finds a text for a word it
// does not hold, and once the disk is back a rebuild gives the plain
// model's results.
#include "engine/relations/fulltext/VlnLinkFulltext.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <functional>

#include "engine/relations/testsupport/LinkFulltextTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"

namespace {

// Single words and wildcards over the fixture's texts and the ones added here.
const char* const kQueries[] = {"Haus", "Hof",  "Garten", "Hafen", "See", "Grüße", "Köln",
                                "ohne", "Apfel", "Birne", "Ha*",   "*en"};

// A word of letters only (digits end a word) that no other text holds.
std::string NewWord(int64_t n) {
  std::string word = "Neuwort";
  for (int64_t i = n; i >= 0; i = i / 26 - 1) word += static_cast<char>('a' + i % 26);
  return word;
}

class LinkFulltextFailureTest : public LinkFulltextTableTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool SingleFile() const override { return GetParam(); }
  void SetUp() override {
    LinkFulltextTableTest::SetUp();
    // Its flushes would land among the counted writes and take the
    // injected failures of the calls under test.
    StopIdleWork(*session);
    AddTexts();
  }
  std::set<int32_t> Model(const std::string& pattern) { return FulltextModel::Evaluate(model, {{false, {pattern}}}); }
  // A search may miss texts after a failed call, but never finds one that
  // does not hold the word.
  void ExpectNoWrongText(const std::string& when) {
    for (const char* query : kQueries) {
      int32_t status = 0;
      const std::set<int32_t> found = Search(query, &status);
      EXPECT_GE(status, 0) << when << ": " << query << " " << Services()->GetErrorText();
      const std::set<int32_t> held = Model(query);
      for (int32_t text : found) EXPECT_TRUE(held.count(text)) << when << ": " << query << " finds text " << text;
    }
  }
  void ExpectModelResults(const std::string& when) {
    for (const char* query : kQueries) EXPECT_EQ(Search(query), Model(query)) << when << ": " << query;
  }
  // The disk is back: the tables' failed flushes are repeated (until then
  // they take no write lock), then a whole run over the name and the memo.
  void RebuildAndCompare(const std::string& when) {
    for (TVlnTable* table : {&Words(), Table(relSlot), &Texts()})
      EXPECT_EQ(table->Flush(), 0) << when << ": " << Services()->GetErrorText();
    EXPECT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0) << when << ": " << Services()->GetErrorText();
    ExpectModelResults(when + ", rebuilt");
  }
  // The call's status with every write from the n-th on failing (n = 0
  // none); the writes it asked for in writes, whether one failed in failed.
  template <typename Call>
  int32_t WithWritesFailingFrom(int64_t n, Call call, int64_t& writes, bool& failed) {
    FileFaultInjector fault({ThvFileChange::Write}, "", n, EIO, FileFaultInjector::kFromThenOn);
    const int32_t status = call();
    writes = fault.Seen();
    failed = fault.Fired();
    return status;
  }
  // A failing status as the session records it: the engine error's number
  // with its German message.
  void ExpectReported(int32_t status, const std::string& when) {
    EXPECT_LT(status, 0) << when << ": the failed writes went unreported";
    EXPECT_EQ(Services()->ErrorNumber(), status) << when;
    EXPECT_FALSE(Services()->GetErrorText().empty()) << when;
  }
};

// A run over the memo alone after one over the name and the memo: its
// pairs carry other word ids than the word table it replaces (the memo's
// words are the texts' words too, so the model of the whole texts holds
// every text it may find).  From every write of the run on the disk fails;
// the run says so, and the relation table it leaves answers no word with
// another word's texts.  In each mode of writing: records, the old words
// loaded first, pairs (and words) as index entries alone.
TEST_P(LinkFulltextFailureTest, AWriteFailingFromEachWriteOnFailsTheTableRun) {
  Add("Apfel und Birne", "im Garten");
  struct Mode {
    const char* name;
    uint16_t flags;
    bool wholeWordIndex;  // words too as entries of the word index alone
  };
  const Mode modes[] = {
      {"plain", 0, false},
      {"the old words loaded", kLinkFtLoadWords, false},
      {"index-only pairs", kLinkFtIndexOnly, false},
      {"index-only pairs and words", kLinkFtIndexOnly, true},
  };
  for (const Mode& mode : modes) {
    if (mode.wholeWordIndex) {
      ASSERT_EQ(Words().DeleteIndex(kLinkFtWordIndexSlot), 0) << Services()->GetErrorText();
      ASSERT_EQ(Words().CreateIndex("WortId", u"Wort, Id", nullptr, 0, false), kLinkFtWordIndexSlot);
    }
    TLinkFtOptions options;
    options.flags = mode.flags;
    auto run = [&] { return VlnFullTextIndexTable(Tables(), FieldList({3}), options); };
    int64_t writes = 0;
    bool failed = false;
    RebuildAndCompare(mode.name);
    ASSERT_GE(WithWritesFailingFrom(0, run, writes, failed), 0) << mode.name << ": " << Services()->GetErrorText();
    ASSERT_GT(writes, 0) << mode.name;
    ExpectNoWrongText(std::string(mode.name) + " without failures");
    int reported = 0;
    for (int64_t n = 1; n <= writes; ++n) {
      const std::string when = std::string(mode.name) + ", write " + std::to_string(n) + " of " +
                               std::to_string(writes) + " failing from then on";
      RebuildAndCompare(when + ", before");
      Services()->ClearError();
      int64_t seen = 0;
      const int32_t status = WithWritesFailingFrom(n, run, seen, failed);
      if (failed) {
        ExpectReported(status, when);
        ++reported;
      }
      ExpectNoWrongText(when);
      // Before the failed flushes are repeated a table may refuse its write
      // lock: the run answers that refusal's own error, not another's.
      const int32_t again = run();
      if (again < 0) {
        EXPECT_EQ(Services()->ErrorNumber(), again) << when << ", run again";
      }
      if (HasFailure()) return;
    }
    RebuildAndCompare(std::string(mode.name) + " after the last failure");
    EXPECT_GT(reported, 0) << mode.name << ": no write of the run failed";
    std::printf("[ faults   ] %s: %lld writes, %d runs failing\n", mode.name, static_cast<long long>(writes), reported);
  }
}

// One record's links, with its new word and its known ones, from every
// write on failing; with a word table of plain words and with one that
// counts them (a known word's count is changed in place).
TEST_P(LinkFulltextFailureTest, AWriteFailingFromEachWriteOnFailsTheRecordRun) {
  ASSERT_EQ(CreateSessionTable(*session, "Zaehler",
                               {{"Wort", kTypeString, 40}, {"Anzahl", kTypeSmallInt, 2}, {"Id", kTypeRecordId, 1}}),
            0);
  const int counting = session->OpenTable("Zaehler", u"", 15, false, 0, false, false);
  ASSERT_GT(counting, 0) << Services()->GetErrorText();
  for (const int slot : {wordSlot, counting}) {
    wordSlot = slot;
    const std::string table = Words().Name();
    ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0) << table << ": " << Services()->GetErrorText();
    int64_t writes = 0;
    bool failed = false;
    int reported = 0;
    for (int64_t n = 0; n == 0 || n <= writes; ++n) {
      const std::string word = NewWord(n) + (slot == counting ? "z" : "");
      const std::string when =
          table + ", write " + std::to_string(n) + " of " + std::to_string(writes) + " failing from then on";
      const int32_t text = Add(word + " am See", "Haus");
      ASSERT_GT(text, 0);
      Services()->ClearError();
      int64_t seen = 0;
      auto call = [&] { return VlnFullTextIndexRecord(Tables(), text, FieldList(), {}); };
      const int32_t status = WithWritesFailingFrom(n, call, seen, failed);
      if (n == 0) {
        ASSERT_EQ(status, 0) << table << ": " << Services()->GetErrorText();
        writes = seen;
        ASSERT_GT(writes, 0) << table;
        EXPECT_EQ(Search(word), std::set<int32_t>{text}) << table;
      } else if (failed) {
        ExpectReported(status, when);
        ++reported;
      }
      ExpectNoWrongText(when);
      const std::set<int32_t> found = Search(word);
      EXPECT_TRUE(found.empty() || found == std::set<int32_t>{text}) << when;
      RebuildAndCompare(when);
      EXPECT_EQ(Search(word), std::set<int32_t>{text}) << when << ", rebuilt";
      if (HasFailure()) return;
    }
    EXPECT_GT(reported, 0) << table << ": no write of the call failed";
    std::printf("[ faults   ] %s: %lld writes, %d calls failing\n", table.c_str(), static_cast<long long>(writes), reported);
  }
}

// A text whose memo cannot be read (its reference leads past the memo
// file's blocks) fails a table run and a record run with the read's error,
// recorded in the session, and every lock is given back: scanned as empty
// text, its words would be missing from the index of a run reported as
// done.
TEST_P(LinkFulltextFailureTest, AMemoThatCannotBeReadFailsTheRun) {
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0) << Services()->GetErrorText();
  std::vector<uint8_t> record(static_cast<size_t>(Texts().GetRecordSize()), 0);
  Texts().InitRecord(record.data());
  Texts().PutStringOf(record.data(), 2, "Verloren", false);
  Texts().PutBlockRef(record.data(), 3, 1 << 20);
  const int32_t n = Texts().AppendRecord(record.data(), nullptr);
  ASSERT_GT(n, 0) << Services()->GetErrorText();
  std::string memo;
  const int16_t unreadable = Texts().ReadMemo(record.data(), 3, memo, -1, false);
  ASSERT_LT(unreadable, 0) << "the memo reads";
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const Case cases[] = {
      {"the table run", [&] { return VlnFullTextIndexTable(Tables(), FieldList(), {}); }},
      {"the table run over the memo alone", [&] { return VlnFullTextIndexTable(Tables(), FieldList({3}), {}); }},
      {"the record run", [&] { return VlnFullTextIndexRecord(Tables(), n, FieldList(), {}); }},
  };
  for (const Case& c : cases) {
    Services()->ClearError();
    const int32_t status = c.call();
    EXPECT_EQ(status, unreadable) << c.name;
    EXPECT_EQ(Services()->ErrorNumber(), unreadable) << c.name;
    EXPECT_EQ(Words().GetWriteLockDepth(), 0) << c.name;
    EXPECT_EQ(Table(relSlot)->GetWriteLockDepth(), 0) << c.name;
    EXPECT_EQ(Texts().GetReadLockDepth(), 0) << c.name;
  }
  // The name alone is read: the run succeeds and finds the text by it.
  EXPECT_GT(VlnFullTextIndexTable(Tables(), FieldList({2}), {}), 0) << Services()->GetErrorText();
  EXPECT_EQ(Search("Verloren"), std::set<int32_t>{n});
}

// A malformed field list is refused before anything is written: the
// tables keep the last run's words and pairs.
TEST_P(LinkFulltextFailureTest, AMalformedFieldListIsRefusedAndWritesNothing) {
  ASSERT_GT(VlnFullTextIndexTable(Tables(), FieldList(), {}), 0) << Services()->GetErrorText();
  const int32_t pairs = Table(relSlot)->GetRecordCount();
  const int32_t words = Words().GetRecordCount();
  const std::string good = FieldList();
  auto withByte = [&](size_t pos, char value) {
    std::string list = good;
    list[pos] = value;
    return list;
  };
  struct Case {
    const char* name;
    std::string list;
    int error;
  };
  const Case cases[] = {
      {"a member path", withByte(1, static_cast<char>(kFieldEntryMemberPath)), vleNotSupported},
      {"an entry of another kind", withByte(6, 7), vleSyntaxError},
      {"a separator other than a comma", withByte(5, ';'), vleSyntaxError},
      {"an entry cut short", good.substr(0, 8).replace(0, 1, 1, '\x07'), vleSyntaxError},
      {"column 0", withByte(3, 0), vleNotAField},
      {"a column past the table's", withByte(8, 9), vleNotAField},
      {"a column number's high byte", withByte(9, 1), vleNotAField},
  };
  for (const Case& c : cases) {
    Services()->ClearError();
    EXPECT_EQ(VlnFullTextIndexTable(Tables(), c.list, {}), -c.error) << c.name;
    EXPECT_EQ(Services()->ErrorNumber(), -c.error) << c.name;
    Services()->ClearError();
    EXPECT_EQ(VlnFullTextIndexRecord(Tables(), 1, c.list, {}), -c.error) << c.name;
    EXPECT_EQ(Services()->ErrorNumber(), -c.error) << c.name;
    EXPECT_EQ(Table(relSlot)->GetRecordCount(), pairs) << c.name;
    EXPECT_EQ(Words().GetRecordCount(), words) << c.name;
    EXPECT_EQ(Words().GetWriteLockDepth(), 0) << c.name;
    EXPECT_EQ(Table(relSlot)->GetWriteLockDepth(), 0) << c.name;
    EXPECT_EQ(Texts().GetReadLockDepth(), 0) << c.name;
    ExpectModelResults(c.name);
  }
  EXPECT_THAT(Services()->GetErrorText(), ::testing::HasSubstr("ist kein Datenfeld"));
  // An empty list names no column: nothing to scan, no error.
  EXPECT_EQ(VlnFullTextIndexRecord(Tables(), 1, std::string(1, '\0'), {}), 0);
  EXPECT_EQ(Table(relSlot)->GetRecordCount(), pairs);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkFulltextFailureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SingleFile" : "Directory";
                         });

}  // namespace
