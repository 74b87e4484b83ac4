// Correlated sub-queries that reach past the enclosing query: a name is
// resolved outward level by level, the nearest query first, and the value
// of a query further out reaches the inner one fresh for every row.
// Against SQLite.
#include <gtest/gtest.h>

#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class NestedCorrelationTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    student = MakeTable("student", {{"sid", kTypeLongInt}, {"name", kTypeString, 20}});
    kurs = MakeTable("kurs", {{"cid", kTypeLongInt}, {"pflicht", kTypeLongInt}});
    belegt = MakeTable("belegt", {{"sid", kTypeLongInt}, {"cid", kTypeLongInt}});
    Lite("CREATE TABLE student (sid INTEGER, name TEXT)");
    Lite("CREATE TABLE kurs (cid INTEGER, pflicht INTEGER)");
    Lite("CREATE TABLE belegt (sid INTEGER, cid INTEGER)");
    for (const char* row : {"1, 'Anna'", "2, 'Bert'", "3, 'Cleo'", "4, 'Dora'", "5, NULL"})
      Insert(student, "student", row);
    for (const char* row : {"10, 1", "20, 1", "30, 0"}) Insert(kurs, "kurs", row);
    // Anna takes all, Bert the compulsory ones, Cleo one, Dora none.
    for (const char* row : {"1, 10", "1, 20", "1, 30", "2, 10", "2, 20", "3, 20", "5, 10", "5, 20", "5, 99"})
      Insert(belegt, "belegt", row);
  }
  int student = 0, kurs = 0, belegt = 0;
};

TEST_F(NestedCorrelationTest, NamesResolveOutwardLevelByLevel) {
  const char* const cases[] = {
      // Relational division: the students who take every course.
      "SELECT s.name FROM student s WHERE NOT EXISTS (SELECT * FROM kurs k WHERE NOT EXISTS "
      "(SELECT * FROM belegt b WHERE b.sid = s.sid AND b.cid = k.cid))",
      // ... every compulsory course.
      "SELECT s.sid FROM student s WHERE NOT EXISTS (SELECT * FROM kurs k WHERE k.pflicht = 1 AND NOT EXISTS "
      "(SELECT * FROM belegt b WHERE b.sid = s.sid AND b.cid = k.cid))",
      // The innermost query reads only the outermost one: the middle one's
      // rows never change, the outer value does.
      "SELECT s.sid FROM student s WHERE EXISTS (SELECT * FROM kurs k WHERE k.cid = 10 AND EXISTS "
      "(SELECT * FROM belegt b WHERE b.sid = s.sid AND b.cid = 30))",
      // An unqualified name of the outermost table.
      "SELECT s.sid FROM student s WHERE EXISTS (SELECT * FROM kurs k WHERE EXISTS "
      "(SELECT * FROM belegt b WHERE b.cid = k.cid AND b.sid = s.sid AND name IS NOT NULL))",
      // Three levels in between; IN and a comparison with a sub-query.
      "SELECT s.sid FROM student s WHERE s.sid IN (SELECT b.sid FROM belegt b WHERE b.cid IN "
      "(SELECT k.cid FROM kurs k WHERE EXISTS (SELECT * FROM belegt c WHERE c.cid = k.cid AND c.sid = s.sid "
      "AND c.sid <> 3)))",
      // The nearest query wins: the inner "x" is the course, not the student.
      "SELECT x.sid FROM student x WHERE EXISTS (SELECT * FROM kurs x WHERE EXISTS "
      "(SELECT * FROM belegt b WHERE b.cid = x.cid AND b.sid = 2))",
  };
  for (const char* sql : cases) ExpectRowsAgree(sql, false);
}

// A name that no enclosing query knows fails as it fails one level deep.
TEST_F(NestedCorrelationTest, AnUnknownNameStillFails) {
  for (const char16_t* sql :
       {u"SELECT s.sid FROM student s WHERE EXISTS (SELECT * FROM belegt b WHERE b.sid = q.sid)",
        u"SELECT s.sid FROM student s WHERE EXISTS (SELECT * FROM kurs k WHERE EXISTS "
        u"(SELECT * FROM belegt b WHERE b.sid = q.sid))"}) {
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(sql), 0);
    EXPECT_EQ(statement.Prepare(), -100);
    EXPECT_NE(session->Services()->GetErrorText().find("q.sid"), std::string::npos);
  }
}

}  // namespace
