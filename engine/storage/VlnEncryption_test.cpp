// Table encryption: the password helpers and the scrambler against bytes
// worked out by hand from their definitions, the block-cipher objects against
// bytes worked out from the key derivation, initial vector and chaining rule
// (with an independent cipher for the block operations), and round trips of
// every buffer length the table files can hand in.
#include "engine/storage/VlnEncryption.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t n, uint8_t first = 1) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

Bytes Encrypted(TVlnEncryption& e, Bytes b) {
  e.Encrypt(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

// --- password helpers -------------------------------------------------------

TEST(PasswordHash32, HandComputedValues) {
  struct Case {
    std::u16string password;
    uint32_t hash;
  };
  const Case cases[] = {
      {u"", 0x5A2B9D14},        // the start value
      {u"a", 0x145A8C9D},       // 5A2B9D14 + 00610000, rotated right by 8
      {u"ab", 0xFF145A8C},      // then + 0062 at the even position, rotated
      {u"ba", 0xFE145A8D},      // same units, other positions: another key
      {u"\uFFFF", 0x145A2A9D},  // the addition wraps at 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(VlnPasswordHash32(c.password), c.hash) << c.hash;
}

TEST(PasswordDigest, Md5OverLittleEndianCodeUnits) {
  auto digest = [](const std::u16string& pw) {
    const auto d = VlnPasswordDigest(pw);
    return Bytes(d.begin(), d.end());
  };
  // MD5 of 61 00 62 00 63 00
  EXPECT_EQ(digest(u"abc"), (Bytes{0xCE, 0x14, 0x73, 0xCF, 0x80, 0xC6, 0xB3, 0xFD, 0xA8, 0xE3, 0xDF, 0xC0, 0x06,
                                   0xAD, 0xC3, 0x15}));
  // MD5 of E4 00 AC 20: the low byte of each unit comes first
  EXPECT_EQ(digest(u"\u00E4\u20AC"), (Bytes{0x6C, 0x7D, 0xE0, 0x77, 0xA1, 0x0C, 0xEC, 0x34, 0x59, 0x0B, 0x20,
                                            0x97, 0xD0, 0x3E, 0xF5, 0xBF}));
  EXPECT_EQ(digest(u""), (Bytes{0xD4, 0x1D, 0x8C, 0xD9, 0x8F, 0x00, 0xB2, 0x04, 0xE9, 0x80, 0x09, 0x98, 0xEC, 0xF8,
                                0x42, 0x7E}));
}

TEST(ScrambleMarker, ReversesAndInverts) {
  struct Case {
    std::string plain, scrambled;
  };
  const Case cases[] = {
      {"abc", "\x9C\x9D\x9E"},
      {"_en:bf_", "\xA0\x99\x9D\xC5\x91\x9A\xA0"},
      {std::string("\xFF\x00\x80", 3), std::string("\x7F\xFF\x00", 3)},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.plain;
    VlnScrambleMarker(s);
    EXPECT_EQ(s, c.scrambled) << c.plain;
    VlnScrambleMarker(s);
    EXPECT_EQ(s, c.plain);
  }
}

// --- the scrambler ------------------------------------------------------------

// Key 0, one byte 0: pass 1 adds CC, pass 2 adds 89, pass 3 adds 0E, each the
// high byte of H after steps 1 to 4 of that pass's first step.
TEST(FastEncrypt, HandComputedBytes) {
  struct Case {
    uint32_t key;
    Bytes plain, cipher;
  };
  const Case cases[] = {
      {0x00000000, {0x00}, {0x63}},
      {0x12345678, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, {0x8E, 0x06, 0x3A, 0xA2, 0x00, 0x9F, 0x59, 0x7F}},
      {0xFFFFFFFF, {0x00, 0x01, 0x02, 0x03, 0x04}, {0xBB, 0x0E, 0x7D, 0x24, 0x45}},
  };
  for (const Case& c : cases) {
    Bytes b = c.plain;
    VlnFastEncrypt(b.data(), static_cast<uint16_t>(b.size()), c.key);
    EXPECT_EQ(b, c.cipher) << c.key;
    VlnFastDecrypt(b.data(), static_cast<uint16_t>(b.size()), c.key);
    EXPECT_EQ(b, c.plain) << c.key;

    TVlnFastEncryption object(c.key);
    EXPECT_EQ(Encrypted(object, c.plain), c.cipher);
  }
}

TEST(FastEncrypt, ZeroLengthAndWrongKey) {
  Bytes b = Counting(40);
  VlnFastEncrypt(b.data(), 0, 0x12345678);
  EXPECT_EQ(b, Counting(40));

  VlnFastEncrypt(b.data(), 40, 0x12345678);
  VlnFastDecrypt(b.data(), 40, 0x12345679);
  EXPECT_NE(b, Counting(40));
}

// --- block-cipher objects ----------------------------------------------------

// Key MD5("Geheim" as UTF-16LE); initial vector = E(zero block); whole blocks
// in CBC; a tail XORed with E(last ciphertext block), or with E(initial
// vector) when the buffer is shorter than a block.
TEST(BlockCipherEncryption, HandComputedBytes) {
  TVlnBlowfishEncryption blowfish(u"Geheim");
  TVlnRijndaelEncryption rijndael(u"Geheim");
  struct Case {
    TVlnEncryption* object;
    Bytes cipher;  // of 1, 2, 3, ...
  };
  const Case cases[] = {
      // Blowfish, IV C3 29 31 CF 99 E6 4B EB
      {&blowfish, {0xD0, 0x5F, 0xED, 0xD4, 0x47}},  // 5 bytes: E(IV) = D1 5D EE D0 42 ...
      {&blowfish, {0xC3, 0x38, 0xE8, 0xD5, 0x4F, 0xD5, 0xC3, 0xFF}},
      {&blowfish, {0xC3, 0x38, 0xE8, 0xD5, 0x4F, 0xD5, 0xC3, 0xFF, 0xF8, 0x10, 0xF5, 0x15, 0x13}},
      // Rijndael, IV 1A 69 78 7B 40 D9 25 CC 1B 2A 39 01 72 80 71 26
      {&rijndael, {0x82, 0x85, 0xD3, 0x1F, 0x08}},
      {&rijndael,
       {0x67, 0x9C, 0x70, 0xB3, 0x58, 0x64, 0xD5, 0xD3, 0x72, 0x16, 0x1B, 0x7C, 0xA2, 0x14, 0xAC, 0x4C}},
      {&rijndael, {0x67, 0x9C, 0x70, 0xB3, 0x58, 0x64, 0xD5, 0xD3, 0x72, 0x16, 0x1B, 0x7C, 0xA2, 0x14, 0xAC, 0x4C,
                   0xD5, 0x6A, 0x28, 0x07, 0xD7}},
  };
  for (const Case& c : cases) {
    const Bytes plain = Counting(c.cipher.size());
    Bytes b = plain;
    c.object->Encrypt(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_EQ(b, c.cipher) << b.size();
    c.object->Decrypt(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_EQ(b, plain) << b.size();
  }
}

// This password's digest is a key the cipher library flags as weak; the
// tables take any password, so it must encrypt like every other.
TEST(BlockCipherEncryption, WeakBlowfishKeyIsUsedAsGiven) {
  TVlnBlowfishEncryption blowfish(u"w66387");
  EXPECT_EQ(Encrypted(blowfish, Counting(13)),
            (Bytes{0xC9, 0xEF, 0x8C, 0x83, 0x9C, 0x11, 0x5D, 0xD8, 0x26, 0x5E, 0x49, 0x57, 0xE1}));
}

// --- every object -----------------------------------------------------------

struct Methods {
  TVlnNoEncryption none;
  TVlnFastEncryption fast{VlnPasswordHash32(u"Geheim")};
  TVlnBlowfishEncryption blowfish{u"Geheim"};
  TVlnRijndaelEncryption rijndael{u"Geheim"};
  std::vector<std::pair<const char*, TVlnEncryption*>> All() {
    return {{"none", &none}, {"fast", &fast}, {"blowfish", &blowfish}, {"rijndael", &rijndael}};
  }
};

// Each call starts from the same state: a record encrypted twice, or after
// another record, gives the same bytes.
TEST(Encryption, EveryCallStartsAfresh) {
  Methods m;
  for (auto [name, e] : m.All()) {
    const Bytes first = Encrypted(*e, Counting(29));
    Encrypted(*e, Counting(50, 9));
    EXPECT_EQ(Encrypted(*e, Counting(29)), first) << name;
  }
}

TEST(Encryption, ZeroAndBadLengths) {
  Methods m;
  Bytes big(70000, 0x5A);
  auto expectError = [&](auto call, int number, const char* name) {
    try {
      call();
      ADD_FAILURE() << name << " did not refuse";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), number) << name;
      EXPECT_TRUE(e.Description().empty()) << name;
    }
    EXPECT_EQ(big, Bytes(70000, 0x5A)) << name;
  };
  for (auto [name, e] : m.All()) {
    e->Encrypt(big.data(), 0);
    e->Decrypt(big.data(), 0);
    EXPECT_EQ(big, Bytes(70000, 0x5A)) << name;
    expectError([&] { e->Encrypt(big.data(), -1); }, vleWriteError, name);
    expectError([&] { e->Decrypt(big.data(), -1); }, vleReadError, name);
  }
  // The scrambler counts in 16 bits: a longer buffer would come out partly
  // in clear.
  for (int32_t n : {65536, 70000}) {
    expectError([&] { m.fast.Encrypt(big.data(), n); }, vleWriteError, "fast");
    expectError([&] { m.fast.Decrypt(big.data(), n); }, vleReadError, "fast");
  }
  // The block ciphers have no such limit.
  m.rijndael.Encrypt(big.data(), 70000);
  EXPECT_NE(big, Bytes(70000, 0x5A));
  m.rijndael.Decrypt(big.data(), 70000);
  EXPECT_EQ(big, Bytes(70000, 0x5A));
}

// Round trips of one method over the given lengths: the bytes come back, and
// (but for the clear method) the encrypted bytes differ from the plain ones
// and another password does not restore them.  One buffer serves every
// length.
void ExpectRoundTrips(size_t method, const std::vector<int32_t>& lengths) {
  Methods m;
  TVlnFastEncryption otherFast(VlnPasswordHash32(u"Geheim!"));
  TVlnBlowfishEncryption otherBlowfish(u"Geheim!");
  TVlnRijndaelEncryption otherRijndael(u"Geheim!");
  TVlnEncryption* others[] = {nullptr, &otherFast, &otherBlowfish, &otherRijndael};
  auto [name, e] = m.All()[method];
  TVlnEncryption* other = others[method];

  const Bytes plain = Counting(65535, 3);
  Bytes buf = plain;
  for (size_t i = 0; i < lengths.size(); ++i) {
    const int32_t n = lengths[i];
    e->Encrypt(buf.data(), n);
    if (other != nullptr && i % 64 == 0) {
      EXPECT_FALSE(std::equal(buf.begin(), buf.begin() + n, plain.begin())) << name << " " << n;
      other->Decrypt(buf.data(), n);
      EXPECT_FALSE(std::equal(buf.begin(), buf.begin() + n, plain.begin())) << name << " " << n;
      other->Encrypt(buf.data(), n);
    }
    e->Decrypt(buf.data(), n);
    if (!std::equal(buf.begin(), buf.begin() + n, plain.begin())) {
      ADD_FAILURE() << name << " does not restore length " << n;
      buf = plain;
    }
  }
}

class RoundTrip : public testing::TestWithParam<size_t> {};

// Every length up to 4096 (every tail after every small number of blocks),
// then lengths across the whole 16-bit range at an odd stride, and every
// length at the edges where a 16-bit count changes sign and ends.  Stepping
// all 65535 lengths costs minutes (each call works on all its bytes), so that
// sweep is the opt-in test below.
TEST_P(RoundTrip, AcrossTheLengthRange) {
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 4096; ++n) lengths.push_back(n);
  for (int32_t n = 4097; n < 32760; n += 251) lengths.push_back(n);
  for (int32_t n = 32760; n <= 32776; ++n) lengths.push_back(n);
  for (int32_t n = 32777; n < 65520; n += 251) lengths.push_back(n);
  for (int32_t n = 65520; n <= 65535; ++n) lengths.push_back(n);
  ExpectRoundTrips(GetParam(), lengths);
}

// Set VLN_EVERY_LENGTH=1 to step every length from 1 to 65535.
TEST_P(RoundTrip, EveryLength) {
  if (std::getenv("VLN_EVERY_LENGTH") == nullptr) GTEST_SKIP() << "set VLN_EVERY_LENGTH=1 to run";
  std::vector<int32_t> lengths(65535);
  std::iota(lengths.begin(), lengths.end(), 1);
  ExpectRoundTrips(GetParam(), lengths);
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, testing::Values(0, 1, 2, 3), [](const testing::TestParamInfo<size_t>& info) {
  return std::string(Methods().All()[info.param].first);
});

// --- choosing the object from the method ------------------------------------

TEST(CreateEncryption, ObjectPerMethod) {
  const Bytes plain = Counting(21);
  auto bytesOf = [&](TVlnEncryption* e) { return e == nullptr ? Bytes{} : Encrypted(*e, plain); };

  TVlnFastEncryption classic(VlnPasswordHash32(u"4711"));
  TVlnFastEncryption fast(VlnPasswordHash32(u"Geheim;4711"));
  TVlnBlowfishEncryption blowfish(u"Geheim");
  TVlnRijndaelEncryption rijndael(u"Geheim");

  struct Case {
    TVlnEncryptionMethod method;
    std::u16string password;
    bool made;
    Bytes expected;
  };
  const Case cases[] = {
      {temDefault, u"Geheim", false, {}},
      {temNone, u"", true, plain},
      {temNone, u"Geheim", true, plain},
      {temProtection, u"Geheim", true, plain},
      {temProtection, u"", false, {}},
      {temClassic, u"Geheim;4711", true, bytesOf(&classic)},  // keyed by the text after ";"
      {temClassic, u"Geheim", false, {}},
      {temClassic, u"", false, {}},
      {temFastEncrypt, u"Geheim;4711", true, bytesOf(&fast)},  // keyed by the whole password
      {temFastEncrypt, u"", false, {}},
      {temBlowfish, u"Geheim", true, bytesOf(&blowfish)},
      {temBlowfish, u"", false, {}},
      {temRijndael, u"Geheim", true, bytesOf(&rijndael)},
      {temRijndael, u"", false, {}},
      {static_cast<TVlnEncryptionMethod>(7), u"Geheim", false, {}},
  };
  for (const Case& c : cases) {
    auto e = VlnCreateEncryption(c.method, c.password);
    ASSERT_EQ(e != nullptr, c.made) << int(c.method);
    if (e) {
      EXPECT_EQ(bytesOf(e.get()), c.expected) << int(c.method);
    }
  }
}

}  // namespace
