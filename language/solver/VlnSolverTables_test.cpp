// The solver on real tables of a local session: the session gets its solver
// when it opens its database; fields, nulls under and without the strict
// flag, link paths (also to a missing record), conditions of kind 0 over the
// records, and table-level code refusing outside effects.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnCommon.h"
#include "language/code/VlnExpressionCode.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnTplCalculation.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// The tests count on these rows and their order: Meier with 10, Huber with a null amount, Meister
// with 30. The first order refers to customer 2, which is Huber, the second to 99, which does not
// exist.
class SolverTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(language.Ok());
    customers = language.MakeTable("Kunden", {{"Id", kTypeRecordId, 0}, {"Name", kTypeString, 20}, {"Betrag", kTypeLongInt, 0, kFlagNullByte}});
    orders = language.MakeTable("Auftrag", {{"Id", kTypeRecordId, 0}, {"Kunde", kTypeLongInt, 0}, {"Text", kTypeString, 20}});
    ASSERT_GT(customers, 0);
    ASSERT_GT(orders, 0);
    Append(customers, {u"", u"Meier", u"10"});
    Append(customers, {u"", u"Huber", u""});
    Append(customers, {u"", u"Meister", u"30"});
    Append(orders, {u"", u"2", u"Tisch"});
    Append(orders, {u"", u"99", u"Stuhl"});
  }

  // Text i belongs to column i + 1, as columns count from 1. The first text stands for the record
  // id and is passed over, so it is left empty by the callers.
  void Append(int slot, const std::vector<std::u16string>& texts) {
    TVlnRelation* relation = session->GetRelation(slot);
    std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
    // Has to come before the values are put in. A column whose text is empty keeps what this
    // leaves there, which is how Huber's amount becomes null.
    relation->InitRecord(record.data());
    for (size_t i = 1; i < texts.size(); ++i) {
      if (texts[i].empty()) continue;
      const int column = static_cast<int>(i + 1);
      if (relation->ColumnType(column) == kTypeLongInt)
        relation->PutIntegerOf(record.data(), column, std::stoi(std::string(texts[i].begin(), texts[i].end())), false);
      else
        relation->PutStringOf(record.data(), column, std::string(texts[i].begin(), texts[i].end()), false);
    }
    ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  }
  TVlnAccessor& Accessor(int slot) { return language.Accessor(slot); }
  // Gives the code of a single field reference, used alone or as the start of a longer expression.
  // In the customers table column 2 is the name and column 3 the amount.
  static TVlnCode Field(int slot, int column) {
    TVlnCode c;
    VlnEmitFieldReference(c, TVlnFieldRef{static_cast<uint8_t>(slot), static_cast<uint16_t>(column)});
    return c;
  }
  // Evaluates in mode 3, which reads the records the accessors stand on, so a test positions them
  // first. In mode 2 code that depends on data answers -1 instead, as the last test shows.
  TVlnVariant Run(const TVlnCode& code, int& error) {
    TVlnVariant v;
    int highest = 0;
    int32_t position = 1;
    solver->ExecutionEnabled = 1;
    error = solver->Evaluate(0, code, highest, v, 3, position);
    return v;
  }

  // Comes first because the two pointers below are initialised from it; they point at what the
  // language session provides.
  LanguageSession language{false};
  TVlnLocalSession* session = language.session;
  TVlnCoreSolver* solver = language.solver;
  int customers = 0, orders = 0;
};

TEST_F(SolverTablesTest, FieldsAndNulls) {
  ASSERT_EQ(Accessor(customers).First(), 0);
  int error = 0;
  TVlnVariant name = Run(Field(customers, 2), error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(name.Str, u"Meier");
  ASSERT_EQ(Accessor(customers).Next(), 0);
  // Huber's amount is null in the record. Without the strict flag it reads as a plain integer 0,
  // with the flag set below it stays null.
  TVlnVariant amount = Run(Field(customers, 3), error);
  EXPECT_EQ(amount.VType, ValueType::Integer);
  EXPECT_FALSE(VlnVarIsNull(amount));
  EXPECT_EQ(amount.Num, 0);
  solver->ExchangeOption(1);
  amount = Run(Field(customers, 3), error);
  EXPECT_TRUE(VlnVarIsNull(amount));
  // The flag belongs to the solver and not to a single evaluation, so it is put back for what
  // follows.
  solver->ExchangeOption(0);
  // No table with the number 77 was opened, which gives error 58.
  Run(Field(77, 1), error);
  EXPECT_EQ(error, 58);
}

TEST_F(SolverTablesTest, LinkPathsAndMissingRecords) {
  TVlnFieldPath path;
  path.Hops = 1;
  // The hop goes through column 2 of the order, the customer's number, and ends at the name in the
  // customers table.
  path.Elements[0] = TVlnFieldRef{static_cast<uint8_t>(orders), 2};
  path.Elements[1] = TVlnFieldRef{static_cast<uint8_t>(customers), 2};
  TVlnCode code;
  ASSERT_EQ(VlnEmitFieldPath(code, path), 0);
  ASSERT_EQ(Accessor(orders).First(), 0);
  // Puts the customers accessor on Meier although the link leads to Huber, so the check below can
  // tell whether evaluating the path moved it for good.
  ASSERT_EQ(Accessor(customers).First(), 0);
  int error = 0;
  TVlnVariant v = Run(code, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(v.Str, u"Huber");
  TVlnVariant own = Run(Field(customers, 2), error);
  EXPECT_EQ(own.Str, u"Meier") << "the end table's accessor is back where it was";
  // The second order refers to customer 99. A missing record is no error: its field reads as an
  // empty string, or as null under the strict flag.
  ASSERT_EQ(Accessor(orders).Next(), 0);
  v = Run(code, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(v.Str, u"");
  solver->ExchangeOption(1);
  v = Run(code, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(VlnVarIsNull(v));
  solver->ExchangeOption(0);
}

TEST_F(SolverTablesTest, ConditionsOfKindZeroOverRecords) {
  // Name like "Mei*" and (Betrag > 5 or Betrag = null-unknown).
  TVlnCode code = Field(customers, 2);
  VlnEmitByte(code, CodeByte::Like);
  VlnEmitStringConstant(code, u"Mei*");
  VlnEmitByte(code, CodeByte::Comma);
  code += Field(customers, 3);
  VlnEmitByte(code, CodeByte::Greater);
  VlnEmitIntegerConstant(code, 5);
  // The text given here plays no part in the result, since SetCode replaces its code with the
  // bytes built above.
  auto condition = VlnCreateCondition(session->Services(), u"@-", 0);
  ASSERT_NE(condition, nullptr);
  auto* tpl = dynamic_cast<TVlnTplCondition*>(condition.get());
  ASSERT_NE(tpl, nullptr);
  tpl->SetCode(code);
  // Test takes neither a table nor a record, so the current table is set beforehand and the
  // accessor's position decides which record is tested.
  session->DbContext()->SetCurrentTable(customers);
  std::vector<std::u16string> selected;
  TVlnAccessor& a = Accessor(customers);
  for (int16_t s = a.First(); s == 0; s = a.Next())
    if (condition->Test()) {
      int error = 0;
      selected.push_back(Run(Field(customers, 2), error).Str);
    }
  EXPECT_EQ(selected, (std::vector<std::u16string>{u"Meier", u"Meister"}));
  // The condition holds three bytes more than it was given, so its code must not be compared with
  // the original directly; the clone has to carry them as well.
  EXPECT_EQ(tpl->Code().size(), code.size() + 3) << "the skip marker stays with the condition";
  auto clone = condition->Clone();
  EXPECT_EQ(dynamic_cast<TVlnTplCondition*>(clone.get())->Code(), tpl->Code());
  // Huber's null amount compares unknown: not selected under the strict flag
  // that table-level code runs with.
  a.First();
  a.Next();
  EXPECT_FALSE(condition->Test());
  EXPECT_EQ(solver->Strict(), 0) << "the flag is back";
  // not (Betrag > 5): Huber's null amount is unknown under not as well, so
  // no record is selected.
  TVlnCode negated;
  VlnEmitByte(negated, CodeByte::Not);
  negated += Field(customers, 3);
  VlnEmitByte(negated, CodeByte::Greater);
  VlnEmitIntegerConstant(negated, 5);
  tpl->SetCode(negated);
  int count = 0;
  // Meier with 10 and Meister with 30 fail the negated comparison. If Huber's null counted as 0,
  // then 0 > 5 would be false, its negation true, and the count 1 instead of 0.
  for (int16_t s = a.First(); s == 0; s = a.Next()) count += condition->Test() ? 1 : 0;
  EXPECT_EQ(count, 0);
}

TEST_F(SolverTablesTest, TableLevelCodeRefusesOutsideEffects) {
  auto calculation = VlnCreateCalculation(session->Services(), u"@-", 0);
  auto* tpl = dynamic_cast<TVlnTplCalculation*>(calculation.get());
  ASSERT_NE(tpl, nullptr);
  TVlnCode code;
  VlnEmitFunction(code, 201, 4);  // DelFile
  VlnEmitByte(code, '(');
  VlnEmitStringConstant(code, u"Kunden.dat");
  VlnEmitByte(code, ')');
  tpl->SetCode(code);
  TVlnVariant v;
  try {
    // The refusal arrives as an exception and not as a status, with the function's name as its
    // description. FAIL on the next line is reached only if the call went through.
    tpl->Evaluate(session->DbContext(), v);
    FAIL() << "no refusal";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 45);
    EXPECT_EQ(e.Description(), u"DelFile");
  }
  // The flag must be cleared on the way out through the exception too; left set, it would carry
  // over to later evaluations of the same solver.
  EXPECT_FALSE(solver->TableLevel);
  EXPECT_TRUE(std::filesystem::exists(session->TablePath("Kunden")));
  // A calculation over a field runs.
  code = Field(customers, 3);
  VlnEmitByte(code, '*');
  VlnEmitIntegerConstant(code, 2);
  tpl->SetCode(code);
  // Moves to Meier, whose amount of 10 gives the 20 expected below.
  Accessor(customers).First();
  tpl->Evaluate(session->DbContext(), v);
  EXPECT_EQ(v.Num, 20);
}

// A calculation keeps the decoded form of its code from one row to the
// next: every row's fields are read anew, and new code (given, or compiled
// again after a reset) is never evaluated through the old code's form.
TEST_F(SolverTablesTest, CalculationOverEveryRowAndWithNewCode) {
  auto calculation = VlnCreateCalculation(session->Services(), u"@Name + Str(Betrag * 2)", 0);
  session->DbContext()->SetCurrentTable(static_cast<int16_t>(customers));
  // Compiles the text for the customers table, so the field names in it can be resolved before the
  // first row is calculated.
  calculation->Prepare(static_cast<int16_t>(customers));
  auto* tpl = dynamic_cast<TVlnTplCalculation*>(calculation.get());
  ASSERT_NE(tpl, nullptr);
  TVlnAccessor& a = Accessor(customers);
  std::u16string texts;
  TVlnVariant v;
  // The second pass starts again at the first row with the decoded form already in place; a value
  // kept from an earlier row would show up in the joined texts.
  for (int pass = 0; pass < 2; ++pass)
    for (int16_t s = a.First(); s == 0; s = a.Next()) {
      calculation->Calculate(static_cast<int16_t>(customers), a.GetRecordBuffer(), v);
      texts += v.Str + u";";
    }
  // Table-level code is strict: Huber's null amount stays null, no digits.
  EXPECT_EQ(texts, u"Meier20;Huber;Meister60;Meier20;Huber;Meister60;");
  TVlnCode code = Field(customers, 3);
  VlnEmitByte(code, '+');
  VlnEmitIntegerConstant(code, 1);
  // Replaces the code after the old one has been evaluated. The first row must now give 10 + 1 =
  // 11 as an integer and no longer a text.
  tpl->SetCode(code);
  ASSERT_EQ(a.First(), 0);
  calculation->Calculate(static_cast<int16_t>(customers), a.GetRecordBuffer(), v);
  EXPECT_EQ(v.VType, ValueType::Integer);
  EXPECT_EQ(v.Num, 11);
  // Reset comes before the new text and Prepare after it, so that the calculation compiles the new
  // text instead of going on with the code set above.
  calculation->Reset();
  calculation->Text = u"Name";
  calculation->Prepare(static_cast<int16_t>(customers));
  calculation->Calculate(static_cast<int16_t>(customers), a.GetRecordBuffer(), v);
  EXPECT_EQ(v.Str, u"Meier");
}

// The analysis of a condition over the column of the current index sets
// the accessor's key range: the records visited are only those in range.
TEST_F(SolverTablesTest, IndexRangesFromConditions) {
  TVlnRelation* relation = session->GetRelation(customers);
  TVlnKeyDescriptor byName;
  // The index has one key part, column 2 with its 20 characters, the same column that the analysed
  // conditions compare.
  byName.SetEntry(0, 2, 20, kTypeString);
  const int index = relation->FindOrCreateIndex(byName, true, true);
  ASSERT_GT(index, 0);
  // Added after the index was made, so the table has five records, and in key order they run
  // Albers, Huber, Meier, Meister, Zander.
  Append(customers, {u"", u"Albers", u"1"});
  Append(customers, {u"", u"Zander", u"2"});
  TVlnAccessor& a = Accessor(customers);
  session->DbContext()->SetCurrentTable(customers);
  // Walks the current order and collects the names without testing any condition, so the list
  // shows the effect of the key range alone.
  auto visited = [&]() {
    std::vector<std::u16string> names;
    int error = 0;
    for (int16_t s = a.FirstInOrder(); s == 0; s = a.NextInOrder()) names.push_back(Run(Field(customers, 2), error).Str);
    return names;
  };
  // Analyses one comparison on the name and returns the score of the range found. The range and
  // the score of the call before are cleared first, otherwise they would mix with the new ones.
  auto analyse = [&](uint8_t op, const std::u16string& value, bool withOr) {
    a.SetOrder(kOrderIndex, index);
    a.ClearRange();
    TVlnCode code = Field(customers, 2);
    VlnEmitByte(code, op);
    VlnEmitStringConstant(code, value);
    // The second branch can be met by any name: Albers has the amount 1 and lies outside a range
    // for Meier. Narrowing the index by the name would lose that record.
    if (withOr) {
      VlnEmitByte(code, CodeByte::Or);
      code += Field(customers, 3);
      VlnEmitByte(code, CodeByte::Equal);
      VlnEmitIntegerConstant(code, 1);
    }
    solver->ResetRangeScore();
    solver->SetIndexAnalysis(true);
    uint16_t positions = 0;
    int error = 0;
    solver->EvaluateCondition(0, code, positions, error, 0);
    // The analysis is on only for this one evaluation; visited then evaluates its fields in the
    // normal way.
    solver->SetIndexAnalysis(false);
    EXPECT_EQ(error, 0);
    return solver->GetRangeScore();
  };
  EXPECT_EQ(visited().size(), 5u);
  // The score grows with how closely the condition pins the key: 4 for an exact value, 3 for a
  // common beginning, 1 for a range open at one end and 0 for no range.
  EXPECT_EQ(analyse(CodeByte::Equal, u"Meier", false), 4);
  EXPECT_EQ(visited(), (std::vector<std::u16string>{u"Meier"}));
  // With this option a star at the end of the constant stands for any ending, so equality with
  // "Me*" covers a range of keys. It is switched off again before the plain comparisons.
  session->Services()->SetCompareOptions(kCompareTrailingWildcard);
  EXPECT_EQ(analyse(CodeByte::Equal, u"Me*", false), 3);
  EXPECT_EQ(visited(), (std::vector<std::u16string>{u"Meier", u"Meister"}));
  session->Services()->SetCompareOptions(0);
  // Meier and Meister sort after the bare "M" and belong to the range.
  EXPECT_EQ(analyse(CodeByte::Greater, u"M", false), 1);
  EXPECT_EQ(visited(), (std::vector<std::u16string>{u"Meier", u"Meister", u"Zander"}));
  session->Services()->SetCompareOptions(kCompareTrailingWildcard);
  // Here every name that begins with M counts as equal to the constant, so the range starts behind
  // all of them and leaves only Zander.
  EXPECT_EQ(analyse(CodeByte::Greater, u"M*", false), 1);
  EXPECT_EQ(visited(), (std::vector<std::u16string>{u"Zander"}));
  session->Services()->SetCompareOptions(0);
  // Like treats the star as a wildcard by itself, without the compare option.
  EXPECT_EQ(analyse(CodeByte::Like, u"Hu*", false), 3);
  EXPECT_EQ(visited(), (std::vector<std::u16string>{u"Huber"}));
  // An or at the top level leaves the whole index.
  EXPECT_EQ(analyse(CodeByte::Equal, u"Meier", true), 0);
  EXPECT_EQ(visited().size(), 5u);
}

// A variable defined over a table makes an expression depend on data: a
// check passes (the marker is no error) and the evaluation outside mode 3
// reports the marker.
TEST_F(SolverTablesTest, DefinedVariablesOverTablesDependOnData) {
  auto& store = VlnVariablesOf(*session->Services());
  TVlnTableSet tables;
  VlnSetInclude(tables, customers);
  // The variable is given its set of tables at creation, and its code, the amount plus 1, follows
  // separately.
  const int d = store.AddDefVariable("Summe", tables);
  TVlnCode definition = Field(customers, 3);
  VlnEmitByte(definition, '+');
  VlnEmitIntegerConstant(definition, 1);
  store.SetDefinition(d, definition);
  TVlnCode code;
  VlnEmitTaggedWord(code, CodeByte::Variable, static_cast<uint16_t>(d));
  Accessor(customers).First();
  EXPECT_EQ(solver->Check(0, code), 0);
  TVlnVariant v;
  int highest = 0;
  int32_t position = 1;
  // Mode 2 does not read the record but answers with the marker -1, and highest reports that a
  // table is involved. The same code in mode 3 gives 10 + 1 = 11 for Meier.
  EXPECT_EQ(solver->Evaluate(0, code, highest, v, 2, position), -1);
  EXPECT_GT(highest, 0);
  int error = 0;
  v = Run(code, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(v.Num, 11);
  // A record form outside mode 3 is 0 and depends on data too.
  TVlnCode sel;
  TVlnCode inner = Field(customers, 3);
  VlnEmitByte(inner, CodeByte::Greater);
  VlnEmitIntegerConstant(inner, 5);
  ASSERT_EQ(VlnEmitRecordSetForm(sel, CodeByte::Sel, tables, inner, false), 0);
  // Evaluate takes the position by reference and may have moved it, so it is set back to the start
  // of the code before the next call.
  position = 1;
  EXPECT_EQ(solver->Evaluate(0, sel, highest, v, 2, position), -1);
  EXPECT_EQ(v.Num, 0);
  v = Run(sel, error);
  EXPECT_EQ(error, 0);
  // Now the records are read: the amounts of Meier and Meister are above 5, and the form that was
  // 0 in mode 2 gives 1.
  EXPECT_EQ(v.Num, 1);
}

}  // namespace
