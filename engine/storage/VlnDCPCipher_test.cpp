// The primitives against their published vectors, and the key checks that
// keep bad key lengths away from the library.
#include "engine/storage/VlnDCPCipher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Turns each pair of hex digits into one byte, so "4EF9" gives 0x4E and 0xF9. An odd last digit is
// dropped, and a pair without hex digits makes std::stoi throw.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(DCPCipher, BlowfishPublishedVector) {
  const std::vector<uint8_t> key(8, 0);
  TDCP_blowfish bf(key.data(), key.size());
  std::vector<uint8_t> block(8, 0);
  // One buffer serves as input and output, so these calls also check the in-place use the
  // interface permits.
  bf.EncryptECB(block.data(), block.data());
  EXPECT_EQ(block, Hex("4EF997456198DD78"));
  bf.DecryptECB(block.data(), block.data());
  EXPECT_EQ(block, std::vector<uint8_t>(8, 0));
}

TEST(DCPCipher, AesPublishedVector) {
  const auto key = Hex("000102030405060708090A0B0C0D0E0F");
  TDCP_rijndael aes(key.data(), key.size());
  auto block = Hex("00112233445566778899AABBCCDDEEFF");
  aes.EncryptECB(block.data(), block.data());
  EXPECT_EQ(block, Hex("69C4E0D86A7B0430D8CDB78070B4C55A"));
  aes.DecryptECB(block.data(), block.data());
  EXPECT_EQ(block, Hex("00112233445566778899AABBCCDDEEFF"));
}

TEST(DCPCipher, Md5PublishedVectors) {
  struct Case {
    std::string text, digest;
  };
  for (const Case& c : {Case{"", "D41D8CD98F00B204E9800998ECF8427E"}, Case{"abc", "900150983CD24FB0D6963F7D28E17F72"},
                        Case{"message digest", "F96B697D7CB7938D525A2F31AAF161D0"}}) {
    const auto d = Md5Digest(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(Bytes(d.data(), d.size()), Hex(c.digest)) << c.text;
  }
}

// The initial vector is the zero block under the key, and Reset returns to it.
TEST(DCPCipher, InitialVectorIsEncryptedZeroBlock) {
  const auto key = Hex("000102030405060708090A0B0C0D0E0F");
  std::vector<std::unique_ptr<TDCP_blockcipher>> ciphers;
  ciphers.push_back(std::make_unique<TDCP_blowfish>(key.data(), key.size()));
  ciphers.push_back(std::make_unique<TDCP_rijndael>(key.data(), key.size()));
  for (auto& c : ciphers) {
    const size_t n = static_cast<size_t>(c->BlockSize());
    std::vector<uint8_t> zero(n, 0);
    // From here on zero holds the encrypted zero block; the comparison after Reset relies on that
    // too.
    c->EncryptECB(zero.data(), zero.data());
    EXPECT_EQ(Bytes(c->InitialVector(), n), zero);
    std::vector<uint8_t> buf(n, 7);
    // Chaining starts at the initial vector. After one whole block the chaining value must equal
    // that block's ciphertext, which EncryptCBC has left in buf.
    c->EncryptCBC(buf.data(), buf.size());
    EXPECT_EQ(Bytes(c->ChainingValue(), n), buf);
    c->Reset();
    EXPECT_EQ(Bytes(c->ChainingValue(), n), zero);
  }
}

TEST(DCPCipher, KeySizesOutsideTheCipherAreRefused) {
  const std::vector<uint8_t> key(64, 1);
  // 57 is one byte above the upper limit of 56. The key vector has 64 bytes, so even the longest
  // length tried stays inside it.
  for (size_t n : {size_t{0}, size_t{57}, size_t{64}})
    EXPECT_THROW(TDCP_blowfish(key.data(), n), EDCP_cipher) << n;
  // 15 and 17 lie on either side of the one accepted length; 32, a key length of AES-256, is
  // refused as well.
  for (size_t n : {size_t{0}, size_t{15}, size_t{17}, size_t{32}})
    EXPECT_THROW(TDCP_rijndael(key.data(), n), EDCP_cipher) << n;
  // The text is compared whole, so a message that carried key bytes would fail here.
  try {
    TDCP_rijndael(key.data(), 15);
  } catch (const EDCP_cipher& e) {
    EXPECT_STREQ(e.what(), "Invalid key size");
  }
  for (size_t n : {size_t{1}, size_t{8}, size_t{16}, size_t{56}}) EXPECT_NO_THROW(TDCP_blowfish(key.data(), n)) << n;
}

}  // namespace
