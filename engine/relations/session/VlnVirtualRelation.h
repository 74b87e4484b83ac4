// A relation that lets an existing relation (another slot's table, a query
// result) occupy a further table slot under a name of its own
// (TVlnVirtualRelation).
//
// It owns copies of the wrapped relation's columns, its own record buffer,
// open mark and listener list; every data operation goes to the wrapped
// relation, which it neither owns nor frees and which must outlive it.  It
// listens to the wrapped relation from creation to destruction and hands
// each notification on to its own listeners, so that accessors on it see
// changes made through the wrapped relation, and the wrapped relation's
// record-lock question reaches the accessors that edit through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"

// The number behind each override is the operation's slot in the base class. An operation that is
// not overridden here does not fail; it runs the base behaviour on this object's own columns,
// buffer and name. So a new virtual operation in TVlnRelation needs a decision: forward it here,
// or leave it to the base on purpose. The slot table in the unit test has to gain a line for it
// either way.
class TVlnVirtualRelation : public TVlnRelation {
 public:
  // Registers itself as a listener of the wrapped relation.
  TVlnVirtualRelation(TVlnServices* services, TVlnRelation& wrapped, const std::string& name);
  // Unregisters; the wrapped relation stays.
  ~TVlnVirtualRelation() override;

  TVlnRelation* GetWrapped() const { return wrapped_; }

  // Its own: the open mark, the name given at creation, the open that copies
  // the wrapped relation's layout, and the close that clears the mark.  The
  // inherited slots 0, 1, 2, 15, 17, 18, 35, 37 and 44 stay as they are.
  bool IsOpen() override { return open_; }                                                                    // 3
  // The name comes back exactly as given at creation, extension included, and GetTableName gives
  // the same text. A relation created as "Alias.DAT" therefore answers "Alias.DAT" to both,
  // although its Name() becomes "Alias" once it is open.
  void GetFileName(std::string& fileName) override { fileName = name_; }                                      // 6
  void GetTableName(std::string& tableName) override { tableName = name_; }                                   // 7
  // The mode is ignored, since the open flags are copied from the wrapped relation. The result is
  // 0 on every path. It is the only place that sets the open mark, and it does not open the
  // wrapped relation.
  int16_t DoOpen(int32_t mode) override;                                                                      // 16
  // Runs the base close on this object, not on the wrapped relation, which stays open for its
  // other users. The column copies and the buffer go with a successful close, so the next open
  // finds no columns and copies the wrapped relation's layout afresh.
  int16_t CloseAndRelease() override;                                                                         // 36

  // Everything else is the wrapped relation's, in slot order.
  bool IsReadOnly() override { return wrapped_->IsReadOnly(); }                                               // 4
  // This and IsReadOnly ask the wrapped relation at the moment of the call, whereas the open flags
  // held here are the copy made by the last DoOpen. The two can differ after the wrapped relation
  // has been reopened in another mode, until this relation is opened again.
  bool IsExclusive() override { return wrapped_->IsExclusive(); }                                             // 5
  int16_t GetLevel() override { return wrapped_->GetLevel(); }                                                // 8
  // Always the wrapped relation's current size. DoOpen uses it to size the buffer, so code that
  // fills RecordBuffer() relies on the wrapped relation's layout not having grown since the last
  // open here.
  int32_t GetRecordSize() override { return wrapped_->GetRecordSize(); }                                      // 9
  int32_t GetRecordCount() override { return wrapped_->GetRecordCount(); }                                    // 10
  int32_t GetCheckCount() override { return wrapped_->GetCheckCount(); }                                      // 11
  TVlnCheckDef* GetCheck(int32_t n) override { return wrapped_->GetCheck(n); }                                // 12
  int32_t GetForeignKeyCount() override { return wrapped_->GetForeignKeyCount(); }                            // 13
  TVlnForeignKeyDef* GetForeignKey(int32_t n) override { return wrapped_->GetForeignKey(n); }                 // 14
  int GetFirstIndexNo() override { return wrapped_->GetFirstIndexNo(); }                                      // 19
  int GetLastIndexNo() override { return wrapped_->GetLastIndexNo(); }                                        // 20
  // Index slots are the wrapped relation's own numbering, and the pointer is its own index object,
  // not a copy. Neither is tied to the lifetime of this virtual relation.
  TVlnIndexFile* GetIndex(int slot) override { return wrapped_->GetIndex(slot); }                             // 21
  int AddIndex(const std::string& name) override { return wrapped_->AddIndex(name); }                         // 22
  int16_t OpenIndex(int slot, const std::string& name) override { return wrapped_->OpenIndex(slot, name); }  // 23
  // Closes the index in the wrapped relation itself, so users who reach that relation directly
  // lose it as well.
  void CloseIndex(int slot) override { wrapped_->CloseIndex(slot); }                                          // 24
  void GetIndexFilePath(const std::string& name, std::string& path) override {                                // 25
    wrapped_->GetIndexFilePath(name, path);
  }
  void PublishIndexList() override { wrapped_->PublishIndexList(); }                                          // 26
  ThvFileSystem* GetFileSystem(int nameKind) override { return wrapped_->GetFileSystem(nameKind); }           // 27
  int32_t GetBlobSize(int column, int32_t blockRef) override { return wrapped_->GetBlobSize(column, blockRef); }  // 28
  int32_t GetMemoSize(int column, int32_t blockRef) override { return wrapped_->GetMemoSize(column, blockRef); }  // 29
  int16_t ReadMemoText(int column, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks,                // 30
                       std::string& text) override {
    return wrapped_->ReadMemoText(column, blockRef, maxLength, lineEndsAsBlanks, text);
  }
  uint16_t GetBlobFormatTag(int column, int32_t blockRef) override {                                          // 31
    return wrapped_->GetBlobFormatTag(column, blockRef);
  }
  int16_t ReadBlobData(int column, int32_t blockRef, std::vector<uint8_t>& data) override {                   // 32
    return wrapped_->ReadBlobData(column, blockRef, data);
  }
  int16_t ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) override {                     // 33
    return wrapped_->ReadWideMemoText(column, blockRef, text);
  }
  int16_t CheckIntegrity(TVlnRelation* result) override { return wrapped_->CheckIntegrity(result); }         // 34
  int16_t DeleteAllRecords() override { return wrapped_->DeleteAllRecords(); }                                // 38
  int16_t Flush() override { return wrapped_->Flush(); }                                                      // 39
  int16_t DiscardChanges() override { return wrapped_->DiscardChanges(); }                                    // 40
  int16_t GetStorageDirectory(std::string& directory) override {                                             // 41
    return wrapped_->GetStorageDirectory(directory);
  }
  int16_t GetColumnSource(int column, std::string& tableName, std::string& columnName) override {             // 42
    return wrapped_->GetColumnSource(column, tableName, columnName);
  }
  int32_t GetCapacity() override { return wrapped_->GetCapacity(); }                                          // 43
  // Searches the wrapped relation's columns, while GetColumnName reads the copies held here. A
  // name changed in a copy is therefore not found by this call, and after the wrapped relation has
  // gained a column the number returned may lie beyond the copies until they are taken again.
  int FindColumnByName(const std::string& name) override { return wrapped_->FindColumnByName(name); }         // 45
  int16_t GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) override {                                     // 46
    return wrapped_->GetTableKeyDescriptor(descriptor);
  }
  int16_t IndexFirst(int slot, uint8_t* key) override { return wrapped_->IndexFirst(slot, key); }             // 47
  int16_t IndexNext(int slot, uint8_t* key) override { return wrapped_->IndexNext(slot, key); }               // 48
  int16_t IndexLast(int slot, uint8_t* key) override { return wrapped_->IndexLast(slot, key); }               // 49
  int16_t IndexPrior(int slot, uint8_t* key) override { return wrapped_->IndexPrior(slot, key); }             // 50
  // Record numbers are shared with the wrapped relation: number 5 here is number 5 there. No
  // mapping is kept, which is why renumbering notices can be handed on unchanged.
  int32_t FirstRecordNo() override { return wrapped_->FirstRecordNo(); }                                      // 51
  int32_t NextRecordNo(int32_t n) override { return wrapped_->NextRecordNo(n); }                              // 52
  int32_t PriorRecordNo(int32_t n) override { return wrapped_->PriorRecordNo(n); }                            // 53
  int32_t LastRecordNo() override { return wrapped_->LastRecordNo(); }                                        // 54
  // There is no counter here. Records added through this relation and records added directly take
  // their numbers from the same source.
  int16_t AssignAutoIncValue(uint8_t* record) override { return wrapped_->AssignAutoIncValue(record); }       // 55
  int16_t NoteAutoIncValue(const uint8_t* record) override { return wrapped_->NoteAutoIncValue(record); }     // 56
  int16_t ReturnAutoIncValue(int32_t value) override { return wrapped_->ReturnAutoIncValue(value); }          // 57
  int16_t ReadRecord(int32_t n, uint8_t* record) override { return wrapped_->ReadRecord(n, record); }         // 58
  int16_t InitRecord(uint8_t* record) override { return wrapped_->InitRecord(record); }                       // 59
  // Does not notify listeners itself. The wrapped relation tells its listeners, listener_ among
  // them, and listener_ tells the ones registered here. A Notify added to this or another writing
  // operation would report the same change twice.
  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList* pending) override {                                 // 60
    return wrapped_->AppendRecord(record, pending);
  }
  int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, TVlnBlobDataList* pending,               // 61
                       int32_t n) override {
    return wrapped_->ModifyRecord(newRecord, oldRecord, pending, n);
  }
  int16_t DeleteRecord(const uint8_t* image, int32_t n) override { return wrapped_->DeleteRecord(image, n); }  // 62
  // Has to go to the wrapped relation, because the column copies carry no calculations.
  int16_t CalculateRecord(uint8_t* record, uint8_t kinds) override {                                          // 63
    return wrapped_->CalculateRecord(record, kinds);
  }
  int32_t GetNextAutoIncValue() override { return wrapped_->GetNextAutoIncValue(); }                          // 64
  int16_t WriteMemoText(uint8_t* record, int column, const std::string& text) override {                      // 65
    return wrapped_->WriteMemoText(record, column, text);
  }
  int16_t WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) override {             // 66
    return wrapped_->WriteBlobData(record, column, data);
  }
  int16_t WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) override {               // 67
    return wrapped_->WriteWideMemoText(record, column, text);
  }
  int16_t GetTextById(int32_t autoNumber, std::u16string& text) override {                                    // 68
    return wrapped_->GetTextById(autoNumber, text);
  }
  int FindFulltextIndex(const std::string& name) override { return wrapped_->FindFulltextIndex(name); }       // 69
  int16_t FulltextSearch(const std::string& indexName, const std::u16string& query, TVlnFulltextResult& result,  // 70
                         int mode, int32_t reserved) override {
    return wrapped_->FulltextSearch(indexName, query, result, mode, reserved);
  }
  // From here to ReleaseShareLock the lock state lives in the wrapped relation alone. A lock taken
  // through this object shows in the depths that relation reports, and its release has to be
  // matched there, whichever of the two objects the calls go through.
  int GetUserCount() override { return wrapped_->GetUserCount(); }                                           // 71
  int GetReadLockDepth() override { return wrapped_->GetReadLockDepth(); }                                    // 72
  int GetWriteLockDepth() override { return wrapped_->GetWriteLockDepth(); }                                  // 73
  int CheckForeignChanges() override { return wrapped_->CheckForeignChanges(); }                              // 74
  int16_t TryReadLock() override { return wrapped_->TryReadLock(); }                                          // 75
  int16_t TryWriteLock() override { return wrapped_->TryWriteLock(); }                                        // 76
  int16_t ShareLock() override { return wrapped_->ShareLock(); }                                              // 77
  int16_t ReadLock() override { return wrapped_->ReadLock(); }                                                // 78
  int16_t WriteLock() override { return wrapped_->WriteLock(); }                                              // 79
  void ReleaseReadLock() override { wrapped_->ReleaseReadLock(); }                                            // 80
  int16_t ReleaseWriteLock() override { return wrapped_->ReleaseWriteLock(); }                                // 81
  int16_t ReleaseShareLock() override { return wrapped_->ReleaseShareLock(); }                                // 82
  // The caller's listener is passed on as it is, not replaced by listener_, so the wrapped
  // relation learns which accessor asks. It meets the accessors registered here through
  // WrappedListener::HoldsRecordLock.
  int16_t LockRecord(int32_t n, IRelationListener* listener) override {                                       // 83
    return wrapped_->LockRecord(n, listener);
  }
  int16_t RenameRecordLock(int32_t oldNo, int32_t newNo) override {                                            // 84
    return wrapped_->RenameRecordLock(oldNo, newNo);
  }
  int16_t UnlockRecord(int32_t n) override { return wrapped_->UnlockRecord(n); }                              // 85
  int16_t Resynchronize(int32_t reserved, int32_t publishedIndexCount, int64_t changeCounter) override {      // 86
    return wrapped_->Resynchronize(reserved, publishedIndexCount, changeCounter);
  }

 private:
  // What the wrapped relation tells the virtual one, handed on to the
  // virtual relation's own listeners.
  class WrappedListener : public IRelationListener {
   public:
    // Keeps a reference to a relation that is still under construction. That is allowed because
    // nothing is read from it until the wrapped relation first calls the listener.
    explicit WrappedListener(TVlnVirtualRelation& owner) : owner_(owner) {}
    std::string GetName() override;
    void RecordRenumbered(int32_t a, int32_t b) override;
    void RecordModified(int32_t recordNo) override;
    void RecordsChanged() override;
    void AllRecordsDeleted() override;
    void AllowIndexDrop(int slot, bool& allow) override;
    void IndexChanged(int slot) override;
    // Unlike the notices above, this one gathers an answer: true as soon as one listener of the
    // virtual relation holds the record. Without it the wrapped relation would grant a record that
    // is being edited through the virtual relation.
    bool HoldsRecordLock(int32_t recordNo) override;

   private:
    TVlnVirtualRelation& owner_;
  };

  // This relation's own state, independent of whether the wrapped relation is open.
  bool open_ = false;
  std::string name_;
  // Not owned and set only by the constructor. The forwarding calls and the destructor use it
  // without a check, so it has to stay valid for the whole life of this object.
  TVlnRelation* wrapped_;
  // A member, so it lives exactly as long as its owner and its address stays fixed while it is
  // registered with the wrapped relation.
  WrappedListener listener_{*this};
};
