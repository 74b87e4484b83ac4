// Detail loops of template lines walk the linked records through the query
// plans the SQL layer registers: a customer's line prints the orders linked
// to it, one per line or joined by ", ", sorted with "G", restricted by a
// selection; the caller's record stays where it was.  The transcripts are
// the drawing hooks' calls, written by hand (characters 30 x 50).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSolver.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "language/code/VlnExpressionCode.h"
#include "language/interpreter/VlnTemplateSolver.h"
#include "language/print/testsupport/RecordingPrintHooks.h"

namespace {

// Builds three customers and their linked orders, then hand-assembles template bytes from compiled
// expressions (Code) and the framing of Detail and Selection. The template line draws through the
// print hooks, whose log the test compares call by call.
class DetailLinesTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    customers = MakeTable("Kunde", {{"Id", kTypeLongInt}, {"Name", kTypeString, 20}});
    orders = MakeTable("Auftrag", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
    // Ids follow the append order, so the customer number used in a case also serves as the record
    // number for GoToRecord. The name takes a single digit, which holds up to nine customers.
    for (int c = 1; c <= 3; ++c)
      ASSERT_EQ(Append(customers, {Int(c), Text(u"K" + std::u16string(1, char16_t(u'0' + c)))}), 0);
    // Customer 1's orders in the plan's order: 120, 600, 40, 90; customer
    // 3 has none.
    const std::vector<std::pair<int, int>> rows = {{1, 120}, {2, 80}, {1, 600}, {1, 40}, {1, 90}};
    int nr = 1;
    for (const auto& [customer, amount] : rows) ASSERT_EQ(Append(orders, {Int(nr++), Int(customer), Int(amount)}), 0);
    auto* table = dynamic_cast<TVlnTable*>(&Relation(orders));
    // The link joins on the orders' Kunde column, so the index on it has to exist before a plan
    // goes from a customer to its orders.
    ASSERT_GE(table->CreateIndex("NachKunde", u"Kunde", {}, 0, false), 0);
    ASSERT_EQ(session->LinkModel()->AddLink(u"$Auftrag[Kunde]=$Kunde[Id]", false), 0);
    session->DbContext()->SetCurrentTable(customers);
    session->Services()->Solver()->ExecutionEnabled = 1;
    ASSERT_EQ(out.OpenOutput(0, {}), 0);
    out.EnterOutput();
    out.ReadSheetSize();
    out.SetupPage(0);
    out.SetPageOpen(true);
    language = std::make_unique<TVlnSolverTemplateLanguage>(*session->Services(), 0, [] {});
    line = std::make_unique<TVlnTemplateLine>(out, *language);
  }
  void TearDown() override {
    out.CloseOutput();
    // The line holds references to the output and the language, and the language to the session's
    // services; they go in that order, before the base class tears down.
    line.reset();
    language.reset();
    SqlDatabaseTest::TearDown();
  }
  static TVlnVariant Int(int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  }
  static TVlnVariant Text(const std::u16string& s) {
    TVlnVariant v;
    VlnVarSetString(v, s, false);
    return v;
  }
  // Compiled against the customers, so a bare Name means their column while an order's column
  // needs its table prefix.
  TVlnCode Code(const std::u16string& text) {
    TVlnCode code;
    TVlnTableSet used;
    EXPECT_EQ(session->Services()->Coder()->CompileText(0, customers, text, code, used), 0);
    return code;
  }
  // The set goes into the template as raw bytes; building the string from a range keeps the zero
  // bytes among them.
  std::string Tables() const {
    TVlnTableSet set;
    VlnSetInclude(set, orders);
    return std::string(set.bits.begin(), set.bits.end());
  }
  // A detail loop over the orders: the sub-template, then an optional "G".
  std::string Detail(const std::string& sub, const std::string& after = {}) const {
    // The length is a single byte and counts everything in the sub-template, a leading selection
    // included, so it must stay below 256. What follows, such as "G", lies outside that count.
    return std::string(1, static_cast<char>(CodeByte::Sub)) + Tables() + static_cast<char>(sub.size()) + sub + after;
  }
  // The condition is stored as source text, not compiled code: "Auftrag.Betrag > 100" gets the
  // length byte 20.
  std::string Selection(const std::string& condition) const {
    return std::string(1, static_cast<char>(CodeByte::Sel)) + Tables() + static_cast<char>(condition.size()) +
           condition;
  }

  RecordingPrintHooksScope hooks;
  int customers = 0, orders = 0;
  // Declared before the output, which is constructed from it; members initialize in declaration
  // order.
  TVlnFontTable fonts;
  TVlnPrintText out{fonts};
  std::unique_ptr<TVlnSolverTemplateLanguage> language;
  std::unique_ptr<TVlnTemplateLine> line;
};

using Log = std::vector<std::string>;

TEST_F(DetailLinesTest, AnOrderPerLineJoinedSortedAndSelected) {
  const TVlnCode name = Code(u"Name");
  const TVlnCode amount = Code(u"Auftrag.Betrag");
  TVlnCode sorted;
  VlnEmitIntegerConstant(sorted, 1);
  // With characters 30 wide and 50 high, "K1" ends at x = 60, where the details start, and each
  // further line lies 50 lower. "G" compares texts, not amounts, so 120, 600, 40, 90 becomes 120,
  // 40, 600, 90.
  struct Case {
    const char* name;
    int32_t customer;
    std::string bytes;
    Log expected;
  } cases[] = {
      {"one order per line, indented under the header",
       1,
       name + Detail("/" + amount),
       {"text 0,0 K1", "text 60,0 120", "text 60,50 600", "text 60,100 40", "text 60,150 90"}},
      {"joined by a comma", 1, name + Detail("," + amount), {"text 0,0 K1", "text 60,0 120, 600, 40, 90"}},
      {"G sorts the texts",
       1,
       name + Detail("," + amount, "G" + sorted),
       {"text 0,0 K1", "text 60,0 120, 40, 600, 90"}},
      {"a selection",
       1,
       name + Detail(Selection("Auftrag.Betrag > 100") + "," + amount),
       {"text 0,0 K1", "text 60,0 120, 600"}},
      {"another customer's orders", 2, name + Detail("/" + amount), {"text 0,0 K2", "text 60,0 80"}},
      {"a customer without orders", 3, name + Detail("/" + amount), {"text 0,0 K3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Accessor(customers).GoToRecord(c.customer), 0);
    // All cases draw on the same open page, so position and log start afresh for the expected
    // coordinates to hold.
    out.GotoLine(0);
    out.SetX(0);
    hooks.Drawn().clear();
    EXPECT_EQ(line->PrintTemplateLine(c.bytes), 0) << line->StatusPosition();
    EXPECT_EQ(hooks.Drawn(), c.expected);
    EXPECT_EQ(Accessor(customers).CurrentRecord(), c.customer) << "the caller's record stays";
  }
}

}  // namespace
