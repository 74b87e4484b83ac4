// The one installed statement runner of the SQL engine.
#include "language/library/VlnStatementRunner.h"

#include <atomic>

namespace {
std::atomic<IVlnStatementRunner*> installed{nullptr};
}

void VlnSetStatementRunner(IVlnStatementRunner* runner) { installed = runner; }

IVlnStatementRunner* VlnStatementRunner() { return installed; }
