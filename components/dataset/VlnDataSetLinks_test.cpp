// Link and relation fields of the engine data set: link texts, resolving
// a written text, OnResolveLink and ResolveAllLinks, and relation lists
// read, changed and posted, checked in the link table itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/testsupport/EngineDataSet.h"
#include "engine/relations/relation/VlnFields.h"

namespace {

// Checks that texts written to link and relation fields end up as the right record ids. SetUp
// creates the places table Orte and the customers table Kunden, whose Ort links to a place and
// whose Tags relates customers to one another, and keeps the ids of the three rows posted to each.
// The tests change rows through the shared data set, while Pairs and StoredLinkId open raw cursors
// of their own to see what was really stored. Changes therefore have to be posted before these two
// are asked.
class LinkFieldsTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    std::vector<uint8_t> places = ColumnRecords({{"Name", 1, 30}, {"Id", 9, 1}});
    // The meaning of the text at 300 depends on the column: for Id it names a column of the same
    // table, for Ort and Tags it names a table.
    PutTextAt(places.data() + kVlnColumnRecordSize, 300, "Name");
    MakeTable("Orte", places);
    std::vector<uint8_t> customers = ColumnRecords({{"Name", 1, 20}, {"Id", 9, 1}, {"Ort", 10}, {"Tags", 12}});
    PutTextAt(customers.data() + kVlnColumnRecordSize, 300, "Name");
    PutTextAt(customers.data() + 2 * kVlnColumnRecordSize, 300, "Orte");
    // The relation column relates customers among themselves: a new
    // table's link table names the table it belongs to as the target of its
    // second column, so only a relation onto the table itself resolves.
    PutTextAt(customers.data() + 3 * kVlnColumnRecordSize, 300, "Kunden");
    // Sets the flags byte of the third column, Ort, so that it may be empty. The customers below
    // are posted without a place, and a later test clears the field.
    customers[2 * kVlnColumnRecordSize + 43] = 0x20;
    MakeTable("Kunden", customers);
    auto orte = DataSet("Orte");
    orte->Open();
    for (const char* name : {"Berlin", "Hamburg", "Muenchen"}) {
      orte->Append();
      orte->FieldByName("Name")->SetAsString(name);
      orte->Post();
      // The tests never assign Id; it is read after Post, once the row has its value.
      ids.push_back(static_cast<int32_t>(orte->FieldByName("Id")->AsInteger()));
    }
    data = DataSet("Kunden");
    data->Open();
    for (const char* name : {"Anna", "Bert", "Cleo"}) {
      data->Append();
      data->FieldByName("Name")->SetAsString(name);
      data->Post();
      friends.push_back(static_cast<int32_t>(data->FieldByName("Id")->AsInteger()));
    }
  }
  void TearDown() override {
    // The member would otherwise live until the fixture is destroyed, which is after the base
    // class has run its TearDown.
    data.reset();
    EngineDataSetTest::TearDown();
  }
  void MakeTable(const std::string& name, const std::vector<uint8_t>& columns) {
    const std::vector<uint8_t> header = HeaderRecord(name);
    ASSERT_EQ(VlnCreateTable(Session(), header.data(), nullptr,
                             static_cast<int16_t>(columns.size() / kVlnColumnRecordSize), columns.data(), 0, nullptr,
                             0, nullptr, 0, nullptr),
              0)
        << LastError(Session());
  }
  // The right ids of the record's pairs in the link table of Tags.
  std::vector<int32_t> Pairs(int32_t recordNo) {
    // The raw cursor is put on the record first, because the link cursor is opened from it and is
    // to list that record's pairs.
    const int32_t raw = RawCursor("Kunden");
    EXPECT_EQ(VlnGoToRecord(raw, recordNo), recordNo);
    const int32_t link = VlnOpenLinkTableCursor(raw, nullptr, "Tags");
    EXPECT_GT(link, 0) << LastError(Session());
    std::vector<int32_t> rights;
    // A negative result ends the walk, from the first call on if the record has no pairs; the list
    // is then empty.
    for (int32_t s = VlnFirstRecord(link); s >= 0; s = VlnMoveBy(link, 1)) {
      uint8_t record[8] = {};
      EXPECT_EQ(VlnGetRecord(link, record, 8), 0);
      rights.push_back(ThvMemory::ReadInteger(record, 4));
    }
    VlnCloseCursor(link);
    VlnCloseCursor(raw);
    // Makes the result independent of the order in the link table. Expected lists have to be given
    // in ascending order too.
    std::sort(rights.begin(), rights.end());
    return rights;
  }
  int32_t StoredLinkId(int32_t recordNo) {
    const int32_t raw = RawCursor("Kunden");
    EXPECT_EQ(VlnGoToRecord(raw, recordNo), recordNo);
    std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(raw)));
    EXPECT_EQ(VlnGetRecord(raw, record.data(), static_cast<int32_t>(record.size())), 0);
    // Only the field's position comes from the data set; the bytes are read through the raw
    // cursor, so an unposted change does not show here.
    TVlnFieldDef& def = data->FieldDefsVln().GetByName("Ort");
    int32_t id = 0;
    VlnGetLinkField(record.data(), def.RecordOffset, def.RecordLength, def.HasNullByte(), 5, id);
    VlnCloseCursor(raw);
    return id;
  }

  // In the order of posting: ids[0] is Berlin, ids[1] Hamburg, ids[2] Muenchen.
  std::vector<int32_t> ids;
  // Ids of Anna, Bert and Cleo, in that order.
  std::vector<int32_t> friends;
  std::unique_ptr<TTableDataSet> data;
};

TEST_F(LinkFieldsTest, LinkTextsAreResolvedToRecordIds) {
  TField* ort = data->FieldByName("Ort");
  EXPECT_EQ(ort->DataType(), ftString);
  EXPECT_EQ(ort->Size(), 255);
  EXPECT_EQ(data->FieldDefsVln().GetByName("Ort").Specification, "Orte");
  std::vector<std::string> asked;
  // The handler receives the nearest id as a proposal and accepts by setting cancel to false. For
  // Ham it keeps the proposed id, for Irgendwo it puts in its own.
  data->OnResolveLink = [&](TVlnDataSet&, int32_t fieldNo, const std::u16string& text, int32_t& id, bool& cancel) {
    asked.push_back(std::to_string(fieldNo) + ":" + hvWideToUtf8(text) + ":" + std::to_string(id));
    if (text == u"Ham") cancel = false;
    if (text == u"Irgendwo") {
      id = 3;
      cancel = false;
    }
  };
  data->Append();
  data->FieldByName("Name")->SetAsString("Erik");
  ort->SetAsString("Hamburg");
  EXPECT_TRUE(asked.empty()) << "an exact key needs no question";
  EXPECT_EQ(ort->AsString(), "Hamburg");
  EXPECT_EQ(data->GetLinkId(*ort), ids[1]);
  data->Post();
  // The number of the row just posted, which is Erik's.
  const int32_t anna = data->GetCurrentRecordNo();
  EXPECT_EQ(StoredLinkId(anna), ids[1]);
  EXPECT_EQ(ort->AsString(), "Hamburg");

  data->Edit();
  ort->SetAsString("Ham");  // the nearest key: the handler accepts it
  // Field 3 is Ort, and the proposal for Ham is Hamburg's id. The single entry also shows that the
  // exact text before it did not call the handler.
  EXPECT_EQ(asked, (std::vector<std::string>{"3:Ham:" + std::to_string(ids[1])}));
  ort->SetAsString("Irgendwo");  // beyond every key: the handler names record 3
  EXPECT_EQ(ort->AsString(), "Muenchen");
  data->OnResolveLink = nullptr;
  EXPECT_EQ(MessageOf([&] { ort->SetAsString("Bremen"); }),
            "\"Bremen\" ist kein gültiger Wert für das Feld \"Ort\"");
  EXPECT_EQ(ort->AsString(), "Muenchen") << "the stored id is kept";
  // Every text is asked for with ResolveAllLinks, an exact one too.
  data->ResolveAllLinks = true;
  // Without a handler nobody can accept the text, so even an existing key raises while
  // ResolveAllLinks is on.
  EXPECT_THROW(ort->SetAsString("Berlin"), EConvertError);
  data->ResolveAllLinks = false;
  ort->SetAsString("Berlin");
  ort->Clear();
  EXPECT_TRUE(ort->IsNull());
  // Stores the id directly, with no text to resolve; the display text then follows from the id.
  data->SetLinkId(*ort, ids[2]);
  EXPECT_EQ(ort->AsString(), "Muenchen");
  data->Post();
  EXPECT_EQ(StoredLinkId(anna), ids[2]);
  EXPECT_EQ(MessageOf([&] { data->GetLinkId(*data->FieldByName("Name")); }), "Feld Name ist kein Link-Feld");
}

TEST_F(LinkFieldsTest, ALinkToAMissingTargetReadsAsItsIdInParentheses) {
  data->Append();
  data->FieldByName("Name")->SetAsString("Bert");
  // Only three places exist, so 77 has no target. Neither SetLinkId nor Post objects to that.
  data->SetLinkId(*data->FieldByName("Ort"), 77);
  data->Post();
  EXPECT_EQ(data->FieldByName("Ort")->AsString(), "(77)");
  EXPECT_FALSE(data->FieldByName("Ort")->IsNull());
}

TEST_F(LinkFieldsTest, RelationListsAreReadChangedAndPosted) {
  TField* tags = data->FieldByName("Tags");
  EXPECT_EQ(tags->Size(), 8192);
  data->Append();
  data->FieldByName("Name")->SetAsString("Frida");
  // The blanks around the separator are not part of the names and are gone when the text is read
  // back.
  tags->SetAsString("Anna / Cleo");
  EXPECT_EQ(tags->AsString(), "Anna/Cleo");
  data->Post();
  const int32_t record = data->GetCurrentRecordNo();
  EXPECT_EQ(Pairs(record), (std::vector<int32_t>{friends[0], friends[2]}));
  // Read anew from the link table.
  data->Refresh();
  EXPECT_EQ(tags->AsString(), "Anna/Cleo");
  data->Edit();
  // Assigning a text replaces the whole list: the post removes the pairs with Anna and Cleo and
  // adds the one with Bert.
  tags->SetAsString("Bert");
  data->Post();
  EXPECT_EQ(Pairs(record), (std::vector<int32_t>{friends[1]}));
  // An item that stays unresolved raises, and the list stays as it was.
  data->Edit();
  // The item that fails stands between two good ones, so this also shows that Anna, resolved
  // before it, is not kept.
  EXPECT_THROW(tags->SetAsString("Anna/Niemand/Cleo"), EConvertError);
  EXPECT_EQ(tags->AsString(), "Bert");
  data->Post();
  EXPECT_EQ(Pairs(record), (std::vector<int32_t>{friends[1]})) << "no pair removed";
  data->Edit();
  tags->SetAsString("");
  EXPECT_EQ(tags->AsString(), "");
  data->Post();
  EXPECT_EQ(Pairs(record), (std::vector<int32_t>{}));
}

// The record and its pairs are posted together: when a pair cannot be
// written, neither is.
TEST_F(LinkFieldsTest, AFailedPairLeavesTheRecordUnwrittenToo) {
  TField* tags = data->FieldByName("Tags");
  data->Append();
  data->FieldByName("Name")->SetAsString("Dora");
  tags->SetAsString("Anna");
  data->Post();
  const int32_t record = data->GetCurrentRecordNo();
  const int32_t left = static_cast<int32_t>(data->FieldByName("Id")->AsInteger());
  data->Edit();
  // Reading the text loads the list while the pair still exists, so the data set goes on believing
  // that Anna is stored.
  EXPECT_EQ(tags->AsString(), "Anna");
  // Meanwhile the pair is removed behind the data set's back.
  {
    const int32_t raw = RawCursor("Kunden");
    ASSERT_EQ(VlnGoToRecord(raw, record), record);
    const int32_t link = VlnOpenLinkTableCursor(raw, nullptr, "Tags");
    // The 0 in the place of a new right id removes the pair.
    ASSERT_EQ(VlnSetLinkPair(link, left, friends[0], 0), 0) << LastError(Session());
    VlnCloseCursor(link);
    VlnCloseCursor(raw);
  }
  data->FieldByName("Name")->SetAsString("Dorothea");
  // The post now has to replace a pair that is gone. The name is changed along with it so that a
  // record written on its own would be noticed.
  tags->SetAsString("Bert");
  EXPECT_THROW(data->Post(), EVorlaneDBError);
  data->Cancel();
  // A second data set reads the table afresh, independent of the buffers of the first.
  auto other = DataSet("Kunden");
  other->Open();
  other->GotoRecordNo(record);
  EXPECT_EQ(other->FieldByName("Name")->AsString(), "Dora") << "the record was not written";
  EXPECT_EQ(Pairs(record), (std::vector<int32_t>{})) << "no pair was added";
}

}  // namespace
