/*
 * Checks the block's byte layout against a copy assembled independently by HandBlock, so that an
 * error shared by Encode and Decode cannot cancel itself out. One test decodes such a block, one
 * compares encoded bytes with it, and the last one probes the field lengths.
 */
#include "app/shell/model/QelBoundBlock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t kMask = 0x12345678;

// The block as the documented offsets lay it out, written by hand.
std::vector<uint8_t> HandBlock(const std::string& name, int16_t mode, const std::string& clearPassword, uint32_t key) {
  std::vector<uint8_t> b(kQelBoundBlockSize, 0);
  for (size_t i = 0; i < name.size(); ++i) b[i] = static_cast<uint8_t>(name[i]);
  // Low byte first, two's complement: -3 is 0xFFFD and is stored as FD FF.
  b[256] = static_cast<uint8_t>(mode & 0xFF);
  b[257] = static_cast<uint8_t>((mode >> 8) & 0xFF);
  // Scrambled: reversed, every byte inverted.
  for (size_t i = 0; i < clearPassword.size(); ++i)
    b[258 + i] = static_cast<uint8_t>(~static_cast<uint8_t>(clearPassword[clearPassword.size() - 1 - i]));
  // For key 4711 (0x1267) the stored value is 0x1234441F, laid down as 1F 44 34 12.
  const uint32_t stored = key ^ kMask;
  for (int i = 0; i < 4; ++i) b[519 + i] = static_cast<uint8_t>(stored >> (8 * i));
  return b;
}

TEST(QelBoundBlockTest, DecodesTheDocumentedLayout) {
  const auto bytes = HandBlock("Einkauf.VLN", 1, "Geheim", 4711);
  const TQelBoundBlock block = TQelBoundBlock::Decode(bytes.data(), kMask);
  EXPECT_EQ(block.ProjectFileName, "Einkauf.VLN");
  EXPECT_EQ(block.UserMode, 1);
  EXPECT_EQ(block.Password, "Geheim");
  EXPECT_EQ(block.Key, 4711u);
}

TEST(QelBoundBlockTest, EncodesTheSameBytesAsWrittenByHand) {
  TQelBoundBlock block;
  block.ProjectFileName = "Demo/Einkauf.VLN";
  block.UserMode = -3;
  block.Password = "Ab;1";
  block.Key = 0xCAFEBABE;
  // Filled with 0xEE so that the comparison fails if Encode leaves any byte of the block
  // unwritten.
  std::vector<uint8_t> bytes(kQelBoundBlockSize, 0xEE);
  block.Encode(bytes.data(), kMask);
  EXPECT_EQ(bytes, HandBlock("Demo/Einkauf.VLN", -3, "Ab;1", 0xCAFEBABE));
}

// The two limits differ by the terminating zero: a name may take all 256 bytes, while a password
// may take 260 of its 261.
TEST(QelBoundBlockTest, ANameFillingItsFieldUsesAll256Characters) {
  const std::string name(256, 'x');
  auto bytes = HandBlock(name, 2, "", 0);
  EXPECT_EQ(TQelBoundBlock::Decode(bytes.data(), kMask).ProjectFileName, name);
  TQelBoundBlock block;
  block.ProjectFileName = name + "y";
  EXPECT_THROW(block.Encode(bytes.data(), kMask), std::invalid_argument);
  block.ProjectFileName = "a";
  block.Password = std::string(261, 'p');
  EXPECT_THROW(block.Encode(bytes.data(), kMask), std::invalid_argument);
  block.Password = std::string(260, 'p');
  block.Encode(bytes.data(), kMask);
  EXPECT_EQ(TQelBoundBlock::Decode(bytes.data(), kMask).Password, block.Password);
}

}  // namespace
