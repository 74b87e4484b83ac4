// The open compound file across processes (real ones, forked): commits seen
// through the change counter, lock retries that end in error 32, the limit
// of ten readers; commit errors; and damaged files, which give errors and
// are never written to once the damage is found.
#include "engine/storage/hvCompoundFileImpl.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "engine/storage/testsupport/CountedLockPauses.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "platform/hvErrorCodes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int64_t kPage = 8192;

// Waits (at most ten seconds) for the idle thread to give up the lock.
bool WaitUntilIdle(ThvCompoundFileIntf& view) {
  for (int i = 0; i < 1000; ++i) {
    if (view.SharedFile()->LockState() == ThvCompoundFileImpl::lsNone) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string ReadHandle(ThvCompoundFileIntf& view, int32_t h) {
  std::string bytes(100, '\0');
  int32_t n = view.ReadAt(h, bytes.data(), 0, 100);
  bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return bytes;
}

class CompoundProcessTest : public ::testing::Test {
 protected:
  CompoundProcessTest() {
    CreateCompoundFile(path);
    auto view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", "one");
  }  // closed again: children must not inherit the open file

  TempDir dir;
  std::string path = dir.File("db.vlnd");
};

TEST_F(CompoundProcessTest, ACommitOfOneProcessIsSeenByTheOtherThroughTheChangeCounter) {
  ThvChildProcess child([&](ThvChildProcess& parent) {
    if (parent.Receive() != 'g') return 1;
    auto view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", "two");
    PutInnerFile(*view, "b.dat", "new");
    view->Close();
    parent.Send('d');
    return 0;
  });
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  EXPECT_EQ(ReadHandle(*view, h), "one");  // now cached
  EXPECT_EQ(InnerFile(*view, "b.dat"), "<missing>");
  const std::string counterBefore = FileBytes(path, 24, 4);
  child.Send('g');
  ASSERT_EQ(child.Receive(), 'd');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_NE(FileBytes(path, 24, 4), counterBefore);
  EXPECT_EQ(ReadHandle(*view, h), "two");
  EXPECT_EQ(InnerFile(*view, "b.dat"), "new");
  view->CloseFile(h);
}

// A file grows from the pages of its chain it walked before; once another
// process has cut that chain and given its pages to another file, the next
// growth follows the chain as the file holds it now, and both files keep
// every byte.
TEST_F(CompoundProcessTest, AGrowthAfterAnotherProcessReshapedTheChainFollowsTheChainOnDisk) {
  auto put = [](ThvCompoundFileIntf& view, int32_t h, int64_t page, const std::string& mark) {
    return view.WriteAt(h, mark.data(), page * kPage, static_cast<int32_t>(mark.size())) ==
           static_cast<int32_t>(mark.size());
  };
  ThvChildProcess child([&](ThvChildProcess& parent) {
    if (parent.Receive() != 'g') return 1;
    auto view = OpenCompoundView(path);
    int32_t x = view->OpenFile("x.dat", fmOpenReadWrite);
    int32_t y = view->CreateFile("y.dat");
    if (x < 32 || y < 32) return 2;
    view->SetFileSize(x, kPage);  // x's pages 1 and 2 go to the free list ...
    view->SetFileSize(y, 2 * kPage);  // ... and from there to y
    if (!put(*view, y, 0, "y0") || !put(*view, y, 1, "y1")) return 3;
    view->SetFileSize(x, 3 * kPage);
    if (!put(*view, x, 1, "c1") || !put(*view, x, 2, "c2")) return 4;
    view->CloseFile(x);
    view->CloseFile(y);
    view->Close();
    parent.Send('d');
    return 0;
  });
  auto view = OpenCompoundView(path);
  int32_t x = view->CreateFile("x.dat");
  ASSERT_GE(x, 32);
  for (int64_t p = 0; p < 3; ++p) {
    view->SetFileSize(x, (p + 1) * kPage);
    ASSERT_TRUE(put(*view, x, p, "p" + std::to_string(p)));
  }
  ASSERT_TRUE(WaitUntilIdle(*view));  // committed, the walked chain still known
  child.Send('g');
  ASSERT_EQ(child.Receive(), 'd');
  EXPECT_EQ(child.Join(), 0);
  view->SetFileSize(x, 4 * kPage);
  ASSERT_TRUE(put(*view, x, 3, "p3"));
  view->CloseFile(x);
  view->Close();
  view = OpenCompoundView(path);
  const std::string xs = InnerFile(*view, "x.dat");
  const std::string ys = InnerFile(*view, "y.dat");
  ASSERT_EQ(xs.size(), static_cast<size_t>(4 * kPage));
  ASSERT_EQ(ys.size(), static_cast<size_t>(2 * kPage));
  EXPECT_EQ(xs.substr(0, 2) + xs.substr(kPage, 2) + xs.substr(2 * kPage, 2) + xs.substr(3 * kPage, 2), "p0c1c2p3");
  EXPECT_EQ(ys.substr(0, 2) + ys.substr(kPage, 2), "y0y1");
}

TEST_F(CompoundProcessTest, AWriterKeepsOthersOutUntilTheirRetriesEndInError32) {
  ThvChildProcess writer([&](ThvChildProcess& parent) {
    if (parent.Receive() != 'g') return 1;
    auto view = OpenCompoundView(path);
    int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
    if (view->LockRange(h, true, 0, 1) != 1) return 2;
    if (view->WriteAt(h, "TWO", 0, 3) != 3) return 3;
    parent.Send('l');
    if (parent.Receive() != 'r') return 4;
    view->UnlockRange(h, true, 0, 1);
    view->Close();
    return 0;
  });
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  ASSERT_EQ(ReadHandle(*view, h), "one");
  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 'l');
  EXPECT_EQ(LockedBytes(path), "1111111111");
  char c;
  EXPECT_EQ(view->ReadAt(h, &c, 0, 1), -1);
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(view->LockRange(h, false, 0, 1), 0);
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(view->SharedFile()->LockState(), ThvCompoundFileImpl::lsNone);
  writer.Send('r');
  EXPECT_EQ(writer.Join(), 0);
  EXPECT_EQ(ReadHandle(*view, h), "TWO");
  view->CloseFile(h);
}

// Sets the retries of a refused lock for a scope.
class CompoundLockRetries {
 public:
  explicit CompoundLockRetries(int retries) : saved_(ThvCompoundFileImpl::SetLockRetries(retries)) {}
  ~CompoundLockRetries() { ThvCompoundFileImpl::SetLockRetries(saved_); }
  CompoundLockRetries(const CompoundLockRetries&) = delete;
  CompoundLockRetries& operator=(const CompoundLockRetries&) = delete;

 private:
  int saved_;
};

// A writer in another process that takes the write lock on 'g', tells 'l',
// and lets go (closing the file) on 'r', telling 'x'.
int HoldTheWriteLock(ThvChildProcess& parent, const std::string& path) {
  if (parent.Receive() != 'g') return 1;
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  if (view->LockRange(h, true, 0, 1) != 1) return 2;
  if (view->WriteAt(h, "TWO", 0, 3) != 3) return 3;
  parent.Send('l');
  if (parent.Receive() != 'r') return 4;
  view->UnlockRange(h, true, 0, 1);
  view->Close();
  parent.Send('x');
  return 0;
}

// A lock let go while another process waits for it is taken at the
// waiter's next short try, not a whole retry's pause later.
TEST_F(CompoundProcessTest, AWaiterTakesTheLockSoonAfterItsRelease) {
  ThvChildProcess writer([&](ThvChildProcess& parent) { return HoldTheWriteLock(parent, path); });
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 'l');
  CountedLockPauses counted;
  std::string read;
  std::thread waiter([&] { read = ReadHandle(*view, h); });
  bool waiting = false;
  for (int i = 0; i < 5000 && !waiting; ++i) {
    waiting = CountedLockPauses::Taken() > 2;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  writer.Send('r');
  const char released = writer.Receive();
  const int atRelease = CountedLockPauses::Taken();
  waiter.join();
  EXPECT_TRUE(waiting) << "the waiter never paused between its tries";
  EXPECT_EQ(released, 'x');
  EXPECT_EQ(read, "TWO");
  // A pause begun just before the release ends; the next try has the lock.
  EXPECT_LE(CountedLockPauses::Taken() - atRelease, 1);
  EXPECT_LE(CountedLockPauses::Longest(), kVlnLockPauseCap);
  EXPECT_EQ(writer.Join(), 0);
  view->CloseFile(h);
}

// The retries bound the wait as before: a waiter gives up with error 32 once
// its short pauses add up to the retries' time, and not before.
TEST_F(CompoundProcessTest, TheRetriesBoundTheWaitAsTheTimeTheirPausesAddUpTo) {
  ThvChildProcess writer([&](ThvChildProcess& parent) { return HoldTheWriteLock(parent, path); });
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 'l');
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "write lock" : "read lock");
    for (const int retries : {0, 1, 4}) {
      SCOPED_TRACE(std::to_string(retries) + " retries");
      CompoundLockRetries shortened(retries);
      CountedLockPauses counted;
      EXPECT_EQ(view->LockRange(h, write, 0, 1), 0);
      EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
      const int64_t bound = static_cast<int64_t>(retries) * ThvCompoundFileImpl::kLockRetryMicroseconds;
      EXPECT_GE(CountedLockPauses::TotalMicroseconds(), bound);
      EXPECT_LT(CountedLockPauses::TotalMicroseconds(), bound + kVlnLockPauseCap);
      EXPECT_LE(CountedLockPauses::Longest(), kVlnLockPauseCap);
      EXPECT_EQ(view->SharedFile()->LockState(), ThvCompoundFileImpl::lsNone);
    }
  }
  EXPECT_EQ(LockedBytes(path), "1111111111");  // the holder's lock untouched
  writer.Send('r');
  EXPECT_EQ(writer.Receive(), 'x');
  EXPECT_EQ(writer.Join(), 0);
  EXPECT_EQ(ReadHandle(*view, h), "TWO");
  view->CloseFile(h);
}

// Each reader holds one of the ten lock bytes; an eleventh finds none free.
// A writer needs all ten; a process inside a read bracket that asks for the
// write lock keeps its read byte when it cannot have it.
TEST_F(CompoundProcessTest, TenProcessesReadAtOnceAndTheEleventhWaits) {
  constexpr int kReaders = 10;
  std::vector<std::unique_ptr<ThvChildProcess>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::make_unique<ThvChildProcess>([this](ThvChildProcess& parent) {
      if (parent.Receive() != 'g') return 1;
      auto view = OpenCompoundView(path);
      int32_t h = view->OpenFile("a.dat", fmOpenRead);
      if (view->LockRange(h, false, 0, 1) != 1) return 2;
      parent.Send('r');
      if (parent.Receive() != 'x') return 3;
      view->UnlockRange(h, false, 0, 1);
      view->Close();
      parent.Send('x');
      return 0;
    }));
  }
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  ASSERT_TRUE(WaitUntilIdle(*view));
  for (auto& r : readers) r->Send('g');
  for (auto& r : readers) ASSERT_EQ(r->Receive(), 'r');
  EXPECT_EQ(LockedBytes(path), "1111111111");

  EXPECT_EQ(view->LockRange(h, false, 0, 1), 0);
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);

  readers[0]->Send('x');
  ASSERT_EQ(readers[0]->Receive(), 'x');
  ASSERT_EQ(view->LockRange(h, false, 0, 1), 1);
  EXPECT_EQ(ReadHandle(*view, h), "one");
  EXPECT_EQ(view->LockRange(h, true, 0, 1), 0);  // nine other readers
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(view->SharedFile()->LockState(), ThvCompoundFileImpl::lsRead);
  EXPECT_EQ(LockedBytes(path), "1111111111");  // its own byte still held
  EXPECT_TRUE(view->UnlockRange(h, false, 0, 1));

  for (int i = 1; i < kReaders; ++i) readers[i]->Send('x');
  for (int i = 1; i < kReaders; ++i) EXPECT_EQ(readers[i]->Receive(), 'x');
  for (auto& r : readers) EXPECT_EQ(r->Join(), 0);
  EXPECT_EQ(view->WriteAt(h, "ONE", 0, 3), 3);
  view->CloseFile(h);
  EXPECT_EQ(LockedBytes(path), "0000000000");
}

// After a commit with readers left, the write lock goes down to the read
// byte without a moment of holding nothing.
TEST_F(CompoundProcessTest, ACommitWithReadersLeftKeepsTheReadByte) {
  auto view = OpenCompoundView(path);
  auto second = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  int32_t h2 = second->OpenFile("a.dat", fmOpenRead);
  ThvCompoundFileImpl* file = view->SharedFile();
  {
    ThvLock hold(file->CriticalSection());  // the idle thread stays out
    ASSERT_EQ(view->WriteAt(h, "ONE", 0, 3), 3);
    ASSERT_EQ(file->LockState(), ThvCompoundFileImpl::lsWrite);
    ASSERT_EQ(second->LockRange(h2, false, 0, 1), 1);  // a reader of the same process
    file->ReleaseIdleLock();
  }
  EXPECT_EQ(file->LockState(), ThvCompoundFileImpl::lsRead);
  std::string held = LockedBytes(path);
  EXPECT_EQ(held, std::string(1, '1') + std::string(9, '0'));
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "ONE");
  second->UnlockRange(h2, false, 0, 1);
  second->Close();
  view->CloseFile(h);
}

// A client about to wait for another process has the lock given up at
// once: what waited is committed first, a read byte goes too, and a bracket
// still open keeps everything as it is.
TEST_F(CompoundProcessTest, TheLockGivenUpBeforeAWaitCommitsFirstUnlessABracketIsOpen) {
  auto view = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  ThvCompoundFileImpl* file = view->SharedFile();
  ThvLock hold(file->CriticalSection());  // the idle thread stays out
  ASSERT_EQ(view->LockRange(h, true, 0, 1), 1);
  ASSERT_EQ(view->WriteAt(h, "TWO", 0, 3), 3);
  file->ReleaseLockBeforeWait();
  EXPECT_EQ(file->LockState(), ThvCompoundFileImpl::lsWrite);
  EXPECT_EQ(LockedBytes(path), std::string(10, '1'));
  view->UnlockRange(h, true, 0, 1);

  file->ReleaseLockBeforeWait();
  EXPECT_EQ(file->LockState(), ThvCompoundFileImpl::lsNone);
  EXPECT_EQ(LockedBytes(path), std::string(10, '0'));
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "TWO");

  EXPECT_EQ(ReadHandle(*view, h), "TWO");
  ASSERT_EQ(file->LockState(), ThvCompoundFileImpl::lsRead);
  file->ReleaseLockBeforeWait();
  EXPECT_EQ(file->LockState(), ThvCompoundFileImpl::lsNone);
  EXPECT_EQ(LockedBytes(path), std::string(10, '0'));
  view->CloseFile(h);
}

// The idle thread commits the write lock only after one of its passes went
// by without a write: a run of writes is not cut into a commit per pass.
// The passes are made by hand, with the file's section held so that the
// thread stays out.
class CompoundIdlePassTest : public ::testing::Test {
 protected:
  CompoundIdlePassTest() {
    CreateCompoundFile(path);
    view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", "---");
    h = view->OpenFile("a.dat", fmOpenReadWrite);
  }
  ~CompoundIdlePassTest() override { view->CloseFile(h); }

  bool Committed(const std::string& content) {
    return file().LockState() == ThvCompoundFileImpl::lsNone && FileBytes(path, 2 * kPage, 3) == content &&
           !std::filesystem::exists(path + "-journal");
  }
  ThvCompoundFileImpl& file() { return *view->SharedFile(); }

  TempDir dir;
  std::string path = dir.File("db.vlnd");
  std::unique_ptr<ThvCompoundFileIntf> view;
  int32_t h = -1;
};

TEST_F(CompoundIdlePassTest, TheCommitWaitsForAPassWithoutWrites) {
  ThvLock hold(file().CriticalSection());
  ASSERT_EQ(view->WriteAt(h, "one", 0, 3), 3);
  file().IdlePass();  // the write came in since the last pass
  EXPECT_EQ(file().LockState(), ThvCompoundFileImpl::lsWrite);
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "---");
  ASSERT_EQ(view->WriteAt(h, "two", 0, 3), 3);
  file().IdlePass();
  EXPECT_EQ(file().LockState(), ThvCompoundFileImpl::lsWrite);
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "---");
  file().IdlePass();  // nothing written since the last pass
  EXPECT_TRUE(Committed("two"));
  // Reads are no writes: an idle read lock goes at the next pass.
  EXPECT_EQ(ReadHandle(*view, h), "two");
  EXPECT_EQ(file().LockState(), ThvCompoundFileImpl::lsRead);
  file().IdlePass();
  EXPECT_EQ(file().LockState(), ThvCompoundFileImpl::lsNone);
}

// A writer that never stops keeps its write session while nobody else wants
// the file: a commit would only put on disk what the next one writes again.
// Once another process is refused the lock and waits for it, the next pass
// after the longest run commits and lets it in.
TEST_F(CompoundIdlePassTest, AWriterThatNeverStopsCommitsOnceAnotherProcessWaits) {
  ThvLock hold(file().CriticalSection());
  for (int pass = 0; pass < 3 * ThvCompoundFileImpl::kMaxBusyPasses; ++pass) {
    ASSERT_EQ(view->WriteAt(h, "abc", 0, 3), 3);
    file().IdlePass();
    ASSERT_EQ(file().LockState(), ThvCompoundFileImpl::lsWrite) << "pass " << pass;
  }
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "---");

  // The child reads until it gets the lock (each try waits through all its
  // retries), and tells what it read.
  ThvChildProcess reader([&](ThvChildProcess& self) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      auto mine = OpenCompoundView(path);
      const int32_t r = mine->OpenFile("a.dat", fmOpenRead | fmShareDenyNone);
      std::string got(3, '\0');
      const bool read = r >= 0 && mine->ReadAt(r, got.data(), 0, 3) == 3;
      if (r >= 0) mine->CloseFile(r);
      mine->Close();
      if (read) {
        self.Send(got == "abc" ? 'y' : 'n');
        return 0;
      }
    }
    return 1;
  });
  // Go on writing until a pass commits for the waiting reader.
  bool committed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!committed && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(view->WriteAt(h, "abc", 0, 3), 3);
    file().IdlePass();
    committed = file().LockState() != ThvCompoundFileImpl::lsWrite;
    if (!committed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(committed) << "the writer never let the waiting reader in";
  EXPECT_TRUE(Committed("abc"));
  EXPECT_EQ(reader.Receive(), 'y');
  EXPECT_EQ(reader.Join(), 0);
}

// A commit that comes between passes (a sync) starts the count again.
TEST_F(CompoundIdlePassTest, ASyncStartsTheRunOfBusyPassesAgain) {
  ThvLock hold(file().CriticalSection());
  for (int pass = 0; pass < ThvCompoundFileImpl::kMaxBusyPasses; ++pass) {
    ASSERT_EQ(view->WriteAt(h, "abc", 0, 3), 3);
    file().IdlePass();
  }
  ASSERT_EQ(view->LockRange(h, true, 0, 1), 1);
  ASSERT_EQ(view->WriteAt(h, "def", 0, 3), 3);
  ASSERT_TRUE(view->SyncFile(h));  // on disk, the write lock kept for the open bracket
  view->UnlockRange(h, true, 0, 1);
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "def");
  ASSERT_EQ(view->WriteAt(h, "ghi", 0, 3), 3);
  file().IdlePass();
  EXPECT_EQ(file().LockState(), ThvCompoundFileImpl::lsWrite);
  EXPECT_EQ(FileBytes(path, 2 * kPage, 3), "def");
}

// With the real thread: while a writer goes on, nothing needs committing;
// once it stops, what it wrote reaches the file within a few passes.
TEST_F(CompoundIdlePassTest, WritesReachTheFileSoonAfterTheWriterStops) {
  std::string last;
  for (int i = 0; i < 40; ++i) {
    last = std::to_string(100 + i);
    ASSERT_EQ(view->WriteAt(h, last.data(), 0, 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool committed = false;
  for (int i = 0; i < 1000 && !committed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ThvLock hold(file().CriticalSection());
    committed = Committed(last);
  }
  EXPECT_TRUE(committed);
}

// A page that cannot be written (the file may not grow: RLIMIT_FSIZE)
// leaves the file usable, its locks released, and the idle thread running;
// the error of a commit in the thread comes back when the file is closed.
TEST(CompoundCommitErrors, AFailedCommitLeavesTheFileUsable) {
  TempDir dir;
  std::string path = dir.File("db.vlnd");
  int result = hvRunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    auto limitTo = [](rlim_t size) {
      rlimit lim{};
      ::getrlimit(RLIMIT_FSIZE, &lim);
      lim.rlim_cur = size;
      return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    };
    CreateCompoundFile(path);
    auto view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", "alpha");
    if (!limitTo(std::filesystem::file_size(path))) return 1;

    int32_t h = view->CreateFile("big.dat");
    std::string big(20000, 'b');
    const uint64_t undone = view->UndoneChangesCount();
    try {
      view->WriteAt(h, big.data(), 0, 20000);
      return 2;
    } catch (const EhvCompoundFileError& e) {
      if (std::string(e.what()).find("Fatal compound file error: Cannot commit page 3 ") != 0) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
      }
    }
    // Whoever trusted what it wrote since the last commit hears of it.
    if (view->UndoneChangesCount() <= undone) return 12;
    view->CloseFile(h);
    if (view->SharedFile()->LockState() != ThvCompoundFileImpl::lsNone) return 4;
    if (view->SharedFile()->Damaged()) return 5;

    limitTo(RLIM_INFINITY);
    WritePatternFile(*view, "big.dat", 20000, 5);
    view->Close();
    view = OpenCompoundView(path);
    if (InnerFile(*view, "a.dat") != "alpha") return 6;
    if (!HasPattern(*view, "big.dat", 20000, 5)) return 7;

    // The same in the idle thread.
    limitTo(std::filesystem::file_size(path));
    h = view->CreateFile("c.dat");
    view->WriteAt(h, "c", 0, 1);
    if (!WaitUntilIdle(*view)) return 8;
    view->CloseFile(h);
    limitTo(RLIM_INFINITY);
    h = view->CreateFile("e.dat");
    view->WriteAt(h, "e", 0, 1);
    if (!WaitUntilIdle(*view)) return 9;  // the thread goes on committing
    view->CloseFile(h);
    try {
      view->Close();
      return 10;
    } catch (const EhvCompoundFileError& e) {
      if (std::string(e.what()).find("Fatal compound file error: Cannot commit page") != 0) return 11;
    }
    view = OpenCompoundView(path);
    if (InnerFile(*view, "e.dat") != "e") return 12;
    if (InnerFile(*view, "c.dat") != "<missing>") return 13;  // its creation was dropped
    if (!HasPattern(*view, "big.dat", 20000, 5)) return 14;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

// The file's end cannot be moved (a full disk while a file grows): what was
// written since the last commit is dropped and counted as undone, so that a
// caller that checks the count (a restructure before its swap) does not go
// on as if it were written; the file stays usable.
TEST(CompoundCommitErrors, AFailedMoveOfTheFileEndCountsAsUndoneAndLeavesTheFileUsable) {
  TempDir dir;
  std::string path = dir.File("db.vlnd");
  CreateCompoundFile(path);
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "a.dat", "alpha");
  int32_t h = view->CreateFile("b.dat");
  ASSERT_EQ(view->WriteAt(h, "beta", 0, 4), 4);
  const uint64_t undone = view->UndoneChangesCount();
  {
    FileFaultInjector fault({ThvFileChange::SetSize}, ".vlnd", 1, 28);
    try {
      view->SetFileSize(h, 100000);
      ADD_FAILURE() << "the failed end was not reported";
    } catch (const EhvCompoundFileError& e) {
      EXPECT_EQ(std::string(e.what()).find("Fatal compound file error: Cannot set the end of "), 0u) << e.what();
    }
    EXPECT_TRUE(fault.Fired());
  }
  EXPECT_GT(view->UndoneChangesCount(), undone);
  EXPECT_FALSE(view->SharedFile()->Damaged());
  view->CloseFile(h);
  WritePatternFile(*view, "c.dat", 100000, 3);
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "a.dat"), "alpha");
  EXPECT_TRUE(HasPattern(*view, "c.dat", 100000, 3));
  view->Close();
}

// A commit that fails takes back a file made since the last one while a
// handle on it is still open.  The handle must not write the entry back:
// its place may already be another file's, or lie past the directory's end
// (which the next commit would take for damage).  Writes through it are
// refused, and the files around it stay whole.
TEST(CompoundCommitErrors, AFileWhoseEntryWasTakenBackRefusesWrites) {
  TempDir dir;
  std::string path = dir.File("db.vlnd");
  CreateCompoundFile(path);
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "a.dat", "alpha");
  ASSERT_TRUE(view->SyncFolderOf("a.dat"));

  const int32_t lost = view->CreateFile("lost.dat");
  ASSERT_GE(lost, ThvCompoundFileIntf::kFirstHandle);
  ASSERT_EQ(view->WriteAt(lost, "lost", 0, 4), 4);
  {
    FileFaultInjector faults({ThvFileChange::Sync}, "", 1, 5, FileFaultInjector::kOnce);
    EXPECT_THROW(view->SyncFolderOf("lost.dat"), EhvCompoundFileError);
    EXPECT_TRUE(faults.Fired());
  }
  // Gone: reads find an empty file, writes and sizes are refused, and the
  // next commit does not write its entry.
  EXPECT_EQ(view->GetFileSize(lost), 0);
  EXPECT_THROW(view->WriteAt(lost, "more", 0, 4), EhvCompoundFileError);
  EXPECT_THROW(view->SetFileSize(lost, 9000), EhvCompoundFileError);
  ASSERT_TRUE(view->SyncFolderOf("a.dat"));

  // A new file takes the entry's place: the old handle still writes nothing.
  PutInnerFile(*view, "b.dat", "beta");
  ASSERT_TRUE(view->SyncFolderOf("b.dat"));
  EXPECT_THROW(view->WriteAt(lost, "more", 0, 4), EhvCompoundFileError);
  EXPECT_THROW(view->SetFileSize(lost, 9000), EhvCompoundFileError);
  EXPECT_EQ(InnerFile(*view, "b.dat"), "beta");
  view->CloseFile(lost);
  EXPECT_FALSE(view->SharedFile()->Damaged());
  view->Close();

  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "a.dat"), "alpha");
  EXPECT_EQ(InnerFile(*view, "b.dat"), "beta");
  EXPECT_EQ(InnerFile(*view, "lost.dat"), "<missing>");
  view->Close();
}

// --- damaged files --------------------------------------------------------

// A file with a.dat on pages 2 to 4, the freed pages 5 and 6 of a deleted
// file on the free list, and sub\s.dat ("hello") on page 7 in directory sub
// on page 8.  Root entries: 0 a.dat, 1 free, 2 sub.
class CompoundDamageTest : public ::testing::Test {
 protected:
  CompoundDamageTest() {
    CreateCompoundFile(path);
    auto view = OpenCompoundView(path);
    WritePatternFile(*view, "a.dat", 20000, 1);
    WritePatternFile(*view, "d.dat", 2 * kPage, 2);
    EXPECT_TRUE(view->CreateDir("sub"));
    PutInnerFile(*view, "sub\\s.dat", "hello");
    EXPECT_TRUE(view->DeleteFile("d.dat"));
    view->Close();
    EXPECT_EQ(FileBytes(path, 12, 12), BytesFromHex("09 00 00 00  47 01 00 00  05 00 00 00"));
    EXPECT_EQ(FileBytes(path, 1024 + 4 * 2, 28), BytesFromHex("03 00 00 00 04 00 00 00 FF FF FF FF 06 00 00 00"
                                                      "00 00 00 80 FF FF FF FF FF FF FF FF"));
    EXPECT_EQ(FileBytes(path, kPage + 2 * 109 + 105, 4), BytesFromHex("08 00 00 00"));
  }

  TempDir dir;
  std::string path = dir.File("db.vlnd");
};

enum class Action { ReadA, List, OpenSub, Grow };
enum class Outcome { OpenFails, Fails, Survives };

// Runs the action; true when it failed (an exception or a failure result).
bool RunAction(ThvCompoundFileIntf& view, Action action) {
  try {
    switch (action) {
      case Action::ReadA:
        return !HasPattern(view, "a.dat", 20000, 1);
      case Action::List: {
        ThvFindFileRec rec;
        int found = 0;
        for (bool more = view.FindFirst("\\*", faDirectory, rec); more; more = view.FindNext(rec)) ++found;
        for (bool more = view.FindFirst("sub\\*", faDirectory, rec); more; more = view.FindNext(rec)) ++found;
        view.FindClose(rec);
        return found != 3;
      }
      case Action::OpenSub:
        return InnerFile(view, "sub\\s.dat") != "hello";
      case Action::Grow: {
        int32_t h = view.CreateFile("g.dat");
        if (h < 0) return true;
        view.SetFileSize(h, 3 * kPage);
        bool failed = view.WriteAt(h, "g", 3 * kPage - 1, 1) != 1;
        view.CloseFile(h);
        return failed;
      }
    }
  } catch (const Exception&) {
    return true;
  }
  return false;
}

TEST_F(CompoundDamageTest, DamageGivesAnErrorAndNothingIsWrittenAfterIt) {
  const int64_t root = kPage;
  auto at = [](int32_t page) { return 1024 + 4 * static_cast<int64_t>(page); };
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, std::string>> patches;
    Action action;
    Outcome outcome;
    int64_t extendTo = 0;
  } cases[] = {
      {"bad magic", {{0, BytesFromHex("81 75 E4 38")}}, Action::List, Outcome::OpenFails},
      {"version 2", {{4, BytesFromHex("02 00 00 00")}}, Action::List, Outcome::OpenFails},
      {"no pages", {{12, BytesFromHex("00 00 00 00")}}, Action::List, Outcome::OpenFails},
      {"pages past the end", {{12, LE32(100)}}, Action::List, Outcome::OpenFails},
      {"2^31-1 pages", {{12, BytesFromHex("FF FF FF 7F")}}, Action::List, Outcome::OpenFails},
      {"negative root size", {{16, BytesFromHex("FF FF FF FF")}}, Action::List, Outcome::OpenFails},
      {"root size beyond its chain", {{16, LE32(65536)}}, Action::List, Outcome::OpenFails},
      {"chain loops", {{at(3), LE32(2)}}, Action::ReadA, Outcome::Fails},
      {"chain leaves the file", {{at(3), LE32(10000)}}, Action::ReadA, Outcome::Fails},
      {"chain into the header", {{at(3), LE32(0)}}, Action::ReadA, Outcome::Fails},
      {"chain into the root", {{at(3), LE32(1)}}, Action::ReadA, Outcome::Fails},
      {"chain ends early", {{at(3), LE32(-1)}}, Action::ReadA, Outcome::Fails},
      {"chain entry of a page off the free list", {{at(3), BytesFromHex("00 00 00 80")}}, Action::ReadA, Outcome::Fails},
      {"first page past the end", {{root + 105, LE32(10000)}}, Action::ReadA, Outcome::Fails},
      {"negative size", {{root + 81, LE64(-1)}}, Action::ReadA, Outcome::Fails},
      {"size beyond the chain", {{root + 81, LE64(10 * kPage)}}, Action::ReadA, Outcome::Fails},
      {"size of 2^62", {{root + 81, LE64(int64_t(1) << 62)}}, Action::ReadA, Outcome::Fails},
      {"directory size beyond its chain", {{root + 218 + 81, LE64(100000)}}, Action::OpenSub, Outcome::Fails},
      {"directory size not whole entries", {{root + 218 + 81, LE64(50)}}, Action::OpenSub, Outcome::Fails},
      {"free list loops", {{at(6), LE32(5)}}, Action::Grow, Outcome::Fails},
      {"free list leaves the file", {{20, LE32(5000)}}, Action::Grow, Outcome::Fails},
      {"free list into the root", {{at(6), LE32(1)}}, Action::Grow, Outcome::Fails},
      {"file marked as directory", {{root + 80, BytesFromHex("01")}}, Action::ReadA, Outcome::Fails},
      {"name without its zero byte", {{root, std::string(80, 'n')}}, Action::List, Outcome::Survives},
      // The chain table may only lead to table pages whose entries lie in
      // earlier table pages; else finding an entry would need itself.
      {"chain table leads back into itself", {{12, LE32(4000)}, {at(0), LE32(3900)}}, Action::List,
       Outcome::OpenFails, 4000 * kPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = dir.File(std::string("case-") + std::to_string(&c - cases) + ".vlnd");
    std::filesystem::copy_file(path, damaged);
    if (c.extendTo) std::filesystem::resize_file(damaged, static_cast<uintmax_t>(c.extendTo));
    for (const auto& [offset, bytes] : c.patches) PatchFile(damaged, offset, bytes);
    const std::string before = FileBytes(damaged, 0, 10 * kPage);

    std::unique_ptr<ThvCompoundFileIntf> view;
    try {
      view = OpenCompoundView(damaged);
    } catch (const Exception& e) {
      EXPECT_EQ(c.outcome, Outcome::OpenFails) << e.what();
      EXPECT_EQ(FileBytes(damaged, 0, 10 * kPage), before);
      continue;
    }
    EXPECT_NE(c.outcome, Outcome::OpenFails);
    bool failed = RunAction(*view, c.action);
    EXPECT_EQ(failed, c.outcome == Outcome::Fails);
    if (view->SharedFile()->Damaged()) {
      EXPECT_THROW(view->CreateFile("after.dat"), EhvCompoundFileError);
      EXPECT_NO_THROW(view->Close());
      EXPECT_EQ(FileBytes(damaged, 0, 10 * kPage), before);
    }
  }
}

}  // namespace
