// The coder factory; see VlnCoder.h.
#include "engine/session/VlnCoder.h"

#include <atomic>

namespace {
// Atomic, so one thread may read the factory while another replaces it; null means none
// registered.
std::atomic<TVlnCoderFactory> coderFactory{nullptr};
}

void VlnSetCoderFactory(TVlnCoderFactory factory) { coderFactory = factory; }

TVlnCoderFactory VlnCoderFactory() { return coderFactory; }
