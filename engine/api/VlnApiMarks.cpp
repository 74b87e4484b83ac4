// A cursor's mark list through the flat engine interface: marking by
// number, reading, toggling, sorting, moving to marks, marking duplicate
// keys and deleting the marked records (see VlnEngineApi.h).
//
// The marks stay one set: a number is never entered twice.
#include <algorithm>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

using namespace VlnApi;

namespace {

// Keeps and uses the list of marked record numbers that belongs to a cursor. Each entry point
// first asks whether the cursor is remote and then hands the call to the server's session;
// otherwise WithCursor finds the local cursor and the work is done on its Marks(). Marking and the
// search for duplicates look a number up before adding it, which keeps the list free of repeats.
// Progress callbacks are used only on the local path, and the duplicate scan reports about a
// hundred times at most for large tables, but at every entry for small ones.
int32_t StepOf(int32_t total) { return std::max<int32_t>(total / 100, 1); }

// The marks of the cursor's index order whose key equals the key before
// them in the index.
int32_t MarkDuplicateKeys(TVlnCursor& cursor, const TVlnProgressCallback& progress) {
  // Walks the index in key order and compares each entry with the one just before it, so the first
  // record of a group of equal keys stays unmarked. If records 3, 7, 9 have key 5 and record 4 has
  // key 8, then 7 and 9 are marked and the result is 2.
  TVlnRelation* relation = cursor.GetRelation();
  // Equal keys are neighbours only in index order, so other orders answer 0.
  if (relation == nullptr || cursor.MarkOrder() || cursor.Accessor().OrderKind() != kOrderIndex) return 0;
  const int slot = cursor.Accessor().IndexNo();
  if (!relation->EnsureIndexOpen(slot, true)) return 0;
  TVlnIndexFile& index = *relation->GetIndex(slot);
  if (VlnIndexStatusByte(index) != 0) return 0;
  TVlnBookmarkList& marks = cursor.Marks();
  // The early returns above leave the old marks in place; from here on the list holds only what
  // this scan finds.
  marks.Clear();
  // The count serves only the progress reports; the scan itself ends with the index. A negative
  // count becomes 0.
  const int32_t total = std::max(relation->GetRecordCount(), 0);
  if (progress) progress(0, total);
  // The lock is held until the function returns, so the whole scan runs under it.
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return kVlnStatusTableLocked;
  // Both buffers have the same size, so previous = key can copy a complete entry, record number
  // included.
  const size_t length = static_cast<size_t>(index.KeyLength()) + 16;
  std::vector<uint8_t> key(length, 0), previous(length, 0);
  const int32_t step = StepOf(total);
  int32_t done = 0;
  int r = VlnIndexFirst(index, key.data());
  for (; r == 0; r = VlnIndexSeekNext(index, key.data())) {
    ++done;
    // With 1000 records the step is 10, so every tenth entry reports. An answer of 1 stops the
    // scan before the current entry is compared; marks found so far stay and are counted.
    if (progress && done % step == 0 && progress(done, total) == 1) break;
    // The first entry has no predecessor: previous still holds zeros then and must not be
    // compared.
    if (done > 1 && relation->KeyMatches(previous.data(), key.data(), index.Descriptor())) {
      // An entry read from the index starts with its record number.
      const int32_t record = ThvMemory::ReadInteger(key.data(), 0);
      if (marks.IndexOf(record) < 0) marks.Add(record);
    }
    previous = key;
  }
  if (progress) progress(total, total);
  return marks.Count();
}

}  // namespace

int32_t VlnMarkRecords(int32_t cursor, const int32_t* records, int32_t count) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.MarkRecords(cursor, records, count); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // A null list is accepted and marks nothing, and so does a count of 0 or less.
    if (records == nullptr) return kVlnStatusOk;
    TVlnBookmarkList& marks = found.Marks();
    // Adds to the marks already there. The numbers 4, 4, 0, -1, 7 on an empty list leave 4 and 7.
    for (int32_t i = 0; i < count; ++i)
      if (records[i] > 0 && marks.IndexOf(records[i]) < 0) marks.Add(records[i]);
    return kVlnStatusOk;
  });
}

int32_t VlnGetMarkedRecords(int32_t cursor, int32_t* records, int32_t capacity) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.GetMarkedRecords(cursor, records, capacity); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    const TVlnBookmarkList& marks = found.Marks();
    // CopyTo is given no capacity, so the whole list goes into a buffer of its own before the part
    // that fits is copied on.
    std::vector<int32_t> all(static_cast<size_t>(marks.Count()));
    marks.CopyTo(all.data());
    // With five marks and a capacity of 2, two numbers are copied and 5 is returned. A caller can
    // thus pass null first to learn the size it needs.
    if (records != nullptr)
      std::copy_n(all.begin(), std::min(all.size(), static_cast<size_t>(std::max(capacity, 0))), records);
    return marks.Count();
  });
}

int32_t VlnGetMarkCount(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.GetMarkCount(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.Marks().Count(); });
}

int32_t VlnIsMarked(int32_t cursor, int32_t record) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.IsMarked(cursor, record); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    // Record 0 stands for the cursor's current record. If that gives no positive number, the
    // answer is 0.
    const int32_t n = record == 0 ? found.GetRecordNo() : record;
    return n > 0 && found.Marks().IndexOf(n) >= 0 ? 1 : 0;
  });
}

int32_t VlnUnmarkRecord(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.UnmarkRecord(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    const int32_t n = found.GetRecordNo();
    if (n > 0) found.Marks().Toggle(n);
    return kVlnStatusOk;
  });
}

int32_t VlnClearMarks(int32_t cursor) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.ClearMarks(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.ClearMarks(); });
}

int32_t VlnSortMarks(int32_t cursor, const char* definition) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.SortMarks(cursor, definition); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = found.GetRelation();
    if (relation == nullptr) return kVlnStatusInvalidCursor;
    const int16_t status = relation->SortRecordList(hvAnsiToWide(Text(definition)), found.Marks());
    // Errors from the sort pass through unchanged; every other status becomes kVlnStatusOk.
    return status < 0 ? status : kVlnStatusOk;
  });
}

int32_t VlnMoveToMarked(int32_t cursor, int32_t direction, uint8_t fromEnd) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.MoveToMarked(cursor, direction, fromEnd); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t { return found.MoveToMarked(direction, fromEnd != 0); });
}

int32_t VlnMarkDuplicates(int32_t cursor, TVlnApiProgressCallback progress) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) { return remote.MarkDuplicates(cursor); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    return MarkDuplicateKeys(found, CursorProgress(progress));
  });
}

int32_t VlnDeleteMarkedRecords(int32_t cursor, TVlnApiProgressCallback progress, uint8_t transaction) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(cursor,
                            [&](TVlnRemoteSession& remote) { return remote.DeleteMarkedRecords(cursor, transaction); });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnLocalSession* session = found.Session();
    // A transaction is started only if asked for and none is running. One the caller already began
    // is neither ended nor undone here, even if the deletion fails.
    const bool own = transaction != 0 && session != nullptr && !session->InTransaction();
    if (own && session->StartTransaction() < 0) return kVlnStatusTransactionFailed;
    int32_t status = kVlnStatusException;
    try {
      status = found.DeleteMarkedRecords(CursorProgress(progress));
    } catch (...) {
      // An exception must not leave the transaction started here open; it is ended without success
      // and the exception then travels on.
      if (own) session->EndTransaction(false);
      throw;
    }
    if (own) {
      // A negative status also ends the transaction without success. A failure to end it replaces
      // the result only if the deletion had succeeded, so the first error is the one reported.
      const int16_t ended = session->EndTransaction(status >= 0);
      if (status >= 0 && ended < 0) status = kVlnStatusTransactionFailed;
    }
    return status;
  });
}
