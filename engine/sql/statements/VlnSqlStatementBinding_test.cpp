// Statements bound to real tables: INSERT taking the table's columns,
// literals taking the types of the columns they are assigned to, WHERE and
// ON conditions resolving aliases and evaluating on records, column types
// found among a statement's tables, the rewriting of IN, ANY, SOME and ALL
// into EXISTS with its null probe, and the three-valued truth of the
// rewritten predicate over result relations.
#include <gtest/gtest.h>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "engine/sql/testsupport/SqlStatementFuzzing.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/VlnDate.h"

namespace {

// Each test starts with two fresh tables: Kunde with three records and Auftrag with none.
// Statement and StatementAs turn one SQL text into a completed command, and Bound then ties that
// command to the context of one table slot. Conditions and assigned values can be evaluated only
// after that, on whichever record the table's accessor stands.
class SqlStatementBindingTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    // The order of the columns matters to the tests: an INSERT without a column list takes them in
    // this order, and the correlated sub-query test expects Nr to be column 1.
    kunde = MakeTable("Kunde", {{"Nr", kTypeLongInt},
                                {"Name", kTypeString, 20},
                                {"Seit", kTypeDate},
                                {"Umsatz", kTypeFloat, 2},
                                {"Ort", kTypeString, 20}});
    auftrag = MakeTable("Auftrag", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
    ASSERT_GT(kunde, 0);
    ASSERT_GT(auftrag, 0);
    // Nr equals the record number in every row, and Umsatz runs 1.5, 3.0, 4.5. Several tests
    // compute their expected values from this, and Auftrag must stay empty because it serves as
    // the relation without rows.
    for (int n = 1; n <= 3; ++n)
      ASSERT_EQ(Append(kunde, {SqlInt(n), SqlText(n == 2 ? u"Müller" : u"Kunde"), SqlNull(), SqlReal(n * 1.5),
                               SqlText(u"Köln")}),
                0);
  }
  // Parses the text with the fixture's session and hands the only statement to the caller. The
  // count check does not stop the test, but at() throws on an empty list, so a text that yields
  // nothing cannot go on unnoticed.
  std::unique_ptr<TVlnSqlCommand> Statement(const std::u16string& text) {
    auto all = sql_statement_fuzzing::ParseAll(text, session);
    EXPECT_EQ(all.size(), 1u);
    all.at(0)->Complete();
    return std::move(all.at(0));
  }
  // A unique_ptr cannot be cast down by itself, so the raw pointer is released and wrapped again
  // under the derived type. A statement of another kind is reported as a failure here.
  template <typename T>
  std::unique_ptr<T> StatementAs(const std::u16string& text) {
    auto s = Statement(text);
    EXPECT_NE(dynamic_cast<T*>(s.get()), nullptr);
    return std::unique_ptr<T>(dynamic_cast<T*>(s.release()));
  }
  // Runs the two binding steps in their required order, PrepareExpressions first and then Bind, on
  // the same context. Errors of either step pass through to the caller, which is how the tests for
  // unknown names catch them. The returned context belongs to the fixture and must not be deleted.
  TVlnDbContext* Bound(TVlnSqlCommand& s, int slot) {
    TVlnDbContext* context = &Context(slot);
    s.PrepareExpressions(context, 0);
    s.Bind(context, 0);
    return context;
  }
  int kunde = 0;
  int auftrag = 0;
};

TEST_F(SqlStatementBindingTest, InsertWithoutColumnsTakesTheTablesFirstColumns) {
  // Two values take the first two columns, while seven values stop at the table's five. The second
  // case also shows that the table name is matched without regard to case. An explicit list stays
  // as written, and an INSERT fed by a SELECT gets no columns filled in.
  const struct {
    const char16_t* text;
    std::vector<std::u16string> columns;
  } cases[] = {
      {u"INSERT INTO Kunde VALUES (1, 'x')", {u"Nr", u"Name"}},
      {u"INSERT INTO kunde VALUES (1, 'x', DATE '1.2.2000', 2, 'y', 3, 4)", {u"Nr", u"Name", u"Seit", u"Umsatz", u"Ort"}},
      {u"INSERT INTO Kunde (Ort) VALUES ('x')", {u"Ort"}},
      {u"INSERT INTO Kunde SELECT * FROM Auftrag", {}},
  };
  for (const auto& c : cases) {
    auto insert = StatementAs<TVlnSqlInsertCommand>(c.text);
    Bound(*insert, kunde);
    std::vector<std::u16string> columns;
    for (int i = 0; i < insert->GetColumnCount(); ++i) columns.push_back(insert->GetColumnName(i));
    EXPECT_EQ(columns, c.columns) << hvWideToUtf8(c.text);
    EXPECT_TRUE(insert->Bound);
  }
}

TEST_F(SqlStatementBindingTest, AssignedValuesTakeTheirColumnsTypes) {
  // Columns follows the statement's list and not the table's order, so index 0 is Seit, 1 is
  // Umsatz and 2 is Name.
  auto insert = StatementAs<TVlnSqlInsertCommand>(u"INSERT INTO Kunde (Seit, Umsatz, Name) VALUES ('3.4.2021', 7, 12)");
  Bound(*insert, kunde);
  insert->TransferValues();
  const TVlnVariant& date = insert->Columns[0]->LoneFactor()->Value;
  EXPECT_EQ(date.VType, ValueType::Date);
  // The expected date is built from its parts and both sides are compared as text, so the check
  // does not depend on how a date is formatted. It fixes the reading of '3.4.2021' as day 3 of
  // month 4.
  EXPECT_EQ(VlnVarToStr(date), VlnVarToStr([] {
              TVlnVariant d;
              VlnVarSetDate(d, VlnDateToDays(VlnPackDate(2021, 4, 3)));
              return d;
            }()));
  // The literals 7 and 12 were both written as integers; their types now come from the columns,
  // Float for Umsatz and String for Name.
  EXPECT_EQ(insert->Columns[1]->LoneFactor()->Value.VType, ValueType::Float);
  EXPECT_EQ(insert->Columns[2]->LoneFactor()->Value.VType, ValueType::String);

  // Fewer values than columns pass the parser; the transfer refuses them.
  auto short_ = StatementAs<TVlnSqlInsertCommand>(u"INSERT INTO Kunde (Nr, Name) VALUES (1)");
  // Binding stands outside the try on purpose: it has to succeed, and only the transfer may raise
  // error 57.
  Bound(*short_, kunde);
  try {
    short_->TransferValues();
    ADD_FAILURE() << "a column without a value was filled";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 57);
  }

  // A value no column can take fails at binding with the engine's error.
  auto bad = StatementAs<TVlnSqlInsertCommand>(u"INSERT INTO Kunde (Seit) VALUES ('kein Datum')");
  // Both calls are inside the try, so the test accepts the refusal from either step and asks only
  // for a positive error number.
  try {
    Bound(*bad, kunde);
    bad->TransferValues();
    ADD_FAILURE() << "a text that is no date was taken";
  } catch (const EVlnEngine& e) {
    EXPECT_GT(e.ErrorNumber(), 0);
  }
}

TEST_F(SqlStatementBindingTest, UpdateComputesItsValuesFromTheCurrentRecord) {
  auto update = StatementAs<TVlnSqlUpdateCommand>(u"UPDATE Kunde SET Umsatz = Umsatz * 2, Ort = Name WHERE Nr = 2");
  Bound(*update, kunde);
  std::vector<int> matched;
  for (int n = 1; n <= 3; ++n) {
    // WHERE and the assigned expressions read the record the accessor stands on, so the move has
    // to come before IsTrue and TransferValues.
    ASSERT_EQ(Accessor(kunde).GoToRecord(n), 0);
    if (!update->Where->IsTrue()) continue;
    matched.push_back(n);
    update->TransferValues();
    // Record 2 holds Umsatz 3.0, and 3.0 * 2 gives "6". The computed value replaces the expression
    // in the column's lone factor, which is where it is read from after a transfer.
    EXPECT_EQ(VlnVarToStr(update->Columns[0]->LoneFactor()->Value), "6");
    EXPECT_EQ(hvWideToUtf8(update->Columns[1]->LoneFactor()->Value.Str), "Müller");
  }
  // Without this comparison a WHERE that matched nothing would skip the checks in the loop and the
  // test would still pass.
  EXPECT_EQ(matched, std::vector<int>{2});
}

TEST_F(SqlStatementBindingTest, UnknownNamesFailAtBinding) {
  // One text for each place a name can stand: the WHERE of a DELETE, a SET target, a select list,
  // a table alias and an ON condition. All of them must parse, since Statement runs outside the
  // try, and all must fail with the same error 50.
  const char16_t* texts[] = {
      u"DELETE FROM Kunde WHERE Nummer = 1",
      u"UPDATE Kunde SET Nummer = 1",
      u"SELECT Nummer FROM Kunde",
      u"SELECT * FROM Kunde k WHERE x.Nr = 1",
      u"SELECT * FROM Kunde JOIN Auftrag ON Kunde.Nr = Auftrag.Kundennummer",
  };
  for (const char16_t* text : texts) {
    auto s = Statement(text);
    try {
      Bound(*s, kunde);
      ADD_FAILURE() << hvWideToUtf8(text) << " bound";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), 50) << hvWideToUtf8(text);
    }
  }
}

TEST_F(SqlStatementBindingTest, QueriesResolveAliasesAndEvaluateOnRecords) {
  auto q = StatementAs<TVlnSqlQuery>(
      u"SELECT k.Name, a.Betrag FROM Kunde k JOIN Auftrag a ON a.Kunde = k.Nr WHERE k.Nr > 1 ORDER BY k.Name");
  Bound(*q, kunde);
  // The alias k is replaced by the table's real name, so later steps can use the sort
  // specification without knowing the aliases.
  EXPECT_EQ(q->SortSpecifications.GetItem(0).Name, "Kunde.Name");
  // A query without UNION or INTERSECT holds its SELECT as the primitive of its first term. The
  // cast to a reference throws if another kind of node is found there, so no null check is needed.
  auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*q->TableExpression->Term->Primitive);
  std::vector<int> selected;
  // Only the WHERE condition is evaluated here; no join is run, and that Auftrag is empty plays no
  // part. k.Nr > 1 leaves records 2 and 3.
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(Accessor(kunde).GoToRecord(n), 0);
    if (select.Where->IsTrue()) selected.push_back(n);
  }
  EXPECT_EQ(selected, (std::vector<int>{2, 3}));
  EXPECT_TRUE(q->Bound);
  EXPECT_TRUE(q->UsesTable("Auftrag"));
  EXPECT_FALSE(q->UsesTable("Artikel"));

  uint8_t type = 0;
  EXPECT_TRUE(q->GetColumnType("Betrag", type));
  EXPECT_EQ(type, kTypeLongInt);
  EXPECT_TRUE(q->GetColumnType("{Kunde.Seit}", type));
  EXPECT_EQ(type, kTypeDate);
  EXPECT_TRUE(q->GetColumnType("Nr", type));  // the first table that has it
  EXPECT_EQ(type, kTypeLongInt);
  // The variable is preset to 77 to show that a failed lookup leaves it untouched. Auftrag.Name
  // fails although Kunde has a Name, because a qualified name is not looked up in other tables,
  // and Artikel is not among the statement's tables.
  type = 77;
  EXPECT_FALSE(q->GetColumnType("Auftrag.Name", type));
  EXPECT_FALSE(q->GetColumnType("Artikel.Nr", type));
  EXPECT_EQ(type, 77);
}

// The condition is appended to "SELECT * FROM Kunde WHERE "; the two other texts are compared with
// the SQL text of the rewritten comparison and of its NullProbe.
struct RewriteCase {
  const char16_t* where;
  const char* rewritten;  // the outer query after the rewriting
  const char* probe;      // the null probe's text; empty for none
};

TEST_F(SqlStatementBindingTest, QuantifiedSubQueriesBecomeExistsWithANullProbe) {
  // ANY, SOME and IN look for a row that satisfies the comparison, ALL for a row that violates it,
  // hence NOT EXISTS with the opposite operator. The sub-query's column moves to the left, so the
  // operator is mirrored too: x > ALL is violated by x <= y, written y >= x. With x = 5 and y in 3
  // and 7, the 7 is found and the predicate is false. The old condition is kept in parentheses so
  // that an OR inside it cannot escape the added AND. Grouped and DISTINCT selects take the new
  // condition in HAVING.
  const std::vector<RewriteCase> cases{
      {u"x IN (SELECT y FROM t WHERE z = 1)", "EXISTS (SELECT y FROM t WHERE y = x AND (z = 1))",
       "SELECT y FROM t WHERE (y IS NULL OR x IS NULL) AND (z = 1)"},
      {u"x < ANY (SELECT y FROM t)", "EXISTS (SELECT y FROM t WHERE y > x)",
       "SELECT y FROM t WHERE (y IS NULL OR x IS NULL)"},
      {u"x <> ALL (SELECT y FROM t)", "NOT EXISTS (SELECT y FROM t WHERE y = x)",
       "SELECT y FROM t WHERE (y IS NULL OR x IS NULL)"},
      {u"x > ALL (SELECT y FROM t)", "NOT EXISTS (SELECT y FROM t WHERE y >= x)",
       "SELECT y FROM t WHERE (y IS NULL OR x IS NULL)"},
      {u"x NOT IN (SELECT y + 1 FROM t)", "NOT EXISTS (SELECT y + 1 FROM t WHERE y + 1 = x)",
       "SELECT y + 1 FROM t WHERE (y + 1 IS NULL OR x IS NULL)"},
      {u"x = SOME (SELECT MAX(y) FROM t GROUP BY z HAVING COUNT(*) > 1)",
       "EXISTS (SELECT MAX(y) FROM t GROUP BY z HAVING MAX(y) = x AND (COUNT(*) > 1))",
       "SELECT MAX(y) FROM t GROUP BY z HAVING (MAX(y) IS NULL OR x IS NULL) AND (COUNT(*) > 1)"},
      {u"x IN (SELECT DISTINCT y FROM t WHERE z = 1)",
       "EXISTS (SELECT DISTINCT y FROM t WHERE z = 1 HAVING y = x)",
       "SELECT DISTINCT y FROM t WHERE z = 1 HAVING (y IS NULL OR x IS NULL)"},
      // A pattern keeps its sides and is never unknown.
      {u"x LIKE ALL (SELECT p FROM t)", "NOT EXISTS (SELECT p FROM t WHERE NOT x LIKE p)", ""},
      {u"EXISTS (SELECT * FROM t)", "EXISTS (SELECT * FROM t)", ""},
  };
  for (const RewriteCase& c : cases) {
    // These queries are never bound, so t, x and y need not exist: the rewriting works on the
    // parsed statement alone.
    auto q = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde WHERE " + std::u16string(c.where));
    auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*q->TableExpression->Term->Primitive);
    auto* comparison = dynamic_cast<TVlnSqlSubQueryComparison*>(select.Where->Terms[0]->Predicates[0].get());
    ASSERT_NE(comparison, nullptr);
    comparison->RewriteAsExists();
    EXPECT_EQ(hvWideToUtf8(comparison->GetSqlText()), c.rewritten) << hvWideToUtf8(c.where);
    EXPECT_EQ(comparison->NullProbe ? hvWideToUtf8(comparison->NullProbe->GetSqlText()) : "", c.probe)
        << hvWideToUtf8(c.where);
    // The kind is Exists for the NOT EXISTS cases as well, so the negation is held apart from Kind
    // and code that tests Kind alone would miss it.
    EXPECT_EQ(comparison->Kind, SqlPredicate::Exists);
  }
  // The rewriting needs one SELECT whose first item is an expression.
  for (const char16_t* where : {u"x IN (SELECT * FROM t)", u"x IN (SELECT a FROM t UNION SELECT b FROM u)",
                                u"x = ANY (TABLE t)"}) {
    auto q = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde WHERE " + std::u16string(where));
    auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*q->TableExpression->Term->Primitive);
    auto* comparison = dynamic_cast<TVlnSqlSubQueryComparison*>(select.Where->Terms[0]->Predicates[0].get());
    ASSERT_NE(comparison, nullptr);
    EXPECT_THROW(comparison->RewriteAsExists(), EVlnEngine) << hvWideToUtf8(where);
  }
}

TEST_F(SqlStatementBindingTest, RewrittenPredicatesAreThreeValued) {
  // Result relations: Auftrag stays empty, Kunde holds rows.
  TVlnRelation* empty = &Relation(auftrag);
  TVlnRelation* rows = &Relation(kunde);
  // Only whether a relation has rows counts, not what is in them, so Kunde can stand in for any
  // result. Rows in the result decide the matter whatever the probe holds. An empty result with
  // rows in the probe is unknown, and NOT leaves unknown as it is. With both empty, EXISTS is
  // false and NOT EXISTS true. A null probe means the predicate cannot become unknown.
  const struct {
    const char16_t* where;
    TVlnRelation* result;
    TVlnRelation* probe;
    uint8_t truth;
  } cases[] = {
      {u"x IN (SELECT y FROM t)", rows, empty, kSqlTrue},
      {u"x IN (SELECT y FROM t)", empty, empty, kSqlFalse},
      {u"x IN (SELECT y FROM t)", empty, rows, kSqlUnknown},
      {u"x NOT IN (SELECT y FROM t)", rows, rows, kSqlFalse},
      {u"x NOT IN (SELECT y FROM t)", empty, empty, kSqlTrue},
      {u"x NOT IN (SELECT y FROM t)", empty, rows, kSqlUnknown},
      {u"x > ALL (SELECT y FROM t)", empty, empty, kSqlTrue},
      {u"x > ALL (SELECT y FROM t)", rows, empty, kSqlFalse},
      {u"x > ALL (SELECT y FROM t)", empty, rows, kSqlUnknown},
      {u"NOT EXISTS (SELECT y FROM t)", rows, nullptr, kSqlFalse},
      {u"EXISTS (SELECT y FROM t)", empty, nullptr, kSqlFalse},
      {u"x LIKE ALL (SELECT y FROM t)", empty, nullptr, kSqlTrue},
  };
  for (const auto& c : cases) {
    auto q = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde WHERE " + std::u16string(c.where));
    auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*q->TableExpression->Term->Primitive);
    auto* comparison = dynamic_cast<TVlnSqlSubQueryComparison*>(select.Where->Terms[0]->Predicates[0].get());
    ASSERT_NE(comparison, nullptr);
    TVlnSqlBinding binding;
    // RewriteAsExists is not called here; Prepare is the only step between parsing and evaluation,
    // and the negated cases below depend on the NOT EXISTS form.
    comparison->Prepare(binding);
    TVlnSqlPosition position = kSqlNoPosition;
    // Without a result relation the evaluation has to throw; returning false instead would look
    // like a sub-query that found nothing.
    EXPECT_THROW(comparison->EvaluateThreeValued(position), EVlnEngine) << "no result yet";
    comparison->ResultRelation = c.result;
    comparison->NullResultRelation = c.probe;
    // The message prints 1 where the relation is Kunde and 0 otherwise, which includes a null
    // probe.
    EXPECT_EQ(comparison->EvaluateThreeValued(position), c.truth)
        << hvWideToUtf8(c.where) << " result " << (c.result == rows) << " probe " << (c.probe == rows);
  }
}

TEST_F(SqlStatementBindingTest, FulltextPredicatesReadTheResultOfTheirTablesSearch) {
  // The star stands for the tables of the query, here Kunde alone, so the predicate must end up
  // with Kunde's accessor and its position in the context.
  auto q = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde WHERE NOT CONTAINS('Wort' IN *) AND Nr > 0");
  TVlnDbContext* context = Bound(*q, kunde);
  auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*q->TableExpression->Term->Primitive);
  auto& contains = dynamic_cast<TVlnSqlFulltextPredicate&>(*select.Where->Terms[0]->Predicates[0]);
  ASSERT_NE(contains.GetFulltextResult(), nullptr);
  EXPECT_EQ(contains.Accessor, &Accessor(kunde));
  EXPECT_EQ(contains.ContextPosition, context->IndexOfTable(kunde));
  EXPECT_EQ(hvWideToUtf8(contains.GetSearchText()), "Wort");
  // No search is run; the test enters record 2 as the only hit. NOT CONTAINS therefore keeps
  // records 1 and 3, and Nr > 0 holds for all three.
  contains.GetFulltextResult()->Include(2);
  std::vector<int> selected;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(Accessor(kunde).GoToRecord(n), 0);
    if (select.Where->IsTrue()) selected.push_back(n);
  }
  EXPECT_EQ(selected, (std::vector<int>{1, 3}));

  auto named = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde, Auftrag WHERE CONTAINS(:w IN Auftrag.*)");
  TVlnSqlVariableList parameters;
  // The variable list is attached before binding because the search text is the parameter :w.
  // Although the statement is bound through Kunde's slot, the predicate takes the accessor of the
  // table it names, Auftrag.
  named->SetVariables(&parameters);
  Bound(*named, kunde);
  auto& namedSelect = dynamic_cast<TVlnSqlSelectExpression&>(*named->TableExpression->Term->Primitive);
  auto& namedContains = dynamic_cast<TVlnSqlFulltextPredicate&>(*namedSelect.Where->Terms[0]->Predicates[0]);
  EXPECT_EQ(namedContains.Accessor, &Accessor(auftrag));
  EXPECT_NE(namedContains.GetFulltextResult(), nullptr);

  // A table outside the statement raises the same error 50 as an unknown column, with the table's
  // name as the description.
  auto unknown = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde WHERE CONTAINS('x' IN Artikel.*)");
  try {
    Bound(*unknown, kunde);
    ADD_FAILURE() << "an unknown table was taken";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 50);
    EXPECT_EQ(hvWideToUtf8(e.Description()), "Artikel");
  }
}

TEST_F(SqlStatementBindingTest, CorrelatedSubQueriesAreRecomputedOnlyWhenTheirOuterValueChanges) {
  auto outer = StatementAs<TVlnSqlQuery>(
      u"SELECT * FROM Kunde k WHERE EXISTS (SELECT * FROM Auftrag a WHERE a.Kunde = k.Nr AND a.Betrag > 0)");
  TVlnSqlVariableList variables;
  outer->SetVariables(&variables);
  // The two binding steps are called singly instead of through Bound, so that the sub-query can be
  // seen as not yet correlated between them.
  TVlnDbContext* context = &Context(kunde);
  outer->PrepareExpressions(context, 0);
  auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*outer->TableExpression->Term->Primitive);
  auto& exists = dynamic_cast<TVlnSqlSubQueryComparison&>(*select.Where->Terms[0]->Predicates[0]);
  TVlnSqlQuery& sub = *exists.Query;
  EXPECT_FALSE(sub.IsCorrelated());
  outer->Bind(context, 0);

  // The sub-query sees only its own table; Kunde's column comes from outside.
  TVlnDbContext subContext(session, false);
  subContext.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "sub", static_cast<uint16_t>(auftrag)));
  // Parent and variable list have to be set before the sub-query is prepared and bound. k.Nr is
  // not found in the sub-query's own context, so it is resolved through the parent, which records
  // an outer reference and carries the value in a variable of the shared list.
  sub.SetParent(outer.get());
  sub.SetVariables(&variables);
  int recalculations = 0;
  sub.RecalculateHandler = [&] { ++recalculations; };
  sub.PrepareExpressions(&subContext, 0);
  sub.Bind(&subContext, 0);
  EXPECT_TRUE(sub.IsCorrelated());
  // Only k.Nr reaches outside; a.Kunde and a.Betrag are found in the sub-query's own table. The
  // variable takes the type of the outer column.
  ASSERT_EQ(outer->OuterReferences.size(), 1u);
  EXPECT_EQ(outer->OuterReferences[0]->TableSlot, kunde);
  EXPECT_EQ(outer->OuterReferences[0]->Column, 1);
  ASSERT_EQ(variables.Items.size(), 1u);
  EXPECT_EQ(variables.Items[0]->ColumnType, kTypeLongInt);

  // The first step computes because nothing has been computed yet, and repeated records do not.
  // The return to record 1 computes again, since only the latest value is compared and earlier
  // results are not kept. That makes four recalculations in six steps.
  const int records[] = {1, 1, 2, 2, 3, 1};
  const bool recomputed[] = {true, false, true, false, true, true};
  for (size_t i = 0; i < std::size(records); ++i) {
    ASSERT_EQ(Accessor(kunde).GoToRecord(records[i]), 0);
    // The refresh copies the current record's value into the variable, so it belongs after the
    // move and before NeedsRecalculation is asked.
    outer->RefreshOuterReferences();
    EXPECT_EQ(sub.NeedsRecalculation(), recomputed[i]) << "step " << i;
    // Recalculate also clears the need; without it the second visit to record 1 would still ask
    // for a recalculation.
    if (sub.NeedsRecalculation()) sub.Recalculate();
    EXPECT_EQ(VlnVarToStr(variables.Items[0]->Value), std::to_string(records[i]));
  }
  EXPECT_EQ(recalculations, 4);
}

// Records the model nodes and conditions a walk meets, in order.
class WalkRecorder : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    // The order of the casts matters: a query is itself a command, so the test for TVlnSqlCommand
    // has to come last or it would hide the queries.
    if (dynamic_cast<TVlnSqlQuery*>(&node)) seen.push_back("query");
    else if (dynamic_cast<TVlnSqlTableExpression*>(&node)) seen.push_back("expression");
    else if (dynamic_cast<TVlnSqlTableTerm*>(&node)) seen.push_back("term");
    else if (dynamic_cast<TVlnSqlSelectExpression*>(&node)) seen.push_back("select");
    else if (dynamic_cast<TVlnSqlTableSimplePrimitive*>(&node)) seen.push_back("table");
    else if (auto* c = dynamic_cast<TVlnSearchCondition*>(&node)) seen.push_back(hvWideToUtf8(c->GetSqlText()));
    else if (dynamic_cast<TVlnSqlCommand*>(&node)) seen.push_back("command");
    // True is returned for unnamed nodes too, so the walk goes on below them to the conditions the
    // expected lists contain.
    return true;
  }
  std::vector<std::string> seen;
};

TEST_F(SqlStatementBindingTest, WalksVisitTheNodesInTheirOrder) {
  // A SELECT gives its ON condition first, then WHERE, then HAVING. INTERSECT binds tighter than
  // UNION, so its term follows inside the second expression, and the parenthesised operand appears
  // as a table before its own inner expression. An UPDATE shows only the command, whereas a DELETE
  // also shows its condition.
  const struct {
    const char16_t* text;
    std::vector<std::string> seen;
  } cases[] = {
      {u"SELECT a, SUM(b) FROM t JOIN u ON t.k = u.k WHERE x = 1 GROUP BY a HAVING SUM(b) > 0 UNION TABLE v "
       u"INTERSECT (TABLE w)",
       {"query", "expression", "term", "select", "t.k = u.k", "x = 1", "SUM(b) > 0", "expression", "term", "table",
        "term", "table", "expression", "term", "table"}},
      {u"DELETE FROM t WHERE a = 1", {"command", "a = 1"}},
      {u"UPDATE t SET a = 1 WHERE b = 2", {"command"}},
      {u"INSERT INTO t SELECT a FROM u WHERE c = 3", {"command", "query", "expression", "term", "select", "c = 3"}},
  };
  for (const auto& c : cases) {
    // The walk runs on the statement as parsed, without Complete or binding, so the tables named
    // need not exist.
    auto all = sql_statement_fuzzing::ParseAll(c.text, session);
    ASSERT_EQ(all.size(), 1u);
    WalkRecorder recorder;
    all[0]->Accept(recorder);
    EXPECT_EQ(recorder.seen, c.seen) << hvWideToUtf8(c.text);
  }
}

TEST_F(SqlStatementBindingTest, ChecksBecomeTableCheckDefinitionsOfTheirLevel) {
  // The same rule is written in two ways: at levels 5 and 7 the column names stand bare, at level
  // 4 each is wrapped as ${a}. The level comes from the statement, for ALTER as well as for
  // CREATE.
  const struct {
    const char16_t* text;
    const char* rule;
  } cases[] = {
      {u"CREATE TABLE t LEVEL 5 (a INTEGER, CONSTRAINT positiv CHECK (a > 0 AND a < 10))", "a > 0 AND a < 10"},
      {u"CREATE TABLE t LEVEL 4 (a INTEGER, CONSTRAINT positiv CHECK (a > 0 AND a < 10))", "${a} > 0 AND ${a} < 10"},
      {u"ALTER TABLE t LEVEL 7 ADD CONSTRAINT positiv CHECK (a > 0 AND a < 10)", "a > 0 AND a < 10"},
  };
  for (const auto& c : cases) {
    auto all = sql_statement_fuzzing::ParseAll(c.text, session);
    ASSERT_EQ(all.size(), 1u);
    auto& definition = dynamic_cast<TVlnSqlTableDefinitionCommand&>(*all[0]);
    ASSERT_EQ(definition.GetCheckCount(), 1);
    // The caller owns the returned definition, which stays usable apart from the command.
    std::unique_ptr<TVlnCheckDef> check = definition.GetCheckDef(0);
    ASSERT_NE(check, nullptr) << hvWideToUtf8(c.text);
    EXPECT_EQ(check->Name(), "positiv");
    EXPECT_EQ(hvWideToUtf8(check->Condition->Text), c.rule) << hvWideToUtf8(c.text);
  }
}

TEST_F(SqlStatementBindingTest, ARewrittenSubQueryNeedsOneRowOfItsResults) {
  // Kunde inside the sub-query is the column of Auftrag, not the table of the outer query.
  auto q = StatementAs<TVlnSqlQuery>(u"SELECT * FROM Kunde WHERE Nr IN (SELECT Kunde FROM Auftrag)");
  auto& select = dynamic_cast<TVlnSqlSelectExpression&>(*q->TableExpression->Term->Primitive);
  auto& comparison = dynamic_cast<TVlnSqlSubQueryComparison&>(*select.Where->Terms[0]->Predicates[0]);
  TVlnResultSet result(session, "Treffer"), probe(session, "Unbekannt");
  // Both relations are attached before Prepare so that it can limit them. EXISTS asks only whether
  // a row is there, so one row each is enough for the result and for the probe.
  comparison.ResultRelation = &result;
  comparison.NullResultRelation = &probe;
  TVlnSqlBinding binding;
  comparison.Prepare(binding);
  EXPECT_EQ(result.GetMaxRows(), 1);
  EXPECT_EQ(probe.GetMaxRows(), 1);
}

TEST_F(SqlStatementBindingTest, SubQueryResultsAreTheSessionsRelations) {
  TVlnSqlSubQueryComparison comparison;
  // The relation is looked up by name in the session and referred to, not copied, so the pointers
  // must be equal.
  comparison.SetResultRelation(session, "Auftrag");
  EXPECT_EQ(comparison.ResultRelation, &Relation(auftrag));
  // A name the session does not know resets the pointer to null instead of leaving the earlier
  // relation in place, so an old result cannot be evaluated by mistake.
  comparison.SetResultRelation(session, "Artikel");
  EXPECT_EQ(comparison.ResultRelation, nullptr);
}

}  // namespace
