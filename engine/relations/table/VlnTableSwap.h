// Replacing one table's files by another's all at once: the last step of a
// restructure, which must leave either the old table or the new one whole,
// whatever moment the process dies at.
//
// The swap is a plan of two lists of renames on the table's file system:
// "aside" moves every file of the old table to a name no table has, and
// "install" moves every file of the new table to its final name.  The plan
// is written to a marker file before the first rename ("<table>.$r1"); a
// second marker ("<table>.$r2") is written when every file is aside.  The
// asides are deleted only when every new file is in place.
//
// Invariants:
// - Without "$r1" no file of the old table has been moved: the table is the
//   old one; files of an unfinished new table carry temporary names only.
// - With "$r1" the swap goes forward: recovery finishes the asides, writes
//   "$r2", finishes the installs and removes the asides, "$r1", then "$r2".
//   Each step tests what is already done, so recovery may itself be
//   interrupted and run again.
// - Only one process works on a swap at a time: the swap guard, an OS lock
//   on a file beside the table's lock file, is held for the whole swap and
//   for every recovery.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ThvFileSystem;

struct TVlnSwapPlan {
  std::vector<std::pair<std::string, std::string>> aside;    // old file, its aside name
  std::vector<std::pair<std::string, std::string>> install;  // new file, its final name
};

// The marker files of a table path (directory and base name of the path).
std::string VlnSwapMarkerPath(const std::string& tablePath, int phase);
// A swap of that table is marked and not finished, or its marker was left
// half written.
bool VlnSwapPending(ThvFileSystem& fs, const std::string& tablePath);
// Writes the plan (marker "$r1") and carries it out.  The caller holds the
// guard.  0, or -1 when the marker could not be written (nothing moved),
// or -2 when a step failed after the marker: the swap is then finished by
// the next VlnFinishSwap.
int VlnRunSwap(ThvFileSystem& fs, const std::string& tablePath, const TVlnSwapPlan& plan);
// Finishes a marked swap (the caller holds the guard).  true when none is
// left pending.
bool VlnFinishSwap(ThvFileSystem& fs, const std::string& tablePath);

// The build note "<table>.$rb": the paths of the link tables a restructure
// is about to create under their final names, written (and synced) before
// the first of them is made, so that the next restructure of the table can
// delete those a crash left behind.  Lines, closed by "END"; a note without
// its end was never complete, and nothing it names was created yet.
bool VlnWriteBuildNote(ThvFileSystem& fs, const std::string& tablePath, const std::vector<std::string>& paths);
std::vector<std::string> VlnReadBuildNote(ThvFileSystem& fs, const std::string& tablePath);
void VlnDeleteBuildNote(ThvFileSystem& fs, const std::string& tablePath);

// An OS lock that keeps other processes out of a table's swap.  The file
// sits on the operating-system file system at lockBase + ".$rs" and is
// removed when the holder lets go.
class TVlnSwapGuard {
 public:
  TVlnSwapGuard(ThvFileSystem* osFileSystem, std::string lockBase);
  ~TVlnSwapGuard();
  TVlnSwapGuard(const TVlnSwapGuard&) = delete;
  TVlnSwapGuard& operator=(const TVlnSwapGuard&) = delete;
  // Without waiting; false while another holder has it.
  bool TryAcquire();
  void Release();
  bool Held() const { return handle_ > 0; }

 private:
  ThvFileSystem* fs_;
  std::string path_;
  int32_t handle_ = -1;
};
