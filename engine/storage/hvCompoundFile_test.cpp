// The stored format of the compound file, byte for byte at the documented
// offsets, and the page-chain algorithms seen in the bytes they leave.
#include "engine/storage/hvCompoundFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "foundation/testsupport/TempDir.h"

namespace {

constexpr int64_t kPage = 8192;

int64_t FileLength(const std::string& path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }

// Offset of page p's chain entry in the file, for entries in the first
// table page only.
int64_t EntryAt(int32_t page) { return 1024 + 4 * static_cast<int64_t>(page); }

class CompoundFormatTest : public ::testing::Test {
 protected:
  CompoundFormatTest() { CreateCompoundFile(path); }

  std::string Bytes(int64_t offset, int64_t count) { return FileBytes(path, offset, count); }

  TempDir dir;
  std::string path = dir.File("db.vlnd");
};

TEST_F(CompoundFormatTest, NewFileIsLaidOutByteForByte) {
  std::string expected = BytesFromHex(
      "81 75 E4 39"    // magic
      "01 00 00 00"    // version
      "00 20 00 00"    // page size 8192
      "02 00 00 00"    // page count
      "6D 00 00 00"    // root size 109
      "00 00 00 80"    // free-list head: empty
      "00 00 00 00");  // change counter
  expected += std::string(996, '\0');             // reserved, lock bytes, reserved
  expected += BytesFromHex("FF FF FF FF FF FF FF FF");       // chain entries of pages 0 and 1
  expected += std::string(8192 - 1032, '\0');     // the rest of page 0 is not written
  expected += std::string(80, '\0');              // free root entry: empty name
  expected += BytesFromHex("00");                           // flags
  expected += BytesFromHex("00 00 00 00 00 00 00 00");      // size
  expected += std::string(16, '\0');              // times
  expected += BytesFromHex("FF FF FF FF");                  // first page: none
  ASSERT_EQ(FileLength(path), 8301);
  std::string actual = Bytes(0, 8301);
  EXPECT_EQ(actual.substr(0, 1032), expected.substr(0, 1032));
  EXPECT_EQ(actual.substr(8192), expected.substr(8192)) << HexOfBytes(actual.substr(8192));
  EXPECT_EQ(actual.substr(1032, 8192 - 1032), expected.substr(1032, 8192 - 1032));
  EXPECT_TRUE(ThvCompoundFileIntf::IsCompoundFile(path));
}

TEST(CompoundEntry, EncodesAndDecodesTheDocumentedLayout) {
  ThvCompoundEntry e;
  e.name = "Kunden.dat";
  e.flags = kDirFlagDirectory;
  e.size = 0x0102030405060708;
  e.created = 1.5;   // 3FF8000000000000
  e.modified = -2;   // C000000000000000
  e.firstPage = 0x11223344;
  uint8_t bytes[kDirEntrySize];
  hvEncodeCompoundEntry(e, bytes);
  std::string expected = std::string("Kunden.dat") + std::string(70, '\0') +
                         BytesFromHex("01"
                             "08 07 06 05 04 03 02 01"
                             "00 00 00 00 00 00 F8 3F"
                             "00 00 00 00 00 00 00 C0"
                             "44 33 22 11");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), kDirEntrySize), expected);
  ThvCompoundEntry back = hvDecodeCompoundEntry(bytes);
  EXPECT_EQ(back.name, e.name);
  EXPECT_EQ(back.flags, e.flags);
  EXPECT_EQ(back.size, e.size);
  EXPECT_EQ(back.created, e.created);
  EXPECT_EQ(back.modified, e.modified);
  EXPECT_EQ(back.firstPage, e.firstPage);

  // A name of 100 characters is stored as its first 79 and a zero byte; a
  // stored name without its zero byte is read as its first 79 characters.
  e.name = std::string(100, 'x');
  hvEncodeCompoundEntry(e, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 80), std::string(79, 'x') + std::string(1, '\0'));
  std::fill(bytes, bytes + 80, 'y');
  EXPECT_EQ(hvDecodeCompoundEntry(bytes).name, std::string(79, 'y'));
}

TEST(CompoundTimes, DateTimesBecomePackedDosTimes) {
  struct Case {
    double dateTime;
    int32_t dos;
  } cases[] = {
      // 2024-03-15 13:45:30: days 45366, fraction (13*3600+45*60+30)/86400.
      {45366 + (13 * 3600 + 45 * 60 + 30) / 86400.0, static_cast<int32_t>((44u << 25) | (3u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 15u)},
      {29221.0, static_cast<int32_t>((0u << 25) | (1u << 21) | (1u << 16))},  // 1980-01-01
      {29220.5, 0},                                                          // before 1980
      {1e300, 0},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hvCompoundTimeToDosDateTime(c.dateTime), c.dos) << c.dateTime;
  double now = hvCompoundNow();
  EXPECT_GT(now, 45000);  // after 2023
  EXPECT_LT(now, 80000);
}

// Writing 20000 bytes from position 0 takes three pages, allocated when they
// are committed; the entry holds the size and the first page.
TEST_F(CompoundFormatTest, AFileOfThreePagesInTheBytes) {
  {
    auto view = OpenCompoundView(path);
    ThvLock hold(view->SharedFile()->CriticalSection());  // no idle commit in between
    WritePatternFile(*view, "\\a.dat", 20000, 1);
  }
  EXPECT_EQ(FileLength(path), 5 * kPage);
  EXPECT_EQ(Bytes(12, 16), BytesFromHex("05 00 00 00  6D 00 00 00  00 00 00 80  01 00 00 00"));
  EXPECT_EQ(Bytes(EntryAt(0), 20), BytesFromHex("FF FF FF FF  FF FF FF FF  03 00 00 00  04 00 00 00  FF FF FF FF"));
  EXPECT_EQ(Bytes(kPage, 6), std::string("a.dat") + std::string(1, '\0'));
  EXPECT_EQ(Bytes(kPage + 80, 9), BytesFromHex("00  20 4E 00 00 00 00 00 00"));
  EXPECT_EQ(Bytes(kPage + 105, 4), BytesFromHex("02 00 00 00"));
  // The data pages in chain order.
  EXPECT_EQ(Bytes(2 * kPage, 3), BytesFromHex("01 02 03"));
  EXPECT_EQ(static_cast<uint8_t>(Bytes(3 * kPage, 1)[0]), 8192 % 251 + 1);
  EXPECT_EQ(static_cast<uint8_t>(Bytes(4 * kPage + 19999 - 16384, 1)[0]), 19999 % 251 + 1);
  auto view = OpenCompoundView(path);
  EXPECT_TRUE(HasPattern(*view, "a.dat", 20000, 1));
}

TEST_F(CompoundFormatTest, FreePagesAreReusedAndFreePagesAtTheEndCutTheFile) {
  auto view = OpenCompoundView(path);
  {
    ThvLock hold(view->SharedFile()->CriticalSection());
    WritePatternFile(*view, "a.dat", 3 * kPage, 1);  // pages 2, 3, 4
    WritePatternFile(*view, "b.dat", 100, 2);        // page 5
    ASSERT_TRUE(view->DeleteFile("a.dat"));
    WritePatternFile(*view, "c.dat", 10, 3);  // takes the head of the free list
  }
  view->Close();
  EXPECT_EQ(Bytes(12, 4), BytesFromHex("06 00 00 00"));  // no page appended for c.dat
  EXPECT_EQ(Bytes(20, 4), BytesFromHex("03 00 00 00"));  // free list: 3, 4
  EXPECT_EQ(Bytes(EntryAt(2), 16), BytesFromHex("FF FF FF FF  04 00 00 00  00 00 00 80  FF FF FF FF"));
  // c.dat took the entry a.dat left free.
  EXPECT_EQ(Bytes(kPage, 6), std::string("c.dat") + std::string(1, '\0'));
  EXPECT_EQ(Bytes(kPage + 105, 4), BytesFromHex("02 00 00 00"));
  EXPECT_EQ(Bytes(kPage + 109, 6), std::string("b.dat") + std::string(1, '\0'));

  // Deleting b.dat frees page 5, the last; then 4 and 3 are last and free.
  view = OpenCompoundView(path);
  ASSERT_TRUE(view->DeleteFile("b.dat"));
  view->Close();
  EXPECT_EQ(FileLength(path), 3 * kPage);
  EXPECT_EQ(Bytes(12, 4), BytesFromHex("03 00 00 00"));
  EXPECT_EQ(Bytes(20, 4), BytesFromHex("00 00 00 80"));
  // A deleted entry: empty name, flags 0, size 0, first page 0x80000000.
  EXPECT_EQ(Bytes(kPage + 109, 1), std::string(1, '\0'));
  EXPECT_EQ(Bytes(kPage + 109 + 80, 9), std::string(9, '\0'));
  EXPECT_EQ(Bytes(kPage + 109 + 105, 4), BytesFromHex("00 00 00 80"));
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "c.dat").size(), 10u);
  EXPECT_TRUE(HasPattern(*view, "c.dat", 10, 3));
}

TEST_F(CompoundFormatTest, ShrinkingToZeroFreesTheChainAndShortensTheFile) {
  auto view = OpenCompoundView(path);
  WritePatternFile(*view, "a.dat", 20000, 1);
  int32_t h = view->OpenFile("a.dat", fmOpenReadWrite | fmShareDenyNone);
  view->SetFileSize(h, 0);
  view->CloseFile(h);
  view->Close();
  EXPECT_EQ(FileLength(path), 2 * kPage);
  EXPECT_EQ(Bytes(12, 4), BytesFromHex("02 00 00 00"));
  EXPECT_EQ(Bytes(20, 4), BytesFromHex("00 00 00 80"));
  EXPECT_EQ(Bytes(kPage + 81, 8), std::string(8, '\0'));
  EXPECT_EQ(Bytes(kPage + 105, 4), BytesFromHex("FF FF FF FF"));
}

TEST_F(CompoundFormatTest, AFileGrowsShrinksAndKeepsItsBytes) {
  auto view = OpenCompoundView(path);
  int32_t h = view->CreateFile("g.dat");
  ASSERT_GE(h, 32);
  std::string text(30000, 'a');
  ASSERT_EQ(view->WriteAt(h, text.data(), 0, 30000), 30000);
  // A write beyond the size writes nothing; a read beyond it reads nothing.
  EXPECT_EQ(view->WriteAt(h, "x", 30001, 1), 0);
  char c;
  EXPECT_EQ(view->ReadAt(h, &c, 30000, 1), 0);
  EXPECT_EQ(view->ReadAt(h, &c, 40000, 1), 0);
  EXPECT_TRUE(view->IsPastEnd(h, 30000));
  EXPECT_FALSE(view->IsPastEnd(h, 29999));
  // Grown by a size first: the pages are made, and a write at the old end
  // still lands at its place (not behind the pages made for the size).
  view->SetFileSize(h, 50000);
  EXPECT_EQ(view->GetFileSize(h), 50000);
  ASSERT_EQ(view->WriteAt(h, "tail", 49996, 4), 4);
  view->SetFileSize(h, 8000);
  EXPECT_EQ(view->GetFileSize(h), 8000);
  ASSERT_EQ(view->WriteAt(h, "bbbb", 8000, 4), 4);
  view->CloseFile(h);
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "g.dat"), std::string(8000, 'a') + "bbbb");
}

// The page manager caches what the engine reads, so a plain inner file keeps
// no copy of a page once it is read or written, and the pages waiting for the
// commit stay within their bound however many one lock's writes touch.
TEST_F(CompoundFormatTest, PlainFilesKeepNoCleanPagesAndBoundTheirWaitingPages) {
  auto view = OpenCompoundView(path);
  ThvCompoundFileImpl* file = view->SharedFile();
  const int64_t bound = file->PendingBound();
  ASSERT_GE(bound, 64);
  int64_t pages = 3 * bound;
  if (pages % 7 == 0) ++pages;  // so that steps of 7 visit every page
  WritePatternFile(*view, "p.dat", pages * kPage, 1);
  std::string page(kPage, '\0');
  {
    ThvLock hold(file->CriticalSection());  // no idle commit meanwhile
    int32_t h = view->OpenFile("p.dat", fmOpenReadWrite);
    ASSERT_GE(h, 32);
    for (int64_t i = 0; i < pages; ++i) {
      const int64_t at = (i * 7) % pages;  // out of order: lookups by index, not by walking
      ASSERT_EQ(view->ReadAt(h, page.data(), at * kPage, kPage), kPage);
      EXPECT_EQ(file->PlainCachedPages(), file->PlainPendingPages());
      std::fill(page.begin(), page.end(), static_cast<char>('A' + at % 26));
      ASSERT_EQ(view->WriteAt(h, page.data(), at * kPage, kPage), kPage);
      ASSERT_EQ(view->WriteAt(h, "x", at * kPage + 100, 1), 1);  // a part of a page
      ASSERT_LE(file->PlainPendingPages(), bound);
    }
    view->CloseFile(h);
  }
  EXPECT_EQ(file->PlainPendingPages(), 0);
  EXPECT_EQ(file->PlainCachedPages(), 0);
  view->Close();
  view = OpenCompoundView(path);
  const std::string all = InnerFile(*view, "p.dat");
  ASSERT_EQ(all.size(), static_cast<size_t>(pages * kPage));
  for (int64_t i = 0; i < pages; ++i) {
    std::string expected(kPage, static_cast<char>('A' + i % 26));
    expected[100] = 'x';
    ASSERT_EQ(all.substr(static_cast<size_t>(i * kPage), kPage), expected) << "page " << i;
  }
}

// A whole page that needs no original in the journal (a new one) goes
// straight to its place in the file, nothing of it kept in memory; one that
// held data when the write lock was taken waits, so that its original is
// journaled with the others.  Taken back, the file is as it was.
TEST_F(CompoundFormatTest, WholeNewPagesGoStraightToTheFileAndOldOnesWait) {
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "old.dat", std::string(kPage, 'o'));  // page 2
  ThvCompoundFileImpl* file = view->SharedFile();
  {
    ThvLock hold(file->CriticalSection());  // no idle commit meanwhile
    int32_t h = view->OpenFile("old.dat", fmOpenReadWrite);
    const std::string pages(3 * kPage, 'n');
    ASSERT_EQ(view->WriteAt(h, pages.data(), 0, 3 * kPage), 3 * kPage);
    EXPECT_EQ(file->PlainPendingPages(), 1);
    EXPECT_EQ(file->PlainCachedPages(), 1);
    EXPECT_EQ(Bytes(2 * kPage, kPage), std::string(kPage, 'o'));
    EXPECT_EQ(Bytes(3 * kPage, 2 * kPage), std::string(2 * kPage, 'n'));
    EXPECT_EQ(Bytes(kPage + 81, 8), LE64(kPage));  // the entry waits for the commit
    EXPECT_EQ(view->GetFileSize(h), 3 * kPage);
    std::string back(3 * kPage, '\0');
    ASSERT_EQ(view->ReadAt(h, back.data(), 0, 3 * kPage), 3 * kPage);
    EXPECT_EQ(back, pages);
    file->TakeBackUncommitted();
    EXPECT_EQ(view->GetFileSize(h), kPage);
    view->CloseFile(h);
  }
  EXPECT_EQ(InnerFile(*view, "old.dat"), std::string(kPage, 'o'));
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "old.dat"), std::string(kPage, 'o'));
  // Written again and committed this time.
  int32_t h = view->OpenFile("old.dat", fmOpenReadWrite);
  const std::string pages(3 * kPage, 'm');
  ASSERT_EQ(view->WriteAt(h, pages.data(), 0, 3 * kPage), 3 * kPage);
  view->CloseFile(h);
  EXPECT_EQ(Bytes(kPage + 81, 8), LE64(3 * kPage));
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "old.dat"), pages);
}

// Pages of a file's unjournaled tail are written straight to the file even
// when they held data: no original of them goes into the journal.
TEST_F(CompoundFormatTest, WholePagesOfAnUnjournaledTailGoStraightToTheFile) {
  auto view = OpenCompoundView(path);
  ThvCompoundFileImpl* file = view->SharedFile();
  int32_t h = view->CreateFile("t.dat");
  view->SetTailUnjournaled(h, true);
  const std::string first(2 * kPage, 'a');
  ASSERT_EQ(view->WriteAt(h, first.data(), 0, 2 * kPage), 2 * kPage);
  ASSERT_TRUE(view->SyncFile(h));
  {
    ThvLock hold(file->CriticalSection());
    const std::string second(2 * kPage, 'b');
    ASSERT_EQ(view->WriteAt(h, second.data(), 0, 2 * kPage), 2 * kPage);
    EXPECT_EQ(file->PlainPendingPages(), 0);
    EXPECT_EQ(Bytes(2 * kPage, 2 * kPage), second);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
  view->CloseFile(h);
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "t.dat"), std::string(2 * kPage, 'b'));
}

// The last handle of a file closed while the client is still inside a write
// bracket: the size its straight-written pages gave it reaches its entry
// before the file object goes.
TEST_F(CompoundFormatTest, AFileClosedInsideAWriteBracketKeepsTheSizeOfItsStraightWrittenPages) {
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "lock.dat", "x");
  int32_t locker = view->OpenFile("lock.dat", fmOpenReadWrite);
  ASSERT_EQ(view->LockRange(locker, true, 0, 1), 1);
  int32_t h = view->CreateFile("g.dat");
  const std::string pages(2 * kPage, 'g');
  ASSERT_EQ(view->WriteAt(h, pages.data(), 0, 2 * kPage), 2 * kPage);
  view->CloseFile(h);
  view->UnlockRange(locker, true, 0, 1);
  view->CloseFile(locker);
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "g.dat"), pages);
}

// An unflushed new page of a file whose size is then set must keep its place
// in the chain.
TEST_F(CompoundFormatTest, ANewPageKeepsItsPlaceWhenTheSizeIsSetBeforeItIsWritten) {
  auto view = OpenCompoundView(path);
  {
    ThvLock hold(view->SharedFile()->CriticalSection());
    int32_t h = view->CreateFile("n.dat");
    std::string first(kPage, '1');
    ASSERT_EQ(view->WriteAt(h, first.data(), 0, kPage), kPage);
    ASSERT_EQ(view->WriteAt(h, "22", kPage, 2), 2);  // a new page, not yet committed
    view->SetFileSize(h, 3 * kPage);
    view->CloseFile(h);
  }
  view->Close();
  view = OpenCompoundView(path);
  std::string all = InnerFile(*view, "n.dat");
  ASSERT_EQ(all.size(), static_cast<size_t>(3 * kPage));
  EXPECT_EQ(all.substr(kPage - 1, 3), "122");
}

// Records cut off by a smaller size are forgotten by their index: pages made
// again at those indexes read what the file holds there, never the bytes cut
// off, and a new record at such an index holds only its own.
TEST_F(CompoundFormatTest, PagesCutOffAndMadeAgainHoldNoneOfTheBytesCutOff) {
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "c.dat", std::string(4 * kPage, 'o'));
  std::string again(2, '\0');
  std::string fresh(3, '\0');
  {
    ThvLock hold(view->SharedFile()->CriticalSection());  // everything waits in one write session
    int32_t h = view->OpenFile("c.dat", fmOpenReadWrite);
    ASSERT_GE(h, 32);
    // Pages that held data wait as records for their originals.
    ASSERT_EQ(view->WriteAt(h, "hh", 0, 2), 2);
    ASSERT_EQ(view->WriteAt(h, "zz", 2 * kPage, 2), 2);
    ASSERT_EQ(view->WriteAt(h, "yy", 3 * kPage + 10, 2), 2);
    view->SetFileSize(h, kPage + 5);
    view->SetFileSize(h, 3 * kPage);
    ASSERT_EQ(view->ReadAt(h, again.data(), 2 * kPage, 2), 2);
    ASSERT_EQ(view->WriteAt(h, "new", 3 * kPage, 3), 3);
    ASSERT_EQ(view->ReadAt(h, fresh.data(), 3 * kPage, 3), 3);
    view->CloseFile(h);
  }
  EXPECT_NE(again, "zz");
  EXPECT_EQ(fresh, "new");
  view->Close();
  view = OpenCompoundView(path);
  const std::string all = InnerFile(*view, "c.dat");
  ASSERT_EQ(all.size(), static_cast<size_t>(3 * kPage + 3));
  EXPECT_EQ(all.substr(0, 2), "hh");
  EXPECT_EQ(all.substr(2, kPage + 3), std::string(kPage + 3, 'o'));
  EXPECT_EQ(all.substr(2 * kPage, 2), again);
  EXPECT_EQ(all.substr(3 * kPage), "new");
}

// Two files grown a page at a time, their chains interleaved, then cut and
// grown again in steps: every page keeps what was written to it, each chain
// in the bytes is exactly as long as its file, and no page is lost: the
// chains and the free list together hold every page after the first two.
TEST_F(CompoundFormatTest, FilesGrownAndCutInStepsKeepExactChains) {
  struct Step {
    int file;     // 0 = a.dat, 1 = b.dat
    int64_t size; // pages; a negative count cuts to that many pages and 100 bytes
  };
  std::vector<Step> steps;
  for (int64_t i = 1; i <= 10; ++i) steps.push_back({0, i}), steps.push_back({1, i});
  steps.push_back({0, -4});
  steps.push_back({1, -2});
  for (int64_t i = 5; i <= 12; ++i) steps.push_back({0, i});
  for (int64_t i = 3; i <= 6; ++i) steps.push_back({1, i});
  const char* names[2] = {"a.dat", "b.dat"};
  auto mark = [](int file, int64_t page) { return std::string(1, static_cast<char>('a' + file)) + std::to_string(page) + "|"; };
  {
    auto view = OpenCompoundView(path);
    int32_t h[2] = {view->CreateFile(names[0]), view->CreateFile(names[1])};
    ASSERT_GE(h[0], 32);
    ASSERT_GE(h[1], 32);
    for (const Step& step : steps) {
      const int32_t f = h[step.file];
      if (step.size < 0) {
        view->SetFileSize(f, -step.size * kPage + 100);
        continue;
      }
      view->SetFileSize(f, step.size * kPage);
      const std::string m = mark(step.file, step.size - 1);
      ASSERT_EQ(view->WriteAt(f, m.data(), (step.size - 1) * kPage, static_cast<int32_t>(m.size())),
                static_cast<int32_t>(m.size()));
    }
    view->CloseFile(h[0]);
    view->CloseFile(h[1]);
  }
  const int64_t pages[2] = {12, 6};
  auto view = OpenCompoundView(path);
  for (int file = 0; file < 2; ++file) {
    const std::string all = InnerFile(*view, names[file]);
    ASSERT_EQ(all.size(), static_cast<size_t>(pages[file] * kPage)) << names[file];
    for (int64_t p = 0; p < pages[file]; ++p) {
      const std::string m = mark(file, p);
      EXPECT_EQ(all.substr(static_cast<size_t>(p * kPage), m.size()), m) << names[file] << " page " << p;
    }
  }
  view->Close();
  auto le32 = [&](int64_t at) {
    const std::string b = Bytes(at, 4);
    return static_cast<int32_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8 |
                                static_cast<uint8_t>(b[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24);
  };
  const int32_t count = le32(12);
  std::set<int32_t> seen;
  auto walk = [&](int32_t page) {
    int64_t length = 0;
    for (; page >= 0 && length <= count; page = le32(EntryAt(page)), ++length) {
      EXPECT_TRUE(page >= 2 && page < count) << page;
      EXPECT_TRUE(seen.insert(page).second) << "page " << page << " in two chains";
    }
    return length;
  };
  // Root entries 0 and 1: their first pages at byte 105 of each.
  EXPECT_EQ(walk(le32(kPage + 105)), pages[0]);
  EXPECT_EQ(walk(le32(kPage + kDirEntrySize + 105)), pages[1]);
  walk(le32(20));  // the free list
  EXPECT_EQ(static_cast<int32_t>(seen.size()), count - 2);
}

// Page 0 holds the entries of pages 0 to 1791; setting a size that needs more
// pages first adds a page (numbered by the page count) to the table's chain.
TEST_F(CompoundFormatTest, TheChainTableGrowsPastItsFirstPage) {
  const int64_t size = 1800 * kPage;
  {
    auto view = OpenCompoundView(path);
    int32_t h = view->CreateFile("big.dat");
    view->SetFileSize(h, size);
    ASSERT_EQ(view->WriteAt(h, "last", size - 4, 4), 4);
    ASSERT_EQ(view->WriteAt(h, "first", 0, 5), 5);
    view->CloseFile(h);
  }
  EXPECT_EQ(FileLength(path), 1803 * kPage);
  EXPECT_EQ(Bytes(12, 4), BytesFromHex("0B 07 00 00"));                                // 1803 pages
  EXPECT_EQ(Bytes(EntryAt(0), 16), BytesFromHex("02 00 00 00  FF FF FF FF  FF FF FF FF  04 00 00 00"));
  EXPECT_EQ(Bytes(EntryAt(1791), 4), BytesFromHex("00 07 00 00"));                    // 1791 -> 1792
  EXPECT_EQ(Bytes(2 * kPage + 0, 4), BytesFromHex("01 07 00 00"));                    // 1792 -> 1793, in table page 2
  EXPECT_EQ(Bytes(2 * kPage + 1024 + 4 * 1802 - kPage, 4), BytesFromHex("FF FF FF FF"));  // 1802 ends the chain
  EXPECT_EQ(Bytes(kPage + 81, 8), LE64(size));
  EXPECT_EQ(Bytes(kPage + 105, 4), BytesFromHex("03 00 00 00"));
  EXPECT_EQ(Bytes(1802 * kPage + kPage - 4, 4), "last");
  auto view = OpenCompoundView(path);
  std::string all = InnerFile(*view, "big.dat");
  EXPECT_EQ(all.substr(0, 5), "first");
  EXPECT_EQ(all.substr(all.size() - 4), "last");
}

// The same growth reached page by page through writes.
TEST_F(CompoundFormatTest, WritingPastTheFirstTablePageKeepsEveryChainEntry) {
  const int64_t size = 1795 * kPage + 100;
  {
    auto view = OpenCompoundView(path);
    WritePatternFile(*view, "w.dat", size, 7);
  }
  // With 1791 pages the next one would leave no spare entry in page 0: the
  // table took page 1791, and the data chain goes on behind it.
  EXPECT_EQ(Bytes(EntryAt(0), 4), BytesFromHex("FF 06 00 00"));
  EXPECT_EQ(Bytes(EntryAt(1791), 4), BytesFromHex("FF FF FF FF"));
  EXPECT_EQ(Bytes(EntryAt(1790), 4), BytesFromHex("00 07 00 00"));
  EXPECT_EQ(Bytes(12, 4), BytesFromHex("07 07 00 00"));  // 1799 pages
  auto view = OpenCompoundView(path);
  EXPECT_TRUE(HasPattern(*view, "w.dat", size, 7));
}

TEST_F(CompoundFormatTest, TheRootDirectoryGrowsPastItsFirstPage) {
  auto view = OpenCompoundView(path);
  {
    ThvLock hold(view->SharedFile()->CriticalSection());
    for (int i = 0; i < 80; ++i) PutInnerFile(*view, "f" + std::to_string(i), std::to_string(i));
  }
  view->Close();
  EXPECT_EQ(Bytes(16, 4), BytesFromHex("10 22 00 00"));  // 80 * 109 = 8720 bytes
  // The root's chain has a second page, the last of its chain.
  std::string second = Bytes(EntryAt(1), 4);
  int32_t page = static_cast<uint8_t>(second[0]) | static_cast<uint8_t>(second[1]) << 8;
  EXPECT_GE(page, 2);
  EXPECT_EQ(Bytes(EntryAt(page), 4), BytesFromHex("FF FF FF FF"));
  view = OpenCompoundView(path);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(InnerFile(*view, "F" + std::to_string(i)), std::to_string(i));
}

// --- directories ------------------------------------------------------------

class CompoundDirectoryTest : public CompoundFormatTest {
 protected:
  CompoundDirectoryTest() {
    view = OpenCompoundView(path);
    hold = std::make_unique<ThvLock>(view->SharedFile()->CriticalSection());
    ThvCompoundFileImpl* f = view->SharedFile();
    EXPECT_TRUE(f->BeginWrite(view->ClientIndex()));
    root = f->Root();
  }
  ~CompoundDirectoryTest() override {
    view->SharedFile()->EndWrite(view->ClientIndex());
    hold.reset();
  }

  std::unique_ptr<ThvCompoundFileIntf> view;
  std::unique_ptr<ThvLock> hold;
  ThvVirtualDirectory* root = nullptr;
};

TEST_F(CompoundDirectoryTest, FindMatchesNamesPatternsAndFreeEntries) {
  EXPECT_EQ(root->Find("", 0), 0);  // the new file's free entry
  EXPECT_EQ(root->Find("*", 0), -1);
  EXPECT_TRUE(root->IsEmpty());
  EXPECT_EQ(root->AddEntry("Alpha.dat", 0, -1), 0);
  EXPECT_EQ(root->AddEntry("beta.idx", 0, -1), 1);
  EXPECT_EQ(root->AddEntry("Gamma.DAT", kDirFlagDirectory, -1), 2);
  root->DeleteEntry("BETA.IDX");
  struct Case {
    const char* pattern;
    int32_t start;
    int32_t found;
  } cases[] = {
      {"alpha.DAT", 0, 0}, {"*", 0, 0},   {"*", 1, 2},      {"*.*", 1, 2}, {"*.dat", 1, 2},
      {"*.idx", 0, -1},    {"", 0, 1},    {"beta.idx", 0, -1}, {"*", 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(root->Find(c.pattern, c.start), c.found) << c.pattern << " from " << c.start;
  EXPECT_EQ(root->FindName("*"), -1);  // a name, not a pattern
  EXPECT_EQ(root->FindName("GAMMA.dat"), 2);
  EXPECT_EQ(root->AddEntry("delta", 0, -1), 1);  // into the free entry
  EXPECT_FALSE(root->IsEmpty());
  EXPECT_THROW(root->DeleteEntry("nothing"), EInOutError);
}

TEST_F(CompoundDirectoryTest, UpdateEntryWritesOnlyChanges) {
  int32_t i = root->AddEntry("u", 0, -1);
  ThvCompoundEntry before = root->ReadEntry(i);
  root->UpdateEntry(i, -1, 0);
  EXPECT_EQ(root->ReadEntry(i).modified, before.modified);
  root->UpdateEntry(i, 7, 100);
  ThvCompoundEntry after = root->ReadEntry(i);
  EXPECT_EQ(after.firstPage, 7);
  EXPECT_EQ(after.size, 100);
  EXPECT_GE(after.modified, before.modified);
  EXPECT_EQ(after.created, before.created);
  root->RenameEntry(i, std::string(100, 'r'));
  EXPECT_EQ(root->ReadEntry(i).name, std::string(79, 'r'));
  EXPECT_EQ(root->FindName(std::string(100, 'R')), i);  // looked up as stored
  root->UpdateEntry(i, -1, 0);
}

}  // namespace
