// The file-system view of a compound file within one process: handles,
// names and directories, searches, sharing one open file between views,
// read-only and exclusive views, brackets between views and commits.
#include "engine/storage/hvCompoundFileIntf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <thread>

#include "engine/storage/testsupport/CompoundTestSupport.h"
#include "engine/storage/testsupport/CompoundFileFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Exercises the view interface against a real compound file in a temporary directory. The fixture
// creates the file and opens one view; tests that need sharing open further views on the same
// path, and these attach to one shared file object until the last of them closes. Most checks read
// a return value first and then GetLastError, which forgets the error once asked, so the order of
// the two matters. Refusals come in two kinds, an error code kept by the view or an exception
// whose exact text is compared. The two tests outside the fixture deal with damaged or foreign
// files and build their own directory.
std::string MessageOf(const std::exception& e) { return e.what(); }

// Members are built in declaration order and destroyed in reverse: path needs dir, and the view is
// gone before the directory object is. The view is opened in the constructor body because the file
// has to be created first.
class CompoundViewTest : public ::testing::Test {
 protected:
  CompoundViewTest() {
    CreateCompoundFile(path);
    view = OpenCompoundView(path);
  }

  TempDir dir;
  std::string path = dir.File("db.vlnd");
  std::unique_ptr<ThvCompoundFileIntf> view;
};

// Numbers are handed out upwards from 32 and a closed one is retired, so a stale handle cannot
// reach a file opened later.
TEST_F(CompoundViewTest, HandlesStartAt32AndAClosedHandleIsInvalid) {
  int32_t a = view->CreateFile("a.dat");
  int32_t b = view->CreateFile("b.dat");
  EXPECT_EQ(a, 32);
  EXPECT_EQ(b, 33);
  EXPECT_EQ(view->GetLastError(), 0);
  view->CloseFile(a);
  char c;
  EXPECT_EQ(view->ReadAt(a, &c, 0, 1), -1);
  EXPECT_EQ(view->GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(view->GetLastError(), 0);  // asking clears it
  // 0 and 31 lie below the first handle, 34 is the number the next open will get, and -1 is what a
  // failed open returns.
  for (int32_t bad : {0, 31, 34, -1}) {
    EXPECT_EQ(view->GetFileSize(bad), -1) << bad;
    EXPECT_EQ(view->GetLastError(), ERROR_INVALID_HANDLE) << bad;
  }
  // A bad handle gives -1 here, which differs from the 0 of a lock that another view's bracket
  // refuses.
  EXPECT_EQ(view->LockRange(a, false, 0, 1), -1);
  EXPECT_EQ(view->OpenFile("a.dat", fmOpenRead), 34);  // never reused
  EXPECT_EQ(view->GetPageSize(), 8192);
}

// The steps build on each other: the emptied a.dat and the renamed files are looked at again
// further down, so a step cannot be moved or dropped alone.
TEST_F(CompoundViewTest, FilesAreCreatedRenamedAndDeleted) {
  PutInnerFile(*view, "a.dat", "alpha");
  PutInnerFile(*view, "b.dat", "beta");
  ASSERT_TRUE(view->CreateDir("sub"));
  PutInnerFile(*view, "sub\\c.dat", "gamma");

  // Creating an existing file that no handle holds cuts it to size 0.
  int32_t h = view->CreateFile("A.DAT");
  // The name differs from a.dat in case alone and still reaches the same file, which is why its
  // five bytes are gone.
  ASSERT_GE(h, 32);
  EXPECT_EQ(view->GetFileSize(h), 0);
  // ... and while a handle holds it, creating, deleting and renaming fail.
  EXPECT_EQ(view->CreateFile("a.dat"), -1);
  // Asking after each refusal also clears the code, so the next check cannot pass on a leftover.
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(view->DeleteFile("a.dat"));
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(view->RenameFile("a.dat", "z.dat"));
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  view->CloseFile(h);

  // The rows run in order on one view. The four refusals must leave b.dat in place, because the
  // fifth row renames it.
  struct Case {
    const char* from;
    const char* to;
    bool ok;
    int32_t error;
  } renames[] = {
      {"b.dat", "sub\\b.dat", false, ERROR_INVALID_FUNCTION},  // another directory
      {"b.dat", "a.dat", false, ERROR_ALREADY_EXISTS},         // onto an existing name
      {"nothing", "n.dat", false, ERROR_FILE_NOT_FOUND},
      {"b.dat", "x*.dat", false, ERROR_INVALID_NAME},
      {"b.dat", "B.Dat", true, 0},                             // only the case changes
      {"sub\\c.dat", "SUB\\d.dat", true, 0},
  };
  for (const Case& c : renames) {
    EXPECT_EQ(view->RenameFile(c.from, c.to), c.ok) << c.from << " -> " << c.to;
    // Successful rows expect 0, which also shows that the previous row's error was consumed.
    EXPECT_EQ(view->GetLastError(), c.error) << c.from << " -> " << c.to;
  }
  // The look-up ignores case, so b.dat still finds the file now spelled B.Dat, with its contents
  // untouched by the refused renames.
  EXPECT_EQ(InnerFile(*view, "b.dat"), "beta");
  EXPECT_EQ(InnerFile(*view, "a.dat"), "");
  EXPECT_EQ(InnerFile(*view, "sub\\d.dat"), "gamma");
  EXPECT_EQ(InnerFile(*view, "sub\\c.dat"), "<missing>");

  EXPECT_TRUE(view->DeleteFile("b.dat"));
  EXPECT_EQ(InnerFile(*view, "b.dat"), "<missing>");
  EXPECT_FALSE(view->DeleteFile("b.dat"));
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(view->DeleteFile("sub"));  // a directory is not a file
  EXPECT_EQ(view->GetLastError(), ERROR_ACCESS_DENIED);

  // This is the sole view, so closing it closes the shared file and the names below are read from
  // a fresh opening. A leading backslash or slash both mean the root.
  view->Close();
  view = OpenCompoundView(path);
  EXPECT_EQ(InnerFile(*view, "B.DAT"), "<missing>");
  EXPECT_EQ(InnerFile(*view, "\\sub\\D.dat"), "gamma");
  EXPECT_EQ(InnerFile(*view, "/sub/d.dat"), "gamma");
}

// A pattern or a directory name must not slip through a look-up that understands wildcards and hit
// some real file.
TEST_F(CompoundViewTest, NamesThatAreNotFilesAreRefused) {
  // The file a "*" would match; its contents are compared after the creations and again after the
  // deletion.
  PutInnerFile(*view, "first.dat", "keep me");
  ASSERT_TRUE(view->CreateDir("d"));
  struct Case {
    const char* name;
    int32_t error;
  } creates[] = {
      {"*", ERROR_INVALID_NAME},            // would otherwise match the first file
      {"", ERROR_INVALID_NAME},
      {"d\\", ERROR_INVALID_NAME},
      {"what?.dat", ERROR_INVALID_NAME},
      {"missing\\x.dat", ERROR_PATH_NOT_FOUND},
      {"d", ERROR_ACCESS_DENIED},           // a directory
  };
  for (const Case& c : creates) {
    EXPECT_EQ(view->CreateFile(c.name), -1) << c.name;
    EXPECT_EQ(view->GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(InnerFile(*view, "first.dat"), "keep me");
  // Opening reports a directory or a pattern as not found, where creating gives access denied or
  // invalid name for the same two names.
  EXPECT_EQ(view->OpenFile("d", fmOpenRead), -1);
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(view->OpenFile("*", fmOpenRead), -1);
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(view->DeleteFile("*"));
  EXPECT_EQ(InnerFile(*view, "first.dat"), "keep me");
  // A drive root, whose parent is itself, is no directory name.
  try {
    // This case raises instead of setting an error code, so a caller that checks for -1 alone does
    // not see it.
    view->CreateFile("C:\\x.dat");
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(MessageOf(e), "\"C:\\\" is an invalid directory name");
  }
}

// Leading and trailing backslashes are accepted around a directory name, and the parent has to
// exist already: x\y fails because x does not.
TEST_F(CompoundViewTest, DirectoriesAreCreatedAndRemovedWhenEmpty) {
  EXPECT_TRUE(view->CreateDir("\\d"));
  EXPECT_FALSE(view->CreateDir("D"));
  EXPECT_EQ(view->GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(view->CreateDir("d\\e\\"));
  EXPECT_FALSE(view->CreateDir("x\\y"));
  EXPECT_EQ(view->GetLastError(), ERROR_PATH_NOT_FOUND);
  PutInnerFile(*view, "d\\e\\f.dat", "f");
  EXPECT_FALSE(view->RemoveDir("d\\e"));  // not empty
  // A directory that still has entries is reported with the file-not-found code, so callers cannot
  // tell the two cases apart by the code.
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(view->RemoveDir("\\"));
  // Removal has to go from the inside out: the file, then e, then d.
  EXPECT_TRUE(view->DeleteFile("d\\e\\f.dat"));
  EXPECT_TRUE(view->RemoveDir("d\\e\\"));
  EXPECT_FALSE(view->RemoveDir("d\\e"));
  EXPECT_TRUE(view->RemoveDir("d"));
  ThvFindFileRec rec;
  // With everything removed, the root has no entry left to find, not even with directories asked
  // for.
  EXPECT_FALSE(view->FindFirst("\\*", faDirectory, rec));
  view->FindClose(rec);
}

TEST_F(CompoundViewTest, FindFirstAndNextWalkADirectory) {
  PutInnerFile(*view, "one.dat", "1");
  PutInnerFile(*view, "two.idx", "22");
  ASSERT_TRUE(view->CreateDir("sub"));
  PutInnerFile(*view, "sub\\three.dat", "333");

  // Turns a whole walk into one string, "name:size " per entry with a slash after directories, so
  // that a single comparison covers names, order, kinds and sizes.
  auto list = [&](const std::string& pattern, uint32_t attr) {
    std::string found;
    ThvFindFileRec rec;
    for (bool more = view->FindFirst(pattern, attr, rec); more; more = view->FindNext(rec)) {
      found += rec.name + (rec.attr & faDirectory ? "/" : "") + ":" + std::to_string(rec.size) + " ";
      EXPECT_NE(rec.time, 0) << rec.name;
    }
    // Running out of entries, or finding none, is the normal end of a walk and leaves no error
    // behind.
    EXPECT_EQ(view->GetLastError(), 0);
    view->FindClose(rec);
    return found;
  };
  // Attributes do not filter: files and directories alike.
  EXPECT_EQ(list("\\*", 0), "one.dat:1 two.idx:2 sub/:109 ");
  // "*.*" also matches sub, which has no dot. The entries come as they were created here, not
  // sorted: sub would otherwise precede two.idx.
  EXPECT_EQ(list("*.*", faDirectory), "one.dat:1 two.idx:2 sub/:109 ");
  EXPECT_EQ(list("*.dat", 0), "one.dat:1 ");
  EXPECT_EQ(list("sub\\*", 0), "three.dat:3 ");
  EXPECT_EQ(list("\\TWO.IDX", 0), "two.idx:2 ");
  EXPECT_EQ(list("nothing", 0), "");
  EXPECT_EQ(list("sub\\", 0), "");  // an empty name matches nothing
  EXPECT_TRUE(view->FileExists("one.dat"));
  // The search does find sub, but FileExists answers for files alone.
  EXPECT_FALSE(view->FileExists("sub"));

  // The root itself, only when directories are asked for.
  ThvFindFileRec rec;
  ASSERT_TRUE(view->FindFirst("\\", faDirectory, rec));
  EXPECT_EQ(rec.attr, faDirectory);
  EXPECT_EQ(rec.time, 0);
  // A directory's size is 109 for each entry it holds: sub has one file and showed 109, the root
  // has three entries and gives 327.
  EXPECT_EQ(rec.size, 3 * 109);
  // Not asking for directories makes the root a plain "no match" without an error, whereas a
  // missing directory in the pattern sets the path error.
  EXPECT_FALSE(view->FindFirst("", 0, rec));
  EXPECT_EQ(view->GetLastError(), 0);
  EXPECT_FALSE(view->FindFirst("missing\\*", 0, rec));
  EXPECT_EQ(view->GetLastError(), ERROR_PATH_NOT_FOUND);
  view->FindClose(rec);
}

// Opening a path that is already open in this process attaches to the existing shared file, and
// each view gets its own client index.
TEST_F(CompoundViewTest, ViewsOfOneFileShareItAndTheLastCloseClosesIt) {
  auto second = OpenCompoundView(dir.File("DB.vlnd"));  // the same file by another spelling
  ASSERT_EQ(second->SharedFile(), view->SharedFile());
  EXPECT_EQ(view->ClientIndex(), 1);
  EXPECT_EQ(second->ClientIndex(), 2);
  PutInnerFile(*view, "a.dat", "from one");
  EXPECT_EQ(InnerFile(*second, "a.dat"), "from one");
  // The first view leaves while the second goes on reading through the same shared file.
  view->Close();
  EXPECT_EQ(InnerFile(*second, "a.dat"), "from one");
  // The operating-system file is still open: an exclusive open fails.
  int32_t h = hvFileOpen(path, fmOpenReadWrite | fmShareExclusive);
  EXPECT_LT(h, 0);
  second->Close();
  h = hvFileOpen(path, fmOpenReadWrite | fmShareExclusive);
  EXPECT_GT(h, 0);
  // The exclusive handle must be given back first, or the reopening below would find the file
  // barred.
  hvFileClose(h);
  // After Close a call raises instead of returning -1, since the view has no shared file to ask.
  EXPECT_THROW(second->GetFileSize(32), EInOutError);  // detached
  second->Open();
  EXPECT_EQ(InnerFile(*second, "a.dat"), "from one");
}

// Two levels can refuse a write: the view's own read-only flag, tested first, and the shared
// file's mode, tested after both views have closed.
TEST_F(CompoundViewTest, ReadOnlyViewsRefuseWritesWithTheirMessage) {
  PutInnerFile(*view, "a.dat", "alpha");
  auto reader = OpenCompoundView(path, true);
  ASSERT_EQ(reader->SharedFile(), view->SharedFile());
  int32_t h = reader->OpenFile("a.dat", fmOpenRead);
  const std::string notForWriting = "Compound file \"" + path + "\" not open for writing.";
  // Runs one write and demands both the exception type and the exact text. ADD_FAILURE lets the
  // remaining operations be tried, where FAIL would leave the lambda.
  auto expectRefused = [&](const std::function<void()>& write, const char* what) {
    try {
      write();
      ADD_FAILURE() << what << ": no exception";
    } catch (const EInOutError& e) {
      EXPECT_EQ(MessageOf(e), notForWriting) << what;
    }
  };
  expectRefused([&] { reader->WriteAt(h, "x", 0, 1); }, "write");
  expectRefused([&] { reader->CreateFile("b.dat"); }, "create file");
  expectRefused([&] { reader->CreateDir("d"); }, "create directory");
  expectRefused([&] { reader->LockRange(h, true, 0, 1); }, "exclusive lock");
  expectRefused([&] { reader->SetFileSize(h, 1); }, "size");
  // A shared lock changes nothing in the file, so a read-only view may take and release it.
  EXPECT_EQ(reader->LockRange(h, false, 0, 1), 1);
  EXPECT_TRUE(reader->UnlockRange(h, false, 0, 1));
  // Deleting and renaming follow the shared file, which is open for writing.
  PutInnerFile(*view, "b.dat", "beta");
  EXPECT_TRUE(reader->RenameFile("b.dat", "c.dat"));
  EXPECT_TRUE(reader->DeleteFile("c.dat"));
  // "alpha" is 5 bytes long, so size 5 passes, while size 1 above would have cut the file and was
  // refused.
  reader->SetFileSize(h, 5);  // unchanged: nothing to write
  EXPECT_EQ(InnerFile(*reader, "a.dat"), "alpha");
  // Both views have to close, or the next opening would join the shared file that is open for
  // writing.
  reader->Close();
  view->Close();

  // A file opened read-only by its first view stays so for the next views.
  reader = OpenCompoundView(path, true);
  auto writer = OpenCompoundView(path);
  // Opening the inner file for writing still succeeds; the refusal comes with the first write.
  int32_t w = writer->OpenFile("a.dat", fmOpenReadWrite);
  const std::string sharedMessage = "Compound file \"" + path + "\" not open for writing.";
  try {
    writer->WriteAt(w, "x", 0, 1);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(MessageOf(e), sharedMessage);
  }
  // Deleting worked through the read-only view earlier because the shared file was writable. Here
  // the shared file itself is read-only, so even a view opened for writing is refused.
  EXPECT_THROW(writer->DeleteFile("a.dat"), EInOutError);
  EXPECT_THROW(writer->CreateDir("d"), EInOutError);
  EXPECT_EQ(InnerFile(*writer, "a.dat"), "alpha");
}

// Constructing a view with a path does not open it; page size and name expansion answer without a
// file, and file operations raise.
TEST_F(CompoundViewTest, AViewThatIsNotOpenSaysSo) {
  ThvCompoundFileIntf detached(path);
  try {
    detached.CreateFile("a.dat");
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(MessageOf(e), "Compound file \"" + path + "\" not open.");
  }
  EXPECT_EQ(detached.GetPageSize(), 8192);
  // A bare name gets a leading backslash; a name that already contains one comes back unchanged,
  // even when it is relative.
  EXPECT_EQ(detached.ExpandFileName("x.dat"), "\\x.dat");
  EXPECT_EQ(detached.ExpandFileName("sub\\x.dat"), "sub\\x.dat");
  EXPECT_EQ(detached.ExpandFileName("\\x.dat"), "\\x.dat");
}

// IsCompoundFile and opening judge differently: eight bytes with the right start count as a
// compound file and still fail to open.
TEST(CompoundOpen, FilesThatAreNotCompoundFilesAreRefused) {
  TempDir dir;
  std::string good = dir.File("good.vlnd");
  CreateCompoundFile(good);
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
    bool isCompound;
    const char* message;
  } cases[] = {
      {"missing.vlnd", "", false, "Cannot open file %s."},
      {"short.vlnd", BytesFromHex("81 75 E4"), false, "File %s is not a valid Halvane Compound file."},
      {"other.vlnd", std::string(8301, 'x'), false, "File %s is not a valid Halvane Compound file."},
      {"header.vlnd", BytesFromHex("81 75 E4 39 01 00 00 00"), true, "File %s is not a valid Halvane Compound file."},
      {"v2.vlnd", BytesFromHex("81 75 E4 39 02 00 00 00") + std::string(8293, '\0'), true,
       "Do not support Halvane Compound file version 2 (%s)."},
  };
  for (const Case& c : cases) {
    std::string path = dir.File(c.name);
    // missing.vlnd has no bytes and is not written, so it tests the absent file and not an empty
    // one.
    if (!c.bytes.empty()) WriteTestFile(path, c.bytes);
    EXPECT_EQ(ThvCompoundFileIntf::IsCompoundFile(path), c.isCompound) << c.name;
    std::string expected = c.message;
    // Puts the path in place of the two characters "%s", which occur once in each message of the
    // table.
    expected.replace(expected.find("%s"), 2, path);
    try {
      OpenCompoundView(path);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EInOutError& e) {
      EXPECT_EQ(MessageOf(e), expected);
    }
  }
  // Version 0 is read like version 1.
  std::string v0 = dir.File("v0.vlnd");
  std::filesystem::copy_file(good, v0);
  // Bytes 4 to 7 hold the version, 1 or 2 in the cases above; the first four bytes stay as they
  // are.
  PatchFile(v0, 4, BytesFromHex("00 00 00 00"));
  EXPECT_NO_THROW(OpenCompoundView(v0));
}

TEST_F(CompoundViewTest, ExclusiveViewsTakeNoLocksAndKeepOthersOut) {
  // The fixture's view must go first, because an exclusive opening cannot succeed beside another
  // open handle.
  view->Close();
  auto only = OpenCompoundView(path, false, true);
  PutInnerFile(*only, "a.dat", "alone");
  EXPECT_EQ(only->SharedFile()->LockState(), ThvCompoundFileImpl::lsNone);  // committed, nothing held
  // Even a reader that denies nothing to others is kept out while the exclusive view is open.
  int32_t h = hvFileOpen(path, fmOpenRead | fmShareDenyNone);
  EXPECT_LT(h, 0);
  EXPECT_EQ(InnerFile(*only, "a.dat"), "alone");
}

// Within one thread a second view's access inside another view's bracket is
// refused at once instead of waiting for itself.
TEST_F(CompoundViewTest, BracketsOfTwoViewsInOneThreadRefuseInsteadOfDeadlocking) {
  PutInnerFile(*view, "a.dat", "alpha");
  auto other = OpenCompoundView(path);
  int32_t h1 = view->OpenFile("a.dat", fmOpenReadWrite);
  int32_t h2 = other->OpenFile("a.dat", fmOpenReadWrite);
  char buf[5];
  // LockRange gives 1 when the lock is taken, 0 when another view's bracket stands in the way. The
  // exclusive bracket on one byte blocks the other view's read of the whole file.
  ASSERT_EQ(view->LockRange(h1, true, 0, 1), 1);
  EXPECT_EQ(other->ReadAt(h2, buf, 0, 5), -1);
  EXPECT_EQ(other->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(other->LockRange(h2, false, 0, 1), 0);
  EXPECT_EQ(other->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(view->ReadAt(h1, buf, 0, 5), 5);  // the holder nests its own brackets
  EXPECT_TRUE(view->UnlockRange(h1, true, 0, 1));

  ASSERT_EQ(view->LockRange(h1, false, 0, 1), 1);
  EXPECT_EQ(other->ReadAt(h2, buf, 0, 5), 5);  // readers share
  // A shared bracket lets other views read but holds off their writes; the same write succeeds
  // once the bracket is closed.
  EXPECT_EQ(other->WriteAt(h2, "A", 0, 1), -1);
  EXPECT_EQ(other->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(view->UnlockRange(h1, false, 0, 1));
  EXPECT_EQ(other->WriteAt(h2, "A", 0, 1), 1);

  try {
    // The shared bracket was already closed above, so this is one release too many. An unbalanced
    // release raises, unlike a refused lock, which is an ordinary return value.
    view->UnlockRange(h1, false, 0, 1);
    FAIL() << "no exception";
  } catch (const EhvCompoundFileError& e) {
    EXPECT_EQ(MessageOf(e), "EndRead without BeginRead called.");
  }
  EXPECT_THROW(view->UnlockRange(h1, true, 0, 1), EhvCompoundFileError);
  view->CloseFile(h1);
  other->CloseFile(h2);
  // Just the first byte differs from "alpha": the granted write changed it and the refused one
  // left no trace.
  EXPECT_EQ(InnerFile(*view, "a.dat"), "Alpha");
}

// A look-up the lock refuses is the lock error, never "absent": callers
// delete a file only if it exists, or create one only if it does not.
TEST_F(CompoundViewTest, AnExistenceCheckTheLockRefusesIsTheLockErrorNotAbsence) {
  PutInnerFile(*view, "a.tcl", "link");
  auto other = OpenCompoundView(path);
  int32_t h = view->OpenFile("a.tcl", fmOpenReadWrite);
  ASSERT_EQ(view->LockRange(h, true, 0, 1), 1);
  // The file that exists and the one that does not must give the same error, since under the lock
  // the look-up cannot know which it is.
  for (const char* name : {"a.tcl", "missing.tcl"}) {
    SCOPED_TRACE(name);
    try {
      other->FileExists(name);
      ADD_FAILURE() << "no exception";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), vleTableLocked);
      EXPECT_EQ(hvWideToAnsi(e.Description()), name);
    }
  }
  EXPECT_TRUE(view->UnlockRange(h, true, 0, 1));
  view->CloseFile(h);
  // With the bracket closed the same two names get their true answers.
  EXPECT_TRUE(other->FileExists("a.tcl"));
  EXPECT_FALSE(other->FileExists("missing.tcl"));
}

// Writes reach the disk when the last handle of a file closes, or, with the
// handle still open, when the idle thread commits.
TEST_F(CompoundViewTest, CommitsComeWithTheLastHandleOrTheIdleThread) {
  int32_t h = view->CreateFile("a.dat");
  ASSERT_EQ(view->WriteAt(h, "abc", 0, 3), 3);
  view->CloseFile(h);
  EXPECT_EQ(view->SharedFile()->LockState(), ThvCompoundFileImpl::lsNone);
  // Reads the file on disk past the view. In this fresh file the contents of a.dat begin at page
  // 2, byte 16384.
  EXPECT_EQ(FileBytes(path, 2 * 8192, 3), "abc");

  h = view->OpenFile("a.dat", fmOpenReadWrite);
  ASSERT_EQ(view->WriteAt(h, "xyz", 0, 3), 3);
  // Polls for up to 1000 times 10 ms, about ten seconds, and stops as soon as the lock is gone, so
  // a slow machine does not fail and a fast one does not wait.
  for (int i = 0; i < 1000 && view->SharedFile()->LockState() != ThvCompoundFileImpl::lsNone; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(view->SharedFile()->LockState(), ThvCompoundFileImpl::lsNone);
  // Overwriting three bytes in place keeps the page, so the new contents show at the same offset
  // while the handle is still open.
  EXPECT_EQ(FileBytes(path, 2 * 8192, 3), "xyz");
  view->CloseFile(h);
}

// The fuzz target's corpus, replayed in every build: each compound file is
// walked and changed or refused with the engine's exception.
TEST(CompoundFileFuzzCorpus, EveryInputIsWalkedOrRefusedCleanly) {
  TempDir dir;
  int files = 0, opened = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_compound_file")) {
    SCOPED_TRACE(entry.name);
    ++files;
    if (compound_file_fuzz::RunOne(dir.File("corpus.vlnd"), entry.bytes.data(), entry.bytes.size()).opened) ++opened;
  }
  // Without these minimums an empty corpus, or one whose inputs are all turned away at opening,
  // would pass without testing anything.
  EXPECT_GE(files, 3);
  EXPECT_GE(opened, 1);
}

}  // namespace
