// One fuzz input as a run of the solver, shared by the libFuzzer target
// fuzz_solver and the test that replays its corpus.
//
// Input: a flag byte (low two bits the mode, bit 2 strict, bit 3
// table-level), then expression code.  The code is evaluated as an
// expression, checked, evaluated as a condition twice (the second run sees
// the skip markers of the first) and run as a check-only assignment list.
// The store holds an Integer, a String, a 3x3 Integer array and a variable
// defined by an expression that reads itself.  Execution stays off: a
// counting loop runs as long as its bound asks, which a program may do but
// a fuzzer must not wait for.
//
// Checks: nothing crashes or reads outside the code (the sanitizers see to
// that); positions stay inside the code; a condition only grows by whole
// skip fields; evaluating the condition again gives the same result.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "language/VlnLanguage.h"
#include "language/code/VlnExpressionCode.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"

namespace vln_solver_fuzzing {

// The solver of a session of a program that started the language (the
// factories, the library objects, the external-call table), with the
// store's variables above.  The language stays started while it lives.
struct TSolverBench {
  TSolverBench() {
    VlnStartLanguage();
    services = std::make_unique<TVlnServices>(1);
    services->SetCoder(VlnCoderFactory()(*services));
    services->SetSolver(VlnSolverFactory()(*services));
    solver = static_cast<TVlnCoreSolver*>(services->Solver());
    auto& store = VlnVariablesOf(*services);
    store.AddSingle("i", false, ValueType::Integer);
    store.AddSingle("s", false, ValueType::String);
    store.AddArray("a", false, VlnMakeDimensionBlock(ValueType::Integer, {3, 3}), ValueType::Integer);
    TVlnTableSet none;
    const int d = store.AddDefVariable("d", none);
    TVlnCode definition;
    VlnEmitTaggedWord(definition, CodeByte::Variable, static_cast<uint16_t>(d));
    VlnEmitByte(definition, CodeByte::Plus);
    VlnEmitIntegerConstant(definition, 1);
    store.SetDefinition(d, definition);
  }
  ~TSolverBench() {
    services.reset();
    VlnEndLanguage();
  }
  TSolverBench(const TSolverBench&) = delete;
  TSolverBench& operator=(const TSolverBench&) = delete;

  std::unique_ptr<TVlnServices> services;
  TVlnCoreSolver* solver = nullptr;  // owned by the services
};

// The fuzz target's bench, for the whole run.
inline TSolverBench& Bench() {
  static TSolverBench bench;
  return bench;
}

// False when a check fails.
inline bool RunOne(TSolverBench& bench, const uint8_t* data, size_t size) {
  if (size == 0) return true;
  TVlnCoreSolver& solver = *bench.solver;
  const uint8_t flags = data[0];
  const uint8_t mode = flags & 3;
  solver.ExchangeOption((flags & 4) ? 1 : 0);
  solver.TableLevel = (flags & 8) != 0;
  solver.ExecutionEnabled = 0;
  const TVlnCode code(reinterpret_cast<const char*>(data + 1), size - 1);
  TVlnVariant value;
  int highest = 0;
  int32_t position = 1;
  solver.Evaluate(0, code, highest, value, mode, position);
  if (position < 1 || position > static_cast<int32_t>(code.size()) + 1) return false;
  solver.Check(0, code);
  TVlnCode condition = code;
  uint16_t positions = 0;
  int error = 0, secondError = 0;
  const bool first = solver.EvaluateCondition(0, condition, positions, error, mode);
  if (condition.size() < code.size() || (condition.size() - code.size()) % 3 != 0) return false;
  const TVlnCode extended = condition;
  const bool second = solver.EvaluateCondition(0, condition, positions, secondError, mode);
  if (error == 0 && secondError == 0 && first != second) return false;
  if (error == 0 && condition != extended) return false;
  solver.ExecuteAssignmentList(code, false, error, true);
  solver.PendingError();
  return true;
}

inline bool RunOne(const uint8_t* data, size_t size) { return RunOne(Bench(), data, size); }

}  // namespace vln_solver_fuzzing
