// A relation for the accessor tests whose records, memos and blobs live in
// memory and whose indexes are real index files kept up to date with every
// change.  It behaves as the engine table does towards its listeners
// (a deleted record's place is filled by the last record, renumbering is
// told; record locks are refused while another listener holds the record)
// and can be told to fail single operations, so that every failure path of
// the accessor can be reached.  It counts locks so that tests can see that
// each one taken was given back.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/testsupport/MemoryRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvMemory.h"

class AccessorTestRelation : public MemoryRelation {
 public:
  using MemoryRelation::MemoryRelation;

  // Faults: an operation answers the status instead of working (0: works).
  int16_t failRead = 0;         // ReadRecord
  int32_t failReadOf = 0;       // ... only for this record (0: any)
  int16_t failLock = 0;         // LockRecord
  int16_t failWriteLock = 0;    // WriteLock
  int16_t failModify = 0;       // ModifyRecord
  int16_t failAppend = 0;       // AppendRecord
  int16_t failDelete = 0;       // DeleteRecord
  int16_t failCalculate = 0;    // CalculateRecord
  // Run inside LockRecord after the lock was granted (another process's
  // change caught up with while locking).
  std::function<void()> whileLocking;

  std::set<int32_t> lockedRecords;
  int readDepth = 0;
  int writeDepth = 0;
  std::vector<int32_t> returnedAutoNumbers;
  std::vector<uint8_t> calculationMasks;

  void SetRights(uint16_t flags) { SetFlags(flags); }

  // Appends a record with its index keys, as a table does.
  int32_t Store(const std::vector<uint8_t>& record) {
    records.push_back(record);
    const int32_t n = static_cast<int32_t>(records.size());
    InsertAllKeys(records.back().data(), n);
    return n;
  }

  int32_t FirstRecordNo() override { return records.empty() ? -19 : 1; }
  int32_t NextRecordNo(int32_t n) override { return n >= 0 && n < Count() ? n + 1 : -19; }
  int32_t PriorRecordNo(int32_t n) override { return n > 1 && n <= Count() + 1 ? n - 1 : -19; }
  int32_t LastRecordNo() override { return records.empty() ? -19 : Count(); }

  int16_t ReadRecord(int32_t n, uint8_t* record) override {
    if (failRead != 0 && (failReadOf == 0 || failReadOf == n)) {
      ReportError(-failRead, Name());
      return failRead;
    }
    return MemoryRelation::ReadRecord(n, record);
  }
  int16_t ReadLock() override {
    ++readDepth;
    return 0;
  }
  void ReleaseReadLock() override { --readDepth; }
  int16_t WriteLock() override {
    if (failWriteLock != 0) return failWriteLock;
    ++writeDepth;
    return 0;
  }
  int16_t ReleaseWriteLock() override {
    --writeDepth;
    return 0;
  }
  int GetReadLockDepth() override { return readDepth; }
  int GetWriteLockDepth() override { return writeDepth; }

  int16_t LockRecord(int32_t n, IRelationListener* owner) override {
    if (failLock != 0) return failLock;
    for (int i = 0; i < ListenerCount(); ++i)
      if (GetListener(i) != owner && GetListener(i)->HoldsRecordLock(n)) return -105;
    lockedRecords.insert(n);
    if (whileLocking) whileLocking();
    return 0;
  }
  int16_t UnlockRecord(int32_t n) override {
    lockedRecords.erase(n);
    return 0;
  }

  int16_t CalculateRecord(uint8_t*, uint8_t kinds) override {
    calculationMasks.push_back(kinds);
    return failCalculate;
  }
  int16_t ReturnAutoIncValue(int32_t value) override {
    returnedAutoNumbers.push_back(value);
    return 0;
  }
  int16_t InitRecord(uint8_t* record) override {
    std::fill(record, record + RecordBuffer().size(), uint8_t{0});
    if (HasIdColumn()) {
      for (const auto& r : records) {
        int32_t id = 0;
        GetIdValue(r.data(), id);
        lastAutoNumber_ = std::max(lastAutoNumber_, id);
      }
      PutIdValue(record, ++lastAutoNumber_);
    }
    return 0;
  }

  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList* pending) override {
    if (failAppend != 0) return failAppend;
    WritePending(record, pending);
    const int32_t n = Store(std::vector<uint8_t>(record, record + RecordBuffer().size()));
    NotifyRecordsChanged();
    return n;
  }
  int16_t ModifyRecord(uint8_t* newRecord, const uint8_t*, TVlnBlobDataList* pending, int32_t n) override {
    if (failModify != 0) return failModify;
    if (n < 1 || n > Count()) return -19;
    auto& stored = records[static_cast<size_t>(n - 1)];
    DeleteAllKeys(stored.data(), n);
    WritePending(newRecord, pending);
    stored.assign(newRecord, newRecord + RecordBuffer().size());
    InsertAllKeys(stored.data(), n);
    NotifyRecordModified(n);
    return 0;
  }
  // The last record fills the gap; listeners hear (n, last).
  int16_t DeleteRecord(const uint8_t*, int32_t n) override {
    if (failDelete != 0) return failDelete;
    if (n < 1 || n > Count()) return -19;
    for (int i = 0; i < ListenerCount(); ++i)
      if (GetListener(i)->HoldsRecordLock(n)) return -105;
    const int32_t last = Count();
    DeleteAllKeys(records[static_cast<size_t>(n - 1)].data(), n);
    if (n != last) {
      DeleteAllKeys(records.back().data(), last);
      records[static_cast<size_t>(n - 1)] = records.back();
      InsertAllKeys(records[static_cast<size_t>(n - 1)].data(), n);
    }
    records.pop_back();
    NotifyRecordRenumbered(n, last);
    return 0;
  }
  int16_t DeleteAllRecords() override {
    records.clear();
    for (int slot = 0; slot <= GetLastIndexNo(); ++slot)
      if (EnsureIndexOpen(slot, true)) VlnIndexReset(*GetIndex(slot));
    NotifyAllDeleted();
    return 0;
  }

  // Memo and blob contents by block reference.
  int32_t GetMemoSize(int, int32_t ref) override { return static_cast<int32_t>(blocks_[ref].size()); }
  int32_t GetBlobSize(int, int32_t ref) override { return static_cast<int32_t>(blocks_[ref].size()); }
  uint16_t GetBlobFormatTag(int, int32_t ref) override {
    const std::string& b = blocks_[ref];
    return b.size() >= 2 ? ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(b.data()), 0) : 0;
  }
  int16_t ReadMemoText(int, int32_t ref, int32_t maxLength, bool, std::string& text) override {
    text = blocks_[ref];
    if (maxLength >= 0 && text.size() > static_cast<size_t>(maxLength)) text.resize(static_cast<size_t>(maxLength));
    return 0;
  }
  int16_t ReadBlobData(int, int32_t ref, std::vector<uint8_t>& data) override {
    data.assign(blocks_[ref].begin(), blocks_[ref].end());
    return 0;
  }
  int16_t ReadWideMemoText(int, int32_t ref, std::u16string& text) override {
    const std::string& b = blocks_[ref];
    text.assign(b.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(b.data()), 2 * i);
    return 0;
  }
  // Stores a value for a record made by the test.
  int32_t StoreBlock(const std::string& bytes) {
    blocks_[++lastBlock_] = bytes;
    return lastBlock_;
  }

  int32_t Count() const { return static_cast<int32_t>(records.size()); }

 private:
  void WritePending(uint8_t* record, const TVlnBlobDataList* pending) {
    if (!pending) return;
    for (const TVlnBlobData& entry : *pending) {
      if (entry.kind <= 0) continue;
      std::string bytes = entry.text;
      if (ColumnType(entry.kind) == kTypeWideMemo) {
        bytes.assign(entry.wideText.size() * 2, '\0');
        for (size_t i = 0; i < entry.wideText.size(); ++i)
          ThvMemory::WriteWord(reinterpret_cast<uint8_t*>(bytes.data()), 2 * i, entry.wideText[i]);
      }
      PutBlockRef(record, entry.kind, bytes.empty() ? 0 : StoreBlock(bytes));
    }
  }
  template <typename F>
  void ForEachKey(const uint8_t* record, int32_t n, F apply) {
    for (int slot = 0; slot <= GetLastIndexNo(); ++slot) {
      if (!GetIndex(slot) || !EnsureIndexOpen(slot, true)) continue;
      TVlnIndexFile& index = *GetIndex(slot);
      std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()), 0);
      BuildKey(record, index.Descriptor(), n, key.data());
      apply(index, key.data());
    }
  }
  void InsertAllKeys(const uint8_t* record, int32_t n) {
    ForEachKey(record, n, [](TVlnIndexFile& index, const uint8_t* key) { VlnIndexInsert(index, key); });
  }
  void DeleteAllKeys(const uint8_t* record, int32_t n) {
    ForEachKey(record, n, [](TVlnIndexFile& index, const uint8_t* key) { VlnIndexDelete(index, key); });
  }

  std::map<int32_t, std::string> blocks_;
  int32_t lastBlock_ = 0;
  int32_t lastAutoNumber_ = 0;
};
