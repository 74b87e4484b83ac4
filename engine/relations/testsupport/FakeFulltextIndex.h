// A full-text index for tests of the table's side of full-text indexes: it
// keeps its column numbers in a small file of its own (u16 count, then the
// u16 columns) so that creating, opening, renaming and deleting can be seen
// on disk, and counts the words it is handed per record instead of indexing
// them.  Register it with RegisterFakeFulltextIndexes(); the factory is
// process-wide, so a test unregisters it again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/fulltext/VlnFulltextIndex.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnClientStorage.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

// Gives the table a full-text index whose effects a test can inspect. Setters store what they
// receive; CreateFile writes the current columns to disk, and OpenFile replaces them with those
// read back, so the file name must be set before either. Words keeps, per record number, the
// indexed entries added minus those removed, and Search reports the records whose count is above
// zero. The file is held open just within CreateFile and OpenFile; afterwards a flag alone says
// that the index is open.
class FakeFulltextIndex : public TVlnFulltextIndex {
 public:
  FakeFulltextIndex(const std::string& name, std::unique_ptr<TVlnClientStorage> storage)
      : name_(name), storage_(std::move(storage)) {}

  const std::string& Name() const override { return name_; }
  const std::string& FileName() const override { return fileName_; }
  void SetFileName(const std::string& fileName) override { fileName_ = fileName; }
  void SetLevel(int16_t value) override { level = value; }
  void SetBlockSize(int32_t size) override { blockSize = size; }
  void SetOpenMode(bool isReadOnly, bool isExclusive) override {
    readOnly = isReadOnly;
    exclusive = isExclusive;
  }
  const std::string& ColumnListText() const override { return columnList_; }
  void SetColumnListText(const std::string& text) override { columnList_ = text; }
  const std::string& DictionaryName() const override { return dictionary_; }
  void SetDictionaryName(const std::string& name) override { dictionary_ = name; }
  void SetColumns(const std::vector<int16_t>& columns) override { columns_ = columns; }
  const std::vector<int16_t>& Columns() const override { return columns_; }
  bool IsIndexedColumn(int column) const override {
    for (int16_t c : columns_)
      if (c == column) return true;
    return false;
  }
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  // Takes ownership: the accessor held before is destroyed, and the caller must not delete the one
  // it passes in.
  void SetDictionary(TVlnAccessor* accessor) override { dictionaryAccessor_.reset(accessor); }

  void CreateFile() override {
    // Columns 3 and 5 give six bytes: the count 2 at offset 0, then 3 at offset 2 and 5 at offset
    // 4.
    std::vector<uint8_t> bytes(2 + 2 * columns_.size());
    ThvMemory::WriteWord(bytes.data(), 0, static_cast<uint16_t>(columns_.size()));
    for (size_t i = 0; i < columns_.size(); ++i) {
      ThvMemory::WriteWord(bytes.data(), 2 + 2 * i, static_cast<uint16_t>(columns_[i]));
    }
    ThvFileSystem* fs = storage_->FileSystem();
    const int32_t h = fs->CreateFile(fileName_);
    // Raised before the flag is set, so a failed creation does not make the index report itself
    // open.
    if (h < 0) VlnRaiseEngineError(3, fileName_);
    fs->WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    fs->CloseFile(h);
    open_ = true;
  }
  void OpenFile() override {
    ThvFileSystem* fs = storage_->FileSystem();
    const int32_t h = fs->OpenFile(fileName_, 0);
    if (h < 0) VlnRaiseEngineError(1, fileName_);
    // Zeroed first, so if the read stores nothing the count is 0 and the index opens with no
    // columns.
    uint8_t count[2] = {};
    fs->ReadAt(h, count, 0, 2);
    std::vector<uint8_t> bytes(2 * ThvMemory::ReadWord(count, 0));
    fs->ReadAt(h, bytes.data(), 2, static_cast<int32_t>(bytes.size()));
    fs->CloseFile(h);
    // Without this, the columns from the file would be appended to those set earlier through
    // SetColumns.
    columns_.clear();
    for (size_t i = 0; i < bytes.size() / 2; ++i) columns_.push_back(static_cast<int16_t>(ThvMemory::ReadWord(bytes.data(), 2 * i)));
    open_ = true;
  }
  bool IsOpen() const override { return open_; }
  // Just the flag changes; columns and word counts stay readable for a test after closing.
  void Close() override { open_ = false; }
  void Commit() override { ++commits; }
  void DiscardChanges() override {}
  void ReopenFile() override {}
  void ReleaseCache() override {}

  void ClearTree() override { words.clear(); }
  void ClearDictionary() override {}
  void ClearKeywordBuffer() override {}
  int32_t KeywordCount() const override { return 0; }
  void SetHighestRecord(int32_t recordNo) override { highest = recordNo; }
  void MarkFrequentKeywords(int32_t recordNo) override { markedAt = recordNo; }
  // Every entry of an indexed column counts once per record.
  void AddRecordWords(const TVlnBlobDataList& texts, int32_t recordNo) override {
    // A kind above 0 is taken as a column number. With column 2 indexed, entries of kinds 2, 2 and
    // 3 raise the record's count by 2.
    for (const TVlnBlobData& t : texts)
      if (t.kind > 0 && IsIndexedColumn(t.kind)) ++words[recordNo];
  }
  void RemoveRecordWords(const TVlnBlobDataList& texts, int32_t recordNo) override {
    // Mirrors the adding above. A count that falls to 0 stays in the map, and removing from a
    // record that was never added leaves -1, so a test can see an unmatched removal.
    for (const TVlnBlobData& t : texts)
      if (t.kind > 0 && IsIndexedColumn(t.kind)) --words[recordNo];
  }
  bool FlushKeywords() override {
    ++flushes;
    return true;
  }
  // Finds every record that has words.
  void Search(const std::u16string&, TVlnFulltextResult& result) override {
    // The search text is ignored. With counts 1 for record 4 and 0 for record 7, just record 4 is
    // included.
    for (const auto& [record, count] : words)
      if (count > 0) result.Include(record);
  }

  // What the table set up.
  int16_t level = 0;
  int32_t blockSize = 0;
  bool readOnly = false;
  bool exclusive = false;
  // What the table handed in.
  std::map<int32_t, int> words;
  // The last value handed to SetHighestRecord, not a maximum worked out here.
  int32_t highest = 0;
  int32_t markedAt = 0;
  int commits = 0;
  int flushes = 0;

 private:
  std::string name_;
  // Owned by the index; its file system is the one the column file is created in and read from.
  std::unique_ptr<TVlnClientStorage> storage_;
  std::string fileName_;
  std::string columnList_;
  std::string dictionary_;
  std::vector<int16_t> columns_;
  bool open_ = false;
  std::unique_ptr<TVlnAccessor> dictionaryAccessor_;
};

inline void RegisterFakeFulltextIndexes() {
  VlnRegisterFulltextIndexFactory([](const std::string& name, std::unique_ptr<TVlnClientStorage> storage) {
    return std::make_unique<FakeFulltextIndex>(name, std::move(storage));
  });
}

inline void UnregisterFulltextIndexes() { VlnRegisterFulltextIndexFactory(nullptr); }
