// The shell's tests name the environment guard from here; it lives with the
// foundation's test helpers, which every layer's tests can use.
#pragma once

#include "foundation/testsupport/ScopedEnv.h"
