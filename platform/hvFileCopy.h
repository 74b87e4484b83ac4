// Copying one file's bytes into another, as the language's copy members
// need it: the source opened for reading, the target created (replacing an
// existing file), both closed whatever happens.
#pragma once

#include <cstdint>
#include <string>

// 0, or the Windows error code of the open, read or write that failed.
int32_t hvCopyFile(const std::string& source, const std::string& target);
