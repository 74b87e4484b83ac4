// The table data file as the engine table sees it: the abstract TVlnDataFile
// with the settings and structure every implementation shares, the password
// and encryption rules of the header, and the auto-increment helpers.
// TVlnDataFile1 (VlnDataFile1.h) implements it for the five table levels.
//
// Errors: operations answer 0 or a negative engine error number; a failure
// other than "no such record" (-19) is first handed to the error callback
// (the engine table passes its session's SetError) with its argument text.
// Arguments are file, column and table names, never a password.
//
// The password handed in is wiped from memory when it is replaced or the
// object goes; it never reaches a log or an error text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnDataFileFormat.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvObject.h"

class ThvFileSystem;

// Records an engine error (number, argument text) where the owner wants it.
using TVlnErrorCallback = std::function<void(int errorNumber, const std::string& argument)>;

// A check constraint of the table.
struct TConstraint {
  std::string name;
  std::u16string expression;
  std::u16string secondText;  // kept and stored at level 5, nothing sets it
};

// The characters a string or wide string column holds.
int32_t VlnFieldCharCapacity(const TColumnDefinition& c);

class TVlnDataFile : public TObject {
 public:
  explicit TVlnDataFile(TVlnErrorCallback onError);
  ~TVlnDataFile() override;
  TVlnDataFile(const TVlnDataFile&) = delete;
  TVlnDataFile& operator=(const TVlnDataFile&) = delete;

  // --- the operations, in slot order -------------------------------------
  virtual int32_t Reserved0() = 0;
  virtual ThvFileSystem* GetFileSystem() = 0;
  virtual bool IsOpen() = 0;
  virtual int64_t DataEnd() = 0;
  virtual int16_t GetFieldCount() = 0;
  virtual int32_t RecordCount() = 0;
  // 4 with the record id, or -1 (id 0x80000000) without a record-id column.
  virtual int32_t GetRecordId(const uint8_t* buffer, int32_t& id) = 0;
  virtual int32_t SetRecordId(uint8_t* buffer, int32_t id) = 0;
  // 0; failures raise EVlnEngine.  The key lists may be null.
  virtual int32_t OpenFile(bool readOnly, bool exclusive, TVlnNamedDefs* candidateKeys,
                           TVlnNamedDefs* foreignKeys) = 0;
  virtual int32_t CreateFile(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) = 0;
  virtual int32_t CloseFile() = 0;
  virtual int32_t DeleteAll() = 0;
  virtual int32_t Reserved12() = 0;
  virtual int32_t Flush() = 0;
  virtual void DiscardChanges() = 0;
  virtual int32_t Refresh() = 0;
  virtual bool CanAppend() = 0;
  virtual bool IsValidName(const std::string& name) = 0;
  // The expression is a calculation or default, or with flag 2 the range
  // "lower;upper"; the definition text is the enumeration's values separated
  // by "," or the linked table; the size is a string's length, a float's
  // decimals, a time's precision or a record id's start value.
  virtual int32_t AddField(const std::string& name, int type, const std::u16string& expression,
                           const std::u16string& specification, uint32_t flags, int32_t size) = 0;
  virtual std::array<uint8_t, kInfoBlockSize> GetInfoBlock() = 0;
  virtual void SetInfoBlock(const std::array<uint8_t, kTableKeySize>& tableKey) = 0;
  virtual int32_t AddConstraint(const std::string& name, const std::u16string& expression) = 0;
  virtual int32_t FirstRecord() = 0;
  virtual int32_t NextRecord(int32_t n) = 0;
  virtual int32_t PriorRecord(int32_t n) = 0;
  virtual int32_t LastRecord() = 0;
  virtual int32_t ReadRecord(int32_t n, uint8_t* buffer) = 0;
  // Encrypts the buffer in place for the write and restores it afterwards.
  virtual int32_t WriteRecord(int32_t n, uint8_t* buffer) = 0;
  virtual int32_t AppendRecord(uint8_t* buffer) = 0;
  virtual int32_t DropLastRecord() = 0;
  virtual void ReopenFile() = 0;
  virtual int32_t GetIdCounter() = 0;
  virtual int32_t SetIdCounter(int32_t value) = 0;
  virtual int32_t SetOption(int32_t value) = 0;
  virtual int32_t LoadIndexList() = 0;
  virtual int32_t SaveIndexList() = 0;
  virtual void DeleteIndexName(int n) = 0;

  // --- shared rules ---------------------------------------------------------
  // Hands the error to the callback and returns -number.
  int32_t ReportError(int number, const std::string& text);
  // Makes the encryption object from the method and the password.
  bool SetupEncryption();
  // Chooses the method and makes the encryption object from a stored
  // (unscrambled) marker of levels 1 to 4; false when the password does not
  // fit it.
  bool CheckPassword(const std::string& marker);
  // The marker a header of levels 1 to 4 stores for the method (before
  // scrambling); raises 186 for the classic method without ";" below level 4.
  std::string MarkerForMethod() const;

  void RaiseIdCounter(const uint8_t* buffer);
  void ReturnId(int32_t n);
  void AssignNextId(uint8_t* buffer);

  // --- settings and structure --------------------------------------------------
  int16_t Level() const { return level_; }
  void SetLevel(int16_t level) { level_ = level; }
  TVlnEncryptionMethod EncryptionMethod() const { return method_; }
  void SetEncryptionMethod(TVlnEncryptionMethod method) { method_ = method; }
  // The password, or for the classic method the password, ";" and the key.
  void SetPassword(const std::u16string& password);
  int32_t Capacity() const { return capacity_; }
  void SetCapacity(int32_t capacity) { capacity_ = capacity; }
  uint16_t RecordLength() const { return recordLength_; }
  const std::string& LanguageDriverName() const { return languageDriver_; }
  void SetLanguageDriverName(const std::string& name) { languageDriver_ = name; }
  std::vector<std::string>& IndexNames() { return indexNames_; }
  const std::vector<TConstraint>& Constraints() const { return constraints_; }
  bool HasMemo() const { return hasMemo_; }
  bool HasRecordId() const { return hasRecordId_; }
  bool HasBlob() const { return hasBlob_; }
  TVlnEncryption* Encryption() const { return encryption_.get(); }
  // Whether records pass through the encryption object.
  bool Encrypts() const { return encryption_ && method_ >= temClassic; }

 protected:
  void ForgetPasswordText();

  TVlnErrorCallback onError_;
  std::unique_ptr<TVlnEncryption> encryption_;
  std::u16string password_;
  std::string passwordText_;
  std::vector<TConstraint> constraints_;
  TVlnEncryptionMethod method_ = temNone;
  int16_t level_ = kDataFileMaxLevel;
  int32_t capacity_ = kDefaultCapacity;
  uint16_t recordLength_ = 0;
  std::vector<std::string> indexNames_;
  std::string languageDriver_;
  bool hasMemo_ = false;
  bool hasRecordId_ = false;
  bool hasBlob_ = false;
};
