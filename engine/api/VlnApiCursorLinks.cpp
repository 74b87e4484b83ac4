// Links, filters, full-text marks and bulk updates of a cursor through the
// flat engine interface: link texts and targets, master/detail links,
// cursors over the n:m relation table behind a relation column and its
// pairs, filters in the language and in SQL, and the bulk update (see
// VlnEngineApi.h).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiRecords.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/hvCodePage.h"

using namespace VlnApi;

namespace {

// The exported functions share one path: a remote handle is forwarded to its remote session, and
// otherwise a lambda runs on the local cursor that WithCursor resolves, after 8-bit or wide text
// has been converted. Work on the n:m relation table goes through pairs that hold the left id in
// link column 1 and the right id in link column 2. OpenLinkTableCursor opens a cursor on that
// table and stores its owner's handle in it, which AppendPair later uses to fill the left id.
// Filters and full-text searches deliver their result in the cursor's marks, and they differ in
// what a failure leaves there.
constexpr int32_t kHighestRecord = 2147483647;
constexpr const char* kLinkTableCursorName = "RelTable_Access";
// Fields of the full-text search request, in bytes.
constexpr size_t kSearchColumnAt = 0, kSearchColumnBytes = 90;
// The column name covers bytes 0 to 89 and the query bytes 602 to 1113. The local search reads
// nothing else of the request.
constexpr size_t kSearchTextAt = 602, kSearchTextBytes = 512;

// The cursor takes 8-bit master handles: a remote or out-of-range one is
// refused before it could be cut into a valid one.
bool IsLocalMaster(int32_t master) { return master >= 1 && master <= 255 && CursorKind(master) == kLocal; }

// A key of the slot's index for the id, with the record number.
std::vector<uint8_t> IdKey(TVlnRelation& relation, int slot, int32_t id, int32_t recordNo) {
  // SetLinkPair lets the index seeks overwrite this buffer and then reads a record number from its
  // first four bytes, so it must have room for any key of the relation and not only for this id.
  std::vector<uint8_t> key(static_cast<size_t>(relation.MaxKeyLength()) + 16, 0);
  relation.TextToKey(slot, hvAsciiToWide(std::to_string(id)), recordNo, u',', key.data());
  return key;
}

// The request's relation column leads through its n:m relation table to
// the keyword table; the words found there mark the cursor's records.
int32_t FulltextSearch(TVlnCursor& cursor, const uint8_t* request) {
  // Walks from the request's column to its relation table and on to the keyword table, refusing at
  // the first step that leads nowhere. Both tables must already be open in the session, as nothing
  // is opened here.
  TVlnLocalSession* session = cursor.Session();
  TVlnRelation* relation = cursor.GetRelation();
  TVlnTable* text = relation != nullptr ? AsTable(*relation) : nullptr;
  if (request == nullptr || session == nullptr || text == nullptr) return kVlnStatusInvalidRelation;
  // The field width bounds the read, so a name that fills all 90 bytes without a terminator does
  // not run on into the next field.
  const std::string columnName = hvWideToAnsi(FieldWide(request, kSearchColumnAt, kSearchColumnBytes));
  const int column = columnName.empty() ? 0 : relation->FindColumn(columnName);
  auto* def = column > 0 ? dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(column)) : nullptr;
  if (def == nullptr || def->ColumnType != kTypeRelation) return kVlnStatusInvalidRelation;
  // The side file name is built from the column's own name as the relation holds it, not from the
  // spelling in the request.
  const int sideSlot = session->FindTable(relation->SideFileName(relation->ColumnName(column)));
  TVlnRelation* side = sideSlot > 0 ? session->GetRelation(sideSlot) : nullptr;
  if (side == nullptr || !side->IsOpen()) return kVlnStatusInvalidRelation;
  // The keyword table, as the relation table links it.
  const std::string wordName = LinkTarget(*session, *relation, column);
  const int wordSlot = wordName.empty() ? 0 : session->FindTable(wordName);
  TVlnRelation* wordRelation = wordSlot > 0 ? session->GetRelation(wordSlot) : nullptr;
  TVlnTable* words = wordRelation != nullptr && wordRelation->IsOpen() ? AsTable(*wordRelation) : nullptr;
  if (words == nullptr) return kVlnStatusInvalidRelation;
  // The further relation tables, the word characters and the last two
  // fields serve a server only.
  TVlnBookmarkList found;
  // The matches go into a separate list first, so a search that fails returns with the cursor's
  // earlier marks unchanged.
  const int32_t status = VlnFullTextSearchRecords(*text, words, FieldWide(request, kSearchTextAt, kSearchTextBytes),
                                                  0, {side}, "", "", found);
  if (status < 0) return status;
  // The list replaces the marks and is not merged with them; a search that finds nothing therefore
  // empties them.
  cursor.Marks().Assign(found);
  return kVlnStatusOk;
}

// Returns the new cursor's handle, or a negative status. The cursor is narrowed to the pairs of
// one owner record by an index range over that record's id.
int32_t OpenLinkTableCursor(TVlnCursor& owner, const uint8_t* record, const std::string& columnName) {
  TVlnRelation* relation = owner.GetRelation();
  if (relation == nullptr || !relation->HasIdColumn()) return kVlnStatusNoIdColumn;
  const int column = relation->FindColumn(columnName);
  auto* def = column > 0 ? dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(column)) : nullptr;
  if (def == nullptr || def->ColumnType != kTypeRelation) return kVlnStatusUnknownColumn;
  int32_t id = 0;
  // A null record means the owner's current buffer. A caller can pass a record's bytes instead to
  // open the pairs of a record the owner does not stand on.
  relation->GetIdValue(record != nullptr ? record : owner.Accessor().GetRecordBuffer(), id);
  TVlnLocalSession* session = owner.Session();
  const int sideSlot = session->FindTable(relation->SideFileName(columnName));
  const int32_t handle = VlnOpenCursor(sideSlot > 0 ? session->GetRelationHandle(sideSlot) : 0, kLinkTableCursorName);
  if (handle < 0) return handle;
  TVlnCursor* cursor = VlnGetCursor(handle);
  TVlnRelation* side = cursor->GetRelation();
  // The owner is kept as a handle and not as a pointer, so AppendPair has to look it up again at
  // each append.
  cursor->LinkTableOwner = owner.Handle();
  const int slot = def->LinkIndexSlot;
  // Slot 255 means that the column has no link index to set a range on.
  if (slot != 255 && side->EnsureIndexOpen(slot, true)) {
    // Both keys carry the same id and differ in the record number alone. For id 7 the range runs
    // from (7, 1) to (7, 2147483647) and so takes in every pair of that id, wherever it is stored.
    const std::vector<uint8_t> lower = IdKey(*side, slot, id, 1), upper = IdKey(*side, slot, id, kHighestRecord);
    cursor->Accessor().SetOrder(kOrderIndex, slot);
    cursor->Accessor().SetRange(slot, lower.data(), upper.data());
    cursor->FixedRange = true;
  }
  // The result is not looked at, because a record without pairs is no error: the caller still gets
  // a handle, to which pairs can be added.
  cursor->First();
  return handle;
}

// One call covers three operations. An oldRight of 0 or less adds a pair, a newRight of 0 or less
// removes the old one, and two positive ids change the right side of an existing pair.
int32_t SetLinkPair(TVlnCursor& cursor, int32_t left, int32_t oldRight, int32_t newRight) {
  if (oldRight == newRight) return kVlnStatusOk;
  TVlnRelation* relation = cursor.GetRelation();
  if (relation == nullptr) return kVlnStatusInvalidCursor;
  std::vector<uint8_t> record(static_cast<size_t>(std::max(relation->GetRecordSize(), 1)), 0);
  if (oldRight <= 0) {
    if (cursor.Append() < 0) return kVlnStatusCannotWriteRecord;
    uint8_t* buffer = cursor.Accessor().GetRecordBuffer();
    // The left id comes from the argument and not from the cursor's owner. On a cursor opened for
    // id 7, the pair (8, 100) can be added, though the cursor's range does not show it.
    relation->PutLinkOf(buffer, 1, left, false);
    relation->PutLinkOf(buffer, 2, newRight, false);
    return cursor.PostInsert();
  }
  // The left id alone serves as the search text, so the relation's first index has to be one that
  // sorts by the left side.
  const int slot = relation->GetFirstIndexNo();
  if (slot < 0 || !relation->EnsureIndexOpen(slot, true)) return kVlnStatusNoIndex;
  TVlnIndexFile& index = *relation->GetIndex(slot);
  std::vector<uint8_t> key = IdKey(*relation, slot, left, 0);
  // The seeks write each entry they reach into key, so an untouched copy is needed to tell when
  // the entries of this left id end.
  const std::vector<uint8_t> wanted = key;
  int32_t found = 0;
  {
    // The lock spans the index walk only. It is released at the end of this block, before the
    // cursor moves, edits or deletes.
    RelationLockScope lock(*relation, false);
    if (lock.status() < 0) return kVlnStatusTableBusy;
    // Goes through the entries of the left id in index order and ends at the first pair with the
    // old right id, at an entry of another id, or when a seek returns nonzero. If the same pair is
    // stored twice, one call changes one of them.
    for (int r = VlnIndexSeekFirst(index, key.data()); r == 0 && found == 0 &&
                                                        relation->KeyMatches(wanted.data(), key.data(), index.Descriptor());
         r = VlnIndexSeekNext(index, key.data())) {
      const int32_t n = ThvMemory::ReadInteger(key.data(), 0);
      int32_t right = 0;
      // A record that cannot be read, or has no right link, is passed over and the walk goes on.
      if (relation->ReadRecord(n, record.data()) >= 0 && relation->GetLinkOf(record.data(), 2, right) &&
          right == oldRight)
        found = n;
    }
  }
  // Record numbers start at 1, so 0 can stand for no match.
  if (found == 0) return kVlnStatusNoRecord;
  if (cursor.GoToRecord(found) < 0) return kVlnStatusNoRecord;
  if (newRight <= 0) return cursor.Delete();
  if (cursor.Edit() < 0) return kVlnStatusTableBusy;
  // Only the right link is written; the left one stays as the stored record has it.
  relation->PutLinkOf(cursor.Accessor().GetRecordBuffer(), 2, newRight, false);
  return cursor.PostEdit();
}

}  // namespace

// Starts a new record on a link-table cursor and fills its left side. The id is read from the
// owner's buffer at this moment, so the owner must stand on the record the pair is to belong to.
int32_t VlnApi::AppendPair(TVlnCursor& cursor) {
  TVlnCursor* owner = VlnGetCursor(cursor.LinkTableOwner);
  TVlnRelation* relation = cursor.GetRelation();
  TVlnRelation* ownerRelation = owner != nullptr ? owner->GetRelation() : nullptr;
  // The session comparison refuses an owner handle that resolves to a cursor of another session,
  // whose ids would mean nothing in this relation table.
  if (ownerRelation == nullptr || owner->Session() != cursor.Session() || relation == nullptr)
    return kVlnStatusCannotWriteRecord;
  int32_t id = 0;
  ownerRelation->GetIdValue(owner->Accessor().GetRecordBuffer(), id);
  const int16_t status = cursor.Append();
  if (status < 0) return status;
  // Link column 2 is not set here; the caller has to fill it before posting the insert.
  relation->PutLinkOf(cursor.Accessor().GetRecordBuffer(), 1, id, false);
  return kVlnStatusOk;
}

// ---- Link and relation columns --------------------------------------------------------------

int32_t VlnGetLinkText(int32_t cursor, int16_t column, int32_t recordId, uint16_t* buffer, int32_t n) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.GetLinkText(cursor, column, recordId, buffer, n); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    std::u16string text;
    // The text is built in a local string, so on failure the caller's buffer is left as it was.
    // Any failure is reported as an unknown column.
    if (found.GetLinkText(column, recordId, text) < 0) return kVlnStatusUnknownColumn;
    CopyWide(text, buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnFindLinkTarget(int32_t cursor, int32_t column, const uint16_t* keyText, int16_t* match) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.FindLinkTarget(cursor, column, keyText, match); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    int32_t id = 0;
    int how = 0;
    const int32_t result = found.FindLinkTarget(column, WideText(keyText), id, &how);
    // The caller may pass null for match. Otherwise it is always written, and it is 0 unless a
    // record was found, so no stale value survives a miss.
    if (match != nullptr) *match = static_cast<int16_t>(result > 0 ? how : 0);
    return result;
  });
}

int32_t VlnLinkCursor(int32_t cursor, int32_t master, int32_t masterRecord, const char* linkText,
                      const char* orderText) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) {
      return remote.LinkCursor(cursor, master, masterRecord, linkText, orderText);
    });
  // The master is checked only when the cursor itself is local. For any other handle WithCursor
  // below gives the answer.
  if (CursorKind(cursor) == kLocal && !IsLocalMaster(master)) return kVlnStatusInvalidCursor;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    const int16_t status = found.LinkTo(static_cast<uint8_t>(master), masterRecord, hvAnsiToWide(Text(linkText)),
                                        hvAnsiToWide(Text(orderText)));
    // The cursor's own status is folded into one code, so callers cannot tell the causes apart by
    // the return value.
    return status < 0 ? kVlnStatusLinkFailed : kVlnStatusOk;
  });
}

int32_t VlnOpenLinkTableCursor(int32_t cursor, const uint8_t* record, const char* columnName) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.OpenLinkTableCursor(cursor, record, columnName); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    return OpenLinkTableCursor(found, record, Text(columnName));
  });
}

int32_t VlnSetLinkPair(int32_t cursor, int32_t left, int32_t oldRight, int32_t newRight) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.SetLinkPair(cursor, left, oldRight, newRight); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return SetLinkPair(found, left, oldRight, newRight); });
}

// ---- Filters, full-text marks and bulk updates ----------------------------------------------

int32_t VlnSetFilter(int32_t cursor, const uint16_t* condition, int16_t mode, TVlnApiProgressCallback progress) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.SetFilter(cursor, condition, mode); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // The result is passed through unchanged: a count of the matching records, or a negative
    // status. The progress callback works only here, since the remote call above does not carry
    // it.
    return found.SetFilter(WideText(condition), CursorProgress(progress), mode);
  });
}

int32_t VlnSetSqlFilter(int32_t cursor, const uint16_t* condition, int16_t mode) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.SetSqlFilter(cursor, condition, mode); });
  const int32_t status = WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // The marks go before the condition is looked at. An empty condition thus serves to clear
    // them, and a refused one leaves none, whereas a refused VlnSetFilter keeps the earlier marks.
    found.Marks().Clear();
    const std::u16string text = WideText(condition);
    if (text.empty()) return kVlnStatusOk;
    return found.SetSqlFilter(text, mode) < 0 ? kVlnStatusBadCondition : kVlnStatusOk;
  });
  // Every failure of the SQL filter, an exception included, reads as a bad
  // condition; the reason is the session's last error.
  return status == kVlnStatusException ? kVlnStatusBadCondition : status;
}

int32_t VlnMarkFulltextMatches(int32_t cursor, const char* indexName, const uint16_t* query, int16_t mode) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.MarkFulltextMatches(cursor, indexName, query, mode); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    const int32_t status = found.FulltextSearch(Text(indexName), WideText(query), mode);
    // A nonnegative result is reduced to kVlnStatusOk, so the size of the match has to be read
    // from the marks.
    return status < 0 ? status : kVlnStatusOk;
  });
}

int32_t VlnFulltextSearch(int32_t cursor, const uint8_t* request, uint8_t option, TVlnApiProgressCallback progress) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.FulltextSearch(cursor, request, option); });
  (void)option;  // read only by a database server, as is the callback
  (void)progress;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return FulltextSearch(found, request); });
}

int32_t VlnCheckAssignment(int32_t cursor, const char* assignments) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.CheckAssignment(cursor, assignments); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // An earlier error would otherwise remain after a check that succeeds, and a caller reading
    // the last error would blame these assignments for it.
    found.Session()->Services()->ClearError();
    return found.CheckAssignments(hvAnsiToWide(Text(assignments)));
  });
}

int32_t VlnUpdateRecords(int32_t cursor, const char* condition, const char* assignments,
                         TVlnApiProgressCallback progress, uint8_t option) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) {
      return remote.UpdateRecords(cursor, condition, assignments, option);
    });
  (void)option;  // read only by a database server
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Returns the number of records changed, or a negative status. Records changed before the
    // callback stops the run are not restored.
    return found.UpdateRecords(hvAnsiToWide(Text(condition)), hvAnsiToWide(Text(assignments)),
                               CursorProgress(progress));
  });
}
