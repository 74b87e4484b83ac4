// The decoded forms the interpreter keeps beside its instructions against
// the solver's own look-up of forms by the code's bytes: generated programs
// (loops, conditions deciding differently from pass to pass, errors inside
// and outside try, strings built in loops) run both ways must leave the
// same variables, the same run status, error, argument and line, and the
// same reported error text and position.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "language/testsupport/InterpretedProgram.h"

namespace {

class ProgramGenerator {
 public:
  explicit ProgramGenerator(uint32_t seed) : random_(seed) {}

  std::string Program() {
    std::ostringstream out;
    out << "p := " << Pick(-3, 9) << "\nq := " << Pick(-3, 9) << "\nk := 0\nr := 0.5\ns := 'x'\n";
    loopDepth_ = 0;
    Statements(out, 2, Pick(3, 7));
    return out.str();
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Integer(int depth) {
    switch (depth <= 0 ? Pick(0, 2) : Pick(0, 9)) {
      case 0: return std::string(1, "pqk"[Pick(0, 2)]);
      case 1: return std::to_string(Pick(-2, 12));
      case 2: return "Length(s)";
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
  std::string Condition(int depth) {
    switch (depth <= 0 ? Pick(0, 2) : Pick(0, 5)) {
      case 0: return Integer(1) + " < " + Integer(1);
      case 1: return Integer(1) + " = " + Integer(1);
      case 2: return "Length(s) >= " + std::to_string(Pick(1, 4));
      case 3: return Condition(depth - 1) + " and " + Condition(depth - 1);
      case 4: return Condition(depth - 1) + " or " + Condition(depth - 1);
      default: return Integer(1) + " <> " + Integer(1);
    }
  }
  void Assignment(std::ostringstream& out) {
    switch (Pick(0, 5)) {
      case 0: out << "p := " << Integer(2) << "\n"; break;
      case 1: out << "q := " << Integer(2) << "\n"; break;
      case 2: out << "k := k + " << Integer(1) << "\n"; break;
      case 3: out << "r := " << Real(1) << "\n"; break;
      case 4: out << "s := " << Text(1) << "\n"; break;
      default: out << "p := p + Length(s) * q\n"; break;
    }
  }
  void Statements(std::ostringstream& out, int depth, int count) {
    for (int i = 0; i < count; ++i) {
      switch (depth <= 0 ? 0 : Pick(0, 6)) {
        case 4:
          out << "if " << Condition(2) << "\n";
          Statements(out, depth - 1, Pick(1, 3));
          out << "else\n";
          Statements(out, depth - 1, Pick(1, 2));
          out << "end\n";
          break;
        case 5:
          if (loopDepth_ < 2) {
            const char* counter = loopDepth_ == 0 ? "i" : "j";
            ++loopDepth_;
            out << "for " << counter << " := 1 to " << Pick(2, 6) << "\n";
            Statements(out, depth - 1, Pick(1, 4));
            out << "next\n";
            --loopDepth_;
          } else {
            Assignment(out);
          }
          break;
        case 6:
          out << "try\n";
          Statements(out, depth - 1, Pick(1, 3));
          out << "except\n  k := k + 1000\nend\n";
          break;
        default:
          Assignment(out);
          break;
      }
    }
  }

  std::mt19937 random_;
  int loopDepth_ = 0;
};

class KeptFormsTest : public ::testing::Test, protected InterpretedProgram {
 protected:
  struct Outcome {
    int status = 0;
    int lastError = 0;
    std::u16string lastArgument;
    int32_t errorLine = 0;
    int reported = 0;
    std::u16string reportedText;
    std::u16string reportedAt;
    int reportedPosition = 0;
    std::vector<std::u16string> values;
  };

  Outcome RunOnce(const TVlnCode& code, bool keep) {
    session.db.services->ClearError();
    interpreter.KeepDecodedForms = keep;
    Outcome outcome;
    outcome.status = interpreter.Run(code);
    outcome.lastError = interpreter.LastError();
    outcome.lastArgument = interpreter.LastErrorArgument();
    outcome.errorLine = interpreter.ErrorLine();
    outcome.reported = session.db.services->ErrorNumber();
    outcome.reportedText = session.db.services->GetErrorTextW();
    outcome.reportedAt = session.db.services->PositionText();
    outcome.reportedPosition = session.db.services->PositionOfError();
    for (const char16_t* name : {u"p", u"q", u"k", u"i", u"j", u"r", u"s"}) {
      int error = 0;
      const TVlnVariant value = Value(name, error);
      outcome.values.push_back(std::u16string(1, static_cast<char16_t>(u'0' + value.VType)) + u":" +
                               (value.VType == ValueType::String ? value.Str : std::u16string()) + u":" +
                               std::u16string(1, static_cast<char16_t>(u'0' + (error > 0))) +
                               hvAnsiToWide(std::to_string(value.Num)));
    }
    return outcome;
  }

  // The program's variables (x and s are the session's own), declared once.
  void Declare() {
    ASSERT_EQ(session.Compile("dim p, q, k, i, j: Integer\ndim r: Real", true), 0);
    UseRealSolver();
    ASSERT_EQ(interpreter.Run(session.compiler->Code().Code()), 0);
  }

  void ExpectSame(const Outcome& kept, const Outcome& reference) {
    EXPECT_EQ(kept.status, reference.status);
    EXPECT_EQ(kept.lastError, reference.lastError);
    EXPECT_EQ(kept.lastArgument, reference.lastArgument);
    EXPECT_EQ(kept.errorLine, reference.errorLine);
    EXPECT_EQ(kept.reported, reference.reported);
    EXPECT_EQ(kept.reportedText, reference.reportedText);
    EXPECT_EQ(kept.reportedAt, reference.reportedAt);
    EXPECT_EQ(kept.reportedPosition, reference.reportedPosition);
    EXPECT_EQ(kept.values, reference.values);
  }
};

TEST_F(KeptFormsTest, GeneratedProgramsRunAsWithTheSolversOwnLookUp) {
  session.compiler->LineMarkers = true;
  Declare();
  int failed = 0, finished = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    ProgramGenerator generator(seed);
    const std::string source = generator.Program();
    SCOPED_TRACE(source);
    ASSERT_EQ(session.Compile(source, true), 0) << "line " << session.compiler->FirstError().Line << " "
                                                << hvWideToAnsi(session.compiler->FirstError().Argument);
    const TVlnCode code = session.compiler->Code().Code();
    const Outcome reference = RunOnce(code, false);
    // Twice with kept forms: the second run starts from forms kept by none.
    const Outcome kept = RunOnce(code, true);
    ExpectSame(kept, reference);
    ExpectSame(RunOnce(code, true), reference);
    (reference.status == 0 ? finished : failed) += 1;
    if (HasFailure()) break;
  }
  // The programs reach both ends: some run through, some stop at an error.
  EXPECT_GT(finished, 50);
  EXPECT_GT(failed, 20);
}

TEST_F(KeptFormsTest, AConditionWhoseSkipMarkersChangeItsCodeIsEvaluatedAsCompiledEveryPass) {
  Declare();
  // Left operands that decide in some passes only, and a failing right
  // operand reached in the last pass: its error text and position are
  // those of the condition as compiled.
  ASSERT_EQ(session.Compile("k := 0\nfor p := 1 to 6\n  if p < 3 or p mod 2 = 0 and 12 div (5 - p) > 0\n"
                            "    k := k + 1\n  end\nnext",
                            true),
            0);
  const TVlnCode code = session.compiler->Code().Code();
  const Outcome reference = RunOnce(code, false);
  EXPECT_EQ(reference.status, -reference.lastError);
  EXPECT_NE(reference.reported, 0);
  ExpectSame(RunOnce(code, true), reference);
}

}  // namespace
