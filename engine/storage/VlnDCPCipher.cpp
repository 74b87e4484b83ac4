/*
 * Encrypts and decrypts buffers in place with chained Blowfish or AES-128 blocks, and computes MD5
 * digests. A cipher's constructor sets its key and then derives the starting vector; cv_ carries
 * the chain from block to block and from call to call. Data may therefore be split over several
 * calls if all but the last are whole blocks, and Reset must come before a new message or a change
 * of direction.
 */
#include "engine/storage/VlnDCPCipher.h"

#include <cstring>
#include <string.h>

#include <nettle/md5.h>

void WipeKeyMaterial(void* p, size_t n) {
  // explicit_bzero is not optimised away, as a memset before the end of an object's life could be.
  if (n != 0) explicit_bzero(p, n);
}

TDCP_blockcipher::TDCP_blockcipher(int blockSize) : blockSize_(blockSize) {}

TDCP_blockcipher::~TDCP_blockcipher() {
  WipeKeyMaterial(iv_.data(), iv_.size());
  WipeKeyMaterial(cv_.data(), cv_.size());
}

void TDCP_blockcipher::InitVector() {
  iv_.fill(0);
  // Needs the key and the derived class's EncryptECB, so derived constructors call this last; the
  // base constructor could not.
  EncryptECB(iv_.data(), iv_.data());
  Reset();
}

void TDCP_blockcipher::Reset() { cv_ = iv_; }

void TDCP_blockcipher::XorTail(uint8_t* tail, size_t count) {
  // The tail is XORed with the re-encrypted chain value, so the same step encrypts and decrypts
  // and the length is kept. With 16-byte blocks, 20 bytes make one block and a tail of 4; input
  // shorter than a block is all tail.
  EncryptECB(cv_.data(), cv_.data());
  for (size_t j = 0; j < count; ++j) tail[j] ^= cv_[j];
}

void TDCP_blockcipher::EncryptCBC(uint8_t* buffer, size_t length) {
  const size_t n = static_cast<size_t>(blockSize_);
  size_t i = 0;
  for (; length - i >= n; i += n) {
    uint8_t* block = buffer + i;
    for (size_t j = 0; j < n; ++j) block[j] ^= cv_[j];
    EncryptECB(block, block);
    std::memcpy(cv_.data(), block, n);
  }
  if (i < length) XorTail(buffer + i, length - i);
}

void TDCP_blockcipher::DecryptCBC(uint8_t* buffer, size_t length) {
  const size_t n = static_cast<size_t>(blockSize_);
  std::array<uint8_t, kMaxBlockSize> cipherBlock;
  size_t i = 0;
  for (; length - i >= n; i += n) {
    uint8_t* block = buffer + i;
    // Decrypting in place overwrites the cipher block, which the next block still needs as its
    // chain value.
    std::memcpy(cipherBlock.data(), block, n);
    DecryptECB(block, block);
    for (size_t j = 0; j < n; ++j) block[j] ^= cv_[j];
    std::memcpy(cv_.data(), cipherBlock.data(), n);
  }
  if (i < length) XorTail(buffer + i, length - i);
}

TDCP_blowfish::TDCP_blowfish(const uint8_t* key, size_t keyLength) : TDCP_blockcipher(BLOWFISH_BLOCK_SIZE) {
  if (keyLength == 0 || keyLength > BLOWFISH_MAX_KEY_SIZE) throw EDCP_cipher(std::string("Invalid key size"));
  // nettle reports keys whose S-boxes hold a repeated entry as weak but has
  // set them up all the same; the stored formats take any password, so such a
  // key is used like any other.
  (void)blowfish_set_key(&ctx_, keyLength, key);
  InitVector();
}

TDCP_blowfish::~TDCP_blowfish() { WipeKeyMaterial(&ctx_, sizeof ctx_); }

void TDCP_blowfish::EncryptECB(const uint8_t* in, uint8_t* out) const {
  blowfish_encrypt(&ctx_, BLOWFISH_BLOCK_SIZE, out, in);
}

void TDCP_blowfish::DecryptECB(const uint8_t* in, uint8_t* out) const {
  blowfish_decrypt(&ctx_, BLOWFISH_BLOCK_SIZE, out, in);
}

TDCP_rijndael::TDCP_rijndael(const uint8_t* key, size_t keyLength) : TDCP_blockcipher(AES_BLOCK_SIZE) {
  if (keyLength != AES128_KEY_SIZE) throw EDCP_cipher(std::string("Invalid key size"));
  // Both key schedules are needed even for decryption alone: the starting vector and the tail use
  // the encrypting one.
  aes128_set_encrypt_key(&encryptCtx_, key);
  aes128_set_decrypt_key(&decryptCtx_, key);
  InitVector();
}

TDCP_rijndael::~TDCP_rijndael() {
  WipeKeyMaterial(&encryptCtx_, sizeof encryptCtx_);
  WipeKeyMaterial(&decryptCtx_, sizeof decryptCtx_);
}

void TDCP_rijndael::EncryptECB(const uint8_t* in, uint8_t* out) const {
  aes128_encrypt(&encryptCtx_, AES_BLOCK_SIZE, out, in);
}

void TDCP_rijndael::DecryptECB(const uint8_t* in, uint8_t* out) const {
  aes128_decrypt(&decryptCtx_, AES_BLOCK_SIZE, out, in);
}

std::array<uint8_t, 16> Md5Digest(const uint8_t* data, size_t length) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, length, data);
  std::array<uint8_t, 16> digest;
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest.data());
  // The context can still hold input bytes, so it is wiped once the digest is out.
  WipeKeyMaterial(&ctx, sizeof ctx);
  return digest;
}
