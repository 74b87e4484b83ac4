// A process that waits for a compound file another process keeps writing
// gets its turn within its own retries, every time: the writer's idle pass
// lets go once it sees the waiter, and the writer's next write waits behind
// the waiter instead of taking the file straight back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/storage/hvCompoundFileImpl.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// Rounds of a test that a busy machine makes fail only now and then.
int HandOverRounds() { return EnvironmentCount("VLN_LOCK_ROUNDS", 6); }

// Writes to the inner file without end, each write a bracket of its own,
// with a short pause of other work between them, as a bulk load does
// between its spills; refused writes are tried again.
int WriteWithoutEnd(ThvChildProcess& self, const std::string& path) {
  auto mine = OpenCompoundView(path);
  const int32_t h = mine->OpenFile("a.dat", fmOpenReadWrite | fmShareDenyNone);
  if (h < 0) return 1;
  bool told = false;
  for (int i = 0;; ++i) {
    const std::string text = std::to_string(100 + i % 900);
    if (mine->WriteAt(h, text.data(), 0, 3) == 3 && !told) {
      self.Send('w');
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Each round the waiter asks once, with the default retries, while the
// other process holds the write lock and goes on writing: a read (one lock
// byte) and a write (all of them) must both be let in.
TEST(CompoundHandOverTest, AWaitingProcessGetsTheFileWithinItsRetriesWhileAWriterGoesOn) {
  TempDir dir;
  const std::string path = dir.File("db.vlnd");
  CreateCompoundFile(path);
  {
    auto view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", "---");
    view->Close();
  }
  ASSERT_EQ(ThvCompoundFileImpl::LockRetries(), ThvCompoundFileImpl::kLockRetries);
  ThvChildProcess writer([&](ThvChildProcess& self) { return WriteWithoutEnd(self, path); });
  ASSERT_EQ(writer.Receive(), 'w');

  const int rounds = HandOverRounds();
  for (int round = 0; round < rounds; ++round) {
    const bool write = round % 2 == 1;
    SCOPED_TRACE(::testing::Message() << "round " << round << (write ? ", a write" : ", a read"));
    // The writer takes the file back and runs its busy passes again.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * ThvCompoundFileThread::kIntervalMs));
    auto mine = OpenCompoundView(path);
    const int32_t h = mine->OpenFile("a.dat", fmOpenReadWrite | fmShareDenyNone);
    ASSERT_GE(h, 0) << "the file's open was refused";
    char got[3] = {};
    if (write) {
      EXPECT_EQ(mine->WriteAt(h, "zzz", 0, 3), 3) << "the waiter's write was refused";
    } else {
      EXPECT_EQ(mine->ReadAt(h, got, 0, 3), 3) << "the waiter's read was refused";
      const std::string text(got, 3);
      EXPECT_TRUE(text == "zzz" || (text >= "100" && text <= "999")) << text;
    }
    mine->CloseFile(h);
    mine->Close();  // commits and lets the writer go on
  }
  writer.Kill();
}

}  // namespace
