// What every file system of the engine must do alike, run against the
// operating system's files and the in-memory store.
#include "engine/storage/hvFileSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/hvMemoryFileSystem.h"
#include "engine/storage/hvOSFileSystem.h"
#include "platform/hvErrorCodes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// A file system rooted in an empty directory of its own.
class Env {
 public:
  // The fixture holds its environment through a unique_ptr to this base, so the destructor must
  // stay virtual for the temporary directory or the file system of a derived class to be
  // destroyed.
  virtual ~Env() = default;
  virtual ThvFileSystem& Fs() = 0;
};

// Runs the contract on real files: the root is a TempDir of its own, so no test meets the files of
// another.
class OSEnv : public Env {
 public:
  OSEnv() { fs_.SetRootDir(dir_.Path().string()); }
  ThvFileSystem& Fs() override { return fs_; }

 private:
  // Declared before fs_: the constructor body needs its path, and members are destroyed in reverse
  // order, so the file system goes first and its folder last.
  TempDir dir_;
  ThvOSFileSystem fs_;
};

// Every memory file system works on the same process-wide store, so a fresh object alone would
// still see the files of earlier tests. The counter gives each environment a root folder of its
// own: \contract1, \contract2 and so on.
class MemoryEnv : public Env {
 public:
  MemoryEnv() {
    static int next = 0;
    std::string root = "\\contract" + std::to_string(++next);
    fs_.CreateDir(root);
    fs_.SetRootDir(root);
  }
  ThvFileSystem& Fs() override { return fs_; }

 private:
  ThvMemoryFileSystem fs_;
};

// One file system to run the contract against. The factory is called once for each test, which
// therefore starts with an empty root; the name ends up in the test's name.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<Env>()> make;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// Each TEST_P below runs once per Kind, with a new environment each time. The helpers work through
// the fs reference, so a test never knows which file system it has.
class FileSystemContract : public ::testing::TestWithParam<Kind> {
 protected:
  FileSystemContract() : env(GetParam().make()), fs(env->Fs()) {}

  // An ASSERT that fails here leaves only this helper, not the calling test, which goes on without
  // the file.
  void MakeFile(const std::string& name, const std::string& bytes) {
    int32_t h = fs.CreateFile(name);
    ASSERT_GT(h, 0) << name;
    ASSERT_EQ(fs.WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    // The handle from CreateFile shares the file with nobody, so it has to be closed before a test
    // can open the file again.
    fs.CloseFile(h);
  }

  // A failed read (-1) and a read at the end (0) both come back as "". Tests that must tell them
  // apart call ReadAt themselves.
  std::string Read(int32_t h, int64_t pos, int32_t count) {
    std::string buf(static_cast<size_t>(count), '\0');
    int32_t n = fs.ReadAt(h, buf.data(), pos, count);
    buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buf;
  }

  // Joins the names in the order the search yields them, so comparing the result checks the order
  // too. Callers look at GetLastError afterwards, which means FindClose must leave the code of a
  // failed FindFirst in place.
  std::string Names(const std::string& pattern, uint32_t attr) {
    std::string out;
    ThvFindFileRec rec;
    for (bool ok = fs.FindFirst(pattern, attr, rec); ok; ok = fs.FindNext(rec)) out += rec.name + ";";
    fs.FindClose(rec);
    return out;
  }

  // Must stay ahead of fs, which refers to an object inside the environment and is initialized
  // from it.
  std::unique_ptr<Env> env;
  ThvFileSystem& fs;
};

TEST_P(FileSystemContract, CreateWriteReadAndSize) {
  int32_t h = fs.CreateFile("a.dat");
  ASSERT_GT(h, 0);
  EXPECT_EQ(fs.WriteAt(h, "hello world", 0, 11), 11);
  // Overwriting one byte in the middle changes neither the bytes after it nor the size, still 11.
  EXPECT_EQ(fs.WriteAt(h, "W", 6, 1), 1);
  EXPECT_EQ(Read(h, 0, 11), "hello World");
  EXPECT_EQ(fs.GetFileSize(h), 11);
  // At or past the end: 0 bytes, or the shorter count, without failing.
  EXPECT_EQ(Read(h, 11, 4), "");
  EXPECT_EQ(Read(h, 100, 4), "");
  // Ten bytes are asked for at position 8 of 11, so three come back.
  EXPECT_EQ(Read(h, 8, 10), "rld");
  EXPECT_TRUE(fs.IsPastEnd(h, 11));
  EXPECT_FALSE(fs.IsPastEnd(h, 10));
  // A write past the end fills the gap with zeros.
  EXPECT_EQ(fs.WriteAt(h, "!", 13, 1), 1);
  // The size was 11 and one byte went to position 13, so bytes 11 and 12 are the zeros. The
  // explicit length is needed because the literal would otherwise end at its first zero.
  EXPECT_EQ(Read(h, 11, 3), std::string("\0\0!", 3));
  fs.CloseFile(h);
  EXPECT_EQ(fs.GetPageSize(), 8192);

  // Creating again truncates.
  h = fs.CreateFile("A.DAT");
  // The other spelling must reach the same file: a size of 0 here shows that the 14 bytes written
  // as a.dat are gone.
  ASSERT_GT(h, 0);
  EXPECT_EQ(fs.GetFileSize(h), 0);
  fs.CloseFile(h);
}

TEST_P(FileSystemContract, SetFileSizeOnlyShortens) {
  MakeFile("s.dat", "0123456789");
  int32_t h = fs.OpenFile("s.dat", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(h, 0);
  EXPECT_NO_THROW(fs.SetFileSize(h, 10));
  // Asking for the present size or a larger one is a quiet no-op: the file keeps its 10 bytes and
  // is not extended to 50.
  EXPECT_NO_THROW(fs.SetFileSize(h, 50));
  EXPECT_EQ(fs.GetFileSize(h), 10);
  fs.SetFileSize(h, 4);
  EXPECT_EQ(fs.GetFileSize(h), 4);
  EXPECT_EQ(Read(h, 0, 10), "0123");
  fs.CloseFile(h);

  // The file now has 4 bytes, so a size of 1 would really cut it. That is what makes a read-only
  // handle fail, with an exception instead of a return value.
  h = fs.OpenFile("s.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GT(h, 0);
  try {
    fs.SetFileSize(h, 1);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "Cannot set end of of file");
    EXPECT_EQ(e.ErrorCode(), ERROR_ACCESS_DENIED);
  }
  fs.CloseFile(h);
}

// A closed handle stands for any bad one. The size calls throw, with the code 6 of
// ERROR_INVALID_HANDLE in the text, while reading, writing and locking report through their result
// and the last error.
TEST_P(FileSystemContract, ABadHandleFails) {
  int32_t h = fs.CreateFile("gone.dat");
  fs.CloseFile(h);
  try {
    fs.GetFileSize(h);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Windows cannot determine file size (6).");
  }
  EXPECT_THROW(fs.IsPastEnd(h, 0), Exception);
  char c;
  EXPECT_EQ(fs.ReadAt(h, &c, 0, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(fs.WriteAt(h, &c, 0, 1), -1);
  EXPECT_EQ(fs.LockRange(h, true, 0, 1), 0);
  EXPECT_FALSE(fs.UnlockRange(h, true, 0, 1));
}

TEST_P(FileSystemContract, OpenFailuresCarryTheirErrorCodes) {
  ASSERT_TRUE(fs.CreateDir("sub"));
  MakeFile("f.dat", "x");
  // In a mode the low two bits are the access and the high four the sharing: 0x40 reads and denies
  // nothing, 0x43 has the access value 3, which is not valid. A missing folder and a missing file
  // must give different codes.
  struct Case {
    const char* name;
    uint8_t mode;
    int32_t error;
  } cases[] = {
      {"missing.dat", 0x40, ERROR_FILE_NOT_FOUND},
      {"nodir/missing.dat", 0x40, ERROR_PATH_NOT_FOUND},
      {"sub", 0x40, ERROR_ACCESS_DENIED},
      {"f.dat", 0x53, ERROR_INVALID_PARAMETER},  // sharing 5
      {"f.dat", 0x43, ERROR_INVALID_PARAMETER},  // access 3
  };
  for (const Case& c : cases) {
    // Cleared first, so that a code left by the case before cannot pass for the result of this
    // one.
    fs.SetLastError(0);
    EXPECT_EQ(fs.OpenFile(c.name, c.mode), -1) << c.name;
    EXPECT_EQ(fs.GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(fs.CreateFile("nodir/new.dat"), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Opening succeeds for both handles; the refusal comes with the first read or write that the mode
// does not cover. The two may be open together because neither denies the other anything.
TEST_P(FileSystemContract, AccessOfTheOpenModeIsEnforced) {
  MakeFile("m.dat", "abc");
  int32_t r = fs.OpenFile("m.dat", fmOpenRead | fmShareDenyNone);
  int32_t w = fs.OpenFile("m.dat", fmOpenWrite | fmShareDenyNone);
  ASSERT_GT(r, 0);
  ASSERT_GT(w, 0);
  EXPECT_EQ(fs.WriteAt(r, "x", 0, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
  char c;
  EXPECT_EQ(fs.ReadAt(w, &c, 0, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(fs.WriteAt(w, "X", 0, 1), 1);
  EXPECT_EQ(Read(r, 0, 3), "Xbc");
  EXPECT_EQ(fs.ReadAt(r, &c, -1, 1), 0);  // a negative position fails as a seek does
  fs.CloseFile(r);
  fs.CloseFile(w);
}

TEST_P(FileSystemContract, SharingOfOpenModes) {
  MakeFile("f.dat", "data");
  // Access is 0 read, 1 write, 2 both; sharing 1 denies both, 2 writing, 3 reading, 4 nothing.
  // Each side must allow what the other does: 0x30 then 0x41 works, since the first denies only
  // reading and the second only writes, while 0x30 then 0x40 fails because the second reads.
  struct Case {
    uint8_t first, second;
    bool granted;
  } cases[] = {
      {0x40, 0x40, true},  {0x42, 0x42, true},  {0x10, 0x40, false}, {0x40, 0x10, false},
      {0x12, 0x42, false}, {0x20, 0x40, true},  {0x20, 0x42, false}, {0x42, 0x20, false},
      {0x30, 0x41, true},  {0x30, 0x40, false}, {0x41, 0x30, true},
  };
  for (const Case& c : cases) {
    int32_t a = fs.OpenFile("f.dat", c.first);
    ASSERT_GT(a, 0);
    // Opened under another spelling, so sharing has to be kept for the file and not for the name
    // as written.
    int32_t b = fs.OpenFile("F.DAT", c.second);
    std::string what = "first " + std::to_string(c.first) + " then " + std::to_string(c.second);
    if (c.granted) {
      EXPECT_GT(b, 0) << what;
      fs.CloseFile(b);
    } else {
      EXPECT_EQ(b, -1) << what;
      EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION) << what;
    }
    fs.CloseFile(a);
  }
  // Creating, deleting or renaming a file that is open is refused.
  int32_t a = fs.OpenFile("f.dat", 0x40);
  EXPECT_EQ(fs.CreateFile("f.dat"), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(fs.DeleteFile("f.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(fs.RenameFile("f.dat", "g.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  // The refused CreateFile must not have truncated the file before it noticed the conflict.
  EXPECT_EQ(Read(a, 0, 4), "data");
  fs.CloseFile(a);
  EXPECT_TRUE(fs.DeleteFile("f.dat"));
}

TEST_P(FileSystemContract, RangeLocksBelongToTheirHandle) {
  MakeFile("l.dat", std::string(100, 'a'));
  int32_t h1 = fs.OpenFile("l.dat", 0x42);
  int32_t h2 = fs.OpenFile("l.dat", 0x40);
  ASSERT_GT(h1, 0);
  ASSERT_GT(h2, 0);
  // Ranges run from the start up to, but not including, the end: this lock covers bytes 10 to 19.
  // The flag is false here and true in the unlock further down, so the two need not agree.
  EXPECT_EQ(fs.LockRange(h1, false, 10, 20), 1);
  EXPECT_EQ(fs.LockRange(h2, true, 15, 16), 0);
  EXPECT_EQ(fs.GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(fs.LockRange(h1, true, 19, 25), 0);  // its own lock does not stack either
  EXPECT_EQ(fs.GetLastError(), ERROR_LOCK_VIOLATION);
  char buf[10];
  // Bytes 5 to 14 reach into the lock and the whole read fails; the next read, bytes 0 to 9, only
  // touches its edge and succeeds.
  EXPECT_EQ(fs.ReadAt(h2, buf, 5, 10), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(fs.ReadAt(h2, buf, 0, 10), 10);
  EXPECT_EQ(fs.ReadAt(h1, buf, 10, 10), 10);
  EXPECT_EQ(fs.WriteAt(h1, "b", 15, 1), 1);
  // Byte 20 is the first one behind the other handle's lock, so neighbouring ranges do not
  // collide. A handle opened for reading may lock as well.
  EXPECT_EQ(fs.LockRange(h2, true, 20, 21), 1);
  EXPECT_FALSE(fs.UnlockRange(h1, true, 10, 15));  // only the range that was locked
  EXPECT_EQ(fs.GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(fs.UnlockRange(h1, true, 10, 20));
  EXPECT_FALSE(fs.UnlockRange(h1, true, 10, 20));
  EXPECT_EQ(fs.ReadAt(h2, buf, 5, 10), 10);
  EXPECT_EQ(fs.LockRange(h1, true, 10, 20), 1);
  fs.CloseFile(h1);  // closing drops its locks
  EXPECT_EQ(fs.LockRange(h2, true, 10, 20), 1);
  fs.CloseFile(h2);
}

TEST_P(FileSystemContract, FindFiltersByAttributes) {
  MakeFile("b.dat", "bb");
  MakeFile("a.dat", "a");
  MakeFile("c.txt", "c");
  ASSERT_TRUE(fs.CreateDir("d.dat"));
  // The files were made as b, then a, so the sorted result is not the order of creation. The
  // folder d.dat matches the mask but stays out until faDirectory is asked for, which adds folders
  // to the files and does not replace them.
  EXPECT_EQ(Names("*.dat", 0), "a.dat;b.dat;");
  EXPECT_EQ(Names("*.DAT", faDirectory), "a.dat;b.dat;d.dat;");
  EXPECT_EQ(Names("*.*", 0), "a.dat;b.dat;c.txt;");
  EXPECT_EQ(Names("?.txt", 0), "c.txt;");
  EXPECT_EQ(Names("*.none", 0), "");
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Names("missing/*.*", 0), "");
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);

  ThvFindFileRec rec;
  // A name without wildcards is a mask that fits one file; the record carries the name as stored,
  // not as asked for.
  ASSERT_TRUE(fs.FindFirst("B.DAT", 0, rec));
  EXPECT_EQ(rec.name, "b.dat");
  EXPECT_EQ(rec.size, 2);
  EXPECT_TRUE(rec.attr & faArchive);
  EXPECT_NE(rec.time, 0);
  EXPECT_FALSE(fs.FindNext(rec));
  fs.FindClose(rec);
  EXPECT_EQ(rec.state, nullptr);

  EXPECT_TRUE(fs.FileExists("a.dat"));
  EXPECT_TRUE(fs.FileExists("A.Dat"));
  EXPECT_FALSE(fs.FileExists("d.dat"));  // a directory
  EXPECT_FALSE(fs.FileExists("x.dat"));
  EXPECT_FALSE(fs.FileExists(""));
}

// A table's side files (journal, swap marks) are looked for under the name
// the opener spelled: a file in any case counts, a folder or a neighbour
// that only shares the mask does not.
TEST_P(FileSystemContract, ExistenceIsTheSameWhateverTheCaseAndHowManyNamesAreAsked) {
  MakeFile("t.$r2", "m");
  MakeFile("Big.TRA", "j");
  MakeFile("u.$r5", "x");
  ASSERT_TRUE(fs.CreateDir("d.$r1"));
  ASSERT_TRUE(fs.CreateDir("sub"));
  MakeFile("sub/x.dat", "s");
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool exists;
  };
  // In the neighbour case u.$r5 exists and looks like the names asked for, but is none of them, so
  // a search by a common mask has to compare the full names afterwards.
  const Case cases[] = {
      {"as written", {"t.$r2"}, true},
      {"in another case", {"big.tra"}, true},
      {"absent", {"big.rtr"}, false},
      {"a folder", {"d.$r1"}, false},
      {"a mask, as before", {"*.tra"}, true},
      {"marks, one there", {"t.$r1", "t.$r2", "t.$r0"}, true},
      {"marks, one there in another case", {"T.$R1", "T.$R2", "T.$R0"}, true},
      {"marks, none there", {"v.$r1", "v.$r2", "v.$r0"}, false},
      {"marks, only a neighbour the mask covers", {"u.$r1", "u.$r2", "u.$r0"}, false},
      {"marks, only a folder", {"d.$r1", "d.$r2"}, false},
      {"names of two folders", {"sub/X.DAT", "nothing.dat"}, true},
      {"names of two folders, none there", {"sub/big.tra", "x.dat"}, false},
      {"no names", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fs.AnyFileExists(c.names), c.exists);
    // With a single name, AnyFileExists and FileExists must give the same answer.
    if (c.names.size() == 1) {
      EXPECT_EQ(fs.FileExists(c.names.front()), c.exists);
    }
  }
}

TEST_P(FileSystemContract, DeleteRenameAndDirectories) {
  MakeFile("one.dat", "1");
  MakeFile("two.dat", "2");
  EXPECT_TRUE(fs.CreateDir("Sub"));
  EXPECT_FALSE(fs.CreateDir("sub"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(fs.CreateDir("no/such"));
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_FALSE(fs.RenameFile("one.dat", "TWO.DAT"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ALREADY_EXISTS);
  // A rename may move the file into another folder, and the new name keeps the case it was given.
  EXPECT_TRUE(fs.RenameFile("ONE.DAT", "sub\\Three.dat"));
  EXPECT_EQ(Names("sub/*.*", 0), "Three.dat;");
  // The new name already leads to a file, but to the very one being renamed, so this must not
  // count as ERROR_ALREADY_EXISTS.
  EXPECT_TRUE(fs.RenameFile("sub/three.dat", "sub/THREE.DAT"));  // only the case changes
  EXPECT_EQ(Names("sub/*.*", 0), "THREE.DAT;");
  EXPECT_FALSE(fs.RenameFile("none.dat", "x.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);

  // THREE.DAT is still inside; the folder can go only after that file is deleted.
  EXPECT_FALSE(fs.RemoveDir("SUB"));
  EXPECT_EQ(fs.GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(fs.DeleteFile("sub/three.dat"));
  EXPECT_TRUE(fs.RemoveDir("SUB"));
  EXPECT_FALSE(fs.FileExists("sub/three.dat"));

  EXPECT_TRUE(fs.DeleteFile("Two.Dat"));
  EXPECT_FALSE(fs.DeleteFile("two.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(fs.CreateDir("d"));
  EXPECT_FALSE(fs.DeleteFile("d"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs.EnsureDirectory("anything"));
}

TEST_P(FileSystemContract, IsSameFileTellsWhetherTheNameStillLeadsToTheHandle) {
  MakeFile("a.dat", "1");
  MakeFile("b.dat", "2");
  int32_t h = fs.OpenFile("a.dat", 0x42);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(fs.IsSameFile(h, "a.dat"));
  EXPECT_TRUE(fs.IsSameFile(h, "A.DAT"));
  EXPECT_FALSE(fs.IsSameFile(h, "b.dat"));
  EXPECT_FALSE(fs.IsSameFile(h, "none.dat"));
  fs.CloseFile(h);
  // The name still exists, yet a closed handle matches no file.
  EXPECT_FALSE(fs.IsSameFile(h, "a.dat"));  // no longer a handle
}

// The last argument turns each Kind into the suffix of its test names, which GoogleTest allows to
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllFileSystems, FileSystemContract,
                         ::testing::Values(Kind{"OS", [] { return std::unique_ptr<Env>(new OSEnv); }},
                                           Kind{"Memory", [] { return std::unique_ptr<Env>(new MemoryEnv); }}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
