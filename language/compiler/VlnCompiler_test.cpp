// The compiler's refusals: every error of a faulty source with its number,
// argument, line and column; the fixed structures refused at their limits
// instead of overflowing; and the shape rules of the code it writes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

// One faulty source and the first error it must give. The module flag chooses between module text
// and a job, whose statements start with ".". Line and column count from 1, and the argument is
// empty when the error has none.
struct ErrorCase {
  bool module;
  std::string source;
  int number;
  std::u16string argument;
  int32_t line;
  int32_t column;
};

// The cases are grouped by the part of the compiler that refuses them. A missing piece is expected
// where it should have stood: "for x := 1 10" has 13 characters, so the missing "to" is at column
// 14. A block left open is reported on the line where the compiler notices it, not where the block
// began.
const std::vector<ErrorCase>& ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      // blocks
      {true, "else", 82, u"else", 1, 1},
      {true, "sonst", 82, u"else", 1, 1},
      {true, "x := 1\nwhile x < 1\n  x := 2", 97, u"while..end", 3, 1},
      {true, "if x > 1\nnext", 82, u"next", 2, 1},
      {true, "until x > 1", 82, u"until", 1, 1},
      {true, "finally", 82, u"finally", 1, 1},
      {true, "try\nfinally", 82, u"finally", 2, 1},
      {true, "except", 82, u"except", 1, 1},
      {true, "end", 82, u"end", 1, 1},
      {true, "  repeat\n  x := 1", 97, u"repeat..until", 2, 1},
      {true, "for x := 1 10\nnext", 56, u"to", 1, 14},
      {true, "for x := 1 to 3", 97, u"for..next", 1, 1},
      {true, "try\nx := 1", 97, u"try..except", 2, 1},
      {true, "if x > 1\nelse", 97, u"..else..end", 2, 1},
      // conditional lines
      {true, "?x > 1 x := 2", 56, u"/", 1, 1},
      {true, "?x > 1/", 25, u"", 1, 8},
      {true, "?x > 1/while x < 2", 93, u"", 1, 1},
      // procedures
      {true, "endproc", 56, u"procedure", 1, 1},
      {true, "procedure P\nprocedure Q", 101, u"", 2, 1},
      {true, "if x > 1\nprocedure P", 97, u"if..end", 2, 1},
      {true, "procedure P\nx := 1", 102, u"", 2, 1},
      {true, "procedure (a: Integer)", 25, u"(a: Integer)", 1, 11},
      {true, "procedure P(a: Integer", 56, u")", 1, 23},
      {true, "procedure P: Foo", 164, u"Foo", 1, 14},
      {true, "procedure P\nif x > 1\nendproc", 97, u"if..end", 3, 1},
      {true, "return 1", 82, u"return", 1, 8},
      {true, "procedure P\nreturn 1\nendproc", 56, u";", 2, 8},
      {true, "procedure P(a: Integer[3])\nendproc", 89, u"", 1, 16},
      {true, "procedure P(a: Integer; a: Real)\nendproc", 71, u"a", 1, 25},
      // declarations
      {true, "dim d, d: Integer", 71, u"d", 1, 8},
      {true, "dim x: Integer", 71, u"x", 1, 5},
      {true, "dim d Integer", 56, u":", 1, 7},
      {true, "dim d: Foo", 164, u"Foo", 1, 8},
      {true, "dim d, var b: Integer", 45, u"var", 1, 8},
      {true, "dim d: Real[4999999]", 127, u"", 1, 8},
      {true, "dim d: Auto[3]", 44, u"Auto", 1, 8},
      {true, "dim d: Integer[3", 56, u"]", 1, 17},
      {true, "dim d: Integer[]", 56, u"<Number>", 1, 16},
      {true, "dim d: Integer x", 45, u"x", 1, 16},
      {true, "const A = 1", 56, u";", 1, 12},
      {true, "const A 1;", 25, u"A 1;", 1, 7},
      {true, "const A = x;", 25, u"A = x;", 1, 11},
      {true, "procedure P\nconst A = 1;\nendproc", 25, u"A = 1;", 2, 7},
      {true, "dllproc F(a: Real as I4) LIBRARY 'x.dll'", 44, u"Real->I4", 1, 22},
      {true, "dllproc F(a: Integer as Q9) LIBRARY 'x.dll'", 164, u"Q9", 1, 25},
      {true, "dllproc F(a: Foo) LIBRARY 'x.dll'", 164, u"Foo", 1, 14},
      {true, "dllproc F(a Integer) LIBRARY 'x.dll'", 56, u":", 1, 13},
      {true, "dllproc F(a: Integer 'x.dll'", 56, u")", 1, 22},
      {true, "dllproc F(a: Integer) 'x.dll'", 56, u"LIBRARY", 1, 23},
      {true, "dllproc F(a: Integer) LIBRARY x.dll", 56, u"'", 1, 31},
      {true, "dllproc F(a: Integer) LIBRARY 'x.dll' junk", 56, u";", 1, 39},
      {true, "dllproc (a: Integer) LIBRARY 'x'", 25, u"(a: Integer) LIBRARY 'x'", 1, 9},
      {true, "dllproc F() LIBRARY 'x.dll'\ndllproc f() LIBRARY 'y.dll'", 71, u"f", 2, 9},
      // statements
      {true, "primtableis Nope", 88, u"Nope", 1, 13},
      {true, "sortby Nope", 9999, u"Nope", 1, 8},
      {true, "setfont nope", 50, u"nope", 1, 9},
      {true, "font abc", 56, u"=", 1, 6},
      {true, "if _x", 82, u"_x", 1, 5},
      {true, "uses m, abc", 56, u"<Number>", 1, 9},
      {true, "uses m extra", 56, u"<end of Line>", 1, 7},
      {true, "aggregates x,", 56, u",", 1, 14},
      {true, "aggregates x, x + 1", 89, u"", 1, 14},
      {true, "let := 5", 89, u"", 1, 5},
      // typed assignments and record buffers
      {true, "var n: Foo := 1", 164, u"Foo", 1, 8},
      {true, "var n: Integer", 56, u":=", 1, 15},
      {true, "var n: Integer = 1", 56, u":=", 1, 19},
      {true, "var x: Integer := 1", 71, u"x", 1, 5},
      {true, "var a, b: Integer := 1", 45, u",", 1, 6},
      {true, "var m: Integer[3] := 1", 44, u"Integer[3]", 1, 8},
      {true, "var n: Integer := (1 +", 41, u")", 1, 16},
      {true, "procedure P\nvar n: Integer := 'a'\nendproc", 44, u"String->Integer", 2, 17},
      {true, "dim b: Kunden[2]", 44, u"Kunden", 1, 8},
      {true, "procedure P(b: Kunden)\nendproc", 164, u"Kunden", 1, 16},
      // what may follow a statement
      {true, "if x > 1\nend x", 45, u"x", 2, 5},
      {true, "repeat ; junk\nuntil x > 1", 45, u"j", 1, 10},
      {true, "exit 1", 45, u"1", 1, 6},
      // errors of the coder at their place in the line
      {true, "  if x > (1 +", 41, u")", 1, 10},
      // module kinds and sections
      {true, "x := 1\nclass", 86, u"", 2, 1},
      {true, "module\nreport", 86, u"", 2, 1},
      {true, "data", 86, u"", 1, 1},
      {true, "endsub", 82, u"endsub", 1, 1},
      {true, "sub x > 1\nx := 2", 92, u"", 1, 1},
      {true, "sub Kunden.Umsatz > 1, Auftraege.Betrag > 1\nendsub Name", 98, u"Name", 2, 8},
      {false, ".data\n.prolog", 86, u"", 2, 2},
      {false, ".prolog\n.prolog", 86, u"", 2, 2},
      {false, ".report\n.data\n.sortby Name", 93, u"", 3, 2},
      {false, ".filter A/B", 93, u"", 1, 2},
      {false, ".report\n.prolog\n.if x > 1\n.data", 97, u"if..end", 4, 2},
      {false, ".sub x > 1", 86, u"", 1, 6},
      {false, "Hello $", 41, u"", 1, 7},
      {false, "Hello $(x + 1", 56, u")", 1, 8},
      {false, ".XX 1", 82, u"XX", 1, 2},
      {false, "Line\n" + std::string(200, 'a') + " " + std::string(100, 'b'), 75, u"", 2, 1},
  };
  return cases;
}

TEST(CompilerErrorTest, EveryFaultySourceGivesItsErrorAtItsPlace) {
  // A new session for each case keeps variables, procedures and errors of one source from changing
  // the result of the next.
  for (const ErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(c.source);
    CompilerTestSession session;
    EXPECT_EQ(session.Compile(c.source, c.module), c.number);
    const TVlnCompileError& error = session.compiler->FirstError();
    EXPECT_EQ(error.Number, c.number);
    EXPECT_EQ(hvWideToAnsi(error.Argument), hvWideToAnsi(c.argument));
    EXPECT_EQ(error.Line, c.line);
    EXPECT_EQ(error.Column, c.column);
    std::string file;
    int32_t line = 0, column = 0;
    // The same error is asked for a second way, which adds the file name. That name depends on
    // whether the source was compiled as a module or as a job.
    EXPECT_EQ(session.compiler->GetCompileError(file, line, column), c.number);
    EXPECT_EQ(file, c.module ? "test.mod" : "test.job");
    // The services hold the error with a negative sign. Error 9999 is left out of this comparison.
    if (c.number != 9999) {
      EXPECT_EQ(session.db.services->ErrorNumber(), -c.number);
    }
  }
}

TEST(CompilerErrorTest, CommentsAndSemicolonsMayFollowAStatement) {
  CompilerTestSession session;
  // "else;" and "exit ;" are statements without an argument, for which CompileStatement lets
  // blanks and ";" pass. The two ".." comments must be gone before that test, or their points
  // would be refused with 45.
  EXPECT_EQ(session.Compile("if x > 1 .. greater\nx := 2;\nelse;\nend .. done\nexit ;", true), 0)
      << hvWideToAnsi(session.compiler->FirstError().Argument);
}

TEST(CompilerErrorTest, TheOffsetCountsTheLinesBeforeWithTheirLineBreaks) {
  CompilerTestSession session;
  ASSERT_EQ(session.Compile("x := 1\n  x := 2\nelse", true), 82);
  // The first line has 6 characters and the second 8, with 2 added to each for its line break. The
  // last 1 is the first character of "else", so the offset counts from 1 and is 19 here.
  EXPECT_EQ(session.compiler->FirstError().Offset, (6 + 2) + (8 + 2) + 1);
}

TEST(CompilerErrorTest, TheSolverStaysAsItWasAfterAFailedCompile) {
  CompilerTestSession session;
  // Set to a known value first, so the check below can tell that the compile put it back. The open
  // "if" makes the compile fail with 97, which tests the way out after an error.
  session.db.services->Solver()->ExecutionEnabled = 1;
  ASSERT_EQ(session.Compile("if x > 1", true), 97);
  EXPECT_EQ(session.db.services->Solver()->ExecutionEnabled, 1);
}

// Writes one opening per line and then as many closings. Line n holds the nth opening, so the line
// of an error is also the depth at which it was refused.
std::string Nested(const std::string& open, const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open + "\n";
  for (int i = 0; i < depth; ++i) text += close + "\n";
  return text;
}

TEST(CompilerLimitTest, BlocksNestUpTo42AndTheNextIsRefused) {
  CompilerTestSession session;
  EXPECT_EQ(session.Compile(Nested("if x > 1", "end", 42), true), 0);
  EXPECT_EQ(session.Compile(Nested("if x > 1", "end", 43), true), 60);
  EXPECT_EQ(session.compiler->FirstError().Line, 43);
  EXPECT_EQ(session.Compile(Nested("repeat", "until x > 1", 43), true), 60);
}

TEST(CompilerLimitTest, SubreportsNestUpTo11AndTheNextIsRefused) {
  CompilerTestSession session;
  EXPECT_EQ(session.Compile(Nested("sub x > 1", "endsub", 11), true), 0);
  EXPECT_EQ(session.Compile(Nested("sub x > 1", "endsub", 12), true), 60);
  EXPECT_EQ(session.compiler->FirstError().Line, 12);
}

TEST(CompilerLimitTest, ASortKeyOfMoreThanTenPartsDoesNotFitItsArea) {
  CompilerTestSession session;
  std::string key = "Name";
  // Nine more parts after "Name" make ten, the largest key that is accepted. The test after it
  // does not ask for one error number, since either of two checks may refuse the eleventh part.
  for (int i = 0; i < 9; ++i) key += ", Ort";
  EXPECT_EQ(session.Compile("primtableis Kunden\nsub Umsatz > 1\nendsub " + key, true), 0);
  // An eleventh part is refused (the key compiler itself already stops at
  // ten; the compiler's own area test stands behind it).
  EXPECT_NE(session.Compile("primtableis Kunden\nsub Umsatz > 1\nendsub " + key + ", Name", true), 0);
}

TEST(CompilerLimitTest, TheCodeAreaStopsAtTwoMillionBytes) {
  CompilerTestSession session;
  std::string text;
  // The line has 9 + 230 + 1 = 240 characters, so it stays below the 255 at which source lines are
  // cut. 4400 lines at about 470 bytes would make some 2,068,000 bytes of code, more than the area
  // may hold.
  const std::string line = "do s := '" + std::string(230, 'x') + "'\n";
  for (int i = 0; i < 4400; ++i) text += line;  // about 470 bytes of code each
  EXPECT_EQ(session.Compile(text, true), 99);
  // The size and also the reserved capacity must stay within the limit, so the buffer may not grow
  // past it on the way to the refusal.
  EXPECT_LE(session.compiler->Code().Code().size(), static_cast<size_t>(kVlnMaxStatementCode));
  EXPECT_LE(session.compiler->Code().Capacity(), kVlnMaxStatementCode);
}

TEST(CompilerLimitTest, AtMost8192VariablesAreDeclared) {
  CompilerTestSession session;
  std::string text;
  int n = 0;
  // 280 lines with 30 names each declare 8400 variables, more than the 8192 allowed. Even with
  // four-digit numbers a line has at most 4 + 150 + 58 + 9 = 221 characters, so none is cut.
  for (int line = 0; line < 280; ++line) {
    text += "dim ";
    for (int i = 0; i < 30; ++i) text += (i ? ", v" : "v") + std::to_string(n++);
    text += ": Integer\n";
  }
  EXPECT_EQ(session.Compile(text, true), 53);
}

TEST(CompilerCodeTest, ProceduresAreSkippedByTheModuleAndKeepTheirEntry) {
  {
    CompilerTestSession refused;
    // An array passed by value is refused. The same kind of parameter is accepted below, where it
    // is declared with var.
    ASSERT_EQ(refused.Compile("procedure P(a: Integer; b: Real[2]): Integer\nreturn a\nendproc", true), 89);
  }
  CompilerTestSession session;
  ASSERT_EQ(session.Compile("procedure P(a: Integer; var b: Real[3]): Integer\nreturn a\nendproc\nx := 1", true), 0)
      << hvWideToAnsi(session.compiler->FirstError().Argument);
  auto& store = session.db.Store();
  const int p = store.FindProcedure("P");
  ASSERT_GT(p, 0);
  // Two parameters and two locals: the parameters are the first locals of the procedure, in the
  // order of the head. The second one is b, which has its lowest flag bit set as a var parameter
  // and is an array.
  EXPECT_EQ(store.Procedure(p)->ParameterCount, 2);
  EXPECT_EQ(store.ProcedureResultType(p), 1);
  ASSERT_EQ(store.Procedure(p)->Locals.size(), 2u);
  EXPECT_EQ(store.Procedure(p)->Locals[1].flags & 1, 1);
  EXPECT_EQ(store.Procedure(p)->Locals[1].kind, kVlnKindArray);
  const TVlnCode& code = session.compiler->Code().Code();
  int32_t position = 1;
  TVlnStatementInstruction jump;
  ASSERT_EQ(VlnReadStatementInstruction(code, position, jump), 0);
  // The procedure's code lies in the middle of the module's, so a jump leads around it. The entry
  // of the procedure is the position right behind that jump, which is where the reader now stands.
  EXPECT_EQ(jump.Opcode, sopJump);
  EXPECT_EQ(store.Procedure(p)->CodePosition, position);
  // The module continues after the procedure's body.
  int32_t after = jump.Target;
  TVlnStatementInstruction next;
  ASSERT_EQ(VlnReadStatementInstruction(code, after, next), 0);
  EXPECT_EQ(next.Opcode, sopEvaluate);
}

TEST(CompilerCodeTest, APlainJobReadingATableRunsOncePerRecord) {
  CompilerTestSession session;
  // No section is written in the source. Reading a field of Kunden makes the compiler open a main
  // section by itself, with that table's slot 1 as the primary one.
  ASSERT_EQ(session.Compile("Name: $(Kunden.Name)", false), 0);
  const TVlnCode& code = session.compiler->Code().Code();
  int32_t position = 1;
  TVlnStatementInstruction section;
  ASSERT_EQ(VlnReadStatementInstruction(code, position, section), 0);
  ASSERT_EQ(section.Opcode, sopSection);
  EXPECT_TRUE(section.Section.Main);
  EXPECT_EQ(section.Section.PrimarySlot, 1);
  // The end position is the job's final sopEnd.
  EXPECT_EQ(static_cast<uint8_t>(code[static_cast<size_t>(section.Section.EndPosition - 1)]), sopEnd);
  // Code positions count from 1, so the last byte has a position equal to the size of the code,
  // and its index in the string is one less.
  EXPECT_EQ(section.Section.EndPosition, static_cast<int32_t>(code.size()));
  EXPECT_EQ(session.compiler->Sections()[kVlnSectionData], 1);
  EXPECT_EQ(session.compiler->Sections()[kVlnSectionMain], 0);
  // A job that reads no table runs once as its prologue.
  ASSERT_EQ(session.Compile("Hello", false), 0);
  EXPECT_EQ(session.compiler->Sections()[kVlnSectionPrologue], 1);
}

TEST(CompilerCodeTest, LineMarkersNameModuleAndLine) {
  CompilerTestSession session;
  session.compiler->LineMarkers = true;
  // The markers name the module being compiled, the store's current one.
  session.db.Store().SetCurrentUnit(3);
  ASSERT_EQ(session.Compile("x := 1\n\nx := 2", true), 0);
  EXPECT_EQ(session.Listing(),
            "1 sopLine module 3 line 1\n6 sopEvaluate {x := 1}\n15 sopLine module 3 line 3\n"
            "20 sopEvaluate {x := 2}\n29 sopEnd\n");
}

TEST(CompilerCodeTest, WithoutAutomaticLineEndsTextRunsOnWithABlank) {
  CompilerTestSession session;
  ASSERT_EQ(session.Compile(".AB 1\nOne\n.AB 0\nTwo", false), 0);
  // After "One" a blank is printed in place of a line end. The line still open is ended before the
  // second .AB takes effect, and "Two" then gets its own sopLineEnd.
  EXPECT_EQ(session.Listing(),
            "1 sopText \".AB 1\"\n9 sopSettings\n10 sopText {'One'}\n22 sopPrintTemplate\n23 sopText {' '}\n"
            "31 sopPrintTemplate\n32 sopLineEnd\n33 sopText \".AB 0\"\n41 sopSettings\n42 sopText {'Two'}\n"
            "54 sopPrintTemplate\n55 sopLineEnd\n56 sopEnd\n");
}

TEST(CompilerCodeTest, TextRunAtOnceIsPrintedFromTheSourceLine) {
  CompilerTestSession session;
  // This test calls the compiler directly and not through the session's Compile, so it clears the
  // compiler itself.
  session.compiler->Clear();
  ASSERT_EQ(session.compiler->CompileText("First\nSecond", false, "x.job"), 0);
  // The code holds line numbers in place of the text, so the source lines have to be available
  // when this code runs.
  EXPECT_EQ(session.Listing(), "1 sopPrintLine line 1\n6 sopLineEnd\n7 sopPrintLine line 2\n12 sopLineEnd\n13 sopEnd\n");
}

TEST(CompilerCodeTest, AReportSetsItsModeGroupVariableFontAndFooterReserve) {
  CompilerTestSession session;
  ASSERT_EQ(session.Compile(".report\n.font big = Arial, 20, b\n.setfont big\n.footer\nOne\nTwo\n.group Kunden.Ort\nx", false),
            0);
  EXPECT_EQ(session.printOut.ReportMode, 1);
  // The footer has two text lines, "One" and "Two", and 114 is the height of one line in the
  // selected font of size 20.
  EXPECT_EQ(session.printOut.FooterReserve, 2 * 114);
  EXPECT_EQ(session.printOut.SelectedFont, session.printOut.Fonts().FindFont(u"big"));
  EXPECT_EQ(session.printOut.GroupVariable, session.compiler->GroupVariable());
  // The group variable is an ordinary variable of the store named G_Neu. Compiler and print output
  // must both refer to it by the same handle.
  EXPECT_EQ(session.db.Store().FindVariable("G_Neu"), session.compiler->GroupVariable());
  CompilerTestSession letter;
  // With the reserve marked as fixed, the footer line below must not change it, so it stays at 0.
  letter.printOut.FooterReserveFixed = true;
  ASSERT_EQ(letter.Compile(".letter\n.footer\nOne", false), 0);
  EXPECT_EQ(letter.printOut.ReportMode, 2);
  EXPECT_EQ(letter.printOut.FooterReserve, 0);
}

// A footer of many lines in a huge font: the reserve stops at the largest
// amount instead of wrapping round to a negative one.
TEST(CompilerCodeTest, TheFooterReserveOfAHugeFontStaysWithinItsRange) {
  CompilerTestSession session;
  std::string source = ".report\n.font huge = Arial, 800000\n.setfont huge\n.footer\n";
  // Scaled up from the 114 of size 20 in the test above, one line of this font is about 4,560,000
  // high. 600 lines come to about 2,736,000,000, which is above the INT32_MAX of 2,147,483,647.
  for (int i = 0; i < 600; ++i) source += "Zeile\n";
  ASSERT_EQ(session.Compile(source, false), 0);
  EXPECT_EQ(session.printOut.FooterReserve, INT32_MAX);
}

TEST(CompilerCodeTest, ANewJobStartsFromFreshPageSettings) {
  CompilerTestSession session;
  TRecordingPrintOut& out = session.printOut;
  ASSERT_EQ(session.Compile(".PL 60, PO 5, MT 2, PW 80, MR 3, MB 4, MM 10, FF 1, DE 1, RW 2\nText", false), 0);
  EXPECT_EQ(out.PageMetric(TVlnPageMetric::PageLength), 60);
  EXPECT_EQ(out.ColumnCount, 2);
  // The setting works the other way round: "DE 1" switches the option off. Cleared settings
  // therefore have it on, as the last checks of this test expect.
  EXPECT_FALSE(out.DEOption);
  // The flag and the font are set once, before the loop. Each case must still find them
  // afterwards, whether or not it clears the page settings.
  out.HE = true;
  ASSERT_EQ(out.Fonts().DefineFont(u"eigen=Arial,9,n"), 0);

  const struct {
    const char* name;
    bool module;
    bool continuation;
    bool cleared;
  } cases[] = {
      {"a new job", false, false, true},
      {"a module keeps the settings of its user", true, false, false},
      {"a job compiled on as part of a program", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are made anew for every case, because the case before may have cleared them.
    ASSERT_EQ(session.Compile(".PL 60, PO 5, MT 2, PW 80, MR 3, MB 4, MM 10, FF 1, DE 1, RW 2\nText", false), 0);
    // Clear alone must leave the page settings as they are: the two cases that keep them pass
    // through it as well. What resets them is compiling a job that is no continuation.
    session.compiler->Clear();
    session.compiler->SetModuleMode(c.module);
    ASSERT_EQ(session.compiler->Compile(VlnSplitSourceLines(c.module ? "x := 1" : "Text"), 0, true, c.continuation,
                                        "next"),
              0);
    const int32_t expected[] = {0, 0, 0, 0, 0, 0};
    // In the order of the metrics below, not in that of the source: MT 2, PO 5, PL 60, PW 80, MR
    // 3, MB 4.
    const int32_t kept[] = {2, 5, 60, 80, 3, 4};
    const TVlnPageMetric metrics[] = {TVlnPageMetric::TopMargin,   TVlnPageMetric::LeftMargin,
                                      TVlnPageMetric::PageLength,  TVlnPageMetric::PageWidth,
                                      TVlnPageMetric::RightMargin, TVlnPageMetric::BottomMargin};
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(out.PageMetric(metrics[i]), c.cleared ? expected[i] : kept[i]) << i;
    EXPECT_EQ(out.MeasureUnit(), c.cleared ? 0 : 10);
    EXPECT_EQ(out.FormFeed, !c.cleared);
    EXPECT_EQ(out.DEOption, c.cleared);
    EXPECT_EQ(out.ColumnCount, c.cleared ? 0 : 2);
    EXPECT_TRUE(out.HE) << "report flags are no page settings";
    EXPECT_GE(out.Fonts().FindFont(u"eigen"), 0) << "nor are fonts";
  }
}

TEST(CompilerCodeTest, ATableNameDeclaresABufferForItsRecords) {
  CompilerTestSession session;
  // Covers one buffer, two in a single dim with the table name in small letters, and one inside a
  // procedure.
  ASSERT_EQ(session.Compile("dim kb: Kunden\ndim ob, ob2: ort\nprocedure P\ndim lb: Auftraege\nendproc", true), 0)
      << hvWideToAnsi(session.compiler->FirstError().Argument);
  auto& store = session.db.Store();
  const struct {
    const char* name;
    int slot;
  } cases[] = {{"kb", 1}, {"ob", 3}, {"ob2", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = store.FindVariable(c.name);
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(store.IsArray(handle));
    EXPECT_EQ(store.Variable(handle)->Type(), kVlnTypeReal) << "what GetRec and PutRec copy into";
    const int32_t size = session.db.tables[static_cast<size_t>(c.slot - 1)]->GetRecordSize();
    ASSERT_GT(size, 0);
    // The record size is rounded up to whole Reals of 8 bytes, and the bound is the highest index
    // counted from 0. A record of 20 bytes gives 27 / 8 = 3 elements, so the bound is 2 and the
    // buffer has 24 bytes. It is never smaller than the record and less than one element larger.
    EXPECT_EQ(store.ArrayBound(handle, 1), (size + 7) / 8 - 1);
    EXPECT_GE(store.ArrayByteSize(handle), size);
    EXPECT_LT(store.ArrayByteSize(handle), size + 8);
  }
  EXPECT_EQ(store.FindVariable("lb"), 0) << "a procedure's buffer is one of its locals";
}

// Compiled with the real solver, which knows which types convert and
// computes the values of assignments while it checks them.
class CompilerWithSolverTest : public ::testing::Test {
 protected:
  // The solver that the session started with is handed to stub, which deletes it when the test
  // ends. It has to be fetched before SetSolver puts the new one in its place.
  void SetUp() override {
    stub.reset(session.db.services->Solver());
    session.db.services->SetSolver(new TVlnCoreSolver(*session.db.services));  // owned by the services
  }
  // An unknown name fails the test but still returns, with an empty value, so the other checks go
  // on without touching a variable that does not exist.
  TVlnVariant ValueOf(const char* name) {
    TVlnVariant value;
    const int handle = session.db.Store().FindVariable(name);
    EXPECT_GT(handle, 0) << name;
    if (handle > 0) session.db.Store().Variable(handle)->GetValue(value);
    return value;
  }
  CompilerTestSession session;
  // Declared after session and therefore destroyed before it.
  std::unique_ptr<TVlnSolver> stub;
};

TEST_F(CompilerWithSolverTest, ATypedVarDeclaresItsTypeAndTakesAConvertibleValue) {
  // The first value is an Integer for a Real, so it has to convert. The second one already has the
  // declared type.
  ASSERT_EQ(session.Compile("var t: Real := 1\nvar u: String := 'a' + 'b'\nvar w: Integer := 2", true), 0)
      << hvWideToAnsi(session.compiler->FirstError().Argument);
  auto& store = session.db.Store();
  EXPECT_EQ(store.Variable(store.FindVariable("t"))->Type(), kVlnTypeReal) << "the declared type, not the value's";
  EXPECT_EQ(store.Variable(store.FindVariable("u"))->Type(), kVlnTypeString);
  const std::string listing = session.Listing();
  // The declarations write no code of their own. Each line gives one sopEvaluate and one sopAssign
  // of three bytes, as in 6 to 9 and 31 to 34.
  EXPECT_EQ(listing, "1 sopEvaluate {1}\n6 sopAssign var " + std::to_string(store.FindVariable("t")) +
                         "\n9 sopEvaluate {'a' + 'b'}\n23 sopAssign var " + std::to_string(store.FindVariable("u")) +
                         "\n26 sopEvaluate {2}\n31 sopAssign var " + std::to_string(store.FindVariable("w")) +
                         "\n34 sopEnd\n");
  // The declaration itself is fine here. It is the text value that cannot become a Date, and the
  // argument names both types, that of the value first.
  EXPECT_EQ(session.Compile("var d: Date := 'x'", true), 44);
  EXPECT_EQ(hvWideToAnsi(session.compiler->FirstError().Argument), "String->Date");
}

TEST_F(CompilerWithSolverTest, LetGivesTheVariableItsValueWhileCompiling) {
  ASSERT_EQ(session.Compile("let k := 6 * 7\nlet s := 'ab' + 'c'\nlet y := k + 1", true), 0)
      << hvWideToAnsi(session.compiler->FirstError().Argument);
  // Number and text are both listed, but only the one that fits the type is compared.
  const struct {
    const char* name;
    uint16_t type;
    int64_t number;
    const char16_t* text;
  } cases[] = {{"k", ValueType::Integer, 42, u""}, {"s", ValueType::String, 0, u"abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TVlnVariant v = ValueOf(c.name);
    EXPECT_EQ(v.VType, c.type);
    if (c.type == ValueType::Integer) EXPECT_EQ(v.Num, c.number);
    else EXPECT_EQ(v.Str, c.text);
  }
  EXPECT_EQ(ValueOf("y").Num, 43) << "a later line sees the value";
}

TEST_F(CompilerWithSolverTest, TheSemicolonEndingAnAssignmentIsNotPartOfItsValue) {
  const struct {
    const char* source;
    const char* name;
    const char* expression;
    int64_t value;
  } cases[] = {
      {"let g := 2;", "g", "2", 2},
      {"let b := 2 ;  ", "b", "2", 2},
      {"let c := 2;;", "c", "2", 2},
      {"var d := 3 + 4;", "d", "3 + 4", 7},
      {"!e := 5;", "e", "5", 5},
      {"var f: Integer := 6;", "f", "6", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(session.Compile(c.source, true), 0) << hvWideToAnsi(session.compiler->FirstError().Argument);
    const std::string listing = session.Listing();
    // The closing brace is part of the text searched for, so a ";" left at the end of the
    // expression would make the search fail.
    EXPECT_NE(listing.find(std::string("sopEvaluate {") + c.expression + "}\n"), std::string::npos) << listing;
    EXPECT_EQ(ValueOf(c.name).Num, c.value);
  }
  // A ";" followed by a number is the rounding suffix and stays in the expression.
  ASSERT_EQ(session.Compile("let r := 2.346;2", true), 0);
  EXPECT_NE(session.Listing().find(";2}"), std::string::npos) << session.Listing();
}

TEST(CompilerCodeTest, AUsedModuleCompilesInPlaceAndTheUserGoesOn) {
  CompilerTestSession session;
  int calls = 0;
  // The hook calls Compile on the compiler that is busy with the outer source, with the
  // continuation flag set, as a real loader would.
  session.compiler->UsesHook = [&](const std::string& name, int32_t number) {
    ++calls;
    EXPECT_EQ(name, "tools");
    EXPECT_EQ(number, 2);
    return session.compiler->Compile(VlnSplitSourceLines("procedure Q\nx := 1\nendproc"), 0, true, true, "tools.mod");
  };
  // The uses line stands inside an open "while". The "end" after it can only be matched if
  // CompileUses has put the open blocks back after the other module was compiled.
  ASSERT_EQ(session.Compile("while x < 2\nuses tools, 2\nend", true), 0)
      << hvWideToAnsi(session.compiler->FirstError().Argument);
  EXPECT_EQ(calls, 1);
  EXPECT_GT(session.db.Store().FindProcedure("Q"), 0);
  // An error in the used module is the first error, with its file and line.
  session.compiler->UsesHook = [&](const std::string&, int32_t) {
    return session.compiler->Compile(VlnSplitSourceLines("x := 1\nelse"), 0, true, true, "bad.mod");
  };
  ASSERT_EQ(session.Compile("x := 2\nx := 3\nuses bad", true), 82);
  EXPECT_EQ(session.compiler->FirstError().FileName, "bad.mod");
  EXPECT_EQ(session.compiler->FirstError().Line, 2);
  // Without a loader the module is not found.
  session.compiler->UsesHook = nullptr;
  EXPECT_EQ(session.Compile("uses m", true), 37);
}

TEST(CompilerCodeTest, AClassModuleDeclaresTheMembersOfItsClass) {
  CompilerTestSession session;
  auto& store = session.db.Store();
  int error = 0;
  const int unit = store.AddUnit("test.mod", "/src/test.mod", error, kVlnUnitClassModule, "test", "");
  ASSERT_GT(unit, 0);
  // The unit must be the current one before the compile, since the class line marks the current
  // unit's record and the declarations are collected there.
  store.SetCurrentUnit(unit);
  // Knows the class "test" and nothing else, so the compile succeeds only if the name was taken
  // from "test.mod" without its extension.
  session.compiler->ClassHook = [](const std::string& name) { return name == "test" ? 1000 : 0; };
  ASSERT_EQ(session.Compile("class\ndim speed: Integer\ndim marks: Real[2, 3]", true), 0);
  EXPECT_EQ(session.compiler->SelfClass(), 1000);
  const auto& members = store.UnitRecord(unit)->declarations;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "speed");
  EXPECT_EQ(members[0].kind, kVlnKindSingle);
  EXPECT_EQ(members[1].kind, kVlnKindArray);
  // Index 1 is the second dimension of Real[2, 3].
  EXPECT_EQ(members[1].dimensions.bounds[1], 3);
  // Without a class to register the module is refused.
  session.compiler->ClassHook = nullptr;
  EXPECT_EQ(session.Compile("class", true), 164);
  EXPECT_EQ(hvWideToAnsi(session.compiler->FirstError().Argument), "test");
}

TEST(CompilerCodeTest, TheFontTableHoldsFiftyFonts) {
  CompilerTestSession session;
  std::string text;
  // A new session already has some fonts, so the test fills just the places that are left.
  const int room = static_cast<int>(kVlnMaxPrintFonts - session.printOut.Fonts().Count());
  for (int i = 0; i < room; ++i) text += "font extra" + std::to_string(i) + " = Arial, 10\n";
  EXPECT_EQ(session.Compile(text, true), 0);
  EXPECT_EQ(session.printOut.Fonts().Count(), kVlnMaxPrintFonts);
  // The definition that is too many stands behind room others, one per line, so it must be refused
  // on line room + 1 and not earlier.
  EXPECT_EQ(session.Compile(text + "font another = Arial, 10", true), 99);
  EXPECT_EQ(session.compiler->FirstError().Line, room + 1);
}

TEST(CompilerCodeTest, MarkupTagsBecomeFontAndStyleItems) {
  // Tag names are read in any letter case, as "</I>" shows. A name that is no style is taken for a
  // font: "<big>" selects it and "</big>" goes back with @n1. A "<" that is never closed stays as
  // text.
  EXPECT_EQ(TVlnCompiler::ConvertMarkup("a <b>b</b> <i>c</I> <big>d</big> <x"),
            "a $(bold(1))b$(bold(0)) $(italic(1))c$(italic(0)) $(@big)d$(@n1) <x");
  // A name of 26 letters is too long for a tag, so the text is left as it was.
  EXPECT_EQ(TVlnCompiler::ConvertMarkup("<abcdefghijklmnopqrstuvwxyz>"), "<abcdefghijklmnopqrstuvwxyz>");
}

TEST(CompilerCodeTest, SourceLinesAreBrokenAt255Characters) {
  // "\r\n", "\r" and "\n" each count as one line break, so no empty line appears between a and b.
  // The 300 characters are cut into 255 and 45, while 250 + 3 = 253 still fit on one line, which
  // makes six lines.
  const auto lines = VlnSplitSourceLines("a\r\nb\rc\n" + std::string(300, 'x') + "\n" + std::string(250, 'y') + " zz");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2].Text, "c");
  // The first piece is marked as cut and the rest as complete, so the two can be told from
  // separate source lines.
  EXPECT_EQ(lines[3].Kind, kVlnLineCut);
  EXPECT_EQ(lines[3].Text.size(), 255u);
  EXPECT_EQ(lines[4].Text.size(), 45u);
  EXPECT_EQ(lines[4].Kind, kVlnLineComplete);
  EXPECT_EQ(lines[5].Text, std::string(250, 'y') + " zz");
}

}  // namespace
