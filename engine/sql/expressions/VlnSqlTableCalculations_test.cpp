// SQL calculations and conditions on real level-5 tables: calculated
// columns, defaults and check rules written in SQL ("@" texts staying the
// language's), on append and modify, and the condition object's own life
// cycle (compile errors, error 7, clones).
#include <gtest/gtest.h>

#include "engine/sql/expressions/VlnSqlCalculation.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/VlnCommon.h"

namespace {

class SqlTableCalculationsTest : public SqlDatabaseTest {};

// Calculated columns are computed when a record is begun too, before its
// values are given: an SQL calculation over NULL inputs is NULL, so these
// columns are declared nullable.
constexpr uint32_t kCalculatedNullable = kFlagCalculated | kFlagNullByte | kFlagNullDeclared;

TEST_F(SqlTableCalculationsTest, CalculatedColumnsDefaultsAndChecksInSql) {
  // Field(t, record, field) counts both from 1: Brutto is field 3, Menge 4, Sprache 5 and Gross 7.
  const int t = MakeTable("Posten",
                          {{"Id", kTypeRecordId, 0, 0},
                           {"Netto", kTypeLongInt},
                           {"Brutto", kTypeLongInt, 0, kCalculatedNullable, u"Netto * 2 + CASE WHEN Netto > 100 THEN 1 ELSE 0 END"},
                           {"Menge", kTypeLongInt, 0, kFlagNullByte | kFlagNullDeclared, u"5"},
                           {"Sprache", kTypeLongInt, 0, kCalculatedNullable, u"@Netto * 3"},
                           {"Name", kTypeString, 20},
                           {"Gross", kTypeString, 20, kCalculatedNullable, u"UPPER(Name) || '!'"}},
                          {{"Grenze", u"Netto < 1000 AND (Name IS NULL OR Name <> 'verboten')"}});
  ASSERT_GT(t, 0);
  TVlnVariant none;
  // The values follow the column order. Menge gets none here, which lets its default 5 apply, and
  // the calculated columns are left to the table.
  ASSERT_EQ(Append(t, {none, SqlInt(10), none, none, none, SqlText(u"Apfel")}), 0)
      << session->Services()->GetErrorText();
  // Only four values: Name stays NULL, and the given 7 takes the place of Menge's default.
  ASSERT_EQ(Append(t, {none, SqlInt(200), none, SqlInt(7)}), 0) << session->Services()->GetErrorText();
  // Netto 10 is not above 100, so the CASE adds 0: 10 * 2 + 0 = 20.
  EXPECT_EQ(Field(t, 1, 3), "20");
  EXPECT_EQ(Field(t, 1, 4), "5") << "the SQL default";
  EXPECT_EQ(Field(t, 1, 5), "30") << "an @ text stays the language's";
  EXPECT_EQ(Field(t, 1, 7), "APFEL!");
  // Netto 200 takes the other CASE branch: 200 * 2 + 1 = 401.
  EXPECT_EQ(Field(t, 2, 3), "401");
  EXPECT_EQ(Field(t, 2, 4), "7");
  // The NULL carries through the || as well, so not even the '!' appears; the NULL field reads as
  // empty text.
  EXPECT_EQ(Field(t, 2, 7), "") << "UPPER of NULL is NULL";

  // Refused: the SQL check rule with its text.
  EXPECT_EQ(Append(t, {none, SqlInt(1000)}), -167);
  // 1000 is the first value that Netto < 1000 refuses. Name is NULL there and satisfies its half
  // through IS NULL, so the refusal comes from Netto alone.
  EXPECT_EQ(session->Services()->GetErrorTextW(),
            u"Der Datensatz verletzt eine Gültigkeitsbedingung: \"Netto < 1000 AND (Name IS NULL OR Name <> "
            u"'verboten')\"");
  // Here Netto 1 satisfies its half, so the refusal comes from the Name half alone.
  EXPECT_EQ(Append(t, {none, SqlInt(1), none, none, none, SqlText(u"VERBOTEN")}), -167)
      << "compared without regard to case";
  // The two refused appends have left no record behind.
  EXPECT_EQ(Relation(t).GetRecordCount(), 2);

  // Modify computes again.
  TVlnAccessor& a = Accessor(t);
  // The order matters: the accessor must stand on the record before Edit, and the calculated
  // columns are checked only after Post has stored the change.
  ASSERT_EQ(a.GoToRecord(1), 0);
  ASSERT_EQ(a.Edit(), 0);
  ASSERT_EQ(a.SetFieldValue(2, SqlInt(300)), 0);
  ASSERT_EQ(a.Post(), 0) << session->Services()->GetErrorText();
  // From the new Netto: 300 * 2 + 1 = 601, and 300 * 3 = 900 for the @ column.
  EXPECT_EQ(Field(t, 1, 3), "601");
  EXPECT_EQ(Field(t, 1, 5), "900");
}

// At level 5 a plain text is SQL and a leading @ selects the language; the @ is a mark only and is
// gone from Text. At level 4 the same plain text belongs to the language.
TEST_F(SqlTableCalculationsTest, KindFollowsTheTextAndTheLevel) {
  auto sql = VlnCreateCalculation(session->Services(), u"Menge * Preis", 5);
  auto language = VlnCreateCalculation(session->Services(), u"@Menge * Preis", 5);
  auto low = VlnCreateCalculation(session->Services(), u"Menge * Preis", 4);
  ASSERT_TRUE(sql && language && low);
  EXPECT_EQ(sql->Kind(), kVlnSqlKind);
  EXPECT_EQ(language->Kind(), kVlnLanguageKind);
  EXPECT_EQ(language->Text, u"Menge * Preis");
  EXPECT_EQ(low->Kind(), kVlnLanguageKind);
}

TEST_F(SqlTableCalculationsTest, CheckClausesBecomeRulesOfTheTablesKind) {
  TSqlParser parser;
  parser.SourceText = u"Preis BETWEEN 1 AND 99 AND Name <> 'O''Hara'";
  auto clause = parser.ParseSearchCondition(session);
  // One parsed clause serves both levels: level 5 keeps the SQL wording, level 4 gets it
  // translated.
  auto level5 = VlnMakeCheckDef("Grenze", *clause, 5, session->Services());
  ASSERT_TRUE(level5 && level5->Condition);
  EXPECT_EQ(level5->Condition->Kind(), kVlnSqlKind);
  EXPECT_EQ(level5->Condition->Text, u"Preis BETWEEN 1 AND 99 AND Name <> 'O''Hara'");
  auto level4 = VlnMakeCheckDef("Grenze", *clause, 4, session->Services());
  ASSERT_TRUE(level4 && level4->Condition);
  EXPECT_EQ(level4->Condition->Kind(), kVlnLanguageKind);
  // BETWEEN becomes VON ... BIS, column names are wrapped in ${}, and the doubled quote of O''Hara
  // becomes a single one because the language's text stands in double quotes.
  EXPECT_EQ(level4->Condition->Text, u"${Preis} VON 1 BIS 99 AND ${Name} <> \"O'Hara\"");
  // Both rules hold and fail alike on a real table.
  const int t = MakeTable("Artikel", {{"Preis", kTypeLongInt}, {"Name", kTypeString, 20}});
  ASSERT_GT(t, 0);
  ASSERT_EQ(Append(t, {SqlInt(50), SqlText(u"Tee")}), 0);
  ASSERT_EQ(Append(t, {SqlInt(50), SqlText(u"O'Hara")}), 0);
  // Both records have a Preis within 1 to 99, so Name decides: Tee passes, O'Hara fails the <>.
  // Test takes no record and judges the one the accessor stands on, hence GoToRecord before each
  // call.
  for (TVlnCheckDef* def : {level5.get(), level4.get()}) {
    def->Condition->Prepare(static_cast<int16_t>(t));
    ASSERT_EQ(Accessor(t).GoToRecord(1), 0);
    EXPECT_TRUE(def->Condition->Test());
    ASSERT_EQ(Accessor(t).GoToRecord(2), 0);
    EXPECT_FALSE(def->Condition->Test());
  }
}

TEST_F(SqlTableCalculationsTest, ConditionLifeCycle) {
  const int t = MakeTable("Kunden", {{"Nummer", kTypeLongInt}, {"Name", kTypeString, 20}});
  ASSERT_GT(t, 0);
  ASSERT_EQ(Append(t, {SqlInt(5), SqlText(u"Maier")}), 0);
  ASSERT_EQ(Accessor(t).GoToRecord(1), 0);

  TVlnSqlCondition broken(session->Services(), u"Nummer = = 5");
  EXPECT_THROW(broken.Compile(&Context(t)), ESqlParser);
  // Evaluating a text that cannot be parsed reports engine error 7 with the condition's text,
  // where Compile lets the parser's own exception through.
  try {
    broken.Evaluate(&Context(t));
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 7);
    EXPECT_EQ(e.Description(), u"Nummer = = 5");
  }
  // This text parses; only the column is missing, so the error is the engine's 50 and not a parser
  // error.
  TVlnSqlCondition unknown(session->Services(), u"Fehlt = 5");
  try {
    unknown.Compile(&Context(t));
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 50);
  }
  EXPECT_EQ(unknown.Condition(), nullptr) << "a failed compile leaves nothing half built";
  // A complete condition followed by more text is refused rather than cut off at the part that
  // parses.
  TVlnSqlCondition trailing(session->Services(), u"Nummer = 5 Name");
  EXPECT_THROW(trailing.Compile(&Context(t)), ESqlParser);

  TVlnSqlCondition condition(session->Services(), u"Nummer = 5 AND Name LIKE 'M%'");
  condition.Compile(&Context(t));
  EXPECT_TRUE(condition.Evaluate(&Context(t)));
  auto copy = condition.Clone();
  auto* sqlCopy = dynamic_cast<TVlnSqlCondition*>(copy.get());
  ASSERT_NE(sqlCopy, nullptr);
  EXPECT_TRUE(sqlCopy->Evaluate(&Context(t))) << "the clone reads the same accessors";
  // Record 2 has Nummer 6 and so fails Nummer = 5. The condition and its clone must both notice
  // the move without being compiled again.
  ASSERT_EQ(Append(t, {SqlInt(6), SqlText(u"Maier")}), 0);
  ASSERT_EQ(Accessor(t).GoToRecord(2), 0);
  EXPECT_FALSE(condition.Evaluate(&Context(t)));
  EXPECT_FALSE(sqlCopy->Evaluate(&Context(t)));
  // After Reset the clone has to be compiled anew, and it must then give the same answer as
  // before.
  sqlCopy->Reset();
  sqlCopy->Compile(&Context(t));
  EXPECT_FALSE(sqlCopy->Evaluate(&Context(t)));

  // Through the relation layer's record form.
  std::vector<uint8_t> record(Accessor(t).GetRecordBuffer(), Accessor(t).GetRecordBuffer() + Relation(t).GetRecordSize());
  // The copied buffer holds record 2, whose Nummer is 6, so the record form must answer false as
  // well.
  condition.Prepare(static_cast<int16_t>(t));
  EXPECT_FALSE(condition.TestRecord(static_cast<int16_t>(t), record.data()));
}

TEST_F(SqlTableCalculationsTest, NativeRoadForTheCursorFilter) {
  // Name cannot be NULL: its LIKE keeps the form the index choice reads.
  const int t = MakeTable("Kunden", {{"Nummer", kTypeLongInt}, {"Name", kTypeString, 20, 0}, {"Seit", kTypeDate}});
  ASSERT_GT(t, 0);
  // The doubled parentheses vanish, and the LIKE pattern changes wildcards: _ becomes ? and %
  // becomes *, so 'M_i%' reads 'M?i*'.
  EXPECT_EQ(VlnSqlConditionToNative(Context(t), u"((Nummer BETWEEN 1 AND 9)) AND Name LIKE 'M_i%'", false, false),
            u"${Nummer} VON 1 BIS 9 AND ${Name} LIKE 'M?i*'");
  // Compared with a date column, the text '1.2.2020' is written out as the date 01.02.2020,
  // without quotes.
  EXPECT_EQ(VlnSqlConditionToNative(Context(t), u"Seit = '1.2.2020' OR Name = 'O''Hara'", false, false),
            u"${Seit} = 01.02.2020 OR ${Name} = \"O'Hara\"");
  EXPECT_THROW(VlnSqlConditionToNative(Context(t), u"Nummer = 1 x", false, false), ESqlParser);
}

}  // namespace
