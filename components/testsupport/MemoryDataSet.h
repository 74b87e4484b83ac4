// An in-memory descendant of the data-set base for the tests: a table of
// TVlnVariant rows in record-id order with a cursor over it, answering every
// virtual operation of the base the way the engine data set answers it
// through the flat interface (appending on post, ids as 4-byte bookmarks,
// OnFilterRecord applied while fetching).  It records the name of every
// Internal* call and every event in Trace when tracing is on, and counts
// the record buffers it has handed out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/base/DataSet.h"

class TMemoryDataSet : public TDataSet {
 public:
  struct Column {
    std::string name;
    TFieldType type;
    int32_t size = 0;
  };

  explicit TMemoryDataSet(std::vector<Column> columns, TComponent* owner = nullptr);
  ~TMemoryDataSet() override;

  // Adds a row straight to the table (not through the data set); the
  // record id is returned.
  int32_t AddRow(std::vector<TVlnVariant> values);
  // Reserves room for n rows.
  void Reserve(size_t rows);
  int32_t RowCount() const { return static_cast<int32_t>(ids_.size()); }
  const TVlnVariant& RowValue(int32_t row, int32_t column) const {
    return values_[static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(column)];
  }
  int32_t RowId(int32_t row) const { return ids_[static_cast<size_t>(row)]; }

  bool ReadOnly = false;
  // Events and Internal* calls in order, while Tracing is set.
  bool Tracing = false;
  std::vector<std::string> Trace;
  // Record buffers handed out and not yet given back, and the most there
  // ever were at once.
  int32_t LiveBuffers() const { return liveBuffers_; }
  int32_t PeakBuffers() const { return peakBuffers_; }
  void ResetPeak() { peakBuffers_ = liveBuffers_; }
  // Enters key entry as the engine's table component does for SetKey.
  void BeginKeyEntry() {
    CheckBrowseModeOnly();
    SetState(dsSetKey);
  }
  // Sets every Before*/After*/OnNewRecord event to record its name.
  void TraceEvents();

  bool GetFieldData(TField& field, TVlnVariant& value) override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool Locate(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
              TLocateOptions options) override;
  std::vector<TVlnVariant> Lookup(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                                  const std::string& resultFields) override;
  TRecordBuffer GetActiveRecordBuffer() override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TBookmark GetBookmarkData(TRecordBuffer buffer) override;
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int32_t GetRecordSize() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  bool IsCursorOpen() override { return open_; }
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  bool GetCanModify() override { return !ReadOnly; }
  void SetFieldData(TField& field, const TVlnVariant& value) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  bool FindRecord(bool restart, bool goForward) override;

 private:
  struct Buffer;
  static Buffer& Of(TRecordBuffer buffer) { return *reinterpret_cast<Buffer*>(buffer); }
  void Note(const char* what) {
    if (Tracing) Trace.emplace_back(what);
  }
  // The row of a record id; -1 when it is gone.
  int32_t RowOf(int32_t id) const;
  TGetResult Fetch(TRecordBuffer buffer, TGetMode mode);
  void FillBuffer(TRecordBuffer buffer);
  bool Accepted(TRecordBuffer buffer);
  void WriteRow(int32_t row, const Buffer& buffer);
  bool RowMatches(int32_t row, const std::vector<std::string>& fields, const std::vector<TVlnVariant>& values,
                  TLocateOptions options) const;
  int32_t FindRow(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                  TLocateOptions options) const;

  std::vector<Column> columns_;
  std::vector<TVlnVariant> values_;
  std::vector<int32_t> ids_;
  int32_t nextId_ = 1;
  // -1 before the first row, RowCount() after the last.
  int32_t position_ = -1;
  bool open_ = false;
  bool filtering_ = false;
  TRecordBuffer filterBuffer_ = nullptr;
  int32_t liveBuffers_ = 0;
  int32_t peakBuffers_ = 0;
};
