// A cursor's records through the flat engine interface: the insert and
// edit cycle, the record buffer with its size checks, record ids and key
// texts, the table's level and usage, and the columns (see VlnEngineApi.h).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiRecords.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

using namespace VlnApi;

namespace {

// A usage record is one head followed by one entry per slot, so two entries take 28 + 2 * 276 =
// 580 bytes. VlnGetTableUsage checks the caller's size with these same two constants that
// WriteUsage steps by, which is why the check and the writing stay in agreement.
constexpr size_t kUsageHead = 28;
constexpr size_t kUsageEntry = 276;
constexpr size_t kMaxColumnNameText = 40;

// Any failure of a read or a write of the cursor's relation, which the
// cursor table closes before its table, is a fault of the engine.
TVlnRelation* RelationOf(TVlnCursor& cursor) { return cursor.GetRelation(); }

// Writes 28 + 276 * entries bytes without knowing how large the record is, so the caller has to
// compare the size first. The zero fill comes before the fields because they leave gaps, such as
// bytes 24 to 27 of the head and 261 to 263 of an entry; without it the caller would see whatever
// the buffer held before.
void WriteUsage(const TVlnTableUsage& usage, uint8_t* record) {
  std::fill_n(record, kUsageHead + kUsageEntry * usage.entries.size(), uint8_t{0});
  ThvMemory::WriteInteger(record, 0, usage.slotCount);
  ThvMemory::WriteInteger(record, 4, usage.userCount);
  ThvMemory::WriteInteger(record, 8, usage.lockState);
  ThvMemory::WriteInteger(record, 12, usage.waitingCount);
  ThvMemory::WriteInteger(record, 16, usage.upgraderCount);
  ThvMemory::WriteInteger(record, 20, usage.changeCounterLow);
  for (size_t i = 0; i < usage.entries.size(); ++i) {
    const TVlnTableUsageEntry& entry = usage.entries[i];
    uint8_t* at = record + kUsageHead + kUsageEntry * i;
    // The length has to fit in the single byte at 0, and the text starts at 1. With 255 characters
    // it ends at byte 255, just before the session id at 256; one more character would run into
    // the id.
    const std::string name = entry.connectionName.substr(0, 255);
    at[0] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), at + 1);
    ThvMemory::WriteInteger(at, 256, static_cast<int32_t>(entry.sessionId));
    at[260] = entry.inUse ? 1 : 0;
    ThvMemory::WriteInteger(at, 264, entry.lockHeld);
    ThvMemory::WriteInteger(at, 272, entry.claimedValue);
  }
}

// A text that is all digits names a column by number.
bool IsNumber(const std::string& text) {
  // An empty text is ruled out by hand because all_of is true for an empty range. The limit of
  // five digits keeps the largest number at 99999, well within what std::stoi can return as an
  // int; a text such as "123456" or "-1" is therefore looked up as a name.
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

// ---- Inserting and editing ------------------------------------------------------------------

int32_t VlnAppendRecord(int32_t cursor) {
  // A remote handle leaves here with its arguments as given, before the local checks below. The
  // same split opens the other calls, so a check added to a local branch does not cover remote
  // cursors.
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.AppendRecord(cursor); });
  // WithCursor turns the handle into the cursor that the lambda works on. The return type is
  // spelled out because the branches may yield different integer types, which a lambda cannot
  // deduce a common type from.
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // A link-table cursor appends a pair linked to its owner's record; a
    // detail cursor a record of its master's current record, or the new
    // record would belong to no master and leave the detail once posted.
    if (found.LinkTableOwner != 0) return AppendPair(found);
    // An AppendMaster of 0 means there is no master. When both fields are set, the link-table test
    // above has already decided the case.
    return found.AppendMaster != 0 ? found.AppendLinked(found.AppendMaster) : found.Append();
  });
}

// Starts an insert that VlnPostInsert or VlnCancelInsert has to end; a cancelled copy leaves the
// record count as it was. Unlike VlnAppendRecord, this call does not look at LinkTableOwner or
// AppendMaster itself.
int32_t VlnAppendCopy(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.AppendCopy(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.AppendCopy(); });
}

int32_t VlnAppendLinked(int32_t cursor, int32_t master) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.AppendLinked(cursor, master); });
  // The cursor takes 8-bit master handles: anything else is refused here.
  if (CursorKind(cursor) == kLocal && (master < 1 || master > 255 || CursorKind(master) != kLocal))
    return kVlnStatusInvalidCursor;
  // For a local cursor the cast below loses nothing, because the master was just limited to 1 to
  // 255. Without that limit 257 would become 1 and link the record to another master. A cursor
  // handle that is neither local nor remote skips the limit and is left to WithCursor.
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    return found.AppendLinked(static_cast<uint8_t>(master));
  });
}

// Needs an insert begun by one of the append calls; with none open the answer is
// kVlnStatusNotEditing.
int32_t VlnPostInsert(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.PostInsert(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.PostInsert(); });
}

int32_t VlnCancelInsert(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.CancelInsert(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.CancelInsert(); });
}

int32_t VlnEditRecord(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.EditRecord(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.Edit(); });
}

int32_t VlnPostEdit(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.PostEdit(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.PostEdit(); });
}

// More lenient than VlnCancelInsert: cancelling when no edit is open answers 0, not
// kVlnStatusNotEditing.
int32_t VlnCancelEdit(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.CancelEdit(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.CancelEdit(); });
}

int32_t VlnDeleteRecord(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.DeleteRecord(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.Delete(); });
}

int32_t VlnEmptyTable(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.EmptyTable(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = RelationOf(found);
    if (relation == nullptr) return kVlnStatusInvalidCursor;
    // Write access is tested before anything is deleted, so a read-only cursor gets its own status
    // and the table keeps its records.
    if (!found.IsWritable()) return kVlnStatusReadOnly;
    // Any result other than 0 counts as a failure, whichever its sign. Its absolute value is
    // recorded together with the relation's name, and the caller gets the general
    // kVlnStatusEngineFailure; the particular error has to be fetched from the session.
    const int16_t error = relation->DeleteAllRecords();
    if (error == 0) return kVlnStatusOk;
    found.Session()->Services()->SetError(std::abs(error), relation->Name());
    return kVlnStatusEngineFailure;
  });
}

int32_t VlnCanModify(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.CanModify(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.IsWritable() ? 1 : 0; });
}

int32_t VlnRefreshCursor(int32_t cursor, uint8_t checkForChanges) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.RefreshCursor(cursor, checkForChanges); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.Refresh(checkForChanges != 0); });
}

// ---- The record buffer ----------------------------------------------------------------------

int32_t VlnGetRecordSize(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetRecordSize(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.GetRecordSize(); });
}

int32_t VlnGetRecord(int32_t cursor, uint8_t* buffer, int32_t size) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetRecord(cursor, buffer, size); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // A null buffer goes in with size 0, so there is nothing to write and the call can still
    // succeed. A buffer shorter than the record receives just the leading bytes: size 3 copies
    // three, and a negative size copies none.
    const int16_t status = found.GetRecord(buffer, buffer != nullptr ? size : 0);
    return status < 0 ? status : kVlnStatusOk;
  });
}

int32_t VlnSetRecord(int32_t cursor, const uint8_t* buffer, int32_t size) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.SetRecord(cursor, buffer, size); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // The cursor's SetRecord is given no size, so a buffer shorter than a whole record has to be
    // refused here. A refused buffer leaves the cursor's record unchanged. This is stricter than
    // VlnGetRecord, which accepts short buffers.
    if (buffer == nullptr || size < found.GetRecordSize()) return kVlnStatusBadRecord;
    return found.SetRecord(buffer);
  });
}

int32_t VlnPutIdValue(int32_t cursor, int32_t id) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.PutIdValue(cursor, id); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = RelationOf(found);
    // Ids can be put for tables alone; a cursor over any other relation is answered as an invalid
    // cursor.
    if (relation == nullptr || AsTable(*relation) == nullptr) return kVlnStatusInvalidCursor;
    // A table without an id column stores nothing and still answers Ok, so Ok does not prove that
    // the id was kept.
    if (relation->HasIdColumn()) found.Accessor().PutIdValue(id);
    return kVlnStatusOk;
  });
}

int32_t VlnGetRecordId(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetRecordId(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = RelationOf(found);
    if (relation == nullptr || !relation->HasIdColumn()) return 0;
    // Starting from 0 and cutting off negative values keeps an id from being taken for a status,
    // since statuses of failure are negative. The caller sees 0 both for a relation without an id
    // column and for an id of, say, -5.
    int32_t id = 0;
    found.Accessor().GetRecordId(id);
    return std::max(id, 0);
  });
}

int32_t VlnGetKeyText(int32_t cursor, char* buffer, int32_t n) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetKeyText(cursor, buffer, n); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = RelationOf(found);
    std::u16string text;
    // An IdSlot of 255 means that there is no key to show. The text then stays empty and the call
    // still answers Ok, so the status does not tell the two cases apart.
    if (relation != nullptr && relation->IdSlot != 255)
      relation->KeyToText(found.Accessor().GetRecordBuffer(), relation->IdSlot, text);
    CopyText(hvWideToAnsi(text), buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnGetTableLevel(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetTableLevel(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = RelationOf(found);
    return relation == nullptr ? kVlnStatusInvalidCursor : relation->GetLevel();
  });
}

int32_t VlnGetTableUsage(int32_t cursor, uint8_t* usage, int32_t size) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.GetTableUsage(cursor, usage, size); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = RelationOf(found);
    TVlnTable* table = relation == nullptr ? nullptr : AsTable(*relation);
    if (table == nullptr) return kVlnStatusInvalidCursor;
    TVlnTableUsage info;
    // The usage has to be fetched before the size is judged, since the space needed depends on how
    // many entries there are.
    table->GetUsageInfo(info);
    // The sign is tested before the cast, because -1 as a size_t is a huge number that would pass
    // the comparison. With three entries 28 + 3 * 276 = 856 bytes are needed; 855 is refused and
    // the buffer is left untouched.
    if (usage == nullptr || size < 0 ||
        static_cast<size_t>(size) < kUsageHead + kUsageEntry * info.entries.size())
      return kVlnStatusBufferTooSmall;
    WriteUsage(info, usage);
    return kVlnStatusOk;
  });
}

// ---- Columns ---------------------------------------------------------------------------------

int32_t VlnGetColumnCount(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetColumnCount(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.ColumnCount(); });
}

int32_t VlnGetColumnType(int32_t cursor, int32_t column) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetColumnType(cursor, column); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Columns are counted from 1, so in a table of three columns both 0 and 4 are unknown. The
    // range is tested before the cursor is asked.
    return column < 1 || column > found.ColumnCount() ? kVlnStatusUnknownColumn : found.ColumnType(column);
  });
}

int32_t VlnGetColumnInfo(int32_t cursor, int32_t column, uint8_t* record) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.GetColumnInfo(cursor, column, record); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    if (column < 1 || column > found.ColumnCount()) return kVlnStatusUnknownColumn;
    // The description is built in a local spec and copied on success alone, so a failure leaves
    // the caller's record as it was. The record needs room for all of spec.bytes; a null record
    // makes the call a mere check of the column.
    TVlnFieldSpec spec;
    const int16_t status = found.GetColumnInfo(column, spec);
    if (status < 0) return status;
    if (record != nullptr) std::copy(spec.bytes.begin(), spec.bytes.end(), record);
    return kVlnStatusOk;
  });
}

int32_t VlnGetColumnNumber(int32_t cursor, const char* name) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetColumnNumber(cursor, name); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    const std::string text = Text(name).substr(0, kMaxColumnNameText);
    // A qualified name such as "People.Age" is not taken apart but answered with 0, the same as a
    // name that is not found.
    if (text.find('.') != std::string::npos) return 0;
    // Both outcomes return from here, so a column whose own name is up to five digits cannot be
    // reached by that name. With three columns "3" gives 3, while "0" and "9" give 0.
    if (IsNumber(text)) {
      const int32_t number = std::stoi(text);
      return number >= 1 && number <= found.ColumnCount() ? number : 0;
    }
    TVlnRelation* relation = RelationOf(found);
    const int column = relation == nullptr ? 0 : relation->FindColumn(text);
    return column > 0 ? column : 0;
  });
}

int32_t VlnGetEnumOrdinal(int32_t cursor, int16_t column, const char* valueName) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.GetEnumOrdinal(cursor, column, valueName); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.GetEnumOrdinal(column, Text(valueName)); });
}

// ---- Memos and blobs ------------------------------------------------------------------------

int32_t VlnOpenBlob(int32_t cursor, int32_t column, int32_t lengthHint, int16_t* contentCode) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.OpenBlob(cursor, column, lengthHint, contentCode); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    uint16_t code = 0;
    const int32_t size = found.OpenBlob(column, lengthHint, code);
    // The code is stored even when the opening failed, as 0, so the caller does not read a stale
    // value. The cast keeps the same 16 bits, which means that codes from 0x8000 up appear
    // negative.
    if (contentCode != nullptr) *contentCode = size < 0 ? 0 : static_cast<int16_t>(code);
    return size;
  });
}

int32_t VlnReadBlobData(int32_t cursor, uint8_t* buffer, int32_t count) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.ReadBlobData(cursor, buffer, count); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // A null buffer or a negative count becomes a read of zero bytes, and the cursor is still
    // asked, so its failures are still reported.
    if (buffer == nullptr) count = 0;
    count = std::max(count, 0);
    const int32_t status = found.ReadBlobData(buffer, count);
    // Success answers the clamped count, not the cursor's own result. The caller should therefore
    // ask for no more than the size VlnOpenBlob gave.
    return status < 0 ? status : count;
  });
}

int32_t VlnWriteBlob(int32_t cursor, int32_t column, const uint8_t* data, int32_t count) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.WriteBlob(cursor, column, data, count); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Null data is written with a count of 0 whatever count was passed, so the pointer is not
    // paired with a length it cannot supply.
    return found.WriteBlob(column, data, data == nullptr ? 0 : count);
  });
}
