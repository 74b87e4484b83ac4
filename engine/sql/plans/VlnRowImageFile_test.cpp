// The file of row images: images of odd lengths across many block
// boundaries come back the same read forwards, backwards and at random;
// nothing past the last; and the file goes with the object, also when the
// temporary directory cannot be written.
#include "engine/sql/plans/VlnRowImageFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Images are computed from their row number, written, read back in several orders and compared
// with the same computation, so no expected data is stored. The second test follows the file on
// disk through the life of its object, then creates an object where no file can be made.
std::vector<uint8_t> ImageOf(int64_t n, size_t length) {
  std::vector<uint8_t> image(length);
  // 131 is odd, so the first bytes of two rows less than 256 apart differ and a block loaded at
  // the wrong row shows.
  for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(n * 131 + static_cast<int64_t>(i) * 7);
  return image;
}

TEST(RowImageFile, ImagesComeBackTheSameInAnyOrder) {
  // 13 into 100 bytes gives 7 images a block and a last block of 6; other cases have one image a
  // block, or no images at all.
  const struct {
    size_t length, block;
    int64_t count;
  } cases[] = {{13, 100, 1000}, {1, 1, 50}, {40, 4096, 777}, {64, 64, 3}, {7, 1000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", block " + std::to_string(c.block));
    TVlnRowImageFile file(c.length, c.block);
    ASSERT_FALSE(file.Failed());
    for (int64_t n = 0; n < c.count; ++n) ASSERT_TRUE(file.Append(ImageOf(n, c.length).data()));
    ASSERT_TRUE(file.Finish());
    EXPECT_EQ(file.Count(), c.count);
    EXPECT_LE(file.BlockBytes(), std::max(c.block, c.length));
    std::vector<int64_t> order;
    for (int64_t n = 0; n < c.count; ++n) order.push_back(n);
    for (int64_t n = c.count - 1; n >= 0; --n) order.push_back(n);
    std::mt19937 rng(57);
    for (int i = 0; i < 200 && c.count > 0; ++i) order.push_back(static_cast<int64_t>(rng() % c.count));
    std::vector<uint8_t> image(c.length);
    for (int64_t n : order) {
      ASSERT_TRUE(file.Read(n, image.data())) << n;
      ASSERT_EQ(image, ImageOf(n, c.length)) << n;
    }
    // The row number is checked before the file is touched, so a refused row does not mark the
    // file failed.
    EXPECT_FALSE(file.Read(c.count, image.data()));
    EXPECT_FALSE(file.Read(-1, image.data()));
    EXPECT_FALSE(file.Failed());
  }
}

TEST(RowImageFile, TheFileGoesWithTheObjectAndAnUnwritableDirectoryFailsIt) {
  std::string path;
  {
    TVlnRowImageFile file(8, 64);
    path = file.FilePath();
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  const char* old = std::getenv("TMPDIR");
  // A copy, since setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-vln-directory/", 1);
  // The constructor creates the file, so the variable can be put back right after it.
  TVlnRowImageFile file(8, 64);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_TRUE(file.Failed());
  const std::vector<uint8_t> image(8, 1);
  EXPECT_FALSE(file.Append(image.data()));
  std::vector<uint8_t> back(8);
  EXPECT_FALSE(file.Read(0, back.data()));
}

}  // namespace
