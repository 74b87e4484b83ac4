/*
 * Checks the file layer against real files: byte-range locks, sharing between opens, create,
 * delete and rename, and the mapping of errno to Windows codes. The file tests share a fixture
 * with a fresh file, and many run their second party in a child process, whose exit code carries
 * the verdict back. Where the order matters, parent and child exchange single characters, so that
 * a probe starts only after the lock is held. Two stress tests count increments made by competing
 * processes, and a third watches for a file that loses its name while a handle holds it.
 */
#include "platform/hvOSFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/hvErrorCodes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// Gives each test its own folder and a file of 100 bytes of 'a'. The two helpers open the file
// anew in the child, since a lock belongs to its handle and only a separate one can meet it as a
// conflict. They never close that handle: the end of the process drops its locks and sharing.
class OSFileTest : public ::testing::Test {
 protected:
  OSFileTest() : path(dir.File("f.dat")) { hvTestWriteFile(path, std::string(100, 'a')); }

  // Opens path in a fresh process and reports how a lock on [from, to) went:
  // 0 refused as a lock violation, 1 granted, 2 anything else.
  int LockInOtherProcess(int64_t from, int64_t to, uint8_t mode = 0x42) {
    return hvRunInChild([&] {
      int32_t h = hvFileOpen(path, mode);
      if (h <= 0) return 2;
      if (hvLockFileRange(h, from, to)) return 1;
      return hvGetLastError() == ERROR_LOCK_VIOLATION ? 0 : 2;
    });
  }

  // Opens path in a fresh process: 0 refused as a sharing violation, 1
  // opened, 2 anything else.
  int OpenInOtherProcess(uint8_t mode) {
    return hvRunInChild([&] {
      int32_t h = hvFileOpen(path, mode);
      if (h > 0) return 1;
      return hvGetLastError() == ERROR_SHARING_VIOLATION ? 0 : 2;
    });
  }

  // Must stay declared before path: members are initialised in this order, and the constructor
  // builds path from dir.
  TempDir dir;
  std::string path;
};

TEST_F(OSFileTest, RangeLockedByAProcessIsRefusedToAnotherUntilItIsKilled) {
  ThvChildProcess a([&](ThvChildProcess& self) {
    int32_t h = hvFileOpen(path, 0x42);
    if (h <= 0 || !hvLockFileRange(h, 10, 20)) return 1;
    // Tells the parent that the lock is in place; without this the parent's first probe could run
    // before the lock exists.
    self.Send('L');
    self.Receive();  // held until killed
    return 0;
  });
  ASSERT_EQ(a.Receive(), 'L');

  int32_t h = hvFileOpen(path, 0x42);
  ASSERT_GT(h, 0);
  char buf[16];
  // The child holds bytes 10 to 19, so 15..16 lies inside its range while 20..21 below starts just
  // past it.
  EXPECT_FALSE(hvLockFileRange(h, 15, 16));
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(hvLockFileRange(h, 20, 21));  // the byte after the range is free
  // Transfers that touch the range are refused: that is how the engine tests
  // a range for a lock.
  EXPECT_EQ(hvFileRead(h, buf, 5, 10), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  // Byte 19 is the last locked one. The read above covers 5 to 14 and meets the lock halfway,
  // while the read below covers 0 to 9 and stops just short of it.
  EXPECT_EQ(hvFileWrite(h, "x", 19, 1), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(hvFileRead(h, buf, 0, 10), 10);
  EXPECT_EQ(LockInOtherProcess(12, 13), 0);

  // The child never unlocks or closes, so the lock can only go with its process. The handle h
  // still holds 20..21, which adjoins 10..20 without overlapping it, so the lock below is granted.
  a.Kill();
  EXPECT_EQ(hvFileRead(h, buf, 5, 10), 10);
  EXPECT_TRUE(hvLockFileRange(h, 10, 20));
  hvFileClose(h);
}

// A handle that shares its file tests other handles' locks before each
// transfer; one opened exclusively cannot meet another handle's lock, and
// transfers without asking.  The lock here comes from a descriptor outside
// the handle layer, the only kind that can stand beside an exclusive handle.
TEST_F(OSFileTest, OnlyHandlesThatShareTheirFileTestForOtherLocks) {
  // A plain descriptor takes no sharing locks, which is why the exclusive open further down is
  // still granted beside it.
  int raw = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(raw, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 10;
  lock.l_len = 10;
  ASSERT_EQ(::fcntl(raw, F_OFD_SETLK, &lock), 0);

  int32_t shared = hvFileOpen(path, fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(shared, 0);
  EXPECT_EQ(hvFileWrite(shared, "s", 15, 1), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  // Has to be closed first, or the exclusive open below would fail on this handle's sharing and
  // not reach the transfer.
  hvFileClose(shared);

  int32_t alone = hvFileOpen(path, fmOpenReadWrite | fmShareExclusive);
  ASSERT_GT(alone, 0);
  // Succeeds although byte 15 lies in the locked 10..20: the lock is advisory, so only a test by
  // the handle layer could have refused the write.
  EXPECT_EQ(hvFileWrite(alone, "x", 15, 1), 1);
  char c = 0;
  EXPECT_EQ(hvFileRead(alone, &c, 15, 1), 1);
  EXPECT_EQ(c, 'x');
  hvFileClose(alone);
  ::close(raw);
}

TEST_F(OSFileTest, SyncPutsDataOnDiskAndNamesABadHandle) {
  int32_t h = hvFileOpen(path, 0x42);
  ASSERT_GT(h, 0);
  ASSERT_EQ(hvFileWrite(h, "xyz", 0, 3), 3);
  EXPECT_TRUE(hvFileSync(h));
  EXPECT_EQ(hvTestReadFile(path).substr(0, 3), "xyz");
  ASSERT_TRUE(hvFileClose(h));
  // The handle is stale once closed, and the sync must report that instead of reaching some other
  // descriptor.
  EXPECT_FALSE(hvFileSync(h));
  EXPECT_EQ(hvGetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(OSFileTest, TwoHandlesOfOneProcessExcludeEachOther) {
  int32_t h1 = hvFileOpen(path, 0x42);
  int32_t h2 = hvFileOpen(path, 0x42);
  ASSERT_GT(h1, 0);
  ASSERT_GT(h2, 0);
  ASSERT_TRUE(hvLockFileRange(h1, 0, 4));
  EXPECT_FALSE(hvLockFileRange(h2, 2, 3));
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  char buf[4];
  EXPECT_EQ(hvFileRead(h2, buf, 0, 4), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  // The holder itself reads and writes its range.
  EXPECT_EQ(hvFileWrite(h1, "wxyz", 0, 4), 4);
  EXPECT_EQ(hvFileRead(h1, buf, 0, 4), 4);
  EXPECT_TRUE(hvUnlockFileRange(h1, 0, 4));
  // The roles are now reversed: h2 holds byte 2, so h1 may read bytes 0 and 1 but not 0 to 3.
  EXPECT_TRUE(hvLockFileRange(h2, 2, 3));
  EXPECT_EQ(hvFileRead(h1, buf, 0, 2), 2);
  EXPECT_EQ(hvFileRead(h1, buf, 0, 4), -1);
  hvFileClose(h1);
  hvFileClose(h2);
}

TEST_F(OSFileTest, OwnLocksDoNotStackAndUnlocksNameTheirRange) {
  int32_t h = hvFileOpen(path, 0x42);
  ASSERT_TRUE(hvLockFileRange(h, 0, 10));
  // The steps run in order on one handle, and each builds on the locks left by those before it.
  // For example, 10..11 is granted beside 0..10, and 0..10 can afterwards still be unlocked by
  // itself, so adjoining locks are not merged. Once it is gone, 5..8 inside it is free again.
  struct Case {
    bool lock;
    int64_t from, to;
    bool ok;
    int32_t error;
  } steps[] = {
      {true, 5, 15, false, ERROR_LOCK_VIOLATION},  // overlaps its own lock
      {true, 0, 10, false, ERROR_LOCK_VIOLATION},
      {false, 0, 5, false, ERROR_NOT_LOCKED},  // part of a lock
      {false, 20, 30, false, ERROR_NOT_LOCKED},
      {true, 10, 11, true, 0},
      {true, 5000, 6000, true, 0},  // past the end of the file
      {true, 7, 7, false, ERROR_INVALID_PARAMETER},
      {true, -1, 2, false, ERROR_INVALID_PARAMETER},
      {false, 0, 10, true, 0},
      {false, 0, 10, false, ERROR_NOT_LOCKED},
      {true, 5, 8, true, 0},
  };
  for (const Case& c : steps) {
    // Clears the code of the previous step, so that a failure which sets no error cannot pass on a
    // leftover value.
    hvSetLastError(0);
    bool ok = c.lock ? hvLockFileRange(h, c.from, c.to) : hvUnlockFileRange(h, c.from, c.to);
    EXPECT_EQ(ok, c.ok) << (c.lock ? "lock " : "unlock ") << c.from << ".." << c.to;
    if (!c.ok) {
      EXPECT_EQ(hvGetLastError(), c.error) << c.from << ".." << c.to;
    }
  }
  EXPECT_FALSE(hvLockFileRange(h + 1000, 0, 1));
  EXPECT_EQ(hvGetLastError(), ERROR_INVALID_HANDLE);
  hvFileClose(h);
}

TEST_F(OSFileTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  int32_t h = hvFileOpen(path, 0x42);
  ASSERT_TRUE(hvLockFileRange(h, 0, 1));
  // With classic POSIX record locks, closing any descriptor of the file would drop all the locks
  // the process has on it. The raw descriptor here, and the second handle below, check that this
  // does not happen.
  int raw = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(raw, 0);
  ::close(raw);
  int32_t other = hvFileOpen(path, 0x40);
  ASSERT_GT(other, 0);
  hvFileClose(other);
  EXPECT_EQ(LockInOtherProcess(0, 1), 0);
  hvFileClose(h);
  EXPECT_EQ(LockInOtherProcess(0, 1), 1);
}

TEST_F(OSFileTest, ReadOnlyHandlesTakeExclusiveLocks) {
  int32_t r = hvFileOpen(path, fmOpenRead | fmShareDenyNone);
  ASSERT_GT(r, 0);
  ASSERT_TRUE(hvLockFileRange(r, 0, 1));
  // Both sides are read-only handles on purpose: two shared locks would be compatible, so the
  // refusal shows that the first lock is exclusive.
  EXPECT_EQ(LockInOtherProcess(0, 1, fmOpenRead | fmShareDenyNone), 0);
  int read = hvRunInChild([&] {
    int32_t h = hvFileOpen(path, fmOpenRead | fmShareDenyNone);
    char c;
    return h > 0 && hvFileRead(h, &c, 0, 1) == -1 && hvGetLastError() == ERROR_LOCK_VIOLATION ? 0 : 1;
  });
  EXPECT_EQ(read, 0);
  hvFileClose(r);
}

TEST_F(OSFileTest, AFileThatCannotBeOpenedForWritingFallsBackToSharedLocks) {
  // The child may change to another user, who needs search permission on the folder to reach the
  // file at all.
  ASSERT_EQ(::chmod(dir.Path().string().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ThvChildProcess reader([&](ThvChildProcess& self) {
    // Root may write any file: as root, become a user that may not.
    if (::geteuid() == 0 && ::setuid(65534) != 0) return 1;
    // Proves that the file really refuses writing to this user; otherwise the handle would get a
    // writable descriptor and the fallback would go untested.
    if (::open(path.c_str(), O_RDWR) >= 0) return 2;
    int32_t h = hvFileOpen(path, fmOpenRead | fmShareDenyNone);
    if (h <= 0) return 3;
    if (hvFileWrite(h, "x", 0, 1) != -1 || hvGetLastError() != ERROR_ACCESS_DENIED) return 4;
    if (!hvLockFileRange(h, 0, 10)) return 5;
    self.Send('L');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(reader.Receive(), 'L');
  // Lets the parent open the file for writing. The reader keeps the read-only descriptor it
  // already has, since permissions are checked at the open.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  int32_t w = hvFileOpen(path, fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(w, 0);
  char buf[10];
  EXPECT_FALSE(hvLockFileRange(w, 5, 6));
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(hvFileWrite(w, "x", 5, 1), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(hvFileRead(w, buf, 0, 10), 10);  // a shared lock lets others read
  // Ends the reader's wait. Its exit code then names the step that failed, from 1 to 5, or is 0.
  reader.Send('x');
  EXPECT_EQ(reader.Join(), 0);
  hvFileClose(w);
}

TEST_F(OSFileTest, SharingOfOpenModes) {
  // The high digit is the sharing, the low one the access, and both directions count. 0x20 then
  // 0x42 fails because the first denies the writing the second wants; 0x42 then 0x20 fails because
  // the second denies what the first already has. 0x30 then 0x41 passes, as a write-only open does
  // not touch a denied read.
  struct Case {
    uint8_t first, second;
    bool granted;
  } cases[] = {
      {0x40, 0x40, true},  {0x42, 0x42, true},  {0x10, 0x40, false}, {0x40, 0x10, false},
      {0x12, 0x40, false}, {0x00, 0x40, false}, {0x40, 0x00, false}, {0x20, 0x40, true},
      {0x20, 0x42, false}, {0x42, 0x20, false}, {0x40, 0x20, true},  {0x20, 0x20, true},
      {0x22, 0x20, false}, {0x30, 0x41, true},  {0x30, 0x40, false}, {0x41, 0x30, true},
      {0x40, 0x30, false}, {0x41, 0x21, false}, {0x41, 0x41, true},
  };
  for (const Case& c : cases) {
    int32_t a = hvFileOpen(path, c.first);
    ASSERT_GT(a, 0);
    int32_t b = hvFileOpen(path, c.second);
    // The modes appear in decimal in the message: 0x40 reads as 64.
    std::string what = "first " + std::to_string(c.first) + " then " + std::to_string(c.second);
    if (c.granted) {
      EXPECT_GT(b, 0) << what;
      hvFileClose(b);
    } else {
      EXPECT_EQ(b, -1) << what;
      EXPECT_EQ(hvGetLastError(), ERROR_SHARING_VIOLATION) << what;
    }
    hvFileClose(a);
    // The second mode must work alone, which shows that the refusal came from the first handle and
    // that neither the refused open nor the closed handle left sharing behind.
    b = hvFileOpen(path, c.second);
    EXPECT_GT(b, 0) << what << " after the first closed";
    hvFileClose(b);
  }
}

TEST_F(OSFileTest, ExclusiveOpenIsRefusedToAnotherProcessASharedOneIsNot) {
  int32_t x = hvFileOpen(path, fmOpenReadWrite | fmShareExclusive);
  ASSERT_GT(x, 0);
  EXPECT_EQ(OpenInOtherProcess(0x40), 0);
  EXPECT_EQ(OpenInOtherProcess(0x12), 0);
  hvFileClose(x);
  int32_t s = hvFileOpen(path, fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(s, 0);
  EXPECT_EQ(OpenInOtherProcess(0x42), 1);
  EXPECT_EQ(OpenInOtherProcess(0x40), 1);
  EXPECT_EQ(OpenInOtherProcess(0x12), 0);  // and exclusive is refused while it is open
  hvFileClose(s);
  EXPECT_EQ(OpenInOtherProcess(0x12), 1);
}

TEST_F(OSFileTest, CreateDeleteAndRenameOfAnOpenFileAreRefused) {
  int32_t h = hvFileOpen(path, 0x42);
  ASSERT_GT(h, 0);
  // Creating allows no sharing, so it is refused here; the size check below shows that the refusal
  // comes before the truncation.
  EXPECT_EQ(hvFileCreate(path), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(hvTestReadFile(path).size(), 100u);  // not truncated
  EXPECT_FALSE(hvDeleteFile(path));
  EXPECT_EQ(hvGetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(hvRenameFile(path, dir.File("g.dat")));
  EXPECT_EQ(hvGetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(hvRunInChild([&] { return hvDeleteFile(path) ? 1 : hvGetLastError() == ERROR_SHARING_VIOLATION ? 0 : 2; }),
            0);
  hvFileClose(h);
  EXPECT_TRUE(hvRenameFile(path, dir.File("g.dat")));
  EXPECT_TRUE(hvDeleteFile(dir.File("g.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("g.dat")));
}

// Processes that each add to a counter under some exclusion: any overlap of
// two of them would lose an increment.
int32_t RunCounterProcesses(const std::string& path, const std::function<bool(int32_t&)>& enter,
                            const std::function<void(int32_t)>& leave) {
  // Four processes with 60 rounds each give 240 when no increment is lost, well within the two low
  // bytes returned at the end.
  constexpr int kProcesses = 4, kRounds = 60;
  std::vector<std::unique_ptr<ThvChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<ThvChildProcess>([&](ThvChildProcess&) {
      for (int round = 0; round < kRounds; ++round) {
        // Starts at -1 each round; enter may leave an open handle here and find it again on its
        // next try.
        int32_t h = -1;
        int tries = 0;
        while (!enter(h)) {
          // Gives up after at least 10 seconds of waiting (200000 times 50 microseconds), so a
          // lock that is never released fails the test instead of hanging it.
          if (++tries > 200000) return 1;
          ::usleep(50);
        }
        uint8_t b[4];
        if (hvFileRead(h, b, 8, 4) != 4) return 2;
        // The counter is four bytes at offset 8, lowest first. The top byte is cast before its
        // shift because shifting it as an int could reach the sign bit.
        uint32_t v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        ++v;
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        if (hvFileWrite(h, b, 8, 4) != 4) return 3;
        leave(h);
      }
      return 0;
    }));
  }
  // A nonzero exit code tells what stopped a process: 1 the waiting, 2 the read, 3 the write, and
  // 8 or 9 an unexpected error in the caller's enter.
  for (auto& c : children) EXPECT_EQ(c->Join(), 0);
  std::string bytes = hvTestReadFile(path);
  return static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
}

TEST_F(OSFileTest, ExclusiveOpensSerialiseProcesses) {
  // Replaces the fixture's letters, so that the counter starts at zero and its bytes 8 to 11 exist
  // for the first read.
  hvTestWriteFile(path, std::string(16, '\0'));
  int32_t total = RunCounterProcesses(
      path,
      [&](int32_t& h) {
        h = hvFileOpen(path, fmOpenReadWrite | fmShareExclusive);
        // Only a sharing violation is worth another try; any other error ends the child at once
        // with its own code.
        if (h < 0 && hvGetLastError() != ERROR_SHARING_VIOLATION) ::_exit(9);
        return h > 0;
      },
      [](int32_t h) { hvFileClose(h); });
  EXPECT_EQ(total, 4 * 60);
}

TEST_F(OSFileTest, RangeLocksSerialiseProcesses) {
  hvTestWriteFile(path, std::string(16, '\0'));
  int32_t total = RunCounterProcesses(
      path,
      [&](int32_t& h) {
        // Opens once per round and keeps the handle while it retries the lock. The opens share
        // freely, so the lock on byte 0 alone keeps the processes apart. It does not cover the
        // counter, so a transfer there would not be refused: the exclusion rests on each process
        // locking first.
        if (h < 0) h = hvFileOpen(path, fmOpenReadWrite | fmShareDenyNone);
        if (h < 0) ::_exit(8);
        if (hvLockFileRange(h, 0, 1)) return true;
        if (hvGetLastError() != ERROR_LOCK_VIOLATION) ::_exit(9);
        return false;
      },
      [](int32_t h) {
        hvUnlockFileRange(h, 0, 1);
        hvFileClose(h);
      });
  EXPECT_EQ(total, 4 * 60);
}

// Processes open a name, hold the file a moment, close it and delete it; the
// first to find it missing makes a new one under a temporary name and renames
// it into place.  A delete whose probe met the old file (or none) while a new
// one came under the name must not take the new one away from its holders.
TEST_F(OSFileTest, DeletingNeverTakesAFileFromUnderAnOpenHandle) {
  const std::string name = dir.File("t.net");
  std::vector<std::unique_ptr<ThvChildProcess>> children;
  for (int p = 0; p < 6; ++p) {
    // p is copied so that each process keeps its own number, which sets its seed and its temporary
    // name.
    children.push_back(std::make_unique<ThvChildProcess>([&, p](ThvChildProcess&) {
      uint32_t seed = 12345u + static_cast<uint32_t>(p);
      auto pause = [&] {
        // A fixed generator seeded per process: the pauses, 0 to 299 microseconds, differ between
        // processes yet follow the same sequence in each run.
        seed = seed * 1103515245u + 12345u;
        ::usleep((seed >> 16) % 300);
      };
      const std::string temp = name + "." + std::to_string(p);
      for (int round = 0; round < 1500; ++round) {
        int32_t h = hvFileOpen(name, fmOpenReadWrite | fmShareDenyNone);
        if (h < 0) {
          int32_t c = hvFileCreate(temp);
          if (c < 0) return 2;
          hvFileClose(c);
          // The rename fails when another process has put its file under the name first. That is
          // expected, and the temporary file is then deleted; only when this fails too is it an
          // error.
          if (!hvRenameFile(temp, name) && !hvDeleteFile(temp)) return 3;
          continue;
        }
        pause();
        struct stat st;
        // A handle is the descriptor plus 1, hence h - 1. A link count of 0 means that the file
        // has lost its only name while this process still holds it.
        if (::fstat(h - 1, &st) != 0 || st.st_nlink == 0) return 1;  // unlinked while held
        hvFileClose(h);
        // The result is ignored on purpose: another process may hold the file, or may already have
        // deleted it.
        hvDeleteFile(name);
        pause();
      }
      return 0;
    }));
  }
  for (auto& c : children) EXPECT_EQ(c->Join(), 0);
}

TEST(ErrorCodes, ErrnoMapsToTheWindowsCodes) {
  // Several errno values share one code, such as the four that become 5, access denied. EAGAIN is
  // what a refused F_OFD_SETLK reports, so it has to become 33, the lock violation.
  struct Case {
    int err;
    int32_t code;
  } cases[] = {
      {0, 0},         {ENOENT, 2},    {ENOTDIR, 3},    {EMFILE, 4},     {EACCES, 5},   {EPERM, 5},
      {EROFS, 5},     {EISDIR, 5},    {EBADF, 6},      {ENOMEM, 8},     {EXDEV, 17},   {EAGAIN, 33},
      {EINVAL, 87},   {ENOSPC, 112},  {ENOTEMPTY, 145}, {EEXIST, 183},  {ENAMETOOLONG, 206},
      {EFBIG, 223},   {EIO, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(hvErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(ErrorCodes, MissingFileAndMissingDirectoryDiffer) {
  TempDir dir;
  EXPECT_EQ(hvErrorFromErrnoForPath(ENOENT, (dir.File("x")).c_str()), ERROR_FILE_NOT_FOUND);
  // ENOENT is the same in both cases, so the path must decide: the folder d does not exist here,
  // while the folder of x does. Other errors, like EACCES below, keep their code even though d is
  // missing.
  EXPECT_EQ(hvErrorFromErrnoForPath(ENOENT, (dir.File("d/x")).c_str()), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(hvErrorFromErrnoForPath(EACCES, (dir.File("d/x")).c_str()), ERROR_ACCESS_DENIED);
}

TEST(ErrorCodes, LastErrorBelongsToTheThread) {
  hvSetLastError(33);
  int32_t other = -1;
  // The new thread must see 0 and not the 33 set before it started, and its own 5 must not reach
  // this thread. The join makes it sound to read other afterwards.
  std::thread t([&] { other = hvGetLastError(); hvSetLastError(5); });
  t.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(hvGetLastError(), 33);
}

}  // namespace
