// The language's record functions over linked tables, walking query plans:
// LoopRecs, Exists, CountRecs and SumRecs evaluated on a customer's record
// over its orders are compared with values computed plainly from the same
// rows; the caller's positions stay, Exists stops at its first hit, and
// errors inside the loop come back as the expression's error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

struct Order {
  int32_t customer;
  int32_t amount;
};

const std::vector<Order> kOrders = {{1, 120}, {2, 80}, {1, 600}, {3, 50}, {1, 40}, {3, 700}, {2, 300}, {1, 90}};
constexpr int kCustomers = 4;  // customer 4 has no orders

class PlanRecordWalkTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    customers = MakeTable("Kunde", {{"Id", kTypeLongInt}, {"Name", kTypeString, 20}});
    orders = MakeTable("Auftrag", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt},
                                   {"Notiz", kTypeString, 10}});
    for (int c = 1; c <= kCustomers; ++c)
      ASSERT_EQ(Append(customers, {SqlInt(c), SqlText(u"K" + std::u16string(1, char16_t(u'0' + c)))}), 0);
    int nr = 1;
    for (const Order& o : kOrders) ASSERT_EQ(Append(orders, {SqlInt(nr++), SqlInt(o.customer), SqlInt(o.amount)}), 0);
    auto* table = dynamic_cast<TVlnTable*>(&Relation(orders));
    ASSERT_GE(table->CreateIndex("NachKunde", u"Kunde", {}, 0, false), 0);
    ASSERT_EQ(session->LinkModel()->AddLink(u"$Auftrag[Kunde]=$Kunde[Id]", false), 0);
    solver = dynamic_cast<TVlnCoreSolver*>(session->Services()->Solver());
    ASSERT_NE(solver, nullptr);
  }
  static TVlnVariant SqlInt(int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  }
  static TVlnVariant SqlText(const std::u16string& s) {
    TVlnVariant v;
    VlnVarSetString(v, s, false);
    return v;
  }
  // The value on the customer's record; error set when the solver fails.
  TVlnVariant Run(int32_t customer, const std::u16string& text, int& error) {
    EXPECT_EQ(Accessor(customers).GoToRecord(customer), 0);
    session->DbContext()->SetCurrentTable(customers);
    TVlnCode code;
    TVlnTableSet used;
    const int status = session->Services()->Coder()->CompileText(0, customers, text, code, used);
    EXPECT_EQ(status, 0) << std::string(text.begin(), text.end());
    solver->ExecutionEnabled = 1;
    TVlnVariant value;
    int highest = 0;
    int32_t position = 1;
    error = solver->Evaluate(0, code, highest, value, 3, position);
    return value;
  }
  template <typename F>
  static std::vector<Order> OrdersOf(int32_t customer, F accepts) {
    std::vector<Order> out;
    for (const Order& o : kOrders)
      if (o.customer == customer && accepts(o)) out.push_back(o);
    return out;
  }

  int customers = 0, orders = 0;
  TVlnCoreSolver* solver = nullptr;
};

TEST_F(PlanRecordWalkTest, RecordFunctionsOverLinkedOrdersMatchAPlainCount) {
  for (int32_t c = 1; c <= kCustomers; ++c) {
    SCOPED_TRACE(c);
    const auto big = OrdersOf(c, [](const Order& o) { return o.amount > 100; });
    const auto all = OrdersOf(c, [](const Order&) { return true; });
    double total = 0;
    for (const Order& o : all) total += o.amount;
    int error = 0;
    TVlnVariant v = Run(c, u"CountRecs(Auftrag.Betrag > 100)", error);
    ASSERT_EQ(error, 0) << std::string(solver->ErrorText.begin(), solver->ErrorText.end());
    EXPECT_EQ(v.VType, ValueType::Integer);
    EXPECT_EQ(v.Num, static_cast<int64_t>(big.size()));
    v = Run(c, u"Exists(Auftrag.Betrag > 100)", error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(v.Num, big.empty() ? 0 : 1);
    v = Run(c, u"LoopRecs(Auftrag.Betrag > 100)", error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(v.VType, ValueType::Float);
    EXPECT_DOUBLE_EQ(VlnVarAsFloat(v), big.empty() ? 0.0 : 1.0);
    v = Run(c, u"SumRecs(Auftrag.Betrag)", error);
    EXPECT_EQ(error, 0);
    EXPECT_DOUBLE_EQ(VlnVarAsFloat(v), total);
    // The caller's positions stay where they were.
    EXPECT_EQ(Accessor(customers).CurrentRecord(), c);
  }
}

TEST_F(PlanRecordWalkTest, ExistsStopsAtTheFirstHit) {
  // Customer 1's orders in the plan's order: 120, 600, 40, 90.
  int error = 0;
  solver->RecordsVisited = 0;
  TVlnVariant v = Run(1, u"Exists(Auftrag.Betrag > 100)", error);
  EXPECT_EQ(v.Num, 1);
  EXPECT_EQ(solver->RecordsVisited, 1);
  solver->RecordsVisited = 0;
  v = Run(1, u"CountRecs(Auftrag.Betrag > 100)", error);
  EXPECT_EQ(solver->RecordsVisited, 4);
  EXPECT_FALSE(solver->RecordLoop) << "the flag is given back";
}

TEST_F(PlanRecordWalkTest, ErrorsInsideTheLoopAreTheExpressionsErrors) {
  int error = 0;
  Run(1, u"SumRecs(Auftrag.Notiz)", error);
  EXPECT_EQ(error, 44);
  EXPECT_EQ(solver->ErrorText, u"String->Real");
  Run(1, u"CountRecs(Auftrag.Betrag div (Auftrag.Nr - Auftrag.Nr) > 1)", error);
  EXPECT_GT(error, 0);
  // The loop after an error leaves no lock behind: the orders take a write lock.
  EXPECT_GE(Relation(orders).TryWriteLock(), 0);
  Relation(orders).ReleaseWriteLock();
  EXPECT_EQ(Accessor(customers).CurrentRecord(), 1);
}

}  // namespace
