// The change marks of both file systems: equal while nothing changed, other
// after a file of the folder was made, renamed or deleted; a root's mark is
// left alone by writes to its files, a file's is not.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// A mark is withheld for a moment after a change: waited for.
std::string SettledMark(ThvFileSystem& fs, const std::string& name) {
  std::string mark;
  while ((mark = fs.ChangeMark(name)).empty()) std::this_thread::yield();
  return mark;
}

void Write(ThvFileSystem& fs, const std::string& name, const std::string& text) {
  const int32_t handle = fs.OpenFile(name, fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(fs.WriteAt(handle, text.data(), fs.GetFileSize(handle), static_cast<int32_t>(text.size())),
            static_cast<int32_t>(text.size()));
  fs.CloseFile(handle);
}

// Marks before and after each change, for either file system.
void CheckMarks(ThvFileSystem& fs) {
  const int32_t made = fs.CreateFile("a.dat");
  ASSERT_GT(made, 0);
  fs.CloseFile(made);
  // An empty inner file of a single file has no first page yet: its first
  // bytes give it one, a change of its identity there.
  Write(fs, "a.dat", "first bytes");
  const std::string root = SettledMark(fs, "");
  const std::string file = SettledMark(fs, "a.dat");
  EXPECT_EQ(fs.ChangeMark(""), root);
  EXPECT_EQ(fs.ChangeMark("a.dat"), file);
  Write(fs, "a.dat", "more bytes");
  EXPECT_EQ(SettledMark(fs, ""), root) << "a write leaves the list alone";
  EXPECT_NE(SettledMark(fs, "a.dat"), file);
  const int32_t second = fs.CreateFile("b.dat");
  ASSERT_GT(second, 0);
  fs.CloseFile(second);
  std::string now = fs.ChangeMark("");
  EXPECT_NE(now, root) << "a new file";
  const std::string withB = SettledMark(fs, "");
  ASSERT_TRUE(fs.RenameFile("b.dat", "c.dat"));
  EXPECT_NE(fs.ChangeMark(""), withB) << "a rename";
  const std::string renamed = SettledMark(fs, "");
  ASSERT_TRUE(fs.DeleteFile("c.dat"));
  EXPECT_NE(fs.ChangeMark(""), renamed) << "a delete";
  EXPECT_EQ(fs.ChangeMark("c.dat"), "") << "no file, no mark";
}

TEST(ChangeMark, OperatingSystemFolder) {
  TempDir dir;
  ThvOSFileSystem fs;
  fs.SetRootDir(dir.Path().string());
  CheckMarks(fs);
}

TEST(ChangeMark, SingleFileRoot) {
  TempDir dir;
  const std::string path = dir.File("db.vlnd");
  CreateCompoundFile(path);
  std::unique_ptr<ThvCompoundFileIntf> view = OpenCompoundView(path);
  CheckMarks(*view);
}

}  // namespace
