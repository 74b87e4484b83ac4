/*
 * Searches a table by index key, using a spare record buffer as the key. AllocKeyBuffers has to
 * run first, since SetKey and FindKey take buffer 0 with at(), which throws on an empty list.
 * SetKey clears that buffer and enters dsSetKey, where GetActiveRecordBuffer hands it out, and
 * GotoKey or GotoNearest then searches with it.
 */
#include "components/table/VlnTable.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

void TVlnTable::AllocKeyBuffers() {
  // Freeing first keeps a repeated call from leaking buffers or growing the list beyond three.
  FreeKeyBuffers();
  for (int i = 0; i < 3; ++i) keyBuffers_.push_back(AllocRecordBuffer());
}

void TVlnTable::FreeKeyBuffers() {
  for (TRecordBuffer& buffer : keyBuffers_) FreeRecordBuffer(buffer);
  keyBuffers_.clear();
}

TRecordBuffer TVlnTable::GetActiveRecordBuffer() {
  if (State() == dsSetKey) return keyBuffers_.empty() ? nullptr : keyBuffers_[0];
  if (State() == dsCalcFields && lookupBuffer_ != nullptr) return lookupBuffer_;
  return TVlnDataSet::GetActiveRecordBuffer();
}

void TVlnTable::SetKey() {
  CheckBrowseMode();
  TRecordBuffer key = keyBuffers_.at(0);
  // Only the bytes before the blob index are zeroed; the blob cache is released separately.
  std::fill(key, key + Layout().BlobIndexOffset(), 0);
  FreeBlobCache(key);
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

bool TVlnTable::FindKey(bool exactOnly) {
  CheckBrowseMode();
  CursorPosChanged();
  uint8_t exact = exactOnly ? 1 : 0;
  const int32_t found =
      VlnFindRecord(CursorHandle(), ToEngineName(indexName_).c_str(), keyBuffers_.at(0), Layout().RecordSize, &exact);
  if (found < 0)
    VlnDatabaseError(SessionHandle(),
                     exactOnly ? "Schlüsselsuche nach Datensatz" : "Suche nach Datensatz mit bester Übereinstimmung",
                     found);
  if (found == 0) return false;
  // Going by number keeps the index order and refills the ring around the
  // record found.
  GotoRecordNo(found);
  return true;
}

bool TVlnTable::GotoKey() {
  CheckBrowseMode();
  if (indexName_.empty()) DatabaseError("GotoKey benötigt einen aktiven Index");
  return FindKey(true);
}

void TVlnTable::GotoNearest() {
  // With no match at all the table goes to its last record.
  if (!FindKey(false)) Last();
}

}  // namespace VlnDataSet
