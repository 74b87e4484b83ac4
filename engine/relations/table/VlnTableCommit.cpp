// The table's part of a commit that spans several tables.  The session
// first has every table prepare (PrepareCommit: all pages on disk, the
// journal kept, a commit link beside the journal that names the session's
// commit mark), then writes the mark in one durable step, then lets each
// journal go (EndJournal), and finally removes the mark.
//
// The commit link is a small file beside the journal ("<table>.tcl", for a
// relation table ".rcl") holding the absolute path of the commit mark on
// the OS file system.  A journal found after a crash is undone unless its
// link names a complete mark (one that lists the link): then all its pages
// were on disk before the mark was written, and only the journal and its
// link are deleted.  An empty or torn mark is one whose session died
// before the transaction was committed; every table of it is undone alike.
//
// Invariants:
// - A link is written only after every page of its table's transaction is
//   on disk, and it is deleted before a new journal of the table starts
//   (StartJournal) and after the journal it belongs to is gone, so a link
//   never vouches for another transaction's journal.
// - A mark's name is random per transaction, so a mark left behind by a
//   crash never matches a later link.
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "platform/hvOSFile.h"

namespace {

// A link holds one path and a mark one line per table; anything longer is
// not a file this engine wrote.
constexpr int64_t kMaxCommitFileSize = 1 << 20;

}  // namespace

std::string VlnReadCommitFile(ThvFileSystem& fs, const std::string& name) {
  if (!fs.FileExists(name)) return std::string();
  const int32_t handle = fs.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (handle < 0) return std::string();
  const int64_t size = fs.GetFileSize(handle);
  std::string text;
  if (size > 0 && size <= kMaxCommitFileSize) {
    text.resize(static_cast<size_t>(size));
    if (fs.ReadAt(handle, text.data(), 0, static_cast<int32_t>(size)) != size) text.clear();
  }
  fs.CloseFile(handle);
  return text;
}

bool VlnCommitMarkListsLink(const std::string& markText, const std::string& link) {
  size_t start = 0;
  while (start < markText.size()) {
    size_t end = markText.find('\n', start);
    if (end == std::string::npos) return false;  // a torn last line
    if (end > start && markText.compare(start, end - start, link) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string TVlnTable::CommitLinkFileName() { return SideFileBaseName() + (RelationTableMark != 0 ? ".rcl" : ".tcl"); }

bool TVlnTable::RemoveCommitLink() {
  if (!dataFile_ || !dataFile_->IsOpen()) return true;
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  const std::string name = CommitLinkFileName();
  if (!fs->FileExists(name)) return true;
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  if (fs->DeleteFile(name)) return true;
  if (ThvCompoundFileImpl::LockRefusalsOnThisThread() != refusalsBefore) VlnRaiseEngineError(vleTableLocked, name);
  return !fs->FileExists(name);
}

int16_t TVlnTable::PrepareCommit(const std::string& markPath) {
  SectionScope section(*this);
  if (!journal_) return 0;
  const int16_t flushed = FlushFiles(true);
  if (flushed < 0) return flushed;
  ThvFileSystem* fs = dataFile_->GetFileSystem();
  const std::string name = CommitLinkFileName();
  // In a single file a failed commit in between (the idle thread's, another
  // table's) takes the link back, though its own sync then finds nothing
  // left to fail.
  const uint64_t undoneBefore = fs->UndoneChangesCount();
  const uint64_t refusalsBefore = ThvCompoundFileImpl::LockRefusalsOnThisThread();
  bool ok = false;
  int32_t handle = -1;
  // A single file raises what its commit met: answered here, never thrown
  // out of the transaction's end.
  try {
    handle = fs->CreateFile(name);
    if (handle >= 0) {
      const int32_t size = static_cast<int32_t>(markPath.size());
      ok = fs->WriteAt(handle, markPath.data(), 0, size) == size && fs->SyncFile(handle);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  try {
    if (handle >= 0) fs->CloseFile(handle);
    if (!ok || fs->UndoneChangesCount() != undoneBefore) fs->DeleteFile(name);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || fs->UndoneChangesCount() != undoneBefore) {
    // Refused only because another process kept the single file: the lock
    // error, and the transaction is rolled back as for a refused lock.
    const int number =
        ThvCompoundFileImpl::LockRefusalsOnThisThread() != refusalsBefore ? vleTableLocked : vleWriteError;
    ReportError(number, name);
    return static_cast<int16_t>(-number);
  }
  return 0;
}

bool TVlnTable::CommittedByMark() {
  if (!dataFile_ || !dataFile_->IsOpen()) return false;
  const std::string name = CommitLinkFileName();
  const std::string mark = VlnReadCommitFile(*dataFile_->GetFileSystem(), name);
  TVlnServices* services = Services();
  ThvFileSystem* os = services ? services->OSFileSystem() : nullptr;
  return os && !mark.empty() && VlnCommitMarkListsLink(VlnReadCommitFile(*os, mark), name);
}
