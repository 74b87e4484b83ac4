// A program's record section over two tables linked by its "relation"
// statement walks the rows of the query plan: every order with its customer, the condition checked per row,
// and the sum computed by the program equal to the one computed here from
// the same rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/session/VlnSolver.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "language/compiler/VlnCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"

namespace {

class SectionRowsTest : public SqlDatabaseTest {
 protected:
  TVlnVariant Int(int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  }
  int64_t Integer(const std::u16string& name) {
    TVlnCode code;
    TVlnTableSet used{};
    EXPECT_EQ(session->Services()->Coder()->CompileText(0, 0, name, code, used), 0);
    TVlnVariant value;
    EXPECT_LE(session->Services()->Solver()->Execute(0, code, value), 0);
    return value.Num;
  }
};

TEST_F(SectionRowsTest, ASectionOverLinkedTablesWalksTheJoinedRows) {
  const int customers = MakeTable("Kunde", {{"Id", kTypeRecordId, 0, 0}, {"Nr", kTypeLongInt}});
  const int orders = MakeTable("Auftrag", {{"Id", kTypeRecordId, 0, 0}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
  const std::vector<int64_t> numbers = {10, 20, 30};
  for (int64_t n : numbers) ASSERT_EQ(Append(customers, {TVlnVariant{}, Int(n)}), 0);
  // (customer number, amount); customer 30 has no order, order 40 no
  // customer (the inner join drops it).
  const std::vector<std::pair<int64_t, int64_t>> rows = {{10, 5}, {20, 7}, {10, 1}, {20, 0}, {10, 3}, {40, 9}};
  for (const auto& [customer, amount] : rows) ASSERT_EQ(Append(orders, {TVlnVariant{}, Int(customer), Int(amount)}), 0);
  TVlnShortKeyDescriptor keys{};
  TVlnFieldSpec spec;
  ASSERT_TRUE(Relation(orders).GetColumnInfo(2, spec));
  keys.SetEntry(0, 2, spec.Size(), static_cast<uint8_t>(spec.ColumnType()));
  ASSERT_GE(Relation(orders).FindIndexByDescriptor(keys, true, true), 0);

  VlnVariables::TVlnVariables& store = VlnVariablesOf(*session->Services());
  store.ClearScope();
  store.AddScopeUnit(0);
  TRecordingPrintOut printOut(static_cast<uint16_t>(number), &store);
  TVlnCompiler compiler(*session->Services(), printOut);
  compiler.SetModuleMode(true);
  ASSERT_EQ(compiler.CompileText("dim total, n: Integer\ntotal := 0; n := 0\nprimtableis Kunde\n"
                                 "relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n"
                                 "sub Auftrag.Betrag > 0\n  total := total + Kunde.Nr * Auftrag.Betrag\n"
                                 "  n := n + 1\nendsub\n",
                                 true, "test.mod"),
            0)
      << hvWideToAnsi(session->Services()->GetErrorTextW());
  session->DbContext()->SetCurrentTable(customers);
  session->Services()->Solver()->ExecutionEnabled = 1;
  TVlnInterpreter interpreter(*session->Services());
  ASSERT_EQ(interpreter.Run(compiler.Code().Code()), 0) << hvWideToAnsi(interpreter.LastErrorArgument());
  int64_t total = 0;
  int64_t count = 0;
  for (const auto& [customer, amount] : rows) {
    if (amount <= 0 || std::find(numbers.begin(), numbers.end(), customer) == numbers.end()) continue;
    total += customer * amount;
    ++count;
  }
  EXPECT_EQ(Integer(u"total"), total);
  EXPECT_EQ(Integer(u"n"), count);
  EXPECT_EQ(session->LinkModel()->GetParentTable(orders), customers);
  // The walk gave the tables their order and range back: every order is
  // there for the next walk of the orders alone.
  {
    TVlnAccessor& all = Accessor(orders);
    int count = 0;
    for (int16_t status = all.First(); status == 0; status = all.Next()) ++count;
    EXPECT_EQ(count, static_cast<int>(rows.size()));
  }
  // A sorted data part: the key comes from the primary table's record, and
  // every table of the row is back on its record when the line prints.
  // Customers ordered by their marks (20 before 10) walk in that order
  // unsorted; sorting puts them in key order.
  Accessor(customers).GetBookmarkList().Add(2);
  Accessor(customers).GetBookmarkList().Add(1);
  struct SortedCase {
    const char* name;
    const char* order;
    std::vector<std::u16string> lines;
  };
  const std::vector<SortedCase> sorted = {
      {"marks, unsorted", ".setaccess Markierung\n", {u"20:7", u"20:0", u"10:5", u"10:1", u"10:3"}},
      // Equal keys (the orders of one customer) keep the walk's order.
      {"marks, sorted by the number", ".setaccess Markierung\n.sortby Nr\n",
       {u"10:5", u"10:1", u"10:3", u"20:7", u"20:0"}},
      {"sorted by the number, descending", ".sortby -Nr\n", {u"20:7", u"20:0", u"10:5", u"10:1", u"10:3"}},
  };
  // "sortby" also orders the primary table by an index of its key.
  TVlnKeyDescriptor descriptor{};
  ASSERT_EQ(session->Services()->Coder()->IndexKeyDescriptorChecked(u"-Nr", customers, descriptor), 0);
  ASSERT_GE(Relation(customers).FindOrCreateIndex(descriptor, true, true), 0);
  for (const SortedCase& c : sorted) {
    SCOPED_TRACE(c.name);
    Accessor(customers).SetOrder(kOrderRecord, 0);
    compiler.Clear();
    ASSERT_EQ(compiler.CompileText(std::string(".report\n.prolog\n.primtableis Kunde\n"
                                               ".relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n") +
                                       c.order + ".data\n$(Kunde.Nr):$(Auftrag.Betrag)\n",
                                   true, "test.txt"),
              0)
        << hvWideToAnsi(session->Services()->GetErrorTextW());
    TVlnRecordingOutput output;
    TVlnInterpreter report(*session->Services(), &output);
    ASSERT_EQ(report.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
        << hvWideToAnsi(report.LastErrorArgument());
    std::vector<std::u16string> lines = output.Lines;
    // Only the data part prints text; the prologue leaves empty lines.
    lines.erase(std::remove(lines.begin(), lines.end(), u""), lines.end());
    EXPECT_EQ(lines, c.lines);
  }
  // The next report of the same compiler is not sorted by the last one's
  // key; from the orders as primary table the rows reach each order's
  // customer through the customers' index on their number.
  TVlnKeyDescriptor byNumber{};
  ASSERT_EQ(session->Services()->Coder()->IndexKeyDescriptorChecked(u"Nr", customers, byNumber), 0);
  ASSERT_GE(Relation(customers).FindOrCreateIndex(byNumber, true, true), 0);
  Accessor(orders).SetOrder(kOrderRecord, 0);  // the rows in the orders' record order
  compiler.Clear();
  ASSERT_EQ(compiler.CompileText(".report\n.prolog\n.primtableis Auftrag\n"
                                 ".relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n"
                                 ".data\n$(Kunde.Nr):$(Auftrag.Betrag)\n",
                                 true, "test.txt"),
            0)
      << hvWideToAnsi(session->Services()->GetErrorTextW());
  {
    TVlnRecordingOutput output;
    TVlnInterpreter report(*session->Services(), &output);
    ASSERT_EQ(report.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
        << hvWideToAnsi(report.LastErrorArgument());
    std::vector<std::u16string> lines = output.Lines;
    lines.erase(std::remove(lines.begin(), lines.end(), u""), lines.end());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"10:5", u"20:7", u"10:1", u"20:0", u"10:3"}));
  }
  // A subreport over several tables has no primary table to sort by.
  compiler.Clear();
  compiler.SetModuleMode(true);
  EXPECT_EQ(compiler.CompileText("relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n"
                                 "sub Auftrag.Betrag > 0\n  n := Kunde.Nr\nendsub -Betrag\n",
                                 true, "test.mod"),
            98);
  // Items that name nothing are refused while compiling, where the line is
  // applied.
  compiler.Clear();
  compiler.SetModuleMode(true);
  EXPECT_EQ(compiler.CompileText("relation Kunde, Nirgends\n", true, "test.mod"), 88);
  EXPECT_EQ(compiler.FirstError().Argument, u"Nirgends");
}

}  // namespace
