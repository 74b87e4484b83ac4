// Test helpers for the compound file: raw bytes of the file at documented
// offsets, hand-written hex, and views that hold the file's critical section
// so that the idle-release thread cannot commit between two steps of a test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/hvCriticalSection.h"

// "81 75 E4 39" -> those four bytes.
std::string Hex(const std::string& text);
// The bytes as "81 75 E4 39" (for messages).
std::string ToHex(const std::string& bytes);
// count bytes of the file at offset.
std::string FileBytes(const std::string& path, int64_t offset, int64_t count);
// Overwrites bytes of the file at offset.
void PatchFile(const std::string& path, int64_t offset, const std::string& bytes);
// A 32-bit little-endian value as its four bytes.
std::string LE32(int32_t value);
std::string LE64(int64_t value);

// A view attached to a compound file.
std::unique_ptr<ThvCompoundFileIntf> OpenCompoundView(const std::string& path, bool readOnly = false,
                                                      bool exclusive = false);
// Writes a new compound file.
void CreateCompoundFile(const std::string& path);

// Writes count bytes of pattern byte (position % 251 + seed) into a new inner
// file and closes it.
void WritePatternFile(ThvCompoundFileIntf& view, const std::string& name, int64_t size, int seed);
// True when the inner file holds exactly that pattern.
bool HasPattern(ThvCompoundFileIntf& view, const std::string& name, int64_t size, int seed);
// The whole inner file, or "<missing>".
std::string InnerFile(ThvCompoundFileIntf& view, const std::string& name);
void PutInnerFile(ThvCompoundFileIntf& view, const std::string& name, const std::string& bytes);

// A one-way channel of single bytes between forked processes.
class TestPipe {
 public:
  TestPipe();
  ~TestPipe();
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;
  void Send(char c);
  // The next byte, or 0 when none came within the time-out (a test that
  // waits in vain fails instead of hanging).
  char Receive(int timeoutMs = 30000);

 private:
  int fds_[2] = {-1, -1};
};

// body run in a forked child; its result (0..255) becomes the exit code.
// The parent must not have the compound file open when it forks: the child
// would share its handle, and with it its locks.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The exit code; -1 when the child crashed or was killed after timeoutMs.
  int Wait(int timeoutMs = 60000);

 private:
  int pid_ = -1;
};

// Which of the lock bytes 768 to 777 a handle holds, as ten '1' or '0'.
std::string LockedBytes(const std::string& path);
