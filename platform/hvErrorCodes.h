// The Windows error codes the engine reads back from its file operations, and
// the one mapping that turns a POSIX errno into them.
//
// Every platform call that fails leaves its reason in the calling thread's
// last error (hvGetLastError), as the operating system the engine was
// designed on does; callers ask for it only after a failed call.  The codes
// keep their Windows values because the engine compares against the numbers
// (33, the lock violation, above all).
#pragma once

#include <cstdint>

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_INVALID_FUNCTION = 1;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
constexpr int32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int32_t ERROR_NOT_SAME_DEVICE = 17;
constexpr int32_t ERROR_NO_MORE_FILES = 18;
constexpr int32_t ERROR_GEN_FAILURE = 31;
constexpr int32_t ERROR_SHARING_VIOLATION = 32;
constexpr int32_t ERROR_LOCK_VIOLATION = 33;
constexpr int32_t ERROR_NOT_SUPPORTED = 50;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_DISK_FULL = 112;
constexpr int32_t ERROR_INVALID_NAME = 123;
constexpr int32_t ERROR_NEGATIVE_SEEK = 131;
constexpr int32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr int32_t ERROR_NOT_LOCKED = 158;
constexpr int32_t ERROR_BUSY = 170;
constexpr int32_t ERROR_ALREADY_EXISTS = 183;
constexpr int32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int32_t ERROR_FILE_TOO_LARGE = 223;
constexpr int32_t ERROR_DIRECTORY = 267;

// The Windows code for an errno: the foundation's I/O result table
// (IoResultFromErrno), with the codes the platform's calls need on top (33
// for a refused lock, 6, 183, 145 ...).  ENOENT always gives
// ERROR_FILE_NOT_FOUND;
// callers that can tell a missing directory from a missing file use
// hvErrorFromErrnoForPath.
int32_t hvErrorFromErrno(int err);
// As above, but ENOENT gives ERROR_PATH_NOT_FOUND when the directory part of
// the (native) path does not exist either.
int32_t hvErrorFromErrnoForPath(int err, const char* nativePath);

int32_t hvGetLastError();
void hvSetLastError(int32_t code);
// hvSetLastError(hvErrorFromErrno(errno)).
void hvSetLastErrorFromErrno();
