// The batch-move component (see VlnBatchMove.h).
#include "components/batchmove/VlnBatchMove.h"
#include "components/batchmove/VlnMappingLine.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <exception>

#include "components/base/Fields.h"
#include "components/table/VlnTable.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// The engine's column type of record ids (auto-increment columns).
constexpr int32_t kRecordIdType = 9;

// The batch move the engine's progress callback reports to.
std::atomic<TVlnBatchMove*> reporting{nullptr};
// A handler's exception, kept while the engine runs.
thread_local std::exception_ptr pendingError;

// Its lifetime is that of one Execute: the destructor clears the registration on return and on an
// exception alike, so the engine's callback cannot reach a batch move that has finished. Copying
// is deleted because the end of a copy would clear the registration while the transfer still runs.
struct ProgressTarget {
  explicit ProgressTarget(TVlnBatchMove* move) { reporting.store(move); }
  ~ProgressTarget() { reporting.store(nullptr); }
  ProgressTarget(const ProgressTarget&) = delete;
  ProgressTarget& operator=(const ProgressTarget&) = delete;
};

// Tells a bare number from a name for ImportColumnMap. An empty text counts as no number, and so
// does one with a sign, a blank or a "$".
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Resolves one side of a mapping line, by 1-based position first and otherwise by name. A position
// beyond the last field gives null, as "$7" does for a data set of three fields; callers that
// report an unknown column test for that null.
TField* FieldOf(TDataSet& dataSet, const std::string& text) {
  const int n = VlnMappingPosition(text);
  if (n > 0) return n <= dataSet.FieldCount() ? dataSet.Fields()[n - 1] : nullptr;
  return dataSet.FindField(text);
}

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
}

// The rounded percentage; a total of 0 counts as equal to done.
uint8_t PercentOf(int32_t done, int32_t total) {
  if (total <= 0) return 100;
  // Calculated in double, so done times 100 cannot overflow. 1 of 3 gives 33 and 2 of 3 gives 67.
  const double percent = std::round(static_cast<double>(done) * 100.0 / static_cast<double>(total));
  // The clamp comes before the cast because converting a double outside the range of uint8_t is
  // undefined.
  return static_cast<uint8_t>(std::clamp(percent, 0.0, 100.0));
}

}  // namespace

// The engine's progress callback for file transfers.
static int16_t BatchMoveProgress(int32_t done, int32_t total) {
  // Returns 0 to go on and 1 to stop. Without a registered move or a handler the transfer just
  // goes on.
  TVlnBatchMove* move = reporting.load();
  if (move == nullptr || !move->OnProgress) return 0;
  bool stop = false;
  try {
    move->OnProgress(move, PercentOf(done, total), stop);
  } catch (...) {
    // The engine's frames lie between this callback and the flat call, so the exception is parked
    // here and the engine is told to stop. The slot is thread-local: RaisePendingError finds it on
    // the thread that ran the callback.
    pendingError = std::current_exception();
    return 1;
  }
  return stop ? 1 : 0;
}

// Export and Import call this directly after the flat call and before they look at its result, so
// a handler's own exception wins over whatever status the stopped engine returned.
static void RaisePendingError() {
  if (!pendingError) return;
  std::exception_ptr error = pendingError;
  // Emptied before the rethrow, otherwise the next file transfer on this thread would raise the
  // same exception again.
  pendingError = nullptr;
  std::rethrow_exception(error);
}

TVlnBatchMove::TVlnBatchMove(TComponent* owner) : TComponent(owner) {}
TVlnBatchMove::~TVlnBatchMove() = default;

// The path for data-set transfers. No engine frame lies in between, so a handler's exception
// passes straight up to the catch block of DataSetTransfer.
void TVlnBatchMove::Progress(uint8_t percent, bool& stop) {
  if (OnProgress) OnProgress(this, percent, stop);
}

// Both slots share one free notification per data set. If both hold A and one is set to B, A stays
// watched because the other slot still points to it. Passing null just gives up the old reference.
void TVlnBatchMove::Reference(TDataSet*& slot, TDataSet* dataSet, TDataSet* other) {
  if (slot == dataSet) return;
  if (slot != nullptr && slot != other) RemoveFreeNotification(slot);
  slot = dataSet;
  if (dataSet != nullptr) FreeNotification(dataSet);
}

void TVlnBatchMove::SetVlnDataSet(TDataSet* dataSet) { Reference(vlnDataSet_, dataSet, dataSet_); }
void TVlnBatchMove::SetDataSet(TDataSet* dataSet) { Reference(dataSet_, dataSet, vlnDataSet_); }

// Two separate tests instead of an else, because the same data set may sit in both slots and then
// both pointers have to be cleared.
void TVlnBatchMove::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == vlnDataSet_) vlnDataSet_ = nullptr;
  if (component == dataSet_) dataSet_ = nullptr;
}

void TVlnBatchMove::Execute() {
  // The cast gives null for a null pointer as well as for a data set without the interface, and
  // both end in the same message.
  auto* engine = dynamic_cast<IVlnBatchMoveDataSet*>(vlnDataSet_);
  if (vlnDataSet_ == nullptr || engine == nullptr)
    DatabaseErrorFmt("No VorlaneDB data set defined for batch move %s.", Name().c_str());
  // A closed data set is accepted here if it has a database, since a data-set transfer can create
  // and open its table itself. FileTransfer is stricter and wants it open.
  if (!vlnDataSet_->Active() && !engine->HasDatabase())
    DatabaseErrorFmt("VorlaneDB data set %s must be open or have database set.", vlnDataSet_->Name().c_str());
  if (FileName.empty() && dataSet_ == nullptr)
    DatabaseErrorFmt("%s: Either FileName or DataSet must be set for batch move.", Name().c_str());
  ProgressTarget target(this);
  engine->DisableControls();
  try {
    if (dataSet_ != nullptr) DataSetTransfer();
    else FileTransfer(*engine);
  } catch (...) {
    // A failed import may already have stored some records, so the refresh is done on this path
    // too. The test of Active matters because copy mode closes the target before it builds the new
    // table.
    if (Direction == bmdImport && vlnDataSet_->Active()) vlnDataSet_->Refresh();
    engine->EnableControls();
    throw;
  }
  if (Direction == bmdImport && vlnDataSet_->Active()) vlnDataSet_->Refresh();
  engine->EnableControls();
}

// ==============================================================================
// File transfers
// ==============================================================================

void TVlnBatchMove::FileTransfer(IVlnBatchMoveDataSet& engine) {
  // The flat functions work on the cursor of the open data set, so having a database is not enough
  // for a file.
  if (!vlnDataSet_->Active()) DatabaseErrorFmt("VorlaneDB data set %s is not open.", vlnDataSet_->Name().c_str());
  if (Direction == bmdExport) Export(engine);
  else Import(engine);
}

// Writes the columns in table order; Mappings are not consulted here, while Filter goes to the
// engine as the condition. A result of 0 or more is the number of records, a negative one a
// status.
void TVlnBatchMove::Export(IVlnBatchMoveDataSet& engine) {
  if (FileType > tffVln) DatabaseError("Cannot export to this data format.");
  const int32_t cursor = engine.CursorHandle();
  // The lower bound of 0 keeps a negative return value from distorting the size of the map.
  const int32_t columns = std::max(VlnGetColumnCount(cursor), 0);
  // One entry more than there are columns, left at 0. Three columns give 1, 2, 3, 0.
  std::vector<int16_t> map(static_cast<size_t>(columns) + 1, 0);
  for (int32_t i = 0; i < columns; ++i) map[static_cast<size_t>(i)] = static_cast<int16_t>(i + 1);
  const std::string file = ToEngineName(FileName);
  const std::string condition = hvWideToAnsi(filter_);
  int32_t result = 0;
  switch (FileType) {
    case tffDBase:
      result = VlnExportDBase(cursor, file.c_str(), CharSet, map.data(), condition.c_str(), BatchMoveProgress);
      break;
    case tffSDF:
      result = VlnExportText(cursor, file.c_str(), static_cast<uint8_t>(Quote), static_cast<uint8_t>(Separator),
                             ColumnNames ? 1 : 0, CharSet, map.data(), condition.c_str(), BatchMoveProgress);
      break;
    case tffMyBase:
      result = VlnExportXml(cursor, file.c_str(), map.data(), condition.c_str(), BatchMoveProgress);
      break;
    case tffVln:
      result = VlnExportNative(cursor, file.c_str(), map.data(), condition.c_str(), BatchMoveProgress);
      break;
  }
  RaisePendingError();
  // Tested before the general case because this status has a cause the user can act on: the kind
  // of data set chosen.
  if (result == kVlnStatusInvalidCursor)
    DatabaseErrorFmt("%s: \"%s\" must be an open database table (not a result set and not a detail table).",
                     Name().c_str(), vlnDataSet_->Name().c_str());
  if (result < 0)
    VlnDatabaseErrorFmt(engine.SessionHandle(), result, "Exporting from table \"%s\" into file \"%s\"",
                        vlnDataSet_->Name().c_str(), FileName.c_str());
  // Reached on success alone; after an error MovedCount keeps the value it had before.
  MovedCount = result;
}

// Entry i belongs to table column i + 1 and holds the 1-based file column that feeds it; 0 stands
// for no file column. A line with target column 3 and file column 1 sets map[2] to 1. Every faulty
// line raises here, before Import has called the engine's import function.
std::vector<int16_t> TVlnBatchMove::ImportColumnMap(int32_t cursor) {
  const int32_t columns = std::max(VlnGetColumnCount(cursor), 0);
  std::vector<int16_t> map(static_cast<size_t>(columns) + 1, 0);
  if (mappings_.empty()) {
    // Without Mappings file and table are paired by position. A record-id column keeps its 0, but
    // the columns after it do not move up: table column 2 still takes file column 2.
    for (int32_t i = 0; i < columns; ++i)
      if (VlnGetColumnType(cursor, i + 1) != kRecordIdType) map[static_cast<size_t>(i)] = static_cast<int16_t>(i + 1);
    return map;
  }
  for (const std::string& line : mappings_) {
    std::string target, source;
    VlnSplitMappingLine(line, target, source);
    int32_t column = VlnMappingPosition(target);
    // A name is looked up when the text gave no position. Bare digits are not tried as a name; the
    // column then stays 0 and the range check below refuses it.
    if (column == 0 && !AllDigits(target) && !target.empty())
      column = VlnGetColumnNumber(cursor, ToEngineText(target).c_str());
    if (column < 1 || column > columns) DatabaseErrorFmt("Wrong target column name '%s'", target.c_str());
    // The source side of a file import has to be a position, as names are not resolved here. The
    // upper bound is the largest value an int16_t map entry can hold.
    const int fileColumn = VlnMappingPosition(source);
    if (fileColumn < 1 || fileColumn > 32767) DatabaseErrorFmt("Wrong source column name '%s'", source.c_str());
    if (RecalcAutoInc && VlnGetColumnType(cursor, column) == kRecordIdType)
      DatabaseErrorFmt("Must not import into AutoInc field \"%s\" if property RecalcAutoInc is set", source.c_str());
    // If two lines name the same target column the later one wins, while one file column may feed
    // several targets.
    map[static_cast<size_t>(column - 1)] = static_cast<int16_t>(fileColumn);
  }
  return map;
}

void TVlnBatchMove::Import(IVlnBatchMoveDataSet& engine) {
  if (FileType == tffMyBase) DatabaseError("Cannot import from this table format.");
  const int32_t cursor = engine.CursorHandle();
  std::vector<int16_t> map = ImportColumnMap(cursor);
  const std::string file = ToEngineName(FileName);
  const std::string condition = hvWideToAnsi(filter_);
  // The engine's flag has the opposite sense of the property: recalculating means the ids of the
  // file are not kept.
  const uint8_t keepIds = RecalcAutoInc ? 0 : 1;
  // Cleared before the call because the engine gets the address of this member to report rejected
  // records in.
  RejectedCount = 0;
  int32_t result = 0;
  switch (FileType) {
    case tffDBase:
      result = VlnImportDBase(cursor, file.c_str(), Mode, CharSet, map.data(), condition.c_str(), 0, keepIds,
                              BatchMoveProgress, &RejectedCount);
      break;
    case tffSDF:
      result = VlnImportText(cursor, file.c_str(), Mode, static_cast<uint8_t>(Quote), static_cast<uint8_t>(Separator),
                             ColumnNames ? 1 : 0, CharSet, map.data(), condition.c_str(), 0, keepIds,
                             BatchMoveProgress, &RejectedCount);
      break;
    case tffVln:
      result = VlnImportNative(cursor, file.c_str(), nullptr, 0, Mode, map.data(), condition.c_str(), 0, keepIds,
                               BatchMoveProgress, &RejectedCount);
      break;
    // XML was refused at the top, so none of the named formats ends up here.
    default:
      break;
  }
  RaisePendingError();
  if (result < 0)
    VlnDatabaseErrorFmt(engine.SessionHandle(), result, "Importing from file %s into table %s", FileName.c_str(),
                        vlnDataSet_->Name().c_str());
  MovedCount = result;
}

// ==============================================================================
// Data-set transfers
// ==============================================================================

// The definitions a copy-mode target is created with: with Mappings one
// per line, copied from the line's source field and named by its target
// (the source's name where the target is empty or a "$" number); else all
// of the source's.  Engine sources give their engine definitions, any
// other source its fields' types and sizes.  Raises on an unknown source
// and on an auto-increment target while RecalcAutoInc is set.
void TVlnBatchMove::CopyDefinitions(TDataSet& source, TVlnFieldDefs& defs, int32_t level) {
  // Null for a source outside the engine; the lambda below then derives each definition from the
  // field itself.
  auto* engineSource = dynamic_cast<TVlnDataSet*>(&source);
  auto add = [&](TField& from, std::string name) {
    TVlnFieldDef* def = nullptr;
    // A field that is not of kind data, or has no field number, takes the other branch even with
    // an engine source, and its definition is built from its type and size.
    if (engineSource != nullptr && from.FieldKind() == fkData && from.FieldNo() > 0) {
      TVlnFieldDef& engineDef = engineSource->FieldDefOf(from);
      def = &defs.Add(std::string(), engineDef.DataTypeVln(), false, 0);
      def->Assign(engineDef);
      // These three values describe the place of the column in the source's record. The new table
      // may have fewer columns or another order, so they are reset after Assign has copied them.
      def->ColumnNumber = 0;
      def->RecordOffset = 0;
      def->RecordLength = 0;
    } else {
      const TVlnDataType type = VlnFieldTypeToDataType(from.DataType());
      // Size is passed on for the two string types alone: a string field of size 12 gives 12, an
      // integer field 0.
      def = &defs.Add(from.FieldName(), type, false, type == dtString || type == dtWideString ? from.Size() : 0);
    }
    // Up to level 3 a column name has to be an identifier, so "der Ort" becomes "der_Ort". From
    // level 4 on the name is kept as given.
    if (level <= 3 && VlnCheckIdentifier(hvUtf8ToWide(name)) != 0)
      name = hvWideToUtf8(VlnMakeIdentifier(hvUtf8ToWide(name)));
    // Set last, since Assign has put the source's name into the definition.
    def->Def().Name = name;
    return def;
  };
  if (mappings_.empty()) {
    for (int i = 0; i < source.FieldCount(); ++i) add(*source.Fields()[i], source.Fields()[i]->FieldName());
    return;
  }
  for (const std::string& line : mappings_) {
    std::string targetName, sourceName;
    VlnSplitMappingLine(line, targetName, sourceName);
    // A line such as "Nr" names the target alone and copies the field of the same name.
    if (sourceName.empty()) sourceName = targetName;
    TField* from = FieldOf(source, sourceName);
    if (from == nullptr) DatabaseErrorFmt("Unknown source column name \"%s\".", sourceName.c_str());
    TVlnFieldDef* def = add(*from, targetName.empty() || VlnMappingPosition(targetName) > 0 ? from->FieldName() : targetName);
    // This check applies to mapped columns. Without Mappings an auto-increment column is copied as
    // well, and FieldMap later leaves it unassigned while RecalcAutoInc is set.
    if (RecalcAutoInc && def->DataTypeVln() == dtAutoInc)
      DatabaseErrorFmt("VlnBatchMove cannot assign to AutoInc field \"%s\", if property RecalcAutoInc is set",
                       def->Name().c_str());
  }
}

// Copy mode: every check first, then the target's table is deleted and
// created anew from the source's definitions, with nothing else of the
// old table (its indexes, checks and keys named fields that may be gone).
void TVlnBatchMove::RecreateTarget(TDataSet& source, VlnDataSet::TVlnTable& target) {
  auto* sourceTable = dynamic_cast<VlnDataSet::TVlnTable*>(&source);
  // The level comes from a table component; any other source, even another kind of engine data
  // set, gives 5.
  const int32_t level = sourceTable != nullptr ? sourceTable->TableLevel() : 5;
  TFieldDefs plainDefs;
  TVlnFieldDefs defs(plainDefs);
  // The definitions go into a local list first. If a mapping line is wrong the exception leaves
  // the target as it was, still open and with its own definitions.
  CopyDefinitions(source, defs, level);
  // A definition the engine would refuse raises here, before the delete.
  VlnTableColumnRecords(defs);
  target.Close();
  target.SetTableLevel(level);
  target.FieldDefsVln().Assign(defs);
  target.IndexDefs().Clear();
  target.Constraints().Clear();
  target.ForeignKeyDefs().Clear();
  target.FulltextIndexDefs().Clear();
  // The target need not exist yet; copy mode can also create a table for the first time. It is
  // left closed here, and DataSetTransfer opens it afterwards.
  if (target.Exists()) target.DeleteTable();
  target.CreateTable();
}

// The result is indexed by target field and holds the source field that feeds it, or null for a
// target field to be left alone. The target has to be open by now, because its field list gives
// the size.
std::vector<TField*> TVlnBatchMove::FieldMap(TDataSet& source, TDataSet& target) {
  auto* engineTarget = dynamic_cast<IVlnBatchMoveDataSet*>(&target);
  auto isAutoInc = [&](TField& field) {
    return field.DataType() == ftAutoInc || (engineTarget && engineTarget->RoleOf(field) == TVlnFieldRole::AutoInc);
  };
  std::vector<TField*> map(static_cast<size_t>(target.FieldCount()), nullptr);
  if (Mode == tbmCopy && !mappings_.empty()) {
    // The target was created with one field per line, in line order and
    // checked then; the names may have been made identifiers.
    for (size_t i = 0; i < mappings_.size() && i < map.size(); ++i) {
      std::string targetName, sourceName;
      VlnSplitMappingLine(mappings_[i], targetName, sourceName);
      map[i] = FieldOf(source, sourceName.empty() ? targetName : sourceName);
    }
  } else if (!mappings_.empty()) {
    for (const std::string& line : mappings_) {
      std::string targetName, sourceName;
      VlnSplitMappingLine(line, targetName, sourceName);
      // Outside copy mode both sides are resolved as written: a missing source name is not filled
      // in from the target.
      TField* to = FieldOf(target, targetName);
      if (to == nullptr) DatabaseErrorFmt("Unknown target column name \"%s\".", targetName.c_str());
      TField* from = FieldOf(source, sourceName);
      if (from == nullptr) DatabaseErrorFmt("Unknown source column name \"%s\".", sourceName.c_str());
      if (RecalcAutoInc && isAutoInc(*to))
        DatabaseErrorFmt("VlnBatchMove cannot assign to AutoInc field \"%s\", if property RecalcAutoInc is set",
                         to->FieldName().c_str());
      map[static_cast<size_t>(to->Index())] = from;
    }
  } else {
    // Without Mappings fields pair by position, not by name, up to the shorter list. Skipping an
    // auto-increment target does not shift the rest: with it in first place, the second target
    // field still takes the second source field.
    for (int i = 0; i < target.FieldCount() && i < source.FieldCount(); ++i) {
      TField* to = target.Fields()[i];
      if (RecalcAutoInc && isAutoInc(*to)) continue;
      map[static_cast<size_t>(i)] = source.Fields()[i];
    }
  }
  // WriteValue is going to assign these fields, so a read-only mark on them has to go first.
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] != nullptr) target.Fields()[static_cast<int>(i)]->ReadOnly = false;
  return map;
}

TVlnVariant TVlnBatchMove::ReadValue(TDataSet& source, TField& field) {
  auto* engine = dynamic_cast<IVlnBatchMoveDataSet*>(&source);
  if (engine && LinksAsIds) {
    switch (engine->RoleOf(field)) {
      // The field's plain value would be the text shown for the linked record. The id is what
      // WriteValue can store again on the other side without searching for that text.
      case TVlnFieldRole::Link: {
        TVlnVariant id;
        VlnVarSetInt64(id, false, engine->LinkedRecordId(field));
        return id;
      }
      // What a relation field holds does not travel: it is read as null here, and WriteValue
      // clears it on the target.
      case TVlnFieldRole::Relation: {
        TVlnVariant null;
        VlnVarSetNull(null);
        return null;
      }
      default:
        break;
    }
  }
  return field.Value();
}

void TVlnBatchMove::WriteValue(TDataSet& target, TField& field, const TVlnVariant& value) {
  auto* engine = dynamic_cast<IVlnBatchMoveDataSet*>(&target);
  if (engine) {
    const TVlnFieldRole role = engine->RoleOf(field);
    const bool none = VlnVarIsNull(value) || VlnVarIsEmpty(value);
    // Below level 4 a missing text is stored as an empty string instead of null. This comes before
    // the tests of the role, so it holds whatever LinksAsIds says.
    if (none && IsTextType(field.DataType()) && engine->TableLevel() < 4) {
      field.SetAsString(std::string());
      return;
    }
    if (LinksAsIds && role == TVlnFieldRole::Link) {
      // Stays 0 for null and for any type not handled below. A float is rounded, so 2.6 gives 3,
      // and a string is read as a decimal number, so "12" gives 12 and a text without leading
      // digits gives 0.
      int64_t id = 0;
      if (value.VType == ValueType::Integer) id = value.Num;
      else if (value.VType == ValueType::Float) id = static_cast<int64_t>(std::llround(VlnVarAsFloat(value)));
      else if (value.VType == ValueType::String) id = std::strtoll(hvWideToUtf8(value.Str).c_str(), nullptr, 10);
      engine->SetLinkedRecordId(field, static_cast<int32_t>(id));
      return;
    }
    if (LinksAsIds && role == TVlnFieldRole::Relation) {
      field.Clear();
      return;
    }
  }
  field.SetValue(value);
}

void TVlnBatchMove::DataSetTransfer() {
  TDataSet& source = Direction == bmdExport ? *vlnDataSet_ : *dataSet_;
  TDataSet& target = Direction == bmdExport ? *dataSet_ : *vlnDataSet_;
  auto* targetTable = dynamic_cast<VlnDataSet::TVlnTable*>(&target);
  // The other modes call SetKey, GotoKey or CreateTable, which the table component provides. This
  // check is what makes the later uses of targetTable in those modes valid.
  if (Mode != tbmAppend && targetTable == nullptr)
    DatabaseError("Export to non-VorlaneDB table only works in append mode");
  if (!source.Active()) DatabaseError("Source data set must be open for the batch move");
  if (Mode == tbmCopy) RecreateTarget(source, *targetTable);
  if (!target.Active()) target.Open();
  const bool searchesKey = Mode == tbmUpdate || Mode == tbmAppendUpdate || Mode == tbmDelete;
  // Saved after RecreateTarget: an exception up to this point needs no restoring because the
  // source's filter has not been touched yet.
  const std::string savedFilter = source.Filter();
  const bool savedFiltered = source.Filtered();
  auto finish = [&] {
    // Written ids bypass the numbering, so the counter is brought up to date on success and
    // failure alike. After ids 7 and 12 the next record gets 13.
    if (!RecalcAutoInc && targetTable != nullptr) VlnRecalcAutoInc(targetTable->RelationHandle());
    source.SetFilterText(savedFilter);
    source.SetFiltered(savedFiltered);
  };
  try {
    const std::vector<TField*> map = FieldMap(source, target);
    // The batch move's filter replaces the source's own for the transfer; the two are not
    // combined.
    source.SetFilterText(hvWideToUtf8(filter_));
    source.SetFiltered(true);
    // Counted with the filter on. The count also limits the loop, so records that join the source
    // during the transfer cannot keep it running, and with 0 the division below is never reached.
    const int32_t total = source.RecordCount();
    MovedCount = 0;
    bool stop = false;
    Progress(0, stop);
    // The first report announces the start; a stop requested in it is dropped, and the handler can
    // stop from the first record on.
    stop = false;
    int32_t done = 0;
    source.First();
    while (!stop && !source.Eof() && done < total) {
      if (searchesKey) {
        // From here WriteValue fills the key buffer, not a record. Blob fields are left out of the
        // search, though the second loop below does copy them.
        targetTable->SetKey();
        for (size_t i = 0; i < map.size(); ++i) {
          TField& field = *target.Fields()[static_cast<int>(i)];
          if (map[i] != nullptr && !targetTable->IsBlobField(field))
            WriteValue(target, field, ReadValue(source, *map[i]));
        }
        // When nothing is found, update and delete skip the source record, and append-update adds
        // it.
        if (targetTable->GotoKey()) {
          if (Mode == tbmDelete) target.Delete();
          else target.Edit();
        } else if (Mode == tbmAppendUpdate) {
          target.Append();
        }
      } else {
        target.Append();
      }
      // The state tells whether there is a record to fill. After a delete or a failed search there
      // is none, so nothing is posted and MovedCount stays.
      if (target.State() == dsInsert || target.State() == dsEdit) {
        for (size_t i = 0; i < map.size(); ++i) {
          if (map[i] == nullptr) continue;
          WriteValue(target, *target.Fields()[static_cast<int>(i)], ReadValue(source, *map[i]));
        }
        target.Post();
        ++MovedCount;
      }
      ++done;
      // Widened to 64 bits because done times 100 exceeds int32_t from 21,474,837 records on. The
      // division truncates, so 2 of 3 reports 66, and done never exceeds total, which keeps the
      // value within 100.
      Progress(static_cast<uint8_t>(static_cast<int64_t>(done) * 100 / total), stop);
      source.Next();
    }
  } catch (...) {
    // The key-entry state is included since reading or writing a value can also raise between
    // SetKey and GotoKey. Cancel comes before the filter is restored and the exception passed on.
    if (target.State() == dsInsert || target.State() == dsEdit || target.State() == dsSetKey) target.Cancel();
    finish();
    throw;
  }
  finish();
}
