#include "engine/storage/VlnLocks.h"
#include "engine/storage/VlnLockWait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/hvMemoryFileSystem.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/CountedLockPauses.h"
#include "engine/storage/testsupport/StorageTestSupport.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

uint32_t U32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// A lock-file header written by hand: magic, version, counter, index count,
// state, waiting, upgraders, slot count, user count.
std::string Header(int slots, int users, int state = 0, int indexCount = 0, int version = 5) {
  std::string h = BytesFromHex("55 cf 4b 83");
  auto word = [&](int v) {
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>((v >> 8) & 0xFF);
  };
  word(version);
  h += std::string(8, '\0');
  word(indexCount);
  word(state);
  word(0);
  word(0);
  word(slots);
  word(users);
  return h;
}

// A slot in use by a session id, holding a lock, without its liveness byte
// locked by anyone.
std::string Slot(uint32_t id, int held, int32_t claim = 0) {
  std::string s(56, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
  s[49] = static_cast<char>(held);
  for (int i = 0; i < 4; ++i) s[51 + i] = static_cast<char>((claim >> (8 * i)) & 0xFF);
  s[55] = static_cast<char>(0xFF);
  return s;
}

// Polls until the condition holds, for at most ten seconds.
bool Eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// Restores the process-wide lock waiting when a test changed it.
class LockRetries {
 public:
  LockRetries(int32_t waitMs, int32_t attempts) : wait_(VlnLockWaitTime()), attempts_(VlnLockAttempts()) {
    VlnSetLockRetries(waitMs, attempts);
  }
  ~LockRetries() { VlnSetLockRetries(wait_, attempts_); }

 private:
  int32_t wait_, attempts_;
};

// --- one process: several sessions, each with its own handle ----------------------

// The same behaviour over the operating system's files and the in-memory store.
// Never over a compound file: a single-file database keeps its lock files as
// ordinary files beside it, whose byte-range locks the other processes see.
class LockFileTest : public ::testing::TestWithParam<std::string> {
 protected:
  LockFileTest() {
    if (GetParam() == "OS") {
      osfs.SetRootDir(dir.Path().string());
      fs = &osfs;
    } else {
      static int next = 0;
      std::string root = "\\locks" + std::to_string(::getpid()) + "_" + std::to_string(++next);
      memfs.CreateDir(root);
      memfs.SetRootDir(root);
      fs = &memfs;
    }
  }

  // The file's bytes, past every lock.
  std::string Bytes(const std::string& name) {
    if (fs == &osfs) return hvTestReadFile(dir.File(name));
    ThvMemoryFileImpl& store = hvMemoryFileStore();
    ThvLock guard(store.lock);
    ThvMemoryFile* f = store.directory.Find(memfs.ResolveName(name));
    return f ? std::string(f->data.begin(), f->data.end()) : "<missing>";
  }

  void Put(const std::string& name, const std::string& bytes) {
    int32_t h = fs->CreateFile(name);
    ASSERT_GT(h, 0);
    ASSERT_EQ(fs->WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    fs->CloseFile(h);
  }

  std::unique_ptr<TVlnLockFile> Session(uint32_t id, const std::string& connection = std::string()) {
    auto lf = std::make_unique<TVlnLockFile>(fs);
    lf->SetSessionId(id);
    lf->SetConnectionName(connection);
    lf->Open("t", false);
    return lf;
  }

  TVlnTableUsage Usage(TVlnLockFile& lf) {
    TVlnTableUsage u;
    lf.GetInfo(u);
    return u;
  }

  TempDir dir;
  ThvOSFileSystem osfs;
  ThvMemoryFileSystem memfs;
  ThvFileSystem* fs = nullptr;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, LockFileTest, ::testing::Values("OS", "Memory"),
                         [](const auto& info) { return info.param; });

TEST_P(LockFileTest, FirstSessionWritesHeaderAndSlotByteForByte) {
  auto a = Session(0x11223344, "Alice");
  EXPECT_EQ(a->SlotIndex(), 0);
  EXPECT_EQ(a->UserCount(), 1);
  EXPECT_EQ(HexOfBytes(Bytes("t.net")),
            HexOfBytes(BytesFromHex("55 cf 4b 83  05 00  00 00 00 00 00 00 00 00  00 00  00 00  00 00  00 00  01 00  01 00"
                      // slot 0: id, second id, name "Alice" in 41 bytes, held, waited, claim, liveness
                      "44 33 22 11  00 00 00 00  05 41 6c 69 63 65") +
                std::string(35, '\0') + BytesFromHex("00 00  00 00 00 00  ff")));
  EXPECT_EQ(Bytes("t.mov"), "");

  // Locks, claims and the change counter at their offsets.
  ASSERT_TRUE(a->Lock(vlkNone, vlkExclusive, true));
  EXPECT_EQ(a->LockHeld(), vlkExclusive);
  ASSERT_TRUE(a->ClaimValue(0x01020304));
  std::string b = Bytes("t.net");
  EXPECT_EQ(HexOfBytes(b.substr(16, 2)), "ff ff");
  EXPECT_EQ(b[26 + 49], 2);
  EXPECT_EQ(HexOfBytes(b.substr(26 + 51, 4)), "04 03 02 01");
  a->UnlockGuarded(vlkExclusive, vlkShared);  // lowered to shared: counter + 1, one reader
  b = Bytes("t.net");
  EXPECT_EQ(HexOfBytes(b.substr(6, 8)), "01 00 00 00 00 00 00 00");
  EXPECT_EQ(HexOfBytes(b.substr(16, 2)), "01 00");
  EXPECT_EQ(b[26 + 49], 1);
  EXPECT_EQ(a->LockHeld(), vlkShared);
  a->SetIndexCount(7);
  EXPECT_EQ(HexOfBytes(Bytes("t.net").substr(14, 2)), "07 00");

  // The last session deletes both files; nothing temporary stays behind.
  a->Close();
  EXPECT_FALSE(fs->FileExists("t.net"));
  EXPECT_FALSE(fs->FileExists("t.mov"));
  ThvFindFileRec rec;
  EXPECT_FALSE(fs->FindFirst("*.*", 0, rec));
  fs->FindClose(rec);
}

TEST_P(LockFileTest, RelationTablesUseTheirOwnNamesAndLongNamesAreCut) {
  TVlnLockFile lf(fs);
  lf.SetSessionId(7);
  lf.SetConnectionName(std::string(50, 'n'));
  lf.Open("rel", true);
  EXPECT_EQ(lf.FileName(), "rel.rnt");
  EXPECT_TRUE(fs->FileExists("rel.rnt"));
  EXPECT_TRUE(fs->FileExists("rel.rmv"));
  std::string b = Bytes("rel.rnt");
  EXPECT_EQ(b[26 + 8], 40);
  EXPECT_EQ(b.substr(26 + 9, 40), std::string(40, 'n'));
  TVlnTableUsage u = Usage(lf);
  ASSERT_EQ(u.entries.size(), 1u);
  EXPECT_EQ(u.entries[0].connectionName, std::string(40, 'n'));
}

TEST_P(LockFileTest, SessionsTakeFreeSlotsAndTheLastOneDeletes) {
  auto a = Session(1, "a");
  auto b = Session(2, "b");
  auto c = Session(3, "c");
  EXPECT_EQ(b->SlotIndex(), 1);
  EXPECT_EQ(c->SlotIndex(), 2);
  EXPECT_EQ(c->UserCount(), 3);
  b->Close();
  // Its slot is zero but for the liveness byte, which is never rewritten.
  std::string bytes = Bytes("t.net");
  EXPECT_EQ(bytes.substr(26 + 56, 55), std::string(55, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(bytes[26 + 56 + 55]), 0xFF);
  auto d = Session(4, "d");
  EXPECT_EQ(d->SlotIndex(), 1);
  TVlnTableUsage u = Usage(*a);
  EXPECT_EQ(u.slotCount, 3);
  EXPECT_EQ(u.userCount, 3);
  ASSERT_EQ(u.entries.size(), 3u);
  EXPECT_EQ(u.entries[1].sessionId, 4u);
  EXPECT_EQ(u.entries[1].connectionName, "d");
  a->Close();
  c->Close();
  EXPECT_TRUE(fs->FileExists("t.net"));
  d->Close();
  EXPECT_FALSE(fs->FileExists("t.net"));
  EXPECT_FALSE(fs->FileExists("t.mov"));
}

TEST_P(LockFileTest, LocksBetweenSessionsOfOneProcess) {
  auto a = Session(1);
  auto b = Session(2);
  // Readers share.
  ASSERT_TRUE(a->Lock(vlkNone, vlkShared, true));
  ASSERT_TRUE(b->Lock(vlkNone, vlkShared, true));
  EXPECT_EQ(Usage(*a).lockState, 2);
  // No writer and no upgrade while another reads; refused at once, nobody
  // left announced as waiting.
  EXPECT_FALSE(a->Lock(vlkShared, vlkExclusive, true));
  EXPECT_EQ(a->LockHeld(), vlkShared);
  b->UnlockGuarded(vlkShared, vlkNone);
  ASSERT_TRUE(a->Lock(vlkShared, vlkExclusive, true));  // the only reader upgrades
  TVlnTableUsage u = Usage(*b);
  EXPECT_EQ(u.lockState, -1);
  EXPECT_EQ(u.waitingCount, 0);
  EXPECT_EQ(u.upgraderCount, 0);
  EXPECT_EQ(u.entries[0].lockHeld, -1);
  // Nothing else while a writer holds it.
  EXPECT_FALSE(b->Lock(vlkNone, vlkShared, true));
  EXPECT_FALSE(b->Lock(vlkNone, vlkExclusive, true));
  a->UnlockGuarded(vlkExclusive, vlkNone);
  ASSERT_TRUE(b->Lock(vlkNone, vlkExclusive, true));
  b->UnlockGuarded(vlkExclusive, vlkNone);
  EXPECT_EQ(Usage(*a).lockState, 0);
}

TEST_P(LockFileTest, TheChangeCounterCountsOnlyOthersChanges) {
  auto a = Session(1);
  auto b = Session(2);
  EXPECT_FALSE(a->ChangedByOthers());
  ASSERT_TRUE(a->Lock(vlkNone, vlkExclusive, true));
  a->UnlockGuarded(vlkExclusive, vlkNone);
  EXPECT_EQ(a->ChangeCounter(), 1u);
  EXPECT_FALSE(a->ChangedByOthers());
  EXPECT_TRUE(b->ChangedByOthers());
  EXPECT_EQ(b->ChangeCounter(), 1u);
  b->SetCachedChangeCounter(b->ChangeCounter());  // b caught up
  EXPECT_FALSE(b->ChangedByOthers());
  // A session that opens later starts from the counter as it stands.
  auto c = Session(3);
  EXPECT_FALSE(c->ChangedByOthers());
  EXPECT_EQ(c->CachedChangeCounter(), 1u);
}

TEST_P(LockFileTest, TheChangeLogReachesOtherSessionsOnly) {
  auto a = Session(1);
  auto b = Session(2);
  a->PostChange(10, 3);  // record 10 moved into number 3
  EXPECT_EQ(HexOfBytes(Bytes("t.mov")), "03 00 00 00 0a 00 00 00");
  int32_t oldNumber = 0, newNumber = 0;
  EXPECT_FALSE(a->NextChange(oldNumber, newNumber));
  auto c = Session(3);  // opened after the post: sees nothing of it
  EXPECT_FALSE(c->NextChange(oldNumber, newNumber));
  ASSERT_TRUE(b->NextChange(oldNumber, newNumber));
  EXPECT_EQ(oldNumber, 10);
  EXPECT_EQ(newNumber, 3);
  EXPECT_FALSE(b->NextChange(oldNumber, newNumber));
  b->PostChange(7, 2);
  ASSERT_TRUE(a->NextChange(oldNumber, newNumber));
  EXPECT_EQ(oldNumber, 7);
  ASSERT_TRUE(c->NextChange(oldNumber, newNumber));
  EXPECT_EQ(newNumber, 2);
}

TEST_P(LockFileTest, ClaimsAreExclusiveAndCanBeRenamed) {
  auto a = Session(1);
  auto b = Session(2);
  ASSERT_TRUE(a->ClaimValue(42));
  EXPECT_FALSE(b->ClaimValue(42));
  ASSERT_TRUE(b->ClaimValue(43));
  ASSERT_TRUE(a->ClaimValue(44));  // replaces 42
  EXPECT_EQ(a->OwnClaimedValue(), 44);
  ASSERT_TRUE(b->ClaimValue(42));
  // Renaming moves every slot's claim, another session's too.
  a->RenameClaim(42, 50);
  EXPECT_EQ(Usage(*a).entries[1].claimedValue, 50);
  EXPECT_FALSE(a->ClaimValue(50));
  b->EnterHeader();
  EXPECT_EQ(b->OwnClaimedValue(), 50);
  b->LeaveHeader();
  b->ReleaseClaim();
  EXPECT_TRUE(a->ClaimValue(50));
  EXPECT_EQ(Usage(*b).entries[1].claimedValue, 0);
}

// A statement's record moves posted at once leave claims and change log as
// one RenameClaim and PostChange per move, in order, would: a claim follows
// its record through every move after it, and each move is one 8-byte
// record (new number, old number).
TEST_P(LockFileTest, MovesPostedTogetherRenameClaimsAndLogAsOneByOne) {
  auto a = Session(1);
  auto b = Session(2);
  auto c = Session(3);
  ASSERT_TRUE(a->ClaimValue(7));
  ASSERT_TRUE(b->ClaimValue(10));
  ASSERT_TRUE(c->ClaimValue(8));
  // Ten records: 3 deleted (10 fills it), then 9 (the last), then 3 again
  // (8 fills it), then 2 (7 fills it).
  a->PostMoves({{10, 3}, {9, 9}, {8, 3}, {7, 2}});
  EXPECT_EQ(a->OwnClaimedValue(), 2);
  const TVlnTableUsage usage = Usage(*b);
  ASSERT_EQ(usage.entries.size(), 3u);
  EXPECT_EQ(usage.entries[0].claimedValue, 2);
  EXPECT_EQ(usage.entries[1].claimedValue, 3);
  EXPECT_EQ(usage.entries[2].claimedValue, 3);
  EXPECT_EQ(HexOfBytes(Bytes("t.mov")),
            "03 00 00 00 0a 00 00 00 09 00 00 00 09 00 00 00 03 00 00 00 08 00 00 00 02 00 00 00 07 00 00 00");
  int32_t oldNumber = 0, newNumber = 0;
  EXPECT_FALSE(a->NextChange(oldNumber, newNumber));
  std::vector<std::pair<int32_t, int32_t>> read;
  while (b->NextChange(oldNumber, newNumber)) read.emplace_back(oldNumber, newNumber);
  EXPECT_EQ(read, (std::vector<std::pair<int32_t, int32_t>>{{10, 3}, {9, 9}, {8, 3}, {7, 2}}));
  // Nothing to post writes nothing.
  a->PostMoves({});
  EXPECT_EQ(Bytes("t.mov").size(), 32u);
}

TEST_P(LockFileTest, EnterIfAloneKeepsTheMutexOnlyForTheSoleUser) {
  auto a = Session(1);
  ASSERT_TRUE(a->EnterIfAlone());
  // The mutex is held: another handle cannot lock bytes 0 to 3.
  int32_t probe = fs->OpenFile("t.net", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(probe, 0);
  EXPECT_EQ(fs->LockRange(probe, true, 0, 4), 0);
  a->ReleaseHeader();
  EXPECT_EQ(fs->LockRange(probe, true, 0, 4), 1);
  EXPECT_TRUE(fs->UnlockRange(probe, true, 0, 4));
  auto b = Session(2);
  EXPECT_FALSE(a->EnterIfAlone());
  EXPECT_EQ(fs->LockRange(probe, true, 0, 4), 1);  // released again
  fs->UnlockRange(probe, true, 0, 4);
  fs->CloseFile(probe);
}

TEST_P(LockFileTest, DeadSlotsAreClearedAndAShortFileIsCutToWholeSlots) {
  // Slot 0 belongs to a session whose process ended holding the exclusive
  // lock and a claim; the header says three slots, the file holds one and a
  // piece.
  std::string file = Header(3, 1, -1) + Slot(0xDEAD, 2, 42) + std::string(20, 'x');
  Put("t.net", file);
  int notified = 0;
  TVlnLockFile lf(fs);
  lf.SetSessionId(0xBEEF);
  lf.SetNotification([&] { ++notified; });
  lf.Open("t", false);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(lf.SlotIndex(), 0);
  std::string b = Bytes("t.net");
  ASSERT_EQ(b.size(), 82u);
  // The dead writer's changes counted.
  EXPECT_EQ(HexOfBytes(b.substr(6, 8)), "01 00 00 00 00 00 00 00");
  EXPECT_EQ(HexOfBytes(b.substr(16, 10)), "00 00 00 00 00 00 01 00 01 00");
  EXPECT_EQ(U32(b, 26), 0xBEEFu);
  ASSERT_TRUE(lf.Lock(vlkNone, vlkExclusive, true));
  ASSERT_TRUE(lf.ClaimValue(42));
}

TEST_P(LockFileTest, LiveSlotsWithContradictingLocksRaise109) {
  Put("t.net", Header(2, 2, -1) + Slot(0xA, 2) + Slot(0xB, 2));
  // Another handle keeps both liveness bytes locked: both sessions are alive.
  int32_t holder = fs->OpenFile("t.net", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(holder, 0);
  ASSERT_EQ(fs->LockRange(holder, true, 26 + 55, 26 + 56), 1);
  ASSERT_EQ(fs->LockRange(holder, true, 26 + 56 + 55, 26 + 112), 1);
  TVlnLockFile lf(fs);
  lf.SetSessionId(1);
  try {
    lf.Open("t", false);
    FAIL() << "opened";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleNetworkError);
    EXPECT_EQ(e.Description(), u"net file contains read and write locks");
  }
  EXPECT_FALSE(lf.IsOpen());
  fs->CloseFile(holder);
}

TEST_P(LockFileTest, FilesThatAreNoLockFilesGive185AndStayAsTheyWere) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"shorter than the header", Header(0, 0).substr(0, 10)},
      {"wrong magic", "XXXX" + Header(0, 0).substr(4)},
      {"wrong version", Header(0, 0, 0, 0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("t.net", c.bytes);
    TVlnLockFile lf(fs);
    lf.SetSessionId(1);
    try {
      lf.Open("t", false);
      ADD_FAILURE() << "opened";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), vleBadLockFile);
      EXPECT_NE(e.Description().find(u"t.net"), std::u16string::npos);
    }
    EXPECT_FALSE(lf.IsOpen());
    EXPECT_EQ(Bytes("t.net"), c.bytes);
    EXPECT_FALSE(fs->FileExists("t.mov"));
  }
}

TEST_P(LockFileTest, ALockFileThatCannotBeMadeGivesError3) {
  TVlnLockFile lf(fs);
  try {
    lf.Open("no/such/dir/t", false);
    FAIL() << "opened";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleWriteError);
  }
}

// A session whose lock-file write failed has lost its handle, and with it
// its locks: it must not go on as if it still held them, even once writes
// work again, and the others find its slot dead.
TEST(LockFileFailure, ASessionThatLostItsHandleStopsAndIsFoundDead) {
  TempDir dir;
  ThvOSFileSystem os;
  os.SetRootDir(dir.Path().string());
  CountingFileSystem failing(os);
  TVlnLockFile lf(&failing);
  lf.SetSessionId(1);
  lf.Open("t", false);
  failing.failWrites = true;
  try {
    lf.Lock(vlkNone, vlkExclusive, true);
    FAIL() << "locked";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleWriteError);
  }
  failing.failWrites = false;
  for (int i = 0; i < 2; ++i) {
    try {
      lf.Lock(vlkNone, vlkShared, true);
      FAIL() << "locked";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), vleLockError);
    }
  }
  TVlnLockFile other(&os);
  other.SetSessionId(2);
  int cleared = 0;
  other.SetNotification([&] { ++cleared; });
  other.Open("t", false);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(other.UserCount(), 1);
  EXPECT_EQ(other.SlotIndex(), 0);
  EXPECT_THROW(lf.Close(), EVlnEngine);
  EXPECT_FALSE(lf.IsOpen());
}

// --- the name leads to another file after opening ---------------------------------------

// Moves the lock file aside and puts a new one in its place just before the
// first header lock, as a last user's delete and a newcomer's create would.
class ReplacingFileSystem : public ThvOSFileSystem {
 public:
  std::string path;
  bool armed = true;

  int32_t LockRange(int32_t handle, bool exclusive, int64_t start, int64_t end) override {
    if (armed && start == 0 && end == 4) {
      armed = false;
      std::filesystem::rename(path, path + ".old");
      hvTestWriteFile(path, Header(0, 0, 0, 9));
    }
    return ThvOSFileSystem::LockRange(handle, exclusive, start, end);
  }
};

TEST(LockFileReplaced, ASessionStartsAgainOnTheFileTheNameNowLeadsTo) {
  TempDir dir;
  ReplacingFileSystem fs;
  fs.SetRootDir(dir.Path().string());
  fs.path = dir.File("t.net");
  hvTestWriteFile(fs.path, Header(0, 0, 0, 7));
  TVlnLockFile lf(&fs);
  lf.SetSessionId(0x5151);
  lf.Open("t", false);
  EXPECT_FALSE(fs.armed);
  EXPECT_EQ(lf.IndexCount(), 9);  // the new file's header
  std::string now = hvTestReadFile(fs.path);
  ASSERT_EQ(now.size(), 82u);
  EXPECT_EQ(U32(now, 26), 0x5151u);
  EXPECT_EQ(hvTestReadFile(fs.path + ".old"), Header(0, 0, 0, 7));  // untouched
}

// --- several processes -------------------------------------------------------------

// A session in a process of its own, driven by one-byte commands; each
// command is answered by '1' (done, or granted), '0' (refused) or 'E' (an
// engine error).
class RemoteSession {
 public:
  RemoteSession(const std::string& root, uint32_t id)
      : child_([root, id](ThvChildProcess& self) { return Serve(self, root, id); }) {}

  char Do(char command) {
    child_.Send(command);
    return child_.Receive();
  }
  void Send(char command) { child_.Send(command); }
  char Receive(int timeoutMs = 20000) { return child_.Receive(timeoutMs); }
  void Kill() { child_.Kill(); }
  int Quit() {
    child_.Send('q');
    return child_.Join();
  }

 private:
  static int Serve(ThvChildProcess& self, const std::string& root, uint32_t id) {
    ThvOSFileSystem fs;
    fs.SetRootDir(root);
    TVlnLockFile lf(&fs);
    lf.SetSessionId(id);
    lf.SetConnectionName("child");
    for (;;) {
      char command = self.Receive();
      if (command == 0) return 1;  // the test went away
      char reply = '1';
      auto answer = [&](bool b) { reply = b ? '1' : '0'; };
      try {
        switch (command) {
          case 'o': lf.Open("t", false); break;
          case 's': answer(lf.Lock(vlkNone, vlkShared, false)); break;
          case 'S': answer(lf.Lock(vlkNone, vlkShared, true)); break;
          case 'x': answer(lf.Lock(vlkNone, vlkExclusive, false)); break;
          case 'X': answer(lf.Lock(vlkNone, vlkExclusive, true)); break;
          case 'u': answer(lf.Lock(vlkShared, vlkExclusive, false)); break;
          case 'r': lf.UnlockGuarded(lf.LockHeld(), vlkNone); break;
          case 'c': answer(lf.ClaimValue(42)); break;
          case 'd': answer(lf.ClaimValue(43)); break;
          case 'C': lf.ReleaseClaim(); break;
          case 'p': lf.PostChange(10, 3); break;
          case 'g': answer(lf.ChangedByOthers()); break;
          case 'n': {
            int32_t o = 0, n = 0;
            answer(lf.NextChange(o, n));
            break;
          }
          case 'q': lf.Close(); return 0;
          default: reply = '?';
        }
      } catch (const EVlnEngine&) {
        reply = 'E';
      }
      self.Send(reply);
    }
  }

  ThvChildProcess child_;
};

class MultiProcessTest : public ::testing::Test {
 protected:
  MultiProcessTest() { fs.SetRootDir(root); }

  std::unique_ptr<TVlnLockFile> Session(uint32_t id) {
    auto lf = std::make_unique<TVlnLockFile>(&fs);
    lf->SetSessionId(id);
    lf->Open("t", false);
    return lf;
  }
  TVlnTableUsage Usage(TVlnLockFile& lf) {
    TVlnTableUsage u;
    lf.GetInfo(u);
    return u;
  }

  TempDir dir;
  std::string root = dir.Path().string();
  ThvOSFileSystem fs;
};

TEST_F(MultiProcessTest, SessionsOfSeveralProcessesRegisterInTheirSlots) {
  RemoteSession a(root, 0xA1), b(root, 0xB2);
  ASSERT_EQ(a.Do('o'), '1');
  ASSERT_EQ(b.Do('o'), '1');
  auto own = Session(0xC3);
  EXPECT_EQ(own->SlotIndex(), 2);
  TVlnTableUsage u = Usage(*own);
  EXPECT_EQ(u.userCount, 3);
  ASSERT_EQ(u.entries.size(), 3u);
  EXPECT_EQ(u.entries[0].sessionId, 0xA1u);
  EXPECT_EQ(u.entries[0].connectionName, "child");
  EXPECT_EQ(u.entries[1].sessionId, 0xB2u);
  EXPECT_EQ(a.Quit(), 0);
  u = Usage(*own);
  EXPECT_EQ(u.userCount, 2);
  EXPECT_FALSE(u.entries[0].inUse);
  EXPECT_EQ(b.Quit(), 0);
  own->Close();
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.net")));
}

TEST_F(MultiProcessTest, ReadersShareAndAWriterWaitsForThem) {
  RemoteSession reader(root, 1), writer(root, 2);
  ASSERT_EQ(reader.Do('o'), '1');
  ASSERT_EQ(writer.Do('o'), '1');
  auto own = Session(3);
  ASSERT_EQ(reader.Do('s'), '1');
  ASSERT_TRUE(own->Lock(vlkNone, vlkShared, false));
  EXPECT_EQ(Usage(*own).lockState, 2);

  writer.Send('x');
  ASSERT_TRUE(Eventually([&] { return Usage(*own).waitingCount == 1; }));
  EXPECT_EQ(writer.Receive(0), 0);  // not granted while the readers hold it
  EXPECT_EQ(reader.Do('r'), '1');
  EXPECT_EQ(Usage(*own).lockState, 1);
  own->UnlockGuarded(vlkShared, vlkNone);
  EXPECT_EQ(writer.Receive(), '1');
  TVlnTableUsage u = Usage(*own);
  EXPECT_EQ(u.lockState, -1);
  EXPECT_EQ(u.waitingCount, 0);
  EXPECT_EQ(u.entries[1].lockHeld, -1);

  // Readers are refused at once while asked not to wait ...
  EXPECT_FALSE(own->Lock(vlkNone, vlkShared, true));
  EXPECT_EQ(reader.Do('S'), '0');
  EXPECT_EQ(Usage(*own).waitingCount, 0);
  // ... and wait for the writer otherwise.
  reader.Send('s');
  ASSERT_TRUE(Eventually([&] { return Usage(*own).waitingCount == 1; }));
  EXPECT_EQ(writer.Do('r'), '1');
  EXPECT_EQ(reader.Receive(), '1');
  EXPECT_EQ(Usage(*own).lockState, 1);
  // The writer's release is a change for the others, not for itself.
  EXPECT_TRUE(own->ChangedByOthers());
  EXPECT_EQ(reader.Do('g'), '1');
  EXPECT_EQ(writer.Do('g'), '0');
  EXPECT_EQ(reader.Quit(), 0);
  EXPECT_EQ(writer.Quit(), 0);
}

TEST_F(MultiProcessTest, AnUpgradeWaitsForTheOtherReader) {
  RemoteSession upgrader(root, 1);
  ASSERT_EQ(upgrader.Do('o'), '1');
  auto own = Session(2);
  ASSERT_TRUE(own->Lock(vlkNone, vlkShared, false));
  ASSERT_EQ(upgrader.Do('s'), '1');
  upgrader.Send('u');
  ASSERT_TRUE(Eventually([&] {
    TVlnTableUsage u = Usage(*own);
    return u.upgraderCount == 1 && u.waitingCount == 1;
  }));
  EXPECT_EQ(upgrader.Receive(0), 0);
  EXPECT_EQ(Usage(*own).lockState, 2);  // the upgrader keeps its shared lock while waiting
  own->UnlockGuarded(vlkShared, vlkNone);
  EXPECT_EQ(upgrader.Receive(), '1');
  TVlnTableUsage u = Usage(*own);
  EXPECT_EQ(u.lockState, -1);
  EXPECT_EQ(u.upgraderCount, 0);
  EXPECT_EQ(u.waitingCount, 0);
  EXPECT_EQ(upgrader.Quit(), 0);
}

TEST_F(MultiProcessTest, ClaimsAndTheChangeLogBetweenProcesses) {
  RemoteSession other(root, 1);
  ASSERT_EQ(other.Do('o'), '1');
  auto own = Session(2);
  ASSERT_TRUE(own->ClaimValue(42));
  EXPECT_EQ(other.Do('c'), '0');
  EXPECT_EQ(other.Do('d'), '1');
  EXPECT_FALSE(own->ClaimValue(43));
  EXPECT_EQ(other.Do('C'), '1');
  EXPECT_TRUE(own->ClaimValue(43));
  EXPECT_EQ(other.Do('c'), '1');  // 42 was given up when 43 was claimed

  ASSERT_EQ(other.Do('x'), '1');
  EXPECT_EQ(other.Do('p'), '1');
  EXPECT_EQ(other.Do('n'), '0');  // its own record
  EXPECT_EQ(other.Do('r'), '1');
  EXPECT_TRUE(own->ChangedByOthers());
  int32_t oldNumber = 0, newNumber = 0;
  ASSERT_TRUE(own->NextChange(oldNumber, newNumber));
  EXPECT_EQ(oldNumber, 10);
  EXPECT_EQ(newNumber, 3);
  EXPECT_FALSE(own->NextChange(oldNumber, newNumber));
  EXPECT_EQ(other.Quit(), 0);
}

TEST_F(MultiProcessTest, AKilledSessionIsFoundDeadAndTheTableStaysUsable) {
  RemoteSession reader(root, 0xD1), writer(root, 0xD2);
  ASSERT_EQ(reader.Do('o'), '1');
  ASSERT_EQ(reader.Do('s'), '1');
  ASSERT_EQ(reader.Do('c'), '1');
  auto own = Session(0xE1);
  int cleared = 0;
  own->SetNotification([&] { ++cleared; });

  // Killed while reading and claiming: the next session to open clears it.
  reader.Kill();
  TVlnTableUsage u = Usage(*own);
  EXPECT_EQ(u.userCount, 2);
  EXPECT_EQ(u.lockState, 1);
  EXPECT_TRUE(u.entries[0].inUse);
  auto late = Session(0xE2);
  EXPECT_EQ(late->SlotIndex(), 0);  // the dead session's slot, reused
  u = Usage(*own);
  EXPECT_EQ(u.userCount, 2);
  EXPECT_EQ(u.lockState, 0);
  EXPECT_TRUE(own->ClaimValue(42));
  late->Close();

  // Killed while writing: the next session to ask for the lock clears it
  // and gets the lock, even one that would not wait.
  ASSERT_EQ(writer.Do('o'), '1');
  ASSERT_EQ(writer.Do('x'), '1');
  writer.Kill();
  EXPECT_EQ(Usage(*own).lockState, -1);
  EXPECT_FALSE(own->ChangedByOthers());
  EXPECT_TRUE(own->Lock(vlkNone, vlkShared, true));
  EXPECT_EQ(cleared, 1);
  // Whatever the dead writer wrote is news to the session that cleared it.
  EXPECT_TRUE(own->ChangedByOthers());
  u = Usage(*own);
  EXPECT_EQ(u.userCount, 1);
  EXPECT_EQ(u.lockState, 1);
  EXPECT_EQ(u.waitingCount, 0);
  own->UnlockGuarded(vlkShared, vlkNone);
  ASSERT_TRUE(own->Lock(vlkNone, vlkExclusive, true));
  own->UnlockGuarded(vlkExclusive, vlkNone);
  own->Close();
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.net")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.mov")));
}

// A lock whose holder has ended is nobody's: the next session to ask gets
// it from its first try, waiting or not, whatever the lock it holds itself.
TEST_F(MultiProcessTest, ALockOfAnEndedSessionIsGrantedAtOnce) {
  struct Case {
    const char* name;
    char taken;  // the holder's command: 'X' exclusive, 'S' shared
    int ownHeld;
    int wanted;
  };
  const Case cases[] = {
      {"shared under an ended writer", 'X', vlkNone, vlkShared},
      {"exclusive under an ended writer", 'X', vlkNone, vlkExclusive},
      {"exclusive under an ended reader", 'S', vlkNone, vlkExclusive},
      {"upgrade beside an ended reader", 'S', vlkShared, vlkExclusive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto own = Session(0xE5);
    int cleared = 0;
    own->SetNotification([&] { ++cleared; });
    RemoteSession holder(root, 0xD5);
    ASSERT_EQ(holder.Do('o'), '1');
    if (c.ownHeld == vlkShared) {
      ASSERT_TRUE(own->Lock(vlkNone, vlkShared, true));
    }
    ASSERT_EQ(holder.Do(c.taken), '1');
    holder.Kill();
    EXPECT_TRUE(own->Lock(c.ownHeld, c.wanted, true));
    EXPECT_EQ(cleared, 1);
    TVlnTableUsage u = Usage(*own);
    EXPECT_EQ(u.userCount, 1);
    EXPECT_EQ(u.lockState, c.wanted == vlkShared ? 1 : -1);
    EXPECT_EQ(u.waitingCount, 0);
    EXPECT_EQ(u.upgraderCount, 0);
    own->UnlockGuarded(own->LockHeld(), vlkNone);
    own->Close();
  }
}

// The holder ends while another session waits for the lock: the wait ends
// with it, not when the tries are spent.
TEST_F(MultiProcessTest, AWaitForALockEndsWhenItsHolderEnds) {
  RemoteSession holder(root, 0xD6);
  ASSERT_EQ(holder.Do('o'), '1');
  ASSERT_EQ(holder.Do('X'), '1');
  auto own = Session(0xE6);
  auto observer = Session(0xE7);
  // Tries that would outlast the wait below many times over.
  LockRetries manyTries(5, 4000);
  std::atomic<int> had{-1};
  std::thread waiter([&] { had = own->Lock(vlkNone, vlkShared, false) ? 1 : 0; });
  const bool announced = Eventually([&] { return Usage(*observer).waitingCount == 1; });
  holder.Kill();
  const bool ended = Eventually([&] { return had != -1; });
  waiter.join();
  ASSERT_TRUE(announced);
  EXPECT_TRUE(ended) << "still waiting after its holder ended";
  EXPECT_EQ(had, 1);
  TVlnTableUsage u = Usage(*observer);
  EXPECT_EQ(u.userCount, 2);
  EXPECT_EQ(u.lockState, 1);
  EXPECT_EQ(u.waitingCount, 0);
}

// Eight processes open, lock and close one table over and over, so the lock
// file is deleted by last users and made anew by first ones all the time.
// Whoever holds a lock checks that the file its name leads to holds its own
// slot, and that no writer works beside it.
int StressSession(const std::string& root, uint32_t seed) {
  ThvOSFileSystem fs;
  fs.SetRootDir(root);
  std::mt19937 random(seed);
  const std::string path = root + "/t.net";
  const std::string marker = root + "/writer.marker";
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  int rounds = 0;
  try {
    while (std::chrono::steady_clock::now() < end) {
      TVlnLockFile lf(&fs);
      uint32_t id = random() | 1;
      lf.SetSessionId(id);
      lf.Open("t", false);
      bool exclusive = random() % 3 == 0;
      if (!lf.Lock(vlkNone, exclusive ? vlkExclusive : vlkShared, false)) return 10;
      std::string bytes = hvTestReadFile(path);
      size_t at = 26 + 56 * static_cast<size_t>(lf.SlotIndex());
      if (bytes.size() < at + 56) return 11;
      if (U32(bytes, at) != id) return 12;
      if (bytes[at + 49] != (exclusive ? 2 : 1)) return 13;
      if (exclusive) {
        int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) return 14;
        ::close(fd);
        ::unlink(marker.c_str());
      } else if (::access(marker.c_str(), F_OK) == 0) {
        return 15;
      }
      lf.UnlockGuarded(lf.LockHeld(), vlkNone);
      lf.Close();
      ++rounds;
      // Time outside the table lets the user count fall to zero now and
      // then, so the file is deleted and made anew while others open it.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 12000));
    }
  } catch (const EVlnEngine& e) {
    std::fprintf(stderr, "stress session: %s\n", e.what());
    return 20;
  }
  return rounds > 0 ? 0 : 16;
}

TEST_F(MultiProcessTest, EightProcessesCoordinateOnOneLockFile) {
  std::vector<std::unique_ptr<ThvChildProcess>> children;
  for (uint32_t i = 0; i < 8; ++i) {
    std::string r = root;
    children.push_back(std::make_unique<ThvChildProcess>([r, i](ThvChildProcess&) { return StressSession(r, 1000 + i); }));
  }
  for (auto& child : children) EXPECT_EQ(child->Join(), 0);
  // Every session closed: nothing is left in the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// --- waiting for a lock that another session holds ------------------------------------

// The tries a waiter makes under a configuration: the first pause is short,
// none is longer than the lock wait, and the pauses add up to the configured
// time, never much more, so neither a quick release nor the lock error waits
// on a whole lock wait.
TEST(LockWaitSchedule, ShortFirstPausesAndTheConfiguredWaitAsTheBound) {
  struct Case {
    int32_t waitMs, attempts;
    int minTries, maxTries;  // the tries made before giving up
  };
  const Case cases[] = {
      {0, 0, 0, 0},    {0, 7, 7, 7},    {1, 0, 0, 0},           {1, 1, 1, 3},
      {1, 20, 20, 23}, {2, 15, 15, 33}, {5, 4000, 4000, 20003}, {100, 10, 10, 1003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wait " + std::to_string(c.waitMs) + " ms, " + std::to_string(c.attempts) + " attempts");
    LockRetries retries(c.waitMs, c.attempts);
    EXPECT_LE(VlnLockPauseMicroseconds(0, c.waitMs), 200u * (c.waitMs > 0));
    int64_t paused = 0;
    int tries = 0;
    uint32_t longest = 0;
    while (!VlnLockWaitSpent(tries, paused)) {
      const uint32_t pause = VlnLockPauseMicroseconds(tries, c.waitMs);
      longest = std::max(longest, pause);
      paused += pause;
      ++tries;
      ASSERT_LE(tries, 100000);
    }
    EXPECT_GE(tries, c.minTries);
    EXPECT_LE(tries, c.maxTries);
    EXPECT_LE(longest, static_cast<uint32_t>(c.waitMs) * 1000u);
    const int64_t configured = static_cast<int64_t>(c.waitMs) * 1000 * c.attempts;
    EXPECT_GE(paused, configured);
    EXPECT_LE(paused, configured + longest);
  }
  EXPECT_EQ(VlnLockPauseMicroseconds(1000, 5), kVlnLockPauseCap);  // no shift past the width
}

// A holder that keeps the table longer than the configured wait: the waiter
// gives up after about its attempts, takes back its announcement and leaves
// the holder's lock alone.
TEST_F(MultiProcessTest, AWaiterGivesUpAfterAboutItsAttempts) {
  RemoteSession holder(root, 0xD8);
  ASSERT_EQ(holder.Do('o'), '1');
  ASSERT_EQ(holder.Do('X'), '1');
  auto own = Session(0xE8);
  const struct { int32_t waitMs, attempts; } configurations[] = {{1, 20}, {1, 3}, {0, 5}};
  for (const auto& c : configurations) {
    SCOPED_TRACE(std::to_string(c.attempts) + " attempts of " + std::to_string(c.waitMs) + " ms");
    LockRetries retries(c.waitMs, c.attempts);
    CountedLockPauses counted;
    EXPECT_FALSE(own->Lock(vlkNone, vlkExclusive, false));
    EXPECT_GE(CountedLockPauses::Taken(), c.attempts);
    EXPECT_LE(CountedLockPauses::Taken(), c.attempts + 3);
    EXPECT_EQ(own->LockHeld(), vlkNone);
    TVlnTableUsage u = Usage(*own);
    EXPECT_EQ(u.lockState, -1);
    EXPECT_EQ(u.waitingCount, 0);
  }
  EXPECT_EQ(holder.Do('r'), '1');
  EXPECT_EQ(holder.Quit(), 0);
}

// A lock let go while another session waits is taken at the waiter's next
// short try, not after a whole lock wait: with a lock wait far longer than
// the hold, the waiter still gets the lock within a few tries.
TEST_F(MultiProcessTest, AWaiterTakesALockSoonAfterItsRelease) {
  RemoteSession holder(root, 0xD9);
  ASSERT_EQ(holder.Do('o'), '1');
  ASSERT_EQ(holder.Do('X'), '1');
  auto own = Session(0xE9);
  auto observer = Session(0xEA);
  LockRetries longWaits(1000, 10);
  CountedLockPauses counted;
  std::atomic<int> had{-1};
  std::thread waiter([&] { had = own->Lock(vlkNone, vlkShared, false) ? 1 : 0; });
  const bool announced = Eventually([&] { return Usage(*observer).waitingCount == 1; });
  EXPECT_EQ(holder.Do('r'), '1');
  const int atRelease = CountedLockPauses::Taken();
  waiter.join();
  ASSERT_TRUE(announced);
  EXPECT_EQ(had, 1);
  // A try that failed just before the release pauses once more; the next
  // try has the lock.  No pause was anywhere near the lock wait.
  EXPECT_LE(CountedLockPauses::Taken() - atRelease, 1);
  EXPECT_LE(CountedLockPauses::Longest(), kVlnLockPauseCap);
  EXPECT_EQ(holder.Quit(), 0);
}

// Processes that append to one shared file in turns, each append under the
// exclusive table lock at the default waiting: no lock is ever refused, and
// every append is there exactly once afterwards (two writers at once would
// have written over each other's record).
int KnobOr(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

int AppendInTurns(const std::string& root, uint32_t id, int appends) {
  ThvOSFileSystem fs;
  fs.SetRootDir(root);
  const std::string data = root + "/appends.dat";
  try {
    TVlnLockFile lf(&fs);
    lf.SetSessionId(id);
    lf.Open("t", false);
    for (int i = 0; i < appends; ++i) {
      if (!lf.Lock(vlkNone, vlkExclusive, false)) return 10;
      // Count first, records after it: read, then written one past the last.
      int fd = ::open(data.c_str(), O_RDWR);
      if (fd < 0) return 11;
      uint32_t count = 0;
      if (::pread(fd, &count, 4, 0) != 4) return 12;
      const uint32_t record[2] = {id, static_cast<uint32_t>(i)};
      const bool written = ::pwrite(fd, record, 8, 4 + 8 * static_cast<off_t>(count)) == 8;
      ++count;
      const bool counted = ::pwrite(fd, &count, 4, 0) == 4;
      ::close(fd);
      if (!written || !counted) return 13;
      lf.UnlockGuarded(vlkExclusive, vlkNone);
    }
    lf.Close();
  } catch (const EVlnEngine& e) {
    std::fprintf(stderr, "appending session: %s\n", e.what());
    return 20;
  }
  return 0;
}

TEST_F(MultiProcessTest, ProcessesAppendingInTurnsLoseNoAppend) {
  const int processes = KnobOr("VLN_LOCK_APPENDERS", 4);
  const int appends = KnobOr("VLN_LOCK_APPENDS", 50);
  {
    const uint32_t zero = 0;
    int fd = ::open((root + "/appends.dat").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, &zero, 4), 4);
    ::close(fd);
  }
  std::vector<std::unique_ptr<ThvChildProcess>> children;
  for (int p = 0; p < processes; ++p) {
    const std::string r = root;
    const uint32_t id = 0x100u + static_cast<uint32_t>(p);
    children.push_back(std::make_unique<ThvChildProcess>(
        [r, id, appends](ThvChildProcess&) { return AppendInTurns(r, id, appends); }));
  }
  for (auto& child : children) EXPECT_EQ(child->Join(), 0);
  const std::string bytes = hvTestReadFile(root + "/appends.dat");
  ASSERT_GE(bytes.size(), 4u);
  const uint32_t count = U32(bytes, 0);
  ASSERT_EQ(count, static_cast<uint32_t>(processes * appends));
  ASSERT_EQ(bytes.size(), 4 + 8 * static_cast<size_t>(count));
  // Each process's appends, in its own order, each once.
  std::vector<uint32_t> next(static_cast<size_t>(processes), 0);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t id = U32(bytes, 4 + 8 * k), i = U32(bytes, 8 + 8 * k);
    ASSERT_GE(id, 0x100u);
    ASSERT_LT(id - 0x100u, static_cast<uint32_t>(processes));
    EXPECT_EQ(i, next[id - 0x100u]++) << "record " << k;
  }
  for (uint32_t n : next) EXPECT_EQ(n, static_cast<uint32_t>(appends));
}

}  // namespace
