// Buffered sequential reader and writer of external-table files (see
// VlnExtFile.h).
#include "engine/relations/external/VlnExtFile.h"

#include <algorithm>

#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnCommon.h"

namespace {

constexpr size_t kBufferSize = 1 << 16;
constexpr uint8_t kOpenReadExclusive = 0x10;
constexpr uint8_t kOpenReadWriteExclusive = 0x12;

}  // namespace

TExtFileReader::TExtFileReader(ThvFileSystem* fs, const std::string& name) : fs_(fs), name_(name) {
  handle_ = fs_ ? fs_->OpenFile(name, kOpenReadExclusive) : -1;
  if (handle_ < 0) {
    // The exception leaves the constructor, so the destructor does not run; at this point there is
    // no handle to close.
    handle_ = -1;
    VlnRaiseEngineError(1, name);
  }
  size_ = fs_->GetFileSize(handle_);
  buffer_.resize(kBufferSize);
}

TExtFileReader::~TExtFileReader() {
  if (handle_ >= 0) fs_->CloseFile(handle_);
}

bool TExtFileReader::Refill() {
  // Moves past the block just used up. A file of 70000 bytes arrives as 65536 and then 4464; at
  // the end start_ stays at size_, so further calls keep returning false.
  start_ += static_cast<int64_t>(filled_);
  next_ = filled_ = 0;
  if (start_ >= size_) return false;
  const auto want = static_cast<int32_t>(std::min<int64_t>(kBufferSize, size_ - start_));
  const int32_t got = fs_->ReadAt(handle_, buffer_.data(), start_, want);
  // The request never exceeds the size taken at opening, so a short read is an error and not the
  // end of the file.
  if (got != want) VlnRaiseEngineError(2, name_);
  filled_ = static_cast<size_t>(got);
  return true;
}

void TExtFileReader::Rewind() {
  start_ = 0;
  // filled_ must be cleared too, because the next Refill adds it to start_ and would otherwise
  // skip a block.
  next_ = filled_ = 0;
}

TExtFileWriter::TExtFileWriter(ThvFileSystem* fs, const std::string& name) : fs_(fs), name_(name) {
  int32_t created = fs_ ? fs_->CreateFile(name) : -1;
  if (created >= 0) {
    fs_->CloseFile(created);
    handle_ = fs_->OpenFile(name, kOpenReadWriteExclusive);
  }
  if (handle_ < 0) {
    handle_ = -1;
    VlnRaiseEngineError(3, name);
  }
  fs_->SetFileSize(handle_, 0);
  buffer_.reserve(kBufferSize);
}

TExtFileWriter::~TExtFileWriter() {
  try {
    Close();
  } catch (const Exception&) {
  }
}

void TExtFileWriter::Write(std::string_view bytes) {
  buffer_.append(bytes);
  // The buffer may grow past its limit, since a large piece is appended whole and then written in
  // one go.
  if (buffer_.size() >= kBufferSize) Flush();
}

void TExtFileWriter::Flush() {
  if (handle_ < 0 || buffer_.empty()) return;
  const auto n = static_cast<int32_t>(buffer_.size());
  if (fs_->WriteAt(handle_, buffer_.data(), written_, n) != n) {
    // Dropping the bytes keeps a later Close from trying them again: Flush then finds nothing to
    // do and the handle still gets closed.
    buffer_.clear();
    VlnRaiseEngineError(3, name_);
  }
  written_ += n;
  buffer_.clear();
}

void TExtFileWriter::Close() {
  if (handle_ < 0) return;
  Flush();
  fs_->CloseFile(handle_);
  handle_ = -1;
}
