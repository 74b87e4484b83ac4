// The cursor (TVlnCursor): the object behind a cursor handle of the flat
// engine interface.  One cursor is one independent record pointer on one open
// table of a local session: it wraps a private accessor on that table and adds
// the handle, insert and edit with the flat interface's statuses, raw record
// and column access, piecewise blob transfer, the mark list with its use as
// an access order, filters in the language and in SQL, bulk delete, update and
// copy, and the master/detail link to another cursor.
//
// Implemented in three files: VlnCursor.cpp (creation, navigation, columns,
// records, blobs, insert and edit), VlnCursorMarks.cpp (orders, marks,
// filters, bulk operations, refreshes) and VlnCursorLink.cpp (master/detail
// links).  The process-wide handle table is VlnCursorTable.
//
// Invariants:
// - The cursor owns its accessor and both lists; it is freed before its
//   table (its accessor listens to the table).
// - Normal state (mark order off): the mark list holds the marks, the spare
//   list is empty and the accessor's bookmark list is the selection (what a
//   master/detail link selected).  Mark order on: the accessor's list holds
//   the marks, the spare list the selection, the mark list is empty.
// - Operations never raise to the caller: they answer a 16-bit status from
//   the flat interface's status table (VlnCursorStatus.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/hvObject.h"

class TVlnLocalSession;
class TVlnRelation;
class TVlnServices;

// Called with (session id, cursor handle, new record number, old record
// number) when the table moves a record into a gap.
using TVlnRenumberCallback = std::function<void(int32_t session, int32_t handle, int32_t newNo, int32_t oldNo)>;
// Called with (position, total); a non-zero answer asks to stop.
using TVlnProgressCallback = std::function<int16_t(int32_t position, int32_t total)>;

// Marking modes of the low four flag bits.
constexpr int kMarkAdd = 1;
constexpr int kMarkToggle = 2;
constexpr int kMarkRemove = 3;
constexpr int kMarkPositionFirst = 4;
constexpr int kMarkPositionFirstToo = 5;

// Filter-flag bits that also select the SQL comparison options.
constexpr int16_t kFilterIgnoreCase = 0x10;
constexpr int16_t kFilterPartial = 0x20;

// The names of the two orders that are no index.
inline constexpr const char* kCursorOrderNumber = "Nummer";
inline constexpr const char* kCursorOrderMarks = "Markierung";

class TVlnCursor : public TObject {
 public:
  // Creates the accessor on the slot and installs its notifications.
  // InitOrder must follow.
  TVlnCursor(int16_t handle, const std::string& name, uint16_t slot, TVlnLocalSession* session);
  ~TVlnCursor() override;
  TVlnCursor(const TVlnCursor&) = delete;
  TVlnCursor& operator=(const TVlnCursor&) = delete;

  // ================================================================================
  // The twelve operations the flat interface calls by slot (VlnCursor.cpp)
  // ================================================================================

  virtual int16_t InitOrder();                          // 0
  virtual void Reset();                                 // 1
  virtual int16_t Append();                             // 2
  virtual int16_t AppendCopy();                         // 3
  virtual int16_t AppendLinked(uint8_t masterHandle);   // 4
  virtual int16_t AppendWithKey(const std::u16string& keyText);  // 5
  virtual int16_t PostInsert();                         // 6
  virtual int16_t CancelInsert();                       // 7
  virtual int16_t Edit();                               // 8
  virtual int16_t PostEdit();                           // 9
  virtual int16_t CancelEdit();                         // 10
  virtual int16_t Delete();                             // 11

  // ================================================================================
  // Navigation and position (VlnCursor.cpp)
  // ================================================================================

  int16_t First();
  int16_t Last();
  int16_t MoveBy(int32_t n);
  int16_t Next() { return MoveBy(1); }
  int32_t GoToRecord(int32_t n);
  int32_t GoToPosition(int32_t n);
  int32_t GetRecordNo() const;
  int32_t GetSequenceNo();
  int32_t GetRecordCount();
  int16_t IsSequenced() const { return 1; }
  int32_t RecordCountCheck();

  // ================================================================================
  // Columns and records (VlnCursor.cpp); columns are 1-based
  // ================================================================================

  TVlnRelation* GetRelation() const;
  int ColumnCount() const;
  int16_t ColumnType(int column) const;
  int32_t GetRecordSize() const;
  int16_t GetColumnInfo(int column, TVlnFieldSpec& spec);
  int GetEnumOrdinal(int column, const std::string& valueName);
  int16_t GetLinkText(int column, int32_t recordId, std::u16string& text);
  // match (when given): 2 an equal key, 1 the nearest following, 0 none.
  int32_t FindLinkTarget(int column, const std::u16string& keyText, int32_t& id, int* match = nullptr);
  int32_t GetMarkedRecords(std::vector<int32_t>& records) const;
  bool IsWritable() const;
  // buffer holds the table's record size.
  int16_t GetRecord(uint8_t* buffer);
  // At most size bytes of the record (nothing for a size of 0 or below).
  int16_t GetRecord(uint8_t* buffer, int32_t size);
  int16_t SetRecord(const uint8_t* buffer);

  // ================================================================================
  // Blob transfer: memo, blob and wide-memo columns (VlnCursor.cpp)
  // ================================================================================

  int32_t OpenBlob(int column, int32_t wantedLength, uint16_t& tag);
  int32_t ReadBlobData(uint8_t* buffer, int32_t count);
  int16_t BeginBlobWrite(int column, int32_t length);
  int16_t WriteBlob(int column, const uint8_t* data, int32_t length);

  // ================================================================================
  // Orders, marks and filters (VlnCursorMarks.cpp)
  // ================================================================================

  int16_t SetMarkOrder(bool on);
  int16_t SetIndex(const std::string& name, bool marksAsOrder);
  int16_t SelectIndex(const std::string& name);
  int16_t ClearMarks();
  int16_t MoveToMarked(int32_t direction, bool fromEnd);
  int32_t SetFilter(const std::u16string& condition, const TVlnProgressCallback& progress, int16_t flags);
  int16_t SetSqlFilter(const std::u16string& condition, int16_t flags);
  int16_t SetFilterText(const std::u16string& condition, int16_t flags);
  int32_t FulltextSearch(const std::string& indexName, const std::u16string& query, int mode);
  int16_t DeleteMarkedRecords(const TVlnProgressCallback& progress);
  int32_t UpdateRecords(const std::u16string& condition, const std::u16string& assignments,
                        const TVlnProgressCallback& progress);
  // Compiles the assignments against this table alone (engine error 87
  // when they do not compile) and runs them once on trial, storing
  // nothing.  0, or kCursorBadExpression with the error recorded.
  int16_t CheckAssignments(const std::u16string& assignments);
  // mode 1 copies; the map names source columns per target column (0 none).
  int32_t CopyToAccessor(TVlnAccessor& target, const TVlnProgressCallback& progress, int mode,
                         const std::vector<int16_t>& columnMap);
  int16_t Refresh(bool reset);
  void SetRelinkFlag() { relinkPending_ = true; }
  void RefreshSelection(bool edited);

  // ================================================================================
  // Master/detail links (VlnCursorLink.cpp)
  // ================================================================================

  int16_t LinkTo(uint8_t masterHandle, int32_t masterRecord, const std::u16string& linkText,
                 const std::u16string& orderText);
  int16_t ApplyLink();

  // ================================================================================
  // State
  // ================================================================================

  TVlnLocalSession* Session() const { return session_; }
  TVlnAccessor& Accessor() { return *accessor_; }
  uint16_t Slot() const { return slot_; }
  int32_t RelationHandle() const { return relationHandle_; }
  int16_t Handle() const { return handle_; }
  // The list that holds the marks now (the accessor's while the mark order
  // is on).
  TVlnBookmarkList& Marks();
  TVlnBookmarkList& MarkList() { return *markList_; }
  TVlnBookmarkList& SpareList() { return *spareList_; }
  bool MarkOrder() const { return markOrder_; }
  bool RelinkPending() const { return relinkPending_; }
  const std::u16string& OrderText() const { return orderText_; }
  uint8_t LinkMaster() const { return linkMaster_; }
  uint8_t AppendMaster = 0;
  bool FixedRange = false;
  // A cursor over the n:m relation table of a relation column: the handle
  // of the cursor whose records its pairs belong to; 0 for any other.
  int16_t LinkTableOwner = 0;
  void SetRenumberCallback(TVlnRenumberCallback callback) { renumberCallback_ = std::move(callback); }

 private:
  // --- VlnCursor.cpp ---
  TVlnServices* Services() const;
  int16_t StartNewRecord(bool copy);
  int16_t Post(uint8_t expectedState);
  // The record into buffer, which holds the relation's record size.
  int16_t CopyRecord(TVlnRelation& relation, uint8_t* buffer);
  void OnRenumbered(int32_t newNo, int32_t oldNo);
  bool IsBlobType(int type) const { return type == kTypeMemo || type == kTypeBlob || type == kTypeWideMemo; }
  bool ColumnInRange(int column) const { return column >= 1 && column <= ColumnCount(); }

  // --- VlnCursorMarks.cpp ---
  // The coder compiles the condition for this table, allowing the tables
  // of the set, and the solver checks it as a condition; false on any
  // failure.  sqlNulls: evaluated with NULL fields kept NULL (a filter that
  // came from SQL).
  bool CompileCondition(const std::u16string& text, const TVlnTableSet& allowed, TVlnCode& code,
                        bool sqlNulls = false);
  int32_t MarkRecords(TVlnCode& code, const TVlnProgressCallback& progress, TVlnBookmarkList& target,
                      TVlnBookmarkList* scanList, int16_t flags, bool sqlNulls = false);
  // SetFilterText with the reading of NULL fields the filter needs.
  int16_t KeepFilter(const std::u16string& condition, int16_t flags, bool sqlNulls);
  // Marks by the kept filter into the mark list (whole table).
  int32_t Remark();
  void AddToList(TVlnBookmarkList& list, int32_t record, bool edited);
  int IndexOfDefinition(const std::u16string& definition);

  // --- VlnCursorLink.cpp ---
  // A link text "table[columns]=table[columns]" in the form the link model
  // reads; false when it has no such form.
  static bool ModelLinkText(const std::u16string& linkText, std::u16string& modelText);
  int16_t BuildLink(uint8_t masterHandle, int32_t masterRecord, const std::u16string& linkText,
                    const std::u16string& orderText);

  TVlnLocalSession* session_;
  uint16_t slot_;
  int32_t relationHandle_ = 0;
  std::unique_ptr<TVlnAccessor> accessor_;
  TVlnRenumberCallback renumberCallback_;
  int32_t linkRecord_ = 0;
  std::u16string linkText_;
  std::u16string orderText_;
  TVlnTableSet tableSet_{};
  TVlnTableSet dependencySet_{};
  bool relinkPending_ = false;
  uint8_t linkMaster_ = 0;
  std::unique_ptr<TVlnBookmarkList> markList_;
  TVlnCode filterCode_;
  std::u16string fulltextQuery_;
  std::string fulltextIndex_;
  int16_t filterFlags_ = 0;
  bool filterSqlNulls_ = false;  // the kept filter came from SQL
  bool markOrder_ = false;
  std::unique_ptr<TVlnBookmarkList> spareList_;
  uint8_t savedOrderKind_ = kOrderRecord;
  uint8_t savedIndex_ = 0;
  int16_t handle_;
};
