// The folder the build puts the test language drivers in ("testdrivers"
// beside the test programs), with its closing slash.
#pragma once

#include <string>

#include "foundation/testsupport/ExecutableFolder.h"

inline std::string TestDriverFolder() { return (ExecutableFolder() / "testdrivers").string() + "/"; }
