#include "engine/storage/VlnRedoLog.h"

#include <cstring>

#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "platform/hvOSFile.h"

namespace {

constexpr uint8_t kJournalMode = fmOpenReadWrite | fmShareExclusive;
constexpr int32_t kEntryHead = 5;  // kind and number
constexpr int32_t kBackLength = 4;

}  // namespace

TVlnRedoLog::TVlnRedoLog(ThvFileSystem* fileSystem, int32_t recordSize, bool relationTable,
                         const std::string& baseName)
    : fs_(fileSystem),
      stream_(fileSystem),
      recordSize_(recordSize < 0 ? 0 : recordSize),
      image_(static_cast<size_t>(recordSize_)),
      fileName_(baseName + (relationTable ? ".rtr" : ".tra")) {}

TVlnRedoLog::~TVlnRedoLog() { stream_.CloseFile(); }

// --- writing ------------------------------------------------------------------------

int16_t TVlnRedoLog::Reset() {
  int16_t status = stream_.CreateFile(fileName_, kJournalMode);
  if (status != 0) return status;
  uint8_t start[kStartSize] = {};
  ThvMemory::WriteCardinal(start, 0, kMagic);
  status = stream_.WriteAt(kStartSize, start, 0, false);
  position_ = kStartSize;
  return status;
}

void TVlnRedoLog::WriteEntry(uint8_t kind, int32_t number, const void* body, int32_t bodyLength) {
  if (bodyLength < 0 || bodyLength > INT32_MAX - kEntryHead - kBackLength) VlnRaiseEngineError(vleWriteError, fileName_);
  const int32_t length = kEntryHead + bodyLength;
  std::vector<uint8_t> entry(static_cast<size_t>(length) + kBackLength);
  ThvMemory::WriteByte(entry.data(), 0, kind);
  ThvMemory::WriteInteger(entry.data(), 1, number);
  if (bodyLength > 0) std::memcpy(entry.data() + kEntryHead, body, static_cast<size_t>(bodyLength));
  ThvMemory::WriteInteger(entry.data(), static_cast<size_t>(length), length);
  if (stream_.WriteAt(static_cast<int32_t>(entry.size()), entry.data(), position_, false) != 0) {
    // The stream lets go of its handle after a failed write; taking it back
    // at once keeps the journal from looking abandoned to other sessions.
    stream_.Size();
    VlnRaiseEngineError(vleWriteError, fileName_);
  }
  position_ += static_cast<int64_t>(entry.size());
}

void TVlnRedoLog::LogAppend(int32_t recordNumber) { WriteEntry(rkAppend, recordNumber, nullptr, 0); }

void TVlnRedoLog::LogRecord(uint8_t kind, int32_t recordNumber, const uint8_t* oldImage,
                            const TVlnBlobDataList& blobData) {
  WriteEntry(kind, recordNumber, oldImage, recordSize_);
  WriteBlobData(blobData);
}

void TVlnRedoLog::LogModify(int32_t recordNumber, const uint8_t* oldImage, const TVlnBlobDataList& blobData) {
  LogRecord(rkModify, recordNumber, oldImage, blobData);
}

void TVlnRedoLog::LogDelete(int32_t recordNumber, const uint8_t* oldImage, const TVlnBlobDataList& blobData) {
  LogRecord(rkDelete, recordNumber, oldImage, blobData);
}

void TVlnRedoLog::WriteBlobData(const TVlnBlobDataList& blobData) {
  for (const TVlnBlobData& e : blobData) {
    if (e.kind <= 0) continue;
    if (e.wideText.empty()) {
      if (e.text.size() > static_cast<size_t>(INT32_MAX)) VlnRaiseEngineError(vleWriteError, fileName_);
      WriteEntry(rkBlob, e.kind, e.text.data(), static_cast<int32_t>(e.text.size()));
    } else {
      if (e.wideText.size() > static_cast<size_t>(INT32_MAX / 2)) VlnRaiseEngineError(vleWriteError, fileName_);
      std::vector<uint8_t> bytes(e.wideText.size() * 2);
      for (size_t i = 0; i < e.wideText.size(); ++i) ThvMemory::WriteWord(bytes.data(), i * 2, e.wideText[i]);
      WriteEntry(rkWideBlob, e.kind, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  }
}

void TVlnRedoLog::CloseAndDelete() {
  if (stream_.Handle() >= 0) {
    // Emptied while still held: between letting go and deleting, a session
    // opening it for recovery finds nothing to undo.
    stream_.SetSize(kStartSize);
    stream_.CloseFile();
  }
  fs_->DeleteFile(fileName_);
  position_ = 0;
}

bool TVlnRedoLog::Sync() { return stream_.Handle() < 0 || fs_->SyncFile(stream_.Handle()); }

// --- reading backwards ---------------------------------------------------------------

int16_t TVlnRedoLog::OpenForRollback() {
  int16_t status = stream_.OpenFile(fileName_, kJournalMode);
  if (status != 0) return status;
  int64_t size = stream_.Size();
  uint8_t start[kStartSize];
  if (size < kStartSize || stream_.ReadAt(kStartSize, start, 0, false) != 0 ||
      ThvMemory::ReadCardinal(start, 0) != kMagic) {
    stream_.CloseFile();
    return -1;
  }
  position_ = size;
  return 0;
}

void TVlnRedoLog::RaiseDamaged() { VlnRaiseEngineError(vleReadError, fileName_); }

void TVlnRedoLog::ReadExact(int64_t pos, void* buffer, int32_t count) {
  if (count > 0 && stream_.ReadAt(count, buffer, pos, false) != 0) RaiseDamaged();
}

bool TVlnRedoLog::ReadPrevious() {
  blobData_.clear();
  for (;;) {
    if (position_ < kStartSize) RaiseDamaged();
    uint8_t back[kBackLength];
    ReadExact(position_ - kBackLength, back, kBackLength);
    const int32_t length = ThvMemory::ReadInteger(back, 0);
    if (length < 1) {
      // Only the start mark may say so; a 0 anywhere else is damage.
      if (position_ != kStartSize) RaiseDamaged();
      return false;
    }
    if (length < kEntryHead || length > position_ - kBackLength - kStartSize) RaiseDamaged();
    const int64_t start = position_ - kBackLength - length;
    uint8_t head[kEntryHead];
    ReadExact(start, head, kEntryHead);
    const uint8_t kind = ThvMemory::ReadByte(head, 0);
    const int32_t number = ThvMemory::ReadInteger(head, 1);
    const int32_t bodyLength = length - kEntryHead;
    switch (kind) {
      case rkAppend:
        if (bodyLength != 0 || number < 1) RaiseDamaged();
        break;
      case rkModify:
      case rkDelete:
        if (bodyLength != recordSize_ || number < 1) RaiseDamaged();
        ReadExact(start + kEntryHead, image_.data(), bodyLength);
        break;
      case rkBlob:
      case rkWideBlob: {
        if (number < 1 || number > kMaxBlobIndex) RaiseDamaged();
        if (kind == rkWideBlob && bodyLength % 2 != 0) RaiseDamaged();
        std::vector<uint8_t> body(static_cast<size_t>(bodyLength));
        ReadExact(start + kEntryHead, body.data(), bodyLength);
        if (blobData_.size() < static_cast<size_t>(number)) blobData_.resize(static_cast<size_t>(number));
        TVlnBlobData& e = blobData_[static_cast<size_t>(number) - 1];
        e.kind = number;
        if (kind == rkBlob) {
          e.text.assign(body.begin(), body.end());
          e.wideText.clear();
        } else {
          e.text.clear();
          e.wideText.resize(body.size() / 2);
          for (size_t i = 0; i < e.wideText.size(); ++i) e.wideText[i] = ThvMemory::ReadWord(body.data(), i * 2);
        }
        break;
      }
      default:
        RaiseDamaged();
    }
    position_ = start;
    if (kind == rkBlob || kind == rkWideBlob) continue;
    kind_ = kind;
    number_ = number;
    return true;
  }
}
