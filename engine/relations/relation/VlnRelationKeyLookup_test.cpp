/*
 * Runs the key lookup methods of a relation against real index files: text and values into keys,
 * keys back into text, records found by key or auto-number, and record lists sorted or extended.
 * The fixture opens the relation, then adds four rows, and each test creates the indexes it needs
 * through the fixture's helpers. By name and number the rows sort as Abel 5, Meier 1, Meier 2,
 * Zorn 9, which is record order 2, 3, 1, 4, and many expected results follow from that. Slot 49
 * holds no index and serves the failure paths.
 */
#include <gtest/gtest.h>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/testsupport/MemoryRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Customers with an auto-number, a name and a number; a table key index
// over name and number and an auto-number index, both real index files.
class KeyLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relation.level = 5;
    relation.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Nr", kTypeRecordId, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 10); },
        [] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, 0); },
    };
    ASSERT_EQ(relation.Open(0), 0);
    relation.SetFlags(kOpenIndexes);
    // Record numbers follow the order of adding, 1 to 4, while the auto-numbers run from 10 to 40,
    // so a method that returned the wrong kind of number would show up.
    const struct {
      int32_t id;
      const char* name;
      int32_t number;
    } rows[] = {{10, "Meier", 2}, {20, "Abel", 5}, {30, "Meier", 1}, {40, "Zorn", 9}};
    for (const auto& row : rows)
      relation.Add([&](uint8_t* r) {
        relation.PutIdValue(r, row.id);
        relation.PutStringOf(r, 2, row.name, false);
        relation.PutIntegerOf(r, 3, row.number, false);
      });
  }
  int Index(const std::string& name, const char16_t* definition) {
    const int16_t slot = relation.ParseIndexDefinition(name, definition, false, 0, {});
    // An ASSERT needs a void function, so a failed definition is only recorded here and the
    // negative slot still goes back to the test.
    EXPECT_GE(slot, 0) << services.GetErrorText();
    return slot;
  }
  // Only tests that call this have a table key in IdSlot and an auto-number index in InrSlot.
  void SystemIndexes() {
    relation.IdSlot = static_cast<uint8_t>(Index("ByKey", u"Name, Zahl"));
    relation.InrSlot = static_cast<uint8_t>(Index("ByNr", u"Nr"));
  }
  // The slot must hold an index, since its key length is read without a check.
  std::vector<uint8_t> KeyOf(int slot) {
    return std::vector<uint8_t>(static_cast<size_t>(relation.GetIndex(slot)->KeyLength()), 0);
  }
  // The directory, page manager and services stand before the relation, so they outlive it when
  // the members are destroyed.
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  MemoryRelation relation{&services, pm, dir.Path().string()};
};

TEST_F(KeyLookupTest, FindRecordByKeyText) {
  SystemIndexes();
  // A match of 2 means that all parts are equal, 1 that the next greater key was taken, 0 that
  // nothing was found. Meier alone leaves the number open at its lowest, so it lands on Meier 1
  // with auto-number 30; Meier, 3 runs on to Zorn, and Zz lies behind the last key.
  const struct {
    const char16_t* text;
    int32_t autoNumber;
    int match;
  } cases[] = {
      {u"Meier, 1", 30, 2}, {u"Meier,2", 10, 2}, {u"Meier", 30, 1}, {u"Meier, 3", 40, 1},
      {u"Abel, 5", 20, 2},  {u"A", 20, 1},       {u"Zz", 0, 0},
  };
  for (const auto& c : cases) {
    int match = -1;
    EXPECT_EQ(relation.FindRecordByKeyText(c.text, match), c.autoNumber) << hvWideToAnsi(c.text);
    EXPECT_EQ(match, c.match) << hvWideToAnsi(c.text);
    if (c.match > 0) {
      int32_t id = 0;
      relation.GetIdValue(relation.RecordBuffer().data(), id);
      EXPECT_EQ(id, c.autoNumber) << "the record found is in the buffer";
    }
  }
  int match = -1;
  // The second part does not convert to a number, which fails before any seek.
  EXPECT_EQ(relation.FindRecordByKeyText(u"Meier, zwei", match), -19);
  EXPECT_EQ(match, 0);
}

TEST_F(KeyLookupTest, FindRecordByKeyTextWithoutTableKey) {
  int match = -1;
  EXPECT_EQ(relation.FindRecordByKeyText(u"Meier", match), -64);
  EXPECT_EQ(match, 0);
  EXPECT_EQ(services.ErrorNumber(), -64);
}

TEST_F(KeyLookupTest, KeyToText) {
  const int slot = Index("ByKey", u"Name:4, Zahl");
  // The old content must vanish, both on success and for the slot without an index.
  std::u16string text = u"old";
  relation.KeyToText(relation.records[0].data(), slot, text);
  EXPECT_EQ(text, u"Mei, 2") << "a prefix part shows part length - 1 characters";
  relation.KeyToText(relation.records[0].data(), 49, text);
  EXPECT_EQ(text, u"");
}

TEST_F(KeyLookupTest, KeyFromValues) {
  const int slot = Index("ByKey", u"Name, Zahl");
  TVlnVariant values[2];
  values[0].VType = ValueType::String;
  values[0].Str = u"Abel";
  values[1].VType = ValueType::Integer;
  values[1].Num = 5;
  auto key = KeyOf(slot), expected = KeyOf(slot);
  // The third argument is the index of the last value, not their count, so 1 hands over both
  // values.
  ASSERT_EQ(relation.KeyFromValues(slot, values, 1, 7, key.data()), 0);
  relation.BuildKey(relation.records[1].data(), relation.GetIndex(slot)->Descriptor(), 7, expected.data());
  EXPECT_EQ(key, expected);
  EXPECT_EQ(relation.KeyFromValues(49, values, 1, 7, key.data()), -6);
  EXPECT_EQ(services.ErrorNumber(), -6);
}

TEST_F(KeyLookupTest, KeyFieldPositionAndValue) {
  const int slot = Index("ByKey", u"Name:4, Zahl, Nr");
  const int prefix = Index("Whole", u"Name, Zahl");
  // Offsets leave out the four-byte record number in front of the parts. With Name:4 the number
  // starts at 4 and Nr at 8; with the whole name, which takes 11 bytes, the number starts at 11.
  const struct {
    int slot, column, position;
    int32_t offset;
  } cases[] = {
      {slot, 2, -1, 0},  // shorter than the column
      {slot, 3, 2, 4},   {slot, 1, 3, 8}, {prefix, 2, 1, 0}, {prefix, 3, 2, 11}, {prefix, 1, -1, 0}, {49, 3, -1, 0},
  };
  for (const auto& c : cases) {
    int32_t offset = -5;
    EXPECT_EQ(relation.KeyFieldPosition(c.column, c.slot, offset), c.position) << c.slot << "/" << c.column;
    if (c.position > 0) {
      EXPECT_EQ(offset, c.offset) << c.slot << "/" << c.column;
    }
  }
  auto key = KeyOf(prefix);
  relation.BuildKey(relation.records[3].data(), relation.GetIndex(prefix)->Descriptor(), 4, key.data());
  TVlnVariant value;
  EXPECT_EQ(relation.KeyFieldValue(key.data(), prefix, 2, 3, value), 1);
  EXPECT_EQ(value.Num, 9);
  EXPECT_EQ(relation.KeyFieldValue(key.data(), prefix, 2, 2, value), 1);
  EXPECT_EQ(value.Str, u"Zorn");
  // Modes other than 2 find nothing, even for a column that is in the key.
  EXPECT_EQ(relation.KeyFieldValue(key.data(), prefix, 1, 3, value), 0);
  EXPECT_EQ(relation.KeyFieldValue(key.data(), prefix, 2, 1, value), 0);
}

TEST_F(KeyLookupTest, LocateRecordKey) {
  const int slot = Index("ByKey", u"Name, Zahl");
  for (int32_t n = 1; n <= 4; ++n)
    EXPECT_EQ(relation.LocateRecordKey(relation.records[static_cast<size_t>(n - 1)].data(), slot), n);
  // Meier 3 does not exist, so the seek stops at Zorn 9 and the comparison of the parts has to
  // reject it.
  auto other = relation.records[0];
  relation.PutIntegerOf(other.data(), 3, 3, false);
  EXPECT_EQ(relation.LocateRecordKey(other.data(), slot), 0);
  relation.PutStringOf(other.data(), 2, "Zzz", false);
  EXPECT_EQ(relation.LocateRecordKey(other.data(), slot), 0) << "after the last entry";
}

TEST_F(KeyLookupTest, SearchKeyFromText) {
  const int slot = Index("ByKey", u"Name, Zahl");
  auto key = KeyOf(slot);
  // An upper bound (high) lies above every key with the given parts, a
  // lower bound below them.
  ASSERT_EQ(relation.SearchKeyFromText(2, slot, u"Meier", key.data(), u',', true), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), INT32_MAX);
  // Offset 15 is four bytes of record number plus eleven bytes of name.
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 15), INT32_MAX) << "open part padded with its highest value";
  ASSERT_EQ(relation.SearchKeyFromText(2, slot, u"Meier", key.data(), u',', false), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), 1);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 15), INT32_MIN);
  const struct {
    const char16_t* text;
    int16_t status;
    int32_t recordNo;
  } cases[] = {{u"17", 0, 17}, {u" 3 ", 0, 3}, {u"x1", -46, 0}, {u"", -46, 0}, {u"99999999999", -46, 0}};
  for (const auto& c : cases) {
    // The zero shows that a failed conversion leaves the record number in the key alone.
    ThvMemory::WriteInteger(key.data(), 0, 0);
    EXPECT_EQ(relation.SearchKeyFromText(1, slot, c.text, key.data(), u',', false), c.status) << hvWideToAnsi(c.text);
    EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), c.recordNo) << hvWideToAnsi(c.text);
  }
}

TEST_F(KeyLookupTest, AutoNumbers) {
  SystemIndexes();
  // 15 lies between two entries, so the seek reaches 20 and the number must be compared again; 50
  // lies behind the last entry, and 0 and -3 are turned away without a seek.
  const struct {
    int32_t autoNumber, recordNo;
  } cases[] = {{10, 1}, {20, 2}, {30, 3}, {40, 4}, {15, 0}, {0, 0}, {-3, 0}, {50, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(relation.RecordNoOfAutoNumber(c.autoNumber), c.recordNo) << c.autoNumber;
    if (c.recordNo > 0) {
      EXPECT_EQ(relation.AutoNumberOfRecord(c.recordNo), c.autoNumber);
    }
  }
  EXPECT_EQ(relation.AutoNumberOfRecord(9), -19);
  // The search itself uses InrSlot only, yet the method also asks for a table key.
  relation.IdSlot = 255;
  EXPECT_EQ(relation.RecordNoOfAutoNumber(10), 0) << "no table key";
}

std::vector<int32_t> Entries(const TVlnBookmarkList& list) {
  std::vector<int32_t> v(static_cast<size_t>(list.Count()));
  if (!v.empty()) list.CopyTo(v.data());
  return v;
}

TEST_F(KeyLookupTest, SortRecordList) {
  // The list goes in as 4, 3, 1, 2. The minus sign turns the name alone, so the two Meiers stay in
  // ascending number order.
  const struct {
    const char16_t* definition;
    std::vector<int32_t> order;
  } cases[] = {
      {u"Name, Zahl", {2, 3, 1, 4}},
      {u"-Name, Zahl", {4, 3, 1, 2}},
      {u"Zahl", {3, 1, 2, 4}},
      {u"Name", {2, 1, 3, 4}},  // equal names keep record order
  };
  for (const auto& c : cases) {
    TVlnBookmarkList list;
    for (int32_t n : {4, 3, 1, 2}) list.Add(n);
    EXPECT_EQ(relation.SortRecordList(c.definition, list), 0) << hvWideToAnsi(c.definition);
    EXPECT_EQ(Entries(list), c.order) << hvWideToAnsi(c.definition);
  }
  TVlnBookmarkList list;
  list.Add(2);
  // Record 9 does not exist. It stands in the middle so that the last read, of record 1, succeeds.
  list.Add(9);
  list.Add(1);
  EXPECT_EQ(relation.SortRecordList(u"Name", list), 0) << "the last read decides";
  EXPECT_EQ(list.Count(), 3) << "an unreadable record stays listed";
  EXPECT_LT(relation.SortRecordList(u"Unbekannt", list), 0);
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(KeyLookupTest, InsertSorted) {
  const int slot = Index("ByKey", u"Name, Zahl");
  // Record 5 repeats the name and number of record 1, so only the record number tells their keys
  // apart.
  relation.Add([&](uint8_t* r) {
    relation.PutIdValue(r, 50);
    relation.PutStringOf(r, 2, "Meier", false);
    relation.PutIntegerOf(r, 3, 2, false);
  });
  const struct {
    std::vector<int32_t> before;
    int32_t record;
    std::vector<int32_t> after;
  } cases[] = {
      {{}, 1, {1}},
      {{2, 3, 4}, 1, {2, 3, 1, 4}},
      {{3, 1, 4}, 2, {2, 3, 1, 4}},
      {{2, 3, 1}, 4, {2, 3, 1, 4}},
      {{2, 3, 1, 4}, 5, {2, 3, 1, 5, 4}},  // after the equal key of a lower record
  };
  for (const auto& c : cases) {
    TVlnBookmarkList list;
    for (int32_t n : c.before) list.Add(n);
    EXPECT_EQ(relation.InsertSorted(c.record, list, slot), 0);
    EXPECT_EQ(Entries(list), c.after) << c.record;
  }
  TVlnBookmarkList list;
  list.Add(1);
  // The list must come back unchanged when there is no index to order by.
  EXPECT_EQ(relation.InsertSorted(2, list, 49), -28);
  EXPECT_EQ(Entries(list), std::vector<int32_t>{1});
}

TEST(KeyLookupNoAutoNumber, AutoNumberOfRecordNeedsTheColumn) {
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  MemoryRelation relation{&services, pm, dir.Path().string()};
  relation.columnMakers = {[] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, 0); }};
  ASSERT_EQ(relation.Open(0), 0);
  // The missing auto-number column is reported before any read, so it does not matter that record
  // 1 does not exist.
  EXPECT_EQ(relation.AutoNumberOfRecord(1), -64);
  EXPECT_EQ(services.ErrorNumber(), -64);
}

TEST(KeyLookupElevenParts, OnlyTheFirstTenPartsHavePositions) {
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  MemoryRelation relation{&services, pm, dir.Path().string()};
  std::u16string definition;
  // The definition grows to $1, $2 and so on up to $11, one long integer each.
  for (int i = 1; i <= 11; ++i) {
    relation.columnMakers.push_back(
        [i] { return std::make_unique<TVlnColumnDef>("C" + std::to_string(i), kTypeLongInt, 0); });
    definition += (i > 1 ? u", $" : u"$") + hvAnsiToWide(std::to_string(i));
  }
  ASSERT_EQ(relation.Open(0), 0);
  relation.SetFlags(kOpenIndexes);
  const int16_t slot = relation.ParseIndexDefinition("Wide", definition, false, 0, {});
  ASSERT_GE(slot, 0) << services.GetErrorText();
  int32_t offset = 0;
  EXPECT_EQ(relation.KeyFieldPosition(10, slot, offset), 10);
  // Nine parts of four bytes stand before the tenth.
  EXPECT_EQ(offset, 36);
  EXPECT_EQ(relation.KeyFieldPosition(11, slot, offset), -1);
}

}  // namespace
