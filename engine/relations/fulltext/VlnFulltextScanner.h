// The full-text scanner (TFullTextScanner) of the link-table full-text
// indexing: turns column texts into words by its own character rules
// (optionally skipping HTML tags and decoding entities), drops stop words and
// the words of the record's exclusion columns, and collects the rest in a
// balanced word tree with, per word, the records it occurs in.
//
// Word characters: in the wide path VlnIsNameCharW (letters A-Z, digits, "-",
// "@", "_", Ä Ö Ü ä ö ü ß), in the 8-bit path VlnIsFtLetter; in both the
// extra word characters.  A word is at most 255 characters (8-bit).
//
// A string column whose text begins with "#" names a text file whose lines
// are scanned, but only a file inside the database folder: a relative name
// without ".." that does not lead out of the folder through a link.  Any
// other "#" text is scanned as ordinary text.
//
// Invariants: the word tree is an AVL tree ordered by VlnCompareShortStr on
// the 8-bit form of the words; a word's record list holds each record once
// (newest last) and is emptied for good once the word reached the maximum
// records per word; the memory counter is 16 bytes per listed record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/relations/fulltext/VlnFieldList.h"
#include "engine/relations/fulltext/VlnStopWords.h"

class TVlnRelation;

// The relation in a session slot and its current record (nullptr when
// there is none).
using TScanTableLookup = std::function<const uint8_t*(int slot, TVlnRelation*& relation)>;
// Scans one column of a record of a table: 0 or the read's negative error.
using TScanColumnAt = std::function<int16_t(TVlnRelation& relation, const uint8_t* record, int column)>;
// Follows a member path entry from the text record and scans the column
// it reaches with scan: 0 (also when a link leads to no record), or the
// negative engine error.
using TScanMemberPath =
    std::function<int32_t(const TFieldListEntry& entry, const uint8_t* textRecord, const TScanColumnAt& scan)>;

// Option flags.
constexpr uint16_t kScanNoNewWords = 2;
constexpr uint16_t kScanHtml = 8;

struct TWordRecord {
  int32_t recordNo = 0;
  int32_t recordId = 0;
  int16_t weight = 0;
};

struct TWordEntry {
  std::u16string word;
  std::string ansi;  // the tree's order
  int32_t wordId = 0;
  int32_t recordCount = 0;
  std::vector<TWordRecord> records;  // newest last
  std::unique_ptr<TWordEntry> left;
  std::unique_ptr<TWordEntry> right;
  int8_t balance = 0;
};

class TWordTree {
 public:
  TWordEntry* Root() const { return root_.get(); }
  std::unique_ptr<TWordEntry>& RootLink() { return root_; }
  TWordEntry* Find(std::string_view ansi) const;
  int32_t Count() const { return count_; }
  void NoteAdded() { ++count_; }
  void Clear() {
    root_.reset();
    count_ = 0;
  }
  // In word order.
  void ForEach(const std::function<void(TWordEntry&)>& visit) const;

 private:
  std::unique_ptr<TWordEntry> root_;
  int32_t count_ = 0;
};

class TFullTextScanner {
 public:
  explicit TFullTextScanner(const TVlnStopWords* stopWords = nullptr) : stopWords_(stopWords) {}

  void SetFlags(uint16_t flags) { flags_ = flags; }
  void SetExtraWordChars(const std::string& chars) { extraChars_ = chars.substr(0, 255); }
  void SetMaxRecordsPerWord(int32_t maximum) { maxRecords_ = maximum; }
  void SetWeight(int16_t weight) { weight_ = weight; }
  void SetNextWordId(int32_t id) { nextWordId_ = id; }
  void SetHasCountColumn(bool has) { hasCountColumn_ = has; }
  // Where "#" file names are looked up; empty: no file is followed.
  void SetDatabaseFolder(const std::string& folder) { folder_ = folder; }
  // The 8-bit path hands every word that is no stop word here.
  void SetWordSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  // Member path entries of a field list are followed here; without it they
  // cannot be scanned.
  void SetMemberPaths(TScanMemberPath follow) { memberPaths_ = std::move(follow); }

  int32_t NextWordId() const { return nextWordId_; }
  bool Changed() const { return changed_; }
  int64_t MemoryUsed() const { return memory_; }
  TWordTree& Exclusions() { return exclusions_; }

  // The wide path over one text; endsWord: the text's end ends a word.
  void ScanText(TWordTree& tree, std::u16string_view text, int32_t recordId, int32_t recordNo, bool endsWord = true);
  // The 8-bit path over one text; words go to the word sink.
  void ScanText8(std::string_view text, bool endsWord = true);
  // Scans the columns of a compiled field list (VlnFieldList.h): the text
  // table's own columns from the record given, columns of other slots from
  // the current record tableOfSlot answers, member paths through the
  // follower SetMemberPaths installed.  The record id is read when the text
  // table has a record-id column.  0, or -1 when the record's scan failed:
  // ScanFailure() then holds the negative engine error of a column or path
  // that could not be read, or 0 for a malformed list (a separator other
  // than ",", an entry cut short or of another kind), a slot without a
  // current record, or a member path without a follower.
  int16_t ScanRecord(TVlnRelation& textTable, int textSlot, int32_t recordNo, const uint8_t* record,
                     TWordTree& tree, const std::string& fieldList,
                     const TScanTableLookup& tableOfSlot = nullptr);
  int32_t ScanFailure() const { return scanFailure_; }
  // One column of a record: the wide path (whole-table indexing).  0, or
  // the negative error of a memo that cannot be read (its words would be
  // missing from the index without anyone knowing).
  int16_t ScanColumn(TVlnRelation& relation, const uint8_t* record, int column, TWordTree& tree, int32_t recordId,
                     int32_t recordNo);
  // One column of a record: the 8-bit path (single-record indexing); 0 or
  // the negative error of a memo that cannot be read.
  int16_t ScanColumn8(TVlnRelation& relation, const uint8_t* record, int column);
  // Adds an occurrence (fromText) or a word loaded from the word table.
  void AddWord(TWordTree& tree, const std::u16string& word, bool fromText, int32_t recordId, int32_t recordNo,
               int32_t loadedId = 0, int32_t loadedCount = 0);
  // The path of a "#" file inside the database folder; empty when the name
  // may not be followed.
  std::string ReferencedFile(const std::string& name) const;
  // Frees the record lists (after they were written); the words stay.
  void FreeRecordLists(TWordTree& tree);

 private:
  template <typename Char, typename IsBuiltIn>
  void Step(Char c, IsBuiltIn builtIn, const std::function<void()>& emit);
  void EmitWide(TWordTree& tree, int32_t recordId, int32_t recordNo);
  void Emit8();
  bool IsExtra(char16_t c) const;
  // Lines of a referenced file; false when the text is no followable name.
  bool ScanReferencedFile(const std::string& text, const std::function<void(const std::string&, bool)>& scanLine);
  bool Insert(std::unique_ptr<TWordEntry>& link, TWordTree& tree, const std::u16string& word, const std::string& ansi,
              bool fromText, int32_t recordId, int32_t recordNo, int32_t loadedId, int32_t loadedCount);
  void AddRecord(TWordEntry& entry, int32_t recordId, int32_t recordNo);

  const TVlnStopWords* stopWords_;
  uint16_t flags_ = 0;
  std::string extraChars_;
  uint8_t state_ = 1;
  std::string word_;
  std::string entity_;
  int16_t weight_ = 0;
  int32_t maxRecords_ = 0;
  int64_t memory_ = 0;
  int32_t nextWordId_ = 1;
  bool changed_ = false;
  bool hasCountColumn_ = false;
  TWordTree exclusions_;
  bool scanningExclusions_ = false;
  std::string folder_;
  std::function<void(const std::string&)> sink_;
  TScanMemberPath memberPaths_;
  int32_t scanFailure_ = 0;
};
