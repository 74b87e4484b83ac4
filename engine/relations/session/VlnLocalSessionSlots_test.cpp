// Table slots of the local session with relations that need no files:
// placing and releasing, handles, finding tables and columns by name, link
// bindings, virtual relations and the rules for closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/relations/testsupport/SessionTestSupport.h"

namespace {

using ColumnMaker = std::function<std::unique_ptr<TVlnColumnDef>()>;

// A maker is returned instead of a column because a column definition is held by a unique_ptr,
// which a braced list cannot hand over. The function object can be copied, and it builds a new
// definition on each call.
ColumnMaker Int(const std::string& name) {
  return [name] { return VlnCreateColumnDef(kTypeLongInt, name, 0); };
}

// The table name is what BindLinkColumns looks up through FindTable. The name "@" binds the column
// to the slot of its own relation.
ColumnMaker Link(const std::string& name, const std::string& table) {
  return [name, table] { return std::make_unique<TVlnAdlColumnDef>(name, kTypeLink, 0, table); };
}

// BindLinkColumns does not look up the table given here. It finds the link table by the side file
// name derived from the column's name, and overwrites the linked table name once the target is
// found.
ColumnMaker RelationColumn(const std::string& name, const std::string& table) {
  return [name, table] { return std::make_unique<TVlnAdlColumnDef>(name, kTypeRelation, 0, table); };
}

class SlotTest : public LocalSessionTest {
 protected:
  // Ownership goes to the session with release(), so the call is meant for cases where a slot can
  // be had. The result is the slot, or a negative error number.
  int Add(const std::string& fileName, std::vector<ColumnMaker> columns = {}) {
    return session->AddRelation(OpenedFake(Services(), fileName, std::move(columns)).release());
  }
  // The slot must hold a relation, since the result of GetRelation is used unchecked. A column
  // that is no link or relation column gives null.
  TVlnAdlColumnDef* Adl(int slot, int column) {
    return dynamic_cast<TVlnAdlColumnDef*>(session->GetRelation(slot)->ColumnDef(column));
  }
};

TEST_F(SlotTest, AddedRelationHasSlotHandleSetBitAndDefaultAccessorUntilReleased) {
  int a = Add("Kunden.dat");
  int b = Add("Orte.dat");
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 2);
  TVlnRelation* orte = session->GetRelation(2);
  EXPECT_EQ(orte->GetSlot(), 2);
  int32_t handle = session->GetRelationHandle(2);
  // Each session has 256 handles of its own, with the slot in the low part: slot 2 of session 3
  // would be 2 * 256 + 2 = 514.
  EXPECT_EQ(handle, (number - 1) * 256 + 2);
  EXPECT_EQ(TVlnLocalSession::SlotOfHandle(handle), 2);
  EXPECT_EQ(VlnRelationList()->Items(handle), orte);
  TVlnTableSet open;
  session->GetOpenSlotSet(open);
  EXPECT_TRUE(VlnSetContains(open, 1));
  EXPECT_TRUE(VlnSetContains(open, 2));
  ASSERT_NE(session->GetAccessor(2), nullptr);
  // AddRelation makes this accessor itself, after the relation is in its slot.
  EXPECT_EQ(session->GetAccessor(2)->Name(), "Session_Default");
  EXPECT_EQ(session->GetAccessor(2)->Slot(), 2);
  EXPECT_EQ(session->CountRelations(), 2);
  EXPECT_EQ(session->HighestSlot(), 2);

  // ReleaseSlot empties the slot without asking CanClose. It removes the accessor first, then the
  // list entry, the bit in the open set and the slot's pointer.
  session->ReleaseSlot(1);
  EXPECT_EQ(session->GetRelation(1), nullptr);
  EXPECT_EQ(session->GetAccessor(1), nullptr);
  EXPECT_EQ(VlnRelationList()->Items(session->GetRelationHandle(1)), nullptr);
  session->GetOpenSlotSet(open);
  EXPECT_FALSE(VlnSetContains(open, 1));
  EXPECT_EQ(session->FreeSlot(), 1);
  EXPECT_EQ(session->CountRelations(), 1);
  TVlnTableSet both;
  VlnSetInclude(both, 1);
  VlnSetInclude(both, 2);
  // AreSlotsOpen asks for a subset: {1, 2} is not contained in the open set {2}, though one of the
  // two is open.
  EXPECT_FALSE(session->AreSlotsOpen(both));
  EXPECT_EQ(session->DbContext()->Count(), 1);
}

TEST_F(SlotTest, RelationsOutsideTheSlotsAreNone) {
  for (int slot : {-1, 0, 255, 256, 257}) EXPECT_EQ(session->GetRelation(slot), nullptr) << slot;
  EXPECT_FALSE(session->IsTableOpen(1));
  EXPECT_EQ(session->HighestSlot(), 0);
  EXPECT_EQ(session->FreeSlot(), 1);
}

// A slot is claimed in steps: a free one, then one freed by closing idle temporary tables, then
// one freed by closing any idle table that is not a system table. Error 94 comes only after all of
// these fail.
TEST_F(SlotTest, The255thRelationClosesIdleTablesFirstAndFailsOnlyWhenAllAreInUse) {
  HoldingListener cursor;
  for (int i = 1; i <= 254; ++i) {
    ASSERT_EQ(Add("T" + std::to_string(i) + ".dat"), i);
    // The default accessor alone does not keep a table open, as CanClose refuses only above one
    // listener. The cursor is the second one and makes each table count as in use.
    session->GetRelation(i)->AddListener(&cursor);
  }
  // The test keeps ownership and passes only get(): a refused relation is never placed, so the
  // session does not take it over.
  auto refused = OpenedFake(Services(), "Refused.dat");
  EXPECT_EQ(session->AddRelation(refused.get()), -94);
  EXPECT_EQ(Services()->ErrorNumber(), -94);
  EXPECT_EQ(session->HighestSlot(), 254);

  // Once one table is idle, it is closed to make room.
  session->GetRelation(7)->RemoveListener(&cursor);
  // Slot 7 is the only one CanClose lets go, so the new relation must land there and the old name
  // must be gone.
  EXPECT_EQ(Add("Extra.dat"), 7);
  EXPECT_EQ(session->FindTable("T7"), -1);
  // The cursor is a local and ends before the fixture's session does, so no relation may keep a
  // pointer to it.
  for (int i = 1; i <= 254; ++i) session->GetRelation(i)->RemoveListener(&cursor);
}

// The loops over a session's slots end at the highest slot in use: after
// releases that leave gaps, across the set's byte boundaries and at the
// last slot, every table left is still found by name, a wrapper still
// keeps what it wraps open, and an idle temporary table at the top is
// still closed.
TEST_F(SlotTest, TheSlotsInUseAreReachedAfterReleasesAcrossByteBoundaries) {
  struct Case {
    int placed;
    std::vector<int> released;
  };
  // The set keeps slot s as bit s % 8 of byte s / 8, so slots 8 and 16 each start a new byte. With
  // 17 placed and 16 and 17 released, byte 2 is empty and byte 1 is full, and HighestSlot computes
  // 1 * 8 + 8 - 1 = 15.
  const Case cases[] = {
      {3, {3}}, {3, {1, 2}}, {9, {9}}, {9, {8}}, {17, {16, 17}}, {17, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {254, {254}}, {254, {253}}, {254, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.placed << " placed");
    for (int i = 1; i <= c.placed; ++i) ASSERT_EQ(Add("T" + std::to_string(i) + ".dat"), i);
    for (int slot : c.released) session->ReleaseSlot(slot);
    // The expected slot is found by walking the slots themselves, without the open set, so a set
    // that disagrees with the slots shows up here.
    int expected = 0;
    for (int slot = kVlnLastTableSlot; slot >= kVlnFirstTableSlot && expected == 0; --slot)
      if (session->GetRelation(slot)) expected = slot;
    EXPECT_EQ(session->HighestSlot(), expected);
    for (int i = 1; i <= c.placed; ++i) {
      const bool released = std::find(c.released.begin(), c.released.end(), i) != c.released.end();
      // The names are looked up in lower case although they were added with a capital T. A
      // released name gives -1, since the second try with ".rel" finds nothing either.
      EXPECT_EQ(session->FindTable("t" + std::to_string(i)), released ? -1 : i) << i;
    }
    // The highest table wrapped where a wrapper still fits.
    if (expected > 0 && session->FreeSlot() != 0) {
      // The wrapper may land above or below what it wraps: with 254 placed and 253 released, only
      // 253 is free, so CanClose has to look at slots on both sides of the one it is asked about.
      const int wrapper = session->OpenVirtualRelation("Auswahl", session->GetRelation(expected));
      ASSERT_GT(wrapper, 0);
      // The refusal stands after CloseTable has tried to make way by closing idle temporary
      // tables, because the wrapper is not marked temporary. Closing the wrapper first removes the
      // block.
      EXPECT_EQ(session->CloseTable(expected, false, true), -175);
      EXPECT_EQ(session->CloseTable(wrapper, false, true), 0);
    }
    if (expected > 0) {
      // The mark only selects the relation for closing here. DropTable is reached only for a
      // TVlnTable, which these relations are not.
      session->GetRelation(expected)->TemporaryMark = 1;
      session->CloseIdleTables(true, false);
      EXPECT_EQ(session->GetRelation(expected), nullptr);
    }
    // The slots are emptied, system tables included, so that the next case counts from slot 1
    // again.
    session->CloseIdleTables(false, true);
    EXPECT_EQ(session->HighestSlot(), 0);
  }
}

// A name without an extension is tried as given and then once more with ".rel", which is how
// "Kunden_Orte" reaches slot 2. "Kunden.txt" has an extension and gets no second try.
TEST_F(SlotTest, FindTableIgnoresCaseAndFindsLinkTablesWithoutExtension) {
  Add("Kunden.dat");
  Add("Kunden_Orte.rel");
  struct Case {
    const char* name;
    int slot;
  } cases[] = {
      {"Kunden", 1},          {"KUNDEN", 1},          {"kunden.DAT", 1}, {"Kunden_Orte", 2},
      {"kunden_orte.REL", 2}, {"Kunden_Orte.rel", 2}, {"Orte", -1},      {"Kunden.txt", -1},
  };
  // Misses are compared with "less than 1" because there are two kinds: -1 when no relation has
  // the name, and 0 when the name matches but the directory does not. Neither is a slot.
  for (const Case& c : cases) {
    int found = session->FindTable(c.name);
    if (c.slot > 0)
      EXPECT_EQ(found, c.slot) << c.name;
    else
      EXPECT_LT(found, 1) << c.name;
  }
  EXPECT_EQ(session->FindRelation("KUNDEN"), session->GetRelation(1));
  // A relation that is no engine table has no directory to match.
  EXPECT_LT(session->FindTable("/elsewhere/Kunden"), 1);
}

// Text with a dot names the table first and the column after it, by name or number. Without a dot,
// the slots in the set are searched upwards and the first match wins, so "Name" gives slot 1 for
// both tables and slot 2 when only Orte is in the set.
TEST_F(SlotTest, FindColumnByNameNumberAndTableWithinTheSet) {
  Add("Kunden.dat", {Int("Nummer"), Int("Name")});
  Add("Orte.dat", {Int("Plz"), Int("Name")});
  TVlnTableSet both;
  VlnSetInclude(both, 1);
  VlnSetInclude(both, 2);
  TVlnTableSet onlyOrte;
  VlnSetInclude(onlyOrte, 2);
  struct Case {
    const char* text;
    const TVlnTableSet* set;
    bool found;
    int slot;
    int column;
  } cases[] = {
      {"Name", &both, true, 1, 2},     {"Name", &onlyOrte, true, 2, 2}, {"Orte.Name", &both, true, 2, 2},
      {"orte.plz", &both, true, 2, 1}, {"Kunden.2", &both, true, 1, 2}, {"Kunden.Name", &onlyOrte, false, 0, 0},
      {"Plz", &both, true, 2, 1},      {"Strasse", &both, false, 0, 0}, {"Land.Name", &both, false, 0, 0},
  };
  for (const Case& c : cases) {
    // FindColumn writes its two results only on success, so they are compared only when a column
    // was found.
    int column = 0;
    int slot = 0;
    EXPECT_EQ(session->FindColumn(c.text, *c.set, column, slot), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(slot, c.slot) << c.text;
      EXPECT_EQ(column, c.column) << c.text;
    }
  }
}

TEST_F(SlotTest, ColumnReferencesAreValidOnlyForOpenRelationsAndExistingColumns) {
  Add("Kunden.dat", {Int("Nummer"), Int("Name")});
  int32_t handle = session->GetRelationHandle(1);
  EXPECT_FALSE(VlnIsValidColumnRef(handle, 0));
  EXPECT_TRUE(VlnIsValidColumnRef(handle, 1));
  EXPECT_TRUE(VlnIsValidColumnRef(handle, 2));
  EXPECT_FALSE(VlnIsValidColumnRef(handle, 3));
  EXPECT_FALSE(VlnIsValidColumnRef(session->GetRelationHandle(2), 1));
  // The first member of each reference holds a slot, which AreColumnRefsValid turns into a handle.
  // Its count is the last index, not the number of entries: 1 checks the first two, and 2 also
  // reaches column 3, which does not exist.
  TVlnColumnRef refs[] = {{1, 1}, {1, 2}, {1, 3}};
  EXPECT_TRUE(session->AreColumnRefsValid(refs, 1));
  EXPECT_FALSE(session->AreColumnRefsValid(refs, 2));
  EXPECT_TRUE(VlnSameRelationName("/a/Kunden.dat", "Kunden"));
  // This comparison is exact in case, unlike the look-up by FindTable. Directory and extension
  // play no part in it.
  EXPECT_FALSE(VlnSameRelationName("Kunden.dat", "kunden.dat"));
}

TEST_F(SlotTest, LinkColumnsBindToTheNamedTableOrTheirOwn) {
  Add("Orte.dat", {Int("Plz")});
  // Three outcomes in one relation: a table already in slot 1, "@" for the relation's own slot 2,
  // and a table that is not there yet, which leaves the link slot at 0.
  Add("Kunden.dat", {Int("Nummer"), Link("Ort", "Orte"), Link("Chef", "@"), Link("Land", "Laender")});
  EXPECT_EQ(Adl(2, 2)->LinkSlot, 1);
  EXPECT_EQ(Adl(2, 2)->TargetSlot, 0);
  EXPECT_EQ(Adl(2, 2)->LinkIndexSlot, 255);  // no index starts with the column
  EXPECT_EQ(Adl(2, 3)->LinkSlot, 2);
  EXPECT_EQ(Adl(2, 4)->LinkSlot, 0);
  TVlnRelation* kunden = session->GetRelation(2);
  // The flag is set for a link column even if its table is missing, while LinkedTables takes only
  // the slots that were found.
  EXPECT_EQ(kunden->HasLinkColumns, 1);
  EXPECT_TRUE(VlnSetContains(kunden->LinkedTables, 1));
  EXPECT_TRUE(VlnSetContains(kunden->LinkedTables, 2));

  // A table opened later is bound as soon as it is there.
  Add("Laender.dat", {Int("Code")});
  // AddRelation binds again from slot 1 on, so columns of relations placed earlier pick up the
  // newcomer.
  EXPECT_EQ(Adl(2, 4)->LinkSlot, 3);
}

TEST_F(SlotTest, RelationColumnsBindThroughTheirLinkTable) {
  Add("Kunden.dat", {Int("Nummer"), RelationColumn("Orte", "Orte")});
  // Without its link table a relation column stays at slot 0 and index 255 and, unlike an unbound
  // link column, does not set the relation's flag.
  EXPECT_EQ(Adl(1, 2)->LinkSlot, 0);
  EXPECT_EQ(Adl(1, 2)->LinkIndexSlot, 255);
  EXPECT_EQ(session->GetRelation(1)->HasLinkColumns, 0);

  Add("Staedte.dat", {Int("Plz")});
  // The second column of the link table decides the target. R-Staedte names Staedte in slot 2, so
  // the relation column gets link slot 3 and target slot 2.
  Add("Orte.rel", {Link("O-Kunden", "Kunden"), Link("R-Staedte", "Staedte")});
  TVlnAdlColumnDef* orte = Adl(1, 2);
  EXPECT_EQ(orte->LinkSlot, 3);
  EXPECT_EQ(orte->TargetSlot, 2);
  EXPECT_EQ(orte->LinkIndexSlot, session->GetRelation(3)->ResolveIndexNo(1));
  // The maker had put "Orte" here; the binding replaced it with the name of the target table.
  EXPECT_EQ(orte->LinkedTableName, "Staedte");
  EXPECT_EQ(session->GetRelation(1)->HasLinkColumns, 1);

  // The link table is in use by the owner's relation column.
  EXPECT_EQ(session->CanClose(3), -175);
  // CloseTable notes link slot 3 before the close clears the columns. Once the owner has no
  // columns left, CanClose no longer finds a user of slot 3 and the link table can follow. Staedte
  // is only the target and is not among the noted slots.
  EXPECT_EQ(session->CloseTable(1, true, true), 0);
  EXPECT_EQ(session->GetRelation(1), nullptr);
  EXPECT_EQ(session->GetRelation(3), nullptr) << "the link table closes with its owner";
  EXPECT_NE(session->GetRelation(2), nullptr);
}

TEST_F(SlotTest, ALinkTableSharedByTwoOwnersStaysOpenWhenOneCloses) {
  Add("Kunden.dat", {Int("Nummer"), RelationColumn("Orte", "Orte")});
  Add("Lieferanten.dat", {Int("Nummer"), RelationColumn("Orte", "Orte")});
  Add("Orte.rel", {Link("O-Kunden", "Kunden"), Link("R-Kunden", "Kunden")});
  ASSERT_EQ(Adl(1, 2)->LinkSlot, 3);
  ASSERT_EQ(Adl(2, 2)->LinkSlot, 3);
  // The link table is considered for closing here too, but the relation column in slot 2 still
  // points to slot 3, so CanClose refuses it. The second close finds no such column any more.
  EXPECT_EQ(session->CloseTable(1, true, true), 0);
  EXPECT_NE(session->GetRelation(3), nullptr);
  EXPECT_EQ(session->CloseTable(2, true, true), 0);
  EXPECT_EQ(session->GetRelation(3), nullptr);
}

TEST_F(SlotTest, ATableInUseStaysOpenWithError175UntilTheCursorIsGone) {
  Add("Kunden.dat");
  HoldingListener cursor;
  session->GetRelation(1)->AddListener(&cursor);
  EXPECT_EQ(session->CanClose(1), -175);
  EXPECT_EQ(session->CloseTable(1, false, true), -175);
  // CanClose only returns the code; it is CloseTable that records the error, with the relation's
  // name, after its second try has failed as well.
  EXPECT_EQ(Services()->ErrorNumber(), -175);
  EXPECT_EQ(Services()->ErrorArgument(), u"Kunden");
  EXPECT_NE(session->GetRelation(1), nullptr);

  TVlnTableSet all;
  VlnSetFull(all);
  // The first pass drops the empty slots from the set and leaves slot 1, which is in use. The
  // second pass closes nothing, and that ends the loop early.
  session->CloseTableSet(all);
  EXPECT_NE(session->GetRelation(1), nullptr) << "a table in use survives closing by set";

  session->GetRelation(1)->RemoveListener(&cursor);
  EXPECT_EQ(session->CloseTable(1, false, true), 0);
  EXPECT_EQ(session->GetRelation(1), nullptr);
}

// An accessor keeps the relation it found in its slot between uses: what
// the slot holds after a release, a new placement or the session's stop is
// what it must answer, also when the new relation lands where the old one
// was freed.
TEST_F(SlotTest, AnAccessorAnswersWhatItsSlotHoldsNowAfterReleasesPlacementsAndTheStop) {
  Add("Kunden.dat", {Int("Nummer")});
  TVlnAccessor accessor(static_cast<uint16_t>(number), "Eigener", 1);
  ASSERT_EQ(accessor.GetRelation(), session->GetRelation(1));
  EXPECT_EQ(accessor.GetRelation()->ColumnCount(), 1);
  // The relations alternate between two columns and one, so an answer kept from the previous
  // relation gives a wrong column count even if the new one has the same address.
  for (const char* next : {"Orte.dat", "Kunden.dat", "Orte.dat"}) {
    SCOPED_TRACE(next);
    // This accessor is a local that was not handed to the session's context, so the test takes it
    // off the listeners itself while the relation still exists.
    accessor.GetRelation()->RemoveListener(&accessor);
    session->ReleaseSlot(1);
    EXPECT_EQ(accessor.GetRelation(), nullptr);
    const bool orte = std::string(next) == "Orte.dat";
    ASSERT_EQ(orte ? Add(next, {Int("Plz"), Int("Einwohner")}) : Add(next, {Int("Nummer")}), 1);
    ASSERT_EQ(accessor.GetRelation(), session->GetRelation(1));
    EXPECT_EQ(accessor.GetRelation()->ColumnCount(), orte ? 2 : 1);
    // The listener is put back so that the next round, or the end of the test, can remove it in
    // the same way.
    accessor.GetRelation()->AddListener(&accessor);
  }
  accessor.GetRelation()->RemoveListener(&accessor);
  session->Stop();
  EXPECT_EQ(accessor.GetRelation(), nullptr);
}

// The relation stays in its slot but is closed and has no columns. EnsureTableOpen relies on this
// state: it finds the name and reopens the relation in the same slot, so the handle stays usable.
TEST_F(SlotTest, CloseWithoutReleaseKeepsTheSlot) {
  Add("Kunden.dat", {Int("Nummer")});
  EXPECT_EQ(session->CloseTable(1, false, false), 0);
  ASSERT_NE(session->GetRelation(1), nullptr);
  EXPECT_FALSE(session->IsSlotOpen(1));
  EXPECT_EQ(session->GetRelation(1)->ColumnCount(), 0);
}

TEST_F(SlotTest, IdleTablesAreClosedExceptSystemTablesAndTablesInUse) {
  Add("sys_UserTables.dat");
  Add("Kunden.dat");
  Add("Orte.dat");
  Add("Temp.dat");
  session->GetRelation(4)->TemporaryMark = 1;
  HoldingListener cursor;
  session->GetRelation(3)->AddListener(&cursor);

  // Only slot 4 carries the mark. Kunden is just as idle but is passed over, because this call is
  // limited to temporary tables.
  session->CloseIdleTables(true, false);
  EXPECT_EQ(session->GetRelation(4), nullptr);
  EXPECT_NE(session->GetRelation(2), nullptr);

  // Now each idle table goes, except that the name prefix "sys_" protects slot 1 and the cursor
  // protects slot 3.
  session->CloseIdleTables(false, false);
  EXPECT_NE(session->GetRelation(1), nullptr);
  EXPECT_EQ(session->GetRelation(2), nullptr);
  EXPECT_NE(session->GetRelation(3), nullptr);

  session->CloseIdleTables(false, true);
  EXPECT_EQ(session->GetRelation(1), nullptr);
  session->GetRelation(3)->RemoveListener(&cursor);
}

TEST_F(SlotTest, AVirtualRelationTakesAFurtherSlotAndBlocksClosingWhatItWraps) {
  Add("Kunden.dat", {Int("Nummer"), Int("Name")});
  TVlnRelation* kunden = session->GetRelation(1);
  int slot = session->OpenVirtualRelation("Auswahl", kunden);
  ASSERT_EQ(slot, 2);
  TVlnRelation* wrapper = session->GetRelation(2);
  ASSERT_NE(dynamic_cast<TVlnVirtualRelation*>(wrapper), nullptr);
  EXPECT_EQ(wrapper->Name(), "Auswahl");
  EXPECT_EQ(wrapper->ColumnCount(), 2);
  EXPECT_EQ(session->FindTable("auswahl"), 2);
  ASSERT_NE(session->GetAccessor(2), nullptr);

  // The wrapper reads through the relation it wraps, so CanClose looks for wrappers in the other
  // slots. The order must be wrapper first, then the wrapped relation.
  EXPECT_EQ(session->CloseTable(1, false, true), -175);
  EXPECT_EQ(session->CloseTable(2, false, true), 0);
  EXPECT_EQ(session->CloseTable(1, false, true), 0);
  // A null relation is refused before a slot is looked for or a wrapper is made.
  EXPECT_EQ(session->OpenVirtualRelation("Nichts", nullptr), -88);
}

// Closing the database while an outside accessor still reads a virtual
// relation: the wrapper goes before the relation it wraps, though it sits
// in the later slot (checked by the sanitizer build, where the wrapped
// relation going first makes the wrapper read freed memory).
TEST_F(SlotTest, ClosingTheDatabaseClosesAWrapperBeforeWhatItWraps) {
  Add("Kunden.dat", {Int("Nummer")});
  const int wrapper = session->OpenVirtualRelation("Auswahl", session->GetRelation(1));
  ASSERT_EQ(wrapper, 2);
  // Neither slot would pass CanClose now: the wrapper has two listeners, its default accessor and
  // this one, and Kunden is held by the wrapper. Closing the database has to empty both all the
  // same.
  TVlnAccessor outside(static_cast<uint16_t>(number), "Outside", static_cast<uint16_t>(wrapper));
  ASSERT_GT(session->GetRelation(wrapper)->ListenerCount(), 1) << "the outside accessor keeps it from closing";
  EXPECT_EQ(session->CloseDatabase(), 0);
  EXPECT_EQ(session->GetRelation(1), nullptr);
  EXPECT_EQ(session->GetRelation(2), nullptr);
  EXPECT_EQ(outside.GetRelation(), nullptr) << "the outside accessor finds its slot empty";
}

TEST_F(SlotTest, AVirtualRelationNeedsAFreeSlot) {
  Add("Kunden.dat");
  for (int i = 2; i <= 254; ++i) Add("T" + std::to_string(i) + ".dat");
  // The tables here are idle, yet the call is refused: unlike AddRelation, opening a virtual
  // relation does not close idle tables to gain a slot.
  EXPECT_EQ(session->OpenVirtualRelation("Auswahl", session->GetRelation(1)), -94);
  EXPECT_EQ(Services()->ErrorNumber(), -94);
}

TEST_F(SlotTest, ChecksThatFailToBindAreSkipped) {
  // A relation whose check constraints raise engine errors while binding
  // still registers; every constraint was asked.
  struct Bound : TVlnCondition {
    Bound(int* calls, bool fail) : TVlnCondition(nullptr, u"x"), calls_(calls), fail_(fail) {}
    int Kind() const override { return 0; }
    std::unique_ptr<TVlnCondition> Clone() const override { return nullptr; }
    void Prepare(int16_t) override {
      // The call is counted before the throw, so a constraint that fails to bind is counted too.
      ++*calls_;
      // PrepareChecks catches this exception type only; another type would leave its loop.
      if (fail_) throw EVlnEngine(int16_t{25}, std::string("x"));
    }
    void Reset() override {}
    bool Test() override { return true; }
    bool TestRecord(int16_t, uint8_t*) override { return true; }
    int* calls_;
    bool fail_;
  };
  // PrepareChecks reaches constraints only through these two methods, so overriding them is enough
  // to supply a list without a table file.
  struct Checked : FakeRelation {
    using FakeRelation::FakeRelation;
    TVlnNamedDefs checks;
    int32_t GetCheckCount() override { return checks.GetCount(); }
    TVlnCheckDef* GetCheck(int32_t n) override { return static_cast<TVlnCheckDef*>(checks.GetDef(n)); }
  };
  int calls = 0;
  auto relation = std::make_unique<Checked>(Services(), "Kunden.dat");
  // The failing constraint comes first, so a count of 2 proves that the loop went on after the
  // exception.
  relation->checks.Add(new TVlnCheckDef("a", std::make_unique<Bound>(&calls, true)));
  relation->checks.Add(new TVlnCheckDef("b", std::make_unique<Bound>(&calls, false)));
  relation->Open(0);
  // The typed pointer is kept because release() passes ownership to the session in the next step.
  Checked* raw = relation.get();
  ASSERT_EQ(session->AddRelation(relation.release()), 1);
  // AddRelation does not bind check constraints, OpenTable does, so the step is called directly.
  // It comes after the placement because Prepare is given the relation's slot.
  session->PrepareChecks(raw);
  EXPECT_EQ(calls, 2);
}

}  // namespace
