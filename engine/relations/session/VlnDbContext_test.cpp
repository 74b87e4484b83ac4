// The database context: its order of tables, saving and restoring it around
// nested evaluations (also when an evaluation raises), the calculation and
// condition classes that lend a record to an accessor, column lookup through
// result-set sources, and releasing the locks of slot lists.
#include "engine/relations/session/VlnDbContext.h"

#include <gtest/gtest.h>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/VlnStack.h"
#include "foundation/VlnVariant.h"

namespace {

using ColumnMaker = std::function<std::unique_ptr<TVlnColumnDef>()>;

// The name is captured by value, so the maker can still build columns after the caller's string is
// gone.
ColumnMaker Int(const std::string& name) {
  return [name] { return VlnCreateColumnDef(kTypeLongInt, name, 0); };
}

// A relation of n records holding 10, 20, 30 ... in one integer column.
class NumberRelation : public FakeRelation {
 public:
  NumberRelation(TVlnServices* services, const std::string& fileName, int count)
      : FakeRelation(services, fileName), count_(count) {
    columnMakers = {Int("Wert")};
  }
  int32_t GetRecordCount() override { return count_; }
  // Navigation answers -19 wherever there is no record: with count 3, the record after 3 and the
  // one before 1; with count 0, the first and the last as well.
  int32_t FirstRecordNo() override { return count_ > 0 ? 1 : -19; }
  int32_t NextRecordNo(int32_t n) override { return n < count_ ? n + 1 : -19; }
  int32_t PriorRecordNo(int32_t n) override { return n > 1 ? n - 1 : -19; }
  int32_t LastRecordNo() override { return count_ > 0 ? count_ : -19; }
  // Record n holds n * 10 in column 1, so a value read back names its record: 30 can only come
  // from record 3. Numbers outside 1..count leave the buffer untouched.
  int16_t ReadRecord(int32_t n, uint8_t* record) override {
    if (n < 1 || n > count_) return -19;
    PutIntegerOf(record, 1, n * 10, false);
    return 0;
  }
  // Counted per relation, so that a test can tell which tables of a list were released and how
  // often.
  int releasedReads = 0;
  int releasedWrites = 0;
  void ReleaseReadLock() override { ++releasedReads; }
  int16_t ReleaseWriteLock() override {
    ++releasedWrites;
    return 0;
  }

 private:
  int count_;
};

class ContextTest : public LocalSessionTest {
 protected:
  // The relation is opened before the session takes it over. The returned pointer does not own it
  // and serves only while the session keeps the relation. Tests count on the slots following the
  // order of the calls, the first relation in slot 1.
  NumberRelation* AddNumbers(const std::string& fileName, int count) {
    auto relation = std::make_unique<NumberRelation>(Services(), fileName, count);
    relation->Open(0);
    NumberRelation* raw = relation.get();
    EXPECT_GT(session->AddRelation(relation.release()), 0);
    return raw;
  }
  // The value of the record the accessor holds.
  int32_t Current(TVlnAccessor& accessor) {
    // Reads the accessor's buffer rather than its record number, so a restored position with stale
    // record contents would show.
    int32_t value = 0;
    accessor.GetRelation()->GetIntegerOf(accessor.GetRecordBuffer(), 1, value);
    return value;
  }
};

TEST_F(ContextTest, OrderCountAndCurrentTableFollowAddingAndRemoving) {
  TVlnDbContext context(session, false);
  // The slots are added out of numerical order, so that the expectations below tell the order of
  // adding from a sorted one, and the first added from the lowest.
  for (int slot : {5, 2, 7})
    context.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "Test", static_cast<uint16_t>(slot)));
  EXPECT_EQ(context.Count(), 3);
  EXPECT_EQ(context.GetCurrentTable(), 5);
  EXPECT_EQ(context.GetOrder()[0], 5);
  EXPECT_EQ(context.GetOrder()[1], 2);
  EXPECT_EQ(context.GetOrder()[2], 7);
  EXPECT_EQ(context.GetCurrentAccessor()->Slot(), 5);

  // Taking out the middle entry closes the gap: 7 moves from position 2 to position 1, and the
  // entry it leaves becomes 0.
  context.RemoveTable(2);
  EXPECT_EQ(context.Count(), 2);
  EXPECT_EQ(context.GetOrder()[0], 5);
  EXPECT_EQ(context.GetOrder()[1], 7);
  EXPECT_EQ(context.GetOrder()[2], 0);
  EXPECT_EQ(context.GetAccessor(2), nullptr);
  // The 2 expected here is the count, the answer for an absent slot, and not a position; it only
  // happens to equal the slot number.
  EXPECT_EQ(context.IndexOfTable(2), 2);
  EXPECT_EQ(context.IndexOfTable(7), 1);
  EXPECT_EQ(context.GetAccessorAt(1)->Slot(), 7);
  // Position 2 equals the count and is therefore already outside the order.
  EXPECT_EQ(context.GetAccessorAt(2), nullptr);
  TVlnTableSet set;
  context.GetTableSet(set);
  TVlnTableSet expected;
  VlnSetInclude(expected, 5);
  VlnSetInclude(expected, 7);
  EXPECT_EQ(set, expected);

  context.FreeAccessors();
  EXPECT_EQ(context.Count(), 0);
  EXPECT_EQ(context.GetCurrentTable(), 0);
  EXPECT_EQ(context.GetAccessor(5), nullptr);
}

// The accessor belongs to the unique_ptr throughout. Without Clear, the context's destructor would
// free it and the unique_ptr would free it a second time.
TEST_F(ContextTest, ClearForgetsAccessorsThatBelongToSomeoneElse) {
  auto borrowed = std::make_unique<TVlnAccessor>(static_cast<uint16_t>(number), "Borrowed", 3);
  {
    TVlnDbContext context(session, borrowed.get());
    EXPECT_FALSE(context.IsSessionOwned());
    EXPECT_EQ(context.GetCurrentTable(), 3);
    context.Clear();
    EXPECT_EQ(context.Count(), 0);
    // Clear leaves the current table naming slot 3 although no accessor is stored there any more.
    EXPECT_EQ(context.GetCurrentTable(), 3);
    EXPECT_EQ(context.GetAccessor(3), nullptr);
  }
  EXPECT_EQ(borrowed->Slot(), 3) << "still alive after the context went";
}

TEST_F(ContextTest, CreateAccessorsCopiesTheSessionsTablesOnTheirFirstRecord) {
  AddNumbers("A.dat", 3);
  AddNumbers("B.dat", 2);
  // The session's accessor is moved to record 3 first, so that record 1 in the new accessor shows
  // the position was not taken over from it.
  session->GetAccessor(1)->Last();
  TVlnDbContext context(session, false);
  context.CreateAccessors(2, "Cursor");
  EXPECT_EQ(context.Count(), 2);
  EXPECT_EQ(context.GetCurrentTable(), 2);
  ASSERT_NE(context.GetAccessor(1), nullptr);
  EXPECT_EQ(context.GetAccessor(1)->Name(), "Cursor");
  EXPECT_EQ(context.GetAccessor(1)->CurrentRecord(), 1);
  EXPECT_NE(context.GetAccessor(1), session->GetAccessor(1));
  context.FreeAccessors();
}

// Pops the saved pieces by hand, in reverse order of the pushes, and so fixes both their sequence
// and their sizes.
TEST_F(ContextTest, SavedContextIsLaidOutAsCurrentTableOrderStatesAndCount) {
  TVlnDbContext context(session, false);
  for (int slot : {4, 9})
    context.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "Test", static_cast<uint16_t>(slot)));
  // Slot 4 was added first and is current by default; choosing 9 makes the saved value differ from
  // the first entry of the order.
  context.SetCurrentTable(9);
  TVlnStack stack;
  VlnSaveDbContext(context, stack);
  // Pop from the top: the count, the two accessors' states (they went onto
  // the session's stack), the order and the current table.
  uint8_t count[4];
  ASSERT_EQ(stack.TopSize(), 4u);
  stack.Pop(count, 4);
  EXPECT_EQ(ThvMemory::ReadInteger(count, 0), 2);
  // The whole order is saved whatever the count: 254 slots of 2 bytes are 508 bytes. Entry i lies
  // at byte 2 * i, so offset 4 below is entry 2, the first unused one.
  uint8_t order[508];
  ASSERT_EQ(stack.TopSize(), 508u);
  stack.Pop(order, 508);
  EXPECT_EQ(ThvMemory::ReadWord(order, 0), 4);
  EXPECT_EQ(ThvMemory::ReadWord(order, 2), 9);
  EXPECT_EQ(ThvMemory::ReadWord(order, 4), 0);
  uint8_t current[2];
  ASSERT_EQ(stack.TopSize(), 2u);
  stack.Pop(current, 2);
  EXPECT_EQ(ThvMemory::ReadWord(current, 0), 9);
  EXPECT_TRUE(stack.IsEmpty());
  // The accessors' states are on the session's stack, slot 4 first.
  TVlnStack& own = *Services()->Stack();
  // The save pushed slot 4's state and then slot 9's, so they must come off in the opposite order,
  // each to its own accessor.
  context.GetAccessor(9)->PopState();
  context.GetAccessor(4)->PopState();
  EXPECT_TRUE(own.IsEmpty());
}

TEST_F(ContextTest, NestedEvaluationsGetTheirContextBackEvenWhenOneRaises) {
  AddNumbers("A.dat", 5);
  AddNumbers("B.dat", 5);
  TVlnDbContext& context = *session->DbContext();
  TVlnAccessor& a = *context.GetAccessor(1);
  TVlnAccessor& b = *context.GetAccessor(2);
  a.GoToRecord(3);
  b.GoToRecord(4);
  // This is also the stack that the accessors keep their states on, so the context's pieces and
  // the states interleave here, and a restore works only as the exact reverse of its save.
  TVlnStack& stack = *Services()->Stack();
  TVlnContextOrder reversed{};
  reversed[0] = 2;
  reversed[1] = 1;

  // Saves, changes everything a save covers except the count, runs an inner save and restore, and
  // then leaves normally or by an exception. Each path restores the outer save exactly once.
  auto nested = [&](bool raise) {
    VlnSaveDbContext(context, stack);
    try {
      a.Last();
      b.First();
      context.SetOrder(reversed);
      context.SetCurrentTable(2);
      VlnSaveDbContext(context, stack);  // an inner evaluation of its own
      a.First();
      VlnRestoreDbContext(context, stack);
      // The inner restore goes back to the inner save, where a stood on its last record, 5, and
      // not to the outer one with record 3.
      EXPECT_EQ(a.CurrentRecord(), 5);
      // Raised after the inner pair is finished, so the outer save is on top of the stack again
      // when the handler restores it.
      if (raise) throw EVlnEngine(int16_t{55}, std::string("inner"));
    } catch (...) {
      VlnRestoreDbContext(context, stack);
      throw;
    }
    VlnRestoreDbContext(context, stack);
  };
  nested(false);
  EXPECT_THROW(nested(true), EVlnEngine);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(a.CurrentRecord(), 3);
    EXPECT_EQ(b.CurrentRecord(), 4);
    // Record 3 holds 3 * 10, so the buffer fits the restored record number.
    EXPECT_EQ(Current(a), 30);
    EXPECT_EQ(context.GetCurrentTable(), 1);
    EXPECT_EQ(context.GetOrder()[0], 1);
    EXPECT_EQ(context.GetOrder()[1], 2);
    EXPECT_EQ(context.Count(), 2);
  }
  // Nothing is left over from either run, which shows that saves and restores were balanced on the
  // raising path too.
  EXPECT_TRUE(stack.IsEmpty());
}

// Conditions and calculations that record what their evaluation saw.
struct Seen {
  uint8_t* buffer = nullptr;
  // Starts at -1 because 0 is a value the context itself can report, so a Compile that never ran
  // can be told apart.
  int currentTable = -1;
  TVlnDbContext* context = nullptr;
};

// Writes what it sees into a Seen that belongs to the test and must outlive the condition. Each
// method records before it raises, so the test can check what was visible even when the evaluation
// fails.
class ProbeCondition : public TVlnContextCondition {
 public:
  ProbeCondition(TVlnServices* services, Seen& seen, int slot, bool raise)
      : TVlnContextCondition(services, u"probe"), seen_(seen), slot_(slot), raise_(raise) {}
  int Kind() const override { return 0; }
  std::unique_ptr<TVlnCondition> Clone() const override { return nullptr; }
  void Reset() override {}
  void Compile(TVlnDbContext* context) override {
    seen_.currentTable = context->GetCurrentTable();
    seen_.context = context;
    if (raise_) throw EVlnEngine(int16_t{25}, std::string("probe"));
  }
  bool Evaluate(TVlnDbContext* context) override {
    seen_.context = context;
    seen_.buffer = context->GetAccessor(slot_)->GetRecordBuffer();
    if (raise_) throw EVlnEngine(int16_t{55}, std::string("probe"));
    return true;
  }

 private:
  Seen& seen_;
  int slot_;
  bool raise_;
};

// The calculation's counterpart of the probe above, with the same order of recording first and
// raising afterwards.
class ProbeCalculation : public TVlnContextCalculation {
 public:
  ProbeCalculation(TVlnServices* services, Seen& seen, int slot, bool raise)
      : TVlnContextCalculation(services, u"probe"), seen_(seen), slot_(slot), raise_(raise) {}
  int Kind() const override { return 0; }
  void Reset() override {}
  void Compile(TVlnDbContext* context) override {
    seen_.currentTable = context->GetCurrentTable();
    if (raise_) throw EVlnEngine(int16_t{25}, std::string("probe"));
  }
  void Evaluate(TVlnDbContext* context, TVlnVariant& value) override {
    seen_.buffer = context->GetAccessor(slot_)->GetRecordBuffer();
    value = TVlnVariant();
    if (raise_) throw EVlnEngine(int16_t{55}, std::string("probe"));
  }

 private:
  Seen& seen_;
  int slot_;
  bool raise_;
};

// Slot 3 is used while table 1 is current, so the record has to go to the accessor of the slot
// passed in and not to the current one.
TEST_F(ContextTest, ARecordLentForAnEvaluationIsSeenAndTakenBackAlsoOnFailure) {
  for (int i = 0; i < 3; ++i) AddNumbers("T" + std::to_string(i) + ".dat", 2);
  TVlnAccessor& accessor = *session->GetAccessor(3);
  uint8_t* own = accessor.GetRecordBuffer();
  // A copy with the same contents at another address: only comparing pointers tells whether the
  // lent buffer or the accessor's own one was in place.
  std::vector<uint8_t> lent(own, own + session->GetRelation(3)->GetRecordSize());
  for (bool raise : {false, true}) {
    Seen seen;
    ProbeCondition condition(Services(), seen, 3, raise);
    if (raise)
      EXPECT_THROW(condition.TestRecord(3, lent.data()), EVlnEngine);
    else
      EXPECT_TRUE(condition.TestRecord(3, lent.data()));
    EXPECT_EQ(seen.buffer, lent.data()) << raise;
    EXPECT_EQ(accessor.GetRecordBuffer(), own) << raise;

    Seen calculated;
    ProbeCalculation calculation(Services(), calculated, 3, raise);
    TVlnVariant value;
    if (raise)
      EXPECT_THROW(calculation.Calculate(3, lent.data(), value), EVlnEngine);
    else
      calculation.Calculate(3, lent.data(), value);
    EXPECT_EQ(calculated.buffer, lent.data()) << raise;
    EXPECT_EQ(accessor.GetRecordBuffer(), own) << raise;
  }
}

// Compiles for slots other than the current table 1, so both the switch during Compile and the
// return afterwards can be seen, with and without an exception.
TEST_F(ContextTest, PrepareCompilesForTheSlotAndPutsTheCurrentTableBack) {
  for (int i = 0; i < 3; ++i) AddNumbers("T" + std::to_string(i) + ".dat", 1);
  TVlnDbContext& context = *session->DbContext();
  ASSERT_EQ(context.GetCurrentTable(), 1);
  for (bool raise : {false, true}) {
    Seen seen;
    ProbeCondition condition(Services(), seen, 2, raise);
    if (raise)
      EXPECT_THROW(condition.Prepare(2), EVlnEngine);
    else
      condition.Prepare(2);
    EXPECT_EQ(seen.currentTable, 2);
    EXPECT_EQ(seen.context, &context) << "without a solver, the session's context";
    EXPECT_EQ(context.GetCurrentTable(), 1);
    // A failed Compile leaves TableSlot at 0: the slot is taken over only once compiling has
    // succeeded.
    EXPECT_EQ(condition.TableSlot, raise ? 0 : 2);

    Seen calculated;
    ProbeCalculation calculation(Services(), calculated, 3, raise);
    if (raise)
      EXPECT_THROW(calculation.Prepare(3), EVlnEngine);
    else
      calculation.Prepare(3);
    EXPECT_EQ(calculated.currentTable, 3);
    EXPECT_EQ(context.GetCurrentTable(), 1);
    EXPECT_EQ(calculation.TableSlot, raise ? 0 : 3);
  }
}

TEST_F(ContextTest, TheSolversContextComesBeforeTheSessions) {
  AddNumbers("A.dat", 1);
  TVlnDbContext own(session, false);
  own.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "Solver", 1));
  struct ContextSolver : StubSolver {
    using StubSolver::StubSolver;
    // Null at first, so that the fallback to the session's context is checked before the solver
    // gets one of its own.
    TVlnDbContext* context = nullptr;
    TVlnDbContext* GetDbContext() override { return context; }
  };
  auto* solver = new ContextSolver(static_cast<uint16_t>(number));
  Services()->SetSolver(solver);
  EXPECT_EQ(VlnCurrentDbContext(Services()), session->DbContext()) << "a solver without a context";
  solver->context = &own;
  EXPECT_EQ(VlnCurrentDbContext(Services()), &own);
  Seen seen;
  ProbeCondition condition(Services(), seen, 1, false);
  // Test lends no record, and the probe reads the accessor of slot 1, so the solver's context
  // needs an accessor there.
  EXPECT_TRUE(condition.Test());
  EXPECT_EQ(seen.context, &own);
  // Taken out of the services before it is deleted, because closing the session deletes whatever
  // solver is still registered.
  Services()->SetSolver(nullptr);
  delete solver;
}

TEST_F(ContextTest, FindColumnLooksThroughResultSetSources) {
  auto base = OpenedFake(Services(), "Kunden.dat", {Int("Nummer"), Int("Name")});
  ASSERT_EQ(session->AddRelation(base.release()), 1);
  auto result = OpenedFake(Services(), "Ergebnis.dat", {Int("Nr"), Int("Bezeichnung")});
  // Column 2 of the result set in slot 2 is declared to come from column 2 of the table in slot 1;
  // its column 1 gets no source here.
  result->ColumnDef(2)->SourceTable = 1;
  result->ColumnDef(2)->SourceColumn = 2;
  ASSERT_EQ(session->AddRelation(result.release()), 2);

  TVlnDbContext context(session, false);
  // Only the result set is in the context. The base table is open in the session but can be
  // reached solely through the column sources.
  context.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "Query", 2));
  int column = 0;
  int slot = 0;
  EXPECT_EQ(context.FindColumn("Nr", false, column, slot), 1);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(context.FindColumn("Kunden.Name", false, column, slot), 0);
  EXPECT_EQ(context.FindColumn("Kunden.Name", true, column, slot), 1);
  // The answer names the result set's slot and column, not those of the base table: Kunden.Name is
  // column 2 of slot 1 and is found as column 2 of slot 2.
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(context.FindColumn("Kunden.Nummer", true, column, slot), 0) << "no column comes from it";
}

// The list 4, 0, 9, -1, 6 covers each rule at once: 0 is passed over without ending the list, and
// -1 ends it before 6 is reached.
TEST_F(ContextTest, SlotListsReleaseTheirTablesUpToTheEnd) {
  std::vector<NumberRelation*> relations;
  for (int i = 1; i <= 9; ++i) relations.push_back(AddNumbers("T" + std::to_string(i) + ".dat", 1));
  TVlnSlotList list{};
  list.fill(0);
  list[0] = 4;
  list[1] = 0;
  list[2] = 9;
  list[3] = -1;
  list[4] = 6;
  // Opening the accessors locked and released on their own.
  for (NumberRelation* r : relations) r->releasedReads = r->releasedWrites = 0;
  EXPECT_EQ(VlnUnlockTableList(session, list), 0);
  EXPECT_EQ(VlnUnlockTableListForWrite(session, list), 0);
  for (int slot = 1; slot <= 9; ++slot) {
    // One release each for 4 and 9. Slot 6 stays at 0 although it is in the list, because it
    // stands behind the end mark.
    int expected = slot == 4 || slot == 9 ? 1 : 0;
    EXPECT_EQ(relations[static_cast<size_t>(slot - 1)]->releasedReads, expected) << slot;
    EXPECT_EQ(relations[static_cast<size_t>(slot - 1)]->releasedWrites, expected) << slot;
  }
}

}  // namespace
