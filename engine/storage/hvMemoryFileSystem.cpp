/*
 * Keeps files and folders as objects in one store for the whole process, so every
 * ThvMemoryFileSystem sees the same files and differs only in its root. A name is resolved against
 * that root, brought to one canonical form and looked up by a key; an open handle leads through
 * the handle table straight to its file, which in turn lists the handles open on it. Sharing,
 * range locks and the refusal to delete or rename an open file all rest on these two records
 * agreeing. Operations on the store hold its lock throughout, and the helpers that take the store
 * expect it to be held already. Failures set the last error and return a value, except that the
 * size calls throw.
 */
#include "engine/storage/hvMemoryFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

#include "foundation/hvUtils.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSPath.h"

namespace {

// Names that begin with a drive letter and a colon are taken as they are, without the root.
// Nothing is asked of the rest, so "c:x" counts too.
bool HasDrive(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string WithBackslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// The form names are kept in: one "\" between parts, none at the end; the
// root is "".
std::string Canonical(const std::string& resolved) {
  // Expects backslashes only, as ResolveName delivers them. "\a\\b\" becomes "\a\b", and "\" alone
  // becomes "".
  std::string out;
  for (char c : resolved) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// "\a\b" gives "\a", and "\a" gives "", the root. The root has no entry in the directory, so
// callers must accept an empty parent without looking it up.
std::string ParentOf(const std::string& full) {
  size_t cut = full.find_last_of('\\');
  return cut == std::string::npos ? std::string() : full.substr(0, cut);
}

std::string LastPart(const std::string& full) {
  size_t cut = full.find_last_of('\\');
  return cut == std::string::npos ? full : full.substr(cut + 1);
}

// Far beyond what a test writes; larger files fail as a full disk would.
constexpr int64_t kMaxFileSize = INT64_C(1) << 31;

int32_t Now() { return hvDosDateTime(static_cast<int64_t>(std::time(nullptr))); }

// Both ranges exclude their end: 10 to 20 and 20 to 21 do not overlap, 10 to 20 and 19 to 25 do,
// at byte 19.
bool Overlaps(const std::pair<int64_t, int64_t>& r, int64_t from, int64_t to) { return from < r.second && r.first < to; }

bool Fail(int32_t code) {
  hvSetLastError(code);
  return false;
}

// The counterpart of Fail for calls that return a number: the result differs by call, -1 for a
// failed read, 0 for a refused lock.
int32_t FailWith(int32_t code, int32_t result) {
  hvSetLastError(code);
  return result;
}

// The pointer leads into the handle table, so it may be used only while the store's lock is held
// and the handle is not closed. On nullptr the last error is already set.
ThvMemoryFileImpl::OpenHandle* FindHandle(ThvMemoryFileImpl& s, int32_t handle) {
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) {
    hvSetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// True when a handle of the file other than `self` locks part of [from, to).
bool LockedByOthers(ThvMemoryFileImpl& s, const ThvMemoryFileImpl::OpenHandle& self, int32_t selfHandle, int64_t from,
                    int64_t to) {
  // Going through the file's own list avoids a walk over every open handle. The list must not name
  // a closed handle, since operator[] below would quietly add an empty entry for it.
  for (int32_t h : self.file->handles) {
    if (h == selfHandle) continue;
    for (const auto& r : s.handles[h].ranges)
      if (Overlaps(r, from, to)) return true;
  }
  return false;
}

// Throws instead of returning, as a size has no value left over to mean failure. An invalid handle
// gives the text "Windows cannot determine file size (6)."
[[noreturn]] void RaiseNoSize(int32_t code) {
  char text[80];
  std::snprintf(text, sizeof text, "Windows cannot determine file size (%d).", code);
  throw Exception(std::string(text));
}

}  // namespace

// The key makes spellings that differ only in case meet. The directory keeps ownership; the
// pointer is good until the file is removed or replaced.
ThvMemoryFile* ThvMemoryDirectory::Find(const std::string& name) const {
  auto it = entries_.find(hvFileNameKey(name));
  return it == entries_.end() ? nullptr : it->second.get();
}

// Takes ownership. A file already stored under the same key would be destroyed, along with its
// data, so callers look the name up first.
void ThvMemoryDirectory::Add(ThvMemoryFile* file) { entries_[hvFileNameKey(file->name)].reset(file); }

// Destroys the object, so no handle may still point to it. DeleteFile checks for that, and folders
// cannot be opened at all.
void ThvMemoryDirectory::Remove(const std::string& name) { entries_.erase(hvFileNameKey(name)); }

void ThvMemoryDirectory::Rename(const std::string& oldName, const std::string& newName) {
  auto it = entries_.find(hvFileNameKey(oldName));
  if (it == entries_.end()) return;
  // The object is moved out before the entry goes, so pointers to the file stay valid. Erasing
  // before inserting also lets a rename that changes only the case work, where both names have the
  // same key.
  std::unique_ptr<ThvMemoryFile> file = std::move(it->second);
  entries_.erase(it);
  // RenameFile passes the file's own name as oldName, so this assignment changes oldName too; it
  // must not be read from here on.
  file->name = newName;
  entries_[hvFileNameKey(newName)] = std::move(file);
}

// Returns direct children only: for "\a" it finds "\a\b" but not "\a\b\c", whose parent is another
// folder. It goes through all entries, as the store keeps no lists per folder.
std::vector<ThvMemoryFile*> ThvMemoryDirectory::Children(const std::string& dir) const {
  std::u16string key = hvFileNameKey(dir);
  std::vector<ThvMemoryFile*> out;
  for (const auto& [k, file] : entries_)
    if (hvFileNameKey(ParentOf(file->name)) == key) out.push_back(file.get());
  return out;
}

ThvMemoryFileImpl& hvMemoryFileStore() {
  // Made on first use and kept until the process ends, so files outlive the ThvMemoryFileSystem
  // object that wrote them.
  static ThvMemoryFileImpl store;
  return store;
}

// Only remembered, not checked for existence. Names resolved later use the new root; handles
// already open keep their file.
void ThvMemoryFileSystem::SetRootDir(const std::string& dir) { root_ = dir; }

std::string ThvMemoryFileSystem::ResolveName(const std::string& name) const {
  std::string n = WithBackslashes(name);
  if (HasDrive(n)) return n;
  // With no root set, names count from "\". The result may still hold doubled or trailing
  // backslashes, so it has to pass through Canonical before a lookup.
  return WithBackslashes(hvExpandRelativePath(WithBackslashes(root_.empty() ? std::string("\\") : root_), n));
}

void ThvMemoryFileSystem::SetLastError(int32_t code) { hvSetLastError(code); }

int32_t ThvMemoryFileSystem::GetLastError() { return hvGetLastError(); }

// Both ways of opening end here. Every check comes before the first change, so a refused call
// leaves the store, and the content of an existing file, as it was.
int32_t ThvMemoryFileSystem::OpenOrCreate(const std::string& name, int access, int share, bool create) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  std::string full = Canonical(ResolveName(name));
  std::string parent = ParentOf(full);
  ThvMemoryFile* parentDir = s.directory.Find(parent);
  bool parentExists = parent.empty() || (parentDir && parentDir->isDirectory);
  ThvMemoryFile* f = full.empty() ? nullptr : s.directory.Find(full);
  if (full.empty() || (f && f->isDirectory)) {
    hvSetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  // Tested ahead of the file itself: "nodir\x.dat" must report the missing path, not a missing
  // file.
  if (!parentExists) {
    hvSetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  if (!f && !create) {
    hvSetLastError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  ThvMemoryFileImpl::OpenHandle open;
  // Access 0 reads, 1 writes, 2 does both. Sharing 0 and 1 deny both to others, 2 denies writing,
  // 3 reading and 4 nothing.
  open.canRead = access == 0 || access == 2;
  open.canWrite = access == 1 || access == 2;
  open.denyRead = share <= 1 || share == 3;
  open.denyWrite = share <= 2;
  if (f) {
    for (int32_t h : f->handles) {
      const ThvMemoryFileImpl::OpenHandle& o = s.handles[h];
      // The test runs both ways: what this open wants against what earlier ones deny, and what it
      // denies against what they already do. A new file has no handles and needs no test.
      if ((open.canRead && o.denyRead) || (open.canWrite && o.denyWrite) || (open.denyRead && o.canRead) ||
          (open.denyWrite && o.canWrite)) {
        hvSetLastError(ERROR_SHARING_VIOLATION);
        return -1;
      }
    }
  } else {
    f = new ThvMemoryFile(full, false);
    s.directory.Add(f);
  }
  // Truncation waits until the sharing test has passed; a refused CreateFile must not empty a file
  // that someone has open.
  if (create) {
    f->data.clear();
    f->time = Now();
  }
  // Handles count upward, return to 1 before they would overflow, and skip numbers still in use. A
  // valid one is thus positive and cannot be mistaken for the -1 of a failure.
  do {
    s.lastHandle = s.lastHandle == INT32_MAX ? 1 : s.lastHandle + 1;
  } while (s.handles.count(s.lastHandle));
  open.file = f;
  s.handles[s.lastHandle] = open;
  // The second half of the record: without it, later opens, deletes and lock tests would not
  // notice this handle.
  f->handles.push_back(s.lastHandle);
  hvSetLastError(ERROR_SUCCESS);
  return s.lastHandle;
}

// Opens for reading and writing (2) and denies both to others (1), so the file cannot be opened a
// second time until this handle is closed.
int32_t ThvMemoryFileSystem::CreateFile(const std::string& name) { return OpenOrCreate(name, 2, 1, true); }

int32_t ThvMemoryFileSystem::OpenFile(const std::string& name, uint8_t mode) {
  // The mode 0x42 splits into access 2 and sharing 4. Bits 2 and 3 are ignored.
  int access = mode & 0x03, share = mode >> 4;
  if (access == 3 || share > 4) {
    hvSetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return OpenOrCreate(name, access, share, false);
}

int32_t ThvMemoryFileSystem::ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) return -1;
  if (!h->canRead) return FailWith(ERROR_ACCESS_DENIED, -1);
  if (count < 0) return FailWith(ERROR_INVALID_PARAMETER, -1);
  if (pos < 0) return FailWith(ERROR_NEGATIVE_SEEK, 0);
  if (count == 0) return 0;
  // Adding would overflow here, and no file reaches that far, so it is simply a read past the end.
  if (pos > INT64_MAX - count) return 0;
  // Locks are tested before the size, so a read in a range locked by another handle fails even
  // where the file has no bytes.
  if (LockedByOthers(s, *h, handle, pos, pos + count)) return FailWith(ERROR_LOCK_VIOLATION, -1);
  const std::vector<uint8_t>& data = h->file->data;
  if (pos >= static_cast<int64_t>(data.size())) return 0;
  // In a file of 11 bytes, 10 bytes asked for at position 8 become min(10, 3) = 3.
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(data.size()) - pos));
  std::copy_n(data.begin() + pos, n, static_cast<uint8_t*>(buf));
  return n;
}

int32_t ThvMemoryFileSystem::WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) return -1;
  if (!h->canWrite) return FailWith(ERROR_ACCESS_DENIED, -1);
  if (count < 0) return FailWith(ERROR_INVALID_PARAMETER, -1);
  if (pos < 0) return FailWith(ERROR_NEGATIVE_SEEK, 0);
  if (count == 0) return 0;
  // Written as a subtraction because pos + count could overflow for a huge position.
  if (pos > kMaxFileSize - count) return FailWith(ERROR_DISK_FULL, -1);
  if (LockedByOthers(s, *h, handle, pos, pos + count)) return FailWith(ERROR_LOCK_VIOLATION, -1);
  std::vector<uint8_t>& data = h->file->data;
  try {
    // Growing fills with zeros, which also covers a gap: one byte written at 13 of an 11-byte file
    // makes it 14 long, with zeros at 11 and 12. If memory runs out, the old content stays
    // untouched.
    if (static_cast<int64_t>(data.size()) < pos + count) data.resize(static_cast<size_t>(pos + count));
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_DISK_FULL, -1);
  }
  std::copy_n(static_cast<const uint8_t*>(buf), count, data.begin() + pos);
  h->file->time = Now();
  return count;
}

int64_t ThvMemoryFileSystem::GetFileSize(int32_t handle) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) RaiseNoSize(ERROR_INVALID_HANDLE);
  return static_cast<int64_t>(h->file->data.size());
}

void ThvMemoryFileSystem::SetFileSize(int32_t handle, int64_t size) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) RaiseNoSize(ERROR_INVALID_HANDLE);
  // Comes before the test of access, so a size that would not shorten the file is accepted even on
  // a read-only handle.
  if (static_cast<int64_t>(h->file->data.size()) <= size) return;
  if (!h->canWrite || size < 0) {
    hvSetLastError(h->canWrite ? ERROR_NEGATIVE_SEEK : ERROR_ACCESS_DENIED);
    throw EInOutError("Cannot set end of of file", hvGetLastError());
  }
  h->file->data.resize(static_cast<size_t>(size));
  h->file->time = Now();
}

// Takes no lock itself, as GetFileSize does; a bad handle therefore throws here too. A position
// equal to the size counts as past the end.
bool ThvMemoryFileSystem::IsPastEnd(int32_t handle, int64_t pos) { return GetFileSize(handle) <= pos; }

void ThvMemoryFileSystem::CloseFile(int32_t handle) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) return;
  std::vector<int32_t>& list = h->file->handles;
  // The file's list is cleaned while h is still valid; erasing the table entry then ends h and
  // drops its range locks. The file itself stays in the store, even without handles.
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
  s.handles.erase(handle);
}

// The flag is ignored and every lock is exclusive. Even a handle's own ranges may not overlap,
// while reads and writes through that handle are not hindered by them.
int32_t ThvMemoryFileSystem::LockRange(int32_t handle, bool, int64_t start, int64_t end) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) return 0;
  if (start < 0 || end <= start) return FailWith(ERROR_INVALID_PARAMETER, 0);
  for (const auto& r : h->ranges)
    if (Overlaps(r, start, end)) return FailWith(ERROR_LOCK_VIOLATION, 0);
  if (LockedByOthers(s, *h, handle, start, end)) return FailWith(ERROR_LOCK_VIOLATION, 0);
  h->ranges.emplace_back(start, end);
  return 1;
}

bool ThvMemoryFileSystem::UnlockRange(int32_t handle, bool, int64_t start, int64_t end) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) return false;
  // Only the exact pair is found: a lock on 10 to 20 cannot be released in part as 10 to 15.
  auto it = std::find(h->ranges.begin(), h->ranges.end(), std::make_pair(start, end));
  if (it == h->ranges.end()) return Fail(ERROR_NOT_LOCKED);
  h->ranges.erase(it);
  return true;
}

bool ThvMemoryFileSystem::CreateDir(const std::string& name) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  std::string full = Canonical(ResolveName(name));
  // A file of that name blocks the folder as well. Only the last part of the path is created; its
  // parent must exist.
  if (full.empty() || s.directory.Find(full)) return Fail(ERROR_ALREADY_EXISTS);
  std::string parent = ParentOf(full);
  ThvMemoryFile* p = s.directory.Find(parent);
  if (!parent.empty() && !(p && p->isDirectory)) return Fail(ERROR_PATH_NOT_FOUND);
  auto* dir = new ThvMemoryFile(full, true);
  dir->time = Now();
  s.directory.Add(dir);
  return true;
}

bool ThvMemoryFileSystem::RemoveDir(const std::string& name) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  std::string full = Canonical(ResolveName(name));
  ThvMemoryFile* dir = s.directory.Find(full);
  // The root ends here too, as it has no entry of its own.
  if (!dir) return Fail(ERROR_FILE_NOT_FOUND);
  if (!dir->isDirectory) return Fail(ERROR_DIRECTORY);
  if (!s.directory.Children(full).empty()) return Fail(ERROR_DIR_NOT_EMPTY);
  s.directory.Remove(full);
  return true;
}

// Copies all matches into the record at once, so FindNext does not see files made, renamed or
// deleted after this call.
bool ThvMemoryFileSystem::FindFirst(const std::string& pattern, uint32_t attr, ThvFindFileRec& rec) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  rec.state.reset();
  std::string resolved = ResolveName(pattern);
  size_t cut = resolved.find_last_of('\\');
  std::string dir = Canonical(cut == std::string::npos ? std::string() : resolved.substr(0, cut));
  std::string mask = cut == std::string::npos ? resolved : resolved.substr(cut + 1);
  ThvMemoryFile* d = s.directory.Find(dir);
  if (!dir.empty() && !(d && d->isDirectory)) return Fail(ERROR_PATH_NOT_FOUND);
  auto state = std::make_unique<ThvListedFindState>();
  state->attr = attr;
  // A pattern that ends in a backslash has no mask; it matches nothing and ends in
  // ERROR_FILE_NOT_FOUND.
  if (!mask.empty()) {
    for (ThvMemoryFile* f : s.directory.Children(dir)) {
      ThvDirEntry e;
      e.name = LastPart(f->name);
      if (!hvMatchesFileMask(e.name, mask)) continue;
      e.attr = f->isDirectory ? faDirectory : faArchive;
      e.size = f->isDirectory ? 0 : static_cast<int64_t>(f->data.size());
      e.time = f->time;
      state->entries.push_back(e);
    }
  }
  // Compares bytes, so the order is stable between runs, but capitals come before small letters.
  std::sort(state->entries.begin(), state->entries.end(),
            [](const ThvDirEntry& a, const ThvDirEntry& b) { return a.name < b.name; });
  rec.state = std::move(state);
  if (hvFindNextListed(rec)) return true;
  return Fail(ERROR_FILE_NOT_FOUND);
}

bool ThvMemoryFileSystem::FindNext(ThvFindFileRec& rec) {
  ThvLock guard(hvMemoryFileStore().lock);
  if (hvFindNextListed(rec)) return true;
  return Fail(ERROR_NO_MORE_FILES);
}

void ThvMemoryFileSystem::FindClose(ThvFindFileRec& rec) { rec.state.reset(); }

bool ThvMemoryFileSystem::DeleteFile(const std::string& name) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  std::string full = Canonical(ResolveName(name));
  ThvMemoryFile* f = full.empty() ? nullptr : s.directory.Find(full);
  if (!f) return Fail(ERROR_FILE_NOT_FOUND);
  if (f->isDirectory) return Fail(ERROR_ACCESS_DENIED);
  if (!f->handles.empty()) return Fail(ERROR_SHARING_VIOLATION);
  s.directory.Remove(full);
  return true;
}

bool ThvMemoryFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  std::string from = Canonical(ResolveName(oldName));
  std::string to = Canonical(ResolveName(newName));
  ThvMemoryFile* f = from.empty() ? nullptr : s.directory.Find(from);
  if (!f) return Fail(ERROR_FILE_NOT_FOUND);
  if (f->isDirectory || to.empty()) return Fail(ERROR_ACCESS_DENIED);
  ThvMemoryFile* existing = s.directory.Find(to);
  // Finding the file itself is allowed: that is a rename that changes only the case.
  if (existing && existing != f) return Fail(ERROR_ALREADY_EXISTS);
  std::string parent = ParentOf(to);
  ThvMemoryFile* p = s.directory.Find(parent);
  if (!parent.empty() && !(p && p->isDirectory)) return Fail(ERROR_PATH_NOT_FOUND);
  if (!f->handles.empty()) return Fail(ERROR_SHARING_VIOLATION);
  s.directory.Rename(f->name, to);
  return true;
}

bool ThvMemoryFileSystem::IsSameFile(int32_t handle, const std::string& name) {
  ThvMemoryFileImpl& s = hvMemoryFileStore();
  ThvLock guard(s.lock);
  ThvMemoryFileImpl::OpenHandle* h = FindHandle(s, handle);
  if (!h) return false;
  std::string full = Canonical(ResolveName(name));
  // Compares objects, not names, so any spelling that leads to the file matches. A name that leads
  // nowhere gives nullptr, which is never the file of an open handle.
  return !full.empty() && s.directory.Find(full) == h->file;
}

std::string ThvMemoryFileSystem::ExpandFileName(const std::string& name) {
  if (name.empty()) return std::string();
  std::string n = WithBackslashes(name);
  if (HasDrive(n)) return n;
  // Expands from "\" and not from the root, so the result can differ from the name ResolveName
  // would look up.
  return WithBackslashes(hvExpandRelativePath("\\", n));
}
