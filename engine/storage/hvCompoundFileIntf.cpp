// The file-system view of a compound file; see hvCompoundFileIntf.h.
#include "engine/storage/hvCompoundFileIntf.h"

#include <cstring>
#include <exception>

#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"


// Nothing is opened here. The read-only and exclusive settings are handed over when Open runs, so
// set them before calling it.
ThvCompoundFileIntf::ThvCompoundFileIntf(const std::string& fileName) : fileName_(fileName) {}

ThvCompoundFileIntf::~ThvCompoundFileIntf() {
  // Close rethrows the first failure it met, and an exception leaving a destructor would end the
  // program. A caller who must learn of a failed close has to call Close itself.
  try {
    Close();
  } catch (...) {
  }
}

void ThvCompoundFileIntf::CreateNew() {
  // The local object is destroyed on return and impl_ is never set, so Open is still needed before
  // any inner file can be used.
  ThvCompoundFileImpl file(fileName_, false, false);
  file.CreateFile();
}

bool ThvCompoundFileIntf::IsCompoundFile(const std::string& fileName) {
  int32_t h = hvFileOpen(fileName, fmOpenRead | fmShareDenyNone);
  if (h < 0) return false;
  uint8_t magic[4];
  // The length is tested first, so a file shorter than four bytes gives false without the unfilled
  // part of magic being looked at.
  bool is = hvFileRead(h, magic, 0, 4) == 4 && ThvMemory::ReadCardinal(magic, 0) == kCompoundMagic;
  hvFileClose(h);
  return is;
}

// --- checks ---------------------------------------------------------------

void ThvCompoundFileIntf::CheckOpen() {
  if (!impl_) throw EInOutError("Compound file \"" + hvAnsiToUtf8(fileName_) + "\" not open.", ERROR_INVALID_HANDLE);
}

// Tests this view's own flag. It can differ from the shared file's mode, because attaching in Open
// does not pass readOnly_ on, so most writers also call CheckSharedWritable.
void ThvCompoundFileIntf::CheckWritable() {
  if (readOnly_)
    throw EInOutError("Compound file \"" + hvAnsiToUtf8(fileName_) + "\" not open for writing.", ERROR_ACCESS_DENIED);
}

// Dereferences impl_, so CheckOpen must come first.
void ThvCompoundFileIntf::CheckSharedWritable() {
  if (impl_->ReadOnly())
    throw EInOutError("Compound file \"" + hvAnsiToUtf8(impl_->FileName()) + "\" not open for writing.",
                      ERROR_ACCESS_DENIED);
}

ThvVirtualFile* ThvCompoundFileIntf::HandleFile(int32_t handle) {
  std::lock_guard<std::mutex> guard(handlesLock_);
  // Handle 34 gives index 2, and handle 31 gives -1 and is refused. The subtraction is done in 64
  // bits so that a very negative handle cannot overflow.
  int64_t i = static_cast<int64_t>(handle) - kFirstHandle;
  if (i < 0 || i >= static_cast<int64_t>(handles_.size()) || !handles_[i]) {
    lastError_ = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return handles_[i];
}

// Slots are appended and not reused, so a stale handle cannot come to name a newer file while the
// view stays open. With three entries after the push, the new handle is 2 + 32 = 34. Close empties
// the list, and numbering then starts at 32 again.
int32_t ThvCompoundFileIntf::AddHandle(ThvVirtualFile* file) {
  std::lock_guard<std::mutex> guard(handlesLock_);
  handles_.push_back(file);
  return static_cast<int32_t>(handles_.size() - 1) + kFirstHandle;
}

// Turns a status into the view's convention: 0 gives true and clears the error, while -32 gives
// false and leaves 32 for GetLastError.
bool ThvCompoundFileIntf::Result(int32_t status) {
  lastError_ = status < 0 ? -status : 0;
  return status == 0;
}

// --- attach and detach -------------------------------------------------------

int32_t ThvCompoundFileIntf::GetPageSize() { return impl_ ? impl_->PageSize() : pageSize_; }

void ThvCompoundFileIntf::Open() {
  lastError_ = 0;
  if (impl_) return;
  if (share_) {
    // When the file is already open in this process, the view just takes a client slot of it;
    // readOnly_ and exclusive_ play no part on this path.
    if (ThvCompoundFileImpl* f = hvAttachOpenCompoundFile(fileName_)) {
      impl_ = f;
      client_ = f->AllocateClient();
      pageSize_ = f->PageSize();
      return;
    }
  }
  impl_ = hvOpenAndListCompoundFile(fileName_, readOnly_, exclusive_, client_);
  pageSize_ = impl_->PageSize();
}

void ThvCompoundFileIntf::Close() {
  lastError_ = 0;
  if (!impl_) return;
  // Only the first failure is kept and it is rethrown at the very end, so one bad file does not
  // stop the others, or the client slot, from being released.
  std::exception_ptr failed;
  std::vector<ThvVirtualFile*> open;
  {
    std::lock_guard<std::mutex> guard(handlesLock_);
    // The swap makes every handle invalid at once and lets the releases below run without holding
    // handlesLock_.
    open.swap(handles_);
  }
  for (size_t i = open.size(); i-- > 0;) {
    ThvVirtualFile* f = open[i];
    if (!f) continue;
    try {
      impl_->ReleaseFileObject(f);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  ThvCompoundFileImpl* file = impl_;
  int32_t client = client_;
  // Detached before the release, so the view counts as closed even if that throws, and a second
  // Close returns at once.
  impl_ = nullptr;
  client_ = 0;
  try {
    hvReleaseCompoundClient(file, client);
  } catch (...) {
    if (!failed) failed = std::current_exception();
  }
  if (failed) std::rethrow_exception(failed);
}

// Reading and clearing are one atomic step, so an error stored by another thread in between is not
// wiped unseen.
int32_t ThvCompoundFileIntf::GetLastError() { return lastError_.exchange(0); }

// --- inner files ----------------------------------------------------------------

int32_t ThvCompoundFileIntf::CreateFile(const std::string& name) {
  CheckOpen();
  CheckWritable();
  CheckSharedWritable();
  ThvVirtualFile* file = nullptr;
  if (!Result(impl_->CreateInnerFile(client_, name, file))) return -1;
  return AddHandle(file);
}

// The mode is ignored: a file opens the same way for reading or writing, and WriteAt does the
// write checks.
int32_t ThvCompoundFileIntf::OpenFile(const std::string& name, uint8_t) {
  CheckOpen();
  ThvVirtualFile* file = nullptr;
  if (!Result(impl_->OpenInnerFile(client_, name, file))) return -1;
  return AddHandle(file);
}

int32_t ThvCompoundFileIntf::ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) {
  CheckOpen();
  ThvVirtualFile* f = HandleFile(handle);
  if (!f) return -1;
  ThvCompoundBracket bracket(*impl_, client_, false);
  if (!bracket.IsOpen()) return Result(-ERROR_SHARING_VIOLATION), -1;
  int32_t n = f->ReadAt(buf, count, pos);
  lastError_ = 0;
  return n;
}

int32_t ThvCompoundFileIntf::WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) {
  CheckOpen();
  CheckWritable();
  CheckSharedWritable();
  ThvVirtualFile* f = HandleFile(handle);
  if (!f) return -1;
  ThvCompoundBracket bracket(*impl_, client_, true);
  if (!bracket.IsOpen()) return Result(-ERROR_SHARING_VIOLATION), -1;
  int32_t n = f->WriteAt(buf, count, pos);
  lastError_ = 0;
  return n;
}

int64_t ThvCompoundFileIntf::GetFileSize(int32_t handle) {
  CheckOpen();
  ThvVirtualFile* f = HandleFile(handle);
  if (!f) return -1;
  ThvCompoundBracket bracket(*impl_, client_, false);
  if (!bracket.IsOpen()) return Result(-ERROR_SHARING_VIOLATION), -1;
  lastError_ = 0;
  return f->GetSize();
}

void ThvCompoundFileIntf::SetFileSize(int32_t handle, int64_t size) {
  CheckOpen();
  ThvVirtualFile* f = HandleFile(handle);
  if (!f) throw EInOutError(std::string("Cannot set end of of file"), ERROR_INVALID_HANDLE);
  {
    // An unchanged size succeeds under a read bracket alone, even on a read-only view. The inner
    // scope ends that bracket before the write bracket is requested.
    ThvCompoundBracket bracket(*impl_, client_, false);
    if (!bracket.IsOpen()) throw EInOutError(std::string("Cannot set end of of file"), ERROR_SHARING_VIOLATION);
    if (f->GetSize() == size) return;
  }
  CheckWritable();
  CheckSharedWritable();
  ThvCompoundBracket bracket(*impl_, client_, true);
  if (!bracket.IsOpen()) throw EInOutError(std::string("Cannot set end of of file"), ERROR_SHARING_VIOLATION);
  // Compared again because another client may have changed the size between the two brackets.
  if (f->GetSize() != size) f->SetSize(size);
  lastError_ = 0;
}

bool ThvCompoundFileIntf::IsPastEnd(int32_t handle, int64_t pos) {
  CheckOpen();
  ThvVirtualFile* f = HandleFile(handle);
  // A bad handle or a refused bracket also answers true; GetLastError tells these from a real end
  // of file.
  if (!f) return true;
  ThvCompoundBracket bracket(*impl_, client_, false);
  if (!bracket.IsOpen()) return Result(-ERROR_SHARING_VIOLATION), true;
  lastError_ = 0;
  return f->IsPastEnd(pos);
}

void ThvCompoundFileIntf::CloseFile(int32_t handle) {
  CheckOpen();
  ThvVirtualFile* f = HandleFile(handle);
  if (!f) return;
  {
    std::lock_guard<std::mutex> guard(handlesLock_);
    // The slot is cleared before the release, so the handle is dead even when the release fails.
    handles_[static_cast<size_t>(handle - kFirstHandle)] = nullptr;
  }
  lastError_ = 0;
  try {
    impl_->ReleaseFileObject(f);
  } catch (const std::exception&) {
    // Closing has no answer: the pages that could not be written make the
    // next sync of the shared file fail (ThvCompoundFileImpl::SyncToDisk).
    lastError_ = ERROR_GEN_FAILURE;
    impl_->NoteUnreportedFailure();
  }
}

// The range is ignored: the lock is a bracket of the whole client, and the handle is only checked
// for validity. Gives 1 when granted, 0 when refused (error 32) and -1 for a bad handle.
int32_t ThvCompoundFileIntf::LockRange(int32_t handle, bool exclusive, int64_t, int64_t) {
  CheckOpen();
  if (exclusive) CheckWritable();
  if (!HandleFile(handle)) return -1;
  bool open = exclusive ? impl_->BeginWrite(client_) : impl_->BeginRead(client_);
  Result(open ? 0 : -ERROR_SHARING_VIOLATION);
  return open ? 1 : 0;
}

bool ThvCompoundFileIntf::UnlockRange(int32_t handle, bool exclusive, int64_t, int64_t) {
  CheckOpen();
  if (!HandleFile(handle)) return false;
  // The flag must match the one given to LockRange, since it alone picks which bracket is ended.
  if (exclusive)
    impl_->EndWrite(client_);
  else
    impl_->EndRead(client_);
  lastError_ = 0;
  return true;
}

bool ThvCompoundFileIntf::CreateDir(const std::string& name) {
  CheckOpen();
  CheckWritable();
  CheckSharedWritable();
  return Result(impl_->CreateDirectory(client_, name));
}

bool ThvCompoundFileIntf::RemoveDir(const std::string& name) {
  CheckOpen();
  CheckSharedWritable();
  return Result(impl_->RemoveDirectory(client_, name));
}

bool ThvCompoundFileIntf::FindFirst(const std::string& pattern, uint32_t attr, ThvFindFileRec& rec) {
  CheckOpen();
  int32_t status = impl_->FindFirst(client_, pattern, attr, rec);
  // Status 1 means nothing more was found: the answer is false with error 0, which lets callers
  // tell the end of a search from a failure.
  if (status == 1) return Result(0), false;
  return Result(status);
}

bool ThvCompoundFileIntf::FindNext(ThvFindFileRec& rec) {
  CheckOpen();
  int32_t status = impl_->FindNext(client_, rec);
  if (status == 1) return Result(0), false;
  return Result(status);
}

void ThvCompoundFileIntf::FindClose(ThvFindFileRec& rec) {
  rec.state.reset();
  lastError_ = 0;
}

bool ThvCompoundFileIntf::DeleteFile(const std::string& name) {
  CheckOpen();
  CheckSharedWritable();
  return Result(impl_->DeleteInnerFile(client_, name));
}

bool ThvCompoundFileIntf::RenameFile(const std::string& oldName, const std::string& newName) {
  CheckOpen();
  CheckSharedWritable();
  return Result(impl_->RenameInnerFile(client_, oldName, newName));
}

std::string ThvCompoundFileIntf::ExpandFileName(const std::string& name) {
  // "a.dat" becomes "\a.dat", while "dir/a.dat" already has a delimiter and is returned unchanged.
  if (name.find_first_of("\\/") == std::string::npos) return "\\" + name;
  return name;
}

std::string ThvCompoundFileIntf::ChangeMark(const std::string& name) {
  CheckOpen();
  if (name.empty() || name == "\\" || name == "/") {
    std::string identities;
    if (impl_->ReadRootIdentities(client_, identities) != 0) return std::string();
    // The prefix keeps the mark of an empty root distinct from the empty string that stands for
    // failure.
    return "root\n" + identities;
  }
  ThvCompoundEntry entry;
  if (impl_->ReadEntryOf(client_, name, entry) != 0 || entry.IsDirectory()) return std::string();
  // Writes the exact bit pattern of a time, because std::to_string on a double keeps six decimals
  // and could hide a small change.
  auto bits = [](double value) {
    uint64_t raw = 0;
    static_assert(sizeof raw == sizeof value);
    std::memcpy(&raw, &value, sizeof raw);
    return std::to_string(raw);
  };
  return std::to_string(entry.firstPage) + ":" + bits(entry.created) + ":" + bits(entry.modified) + ":" +
         std::to_string(entry.size);
}

bool ThvCompoundFileIntf::SyncFolderOf(const std::string&) {
  CheckOpen();
  if (!impl_->SyncToDisk()) {
    lastError_ = hvGetLastError();
    return false;
  }
  lastError_ = 0;
  return true;
}

bool ThvCompoundFileIntf::SyncFile(int32_t handle) {
  CheckOpen();
  // The handle is only validated; the sync covers the whole shared file.
  if (!HandleFile(handle)) return false;
  if (!impl_->SyncToDisk()) {
    lastError_ = hvGetLastError();
    return false;
  }
  lastError_ = 0;
  return true;
}

void ThvCompoundFileIntf::SetTailUnjournaled(int32_t handle, bool on) {
  CheckOpen();
  ThvVirtualFile* f = HandleFile(handle);
  if (!f) return;
  if (!on) {
    // Never refused: saving every page again needs nothing read.
    ThvLock lock(impl_->CriticalSection());
    f->SetUnjournaledFrom(ThvVirtualFile::kJournalEverything);
    return;
  }
  // The size may have to be read; refused, every page is saved as before.
  ThvCompoundBracket bracket(*impl_, client_, false);
  // Pages from the current end onwards are exempted from journaling, so the mark is the size at
  // the time of this call.
  if (bracket.IsOpen()) f->SetUnjournaledFrom(f->GetSize());
}

uint64_t ThvCompoundFileIntf::UndoneChangesCount() { return impl_ ? impl_->UndoneSessions() : 0; }
