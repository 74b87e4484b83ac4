// Cursors through the flat engine interface: opening and closing, moving,
// orders and the comparison of records in them (see VlnEngineApi.h).  The
// cursor (TVlnCursor) does the work; this layer checks handles and
// arguments and translates statuses.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"

using namespace VlnApi;

namespace {

// The relation of a cursor; the cursor table closes a session's cursors
// before its tables, so a cursor without one is a fault of the engine.
TVlnRelation& RelationOf(TVlnCursor& cursor) {
  TVlnRelation* relation = cursor.GetRelation();
  if (relation == nullptr) throw std::logic_error("cursor without its table");
  return *relation;
}

// 0 first before second, 1 same place, 2 after.
int32_t Placed(int64_t first, int64_t second) { return first < second ? 0 : first == second ? 1 : 2; }

// Answers in the values of Placed: 0, 1 or 2, or a negative status. A record that cannot be read
// still gets an answer: an unreadable first counts as before (0), an unreadable second as after
// (2). With both unreadable the first is tested first, so the answer is 0.
int32_t CompareByIndex(TVlnRelation& relation, int slot, int32_t first, int32_t second) {
  if (!relation.EnsureIndexOpen(slot, true)) return kVlnStatusNoIndex;
  const TVlnKeyDescriptor& descriptor = relation.GetIndex(slot)->Descriptor();
  const size_t keyBytes = static_cast<size_t>(relation.MaxKeyLength()) + 16;
  // At least one byte, so data() is a real address even if the record size comes back as 0.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)));
  std::vector<uint8_t> a(keyBytes, 0), b(keyBytes, 0);
  // Taken after the index is open and held to the return, so both records are read and both keys
  // compared under one lock. Any negative lock status is reported as a busy table.
  RelationLockScope lock(relation, false);
  if (lock.status() < 0) return kVlnStatusTableBusy;
  // Both keys carry the same record number, so equal fields compare equal.
  if (first < 1 || relation.ReadRecord(first, record.data()) < 0) return 0;
  // The first key must be built before the second read, because both records pass through the same
  // buffer.
  relation.BuildKey(record.data(), descriptor, 0, a.data());
  if (second < 1 || relation.ReadRecord(second, record.data()) < 0) return 2;
  relation.BuildKey(record.data(), descriptor, 0, b.data());
  bool equal = false;
  // The comparison is asked in both directions. A true answer with equal left false means the left
  // key comes first; if neither direction says so, the keys share a place. With Anna in records 2
  // and 4, comparing them by name falls through both tests and gives 1.
  if (relation.CompareKeys(a.data(), b.data(), descriptor, equal) && !equal) return 0;
  if (relation.CompareKeys(b.data(), a.data(), descriptor, equal) && !equal) return 2;
  return 1;
}

// A search key of the index from the key's text or from a record buffer.
int32_t FindByKey(TVlnCursor& cursor, const char* indexName, const std::u16string* keyText, const uint8_t* record,
                  uint8_t* exact) {
  // Callers pass either keyText or record and null for the other; keyText wins when it is there.
  // The result is the accessor's: a record number, 0 when nothing fits, or a negative status.
  TVlnRelation& relation = RelationOf(cursor);
  const int slot = relation.FindIndexByName(Text(indexName));
  // An unknown name gives a negative slot, and the test stops there, so the relation is not asked
  // to open such a slot.
  if (slot < 0 || !relation.EnsureIndexOpen(slot, true)) return kVlnStatusNoIndex;
  std::vector<uint8_t> key(static_cast<size_t>(relation.MaxKeyLength()) + 16, 0);
  const int16_t built = keyText != nullptr ? relation.TextToKey(slot, *keyText, 0, u',', key.data())
                                           : relation.BuildKey(record, relation.GetIndex(slot)->Descriptor(), 0,
                                                               key.data());
  // A key that cannot be built is answered with the same status as a missing index.
  if (built < 0) return kVlnStatusNoIndex;
  // Only the value 1 asks for an exact match; a null pointer or any other value accepts the
  // nearest following key.
  bool matches = exact != nullptr && *exact == 1;
  // FindKey takes matches by reference, as request and as answer, so the request is kept aside
  // before the call.
  const bool wanted = matches;
  const int32_t found = cursor.Accessor().FindKey(slot, key.data(), matches);
  // An error returns before exact is written, so the caller's byte keeps its value.
  if (found < 0) return found;
  // After an exact request the byte stays 1 even when nothing was found, and the result 0 tells
  // the miss. After a nearest request it says whether the key itself was hit: looking for "Bz"
  // among Anna, Bert and Carl lands on Carl and leaves 0, looking for "Anna" sets 1.
  if (exact != nullptr && !wanted) *exact = matches ? 1 : 0;
  return found;
}

// The renumbering notices of a cursor for a C caller.
TVlnRenumberCallback RenumberTrampoline(TVlnApiRenumberCallback callback) {
  // Null has to stay an empty callback. Wrapped in the lambda it would look like a set one, and
  // the first notice would call through a null pointer.
  if (callback == nullptr) return nullptr;
  // Captures the function pointer by value, so the result may outlive this call.
  return [callback](int32_t session, int32_t handle, int32_t newNo, int32_t oldNo) {
    callback(session, handle, newNo, oldNo);
  };
}

}  // namespace

// ---- Opening and closing -----------------------------------------------------------------

int32_t VlnOpenCursor(int32_t relation, const char* name) {
  // The handle's kind is settled first: a remote relation goes to its remote session and the local
  // cursor table is not touched. The calls below that test IsRemoteCursor follow the same pattern.
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) { return remote.OpenCursor(relation, name); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation&) -> int32_t {
    const int16_t handle = VlnCursorTableOpen(relation, Text(name));
    // Only the bad access value is translated. Other results pass through, a new handle as well as
    // a negative status such as kVlnStatusNoMemory from a full table.
    return handle == kCursorBadAccess ? kVlnStatusInvalidRelation : handle;
  });
}

int32_t VlnCloseCursor(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.CloseCursor(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Session, relation and the temporary mark are read before the close, since the cursor must
    // not be used once the cursor table has closed it.
    TVlnLocalSession* session = found.Session();
    TVlnRelation* relation = found.GetRelation();
    const bool temporary = relation != nullptr && relation->TemporaryMark != 0;
    VlnCursorTableClose(cursor);
    // A temporary table may have lost its last user with this cursor, so the session is told to
    // close its idle tables. This has to follow the close, while the cursor is no longer in the
    // table.
    if (temporary && session != nullptr) session->CloseIdleTables(true, false);
    return kVlnStatusOk;
  });
}

int32_t VlnGetCursorRelation(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetCursorRelation(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.RelationHandle(); });
}

int32_t VlnSetRenumberCallback(int32_t cursor, TVlnApiRenumberCallback callback) {
  // Notices exist for local cursors only; a remote handle gets the same status as one that names
  // no cursor.
  if (CursorKind(cursor) != kLocal) return kVlnStatusInvalidCursor;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    found.SetRenumberCallback(RenumberTrampoline(callback));
    return kVlnStatusOk;
  });
}

// ---- Moving ---------------------------------------------------------------------------------

int32_t VlnFirstRecord(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.FirstRecord(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.First(); });
}

int32_t VlnLastRecord(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.LastRecord(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.Last(); });
}

// Answers 0 when the whole step was made. A step past either end gives kVlnStatusNoRecord and
// leaves the cursor on the last record it reached: from record 3 of 3 by -3 it stands on record 1.
int32_t VlnMoveBy(int32_t cursor, int32_t count) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.MoveBy(cursor, count); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.MoveBy(count); });
}

int32_t VlnGoToRecord(int32_t cursor, int32_t record) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GoToRecord(cursor, record); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.GoToRecord(record); });
}

int32_t VlnGoToPosition(int32_t cursor, int32_t position) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GoToPosition(cursor, position); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Positions count from 1, so 0 and negative ones are answered here without asking the cursor,
    // which stays where it is.
    return position < 1 ? kVlnStatusNoRecord : found.GoToPosition(position);
  });
}

int32_t VlnGetRecordNumber(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetRecordNumber(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.GetRecordNo(); });
}

int32_t VlnGetSequenceNo(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetSequenceNo(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.GetSequenceNo(); });
}

int32_t VlnGetRecordCount(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetRecordCount(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.GetRecordCount(); });
}

int32_t VlnIsSequenced(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.IsSequenced(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.IsSequenced(); });
}

// ---- Orders ---------------------------------------------------------------------------------

int32_t VlnSetIndex(int32_t cursor, const char* orderName, uint8_t moveMarks) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.SetIndex(cursor, orderName, moveMarks); });
  // Besides index names this takes the names of the number order and the mark order; an empty name
  // means the number order. An unknown name leaves the order as it was.
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.SetIndex(Text(orderName), moveMarks != 0); });
}

int32_t VlnSelectIndex(int32_t cursor, const char* indexName) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.SelectIndex(cursor, indexName); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.SelectIndex(Text(indexName)); });
}

int32_t VlnGetOrder(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetOrder(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Mark order is asked first, ahead of the accessor's own kind. The answer is -1 for record
    // number order, -2 for marks and otherwise the slot of the index, counted from 0.
    if (found.MarkOrder()) return -2;
    switch (found.Accessor().OrderKind()) {
      case kOrderRecord:
        return -1;
      case kOrderBookmarks:
        return -2;
      case kOrderIndex:
        return found.Accessor().IndexNo();
      default:
        return kVlnStatusUnspecified;
    }
  });
}

int32_t VlnGetOrderName(int32_t cursor, char* buffer, int32_t n) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetOrderName(cursor, buffer, n); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    std::string name;
    if (found.MarkOrder() || found.Accessor().OrderKind() == kOrderBookmarks) {
      name = kCursorOrderMarks;
    } else if (found.Accessor().OrderKind() == kOrderIndex) {
      TVlnIndexFile* index = RelationOf(found).GetIndex(found.Accessor().IndexNo());
      // Without an index file in the slot the name stays empty, and the call still answers
      // kVlnStatusOk.
      if (index != nullptr) name = index->IndexName;
    } else {
      // Every kind other than marks and index is named as the number order here, while VlnGetOrder
      // answers kVlnStatusUnspecified for a kind it does not know.
      name = kCursorOrderNumber;
    }
    CopyText(name, buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnSetMarkOrder(int32_t cursor, uint8_t on) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.SetMarkOrder(cursor, on); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.SetMarkOrder(on != 0); });
}

int32_t VlnCompareRecords(int32_t cursor, const char* indexName, int32_t first, int32_t second) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.CompareRecords(cursor, indexName, first, second); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // The cursor's order decides how records are compared; indexName matters only in index order.
    // There the named index is used, even if another one is active.
    if (found.MarkOrder() || found.Accessor().OrderKind() == kOrderBookmarks) {
      // The order's own list: the marks, however they became the order.
      const TVlnBookmarkList& order = found.Accessor().GetBookmarkList();
      // Places in the list are compared, not record numbers: with the marks 3, 1 record 3 comes
      // before record 1.
      return Placed(order.IndexOf(first), order.IndexOf(second));
    }
    switch (found.Accessor().OrderKind()) {
      case kOrderRecord:
        // The numbers alone decide and no record is read, so numbers beyond the end of the table
        // compare as well.
        return Placed(first, second);
      case kOrderIndex: {
        TVlnRelation& relation = RelationOf(found);
        const int slot = relation.FindIndexByName(Text(indexName));
        if (slot < 0) return kVlnStatusNoIndex;
        return CompareByIndex(relation, slot, first, second);
      }
      default:
        return kVlnStatusNoIndex;
    }
  });
}

// ---- Finding --------------------------------------------------------------------------------

int32_t VlnFindKey(int32_t cursor, const char* indexName, const uint16_t* keyText, uint8_t* exact) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.FindKey(cursor, indexName, keyText, exact); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // The text is a local whose address is passed on, so it is never null. A null keyText thus
    // becomes an empty key and does not switch FindByKey to the record branch.
    const std::u16string text = WideText(keyText);
    return FindByKey(found, indexName, &text, nullptr, exact);
  });
}

int32_t VlnFindRecord(int32_t cursor, const char* indexName, const uint8_t* record, int32_t size, uint8_t* exact) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.FindRecord(cursor, indexName, record, size, exact); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // BuildKey gets the buffer without its size, so a short one has to be refused here. A longer
    // buffer is accepted.
    if (record == nullptr || size < RelationOf(found).GetRecordSize()) return kVlnStatusBadRecord;
    return FindByKey(found, indexName, nullptr, record, exact);
  });
}
