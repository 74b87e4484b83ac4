// The store factory; see VlnVariables.h.
#include "engine/session/VlnVariables.h"

#include <atomic>

namespace {
// Atomic, so the factory can be set and read from different threads without a data race.
std::atomic<TVlnVariablesFactory> variablesFactory{nullptr};
}

void VlnSetVariablesFactory(TVlnVariablesFactory factory) { variablesFactory = factory; }

TVlnVariablesFactory VlnVariablesFactory() { return variablesFactory; }
