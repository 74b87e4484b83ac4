// The native engine table as an external table (see VlnExtVln.h).
#include "engine/relations/external/VlnExtVln.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/VlnCommon.h"

namespace {

constexpr uint16_t kOpenFlags = 0xFBFF;
constexpr int32_t kCreateCapacity = 10000000;

}  // namespace

// Close can raise while it flushes or closes the slot. An exception leaving a destructor would end
// the process, so it stops here; callers that need to learn of a failed flush must call Close
// themselves first.
TExtVlnTable::~TExtVlnTable() {
  try {
    Close();
  } catch (const Exception&) {
  }
}

// Looks the session up by its number on every call instead of keeping a pointer. A lookup that
// raises becomes null, so callers have a single condition to test.
TVlnLocalSession* TExtVlnTable::Session() const {
  try {
    return VlnGetLocalSession(sessionNumber_);
  } catch (const Exception&) {
    return nullptr;
  }
}

// Slot 0 means that no table is open. The column methods build on this and answer 0 or an empty
// string for a closed table.
TVlnRelation* TExtVlnTable::Relation() const {
  TVlnLocalSession* session = Session();
  return session && slot_ > 0 ? session->GetRelation(slot_) : nullptr;
}

void TExtVlnTable::SetFileName(const std::string& name) {
  TExternalTable::SetFileName(WithDefaultExtension(name, ".dat"));
}

void TExtVlnTable::Open() {
  TVlnLocalSession* session = Session();
  if (!session) Raise(Format("Could not open VorlaneDB table \"%s\".", FileName), 0);
  if (WritingMode) {
    // Creating does not open the table: control goes on to the same open step as reading. Here 0
    // is success, while OpenTable below returns the slot number, so its success is 1 or more.
    const int16_t s = session->CreateTable(FileName, std::string(), nullptr, false, nullptr, nullptr, nullptr, columns_,
                                           kCreateCapacity, Level, std::u16string(), temNone);
    if (s != 0) Raise(Format("Could not create VorlaneDB table \"%s\".", FileName), s);
  }
  // A table the session has open already is used in its slot and left open.
  const int open = session->FindTable(FileName);
  // Decides who closes the slot. If FindTable gives slot 4, that slot is used, openedHere_ is
  // false and Close leaves it open.
  openedHere_ = open <= 0;
  const int16_t s = openedHere_ ? session->OpenTable(FileName, Password, kOpenFlags, false, 0, false, false)
                                : static_cast<int16_t>(open);
  if (s < 1) Raise(Format("Could not open VorlaneDB table \"%s\".", FileName), s);
  slot_ = static_cast<uint16_t>(s);
  accessor_ = session->GetAccessor(slot_);
  if (!accessor_) {
    // Undoes the open before raising, but only for a slot opened here. With slot_ back at 0, a
    // later Close or the destructor leaves the slot alone.
    if (openedHere_) session->CloseTable(slot_, false, true);
    slot_ = 0;
    Raise(Format("Could not open VorlaneDB table \"%s\".", FileName), 0);
  }
}

void TExtVlnTable::Close() {
  TVlnLocalSession* session = Session();
  // The session can have closed the slot by itself in the meantime, so slot_ alone does not prove
  // that there is a relation to flush.
  if (session && slot_ > 0 && session->IsTableOpen(slot_)) {
    if (WritingMode) session->GetRelation(slot_)->Flush();
    if (openedHere_) session->CloseTable(slot_, false, true);
  }
  slot_ = 0;
  accessor_ = nullptr;
  // Writing the table anew therefore needs its AddColumnSpec calls again before the next Open.
  columns_.clear();
}

int TExtVlnTable::First() { return accessor_ ? accessor_->First() : -1; }

int TExtVlnTable::Next() {
  if (!accessor_) return -1;
  const int16_t s = accessor_->Next();
  // Eof looks at the current record and not at this status, so the position has to be given up for
  // a row loop to end.
  if (s < 0) accessor_->Unposition();
  return s;
}

bool TExtVlnTable::Eof() { return !accessor_ || accessor_->CurrentRecord() < 1; }

int TExtVlnTable::ColumnCount() {
  TVlnRelation* r = Relation();
  return r ? r->ColumnCount() : 0;
}
std::string TExtVlnTable::ColumnName(int i) {
  TVlnRelation* r = Relation();
  // Callers count columns from 0, the relation and the accessor from 1; the other column and value
  // methods shift by one in the same way.
  return r ? r->ColumnName(i + 1) : std::string();
}
int TExtVlnTable::ColumnType(int i) {
  TVlnRelation* r = Relation();
  return r ? r->ColumnType(i + 1) : 0;
}
int TExtVlnTable::ColumnSize(int i) {
  TVlnRelation* r = Relation();
  return r ? r->ColumnSize(i + 1) : 0;
}

std::u16string TExtVlnTable::GetValue(int i) {
  std::u16string text;
  if (accessor_) accessor_->GetFieldText(i + 1, text);
  return text;
}

void TExtVlnTable::SetValue(int i, const std::u16string& text) {
  if (!accessor_ || ColumnType(i) == kTypeRecordId) return;
  // A text the column cannot take fails the row instead of storing
  // something else in silence.
  const int16_t s = accessor_->SetFieldAsWideString(i + 1, text, false);
  // Engine calls report failure as a negative status, while the raising function is given the
  // positive code.
  if (s < 0) VlnRaiseEngineError(-s, ColumnName(i));
}

void TExtVlnTable::Append() {
  // A closed table counts as status -1, so appending to it raises instead of losing the row
  // unnoticed.
  const int16_t s = accessor_ ? accessor_->Append() : int16_t{-1};
  if (s < 0) Raise(Format("Could not append to table \"%s\".", FileName), s);
}

void TExtVlnTable::Post() {
  const int16_t s = accessor_ ? accessor_->Post() : int16_t{-1};
  if (s < 0) Raise(Format("Could not post to table \"%s\".", FileName), s);
}

// Records count from 1 and positions from 0: on record 3 of 3 the position is 2.
int64_t TExtVlnTable::Position() { return accessor_ ? accessor_->CurrentRecord() - 1 : 0; }
int64_t TExtVlnTable::Size() { return accessor_ ? accessor_->GetRecordCount() : 0; }

void TExtVlnTable::FinishImport() {
  if (TVlnRelation* r = Relation()) r->Flush();
}
