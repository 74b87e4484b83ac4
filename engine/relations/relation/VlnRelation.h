// The engine's abstract relation (TVlnRelation): anything with columns and
// numbered records that can be read, positioned, locked and, where it
// allows, changed.  The physical table, the SQL result set and the virtual
// relation implement it; the accessor, the cursor, the language, SQL and the
// flat engine interface use relations only through it.  Also here: the
// listener interface through which a relation tells its dependants about
// changes (IRelationListener) and the result of a full-text search
// (TVlnFulltextResult).
//
// The relation owns its column list and its record buffer (allocated by the
// implementation when it opens, freed by CloseAndRelease); it does not own
// its listeners, which must remove themselves before the relation goes.
// Statuses are 16-bit: 0 or positive for success, -n for engine error n,
// which the failing operation records in the services first.  The relation
// has no lock of its own: its locking operations belong to the
// implementations, and notifications run on the thread that changed it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnKeyComparePlan.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnDate.h"
#include "foundation/hvMemory.h"
#include "foundation/VlnBitArray.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvObject.h"

class TVlnServices;
struct TVlnVariant;
class TVlnEncryption;
class ThvFileSystem;
class TVlnIndexFile;
class TVlnRelation;

// Relation open flags.
constexpr uint16_t kOpenInsert = 0x0001;
constexpr uint16_t kOpenModify = 0x0002;
constexpr uint16_t kOpenDelete = 0x0004;
constexpr uint16_t kOpenIndexes = 0x0008;
constexpr uint16_t kOpenExclusive = 0x0100;
constexpr uint16_t kOpenHardFlush = 0x0200;
constexpr uint16_t kOpenNoLockFile = 0x0400;

// Calculation kinds of columns (TVlnColumnDef.CalculationKind).
constexpr uint8_t kCalcKindDefault = 1;
constexpr uint8_t kCalcKind2 = 2;
constexpr uint8_t kCalcKind4 = 4;

// What a relation tells the objects that depend on it.  Not reference
// counted: a listener removes itself before it goes.
class IRelationListener {
 public:
  virtual ~IRelationListener() = default;
  virtual std::string GetName() = 0;
  // The record that stood at b now stands at a, the number freed by a
  // deleted record; a == b: record a is gone and nothing moved.
  virtual void RecordRenumbered(int32_t a, int32_t b) = 0;
  virtual void RecordModified(int32_t recordNo) = 0;
  virtual void RecordsChanged() = 0;
  virtual void AllRecordsDeleted() = 0;
  virtual void AllowIndexDrop(int slot, bool& allow) = 0;
  virtual void IndexChanged(int slot) = 0;
  // Asked before the physical table takes a record lock.
  virtual bool HoldsRecordLock(int32_t recordNo) = 0;
};

// The records a full-text search found: bit n - 1 stands for record n.
class TVlnFulltextResult : public TObject {
 public:
  TVlnFulltextResult(const std::string& name, const std::u16string& text, int32_t recordCapacity);

  // Record numbers outside 1..capacity are ignored.
  void Include(int32_t n);
  void Exclude(int32_t n);
  bool Contains(int32_t n) const;
  void Clear() { Records->ClearAll(); }
  void IncludeAll() { Records->SetAll(); }
  int32_t GetRecordCapacity() const { return capacity_; }
  int32_t GetRank(int32_t) const { return 0; }
  void IntersectWith(const TVlnFulltextResult& other) { VlnBitArrayAnd(*Records, *other.Records); }
  void UnionWith(const TVlnFulltextResult& other) { VlnBitArrayOr(*Records, *other.Records); }
  void AssignBits(const TVlnBitArray& bits) { VlnBitArrayCopy(*Records, bits); }
  void IntersectWithBits(const TVlnBitArray& bits) { VlnBitArrayAnd(*Records, bits); }
  // Over records 1..capacity: 1 clears the list and adds every contained
  // record; 2 toggles the contained ones; 3 removes them; 6 removes every
  // record that is not contained; other modes change nothing.
  void ToBookmarkList(TVlnBookmarkList& list, int mode) const;

  std::string Name;
  std::u16string Text;
  std::unique_ptr<TVlnBitArray> Records;

 private:
  int32_t capacity_;
};

// Hooks of the session (referential integrity), installed when it registers
// the relation.  Results are statuses.
using TVlnRuleCheckHook = std::function<int16_t(TVlnRelation* child, TVlnForeignKeyDef* rule, const uint8_t* record)>;
using TVlnNotifyHook = std::function<int16_t(TVlnRelation* relation)>;
using TVlnUpdateIntegrityHook =
    std::function<int16_t(TVlnRelation* parent, const uint8_t* newRecord, bool before, const uint8_t* oldRecord)>;
using TVlnDeleteIntegrityHook =
    std::function<int16_t(TVlnRelation* parent, int32_t unused, bool before, const uint8_t* record)>;

// The name without directory, and without its extension when that is
// ".dat" (any case).
std::string VlnRelationNameOf(const std::string& fileName);

// The length mode of a definition text that compiles back to the same key.
constexpr int kVlnLengthsAsDefined = 3;

class TVlnRelation : public TObject {
 public:
  // No columns, no listeners, LastIndexSlot -1.
  explicit TVlnRelation(TVlnServices* services);
  ~TVlnRelation() override;
  TVlnRelation(const TVlnRelation&) = delete;
  TVlnRelation& operator=(const TVlnRelation&) = delete;

  // --- the virtual operations, in slot order --------------------------------------
  virtual void ClearColumns();                                                    // 0
  virtual void GetDirectory(int nameKind, std::string& directory);                // 1
  virtual TVlnEncryption* GetEncryption();                                        // 2
  virtual bool IsOpen() = 0;                                                      // 3
  virtual bool IsReadOnly() = 0;                                                  // 4
  virtual bool IsExclusive() = 0;                                                 // 5
  // With extension, without directory.
  virtual void GetFileName(std::string& fileName) = 0;                            // 6
  virtual void GetTableName(std::string& tableName) = 0;                          // 7
  virtual int16_t GetLevel() = 0;                                                 // 8
  virtual int32_t GetRecordSize() = 0;                                            // 9
  virtual int32_t GetRecordCount() = 0;                                           // 10
  virtual int32_t GetCheckCount() = 0;                                            // 11
  virtual TVlnCheckDef* GetCheck(int32_t n) = 0;                                  // 12
  virtual int32_t GetForeignKeyCount() = 0;                                       // 13
  virtual TVlnForeignKeyDef* GetForeignKey(int32_t n) = 0;                        // 14
  virtual void NotifyIndexChanged(int slot);                                      // 15
  virtual int16_t DoOpen(int32_t mode) = 0;                                       // 16
  virtual void AnalyzeColumns();                                                  // 17
  virtual int16_t DoClose();                                                      // 18
  // Inline, so that a final relation's own loops over its slots cost no call.
  virtual int GetFirstIndexNo() { return 0; }                                     // 19
  virtual int GetLastIndexNo() { return LastIndexSlot; }                          // 20
  virtual TVlnIndexFile* GetIndex(int slot) = 0;                                  // 21
  virtual int AddIndex(const std::string& name);                              // 22
  // Creates the index object of the slot.
  virtual int16_t OpenIndex(int slot, const std::string& name) = 0;               // 23
  // Frees the slot's index object.
  virtual void CloseIndex(int slot) = 0;                                          // 24
  virtual void GetIndexFilePath(const std::string& name, std::string& path);  // 25
  virtual void PublishIndexList();                                                // 26
  virtual ThvFileSystem* GetFileSystem(int nameKind);                             // 27
  virtual int32_t GetBlobSize(int column, int32_t blockRef) = 0;                  // 28
  virtual int32_t GetMemoSize(int column, int32_t blockRef) = 0;                  // 29
  virtual int16_t ReadMemoText(int column, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks,
                               std::string& text) = 0;                            // 30
  // The first two data bytes.
  virtual uint16_t GetBlobFormatTag(int column, int32_t blockRef) = 0;            // 31
  virtual int16_t ReadBlobData(int column, int32_t blockRef, std::vector<uint8_t>& data) = 0;  // 32
  virtual int16_t ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) = 0;    // 33
  virtual int16_t CheckIntegrity(TVlnRelation* result) = 0;                       // 34
  // Name from the file name; 0.
  virtual int16_t ResetName();                                                    // 35
  virtual int16_t CloseAndRelease();                                              // 36
  virtual int16_t AfterCreate();                                                  // 37
  virtual int16_t DeleteAllRecords() = 0;                                         // 38
  virtual int16_t Flush() = 0;                                                    // 39
  virtual int16_t DiscardChanges() = 0;                                           // 40
  virtual int16_t GetStorageDirectory(std::string& directory) = 0;                // 41
  virtual int16_t GetColumnSource(int column, std::string& tableName, std::string& columnName) = 0;  // 42
  // The maximum record count.
  virtual int32_t GetCapacity() = 0;                                              // 43
  virtual void GetColumnName(int column, std::string& name);                      // 44
  virtual int FindColumnByName(const std::string& name) = 0;                      // 45
  virtual int16_t GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) = 0;       // 46
  virtual int16_t IndexFirst(int slot, uint8_t* key);                         // 47
  virtual int16_t IndexNext(int slot, uint8_t* key);                          // 48
  virtual int16_t IndexLast(int slot, uint8_t* key);                          // 49
  virtual int16_t IndexPrior(int slot, uint8_t* key);                         // 50
  // Record numbers, or -19 when there is none.
  virtual int32_t FirstRecordNo() = 0;                                            // 51
  virtual int32_t NextRecordNo(int32_t n) = 0;                                    // 52
  virtual int32_t PriorRecordNo(int32_t n) = 0;                                   // 53
  virtual int32_t LastRecordNo() = 0;                                             // 54
  virtual int16_t AssignAutoIncValue(uint8_t* record) = 0;                        // 55
  virtual int16_t NoteAutoIncValue(const uint8_t* record) = 0;                    // 56
  virtual int16_t ReturnAutoIncValue(int32_t value) = 0;                          // 57
  virtual int16_t ReadRecord(int32_t n, uint8_t* record) = 0;                     // 58
  virtual int16_t InitRecord(uint8_t* record) = 0;                                // 59
  // The new record number, or a negative status.  pending may be null.
  virtual int32_t AppendRecord(uint8_t* record, TVlnBlobDataList* pending) = 0;   // 60
  virtual int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, TVlnBlobDataList* pending,
                               int32_t n);                                        // 61
  virtual int16_t DeleteRecord(const uint8_t* image, int32_t n) = 0;              // 62
  virtual int16_t CalculateRecord(uint8_t* record, uint8_t kinds) = 0;            // 63
  virtual int32_t GetNextAutoIncValue() = 0;                                      // 64
  virtual int16_t WriteMemoText(uint8_t* record, int column, const std::string& text) = 0;        // 65
  virtual int16_t WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) = 0;  // 66
  virtual int16_t WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) = 0;    // 67
  // The table key text of the record with that auto-number.
  virtual int16_t GetTextById(int32_t autoNumber, std::u16string& text) = 0;      // 68
  // 0 when none.
  virtual int FindFulltextIndex(const std::string& name) = 0;                     // 69
  virtual int16_t FulltextSearch(const std::string& indexName, const std::u16string& query,
                                 TVlnFulltextResult& result, int mode, int32_t reserved) = 0;  // 70
  virtual int GetUserCount() = 0;                                                 // 71
  virtual int GetReadLockDepth() = 0;                                             // 72
  virtual int GetWriteLockDepth() = 0;                                            // 73
  // 1 when another session changed the relation.
  virtual int CheckForeignChanges() = 0;                                          // 74
  virtual int16_t TryReadLock() = 0;                                              // 75
  virtual int16_t TryWriteLock() = 0;                                             // 76
  virtual int16_t ShareLock() = 0;                                                // 77
  virtual int16_t ReadLock() = 0;                                                 // 78
  virtual int16_t WriteLock() = 0;                                                // 79
  virtual void ReleaseReadLock() = 0;                                             // 80
  virtual int16_t ReleaseWriteLock() = 0;                                         // 81
  virtual int16_t ReleaseShareLock() = 0;                                         // 82
  virtual int16_t LockRecord(int32_t n, IRelationListener* listener) = 0;         // 83
  virtual int16_t RenameRecordLock(int32_t oldNo, int32_t newNo) = 0;             // 84
  virtual int16_t UnlockRecord(int32_t n) = 0;                                    // 85
  // Brings the relation up to date after another session's changes.
  virtual int16_t Resynchronize(int32_t reserved, int32_t publishedIndexCount, int64_t changeCounter) = 0;  // 86

  // --- opening --------------------------------------------------------------------
  // DoOpen; a failure (also one raised as an engine exception, which is
  // recorded) releases everything through CloseAndRelease and leaves Name
  // as it was.  On success Name follows the file name and every link and
  // relation column's linked table name loses a ".dat".
  int16_t Open(int32_t mode);
  // The file name of a relation table: the name (8 characters at level 1)
  // and ".rel".
  std::string SideFileName(const std::string& name);
  // Set by the session when it opens and registers the relation.
  void SetFlags(uint16_t openFlags) { OpenFlags = openFlags; }
  void SetSlot(uint16_t slot) { Slot = slot; }
  int32_t GetHandle() const;

  // --- columns (1-based; numbers outside 1..count give nothing) -------------------
  int ColumnCount() const { return Columns.Count(); }
  TVlnColumnDef* ColumnDef(int column) const {
    if (column < 1 || column > Columns.Count()) return nullptr;
    return Columns.Items(column - 1);
  }
  std::string ColumnName(int column) const;
  int16_t ColumnType(int column) const;
  int16_t ColumnSize(int column) const;
  int32_t ColumnOffset(int column) const;
  bool ColumnHasFlag(int column, uint32_t mask) const;
  bool IsColumnNullable(int column) const { return ColumnHasFlag(column, kFlagNullByte); }
  bool IsColumnCalculated(int column) const { return ColumnHasFlag(column, kFlagCalculated); }
  bool HasIdColumn() const { return IdColumn > 0; }
  bool HasCalculationKind(uint8_t mask) const { return (CalcKinds & mask) != 0; }
  // Moves whenever the column definitions can have changed (cleared for a
  // close, a reopen or a restructure) and differs between any two relations
  // of the process: what was looked up in the columns holds while it stays.
  uint64_t GetColumnsStamp() const { return ColumnsStamp; }
  // 0 when none.  Exact names with the session's exact-names option, else
  // the collation's case-insensitive compare (names cut to 255 characters).
  int FindColumn(const std::string& name) const;
  // A number ("3"), else a name, else, with the session's abbreviation
  // option, the first column whose name begins with the text; 0 when none.
  int ResolveColumn(const std::string& text) const;
  int ColumnNoFromSpec(const std::string& text) const { return ResolveColumn(text); }
  // False for Memo, Blob, Relation and WideMemo: their data is not in the
  // record.
  static bool IsInlineType(int type);
  // Whether the solver lets the column type's value type convert into the
  // value type (and strings for Enum, Link and Relation columns).
  bool IsOperationAllowed(int columnType, int valueType) const;
  void ReportError(int errorNumber, const std::string& text) const;

  // --- listeners ------------------------------------------------------------------
  void AddListener(IRelationListener* listener);
  void RemoveListener(IRelationListener* listener);
  IRelationListener* GetListener(int i) const {
    return i < 0 || i >= ListenerCount() ? nullptr : listeners_[static_cast<size_t>(i)];
  }
  int ListenerCount() const { return static_cast<int>(listeners_.size()); }
  // Each tells every listener in list order, unless notifications are
  // suspended.  A listener may remove itself (or another) meanwhile.
  void NotifyRecordRenumbered(int32_t a, int32_t b);
  void NotifyRecordModified(int32_t n);
  void NotifyRecordsChanged();
  void NotifyAllDeleted();
  // Without resume the suspension deepens by one; with resume a suspension
  // is lifted by one, and when none is left every listener hears
  // RecordsChanged.
  void SuspendNotifications(bool resume);

  // --- index names, numbers and slots (VlnRelationIndexes.cpp) --------------------
  // Kinds of index names.
  enum : int { kNameNone = 0, kNameOrdinary = 1, kNameTemporary = 2, kNameSystem = 3, kNameReserved = 4 };
  // The system index name of a number (1..9, -1 auto-number, -2 table key,
  // -3 primary); other numbers leave the name unchanged at level 4 and above
  // and give the file base name below.
  void IndexFileName(int number, std::string& name);
  // The number of a system index name, -9999 for any other name.
  int IndexNoOfName(const std::string& name);
  int ClassifyFileName(const std::string& name);
  // Caller's index number to slot byte; 255 for none.
  uint8_t ResolveIndexNo(int number) const;
  std::string TempIndexName(int n);
  int TempIndexNumber(const std::string& name);
  // The lowest slot without index object; 255 when all are taken.
  uint8_t FreeIndexSlot();
  int IndexSlotCapacity();
  int MaxKeyParts();
  int32_t MaxKeyLength();
  int MaxNameLength();
  // The slot of the index of that name (collation compare, any case), -6.
  int FindIndexByName(const std::string& name);
  // The first slot whose open index has the compiled definition's column
  // words where the definition has them; -1 when none or the text does not
  // compile.
  int FindIndexByDefinition(const std::u16string& definition);
  // The definition text of the index in the slot; empty when it does not open.
  void GetIndexDescription(int slot, bool byName, bool byNumber, int lengthMode, std::u16string& text);
  // The first openable index whose descriptor serves the wanted one (see
  // the .cpp); with create, a temporary index for it; -1 when none.
  int FindOrCreateIndex(const TVlnKeyDescriptor& descriptor, bool exact, bool create);
  int FindIndexByDescriptor(const TVlnShortKeyDescriptor& descriptor, bool exact, bool create);
  // Whether the descriptor can serve this relation.
  bool CheckKeyDescriptor(const TVlnKeyDescriptor& descriptor);
  // The definition text of a descriptor.  lengthMode 0 no lengths, 1 lengths
  // that differ from the column's size, 2 every length; texts as characters.
  // kVlnLengthsAsDefined: the lengths that differ in bytes, as an index
  // definition reads them, so that the text compiles to the same key.
  void KeyDescriptorToText(const TVlnKeyDescriptor& descriptor, bool byName, bool byNumber, int lengthMode,
                           std::u16string& text);

  // --- creating, building, opening and dropping indexes (VlnRelationBuild.cpp) -----
  using TVlnProgress = std::function<void(int32_t done, int32_t total)>;
  // The key order of this relation for an index tree: compare data is the
  // relation, the context the index's compare plan (a TVlnKeyComparePlan
  // following the index's descriptor), made again on the first compare
  // after it was told to or after the columns were loaded again.
  static bool TreeCompare(void* relation, const uint8_t* a, const uint8_t* b, void* plan, uint8_t& flag);
  // The same order over count keys stride bytes apart: whether they ascend
  // strictly.
  static bool TreeAscending(void* relation, const uint8_t* first, int32_t count, int32_t stride, void* plan);
  // A node's search in the same order (see TVlnBTreeSearch).
  static int32_t TreeSearch(void* relation, const uint8_t* first, int32_t count, int32_t stride, const uint8_t* key,
                            void* plan, uint8_t& flag, bool& found);
  // Makes the plan from this relation's columns.
  void MakeComparePlan(TVlnKeyComparePlan& plan);
  bool EnsureIndexOpen(int slot, bool quiet);
  // For a caller that holds the slot's index already: an open one (nearly
  // every one a loop over the indexes meets) needs no second look-up.
  bool EnsureIndexOpen(const TVlnIndexFile& index, int slot, bool quiet);
  int16_t OpenIndexFile(int slot, bool quiet);
  int16_t ParseIndexDefinition(const std::string& name, const std::u16string& definition, bool unique,
                               int32_t capacity, const TVlnProgress& progress);
  int16_t CreateIndexFromDescriptor(const std::string& name, const TVlnKeyDescriptor& descriptor, bool unique,
                                    int32_t capacity, const TVlnProgress& progress);
  int16_t CreateTempIndex(const TVlnKeyDescriptor& descriptor, bool unique);
  int16_t BuildIndex(int slot, int32_t capacity, bool rebuild, const TVlnProgress& progress);
  int16_t MayDropIndex(int slot);
  void DropIndexFile(int slot);
  bool DropTemporaryIndexes();
  // Set when an index cannot be used; a broken index is not opened again.
  bool IsIndexBroken(int slot) const { return slot >= 0 && slot < 50 && indexBroken_[static_cast<size_t>(slot)]; }
  void SetIndexBroken(int slot, bool broken) {
    if (slot >= 0 && slot < 50) indexBroken_[static_cast<size_t>(slot)] = broken;
  }

  // --- field access by column (VlnRelationFields.cpp) ------------------------------
  // Readers answer whether the field holds a value; writers take is-NULL.
  bool GetStringOf(const uint8_t* record, int column, std::string& value);
  bool GetWideStringOf(const uint8_t* record, int column, std::u16string& value);
  bool GetSmallIntOf(const uint8_t* record, int column, int16_t& value);
  bool GetIntegerOf(const uint8_t* record, int column, int32_t& value);
  bool GetInt64Of(const uint8_t* record, int column, int64_t& value);
  bool GetByteOf(const uint8_t* record, int column, uint8_t& value);
  bool GetFloatOf(const uint8_t* record, int column, double& value);
  bool GetGuidOf(const uint8_t* record, int column, TGuidBytes& value);
  bool GetLinkOf(const uint8_t* record, int column, int32_t& value);
  bool GetTimeOf(const uint8_t* record, int column, int64_t& ticks);
  bool GetTimeStampOf(const uint8_t* record, int column, TVlnTimeStamp& value);
  void PutStringOf(uint8_t* record, int column, const std::string& value, bool isNull);
  void PutWideStringOf(uint8_t* record, int column, const std::u16string& value, bool isNull);
  void PutSmallIntOf(uint8_t* record, int column, int16_t value, bool isNull);
  void PutIntegerOf(uint8_t* record, int column, int32_t value, bool isNull);
  void PutInt64Of(uint8_t* record, int column, int64_t value, bool isNull);
  void PutByteOf(uint8_t* record, int column, uint8_t value, bool isNull);
  void PutFloatOf(uint8_t* record, int column, double value, bool isNull);
  void PutGuidOf(uint8_t* record, int column, const TGuidBytes& value, bool isNull);
  void PutLinkOf(uint8_t* record, int column, int32_t value, bool isNull);
  void PutTimeOf(uint8_t* record, int column, int64_t ticks, bool isNull);
  void PutTimeStampOf(uint8_t* record, int column, const TVlnTimeStamp& value, bool isNull);
  void PutBlockRef(uint8_t* record, int column, int32_t reference);
  int GetBlockRef(const uint8_t* record, int column, int32_t& reference);
  // The text shown to users; 1 when it is not empty or a text field holds a
  // value.
  int GetFieldAsString(const uint8_t* record, int column, std::string& text);
  int GetFieldAsWideString(const uint8_t* record, int column, std::u16string& text);
  // 0, or -55 with error 55 (text " -> " type name) recorded.
  int16_t SetFieldFromText(uint8_t* record, int column, const std::string& text, bool isNull);
  int16_t SetFieldFromWideString(uint8_t* record, int column, const std::u16string& text, bool isNull);
  // The field in one of the transfer formats: 0 native, 1 i32, 2 double, 3
  // zero-terminated 8-bit text, 4 text with a length byte, 5 zero-terminated
  // UTF-16, 6 i64.  0, or -14 when the type does not offer the format.
  // Never writes more than maximum bytes.
  int16_t GetFieldConverted(const uint8_t* record, int column, int format, uint8_t* buffer, int32_t maximum,
                            bool& notNull);
  // The reverse; 0 or -14.  The null-flag byte follows isNull in any case.
  int16_t PutFieldValue(uint8_t* record, int column, int format, const uint8_t* buffer, bool isNull);

  // --- values, copies, auto-number, enumerations and blocks (VlnRelationValues.cpp) --
  // The field as a value record; columns outside the layout leave it as it is.
  void GetFieldVariant(const uint8_t* record, int column, TVlnVariant& value);
  // The field's bytes without its null-flag byte; false when that byte says
  // NULL (the bytes are copied all the same) or there is no such column.
  bool GetFieldBytes(const uint8_t* record, int column, std::vector<uint8_t>& bytes);
  // 0, -47 (NULL not declared, error recorded), -50 (unknown enumeration
  // name), -55 (a text the column cannot take, error recorded), the
  // solver's negative status, -81 for an integer outside the field's range
  // (the field unchanged), or -14 when no conversion is offered.
  int16_t SetFieldVariant(uint8_t* record, int column, const TVlnVariant& value);
  // The table key text of the record with that auto-number in the table a
  // "Link" or "Relation" column points to.  0, -162 (not such a column),
  // -88 (the linked table is not open); errors recorded.
  int16_t GetLinkText(int column, int32_t autoNumber, std::u16string& text);
  // The auto-number of the linked record whose table key equals the text; a
  // new linked record with that key when none has it.  0 for an empty text
  // or a column without linked table, else the auto-number or a negative
  // status.
  int32_t LinkIdFromText(int column, const std::u16string& text);
  // The auto-number of this table's record with the table key text; a record
  // with that key is appended when none has it (drawing its auto-number first
  // when asked).  The number or a negative status.
  int32_t AutoNumberForKeyText(const std::u16string& text, bool drawNumberFirst);
  // Fills the relation table of a relation column from a "/"-separated list
  // of the linked table's key texts: one (owner, linked) pair per item that
  // is not there yet.  The owner is the auto-number in the record buffer.
  // 0, -88 when a table of the column is not open, or a failing status.
  int16_t SetRelationColumnText(int column, const std::u16string& text);
  // Copies a field of another layout: bytes for equal types and data sizes,
  // else through a value record.  0.
  int16_t AssignField(const uint8_t* source, const TVlnColumnDef& sourceDef, int16_t sourceLevel, uint8_t* target,
                      int column);
  // 4, or -1 with -2147483648 when there is no auto-number column.
  int GetIdValue(const uint8_t* record, int32_t& value);
  // 0 after writing (NULL below 1), -1 without auto-number column.
  int PutIdValue(uint8_t* record, int32_t value);
  // Empty for ordinals outside 1..names and for columns that are no "Enum".
  void EnumValueName(int column, int ordinal, std::string& text);
  int EnumOrdinal(int column, const std::string& text);
  // False for a column outside the layout (spec unchanged).
  bool GetColumnInfo(int column, TVlnFieldSpec& spec);
  // Blob size and format tag of the field's block; 0 for the reference 0.
  int32_t GetBlobInfo(const uint8_t* record, int column);
  uint16_t GetBlobFormatTagOf(const uint8_t* record, int column);
  int32_t FieldMemoSize(const uint8_t* record, int column);
  // The block's contents; empty and 0 unless the reference is above 0.
  int16_t ReadBlobOf(const uint8_t* record, int column, std::vector<uint8_t>& data);
  int16_t ReadWideMemo(const uint8_t* record, int column, std::u16string& text);
  int16_t ReadMemo(const uint8_t* record, int column, std::string& text, int32_t maxLength, bool lineEndsAsBlanks);

  // --- keys (VlnRelationKeys.cpp) ----------------------------------------------------
  // Sets the record number, zeroes the data and fills every part; 0.
  int16_t BuildKey(const uint8_t* record, const TVlnKeyDescriptor& descriptor, int32_t recordNo, uint8_t* key);
  int16_t MakeKey(const uint8_t* record, const TVlnKeyDescriptor& descriptor, int32_t recordNo, uint8_t* key) {
    return BuildKey(record, descriptor, recordNo, key);
  }
  // The key part of an expression key: the expression evaluated for the
  // record by the language's calculation; zero without the language.
  int16_t BuildExpressionKey(const uint8_t* record, const TVlnKeyDescriptor& descriptor, uint8_t* key);
  // -1, 0 or 1 for part a against part b.
  int CompareKeyPart(const uint8_t* a, const uint8_t* b, int type, int32_t partLength, int32_t columnSize,
                     bool nullable);
  // Whether key a sorts before key b; equal parts clear equal and leave the
  // record numbers to decide.
  bool CompareKeys(const uint8_t* a, const uint8_t* b, const TVlnKeyDescriptor& descriptor, bool& equal);
  bool KeysEqual(const uint8_t* a, const uint8_t* b, const TVlnKeyDescriptor& descriptor);
  int CompareFieldData(const uint8_t* a, const uint8_t* b, int32_t length, int type, bool nullable);
  bool KeyMatches(const uint8_t* a, const uint8_t* b, const TVlnKeyDescriptor& descriptor);
  // Writes the parts that name columns back into the record's fields.
  void KeyToRecord(int slot, const uint8_t* key, uint8_t* record);
  // Writes the greatest (high) or smallest value of the column's type into
  // its field: the bounds that pad open parts of search keys.  The smallest
  // is NULL for a nullable column at level 4 and above.
  void PutKeyBound(uint8_t* record, int column, bool high);
  // Keeps the first keptParts parts and pads the rest so that the key is the
  // greatest (high) or smallest key with that prefix.
  void PadKey(uint8_t* key, int slot, int keptParts, bool high);
  // A search key from a text of parts separated by separator; an empty part
  // after the first takes its highest value when the part ascends and the
  // record number is 2147483647 (or descends and it is 1), else its lowest.
  // 0, -28 when the index does not open, or the field assignment's status.
  int16_t TextToKey(int slot, const std::u16string& text, int32_t recordNo, char16_t separator, uint8_t* key);
  // 1 when the index opens and the key sorts after upper or before lower
  // (either may be null), else 0.
  int KeyOutsideRange(int slot, const uint8_t* lower, const uint8_t* upper, const uint8_t* key);
  // The text of the record's key: the fields of the first 10 parts joined by
  // ", "; empty when the index does not open.
  void KeyToText(const uint8_t* record, int slot, std::u16string& text);
  // A key from values[0..lastIndex], one per part; 0, -6 when the index does
  // not open, or the status of a value its column cannot take.
  int16_t KeyFromValues(int slot, const TVlnVariant* values, int lastIndex, int32_t recordNo, uint8_t* key);
  // The 1-based position of the column among the first 10 parts and the
  // part's offset in the key data; -1 when absent, shorter than the column
  // or an expression key.
  int KeyFieldPosition(int column, int slot, int32_t& offset);
  // 1 after reading the column's part of the key into value (mode 2 only),
  // else 0.
  int KeyFieldValue(const uint8_t* key, int slot, int mode, int column, TVlnVariant& value);
  // The record number of the index entry with the record's key, 0 when
  // none, or the index's negative status.
  int32_t LocateRecordKey(const uint8_t* record, int slot);
  // Mode 2: a key from a text of parts; other modes: the text is a record
  // number.  0 or a negative status.
  int16_t SearchKeyFromText(int mode, int slot, const std::u16string& text, uint8_t* key, char16_t separator,
                            bool high);
  // The record whose auto-number is n; 0 when none.
  int32_t RecordNoOfAutoNumber(int32_t n);
  // The auto-number of the record found for a table key text, 0 when none,
  // or a negative status; match 2 equal key, 1 a following key, 0 none.
  // The record found is left in the record buffer.
  int32_t FindRecordByKeyText(const std::u16string& text, int& match);
  // -64 without auto-number column, else the record's auto-number or the
  // read's negative status.
  int32_t AutoNumberOfRecord(int32_t recordNo);
  // Orders the list's records by the key the definition text describes,
  // under the read lock.  The status of the compile, the lock or the last
  // read; a record that cannot be read keeps its place in the list by an
  // empty key.
  int16_t SortRecordList(const std::u16string& definition, TVlnBookmarkList& list);
  // Inserts the record into a list ordered by the slot's key, after every
  // entry that does not sort after it.  0, -28 when the index does not open,
  // or the status of the lock or of a read (the list then unchanged but
  // packed).
  int16_t InsertSorted(int32_t recordNo, TVlnBookmarkList& list, int slot);

  // --- state ------------------------------------------------------------------------
  TVlnServices* Services() const { return services_; }
  // The open table of the session in that slot, nullptr when none.
  TVlnRelation* SessionTable(int slot) const;
  const std::string& Name() const { return name_; }
  uint16_t GetOpenFlags() const { return OpenFlags; }
  uint16_t GetSlot() const { return Slot; }
  int16_t GetIdColumn() const { return IdColumn; }
  uint8_t GetCalcKinds() const { return CalcKinds; }
  TVlnColumnDefs& GetColumns() { return Columns; }
  std::vector<uint8_t>& RecordBuffer() { return recordBuffer_; }

  TVlnRuleCheckHook RuleCheckHook;
  TVlnNotifyHook NotifyHook;
  TVlnUpdateIntegrityHook UpdateIntegrityHook;
  TVlnDeleteIntegrityHook DeleteIntegrityHook;
  // Called when a modify or delete fails after its integrity hook's call
  // before the change succeeded (the call after the change never comes).
  TVlnNotifyHook IntegrityAbortHook;

  uint8_t InrSlot = 255;
  uint8_t IdSlot = 255;
  uint8_t PrimarySlot = 255;

  // Set by the session, read by the physical table.
  uint8_t RelationTableMark = 0;  // the file extension is ".rel"
  uint8_t CreationState = 0;      // set by the session's table creation
  uint8_t HasLinkColumns = 0;
  uint8_t TableState = 0;         // the physical table's own
  uint8_t TemporaryMark = 0;      // deleted when closed
  // A session's own scratch table (a statement's result table): no other
  // process ever opens it and nothing of it has to outlive a crash.
  uint8_t TransientMark = 0;
  // Whether the relation's files in fs are made, emptied and deleted
  // without syncs: a transient relation's, in a folder.  Inside a single
  // file its entries share the file's commits (a failed one would take
  // them back behind its back), so there they keep the durable path.
  bool TransientIn(ThvFileSystem* fs) const;
  TVlnTableSet LinkedTables;

 protected:
  int32_t NotifySuspendCount = 0;
  // Read by the unlock thread while a flush runs; set by the session.
  std::atomic<uint16_t> OpenFlags{0};
  TVlnColumnDefs Columns;
  int16_t IdColumn = 0;
  uint8_t CalcKinds = 0;
  int16_t LastIndexSlot = -1;
  uint16_t Slot = 0;
  // Compiled expressions of expression keys, by their text; made on first
  // use for the slot they were compiled for.
  std::vector<std::pair<std::string, std::unique_ptr<TVlnCalculation>>> KeyCalculations;
  // Names the columns the compare plans took their null flags from: taken
  // anew (from one process-wide count, never 0) whenever the columns are
  // cleared, so that no plan made before outlives them.
  uint64_t ColumnsStamp;

  // Records first to first + count - 1 one after another into records
  // (count * GetRecordSize() bytes), for a caller that holds the relation's
  // lock and reads every record (an index build).  Each is read as
  // ReadRecord reads it.
  virtual int16_t ReadRecordRun(int32_t first, int32_t count, uint8_t* records);

  // Calls every listener registered when it begins that is still registered
  // when its turn comes; suspension is the caller's business.
  template <typename F>
  void Notify(F call);

 private:
  std::vector<IRelationListener*> listeners_;
  // Grows with every listener removed: a notice walk that sees it unchanged
  // knows each listener of its snapshot is still registered.
  uint64_t listenerRemovals_ = 0;
  std::array<bool, 50> indexBroken_{};
  std::string name_;
  TVlnServices* services_;
  std::vector<uint8_t> recordBuffer_;
};

// A listener removing itself or another one while notified neither makes
// the walk skip a listener nor reach a removed one.
// The snapshot of the usual handful of listeners stays on the stack: a
// table notifies on every record it writes.
template <typename F>
void TVlnRelation::Notify(F call) {
  constexpr size_t kOnStack = 8;
  std::array<IRelationListener*, kOnStack> onStack;
  std::vector<IRelationListener*> onHeap;
  const size_t count = listeners_.size();
  IRelationListener* const* snapshot = onStack.data();
  if (count > kOnStack) {
    onHeap = listeners_;
    snapshot = onHeap.data();
  } else {
    std::copy(listeners_.begin(), listeners_.end(), onStack.begin());
  }
  const uint64_t removals = listenerRemovals_;
  for (size_t i = 0; i < count; ++i) {
    IRelationListener* l = snapshot[i];
    if (listenerRemovals_ == removals || std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
      call(*l);
  }
}
