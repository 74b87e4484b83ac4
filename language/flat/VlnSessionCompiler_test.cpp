// A session's compiler as the application uses it: a loaded program's
// procedures, globals and classes reached at once by every route that
// evaluates a text (values, conditions, methods of class modules,
// ExecMacro), also for a program loaded on top of another and after it is
// unloaded again; and the lines a running program hands over, which run in
// their own module and leave the program's state as they found it.
#include "language/flat/VlnSessionCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvMemory.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

const char* const kLibrary =
    "uses Konto\n"
    "const Faktor = 3;\n"
    "procedure Fact(n: Integer): Integer\n"
    "  if n <= 1\n"
    "    return 1\n"
    "  end\n"
    "  return n * Fact(n - 1)\n"
    "endproc\n"
    "procedure MalFaktor(n: Integer): Integer\n"
    "  return n * Faktor\n"
    "endproc\n"
    "procedure Einzahlungen(betrag: Real): Real\n"
    "  dim k: Konto\n"
    "  k := CreateObject('Konto')\n"
    "  k.Einzahlen(betrag)\n"
    "  return k.Einzahlen(1)\n"
    "endproc\n";

const char* const kAccount =
    "class\n"
    "dim Saldo: Real\n"
    "procedure Einzahlen(betrag: Real): Real\n"
    "  Saldo := Saldo + betrag\n"
    "  return Saldo\n"
    "endproc\n";

const char* const kUpper =
    "procedure Doppelt(n: Integer): Integer\n"
    "  return n * 2\n"
    "endproc\n";

std::vector<uint8_t> Counted(const std::string& text) {
  std::vector<uint8_t> counted(4 + text.size());
  ThvMemory::WriteInteger(counted.data(), 0, static_cast<int32_t>(text.size()));
  std::memcpy(counted.data() + 4, text.data(), text.size());
  return counted;
}

class SessionCompilerTest : public ::testing::Test {
 protected:
  void TearDown() override { VlnFreeCompiler(db.number); }

  // Compiles the sources (the first is the project) into the program file.
  void Compile(const std::vector<std::pair<std::string, std::string>>& sources, const std::string& program) {
    for (const auto& [name, text] : sources) WriteTestFile(db.temp.File(name), text);
    ASSERT_EQ(VlnCompileProject(db.number, db.temp.File(sources.front().first).c_str(), "", "",
                                db.temp.File("").c_str(), db.temp.File(program).c_str(), 1),
              kVlnFlatOk)
        << LastError();
  }
  std::string LastError() {
    char text[256] = {};
    int16_t code = 0;
    VlnGetLastError(db.number, &code, text, 255);
    return std::to_string(code) + " " + text;
  }
  // The text's value through the route of a data window's formula: the
  // number it stores, or "error <n>" with the session's error.
  std::string Formula(const std::string& text) {
    const std::vector<uint8_t> counted = Counted(text);
    uint8_t field[64] = {};
    int32_t size = 0;
    const int16_t type = VlnEvaluateToRecord(db.number, 0, nullptr, 0, counted.data(), field, 64, &size, nullptr);
    if (type == kTypeLargeInt) return std::to_string(ThvMemory::ReadInt64(field, 0));
    if (type == kTypeFloat) return std::to_string(ThvMemory::ReadDouble(field, 0));
    return "status " + std::to_string(type) + ", error " + LastError();
  }
  // The condition route: 0 holds, 1 does not, minus the error.
  int16_t Condition(const std::string& text) {
    const std::vector<uint8_t> counted = Counted(text);
    return VlnEvaluateText(db.number, 0, nullptr, 0, counted.data());
  }

  LanguageDatabase db{false};
};

TEST_F(SessionCompilerTest, ALoadedProgramIsUsableByEveryRouteBeforeItRuns) {
  Compile({{"Bibliothek.mod", kLibrary}, {"Konto.mod", kAccount}}, "lib.PRG");
  Compile({{"Oben.mod", kUpper}}, "oben.PRG");
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("lib.PRG").c_str()), kVlnFlatOk) << LastError();
  ASSERT_EQ(VlnSetUsedModules(db.number, "Bibliothek"), kVlnFlatOk);

  // Values and conditions, as a data window's formulas and the
  // application's conditions evaluate them; a method of a class module.
  EXPECT_EQ(Formula("Fact(0)"), "1");
  EXPECT_EQ(Formula("Fact(5)"), "120");
  EXPECT_EQ(Formula("MalFaktor(7)"), "21") << "a global of the program";
  EXPECT_EQ(Formula("Einzahlungen(2.5)"), std::to_string(3.5)) << "an object of the program's class";
  EXPECT_EQ(Condition("Fact(3) = 6"), 0);
  EXPECT_EQ(Condition("Fact(3) = 7"), 1);
  EXPECT_EQ(Formula("ExecMacro(Bibliothek, Fact(4))"), "24");

  // A program loaded on top: its procedures replace those below; when it
  // is unloaded, the program below is usable again as before.
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("oben.PRG").c_str()), kVlnFlatOk) << LastError();
  EXPECT_EQ(Formula("Doppelt(21)"), "42");
  EXPECT_EQ(Condition("Doppelt(2) = 4"), 0);
  EXPECT_EQ(Formula("Fact(3)").substr(0, 9), "status -7");
  ASSERT_EQ(VlnUnloadProgram(db.number), kVlnFlatOk);
  EXPECT_EQ(Formula("Fact(3)"), "6");
  EXPECT_EQ(Condition("Fact(4) = 24"), 0);
  EXPECT_EQ(Formula("Doppelt(2)").substr(0, 9), "status -7");
}

// Lines a program runs through ExecProg belong to the module "ExecText";
// a break-check flag they switch off with NB is the program's again
// afterwards, also when they fail.
TEST_F(SessionCompilerTest, RunLinesHaveTheirModuleAndLeaveTheBreakCheckAsItWas) {
  Compile({{"Zeilen.mod",
            "dim r1, r2, nachher: Integer\n"
            "dim zeilen: String[2]\n"
            "zeilen[0] := '.NB 1'\n"
            "zeilen[1] := 'dim y: Integer'\n"
            "r1 := ExecProg(zeilen)\n"
            "zeilen[1] := 'y := 1 div 0'\n"
            "r2 := ExecProg(zeilen)\n"
            "nachher := 1\n"}},
          "zeilen.PRG");
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("zeilen.PRG").c_str()), kVlnFlatOk) << LastError();
  ASSERT_EQ(VlnRunProgram(db.number, 0), kVlnFlatOk) << LastError();
  EXPECT_EQ(Formula("r1"), "0");
  EXPECT_EQ(Formula("r2"), "178");
  EXPECT_EQ(Formula("nachher"), "1");
  TVlnSessionCompiler* c = VlnFlat::CompilerOf(db.number);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Interpreter().BreakCheck()) << "the run's flag";
  EXPECT_TRUE(c->Compiler().Switches().BreakCheck) << "the compiler's flag";
  EXPECT_EQ(c->ModuleName(c->Interpreter().ErrorModule()), "ExecText") << "the failing line's module";
}

}  // namespace
