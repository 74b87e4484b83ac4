// The in-memory data set of the tests (see MemoryDataSet.h).
#include "components/testsupport/MemoryDataSet.h"

#include <algorithm>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

// What a TRecordBuffer of this class really points to. The values lie by field index and include
// calculated fields, while the stored rows lie by column; FillBuffer and WriteRow translate
// between the two.
struct TMemoryDataSet::Buffer {
  std::vector<TVlnVariant> values;
  // 0 means that the buffer belongs to no stored row, as for a new record before it is posted.
  int32_t id = 0;
  TBookmarkFlag flag = bfEOF;
};

namespace {

// Stores the id in four bytes, lowest first: 258 becomes 2, 1, 0, 0. The shifts are done unsigned
// so that the sign bit plays no part.
TBookmark BookmarkOf(int32_t id) {
  TBookmark bookmark(4);
  for (int i = 0; i < 4; ++i) bookmark[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
  return bookmark;
}

// The reverse of BookmarkOf. A bookmark of any other length gives 0, the id for no row.
int32_t IdOf(const TBookmark& bookmark) {
  if (bookmark.size() != 4) return 0;
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(bookmark[static_cast<size_t>(i)]) << (8 * i);
  return static_cast<int32_t>(id);
}

// Brings any value to text, so that a search can compare across types: the integer 3 matches the
// string "3".
std::u16string TextOf(const TVlnVariant& value) {
  if (value.VType == ValueType::String) return value.Str;
  return hvUtf8ToWide(VlnVarToStr(value));
}

}  // namespace

TMemoryDataSet::TMemoryDataSet(std::vector<Column> columns, TComponent* owner)
    : TDataSet(owner), columns_(std::move(columns)) {}

TMemoryDataSet::~TMemoryDataSet() {
  // Closing has to happen here, because once this destructor has run the base class can no longer
  // reach the overrides of this one.
  BeginDestroy();
  if (Active()) Close();
}

// Rows lie one after another in values_, so with 3 columns row 2 takes the places 6 to 8. Missing
// values are filled with Null and surplus ones cut off, which keeps every row at the same width.
// The returned id stays with the row when others are deleted and its position shifts.
int32_t TMemoryDataSet::AddRow(std::vector<TVlnVariant> values) {
  values.resize(columns_.size());
  for (TVlnVariant& value : values)
    if (VlnVarIsEmpty(value)) VlnVarSetNull(value);
  for (TVlnVariant& value : values) values_.push_back(std::move(value));
  ids_.push_back(nextId_);
  return nextId_++;
}

void TMemoryDataSet::Reserve(size_t rows) {
  // Counts in single values: 1000 rows of 3 columns need 3000 places.
  values_.reserve(rows * columns_.size());
  ids_.reserve(rows);
}

// Replaces handlers already set on these events, so a test that wants one of its own must assign
// it afterwards.
void TMemoryDataSet::TraceEvents() {
  auto note = [this](const char* name) { return [this, name](TDataSet&) { Note(name); }; };
  BeforeOpen = note("BeforeOpen");
  AfterOpen = note("AfterOpen");
  BeforeClose = note("BeforeClose");
  AfterClose = note("AfterClose");
  BeforeInsert = note("BeforeInsert");
  AfterInsert = note("AfterInsert");
  BeforeEdit = note("BeforeEdit");
  AfterEdit = note("AfterEdit");
  BeforePost = note("BeforePost");
  AfterPost = note("AfterPost");
  BeforeCancel = note("BeforeCancel");
  AfterCancel = note("AfterCancel");
  BeforeDelete = note("BeforeDelete");
  AfterDelete = note("AfterDelete");
  BeforeScroll = note("BeforeScroll");
  AfterScroll = note("AfterScroll");
  BeforeRefresh = note("BeforeRefresh");
  AfterRefresh = note("AfterRefresh");
  OnNewRecord = note("OnNewRecord");
}

// Binary search, which relies on ids_ being ascending: AddRow appends growing ids and deleting
// only takes some out. With the ids 1, 2, 4 left, id 4 is row 2 and id 3 gives -1.
int32_t TMemoryDataSet::RowOf(int32_t id) const {
  const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (found == ids_.end() || *found != id) return -1;
  return static_cast<int32_t>(found - ids_.begin());
}

// ---- buffers -----------------------------------------------------------------------

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  // Sized by the fields and not by the columns, so the fields must exist first. The caller owns
  // the buffer until FreeRecordBuffer, and the counters record how many are alive and the highest
  // number at one time.
  auto* buffer = new Buffer;
  buffer->values.resize(static_cast<size_t>(FieldCount()));
  for (TVlnVariant& value : buffer->values) VlnVarSetNull(value);
  ++liveBuffers_;
  peakBuffers_ = std::max(peakBuffers_, liveBuffers_);
  return reinterpret_cast<TRecordBuffer>(buffer);
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete reinterpret_cast<Buffer*>(buffer);
  buffer = nullptr;
  // Lowered on each call, so every call must pair with one AllocRecordBuffer.
  --liveBuffers_;
}

TBookmark TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer) { return BookmarkOf(Of(buffer).id); }
void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  // An empty bookmark leaves the buffer's id as it was.
  if (!bookmark.empty()) Of(buffer).id = IdOf(bookmark);
}
TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return Of(buffer).flag; }
void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { Of(buffer).flag = flag; }
// A nominal figure from the columns; buffers are allocated as Buffer objects and do not depend on
// it.
int32_t TMemoryDataSet::GetRecordSize() { return static_cast<int32_t>(columns_.size() * sizeof(TVlnVariant)); }

TRecordBuffer TMemoryDataSet::GetActiveRecordBuffer() {
  // While the filter handler runs, field reads must reach the record under test and not the active
  // one.
  if (State() == dsFilter) return filterBuffer_;
  return TDataSet::GetActiveRecordBuffer();
}

// Needs position_ on an existing row. A field takes its value from column FieldNo - 1, as field
// numbers start at 1, and puts it at its own index in the buffer.
void TMemoryDataSet::FillBuffer(TRecordBuffer buffer) {
  Buffer& b = Of(buffer);
  b.values.resize(static_cast<size_t>(FieldCount()));
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = *Fields()[i];
    if (field.Calculated())
      VlnVarSetNull(b.values[static_cast<size_t>(i)]);
    else
      b.values[static_cast<size_t>(i)] = RowValue(position_, field.FieldNo() - 1);
  }
  b.id = ids_[static_cast<size_t>(position_)];
  b.flag = bfCurrent;
  // Comes last because calculations read the values just loaded, and before the filter is asked,
  // so that a filter can use calculated fields as well.
  GetCalcFields(buffer);
}

bool TMemoryDataSet::Accepted(TRecordBuffer buffer) {
  // Without a handler every record passes. FindRecord sets filtering_ to have the filter applied
  // even when Filtered is off.
  if (!(Filtered() || filtering_) || !OnFilterRecord()) return true;
  const TDataSetState old = SetTempState(dsFilter);
  filterBuffer_ = buffer;
  // A handler that does not touch the argument keeps the record.
  bool accept = true;
  try {
    OnFilterRecord()(*this, accept);
  } catch (...) {
    // The state is put back on an error too; otherwise the data set would stay in dsFilter and go
    // on reading from filterBuffer_.
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return accept;
}

// Moves position_ until a record passes the filter or an end is reached. Position -1 stands before
// the first row and RowCount() behind the last, so turning round at an end finds the outermost row
// again: with 3 rows, a failed gmNext leaves 3 and gmPrior then reads row 2.
TGetResult TMemoryDataSet::Fetch(TRecordBuffer buffer, TGetMode mode) {
  for (;;) {
    switch (mode) {
      case gmCurrent:
        if (position_ < 0) return grBOF;
        if (position_ >= RowCount()) return grEOF;
        break;
      case gmNext:
        // Covers the empty table as well: with no rows, -1 >= -1 holds and the answer is grEOF.
        if (position_ >= RowCount() - 1) {
          position_ = RowCount();
          return grEOF;
        }
        ++position_;
        break;
      case gmPrior:
        if (position_ <= 0) {
          position_ = -1;
          return grBOF;
        }
        --position_;
        break;
    }
    FillBuffer(buffer);
    if (Accepted(buffer)) return grOK;
    // gmCurrent does not move, so trying again would reject the same row for ever.
    if (mode == gmCurrent) return grError;
  }
}

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  (void)doCheck;
  return Fetch(buffer, mode);
}

// ---- cursor ------------------------------------------------------------------------

void TMemoryDataSet::InternalOpen() {
  Note("InternalOpen");
  // The order counts: the fields are created from the definitions and can be bound only once they
  // exist.
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  // Before the first row, so that the first gmNext reads row 0.
  position_ = -1;
  open_ = true;
}

void TMemoryDataSet::InternalInitFieldDefs() {
  Note("InternalInitFieldDefs");
  // Opening runs this each time, and without clearing the columns would be added again.
  FieldDefs().Clear();
  for (const Column& column : columns_) FieldDefs().Add(column.name, column.type, column.size);
}

void TMemoryDataSet::InternalClose() {
  Note("InternalClose");
  // Unbound while the fields still exist. The rows are not touched, so reopening shows the same
  // data.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

void TMemoryDataSet::InternalFirst() {
  Note("InternalFirst");
  position_ = -1;
}

void TMemoryDataSet::InternalLast() {
  Note("InternalLast");
  // Behind the last row, so that the next gmPrior reads it.
  position_ = RowCount();
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  Note("InternalSetToRecord");
  const Buffer& b = Of(buffer);
  // A record that is not stored yet has no row to go to, and the cursor stays where it is. A row
  // that has since been deleted is passed over silently as well, while InternalGotoBookmark raises
  // an error for it.
  if (b.flag == bfInserted || b.id == 0) return;
  const int32_t row = RowOf(b.id);
  if (row >= 0) position_ = row;
}

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  Note("InternalGotoBookmark");
  const int32_t row = RowOf(IdOf(bookmark));
  if (row < 0) DatabaseError("Datensatz nicht gefunden");
  position_ = row;
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  Note("InternalInitRecord");
  Buffer& b = Of(buffer);
  b.values.assign(static_cast<size_t>(FieldCount()), TVlnVariant());
  for (TVlnVariant& value : b.values) VlnVarSetNull(value);
  b.id = 0;
}

// Nothing to do but note the call: changes stay in the record buffer until InternalPost copies
// them, so cancelling has no row to restore.
void TMemoryDataSet::InternalInsert() { Note("InternalInsert"); }
void TMemoryDataSet::InternalEdit() { Note("InternalEdit"); }
void TMemoryDataSet::InternalCancel() { Note("InternalCancel"); }
void TMemoryDataSet::InternalRefresh() { Note("InternalRefresh"); }

// The reverse of FillBuffer. With 3 columns, field number 2 of row 2 goes to place 2 * 3 + 1 = 7.
// Calculated fields have no column and are skipped, and columns without a field keep their value.
void TMemoryDataSet::WriteRow(int32_t row, const Buffer& buffer) {
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = *Fields()[i];
    if (!field.Calculated())
      values_[static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(field.FieldNo() - 1)] =
          buffer.values[static_cast<size_t>(i)];
  }
}

void TMemoryDataSet::InternalPost() {
  Note("InternalPost");
  Buffer& b = Of(ActiveBuffer());
  if (State() == dsEdit) {
    // Found by the id and not by position_, which reading neighbouring records may have moved
    // since.
    const int32_t row = RowOf(b.id);
    if (row < 0) DatabaseError("Datensatz nicht gefunden");
    WriteRow(row, b);
    return;
  }
  // A new record goes to the end of the table, as the engine appends it.
  b.id = AddRow({});
  // AddRow has just put a row of Nulls at the end, so the last row is the new one; columns that no
  // field shows stay Null.
  position_ = RowCount() - 1;
  WriteRow(position_, b);
  b.flag = bfCurrent;
}

// The second argument has no effect: the row goes to the end in either case.
void TMemoryDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  Note("InternalAddRecord");
  Of(buffer).id = AddRow({});
  position_ = RowCount() - 1;
  WriteRow(position_, Of(buffer));
}

void TMemoryDataSet::InternalDelete() {
  Note("InternalDelete");
  CheckCanModify();
  const int32_t row = RowOf(Of(ActiveBuffer()).id);
  if (row < 0) DatabaseError("Datensatz nicht gefunden");
  // Takes out one row's stretch of values: for row 1 of 3 columns the places 3 to 5. The id goes
  // with it, so both lists keep matching.
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * columns_.size()),
                values_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row + 1) * columns_.size()));
  ids_.erase(ids_.begin() + row);
  // The following row has moved up into this place. After deleting the last row this equals
  // RowCount(), which Fetch answers with grEOF.
  position_ = std::min(row, RowCount());
}

// ---- fields -------------------------------------------------------------------------

bool TMemoryDataSet::GetFieldData(TField& field, TVlnVariant& value) {
  // False means that there is no record or no value; for a Null field the value is still assigned.
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return false;
  const Buffer& b = Of(buffer);
  if (field.Index() < 0 || static_cast<size_t>(field.Index()) >= b.values.size()) return false;
  value = b.values[static_cast<size_t>(field.Index())];
  return !VlnVarIsNull(value) && !VlnVarIsEmpty(value);
}

void TMemoryDataSet::SetFieldData(TField& field, const TVlnVariant& value) {
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) DatabaseError("Kein Datensatz");
  // Changes the buffer alone; the stored row follows with InternalPost. An index outside the
  // buffer makes at() throw.
  Of(buffer).values.at(static_cast<size_t>(field.Index())) = value;
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  Buffer& b = Of(buffer);
  for (int i = 0; i < FieldCount() && static_cast<size_t>(i) < b.values.size(); ++i)
    if (Fields()[i]->Calculated()) VlnVarSetNull(b.values[static_cast<size_t>(i)]);
}

// ---- counts, bookmarks, searching --------------------------------------------------------

int32_t TMemoryDataSet::GetRecordCount() {
  CheckActive();
  // Without an effective filter the stored rows are the count and no record has to be read.
  if (!Filtered() || !OnFilterRecord()) return RowCount();
  // Counted through the filter, the cursor left where it was.
  const int32_t kept = position_;
  TRecordBuffer buffer = AllocRecordBuffer();
  int32_t count = 0;
  position_ = -1;
  try {
    while (Fetch(buffer, gmNext) == grOK) ++count;
  } catch (...) {
    FreeRecordBuffer(buffer);
    // The filter handler may throw in the middle of the count, and the cursor must return then
    // too.
    position_ = kept;
    throw;
  }
  FreeRecordBuffer(buffer);
  position_ = kept;
  return count;
}

// Counts stored rows from 1 and ignores the filter: if row 0 is filtered out, the first record
// shown has number 2. A new record has no row yet and gives -1.
int32_t TMemoryDataSet::GetRecNo() {
  CheckActive();
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  const int32_t row = RowOf(Of(buffer).id);
  return row < 0 ? -1 : row + 1;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) { return RowOf(IdOf(bookmark)) >= 0; }

// Ids grow in the order of the rows, so comparing them gives the order of the records without
// looking the rows up, even for deleted ones.
int32_t TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  const int32_t x = IdOf(a);
  const int32_t y = IdOf(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool TMemoryDataSet::RowMatches(int32_t row, const std::vector<std::string>& fields,
                                const std::vector<TVlnVariant>& values, TLocateOptions options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const TField* field = FieldByName(fields[i]);
    const TVlnVariant& have = RowValue(row, field->FieldNo() - 1);
    // A single value is compared with every key field. Otherwise there must be one for each, or
    // at() throws.
    const TVlnVariant& want = values.size() == 1 ? values[0] : values.at(i);
    const bool wantNull = VlnVarIsNull(want) || VlnVarIsEmpty(want);
    const bool haveNull = VlnVarIsNull(have) || VlnVarIsEmpty(have);
    // Null matches Null and nothing else, and is settled before the text comparison.
    if (wantNull || haveNull) {
      if (wantNull != haveNull) return false;
      continue;
    }
    std::u16string a = TextOf(have);
    const std::u16string b = TextOf(want);
    // Cuts the stored text to the length of the key, so "Köln" matches the partial key "Kö"; a
    // shorter stored text stays as it is and does not match.
    if ((options & loPartialKey) != 0 && a.size() > b.size()) a.resize(b.size());
    const int compared = (options & loCaseInsensitive) != 0 ? VlnCompareWStr(a, b) : a.compare(b);
    if (compared != 0) return false;
  }
  return true;
}

// Goes through the rows in stored order and returns the first match. The filter is not asked.
int32_t TMemoryDataSet::FindRow(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                                TLocateOptions options) const {
  const std::vector<std::string> fields = SplitFieldNames(keyFields);
  for (int32_t row = 0; row < RowCount(); ++row)
    if (RowMatches(row, fields, keyValues, options)) return row;
  return -1;
}

bool TMemoryDataSet::Locate(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                            TLocateOptions options) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  // Tells the base class that the cursor may no longer stand on the active record.
  CursorPosChanged();
  const int32_t row = FindRow(keyFields, keyValues, options);
  // position_ has not been changed yet, so the active record stays. BeforeScroll has been called
  // by then, AfterScroll is not.
  if (row < 0) return false;
  position_ = row;
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

std::vector<TVlnVariant> TMemoryDataSet::Lookup(const std::string& keyFields,
                                                const std::vector<TVlnVariant>& keyValues,
                                                const std::string& resultFields) {
  CheckBrowseMode();
  const int32_t row = FindRow(keyFields, keyValues, 0);
  if (row < 0) return TDataSet::Lookup(keyFields, keyValues, resultFields);
  // Read in a buffer of its own with its calculated fields; the active
  // record does not move (the cursor is brought back when next needed).
  CursorPosChanged();
  position_ = row;
  TRecordBuffer buffer = AllocRecordBuffer();
  std::vector<TVlnVariant> result;
  try {
    // Filled directly and not through Fetch, so the filter has no say in a lookup.
    FillBuffer(buffer);
    for (const std::string& name : SplitFieldNames(resultFields))
      result.push_back(Of(buffer).values.at(static_cast<size_t>(FieldByName(name)->Index())));
  } catch (...) {
    FreeRecordBuffer(buffer);
    throw;
  }
  FreeRecordBuffer(buffer);
  return result;
}

bool TMemoryDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  SetFound(false);
  // Brings the cursor to the active record, from which a search without restart goes on. It must
  // come before CursorPosChanged, which declares that position outdated.
  UpdateCursorPos();
  CursorPosChanged();
  // The filter's records are searched even while Filtered is off.
  filtering_ = true;
  if (restart) {
    if (goForward)
      InternalFirst();
    else
      InternalLast();
  }
  TRecordBuffer buffer = AllocRecordBuffer();
  TGetResult result = grError;
  try {
    result = Fetch(buffer, goForward ? gmNext : gmPrior);
  } catch (...) {
    // Must be cleared on an error too, or later reads would filter although Filtered is off.
    filtering_ = false;
    FreeRecordBuffer(buffer);
    throw;
  }
  // Switched off before Resync, so that the records around the match are read according to
  // Filtered alone.
  filtering_ = false;
  FreeRecordBuffer(buffer);
  const bool found = result == grOK;
  if (found) {
    Resync(rmExact | rmCenter);
    SetFound(true);
  } else if (!IsEmpty()) {
    // The failed search ran to one end of the table; the cursor goes back to the record still
    // shown as active.
    InternalSetToRecord(ActiveBuffer());
  }
  if (AfterScroll) AfterScroll(*this);
  return found;
}
