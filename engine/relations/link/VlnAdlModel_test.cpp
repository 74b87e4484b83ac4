// The link model on real tables of a directory database: link conditions
// and their errors, the link tree through link columns, relation columns,
// back-links and conditions, held-back virtual relations, requested tables
// and the field descriptors of each kind of join.
#include "engine/relations/link/VlnAdlModel.h"

#include <gtest/gtest.h>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

class LinkModelTest : public ShopSessionTest {
 protected:
  void SetUp() override {
    ShopSessionTest::SetUp();
    OpenShop();
    ASSERT_EQ(CreateSessionTable(*session, "Customers", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}}), 0);
    ASSERT_EQ(CreateSessionTable(*session, "Orders",
                                 {{"Id", kTypeRecordId, 1},
                                  {"Customer", kTypeLink, 0, 0, u"Customers"},
                                  {"Code", kTypeString, 10},
                                  {"Amount", kTypeFloat, 2},
                                  {"Lines", kTypeRelation, 0, 0, u"Products"}}),
              0);
    ASSERT_EQ(CreateSessionTable(*session, "Items",
                                 {{"Id", kTypeRecordId, 1}, {"Order", kTypeLink, 0, 0, u"Orders"}, {"Qty", kTypeLongInt}}),
              0);
    ASSERT_EQ(CreateSessionTable(*session, "Notes",
                                 {{"Id", kTypeRecordId, 1}, {"Order", kTypeLink, 0, 0x40, u"Orders"}}),
              0);
    ASSERT_EQ(CreateSessionTable(*session, "Products", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}}), 0);
    ASSERT_EQ(CreateSessionTable(*session, "Lines.rel",
                                 {{"O-Orders", kTypeLink, 0, 0, u"Orders"}, {"R-Products", kTypeLink, 0, 0, u"Products"}}),
              0);
    ASSERT_EQ(CreateSessionTable(*session, "Codes", {{"Code", kTypeString, 10}, {"Text", kTypeString, 30}}), 0);
    model = session->LinkModel();
    ASSERT_NE(model, nullptr);
  }

  int Open(const std::string& name) {
    const int16_t slot = session->OpenTable(name, u"", 15, true, 0, false, false);
    EXPECT_GT(slot, 0) << name << ": " << Services()->GetErrorText();
    return slot;
  }

  TVlnLinkTreeEntry Entry(const std::string& name) { return model->TreeEntry(session->FindTable(name)); }
  int Column(const std::string& table, const std::string& column) {
    return session->FindRelation(table)->ColumnNoFromSpec(column);
  }

  TVlnAdlModel* model = nullptr;
};

TEST_F(LinkModelTest, LinkConditionsAndTheirErrors) {
  Open("Orders");
  Open("Codes");
  struct Case {
    const char16_t* text;
    int16_t result;
    int recorded;  // 0: nothing recorded
  } cases[] = {
      {u"$Orders[Code]=$Codes[Code]", 0, 0},
      {u"$$Orders[Code]=$$Codes[Code]", 0, 0},                 // a second "$" is skipped
      {u"xOrders[Code]=yCodes[Code]", 0, 0},                   // the first character is not looked at
      {u"$Orders[Code]$Codes[Code]", -vleEqualsMissing, vleEqualsMissing},
      {u"$Orders Code=$Codes[Code]", -2, 0},
      {u"$Orders[Code]=$Codes Code", -2, 0},
      {u"$Nowhere[Code]=$Codes[Code]", -vleBadTableName, vleBadTableName},
      {u"$Orders[Code]=$Nowhere[Code]", -vleBadTableName, vleBadTableName},
      {u"$Orders[Code,Amount]=$Codes[Code]", -vleLinkFieldPair, vleLinkFieldPair},  // a field without partner
      {u"$Orders[Amount]=$Codes[Code]", -vleLinkFieldPair, vleLinkFieldPair},       // float against text
      {u"$Orders[Id]=$Codes[Text]", -vleLinkFieldPair, vleLinkFieldPair},
  };
  for (const Case& c : cases) {
    Services()->SetError(0, "");
    const int before = model->GetLinkCount();
    EXPECT_EQ(model->AddLink(c.text, true), c.result) << hvWideToAnsi(c.text);
    EXPECT_EQ(model->GetLinkCount(), before) << "a check adds nothing";
    if (c.recorded) {
      EXPECT_EQ(Services()->ErrorNumber(), -c.recorded) << hvWideToAnsi(c.text);
    }
    EXPECT_EQ(model->AddLink(c.text, false), c.result);
    EXPECT_EQ(model->GetLinkCount(), before + (c.result >= 0 ? 1 : 0));
  }
  // An unknown field fails with the field-list compiler's error.
  EXPECT_LT(model->AddLink(u"$Orders[Nope]=$Codes[Code]", false), 0);
  EXPECT_EQ(model->LinkText(1), u"$Orders[Code]=$Codes[Code]");
  EXPECT_EQ(model->LinkText(0), u"");
  EXPECT_EQ(model->LinkText(model->GetLinkCount() + 1), u"");
}

TEST_F(LinkModelTest, TheTwoHundredFiftyFifthLinkIsRefused) {
  Open("Orders");
  Open("Codes");
  for (int i = 0; i < kVlnMaxLinks; ++i) ASSERT_EQ(model->AddLink(u"$Orders[Code]=$Codes[Code]", false), 0);
  EXPECT_EQ(model->AddLink(u"$Orders[Code]=$Codes[Code]", false), -vleOutOfMemory);
  EXPECT_EQ(Services()->ErrorNumber(), -vleOutOfMemory);
  EXPECT_EQ(model->GetLinkCount(), kVlnMaxLinks);
  model->ClearLinks();
  EXPECT_EQ(model->GetLinkCount(), 0);
}

TEST_F(LinkModelTest, UserLinksAreTheNewestAndGoFirst) {
  Open("Orders");
  const int codes = Open("Codes");
  ASSERT_EQ(model->AddLink(u"$Orders[Code]=$Codes[Code]", false), 0);
  ASSERT_EQ(model->AddUserLink(u"$Codes[Code]=$Orders[Code]"), 0);
  ASSERT_EQ(model->AddUserLink(u"$Orders[Code]=$Codes[Text]"), 0);
  EXPECT_EQ(model->AddUserLink(u"$Orders[Amount]=$Codes[Text]"), -vleLinkFieldPair);
  EXPECT_EQ(model->GetUserLinkCount(), 2);
  model->TrimUserLinks(1);
  EXPECT_EQ(model->GetUserLinkCount(), 1);
  EXPECT_EQ(model->GetLinkCount(), 2);
  EXPECT_EQ(model->LinkText(2), u"$Codes[Code]=$Orders[Code]");
  model->ClearUserLinks();
  EXPECT_EQ(model->GetLinkCount(), 1);
  EXPECT_EQ(model->GetUserLinkCount(), 0);
  // Releasing a slot removes the links of its table.
  ASSERT_EQ(model->AddUserLink(u"$Codes[Code]=$Orders[Code]"), 0);
  ASSERT_EQ(session->CloseTable(codes, true, true), 0);
  EXPECT_EQ(model->GetLinkCount(), 0);
  EXPECT_EQ(model->GetUserLinkCount(), 0);
}

// The trees of the examples, one row per table: its parent, the kind of
// join and the reference.
TEST_F(LinkModelTest, TreesThroughLinkRelationAndBackLinkColumns) {
  Open("Products");
  const int orders = Open("Orders");  // opens Lines.rel with it
  const int customers = Open("Customers");
  const int items = Open("Items");
  const int notes = Open("Notes");
  const int lines = session->FindTable("Lines.rel");
  const int products = session->FindTable("Products");
  ASSERT_GT(lines, 0);
  ASSERT_GT(products, 0);
  ASSERT_EQ(model->SetPrimaryTable(orders), 0);
  struct Row {
    int slot, parent;
    uint8_t kind;
    int reference;
  } rows[] = {
      {orders, 0, kVlnLinkNone, 0},
      {customers, orders, kVlnLinkParentColumn, Column("Orders", "Customer")},
      {items, orders, kVlnLinkOwnColumn, Column("Items", "Order")},
      {notes, 0, kVlnLinkNone, 0},  // its only link column has flag 0x40
      {lines, orders, kVlnLinkOwnColumn, 1},
      {products, lines, kVlnLinkParentColumn, 2},
  };
  for (const Row& r : rows) {
    const TVlnLinkTreeEntry e = model->TreeEntry(r.slot);
    EXPECT_EQ(e.parent, r.parent) << r.slot;
    EXPECT_EQ(e.kind, r.kind) << r.slot;
    EXPECT_EQ(e.reference, r.reference) << r.slot;
  }

  // Customers hangs below Orders by Orders' link column: in = that column,
  // out = Customers' auto-number index.
  TVlnShortKeyDescriptor in, out;
  model->GetLinkFieldsIn(customers, in);
  model->GetLinkFieldsOut(customers, out);
  EXPECT_EQ(in.Column(0), Column("Orders", "Customer"));
  EXPECT_EQ(in.Type(0), kTypeLink);
  EXPECT_EQ(in.Length(0), session->GetRelation(orders)->ColumnSize(Column("Orders", "Customer")));
  TVlnRelation* customerTable = session->GetRelation(customers);
  ASSERT_TRUE(customerTable->EnsureIndexOpen(customerTable->InrSlot, true));
  EXPECT_EQ(out.Column(0), customerTable->GetIndex(customerTable->InrSlot)->Descriptor().Column(0));
  EXPECT_EQ(model->LinkIndexOf(customers), 0);
  std::u16string names;
  EXPECT_EQ(model->LinkFieldNamesIn(customers, orders, names), 1);
  EXPECT_EQ(names, u"Customer");
  EXPECT_EQ(model->LinkFieldNamesOut(customers, items, names), 0) << "not its parent";
  EXPECT_EQ(names, u"");

  // Items by its own column: out = its index over Order, in = Orders' sys_Inr.
  auto* orderColumn = dynamic_cast<TVlnAdlColumnDef*>(session->GetRelation(items)->ColumnDef(Column("Items", "Order")));
  EXPECT_EQ(model->LinkIndexOf(items), orderColumn->LinkIndexSlot);
  EXPECT_EQ(model->LinkFieldNamesOut(items, orders, names), 1);
  EXPECT_EQ(names.substr(0, 5), u"Order");
  model->GetLinkFieldsIn(items, in);
  TVlnRelation* orderTable = session->GetRelation(orders);
  ASSERT_TRUE(orderTable->EnsureIndexOpen(orderTable->InrSlot, true));
  EXPECT_EQ(in.Column(0), orderTable->GetIndex(orderTable->InrSlot)->Descriptor().Column(0));
  EXPECT_EQ(model->LinkIndexOf(orders), -1);

  // Requested {Items}: its parent Orders joins; Orders has no parent.
  TVlnTableSet wanted{};
  VlnSetInclude(wanted, items);
  ASSERT_EQ(model->SetTableSet(wanted), 0);
  EXPECT_TRUE(VlnSetContains(model->RequestedTables(), orders));
  EXPECT_FALSE(VlnSetContains(model->RequestedTables(), customers));

  // Collected: Products and its ancestors that have parents; the root
  // Orders only because it is in the source.
  TVlnTableSet source{}, target{};
  VlnSetInclude(source, products);
  VlnCollectLinkedTables(*session, *model, source, target);
  EXPECT_TRUE(VlnSetContains(target, products));
  EXPECT_TRUE(VlnSetContains(target, lines));
  EXPECT_FALSE(VlnSetContains(target, orders));
}

TEST_F(LinkModelTest, ChainsBelowTheRootAndRequestedAncestors) {
  const int items = Open("Items");
  const int customers = Open("Customers");
  const int orders = Open("Orders");
  // Items is the root: Orders by Items' link column, Customers below Orders.
  ASSERT_EQ(model->SetPrimaryTable(items), 0);
  EXPECT_EQ(Entry("Orders").parent, items);
  EXPECT_EQ(Entry("Customers").parent, orders);
  EXPECT_EQ(Entry("Customers").kind, kVlnLinkParentColumn);
  TVlnTableSet wanted{};
  VlnSetInclude(wanted, customers);
  ASSERT_EQ(model->SetTableSet(wanted), 0);
  EXPECT_TRUE(VlnSetContains(model->RequestedTables(), orders));
  EXPECT_TRUE(VlnSetContains(model->RequestedTables(), items));
  // No primary: nothing is joined but by conditions.
  ASSERT_EQ(model->SetPrimaryTable(0), 0);
  EXPECT_EQ(Entry("Orders").parent, 0);
}

TEST_F(LinkModelTest, ConditionsAttachOnlyAChildWithAnIndexOverItsFields) {
  const int orders = Open("Orders");
  const int codes = Open("Codes");
  ASSERT_EQ(model->SetPrimaryTable(orders), 0);
  // Codes has no index over Code: the condition is used up without effect.
  ASSERT_EQ(model->AddLink(u"$Codes[Code]=$Orders[Code]", false), 0);
  EXPECT_EQ(model->GetParentTable(codes), 0);
  ASSERT_GE(session->GetRelation(codes)->ParseIndexDefinition("ByCode", u"Code", false, 0, nullptr), 0);
  ASSERT_EQ(model->RebuildLinkTree(), 0);
  const TVlnLinkTreeEntry e = model->TreeEntry(codes);
  EXPECT_EQ(e.parent, orders);
  EXPECT_EQ(e.kind, kVlnLinkCondition);
  EXPECT_EQ(e.reference, 1);
  std::u16string names;
  EXPECT_EQ(model->LinkFieldNamesOut(codes, orders, names), 1);
  EXPECT_EQ(names, u"Code");
  EXPECT_EQ(model->LinkFieldNamesIn(codes, orders, names), 1);
  EXPECT_EQ(names, u"Code");
  EXPECT_GE(model->LinkIndexOf(codes), 0);
}

TEST_F(LinkModelTest, AVirtualRelationAttachesAfterTheOthers) {
  const int orders = Open("Orders");
  const int codes = Open("Codes");
  ASSERT_GE(session->GetRelation(codes)->ParseIndexDefinition("ByCode", u"Code", false, 0, nullptr), 0);
  const int view = session->OpenVirtualRelation("CodeView", session->GetRelation(codes));
  ASSERT_GT(view, 0);
  ASSERT_EQ(model->SetPrimaryTable(orders), 0);
  // Both conditions could hang the view below the primary or Codes; the
  // newest (to Codes) is tried first, but the view is held back until
  // Codes is in the tree.
  ASSERT_EQ(model->AddLink(u"$CodeView[Code]=$Orders[Code]", false), 0);
  ASSERT_EQ(model->AddLink(u"$Codes[Code]=$Orders[Code]", false), 0);
  ASSERT_EQ(model->AddLink(u"$CodeView[Code]=$Codes[Code]", false), 0);
  EXPECT_EQ(model->GetParentTable(codes), orders);
  EXPECT_EQ(model->GetParentTable(view), codes);
}

}  // namespace
