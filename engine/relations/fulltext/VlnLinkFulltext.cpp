// Link-table full-text indexing and search (see the header).
#include "engine/relations/fulltext/VlnLinkFulltext.h"

#include <algorithm>
#include <map>

#include "engine/relations/fulltext/VlnFulltextMemberPath.h"
#include "engine/relations/fulltext/VlnLinkFulltextPairs.h"

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// The three locks of an indexing call, released in reverse order.  A lock
// that cannot be taken gives its status: -104 when another session holds
// the table, -3 while a failed flush of the table waits to be repeated.
class TLinkFtLocks {
 public:
  explicit TLinkFtLocks(const TLinkFtTables& t) : t_(t) {
    if ((status_ = t.words->TryWriteLock()) < 0) return;
    wordsLocked_ = true;
    if ((status_ = t.relation->TryWriteLock()) < 0) return;
    relationLocked_ = true;
    if ((status_ = t.text->TryReadLock()) < 0) return;
    textLocked_ = true;
  }
  ~TLinkFtLocks() {
    if (textLocked_) t_.text->ReleaseReadLock();
    if (relationLocked_) t_.relation->ReleaseWriteLock();
    if (wordsLocked_) t_.words->ReleaseWriteLock();
  }
  bool Ok() const { return textLocked_; }
  int16_t Status() const { return status_; }

 private:
  const TLinkFtTables& t_;
  bool wordsLocked_ = false;
  bool relationLocked_ = false;
  bool textLocked_ = false;
  int16_t status_ = 0;
};

// A 32-bit link or integer field, or a small integer (counts, weights).
int32_t IntField(TVlnRelation& relation, const uint8_t* record, int column) {
  int32_t value = 0;
  int16_t small = 0;
  switch (relation.ColumnType(column)) {
    case kTypeLink: relation.GetLinkOf(record, column, value); return value;
    case kTypeSmallInt: relation.GetSmallIntOf(record, column, small); return small;
    default: relation.GetIntegerOf(record, column, value); return value;
  }
}

void PutIntField(TVlnRelation& relation, uint8_t* record, int column, int32_t value) {
  switch (relation.ColumnType(column)) {
    case kTypeLink: relation.PutLinkOf(record, column, value, false); break;
    case kTypeSmallInt:
      relation.PutSmallIntOf(record, column, static_cast<int16_t>(std::min(value, 32767)), false);
      break;
    default: relation.PutIntegerOf(record, column, value, false);
  }
}

int32_t IdOf(TVlnTable& table, const uint8_t* record) {
  int32_t id = 0;
  table.GetIdValue(record, id);
  return id;
}

// Records the error in the session, as the tables' own operations do; its
// negative number.
int32_t Report(TVlnRelation& table, int number, const std::string& argument) {
  table.ReportError(number, argument);
  return -number;
}

// A failed step's status as the call's answer.  The tables' operations
// record their errors themselves; a status that went unrecorded (an index
// tree's, a record number out of range) is recorded under the table's name
// so that the session names every failure it answers.
int32_t Failure(TVlnRelation& table, int status) {
  if (table.Services() && table.Services()->ErrorNumber() == status) return status;
  std::string name;
  table.GetTableName(name);
  return Report(table, -status, name);
}

// Checked before anything is written, so that a malformed list leaves the
// tables as they were: 0; a syntax error for an entry of another kind, a
// cut entry or a separator other than ","; "not a field" for a column the
// text table lacks; a member path's refusal (VlnFtCheckMemberPath).
int32_t CheckFieldList(TVlnTable& text, const std::string& fieldList) {
  size_t pos = 1;
  TFieldListEntry entry;
  for (;;) {
    const size_t start = pos;
    // Without the language's solver no member path can be followed, however
    // it is written.
    if (start < VlnFieldListEnd(fieldList) && static_cast<uint8_t>(fieldList[start]) == kFieldEntryMemberPath &&
        !VlnFtCanFollowPaths(text))
      return Report(text, vleNotSupported, "");
    const int read = VlnReadFieldListEntry(fieldList, pos, entry);
    if (read == 0) return 0;
    if (read < 0) return Report(text, vleSyntaxError, "Feldliste");
    if (entry.kind == kFieldEntryMemberPath) {
      if (const int32_t refused = VlnFtCheckMemberPath(text, entry); refused < 0) return refused;
      continue;
    }
    const int column = entry.Column();
    if (column < 1 || column > text.ColumnCount()) return Report(text, vleNotAField, std::to_string(column));
  }
}

bool HasCountColumn(TVlnTable& words) { return words.ColumnCount() > 2 && words.ColumnType(2) == kTypeSmallInt; }

int32_t AppendPair(TVlnTable& relation, int32_t textId, int32_t wordId) {
  std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()), 0);
  PutIntField(relation, record.data(), 1, textId);
  PutIntField(relation, record.data(), 2, wordId);
  return relation.AppendRecord(record.data(), nullptr);
}

// A word record: the word cut to its column, the count when counted, the id
// when given (else the table draws one).
void FillWord(TVlnTable& words, uint8_t* record, const std::u16string& word, int32_t id, int32_t count) {
  words.InitRecord(record);
  const size_t size = static_cast<size_t>(std::max<int16_t>(words.ColumnSize(1), 1));
  words.SetFieldFromWideString(record, 1, word.substr(0, size), false);
  if (HasCountColumn(words)) PutIntField(words, record, 2, count);
  if (id > 0) words.PutIdValue(record, id);
}

int32_t AppendWord(TVlnTable& words, const std::u16string& word, int32_t id, int32_t count) {
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()), 0);
  FillWord(words, record.data(), word, id, count);
  return words.AppendRecord(record.data(), nullptr);
}

// Reads record n of a walk over the records 1 .. count: 1 when the table
// ends before n (another session, or a commit taken back, shortened it
// since the count was read unlocked), else ReadRecord's status.  Every
// number up to the count holds a record (a deletion moves the last one
// into its place), so any other failure is one the walk must answer.
int16_t ReadWalkedRecord(TVlnRelation& table, int32_t n, uint8_t* record) {
  const int16_t read = table.ReadRecord(n, record);
  return read == -vleRecordNotFound && n > table.GetRecordCount() ? int16_t{1} : read;
}

// Every word record of the table: (word, id, count, record number).  0, or
// the status of the first record that cannot be read.
int32_t ForEachWordRecord(TVlnTable& words,
                          const std::function<void(const std::u16string&, int32_t, int32_t, int32_t)>& visit) {
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()), 0);
  const bool counted = HasCountColumn(words);
  for (int32_t n = 1; n <= words.GetRecordCount(); ++n) {
    const int16_t read = ReadWalkedRecord(words, n, record.data());
    if (read > 0) break;
    if (read < 0) return Failure(words, read);
    std::u16string word;
    words.GetFieldAsWideString(record.data(), 1, word);
    int32_t id = 0;
    words.GetIdValue(record.data(), id);
    visit(word, id, counted ? IntField(words, record.data(), 2) : 0, n);
  }
  return 0;
}

bool WordIndexUsable(TVlnTable& words) {
  return words.GetIndex(kLinkFtWordIndexSlot) && words.EnsureIndexOpen(kLinkFtWordIndexSlot, true) &&
         VlnFtWordIndexUsable(words, kLinkFtWordIndexSlot);
}

// The search key of the word index for a word (record number 0, id 0).
std::vector<uint8_t> WordKey(TVlnTable& words, const std::u16string& word) {
  TVlnIndexFile* index = words.GetIndex(kLinkFtWordIndexSlot);
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()), 0);
  words.InitRecord(record.data());
  words.SetFieldFromWideString(record.data(), 1, word.substr(0, static_cast<size_t>(std::max<int16_t>(words.ColumnSize(1), 1))), false);
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
  words.BuildKey(record.data(), index->Descriptor(), 0, key.data());
  // The fresh record may carry the next id; the search key starts below every id.
  const size_t wordEnd = 4 + static_cast<size_t>(index->Descriptor().Length(0));
  std::fill(key.begin() + static_cast<std::ptrdiff_t>(std::min(wordEnd, key.size())), key.end(), uint8_t{0});
  return key;
}

// Walks the word index from the first entry not below from; the word and
// id come from the key alone.  visit returns false to stop.  0, or the
// index's negative status when it cannot be read.
int32_t WalkWordIndex(TVlnTable& words, const std::vector<uint8_t>& from,
                   const std::function<bool(const std::vector<uint8_t>&, const std::u16string&, int32_t)>& visit) {
  TVlnIndexFile* index = words.GetIndex(kLinkFtWordIndexSlot);
  std::vector<uint8_t> key = from;
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()), 0);
  int r = VlnIndexSeekFirst(*index, key.data());
  for (; r == 0; r = VlnIndexSeekNext(*index, key.data())) {
    words.InitRecord(record.data());
    words.KeyToRecord(kLinkFtWordIndexSlot, key.data(), record.data());
    std::u16string word;
    words.GetFieldAsWideString(record.data(), 1, word);
    int32_t id = 0;
    words.GetIdValue(record.data(), id);
    if (!visit(key, word, id)) return 0;
  }
  return r < 0 ? Failure(words, r) : 0;
}

// Every word of the table: from the word index when it holds whole words
// and ids (in index-only mode words have no records), else from the
// records.  A count comes from the word's record when it has one.  0 or
// the first read's failure.
int32_t ForEachWord(TVlnTable& words,
                    const std::function<void(const std::u16string&, int32_t, int32_t, int32_t)>& visit) {
  if (!WordIndexUsable(words)) return ForEachWordRecord(words, visit);
  const bool counted = HasCountColumn(words);
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()), 0);
  int32_t failure = 0;
  auto visitEntry = [&](const std::vector<uint8_t>& key, const std::u16string& word, int32_t id) {
    const int32_t recordNo = ThvMemory::ReadInteger(key.data(), 0);
    // An entry past the records is a word kept in the index alone.
    const int16_t read = counted ? words.ReadRecord(recordNo, record.data()) : int16_t{-vleRecordNotFound};
    if (read < 0 && read != -vleRecordNotFound) {
      failure = Failure(words, read);
      return false;
    }
    const bool own = read == 0 && IdOf(words, record.data()) == id;
    visit(word, id, own ? IntField(words, record.data(), 2) : 0, recordNo);
    return true;
  };
  const int32_t walked = WalkWordIndex(words, WordKey(words, u""), visitEntry);
  return failure < 0 ? failure : walked;
}

int16_t WeightOf(TVlnTable& text, const uint8_t* record, int column) {
  if (column < 1 || column > text.ColumnCount() || text.ColumnType(column) != kTypeSmallInt) return 0;
  return static_cast<int16_t>(IntField(text, record, column));
}

}  // namespace

int32_t VlnFullTextIndexTable(const TLinkFtTables& t, const std::string& fieldList, const TLinkFtOptions& options) {
  TFullTextScanner scanner(options.stopWords);
  TLinkFtLocks locks(t);
  if (!locks.Ok()) return locks.Status();
  const uint16_t flags = options.flags;
  const bool indexOnly = (flags & kLinkFtIndexOnly) != 0;
  const bool wordTableOnly = (flags & kLinkFtWordTableOnly) != 0;
  if (!wordTableOnly) {
    if (const int32_t bad = CheckFieldList(*t.text, fieldList); bad < 0) return bad;
  }
  scanner.SetFlags(flags);
  scanner.SetMaxRecordsPerWord(options.maxRecordsPerWord);
  scanner.SetExtraWordChars(options.extraWordChars);
  scanner.SetHasCountColumn(HasCountColumn(*t.words));
  std::string folder;
  t.text->GetStorageDirectory(folder);
  scanner.SetDatabaseFolder(folder);
  scanner.SetMemberPaths([&](const TFieldListEntry& entry, const uint8_t* textRecord, const TScanColumnAt& scan) {
    return VlnFtScanMemberPath(*t.text, t.textSlot, entry, textRecord, scan);
  });
  TWordTree tree;
  if (flags & kLinkFtLoadWords) {
    // A word missing from the tree would get a new id and lose its old one.
    const int32_t loaded = ForEachWord(*t.words, [&](const std::u16string& word, int32_t id, int32_t count, int32_t) {
      scanner.AddWord(tree, word, false, 0, 0, id, count);
    });
    if (loaded < 0) return loaded;
    scanner.SetNextWordId(std::max<int32_t>(1, t.words->GetNextAutoIncValue()));
  }
  // The first failing step's status; the run writes nothing after it.
  int32_t failure = 0;
  auto failed = [&](TVlnRelation& table, int32_t status) {
    if (failure == 0 && status < 0) failure = Failure(table, status);
    return failure != 0;
  };
  const int32_t maximum = options.maxRecordsPerWord;
  auto below = [&](const TWordEntry& e) { return maximum <= 0 || e.recordCount < maximum; };
  TLinkFtPairIndex pairs = VlnLinkFtPairIndex(*t.relation, *t.words);
  int32_t nextPairNo = t.relation->GetRecordCount() + 1;
  std::vector<TLinkFtPair> batch;
  auto writePairs = [&] {
    tree.ForEach([&](TWordEntry& e) {
      if (failure != 0 || !below(e)) return;
      for (const TWordRecord& r : e.records) {
        if (indexOnly) batch.push_back({e.wordId, r.recordId != 0 ? r.recordId : r.recordNo, r.weight});
        else if (failed(*t.relation, AppendPair(*t.relation, r.recordId, e.wordId))) return;
      }
    });
    if (failure == 0) failed(*t.relation, VlnLinkFtLoadPairs(*t.relation, pairs, batch, nextPairNo));
    batch.clear();
    scanner.FreeRecordLists(tree);
  };
  const int32_t records = t.text->GetRecordCount();
  const int32_t step = std::max<int32_t>(1, records / 100);
  const int32_t total = records + 2 * step;
  auto report = [&](int32_t done) {
    if (options.progress) options.progress(done, total);
  };
  const int weightColumn =
      options.weightColumn >= 1 && options.weightColumn <= t.text->ColumnCount() &&
              t.text->ColumnType(options.weightColumn) == kTypeSmallInt ? options.weightColumn : 0;
  bool relationEmptied = false;
  if (!wordTableOnly) {
    // New pairs beside the old ones would answer for texts that no longer
    // hold the words: a refused emptying ends the run with its error.
    if (const int16_t emptied = t.relation->DeleteAllRecords(); emptied < 0) return emptied;
    relationEmptied = true;
    // Without a pair index index-only pairs have nowhere to go; a table
    // without an index over the word column (-95) needs none for its records.
    if (const int16_t defined = VlnLinkFtDefinePairIndex(*t.relation, pairs, weightColumn != 0); defined != 0) {
      pairs = {};
      if (defined != -95) failed(*t.relation, defined);
    }
    nextPairNo = t.relation->GetRecordCount() + 1;
    report(0);
    const int64_t limit = options.memoryLimit > 0 ? options.memoryLimit : 1000000;
    std::vector<uint8_t> record(static_cast<size_t>(t.text->GetRecordSize()), 0);
    // Every number up to the count holds a record (a deletion moves the last
    // one into its place): one that cannot be read fails the run rather
    // than leave its words unlinked.
    for (int32_t n = 1; n <= records && failure == 0; ++n) {
      if (n % step == 0) report(n);
      if (failed(*t.text, t.text->ReadRecord(n, record.data()))) break;
      scanner.SetWeight(WeightOf(*t.text, record.data(), weightColumn));
      if (scanner.ScanRecord(*t.text, t.textSlot, n, record.data(), tree, fieldList) < 0) {
        // A column that cannot be read would leave the record's words out.
        failed(*t.text, scanner.ScanFailure() < 0 ? scanner.ScanFailure()
                                                  : Report(*t.text, vleSyntaxError, "Feldliste"));
        break;
      }
      if (scanner.MemoryUsed() > limit) writePairs();
    }
    if (failure == 0) {
      report(records);
      writePairs();
      report(total - step);
    }
  }
  if (failure == 0 && (scanner.Changed() || HasCountColumn(*t.words) || wordTableOnly)) {
    // In index-only mode with a word index that holds whole words and ids
    // the words are entries of that index alone.
    const bool wordRecords = !indexOnly || wordTableOnly || !WordIndexUsable(*t.words);
    // Words appended to a table that kept its old ones would stand twice.
    if (const int16_t emptied = t.words->DeleteAllRecords(); emptied < 0) {
      failed(*t.words, emptied);
    } else if (!failed(*t.words, t.words->SetAutoIncCounter(scanner.NextWordId()))) {
      std::vector<uint8_t> keys;
      const TVlnIndexFile* wordIndex = wordRecords ? nullptr : t.words->GetIndex(kLinkFtWordIndexSlot);
      std::vector<uint8_t> record(static_cast<size_t>(t.words->GetRecordSize()), 0);
      int32_t recordNo = 0;
      tree.ForEach([&](TWordEntry& e) {
        if (failure != 0 || !below(e)) return;
        if (wordRecords) {
          failed(*t.words, AppendWord(*t.words, e.word, e.wordId, e.recordCount));
          return;
        }
        FillWord(*t.words, record.data(), e.word, e.wordId, e.recordCount);
        keys.resize(keys.size() + static_cast<size_t>(wordIndex->KeyLength()));
        t.words->BuildKey(record.data(), wordIndex->Descriptor(), ++recordNo,
                          keys.data() + keys.size() - static_cast<size_t>(wordIndex->KeyLength()));
      });
      if (failure == 0 && !wordRecords) failed(*t.words, VlnLinkFtLoadKeys(*t.words, kLinkFtWordIndexSlot, keys));
      if (failure == 0) failed(*t.words, t.words->SetAutoIncCounter(scanner.NextWordId()));
      if (failure == 0) failed(*t.words, t.words->Flush());
    }
  }
  if (failure == 0 && !wordTableOnly) failed(*t.relation, t.relation->Flush());
  if (failure < 0) {
    // This run's pairs carry this run's word ids; beside a word table it did
    // not finish writing (or could not empty) they would answer a word with
    // the texts of another word under its id.  An empty relation table
    // answers nothing until a run succeeds.  The session keeps naming the
    // first failure, whatever this emptying meets on a failing disk.
    if (relationEmptied) {
      TVlnServices* services = t.relation->Services();
      const std::u16string argument = services ? services->ErrorArgument() : std::u16string();
      t.relation->DeleteAllRecords();
      t.relation->Flush();
      if (services && (services->ErrorNumber() != failure || services->ErrorArgument() != argument))
        services->SetError(-failure, argument);
    }
    return failure;
  }
  report(total);
  return t.relation->GetRecordCount();
}

int32_t VlnFullTextIndexRecord(const TLinkFtTables& t, int32_t n, const std::string& fieldList,
                               const TLinkFtOptions& options) {
  TFullTextScanner scanner(options.stopWords);
  TLinkFtLocks locks(t);
  if (!locks.Ok()) return locks.Status();
  if (const int32_t bad = CheckFieldList(*t.text, fieldList); bad < 0) return bad;
  std::vector<uint8_t> record(static_cast<size_t>(t.text->GetRecordSize()), 0);
  if (const int16_t read = t.text->ReadRecord(n, record.data()); read != 0) return Failure(*t.text, read);
  int32_t textId = 0;
  if (t.text->HasIdColumn()) t.text->GetIdValue(record.data(), textId);
  scanner.SetFlags(options.flags);
  scanner.SetExtraWordChars(options.extraWordChars);
  std::string folder;
  t.text->GetStorageDirectory(folder);
  scanner.SetDatabaseFolder(folder);
  // The first failing step's status.  Links are written only after every
  // word was found or added, so a failure leaves at most words without
  // links (and counts raised for them), never a link to a wrong word.
  int32_t failure = 0;
  auto failed = [&](TVlnRelation& table, int32_t status) {
    if (failure == 0 && status < 0) failure = Failure(table, status);
    return failure != 0;
  };
  // Words are looked up through the word index; without a usable one the
  // word table as it stands is read once: upper-case 8-bit form -> (record
  // number, id).
  const bool indexed = WordIndexUsable(*t.words);
  std::map<std::string, std::pair<int32_t, int32_t>> known;
  if (!indexed) {
    const int32_t loaded =
        ForEachWordRecord(*t.words, [&](const std::u16string& word, int32_t id, int32_t, int32_t recordNo) {
          known.emplace(VlnUpperCaseStr(hvWideToAnsi(word)), std::make_pair(recordNo, id));
        });
    if (loaded < 0) return loaded;
  }
  auto find = [&](const std::string& word, const std::string& upper) {
    if (!indexed) return known.find(upper);
    known.clear();
    failed(*t.words, WalkWordIndex(*t.words, WordKey(*t.words, hvAnsiToWide(word)),
                                   [&](const std::vector<uint8_t>& key, const std::u16string& found, int32_t id) {
                                     if (VlnUpperCaseStr(hvWideToAnsi(found)) == upper)
                                       known.emplace(upper, std::make_pair(ThvMemory::ReadInteger(key.data(), 0), id));
                                     return false;
                                   }));
    return known.find(upper);
  };
  const bool counted = HasCountColumn(*t.words);
  std::vector<int32_t> wordIds;
  std::vector<uint8_t> wordRecord(static_cast<size_t>(t.words->GetRecordSize()), 0);
  scanner.SetWordSink([&](const std::string& ansi) {
    if (failure != 0) return;
    const std::string word = ansi.substr(0, static_cast<size_t>(std::max<int16_t>(t.words->ColumnSize(1), 1)));
    const std::string key = VlnUpperCaseStr(word);
    int32_t id = 0;
    auto it = find(word, key);
    if (failure != 0) return;
    if (it != known.end()) {
      id = it->second.second;
      // A word kept only in the index has no record to count in (its
      // entry's number lies past the records); the record of its entry's
      // number may hold another word.
      if (counted && !(options.flags & kLinkFtNoNewWords)) {
        const int16_t read = t.words->ReadRecord(it->second.first, wordRecord.data());
        if (read < 0 && read != -vleRecordNotFound && failed(*t.words, read)) return;
        if (read == 0 && IdOf(*t.words, wordRecord.data()) == id) {
          std::vector<uint8_t> old = wordRecord;
          PutIntField(*t.words, wordRecord.data(), 2, IntField(*t.words, wordRecord.data(), 2) + 1);
          if (failed(*t.words, t.words->ModifyRecord(wordRecord.data(), old.data(), nullptr, it->second.first))) return;
        }
      }
    } else if (!(options.flags & kLinkFtNoNewWords)) {
      const int32_t recordNo = AppendWord(*t.words, hvAnsiToWide(word), 0, 1);
      if (failed(*t.words, recordNo) || failed(*t.words, t.words->ReadRecord(recordNo, wordRecord.data()))) return;
      t.words->GetIdValue(wordRecord.data(), id);
      if (!indexed) known.emplace(key, std::make_pair(recordNo, id));
    }
    if (id != 0 && std::find(wordIds.begin(), wordIds.end(), id) == wordIds.end()) wordIds.push_back(id);
  });
  // A column or path that cannot be read would leave the record's words out.
  const TScanColumnAt scan = [&](TVlnRelation& relation, const uint8_t* at, int column) {
    return scanner.ScanColumn8(relation, at, column);
  };
  size_t pos = 1;
  TFieldListEntry entry;
  while (failure == 0 && VlnReadFieldListEntry(fieldList, pos, entry) > 0) {
    const int32_t scanned = entry.kind == kFieldEntryMemberPath
                                ? VlnFtScanMemberPath(*t.text, t.textSlot, entry, record.data(), scan)
                                : scan(*t.text, record.data(), entry.Column());
    failed(*t.text, scanned);
  }
  if (failure == 0 && (options.flags & kLinkFtIndexOnly)) {
    const int16_t weight = WeightOf(*t.text, record.data(), options.weightColumn);
    std::vector<TLinkFtPair> batch;
    for (int32_t id : wordIds) batch.push_back({id, textId != 0 ? textId : n, weight});
    TLinkFtPairIndex pairs = VlnLinkFtPairIndex(*t.relation, *t.words);
    failed(*t.relation, VlnLinkFtInsertPairs(*t.relation, pairs, batch));
  } else if (failure == 0) {
    for (int32_t id : wordIds)
      if (failed(*t.relation, AppendPair(*t.relation, textId, id))) break;
  }
  // Whatever was written is flushed, a failed run's words too.
  failed(*t.words, t.words->Flush());
  failed(*t.relation, t.relation->Flush());
  return failure;
}

namespace {

class TSearchParser {
 public:
  TSearchParser(TVlnTable& words, const std::u16string& text, std::vector<bool>& result, int16_t mask,
                const std::vector<TVlnRelation*>& relations, const std::string& ops, const std::string& extra)
      : words_(words), text_(text), size_(result.size()), mask_(mask), relations_(relations), extra_(extra) {
    if (ops.size() == 3) {
      and_ = static_cast<unsigned char>(ops[0]);
      or_ = static_cast<unsigned char>(ops[1]);
      not_ = static_cast<unsigned char>(ops[2]);
    }
  }
  int32_t Run(std::vector<bool>& result) {
    result = Expression();
    Blanks();
    if (status_ == 0 && pos_ < text_.size()) status_ = -204;
    if (status_ < 0) return status_;
    return static_cast<int32_t>(std::count(result.begin(), result.end(), true));
  }

 private:
  void Blanks() {
    while (pos_ < text_.size() && text_[pos_] == u' ') ++pos_;
  }
  bool At(char16_t c) {
    Blanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  std::vector<bool> Expression() {
    std::vector<bool> bits = Term();
    while (status_ == 0 && At(or_)) {
      ++pos_;
      std::vector<bool> other = Term();
      for (size_t i = 0; i < size_; ++i) bits[i] = bits[i] || other[i];
    }
    return bits;
  }
  std::vector<bool> Term() {
    std::vector<bool> bits = Factor();
    while (status_ == 0) {
      bool negate = false;
      if (At(and_)) {
        ++pos_;
        if (At(not_)) ++pos_, negate = true;
      } else if (At(not_)) {
        ++pos_;
        negate = true;
      } else {
        break;
      }
      std::vector<bool> other = Factor();
      for (size_t i = 0; i < size_; ++i) bits[i] = bits[i] && (other[i] != negate);
    }
    return bits;
  }
  bool IsWordChar(char16_t c) const {
    return VlnIsNameCharW(c) || (c < 256 && extra_.find(static_cast<char>(c)) != std::string::npos);
  }
  std::vector<bool> Factor() {
    std::vector<bool> bits(size_, false);
    if (At(u'(')) {
      ++pos_;
      bits = Expression();
      if (status_ == 0 && !At(u')')) status_ = -203;
      if (status_ == 0) ++pos_;
      return bits;
    }
    Blanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
    const size_t prefixEnd = pos_;
    while (pos_ < text_.size() && (IsWordChar(text_[pos_]) || text_[pos_] == u'*' || text_[pos_] == u'?')) ++pos_;
    if (pos_ == start) return bits;  // no word: the caller finds the text left over
    CollectWords(hvWideToAnsi(text_.substr(start, pos_ - start)), hvWideToAnsi(text_.substr(start, prefixEnd - start)),
                 bits);
    return bits;
  }
  // The ids of the words matching the pattern: through the word index from
  // the prefix on when it holds whole words, else from the records.
  std::vector<int32_t> MatchingWordIds(const std::string& pattern, const std::string& prefix) {
    std::vector<int32_t> ids;
    if (WordIndexUsable(words_)) {
      TVlnIndexFile* index = words_.GetIndex(kLinkFtWordIndexSlot);
      const std::vector<uint8_t> low = WordKey(words_, hvAnsiToWide(prefix));
      const std::vector<uint8_t> high = WordKey(words_, hvAnsiToWide(prefix) + std::u16string(10, char16_t{127}));
      const bool exact = pattern.size() == prefix.size();
      const int type = index->Descriptor().Type(0);
      const int32_t length = index->Descriptor().Length(0);
      auto after = [&](const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound) {
        return words_.CompareFieldData(key.data() + 4, bound.data() + 4, length, type, words_.IsColumnNullable(1)) > 0;
      };
      Fail(WalkWordIndex(words_, low, [&](const std::vector<uint8_t>& key, const std::u16string& word, int32_t id) {
        if (exact ? after(key, low) : !prefix.empty() && after(key, high)) return false;
        if (id != 0 && VlnMatchWildcard(hvWideToAnsi(word), pattern)) ids.push_back(id);
        return true;
      }));
    } else {
      if (!wordsLoaded_) {
        Fail(ForEachWordRecord(words_, [&](const std::u16string& word, int32_t id, int32_t, int32_t) {
          if (id != 0) wordList_.emplace_back(hvWideToAnsi(word), id);
        }));
        wordsLoaded_ = true;
      }
      for (const auto& [word, id] : wordList_)
        if (VlnMatchWildcard(word, pattern)) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // A word table or relation table that cannot be read ends the search with
  // its error rather than answer without the texts it holds.
  void Fail(int32_t status) {
    if (status_ == 0 && status < 0) status_ = status;
  }
  void Mark(int32_t textId, std::vector<bool>& bits) const {
    const int64_t bit = static_cast<int64_t>(textId) - 1;
    if (bit >= 0 && bit < static_cast<int64_t>(size_)) bits[static_cast<size_t>(bit)] = true;
  }
  void CollectWords(const std::string& pattern, const std::string& prefix, std::vector<bool>& bits) {
    const std::vector<int32_t> ids = MatchingWordIds(pattern, prefix);
    if (ids.empty() || status_ != 0) return;
    for (TVlnRelation* relation : relations_) {
      if (!relation) continue;
      const TLinkFtPairIndex pairs = VlnLinkFtPairIndex(*relation, words_);
      if (!VlnLinkFtTextTable(*relation, pairs)) continue;
      int walked = 0;
      for (int32_t id : ids) {
        walked = VlnLinkFtWordPairs(*relation, pairs, id, [&](const TLinkFtPair& pair) {
          if (mask_ == 0 || (pair.weight & mask_) != 0) Mark(pair.textId, bits);
        });
        if (walked != 0) break;
      }
      // A pair index that cannot be read ends the search with its error,
      // not with the texts found before it.
      if (walked < 0) return Fail(Failure(*relation, walked));
      if (walked == 1) CollectFromRecords(*relation, pairs, ids, bits);
    }
  }
  // A relation table whose word-side index has no pair layout: its records.
  void CollectFromRecords(TVlnRelation& relation, const TLinkFtPairIndex& pairs,
                          const std::vector<int32_t>& ids, std::vector<bool>& bits) {
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()), 0);
    const bool weighted = relation.ColumnCount() > 2 && relation.ColumnType(3) == kTypeSmallInt;
    for (int32_t n = 1; n <= relation.GetRecordCount(); ++n) {
      const int16_t read = ReadWalkedRecord(relation, n, record.data());
      if (read > 0) break;
      if (read < 0) return Fail(Failure(relation, read));
      if (!std::binary_search(ids.begin(), ids.end(), IntField(relation, record.data(), pairs.wordColumn))) continue;
      if (mask_ != 0 && weighted && (IntField(relation, record.data(), 3) & mask_) == 0) continue;
      Mark(IntField(relation, record.data(), pairs.textColumn), bits);
    }
  }

  TVlnTable& words_;
  const std::u16string& text_;
  size_t size_;
  int16_t mask_;
  const std::vector<TVlnRelation*>& relations_;
  std::string extra_;
  char16_t and_ = u',';
  char16_t or_ = u'+';
  char16_t not_ = u'-';
  size_t pos_ = 0;
  int32_t status_ = 0;
  bool wordsLoaded_ = false;
  std::vector<std::pair<std::string, int32_t>> wordList_;
};

}  // namespace

int32_t VlnFullTextSearch(TVlnTable* words, const std::u16string& text, std::vector<bool>& result,
                          int16_t weightMask, const std::vector<TVlnRelation*>& relations,
                          const std::string& operators, const std::string& extraWordChars) {
  if (!words || !words->HasIdColumn()) return -201;
  for (TVlnRelation* relation : relations)
    if (relation && (!relation->IsOpen() || !relation->RelationTableMark)) return -202;
  TSearchParser parser(*words, text, result, weightMask, relations, operators, extraWordChars);
  return parser.Run(result);
}

int32_t VlnFullTextSearchRecords(TVlnTable& text, TVlnTable* words, const std::u16string& query,
                                 int16_t weightMask, const std::vector<TVlnRelation*>& relations,
                                 const std::string& operators, const std::string& extraWordChars,
                                 TVlnBookmarkList& found) {
  // Bits past the array are never set: sized by the record count alone, a
  // table whose ids ran ahead of it would lose its newest records.
  const int32_t count = text.GetRecordCount();
  const int32_t ids = std::max(count, text.GetNextAutoIncValue());
  std::vector<bool> bits(static_cast<size_t>(std::max(ids, 1)), false);
  const int32_t status = VlnFullTextSearch(words, query, bits, weightMask, relations, operators, extraWordChars);
  if (status < 0) return status;
  if (!text.HasIdColumn()) {
    for (int32_t n = 1; n <= count && static_cast<size_t>(n) <= bits.size(); ++n)
      if (bits[static_cast<size_t>(n - 1)]) found.Add(n);
    return status;
  }
  std::vector<uint8_t> record(static_cast<size_t>(text.GetRecordSize()), 0);
  for (int32_t n = 1; n <= count; ++n) {
    if (text.ReadRecord(n, record.data()) != 0) continue;
    int32_t id = 0;
    text.GetIdValue(record.data(), id);
    if (id >= 1 && static_cast<size_t>(id) <= bits.size() && bits[static_cast<size_t>(id - 1)]) found.Add(n);
  }
  return status;
}

bool VlnFtWordIndexUsable(TVlnRelation& words, int indexSlot) {
  TVlnIndexFile* index = words.GetIndex(indexSlot);
  if (!index || VlnIndexHasExpressionKey(*index) || words.ColumnCount() < 1) return false;
  const TVlnKeyDescriptor& d = index->Descriptor();
  return VlnDescriptorColumn(d, 1) == 1 && VlnIndexPartLength(*index, 1) >= words.ColumnSize(1) &&
         VlnIndexPartType(*index, 2) == kTypeRecordId;
}
