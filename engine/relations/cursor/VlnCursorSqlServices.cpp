// The one installed set of the SQL engine's cursor services.
#include "engine/relations/cursor/VlnCursorSqlServices.h"

#include <atomic>

namespace {
std::atomic<IVlnCursorSqlServices*> installed{nullptr};
}

void VlnSetCursorSqlServices(IVlnCursorSqlServices* services) { installed = services; }

IVlnCursorSqlServices* VlnCursorSqlServices() { return installed; }
