// A program compiled from source and run by the interpreter over the real
// solver, for the interpreter's and the procedure calls' tests.  The
// compiler's test session compiles with its stub solver; the real solver
// replaces the stub once, on the first run, and belongs to the services
// from then on, while the stub stays here until the end of the test.
// Expressions are evaluated over the store as the program left it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "language/calls/VlnProcedureCalls.h"
#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/solver/VlnCoreSolver.h"

struct InterpretedProgram {
  // Procedure calls from expressions need the solver connected to the
  // interpreter; without the connection a call is refused.
  explicit InterpretedProgram(bool connectProcedureCalls = false) : connectProcedureCalls(connectProcedureCalls) {}

  void UseRealSolver() {
    if (real) return;
    stub.reset(session.db.services->Solver());
    real = new TVlnCoreSolver(*session.db.services);
    real->ExecutionEnabled = 1;
    session.db.services->SetSolver(real);  // owned by the services from here
    if (connectProcedureCalls) VlnConnectProcedureCalls(*real, interpreter);
  }
  // Compiles the module and makes it the interpreter's program over the
  // real solver, without running it: 0 or the compiler's status.
  int Load(const std::string& source) {
    const int compiled = session.Compile(source, true);
    if (compiled != 0) return compiled;
    UseRealSolver();
    interpreter.SetProgram(&session.compiler->Code().Code());
    return 0;
  }
  // The value of an expression over the store as the program left it.
  TVlnVariant Value(const std::u16string& text, int& error) {
    TVlnCode code;
    EXPECT_EQ(session.db.Compile(text, 0, code), 0) << std::string(text.begin(), text.end());
    TVlnVariant value;
    error = real->Execute(0, code, value);
    return value;
  }
  // The number in the variable x.
  int64_t X() {
    int error = 0;
    const TVlnVariant value = Value(u"x", error);
    EXPECT_LE(error, 0);
    return value.Num;
  }

  const bool connectProcedureCalls;
  CompilerTestSession session;
  std::unique_ptr<TVlnSolver> stub;
  TVlnCoreSolver* real = nullptr;
  TVlnRecordingOutput output;
  TVlnInterpreter interpreter{*session.db.services, &output};
};
