// The engine table's integrity check: the memo and blob chains against the
// records (VlnTableChainCheck.cpp) and every index against the record count
// and its own order, each finding one appended row of a result relation.
//
// Invariants:
// - The check changes nothing of the table: it reads under the read lock,
//   and an index that does not open is reported, never rebuilt.
// - Every walk is bounded: an index walk stops once it yields more keys than
//   the table has records.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvObject.h"

int16_t TVlnTable::CheckIntegrity(TVlnRelation* result) {
  Flush();
  int16_t status = ReadLock();
  if (status < 0) return status;
  std::vector<uint8_t> record(result ? static_cast<size_t>(std::max<int32_t>(result->GetRecordSize(), 0)) : 0);
  uint8_t* buffer = result ? record.data() : nullptr;

  bool hasMemo = false, hasBlob = false;
  for (int column = 1; column <= ColumnCount(); ++column) {
    const int type = ColumnType(column);
    hasMemo = hasMemo || type == kTypeMemo;
    hasBlob = hasBlob || type == kTypeBlob || type == kTypeWideMemo;
  }
  if (hasMemo) CheckSideFile(result, kTypeMemo, memoFile_.get());
  if (hasBlob) CheckSideFile(result, kTypeBlob, blobFile_.get());

  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    if (GetIndex(slot)) CheckIndex(slot, result, buffer);
  }
  ReleaseReadLock();
  return 0;
}

int32_t TVlnTable::AddCheckFinding(const std::string& tableName, int objectType, uint8_t* record,
                                   TVlnRelation* result, const std::string& description, int severity,
                                   const std::string& objectName) {
  if (!result || !record) return 0;
  result->InitRecord(record);
  result->SetFieldFromText(record, 1, tableName, false);
  result->SetFieldFromText(record, 2, std::to_string(objectType), false);
  result->SetFieldFromText(record, 3, objectName, false);
  result->SetFieldFromText(record, 4, std::to_string(severity), false);
  result->SetFieldFromText(record, 5, description, false);
  return result->AppendRecord(record, nullptr);
}

bool TVlnTable::OpenIndexForCheck(int slot) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return false;
  if (index->IsOpen()) return true;
  if (IsIndexBroken(slot)) return false;
  if (VlnIndexOpen(*index) != 0) return false;
  if (!CheckKeyDescriptor(index->Descriptor())) {
    VlnIndexClose(*index);
    return false;
  }
  return true;
}

void TVlnTable::CheckIndex(int slot, TVlnRelation* result, uint8_t* record) {
  TVlnIndexFile* index = GetIndex(slot);
  const std::string name = index->IndexName;
  auto finding = [&](int severity, const char* text) {
    AddCheckFinding(Name(), kVlnCheckObjectIndex, record, result, text, severity, name);
  };
  if (!OpenIndexForCheck(slot)) {
    finding(kVlnCheckWarning, "Index cannot be found");
    return;
  }
  const int64_t records = GetRecordCount();
  try {
    int64_t entries = 0, unordered = 0;
    if (index->Tree().CountEntries(entries, unordered) != 0 || index->Tree().Status() != 0) {
      finding(kVlnCheckError, "Index ist corrupt");
      return;
    }
    if (entries != records) finding(kVlnCheckError, "Index has wrong number of items");
    if (unordered > 0) finding(kVlnCheckError, "Index has unordered sequence");

    const TVlnKeyDescriptor descriptor = index->Descriptor();
    const size_t keyLength = static_cast<size_t>(std::max<int32_t>(index->KeyLength(), 4));
    std::vector<uint8_t> key(keyLength, 0), previous(keyLength, 0);
    int64_t stepped = 0;
    int st = VlnIndexFirst(*index, key.data());
    for (; st == 0; st = VlnIndexSeekNext(*index, key.data())) {
      if (++stepped > records) {
        finding(kVlnCheckError, "Index contains loop");
        return;
      }
      bool equal = true;
      if (stepped > 1 && CompareKeys(key.data(), previous.data(), descriptor, equal)) {
        finding(kVlnCheckError, "Index is not correctly sorted");
      }
      previous = key;
    }
    // A step that fails (rather than finding no further key) is the tree's
    // own check meeting damage on the way.
    if (st < 0) {
      finding(kVlnCheckError, "Index ist corrupt");
      return;
    }
    if (stepped < records) finding(kVlnCheckWarning, "Index does not include all table records");
  } catch (const Exception&) {
    finding(kVlnCheckError, "Index ist corrupt");
  }
}
