/*
 * Tests how a link column turns auto-numbers into key texts and key texts back into auto-numbers.
 * A fixture registers an in-memory customers table in the global relation list, and an orders
 * table reaches it through the handle its services return for the slot. The tests call the two
 * conversions directly, then go through the field setters that accept texts. Each test gets a
 * fresh fixture, so records appended in one do not show up in another.
 */
#include <gtest/gtest.h>

#include "engine/relations/VlnColumns.h"
#include "engine/relations/VlnFields.h"
#include "engine/relations/VlnRelationList.h"
#include "engine/relations/testsupport/MemoryRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Customers (slot 1 of session 1) keyed by name, and orders whose column 2
// links to a customer.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnCreateRelationList();
    // The slot lookup must build the same handle that customers is registered under below, or the
    // link finds no open table.
    services.SetTableLookup([](const std::string&) { return 0; },
                            [](int slot) { return TRelationList::MakeHandle(1, slot); });
    customers.level = 5;
    customers.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 10); },
    };
    ASSERT_EQ(customers.Open(0), 0);
    customers.SetFlags(kOpenIndexes);
    // The ids follow neither the name order nor the record positions, so a result that mixed up
    // position and auto-number would show.
    const struct {
      int32_t id;
      const char* name;
    } rows[] = {{10, "Meier"}, {20, "Abel"}, {30, "Zorn"}};
    for (const auto& row : rows)
      customers.Add([&](uint8_t* r) {
        customers.PutIdValue(r, row.id);
        customers.PutStringOf(r, 2, row.name, false);
      });
    // The index in IdSlot supplies the key texts, here the name; the one in InrSlot orders the
    // same records by number.
    customers.IdSlot = static_cast<uint8_t>(customers.ParseIndexDefinition("ByKey", u"Name", false, 0, {}));
    customers.InrSlot = static_cast<uint8_t>(customers.ParseIndexDefinition("ByNr", u"Nr", false, 0, {}));
    ASSERT_TRUE(VlnRelationList()->Put(TRelationList::MakeHandle(1, 1), &customers));

    orders.level = 5;
    orders.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnAdlColumnDef>("Kunde", kTypeLink, 0, "Kunden"); },
    };
    ASSERT_EQ(orders.Open(0), 0);
    // Slot 1 is where customers is registered; with LinkSlot at 0 every text would give 0.
    dynamic_cast<TVlnAdlColumnDef*>(orders.ColumnDef(2))->LinkSlot = 1;
    record.assign(orders.RecordBuffer().size(), 0);
  }
  // Runs before the fixture's members are destroyed, so the list is gone before the tables it
  // points to.
  void TearDown() override { VlnFreeRelationList(); }
  // Starts at -1 so that a read which stores nothing is not taken for an empty link of 0.
  int32_t Link() {
    int32_t v = -1;
    orders.GetLinkOf(record.data(), 2, v);
    return v;
  }
  // Takes the 0-based position in the record list, not the auto-number: 3 is the first record
  // appended after SetUp.
  std::string NameOf(size_t index) {
    std::string name;
    customers.GetStringOf(customers.records[index].data(), 2, name);
    return name;
  }
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  MemoryRelation customers{&services, pm, dir.Path().string()};
  MemoryRelation orders{&services, pm, dir.Path().string()};
  std::vector<uint8_t> record;
};

TEST_F(LinkTest, GetLinkText) {
  const struct {
    int column;
    int32_t autoNumber;
    int16_t status;
    const char16_t* text;
  } cases[] = {
      {2, 10, 0, u"Meier"}, {2, 20, 0, u"Abel"}, {2, 99, 0, u""}, {1, 10, -162, u""},
  };
  for (const auto& c : cases) {
    // Text left from before must be gone even when the call fails, as for column 1, which is not a
    // link.
    std::u16string text = u"old";
    EXPECT_EQ(orders.GetLinkText(c.column, c.autoNumber, text), c.status) << c.autoNumber;
    EXPECT_EQ(text, c.text) << c.autoNumber;
  }
  // With the handle removed the slot no longer leads to an open table, though the customers object
  // itself still exists.
  VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
  std::u16string text;
  EXPECT_EQ(orders.GetLinkText(2, 10, text), -88);
  EXPECT_EQ(services.ErrorNumber(), -88);
}

// The cases share one table and build on each other: "Mei" is appended with 31, one above the
// highest id 30, and "Neu" then gets 32.
TEST_F(LinkTest, LinkIdFromTextFindsEqualKeysAndAppendsOthers) {
  const struct {
    const char16_t* text;
    int32_t autoNumber;
    size_t records;
  } cases[] = {
      {u"Meier", 10, 3}, {u"Abel", 20, 3}, {u"", 0, 3},
      // "Mei" lies before "Meier" but is not its key.
      {u"Mei", 31, 4}, {u"Neu", 32, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orders.LinkIdFromText(2, c.text), c.autoNumber) << hvWideToAnsi(c.text);
    EXPECT_EQ(customers.records.size(), c.records) << hvWideToAnsi(c.text);
  }
  EXPECT_EQ(NameOf(3), "Mei");
  EXPECT_EQ(NameOf(4), "Neu");
  // Column 1 has a plain column definition, so the cast fails and the result is 0 rather than an
  // error.
  EXPECT_EQ(orders.LinkIdFromText(1, u"Meier"), 0) << "not a link column";
}

TEST_F(LinkTest, LinkIdFromTextWithoutLinkedTable) {
  VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
  // A negative result keeps the caller from storing 0, which would clear the link.
  EXPECT_EQ(orders.LinkIdFromText(2, u"Meier"), -88);
  EXPECT_EQ(customers.records.size(), 3u);
}

TEST_F(LinkTest, SetFieldVariantTakesKeyTexts) {
  TVlnVariant v;
  VlnVarSetString(v, u"Abel", false);
  EXPECT_EQ(orders.SetFieldVariant(record.data(), 2, v), 0);
  EXPECT_EQ(Link(), 20);
  VlnVarSetString(v, u"Neu", false);
  EXPECT_EQ(orders.SetFieldVariant(record.data(), 2, v), 0);
  // "Neu" gets 31 here because it is the first record this test appends.
  EXPECT_EQ(Link(), 31);
  EXPECT_EQ(NameOf(3), "Neu");
}

TEST_F(LinkTest, PutFieldValueTakesKeyTexts) {
  // The three buffers hold their text differently: bytes ended by a zero, a length byte of 5
  // before the five letters of "Meier", and zero-ended 16-bit characters.
  const std::string zstr = std::string("Zorn") + '\0';
  const std::string shortText = std::string("\x05", 1) + "Meier";
  const char16_t wide[] = u"Abel";
  const struct {
    int format;
    const uint8_t* buffer;
    int32_t link;
  } cases[] = {
      {3, reinterpret_cast<const uint8_t*>(zstr.data()), 30},
      {4, reinterpret_cast<const uint8_t*>(shortText.data()), 10},
      {5, reinterpret_cast<const uint8_t*>(wide), 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orders.PutFieldValue(record.data(), 2, c.format, c.buffer, false), 0) << c.format;
    EXPECT_EQ(Link(), c.link) << c.format;
  }
  // All three names exist already, so no format may cause an append.
  EXPECT_EQ(customers.records.size(), 3u);
}

}  // namespace
