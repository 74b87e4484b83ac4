// Connects the solver's calls of module procedures (from expressions), its
// print form and ExecMacro's module switch to the interpreter that runs the
// program.
//
// Invariants: the solver binds a procedure's parameters and releases its
// frame itself; the connection only runs the bound procedure's code and
// hands back its result, status and error text.  The module switch is
// nested: each leave restores the module current before the matching enter.
#pragma once

class TVlnCoreSolver;
class TVlnInterpreter;

// Both objects must outlive the connection (until VlnDisconnectProcedureCalls
// or the solver's end).
void VlnConnectProcedureCalls(TVlnCoreSolver& solver, TVlnInterpreter& interpreter);
void VlnDisconnectProcedureCalls(TVlnCoreSolver& solver);
