// TVlnDataSet: the data set over one engine cursor.  Its record buffers
// hold the engine record exactly as VlnGetRecord delivers it; a field value
// is decoded from those bytes only when it is read, link and relation
// columns are shown as the key texts of the records they refer to, and
// memos and blobs are cached per buffer on first access.  The data set
// does not open its cursor: a descendant does so in OpenEngineCursor (the
// table component) and hands the handle over with SetCursorHandle.
//
// Units: VlnDataSet.cpp (opening, navigation, bookmarks, editing,
// renumbering), VlnDataSetBuffer.h (the buffer layout),
// VlnDataSetFieldDefs.* (definitions and type tables),
// VlnDataSetFields.cpp (field values, links, relations),
// VlnDataSetBlobs.cpp and VlnBlobStream.* (blob cache and stream).
//
// Invariants:
// - A buffer's blob and relation cache slots belong to it alone and are
//   given up whenever it is refilled, emptied or freed.
// - A buffer whose record the engine has removed since it was read keeps
//   its deleted flag until it is refilled; Edit and Delete refuse it.
// - Every failed flat call raises through the component error convention;
//   a failed record read never shows as an empty row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSet.h"
#include "components/database/VlnDatabase.h"
#include "components/dataset/VlnBlobInterfaces.h"
#include "components/dataset/VlnDataSetBuffer.h"
#include "components/dataset/VlnDataSetFieldDefs.h"
#include "components/dataset/VlnDataSetRelations.h"
#include "engine/relations/relation/VlnLinkedFile.h"

class TVlnDataSet;

// Sender, field number, the text written, the record id (var) and whether
// the text stays unresolved (var, true on entry).
using TResolveLinkEvent = std::function<void(TVlnDataSet& sender, int32_t fieldNo, const std::u16string& linkInfo,
                                             int32_t& recordId, bool& cancel)>;
using TWriteFieldErrorEvent =
    std::function<void(TVlnDataSet& sender, TField& field, TDataAction& action, const std::exception& error)>;

// One cached memo, wide-memo or blob value.
struct TVlnBlobEntry {
  std::vector<uint8_t> Value;
  bool Loaded = false;
  bool Changed = false;
};

class TVlnDataSet : public TDataSet, public TVlnProgressSource, public IVlnLinkedBlobs {
 public:
  explicit TVlnDataSet(TComponent* owner = nullptr);
  ~TVlnDataSet() override;

  // ---- properties
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  // "5.0.17/" and the engine version as major.minor.release.
  std::string Version() const;
  TVlnFieldDefs& FieldDefsVln() { return fieldDefsVln_; }
  VlnDataSet::TVlnForeignKeyDefs& ForeignKeyDefs() { return foreignKeyDefs_; }
  TResolveLinkEvent OnResolveLink;
  TWriteFieldErrorEvent OnWriteFieldError;
  bool ResolveAllLinks = false;
  int32_t TableLevel() const { return tableLevel_; }
  int32_t CursorHandle() const { return cursor_; }
  const TVlnBufferLayout& Layout() const { return layout_; }
  void Assign(const TDataSet& source);

  // ---- database
  TVlnDatabase* GetDatabase();
  void ConnectDatabase();
  std::string GetTableDirectory();
  int32_t SessionHandle() const { return database_ != nullptr ? database_->SessionHandle() : -1; }
  // Raises the component engine error for a negative status.
  void Check(int32_t status, const std::string& text);

  // ---- records
  // -1 for an empty data set, 0 while inserting, else the physical number
  // of the record field access sees.
  int32_t GetCurrentRecordNo();
  void GotoRecordNo(int32_t n);
  void AppendCopy();
  void MarkModified() { SetModified(true); }
  void SyncCursor();
  // The engine's notification: record `removed` is gone from the cursor
  // and the record numbered `moved` (when not negative) now has its number.
  void RecordRenumbered(int32_t removed, int32_t moved);
  // True with the current record's bytes read into buffer (R bytes).
  bool GetCurrentRecord(uint8_t* buffer);
  virtual void GetOrderName(std::string& name);
  static std::string IndexFieldsToDefinition(const std::string& fields, TIndexOptions options,
                                             const std::string& descendingFields, const std::string& dataSetName,
                                             TVlnFieldDefs* fieldDefs = nullptr) {
    return VlnIndexFieldsToDefinition(fields, options, descendingFields, dataSetName, fieldDefs);
  }

  // ---- the base's operations
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void SetRecNo(int32_t n) override;
  bool IsSequenced() override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  TRecordBuffer GetActiveRecordBuffer() override;
  ThvStream* CreateBlobStream(TField& field, TBlobStreamMode mode) override;

  // ---- field values
  bool GetFieldData(TField& field, TVlnVariant& value) override;
  // Whether the field has a value in the record buffer; the value when
  // one is asked for.
  bool ReadFieldValue(TField& field, TVlnVariant* value, TRecordBuffer buffer);
  TVlnFieldDef& FieldDefOf(TField& field);
  // The record id a link field holds; "Feld %s ist kein Link-Feld" for
  // another field.
  int32_t GetLinkId(TField& field);
  void SetLinkId(TField& field, int32_t id);
  // The auto-number value of the buffer's record, 0 without such a column.
  int32_t GetRecordId(TRecordBuffer buffer);
  TRelations* GetRelations(TField& field, TRecordBuffer buffer);

  // ---- blobs
  const std::vector<uint8_t>& GetBlobBytes(TField& field, TRecordBuffer buffer);
  bool IsBlobModified(TField& field, TRecordBuffer buffer);
  void StoreBlob(TField& field, TRecordBuffer buffer, const std::vector<uint8_t>& value);
  void StoreBlobBytes(TField& field, TRecordBuffer buffer, int32_t count, const uint8_t* source, int64_t offset);
  void SetBlobChanged(TField& field, TRecordBuffer buffer);
  void FreeBlobCache(TRecordBuffer buffer);
  // Links the blob field of the active record to a file inside the
  // database's folder tree; a name the resolver would not follow is
  // refused.
  void LinkBlobFile(TField& field, const std::string& fileName) override;
  std::string GetLinkedBlobFileName(TField& field) override;
  // Why the last linked file read as empty (lfrFollowed when it did not).
  TVlnLinkedFileReason LastLinkedFileReason() const { return lastLinkedFileReason_; }
  // The folder linked blob files are resolved against.
  std::string LinkedFileFolder();
  std::string DatabaseFolder() override { return LinkedFileFolder(); }
  bool IsBlobField(const TField& field) const;
  void NotifyFieldChange(TField& field);

 protected:
  // Opens the engine cursor (the table component); a descendant connects
  // the database (ConnectDatabase) and calls SetCursorHandle.
  virtual void OpenEngineCursor() {}
  void SetCursorHandle(int32_t handle) { cursor_ = handle; }
  // Closes the engine cursor of the open data set and opens a new one on
  // the same table (no order, marks or links of the old one); the caller
  // positions the data set again.
  void ReopenEngineCursor();
  // A cursor of a remote session, which the engine never tells of
  // renumbering.
  virtual bool IsRemoteCursor() const { return cursor_ >= 256; }

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TBookmark GetBookmarkData(TRecordBuffer buffer) override;
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int32_t GetRecordSize() override { return layout_.RecordSize; }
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
  bool IsCursorOpen() override { return cursor_ > 0; }
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  bool GetCanModify() override { return canModify_; }
  void SetFieldData(TField& field, const TVlnVariant& value) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void OpenCursor(bool infoQuery) override;

 private:
  enum TPositionState : uint8_t { psOnRecord, psBeforeFirst, psAfterLast };

  TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck);
  void ReadCurrentRecord(TRecordBuffer buffer);
  void ClearRecordBuffer(TRecordBuffer buffer);
  void PositionOnRecord(int32_t n);
  void UpdateSequenceNumbers();
  void WriteRecordToEngine();
  void PostInsertOrEdit(bool inserting);
  void CheckNotDeleted(TRecordBuffer buffer);
  // On a cursor of a remote session, which is never told of renumbering:
  // marks the buffer deleted when the record at its number is another.
  void VerifyRemoteRecord(TRecordBuffer buffer);
  void FreeRelationCache(TRecordBuffer buffer);
  int32_t Session() const { return SessionHandle(); }

  void WriteFieldValue(TField& field, const TVlnVariant* value);
  void WriteLink(TField& field, TVlnFieldDef& def, const TVlnVariant* value, TRecordBuffer buffer);
  void WriteRelationText(TField& field, const TVlnVariant* value, TRecordBuffer buffer);
  // Resolves a link text to a record id of the field's target table, or
  // raises EConvertError when it stays unresolved.
  int32_t ResolveLinkText(TField& field, const std::u16string& text);
  std::unique_ptr<TRelations> LoadRelations(TField& field, TRecordBuffer buffer);
  // Writes the changed pairs of every relation field; a failed pair raises.
  void WriteRelations();
  std::u16string LinkText(int32_t column, int32_t id);
  void ReadCalcField(TField& field, TVlnVariant* value, const uint8_t* at);
  void WriteCalcField(TField& field, const TVlnVariant* value, uint8_t* at);

  int32_t BlobFieldIndex(const TField& field) const;
  TVlnBlobEntry* BlobEntry(TField& field, TRecordBuffer buffer, bool create);
  void ReadBlobFromEngine(TField& field, TRecordBuffer buffer, std::vector<uint8_t>& value);
  void WriteModifiedBlobs();

  TVlnBufferLayout layout_;
  std::vector<std::vector<TVlnBlobEntry>> blobCaches_;
  std::vector<std::vector<std::unique_ptr<TRelations>>> relationCaches_;
  TVlnFieldDefs fieldDefsVln_;
  VlnDataSet::TVlnForeignKeyDefs foreignKeyDefs_;
  TRecordBuffer filterBuffer_ = nullptr;
  std::vector<uint8_t> scratch_;
  bool canModify_ = false;
  int32_t copySource_ = 0;
  int32_t tableLevel_ = 0;
  int32_t cursor_ = 0;
  std::string databaseName_;
  TVlnDatabase* database_ = nullptr;
  TPositionState position_ = psBeforeFirst;
  std::vector<int32_t> blobFieldIndexes_;
  int32_t blobFieldCount_ = 0;
  TVlnLinkedFileReason lastLinkedFileReason_ = lfrFollowed;
};
