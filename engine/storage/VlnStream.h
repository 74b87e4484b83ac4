// The stream the engine's unpaged side files are read and written through:
// lock files, change logs, transaction journals, dBase import and export.
//
// ThvFileSystemStream puts one file of a ThvFileSystem behind it and adds:
// - reopening: it keeps the file's name and open mode, drops its handle after
//   a failed transfer and opens the file again on the next transfer or size
//   call;
// - encryption: transfers that ask for it pass through the encryption object
//   (not owned); encrypted writes are made from the file system's scratch
//   buffer so the caller's bytes stay in clear;
// - the use lock: BeginUse/EndUse keep a count and hold a lock on byte 0 while
//   it is above 0;
// - small error codes instead of exceptions: no operation raises.
// Status results are 0 or the negated error code.  A stream is used by one
// thread at a time, and encrypted writes on streams of one file system must
// not run in parallel (they share its scratch buffer).
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/VlnEncryption.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/hvObject.h"

// The stream's error codes.
enum : int16_t {
  vseNone = 0,
  vseOpen = 1,      // the file could not be opened
  vseRead = 2,      // a read brought fewer bytes than asked (the handle is closed)
  vseWrite = 3,     // creating, writing, resizing or deleting failed
  vseUseLock = 6,   // the file system failed while the use lock was taken
  vseLocked = 9,    // another handle locks the bytes, or the use lock stayed taken
};

class TVlnStream : public TObject {
 public:
  virtual int16_t OpenFile(const std::string& name, uint8_t mode) = 0;                  // 0
  virtual int16_t CreateFile(const std::string& name, uint8_t mode) = 0;                // 1
  virtual int16_t CloseFile() = 0;                                                      // 2
  virtual int16_t ReadAt(int32_t count, void* buffer, int64_t pos, bool decrypt) = 0;   // 3
  virtual int16_t WriteAt(int32_t count, const void* buffer, int64_t pos, bool encrypt) = 0;  // 4
  virtual int16_t Write(int32_t count, const void* buffer, int64_t pos) = 0;            // 5
  virtual int64_t Size() = 0;                                                           // 6
  virtual int16_t SetSize(int64_t size) = 0;                                            // 7
  virtual int16_t DeleteFile() = 0;                                                     // 8
  virtual int32_t BeginUse() = 0;                                                       // 9
  virtual void EndUse() = 0;                                                            // 10
  virtual bool LockRange(bool exclusive, int64_t pos, int64_t length) = 0;              // 11
  virtual bool UnlockRange(bool exclusive, int64_t pos, int64_t length) = 0;            // 12
  virtual bool IsRangeLocked(int64_t pos, int64_t length) = 0;                          // 13

  int16_t Error() const { return error_; }
  TVlnEncryption* Encryption() const { return encryption_; }
  void SetEncryption(TVlnEncryption* encryption) { encryption_ = encryption; }

 protected:
  int16_t error_ = vseNone;
  TVlnEncryption* encryption_ = nullptr;
};

class ThvFileSystemStream : public TVlnStream {
 public:
  static constexpr int kUseLockRetries = 1000;
  static constexpr int kMaxProbeLength = 1000;

  explicit ThvFileSystemStream(ThvFileSystem* fileSystem) : fs_(fileSystem) {}
  // Does not close the file: the owner calls CloseFile first.
  ~ThvFileSystemStream() override = default;

  int16_t OpenFile(const std::string& name, uint8_t mode) override;
  int16_t CreateFile(const std::string& name, uint8_t mode) override;
  int16_t CloseFile() override;
  int16_t ReadAt(int32_t count, void* buffer, int64_t pos, bool decrypt) override;
  // An encrypted write carries at most ThvFileSystem::kScratchSize bytes; a
  // longer one is refused with error 3 and writes nothing.
  int16_t WriteAt(int32_t count, const void* buffer, int64_t pos, bool encrypt) override;
  int16_t Write(int32_t count, const void* buffer, int64_t pos) override;
  int64_t Size() override;
  int16_t SetSize(int64_t size) override;
  int16_t DeleteFile() override;
  // 1 when the count was already above 0; else the file system's positive
  // answer to the lock of byte 0 (exclusive when the mode has write access),
  // -1 when the file cannot be opened, -6 when the file system fails, -9 when
  // the byte stays locked through kUseLockRetries retries.  A failed call
  // leaves the count as it was.
  int32_t BeginUse() override;
  void EndUse() override;
  bool LockRange(bool exclusive, int64_t pos, int64_t length) override;
  bool UnlockRange(bool exclusive, int64_t pos, int64_t length) override;
  // Reads at most kMaxProbeLength bytes of the range: true only when another
  // handle's lock refuses the read.
  bool IsRangeLocked(int64_t pos, int64_t length) override;

  int32_t Handle() const { return handle_; }
  const std::string& FileName() const { return fileName_; }
  uint8_t Mode() const { return mode_; }
  int32_t UseCount() const { return useCount_; }

 protected:
  // The pause between two tries of the use lock.
  virtual void Pause(uint32_t ms);

 private:
  // (Re)opens the stored name with the stored mode: error 0 or 1.
  void Reopen();
  bool EnsureOpen();
  void DropHandle();
  bool HasWriteAccess() const { return (mode_ & 0x03) != 0; }

  ThvFileSystem* fs_;
  int32_t handle_ = -1;
  std::string fileName_;
  uint8_t mode_ = 0;
  int32_t useCount_ = 0;
};
