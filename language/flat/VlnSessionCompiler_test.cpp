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

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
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

// A module of the program below: declarations with their values, the
// same names declared without one, statements of the main code that are no
// declarations, and procedures that read and change what was declared.
const char* const kDeclaring =
    "uses Hilfe\n"
    "dim zahl: Integer\n"
    "dim feld: Integer[3]\n"
    "dim spaeter: Integer\n"
    "var Grenze: Integer := 3\n"
    "let Gruss := 'Hallo'\n"
    "var Doppelt: Integer := Grenze * 2\n"
    "procedure Erhoehe(): Integer\n"
    "  Grenze := Grenze + 1\n"
    "  return Grenze\n"
    "endproc\n"
    "procedure Dreifach(n: Integer): Integer\n"
    "  return n * 3\n"
    "endproc\n"
    "var Summe: Integer := Basis + Dreifach(Grenze)\n"
    "zahl := 11\n"
    "let spaeter := 99\n"
    "feld[2] := 5\n";

const char* const kHelper =
    "var Basis: Integer := 100\n"
    "procedure Verdopple(n: Integer): Integer\n"
    "  return n * 2\n"
    "endproc\n";

// A program loaded on top with a declaration of the same name.
const char* const kUpperDeclaring =
    "var Grenze: Integer := 50\n"
    "procedure Halb(): Integer\n"
    "  return Grenze div 2\n"
    "endproc\n";

// Loading gives module-level variables the values their declarations name,
// module by module in the order of a run, before anything runs or calls the
// program; no other statement of the main code runs.  Every route reads
// them: values, conditions, procedures and ExecMacro.
TEST_F(SessionCompilerTest, LoadingGivesDeclaredValuesBeforeAnythingRuns) {
  Compile({{"Haupt.mod", kDeclaring}, {"Hilfe.mod", kHelper}}, "haupt.PRG");
  Compile({{"Spitze.mod", kUpperDeclaring}}, "spitze.PRG");
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("haupt.PRG").c_str()), kVlnFlatOk) << LastError();
  ASSERT_EQ(VlnSetUsedModules(db.number, "Hilfe, Haupt"), kVlnFlatOk);

  EXPECT_EQ(Formula("Grenze"), "3");
  EXPECT_EQ(Condition("Gruss = 'Hallo'"), 0);
  EXPECT_EQ(Formula("Doppelt"), "6") << "a value made of an earlier declaration";
  EXPECT_EQ(Formula("Basis"), "100") << "the used module's declaration";
  EXPECT_EQ(Formula("Summe"), "109") << "after the used module's, with a procedure called";
  EXPECT_EQ(Formula("Erhoehe()"), "4") << "a procedure changes a declared value";
  EXPECT_EQ(Condition("Grenze = 4 and Doppelt = 6"), 0);
  EXPECT_EQ(Formula("ExecMacro(Haupt, Grenze + Doppelt)"), "10");
  EXPECT_EQ(Formula("ExecMacro(Hilfe, Verdopple(Basis))"), "200");
  // Typed defaults and sized arrays, and no statement but declarations:
  // the main code's assignments wait for a run.
  EXPECT_EQ(Formula("zahl"), "0");
  EXPECT_EQ(Formula("spaeter"), "0") << "an assignment to a name declared before is no declaration";
  EXPECT_EQ(Formula("feld[3]"), "0");

  // A program loaded on top has its own declared values; the one below
  // is hidden, and comes back as it was left when the top one goes.
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("spitze.PRG").c_str()), kVlnFlatOk) << LastError();
  EXPECT_EQ(Formula("Grenze"), "50");
  EXPECT_EQ(Formula("Halb()"), "25");
  EXPECT_EQ(Condition("Grenze = 50"), 0);
  EXPECT_EQ(Formula("Doppelt").substr(0, 9), "status -7");
  ASSERT_EQ(VlnUnloadProgram(db.number), kVlnFlatOk);
  ASSERT_EQ(VlnSetUsedModules(db.number, "Hilfe, Haupt"), kVlnFlatOk);
  EXPECT_EQ(Formula("Grenze"), "4") << "as the program below left it, not declared anew";
  EXPECT_EQ(Formula("Halb()").substr(0, 9), "status -7");

  // A run still runs the whole main code.
  ASSERT_EQ(VlnRunProgram(db.number, 0), kVlnFlatOk) << LastError();
  EXPECT_EQ(Formula("zahl"), "11");
  EXPECT_EQ(Formula("spaeter"), "99");
  EXPECT_EQ(Formula("Grenze"), "3");
}

// A declaration whose value fails fails the load as it fails a run: the
// run's error is the session's, and the program below stays current.
TEST_F(SessionCompilerTest, ADeclaredValueThatFailsFailsTheLoad) {
  Compile({{"Bibliothek.mod", kLibrary}, {"Konto.mod", kAccount}}, "lib.PRG");
  Compile({{"Kaputt.mod",
            "procedure Neu(): Integer\n"
            "  return 1\n"
            "endproc\n"
            "var Teiler: Integer := 0\n"
            "var Quote: Integer := 10 div Teiler\n"}},
          "kaputt.PRG");
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("lib.PRG").c_str()), kVlnFlatOk) << LastError();
  EXPECT_EQ(VlnLoadProgram(db.number, db.temp.File("kaputt.PRG").c_str()), kVlnFlatRunFailed);
  EXPECT_EQ(LastError().substr(0, 4), "-178") << LastError();
  EXPECT_EQ(Formula("Fact(4)"), "24") << "the program below is current";
  EXPECT_EQ(Formula("Neu()").substr(0, 9), "status -7");
  // Unloading goes to the program below the library, not past it.
  ASSERT_EQ(VlnUnloadProgram(db.number), kVlnFlatOk);
  EXPECT_EQ(Formula("Fact(4)").substr(0, 9), "status -7");
}

// The session's filters over a table's records reach the loaded
// program's procedures and declared values, as the application's own
// conditions do; a data window's calculated field is a formula over the
// window's cursor.  A table's stored calculated column does not: other
// programs and sessions open the table, so it may not depend on this
// program (error 45 names the procedure).
TEST_F(SessionCompilerTest, TheSessionsFiltersReachTheLoadedProgram) {
  Compile({{"Haupt.mod", kDeclaring}, {"Hilfe.mod", kHelper}}, "haupt.PRG");
  const int slot = db.MakeTable("Posten", {{"Nr", kTypeRecordId}, {"Menge", kTypeLargeInt}});
  ASSERT_GT(slot, 0);
  for (int menge = 1; menge <= 5; ++menge) ASSERT_GE(db.Append(slot, {{2, menge}}), 0);
  ASSERT_EQ(VlnLoadProgram(db.number, db.temp.File("haupt.PRG").c_str()), kVlnFlatOk) << LastError();
  ASSERT_EQ(VlnSetUsedModules(db.number, "Hilfe, Haupt"), kVlnFlatOk);
  const int16_t handle = VlnCursorTableOpen((db.number - 1) * 256 + slot, "Posten");
  ASSERT_GT(handle, 0);
  TVlnCursor& cursor = *VlnGetCursor(handle);

  // Dreifach(Menge) > 9 holds for the records of Menge 4 and 5.
  EXPECT_EQ(cursor.SetFilter(u"Dreifach(Menge) > Grenze * 3", nullptr, 0), 2) << "counted";
  EXPECT_EQ(cursor.SetFilterText(u"Dreifach(Menge) > Grenze * 3", 1), 0);
  std::vector<int32_t> marked;
  for (int32_t i = 0; i < cursor.MarkList().Used(); ++i)
    if (cursor.MarkList().GetItem(i) > 0) marked.push_back(cursor.MarkList().GetItem(i));
  EXPECT_EQ(marked, (std::vector<int32_t>{4, 5})) << "the kept filter's marks";
  EXPECT_EQ(cursor.SetFilter(u"Verdopple(Menge) = Basis div 25", nullptr, 0), 1) << "the used module's";

  // A formula over the cursor's current record.
  ASSERT_EQ(cursor.GoToRecord(5), 5);
  const std::vector<uint8_t> counted = Counted("Dreifach(Menge) + Summe");
  uint8_t field[64] = {};
  int32_t size = 0;
  const int16_t handles[] = {handle};
  ASSERT_EQ(VlnEvaluateToRecord(db.number, 0, handles, 1, counted.data(), field, 64, &size, nullptr), kTypeLargeInt)
      << LastError();
  EXPECT_EQ(ThvMemory::ReadInt64(field, 0), 15 + 109);
  VlnCursorTableClose(handle);

  const int stored = db.MakeTable("Rechnung", {{"Nr", kTypeRecordId},
                                               {"Menge", kTypeLargeInt},
                                               {"Dreifach", kTypeLargeInt, 0, 1, u"@Dreifach(Menge)"}});
  ASSERT_GT(stored, 0);
  EXPECT_EQ(db.Append(stored, {{2, 3}}), -45);
  EXPECT_NE(db.session->Services()->GetErrorText().find("Prozedur"), std::string::npos);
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
