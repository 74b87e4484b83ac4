// A small application written in the language and run as the application
// runs it, over customers and their orders: a module that totals the orders
// per customer in a record section over the linked tables, keeps a running
// sum in an object of a class module, and uses recursion, arrays, string and
// date functions and nested error handlers; a database job printing one
// line per customer; and a report whose printed pages are compared with a
// golden transcript.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/session/VlnSolver.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"
#include "language/compiler/VlnCompiler.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/interpreter/testsupport/TranscriptPrintOut.h"
#include "language/store/VlnVariables.h"

namespace {

// Takes sources in the application language through compiling, loading and running against two
// small tables, then checks what the run left behind. Module results are read back as expressions
// evaluated in the same session, job output arrives through a render hook, and the report is
// compiled and interpreted directly with a transcript in place of a printer. This list collects
// the hook's lines; it is global because the hook is a plain function pointer, so the fixture
// empties it before each test.
std::vector<std::string> printed;

// The text is a zero-terminated run of 16-bit units, each narrowed to one char, which is enough
// for the ASCII output compared here. A null text is recorded as an empty line.
void RecordText(int32_t, int32_t, const uint16_t* text) {
  std::string line;
  for (; text != nullptr && *text != 0; ++text) line.push_back(static_cast<char>(*text));
  printed.push_back(line);
}

// Each test gets a fresh pair of tables, an index on the orders and the text hook; the helpers
// compile and run sources and read results back.
class ApplicationProgramTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    customers = MakeTable("Kunde", {{"Id", kTypeRecordId, 0, 0}, {"Nr", kTypeLongInt}, {"Name", kTypeString, 20}});
    orders = MakeTable("Auftrag", {{"Id", kTypeRecordId, 0, 0}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
    const std::vector<std::pair<int64_t, std::u16string>> people = {{10, u"Meier"}, {20, u"Schulz"}, {30, u"Huber"}};
    for (const auto& [nr, name] : people) ASSERT_EQ(Append(customers, {TVlnVariant{}, Int(nr), Text(name)}), 0);
    // Customer 30 has no order; order 40 has no customer.
    const std::vector<std::pair<int64_t, int64_t>> items = {{10, 5}, {20, 7}, {10, 1}, {20, 0}, {10, 3}, {40, 9}};
    // Amounts above 0 add up to 5 + 1 + 3 = 9 for customer 10 and to 7 for customer 20, whose
    // second order has the amount 0.
    for (const auto& [customer, amount] : items) ASSERT_EQ(Append(orders, {TVlnVariant{}, Int(customer), Int(amount)}), 0);
    TVlnKeyDescriptor byCustomer{};
    // The key is the order's customer number, the field the programs name on the order side of
    // their relation.
    ASSERT_EQ(session->Services()->Coder()->IndexKeyDescriptorChecked(u"Kunde", orders, byCustomer), 0);
    ASSERT_GE(Relation(orders).FindOrCreateIndex(byCustomer, true, true), 0);
    printed.clear();
    VlnSetRenderHooks(nullptr, nullptr, RecordText, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The hook outlives a test unless it is taken out here. The compiler is freed while the
    // session it was used with still exists, so the base TearDown comes last.
    VlnSetRenderHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    VlnFreeCompiler(number);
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
  // Compiles the project (first source first) into one program file,
  // loads and runs it: the run's status.
  int16_t CompileAndRun(const std::vector<std::pair<std::string, std::string>>& sources) {
    // All sources go into one folder under the names given, because the first one refers to the
    // others by name: "uses Konto" goes with Konto.mod.
    for (const auto& [name, text] : sources) WriteTestFile(dir.File(name), text);
    const std::string program = dir.File("program.PRG");
    const int16_t compiled = VlnCompileProject(number, dir.File(sources.front().first).c_str(), "", "",
                                               dir.Path().string().c_str(), program.c_str(), 1);
    // The first step that does not answer 0 ends the sequence and its status is returned, so 0
    // means that compiling, loading and running all succeeded.
    if (compiled != 0) return compiled;
    const int16_t loaded = VlnLoadProgram(number, program.c_str());
    return loaded != 0 ? loaded : VlnRunProgram(number, 0);
  }
  std::string LastError() {
    char text[256] = {};
    int16_t code = 0;
    // The buffers hold 256 zeroed bytes and 255 is passed as the limit, which leaves room for the
    // terminating zero. The code is negated for display below.
    VlnGetLastError(number, &code, text, 255);
    const int error = -code;
    int16_t line = 0, column = 0;
    char file[256] = {};
    VlnGetCompileError(number, &line, &column, file, 255);
    return std::to_string(error) + " " + text + " at " + file + ":" + std::to_string(line) + ":" + std::to_string(column);
  }
  // 0 when the condition holds after the run, 1 when not, minus the error.
  int16_t Holds(const std::string& condition) {
    // The condition is passed as a four-byte length, lowest byte first, followed by the characters
    // without a terminator. "summen[1] = 9" has 13 characters, so it becomes 13, 0, 0, 0 and the
    // text, 17 bytes in all.
    std::vector<uint8_t> counted(4 + condition.size());
    const auto length = static_cast<int32_t>(condition.size());
    for (int i = 0; i < 4; ++i) counted[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    std::copy(condition.begin(), condition.end(), counted.begin() + 4);
    return VlnEvaluateText(number, 0, nullptr, 0, counted.data());
  }
  // Compiles and executes in the session the program ran in, so the expression can name the
  // variables the run left. A failed step is reported with the expression but does not end the
  // test, as the function has to return a value.
  TVlnVariant Value(const std::u16string& expression) {
    TVlnCode code;
    TVlnTableSet used{};
    EXPECT_EQ(session->Services()->Coder()->CompileText(0, 0, expression, code, used), 0) << hvWideToAnsi(expression);
    TVlnVariant value;
    // A status of 0 or below passes; a positive one counts as a failure.
    EXPECT_LE(session->Services()->Solver()->Execute(0, code, value), 0) << hvWideToAnsi(expression);
    return value;
  }

  TempDir dir;
  int customers = 0;
  int orders = 0;
};

// With the amounts 5, 7, 1 and 3, Summe ends at 16 and Anzahl at 4, so Mittel gives 16 / 4 = 4.
const char* const kAccount =
    "class\n"
    "dim Summe, Anzahl: Integer\n"
    "procedure Hinzu(betrag: Integer): Integer\n"
    "  Summe := Summe + betrag\n"
    "  Anzahl := Anzahl + 1\n"
    "  return Summe\n"
    "endproc\n"
    "procedure Mittel: Real\n"
    "  return Summe / Anzahl\n"
    "endproc\n";

// The customer number divided by 10 picks the array element, so 10, 20 and 30 use elements 1, 2
// and 3 of summen. In the nested handlers the division by zero enters the inner one, which stores
// the error number and then reads summen[9]. That index lies outside the four elements and raises
// a second error, which the outer handler records.
const char* const kApplication =
    "uses Konto\n"
    "dim summen: Integer[4]\n"
    "dim k: Konto\n"
    "dim fak, innen, aussen, tage, imMonat, laenge, zeilen: Integer\n"
    "dim mittel: Real\n"
    "dim kurz, fehlertext: String\n"
    "procedure Fakultaet(n: Integer): Integer\n"
    "  if n <= 1\n"
    "    return 1\n"
    "  end\n"
    "  return n * Fakultaet(n - 1)\n"
    "endproc\n"
    "primtableis Kunde\n"
    "relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n"
    "k := CreateObject('Konto')\n"
    "sub Auftrag.Betrag > 0\n"
    "  summen[Kunde.Nr div 10] := summen[Kunde.Nr div 10] + Auftrag.Betrag\n"
    "  k.Hinzu(Auftrag.Betrag)\n"
    "endsub\n"
    "mittel := k.Mittel\n"
    "fak := Fakultaet(6)\n"
    "kurz := Upper(LeftStr('Meier', 3))\n"
    "laenge := Length('Schulz')\n"
    "tage := Day(MakeDate(2024, 2, 29))\n"
    "imMonat := Month(MakeDate(2024, 3, 1))\n"
    "try\n"
    "  try\n"
    "    fak := fak div 0\n"
    "  except\n"
    "    innen := Error.Number\n"
    "    aussen := summen[9]\n"
    "  end\n"
    "except\n"
    "  aussen := Error.Number\n"
    "  fehlertext := Error.Message\n"
    "end\n";

TEST_F(ApplicationProgramTest, TheModuleTotalsOrdersPerCustomer) {
  ASSERT_EQ(CompileAndRun({{"Anwendung.mod", kApplication}, {"Konto.mod", kAccount}}), 0) << LastError();
  // Totals per customer from the rows the section walks: orders with an
  // amount of customers that exist.
  EXPECT_EQ(Holds("summen[1] = 9"), 0) << "5 + 1 + 3";
  EXPECT_EQ(Holds("summen[2] = 7"), 0);
  EXPECT_EQ(Holds("summen[3] = 0"), 0) << "customer 30 has no orders";
  // This and the count below show which rows the section left out: the amount 0 would have made
  // Anzahl 5, and the order of the unknown customer 40 would have made Summe 25.
  EXPECT_EQ(Holds("k.Summe = 16"), 0);
  EXPECT_EQ(Holds("k.Anzahl = 4"), 0);
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(Value(u"mittel")), 4.0);
  EXPECT_EQ(Value(u"fak").Num, 720) << "the division failed before it assigned";
  EXPECT_EQ(Value(u"kurz").Str, u"MEI");
  EXPECT_EQ(Value(u"laenge").Num, 6);
  EXPECT_EQ(Value(u"tage").Num, 29);
  EXPECT_EQ(Value(u"imMonat").Num, 3);
  EXPECT_EQ(Value(u"innen").Num, 178) << "the inner handler took the division by zero";
  EXPECT_NE(Value(u"aussen").Num, 0) << "an error inside the inner handler reached the outer one";
  // Were the first error handed on to the outer handler instead of the second, 178 would show up
  // here.
  EXPECT_NE(Value(u"aussen").Num, 178);
  EXPECT_FALSE(Value(u"fehlertext").Str.empty());
}

// A database job prints its line for every customer.
TEST_F(ApplicationProgramTest, TheJobPrintsOneLinePerCustomer) {
  // The source names just the customer table and contains no loop; walking the records is left to
  // the job. Customer 30 is therefore listed although it has no orders.
  WriteTestFile(dir.File("Liste.job"), "Kunde $(Kunde.Nr): $(Kunde.Name)\n");
  ASSERT_EQ(VlnCompileFile(number, dir.File("Liste.job").c_str(), 0), 0) << LastError();
  ASSERT_EQ(VlnLoadProgram(number, dir.File("Liste.DBJ").c_str()), 0) << LastError();
  ASSERT_EQ(VlnRunProgram(number, 0), 0) << LastError();
  EXPECT_EQ(printed, (std::vector<std::string>{"Kunde 10: Meier", "Kunde 20: Schulz", "Kunde 30: Huber"}));
}

// Lines are compared without their line ends, so a newline at the end of the file makes no
// difference. If the file cannot be read, the check fails and an empty list is returned.
std::vector<std::string> GoldenTranscript(const std::string& name) {
  std::ifstream in(SourcePath(std::filesystem::path("engine") / "sql" / "testdata" / name));
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report over customers and their orders: a group per customer, four
// lines a page, footer and header at each page break, and the footer on the
// last page too (FL).
TEST_F(ApplicationProgramTest, TheReportPrintsItsPagesAsTheGoldenTranscript) {
  // This test does not go through a program file, so it prepares the variable scope itself before
  // compiling.
  VlnVariables::TVlnVariables& store = VlnVariablesOf(*session->Services());
  store.ClearScope();
  store.AddScopeUnit(0);
  TTranscriptPrintOut transcript{static_cast<uint16_t>(number), &store, 4};
  transcript.Fonts().DefaultFonts();
  TVlnCompiler compiler(*session->Services(), transcript);
  ASSERT_EQ(compiler.CompileText(".report\n"
                                 ".prolog\n"
                                 ".primtableis Kunde\n"
                                 ".relation $Auftrag[Kunde]=$Kunde[Nr], Kunde, Auftrag\n"
                                 ".GC 1, GP 1, FL 1\n"
                                 ".header\n"
                                 "Umsatz Seite $Seite\n"
                                 ".footer\n"
                                 "--\n"
                                 ".group Kunde.Nr\n"
                                 "Kunde $(Kunde.Name)\n"
                                 ".data\n"
                                 "  Betrag $(Auftrag.Betrag)\n"
                                 ".epilog\n"
                                 "Ende\n",
                                 true, "Umsatz.txt"),
            0)
      << hvWideToAnsi(session->Services()->GetErrorTextW());
  session->Services()->Solver()->ExecutionEnabled = 1;
  TVlnInterpreter interpreter(*session->Services(), &transcript);
  interpreter.SetPrintOut(&transcript);
  // The code and the section table come straight from the compiler object, which stays in scope
  // for the whole run.
  ASSERT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
      << hvWideToAnsi(interpreter.LastErrorArgument());
  EXPECT_EQ(transcript.Transcript, GoldenTranscript("customer_report.transcript"));
}

}  // namespace
