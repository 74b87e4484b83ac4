// Link-table full-text indexing and search: the words of a text table kept
// in a word table (column 1 the word, optionally column 2 a small-integer
// count, the record id as word id) and every (text record, word) pair as a
// record of a relation table (column 1 the text record id, column 2 the word
// id).  Indexing runs over a whole table or one record; searching evaluates
// a search text with AND (","), OR ("+"), NOT ("-"), parentheses and the
// wildcards "*" and "?" into a bit array of text record ids.
//
// Invariants: an indexing call holds the word table's and the relation
// table's write locks and the text table's read lock from its start to its
// end, and releases every lock it took on every path; word ids are never 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/relations/fulltext/VlnFulltextScanner.h"

class TVlnTable;
class TVlnRelation;
class TVlnBookmarkList;

constexpr uint16_t kLinkFtLoadWords = 1;
constexpr uint16_t kLinkFtNoNewWords = 2;
constexpr uint16_t kLinkFtIndexOnly = 4;
constexpr uint16_t kLinkFtHtml = 8;
constexpr uint16_t kLinkFtWordTableOnly = 16;

struct TLinkFtTables {
  TVlnTable* text = nullptr;
  int textSlot = 0;
  TVlnTable* words = nullptr;
  TVlnTable* relation = nullptr;
};

struct TLinkFtOptions {
  uint16_t flags = 0;
  const TVlnStopWords* stopWords = nullptr;
  int32_t maxRecordsPerWord = 0;  // 0: no limit
  std::string extraWordChars;
  int64_t memoryLimit = 0;  // 0: 1,000,000 bytes
  // A small-integer column of the text table whose value each pair carries
  // in the pair index; 0 none.
  int weightColumn = 0;
  std::function<void(int32_t done, int32_t total)> progress;
};

// The relation table's record count, -104 when a lock cannot be taken (a
// table's refusal of another kind answers its own error: -3 while a failed
// flush of the table waits to be repeated), or the negative engine error of
// the first step that failed, which the session's error names: a malformed
// field list (-25; -14 for a column the text table lacks or a member path
// through a table that is not open; -187 for a member path while the
// language is not started; checked before anything is written), a text or
// word record, a memo or a member path that cannot be read, a refused
// emptying, a failed append, index load or flush.  Member paths are
// followed by the session's solver (VlnFulltextMemberPath.h); a link that
// is empty or leads to no record gives no words.
// After a failure past the relation table's emptying the relation table is
// left empty, so that no search finds a text under a word id the word table
// does not give that word; a run that succeeds writes everything anew.  The
// run empties the relation table and gives the index over its word-side
// link column the pair layout (the word, the text record, the weight when
// the weight column is a small integer).  In index-only mode
// (kLinkFtIndexOnly) the pairs are entries of that index alone, so the
// count stays 0, and with a word index that holds whole words and ids
// (VlnFtWordIndexUsable) the words are entries of that index alone.
int32_t VlnFullTextIndexTable(const TLinkFtTables& tables, const std::string& fieldList,
                              const TLinkFtOptions& options);
// Adds the links of the text record n; 0, a lock's refusal as above, or
// the negative engine error of the first step that failed (a malformed
// field list before anything is written, a record, memo or member path
// that cannot be read, a failed append, change or flush), which the
// session's error names.  Links
// are written after the words, so a failure leaves no link to a word it
// lacks.  In index-only mode the pairs go into the pair index (nothing when
// the relation table has none).
int32_t VlnFullTextIndexRecord(const TLinkFtTables& tables, int32_t n, const std::string& fieldList,
                               const TLinkFtOptions& options);
// The number of set bits, or -201 (word table without record-id column),
// -202 (a listed relation not open or no relation table), -203 (missing ")"), -204 (text after the
// expression), or the negative engine error of a word or relation table
// that cannot be read.  Bit i stands for text record id i + 1 (pairs written in
// index-only mode for a text table without record-id column hold the record
// number); bits beyond the array's size are not set.  Pairs are read from each relation table's pair
// index; a relation table whose word-side index has no pair layout yet is
// read record by record instead.
int32_t VlnFullTextSearch(TVlnTable* words, const std::u16string& text, std::vector<bool>& result,
                          int16_t weightMask, const std::vector<TVlnRelation*>& relations,
                          const std::string& operators, const std::string& extraWordChars);

// VlnFullTextSearch over the text table's records: the bit array has room
// for every record id the table has given out (also beyond its record
// count), and the ids found become the record numbers added to found
// (without a record-id column the ids are the numbers).  The result is
// VlnFullTextSearch's; nothing is added when it is negative.
int32_t VlnFullTextSearchRecords(TVlnTable& text, TVlnTable* words, const std::u16string& query,
                                 int16_t weightMask, const std::vector<TVlnRelation*>& relations,
                                 const std::string& operators, const std::string& extraWordChars,
                                 TVlnBookmarkList& found);

class TVlnLocalSession;

// Indexes the text table of a session slot through its relation column
// (named, or numbered by a text of digits): the column's link table is the
// relation table, its target the word table.  The field expression is
// compiled by the session's coder into the field list; when that fails
// nothing is written and the result is the coder's negative error, which
// the session names (-187 without the language, -75 for code longer than
// a field list holds).  The counts are the record counts of the three
// tables afterwards.  The result is VlnFullTextIndexTable's, or -162 when
// the column is no relation column and -88 when its tables are not open.
int32_t VlnFullTextIndexLinkColumn(TVlnLocalSession& session, int textSlot, const std::string& linkColumn,
                                   int32_t& textCount, int32_t& wordCount, int32_t& relationCount,
                                   const TLinkFtOptions& options, const std::u16string& fieldExpression);

// The word table's index that searches and index-only runs use.
constexpr int kLinkFtWordIndexSlot = 1;

// Whether the word table's index in that slot can stand for the word
// records: its first part is column 1 over the column's full size and its
// second part a record id (type 9).
bool VlnFtWordIndexUsable(TVlnRelation& words, int indexSlot);
