// A relation for tests: it opens by building the columns it was given, can
// be told to fail its open, and answers every other operation with a fixed
// result.  It counts the calls the abstract relation makes on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"

// Lets a test drive the abstract relation through opening and closing without any table file. The
// public fields are set beforehand: DoOpen runs the column makers, lays out the record buffer and
// then throws or returns the chosen result, and DoClose counts the call and returns its own. The
// open flag follows these results and is what IsOpen reports. The relation holds no rows: its
// record count is 0, and stepping through records or reading one gives a negative code.
class FakeRelation : public TVlnRelation {
 public:
  explicit FakeRelation(TVlnServices* services, std::string fileName = "Kunden.dat")
      : TVlnRelation(services), fileName_(std::move(fileName)) {}

  // Columns added by DoOpen, offsets assigned in order.
  std::vector<std::function<std::unique_ptr<TVlnColumnDef>()>> columnMakers;
  // Zero or a positive value counts as opened and is returned unchanged; a negative one makes the
  // open fail.
  int16_t openResult = 0;
  bool throwOnOpen = false;
  // Just 0 lets the relation close; any other value, positive ones included, leaves it open.
  int16_t closeResult = 0;
  int16_t checkResult = 0;
  int16_t level = 5;
  bool open = false;
  int doCloseCalls = 0;

  // Bypasses DoOpen: no offset is assigned, the record buffer does not grow and the columns are
  // not analysed again.
  void AddColumnNow(std::unique_ptr<TVlnColumnDef> def) { Columns.Add(std::move(def)); }
  void SetLastIndexSlot(int16_t slot) { LastIndexSlot = slot; }
  int32_t SuspendCount() const { return NotifySuspendCount; }

  int16_t DoOpen(int32_t) override {
    int32_t offset = 0;
    // The makers run anew at each open because the definitions are moved into Columns. Sizes 4, 10
    // and 2 give offsets 0, 4 and 14 and a record of 16 bytes.
    for (auto& make : columnMakers) {
      auto def = make();
      def->Offset = offset;
      offset += def->Size;
      Columns.Add(std::move(def));
    }
    // GetRecordSize reports the size of this buffer, so the record length follows from the columns
    // built above.
    RecordBuffer().assign(static_cast<size_t>(offset), 0);
    AnalyzeColumns();
    // Thrown once columns and buffer exist but before the flag is updated, so the caller has to
    // clean up a half-opened relation. A negative openResult leaves the same columns behind, but
    // without an exception.
    if (throwOnOpen) throw EVlnEngine(int16_t{88}, std::string("Kunden"));
    open = openResult >= 0;
    return openResult;
  }
  int16_t DoClose() override {
    // Counted before the result is looked at, so closes that are refused count too.
    ++doCloseCalls;
    if (closeResult == 0) open = false;
    return closeResult;
  }

  bool IsOpen() override { return open; }
  bool IsReadOnly() override { return false; }
  bool IsExclusive() override { return false; }
  void GetFileName(std::string& fileName) override { fileName = fileName_; }
  // The table name comes from the inherited Name(), independently of the file name given to the
  // constructor.
  void GetTableName(std::string& tableName) override { tableName = Name(); }
  int16_t GetLevel() override { return level; }
  int32_t GetRecordSize() override { return static_cast<int32_t>(RecordBuffer().size()); }
  int32_t GetRecordCount() override { return 0; }
  int32_t GetCheckCount() override { return 0; }
  TVlnCheckDef* GetCheck(int32_t) override { return nullptr; }
  int32_t GetForeignKeyCount() override { return 0; }
  TVlnForeignKeyDef* GetForeignKey(int32_t) override { return nullptr; }
  TVlnIndexFile* GetIndex(int) override { return nullptr; }
  // Adding an index is refused with a fixed code, which fits GetIndex having none to return.
  int AddIndex(const std::string&) override { return -67; }
  int16_t OpenIndex(int, const std::string&) override { return 0; }
  void CloseIndex(int) override {}
  void GetIndexFilePath(const std::string&, std::string& path) override { path.clear(); }
  int32_t GetBlobSize(int, int32_t) override { return 0; }
  int32_t GetMemoSize(int, int32_t) override { return 0; }
  int16_t ReadMemoText(int, int32_t, int32_t, bool, std::string&) override { return 0; }
  uint16_t GetBlobFormatTag(int, int32_t) override { return 0; }
  int16_t ReadBlobData(int, int32_t, std::vector<uint8_t>&) override { return 0; }
  int16_t ReadWideMemoText(int, int32_t, std::u16string&) override { return 0; }
  int16_t CheckIntegrity(TVlnRelation*) override { return checkResult; }
  int16_t DeleteAllRecords() override { return 0; }
  int16_t Flush() override { return 0; }
  int16_t DiscardChanges() override { return 0; }
  int16_t GetStorageDirectory(std::string& d) override {
    d.clear();
    return 0;
  }
  int16_t GetColumnSource(int, std::string&, std::string&) override { return 0; }
  int32_t GetCapacity() override { return 0; }
  // Uses the inherited lookup, so it searches the real column list rather than giving a fixed
  // answer.
  int FindColumnByName(const std::string& name) override { return FindColumn(name); }
  int16_t GetTableKeyDescriptor(TVlnKeyDescriptor&) override { return 0; }
  int16_t IndexFirst(int, uint8_t*) override { return -95; }
  int16_t IndexNext(int, uint8_t*) override { return -95; }
  int16_t IndexLast(int, uint8_t*) override { return -95; }
  int16_t IndexPrior(int, uint8_t*) override { return -95; }
  int32_t FirstRecordNo() override { return -19; }
  int32_t NextRecordNo(int32_t) override { return -19; }
  int32_t PriorRecordNo(int32_t) override { return -19; }
  int32_t LastRecordNo() override { return -19; }
  int16_t AssignAutoIncValue(uint8_t*) override { return 0; }
  int16_t NoteAutoIncValue(const uint8_t*) override { return 0; }
  int16_t ReturnAutoIncValue(int32_t) override { return 0; }
  int16_t ReadRecord(int32_t, uint8_t*) override { return -19; }
  int16_t InitRecord(uint8_t*) override { return 0; }
  // Appending, deleting a single record and writing memos or blobs all return -34, whereas
  // DeleteAllRecords reports success.
  int32_t AppendRecord(uint8_t*, TVlnBlobDataList*) override { return -34; }
  int16_t DeleteRecord(const uint8_t*, int32_t) override { return -34; }
  int16_t CalculateRecord(uint8_t*, uint8_t) override { return 0; }
  int32_t GetNextAutoIncValue() override { return 1; }
  int16_t WriteMemoText(uint8_t*, int, const std::string&) override { return -34; }
  int16_t WriteBlobData(uint8_t*, int, const std::vector<uint8_t>&) override { return -34; }
  int16_t WriteWideMemoText(uint8_t*, int, const std::u16string&) override { return -34; }
  int16_t GetTextById(int32_t, std::u16string& text) override {
    // Cleared so that a caller who ignores the negative result does not go on with old text.
    text.clear();
    return -19;
  }
  int FindFulltextIndex(const std::string&) override { return 0; }
  // Reports success without touching the result, so the search adds no hits.
  int16_t FulltextSearch(const std::string&, const std::u16string&, TVlnFulltextResult&, int, int32_t) override {
    return 0;
  }
  int GetUserCount() override { return 1; }
  int GetReadLockDepth() override { return 0; }
  int GetWriteLockDepth() override { return 0; }
  int CheckForeignChanges() override { return 0; }
  // The lock calls succeed without recording anything, and both lock depths stay 0, so this class
  // cannot show whether locks and releases are balanced.
  int16_t TryReadLock() override { return 0; }
  int16_t TryWriteLock() override { return 0; }
  int16_t ShareLock() override { return 0; }
  int16_t ReadLock() override { return 0; }
  int16_t WriteLock() override { return 0; }
  void ReleaseReadLock() override {}
  int16_t ReleaseWriteLock() override { return 0; }
  int16_t ReleaseShareLock() override { return 0; }
  int16_t LockRecord(int32_t, IRelationListener*) override { return 0; }
  int16_t RenameRecordLock(int32_t, int32_t) override { return 0; }
  int16_t UnlockRecord(int32_t) override { return 0; }
  int16_t Resynchronize(int32_t, int32_t, int64_t) override { return 0; }

 private:
  std::string fileName_;
};
