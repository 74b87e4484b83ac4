// Evaluation of SQL trees on a real table: arithmetic left to right, the
// type rules and their errors, three-valued predicates with the standard
// truth tables, LIKE and IN edge cases, CASE, CAST, parameters and outer
// references.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlOuterReference.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnDate.h"

namespace {

// Every test starts with one table, Werte, and one record: a = 10, b NULL, f = 2.5, s =
// 'Beispiel', d = 1 February 2020, Ok = 1. The helpers prepare a text against that table, so a
// test needs no more than the SQL text and the result it expects.
class SqlEvaluationTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    t = MakeTable("Werte", {{"a", kTypeLongInt},
                            {"b", kTypeLongInt},
                            {"f", kTypeFloat, 2},
                            {"s", kTypeString, 20},
                            {"d", kTypeDate},
                            {"Ok", 5}});
    // t is used as a table number in each later call, and a number not above 0 means that the
    // table was not made. The fatal assertion ends SetUp here before such a number is used.
    ASSERT_GT(t, 0);
    TVlnVariant date;
    VlnVarSetDate(date, VlnDateToDays(VlnPackDate(2020, 2, 1)));
    ASSERT_EQ(Append(t, {SqlInt(10), SqlNull(), SqlReal(2.5), SqlText(u"Beispiel"), date, SqlInt(1)}), 0)
        << session->Services()->GetErrorText();
    // Column values come from the record the accessor stands on, so it has to be placed on record
    // 1 before a test evaluates anything.
    ASSERT_EQ(Accessor(t).GoToRecord(1), 0);
  }
  // Prepares and evaluates in one go and gives the result as text. NULL comes back as the word
  // NULL, which keeps it apart from an empty text.
  std::string Value(const std::u16string& text) {
    TVlnVariant v;
    PreparedExpression(t, text)->Evaluate(v);
    return VlnVarIsNull(v) ? "NULL" : VlnVarToStr(v);
  }
  // Keeps Unknown apart from False, which IsTrue does not: both make IsTrue return false.
  uint8_t Truth(const std::u16string& text) {
    TVlnSqlPosition position = kSqlNoPosition;
    return PreparedCondition(t, text)->EvaluateThreeValued(position);
  }
  // Prepares the text without evaluating it, so a number other than 0 proves that the error is
  // found before a record is read. 0 stands for no error; an exception that is not an EVlnEngine
  // passes through to the test.
  int ErrorOf(const std::u16string& text, bool condition) {
    try {
      if (condition) PreparedCondition(t, text);
      else PreparedExpression(t, text);
    } catch (const EVlnEngine& e) {
      return e.ErrorNumber();
    }
    return 0;
  }
  int t = 0;
};

TEST_F(SqlEvaluationTest, ArithmeticRunsLeftToRightWithTheTypeRules) {
  // The chains show the direction: 10 - 4 - 3 is (10 - 4) - 3 = 3, where the other grouping would
  // give 9, and 16 / 4 / 2 is 2, not 8. A slash gives type 3 even when the result is whole, while
  // DIV and MOD stay at 20. a + b keeps type 20 although its value is NULL.
  const struct {
    const char16_t* text;
    const char* value;
    uint8_t type;
  } cases[] = {
      {u"10 - 4 - 3", "3", 20},   {u"16 / 4 / 2", "2", 3},  {u"7 / 2", "3.5", 3},     {u"7 DIV 2", "3", 20},
      {u"7 MOD 3", "1", 20},      {u"a * a", "100", 20},    {u"a * f", "25", 3},      {u"-a + 1", "-9", 20},
      {u"a + b", "NULL", 20},     {u"s || 'x'", "Beispielx", 18},                     {u"d + 1", "", 6},
      {u"d - d", "0", 16},        {u"(a + 2) * 3", "36", 20}, {u"NULL", "NULL", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.text));
    auto e = PreparedExpression(t, c.text);
    // The type is settled by preparing; nothing has been evaluated on this tree yet.
    EXPECT_EQ(e->Type, c.type);
    // An empty expected value means that the type alone is checked, as for d + 1.
    if (*c.value) {
      EXPECT_EQ(Value(c.text), c.value);
    }
  }
}

// Each text goes wrong, or in the last case goes right, while it is prepared. A literal beside a
// column is read in that column's type, which is why 'vielleicht' fails against Ok with 44 and
// 'kein Datum' fails against d with 137.
TEST_F(SqlEvaluationTest, TypeErrorsAtPrepare) {
  EXPECT_EQ(ErrorOf(u"'a' - 'b'", false), 42);
  EXPECT_EQ(ErrorOf(u"s + 1", false), 44);
  EXPECT_EQ(ErrorOf(u"a + s", false), 44);
  EXPECT_EQ(ErrorOf(u"a = s", true), 44);
  EXPECT_EQ(ErrorOf(u"Ok = 'vielleicht'", true), 44);
  EXPECT_EQ(ErrorOf(u"d = 'kein Datum'", true), 137);
  EXPECT_EQ(ErrorOf(u"Fehlt = 1", true), 50);
  EXPECT_EQ(ErrorOf(u"a = :p", true), 50) << "a parameter without a variable list";
  EXPECT_EQ(ErrorOf(u"CAST(a AS LONGVARCHAR)", false), 44);
  EXPECT_EQ(ErrorOf(u"CASE WHEN a = 1 THEN 'x' ELSE 2 END", false), 44);
  EXPECT_EQ(ErrorOf(u"Ok = 'Ja' AND d = '1.2.2020'", true), 0) << "literals read in the column's type";
}

TEST_F(SqlEvaluationTest, PredicatesFollowTheStandardTruthTables) {
  // a = 10, b NULL.
  const struct {
    // NOT stands before the whole predicate, so NOT b = 1 negates b = 1 and stays Unknown. OR and
    // AND are listed with the NULL side first and second, because an evaluation that stops early
    // must give the same answer in both orders.
    const char16_t* text;
    // IN is Unknown when nothing matches but a NULL is in the list: 10 against (1, NULL) is False
    // or Unknown. BETWEEN joins two comparisons by AND, so 10 BETWEEN 11 AND NULL is False through
    // its lower bound alone. LIKE leaves the three values aside: NULL matches '%' and '', and
    // fails 'x' with False, so that its NOT is True. HAS heeds case where = and LIKE do not.
    uint8_t truth;
  } cases[] = {
      {u"a = 10", kSqlTrue},
      {u"b = 1", kSqlUnknown},
      {u"NULL = NULL", kSqlUnknown},
      {u"NOT b = 1", kSqlUnknown},
      {u"b = 1 OR a = 10", kSqlTrue},
      {u"a = 10 OR b = 1", kSqlTrue},
      {u"b = 1 OR a = 2", kSqlUnknown},
      {u"a = 2 OR b = 1", kSqlUnknown},
      {u"NOT (b = 1 OR a = 2)", kSqlUnknown},
      {u"b = 1 AND a = 2", kSqlFalse},
      {u"a = 2 AND b = 1", kSqlFalse},
      {u"NOT (b = 1 AND a = 2)", kSqlTrue},
      {u"b = 1 AND a = 10", kSqlUnknown},
      {u"a IN (1, NULL)", kSqlUnknown},
      {u"a IN (NULL, 10)", kSqlTrue},
      {u"a IN (1, 2)", kSqlFalse},
      {u"a NOT IN (1, NULL)", kSqlUnknown},
      {u"b IN (1)", kSqlUnknown},
      {u"a BETWEEN 1 AND 10", kSqlTrue},
      {u"b BETWEEN 1 AND 10", kSqlUnknown},
      {u"a BETWEEN 11 AND NULL", kSqlFalse},
      {u"a BETWEEN NULL AND 5", kSqlFalse},
      {u"b IS NULL", kSqlTrue},
      {u"a IS NOT NULL", kSqlTrue},
      {u"s LIKE ''", kSqlTrue},
      {u"b LIKE '%'", kSqlTrue},
      {u"b LIKE ''", kSqlTrue},
      {u"NOT b LIKE 'x'", kSqlTrue},
      {u"s LIKE 'bei%'", kSqlTrue},
      {u"s LIKE 'B_ispie_'", kSqlTrue},
      {u"s = 'BEISPIEL'", kSqlTrue},
      {u"s = 'Beisp'", kSqlFalse},
      {u"s HAS 'spiel'", kSqlTrue},
      {u"s HAS 'SPIEL'", kSqlFalse},
      {u"s HAS ''", kSqlFalse},
      {u"Ok = TRUE AND Ok <> 'Nein'", kSqlTrue},
      {u"d = '1.2.2020' OR d > DATE '1.1.1900'", kSqlTrue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.text));
    EXPECT_EQ(Truth(c.text), c.truth);
  }
}

// With the flag, 'beis' equals 'Beispiel' because it is the start of it, case aside; 'beix'
// differs at the fourth character and fails. A numeric comparison that holds still holds with the
// flag set.
TEST_F(SqlEvaluationTest, PartialComparisonMatchesThePrefix) {
  EXPECT_TRUE(PreparedCondition(t, u"s = 'beis'", kSqlPartialCompare)->IsTrue());
  EXPECT_FALSE(PreparedCondition(t, u"s = 'beis'", 0)->IsTrue());
  EXPECT_FALSE(PreparedCondition(t, u"s = 'beix'", kSqlPartialCompare)->IsTrue());
  EXPECT_TRUE(PreparedCondition(t, u"a = 10", kSqlPartialCompare)->IsTrue());
}

TEST_F(SqlEvaluationTest, LikeWithEscapeAndLanguageWildcards) {
  // The escape character turns the underscore after it into a plain one, so a_b matches and axb
  // does not.
  EXPECT_EQ(Truth(u"'a_b' LIKE 'a!_b' ESCAPE '!'"), kSqlTrue);
  EXPECT_EQ(Truth(u"'axb' LIKE 'a!_b' ESCAPE '!'"), kSqlFalse);
  // With this flag the asterisk does the work of the percent sign, and bei* matches 'Beispiel'.
  auto c = PreparedCondition(t, u"s LIKE 'bei*'", kSqlLanguageWildcards);
  EXPECT_TRUE(c->IsTrue());
}

TEST_F(SqlEvaluationTest, CaseCastAndFunctions) {
  // No WHEN holds and there is no ELSE, so the result is NULL.
  EXPECT_EQ(Value(u"CASE WHEN a = 1 THEN 'x' END"), "NULL");
  // b = 1 is Unknown, and an Unknown WHEN is passed over like a False one; the next one, a = 10,
  // decides.
  EXPECT_EQ(Value(u"CASE WHEN b = 1 THEN 'x' WHEN a = 10 THEN 'y' ELSE 'z' END"), "y");
  EXPECT_EQ(Value(u"CASE a WHEN 9 THEN 1 WHEN 10 THEN 2 END"), "2");
  // The sign belongs to the operand, and a whole CASE counts as one operand: its result 5 becomes
  // -5.
  EXPECT_EQ(Value(u"-CASE WHEN a = 10 THEN 5 END"), "-5");
  // A text longer than the target length is cut, not refused.
  EXPECT_EQ(Value(u"CAST('12345' AS CHAR(3))"), "123");
  // A number other than 0, here 2, becomes the Boolean value 1 rather than keeping its own value.
  EXPECT_EQ(Value(u"CAST(2 AS BOOLEAN)"), "1");
  EXPECT_EQ(Value(u"CAST(a AS FLOAT) / 4"), "2.5");
  // Positions count from 1: the third character of Beispiel is i, and four characters from there
  // are ispi.
  EXPECT_EQ(Value(u"SUBSTRING(s FROM 3 FOR 4)"), "ispi");
  EXPECT_EQ(Value(u"TRIM('  x  ')"), "x");
  EXPECT_EQ(Value(u"TRIM(LEADING '0' FROM '0012')"), "12");
  EXPECT_EQ(Value(u"CEILING(2)"), "2");
  EXPECT_EQ(Value(u"FLOOR(2.7)"), "2");
  // LOG of a negative number yields NULL, whereas SQRT of one, further down, raises error 43. The
  // two must not be brought into line by accident.
  EXPECT_EQ(Value(u"LOG(-1)"), "NULL");
  EXPECT_EQ(Value(u"UPPER(b)"), "NULL");
  EXPECT_EQ(Value(u"Round(2.5)"), "2") << "one argument rounds to a whole number";
  EXPECT_EQ(Value(u"Round(2.567, 2)"), "2.57");
  EXPECT_EQ(Value(u"EXTRACT(WEEKDAYNAME FROM d) || ''") .empty(), false);
  // The difference of two dates is a number of days, and d holds the same day as the one built
  // here, so the result is 0.
  EXPECT_EQ(Value(u"MAKEDATEX(2020, 2, 1) - d"), "0");
  // The argument is a table's name and not a column, and the tree must write it back without
  // quotes.
  EXPECT_EQ(PreparedExpression(t, u"CurrentRecordId(Werte)")->GetSqlText(), u"CurrentRecordId(Werte)");
  try {
    PreparedExpression(t, u"CurrentRecordId(Fehlt)");
    // Reached when nothing was thrown. Without this line a missing error would let the test pass,
    // since the catch block would not run.
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 50);
  }
  try {
    Value(u"SQRT(-1)");
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 43);
  }
  try {
    // Checked when SQL evaluates it, not given a neutral value.
    Value(u"MAKEDATEX(2020, 13, 1)");
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_GT(e.ErrorNumber(), 0);
  }
  try {
    Value(u"1 / 0");
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 178);
  }
}

TEST_F(SqlEvaluationTest, ParametersAndOuterReferences) {
  TVlnSqlVariableList variables;
  auto c = PreparedCondition(t, u"a = :p", 0, &variables);
  ASSERT_EQ(variables.Items.size(), 1u);
  // The list ignores case when it looks up a name: the text says p and the search says P.
  TVlnSqlVariable* p = variables.FindByName("P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ColumnType, kTypeLongInt) << "the parameter takes the column it is compared with";
  try {
    // Preparing without a value is allowed; evaluating without one is error 161. The description
    // carries the name of the column a, not that of the parameter p.
    c->IsTrue();
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 161);
    EXPECT_EQ(e.Description(), u":a");
  }
  // The condition reads the variable when it is evaluated, so a new value takes effect without
  // preparing again.
  p->Value = SqlInt(10);
  EXPECT_TRUE(c->IsTrue());
  EXPECT_EQ(hvWideToUtf8(c->GetNativeText()), "${a} = 10") << "a parameter is written as its value";
  p->Value = SqlNull();
  // a = NULL is Unknown, and IsTrue reports that as false.
  EXPECT_FALSE(c->IsTrue());
  EXPECT_EQ(hvWideToUtf8(c->GetNativeText()), "${a} = null");

  // A name the context does not know becomes an outer reference through
  // the resolver; without one it is error 50.
  TVlnSqlVariable outer("Aussen");
  outer.ColumnType = kTypeLongInt;
  outer.Value = SqlInt(4);
  TSqlParser parser;
  parser.SourceText = u"a > Aussen + 5";
  auto condition = parser.ParseSearchCondition(session);
  TVlnSqlBinding binding;
  binding.Context = &Context(t);
  // Counts the calls of the resolver. The context knows a, so the resolver is asked for Aussen
  // alone and the count must be 1.
  int asked = 0;
  binding.Resolver = [&](TObject*, TVlnSimpleFactor&, const std::u16string& name) -> TVlnSqlVariable* {
    ++asked;
    return name == u"Aussen" ? &outer : nullptr;
  };
  condition->Prepare(binding);
  EXPECT_EQ(asked, 1);
  // 10 > 4 + 5 holds. With the outer value 5 the right side is 10, and 10 > 10 does not.
  EXPECT_TRUE(condition->IsTrue());
  outer.Value = SqlInt(5);
  EXPECT_FALSE(condition->IsTrue()) << "the variable is read at each evaluation";
  EXPECT_EQ(hvWideToUtf8(condition->GetSqlText()), "a > Aussen + 5");

  auto marked = PreparedExpression(t, u"a");
  auto expression = std::make_unique<TVlnExpression>();
  TSqlParser p2;
  p2.SourceText = u"Aussen * 2";
  // ParseExpression reads from the current token and does not start the parser itself, unlike
  // ParseSearchCondition, so Start has to come first.
  p2.Start(session);
  expression = p2.ParseExpression();
  // Marking comes before Prepare, and IsConstant already answers for the marked tree while nothing
  // is bound yet.
  expression->MarkOuterReferences();
  EXPECT_TRUE(expression->IsConstant()) << "an outer reference is constant for the inner query";
  TVlnSqlBinding none;
  none.Context = &Context(t);
  try {
    expression->Prepare(none);
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 50);
  }
  // The same tree can be prepared again after a failed Prepare, this time with a resolver.
  expression->Prepare(binding);
  TVlnVariant v;
  expression->Evaluate(v);
  // outer was set to 5 above, so Aussen * 2 is 10.
  EXPECT_EQ(v.Num, 10);
}

TEST_F(SqlEvaluationTest, OuterReferencesFollowTheOuterRecord) {
  // Together with the record from SetUp, column a now reads 10, 10, 11 and column b reads NULL, 1,
  // NULL. Moving through the records therefore gives one step without a change in a and one with a
  // change.
  ASSERT_EQ(Append(t, {SqlInt(10), SqlInt(1)}), 0);
  ASSERT_EQ(Append(t, {SqlInt(11), SqlNull()}), 0);
  TVlnSqlVariable variable("a");
  // The reference watches column 1, a, of table t and writes what it finds into the variable.
  // Update tells whether the value differs from the one before, so an inner query has to run again
  // just when it returns true.
  TSqlOuterReference reference(nullptr, 1, static_cast<int16_t>(t), &variable);
  TVlnSqlBinding binding;
  binding.Context = &Context(t);
  const TVlnSqlRuntime runtime = VlnSqlRuntimeOf(binding);
  TVlnAccessor& a = Accessor(t);
  ASSERT_EQ(a.GoToRecord(1), 0);
  EXPECT_TRUE(reference.Update(Context(t), runtime)) << "the first value";
  ASSERT_EQ(a.GoToRecord(2), 0);
  EXPECT_FALSE(reference.Update(Context(t), runtime)) << "the same value: no new evaluation";
  ASSERT_EQ(a.GoToRecord(3), 0);
  EXPECT_TRUE(reference.Update(Context(t), runtime));
  EXPECT_EQ(variable.Value.Num, 11);
  // Column 2 is b, which is NULL in record 3. The variable still holds 11 from a, so the first
  // Update reports a change and the second does not.
  reference.Column = 2;
  EXPECT_TRUE(reference.Update(Context(t), runtime));
  EXPECT_FALSE(reference.Update(Context(t), runtime)) << "NULL stays NULL";

  TSqlParser parser;
  parser.SourceText = u"x.a = 1 AND UPPER(x.s) = 'A'";
  auto condition = parser.ParseSearchCondition(session);
  TVlnCheckCorrelatedVisitor check;
  condition->Accept(check);
  // Qualified names alone do not make a condition correlated; a reference has to be marked as an
  // outer one.
  EXPECT_FALSE(check.Correlated);
  // The alias matches without regard to case, X for x, and the visitor also reaches the column
  // inside the argument of UPPER.
  TVlnReplaceOuterAliasVisitor rename(u"X", u"Werte");
  condition->Accept(rename);
  EXPECT_EQ(condition->GetSqlText(), u"Werte.a = 1 AND UPPER(Werte.s) = 'A'");
  // One marked operand, the x.a side of the first predicate, is enough for the same visitor to
  // report correlation on its next pass.
  condition->Terms[0]->Predicates[0]->Left->MarkOuterReferences();
  condition->Accept(check);
  EXPECT_TRUE(check.Correlated);
}

TEST_F(SqlEvaluationTest, AggregatesAccumulatePerGroup) {
  // Adds records 2 to 5 with a = 1, 2, NULL, 4 and b = 1, 2, 3, 4; the columns after b get no
  // value.
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(Append(t, {i == 3 ? SqlNull() : SqlInt(i), SqlInt(i)}), 0);
  // The factors give each aggregate decimal places of its own, so a wrong total shows which one is
  // off: 4 * 10000 + 4 * 1000 + 3 * 100 + 7 = 44307.
  auto e = PreparedExpression(t, u"COUNT(*) * 1000 + COUNT(a) * 100 + SUM(a) + MAX(b) * 10000");
  auto avg = PreparedExpression(t, u"AVG(a)");
  auto low = PreparedExpression(t, u"MIN(s)");
  auto pick = PreparedExpression(t, u"PICK(b FROM a = 4)");
  auto second = PreparedExpression(t, u"MAXN(b, 2)");
  std::vector<TVlnExpression*> all = {e.get(), avg.get(), low.get(), pick.get(), second.get()};
  // Opens a new group. Accumulators must be reset before the first record of a group is added.
  for (auto* x : all) x->ResetAggregates();
  TVlnVariant v;
  avg->Evaluate(v);
  EXPECT_TRUE(VlnVarIsNull(v)) << "AVG of an empty group";
  TVlnAccessor& a = Accessor(t);
  // Starts at 2 to leave out the record from SetUp, whose a = 10 and s = 'Beispiel' would change
  // the sums and MIN(s).
  for (int n = 2; n <= 5; ++n) {
    ASSERT_EQ(a.GoToRecord(n), 0);
    TVlnSqlPosition position = kSqlNoPosition;
    for (auto* x : all) x->Accumulate(position);
  }
  e->Evaluate(v);
  EXPECT_EQ(v.Num, 4 * 10000 + 4 * 1000 + 3 * 100 + 7);
  avg->Evaluate(v);
  // AVG divides by the count of values that are not NULL: 7 / 3, not 7 / 4.
  EXPECT_EQ(VlnVarToStr(v), "2.333333333333333");
  low->Evaluate(v);
  EXPECT_TRUE(VlnVarIsNull(v)) << "no s in these rows";
  pick->Evaluate(v);
  // PICK gives b from the record where a = 4, and MAXN(b, 2) below gives the second largest b,
  // which is 3.
  EXPECT_EQ(v.Num, 4);
  second->Evaluate(v);
  EXPECT_EQ(v.Num, 3);
}

// A value handed to an aggregate directly gives what the language's own
// compare and addition give, whole numbers beyond the 64-bit range and
// whole numbers beside reals included.
TEST_F(SqlEvaluationTest, AggregatesTakeValuesAsTheLanguageComparesAndAdds) {
  const int64_t top = std::numeric_limits<int64_t>::max();
  // The first two runs leave the 64-bit range upwards and downwards when summed. The other two mix
  // whole numbers and reals in both orders, so that the type of the running value has to change on
  // the way.
  const std::vector<std::vector<TVlnVariant>> runs = {
      {SqlInt(top), SqlInt(1), SqlInt(5)},
      {SqlInt(-3), SqlInt(std::numeric_limits<int64_t>::min()), SqlInt(-1)},
      {SqlInt(2), SqlReal(2.5), SqlInt(3), SqlReal(-0.5)},
      {SqlReal(1.25), SqlInt(7), SqlInt(7), SqlInt(-2)},
  };
  for (const char16_t* text : {u"SUM(a)", u"MIN(a)", u"MAX(a)"}) {
    auto expression = PreparedExpression(t, text);
    auto* factor = dynamic_cast<TVlnSimpleFactor*>(expression->LoneFactor());
    ASSERT_TRUE(factor && factor->Function);
    // A cast to a reference throws when the function is of another class, so a wrong tree ends the
    // test here instead of giving a null pointer.
    auto& function = dynamic_cast<TSqlStdFunction&>(*factor->Function);
    for (size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE(hvWideToUtf8(text) + " run " + std::to_string(r));
      function.ResetAggregates();
      TVlnVariant expected = runs[r].front();
      for (const TVlnVariant& value : runs[r]) {
        function.AccumulateValue(value);
        // Compares addresses, not values: the first element is already in expected, while a later
        // element with an equal value, such as the second 7 in the last run, must still be
        // counted.
        if (&value == &runs[r].front()) continue;
        // Operation 0 is addition. For MIN a compare result of 1 lets the new value replace the
        // expected one, for MAX a result of 3, so equal values leave the earlier one in place.
        if (function.Id == SqlFunctionId::Sum) VlnSqlArithmetic(function.Runtime, 0, expected, value);
        else if (VlnSqlCompare(function.Runtime, value, expected, false) == (function.Id == SqlFunctionId::Min ? 1 : 3))
          expected = value;
      }
      // The type is compared as well, because a real without a fraction is written like a whole
      // number and the text alone would hide the difference.
      EXPECT_EQ(function.Accumulator.VType, expected.VType);
      EXPECT_EQ(VlnVarToStr(function.Accumulator), VlnVarToStr(expected));
    }
  }
}

}  // namespace
