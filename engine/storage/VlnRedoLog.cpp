#include "engine/storage/VlnRedoLog.h"

#include <algorithm>
#include <cstring>

#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "platform/hvOSFile.h"

namespace {

constexpr uint8_t kJournalMode = fmOpenReadWrite | fmShareExclusive;
constexpr int32_t kEntryHead = 5;  // kind and number
constexpr int32_t kBackLength = 4;
// A held-back run goes out first with this bit set in every back length
// (byte 3 of the length only), is put on disk, and is then written again as
// it stays.  A length that still has it belongs to an entry that was never
// sealed: its change had not begun.  Sealing changes one byte per length,
// so a write cut anywhere leaves each length either sealed or not.
constexpr uint32_t kUnsealed = 0x80000000u;
// What a disk writes whole or not at all.
constexpr int64_t kSector = 512;

// The length a back-length field names, sealed or not.
int32_t LengthOf(int32_t field) { return static_cast<int32_t>(static_cast<uint32_t>(field) & ~kUnsealed); }
bool IsUnsealed(int32_t field) { return (static_cast<uint32_t>(field) & kUnsealed) != 0; }

}  // namespace

// The journal's bytes for the look at its end on opening, read in chunks
// from wherever they are asked for; a failed read is remembered.
class TVlnRedoLog::TJournalBytes {
 public:
  TJournalBytes(ThvFileSystemStream& stream, int64_t size) : stream_(stream), size_(size) {}
  int64_t Size() const { return size_; }
  bool Failed() const { return failed_; }
  // The byte at pos, -1 past the end or when it cannot be read.
  int At(int64_t pos) {
    if (pos < 0 || pos >= size_ || failed_) return -1;
    if (pos < from_ || pos >= from_ + static_cast<int64_t>(chunk_.size())) {
      from_ = std::max<int64_t>(0, pos - kChunk / 2);
      chunk_.assign(static_cast<size_t>(std::min<int64_t>(kChunk, size_ - from_)), 0);
      if (stream_.ReadAt(static_cast<int32_t>(chunk_.size()), chunk_.data(), from_, false) != 0) {
        failed_ = true;
        chunk_.clear();
        return -1;
      }
    }
    return chunk_[static_cast<size_t>(pos - from_)];
  }
  int32_t Integer(int64_t pos) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
      const int v = At(pos + i);
      if (v < 0) return -1;
      b[i] = static_cast<uint8_t>(v);
    }
    return ThvMemory::ReadInteger(b, 0);
  }

 private:
  static constexpr int64_t kChunk = 65536;
  ThvFileSystemStream& stream_;
  int64_t size_;
  std::vector<uint8_t> chunk_;
  int64_t from_ = 0;
  bool failed_ = false;
};

TVlnRedoLog::TVlnRedoLog(ThvFileSystem* fileSystem, int32_t recordSize, bool relationTable,
                         const std::string& baseName)
    : fs_(fileSystem),
      stream_(fileSystem),
      recordSize_(recordSize < 0 ? 0 : recordSize),
      image_(static_cast<size_t>(recordSize_)),
      fileName_(baseName + (relationTable ? ".rtr" : ".tra")) {}

TVlnRedoLog::~TVlnRedoLog() {
  // More entries than changes on disk undo nothing wrong; fewer would.
  if (heldBack_) WriteHeldBack();
  if (isSource_) VlnPageManager().RemoveWriteAheadSource(this);
  stream_.CloseFile();
}

// --- writing ------------------------------------------------------------------------

int16_t TVlnRedoLog::Reset() {
  int16_t status = stream_.CreateFile(fileName_, kJournalMode);
  if (status != 0) return status;
  uint8_t start[kStartSize] = {};
  ThvMemory::WriteCardinal(start, 0, kMagic);
  undoneAtReset_ = fs_->UndoneChangesCount();
  status = stream_.WriteAt(kStartSize, start, 0, false);
  position_ = kStartSize;
  std::lock_guard<std::mutex> guard(heldLock_);
  held_.clear();
  heldLengths_.clear();
  heldAt_ = kStartSize;
  // A new file: nothing of it is on disk until its first sync.
  syncedThrough_.store(0, std::memory_order_relaxed);
  return status;
}

void TVlnRedoLog::HoldBackEntries() {
  if (heldBack_) return;
  heldBack_ = true;
  isSource_ = true;
  VlnPageManager().AddWriteAheadSource(this);
}

void TVlnRedoLog::GuardChangesOf(int32_t session, std::vector<int32_t> storages) {
  // Named again for a file of the table opened since (an index made or
  // opened inside the transaction): added to those named before, under the
  // page manager's lock, which other threads' flushes hold while they ask.
  ThvLock guard(VlnPageManager().Lock());
  guarded_ = std::max(1, session);
  for (int32_t storage : storages) {
    if (std::find(guardedStorages_.begin(), guardedStorages_.end(), storage) == guardedStorages_.end())
      guardedStorages_.push_back(storage);
  }
  isSource_ = true;
  VlnPageManager().AddWriteAheadSource(this);
}

int32_t TVlnRedoLog::BarredSession(int32_t storageNumber) const {
  if (guarded_ == 0 || !UndoneUnderneath()) return 0;
  const bool guarded =
      std::find(guardedStorages_.begin(), guardedStorages_.end(), storageNumber) != guardedStorages_.end();
  return guarded ? guarded_ : 0;
}

bool TVlnRedoLog::WriteHeldBack() {
  std::lock_guard<std::mutex> guard(heldLock_);
  return WriteHeldBackLocked();
}

bool TVlnRedoLog::WriteHeldBackLocked() {
  if (held_.empty()) return true;
  if (UndoneUnderneath()) return false;
  if (held_.size() > static_cast<size_t>(INT32_MAX)) return false;
  // Every change made before this reading has its entry in the run.
  const uint64_t through = TVlnChangeClock::Advance();
  const auto failed = [this] {
    // As a failed entry: the handle taken back, a part written cut off.
    stream_.Size();
    if (!UndoneUnderneath()) stream_.SetSize(heldAt_);
    return false;
  };
  const auto sync = [this] {
    if (stream_.Handle() >= 0 && fs_->SyncFile(stream_.Handle())) return true;
    syncFailures_.fetch_add(1, std::memory_order_relaxed);
    return false;
  };
  const int32_t count = static_cast<int32_t>(held_.size());
  // Unsealed, on disk, then sealed: a run cut short anywhere (a kill
  // between its pages, a power loss keeping some of its sectors) never
  // ends with four bytes of blob data that pass for a sealed length.  A run
  // inside one sector of the file reaches the disk whole or not at all.
  const bool oneSector = heldAt_ / kSector == (heldAt_ + count - 1) / kSector;
  if (!oneSector) {
    std::vector<uint8_t>& unsealed = unsealed_;
    unsealed = held_;
    for (size_t at : heldLengths_) unsealed[at + 3] |= 0x80;
    if (stream_.WriteAt(count, unsealed.data(), heldAt_, false) != 0) return failed();
    if (!sync()) return failed();
  }
  if (stream_.WriteAt(count, held_.data(), heldAt_, false) != 0) return failed();
  // On disk before anything it protects can be: the pages a flush writes
  // after it may reach the disk at once.
  if (!sync()) return failed();
  uint64_t synced = syncedThrough_.load(std::memory_order_relaxed);
  while (synced < through && !syncedThrough_.compare_exchange_weak(synced, through, std::memory_order_relaxed)) {
  }
  heldAt_ += static_cast<int64_t>(held_.size());
  held_.clear();
  heldLengths_.clear();
  return true;
}

bool TVlnRedoLog::UndoneUnderneath() const { return fs_->UndoneChangesCount() != undoneAtReset_; }

void TVlnRedoLog::WriteEntry(uint8_t kind, int32_t number, const void* body, int32_t bodyLength) {
  if (bodyLength < 0 || bodyLength > INT32_MAX - kEntryHead - kBackLength) VlnRaiseEngineError(vleWriteError, fileName_);
  // An entry after a hole would cut the chain back to the start.
  if (UndoneUnderneath()) VlnRaiseEngineError(vleWriteError, fileName_);
  const int32_t length = kEntryHead + bodyLength;
  const size_t total = static_cast<size_t>(length) + kBackLength;
  auto fill = [&](uint8_t* entry) {
    ThvMemory::WriteByte(entry, 0, kind);
    ThvMemory::WriteInteger(entry, 1, number);
    if (bodyLength > 0) std::memcpy(entry + kEntryHead, body, static_cast<size_t>(bodyLength));
    ThvMemory::WriteInteger(entry, static_cast<size_t>(length), length);
  };
  if (heldBack_) {
    // Held whatever its length: a record entry and the blob entries after
    // it go out in one run, so a run always begins with a record entry.
    std::lock_guard<std::mutex> guard(heldLock_);
    const size_t start = held_.size();
    held_.resize(start + total);
    fill(held_.data() + start);
    heldLengths_.push_back(start + static_cast<size_t>(length));
    position_ += static_cast<int64_t>(total);
    return;
  }
  // Entries up to the held-back limit are put together in one buffer kept
  // for the next; only a longer one gets its own.
  std::vector<uint8_t> own;
  std::vector<uint8_t>& entry = total < kHeldBackLimit ? entry_ : own;
  entry.resize(total);
  fill(entry.data());
  const int16_t status = stream_.WriteAt(static_cast<int32_t>(total), entry.data(), position_, false);
  // Refused before a byte was written (the single file's lock not had in
  // time): the change waits for nothing, so it is the lock error.
  if (status == -vseLocked) VlnRaiseEngineError(vleTableLocked, fileName_);
  if (status != 0) {
    // The stream lets go of its handle after a failed write; taking it back
    // at once keeps the journal from looking abandoned to other sessions.
    // Whatever part of the entry got written goes again, so the journal
    // still ends with a whole entry.
    // Unless the file below undid its changes: its end is no longer ours
    // to restore, and lengthening it would leave a hole in the chain.
    stream_.Size();
    if (!UndoneUnderneath()) stream_.SetSize(position_);
    VlnRaiseEngineError(vleWriteError, fileName_);
  }
  position_ += static_cast<int64_t>(total);
  heldAt_ = position_;
}

// A record entry with its blob entries, whole or not at all: held entries
// go out once the run reaches the limit after the last of them.
class TVlnRedoLog::TEntryGroup {
 public:
  explicit TEntryGroup(TVlnRedoLog& log) : log_(log), position_(log.position_) {
    std::lock_guard<std::mutex> guard(log_.heldLock_);
    held_ = log_.held_.size();
    lengths_ = log_.heldLengths_.size();
  }
  ~TEntryGroup() {
    if (!done_) Drop();
  }
  TEntryGroup(const TEntryGroup&) = delete;
  TEntryGroup& operator=(const TEntryGroup&) = delete;

  void End() {
    done_ = true;
    if (!log_.heldBack_) return;
    std::lock_guard<std::mutex> guard(log_.heldLock_);
    if (log_.held_.size() < kHeldBackLimit || log_.WriteHeldBackLocked()) return;
    // The change these entries announce is not made; the earlier ones
    // stay held for the next try.
    DropLocked();
    VlnRaiseEngineError(vleWriteError, log_.fileName_);
  }

 private:
  void Drop() {
    if (!log_.heldBack_) return;
    std::lock_guard<std::mutex> guard(log_.heldLock_);
    DropLocked();
  }
  void DropLocked() {
    // Entries of the group that already went out (a write at the limit
    // inside it) stay: more entries than changes undo nothing wrong.
    if (log_.held_.size() < held_ || log_.heldLengths_.size() < lengths_) return;
    log_.held_.resize(held_);
    log_.heldLengths_.resize(lengths_);
    log_.position_ = position_;
  }

  TVlnRedoLog& log_;
  int64_t position_;
  size_t held_ = 0;
  size_t lengths_ = 0;
  bool done_ = false;
};

void TVlnRedoLog::LogAppend(int32_t recordNumber) {
  TEntryGroup group(*this);
  WriteEntry(rkAppend, recordNumber, nullptr, 0);
  group.End();
}

void TVlnRedoLog::LogRecord(uint8_t kind, int32_t recordNumber, const uint8_t* oldImage,
                            const TVlnBlobDataList& blobData) {
  TEntryGroup group(*this);
  WriteEntry(kind, recordNumber, oldImage, recordSize_);
  WriteBlobData(blobData);
  group.End();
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

bool TVlnRedoLog::CloseAndDelete() {
  bool emptied = true;
  if (stream_.Handle() >= 0) {
    // Emptied while still held: between letting go and deleting, a session
    // opening it for recovery finds nothing to undo.  Entries still held
    // back protect nothing any more: every page is on disk.
    emptied = stream_.SetSize(kStartSize) == 0;
    stream_.CloseFile();
  }
  {
    std::lock_guard<std::mutex> guard(heldLock_);
    held_.clear();
    heldLengths_.clear();
    heldAt_ = kStartSize;
  }
  position_ = 0;
  const bool deleted = fs_->DeleteFile(fileName_) || !fs_->FileExists(fileName_);
  // Until the deletion is on disk, a power loss would bring the journal
  // back and undo what it protected.  A failed emptying tells of a failing
  // disk, which the caller hears of even though the deletion made up for it.
  return fs_->SyncFolderOf(fileName_) && deleted && emptied;
}

bool TVlnRedoLog::Sync() {
  // Read before the entries go out: a change made after this reading may
  // have an entry this sync misses.
  const uint64_t through = TVlnChangeClock::Advance();
  {
    std::lock_guard<std::mutex> guard(heldLock_);
    const bool written = !held_.empty();
    if (!WriteHeldBackLocked()) return false;
    // A run written out is on disk already, and so is everything before it.
    if (!written && stream_.Handle() >= 0 && !fs_->SyncFile(stream_.Handle())) {
      syncFailures_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
  }
  uint64_t synced = syncedThrough_.load(std::memory_order_relaxed);
  while (synced < through && !syncedThrough_.compare_exchange_weak(synced, through, std::memory_order_relaxed)) {
  }
  return true;
}

bool TVlnRedoLog::WriteAhead(uint64_t newestChange) {
  const bool onDemand = onDemandThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  // A flush that writes only changes whose entries are on disk already
  // needs nothing of the journal.
  if (onDemand && newestChange <= syncedThrough_.load(std::memory_order_relaxed)) return true;
  if (!WriteHeldBack()) return false;
  if (!onDemand) return true;
  return newestChange <= syncedThrough_.load(std::memory_order_relaxed) || Sync();
}

TVlnRedoLog::SyncOnDemand::SyncOnDemand(TVlnRedoLog& log) : log_(log) {
  log_.onDemandThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

TVlnRedoLog::SyncOnDemand::~SyncOnDemand() { log_.onDemandThread_.store(std::thread::id(), std::memory_order_relaxed); }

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
  // A process killed while it wrote leaves a beginning of its last write
  // at the end (a write may stop between pages): the changes of the
  // entries cut short had not begun, as entries go out before their
  // changes.  Reading starts after the whole entries.  Damage anywhere
  // else stays for ReadPrevious to report.
  TJournalBytes bytes(stream_, size);
  // A true end leads back to the start, sealed or not; its first unsealed
  // entry is where the whole entries end.
  const int64_t unsealed = FirstUnsealed(bytes);
  if (unsealed >= kStartSize) {
    position_ = unsealed;
    return 0;
  }
  if (ChainsToStart(size)) {
    // Blob data has no length in front: a last blob entry may seem to end
    // where a record entry after it was cut, at four bytes of its image
    // that read as the distance back to the blob's start.
    const int64_t end = SwallowedCut(bytes);
    if (end > 0) position_ = end;
    return 0;
  }
  bool atUnsealed = false;
  int64_t end = ForwardEnd(bytes, atUnsealed);
  if (!atUnsealed && !IsCutShort(bytes, end)) end = LastCompleteEnd(bytes);
  if (end >= kStartSize) position_ = end;
  return 0;
}

bool TVlnRedoLog::HeadFits(uint8_t kind, int32_t number, int64_t bodyLength) const {
  switch (kind) {
    case rkAppend:
      return bodyLength == 0 && number >= 1;
    case rkModify:
    case rkDelete:
      return bodyLength == recordSize_ && number >= 1;
    case rkBlob:
      return number >= 1 && number <= kMaxBlobIndex;
    case rkWideBlob:
      return number >= 1 && number <= kMaxBlobIndex && bodyLength % 2 == 0;
    default:
      return false;
  }
}

bool TVlnRedoLog::ChainsToStart(int64_t end) {
  while (end > kStartSize) {
    uint8_t back[kBackLength];
    if (end - kBackLength < kStartSize || stream_.ReadAt(kBackLength, back, end - kBackLength, false) != 0) {
      return false;
    }
    const int32_t length = ThvMemory::ReadInteger(back, 0);
    if (length < kEntryHead || length > end - kBackLength - kStartSize) return false;
    const int64_t start = end - kBackLength - length;
    uint8_t head[kEntryHead];
    if (stream_.ReadAt(kEntryHead, head, start, false) != 0) return false;
    if (!HeadFits(ThvMemory::ReadByte(head, 0), ThvMemory::ReadInteger(head, 1), length - kEntryHead)) return false;
    end = start;
  }
  uint8_t mark[kBackLength];
  return end == kStartSize && stream_.ReadAt(kBackLength, mark, kStartSize - kBackLength, false) == 0 &&
         ThvMemory::ReadInteger(mark, 0) == 0;
}

int64_t TVlnRedoLog::FirstUnsealed(TJournalBytes& bytes) {
  int64_t end = bytes.Size();
  int64_t first = -1;
  while (end > kStartSize) {
    if (end - kBackLength < kStartSize) return -1;
    const int32_t field = bytes.Integer(end - kBackLength);
    if (bytes.Failed()) return -1;
    const int32_t length = LengthOf(field);
    if (length < kEntryHead || length > end - kBackLength - kStartSize) return -1;
    const int64_t start = end - kBackLength - length;
    const int kind = bytes.At(start);
    const int32_t number = bytes.Integer(start + 1);
    if (bytes.Failed() || !HeadFits(static_cast<uint8_t>(kind), number, length - kEntryHead)) return -1;
    if (IsUnsealed(field)) first = start;
    end = start;
  }
  if (end != kStartSize || bytes.Integer(kStartSize - kBackLength) != 0) return -1;
  return first;
}

int64_t TVlnRedoLog::ForwardEnd(TJournalBytes& bytes, bool& atUnsealed) {
  atUnsealed = false;
  const int64_t size = bytes.Size();
  // Where an entry may start: the end of the file, or a head that fits as
  // far as it stands.
  auto mayFollow = [&](int64_t at) {
    if (at >= size) return true;
    const int kind = bytes.At(at);
    if (kind < 0 || kind > rkWideBlob) return false;
    if (at + kEntryHead > size) return true;
    const int32_t number = bytes.Integer(at + 1);
    return kind <= rkDelete ? number >= 1 : number >= 1 && number <= kMaxBlobIndex;
  };
  int64_t pos = kStartSize;
  while (pos + kEntryHead + kBackLength <= size) {
    const int kind = bytes.At(pos);
    if (kind < 0 || kind > rkWideBlob) break;
    const int32_t number = bytes.Integer(pos + 1);
    int64_t next = -1;
    if (kind <= rkDelete) {
      const int32_t length = kEntryHead + (kind == rkAppend ? 0 : recordSize_);
      const int64_t end = pos + length + kBackLength;
      const bool fits = end <= size && HeadFits(static_cast<uint8_t>(kind), number, length - kEntryHead);
      const int32_t field = fits ? bytes.Integer(end - kBackLength) : 0;
      if (fits && field == length) {
        next = end;
      } else if (fits && LengthOf(field) == length && IsUnsealed(field) && !bytes.Failed()) {
        // A run that was never sealed begins here.
        atUnsealed = true;
        break;
      }
    } else if (HeadFits(static_cast<uint8_t>(kind), number, 0)) {
      // Blob data has no length in front: it ends at the first length that
      // reads as its own and is followed by what may follow an entry.
      for (int64_t end = pos + kEntryHead + kBackLength; end <= size; ++end) {
        const int64_t length = end - kBackLength - pos;
        if (bytes.Integer(end - kBackLength) == length &&
            HeadFits(static_cast<uint8_t>(kind), number, length - kEntryHead) && mayFollow(end)) {
          next = end;
          break;
        }
      }
    }
    if (next < 0 || bytes.Failed()) break;
    pos = next;
  }
  return bytes.Failed() ? kStartSize : pos;
}

int64_t TVlnRedoLog::SwallowedCut(TJournalBytes& bytes) {
  const int64_t size = bytes.Size();
  const int32_t length = bytes.Integer(size - kBackLength);
  const int64_t start = size - kBackLength - length;
  const int kind = bytes.At(start);
  if (bytes.Failed() || (kind != rkBlob && kind != rkWideBlob)) return -1;
  // The true end lies inside it, where whole entries end that chain to
  // the start and a record entry shorter than a whole one follows.
  const int64_t from = std::max<int64_t>(start + kEntryHead + kBackLength, size - kEntryHead - recordSize_ - kBackLength);
  for (int64_t end = size - 1; end >= from; --end) {
    const int next = bytes.At(end);
    if (next < rkAppend || next > rkDelete) continue;
    const int32_t back = bytes.Integer(end - kBackLength);
    if (back < kEntryHead || back > end - kBackLength - kStartSize) continue;
    if (IsCutShort(bytes, end) && ChainsToStart(end)) return end;
  }
  // Or a run cut after its first record entry, which stands whole but
  // unsealed inside what reads as the blob's data.
  for (int64_t end = start + kEntryHead + kBackLength; end < size; ++end) {
    const int next = bytes.At(end);
    if (next < rkAppend || next > rkDelete) continue;
    const int32_t length = kEntryHead + (next == rkAppend ? 0 : recordSize_);
    if (end + length + kBackLength > size) continue;
    const int32_t field = bytes.Integer(end + length);
    if (field != static_cast<int32_t>(static_cast<uint32_t>(length) | kUnsealed)) continue;
    if (!HeadFits(static_cast<uint8_t>(next), bytes.Integer(end + 1), length - kEntryHead)) continue;
    const int32_t back = bytes.Integer(end - kBackLength);
    if (back < kEntryHead || back > end - kBackLength - kStartSize) continue;
    if (!bytes.Failed() && ChainsToStart(end)) return end;
  }
  return -1;
}

int64_t TVlnRedoLog::LastCompleteEnd(TJournalBytes& bytes) {
  // Scanned backwards: an end is where a kind byte follows a back length
  // that fits, the entries before it chain to the start, and what follows
  // it is one entry cut short.
  for (int64_t end = bytes.Size() - 1; end > kStartSize; --end) {
    const int kind = bytes.At(end);
    if (kind < 0) return -1;
    if (kind > rkWideBlob) continue;
    const int32_t length = bytes.Integer(end - kBackLength);
    if (bytes.Failed()) return -1;
    if (length < kEntryHead || length > end - kBackLength - kStartSize) continue;
    if (ChainsToStart(end) && IsCutShort(bytes, end)) return end;
  }
  return IsCutShort(bytes, kStartSize) ? kStartSize : -1;
}

bool TVlnRedoLog::IsCutShort(TJournalBytes& bytes, int64_t end) {
  const int64_t size = bytes.Size();
  const int64_t tail = size - end;
  if (tail < kEntryHead) return true;
  uint8_t back[kBackLength];
  for (int i = 0; i < kBackLength; ++i) back[i] = static_cast<uint8_t>(bytes.At(size - kBackLength + i));
  const int kind = bytes.At(end);
  const int32_t number = bytes.Integer(end + 1);
  if (bytes.Failed()) return false;
  switch (kind) {
    case rkAppend:
    case rkModify:
    case rkDelete: {
      // A record entry has one length.  Shorter, it is the beginning of
      // one, whose last four bytes may read as the part's own length by
      // chance (a record number 1 cut after it, a field of the image):
      // only the part of its back length that stands tells, which must
      // begin the length the whole entry ends with.
      const int32_t whole = kEntryHead + (kind == rkAppend ? 0 : recordSize_) + kBackLength;
      if (tail >= whole || !HeadFits(static_cast<uint8_t>(kind), number, whole - kEntryHead - kBackLength)) {
        return false;
      }
      const int64_t backAt = whole - kBackLength;
      if (tail <= backAt) return true;
      uint8_t expected[kBackLength];
      ThvMemory::WriteInteger(expected, 0, whole - kBackLength);
      uint8_t unsealed[kBackLength];
      ThvMemory::WriteInteger(unsealed, 0,
                              static_cast<int32_t>(static_cast<uint32_t>(whole - kBackLength) | kUnsealed));
      // What stands of it is the file's last bytes, read above: a beginning
      // of its sealed or of its unsealed length.
      const int32_t standing = static_cast<int32_t>(tail - backAt);
      return std::equal(back + kBackLength - standing, back + kBackLength, expected) ||
             std::equal(back + kBackLength - standing, back + kBackLength, unsealed);
    }
    case rkBlob:
    case rkWideBlob:
      // Blob data has no length of its own: an entry that ends with its
      // own length is whole, however wrong it is.
      return ThvMemory::ReadInteger(back, 0) != tail - kBackLength;
    default:
      return false;
  }
}

void TVlnRedoLog::RaiseDamaged() { VlnRaiseEngineError(vleReadError, fileName_); }

void TVlnRedoLog::ReadExact(int64_t pos, void* buffer, int32_t count) {
  if (count > 0 && stream_.ReadAt(count, buffer, pos, false) != 0) RaiseDamaged();
}

bool TVlnRedoLog::ReadPrevious() {
  // A rollback reads what this session wrote from the file.
  if (!WriteHeldBack()) VlnRaiseEngineError(vleWriteError, fileName_);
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
    if (!HeadFits(kind, number, bodyLength)) RaiseDamaged();
    switch (kind) {
      case rkAppend:
        break;
      case rkModify:
      case rkDelete:
        ReadExact(start + kEntryHead, image_.data(), bodyLength);
        break;
      case rkBlob:
      case rkWideBlob: {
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
