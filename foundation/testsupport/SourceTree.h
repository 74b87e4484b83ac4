// The source folder, where the tests find what is checked in beside them
// (test data, golden tables, fuzz corpora), from whatever folder a test
// executable runs in.  CTest names the folder in VLN_SOURCE_DIR; run by
// hand, the path this header was compiled from serves.  The build compiles
// with paths relative to the build folder, which is also where the test
// executables are, so a relative path is taken from the executable's folder,
// never from the working folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/testsupport/ExecutableFolder.h"

inline std::filesystem::path SourceRoot() {
  namespace fs = std::filesystem;
  const char* source = std::getenv("VLN_SOURCE_DIR");
  if (source && *source) return fs::path(source);
  fs::path header(__FILE__);
  if (header.is_relative()) header = ExecutableFolder() / header;
  return (header.parent_path() / ".." / "..").lexically_normal();
}

// A file or folder of the source tree; a missing one fails the test with
// where it was looked for, so that a test reading it stops on its own
// assertion instead of working on nothing.
inline std::filesystem::path SourcePath(const std::filesystem::path& relative) {
  const std::filesystem::path path = SourceRoot() / relative;
  if (!std::filesystem::exists(path))
    ADD_FAILURE() << "no " << path << " in the source folder; set VLN_SOURCE_DIR to the repository";
  return path;
}
