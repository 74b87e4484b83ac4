// Link and relation columns: their texts are the table keys of the records
// they point to in another table of the same session.
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnServices.h"

#include "foundation/hvMemory.h"

#include <algorithm>
#include <vector>

namespace {

// Turns the text of link and relation columns into auto-numbers of records in other tables, and
// back. A session slot is first resolved to an open table; reading then fetches the key text for a
// stored number, while writing looks the text up there and appends a new record if no key is
// equal. A link column yields one number, whereas a relation column takes a list of texts and
// stores each as an owner/target record in a separate pair table. Negative results carry error
// codes through the whole chain, so callers must test the sign before using a number.
constexpr int kErrNoAutoNumber = 64;
constexpr int kErrLinkedTableClosed = 88;
constexpr int kErrNotALink = 162;

}  // namespace

// Goes from session slot to handle to open table. Null covers a slot of 0 or less, absent services
// or list, and a table that is not open, so callers need only one check.
TVlnRelation* TVlnRelation::SessionTable(int slot) const {
  TRelationList* list = VlnRelationList();
  if (slot <= 0 || list == nullptr || services_ == nullptr) return nullptr;
  const int32_t handle = services_->RelationHandleOf(slot);
  if (handle <= 0 || !list->IsOpen(handle)) return nullptr;
  return list->Items(handle);
}

// Clears the text first, so the early error returns leave it empty rather than holding an old
// value.
int16_t TVlnRelation::GetLinkText(int column, int32_t autoNumber, std::u16string& text) {
  text.clear();
  TVlnColumnDef* columnDef = ColumnDef(column);
  auto* def = dynamic_cast<TVlnAdlColumnDef*>(columnDef);
  if (def == nullptr || (def->ColumnType != kTypeLink && def->ColumnType != kTypeRelation)) {
    ReportError(kErrNotALink, columnDef ? columnDef->Name : std::to_string(column));
    return -kErrNotALink;
  }
  // The two column types keep the target table in different fields: for a relation column LinkSlot
  // names the pair table, so the texts come from TargetSlot.
  TVlnRelation* linked = SessionTable(def->ColumnType == kTypeLink ? def->LinkSlot : def->TargetSlot);
  if (linked == nullptr) {
    ReportError(kErrLinkedTableClosed, def->LinkedTableName);
    return -kErrLinkedTableClosed;
  }
  if (!linked->HasIdColumn()) ReportError(kErrNoAutoNumber, linked->Name());
  linked->GetTextById(autoNumber, text);
  return 0;
}

// Returns the number to store in the link: 0 means no link, as for empty text, and a negative
// value is an error. Unknown text adds a record to the linked table.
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
  return linked->AutoNumberForKeyText(text, false);
}

// Finds the record with this key or appends one, and returns its number. An append goes through
// this table's shared record buffer, overwriting what it held.
int32_t TVlnRelation::AutoNumberForKeyText(const std::u16string& text, bool drawNumberFirst) {
  int match = 0;
  const int32_t found = FindRecordByKeyText(text, match);
  if (found < 0) return found;
  // Only an equal key names the record; the following key is another one.
  if (match == 2) return found;
  std::vector<uint8_t>& buffer = RecordBuffer();
  int16_t status = InitRecord(buffer.data());
  if (status < 0) return status;
  const int slot = IdSlot;
  if (GetIndex(slot) == nullptr) return 0;
  std::vector<uint8_t> key(static_cast<size_t>(GetIndex(slot)->KeyLength()), 0);
  status = TextToKey(slot, text, 0, u',', key.data());
  if (status < 0) return status;
  KeyToRecord(slot, key.data(), buffer.data());
  // The number has to be in the buffer before the append, or the stored record would lack it.
  if (drawNumberFirst) {
    status = AssignAutoIncValue(buffer.data());
    if (status < 0) return status;
  }
  const int32_t appended = AppendRecord(buffer.data(), nullptr);
  if (appended < 0) return appended;
  int32_t autoNumber = 0;
  GetIdValue(buffer.data(), autoNumber);
  return autoNumber;
}

namespace {

constexpr size_t kMaxRelationItem = 60;

// Items of a relation text: "/"-separated, trimmed of blanks, each cut to
// 60 characters; the first empty item ends the list.
std::vector<std::u16string> RelationItems(const std::u16string& text) {
  std::vector<std::u16string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'/', start);
    std::u16string item = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    const size_t first = item.find_first_not_of(u' ');
    item = first == std::u16string::npos ? std::u16string() : item.substr(first, item.find_last_not_of(u' ') - first + 1);
    if (item.empty()) break;
    if (item.size() > kMaxRelationItem) item.resize(kMaxRelationItem);
    items.push_back(std::move(item));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return items;
}

constexpr int kPairIndexSlot = 3;

// Whether slot 3 of the relation table is an index that starts with the
// owner and linked columns, so it can tell whether a pair is already there.
bool IsPairIndex(TVlnIndexFile* index) {
  if (index == nullptr) return false;
  const TVlnKeyDescriptor& d = index->Descriptor();
  return d.Column(0) == 1 && d.Column(1) == 2;
}

}  // namespace

// Adds a pair for each item but removes none. An error midway returns at once, and pairs appended
// for earlier items stay.
int16_t TVlnRelation::SetRelationColumnText(int column, const std::u16string& text) {
  auto* def = dynamic_cast<TVlnAdlColumnDef*>(ColumnDef(column));
  if (def == nullptr || def->ColumnType != kTypeRelation || def->LinkSlot == 0 || def->TargetSlot <= 0) return 0;
  TVlnRelation* pairs = SessionTable(def->LinkSlot);
  TVlnRelation* linked = SessionTable(def->TargetSlot);
  if (pairs == nullptr || linked == nullptr) {
    // Dropping the text silently would lose what the user entered.
    ReportError(kErrLinkedTableClosed, def->LinkedTableName);
    return -kErrLinkedTableClosed;
  }
  int32_t owner = 0;
  if (RecordBuffer().empty() || GetIdValue(RecordBuffer().data(), owner) < 0) owner = 0;
  for (const std::u16string& item : RelationItems(text)) {
    if (pairs->LastIndexSlot > 2 && !pairs->EnsureIndexOpen(kPairIndexSlot, true)) break;
    const int32_t target = linked->AutoNumberForKeyText(item, true);
    if (target < 0) return static_cast<int16_t>(target);
    std::vector<uint8_t>& record = pairs->RecordBuffer();
    int16_t status = pairs->InitRecord(record.data());
    if (status < 0) return status;
    // The two 4-byte numbers at offsets 0 and 4 need at least 8 bytes.
    if (record.size() < 8) return 0;
    ThvMemory::WriteInteger(record.data(), 0, owner);
    ThvMemory::WriteInteger(record.data(), 4, target);
    TVlnIndexFile* index = pairs->LastIndexSlot >= kPairIndexSlot ? pairs->GetIndex(kPairIndexSlot) : nullptr;
    if (IsPairIndex(index)) {
      TVlnKeyDescriptor firstTwo = index->Descriptor();
      // Blanking the entries from 2 on limits the comparison to owner and target, so further index
      // columns cannot make an existing pair look new.
      for (int e = 2; e < kVlnKeyDescriptorEntries; ++e) firstTwo.SetEntry(e, 0, 0, 0);
      std::vector<uint8_t> key(static_cast<size_t>(std::max<int32_t>(index->KeyLength(), VlnKeyLength(index->Descriptor()))), 0);
      pairs->BuildKey(record.data(), index->Descriptor(), 0, key.data());
      pairs->PadKey(key.data(), kPairIndexSlot, 2, false);
      // The seek works on a copy, because the key searched for is still needed for the comparison
      // afterwards.
      std::vector<uint8_t> found = key;
      if (VlnIndexSeekFirst(*index, found.data()) == 0 && pairs->KeysEqual(key.data(), found.data(), firstTwo)) continue;
    }
    const int32_t appended = pairs->AppendRecord(record.data(), nullptr);
    if (appended < 0) return static_cast<int16_t>(appended);
  }
  return 0;
}
