// The name of a test instance by the kind of database it runs on, for the
// tests that run once on a directory of files and once on a single-file
// database.  The parameter is a bool, an int or an enumeration whose zero
// is the directory; anything else is the single file.
#pragma once

#include <string>

inline constexpr auto DatabaseKindName = [](const auto& info) -> std::string {
  return static_cast<int>(info.param) != 0 ? "SingleFile" : "Directory";
};
