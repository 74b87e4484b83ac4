/*
 * Turns a password into a cipher object and runs buffers through it in place. VlnCreateEncryption
 * picks the class: the scrambler methods reduce the password to a 32-bit hash, the block ciphers
 * to a 16-byte digest. Encrypt and Decrypt first check the length, then hand the buffer to three
 * scrambler passes or to the owned cipher's CBC routines. The passes share nothing but the buffer
 * and the key, so decryption can undo them one at a time, last pass first.
 */
#include "engine/storage/VlnEncryption.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "engine/storage/VlnDCPCipher.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

constexpr int32_t kFastMaxLength = 65535;

// The argument text stays empty: nothing about the key or the data belongs
// in an error text.
void CheckLength(int32_t length, int32_t maximum, int errorNumber) {
  if (length < 0 || length > maximum) VlnRaiseEngineError(errorNumber);
}

// The scrambler: three passes, each with its own constants, each restarting
// from the key.  Every byte moves the two 16-bit registers on (steps 1 to 4)
// and then mixes with them, feeding the stored byte back (step 5), so that a
// change in one byte spreads to every later byte of the pass; the middle pass
// runs backwards so that it also spreads to every earlier one.
struct PassConstants {
  // p and q are added to H and L on every step; r and s are XORed into L and H only when the low
  // byte of L has even parity.
  uint16_t p, q, r, s;
};

constexpr PassConstants kPasses[3] = {
    {0x99AB, 0xBE0F, 0x3496, 0xE538},
    {0x2347, 0xCD15, 0x27BE, 0x83AD},
    {0x1D21, 0x46F8, 0x733F, 0x87B7},
};

class ScramblerRegisters {
 public:
  // L takes the low half of the key and H the high half: 0x12345678 gives L = 5678, H = 1234.
  explicit ScramblerRegisters(uint32_t key)
      : l_(static_cast<uint16_t>(key & 0xFFFF)), h_(static_cast<uint16_t>(key >> 16)) {}

  // With key 0 in pass 0, H becomes 99AB and L BE0F; swapping the end bits gives H = CCD5, L =
  // 7C1F. 1F has five bits set, so the parity branch is skipped and the first byte is mixed with
  // CC.
  void Advance(const PassConstants& k) {
    // Summed in 32 bits because the carry out of H goes into L below.
    const uint32_t sum = uint32_t{h_} + k.p;
    const uint16_t carry = sum > 0xFFFF ? 1 : 0;
    h_ = static_cast<uint16_t>(sum);
    l_ = static_cast<uint16_t>(l_ + k.q + carry);

    // Both end bits are read before either register shifts: the top bit of L moves to the top of
    // H, and the low bit of H to the bottom of L.
    const uint16_t lTop = l_ >> 15;
    const uint16_t hLow = h_ & 1;
    l_ = static_cast<uint16_t>((l_ << 1) | hLow);
    h_ = static_cast<uint16_t>((h_ >> 1) | (lTop << 15));

    if (std::popcount(static_cast<unsigned>(l_ & 0xFF)) % 2 == 0) {
      l_ ^= k.r;
      h_ ^= k.s;
      // Both bytes are saved first, as the low byte of H and the high byte of L trade places.
      const uint16_t hLowByte = h_ & 0x00FF;
      const uint16_t lHighByte = l_ >> 8;
      h_ = static_cast<uint16_t>((h_ & 0xFF00) | lHighByte);
      l_ = static_cast<uint16_t>((l_ & 0x00FF) | (hLowByte << 8));
      h_ = std::rotr(h_, 1);
    }
  }

  uint8_t Encrypt(uint8_t x) {
    const uint8_t stored = static_cast<uint8_t>(x + HighOfH());
    Feed(stored);
    return stored;
  }

  // Feeds the stored byte, not the recovered one, so the registers go through the same states as
  // in Encrypt. The arithmetic wraps at 256: with CC, 50 is stored as 1C, and 1C - CC gives 50
  // again.
  uint8_t Decrypt(uint8_t stored) {
    const uint8_t x = static_cast<uint8_t>(stored - HighOfH());
    Feed(stored);
    return x;
  }

 private:
  uint8_t HighOfH() const { return static_cast<uint8_t>(h_ >> 8); }

  void Feed(uint8_t stored) {
    l_ = static_cast<uint16_t>((l_ & 0xFF00) | ((l_ & 0x00FF) ^ stored));
    // Uses the low byte of L just updated above, so the stored byte reaches H too; swapping the
    // two lines would change the output.
    h_ = static_cast<uint16_t>(h_ ^ ((l_ & 0x00FF) << 8));
  }

  uint16_t l_;
  uint16_t h_;
};

void ScramblerPass(uint8_t* buffer, uint16_t length, uint32_t key, int pass, bool encrypt) {
  const PassConstants& k = kPasses[pass];
  ScramblerRegisters regs(key);
  const bool backwards = pass == 1;
  for (uint32_t n = 0; n < length; ++n) {
    // Decryption walks each pass in the same direction as encryption, since the registers depend
    // on the stored bytes already met.
    uint8_t& x = buffer[backwards ? length - 1 - n : n];
    regs.Advance(k);
    x = encrypt ? regs.Encrypt(x) : regs.Decrypt(x);
  }
}

std::unique_ptr<TDCP_blockcipher> MakeBlowfish(const std::u16string& password) {
  std::array<uint8_t, 16> key = VlnPasswordDigest(password);
  auto cipher = std::make_unique<TDCP_blowfish>(key.data(), key.size());
  // Wiped only after the constructor has run, as the cipher is keyed from this array.
  WipeKeyMaterial(key.data(), key.size());
  return cipher;
}

std::unique_ptr<TDCP_blockcipher> MakeRijndael(const std::u16string& password) {
  std::array<uint8_t, 16> key = VlnPasswordDigest(password);
  auto cipher = std::make_unique<TDCP_rijndael>(key.data(), key.size());
  WipeKeyMaterial(key.data(), key.size());
  return cipher;
}

}  // namespace

void VlnFastEncrypt(uint8_t* buffer, uint16_t length, uint32_t key) {
  for (int pass = 0; pass < 3; ++pass) ScramblerPass(buffer, length, key, pass, true);
}

void VlnFastDecrypt(uint8_t* buffer, uint16_t length, uint32_t key) {
  for (int pass = 2; pass >= 0; --pass) ScramblerPass(buffer, length, key, pass, false);
}

uint32_t VlnPasswordHash32(const std::u16string& password) {
  uint32_t h = 0x5A2B9D14;
  for (size_t i = 0; i < password.size(); ++i) {
    const uint32_t c = password[i];
    // i is 0-based: even i is an odd position counted from 1.
    h += (i % 2 == 0) ? (c << 16) : c;
    // Rotating after each unit makes the position count beyond odd and even: "b" gives 5A8D9D14,
    // rotated to 145A8D9D.
    h = std::rotr(h, 8);
  }
  return h;
}

std::array<uint8_t, 16> VlnPasswordDigest(const std::u16string& password) {
  std::vector<uint8_t> bytes(password.size() * 2);
  for (size_t i = 0; i < password.size(); ++i) ThvMemory::WriteWord(bytes.data(), 2 * i, password[i]);
  std::array<uint8_t, 16> digest = Md5Digest(bytes.data(), bytes.size());
  WipeKeyMaterial(bytes.data(), bytes.size());
  return digest;
}

void VlnScrambleMarker(std::string& marker) {
  std::reverse(marker.begin(), marker.end());
  // Inverting bytes and reversing their order do not affect each other, so a second call restores
  // the marker: 61 becomes 9E, then 61 again.
  for (char& c : marker) c = static_cast<char>(~static_cast<unsigned char>(c));
}

// The data is left alone, but a negative length is still refused, as in the other classes.
void TVlnNoEncryption::Encrypt(uint8_t*, int32_t length) { CheckLength(length, INT32_MAX, vleWriteError); }

void TVlnNoEncryption::Decrypt(uint8_t*, int32_t length) { CheckLength(length, INT32_MAX, vleReadError); }

TVlnFastEncryption::~TVlnFastEncryption() { WipeKeyMaterial(&key_, sizeof key_); }

void TVlnFastEncryption::Encrypt(uint8_t* buffer, int32_t length) {
  // Must come before the cast below, which would turn 65536 into 0 and 70000 into 4464.
  CheckLength(length, kFastMaxLength, vleWriteError);
  VlnFastEncrypt(buffer, static_cast<uint16_t>(length), key_);
}

void TVlnFastEncryption::Decrypt(uint8_t* buffer, int32_t length) {
  CheckLength(length, kFastMaxLength, vleReadError);
  VlnFastDecrypt(buffer, static_cast<uint16_t>(length), key_);
}

TVlnDCPEncryption::TVlnDCPEncryption(std::unique_ptr<TDCP_blockcipher> cipher) : cipher_(std::move(cipher)) {}

// Defined here because the header only forward-declares TDCP_blockcipher, and unique_ptr needs the
// complete type to delete it.
TVlnDCPEncryption::~TVlnDCPEncryption() = default;

void TVlnDCPEncryption::Encrypt(uint8_t* buffer, int32_t length) {
  CheckLength(length, INT32_MAX, vleWriteError);
  cipher_->Reset();
  cipher_->EncryptCBC(buffer, static_cast<size_t>(length));
}

void TVlnDCPEncryption::Decrypt(uint8_t* buffer, int32_t length) {
  CheckLength(length, INT32_MAX, vleReadError);
  // Decryption must start from the same chaining state as encryption did, whatever buffer the
  // cipher handled before.
  cipher_->Reset();
  cipher_->DecryptCBC(buffer, static_cast<size_t>(length));
}

TVlnBlowfishEncryption::TVlnBlowfishEncryption(const std::u16string& password)
    : TVlnDCPEncryption(MakeBlowfish(password)) {}

TVlnRijndaelEncryption::TVlnRijndaelEncryption(const std::u16string& password)
    : TVlnDCPEncryption(MakeRijndael(password)) {}

std::unique_ptr<TVlnEncryption> VlnCreateEncryption(TVlnEncryptionMethod method, const std::u16string& password) {
  // Tested before the empty-password check, as this method alone works without a password.
  if (method == temNone) return std::make_unique<TVlnNoEncryption>();
  if (password.empty()) return nullptr;
  switch (method) {
    case temProtection:
      return std::make_unique<TVlnNoEncryption>();
    case temClassic: {
      const size_t semicolon = password.find(u';');
      if (semicolon == std::u16string::npos) return nullptr;
      // Only the first semicolon splits: "a;b;c" is keyed with "b;c".
      return std::make_unique<TVlnFastEncryption>(VlnPasswordHash32(password.substr(semicolon + 1)));
    }
    case temFastEncrypt:
      return std::make_unique<TVlnFastEncryption>(VlnPasswordHash32(password));
    case temBlowfish:
      return std::make_unique<TVlnBlowfishEncryption>(password);
    case temRijndael:
      return std::make_unique<TVlnRijndaelEncryption>(password);
    // Also catches numbers outside the enum, such as 7.
    default:
      return nullptr;
  }
}
