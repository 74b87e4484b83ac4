/*
 * Checks the memory stream's growth, its position rules and the ownership of a lent block, each
 * test building its own stream. The expected numbers follow from 4096-byte rounding and from a
 * position that may stand beyond the size.
 */
#include "foundation/hvMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

TEST(ThvMemoryStream, GrowsIn4096ByteStepsAndNeverShrinks) {
  ThvMemoryStream s;
  EXPECT_EQ(s.Capacity(), 0);
  uint8_t b = 1;
  s.Write(&b, 1);
  EXPECT_EQ(s.Capacity(), 4096);
  std::vector<uint8_t> more(4096, 2);
  // This write ends at 1 + 4096 = 4097, one byte over the first step, so a second step is needed.
  s.Write(more.data(), 4096);
  EXPECT_EQ(s.GetSize(), 4097);
  EXPECT_EQ(s.Capacity(), 8192);
  s.SetSize(10);
  EXPECT_EQ(s.Capacity(), 8192);
  s.SetCapacity(8193);
  EXPECT_EQ(s.Capacity(), 12288);
}

TEST(ThvMemoryStream, SetSizePullsPositionBackAndReadStopsAtSize) {
  ThvMemoryStream s;
  std::vector<uint8_t> data(30);
  for (int i = 0; i < 30; ++i) data[i] = static_cast<uint8_t>(i);
  s.Write(data.data(), 30);
  s.SetPosition(20);
  s.SetSize(10);
  EXPECT_EQ(s.GetPosition(), 10);
  uint8_t buf[8];
  EXPECT_EQ(s.Read(buf, 8), 0);  // at the size
  s.SetPosition(50);
  EXPECT_EQ(s.Read(buf, 8), 0);  // past the size
  s.SetPosition(6);
  EXPECT_EQ(s.Read(buf, 8), 4);  // cut to size - position
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[3], 9);
}

TEST(ThvMemoryStream, SeekOriginsAreNotClamped) {
  ThvMemoryStream s;
  uint8_t d[100] = {};
  s.Write(d, 100);
  EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 10);
  EXPECT_EQ(s.Seek(5, TSeekOrigin::soCurrent), 15);
  EXPECT_EQ(s.Seek(-20, TSeekOrigin::soEnd), 80);
  // 100 + 50: the position may pass the size, which stays 100 until something is written there.
  EXPECT_EQ(s.Seek(50, TSeekOrigin::soEnd), 150);
}

TEST(ThvMemoryStream, WritePastTheSizeFillsTheGapWithZeros) {
  ThvMemoryStream s;
  uint8_t one = 0xAB;
  // The stream is still empty, so the write has to clear bytes 0 to 4 itself; realloc leaves new
  // memory undefined.
  s.SetPosition(5);
  s.Write(&one, 1);
  EXPECT_EQ(s.GetSize(), 6);
  EXPECT_EQ(std::memcmp(s.Memory(), "\0\0\0\0\0\xAB", 6), 0);
}

TEST(ThvMemoryStream, LentBufferIsReadAndReleased) {
  auto* block = static_cast<uint8_t*>(std::malloc(4));
  std::memcpy(block, "abcd", 4);
  ThvMemoryStream* s = ThvMemoryStream::CreateOnBuffer(block, 4);
  char out[4];
  EXPECT_EQ(s->Read(out, 4), 4);
  EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
  // Has to precede the delete, or the destructor and the std::free below would both free the
  // block.
  s->ReleaseBuffer();
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_EQ(s->Memory(), nullptr);
  delete s;  // must not free the lent block
  std::free(block);
}

TEST(ThvMemoryStream, ReadBufferRefusesShortReads) {
  ThvMemoryStream s;
  uint8_t d[3] = {1, 2, 3};
  s.Write(d, 3);
  s.SetPosition(0);
  uint8_t out[4];
  // Only 3 of the 4 bytes are there: Read would return 3, ReadBuffer throws.
  EXPECT_THROW(s.ReadBuffer(out, 4), EStreamError);
}
