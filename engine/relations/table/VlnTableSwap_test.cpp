// The table swap in a single file while another writer of the process has
// its commit fail in the middle of it.  A failed commit takes back every
// change since the last commit, whoever made it; a phase of the swap taken
// back in part, behind the swap's back, once left the old files deleted
// with the new ones still under their temporary names, or both an old and a
// new file under one name, so that the table never opened again.
#include "engine/relations/table/VlnTableSwap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// A view of the single file that runs a hook after each rename it made.
class RenameHookedView : public ThvCompoundFileIntf {
 public:
  using ThvCompoundFileIntf::ThvCompoundFileIntf;
  bool RenameFile(const std::string& oldName, const std::string& newName) override {
    const bool renamed = ThvCompoundFileIntf::RenameFile(oldName, newName);
    ++renames;
    if (afterRename) afterRename(renames);
    return renamed;
  }
  int renames = 0;
  std::function<void(int)> afterRename;
};

const std::vector<std::string> kTableFiles = {"T.dat", "T.mmo", "T!A.ind", "T!B.ind"};

std::string Aside(const std::string& file) { return "~#T#" + file; }
std::string Built(const std::string& file) { return "~$" + file; }

class SwapTakeBackTest : public ::testing::TestWithParam<int> {
 protected:
  SwapTakeBackTest() {
    CreateCompoundFile(path);
    view = std::make_unique<RenameHookedView>(path);
    view->Open();
    for (const std::string& file : kTableFiles) {
      PutInnerFile(*view, file, "old " + file);
      PutInnerFile(*view, Built(file), "new " + file);
      plan.aside.emplace_back("\\" + file, "\\" + Aside(file));
      plan.install.emplace_back("\\" + Built(file), "\\" + file);
    }
    // Link tables of dropped columns leave with the old files.
    PutInnerFile(*view, "L.rel", "old link");
    plan.aside.emplace_back("\\L.rel", "\\" + Aside("L.rel"));
    EXPECT_TRUE(view->SyncFolderOf("T.dat"));
  }

  TempDir dir;
  std::string path = dir.File("db.vlnd");
  std::unique_ptr<RenameHookedView> view;
  TVlnSwapPlan plan;
};

// After the n-th rename of the swap another thread of the process has a
// commit fail: it takes back whatever is uncommitted at that moment.  It is
// given a moment to do so; a swap that keeps its steps to itself makes it
// wait for the step's own commit, after which nothing is left to take back.
// Whatever the swap answers, finishing it afterwards leaves exactly the new
// table in place (or, when the marker never stood, exactly the old one).
TEST_P(SwapTakeBackTest, AFailedCommitOfAnotherWriterInTheMiddleLeavesOneWholeTable) {
  const int failAt = GetParam();
  std::future<void> takeBack;
  view->afterRename = [&](int n) {
    if (n != failAt) return;
    ThvCompoundFileImpl* single = view->SharedFile();
    takeBack = std::async(std::launch::async, [single] { single->TakeBackUncommitted(); });
    takeBack.wait_for(std::chrono::milliseconds(200));
  };
  const int ran = VlnRunSwap(*view, "\\T.dat", plan);
  view->afterRename = nullptr;
  if (takeBack.valid()) takeBack.get();

  bool finished = false;
  for (int attempt = 0; attempt < 3 && !finished; ++attempt) finished = VlnFinishSwap(*view, "\\T.dat");
  ASSERT_TRUE(finished) << "the swap stays pending; it answered " << ran;
  EXPECT_FALSE(VlnSwapPending(*view, "\\T.dat"));

  const bool never = ran == -1 || InnerFile(*view, Built("T.dat")) != "<missing>";
  for (const std::string& file : kTableFiles) {
    SCOPED_TRACE(file);
    EXPECT_EQ(InnerFile(*view, file), (never ? "old " : "new ") + file);
    EXPECT_EQ(InnerFile(*view, Aside(file)), "<missing>");
    EXPECT_EQ(InnerFile(*view, Built(file)), never ? "new " + file : "<missing>");
  }
  EXPECT_EQ(InnerFile(*view, "L.rel"), never ? "old link" : "<missing>");
  if (never) {
    EXPECT_NE(ran, 0) << "a swap that never happened answered success";
  }
}

// Rename 1 makes the marker; then five asides, four installs.
INSTANTIATE_TEST_SUITE_P(AfterEachRename, SwapTakeBackTest, ::testing::Range(1, 11));

// A swap mark left by a crash is found however the opener spells the table,
// in a folder and in a single file; a neighbour that only shares the mark's
// mask is no mark.  A mark missed lets the table open half swapped.
TEST(VlnSwapPending, AMarkIsFoundWhateverTheCaseOfTheTableName) {
  TempDir dir;
  ThvOSFileSystem folder;
  folder.SetRootDir(dir.Path().string());
  const std::string singlePath = dir.File("db.vlnd");
  CreateCompoundFile(singlePath);
  ThvCompoundFileIntf single(singlePath);
  single.Open();
  struct Layout {
    const char* name;
    ThvFileSystem& fs;
  };
  const Layout layouts[] = {{"folder", folder}, {"single file", single}};
  struct Case {
    const char* what;
    const char* file;  // the file on disk, or none
    bool pending;
  };
  const Case cases[] = {
      {"no mark", nullptr, false},
      {"draft, as written", "Orders.$r0", true},
      {"marker, as written", "Orders.$r1", true},
      {"second phase, as written", "Orders.$r2", true},
      {"marker, another case", "ORDERS.$R1", true},
      {"second phase, another case", "orders.$R2", true},
      {"a neighbour of the mask", "Orders.$r5", false},
      {"another table's marker", "Order.$r1", false},
  };
  for (const Layout& layout : layouts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout.name) + ": " + c.what);
      if (c.file) {
        const int32_t h = layout.fs.CreateFile(c.file);
        ASSERT_GT(h, 0);
        layout.fs.CloseFile(h);
      }
      EXPECT_EQ(VlnSwapPending(layout.fs, "Orders.dat"), c.pending);
      if (c.file) {
        EXPECT_TRUE(layout.fs.DeleteFile(c.file));
      }
    }
  }
  single.Close();
}

}  // namespace
