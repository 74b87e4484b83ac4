// Every change a process makes to the files of one folder, with the bytes of
// each write, kept in a log outside the folder (platform/hvOSFile.h's hook):
// a parent replays it on a copy of the folder as it was when the log began,
// whole or up to any change, and with any subset of the writes between two
// syncs, to build what a kill or a power cut at any moment could leave.
//
//   // in the child, before it opens anything:
//   FileChangeLog log(dir, logPath);
//   ... workload, then _exit ...
//   // in the parent:
//   std::vector<LoggedFileChange> changes = FileChangeLog::Load(logPath);
//   FileChangeLog::Apply(copy, changes[i]);
//
// The log is written through at each change, so that it holds every change
// made before the process ended, however it ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hvOSFile.h"

struct LoggedFileChange {
  ThvFileChange kind;
  std::string name;     // inside the folder
  std::string newName;  // Rename: the new name
  int64_t pos = 0;      // Write: where; SetSize: the new size
  std::vector<uint8_t> data;
};

class FileChangeLog : public ThvFileChangeHook {
 public:
  // Installs itself.
  FileChangeLog(std::string folder, const std::string& logPath);
  ~FileChangeLog() override;
  FileChangeLog(const FileChangeLog&) = delete;
  FileChangeLog& operator=(const FileChangeLog&) = delete;

  int Before(const ThvFileChangeEvent& event) override;
  void After(const ThvFileChangeEvent& event) override;

  static std::vector<LoggedFileChange> Load(const std::string& logPath);
  // Makes the change in the folder as the process made it in its own.
  static void Apply(const std::string& folder, const LoggedFileChange& change);

 private:
  // The name inside the folder, or "" for a path elsewhere.
  std::string NameOf(const std::string& path) const;

  std::string folder_;
  std::FILE* out_;
  std::mutex mutex_;
};
