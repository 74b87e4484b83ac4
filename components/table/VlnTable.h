// TVlnTable: the data set of one named engine table.  It opens the table
// through its database component (which reuses a relation already open
// under that name), creates, deletes, renames and empties tables, adds
// and drops indexes and selects the index that orders the cursor.
//
// Units: VlnTable.cpp (opening, properties, index selection),
// VlnTableKeys.cpp (key search), VlnTableSearch.* (Locate, Lookup),
// VlnTableFilter.cpp (SQL filter, FindFirst and the like),
// VlnTableMasterDetail.cpp (following a master),
// VlnTableOperations.cpp (table and index operations), VlnTableRecords.*
// (the records handed to the engine and the name rules).
//
// Invariants:
// - The key buffers exist exactly while the data set is open.
// - MasterSource and FullTextTable, when set, are components this table
//   gets free notifications of, so neither outlives what it names.
// - IndexName always holds the index file name the cursor was ordered by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/batchmove/VlnBatchMove.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTableRecords.h"
#include "language/scripting/VlnScriptingDatabase.h"

namespace VlnDataSet {

class TVlnTable : public TVlnDataSet, public IVlnBatchMoveDataSet {
 public:
  explicit TVlnTable(TComponent* owner = nullptr);
  ~TVlnTable() override;

  // ---- properties
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  // The level of the table last opened, or the one CreateTable will use.
  int32_t TableLevel() const override { return tableLevel_; }
  void SetTableLevel(int32_t level);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  std::u16string Password;
  uint8_t EncryptionMethod = 0;
  std::string LangDriver;
  int32_t Capacity = 10000000;
  TVlnFlushMode FlushMode = tfmDefault;

  // ---- table operations (VlnTableOperations.cpp)
  void CreateTable();
  void DeleteTable();
  void RenameTable(const std::string& newName);
  void EmptyTable();
  // Restructures the open table to FieldDefsVln and the primary indexes of
  // IndexDefs; the data set is open again afterwards, also on failure.
  void AlterTable();
  bool Exists();
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                const std::string& descendingFields = "");
  void DropIndex(const std::string& name);
  void RegenerateIndexes(const std::string& name);
  std::string GetTableBaseName() const { return VlnUpperTableBaseName(tableName_); }
  TVlnTableHeaderSpec HeaderSpec() const;

  // Reads IndexDefs from the engine (the relation must be open).
  void UpdateIndexDefs();
  // Read from the engine on open (the cursor is opened for the read when
  // the table is closed).
  void UpdateFulltextIndexDefs();
  void UpdateConstraints();
  void UpdateForeignKeyDefs();
  TVlnFulltextIndexDefs& FulltextIndexDefs() { return fulltextIndexDefs_; }

  // The table's file: from the engine's header when open, else the
  // database's folder ("\" for a single file) joined with TableName.
  std::string GetTableFileName();
  // The table's usage record from its lock file (head and one entry per
  // session slot).
  std::vector<uint8_t> GetTableUsage();
  // The fields of the data set's key: the base's, else those of the first
  // unique index whose fields are all in the data set.
  std::string PSGetKeyFields();
  // Copies the table's settings from another table component (the data
  // set's own first); any other source changes nothing more.
  void Assign(TVlnTable& source);

  // ---- keys (VlnTableKeys.cpp)
  // Enters key entry: the key fields are then written into the search key.
  void SetKey();
  // The record whose key in the current index equals the search key;
  // false (the position stays) when there is none.
  bool GotoKey();
  // The first record whose key is not below the search key, else the last.
  void GotoNearest();
  TRecordBuffer GetActiveRecordBuffer() override;

  // ---- searching (VlnTableSearch.cpp)
  bool Locate(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
              TLocateOptions options) override;
  std::vector<TVlnVariant> Lookup(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                                  const std::string& resultFields) override;

  // ---- filtering (VlnTableFilter.cpp): Filter is an SQL search condition
  // the engine evaluates into the cursor's marks; Filtered moves the
  // cursor in the marked order.
  void SetFiltered(bool value) override;
  void SetFilterText(const std::string& text) override;
  void SetFilterOptions(TFilterOptions options) override;
  // Narrows to the records holding the words, through the full-text index
  // FulltextIndexName from level 4, below through the keyword table
  // FullTextTable.
  const std::string& WordFilter() const { return wordFilter_; }
  void SetWordFilter(const std::string& words);
  std::string FulltextIndexName;
  void AddFulltextIndexDef(const std::string& name, const std::string& fields, const std::string& dictionary);
  // The keyword table of the older kind of full-text index (levels below
  // 4); cleared when that component is freed.
  TVlnTable* FullTextTable() const { return fullTextTable_; }
  void SetFullTextTable(TVlnTable* table);
  // Builds FullTextTable's words of the fields (";" or ","-separated),
  // linked through the relation column relationField.
  void CreateFulltextLinkIndex(const std::string& fields, const std::string& relationField, int32_t frequencyLimit,
                               const std::string& stopWordFile);
  virtual void ApplyFilter(const std::string& text, const std::string& words, TFilterOptions options);
  void EnsureFilterApplied();

  // ---- master/detail (VlnTableMasterDetail.cpp): a table master is
  // followed through the engine's link of the two cursors, any other
  // master through a condition on its field values.
  TDataSource* MasterSource() const { return masterSource_; }
  // Refuses a source whose chain of masters leads back to this table.
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(const std::string& fields);
  const std::string& DetailFields() const { return detailFields_; }
  void SetDetailFields(const std::string& fields);
  // The engine's link text to a table master.
  std::string MasterLinkText(TVlnTable& master);

  // ---- what the batch move needs (VlnTable.cpp)
  bool HasDatabase() override { return !DatabaseName().empty(); }
  int32_t SessionHandle() const override { return TVlnDataSet::SessionHandle(); }
  int32_t CursorHandle() const override { return TVlnDataSet::CursorHandle(); }
  int32_t RelationHandle() override;
  // The base data set has no control updates to hold back: nested calls
  // are only counted.
  void DisableControls() override { ++controlsDisabled_; }
  void EnableControls() override {
    if (controlsDisabled_ > 0) --controlsDisabled_;
  }
  bool ControlsDisabled() const { return controlsDisabled_ > 0; }
  TVlnFieldRole RoleOf(TField& field) override;
  int32_t LinkedRecordId(TField& field) override { return GetLinkId(field); }
  void SetLinkedRecordId(TField& field, int32_t id) override { SetLinkId(field, id); }

  // The view of the scripting layer on the current record; valid while
  // the table lives.
  TVlnScriptingTable* ScriptingTable() { return &scripting_; }

 protected:
  void OpenEngineCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInsert() override;
  void InternalRefresh() override;
  bool FindRecord(bool restart, bool goForward) override;
  bool GetCanModify() override { return !readOnly_ && TVlnDataSet::GetCanModify(); }
  void Notification(TComponent* component, TOperation operation) override;

 private:
  class TScripting : public TVlnScriptingTable {
   public:
    explicit TScripting(TVlnTable& table) : table_(table) {}
    int16_t CursorHandle() const override { return static_cast<int16_t>(table_.CursorHandle()); }
    int32_t CurrentRecordNo() const override { return table_.GetCurrentRecordNo(); }
    bool Editing() const override { return table_.State() == dsEdit || table_.State() == dsInsert; }
    const uint8_t* ActiveBuffer() const override { return table_.GetActiveRecordBuffer(); }
    int32_t RecordSize() const override { return table_.Layout().RecordSize; }

   private:
    TVlnTable& table_;
  };

  // The relation of TableName in the database's session (opened when it
  // is not); raises when it cannot be opened.
  int16_t OpenRelation();
  void SelectIndex();
  void CreateIndexes(int16_t relation);
  void CreateFulltextIndexes(int16_t relation);
  // Runs read on the engine cursor, opened for it (and closed again) when
  // the table is closed.
  template <typename Read>
  void WithCursorFor(Read read);
  void CheckClosed();
  std::string IndexFileName(const std::string& name) const { return VlnIndexFileName(name, TableLevel()); }

  // Positions on the record VlnFindRecord answered with; false for 0.
  bool FindKey(bool exact);
  // The number of the first record the key values select, with the cursor
  // on it; 0 when none.
  int32_t LocateRecord(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                       TLocateOptions options, bool position);
  // Locate while Filtered with OnFilterRecord: the first record of the
  // data set's order that the condition selects and the event accepts.
  int32_t LocateAccepted(const std::u16string& condition, int16_t flags);
  // The word filter below level 4: the records the keyword table links to
  // the words become the marks (with a filter text, those of its marks).
  void SearchKeywordTable(const std::string& words, bool withFilterText);
  // The n:m relation table of the relation column, opened in the session
  // when it is not; its file name as the engine gives it (8-bit).  The column is UTF-8.
  std::string OpenRelationTable(const std::string& column);
  void UpdateMasterLink();
  void LinkToMaster();
  void MasterChanged();
  void MasterDisabled();
  // The master when the link has one that is open.
  TDataSet* ActiveMaster() const;
  void AllocKeyBuffers();
  void FreeKeyBuffers();

  std::string tableName_;
  std::string indexName_;
  int32_t tableLevel_ = 4;
  bool readOnly_ = false;
  bool exclusive_ = false;
  TDataSource* masterSource_ = nullptr;
  std::string masterFields_;
  std::string detailFields_;
  std::unique_ptr<TMasterDataLink> masterLink_;
  // The detail's records are the marks of a condition on the master values.
  bool linkedByCondition_ = false;
  std::string wordFilter_;
  // A filter text or word filter is set: the marks are the filter's.
  bool HasFilter() const { return !Filter().empty() || !wordFilter_.empty(); }
  // The filter text and options have been handed to the engine.
  bool filterApplied_ = false;
  // The search key and two more, record buffers of the data set's layout.
  std::vector<TRecordBuffer> keyBuffers_;
  // The record Lookup reads, while it reads it.
  TRecordBuffer lookupBuffer_ = nullptr;
  TScripting scripting_{*this};
  TVlnFulltextIndexDefs fulltextIndexDefs_;
  TVlnTable* fullTextTable_ = nullptr;
  int32_t controlsDisabled_ = 0;
};

}  // namespace VlnDataSet
