// A commit of a write session that grows some files by whole pages (as the
// data and index files do), changes pages of others and lengthens a few by
// single writes puts every original it needs into the journal under a single
// sync, before it overwrites any page that held data; a kill at any change
// of that commit, or a power cut before any of them (with the compound
// file's writes reaching the disk in any order), leaves the old or the new
// contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/hvCompoundFileImpl.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/hvCompoundFileJournal.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "engine/storage/testsupport/PowerLossRecorder.h"
#include "foundation/testsupport/SweepStride.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvOSFile.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPage = kCompoundPageSize;
const std::vector<std::string> kNames = {"data.dat", "index1.dat", "index2.dat", "memo.dat", "new.dat"};

std::string Pattern(size_t size, char seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i % 89);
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

// Files of several pages each and no free page: every page of the file held
// data when the session began.
void Fill(const std::string& path) {
  CreateCompoundFile(path);
  auto view = OpenCompoundView(path);
  PutInnerFile(*view, "data.dat", Pattern(5 * kPage + 100, 'a'));
  PutInnerFile(*view, "index1.dat", Pattern(4 * kPage, 'b'));
  PutInnerFile(*view, "index2.dat", Pattern(3 * kPage, 'c'));
  PutInnerFile(*view, "memo.dat", Pattern(kPage + 300, 'd'));
  view->Close();
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

void WriteBytes(ThvCompoundFileIntf& view, int32_t h, int64_t pos, const std::string& bytes) {
  Check(view.WriteAt(h, bytes.data(), pos, static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size()),
        "write failed");
}

// One write session as a table's commit makes it: the data file and an
// index grow by whole pages before their new pages are written, pages that
// held data change in part, the memo file grows by a write at its end, and
// a new file gets an entry.  The files stay open until the session ends, as
// the engine keeps its tables' files open.
void Grow(const std::string& path) {
  auto view = OpenCompoundView(path);
  std::vector<int32_t> handles;
  {
    ThvCompoundBracket bracket(*view->SharedFile(), view->ClientIndex(), true);
    Check(bracket.IsOpen(), "no write lock");
    auto open = [&](const char* name) {
      const int32_t h = view->OpenFile(name, fmOpenReadWrite);
      Check(h >= 0, "open failed");
      handles.push_back(h);
      return h;
    };
    int32_t h = open("data.dat");
    const int64_t dataSize = view->GetFileSize(h);
    view->SetFileSize(h, dataSize + 2 * kPage);
    WriteBytes(*view, h, dataSize, Pattern(300, 'D'));
    WriteBytes(*view, h, 10, Pattern(100, 'E'));

    h = open("index1.dat");
    WriteBytes(*view, h, 100, Pattern(200, 'I'));
    WriteBytes(*view, h, 2 * kPage + 5000, Pattern(200, 'J'));

    h = open("index2.dat");
    view->SetFileSize(h, 4 * kPage);
    WriteBytes(*view, h, 3 * kPage, Pattern(kPage, 'K'));
    WriteBytes(*view, h, kPage + 7, Pattern(50, 'L'));

    h = open("memo.dat");
    WriteBytes(*view, h, kPage + 300, Pattern(3 * kPage, 'M'));

    const int32_t made = view->CreateFile("new.dat");
    Check(made >= 0, "create failed");
    handles.push_back(made);
    WriteBytes(*view, made, 0, Pattern(kPage + 1000, 'N'));
  }
  for (int32_t h : handles) view->CloseFile(h);
  view->Close();
}

// Every change made to the folder's files, in order.
class ChangeRecorder final : public ThvFileChangeHook {
 public:
  struct Change {
    ThvFileChange kind;
    std::string name;
    int64_t pos;
  };
  ChangeRecorder() { hvSetFileChangeHook(this); }
  ~ChangeRecorder() override { hvSetFileChangeHook(nullptr); }
  ChangeRecorder(const ChangeRecorder&) = delete;
  ChangeRecorder& operator=(const ChangeRecorder&) = delete;
  int Before(const ThvFileChangeEvent& event) override {
    std::lock_guard<std::mutex> guard(mutex_);
    changes_.push_back({event.kind, fs::path(event.path).filename().string(), event.pos});
    return 0;
  }
  std::vector<Change> Changes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::vector<Change> changes_;
};

class CompoundCommitOrder : public ::testing::Test {
 protected:
  CompoundCommitOrder() {
    fs::create_directories(folder);
    Fill(original);
    before = Read(original);
    fs::copy_file(original, changed);
    Grow(changed);
    after = Read(changed);
  }

  void Restart() {
    fs::remove(path);
    fs::remove(ThvCompoundJournal::NameFor(path));
    fs::remove_all(shadow);
    fs::copy_file(original, path);
  }

  // The contents after a restart are the old or the new ones, and the
  // journal is gone; counts which.
  void ExpectOldOrNew(int& old, int& done) {
    const Contents now = Read(path);
    EXPECT_FALSE(fs::exists(ThvCompoundJournal::NameFor(path)));
    if (now == before) {
      ++old;
    } else {
      ++done;
      ASSERT_TRUE(now == after) << "neither the old nor the new contents";
    }
  }

  TempDir dir;
  std::string original = dir.File("original.vlnd");
  std::string changed = dir.File("changed.vlnd");
  std::string folder = dir.File("db");
  std::string path = folder + "/db.vlnd";
  std::string shadow = dir.File("db.shadow");
  Contents before, after;
};

TEST_F(CompoundCommitOrder, TheJournalIsSyncedOnceBeforeAnyPageThatHeldDataIsOverwritten) {
  ASSERT_NE(before, after);
  const int64_t oldPages = static_cast<int64_t>((fs::file_size(original) + kPage - 1) / kPage);
  Restart();
  std::vector<ChangeRecorder::Change> changes;
  {
    ChangeRecorder recorder;
    Grow(path);
    changes = recorder.Changes();
  }
  EXPECT_EQ(Read(path), after);
  const std::string file = fs::path(path).filename().string();
  const std::string journal = fs::path(ThvCompoundJournal::NameFor(path)).filename().string();
  int journalSyncs = 0;
  size_t synced = changes.size();
  for (size_t i = 0; i < changes.size(); ++i) {
    const ChangeRecorder::Change& c = changes[i];
    if (c.name == journal && c.kind == ThvFileChange::Sync && ++journalSyncs == 1) synced = i;
    if (c.name == journal && c.kind == ThvFileChange::Write) {
      EXPECT_LT(i, synced) << "the journal is written again after its sync";
    }
    if (c.name == file && c.kind == ThvFileChange::Write && c.pos / kPage < oldPages) {
      EXPECT_GT(i, synced) << "page " << c.pos / kPage << " was overwritten before the journal's sync";
    }
  }
  EXPECT_EQ(journalSyncs, 1);
}

const std::initializer_list<ThvFileChange> kAllChanges = {
    ThvFileChange::Write,  ThvFileChange::SetSize, ThvFileChange::Sync,      ThvFileChange::Create,
    ThvFileChange::Delete, ThvFileChange::Rename,  ThvFileChange::SyncFolder};

TEST_F(CompoundCommitOrder, AKillAtAnyChangeLeavesTheOldOrTheNewContents) {
  int64_t changes;
  {
    Restart();
    FileFaultInjector counter(kAllChanges, "", 0);
    Grow(path);
    changes = counter.Seen();
  }
  ASSERT_GT(changes, 10);
  int old = 0, done = 0;
  for (int64_t n = 1; n <= changes + 1; ++n) {
    if (!SweepVisits(n, 1, changes + 1)) continue;
    SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(changes));
    Restart();
    ASSERT_EQ(hvRunInChild([&] {
                FileFaultInjector die(kAllChanges, "", n, 0, FileFaultInjector::kDie);
                Grow(path);
                return 0;
              }),
              0);
    ASSERT_NO_FATAL_FAILURE(ExpectOldOrNew(old, done));
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(done, 0);
}

// The compound file's writes reach the disk the moment they are made (the
// worst order a cache may write in), or torn at their last one since a sync.
TEST_F(CompoundCommitOrder, APowerCutAtAnyChangeLeavesTheOldOrTheNewContents) {
  const std::string file = fs::path(path).filename().string();
  for (const bool writtenBack : {true, false}) {
    SCOPED_TRACE(writtenBack ? "written back at once" : "torn since the last sync");
    const auto order = [file, writtenBack](const std::string& name) { return writtenBack && name == file; };
    int64_t changes;
    {
      Restart();
      PowerLossRecorder counter(folder, shadow, 0, false, order);
      Grow(path);
      changes = counter.Counted();
    }
    ASSERT_GT(changes, 10);
    int old = 0, done = 0;
    for (int64_t n = 1; n <= changes + 1; ++n) {
      if (!SweepVisits(n, 1, changes + 1)) continue;
      SCOPED_TRACE("power cut before change " + std::to_string(n) + " of " + std::to_string(changes));
      Restart();
      ASSERT_EQ(hvRunInChild([&] {
                  PowerLossRecorder recorder(folder, shadow, n, false, order);
                  Grow(path);
                  return 0;
                }),
                0);
      PowerLossRecorder::Restore(folder, shadow);
      ASSERT_NO_FATAL_FAILURE(ExpectOldOrNew(old, done));
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(done, 0);
  }
}

}  // namespace
