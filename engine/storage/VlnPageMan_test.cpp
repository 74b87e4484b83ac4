#include "engine/storage/VlnPageMan.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <barrier>
#include <thread>

#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/FileSystemUnderTest.h"
#include "engine/storage/testsupport/StorageTestSupport.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/hvErrorCodes.h"

namespace {

// Every test runs over the operating system's files and over a compound
// file's inner files.
class PageManTest : public ::testing::TestWithParam<TestFileSystemKind>, public FileSystemUnderTest {
 protected:
  PageManTest() : FileSystemUnderTest(GetParam()) {}

  // A file of `pages` 8192-byte pages, byte i of page p holding p + 1.
  std::string MakeFile(const std::string& name, int pages, int extraBytes = 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(pages) * 8192 + static_cast<size_t>(extraBytes));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 8192 + 1);
    std::string path = File(name);
    WriteWholeFile(path, bytes);
    return path;
  }

  std::unique_ptr<TVlnClientStorage> Open(const std::string& path, int32_t pageSize = 0, bool readOnly = false,
                                          bool exclusive = false, ThvFileSystem* onFs = nullptr) {
    auto c = std::make_unique<TVlnClientStorage>(pm, 1, onFs ? onFs : &fs);
    c->SetName(path);
    if (pageSize) c->SetPageSize(pageSize);
    c->OpenFile(readOnly, exclusive);
    return c;
  }

  ThvFileSystem& base = Base();
  CountingFileSystem fs{base};
  TVlnPageManager pm;
};

// The page manager's log, written as "date;level;category;text" lines and
// read back as "level|category|text".
class LoggedPageManTest : public PageManTest {
 protected:
  void SetUp() override { pm.SetLog(&log); }
  void TearDown() override { pm.SetLog(nullptr); }
  std::vector<std::string> Logged() {
    log.Close();
    std::vector<std::string> lines;
    std::vector<uint8_t> bytes = ::ReadWholeFile(OSFile("pm0001.log"));
    std::string all(bytes.begin(), bytes.end());
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find("\r\n", pos);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      lines.push_back(line.substr(line.find(';') + 1));
      std::replace(lines.back().begin(), lines.back().end(), ';', '|');
      pos = end + 2;
    }
    return lines;
  }

  ThvLog log{OSFile("pm.log"), ThvLog::lfFields, 3, 1 << 20, 3};
};

INSTANTIATE_TEST_SUITE_P(FileSystems, PageManTest, AllTestFileSystems(),
                         [](const auto& info) { return TestFileSystemName(info.param); });
INSTANTIATE_TEST_SUITE_P(FileSystems, LoggedPageManTest, AllTestFileSystems(),
                         [](const auto& info) { return TestFileSystemName(info.param); });

// --- registry of file systems -------------------------------------------------

// Records what happens to a registered file system after the page manager
// took it over.
class ProbeFileSystem : public CountingFileSystem {
 public:
  ProbeFileSystem(ThvFileSystem& inner, bool* closed, bool* freed)
      : CountingFileSystem(inner), closed_(closed), freed_(freed) {}
  ~ProbeFileSystem() override { *freed_ = true; }
  void Close() override { *closed_ = true; }

 private:
  bool* closed_;
  bool* freed_;
};

TEST_P(PageManTest, FileSystemsAreFoundByNameAndFreedWithTheLastRelease) {
  bool closed = false, freed = false;
  pm.RegisterFileSystem("Kunden", std::make_unique<ProbeFileSystem>(base, &closed, &freed));
  ThvFileSystem* a = pm.AcquireFileSystem("KUNDEN");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pm.AcquireFileSystem("kunden"), a);
  EXPECT_EQ(pm.AcquireFileSystem("Lieferanten"), nullptr);
  pm.ReleaseFileSystem(a);
  EXPECT_FALSE(closed);
  pm.ReleaseFileSystem(a);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(freed);
  EXPECT_EQ(pm.AcquireFileSystem("Kunden"), nullptr);
}

TEST_P(LoggedPageManTest, ReleasingAnUnregisteredFileSystemNamesItsRoot) {
  try {
    pm.ReleaseFileSystem(&fs);
    FAIL() << "no exception";
  } catch (const EVlnPageManager& e) {
    EXPECT_EQ(e.Action(), "Releasing file system");
    EXPECT_EQ(e.Message(), u"Releasing file system: File system \"/test/root\" not fond");
  }
  EXPECT_EQ(Logged(), std::vector<std::string>{"3|Page Manager|Releasing file system"});
}

// --- storages ------------------------------------------------------------------

TEST_P(PageManTest, OneStoragePerFileSystemAndName) {
  std::string a = MakeFile("Kunden.dat", 2);
  CountingFileSystem other(base);
  int32_t n1 = pm.OpenStorage(&fs, a, false, false);
  int32_t n2 = pm.OpenStorage(&fs, File("KUNDEN.DAT"), true, true);  // flags of a second open are ignored
  EXPECT_EQ(n1, n2);
  EXPECT_EQ(pm.Storage(n1)->OpenCount(), 2);
  EXPECT_FALSE(pm.Storage(n1)->ReadOnly());
  EXPECT_EQ(fs.opens, 1);
  // Another file system object is another storage.
  int32_t n3 = pm.OpenStorage(&other, a, false, false);
  EXPECT_NE(n3, n1);
  pm.CloseStorage(n3);  // before `other` goes
}

TEST_P(PageManTest, TilesStayUntilTheLastClientCloses) {
  std::string path = MakeFile("t.dat", 3);
  auto c1 = Open(path);
  auto c2 = Open(path);
  ASSERT_EQ(c1->StorageNumber(), c2->StorageNumber());
  auto site = c1->NewSite();
  site->SetPage(1);
  EXPECT_EQ(site->ReadWord(0), 0x0202);
  int readsBefore = fs.reads;
  site.reset();
  c1->Close();
  auto site2 = c2->NewSite();
  site2->SetPage(1);
  EXPECT_EQ(site2->ReadWord(10), 0x0202);
  EXPECT_EQ(fs.reads, readsBefore) << "the tile was read again after the first close";
  int32_t n = c2->StorageNumber();
  site2.reset();
  c2->Close();
  EXPECT_EQ(pm.Storage(n), nullptr);
  EXPECT_EQ(pm.PooledTileCount(8192), 1);
  EXPECT_EQ(fs.closes, 1);
}

TEST_P(LoggedPageManTest, CreatingReusesTheHighestFreeSlotAndOpeningAppends) {
  int32_t s1 = pm.CreateStorage(&fs, File("1"));
  int32_t s2 = pm.CreateStorage(&fs, File("2"));
  int32_t s3 = pm.CreateStorage(&fs, File("3"));
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(s2, 2);
  EXPECT_EQ(s3, 3);
  pm.CloseStorage(2);
  EXPECT_EQ(pm.CreateStorage(&fs, File("4")), 2);
  pm.CloseStorage(2);
  EXPECT_EQ(pm.OpenStorage(&fs, File("1"), false, false), 1)
      << "an open storage of that name is shared";
  std::string five = MakeFile("5", 1);
  EXPECT_EQ(pm.OpenStorage(&fs, five, false, false), 4);
  std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], "2|Page Manager|There are 1 open storages");
  EXPECT_EQ(logged[2], "2|Page Manager|There are 3 open storages");
  EXPECT_EQ(logged[3], "1|Page Manager|Storage \"" + five + "\" opened.");
}

TEST_P(PageManTest, StorageSizeAndBucketsFollowTheFileSize) {
  struct Case {
    int64_t bytes;
    int64_t pages;
    int32_t buckets;
  };
  for (Case c : {Case{0, 0, 64}, Case{1, 1, 64}, Case{8192, 1, 64}, Case{8193, 2, 64},
                 Case{8192 * 1000, 1000, 100}, Case{8192 * 2000 - 5, 2000, 200}}) {
    std::string path = File("s" + std::to_string(c.bytes));
    WriteWholeFile(path, {});
    ResizeFile(path, c.bytes);
    int32_t n = pm.OpenStorage(&fs, path, false, false);
    EXPECT_EQ(pm.Storage(n)->SizeInPages(), c.pages) << c.bytes;
    EXPECT_EQ(pm.Storage(n)->BucketCount(), c.buckets) << c.bytes;
  }
}

TEST_P(PageManTest, BucketsGrowWithTheTilesOfAGrowingFile) {
  TVlnClientStorage c(pm, 1, &fs);
  c.SetName(File("grow.dat"));
  c.CreateFile();
  TVlnStorage* s = pm.Storage(c.StorageNumber());
  ASSERT_EQ(s->BucketCount(), 64);
  auto site = c.NewSite();
  for (int p = 0; p < 1000; ++p) {
    site->SetPageForWrite(p);
    site->WriteInteger(0, p);
  }
  EXPECT_EQ(s->TileCount(), 1000);
  EXPECT_GE(s->BucketCount(), 500);
  auto reader = c.NewSite();
  for (int p = 999; p >= 0; --p) {
    reader->SetPage(p);
    ASSERT_EQ(reader->ReadInteger(0), p);
  }
  EXPECT_EQ(s->TileCount(), 1000) << "every page was found in the cache";
  c.Flush();
  reader->Release();
  c.ReleaseTiles();
  EXPECT_EQ(s->TileCount(), 1);  // the stale one under `site`
  site->Release();
  EXPECT_EQ(s->TileCount(), 0);
}

TEST_P(PageManTest, OpenModesAreKeptWhenTheStorageIsReopened) {
  struct Case {
    bool readOnly, exclusive;
    uint8_t mode;
  };
  for (Case c : {Case{true, true, 0x10}, Case{false, true, 0x12}, Case{true, false, 0x40}, Case{false, false, 0x42}}) {
    std::string path = MakeFile("m" + std::to_string(c.mode), 1);
    auto client = Open(path, 0, c.readOnly, c.exclusive);
    EXPECT_EQ(fs.openModes.back(), c.mode);
    EXPECT_EQ(client->IsReadOnly(), c.readOnly);
    int syncs = fs.syncs;
    client->ReopenFile();
    EXPECT_EQ(fs.openModes.back(), c.mode);
    // A writable file is put on disk before its handle goes.
    EXPECT_EQ(fs.syncs, syncs + (c.readOnly ? 0 : 1));
    auto site = client->NewSite();
    site->SetPage(0);
    EXPECT_EQ(site->ReadWord(0), 0x0101);
  }
}

TEST_P(PageManTest, FailuresRaiseThePageManagersErrors) {
  try {
    pm.OpenStorage(&fs, File("missing.dat"), false, false);
    FAIL();
  } catch (const EVlnPMStorageNotFound& e) {
    EXPECT_EQ(e.Message(), hvAnsiToWide("Storage \"" + File("missing.dat") + "\" not found"));
  }
  std::string path = MakeFile("t.dat", 2);
  fs.failOpens = true;
  EXPECT_THROW(pm.OpenStorage(&fs, path, false, false), EVlnPMStorageAccessDenied);
  fs.failOpens = false;
  fs.failCreates = true;
  try {
    pm.CreateStorage(&fs, "new.dat");
    FAIL();
  } catch (const EVlnPageManager& e) {
    EXPECT_EQ(e.Message(), u"Cannot create storage new.dat: Error 5");
  }
  fs.failCreates = false;

  auto c = Open(path);
  auto site = c->NewSite();
  fs.failReads = true;
  try {
    site->SetPage(1);
    FAIL();
  } catch (const EVlnPageManager& e) {
    EXPECT_EQ(e.Message(), u"Loading tile: Cannot read tile from storage");
  }
  fs.failReads = false;
  site->SetPage(1);
  site->WriteWord(0, 0xBEEF);
  fs.failWrites = true;
  try {
    c->Flush();
    FAIL();
  } catch (const EVlnPageManager& e) {
    EXPECT_EQ(e.Message(), u"Saving tile: Cannot write tile to storage");
  }
  // The change was not lost: a later flush still writes it.
  fs.failWrites = false;
  c->Flush();
  EXPECT_EQ(ReadWholeFile(path)[8192], 0xEF);
}

TEST_P(PageManTest, ATileWhoseReadRaisesGoesBackToThePool) {
  auto c = Open(MakeFile("t.dat", 2));
  auto site = c->NewSite();
  fs.raiseOnReads = true;
  EXPECT_THROW(site->SetPage(1), EInOutError);
  const int64_t usage = pm.CacheUsage();
  fs.raiseOnReads = false;
  site->SetPage(1);
  EXPECT_EQ(site->ReadWord(0), 0x0202);
  // The tile of the failed load serves the next one; a lost tile would
  // make the cache grow by another.
  EXPECT_EQ(pm.CacheUsage(), usage);
}

TEST_P(PageManTest, AHardFlushThatCannotReachTheDiskFails) {
  std::string path = MakeFile("t.dat", 1);
  auto c = Open(path);
  auto site = c->NewSite();
  site->SetPage(0);
  site->WriteWord(0, 0x2222);
  c->Flush();
  fs.failSyncs = true;
  int opens = fs.opens;
  EXPECT_THROW(c->ReopenFile(), EVlnPageManager);
  EXPECT_EQ(fs.opens, opens) << "the handle stays as it was";
  fs.failSyncs = false;
  c->ReopenFile();
  c->ReleaseTiles();
  EXPECT_EQ(site->ReadWord(0), 0x2222);
}

// The kernel's lock test before a transfer: a storage (a table's paged file,
// whose writers the table's own lock excludes) skips it, so bytes another
// handle has locked are still read and written; a plain handle of the same
// file keeps it, and is refused those bytes.
TEST_P(PageManTest, StoragesSkipTheLockTestThatOtherHandlesKeep) {
  if (GetParam() != TestFileSystemKind::OS) GTEST_SKIP() << "the compound file's view keeps its own rules";
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path);
  const int32_t locker = base.OpenFile(path, fmOpenReadWrite | fmShareDenyNone);
  const int32_t plain = base.OpenFile(path, fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(locker, 0);
  ASSERT_GT(plain, 0);
  ASSERT_EQ(base.LockRange(locker, true, 8192, 8192 + 16), 1);

  uint8_t bytes[16];
  base.SetLastError(0);
  EXPECT_EQ(base.ReadAt(plain, bytes, 8192, 16), -1);
  EXPECT_EQ(base.GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(base.WriteAt(plain, bytes, 8192, 16), -1);

  auto site = c->NewSite();
  site->SetPage(1);
  EXPECT_EQ(site->ReadWord(0), 0x0202);
  site->WriteWord(0, 0x7777);
  c->Flush();
  EXPECT_EQ(ReadWholeFile(path)[8192], 0x77);

  base.UnlockRange(locker, true, 8192, 8192 + 16);
  base.CloseFile(plain);
  base.CloseFile(locker);
}

// --- cache limit ---------------------------------------------------------------

TEST_P(PageManTest, TrimmingFreesHalfThePoolUntilUsageIsBelowSeventyPercent) {
  std::string path = MakeFile("t.dat", 101);
  pm.AddCacheLimit(800);  // 819,200 bytes: 100 tiles
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 100; ++p) {
    site->SetPage(p);
    ASSERT_EQ(site->ReadWord(0), (p + 1) * 0x101);
  }
  site->Release();
  c->ReleaseTiles();
  EXPECT_EQ(pm.PooledTileCount(8192), 100);
  EXPECT_EQ(pm.CacheUsage(), 819200);
  site->SetPage(100);
  EXPECT_EQ(pm.PooledTileCount(8192), 49);
  EXPECT_EQ(pm.CacheUsage(), 409600);

  // A limit of 0 keeps only tiles in use.
  pm.SubtractCacheLimit(100000);
  EXPECT_EQ(pm.CacheLimit(), 0);
  EXPECT_EQ(pm.PooledTileCount(8192), 0);
  EXPECT_EQ(pm.CacheUsage(), 8192);
}

TEST_P(LoggedPageManTest, RecountDropsCleanUnpinnedTilesAndCountsTheRest) {
  std::string path = MakeFile("t.dat", 4);
  auto c = Open(path);
  auto pinned = c->NewSite();
  auto dirty = c->NewSite();
  auto clean = c->NewSite();
  pinned->SetPage(0);
  dirty->SetPage(1);
  dirty->WriteWord(0, 7);
  dirty->Release();
  clean->SetPage(2);
  clean->Release();
  pm.AddCacheLimit(8);  // below what is held
  pm.CheckCacheLimit();
  EXPECT_EQ(pm.CacheUsage(), 2 * 8192);  // the pinned and the dirty tile
  EXPECT_EQ(pm.PooledTileCount(8192), 0);
  std::vector<std::string> logged = Logged();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "2|Page Manager|Cache size is over limit (8192) but cannot be reduced");
  c->Flush();
  EXPECT_EQ(ReadWholeFile(path)[8192], 7);
}

// What a client checked of a tile's bytes stays known when the clean tile
// leaves a full cache and is read back: the file holds the very bytes that
// were checked.  Once the file may have changed behind the cache (another
// process's change, dropped changes, a cut) the tile read back is checked
// anew.
TEST_P(PageManTest, ChecksOfATileThatLeftTheCacheCleanComeBackWithIt) {
  std::string path = MakeFile("t.dat", 24);
  pm.AddCacheLimit(80);  // 10 tiles
  auto c = Open(path);
  auto site = c->NewSite();
  auto checkedAfterReload = [&](int page, const std::function<void()>& between) {
    site->SetPage(page);
    site->Tile()->checkedPages.fetch_or(1);
    site->SetPage(page + 1);
    for (int p = 12; p < 23; ++p) site->SetPage(p);  // every tile of the first round leaves
    between();
    const int reads = fs.reads;
    site->SetPage(page);
    EXPECT_EQ(fs.reads, reads + 1) << "read again";
    return site->Tile()->checkedPages.load() == 1;
  };
  EXPECT_TRUE(checkedAfterReload(0, [] {}));
  // Written and cleaned by a flush: still the checked bytes.
  site->WriteWord(0, 0x4242);
  site->Tile()->checkedPages.fetch_or(2);
  c->Flush();
  EXPECT_TRUE(checkedAfterReload(2, [] {}));
  EXPECT_FALSE(checkedAfterReload(4, [&] { c->ReleaseTiles(); }));
  EXPECT_FALSE(checkedAfterReload(6, [&] { c->DiscardChanges(); }));
  // Cut to 9 pages and grown again (the file itself is cut by a flush):
  // what lay past the cut is checked anew.
  auto cutAndGrow = [&] {
    c->SetPageCount(9);
    c->SetPageCount(24);
  };
  EXPECT_TRUE(checkedAfterReload(7, cutAndGrow));
  EXPECT_FALSE(checkedAfterReload(9, cutAndGrow));
  // A page made anew past the end holds nothing checked.
  site->SetPageForWrite(12);
  EXPECT_EQ(site->Tile()->checkedPages.load(), 0u);
}

// Changes held past the limit leave the cache over it for a while; once
// they are written, the next tile brings it back within its limit instead
// of giving up one tile for itself and staying at its highest.
TEST_P(PageManTest, ACacheOverItsLimitComesBackOnceItsChangesAreWritten) {
  std::string path = MakeFile("t.dat", 40);
  pm.AddCacheLimit(80);  // 10 tiles
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 30; ++p) {
    site->SetPage(p);
    site->WriteWord(0, 0x4242);
  }
  EXPECT_EQ(pm.CacheUsage(), 30 * 8192);
  c->Flush();
  site->SetPage(35);
  EXPECT_LE(pm.CacheUsage(), 10 * 8192);
  site->SetPage(36);
  EXPECT_LE(pm.CacheUsage(), 10 * 8192);
  site->SetPage(29);
  EXPECT_EQ(site->ReadWord(0), 0x4242);
  EXPECT_EQ(ReadWholeFile(path)[29 * 8192], 0x42);
}

// A walk over a file many times the cache's size remembers the checks of
// the tiles it let go only up to a bound set by the cache limit, and the
// newest of them still come back with their tiles.
TEST_P(PageManTest, ChecksRememberedOfTilesThatLeftTheCacheStayBounded) {
  std::string path = MakeFile("t.dat", 1200);
  pm.AddCacheLimit(80);  // 10 tiles; the least bound, 256 marks
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 1200; ++p) {
    site->SetPage(p);
    site->Tile()->checkedPages.fetch_or(1);
  }
  EXPECT_LE(pm.RememberedCheckCount(), 256u);
  EXPECT_GT(pm.RememberedCheckCount(), 0u);
  site->SetPage(1200 - 12);  // left the cache a moment ago
  EXPECT_EQ(site->Tile()->checkedPages.load(), 1u);
}

// A full cache makes room by giving up the clean tile left longest ago,
// one per new tile: the tiles used since, the dirty and the pinned ones stay
// cached, and none of them is visited again.
TEST_P(PageManTest, AFullCacheGivesUpTheCleanTileLeftLongestAgo) {
  std::string path = MakeFile("t.dat", 12);
  pm.AddCacheLimit(80);  // 10 tiles
  auto c = Open(path);
  auto pinned = c->NewSite();
  auto dirty = c->NewSite();
  auto site = c->NewSite();
  pinned->SetPage(0);
  dirty->SetPage(1);
  dirty->WriteWord(0, 0x4242);
  dirty->Release();
  for (int p = 2; p < 10; ++p) site->SetPage(p);
  site->SetPage(2);  // used again: now the newest
  ASSERT_EQ(pm.CacheUsage(), 10 * 8192);
  const int readsBefore = fs.reads;
  site->SetPage(10);  // page 3 is the oldest clean tile nobody stands on
  site->SetPage(11);  // then page 4
  EXPECT_EQ(fs.reads - readsBefore, 2);
  EXPECT_LE(pm.CacheUsage(), 10 * 8192);
  for (int p : {0, 1, 2, 5, 6, 7, 8, 9}) {
    const int reads = fs.reads;
    site->SetPage(p);
    EXPECT_EQ(fs.reads, reads) << "page " << p << " should still be cached";
  }
  EXPECT_EQ(site->ReadWord(0), 0x0A0A);  // page 9
  site->SetPage(1);
  EXPECT_EQ(site->ReadWord(0), 0x4242);
  site->SetPage(3);
  EXPECT_EQ(site->ReadWord(0), 0x0404);
  c->Flush();
  EXPECT_EQ(ReadWholeFile(path)[8192], 0x42);
}

// A full cache of changes asks for a spill.  A partial spill writes only
// the tiles changed longest ago, enough to bring the cache down to three
// quarters of its limit, and those are the next to go; the tiles in use
// since stay changed in the cache, and a whole flush writes them later.
TEST_P(PageManTest, ASpillWritesTheColdestChangesAndKeepsTheHotOnes) {
  std::string path = MakeFile("t.dat", 12);
  pm.AddCacheLimit(80);  // 10 tiles
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 10; ++p) {
    site->SetPage(p);
    site->WriteWord(0, static_cast<uint16_t>(0x4200 + p));
  }
  for (int p : {0, 1}) {  // used again: the hot ones
    site->SetPage(p);
    site->WriteWord(2, 0x7777);
  }
  site->Release();
  EXPECT_FALSE(pm.TakeSpillRequest());
  site->SetPage(10);  // no clean tile to give up: 11 tiles
  site->Release();
  ASSERT_TRUE(pm.TakeSpillRequest());
  const int writes = fs.writes;
  {
    TVlnPartialSpill spill(pm, true);
    c->Flush();
  }
  // 11 tiles down to 9 11/16 (a 32nd under the limit): the two coldest,
  // pages 2 and 3.
  EXPECT_EQ(pm.PartialSpillCount(), 1);
  EXPECT_EQ(pm.SpilledTileCount(), 2);
  EXPECT_EQ(fs.writes - writes, 2);
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  for (int p = 0; p < 10; ++p) {
    const uint16_t stored = ThvMemory::ReadWord(bytes.data(), static_cast<size_t>(p) * 8192);
    const bool written = p >= 2 && p <= 3;
    EXPECT_EQ(stored, written ? 0x4200 + p : (p + 1) * 0x0101) << "page " << p;
  }
  // The written tiles make room first: the hot ones stay without a read.
  site->SetPage(11);
  for (int p : {0, 1, 4, 5, 6, 7, 8, 9}) {
    const int reads = fs.reads;
    site->SetPage(p);
    EXPECT_EQ(fs.reads, reads) << "page " << p << " should still be cached";
    EXPECT_TRUE(site->Tile()->IsDirty()) << "page " << p;
  }
  site->Release();
  c->Flush();
  bytes = ReadWholeFile(path);
  for (int p = 0; p < 10; ++p) {
    EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), static_cast<size_t>(p) * 8192), 0x4200 + p) << "page " << p;
  }
  EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), 2), 0x7777);
}

// A spill writes everything of the files it flushes, as before, when it is
// not asked to be partial, when the cold changes are too few to make the
// room, and after a partial spill that could not write what it chose (the
// coldest changes were another file's, which its flush did not visit).
TEST_P(PageManTest, ASpillThatCannotMakeRoomFromColdTilesWritesWhole) {
  std::string path = MakeFile("t.dat", 12);
  std::string otherPath = MakeFile("u.dat", 12);
  pm.AddCacheLimit(80);  // 10 tiles
  auto c = Open(path);
  auto other = Open(otherPath);
  auto site = c->NewSite();
  auto otherSite = other->NewSite();
  // The coldest changes are the other file's.
  for (int p = 0; p < 5; ++p) {
    otherSite->SetPage(p);
    otherSite->WriteWord(0, 0x5555);
  }
  otherSite->Release();
  for (int p = 0; p < 5; ++p) {
    site->SetPage(p);
    site->WriteWord(0, 0x6666);
  }
  site->SetPage(5);  // over the limit, nothing clean to give up
  site->Release();
  ASSERT_TRUE(pm.TakeSpillRequest());
  int writes = fs.writes;
  {
    TVlnPartialSpill spill(pm, true);
    c->Flush();
  }
  EXPECT_EQ(pm.PartialSpillCount(), 1);
  EXPECT_EQ(fs.writes, writes) << "the chosen tiles are the other file's";
  writes = fs.writes;
  {
    TVlnPartialSpill spill(pm, true);
    c->Flush();
  }
  EXPECT_EQ(pm.PartialSpillCount(), 1) << "whole after a spill that fell short";
  EXPECT_EQ(fs.writes - writes, 5);
  // Too few cold changes (the rest is in use): whole.
  other->Flush();
  site->SetPage(0);
  site->WriteWord(0, 0x6767);
  {
    TVlnPartialSpill spill(pm, true);
    writes = fs.writes;
    c->Flush();
  }
  EXPECT_EQ(fs.writes - writes, 1);
  EXPECT_EQ(pm.PartialSpillCount(), 1);
  // Not asked for: whole.
  site->WriteWord(0, 0x6868);
  {
    TVlnPartialSpill spill(pm, false);
    writes = fs.writes;
    c->Flush();
  }
  EXPECT_EQ(fs.writes - writes, 1);
  EXPECT_EQ(pm.PartialSpillCount(), 1);
}

// A tile found in the cache again is given one more round when it reaches
// the front of the eviction list, and only one: unused since, it goes at
// its next turn.
TEST_P(PageManTest, ATileUsedAgainGetsOneMoreRoundAndNoMore) {
  std::string path = MakeFile("t.dat", 16);
  pm.AddCacheLimit(32);  // 4 tiles
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 4; ++p) site->SetPage(p);
  site->SetPage(0);  // used again
  site->SetPage(1);  // used again
  site->Release();
  auto cached = [&](int page) {
    const int reads = fs.reads;
    site->SetPage(page);
    const bool hit = fs.reads == reads;
    site->Release();
    return hit;
  };
  // Pages 2 and 3 were not used again: they make room for 4 and 5, while
  // 0 and 1 go to the back unmarked.
  site->SetPage(4);
  site->SetPage(5);
  site->Release();
  EXPECT_EQ(pm.CacheUsage(), 4 * 8192);
  // 6 and 7 take the places of 0 and 1, which were not used again since.
  site->SetPage(6);
  site->SetPage(7);
  site->Release();
  EXPECT_TRUE(cached(4));
  EXPECT_TRUE(cached(5));
  EXPECT_FALSE(cached(0));
}

// A flush writes what is dirty newest change first, also after tiles left
// the middle of the dirty chain (read again, written by a spill).
TEST_P(PageManTest, TheDirtyChainStaysInOrderWhenTilesLeaveItsMiddle) {
  std::string path = MakeFile("t.dat", 8);
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 8; ++p) {
    site->SetPage(p);
    site->WriteWord(0, static_cast<uint16_t>(0x4400 + p));
  }
  site->SetPage(3);
  pm.ReloadTile(site->Tile());  // page 3 leaves the middle of the chain
  EXPECT_FALSE(site->Tile()->IsDirty());
  site->SetPage(7);
  pm.ReloadTile(site->Tile());  // and page 7 its head
  site->Release();
  c->SetPageCount(6);  // pages 6 and 7 go
  fs.writtenAt.clear();
  c->Flush();
  EXPECT_EQ(fs.writtenAt, (std::vector<int64_t>{5 * 8192, 4 * 8192, 2 * 8192, 1 * 8192, 0}));
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), static_cast<size_t>(p) * 8192), p == 3 ? 0x0404 : 0x4400 + p)
        << "page " << p;
  }
}

// A large cache spills its coldest changes down to three quarters of its
// limit, newest change first; written while a write record pins them (a
// single file's flush), they are still the first to go, and the changes
// used since stay in the cache.
TEST_P(PageManTest, ASpillOfALargeCacheWritesItsColdestThirtySecondFirstToGo) {
  constexpr int kTiles = 1024;  // 8 MiB: a thirty-second is 32 tiles
  std::string path = MakeFile("t.dat", kTiles + 200);
  pm.AddCacheLimit(kTiles * 8);
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < kTiles; ++p) {
    site->SetPage(p);
    site->WriteWord(0, 0x4242);
  }
  for (int p = 0; p < 8; ++p) {  // used again: the hot ones
    site->SetPage(p);
    site->WriteWord(2, 0x7777);
  }
  site->SetPage(kTiles);  // nothing to give up
  site->Release();
  ASSERT_TRUE(pm.TakeSpillRequest());
  fs.writtenAt.clear();
  {
    ThvLock guard(pm.Lock());
    TVlnWriteRecord record(pm);
    TVlnPartialSpill spill(pm, true);
    c->Flush();
  }
  // One tile over the limit plus a thirty-second of it: 33 tiles, the
  // coldest (pages 8 to 40), written newest change first.
  ASSERT_EQ(fs.writtenAt.size(), 33u);
  for (size_t i = 0; i < fs.writtenAt.size(); ++i) {
    EXPECT_EQ(fs.writtenAt[i], static_cast<int64_t>(40 - i) * 8192) << "write " << i;
  }
  EXPECT_EQ(pm.SpilledTileCount(), 33);
  // The next tiles take the written ones' places: no dirty tile is written
  // or dropped, and the hot ones are still cached.
  const int writes = fs.writes;
  for (int p = kTiles + 1; p < kTiles + 33; ++p) site->SetPage(p);
  site->Release();
  EXPECT_EQ(fs.writes, writes);
  EXPECT_FALSE(pm.TakeSpillRequest());
  for (int p : {0, 7, 41, kTiles - 1}) {
    const int reads = fs.reads;
    site->SetPage(p);
    EXPECT_EQ(fs.reads, reads) << "page " << p;
    EXPECT_TRUE(site->Tile()->IsDirty()) << "page " << p;
  }
  site->SetPage(8);
  EXPECT_EQ(site->ReadWord(0), 0x4242);  // read back as written
  site->Release();
}

// Random use of a small cache against a model of what each page holds,
// what is changed and what is pinned: no change is ever lost (a dirty or
// pinned tile never leaves the cache, a stale one is never used), the
// cache grows past its limit only by tiles nothing could make room for,
// and a recount finds exactly the pinned, dirty and pooled tiles.
TEST_P(PageManTest, RandomUseKeepsChangesTheLimitAndTheCountsAgainstAModel) {
  constexpr int kPages = 40;
  constexpr int kLimitTiles = 8;
  std::string path = MakeFile("t.dat", kPages);
  pm.AddCacheLimit(kLimitTiles * 8);
  auto c = Open(path);
  std::vector<std::unique_ptr<TVlnStoragePageSite>> sites;
  for (int i = 0; i < 3; ++i) sites.push_back(c->NewSite());
  std::vector<uint16_t> flushed(kPages), current(kPages);
  for (int p = 0; p < kPages; ++p) flushed[p] = current[p] = static_cast<uint16_t>((p + 1) * 0x0101);
  std::set<int> dirty;
  size_t peakHeld = 0;
  // The tiles that must stay: every pinned one (a stale one too, besides
  // the fresh tile of its page another site may hold) and every dirty one.
  auto held = [&] {
    std::set<const TVlnStoragePage*> tiles;
    std::set<int> freshPinned;
    for (auto& s : sites) {
      if (!s->Tile()) continue;
      tiles.insert(s->Tile());
      if (!s->Tile()->IsStale()) freshPinned.insert(static_cast<int>(s->PageNo()));
    }
    size_t n = tiles.size();
    for (int p : dirty) n += freshPinned.count(p) ? 0 : 1;
    return n;
  };
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    TVlnStoragePageSite& s = *sites[next(3)];
    const uint32_t op = next(100);
    if (op < 50) {
      const int p = static_cast<int>(next(kPages));
      s.SetPage(p);
      ASSERT_EQ(s.ReadWord(0), current[p]) << "step " << step << " page " << p;
    } else if (op < 80) {
      if (!s.Tile()) continue;
      const int p = static_cast<int>(s.PageNo());
      current[p] = static_cast<uint16_t>(step);
      s.WriteWord(0, current[p]);
      dirty.insert(p);
    } else if (op < 92) {
      s.Release();
    } else if (op < 97) {
      c->Flush();
      flushed = current;
      dirty.clear();
    } else if (op < 99) {
      // Dropped changes: unpinned ones go, pinned ones become stale and
      // are read again from the file.
      c->ReleaseTiles();
      current = flushed;
      dirty.clear();
    } else {
      ThvLock guard(pm.Lock());
      pm.RecountUsage();
      EXPECT_EQ(pm.CacheUsage(), static_cast<int64_t>(held() + pm.PooledTileCount(8192)) * 8192)
          << "step " << step;
    }
    peakHeld = std::max(peakHeld, held());
    EXPECT_LE(pm.CacheUsage(), static_cast<int64_t>(std::max<size_t>(kLimitTiles, peakHeld + 1)) * 8192)
        << "step " << step;
    (void)pm.TakeSpillRequest();
  }
  for (auto& s : sites) s->Release();
  c->Flush();
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  for (int p = 0; p < kPages; ++p) {
    EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), static_cast<size_t>(p) * 8192), current[p]) << "page " << p;
  }
}

// Lets a number of writes through, then fails every write (-1: none fails).
class CutShortWrites : public CountingFileSystem {
 public:
  using CountingFileSystem::CountingFileSystem;
  int writesLeft = -1;
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override {
    if (writesLeft == 0) return -1;
    if (writesLeft > 0) --writesLeft;
    return CountingFileSystem::WriteAt(handle, buf, pos, count);
  }
};

// Random use of a small cache, with flushes that fail part way, partial
// spills, flushes taken back, reloads, releases and recounts, checking the
// dirty chain after every step: it holds exactly the changed pages' tiles,
// newest change first, each link answered by its back link; a tile outside
// it holds no link into it (the tiles it was linked to may have been freed
// by a trim since); and no tile a site stands on was given back to a pool.
TEST_P(PageManTest, TheDirtyChainStaysExactThroughTrimsFailedWritesAndRecounts) {
  constexpr int kPages = 40;
  constexpr int kLimitTiles = 8;
  std::string path = MakeFile("t.dat", kPages);
  CutShortWrites cut{base};
  pm.AddCacheLimit(kLimitTiles * 8);
  auto c = Open(path, 0, false, false, &cut);
  const int32_t n = c->StorageNumber();
  std::vector<std::unique_ptr<TVlnStoragePageSite>> sites;
  for (int i = 0; i < 3; ++i) sites.push_back(c->NewSite());
  std::vector<uint16_t> flushed(kPages), current(kPages);
  for (int p = 0; p < kPages; ++p) flushed[p] = current[p] = static_cast<uint16_t>((p + 1) * 0x0101);
  std::set<int64_t> dirty;
  auto audit = [&]() -> std::string {
    ThvLock guard(pm.Lock());
    const TVlnStorage* s = pm.Storage(n);
    std::set<const TVlnStoragePage*> chain;
    std::set<int64_t> chainPages;
    const TVlnStoragePage* prev = nullptr;
    for (const TVlnStoragePage* t = s->DirtyHead(); t; t = t->dirtyLink) {
      if (!chain.insert(t).second) return "a tile is in the chain twice";
      if (!t->inDirtyChain || !t->IsDirty() || t->storageNumber != n) return "a chained tile is not a change";
      if (t->dirtyPrev != prev) return "a back link is wrong";
      if (prev && prev->dirtySeq <= t->dirtySeq) return "the chain is out of order";
      chainPages.insert(t->firstPage);
      prev = t;
    }
    if (chainPages != dirty) return "the chain holds other pages than the changed ones";
    for (auto& site : sites) {
      const TVlnStoragePage* t = site->Tile();
      if (!t) continue;
      if (t->storageNumber != n || t->pinCount < 1) return "a pinned tile was given back";
      if (!chain.count(t) && (t->inDirtyChain || t->dirtyLink || t->dirtyPrev)) {
        return "a tile outside the chain links into it";
      }
    }
    return std::string();
  };
  // The pages written since `from`: the file holds them now, and unless the
  // write is taken back they are clean.
  auto written = [&](size_t from, bool takenBack) {
    for (size_t i = from; i < cut.writtenAt.size(); ++i) {
      const int64_t p = cut.writtenAt[i] / 8192;
      flushed[static_cast<size_t>(p)] = current[static_cast<size_t>(p)];
      if (!takenBack) dirty.erase(p);
    }
  };
  uint32_t seed = 4711;
  auto next = [&](uint32_t k) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % k;
  };
  for (int step = 0; step < 4000; ++step) {
    TVlnStoragePageSite& s = *sites[next(3)];
    const uint32_t op = next(100);
    const size_t writes = cut.writtenAt.size();
    if (op < 45) {
      const int p = static_cast<int>(next(kPages));
      s.SetPage(p);
      ASSERT_EQ(s.ReadWord(0), current[p]) << "step " << step << " page " << p;
    } else if (op < 75) {
      if (!s.Tile()) continue;
      const int64_t p = s.PageNo();
      current[static_cast<size_t>(p)] = static_cast<uint16_t>(step);
      s.WriteWord(0, current[static_cast<size_t>(p)]);
      dirty.insert(p);
    } else if (op < 85) {
      s.Release();
    } else if (op < 89) {
      c->Flush();
      written(writes, false);
    } else if (op < 92) {
      // Some tiles reach the file, then a write fails: the rest stay
      // changes, in the chain.
      const size_t left = next(3);
      cut.writesLeft = static_cast<int>(left);
      if (dirty.size() > left) {
        EXPECT_THROW(c->Flush(), EVlnPageManager) << "step " << step;
      } else {
        c->Flush();
      }
      cut.writesLeft = -1;
      written(writes, false);
    } else if (op < 94) {
      // A single file's commit that failed after its flush.
      ThvLock guard(pm.Lock());
      TVlnWriteRecord record(pm);
      c->Flush();
      record.TakenBack();
      written(writes, true);
    } else if (op < 96) {
      if (pm.TakeSpillRequest()) {
        ThvLock guard(pm.Lock());
        TVlnPartialSpill spill(pm, true);
        c->Flush();
      }
      written(writes, false);
    } else if (op < 97) {
      if (!s.Tile() || s.Tile()->IsStale()) continue;
      const int64_t p = s.PageNo();
      pm.ReloadTile(s.Tile());
      current[static_cast<size_t>(p)] = flushed[static_cast<size_t>(p)];
      dirty.erase(p);
    } else if (op < 98) {
      c->ReleaseTiles();
      current = flushed;
      dirty.clear();
    } else if (op < 99) {
      c->DiscardChanges();
      current = flushed;
      dirty.clear();
    } else {
      ThvLock guard(pm.Lock());
      pm.RecountUsage();
    }
    ASSERT_EQ(audit(), "") << "step " << step << " op " << op;
  }
  for (auto& s : sites) s->Release();
  c->Flush();
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  for (int p = 0; p < kPages; ++p) {
    EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), static_cast<size_t>(p) * 8192), current[p]) << "page " << p;
  }
}

TEST_P(PageManTest, CacheCountersHoldSizesBeyondThirtyTwoBits) {
  pm.AddCacheLimit(4000000);  // 4,096,000,000 bytes
  EXPECT_EQ(pm.CacheLimit(), int64_t{4096000000});
  pm.AddCacheLimit(4000000);
  EXPECT_EQ(pm.CacheLimit(), int64_t{8192000000});
  pm.SubtractCacheLimit(4000000);
  EXPECT_EQ(pm.CacheLimit(), int64_t{4096000000});
  pm.SubtractCacheLimit(9000000);
  EXPECT_EQ(pm.CacheLimit(), 0);
}

// --- client storages and sites --------------------------------------------------

TEST_P(PageManTest, ClientPagesNestOverAndUnderTheFileSystemPage) {
  struct Case {
    int32_t fsPage, clientPage;
    int64_t page, firstPage;
    int32_t offset, tileBytes;
  };
  const Case cases[] = {
      {8192, 4096, 0, 0, 0, 8192},     {8192, 4096, 1, 0, 4096, 8192},  {8192, 4096, 2, 1, 0, 8192},
      {8192, 16384, 3, 6, 0, 16384},   {8192, 16384, 0, 0, 0, 16384},   {4096, 512, 9, 1, 512, 4096},
      {4096, 16384, 1, 4, 0, 16384},   {512, 512, 5, 5, 0, 512},        {8192, 8192, 2, 2, 0, 8192},
  };
  for (const Case& c : cases) {
    CountingFileSystem sized(base, c.fsPage);
    std::string path = MakeFile("n" + std::to_string(c.fsPage) + "_" + std::to_string(c.clientPage), 8);
    auto client = Open(path, c.clientPage, false, false, &sized);
    auto site = client->NewSite();
    site->SetPage(c.page);
    SCOPED_TRACE(testing::Message() << c.fsPage << "/" << c.clientPage << " page " << c.page);
    EXPECT_EQ(site->Tile()->firstPage, c.firstPage);
    EXPECT_EQ(site->Offset(), c.offset);
    EXPECT_EQ(site->Tile()->size, c.tileBytes);
    // The page's bytes are where the page lies in the file.
    EXPECT_EQ(site->DataPointer()[0], static_cast<uint8_t>(c.page * c.clientPage / 8192 + 1));
  }
}

TEST_P(PageManTest, PagesOfOneTileShareItAndSitesPinIt) {
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path, 4096);
  auto a = c->NewSite();
  auto b = c->NewSite();
  a->SetPage(0);
  b->SetPage(1);
  EXPECT_EQ(a->Tile(), b->Tile());
  EXPECT_EQ(a->Tile()->pinCount, 2);
  b->SetPage(2);
  EXPECT_NE(a->Tile(), b->Tile());
  EXPECT_EQ(a->Tile()->pinCount, 1);
}

TEST_P(PageManTest, PageSizesThatDoNotNestAreRefused) {
  std::string path = MakeFile("t.dat", 1);
  TVlnClientStorage c(pm, 1, &fs);
  c.SetName(path);
  for (int32_t bad : {0, -4096, 3000, 12288}) EXPECT_THROW(c.SetPageSize(bad), EVlnPageManager) << bad;
  EXPECT_EQ(c.PageSize(), 0);
}

TEST_P(PageManTest, SetPageChecksTheRangeAndSetPageForWriteGrows) {
  std::string path = MakeFile("t.dat", 1);
  auto c = Open(path, 4096);
  EXPECT_EQ(c->PageCount(), 2);
  auto site = c->NewSite();
  try {
    site->SetPage(2);
    FAIL();
  } catch (const EVlnPageManager& e) {
    EXPECT_EQ(e.Message(), u"Loading page: Invalid page no");
  }
  EXPECT_THROW(site->SetPage(-1), EVlnPageManager);
  site->SetPageForWrite(2);
  EXPECT_EQ(pm.Storage(c->StorageNumber())->SizeInPages(), 2);
  EXPECT_EQ(c->PageCount(), 4);
  EXPECT_EQ(c->SizeInBytes(), 16384);
  site->SetPage(3);
}

TEST_P(PageManTest, NewTilesAndShortReadsNeverShowOtherBytes) {
  // Leave a pooled tile full of another file's bytes.
  std::string first = MakeFile("first.dat", 1);
  {
    auto c = Open(first);
    auto s = c->NewSite();
    s->SetPage(0);
    std::vector<uint8_t> secret(8192, 0xAA);
    s->WriteBytes(secret.data(), 0, 8192, 0);
  }
  ASSERT_EQ(pm.PooledTileCount(8192), 1);
  TVlnClientStorage created(pm, 1, &fs);
  created.SetName(File("created.dat"));
  created.CreateFile();
  auto s = created.NewSite();
  s->SetPageForWrite(0);
  std::vector<uint8_t> page(8192);
  s->ReadBytes(0, page.data(), 8192);
  EXPECT_EQ(page, std::vector<uint8_t>(8192, 0));
  s->WriteWord(0, 0x4242);
  created.Flush();
  std::vector<uint8_t> onDisk = ReadWholeFile(File("created.dat"));
  ASSERT_EQ(onDisk.size(), 8192u);
  EXPECT_EQ(std::count(onDisk.begin(), onDisk.end(), 0xAA), 0);

  // A file of 100 bytes: the rest of its tile reads as zeros.
  s.reset();
  created.Close();
  std::string small = File("small.dat");
  WriteWholeFile(small, std::vector<uint8_t>(100, 0x11));
  auto c = Open(small);
  auto t = c->NewSite();
  t->SetPage(0);
  t->ReadBytes(0, page.data(), 8192);
  EXPECT_EQ(std::count(page.begin(), page.end(), 0x11), 100);
  EXPECT_EQ(std::count(page.begin(), page.end(), 0), 8192 - 100);
}

TEST_P(PageManTest, SetPageCountZeroLeavesOneFileSystemPage) {
  std::string path = MakeFile("t.dat", 3);
  auto c = Open(path, 4096);
  c->SetPageCount(0);
  EXPECT_EQ(pm.Storage(c->StorageNumber())->SizeInPages(), 1);
  EXPECT_EQ(c->PageCount(), 2);
  c->Flush();
  EXPECT_EQ(ReadWholeFile(path).size(), 8192u);
  c->SetPageCount(5);  // (5 * 4096 - 1) div 8192 + 1 = 3
  EXPECT_EQ(pm.Storage(c->StorageNumber())->SizeInPages(), 3);
}

TEST_P(PageManTest, CuttingAStorageRetiresTilesPastTheEnd) {
  std::string path = MakeFile("t.dat", 4);
  auto c = Open(path);
  auto onThree = c->NewSite();
  auto onOne = c->NewSite();
  auto writer = c->NewSite();
  onThree->SetPage(3);
  onOne->SetPage(1);
  writer->SetPage(2);
  writer->WriteWord(0, 9);  // dirty, then left: it goes, it lies past the end
  writer->Release();
  TVlnStoragePage* tileOfThree = onThree->Tile();
  c->SetPageCount(2);
  EXPECT_TRUE(tileOfThree->IsStale());
  EXPECT_FALSE(onOne->Tile()->IsStale());
  EXPECT_EQ(pm.PooledTileCount(8192), 1);
  EXPECT_THROW(onThree->ReadWord(0), EVlnPageManager);
  EXPECT_EQ(onOne->ReadWord(0), 0x0202);
  c->Flush();
  EXPECT_EQ(ReadWholeFile(path).size(), 2u * 8192);
}

TEST_P(PageManTest, ReleasedTilesAreReadAgainAndStaleTilesNeverReused) {
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path);
  auto a = c->NewSite();
  auto b = c->NewSite();
  a->SetPage(0);
  EXPECT_EQ(a->ReadWord(0), 0x0101);
  // Another writer changes the file behind the cache.
  {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    bytes[0] = 0x55;
    WriteWholeFile(path, bytes);
  }
  b->SetPage(0);
  EXPECT_EQ(b->ReadWord(0), 0x0101) << "served from the cache";
  b->Release();
  TVlnStoragePage* old = a->Tile();
  c->ReleaseTiles();
  EXPECT_TRUE(old->IsStale());
  b->SetPage(0);
  EXPECT_NE(b->Tile(), old);
  EXPECT_EQ(b->ReadWord(0), 0x0155);
  EXPECT_EQ(a->ReadWord(0), 0x0155);
  EXPECT_EQ(a->Tile(), b->Tile());
  EXPECT_EQ(pm.PooledTileCount(8192), 1) << "the stale tile goes back once its last site left";
}

TEST_P(PageManTest, DiscardDropsUnflushedChanges) {
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path);
  auto pinned = c->NewSite();
  auto loose = c->NewSite();
  pinned->SetPage(0);
  pinned->WriteWord(0, 0xAAAA);
  loose->SetPage(1);
  loose->WriteWord(0, 0xBBBB);
  loose->Release();
  c->DiscardChanges();
  EXPECT_EQ(pinned->ReadWord(0), 0x0101);
  loose->SetPage(1);
  EXPECT_EQ(loose->ReadWord(0), 0x0202);
  int writes = fs.writes;
  c->Flush();
  EXPECT_EQ(fs.writes, writes);
  EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(MakeFile("copy.dat", 2)));
}

TEST_P(PageManTest, FlushWritesDirtyTilesOnceAndMarksThemWithTheSession) {
  std::string path = MakeFile("t.dat", 3);
  TVlnClientStorage c(pm, 7, &fs);
  c.SetName(path);
  c.OpenFile(false, false);
  auto s = c.NewSite();
  s->SetPage(2);
  s->WriteInteger(100, 0x01020304);
  EXPECT_EQ(s->Tile()->State(), 7);
  s->SetPage(0);
  s->WriteBytes("abc", 0, 3, 8189);
  int writes = fs.writes;
  c.Flush();
  EXPECT_EQ(fs.writes, writes + 2);
  EXPECT_EQ(s->Tile()->State(), TVlnStoragePage::kClean);
  c.Flush();
  EXPECT_EQ(fs.writes, writes + 2);
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes[2 * 8192 + 100], 0x04);
  EXPECT_EQ(bytes[2 * 8192 + 103], 0x01);
  EXPECT_EQ(std::string(bytes.begin() + 8189, bytes.begin() + 8192), "abc");
}

// Tiles a flush writes while a write record is open stay pinned until it
// ends.  Kept, they stay clean; taken back (a commit that failed undid the
// writes), each one still in its storage is a change again, of the session
// that made it, and the next flush writes it anew; one released meanwhile
// stays dropped.
TEST_P(PageManTest, TilesWrittenUnderARecordThatIsTakenBackAreChangesAgain) {
  std::string path = MakeFile("t.dat", 3);
  TVlnClientStorage c(pm, 7, &fs);
  c.SetName(path);
  c.OpenFile(false, false);
  auto s = c.NewSite();
  auto change = [&](int64_t page, uint16_t value) {
    s->SetPage(page);
    s->WriteWord(0, value);
    s->Release();
  };
  auto stateOf = [&](int64_t page) {
    s->SetPage(page);
    const int32_t state = s->Tile()->State();
    s->Release();
    return state;
  };
  auto flushUnderRecord = [&](bool takenBack, const std::function<void()>& between) {
    ThvLock guard(pm.Lock());
    TVlnWriteRecord record(pm);
    c.Flush();
    if (between) between();
    if (takenBack) record.TakenBack();
  };

  change(0, 0x1111);
  change(2, 0x3333);
  flushUnderRecord(true, nullptr);
  EXPECT_EQ(stateOf(0), 7);
  EXPECT_EQ(stateOf(2), 7);
  EXPECT_EQ(stateOf(1), TVlnStoragePage::kClean);
  int writes = fs.writes;
  c.Flush();
  EXPECT_EQ(fs.writes, writes + 2);

  change(1, 0x2222);
  flushUnderRecord(false, nullptr);
  EXPECT_EQ(stateOf(1), TVlnStoragePage::kClean);
  writes = fs.writes;
  c.Flush();
  EXPECT_EQ(fs.writes, writes);

  change(1, 0x4444);
  flushUnderRecord(true, [&] { c.ReleaseTiles(); });
  EXPECT_EQ(stateOf(1), TVlnStoragePage::kClean);
  writes = fs.writes;
  c.Flush();
  EXPECT_EQ(fs.writes, writes);
  for (int64_t page = 0; page < 3; ++page) {
    s->SetPage(page);
    EXPECT_EQ(s->Tile()->pinCount, 1) << "the record's pin on page " << page << " is given back";
    s->Release();
  }
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[8192], 0x44);
  EXPECT_EQ(bytes[2 * 8192], 0x33);
}

// A storage closed while a write record holds tiles it wrote: the tiles
// leave the record with the storage.  Kept in it, the record would end on
// a tile that went to its pool and was freed by a trim since, or was taken
// again for the same page of a file made in the storage's place: that tile
// would be unpinned under the site standing on it.
TEST_P(PageManTest, AStorageClosedUnderAWriteRecordLeavesItsTilesOutOfTheRecord) {
  std::string path = MakeFile("t.dat", 2);
  for (const bool trimmed : {true, false}) {
    SCOPED_TRACE(trimmed ? "pooled tiles trimmed" : "a file made in its place");
    auto c = Open(path);
    const int32_t number = c->StorageNumber();
    auto s = c->NewSite();
    s->SetPage(0);
    s->WriteWord(0, 0x1111);
    s->Release();
    std::unique_ptr<TVlnClientStorage> made;
    std::unique_ptr<TVlnStoragePageSite> standing;
    {
      ThvLock guard(pm.Lock());
      TVlnWriteRecord record(pm);
      c->Flush();
      s.reset();
      c->Close();
      if (trimmed) {
        pm.TrimCache();
      } else {
        made = std::make_unique<TVlnClientStorage>(pm, 1, &fs);
        made->SetName(File("v.dat"));
        made->SetPageSize(8192);
        made->CreateFile();
        ASSERT_EQ(made->StorageNumber(), number);
        standing = made->NewSite();
        standing->SetPageForWrite(0);
        standing->WriteWord(0, 0x2222);
      }
      record.TakenBack();
    }
    if (trimmed) continue;
    EXPECT_EQ(standing->Tile()->pinCount, 1) << "the site keeps its pin";
    EXPECT_EQ(standing->ReadWord(0), 0x2222);
    standing.reset();
    made->Close();
  }
}

// --- writes of the changed pieces of a tile --------------------------------------

// The writes of the next flush, as (file offset, bytes), in file order (a
// flush takes its tiles in no promised order).
std::vector<std::pair<int64_t, int32_t>> WritesSince(const CountingFileSystem& fs, size_t from) {
  std::vector<std::pair<int64_t, int32_t>> out;
  for (size_t i = from; i < fs.writtenAt.size(); ++i) out.emplace_back(fs.writtenAt[i], fs.writtenCounts[i]);
  std::sort(out.begin(), out.end());
  return out;
}

// Operating-system files take the changed 4,096-byte halves of a tile alone
// (neighbours in one write); a compound file keeps 8,192-byte pages of its
// own and is given whole tiles.  Either way the file ends up holding every
// change and nothing else moves, and a flush with nothing changed writes
// nothing.
TEST_P(PageManTest, AFlushWritesOnlyTheChangedHalvesOfATile) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> changes;  // (tile offset, bytes)
    std::vector<std::pair<int32_t, int32_t>> halves;   // writes expected, (tile offset, bytes)
  };
  const Case cases[] = {
      {"first half", {{10, 4}, {4000, 96}}, {{0, 4096}}},
      {"second half", {{4096, 2}, {8190, 2}}, {{4096, 4096}}},
      {"both halves", {{0, 1}, {8191, 1}}, {{0, 8192}}},
      {"across the middle", {{4094, 2}, {4096, 2}}, {{0, 8192}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = MakeFile("halves.dat", 3);
    std::vector<uint8_t> expected = ReadWholeFile(path);
    {
      auto c = Open(path, 4096);
      auto s = c->NewSite();
      for (const auto& [at, count] : k.changes) {
        // Client pages of 4,096 bytes: tile 1 holds pages 2 and 3.
        s->SetPage(2 + at / 4096);
        std::vector<uint8_t> bytes(static_cast<size_t>(count), 0xA5);
        s->WriteBytes(bytes.data(), 0, count, at % 4096);
        std::fill_n(expected.begin() + 8192 + at, count, 0xA5);
      }
      const size_t from = fs.writtenAt.size();
      c->Flush();
      std::vector<std::pair<int64_t, int32_t>> want;
      for (const auto& [at, count] : k.halves) want.emplace_back(8192 + at, count);
      EXPECT_EQ(WritesSince(fs, from), want);
      const size_t again = fs.writtenAt.size();
      c->Flush();
      EXPECT_EQ(fs.writtenAt.size(), again);
    }
    EXPECT_EQ(ReadWholeFile(path), expected);
    base.DeleteFile(path);
  }
}

// A tile written by halves, changed and written again, holds the right bytes
// in the cache and in the file: read back after its tiles were released,
// each half shows its own changes and the untouched bytes around them.
TEST_P(PageManTest, ATileWrittenByHalvesReadsBackWhole) {
  const std::string path = MakeFile("t.dat", 2);
  std::vector<uint8_t> expected = ReadWholeFile(path);
  auto c = Open(path, 4096);
  auto s = c->NewSite();
  auto change = [&](int64_t page, int32_t offset, uint8_t value) {
    s->SetPage(page);
    s->WriteBytes(&value, 0, 1, offset);
    expected[static_cast<size_t>(page * 4096 + offset)] = value;
  };
  change(1, 17, 0x71);
  c->Flush();
  change(0, 5, 0x50);
  c->Flush();
  change(1, 4095, 0x7F);
  change(2, 0, 0x80);
  c->Flush();
  c->ReleaseTiles();
  for (int64_t page = 0; page < 4; ++page) {
    std::vector<uint8_t> bytes(4096);
    s->SetPage(page);
    s->ReadBytes(0, bytes.data(), 4096);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin() + page * 4096)) << "page " << page;
  }
  EXPECT_EQ(ReadWholeFile(path), expected);
}

// A tile past the file's end is written whole though only one half of it
// changed: the file never gets a hole, and its length stays whole tiles.
// So is a tile the file holds only part of.
TEST_P(PageManTest, ATileAppendedToTheFileIsWrittenWhole) {
  const std::string path = MakeFile("t.dat", 1, 100);
  auto c = Open(path, 4096);
  auto s = c->NewSite();
  s->SetPageForWrite(6);  // tile 3, second half
  s->WriteInteger(8, 0x0A0B0C0D);
  s->SetPage(2);  // tile 1, of which the file holds 100 bytes
  s->WriteInteger(0, 0x01020304);
  const size_t from = fs.writtenAt.size();
  c->Flush();
  if (!IsCompound()) {
    EXPECT_EQ(WritesSince(fs, from), (std::vector<std::pair<int64_t, int32_t>>{{8192, 8192}, {3 * 8192, 8192}}));
  }
  c.reset();
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 4u * 8192);
  EXPECT_EQ(ThvMemory::ReadInteger(bytes.data(), 8192), 0x01020304);
  EXPECT_EQ(bytes[8192 + 100], 0x00);
  EXPECT_EQ(bytes[8192 + 4], 0x02) << "the file's own bytes of that tile stay";
  EXPECT_EQ(ThvMemory::ReadInteger(bytes.data(), 6 * 4096 + 8), 0x0A0B0C0D);
  EXPECT_TRUE(std::all_of(bytes.begin() + 2 * 8192, bytes.begin() + 6 * 4096 + 8, [](uint8_t b) { return b == 0; }));
}

// A half that could not be written is an error of the flush, and stays a
// change: the next flush writes it (with whatever changed since).
TEST_P(PageManTest, AFailedWriteOfAHalfFailsTheFlushAndIsWrittenByTheNext) {
  const std::string path = MakeFile("t.dat", 2);
  auto c = Open(path, 4096);
  auto s = c->NewSite();
  s->SetPage(1);
  s->WriteWord(0, 0x1111);
  fs.failWrites = true;
  EXPECT_THROW(c->Flush(), EVlnPageManager);
  fs.failWrites = false;
  EXPECT_EQ(s->Tile()->State(), 1);
  EXPECT_EQ(ReadWholeFile(path)[4096], 0x01) << "nothing reached the file";
  s->SetPage(3);
  s->WriteWord(0, 0x3333);
  const size_t from = fs.writtenAt.size();
  c->Flush();
  if (!IsCompound()) {
    EXPECT_EQ(WritesSince(fs, from), (std::vector<std::pair<int64_t, int32_t>>{{4096, 4096}, {8192 + 4096, 4096}}));
  }
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes[4096], 0x11);
  EXPECT_EQ(bytes[8192 + 4096], 0x33);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[8192], 0x02);
}

// Halves written under a write record that is taken back were undone in the
// file: the next flush writes them again, together with halves changed
// since, even when the tile was dirty again before the record ended.
TEST_P(PageManTest, HalvesOfATakenBackWriteAreWrittenAgain) {
  const std::string path = MakeFile("t.dat", 1);
  TVlnClientStorage c(pm, 7, &fs);
  c.SetName(path);
  c.SetPageSize(4096);
  c.OpenFile(false, false);
  auto s = c.NewSite();
  s->SetPage(0);
  s->WriteWord(0, 0x1111);
  {
    ThvLock guard(pm.Lock());
    TVlnWriteRecord record(pm);
    c.Flush();
    s->SetPage(1);
    s->WriteWord(0, 0x2222);
    record.TakenBack();
  }
  const size_t from = fs.writtenAt.size();
  c.Flush();
  EXPECT_EQ(WritesSince(fs, from), (std::vector<std::pair<int64_t, int32_t>>{{0, 8192}}));
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[4096], 0x22);
}

// A write-ahead source may bar the changes of one session to a storage: a
// flush of that storage writes nothing while it holds such a change, and
// other storages are written as ever.
TEST_P(PageManTest, AStorageHoldingABarredSessionsChangeIsNotWrittenAtAll) {
  struct BarringSource : TVlnWriteAheadSource {
    bool WriteAhead(uint64_t) override { return true; }
    int32_t BarredSession(int32_t n) const override { return n == storage ? session : 0; }
    int32_t storage = 0;
    int32_t session = 7;
  } source;
  const std::string shared = MakeFile("t.dat", 2);
  const std::string other = MakeFile("o.dat", 1);
  const std::vector<uint8_t> sharedBefore = ReadWholeFile(shared);
  TVlnClientStorage barred(pm, 7, &fs), free(pm, 8, &fs), elsewhere(pm, 8, &fs);
  barred.SetName(shared);
  free.SetName(shared);
  elsewhere.SetName(other);
  for (TVlnClientStorage* c : {&barred, &free, &elsewhere}) c->OpenFile(false, false);
  auto write = [](TVlnClientStorage& c, int64_t page, uint16_t value) {
    auto site = c.NewSite();
    site->SetPage(page);
    site->WriteWord(0, value);
  };
  write(barred, 0, 0x7777);
  write(free, 1, 0x8888);
  write(elsewhere, 0, 0x9999);

  source.storage = free.StorageNumber();
  ASSERT_EQ(source.storage, barred.StorageNumber());
  pm.AddWriteAheadSource(&source);
  const int writes = fs.writes;
  EXPECT_THROW(free.Flush(), EVlnPageManager);
  EXPECT_EQ(fs.writes, writes);
  EXPECT_EQ(ReadWholeFile(shared), sharedBefore);
  elsewhere.Flush();
  EXPECT_EQ(ReadWholeFile(other)[0], 0x99);
  source.session = 9;
  free.Flush();
  EXPECT_EQ(ReadWholeFile(shared)[0], 0x77);
  EXPECT_EQ(ReadWholeFile(shared)[8192], 0x88);
  pm.RemoveWriteAheadSource(&source);
}

// A flush tells the write-ahead sources the change clock's reading at the
// newest change it is about to write or cut, so that a journal synced since
// that change needs no sync: a partial spill of tiles changed before the
// reading says so, a whole flush names the newest change of all, and a cut
// of the file counts as a change.
TEST_P(PageManTest, AFlushNamesTheNewestChangeItWritesToItsWriteAheadSources) {
  struct RecordingSource : TVlnWriteAheadSource {
    bool WriteAhead(uint64_t newestChange) override {
      told.push_back(newestChange);
      return true;
    }
    std::vector<uint64_t> told;
  } source;
  std::string path = MakeFile("t.dat", 12);
  pm.AddCacheLimit(80);  // 10 tiles
  auto c = Open(path);
  auto site = c->NewSite();
  for (int p = 0; p < 10; ++p) {
    site->SetPage(p);
    site->WriteWord(0, static_cast<uint16_t>(0x4200 + p));
  }
  const uint64_t synced = TVlnChangeClock::Advance();  // as a journal's sync takes it
  for (int p : {0, 1}) {  // changed after it, and hot
    site->SetPage(p);
    site->WriteWord(2, 0x7777);
  }
  site->SetPage(10);  // no clean tile to give up: a spill is asked for
  site->Release();
  ASSERT_TRUE(pm.TakeSpillRequest());
  pm.AddWriteAheadSource(&source);
  {
    TVlnPartialSpill spill(pm, true);
    c->Flush();  // the two coldest, pages 2 and 3, changed before the sync
  }
  ASSERT_EQ(pm.SpilledTileCount(), 2);
  ASSERT_EQ(source.told.size(), 1u);
  EXPECT_GT(source.told[0], 0u);
  EXPECT_LE(source.told[0], synced);

  c->Flush();  // the rest, pages 0 and 1 among them
  ASSERT_EQ(source.told.size(), 2u);
  EXPECT_GT(source.told[1], synced);

  const uint64_t syncedAgain = TVlnChangeClock::Advance();
  c->Flush();  // nothing changed since
  ASSERT_EQ(source.told.size(), 3u);
  EXPECT_LE(source.told[2], syncedAgain);
  c->SetPageCount(8);  // a cut: the file loses pages 8 to 11 at the flush
  c->Flush();
  ASSERT_EQ(source.told.size(), 4u);
  EXPECT_GT(source.told[3], syncedAgain);
  EXPECT_EQ(ReadWholeFile(path).size(), 8u * 8192);
  pm.RemoveWriteAheadSource(&source);
}

TEST_P(PageManTest, ReloadTileReadsTheFileAgainAndCleansTheTile) {
  std::string path = MakeFile("t.dat", 1);
  auto c = Open(path);
  auto site = c->NewSite();
  site->SetPage(0);
  site->WriteWord(0, 0x9999);
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  bytes[0] = 0x33;
  WriteWholeFile(path, bytes);
  pm.ReloadTile(site->Tile());
  EXPECT_EQ(site->ReadWord(0), 0x0133);
  EXPECT_EQ(site->Tile()->State(), TVlnStoragePage::kClean);
  int writes = fs.writes;
  c->Flush();
  EXPECT_EQ(fs.writes, writes);
  fs.failReads = true;
  try {
    pm.ReloadTile(site->Tile());
    FAIL();
  } catch (const EVlnPageManager& e) {
    EXPECT_EQ(e.Message(), u"Reloading tile: Cannot read tile from storage");
  }
}

TEST_P(PageManTest, CreateFromTakesTheSetUpButNotTheFile) {
  TVlnClientStorage c(pm, 4, &fs);
  c.SetName(MakeFile("t.dat", 1));
  c.SetPageSize(4096);
  auto copy = TVlnClientStorage::CreateFrom(c);
  EXPECT_EQ(&copy->PageManager(), &pm);
  EXPECT_EQ(copy->FileSystem(), &fs);
  EXPECT_EQ(copy->SessionNumber(), 4);
  EXPECT_EQ(copy->Name(), "");
  EXPECT_EQ(copy->PageSize(), 0);
  EXPECT_FALSE(copy->IsOpen());
}

TEST_P(PageManTest, ClientsOfOneStorageSeeEachOthersChanges) {
  std::string path = MakeFile("t.dat", 2);
  auto c1 = Open(path);
  auto c2 = Open(path);
  auto s1 = c1->NewSite();
  auto s2 = c2->NewSite();
  s1->SetPage(1);
  s1->WriteWord(4, 0x1234);
  s2->SetPage(1);
  EXPECT_EQ(s2->ReadWord(4), 0x1234);
  c2->Flush();
  EXPECT_EQ(ReadWholeFile(path)[8196], 0x34);
}

TEST_P(PageManTest, ChangingThePageSizeReleasesTilesOfAnotherShape) {
  std::string path = MakeFile("t.dat", 4);
  auto c = Open(path);
  auto s = c->NewSite();
  s->SetPage(1);
  TVlnStoragePage* old = s->Tile();
  c->SetPageSize(4096);  // still one file-system page per tile
  EXPECT_FALSE(old->IsStale());
  c->SetPageSize(16384);
  EXPECT_TRUE(old->IsStale());
  EXPECT_EQ(c->PageCount(), 2);
  s->SetPage(1);
  EXPECT_EQ(s->Tile()->size, 16384);
  EXPECT_EQ(s->ReadWord(0), 0x0303);
  EXPECT_EQ(s->ReadWord(8192), 0x0404);
}

TEST_P(PageManTest, CopyPageToCopiesAWholePage) {
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path, 4096);
  auto s = c->NewSite();
  s->SetPage(1);
  s->WriteWord(4094, 0x7777);
  s->CopyPageTo(6);
  EXPECT_EQ(s->PageNo(), 6);
  EXPECT_EQ(c->PageCount(), 8);
  EXPECT_EQ(s->ReadWord(0), 0x0101);
  EXPECT_EQ(s->ReadWord(4094), 0x7777);
  // The own site works as well as any other.
  TVlnStoragePageSite* own = c->OwnSite();
  own->SetPage(6);
  own->CopyPageTo(0);
  EXPECT_EQ(own->ReadWord(4094), 0x7777);
  c->Flush();
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes[4094], 0x77);
  EXPECT_EQ(bytes[6 * 4096 + 4095], 0x77);
}

TEST_P(PageManTest, AccessOutsideThePageOrWithoutAStorageFails) {
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path, 4096);
  auto s = c->NewSite();
  s->SetPage(0);
  EXPECT_THROW(s->ReadWord(4095), EVlnPageManager);
  EXPECT_THROW(s->ReadInteger(-1), EVlnPageManager);
  uint8_t buf[8];
  EXPECT_THROW(s->ReadBytes(4090, buf, 8), EVlnPageManager);
  EXPECT_THROW(s->MoveBytes(4000, 0, 200), EVlnPageManager);
  auto loose = c->NewSite();
  EXPECT_THROW(loose->ReadWord(0), EVlnPageManager) << "a site on no page";
  loose->SetPage(1);
  c.reset();  // the client goes first
  EXPECT_THROW(loose->ReadWord(0), EVlnPageManager);
  EXPECT_THROW(s->SetPage(0), EVlnPageManager);
}

// Clients on several threads change pages of one storage at the same time
// (each page written by one thread, as the owners' locks arrange it); between
// rounds one of them flushes.  No change may fall out of the dirty chain.
TEST_P(PageManTest, ThreadsSharingAStorageLoseNoChanges) {
  constexpr int kThreads = 4, kPagesEach = 16, kRounds = 50;
  std::string path = MakeFile("t.dat", kThreads * kPagesEach);
  auto keeper = Open(path);
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TVlnClientStorage c(pm, t + 1, &fs);
      c.SetName(path);
      c.OpenFile(false, false);
      auto site = c.NewSite();
      for (int round = 1; round <= kRounds; ++round) {
        for (int p = 0; p < kPagesEach; ++p) {
          site->SetPage(t * kPagesEach + p);
          site->WriteInteger(4 * round, round);
        }
        sync.arrive_and_wait();
        if (t == 0) c.Flush();
        sync.arrive_and_wait();
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  for (int p = 0; p < kThreads * kPagesEach; ++p) {
    for (int round = 1; round <= kRounds; ++round) {
      ASSERT_EQ(ThvMemory::ReadInteger(bytes.data(), static_cast<size_t>(p) * 8192 + 4 * round), round)
          << "page " << p << " round " << round;
    }
  }
}

// --- several processes ---------------------------------------------------------

// Runs fn in a child process with its own page manager; the child's exit
// code tells whether fn returned true.
template <typename Fn>
bool InChild(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = fn();
    } catch (...) {
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_P(PageManTest, AnotherProcessesFlushedPagesShowAfterReleaseTiles) {
  // A child forked while the parent has a compound file open would share the
  // parent's open file; the compound file's own tests fork before opening.
  if (IsCompound()) GTEST_SKIP() << "operating-system files only";
  std::string path = MakeFile("t.dat", 2);
  auto c = Open(path);
  auto s = c->NewSite();
  s->SetPage(1);
  ASSERT_EQ(s->ReadWord(0), 0x0202);

  ASSERT_TRUE(InChild([&] {
    ThvOSFileSystem childFs;
    TVlnPageManager childPm;
    TVlnClientStorage cc(childPm, 2, &childFs);
    cc.SetName(path);
    cc.OpenFile(false, false);
    auto cs = cc.NewSite();
    cs->SetPage(1);
    cs->WriteWord(0, 0x4711);
    cc.Flush();
    return true;
  }));
  EXPECT_EQ(s->ReadWord(0), 0x0202) << "the cached tile stands until released";
  c->ReleaseTiles();
  EXPECT_EQ(s->ReadWord(0), 0x4711);

  // And the other way round: what this process flushes, a child reads.
  s->WriteWord(2, 0x0815);
  c->Flush();
  EXPECT_TRUE(InChild([&] {
    ThvOSFileSystem childFs;
    TVlnPageManager childPm;
    TVlnClientStorage cc(childPm, 2, &childFs);
    cc.SetName(path);
    cc.OpenFile(true, false);
    auto cs = cc.NewSite();
    cs->SetPage(1);
    return cs->ReadWord(2) == 0x0815 && cs->ReadWord(0) == 0x4711;
  }));
}

}  // namespace
