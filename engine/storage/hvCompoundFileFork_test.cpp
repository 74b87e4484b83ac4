// A process forked while its parent is inside a write session of a compound
// file: the parent holds the write lock, has pages of the session on disk
// and its journal open.  The child must keep nothing of that: no descriptor
// of the file or the journal, no share of the parent's locks, no entry in
// the list of open files; it opens the file itself, waits for the parent's
// commit like any other process, and both go on working.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "engine/storage/hvCompoundFileImpl.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvErrorCodes.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {


// The descriptors of this process that lead to the file (by its inode).
int DescriptorsOn(const std::string& path) {
  std::error_code ec;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ignored;
    if (std::filesystem::equivalent(entry.path(), path, ignored)) ++count;
  }
  return count;
}

// Runs a child's step over its own view of the file, again and again while
// the file refuses it because the parent holds its write lock for longer
// than the lock wait (a busy machine stretches the parent's session): the
// refusal is the engine's answer to a held lock, not the child's failure.
// The step answers 0 for done, a failure code, or kRefused.  Any other error
// ends the child; the bound only ends a hang.
constexpr int kRefused = -1;
int WhenTheLockIsFree(const std::string& path, const std::function<int(ThvCompoundFileIntf&)>& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    int rc = kRefused;
    try {
      auto mine = OpenCompoundView(path);
      rc = step(*mine);
      mine->Close();
    } catch (const EInOutError& e) {
      if (e.ErrorCode() != ERROR_SHARING_VIOLATION) return 91;
    }
    if (rc != kRefused) return rc;
    if (std::chrono::steady_clock::now() > deadline) return 92;
  }
}

// Which pattern of WritePatternFile the whole inner file holds (-1 for none),
// read under one read lock so that no commit of the parent falls between its
// parts; kRefused while the parent holds the file.
int PatternIn(ThvCompoundFileIntf& view, const std::string& name, int64_t size, std::initializer_list<int> seeds) {
  const int32_t h = view.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (h < 0) return view.GetLastError() == ERROR_SHARING_VIOLATION ? kRefused : -1;
  if (view.LockRange(h, false, 0, size) != 1) {
    view.CloseFile(h);
    return kRefused;
  }
  std::string bytes(static_cast<size_t>(size) + 1, '\0');
  const bool whole = view.GetFileSize(h) == size &&
                     view.ReadAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())) == size;
  view.UnlockRange(h, false, 0, size);
  view.CloseFile(h);
  for (int seed : seeds) {
    bool same = whole;
    for (int64_t i = 0; same && i < size; ++i)
      same = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) == static_cast<uint8_t>(i % 251 + seed);
    if (same) return seed;
  }
  return -1;
}

class CompoundForkTest : public ::testing::Test {
 protected:
  CompoundForkTest() {
    CreateCompoundFile(path);
    auto view = OpenCompoundView(path);
    // More than the pages a session keeps waiting.
    bigSize = (view->SharedFile()->PendingBound() + 16) * 8192;
    WritePatternFile(*view, "big.dat", bigSize, 1);
  }

  // Overwrites big.dat with pattern 2 and keeps it open, so that the session
  // stays open while the caller holds the critical section: pages over the
  // bound are written, so the journal is on disk.
  int32_t StartSession(ThvCompoundFileIntf& view) {
    const int32_t handle = view.OpenFile("big.dat", fmOpenReadWrite);
    std::string bytes(static_cast<size_t>(bigSize), '\0');
    for (int64_t i = 0; i < bigSize; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i % 251 + 2);
    // Page by page: the waiting pages are written once over the bound.
    for (int64_t at = 0; at < bigSize; at += 8192)
      EXPECT_EQ(view.WriteAt(handle, bytes.data() + at, at, 8192), 8192);
    return handle;
  }

  TempDir dir;
  std::string path = dir.File("db.vlnd");
  int64_t bigSize = 0;
  std::string journal = path + "-journal";
};

TEST_F(CompoundForkTest, AChildForkedInsideTheParentsWriteSessionKeepsNothingOfItAndWaitsForTheCommit) {
  auto view = OpenCompoundView(path);
  ThvCompoundFileImpl* file = view->SharedFile();
  auto hold = std::make_unique<ThvLock>(file->CriticalSection());  // the idle thread cannot commit
  const int32_t big = StartSession(*view);
  ASSERT_EQ(file->LockState(), ThvCompoundFileImpl::lsWrite);
  ASSERT_TRUE(std::filesystem::exists(journal));
  ASSERT_GT(DescriptorsOn(journal), 0);

  ThvChildProcess child([&](ThvChildProcess& parent) {
    // Inherited: nothing that reaches the file, the journal or the locks.
    if (DescriptorsOn(path) != 0) return 1;
    if (DescriptorsOn(journal) != 0) return 2;
    if (LockedBytes(path) != "1111111111") return 3;  // the parent's, seen from outside
    if (!std::filesystem::exists(journal)) return 4;
    parent.Send('o');
    // Opens once the parent has committed; the journal is not played back
    // under the live writer.
    auto mine = OpenCompoundView(path);
    if (mine->SharedFile() == nullptr || mine->SharedFile() == file) return 5;  // its own, with its own thread
    if (!HasPattern(*mine, "big.dat", bigSize, 2)) return 6;
    PutInnerFile(*mine, "child.dat", "from the child");
    mine->Close();
    if (DescriptorsOn(path) != 0 || DescriptorsOn(journal) != 0) return 7;
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');
  // The child is waiting for the lock now; the session goes on a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(std::filesystem::exists(journal));
  PutInnerFile(*view, "parent.dat", "from the parent");
  view->CloseFile(big);
  hold.reset();
  EXPECT_EQ(child.Join(), 0);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(InnerFile(*view, "child.dat"), "from the child");
  EXPECT_EQ(InnerFile(*view, "parent.dat"), "from the parent");
  EXPECT_TRUE(HasPattern(*view, "big.dat", bigSize, 2));
  view->Close();
}

// Forks at random moments of a run of write sessions, with the idle thread
// free to commit at any time: every child opens, reads a whole file and
// writes its own, and the parent's sessions go on untouched.
TEST_F(CompoundForkTest, ChildrenForkedAtRandomMomentsOfWriteSessionsAllWork) {
  std::mt19937 random(7);
  auto view = OpenCompoundView(path);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const int seed = 3 + round % 2;
    view->CloseFile(StartSession(*view));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    ThvChildProcess child([&](ThvChildProcess&) {
      if (DescriptorsOn(path) != 0 || DescriptorsOn(journal) != 0) return 1;
      return WhenTheLockIsFree(path, [&](ThvCompoundFileIntf& mine) {
        const int found = PatternIn(mine, "big.dat", bigSize, {2, seed});
        if (found == kRefused) return kRefused;
        if (found < 0) return 2;
        const int32_t h = mine.CreateFile("child" + std::to_string(round) + ".dat");
        if (h < 0) return mine.GetLastError() == ERROR_SHARING_VIOLATION ? kRefused : 3;
        const bool written = mine.WriteAt(h, "c", 0, 1) == 1;
        const int32_t error = mine.GetLastError();
        mine.CloseFile(h);
        return written ? 0 : error == ERROR_SHARING_VIOLATION ? kRefused : 4;
      });
    });
    WritePatternFile(*view, "big.dat", bigSize, seed);
    ASSERT_EQ(child.Join(), 0);
    EXPECT_EQ(InnerFile(*view, "child" + std::to_string(round) + ".dat"), "c");
    EXPECT_TRUE(HasPattern(*view, "big.dat", bigSize, seed));
  }
  view->Close();
}

}  // namespace
