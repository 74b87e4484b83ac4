// A coder that only holds the scanner state, for the scanner's tests and its
// fuzz target: every compile operation is inert.
#pragma once

#include "engine/session/testsupport/InertCoder.h"

using ScanTestCoder = InertCoder;
