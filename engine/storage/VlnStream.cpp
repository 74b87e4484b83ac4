#include "engine/storage/VlnStream.h"

#include <cstring>
#include <random>

#include "foundation/hvUtils.h"
#include "platform/hvErrorCodes.h"

namespace {

int16_t Status(int16_t error) { return static_cast<int16_t>(-error); }

uint32_t RandomBelow(uint32_t n) {
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen);
}

}  // namespace

void ThvFileSystemStream::Pause(uint32_t ms) { hvSleep(ms); }

void ThvFileSystemStream::Reopen() {
  if (handle_ != -1) fs_->CloseFile(handle_);
  handle_ = fs_->OpenFile(fileName_, mode_);
  if (handle_ < 0) {
    handle_ = -1;
    error_ = vseOpen;
  } else {
    error_ = vseNone;
  }
}

bool ThvFileSystemStream::EnsureOpen() {
  if (handle_ == -1) Reopen();
  return handle_ != -1;
}

void ThvFileSystemStream::DropHandle() {
  fs_->CloseFile(handle_);
  handle_ = -1;
}

int16_t ThvFileSystemStream::OpenFile(const std::string& name, uint8_t mode) {
  fileName_ = name;
  mode_ = mode;
  Reopen();
  return Status(error_);
}

int16_t ThvFileSystemStream::CreateFile(const std::string& name, uint8_t mode) {
  fileName_ = name;
  mode_ = mode;
  if (handle_ != -1) DropHandle();
  fs_->SetLastError(ERROR_SUCCESS);
  int32_t h = fs_->CreateFile(name);
  if (h < 0) {
    // A single file whose own lock was not had in time refuses before it
    // creates anything.
    error_ = fs_->GetLastError() == ERROR_SHARING_VIOLATION ? vseLocked : vseWrite;
    return Status(error_);
  }
  fs_->CloseFile(h);
  Reopen();
  return Status(error_);
}

int16_t ThvFileSystemStream::CloseFile() {
  if (handle_ != -1) {
    DropHandle();
    error_ = vseNone;
  }
  return 0;
}

int16_t ThvFileSystemStream::ReadAt(int32_t count, void* buffer, int64_t pos, bool decrypt) {
  if (!EnsureOpen()) return Status(error_);
  // A short read at the end of the file sets no error of its own: a lock
  // violation left over from an earlier call must not be taken for one.
  fs_->SetLastError(ERROR_SUCCESS);
  int32_t n = fs_->ReadAt(handle_, buffer, pos, count);
  if (n == count) {
    error_ = vseNone;
    if (decrypt && encryption_) {
      try {
        encryption_->Decrypt(static_cast<uint8_t*>(buffer), count);
      } catch (const Exception&) {
        error_ = vseRead;
      }
    }
  } else if (fs_->GetLastError() == ERROR_LOCK_VIOLATION) {
    error_ = vseLocked;
  } else {
    DropHandle();
    error_ = vseRead;
  }
  return Status(error_);
}

int16_t ThvFileSystemStream::WriteAt(int32_t count, const void* buffer, int64_t pos, bool encrypt) {
  if (!EnsureOpen()) return Status(error_);
  const void* source = buffer;
  if (encrypt && encryption_) {
    // The scratch buffer bounds one encrypted write; anything longer would
    // overrun it, so it is refused before a byte is written.
    if (count < 0 || count > ThvFileSystem::kScratchSize) {
      error_ = vseWrite;
      return Status(error_);
    }
    uint8_t* scratch = fs_->ScratchBuffer();
    if (count > 0) std::memcpy(scratch, buffer, static_cast<size_t>(count));
    try {
      encryption_->Encrypt(scratch, count);
    } catch (const Exception&) {
      error_ = vseWrite;
      return Status(error_);
    }
    source = scratch;
  }
  fs_->SetLastError(ERROR_SUCCESS);
  int32_t n = fs_->WriteAt(handle_, source, pos, count);
  // Read once: some file systems hand the code out only once.
  const int32_t failure = n == count ? ERROR_SUCCESS : fs_->GetLastError();
  if (n == count) {
    error_ = vseNone;
  } else if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_SHARING_VIOLATION) {
    // Locked bytes, or a single file whose own lock was not had in time:
    // nothing was written.
    error_ = vseLocked;
  } else {
    DropHandle();
    error_ = vseWrite;
  }
  return Status(error_);
}

int16_t ThvFileSystemStream::Write(int32_t count, const void* buffer, int64_t pos) {
  return WriteAt(count, buffer, pos, false);
}

int64_t ThvFileSystemStream::Size() {
  if (!EnsureOpen()) return Status(error_);
  try {
    return fs_->GetFileSize(handle_);
  } catch (const Exception&) {
    error_ = vseRead;
    return Status(error_);
  }
}

int16_t ThvFileSystemStream::SetSize(int64_t size) {
  if (!EnsureOpen()) return Status(error_);
  try {
    fs_->SetFileSize(handle_, size);
    error_ = vseNone;
  } catch (const Exception&) {
    error_ = vseWrite;
  }
  return Status(error_);
}

int16_t ThvFileSystemStream::DeleteFile() {
  error_ = fs_->DeleteFile(fileName_) ? vseNone : vseWrite;
  return Status(error_);
}

int32_t ThvFileSystemStream::BeginUse() {
  error_ = vseNone;
  // Without an open file no lock can ever be had: fail now rather than
  // retrying for minutes.
  if (!EnsureOpen()) return Status(error_);
  if (++useCount_ > 1) return 1;
  for (int retry = 0;; ++retry) {
    int32_t answer = fs_->LockRange(handle_, HasWriteAccess(), 0, 1);
    if (answer > 0) return answer;
    if (answer < 0) {
      error_ = vseUseLock;
      break;
    }
    if (retry == kUseLockRetries) {
      error_ = vseLocked;
      break;
    }
    Pause(100 + RandomBelow(100));
  }
  // Keeping the count raised would let the next call report the lock as
  // held while nobody holds it.
  --useCount_;
  return Status(error_);
}

void ThvFileSystemStream::EndUse() {
  if (useCount_ <= 0) return;
  if (--useCount_ == 0) fs_->UnlockRange(handle_, HasWriteAccess(), 0, 1);
}

bool ThvFileSystemStream::LockRange(bool exclusive, int64_t pos, int64_t length) {
  return fs_->LockRange(handle_, exclusive, pos, pos + length) == 1;
}

bool ThvFileSystemStream::UnlockRange(bool exclusive, int64_t pos, int64_t length) {
  return fs_->UnlockRange(handle_, exclusive, pos, pos + length);
}

bool ThvFileSystemStream::IsRangeLocked(int64_t pos, int64_t length) {
  uint8_t probe[kMaxProbeLength];
  int32_t count = static_cast<int32_t>(length < 0 ? 0 : length > kMaxProbeLength ? kMaxProbeLength : length);
  fs_->SetLastError(ERROR_SUCCESS);
  int32_t n = fs_->ReadAt(handle_, probe, pos, count);
  if (n == count) return false;
  return fs_->GetLastError() == ERROR_LOCK_VIOLATION;
}
