// A join whose inner table is read through an index range bounded by the
// outer row's column: the equality between the two columns is not checked
// again on the rows of the range where the range holds exactly that value.
// Against SQLite, the cases where it does not: a key where NULL and zero
// meet (below level 4), an outer value the inner column cannot hold
// unchanged (a wider whole number, a fraction), the NULL rows of outer
// joins; ranges over two key parts; rows refused on the first table alone,
// before the rows without partner of a right or full join; more rows than
// a small share keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/OrderTablesTest.h"

namespace {

int OrdersFromEnvironment() {
  const char* text = std::getenv("VLN_JOIN_RANGE_ORDERS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 2000;
}

class JoinRangeEqualityTest : public OrderTablesTest {
 protected:
  void SetUp() override {
    OrderTablesTest::SetUp();
    // Towns 0..5; customers numbered from 0 (zero meets NULL in old keys),
    // some without number or town.
    for (int o = 0; o <= 5; ++o) Insert(ort, "ort", std::to_string(o) + ", " + std::to_string(1000 + o));
    for (int k = 0; k <= 40; ++k) {
      const std::string nr = k % 13 == 12 ? "NULL" : std::to_string(k);
      const std::string town = k % 11 == 10 ? "NULL" : std::to_string(k % 6);
      Insert(kunde, "kunde", nr + ", " + town + ", " + std::to_string(k % 3));
    }
    // Orders of customers 0..40, every 17th without customer.
    orders = OrdersFromEnvironment();
    for (int a = 1; a <= orders; ++a) {
      const std::string knr = a % 17 == 0 ? "NULL" : std::to_string(a % 41);
      Insert(auftrag, "auftrag", std::to_string(a) + ", " + knr + ", " + std::to_string((a * 37) % 101));
    }
    Index(ort, "ort_nr", u"nr");
    Index(kunde, "kunde_nr", u"nr");
    Index(auftrag, "auftrag_knr", u"knr");
    // Numbers wider than a customer number, and fractions.
    gross = MakeTable("gross", {{"nr", kTypeLargeInt}, {"wert", kTypeFloat}});
    Lite("CREATE TABLE gross (nr INTEGER, wert REAL)");
    for (const auto& [nr, wert] : {std::pair{"4294967298", 2.5}, std::pair{"2", 2.0}, std::pair{"-4294967293", 3.0},
                                   std::pair{"0", 0.5}, std::pair{"NULL", 7.0}}) {
      ASSERT_EQ(Append(gross, {std::string(nr) == "NULL" ? SqlNull() : SqlInt(std::stoll(nr)), SqlReal(wert)}), 0);
      Lite(std::string("INSERT INTO gross VALUES (") + nr + ", " + std::to_string(wert) + ")");
    }
    // Orders at level 3, whose key gives NULL and zero the same bytes.
    alt = MakeTable("alt", {{"nr", kTypeLongInt}, {"knr", kTypeLongInt}}, {}, 3);
    Lite("CREATE TABLE alt (nr INTEGER, knr INTEGER)");
    for (int a = 1; a <= 60; ++a)
      Insert(alt, "alt", std::to_string(a) + ", " + (a % 3 == 0 ? std::string("NULL") : std::to_string(a % 5)));
    Index(alt, "alt_knr", u"knr");
    // Order items with a two-part index: ranges over two parts.
    posten = MakeTable("posten", {{"nr", kTypeLongInt}, {"knr", kTypeLongInt}, {"betrag", kTypeLongInt}});
    Lite("CREATE TABLE posten (nr INTEGER, knr INTEGER, betrag INTEGER)");
    for (int p = 1; p <= 300; ++p)
      Insert(posten, "posten",
             std::to_string(p) + ", " + (p % 19 == 0 ? std::string("NULL") : std::to_string(p % 41)) + ", " +
                 std::to_string(p % 7));
    Index(posten, "posten_betrag_knr", u"betrag,knr");
  }
  void Index(int slot, const char* name, const char16_t* key) {
    ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(slot)).CreateIndex(name, key, nullptr, 0, false), 0)
        << session->Services()->GetErrorText();
  }

  int orders = 0, gross = 0, alt = 0, posten = 0;
};

struct EqualityCase {
  const char* sql;
  uint32_t share;  // KiB; 0: the session's own
};

const EqualityCase kEqualities[] = {
    // The range answers both equalities; NULL keys meet nothing.
    {"SELECT o.plz, k.nr, a.nr FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr AND o.plz < 1004",
     0},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE k.nr = a.knr", 0},
    // Beside the answered equality, conditions the range does not answer.
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND a.betrag > k.rabatt * 40", 0},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND a.nr < k.nr + 200 AND k.ort IS NOT NULL", 0},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND a.betrag = k.rabatt + 10", 0},
    // Outer values the customer number does not hold unchanged.
    {"SELECT g.nr, a.nr FROM gross g, auftrag a WHERE a.knr = g.nr", 0},
    {"SELECT g.nr, a.nr FROM gross g, auftrag a WHERE a.knr = g.wert", 0},
    // Level 3: the range for zero holds the NULL keys as well.
    {"SELECT k.nr, x.nr FROM kunde k, alt x WHERE x.knr = k.nr", 0},
    // The customer number beside an amount range, or one amount.
    {"SELECT k.nr, p.nr FROM kunde k, posten p WHERE p.betrag > 3 AND p.knr = k.nr", 0},
    {"SELECT k.nr, p.nr FROM kunde k, posten p WHERE p.betrag = 4 AND p.knr = k.nr", 0},
    {"SELECT k.nr, p.nr FROM kunde k, posten p WHERE p.betrag BETWEEN 2 AND 2 AND p.knr = k.nr AND k.rabatt = 1", 0},
    // NULL rows of outer joins stand on no record.
    {"SELECT k.nr, a.nr FROM kunde k LEFT JOIN auftrag a ON a.betrag > 95 WHERE a.knr = k.nr", 0},
    {"SELECT k.nr, a.nr FROM auftrag a RIGHT JOIN kunde k ON a.knr = k.nr AND a.betrag > 50 WHERE k.nr = a.knr", 0},
    {"SELECT o.plz, k.nr, a.nr FROM ort o LEFT JOIN kunde k ON k.ort = o.nr LEFT JOIN auftrag a ON a.knr = k.nr "
     "WHERE a.knr = k.nr OR k.nr IS NULL",
     0},
    // Rows refused on the first table alone: its next row comes at once.
    {"SELECT o.plz, k.nr, a.nr FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr AND o.plz <> 1002",
     0},
    {"SELECT o.plz, k.nr, a.nr FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr AND o.plz > 1003",
     0},
    // ... and yet the rows without partner follow the last of them.
    {"SELECT o.nr, k.nr FROM ort o RIGHT JOIN kunde k ON k.ort = o.nr WHERE o.plz IS NULL OR o.plz < 1003", 0},
    {"SELECT o.nr, k.nr FROM ort o FULL JOIN kunde k ON k.ort = o.nr WHERE o.plz IS NULL OR o.plz < 1003", 0},
    // More rows than a small share keeps.
    {"SELECT o.plz, k.nr, a.betrag FROM ort o, kunde k, auftrag a WHERE k.ort = o.nr AND a.knr = k.nr", 8},
    {"SELECT k.nr, a.nr FROM kunde k, auftrag a WHERE a.knr = k.nr AND a.betrag < 60 ORDER BY a.nr", 8},
};

TEST_F(JoinRangeEqualityTest, RowsAgreeWithSqliteWhereTheRangeAnswersTheEqualityAndWhereItDoesNot) {
  const uint32_t byDefault = session->CacheShare;
  for (const EqualityCase& c : kEqualities) {
    if (c.share > 0) session->CacheShare = c.share;
    ExpectRowsAgree(c.sql, false);
    session->CacheShare = byDefault;
  }
}

}  // namespace
