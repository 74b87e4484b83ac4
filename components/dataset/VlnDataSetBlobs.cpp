// Blob values of the engine data set: the per-buffer cache, reading from
// and writing to the engine, linked files, and the blob stream (see
// VlnDataSet.h and VlnBlobStream.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "components/dataset/VlnBlobStream.h"
#include "components/dataset/VlnDataSet.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"
#include "platform/hvOSPath.h"

namespace {

const char* const kNotEditing = "Dataset not in edit or insert mode";
// Column type codes as VlnGetColumnType returns them. Reading and writing branch on them because
// kEngineBlob values carry a header word, while both memo types are cached as bare bytes.
constexpr int kEngineMemo = 7;
constexpr int kEngineBlob = 11;
constexpr int kEngineWideMemo = 19;

// This is the coarse check for CreateBlobStream. The stream's constructor narrows it, accepting
// only dsEdit and dsInsert for writing.
bool Editing(TDataSetState state) {
  return state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields || state == dsFilter ||
         state == dsNewValue || state == dsInternalCalc;
}

// Where the data of a cached blob value starts: behind the header word of
// an embedded value, behind the length-prefixed name of a linked one.
int64_t DataStartOf(const std::vector<uint8_t>& value, uint8_t& contentCode, uint8_t& embedded) {
  contentCode = 0;
  embedded = 1;
  if (value.size() < 2) return 0;
  const uint16_t header = ThvMemory::ReadWord(value.data(), 0);
  // Inverse of the header built in TVlnBlobStream::Write, 2 * code - 1 + embedded. Header 2 gives
  // code 1, embedded 1; header 1 gives code 1, embedded 0. An odd header therefore means a linked
  // value.
  contentCode = static_cast<uint8_t>((header + 1) / 2);
  embedded = static_cast<uint8_t>((header + 1) % 2);
  if (embedded) return 2;
  // Too short to hold a name length, so the data start is put at the end and the value reads as
  // empty.
  if (value.size() < 4) return static_cast<int64_t>(value.size());
  // Header word, length word, then the name: a 5-byte name puts the data at offset 9. The cap
  // keeps a length that is too large from pointing behind the value.
  return std::min<int64_t>(4 + ThvMemory::ReadWord(value.data(), 2), static_cast<int64_t>(value.size()));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// ---- the cache ---------------------------------------------------------------------------

int32_t TVlnDataSet::BlobFieldIndex(const TField& field) const {
  // Translates the field's index in the data set into its place within a cache slot. Callers take
  // -1 as "no blob cache for this field".
  const int index = field.Index();
  if (index < 0 || static_cast<size_t>(index) >= blobFieldIndexes_.size()) return -1;
  return blobFieldIndexes_[static_cast<size_t>(index)];
}

// The buffer itself stores only a slot number, and the entries live in blobCaches_. With create
// false a missing slot gives nullptr, so a mere query does not claim one. The pointer returned is
// good until FreeBlobCache clears the slot.
TVlnBlobEntry* TVlnDataSet::BlobEntry(TField& field, TRecordBuffer buffer, bool create) {
  const int32_t index = BlobFieldIndex(field);
  if (buffer == nullptr || index < 0) return nullptr;
  int32_t slot = layout_.BlobSlot(buffer);
  if (slot < 0) {
    if (!create) return nullptr;
    // An empty inner vector marks a free slot. The resize below is what claims it, and
    // FreeBlobCache releases it by clearing.
    auto free = std::find_if(blobCaches_.begin(), blobCaches_.end(), [](const auto& s) { return s.empty(); });
    if (free == blobCaches_.end()) {
      // Grows by 100 slots and takes the first new one: with slots 0 to 99 all in use, the buffer
      // gets slot 100.
      blobCaches_.resize(blobCaches_.size() + 100);
      free = blobCaches_.end() - 100;
    }
    free->resize(static_cast<size_t>(blobFieldCount_));
    slot = static_cast<int32_t>(free - blobCaches_.begin());
    layout_.SetBlobSlot(buffer, slot);
  }
  return &blobCaches_[static_cast<size_t>(slot)][static_cast<size_t>(index)];
}

// Loads the value on first access and serves it from the cache afterwards. The reference points
// into the cache, so copy the bytes if the entry may be stored to or freed while they are in use.
// When the engine read raises, nothing is stored and the next access tries again.
const std::vector<uint8_t>& TVlnDataSet::GetBlobBytes(TField& field, TRecordBuffer buffer) {
  static const std::vector<uint8_t> kNone;
  TVlnBlobEntry* entry = BlobEntry(field, buffer, false);
  if (entry == nullptr || !entry->Loaded) {
    if (BlobFieldIndex(field) < 0 || buffer == nullptr) return kNone;
    std::vector<uint8_t> value;
    ReadBlobFromEngine(field, buffer, value);
    StoreBlob(field, buffer, value);
    // The first lookup may have found no slot. StoreBlob has created one by now, so the entry has
    // to be looked up again.
    entry = BlobEntry(field, buffer, true);
    entry->Loaded = true;
  }
  return entry->Value;
}

bool TVlnDataSet::IsBlobModified(TField& field, TRecordBuffer buffer) {
  const TVlnBlobEntry* entry = BlobEntry(field, buffer, false);
  return entry != nullptr && entry->Changed;
}

// Does not set Changed, because values just read from the engine pass through here too. Code
// storing an edit must also call SetBlobChanged, or WriteModifiedBlobs skips the field.
void TVlnDataSet::StoreBlob(TField& field, TRecordBuffer buffer, const std::vector<uint8_t>& value) {
  TVlnBlobEntry* entry = BlobEntry(field, buffer, true);
  if (entry == nullptr) return;
  entry->Value = value;
  entry->Loaded = true;
}

void TVlnDataSet::StoreBlobBytes(TField& field, TRecordBuffer buffer, int32_t count, const uint8_t* source,
                                 int64_t offset) {
  TVlnBlobEntry* entry = BlobEntry(field, buffer, true);
  if (entry == nullptr || count < 0 || offset < 0) return;
  // The value ends where this write ends: 5 bytes at offset 2 leave 7 bytes, whatever was there
  // before. A gap before the offset is filled with zeros.
  entry->Value.resize(static_cast<size_t>(offset + count));
  entry->Loaded = true;
  if (count > 0) std::memcpy(entry->Value.data() + offset, source, static_cast<size_t>(count));
}

void TVlnDataSet::SetBlobChanged(TField& field, TRecordBuffer buffer) {
  TVlnBlobEntry* entry = BlobEntry(field, buffer, true);
  if (entry != nullptr) entry->Changed = true;
}

// Drops the cached values together with changes not yet written. Resetting the number to -1
// matters as much as the clearing: the slot may go to another buffer next, and two buffers must
// not share one.
void TVlnDataSet::FreeBlobCache(TRecordBuffer buffer) {
  const int32_t slot = layout_.BlobSlot(buffer);
  if (slot >= 0 && static_cast<size_t>(slot) < blobCaches_.size()) blobCaches_[static_cast<size_t>(slot)].clear();
  layout_.SetBlobSlot(buffer, -1);
}

// ---- engine ------------------------------------------------------------------------------

std::string TVlnDataSet::LinkedFileFolder() {
  // Without a database object the name itself serves as the folder. For a single-file database it
  // is the directory that holds the file.
  if (database_ == nullptr) return databaseName_;
  if (database_->DatabaseType() == dbtSingleFile) return DirectoryOf(database_->Location());
  return database_->Location();
}

// Moves the shared cursor to the buffer's record, reads, and puts the cursor back, also before the
// errors raised here. Memos are returned bare and embedded blobs behind their header word. Linked
// blobs come as header, name length, name and file content. A zero-length value stays empty,
// without a header.
void TVlnDataSet::ReadBlobFromEngine(TField& field, TRecordBuffer buffer, std::vector<uint8_t>& value) {
  value.clear();
  TVlnFieldDef& def = FieldDefOf(field);
  const int32_t engineType = VlnGetColumnType(cursor_, def.ColumnNumber);
  const int32_t kept = VlnGetRecordNumber(cursor_);
  const int32_t wanted = layout_.RecordNo(buffer);
  InternalSetToRecord(buffer);
  // A record that is gone has no value to show, least of all another one's.
  if (layout_.Deleted(buffer) || VlnGetRecordNumber(cursor_) != wanted) {
    PositionOnRecord(kept);
    return;
  }
  int16_t header = 0;
  const int32_t size = VlnOpenBlob(cursor_, def.ColumnNumber, -1, &header);
  if (size < 0) {
    PositionOnRecord(kept);
    VlnDatabaseError(Session(), engineType == kEngineBlob ? "Auslesen eines Blobs" : "Auslesen eines Memos", size);
  }
  if (size > 0) {
    if (engineType == kEngineMemo || engineType == kEngineWideMemo) {
      value.resize(static_cast<size_t>(size));
      const int32_t read = VlnReadBlobData(cursor_, value.data(), size);
      if (read < 0) {
        value.clear();
        PositionOnRecord(kept);
        VlnDatabaseError(Session(), "Auslesen eines Memos", read);
      }
    } else {
      // Two extra bytes for the header, which the engine delivers separately from the data: a
      // 10-byte blob is cached as 12 bytes.
      value.resize(static_cast<size_t>(size) + 2);
      ThvMemory::WriteWord(value.data(), 0, static_cast<uint16_t>(header));
      const int32_t read = VlnReadBlobData(cursor_, value.data() + 2, size);
      if (read < 0) {
        value.clear();
        PositionOnRecord(kept);
        VlnDatabaseError(Session(), "Auslesen eines Blobs", read);
      }
      if ((static_cast<uint16_t>(header) & 1) != 0) {
        // A linked value: its name must lie inside the value.
        const size_t length = value.size() >= 4 ? ThvMemory::ReadWord(value.data(), 2) : 0;
        if (value.size() < 4 || 4 + length > value.size()) {
          value.clear();
          PositionOnRecord(kept);
          DatabaseError("Auslesen eines Blobs: Der Dateiname des verknüpften Blobs reicht über den Wert hinaus");
        }
        // Cuts off whatever follows the name, so that the file content appended below starts
        // exactly where DataStartOf looks for it.
        value.resize(4 + length);
        const std::string name(reinterpret_cast<const char*>(value.data()) + 4, length);
        std::vector<uint8_t> content;
        TVlnLinkedFile linked;
        if (VlnReadLinkedFile(LinkedFileFolder(), name, content, linked)) {
          value.insert(value.end(), content.begin(), content.end());
        } else {
          // The name goes as well, so the field reads as empty; LastLinkedFileReason tells why.
          value.clear();
        }
        lastLinkedFileReason_ = linked.Reason;
      }
    }
  }
  PositionOnRecord(kept);
}

// Writes the changed blobs of the active buffer. VlnWriteBlob is given no record number, so the
// cursor must already stand on the record to be written. The Changed flags are left set here and
// go when the cache is freed.
void TVlnDataSet::WriteModifiedBlobs() {
  TRecordBuffer buffer = ActiveBuffer();
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = *Fields()[i];
    if (!IsBlobField(field) || !IsBlobModified(field, buffer)) continue;
    const int32_t column = FieldDefOf(field).ColumnNumber;
    const int32_t engineType = VlnGetColumnType(cursor_, column);
    const std::vector<uint8_t> value = GetBlobBytes(field, buffer);
    // Wide memos consist of two-byte units, so an odd length would mean half a character at the
    // end.
    if (engineType == kEngineWideMemo && value.size() % 2 != 0)
      DatabaseErrorFmt("Wide memo \"%s\" is invalid, must have even number of bytes.", field.FieldName().c_str());
    if (engineType != kEngineMemo && engineType != kEngineBlob && engineType != kEngineWideMemo) continue;
    Check(VlnWriteBlob(cursor_, column, value.data(), static_cast<int32_t>(value.size())), "Writing blob");
  }
}

// ---- linked files -------------------------------------------------------------------------

void TVlnDataSet::LinkBlobFile(TField& field, const std::string& fileName) {
  if (fileName.empty()) DatabaseError("Blob file name to link must not be empty");
  if (State() != dsEdit && State() != dsInsert) DatabaseError(kNotEditing);
  const std::string folder = LinkedFileFolder();
  // The name is stored in ANSI with forward slashes; GetLinkedBlobFileName converts it back to
  // UTF-8.
  std::string name = hvUtf8ToAnsi(fileName);
  std::replace(name.begin(), name.end(), '\\', '/');
  // A name given absolute is kept relative to the folder when it lies in it.
  if (!name.empty() && name[0] == '/') {
    char* real = ::realpath(folder.c_str(), nullptr);
    // The closing slash keeps a sibling folder from matching: with folder /data/db,
    // /data/db/img/a.png becomes img/a.png, but /data/dbx/a.png stays absolute. If realpath fails
    // the prefix is empty and the name goes to the resolver unshortened.
    const std::string prefix = real != nullptr ? std::string(real) + "/" : std::string();
    std::free(real);
    const std::string target = hvExpandFileName(name);
    if (!prefix.empty() && target.compare(0, prefix.size(), prefix) == 0) name = target.substr(prefix.size());
  }
  const TVlnLinkedFile resolved = VlnResolveLinkedFile(folder, name);
  if (resolved.Reason != lfrFollowed)
    DatabaseErrorFmt("Blob-Datei \"%s\" kann nicht verknüpft werden: %s", fileName.c_str(),
                     VlnLinkedFileReasonText(resolved.Reason));
  // The length is stored in a 16-bit word, so a longer name would be recorded with a wrong length.
  if (name.size() > 0xFFFF) DatabaseErrorFmt("Blob-Datei \"%s\" kann nicht verknüpft werden", fileName.c_str());
  std::vector<uint8_t> value(4 + name.size());
  // Header 1 decodes to content code 1, not embedded. Only the name is stored, so posting writes
  // the reference and not the file's content.
  ThvMemory::WriteWord(value.data(), 0, 1);
  ThvMemory::WriteWord(value.data(), 2, static_cast<uint16_t>(name.size()));
  std::memcpy(value.data() + 4, name.data(), name.size());
  TRecordBuffer buffer = GetActiveRecordBuffer();
  StoreBlob(field, buffer, value);
  SetModified(true);
  SetBlobChanged(field, buffer);
  NotifyFieldChange(field);
}

// Returns an empty string for embedded or empty values. Going through GetBlobBytes means that a
// first access also reads the linked file.
std::string TVlnDataSet::GetLinkedBlobFileName(TField& field) {
  const std::vector<uint8_t>& value = GetBlobBytes(field, GetActiveRecordBuffer());
  if (value.size() <= 4 || (ThvMemory::ReadWord(value.data(), 0) & 1) == 0) return std::string();
  const size_t length = std::min<size_t>(ThvMemory::ReadWord(value.data(), 2), value.size() - 4);
  return hvAnsiToUtf8(std::string(reinterpret_cast<const char*>(value.data()) + 4, length));
}

// The caller must delete the stream. For a writing stream its destruction also sends the field
// change notification.
ThvStream* TVlnDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != bmRead && !Editing(State())) DatabaseError(kNotEditing);
  return new TVlnBlobStream(field, mode);
}

// ---- the stream --------------------------------------------------------------------------------

TVlnBlobStream::TVlnBlobStream(TField& field, TBlobStreamMode mode)
    : dataSet_(dynamic_cast<TVlnDataSet*>(field.DataSet())), field_(field) {
  // Both early returns leave opened_ false, which makes Read and Write return 0.
  if (dataSet_ == nullptr) return;
  buffer_ = dataSet_->GetActiveRecordBuffer();
  if (buffer_ == nullptr) return;
  if (mode != bmRead) {
    if (field.ReadOnly) DatabaseErrorFmt("Feld '%s' kann nicht geändert werden", field.FieldName().c_str());
    if (dataSet_->State() != dsEdit && dataSet_->State() != dsInsert) DatabaseError(kNotEditing);
    // Opening for writing discards the old value at once. As written_ is set too, a stream closed
    // without any Write leaves the blob empty and marked as changed.
    dataSet_->StoreBlob(field, buffer_, {});
    Embedded = 1;
    ContentCode = 0;
    dataStart_ = 0;
    position_ = 0;
    readMode_ = false;
    written_ = true;
  } else {
    // Only dtBlob values have a header to skip; memo text starts at offset 0.
    const bool blob = field.FieldNo() > 0 && dataSet_->FieldDefOf(field).DataTypeVln() == dtBlob;
    dataStart_ = blob ? DataStartOf(dataSet_->GetBlobBytes(field, buffer_), ContentCode, Embedded) : 0;
    position_ = dataStart_;
    readMode_ = true;
  }
  opened_ = true;
}

// Uses the data set and the buffer taken at construction, so the stream must not outlive either of
// them.
TVlnBlobStream::~TVlnBlobStream() {
  if (!opened_ || !written_) return;
  dataSet_->SetModified(true);
  try {
    dataSet_->NotifyFieldChange(field_);
  } catch (...) {
    // A handler's failure cannot be raised from here.
  }
  dataSet_->SetBlobChanged(field_, buffer_);
}

// Fetched anew for each call, since a write may reallocate the cached bytes.
const std::vector<uint8_t>& TVlnBlobStream::Value() { return dataSet_->GetBlobBytes(field_, buffer_); }

int32_t TVlnBlobStream::Read(void* buffer, int32_t count) {
  if (!opened_ || count <= 0) return 0;
  const std::vector<uint8_t>& value = Value();
  const int64_t available = static_cast<int64_t>(value.size()) - position_;
  // With 12 bytes cached and the position at 10, a request for 8 returns 2. A position behind the
  // end returns 0.
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(available, 0, count));
  if (n > 0) std::memcpy(buffer, value.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TVlnBlobStream::Write(const void* buffer, int32_t count) {
  if (!opened_ || count < 0) return 0;
  if (position_ < 0) position_ = 0;
  // The first write to a blob puts the header in front, so ContentCode and Embedded must be set
  // before it. Writing 10 bytes with code 1, embedded 1 stores header 2 and leaves the position at
  // 12; the result is still 10.
  if (position_ == 0 && field_.FieldNo() > 0 && dataSet_->FieldDefOf(field_).DataTypeVln() == dtBlob) {
    uint8_t header[2];
    ThvMemory::WriteWord(header, 0, static_cast<uint16_t>(2 * ContentCode - 1 + Embedded));
    dataSet_->StoreBlobBytes(field_, buffer_, 2, header, 0);
    position_ = 2;
  }
  dataSet_->StoreBlobBytes(field_, buffer_, count, static_cast<const uint8_t*>(buffer), position_);
  position_ += count;
  dataSet_->SetModified(true);
  dataSet_->SetBlobChanged(field_, buffer_);
  written_ = true;
  return count;
}

// position_ counts from the start of the cached value, while offsets and the result count from the
// data. With 12 bytes cached and dataStart_ 2, seeking to the end sets position_ to 12 and returns
// 10.
int64_t TVlnBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      position_ = dataStart_ + offset;
      break;
    case TSeekOrigin::soCurrent:
      position_ += offset;
      break;
    case TSeekOrigin::soEnd:
      position_ = GetBlobLength() + offset;
      break;
  }
  return position_ - dataStart_;
}

int64_t TVlnBlobStream::GetSize() { return GetBlobLength() - dataStart_; }

int64_t TVlnBlobStream::GetBlobLength() { return opened_ ? static_cast<int64_t>(Value().size()) : 0; }

// Here n counts bytes and the result counts UTF-16 units: n = 5 gives 3. It reads from the start
// of the value and neither uses nor moves position_. Units the value does not reach stay zero but
// are included in the result.
int32_t TVlnBlobStream::ReadWide(std::u16string& text, int32_t n) {
  text.assign(static_cast<size_t>(std::max(0, (n + 1) / 2)), u'\0');
  if (text.empty() || !opened_) return static_cast<int32_t>(text.size());
  const std::vector<uint8_t>& value = Value();
  const size_t bytes = std::min<size_t>(static_cast<size_t>(n), value.size());
  for (size_t i = 0; i < bytes; ++i) {
    const uint16_t unit = text[i / 2];
    // Builds each unit low byte first, independent of the host's byte order: bytes 0x41, 0x00
    // become U+0041. A single last byte leaves the high half zero.
    text[i / 2] = static_cast<char16_t>(i % 2 == 0 ? (unit & 0xFF00) | value[i] : (unit & 0x00FF) | (value[i] << 8));
  }
  return static_cast<int32_t>(text.size());
}
