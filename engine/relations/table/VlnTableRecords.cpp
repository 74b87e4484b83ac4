// The engine table's record operations and the upkeep that goes with them:
// reading and presetting records, calculated columns, append, modify and
// delete with unique-key, check-constraint and foreign-key tests and the
// session's integrity callbacks, index keys, full-text words, memo and blob
// chains, journal entries, listeners and the change log for the other
// sessions; emptying the table; auto-numbers; memo and blob contents.
//
// Invariants:
// - Record numbers stay without gaps: a deleted record's place is filled by
//   the last record, and listeners, record locks and the change log follow.
// - Every changing operation holds the write lock from its start to its end.
// - Every test (unique keys, check rules, foreign keys, integrity rules) runs
//   before anything is written, so a refused record leaves every file as it
//   was.
// - A journal entry is written before the operation changes anything: no
//   page holding a change can reach a file (pages go out only when the table
//   flushes) before the entry that undoes it.  An operation that fails after
//   its entry puts back what it changed, so its entry then undoes nothing:
//   an append entry names a record the table does not hold, a modify entry
//   the record's current contents, a delete entry a record still in place.
// - A record never refers to a freed chain: new memo and blob contents go
//   into new chains, and the replaced chains are freed only once the record
//   that referred to them has been written (a failed write frees the new
//   chains instead).  A deleted record's chains are freed last.
// - A record is never written past its rules: without the objects that
//   evaluate its calculated columns and check rules, a write is refused.
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

constexpr int32_t kFirstDate = 545;  // 1 January of year 1, packed

bool IsChainType(int type) { return type == kTypeMemo || type == kTypeBlob || type == kTypeWideMemo; }

std::string WideToBytes(const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    ThvMemory::WriteWord(reinterpret_cast<uint8_t*>(bytes.data()), i * 2, text[i]);
  }
  return bytes;
}

std::u16string BytesToWide(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(bytes.data()), i * 2);
  }
  return text;
}

// Takes the write or read lock for one operation and gives it back on every
// path; a write lock marks the operation as under way while it is held.
class TLockScope {
 public:
  TLockScope(TVlnTable& table, bool write)
      : table_(table), write_(write), status_(write ? table.BeginWriteOperation(nested_) : table.ReadLock()) {}
  ~TLockScope() {
    if (status_ < 0) return;
    if (write_) {
      table_.EndWriteOperation(nested_);
    } else {
      table_.ReleaseReadLock();
    }
  }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;
  int16_t Status() const { return status_; }

 private:
  TVlnTable& table_;
  bool write_;
  bool nested_ = false;
  int16_t status_;
};

// Every present full-text index of the table that is open (opened first
// when asked).
template <typename F>
void ForEachFulltextIndex(TVlnTable& table, bool open, F call) {
  for (int i = 1; i <= table.GetFulltextIndexCount(); ++i) {
    TVlnFulltextIndex* index = table.GetFulltextIndex(i);
    if (!index || !(open ? table.EnsureFulltextIndexOpen(i) : index->IsOpen())) continue;
    call(*index);
  }
}

// Entry c tells whether some full-text index covers column c.
std::vector<bool> FulltextColumns(TVlnTable& table) {
  std::vector<bool> indexed(static_cast<size_t>(table.ColumnCount()) + 1, false);
  ForEachFulltextIndex(table, true, [&](TVlnFulltextIndex& index) {
    for (int column = 1; column <= table.ColumnCount(); ++column) {
      if (index.IsIndexedColumn(column)) indexed[static_cast<size_t>(column)] = true;
    }
  });
  return indexed;
}

// Adds (or removes) the words of the record's indexed columns and of the
// blob contents for record n in every full-text index.
void ChangeRecordWords(TVlnTable& table, const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n, bool add) {
  TVlnBlobDataList texts;
  table.ReadRecordBlobData(record, texts);
  ForEachFulltextIndex(table, true, [&](TVlnFulltextIndex& index) {
    for (const TVlnBlobDataList* list : {static_cast<const TVlnBlobDataList*>(&texts), blobs}) {
      if (!list) continue;
      if (add) {
        index.AddRecordWords(*list, n);
      } else {
        index.RemoveRecordWords(*list, n);
      }
    }
  });
}

}  // namespace

// --- small helpers ---------------------------------------------------------------------

bool TVlnTable::TransactionRunning() const {
  return Services() && (Services()->GetSessionFlags() & kVlnTransactionFlag) != 0;
}

int16_t TVlnTable::RecordException(const Exception& e) {
  int number = vleException;
  std::u16string argument = e.Message();
  if (const auto* engine = dynamic_cast<const EVlnEngine*>(&e)) {
    number = engine->ErrorNumber();
    argument = engine->Description();
  }
  if (number == kVlnKeepError) {
    // The inner operation recorded its own error: that is the answer.
    const int16_t recorded = Services() ? Services()->ErrorNumber() : 0;
    if (recorded < 0) return recorded;
    number = vleException;
  }
  if (number <= 0) number = vleException;
  if (Services()) Services()->SetError(number, argument);
  return static_cast<int16_t>(-number);
}

int16_t TVlnTable::RecordChainError(int32_t status) {
  std::string tableName;
  GetTableName(tableName);
  ReportError(-status, tableName);
  return static_cast<int16_t>(status);
}

bool TVlnTable::HasFulltextIndexes() {
  for (int i = 1; i <= GetFulltextIndexCount(); ++i) {
    if (GetFulltextIndex(i)) return true;
  }
  return false;
}

bool TVlnTable::HasNoRules() {
  if (checks_.GetCount() != 0 || !dataFile_ || !dataFile_->Constraints().empty()) return false;
  const size_t columns = static_cast<size_t>(ColumnCount());
  if (dataFile_->Columns().size() != columns) return false;
  if (ruleFactsColumns_ == columns) return true;
  for (int column = 1; column <= ColumnCount(); ++column) {
    if (ColumnDef(column)->Calculation || !dataFile_->Columns()[static_cast<size_t>(column - 1)].expression.empty()) {
      return false;
    }
  }
  ruleFactsColumns_ = columns;
  return true;
}

int16_t TVlnTable::CheckRulesEvaluable() {
  if (HasNoRules()) return 0;
  // A column whose stored descriptor has a calculation or default text.
  const TTableDefinition* stored = dataFile_ ? &dataFile_->Columns() : nullptr;
  for (int column = 1; column <= ColumnCount(); ++column) {
    TVlnColumnDef* def = ColumnDef(column);
    if (!def->Calculation && stored && static_cast<size_t>(column) <= stored->size() &&
        !(*stored)[static_cast<size_t>(column - 1)].expression.empty()) {
      ReportError(vleNotSupported, def->Name);
      return -vleNotSupported;
    }
  }
  for (int i = 0; i < checks_.GetCount(); ++i) {
    auto* check = checks_.ItemAs<TVlnCheckDef>(i);
    if (!check || !check->Condition) {
      ReportError(vleNotSupported, check ? check->Name() : std::string());
      return -vleNotSupported;
    }
  }
  // Rules the data file holds that did not become check objects.
  if (dataFile_ && dataFile_->Constraints().size() > static_cast<size_t>(checks_.GetCount())) {
    ReportError(vleNotSupported, dataFile_->Constraints()[static_cast<size_t>(checks_.GetCount())].name);
    return -vleNotSupported;
  }
  return 0;
}

TVlnBlockedBinaryFile* TVlnTable::ChainFileOf(int columnType) {
  if (columnType == kTypeMemo) return memoFile_.get();
  if (columnType == kTypeBlob || columnType == kTypeWideMemo) return blobFile_.get();
  return nullptr;
}

uint8_t* TVlnTable::IndexKeyOf(TVlnIndexFile& index, const uint8_t* record, int32_t n, TKeyRoom& room) {
  const TVlnKeyDescriptor& descriptor = index.Descriptor();
  uint8_t* key = room.Reserve(static_cast<size_t>(std::max<int32_t>(index.KeyLength(), VlnKeyLength(descriptor))));
  BuildKey(record, descriptor, n, key);
  return key;
}

uint8_t* TVlnTable::CopyKeyOf(TVlnIndexFile& index, const uint8_t* record, int32_t n, TKeyRoom& room) {
  TVlnIndexFile::TKeyCopy& copy = index.KeyCopy;
  // The caret option decides whether text parts are copies: a session may
  // change it between two rows.
  const bool swap = Services() && Services()->CaretOption() != 0;
  if (copy.ColumnsStamp != ColumnsStamp || copy.RecordSize != GetRecordSize() || copy.Level != GetLevel() ||
      copy.Swap != swap) [[unlikely]] {
    copy.Copied = VlnMakeKeyCopyPlan(*this, index.Descriptor(), copy.Plan);
    copy.ColumnsStamp = ColumnsStamp;
    copy.RecordSize = GetRecordSize();
    copy.Level = GetLevel();
    copy.Swap = swap;
  }
  if (!copy.Copied) return IndexKeyOf(index, record, n, room);
  uint8_t* key = room.Reserve(static_cast<size_t>(std::max<int32_t>(index.KeyLength(), copy.Plan.keyLength)));
  VlnCopyKey(copy.Plan, record, n, key);
  return key;
}

// --- reading and presetting ------------------------------------------------------------

int16_t TVlnTable::ReadRecord(int32_t n, uint8_t* record) {
  if (n == 0) {
    std::memset(record, 0, static_cast<size_t>(std::max<int32_t>(0, GetRecordSize())));
    return 0;
  }
  {
    // Inside a lock this table object holds already (an accessor's step
    // reading the record it landed on) the read takes no lock of its own:
    // the section keeps the unlock thread away while the depths say so, and
    // nothing is owed to catch up with.
    SectionScope section(*this);
    if ((readDepth_ > 0 || writeDepth_ > 0) && !recoveryPending_) return ReadHeldRecord(n, record);
  }
  TLockScope lock(*this, false);
  if (lock.Status() < 0) return lock.Status();
  return ReadHeldRecord(n, record);
}

int16_t TVlnTable::ReadHeldRecord(int32_t n, uint8_t* record) {
  // A number outside the records would read header bytes or bytes past the
  // last record.
  if (n < 0 || n > GetRecordCount()) return -vleRecordNotFound;
  return static_cast<int16_t>(dataFile_->ReadRecord(n, record));
}

// Only where the table's lock is held and nothing is owed to catch up
// with (as for ReadRecord's road without a lock of its own) does the run
// go to the file in one read; otherwise each record is read on its own.
int16_t TVlnTable::ReadRecordRun(int32_t first, int32_t count, uint8_t* records) {
  {
    SectionScope section(*this);
    if ((readDepth_ == 0 && writeDepth_ == 0) || recoveryPending_)
      return TVlnRelation::ReadRecordRun(first, count, records);
  }
  if (first < 1 || count < 0 || first - 1 > GetRecordCount() - count) return -vleRecordNotFound;
  return static_cast<int16_t>(dataFile_->ReadRecords(first, count, records));
}

int16_t TVlnTable::InitRecord(uint8_t* record) {
  for (int column = 1; column <= ColumnCount(); ++column) {
    TVlnColumnDef* def = ColumnDef(column);
    if (def->IsNullDeclared()) continue;
    if (def->ColumnType == kTypeDate) {
      PutIntegerOf(record, column, kFirstDate, false);
    } else if (def->ColumnType == kTypeDateTime) {
      PutTimeStampOf(record, column, TVlnTimeStamp{kFirstDate, 0}, false);
    }
  }
  return HasIdColumn() ? AssignAutoIncValue(record) : int16_t{0};
}

// --- append, modify, delete --------------------------------------------------------------

int32_t TVlnTable::CheckCanAppend() {
  if (dataFile_->CanAppend()) return 0;
  std::string fileName;
  GetFileName(fileName);
  ReportError(vleCapacityReached, fileName);
  return -vleCapacityReached;
}

int32_t TVlnTable::AppendRecord(uint8_t* record, TVlnBlobDataList* pending) {
  if (IsReadOnly()) {
    ReportError(160, FilePath);
    return -160;
  }
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  int32_t result = 0;
  std::vector<TBlobChainChange> chains;
  bool keysIn = false, wordsIn = false;
  // Under the write lock the count cannot change: the new record's number.
  const int32_t n = GetRecordCount() + 1;
  // The table's own steps run inside its section, entered once for each
  // run of them: the locks their index steps take nest in it by counting.
  // Check rules, foreign keys and full-text words call out of the table
  // (the language, other tables, the session) and run outside it.
  try {
    {
      SectionScope section(*this);
      result = CheckCanAppend();
      if (result == 0 && !rollingBack_) {
        result = CheckRulesEvaluable();
        if (result == 0) result = CheckUniqueKeys(record, n);
      }
    }
    if (result == 0 && !rollingBack_) {
      result = CheckConstraints(record);
      if (result == 0) result = CheckForeignKeys(record);
    }
    const bool fulltext = result == 0 && HasFulltextIndexes();
    {
      SectionScope section(*this);
      if (result == 0) result = WriteJournalEntry(0, n, nullptr, nullptr);
      if (result == 0) result = WriteBlobChains(record, pending, chains);
      if (result == 0) {
        result = ChangeAllKeys(record, n, true, KeysMayWait());
        keysIn = result == 0;
      }
      if (result == 0 && !fulltext) result = dataFile_->AppendRecord(record);
    }
    if (result == 0 && fulltext) {
      SetFulltextRecordLimit(n);
      wordsIn = true;
      IndexRecordFulltext(record, pending, n);
      FlushFulltextIndexes();
      SectionScope section(*this);
      result = dataFile_->AppendRecord(record);
    }
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (result > 0) {
    KeepBlobChains(chains);
  } else {
    // Nothing of a failed append stays: no keys, no words, no chains.
    try {
      if (keysIn) ChangeAllKeys(record, n, false);
      if (wordsIn) UnindexRecordFulltext(record, pending, n);
    } catch (const Exception&) {
      // The failure already recorded is the one to report.
    }
    UndoBlobChains(record, chains);
  }
  NotifyRecordsChanged();
  return result;
}

bool TVlnTable::TakesHeldAppends() {
  SectionScope section(*this);
  return writeDepth_ > 0 && !journal_ && !TransactionRunning() && !rollingBack_ && !IsReadOnly() && IsTransient() &&
         HasNoRules() && foreignKeys_.GetCount() == 0 && !HasFulltextIndexes();
}

// What AppendRecord does beyond this cannot apply to a table TakesHeldAppends
// took: the caller holds the write lock; with no rule, calculation or
// default CheckRulesEvaluable and CheckConstraints pass, without foreign
// keys CheckForeignKeys does; outside a transaction no journal entry is
// written; nothing pending writes no chain; no full-text index takes words.
// A unique index still refuses a duplicate (a set operation builds one on
// its result half-way), and the cache's spill comes between rows, where
// the release of an append's own lock would make it.
int32_t TVlnTable::AppendHeldRecord(uint8_t* record) {
  int32_t result = 0;
  {
    SectionScope section(*this);
    // The stamp grows as at the write lock of every append.
    ++changeStamp_;
    BeginRecordOperation();
    const int32_t n = GetRecordCount() + 1;
    bool keysIn = false;
    try {
      result = CheckCanAppend();
      if (result == 0) result = CheckUniqueKeys(record, n);
      if (result == 0) {
        result = ChangeAllKeys(record, n, true);
        keysIn = result == 0;
      }
      if (result == 0) result = dataFile_->AppendRecord(record);
    } catch (const Exception& e) {
      result = RecordException(e);
    }
    if (result <= 0 && keysIn) {
      try {
        ChangeAllKeys(record, n, false);
      } catch (const Exception&) {
        // The failure already recorded is the one to report.
      }
    }
    EndRecordOperation();
    if (recordOperations_ == 0) SpillWhenAsked(false);
  }
  // Listeners are told outside the table's section, as AppendRecord tells
  // them: one may call back into the table or take a lock of its own.
  NotifyRecordsChanged();
  return result;
}

int16_t TVlnTable::ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, TVlnBlobDataList* pending, int32_t n) {
  if ((OpenFlags & kOpenModify) == 0) {
    ReportError(160, FilePath);
    return -160;
  }
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  int16_t result = 0;
  std::vector<TBlobChainChange> chains;
  TVlnBlobDataList collected;
  bool written = false;
  bool integrityOpened = false;  // the session's checks began and must hear how it ends
  const bool fulltext = HasFulltextIndexes();
  try {
    // Writing outside the records would put a record where none is counted.
    if (n < 1 || n > GetRecordCount()) {
      ReportError(vleRecordNotFound, std::string());
      result = -vleRecordNotFound;
    }
    if (result == 0 && !rollingBack_) {
      // Both answer at once for a table without rules, asked once here.
      if (!HasNoRules()) {
        result = CheckRulesEvaluable();
        if (result == 0) result = CalculateRecord(newRecord, kCalcKind4);
      }
      if (result == 0) result = CheckUniqueKeys(newRecord, n, oldRecord);
      // Most tables have no checks and no rules of their own: asked here,
      // a statement's rows are spared the calls that would find none.
      if (result == 0 && checks_.GetCount() != 0) result = CheckConstraints(newRecord);
      if (result == 0 && foreignKeys_.GetCount() != 0) result = CheckForeignKeys(newRecord);
      if (result == 0 && UpdateIntegrityHook) {
        result = UpdateIntegrityHook(this, newRecord, true, oldRecord);
        integrityOpened = result == 0;
      }
    }
    const bool transaction = TransactionRunning();
    if (result == 0 && (transaction || fulltext)) CollectBlobData(oldRecord, !transaction, collected, pending, true);
    if (result == 0) result = WriteJournalEntry(1, n, &collected, oldRecord);
    if (result == 0 && fulltext) {
      SetFulltextRecordLimit(n);
      ReindexRecordFulltext(oldRecord, &collected, n);
      IndexRecordFulltext(newRecord, pending, n);
    }
    // Only a row that sets memo or blob contents has chains to write.
    if (result == 0 && pending && !pending->empty()) result = WriteBlobChains(newRecord, pending, chains);
    if (result == 0) {
      result = static_cast<int16_t>(dataFile_->WriteRecord(n, newRecord));
      written = result == 0;
    }
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (!written) {
    UndoBlobChains(newRecord, chains);
    try {
      if (fulltext) ClearFulltextBuffers();
    } catch (const Exception&) {
    }
    if (integrityOpened && IntegrityAbortHook) IntegrityAbortHook(this);
    return result;
  }
  if (!chains.empty()) KeepBlobChains(chains);
  try {
    // The record is written: what fails now is recorded, not returned.
    UpdateKeys(newRecord, oldRecord, n);
    if (fulltext) FlushFulltextIndexes();
  } catch (const Exception& e) {
    RecordException(e);
  }
  NotifyRecordModified(n);
  if (!rollingBack_ && UpdateIntegrityHook) {
    try {
      result = UpdateIntegrityHook(this, newRecord, false, oldRecord);
    } catch (const Exception& e) {
      result = RecordException(e);
    }
  }
  return result;
}

int16_t TVlnTable::DeleteRecord(const uint8_t* image, int32_t n) {
  if (IsReadOnly()) {
    ReportError(160, FilePath);
    return -160;
  }
  if (n < 1) {
    ReportError(vleRecordNotFound, std::string());
    return -vleRecordNotFound;
  }
  // Nobody of this process or another session may hold the record.
  const int16_t status = CheckRecordFree(n);
  if (status < 0) {
    ReportError(-status, FilePath);
    return status;
  }
  TLockScope lock(*this, true);
  if (lock.Status() < 0) {
    ReportError(-lock.Status(), FilePath);
    return lock.Status();
  }
  const int32_t count = GetRecordCount();
  if (n < 1 || n > count) {
    ReportError(vleRecordNotFound, std::string());
    return -vleRecordNotFound;
  }
  int16_t result = 0;
  bool removed = false, moved = false, overwritten = false;
  bool integrityOpened = false;  // the session's checks began and must hear how it ends
  const bool fulltext = HasFulltextIndexes();
  TVlnBlobDataList collected;
  // The last record, which is to fill the gap, is read before anything
  // changes, so that a failed read changes nothing; its room costs a row's
  // delete no allocation for the usual record.
  TKeyRoom lastRoom;
  uint8_t* last = nullptr;
  try {
    if (n < count) {
      last = lastRoom.Reserve(static_cast<size_t>(GetRecordSize()));
      result = static_cast<int16_t>(dataFile_->ReadRecord(count, last));
    }
    if (result == 0 && !rollingBack_ && DeleteIntegrityHook) {
      result = DeleteIntegrityHook(this, 0, true, image);
      integrityOpened = result == 0;
    }
    const bool transaction = TransactionRunning();
    if (result == 0 && (transaction || fulltext)) CollectBlobData(image, !transaction, collected, nullptr, false);
    if (result == 0) result = WriteJournalEntry(2, n, &collected, image);
    if (result == 0) {
      result = ChangeAllKeys(image, n, false);
      removed = result == 0;
    }
    if (result == 0 && fulltext) {
      SetFulltextRecordLimit(n);
      ReindexRecordFulltext(image, &collected, n);
    }
    if (result == 0 && n < count) {
      moved = true;
      MoveRecordKeys(last, count, n);
      result = static_cast<int16_t>(dataFile_->WriteRecord(n, last));
      overwritten = result == 0;
    }
    if (result == 0) {
      const int32_t dropped = dataFile_->DropLastRecord();
      if (dropped < 0) {
        if (fulltext) ClearFulltextBuffers();
        ReportError(-dropped, FilePath);
        result = static_cast<int16_t>(dropped);
      } else if (fulltext) {
        FlushFulltextIndexes();
      }
    }
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (result != 0) {
    // A delete that failed half-way puts back what it did, so that records
    // and indexes still agree.
    try {
      if (overwritten) {
        std::vector<uint8_t> restore(image, image + GetRecordSize());
        dataFile_->WriteRecord(n, restore.data());
      }
      if (moved) MoveRecordKeys(last, n, count);
      if (removed) InsertKeys(image, n);
    } catch (const Exception&) {
      // The failure already recorded is the one to report.
    }
    if (integrityOpened && IntegrityAbortHook) IntegrityAbortHook(this);
    return result;
  }
  // The record is gone: its chains are no one's any more.
  FreeRecordChains(image);
  if (!rollingBack_ && DeleteIntegrityHook) {
    int16_t after;
    try {
      after = DeleteIntegrityHook(this, 0, false, image);
    } catch (const Exception& e) {
      after = RecordException(e);
    }
    if (after < 0 && GetRecordCount() >= count) {
      // The rules' work failed and the session undid the delete with it.
      NotifyRecordsChanged();
      return after;
    }
    result = after;
  }
  NotifyRecordRenumbered(n, count);
  PublishRecordMove(count, n);
  return result;
}

namespace {

bool InSingleFile(TVlnTable& table) {
  return dynamic_cast<ThvCompoundFileIntf*>(table.DataFile()->GetFileSystem()) != nullptr;
}

// After the records went, a step of emptying the table failed: when the
// files hold no records any more (a single file takes a failed flush back
// whole, records and all), no index may keep entries of the records that
// are gone, or they would answer for the records appended next under the
// same numbers.  Emptied in the cache, the trees reach the files with the
// next flush that works.
void ForgetEntriesOfGoneRecords(TVlnTable& table) {
  if (table.GetRecordCount() != 0) return;
  for (int slot = table.GetFirstIndexNo(); slot <= table.GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = table.GetIndex(slot);
    // The disk may still fail: the emptying reports its first failure.
    try {
      if (index && table.EnsureIndexOpen(slot, true)) VlnIndexReset(*index);
    } catch (const Exception&) {
    }
  }
  ForEachFulltextIndex(table, false, [](TVlnFulltextIndex& index) {
    try {
      index.ClearTree();
      index.ClearKeywordBuffer();
    } catch (const Exception&) {
    }
  });
}

}  // namespace

int16_t TVlnTable::DeleteAllRecords() {
  if (IsReadOnly()) {
    ReportError(160, FilePath);
    return -160;
  }
  // Emptying writes no journal entry, so a rollback could not bring the
  // records back: inside a transaction it is refused.
  if (TransactionRunning()) {
    ReportError(vleTransactionRunning, Name());
    return -vleTransactionRunning;
  }
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  // The full-text rebuild at the end needs every dictionary's write lock.
  // Refused there, the index would keep the words of records that are gone
  // and answer them (or the new records that take their numbers), so the
  // locks are taken first: a refusal leaves the table as it was.
  std::vector<TVlnFulltextIndex*> dictionaries;
  const int16_t held = LockFulltextDictionaries(dictionaries);
  if (held < 0) return held;
  // No journal entry is written: in a directory the mark tells an open after
  // a crash in between that the indexes may still hold the records.  A
  // transient table is never opened after a crash.
  const bool marked = !InSingleFile(*this) && !IsTransient();
  if (marked) {
    const int16_t status = MarkEmptying();
    if (status < 0) {
      ReleaseFulltextDictionaries(dictionaries);
      return status;
    }
  }
  int16_t result = 0;
  bool recordsGone = false;
  try {
    result = static_cast<int16_t>(dataFile_->DeleteAll());
    recordsGone = result == 0;
    if (result == 0 && HasIdColumn()) result = static_cast<int16_t>(dataFile_->SetIdCounter(1));
    if (result == 0 && memoFile_ && memoFile_->IsOpen()) {
      int16_t status = memoFile_->EmptyFile();
      if (status < 0) result = RecordChainError(status);
    }
    if (result == 0 && blobFile_ && blobFile_->IsOpen()) {
      int16_t status = blobFile_->EmptyFile();
      if (status < 0) result = RecordChainError(status);
    }
    // In a directory the emptied records reach their file before the
    // indexes are touched.  In a single file the emptying stays one commit
    // instead: a failure anywhere takes all of it back, never the indexes'
    // part alone behind records already gone.
    if (result == 0 && !InSingleFile(*this)) result = Flush();
    // Every index is emptied, whatever rights the table was opened with:
    // keys of records that are gone must not stay.
    for (int slot = GetFirstIndexNo(); result == 0 && slot <= GetLastIndexNo(); ++slot) {
      TVlnIndexFile* index = GetIndex(slot);
      if (!index || !EnsureIndexOpen(slot, true)) continue;
      int16_t status = VlnIndexReset(*index);
      if (status < 0) {
        ReportError(vleIndexDelete, index->IndexName);
        result = -vleIndexDelete;
      }
    }
    if (result == 0 && HasFulltextIndexes()) result = RebuildAllFulltextIndexes();
    if (result == 0) result = Flush();
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  if (result < 0 && recordsGone) ForgetEntriesOfGoneRecords(*this);
  // The mark goes once the emptied files are on disk; failed or not yet
  // there, it stays for the next flush that works.
  if (marked) {
    if (result == 0 && SyncFiles()) {
      UnmarkEmptying();
    } else {
      emptyingMarked_ = true;
    }
  }
  ReleaseFulltextDictionaries(dictionaries);
  NotifyAllDeleted();
  return result;
}

// --- calculated columns ------------------------------------------------------------------

int16_t TVlnTable::CalculateRecord(uint8_t* record, uint8_t kinds) {
  if (HasNoRules()) return 0;
  std::vector<int> columns;
  for (int column = 1; column <= ColumnCount(); ++column) {
    if ((ColumnDef(column)->CalculationKind() & kinds) != 0) columns.push_back(column);
  }
  if (columns.empty()) return 0;
  const size_t size = static_cast<size_t>(std::max<int32_t>(0, GetRecordSize()));
  std::vector<uint8_t> snapshot(record, record + size);
  std::vector<TVlnRelation*> locked;
  int16_t result = 0;
  try {
    TVlnTableSet tables;
    for (int column : columns) {
      TVlnColumnDef* def = ColumnDef(column);
      if (!def->Calculation) VlnRaiseEngineError(vleNotSupported, def->Name);
      def->Calculation->Reset();
      def->Calculation->Prepare(static_cast<int16_t>(Slot));
      VlnSetUnion(tables, def->Calculation->TablesUsed);
    }
    // The table itself first, then every other table the calculations read.
    int16_t status = ReadLock();
    if (status < 0) VlnRaiseEngineError(-status, Name());
    locked.push_back(this);
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      if (slot == Slot || !VlnSetContains(tables, slot)) continue;
      TVlnRelation* relation = SessionTable(slot);
      if (!relation) continue;
      status = relation->ReadLock();
      if (status < 0) VlnRaiseEngineError(-status, relation->Name());
      locked.push_back(relation);
    }
    // A column may depend on another one: passes until nothing changes, at
    // most one per column.
    for (int pass = 0; pass < ColumnCount(); ++pass) {
      bool changed = false;
      for (int column : columns) {
        TVlnColumnDef* def = ColumnDef(column);
        TVlnVariant value;
        def->Calculation->Calculate(static_cast<int16_t>(Slot), record, value);
        if (VlnVarIsNull(value) && !def->IsNullDeclared()) VlnRaiseEngineError(47, def->Name);
        if (!VlnVarIsNull(value) && !IsOperationAllowed(def->ColumnType, value.VType)) {
          VlnRaiseEngineError(44, VlnTypeName(value.VType) + "->" + VlnColumnTypeName(def->ColumnType));
        }
        status = SetFieldVariant(record, column, value);
        if (status < 0) VlnRaiseEngineError(-status, def->Name);
        std::string now, before;
        GetFieldAsString(record, column, now);
        GetFieldAsString(snapshot.data(), column, before);
        if (now != before) changed = true;
      }
      if (!changed) break;
      std::copy(record, record + size, snapshot.begin());
    }
  } catch (const Exception& e) {
    result = RecordException(e);
  }
  for (auto it = locked.rbegin(); it != locked.rend(); ++it) (*it)->ReleaseReadLock();
  return result;
}

// --- auto-numbers ------------------------------------------------------------------------

int16_t TVlnTable::AssignAutoIncValue(uint8_t* record) {
  if (!HasIdColumn()) return -vleNoRecordIdColumn;
  if ((OpenFlags & kOpenInsert) == 0) {
    ReportError(160, FilePath);
    return -160;
  }
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  dataFile_->AssignNextId(record);
  return lock.Status();
}

int16_t TVlnTable::NoteAutoIncValue(const uint8_t* record) {
  if (!HasIdColumn()) return 0;
  // The counter is shared with the other sessions: it changes only under
  // the write lock.
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  dataFile_->RaiseIdCounter(record);
  return 0;
}

int16_t TVlnTable::ReturnAutoIncValue(int32_t value) {
  if (!HasIdColumn()) return 0;
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  dataFile_->ReturnId(value);
  return 0;
}

int32_t TVlnTable::GetNextAutoIncValue() {
  TLockScope lock(*this, false);
  if (lock.Status() < 0) return lock.Status();
  return dataFile_->GetIdCounter();
}

int16_t TVlnTable::SetAutoIncCounter(int32_t n) {
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  int32_t status = dataFile_->SetIdCounter(n);
  return status < 0 ? static_cast<int16_t>(status) : int16_t{0};
}

void TVlnTable::ResetAutoIncCounter() {
  if (InrSlot == 255 || !EnsureIndexOpen(InrSlot, true)) return;
  TVlnIndexFile* index = GetIndex(InrSlot);
  if (index->KeyLength() < 8) return;
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return;
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
  if (VlnIndexSeekLast(*index, key.data()) != 0) return;
  const int32_t id = ThvMemory::ReadInteger(key.data(), 4);
  if (id < INT32_MAX) dataFile_->SetIdCounter(id + 1);
}

// --- memo and blob contents --------------------------------------------------------------

int16_t TVlnTable::UsableChainFile(int columnType, TVlnBlockedBinaryFile*& file) {
  file = ChainFileOf(columnType);
  if (file && file->IsOpen()) return 0;
  const int error = columnType == kTypeMemo ? vleMemoOpen : vleBlobOpen;
  ReportError(error, FilePath);
  return static_cast<int16_t>(-error);
}

int32_t TVlnTable::ChainResult(const std::function<int32_t()>& operation) {
  try {
    const int32_t result = operation();
    return result < 0 ? RecordChainError(result) : result;
  } catch (const Exception& e) {
    return RecordException(e);
  }
}

int16_t TVlnTable::ReplaceChain(uint8_t* record, int column, const std::string& bytes) {
  TVlnBlockedBinaryFile* file = nullptr;
  if (int16_t status = UsableChainFile(ColumnType(column), file); status < 0) return status;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    ReportError(vleMemoBlobTooLarge, Name());
    return -vleMemoBlobTooLarge;
  }
  TLockScope lock(*this, true);
  if (lock.Status() < 0) return lock.Status();
  int32_t oldRef = 0;
  GetBlockRef(record, column, oldRef);
  const int32_t newRef = ChainResult([&] { return file->Write(oldRef, bytes); });
  if (newRef < 0) return static_cast<int16_t>(newRef);
  PutBlockRef(record, column, newRef);
  return 0;
}

int16_t TVlnTable::WriteMemoText(uint8_t* record, int column, const std::string& text) {
  if (ColumnType(column) != kTypeMemo) {
    ReportError(169, ColumnName(column));
    return -169;
  }
  return ReplaceChain(record, column, text);
}

int16_t TVlnTable::WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) {
  const int type = ColumnType(column);
  if (type != kTypeBlob && type != kTypeWideMemo) {
    ReportError(168, ColumnName(column));
    return -168;
  }
  return ReplaceChain(record, column, std::string(data.begin(), data.end()));
}

int16_t TVlnTable::WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) {
  if (ColumnType(column) != kTypeWideMemo) {
    ReportError(168, ColumnName(column));
    return -168;
  }
  return ReplaceChain(record, column, WideToBytes(text));
}

int16_t TVlnTable::ReadMemoText(int, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks, std::string& text) {
  text.clear();
  if (blockRef == 0) return 0;
  TVlnBlockedBinaryFile* file = nullptr;
  if (int16_t status = UsableChainFile(kTypeMemo, file); status < 0) return status;
  const int32_t status = ChainResult([&] { return memoFile_->ReadText(blockRef, text, lineEndsAsBlanks, maxLength); });
  if (status < 0) text.clear();
  return static_cast<int16_t>(std::min<int32_t>(status, 0));
}

int16_t TVlnTable::ReadBlobData(int, int32_t blockRef, std::vector<uint8_t>& data) {
  data.clear();
  if (blockRef == 0) return 0;
  TVlnBlockedBinaryFile* file = nullptr;
  if (int16_t status = UsableChainFile(kTypeBlob, file); status < 0) return status;
  std::string bytes;
  const int32_t status = ChainResult([&] { return file->Read(blockRef, bytes); });
  if (status < 0) return static_cast<int16_t>(status);
  data.assign(bytes.begin(), bytes.end());
  return 0;
}

int16_t TVlnTable::ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) {
  text.clear();
  std::vector<uint8_t> data;
  int16_t status = ReadBlobData(column, blockRef, data);
  if (status < 0) return status;
  text = BytesToWide(std::string(data.begin(), data.end()));
  return 0;
}

int32_t TVlnTable::ChainInfo(int columnType, int32_t blockRef, const std::function<int32_t()>& query) {
  if (blockRef == 0) return 0;
  TVlnBlockedBinaryFile* file = nullptr;
  if (int16_t status = UsableChainFile(columnType, file); status < 0) return status;
  TLockScope lock(*this, false);
  if (lock.Status() < 0) return lock.Status();
  return ChainResult(query);
}

int32_t TVlnTable::GetMemoSize(int, int32_t blockRef) {
  return ChainInfo(kTypeMemo, blockRef, [&] { return memoFile_->MemoTextLength(blockRef); });
}

int32_t TVlnTable::GetBlobSize(int, int32_t blockRef) {
  return ChainInfo(kTypeBlob, blockRef, [&] { return blobFile_->DataSize(blockRef); });
}

uint16_t TVlnTable::GetBlobFormatTag(int, int32_t blockRef) {
  const int32_t tag = ChainInfo(kTypeBlob, blockRef, [&] { return blobFile_->FormatTag(blockRef); });
  return tag < 0 ? uint16_t{0} : static_cast<uint16_t>(tag);
}

int16_t TVlnTable::GetTextById(int32_t autoNumber, std::u16string& text) {
  text.clear();
  TLockScope lock(*this, false);
  if (lock.Status() < 0) return lock.Status();
  const int32_t n = RecordNoOfAutoNumber(autoNumber);
  if (n <= 0) return -98;
  std::vector<uint8_t>& record = RecordBuffer();
  int16_t status = ReadRecord(n, record.data());
  if (status < 0) return status;
  if (IdSlot != 255) KeyToText(record.data(), IdSlot, text);
  return 0;
}

// --- tests ---------------------------------------------------------------------------------

int16_t TVlnTable::CheckUniqueKeys(const uint8_t* record, int32_t n, const uint8_t* stored) {
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index) continue;
    // An open index knows whether it is unique; only a closed one must open
    // to tell.
    if (index->IsOpen() && !VlnIndexIsUnique(*index)) continue;
    if (!EnsureIndexOpen(*index, slot, true)) {
      ReportError(vleIndexCorrupt, index->IndexName);
      return -vleIndexCorrupt;
    }
    if (!VlnIndexIsUnique(*index)) continue;
    if (stored && KeyColumnsUnchanged(*index, record, stored, GetRecordSize())) continue;
    const TVlnKeyDescriptor& descriptor = index->Descriptor();
    // The probe's steps nest their locks in the section by counting.
    SectionScope section(*this);
    TKeyRoom probeRoom, foundRoom;
    uint8_t* probe = IndexKeyOf(*index, record, n, probeRoom);
    ThvMemory::WriteInteger(probe, 0, 0);
    uint8_t* found = foundRoom.Reserve(probeRoom.Length());
    std::memcpy(found, probe, probeRoom.Length());
    // Every key with the record's values follows the probe; only the record
    // itself may be among them.
    int step = VlnIndexSeekFirst(*index, found);
    while (step == 0 && KeysEqual(probe, found, descriptor)) {
      if (ThvMemory::ReadInteger(found, 0) != n) {
        std::u16string text;
        KeyDescriptorToText(descriptor, true, false, 1, text);
        ReportError(vleNotUnique, hvWideToAnsi(text));
        return -vleNotUnique;
      }
      step = VlnIndexSeekNext(*index, found);
    }
    if (step < 0) {
      ReportError(vleIndexCorrupt, index->IndexName);
      return -vleIndexCorrupt;
    }
  }
  return 0;
}

int16_t TVlnTable::CheckConstraints(const uint8_t* record) {
  if (checks_.GetCount() == 0) return 0;
  std::vector<uint8_t> copy(record, record + std::max<int32_t>(0, GetRecordSize()));
  for (int i = 0; i < checks_.GetCount(); ++i) {
    auto* check = checks_.ItemAs<TVlnCheckDef>(i);
    if (!check) continue;
    if (!check->Condition) {
      ReportError(vleNotSupported, check->Name());
      return -vleNotSupported;
    }
    TVlnCondition& condition = *check->Condition;
    try {
      if (condition.TableSlot != static_cast<int16_t>(Slot)) condition.Prepare(static_cast<int16_t>(Slot));
      if (!condition.TestRecord(static_cast<int16_t>(Slot), copy.data())) {
        ReportError(167, hvWideToAnsi(condition.Text));
        return -167;
      }
    } catch (const EVlnEngine& e) {
      if (Services()) Services()->SetError(e.ErrorNumber(), e.Description());
      return static_cast<int16_t>(-e.ErrorNumber());
    }
  }
  return 0;
}

int16_t TVlnTable::CheckForeignKeys(const uint8_t* record) {
  if (!RuleCheckHook) return 0;
  for (int i = 0; i < foreignKeys_.GetCount(); ++i) {
    auto* key = foreignKeys_.ItemAs<TVlnForeignKeyDef>(i);
    if (!key) continue;
    int16_t status = RuleCheckHook(this, key, record);
    if (status < 0) return status;
  }
  return 0;
}

// --- index keys ----------------------------------------------------------------------------

bool TVlnTable::KeysMayWait() const {
  // Inside a transaction nobody else reads this table's indexes before its
  // end, and this table object puts waiting keys in before its own next use
  // of an index; a key that cannot go in fails the commit.  A unique index
  // takes its keys at once: the next append's check must see them.
  return journal_ && TransactionRunning() && !rollingBack_ && !recovering_;
}

int16_t TVlnTable::ChangeAllKeys(const uint8_t* record, int32_t n, bool insert, bool mayWait) {
  TKeyRoom room;
  auto change = [&](TVlnIndexFile& index, bool in) {
    uint8_t* key = in ? IndexKeyOf(index, record, n, room) : CopyKeyOf(index, record, n, room);
    if (!in) return VlnIndexDelete(index, key);
    return mayWait && !VlnIndexIsUnique(index) ? VlnIndexInsertLater(index, key) : VlnIndexInsertFlagged(index, key);
  };
  // The slots changed so far, to be put back on a failure.
  std::array<bool, kVlnTableIndexSlots> done{};
  SectionScope section(*this);
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index || !EnsureIndexOpen(slot, true)) continue;
    const int status = change(*index, insert);
    if (status < 0) {
      ReportError(insert ? vleIndexInsert : vleIndexDelete, index->IndexName);
      for (int other = GetFirstIndexNo(); other < slot; ++other) {
        if (done[static_cast<size_t>(other)]) change(*GetIndex(other), !insert);
      }
      return insert ? int16_t{-vleIndexInsert} : int16_t{-vleIndexDelete};
    }
    // 1: the key was there already (or was not), and must not be undone.
    if (status == 0) done[static_cast<size_t>(slot)] = true;
  }
  return 0;
}

int16_t TVlnTable::InsertKeys(const uint8_t* record, int32_t n) { return ChangeAllKeys(record, n, true); }

void TVlnTable::FindPlainColumnBytes(TVlnIndexFile& index) {
  TVlnIndexFile::TPlainColumnBytes& bytes = index.PlainColumnBytes;
  bytes.ColumnsStamp = ColumnsStamp;
  bytes.RecordSize = GetRecordSize();
  bytes.Count = -1;
  bytes.Ranges.clear();
  // An expression may read any column, a linked-record part another table
  // and a variable part the language: only keys of plain columns are known
  // to follow from the columns' bytes alone.
  const TVlnKeyDescriptor& descriptor = index.Descriptor();
  if (VlnKeyIsExpression(descriptor)) return;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int column = word & 0x7FFF;
    if (word == kVlnKeyExpressionColumn || (word & 0xC000) == 0x4000 || descriptor.Type(e) == kKeyTypeLinkedRecord ||
        column < 1 || column > ColumnCount())
      return;
    const TVlnColumnDef* def = ColumnDef(column);
    if (def->Offset < 0 || def->Size < 0 || def->Offset + def->Size > bytes.RecordSize) return;
    bytes.Ranges.emplace_back(def->Offset, def->Size);
  }
  bytes.Count = static_cast<int>(bytes.Ranges.size());
}

int16_t TVlnTable::UpdateKeys(const uint8_t* newRecord, const uint8_t* oldRecord, int32_t n) {
  bool insertFailed = false, deleteFailed = false;
  TKeyRoom newRoom, oldRoom;
  const int32_t recordSize = GetRecordSize();
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index || (!index->IsOpen() && !EnsureIndexOpen(slot, true))) continue;
    // Most changes leave most indexes alone: their keys need not be built.
    if (KeyColumnsUnchanged(*index, newRecord, oldRecord, recordSize)) continue;
    uint8_t* newKey = IndexKeyOf(*index, newRecord, n, newRoom);
    uint8_t* oldKey = IndexKeyOf(*index, oldRecord, n, oldRoom);
    if (newRoom.SameBytes(oldRoom)) continue;
    SectionScope section(*this);
    if (VlnIndexDelete(*index, oldKey) < 0) {
      ReportError(vleIndexDelete, index->IndexName);
      deleteFailed = true;
    }
    if (VlnIndexInsertFlagged(*index, newKey) < 0) {
      ReportError(vleIndexInsert, index->IndexName);
      insertFailed = true;
    }
  }
  if (insertFailed) return -vleIndexInsert;
  return deleteFailed ? int16_t{-vleIndexDelete} : int16_t{0};
}

void TVlnTable::MoveRecordKeys(const uint8_t* image, int32_t from, int32_t to) {
  {
    TKeyRoom room;
    SectionScope section(*this);
    for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
      TVlnIndexFile* index = GetIndex(slot);
      if (!index || !EnsureIndexOpen(slot, true)) continue;
      uint8_t* key = CopyKeyOf(*index, image, from, room);
      // Mostly the entry only takes the new number where it stands.
      if (VlnIndexRenumber(*index, key, to) == 0) continue;
      if (VlnIndexDelete(*index, key) < 0) ReportError(vleIndexDelete, "");
      // The record number is the only part of a key that is not the record's.
      ThvMemory::WriteInteger(key, 0, to);
      if (VlnIndexInsertFlagged(*index, key) < 0) ReportError(vleIndexInsert, "");
    }
  }
  if (!HasFulltextIndexes()) return;
  TVlnBlobDataList contents;
  CollectBlobData(image, true, contents, nullptr, false);
  ReindexRecordFulltext(image, &contents, from);
  IndexRecordFulltext(image, &contents, to);
}

// --- memo and blob chains of record operations --------------------------------------------

int16_t TVlnTable::WritePendingBlobs(uint8_t* record, const TVlnBlobDataList* pending) {
  if (!pending) return 0;
  for (const TVlnBlobData& entry : *pending) {
    if (entry.kind <= 0) continue;
    int16_t status = 0;
    switch (ColumnType(entry.kind)) {
      case kTypeMemo:
        status = WriteMemoText(record, entry.kind, entry.text);
        break;
      case kTypeBlob:
        status = WriteBlobData(record, entry.kind, std::vector<uint8_t>(entry.text.begin(), entry.text.end()));
        break;
      case kTypeWideMemo:
        status = WriteWideMemoText(record, entry.kind, entry.wideText);
        break;
      default:
        break;
    }
    if (status < 0) return status;
  }
  return 0;
}

int16_t TVlnTable::WriteBlobChains(uint8_t* record, const TVlnBlobDataList* pending,
                                   std::vector<TBlobChainChange>& changes) {
  if (!pending) return 0;
  for (const TVlnBlobData& entry : *pending) {
    if (entry.kind <= 0) continue;
    const int type = ColumnType(entry.kind);
    if (!IsChainType(type)) continue;
    TVlnBlockedBinaryFile* file = nullptr;
    int32_t newRef = UsableChainFile(type, file);
    int32_t oldRef = 0;
    GetBlockRef(record, entry.kind, oldRef);
    if (newRef == 0) {
      // Wide memos go in as their UTF-16 bytes; other texts without a copy.
      newRef = ChainResult([&] {
        return type == kTypeWideMemo ? file->Write(0, WideToBytes(entry.wideText)) : file->Write(0, entry.text);
      });
    }
    if (newRef < 0) {
      UndoBlobChains(record, changes);
      changes.clear();
      return static_cast<int16_t>(newRef);
    }
    PutBlockRef(record, entry.kind, newRef);
    changes.push_back({entry.kind, oldRef, newRef});
  }
  return 0;
}

void TVlnTable::KeepBlobChains(const std::vector<TBlobChainChange>& changes) {
  for (const TBlobChainChange& change : changes) {
    if (change.oldRef <= 0 || change.oldRef == change.newRef) continue;
    try {
      // A chain that cannot be freed is only lost to reuse.
      ChainFileOf(ColumnType(change.column))->FreeChain(change.oldRef);
    } catch (const Exception&) {
    }
  }
}

void TVlnTable::UndoBlobChains(uint8_t* record, const std::vector<TBlobChainChange>& changes) {
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    try {
      if (it->newRef > 0) ChainFileOf(ColumnType(it->column))->FreeChain(it->newRef);
    } catch (const Exception&) {
    }
    PutBlockRef(record, it->column, it->oldRef);
  }
}

void TVlnTable::FreeRecordChains(const uint8_t* record) {
  for (int column = 1; column <= ColumnCount(); ++column) {
    const int type = ColumnType(column);
    if (!IsChainType(type)) continue;
    int32_t ref = 0;
    GetBlockRef(record, column, ref);
    TVlnBlockedBinaryFile* file = ChainFileOf(type);
    if (ref <= 0 || !file || !file->IsOpen()) continue;
    int16_t status;
    try {
      status = file->FreeChain(ref);
    } catch (const Exception& e) {
      RecordException(e);
      return;
    }
    if (status < 0 && status != -vleMemoCorrupt && status != -vleBlobCorrupt) {
      RecordChainError(status);
      return;
    }
  }
}

void TVlnTable::CollectBlobData(const uint8_t* record, bool fulltextColumnsOnly, TVlnBlobDataList& list,
                                const TVlnBlobDataList* pending, bool pendingOnly) {
  const int count = ColumnCount();
  list.assign(static_cast<size_t>(count), TVlnBlobData{});
  std::vector<int> marks(static_cast<size_t>(count) + 1, 0);
  if (pendingOnly) {
    if (pending) {
      for (const TVlnBlobData& entry : *pending) {
        if (entry.kind > 0 && entry.kind <= count) marks[static_cast<size_t>(entry.kind)] = 1;
      }
    }
  } else {
    std::fill(marks.begin() + 1, marks.end(), 1);
  }
  if (fulltextColumnsOnly) {
    const std::vector<bool> indexed = FulltextColumns(*this);
    for (int column = 1; column <= count; ++column) {
      if (indexed[static_cast<size_t>(column)]) marks[static_cast<size_t>(column)] += 2;
    }
  } else {
    for (int column = 1; column <= count; ++column) marks[static_cast<size_t>(column)] += 2;
  }
  for (int column = 1; column <= count; ++column) {
    const int type = ColumnType(column);
    if (marks[static_cast<size_t>(column)] != 3 || !IsChainType(type)) continue;
    TVlnBlobData& entry = list[static_cast<size_t>(column - 1)];
    entry.kind = column;
    int32_t ref = 0;
    GetBlockRef(record, column, ref);
    // Contents that cannot be read are handed on as empty ones.
    if (type == kTypeMemo) {
      ReadMemoText(column, ref, -1, false, entry.text);
    } else if (type == kTypeBlob) {
      std::vector<uint8_t> bytes;
      ReadBlobData(column, ref, bytes);
      entry.text.assign(bytes.begin(), bytes.end());
    } else {
      ReadWideMemoText(column, ref, entry.wideText);
    }
  }
}

void TVlnTable::ReadRecordBlobData(const uint8_t* record, TVlnBlobDataList& list) {
  list.clear();
  const std::vector<bool> indexed = FulltextColumns(*this);
  for (int column = 1; column <= ColumnCount(); ++column) {
    if (!indexed[static_cast<size_t>(column)]) continue;
    TVlnBlobData entry;
    entry.kind = column;
    const int type = ColumnType(column);
    if (type == kTypeWideString) {
      GetWideStringOf(record, column, entry.wideText);
    } else if (!IsChainType(type)) {
      GetFieldAsString(record, column, entry.text);
    }
    list.push_back(std::move(entry));
  }
}

// --- journal --------------------------------------------------------------------------------

int16_t TVlnTable::WriteJournalEntry(uint8_t kind, int32_t n, const TVlnBlobDataList* collected,
                                     const uint8_t* image) {
  try {
    JournalRecord(kind, n, collected, image);
  } catch (const Exception& e) {
    // A change that could not be undone is not made.
    return RecordException(e);
  }
  return 0;
}

// --- full-text upkeep ----------------------------------------------------------------------

void TVlnTable::IndexRecordFulltext(const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n) {
  ChangeRecordWords(*this, record, blobs, n, true);
}

void TVlnTable::ReindexRecordFulltext(const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n) {
  ChangeRecordWords(*this, record, blobs, n, false);
}

void TVlnTable::UnindexRecordFulltext(const uint8_t* record, const TVlnBlobDataList* blobs, int32_t n) {
  ReindexRecordFulltext(record, blobs, n);
  FlushFulltextIndexes();
}

void TVlnTable::FlushFulltextIndexes() {
  ForEachFulltextIndex(*this, false, [](TVlnFulltextIndex& index) { index.FlushKeywords(); });
}

void TVlnTable::SetFulltextRecordLimit(int32_t n) {
  ForEachFulltextIndex(*this, false, [n](TVlnFulltextIndex& index) { index.SetHighestRecord(n); });
}

void TVlnTable::ClearFulltextBuffers() {
  ForEachFulltextIndex(*this, false, [](TVlnFulltextIndex& index) { index.ClearKeywordBuffer(); });
}
