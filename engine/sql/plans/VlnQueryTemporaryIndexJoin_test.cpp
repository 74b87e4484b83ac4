// Joins over the indexes the planner builds for them (no index of the
// tables serves a join here), against SQLite: whole-number and text keys
// (SQLite compares the texts with NOCASE, as the engine does for ASCII),
// many rows per key, NULL keys, keys without a partner, inner and outer
// joins, with the page cache as a session has it and with a cache far
// smaller than the temporary indexes.
#include <gtest/gtest.h>

#include <string>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/OwnSyncCounter.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"
#include "engine/storage/VlnPageMan.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

int CustomerCount() { return EnvironmentCount("VLN_TEMPORARY_INDEX_JOIN_ROWS", 1500); }

class TemporaryIndexJoinTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"ort", kTypeLongInt}, {"name", kTypeString, 12}});
    auftrag = MakeTable("auftrag", {{"nr", kTypeLongInt}, {"knr", kTypeLongInt}, {"kname", kTypeString, 12}});
    Lite("CREATE TABLE kunde (nr INTEGER, ort INTEGER, name TEXT)");
    Lite("CREATE TABLE auftrag (nr INTEGER, knr INTEGER, kname TEXT)");
    // Names in several spellings of one word, the empty text and NULL;
    // towns shared by many customers, some NULL; orders for customers that
    // do not exist, some without a customer.
    const char* const names[] = {"'meier'", "'Meier'", "'MEIER'", "'Schulz'", "'schulz'", "''", "NULL", "'Abel'"};
    const int customers = CustomerCount();
    for (int k = 1; k <= customers; ++k) {
      const std::string ort = k % 19 == 0 ? "NULL" : std::to_string((k * 7) % 41);
      const std::string name = k % 3 == 0 ? names[k % 8] : "'K" + std::to_string(k % 500) + "'";
      Insert(kunde, "kunde", std::to_string(k) + ", " + ort + ", " + name);
    }
    for (int a = 1; a <= 2 * customers; ++a) {
      const std::string knr = a % 23 == 0 ? "NULL" : std::to_string((a * 13) % (customers + 50));
      const std::string kname = a % 5 == 0 ? names[a % 8] : "'k" + std::to_string(a % 700) + "'";
      Insert(auftrag, "auftrag", std::to_string(a) + ", " + knr + ", " + kname);
    }
  }
  // Whether the last statement joined over a temporary index; drops them,
  // so that the next statement builds its own.
  bool DroppedTemporaryIndexes() {
    held.reset();
    const bool kunden = Relation(kunde).DropTemporaryIndexes();
    const bool auftraege = Relation(auftrag).DropTemporaryIndexes();
    return kunden || auftraege;
  }

  int kunde = 0, auftrag = 0;
};

struct JoinCase {
  const char* sql;
  const char* lite;  // SQLite's text; nullptr: the same
};

const JoinCase kJoins[] = {
    // Whole-number keys: many customers per town, NULL towns, orders of
    // customers that do not exist.
    {"SELECT a.nr, k.nr FROM auftrag a, kunde k WHERE k.nr = a.knr", nullptr},
    {"SELECT x.nr, y.nr FROM kunde x, kunde y WHERE x.ort = y.ort AND x.nr < 200", nullptr},
    {"SELECT a.nr, k.nr FROM auftrag a LEFT JOIN kunde k ON k.nr = a.knr", nullptr},
    {"SELECT k.nr, a.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr WHERE a.nr IS NULL", nullptr},
    // Text keys in the engine's compare: spellings of one word meet.
    {"SELECT a.nr, k.nr FROM auftrag a, kunde k WHERE k.name = a.kname",
     "SELECT a.nr, k.nr FROM auftrag a, kunde k WHERE k.name = a.kname COLLATE NOCASE"},
    {"SELECT a.nr, k.nr FROM auftrag a LEFT JOIN kunde k ON k.name = a.kname WHERE a.nr < 300",
     "SELECT a.nr, k.nr FROM auftrag a LEFT JOIN kunde k ON k.name = a.kname COLLATE NOCASE WHERE a.nr < 300"},
    // Two keys at once, one of them text.
    {"SELECT a.nr, k.nr FROM auftrag a, kunde k WHERE k.nr = a.knr AND k.name = a.kname",
     "SELECT a.nr, k.nr FROM auftrag a, kunde k WHERE k.nr = a.knr AND k.name = a.kname COLLATE NOCASE"},
};

TEST_F(TemporaryIndexJoinTest, RowsAgreeWithSqliteWithTheSessionsCacheAndASmallOne) {
  struct Cache {
    const char* what;
    int64_t kilobytes;  // 0: as the session has it
  };
  TVlnPageManager& pm = VlnPageManager();
  for (const Cache& cache : {Cache{"the session's cache", 0}, Cache{"a cache of 64 KB", 64}}) {
    SCOPED_TRACE(cache.what);
    const int64_t shrink = cache.kilobytes > 0 ? pm.CacheLimit() / 1024 - cache.kilobytes : 0;
    ASSERT_GE(shrink, 0);
    pm.SubtractCacheLimit(shrink);
    for (const JoinCase& c : kJoins) {
      SCOPED_TRACE(c.sql);
      EXPECT_EQ(Sorted(Run(c.sql)), Sorted(LiteRows(c.lite ? c.lite : c.sql)));
      EXPECT_TRUE(DroppedTemporaryIndexes()) << "the join was to use a temporary index";
    }
    pm.AddCacheLimit(shrink);
  }
}

// The index lives in the session's own folder only while the session
// uses it: building it puts nothing on disk for a crash to find.
TEST_F(TemporaryIndexJoinTest, BuildingTheJoinsIndexSyncsNothing) {
  const JoinCase& join = kJoins[0];
  const auto expected = Sorted(LiteRows(join.sql));
  OwnSyncCounter syncs;
  EXPECT_EQ(Sorted(Run(join.sql)), expected);
  EXPECT_EQ(syncs.Seen(), 0);
  EXPECT_TRUE(DroppedTemporaryIndexes()) << "the join was to use a temporary index";
}

}  // namespace
