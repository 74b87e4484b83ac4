// The transaction journal of a table (".tra", ".rtr" for a relation table):
// what is needed to undo each record operation of the running transaction,
// read backwards by a rollback.
//
// Layout (little-endian):
//
//   0  4  magic B0 C0 D0 E0 (0xE0D0C0B0)
//   4  4  0: the start mark met when reading backwards
//   8  .. entries, one after the other
//
// Entry, L = the bytes from its kind byte to the end of its body:
//
//   kind 1   0 append, 1 modify, 2 delete, 3 blob data as 8-bit bytes,
//            4 blob data as UTF-16
//   number 4 record number (kinds 0 to 2) or blob index, 1-based (3 and 4)
//   body L-5 kinds 1 and 2: the record image before the operation (the
//            table's record size); kind 0: none; kinds 3 and 4: the data
//   back 4   L, signed
//
// A modify or delete entry is followed by one blob entry per entry of the
// record's blob data list whose index is above 0.
//
// Invariants:
// - The journal grows strictly at its end; each entry goes out in one write,
//   or, when entries are held back (SetHeldBack), a run of whole entries
//   does, beginning with a record entry and ending with the last blob entry
//   of a record.  A write that failed is cut off again.
// - A held-back run that reaches over more than one 512-byte sector of the
//   file goes out twice: first with bit 31 set in every back length
//   (unsealed), then, once that is on disk, as the layout above has it;
//   either way it is on disk when its write returns.  Only the lengths' fourth bytes differ, so whatever part of
//   either write reaches the file, every length is sealed or unsealed.  An
//   unsealed length is never the end of whole entries: the entry and all
//   after it were written before anything of their changes, and are left
//   out by a rollback.  Data of a blob cut short cannot pass for the end of
//   a sealed run unless it ends in the sealed length of an earlier blob
//   entry (whose bytes then reach over a record entry the reading looks
//   for).  Other processes read only sealed journals as before; one that
//   does not know the bit refuses a journal left unsealed as damaged.
// - Held-back entries reach the file before any page of the page manager
//   reaches its own (the journal is a write-ahead source of the page
//   manager): a page never stands in a file while the entry that undoes it
//   is only in memory.  A process killed while writing
//   may leave the start of an entry at the end: reading for rollback starts
//   before it (its change had not begun), while damage anywhere else is
//   reported.
// - Its session holds it open exclusively (the file system's share modes), so
//   another session can open it for rollback only once that session has
//   ended; a journal that can be opened was left behind by a dead session.
// - A committed journal is emptied before its handle is let go, so nobody
//   can mistake it for an abandoned one in the moment before it is deleted.
// - A rollback reads nothing that fails the layout's checks: a damaged
//   journal raises EVlnEngine 2 with its name instead of undoing anything more.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/VlnPageMan.h"
#include "engine/storage/VlnStream.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvObject.h"

class TVlnRedoLog : public TObject, private TVlnWriteAheadSource {
 public:
  static constexpr uint32_t kMagic = 0xE0D0C0B0u;
  static constexpr int32_t kStartSize = 8;
  // Blob indexes are column numbers, and a table has at most 1000 columns.
  static constexpr int32_t kMaxBlobIndex = 1000;
  enum : uint8_t { rkAppend = 0, rkModify = 1, rkDelete = 2, rkBlob = 3, rkWideBlob = 4 };

  TVlnRedoLog(ThvFileSystem* fileSystem, int32_t recordSize, bool relationTable, const std::string& baseName);
  // Writes what is held back, then closes the stream; the file stays.
  ~TVlnRedoLog() override;
  TVlnRedoLog(const TVlnRedoLog&) = delete;
  TVlnRedoLog& operator=(const TVlnRedoLog&) = delete;

  // A new, empty journal, held exclusively; 0 or the stream's status.
  int16_t Reset();
  // True when the file system below undid changes since Reset: entries
  // written since its last commit may be gone, and with them the pages
  // they protected.  Nothing more is written then, and a rollback cannot
  // trust what this process wrote: it reads the journal from the file.
  bool UndoneUnderneath() const;
  // From now on entries are kept in memory and written together, at the
  // latest before any page-cache flush, a sync or a rollback's reading, or
  // once kHeldBackLimit bytes wait after a record's last entry.  For a journal whose writes no lock can
  // refuse: a refusal would come at the flush instead of at the change.
  void HoldBackEntries();
  // Writes the held-back entries; false when that failed (they stay held).
  bool WriteHeldBack();
  // For a file system whose failed commit takes back everything written
  // since the last one (a single file): the entries may go while the
  // changes they undo still wait in the page cache, and no flush (another
  // session's of a storage it shares, too) may then write those changes
  // without them.  From now on, once UndoneUnderneath holds, the page
  // manager writes none of the storages (the table's files) that holds a
  // change of that session.
  void GuardChangesOf(int32_t session, std::vector<int32_t> storages);
  // Each raises EVlnEngine 3 with the journal's name when a write fails.
  void LogAppend(int32_t recordNumber);
  void LogModify(int32_t recordNumber, const uint8_t* oldImage, const TVlnBlobDataList& blobData);
  void LogDelete(int32_t recordNumber, const uint8_t* oldImage, const TVlnBlobDataList& blobData);
  void WriteBlobData(const TVlnBlobDataList& blobData);

  // 0, the stream's negative status when the journal cannot be had
  // exclusively (missing, or held by its live session), or -1 when it is no
  // journal; positions at its end.
  int16_t OpenForRollback();
  // True when a record entry was read; Kind, Number, Image and BlobData then
  // describe it.  False at the start of the journal.
  bool ReadPrevious();

  // Ends the transaction: empties the journal, closes and deletes it.
  // True once the journal is gone and its folder entry is on disk.
  bool CloseAndDelete();
  // Puts the entries written so far on disk (before the pages they protect
  // may follow them there); false when the system cannot.
  bool Sync();
  // While it lasts, a flush on the calling thread syncs the journal only
  // before it writes or cuts a change newer than the journal's last sync
  // (the change clock tells), instead of before every flush: a spill of
  // pages changed long ago needs no sync their entries already had.
  class SyncOnDemand {
   public:
    explicit SyncOnDemand(TVlnRedoLog& log);
    ~SyncOnDemand();
    SyncOnDemand(const SyncOnDemand&) = delete;
    SyncOnDemand& operator=(const SyncOnDemand&) = delete;

   private:
    TVlnRedoLog& log_;
  };
  // Whether the page manager writes it before every flush (HoldBackEntries,
  // GuardChangesOf): only then can a flush sync it on demand.
  bool IsWriteAheadSource() const { return isSource_; }
  // Syncs that failed since the journal was made: a failed sync may have
  // lost entries the file system had taken.
  uint64_t SyncFailures() const { return syncFailures_.load(std::memory_order_relaxed); }

  static constexpr size_t kHeldBackLimit = 64 * 1024;

  uint8_t Kind() const { return kind_; }
  int32_t Number() const { return number_; }
  const std::vector<uint8_t>& Image() const { return image_; }
  const TVlnBlobDataList& BlobData() const { return blobData_; }
  int64_t Position() const { return position_; }
  int32_t RecordSize() const { return recordSize_; }
  const std::string& FileName() const { return fileName_; }

 private:
  bool WriteAhead(uint64_t newestChange) override;
  int32_t BarredSession(int32_t storageNumber) const override;
  // Under heldLock_.
  bool WriteHeldBackLocked();
  void WriteEntry(uint8_t kind, int32_t number, const void* body, int32_t bodyLength);
  void LogRecord(uint8_t kind, int32_t recordNumber, const uint8_t* oldImage, const TVlnBlobDataList& blobData);
  void ReadExact(int64_t pos, void* buffer, int32_t count);
  [[noreturn]] void RaiseDamaged();
  // Whether an entry's kind, number and body length can be what a writer
  // wrote.
  bool HeadFits(uint8_t kind, int32_t number, int64_t bodyLength) const;
  // Whether the entries that end at end lead back to the start mark.
  bool ChainsToStart(int64_t end);
  class TJournalBytes;
  class TEntryGroup;
  // For a journal whose entries chain from its end to its start, lengths
  // read sealed or not: where its first unsealed entry begins; -1 when the
  // chain fails or every entry is sealed.
  int64_t FirstUnsealed(TJournalBytes& bytes);
  // Where the whole entries read forwards from the start end; atUnsealed
  // tells that an unsealed record entry begins there.
  int64_t ForwardEnd(TJournalBytes& bytes, bool& atUnsealed);
  // For a journal whose entries chain from its end to its start: where its
  // last entry, blob data, truly ends when a record entry after it was cut
  // short; -1 when it does not.
  int64_t SwallowedCut(TJournalBytes& bytes);
  // The last position at which whole entries end that chain to the start
  // and are followed by one entry cut short; -1 when there is none.
  int64_t LastCompleteEnd(TJournalBytes& bytes);
  // Whether what follows end is the beginning of one entry, cut short.
  bool IsCutShort(TJournalBytes& bytes, int64_t end);

  ThvFileSystem* fs_;
  ThvFileSystemStream stream_;
  int32_t recordSize_;
  int64_t position_ = 0;
  uint64_t undoneAtReset_ = 0;
  uint8_t kind_ = 0;
  int32_t number_ = 0;
  std::vector<uint8_t> image_;
  TVlnBlobDataList blobData_;
  std::string fileName_;
  // Entries not yet written and where they go; the page manager's flushes
  // write them from any thread.
  std::mutex heldLock_;
  bool heldBack_ = false;
  bool isSource_ = false;     // registered with the page manager
  int32_t guarded_ = 0;       // the session GuardChangesOf named
  std::vector<int32_t> guardedStorages_;
  std::vector<uint8_t> held_;
  // Where in held_ each entry's back length stands.
  std::vector<size_t> heldLengths_;
  std::vector<uint8_t> unsealed_;  // a run as it goes out first
  int64_t heldAt_ = kStartSize;
  // An entry written at once is put together here.
  std::vector<uint8_t> entry_;
  // The change clock's reading at the last sync that succeeded since Reset
  // (0: none): every change reading at most it has its entry on disk.
  std::atomic<uint64_t> syncedThrough_{0};
  std::atomic<uint64_t> syncFailures_{0};
  // The thread whose flush syncs on demand (SyncOnDemand), if any.
  std::atomic<std::thread::id> onDemandThread_{};
};
