// The program's file handles: one process-wide table of open text files,
// handle = position + 1.
//
// Invariants: positions are never removed, only emptied by closing; closed
// positions are reused only once the table holds 1000 positions (the lowest
// empty one first); position 255 stays empty, because handle 255 always names
// the RAM text ("RAMTEXT", any case).  A file that fails to open is never
// registered.  Every operation raises the engine exception on failure: error
// 37 without a text for a handle that names no open file, the RAM text's
// status with "RAMTEXT" when the RAM text fails, the file's own errors
// otherwise.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int64_t kVlnRamTextHandle = 255;

int64_t VlnEasyFileOpen(const std::string& name, uint8_t encoding, uint8_t mode);
// count below 1: all that remain.
std::u16string VlnEasyFileRead(int64_t count, int64_t handle);
std::u16string VlnEasyFileReadLn(int64_t handle);
void VlnEasyFileWrite(const std::u16string& text, int64_t handle);
void VlnEasyFileWriteLn(const std::u16string& text, int64_t handle);
int64_t VlnEasyFileEof(int64_t handle);
void VlnEasyFileClose(int64_t handle);
// 100 minus the open files (negative beyond 100 open files).
int64_t VlnEasyFileFreeCount();
// The RAM text's length for "RAMTEXT"; else the size of the first file that
// matches the name (wildcards allowed), -1 when none does.
int64_t VlnFileSize(const std::string& name);

// The program's end: closes every open file and empties the table, so the
// next run's handles start at 1 again.
void VlnEasyFilesCloseAll();
