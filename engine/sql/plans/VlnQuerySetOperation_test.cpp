// UNION, INTERSECT and EXCEPT end to end: rows compared with SQLite over
// the same tables (duplicates, NULLs, an empty table), chains grouped as
// standard SQL groups them, ORDER BY in both directions over the combined
// result, ALL with standard multiplicities, CORRESPONDING, the merged
// result columns and the errors of unfit operands.
#include "engine/sql/plans/VlnQuerySetOperation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

struct AgreeCase {
  const char* sql;
  bool ordered;
};

class SetOperationTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}, {"ort", kTypeLongInt}});
    lieferant = MakeTable("lieferant", {{"nr", kTypeLongInt}, {"name", kTypeString, 40}, {"ort", kTypeLongInt}});
    leer = MakeTable("leer", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}, {"ort", kTypeLongInt}});
    auftrag = MakeTable("auftrag", {{"knr", kTypeLongInt}, {"betrag", kTypeLongInt}});
    // The same columns in another order, one of them missing.
    partner = MakeTable("partner", {{"ort", kTypeLongInt}, {"name", kTypeString, 30}, {"nr", kTypeLongInt}});
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT, ort INTEGER)");
    Lite("CREATE TABLE lieferant (nr INTEGER, name TEXT, ort INTEGER)");
    Lite("CREATE TABLE leer (nr INTEGER, name TEXT, ort INTEGER)");
    Lite("CREATE TABLE auftrag (knr INTEGER, betrag INTEGER)");
    Lite("CREATE TABLE partner (ort INTEGER, name TEXT, nr INTEGER)");
    // Duplicates within and across the tables, NULLs in every column.
    for (const char* row : {"1, 'Anna', 10", "2, 'Bert', 20", "2, 'Bert', 20", "2, 'Bert', 20", "3, NULL, 10",
                            "NULL, 'Dora', NULL", "NULL, 'Dora', NULL", "5, 'Emil', 30", "6, 'Fritz', 10"})
      Insert(kunde, "kunde", row);
    for (const char* row : {"2, 'Bert', 20", "3, NULL, 10", "NULL, 'Dora', NULL", "5, 'Emil', 31", "7, 'Gerd', 10",
                            "7, 'Gerd', 10", "8, 'Hugo', NULL"})
      Insert(lieferant, "lieferant", row);
    for (const char* row : {"1, 100", "2, 70", "2, 70", "9, 5", "NULL, 1", "3, NULL"}) Insert(auftrag, "auftrag", row);
    for (const char* row : {"10, 'Anna', 1", "20, 'Bert', 2", "99, 'Zora', 9"}) Insert(partner, "partner", row);
  }

  // Prepare's status for the text; the recorded error number in number.
  int PrepareStatus(const std::string& sql, int& number) {
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << sql;
    const int status = statement.Prepare();
    number = session->Services()->ErrorNumber();
    return status;
  }

  int kunde = 0, lieferant = 0, leer = 0, auftrag = 0, partner = 0;
};

// Written in the common subset of both dialects.  SQLite gives all its
// compound operators one precedence, so INTERSECT stands alone or in
// INTERSECT chains here; mixed chains are below.
const AgreeCase kAgree[] = {
    {"SELECT nr FROM kunde UNION SELECT nr FROM lieferant", false},
    {"SELECT nr FROM kunde UNION ALL SELECT nr FROM lieferant", false},
    {"SELECT nr, name FROM kunde UNION SELECT nr, name FROM lieferant", false},
    {"SELECT * FROM kunde UNION SELECT * FROM lieferant", false},
    {"SELECT * FROM kunde UNION ALL SELECT * FROM leer", false},
    {"SELECT * FROM leer UNION SELECT * FROM leer", false},
    {"SELECT name FROM kunde WHERE ort = 10 UNION SELECT name FROM lieferant WHERE ort = 10", false},
    {"SELECT nr FROM kunde UNION SELECT knr FROM auftrag UNION SELECT nr FROM lieferant", false},
    {"SELECT nr FROM kunde UNION ALL SELECT knr FROM auftrag UNION SELECT nr FROM leer", false},
    {"SELECT nr FROM kunde UNION SELECT knr FROM auftrag UNION ALL SELECT nr FROM lieferant", false},
    {"SELECT * FROM kunde INTERSECT SELECT * FROM lieferant", false},
    {"SELECT * FROM lieferant INTERSECT SELECT * FROM kunde", false},
    {"SELECT * FROM kunde INTERSECT SELECT * FROM leer", false},
    {"SELECT * FROM kunde INTERSECT SELECT * FROM lieferant INTERSECT SELECT * FROM kunde", false},
    {"SELECT * FROM kunde EXCEPT SELECT * FROM lieferant", false},
    {"SELECT * FROM lieferant EXCEPT SELECT * FROM kunde", false},
    {"SELECT * FROM kunde EXCEPT SELECT * FROM leer", false},
    {"SELECT * FROM leer EXCEPT SELECT * FROM kunde", false},
    // Left to right: (kunde EXCEPT kunde) EXCEPT lieferant is empty, where
    // kunde EXCEPT (kunde EXCEPT lieferant) would be their intersection.
    {"SELECT * FROM kunde EXCEPT SELECT * FROM kunde EXCEPT SELECT * FROM lieferant", false},
    {"SELECT * FROM kunde EXCEPT SELECT * FROM lieferant UNION SELECT * FROM leer", false},
    {"SELECT * FROM kunde EXCEPT SELECT * FROM lieferant UNION SELECT * FROM lieferant", false},
    {"SELECT * FROM kunde UNION SELECT * FROM lieferant EXCEPT SELECT * FROM kunde", false},
    // A set operation as a sub-query.
    {"SELECT nr FROM kunde WHERE EXISTS (SELECT nr FROM leer UNION SELECT knr FROM auftrag)", false},
    {"SELECT nr FROM kunde WHERE NOT EXISTS (SELECT nr FROM leer UNION ALL SELECT nr FROM leer)", false},
    // ORDER BY over the combined rows, by name and by number, both ways;
    // NULL sorts first ascending and last descending in both systems.
    {"SELECT nr, name FROM kunde UNION SELECT nr, name FROM lieferant ORDER BY nr DESC, name", true},
    {"SELECT nr, name FROM kunde UNION SELECT nr, name FROM lieferant ORDER BY name, nr DESC", true},
    {"SELECT nr, ort FROM kunde UNION ALL SELECT nr, ort FROM lieferant ORDER BY 2 DESC, 1", true},
    {"SELECT nr FROM kunde UNION ALL SELECT knr FROM auftrag ORDER BY nr", true},
    {"SELECT * FROM kunde INTERSECT SELECT * FROM lieferant ORDER BY nr DESC", true},
    {"SELECT * FROM kunde EXCEPT SELECT * FROM lieferant ORDER BY 1 DESC, 3", true},
    {"SELECT nr FROM kunde UNION SELECT knr FROM auftrag UNION SELECT nr FROM lieferant ORDER BY nr DESC", true},
};

TEST_F(SetOperationTest, RowsAgreeWithSqlite) {
  for (const AgreeCase& c : kAgree) ExpectRowsAgree(c.sql, c.ordered);
}

// Operands whose columns differ in type: whole numbers beside reals (the
// result column takes the reals, the numbers keep their values), texts
// beside columns that are all NULL, and NULL beside both.
TEST_F(SetOperationTest, MixedTypesAgreeWithSqlite) {
  const int messung =
      MakeTable("messung", {{"nr", kTypeLongInt}, {"anteil", kTypeFloat, 2}, {"notiz", kTypeString, 20}});
  Lite("CREATE TABLE messung (nr INTEGER, anteil REAL, notiz TEXT)");
  struct Row {
    TVlnVariant nr, anteil, notiz;
    const char* literals;
  };
  const Row rows[] = {
      {SqlInt(1), SqlReal(2.5), SqlText(u"Anna"), "1, 2.5, 'Anna'"},
      {SqlInt(2), SqlReal(0.25), SqlNull(), "2, 0.25, NULL"},
      {SqlInt(2), SqlReal(0.25), SqlNull(), "2, 0.25, NULL"},
      {SqlInt(3), SqlNull(), SqlText(u"Bert"), "3, NULL, 'Bert'"},
      {SqlNull(), SqlReal(7.75), SqlText(u"Zora"), "NULL, 7.75, 'Zora'"},
      {SqlInt(9), SqlReal(-1.5), SqlNull(), "9, -1.5, NULL"},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Append(messung, {row.nr, row.anteil, row.notiz}), 0) << session->Services()->GetErrorText();
    Lite(std::string("INSERT INTO messung VALUES (") + row.literals + ")");
  }
  const AgreeCase cases[] = {
      {"SELECT nr FROM kunde UNION SELECT anteil FROM messung", false},
      {"SELECT anteil FROM messung UNION SELECT nr FROM kunde", false},
      {"SELECT nr FROM kunde UNION ALL SELECT anteil FROM messung", false},
      {"SELECT nr, name FROM kunde UNION SELECT anteil, notiz FROM messung", false},
      {"SELECT anteil FROM messung INTERSECT SELECT nr FROM kunde", false},
      {"SELECT nr FROM messung EXCEPT SELECT anteil FROM messung", false},
      {"SELECT anteil FROM messung EXCEPT SELECT knr FROM auftrag", false},
      {"SELECT anteil, nr FROM messung UNION SELECT nr, ort FROM kunde ORDER BY 1 DESC, 2", true},
      {"SELECT name FROM kunde UNION SELECT notiz FROM messung", false},
      {"SELECT notiz FROM messung WHERE nr = 2 UNION SELECT name FROM kunde WHERE nr = 1", false},
      {"SELECT notiz FROM messung WHERE nr = 2 UNION ALL SELECT name FROM lieferant", false},
      {"SELECT name FROM lieferant INTERSECT SELECT notiz FROM messung", false},
      {"SELECT notiz FROM messung EXCEPT SELECT name FROM kunde", false},
      {"SELECT name FROM kunde EXCEPT SELECT notiz FROM messung WHERE nr = 2", false},
  };
  // Numbers compare by value: ours show the column's two decimals.
  auto byValue = [](std::vector<std::string> rows) {
    for (std::string& row : rows) {
      std::string out;
      size_t at = 0;
      while (at <= row.size()) {
        size_t end = row.find('|', at);
        if (end == std::string::npos) end = row.size();
        const std::string field = row.substr(at, end - at);
        char* stop = nullptr;
        const double value = field.empty() ? 0 : std::strtod(field.c_str(), &stop);
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        out += (at ? "|" : "") + (stop && *stop == 0 ? std::string(text) : field);
        at = end + 1;
      }
      row = out;
    }
    return rows;
  };
  for (const AgreeCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> ours = byValue(Run(c.sql)), theirs = byValue(LiteRows(c.sql));
    EXPECT_FALSE(theirs.empty());
    if (c.ordered) {
      EXPECT_EQ(ours, theirs);
    } else {
      EXPECT_EQ(Sorted(ours), Sorted(theirs));
    }
  }
}

// Parentheses, and INTERSECT binding tighter than UNION and EXCEPT, which
// SQLite writes as sub-queries in FROM.
TEST_F(SetOperationTest, NestedOperandsAgreeWithTheirSqliteForm) {
  const std::pair<const char*, const char*> cases[] = {
      // lieferant UNION (kunde INTERSECT leer) is lieferant; from the left
      // it would be empty.
      {"SELECT * FROM lieferant UNION SELECT * FROM kunde INTERSECT SELECT * FROM leer",
       "SELECT * FROM lieferant UNION SELECT * FROM (SELECT * FROM kunde INTERSECT SELECT * FROM leer)"},
      {"SELECT * FROM kunde INTERSECT SELECT * FROM lieferant UNION SELECT * FROM leer",
       "SELECT * FROM (SELECT * FROM kunde INTERSECT SELECT * FROM lieferant) UNION SELECT * FROM leer"},
      {"SELECT * FROM kunde EXCEPT (SELECT * FROM lieferant EXCEPT SELECT * FROM kunde)",
       "SELECT * FROM kunde EXCEPT SELECT * FROM (SELECT * FROM lieferant EXCEPT SELECT * FROM kunde)"},
      {"(SELECT nr FROM kunde UNION SELECT knr FROM auftrag) INTERSECT (SELECT nr FROM lieferant UNION SELECT nr FROM "
       "leer)",
       "SELECT * FROM (SELECT nr FROM kunde UNION SELECT knr FROM auftrag) INTERSECT SELECT nr FROM lieferant"},
      {"(SELECT * FROM kunde) EXCEPT (SELECT * FROM lieferant)", "SELECT * FROM kunde EXCEPT SELECT * FROM lieferant"},
      {"SELECT nr FROM kunde UNION ALL (SELECT nr FROM lieferant UNION SELECT nr FROM kunde) ORDER BY nr DESC",
       "SELECT nr FROM kunde UNION ALL SELECT * FROM (SELECT nr FROM lieferant UNION SELECT nr FROM kunde) "
       "ORDER BY nr DESC"},
  };
  for (const auto& [ours, theirs] : cases) {
    SCOPED_TRACE(ours);
    EXPECT_EQ(Sorted(Run(ours)), Sorted(LiteRows(theirs)));
  }
  EXPECT_EQ(Run(cases[5].first), LiteRows(cases[5].second));
}

// A row m times on the left and n times on the right: INTERSECT ALL keeps
// it min(m, n) times, EXCEPT ALL max(m - n, 0) times.  SQLite has neither;
// numbering the copies of each row makes them distinct rows it can compare.
TEST_F(SetOperationTest, AllKeepsStandardMultiplicities) {
  const std::string numbered = "SELECT nr, name, ort, ROW_NUMBER() OVER (PARTITION BY nr, name, ort) FROM ";
  for (const char* op : {"INTERSECT", "EXCEPT"}) {
    for (const auto& [left, right] : {std::pair{"kunde", "lieferant"}, std::pair{"lieferant", "kunde"},
                                      std::pair{"kunde", "leer"}, std::pair{"kunde", "kunde"}}) {
      const std::string ours = std::string("SELECT * FROM ") + left + " " + op + " ALL SELECT * FROM " + right;
      SCOPED_TRACE(ours);
      std::vector<std::string> theirs;
      for (std::string row :
           LiteRows("SELECT nr, name, ort FROM (" + numbered + left + " " + op + " " + numbered + right + ")"))
        theirs.push_back(row);
      EXPECT_EQ(Sorted(Run(ours)), Sorted(theirs));
    }
  }
}

// The indexes a run builds on its operand tables go with the run: rows
// another process adds later would be missing from them.
TEST_F(SetOperationTest, OperandTablesKeepTheirIndexes) {
  auto indexes = [&](int slot) {
    int count = 0;
    for (int i = 0; i < 50; ++i) count += Relation(slot).GetIndex(i) ? 1 : 0;
    return count;
  };
  ASSERT_EQ(indexes(kunde), 0);
  EXPECT_EQ(Run("SELECT * FROM kunde INTERSECT SELECT * FROM lieferant").size(), 3u);
  EXPECT_EQ(indexes(kunde), 0);
  EXPECT_EQ(indexes(lieferant), 0);
  // An index the table has is used and kept.
  ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(kunde)).CreateIndex("Alles", u"nr,name,ort", nullptr, 0, false), 0);
  EXPECT_EQ(Sorted(Run("SELECT * FROM kunde EXCEPT SELECT * FROM lieferant")),
            Sorted(LiteRows("SELECT * FROM kunde EXCEPT SELECT * FROM lieferant")));
  EXPECT_EQ(indexes(kunde), 1);
}

// Operands that are SELECTs (result sets without indexes of their own),
// alone, beside a named table, with conditions, joins, grouping and ORDER
// BY, distinct as standard SQL wants it.
TEST_F(SetOperationTest, IntersectAndExceptOfSelectsAgreeWithSqlite) {
  const AgreeCase cases[] = {
      {"SELECT nr FROM kunde INTERSECT SELECT nr FROM lieferant", false},
      {"SELECT nr FROM kunde EXCEPT SELECT nr FROM lieferant", false},
      {"SELECT nr FROM lieferant EXCEPT SELECT nr FROM kunde", false},
      {"SELECT nr, name FROM kunde INTERSECT SELECT nr, name FROM lieferant", false},
      {"SELECT name, nr FROM kunde EXCEPT SELECT name, nr FROM lieferant", false},
      {"SELECT nr FROM kunde WHERE ort = 10 INTERSECT SELECT knr FROM auftrag", false},
      {"SELECT knr FROM auftrag EXCEPT SELECT nr FROM kunde WHERE ort = 10", false},
      {"SELECT * FROM kunde INTERSECT SELECT nr, name, ort FROM lieferant WHERE nr < 7", false},
      {"SELECT nr, name, ort FROM kunde WHERE nr > 1 EXCEPT SELECT * FROM lieferant", false},
      {"SELECT ort FROM kunde INTERSECT SELECT ort FROM lieferant", false},
      {"SELECT ort FROM kunde EXCEPT SELECT ort FROM leer", false},
      {"SELECT nr FROM leer INTERSECT SELECT nr FROM kunde", false},
      {"SELECT k.nr FROM kunde k, auftrag a WHERE a.knr = k.nr EXCEPT SELECT nr FROM lieferant", false},
      {"SELECT knr, COUNT(*) FROM auftrag GROUP BY knr INTERSECT SELECT nr, 2 FROM kunde", false},
      {"SELECT DISTINCT ort FROM kunde EXCEPT SELECT ort FROM lieferant WHERE nr = 8", false},
      {"SELECT nr FROM kunde INTERSECT SELECT nr FROM lieferant INTERSECT SELECT knr FROM auftrag", false},
      {"SELECT nr FROM kunde EXCEPT SELECT nr FROM lieferant EXCEPT SELECT knr FROM auftrag", false},
      {"SELECT nr, name FROM kunde INTERSECT SELECT nr, name FROM lieferant ORDER BY nr DESC", true},
      {"SELECT nr, ort FROM kunde EXCEPT SELECT nr, ort FROM lieferant ORDER BY 2, 1 DESC", true},
  };
  for (const AgreeCase& c : cases) ExpectRowsAgree(c.sql, c.ordered);
  // A set operation of SELECTs as a sub-query.
  ExpectRowsAgree("SELECT nr FROM kunde WHERE EXISTS (SELECT nr FROM kunde EXCEPT SELECT knr FROM auftrag)", false);
  ExpectRowsAgree("SELECT nr FROM kunde WHERE NOT EXISTS (SELECT nr FROM kunde INTERSECT SELECT nr FROM leer)", false);
}

// The ALL forms over SELECT operands keep the standard multiplicities.
TEST_F(SetOperationTest, AllOfSelectsKeepsStandardMultiplicities) {
  const std::string numbered = "SELECT nr, name, ROW_NUMBER() OVER (PARTITION BY nr, name) FROM ";
  for (const char* op : {"INTERSECT", "EXCEPT"}) {
    for (const auto& [left, right] :
         {std::pair{"kunde", "lieferant"}, std::pair{"lieferant", "kunde"}, std::pair{"kunde", "kunde"}}) {
      const std::string ours =
          std::string("SELECT nr, name FROM ") + left + " " + op + " ALL SELECT nr, name FROM " + right;
      SCOPED_TRACE(ours);
      EXPECT_EQ(Sorted(Run(ours)),
                Sorted(LiteRows("SELECT nr, name FROM (" + numbered + left + " " + op + " " + numbered + right + ")")));
    }
  }
}

// The copies a run makes of SELECT operands go with the run.
TEST_F(SetOperationTest, OperandCopiesGoWithTheRun) {
  const std::string directory = temp.File("tmp");
  std::filesystem::create_directories(directory);
  session->Services()->SetTempDirectory(directory);
  auto copies = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename();
      if (name.rfind("SetOpOperand", 0) == 0) names.push_back(name);
    }
    return names;
  };
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT nr FROM kunde INTERSECT SELECT nr FROM lieferant"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(copies(), std::vector<std::string>{}) << "no operand copy stays behind";
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(copies(), std::vector<std::string>{});
  resultSlot = statement.GetQueryResult();
  EXPECT_EQ(Sorted(Rows(*Reader())), Sorted(LiteRows("SELECT nr FROM kunde INTERSECT SELECT nr FROM lieferant")));
}

TEST_F(SetOperationTest, CorrespondingPairsColumnsByName) {
  // partner holds (ort, name, nr): BY (nr, ort) takes nr with nr, ort with ort.
  EXPECT_EQ(Sorted(Run("SELECT * FROM kunde UNION CORRESPONDING BY (nr, ort) SELECT * FROM partner")),
            Sorted(LiteRows("SELECT nr, ort FROM kunde UNION SELECT nr, ort FROM partner")));
  EXPECT_EQ(Sorted(Run("SELECT * FROM partner EXCEPT CORRESPONDING SELECT * FROM kunde")),
            Sorted(LiteRows("SELECT * FROM partner EXCEPT SELECT ort, name, nr FROM kunde")));
  EXPECT_EQ(Sorted(Run("SELECT * FROM kunde INTERSECT CORRESPONDING BY (name) SELECT * FROM partner")),
            Sorted(LiteRows("SELECT name FROM kunde INTERSECT SELECT name FROM partner")));
}

struct ErrorCase {
  const char* sql;
  int status;
  const char* argument;
};

TEST_F(SetOperationTest, UnfitOperandsFailWithTheirErrors) {
  const ErrorCase cases[] = {
      {"SELECT nr FROM kunde UNION SELECT nr, name FROM lieferant", -57, ""},
      {"SELECT * FROM kunde EXCEPT SELECT * FROM auftrag", -57, ""},
      {"SELECT * FROM kunde UNION CORRESPONDING BY (nr, betrag) SELECT * FROM auftrag", -50, "nr"},
      {"SELECT * FROM auftrag UNION CORRESPONDING BY (knr, ort) SELECT * FROM auftrag", -50, "ort"},
      {"SELECT * FROM kunde UNION CORRESPONDING SELECT * FROM auftrag", -50, "nr"},
      {"SELECT name FROM kunde UNION SELECT nr FROM lieferant", -44, "String<->LongInt"},
      {"SELECT nr FROM kunde UNION SELECT knr FROM auftrag ORDER BY betrag", -50, "betrag"},
      {"SELECT nr FROM kunde UNION SELECT knr FROM auftrag ORDER BY 2", -50, "2"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    int number = 0;
    EXPECT_EQ(PrepareStatus(c.sql, number), c.status);
    EXPECT_EQ(number, c.status);
    if (*c.argument) {
      EXPECT_NE(session->Services()->GetErrorText().find(c.argument), std::string::npos)
          << session->Services()->GetErrorText();
    }
  }
}

TEST_F(SetOperationTest, EnumerationsFitOnlyTheSameValueList) {
  constexpr uint32_t kNullable = kFlagNullByte | kFlagNullDeclared;
  MakeTable("ampel", {{"farbe", kTypeEnum, 0, kNullable, u"", u"Rot,Gelb,Gr\u00FCn"}});
  MakeTable("signal", {{"farbe", kTypeEnum, 0, kNullable, u"", u"Rot,Gelb,Gr\u00FCn"}});
  MakeTable("karte", {{"farbe", kTypeEnum, 0, kNullable, u"", u"Herz,Pik"}});
  int number = 0;
  EXPECT_EQ(PrepareStatus("SELECT * FROM ampel UNION SELECT * FROM signal", number), 0)
      << session->Services()->GetErrorText();
  EXPECT_EQ(PrepareStatus("SELECT * FROM ampel UNION SELECT * FROM karte", number), -44);
  EXPECT_NE(session->Services()->GetErrorText().find("Enum<->Enum"), std::string::npos)
      << session->Services()->GetErrorText();
}

TEST_F(SetOperationTest, ResultColumnsMergeBothOperands) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT nr, name FROM kunde UNION ALL SELECT ort, name FROM lieferant"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  TVlnRelation* result = session->GetRelation(statement.GetQueryResult());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->ColumnCount(), 2);
  EXPECT_EQ(result->ColumnName(1), "nr") << "the left operand names the columns";
  EXPECT_EQ(result->ColumnName(2), "name");
  EXPECT_EQ(result->ColumnType(2), kTypeString);
  const TVlnColumnDef& name = *result->ColumnDef(2);
  EXPECT_EQ(VlnStringCapacity(name.ColumnType, name.Size, name.Flags), 40) << "20 and 40 characters give 40";
  // UNION ALL without ORDER BY builds no index on its result.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(result->GetIndex(i), nullptr) << i;
  auto* query = dynamic_cast<TVlnQuery*>(statement.Commands.GetItem(0));
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->OrderIndex, 255);
  EXPECT_EQ(query->ResultKind, TVlnSetOperation::kUnion);
}

TEST_F(SetOperationTest, ASingleCharacterWidensIntoTheOtherText) {
  const int zeichen = MakeTable("zeichen", {{"z", kTypeChar, 1}});
  Lite("CREATE TABLE zeichen (z TEXT)");
  Insert(zeichen, "zeichen", "'x'");
  const std::string sql = "SELECT * FROM zeichen UNION SELECT name FROM kunde WHERE nr > 4";
  EXPECT_EQ(Sorted(Run(sql)), Sorted(LiteRows(sql)));
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  const TVlnColumnDef& z = *session->GetRelation(statement.GetQueryResult())->ColumnDef(1);
  EXPECT_EQ(z.ColumnType, kTypeString);
  EXPECT_EQ(VlnStringCapacity(z.ColumnType, z.Size, z.Flags), 20);
}

// Texts compare as the engine's keys compare them: without regard to case,
// where SQLite's binary compare keeps both spellings.
TEST_F(SetOperationTest, DuplicatesFollowTheEngineCompare) {
  const int gross = MakeTable("gross", {{"name", kTypeString, 20}});
  Lite("CREATE TABLE gross (name TEXT)");
  Insert(gross, "gross", "'ANNA'");
  Insert(gross, "gross", "'Zeno'");
  EXPECT_EQ(Sorted(Run("SELECT name FROM kunde WHERE nr = 1 UNION SELECT name FROM gross")),
            (std::vector<std::string>{"Anna", "Zeno"}));
  const std::string intersect =
      "(SELECT name FROM kunde WHERE nr = 1 UNION SELECT name FROM leer) INTERSECT SELECT * FROM gross";
  EXPECT_EQ(Run(intersect), std::vector<std::string>{"Anna"});
  EXPECT_EQ(LiteRows("SELECT name FROM kunde WHERE nr = 1 INTERSECT SELECT * FROM gross"), std::vector<std::string>{});
}

// Rows are told apart in memory while their keys fit the session's cache
// share, and by indexes beyond it (a unique index over the result for
// UNION, the operands' indexes for INTERSECT and EXCEPT): both roads keep
// the same rows as often, the index's compare deciding what is equal (case,
// trailing blanks, NULLs), also where the share runs out in the middle of
// the rows.
TEST_F(SetOperationTest, BothRoadsLeaveOutTheSameDuplicates) {
  const int namen = MakeTable("namen", {{"name", kTypeString, 20}, {"nr", kTypeLongInt}});
  Lite("CREATE TABLE namen (name TEXT, nr INTEGER)");
  for (const char* row : {"'Anna', 1", "'ANNA', 1", "'anna', 1", "'Anna ', 1", "'Anna  ', 1", "' Anna', 1", "'Anna', 2",
                          "NULL, 1", "NULL, 1", "NULL, NULL", "'Bert', NULL", "'BERT', NULL"})
    Insert(namen, "namen", row);
  const char* const queries[] = {
      "SELECT name, nr FROM namen UNION SELECT name, nr FROM namen",
      "SELECT name FROM namen UNION SELECT name FROM kunde",
      "SELECT nr FROM namen UNION SELECT ort FROM kunde",
      "SELECT name, nr FROM namen UNION SELECT name, nr FROM kunde ORDER BY name DESC, nr",
      "SELECT name FROM namen INTERSECT SELECT name FROM kunde",
      "SELECT name, nr FROM namen INTERSECT ALL SELECT name, nr FROM namen WHERE nr = 1",
      "SELECT name FROM namen EXCEPT SELECT name FROM kunde",
      "SELECT name, nr FROM namen EXCEPT ALL SELECT name, nr FROM namen WHERE name = 'anna'",
      "SELECT nr FROM namen EXCEPT SELECT ort FROM kunde ORDER BY nr DESC",
  };
  const uint32_t share = session->CacheShare;
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    // Without ORDER BY the roads give their rows in their own orders.
    const bool ordered = std::string(sql).find("ORDER BY") != std::string::npos;
    auto rows = [&] { return ordered ? Run(sql) : Sorted(Run(sql)); };
    session->CacheShare = share;
    const std::vector<std::string> inMemory = rows();
    // A key and its node take more than 64 bytes: a share of one KiB holds
    // a few keys and then passes on to the indexes.
    for (uint32_t small : {0u, 1u}) {
      session->CacheShare = small;
      EXPECT_EQ(rows(), inMemory) << "share " << small;
    }
  }
  session->CacheShare = share;
  // Texts equal but for case are one row to the engine; blanks before or
  // after make other texts, as in the index.
  EXPECT_EQ(Sorted(Run("SELECT name FROM namen UNION SELECT name FROM namen WHERE nr = 2")),
            (std::vector<std::string>{" Anna", "-", "Anna", "Anna ", "Anna  ", "Bert"}));
  // Numbers and NULLs as SQLite counts them.
  ExpectRowsAgree("SELECT nr FROM namen UNION SELECT nr FROM namen", false);
}

// Many rows, most of them duplicates, with a share that runs out midway:
// the rows of every operation agree with SQLite's.
TEST_F(SetOperationTest, RowsBeyondTheShareAgreeWithSqlite) {
  const int viele = MakeTable("viele", {{"a", kTypeLongInt}, {"b", kTypeLongInt}});
  Lite("CREATE TABLE viele (a INTEGER, b INTEGER)");
  for (int i = 0; i < 3000; ++i) {
    const std::string a = i % 97 == 0 ? "NULL" : std::to_string(i % 1100);
    Insert(viele, "viele", a + ", " + std::to_string(i % 7));
  }
  const uint32_t share = session->CacheShare;
  for (uint32_t kib : {share, 16u}) {
    session->CacheShare = kib;
    SCOPED_TRACE("share " + std::to_string(kib));
    ExpectRowsAgree("SELECT a, b FROM viele UNION SELECT b, a FROM viele", false);
    ExpectRowsAgree("SELECT a FROM viele UNION SELECT nr FROM kunde ORDER BY a DESC", true);
    ExpectRowsAgree("SELECT a, b FROM viele INTERSECT SELECT b, a FROM viele", false);
    ExpectRowsAgree("SELECT a, b FROM viele EXCEPT SELECT b + 1, a FROM viele WHERE a < 500", false);
  }
  session->CacheShare = share;
}

// The result table and its index files go once no reader holds them.
TEST_F(SetOperationTest, TheResultTableGoesWithItsLastReader) {
  const std::string directory = temp.File("tmp");
  std::filesystem::create_directories(directory);
  session->Services()->SetTempDirectory(directory);
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    return names;
  };
  {
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(u"SELECT nr FROM kunde UNION SELECT nr FROM lieferant ORDER BY nr DESC"), 0);
    ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
    EXPECT_FALSE(files().empty()) << "the result lives in the temporary directory";
  }
  session->CloseIdleTables(true, false);
  session->CloseIdleTables(true, false);
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// Whole numbers of every width, with NULLs, zero and their extremes: rows
// go across as numbers where both sides have one type, and through the
// general copy where the types differ (values the narrower type holds).
TEST_F(SetOperationTest, WholeNumbersOfEveryWidthAgreeWithSqlite) {
  const int zahlen = MakeTable("zahlen", {{"kurz", kTypeSmallInt}, {"winzig", kTypeByte}, {"lang", kTypeLongInt}});
  const int breit = MakeTable("breit", {{"kurz", kTypeLongInt}, {"winzig", kTypeSmallInt}, {"lang", kTypeLongInt}});
  Lite("CREATE TABLE zahlen (kurz INTEGER, winzig INTEGER, lang INTEGER)");
  Lite("CREATE TABLE breit (kurz INTEGER, winzig INTEGER, lang INTEGER)");
  for (const char* row : {"1, 1, 1", "1, 1, 1", "0, 0, 0", "-32768, 255, -2147483648", "32767, 0, 2147483647",
                          "NULL, 7, 3", "5, NULL, 3", "5, 7, NULL", "NULL, NULL, NULL", "NULL, NULL, NULL"})
    Insert(zahlen, "zahlen", row);
  for (const char* row : {"1, 1, 1", "300, 200, 0", "0, 0, 0", "NULL, 7, 3", "5, 7, NULL", "-1, 255, -1"})
    Insert(breit, "breit", row);
  const AgreeCase cases[] = {
      {"SELECT kurz, winzig, lang FROM zahlen UNION ALL SELECT kurz, winzig, lang FROM zahlen WHERE lang >= 0", false},
      {"SELECT * FROM zahlen UNION ALL SELECT * FROM breit", false},
      {"SELECT * FROM breit UNION ALL SELECT * FROM zahlen", false},
      {"SELECT winzig FROM zahlen UNION ALL SELECT kurz FROM zahlen", false},
      {"SELECT * FROM zahlen UNION SELECT * FROM zahlen", false},
      {"SELECT * FROM zahlen UNION SELECT * FROM breit", false},
      {"SELECT lang, kurz FROM zahlen UNION ALL SELECT kurz, lang FROM zahlen ORDER BY 1 DESC, 2", true},
      {"SELECT kurz FROM zahlen WHERE winzig > 0 UNION ALL SELECT winzig FROM breit ORDER BY kurz", true},
      {"SELECT * FROM zahlen INTERSECT SELECT * FROM breit", false},
      {"SELECT * FROM zahlen EXCEPT SELECT * FROM breit", false},
  };
  for (const AgreeCase& c : cases) ExpectRowsAgree(c.sql, c.ordered);
}

// Rows of whole numbers (texts: below) go into the result as records made from one blank;
// other rows, memos among them, go through the accessor's copy.  Past the
// share a row may be refused by the result's unique index.  (A memo holds
// no NULL; the operands of the other road differ in width, above.)
TEST_F(SetOperationTest, RowsOfEveryCopyRoadAgreeWithSqlite) {
  const int notiz = MakeTable("notiz", {{"nr", kTypeLongInt}, {"text", kTypeMemo, 0, 0}, {"ort", kTypeLongInt}});
  Lite("CREATE TABLE notiz (nr INTEGER, text TEXT, ort INTEGER)");
  for (const char* row :
       {"1, 'eins', 10", "2, 'zwei', 20", "2, 'zwei', 20", "NULL, 'leer', NULL", "7, 'Sieben', 10", "7, 'sieben', 10"})
    Insert(notiz, "notiz", row);
  const AgreeCase cases[] = {
      // Whole numbers on both sides, duplicates across them, NULLs.
      {"SELECT nr, ort FROM kunde UNION ALL SELECT nr, ort FROM notiz", false},
      {"SELECT nr, ort FROM notiz UNION ALL SELECT knr, betrag FROM auftrag ORDER BY 1 DESC, 2", true},
      {"SELECT nr FROM notiz UNION SELECT nr FROM kunde", false},
      {"SELECT nr, ort FROM notiz INTERSECT SELECT nr, ort FROM kunde", false},
      {"SELECT nr, ort FROM notiz EXCEPT SELECT nr, ort FROM lieferant", false},
      // An empty side on either hand.
      {"SELECT nr, ort FROM leer UNION ALL SELECT nr, ort FROM notiz", false},
      {"SELECT nr, ort FROM notiz WHERE nr > 100 UNION ALL SELECT nr, ort FROM kunde", false},
      {"SELECT nr FROM notiz WHERE nr > 100 UNION ALL SELECT nr FROM leer", false},
      // Memos beside numbers, and texts beside memos.
      {"SELECT nr, text FROM notiz UNION ALL SELECT nr, text FROM notiz WHERE ort = 10", false},
      {"SELECT text, nr FROM notiz UNION ALL SELECT name, nr FROM kunde WHERE name IS NOT NULL", false},
  };
  for (const AgreeCase& c : cases) ExpectRowsAgree(c.sql, c.ordered);
  const uint32_t share = session->CacheShare;
  session->CacheShare = 0;
  ExpectRowsAgree("SELECT nr, ort FROM notiz UNION SELECT nr, ort FROM kunde UNION SELECT knr, betrag FROM auftrag",
                  false);
  session->CacheShare = share;
}

// Texts of one type and width on both sides go across as they are stored;
// texts that differ in type, width or in whether they may be NULL are
// converted.  NULLs, umlauts in wide texts and a column that holds no NULL
// on either road, and past the share through the result's unique index.
TEST_F(SetOperationTest, TextsOfEveryKindAgreeWithSqlite) {
  const std::vector<SqlTestColumn> columns = {{"nr", kTypeLongInt},
                                              {"kurz", kTypeString, 20},
                                              {"breit", kTypeWideString, 20},
                                              {"zeichen", kTypeChar},
                                              {"fest", kTypeString, 20, 0}};
  const int texte = MakeTable("texte", columns), worte = MakeTable("worte", columns);
  for (const char* table : {"texte", "worte"})
    Lite(std::string("CREATE TABLE ") + table +
         " (nr INTEGER, kurz TEXT, breit TEXT, zeichen TEXT, fest TEXT NOT NULL)");
  for (const char* row : {"1, 'Anna', '\xc3\x84rger', 'a', 'eins'", "2, NULL, NULL, NULL, 'zwei'",
                          "2, NULL, NULL, NULL, 'zwei'", "3, 'Bert', '\xc3\x96l', 'b', 'drei'",
                          "NULL, 'Dora', 'Dora', NULL, 'vier'"})
    Insert(texte, "texte", row);
  for (const char* row : {"1, 'Anna', '\xc3\x84rger', 'a', 'eins'", "4, 'Emil', NULL, 'e', 'fuenf'",
                          "NULL, NULL, '\xc3\x9c" "bel', 'z', 'sechs'", "3, 'Bert', '\xc3\x96l', 'b', 'drei'"})
    Insert(worte, "worte", row);
  const AgreeCase cases[] = {
      // One type and width on both sides.
      {"SELECT kurz FROM texte UNION ALL SELECT kurz FROM worte", false},
      {"SELECT kurz, nr FROM texte UNION SELECT kurz, nr FROM worte", false},
      {"SELECT breit, zeichen FROM texte UNION ALL SELECT breit, zeichen FROM worte", false},
      {"SELECT breit FROM texte UNION SELECT breit FROM worte", false},
      {"SELECT fest, nr FROM texte UNION ALL SELECT fest, nr FROM worte", false},
      {"SELECT * FROM texte UNION SELECT * FROM worte ORDER BY 1 DESC, 2", true},
      {"SELECT kurz, breit FROM texte INTERSECT SELECT kurz, breit FROM worte", false},
      {"SELECT kurz, breit FROM texte EXCEPT SELECT kurz, breit FROM worte", false},
      // A text that holds no NULL beside one that may.
      {"SELECT fest FROM texte UNION SELECT kurz FROM worte", false},
      {"SELECT kurz FROM texte UNION ALL SELECT fest FROM worte", false},
      // Another width, a single character, a narrow beside a wide text.
      {"SELECT kurz FROM texte UNION ALL SELECT name FROM lieferant", false},
      {"SELECT name FROM lieferant UNION SELECT kurz FROM texte", false},
      {"SELECT zeichen FROM texte UNION ALL SELECT kurz FROM worte", false},
      {"SELECT kurz, nr FROM texte UNION ALL SELECT breit, nr FROM worte", false},
  };
  for (const AgreeCase& c : cases) ExpectRowsAgree(c.sql, c.ordered);
  const uint32_t share = session->CacheShare;
  session->CacheShare = 0;
  ExpectRowsAgree("SELECT kurz, breit FROM texte UNION SELECT kurz, breit FROM worte UNION SELECT fest, fest FROM worte",
                  false);
  session->CacheShare = share;
}

// Keys of whole numbers alone are told apart by hash, and the rows of
// sub-query operands go into the result in one fill: duplicates within and
// across the operands, NULLs, negative numbers and the extremes of each
// width, a column that holds no NULL beside one that may, several columns,
// ORDER BY after the operation, and a share that runs out midway (the
// result's unique index refusing the duplicates from there).
TEST_F(SetOperationTest, WholeNumberRowsOfSubQueriesAgreeWithSqlite) {
  const std::vector<SqlTestColumn> columns = {
      {"a", kTypeLongInt}, {"b", kTypeSmallInt}, {"c", kTypeByte}, {"d", kTypeLongInt, 0, 0}, {"e", kTypeLargeInt}};
  const int links = MakeTable("links", columns), rechts = MakeTable("rechts", columns);
  for (const char* table : {"links", "rechts"})
    Lite(std::string("CREATE TABLE ") + table + " (a INTEGER, b INTEGER, c INTEGER, d INTEGER NOT NULL, e INTEGER)");
  const char* const fixed[] = {"-2147483648, -32768, 0, -2147483648, -9223372036854775807",
                               "2147483647, 32767, 255, 2147483647, 9223372036854775807",
                               "NULL, NULL, NULL, 0, NULL", "NULL, NULL, NULL, 0, NULL", "0, 0, 0, 0, 0",
                               "-1, -1, 1, -1, -5000000000", "-1, -1, 1, -1, 5000000000"};
  for (const char* row : fixed) {
    Insert(links, "links", row);
    Insert(rechts, "rechts", row);
  }
  // Enough keys that the hash table grows several times, most of them on
  // both sides, a few twice on one.
  for (int i = 0; i < 400; ++i) {
    const std::string a = i % 37 == 0 ? "NULL" : std::to_string(i * 7919 % 2001 - 1000);
    const std::string row = a + ", " + std::to_string(i % 5 - 2) + ", " + std::to_string(i % 3) + ", " +
                            std::to_string(-i) + ", " + std::to_string(i * 3000000000LL);
    Insert(links, "links", row);
    if (i % 4 != 0) Insert(rechts, "rechts", row);
    if (i % 9 == 0) Insert(rechts, "rechts", row);
  }
  const AgreeCase cases[] = {
      {"SELECT a FROM links WHERE b >= -1 UNION SELECT a FROM rechts WHERE c < 2", false},
      {"SELECT a FROM links WHERE b >= -1 UNION ALL SELECT a FROM rechts WHERE c < 2", false},
      {"SELECT a, b, c FROM links WHERE d <= 0 UNION SELECT a, b, c FROM rechts WHERE d <= 0", false},
      {"SELECT d, a FROM links WHERE c > 0 UNION SELECT d, a FROM rechts WHERE c > 0", false},
      {"SELECT e FROM links WHERE a <> 5 UNION SELECT e FROM rechts WHERE a <> 5", false},
      {"SELECT a, e FROM links WHERE b < 2 UNION SELECT a, e FROM rechts WHERE b < 2", false},
      {"SELECT a, b FROM links WHERE c >= 0 UNION SELECT b, a FROM rechts WHERE c >= 0 ORDER BY 1 DESC, 2", true},
      {"SELECT a FROM links WHERE c <> 9 UNION ALL SELECT d FROM rechts WHERE c <> 9 ORDER BY a", true},
      {"SELECT a, b FROM links WHERE c < 3 INTERSECT SELECT a, b FROM rechts WHERE c < 3", false},
      {"SELECT a, b FROM links WHERE c < 3 EXCEPT SELECT a, b FROM rechts WHERE c < 3", false},
      {"SELECT a, e FROM rechts WHERE d < 1 EXCEPT SELECT a, e FROM links WHERE d < 1 ORDER BY 2, 1", true},
      {"SELECT d FROM links WHERE a > 0 INTERSECT SELECT d FROM rechts WHERE a > 0 ORDER BY d DESC", true},
  };
  const uint32_t share = session->CacheShare;
  for (uint32_t kib : {share, 8u}) {
    session->CacheShare = kib;
    SCOPED_TRACE("share " + std::to_string(kib));
    for (const AgreeCase& c : cases) ExpectRowsAgree(c.sql, c.ordered);
  }
  session->CacheShare = share;
}

// A statement prepared once runs again with fresh rows.
TEST_F(SetOperationTest, ExecutingAgainReadsTheOperandsAgain) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT nr FROM leer UNION SELECT knr FROM auftrag WHERE knr = 9"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  resultSlot = statement.GetQueryResult();
  EXPECT_EQ(Rows(*Reader()), std::vector<std::string>{"9"});
  Insert(leer, "leer", "4, 'Ida', 40");
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(Sorted(Rows(*Reader())), (std::vector<std::string>{"4", "9"}));
  // Prepared anew, the split operands find their new results.
  statement.Unprepare();
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  resultSlot = statement.GetQueryResult();
  EXPECT_EQ(Sorted(Rows(*Reader())), (std::vector<std::string>{"4", "9"}));
}

}  // namespace
