// A report whose primary table is the child side of its link (the orders,
// each naming its customer's number) over customers without an index on
// that number: every order is paired with its own customer only, in the
// orders' record order and in an index order alike, as it is when the
// customers have the index.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/session/VlnSolver.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "language/compiler/VlnCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"

namespace {

class ChildPrimaryWalkTest : public SqlDatabaseTest {
 protected:
  TVlnVariant Int(int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  }
  // The report's data lines, "customer:amount" per row.
  std::vector<std::u16string> RunReport(const std::string& order) {
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*session->Services());
    store.ClearScope();
    store.AddScopeUnit(0);
    TRecordingPrintOut printOut(static_cast<uint16_t>(number), &store);
    TVlnCompiler compiler(*session->Services(), printOut);
    EXPECT_EQ(compiler.CompileText(".report\n.prolog\n.primtableis Auftrag\n"
                                   ".relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n" +
                                       order + ".data\n$(Kunde.Nr):$(Auftrag.Betrag)\n",
                                   true, "test.txt"),
              0)
        << hvWideToAnsi(session->Services()->GetErrorTextW());
    TVlnRecordingOutput output;
    TVlnInterpreter report(*session->Services(), &output);
    EXPECT_EQ(report.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
        << hvWideToAnsi(report.LastErrorArgument());
    std::vector<std::u16string> lines = output.Lines;
    lines.erase(std::remove(lines.begin(), lines.end(), u""), lines.end());
    return lines;
  }
};

TEST_F(ChildPrimaryWalkTest, EachOrderMeetsOnlyItsOwnCustomerInEveryOrder) {
  const int customers = MakeTable("Kunde", {{"Id", kTypeRecordId, 0, 0}, {"Nr", kTypeLongInt}});
  const int orders = MakeTable("Auftrag", {{"Id", kTypeRecordId, 0, 0}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
  for (int64_t n : {10, 20, 30}) ASSERT_EQ(Append(customers, {TVlnVariant{}, Int(n)}), 0);
  // (customer, amount) in record order; customer 40 does not exist, so the
  // inner join drops that order.
  const std::vector<std::pair<int64_t, int64_t>> rows = {{10, 5}, {20, 7}, {40, 9}, {10, 1}, {20, 2}, {10, 3}};
  for (const auto& [customer, amount] : rows) ASSERT_EQ(Append(orders, {TVlnVariant{}, Int(customer), Int(amount)}), 0);
  auto expected = [&](bool byAmount) {
    std::vector<std::pair<int64_t, int64_t>> kept;
    for (const auto& row : rows)
      if (row.first != 40) kept.push_back(row);
    if (byAmount)
      std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::u16string> lines;
    for (const auto& [customer, amount] : kept)
      lines.push_back(hvAnsiToWide(std::to_string(customer) + ":" + std::to_string(amount)));
    return lines;
  };
  TVlnKeyDescriptor byAmount{};
  ASSERT_EQ(session->Services()->Coder()->IndexKeyDescriptorChecked(u"Betrag", orders, byAmount), 0);
  const int amountIndex = Relation(orders).FindOrCreateIndex(byAmount, true, true);
  ASSERT_GE(amountIndex, 0);
  session->DbContext()->SetCurrentTable(orders);
  session->Services()->Solver()->ExecutionEnabled = 1;

  struct Case {
    const char* name;
    bool indexOrder;
    const char* statements;
  };
  const std::vector<Case> cases = {
      {"record order", false, ""},
      {"record order asked for", false, ".setaccess Nummer\n"},
      {"index order", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.indexOrder)
      Accessor(orders).SetOrder(kOrderIndex, static_cast<int16_t>(amountIndex));
    else
      Accessor(orders).SetOrder(kOrderRecord, 0);
    EXPECT_EQ(RunReport(c.statements), expected(c.indexOrder));
  }
  // The index the link needed stays with the customers: the next report
  // finds the link as it is.
  TVlnShortKeyDescriptor numberKey{};
  TVlnFieldSpec numberColumn;
  ASSERT_TRUE(Relation(customers).GetColumnInfo(2, numberColumn));
  numberKey.SetEntry(0, 2, numberColumn.Size(), static_cast<uint8_t>(numberColumn.ColumnType()));
  EXPECT_GE(Relation(customers).FindIndexByDescriptor(numberKey, false, false), 0);
  Accessor(orders).SetOrder(kOrderIndex, static_cast<int16_t>(amountIndex));
  EXPECT_EQ(RunReport(""), expected(true));
  EXPECT_EQ(session->LinkModel()->GetParentTable(customers), orders);
}

}  // namespace
