// Directory changes as one unit ending on disk; see VlnEntryChanges.h.
#include "engine/storage/VlnEntryChanges.h"

#include <exception>

#include "engine/storage/hvCompoundFileIntf.h"

namespace {

bool SyncFolder(ThvFileSystem& fs, const std::string& path) {
  try {
    return fs.SyncFolderOf(path);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TVlnEntryChanges::TVlnEntryChanges(ThvFileSystem* fs) : fs_(fs) {
  if (auto* compound = dynamic_cast<ThvCompoundFileIntf*>(fs)) {
    if (ThvCompoundFileImpl* single = compound->SharedFile()) section_.emplace(single->CriticalSection());
  }
  if (fs_) undoneAtStart_ = fs_->UndoneChangesCount();
}

bool TVlnEntryChanges::Commit(const std::string& path) {
  if (!fs_) return true;
  auto sync = [&] { return SyncFolder(*fs_, path); };
  bool ok = sync();
  // A sync may first report a failure from before the unit (a commit the
  // idle thread could not make) and leave the unit's changes waiting: while
  // nothing was taken back, they are still to be put on disk.
  if (!ok && fs_->UndoneChangesCount() == undoneAtStart_) ok = sync();
  return ok && fs_->UndoneChangesCount() == undoneAtStart_;
}

bool VlnMadeFilesHold(ThvFileSystem* fs, const std::string& path, uint64_t undoneBefore) {
  if (!fs) return true;
  return SyncFolder(*fs, path) && fs->UndoneChangesCount() == undoneBefore;
}
