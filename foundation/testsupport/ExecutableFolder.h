// The folder of the running test executable.  The build puts beside it, or
// below it, what the tests load or start (test drivers, native libraries,
// programs), so the tests find them without build paths compiled in: a path
// compiled into a program would make every one of its objects differ between
// two checkouts and miss the compiler cache.
#pragma once

#include <filesystem>
#include <system_error>

inline std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}
