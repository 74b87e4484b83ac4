// The compound file's commit is all or nothing: a process that dies at any
// change it makes to a file during a commit (every write, length change,
// sync, create, delete and folder sync, each in its own run) leaves the
// old contents, which the next open finds through the journal; a failing
// disk at any of those changes gives an error and never a half-written file;
// a live writer's journal is never played back; a torn journal is ignored.
#include "engine/storage/hvCompoundFileJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/testsupport/SweepStride.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvOSFile.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNames = {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"};

std::string Pattern(size_t size, char seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i % 97);
  return s;
}

using Contents = std::map<std::string, std::string>;

Contents Read(const std::string& path) {
  auto view = OpenCompoundView(path);
  Contents c;
  for (const std::string& name : kNames) c[name] = InnerFile(*view, name);
  view->Close();
  return c;
}

void Fill(const std::string& path) {
  CreateCompoundFile(path);
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "a.dat", Pattern(20000, 'a'));
  PutInnerFile(*view, "b.dat", Pattern(30000, 'b'));
  PutInnerFile(*view, "d.dat", Pattern(50000, 'd'));
  PutInnerFile(*view, "e.dat", Pattern(100, 'e'));
  view->Close();
}

// One write session: overwrites, a deletion, a new file in freed pages, a
// shortened file (the compound file gets shorter) and a lengthened one.
void Change(const std::string& path) {
  auto view = OpenCompoundView(path);
  {
    // A failing change leaves the bracket through its destructor, as the
    // engine's own writers do.
    ThvCompoundBracket bracket(*view->SharedFile(), view->ClientIndex(), true);
    if (!bracket.IsOpen()) throw std::runtime_error("no write lock");
    PutInnerFile(*view, "a.dat", Pattern(25000, 'A'));
    if (!view->DeleteFile("b.dat")) throw std::runtime_error("delete failed");
    PutInnerFile(*view, "c.dat", Pattern(12000, 'C'));
    PutInnerFile(*view, "d.dat", Pattern(3000, 'D'));
    PutInnerFile(*view, "e.dat", Pattern(40000, 'E'));
    // Half pages: one of a page that held data before (waits whole, its
    // original saved), one of a page new in the session (goes alone).
    const int32_t h = view->OpenFile("e.dat", fmOpenReadWrite);
    const std::string half = Pattern(kCompoundWriteUnit, 'H');
    if (h < 0 || view->WriteAt(h, half.data(), kCompoundWriteUnit, kCompoundWriteUnit) != kCompoundWriteUnit ||
        view->WriteAt(h, half.data(), 3 * kCompoundPageSize + kCompoundWriteUnit, kCompoundWriteUnit) !=
            kCompoundWriteUnit)
      throw std::runtime_error("half-page write failed");
    view->CloseFile(h);
  }
  view->Close();
}

class CompoundJournalTest : public ::testing::Test {
 protected:
  CompoundJournalTest() {
    Fill(original);
    before = Read(original);
    fs::copy_file(original, changed);
    Change(changed);
    after = Read(changed);
  }

  void Restart() {
    fs::remove(path);
    fs::remove(ThvCompoundJournal::NameFor(path));
    fs::copy_file(original, path);
  }

  TempDir dir;
  std::string original = dir.File("original.vlnd");
  std::string changed = dir.File("changed.vlnd");
  std::string path = dir.File("db.vlnd");
  Contents before, after;
};

const std::initializer_list<ThvFileChange> kAllChanges = {
    ThvFileChange::Write,  ThvFileChange::SetSize, ThvFileChange::Sync,      ThvFileChange::Create,
    ThvFileChange::Delete, ThvFileChange::Rename,  ThvFileChange::SyncFolder};

TEST_F(CompoundJournalTest, AProcessDyingAtAnyChangeOfACommitLeavesTheOldOrTheNewContents) {
  ASSERT_NE(before, after);
  int64_t changes;
  {
    Restart();
    FileFaultInjector counter(kAllChanges, "", 0);
    Change(path);
    changes = counter.Seen();
  }
  ASSERT_GT(changes, 10);
  int old = 0, done = 0;
  for (int64_t n = 1; n <= changes + 1; ++n) {
    if (!SweepVisits(n, 1, changes + 1)) continue;
    SCOPED_TRACE("died at change " + std::to_string(n) + " of " + std::to_string(changes));
    Restart();
    ASSERT_EQ(hvRunInChild([&] {
                FileFaultInjector die(kAllChanges, "", n, 0, FileFaultInjector::kDie);
                Change(path);
                return 0;
              }),
              0);
    const Contents now = Read(path);
    EXPECT_FALSE(fs::exists(ThvCompoundJournal::NameFor(path)));
    if (now == before) {
      ++old;
    } else {
      ++done;
      ASSERT_TRUE(now == after) << "neither the old nor the new contents";
    }
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(done, 0);
}

TEST_F(CompoundJournalTest, AFailingDiskGivesAnErrorAndNeverAHalfWrittenFile) {
  int64_t changes;
  {
    Restart();
    FileFaultInjector counter({ThvFileChange::Write, ThvFileChange::SetSize, ThvFileChange::Sync}, "", 0);
    Change(path);
    changes = counter.Seen();
  }
  for (int error : {EIO, ENOSPC}) {
    for (auto mode : {FileFaultInjector::kOnce, FileFaultInjector::kFromThenOn}) {
      for (int64_t n = 1; n <= changes; ++n) {
        if (!SweepVisits(n, 1, changes)) continue;
        SCOPED_TRACE("change " + std::to_string(n) + " failed with " + std::to_string(error) +
                     (mode == FileFaultInjector::kOnce ? " once" : " from then on"));
        Restart();
        bool failed = false;
        {
          FileFaultInjector fault({ThvFileChange::Write, ThvFileChange::SetSize, ThvFileChange::Sync}, "", n, error,
                                  mode);
          try {
            Change(path);
          } catch (const std::exception&) {
            failed = true;
          }
          ASSERT_TRUE(fault.Fired());
        }
        const Contents now = Read(path);
        EXPECT_TRUE(failed) << "the failure was not reported";
        EXPECT_TRUE(now == before) << "a failed commit changed the file";
        EXPECT_FALSE(fs::exists(ThvCompoundJournal::NameFor(path)));
      }
    }
  }
}

TEST_F(CompoundJournalTest, ALiveWritersJournalIsNeverPlayedBack) {
  Restart();
  const std::string journal = ThvCompoundJournal::NameFor(path);
  ThvChildProcess child([&](ThvChildProcess& parent) {
    // Stops at the first page written over in the compound file, with the
    // journal on disk and the write lock held.
    struct Pause : ThvFileChangeHook {
      ThvChildProcess* parent;
      std::string path;
      bool paused = false;
      int Before(const ThvFileChangeEvent& e) override {
        if (!paused && e.kind == ThvFileChange::Write && e.path == path) {
          paused = true;
          parent->Send('p');
          if (parent->Receive() != 'g') ::_exit(3);
        }
        return 0;
      }
    } pause;
    pause.parent = &parent;
    pause.path = fs::canonical(path).string();
    hvSetFileChangeHook(&pause);
    Change(path);
    hvSetFileChangeHook(nullptr);
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'p');
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_THROW(OpenCompoundView(path), std::exception) << "opened while another process writes";
  EXPECT_TRUE(fs::exists(journal)) << "a live writer's journal was touched";
  child.Send('g');
  ASSERT_EQ(child.Join(), 0);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(Read(path) == after);
}

TEST_F(CompoundJournalTest, AJournalLeftByADeadWriterStopsAReadOnlyOpenAndIsPlayedBackByTheNextWriter) {
  Restart();
  const std::string journal = ThvCompoundJournal::NameFor(path);
  ASSERT_EQ(hvRunInChild([&] {
              // Dies at the third write to the compound file: pages are half
              // written, the journal holds their originals.
              FileFaultInjector die({ThvFileChange::Write}, ".vlnd", 3, 0, FileFaultInjector::kDie);
              Change(path);
              return 1;
            }),
            0);
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_THROW(OpenCompoundView(path, true), std::exception);
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_TRUE(Read(path) == before);
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(CompoundJournalTest, AJournalWithATornHeaderWasNeverOnDiskAndIsOnlyDeleted) {
  Restart();
  const std::string journal = ThvCompoundJournal::NameFor(path);
  for (const std::string& bytes : {std::string(), std::string(10, 'x'), std::string(40000, '\0')}) {
    hvTestWriteFile(journal, bytes);
    EXPECT_TRUE(Read(path) == before);
    EXPECT_FALSE(fs::exists(journal));
  }
}

}  // namespace

namespace {

// Every write to a file while it lives: (name, position, bytes).
class WriteRecorder : public ThvFileChangeHook {
 public:
  WriteRecorder() { hvSetFileChangeHook(this); }
  ~WriteRecorder() override { hvSetFileChangeHook(nullptr); }
  int Before(const ThvFileChangeEvent& event) override {
    if (event.kind == ThvFileChange::Write) {
      std::lock_guard<std::mutex> guard(mutex_);
      writes_.push_back({event.path, event.pos, event.count});
    }
    return 0;
  }
  // The writes to files whose names end with the suffix since the last
  // call for it: (position, bytes).
  std::vector<std::pair<int64_t, int32_t>> Take(const std::string& suffix) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::pair<int64_t, int32_t>> taken;
    std::vector<Write> rest;
    for (Write& w : writes_) {
      if (w.path.size() >= suffix.size() && w.path.compare(w.path.size() - suffix.size(), suffix.size(), suffix) == 0)
        taken.emplace_back(w.pos, w.count);
      else
        rest.push_back(std::move(w));
    }
    writes_ = std::move(rest);
    return taken;
  }

 private:
  struct Write {
    std::string path;
    int64_t pos;
    int32_t count;
  };
  std::mutex mutex_;
  std::vector<Write> writes_;
};

}  // namespace

// Half a page of a page whose original needs no saving (new in the write
// session) reaches the compound file alone; half a page of a page that held
// data waits in a record, its original goes whole into the journal, and
// the commit writes the page whole.  Both read back the same, before and
// after reopening.
TEST(CompoundPartWrites, HalfAPageGoesAloneUnlessItsOriginalIsSavedFirst) {
  TempDir dir;
  const std::string path = dir.File("db.vlnd");
  CreateCompoundFile(path);
  constexpr int32_t kHalf = kCompoundWriteUnit;
  constexpr int32_t kTwoPages = 2 * kCompoundPageSize;
  std::string expected = Pattern(kTwoPages, 'a');
  {
    auto view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", expected);
    view->Close();
  }
  auto view = OpenCompoundView(path);
  EXPECT_EQ(view->GetWriteUnit(), kHalf);
  const int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  ASSERT_GE(h, 0);
  WriteRecorder writes;
  auto file = [&] { return writes.Take(".vlnd"); };
  {
    // No commit in between: the idle thread waits for the bracket.
    ThvCompoundBracket bracket(*view->SharedFile(), view->ClientIndex(), true);
    ASSERT_TRUE(bracket.IsOpen());
    file();
    const std::string old = Pattern(kHalf, 'b');
    ASSERT_EQ(view->WriteAt(h, old.data(), kHalf, kHalf), kHalf);
    expected.replace(kHalf, kHalf, old);
    EXPECT_TRUE(file().empty()) << "a page that held data waits until its original is saved";

    const std::string page = Pattern(kCompoundPageSize, 'c');
    ASSERT_EQ(view->WriteAt(h, page.data(), kTwoPages, kCompoundPageSize), kCompoundPageSize);
    expected += page;
    const auto appended = file();
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0].second, kCompoundPageSize);

    const std::string fresh = Pattern(kHalf, 'd');
    ASSERT_EQ(view->WriteAt(h, fresh.data(), kTwoPages + kHalf, kHalf), kHalf);
    expected.replace(kTwoPages + kHalf, kHalf, fresh);
    const auto alone = file();
    ASSERT_EQ(alone.size(), 1u) << "half of a page new in the session";
    EXPECT_EQ(alone[0], std::make_pair(appended[0].first + kHalf, kHalf));
  }
  ASSERT_TRUE(view->SyncFile(h));
  bool wholeOld = false;
  for (const auto& [pos, count] : file()) {
    if (pos < kCompoundPageSize) continue;  // the header page, written around its lock bytes
    EXPECT_EQ(pos % kCompoundPageSize, 0) << "only whole pages at the commit";
    EXPECT_EQ(count, kCompoundPageSize);
    wholeOld = wholeOld || count == kCompoundPageSize;
  }
  EXPECT_TRUE(wholeOld);
  bool savedWhole = false;
  for (const auto& [pos, count] : writes.Take("-journal")) savedWhole = savedWhole || count == ThvCompoundJournal::kRecordBytes;
  EXPECT_TRUE(savedWhole) << "the original of the page that held data went whole into the journal";

  std::string contents(expected.size(), '\0');
  ASSERT_EQ(view->ReadAt(h, contents.data(), 0, static_cast<int32_t>(contents.size())),
            static_cast<int32_t>(contents.size()));
  EXPECT_TRUE(contents == expected);
  view->CloseFile(h);
  view->Close();
  auto again = OpenCompoundView(path);
  EXPECT_TRUE(InnerFile(*again, "a.dat") == expected);
  again->Close();
}

// A file whose tail its owner undoes by a journal of its own: pages at or
// after the end it had when marked are written without saving their
// originals, in every later write session too; pages before it are saved
// as always, and so is everything again once the mark is taken off.
TEST(CompoundJournalTail, PagesPastAMarkedEndAreWrittenWithoutTheirOriginals) {
  TempDir dir;
  const std::string path = dir.File("db.vlnd");
  CreateCompoundFile(path);
  auto view = OpenCompoundView(path);
  constexpr int32_t kTwoPages = 2 * kCompoundPageSize;
  PutInnerFile(*view, "a.dat", Pattern(kTwoPages, 'a'));
  const int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
  ASSERT_GE(h, 0);
  // The journal records written by one write session over [pos, pos + two pages).
  auto journalWrites = [&](int64_t pos, char seed) {
    FileFaultInjector counter({ThvFileChange::Write}, "-journal", 0);
    const std::string bytes = Pattern(kTwoPages, seed);
    EXPECT_EQ(view->WriteAt(h, bytes.data(), pos, kTwoPages), kTwoPages);
    EXPECT_TRUE(view->SyncFile(h));
    return counter.Seen();
  };

  // Each session also saves what it changes of the header, the chain table
  // and the file's directory entry; the file's own pages come on top.
  view->SetTailUnjournaled(h, true);
  journalWrites(kTwoPages, 'b');  // new pages past the compound file's end: never saved
  const int64_t tail = journalWrites(kTwoPages, 'c');
  const int64_t head = journalWrites(0, 'd');
  EXPECT_EQ(head, tail + 2) << "the two pages before the marked end are saved, the two after it are not";
  view->SetTailUnjournaled(h, false);
  EXPECT_EQ(journalWrites(kTwoPages, 'e'), tail + 2) << "the tail is saved again once the mark is off";

  std::string contents(2 * kTwoPages, '\0');
  ASSERT_EQ(view->ReadAt(h, contents.data(), 0, 2 * kTwoPages), 2 * kTwoPages);
  EXPECT_TRUE(contents == Pattern(kTwoPages, 'd') + Pattern(kTwoPages, 'e'));
  view->CloseFile(h);
  view->Close();
}

// A page another file gave back during the same write session is no new
// page: undoing the session hands it back to that file, so its original goes
// into the journal even when it becomes part of a marked tail.
TEST(CompoundJournalTail, APageFreedInTheSameSessionIsSavedBeforeAMarkedTailTakesIt) {
  TempDir dir;
  const std::string path = dir.File("db.vlnd");
  constexpr int32_t kTwoPages = 2 * kCompoundPageSize;
  CreateCompoundFile(path);
  {
    auto view = OpenCompoundView(path);
    PutInnerFile(*view, "a.dat", Pattern(kTwoPages, 'a'));
    PutInnerFile(*view, "b.dat", Pattern(kTwoPages, 'b'));
    view->Close();
  }
  ASSERT_EQ(hvRunInChild([&] {
              auto view = OpenCompoundView(path);
              const int32_t h = view->OpenFile("b.dat", fmOpenReadWrite);
              if (h < 0) return 1;
              ThvCompoundBracket bracket(*view->SharedFile(), view->ClientIndex(), true);
              if (!bracket.IsOpen()) return 2;
              view->SetTailUnjournaled(h, true);
              if (!view->DeleteFile("a.dat")) return 3;
              // b's new tail takes a's freed pages; the process dies when
              // the session's pages are put on disk, before it ends.
              FileFaultInjector die({ThvFileChange::Sync}, ".vlnd", 1, 0, FileFaultInjector::kDie);
              const std::string tail = Pattern(kTwoPages, 'c');
              view->WriteAt(h, tail.data(), kTwoPages, kTwoPages);
              view->SyncFile(h);
              return 4;
            }),
            0);
  auto view = OpenCompoundView(path);
  EXPECT_TRUE(InnerFile(*view, "a.dat") == Pattern(kTwoPages, 'a')) << "a.dat came back with b's tail in it";
  EXPECT_TRUE(InnerFile(*view, "b.dat") == Pattern(kTwoPages, 'b'));
  view->Close();
}

namespace {

// A file is cut and its first page rewritten in one commit, with every
// write from the k-th on failing (for every k), while the process keeps a
// read bracket open: the undo's own playback fails too, and the process
// keeps its lock throughout.  Once the disk is back, whatever it reads,
// there and after reopening, is the file before the commit or after it,
// never the old first page over the cut file.
TEST(CompoundJournalUndo, ACutWhoseUndoCouldNotBePlayedBackIsNeverReadHalfDone) {
  TempDir dir;
  const std::string original = dir.File("original.vlnd");
  const std::string path = dir.File("db.vlnd");
  const std::string before = Pattern(5 * kCompoundPageSize, 'a');
  const std::string after = "emptied" + Pattern(kCompoundPageSize - 7, 'z');
  CreateCompoundFile(original);
  {
    auto view = OpenCompoundView(original);
    PutInnerFile(*view, "a.dat", before);
    PutInnerFile(*view, "b.dat", Pattern(3 * kCompoundPageSize, 'b'));
    view->Close();
  }
  auto contents = [](ThvCompoundFileIntf& view) {
    const int32_t h = view.OpenFile("a.dat", fmOpenRead);
    if (h < 0) return std::string("<missing>");
    std::string bytes(static_cast<size_t>(std::max<int64_t>(view.GetFileSize(h), 0)), '\0');
    const int32_t n = view.ReadAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    view.CloseFile(h);
    return n == static_cast<int32_t>(bytes.size()) ? bytes : std::string("<unreadable>");
  };
  auto describe = [&](const std::string& c) {
    return c == before ? std::string("before") : c == after ? std::string("after") : c.substr(0, 12) + "... of " +
                                                                                       std::to_string(c.size());
  };

  int64_t writes = 0;
  int undone = 0;
  for (int64_t k = 0; k == 0 || k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes) + " fails from then on");
    fs::remove(path);
    fs::remove(ThvCompoundJournal::NameFor(path));
    fs::copy_file(original, path);
    auto view = OpenCompoundView(path);
    {
      ThvCompoundBracket reading(*view->SharedFile(), view->ClientIndex(), false);
      ASSERT_TRUE(reading.IsOpen());
      const int32_t h = view->OpenFile("a.dat", fmOpenReadWrite);
      ASSERT_GE(h, 0);
      bool failed = false;
      {
        FileFaultInjector fault({ThvFileChange::Write}, ".vlnd", k, EIO, FileFaultInjector::kFromThenOn);
        try {
          view->SetFileSize(h, kCompoundPageSize);
          view->WriteAt(h, after.data(), 0, static_cast<int32_t>(after.size()));
          failed = !view->SyncFile(h);
        } catch (const EhvCompoundFileError&) {
          failed = true;
        }
        if (k == 0) writes = fault.Seen();
        if (fault.Fired()) {
          EXPECT_TRUE(failed) << "the failed writes went unreported";
        }
      }
      view->CloseFile(h);
      if (failed) ++undone;
      const std::string now = contents(*view);
      EXPECT_TRUE(now == (failed ? before : after)) << "read with the lock kept: " << describe(now);
    }
    EXPECT_TRUE(InnerFile(*view, "b.dat") == Pattern(3 * kCompoundPageSize, 'b'));
    view->Close();
    view = OpenCompoundView(path);
    const std::string reopened = contents(*view);
    EXPECT_TRUE(reopened == before || reopened == after) << "after reopening: " << describe(reopened);
    EXPECT_TRUE(InnerFile(*view, "b.dat") == Pattern(3 * kCompoundPageSize, 'b'));
    view->Close();
    if (HasFailure()) return;
  }
  EXPECT_GT(writes, 2);
  EXPECT_EQ(undone, writes);
}

}  // namespace

namespace {

// FNV-1a as the journal's format defines it, written out here on its own.
uint32_t Fnv1a(uint32_t nonce, const std::string& bytes) {
  uint32_t h = 2166136261u ^ nonce;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

uint32_t LittleEndian32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

}  // namespace

// Originals saved many at a time: each page that needs saving goes in once,
// in the order given, with the checksum the format defines (the records'
// checksums are worked out side by side, for rounds that do not divide by
// the number worked out together as well as for those that do), and a
// playback writes every original back.
TEST(CompoundJournalRecords, OriginalsSavedTogetherCarryTheFormatsChecksumsAndPlayBack) {
  constexpr int32_t kPages = 40;
  constexpr int kPage = kCompoundPageSize;
  auto original = [](int32_t page) { return Pattern(kPage, static_cast<char>('!' + page)); };
  for (size_t count : {size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{16}, size_t{17}, size_t{37}}) {
    TempDir dir;
    const std::string path = dir.File("db.vlnd");
    hvTestWriteFile(path, std::string(static_cast<size_t>(kPages) * kPage, 'z'));
    ThvCompoundJournal journal(path);
    // Pages 0 and 5 were free, page 3 is saved before: none of them is saved again.
    journal.Begin(kPages, static_cast<int64_t>(kPages) * kPage, {0, 5});
    const std::string three = original(3);
    journal.Save(3, reinterpret_cast<const uint8_t*>(three.data()));
    std::vector<int32_t> pages, expected{3};
    for (size_t i = 0; i < count; ++i) {
      const int32_t page = static_cast<int32_t>((i * 7 + 1) % kPages);
      pages.push_back(page);
      if (i % 5 == 2) pages.push_back(page);  // named twice
      if (page != 0 && page != 5 && std::find(expected.begin(), expected.end(), page) == expected.end())
        expected.push_back(page);
    }
    pages.push_back(0);
    pages.push_back(kPages);  // past the end: no original
    journal.SaveAll(pages, [&](int32_t page, uint8_t* bytes) {
      const std::string o = original(page);
      std::copy(o.begin(), o.end(), bytes);
    });
    journal.Sync();

    const std::string bytes = hvTestReadFile(ThvCompoundJournal::NameFor(path));
    ASSERT_EQ(bytes.size(), ThvCompoundJournal::kHeaderBytes + expected.size() * ThvCompoundJournal::kRecordBytes)
        << count;
    const uint32_t nonce = LittleEndian32(bytes, 24);
    for (size_t r = 0; r < expected.size(); ++r) {
      const size_t at = ThvCompoundJournal::kHeaderBytes + r * ThvCompoundJournal::kRecordBytes;
      EXPECT_EQ(LittleEndian32(bytes, at), static_cast<uint32_t>(expected[r])) << count << " record " << r;
      EXPECT_TRUE(bytes.compare(at + 4, kPage, original(expected[r])) == 0) << count << " record " << r;
      EXPECT_EQ(LittleEndian32(bytes, at + 4 + kPage), Fnv1a(nonce, bytes.substr(at, 4 + kPage)))
          << count << " record " << r;
    }

    journal.Reset();  // the writer gone, its journal left behind
    const int32_t h = hvFileOpen(path, fmOpenReadWrite | fmShareDenyNone);
    ASSERT_GE(h, 0);
    ThvCompoundJournal reader(path);
    EXPECT_TRUE(reader.PlayBack(h));
    hvFileClose(h);
    const std::string played = hvTestReadFile(path);
    for (int32_t page = 0; page < kPages; ++page) {
      const bool saved = std::find(expected.begin(), expected.end(), page) != expected.end();
      EXPECT_TRUE(played.compare(static_cast<size_t>(page) * kPage, kPage,
                                 saved ? original(page) : std::string(kPage, 'z')) == 0)
          << count << " page " << page;
    }
  }
}
