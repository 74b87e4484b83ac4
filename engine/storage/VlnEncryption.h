// Table encryption: the one object through which every record, memo or blob
// block and header check text of an encrypted table passes on its way to and
// from the file.
//
// Invariants:
// - Encrypt and Decrypt work in place and never change the length; Decrypt
//   undoes Encrypt for the same object (or one built from the same password).
// - Every call starts afresh: the block ciphers restart their chaining at the
//   initial vector and the scrambler restarts from its key, so each buffer
//   (one record, one block) is encrypted on its own and encrypting the same
//   bytes twice gives the same result.
// - The byte layouts these produce are stored formats; they must not change.
// - Key material stays inside the objects: it is never written to a log or put
//   into an error text, and it is wiped when the object is freed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/hvObject.h"

class TDCP_blockcipher;

// The method of a table; its ordinal is the method number the data file keeps.
enum TVlnEncryptionMethod : uint8_t {
  temDefault = 0,      // replaced by a concrete method before a table is made
  temNone = 1,         // no password
  temProtection = 2,   // the password guards opening; data stays in clear
  temClassic = 3,      // scrambler keyed from the text after ";" in the password
  temFastEncrypt = 4,  // scrambler keyed with VlnPasswordHash32(password)
  temBlowfish = 5,
  temRijndael = 6,
};

class TVlnEncryption : public TObject {
 public:
  TVlnEncryption() = default;
  TVlnEncryption(const TVlnEncryption&) = delete;
  TVlnEncryption& operator=(const TVlnEncryption&) = delete;

  // Both work in place on length bytes at buffer.  A length of 0 does
  // nothing; a negative length, or one a method cannot carry, raises
  // EVlnEngine (write error for Encrypt, read error for Decrypt) and leaves
  // the buffer unchanged.
  virtual void Encrypt(uint8_t* buffer, int32_t length) = 0;
  virtual void Decrypt(uint8_t* buffer, int32_t length) = 0;
};

// temNone and temProtection.
class TVlnNoEncryption : public TVlnEncryption {
 public:
  TVlnNoEncryption() = default;
  void Encrypt(uint8_t* buffer, int32_t length) override;
  void Decrypt(uint8_t* buffer, int32_t length) override;
};

// temClassic and temFastEncrypt: the engine's own scrambler.  Its length is a
// 16-bit count, so a buffer above 65535 bytes is refused (it would otherwise
// stay partly in clear).
class TVlnFastEncryption : public TVlnEncryption {
 public:
  explicit TVlnFastEncryption(uint32_t key) : key_(key) {}
  ~TVlnFastEncryption() override;
  void Encrypt(uint8_t* buffer, int32_t length) override;
  void Decrypt(uint8_t* buffer, int32_t length) override;

 private:
  uint32_t key_;
};

// A block cipher in the chaining mode of the table formats (CBC with a
// length-keeping tail), keyed with VlnPasswordDigest(password).
class TVlnDCPEncryption : public TVlnEncryption {
 public:
  ~TVlnDCPEncryption() override;
  void Encrypt(uint8_t* buffer, int32_t length) override;
  void Decrypt(uint8_t* buffer, int32_t length) override;

 protected:
  explicit TVlnDCPEncryption(std::unique_ptr<TDCP_blockcipher> cipher);

 private:
  std::unique_ptr<TDCP_blockcipher> cipher_;
};

// temBlowfish: Blowfish with the 16-byte password digest as key.
class TVlnBlowfishEncryption : public TVlnDCPEncryption {
 public:
  explicit TVlnBlowfishEncryption(const std::u16string& password);
};

// temRijndael: AES-128 with the 16-byte password digest as key.
class TVlnRijndaelEncryption : public TVlnDCPEncryption {
 public:
  explicit TVlnRijndaelEncryption(const std::u16string& password);
};

// The encryption object a method number sets up from a password: temNone gives
// no encryption whatever the password; the others need a non-empty password;
// temClassic keys the scrambler with VlnPasswordHash32 of the text after the
// first ";" (which must be there).  Nothing (nullptr) when the method cannot be
// built from this password, and for temDefault.
std::unique_ptr<TVlnEncryption> VlnCreateEncryption(TVlnEncryptionMethod method, const std::u16string& password);

// 32-bit key from a password (fixed start value, code units added at
// alternating weights, rotated after each).
uint32_t VlnPasswordHash32(const std::u16string& password);

// MD5 of the password's UTF-16 code units as little-endian bytes.
std::array<uint8_t, 16> VlnPasswordDigest(const std::u16string& password);

// The transform of the password marker a data file stores in its header: the
// bytes reversed and each one inverted.  Its own inverse.
void VlnScrambleMarker(std::string& marker);

// The scrambler itself; length 0 leaves the buffer as it is.
void VlnFastEncrypt(uint8_t* buffer, uint16_t length, uint32_t key);
void VlnFastDecrypt(uint8_t* buffer, uint16_t length, uint32_t key);
