// Link and relation columns: their texts are the table keys of the records
// they point to in another table of the same session.
#include "engine/relations/VlnColumns.h"
#include "engine/relations/VlnIndexFile.h"
#include "engine/relations/VlnRelation.h"
#include "engine/relations/VlnRelationList.h"
#include "engine/session/VlnServices.h"

#include <vector>

namespace {

constexpr int kErrNoAutoNumber = 64;
constexpr int kErrLinkedTableClosed = 88;
constexpr int kErrNotALink = 162;

}  // namespace

// Turns a session slot into its open relation. A slot of 0 or less, a missing list or services
// object, and a closed handle all give nullptr, so callers need only one test.
TVlnRelation* TVlnRelation::SessionTable(int slot) const {
  TRelationList* list = VlnRelationList();
  if (slot <= 0 || list == nullptr || services_ == nullptr) return nullptr;
  const int32_t handle = services_->RelationHandleOf(slot);
  if (handle <= 0 || !list->IsOpen(handle)) return nullptr;
  return list->Items(handle);
}

// The text is cleared before any check, so a failure leaves it empty; the status is the negative
// of the reported error number.
int16_t TVlnRelation::GetLinkText(int column, int32_t autoNumber, std::u16string& text) {
  text.clear();
  TVlnColumnDef* columnDef = ColumnDef(column);
  auto* def = dynamic_cast<TVlnAdlColumnDef*>(columnDef);
  if (def == nullptr || (def->ColumnType != kTypeLink && def->ColumnType != kTypeRelation)) {
    ReportError(kErrNotALink, columnDef ? columnDef->Name : std::to_string(column));
    return -kErrNotALink;
  }
  TVlnRelation* linked = SessionTable(def->ColumnType == kTypeLink ? def->LinkSlot : def->TargetSlot);
  if (linked == nullptr) {
    ReportError(kErrLinkedTableClosed, def->LinkedTableName);
    return -kErrLinkedTableClosed;
  }
  if (!linked->HasIdColumn()) ReportError(kErrNoAutoNumber, linked->Name());
  // The status is not passed on: an auto-number without a record gives 0 and an empty text.
  linked->GetTextById(autoNumber, text);
  return 0;
}

// Returns the auto-number of the record whose key equals the text, and appends such a record when
// there is none. Empty text or a column without a link slot gives 0; negative results are errors.
int32_t TVlnRelation::LinkIdFromText(int column, const std::u16string& text) {
  auto* def = dynamic_cast<TVlnAdlColumnDef*>(ColumnDef(column));
  if (text.empty() || def == nullptr || def->LinkSlot == 0) return 0;
  TVlnRelation* linked = SessionTable(def->LinkSlot);
  if (linked == nullptr) {
    // Without the linked table no auto-number can be found, and 0 would
    // silently clear the link.
    ReportError(kErrLinkedTableClosed, def->LinkedTableName);
    return -kErrLinkedTableClosed;
  }
  int match = 0;
  const int32_t found = linked->FindRecordByKeyText(text, match);
  if (found < 0) return found;
  // Only an equal key names the record; the following key is another one.
  if (match == 2) return found;
  std::vector<uint8_t>& buffer = linked->RecordBuffer();
  // Presets go in before the key columns, which would otherwise be overwritten. The linked table's
  // own record buffer is used, so its former contents are lost.
  int16_t status = linked->InitRecord(buffer.data());
  if (status < 0) return status;
  const int slot = linked->IdSlot;
  // Without an index in IdSlot nothing says which columns the text belongs to, so no record is
  // appended.
  if (linked->GetIndex(slot) == nullptr) return 0;
  std::vector<uint8_t> key(static_cast<size_t>(linked->GetIndex(slot)->KeyLength()), 0);
  status = linked->TextToKey(slot, text, 0, u',', key.data());
  if (status < 0) return status;
  linked->KeyToRecord(slot, key.data(), buffer.data());
  const int32_t appended = linked->AppendRecord(buffer.data(), nullptr);
  if (appended < 0) return appended;
  int32_t autoNumber = 0;
  // The link stores the auto-number, so it is read from the appended record; AppendRecord's result
  // serves only as an error check.
  linked->GetIdValue(buffer.data(), autoNumber);
  return autoNumber;
}
