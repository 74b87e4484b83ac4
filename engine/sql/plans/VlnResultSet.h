// The result set (TVlnResultSet): the relation a query's rows are read
// through.  A row is a tuple of record numbers, one per accessor of the
// result's database context (VlnResultRows.h); a column's value is taken
// from its source table's record or computed by an SQL calculation when the
// row is read.  Accessors, cursors and the language read it like a table:
// rows are numbered 1..n in the result's order.
//
// Implemented in:
//   VlnResultSet.cpp         set-up, open and close, and the relation
//                            operations that are plain answers or forward
//                            to the base relation;
//   VlnResultSetFill.cpp     the sort order and Fill (plan walk, row limit,
//                            the budgeted external sort);
//   VlnResultSetColumns.cpp  building a row, column names and sources, and
//                            the memo and blob reads of source columns;
//   VlnResultSetWrite.cpp    changes passed through to the base relation and
//                            the base table's renumbering.
//
// Invariants:
// - The base relation is the relation of the context's first accessor; the
//   first record number of every tuple is a record of it.  Changes made
//   through the result set are written there, and rows follow the base
//   table's deletions (also another process's) through the record-change
//   callback of the context's accessors.
// - Column offsets run consecutively from 0; the record size is the offset
//   plus the size of the last column.
// - After Fill the open flags are the base relation's when the context holds
//   one accessor, else 8 (read only): a result over several tables refuses
//   writes.
// - When a row goes with its base record (deleted through the result, or
//   in the base table by this or another process), every later row moves
//   up by one; readers hear it as row n gone and each later row
//   renumbered, so an accessor or bookmark on a later row stays on its
//   row.  A refill tells them that every row changed.
// - The result set owns its origins, context, plan and rows; it does not
//   own its session.  Operations it cannot offer raise EVlnEngine 117.
//
// Building one (what a query does): create it, give it the context (one
// accessor per table, in the plan's node order), the plan over that
// context and the columns with their origins (VlnResultColumnOf for
// source columns), open it, place it in a session slot (AddRelation),
// then set the sort order and the row limit and Fill.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/sql/plans/VlnResultRows.h"
#include "platform/hvLargeBlock.h"

class TVlnAccessor;
class TVlnContextCalculation;
class TVlnDbContext;
class TVlnLocalSession;
class TVlnQueryExecutionPlan;
class TVlnRowImageFile;
class TVlnTable;

// Origin kinds of result columns.
constexpr uint8_t kOriginBaseColumn = 0;
constexpr uint8_t kOriginCalculated = 1;

// Where a result column's value comes from, one per column in column order.
// A base column's source slot and column are those of its column
// definition (SourceTable, SourceColumn).
class TVlnColumnOrigin : public TObject {
 public:
  TVlnColumnOrigin() = default;
  explicit TVlnColumnOrigin(std::unique_ptr<TVlnContextCalculation> calculation);
  ~TVlnColumnOrigin() override;

  uint8_t Kind = kOriginBaseColumn;
  std::unique_ptr<TVlnContextCalculation> Calculation;
};

// What the last Fill's sort held and whether it spilled.
struct TVlnResultSortStats {
  int64_t Keys = 0;
  size_t PeakBytes = 0;
  size_t Budget = 0;
  int Runs = 0;
};

// A result column that shows a source table's column: a copy of its
// definition (without its calculation: the value is the stored one) named
// as given, or as the source column when the name is empty, with the
// source slot and column set.  nullptr for a column outside the layout.
std::unique_ptr<TVlnColumnDef> VlnResultColumnOf(TVlnRelation& source, int slot, int column,
                                                 const std::string& name = std::string());

class TVlnResultSet : public TVlnRelation {
 public:
  // The relation name is derived from the name, which is also the table
  // and file name.
  TVlnResultSet(TVlnLocalSession* session, const std::string& name);
  ~TVlnResultSet() override;

  // --- set-up -------------------------------------------------------------------
  // Replaces columns and origins (one origin per column) and lays the
  // columns out.
  void SetColumns(std::vector<std::unique_ptr<TVlnColumnDef>> columns,
                  std::vector<std::unique_ptr<TVlnColumnOrigin>> origins);
  void SetContext(std::unique_ptr<TVlnDbContext> context);
  TVlnDbContext* GetContext() const { return context_.get(); }
  // Installs the record-change callback on every accessor of the context
  // and records the context's slots for the read lock.
  void SetPlan(std::unique_ptr<TVlnQueryExecutionPlan> plan);
  TVlnQueryExecutionPlan* GetPlan() const { return plan_.get(); }
  // An index definition over the result's columns or over the source
  // tables' columns that the result shows; empty text: plan order.  0 or a
  // negative status (-50 when a source column is not in the result).
  int16_t SetSortOrder(const std::u16string& text);
  const TVlnKeyDescriptor& GetSortKey() const { return sortKey_; }
  // 0 or less: no limit.
  void SetMaxRows(int32_t n) { maxRows_ = n; }
  int32_t GetMaxRows() const { return maxRows_; }
  // Runs the plan afresh into the rows.  0 or a negative status.
  int16_t Fill();
  // Runs the plan afresh and files its rows into groups: rows whose sort
  // keys compare equal form one group (without a sort order all rows do).
  // `row` runs with the context's accessors on each row, given the row's
  // group (numbered from 0 as groups first appear) and whether the row
  // opens it; it answers false to stop the walk.  The rows kept are then
  // one per group, the group's last, in sort order, and `groups` holds
  // their group numbers.  0, 1 when `row` stopped the walk (no rows kept),
  // or a negative status.
  int16_t FillGroups(const std::function<bool(size_t group, bool opens)>& row, std::vector<size_t>& groups);
  // The context's accessor reports that record a was deleted and record b
  // took its number.
  void OnBaseRecordChanged(TVlnAccessor& accessor, int32_t a, int32_t b);

  const TVlnResultRows& Rows() const { return rows_; }
  const TVlnColumnOrigin* Origin(int column) const;
  const TVlnResultSortStats& LastSort() const { return lastSort_; }
  // Whether the rows are read from the images the last sort carried.
  bool HoldsRowImages() const { return imageLength_ > 0; }

  // --- relation operations, in slot order ---------------------------------------------
  void ClearColumns() override;                                                   // 0
  bool IsOpen() override { return opened_; }                                      // 3
  bool IsReadOnly() override { return (OpenFlags & 7) == 0; }                     // 4
  bool IsExclusive() override { return (OpenFlags & kOpenExclusive) != 0; }       // 5
  void GetFileName(std::string& fileName) override { fileName = name_; }          // 6
  void GetTableName(std::string& tableName) override { tableName = name_; }       // 7
  int16_t GetLevel() override { return 5; }                                       // 8
  int32_t GetRecordSize() override;                                               // 9
  int32_t GetRecordCount() override { return rows_.Count(); }                     // 10
  int32_t GetCheckCount() override;                                               // 11
  TVlnCheckDef* GetCheck(int32_t n) override;                                     // 12
  int32_t GetForeignKeyCount() override { return 0; }                             // 13
  TVlnForeignKeyDef* GetForeignKey(int32_t) override { return nullptr; }          // 14
  int16_t DoOpen(int32_t mode) override;                                          // 16
  void AnalyzeColumns() override;                                                 // 17
  int16_t DoClose() override;                                                     // 18
  TVlnIndexFile* GetIndex(int) override { return nullptr; }                       // 21
  int16_t OpenIndex(int slot, const std::string& name) override;                  // 23
  void CloseIndex(int slot) override;                                             // 24
  int32_t GetBlobSize(int column, int32_t blockRef) override;                     // 28
  int32_t GetMemoSize(int column, int32_t blockRef) override;                     // 29
  int16_t ReadMemoText(int column, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks,
                       std::string& text) override;                               // 30
  uint16_t GetBlobFormatTag(int column, int32_t blockRef) override;               // 31
  int16_t ReadBlobData(int column, int32_t blockRef, std::vector<uint8_t>& data) override;  // 32
  int16_t ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) override;    // 33
  int16_t CheckIntegrity(TVlnRelation*) override { return 0; }                    // 34
  int16_t ResetName() override { return 0; }                                      // 35
  int16_t AfterCreate() override { return 0; }                                    // 37
  int16_t DeleteAllRecords() override;                                            // 38
  int16_t Flush() override;                                                       // 39
  int16_t DiscardChanges() override;                                              // 40
  int16_t GetStorageDirectory(std::string& directory) override;                   // 41
  int16_t GetColumnSource(int column, std::string& tableName, std::string& columnName) override;  // 42
  int32_t GetCapacity() override { return 100000; }                               // 43
  void GetColumnName(int column, std::string& name) override;                     // 44
  int FindColumnByName(const std::string& name) override;                         // 45
  int16_t GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) override;          // 46
  int32_t FirstRecordNo() override;                                               // 51
  int32_t NextRecordNo(int32_t n) override;                                       // 52
  int32_t PriorRecordNo(int32_t n) override;                                      // 53
  int32_t LastRecordNo() override;                                                // 54
  int16_t AssignAutoIncValue(uint8_t* record) override;                           // 55
  int16_t NoteAutoIncValue(const uint8_t* record) override;                       // 56
  int16_t ReturnAutoIncValue(int32_t value) override;                             // 57
  int16_t ReadRecord(int32_t n, uint8_t* record) override;                        // 58
  // Positions the context's accessors on row n as ReadRecord does, without
  // building the row: for a caller that reads the records through them.
  int16_t PositionOnRow(int32_t n);
  int16_t InitRecord(uint8_t* record) override;                                   // 59
  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList* pending) override;      // 60
  int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, TVlnBlobDataList* pending,
                       int32_t n) override;                                       // 61
  int16_t DeleteRecord(const uint8_t* image, int32_t n) override;                 // 62
  int16_t CalculateRecord(uint8_t* record, uint8_t kinds) override;               // 63
  int32_t GetNextAutoIncValue() override { return 0; }                            // 64
  int16_t WriteMemoText(uint8_t* record, int column, const std::string& text) override;          // 65
  int16_t WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) override;  // 66
  int16_t WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) override;    // 67
  int16_t GetTextById(int32_t autoNumber, std::u16string& text) override;         // 68
  int FindFulltextIndex(const std::string&) override { return 0; }                // 69
  int16_t FulltextSearch(const std::string& indexName, const std::u16string& query, TVlnFulltextResult& result,
                         int mode, int32_t reserved) override;                    // 70
  int GetUserCount() override;                                                    // 71
  int GetReadLockDepth() override;                                                // 72
  int GetWriteLockDepth() override;                                               // 73
  int CheckForeignChanges() override;                                             // 74
  int16_t TryReadLock() override;                                                 // 75
  int16_t TryWriteLock() override;                                                // 76
  int16_t ShareLock() override;                                                   // 77
  int16_t ReadLock() override;                                                    // 78
  int16_t WriteLock() override;                                                   // 79
  void ReleaseReadLock() override;                                                // 80
  int16_t ReleaseWriteLock() override;                                            // 81
  int16_t ReleaseShareLock() override;                                            // 82
  int16_t LockRecord(int32_t n, IRelationListener* listener) override;            // 83
  int16_t RenameRecordLock(int32_t oldNo, int32_t newNo) override;                // 84
  int16_t UnlockRecord(int32_t n) override;                                       // 85
  int16_t Resynchronize(int32_t reserved, int32_t publishedIndexCount, int64_t changeCounter) override;  // 86

 private:
  // The context's first accessor and its relation; EVlnEngine 117 when the
  // result has no context (nothing to pass a change to).
  TVlnAccessor& BaseAccessor() const;
  TVlnRelation& BaseRelation() const;
  // The table of a base column and the column there; nullptr for computed
  // columns and columns outside the layout.
  TVlnRelation* SourceOf(int column, int& sourceColumn) const;
  // Builds the row from the context's accessors as they stand: 0, or the
  // negated error of a failing calculation (its value NULL, the other
  // columns built).
  int16_t BuildRow(uint8_t* record);
  // A fill's view of the columns it builds (with a mask only those it
  // marks, entry c - 1 for column c; the others stay zero): each column's
  // source, its accessor's place in the row's tuple and the source column,
  // looked up once for the fill instead of once per row and column.
  struct TRowColumn {
    int column;
    const TVlnColumnOrigin* calculated;  // a calculated column's origin, else nullptr
    TVlnAccessor* accessor;
    size_t tupleAt;
    const TVlnColumnDef* sourceDef;
    int16_t sourceLevel;
    // Same type and size on both sides: a copy of `size` bytes (and the
    // null flag byte where the result column has one).
    bool copies;
    int32_t sourceOffset, targetOffset, size;
    int32_t sourceFlag, targetFlag;  // offsets of the null flags; -1: none
  };
  std::vector<TRowColumn> RowColumns(const std::vector<bool>* only);
  // BuildRow for a fill: the accessors whose tuple entry is 0 stand on no
  // record, and their columns stay zero.
  int16_t BuildPlacedRow(uint8_t* record, const std::vector<TRowColumn>& columns, const std::vector<int32_t>& tuple);
  // ReadRecord; without a record only the accessors are positioned.
  int16_t ReadRow(int32_t n, uint8_t* record);
  // Positions the context's accessors on the tuple's records; an entry
  // whose accessor could not be placed on its record becomes 0.
  void PositionOn(std::vector<int32_t>& tuple);
  // ReadRow's columns (RowColumns over every column), made once instead of
  // looked up for every row; nullptr when the rows are to be built by
  // BuildRow (the context has accessors the rows do not place).
  const std::vector<TRowColumn>* ReadColumns();
  // Writes the row's base columns and pending memo and blob values into
  // the base accessor's record.  0 or a negative status.
  int16_t WriteIntoBase(const uint8_t* record, TVlnBlobDataList* pending);
  void AttachCallbacks(bool attach);
  // 0 when the open flags carry the right, else -34 (recorded).
  int16_t RefuseWithout(uint16_t right);
  int16_t RecordError(const class EVlnEngine& e);
  void PlacedTuple(std::vector<int32_t>& tuple);
  // Fill's and FillGroups' frame around a walk of the plan: locks,
  // accessor orders, the open flags and the readers' notice.
  int16_t FillWith(const std::function<int16_t()>& collect);
  // The columns the sort key reads (entry c - 1 for column c); true when
  // it may read any of them.
  bool SortKeyColumns(std::vector<bool>& columns);
  // The walks of the plan.
  int16_t CollectGroups(const std::function<bool(size_t, bool)>& row, std::vector<size_t>& groups);
  int16_t CollectRows();
  int16_t CollectSortedRows();
  int16_t CollectTopRows(const std::vector<bool>& keyColumns, bool everyColumn, size_t budget);
  // Row images (VlnResultRowImages.cpp): a sorted fill may keep each row's
  // record, so that reading the rows back is a copy instead of a read of
  // every source record in sorted, that is random, order.  Either in
  // memory in plan order beside the sort, or, when they do not fit there,
  // carried through the sort behind the keys, into memory in row order
  // when the sort stayed there and they fit the share, else into a file
  // in row order.  A join's plain fill keeps them in memory in row order
  // while they fit.
  // They are read while no source table can have changed since the fill.
  // The image length when the rows may be read from images, else 0.
  size_t RowImageLength();
  void KeepRowImageStamps();
  // Copies row n's image into the record; false (and the images dropped
  // once a source changed) when the row is to be built from its records.
  bool CopyRowImage(int32_t n, uint8_t* record);
  void DropRowImages();

  TVlnLocalSession* session_;
  std::string name_;
  int32_t maxRows_ = 0;
  std::vector<std::unique_ptr<TVlnColumnOrigin>> origins_;
  std::unique_ptr<TVlnDbContext> context_;
  std::unique_ptr<TVlnQueryExecutionPlan> plan_;
  TVlnKeyDescriptor sortKey_{};
  bool opened_ = false;
  TVlnResultRows rows_;
  std::vector<int32_t> rowTuple_;  // ReadRow's copy of the row it positions on
  // ReadColumns' columns and what they were made from: this result's
  // columns and, per context accessor, the relation it read and that
  // relation's columns.  Made afresh when any of them is another.
  struct TReadSource {
    TVlnAccessor* accessor;
    const TVlnRelation* relation;
    uint64_t columnsStamp;
  };
  std::vector<TRowColumn> readColumns_;
  std::vector<TReadSource> readSources_;
  uint64_t readColumnsStamp_ = 0;  // 0: not made
  bool rowTupleBusy_ = false;
  TVlnTableSet tableSet_{};
  TVlnSlotList tableList_{-1};
  int32_t readLocks_ = 0;  // read locks taken on the table set and not yet given back
  TVlnResultSortStats lastSort_;
  std::vector<uint8_t> deleteImage_;  // the base record a deletion hands to the table
  // The rows' records in plan order, and row n's plan position (from 1)
  // at n - 1; without positions, the records in row order.  A sorted
  // fill's records are megabytes written once, front to back.
  std::vector<uint8_t, ThvLargePageAllocator<uint8_t>> rowImages_;
  std::vector<uint32_t> imagePositions_;
  // Or the rows' records in row order, in a file.
  std::unique_ptr<TVlnRowImageFile> imageFile_;
  size_t imageLength_ = 0;
  // Per context accessor: its relation, the table below it and the
  // table's change stamp when the images were made.
  struct TImageStamp {
    const TVlnRelation* relation;
    const TVlnTable* table;
    uint64_t stamp;
  };
  std::vector<TImageStamp> imageStamps_;
};
