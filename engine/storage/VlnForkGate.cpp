// The fork gate of the engine's background passes; see VlnForkGate.h.
#include "engine/storage/VlnForkGate.h"

#include <pthread.h>

#include "engine/storage/VlnTileMemory.h"

namespace {

// Lives as long as the process, so a late fork still finds it.  The child
// gets a fresh gate: the copy it inherits is write-locked by the forking
// thread of the parent, and a read-write lock cannot be unlocked from a
// thread of another id.  The copy is left behind, as the child has no
// thread that could hold it.
std::shared_mutex*& GatePointer() {
  static std::shared_mutex* gate = [] {
    VlnGuardTileMemoryForks();
    ::pthread_atfork([] { GatePointer()->lock(); }, [] { GatePointer()->unlock(); },
                     [] { GatePointer() = new std::shared_mutex; });
    return new std::shared_mutex;
  }();
  return gate;
}

}  // namespace

void VlnGuardBackgroundPassForks() { GatePointer(); }

TVlnBackgroundPass VlnEnterBackgroundPass() { return TVlnBackgroundPass(*GatePointer()); }
