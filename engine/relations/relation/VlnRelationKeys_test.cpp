#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <random>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnKeyCopyPlan.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollationRules.h"
#include "foundation/VlnDate.h"
#include "foundation/hvCodePage.h"
#include "engine/session/testsupport/TestDriverFolder.h"

namespace {

// One column of each kind that keys may hold.
std::vector<std::function<std::unique_ptr<TVlnColumnDef>()>> EveryKeyColumn(uint32_t nullFlag) {
  return {
      [=] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, nullFlag, 10); },      // 1
      [=] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, nullFlag); },               // 2
      [=] { return std::make_unique<TVlnColumnDef>("Kurz", kTypeSmallInt, nullFlag); },              // 3
      [=] { return std::make_unique<TVlnNumberColumnDef>("Betrag", kTypeFloat, nullFlag, 2); },      // 4
      [=] { return std::make_unique<TVlnColumnDef>("Gross", kTypeLargeInt, nullFlag); },              // 5
      [=] { return std::make_unique<TVlnColumnDef>("Tag", kTypeDate, nullFlag); },                   // 6
      [=] { return std::make_unique<TVlnColumnDef>("Wann", kTypeDateTime, nullFlag); },              // 7
      [=] { return std::make_unique<TVlnStringColumnDef>("Breit", kTypeWideString, nullFlag, 10); }, // 8
      [=] { return std::make_unique<TVlnColumnDef>("Klein", kTypeByte, nullFlag); },                 // 9
      [=] { return std::make_unique<TVlnColumnDef>("Id", kTypeGuid, nullFlag); },                    // 10
      [=] { return std::make_unique<TVlnTimeColumnDef>("Uhr", kTypeTime, nullFlag, 3); },            // 11
  };
}

class KeyTest : public ::testing::Test {
 protected:
  void Open(int16_t level, uint32_t nullFlag) {
    relation.level = level;
    relation.columnMakers = EveryKeyColumn(nullFlag);
    ASSERT_EQ(relation.Open(0), 0);
  }
  TVlnKeyDescriptor Compile(const char16_t* text) {
    TVlnKeyDescriptor d;
    EXPECT_EQ(VlnIndexKeyDescriptor(relation, text, d), 0) << hvWideToAnsi(text);
    return d;
  }
  std::vector<uint8_t> Record(const std::function<void(uint8_t*)>& fill) {
    std::vector<uint8_t> r(relation.RecordBuffer().size(), 0);
    fill(r.data());
    return r;
  }
  std::vector<uint8_t> Key(const TVlnKeyDescriptor& d, const std::vector<uint8_t>& record, int32_t n) {
    std::vector<uint8_t> k(static_cast<size_t>(VlnKeyLength(d)), 0xEE);
    EXPECT_EQ(relation.BuildKey(record.data(), d, n, k.data()), 0);
    return k;
  }
  // -1, 0 (equal parts) or 1.
  int Order(const TVlnKeyDescriptor& d, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    auto ka = Key(d, a, 1), kb = Key(d, b, 1);
    bool equal = true;
    if (relation.CompareKeys(ka.data(), kb.data(), d, equal)) return -1;
    equal = true;
    if (relation.CompareKeys(kb.data(), ka.data(), d, equal)) return 1;
    EXPECT_FALSE(equal);
    return 0;
  }
  void Put(uint8_t* r, int column, const std::function<void(uint8_t*, int32_t, int32_t, bool, int16_t)>& put) {
    put(r, relation.ColumnOffset(column), relation.ColumnSize(column), relation.IsColumnNullable(column),
        relation.level);
  }
  TVlnServices services{1};
  FakeRelation relation{&services};
};

using Filler = std::function<void(uint8_t*, int32_t, int32_t, bool, int16_t)>;
Filler Text(const std::string& s) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutStringField(b, o, z, n, l, s, false); };
}
Filler Wide(const std::u16string& s) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutWideStringField(b, o, z, n, l, s, false); };
}
Filler Int(int32_t v) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutIntegerField(b, o, z, n, l, v, false); };
}
Filler Small(int16_t v) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutSmallIntField(b, o, z, n, l, v, false); };
}
Filler Real(double v) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutFloatField(b, o, z, n, l, v, false); };
}
Filler Big(int64_t v) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutInt64Field(b, o, z, n, l, v, false); };
}
Filler Byte(uint8_t v) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutByteField(b, o, z, n, l, v, false); };
}
Filler Stamp(int32_t date, int32_t ms) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) {
    TVlnTimeStamp t;
    t.Date = date;
    t.Time = ms;
    VlnPutTimeStampField(b, o, z, n, l, t, false);
  };
}
Filler Guid(uint8_t first, uint8_t last) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) {
    TGuidBytes g{};
    g[0] = first;
    g[15] = last;
    VlnPutGuidField(b, o, z, n, l, g, false);
  };
}
Filler Ticks(int64_t t) {
  return [=](uint8_t* b, int32_t o, int32_t z, bool n, int16_t l) { VlnPutTimeField(b, o, z, n, l, t, false); };
}

// A key of a record whose eleven columns each take a value from their pool
// or stay NULL (left as zeros where the column has a null byte).
std::vector<uint8_t> RandomRecordKey(FakeRelation& r, const TVlnKeyDescriptor& d,
                                     const std::vector<std::vector<Filler>>& values, std::mt19937& rng,
                                     int32_t recordNumber) {
  std::vector<uint8_t> record(r.RecordBuffer().size(), 0);
  for (int column = 1; column <= 11; ++column) {
    const auto& pool = values[static_cast<size_t>(column - 1)];
    const size_t pick = rng() % (pool.size() + 1);
    if (pick < pool.size()) {
      pool[pick](record.data(), r.ColumnOffset(column), r.ColumnSize(column), r.IsColumnNullable(column), r.level);
    }
  }
  std::vector<uint8_t> key(static_cast<size_t>(VlnKeyLength(d)), 0);
  EXPECT_EQ(r.BuildKey(record.data(), d, recordNumber, key.data()), 0);
  return key;
}

TEST_F(KeyTest, EveryTypeOrdersAscendingAndDescending) {
  Open(5, kFlagNullByte);
  struct Case {
    const char* name;
    int column;
    Filler low, high;
  };
  const Case cases[] = {
      {"String", 1, Text("apfel"), Text("Birne")},
      {"LongInt", 2, Int(-5), Int(3)},
      {"Int16", 3, Small(-300), Small(2)},
      {"Float", 4, Real(-1.5), Real(0.25)},
      {"Int64", 5, Big(-(int64_t{1} << 40)), Big(int64_t{1} << 33)},
      {"Date", 6, Int(700000), Int(700001)},
      {"DateTime date", 7, Stamp(700000, 86399999), Stamp(700001, 0)},
      {"DateTime time", 7, Stamp(700000, 5), Stamp(700000, 6)},
      {"WideString", 8, Wide(u"\u00e4pfel"), Wide(u"Zebra")},
      {"Byte", 9, Byte(7), Byte(200)},
      {"Guid", 10, Guid(1, 9), Guid(2, 0)},
      {"Time 64-bit ticks", 11, Ticks(1), Ticks(int64_t{1} << 32)},
  };
  for (const Case& c : cases) {
    TVlnKeyDescriptor up = Compile(hvAnsiToWide("$" + std::to_string(c.column)).c_str());
    TVlnKeyDescriptor down = Compile(hvAnsiToWide("-$" + std::to_string(c.column)).c_str());
    auto a = Record([&](uint8_t* r) { Put(r, c.column, c.low); });
    auto b = Record([&](uint8_t* r) { Put(r, c.column, c.high); });
    EXPECT_EQ(Order(up, a, b), -1) << c.name;
    EXPECT_EQ(Order(down, a, b), 1) << c.name;
    EXPECT_EQ(Order(up, a, a), 0) << c.name;
    // NULL sorts before every value at level 5, in both directions of the
    // value order.
    auto null = Record([&](uint8_t*) {});
    EXPECT_EQ(Order(up, null, a), -1) << c.name;
    EXPECT_EQ(Order(down, null, a), 1) << c.name;
    EXPECT_EQ(Order(up, null, null), 0) << c.name;
  }
}

TEST_F(KeyTest, EqualPartsSortByRecordNumberAndClearTheEqualFlag) {
  Open(5, 0);
  TVlnKeyDescriptor d = Compile(u"Name");
  auto a = Record([&](uint8_t* r) { Put(r, 1, Text("Meier")); });
  auto b = Record([&](uint8_t* r) { Put(r, 1, Text("MEIER")); });
  auto ka = Key(d, a, 7), kb = Key(d, b, 9);
  bool equal = true;
  EXPECT_TRUE(relation.CompareKeys(ka.data(), kb.data(), d, equal));
  EXPECT_FALSE(equal) << "texts differing in case are equal in sorting";
  equal = true;
  EXPECT_FALSE(relation.CompareKeys(kb.data(), ka.data(), d, equal));
  EXPECT_TRUE(relation.KeysEqual(ka.data(), kb.data(), d));
  EXPECT_TRUE(relation.KeyMatches(ka.data(), kb.data(), d));
  ThvMemory::WriteInteger(kb.data(), 0, 0);
  EXPECT_FALSE(relation.KeyMatches(ka.data(), kb.data(), d)) << "record number 0 is no match";
}

TEST_F(KeyTest, NullOrderPerLevel) {
  // Level 5: NULL before the smallest value.  Level 3: the value bytes first,
  // NULL only breaks ties.
  Open(5, kFlagNullByte);
  TVlnKeyDescriptor d = Compile(u"Zahl");
  auto null = Record([](uint8_t*) {});
  auto min = Record([&](uint8_t* r) { Put(r, 2, Int(INT32_MIN)); });
  EXPECT_EQ(Order(d, null, min), -1);

  FakeRelation old(&services);
  old.level = 3;
  old.columnMakers = {[] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, kFlagNullByte); }};
  ASSERT_EQ(old.Open(0), 0);
  const int32_t size = old.ColumnSize(1);
  ASSERT_EQ(size, 5);
  const uint8_t nullZero[5] = {0, 0, 0, 0, 0}, zero[5] = {0, 0, 0, 0, 1};
  const uint8_t minusOne[5] = {0xFF, 0xFF, 0xFF, 0xFF, 1};
  EXPECT_EQ(old.CompareKeyPart(nullZero, zero, kTypeLongInt, 5, 5, true), -1);
  EXPECT_EQ(old.CompareKeyPart(minusOne, nullZero, kTypeLongInt, 5, 5, true), -1);
}

TEST_F(KeyTest, PrefixPartsCutTheText) {
  Open(5, 0);
  TVlnKeyDescriptor d = Compile(u"Name:4, Zahl");
  ASSERT_EQ(d.Length(0), 4);
  auto a = Record([&](uint8_t* r) {
    Put(r, 1, Text("Schmidt"));
    Put(r, 2, Int(2));
  });
  auto b = Record([&](uint8_t* r) {
    Put(r, 1, Text("Schulz"));
    Put(r, 2, Int(1));
  });
  auto k = Key(d, a, 3);
  EXPECT_EQ(k[4], 3);  // "Sch"
  EXPECT_EQ(std::string(k.begin() + 5, k.begin() + 8), "Sch");
  EXPECT_EQ(ThvMemory::ReadInteger(k.data(), 8), 2);
  // The prefixes are equal: the second part decides.
  EXPECT_EQ(Order(d, a, b), 1);
}

TEST_F(KeyTest, DamagedLengthPrefixStaysInsideThePart) {
  Open(5, 0);
  uint8_t a[6] = {200, 'a', 'b', 'c', 'd', 'e'}, b[6] = {255, 'a', 'b', 'c', 'd', 'f'};
  EXPECT_EQ(relation.CompareKeyPart(a, b, kTypeString, 6, 11, false), -1);
  uint8_t wa[6] = {0xFF, 0xFF, 'a', 0, 'b', 0}, wb[6] = {0xFF, 0xFF, 'a', 0, 'c', 0};
  EXPECT_EQ(relation.CompareKeyPart(wa, wb, kTypeWideString, 6, 22, false), -1);
}

TEST_F(KeyTest, OldLevelKeysHoldTheFieldWithoutNullByte) {
  FakeRelation old(&services);
  old.level = 3;
  old.columnMakers = {[] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 10); }};
  ASSERT_EQ(old.Open(0), 0);
  TVlnKeyDescriptor d;
  d.SetEntry(0, 1, 5, kTypeString);
  std::vector<uint8_t> record(old.RecordBuffer().size(), 0);
  VlnPutStringField(record.data(), 0, old.ColumnSize(1), false, 3, "Hamburg", false);
  std::vector<uint8_t> key(9, 0xEE);
  old.BuildKey(record.data(), d, 12, key.data());
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), 12);
  EXPECT_EQ(key[4], 4);
  EXPECT_EQ(std::string(key.begin() + 5, key.end()), "Hamb");
}

// The compare plan a relation makes for a descriptor orders keys exactly as
// the part-by-part compare, equal flag included: at every level, with and
// without null bytes, for one part of each type in both directions and for
// several parts and text prefixes, over keys built from records (text in
// other cases and accents, empty text, NULL, values at their type's ends,
// equal parts with other record numbers) and over random bytes.  Where the
// first part is a whole number, the images of two keys that differ order
// them as the compare does, and a sort over images leaves many keys in the
// compare's order.
TEST_F(KeyTest, ComparePlansOrderExactlyAsThePartByPartCompare) {
  const std::vector<std::vector<Filler>> values = {
      {Text(""), Text("a"), Text("A"), Text("abc"), Text("ABC"), Text("\xc4" "bc"), Text("\xe4" "bc"), Text("Meier"),
       Text("MEIER"), Text("zz"), Text("abcdefghij")},
      {Int(INT32_MIN), Int(-1), Int(0), Int(1), Int(5), Int(INT32_MAX)},
      {Small(-32768), Small(-300), Small(0), Small(2), Small(32767)},
      {Real(-1.5), Real(0), Real(0.25), Real(1e10), Real(-1e-10)},
      {Big(INT64_MIN), Big(-(int64_t{1} << 40)), Big(0), Big(int64_t{1} << 33)},
      {Int(1), Int(700000), Int(700001)},
      {Stamp(700000, 86399999), Stamp(700001, 0), Stamp(700000, 5), Stamp(0, 0)},
      {Wide(u""), Wide(u"a"), Wide(u"A"), Wide(u"\u00e4pfel"), Wide(u"\u00c4pfel"), Wide(u"Zebra")},
      {Byte(0), Byte(7), Byte(200), Byte(255)},
      {Guid(1, 9), Guid(2, 0), Guid(0, 0), Guid(255, 1)},
      {Ticks(0), Ticks(1), Ticks(int64_t{1} << 32), Ticks(-5)},
  };
  std::vector<std::u16string> definitions = {u"Name:4, Zahl", u"-Zahl, Name", u"Tag, -Wann, Breit",
                                             u"Klein, Id, Uhr, Betrag, Gross, Kurz", u"-Name, -Breit:3"};
  for (int column = 1; column <= 11; ++column) {
    definitions.push_back(hvAnsiToWide("$" + std::to_string(column)));
    definitions.push_back(hvAnsiToWide("-$" + std::to_string(column)));
  }
  std::mt19937 rng(20);
  int64_t compared = 0, imaged = 0, sortedSets = 0;
  for (int16_t level = 1; level <= 5; ++level) {
    for (uint32_t nullFlag : {uint32_t{0}, uint32_t{kFlagNullByte}}) {
      FakeRelation r(&services);
      r.level = level;
      r.columnMakers = EveryKeyColumn(nullFlag);
      ASSERT_EQ(r.Open(0), 0);
      for (const std::u16string& text : definitions) {
        TVlnKeyDescriptor d;
        // Not every type is there at every level.
        if (VlnIndexKeyDescriptor(r, text, d) != 0) continue;
        const size_t length = static_cast<size_t>(VlnKeyLength(d));
        auto recordKey = [&] { return RandomRecordKey(r, d, values, rng, static_cast<int32_t>(1 + rng() % 3)); };
        std::vector<std::vector<uint8_t>> keys;
        for (int i = 0; i < 40; ++i) keys.push_back(recordKey());
        for (int i = 0; i < 20; ++i) {
          std::vector<uint8_t> key(length);
          for (uint8_t& b : key) {
            const uint32_t dice = rng() % 4;
            b = dice == 0 ? 0 : dice == 1 ? 0xFF : static_cast<uint8_t>(rng());
          }
          keys.push_back(key);
        }
        // As an index holds it: beside its descriptor, reached by the tree's
        // compare.
        TVlnKeyComparePlan plan;
        plan.Follow(&d, level);
        for (const auto& a : keys) {
          for (const auto& b : keys) {
            uint8_t flag = 1;
            bool equalParts = true;
            const bool lessPlan = TVlnRelation::TreeCompare(&r, a.data(), b.data(), &plan, flag);
            const bool lessParts = r.CompareKeys(a.data(), b.data(), d, equalParts);
            ASSERT_EQ(lessPlan, lessParts) << "level " << level << " null " << nullFlag << " "
                                           << hvWideToAnsi(text);
            ASSERT_EQ(flag == 1, equalParts) << "level " << level << " " << hvWideToAnsi(text);
            // Images that differ order their keys as the compare does.
            if (plan.HasLeadingImage() && plan.LeadingImage(a.data()) != plan.LeadingImage(b.data())) {
              ASSERT_EQ(plan.LeadingImage(a.data()) < plan.LeadingImage(b.data()), lessParts)
                  << "level " << level << " null " << nullFlag << " " << hvWideToAnsi(text);
              ++imaged;
            }
            ++compared;
          }
        }
        // Enough keys that runs of equal parts come in every part, each in
        // a buffer of its own, and places in no order: sorted over images
        // part by part, they stand as the part-by-part compare orders them.
        std::vector<std::vector<uint8_t>> many = keys;
        for (int i = 0; i < 400; ++i) many.push_back(recordKey());
        std::vector<uint8_t> laid;
        for (const auto& key : many) laid.insert(laid.end(), key.begin(), key.end());
        std::vector<uint32_t> places(many.size());
        std::iota(places.begin(), places.end(), 0u);
        std::shuffle(places.begin(), places.end(), rng);
        plan.SortPlaces(places.data(), places.size(), laid.data(), length, &services);
        std::vector<uint32_t> sorted = places;
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i) << "each key once";
        for (size_t i = 1; i < places.size(); ++i) {
          bool equalParts = true;
          ASSERT_FALSE(r.CompareKeys(many[places[i]].data(), many[places[i - 1]].data(), d, equalParts))
              << "level " << level << " null " << nullFlag << " " << hvWideToAnsi(text) << " at " << i;
        }
        ++sortedSets;
      }
    }
  }
  EXPECT_GT(compared, 100000);
  EXPECT_GT(imaged, 10000) << "keys whose first part has an image";
  EXPECT_GT(sortedSets, 100);
}

// A node's search through the plan (one call for the node, the compare
// inline) held to a count made with the part-by-part compare: over nodes of
// keys in that compare's order, laid out an entry apart (wider than a key),
// from no key to many, with runs of equal parts under other record numbers,
// NULLs, the ends of the number ranges and text; searched for each stored
// key, for one with its parts and another record number, and for new ones.
// The answer is the number of keys not after the search key and whether one
// equals it.  Equal parts met on the way clear the flag: a binary search
// always meets such a key when the node holds one, and never otherwise.
TEST_F(KeyTest, ANodesSearchByThePlanCountsTheKeysAsThePartByPartCompare) {
  const std::vector<std::vector<Filler>> values = {
      {Text(""), Text("a"), Text("A"), Text("abc"), Text("\xc4" "bc"), Text("\xe4" "bc"), Text("Meier")},
      {Int(INT32_MIN), Int(INT32_MIN + 1), Int(-1), Int(0), Int(1), Int(5), Int(INT32_MAX - 1), Int(INT32_MAX)},
      {Small(-32768), Small(-300), Small(0), Small(2), Small(32767)},
      {Real(-1.5), Real(0), Real(0.25), Real(1e10)},
      {Big(INT64_MIN), Big(-(int64_t{1} << 40)), Big(0), Big(int64_t{1} << 33), Big(INT64_MAX)},
      {Int(1), Int(700000), Int(700001)},
      {Stamp(700000, 86399999), Stamp(700001, 0), Stamp(700000, 5), Stamp(0, 0)},
      {Wide(u""), Wide(u"a"), Wide(u"A"), Wide(u"\u00e4pfel"), Wide(u"Zebra")},
      {Byte(0), Byte(7), Byte(255)},
      {Guid(1, 9), Guid(2, 0), Guid(0, 0)},
      {Ticks(0), Ticks(1), Ticks(int64_t{1} << 32), Ticks(-5)},
  };
  std::vector<std::u16string> definitions = {u"Zahl, Kurz", u"-Zahl, Name", u"Tag, -Wann, Breit"};
  for (int column = 1; column <= 11; ++column) {
    definitions.push_back(hvAnsiToWide("$" + std::to_string(column)));
    definitions.push_back(hvAnsiToWide("-$" + std::to_string(column)));
  }
  std::mt19937 rng(60);
  int64_t searched = 0, foundKeys = 0, clearedWithoutFinding = 0;
  for (int16_t level = 1; level <= 5; ++level) {
    for (uint32_t nullFlag : {uint32_t{0}, uint32_t{kFlagNullByte}}) {
      FakeRelation r(&services);
      r.level = level;
      r.columnMakers = EveryKeyColumn(nullFlag);
      ASSERT_EQ(r.Open(0), 0);
      for (const std::u16string& text : definitions) {
        TVlnKeyDescriptor d;
        if (VlnIndexKeyDescriptor(r, text, d) != 0) continue;
        const size_t length = static_cast<size_t>(VlnKeyLength(d));
        const size_t stride = length + 4;
        // Few values a column, so that equal parts come often.
        auto recordKey = [&](int32_t n) { return RandomRecordKey(r, d, values, rng, n); };
        auto less = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
          bool equalParts = true;
          return r.CompareKeys(a.data(), b.data(), d, equalParts);
        };
        // The part-by-part compare clears its flag, as the tree's, on equal parts.
        auto equalParts = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
          bool untouched = true;
          r.CompareKeys(a.data(), b.data(), d, untouched);
          return !untouched;
        };
        TVlnKeyComparePlan plan;
        plan.Follow(&d, level);
        for (size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{60}, size_t{300}}) {
          SCOPED_TRACE("level " + std::to_string(level) + ", null " + std::to_string(nullFlag) + ", " +
                       hvWideToAnsi(text) + ", " + std::to_string(count) + " keys");
          std::vector<std::vector<uint8_t>> keys;
          for (size_t i = 0; i < count; ++i) keys.push_back(recordKey(static_cast<int32_t>(1 + rng() % 1000)));
          std::sort(keys.begin(), keys.end(), less);
          // A node holds each key once.
          keys.erase(std::unique(keys.begin(), keys.end(),
                                 [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); }),
                     keys.end());
          std::vector<uint8_t> node(keys.size() * stride + 1, 0xA5);
          for (size_t i = 0; i < keys.size(); ++i) std::copy(keys[i].begin(), keys[i].end(), node.begin() + i * stride);
          std::vector<std::vector<uint8_t>> probes = keys;
          for (const auto& key : keys) {
            std::vector<uint8_t> other = key;
            other[0] ^= 0x01;  // the same parts under a neighbouring record number
            probes.push_back(other);
          }
          for (int i = 0; i < 20; ++i) probes.push_back(recordKey(static_cast<int32_t>(1 + rng() % 1000)));
          for (const auto& probe : probes) {
            int32_t notAfter = 0;
            bool equal = false, sameParts = false;
            for (const auto& key : keys) {
              if (!less(probe, key)) ++notAfter;
              if (!less(probe, key) && !less(key, probe)) equal = true;
              if (equalParts(probe, key)) sameParts = true;
            }
            uint8_t flag = 1;
            bool found = true;
            const int32_t at = TVlnRelation::TreeSearch(&r, node.data(), static_cast<int32_t>(keys.size()),
                                                        static_cast<int32_t>(stride), probe.data(), &plan, flag, found);
            ASSERT_EQ(at, notAfter);
            ASSERT_EQ(found, equal);
            ASSERT_EQ(flag == 0, sameParts);
            ++searched;
            if (found) ++foundKeys;
            if (sameParts && !found) ++clearedWithoutFinding;
          }
        }
      }
    }
  }
  EXPECT_GT(searched, 10000);
  EXPECT_GT(foundKeys, 1000);
  EXPECT_GT(clearedWithoutFinding, 1000) << "equal parts under other record numbers";
}

// Whole numbers sorted by their images packed into one word with the key's
// number in the run: values at the ends of the 32-bit range (whose images
// span the whole packed range, or one more with NULL below them), NULL
// keys, many equal keys, a few keys and many; places as a build hands them
// (ascending with the record numbers) and shuffled.  The places come out
// in the part-by-part compare's order.
TEST_F(KeyTest, SortedWholeNumbersAtTheEndsOfTheirRangeNullAndRepeatedStandInTheComparesOrder) {
  struct Pool {
    const char* what;
    std::vector<std::optional<int32_t>> values;  // nullopt: NULL
  };
  std::vector<std::optional<int32_t>> hundred;
  for (int32_t v = 0; v < 100; ++v) hundred.push_back(v);
  const std::vector<Pool> pools = {
      {"the ends", {INT32_MIN, INT32_MAX}},
      {"the ends and NULL", {INT32_MIN, INT32_MAX, std::nullopt}},
      {"the ends and their neighbours", {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX}},
      {"one value", {7}},
      {"one value and NULL", {7, std::nullopt}},
      {"a hundred values", hundred},
  };
  std::mt19937 rng(59);
  int sorted = 0;
  for (int16_t level : {int16_t{3}, int16_t{5}}) {
    for (uint32_t nullFlag : {uint32_t{0}, uint32_t{kFlagNullByte}}) {
      FakeRelation r(&services);
      r.level = level;
      r.columnMakers = EveryKeyColumn(nullFlag);
      ASSERT_EQ(r.Open(0), 0);
      for (const char16_t* text : {u"Zahl", u"-Zahl", u"Zahl, Kurz", u"Kurz, -Zahl"}) {
        TVlnKeyDescriptor d;
        // Not every definition is there at every level.
        if (VlnIndexKeyDescriptor(r, text, d) != 0) continue;
        const size_t length = static_cast<size_t>(VlnKeyLength(d));
        TVlnKeyComparePlan plan;
        plan.Follow(&d, level);
        r.MakeComparePlan(plan);
        for (const Pool& pool : pools) {
          for (size_t count : {size_t{60}, size_t{3000}}) {
            for (bool shuffled : {false, true}) {
              SCOPED_TRACE(std::string(pool.what) + ", level " + std::to_string(level) + ", null " +
                           std::to_string(nullFlag) + ", " + hvWideToAnsi(text) + ", " + std::to_string(count) +
                           (shuffled ? " shuffled" : " in record order"));
              std::vector<std::vector<uint8_t>> keys;
              std::vector<uint8_t> laid;
              for (size_t i = 0; i < count; ++i) {
                std::vector<uint8_t> record(r.RecordBuffer().size(), 0);
                const auto& value = pool.values[rng() % pool.values.size()];
                if (value) Int(*value)(record.data(), r.ColumnOffset(2), r.ColumnSize(2), r.IsColumnNullable(2), level);
                if (rng() % 4 != 0) {
                  Small(static_cast<int16_t>(rng() % 3) - 1)(record.data(), r.ColumnOffset(3), r.ColumnSize(3),
                                                             r.IsColumnNullable(3), level);
                }
                std::vector<uint8_t> key(length, 0);
                ASSERT_EQ(r.BuildKey(record.data(), d, static_cast<int32_t>(i + 1), key.data()), 0);
                laid.insert(laid.end(), key.begin(), key.end());
                keys.push_back(std::move(key));
              }
              std::vector<uint32_t> places(count);
              std::iota(places.begin(), places.end(), 0u);
              if (shuffled) std::shuffle(places.begin(), places.end(), rng);
              plan.SortPlaces(places.data(), places.size(), laid.data(), length, &services);
              std::vector<uint32_t> each = places;
              std::sort(each.begin(), each.end());
              for (uint32_t i = 0; i < each.size(); ++i) ASSERT_EQ(each[i], i) << "each key once";
              // Record numbers differ: every key sorts strictly before the next.
              for (size_t i = 1; i < places.size(); ++i) {
                bool equalParts = true;
                ASSERT_TRUE(r.CompareKeys(keys[places[i - 1]].data(), keys[places[i]].data(), d, equalParts))
                    << "at " << i;
              }
              ++sorted;
            }
          }
        }
      }
    }
  }
  EXPECT_GE(sorted, 2 * 4 * 6 * 2 * 2) << "every definition at level 5";
}

// Text parts ordered by the plan's inline collation: generated names that
// share long stretches (so that the first difference falls anywhere, the
// cut of a prefix part included), with codes from the whole byte range and
// the collation's special ones (caret, code 127, sharp s against "ss",
// umlauts and other accented letters, case twins), empty and NULL texts and
// equal texts under other record numbers.  Each pair is held to the
// part-by-part compare and, where both texts are there, to the collation's
// rules on the key's own text.
TEST_F(KeyTest, ComparePlansOrderGeneratedTextAsTheCollationRules) {
  struct Case {
    int16_t level;
    uint32_t nullFlag;
    const char16_t* definition;
    bool textOnly;  // one text part: the rules alone decide before the record numbers
    bool descending;
  };
  const Case cases[] = {
      {5, kFlagNullByte, u"Name", true, false},  {5, kFlagNullByte, u"-Name", true, true},
      {5, 0, u"Name", true, false},              {3, kFlagNullByte, u"Name", true, false},
      {3, 0, u"-Name", true, true},              {5, kFlagNullByte, u"Name:9, Zahl", false, false},
      {5, 0, u"Zahl, -Name:12", false, false},   {3, kFlagNullByte, u"-Name, -Zahl", false, false},
      {1, 0, u"Name", false, false},             {1, 0, u"-Name:5, Zahl", false, false},
  };
  const unsigned char kSpecial[] = {'^', 127, 223, 's', 'S', 196, 228, 214, 246, 220, 252, 200, 233,
                                    138, 154, 159, 255, 'a', 'A', 'z', 'Z', ' ', '0', 1};
  std::mt19937 rng(1812);
  auto code = [&] {
    switch (rng() % 3) {
      case 0: return static_cast<char>(kSpecial[rng() % sizeof kSpecial]);
      case 1: return static_cast<char>('A' + rng() % 26 + (rng() % 4 == 0 ? 32 : 0));
      default: return static_cast<char>(1 + rng() % 255);
    }
  };
  auto word = [&](size_t maxLength) {
    std::string w(rng() % (maxLength + 1), ' ');
    for (char& c : w) c = code();
    return w;
  };
  int64_t ruled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(hvWideToAnsi(c.definition) + " level " + std::to_string(c.level) + " null " +
                 std::to_string(c.nullFlag));
    FakeRelation r(&services);
    r.level = c.level;
    r.columnMakers = {
        [&] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, c.nullFlag, 40); },
        [&] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, c.nullFlag); },
    };
    ASSERT_EQ(r.Open(0), 0);
    TVlnKeyDescriptor d;
    ASSERT_EQ(VlnIndexKeyDescriptor(r, c.definition, d), 0);
    const int32_t length = VlnKeyLength(d);
    const bool nullable = r.IsColumnNullable(1);
    // The text part's value bytes: the whole part less a null byte that
    // comes first in the order.
    const int32_t textData = length - 4 - (nullable && c.level >= 4 ? 1 : 0);
    std::vector<std::vector<uint8_t>> keys;
    for (int family = 0; family < 6; ++family) {
      const std::string shared = word(44);
      for (int i = 0; i < 12; ++i) {
        std::string text = shared.substr(0, rng() % (shared.size() + 1));
        switch (rng() % 4) {
          case 0:  // a case twin or the sharp s against "ss" somewhere
            if (!text.empty()) {
              char& t = text[rng() % text.size()];
              t = rng() % 2 ? static_cast<char>(t ^ 32) : static_cast<char>(223);
            }
            if (rng() % 2) text += "ss";
            break;
          case 1:
            break;
          default:
            text += word(6);
            break;
        }
        std::vector<uint8_t> record(r.RecordBuffer().size(), 0);
        // Some left as zeros: NULL where the column has a null byte.
        if (rng() % 10 != 0) {
          VlnPutStringField(record.data(), r.ColumnOffset(1), r.ColumnSize(1), nullable, c.level, text, false);
        }
        if (rng() % 10 != 0) {
          VlnPutIntegerField(record.data(), r.ColumnOffset(2), r.ColumnSize(2), nullable, c.level,
                             static_cast<int32_t>(rng() % 3), false);
        }
        std::vector<uint8_t> key(static_cast<size_t>(length), 0);
        ASSERT_EQ(r.BuildKey(record.data(), d, static_cast<int32_t>(1 + rng() % 3), key.data()), 0);
        keys.push_back(key);
      }
    }
    TVlnKeyComparePlan plan;
    plan.Follow(&d, c.level);
    for (const auto& a : keys) {
      for (const auto& b : keys) {
        uint8_t flag = 1;
        bool equalParts = true;
        const bool lessPlan = TVlnRelation::TreeCompare(&r, a.data(), b.data(), &plan, flag);
        ASSERT_EQ(lessPlan, r.CompareKeys(a.data(), b.data(), d, equalParts));
        ASSERT_EQ(flag == 1, equalParts);
        if (!c.textOnly || (nullable && (a[static_cast<size_t>(length - 1)] == 0 || b[static_cast<size_t>(length - 1)] == 0))) {
          continue;
        }
        const std::string_view ta = VlnKeyPartText(a.data() + 4, textData), tb = VlnKeyPartText(b.data() + 4, textData);
        int order = VlnCompareBufByRules(ta.data(), static_cast<int32_t>(ta.size()), tb.data(),
                                         static_cast<int32_t>(tb.size()), 0);
        if (c.descending) order = -order;
        const bool lessByRules =
            order < 0 || (order == 0 && ThvMemory::ReadInteger(a.data(), 0) < ThvMemory::ReadInteger(b.data(), 0));
        ASSERT_EQ(lessPlan, lessByRules) << testing::PrintToString(std::string(ta)) << " <> "
                                         << testing::PrintToString(std::string(tb));
        ++ruled;
      }
    }
  }
  EXPECT_GT(ruled, 15000);
}

// A loaded language driver orders an index's text (the test driver orders
// by code units in reverse), a plan of one text part and a plan of several
// alike; unloaded, the built-in collation orders it again.  The plan asks at
// each compare: it is not made again in between.
TEST_F(KeyTest, ComparePlansOrderTextByTheLoadedDriver) {
  Open(5, kFlagNullByte);
  services.SetDriverPath(TestDriverFolder());
  for (const char16_t* definition : {u"Name", u"Name, Zahl"}) {
    SCOPED_TRACE(hvWideToAnsi(definition));
    TVlnKeyDescriptor d = Compile(definition);
    TVlnKeyComparePlan plan;
    plan.Follow(&d, 5);
    auto key = [&](const char* text) {
      return Key(d, Record([&](uint8_t* r) {
                   Put(r, 1, Text(text));
                   Put(r, 2, Int(1));
                 }),
                 1);
    };
    const auto lower = key("Apfel"), upper = key("Birne");
    auto less = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
      uint8_t flag = 1;
      bool equal = true;
      const bool viaPlan = TVlnRelation::TreeCompare(&relation, a.data(), b.data(), &plan, flag);
      EXPECT_EQ(viaPlan, relation.CompareKeys(a.data(), b.data(), d, equal));
      return viaPlan;
    };
    EXPECT_TRUE(less(lower, upper));
    ASSERT_EQ(services.SetLanguageDriver("TestGood"), 0);
    EXPECT_FALSE(less(lower, upper)) << "A after B by the driver's reverse codes";
    EXPECT_TRUE(less(upper, lower));
    services.UnloadLanguageDriver();
    EXPECT_TRUE(less(lower, upper));
  }
}

// A plan serves the descriptor it follows: changed in place (the owner
// says so), at another level, or after the relation's columns were loaded
// again with other null flags, it is made again before its next compare.
TEST_F(KeyTest, ComparePlansFollowTheDescriptorTheLevelAndTheColumns) {
  Open(5, kFlagNullByte);
  TVlnKeyDescriptor d = Compile(u"Zahl");
  TVlnKeyComparePlan plan;
  plan.Follow(&d, 5);
  auto null = Record([](uint8_t*) {});
  auto one = Record([&](uint8_t* r) {
    Put(r, 2, Int(1));
    Put(r, 1, Text("b"));
  });
  auto two = Record([&](uint8_t* r) {
    Put(r, 2, Int(2));
    Put(r, 1, Text("a"));
  });
  auto minus = Record([&](uint8_t* r) { Put(r, 2, Int(-1)); });
  auto less = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    auto ka = Key(d, a, 1), kb = Key(d, b, 2);
    bool equal = true;
    uint8_t flag = 1;
    const bool viaPlan = TVlnRelation::TreeCompare(&relation, ka.data(), kb.data(), &plan, flag);
    EXPECT_EQ(viaPlan, relation.CompareKeys(ka.data(), kb.data(), d, equal));
    return viaPlan;
  };
  EXPECT_TRUE(less(one, two));
  d = Compile(u"Name");
  plan.Forget();
  EXPECT_FALSE(less(one, two)) << "by name now";
  d = Compile(u"Zahl");
  plan.Forget();
  EXPECT_TRUE(less(null, minus)) << "NULL first at level 5";
  // Level 3: the value bytes decide first (0 after -1), as the part-by-part
  // compare says inside less().
  relation.level = 3;
  plan.Follow(&d, 3);
  EXPECT_FALSE(less(null, minus));
  // The same columns loaded again without null bytes, the descriptor made
  // anew in place and nobody telling the plan: the columns' new stamp
  // makes it again, and at level 5 the value decides (0 after -1).
  relation.level = 5;
  plan.Follow(&d, 5);
  EXPECT_TRUE(less(null, minus));
  ASSERT_EQ(relation.CloseAndRelease(), 0);
  relation.columnMakers = EveryKeyColumn(0);
  ASSERT_EQ(relation.Open(0), 0);
  d = Compile(u"Zahl");
  null = Record([](uint8_t*) {});
  minus = Record([&](uint8_t* r) { Put(r, 2, Int(-1)); });
  EXPECT_FALSE(less(null, minus)) << "0 after -1 without null bytes";
}

// A build copies the parts of a key that BuildKey copies as the record
// holds them: the copy plan is made exactly where every part is such a
// copy, and its keys are BuildKey's bytes to the last one.
TEST(KeyCopyTest, CopiedKeysAreBuildKeysBytesAndOnlyWhereEveryPartIsACopy) {
  struct Case {
    const char16_t* definition;
    bool copied;  // at level 4 and up, without the caret swap
    bool text;    // a text part: the caret swap changes it
  };
  const Case cases[] = {
      {u"Zahl", true, false},           {u"Kurz, Gross", true, false},    {u"-Zahl, Name", true, true},
      {u"Tag, -Wann, Breit", true, true}, {u"Klein, Id, Uhr", true, false}, {u"Betrag", true, false},
      {u"Name:4, Zahl", false, true},
  };
  std::mt19937 random(61);
  for (const int16_t level : {3, 4, 5}) {
    for (const uint32_t nullFlag : {uint32_t{kFlagNullByte}, uint32_t{0}}) {
      for (const uint8_t caret : {uint8_t{0}, uint8_t{1}}) {
        TVlnServices services{1};
        services.SetLockTimeout(services.LockTimeout(), services.LockOption(), caret);
        FakeRelation relation{&services};
        relation.level = level;
        relation.columnMakers = EveryKeyColumn(nullFlag);
        ASSERT_EQ(relation.Open(0), 0);
        for (const Case& c : cases) {
          SCOPED_TRACE(testing::Message() << hvWideToAnsi(c.definition) << " level " << level << " null byte "
                                          << (nullFlag != 0) << " caret " << int{caret});
          TVlnKeyDescriptor d;
          ASSERT_EQ(VlnIndexKeyDescriptor(relation, c.definition, d), 0);
          TVlnKeyCopyPlan plan;
          const bool made = VlnMakeKeyCopyPlan(relation, d, plan);
          EXPECT_EQ(made, level >= 4 && c.copied && !(caret && c.text));
          if (!made) continue;
          for (int n = 1; n <= 20; ++n) {
            std::vector<uint8_t> record(relation.RecordBuffer().size());
            for (uint8_t& b : record) b = static_cast<uint8_t>(random());
            std::vector<uint8_t> built(static_cast<size_t>(VlnKeyLength(d)), 0xEE), copied(built);
            ASSERT_EQ(relation.BuildKey(record.data(), d, n * 7919, built.data()), 0);
            VlnCopyKey(plan, record.data(), n * 7919, copied.data());
            ASSERT_EQ(copied, built);
          }
        }
      }
    }
  }
}

}  // namespace
