// The registered solver factory: set once by the language's start-up call,
// read by the local session when it opens a database.
#include "engine/session/VlnSolver.h"

#include <atomic>

namespace {
std::atomic<TVlnSolverFactory> solverFactory{nullptr};
}  // namespace

void VlnSetSolverFactory(TVlnSolverFactory factory) { solverFactory.store(factory); }

TVlnSolverFactory VlnSolverFactory() { return solverFactory.load(); }
