// The vocabulary's entries as the operations of VlnResWords read them: the
// constant rows converted once to the engine's 8-bit code page.
#pragma once

#include <vector>

#include "language/vocabulary/VlnResWords.h"

// Entry number n is element n - 1.  Built on first use (thread-safe), never
// changed afterwards.
const std::vector<TVlnResWord>& VlnResWordTable();
