// A minus sign before a lone column makes it no plain column: the value
// shown, compared, grouped, sorted and aggregated is the negated one, in
// every place that takes a plain column's short cut.  Against SQLite.
#include <gtest/gtest.h>

#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class SignedColumnTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    lager = MakeTable("lager", {{"nr", kTypeLongInt}, {"qty", kTypeLongInt}});
    Lite("CREATE TABLE lager (nr INTEGER, qty INTEGER)");
    for (const char* row : {"1, 3", "2, -3", "3, 5", "4, NULL", "5, 0", "6, 3"}) Insert(lager, "lager", row);
    // An index on qty invites a key range for a condition on it.
    ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(lager)).CreateIndex("Menge", u"qty", nullptr, 0, false), 0);
  }
  int lager = 0;
};

TEST_F(SignedColumnTest, NegatedColumnKeepsItsSign) {
  const struct {
    const char* sql;
    bool ordered;
  } cases[] = {
      {"SELECT -qty FROM lager", false},
      {"SELECT nr, -qty FROM lager", false},
      {"SELECT +qty, -nr FROM lager", false},
      {"SELECT nr, -qty FROM lager ORDER BY nr", true},
      {"SELECT nr FROM lager WHERE -qty = 3", false},
      {"SELECT nr FROM lager WHERE -qty > 0", false},
      {"SELECT nr FROM lager WHERE -qty BETWEEN -4 AND 0", false},
      {"SELECT nr FROM lager WHERE -qty IN (3, -5)", false},
      {"SELECT DISTINCT -qty FROM lager", false},
      {"SELECT -qty, COUNT(*) FROM lager GROUP BY -qty", false},
      {"SELECT MAX(-qty), MIN(-qty), SUM(-qty) FROM lager", false},
      {"SELECT -qty FROM lager UNION SELECT qty FROM lager", false},
  };
  for (const auto& c : cases) ExpectRowsAgree(c.sql, c.ordered);
}

}  // namespace
