/*
 * Keeps a table's records back to back behind a header, in a paged storage reached through page
 * sites. ReadAt and WriteAt split a byte range at the page boundaries and apply the encryption;
 * the record, counter and index-area code goes through them. An append writes its record but only
 * marks the raised count as pending; Flush, Refresh and CloseFile store it, while dropping records
 * stores it at once. Records need an open storage and a known structure: position_, recordLength_
 * and columns_. For a new table AddField builds the columns first and CreateFile then writes them.
 */
#include "engine/storage/VlnDataFile1.h"

#include <algorithm>
#include <bit>

#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvTokens.h"
#include "foundation/hvUtils.h"

namespace {

constexpr int kMaxIndexedLinks = 9;
// Ten entries of a length byte and 12 characters: 10 * 13 = 130 bytes. The three side-file
// constants must change together.
constexpr int kSideFileSize = 130;
constexpr int kSideFileNames = 10;
constexpr int kOldIndexNameLength = 12;

// Removes one leading "@" only, so "@@a" becomes "@a"; an empty text stays empty.
std::u16string StripAt(const std::u16string& s) { return !s.empty() && s[0] == u'@' ? s.substr(1) : s; }

bool IsStringType(int type) { return type == kTypeString || type == kTypeWideString; }

bool IsKnownType(int type) { return type >= 0 && type <= 21 && type != 14 && type != 15; }

// A byte position's page and its offset there.  Page sizes are powers of
// two in practice: a shift and a mask then stand in for the 64-bit division
// every record read and write would otherwise pay.  pageSize is positive.
struct TPagePlace {
  int64_t page;
  int32_t offset;
};

// With 4096-byte pages, position 10000 is page 2, offset 1808. Page sizes that are no power of two
// take the division below and follow the same rule.
TPagePlace PlaceOf(uint64_t at, uint64_t pageSize) {
  if ((pageSize & (pageSize - 1)) == 0) {
    return {static_cast<int64_t>(at >> std::countr_zero(pageSize)), static_cast<int32_t>(at & (pageSize - 1))};
  }
  return {static_cast<int64_t>(at / pageSize), static_cast<int32_t>(at % pageSize)};
}

// "lower;upper" with both numbers in the engine's decimal form.
bool ParseRange(const std::u16string& text, double& lower, double& upper) {
  const std::string s = hvWideToAnsi(text);
  const size_t semicolon = s.find(';');
  // Exactly one semicolon is accepted: "1;5" passes, "1" and "1;2;3" do not.
  if (semicolon == std::string::npos || s.find(';', semicolon + 1) != std::string::npos) return false;
  try {
    lower = hvStrToFloatStrict(s.substr(0, semicolon));
    upper = hvStrToFloatStrict(s.substr(semicolon + 1));
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

}  // namespace

TVlnDataFile1::TVlnDataFile1(std::unique_ptr<TVlnClientStorage> storage, TVlnErrorCallback onError)
    : TVlnDataFile(std::move(onError)), storage_(std::move(storage)) {
  capacity_ = kDefaultCapacity;
}

TVlnDataFile1::~TVlnDataFile1() {
  if (IsOpen()) {
    CloseFile();
  } else {
    ForgetStructure();
  }
  // The sites were made by storage_, so they go before the member itself is destroyed after this
  // body.
  countSite_.reset();
  lastSite_.reset();
  site_.reset();
}

ThvFileSystem* TVlnDataFile1::GetFileSystem() { return storage_->FileSystem(); }

bool TVlnDataFile1::IsOpen() { return storage_ && storage_->IsOpen(); }

// The position just past the last record, counted from recordCount_ in memory. It therefore
// includes appends whose count is not stored yet.
int64_t TVlnDataFile1::DataEnd() {
  return static_cast<int64_t>(position_) + static_cast<int64_t>(recordLength_) * recordCount_;
}

// Records are numbered from 1: with position_ at 1000 and 50-byte records, record 3 starts at
// 1100. n must be at least 1, since a negative difference would wrap in the unsigned product.
uint64_t TVlnDataFile1::RecordPosition(int32_t n) const {
  return position_ + static_cast<uint64_t>(n - 1) * recordLength_;
}

bool TVlnDataFile1::HasRecordIdType() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const TColumnDefinition& c) { return c.type == kTypeRecordId; });
}

// Level 5 has a fixed place for the counter; the lower levels keep it in the last four header
// bytes, right before record 1. There -1 means that no column has the record-id type, and the
// callers must not touch the file.
int64_t TVlnDataFile1::CounterPosition() const {
  if (level_ == 5) return kLevel5CounterOffset;
  if (!HasRecordIdType() || position_ < 4) return -1;
  return static_cast<int64_t>(position_) - 4;
}

// --- record ids ------------------------------------------------------------------

int32_t TVlnDataFile1::GetRecordId(const uint8_t* buffer, int32_t& id) {
  // recordIdColumn_ counts from 1, and 0 means the table has no record id. The second test keeps
  // the lookup inside offsets_ before the offsets are built.
  if (recordIdColumn_ < 1 || static_cast<size_t>(recordIdColumn_) > offsets_.size()) {
    id = INT32_MIN;
    return -1;
  }
  id = ThvMemory::ReadInteger(buffer, static_cast<size_t>(offsets_[static_cast<size_t>(recordIdColumn_ - 1)]));
  return 4;
}

int32_t TVlnDataFile1::SetRecordId(uint8_t* buffer, int32_t id) {
  if (recordIdColumn_ < 1 || static_cast<size_t>(recordIdColumn_) > offsets_.size()) return -1;
  ThvMemory::WriteInteger(buffer, static_cast<size_t>(offsets_[static_cast<size_t>(recordIdColumn_ - 1)]), id);
  return 0;
}

int32_t TVlnDataFile1::GetIdCounter() {
  const int64_t at = CounterPosition();
  // A table without a counter and a failed read both answer 0; only the failed read is reported
  // through the callback.
  if (at < 0) return 0;
  uint8_t b[4];
  if (ReadAt(b, 4, false, static_cast<uint64_t>(at)) < 0) {
    ReportError(vleReadError, FileName());
    return 0;
  }
  return ThvMemory::ReadInteger(b, 0);
}

int32_t TVlnDataFile1::SetIdCounter(int32_t value) {
  const int64_t at = CounterPosition();
  // Without a record-id column the last header bytes belong to another part.
  if (at < 0) return ReportError(vleNoRecordIdColumn, FileName());
  uint8_t b[4];
  ThvMemory::WriteInteger(b, 0, value);
  if (WriteAt(b, 4, false, static_cast<uint64_t>(at)) < 0) return ReportError(vleWriteError, FileName());
  return 0;
}

int32_t TVlnDataFile1::SetOption(int32_t value) {
  // Only remembers the start value; a counter already in the file is changed by SetIdCounter.
  autoIncStart_ = value;
  return 0;
}

// --- bytes ----------------------------------------------------------------------

int32_t TVlnDataFile1::ReadAt(uint8_t* buffer, int32_t count, bool decrypt, uint64_t position) {
  try {
    if (!site_ || count < 0 || storage_->PageSize() <= 0) return -2;
    const uint64_t pageSize = static_cast<uint64_t>(storage_->PageSize());
    int32_t done = 0;
    while (done < count) {
      const TPagePlace place = PlaceOf(position + static_cast<uint64_t>(done), pageSize);
      // Each round takes what is left of the page or of the request, whichever is less. With
      // 4096-byte pages, 200 bytes from position 4000 are read as 96 and then 104.
      const int32_t n = std::min(static_cast<int32_t>(pageSize) - place.offset, count - done);
      site_->SetPage(place.page);
      site_->ReadBytes(place.offset, buffer, n, done);
      done += n;
    }
    // Decrypted once the whole buffer is together, because it was encrypted as one unit;
    // decrypting page by page would give the cipher other pieces than WriteAt did.
    if (decrypt && encryption_ && count > 0) encryption_->Decrypt(buffer, count);
    return 0;
  } catch (const std::exception&) {
    return -2;
  }
}

int32_t TVlnDataFile1::WriteAt(uint8_t* buffer, int32_t count, bool encrypt, uint64_t position) {
  if (!site_ || count < 0 || storage_->PageSize() <= 0) return -3;
  // Set only after Encrypt has returned, so the restoring step below never decrypts a buffer that
  // was not fully encrypted.
  bool encrypted = false;
  int32_t result = 0;
  try {
    if (encrypt && encryption_ && count > 0) {
      encryption_->Encrypt(buffer, count);
      encrypted = true;
    }
    const uint64_t pageSize = static_cast<uint64_t>(storage_->PageSize());
    int32_t done = 0;
    while (done < count) {
      const TPagePlace place = PlaceOf(position + static_cast<uint64_t>(done), pageSize);
      const int32_t n = std::min(static_cast<int32_t>(pageSize) - place.offset, count - done);
      // Pages up to the present page count are fetched as they are, since the write may cover only
      // part of them. A page past the end goes through SetPageForWrite instead.
      if (place.page < storage_->PageCount()) {
        site_->SetPage(place.page);
      } else {
        site_->SetPageForWrite(place.page);
      }
      site_->WriteBytes(buffer, done, n, place.offset);
      done += n;
    }
  } catch (const std::exception&) {
    result = -3;
  }
  // The buffer belongs to the caller and has to hold plain data again, even when a page write
  // failed. If it cannot be restored, the call counts as failed although the bytes may have been
  // written.
  if (encrypted) {
    try {
      encryption_->Decrypt(buffer, count);
    } catch (const std::exception&) {
      result = -3;
    }
  }
  return result;
}

int32_t TVlnDataFile1::StoreRecordCount() {
  const int at = VlnDataFileLayout(level_).recordCount;
  uint8_t b[4];
  ThvMemory::WriteInteger(b, 0, recordCount_);
  if (!site_) return -3;
  try {
    if (!countSite_) countSite_ = storage_->NewSite();
  } catch (const std::exception&) {
    return -3;
  }
  // WriteAt always works through site_. The count lies in the header, so lending it a site of its
  // own leaves the record site on its page. The swap back comes before the result is tested, so a
  // failed write does not leave the two exchanged.
  std::swap(site_, countSite_);
  const int32_t written = WriteAt(b, 4, false, static_cast<uint64_t>(at));
  std::swap(site_, countSite_);
  if (written < 0) return -3;
  try {
    const int64_t end = DataEnd();
    const int64_t pageSize = storage_->PageSize();
    // Rounds up to whole pages: with 4096-byte pages an end of 8192 gives 2 pages and 8193 gives
    // 3. This also gives up the pages behind the last record after a delete.
    storage_->SetPageCount((end - 1) / pageSize + 1);
  } catch (const std::exception&) {
    return -3;
  }
  // Cleared only when both the count and the page count went through; after a failure an append
  // stays marked for the next Flush.
  countPending_ = false;
  return 0;
}

// --- life cycle -------------------------------------------------------------------

void TVlnDataFile1::BuildOffsets() {
  offsets_.clear();
  int32_t at = 0;
  for (const TColumnDefinition& c : columns_) {
    // Each offset is the sum of the occupied bytes before it: columns of 4, 11 and 8 bytes start
    // at 0, 4 and 15. OccupiedBytes is used because a null flag byte takes room too.
    offsets_.push_back(static_cast<int16_t>(at));
    at += c.OccupiedBytes();
  }
}

void TVlnDataFile1::ForgetStructure() {
  columns_.clear();
  offsets_.clear();
  constraints_.clear();
  ranges_.clear();
  indexNames_.clear();
  recordIdColumn_ = 0;
  recordLength_ = 0;
  recordCount_ = 0;
  position_ = 0;
  hasMemo_ = hasRecordId_ = hasBlob_ = false;
  countLowered_ = false;
  countPending_ = false;
}

int32_t TVlnDataFile1::CloseFile() {
  // Not flushed, but another client of the storage may still flush the
  // pages the appends wrote: the header goes with them.
  if (countPending_) StoreRecordCount();
  encryption_.reset();
  ForgetPasswordText();
  countSite_.reset();
  lastSite_.reset();
  site_.reset();
  try {
    if (storage_) storage_->Close();
  } catch (const std::exception&) {
    // The storage table was torn down under us; nothing is left to close.
  }
  // Has to come last: storing a pending count above still needs position_, recordLength_ and
  // recordCount_.
  ForgetStructure();
  return 0;
}

void TVlnDataFile1::CloseAfterFailedOpen() {
  // Unlike CloseFile this writes nothing to the file, because after a failed open the structure
  // may be only half read and a count taken from it must not reach the header.
  ForgetStructure();
  encryption_.reset();
  ForgetPasswordText();
  countSite_.reset();
  lastSite_.reset();
  site_.reset();
  try {
    storage_->Close();
  } catch (const std::exception&) {
  }
}

int32_t TVlnDataFile1::OpenFile(bool readOnly, bool exclusive, TVlnNamedDefs* candidateKeys,
                                TVlnNamedDefs* foreignKeys) {
  // Closing first stores a count still pending from the earlier use, which ForgetStructure would
  // otherwise drop.
  if (IsOpen()) CloseFile();
  ForgetStructure();
  // The remembered length belongs to the file opened before; at 0 the first read measures this
  // one.
  trustedEnd_ = 0;
  const std::string name = FileName();
  try {
    countSite_.reset();
    lastSite_.reset();
    site_.reset();
    storage_->OpenFile(readOnly, exclusive);
    site_ = storage_->NewSite();
  } catch (const EVlnPMStorageAccessDenied&) {
    CloseAfterFailedOpen();
    VlnRaiseEngineError(vleNoWriteRight, name);
  } catch (const EVlnPMStorageNotFound&) {
    CloseAfterFailedOpen();
    VlnRaiseEngineError(vleFileNotFoundOrDenied, name);
  } catch (const std::exception&) {
    CloseAfterFailedOpen();
    VlnRaiseEngineError(vleCannotOpenFile, name);
  }
  try {
    // Whatever reading the header raises is passed on unchanged, but only after the storage is
    // closed, so IsOpen does not answer true for a table without a structure.
    ReadHeader(candidateKeys, foreignKeys);
  } catch (...) {
    CloseAfterFailedOpen();
    throw;
  }
  // The lowered count goes back to the file only where no other process can
  // be half-way through an append.
  if (countLowered_) {
    const TVlnStorage* s = storage_->PageManager().Storage(storage_->StorageNumber());
    if (s && s->Exclusive() && !s->ReadOnly()) StoreRecordCount();
    countLowered_ = false;
  }
  return 0;
}

void TVlnDataFile1::DiscardCreatedFile() {
  // CloseFile would not do here, since it can write a count. The changes are dropped, the storage
  // closed, and only then the file deleted. The columns stay, so the definition is still there
  // after the failure.
  countSite_.reset();
  lastSite_.reset();
  site_.reset();
  try {
    storage_->DiscardChanges();
  } catch (const std::exception&) {
  }
  try {
    storage_->Close();
  } catch (const std::exception&) {
  }
  storage_->FileSystem()->DeleteFile(FileName());
  encryption_.reset();
  ForgetPasswordText();
  position_ = 0;
}

int32_t TVlnDataFile1::CreateFile(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) {
  const std::string name = FileName();
  // Below level 4 only the methods up to temClassic are accepted; Blowfish, Rijndael and the fast
  // method need level 4 or 5.
  if (level_ < 1 || level_ > kDataFileMaxLevel || method_ < temNone || method_ > temRijndael ||
      (level_ < 4 && method_ > temClassic)) {
    return ReportError(vleLevelUnsupported, name);
  }
  // A header without columns could never be opened again.
  if (columns_.empty()) return ReportError(vleNoDefinition, name);
  ThvFileSystem* fs = storage_->FileSystem();
  // An existing table is never overwritten. The test also comes before any step that ends in
  // DiscardCreatedFile, which would delete the file of that name.
  if (fs->FileExists(name)) return ReportError(vleTableFileExists, name);
  try {
    countSite_.reset();
    lastSite_.reset();
    site_.reset();
    storage_->SetPageSize(kCreatePageSize);
    storage_->CreateFile();
    site_ = storage_->NewSite();
  } catch (const std::exception&) {
    // Only an open storage means that this call made the file. Otherwise there is nothing of ours
    // to delete.
    if (storage_->IsOpen()) DiscardCreatedFile();
    return ReportError(vleWriteError, name);
  }
  recordCount_ = 0;
  position_ = 0;
  try {
    WriteHeader(candidateKeys, foreignKeys);
    BuildOffsets();
    storage_->Flush();
    // The side file last: nothing is left behind when the data file fails.
    if (level_ == 1 && indexNames_.size() > 5 && !SaveSideFile()) {
      // Removes a partly written side file; the engine error raised next is caught below, where
      // the data file is deleted as well.
      storage_->FileSystem()->DeleteFile(SideFileName());
      VlnRaiseEngineError(vleWriteError, name);
    }
  } catch (const EVlnEngine& e) {
    // Engine errors keep their own number, page manager errors become a write error, and anything
    // else is passed on to the caller. In all three cases the new file is gone first.
    DiscardCreatedFile();
    return ReportError(e.ErrorNumber(), name);
  } catch (const EVlnPageManager&) {
    DiscardCreatedFile();
    return ReportError(vleWriteError, name);
  } catch (...) {
    DiscardCreatedFile();
    throw;
  }
  return 0;
}

int32_t TVlnDataFile1::Flush() {
  // StoreRecordCount clears countPending_, so the earlier state is remembered here to be put back
  // when the storage flush fails after it.
  const bool appended = countPending_;
  if (countPending_ && StoreRecordCount() < 0) return ReportError(vleWriteError, FileName());
  try {
    storage_->Flush();
  } catch (const std::exception&) {
    // Not in the file yet: a refresh must not release them meanwhile.
    countPending_ = appended;
    return ReportError(vleWriteError, FileName());
  }
  return 0;
}

void TVlnDataFile1::DiscardChanges() {
  trustedEnd_ = 0;
  // The appends are discarded with the pages they wrote.
  countPending_ = false;
  if (IsOpen()) storage_->DiscardChanges();
}

void TVlnDataFile1::ReopenFile() { storage_->ReopenFile(); }

int32_t TVlnDataFile1::Refresh() {
  // The release below drops changed pages with the clean ones: appends not
  // yet flushed (their records and the count they raised) are written
  // first, or the refresh fails and keeps them.
  if (countPending_ && Flush() < 0) return -vleWriteError;
  // Another process may have shortened the file, so its length is measured again at the next read.
  trustedEnd_ = 0;
  try {
    storage_->ReleaseTiles();
  } catch (const std::exception&) {
    return ReportError(vleReadError, FileName());
  }
  uint8_t b[4];
  if (ReadAt(b, 4, false, static_cast<uint64_t>(VlnDataFileLayout(level_).recordCount)) < 0) {
    return ReportError(vleReadError, FileName());
  }
  // The count is checked before it replaces recordCount_, so a damaged header leaves the old count
  // in place.
  const int32_t count = ThvMemory::ReadInteger(b, 0);
  if (count < 0) return ReportError(vleUnknownTableVersion, FileName());
  recordCount_ = count;
  if (level_ < 5) ClampRecordCount();
  countLowered_ = false;
  return 0;
}

// --- records ---------------------------------------------------------------------

int32_t TVlnDataFile1::FirstRecord() { return recordCount_ > 0 ? 1 : -vleRecordNotFound; }

// Record 0 stands for the place before the first record: with 5 records, 0 gives 1, 4 gives 5, and
// 5 gives "not found".
int32_t TVlnDataFile1::NextRecord(int32_t n) { return n >= 0 && n < recordCount_ ? n + 1 : -vleRecordNotFound; }

// Only the lower end is tested, so one past the last record leads to the last one: with 5 records,
// 6 gives 5.
int32_t TVlnDataFile1::PriorRecord(int32_t n) { return n >= 2 ? n - 1 : -vleRecordNotFound; }

int32_t TVlnDataFile1::LastRecord() { return recordCount_ > 0 ? recordCount_ : -vleRecordNotFound; }

int32_t TVlnDataFile1::ReadRecord(int32_t n, uint8_t* buffer) {
  // Record 0 and below would be header bytes.
  if (n < 1) return -vleRecordNotFound;
  // A record past the end of a file that was cut would read as zeros: the
  // file is damaged, which is said rather than read.
  const int64_t end = static_cast<int64_t>(RecordPosition(n)) + recordLength_;
  if (end > trustedEnd_) {
    // The file is measured only when a record ends beyond the part already known to exist. With
    // trustedEnd_ at 10000, a record that ends at 9000 is read without asking for the length.
    trustedEnd_ = std::max(trustedEnd_, FileBytes());
    if (end > trustedEnd_) return ReportError(vleReadError, FileName());
  }
  // The last record has its own site: a delete reads it to fill its gap,
  // which otherwise moves site_ off the gap's tile and back each time.
  const bool last = n == recordCount_ && site_ && LastSite();
  if (last) std::swap(site_, lastSite_);
  const int32_t read = ReadAt(buffer, recordLength_, Encrypts(), RecordPosition(n));
  // ReadAt turns its exceptions into a result, so this line is reached after a failure too and the
  // two sites do not stay exchanged.
  if (last) std::swap(site_, lastSite_);
  if (read < 0) return ReportError(vleReadError, FileName());
  return 0;
}

int32_t TVlnDataFile1::ReadRecords(int32_t first, int32_t count, uint8_t* buffer) {
  if (first < 1 || count < 0) return -vleRecordNotFound;
  const int64_t bytes = static_cast<int64_t>(count) * recordLength_;
  if (bytes == 0) return 0;
  // ReadAt takes a 32-bit count. For example, 70000 records of 40000 bytes would be 2,800,000,000
  // bytes, which is above INT32_MAX, and are refused.
  if (bytes > INT32_MAX) return ReportError(vleReadError, FileName());
  const int64_t end = static_cast<int64_t>(RecordPosition(first)) + bytes;
  if (end > trustedEnd_) {
    trustedEnd_ = std::max(trustedEnd_, FileBytes());
    if (end > trustedEnd_) return ReportError(vleReadError, FileName());
  }
  // Read without decryption: WriteRecord encrypts each record on its own, so the run has to be
  // decrypted record by record in the loop below and not as one buffer.
  if (ReadAt(buffer, static_cast<int32_t>(bytes), false, RecordPosition(first)) < 0)
    return ReportError(vleReadError, FileName());
  if (Encrypts()) {
    try {
      for (int32_t i = 0; i < count; ++i)
        encryption_->Decrypt(buffer + static_cast<size_t>(i) * recordLength_, recordLength_);
    } catch (const std::exception&) {
      return ReportError(vleReadError, FileName());
    }
  }
  return 0;
}

// Makes the extra site at its first use. When that fails, ReadRecord simply reads the last record
// through site_.
bool TVlnDataFile1::LastSite() {
  try {
    if (!lastSite_) lastSite_ = storage_->NewSite();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int32_t TVlnDataFile1::WriteRecord(int32_t n, uint8_t* buffer) {
  if (n < 1) return ReportError(vleWriteError, FileName());
  if (WriteAt(buffer, recordLength_, Encrypts(), RecordPosition(n)) < 0) return ReportError(vleWriteError, FileName());
  // The record now exists up to its end, so reading it back needs no new measurement of the file.
  trustedEnd_ = std::max(trustedEnd_, static_cast<int64_t>(RecordPosition(n)) + recordLength_);
  return 0;
}

int32_t TVlnDataFile1::AppendRecord(uint8_t* buffer) {
  if (!CanAppend()) return ReportError(vleCapacityReached, FileName());
  const int32_t n = recordCount_ + 1;
  // The count is raised only after the record is written, so a failed append leaves the table at
  // its old length and the number n free for the next try.
  const int32_t written = WriteRecord(n, buffer);
  if (written < 0) return written;
  // Another session reads the count only after a flush, which stores it:
  // a header write per append would be undone by the next one.
  recordCount_ = n;
  countPending_ = true;
  return n;
}

int32_t TVlnDataFile1::DropLastRecord() {
  if (recordCount_ < 1) return -vleRecordNotFound;
  // Must be lowered before StoreRecordCount, which derives both the stored count and the new page
  // count from it.
  --recordCount_;
  if (StoreRecordCount() < 0) return ReportError(vleWriteError, FileName());
  return 0;
}

int32_t TVlnDataFile1::DeleteAll() {
  // Only the count changes and the pages behind the header are given up; the columns and the
  // auto-increment counter stay.
  recordCount_ = 0;
  if (StoreRecordCount() < 0) return ReportError(vleWriteError, FileName());
  return 0;
}

// --- structure ---------------------------------------------------------------------

bool TVlnDataFile1::GetColumnDef(int i, TColumnDefinition& out) const {
  // Columns are numbered from 1. For a number outside the table, out is left as it was.
  if (i < 1 || static_cast<size_t>(i) > columns_.size()) return false;
  out = columns_[static_cast<size_t>(i - 1)];
  return true;
}

std::array<uint8_t, kInfoBlockSize> TVlnDataFile1::GetInfoBlock() {
  // The block starts as zeros, so whatever the table key does not fill stays zero.
  std::array<uint8_t, kInfoBlockSize> block{};
  ThvMemory::Copy(tableKey_.data(), 0, block.data(), 0, tableKey_.size());
  return block;
}

int32_t TVlnDataFile1::AddConstraint(const std::string& name, const std::u16string& expression) {
  constraints_.push_back({name, expression, std::u16string()});
  return 0;
}

bool TVlnDataFile1::IsValidName(const std::string& name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  if (first <= 31) return false;
  // Below level 4 a name starts with a letter and goes on with name characters. From level 4 on
  // only the control codes 0 to 31 are refused, so "2nd item" is a valid name there.
  if (level_ < 4 && !VlnIsLetter(first)) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (level_ < 4 ? !VlnIsNameChar(c) : c <= 31) return false;
  }
  return true;
}

// Checks everything first and changes the members only at the end, so a refused column leaves the
// definition as it was. New checks belong before that last part.
int32_t TVlnDataFile1::AddField(const std::string& name, int type, const std::u16string& expression,
                                const std::u16string& specification, uint32_t flags, int32_t size) {
  if (columns_.size() >= static_cast<size_t>(kMaxColumns)) return ReportError(vleTooManyColumns, std::string());
  // 14 and 15 are no column types: a reader drops them, which would shift
  // every later field of the records.
  if (!IsKnownType(type)) return ReportError(vleUnknownFieldType, name);
  if (type == kTypeString && (size > 32765 || (level_ < 4 && size > 255))) return ReportError(vleLevelUnsupported, name);
  if (type == kTypeWideString && (size > 16382 || (level_ < 4 && size > 255))) {
    return ReportError(vleLevelUnsupported, name);
  }
  if (IsStringType(type) && size <= 0) return ReportError(vleFieldSizeZero, name);
  if (type >= kTypeLongInt && level_ <= 2) return ReportError(vleLevelUnsupported, name);
  // The limit of nine counts indexed links only; links with kFlagUnindexedLink are neither counted
  // nor refused here.
  if (type == kTypeLink && !(flags & kFlagUnindexedLink)) {
    const auto links = std::count_if(columns_.begin(), columns_.end(), [](const TColumnDefinition& c) {
      return c.type == kTypeLink && !(c.flags & kFlagUnindexedLink);
    });
    if (links >= kMaxIndexedLinks) return ReportError(vleTooManyLinks, name);
  }
  const bool isRange = (flags & kFlagRange) != 0;
  // Below level 4 only calculated columns carry an expression; with flag 2
  // the text is the range, not an expression.
  if (!expression.empty() && level_ < 4 && !(flags & kFlagCalculated) && !isRange) {
    return ReportError(vleLevelUnsupported, name);
  }
  if (!expression.empty() && !isRange &&
      (type == kTypeMemo || type == kTypeBlob || type == kTypeRelation || type == kTypeWideMemo)) {
    return ReportError(vleLevelUnsupported, name);
  }
  // A level 5 header has no place for value ranges.
  if (isRange && level_ >= 5) return ReportError(vleLevelUnsupported, name);
  if (!IsValidName(name)) return ReportError(vleInvalidIdentifier, name);
  TColumnDefinition c;
  // Cut before the comparison below, so two long names that differ only behind the cut are found
  // to be duplicates.
  c.name = name.substr(0, kColumnNameLength);
  for (const TColumnDefinition& other : columns_) {
    if (VlnCompareStr(other.name, c.name) == 0) return ReportError(vleDuplicateIdentifier, name);
  }

  c.kind = 1;
  c.number = static_cast<uint8_t>(columns_.size() + 1);
  c.type = static_cast<uint8_t>(type);
  if (type == kTypeLink || type == kTypeRelation) {
    c.linkedTable = hvExtractFileBaseName(hvWideToAnsi(specification)).substr(0, kColumnNameLength);
  }
  c.flags = flags & ~kFlagLevel4Stored;
  // The order matters: the null declaration is dropped first where the type does not allow it,
  // then the flag byte where it is not needed. Only a declaration that survived can bring the byte
  // back.
  if (!VlnTypeAllowsNull(type, level_)) c.flags &= ~kFlagNullDeclared;
  if (!VlnNeedsNullFlagByte(type, level_)) c.flags &= ~kFlagNullByte;
  if ((c.flags & kFlagNullDeclared) && VlnNeedsNullFlagByte(type, level_)) c.flags |= kFlagNullByte;

  int32_t data = 0;
  int32_t width = 2;
  int32_t recordIdStart = 0;
  bool becomesRecordId = false;
  switch (type) {
    case kTypeString:
      // The length prefix takes one byte up to 255 characters and two beyond: size 20 gives 21
      // data bytes, size 300 gives 302.
      data = size > 255 ? size + 2 : size + 1;
      width = std::min(size, kColumnNameLength);
      break;
    case kTypeWideString:
      data = 2 * size + 2;
      width = std::min(size, kColumnNameLength);
      break;
    case kTypeFloat:
      data = VlnFixedTypeWidth(type, level_);
      // Only the low four bits count as decimals, so the width is 0 to 15.
      width = size & 0x0F;
      break;
    case kTypeEnum: {
      std::vector<std::u16string> values;
      hvSplitToList(specification, u',', u'\0', values);
      if (values.size() > static_cast<size_t>(kMaxEnumValues)) return ReportError(vleLevelUnsupported, name);
      data = 1;
      width = static_cast<int32_t>(values.size());
      // The values are kept separated by line feeds and the width is their number: "red,green"
      // becomes two lines with width 2. The record holds one byte whatever the values are.
      c.enumValues = hvJoinList(values, u'\n', u'\0');
      break;
    }
    case kTypeRecordId:
      data = 4;
      // A negative size makes a column of the record-id type that does not become the table's
      // record id: hasRecordId_ and recordIdColumn_ stay unset, and the counter starts at 1.
      if (size >= 0) {
        width = 10;
        becomesRecordId = true;
        recordIdStart = size;
      } else {
        width = 0;
        recordIdStart = 1;
      }
      break;
    case kTypeLink:
      data = 4;
      width = 1;
      break;
    case kTypeRelation:
      data = 0;
      width = 0;
      break;
    case kTypeTime: {
      int precision = size;
      // Precision 0 asks for the default of the level, 3 from level 4 on and 2 below. Other values
      // outside 1 to 4 become 2. Precisions 1 and 2 take two bytes, 3 and 4 take four.
      if (precision == 0) precision = level_ >= 4 ? 3 : 2;
      if (precision < 1 || precision > 4) precision = 2;
      data = precision <= 2 ? 2 : 4;
      width = precision;
      break;
    }
    default:
      data = VlnFixedTypeWidth(type, level_);
      break;
  }
  // Holds the byte count less one, with the null flag byte included: a string of 20 has 21 data
  // bytes and gets 20, or 21 with the flag byte. A relation has no data and gets -1.
  c.size = static_cast<int16_t>(data - 1 + ((c.flags & kFlagNullByte) ? 1 : 0));
  c.width = static_cast<int16_t>(width);
  if (recordLength_ + c.OccupiedBytes() > kMaxRecordLength) return ReportError(vleTooManyColumns, std::string());

  double lower = 0, upper = 0;
  if (isRange) {
    if (!ParseRange(expression, lower, upper)) return ReportError(vleInvalidRange, name);
  } else if (!expression.empty()) {
    c.expression = level_ < 5 ? StripAt(expression) : expression;
    // The old levels keep an expression in a short string: a longer one
    // would be cut into another expression.
    if (level_ < 4 && hvWideToAnsi(c.expression).size() > static_cast<size_t>(kOldExpressionLength)) {
      return ReportError(vleExpressionTooLong, name);
    }
  }

  // Every check passed: the column is added.
  if (type == kTypeMemo) hasMemo_ = true;
  if (type == kTypeBlob || type == kTypeWideMemo) hasBlob_ = true;
  if (type == kTypeRecordId) {
    autoIncStart_ = recordIdStart;
    if (becomesRecordId) {
      hasRecordId_ = true;
      recordIdColumn_ = static_cast<int16_t>(c.number);
    }
  }
  if (isRange) ranges_.push_back({static_cast<int16_t>(c.number), lower, upper});
  // The offset is the record length before this column, so it has to be taken before the next line
  // raises that length.
  offsets_.push_back(static_cast<int16_t>(recordLength_));
  recordLength_ = static_cast<uint16_t>(recordLength_ + c.OccupiedBytes());
  columns_.push_back(std::move(c));
  return 0;
}

// --- index names -------------------------------------------------------------------

std::string TVlnDataFile1::SideFileName() const {
  const std::string& name = FileName();
  size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last slash belongs to a directory: "data.v1/cust" becomes "data.v1/cust.cin",
  // while "cust.dat" becomes "cust.cin".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  return name.substr(0, dot) + ".cin";
}

bool TVlnDataFile1::BuildIndexArea(std::vector<uint8_t>& area) const {
  const TDataFileFixedLayout layout = VlnDataFileLayout(level_);
  const size_t capacity = level_ == 1 ? static_cast<size_t>(layout.indexEntries + kSideFileNames)
                                      : static_cast<size_t>(layout.indexEntries);
  if (indexNames_.size() > capacity) return false;
  area.assign(static_cast<size_t>(layout.indexAreaSize), 0);
  // The count covers all names, including those a level 1 table keeps in the side file;
  // LoadIndexList learns from it whether to open that file.
  ThvMemory::WriteWord(area.data(), 0, static_cast<uint16_t>(indexNames_.size()));
  const size_t inArea = std::min(indexNames_.size(), static_cast<size_t>(layout.indexEntries));
  for (size_t i = 0; i < inArea; ++i) {
    const size_t at = 2 + i * static_cast<size_t>(layout.indexEntrySize);
    if (level_ == 5) {
      // Level 5 entries hold a word with the length and then up to 44 UTF-16 units; longer names
      // are cut. The other levels use a length byte and single-byte characters.
      const std::u16string w = hvAnsiToWide(indexNames_[i]).substr(0, 44);
      ThvMemory::WriteWord(area.data(), at, static_cast<uint16_t>(w.size()));
      for (size_t k = 0; k < w.size(); ++k) ThvMemory::WriteWord(area.data(), at + 2 + 2 * k, w[k]);
    } else {
      std::string n = indexNames_[i];
      if (level_ == 1) VlnAnsiToOemStr(n);
      ThvMemory::WriteShortStr(area.data(), at, n, layout.indexEntrySize - 1);
    }
  }
  return true;
}

bool TVlnDataFile1::SaveSideFile() const {
  std::vector<uint8_t> bytes(kSideFileSize, 0);
  // Name 6 goes to byte 0, name 7 to byte 13, and name 15 to byte 117, which ends exactly at 130.
  // Unused entries stay zero.
  for (size_t i = 5; i < indexNames_.size() && i < 5 + kSideFileNames; ++i) {
    std::string n = indexNames_[i];
    VlnAnsiToOemStr(n);
    ThvMemory::WriteShortStr(bytes.data(), (i - 5) * (kOldIndexNameLength + 1), n, kOldIndexNameLength);
  }
  ThvFileSystem* fs = storage_->FileSystem();
  const int32_t handle = fs->CreateFile(SideFileName());
  if (handle < 1) return false;
  // A short write counts as a failure, but the handle is closed before that is answered.
  const bool written = fs->WriteAt(handle, bytes.data(), 0, kSideFileSize) == kSideFileSize;
  fs->CloseFile(handle);
  return written;
}

int32_t TVlnDataFile1::LoadIndexList() {
  indexNames_.clear();
  const TDataFileFixedLayout layout = VlnDataFileLayout(level_);
  std::vector<uint8_t> area(static_cast<size_t>(layout.indexAreaSize));
  if (ReadAt(area.data(), layout.indexAreaSize, false, static_cast<uint64_t>(layout.indexArea)) < 0) {
    // At level 5 an unreadable index area just means an empty list, with no error.
    if (level_ == 5) return 0;
    return ReportError(vleReadError, FileName());
  }
  const size_t count = ThvMemory::ReadWord(area.data(), 0);
  const size_t capacity = level_ == 1 ? static_cast<size_t>(layout.indexEntries + kSideFileNames)
                                      : static_cast<size_t>(layout.indexEntries);
  // A count beyond what the level can store is treated as a damaged header, which also bounds the
  // reads below.
  if (count > capacity) return ReportError(vleUnknownTableVersion, FileName());
  const size_t inArea = std::min(count, static_cast<size_t>(layout.indexEntries));
  for (size_t i = 0; i < inArea; ++i) {
    const size_t at = 2 + i * static_cast<size_t>(layout.indexEntrySize);
    if (level_ == 5) {
      // The stored length is capped at the entry's room, so a damaged length cannot run into the
      // next entry or past the area.
      const size_t units = std::min<size_t>(ThvMemory::ReadWord(area.data(), at), 44);
      std::u16string w(units, u'\0');
      for (size_t k = 0; k < units; ++k) w[k] = static_cast<char16_t>(ThvMemory::ReadWord(area.data(), at + 2 + 2 * k));
      indexNames_.push_back(hvWideToAnsi(w));
    } else {
      const size_t len = std::min<size_t>(area[at], static_cast<size_t>(layout.indexEntrySize - 1));
      std::string n(reinterpret_cast<const char*>(area.data()) + at + 1, len);
      if (level_ == 1) VlnOemToAnsiStr(n);
      indexNames_.push_back(n);
    }
  }
  if (level_ == 1 && count > 5) {
    // Names 6 and up: only the first five count when the side file cannot
    // be read.
    ThvFileSystem* fs = storage_->FileSystem();
    const int32_t handle = fs->OpenFile(SideFileName(), fmOpenRead | fmShareExclusive);
    if (handle >= 1) {
      std::vector<uint8_t> bytes(kSideFileSize);
      const bool read = fs->ReadAt(handle, bytes.data(), 0, kSideFileSize) == kSideFileSize;
      fs->CloseFile(handle);
      // When the side file cannot be read in full, the loop does not start and the list ends with
      // the names from the header.
      for (size_t i = 5; read && i < count; ++i) {
        const size_t at = (i - 5) * (kOldIndexNameLength + 1);
        const size_t len = std::min<size_t>(bytes[at], kOldIndexNameLength);
        std::string n(reinterpret_cast<const char*>(bytes.data()) + at + 1, len);
        VlnOemToAnsiStr(n);
        indexNames_.push_back(n);
      }
    }
  }
  return 0;
}

int32_t TVlnDataFile1::SaveIndexList() {
  std::vector<uint8_t> area;
  if (!BuildIndexArea(area)) return ReportError(vleTooManyIndexes, FileName());
  // The side file is written before the area, so the header does not announce more than five names
  // while their file is missing.
  if (level_ == 1 && indexNames_.size() > 5 && !SaveSideFile()) return ReportError(vleWriteError, SideFileName());
  const int at = VlnDataFileLayout(level_).indexArea;
  if (WriteAt(area.data(), static_cast<int32_t>(area.size()), false, static_cast<uint64_t>(at)) < 0 && level_ < 5) {
    return ReportError(vleWriteError, FileName());
  }
  return 0;
}

void TVlnDataFile1::DeleteIndexName(int n) {
  // Changes the list in memory only, and later names move down by one. SaveIndexList brings the
  // change to the file; numbers outside the list are ignored.
  if (n >= 1 && static_cast<size_t>(n) <= indexNames_.size()) indexNames_.erase(indexNames_.begin() + (n - 1));
}
