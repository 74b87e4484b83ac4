#include "engine/storage/VlnRedoLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/FileSystemUnderTest.h"
#include "engine/storage/testsupport/StorageTestSupport.h"
#include "engine/storage/testsupport/JournalFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/SweepStride.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

const uint8_t kImageA[4] = {1, 2, 3, 4};
const uint8_t kImageB[4] = {9, 8, 7, 6};

TVlnBlobDataList Blobs(std::initializer_list<TVlnBlobData> entries) { return TVlnBlobDataList(entries); }

// A journal lives in its data file's file system: a directory's, or inside
// the compound file of a single-file database.  Its bytes are read and
// written past the code under test.
class JournalFixture : public ::testing::Test, public FileSystemUnderTest {
 protected:
  explicit JournalFixture(TestFileSystemKind kind) : FileSystemUnderTest(kind) {}

  std::unique_ptr<TVlnRedoLog> Log(int32_t recordSize = 4) {
    return std::make_unique<TVlnRedoLog>(&fs, recordSize, false, "t");
  }
  std::string Bytes() {
    const std::vector<uint8_t> bytes = ReadWholeFile(File("t.tra"));
    return std::string(bytes.begin(), bytes.end());
  }
  void SetBytes(const std::string& bytes) { WriteWholeFile(File("t.tra"), {bytes.begin(), bytes.end()}); }

  ThvFileSystem& fs = Base();
};

// Runs over the operating system's files and over a compound file's inner
// files.
class RedoLogTest : public JournalFixture, public ::testing::WithParamInterface<TestFileSystemKind> {
 protected:
  RedoLogTest() : JournalFixture(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(FileSystems, RedoLogTest, AllTestFileSystems(),
                         [](const auto& info) { return TestFileSystemName(info.param); });

// How a session holds its journal against recovery by others: operating-
// system files only.  The exclusive open is what keeps a live journal from
// being rolled back, and a compound file's view does not look at open modes;
// a forked child must not share its parent's open compound file either.
class HeldJournalTest : public JournalFixture {
 protected:
  HeldJournalTest() : JournalFixture(TestFileSystemKind::OS) {}
};

TEST_P(RedoLogTest, EntriesAreWrittenByteForByte) {
  auto log = Log();
  ASSERT_EQ(log->Reset(), 0);
  EXPECT_EQ(HexOfBytes(Bytes()), "b0 c0 d0 e0 00 00 00 00");
  log->LogAppend(7);
  // Index 1 empty, index 2 "ab", index 0 not journalled.
  log->LogModify(3, kImageA, Blobs({{1, "", u""}, {2, "ab", u""}, {0, "zz", u""}}));
  log->LogDelete(0x0102, kImageB, Blobs({{3, "", u"\u00e4\u00df"}}));
  EXPECT_EQ(HexOfBytes(Bytes()), HexOfBytes(BytesFromHex("b0 c0 d0 e0 00 00 00 00"
                                    "00 07 00 00 00 05 00 00 00"               // append 7
                                    "01 03 00 00 00 01 02 03 04 09 00 00 00"   // modify 3
                                    "03 01 00 00 00 05 00 00 00"               // blob 1, empty
                                    "03 02 00 00 00 61 62 07 00 00 00"         // blob 2, "ab"
                                    "02 02 01 00 00 09 08 07 06 09 00 00 00"   // delete 0x102
                                    "04 03 00 00 00 e4 00 df 00 09 00 00 00")));  // wide blob 3
  EXPECT_EQ(log->Position(), static_cast<int64_t>(Bytes().size()));
  EXPECT_EQ(log->FileName(), "t.tra");
  EXPECT_EQ(TVlnRedoLog(&fs, 4, true, "r").FileName(), "r.rtr");
}

TEST_P(RedoLogTest, ARollbackReadsEntriesBackwardsWithTheirBlobData) {
  {
    auto writer = Log();
    ASSERT_EQ(writer->Reset(), 0);
    writer->LogAppend(7);
    writer->LogModify(3, kImageA, Blobs({{1, "", u""}, {2, "ab", u""}}));
    writer->LogDelete(5, kImageB, Blobs({{2, "", u"\u00e4\u00df"}}));
  }  // its session ends without committing: the journal stays

  auto log = Log();
  ASSERT_EQ(log->OpenForRollback(), 0);
  ASSERT_TRUE(log->ReadPrevious());
  EXPECT_EQ(log->Kind(), TVlnRedoLog::rkDelete);
  EXPECT_EQ(log->Number(), 5);
  EXPECT_EQ(log->Image(), std::vector<uint8_t>(kImageB, kImageB + 4));
  ASSERT_EQ(log->BlobData().size(), 2u);
  EXPECT_EQ(log->BlobData()[0].kind, 0);  // a gap the list was grown over
  EXPECT_EQ(log->BlobData()[1].kind, 2);
  EXPECT_EQ(log->BlobData()[1].wideText, u"\u00e4\u00df");  // half the body's length

  ASSERT_TRUE(log->ReadPrevious());
  EXPECT_EQ(log->Kind(), TVlnRedoLog::rkModify);
  EXPECT_EQ(log->Number(), 3);
  EXPECT_EQ(log->Image(), std::vector<uint8_t>(kImageA, kImageA + 4));
  ASSERT_EQ(log->BlobData().size(), 2u);
  EXPECT_EQ(log->BlobData()[0].kind, 1);
  EXPECT_EQ(log->BlobData()[0].text, "");
  EXPECT_EQ(log->BlobData()[1].kind, 2);
  EXPECT_EQ(log->BlobData()[1].text, "ab");
  EXPECT_TRUE(log->BlobData()[1].wideText.empty());

  ASSERT_TRUE(log->ReadPrevious());
  EXPECT_EQ(log->Kind(), TVlnRedoLog::rkAppend);
  EXPECT_EQ(log->Number(), 7);
  EXPECT_TRUE(log->BlobData().empty());
  EXPECT_FALSE(log->ReadPrevious());
  EXPECT_EQ(log->Position(), TVlnRedoLog::kStartSize);
}

TEST_P(RedoLogTest, AnEmptyJournalHasNothingToUndo) {
  auto log = Log();
  ASSERT_EQ(log->Reset(), 0);
  EXPECT_FALSE(log->ReadPrevious());  // its own session reads from where it wrote
  log.reset();
  auto other = Log();
  ASSERT_EQ(other->OpenForRollback(), 0);
  EXPECT_FALSE(other->ReadPrevious());
}

TEST_P(RedoLogTest, MissingAndForeignFilesAreNotRolledBack) {
  auto log = Log();
  EXPECT_LT(log->OpenForRollback(), 0);  // none there
  for (const std::string& bytes : {std::string(), std::string("\xb0\xc0\xd0"), BytesFromHex("b0 c0 d0 e1 00 00 00 00"),
                                   BytesFromHex("b0 c0 d0 e0 00 00")}) {
    SetBytes(bytes);
    EXPECT_EQ(log->OpenForRollback(), -1) << HexOfBytes(bytes);
    EXPECT_EQ(Bytes(), bytes);
  }
}

TEST_F(HeldJournalTest, AJournalIsHeldExclusivelyByItsSession) {
  auto live = Log();
  ASSERT_EQ(live->Reset(), 0);
  live->LogAppend(1);
  auto other = Log();
  EXPECT_LT(other->OpenForRollback(), 0);
  EXPECT_EQ(hvRunInChild([&] {
              ThvOSFileSystem childFs;
              childFs.SetRootDir(dir.Path().string());
              TVlnRedoLog rollback(&childFs, 4, false, "t");
              return rollback.OpenForRollback() < 0 ? 0 : 1;
            }),
            0);
  EXPECT_FALSE(fs.DeleteFile("t.tra"));
}

TEST_F(HeldJournalTest, AFailedWriteRaisesAndKeepsTheJournalHeld) {
  CountingFileSystem failing(fs);
  TVlnRedoLog log(&failing, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  log.LogAppend(1);
  failing.failWrites = true;
  try {
    log.LogAppend(2);
    FAIL() << "written";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleWriteError);
  }
  EXPECT_EQ(log.Position(), 17);  // where the failed entry would have gone
  auto other = Log();
  EXPECT_LT(other->OpenForRollback(), 0);
  failing.failWrites = false;
  log.LogAppend(3);
  ASSERT_TRUE(log.ReadPrevious());
  EXPECT_EQ(log.Number(), 3);
  ASSERT_TRUE(log.ReadPrevious());
  EXPECT_EQ(log.Number(), 1);
}

TEST_F(HeldJournalTest, NothingIsWrittenOnceTheFileSystemBelowUndidChanges) {
  CountingFileSystem below(fs);
  TVlnRedoLog log(&below, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  log.LogModify(1, kImageA, {});
  const std::string before = Bytes();
  EXPECT_FALSE(log.UndoneUnderneath());
  // The storage below played its journal back: the end this log knows may
  // lie past the file's, and an entry there would leave a hole that cuts
  // the chain back to the start.
  below.undoneChanges = 1;
  EXPECT_TRUE(log.UndoneUnderneath());
  try {
    log.LogModify(2, kImageB, {});
    FAIL() << "an entry was written past the undone changes";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleWriteError);
  }
  EXPECT_EQ(Bytes(), before);
}

TEST_F(HeldJournalTest, SyncPutsTheJournalsOwnFileOnDiskAndReportsFailure) {
  CountingFileSystem counting(fs);
  TVlnRedoLog log(&counting, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  log.LogAppend(1);
  EXPECT_TRUE(log.Sync());
  EXPECT_EQ(counting.syncs, 1);
  counting.failSyncs = true;
  EXPECT_FALSE(log.Sync());
}

TEST_F(HeldJournalTest, ACommittedJournalIsEmptiedBeforeItIsLetGo) {
  // A delete that fails (someone opened the file in the moment between)
  // must leave nothing that a recovery would undo.
  class NoDelete : public ThvOSFileSystem {
   public:
    bool DeleteFile(const std::string&) override { return false; }
  } noDelete;
  noDelete.SetRootDir(dir.Path().string());
  TVlnRedoLog log(&noDelete, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  log.LogModify(2, kImageA, {});
  log.CloseAndDelete();
  EXPECT_EQ(HexOfBytes(Bytes()), "b0 c0 d0 e0 00 00 00 00");
  auto recovery = Log();
  ASSERT_EQ(recovery->OpenForRollback(), 0);
  EXPECT_FALSE(recovery->ReadPrevious());
  // While the recovery holds it, no transaction can start a journal over it.
  auto committed = Log();
  EXPECT_LT(committed->Reset(), 0);
  recovery.reset();
  ASSERT_EQ(committed->Reset(), 0);
  committed->LogAppend(1);
  committed->CloseAndDelete();
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.tra")));
}

TEST_F(HeldJournalTest, ALiveJournalIsNeverRecoveredAndADeadSessionsJournalIs) {
  std::string root = dir.Path().string();
  ThvChildProcess session([root](ThvChildProcess& self) {
    ThvOSFileSystem childFs;
    childFs.SetRootDir(root);
    TVlnRedoLog log(&childFs, 4, false, "t");
    if (log.Reset() != 0) return 1;
    log.LogAppend(11);
    log.LogModify(4, kImageA, Blobs({{1, "old memo", u""}}));
    self.Send('w');
    self.Receive();  // holds the journal until it is killed
    return 0;
  });
  ASSERT_EQ(session.Receive(), 'w');
  auto recovery = Log();
  EXPECT_LT(recovery->OpenForRollback(), 0);
  EXPECT_LT(recovery->OpenForRollback(), 0);
  session.Kill();
  ASSERT_EQ(recovery->OpenForRollback(), 0);
  ASSERT_TRUE(recovery->ReadPrevious());
  EXPECT_EQ(recovery->Kind(), TVlnRedoLog::rkModify);
  EXPECT_EQ(recovery->Number(), 4);
  ASSERT_EQ(recovery->BlobData().size(), 1u);
  EXPECT_EQ(recovery->BlobData()[0].text, "old memo");
  ASSERT_TRUE(recovery->ReadPrevious());
  EXPECT_EQ(recovery->Kind(), TVlnRedoLog::rkAppend);
  EXPECT_EQ(recovery->Number(), 11);
  EXPECT_FALSE(recovery->ReadPrevious());
  recovery->CloseAndDelete();
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.tra")));
}

TEST(RedoLogDamage, DamagedJournalsRaiseReadErrorsAndUndoNothingMore) {
  const std::string start = BytesFromHex("b0 c0 d0 e0 00 00 00 00");
  const std::string append = BytesFromHex("00 07 00 00 00 05 00 00 00");
  struct Case {
    const char* name;
    std::string entries;  // after the start; the last one is read first
    int goodEntries;      // read before the damage is met
  };
  const Case cases[] = {
      {"a whole last entry with a wrong length", append + BytesFromHex("00 07 00 00 00 07 00 00 00"), 0},
      {"back length beyond the start", BytesFromHex("00 07 00 00 00 ff 00 00 00"), 0},
      {"negative back length", append + BytesFromHex("00 07 00 00 00 fb ff ff ff"), 0},
      {"back length below the head", BytesFromHex("00 07 00 00 04 00 00 00"), 0},
      {"unknown kind", BytesFromHex("09 07 00 00 00 05 00 00 00"), 0},
      {"append with a body", BytesFromHex("00 07 00 00 00 aa 06 00 00 00"), 0},
      {"record number 0", BytesFromHex("00 00 00 00 00 05 00 00 00"), 0},
      {"image of the wrong size", BytesFromHex("01 03 00 00 00 01 02 03 08 00 00 00"), 0},
      {"blob index 0", append + BytesFromHex("03 00 00 00 00 05 00 00 00"), 0},
      {"blob index beyond any column", append + BytesFromHex("03 e9 03 00 00 05 00 00 00"), 0},
      {"wide blob of odd length", append + BytesFromHex("04 01 00 00 00 61 06 00 00 00"), 0},
      {"damage below a good entry", BytesFromHex("00 07 00 00 00 06 00 00 00") + append, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThvMemoryFileSystem fs;
    std::string name = std::string("\\damaged_") + std::to_string(&c - cases) + ".tra";
    int32_t h = fs.CreateFile(name);
    ASSERT_GT(h, 0);
    std::string bytes = start + c.entries;
    ASSERT_EQ(fs.WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    fs.CloseFile(h);
    TVlnRedoLog log(&fs, 4, false, name.substr(0, name.size() - 4));
    ASSERT_EQ(log.OpenForRollback(), 0);
    for (int i = 0; i < c.goodEntries; ++i) ASSERT_TRUE(log.ReadPrevious());
    try {
      log.ReadPrevious();
      ADD_FAILURE() << "read";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), vleReadError);
    }
    fs.DeleteFile(name);
  }
}

// A process killed while writing an entry leaves its beginning at the end
// of the journal (a write can stop at any page boundary).  That change had
// not begun: reading starts before it, wherever it was cut.
TEST(RedoLogDamage, AnEntryCutShortAtTheEndIsLeftOut) {
  ThvMemoryFileSystem fs;
  const TVlnBlobDataList blobs = Blobs({{2, "old memo", u""}, {3, "", u"wide"}});
  auto journal = [&](bool withLast) {
    {
      TVlnRedoLog log(&fs, 4, false, "\\whole");
      EXPECT_EQ(log.Reset(), 0);
      log.LogAppend(11);
      log.LogModify(4, kImageA, blobs);
      if (withLast) log.LogDelete(2, kImageB, blobs);
    }
    const int32_t h = fs.OpenFile("\\whole.tra", fmOpenRead | fmShareDenyNone);
    std::string bytes(static_cast<size_t>(fs.GetFileSize(h)), '\0');
    fs.ReadAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    fs.CloseFile(h);
    return bytes;
  };
  const std::string good = journal(false);
  const std::string longer = journal(true);
  // Cut in the delete's head, its image, its back length, and in each of
  // its blob entries.
  for (size_t cut = good.size() + 1; cut < longer.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string bytes = longer.substr(0, cut);
    const int32_t h = fs.CreateFile("\\cut.tra");
    ASSERT_EQ(fs.WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    fs.CloseFile(h);
    TVlnRedoLog log(&fs, 4, false, "\\cut");
    ASSERT_EQ(log.OpenForRollback(), 0);
    // Cut after the delete's own entry, it and the blob entries it has are
    // read; cut inside it, the modify before it comes first.
    const bool deleteWhole = cut >= good.size() + 13;
    ASSERT_TRUE(log.ReadPrevious());
    if (deleteWhole) {
      EXPECT_EQ(log.Kind(), TVlnRedoLog::rkDelete);
      ASSERT_TRUE(log.ReadPrevious());
    }
    EXPECT_EQ(log.Kind(), TVlnRedoLog::rkModify);
    EXPECT_EQ(log.Number(), 4);
    ASSERT_EQ(log.BlobData().size(), 3u);
    EXPECT_EQ(log.BlobData()[1].text, "old memo");
    EXPECT_EQ(log.BlobData()[2].wideText, u"wide");
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.Kind(), TVlnRedoLog::rkAppend);
    EXPECT_FALSE(log.ReadPrevious());
  }
}

// A cut may leave four last bytes that read as the length of what stands
// of the entry: the number of record 1 cut right after it, or an image
// field holding that length (record size 4 here, image 05 00 00 00 cut
// after it).  Such an entry is no whole one all the same: every cut of it
// is left out, and the entry before it is read first.
TEST(RedoLogDamage, ACutWhoseLastBytesReadAsItsOwnLengthIsLeftOut) {
  const std::string start = BytesFromHex("b0 c0 d0 e0 00 00 00 00");
  const std::string before = BytesFromHex("00 0b 00 00 00 05 00 00 00");  // append 11
  const struct {
    const char* name;
    std::string entry;
  } lastEntries[] = {
      {"append of record 1", BytesFromHex("00 01 00 00 00 05 00 00 00")},
      {"modify of record 1", BytesFromHex("01 01 00 00 00 05 00 00 00 09 00 00 00")},
      {"delete of record 1", BytesFromHex("02 01 00 00 00 05 00 00 00 09 00 00 00")},
  };
  for (const auto& last : lastEntries) {
    for (size_t cut = 1; cut < last.entry.size(); ++cut) {
      SCOPED_TRACE(std::string(last.name) + ", cut after " + std::to_string(cut) + " bytes");
      ThvMemoryFileSystem fs;
      const std::string bytes = start + before + last.entry.substr(0, cut);
      const int32_t h = fs.CreateFile("\\cut.tra");
      ASSERT_EQ(fs.WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
      fs.CloseFile(h);
      TVlnRedoLog log(&fs, 4, false, "\\cut");
      ASSERT_EQ(log.OpenForRollback(), 0);
      ASSERT_TRUE(log.ReadPrevious());
      EXPECT_EQ(log.Kind(), TVlnRedoLog::rkAppend);
      EXPECT_EQ(log.Number(), 11);
      EXPECT_FALSE(log.ReadPrevious());
    }
  }
}

}  // namespace

// --- entries held back until the pages they protect are written -------------

namespace {

// Notes which file each write and each length change went to, in order;
// writes to the journal fail while failJournal is set.
class WriteOrderFileSystem : public CountingFileSystem {
 public:
  using CountingFileSystem::CountingFileSystem;
  std::vector<std::string> order;
  bool failJournal = false;

  int32_t CreateFile(const std::string& name) override { return Named(CountingFileSystem::CreateFile(name), name); }
  int32_t OpenFile(const std::string& name, uint8_t mode) override {
    return Named(CountingFileSystem::OpenFile(name, mode), name);
  }
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override {
    const std::string& name = names_[handle];
    if (failJournal && name.ends_with(".tra")) return -1;
    order.push_back("write " + name);
    return CountingFileSystem::WriteAt(handle, buf, pos, count);
  }
  void SetFileSize(int32_t handle, int64_t size) override {
    order.push_back("size " + names_[handle]);
    CountingFileSystem::SetFileSize(handle, size);
  }

 private:
  int32_t Named(int32_t handle, const std::string& name) {
    if (handle > 0) names_[handle] = name.substr(name.find_last_of("/\\") + 1);
    return handle;
  }
  std::map<int32_t, std::string> names_;
};

class HeldBackJournalTest : public HeldJournalTest {
 protected:
  HeldBackJournalTest() : order(fs) {
    data.SetName("d.dat");
    data.CreateFile();
  }
  ~HeldBackJournalTest() override {
    site.reset();
    data.Close();
  }
  // A changed page of another file, waiting in the page cache.
  void ChangePage(int32_t value) {
    if (!site) site = data.NewSite();
    site->SetPageForWrite(0);
    site->WriteInteger(0, value);
  }
  int64_t DataBytes() { return static_cast<int64_t>(ReadWholeFile(File("d.dat")).size()); }
  static std::string Appends(std::initializer_list<int> numbers) {
    std::string hex = "b0 c0 d0 e0 00 00 00 00";
    for (int n : numbers) {
      char number[4];
      std::snprintf(number, sizeof number, "%02x", n);
      hex += std::string(" 00 ") + number + " 00 00 00 05 00 00 00";
    }
    return HexOfBytes(BytesFromHex(hex));
  }

  WriteOrderFileSystem order;
  TVlnClientStorage data{VlnPageManager(), 1, &order};
  std::unique_ptr<TVlnStoragePageSite> site;
};

}  // namespace

TEST_F(HeldBackJournalTest, EntriesReachTheFileBeforeAnyPageOfTheCacheDoes) {
  TVlnRedoLog log(&order, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  log.HoldBackEntries();
  log.LogAppend(1);
  log.LogAppend(2);
  EXPECT_EQ(HexOfBytes(Bytes()), Appends({})) << "held back";
  EXPECT_EQ(log.Position(), 26);
  ChangePage(7);
  order.order.clear();
  data.Flush();
  // The journal's one write comes before the page's file is cut or written.
  EXPECT_EQ(order.order, (std::vector<std::string>{"write t.tra", "size d.dat", "write d.dat"}));
  EXPECT_EQ(HexOfBytes(Bytes()), Appends({1, 2}));

  // Nothing held: a flush writes the pages alone.
  ChangePage(8);
  order.order.clear();
  data.Flush();
  EXPECT_EQ(order.order, (std::vector<std::string>{"size d.dat", "write d.dat"}));
}

TEST_F(HeldBackJournalTest, AJournalThatCannotBeWrittenKeepsEveryPageFromItsFile) {
  TVlnRedoLog log(&order, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  data.Flush();
  const int64_t before = DataBytes();
  log.HoldBackEntries();
  log.LogModify(3, kImageA, {});
  ChangePage(7);
  order.failJournal = true;
  order.order.clear();
  EXPECT_THROW(data.Flush(), EVlnPageManager);
  // Only the journal's failed write, cut off again.
  EXPECT_EQ(order.order, std::vector<std::string>{"size t.tra"});
  EXPECT_EQ(DataBytes(), before);
  EXPECT_FALSE(log.Sync());
  EXPECT_EQ(HexOfBytes(Bytes()), Appends({}));
  // The entries waited: once the disk takes them, they go first.
  order.failJournal = false;
  order.order.clear();
  data.Flush();
  EXPECT_EQ(order.order, (std::vector<std::string>{"write t.tra", "size d.dat", "write d.dat"}));
  EXPECT_EQ(HexOfBytes(Bytes()), HexOfBytes(BytesFromHex("b0 c0 d0 e0 00 00 00 00 01 03 00 00 00 01 02 03 04 09 00 00 00")));
}

TEST_F(HeldBackJournalTest, HeldEntriesAreWrittenForASyncARollbackAFullBufferAndTheEnd) {
  {
    TVlnRedoLog log(&order, 4, false, "t");
    ASSERT_EQ(log.Reset(), 0);
    log.HoldBackEntries();
    log.LogAppend(1);
    EXPECT_TRUE(log.Sync());
    EXPECT_EQ(HexOfBytes(Bytes()), Appends({1}));
    log.LogAppend(2);
    // Its own rollback reads what it wrote, held entries included.
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.Number(), 2);
    EXPECT_EQ(HexOfBytes(Bytes()), Appends({1, 2}));
  }
  {
    TVlnRedoLog log(&order, 4, false, "t");
    ASSERT_EQ(log.Reset(), 0);
    log.HoldBackEntries();
    // Entries of 9 bytes: the limit is reached within a bounded count.
    const int perBuffer = static_cast<int>(TVlnRedoLog::kHeldBackLimit / 9);
    int n = 0;
    while (Bytes().size() == TVlnRedoLog::kStartSize && n <= perBuffer) log.LogAppend(++n);
    EXPECT_EQ(n, perBuffer + 1);
    EXPECT_EQ(static_cast<int64_t>(Bytes().size()), log.Position());
    log.LogAppend(++n);
    log.LogAppend(++n);
  }  // its session ends: what it held is written
  TVlnRedoLog recovery(&fs, 4, false, "t");
  ASSERT_EQ(recovery.OpenForRollback(), 0);
  int read = 0;
  while (recovery.ReadPrevious()) ++read;
  EXPECT_EQ(read, static_cast<int>(TVlnRedoLog::kHeldBackLimit / 9) + 3);
}

TEST_F(HeldBackJournalTest, ALongEntryGoesOutAtOnceAfterThoseHeldBeforeIt) {
  TVlnRedoLog log(&order, 4, false, "t");
  ASSERT_EQ(log.Reset(), 0);
  log.HoldBackEntries();
  log.LogAppend(1);
  const std::string memo(TVlnRedoLog::kHeldBackLimit, 'm');
  log.LogModify(2, kImageA, Blobs({{1, memo, u""}}));
  EXPECT_EQ(static_cast<int64_t>(Bytes().size()), log.Position());
  ASSERT_TRUE(log.ReadPrevious());
  EXPECT_EQ(log.Kind(), TVlnRedoLog::rkModify);
  ASSERT_EQ(log.BlobData().size(), 1u);
  EXPECT_EQ(log.BlobData()[0].text, memo);
  ASSERT_TRUE(log.ReadPrevious());
  EXPECT_EQ(log.Kind(), TVlnRedoLog::rkAppend);
}

// --- a journal cut at any byte ---------------------------------------------------

namespace {

// One entry as the journal holds it, with where it begins and ends.
struct WrittenEntry {
  uint8_t kind;
  int32_t number;
  std::string body;
  int64_t start;
  int64_t end;
};

// Every write and length change of one file, in order, with its bytes.
class WriteRecordingFileSystem : public CountingFileSystem {
 public:
  WriteRecordingFileSystem(ThvFileSystem& inner, std::string name) : CountingFileSystem(inner), name_(std::move(name)) {}
  struct Change {
    int64_t at;          // where a write begins; -1 for a length change
    std::string bytes;   // a write's bytes
    int64_t size = 0;    // a length change's new length
  };
  std::vector<Change> changes;

  int32_t CreateFile(const std::string& name) override { return Note(CountingFileSystem::CreateFile(name), name, true); }
  int32_t OpenFile(const std::string& name, uint8_t mode) override {
    return Note(CountingFileSystem::OpenFile(name, mode), name, false);
  }
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override {
    if (handles_.count(handle)) changes.push_back({pos, std::string(static_cast<const char*>(buf), static_cast<size_t>(count))});
    return CountingFileSystem::WriteAt(handle, buf, pos, count);
  }
  void SetFileSize(int32_t handle, int64_t size) override {
    if (handles_.count(handle) && size < GetFileSize(handle)) changes.push_back({-1, "", size});
    CountingFileSystem::SetFileSize(handle, size);
  }

 private:
  int32_t Note(int32_t handle, const std::string& name, bool created) {
    if (handle > 0 && name == name_) {
      handles_.insert(handle);
      if (created) changes.push_back({-1, "", 0});
    }
    return handle;
  }
  std::string name_;
  std::set<int32_t> handles_;
};

// The file after the first `count` changes and `partial` bytes of the next
// write: what a process killed inside that write leaves.
std::string FileAfter(const std::vector<WriteRecordingFileSystem::Change>& changes, size_t count, size_t partial) {
  std::string file;
  for (size_t i = 0; i <= count && i < changes.size(); ++i) {
    const auto& c = changes[i];
    if (c.at < 0) {
      if (i < count) file.resize(static_cast<size_t>(c.size), '\0');
      continue;
    }
    const size_t n = i < count ? c.bytes.size() : std::min(partial, c.bytes.size());
    if (n == 0) continue;
    if (file.size() < static_cast<size_t>(c.at) + n) file.resize(static_cast<size_t>(c.at) + n, '\0');
    file.replace(static_cast<size_t>(c.at), n, c.bytes.substr(0, n));
  }
  return file;
}

constexpr int32_t kRealRecordSize = 33;

// A transaction as the crash tests run it: appends, modifies that write a
// memo, deletes that move the last record, on records of a text key, a
// number and a memo reference, written in held-back runs of whole entries
// at flushes.  Returns the journal's entries in the order written; the
// file system saw every write.
std::vector<WrittenEntry> WriteRealisticJournal(ThvFileSystem& fs, uint32_t seed) {
  std::mt19937 random(seed);
  auto image = [&](int32_t recordNumber) {
    std::string record(kRealRecordSize, '\0');
    const std::string key = "K" + std::to_string(seed) + "-" + std::to_string(recordNumber);
    record.replace(0, key.size(), key);
    // Numbers of every size: small ones read as lengths and kind bytes.
    const uint32_t value = random() % 4 == 0 ? random() % 700 : random() % 1000000;
    ThvMemory::WriteInteger(reinterpret_cast<uint8_t*>(record.data()), 24, static_cast<int32_t>(value));
    ThvMemory::WriteInteger(reinterpret_cast<uint8_t*>(record.data()), 28, static_cast<int32_t>(random() % 64));
    record[32] = static_cast<char>(random() % 3);
    return record;
  };
  std::vector<WrittenEntry> entries;
  int64_t end = TVlnRedoLog::kStartSize;
  auto note = [&](uint8_t kind, int32_t number, std::string body) {
    const int64_t start = end;
    end += 9 + static_cast<int64_t>(body.size());
    entries.push_back({kind, number, std::move(body), start, end});
  };
  TVlnRedoLog log(&fs, kRealRecordSize, false, "\\real");
  EXPECT_EQ(log.Reset(), 0);
  log.HoldBackEntries();
  int32_t count = 40;
  for (int op = 0; op < 120; ++op) {
    const std::string memo = "memo " + std::to_string(seed) + "-" + std::to_string(op) + std::string(random() % 400, 'm');
    const TVlnBlobDataList blobs = Blobs({{3, memo, u""}});
    const uint32_t pick = random() % 100;
    if (pick < 35) {
      log.LogAppend(++count);
      note(TVlnRedoLog::rkAppend, count, "");
    } else if (pick < 70) {
      const int32_t n = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
      const std::string old = image(n);
      log.LogModify(n, reinterpret_cast<const uint8_t*>(old.data()), blobs);
      note(TVlnRedoLog::rkModify, n, old);
      note(TVlnRedoLog::rkBlob, 3, memo);
    } else {
      const int32_t n = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
      const std::string moved = image(count);
      const std::string old = image(n);
      log.LogModify(count, reinterpret_cast<const uint8_t*>(moved.data()), {});
      note(TVlnRedoLog::rkModify, count, moved);
      log.LogDelete(n, reinterpret_cast<const uint8_t*>(old.data()), blobs);
      note(TVlnRedoLog::rkDelete, n, old);
      note(TVlnRedoLog::rkBlob, 3, memo);
      --count;
    }
    // A flush now and then writes the run held so far.
    if (random() % 16 == 0) {
      EXPECT_TRUE(log.Sync());
    }
  }
  EXPECT_TRUE(log.Sync());
  EXPECT_EQ(log.Position(), end);
  return entries;
}

// What reading a cut journal back gets wrong, or "" when it reads exactly
// the entries that stand whole (up to the first that does not), newest
// first, each record entry with the blob entries after it.
std::string MisreadOfCut(ThvFileSystem& fs, const std::vector<WrittenEntry>& entries, const std::string& intended,
                         const std::string& file) {
  std::vector<const WrittenEntry*> whole;
  for (const WrittenEntry& e : entries) {
    const auto n = static_cast<size_t>(e.end - e.start);
    if (file.size() < static_cast<size_t>(e.end) ||
        file.compare(static_cast<size_t>(e.start), n, intended, static_cast<size_t>(e.start), n) != 0) {
      break;
    }
    whole.push_back(&e);
  }
  TVlnRedoLog log(&fs, kRealRecordSize, false, "\\cut");
  if (log.OpenForRollback() != 0) return "not opened";
  try {
    size_t next = whole.size();
    while (log.ReadPrevious()) {
      std::string blob;
      while (next > 0 && whole[next - 1]->kind == TVlnRedoLog::rkBlob) blob = whole[--next]->body;
      if (next == 0) return "more entries read than stand whole";
      const WrittenEntry& e = *whole[--next];
      const std::string at = " of the entry ending at " + std::to_string(e.end);
      if (log.Kind() != e.kind || log.Number() != e.number) return "another kind or number" + at;
      if (e.kind != TVlnRedoLog::rkAppend && std::string(log.Image().begin(), log.Image().end()) != e.body) {
        return "another image" + at;
      }
      const size_t blobs = blob.empty() ? 0 : 3;
      if (log.BlobData().size() != blobs || (blobs > 0 && log.BlobData()[2].text != blob)) {
        return "other blob data" + at;
      }
    }
    if (next != 0) return std::to_string(next) + " whole entries left unread";
  } catch (const EVlnEngine& e) {
    return "read as damaged: " + std::to_string(e.ErrorNumber());
  }
  return "";
}

}  // namespace

// A process killed inside any write of a held-back run leaves every write
// before it and any beginning of that one: whatever byte it stops at, the
// journal opens and reads back exactly the entries that stand whole.
TEST(RedoLogCut, AJournalCutAtAnyByteOfItsWritesReadsBackItsWholeEntries) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    ThvMemoryFileSystem memory;
    WriteRecordingFileSystem fs(memory, "\\real.tra");
    const std::vector<WrittenEntry> entries = WriteRealisticJournal(fs, seed);
    const std::string intended = FileAfter(fs.changes, fs.changes.size(), 0);
    ASSERT_EQ(static_cast<int64_t>(intended.size()), entries.back().end);
    int misreads = 0, damaged = 0;
    for (size_t count = 0; count < fs.changes.size(); ++count) {
      if (fs.changes[count].at < 0) continue;
      const int64_t bytes = static_cast<int64_t>(fs.changes[count].bytes.size());
      for (size_t partial = 0; partial < fs.changes[count].bytes.size(); ++partial) {
        if (!SweepVisits(static_cast<int64_t>(partial), 0, bytes - 1)) continue;
        const std::string file = FileAfter(fs.changes, count, partial);
        if (file.size() < TVlnRedoLog::kStartSize) continue;
        const int32_t h = memory.CreateFile("\\cut.tra");
        ASSERT_EQ(memory.WriteAt(h, file.data(), 0, static_cast<int32_t>(file.size())), static_cast<int32_t>(file.size()));
        memory.CloseFile(h);
        const std::string misread = MisreadOfCut(memory, entries, intended, file);
        if (misread.starts_with("read as damaged")) ++damaged;
        if (!misread.empty() && ++misreads <= 5) {
          ADD_FAILURE() << misread << " (seed " << seed << ", write " << count << " of " << fs.changes.size() << " cut after "
                        << partial << " of its " << fs.changes[count].bytes.size() << " bytes)";
        }
      }
    }
    EXPECT_EQ(misreads, 0) << "seed " << seed;
    EXPECT_EQ(damaged, 0) << "seed " << seed;
  }
}

// Blob data has no length in front, so four bytes of it just before a cut
// can read as the distance back to the start of its own entry, or to the
// start of a blob entry of an earlier run (the cut one then seems to be
// part of that blob's data).  Here every fourth byte of the blob data does
// one or the other: whatever byte a write stops at, before or after the
// run was put on disk, the journal reads back only the entries that stand
// whole, never a blob cut short.
TEST(RedoLogCut, ACutAtAnyByteOfABlobEntryWhoseDataReadsAsLengthsIsNeverTakenAsWhole) {
  ThvMemoryFileSystem memory;
  WriteRecordingFileSystem fs(memory, "\\real.tra");
  std::vector<WrittenEntry> entries;
  int64_t end = TVlnRedoLog::kStartSize;
  auto note = [&](uint8_t kind, int32_t number, std::string body) {
    const int64_t start = end;
    end += 9 + static_cast<int64_t>(body.size());
    entries.push_back({kind, number, std::move(body), start, end});
  };
  const std::string image(kRealRecordSize, 'r');
  {
    TVlnRedoLog log(&fs, kRealRecordSize, false, "\\real");
    ASSERT_EQ(log.Reset(), 0);
    log.HoldBackEntries();
    // An earlier run: a modify with its blob, sealed and on disk.
    const std::string earlier = "earlier memo";
    log.LogModify(1, reinterpret_cast<const uint8_t*>(image.data()), Blobs({{3, earlier, u""}}));
    note(TVlnRedoLog::rkModify, 1, image);
    note(TVlnRedoLog::rkBlob, 3, earlier);
    ASSERT_TRUE(log.Sync());
    const int64_t earlierBlob = entries.back().start;
    // The run cut: a modify, then a blob whose data reads as lengths.
    const int64_t blobStart = end + 9 + kRealRecordSize;
    std::string data(512, '\0');
    for (size_t o = 0; o + 4 <= data.size(); o += 4) {
      // Cut after these four bytes, the entry would end at blobStart + 5 + o + 4.
      const int64_t cutEnd = blobStart + 5 + static_cast<int64_t>(o) + 4;
      const int64_t backTo = o % 8 == 0 ? blobStart : earlierBlob;
      ThvMemory::WriteInteger(reinterpret_cast<uint8_t*>(data.data()), o, static_cast<int32_t>(cutEnd - 4 - backTo));
    }
    log.LogModify(2, reinterpret_cast<const uint8_t*>(image.data()), Blobs({{3, data, u""}}));
    note(TVlnRedoLog::rkModify, 2, image);
    note(TVlnRedoLog::rkBlob, 3, data);
    ASSERT_EQ(entries.back().start, blobStart);
    ASSERT_TRUE(log.Sync());
  }
  const std::string intended = FileAfter(fs.changes, fs.changes.size(), 0);
  ASSERT_EQ(static_cast<int64_t>(intended.size()), entries.back().end);
  int misreads = 0, cuts = 0;
  for (size_t count = 0; count < fs.changes.size(); ++count) {
    if (fs.changes[count].at < 0) continue;
    for (size_t partial = 0; partial < fs.changes[count].bytes.size(); ++partial) {
      const std::string file = FileAfter(fs.changes, count, partial);
      if (file.size() < TVlnRedoLog::kStartSize) continue;
      ++cuts;
      const int32_t h = memory.CreateFile("\\cut.tra");
      ASSERT_EQ(memory.WriteAt(h, file.data(), 0, static_cast<int32_t>(file.size())), static_cast<int32_t>(file.size()));
      memory.CloseFile(h);
      const std::string misread = MisreadOfCut(memory, entries, intended, file);
      if (!misread.empty() && ++misreads <= 5) {
        ADD_FAILURE() << misread << " (write " << count << " of " << fs.changes.size() << " cut after " << partial
                      << " of its " << fs.changes[count].bytes.size() << " bytes)";
      }
    }
  }
  EXPECT_GT(cuts, 512);
  EXPECT_EQ(misreads, 0);
}

namespace {

// The fuzz target's corpus, replayed in every build: every journal is walked
// back to its start or refused, within as many steps as it can hold.
TEST(JournalFuzzCorpus, EveryInputIsWalkedBackOrRefusedCleanly) {
  int files = 0, opened = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_journal")) {
    ++files;
    const journal_fuzz::Outcome outcome = journal_fuzz::RunOne(entry.bytes.data(), entry.bytes.size());
    EXPECT_TRUE(outcome.ok) << entry.name;
    if (outcome.opened) ++opened;
  }
  EXPECT_GE(files, 4);
  EXPECT_GE(opened, 1);
}

}  // namespace
