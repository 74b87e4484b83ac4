// Master/detail links between cursors on both kinds of database: the
// detail cursor walks the orders of the master's customer (found through a
// plan over the link), sorted by an order text when one is given; record
// number 0 selects nothing; a master of another session is refused; a
// master on the same table is reached through an alias relation that is gone
// afterwards; a linked append fills the link column; the link model is left
// as it was found.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorSqlServices.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/sql/VlnCursorSqlServices.h"
#include "engine/sql/testsupport/CursorLanguageTest.h"

namespace {

using Records = std::vector<int32_t>;

// Checks cursor links with six customers and six orders that SetUp lays down before each test. A
// test moves the master cursor to a record, calls LinkTo on the detail cursor with the master's
// number, that record and a link text, then compares what Walk returns with OrdersOf or a literal
// list. Orders are named by record number, so the sequence of kOrders matters. Several tests also
// compare the link model or the list of open relations before and after LinkTo, and one puts its
// own services object in front of the SQL engine to see which master relation the plan gets.
struct Order {
  int32_t nr, kunde, betrag;
};

// Records 1..6; by customer: 1 -> {5}, 2 -> {1, 2, 4}, 4 -> {3}, 6 -> {6}.
const Order kOrders[] = {{1, 2, 300}, {2, 2, 100}, {3, 4, 50}, {4, 2, 200}, {5, 1, 10}, {6, 6, 70}};

class CursorLinkTest : public CursorLanguageTest {
 protected:
  // Column numbers count from 1 in the sequence given to MakeTable; a column added in front there
  // must be added here too.
  enum OrderColumn { kNr = 1, kKunde, kBetrag };
  void SetUp() override {
    CursorLanguageTest::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so without this test the code below
    // would go on with a half-built session.
    if (HasFatalFailure()) return;
    AddSix();
    orders = MakeTable("Auftrag", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
    ASSERT_GT(orders, 0);
    auto* ordersTable = dynamic_cast<TVlnTable*>(session->GetRelation(orders));
    ASSERT_GE(ordersTable->CreateIndex("ByKunde", u"Kunde", nullptr, 0, false), 0) << Services()->GetErrorText();
    for (const Order& o : kOrders) {
      TVlnAccessor filler(static_cast<uint16_t>(number), "Filler", static_cast<uint16_t>(orders));
      TVlnVariant value;
      ASSERT_EQ(filler.Append(), 0);
      // The first element spells out std::pair because the element type of the list is deduced
      // from it alone; the bare braces after it are then converted to that type.
      for (auto [column, v] : {std::pair{kNr, o.nr}, {kKunde, o.kunde}, {kBetrag, o.betrag}}) {
        VlnVarSetInt64(value, false, v);
        ASSERT_EQ(filler.SetFieldValue(column, value), 0);
      }
      ASSERT_EQ(filler.Post(), 0);
    }
    master = Open("Master");
    detail = Open("Detail", orders);
    ASSERT_GT(master, 0);
    ASSERT_GT(detail, 0);
  }
  TVlnCursor& M() { return Cursor(master); }
  TVlnCursor& D() { return Cursor(detail); }
  // Reads the id from the stored record instead of taking the record number for it. EXPECT is used
  // because ASSERT cannot leave a function that returns a value; after a failed read the id is
  // whatever the zeroed buffer yields.
  int32_t IdOf(int32_t record) {
    std::vector<uint8_t> buffer(static_cast<size_t>(table->GetRecordSize()));
    EXPECT_EQ(table->ReadRecord(record, buffer.data()), 0);
    int32_t id = 0;
    table->GetIdValue(buffer.data(), id);
    return id;
  }
  // The orders of a customer id, by a plain loop over the fixture's rows.
  static Records OrdersOf(int32_t id) {
    Records found;
    // Row i of kOrders was appended as record i + 1, so id 2 matches indexes 0, 1 and 3 and yields
    // {1, 2, 4}. Ids without orders, such as 3, yield an empty list.
    for (size_t i = 0; i < std::size(kOrders); ++i)
      if (kOrders[i].kunde == id) found.push_back(static_cast<int32_t>(i + 1));
    return found;
  }
  // Lists the open relations in slot order, so comparing two snapshots shows a relation left
  // behind, one lost, or a changed sequence.
  std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (int s = 1; s <= 254; ++s)
      if (TVlnRelation* r = session->GetRelation(s)) names.push_back(r->Name());
    return names;
  }
  // The detail column stands on the left and the master column on the right.
  static constexpr const char16_t* kLink = u"Auftrag[Kunde]=Kunden[Id]";
  int orders = 0;
  int16_t master = 0, detail = 0;
};

INSTANTIATE_TEST_SUITE_P(Kinds, CursorLinkTest, ::testing::Values(DatabaseKind::Directory, DatabaseKind::SingleFile),
                         DatabaseKindName);

TEST_P(CursorLinkTest, TheDetailWalksTheOrdersOfTheMastersRecord) {
  TVlnAdlModel& model = *session->LinkModel();
  // Both values are taken before the first LinkTo; each pass must find them unchanged, so nothing
  // may pile up over six links.
  const int userLinks = model.GetUserLinkCount();
  const int primary = model.GetPrimaryTable();
  for (int32_t record = 1; record <= 6; ++record) {
    SCOPED_TRACE(record);
    ASSERT_EQ(M().GoToRecord(record), record);
    ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), record, kLink, u""), 0) << Services()->GetErrorText();
    Records walked = Walk(D());
    // Without an order text the test expects no particular sequence, so the walk is sorted before
    // it is compared with the ascending list of OrdersOf.
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, OrdersOf(IdOf(record)));
    EXPECT_EQ(D().GetRecordCount(), static_cast<int32_t>(OrdersOf(IdOf(record)).size()));
    EXPECT_EQ(D().LinkMaster(), master);
    EXPECT_EQ(D().AppendMaster, master) << "new orders are linked to the master";
    EXPECT_EQ(model.GetUserLinkCount(), userLinks) << "the link text left the model again";
    EXPECT_EQ(model.GetPrimaryTable(), primary);
  }
}

TEST_P(CursorLinkTest, AnOrderTextSortsTheSelectionAndRecordNumberZeroSelectsNothing) {
  ASSERT_EQ(M().GoToRecord(2), 2);
  // Customer 2 has orders 1, 2 and 4 with amounts 300, 100 and 200, so ascending amounts give
  // records 2, 4, 1. The walk is not sorted here, as the sequence is what is being tested.
  ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), 2, kLink, u"Betrag"), 0) << Services()->GetErrorText();
  EXPECT_EQ(Walk(D()), (Records{2, 4, 1})) << "by amount: 100, 200, 300";
  ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), 2, kLink, u"-Betrag"), 0) << Services()->GetErrorText();
  EXPECT_EQ(Walk(D()), (Records{1, 4, 2})) << "descending";
  // The master still stands on record 2, so the empty selection comes from the 0 passed to LinkTo
  // and not from the master's position.
  ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), 0, kLink, u""), 0);
  EXPECT_EQ(Walk(D()), Records{});
  EXPECT_EQ(D().GetRecordCount(), 0);
  EXPECT_EQ(D().First(), kCursorNoRecord);
}

TEST_P(CursorLinkTest, AMasterOfAnotherSessionIsRefused) {
  auto* second = new TVlnLocalSession;
  const int secondNumber = VlnSessionList()->Add(second);
  ASSERT_GT(secondNumber, 0);
  ASSERT_EQ(second->Start(static_cast<uint16_t>(secondNumber)), 0);
  // The second session opens the same database, so Kunden exists there too and the link text would
  // fit; only the session differs.
  second->SetDatabasePath(location);
  ASSERT_EQ(second->OpenDatabase(), 0);
  const int theirSlot = second->OpenTable("Kunden", u"", 15, false, 0, false, false);
  ASSERT_GT(theirSlot, 0);
  const int16_t foreign = VlnCursorTableOpen(second->GetRelationHandle(theirSlot), "Foreign");
  ASSERT_GT(foreign, 0);
  ASSERT_EQ(Cursor(foreign).GoToRecord(2), 2);
  EXPECT_EQ(D().LinkTo(static_cast<uint8_t>(foreign), 2, kLink, u""), -16);
  EXPECT_EQ(Services()->ErrorNumber(), -16);
  EXPECT_EQ(hvWideToAnsi(Services()->ErrorArgument()), "Auftrag<->Kunden");
  EXPECT_EQ(D().LinkMaster(), 0) << "no link kept";
  EXPECT_EQ(D().LinkTo(200, 2, kLink, u""), -16) << "no cursor at all";
  // The cursor stands on a relation of the second session, so it is closed before that session
  // leaves the list.
  EXPECT_EQ(VlnCursorTableClose(foreign), 0);
  VlnSessionList()->Remove(secondNumber);
}

// Records the tables open while the plan runs, then lets the SQL engine's
// services do the work.
class WatchingServices : public IVlnCursorSqlServices {
 public:
  int16_t ConditionToNative(TVlnDbContext& context, const std::u16string& text, bool ignoreCase, bool partial,
                            std::u16string& native) override {
    return real.ConditionToNative(context, text, ignoreCase, partial, native);
  }
  int16_t CollectDetailRecords(TVlnLocalSession& session, int detailSlot, int masterSlot, TVlnAccessor& master,
                               int32_t masterRecord, std::vector<int32_t>& records, int& tableCount) override {
    // The name is copied during the call because the alias relation no longer exists once LinkTo
    // has returned.
    TVlnRelation* m = session.GetRelation(masterSlot);
    masterName = m ? m->Name() : "";
    return real.CollectDetailRecords(session, detailSlot, masterSlot, master, masterRecord, records, tableCount);
  }
  // Public so that the test can install it directly when the watching is over.
  TVlnCursorSqlServices real;
  std::string masterName;
};

TEST_P(CursorLinkTest, AMasterOnTheSameTableIsReachedThroughAnAliasThatIsGoneAfterwards) {
  const int32_t clone = Add("Klon", 2);  // Zahl 2: the customer with id 2's own
  const int16_t same = Open("SameTable");
  ASSERT_EQ(M().GoToRecord(2), 2);
  ASSERT_EQ(IdOf(2), 2);
  const std::vector<std::string> before = TableNames();
  WatchingServices watching;
  VlnSetCursorSqlServices(&watching);
  // Both sides name Kunden. The master's Id is 2, so the link selects the customers whose Zahl is
  // 2, which is the clone alone.
  const int16_t status = Cursor(same).LinkTo(static_cast<uint8_t>(master), 2, u"Kunden[Zahl]=Kunden[Id]", u"");
  VlnSetCursorSqlServices(&watching.real);
  ASSERT_EQ(status, 0) << Services()->GetErrorText();
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; a
  // result other than 0 means the name starts differently.
  EXPECT_EQ(watching.masterName.rfind("Alias", 0), 0u) << watching.masterName;
  EXPECT_GT(watching.masterName.size(), 5u) << "a number follows";
  EXPECT_EQ(Walk(Cursor(same)), (Records{clone}));
  EXPECT_EQ(TableNames(), before) << "the alias relation is gone";
  EXPECT_EQ(session->FindTable(watching.masterName), -1);
  // The services installed above live inside a local object, so the shared instance has to go back
  // in before the test ends.
  VlnInstallCursorSqlServices();
}

TEST_P(CursorLinkTest, ALinkedAppendFillsTheLinkColumnAndJoinsTheSelection) {
  ASSERT_EQ(M().GoToRecord(6), 6);
  ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), 6, kLink, u""), 0);
  EXPECT_EQ(Walk(D()), (Records{6}));
  // LinkTo has set AppendMaster to the master's number; passing it on makes the append a linked
  // one. The test itself sets only Nr, so the Kunde value checked below can come only from the
  // link.
  ASSERT_EQ(D().AppendLinked(D().AppendMaster), 0);
  TVlnVariant value;
  VlnVarSetInt64(value, false, 7);
  ASSERT_EQ(D().Accessor().SetFieldValue(kNr, value), 0);
  ASSERT_EQ(D().PostInsert(), 0) << Services()->GetErrorText();
  TVlnRelation& relation = *session->GetRelation(orders);
  std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
  // Six orders exist already, so the new one is record 7.
  ASSERT_EQ(relation.ReadRecord(7, record.data()), 0);
  int32_t kunde = 0;
  EXPECT_TRUE(relation.GetIntegerOf(record.data(), kKunde, kunde));
  EXPECT_EQ(kunde, IdOf(6));
  EXPECT_EQ(Walk(D()), (Records{6, 7})) << "the new order is in the selection";
}

TEST_P(CursorLinkTest, TheDetailFollowsWhenTheLinkIsReapplied) {
  ASSERT_EQ(M().GoToRecord(4), 4);
  ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), 4, kLink, u""), 0);
  EXPECT_EQ(Walk(D()), (Records{3}));
  // Another cursor gives customer 4 a second order: the next First
  // re-applies the link.
  const int16_t writer = Open("Writer", orders);
  ASSERT_EQ(Cursor(writer).Append(), 0);
  TVlnVariant value;
  VlnVarSetInt64(value, false, 4);
  // Only the link column is set, since it alone decides whether the order belongs to customer 4.
  ASSERT_EQ(Cursor(writer).Accessor().SetFieldValue(kKunde, value), 0);
  ASSERT_EQ(Cursor(writer).PostInsert(), 0);
  // The insert through the other cursor has only marked the selection as out of date; the walk
  // that follows brings in record 7.
  EXPECT_TRUE(D().RelinkPending());
  EXPECT_EQ(Walk(D()), (Records{3, 7}));
}

TEST_P(CursorLinkTest, TheMarkOrderSurvivesARelinkWithTheFilterAppliedToTheNewSelection) {
  // The filter is set before any link exists, so its first marks cover the whole table: amounts
  // 300, 100 and 200 pass, while 50, 10 and 70 do not.
  ASSERT_EQ(D().SetFilterText(u"Betrag >= 100", 1), 0);
  ASSERT_EQ(D().SetMarkOrder(true), 0);
  EXPECT_EQ(Walk(D()), (Records{1, 2, 4}));
  // Customers 4 and 6 each have one order, of 50 and 70, which the filter drops, so their marks
  // are empty although their selections are not. Going back to customer 2 shows that the marks are
  // worked out anew after an empty result.
  const struct {
    int32_t customer;
    Records marks;
  } steps[] = {{2, {1, 2, 4}}, {4, {}}, {6, {}}, {2, {1, 2, 4}}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.customer);
    ASSERT_EQ(M().GoToRecord(step.customer), step.customer);
    ASSERT_EQ(D().LinkTo(static_cast<uint8_t>(master), step.customer, kLink, u""), 0);
    EXPECT_TRUE(D().MarkOrder()) << "switched on again";
    Records walked = Walk(D());
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, step.marks);
    // With the mark order off the walk must show all orders of the customer, which proves that the
    // filter narrowed the marks and not the selection.
    ASSERT_EQ(D().SetMarkOrder(false), 0);
    walked = Walk(D());
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, OrdersOf(IdOf(step.customer))) << "the selection underneath";
    // Switched on again so that the next LinkTo starts with the mark order in force.
    ASSERT_EQ(D().SetMarkOrder(true), 0);
  }
}

// A group's members are customers, through the relation column Mitglieder
// and its link table.
TEST_P(CursorLinkTest, ARelationColumnLinksThroughItsLinkTable) {
  const int members = MakeTable("Mitglieder.rel", {{"O-Gruppe", kTypeLink, 0, u"Gruppe"}, {"R-Kunden", kTypeLink, 0, u"Kunden"}});
  ASSERT_GT(members, 0);
  const int groups = MakeTable("Gruppe", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 10}, {"Mitglieder", kTypeRelation, 0, u"Kunden"}});
  ASSERT_GT(groups, 0);
  // Mitglieder.rel refers to Gruppe, which is created after it, so the link columns are bound only
  // when both tables exist.
  session->BindLinkColumns(1);
  TVlnRelation& link = *session->GetRelation(members);
  ASSERT_GE(dynamic_cast<TVlnTable&>(link).CreateIndex("ByGruppe", u"${O-Gruppe}", nullptr, 0, false), 0)
      << Services()->GetErrorText();
  for (const char* name : {"A", "B"}) {
    TVlnAccessor filler(static_cast<uint16_t>(number), "Filler", static_cast<uint16_t>(groups));
    ASSERT_EQ(filler.Append(), 0);
    ASSERT_EQ(filler.SetFieldAsString(2, name, false), 0);
    ASSERT_EQ(filler.Post(), 0);
  }
  // The pair of group 1 and customer 4 is stored twice on purpose: the link table then has three
  // rows for group 1, yet the selection must be {2, 4}.
  for (auto [group, customer] : {std::pair{1, 2}, {1, 4}, {2, 6}, {1, 4}}) {
    std::vector<uint8_t> record(static_cast<size_t>(link.GetRecordSize()));
    ASSERT_EQ(link.InitRecord(record.data()), 0);
    link.PutLinkOf(record.data(), 1, group, false);
    link.PutLinkOf(record.data(), 2, customer, false);
    ASSERT_GT(link.AppendRecord(record.data(), nullptr), 0) << Services()->GetErrorText();
  }
  const int16_t group = Open("Groups", groups);
  const int16_t member = Open("Members");
  for (auto [g, want] : {std::pair{1, Records{2, 4}}, {2, Records{6}}}) {
    SCOPED_TRACE(g);
    ASSERT_EQ(Cursor(group).GoToRecord(g), g);
    // The relation column sits on the master's side, and the brackets of the detail table stay
    // empty.
    ASSERT_EQ(Cursor(member).LinkTo(static_cast<uint8_t>(group), g, u"Kunden[]=Gruppe[Mitglieder]", u""), 0)
        << Services()->GetErrorText();
    EXPECT_EQ(Walk(Cursor(member)), want) << "each customer once";
    EXPECT_EQ(session->LinkModel()->GetUserLinkCount(), 0);
  }
}

TEST_P(CursorLinkTest, FaultyLinkTextsAreRefusedAndNothingIsKept) {
  ASSERT_EQ(M().GoToRecord(2), 2);
  // The first two texts lack the brackets or the whole master side and give -54; the other two
  // have the full form but name columns that do not fit, and give -154.
  const struct {
    const char16_t* text;
    int16_t status;
  } cases[] = {
      {u"Auftrag Kunde = Kunden Id", -54},
      {u"Auftrag[Kunde]", -54},
      {u"Auftrag[Kunde]=Kunden[]", -154},  // Kunde is no relation column
      {u"Auftrag[]=Kunden[$Name]", -154},
  };
  const std::vector<std::string> before = TableNames();
  for (const auto& test : cases) {
    SCOPED_TRACE(hvWideToAnsi(test.text));
    // The detail cursor is used again for each case, so a link kept from one refusal would show in
    // the checks below.
    EXPECT_EQ(D().LinkTo(static_cast<uint8_t>(master), 2, test.text, u""), test.status);
    EXPECT_EQ(D().LinkMaster(), 0);
    EXPECT_EQ(session->LinkModel()->GetUserLinkCount(), 0);
    EXPECT_EQ(TableNames(), before);
  }
}

}  // namespace
