// RAM files: a whole file held in one memory block.  The compiler reads a
// compiled program file into one and writes a program through one (a fixed
// 2,000,000-byte block written to disk on close); TRamFileStream offers a
// RAM file as a stream.
//
// Every operation reports through the one process-wide RAM file status
// (VlnRamFileStatus): 0 success, an I/O result code of the last open,
// create, read, write or close, 1 when a file to load is larger than
// 2,000,000 bytes, 2 when a read or write would pass the size (or capacity)
// or a position was set beyond it.  Nothing is raised; a read or write that
// does not fit changes neither the memory nor the position.  The status is
// unguarded: the language runs on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/hvStream.h"

constexpr int32_t kRamFileCapacity = 2000000;

struct TRamFile {
  std::unique_ptr<uint8_t[]> memory;
  int32_t position = 0;  // 0-based
  int32_t size = 0;      // the length when loaded, the capacity when created
  bool open = false;
  std::string fileName;  // written to on close; empty for a loaded file

  // The address of the current byte, or none when the position lies outside
  // the block.
  uint8_t* Cursor() const {
    return memory && position >= 0 && position <= size ? memory.get() + position : nullptr;
  }
};

int16_t& VlnRamFileStatus();

// Reads a file of at most 2,000,000 bytes whole into a new block.
void VlnRamLoadFile(TRamFile& f, const std::string& fileName);
// A new 2,000,000-byte block to be written to fileName on close.
void VlnRamCreate(TRamFile& f, const std::string& fileName);
// With write and a file name: writes the bytes from 0 to the position.
// Frees the block either way.
void VlnRamClose(TRamFile& f, bool write);
void VlnRamRead(TRamFile& f, void* buffer, int32_t n);
void VlnRamWrite(TRamFile& f, const void* buffer, int32_t n);
// An unsigned 32-bit little-endian length, then that many bytes.
void VlnRamReadString(TRamFile& f, std::string& s);
void VlnRamWriteString(TRamFile& f, std::string_view s);
// Sets the position even when it lies beyond the size (status 2).
void VlnRamSeek(TRamFile& f, int32_t position);
// True unless the file is open and the position lies below the size.
bool VlnRamEof(const TRamFile& f);

// A stream over a RAM file it does not own.  Read and Write move all n bytes
// or none (0 comes back then, so ReadBuffer and WriteBuffer raise); Seek
// follows the stream convention (from the end: size + offset).  The size of
// a RAM file is fixed: SetSize raises.
class TRamFileStream : public ThvStream {
 public:
  explicit TRamFileStream(TRamFile& f) : file_(f) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return file_.size; }
  void SetSize(int64_t newSize) override;

 private:
  TRamFile& file_;
};
