// The decoded forms the interpreter keeps beside its instructions against
// the solver's own look-up of forms by the code's bytes: generated programs
// (loops, conditions deciding differently from pass to pass, errors inside
// and outside try, strings built in loops) run both ways must leave the
// same variables, the same run status, error, argument and line, the same
// reported error text and position and the same printed lines.  The
// programs use every fused step of the decoded form (an operator with a
// constant or a variable, a variable with an operator and a constant, an
// assignment and a check after a step), run errors inside them, and whole
// conditions with and, or, not, text and date comparisons.
//
// The variables the forms bind to their handles are put to the same test:
// programs whose procedures have locals and parameters (by value and by
// reference) of the program's variables' names, recurse, use a module's
// variable and procedure, make variables while they run, free them again on
// every return (the next call's variables of other types taking their
// slots), change a variable's type by assignment and assign to a constant.
//
// Record sections keep their body's instructions and forms from record to
// record: bodies that change the rows they walk, compile code from text,
// nest a section, and read and assign array elements with every index and
// value error are put to the same test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/session/VlnDbContext.h"
#include "foundation/testsupport/TempDir.h"
#include "language/compiler/VlnModuleLoader.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/InterpretedProgram.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

class ProgramGenerator {
 public:
  explicit ProgramGenerator(uint32_t seed) : random_(seed) {}

  // text: a job text, whose statement lines (assignments) start with "!"
  // and which prints lines, some of them under a condition.
  std::string Program(bool text = false) {
    text_ = text;
    std::ostringstream out;
    for (const std::string& line : {"p := " + std::to_string(Pick(-3, 9)), "q := " + std::to_string(Pick(-3, 9)),
                                    std::string("k := 0"), std::string("r := 0.5"), std::string("s := 'x'"),
                                    "d := MakeDate(2024, 2, " + std::to_string(Pick(1, 28)) + ")"})
      out << Line(line);
    loopDepth_ = 0;
    Statements(out, 2, text ? Pick(6, 14) : Pick(3, 7));
    return out.str();
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Line(const std::string& statement) { return (text_ ? "!" : "") + statement + "\n"; }
  std::string Variable() { return std::string(1, "pqk"[Pick(0, 2)]); }
  std::string Operator() {
    static const char* const kOperators[] = {" + ", " - ", " * ", " div ", " mod "};
    return kOperators[Pick(0, 4)];
  }
  std::string Integer(int depth) {
    switch (depth <= 0 ? Pick(0, 2) : Pick(0, 13)) {
      case 0: return Variable();
      case 1: return std::to_string(Pick(-2, 12));
      case 2: return "Length(s)";
      // Operands straight after an operator, with zero divisors now and then.
      case 10: return Variable() + Operator() + std::to_string(Pick(0, 7));
      case 11: return Integer(depth - 1) + Operator() + Variable();
      case 12: return "(" + Integer(depth - 1) + ")" + Operator() + std::to_string(Pick(0, 9));
      case 13: return Variable() + Operator() + std::to_string(Pick(1, 9)) + Operator() + Variable();
      case 3: return Integer(depth - 1) + " + " + Integer(depth - 1);
      case 4: return Integer(depth - 1) + " - " + Integer(depth - 1);
      case 5: return Integer(depth - 1) + " * " + Integer(depth - 1);
      case 6: return Integer(depth - 1) + " div (" + Integer(depth - 1) + ")";
      case 7: return Integer(depth - 1) + " mod (" + Integer(depth - 1) + ")";
      case 8: return "(" + Integer(depth - 1) + ")";
      default: return "-" + Integer(depth - 1);
    }
  }
  std::string Real(int depth) {
    switch (Pick(0, 3)) {
      case 0: return "r + " + Integer(depth) + " * 0.25";
      case 1: return "r / (" + Integer(depth) + ")";
      case 2: return Integer(depth) + " * 1.5";
      default: return "r - 0.125";
    }
  }
  std::string Text(int depth) {
    switch (Pick(0, 3)) {
      case 0: return "'x' + Str(" + Integer(depth) + ")";
      case 1: return "s + 'y'";
      case 2: return "LeftStr(s, " + Integer(depth) + ")";
      default: return "Str(" + Integer(depth) + " mod 1000) + s";
    }
  }
  std::string Comparison() {
    static const char* const kComparisons[] = {" < ", " <= ", " = ", " <> ", " >= ", " > "};
    return kComparisons[Pick(0, 5)];
  }
  std::string Condition(int depth) {
    switch (depth <= 0 ? Pick(0, 4) : Pick(0, 8)) {
      case 0: return Integer(1) + Comparison() + Integer(1);
      case 1: return "s" + Comparison() + "'x" + std::to_string(Pick(0, 9)) + "'";
      case 2: return "Length(s) >= " + std::to_string(Pick(1, 4));
      case 3: return "d" + Comparison() + "MakeDate(2024, " + std::to_string(Pick(1, 3)) + ", " +
                     std::to_string(Pick(1, 28)) + ")";
      case 4: return "LeftStr(s, " + Integer(0) + ")" + Comparison() + "s";
      case 5: return Condition(depth - 1) + " and " + Condition(depth - 1);
      case 6: return Condition(depth - 1) + " or " + Condition(depth - 1);
      case 7: return Condition(0) + " or not (" + Condition(depth - 1) + ")";
      default: return Condition(0) + " and (" + Condition(depth - 1) + ") and not (" + Condition(0) + ")";
    }
  }
  void Assignment(std::ostringstream& out) {
    switch (Pick(0, 9)) {
      case 0: out << Line("p := " + Integer(2)); break;
      case 1: out << Line("q := " + Integer(2)); break;
      case 2: out << Line("k := k + " + Integer(1)); break;
      case 3: out << Line("r := " + Real(1)); break;
      case 4: out << Line("s := " + Text(1)); break;
      case 5: out << Line("k := k + p * 3 mod 7"); break;
      case 6: out << Line("r := r + k * 0.25"); break;
      case 7: out << Line("d := d + " + Integer(0) + " mod 3"); break;
      case 8: out << Line(Variable() + " := " + Variable() + Operator() + Variable()); break;
      default: out << Line("p := p + Length(s) * q"); break;
    }
    if (text_ && Pick(0, 2) == 0) out << "v $p $q $k $r $s\n?" << Condition(1) << "/yes $k\n";
  }
  void Statements(std::ostringstream& out, int depth, int count) {
    for (int i = 0; i < count; ++i) {
      // Job texts run their statements in a row.
      switch (depth <= 0 || text_ ? 0 : Pick(0, 6)) {
        case 4:
          out << Line("if " + Condition(2));
          Statements(out, depth - 1, Pick(1, 3));
          out << Line("else");
          Statements(out, depth - 1, Pick(1, 2));
          out << Line("end");
          break;
        case 5:
          if (loopDepth_ < 2) {
            const char* counter = loopDepth_ == 0 ? "i" : "j";
            ++loopDepth_;
            out << Line(std::string("for ") + counter + " := 1 to " + std::to_string(Pick(2, 6)));
            Statements(out, depth - 1, Pick(1, 4));
            out << Line("next");
            --loopDepth_;
          } else {
            Assignment(out);
          }
          break;
        case 6:
          out << Line("try");
          Statements(out, depth - 1, Pick(1, 3));
          out << Line("except") << Line("  k := k + 1000") << Line("end");
          break;
        default:
          Assignment(out);
          break;
      }
    }
  }

  std::mt19937 random_;
  int loopDepth_ = 0;
  bool text_ = false;
};

// What a run leaves that kept forms must not change: its status, error,
// argument and line, the error reported with its text and position, the
// variables (and a table's rows) and the printed lines.
struct RunOutcome {
  int status = 0;
  int lastError = 0;
  std::u16string lastArgument;
  int32_t errorLine = 0;
  int reported = 0;
  std::u16string reportedText;
  std::u16string reportedAt;
  int reportedPosition = 0;
  std::vector<std::u16string> values;
  std::vector<std::u16string> lines;
};

// The run's own part of the outcome, after the run.
RunOutcome OutcomeOf(int status, const TVlnInterpreter& interpreter, TVlnServices& services,
                     const std::vector<std::u16string>& lines) {
  RunOutcome outcome;
  outcome.status = status;
  outcome.lastError = interpreter.LastError();
  outcome.lastArgument = interpreter.LastErrorArgument();
  outcome.errorLine = interpreter.ErrorLine();
  outcome.reported = services.ErrorNumber();
  outcome.reportedText = services.GetErrorTextW();
  outcome.reportedAt = services.PositionText();
  outcome.reportedPosition = services.PositionOfError();
  outcome.lines = lines;
  return outcome;
}

void ExpectSame(const RunOutcome& kept, const RunOutcome& reference) {
  EXPECT_EQ(kept.status, reference.status);
  EXPECT_EQ(kept.lastError, reference.lastError);
  EXPECT_EQ(kept.lastArgument, reference.lastArgument);
  EXPECT_EQ(kept.errorLine, reference.errorLine);
  EXPECT_EQ(kept.reported, reference.reported);
  EXPECT_EQ(kept.reportedText, reference.reportedText);
  EXPECT_EQ(kept.reportedAt, reference.reportedAt);
  EXPECT_EQ(kept.reportedPosition, reference.reportedPosition);
  EXPECT_EQ(kept.values, reference.values);
  EXPECT_EQ(kept.lines, reference.lines);
}

// Runs compiled programs with and without kept forms and compares.
class KeptFormsRuns : protected InterpretedProgram {
 protected:
  explicit KeptFormsRuns(bool connectProcedureCalls = false) : InterpretedProgram(connectProcedureCalls) {}

  using Outcome = RunOutcome;

  // keep: kept forms; decoded: the solver's decoded forms at all (off: the
  // byte-code reader alone, the reference).
  Outcome RunOnce(const TVlnCode& code, bool keep, bool decoded = true) {
    session.db.services->ClearError();
    interpreter.KeepDecodedForms = keep;
    real->DecodedEvaluation = decoded;
    output.Lines.clear();
    const int status = interpreter.Run(code);
    Outcome outcome = OutcomeOf(status, interpreter, *session.db.services, output.Lines);
    real->DecodedEvaluation = true;
    for (const char16_t* name : names) {
      int error = 0;
      const TVlnVariant value = Value(name, error);
      outcome.values.push_back(std::u16string(1, static_cast<char16_t>(u'0' + value.VType)) + u":" +
                               (value.VType == ValueType::String ? value.Str : std::u16string()) + u":" +
                               std::u16string(1, static_cast<char16_t>(u'0' + (error > 0))) +
                               hvAnsiToWide(std::to_string(value.Num)));
    }
    return outcome;
  }

  // The code run by the reader alone (the reference), through the solver's
  // own look-up of forms and twice with kept forms (the second run starts
  // from forms kept by none): all four the same.  The reference's outcome.
  Outcome RunEveryWay(const TVlnCode& code) {
    const Outcome reference = RunOnce(code, false, false);
    ExpectSame(RunOnce(code, false), reference);
    ExpectSame(RunOnce(code, true), reference);
    ExpectSame(RunOnce(code, true), reference);
    return reference;
  }

  // The variables compared after each run.
  std::vector<const char16_t*> names = {u"p", u"q", u"k", u"i", u"j", u"r", u"s", u"d"};
};

class KeptFormsTest : public ::testing::Test, protected KeptFormsRuns {
 protected:
  // The program's variables (x and s are the session's own), declared once.
  void Declare() {
    ASSERT_EQ(session.Compile("dim p, q, k, i, j: Integer\ndim r: Real\ndim d: Date", true), 0);
    UseRealSolver();
    ASSERT_EQ(interpreter.Run(session.compiler->Code().Code()), 0);
  }

  // The program's variables and the texts t and u (for code compiled from
  // text) declared; line markers on.
  void DeclareWithTexts() {
    session.compiler->LineMarkers = true;
    ASSERT_NO_FATAL_FAILURE(Declare());
    ASSERT_NO_FATAL_FAILURE(CompileAndRun("dim t, u: String"));
  }

  void CompileAndRun(const std::string& source) {
    ASSERT_EQ(session.Compile(source, true), 0);
    ASSERT_EQ(interpreter.Run(session.compiler->Code().Code()), 0);
  }

  // `source` compiled and run every way, with error reporting (EC) on or
  // off; `reference` the reader's outcome.
  void CompileAndRunEveryWay(const std::string& source, uint8_t reporting, Outcome& reference) {
    ASSERT_EQ(session.Compile(source, true), 0) << "line " << session.compiler->FirstError().Line << " "
                                                << hvWideToAnsi(session.compiler->FirstError().Argument);
    const TVlnCode code = session.compiler->Code().Code();
    real->ErrorReporting = reporting;
    reference = RunEveryWay(code);
    real->ErrorReporting = 0;
  }

  // The program's variables declared, `source` compiled with line markers
  // into `code`, and the program's variable `name` found in the store.
  void CompileFinding(const std::string& source, const char* name, TVlnCode& code, TVlnVariable*& variable) {
    session.compiler->LineMarkers = true;
    ASSERT_NO_FATAL_FAILURE(Declare());
    ASSERT_EQ(session.Compile(source, true), 0);
    code = session.compiler->Code().Code();
    VlnVariables::TVlnVariables& store = session.db.Store();
    const int handle = store.FindVariable(name);
    ASSERT_GT(handle, 0);
    variable = store.VariableAt(handle);
    ASSERT_NE(variable, nullptr);
  }

  void RunWrappedEveryWay(const std::vector<std::string>& statements, const std::string& again, int& failed);
  void RunCountingLoopsEveryWay(bool lineMarkers);

  // Runs the generated programs (job texts or statements) with kept forms
  // off and on; the counts of programs that ran through and that failed.
  void RunGenerated(bool text, int& finished, int& failed) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
      ProgramGenerator generator(seed);
      const std::string source = generator.Program(text);
      SCOPED_TRACE(source);
      ASSERT_EQ(session.Compile(source, !text), 0) << "line " << session.compiler->FirstError().Line << " "
                                                   << hvWideToAnsi(session.compiler->FirstError().Argument);
      const TVlnCode code = session.compiler->Code().Code();
      const Outcome reference = RunOnce(code, false, false);
      ExpectSame(RunOnce(code, false), reference);
      // Twice with kept forms: the second run starts from forms kept by none.
      const Outcome kept = RunOnce(code, true);
      ExpectSame(kept, reference);
      ExpectSame(RunOnce(code, true), reference);
      (reference.status == 0 ? finished : failed) += 1;
      if (HasFailure()) return;
    }
  }
};

TEST_F(KeptFormsTest, GeneratedProgramsRunAsWithTheSolversOwnLookUp) {
  session.compiler->LineMarkers = true;
  Declare();
  int failed = 0, finished = 0;
  RunGenerated(false, finished, failed);
  // The programs reach both ends: some run through, some stop at an error.
  EXPECT_GT(finished, 50);
  EXPECT_GT(failed, 20);
}

TEST_F(KeptFormsTest, GeneratedJobTextsPrintAsWithTheSolversOwnLookUp) {
  session.compiler->LineMarkers = true;
  Declare();
  int failed = 0, finished = 0;
  RunGenerated(true, finished, failed);
  EXPECT_GT(finished, 50);
  EXPECT_GT(failed, 20);
}

TEST_F(KeptFormsTest, AConditionWhoseSkipMarkersChangeItsCodeIsEvaluatedAsCompiledEveryPass) {
  Declare();
  // Left operands that decide in some passes only, and a failing right
  // operand reached in the last pass: its error text and position are
  // those of the condition as compiled, with the skip markers written for
  // the right operands completed before it.
  for (const char* condition : {"p < 3 or p mod 2 = 0 and 12 div (5 - p) > 0",
                                "p > 0 and k >= 0 and 12 div (5 - p) > 0",
                                "k >= 0 and (p > 0 or k < 0) and not (k < 0 and p = 9) and 12 div (5 - p) > 0",
                                "k >= 0 and not (p = 2) and (k < 0 or k >= 0 and s <> 'a') and 12 mod (5 - p) <> 7"}) {
    SCOPED_TRACE(condition);
    ASSERT_EQ(session.Compile(std::string("k := 0\ns := 'x'\nfor p := 1 to 6\n  if ") + condition +
                                  "\n    k := k + 1\n  end\nnext",
                              true),
              0);
    const TVlnCode code = session.compiler->Code().Code();
    const Outcome reference = RunOnce(code, false, false);
    EXPECT_EQ(reference.status, -reference.lastError);
    EXPECT_NE(reference.reported, 0);
    ExpectSame(RunOnce(code, false), reference);
    ExpectSame(RunOnce(code, true), reference);
  }
}

// Statements that fail inside their own expression, where the kept form is
// entered straight from the statement: a zero divisor (integer and real), a
// type mismatch, a result no number holds, inside a built-in's argument,
// and beside them a form nested as deep as the compiler lets code go; each
// alone, inside try, inside a loop that goes on after the handler, and with
// error reporting (EC) on, which sends assignments to the reader.  Status,
// error, argument, line, the reported text and position and every variable
// are the reader's.
std::vector<std::string> FailingStatements() {
  const std::string deep = "k := " + std::string(96, '(') + "p" + std::string(96, ')') + " + 1";
  return {"k := 12 div (p - p)",
          "k := k + p mod (q - q)",
          "r := r / (p - p)",
          "r := r + p / 0.0",
          // Past the largest real in the third statement.
          "r := 1000000000000000.0\nr := r * r * r * r\nr := r * r * r * r\nr := r * r",
          // u is a text to the compiler and a real when the statements run.
          "s := s + u",
          "k := k + Length(s + u)",
          "u := u + 'a'",
          "k := Length(s) + 3 div (k - k)",
          "s := 'x' + Str(12 div (p - p))",
          deep};
}

std::vector<std::string> Wrapped(const std::string& statement) {
  // Every program starts from the same values, so that each of its runs
  // starts where the reference run started.
  const std::string start =
      "p := 2\nq := 5\nk := 0\nr := 0.5\ns := 'x'\nd := MakeDate(2024, 2, 3)\nt := 'u := 1.5'\ndo _t\n";
  return {start + statement + "\nk := k + 1",
          start + "try\n" + statement + "\nexcept\nk := k + 1000\nend\nk := k + 1",
          start + "for i := 1 to 3\ntry\nk := k + i\n" + statement + "\nexcept\nk := k + 1000\nend\nnext\nk := k + 1"};
}

// Each statement in every wrapping run every way, with error reporting (EC)
// off and on, `again` compiled and run before each run; the number of
// runs that failed or left an error.
void KeptFormsTest::RunWrappedEveryWay(const std::vector<std::string>& statements, const std::string& again,
                                       int& failed) {
  for (const std::string& statement : statements) {
    for (const std::string& source : Wrapped(statement)) {
      for (const uint8_t reporting : {0, 1}) {
        SCOPED_TRACE(source + (reporting ? "\n(EC on)" : ""));
        ASSERT_NO_FATAL_FAILURE(CompileAndRun(again));
        Outcome reference;
        ASSERT_NO_FATAL_FAILURE(CompileAndRunEveryWay(source, reporting, reference));
        failed += reference.status != 0 || reference.lastError != 0;
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(KeptFormsTest, ErrorsRaisedInsideDirectlyEnteredFormsAreTheReaders) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  // The compiler takes u's type as the last run left it: a text again.
  int failed = 0;
  ASSERT_NO_FATAL_FAILURE(RunWrappedEveryWay(FailingStatements(), "t := 'u := \"a\"'\ndo _t", failed));
  // The statements do fail (not all of them are taken by a handler).
  EXPECT_GT(failed, 30);
}

// Statements over typed values that the forms compute without the general
// operation where they can: integers at their limits (sums, differences,
// products and quotients wrap or fail as the reader's do), reals and
// integers mixed in both orders with every operator (a zero divisor, a
// result no real holds), a real given to an integer and an integer to a
// real, texts read from a variable into an operand and into a call's
// arguments, a call without arguments, an array's elements, and variables
// that change their type while a loop runs.
std::vector<std::string> TypedStatements() {
  const std::string limit = "9223372036854775807";
  return {
      "k := " + limit + "\nk := k + p\nk := k - p - p",
      "k := -" + limit + " - 1\nk := k - q\nk := k + q + q",
      "k := 3037000500\nk := k * k\nk := k * p * q",
      "k := -" + limit + " - 1\nk := k div -1",
      "k := -" + limit + " - 1\nk := k mod -1",
      "k := " + limit + "\nr := k + 0.5\nr := r * 2 - k",
      "r := p + 0.5\nr := 0.25 * k - r\nr := r / q + p\nr := p - r",
      "r := k / p\nr := p / 4 + q / r",
      "r := r / (k - k)",
      "r := r - 0.5 * (p - p)\nr := p / r",
      "r := 1000000000000000.0\nr := r * r * r * r\nr := r * r * r * r * r",
      "r := 2.5 + p\nk := r * 2\nk := r + k",
      "r := p\nr := r + q\nk := k + r",
      "s := s + Str(k) + s\nk := k + Length(s)",
      "s := 'x' + Str(k mod 1000)\nk := k + Length(s)",
      "s := LeftStr(s + s, p) + s\nk := Length(s) * 2 + Length(s + s)",
      "s := Str(r, 8, 3) + s\ns := s",
      "d := d + p mod 3\nk := k + p * 3 mod 7",
      // A call without arguments, inside calls with one.
      "k := k + Year(Today) div 3000 + Length(Str(Year(Today)))",
      "ra[1] := k + 0.5\nr := ra[1] * 2 + ra[2]\nra[q mod 4] := r / 2",
      "for j := 1 to 3\n  r := r + p * 0.5\n  if j = 2\n    t := 'r := \"a\"'\n    do _t\n  end\nnext",
      "for j := 1 to 3\n  p := p * 3 + j\n  if j = 2\n    t := 'p := 1.5'\n    do _t\n  end\nnext",
      "for j := 1 to 3\n  s := s + Str(j)\n  if j = 2\n    t := 's := 4'\n    do _t\n  end\nnext",
  };
}

TEST_F(KeptFormsTest, TypedValuesAtTheirLimitsAndMixedRunAsTheReaderRunsThem) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  ASSERT_NO_FATAL_FAILURE(CompileAndRun("dim ra: Real[3]"));
  // The compiler takes the types the last run left: the declared ones again.
  int failed = 0;
  ASSERT_NO_FATAL_FAILURE(RunWrappedEveryWay(
      TypedStatements(), "t := 'p := 0'\ndo _t\nt := 'r := 0.5'\ndo _t\nt := 's := \"x\"'\ndo _t", failed));
  // Some do fail: zero divisors, reals out of range, retyped variables.
  EXPECT_GT(failed, 10);
}

// Built-in calls in every argument shape the shortcuts of Str and Length
// meet in a program: constants, each variable alone (u a real while the
// compiler takes it for a text, d a date), nested calls, a call on an
// operation's result, the loop's text building, Str's formats at the
// 64-bit limits and with widths smaller than the number, and arguments the
// routines convert or refuse (u, a real, where a text is expected).
std::vector<std::string> CallStatements() {
  const std::string limit = "9223372036854775807";
  return {
      "s := Str(k) + Str(-p) + Str(0) + Str(" + limit + ") + Str(-" + limit + " - 1)",
      "k := -" + limit + " - 1\ns := Str(k) + Str(k + 1) + Str(k - 1)\nk := Length(s)",
      "k := Length('') + Length('abc') + Length(s) + Length(s + s)",
      "s := 'x' + Str(k mod 1000)\nk := k + Length(s)\ns := 'x' + Str(i mod 1000)",
      "k := Length(Str(Length(Str(k * 1000 + p))))\ns := Str(Length(s + s) mod 7) + s",
      "k := k + Length(Str(k) + 'x' + s)\ns := Str(Length(s))",
      "s := Str(123456, 3) + Str(-123456, 2) + Str(p, 12, 2) + Str(k, 1, 11)",
      "s := Str(-" + limit + " - 1, 30, 11, '.', '*', ',') + Str(" + limit + ", 1, 0, '.')",
      "s := Str(r) + Str(r, 10, 4) + Str(-0.5 * p, 1, 11) + Str(d)",
      "k := Length(p) + Length(r) + Length(d)",
      "k := Length(u)\ns := Str(Length(u) + k)",
      "s := u + Str(k)",
      "s := Str(k div (p - p))",
      "k := Length(s) div (q - q)",
  };
}

TEST_F(KeptFormsTest, BuiltInCallsInEveryArgumentShapeRunAsTheReaderRunsThem) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  int failed = 0;
  ASSERT_NO_FATAL_FAILURE(RunWrappedEveryWay(CallStatements(), "t := 'u := \"a\"'\ndo _t", failed));
  // Some fail: zero divisors, a real taken for a text.
  EXPECT_GT(failed, 6);
}

// Text statements computed on their texts' pieces and made in the
// assigned variable's buffer, in every shape: constants, variables and
// calls as operands, a text joined to itself on either side and twice,
// empty texts, texts growing the buffer pass by pass (and shrinking it
// again), Length read in a numeric statement, a text given to a real (u,
// which the compiler takes for a text: converted or refused as before), and
// the shapes left to the steps (Str with a width and decimals, Str of a
// real, a text joined to a real, a variable retyped while the loop runs).
std::vector<std::string> TextStatements() {
  return {
      "s := 'x' + Str(k mod 1000)\nk := k + Length(s)\ns := 'x' + Str(p)",
      "s := 'a' + s\ns := s + 'b'\ns := s + s\nk := Length(s)",
      "t := ''\ns := t + s + t\nt := s + t\nu := t + 'x' + t",
      "for j := 1 to 12\n  s := s + s + Str(j)\nnext\nk := Length(s)\ns := 'y'\nk := k + Length(s)",
      "for j := 1 to 5\n  s := Str(j) + s + 'z' + s\n  k := k + Length(s)\nnext",
      "for j := 1 to 4\n  s := ''\n  s := s + Str(j * 1000000000000)\n  k := k + Length(s)\nnext",
      "s := Str(p, 5, 2) + 'x'\ns := 'x' + Str(r)\ns := Str(-p) + Str(q) + s",
      "u := 'x' + Str(p)",
      "u := '12' + Str(p)\nk := Length(u)",
      "u := t\nu := t + t",
      "s := s + u + 'x'",
      "s := 'x' + u",
      "for j := 1 to 3\n  s := 'x' + Str(j) + s\n  if j = 2\n    t := 's := 4'\n    do _t\n  end\nnext",
      "for j := 1 to 3\n  s := s + Str(k)\n  if j = 2\n    t := 'k := 1.5'\n    do _t\n  end\nnext",
      "k := p + Length(s) * q + Length(t)",
  };
}

TEST_F(KeptFormsTest, TextStatementsRunAsTheReaderRunsThem) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  names.push_back(u"t");
  names.push_back(u"u");
  int failed = 0;
  // The compiler takes the types the last run left: the declared ones again.
  ASSERT_NO_FATAL_FAILURE(RunWrappedEveryWay(
      TextStatements(), "t := 'u := \"a\"'\ndo _t\nt := 's := \"x\"'\ndo _t\nt := 'k := 0'\ndo _t", failed));
  // Some fail: a text given to an integer, a retyped variable.
  EXPECT_GT(failed, 4);
}

// A text statement assigning to a constant: refused by the form's check
// (error 125) on every pass, as the reader refuses it.
TEST_F(KeptFormsTest, ATextAssignedToAConstantIsRefusedByTheFormsCheck) {
  TVlnCode code;
  TVlnVariable* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(CompileFinding("k := 0\nfor i := 1 to 4\n  try\n    s := 'a' + Str(i) + s\n  except\n"
                                         "    k := k + 1\n  end\nnext",
                                         "s", code, s));
  // Every run starts from the same text.
  const auto start = [s] {
    TVlnVariant x;
    VlnVarSetString(x, u"x", false);
    s->SetValue(x);
  };
  for (const bool constant : {false, true}) {
    SCOPED_TRACE(constant ? "s constant" : "s assignable");
    s->SetFlags(constant ? static_cast<uint8_t>(s->Flags() | kVlnVarConstant)
                         : static_cast<uint8_t>(s->Flags() & ~kVlnVarConstant));
    start();
    const Outcome reference = RunOnce(code, false, false);
    start();
    ExpectSame(RunOnce(code, false), reference);
    start();
    ExpectSame(RunOnce(code, true), reference);
    start();
    ExpectSame(RunOnce(code, true), reference);
    EXPECT_EQ(reference.lastError, constant ? 125 : 0);
  }
  s->SetFlags(static_cast<uint8_t>(s->Flags() & ~kVlnVarConstant));
}

// A constant assigned by a kept statement: the check the form makes before
// its steps reads the variable's own constant flag, through the binding,
// on every run of the form.
TEST_F(KeptFormsTest, AnAssignmentToAConstantIsRefusedByTheFormsCheck) {
  TVlnCode code;
  TVlnVariable* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(CompileFinding(
      "p := 0\nk := 0\nfor i := 1 to 4\n  try\n    p := p + i\n  except\n    k := k + 1\n  end\nnext", "p", code, p));
  for (const bool constant : {false, true}) {
    SCOPED_TRACE(constant ? "p constant" : "p assignable");
    p->SetFlags(constant ? static_cast<uint8_t>(p->Flags() | kVlnVarConstant)
                         : static_cast<uint8_t>(p->Flags() & ~kVlnVarConstant));
    const Outcome reference = RunOnce(code, false, false);
    ExpectSame(RunOnce(code, false), reference);
    ExpectSame(RunOnce(code, true), reference);
    EXPECT_EQ(reference.lastError, constant ? 125 : 0);
  }
  p->SetFlags(static_cast<uint8_t>(p->Flags() & ~kVlnVarConstant));
}

// Counting loops whose increment and test run as one round when the
// counter and the bound are plain integers, and every way out of that case:
// real and mixed counters and bounds, a start past the bound, bounds at
// the integer limits (the counter wraps, the body leaves), the counter and
// the bound changed, retyped or given a text inside the body, the bound
// being the counter, loops nested and inside try, and with error reporting
// (EC) on.  Status, error, argument, line, reported text and position and
// every variable are the reader's.
std::vector<std::string> CountingLoops() {
  const std::string limit = "9223372036854775807";
  return {
      "for i := 1 to 5\n  k := k + i\nnext",
      "for i := 4 to 1\n  k := k + 1\nnext",
      "for i := -3 to -1\n  k := k * 2 + i\nnext",
      "for i := p to q\n  k := k + i\nnext",
      "for i := 1 to q * 2 - p\n  k := k + i\nnext",
      "for i := 1 to 3.5\n  k := k + i\nnext",
      "for i := 1 to r + 2\n  k := k + i\nnext",
      "for r := 0.25 to 3\n  k := k + 1\nnext",
      "for r := 1 to q\n  k := k + 1\nnext",
      "for i := 1 to i + 3\n  k := k + 1\n  if k > 20\n    exit\n  end\nnext",
      "for i := 1 to i\n  k := k + 1\n  if k > 20\n    exit\n  end\nnext",
      "for i := 1 to 10\n  i := i + 2\n  k := k + i\nnext",
      "for i := 1 to 10\n  q := q - 1\n  k := k + i\nnext",
      "q := 10\nfor i := 1 to q\n  k := k + i\n  if i = 4\n    t := 'q := 6.5'\n    do _t\n  end\nnext",
      "for i := 1 to 6\n  k := k + i\n  if i = 3\n    t := 'i := 4.5'\n    do _t\n  end\nnext",
      "for i := 1 to 6\n  k := k + i\n  if i = 3\n    t := 'i := \"a\"'\n    do _t\n  end\nnext",
      "for i := 1 to 6\n  try\n    k := k + i\n    if i = 3\n      t := 'i := \"a\"'\n      do _t\n    end\n"
      "  except\n    k := k + 1000\n  end\nnext",
      "try\n  for i := 1 to 6\n    k := k + 12 div (3 - i)\n  next\nexcept\n  k := k + 1000\nend",
      "for i := " + limit + " - 2 to " + limit + "\n  k := k + 1\n  if k > 5\n    exit\n  end\nnext",
      "q := " + limit + "\nfor i := q - 1 to q\n  k := k + 1\n  if k > 4\n    exit\n  end\nnext",
      "for i := -" + limit + " - 1 to -" + limit + "\n  k := k + 1\n  if k > 4\n    exit\n  end\nnext",
      "for i := 1 to 3\n  for j := i to 3\n    k := k * 3 + j\n  next\nnext",
      "for i := 1 to 3\n  for i := 1 to 2\n    k := k + 1\n  next\nnext",
      "for i := 1 to 4\n  s := s + Str(i)\n  try\n    k := k + 12 div (2 - i)\n  except\n    k := k + 1000\n  end\nnext",
  };
}

// Without line markers the statements of a loop's body, the jump back to
// its increment and the loop's round run in one series: the same again.
TEST_F(KeptFormsTest, CountingLoopsRunAsTheReaderRunsThem) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  for (const bool markers : {true, false}) {
    SCOPED_TRACE(markers ? "line markers" : "no line markers");
    ASSERT_NO_FATAL_FAILURE(RunCountingLoopsEveryWay(markers));
  }
}

void KeptFormsTest::RunCountingLoopsEveryWay(bool lineMarkers) {
  session.compiler->LineMarkers = lineMarkers;
  // The compiler takes i's and q's types as the last run left them:
  // integers again.
  const auto integersAgain = [&] { CompileAndRun("t := 'i := 0'\ndo _t\nt := 'q := 0'\ndo _t"); };
  int failed = 0;
  for (const std::string& loop : CountingLoops()) {
    for (const uint8_t reporting : {0, 1}) {
      integersAgain();
      const std::string source = "p := 2\nq := 5\nk := 0\nr := 0.5\ns := 'x'\ni := 0\nj := 0\n" + loop + "\nk := k + 1";
      SCOPED_TRACE(source + (reporting ? "\n(EC on)" : ""));
      Outcome reference;
      ASSERT_NO_FATAL_FAILURE(CompileAndRunEveryWay(source, reporting, reference));
      failed += reference.status != 0;
      if (HasFailure()) return;
    }
  }
  // Some of the loops do fail: a text given to the counter, a zero divisor.
  EXPECT_GT(failed, 0);
}

// The counter made a constant while the loop runs (by the line hook, which
// leaves the rounds as they are): the increment after it is refused with
// the same error, argument and line as the reader refuses it.
TEST_F(KeptFormsTest, ACounterMadeConstantInsideTheLoopIsRefusedAtItsIncrement) {
  TVlnCode code;
  TVlnVariable* counter = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      CompileFinding("k := 0\nfor i := 1 to 9\n  k := k + i\nnext\nk := k + 100", "i", code, counter));
  const uint8_t flags = counter->Flags();
  int rounds = 0;
  interpreter.LineHook = [&](int32_t, int32_t line, int) {
    // The body's line in its fourth round.
    if (line == 3 && ++rounds == 4) counter->SetFlags(static_cast<uint8_t>(flags | kVlnVarConstant));
    return true;
  };
  const auto run = [&](bool keep, bool decoded) {
    rounds = 0;
    counter->SetFlags(flags);
    return RunOnce(code, keep, decoded);
  };
  const Outcome reference = run(false, false);
  EXPECT_EQ(reference.lastError, 125);
  ExpectSame(run(false, true), reference);
  ExpectSame(run(true, true), reference);
  ExpectSame(run(true, true), reference);
  interpreter.LineHook = nullptr;
  counter->SetFlags(flags);
}

// Statements that run one after another in one entry into the solver and
// are computed on bare numbers where their operands are integers and reals:
// a failure in the middle of a series (its own line, the statements before
// it done, none after it), integers wrapping at their limits inside a
// series, reals and integers mixed, a real given to an integer variable and
// an integer to a real one (the general assignment), a variable retyped or
// given a text between two statements of a series, a statement reading a
// text between numeric ones, a constant in the middle, array elements and a
// series inside a loop whose last statement is the counting loop's
// increment's neighbour.
std::vector<std::string> SeriesStatements() {
  const std::string limit = "9223372036854775807";
  return {
      "p := p + 1\nk := 12 div (p - p)\nq := q + 1",
      "k := k + 1\nr := r / (k - k)\nk := k + 2",
      "s := s + 'a'\nk := k + Length(s) div (p - p)\ns := s + 'b'",
      "k := " + limit + "\nk := k + 1\nk := k * 2 - p\nr := k / 2",
      "k := -" + limit + " - 1\nk := k - 1\nk := k div -1\nk := k mod -1",
      "p := p * q\nr := p + 0.5\nk := r\nk := k * 2 + r",
      "r := 2.75\np := r * 2\nr := p\nq := r / 3 * q",
      "p := 3\nt := 'p := \"a\"'\ndo _t\nk := k + p\nk := k + 1",
      "p := 3\nt := 'p := 1.5'\ndo _t\nk := k + p\np := p * 2\nk := k + p",
      "k := k + p\ns := 'x' + Str(k)\nk := k + Length(s) * q\nr := r * k",
      "k := c + p\nk := k * c\nr := c / 2 + k",
      "ra[1] := k + 0.5\nr := ra[1] * 2 + p\nra[2] := r - k\nk := k + 1",
      "for j := 1 to 4\n  p := p + j\n  k := k + p mod 3\n  r := r + j * 0.25\nnext\nk := k + 1",
      "for j := 1 to 4\n  p := p + j\n  k := k + 6 div (3 - j)\n  q := q + 1\nnext",
  };
}

TEST_F(KeptFormsTest, StatementsInOneSeriesRunAsTheReaderRunsThem) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  ASSERT_NO_FATAL_FAILURE(CompileAndRun("dim ra: Real[3]\nconst c = 7;"));
  // With line markers between the statements and without them.
  for (const bool markers : {true, false}) {
    SCOPED_TRACE(markers ? "line markers" : "no line markers");
    session.compiler->LineMarkers = markers;
    int failed = 0;
    ASSERT_NO_FATAL_FAILURE(RunWrappedEveryWay(SeriesStatements(), "t := 'p := 0'\ndo _t", failed));
    EXPECT_GT(failed, 10);
  }
}

// The second of three statements fails: the run reports that statement's
// line, the first statement's assignment is made and the third's is not,
// whether or not the statements run as a series.
TEST_F(KeptFormsTest, AFailureInTheMiddleOfASeriesReportsItsOwnLine) {
  TVlnCode code;
  TVlnVariable* k = nullptr;
  ASSERT_NO_FATAL_FAILURE(CompileFinding("p := 2\nk := 0\nk := k + 1\nk := k + 12 div (p - p)\nk := k + 5", "k",
                                         code, k));
  const Outcome reference = RunOnce(code, false, false);
  EXPECT_EQ(reference.lastError, reference.status < 0 ? -reference.status : reference.status);
  EXPECT_NE(reference.lastError, 0);
  EXPECT_EQ(reference.errorLine, 4);
  EXPECT_EQ(static_cast<const TVlnSingleVariable*>(k)->Value().Num, 1);
  ExpectSame(RunOnce(code, true), reference);
  EXPECT_EQ(static_cast<const TVlnSingleVariable*>(k)->Value().Num, 1);
  ExpectSame(RunOnce(code, true), reference);
}

// A break hook on a line and a debugger stepping through the run see every
// statement of what would otherwise run as a series, and stop where they
// ask to: the lines and positions they see and the run's outcome are the
// reader's.
TEST_F(KeptFormsTest, HooksSeeEveryStatementOfASeriesAndStopWhereTheyAsk) {
  TVlnCode code;
  TVlnVariable* k = nullptr;
  ASSERT_NO_FATAL_FAILURE(CompileFinding(
      "k := 0\nfor i := 1 to 3\n  p := i\n  k := k + p\n  q := k * 2\n  r := q + 0.5\nnext\nk := k + 100", "k",
      code, k));
  for (const int32_t stopAt : {0, 4, 6}) {
    SCOPED_TRACE("line hook stopping at line " + std::to_string(stopAt));
    std::vector<int32_t> seen;
    interpreter.LineHook = [&](int32_t, int32_t line, int) {
      seen.push_back(line);
      // The second time the line is reached.
      return !(line == stopAt && std::count(seen.begin(), seen.end(), line) == 2);
    };
    const Outcome reference = RunOnce(code, false, false);
    const std::vector<int32_t> referenceLines = seen;
    EXPECT_EQ(reference.status != 0, stopAt != 0);
    seen.clear();
    ExpectSame(RunOnce(code, true), reference);
    EXPECT_EQ(seen, referenceLines);
  }
  interpreter.LineHook = nullptr;
  for (const int stopAfter : {0, 9, 14}) {
    SCOPED_TRACE("step hook stopping after " + std::to_string(stopAfter) + " steps");
    std::vector<int32_t> seen;
    interpreter.StepHook = [&](int32_t position) {
      seen.push_back(position);
      return stopAfter == 0 || static_cast<int>(seen.size()) < stopAfter;
    };
    const Outcome reference = RunOnce(code, false, false);
    const std::vector<int32_t> referencePositions = seen;
    seen.clear();
    ExpectSame(RunOnce(code, true), reference);
    EXPECT_EQ(seen, referencePositions);
  }
  interpreter.StepHook = nullptr;
}

// A break asked for by a statement inside a counting loop's series (Halt)
// is seen before the next instruction: the run stops with the same
// statements done as the reader's, whether the series runs with line
// markers or without; a loop whose body steps its counter down or by a
// real runs as the reader's; a failure in the third statement of a
// loop's series reports that statement, its line and its position.
TEST_F(KeptFormsTest, BreaksCounterStepsAndFailuresInsideALoopsSeriesAreTheReaders) {
  ASSERT_NO_FATAL_FAILURE(DeclareWithTexts());
  const std::vector<std::string> loops = {
      "for i := 1 to 10\n  k := k + 1\n  p := Halt()\n  q := q + 1\nnext\nk := k + 100",
      "for i := 1 to 10\n  k := k + i\n  q := q + 1\n  if i = 3\n    p := Halt()\n  end\nnext\nk := k + 100",
      "for i := 1 to 10\n  k := k + i\n  q := q + 1\n  p := Halt()\nnext\nk := k + 100",
      "for i := 20 to 30\n  i := i - 3\n  k := k + i\n  if i < 5\n    exit\n  end\nnext",
      "for i := 1 to 9\n  i := i - 2 + 1\n  k := k + 1\n  if k > 6\n    i := 12\n  end\nnext",
      "for r := 0.5 to 4\n  r := r + 0.25\n  k := k + 1\nnext",
      "for i := 1 to 5\n  k := k + i\n  q := q * 2\n  p := k div (i - 3)\n  r := r + 1\nnext",
      "for i := 1 to 5\n  k := k + i\n  q := q * 2\n  r := r / (i - i)\n  r := r + 1\nnext",
  };
  for (const bool markers : {true, false}) {
    session.compiler->LineMarkers = markers;
    for (const std::string& loop : loops) {
      const std::string source = "p := 2\nq := 5\nk := 0\nr := 0.5\ns := 'x'\n" + loop;
      SCOPED_TRACE(source + (markers ? "\n(line markers)" : "\n(no line markers)"));
      ASSERT_EQ(session.Compile(source, true), 0);
      const TVlnCode code = session.compiler->Code().Code();
      const Outcome reference = RunEveryWay(code);
      if (loop.find("Halt") != std::string::npos) {
        EXPECT_EQ(reference.status, -9999);
      }
      if (loop.find("div (i - 3)") != std::string::npos || loop.find("(i - i)") != std::string::npos) {
        EXPECT_NE(reference.lastError, 0);
        // The line of the failing statement, the third of the body.
        if (markers) {
          EXPECT_EQ(reference.errorLine, 9);
        }
      }
      if (HasFailure()) return;
    }
  }
}

// Programs whose variables are reached through procedure frames: the
// procedures' parameters and locals have the names of the program's
// variables (so that the same name is another handle inside them), by value
// and by reference, one recurses, one frees its locals of other types in
// the slots another's locals had, and the program uses a module's variable
// and procedure.  The main part calls them in loops and from conditions,
// makes variables while it runs (a definition and statements compiled from
// text), changes a variable's type by assignment and assigns to a constant.
class FrameProgramGenerator {
 public:
  explicit FrameProgramGenerator(uint32_t seed) : random_(seed) {}

  static constexpr const char* kHelper =
      "dim h: Integer\n"
      "h := 3\n"
      "procedure Bump(n: Integer): Integer\n"
      "  h := h + n mod 4\n"
      "  return h\n"
      "endproc\n";

  std::string Program() {
    std::ostringstream out;
    out << "uses Helper\n"
           "dim p, q, k, i, j: Integer\n"
           "dim r: Real\n"
           // u changes its type while the program runs.
           "dim s, t, u: String\n"
           "const c = 7;\n"
           // Parameters named as the program's variables, one by reference.
           "procedure Twice(p: Integer; var q: Integer): Integer\n"
           "  dim k: Integer\n"
           "  k := p * 2\n"
           "  q := q + k mod 5\n"
           "  return k + q\n"
           "endproc\n"
           // Recursion: every level its own k and s in new slots.
           "procedure Depth(n: Integer): Integer\n"
           "  dim k, w: Integer\n"
           "  dim s: String\n"
           "  k := n\n"
           "  s := 'd' + Str(n)\n"
           "  w := 0\n"
           "  if n > 0\n"
           "    w := Depth(n - 1)\n"
           "  end\n"
           "  return k + w + Length(s)\n"
           "endproc\n"
           // Locals of other types where Twice's and Depth's were.
           "procedure Other(var s: String; n: Integer)\n"
           "  dim w: String\n"
           "  dim z: Real\n"
           "  w := s + 'o'\n"
           "  z := n * 0.5\n"
           "  s := LeftStr(w, 6)\n"
           "  r := r + z\n"
           "endproc\n"
           // A run error inside a procedure.
           "procedure Share(n: Integer): Integer\n"
           "  dim k: Integer\n"
           "  k := 12 div n\n"
           "  return k\n"
           "endproc\n"
           // The loop counter of the main part as a local.
           "procedure Count(n: Integer): Integer\n"
           "  dim i, w: Integer\n"
           "  w := 0\n"
           "  for i := 1 to n\n"
           "    w := w + i\n"
           "  next\n"
           "  return w\n"
           "endproc\n";
    for (const std::string& line : {"p := " + std::to_string(Pick(-3, 9)), "q := " + std::to_string(Pick(-3, 9)),
                                    std::string("k := 0"), std::string("u := '0'"), std::string("r := 0.5"),
                                    std::string("s := 'x'"), std::string("t := ''")})
      out << line << "\n";
    loopDepth_ = 0;
    Statements(out, 2, Pick(4, 9));
    return out.str();
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Variable() { return std::string(1, "pqk"[Pick(0, 2)]); }
  std::string Small() { return std::to_string(Pick(-2, 6)); }

  void Statement(std::ostringstream& out) {
    switch (Pick(0, 15)) {
      case 0: out << "k := k + Twice(p, q)\n"; break;
      case 1: out << "p := Depth(q mod 5) + p\n"; break;
      case 2: out << "Other(s, k)\n"; break;
      case 3: out << "k := k + Bump(p) + h\n"; break;
      case 4: out << "h := h + Twice(" << Variable() << ", " << Variable() << ")\n"; break;
      case 5: out << "q := q + Share(" << Variable() << " mod 4)\n"; break;
      case 6: out << "k := Count(" << Small() << ") + k\n"; break;
      case 7: out << Variable() << " := " << Variable() << " + c\n"; break;
      // A statement compiled from text while the program runs.
      case 8: out << "t := '" << Variable() << " := " << Variable() << " * 2 + " << Small() << "'\ndo _t\n"; break;
      // A definition made while the program runs, read afterwards.
      case 9: {
        const std::string name = "dv" + std::to_string(Pick(1, 3));
        out << "t := '" << name << " := p + q'\ndef _t\nt := 'k := k + " << name << "'\ndo _t\n";
        break;
      }
      // The type of u changes with the value assigned to it (the compiler
      // would refuse the assignment, the run takes it).
      case 10: out << "t := 'u := " << (Pick(0, 1) ? "\"u\" + Str(p)" : "p * 1.5") << "'\ndo _t\n"; break;
      case 11: out << (Pick(0, 1) ? "p := p + Length(u)\n" : "s := LeftStr(s + u, 8)\n"); break;
      // Assigning to the constant: a run error.
      case 12: out << "t := 'c := " << Small() << "'\ndo _t\n"; break;
      case 13: out << "r := r + Twice(" << Variable() << ", k) * 0.25\n"; break;
      case 14: out << "s := s + Str(Depth(" << Pick(0, 3) << "))\n"; break;
      default: out << Variable() << " := " << Variable() << " + " << Variable() << " mod 7\n"; break;
    }
  }
  void Statements(std::ostringstream& out, int depth, int count) {
    for (int n = 0; n < count; ++n) {
      switch (depth <= 0 ? 0 : Pick(0, 5)) {
        case 3:
          out << "if Twice(p, q) > " << Pick(0, 12) << " or Depth(" << Pick(0, 2) << ") = p\n";
          Statements(out, depth - 1, Pick(1, 3));
          out << "else\n";
          Statements(out, depth - 1, Pick(1, 2));
          out << "end\n";
          break;
        case 4:
          if (loopDepth_ < 2) {
            const char* counter = loopDepth_ == 0 ? "i" : "j";
            ++loopDepth_;
            out << "for " << counter << " := 1 to " << Pick(2, 5) << "\n";
            Statements(out, depth - 1, Pick(1, 4));
            out << "next\n";
            --loopDepth_;
          } else {
            Statement(out);
          }
          break;
        case 5:
          out << "try\n";
          Statements(out, depth - 1, Pick(1, 3));
          out << "except\n  k := k + 1000\nend\n";
          break;
        default:
          Statement(out);
          break;
      }
    }
  }

  std::mt19937 random_;
  int loopDepth_ = 0;
};

class FrameFormsTest : public ::testing::Test, protected KeptFormsRuns {
 protected:
  FrameFormsTest() : KeptFormsRuns(true) {
    names = {u"p", u"q", u"k", u"i", u"j", u"u", u"r", u"s", u"t", u"h"};
    WriteTestFile(dir.File("Helper.mod"), FrameProgramGenerator::kHelper);
  }
  // Compiles the program with its module; 0 or the compiler's error.
  int CompileProgram(const std::string& source) {
    WriteTestFile(dir.File("main.mod"), source);
    const int status = loader.CompileFile(dir.File("main.mod"));
    if (status != 0) return status;
    UseRealSolver();
    interpreter.SetProgram(&session.compiler->Code().Code());
    // The module's variable is read by name after each run.
    VlnVariables::TVlnVariables& store = session.db.Store();
    store.AddScopeUnit(store.FindUnit("Helper"));
    return 0;
  }

  TempDir dir;
  TVlnModuleLoader loader{*session.db.services, *session.compiler, session.printOut};
};

// A text made in a by-reference parameter's value, which the variable
// passed shares: the texts read from that variable under its own name lie
// in the buffer the text is made in, on either side and twice.
TEST_F(FrameFormsTest, ATextMadeInAValueSharedByReferenceRunsAsTheReaderRunsIt) {
  const std::string source =
      "uses Helper\n"
      "dim p, q, k, i, j: Integer\n"
      "dim r: Real\n"
      "dim s, t, u: String\n"
      "procedure Join(var a: String; n: Integer)\n"
      "  a := 'x' + s + Str(n)\n"
      "  a := s + a\n"
      "  s := a + '-' + s\n"
      "  a := Str(n) + s\n"
      "endproc\n"
      "s := 'ab'\n"
      "for i := 1 to 4\n"
      "  Join(s, i)\n"
      "next\n"
      "t := s\n"
      "Join(t, 9)\n"
      "u := t + s\n";
  ASSERT_EQ(CompileProgram(source), 0) << "line " << session.compiler->FirstError().Line << " "
                                       << hvWideToAnsi(session.db.services->GetErrorTextW());
  const TVlnCode code = session.compiler->Code().Code();
  interpreter.SetProgram(&code);
  const Outcome reference = RunOnce(code, false, false);
  EXPECT_EQ(reference.status, 0);
  ExpectSame(RunOnce(code, false), reference);
  ExpectSame(RunOnce(code, true), reference);
  ExpectSame(RunOnce(code, true), reference);
}

TEST_F(FrameFormsTest, ProgramsThroughProcedureFramesRunAsWithTheSolversOwnLookUp) {
  int failed = 0, finished = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    FrameProgramGenerator generator(seed);
    const std::string source = generator.Program();
    SCOPED_TRACE(source);
    ASSERT_EQ(CompileProgram(source), 0) << "line " << session.compiler->FirstError().Line << " "
                                         << hvWideToAnsi(session.db.services->GetErrorTextW());
    const TVlnCode code = session.compiler->Code().Code();
    interpreter.SetProgram(&code);
    const Outcome reference = RunOnce(code, false, false);
    ExpectSame(RunOnce(code, false), reference);
    ExpectSame(RunOnce(code, true), reference);
    ExpectSame(RunOnce(code, true), reference);
    // Every call's frame is gone again.
    EXPECT_EQ(session.db.Store().FrameBase(), kVlnNoFrame);
    (reference.status == 0 ? finished : failed) += 1;
    if (HasFailure()) return;
  }
  EXPECT_GT(finished, 50);
  EXPECT_GT(failed, 20);
}

// The failing statements inside procedures: called alone, inside try in
// the caller, from a loop, with a try of the procedure's own, and from a
// condition; the procedure's frame is gone again after every failure.
TEST_F(FrameFormsTest, ErrorsRaisedInsideProceduresFormsAreTheReaders) {
  const std::string head =
      "uses Helper\n"
      "dim p, q, k, i, j: Integer\n"
      "dim r: Real\n"
      "dim s, t, u: String\n"
      "procedure Fails(n: Integer): Integer\n"
      "  dim w: Integer\n"
      "  w := n\n"
      "  %s\n"
      "  return w\n"
      "endproc\n"
      "procedure Guards(n: Integer): Integer\n"
      "  dim w: Integer\n"
      "  w := 0\n"
      "  try\n"
      "    w := Fails(n)\n"
      "  except\n"
      "    w := -1\n"
      "  end\n"
      "  return w\n"
      "endproc\n"
      "p := 2\nq := 5\nk := 0\nr := 0.5\ns := 'x'\nt := 'u := 1.5'\ndo _t\n";
  // u is a text to the compiler and a real when the statements run: the
  // type mismatch is the run's.
  const std::vector<std::string> statements = {"w := 12 div (n - n)", "w := w + n mod (n - 2)", "r := r / (n - n)",
                                               "s := s + u",          "w := w + Length(s + u)",
                                               "w := Length(s) + 3 div (w - n)"};
  const std::vector<std::string> bodies = {"k := Fails(p)\n",
                                           "try\n  k := Fails(p)\nexcept\n  k := k + 1000\nend\n",
                                           "for i := 1 to 3\n  k := k + Guards(i)\nnext\n",
                                           "if Fails(q) > 0\n  k := 1\nend\n"};
  int failed = 0;
  for (const std::string& statement : statements) {
    for (const std::string& body : bodies) {
      std::string source = head;
      source.replace(source.find("%s"), 2, statement);
      source += body + "k := k + 1\n";
      SCOPED_TRACE(source);
      ASSERT_EQ(CompileProgram(source), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
      const TVlnCode code = session.compiler->Code().Code();
      interpreter.SetProgram(&code);
      const Outcome reference = RunEveryWay(code);
      EXPECT_EQ(session.db.Store().FrameBase(), kVlnNoFrame);
      failed += reference.status != 0;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failed, 6);
}

// A procedure's value is the accumulator its last expression statement
// left: returned from inside a counting loop's series, after the loop's
// last round, from a loop whose series a failure ends inside try, and
// a bare return after statements.  The values the callers get and every
// variable are the reader's.
TEST_F(FrameFormsTest, ValuesReturnedFromInsideALoopsSeriesAreTheReaders) {
  const std::string head =
      "uses Helper\n"
      "dim p, q, k, i, j: Integer\n"
      "dim r: Real\n"
      "dim s, t, u: String\n"
      "procedure Inner(n: Integer): Integer\n"
      "  dim w, v: Integer\n"
      "  w := 0\n"
      "  v := 0\n"
      "  %s\n"
      "endproc\n"
      "p := 2\nq := 5\nk := 0\nj := 0\nr := 0.5\ns := 'x'\n";
  const std::vector<std::string> bodies = {
      "for v := 1 to 9\n    w := w + v\n    if v = n\n      return w * 2\n    end\n    w := w + 1\n  next\n"
      "  return -1",
      "for v := 1 to n\n    w := w + v\n    w := w * 2\n  next\n  return w",
      "for v := 1 to n\n    w := w + v\n    return w + 0.5\n  next",
      "try\n    for v := 1 to 9\n      w := w + v\n      w := w + 10 div (n - v)\n    next\n  except\n"
      "    return w + 1000\n  end\n  return w",
      "w := n * 3\n  v := w + 1\n  return",
      "for v := 1 to n\n    w := w + v\n  next\n  return",
  };
  for (const std::string& body : bodies) {
    std::string source = head;
    source.replace(source.find("%s"), 2, body);
    source += "k := Inner(3)\nq := Inner(1)\nr := Inner(0) + 0.25\nfor i := 1 to 4\n  j := j + Inner(i)\nnext\n";
    SCOPED_TRACE(source);
    ASSERT_EQ(CompileProgram(source), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
    const TVlnCode code = session.compiler->Code().Code();
    interpreter.SetProgram(&code);
    RunEveryWay(code);
    EXPECT_EQ(session.db.Store().FrameBase(), kVlnNoFrame);
    if (HasFailure()) return;
  }
}

// Record sections run their body once per record, and the body's kept
// instructions and forms live from one record to the next.  Every run
// gets a table of its own with the same rows, since the programs change
// them: rows replaced and appended while the walk is on them, code
// compiled from text in the body and a section nested in it, and arrays
// read and assigned in the body with every error an index or a value can
// make.  The reader alone, the solver's own forms and the kept forms must
// leave the same outcome, the table's rows included.
class TableLoopFormsTest : public ::testing::Test {
 protected:
  struct Table {
    Table() {
      slot = db.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}, {"Gruppe", kTypeLongInt}});
      for (int32_t n : {3, 1, 4, 1, 5, 9, 2, 6}) EXPECT_EQ(db.Append(slot, {{2, n}, {3, n % 3}}), 0);
      db.session->DbContext()->SetCurrentTable(slot);
      db.Solver().ExecutionEnabled = 1;
      VlnVariables::TVlnVariables& store = VlnVariablesOf(*db.session->Services());
      store.Reset();
      store.ClearScope();
      store.AddScopeUnit(0);
      compiler.LineMarkers = true;
      compiler.SetModuleMode(true);
    }
    LanguageDatabase db{false};
    int slot = 0;
    TRecordingPrintOut printOut{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services())};
    TVlnCompiler compiler{*db.session->Services(), printOut};
    TVlnRecordingOutput output;
    TVlnInterpreter interpreter{*db.session->Services(), &output};
  };

  // keep: kept forms; decoded: the solver's forms at all (off: the reader
  // alone, the reference).  reporting: the solver's EC flag.
  RunOutcome RunOnce(const std::string& source, bool keep, bool decoded, uint8_t reporting) {
    Table table;
    auto* solver = dynamic_cast<TVlnCoreSolver*>(&table.db.Solver());
    EXPECT_NE(solver, nullptr);
    if (!solver) return {};
    EXPECT_EQ(table.compiler.CompileText(source, true, "loop.mod"), 0)
        << hvWideToAnsi(table.db.session->Services()->GetErrorTextW());
    table.interpreter.KeepDecodedForms = keep;
    solver->DecodedEvaluation = decoded;
    solver->ErrorReporting = reporting;
    const int status = table.interpreter.Run(table.compiler.Code().Code());
    RunOutcome outcome = OutcomeOf(status, table.interpreter, *table.db.session->Services(), table.output.Lines);
    solver->DecodedEvaluation = true;
    solver->ErrorReporting = 0;
    for (const char* name : {"n", "k", "w", "s", "total[0]", "total[1]", "total[2]", "total[5]", "total[8]",
                             "cnt[0, 0]", "cnt[1, 1]", "cnt[2, 3]", "cnt[3, 4]"}) {
      TVlnVariant value;
      const int error = table.db.Run(table.slot, hvAnsiToWide(name), value);
      outcome.values.push_back(hvAnsiToWide(std::string(name) + "=" + std::to_string(error) + ":" +
                                            (error > 0 ? std::string() : VlnVarToStr(value))));
    }
    // The rows as the run left them, in record order.
    TVlnAccessor& accessor = table.db.Accessor(table.slot);
    for (int16_t at = accessor.First(); at == 0; at = accessor.Next()) {
      TVlnVariant row;
      EXPECT_EQ(table.db.Run(table.slot, u"Str(Nummer) + '/' + Str(Gruppe)", row), 0);
      outcome.values.push_back(row.Str);
    }
    return outcome;
  }

  // The program run the three ways; the reference's outcome.
  RunOutcome RunEveryWay(const std::string& source, uint8_t reporting = 0) {
    SCOPED_TRACE(source + (reporting ? "(EC on)" : ""));
    const RunOutcome reference = RunOnce(source, false, false, reporting);
    ExpectSame(RunOnce(source, false, true, reporting), reference);
    ExpectSame(RunOnce(source, true, true, reporting), reference);
    return reference;
  }

  static constexpr const char* kHead =
      "dim n, k, w: Integer\n"
      "dim total: Real[8]\n"
      "dim cnt: Integer[3, 4]\n"
      "dim s, t: String\n"
      "n := 0; k := 0; w := 1; s := ''\n"
      "primtableis Kunden\n";
};

TEST_F(TableLoopFormsTest, RowsChangedAndCodeCompiledInsideTheWalkRunAsWithoutKeptForms) {
  const std::vector<std::string> bodies = {
      // The current row replaced, then read again by the body's next pass.
      "sub Nummer < 100\n  replace Gruppe = Gruppe + Nummer * 2\n  n := n + Gruppe\n  s := s + Str(Gruppe)\nendsub\n",
      // The walk's own condition no longer holds for a row once replaced.
      "sub Nummer < 100\n  replace Nummer = Nummer * 10 + 100\n  n := n + Nummer\nendsub\n"
      "sub Nummer >= 100\n  k := k + Nummer mod 7\nendsub\n",
      // Rows appended while the walk goes on, met by the walk afterwards.
      "sub Nummer < 100 or Nummer > 1000\n  n := n + 1\n  if Nummer < 5\n    append Nummer = 1000 + n, Gruppe = k\n"
      "  end\n  k := k + Nummer\nendsub\n",
      // A statement compiled from a text that differs from row to row.
      "sub Nummer < 100\n  t := 'k := k + Nummer * ' + Str(n mod 3)\n  do _t\n  n := n + 1\nendsub\n",
      // A section of its own, its condition compiled from a row's value,
      // walking the same table inside the walk.
      "sub Nummer < 100\n  t := 'Nummer > ' + Str(Nummer)\n  sub _t\n    k := k + 1\n  endsub\n  n := n + Nummer\nendsub\n",
      // A definition made inside the body and read by the next statement.
      "sub Nummer < 100\n  t := 'dv := Nummer * 3'\n  def _t\n  t := 'n := n + dv'\n  do _t\nendsub\n",
      // Array elements summed per group, as a report's totals are.
      "sub Nummer < 100\n  total[Gruppe] := total[Gruppe] + Nummer * 2 - n mod 7\n"
      "  cnt[Gruppe, Nummer mod 5] := cnt[Gruppe, Nummer mod 5] + 1\n  n := n + 1\n  k := cnt[1, 1] + total[Gruppe]\n"
      "endsub\n",
  };
  for (const std::string& body : bodies) {
    RunEveryWay(kHead + body);
    if (HasFailure()) return;
  }
}

// Kept instructions last for one walk: a program compiled afterwards into
// the same place, of the same size, walks with its own statements.
TEST_F(TableLoopFormsTest, TheNextProgramsWalkReadsItsOwnStatements) {
  Table table;
  std::vector<int64_t> sums;
  for (const char* step : {"3", "5", "7"}) {
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*table.db.session->Services());
    store.Reset();
    store.ClearScope();
    store.AddScopeUnit(0);
    table.compiler.Clear();
    table.compiler.SetModuleMode(true);
    ASSERT_EQ(table.compiler.CompileText(std::string(kHead) + "sub Nummer < 100\n  total[Gruppe] := total[Gruppe] + " +
                                             step + "\n  n := n + " + step + "\nendsub\n",
                                         true, "loop.mod"),
              0);
    ASSERT_EQ(table.interpreter.Run(table.compiler.Code().Code()), 0);
    for (const char* name : {"n", "total[0]", "total[1]", "total[2]"}) {
      TVlnVariant value;
      ASSERT_EQ(table.db.Run(table.slot, hvAnsiToWide(name), value), 0);
      sums.push_back(static_cast<int64_t>(VlnVarAsFloat(value)));
    }
  }
  // Eight rows: three of group 0, three of group 1, two of group 2.
  EXPECT_EQ(sums, (std::vector<int64_t>{24, 9, 9, 6, 40, 15, 15, 10, 56, 21, 21, 14}));
}

TEST_F(TableLoopFormsTest, ArrayElementErrorsInsideTheWalkAreTheReaders) {
  // Each fails at some records only: an index below 0, past the bound,
  // past a whole number's range, not a number (w becomes a text when the
  // run makes it one), a second index past its bound, and a value of
  // another type assigned.  Reads and assignments alike.
  const std::string textW = "t := 'w := \"a\"'\ndo _t\n";
  struct Case {
    std::string prefix;
    std::string statement;
  };
  const std::vector<Case> cases = {
      {"", "total[Nummer - 2] := total[Nummer - 2] + 1"},
      {"", "k := k + total[Nummer - 2]"},
      {"", "total[Nummer * 2] := Nummer"},
      {"", "n := n + total[Nummer * 2] * 2"},
      // w's product is out of a whole number's range from Nummer 3 on.
      {"w := 1000000000\n", "total[Nummer * w] := 1"},
      {"w := 1000000000\n", "k := total[Nummer * w - 2 * w]"},
      {"", "total[Nummer / 2] := total[Nummer / 4] + 0.5"},
      {textW, "total[w] := 1"},
      {textW, "k := k + cnt[1, w]"},
      {"", "cnt[Gruppe, Nummer] := cnt[Gruppe, Nummer] + 1"},
      {"", "k := k + cnt[Nummer - 3, Gruppe]"},
      {textW, "cnt[Gruppe, 1] := w"},
      {textW, "total[Gruppe] := total[Gruppe] + w"},
  };
  int failed = 0;
  for (const Case& c : cases) {
    const std::vector<std::string> bodies = {
        "sub Nummer < 100\n  n := n + 1\n  " + c.statement + "\n  k := k + 1\nendsub\n",
        "sub Nummer < 100\n  n := n + 1\n  try\n    " + c.statement + "\n  except\n    k := k + 1000\n  end\nendsub\n",
        "try\n  sub Nummer < 100\n    n := n + 1\n    " + c.statement + "\n  endsub\nexcept\n  k := k + 1000\nend\n"};
    for (const std::string& body : bodies) {
      for (const uint8_t reporting : {0, 1}) {
        const RunOutcome reference = RunEveryWay(kHead + c.prefix + body, reporting);
        failed += reference.status != 0 || reference.lastError != 0;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(failed, 30);
}

}  // namespace
