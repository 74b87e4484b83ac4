/*
 * Runs RAM files against real files in a temporary directory and checks the status, the position
 * and the bytes on disk after each step. The cases cover loading around the size limit,
 * length-prefixed strings, saving on close, positions outside the block and the stream on top. The
 * status is shared by the whole process, so each check has to follow its call directly. Blocks
 * created with an empty name never reach the disk.
 */
#include "foundation/VlnRamFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete on return.
  // Binary mode keeps line ends as they are.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VlnRamFile, LoadUpToTheLimit) {
  TempDir dir;
  std::string exact = dir.File("exact"), over = dir.File("over");
  WriteFile(exact, std::string(kRamFileCapacity, 'x'));
  WriteFile(over, std::string(kRamFileCapacity + 1, 'x'));

  TRamFile f;
  VlnRamLoadFile(f, exact);
  EXPECT_EQ(VlnRamFileStatus(), 0);
  EXPECT_TRUE(f.open);
  EXPECT_EQ(f.size, kRamFileCapacity);
  EXPECT_EQ(f.position, 0);
  EXPECT_TRUE(f.fileName.empty());
  VlnRamClose(f, true);  // a loaded file has no name: nothing is written
  EXPECT_EQ(fs::file_size(exact), static_cast<uintmax_t>(kRamFileCapacity));

  VlnRamLoadFile(f, over);
  EXPECT_EQ(VlnRamFileStatus(), 1);
  EXPECT_FALSE(f.open);
  EXPECT_EQ(f.memory, nullptr);

  VlnRamLoadFile(f, dir.File("missing"));
  // Here 2 is the I/O result for a missing file. After a read, write or seek the same number means
  // a place beyond the size, so the status has meaning only together with the call before it.
  EXPECT_EQ(VlnRamFileStatus(), 2);
  EXPECT_FALSE(f.open);

  VlnRamLoadFile(f, dir.Path().string());
  EXPECT_NE(VlnRamFileStatus(), 0);
  EXPECT_FALSE(f.open);
}

TEST(VlnRamFile, ReadsAndStrings) {
  TempDir dir;
  std::string path = dir.File("data");
  // length 3 "abc", length 0, then two loose bytes
  WriteFile(path, std::string("\x03\0\0\0abc\0\0\0\0\x07\x08", 13));
  TRamFile f;
  VlnRamLoadFile(f, path);
  ASSERT_EQ(VlnRamFileStatus(), 0);
  std::string s;
  VlnRamReadString(f, s);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(f.position, 7);
  VlnRamReadString(f, s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(VlnRamFileStatus(), 0);
  EXPECT_EQ(f.position, 11);  // only the 4 bytes of the length
  EXPECT_FALSE(VlnRamEof(f));

  // The 0xEE filling shows that a refused read leaves the buffer alone instead of delivering the
  // two bytes that remain.
  uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  VlnRamRead(f, buf, 3);  // 2 bytes remain
  EXPECT_EQ(VlnRamFileStatus(), 2);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(f.position, 11);
  VlnRamRead(f, buf, 2);
  EXPECT_EQ(VlnRamFileStatus(), 0);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1], 8);
  EXPECT_TRUE(VlnRamEof(f));
  VlnRamClose(f, false);
  EXPECT_TRUE(VlnRamEof(f));
}

TEST(VlnRamFile, DamagedStringLengthReadsNothing) {
  TempDir dir;
  std::string path = dir.File("damaged");
  // The literal is split because a, b and c are hex digits and would otherwise be taken into the
  // last \xFF escape.
  WriteFile(path, std::string("\xFF\xFF\xFF\xFF" "abc", 7));
  TRamFile f;
  VlnRamLoadFile(f, path);
  std::string s = "before";
  VlnRamReadString(f, s);
  EXPECT_EQ(VlnRamFileStatus(), 2);
  EXPECT_EQ(s, "");
  VlnRamClose(f, false);
}

TEST(VlnRamFile, CreateWriteAndClose) {
  TempDir dir;
  std::string path = dir.File("out");
  TRamFile f;
  VlnRamCreate(f, path);
  EXPECT_EQ(VlnRamFileStatus(), 0);
  EXPECT_EQ(f.size, kRamFileCapacity);
  VlnRamWriteString(f, "hello");
  VlnRamWrite(f, "!", 1);
  // Four length bytes, five for "hello" and one for "!".
  EXPECT_EQ(f.position, 10);
  VlnRamClose(f, true);
  EXPECT_EQ(VlnRamFileStatus(), 0);
  EXPECT_FALSE(f.open);
  EXPECT_EQ(ReadFile(path), std::string("\x05\0\0\0hello!", 10));  // exactly the bytes written

  // closing without write leaves no file
  std::string other = dir.File("other");
  VlnRamCreate(f, other);
  VlnRamWrite(f, "x", 1);
  VlnRamClose(f, false);
  // Creating a RAM file does not touch the disk; the file would first appear on a close with
  // write.
  EXPECT_FALSE(fs::exists(other));
}

TEST(VlnRamFile, WritingPastTheCapacity) {
  TempDir dir;
  std::string path = dir.File("full");
  TRamFile f;
  VlnRamCreate(f, path);
  std::vector<uint8_t> block(kRamFileCapacity, 'z');
  // Leaves exactly one free byte, so the next write ends on the capacity and the one after it is
  // the first to be refused.
  VlnRamWrite(f, block.data(), kRamFileCapacity - 1);
  VlnRamWrite(f, "a", 1);
  EXPECT_EQ(VlnRamFileStatus(), 0);
  VlnRamWrite(f, "b", 1);  // the 2,000,001st byte
  EXPECT_EQ(VlnRamFileStatus(), 2);
  EXPECT_EQ(f.position, kRamFileCapacity);
  VlnRamClose(f, true);
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(kRamFileCapacity));
  // The refused 'b' has not replaced the last byte.
  EXPECT_EQ(ReadFile(path).back(), 'a');
}

TEST(VlnRamFile, SeekBeyondTheSize) {
  TRamFile f;
  VlnRamCreate(f, std::string());
  VlnRamSeek(f, 10);
  EXPECT_EQ(VlnRamFileStatus(), 0);
  EXPECT_EQ(f.Cursor(), f.memory.get() + 10);
  VlnRamSeek(f, kRamFileCapacity + 5);
  EXPECT_EQ(VlnRamFileStatus(), 2);
  EXPECT_EQ(f.position, kRamFileCapacity + 5);  // set all the same
  EXPECT_EQ(f.Cursor(), nullptr);
  uint8_t b = 0;
  VlnRamRead(f, &b, 1);
  EXPECT_EQ(VlnRamFileStatus(), 2);
  VlnRamSeek(f, -4);
  EXPECT_EQ(VlnRamFileStatus(), 2);
  // -4 + 6 is 2, so a check of the end alone would let this write through; the start has to be
  // tested as well.
  VlnRamWrite(f, "abcdef", 6);  // must not reach before the block
  EXPECT_EQ(VlnRamFileStatus(), 2);
  EXPECT_TRUE(VlnRamEof(f));
  VlnRamClose(f, true);  // no name: nothing written
  // Close sets the status to 0 at its start, so the 2 of the refused write is gone.
  EXPECT_EQ(VlnRamFileStatus(), 0);
}

TEST(VlnRamFile, Stream) {
  TRamFile f;
  VlnRamCreate(f, std::string());
  TRamFileStream stream(f);
  stream.WriteBuffer("0123456789", 10);
  EXPECT_EQ(stream.Seek(2, TSeekOrigin::soBeginning), 2);
  char buf[4] = {};
  stream.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  // The read ended at 2 + 3 = 5, and one back from there is 4.
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soCurrent), 4);
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), kRamFileCapacity - 2);
  EXPECT_EQ(stream.GetSize(), kRamFileCapacity);
  EXPECT_THROW(stream.ReadBuffer(buf, 3), EStreamError);  // only 2 bytes remain
  // The read that raised has not moved the position, so the two remaining bytes could still be
  // read.
  EXPECT_EQ(stream.GetPosition(), kRamFileCapacity - 2);
  EXPECT_THROW(stream.SetSize(5), EStreamError);
  VlnRamClose(f, false);
}

}  // namespace
