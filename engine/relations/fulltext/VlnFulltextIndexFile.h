// The full-text index of a table (TVlnFulltextIndexFile, the implementation
// of TVlnFulltextIndex): every distinct word once in a dictionary table (an
// ordinary table whose column 1 holds the keyword and which has an index on
// it; a keyword's id is its record's record id), and one B-tree entry per
// (keyword, record) pair with the number of occurrences.
//
// File "<table>!<index>.ift": a B-tree (node size 4096, key length 10, the
// table's level).  Key, little-endian:
//   0 i32 record number   4 i32 keyword id   8 i16 occurrences (always > 0)
// ordered by keyword id, then record number (signed); the count takes no
// part, so each pair is one key.  Header in the tree's user area:
//   0 u16 n   2 n x u16 indexed column numbers   2+2n u16 m
//   4+2n m bytes dictionary table name (8-bit)   4+2n+m u16 flags (bit 0:
//   add unknown keywords to the dictionary)
//
// Record operations count word changes into the keyword buffer; FlushKeywords
// writes them under the dictionary table's write lock and keeps them when
// that lock is refused.  A buffer that outgrows kBufferedPairLimit pairs (an
// index build) is written out as a sorted run (TKeywordRuns) and emptied;
// the flush merges the runs, so the tree gets its pairs in key order, and
// pairs that lie behind every stored key go in by bulk insertion
// (TBulkInsert), which leaves the nodes full.  Keyword ids noted in the
// buffer's nodes hold for the buffer's life: the dictionary keeps its
// keywords.  Counts are clamped to 1..32767.  The dictionary
// keeps keywords that no record holds any more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/fulltext/VlnFulltextIndex.h"
#include "engine/relations/fulltext/VlnFulltextSearch.h"
#include "engine/relations/fulltext/VlnKeywordBuffer.h"
#include "engine/relations/fulltext/VlnKeywordRuns.h"
#include "engine/storage/VlnBTree.h"

class TVlnRelation;
class TVlnIndexFile;

constexpr int32_t kFulltextNodeSize = 4096;
constexpr uint16_t kFulltextKeyLength = 10;
constexpr uint16_t kFulltextAddUnknownKeywords = 1;
constexpr size_t kBufferedPairLimit = 1 << 17;
// A rebuild commits the tree after so many pairs, so that the cache can let
// the written nodes go.
constexpr int64_t kRebuildCommitPairs = 1 << 16;

class TVlnFulltextIndexFile : public TVlnFulltextIndex, private TVlnFulltextKeywords {
 public:
  TVlnFulltextIndexFile(const std::string& name, std::unique_ptr<TVlnClientStorage> storage);
  ~TVlnFulltextIndexFile() override;

  const std::string& Name() const override { return name_; }
  const std::string& FileName() const override { return fileName_; }
  void SetFileName(const std::string& fileName) override { fileName_ = fileName; }
  void SetLevel(int16_t level) override { tree_->SetLevel(level); }
  void SetBlockSize(int32_t) override {}
  void SetOpenMode(bool readOnly, bool exclusive) override {
    readOnly_ = readOnly;
    exclusive_ = exclusive;
  }
  const std::string& ColumnListText() const override { return columnList_; }
  void SetColumnListText(const std::string& text) override { columnList_ = text; }
  const std::string& DictionaryName() const override { return dictionaryName_; }
  void SetDictionaryName(const std::string& name) override { dictionaryName_ = name; }
  void SetColumns(const std::vector<int16_t>& columns) override { columns_ = columns; }
  const std::vector<int16_t>& Columns() const override { return columns_; }
  bool IsIndexedColumn(int column) const override;
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  void SetDictionary(TVlnAccessor* accessor) override;

  void CreateFile() override;
  void OpenFile() override;
  bool IsOpen() const override { return open_; }
  void Close() override;
  void Commit() override;
  void DiscardChanges() override;
  void ReopenFile() override { tree_->ReopenFile(); }
  void ReleaseCache() override { tree_->ReleaseTiles(); }
  TVlnClientStorage* Storage() override { return &tree_->Storage(); }

  // Only a rebuild clears the tree: until its commit, what it writes has
  // nothing to fall back to, so its changes may be written as they go.
  void ClearTree() override {
    tree_->Clear();
    rebuilding_ = true;
  }
  void ClearDictionary() override;
  void ClearKeywordBuffer() override {
    buffer_.Clear();
    runs_.Clear();
    spillAt_ = pairLimit_;
  }
  // The pairs the buffer holds before it writes a run (kBufferedPairLimit).
  void SetBufferedPairLimit(size_t limit) { pairLimit_ = spillAt_ = std::max<size_t>(limit, 1); }
  int32_t KeywordCount() const override { return buffer_.KeywordCount(); }
  void SetHighestRecord(int32_t recordNo) override { highest_ = recordNo; }
  // Keyword counters are never raised, so no record list is dropped.
  void MarkFrequentKeywords(int32_t) override {}
  void AddRecordWords(const TVlnBlobDataList& texts, int32_t recordNo) override { CountWords(texts, recordNo, 1); }
  void RemoveRecordWords(const TVlnBlobDataList& texts, int32_t recordNo) override { CountWords(texts, recordNo, -1); }
  bool FlushKeywords() override;
  int16_t LockDictionary() override;
  void ReleaseDictionary() override;
  void Search(const std::u16string& text, TVlnFulltextResult& result) override;

  void WriteHeader();
  void ReadHeader();
  bool AddsUnknownKeywords() const { return addUnknown_; }
  void SetAddsUnknownKeywords(bool add) { addUnknown_ = add; }
  bool IsWide() const { return wide_; }
  TVlnBTree& Tree() { return *tree_; }
  const TKeywordBuffer& Buffer() const { return buffer_; }

 private:
  // TVlnFulltextKeywords
  std::vector<int32_t> MatchingKeywords(const std::u16string& word) override;
  void ForEachRecord(int32_t keywordId, const std::function<void(int32_t)>& visit) override;
  bool ForEachRecordWhile(int32_t keywordId, const std::function<bool(int32_t)>& visit) override;
  bool ForEachRecordFrom(int32_t keywordId, int32_t first, const std::function<bool(int32_t)>& visit) override;
  bool HasRecord(int32_t keywordId, int32_t record) override;

  void CountWords(const TVlnBlobDataList& texts, int32_t recordNo, int16_t change);
  TVlnRelation& Dictionary();
  TVlnIndexFile& KeywordIndex();
  // A record buffer of the dictionary whose column 1 holds the word (cut to
  // the column), and the keyword index's key for it.
  void KeywordKey(const std::u16string& word, std::vector<uint8_t>& record, std::vector<uint8_t>& key);
  std::u16string KeywordOf(const uint8_t* record);
  // The record id of the dictionary record with exactly this keyword (case
  // ignored, sharp s kept apart); 0 when there is none.
  int32_t FindKeyword(const std::u16string& word);
  int32_t AddKeyword(const std::u16string& word);
  // The keyword ids of the buffered words, under the dictionary's lock.
  void ResolveKeywords();
  // The buffered changes of words with an id, by keyword id then record.
  void ForEachSortedPair(const std::function<void(const TKeywordPair&)>& visit) const;
  // The buffer as one more run; false when it could not be written.
  bool WriteRun();
  // Writes the buffer as a sorted run once it holds spillAt_ pairs.
  void SpillKeywords();
  // The runs merged with these pairs into the tree.
  void WritePairs(const std::vector<TKeywordPair>& pairs);
  void ApplyChange(const TKeywordPair& pair);
  [[noreturn]] void TreeFailed(int errorNumber);

  std::string name_;
  std::string fileName_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  std::string columnList_;
  std::string dictionaryName_;
  bool open_ = false;
  std::unique_ptr<TVlnAccessor> dictionary_;
  int keywordIndex_ = -1;
  std::unique_ptr<TVlnBTree> tree_;
  TKeywordBuffer buffer_;
  TKeywordRuns runs_;
  size_t pairLimit_ = kBufferedPairLimit;
  size_t spillAt_ = kBufferedPairLimit;
  bool rebuilding_ = false;
  bool addUnknown_ = true;
  bool wide_ = false;
  std::vector<int16_t> columns_;
  int32_t highest_ = 0;
};

// Makes the table's full-text indexes TVlnFulltextIndexFile objects; called
// once at start-up.
void VlnRegisterFulltextIndexes();
