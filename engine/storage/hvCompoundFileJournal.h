// The rollback journal of a compound file: the file "<compound file>-journal"
// beside it, which makes every commit of the compound file all or nothing.
//
// While a process holds the write lock, the first time a page that held data
// when the lock was taken is about to be overwritten (or cut off by a
// shorter file), its original contents go into the journal, and the journal
// is put on disk (with its folder entry, when it was just created) before the
// page is written.  Once a commit's pages are on disk the journal is deleted
// and its folder put on disk; that deletion is the commit.  Pages beyond the
// old end of the file and pages that were free need no saving: restoring the
// old chain table and the old length frees them again.  Nor do the pages of
// an inner file at or after the end it had when its owner marked it
// (ThvFileSystem::SetTailUnjournaled), however many commits ago: the owner
// undoes everything it wrote there from a journal of its own, without
// reading those pages, so a playback may leave them as they are.
//
// A journal that exists while its finder holds a lock of the compound file
// (a read byte or the write lock) belongs to a writer that is gone: a live
// writer holds all ten lock bytes, which no reader or other writer can hold
// beside it.  Whoever finds one takes the write lock and plays it back
// before anything of the file is read: every saved page written back, the
// file cut to its old length, the file put on disk, the journal deleted.  A
// cut or torn end (a record that was never put on disk, so its page was
// never overwritten) ends the playback; a journal whose header is torn was
// never put on disk, so no page was overwritten, and it is only deleted.
//
// Format, little-endian:
//     0   4  magic 0x6A6E6C76
//     4   4  version 1
//     8   4  page size 8192
//    12   4  page count of the compound file when the lock was taken
//    16   8  length of the compound file then
//    24   4  nonce: random per journal, mixed into every checksum
//    28   4  checksum of bytes 0 to 27
// then records of 8200 bytes: the page number (4), the page's 8192 original
// bytes, a checksum of nonce, page number and bytes (4).  Page 0 is saved
// and restored without its bytes 768 to 1023 (the lock bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class ThvCompoundJournal {
 public:
  static constexpr uint32_t kMagic = 0x6A6E6C76;
  static constexpr uint32_t kVersion = 1;
  static constexpr int kHeaderBytes = 32;
  static constexpr int kRecordBytes = 4 + 8192 + 4;

  explicit ThvCompoundJournal(std::string compoundFileName);
  ~ThvCompoundJournal();
  ThvCompoundJournal(const ThvCompoundJournal&) = delete;
  ThvCompoundJournal& operator=(const ThvCompoundJournal&) = delete;

  static std::string NameFor(const std::string& compoundFileName);
  const std::string& Name() const { return name_; }
  // True when the journal file exists.
  bool Exists() const;

  // A new write session over a file of `pageCount` pages and `fileSize`
  // bytes whose free pages are `freePages`; nothing is written yet.
  void Begin(int32_t pageCount, int64_t fileSize, std::unordered_set<int32_t> freePages);
  bool Active() const { return active_; }
  // The page held data when the session began and is not saved yet.
  bool NeedsSaving(int32_t page) const;
  // Appends the page's original bytes (creating the journal first); raises
  // EhvCompoundFileError when the journal cannot be written.
  void Save(int32_t page, const uint8_t* original);
  // Appends the originals of those `pages` that need saving, in their
  // order, each read by `load` into the 8192 bytes it is given: a record
  // per page and a write per record, as Save, the records' checksums
  // worked out several at a time.  Raises as Save, or with what `load`
  // raised; the records written before stay saved.
  void SaveAll(const std::vector<int32_t>& pages, const std::function<void(int32_t page, uint8_t* bytes)>& load);
  // Puts what was saved on disk; raises when it cannot.
  void Sync();
  bool Unsynced() const { return unsynced_; }
  // The page's original was saved since the last Sync.
  bool SavedUnsynced(int32_t page) const { return unsynced_ && unsyncedSaved_.count(page) != 0; }
  // The session's pages are on disk: deletes the journal and puts its
  // folder on disk.  Raises when it cannot (the journal then stays and is
  // played back by the next one who takes a lock: the commit did not happen).
  void Finish();
  // Plays the journal back onto the compound file's handle (the caller holds
  // the write lock, or the file exclusively) and deletes it: true when pages
  // were restored, false when there was nothing to play back.  Raises
  // EhvCompoundFileError when a page, the length or the sync cannot be
  // written; the journal then stays.
  bool PlayBack(int32_t compoundHandle);
  // Forgets the session without touching the file (after a playback).
  void Reset();

 private:
  void Create();
  void CloseHandle();
  void WriteRecord(const uint8_t* record);
  [[noreturn]] void Fail(const std::string& what, int32_t code);

  std::string compoundName_;
  std::string name_;
  int32_t handle_ = -1;
  bool active_ = false;
  bool unsynced_ = false;
  bool createdUnsynced_ = false;
  int32_t pageCount_ = 0;
  int64_t fileSize_ = 0;
  uint32_t nonce_ = 0;
  int64_t end_ = 0;
  std::unordered_set<int32_t> free_;
  std::unordered_set<int32_t> saved_;
  std::unordered_set<int32_t> unsyncedSaved_;
  std::vector<uint8_t> records_;  // SaveAll's records, kept between calls
};
