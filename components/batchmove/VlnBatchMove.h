// The batch-move component (TVlnBatchMove): moves records between an
// engine data set and either a file (dBase, delimited text, XML data packet,
// native table) or any other data set.  File transfers run inside the
// engine through the flat import and export functions; data-set transfers
// go record by record through the data-set base.
//
// The engine data set is any data set that implements IVlnBatchMoveDataSet
// (the table component does).  Data-set transfers in modes other than
// append need a table component as target: its key search finds the
// records to update or delete, and copy mode creates its table anew.
//
// Invariants:
// - Every check raises before anything is moved; copy mode deletes the
//   target's table only after all of them have passed.
// - Progress reaches at most one batch move at a time in the process; the
//   callback never lets an exception into the engine: a handler's
//   exception stops the transfer and is raised again after the flat call.
// - After Execute, also after an exception, the engine data set's controls
//   are enabled again and the source's filter is what it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/base/Component.h"
#include "components/base/DataSet.h"

enum TVlnTableFormat : uint8_t { tffDBase, tffSDF, tffMyBase, tffVln };
enum TVlnCharSet : uint8_t { tcsAnsi, tcsOem };
enum TBatchMoveDirection : uint8_t { bmdImport, bmdExport };
enum TVlnBatchMode : uint8_t { tbmAppend, tbmUpdate, tbmAppendUpdate, tbmCopy, tbmDelete };

// Sender, the percentage done, and whether to stop.
using TVlnBatchProgressEvent = std::function<void(TObject* sender, uint8_t percentDone, bool& stop)>;

// What a field of an engine data set is.
enum class TVlnFieldRole : uint8_t { Plain, Link, Relation, AutoInc };

// What the batch move needs of an engine data set.  The const members
// carry the names and signatures of the engine data set's own, which they
// stand for.
class IVlnBatchMoveDataSet {
 public:
  virtual ~IVlnBatchMoveDataSet() = default;
  // Open, or given a database to open in.
  virtual bool HasDatabase() = 0;
  virtual int32_t SessionHandle() const = 0;
  // The flat cursor of the open data set.
  virtual int32_t CursorHandle() const = 0;
  // The relation of its table; 0 for a data set that is no table.
  virtual int32_t RelationHandle() = 0;
  virtual int32_t TableLevel() const = 0;
  virtual void DisableControls() = 0;
  virtual void EnableControls() = 0;
  virtual TVlnFieldRole RoleOf(TField& field) = 0;
  // The record id a link field holds, and the setter.
  virtual int32_t LinkedRecordId(TField& field) = 0;
  virtual void SetLinkedRecordId(TField& field, int32_t id) = 0;
};

class TVlnFieldDefs;
namespace VlnDataSet {
class TVlnTable;
}

class TVlnBatchMove : public TComponent {
 public:
  explicit TVlnBatchMove(TComponent* owner = nullptr);
  ~TVlnBatchMove() override;

  // The engine data set; one that does not implement IVlnBatchMoveDataSet
  // counts as none.  Both data sets are forgotten when they are freed.
  TDataSet* VlnDataSet() const { return vlnDataSet_; }
  void SetVlnDataSet(TDataSet* dataSet);
  std::string FileName;
  TVlnTableFormat FileType = tffDBase;
  TVlnCharSet CharSet = tcsAnsi;
  char Quote = '\0';
  char Separator = '\0';
  bool ColumnNames = false;
  TBatchMoveDirection Direction = bmdImport;
  bool RecalcAutoInc = true;
  TVlnBatchMode Mode = tbmAppend;
  // The other side of a data-set transfer; takes precedence over FileName.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  TVlnBatchProgressEvent OnProgress;

  const std::u16string& Filter() const { return filter_; }
  void SetFilter(const std::u16string& text) { filter_ = text; }
  const std::vector<std::string>& Mappings() const { return mappings_; }
  void SetMappings(const std::vector<std::string>& lines) { mappings_ = lines; }

  bool LinksAsIds = true;
  int32_t MovedCount = 0;
  int32_t RejectedCount = 0;

  void Execute();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Watches the data set for its end unless the other reference holds it.
  void Reference(TDataSet*& slot, TDataSet* dataSet, TDataSet* other);
  void FileTransfer(IVlnBatchMoveDataSet& engine);
  void Export(IVlnBatchMoveDataSet& engine);
  void Import(IVlnBatchMoveDataSet& engine);
  std::vector<int16_t> ImportColumnMap(int32_t cursor);
  void DataSetTransfer();
  void CopyDefinitions(TDataSet& source, TVlnFieldDefs& defs, int32_t level);
  void RecreateTarget(TDataSet& source, VlnDataSet::TVlnTable& target);
  std::vector<TField*> FieldMap(TDataSet& source, TDataSet& target);
  TVlnVariant ReadValue(TDataSet& source, TField& field);
  void WriteValue(TDataSet& target, TField& field, const TVlnVariant& value);
  void Progress(uint8_t percent, bool& stop);

  TDataSet* vlnDataSet_ = nullptr;
  TDataSet* dataSet_ = nullptr;
  std::u16string filter_;
  std::vector<std::string> mappings_;
};
