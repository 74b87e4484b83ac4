// The rows a join's plan delivers into its result, against SQLite: inner
// tables read through an index range set from the outer row (an index of
// the table, or one the planner builds), with no partner, many partners
// and NULL keys; outer joins whose missing side stands on no record; the
// plain, sorted, grouped and TOP fills; set operations over joined
// operands with duplicates and NULLs.
#include <gtest/gtest.h>

#include <string>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/OrderTablesTest.h"

namespace {

class JoinRowsTest : public OrderTablesTest {
 protected:
  void SetUp() override {
    OrderTablesTest::SetUp();
    // Towns 1..6 (6 without customers) and one without a number.
    for (int o = 1; o <= 6; ++o) Insert(ort, "ort", std::to_string(o) + ", " + std::to_string(1000 + o));
    Insert(ort, "ort", "NULL, 1007");
    // Customers in towns 1..5, some without a town, some in a town that
    // does not exist; every third without orders.
    for (int k = 1; k <= 30; ++k) {
      const std::string town = k % 11 == 0 ? "NULL" : k % 13 == 0 ? "9" : std::to_string(k % 5 + 1);
      const std::string rabatt = k % 7 == 0 ? "NULL" : std::to_string(k % 3);
      Insert(kunde, "kunde", std::to_string(k) + ", " + town + ", " + rabatt);
    }
    // Orders: customer 2 has many, some orders have no customer or a
    // customer that does not exist.
    for (int a = 1; a <= 120; ++a) {
      const int k = a % 4 == 0 ? 2 : a % 30 + 1;
      const std::string knr = a % 17 == 0 ? "NULL" : a % 19 == 0 ? "99" : k % 3 == 0 ? "2" : std::to_string(k);
      Insert(auftrag, "auftrag", std::to_string(a) + ", " + knr + ", " + std::to_string((a * 37) % 101));
    }
    for (auto [slot, name, key] : {std::tuple{ort, "ort_nr", u"nr"}, std::tuple{kunde, "kunde_nr", u"nr"},
                                   std::tuple{auftrag, "auftrag_knr", u"knr"}})
      ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(slot)).CreateIndex(name, key, nullptr, 0, false), 0)
          << session->Services()->GetErrorText();
  }
};

struct AgreeCase {
  const char* sql;
  bool ordered;
};

const AgreeCase kJoins[] = {
    // Inner tables on an index range from the outer row: kunde.ort has no
    // index of its own, auftrag.knr has one.
    {"SELECT o.plz, k.nr, a.betrag FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr AND "
     "o.plz < 1004",
     false},
    {"SELECT o.plz, k.nr, a.nr FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr", false},
    // No partner at all, and a filter on the inner tables.
    {"SELECT o.plz, k.nr FROM ort o, kunde k WHERE k.ort = o.nr AND o.plz > 1005", false},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND a.betrag > 90 AND k.rabatt = 1", false},
    // Many partners of one row.
    {"SELECT k.nr, a.nr, a.betrag FROM kunde k, auftrag a WHERE a.knr = k.nr AND k.nr = 2", false},
    // NULL keys find no partner, neither NULL on both sides.
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND k.rabatt IS NULL", false},
    {"SELECT o.nr, k.nr FROM ort o, kunde k WHERE k.ort = o.nr OR (k.ort IS NULL AND o.nr IS NULL)", false},
    // Predicates over the outer tables hold for many inner rows in turn;
    // NULLs make some unknown; the same table twice; a sub-query beside.
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE k.rabatt >= 1 AND a.knr = k.nr AND a.betrag > k.rabatt * 40",
     false},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE k.ort < 4 AND a.betrag BETWEEN k.rabatt AND 60", false},
    {"SELECT o.nr, k.nr, a.nr FROM ort o, kunde k, auftrag a WHERE o.nr < 3 AND k.rabatt <> 2 AND a.betrag < 30",
     false},
    {"SELECT x.nr, y.nr FROM kunde x, kunde y WHERE x.ort = y.ort AND x.rabatt = 0 AND y.rabatt IS NOT NULL "
     "AND y.nr > x.nr",
     false},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND k.rabatt = 1 AND EXISTS "
     "(SELECT * FROM auftrag b WHERE b.knr = k.nr AND b.betrag > a.betrag)",
     false},
    {"SELECT k.nr, a.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr WHERE k.rabatt = 1 AND a.betrag IS NULL",
     false},
    {"SELECT k.nr, a.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr AND a.betrag > 90 "
     "WHERE k.ort = 2 AND NOT a.betrag < 95",
     false},
    // Outer joins: the missing side stands on no record.
    {"SELECT o.plz, k.nr, a.nr FROM ort o LEFT JOIN kunde k ON k.ort = o.nr LEFT JOIN auftrag a ON a.knr = k.nr",
     false},
    {"SELECT k.nr, a.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr AND a.betrag > 95", false},
    {"SELECT k.nr, a.nr FROM auftrag a RIGHT JOIN kunde k ON a.knr = k.nr WHERE a.nr IS NULL", false},
    {"SELECT o.nr, k.nr FROM ort o FULL JOIN kunde k ON k.ort = o.nr", false},
    // Sorted, TOP, grouped and DISTINCT fills over the joined rows.
    {"SELECT o.plz, k.nr, a.nr FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr "
     "ORDER BY a.nr DESC",
     true},
    {"SELECT o.plz, a.nr FROM ort o LEFT JOIN kunde k ON k.ort = o.nr LEFT JOIN auftrag a ON a.knr = k.nr "
     "ORDER BY o.plz, a.nr",
     true},
    {"SELECT o.plz, COUNT(*), COUNT(a.nr), SUM(a.betrag) FROM ort o LEFT JOIN kunde k ON k.ort = o.nr "
     "LEFT JOIN auftrag a ON a.knr = k.nr GROUP BY o.plz",
     false},
    {"SELECT DISTINCT k.ort FROM kunde k, auftrag a WHERE a.knr = k.nr", false},
    // Set operations over joined operands: duplicates, NULLs.
    {"SELECT k.ort FROM kunde k, auftrag a WHERE a.knr = k.nr UNION SELECT nr FROM ort", false},
    {"SELECT k.ort FROM kunde k, auftrag a WHERE a.knr = k.nr UNION ALL SELECT nr FROM ort", false},
    {"SELECT k.rabatt FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr UNION SELECT a.knr FROM auftrag a "
     "WHERE a.betrag < 10",
     false},
    {"SELECT a.knr FROM kunde k, auftrag a WHERE a.knr = k.nr INTERSECT SELECT nr FROM kunde WHERE rabatt = 1", false},
    {"SELECT a.knr FROM auftrag a EXCEPT SELECT k.nr FROM ort o, kunde k WHERE k.ort = o.nr", false},
};

TEST_F(JoinRowsTest, RowsAgreeWithSqlite) {
  for (const AgreeCase& c : kJoins) ExpectRowsAgree(c.sql, c.ordered);
}

TEST_F(JoinRowsTest, TopOfAJoinKeepsTheFirstRowsOfItsOrder) {
  const std::vector<std::string> ours =
      Run("SELECT TOP 5 k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr ORDER BY a.nr DESC");
  EXPECT_EQ(ours, LiteRows("SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr ORDER BY a.nr DESC LIMIT 5"));
}

}  // namespace
