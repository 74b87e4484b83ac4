// TVlnDataFile1: the data file of table levels 1 to 5 (layout in
// VlnDataFileFormat.h) on top of a client storage of the page manager.
//
// It owns its client storage and one page site.  A file it creates gets
// logical pages of 4096 bytes; a file it opens keeps the page size its
// storage already has.  Header bytes and records are reached only through
// ReadAt and WriteAt, which never leave the storage's pages.
//
// Invariants while a file is open:
// - position holds the header size; record n lies at position + (n - 1) *
//   record length;
// - every column's occupied bytes fit the type the column has, and together
//   they fit the record length, so field offsets never leave a record buffer;
// - the header is read only from bytes the file holds, and the record count
//   never exceeds the whole records the file holds when the header was read
//   (levels 1 to 4).  A larger stored count is lowered in
//   memory; it is written back only when this process holds the file
//   exclusively and writable, and only after the password was accepted, so a
//   record another process is appending is never cut off and a wrong
//   password never writes.  Otherwise the next record operation, run under
//   the table's write lock, stores the right count (an append at the flush
//   that follows it).
// - an append raises the count in memory only: the header's count and the
//   storage's page count follow at the next Flush (or the next stored count),
//   which the table runs before another session may read the file.  A
//   Refresh flushes them first (it releases every cached page), a close
//   stores them; DiscardChanges drops them with the pages the appends wrote.
// - nothing is written to the file while its header is being read, and a
//   failed open leaves the file as it was.
// - WriteAt encrypts the caller's buffer in place and always decrypts it
//   again, after a failed write too.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnDataFile.h"

struct THeaderKeys;

// The bounds of a column with a value range.
struct TValueRange {
  int16_t column;  // 1-based
  double lower;
  double upper;
};

class TVlnDataFile1 : public TVlnDataFile {
 public:
  static constexpr int32_t kCreatePageSize = 4096;

  TVlnDataFile1(std::unique_ptr<TVlnClientStorage> storage, TVlnErrorCallback onError);
  ~TVlnDataFile1() override;

  int32_t Reserved0() override { return 0; }
  ThvFileSystem* GetFileSystem() override;
  bool IsOpen() override;
  int64_t DataEnd() override;
  int16_t GetFieldCount() override { return static_cast<int16_t>(columns_.size()); }
  int32_t RecordCount() override { return recordCount_; }
  int32_t GetRecordId(const uint8_t* buffer, int32_t& id) override;
  int32_t SetRecordId(uint8_t* buffer, int32_t id) override;
  int32_t OpenFile(bool readOnly, bool exclusive, TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) override;
  int32_t CreateFile(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) override;
  int32_t CloseFile() override;
  int32_t DeleteAll() override;
  int32_t Reserved12() override { return 0; }
  int32_t Flush() override;
  void DiscardChanges() override;
  int32_t Refresh() override;
  bool CanAppend() override { return recordCount_ < INT32_MAX; }
  bool IsValidName(const std::string& name) override;
  int32_t AddField(const std::string& name, int type, const std::u16string& expression,
                   const std::u16string& specification, uint32_t flags, int32_t size) override;
  std::array<uint8_t, kInfoBlockSize> GetInfoBlock() override;
  void SetInfoBlock(const std::array<uint8_t, kTableKeySize>& tableKey) override { tableKey_ = tableKey; }
  int32_t AddConstraint(const std::string& name, const std::u16string& expression) override;
  int32_t FirstRecord() override;
  int32_t NextRecord(int32_t n) override;
  int32_t PriorRecord(int32_t n) override;
  int32_t LastRecord() override;
  int32_t ReadRecord(int32_t n, uint8_t* buffer) override;
  // Records first to first + count - 1 one after another into buffer
  // (count * RecordLength() bytes), each decrypted on its own as ReadRecord
  // gives it: an index build reads every record, and a read per record
  // finds its page anew each time.
  int32_t ReadRecords(int32_t first, int32_t count, uint8_t* buffer);
  int32_t WriteRecord(int32_t n, uint8_t* buffer) override;
  int32_t AppendRecord(uint8_t* buffer) override;
  int32_t DropLastRecord() override;
  void ReopenFile() override;
  int32_t GetIdCounter() override;
  int32_t SetIdCounter(int32_t value) override;
  int32_t SetOption(int32_t value) override;
  int32_t LoadIndexList() override;
  int32_t SaveIndexList() override;
  void DeleteIndexName(int n) override;

  // Column i from 1; false outside the columns.
  bool GetColumnDef(int i, TColumnDefinition& out) const;
  // 0 or -2: count bytes at position, decrypted in place when asked.
  int32_t ReadAt(uint8_t* buffer, int32_t count, bool decrypt, uint64_t position);
  // 0 or -3; the file grows as needed.  The buffer holds its own bytes again
  // when this returns.
  int32_t WriteAt(uint8_t* buffer, int32_t count, bool encrypt, uint64_t position);
  // 0 or -3: the count into the header, and the storage sized to the records.
  int32_t StoreRecordCount();
  bool LastSite();
  // True while appends have raised the count past what the header holds.
  bool CountPending() const { return countPending_; }
  // For the next opens: the header is read only for its structure and
  // rules, without the password where they are stored unencrypted (levels 1
  // to 4, and level 5 without encryption or with the protection method).  A
  // file opened so is for reading its rules only: its records stay unread.
  void SetRulesOnly(bool on) { rulesOnly_ = on; }

  const TTableDefinition& Columns() const { return columns_; }
  const std::vector<int16_t>& ColumnOffsets() const { return offsets_; }
  const std::vector<TValueRange>& ValueRanges() const { return ranges_; }
  const std::array<uint8_t, kTableKeySize>& TableKey() const { return tableKey_; }
  int16_t RecordIdColumn() const { return recordIdColumn_; }
  int32_t AutoIncrementStart() const { return autoIncStart_; }
  uint64_t HeaderSize() const { return position_; }
  TVlnClientStorage& Storage() { return *storage_; }
  const std::string& FileName() const { return storage_->Name(); }

 private:
  // Header reading and writing (VlnDataFileHeader.cpp); all raise EVlnEngine.
  void ReadHeader(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys);
  void ReadHeader1To4(THeaderKeys& keys);
  void ReadHeader5(THeaderKeys& keys);
  void ReadDescriptors1To4(THeaderReader& r, int storedCount);
  void CheckColumnSizes() const;
  void CheckTableKey() const;
  void FillUnstoredWidths();
  void DeriveColumnFacts();
  void RenameDuplicateColumns();
  void ClampRecordCount();
  bool FirstRecordPlausible();
  void WriteHeader(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys);
  void WriteHeader1To4(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys);
  void WriteHeader5(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys);
  void WriteDescriptors1To4(THeaderWriter& w);
  // The index-name area of the level as it is to be stored; false when the
  // names do not fit it.
  bool BuildIndexArea(std::vector<uint8_t>& area) const;
  // Names 6 to 15 of level 1 into the ".cin" file; false on failure.
  bool SaveSideFile() const;
  std::string SideFileName() const;
  std::string SelfTableName() const;
  std::u16string TableKeyText() const;
  void TableKeyFromText(const std::u16string& text);
  // The bytes the file holds (the pages past its end read as zeros, which
  // must not pass for header or records).
  int64_t FileBytes() const;
  THeaderReader FileReader(uint64_t position);

  void BuildOffsets();
  void ForgetStructure();
  uint64_t RecordPosition(int32_t n) const;
  bool HasRecordIdType() const;
  int64_t CounterPosition() const;
  void CloseAfterFailedOpen();
  void DiscardCreatedFile();

  std::unique_ptr<TVlnClientStorage> storage_;
  std::unique_ptr<TVlnStoragePageSite> site_;
  // The record count's own site: a count stored on every deletion would
  // otherwise move site_ off the records' tile and back each time.
  std::unique_ptr<TVlnStoragePageSite> countSite_;
  // The last record's site (ReadRecord); false when it cannot be made.
  std::unique_ptr<TVlnStoragePageSite> lastSite_;
  int32_t recordCount_ = 0;
  TTableDefinition columns_;
  uint64_t position_ = 0;
  int16_t recordIdColumn_ = 0;
  std::vector<TValueRange> ranges_;
  std::array<uint8_t, kTableKeySize> tableKey_{};
  int32_t autoIncStart_ = 0;
  std::vector<int16_t> offsets_;
  // Set while reading a header whose stored count had to be lowered.
  bool countLowered_ = false;
  bool countPending_ = false;
  bool rulesOnly_ = false;
  int64_t trustedEnd_ = 0;  // bytes known to be in the file or written by us; 0: ask again
};
