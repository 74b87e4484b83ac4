// The folder the build puts the native test library "VlnTestExt" in
// ("testexternal" beside the test programs), with its closing slash.
#pragma once

#include <string>

#include "foundation/testsupport/ExecutableFolder.h"

inline std::string TestExternalFolder() { return (ExecutableFolder() / "testexternal").string() + "/"; }
