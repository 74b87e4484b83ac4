// Rows of joins read back from their results, against SQLite: every row is
// built from the records its tuple names when it is read, so NULLs, the
// missing side of an outer join and many rows come back as SQLite gives
// them; after another process changed records between the fill and the
// reading, each row shows the records as they are then (plain fills, and
// sorted fills whose kept records are given up at the change, in memory
// and past a small share).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/OrderTablesTest.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// Enough orders that a small share cannot hold a sorted result's records.
int OrderCount() {
  const char* size = std::getenv("VLN_READBACK_ORDERS");
  return size ? std::max(100, std::atoi(size)) : 3000;
}

class ResultReadBackTest : public OrderTablesTest {
 protected:
  void SetUp() override {
    OrderTablesTest::SetUp();
    Lite("BEGIN");
    // Town 8 has no customers, town 9 no postcode.
    for (int o = 1; o <= 9; ++o) Insert(ort, "ort", std::to_string(o) + ", " + (o == 9 ? "NULL" : std::to_string(1000 + o)));
    const int orders = OrderCount();
    const int customers = orders / 10;
    // Some customers without a town, some in one that does not exist.
    for (int k = 1; k <= customers; ++k) {
      const std::string town = k % 17 == 0 ? "NULL" : k % 23 == 0 ? "12" : std::to_string(k % 7 + 1);
      const std::string rabatt = k % 5 == 0 ? "NULL" : std::to_string(k % 3);
      Insert(kunde, "kunde", std::to_string(k) + ", " + town + ", " + rabatt);
    }
    // Every fourth customer has no orders; some orders have no amount or
    // no customer.
    for (int a = 1; a <= orders; ++a) {
      int k = (a * 7) % customers + 1;
      if (k % 4 == 0) k = k > 1 ? k - 1 : 2;
      const std::string knr = a % 29 == 0 ? "NULL" : std::to_string(k);
      const std::string betrag = a % 13 == 0 ? "NULL" : std::to_string((a * 7919) % 100000);
      Insert(auftrag, "auftrag", std::to_string(a) + ", " + knr + ", " + betrag);
    }
    Lite("COMMIT");
    for (auto [slot, name, key] : {std::tuple{ort, "ort_nr", u"nr"}, std::tuple{kunde, "kunde_nr", u"nr"},
                                   std::tuple{auftrag, "auftrag_knr", u"knr"}})
      ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(slot)).CreateIndex(name, key, nullptr, 0, false), 0)
          << session->Services()->GetErrorText();
  }

  // Another process (a forked child with its own services and files)
  // changes amounts of orders: every seventh gains 1, every eleventh loses
  // its amount; SQLite gets the same.  The child's exit code.
  int ChangeAmountsElsewhere() {
    const std::string location = session->DatabasePath();
    for (int slot : {ort, kunde, auftrag}) dynamic_cast<TVlnTable&>(Relation(slot)).SyncFileLock();
    const int changed = hvRunInChild([&] {
      TableTestDatabase other(location, 2);
      auto theirs = other.OpenTable("auftrag");
      if (!theirs) return 99;
      TVlnTable& t = *theirs;
      std::vector<uint8_t> old(static_cast<size_t>(t.GetRecordSize()), 0);
      for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
        if (n % 7 != 0 && n % 11 != 0) continue;
        if (t.ReadRecord(n, old.data()) < 0) return 1;
        std::vector<uint8_t> record = old;
        TVlnVariant amount;
        t.GetFieldVariant(record.data(), 3, amount);
        const bool missing = amount.VType == ValueType::Null || amount.VType == ValueType::None;
        if (n % 11 == 0)
          t.SetFieldVariant(record.data(), 3, SqlNull());
        else if (!missing)
          t.SetFieldVariant(record.data(), 3, SqlInt(static_cast<int64_t>(VlnVarAsFloat(amount)) + 1));
        if (t.ModifyRecord(record.data(), old.data(), nullptr, n) < 0) return 2;
      }
      return 0;
    });
    Lite("UPDATE auftrag SET betrag = betrag + 1 WHERE nr % 7 = 0 AND nr % 11 <> 0");
    Lite("UPDATE auftrag SET betrag = NULL WHERE nr % 11 = 0");
    return changed;
  }
};

// Whether the fill kept its rows' records for the reading.
enum class Kept { Yes, No, Either };

struct ReadBackCase {
  const char* sql;
  bool ordered;
  uint32_t share;  // KiB; 0: the session's own
  Kept kept;
};

// No case filters on the amount: the rows stay, their amounts change.
const ReadBackCase kReadBacks[] = {
    {"SELECT o.plz, k.nr, a.betrag FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr AND "
     "o.plz < 1005",
     false, 0, Kept::Yes},
    {"SELECT k.nr, a.betrag, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND k.rabatt = 1", false, 0, Kept::Yes},
    // The missing side stands on no record and reads NULL.
    {"SELECT o.plz, k.nr, a.betrag FROM ort o LEFT JOIN kunde k ON k.ort = o.nr LEFT JOIN auftrag a ON a.knr = k.nr",
     false, 0, Kept::Yes},
    // More rows than a small share keeps: built from their records.
    {"SELECT k.nr, a.nr, a.betrag FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr WHERE k.rabatt IS NULL", false, 8,
     Kept::No},
    {"SELECT o.plz, k.nr, a.betrag FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr", false, 8,
     Kept::No},
    // A calculated column beside the source columns: its value is the one
    // of the moment the row is read.
    {"SELECT k.nr, a.betrag, a.nr * 2 FROM kunde k, auftrag a WHERE a.knr = k.nr AND k.ort = 3", false, 0, Kept::No},
    // Sorted: the records kept by the fill, then built once they are given up.
    {"SELECT a.nr, k.nr, a.betrag FROM kunde k, auftrag a WHERE a.knr = k.nr ORDER BY a.nr DESC", true, 0,
     Kept::Either},
    {"SELECT a.nr, k.nr, o.plz, a.betrag FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr "
     "ORDER BY a.nr",
     true, 8, Kept::Either},
};

TEST_F(ResultReadBackTest, JoinedRowsAgreeWithSqliteBeforeAndAfterAnotherProcessChangesTheirRecords) {
  const uint32_t byDefault = session->CacheShare;
  std::vector<std::unique_ptr<TVlnAccessor>> readers;
  std::vector<TVlnResultSet*> results;
  for (const ReadBackCase& c : kReadBacks) {
    SCOPED_TRACE(c.sql);
    if (c.share > 0) session->CacheShare = c.share;
    const std::vector<std::string> ours = Run(c.sql);
    session->CacheShare = byDefault;
    auto* result = dynamic_cast<TVlnResultSet*>(&Relation(resultSlot));
    ASSERT_NE(result, nullptr);
    if (c.kept != Kept::Either) {
      EXPECT_EQ(result->HoldsRowImages(), c.kept == Kept::Yes);
    }
    const std::vector<std::string> theirs = LiteRows(c.sql);
    ASSERT_GT(theirs.size(), 10u);
    if (c.ordered)
      EXPECT_EQ(ours, theirs);
    else
      EXPECT_EQ(Sorted(ours), Sorted(theirs));
    readers.push_back(std::move(held));
    results.push_back(result);
  }
  ASSERT_EQ(ChangeAmountsElsewhere(), 0);
  for (size_t i = 0; i < readers.size(); ++i) {
    const ReadBackCase& c = kReadBacks[i];
    SCOPED_TRACE(c.sql);
    std::vector<std::string> ours = Rows(*readers[i]);
    for (std::string& row : ours) row = hvWideToUtf8(hvAnsiToWide(row));
    const std::vector<std::string> theirs = LiteRows(c.sql);
    if (c.ordered)
      EXPECT_EQ(ours, theirs);
    else
      EXPECT_EQ(Sorted(ours), Sorted(theirs));
    EXPECT_FALSE(results[i]->HoldsRowImages()) << "the kept records are the records as they were";
  }
}

}  // namespace
