// The block ciphers and the hash under table encryption: Blowfish and AES-128
// block operations and MD5 come from nettle; what is ours is the chaining
// mode the table formats use (CBC whose last partial block is XORed with the
// next keystream block, so the length never changes) and the initial vector
// (a zero block encrypted once with the key).
//
// Only what reaches the files is here: one block cipher per key, CBC with its
// tail rule, and the MD5 digest.
//
// Invariants:
// - A cipher is keyed for its whole life (constructor to destructor); the
//   destructor wipes the key schedule, the initial vector and the chaining
//   value.
// - The chaining value carries over from call to call until Reset; callers
//   that encrypt every buffer on its own call Reset first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <nettle/aes.h>
#include <nettle/blowfish.h>

#include "foundation/hvObject.h"

// A key the cipher cannot take.  Its message never holds key bytes.
class EDCP_cipher : public Exception {
 public:
  using Exception::Exception;
};

class TDCP_blockcipher : public TObject {
 public:
  static constexpr int kMaxBlockSize = 16;

  TDCP_blockcipher(const TDCP_blockcipher&) = delete;
  TDCP_blockcipher& operator=(const TDCP_blockcipher&) = delete;
  ~TDCP_blockcipher() override;

  int BlockSize() const { return blockSize_; }

  // One block; in and out may be the same.
  virtual void EncryptECB(const uint8_t* in, uint8_t* out) const = 0;
  virtual void DecryptECB(const uint8_t* in, uint8_t* out) const = 0;

  // The chaining value back to the initial vector.
  void Reset();
  // In place.  Whole blocks: C = E(P xor CV), CV = C.  A tail of r bytes:
  // CV = E(CV), the tail XORed with its first r bytes.
  void EncryptCBC(uint8_t* buffer, size_t length);
  // In place, the inverse: P = D(C) xor CV, CV = C; the tail as above.
  void DecryptCBC(uint8_t* buffer, size_t length);

  const uint8_t* InitialVector() const { return iv_.data(); }
  const uint8_t* ChainingValue() const { return cv_.data(); }

 protected:
  explicit TDCP_blockcipher(int blockSize);
  // Sets the initial vector to E(zero block) and restarts the chaining; the
  // derived constructor calls it once its key schedule is in place.
  void InitVector();

 private:
  void XorTail(uint8_t* tail, size_t count);

  int blockSize_;
  std::array<uint8_t, kMaxBlockSize> iv_{};
  std::array<uint8_t, kMaxBlockSize> cv_{};
};

// Blowfish: 8-byte blocks, 32-bit halves big-endian, key of 8 to 56 bytes.
class TDCP_blowfish final : public TDCP_blockcipher {
 public:
  TDCP_blowfish(const uint8_t* key, size_t keyLength);
  ~TDCP_blowfish() override;
  void EncryptECB(const uint8_t* in, uint8_t* out) const override;
  void DecryptECB(const uint8_t* in, uint8_t* out) const override;

 private:
  blowfish_ctx ctx_;
};

// Rijndael with 16-byte blocks and a 16-byte key (AES-128), the only size the
// table formats use.
class TDCP_rijndael final : public TDCP_blockcipher {
 public:
  TDCP_rijndael(const uint8_t* key, size_t keyLength);
  ~TDCP_rijndael() override;
  void EncryptECB(const uint8_t* in, uint8_t* out) const override;
  void DecryptECB(const uint8_t* in, uint8_t* out) const override;

 private:
  aes128_ctx encryptCtx_;
  aes128_ctx decryptCtx_;
};

// MD5 (RFC 1321): the 16 digest bytes in the RFC's order.
std::array<uint8_t, 16> Md5Digest(const uint8_t* data, size_t length);

// Overwrites memory that held key material in a way the compiler keeps.
void WipeKeyMaterial(void* p, size_t n);
