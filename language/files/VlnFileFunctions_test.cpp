// The text-file built-ins called the way the solver's dispatcher calls them:
// handle numbering and reuse, the files' code pages byte for byte, line ends
// and Ctrl-Z, the RAM text, every error, the directory statuses and the
// neutral results outside execution.
#include "language/files/VlnFileFunctions.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/VlnErrors.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/FakeClipboard.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/TempDir.h"
#include "language/files/VlnEasyFile.h"
#include "language/files/VlnFileHandles.h"
#include "language/testsupport/VlnFunctionTesting.h"

namespace {

using vln_function_testing::Int;
using vln_function_testing::Text;
using vln_function_testing::W;

// Calls the file routines straight from their function table with hand-made arguments and compares
// results, bytes on disk and errors. CallFile finds a routine by group and code; the fixture's
// short helpers wrap it for group 204, and the encoding tests use TVlnEasyFile directly. Errors do
// not reach a test as exceptions but stay in ctx, where TakeError reads and clears them. The
// handle table is process-wide, and the fixture empties it before and after a test, which is why
// handles can be expected as fixed numbers.
TVlnVariant CallFile(TVlnFunctionContext& ctx, uint8_t group, uint8_t code, std::vector<TVlnVariant> args) {
  for (const TVlnFunctionEntry& e : VlnFileFunctionTable())
    if (e.Group == group && e.Code == code) {
      // Starts with a marker text, so a routine that leaves its result unset cannot pass for one
      // that returned an empty text.
      TVlnVariant result = Text(u"untouched");
      e.Routine(ctx, TVlnFunctionArgs(args.data(), args.size()), result);
      return result;
    }
  ADD_FAILURE() << "no routine " << int(group) << "," << int(code);
  return {};
}

// Counts the entries of /proc/self/fd except those starting with a dot. The descriptor that
// opendir itself holds is counted too, in both calls of a comparison alike, so the difference
// between two results is what matters.
int CountOpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// Gives a test its own temporary directory and an executing context. gtest builds a new object for
// each test, so ctx starts afresh, but the handle table and the RAM text live outside it. The RAM
// text is not reset here, so a test that uses it empties it first.
class FileFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnEasyFilesCloseAll();
    ctx.Executing = true;
  }
  // Runs before the members are destroyed, so the files are closed before dir goes.
  void TearDown() override { VlnEasyFilesCloseAll(); }

  std::string Path(const std::string& name) const { return dir.File(name); }
  TVlnVariant Name(const std::string& name) const { return Text(hvAnsiToWide(Path(name))); }
  int64_t Open(uint8_t code, const std::string& name) {
    TVlnVariant r = CallFile(ctx, 204, code, {Name(name)});
    EXPECT_EQ(ctx.ErrorNumber, 0) << name;
    return r.Num;
  }
  int64_t Rewrite(const std::string& name) { return Open(2, name); }
  int64_t OpenRam(uint8_t code, const char16_t* name) { return CallFile(ctx, 204, code, {Text(name)}).Num; }
  int64_t Reset(const std::string& name) { return Open(1, name); }
  void Close(int64_t h) { CallFile(ctx, 204, 8, {Int(h)}); }
  std::u16string ReadLn(int64_t h) { return CallFile(ctx, 204, 6, {Int(h)}).Str; }
  // Without n the one-argument form is called, which reads a single character; with n below 1, as
  // in Read(h, 0), the rest of the file is read.
  std::u16string Read(int64_t h, std::optional<int64_t> n = {}) {
    return n ? CallFile(ctx, 204, 5, {Int(h), Int(*n)}).Str : CallFile(ctx, 204, 5, {Int(h)}).Str;
  }
  int64_t Eot(int64_t h) { return CallFile(ctx, 204, 7, {Int(h)}).Num; }
  // The error of a call, cleared for the next one.
  std::pair<int, std::u16string> TakeError() {
    auto e = std::make_pair(ctx.ErrorNumber, ctx.ErrorText);
    ctx.ClearError();
    return e;
  }

  TempDir dir;
  TVlnFunctionContext ctx;
};

TEST_F(FileFunctions, HandlesGrowAndAreReusedOnlyFromAThousandPositions) {
  EXPECT_EQ(Rewrite("a"), 1);
  EXPECT_EQ(Rewrite("b"), 2);
  Close(1);
  EXPECT_EQ(Reset("a"), 3);  // closed 1 stays empty below 1000 positions
  // Handles 2 and 3 are open and 1 is closed, so two files count against the 100.
  EXPECT_EQ(CallFile(ctx, 207, 56, {}).Num, 100 - 2);
  Close(2);
  Close(3);
  // Positions 4..254 opened and closed: the next file skips handle 255.
  for (int64_t h = 4; h <= 254; ++h) {
    // Each round appends a position, as the table is still below 1000; closing lets the same name
    // be created again in the next round.
    ASSERT_EQ(Rewrite("x"), h);
    Close(h);
  }
  // With 254 positions the table first adds an empty one for handle 255, so the file lands on
  // position 256.
  EXPECT_EQ(Rewrite("x"), 256);
  Close(256);
  for (int64_t h = 257; h <= 1000; ++h) {
    ASSERT_EQ(Rewrite("x"), h);
    Close(h);
  }
  // Now the table holds 1000 positions: the lowest empty one is reused, never 255.
  EXPECT_EQ(Rewrite("a"), 1);
  EXPECT_EQ(Rewrite("b"), 2);
  for (int64_t h = 3; h <= 254; ++h) ASSERT_EQ(Rewrite("f" + std::to_string(h)), h);
  EXPECT_EQ(Rewrite("after254"), 256);
  // Open are handles 1 to 254 and 256, together 255 files, so the count is 100 - 255 = -155 and
  // does not stop at zero.
  EXPECT_EQ(CallFile(ctx, 207, 56, {}).Num, 100 - 255);
  EXPECT_EQ(TakeError().first, 0);
}

TEST_F(FileFunctions, AThousandFilesOpenedAndClosedLeakNoDescriptor) {
  Rewrite("data");
  Close(1);
  // Counted after a first file was created and closed, so that anything the first use may keep
  // open is not taken for a leak.
  int before = CountOpenDescriptors();
  for (int i = 0; i < 1000; ++i) {
    int64_t h = (i % 2) ? Reset("data") : CallFile(ctx, 204, 9, {Name("data")}).Num;
    ASSERT_GT(h, 0);
    CallFile(ctx, 204, 4, {Int(h), Text(u"x")});  // fails on the read-only handles: still closed
    ctx.ClearError();
    Close(h);
    ASSERT_EQ(TakeError().first, 0);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
  // Files left open are closed by the program's end.
  for (int i = 0; i < 20; ++i) Reset("data");
  EXPECT_EQ(CountOpenDescriptors(), before + 20);
  VlnEasyFilesCloseAll();
  EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST_F(FileFunctions, WritesAndReadsWindows1252) {
  int64_t h = Rewrite("t.txt");
  EXPECT_EQ(CallFile(ctx, 204, 3, {Int(h), Text(u"Grüße €")}).Str, u"Grüße €");
  // The low bytes of these two characters are 0x00 and 0x2D, a minus sign; the file must hold two
  // question marks instead.
  EXPECT_EQ(CallFile(ctx, 204, 4, {Int(h), Text(u"\u0100\u4E2D")}).Str, u"\u0100\u4E2D");
  Close(h);
  ASSERT_EQ(TakeError().first, 0);
  // No code of Windows-1252: "?", never the low byte of the code unit.
  EXPECT_EQ(ReadTestFile(Path("t.txt")), "Gr\xFC\xDF" "e \x80??\r\n");
  h = Reset("t.txt");
  EXPECT_EQ(ReadLn(h), u"Grüße €??");
  EXPECT_EQ(Eot(h), 1);
}

TEST_F(FileFunctions, EncodingsOfTheFileObjectByteForByte) {
  // The UTF-16 rows give their length, 8 bytes for four characters, because a zero byte would
  // otherwise end the literal. They also show that no byte order mark is written.
  struct Case {
    uint8_t encoding;
    std::string bytes;  // of "Ä€\r\n"
  } cases[] = {
      {kVlnFileAnsiEof, "\xC4\x80\r\n"},
      {kVlnFileAnsi, "\xC4\x80\r\n"},
      {kVlnFileOem, std::string("\x8E") + "E\r\n"},  // 850 has no euro sign: a look-alike
      {kVlnFileUtf16LE, std::string("\xC4\x00\xAC\x20\r\x00\n\x00", 8)},
      {kVlnFileUtf16BE, std::string("\x00\xC4\x20\xAC\x00\r\x00\n", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.encoding));
    {
      TVlnEasyFile f(Path("e"), kVlnFileCreate, c.encoding);
      f.WriteLine(u"Ä€");
      f.Close();
    }
    std::string bytes = ReadTestFile(Path("e"));
    // Which look-alike replaces the euro sign is left to the conversion, so here the first byte
    // and the line end are checked, with exactly one byte between them.
    if (c.encoding == kVlnFileOem) {
      EXPECT_EQ(bytes.substr(0, 1), "\x8E");
      EXPECT_EQ(bytes.substr(2), "\r\n");
    } else {
      EXPECT_EQ(bytes, c.bytes);
    }
    TVlnEasyFile f(Path("e"), kVlnFileRead, c.encoding);
    std::u16string line = f.ReadLine();
    EXPECT_EQ(line.substr(0, 1), u"Ä");
    if (c.encoding != kVlnFileOem) {
      EXPECT_EQ(line, u"Ä€");
    }
    EXPECT_TRUE(f.EndOfFile());
  }
  // Code page 850 bytes read as their characters.
  WriteTestFile(Path("oem"), "\x81\x84\xE1");
  TVlnEasyFile oem(Path("oem"), kVlnFileRead, kVlnFileOem);
  EXPECT_EQ(oem.ReadChars(10), u"üäß");
  // An odd last byte of a UTF-16 file is no character.
  WriteTestFile(Path("odd"), std::string("A\0B", 3));
  TVlnEasyFile odd(Path("odd"), kVlnFileRead, kVlnFileUtf16LE);
  // The bytes are 41 00 42: one whole unit for A and a lone byte, which is dropped.
  EXPECT_EQ(odd.ReadChars(10), u"A");
}

// Expected bytes from Python's codecs ("cp850", "cp1252"), not from our tables.
TEST_F(FileFunctions, CodePagesAgainstPythonCodecs) {
  const std::u16string text = u"äöüÄÖÜßé£§°µ";
  struct Case {
    uint8_t encoding;
    std::string bytes;
  } cases[] = {
      {kVlnFileOem, "\x84\x94\x81\x8e\x99\x9a\xe1\x82\x9c\xf5\xf8\xe6"},
      {kVlnFileAnsiEof, "\xe4\xf6\xfc\xc4\xd6\xdc\xdf\xe9\xa3\xa7\xb0\xb5"},
      {kVlnFileAnsi, "\xe4\xf6\xfc\xc4\xd6\xdc\xdf\xe9\xa3\xa7\xb0\xb5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.encoding));
    {
      TVlnEasyFile f(Path("cp"), kVlnFileCreate, c.encoding);
      f.WriteText(text);
      f.Close();
    }
    EXPECT_EQ(ReadTestFile(Path("cp")), c.bytes);
    TVlnEasyFile f(Path("cp"), kVlnFileRead, c.encoding);
    EXPECT_EQ(f.ReadChars(100), text);
  }
  // Windows-1252's upper half of 0x80..0x9F.
  const std::u16string typographic = u"‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
  // Leaves out 0x81, 0x8D, 0x8F, 0x90 and 0x9D, to which Windows-1252 assigns no character; 0x80
  // is covered by the test that writes the euro sign.
  WriteTestFile(Path("typo"), BytesFromHex("82838485868788898a8b8c8e9192939495969798999a9b9c9e9f"));
  int64_t h = Reset("typo");
  EXPECT_EQ(Read(h, 0), typographic);
}

TEST_F(FileFunctions, LineEndsCtrlZAndCounts) {
  WriteTestFile(Path("lines"), "one\r\ntwo\nthree\rfo\x1Aur\r\n\r\nlast");
  int64_t h = Reset("lines");
  for (const char16_t* expected : {u"one", u"two", u"three", u"four", u"", u"last"}) {
    // The empty line and the end of the file both read as an empty text; EoT tells them apart,
    // with 0 before the empty line and 1 after the last line.
    EXPECT_EQ(Eot(h), 0);
    EXPECT_EQ(ReadLn(h), expected);
  }
  EXPECT_EQ(Eot(h), 1);
  EXPECT_EQ(ReadLn(h), u"");  // at the end: empty, no error
  EXPECT_EQ(Read(h), u"");
  EXPECT_EQ(TakeError().first, 0);

  WriteTestFile(Path("chars"), "ab\x1A" "cdef");
  h = Reset("chars");
  EXPECT_EQ(Read(h), u"a");
  EXPECT_EQ(Read(h, 2), u"b");  // the Ctrl-Z shortens the result
  EXPECT_EQ(Read(h, 0), u"cdef");
  EXPECT_EQ(Eot(h), 1);
  h = Reset("chars");
  EXPECT_EQ(Read(h, -5), u"abcdef");
  // The kVlnFileAnsi encoding keeps Ctrl-Z as a character, unlike the one Reset uses.
  TVlnEasyFile raw(Path("chars"), kVlnFileRead, kVlnFileAnsi);
  EXPECT_EQ(raw.ReadChars(100), u"ab\x1A" u"cdef");
  // A long file crosses the read buffer.
  std::string big(10000, 'x');
  // CR sits at offset 4095 and LF at 4096, on either side of a 4096-byte boundary. They must still
  // count as one line end: 4095 characters before it and 10000 - 4097 = 5903 after it, not 5904.
  big[4095] = '\r';
  big[4096] = '\n';
  WriteTestFile(Path("big"), big);
  h = Reset("big");
  EXPECT_EQ(ReadLn(h).size(), 4095u);
  EXPECT_EQ(Read(h, 0).size(), 10000u - 4097u);
}

TEST_F(FileFunctions, AppendWritesAtTheEnd) {
  WriteTestFile(Path("log"), "first\r\n");
  int64_t h = CallFile(ctx, 204, 9, {Name("log")}).Num;
  CallFile(ctx, 204, 4, {Int(h), Text(u"second")});
  Close(h);
  EXPECT_EQ(ReadTestFile(Path("log")), "first\r\nsecond\r\n");
  h = Rewrite("log");  // create truncates
  Close(h);
  EXPECT_EQ(ReadTestFile(Path("log")), "");
  EXPECT_EQ(TakeError().first, 0);
}

TEST_F(FileFunctions, RamTextThroughHandle255) {
  EXPECT_EQ(OpenRam(2, u"ramtext"), 255);
  CallFile(ctx, 204, 4, {Int(255), Text(u"line one")});
  CallFile(ctx, 204, 3, {Int(255), Text(u"two")});
  Close(255);
  EXPECT_EQ(OpenRam(1, u"RamText"), 255);
  EXPECT_EQ(ReadLn(255), u"line one");
  EXPECT_EQ(Read(255, 0), u"two");
  EXPECT_EQ(Eot(255), 1);
  EXPECT_EQ(TakeError().first, 0);
  Read(255);  // past the end: the RAM text's status as error
  EXPECT_EQ(TakeError(), std::make_pair(2, std::u16string(u"RAMTEXT")));
  // Eight characters of "line one", CR LF and "two" make 13; reading has not used them up.
  EXPECT_EQ(CallFile(ctx, 201, 38, {Text(u"RAMTEXT")}).Num, 13);
  // Reset rewinds; TAppend empties like Rewrite.
  EXPECT_EQ(OpenRam(1, u"RAMTEXT"), 255);
  EXPECT_EQ(Read(255, 4), u"line");
  EXPECT_EQ(CallFile(ctx, 204, 9, {Text(u"RAMTEXT")}).Num, 255);
  EXPECT_EQ(VlnRamTextLength(), 0);
  // No file handle is taken by the RAM text.
  EXPECT_EQ(Rewrite("real"), 1);
  EXPECT_EQ(CallFile(ctx, 207, 56, {}).Num, 99);
}

TEST_F(FileFunctions, RamTextAndTheClipboard) {
  FakeClipboard clipboard;
  SetRamTextClipboard(&clipboard);
  VlnRamTextClear();
  VlnRamTextWrite(u"to clip €");
  EXPECT_EQ(CallFile(ctx, 207, 61, {}).Num, 0);
  EXPECT_EQ(clipboard.text, u"to clip €");
  clipboard.text = u"from clip\r\nline 2";
  EXPECT_EQ(CallFile(ctx, 207, 62, {}).Num, 0);
  EXPECT_EQ(ReadLn(255), u"from clip");
  EXPECT_EQ(ReadLn(255), u"line 2");
  EXPECT_EQ(TakeError().first, 0);
  // Takes back the pointer to the local clipboard before that goes out of scope; later tests would
  // otherwise reach a destroyed object.
  SetRamTextClipboard(nullptr);
}

TEST_F(FileFunctions, SubstReplacesInTheRamText) {
  VlnRamTextClear();
  VlnRamTextWrite(u"Dear [NAME], [NAME]");
  // A call replaces the first place found, not both: two calls use up the two names, and the third
  // finds none and returns 1. The third argument 1 asks for HTML entities, so the second
  // replacement differs from the first.
  EXPECT_EQ(CallFile(ctx, 207, 74, {Text(u"[NAME]"), Text(u"Ä & B")}).Num, 0);
  EXPECT_EQ(CallFile(ctx, 207, 74, {Text(u"[NAME]"), Text(u"Ä & B"), Int(1)}).Num, 0);
  EXPECT_EQ(VlnRamText().text.substr(0, size_t(VlnRamTextLength())), u"Dear Ä & B, &Auml; &amp; B");
  EXPECT_EQ(CallFile(ctx, 207, 74, {Text(u"[NAME]"), Text(u"x")}).Num, 1);
  // A number in second place selects the form that takes a column; here it returns status -2, and
  // with the column left out it raises error 177.
  EXPECT_EQ(CallFile(ctx, 207, 74, {Text(u"x"), Int(1), Int(2)}).Num, -2);
  CallFile(ctx, 207, 74, {Text(u"x"), Int(1)});
  EXPECT_EQ(TakeError().first, 177);  // the column number is required
  ctx.Executing = false;
  EXPECT_EQ(CallFile(ctx, 207, 74, {Text(u"Dear"), Text(u"x")}).Num, 0);
  EXPECT_EQ(VlnRamText().text.substr(0, 4), u"Dear");
}

TEST_F(FileFunctions, ErrorsOfTheFileFunctions) {
  WriteTestFile(Path("exists"), "abc");
  int64_t readOnly = Reset("exists");
  int64_t closed = Rewrite("closed");
  Close(closed);
  std::u16string missing = hvAnsiToWide(Path("missing"));
  std::u16string exists = hvAnsiToWide(Path("exists"));
  // A row expects an error number and its text: 1 for opening, 2 and 3 for Write and Writeln with
  // the file's name, 37 without a text for a handle that names no file, 177 and 56 for too few and
  // too many arguments.
  struct Case {
    const char* what;
    uint8_t code;
    std::vector<TVlnVariant> args;
    int error;
    std::u16string text;
  } cases[] = {
      {"Reset of a missing file", 1, {Text(missing)}, 1, missing},
      {"TAppend of a missing file", 9, {Text(missing)}, 1, missing},
      {"Rewrite in a missing folder", 2, {Text(hvAnsiToWide(Path("no/such")))}, 1, hvAnsiToWide(Path("no/such"))},
      {"Reset of a folder", 1, {Text(hvAnsiToWide(dir.Path().string()))}, 1, hvAnsiToWide(dir.Path().string())},
      {"Write on a read handle", 3, {Int(readOnly), Text(u"x")}, 2, exists},
      {"Writeln on a read handle", 4, {Int(readOnly), Text(u"x")}, 3, exists},
      {"Close(0)", 8, {Int(0)}, 37, u""},
      {"Close of a closed handle", 8, {Int(closed)}, 37, u""},
      {"Read of a handle never given", 5, {Int(999)}, 37, u""},
      {"ReadLn of a negative handle", 6, {Int(-1)}, 37, u""},
      {"EoT of the empty position 255's neighbour", 7, {Int(254)}, 37, u""},
      {"Write of a closed handle", 3, {Int(closed), Text(u"x")}, 37, u""},
      {"Reset without a name", 1, {}, 177, u""},
      {"Close with two arguments", 8, {Int(1), Int(2)}, 56, u")"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallFile(ctx, 204, c.code, c.args);
    EXPECT_EQ(TakeError(), std::make_pair(c.error, c.text));
  }
  // A failed open registers nothing.
  EXPECT_EQ(CallFile(ctx, 207, 56, {}).Num, 99);
  // Handles 1 and 2 were given out before the table of cases, and the failed opens took none; 2 is
  // closed but not reused yet, so the next file gets 3.
  EXPECT_EQ(Rewrite("next"), 3);
  // Opening an open file against its sharing fails with 1 too.
  CallFile(ctx, 204, 2, {Name("next")});
  EXPECT_EQ(TakeError().first, 1);
}

// A device that refuses every write: the write failures with the file's name.
TEST_F(FileFunctions, WriteFailuresOnAFullDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // TAppend opens the device as it is. Write then fails with 2 and Writeln with 3, and the handle
  // stays usable for Close after both.
  int64_t h = CallFile(ctx, 204, 9, {Text(u"/dev/full")}).Num;
  if (ctx.Failed()) GTEST_SKIP() << "/dev/full cannot be opened here";
  CallFile(ctx, 204, 3, {Int(h), Text(u"x")});
  EXPECT_EQ(TakeError(), std::make_pair(2, std::u16string(u"/dev/full")));
  CallFile(ctx, 204, 4, {Int(h), Text(u"x")});
  EXPECT_EQ(TakeError(), std::make_pair(3, std::u16string(u"/dev/full")));
  Close(h);
  EXPECT_EQ(TakeError().first, 0);
}

// A file whose first bytes cannot be read (the process's own memory at
// address 0): the read failure with the file's name.
TEST_F(FileFunctions, ReadFailureOfAnUnreadableFile) {
  int64_t h = CallFile(ctx, 204, 1, {Text(u"/proc/self/mem")}).Num;
  if (ctx.Failed()) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  for (uint8_t code : {5, 6}) {
    CallFile(ctx, 204, code, {Int(h)});
    EXPECT_EQ(TakeError(), std::make_pair(2, std::u16string(u"/proc/self/mem")));
  }
  Close(h);
  EXPECT_EQ(TakeError().first, 0);
}

TEST_F(FileFunctions, NothingHappensWhenNotExecuting) {
  ctx.Executing = false;
  WriteTestFile(Path("keep"), "keep");
  // When executing, Rewrite (2) would create the file and Reset (1) and TAppend (9) would fail on
  // the missing one, so neither a file nor an error may appear.
  for (uint8_t code : {1, 2, 9}) EXPECT_EQ(CallFile(ctx, 204, code, {Name("new")}).Num, 0);
  EXPECT_FALSE(std::filesystem::exists(Path("new")));
  EXPECT_EQ(CallFile(ctx, 204, 3, {Int(1), Text(u"S")}).Str, u"S");
  EXPECT_EQ(CallFile(ctx, 204, 4, {Int(1), Text(u"S")}).Str, u"S");
  EXPECT_EQ(CallFile(ctx, 204, 5, {Int(1)}).Str, u"");
  EXPECT_EQ(CallFile(ctx, 204, 6, {Int(1)}).Str, u"");
  EXPECT_EQ(CallFile(ctx, 204, 7, {Int(1)}).Num, 0);
  EXPECT_EQ(CallFile(ctx, 204, 8, {Int(1)}).Num, 0);
  // Deleting, making a directory and copying to the clipboard return 0 on success as well, so the
  // result alone proves nothing; the checks on the disk below show that nothing was done.
  EXPECT_EQ(CallFile(ctx, 201, 4, {Name("keep")}).Num, 0);
  EXPECT_EQ(CallFile(ctx, 201, 17, {Name("d")}).Num, 0);
  EXPECT_EQ(CallFile(ctx, 207, 61, {}).Num, 0);
  EXPECT_TRUE(std::filesystem::exists(Path("keep")));
  EXPECT_FALSE(std::filesystem::exists(Path("d")));
  EXPECT_EQ(TakeError().first, 0);
  // These answer anyway.
  EXPECT_EQ(CallFile(ctx, 201, 38, {Name("keep")}).Num, 4);
  EXPECT_EQ(CallFile(ctx, 207, 56, {}).Num, 100);
}

TEST_F(FileFunctions, FilesAndFoldersByName) {
  WriteTestFile(Path("sized.dat"), std::string(1234, 'z'));
  // A shell given this name would run touch and leave a file named pwned; both the temporary and
  // the current directory are checked for it further down.
  WriteTestFile(Path("a;b $(touch pwned)"), "ab");
  std::filesystem::create_directory(Path("full"));
  WriteTestFile(Path("full/f"), "");
  // The rows run in order and build on each other: "made" is created, refused as existing and
  // later removed, and "full" is refused while it holds f, emptied by DelFile and then removed.
  struct Case {
    const char* what;
    uint8_t group, code;
    std::string name;
    int64_t result;
  } cases[] = {
      {"GetSize", 201, 38, "sized.dat", 1234},
      {"GetSize ignores case", 201, 38, "SIZED.DAT", 1234},
      {"GetSize with a wildcard", 201, 38, "s*.d?t", 1234},
      {"GetSize of a name with shell characters", 201, 38, "a;b $(touch pwned)", 2},
      {"GetSize of a missing file", 201, 38, "missing", -1},
      {"GetSize of a folder", 201, 38, "full", -1},
      {"IsFile", 201, 15, "sized.dat", 1},
      {"IsFile of a folder", 201, 15, "full", 0},
      {"IsFile of a missing file", 201, 15, "missing", 0},
      {"MakeDir", 201, 17, "made", 0},
      {"MakeDir of an existing folder", 201, 17, "made", 1},
      {"MakeDir in a missing folder", 201, 17, "no/such", 2},
      {"RemDir of a full folder", 201, 19, "full", 1},
      {"RemDir of a missing folder", 201, 19, "missing", 2},
      {"RemDir", 201, 19, "made", 0},
      {"DelFile", 201, 4, "full/f", 0},
      {"DelFile of a missing file", 201, 4, "missing", 2},
      {"DelFile of a name with shell characters", 201, 4, "a;b $(touch pwned)", 0},
      {"RemDir of the emptied folder", 201, 19, "full", 0},
      {"ChDir of a missing folder", 201, 18, "missing", 1},
      {"ChDir of a file", 201, 18, "sized.dat", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CallFile(ctx, c.group, c.code, {Name(c.name)}).Num, c.result);
  }
  // Linux has no drive letters: such names are missing files and folders.
  EXPECT_EQ(CallFile(ctx, 201, 18, {Text(u"C:\\")}).Num, 1);
  EXPECT_EQ(CallFile(ctx, 201, 38, {Text(u"C:\\autoexec.bat")}).Num, -1);
  EXPECT_EQ(CallFile(ctx, 201, 15, {Text(u"C:\\autoexec.bat")}).Num, 0);
  EXPECT_FALSE(std::filesystem::exists(Path("pwned")));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // A read-only file is deleted all the same.
  WriteTestFile(Path("ro"), "x");
  std::filesystem::permissions(Path("ro"), std::filesystem::perms::owner_read);
  EXPECT_EQ(CallFile(ctx, 201, 4, {Name("ro")}).Num, 0);
  EXPECT_FALSE(std::filesystem::exists(Path("ro")));

  // ChDir changes the directory of the whole process, so the old one is kept and put back before
  // dir is destroyed and other tests use relative names.
  std::filesystem::path before = std::filesystem::current_path();
  EXPECT_EQ(CallFile(ctx, 201, 18, {Text(hvAnsiToWide(dir.Path().string()))}).Num, 0);
  EXPECT_EQ(std::filesystem::current_path(), dir.Path());
  EXPECT_EQ(CallFile(ctx, 201, 38, {Text(u"sized.dat")}).Num, 1234);
  std::filesystem::current_path(before);
  EXPECT_EQ(TakeError().first, 0);
}

}  // namespace
