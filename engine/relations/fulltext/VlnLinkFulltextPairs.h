// The relation table's pair index of link-table full text: the index over the
// link column that refers to the word table, whose key after the record
// number holds the word id (4 bytes), the text record's id as the relation
// record holds it (4 bytes, a link part) and, when the run has a weight
// column, the weight (16-bit): 12 or 14 bytes in all.  Searching reads pairs
// from it; in index-only mode the pairs live only there, as entries whose
// record numbers count on from the relation table's record count without
// data records, their text part holding the text record's id (its number
// when the text table has no record-id column).
//
// Ids, not numbers: a deletion moves the text table's last record into the
// gap, and a key part that held the linked record's number would then name
// another text.  Indexes written before kept a linked-record part (the text
// record's number when the key was built) in the text place; they are still
// read, each record-backed entry's text id taken from its relation record,
// until the next indexing run gives the index the id layout.
//
// Invariants: a qualifying pair index has the word-side link column as its
// first part and the text-side column second; keys written here always
// carry the key length of that index.
#pragma once

#include <cstdint>
#include <vector>

class TVlnRelation;
class TVlnTable;
class TVlnIndexFile;

struct TLinkFtPairIndex {
  int wordColumn = 2;  // the relation table's link column to the word table
  int textColumn = 1;
  int slot = -1;  // the qualifying pair index, -1 when there is none
  TVlnIndexFile* index = nullptr;
  bool numbered = false;  // the older layout: the text part is a record number
};

struct TLinkFtPair {
  int32_t wordId = 0;
  int32_t textId = 0;
  int16_t weight = 0;
};

// Column 1 is the word side when it refers to the word table, else column 2.
TLinkFtPairIndex VlnLinkFtPairIndex(TVlnRelation& relation, TVlnRelation& words);
// Gives the word-side link index the pair layout (with the weight part when
// weighted) and builds it anew; for an emptied relation table.  0 or the
// build's negative error; -95 when the table has no index over the column.
int16_t VlnLinkFtDefinePairIndex(TVlnTable& relation, TLinkFtPairIndex& pairs, bool weighted);
// The key of one pair in the index's layout.
void VlnLinkFtPairKey(const TLinkFtPairIndex& pairs, int32_t recordNo, const TLinkFtPair& pair, uint8_t* key);
// Sorts whole keys of the index in the slot by its order and inserts them
// in bulk, then flushes the index.  0, or the first negative tree status
// or the flush's failure.
int VlnLinkFtLoadKeys(TVlnRelation& relation, int slot, std::vector<uint8_t>& keys);
// Index-only writing of a whole run: record numbers from next on, the keys
// sorted by the index's order and inserted in bulk.  next moves past the
// pairs written.  0, or a negative tree status.
int VlnLinkFtLoadPairs(TVlnRelation& relation, const TLinkFtPairIndex& pairs, std::vector<TLinkFtPair>& batch,
                       int32_t& next);
// Index-only writing of one record's pairs, each numbered after the index's
// entry count, then flushes the index; nothing when the index cannot be
// opened.  0, or the first insertion's or the flush's negative status.
int VlnLinkFtInsertPairs(TVlnRelation& relation, TLinkFtPairIndex& pairs, const std::vector<TLinkFtPair>& batch);
// The open table on the text side of the relation, else nullptr.
TVlnRelation* VlnLinkFtTextTable(TVlnRelation& relation, const TLinkFtPairIndex& pairs);
// Calls visit for every pair of the word: 0 when the walk reached the
// word's end, 1 when the relation has no qualifying pair index, or the
// index's negative status when a step cannot be read (a refused lock, a
// damaged tree): the pairs visited so far are not all of the word's.
template <typename Visit>
int VlnLinkFtWordPairs(TVlnRelation& relation, const TLinkFtPairIndex& pairs, int32_t wordId, Visit visit);
bool VlnLinkFtPairIndexReadable(TVlnRelation& relation, const TLinkFtPairIndex& pairs);
// The first pair key at or after wordId, the next pair key: 0 when there is
// one, 1 at the end of the index, or the index's negative status.
int VlnLinkFtSeekWord(const TLinkFtPairIndex& pairs, int32_t wordId, std::vector<uint8_t>& key);
int VlnLinkFtNextPair(const TLinkFtPairIndex& pairs, std::vector<uint8_t>& key);
TLinkFtPair VlnLinkFtPairOfKey(const TLinkFtPairIndex& pairs, const std::vector<uint8_t>& key);
// For an index of the older layout: the text id of the pair of key, read
// from its relation record when one backs the entry.  0, or the read's
// negative status.
int VlnLinkFtNumberedPairText(TVlnRelation& relation, const std::vector<uint8_t>& key, const TLinkFtPairIndex& pairs,
                              TLinkFtPair& pair);

template <typename Visit>
int VlnLinkFtWordPairs(TVlnRelation& relation, const TLinkFtPairIndex& pairs, int32_t wordId, Visit visit) {
  if (!VlnLinkFtPairIndexReadable(relation, pairs)) return 1;
  std::vector<uint8_t> key;
  int step = VlnLinkFtSeekWord(pairs, wordId, key);
  for (; step == 0; step = VlnLinkFtNextPair(pairs, key)) {
    TLinkFtPair pair = VlnLinkFtPairOfKey(pairs, key);
    if (pair.wordId != wordId) return 0;
    if (pairs.numbered) {
      const int read = VlnLinkFtNumberedPairText(relation, key, pairs, pair);
      if (read < 0) return read;
    }
    visit(pair);
  }
  return step < 0 ? step : 0;
}
