/*
 * Checks that hvSaveFileReplacing replaces a file completely or leaves it alone. A hook placed in
 * the file layer records the changes in their order and can make one kind of them fail. The tests
 * then look at the contents, the permission bits, the last error and the names left in the folder,
 * where a forgotten temporary file would show up.
 */
#include "platform/hvSaveFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/testsupport/TempDir.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"

namespace {

// Records every change and refuses the first one of a chosen kind.
class RecordingHook : public ThvFileChangeHook {
 public:
  // Registers itself for all file operations and clears the registration when destroyed, so two of
  // these must not live at the same time.
  explicit RecordingHook(bool refuse = false, ThvFileChange refused = ThvFileChange::Write)
      : refuse_(refuse), refused_(refused) {
    hvSetFileChangeHook(this);
  }
  ~RecordingHook() override { hvSetFileChangeHook(nullptr); }
  // A result other than 0 is the errno value with which the change is to fail.
  int Before(const ThvFileChangeEvent& event) override {
    if (refuse_ && event.kind == refused_) return EIO;
    return 0;
  }
  void After(const ThvFileChangeEvent& event) override { events.push_back(event); }
  std::vector<ThvFileChangeEvent> events;

 private:
  bool refuse_;
  ThvFileChange refused_;
};

// The iterator gives no fixed order, so callers expecting more than one name must sort.
std::vector<std::string> FolderNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  return names;
}

TEST(SaveFile, WritesSyncsThenRenamesIntoPlaceAndSyncsTheFolder) {
  TempDir dir;
  const std::string name = dir.File("Projekt.vln");
  // Written before the hook exists, so the recorded events can only come from the save.
  WriteTestFile(name, "old contents");
  RecordingHook hook;
  // The length is given because the text holds a null byte, at which a plain literal would end
  // after "new".
  ASSERT_TRUE(hvSaveFileReplacing(name, std::string("new\0bytes", 9)));
  EXPECT_EQ(ReadTestFile(name), std::string("new\0bytes", 9));
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"Projekt.vln"});

  // The data is on disk before the name points at it.
  std::vector<ThvFileChange> kinds;
  for (const auto& e : hook.events) kinds.push_back(e.kind);
  // One Write is enough, as nine bytes fit into a single piece of at most 1 MiB.
  const std::vector<ThvFileChange> expected = {ThvFileChange::Create, ThvFileChange::Write, ThvFileChange::Sync,
                                               ThvFileChange::Rename, ThvFileChange::SyncFolder};
  EXPECT_EQ(kinds, expected);
  ASSERT_EQ(hook.events.size(), expected.size());
  EXPECT_EQ(hook.events[3].newPath, name);
  EXPECT_EQ(std::filesystem::path(hook.events[3].path).parent_path(), dir.Path());
}

TEST(SaveFile, AFailedStepLeavesTheOldFileAndNoTemporaryFile) {
  for (ThvFileChange step : {ThvFileChange::Write, ThvFileChange::Sync, ThvFileChange::Rename}) {
    TempDir dir;
    const std::string name = dir.File("Kunden.frm");
    WriteTestFile(name, "old contents");
    {
      RecordingHook hook(true, step);
      EXPECT_FALSE(hvSaveFileReplacing(name, "new contents")) << static_cast<int>(step);
      // The error of the refused step must survive the closing and deleting that follow it.
      EXPECT_EQ(hvGetLastError(), hvErrorFromErrno(EIO));
    }
    // Read after the inner block has ended, when the hook is no longer registered.
    EXPECT_EQ(ReadTestFile(name), "old contents");
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"Kunden.frm"});
  }
}

TEST(SaveFile, NewFileEmptyFileAndExistingNameInOtherCase) {
  TempDir dir;
  // With no bytes the write loop does not run at all, yet the file must still be created.
  ASSERT_TRUE(hvSaveFileReplacing(dir.File("Neu.cfg"), ""));
  EXPECT_EQ(ReadTestFile(dir.File("Neu.cfg")), "");

  WriteTestFile(dir.File("Adressen.vln"), "old");
  ::chmod(dir.File("Adressen.vln").c_str(), 0640);
  // The save has to land on the existing file under its old spelling; a second file would appear
  // in the list of names below.
  ASSERT_TRUE(hvSaveFileReplacing(dir.File("ADRESSEN.VLN"), "replaced"));
  EXPECT_EQ(ReadTestFile(dir.File("Adressen.vln")), "replaced");
  struct stat st;
  ASSERT_EQ(::stat(dir.File("Adressen.vln").c_str(), &st), 0);
  // The replacement is a new file, so these bits are there only because they were copied from the
  // old one before the rename.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto names = FolderNames(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Adressen.vln", "Neu.cfg"}));
}

TEST(SaveFile, MissingFolderFails) {
  TempDir dir;
  // The temporary file belongs in the same missing folder, so creating it is the step that fails.
  EXPECT_FALSE(hvSaveFileReplacing(dir.File("fehlt/Datei.cfg"), "x"));
  EXPECT_EQ(hvGetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
