// The distinct keys of a set operation: keys of whole numbers held by hash
// tell rows apart exactly as the index compare does (a NULL whatever bytes
// it carries, negative numbers, both widths of a key), other keys keep the
// ordered road, and both stop at the same budget.
#include "engine/sql/plans/VlnDistinctKeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/hvCodePage.h"

namespace {

class DistinctKeysTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    slot = MakeTable("werte", {{"lang", kTypeLongInt}, {"kurz", kTypeSmallInt, 0, 0}, {"name", kTypeString, 20}});
    relation = session->GetRelation(slot);
    ASSERT_NE(relation, nullptr);
  }
  TVlnKeyDescriptor Key(const std::u16string& text) {
    TVlnKeyDescriptor key;
    EXPECT_EQ(VlnIndexKeyDescriptor(*relation, text, key), 0);
    return key;
  }
  // A record of the two numbers; a NULL long keeps `bytes` as its value
  // bytes, as a record may that was NULLed after holding a number.
  std::vector<uint8_t> Record(std::optional<int32_t> lang, int16_t kurz, int32_t bytes = 0) {
    std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()) + 1, 0);
    relation->PutIntegerOf(record.data(), 1, lang.value_or(bytes), false);
    if (!lang) {
      const TVlnColumnDef& def = *relation->ColumnDef(1);
      record[static_cast<size_t>(def.Offset + def.Size - 1)] = 0;
    }
    relation->PutSmallIntOf(record.data(), 2, kurz, false);
    return record;
  }

  int slot = 0;
  TVlnRelation* relation = nullptr;
};

using Added = TVlnDistinctKeys::Added;

TEST_F(DistinctKeysTest, WholeNumbersAreToldApartAsTheIndexComparesThem) {
  TVlnDistinctKeys keys(*relation, Key(u"$1,$2"), 1 << 20);
  ASSERT_TRUE(keys.Hashed());
  struct Step {
    std::optional<int32_t> lang;
    int16_t kurz;
    int32_t nullBytes;
    Added expected;
  };
  const Step steps[] = {
      {std::nullopt, 1, 0, Added::kNew},   {std::nullopt, 1, 42, Added::kSeen},  // NULL whatever its bytes
      {0, 1, 0, Added::kNew},              {42, 1, 0, Added::kNew},             // a number is no NULL
      {42, 1, 0, Added::kSeen},            {42, -1, 0, Added::kNew},            // the second part decides
      {-1, 1, 0, Added::kNew},             {INT32_MIN, -32768, 0, Added::kNew},
      {INT32_MAX, 32767, 0, Added::kNew},  {INT32_MIN, -32768, 0, Added::kSeen},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.lang ? std::to_string(*step.lang) : std::string("NULL"));
    EXPECT_EQ(keys.Add(Record(step.lang, step.kurz, step.nullBytes).data()), step.expected);
  }
  EXPECT_EQ(keys.Count(), 7u);
  EXPECT_EQ(keys.CountOf(Record(std::nullopt, 1, 7).data()), 2);
  EXPECT_EQ(keys.CountOf(Record(42, 1).data()), 2);
  EXPECT_EQ(keys.CountOf(Record(42, 2).data()), 0);
}

// Many keys (the table grows several times), each added twice, and the
// budget running out at the same key on both roads.
TEST_F(DistinctKeysTest, BothRoadsHoldAndRefuseTheSameKeys) {
  constexpr int kKeys = 3000;
  for (const char16_t* text : {u"$1,$2", u"$3,$1"}) {
    SCOPED_TRACE(hvWideToUtf8(text));
    const TVlnKeyDescriptor key = Key(text);
    const size_t each = static_cast<size_t>(VlnKeyLength(key)) + 64;
    TVlnDistinctKeys keys(*relation, key, each * kKeys);
    EXPECT_EQ(keys.Hashed(), text[1] == u'1');
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(keys.Add(Record(i * 7919 - 5000000, static_cast<int16_t>(i % 3)).data()),
                  round == 0 ? Added::kNew : Added::kSeen)
            << i;
    EXPECT_EQ(keys.Count(), static_cast<size_t>(kKeys));
    EXPECT_EQ(keys.Add(Record(1, 99).data()), Added::kFull);
    EXPECT_EQ(keys.CountOf(Record(1, 99).data()), 0);
    for (int i = 0; i < kKeys; i += 97)
      EXPECT_EQ(keys.CountOf(Record(i * 7919 - 5000000, static_cast<int16_t>(i % 3)).data()), 2) << i;
  }
}

// Room made ahead, for fewer keys than come, for exactly as many, or for
// more than the budget holds: the same keys held, counted and refused as
// in a table that grows on the way.
TEST_F(DistinctKeysTest, RoomMadeAheadHoldsAndRefusesTheSameKeys) {
  constexpr int kKeys = 2000;
  const TVlnKeyDescriptor key = Key(u"$1,$2");
  const size_t each = static_cast<size_t>(VlnKeyLength(key)) + 64;
  for (const size_t expected : {size_t{0}, size_t{100}, size_t{kKeys}, size_t{kKeys} * 1000}) {
    SCOPED_TRACE(expected);
    TVlnDistinctKeys keys(*relation, key, each * kKeys);
    ASSERT_TRUE(keys.Hashed());
    keys.Expect(expected);
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(keys.Add(Record(i * 104729 - 7000000, static_cast<int16_t>(i % 5)).data()),
                  round == 0 ? Added::kNew : Added::kSeen)
            << i;
    EXPECT_EQ(keys.Count(), static_cast<size_t>(kKeys));
    EXPECT_EQ(keys.Add(Record(std::nullopt, 1).data()), Added::kFull);
    for (int i = 0; i < kKeys; i += 89)
      EXPECT_EQ(keys.CountOf(Record(i * 104729 - 7000000, static_cast<int16_t>(i % 5)).data()), 2) << i;
  }
}

}  // namespace
