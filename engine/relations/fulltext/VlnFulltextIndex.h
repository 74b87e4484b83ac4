// What the engine table asks of one of its full-text indexes
// (TVlnFulltextIndex): set-up before the file is created or opened, the
// file's life cycle, and the word counting and search that record
// operations, rebuilds and searches call.  The index itself (its B-tree of
// keyword/record pairs, keyword buffer, dictionary and search parser) lives
// in its own unit and registers a factory here at start-up, so that the
// table can make indexes without depending on it.
//
// Failures inside an index raise EVlnEngine (or, for a dictionary without a
// keyword index, a plain Exception); the table catches and records them.
// Column numbers are 1-based and 16-bit, as stored in the index's header.
// The index is used by one thread at a time, under the table's locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VlnCommon.h"
#include "foundation/hvObject.h"

class TVlnAccessor;
class TVlnClientStorage;
class TVlnFulltextResult;

class TVlnFulltextIndex : public TObject {
 public:
  // --- set-up, before CreateFile or OpenFile -----------------------------------------
  virtual const std::string& Name() const = 0;
  // Storage directory, table name, "!", index name, ".ift".
  virtual const std::string& FileName() const = 0;
  virtual void SetFileName(const std::string& fileName) = 0;
  // The tree's format level: the table's level.
  virtual void SetLevel(int16_t level) = 0;
  virtual void SetBlockSize(int32_t size) = 0;
  // How OpenFile opens the tree.
  virtual void SetOpenMode(bool readOnly, bool exclusive) = 0;
  // The indexed columns' names joined by ",".
  virtual const std::string& ColumnListText() const = 0;
  virtual void SetColumnListText(const std::string& text) = 0;
  virtual const std::string& DictionaryName() const = 0;
  virtual void SetDictionaryName(const std::string& name) = 0;
  virtual void SetColumns(const std::vector<int16_t>& columns) = 0;
  virtual const std::vector<int16_t>& Columns() const = 0;
  virtual bool IsIndexedColumn(int column) const = 0;
  virtual int ColumnCount() const = 0;
  // Takes ownership of the accessor on the dictionary table.
  virtual void SetDictionary(TVlnAccessor* accessor) = 0;

  // --- the file ---------------------------------------------------------------------
  virtual void CreateFile() = 0;
  virtual void OpenFile() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Writes the header and commits the tree.
  virtual void Commit() = 0;
  virtual void DiscardChanges() = 0;
  virtual void ReopenFile() = 0;
  // Forgets cached pages: another process may have changed the file.
  virtual void ReleaseCache() = 0;
  // The page-manager storage under the index's file, which the table's
  // transaction guards and puts on disk with its other files; nullptr for
  // an index that keeps no file.
  virtual TVlnClientStorage* Storage() { return nullptr; }

  // --- contents ----------------------------------------------------------------------
  virtual void ClearTree() = 0;
  // Deletes every record of the dictionary table.
  virtual void ClearDictionary() = 0;
  virtual void ClearKeywordBuffer() = 0;
  virtual int32_t KeywordCount() const = 0;
  // The highest record number that word changes may name.
  virtual void SetHighestRecord(int32_t recordNo) = 0;
  // During a rebuild: drops the buffered record lists of keywords frequent
  // enough to be left out, counted up to that record.
  virtual void MarkFrequentKeywords(int32_t recordNo) = 0;
  // Per entry (column number, 8-bit text, wide text) of an indexed column:
  // +1 (Add) or -1 (Remove) per word occurrence for the record.
  virtual void AddRecordWords(const TVlnBlobDataList& texts, int32_t recordNo) = 0;
  virtual void RemoveRecordWords(const TVlnBlobDataList& texts, int32_t recordNo) = 0;
  // Writes the keyword buffer into the dictionary and the tree: true when
  // written, false when the dictionary's lock was refused (the changes then
  // stay in the buffer for a later flush).
  virtual bool FlushKeywords() = 0;
  // A rebuild holds the dictionary's write lock from before it clears the
  // tree until its last flush, so that it never leaves a cleared tree whose
  // words could not be written: 0, or the refused lock's negative status
  // (nothing held).  Each success is paired with ReleaseDictionary.
  virtual int16_t LockDictionary() { return 0; }
  virtual void ReleaseDictionary() {}
  // Evaluates the search text into the result.
  virtual void Search(const std::u16string& text, TVlnFulltextResult& result) = 0;
};

// Makes the index of that name on the storage (which it then owns).
using TVlnFulltextIndexFactory =
    std::function<std::unique_ptr<TVlnFulltextIndex>(const std::string& name, std::unique_ptr<TVlnClientStorage>)>;

// Called once at start-up by the unit that implements full-text indexes; an
// empty factory unregisters it.
void VlnRegisterFulltextIndexFactory(TVlnFulltextIndexFactory factory);
// A new index from the registered factory; EVlnEngine 187 when none is
// registered.
std::unique_ptr<TVlnFulltextIndex> VlnCreateFulltextIndex(const std::string& name,
                                                          std::unique_ptr<TVlnClientStorage> storage);
