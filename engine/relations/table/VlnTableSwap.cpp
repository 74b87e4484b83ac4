// Replacing a table's files by another table's files so that a crash at any
// moment leaves one of the two whole.  See VlnTableSwap.h for the protocol.
//
// Marker "$r1" holds the plan as lines "A<tab>from<tab>to" and
// "I<tab>from<tab>to", closed by a line "END"; it is written under the name
// "$r0" and renamed, so that a "$r1" is always complete.  Marker "$r2" is
// empty: its presence says every old file is aside.
#include "engine/relations/table/VlnTableSwap.h"

#include <exception>

#include "engine/storage/VlnEntryChanges.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnFileHelpers.h"

namespace {

bool WriteWhole(ThvFileSystem& fs, const std::string& name, const std::string& text) {
  fs.DeleteFile(name);
  const int32_t handle = fs.CreateFile(name);
  if (handle <= 0) return false;
  bool ok = false;
  try {
    ok = text.empty() || fs.WriteAt(handle, text.data(), 0, static_cast<int32_t>(text.size())) ==
                             static_cast<int32_t>(text.size());
    ok = fs.SyncFile(handle) && ok;
  } catch (const std::exception&) {
    ok = false;
  }
  fs.CloseFile(handle);
  return ok;
}

bool ReadWhole(ThvFileSystem& fs, const std::string& name, std::string& text) {
  const int32_t handle = fs.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (handle <= 0) return false;
  bool ok = true;
  try {
    const int64_t size = fs.GetFileSize(handle);
    text.assign(static_cast<size_t>(size < 0 ? 0 : size), '\0');
    ok = text.empty() || fs.ReadAt(handle, text.data(), 0, static_cast<int32_t>(text.size())) ==
                             static_cast<int32_t>(text.size());
  } catch (const std::exception&) {
    ok = false;
  }
  fs.CloseFile(handle);
  return ok;
}

std::string PlanText(const TVlnSwapPlan& plan) {
  std::string text;
  for (const auto& [from, to] : plan.aside) text += "A\t" + from + "\t" + to + "\n";
  for (const auto& [from, to] : plan.install) text += "I\t" + from + "\t" + to + "\n";
  return text + "END\n";
}

bool ParsePlan(const std::string& text, TVlnSwapPlan& plan) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "END") return true;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos || first != 1) return false;
    auto entry = std::make_pair(line.substr(first + 1, second - first - 1), line.substr(second + 1));
    if (line[0] == 'A')
      plan.aside.push_back(entry);
    else if (line[0] == 'I')
      plan.install.push_back(entry);
    else
      return false;
  }
  return false;
}

}  // namespace

std::string VlnSwapMarkerPath(const std::string& tablePath, int phase) {
  const FileNameParts parts = VlnSplitFileName(tablePath);
  return parts.directory + parts.baseName + ".$r" + std::to_string(phase);
}

bool VlnSwapPending(ThvFileSystem& fs, const std::string& tablePath) {
  return fs.AnyFileExists(
      {VlnSwapMarkerPath(tablePath, 1), VlnSwapMarkerPath(tablePath, 2), VlnSwapMarkerPath(tablePath, 0)});
}

int VlnRunSwap(ThvFileSystem& fs, const std::string& tablePath, const TVlnSwapPlan& plan) {
  const std::string draft = VlnSwapMarkerPath(tablePath, 0);
  const std::string marker = VlnSwapMarkerPath(tablePath, 1);
  // A draft that a failed commit of somebody else took back in part must
  // never become the marker: the undone count tells.
  const uint64_t undoneBefore = fs.UndoneChangesCount();
  if (!WriteWhole(fs, draft, PlanText(plan)) || fs.UndoneChangesCount() != undoneBefore) {
    fs.DeleteFile(draft);
    return -1;
  }
  {
    TVlnEntryChanges marking(&fs);
    if (!fs.RenameFile(draft, marker)) {
      fs.DeleteFile(draft);
      marking.Commit(draft);
      return -1;
    }
    // A marker whose commit fails may stand or not (a single file took it
    // back, a folder sync left it open): the caller finishes the swap or
    // finds that it never began.
    if (!marking.Commit(marker)) return -2;
  }
  return VlnFinishSwap(fs, tablePath) ? 0 : -2;
}

// Each phase's renames or deletes are one unit ending on disk: a failed
// commit of another writer in between (another table's flush, the idle
// commit) would otherwise take back part of a phase behind this one's back,
// and the next phase would go on from a state the marker does not describe —
// up to deleting the old files while the new ones are not in place.
bool VlnFinishSwap(ThvFileSystem& fs, const std::string& tablePath) {
  const std::string first = VlnSwapMarkerPath(tablePath, 1);
  const std::string second = VlnSwapMarkerPath(tablePath, 2);
  // A draft never renamed is a swap that never began.
  fs.DeleteFile(VlnSwapMarkerPath(tablePath, 0));
  if (!fs.FileExists(second)) {
    if (!fs.FileExists(first)) return true;
    std::string text;
    TVlnSwapPlan plan;
    if (!ReadWhole(fs, first, text) || !ParsePlan(text, plan)) return false;
    {
      TVlnEntryChanges asides(&fs);
      for (const auto& [from, to] : plan.aside) {
        if (fs.FileExists(from) && !fs.FileExists(to) && !fs.RenameFile(from, to)) return false;
        if (fs.FileExists(from)) return false;
      }
      if (!asides.Commit(first)) return false;
    }
    const uint64_t undoneBefore = fs.UndoneChangesCount();
    if (!WriteWhole(fs, second, std::string()) || !fs.SyncFolderOf(second) ||
        fs.UndoneChangesCount() != undoneBefore || !fs.FileExists(second))
      return false;
  }
  if (fs.FileExists(first)) {
    std::string text;
    TVlnSwapPlan plan;
    if (!ReadWhole(fs, first, text) || !ParsePlan(text, plan)) return false;
    {
      TVlnEntryChanges installs(&fs);
      for (const auto& [from, to] : plan.install) {
        if (!fs.FileExists(from)) continue;
        if (fs.FileExists(to) || !fs.RenameFile(from, to)) return false;
      }
      if (!installs.Commit(first)) return false;
    }
    // The old files go only when every new one is in place.
    for (const auto& [from, to] : plan.install)
      if (fs.FileExists(from) || !fs.FileExists(to)) return false;
    {
      TVlnEntryChanges removal(&fs);
      for (const auto& [from, to] : plan.aside) {
        if (fs.FileExists(to) && !fs.DeleteFile(to)) return false;
      }
      if (!fs.DeleteFile(first)) return false;
      if (!removal.Commit(first)) return false;
    }
  }
  TVlnEntryChanges last(&fs);
  fs.DeleteFile(second);
  return last.Commit(second) && !fs.FileExists(second);
}

// --- build note ---------------------------------------------------------------------

namespace {

std::string BuildNotePath(const std::string& tablePath) {
  const FileNameParts parts = VlnSplitFileName(tablePath);
  return parts.directory + parts.baseName + ".$rb";
}

}  // namespace

bool VlnWriteBuildNote(ThvFileSystem& fs, const std::string& tablePath, const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += path + "\n";
  const std::string note = BuildNotePath(tablePath);
  const bool written = WriteWhole(fs, note, text + "END\n");
  fs.SyncFolderOf(note);
  return written;
}

std::vector<std::string> VlnReadBuildNote(ThvFileSystem& fs, const std::string& tablePath) {
  std::string text;
  std::vector<std::string> paths;
  const std::string note = BuildNotePath(tablePath);
  if (!fs.FileExists(note) || !ReadWhole(fs, note, text)) return paths;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line == "END") return paths;
    paths.push_back(line);
  }
  return {};
}

void VlnDeleteBuildNote(ThvFileSystem& fs, const std::string& tablePath) {
  const std::string note = BuildNotePath(tablePath);
  if (fs.FileExists(note)) fs.DeleteFile(note);
}

// --- guard ----------------------------------------------------------------------------

TVlnSwapGuard::TVlnSwapGuard(ThvFileSystem* osFileSystem, std::string lockBase)
    : fs_(osFileSystem), path_(std::move(lockBase) + ".$rs") {}

TVlnSwapGuard::~TVlnSwapGuard() { Release(); }

bool TVlnSwapGuard::TryAcquire() {
  if (Held()) return true;
  if (!fs_) return false;
  int32_t handle = fs_->OpenFile(path_, fmOpenReadWrite | fmShareDenyNone);
  if (handle <= 0) handle = fs_->CreateFile(path_);
  if (handle <= 0) return false;
  if (fs_->LockRange(handle, true, 0, 1) == 0) {
    fs_->CloseFile(handle);
    return false;
  }
  handle_ = handle;
  return true;
}

void TVlnSwapGuard::Release() {
  if (!Held()) return;
  fs_->UnlockRange(handle_, true, 0, 1);
  fs_->CloseFile(handle_);
  handle_ = -1;
  fs_->DeleteFile(path_);
}
