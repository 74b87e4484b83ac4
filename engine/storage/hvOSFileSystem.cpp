/*
 * Carries out the engine's file operations with the platform's file functions. Names are first
 * resolved against the root directory, except in ExpandFileName, while handles pass through
 * unchanged. Most failures come back as a result, with the code left for GetLastError; SetFileSize
 * throws instead. A search takes its whole listing in FindFirst and keeps it in the caller's
 * record, where FindNext steps through it until FindClose frees it.
 */
#include "engine/storage/hvOSFileSystem.h"

#include "foundation/hvUtils.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

// The length is tested first, so name[1] is never read from a shorter name. Only the two leading
// characters count: "C:x" has a drive, "1:\x" has none.
bool HasDrive(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Drops the upper half: 0x100000005 becomes 5.
uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

}  // namespace

std::string ThvOSFileSystem::ResolveName(const std::string& name) const {
  if (root_.empty()) return name;
  if (!name.empty() && HasDrive(name)) return name;
  return hvExpandRelativePath(root_, name);
}

void ThvOSFileSystem::SetLastError(int32_t code) { hvSetLastError(code); }

int32_t ThvOSFileSystem::GetLastError() { return hvGetLastError(); }

int32_t ThvOSFileSystem::CreateFile(const std::string& name) { return hvFileCreate(ResolveName(name)); }

int32_t ThvOSFileSystem::OpenFile(const std::string& name, uint8_t mode) {
  return hvFileOpen(ResolveName(name), mode);
}

int32_t ThvOSFileSystem::ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) {
  return hvFileRead(handle, buf, pos, count);
}

int32_t ThvOSFileSystem::WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) {
  return hvFileWrite(handle, buf, pos, count);
}

int64_t ThvOSFileSystem::GetFileSize(int32_t handle) { return hvGetFileSize64(handle); }

void ThvOSFileSystem::SetFileSize(int32_t handle, int64_t size) {
  // This only shortens. A file of 100 bytes asked to become 200 stays at 100, and no error is
  // raised.
  if (GetFileSize(handle) <= size) return;
  if (!hvTruncateFile(handle, size)) throw EInOutError("Cannot set end of of file", hvGetLastError());
}

// The end itself counts as past: in a file of 10 bytes, position 10 answers true and position 9
// false.
bool ThvOSFileSystem::IsPastEnd(int32_t handle, int64_t pos) { return GetFileSize(handle) <= pos; }

void ThvOSFileSystem::CloseFile(int32_t handle) { hvFileClose(handle); }

bool ThvOSFileSystem::SyncFile(int32_t handle) { return hvFileSync(handle); }

bool ThvOSFileSystem::SyncFolderOf(const std::string& name) { return hvSyncFolderOf(ResolveName(name)); }
void ThvOSFileSystem::SetLockTests(int32_t handle, bool on) { hvFileSetLockTests(handle, on); }

bool ThvOSFileSystem::IsFileAsWritten(const std::string& name) { return hvIsFileAsWritten(ResolveName(name)); }

std::string ThvOSFileSystem::ChangeMark(const std::string& name) { return hvChangeMark(ResolveName(name)); }

bool ThvOSFileSystem::IsSameFile(int32_t handle, const std::string& name) {
  return hvFileIsNamed(handle, ResolveName(name));
}

// The exclusive flag is ignored, so a request for a shared lock gets the same lock as an exclusive
// one.
int32_t ThvOSFileSystem::LockRange(int32_t handle, bool, int64_t start, int64_t end) {
  return hvLockFileRange(handle, Low32(start), Low32(end)) ? 1 : 0;
}

// The ends must be cut just as in LockRange, so that the platform is given the same range it
// locked.
bool ThvOSFileSystem::UnlockRange(int32_t handle, bool, int64_t start, int64_t end) {
  return hvUnlockFileRange(handle, Low32(start), Low32(end));
}

bool ThvOSFileSystem::CreateDir(const std::string& name) { return hvCreateDir(ResolveName(name)); }

bool ThvOSFileSystem::RemoveDir(const std::string& name) { return hvRemoveDir(ResolveName(name)); }

bool ThvOSFileSystem::FindFirst(const std::string& pattern, uint32_t attr, ThvFindFileRec& rec) {
  std::string path = ResolveName(pattern);
  size_t cut = path.find_last_of("/\\");
  std::string dir, mask;
  if (cut == std::string::npos) {
    mask = path;
  } else {
    dir = path.substr(0, cut == 0 ? 1 : cut);
    mask = path.substr(cut + 1);
  }
  auto state = std::make_unique<ThvListedFindState>();
  state->attr = attr;
  // The record's earlier listing is freed first, and the new one is attached only after it has
  // been read, so a failed listing leaves no state behind.
  rec.state.reset();
  // A pattern that ends in a delimiter, such as "sub/", names no entry to look for.
  if (mask.empty()) {
    hvSetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!hvListDirectory(dir, mask, state->entries)) return false;
  rec.state = std::move(state);
  // A listing that yields nothing from the start is reported as file not found, whereas FindNext
  // reports running out as no more files.
  if (hvFindNextListed(rec)) return true;
  hvSetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

bool ThvOSFileSystem::FindNext(ThvFindFileRec& rec) {
  if (hvFindNextListed(rec)) return true;
  hvSetLastError(ERROR_NO_MORE_FILES);
  return false;
}

void ThvOSFileSystem::FindClose(ThvFindFileRec& rec) { rec.state.reset(); }

bool ThvOSFileSystem::DeleteFile(const std::string& name) { return hvDeleteFile(ResolveName(name)); }

// Both names are resolved against the root, not against each other: renaming "sub/a.dat" to
// "b.dat" aims at the root directory, not at "sub".
bool ThvOSFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  return hvRenameFile(ResolveName(oldName), ResolveName(newName));
}

std::string ThvOSFileSystem::ExpandFileName(const std::string& name) { return hvExpandFileName(name); }
