// The procedure hook, the print hook and the module switch between solver
// and interpreter; see VlnProcedureCalls.h.
#include "language/calls/VlnProcedureCalls.h"

#include <memory>
#include <vector>

#include "engine/session/VlnServices.h"
#include "foundation/hvCodePage.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"

void VlnConnectProcedureCalls(TVlnCoreSolver& solver, TVlnInterpreter& interpreter) {
  solver.ProcedureHook = [&solver, &interpreter](int32_t self, TVlnDbContext*, TVlnVariant& result, int number) {
    const int status = interpreter.RunBoundProcedure(number, result, self);
    if (status < 0) solver.ErrorText = interpreter.LastErrorArgument();
    return status;
  };
  // The print form prints onto the line of the program's run.
  solver.PrintHook = [&interpreter](const TVlnCode& code, TVlnDbContext*) { return interpreter.PrintCode(code); };
  // The modules current before each enter, innermost last.
  auto previous = std::make_shared<std::vector<int>>();
  TVlnServices* services = &interpreter.Services();
  solver.EnterModuleHook = [services, previous](const std::u16string& name) {
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*services);
    const int module = store.FindUnit(hvWideToAnsi(name));
    if (module <= 0) return -20;
    previous->push_back(store.CurrentUnit());
    store.SetCurrentUnit(module);
    return 0;
  };
  solver.LeaveModuleHook = [services, previous]() {
    if (previous->empty()) return;
    VlnVariablesOf(*services).SetCurrentUnit(previous->back());
    previous->pop_back();
  };
}

void VlnDisconnectProcedureCalls(TVlnCoreSolver& solver) {
  solver.ProcedureHook = nullptr;
  solver.PrintHook = nullptr;
  solver.EnterModuleHook = nullptr;
  solver.LeaveModuleHook = nullptr;
}
