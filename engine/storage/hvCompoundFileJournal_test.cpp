// The compound file's commit is all or nothing: a process that dies at any
// change it makes to a file during a commit (every write, length change,
// sync, create, delete and folder sync, each in its own run) leaves the
// old contents, which the next open finds through the journal; a failing
// disk at any of those changes gives an error and never a half-written file;
// a live writer's journal is never played back; a torn journal is ignored.
#include "engine/storage/hvCompoundFileJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/testsupport/TempDir.h"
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
        if (fault.Fired()) EXPECT_TRUE(failed) << "the failed writes went unreported";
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
