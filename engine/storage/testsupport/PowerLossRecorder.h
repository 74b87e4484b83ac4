// What a power loss leaves of the files of one folder, for tests: every
// change the process makes there is followed (platform/hvOSFile.h's hook),
// and a shadow folder keeps only what was made durable — a file's contents
// as of its last sync, the folder's names (created, renamed, deleted) as of
// its last folder sync — as a lost page cache would.  The process can be
// ended at any change (_exit), and Restore then turns the folder into what
// would be found after the power came back.
//
//   PowerLossRecorder recorder(dir, shadow, 17);  // dies before change 17
//   ... workload ...
//   // in the parent:
//   PowerLossRecorder::Restore(dir, shadow);
//
// Changes are counted over the folder's files; `syncsOnly` counts only syncs
// and folder syncs, the boundaries at which what survives differs.
//
// `writtenBack` names the files whose writes and length changes the page
// cache is taken to have put on disk the moment they were made (their names
// still need a folder sync): the worst order a cache may write in, which
// only a sync before each write protects against.
//
// Of every other file, the last write made since its last sync is torn: a
// beginning of it, whole 512-byte sectors of the file (the first one as far
// as the write reaches into it), reached the disk, and every sector it did
// not reach keeps what the file held at its last sync — the model invents
// no bytes.  How many sectors each write keeps, from none to all of them,
// follows from the change the power is cut before and the write itself, so
// that the cuts of a run meet every length.  A write that starts past the
// synced end of its file is dropped whole (what lay between was never
// synced).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/hvOSFile.h"

class PowerLossRecorder : public ThvFileChangeHook {
 public:
  // Takes the folder's files as they are now as durable, and installs itself.
  PowerLossRecorder(std::string folder, std::string shadow, int64_t dieBefore = 0, bool syncsOnly = true,
                    std::function<bool(const std::string& name)> writtenBack = {});
  ~PowerLossRecorder() override;
  PowerLossRecorder(const PowerLossRecorder&) = delete;
  PowerLossRecorder& operator=(const PowerLossRecorder&) = delete;

  int Before(const ThvFileChangeEvent& event) override;
  void After(const ThvFileChangeEvent& event) override;
  int64_t Counted() const { return counted_; }

  // Replaces the folder's files by what the shadow kept: each file's synced
  // contents, its last unsynced write torn over them.
  static void Restore(const std::string& folder, const std::string& shadow);

 private:
  // The name inside the folder, or "" for a path elsewhere.
  std::string NameOf(const std::string& path) const;
  void WriteManifest();
  // A file written back at once: the change applied to its kept contents.
  void WriteBack(const ThvFileChangeEvent& event);
  // Any other file's write: the beginning of it that a power loss now
  // would leave, kept as "w<id>" beside the file's synced contents.
  void KeepTornWrite(const ThvFileChangeEvent& event);
  // The sectors of a write that reach the disk.
  int64_t KeptSectors(int64_t id, int64_t sectors) const;

  std::string folder_;
  std::string shadow_;
  int64_t dieBefore_;
  bool syncsOnly_;
  std::function<bool(const std::string& name)> writtenBack_;
  int64_t counted_ = 0;
  int64_t writes_ = 0;  // writes made in the folder, for the tear's length
  int64_t nextId_ = 1;
  std::map<std::string, int64_t> current_;  // names now -> file identity
  std::recursive_mutex mutex_;
};
