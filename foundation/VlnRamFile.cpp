/*
 * Keeps a whole file in one heap block and copies bytes between it and the caller at a position
 * that moves along. Loading fills the block from disk, creating allocates it at full capacity, and
 * the disk is written only on close. Reads and writes first pass the same range check, and the
 * string functions and the stream are built on them. Success or failure goes into one shared
 * status that the next call overwrites, so it has to be looked at straight after each call.
 */
#include "foundation/VlnRamFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/VlnFileHelpers.h"
#include "foundation/hvMemory.h"

namespace {

constexpr int16_t kStatusTooLarge = 1;
constexpr int16_t kStatusBeyondSize = 2;
constexpr int16_t kReadFault = 30;
constexpr int16_t kWriteFault = 29;

// An errno of 0 means the C library gave no reason, as after a read that merely came up short; the
// fallback then keeps the failure from looking like success. Callers clear errno first so that an
// old value is not reported.
int16_t IoStatus(int err, int16_t fallback) {
  return err != 0 ? static_cast<int16_t>(IoResultFromErrno(err)) : fallback;
}

// Whether n bytes fit at the position.
bool Fits(const TRamFile& f, int32_t n) {
  // A seek may have left the position outside the block, so both of its bounds are tested before
  // the subtraction. With size 13 and position 11, two bytes fit and three do not; zero bytes fit
  // even at the very end.
  return f.memory && n >= 0 && f.position >= 0 && f.position <= f.size &&
         static_cast<int64_t>(f.size) - f.position >= n;
}

}  // namespace

int16_t& VlnRamFileStatus() {
  static int16_t status = 0;
  return status;
}

void VlnRamLoadFile(TRamFile& f, const std::string& fileName) {
  int16_t& status = VlnRamFileStatus();
  // The old content goes before the new file is looked at, so a load that cannot read its file
  // leaves f empty and closed.
  f.memory.reset();
  f.open = false;
  f.position = 0;
  f.size = 0;
  f.fileName.clear();
  std::string native = NativeFileName(fileName);
  std::error_code ec;
  // On POSIX systems fopen can open a directory for reading and only the later read fails, so this
  // case is caught first.
  if (std::filesystem::is_directory(native, ec)) {
    status = static_cast<int16_t>(IoResultFromErrno(EISDIR));
    return;
  }
  errno = 0;
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) {
    status = IoStatus(errno, kReadFault);
    return;
  }
  status = 0;
  long length = -1;
  // The length stays -1 when the seek fails, so the one test below covers both calls.
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    status = IoStatus(errno, kReadFault);
  } else if (length > kRamFileCapacity) {
    status = kStatusTooLarge;
  } else {
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(length) + 1]);
    errno = 0;
    if (std::fread(block.get(), 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
      status = IoStatus(errno, kReadFault);
    } else {
      // The block passes to f only after a complete read; on a short one it is freed here and f
      // never holds part of a file.
      f.memory = std::move(block);
      f.size = static_cast<int32_t>(length);
      f.open = true;
    }
  }
  errno = 0;
  if (std::fclose(file) != 0 && status == 0) status = IoStatus(errno, kReadFault);
}

void VlnRamCreate(TRamFile& f, const std::string& fileName) {
  f.memory.reset(new uint8_t[kRamFileCapacity]);
  f.position = 0;
  // The size is the capacity, not the amount written. The position alone tells how much has been
  // filled, and close saves up to there.
  f.size = kRamFileCapacity;
  f.open = true;
  f.fileName = fileName;
  VlnRamFileStatus() = 0;
}

void VlnRamClose(TRamFile& f, bool write) {
  int16_t& status = VlnRamFileStatus();
  status = 0;
  if (f.open && write && !f.fileName.empty() && f.memory) {
    // A seek can leave the position outside the block, so it is clamped: -4 saves nothing,
    // 2,000,005 saves 2,000,000 bytes. Seeking back before the close shortens the file.
    int32_t count = f.position < 0 ? 0 : (f.position > f.size ? f.size : f.position);
    errno = 0;
    std::FILE* file = std::fopen(NativeFileName(f.fileName).c_str(), "wb");
    if (!file) {
      status = IoStatus(errno, kWriteFault);
    } else {
      if (std::fwrite(f.memory.get(), 1, static_cast<size_t>(count), file) != static_cast<size_t>(count))
        status = IoStatus(errno, kWriteFault);
      errno = 0;
      // Closing flushes buffered bytes, so a full disk may show only here. An error already found
      // is kept.
      if (std::fclose(file) != 0 && status == 0) status = IoStatus(errno, kWriteFault);
    }
  }
  // Reached after a failed write too: the content is gone then, and a second close writes nothing
  // and reports 0.
  f.fileName.clear();
  f.memory.reset();
  f.open = false;
  f.position = 0;
  f.size = 0;
}

void VlnRamRead(TRamFile& f, void* buffer, int32_t n) {
  if (!Fits(f, n)) {
    VlnRamFileStatus() = kStatusBeyondSize;
    return;
  }
  if (n > 0) std::memcpy(buffer, f.memory.get() + f.position, static_cast<size_t>(n));
  f.position += n;
  VlnRamFileStatus() = 0;
}

void VlnRamWrite(TRamFile& f, const void* buffer, int32_t n) {
  if (!Fits(f, n)) {
    VlnRamFileStatus() = kStatusBeyondSize;
    return;
  }
  if (n > 0) std::memcpy(f.memory.get() + f.position, buffer, static_cast<size_t>(n));
  f.position += n;
  VlnRamFileStatus() = 0;
}

void VlnRamReadString(TRamFile& f, std::string& s) {
  s.clear();
  uint8_t count[4];
  VlnRamRead(f, count, 4);
  if (VlnRamFileStatus() != 0) return;
  uint32_t n = ThvMemory::ReadCardinal(count, 0);
  if (n == 0) return;
  // A damaged length must not allocate beyond what the file holds.
  if (!Fits(f, n > static_cast<uint32_t>(kRamFileCapacity) ? -1 : static_cast<int32_t>(n))) {
    VlnRamFileStatus() = kStatusBeyondSize;
    return;
  }
  s.resize(n);
  VlnRamRead(f, s.data(), static_cast<int32_t>(n));
}

void VlnRamWriteString(TRamFile& f, std::string_view s) {
  if (s.size() > static_cast<size_t>(kRamFileCapacity)) {
    VlnRamFileStatus() = kStatusBeyondSize;
    return;
  }
  uint8_t count[4];
  ThvMemory::WriteCardinal(count, 0, static_cast<uint32_t>(s.size()));
  VlnRamWrite(f, count, 4);
  if (VlnRamFileStatus() != 0 || s.empty()) return;
  VlnRamWrite(f, s.data(), static_cast<int32_t>(s.size()));
}

void VlnRamSeek(TRamFile& f, int32_t position) {
  f.position = position;
  VlnRamFileStatus() = position < 0 || position > f.size ? kStatusBeyondSize : 0;
}

bool VlnRamEof(const TRamFile& f) { return !(f.open && f.position >= 0 && f.position < f.size); }

int32_t TRamFileStream::Read(void* buffer, int32_t count) {
  VlnRamRead(file_, buffer, count);
  return VlnRamFileStatus() == 0 ? count : 0;
}

int32_t TRamFileStream::Write(const void* buffer, int32_t count) {
  VlnRamWrite(file_, buffer, count);
  return VlnRamFileStatus() == 0 ? count : 0;
}

int64_t TRamFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = file_.position + offset;
  if (origin == TSeekOrigin::soEnd) target = file_.size + offset;
  // Without the clamp a far target would wrap on narrowing: 4294967306 would become position 10.
  // INT32_MAX lies beyond any possible size, so the seek reports status 2 instead.
  if (target < INT32_MIN) target = INT32_MIN;
  if (target > INT32_MAX) target = INT32_MAX;
  VlnRamSeek(file_, static_cast<int32_t>(target));
  return file_.position;
}

void TRamFileStream::SetSize(int64_t) { throw EStreamError(std::string("The size of a RAM file is fixed")); }
