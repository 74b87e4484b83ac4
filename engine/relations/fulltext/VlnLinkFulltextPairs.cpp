// The relation table's pair index of link-table full text (see the header).
#include "engine/relations/fulltext/VlnLinkFulltextPairs.h"

#include <algorithm>
#include <numeric>

#include "engine/relations/fulltext/VlnBulkInsert.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "foundation/hvMemory.h"

namespace {

// Offsets within a key are fixed: 0, 4 and 8 for the three 32-bit numbers, then 12 for a 16-bit
// weight that exists only in the longer form. Code below tells the two forms apart by the index's
// key length alone.
constexpr int32_t kPairKeyLength = 12;  // record number, word id, text record id
constexpr int32_t kWeightedKeyLength = 14;

// Takes the lowest slot that opens and whose first key part is the plain column; the mask drops
// the column number's top bit before comparing. With qualifying set, the second part must also be
// a link or linked record number, and both parts 4 bytes long. Answers -1 if no slot fits.
int FirstIndexOver(TVlnRelation& relation, int column, bool qualifying) {
  for (int slot = relation.GetFirstIndexNo(); slot <= relation.GetLastIndexNo(); ++slot) {
    if (!relation.GetIndex(slot) || !relation.EnsureIndexOpen(slot, true)) continue;
    const TVlnKeyDescriptor& d = relation.GetIndex(slot)->Descriptor();
    if (VlnKeyIsExpression(d) || (d.Column(0) & 0x7FFF) != column) continue;
    const bool pairPart = d.Type(1) == kTypeLink || d.Type(1) == kKeyTypeLinkedRecord;
    if (!qualifying || (pairPart && d.Length(0) == 4 && d.Length(1) == 4)) return slot;
  }
  return -1;
}

TVlnRelation* LinkedTable(TVlnRelation& relation, int column) {
  auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation.ColumnDef(column));
  TRelationList* list = VlnRelationList();
  if (!def || !list || !relation.Services() || def->LinkSlot == 0) return nullptr;
  return list->Find(relation.Services()->SessionNumber(), def->LinkSlot);
}

}  // namespace

// Either column order is accepted: if column 1 links to the word table, column 2 is the text,
// otherwise the struct's preset columns stand. Without a qualifying index the slot is -1 and the
// index null, which callers must check.
TLinkFtPairIndex VlnLinkFtPairIndex(TVlnRelation& relation, TVlnRelation& words) {
  TLinkFtPairIndex pairs;
  if (relation.ColumnCount() >= 1 && LinkedTable(relation, 1) == &words) {
    pairs.wordColumn = 1;
    pairs.textColumn = 2;
  }
  pairs.slot = FirstIndexOver(relation, pairs.wordColumn, true);
  pairs.index = pairs.slot >= 0 ? relation.GetIndex(pairs.slot) : nullptr;
  pairs.numbered = pairs.index && pairs.index->Descriptor().Type(1) == kKeyTypeLinkedRecord;
  return pairs;
}

// Converts an existing index that starts with the word column, whatever its other parts, and
// answers -95 if there is none. The caller's pairs change only on success.
int16_t VlnLinkFtDefinePairIndex(TVlnTable& relation, TLinkFtPairIndex& pairs, bool weighted) {
  const int slot = FirstIndexOver(relation, pairs.wordColumn, false);
  if (slot < 0) return -95;
  TVlnIndexFile* index = relation.GetIndex(slot);
  TVlnKeyDescriptor d = index->Descriptor();
  const bool same = d.Type(1) == kTypeLink && (d.Column(1) & 0x7FFF) == pairs.textColumn &&
                    (weighted ? d.Column(2) == kVlnKeyExpressionColumn && d.Length(2) == 2 : d.Column(2) == 0);
  if (!same) {
    // Flushed and closed while the old descriptor still describes its keys; the tree is then
    // rebuilt under the new one.
    VlnIndexFlush(*index);
    VlnIndexClose(*index);
    d.SetEntry(0, static_cast<uint16_t>(pairs.wordColumn), 4, kTypeLink);
    d.SetEntry(1, static_cast<uint16_t>(pairs.textColumn), 4, kTypeLink);
    // With the 4-byte record number in front, the parts give 4+4+4 = 12 bytes, or 14 with the
    // weight.
    d.SetEntry(2, weighted ? kVlnKeyExpressionColumn : 0, weighted ? 2 : 0, weighted ? kTypeSmallInt : 0);
    d.SetEntry(3, 0, 0, 0);
    int16_t status = VlnIndexSetDescriptor(*index, d);
    if (status == 0) status = relation.BuildIndex(slot, relation.GetCapacity(), false, nullptr);
    if (status != 0) return status;
  }
  pairs.slot = slot;
  pairs.index = index;
  pairs.numbered = false;
  return 0;
}

// The buffer must hold the index's whole key length. Numbers are stored low byte first, so word id
// 300 becomes 44, 1, 0, 0 from offset 4.
void VlnLinkFtPairKey(const TLinkFtPairIndex& pairs, int32_t recordNo, const TLinkFtPair& pair, uint8_t* key) {
  ThvMemory::WriteInteger(key, 0, recordNo);
  ThvMemory::WriteInteger(key, 4, pair.wordId);
  ThvMemory::WriteInteger(key, 8, pair.textId);
  if (pairs.index && pairs.index->KeyLength() >= kWeightedKeyLength)
    ThvMemory::WriteWord(key, 12, static_cast<uint16_t>(pair.weight));
}

// The keys lie end to end, each of the index's key length: 42 bytes at length 14 are three keys.
// An empty buffer or absent index is no error and gives 0.
int VlnLinkFtLoadKeys(TVlnRelation& relation, int slot, std::vector<uint8_t>& keys) {
  TVlnIndexFile* index = slot >= 0 ? relation.GetIndex(slot) : nullptr;
  if (!index || keys.empty()) return 0;
  if (!relation.EnsureIndexOpen(slot, true)) return -1;
  const size_t length = static_cast<size_t>(index->KeyLength());
  std::vector<size_t> order(keys.size() / length);
  std::iota(order.begin(), order.end(), size_t{0});
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  // Sorts positions instead of moving key bytes, using the index's own comparison so that keys
  // arrive in tree order.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    bool equal = true;
    return relation.CompareKeys(keys.data() + a * length, keys.data() + b * length, descriptor, equal);
  });
  int failure = 0;
  // An insert error becomes 2, which ends the loop below; the first real status is kept aside for
  // the result.
  TBulkInsert bulk(index->Tree().Half(), static_cast<int32_t>(length), [&](const uint8_t* key) {
    const int status = VlnIndexInsert(*index, key);
    if (status < 0 && failure == 0) failure = status;
    return status < 0 ? 2 : status;
  });
  for (size_t i : order)
    if (bulk.Add(keys.data() + i * length) == 2) break;
  // Finish and flush run even after a failed insert, whose error then takes precedence over the
  // flush status.
  bulk.Finish();
  const int16_t flushed = VlnIndexFlush(*index);
  return failure < 0 ? failure : flushed;
}

// The counter moves on by one per pair, so successive batches continue the numbering: three pairs
// from 1 leave it at 4.
int VlnLinkFtLoadPairs(TVlnRelation& relation, const TLinkFtPairIndex& pairs, std::vector<TLinkFtPair>& batch,
                       int32_t& next) {
  if (!pairs.index || batch.empty()) return 0;
  const size_t length = static_cast<size_t>(pairs.index->KeyLength());
  std::vector<uint8_t> keys(batch.size() * length, 0);
  for (size_t i = 0; i < batch.size(); ++i) VlnLinkFtPairKey(pairs, next++, batch[i], keys.data() + i * length);
  return VlnLinkFtLoadKeys(relation, pairs.slot, keys);
}

int VlnLinkFtInsertPairs(TVlnRelation& relation, TLinkFtPairIndex& pairs, const std::vector<TLinkFtPair>& batch) {
  if (!pairs.index || !relation.EnsureIndexOpen(pairs.slot, true)) return 0;
  std::vector<uint8_t> key(static_cast<size_t>(pairs.index->KeyLength()), 0);
  for (const TLinkFtPair& pair : batch) {
    // Counted afresh for each pair, so the number includes the one just inserted: after three
    // entries the next pair is 4.
    VlnLinkFtPairKey(pairs, VlnIndexEntryCount(*pairs.index) + 1, pair, key.data());
    const int status = VlnIndexInsertFlagged(*pairs.index, key.data());
    if (status < 0) return status;
  }
  return VlnIndexFlush(*pairs.index);
}

bool VlnLinkFtPairIndexReadable(TVlnRelation& relation, const TLinkFtPairIndex& pairs) {
  // Shorter keys have no text id at offset 8, so they must not reach the readers below.
  return pairs.index && pairs.index->KeyLength() >= kPairKeyLength && relation.EnsureIndexOpen(pairs.slot, true);
}

TVlnRelation* VlnLinkFtTextTable(TVlnRelation& relation, const TLinkFtPairIndex& pairs) {
  TVlnRelation* text = LinkedTable(relation, pairs.textColumn);
  return text && text->IsOpen() ? text : nullptr;
}

// Record number and text id stay zero, so the search starts ahead of the word's first text. The
// index must not be null.
int VlnLinkFtSeekWord(const TLinkFtPairIndex& pairs, int32_t wordId, std::vector<uint8_t>& key) {
  key.assign(static_cast<size_t>(pairs.index->KeyLength()), 0);
  ThvMemory::WriteInteger(key.data(), 4, wordId);
  return VlnIndexSeekFirst(*pairs.index, key.data());
}

// Runs on into the next word's pairs; the caller has to compare word ids to see where a word ends.
int VlnLinkFtNextPair(const TLinkFtPairIndex& pairs, std::vector<uint8_t>& key) {
  return VlnIndexSeekNext(*pairs.index, key.data());
}

TLinkFtPair VlnLinkFtPairOfKey(const TLinkFtPairIndex& pairs, const std::vector<uint8_t>& key) {
  TLinkFtPair pair;
  pair.wordId = ThvMemory::ReadInteger(key.data(), 4);
  pair.textId = ThvMemory::ReadInteger(key.data(), 8);
  if (pairs.index->KeyLength() >= kWeightedKeyLength) pair.weight = static_cast<int16_t>(ThvMemory::ReadWord(key.data(), 12));
  return pair;
}

// For an index whose second part is a record number, the text id is fetched from the relation
// record itself. A result of 0 can also mean that the pair was left unchanged.
int VlnLinkFtNumberedPairText(TVlnRelation& relation, const std::vector<uint8_t>& key, const TLinkFtPairIndex& pairs,
                              TLinkFtPair& pair) {
  // Entries past the record count are index-only pairs, which always held
  // the id.
  const int32_t recordNo = ThvMemory::ReadInteger(key.data(), 0);
  if (recordNo < 1 || recordNo > relation.GetRecordCount()) return 0;
  // At least 8 bytes, enough for two 4-byte link columns.
  std::vector<uint8_t> record(static_cast<size_t>(std::max<int32_t>(relation.GetRecordSize(), 8)), 0);
  const int16_t read = relation.ReadRecord(recordNo, record.data());
  if (read < 0) return read;
  if (read > 0) return 0;
  // Link columns are 4 bytes each from the record's start, so text column 2 is read at offset 4.
  pair.textId = ThvMemory::ReadInteger(record.data(), 4 * static_cast<size_t>(pairs.textColumn - 1));
  return 0;
}
