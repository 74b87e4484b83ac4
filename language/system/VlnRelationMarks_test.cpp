// MarkRel over a real relation table between customers and places: marks
// added, intersected and removed on the linked table, from either side,
// with flag masks, and the refusals.
#include "language/system/VlnRelationMarks.h"

#include <gtest/gtest.h>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnBookmarks.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// Builds two tables and a relation table between them for each test, then runs MarkRel as program
// text through a language session. SetUp stores the record ids that Append returns, because the
// link columns hold ids and not record numbers. The tests set marks directly on a table's bookmark
// list, make the call, and compare the returned count and the marks left. Both tables stand on
// record 1, which decides the links that are followed.
class RelationMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    customers = db.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Name", kTypeString, 20}});
    places = db.MakeTable("Orte", {{"Id", kTypeRecordId}, {"Name", kTypeString, 20}});
    ASSERT_GT(customers, 0);
    ASSERT_GT(places, 0);
    for (int i = 0; i < 2; ++i) customerIds.push_back(Append(customers, {}));
    for (int i = 0; i < 4; ++i) placeIds.push_back(Append(places, {}));
    links = db.MakeTable("Orte.rel", {{"O-Kunden", kTypeLink, 0, 0, u"Kunden"},
                                      {"R-Orte", kTypeLink, 0, 0, u"Orte"},
                                      {"Art", kTypeSmallInt}});
    ASSERT_GT(links, 0);
    // Customer 1 lives at places 4, 2 and 3 (in that order of entry), with
    // flags 2, 1, 1; customer 2 at place 1.
    const int64_t entries[][3] = {{0, 3, 2}, {0, 1, 1}, {1, 0, 1}, {0, 2, 1}};
    for (const auto& e : entries) Append(links, {customerIds[e[0]], placeIds[e[1]], e[2]});
    // MarkRel starts from the current record, so both sides need a position for the tests in
    // either direction.
    ASSERT_EQ(db.Accessor(customers).GoToRecord(1), 0);
    ASSERT_EQ(db.Accessor(places).GoToRecord(1), 0);
  }
  // Appends a record with the values in columns 1, 2, ...; the record id
  // when column 1 is one.
  int64_t Append(int slot, std::vector<int64_t> values) {
    TVlnAccessor& a = db.Accessor(slot);
    EXPECT_EQ(a.Append(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      TVlnVariant v;
      VlnVarSetInt64(v, false, values[i]);
      EXPECT_GE(a.SetFieldValue(static_cast<int>(i + 1), v), 0);
    }
    EXPECT_GE(a.Post(), 0);
    // The id is read after Post from column 1. For the relation table that column is a link, and
    // its callers ignore the value.
    TVlnVariant id;
    a.GetFieldData(1, id);
    return id.Num;
  }
  std::vector<int32_t> Marks(int slot) {
    std::vector<int32_t> out;
    TVlnBookmarkList& marks = db.Accessor(slot).GetBookmarkList();
    // Keeps the list's own order instead of sorting, so the expectations also check the order in
    // which marks were added.
    for (int32_t i = marks.FirstUsed(); i >= 0; i = marks.NextUsed(i)) out.push_back(marks.GetItem(i));
    return out;
  }
  void SetMarks(int slot, std::vector<int32_t> numbers) {
    TVlnBookmarkList& marks = db.Accessor(slot).GetBookmarkList();
    marks.Clear();
    for (int32_t n : numbers) marks.Add(n);
  }
  LanguageOutcome MarkRel(const std::string& arguments, bool executing = true) {
    return db.Run(customers, hvAnsiToWide("MarkRel(" + arguments + ")"), 3, executing);
  }
  std::string Args(int table, const std::string& rest = "") {
    return std::to_string(table) + ", " + std::to_string(links) + rest;
  }

  LanguageSession db{false};
  int customers = 0, places = 0, links = 0;
  std::vector<int64_t> customerIds, placeIds;
};

TEST_F(RelationMarksTest, ModesAddIntersectAndRemove) {
  // Customer 1 is linked to places 2, 3 and 4. Starting from marks 3 and 1, adding appends 2 and
  // 4, so the result is 2 and the list reads 3, 1, 2, 4. Removing answers 0 whatever it takes
  // away.
  const struct {
    const char* name;
    std::string rest;
    std::vector<int32_t> before;
    int64_t result;
    std::vector<int32_t> after;
  } cases[] = {
      {"add, in record order", "", {}, 3, {2, 3, 4}},
      {"add only what is not marked", ", 0, 0", {3, 1}, 2, {3, 1, 2, 4}},
      {"intersect", ", 0, 1", {1, 2, 3}, 2, {2, 3}},
      {"intersect with nothing marked", ", 0, 1", {}, 0, {}},
      {"remove", ", 0, 2", {1, 2, 3}, 0, {1}},
      {"flag mask 2", ", 2", {}, 1, {4}},
      {"flag mask 1", ", 1", {}, 2, {2, 3}},
      {"flag mask sharing no bit", ", 4", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The marks outlive a call, so each case sets its own starting list.
    SetMarks(places, c.before);
    const LanguageOutcome o = MarkRel(Args(customers, c.rest));
    EXPECT_EQ(o.error, 0) << hvWideToUtf8(o.errorText);
    EXPECT_EQ(o.value.Num, c.result);
    EXPECT_EQ(Marks(places), c.after);
    EXPECT_EQ(Marks(customers), std::vector<int32_t>{}) << "the table's own marks stay";
  }
}

TEST_F(RelationMarksTest, FromTheOtherSideAndOnlyWhenExecuting) {
  // Here the table is named by the second link column, so the entries are matched on that column
  // and customers receive the mark.
  const LanguageOutcome fromPlace = MarkRel(Args(places));
  EXPECT_EQ(fromPlace.value.Num, 1);
  EXPECT_EQ(Marks(customers), std::vector<int32_t>{2}) << "place 1 belongs to customer 2";
  SetMarks(customers, {});
  // The first call marked customers only, so any mark on places would come from this check.
  const LanguageOutcome checked = MarkRel(Args(customers), false);
  EXPECT_EQ(checked.error, 0);
  EXPECT_EQ(checked.value.Num, 0);
  EXPECT_EQ(Marks(places), std::vector<int32_t>{}) << "a check marks nothing";
  EXPECT_EQ(db.Accessor(links).GetRelation()->GetRecordCount(), 4);
}

TEST_F(RelationMarksTest, SlotsThatAreNoRelationTableAreRefused) {
  const std::string c = std::to_string(customers), p = std::to_string(places);
  // In turn: an ordinary table in place of the relation table, a slot without an open table as
  // second and as first argument, and slot 0, which lies below the lowest valid one.
  const std::string cases[] = {c + ", " + p, c + ", 250", "250, " + std::to_string(links), "0, " + std::to_string(links)};
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(MarkRel(arguments).error, 58);
  }
}

}  // namespace
