// Column pairing by name and type between two tables, and copying the
// records of one table into another: duplicates of a unique key skipped,
// progress reported, a cancelled copy keeping what it inserted, record ids
// carried over, every lock and suspension given back.
#include <gtest/gtest.h>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"

namespace {

// Works on two open tables, Quelle as source and Ziel as target, whose columns share names but
// partly differ in type, so that pairing, conversion and copying can be checked on one layout.
class CopyTest : public ShopSessionTest {
 protected:
  // The base class has to set up the session before tables can be created in it. A failed ASSERT
  // here keeps the test body from running, so the tests may rely on both slots being valid.
  void SetUp() override {
    ShopSessionTest::SetUp();
    OpenShop();
    ASSERT_EQ(CreateSessionTable(*session, "Quelle",
                                 {{"Id", kTypeRecordId, 1},
                                  {"Name", kTypeString, 20},
                                  {"Menge", kTypeLongInt},
                                  {"Bild", kTypeBlob},
                                  {"Preis", kTypeFloat, 2},
                                  {"Notiz", kTypeMemo},
                                  {"Tag", kTypeString, 10}}),
              0);
    ASSERT_EQ(CreateSessionTable(*session, "Ziel",
                                 {{"Id", kTypeRecordId, 1},
                                  {"Name", kTypeString, 20},
                                  {"Menge", kTypeFloat, 2},
                                  {"Bild", kTypeLongInt},
                                  {"Preis", kTypeLongInt},
                                  {"Notiz", kTypeMemo},
                                  {"Tag", kTypeDate},
                                  {"Extra", kTypeString, 5}}),
              0);
    source = session->OpenTable("Quelle", u"", 15, true, 0, false, false);
    target = session->OpenTable("Ziel", u"", 15, true, 0, false, false);
    ASSERT_GT(source, 0);
    ASSERT_GT(target, 0);
    // The unique index on Name is what makes the target refuse a second record of the same name;
    // without it the duplicates test would insert five records instead of four.
    ASSERT_GE(Rel(target).ParseIndexDefinition("ByName", u"Name", true, 0, nullptr), 0);
  }
  TVlnRelation& Rel(int slot) { return *session->GetRelation(slot); }
  int Col(int slot, const char* name) { return Rel(slot).FindColumnByName(name); }

  // Appends one source record and answers what AppendRecord does, which the callers expect to be
  // above 0. Bild and Tag keep what InitRecord gave them.
  int32_t AddSource(const std::string& name, int32_t menge, double preis, const std::string& notiz) {
    TVlnRelation& r = Rel(source);
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
    r.InitRecord(record.data());
    // The id goes into the buffer before the append; the test that carries ids over depends on the
    // records having different ones.
    r.AssignAutoIncValue(record.data());
    r.PutStringOf(record.data(), Col(source, "Name"), name, false);
    r.PutIntegerOf(record.data(), Col(source, "Menge"), menge, false);
    r.PutFloatOf(record.data(), Col(source, "Preis"), preis, false);
    r.WriteMemoText(record.data(), Col(source, "Notiz"), notiz);
    return r.AppendRecord(record.data(), nullptr);
  }
  // "name/menge/preis/notiz" of every target record.
  std::vector<std::string> Targets(bool withId = false) {
    TVlnRelation& r = Rel(target);
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
    // Reads by record number, from 1 to the count, not through an index, so the rows come in the
    // order they were appended and the expected lists depend on that order.
    for (int32_t n = 1; n <= r.GetRecordCount(); ++n) {
      r.ReadRecord(n, record.data());
      std::string name, menge, preis, notiz, id;
      r.GetFieldAsString(record.data(), Col(target, "Name"), name);
      r.GetFieldAsString(record.data(), Col(target, "Menge"), menge);
      r.GetFieldAsString(record.data(), Col(target, "Preis"), preis);
      r.ReadMemo(record.data(), Col(target, "Notiz"), notiz, 1000, false);
      r.GetFieldAsString(record.data(), Col(target, "Id"), id);
      rows.push_back((withId ? id + ":" : "") + name + "/" + menge + "/" + preis + "/" + notiz);
    }
    return rows;
  }
  // Run after successful, cancelled and failed copies alike, since each of these paths has to
  // bring both lock depths back to 0 and leave the abort flag clear.
  void ExpectEverythingGivenBack() {
    for (int slot : {source, target}) {
      EXPECT_EQ(Rel(slot).GetReadLockDepth(), 0);
      EXPECT_EQ(Rel(slot).GetWriteLockDepth(), 0);
    }
    EXPECT_FALSE(session->AbortFlag.load());
  }

  int source = 0, target = 0;
};

// One table serves as both source and target, so a case is just two column numbers. The link
// column refers to Quelle, which SetUp has already created.
TEST_F(CopyTest, TypesPairByTheirGroups) {
  ASSERT_EQ(CreateSessionTable(*session, "Typen",
                               {{"S", kTypeString, 10},   // 1 text
                                {"M", kTypeMemo},         // 2 text
                                {"I", kTypeLongInt},      // 3 integer-like
                                {"F", kTypeFloat, 2},     // 4 float
                                {"D", kTypeDate},         // 5 date
                                {"T", kTypeTime, 2},      // 6 time
                                {"TS", kTypeDateTime},    // 7 timestamp
                                {"B", kTypeBlob},         // 8 blob
                                {"L", kTypeLink, 0, 0, u"Quelle"},  // 9 link (integer-like)
                                {"E", kTypeBoolean}}),    // 10 integer-like
            0);
  const int t = session->OpenTable("Typen", u"", 15, true, 0, false, false);
  ASSERT_GT(t, 0);
  // Conversions are listed in both directions where both matter. Time and date (5 and 6) each pair
  // with the timestamp (7) but not with each other, and the blob (8) pairs with itself alone.
  struct Case {
    int from, to;
    bool compatible;
  } cases[] = {
      {1, 1, true},  {1, 2, true},  {2, 1, true},  {1, 3, true},  {3, 1, true},  {1, 5, true},  {5, 1, true},
      {1, 7, true},  {1, 9, true},  {4, 3, true},  {3, 4, true},  {7, 6, true},  {7, 5, true},  {6, 7, true},
      {5, 7, true},  {3, 10, true}, {9, 3, true},  {8, 8, true},  {8, 3, false}, {3, 8, false}, {1, 8, false},
      {8, 1, false}, {5, 6, false}, {6, 5, false}, {5, 3, false}, {3, 5, false}, {6, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session->TypesCompatible(t, c.from, t, c.to), c.compatible) << c.from << " -> " << c.to;
  }
  EXPECT_TRUE(session->IsLinkPair(t, t, 1, 9));
  // An integer source is no link pair, although TypesCompatible accepts 3 into 9, because both are
  // integer-like. The helper answers for text sources.
  EXPECT_FALSE(session->IsLinkPair(t, t, 3, 9));
  EXPECT_TRUE(session->IsMemoTextPair(t, t, 1, 2));
  // Memo into string is compatible through the shared text group, but it is no memo-text pair, as
  // that needs a memo as the target.
  EXPECT_FALSE(session->IsMemoTextPair(t, t, 2, 1));
}

TEST_F(CopyTest, ColumnsPairByNameAndType) {
  TVlnColumnPairList pairs;
  session->MatchColumnsByName(source, target, false, pairs);
  // Target order: Name, Menge (integer into float), Preis (float into
  // integer), Notiz, Tag (text into date); Bild (blob against integer) and
  // Extra (no source column) stay out, and so does the record id.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"Name", "Name"}, {"Menge", "Menge"}, {"Preis", "Preis"}, {"Notiz", "Notiz"}, {"Tag", "Tag"}};
  ASSERT_EQ(pairs[0], static_cast<int16_t>(expected.size()));
  // Pair i + 1 has its source column in the first half and its target column kMaxColumnPairs
  // entries further on; both are checked, so a shift in either half shows.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pairs[i + 1], Col(source, expected[i].first)) << i;
    EXPECT_EQ(pairs[kMaxColumnPairs + i + 1], Col(target, expected[i].second)) << i;
  }
  // Id is the target's first column, so its pair takes entry 1, moves the others up by one and
  // makes the count 6 instead of 5.
  session->MatchColumnsByName(source, target, true, pairs);
  EXPECT_EQ(pairs[0], static_cast<int16_t>(expected.size() + 1));
  EXPECT_EQ(pairs[1], Col(source, "Id"));
  EXPECT_EQ(pairs[kMaxColumnPairs + 1], Col(target, "Id"));
}

// The pairs without the date column (its texts are not dates here).
TVlnColumnPairList PairsWithout(const TVlnColumnPairList& all, int targetColumn) {
  // Copies the remaining pairs close together, because CopyRecords reads the entries 1 to count
  // and a gap would count as a pair. Without Tag, five pairs become four and both halves keep
  // their order.
  TVlnColumnPairList pairs{};
  int n = 0;
  for (int i = 1; i <= all[0]; ++i) {
    if (all[static_cast<size_t>(kMaxColumnPairs + i)] == targetColumn) continue;
    ++n;
    pairs[static_cast<size_t>(n)] = all[static_cast<size_t>(i)];
    pairs[static_cast<size_t>(kMaxColumnPairs + n)] = all[static_cast<size_t>(kMaxColumnPairs + i)];
  }
  pairs[0] = static_cast<int16_t>(n);
  return pairs;
}

TEST_F(CopyTest, DuplicatesAreSkippedAndProgressIsReported) {
  // The values are chosen to show conversion: Menge goes from integer to float and Preis from
  // float to integer.
  for (const char* name : {"A", "B", "C", "D", "E"}) ASSERT_GT(AddSource(name, 3, 2.75, std::string("Notiz ") + name), 0);
  // B is in the target already: its unique name makes the copy skip it.
  std::vector<uint8_t> existing(static_cast<size_t>(Rel(target).GetRecordSize()));
  Rel(target).InitRecord(existing.data());
  Rel(target).PutStringOf(existing.data(), Col(target, "Name"), "B", false);
  // The first record appended gets number 1, so B stands ahead of the copied records in the
  // expected rows.
  ASSERT_EQ(Rel(target).AppendRecord(existing.data(), nullptr), 1);
  TVlnColumnPairList all;
  session->MatchColumnsByName(source, target, false, all);
  const TVlnColumnPairList pairs = PairsWithout(all, Col(target, "Tag"));
  std::vector<std::pair<int32_t, int32_t>> calls;
  const int32_t inserted = session->CopyRecords(source, target, [&](int32_t done, int32_t total) {
    calls.emplace_back(done, total);
    return 0;
  }, u"", pairs);
  // Five source records less the refused B. The duplicate is not an error, so the answer stays a
  // plain count.
  EXPECT_EQ(inserted, 4) << Services()->GetErrorText();
  // B keeps its own empty values, which shows that the skipped record did not overwrite it. In the
  // copied rows 3 became 3.00, and 2.75 was rounded to 3.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"B/0.00/0/", "A/3.00/3/Notiz A", "C/3.00/3/Notiz C",
                                                 "D/3.00/3/Notiz D", "E/3.00/3/Notiz E"}));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), std::make_pair(0, 5));
  // The first number counts records visited, not inserted, so it reaches 5 although four went in.
  EXPECT_EQ(calls.back(), std::make_pair(5, 5));
  EXPECT_EQ(calls.size(), 6u) << "the start, every record (step 1 below 200 records) but the last, the end";
  ExpectEverythingGivenBack();
}

TEST_F(CopyTest, ACancelledCopyReturnsZeroAndKeepsWhatItInserted) {
  for (const char* name : {"A", "B", "C"}) ASSERT_GT(AddSource(name, 1, 1.0, ""), 0);
  TVlnColumnPairList all;
  session->MatchColumnsByName(source, target, false, all);
  const TVlnColumnPairList pairs = PairsWithout(all, Col(target, "Tag"));
  int asked = 0;
  // The answer to the opening call is ignored, so the callback says stop from the first record on:
  // A is inserted, the call with done at 1 answers 1, and the copy ends.
  EXPECT_EQ(session->CopyRecords(source, target, [&](int32_t done, int32_t) {
    ++asked;
    return done > 0 ? 1 : 0;
  }, u"", pairs), 0);
  // A cancelled copy makes no closing call, otherwise this would be 3.
  EXPECT_EQ(asked, 2) << "the start and the first step";
  // A stays in the target even though the copy answered 0.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"A/1.00/1/"}));
  ExpectEverythingGivenBack();
}

TEST_F(CopyTest, RecordIdsAreCarriedOverWhenPaired) {
  for (const char* name : {"A", "B", "C"}) ASSERT_GT(AddSource(name, 1, 1.0, ""), 0);
  // The second source record goes, so the ids copied have a gap.
  std::vector<uint8_t> record(static_cast<size_t>(Rel(source).GetRecordSize()));
  // The record is read first because DeleteRecord is given its contents along with its number.
  ASSERT_EQ(Rel(source).ReadRecord(2, record.data()), 0);
  ASSERT_EQ(Rel(source).DeleteRecord(record.data(), 2), 0);
  std::vector<std::string> ids;
  // After the deletion the records left are read as numbers 1 and 2. Their ids are taken from the
  // table rather than assumed, so the test does not depend on how ids are given out.
  for (int32_t n = 1; n <= 2; ++n) {
    ASSERT_EQ(Rel(source).ReadRecord(n, record.data()), 0);
    std::string id;
    Rel(source).GetFieldAsString(record.data(), Col(source, "Id"), id);
    ids.push_back(id);
  }
  ASSERT_NE(ids[0], ids[1]);
  TVlnColumnPairList all;
  // Passing true pairs the Id columns, and it is this pair in the list that makes CopyRecords
  // carry the ids over.
  session->MatchColumnsByName(source, target, true, all);
  const TVlnColumnPairList pairs = PairsWithout(all, Col(target, "Tag"));
  EXPECT_EQ(session->CopyRecords(source, target, nullptr, u"", pairs), 2);
  // The target holds the source's own ids, gap included, instead of a fresh run of numbers.
  EXPECT_EQ(Targets(true), (std::vector<std::string>{ids[0] + ":A/1.00/1/", ids[1] + ":C/1.00/1/"}));
  // A counter behind the source's could later give a new target record an id that was copied.
  EXPECT_GE(Rel(target).GetNextAutoIncValue(), Rel(source).GetNextAutoIncValue());
  ExpectEverythingGivenBack();
}

// The condition fails after both locks are taken and before the first record is read, so this
// covers giving everything back when the copy loop is not entered.
TEST_F(CopyTest, AFailureEndsTheCopyWithItsError) {
  ASSERT_GT(AddSource("A", 1, 1.0, ""), 0);
  TVlnColumnPairList pairs;
  // Tag may stay in the pairs here, since no record gets as far as being converted.
  session->MatchColumnsByName(source, target, false, pairs);
  // Without the language no condition can be evaluated.
  const int32_t status = session->CopyRecords(source, target, nullptr, u"Menge > 0", pairs);
  EXPECT_LT(status, 0);
  EXPECT_EQ(Targets(), std::vector<std::string>{});
  ExpectEverythingGivenBack();
}

}  // namespace
