// The accessor's navigation, on a relation held in memory and on an engine
// table: orders, ranges, filters, positions, key search, the state stack,
// copies of the state and the notifications that keep it in place while
// another accessor changes the records.  Other processes changing a table
// under an accessor: VlnAccessorProcess_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/testsupport/AccessorTestSupport.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/testsupport/InertCoder.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/VlnStack.h"
#include "foundation/hvCodePage.h"

namespace {

using Records = std::vector<int32_t>;

// A filter over the Zahl column; it can also fail with an engine error.
class ZahlFilter : public IVlnAccessorFilter {
 public:
  explicit ZahlFilter(int32_t minimum) : minimum_(minimum) {}
  // A non-zero number makes Passes throw EVlnEngine with it. The accessor's calls catch that and
  // answer the negated number, so 77 comes back as -77.
  int16_t failWith = 0;
  bool Passes(TVlnAccessor& accessor) override {
    if (failWith != 0) throw EVlnEngine(failWith, std::string("Filter"));
    TVlnVariant value;
    accessor.GetFieldData(3, value);
    // The bound is inclusive: a minimum of 30 keeps record 1, whose Zahl is exactly 30.
    return value.Num >= minimum_;
  }

 private:
  int32_t minimum_;
};

// Gives each test the same six records in both kinds of store. The expectations below depend on
// their numbers: by name the records run 2 Abel, 4 Huber, 6 Klein, 1 Meier, 5 Meier, 3 Zorn, and
// by Zahl they run 2, 4, 1, 6, 5, 3. A change to the six customers changes the expected numbers in
// nearly all tests here.
class NavigationTest : public OnBothStores<AccessorTest> {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    AddSix();
  }
};

// Puts a fresh accessor into the order, range or filter of a case and walks it both ways. The
// backward walk has to be the exact mirror of the forward one, and the count has to agree with
// both, so a bound that is honoured in one direction alone shows up.
TEST_P(NavigationTest, EveryOrderWalksForwardsAndBackwardsWithinItsRange) {
  // The function in set prepares the accessor; forward lists the record numbers a walk from the
  // first record must then meet, in that sequence.
  struct Case {
    const char* what;
    std::function<void(TVlnAccessor&)> set;
    Records forward;
  };
  const std::vector<Case> cases = {
      {"record order", [](TVlnAccessor&) {}, {1, 2, 3, 4, 5, 6}},
      {"record order 2..4",
       [](TVlnAccessor& a) { a.SetRange(0, RecordBound(2).data(), RecordBound(4).data()); },
       {2, 3, 4}},
      {"record order from 5", [](TVlnAccessor& a) { a.SetRange(0, RecordBound(5).data(), nullptr); }, {5, 6}},
      {"record order bound beyond the records",
       [](TVlnAccessor& a) { a.SetRange(0, nullptr, RecordBound(99).data()); },
       {1, 2, 3, 4, 5, 6}},
      {"record order range as text", [](TVlnAccessor& a) { a.SetRangeText(0, u"3", 0, u"5"); }, {3, 4, 5}},
      {"by name", [&](TVlnAccessor& a) { a.SetOrder(kOrderIndex, byName); }, {2, 4, 6, 1, 5, 3}},
      {"by Zahl", [&](TVlnAccessor& a) { a.SetOrder(kOrderIndex, byZahl); }, {2, 4, 1, 6, 5, 3}},
      {"by name Huber..Meier, both Meier included",
       [&](TVlnAccessor& a) {
         // The order is chosen before its range, because the bounds are keys of this very index.
         // As text, the upper bound covers all keys that begin with Meier, so records 1 and 5 both
         // lie inside.
         a.SetOrder(kOrderIndex, byName);
         EXPECT_EQ(a.SetRangeText(byName, u"Huber", 1, u"Meier"), 0);
       },
       {4, 6, 1, 5}},
      {"by name from K",
       [&](TVlnAccessor& a) {
         a.SetOrder(kOrderIndex, byName);
         // K is no stored name; the walk starts at the first key behind it, Klein, and the open
         // upper end lets it run on to Zorn.
         a.SetRange(byName, KeyOf(byName, u"K", false).data(), nullptr);
       },
       {6, 1, 5, 3}},
      {"by name up to Klein",
       [&](TVlnAccessor& a) {
         a.SetOrder(kOrderIndex, byName);
         // The upper key is built with true where the lower one above takes false, and Klein
         // itself, record 6, must still belong to the range.
         a.SetRange(byName, nullptr, KeyOf(byName, u"Klein", true).data());
       },
       {2, 4, 6}},
      {"by name from M, upper bound above every key",
       [&](TVlnAccessor& a) {
         a.SetOrder(kOrderIndex, byName);
         a.SetRangeText(byName, u"M", 1, u"Zzz");
       },
       {1, 5, 3}},
      {"by name, empty range between keys",
       [&](TVlnAccessor& a) {
         a.SetOrder(kOrderIndex, byName);
         // Both bounds fall into the gap between Abel and Huber. The accessor must report no
         // record at all rather than settle on the nearest one.
         a.SetRangeText(byName, u"B", 1, u"Bz");
       },
       {}},
      {"by Zahl, range below every key",
       [&](TVlnAccessor& a) {
         a.SetOrder(kOrderIndex, byZahl);
         a.SetRangeText(byZahl, u"1", 1, u"5");
       },
       {}},
      {"bookmarks with a removed entry",
       [](TVlnAccessor& a) {
         // The list keeps the sequence in which records were added, so the walk is 5, 2, 3 and not
         // sorted by number. Entry 4 is removed from the middle to check that the walk steps over
         // its place in both directions and that the count leaves it out.
         for (int32_t n : {5, 4, 2, 3}) a.GetBookmarkList().Add(n);
         a.GetBookmarkList().Remove(4);
         a.SetOrder(kOrderBookmarks, kNoIndex);
       },
       {5, 2, 3}},
      {"bookmarks through index number 254",
       [](TVlnAccessor& a) {
         a.GetBookmarkList().Add(6);
         // The bookmark list can also be chosen as if it were an index, by its reserved index
         // number; the walk then follows the list just as with kOrderBookmarks.
         a.SetOrder(kOrderIndex, kBookmarkIndex);
       },
       {6}},
      {"filter Zahl >= 30 in Zahl order",
       [&](TVlnAccessor& a) {
         a.SetOrder(kOrderIndex, byZahl);
         TVlnAccessorFilterRef old;
         // The previous filter comes back through the second argument, which is needed even when
         // nobody wants it. With a filter set, the count must cover the four passing records, not
         // the six stored ones.
         a.SwapFilter(std::make_shared<ZahlFilter>(30), old);
       },
       {1, 6, 5, 3}},
  };
  for (const Case& c : cases) {
    // A new accessor for each case keeps orders, ranges, filters and bookmarks of one case out of
    // the next.
    auto a = NewAccessor();
    c.set(*a);
    EXPECT_EQ(Walk(*a, true), c.forward) << c.what;
    EXPECT_EQ(Walk(*a, false), Records(c.forward.rbegin(), c.forward.rend())) << c.what;
    EXPECT_EQ(a->GetRecordCount(), static_cast<int32_t>(c.forward.size())) << c.what;
  }
}

// A descending first part, equal values at both ends of the range and a
// NULL at one end of the order.  The records a range holds are read off the
// whole order's walk: the run from the first key at or below the range's
// start to the last at or above its end.
TEST_P(NavigationTest, RangesOfADescendingIndexEndInsideEqualKeysAndAroundNull) {
  // A second record with Zahl 30 beside record 1. Within equal Zahl the index goes on by name, so
  // Abel stands before Meier, and a bound of 30 has to take in or leave out both together.
  const int32_t abel30 = Add("Abel", 30);
  const int32_t nullZahl = Add("Nix", 0, true);
  std::map<int32_t, std::optional<int32_t>> zahlOf;
  // The expected ranges are computed from the source data, with record numbers counted from 1, and
  // not from anything the index says.
  for (size_t i = 0; i < SixCustomers().size(); ++i) zahlOf[static_cast<int32_t>(i + 1)] = SixCustomers()[i].zahl;
  zahlOf[abel30] = 30;
  zahlOf[nullZahl] = std::nullopt;
  // A table builds a real index, while the relation in memory just parses the definition; both
  // answer the index number, or a negative value on failure.
  const int byZahlDown = table ? table->CreateIndex("ByZahlDown", u"-Zahl, Name", nullptr, 0, false)
                               : relation->ParseIndexDefinition("ByZahlDown", u"-Zahl, Name", false, 0, {});
  ASSERT_GE(byZahlDown, 0) << Services()->GetErrorText();

  auto whole = NewAccessor("Whole");
  whole->SetOrder(kOrderIndex, byZahlDown);
  // This walk is the yardstick for all ranges below. The test therefore checks where ranges begin
  // and end within the order, and the size check makes sure that no record is missing from it.
  const Records order = Walk(*whole, true);
  ASSERT_EQ(order.size(), zahlOf.size());

  struct Case {
    const char16_t* from;  // empty: open
    const char16_t* to;
  };
  // The index descends, so from holds the larger number. The range 30 to 30 must give both records
  // with that value, 20 to open runs through records 4 and 2 into the NULL, and 5 to open holds
  // nothing but the NULL record, as every number lies above 5.
  const std::vector<Case> cases = {{u"50", u"30"}, {u"30", u"30"}, {u"40", u"10"}, {u"20", u""},
                                   {u"", u"40"},   {u"", u"30"},   {u"55", u"45"}, {u"5", u""}};
  for (const Case& c : cases) {
    const std::string what = hvWideToAnsi(std::u16string(c.from) + u".." + c.to);
    // NULL orders below every number, so it lies at the descending index's end.
    const auto startsAt = [&](int32_t n) {
      // An open start admits the very first record. Otherwise the first NULL or first number not
      // above the bound starts the range.
      return !*c.from || !zahlOf[n] || *zahlOf[n] <= std::stoi(hvWideToAnsi(c.from));
    };
    // A NULL never satisfies a given end, so it belongs to a range only when the end is open.
    const auto endsAt = [&](int32_t n) { return !*c.to || (zahlOf[n] && *zahlOf[n] >= std::stoi(hvWideToAnsi(c.to))); };
    const auto first = std::find_if(order.begin(), order.end(), startsAt);
    // Searching from the back finds the last record that still satisfies the end; its base() is
    // the forward position one past that record.
    const auto last = std::find_if(order.rbegin(), order.rend(), endsAt);
    Records expected;
    // If the start lies behind the end, or one of them was not found, the range is empty. For 30
    // to 30, first stops at Abel and last at Meier, record 1, so the copy from first up to
    // last.base() takes exactly these two.
    if (first != order.end() && last != order.rend() && first <= last.base() - 1) expected.assign(first, last.base());

    auto a = NewAccessor();
    a->SetOrder(kOrderIndex, byZahlDown);
    ASSERT_EQ(a->SetRangeText(byZahlDown, c.from, 1, c.to), 0) << what;
    EXPECT_EQ(Walk(*a, true), expected) << what;
    EXPECT_EQ(Walk(*a, false), Records(expected.rbegin(), expected.rend())) << what;
    EXPECT_EQ(a->GetRecordCount(), static_cast<int32_t>(expected.size())) << what;
  }
}

// Running off either end answers -19 but leaves the accessor where it was, whether the end is that
// of the records, of a range or of an index.
TEST_P(NavigationTest, EndsOfTheOrderKeepTheCurrentRecord) {
  auto a = NewAccessor();
  EXPECT_EQ(a->Prior(), 0) << "not positioned: the last record";
  EXPECT_EQ(a->CurrentRecord(), 6);
  EXPECT_EQ(a->Next(), -19);
  EXPECT_EQ(a->CurrentRecord(), 6);
  ASSERT_EQ(a->First(), 0);
  EXPECT_EQ(a->Prior(), -19);
  EXPECT_EQ(a->CurrentRecord(), 1);

  // The accessor stands on record 1, outside the new range. First moves it to 5, and Prior must
  // then stop there although record 4 exists.
  a->SetRange(0, RecordBound(5).data(), nullptr);
  EXPECT_EQ(a->First(), 0);
  EXPECT_EQ(a->CurrentRecord(), 5);
  EXPECT_EQ(a->Prior(), -19);
  EXPECT_EQ(a->CurrentRecord(), 5);

  a->SetOrder(kOrderIndex, byName);
  // Record 3 is the last by name but not by number, so a Last that still followed record order
  // would answer 6 here.
  ASSERT_EQ(a->Last(), 0);
  EXPECT_EQ(a->CurrentRecord(), 3);
  EXPECT_EQ(a->Next(), -19);
  EXPECT_EQ(a->CurrentRecord(), 3);
  EXPECT_EQ(NameOf(*a), "Zorn");
  EXPECT_EQ(Services()->ErrorLevel(), kVlnNoError) << "the end of the data is never recorded";
}

// While inserting, the new record has the number 0 and behaves as if it stood behind the last one:
// Prior leads from it to record 6, and Next from record 6 answers -19 yet stands on 0 again.
TEST_P(NavigationTest, NextFromTheNewRecordFailsAndAFailingNextWhileInsertingReturnsToIt) {
  auto a = NewAccessor();
  ASSERT_EQ(a->Last(), 0);
  ASSERT_EQ(a->Append(), 0);
  EXPECT_EQ(a->CurrentRecord(), 0);
  EXPECT_EQ(a->Next(), -19);
  EXPECT_EQ(a->Prior(), 0) << "from the new record the last record";
  EXPECT_EQ(a->CurrentRecord(), 6);
  EXPECT_EQ(a->Next(), -19);
  EXPECT_EQ(a->CurrentRecord(), 0) << "back on the new record";
  EXPECT_EQ(a->GoToRecord(0), 0);
  a->Cancel();
  EXPECT_EQ(a->GoToRecord(0), -19) << "the new record exists only while inserting";
}

TEST_P(NavigationTest, GoToRecordAndGoToPosition) {
  auto a = NewAccessor();
  ASSERT_EQ(a->GoToRecord(4), 0);
  EXPECT_EQ(a->GetPosition(), 4);
  EXPECT_EQ(a->GoToRecord(7), -19);
  EXPECT_EQ(a->CurrentRecord(), 4) << "beyond the count: the position stays";
  EXPECT_EQ(a->GoToRecord(-2), -19);
  // The number -1 is a request to stand on no record and succeeds, whereas -2 is refused and
  // leaves the accessor on record 4.
  EXPECT_EQ(a->GoToRecord(-1), 0);
  EXPECT_FALSE(a->IsPositioned());
  EXPECT_EQ(a->CurrentRecord(), -1);

  // Positions in each order.
  EXPECT_EQ(a->GoToPosition(3), 3);
  a->SetOrder(kOrderIndex, byName);  // 2 4 6 1 5 3
  // Positions count from 1, hence the n - 1 into the expected list.
  for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(a->GoToPosition(n), (Records{2, 4, 6, 1, 5, 3}[n - 1])) << n;
  EXPECT_EQ(a->GoToPosition(4), 1);
  EXPECT_EQ(a->GoToPosition(5), 5);
  EXPECT_EQ(a->GoToPosition(99), 3) << "beyond the count: the last";
  ASSERT_EQ(a->GoToRecord(6), 0);
  EXPECT_EQ(a->GetPosition(), 3) << "estimated from the index";
  for (int32_t n : {6, 2, 5}) a->GetBookmarkList().Add(n);
  a->SetOrder(kOrderBookmarks, kNoIndex);
  EXPECT_EQ(a->GetPosition(), 1) << "record 6 is the list's first";
  EXPECT_EQ(a->GoToPosition(3), 5);
  // A bookmark list refuses a position behind its end and keeps the current record. An index
  // order, as seen with 99 above, goes to its last record instead.
  EXPECT_EQ(a->GoToPosition(4), -19);
  EXPECT_EQ(a->CurrentRecord(), 5);
  // The list is 6, 2, 5: two steps back from its third entry reach record 6.
  EXPECT_EQ(a->MoveBy(-2), 0);
  EXPECT_EQ(a->CurrentRecord(), 6);
  // A move that runs past the end reports -19 but has still gone as far as it could, from record 6
  // to the list's last, record 5.
  EXPECT_EQ(a->MoveBy(5), -19);
  EXPECT_EQ(a->CurrentRecord(), 5);
  EXPECT_EQ(a->MoveBy(0), 0);
}

// Having a current record and being positioned are two things: the second also demands that the
// record belongs to the order and its range. TVlnCursor::GoToRecord relies on the difference to
// turn down records outside its selection.
TEST_P(NavigationTest, IsPositionedFollowsTheOrder) {
  auto a = NewAccessor();
  ASSERT_EQ(a->GoToRecord(4), 0);  // Huber
  EXPECT_TRUE(a->IsPositioned());
  a->GetBookmarkList().Add(2);
  a->SetOrder(kOrderBookmarks, kNoIndex);
  EXPECT_EQ(a->CurrentRecord(), 2) << "not in the list: the list's first";
  // Going to a record by number works even when the bookmark list does not hold it; the accessor
  // then has a current record but no place in the order.
  EXPECT_EQ(a->GoToRecord(4), 0);
  EXPECT_FALSE(a->IsPositioned());
  a->SetOrder(kOrderIndex, byName);
  EXPECT_TRUE(a->IsPositioned());
  // Setting a range does not move the accessor. It stays on Huber, and IsPositioned alone reveals
  // that the record is now outside.
  a->SetRangeText(byName, u"K", 1, u"Z");
  EXPECT_FALSE(a->IsPositioned()) << "Huber lies below the range";
}

TEST_P(NavigationTest, FiltersSkipRecordsAndTheirErrorsStopTheWalk) {
  auto a = NewAccessor();
  auto filter = std::make_shared<ZahlFilter>(70);
  TVlnAccessorFilterRef old;
  // The swap hands back the filter that was set before: nothing the first time, the filter for 70
  // the second time.
  a->SwapFilter(filter, old);
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(a->First(), -19) << "no record passes";
  EXPECT_EQ(a->GetRecordCount(), 0);

  auto some = std::make_shared<ZahlFilter>(40);
  a->SwapFilter(some, old);
  EXPECT_EQ(old, filter);
  ASSERT_EQ(a->First(), 0);
  EXPECT_EQ(a->CurrentRecord(), 3) << "the first record that passes";
  // From here on the filter throws. Navigation must turn the exception into a negative status and
  // not read it as a record that fails to pass, which would let the walk run on to the end.
  some->failWith = 77;
  EXPECT_EQ(a->Next(), -77);
  EXPECT_EQ(a->ApplyFilter(), -77);
  a->SwapFilter(nullptr, old);
  // Without a filter the current record counts as passing, which ApplyFilter answers with 1.
  EXPECT_EQ(a->ApplyFilter(), 1);

  EXPECT_EQ(TVlnAccessor::CalcFilterMode(0x00), 1);
  EXPECT_EQ(TVlnAccessor::CalcFilterMode(0x10), 0);
  EXPECT_EQ(TVlnAccessor::CalcFilterMode(0x20), 3);
}

// Counting a range may need steps through it. Whatever the accessor does for that, its record,
// order, range and key must be the same afterwards, and anything it pushed on the state stack must
// be gone.
TEST_P(NavigationTest, CountingByStepsLeavesTheStateAsItWas) {
  auto a = NewAccessor();
  a->SetOrder(kOrderIndex, byZahl);
  a->SetRangeText(byZahl, u"20", 1, u"50");
  ASSERT_EQ(a->First(), 0);
  ASSERT_EQ(a->Next(), 0);  // record 1, Zahl 30
  std::vector<uint8_t> lower, upper, lowerAfter, upperAfter;
  a->GetRange(lower, upper);
  // The key is copied, because the pointer leads into the accessor's live buffer and a comparison
  // through it would compare the buffer with itself.
  const std::vector<uint8_t> key(a->GetKeyBuffer(), a->GetKeyBuffer() + a->GetKeyLength());
  EXPECT_EQ(a->GetRecordCount(), 4);
  EXPECT_EQ(a->CurrentRecord(), 1);
  // The position counts within the range: the range begins with record 4, so record 1 is second
  // here, though it is third in the whole index.
  EXPECT_EQ(a->GetPosition(), 2);
  EXPECT_EQ(a->OrderKind(), kOrderIndex);
  a->GetRange(lowerAfter, upperAfter);
  EXPECT_EQ(lowerAfter, lower);
  EXPECT_EQ(upperAfter, upper);
  EXPECT_EQ(std::vector<uint8_t>(a->GetKeyBuffer(), a->GetKeyBuffer() + a->GetKeyLength()), key);
  EXPECT_TRUE(Services()->Stack()->IsEmpty());
  // The next step uses the current key, so reaching record 6 shows that the key still serves as a
  // starting point.
  EXPECT_EQ(a->Next(), 0);
  EXPECT_EQ(a->CurrentRecord(), 6);
}

// A key search may move the accessor to records that the current order holds and to no others.
// When it finds none it answers 0 and the accessor keeps its record.
TEST_P(NavigationTest, FindKeyStopsOnlyOnRecordsOfTheOrder) {
  auto a = NewAccessor();
  a->SetOrder(kOrderIndex, byName);
  ASSERT_EQ(a->GoToRecord(4), 0);
  // The flag exact goes in as a demand and comes back as a finding. Asked loosely, Kz finds Meier,
  // record 1, and returns false; asked exactly, it finds nothing and the flag stays true; Abel,
  // asked loosely, returns true because the key matches.
  struct Case {
    const char16_t* key;
    bool exact;
    int32_t found;
    bool exactAfter;
  } cases[] = {
      {u"Klein", true, 6, true},   {u"Meier", true, 1, true}, {u"Kz", true, 0, true},
      {u"Kz", false, 1, false},    {u"Zz", false, 0, false},  {u"Abel", false, 2, true},
  };
  for (const auto& c : cases) {
    // Each search starts from record 4 again, since a successful one before it has moved the
    // accessor.
    ASSERT_EQ(a->GoToRecord(4), 0);
    bool exact = c.exact;
    const auto key = KeyOf(byName, c.key, false);
    EXPECT_EQ(a->FindKey(byName, key.data(), exact), c.found) << hvWideToAnsi(c.key);
    EXPECT_EQ(exact, c.exactAfter) << hvWideToAnsi(c.key);
    EXPECT_EQ(a->CurrentRecord(), c.found > 0 ? c.found : 4) << "not found: the accessor stays";
  }
  // Another index than the order's: the first record at or after the key
  // that lies in the bookmark list.
  for (int32_t n : {5, 3}) a->GetBookmarkList().Add(n);
  a->SetOrder(kOrderBookmarks, kNoIndex);
  bool exact = false;
  // From Huber on, the index gives 4, 6, 1, 5, 3. The first of these in the list is 5, and since
  // it was reached by stepping on from Huber, the match is not exact.
  EXPECT_EQ(a->FindKey(byName, KeyOf(byName, u"Huber", false).data(), exact), 5);
  EXPECT_FALSE(exact);
}

TEST_P(NavigationTest, StateStackAndAssignCopyPositionsOrdersAndKeys) {
  auto a = NewAccessor();
  a->SetOrder(kOrderIndex, byName);
  a->SetRangeText(byName, u"H", 1, u"N");
  ASSERT_EQ(a->First(), 0);
  ASSERT_EQ(a->Next(), 0);  // Klein
  // The saved state lies on the stack of the session's services, so each push needs its pop; the
  // check for an empty stack below would show one left over.
  a->PushState();
  a->SetOrder(kOrderRecord, kNoIndex);
  ASSERT_EQ(a->Last(), 0);
  a->PopState();
  EXPECT_TRUE(Services()->Stack()->IsEmpty());
  EXPECT_EQ(a->OrderKind(), kOrderIndex);
  EXPECT_EQ(a->CurrentRecord(), 6);
  EXPECT_TRUE(a->HasRange());
  EXPECT_EQ(NameOf(*a), "Klein");
  EXPECT_EQ(Walk(*a, true), (Records{4, 6, 1, 5}));

  ASSERT_EQ(a->GoToRecord(1), 0);
  a->GetBookmarkList().Add(3);
  auto b = NewAccessor("B");
  b->Assign(*a, 0);
  EXPECT_EQ(b->CurrentRecord(), 1);
  EXPECT_EQ(b->OrderKind(), kOrderRecord) << "mode 0 copies no order";
  b->Assign(*a, 2);
  EXPECT_EQ(b->OrderKind(), kOrderIndex);
  // Reaching record 5 proves that the place in the index came along with the order: by name record
  // 5 follows record 1, while in record order it would be record 2.
  EXPECT_EQ(b->Next(), 0);
  EXPECT_EQ(b->CurrentRecord(), 5);
  EXPECT_EQ(b->GetBookmarkList().Count(), 1);
  EXPECT_EQ(a->GetBookmarkList().Count(), 1) << "mode 2 copies the list";
  // Unlike modes 0 and 2, this mode changes the source accessor as well, whose list is empty
  // afterwards.
  b->Assign(*a, 1);
  EXPECT_EQ(b->GetBookmarkList().Count(), 1);
  EXPECT_EQ(a->GetBookmarkList().Count(), 0) << "mode 1 moves the list";
}

// Another accessor of the session deletes, appends and modifies records
// around this one's current record.
TEST_P(NavigationTest, DeletionsByAnotherAccessorRenumberPerOrderKind) {
  struct Case {
    const char* what;
    uint8_t kind;
    std::vector<int32_t> bookmarks;
    int32_t current;
    int32_t deleted;
    int32_t after;          // current record afterwards
    const char* name;       // its name
    int32_t next;           // the record Next reaches (-19 none)
    Records listAfter = {};  // bookmark order: the list's records afterwards
  };
  // In record order the successor of a deleted record is whatever now has its number, so deleting
  // 3 shows Klein there. By name, deleting 6 leads on to record 1, Meier. In the list 5, 6, 3,
  // deleting record 1 turns entry 6 into 1; in 5, 2, 3, deleting record 2 drops the entry, though
  // Klein now bears that number.
  const std::vector<Case> cases = {
      {"record order, current deleted", kOrderRecord, {}, 3, 3, 3, "Klein", 4},
      {"record order, last and current deleted", kOrderRecord, {}, 6, 6, 5, "Meier", -19},
      {"record order, current moved into the gap", kOrderRecord, {}, 6, 2, 2, "Klein", 3},
      {"record order, another record deleted", kOrderRecord, {}, 4, 2, 4, "Huber", 5},
      {"by name, current deleted", kOrderIndex, {}, 6, 6, 1, "Meier", 5},
      {"by name, current moved into the gap", kOrderIndex, {}, 6, 1, 1, "Klein", 5},
      {"by name, last by name deleted", kOrderIndex, {}, 3, 3, 5, "Meier", -19},
      {"bookmarks, current deleted", kOrderBookmarks, {5, 2, 3}, 2, 2, 3, "Zorn", -19, {5, 3}},
      {"bookmarks, current moved into the gap", kOrderBookmarks, {5, 6, 3}, 6, 1, 1, "Klein", 3, {5, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the relation and adding the six again restores the numbers 1 to 6, which the
    // previous case has disturbed.
    ASSERT_EQ(relation->DeleteAllRecords(), 0);
    AddSix();
    auto a = NewAccessor();
    auto other = NewAccessor("Other");
    for (int32_t n : c.bookmarks) a->GetBookmarkList().Add(n);
    a->SetOrder(c.kind, c.kind == kOrderIndex ? byName : kNoIndex);
    ASSERT_EQ(a->GoToRecord(c.current), 0);
    ASSERT_EQ(other->GoToRecord(c.deleted), 0);
    ASSERT_EQ(other->Delete(), 0);
    EXPECT_EQ(a->CurrentRecord(), c.after);
    EXPECT_EQ(NameOf(*a), c.name);
    // The accessor already shows the successor, but it remembers that its own record went. That is
    // why the Delete below is refused: it would otherwise take a record nobody chose.
    EXPECT_EQ(a->IsCurrentDeleted(), c.current == c.deleted);
    if (c.current == c.deleted) {
      EXPECT_EQ(a->Delete(), -19) << "a deleted record cannot be deleted again";
      EXPECT_EQ(Services()->ErrorNumber(), -19);
    }
    // CurrentRecord is already the successor after a deletion, so Next goes one further: in the
    // first case from 3 to 4.
    const int16_t next = a->Next();
    EXPECT_EQ(next == 0 ? a->CurrentRecord() : next, c.next);
    Records list;
    // The loop runs over the used slots and not over Count, and passes over slots without a record
    // number, so removed entries do not count as records.
    for (int32_t i = 0; i < a->GetBookmarkList().Used(); ++i)
      if (a->GetBookmarkList().GetItem(i) > 0) list.push_back(a->GetBookmarkList().GetItem(i));
    EXPECT_EQ(list, c.listAfter);
  }
}

TEST_P(NavigationTest, AppendsAndChangesByAnotherAccessorAreSeen) {
  auto a = NewAccessor();
  auto other = NewAccessor("Other");
  int changes = 0, renumbered = 0, resets = 0;
  a->SetChangeEvent([&] { ++changes; });
  a->SetRenumberEvent([&](TVlnAccessor& who, int32_t, int32_t) {
    EXPECT_EQ(&who, a.get());
    ++renumbered;
  });
  a->SetResetEvent([&] { ++resets; });
  a->SetOrder(kOrderIndex, byName);
  ASSERT_EQ(a->GoToRecord(6), 0);  // Klein
  EXPECT_EQ(NameOf(*a), "Klein");

  // Another accessor inserts "Lang", which sorts right after Klein.
  ASSERT_EQ(other->Append(), 0);
  other->SetFieldAsString(kName, "Lang", false);
  ASSERT_EQ(other->Post(), 0);
  EXPECT_EQ(changes, 1);
  // The notification merely discards the loaded record. The next access reads it again, so a
  // change never leaves old values on show.
  EXPECT_FALSE(a->IsLoaded());
  // Lang was inserted after the accessor had taken its place, yet Next meets it, since the step
  // goes by the index as it stands now.
  EXPECT_EQ(a->Next(), 0);
  EXPECT_EQ(NameOf(*a), "Lang");
  EXPECT_EQ(a->CurrentRecord(), 7);

  // It renames the current record: reading it again rebuilds the current
  // key, so the accessor goes on from the record's new place.
  ASSERT_EQ(other->GoToRecord(7), 0);
  ASSERT_EQ(other->Edit(), 0);
  other->SetFieldAsString(kName, "Aaron", false);
  ASSERT_EQ(other->Post(), 0);
  EXPECT_EQ(changes, 2);
  // Asking for the name reads the record again and so moves the accessor's place from Lang to
  // Aaron; the following Next therefore gives Abel and not Meier.
  EXPECT_EQ(NameOf(*a), "Aaron");
  EXPECT_EQ(a->Next(), 0);
  EXPECT_EQ(NameOf(*a), "Abel");

  // Record 7 has the highest number, so no other record moves into its place; the renumber event
  // comes once all the same.
  ASSERT_EQ(other->Delete(), 0);
  EXPECT_EQ(renumbered, 1);
  EXPECT_EQ(relation->DeleteAllRecords(), 0);
  // Emptying the relation arrives as a reset.
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(a->IsPositioned());
  EXPECT_EQ(a->CurrentRecord(), -1);
  EXPECT_EQ(a->First(), -19) << "an empty table";
}

// After an insert or an edit, the accessor that stored the record must go on from its new key. It
// stood on Zorn before the insert, so a place kept from there would make Next fail instead of
// giving Meier.
TEST_P(NavigationTest, AfterPostingTheIndexOrderGoesOnFromTheRecordsNewPlace) {
  auto a = NewAccessor();
  a->SetOrder(kOrderIndex, byName);  // Abel Huber Klein Meier Meier Zorn
  ASSERT_EQ(a->Last(), 0);
  ASSERT_EQ(a->Append(), 0);
  a->SetFieldAsString(kName, "Lang", false);
  ASSERT_EQ(a->Post(), 0);
  EXPECT_EQ(a->Next(), 0);
  EXPECT_EQ(NameOf(*a), "Meier");
  ASSERT_EQ(a->Prior(), 0);
  // The first Prior goes from Meier back to Lang, the second from Lang to Klein.
  ASSERT_EQ(a->Prior(), 0);
  EXPECT_EQ(NameOf(*a), "Klein");
  ASSERT_EQ(a->Edit(), 0);
  a->SetFieldAsString(kName, "Aaron", false);
  ASSERT_EQ(a->Post(), 0);
  EXPECT_EQ(a->Next(), 0);
  EXPECT_EQ(NameOf(*a), "Abel");
  EXPECT_EQ(a->Prior(), 0);
  EXPECT_EQ(a->Prior(), -19) << "Aaron is the first now";
}

TEST_P(NavigationTest, EmptyingTheTableUnpositionsEveryAccessorAndEmptiesItsList) {
  auto a = NewAccessor();
  auto b = NewAccessor("B");
  a->GetBookmarkList().Add(3);
  // A full-text result names records too, so it has to disappear together with the bookmarks when
  // the records go.
  a->SetFulltextResult(std::make_unique<TVlnFulltextResult>("ft", u"x", 10));
  ASSERT_EQ(a->GoToRecord(3), 0);
  ASSERT_EQ(b->GoToRecord(5), 0);
  ASSERT_EQ(relation->DeleteAllRecords(), 0);
  // The session's own accessor for this slot is checked along with the two the test made.
  for (TVlnAccessor* x : {a.get(), b.get(), session->GetAccessor(slot)}) {
    EXPECT_EQ(x->CurrentRecord(), -1) << x->Name();
    EXPECT_EQ(x->GetBookmarkList().Count(), 0) << x->Name();
  }
  EXPECT_EQ(a->GetFulltextResult(), nullptr);
}

TEST_P(NavigationTest, DroppingTheOrdersIndexFallsBackToRecordOrder) {
  auto a = NewAccessor();
  auto b = NewAccessor("B");
  a->SetOrder(kOrderIndex, byZahl);
  b->SetOrder(kOrderIndex, byName);
  b->SetRangeText(byName, u"K", 1, u"M");
  bool allow = true;
  a->AllowIndexDrop(byZahl, allow);
  EXPECT_FALSE(allow) << "an accessor ordered by the index refuses";
  // The accessor sets the flag to false to refuse and otherwise leaves it alone, so it must be
  // true again before the next question.
  allow = true;
  session->GetAccessor(slot)->SetOrder(kOrderIndex, byZahl);
  session->GetAccessor(slot)->AllowIndexDrop(byZahl, allow);
  EXPECT_TRUE(allow) << "the session's own accessor does not";
  // The test sends the notification itself and drops no index. The name index has the lower
  // number, so the accessor ordered by Zahl must count its own index number down by one to stay on
  // the same index.
  a->IndexChanged(byName);
  EXPECT_EQ(a->IndexNo(), byZahl - 1) << "a lower index went: the number follows";
  b->IndexChanged(byName);
  EXPECT_EQ(b->OrderKind(), kOrderRecord);
  // The bounds were keys of the index that went, so the range has to go with the order.
  EXPECT_FALSE(b->HasRange());
  EXPECT_EQ(Walk(*b, true), (Records{1, 2, 3, 4, 5, 6}));
}

// A solver that, in index analysis, reads conditions "Column >= value" and
// "Column <= value" and sets the current table's accessor's bounds when the
// accessor's index has that column first.
class RangeSolver : public StubSolver {
 public:
  RangeSolver(TVlnAccessor& accessor, TVlnRelation& relation) : accessor_(accessor), relation_(relation) {}
  uint8_t GetRangeScore() override { return score_; }
  void ResetRangeScore() override { score_ = 0; }
  int TestCondition(int32_t, TVlnCode& code, uint8_t) override {
    // Outside index analysis, or while the accessor follows no index, a condition can set no
    // bound, so the score stays as it was.
    if (!IndexAnalysis() || accessor_.OrderKind() != kOrderIndex) return 0;
    TVlnIndexFile* index = relation_.GetIndex(accessor_.IndexNo());
    // The code is the plain condition text from TextCoder, such as "Zahl >= 40"; everything up to
    // the first blank is the column name.
    const int column = relation_.FindColumn(code.substr(0, code.find(' ')));
    if (!index || column == 0 || VlnDescriptorColumn(index->Descriptor(), 1) != column) return 0;
    const bool upper = code.find("<=") != std::string::npos;
    // Skips the equals sign and the blank behind it: in "Zahl >= 40" the sign is at offset 6, so
    // the value is read from offset 8.
    const std::string value = code.substr(code.find('=') + 2);
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
    // The flag upper is passed on to the key search, so that an upper bound includes the records
    // equal to the value, as Huber is in "Name <= Huber".
    relation_.SearchKeyFromText(2, accessor_.IndexNo(), hvAnsiToWide(value), key.data(), u',', upper);
    // One condition gives one bound; the other end stays open.
    accessor_.SetRange(accessor_.IndexNo(), upper ? nullptr : key.data(), upper ? key.data() : nullptr);
    // A score other than 0 is the sign that this index can serve the condition. It is given only
    // after a bound was really set.
    score_ = 5;
    return 0;
  }

 private:
  TVlnAccessor& accessor_;
  TVlnRelation& relation_;
  uint8_t score_ = 0;
};

// Hands the condition text on as its code, for the range solver to read.
class TextCoder : public InertCoder {
 public:
  int CompileText(int, int, const std::u16string& text, TVlnCode& code, TVlnTableSet&) override {
    code = hvWideToAnsi(text);
    return 0;
  }
};

TEST_P(NavigationTest, SelectBestIndexTakesTheIndexThatServesAPlainColumnCondition) {
  auto a = NewAccessor();
  TextCoder coder;
  Services()->SetCoder(&coder);
  std::unique_ptr<RangeSolver> solver = std::make_unique<RangeSolver>(*a, *relation);
  // A solver is bound to one accessor by reference, so each accessor in this test gets a solver of
  // its own.
  Services()->SetSolver(solver.get());
  a->SelectBestIndex(u"Zahl >= 40");
  EXPECT_EQ(a->OrderKind(), kOrderIndex);
  EXPECT_EQ(a->IndexNo(), byZahl);
  EXPECT_TRUE(a->HasRange());
  // SelectBestIndex must switch the analysis off again, or later conditions would set bounds on
  // the accessor instead of being tested.
  EXPECT_FALSE(Services()->Solver()->IndexAnalysis());
  EXPECT_EQ(Walk(*a, true), (Records{6, 5, 3}));

  auto b = NewAccessor("B");
  solver = std::make_unique<RangeSolver>(*b, *relation);
  Services()->SetSolver(solver.get());
  b->SelectBestIndex(u"Name <= Huber");
  EXPECT_EQ(b->IndexNo(), byName);
  EXPECT_EQ(Walk(*b, true), (Records{2, 4}));

  auto c = NewAccessor("C");
  solver = std::make_unique<RangeSolver>(*c, *relation);
  Services()->SetSolver(solver.get());
  // No index begins with Datum, so the solver gives no score and the accessor must come out of the
  // trial with its old order and no range.
  c->SelectBestIndex(u"Datum >= 1");
  EXPECT_EQ(c->OrderKind(), kOrderRecord) << "no index serves: the order stays";
  EXPECT_FALSE(c->HasRange());
  // The services hold bare pointers to the solver and coder, both local to this test, so they are
  // taken out before the two are destroyed.
  Services()->SetSolver(nullptr);
  Services()->SetCoder(nullptr);
}

// The missing row of an outer join: every field reads NULL, the number
// column declared NOT NULL too, until the accessor stands on a record
// again; a plain unpositioned accessor reads its buffer as before.
TEST_P(NavigationTest, ANullRowReadsNullUntilPositionedAgain) {
  auto a = NewAccessor();
  ASSERT_EQ(a->First(), 0);
  // The column cannot hold NULL, so a NULL read from it below can come from the null row alone.
  ASSERT_FALSE(relation->IsColumnNullable(kZahl));
  a->SetNullRow();
  EXPECT_TRUE(a->IsNullRow());
  EXPECT_FALSE(a->IsPositioned());
  TVlnVariant value;
  for (int column : {kName, kZahl, kDatum}) {
    VlnVarClear(value);
    ASSERT_EQ(a->GetFieldData(column, value), 0);
    EXPECT_EQ(value.VType, ValueType::Null) << column;
  }
  ASSERT_EQ(a->GoToRecord(1), 0);
  EXPECT_FALSE(a->IsNullRow());
  ASSERT_EQ(a->GetFieldData(kZahl, value), 0);
  EXPECT_NE(value.VType, ValueType::Null);
  a->SetNullRow();
  // Unposition ends the null row too. The accessor stands on no record then, but Zahl is read from
  // the buffer again and is no longer NULL.
  a->Unposition();
  EXPECT_FALSE(a->IsNullRow());
  ASSERT_EQ(a->GetFieldData(kZahl, value), 0);
  EXPECT_NE(value.VType, ValueType::Null);
}

// Runs each test above twice, once on the relation in memory and once on an engine table.
INSTANTIATE_TEST_SUITE_P(Stores, NavigationTest, ::testing::Values(StoreKind::Memory, StoreKind::Table),
                         StoreKindName);

}  // namespace
