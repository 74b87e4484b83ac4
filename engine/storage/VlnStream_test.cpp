/*
 * Drives a ThvFileSystemStream through its public calls and checks the status result, the stored
 * error and whether the handle survived. The StreamTest cases run on real files in a temporary
 * directory, so the bytes on disk can be read or planted behind the stream's back, and a second
 * process can hold locks against it. The StreamUseLock cases run on the memory file system, where
 * lock answers can be scripted and the pauses between retries are overridden. The last cases put
 * an encryption object on the stream and compare what reaches the file with what the caller
 * passed.
 */
#include "engine/storage/VlnStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/hvMemoryFileSystem.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/VlnCommon.h"
#include "platform/hvErrorCodes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

class StreamTest : public ::testing::Test {
 protected:
  // With the root set, the tests pass bare names to the stream, while dir.File gives the full path
  // for access outside it.
  StreamTest() { fs.SetRootDir(dir.Path().string()); }

  std::string FileBytes(const std::string& name) { return hvTestReadFile(dir.File(name)); }

  // Declared before fs, so the directory is destroyed after the file system that works in it.
  TempDir dir;
  ThvOSFileSystem fs;
};

TEST_F(StreamTest, OpenCreateAndTheirErrors) {
  ThvFileSystemStream s(&fs);
  EXPECT_EQ(s.Handle(), -1);
  EXPECT_EQ(s.OpenFile("missing.dat", 0x42), -1);
  EXPECT_EQ(s.Error(), vseOpen);
  EXPECT_EQ(s.Handle(), -1);
  EXPECT_EQ(s.Size(), -1);  // the file cannot be opened
  char c = 0;
  EXPECT_EQ(s.ReadAt(1, &c, 0, false), -1);
  // The use lock needs an open file, so the failed reopen is reported as -1 and the count stays at
  // 0.
  EXPECT_EQ(s.BeginUse(), -1);
  EXPECT_EQ(s.UseCount(), 0);

  // A failed create is reported as a write error (3), not as the open error (1).
  EXPECT_EQ(s.CreateFile("nodir/x.dat", 0x42), -3);
  EXPECT_EQ(s.Error(), vseWrite);
  EXPECT_EQ(s.CreateFile("x.dat", 0x42), 0);
  EXPECT_GT(s.Handle(), 0);
  EXPECT_EQ(s.FileName(), "x.dat");
  EXPECT_EQ(s.Mode(), 0x42);
  EXPECT_EQ(s.Write(5, "hello", 0), 0);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.SetSize(2), 0);
  EXPECT_EQ(s.Size(), 2);
  EXPECT_EQ(s.CloseFile(), 0);
  EXPECT_EQ(s.Handle(), -1);
  EXPECT_EQ(FileBytes("x.dat"), "he");

  // The handle is not closed before deleting, so an open file stays.
  EXPECT_EQ(s.OpenFile("x.dat", 0x40), 0);
  EXPECT_EQ(s.DeleteFile(), -3);
  EXPECT_EQ(s.SetSize(1), -3);  // a read-only stream cannot shorten its file
  s.CloseFile();
  // Closing keeps the file name, so the delete still knows its target; the second delete fails
  // because the file is gone.
  EXPECT_EQ(s.DeleteFile(), 0);
  EXPECT_EQ(s.DeleteFile(), -3);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.dat")));
}

TEST_F(StreamTest, AShortReadClosesTheHandleAndTheNextCallReopens) {
  hvTestWriteFile(dir.File("r.dat"), "abcdef");
  ThvFileSystemStream s(&fs);
  ASSERT_EQ(s.OpenFile("r.dat", 0x40), 0);
  char buf[8] = {};
  fs.SetLastError(ERROR_LOCK_VIOLATION);  // left over: must not count for this read
  // Only 2 of the 4 bytes asked for at offset 4 exist in the 6-byte file. A stale lock error would
  // turn this -2 into -9, and the handle would then stay open.
  EXPECT_EQ(s.ReadAt(4, buf, 4, false), -2);
  EXPECT_EQ(s.Error(), vseRead);
  EXPECT_EQ(s.Handle(), -1);
  // Nobody calls OpenFile again: the read reopens the file from the kept name and mode.
  EXPECT_EQ(s.ReadAt(3, buf, 0, false), 0);
  EXPECT_GT(s.Handle(), 0);
  EXPECT_EQ(std::string(buf, 3), "abc");

  // A failed write closes too: writing through a read-only mode.
  EXPECT_EQ(s.Write(1, "x", 0), -3);
  EXPECT_EQ(s.Handle(), -1);
  EXPECT_EQ(s.Size(), 6);  // reopened
  EXPECT_GT(s.Handle(), 0);
  s.CloseFile();
}

TEST_F(StreamTest, LockViolationsGiveNineAndKeepTheFileOpen) {
  hvTestWriteFile(dir.File("l.dat"), std::string(100, 'x'));
  std::string path = dir.File("l.dat");
  ThvChildProcess holder([&](ThvChildProcess& self) {
    ThvOSFileSystem other;
    int32_t h = other.OpenFile(path, 0x42);
    // The file system takes a start and an exclusive end, so this locks bytes 10 to 19; the
    // stream's own range calls below take a position and a length.
    if (h <= 0 || other.LockRange(h, true, 10, 20) != 1) return 1;
    self.Send('L');
    // Blocks so that the process, and with it the lock, lives until the parent kills it.
    self.Receive();
    return 0;
  });
  // Waits until the lock is really held; without this the reads below could run before it.
  ASSERT_EQ(holder.Receive(), 'L');

  ThvFileSystemStream s(&fs);
  ASSERT_EQ(s.OpenFile("l.dat", 0x42), 0);
  int32_t handle = s.Handle();
  char buf[10];
  // Bytes 5 to 14 overlap the lock from byte 10 on. Unlike a short read, a refused one must leave
  // the same handle open.
  EXPECT_EQ(s.ReadAt(10, buf, 5, false), -9);
  EXPECT_EQ(s.Handle(), handle);
  EXPECT_EQ(s.Write(1, "y", 19), -9);
  EXPECT_EQ(s.Error(), vseLocked);
  EXPECT_EQ(s.Handle(), handle);
  EXPECT_TRUE(s.IsRangeLocked(15, 1));
  EXPECT_TRUE(s.IsRangeLocked(0, 5000));  // probes at most 1000 bytes
  EXPECT_FALSE(s.IsRangeLocked(20, 10));
  EXPECT_FALSE(s.IsRangeLocked(95, 10));  // short at the end: not a lock
  // Bytes 19 and 20: one byte of overlap is enough to refuse the whole range, while starting at 20
  // succeeds.
  EXPECT_FALSE(s.LockRange(true, 19, 2));
  EXPECT_TRUE(s.LockRange(true, 20, 2));
  EXPECT_TRUE(s.UnlockRange(true, 20, 2));
  EXPECT_FALSE(s.UnlockRange(true, 20, 2));

  // The lock ends with the process that held it, so the same range can be read again.
  holder.Kill();
  EXPECT_FALSE(s.IsRangeLocked(15, 1));
  EXPECT_EQ(s.ReadAt(10, buf, 5, false), 0);
  s.CloseFile();
}

TEST_F(StreamTest, UseLockHoldsByteZeroUntilTheLastEndUse) {
  hvTestWriteFile(dir.File("u.dat"), "0123");
  // Two streams on one file system have separate handles, so the probe sees the other's lock even
  // within one process.
  ThvFileSystemStream s(&fs), probe(&fs);
  ASSERT_EQ(s.OpenFile("u.dat", 0x42), 0);
  ASSERT_EQ(probe.OpenFile("u.dat", 0x40), 0);
  EXPECT_FALSE(probe.IsRangeLocked(0, 1));
  EXPECT_EQ(s.BeginUse(), 1);
  EXPECT_EQ(s.BeginUse(), 1);
  EXPECT_EQ(s.UseCount(), 2);
  s.EndUse();
  EXPECT_TRUE(probe.IsRangeLocked(0, 1));
  // The child's file system has no root set, so it needs the full path.
  std::string path = dir.File("u.dat");
  EXPECT_EQ(hvRunInChild([&] {
              ThvOSFileSystem other;
              ThvFileSystemStream t(&other);
              return t.OpenFile(path, 0x40) == 0 && t.IsRangeLocked(0, 1) ? 0 : 1;
            }),
            0);
  s.EndUse();
  EXPECT_FALSE(probe.IsRangeLocked(0, 1));
  s.EndUse();  // one too many does nothing
  EXPECT_EQ(s.UseCount(), 0);
  // Shows that the surplus EndUse did not push the count below 0: this call starts from 0 and
  // takes the lock again.
  EXPECT_EQ(s.BeginUse(), 1);
  EXPECT_TRUE(probe.IsRangeLocked(0, 1));
  s.EndUse();
  s.CloseFile();
  probe.CloseFile();
}

// A file system whose use-lock answers are scripted, over the memory store.
class ScriptedLockFs : public ThvMemoryFileSystem {
 public:
  int32_t LockRange(int32_t handle, bool exclusive, int64_t start, int64_t end) override {
    calls.push_back({exclusive, start, end});
    if (answers.empty()) return ThvMemoryFileSystem::LockRange(handle, exclusive, start, end);
    int32_t a = answers.front();
    // Uses up one answer per call, except that with repeatLast the final one stays for good. Once
    // the script is empty, calls reach the real lock.
    if (answers.size() > 1 || !repeatLast) answers.erase(answers.begin());
    return a;
  }
  struct Call {
    bool exclusive;
    int64_t start, end;
  };
  std::vector<int32_t> answers;
  bool repeatLast = false;
  std::vector<Call> calls;
};

// Records each pause instead of sleeping: at 100 ms or more apiece, 1000 retries would otherwise
// take at least 100 seconds.
class CountingStream : public ThvFileSystemStream {
 public:
  using ThvFileSystemStream::ThvFileSystemStream;
  std::vector<uint32_t> pauses;

 protected:
  void Pause(uint32_t ms) override { pauses.push_back(ms); }
};

TEST(StreamUseLock, RetriesAndFailures) {
  // A separate instance creates the file, and the scripted file systems below open it by name: the
  // instances see the same store.
  ThvMemoryFileSystem setup;
  int32_t h = setup.CreateFile("\\use.dat");
  setup.CloseFile(h);

  struct Case {
    std::vector<int32_t> answers;
    bool repeatLast;
    uint8_t mode;
    int32_t result;
    int16_t error;
    size_t pauses;
  } cases[] = {
      {{0, 0, 0, 1}, false, 0x42, 1, vseNone, 3},
      {{0, -1}, false, 0x42, -6, vseUseLock, 1},
      {{0}, true, 0x42, -9, vseLocked, 1000},
      {{1}, false, 0x40, 1, vseNone, 0},
  };
  // Answer 0 means refused and is retried, a negative one ends the attempt at once. So {0, 0, 0,
  // 1} gives 3 pauses and 4 lock calls, and an endless 0 gives 1000 pauses and 1001 calls.
  for (const Case& c : cases) {
    ScriptedLockFs fs;
    fs.answers = c.answers;
    fs.repeatLast = c.repeatLast;
    CountingStream s(&fs);
    ASSERT_EQ(s.OpenFile("\\use.dat", c.mode), 0);
    EXPECT_EQ(s.BeginUse(), c.result);
    EXPECT_EQ(s.Error(), c.error);
    EXPECT_EQ(s.pauses.size(), c.pauses);
    EXPECT_EQ(fs.calls.size(), c.pauses + 1);
    for (uint32_t p : s.pauses) {
      EXPECT_GE(p, 100u);
      EXPECT_LT(p, 200u);
    }
    for (const auto& call : fs.calls) {
      // Mode 0x42 has a write bit (0x42 & 3 = 2) and asks for an exclusive lock; 0x40 has none and
      // asks for a shared one.
      EXPECT_EQ(call.exclusive, (c.mode & 3) != 0);
      EXPECT_EQ(call.start, 0);
      EXPECT_EQ(call.end, 1);
    }
    // A failed use lock leaves no use behind: the next call tries again.
    EXPECT_EQ(s.UseCount(), c.result > 0 ? 1 : 0);
    s.CloseFile();
  }
}

TEST(StreamUseLock, WaitsForAnotherHandleToLetGo) {
  ThvMemoryFileSystem fs;
  int32_t h = fs.CreateFile("\\wait.dat");
  fs.CloseFile(h);
  int32_t other = fs.OpenFile("\\wait.dat", 0x42);
  ASSERT_EQ(fs.LockRange(other, true, 0, 1), 1);

  class ReleasingStream : public ThvFileSystemStream {
   public:
    ReleasingStream(ThvFileSystem* fs, int32_t other) : ThvFileSystemStream(fs), fs_(fs), other_(other) {}
    int pauses = 0;

   protected:
    void Pause(uint32_t) override {
      // Lets go during the second pause: tries one and two are refused, the third succeeds.
      if (++pauses == 2) fs_->UnlockRange(other_, true, 0, 1);
    }

   private:
    ThvFileSystem* fs_;
    int32_t other_;
  } s(&fs, other);
  ASSERT_EQ(s.OpenFile("\\wait.dat", 0x42), 0);
  EXPECT_EQ(s.BeginUse(), 1);
  EXPECT_EQ(s.pauses, 2);
  // The roles are now swapped: the stream holds byte 0, so the former holder is refused.
  EXPECT_EQ(fs.LockRange(other, true, 0, 1), 0);
  s.EndUse();
  s.CloseFile();
  fs.CloseFile(other);
  fs.DeleteFile("\\wait.dat");
}

// Fails in both directions, to show that the stream turns an exception from the encryption object
// into a status result.
class ThrowingEncryption : public TVlnEncryption {
 public:
  void Encrypt(uint8_t*, int32_t) override { VlnRaiseEngineError(3); }
  void Decrypt(uint8_t*, int32_t) override { VlnRaiseEngineError(2); }
};

TEST_F(StreamTest, EncryptedWritesGoThroughTheScratchBuffer) {
  TVlnFastEncryption scrambler(0x12345678);
  ThvFileSystemStream s(&fs);
  ASSERT_EQ(s.CreateFile("e.dat", 0x42), 0);
  s.SetEncryption(&scrambler);

  const std::string clear = "a record of the table, 40 bytes long....";
  std::string caller = clear;
  EXPECT_EQ(s.WriteAt(static_cast<int32_t>(caller.size()), caller.data(), 0, true), 0);
  EXPECT_EQ(caller, clear);  // the caller's buffer stays in clear

  std::string expected = clear;
  VlnFastEncrypt(reinterpret_cast<uint8_t*>(expected.data()), static_cast<uint16_t>(expected.size()), 0x12345678);
  // If the encryption left the text unchanged, the comparisons below would prove nothing.
  ASSERT_NE(expected, clear);
  EXPECT_EQ(FileBytes("e.dat"), expected);
  EXPECT_EQ(std::memcmp(fs.ScratchBuffer(), expected.data(), expected.size()), 0);

  std::string back(clear.size(), '\0');
  EXPECT_EQ(s.ReadAt(static_cast<int32_t>(back.size()), back.data(), 0, true), 0);
  EXPECT_EQ(back, clear);
  EXPECT_EQ(s.ReadAt(static_cast<int32_t>(back.size()), back.data(), 0, false), 0);
  EXPECT_EQ(back, expected);

  // Without the flag, or through Write, bytes go as they are.
  EXPECT_EQ(s.WriteAt(4, "abcd", 100, false), 0);
  EXPECT_EQ(s.Write(4, "efgh", 104), 0);
  // The record ends at byte 40, so substr(100) skips the gap before the two plain writes.
  EXPECT_EQ(FileBytes("e.dat").substr(100), "abcdefgh");
  s.CloseFile();
}

TEST_F(StreamTest, AnEncryptedWriteBeyondTheScratchBufferIsRefused) {
  TVlnFastEncryption scrambler(7);
  ThvFileSystemStream s(&fs);
  ASSERT_EQ(s.CreateFile("big.dat", 0x42), 0);
  s.SetEncryption(&scrambler);
  std::vector<uint8_t> data(ThvFileSystem::kScratchSize + 1, 0x55);
  // One byte over the limit. The refusal comes before any transfer, so the handle stays open,
  // unlike after a failed write.
  EXPECT_EQ(s.WriteAt(static_cast<int32_t>(data.size()), data.data(), 0, true), -3);
  EXPECT_GT(s.Handle(), 0);
  EXPECT_EQ(s.Size(), 0);  // nothing written, not even in clear
  EXPECT_EQ(s.WriteAt(ThvFileSystem::kScratchSize, data.data(), 0, true), 0);
  EXPECT_EQ(s.Size(), ThvFileSystem::kScratchSize);
  EXPECT_EQ(s.WriteAt(static_cast<int32_t>(data.size()), data.data(), 0, false), 0);  // in clear: no limit

  ThrowingEncryption broken;
  s.SetEncryption(&broken);
  uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(s.WriteAt(8, rec, 0, true), -3);
  // The file holds far more than 8 bytes, so this -2 comes from the decryption and not from a
  // short read, and the handle is kept.
  EXPECT_EQ(s.ReadAt(8, rec, 0, true), -2);
  EXPECT_GT(s.Handle(), 0);
  s.CloseFile();
}

}  // namespace
