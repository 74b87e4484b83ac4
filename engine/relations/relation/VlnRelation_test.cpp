/*
 * Exercises the relation base class through a fake whose columns, open result and close result the
 * tests set, and then the record bitmaps of full-text results. A fixture builds a fresh, unopened
 * relation for each of its tests, so a test that looks at columns has to call Open first. Open
 * runs the column makers, numbers the columns from 1 and derives the names; closing takes the
 * columns away again. Settings such as exact column names, the solver and the last error live in
 * the shared services object, so a change there stays in force for the rest of the test. The
 * full-text tests need no relation and work on small results with a fixed record capacity.
 */
#include "engine/relations/relation/VlnRelation.h"

#include <gtest/gtest.h>

#include "engine/relations/testsupport/FakeCalculations.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/relations/testsupport/RecordingListener.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/VlnErrors.h"

namespace {

// A solver that converts exactly the pairs it is told.
class PairSolver : public StubSolver {
 public:
  std::vector<std::pair<int, int>> allowed;  // (target, source)
  // The strict argument of the latest CanConvert call, kept so that a test can see which value the
  // relation passed on.
  bool lastStrict = false;

  // The direction of a pair counts: allowing (real, integer) does not allow (integer, real). The
  // strict argument is recorded but has no influence on the answer.
  bool CanConvert(int target, int source, bool strict) override {
    lastStrict = strict;
    for (auto& p : allowed) {
      if (p.first == target && p.second == source) return true;
    }
    return false;
  }
  // Conditions play no part in these tests, so both overrides answer false and leave their output
  // arguments untouched.
  bool EvaluateCondition(int32_t, TVlnCode&, uint16_t&, int&, uint8_t) override { return false; }
  bool EvaluateConditionIn(int32_t, TVlnCode&, uint16_t&, int&, TVlnDbContext*, uint8_t) override { return false; }
};

// The columns are given as makers rather than as finished objects: Open creates them anew, and the
// list can be copied to a second relation, which a list of unique_ptr columns could not.
class RelationTest : public ::testing::Test {
 protected:
  RelationTest() {
    // The order fixes the column numbers used below: Nr 1, Name 2, "3" 3, Ort 4, the street 5,
    // Tags 6, "3a" 7. A test that needs more columns appends them, so these numbers hold. The
    // street's literal is split after \xDF because the following e would otherwise be read as a
    // further hex digit.
    relation.columnMakers = {
        [] { return VlnCreateColumnDef(kTypeRecordId, "Nr", 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 20); },
        [] { return std::make_unique<TVlnStringColumnDef>("3", kTypeString, 0, 5); },
        [] { return std::make_unique<TVlnAdlColumnDef>("Ort", kTypeLink, 0, "dir/Orte.DAT"); },
        [] { return std::make_unique<TVlnStringColumnDef>("Stra\xDF" "e", kTypeString, kFlagNullByte, 30); },
        [] { return std::make_unique<TVlnAdlColumnDef>("Tags", kTypeRelation, 0, "Tags.dat"); },
        [] { return std::make_unique<TVlnStringColumnDef>("3a", kTypeString, 0, 5); },
    };
  }

  // Declared before the relation, which keeps its address: members are destroyed in reverse order,
  // so the services outlive the relation.
  TVlnServices services{2};
  // The mixed-case extension makes Open prove that ".Dat" is dropped whatever its case.
  FakeRelation relation{&services, "data/Kunden.Dat"};
};

TEST_F(RelationTest, OpenNamesTheRelationAndItsLinksAfterTheirFiles) {
  // The file is known from the constructor, yet the name stays empty until Open succeeds.
  EXPECT_TRUE(relation.Name().empty());
  EXPECT_EQ(relation.GetLastIndexNo(), -1);
  EXPECT_EQ(relation.ColumnCount(), 0);
  ASSERT_EQ(relation.Open(0), 0);
  EXPECT_EQ(relation.Name(), "Kunden");
  // Link columns are made with a file path; after Open "dir/Orte.DAT" has lost its directory and
  // extension.
  EXPECT_EQ(dynamic_cast<TVlnAdlColumnDef*>(relation.ColumnDef(4))->LinkedTableName, "Orte");
  EXPECT_EQ(dynamic_cast<TVlnAdlColumnDef*>(relation.ColumnDef(6))->LinkedTableName, "Tags");
  EXPECT_EQ(relation.ColumnCount(), 7);
  // Column 2 starts right after the four bytes of the record id in column 1. Its size is 21 for a
  // declared length of 20.
  EXPECT_EQ(relation.ColumnOffset(2), 4);
  EXPECT_EQ(relation.ColumnSize(2), 21);
  // Nullability follows kFlagNullByte, which column 5 is made with and column 2 is not.
  EXPECT_TRUE(relation.IsColumnNullable(5));
  EXPECT_FALSE(relation.IsColumnNullable(2));
  EXPECT_EQ(relation.GetIdColumn(), 1);
  EXPECT_TRUE(relation.HasIdColumn());

  // Closing clears the columns and frees the record buffer.
  EXPECT_EQ(relation.CloseAndRelease(), 0);
  EXPECT_EQ(relation.ColumnCount(), 0);
  EXPECT_TRUE(relation.RecordBuffer().empty());
}

TEST_F(RelationTest, AFailedOpenReleasesEverythingAndKeepsTheName) {
  relation.openResult = -1;
  EXPECT_EQ(relation.Open(0), -1);
  // A failed open still runs the implementation's close once, so that whatever it had set up
  // halfway can be given back.
  EXPECT_EQ(relation.doCloseCalls, 1);
  EXPECT_EQ(relation.ColumnCount(), 0);
  EXPECT_TRUE(relation.RecordBuffer().empty());
  EXPECT_TRUE(relation.Name().empty());

  // An engine exception from the implementation is recorded and returned.
  FakeRelation throwing(&services);
  throwing.columnMakers = relation.columnMakers;
  throwing.throwOnOpen = true;
  // The exception does not leave Open: its number comes back as the result and is also found in
  // the services, as the next line checks.
  EXPECT_EQ(throwing.Open(0), -88);
  EXPECT_EQ(services.ErrorNumber(), -88);
  EXPECT_EQ(throwing.ColumnCount(), 0);
  EXPECT_TRUE(throwing.Name().empty());
}

TEST_F(RelationTest, CloseKeepsEverythingWhenTheImplementationRefuses) {
  ASSERT_EQ(relation.Open(0), 0);
  // Set after the successful open, so that it is the close that fails. Columns and buffer may be
  // dropped only once the implementation has agreed to close.
  relation.closeResult = -10;
  EXPECT_EQ(relation.CloseAndRelease(), -10);
  EXPECT_EQ(relation.ColumnCount(), 7);
  EXPECT_FALSE(relation.RecordBuffer().empty());
}

TEST_F(RelationTest, FindingColumnsByName) {
  ASSERT_EQ(relation.Open(0), 0);
  // Case is ignored by default. A result of 0 means not found, which is unambiguous because
  // columns count from 1.
  EXPECT_EQ(relation.FindColumn("name"), 2);
  EXPECT_EQ(relation.FindColumn("NAME"), 2);
  EXPECT_EQ(relation.FindColumn("strasse"), 5) << "the collation's sharp s";
  EXPECT_EQ(relation.FindColumn("Nam"), 0);
  EXPECT_EQ(relation.FindColumn(""), 0);
  // From here on case counts, and the setting also holds for the table below. That is why "Na"
  // finds column 2 as an abbreviation there while "na" finds nothing.
  services.SetExactColumnNames(1);
  EXPECT_EQ(relation.FindColumn("name"), 0);
  EXPECT_EQ(relation.FindColumn("Name"), 2);

  // One text to resolve, whether abbreviated names are accepted, and the column number expected.
  struct Case {
    std::string text;
    bool abbreviations;
    int column;
  };
  // A name is tried before a number: "3a" is column 7 by its name, while "7" matches no name and
  // is taken as a number. Numbers are not checked against the column count, so "99" comes back as
  // 99. "12345678901" does not fit 32 bits and gives 0.
  const Case cases[] = {
      {"3", false, 3},  {"3a", false, 7}, {"7", false, 7},   {"99", false, 99}, {"0", false, 0},
      {"", false, 0},   {"Na", false, 0}, {"Na", true, 2},   {"na", true, 0},   {"Stra", true, 5},
      {"12345678901", false, 0},
  };
  // The fallback is set anew for each row, so the rows do not depend on their order. Both ways of
  // resolving a text have to agree.
  for (const Case& c : cases) {
    services.SetColumnNameFallback(c.abbreviations ? 1 : 0);
    EXPECT_EQ(relation.ResolveColumn(c.text), c.column) << c.text;
    EXPECT_EQ(relation.ColumnNoFromSpec(c.text), c.column) << c.text;
  }
  // Column numbers outside the list give nothing.
  EXPECT_EQ(relation.ColumnDef(0), nullptr);
  // With seven columns, 8 is the first number past the end.
  EXPECT_EQ(relation.ColumnDef(8), nullptr);
  EXPECT_EQ(relation.ColumnName(99), "");
  EXPECT_EQ(relation.ColumnType(-3), -1);
  // Starts filled so that the check shows the old text being replaced, not appended to.
  std::string name = "x";
  relation.GetColumnName(2, name);
  EXPECT_EQ(name, "Name");
}

TEST_F(RelationTest, CalculationKindsAreCollected) {
  // Columns 8 and 9 both carry a calculation, the first with kFlagCalculated and the second
  // without. They are added before Open because the makers run there.
  relation.columnMakers.push_back([] {
    auto d = VlnCreateColumnDef(kTypeLongInt, "Summe", kFlagCalculated);
    d->SetCalculation(std::make_unique<FakeCalculation>(nullptr, u"1", 0));
    return d;
  });
  relation.columnMakers.push_back([] {
    auto d = VlnCreateColumnDef(kTypeLongInt, "Vorgabe", 0);
    d->SetCalculation(std::make_unique<FakeCalculation>(nullptr, u"2", 0));
    return d;
  });
  ASSERT_EQ(relation.Open(0), 0);
  // The kinds of the columns are combined into one bit mask, so one column of each kind sets two
  // bits.
  EXPECT_EQ(relation.GetCalcKinds(), kCalcKind4 | kCalcKindDefault);
  EXPECT_TRUE(relation.HasCalculationKind(kCalcKind4));
  EXPECT_FALSE(relation.HasCalculationKind(kCalcKind2));
}

TEST_F(RelationTest, NotificationsReachListenersInOrderUnlessSuspended) {
  std::vector<std::string> log;
  // Both listeners write to the same log, which makes the order between them visible.
  RecordingListener a("a", log), b("b", log);
  relation.AddListener(&a);
  relation.AddListener(&b);
  EXPECT_EQ(relation.ListenerCount(), 2);
  EXPECT_EQ(relation.GetListener(1), &b);
  // Listeners are counted from 0, so with two of them index 2 is past the end and gives null.
  EXPECT_EQ(relation.GetListener(2), nullptr);

  relation.NotifyRecordRenumbered(3, 9);
  relation.NotifyRecordModified(4);
  relation.NotifyAllDeleted();
  // An event reaches the listeners in the order they were added, and is finished before the next
  // event starts.
  EXPECT_EQ(log, (std::vector<std::string>{"a: renumbered 3<-9", "b: renumbered 3<-9", "a: modified 4",
                                           "b: modified 4", "a: all deleted", "b: all deleted"}));
  log.clear();

  // Passing false suspends and true resumes, and the calls nest: after two suspensions and one
  // resume the count is still 1, so the next two events stay silent.
  relation.SuspendNotifications(false);
  relation.SuspendNotifications(false);
  relation.SuspendNotifications(true);
  relation.NotifyRecordModified(1);
  relation.NotifyRecordsChanged();
  EXPECT_TRUE(log.empty());
  relation.SuspendNotifications(true);
  // The two events held back arrive as a single "changed" per listener once the last suspension
  // ends; the details of the modified record are not replayed.
  EXPECT_EQ(log, (std::vector<std::string>{"a: changed", "b: changed"}));
  relation.SuspendNotifications(true);
  EXPECT_EQ(relation.SuspendCount(), 0) << "resuming without a suspension does nothing";
  EXPECT_EQ(log.size(), 2u);

  relation.RemoveListener(&a);
  // Removing a listener that is no longer in the list has no effect.
  relation.RemoveListener(&a);
  log.clear();
  relation.NotifyRecordsChanged();
  EXPECT_EQ(log, (std::vector<std::string>{"b: changed"}));
  // The listeners are locals and die before the fixture's relation, which would otherwise keep a
  // pointer to a destroyed object.
  relation.RemoveListener(&b);
}

TEST_F(RelationTest, ListenersMayLeaveWhileBeingNotified) {
  std::vector<std::string> log;
  // Both live on the heap so that b can be destroyed in the middle of a notification.
  auto a = std::make_unique<RecordingListener>("a", log);
  auto b = std::make_unique<RecordingListener>("b", log);
  RecordingListener c("c", log);
  relation.AddListener(a.get());
  relation.AddListener(b.get());
  relation.AddListener(&c);
  // a removes itself and b, and b is gone before its turn.
  a->onNotify = [&] {
    relation.RemoveListener(a.get());
    relation.RemoveListener(b.get());
    // b has to be off the list before it is destroyed, so that the running notification finds no
    // pointer to it.
    b.reset();
  };
  relation.NotifyRecordModified(1);
  // c must still get its turn. After the removals it moves from position 2 to 0, so a loop simply
  // going on to index 1 would find the list at its end and miss it.
  EXPECT_EQ(log, (std::vector<std::string>{"a: modified 1", "c: modified 1"}));
  EXPECT_EQ(relation.ListenerCount(), 1);
  relation.RemoveListener(&c);
}

TEST_F(RelationTest, OperationsAllowedFollowTheSolver) {
  // Enum, link and relation columns accept a string comparison even while no solver is set; the
  // integer column below needs one.
  EXPECT_TRUE(relation.IsOperationAllowed(kTypeEnum, kVlnTypeString));
  EXPECT_TRUE(relation.IsOperationAllowed(kTypeLink, kVlnTypeString));
  EXPECT_TRUE(relation.IsOperationAllowed(kTypeRelation, kVlnTypeString));
  EXPECT_FALSE(relation.IsOperationAllowed(kTypeLongInt, kVlnTypeInteger)) << "no solver";

  auto* solver = new PairSolver;
  solver->allowed = {{kVlnTypeReal, kVlnTypeInteger}};
  services.SetSolver(solver);
  solver->ExchangeOption(1);
  // The column's own type is the source and the requested type the target: a long integer asked
  // for as real looks up (real, integer), the pair allowed above.
  EXPECT_TRUE(relation.IsOperationAllowed(kTypeLongInt, kVlnTypeReal));
  EXPECT_TRUE(solver->lastStrict);
  // The reverse looks up (integer, real), which is not in the list.
  EXPECT_FALSE(relation.IsOperationAllowed(kTypeFloat, kVlnTypeInteger));
  EXPECT_FALSE(relation.IsOperationAllowed(kTypeLongInt, kVlnTypeString));
}

TEST_F(RelationTest, HandlesAndFileNames) {
  relation.SetSlot(3);
  // 259 is 256 + 3, so the slot shows in the low byte. A relation without services has no handle
  // even when its slot is set, as the orphan below shows.
  EXPECT_EQ(relation.GetHandle(), 259);
  FakeRelation orphan(nullptr);
  orphan.SetSlot(3);
  EXPECT_EQ(orphan.GetHandle(), 0);

  EXPECT_EQ(relation.SideFileName("Verkaeufer_Kunden"), "Verkaeufer_Kunden.rel");
  relation.level = 1;
  // Level 1 cuts the base name to eight characters before the extension is added; the shorter
  // "Kurz" stays whole.
  EXPECT_EQ(relation.SideFileName("Verkaeufer_Kunden"), "Verkaeuf.rel");
  EXPECT_EQ(relation.SideFileName("Kurz"), "Kurz.rel");

  // Only a final ".dat" in whatever case is dropped, so "Kunden.rel" stays as it is. Both kinds of
  // slash end a directory, a ".dat" inside the directory part does not matter, and ".dat" alone
  // leaves an empty name.
  const std::pair<std::string, std::string> names[] = {
      {"Kunden.dat", "Kunden"},  {"a/b/Kunden.DAT", "Kunden"}, {"a\\b\\Kunden.Dat", "Kunden"},
      {"Kunden.rel", "Kunden.rel"}, {"Kunden", "Kunden"},       {".dat", ""},
      {"dir.dat/x", "x"},          {"", ""},
  };
  for (auto& [file, name] : names) EXPECT_EQ(VlnRelationNameOf(file), name) << file;

  EXPECT_FALSE(TVlnRelation::IsInlineType(kTypeMemo));
  EXPECT_FALSE(TVlnRelation::IsInlineType(kTypeBlob));
  EXPECT_FALSE(TVlnRelation::IsInlineType(kTypeRelation));
  EXPECT_FALSE(TVlnRelation::IsInlineType(kTypeWideMemo));
  EXPECT_TRUE(TVlnRelation::IsInlineType(kTypeString));
  EXPECT_TRUE(TVlnRelation::IsInlineType(kTypeLink));

  relation.ReportError(vleTableNotFound, "X");
  // Errors are reported by their positive code and stored negated.
  EXPECT_EQ(services.ErrorNumber(), -vleTableNotFound);
  EXPECT_EQ(relation.GetFileSystem(0), services.OSFileSystem());
  EXPECT_EQ(relation.GetEncryption(), nullptr);
  std::string dir = "x";
  relation.GetDirectory(1, dir);
  EXPECT_EQ(dir, "");
}

// --- full-text results --------------------------------------------------------------------

TEST(FulltextResult, RecordsWithinTheCapacity) {
  // Records count from 1 up to the capacity, so 1 and 10 are the edges that still fit; 11, 0 and
  // -4 are ignored without an error.
  TVlnFulltextResult r("Text", u"haus", 10);
  r.Include(1);
  r.Include(10);
  r.Include(11);
  r.Include(0);
  r.Include(-4);
  EXPECT_TRUE(r.Contains(1));
  EXPECT_TRUE(r.Contains(10));
  EXPECT_FALSE(r.Contains(11));
  EXPECT_EQ(r.Records->CountSet(), 2);
  r.Exclude(10);
  EXPECT_FALSE(r.Contains(10));
  // Ten records do not fill whole bytes. The count of 10 shows that the spare bits of the last
  // byte are left unset.
  r.IncludeAll();
  EXPECT_EQ(r.Records->CountSet(), 10);
  EXPECT_FALSE(r.Contains(11));
  r.Clear();
  EXPECT_EQ(r.Records->CountSet(), 0);
  EXPECT_EQ(r.GetRank(3), 0);
  EXPECT_EQ(r.GetRecordCapacity(), 10);

  TVlnFulltextResult a("a", u"", 8), b("b", u"", 8);
  for (int n : {1, 2, 3}) a.Include(n);
  for (int n : {2, 3, 4}) b.Include(n);
  TVlnFulltextResult both("x", u"", 8);
  // Starts from a copy of a's bits, so that intersecting does not change a: {1, 2, 3} and {2, 3,
  // 4} share 2 and 3, and a still holds three records for the union below.
  both.AssignBits(*a.Records);
  both.IntersectWith(b);
  EXPECT_EQ(both.Records->CountSet(), 2);
  EXPECT_TRUE(both.Contains(2) && both.Contains(3));
  a.UnionWith(b);
  EXPECT_EQ(a.Records->CountSet(), 4);
  a.IntersectWithBits(*both.Records);
  EXPECT_EQ(a.Records->CountSet(), 2);
}

TEST(FulltextResult, ToBookmarkListModes) {
  auto listOf = [](std::initializer_list<int32_t> ns) {
    auto l = std::make_unique<TVlnBookmarkList>();
    for (int32_t n : ns) l->Add(n);
    return l;
  };
  // Slots without a positive number are passed over, so the comparison does not depend on whether
  // a removed entry leaves a gap in the list.
  auto contents = [](const TVlnBookmarkList& l) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < l.Used(); ++i) {
      if (l.GetItem(i) > 0) v.push_back(l.GetItem(i));
    }
    return v;
  };
  TVlnFulltextResult r("t", u"q", 6);
  for (int n : {2, 4, 6}) r.Include(n);

  // With 2, 4 and 6 found, mode 1 replaces the list, mode 2 keeps what is in just one of the two
  // (2 drops out, 4 and 6 come in) and mode 3 takes the found records out. Mode 6 keeps the common
  // ones, but 9 also survives because it lies beyond the result's capacity of 6. Modes 4 and 0
  // change nothing.
  struct Case {
    int mode;
    std::vector<int32_t> after;
  };
  // The list starts as 1, 2, 3, 9.
  const Case cases[] = {{1, {2, 4, 6}}, {2, {1, 3, 9, 4, 6}}, {3, {1, 3, 9}}, {6, {2, 9}}, {4, {1, 2, 3, 9}},
                        {0, {1, 2, 3, 9}}};
  for (const Case& c : cases) {
    // A fresh list for each mode, since the call changes the list in place.
    auto l = listOf({1, 2, 3, 9});
    r.ToBookmarkList(*l, c.mode);
    auto got = contents(*l);
    auto want = c.after;
    // Sorted on both sides because the order of the list is not part of what is checked.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "mode " << c.mode;
  }
}

}  // namespace
