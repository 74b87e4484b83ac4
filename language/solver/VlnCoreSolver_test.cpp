// The solver without the coder: code bytes written with the code writers,
// evaluated and tested as conditions in every mode.
#include "language/solver/VlnCoreSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/session/VlnServices.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/functions/VlnDateFunctions.h"
#include "language/functions/VlnNumericFunctions.h"
#include "language/functions/VlnStringFunctions.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/store/VlnVariables.h"
#include "language/values/VlnValueHelpers.h"

namespace {

// Writes code bytes by hand. Each writer appends to bytes and returns the object itself, so a
// chain reads in the order of the expression: Code().Int(2).Byte('+').Int(3) is 2 + 3. Nothing
// checks that the result is well formed, which the error tests use to build broken code.
struct Code {
  TVlnCode bytes;
  Code& Int(int64_t n) {
    VlnEmitIntegerConstant(bytes, n);
    return *this;
  }
  Code& Real(double x) {
    VlnEmitDoubleConstant(bytes, x);
    return *this;
  }
  Code& Text(const std::u16string& s) {
    VlnEmitStringConstant(bytes, s);
    return *this;
  }
  Code& Null() { return Byte(CodeByte::Null); }
  Code& Byte(uint8_t b) {
    VlnEmitByte(bytes, b);
    return *this;
  }
  Code& Var(uint16_t handle) {
    VlnEmitTaggedWord(bytes, CodeByte::Variable, handle);
    return *this;
  }
  Code& Fn(uint8_t group, uint8_t token) {
    VlnEmitFunction(bytes, group, token);
    return *this;
  }
  // Splices in finished code without parentheses, so the operators around it bind to it by their
  // usual precedence.
  Code& Add(const Code& other) {
    bytes += other.bytes;
    return *this;
  }
};

// Gives each test its own services and solver, so variables, statistics and options set in one
// test do not reach the next. Eval runs an expression, while Truth and AnalysisUnknown reduce a
// condition to a small result that the tables can compare.
class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnRegisterVariablesStore();
    services = std::make_unique<TVlnServices>(1);
    solver = std::make_unique<TVlnCoreSolver>(*services);
    // Eval's default mode 3 is meant to run with execution on; a solver that a test makes for
    // itself has to set this again.
    solver->ExecutionEnabled = 1;
  }
  void TearDown() override {
    // The solver was built on a reference to the services, so it has to go first. The members are
    // declared in the order that gives the same sequence on destruction.
    solver.reset();
    services.reset();
  }
  VlnVariables::TVlnVariables& Store() { return VlnVariablesOf(*services); }

  // Returns the error number, 0 for success. Positions count from 1, so 1 is the start of the
  // code; the highest table and the end position are dropped, and a test that needs them calls
  // Evaluate itself.
  int Eval(const Code& code, TVlnVariant& value, uint8_t mode = 3) {
    int highest = 0;
    int32_t position = 1;
    return solver->Evaluate(0, code.bytes, highest, value, mode, position);
  }
  // The result code (0 true, 1 false, 2 unknown) of a condition in modes 1
  // to 3, read from modes 2 and 3, which share the truth tables.
  int Truth(const Code& code) {
    // EvaluateCondition takes the code by reference and inserts skip markers into it, so each mode
    // gets a copy of its own and the caller's code stays as written.
    TVlnCode a = code.bytes, b = code.bytes;
    uint16_t positions = 0;
    int error = 0;
    const bool m3 = solver->EvaluateCondition(0, a, positions, error, 3);
    EXPECT_EQ(error, 0);
    const bool m2 = solver->EvaluateCondition(0, b, positions, error, 2);
    EXPECT_EQ(error, 0);
    // Mode 3 holds for true alone, mode 2 for true and unknown. For null = 1, mode 3 gives false
    // and mode 2 true, hence 2; when both give false the condition is false, hence 1.
    return m3 ? 0 : (m2 ? 2 : 1);
  }
  // Whether the analysis (mode 0) gives unknown.
  bool AnalysisUnknown(const Code& code) {
    // A copy again, because this run would also insert its markers into the code.
    TVlnCode c = code.bytes;
    uint16_t positions = 0;
    int error = 0;
    const bool holds = solver->EvaluateCondition(0, c, positions, error, 0);
    EXPECT_EQ(error, 0);
    return holds;
  }

  std::unique_ptr<TVlnServices> services;
  std::unique_ptr<TVlnCoreSolver> solver;
};

// A condition part with the given truth: 5 (true), 0 (false), null = 1
// (unknown).
Code Part(int truth) {
  // The argument is a result code of Truth, not a C++ truth value: 0 asks for a true part and
  // therefore yields the nonzero constant 5.
  Code c;
  if (truth == 0) return c.Int(5);
  if (truth == 1) return c.Int(0);
  return c.Null().Byte(CodeByte::Equal).Int(1);
}

TEST_F(SolverTest, LiteralsAndArithmetic) {
  // The type decides which expectation counts: text for String results, number for the others. The
  // 0 in the String rows is not looked at.
  struct Case {
    Code code;
    uint16_t type;
    double number;
    std::u16string text;
  };
  // The rows fix precedence (2+3*4 is 14, with parentheses 20), the result type (7/2 is Float 3.5,
  // Div gives Integer 3), the leading sign (-5-1 is -6), substrings and rounding. Substrings count
  // from 1 and take a start and a length, so [2,3] of "abcdef" is "bcd"; without a length one
  // character is taken. Rounding leaves an Integer an Integer.
  std::vector<Case> cases = {
      {Code().Int(2).Byte('+').Int(3).Byte('*').Int(4), ValueType::Integer, 14, u""},
      {Code().Byte('(').Int(2).Byte('+').Int(3).Byte(')').Byte('*').Int(4), ValueType::Integer, 20, u""},
      {Code().Int(7).Byte('/').Int(2), ValueType::Float, 3.5, u""},
      {Code().Int(7).Byte(CodeByte::Mod).Int(3), ValueType::Integer, 1, u""},
      {Code().Int(7).Byte(CodeByte::Div).Int(2), ValueType::Integer, 3, u""},
      {Code().Byte('-').Int(5).Byte('-').Int(1), ValueType::Integer, -6, u""},
      {Code().Text(u"a").Byte('+').Text(u"b"), ValueType::String, 0, u"ab"},
      {Code().Text(u"abcdef").Byte('[').Int(2).Byte(',').Int(3).Byte(']'), ValueType::String, 0, u"bcd"},
      {Code().Text(u"abcdef").Byte('[').Int(2).Byte(']'), ValueType::String, 0, u"b"},
      {Code().Real(2.345).Byte(';').Int(2), ValueType::Float, 2.35, u""},
      {Code().Int(7).Byte(';').Int(2), ValueType::Integer, 7, u""},
      {Code().Real(1.23456789012345).Byte(';').Int(12), ValueType::Float, 1.2345678901, u""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TVlnVariant v;
    // ASSERT ends the test here, as the checks below would otherwise judge a value from a failed
    // run.
    ASSERT_EQ(Eval(cases[i].code, v), 0) << i;
    EXPECT_EQ(v.VType, cases[i].type) << i;
    if (cases[i].type == ValueType::String) {
      EXPECT_EQ(v.Str, cases[i].text) << i;
    } else {
      // Compared with a tolerance, since decimals such as 2.35 have no exact double.
      EXPECT_NEAR(VlnVarAsFloat(v), cases[i].number, 1e-9) << i;
    }
  }
}

TEST_F(SolverTest, ErrorsOfTheEvaluator) {
  struct Case {
    Code code;
    int error;
    std::u16string text;
  };
  // Code that is empty or stops inside a constant gives 41. The error text carries the detail: the
  // two types of a failed conversion, the operator with its operand type, the token that was
  // expected, or the unknown byte itself as a character (205 is 0xCD).
  std::vector<Case> cases = {
      {Code(), 41, u""},
      {Code().Byte(CodeByte::Int64Constant).Byte(1), 41, u""},
      {Code().Int(1).Byte('+').Text(u"a"), 44, u"String->Integer"},
      {Code().Byte('-').Text(u"a"), 42, u"- & String"},
      {Code().Byte(205), 45, u"\xCD"},
      {Code().Byte('(').Int(1), 56, u")"},
      {Code().Int(1).Byte('/').Int(0), 178, u""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TVlnVariant v;
    EXPECT_EQ(Eval(cases[i].code, v), cases[i].error) << i;
    // An empty text in a row means that the text is left unchecked, not that it has to be empty.
    if (!cases[i].text.empty()) {
      EXPECT_EQ(solver->ErrorText, cases[i].text) << i;
    }
  }
  // Range faults are not errors outside execution.
  TVlnVariant v;
  // The same division that gives 178 in mode 3 passes in mode 0.
  EXPECT_EQ(Eval(Code().Int(1).Byte('/').Int(0), v, 0), 0);
}

TEST_F(SolverTest, TruthTablesOfEveryMode) {
  // Tables are indexed by, and hold, the result codes of Truth: 0 true, 1 false, 2 unknown.
  const int notTable[3] = {1, 0, 2};
  // False wins over unknown, so unknown and false is 1, while unknown and true stays 2. In the or
  // table true wins in the same way.
  const int andTable[3][3] = {{0, 1, 2}, {1, 1, 1}, {2, 1, 2}};
  const int orTable[3][3] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 2}};
  for (int a = 0; a < 3; ++a) {
    // Checks the parts alone first, so a failure in the tables below points to the operators.
    EXPECT_EQ(Truth(Part(a)), a);
    EXPECT_EQ(Truth(Code().Byte(CodeByte::Not).Add(Part(a))), notTable[a]) << a;
    // Analysis: not keeps only unknown.
    EXPECT_EQ(AnalysisUnknown(Code().Byte(CodeByte::Not).Add(Part(a))), a == 2) << a;
    for (int b = 0; b < 3; ++b) {
      // In a condition the comma is the and operator.
      const Code andCode = Code().Add(Part(a)).Byte(CodeByte::Comma).Add(Part(b));
      const Code orCode = Code().Add(Part(a)).Byte(CodeByte::Or).Add(Part(b));
      EXPECT_EQ(Truth(andCode), andTable[a][b]) << a << " and " << b;
      EXPECT_EQ(Truth(orCode), orTable[a][b]) << a << " or " << b;
      // Analysis differs from the truth tables. True and unknown is unknown in andTable, but
      // analysis wants both sides unknown; true or unknown is true in orTable, but analysis
      // reports unknown as soon as one side is.
      EXPECT_EQ(AnalysisUnknown(andCode), a == 2 && b == 2) << a << " and " << b;
      EXPECT_EQ(AnalysisUnknown(orCode), a == 2 || b == 2) << a << " or " << b;
      // Mode 1 never holds.
      TVlnCode c = orCode.bytes;
      uint16_t positions = 0;
      int error = 0;
      EXPECT_FALSE(solver->EvaluateCondition(0, c, positions, error, 1));
    }
  }
}

TEST_F(SolverTest, ComparisonsWithNullAreUnknown) {
  struct Case {
    Code code;
    int truth;
  };
  // A null operand makes a comparison unknown, and not keeps it so; a null bound does the same to
  // a range. A lone value is a condition too: null is unknown, 0 and the empty string are false, 5
  // is true. In a Like pattern ? stands for one character and * for any run, so "M?i*" matches
  // "Meier".
  std::vector<Case> cases = {
      {Code().Null().Byte(CodeByte::Equal).Int(1), 2},
      {Code().Int(1).Byte(CodeByte::NotEqual).Null(), 2},
      {Code().Byte(CodeByte::Not).Byte('(').Null().Byte(CodeByte::Equal).Int(1).Byte(')'), 2},
      {Code().Int(3).Byte(CodeByte::RangeFrom).Null().Byte(CodeByte::LessEqual).Int(5), 2},
      {Code().Null(), 2},
      {Code().Int(0), 1},
      {Code().Int(5), 0},
      {Code().Text(u""), 1},
      {Code().Int(3).Byte(CodeByte::RangeFrom).Int(1).Byte(CodeByte::LessEqual).Int(5), 0},
      {Code().Int(2).Byte(CodeByte::Less).Int(3), 0},
      {Code().Int(3).Byte(CodeByte::LessEqual).Int(3), 0},
      {Code().Int(3).Byte(CodeByte::GreaterEqual).Int(4), 1},
      {Code().Int(4).Byte(CodeByte::Greater).Int(3), 0},
      {Code().Text(u"Meier").Byte(CodeByte::Contains).Text(u"ei"), 0},
      {Code().Text(u"Meier").Byte(CodeByte::Like).Text(u"M?i*"), 0},
      {Code().Text(u"Meier").Byte(CodeByte::Like).Text(u"X*"), 1},
      {Code().Text(u"Meier").Byte(CodeByte::Similar).Text(u"Mayer"), 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Truth(cases[i].code), cases[i].truth) << i;
}

TEST_F(SolverTest, InValueLists) {
  Code list;
  list.Int(1).Byte(',').Int(2).Byte(',').Int(3);
  // VlnEmitValueList wraps the comma-separated constants into the list form that In expects as its
  // right side.
  auto in = [&](int64_t n) {
    Code c;
    c.Int(n).Byte(CodeByte::In);
    VlnEmitValueList(c.bytes, list.bytes);
    return c;
  };
  EXPECT_EQ(Truth(in(2)), 0);
  EXPECT_EQ(Truth(in(4)), 1);
  // A plain constant after In is refused, and the error text names the bracket that was expected.
  TVlnCode bad = Code().Int(1).Byte(CodeByte::In).Int(1).bytes;
  uint16_t positions = 0;
  int error = 0;
  solver->EvaluateCondition(0, bad, positions, error, 3);
  EXPECT_EQ(error, 56);
  EXPECT_EQ(solver->ErrorText, u"[");
}

TEST_F(SolverTest, ConditionErrors) {
  uint16_t positions = 0;
  int error = 0;
  TVlnCode empty;
  // An empty condition means no restriction and holds in every mode, even in mode 1, where the or
  // conditions of TruthTablesOfEveryMode never hold.
  for (uint8_t mode = 0; mode <= 3; ++mode) EXPECT_TRUE(solver->EvaluateCondition(0, empty, positions, error, mode));
  // After the complete comparison 1 = 1 a further operand is left over; the whole condition then
  // fails with 56 instead of ignoring the rest.
  TVlnCode extra = Code().Int(1).Byte(CodeByte::Equal).Int(1).Int(2).bytes;
  EXPECT_FALSE(solver->EvaluateCondition(0, extra, positions, error, 3));
  EXPECT_EQ(error, 56);
  EXPECT_EQ(solver->ErrorText, u"or");
  // The range has its lower bound, but an operand follows where LessEqual and the upper bound
  // belong.
  TVlnCode between = Code().Int(1).Byte(CodeByte::RangeFrom).Int(1).Int(2).bytes;
  solver->EvaluateCondition(0, between, positions, error, 3);
  EXPECT_EQ(error, 48);
}

TEST_F(SolverTest, SkipMarkersAreInsertedOnceAndChangeNoResult) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (uint8_t op : {CodeByte::Comma, CodeByte::Or})
        for (uint8_t mode = 0; mode <= 3; ++mode) {
          const Code original = Code().Add(Part(a)).Byte(op).Add(Part(b)).Byte(op).Add(Part(a));
          TVlnCode code = original.bytes;
          uint16_t positions = 0;
          int error = 0;
          const bool first = solver->EvaluateCondition(0, code, positions, error, mode);
          // Two operators, each followed by a marker of three bytes: the tag and a length word.
          // They are inserted in every mode, whether or not the left side decides.
          ASSERT_EQ(code.size(), original.bytes.size() + 6);
          const TVlnCode extended = code;
          // Taken after the first run, so that only the run with the markers already in place is
          // counted.
          const int64_t before = solver->RightOperandsEvaluated;
          const bool second = solver->EvaluateCondition(0, code, positions, error, mode);
          EXPECT_EQ(first, second);
          EXPECT_EQ(code, extended);  // nothing inserted twice
          // Or is settled by a true first part, and by a false one. The result then carries over
          // to the second operator, so neither right side is evaluated. Mode 0 never skips and
          // evaluates both, hence before + 2.
          const bool decided = op == CodeByte::Or ? a == 0 : a == 1;
          if (mode != 0 && decided) {
            EXPECT_EQ(solver->RightOperandsEvaluated, before);  // both right sides skipped
          } else if (mode == 0) {
            EXPECT_EQ(solver->RightOperandsEvaluated, before + 2);
          }
        }
  // The marker holds the length of the right operand.
  TVlnCode code = Code().Int(5).Byte(CodeByte::Or).Text(u"xyz").bytes;
  uint16_t positions = 0;
  int error = 0;
  solver->EvaluateCondition(0, code, positions, error, 3);
  ASSERT_EQ(static_cast<uint8_t>(code[3]), CodeByte::SkipField);
  EXPECT_EQ(static_cast<uint8_t>(code[4]), 9);  // "A", count word, three units
  EXPECT_EQ(static_cast<uint8_t>(code[5]), 0);
}

TEST_F(SolverTest, VariablesAndAssignments) {
  const int x = Store().AddSingle("x", false, ValueType::Integer);
  ASSERT_GT(x, 0);
  TVlnVariant v;
  // The assignment takes the whole sum on its right, so x becomes 42 and not 41.
  ASSERT_EQ(Eval(Code().Var(x).Byte(CodeByte::Assign).Int(41).Byte('+').Int(1), v), 0);
  ASSERT_EQ(Eval(Code().Var(x), v), 0);
  EXPECT_EQ(v.Num, 42);
  // A test of a condition assigns nothing.
  TVlnCode condition = Code().Var(x).Byte(CodeByte::Assign).Int(7).Byte(CodeByte::Equal).Int(7).bytes;
  EXPECT_EQ(solver->TestCondition(0, condition, 3), 0);
  ASSERT_EQ(Eval(Code().Var(x), v), 0);
  EXPECT_EQ(v.Num, 42);
  // String into an Integer variable: the variable turns into a String one,
  // unless strict.
  const int y = Store().AddSingle("y", false, ValueType::Integer);
  TVlnVariant text;
  VlnVarSetString(text, u"abc", false);
  int error = 0;
  // Option 1 makes assignment strict: the conversion fails with 44. With option 0 the same call
  // succeeds and changes the variable's type.
  solver->ExchangeOption(1);
  solver->AssignValue(y, text, error);
  EXPECT_EQ(error, 44);
  EXPECT_EQ(solver->ErrorText, u"String->Integer");
  solver->ExchangeOption(0);
  // Cleared so that the check below sees the outcome of the second assignment alone.
  error = 0;
  solver->AssignValue(y, text, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Store().Variable(y)->Type(), ValueType::String);
  // Unknown variable.
  EXPECT_EQ(Eval(Code().Var(999), v), 51);
}

TEST_F(SolverTest, NestedEvaluationsRestoreTheState) {
  // A defined variable is computed by a nested evaluation in the middle of
  // an expression and of a condition.
  TVlnTableSet none;
  const int d = Store().AddDefVariable("d", none);
  ASSERT_GT(d, 0);
  Store().SetDefinition(d, Code().Int(4).Byte('*').Int(5).bytes);
  VlnRegisterSolver();
  // This solver comes from the registered factory instead of the fixture. The registration is
  // taken back at once, so later tests do not find it; the solver already made stays usable.
  std::unique_ptr<TVlnSolver> registered(VlnSolverFactory()(*services));
  VlnUnregisterSolver();
  auto& core = static_cast<TVlnCoreSolver&>(*registered);
  core.ExecutionEnabled = 1;
  TVlnVariant v;
  int highest = 0;
  int32_t position = 1;
  const Code sum = Code().Int(1).Byte('+').Var(d).Byte('+').Int(2);
  ASSERT_EQ(core.Evaluate(0, sum.bytes, highest, v, 3, position), 0);
  // d is 4 * 5 = 20, so the sum is 1 + 20 + 2 = 23. The end position one past the last byte shows
  // that the nested run gave the outer reading position back.
  EXPECT_EQ(v.Num, 23);
  EXPECT_EQ(position, static_cast<int32_t>(sum.bytes.size()) + 1);
  TVlnCode condition = Code().Var(d).Byte(CodeByte::Equal).Int(20).Byte(CodeByte::Comma).Int(1).bytes;
  uint16_t positions = 0;
  int error = 0;
  EXPECT_TRUE(core.EvaluateCondition(0, condition, positions, error, 3));
  // An error of a nested run does not leak into the outer one.
  Store().SetDefinition(d, Code().Int(1).Byte('+').Text(u"a").bytes);
  // Evaluate moves position on, so it goes back to 1 before each run. The outer call returns the
  // nested 44, yet nothing stays pending and the next expression evaluates normally.
  position = 1;
  EXPECT_EQ(core.Evaluate(0, sum.bytes, highest, v, 3, position), 44);
  EXPECT_EQ(core.PendingError(), 0);
  position = 1;
  EXPECT_EQ(core.Evaluate(0, Code().Int(3).bytes, highest, v, 3, position), 0);
  EXPECT_EQ(v.Num, 3);
}

TEST_F(SolverTest, ChoiceAndCountingLoop) {
  // Choice(sel, 10, 20, 30).
  auto choice = [](int64_t selector) {
    Code args;
    args.Int(selector);
    std::vector<uint32_t> offsets;
    for (int64_t n : {10, 20, 30}) {
      args.Byte(',');
      // Offsets count from 1 and point at the first byte of each branch, behind its comma. With a
      // two-byte selector the first one is 4. The entry added after the loop marks the end of the
      // last branch.
      offsets.push_back(static_cast<uint32_t>(args.bytes.size() + 1));
      args.Int(n);
    }
    offsets.push_back(static_cast<uint32_t>(args.bytes.size() + 1));
    Code c;
    VlnEmitChoice(c.bytes, offsets, args.bytes);
    return c;
  };
  TVlnVariant v;
  ASSERT_EQ(Eval(choice(2), v), 0);
  EXPECT_EQ(v.Num, 20);
  // A selector that matches no branch takes the last one, so 0 gives 30.
  ASSERT_EQ(Eval(choice(0), v), 0);
  EXPECT_EQ(v.Num, 30);
  // After the chosen branch the evaluator goes on behind the whole Choice, so + 1 applies to 10
  // and the branches for 20 and 30 are passed over.
  ASSERT_EQ(Eval(Code().Add(choice(1)).Byte('+').Int(1), v), 0);
  EXPECT_EQ(v.Num, 11);
  // NTimes-style loop: i from 0 to 3 adding into s.
  const int i = Store().AddSingle("i", false, ValueType::Integer);
  const int s = Store().AddSingle("s", false, ValueType::Integer);
  // The nested code holds the loop variable, the bound and the body s := s + i, separated by
  // commas.
  auto loop = [&](int64_t bound) {
    Code nested;
    nested.Var(i).Byte(',').Int(bound).Byte(',').Var(s).Byte(CodeByte::Assign).Var(s).Byte('+').Var(i);
    Code c;
    VlnEmitNLoop(c.bytes, nested.bytes);
    return c;
  };
  ASSERT_EQ(Eval(loop(3), v), 0);
  // The loop's value is 3 and s is 0+1+2+3 = 6. With bound -1 the body does not run: the value is
  // -1 and s stays 6.
  EXPECT_EQ(v.Num, 3);
  ASSERT_EQ(Eval(Code().Var(s), v), 0);
  EXPECT_EQ(v.Num, 6);
  ASSERT_EQ(Eval(loop(-1), v), 0);
  EXPECT_EQ(v.Num, -1);
  ASSERT_EQ(Eval(Code().Var(s), v), 0);
  EXPECT_EQ(v.Num, 6);
}

TEST_F(SolverTest, Statistics) {
  const int x = Store().AddSingle("x", false, ValueType::Integer);
  TVlnTableSet tables;
  VlnSetInclude(tables, 1);
  // A statistic is identified by its code bytes: the marker, the kind, one more byte and the code
  // of the expression it collects, here the variable x.
  auto key = [&](uint8_t kind) {
    std::string k;
    k.push_back(static_cast<char>(kVlnStatisticMarker));
    k.push_back(static_cast<char>(kind));
    k.push_back(1);
    k += Code().Var(x).bytes;
    return k;
  };
  const int first = Store().AddStatisticFunction(key(1), ValueType::Integer, tables);
  const int last = Store().AddStatisticFunction(key(2), ValueType::Integer, tables);
  const int sum = Store().AddStatisticFunction(key(4), ValueType::Integer, tables);
  const int max = Store().AddStatisticFunction(key(5), ValueType::Integer, tables);
  const int min = Store().AddStatisticFunction(key(6), ValueType::Integer, tables);
  const int maxN = Store().AddStatisticFunction(key(kVlnStatMaxN), ValueType::Integer, tables);
  const int minN = Store().AddStatisticFunction(key(kVlnStatMinN), ValueType::Integer, tables);
  const int count = Store().AddStatisticFunction(key(9), ValueType::Integer, tables);
  const int avg = Store().AddStatisticFunction(key(kVlnStatAvg), ValueType::Float, tables);
  const std::vector<int64_t> values = {5, 9, 3, 7, 1};
  for (int64_t n : values) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    int error = 0;
    // x has to be set before the update, because each statistic evaluates its expression at that
    // moment. TableRecordLoop calls UpdateStatistics in the same way, once for each record that
    // satisfies the condition.
    solver->AssignValue(x, v, error);
    ASSERT_EQ(solver->UpdateStatistics(tables), 0);
  }
  auto value = [&](int handle) {
    TVlnVariant v;
    Store().Variable(handle)->GetValue(v);
    return VlnVarAsFloat(v);
  };
  std::vector<int64_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(value(first), 5);
  EXPECT_EQ(value(last), 1);
  EXPECT_EQ(value(sum), 25);
  EXPECT_EQ(value(max), sorted.back());
  EXPECT_EQ(value(min), sorted.front());
  EXPECT_EQ(value(count), 5);
  EXPECT_DOUBLE_EQ(value(avg), 5.0);
  // MaxN and MinN keep the two best, best first; their value is the next.
  auto* fMax = dynamic_cast<TVlnStatisticFunction*>(Store().Variable(maxN));
  auto* fMin = dynamic_cast<TVlnStatisticFunction*>(Store().Variable(minN));
  // ASSERT guards the indexing below, as reading past the end of Extra would be undefined.
  ASSERT_EQ(fMax->Extra.size(), 2u);
  EXPECT_EQ(fMax->Extra[0].Num, 9);
  EXPECT_EQ(fMax->Extra[1].Num, 7);
  EXPECT_EQ(value(maxN), 5);
  EXPECT_EQ(fMin->Extra[0].Num, 1);
  EXPECT_EQ(fMin->Extra[1].Num, 3);
  EXPECT_EQ(value(minN), 5);
  // A set that does not contain the functions' tables feeds nothing.
  TVlnTableSet other;
  // The functions were added for table 1; a set holding only table 2 leaves the count at 5.
  VlnSetInclude(other, 2);
  ASSERT_EQ(solver->UpdateStatistics(other), 0);
  EXPECT_EQ(value(count), 5);
  solver->ResetStatistics(0, tables, false);
  EXPECT_EQ(dynamic_cast<TVlnStatisticFunction*>(Store().Variable(count))->HasValue, 0);
}

// Every routine of the string, date/time and numeric tables is reached
// through the evaluator by its group and code, with the same outcome as
// calling the routine itself.
TEST_F(SolverTest, EveryBuiltInFunctionThroughTheEvaluator) {
  std::vector<std::vector<TVlnVariant>> argumentLists;
  auto i = [](int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  };
  auto r = [](double x) {
    TVlnVariant v;
    VlnVarSetFloat(v, false, ValueType::Float, x);
    return v;
  };
  auto t = [](std::u16string s) {
    TVlnVariant v;
    VlnVarSetString(v, s, false);
    return v;
  };
  TVlnVariant date;
  VlnVarSetDate(date, 738000);
  // The lists deliberately do not suit every routine. A wrong number or type of arguments has to
  // give the same error number both ways, so failures are compared as well as results.
  argumentLists = {{}, {i(3)}, {r(2.5)}, {t(u"Hallo Welt")}, {date}, {i(2), i(3)}, {t(u"abc"), i(2)},
                   {t(u"a,b"), t(u",")}, {r(3.14159), i(8), i(2)}, {i(2024), i(2), i(29)}};
  auto codeOf = [](uint8_t group, uint8_t token, const std::vector<TVlnVariant>& args) {
    Code c;
    c.Fn(group, token);
    // No arguments means no parentheses at all, not an empty pair.
    if (!args.empty()) {
      c.Byte('(');
      for (size_t k = 0; k < args.size(); ++k) {
        if (k) c.Byte(',');
        VlnEmitValueConstant(c.bytes, args[k]);
      }
      c.Byte(')');
    }
    return c;
  };
  int reached = 0;
  for (uint8_t group : {200, 201, 202, 206, 207}) {
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int token = 1; token < 256; ++token) {
      const TVlnFunctionEntry* entry = VlnFindFunction(group, static_cast<uint8_t>(token));
      if (!entry) continue;
      ++reached;
      const std::string name = entry->Name;
      // These answer differently from call to call, so only their result type is compared.
      const bool unstable = name == "Random" || name == "Now" || name == "Today";
      for (const auto& args : argumentLists) {
        TVlnFunctionContext ctx;
        VlnUseSessionSettings(ctx, *services);
        // Eval runs in mode 3 with execution on, so the direct call has to say that it executes
        // too; otherwise the two error numbers could differ.
        ctx.Executing = true;
        // Lends the direct call the solver's own conversion, so both ways convert arguments by the
        // same rules and report the same text.
        ctx.Convert = [&](TVlnVariant& dest, const TVlnVariant& source, uint16_t type, std::u16string& text) {
          const int status = solver->ConvertValue(dest, source, type, false);
          if (status < 0) text = solver->ErrorText;
          return status;
        };
        TVlnVariant direct;
        VlnVarSetNull(direct);
        entry->Routine(ctx, args, direct);
        TVlnVariant viaSolver;
        const int error = Eval(codeOf(group, static_cast<uint8_t>(token), args), viaSolver);
        if (name == "Val" || name == "ValStr" || name == "RealVal") continue;  // text through the coder
        EXPECT_EQ(error, ctx.ErrorNumber) << name << " with " << args.size();
        if (error == 0 && ctx.ErrorNumber == 0) {
          EXPECT_EQ(viaSolver.VType, direct.VType) << name;
          if (unstable) continue;
          if (direct.VType == ValueType::String) {
            EXPECT_EQ(viaSolver.Str, direct.Str) << name;
          } else {
            EXPECT_EQ(VlnVarAsFloat(viaSolver), VlnVarAsFloat(direct)) << name;
          }
        }
      }
    }
  }
  // Each group and code pair counts once. A table entry outside the listed groups, or two entries
  // sharing a pair, would make the count fall short.
  EXPECT_EQ(reached, static_cast<int>(VlnStringFunctionTable().size() + VlnDateFunctionTable().size() +
                                      VlnNumericFunctionTable().size()));
}

TEST_F(SolverTest, TableLevelCodeRefusesOutsideEffects) {
  TVlnVariant v;
  const Code delMemo = Code().Fn(202, 24).Byte('(').Text(u"x").Byte(')');
  // The refusal is decided for each function, not for its group: in group 201 code 4 is refused
  // with its name as the error text, while code 3 still runs.
  solver->TableLevel = true;
  EXPECT_EQ(Eval(delMemo, v), 45);
  EXPECT_EQ(solver->ErrorText, u"DelMemo");
  EXPECT_EQ(Eval(Code().Fn(204, 2).Byte('(').Text(u"f.txt").Byte(')'), v), 45);
  EXPECT_EQ(solver->ErrorText, u"Rewrite");
  EXPECT_EQ(Eval(Code().Fn(201, 4).Byte('(').Text(u"f.txt").Byte(')'), v), 45);
  EXPECT_EQ(solver->ErrorText, u"DelFile");
  // Pure functions still run.
  EXPECT_EQ(Eval(Code().Fn(201, 3).Byte('(').Text(u"abc").Byte(')'), v), 0);
  EXPECT_EQ(v.Str, u"ABC");
  // A program keeps its rights: the routine itself is reached.
  solver->TableLevel = false;
  // Only the refusal is ruled out; what the routine itself answers for "x" is not part of this
  // test.
  EXPECT_NE(Eval(delMemo, v), 45);
}

}  // namespace
