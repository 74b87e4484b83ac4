// The record accessor (TVlnAccessor): a record pointer on one relation of a
// local session.  It knows the current record and holds a copy of it, walks
// the records in one of three orders (record numbers, a list of record
// numbers, or an index), honours a key range and a filter, keeps its place
// while the relation changes underneath (it listens to the relation), and
// edits: inserts, edits, posts, cancels and deletes records, reads and writes
// column values, and collects memo and blob values until they are stored.
//
// Implemented in two files: VlnAccessor.cpp (orders, navigation, positions,
// ranges, key search, the state stack, the listener operations) and
// VlnAccessorEditing.cpp (editing, field values, memo and blob data,
// copying between accessors).
//
// Invariants:
// - The accessor holds neither its session nor its relation: it finds the
//   session by number and the relation through the session's slot, and
//   answers the one found before again only while the session list and the
//   session's slots are unchanged since (a table closed, opened or put in
//   another's place is looked up anew).  It must be freed before its
//   relation (it is one of its listeners).
// - Current record: -1 not positioned, 0 the new record of an insert, n >= 1
//   record n.  Position: the 1-based ordinal in the order, -1 not yet known,
//   -2 cannot be known; a move that does not know the new ordinal sets -1.
// - Edited record -1 when no edit runs, 0 while inserting, else the record
//   being edited; the state byte says the same (0 browse, 1 inserting, 2
//   editing).  An edit holds the edited record's lock until Post or Cancel.
// - An edit or insert taken over from another accessor (Assign) stays that
//   accessor's: this one neither holds nor gives back its record lock or
//   its insert's auto number, until it starts an edit or insert of its own.
// - The current key and both bounds are key-length bytes of the order (the
//   index's key length in index order, else 4), the record number first; a
//   bound whose record number is 0 is not set.
// - The record and edit buffers are record-size bytes.  They may be lent
//   out or replaced by a lent buffer (SwapEditBuffer, SetRecordBuffer); the
//   accessor's own storage lives as long as the accessor.
//
// Results are 16-bit statuses: 0 (or a stated positive value) for success,
// -19 for "no such record" (never recorded), other negative engine error
// numbers as the layer below (or the accessor, where said) recorded them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnKeptSession.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvObject.h"

class TVlnLocalSession;
class TVlnServices;
class TVlnAccessor;

// Order kinds.
constexpr uint8_t kOrderRecord = 0;
constexpr uint8_t kOrderBookmarks = 1;
constexpr uint8_t kOrderIndex = 2;

// Index number of no index; index number that asks SetOrder for the
// bookmark order.
constexpr int kNoIndex = 255;
constexpr int kBookmarkIndex = 254;

// Accessor states.
constexpr uint8_t kAccessorBrowse = 0;
constexpr uint8_t kAccessorInserting = 1;
constexpr uint8_t kAccessorEditing = 2;

// Calculation masks for a record's calculation: a new record, and before a
// record is appended or values are copied.
constexpr uint8_t kRecalcNewRecord = 7;
constexpr uint8_t kRecalcBeforeStore = 6;

// The filter of an accessor: the question whether the current record
// passes.  The SQL engine implements it.  A failure raises EVlnEngine.
class IVlnAccessorFilter {
 public:
  virtual ~IVlnAccessorFilter() = default;
  virtual bool Passes(TVlnAccessor& accessor) = 0;
};
using TVlnAccessorFilterRef = std::shared_ptr<IVlnAccessorFilter>;

// Column pairs for copying values between two tables: entry 0 the count n,
// entries 1..n the source columns, entries 1001..1000 + n the target
// columns.
constexpr int kMaxColumnPairs = 1000;
using TVlnColumnPairList = std::array<int16_t, 2 * kMaxColumnPairs + 1>;

// Events the cursor installs (unset at creation).
using TVlnRenumberEvent = std::function<void(TVlnAccessor& accessor, int32_t newNo, int32_t oldNo)>;
using TVlnAccessorEvent = std::function<void()>;

// Holds a relation's read or write lock for a scope and gives it back on
// every path; status() is the lock's result (nothing is held when it is
// negative).
class RelationLockScope {
 public:
  RelationLockScope(TVlnRelation& relation, bool write)
      : relation_(relation), write_(write), status_(write ? relation.WriteLock() : relation.ReadLock()) {}
  ~RelationLockScope() {
    if (status_ < 0) return;
    if (write_)
      relation_.ReleaseWriteLock();
    else
      relation_.ReleaseReadLock();
  }
  RelationLockScope(const RelationLockScope&) = delete;
  RelationLockScope& operator=(const RelationLockScope&) = delete;
  int16_t status() const { return status_; }

 private:
  TVlnRelation& relation_;
  bool write_;
  int16_t status_;
};

// The write lock for a record operation's scope, taken only when the
// relation does not hold it already (a write statement's or a
// transaction's): a held lock has caught up with other processes and keeps
// every record where it is, so a nested pair would only count up and down.
class RelationWriteScope {
 public:
  explicit RelationWriteScope(TVlnRelation& relation)
      : relation_(relation), taken_(relation.GetWriteLockDepth() == 0), status_(taken_ ? relation.WriteLock() : 0) {}
  ~RelationWriteScope() {
    if (taken_ && status_ >= 0) relation_.ReleaseWriteLock();
  }
  RelationWriteScope(const RelationWriteScope&) = delete;
  RelationWriteScope& operator=(const RelationWriteScope&) = delete;
  int16_t status() const { return status_; }

 private:
  TVlnRelation& relation_;
  bool taken_;
  int16_t status_;
};

class TVlnAccessor : public TObject, public IRelationListener {
 public:
  // Record order, not positioned, browsing; both record buffers zero-filled;
  // key buffers of length 4; an empty bookmark list.  Joins the relation's
  // listeners.
  TVlnAccessor(uint16_t sessionNumber, const std::string& name, uint16_t slot);
  // Leaves the relation's listeners (when the relation is still there).
  ~TVlnAccessor() override;
  TVlnAccessor(const TVlnAccessor&) = delete;
  TVlnAccessor& operator=(const TVlnAccessor&) = delete;

  // ==============================================================================
  // Construction and access (VlnAccessor.cpp)
  // ==============================================================================

  // Looked up by number on every call; nullptr when the session is gone or
  // is not a local session.
  TVlnLocalSession* GetSession() const { return session_.Get(sessionNumber_); }
  // The relation in the accessor's slot; nullptr when the slot is free.
  TVlnRelation* GetRelation() const {
    TVlnLocalSession* session = session_.Get(sessionNumber_);
    if (session && slotChanges_ && relationGeneration_ == session_.Generation() &&
        relationSlotChanges_ == *slotChanges_)
      return relation_;
    return FindRelation(session);
  }
  TVlnServices* GetServices() const;

  uint16_t SessionNumber() const { return sessionNumber_; }
  const std::string& Name() const { return name_; }
  uint16_t Slot() const { return slot_; }
  int32_t CurrentRecord() const { return current_; }
  int32_t EditedRecord() const { return edited_; }
  int32_t SavedRecord() const { return saved_; }
  uint8_t State() const { return state_; }
  // Whether the edit or insert of the state is another accessor's.
  bool EditBorrowed() const { return editBorrowed_; }
  bool IsLoaded() const { return loaded_; }
  bool IsCurrentDeleted() const { return currentDeleted_; }
  uint8_t OrderKind() const { return orderKind_; }
  int IndexNo() const { return index_; }
  // The position as cached (see GetPosition for the computed one).
  int32_t CachedPosition() const { return position_; }
  TVlnBlobDataList& PendingData() { return pending_; }
  int16_t PiecewiseColumn() const { return piecewiseColumn_; }

  void SetFulltextResult(std::unique_ptr<TVlnFulltextResult> result);
  TVlnFulltextResult* GetFulltextResult() const { return fulltext_.get(); }
  void FreeFulltextResult();
  // Installs the new filter (may be empty) and hands out the old one.
  void SwapFilter(TVlnAccessorFilterRef newFilter, TVlnAccessorFilterRef& oldFilter);
  TVlnAccessorFilterRef GetFilter() const { return filter_; }
  TVlnBookmarkList& GetBookmarkList() { return *bookmarks_; }
  // Takes the list and hands out the old one.
  std::unique_ptr<TVlnBookmarkList> SwapBookmarkList(std::unique_ptr<TVlnBookmarkList> list);
  // Takes the list and frees the old one.
  void ReplaceBookmarkList(std::unique_ptr<TVlnBookmarkList> list);
  bool IsSequenced() const { return true; }

  void SetRenumberEvent(TVlnRenumberEvent event) { onRenumber_ = std::move(event); }
  void SetChangeEvent(TVlnAccessorEvent event) { onChange_ = std::move(event); }
  void SetResetEvent(TVlnAccessorEvent event) { onReset_ = std::move(event); }

  // ==============================================================================
  // Navigation and positions (VlnAccessor.cpp)
  // ==============================================================================

  // Filtered: 0, -19 when no record passes, or the first error.
  int16_t First();
  int16_t Last();
  int16_t Next();
  int16_t Prior();
  int16_t MoveBy(int32_t n);
  // The order alone, without the filter.
  int16_t FirstInOrder();
  int16_t LastInOrder();
  int16_t NextInOrder();
  int16_t PriorInOrder();

  int16_t GoToRecord(int32_t n);
  // GoToRecord for a caller that holds the relation's read lock already (a
  // result set reading a row back inside its lock over all its tables).
  int16_t GoToRecordLockHeld(int32_t n);
  // Next for a caller that holds the relation's read lock already (a
  // result set walking its plan inside its lock over all its tables).
  int16_t NextLockHeld();
  // The record number reached, or a negative status.
  int32_t GoToPosition(int32_t n);
  void Unposition();
  // Unpositions the accessor as the missing row of an outer join: until it
  // is positioned again, every field reads NULL (GetFieldData), whatever
  // the column declares and the buffer holds.
  void SetNullRow();
  bool IsNullRow() const { return nullRow_ && current_ < 0; }
  bool IsPositioned();
  int32_t GetPosition();
  void ComputePosition() { GetPosition(); }
  // The records of the order (counted by stepping when a filter or a bound
  // applies), or a negative status.
  int32_t GetRecordCount();
  // The first record at or after the key in index `index` that lies in
  // this accessor's order: its number, 0 when none (the accessor stays), or
  // a negative status.  With exact set only a matching key counts; without,
  // exact comes back as whether the key found matches.
  int32_t FindKey(int index, const uint8_t* key, bool& exact);

  // ==============================================================================
  // Orders and ranges (VlnAccessor.cpp)
  // ==============================================================================

  void SetOrder(uint8_t kind, int index);
  void AllocKeyBuffers();
  int32_t GetKeyLength() const { return keyLength_; }
  uint8_t* GetKeyBuffer() { return currentKey_.data(); }
  // Key buffer n (0..4) of the order's index; nullptr outside index order.
  uint8_t* GetCurrentKey(int n);
  // Each bound given is copied (key-length bytes); one not given is cleared.
  void SetRange(int index, const uint8_t* lower, const uint8_t* upper);
  // Bounds from texts (empty: not set): in index order keys over partCount
  // parts, else record numbers.  0.
  int16_t SetRangeText(int index, const std::u16string& lowerText, int partCount, const std::u16string& upperText);
  void GetRange(std::vector<uint8_t>& lower, std::vector<uint8_t>& upper) const;
  void ClearRange();
  bool HasRange() const;
  // Lets the solver, in index-analysis mode, choose the index whose range
  // serves the condition best; the order stays as it was when none does.
  void SelectBestIndex(const std::u16string& condition);
  // The same for condition code compiled for this accessor's table.
  void SelectBestIndexForCode(std::string& code);
  // With a definition the relation sorts the list by that key, without
  // (empty text) by record number.  0 or the relation's status.
  int16_t SortBookmarks(const std::u16string& definition);
  // 1 when the current record passes (or there is no filter), 0 when not,
  // or the negated error number the filter raised.
  int16_t ApplyFilter();
  static int CalcFilterMode(int flags) { return (1 - (flags >> 4)) & 3; }

  // ==============================================================================
  // The state stack and copies of the state (VlnAccessor.cpp)
  // ==============================================================================

  // On the session's value stack; pushes and pops pair up.
  void PushState();
  void PopState();
  // mode 0 record and edit state; 1 also order, keys and bounds, the
  // source's bookmark list moved here; 2 the same with the list copied.
  // The source's edit is only lent: an accessor that takes its own edit
  // back from the one it lent it to keeps it; an own edit that the taken
  // state no longer continues gives its record lock back.
  void Assign(TVlnAccessor& source, int mode);

  // ==============================================================================
  // Relation listener (VlnAccessor.cpp)
  // ==============================================================================

  std::string GetName() override { return name_; }
  void RecordRenumbered(int32_t a, int32_t b) override;
  void RecordModified(int32_t recordNo) override;
  void RecordsChanged() override;
  void AllRecordsDeleted() override;
  void AllowIndexDrop(int slot, bool& allow) override;
  void IndexChanged(int slot) override;
  bool HoldsRecordLock(int32_t recordNo) override;

  // ==============================================================================
  // Editing (VlnAccessorEditing.cpp)
  // ==============================================================================

  int16_t Append();
  int16_t AppendCopy();
  int16_t InitNewRecord(uint8_t* buffer);
  // Empties the pending data, zero-fills the buffer, marks it loaded.
  void ClearBuffer(uint8_t* buffer);
  int16_t ResetBuffer(bool initialise);
  int16_t InsertRecord();
  int16_t Edit();
  int16_t Post();
  void Cancel();
  int16_t Delete();
  int16_t RewriteRecord(int32_t n);

  // ==============================================================================
  // The record buffer (VlnAccessorEditing.cpp)
  // ==============================================================================

  // The edit buffer while the current record is the edited one, else the
  // record buffer (read first when not loaded).
  uint8_t* GetRecordBuffer();
  int16_t ReadCurrentRecord();
  void CopyRecordTo(uint8_t* buffer);
  void CopyRecordFrom(const uint8_t* buffer);
  // The lent buffer (record-size bytes) replaces the edit buffer while the
  // current record is being edited, else the record buffer (then marked
  // loaded); the old one is returned, not freed.
  uint8_t* SwapEditBuffer(uint8_t* buffer);
  void SetRecordBuffer(uint8_t* buffer);
  void ClearLoaded() { loaded_ = false; }
  // Off: a step only moves, and the record is read when GetRecordBuffer
  // asks for it (for a walk that keeps record numbers, not records).
  void SetReadOnStep(bool read) { readOnStep_ = read; }
  // The buffer GetRecordBuffer would answer, without reading anything.
  const uint8_t* CurrentBuffer() const;
  void GetRecordId(int32_t& id);
  void PutIdValue(int32_t id);
  int16_t BuildKey(const TVlnKeyDescriptor& descriptor, uint8_t* key);

  // ==============================================================================
  // Column values (VlnAccessorEditing.cpp); columns are 1-based
  // ==============================================================================

  int16_t GetFieldData(int column, TVlnVariant& value);
  // 1 for a non-empty memo, blob or wide memo.
  int16_t GetFieldAsString(int column, std::string& text);
  int16_t GetFieldText(int column, std::u16string& text);
  int GetKeyOrFieldValue(int mode, int column, TVlnVariant& value);
  // The same for a caller that has just looked up this accessor's relation
  // (GetRelation), so that a field read asks the session list once.
  int GetKeyOrFieldValue(TVlnRelation& relation, int mode, int column, TVlnVariant& value);
  // The field in one of the relation's transfer formats; never more than
  // maximum bytes.
  int16_t GetFieldString(int column, int form, uint8_t* buffer, int32_t maximum, bool& notNull);
  int16_t GetFieldBytes(int column, std::vector<uint8_t>& bytes, bool& notNull);
  int16_t SetFieldValue(int column, const TVlnVariant& value);
  int16_t PutFieldVariant(int column, const TVlnVariant& value);
  int16_t SetFieldAsString(int column, const std::string& text, bool nullWhenEmpty);
  int16_t SetFieldAsWideString(int column, const std::u16string& text, bool nullWhenEmpty);
  int16_t PutFieldValue(int column, int form, const uint8_t* buffer, bool isNull);
  // form 3 zero-terminated 8-bit text, 4 text with a length byte, 5
  // zero-terminated UTF-16 (the text converted).
  int16_t SetFieldString(int column, const std::string& text, int form);

  // ==============================================================================
  // Memo and blob data (VlnAccessorEditing.cpp)
  // ==============================================================================

  int FindBlobEntry(int column) const;
  int AddBlobEntry(int column);
  void ClearPendingBlobs();
  bool HasPendingBlob(int column) const;
  // The data size (blob content without its 2-byte tag), or a negative
  // status; the column becomes the piecewise column when it is above 0.
  int32_t OpenBlob(int column, int32_t wantedLength, uint16_t& tag);
  // Copies from the piecewise column's data; bytes beyond it read as 0.
  int16_t ReadBlobPart(int32_t offset, int32_t count, uint8_t* buffer);
  void EndBlobAccess();
  int16_t SetBlobLength(int column, int32_t bytes);
  // The data grows when the part reaches beyond it.
  int16_t WriteBlobPart(int32_t offset, int32_t count, const uint8_t* buffer);
  void EndPiecewiseWrite();
  // 0, or OpenBlob's result when it is not above 0.  maximum < 0: all.
  int32_t ReadMemo(int column, std::string& text, int32_t maximum);
  int32_t ReadBlob(int column, std::vector<uint8_t>& bytes, int32_t maximum);
  int32_t ReadWideMemo(int column, std::u16string& text, int32_t maximumChars);
  int16_t WriteMemo(int column, const std::string& text);
  int16_t WriteBlob(int column, const std::vector<uint8_t>& bytes);
  int16_t WriteWideMemo(int column, const std::u16string& text);
  int16_t PutBlobVariant(int column, const TVlnVariant& value);
  int32_t GetBlobSize(int column);
  uint16_t GetBlobFormatTag(int column);

  // ==============================================================================
  // Copying between accessors (VlnAccessorEditing.cpp)
  // ==============================================================================

  int16_t CopyColumnValue(int targetColumn, TVlnAccessor& source, int sourceColumn);
  int16_t CopyColumnsFrom(TVlnAccessor& source, const TVlnColumnPairList& pairs, bool includeRecordId);
  int16_t CopyValuesFrom(TVlnAccessor& source, const TVlnColumnPairList& pairs);
  int16_t CopyValuesByPairs(TVlnAccessor& source, const TVlnColumnPairList& pairs, int pass);
  // Column s of `from`'s record into column t of this accessor's record,
  // or (Into) of a record of `to` the caller holds; false unless s is a
  // whole number (and t of the same type).
  bool CopyWholeNumber(TVlnRelation& from, const uint8_t* record, int s, TVlnRelation& to, int t);
  static bool CopyWholeNumberInto(TVlnRelation& from, const uint8_t* record, int s, TVlnRelation& to, uint8_t* target,
                                  int t);

 private:
  // --- helpers of VlnAccessor.cpp ---
  // Looks the slot up in the session (nullptr: none) and keeps what it found.
  TVlnRelation* FindRelation(TVlnLocalSession* session) const;
  TVlnIndexFile* OrderIndex();
  // The same for a step that has its relation at hand already.
  TVlnIndexFile* OrderIndex(TVlnRelation& relation);
  // Whether the key of the order's index lies outside the bounds given (a
  // bound not set is open).
  bool KeyOutsideRange(TVlnIndexFile& index, const uint8_t* key, const uint8_t* upper, const uint8_t* lower);
  bool BoundSet(const std::vector<uint8_t>& bound) const;
  // From a step's result on, steps until a record passes the filter.
  int16_t FilteredFrom(int16_t result, int16_t (TVlnAccessor::*step)());
  int16_t LastIndexInRange(TVlnRelation& relation);
  int16_t StepIndex(TVlnRelation& relation, bool forward, int32_t& n);
  // GoToRecord's move, inside the relation's lock.
  int16_t MoveToRecord(TVlnRelation& relation, int32_t n);
  // NextInOrder's step, inside the relation's lock.
  int16_t StepForward(TVlnRelation& relation);
  int16_t NextInOrderLockHeld();
  int16_t IndexEdge(TVlnRelation& relation, bool first);
  // A memo or blob whole as bytes, a wide memo as wide text.
  int32_t ReadWholeValue(int type, int column, std::string& bytes, std::u16string& wide);
  void BuildCurrentKey();
  int32_t RecordOfKey(const uint8_t* key) const;

  // --- helpers of VlnAccessorEditing.cpp ---
  int16_t RecordError(int16_t status);
  std::string TableName();
  bool HasRight(uint16_t right);
  TVlnBlobData* PiecewiseEntry();
  // Grows the own buffers to the relation's record size; true when they
  // grew.
  bool FitBuffers(TVlnRelation& relation);
  // The current record's buffer, read from the table unless it is loaded
  // (or the edited one).  Called under the relation's read lock: another
  // process may have replaced a memo or blob, and freed the old chain, since
  // the record was loaded, but taking the lock is where such a change is
  // noticed, and its notification unloads the buffer.  Nullptr when the
  // read fails (status set).
  const uint8_t* FreshRecord(int16_t& status);
  // Called under the step's read lock once it has moved: reads the record
  // it landed on, unless steps only move or the record is the edited one.
  // A failed read leaves the buffer unloaded: the next GetRecordBuffer
  // reads again and reports it.
  void ReadStepped();
  void ReadStepped(TVlnRelation& relation);
  // ReadCurrentRecord of a current record above 0, with the relation the
  // caller holds locked.
  int16_t ReadCurrentRecord(TVlnRelation& relation);

  // --- fields, in the design's order ---
  uint16_t sessionNumber_;
  // The session last found by number (GetSession).
  TVlnKeptSession session_;
  // The relation last found in the slot, with the session list's generation
  // the session was found in and the session's count of slot changes then
  // (slotChanges_ points to the count of that session; read only while the
  // generation says the session is still there).
  mutable TVlnRelation* relation_ = nullptr;
  mutable uint64_t relationGeneration_ = 0;
  mutable uint64_t relationSlotChanges_ = 0;
  mutable const uint64_t* slotChanges_ = nullptr;
  std::string name_;
  uint16_t slot_;
  int32_t current_ = -1;
  bool nullRow_ = false;
  int32_t position_ = -1;
  bool loaded_ = false;
  std::vector<uint8_t> ownRecordBuffer_;
  uint8_t* recordBuffer_ = nullptr;
  int32_t edited_ = -1;
  std::vector<uint8_t> ownEditBuffer_;
  uint8_t* editBuffer_ = nullptr;
  TVlnBlobDataList pending_;
  int32_t saved_ = -1;
  uint8_t state_ = kAccessorBrowse;
  bool editBorrowed_ = false;
  bool currentDeleted_ = false;
  std::vector<uint8_t> currentKey_;
  // The record whose key an index step or edge put into currentKey_, until
  // its record is read or anything may have changed it (0: none): the read
  // then need not build the key again from the record.
  int32_t keyFromIndex_ = 0;
  // A step reads the record it lands on under its own lock; off while steps
  // only move (MoveBy, counting), whose records nobody reads.
  bool readOnStep_ = true;
  // Scratch keys of an index step, kept so that a step allocates nothing.
  std::vector<uint8_t> stepKey_, probeKey_;
  int index_ = kNoIndex;
  uint8_t orderKind_ = kOrderRecord;
  TVlnAccessorFilterRef filter_;
  std::unique_ptr<TVlnBookmarkList> bookmarks_;
  std::vector<uint8_t> lowerBound_;
  std::vector<uint8_t> upperBound_;
  std::unique_ptr<TVlnFulltextResult> fulltext_;
  int16_t piecewiseColumn_ = 0;
  bool piecewiseWrite_ = false;
  bool piecewiseReadOnly_ = false;
  TVlnRenumberEvent onRenumber_;
  TVlnAccessorEvent onChange_;
  TVlnAccessorEvent onReset_;
  int32_t keyLength_ = 4;
  int32_t recordSize_ = 0;
};

// The session's "Session_Default" accessor of the slot takes a copy of the
// buffer (unless it is its own current buffer), then the relation calculates
// the record with the mask.  0 or a negative status.
int16_t VlnRecalcRecord(uint16_t sessionNumber, uint16_t slot, uint8_t* buffer, uint8_t mask);
