// TDataSet: the data-set base of the data-access components, free of any
// user-interface library.  It keeps a ring of record buffers around a
// cursor that a descendant moves, the data set's state, its events, its
// fields and bookmarks, and the Locate/Lookup/FindFirst protocol; every
// operation on the real records is a virtual call that the descendant
// answers (the engine data set through the flat engine interface, the tests
// through an in-memory table).
//
// The ring.  buffers_ holds BufferCount() + 1 buffers; the first
// recordCount_ of them hold records in cursor order, buffers_[recordCount_]
// is the spare one that the next fetch fills.  activeRecord_ is the index
// of the record that field access sees; currentRecord_ the index of the
// buffer the descendant's cursor stands on (-1: unknown, brought back with
// UpdateCursorPos before the cursor is used).  Scrolling past either end
// of a full ring fetches into the spare buffer and rotates the pointers, so
// memory stays at BufferCount() + 1 buffers whatever the record count.
// BufferCount() is the largest BufferCount of the data links, at least 1.
//
// States and operations.  A state change is reported to the data sources
// as deUpdateState.  Calculating (dsCalcFields) and filtering (dsFilter)
// are temporary states: the base or the descendant enters them around
// OnCalcFields and OnFilterRecord and returns to the state before.  Key
// entry (dsSetKey) is entered by a descendant with SetState and left by
// Post or Cancel.  What each operation does in each state:
//
//   state \ op   Open   Close     Edit      Insert    Post      Cancel    Delete    Next
//   inactive     browse inactive  closed    closed    closed    inactive  closed    closed
//   browse       browse inactive  edit(1)   insert    browse(2) browse    browse(3) browse
//   edit         edit   inactive  edit      insert(4) browse    browse    browse    browse(4)
//   insert       insert inactive  insert    insert(4) browse    browse    browse(5) browse(4)
//   setkey       setkey inactive  edit(6)   insert(6) browse    browse    browse(5) browse(6)
//
//   closed: EDatabaseError "Operation kann mit einer geschlossenen Datenmenge
//           nicht ausgeführt werden"
//   (1) on an empty data set Edit inserts (state insert); a data set that
//       cannot be modified refuses Edit, Insert and Append with "Ein
//       schreibgeschützte Datenmenge kann nicht geändert werden" and stays in
//       browse (Delete: the descendant's InternalDelete refuses)
//   (2) Post outside edit and insert does nothing
//   (3) Delete on an empty data set: "Operation kann mit einer leeren
//       Datenmenge nicht ausgeführt werden"
//   (4) CheckBrowseMode first: posts a modified record, cancels an
//       unmodified one
//   (5) Delete while inserting or in key entry cancels them
//   (6) CheckBrowseMode first: key entry is posted (state browse)
// Key entry is entered by the descendant (SetState(dsSetKey)); Post and
// Cancel end it.
// DataSet_test.cpp holds the full table and checks it.
//
// Order of events and virtual calls.  The lines below are the contract;
// the test reads them from this header and compares them with what a
// descendant records (GetRecord, buffer allocation and field access are
// left out; the data set holds 3 records, the ring 2 buffers, and each
// operation starts on the first record in browse state unless it says
// otherwise).  InternalSetToRecord is the cursor brought onto the active
// record before an operation that works on it:
//
// ORDER open: BeforeOpen InternalOpen InternalInitFieldDefs AfterOpen AfterScroll
// ORDER insert: BeforeInsert BeforeScroll InternalInitRecord InternalInsert OnNewRecord AfterInsert AfterScroll
// ORDER append: BeforeInsert BeforeScroll InternalInitRecord InternalLast InternalInsert OnNewRecord AfterInsert AfterScroll
// ORDER edit: BeforeEdit InternalSetToRecord InternalEdit AfterEdit
// ORDER post (after edit): BeforePost InternalPost AfterPost
// ORDER cancel (after insert): BeforeCancel BeforeScroll InternalSetToRecord InternalCancel AfterCancel AfterScroll
// ORDER delete: BeforeDelete BeforeScroll InternalSetToRecord InternalDelete AfterDelete AfterScroll
// ORDER scroll (Next): BeforeScroll AfterScroll
// ORDER scroll (Last): BeforeScroll InternalLast AfterScroll
// ORDER refresh: BeforeRefresh InternalSetToRecord InternalRefresh AfterRefresh
// ORDER close: BeforeClose InternalClose AfterClose
//
// Errors of an operation (Post, Edit, Delete) go to OnPostError,
// OnEditError and OnDeleteError, which may answer fail (raise), abort
// (EAbort) or retry.  No buffer is freed while it is referenced: buffers
// live from open to close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/base/Component.h"
#include "components/base/DataSetTypes.h"
#include "components/base/Fields.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvStream.h"

class TDataSource;
class TDataSet;

using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// A descendant closes an active data set in its own destructor (after
// BeginDestroy), while its buffer and cursor functions can still be called.
class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // ---- opening and state
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }
  bool BOF() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return activeRecord_ >= recordCount_; }
  bool Found() const { return found_; }
  bool CanModify() { return GetCanModify(); }

  // ---- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int32_t MoveBy(int32_t distance);
  void Refresh();
  // Rebuilds the ring around the cursor's record: with rmExact the record
  // must be found again ("Datensatz nicht gefunden" otherwise); with
  // rmCenter it is put in the middle of the ring.
  void Resync(uint8_t mode);
  // Ends editing: a modified record is posted, an unmodified one cancelled;
  // key entry is posted.
  void CheckBrowseMode();
  void CheckActive() const;

  // ---- editing
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Appends a record with the values given (Null for fields not given).
  void AppendRecord(const std::vector<TVlnVariant>& values);
  void InsertRecord(const std::vector<TVlnVariant>& values);
  void SetModified(bool value) { modified_ = value; }
  // EDatabaseError "Datenmenge ist nicht im Bearbeitungs- oder
  // Einfügemodus" unless a record is being edited, inserted or keyed.
  void CheckEditing() const;

  // ---- bookmarks
  int32_t BookmarkSize() const { return bookmarkSize_; }
  bool BookmarkAvailable();
  // Empty when no bookmark is available.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0, 1 (a missing bookmark sorts after a given one).
  virtual int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // ---- searching and filtering
  virtual bool Locate(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                      TLocateOptions options);
  // The values of the result fields of the record found; one Null when
  // nothing is found.
  virtual std::vector<TVlnVariant> Lookup(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                                          const std::string& resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  const std::string& Filter() const { return filterText_; }
  virtual void SetFilterText(const std::string& text);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions options);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);

  // ---- counts and positions
  virtual int32_t GetRecordCount() { return -1; }
  int32_t RecordCount() { return GetRecordCount(); }
  virtual int32_t GetRecNo() { return -1; }
  virtual void SetRecNo(int32_t) {}
  virtual bool IsSequenced() { return true; }

  // ---- fields and definitions
  TFields& Fields() { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TIndexDefs& IndexDefs() { return indexDefs_; }
  TCheckConstraints& Constraints() { return constraints_; }
  // Reads the field definitions when they are out of date (opening the
  // cursor for information only when the data set is closed).
  void UpdateFieldDefs();
  // A field of the data set that the caller builds (persistent fields);
  // calculated fields are added this way.
  TField* AddField(std::unique_ptr<TField> field);
  bool DefaultFields() const { return defaultFields_; }
  int32_t CalcFieldsSize() const { return calcFieldsSize_; }
  bool AutoCalcFields = true;

  // The value of the field in the buffer of the current state; false when
  // it has none (value Null).  Descendants answer from their buffers.
  virtual bool GetFieldData(TField& field, TVlnVariant& value) = 0;
  // Writes a field through the checks of the state; the descendant stores
  // it (SetFieldData), then deFieldChange and the field's OnChange.
  void SetFieldValue(TField& field, const TVlnVariant& value);
  virtual ThvStream* CreateBlobStream(TField& field, TBlobStreamMode mode);

  // ---- the ring, for data links and descendants
  int32_t BufferCount() const { return bufferCount_; }
  int32_t RecordCountInBuffers() const { return recordCount_; }
  int32_t ActiveRecord() const { return activeRecord_; }
  TRecordBuffer ActiveBuffer() const {
    return activeRecord_ < static_cast<int32_t>(buffers_.size()) ? buffers_[static_cast<size_t>(activeRecord_)]
                                                                   : nullptr;
  }
  TRecordBuffer Buffer(int32_t index) const { return buffers_.at(static_cast<size_t>(index)); }
  // The buffer field access reads in the current state: active buffer in
  // browse, edit and insert (none when empty), the calculation buffer while
  // calculating; descendants add key entry and filtering.
  virtual TRecordBuffer GetActiveRecordBuffer();
  // Brings the descendant's cursor onto the active record.
  void UpdateCursorPos();
  void CursorPosChanged() { currentRecord_ = -1; }

  // ---- data sources
  void DataEvent(TDataEvent event, intptr_t info);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Recomputes the ring size from the data links.
  void UpdateBufferCount();

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ---- what a descendant answers
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TBookmark GetBookmarkData(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int32_t GetRecordSize() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalClose() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalHandleException() {}
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalLast() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalPost() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual void SetFieldData(TField& field, const TVlnVariant& value) = 0;
  virtual void ClearCalcFields(TRecordBuffer) {}
  virtual bool FindRecord(bool restart, bool goForward);
  // Before Open: asks the descendant for the cursor (InternalOpen), or for
  // the field definitions only.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  // InternalInitRecord, ClearCalcFields and the inserted flag.
  virtual void InitRecord(TRecordBuffer buffer);

  // ---- helpers for descendants
  void SetState(TDataSetState value);
  // Enters a temporary state (calculating, filtering) and answers the one
  // to go back to with RestoreState.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  // Computes the calculated fields of the buffer (state calculating).
  void GetCalcFields(TRecordBuffer buffer);
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  // Reads the definitions (InternalInitFieldDefs) and marks them updated.
  void InitFieldDefs();
  // One field per definition, when the data set has no persistent fields.
  void CreateFields();
  void DestroyFields();
  // Binds the fields to the definitions and lays out the calculated ones.
  void BindFields(bool binding);
  void SetBookmarkSize(int32_t size) { bookmarkSize_ = size; }
  void SetFound(bool value) { found_ = value; }
  void CheckBrowseModeOnly() const;
  void CheckCanModify();
  void ClearBuffers();
  // The buffer after the records of the ring, free for a fetch.
  TRecordBuffer SpareBuffer() const { return buffers_[static_cast<size_t>(recordCount_)]; }
  void SetCurrentRecord(int32_t index);
  void SetBufferCount(int32_t count);
  // Runs an operation and consults its error event.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);

  bool filtered_ = false;
  std::string filterText_;
  TFilterOptions filterOptions_ = 0;
  TFilterRecordEvent onFilterRecord_;

 private:
  void DoInternalOpen();
  void OpenCursorComplete();
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void ActivateBuffers();
  void MoveBuffer(int32_t from, int32_t to);
  void BeginInsertAppend();
  void EndInsertAppend();
  void FreeBuffers();
  void SetRecordValues(const std::vector<TVlnVariant>& values);
  static void Fire(const TDataSetNotifyEvent& event, TDataSet& dataSet) {
    if (event) event(dataSet);
  }

  TDataSetState state_ = dsInactive;
  std::vector<TRecordBuffer> buffers_;
  int32_t bufferCount_ = 0;
  int32_t recordCount_ = 0;
  int32_t activeRecord_ = 0;
  int32_t currentRecord_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  int32_t bookmarkSize_ = 0;
  int32_t calcFieldsSize_ = 0;
  TRecordBuffer calcBuffer_ = nullptr;
  TFields fields_;
  TFieldDefs fieldDefs_;
  TIndexDefs indexDefs_;
  TCheckConstraints constraints_;
  std::vector<TDataSource*> dataSources_;
};
