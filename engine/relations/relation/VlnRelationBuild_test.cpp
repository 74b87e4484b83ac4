/*
 * Drives the creation, building, rebuilding, lookup and dropping of indexes through a relation
 * held in memory whose index files lie in a temporary folder. The tests open the fixture's
 * relation, add records, and then reach BuildIndex through a definition, a descriptor, or the
 * opening of an index with no usable file. Records go in before the index is made because the
 * build reads them. Results are read back by walking from IndexFirst through IndexNext until a
 * nonzero status, often against a separately sorted copy. Keys start with a four-byte record
 * number, so the first key part begins at byte 4. Names that are not temporary need kOpenIndexes
 * set first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/testsupport/MemoryRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Gives each test a fresh relation with two columns, a long integer at record offset 0 and a text
// of up to ten characters at offset 4. kOpenIndexes is left unset, so a test that creates ordinary
// indexes sets it itself.
class IndexBuildTest : public ::testing::Test {
 protected:
  // The level is set before the relation opens because it governs the field format, the number of
  // index slots and whether CreateIndexFromDescriptor appends ".ind" to a name.
  void Open(int16_t level = 5) {
    relation.level = level;
    relation.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 10); },
    };
    ASSERT_EQ(relation.Open(0), 0);
  }
  // The multiplier scatters the numbers, so record order is not index order: with modulo 1000 the
  // first three are 0, 919 and 838. While n does not exceed the modulo, the values used in these
  // tests are distinct; a small modulo makes them repeat, as 30 records over modulo 10 hold each
  // value three times.
  void AddRecords(int n, int modulo) {
    for (int i = 0; i < n; ++i)
      relation.Add([&](uint8_t* r) {
        VlnPutIntegerField(r, 0, 4, false, relation.level, (i * 7919) % modulo, false);
        VlnPutStringField(r, 4, relation.ColumnSize(2), false, relation.level, "N" + std::to_string(i), false);
      });
  }
  // The first part of every entry in index order.
  std::vector<int32_t> Walk(int slot) {
    // The loop ends on any nonzero status, an error as well as the end of the index, so a caller
    // that must see every entry also checks the count.
    std::vector<int32_t> values;
    std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(slot)->KeyLength()), 0);
    for (int r = relation.IndexFirst(slot, key.data()); r == 0; r = relation.IndexNext(slot, key.data()))
      values.push_back(ThvMemory::ReadInteger(key.data(), 4));
    return values;
  }
  // Asks the relation for the path but does not complete the name: at level 3 the caller passes
  // the ".ind" that creation appended.
  bool Exists(const std::string& name) {
    std::string path;
    relation.GetIndexFilePath(name, path);
    return std::filesystem::exists(path);
  }
  // The order of these members matters: the relation is built last from the other three and
  // destroyed first, while its services, page manager and folder still exist.
  TempDir dir;
  TVlnPageManager pm;
  TVlnServices services{1};
  MemoryRelation relation{&services, pm, dir.Path().string()};
};

TEST_F(IndexBuildTest, BuildFromRecordsInOrderWithProgress) {
  Open();
  relation.SetFlags(kOpenIndexes);
  AddRecords(250, 1000);
  std::vector<std::pair<int32_t, int32_t>> calls;
  // A capacity of 0 makes BuildIndex fall back on the relation's own GetCapacity.
  int16_t slot = relation.ParseIndexDefinition("ByNumber", u"Zahl", false, 0,
                                               [&](int32_t done, int32_t total) { calls.push_back({done, total}); });
  ASSERT_GE(slot, 0) << services.GetErrorText();
  ASSERT_GE(calls.size(), 2u);
  // Every record ticks twice, once when its key is made and once when the key enters the tree,
  // hence 500 for 250 records. Reports come at each hundredth, 500 / 100 = 5 ticks, between an
  // opening call with 0 and a closing call with the total.
  EXPECT_EQ(calls.front(), std::make_pair(0, 500));
  EXPECT_EQ(calls.back(), std::make_pair(500, 500));
  for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].first % 5, 0) << i;
  std::vector<int32_t> values = Walk(slot);
  ASSERT_EQ(values.size(), 250u);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  // The name is found whatever its case, while a definition has to agree in direction too: "-Zahl"
  // does not match the ascending index.
  EXPECT_EQ(relation.FindIndexByName("BYNUMBER"), slot);
  EXPECT_EQ(relation.FindIndexByName("Other"), -6);
  EXPECT_EQ(relation.FindIndexByDefinition(u"Zahl"), slot);
  EXPECT_EQ(relation.FindIndexByDefinition(u"-Zahl"), -1);
  std::u16string description;
  relation.GetIndexDescription(slot, true, false, 1, description);
  EXPECT_EQ(description, u"Zahl");
  relation.GetIndexDescription(49, true, false, 1, description);
  EXPECT_EQ(description, u"");
  std::vector<uint8_t> key(8, 0);
  ASSERT_EQ(relation.IndexLast(slot, key.data()), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 4), values.back());
}

// One index object made again with other parts, or opened again over a
// file whose parts differ from those it was last given, orders by its new
// parts from the first compare on: a build, inserts and a walk against a
// sorted copy, over a tree of several levels.
TEST_F(IndexBuildTest, AnIndexMadeAgainWithOtherPartsOrdersByThem) {
  Open();
  relation.SetFlags(kOpenIndexes);
  // The products wrap past the modulus about fifteen times over 2000 records, yet no value
  // repeats, so the ascending list reversed is the one right descending order.
  AddRecords(2000, 1000003);
  const int16_t slot = relation.ParseIndexDefinition("Order", u"Zahl", false, 0, nullptr);
  ASSERT_GE(slot, 0) << services.GetErrorText();
  std::vector<int32_t> ascending = Walk(slot);
  ASSERT_EQ(ascending.size(), 2000u);
  ASSERT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
  const std::vector<int32_t> descending(ascending.rbegin(), ascending.rend());

  // The reference stays usable through the steps below because the index is closed and opened
  // again without giving up its slot.
  TVlnIndexFile& index = *relation.GetIndex(slot);
  TVlnKeyDescriptor up, down;
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"Zahl", up), 0);
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"-Zahl", down), 0);
  VlnIndexClose(index);
  ASSERT_EQ(VlnIndexSetDescriptor(index, down), 0);
  ASSERT_EQ(VlnIndexCreateStorage(index, 512), 0);  // small nodes: several levels
  // As a rebuild, this takes the descriptor from the open index and empties the existing storage
  // instead of creating new storage. The capacity argument plays no part then, so the 512-byte
  // nodes chosen above remain.
  ASSERT_EQ(relation.BuildIndex(slot, 0, true, nullptr), 0) << services.GetErrorText();
  EXPECT_GE(index.Tree().Height(), 3);
  EXPECT_EQ(Walk(slot), descending);

  // Given the old parts while closed, the object opens its file and takes
  // the file's parts: inserts and the walk follow them.
  VlnIndexClose(index);
  ASSERT_EQ(VlnIndexSetDescriptor(index, up), 0);
  ASSERT_EQ(VlnIndexOpen(index), 0);
  ASSERT_EQ(index.Descriptor(), down);
  std::vector<int32_t> expected = descending;
  for (int32_t value : {-5, 1000004, 500001}) {
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()), 0);
    // The made-up record numbers are 7000, 7001 and 7002, beyond the 2000 real records, so no new
    // key can equal an existing one even if its value does. The values fall below, above and
    // within the range of the built ones.
    ThvMemory::WriteInteger(key.data(), 0, static_cast<int32_t>(5000 + expected.size()));
    ThvMemory::WriteInteger(key.data(), 4, value);
    ASSERT_EQ(VlnIndexInsertFlagged(index, key.data()), 0);
    expected.push_back(value);
  }
  // Sorting through reverse iterators leaves the vector descending when read forwards.
  std::sort(expected.rbegin(), expected.rend());
  EXPECT_EQ(Walk(slot), expected);
}

// A build over many equal leading values orders the entries
// by every part and then by record number, in both directions, as a sort
// of the records' own values orders them; several batches of keys.
TEST_F(IndexBuildTest, EqualLeadingValuesOrderByTheirOtherParts) {
  Open();
  relation.SetFlags(kOpenIndexes);
  const int count = 3000;
  // A record's own values and its number, counted from 1 as BuildIndex counts, let the expected
  // order be worked out without any key code.
  struct Row {
    int32_t number;
    std::string name;
    int32_t record;
  };
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    // Names in reverse of the record order within a value: the build must
    // sort the keys of one value by their second part.
    Row row{(i * 7919) % 7, "N" + std::to_string(100000 - i), i + 1};
    relation.Add([&](uint8_t* r) {
      VlnPutIntegerField(r, 0, 4, false, relation.level, row.number, false);
      VlnPutStringField(r, 4, relation.ColumnSize(2), false, relation.level, row.name, false);
    });
    rows.push_back(row);
  }
  // Reads the record number at the start of each key rather than the column value, since that
  // alone tells entries with equal values apart.
  auto recordsInOrder = [&](int slot) {
    std::vector<int32_t> records;
    std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(slot)->KeyLength()), 0);
    for (int r = relation.IndexFirst(slot, key.data()); r == 0; r = relation.IndexNext(slot, key.data()))
      records.push_back(ThvMemory::ReadInteger(key.data(), 0));
    return records;
  };
  struct Case {
    const char16_t* definition;
    bool descending, byName;
  };
  int made = 0;
  for (const Case& c : {Case{u"Zahl", false, false}, Case{u"-Zahl", true, false}, Case{u"Zahl,Name", false, true},
                        Case{u"-Zahl,Name", true, true}}) {
    SCOPED_TRACE(hvWideToUtf8(c.definition));
    const int16_t slot =
        relation.ParseIndexDefinition("Order" + std::to_string(++made), c.definition, false, 0, nullptr);
    ASSERT_GE(slot, 0) << services.GetErrorText();
    std::vector<Row> expected = rows;
    // Record numbers break ties upwards even for a descending column: for "-Zahl" the records with
    // value 6 come first, but among themselves from the lowest number to the highest.
    std::sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
      if (a.number != b.number) return c.descending ? a.number > b.number : a.number < b.number;
      if (c.byName && a.name != b.name) return a.name < b.name;
      return a.record < b.record;
    });
    std::vector<int32_t> records;
    for (const Row& row : expected) records.push_back(row.record);
    EXPECT_EQ(recordsInOrder(slot), records);
  }
}

// The two roads of a build: keys that fit in the page cache sorted whole
// and loaded into the tree in order, more keys than that (a cache of 32 KB
// against 3,000 keys of 15 bytes or more) inserted batch by batch.  Over text keys
// that differ in case only, many equal values, in both directions: each
// road keys every record once, with its record's key, in the order of the
// part-by-part compare (an independent sort of the keys by TreeCompare),
// counts the entries and notes the equal values in the status byte; the
// index then takes inserts and deletes, and reads back sound after them.
TEST_F(IndexBuildTest, BothRoadsOfABuildKeyEveryRecordInTheTreesOrder) {
  Open();
  relation.SetFlags(kOpenIndexes);
  const int count = 3000;
  const char* const spellings[] = {"abc", "ABC", "Abd", "abd", "b", ""};
  // The spelling cycles with i modulo 6 and the number with i modulo 13, so the 78 pairs each
  // occur at least 38 times in 3000 records. Equal values therefore meet under the two-part
  // definitions as well as under Name alone.
  for (int i = 0; i < count; ++i)
    relation.Add([&](uint8_t* r) {
      VlnPutIntegerField(r, 0, 4, false, relation.level, (i * 7919) % 13, false);
      VlnPutStringField(r, 4, relation.ColumnSize(2), false, relation.level, spellings[(i * 31) % 6], false);
    });
  struct Road {
    const char* what;
    int64_t cacheKilobytes;  // 0: no limit
  };
  int made = 0;
  for (const Road& road : {Road{"in order", 0}, Road{"in batches", 32}}) {
    SCOPED_TRACE(road.what);
    // Without a limit BuildIndex sorts whole whatever fits in 64 MB. With 32 KB, the smallest key
    // set, 3000 * 15 = 45,000 bytes, already exceeds the 32,768 allowed, so each definition goes
    // through the batches.
    pm.AddCacheLimit(road.cacheKilobytes);
    for (const char16_t* definition : {u"Name", u"-Name", u"Zahl,Name", u"-Zahl,-Name"}) {
      SCOPED_TRACE(hvWideToUtf8(definition));
      const int16_t slot =
          relation.ParseIndexDefinition("Road" + std::to_string(++made), definition, false, 0, nullptr);
      ASSERT_GE(slot, 0) << services.GetErrorText();
      TVlnIndexFile& index = *relation.GetIndex(slot);
      const size_t length = static_cast<size_t>(index.KeyLength());
      std::vector<std::vector<uint8_t>> expected;
      // Each expected key comes straight from BuildKey, whereas the build may copy the columns by
      // a plan; equal bytes in the walk show that both ways agree.
      for (int32_t n = 1; n <= count; ++n) {
        std::vector<uint8_t> key(length);
        relation.BuildKey(relation.records[static_cast<size_t>(n - 1)].data(), index.Descriptor(), n, key.data());
        expected.push_back(key);
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [&](const auto& a, const auto& b) { return index.KeyLess(a.data(), b.data()); });
      std::vector<std::vector<uint8_t>> walked;
      std::vector<uint8_t> key(length);
      for (int r = relation.IndexFirst(slot, key.data()); r == 0; r = relation.IndexNext(slot, key.data()))
        walked.push_back(key);
      EXPECT_EQ(walked, expected);
      EXPECT_EQ(VlnIndexEntryCount(index), count);
      EXPECT_EQ(VlnIndexStatusByte(index), 0) << "equal values met";
      // Counts the entries in the tree itself, apart from the count that the index keeps, and
      // checks their order on the way.
      int64_t total = 0, disorder = 0;
      ASSERT_EQ(index.Tree().CountEntries(total, disorder), 0);
      EXPECT_EQ(total, count);
      EXPECT_EQ(disorder, 0);
      // Every third key out, and back in under numbers past the records'.
      for (size_t i = 0; i < expected.size(); i += 3) ASSERT_EQ(VlnIndexDelete(index, expected[i].data()), 0) << i;
      for (size_t i = 0; i < expected.size(); i += 3) {
        // The new numbers run from 3001 for i = 0 to 5998 for i = 2997, so none meets a number
        // still in the index. They move each key behind its equals, which is why the expected list
        // is sorted again.
        ThvMemory::WriteInteger(expected[i].data(), 0, count + static_cast<int32_t>(i) + 1);
        ASSERT_EQ(VlnIndexInsertFlagged(index, expected[i].data()), 0) << i;
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [&](const auto& a, const auto& b) { return index.KeyLess(a.data(), b.data()); });
      walked.clear();
      for (int r = relation.IndexFirst(slot, key.data()); r == 0; r = relation.IndexNext(slot, key.data()))
        walked.push_back(key);
      EXPECT_EQ(walked, expected);
      EXPECT_EQ(VlnIndexEntryCount(index), count);
    }
    // Takes back just what this road added, so that the limit of one road does not carry over to
    // the next.
    pm.SubtractCacheLimit(road.cacheKilobytes);
  }
}

// Distinct values leave the status byte as a new index has it; one pair of
// equal values among them clears it, as inserts would.
TEST_F(IndexBuildTest, TheStatusByteSaysWhetherEqualValuesMet) {
  Open();
  relation.SetFlags(kOpenIndexes);
  AddRecords(500, 1000003);
  const int16_t distinct = relation.ParseIndexDefinition("Distinct", u"Zahl", false, 0, nullptr);
  ASSERT_GE(distinct, 0) << services.GetErrorText();
  EXPECT_EQ(VlnIndexStatusByte(*relation.GetIndex(distinct)), 1);
  // Repeats the number of the record made with i = 250: 1,979,750 modulo 1,000,003 is 979,747.
  // This is the only pair of equal values among the 501 records.
  relation.Add([&](uint8_t* r) { VlnPutIntegerField(r, 0, 4, false, relation.level, (250 * 7919) % 1000003, false); });
  const int16_t pair = relation.ParseIndexDefinition("Pair", u"Zahl", false, 0, nullptr);
  ASSERT_GE(pair, 0) << services.GetErrorText();
  EXPECT_EQ(VlnIndexStatusByte(*relation.GetIndex(pair)), 0);
  // A unique build is refused only after all keys are in, when the status byte has dropped to 0.
  EXPECT_EQ(relation.ParseIndexDefinition("Unique", u"Zahl", true, 0, nullptr), -30);
}

TEST_F(IndexBuildTest, RightsNamesAndExistingFiles) {
  Open();
  AddRecords(20, 1000);
  TVlnKeyDescriptor d;
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"Name", d), 0);
  // The missing right is noticed before a slot is taken or a file made. A temporary name is exempt
  // from that check, so CreateTempIndex succeeds just below.
  EXPECT_EQ(relation.CreateIndexFromDescriptor("ByName", d, false, 0, nullptr), -149);
  EXPECT_FALSE(Exists("ByName"));
  int16_t temp = relation.CreateTempIndex(d, false);
  ASSERT_GE(temp, 0);
  EXPECT_EQ(relation.GetIndex(temp)->IndexName, "tmp001");

  relation.SetFlags(kOpenIndexes);
  // The list of indexes is searched before the disk, so a listed name gives -23 although its file
  // exists too; -22 is left for a file that no index in the list owns, like the one written next.
  EXPECT_EQ(relation.CreateIndexFromDescriptor("tmp001", d, false, 0, nullptr), -23);
  std::string path;
  relation.GetIndexFilePath("Stray", path);
  WriteTestFile(path, "keep me");
  EXPECT_EQ(relation.CreateIndexFromDescriptor("Stray", d, false, 0, nullptr), -22);
  EXPECT_EQ(ReadTestFile(path), "keep me");
  // CreateTempIndex moves on to the next number on -22 or -23 and stops at any other result. The
  // slot is the very next one because the two refused creations took none.
  EXPECT_EQ(relation.CreateTempIndex(d, false), temp + 1) << "tmp001 is taken: tmp002";
}

TEST_F(IndexBuildTest, UniqueIndexRefusesDuplicatesAndLeavesNothingBehind) {
  Open();
  relation.SetFlags(kOpenIndexes);
  AddRecords(30, 10);  // values repeat
  // Noted beforehand so that the checks below can show the failed build gave back the very slot it
  // had been using.
  const uint8_t free = relation.FreeIndexSlot();
  EXPECT_EQ(relation.ParseIndexDefinition("Unique", u"Zahl", true, 0, nullptr), -30);
  // Dropping the half-made index must not replace the recorded reason with an error of its own.
  EXPECT_EQ(services.ErrorNumber(), -30);
  EXPECT_FALSE(Exists("Unique"));
  EXPECT_EQ(relation.GetIndex(free), nullptr);
  EXPECT_EQ(relation.FreeIndexSlot(), free);
  // Distinct values pass.
  relation.records.clear();
  AddRecords(30, 1000003);
  EXPECT_GE(relation.ParseIndexDefinition("Unique", u"Zahl", true, 0, nullptr), 0);
}

TEST_F(IndexBuildTest, MissingSystemIndexIsRebuiltOnOpenOrdinaryIsNot) {
  Open();
  AddRecords(40, 1000);
  TVlnKeyDescriptor d;
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"Zahl", d), 0);
  // Attach finds the parts of an index here, so an index can be listed with its descriptor while
  // no file exists.
  relation.systemDescriptors["sys_In1"] = d;
  relation.systemDescriptors["Plain"] = d;
  int sys = relation.Attach("sys_In1");
  int plain = relation.Attach("Plain");
  ASSERT_GE(sys, 0);
  ASSERT_GE(plain, 0);
  EXPECT_TRUE(relation.EnsureIndexOpen(sys, true));
  EXPECT_TRUE(Exists("sys_In1"));
  EXPECT_EQ(Walk(sys).size(), 40u);
  EXPECT_FALSE(relation.EnsureIndexOpen(plain, true));
  // Still -2 on this second attempt: a missing ordinary index is not marked broken, which would
  // have turned the answer into -95.
  EXPECT_EQ(relation.OpenIndexFile(plain, true), -2);
  EXPECT_FALSE(Exists("Plain"));
  std::vector<uint8_t> key(8, 0);
  EXPECT_EQ(relation.IndexFirst(plain, key.data()), -95);

  // A damaged file is rebuilt the same way.
  VlnIndexClose(*relation.GetIndex(sys));
  std::string path;
  relation.GetIndexFilePath("sys_In1", path);
  WriteTestFile(path, std::string(64, '\x5A'));
  EXPECT_TRUE(relation.EnsureIndexOpen(sys, true));
  EXPECT_EQ(Walk(sys).size(), 40u);
}

TEST_F(IndexBuildTest, SlotsRunOutAtLevel3UnlessATemporaryIndexCanGo) {
  Open(3);
  relation.SetFlags(kOpenIndexes);
  AddRecords(3, 1000);
  TVlnKeyDescriptor d;
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"Zahl", d), 0);
  // Level 3 has fifteen slots, handed out from 0 upwards, so I0 to I14 fill them all and slot 3
  // holds I3.
  for (int i = 0; i < 15; ++i) ASSERT_GE(relation.CreateIndexFromDescriptor("I" + std::to_string(i), d, false, 0, nullptr), 0) << i;
  EXPECT_EQ(relation.AddIndex("Extra"), -67);
  // Creation first tries to free a slot by dropping temporary indexes; with fifteen ordinary ones
  // there is nothing to drop.
  EXPECT_EQ(relation.CreateIndexFromDescriptor("Extra", d, false, 0, nullptr), -67);

  relation.DropIndexFile(3);
  EXPECT_FALSE(Exists("I3.ind"));
  int16_t temp = relation.CreateTempIndex(d, false);
  ASSERT_EQ(temp, 3);
  // The temporary index makes room for an ordinary one.
  int16_t extra = relation.CreateIndexFromDescriptor("Extra", d, false, 0, nullptr);
  EXPECT_EQ(extra, 3);
  EXPECT_FALSE(Exists(relation.TempIndexName(1)));
}

TEST_F(IndexBuildTest, DropPermissions) {
  Open();
  AddRecords(5, 1000);
  TVlnKeyDescriptor d;
  ASSERT_EQ(VlnIndexKeyDescriptor(relation, u"Zahl", d), 0);
  relation.systemDescriptors["sys_Id"] = d;
  int sys = relation.Attach("sys_Id");
  int16_t temp = relation.CreateTempIndex(d, false);
  ASSERT_GE(temp, 0);
  // The kind of name alone refuses a system index. The temporary one may go even though
  // kOpenIndexes is not set here, and no listener objects.
  EXPECT_EQ(relation.MayDropIndex(sys), -34);
  EXPECT_EQ(relation.MayDropIndex(temp), 0);
  EXPECT_TRUE(relation.DropTemporaryIndexes());
  EXPECT_EQ(relation.GetIndex(temp), nullptr);
  // The sweep takes system indexes only when they are marked broken; this one was attached but has
  // not failed, so it stays and a second sweep finds nothing to do.
  EXPECT_NE(relation.GetIndex(sys), nullptr);
  EXPECT_FALSE(relation.DropTemporaryIndexes());
}


TEST_F(IndexBuildTest, PartialKeysBoundARange) {
  Open();
  relation.SetFlags(kOpenIndexes);
  AddRecords(60, 7);  // Zahl 0..6, each several times
  int16_t slot = relation.ParseIndexDefinition("ByNumberName", u"Zahl, -Name", false, 0, nullptr);
  ASSERT_GE(slot, 0);
  const size_t length = static_cast<size_t>(relation.GetIndex(slot)->KeyLength());
  // For this index a key holds the record number in bytes 0 to 3, Zahl in 4 to 7, the length of
  // the name in byte 8 and its text from byte 9.
  std::vector<uint8_t> low(length), high(length), key(length);
  ASSERT_EQ(relation.TextToKey(slot, u"3", 1, u',', low.data()), 0);
  // The largest record number asks for the upper bound, so the missing Name part is filled with
  // the value that sorts last.
  ASSERT_EQ(relation.TextToKey(slot, u"3", INT32_MAX, u',', high.data()), 0);
  // Descending second part: record number 1 fills it with its highest value.
  EXPECT_EQ(low[8], 10) << "ten characters of code 127";
  EXPECT_EQ(low[9], 0x7F);
  EXPECT_EQ(high[8], 0) << "lowest text: empty";

  int inside = 0, expected = 0;
  // Counted from the records directly: Zahl is 3 for i = 5, 12 and so on up to 54, which makes
  // eight.
  for (const auto& r : relation.records) expected += ThvMemory::ReadInteger(r.data(), 0) == 3;
  for (int s = relation.IndexFirst(slot, key.data()); s == 0; s = relation.IndexNext(slot, key.data())) {
    const bool out = relation.KeyOutsideRange(slot, low.data(), high.data(), key.data()) != 0;
    EXPECT_EQ(out, ThvMemory::ReadInteger(key.data(), 4) != 3);
    inside += !out;
  }
  EXPECT_EQ(inside, expected);
  EXPECT_GT(expected, 0);

  // Padding a key keeps its prefix and opens the rest.
  std::vector<uint8_t> padded = high;
  relation.PadKey(padded.data(), slot, 1, false);
  // Compared from byte 4 on, since padding leaves the record number alone and the two bounds
  // differ in it.
  EXPECT_TRUE(std::equal(padded.begin() + 4, padded.end(), low.begin() + 4)) << "smallest key with prefix 3";
  EXPECT_EQ(ThvMemory::ReadInteger(padded.data(), 0), INT32_MAX) << "the key keeps its record number";
  relation.PadKey(padded.data(), slot, 1, true);
  EXPECT_TRUE(std::equal(padded.begin() + 4, padded.end(), high.begin() + 4)) << "greatest key with prefix 3";
  // Text that is no number cannot fill an integer part.
  EXPECT_EQ(relation.TextToKey(slot, u"drei", 1, u',', low.data()), -55);
}


TEST_F(IndexBuildTest, FindOrCreateByDescriptor) {
  Open();
  AddRecords(10, 1000);
  relation.SetFlags(kOpenIndexes);
  int16_t slot = relation.ParseIndexDefinition("ByNumberName", u"Zahl, Name", false, 0, nullptr);
  ASSERT_GE(slot, 0);
  // An inexact search accepts an index whose leading parts cover the wanted ones, even a text cut
  // to four characters. Direction and position still count, so "-Zahl" and "Name" alone find
  // nothing.
  struct Case {
    const char16_t* definition;
    bool exact;
    int expected;  // -1 none, 0 the index
  };
  const Case cases[] = {
      {u"Zahl", false, 0},        {u"Zahl", true, -1},       {u"Zahl, Name", true, 0},
      {u"Zahl, Name:4", false, 0}, {u"Zahl, Name:4", true, -1}, {u"-Zahl", false, -1},
      {u"Name", false, -1},
  };
  for (const Case& c : cases) {
    TVlnKeyDescriptor d;
    ASSERT_EQ(VlnIndexKeyDescriptor(relation, c.definition, d), 0);
    // The last argument forbids creation; otherwise a search without a match would make a
    // temporary index and change what later cases find.
    EXPECT_EQ(relation.FindOrCreateIndex(d, c.exact, false), c.expected < 0 ? -1 : slot)
        << hvWideToAnsi(c.definition) << " exact " << c.exact;
  }
  TVlnShortKeyDescriptor shortForm;
  shortForm.SetEntry(0, 1, 4, kTypeLongInt);
  EXPECT_EQ(relation.FindIndexByDescriptor(shortForm, false, false), slot);
  // Entry 0 now asks for the second column. No index leads with it, so the search that may create
  // makes a temporary index and builds it from the ten records.
  shortForm.SetEntry(0, 2, relation.ColumnSize(2), kTypeString);
  int created = relation.FindIndexByDescriptor(shortForm, false, true);
  ASSERT_GE(created, 0);
  EXPECT_EQ(relation.GetIndex(created)->IndexName, "tmp001");
  EXPECT_EQ(Walk(created).size(), 10u);
}

}  // namespace
