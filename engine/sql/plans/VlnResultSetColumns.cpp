// The result set's rows as records: building a row from the context's
// accessors, the names and sources of its columns, and the memo and blob
// reads that go to a column's source table; see VlnResultSet.h.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnVariant.h"

namespace {

// Rows are kept as tuples of record numbers, one per accessor of the context, and become records
// only when read. ReadRow copies the tuple, PositionOn moves the accessors onto its records, and
// the row is then copied from a kept image or built from the accessors' buffers. The builders read
// whatever record an accessor stands on, so positioning has to come first. ReadColumns keeps the
// resolved column list from row to row and remakes it when an accessor, relation or stamp has
// changed. Names, memos and blobs need no row: SourceOf leads from a result column to its source
// relation through the session.
constexpr int kNoColumn = -10;

// Nine digits at most keep std::stoi in FindColumnByName from overflowing: 999999999 fits an int,
// while a ten-digit text is looked up as a name. The empty check is needed because all_of accepts
// an empty range.
bool IsNumber(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Returns null where the source has no such column. Slot and column are narrowed to 16 bits, and a
// slot of 0 would make SourceOf treat the column as having no source table.
std::unique_ptr<TVlnColumnDef> VlnResultColumnOf(TVlnRelation& source, int slot, int column, const std::string& name) {
  const TVlnColumnDef* def = source.ColumnDef(column);
  if (!def) return nullptr;
  std::unique_ptr<TVlnColumnDef> copy = def->Clone();
  copy->Flags &= ~static_cast<uint32_t>(kFlagCalculated);
  if (!name.empty()) copy->Name = name;
  copy->SourceTable = static_cast<uint16_t>(slot);
  copy->SourceColumn = static_cast<uint16_t>(column);
  return copy;
}

// Null for a calculated column, a column without a source table, or a result set without a
// session. sourceColumn is written only after those checks, so callers start it at 0 and test the
// pointer before using it.
TVlnRelation* TVlnResultSet::SourceOf(int column, int& sourceColumn) const {
  const TVlnColumnOrigin* origin = Origin(column);
  TVlnColumnDef* def = ColumnDef(column);
  if (!origin || !def || origin->Kind != kOriginBaseColumn || def->SourceTable == 0 || !session_) return nullptr;
  sourceColumn = def->SourceColumn;
  return session_->GetRelation(def->SourceTable);
}

// --- building rows -------------------------------------------------------------------------------

void TVlnResultSet::PositionOn(std::vector<int32_t>& tuple) {
  // Tuple and context may differ in length; the shorter one bounds the walk, and accessors past
  // the tuple stay where they are.
  for (int i = 0; i < context_->Count() && static_cast<size_t>(i) < tuple.size(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    // The caller's tuple is changed through this reference. If the second record of {7, 12} is
    // gone, the tuple becomes {7, 0}, and BuildPlacedRow then leaves that table's columns empty.
    int32_t& n = tuple[static_cast<size_t>(i)];
    if (!accessor) {
      n = 0;
      continue;
    }
    // Inside this result's read lock a table of its list is held and
    // caught up already; an accessor the list does not name (one added
    // after the plan was set) takes its own lock.
    const bool held = readLocks_ > 0 && VlnSetContains(tableSet_, accessor->Slot());
    // A row without a record of this table (the missing side of an outer
    // join), or with a record that is gone (another process deleted it and
    // the change has not reached this row yet), reads NULL there.
    if (n <= 0 || (held ? accessor->GoToRecordLockHeld(n) : accessor->GoToRecord(n)) < 0) {
      accessor->SetNullRow();
      n = 0;
    } else if (accessor->OrderKind() != kOrderRecord && !accessor->IsPositioned()) {
      // Outside its order's range the record is not shown, as in BuildRow.
      n = 0;
    }
  }
}

// Needs no tuple, since it asks each accessor whether it is positioned. That makes it the way for
// InitRecord, and for ReadRow when ReadColumns has no usable list.
int16_t TVlnResultSet::BuildRow(uint8_t* record) {
  const int32_t size = GetRecordSize();
  // A null flag byte of 0 means NULL, so each nullable column skipped below already reads NULL
  // without further work.
  std::fill(record, record + size, uint8_t{0});
  int16_t result = 0;
  for (int column = 1; column <= ColumnCount(); ++column) {
    const TVlnColumnOrigin* origin = Origin(column);
    if (origin && origin->Kind == kOriginCalculated) {
      if (!origin->Calculation) continue;
      TVlnVariant value;
      try {
        origin->Calculation->Evaluate(context_.get(), value);
      } catch (const EVlnEngine& e) {
        // A failed calculation costs only its own column: the rest of the row is still built, and
        // the status of the last failure is returned.
        result = RecordError(e);
        VlnVarSetNull(value);
      }
      SetFieldVariant(record, column, value);
      continue;
    }
    const TVlnColumnDef* def = ColumnDef(column);
    TVlnAccessor* source = context_ && def->SourceTable > 0 ? context_->GetAccessor(def->SourceTable) : nullptr;
    if (!source || !source->IsPositioned()) continue;
    TVlnRelation* relation = source->GetRelation();
    const TVlnColumnDef* sourceDef = relation ? relation->ColumnDef(def->SourceColumn) : nullptr;
    if (!sourceDef) continue;
    AssignField(source->GetRecordBuffer(), *sourceDef, relation->GetLevel(), record, column);
  }
  return result;
}

// Does once the lookups that BuildRow repeats for each row. A column without a calculation or a
// source gets no entry and so stays zero in the record. The entries hold pointers to accessors and
// column definitions, so a list must not outlive a change to either.
std::vector<TVlnResultSet::TRowColumn> TVlnResultSet::RowColumns(const std::vector<bool>* only) {
  std::vector<TRowColumn> columns;
  for (int column = 1; column <= ColumnCount(); ++column) {
    // The mask counts from 0 and columns from 1: column 3 is decided by element 2. It needs an
    // element for each column.
    if (only && !(*only)[static_cast<size_t>(column - 1)]) continue;
    TRowColumn c{column, nullptr, nullptr, 0, nullptr, 0, false, 0, 0, 0, -1, -1};
    const TVlnColumnOrigin* origin = Origin(column);
    if (origin && origin->Kind == kOriginCalculated) {
      if (!origin->Calculation) continue;
      c.calculated = origin;
      columns.push_back(c);
      continue;
    }
    const TVlnColumnDef* def = ColumnDef(column);
    c.accessor = context_ && def->SourceTable > 0 ? context_->GetAccessor(def->SourceTable) : nullptr;
    if (!c.accessor) continue;
    // Tuples follow the accessors' order in the context, not their slots, so the accessor's
    // position has to be searched for.
    int at = 0;
    while (at < context_->Count() && context_->GetAccessorAt(at) != c.accessor) ++at;
    if (at == context_->Count()) continue;
    c.tupleAt = static_cast<size_t>(at);
    TVlnRelation* relation = c.accessor->GetRelation();
    c.sourceDef = relation ? relation->ColumnDef(def->SourceColumn) : nullptr;
    if (!c.sourceDef) continue;
    c.sourceLevel = relation->GetLevel();
    // Bytes can be copied directly only when type and data size both agree; otherwise
    // BuildPlacedRow goes through AssignField.
    c.copies = def->ColumnType == c.sourceDef->ColumnType && def->DataSize() == c.sourceDef->DataSize();
    c.sourceOffset = c.sourceDef->Offset;
    c.targetOffset = def->Offset;
    c.size = def->DataSize();
    if (def->IsNullable()) {
      // The null flag is the last byte of the column: Offset 20 with Size 5 puts it at 24. A flag
      // position of -1 means the column has none.
      c.targetFlag = def->Offset + def->Size - 1;
      if (c.sourceDef->IsNullable()) c.sourceFlag = c.sourceDef->Offset + c.sourceDef->Size - 1;
    }
    columns.push_back(c);
  }
  return columns;
}

// Expects the accessors to stand on the tuple's records already. It reads their buffers without
// asking whether they are positioned; a 0 in the tuple is what makes it skip a table.
int16_t TVlnResultSet::BuildPlacedRow(uint8_t* record, const std::vector<TRowColumn>& columns,
                                      const std::vector<int32_t>& tuple) {
  std::fill(record, record + GetRecordSize(), uint8_t{0});
  int16_t result = 0;
  for (const TRowColumn& c : columns) {
    if (c.calculated) {
      TVlnVariant value;
      try {
        c.calculated->Calculation->Evaluate(context_.get(), value);
      } catch (const EVlnEngine& e) {
        result = RecordError(e);
        VlnVarSetNull(value);
      }
      SetFieldVariant(record, c.column, value);
      continue;
    }
    if (tuple[c.tupleAt] == 0) continue;
    const uint8_t* source = c.accessor->GetRecordBuffer();
    if (!c.copies) {
      AssignField(source, *c.sourceDef, c.sourceLevel, record, c.column);
      continue;
    }
    if (c.size > 0) std::memcpy(record + c.targetOffset, source + c.sourceOffset, static_cast<size_t>(c.size));
    // A source column without a null flag always has a value, so a nullable target is marked as
    // filled with 1.
    if (c.targetFlag >= 0) record[c.targetFlag] = c.sourceFlag >= 0 ? source[c.sourceFlag] : uint8_t{1};
  }
  return result;
}

// Null when the context's accessor count differs from the rows' width, because tupleAt could then
// point past the tuple. The returned list is a member, and a later call may remake it.
const std::vector<TVlnResultSet::TRowColumn>* TVlnResultSet::ReadColumns() {
  const int count = context_->Count();
  if (count != rows_.Width()) return nullptr;
  // The size test comes first because the loop below indexes readSources_ by accessor position.
  bool current = readColumnsStamp_ == ColumnsStamp && readSources_.size() == static_cast<size_t>(count);
  for (int i = 0; current && i < count; ++i) {
    const TReadSource& kept = readSources_[static_cast<size_t>(i)];
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    // The same accessor may have been given another relation, and the same relation other columns,
    // so accessor, relation and stamp are all compared.
    const TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    current = accessor == kept.accessor && relation == kept.relation &&
              (!relation || relation->GetColumnsStamp() == kept.columnsStamp);
  }
  if (!current) {
    readColumns_ = RowColumns(nullptr);
    readSources_.clear();
    for (int i = 0; i < count; ++i) {
      TVlnAccessor* accessor = context_->GetAccessorAt(i);
      const TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
      readSources_.push_back(TReadSource{accessor, relation, relation ? relation->GetColumnsStamp() : 0});
    }
    readColumnsStamp_ = ColumnsStamp;
  }
  return &readColumns_;
}

int16_t TVlnResultSet::ReadRecord(int32_t n, uint8_t* record) { return ReadRow(n, record); }

// Without a record to fill, ReadRow stops once the accessors are placed.
int16_t TVlnResultSet::PositionOnRow(int32_t n) { return ReadRow(n, nullptr); }

// A refused lock, a missing row and an engine error all come back as a status; record may be null.
int16_t TVlnResultSet::ReadRow(int32_t n, uint8_t* record) {
  if (!context_) return -vleRecordNotFound;
  // Under the read lock another process's deletions have reached the rows
  // before the row is taken.  Without it the row would be whatever this
  // process last knew: the refusal is the answer, as a table's read gives.
  const int16_t lock = ReadLock();
  if (lock < 0) return lock;
  const int32_t* row = rows_.Row(n);
  if (!row) {
    // Once the lock is granted, a return has to give it back, this early one included.
    ReleaseReadLock();
    return -vleRecordNotFound;
  }
  // A copy: positioning may renumber the rows under it.  It goes into a
  // buffer kept from row to row (a reader reads every row through here); a
  // read that positioning itself starts takes one of its own.
  std::vector<int32_t> own;
  std::vector<int32_t>& tuple = rowTupleBusy_ ? own : rowTuple_;
  tuple.assign(row, row + rows_.Width());
  struct Busy {
    bool& flag;
    // The earlier state is put back rather than false: a nested read finds true and leaves true,
    // so the outer read's buffer stays marked as in use until the outer read ends.
    const bool was;
    explicit Busy(bool& f) : flag(f), was(f) { flag = true; }
    ~Busy() { flag = was; }
  } busy(rowTupleBusy_);
  int16_t result;
  try {
    PositionOn(tuple);
    // The accessors stand on the row's records either way (a write or a
    // memo read through them follows); an image only spares reading them.
    if (!record || CopyRowImage(n, record)) {
      result = 0;
    } else {
      // The tuple now carries the zeros PositionOn wrote for absent records, which BuildPlacedRow
      // depends on.
      const std::vector<TRowColumn>* columns = ReadColumns();
      result = columns ? BuildPlacedRow(record, *columns, tuple) : BuildRow(record);
    }
  } catch (const EVlnEngine& e) {
    result = RecordError(e);
  }
  ReleaseReadLock();
  return result;
}

// Builds the row from freshly reset accessor buffers, so calculated columns are evaluated over
// those. The first reset that fails ends the work with its status, before the record is touched.
int16_t TVlnResultSet::InitRecord(uint8_t* record) {
  if (!context_) return 0;
  for (int i = 0; i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    if (!accessor) continue;
    const int16_t status = accessor->ResetBuffer(true);
    if (status < 0) return status;
  }
  // The status is dropped on purpose of the return below: a calculation that fails here leaves
  // NULL in its column, and the call still succeeds.
  BuildRow(record);
  return 0;
}

// --- names and sources ------------------------------------------------------------------------------

void TVlnResultSet::GetColumnName(int column, std::string& name) {
  name.clear();
  const TVlnColumnOrigin* origin = Origin(column);
  const TVlnColumnDef* def = ColumnDef(column);
  if (!origin || !def || origin->Kind == kOriginCalculated) return;
  // A column that no table supplies goes by its own name, without a qualifier.
  if (def->SourceTable == 0) {
    name = def->Name;
    return;
  }
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  if (!source) return;
  std::string table;
  source->GetTableName(table);
  // The name is the source's own, not one given to the result column: table orders and column
  // total give "orders.total".
  name = table + "." + source->ColumnName(sourceColumn);
}

// A column number out of range gives kNoColumn; a column without a source gives 0 with both names
// empty. Otherwise the source relation's status is returned.
int16_t TVlnResultSet::GetColumnSource(int column, std::string& tableName, std::string& columnName) {
  tableName.clear();
  columnName.clear();
  if (column < 1 || column > ColumnCount()) return kNoColumn;
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  if (!source) return 0;
  return source->GetColumnSource(sourceColumn, tableName, columnName);
}

// Takes a number or a name, either with a leading "$", and a name may carry a table. Text made up
// of up to nine digits is always a column number, so "12" never finds a column named 12. Among
// equal names the first in column order wins.
int TVlnResultSet::FindColumnByName(const std::string& name) {
  std::string_view text = name;
  if (text.empty()) return kNoColumn;
  if (text[0] == '$') text.remove_prefix(1);
  if (IsNumber(text)) {
    const int n = std::stoi(std::string(text));
    return n >= 1 && n <= ColumnCount() ? n : kNoColumn;
  }
  std::string_view table, column = text;
  // The last dot divides the text: "a.b.c" means column c of table a.b.
  const size_t dot = text.rfind('.');
  const bool qualified = dot != std::string_view::npos;
  if (qualified) {
    table = text.substr(0, dot);
    column = text.substr(dot + 1);
  }
  // The qualifier is compared with the source's file name, so "orders" has to match "orders.dat".
  const std::string tableFile = std::string(table) + ".dat";
  for (int c = 1; c <= ColumnCount(); ++c) {
    if (VlnCompareShortStr(ColumnDef(c)->Name, column) != 0) continue;
    // A calculated column has no table to compare, so it matches on its name alone even when the
    // text is qualified.
    if (!qualified || Origin(c)->Kind == kOriginCalculated) return c;
    int sourceColumn = 0;
    TVlnRelation* source = SourceOf(c, sourceColumn);
    // A source that cannot be reached does not end the search; a later column of the same name may
    // still match.
    if (!source) continue;
    std::string file;
    source->GetFileName(file);
    if (VlnCompareShortStr(file, tableFile) == 0) return c;
  }
  return kNoColumn;
}

// --- memo and blob reads of a column's source --------------------------------------------------------

int32_t TVlnResultSet::GetBlobSize(int column, int32_t blockRef) {
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  // blockRef is handed on unchanged and only the column number is translated to the source's. A
  // column without a source has size 0.
  return source ? source->GetBlobSize(sourceColumn, blockRef) : 0;
}

int32_t TVlnResultSet::GetMemoSize(int column, int32_t blockRef) {
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  return source ? source->GetMemoSize(sourceColumn, blockRef) : 0;
}

int16_t TVlnResultSet::ReadMemoText(int column, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks,
                                    std::string& text) {
  // Cleared first, so a column without a source gives empty text with status 0 instead of the
  // caller's old text.
  text.clear();
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  return source ? source->ReadMemoText(sourceColumn, blockRef, maxLength, lineEndsAsBlanks, text) : 0;
}

uint16_t TVlnResultSet::GetBlobFormatTag(int column, int32_t blockRef) {
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  return source ? source->GetBlobFormatTag(sourceColumn, blockRef) : 0;
}

int16_t TVlnResultSet::ReadBlobData(int column, int32_t blockRef, std::vector<uint8_t>& data) {
  // A result of 0 with no bytes is also what a column without a source gives, so the status alone
  // does not show that a blob was read.
  data.clear();
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  return source ? source->ReadBlobData(sourceColumn, blockRef, data) : 0;
}

int16_t TVlnResultSet::ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) {
  text.clear();
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  return source ? source->ReadWideMemoText(sourceColumn, blockRef, text) : 0;
}
