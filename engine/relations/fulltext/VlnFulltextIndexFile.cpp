// The full-text index of a table (see VlnFulltextIndexFile.h).
#include "engine/relations/fulltext/VlnFulltextIndexFile.h"

#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/fulltext/VlnBulkInsert.h"
#include "engine/relations/fulltext/VlnFulltextWords.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

// TreeFailed falls back to these numbers when the tree's own status is not positive. The read
// error is also raised directly, for failed dictionary index seeks and incomplete merges.
constexpr int kIndexChangeError = 90;
constexpr int kIndexReadError = 91;
// The keyword range of a pattern ends at its prefix followed by these.
constexpr int kRangePadding = 10;
constexpr char16_t kHighestChar = 127;
// 4096 - 30 = 4066 bytes. WriteHeader and ReadHeader check against the same limit, so a header
// that could be written is also accepted on reading.
constexpr int32_t kUserAreaLimit = kFulltextNodeSize - 30;
// Room past the run bound for the words of the record that crosses it.
constexpr size_t kSpillMargin = 8192;

int32_t PairRecord(const uint8_t* key) { return ThvMemory::ReadInteger(key, 0); }
int32_t PairKeyword(const uint8_t* key) { return ThvMemory::ReadInteger(key, 4); }
int16_t PairCount(const uint8_t* key) { return static_cast<int16_t>(ThvMemory::ReadWord(key, 8)); }

// Searches pass a count of 0: PairLess ignores that field, so a probe finds its pair whatever
// count is stored.
void SetPair(uint8_t* key, int32_t record, int32_t keyword, int16_t count) {
  ThvMemory::WriteInteger(key, 0, record);
  ThvMemory::WriteInteger(key, 4, keyword);
  ThvMemory::WriteWord(key, 8, static_cast<uint16_t>(count));
}

// The tree's compare runs for every step of every search, so it reads the
// little-endian fields inline rather than through ThvMemory's calls.
inline int32_t InlineInteger(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never shifts
  // into a sign bit. The last cast restores the sign: FF FF FF FF reads as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// By keyword id, then record number; the count takes no part.
bool PairLess(void*, const uint8_t* a, const uint8_t* b, void*, uint8_t&) {
  // Two keys with the same keyword and record are equal here even if their counts differ. A
  // changed count therefore has to replace the old key (see ApplyChange), not stand beside it.
  const int32_t ka = InlineInteger(a + 4), kb = InlineInteger(b + 4);
  if (ka != kb) return ka < kb;
  return InlineInteger(a) < InlineInteger(b);
}

// Holds a relation's write lock for a scope.
class WriteLockScope {
 public:
  // A negative status means the lock was refused. Callers must ask Held() before they touch the
  // relation, and the destructor releases only a lock that was obtained.
  explicit WriteLockScope(TVlnRelation& relation) : relation_(relation), status_(relation.WriteLock()) {}
  ~WriteLockScope() {
    if (status_ >= 0) relation_.ReleaseWriteLock();
  }
  // A copy would release the same lock a second time.
  WriteLockScope(const WriteLockScope&) = delete;
  WriteLockScope& operator=(const WriteLockScope&) = delete;
  bool Held() const { return status_ >= 0; }

 private:
  TVlnRelation& relation_;
  int16_t status_;
};

}  // namespace

TVlnFulltextIndexFile::TVlnFulltextIndexFile(const std::string& name, std::unique_ptr<TVlnClientStorage> storage)
    : name_(name), tree_(std::make_unique<TVlnBTree>(std::move(storage))) {
  // The order of the keys is part of the file format, so the compare is set here, before the file
  // can be created or opened.
  tree_->SetCompare(nullptr, PairLess, nullptr);
}

TVlnFulltextIndexFile::~TVlnFulltextIndexFile() {
  // An exception must not leave a destructor. Words still in the buffer are not flushed here and
  // are lost with the object.
  try {
    if (open_) tree_->Close();
  } catch (const std::exception&) {
  }
}

bool TVlnFulltextIndexFile::IsIndexedColumn(int column) const {
  return std::find(columns_.begin(), columns_.end(), column) != columns_.end();
}

// --- the dictionary ---------------------------------------------------------------------

void TVlnFulltextIndexFile::SetDictionary(TVlnAccessor* accessor) {
  // The accessor is owned from this line on, before any check, so it is freed with this object
  // even when one of the checks below raises.
  dictionary_.reset(accessor);
  keywordIndex_ = -1;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation) VlnRaiseEngineError(vleTableNotFound, dictionaryName_);
  const int16_t type = relation->ColumnType(1);
  if (type != kTypeString && type != kTypeWideString) VlnRaiseEngineError(vleBadIndexDefinition, dictionaryName_);
  for (int slot = relation->GetFirstIndexNo(); slot <= relation->GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = relation->GetIndex(slot);
    // Slots without an index, indexes that do not open and expression indexes are passed over. The
    // first remaining index that leads with column 1 is taken.
    if (!index || !relation->EnsureIndexOpen(slot, true) || index->IsExpression()) continue;
    if (VlnDescriptorColumn(index->Descriptor(), 1) == 1) {
      keywordIndex_ = slot;
      break;
    }
  }
  if (keywordIndex_ < 0) throw Exception("Full-text index needs index on keyword column in dictionary table");
  // A keyword's id is its record id.
  if (!relation->HasIdColumn()) VlnRaiseEngineError(vleNoRecordIdColumn, dictionaryName_);
  // The buffer takes the new width only while it is empty, because words already in it are stored
  // in the old one. CountWords and ResolveKeywords therefore ask buffer_.IsWide(), not wide_.
  wide_ = type == kTypeWideString;
  if (buffer_.IsEmpty()) buffer_.SetWide(wide_);
}

TVlnRelation& TVlnFulltextIndexFile::Dictionary() {
  // Raises instead of returning null, so callers use the reference without a check of their own.
  TVlnRelation* relation = dictionary_ ? dictionary_->GetRelation() : nullptr;
  if (!relation) VlnRaiseEngineError(vleTableNotFound, dictionaryName_);
  return *relation;
}

TVlnIndexFile& TVlnFulltextIndexFile::KeywordIndex() {
  TVlnRelation& relation = Dictionary();
  TVlnIndexFile* index = relation.GetIndex(keywordIndex_);
  // SetDictionary found the index open, but that held only for that moment, so each use makes sure
  // of it again.
  if (!index || !relation.EnsureIndexOpen(keywordIndex_, true)) VlnRaiseEngineError(vleIndexMissing, dictionaryName_);
  return *index;
}

void TVlnFulltextIndexFile::KeywordKey(const std::u16string& word, std::vector<uint8_t>& record,
                                       std::vector<uint8_t>& key) {
  TVlnRelation& relation = Dictionary();
  TVlnIndexFile& index = KeywordIndex();
  // The record starts zeroed, so nothing but column 1 is filled in. Writing the word into the
  // column and building the key from there cuts and converts it just as for a stored keyword.
  record.assign(static_cast<size_t>(relation.GetRecordSize()), 0);
  if (wide_) {
    relation.PutWideStringOf(record.data(), 1, word, false);
  } else {
    relation.PutStringOf(record.data(), 1, hvWideToAnsi(word), false);
  }
  key.assign(static_cast<size_t>(index.KeyLength()), 0);
  relation.BuildKey(record.data(), index.Descriptor(), 0, key.data());
}

std::u16string TVlnFulltextIndexFile::KeywordOf(const uint8_t* record) {
  std::u16string text;
  if (wide_) {
    Dictionary().GetWideStringOf(record, 1, text);
  } else {
    std::string ansi;
    Dictionary().GetStringOf(record, 1, ansi);
    text = hvAnsiToWide(ansi);
  }
  return text;
}

int32_t TVlnFulltextIndexFile::FindKeyword(const std::u16string& word) {
  TVlnRelation& relation = Dictionary();
  TVlnIndexFile& index = KeywordIndex();
  std::vector<uint8_t> probe, key;
  KeywordKey(word, probe, key);
  // The word as column 1 holds it: cut to the column's capacity.
  const std::u16string wanted = KeywordOf(probe.data());
  // The seek overwrites its key with the one it finds, so it works on a copy; the original stays
  // as the value that KeysEqual compares against.
  std::vector<uint8_t> found = key;
  std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
  int r = VlnIndexSeekFirst(index, found.data());
  for (; r == 0 && relation.KeysEqual(found.data(), key.data(), index.Descriptor());
       r = VlnIndexSeekNext(index, found.data())) {
    // The first four bytes of an index key are the record number, which serves to read the record.
    // The keyword's id comes from the id column and is a separate value.
    const int32_t recordNo = ThvMemory::ReadInteger(found.data(), 0);
    if (relation.ReadRecord(recordNo, record.data()) < 0) VlnRaiseEngineError(kVlnKeepError);
    const std::u16string keyword = KeywordOf(record.data());
    // Keys that are equal in the index need not be the same keyword, so the words themselves are
    // compared. With sharp s as one letter, a record holding "strasse" is passed over when
    // "straße" is wanted.
    if (VlnCompareBufW(keyword.data(), static_cast<int32_t>(keyword.size()), wanted.data(),
                       static_cast<int32_t>(wanted.size()), kCompareSharpSAsOneLetter) != 0)
      continue;
    int32_t id = 0;
    relation.GetIdValue(record.data(), id);
    return id;
  }
  // The loop also ends at the end of the index or at a different key, which just means not found.
  // Only a negative result is an error.
  if (r < 0) VlnRaiseEngineError(kIndexReadError, dictionaryName_);
  return 0;
}

int32_t TVlnFulltextIndexFile::AddKeyword(const std::u16string& word) {
  TVlnAccessor& accessor = *dictionary_;
  // Each step runs only if the one before succeeded, and any failure cancels the half-made record
  // before raising. ResolveKeywords calls this with the dictionary's write lock held.
  int16_t status = accessor.Append();
  if (status >= 0)
    status =
        wide_ ? accessor.SetFieldAsWideString(1, word, false) : accessor.SetFieldAsString(1, hvWideToAnsi(word), false);
  if (status >= 0) status = accessor.Post();
  if (status < 0) {
    accessor.Cancel();
    VlnRaiseEngineError(kVlnKeepError);
  }
  int32_t id = 0;
  accessor.GetRecordId(id);
  return id;
}

void TVlnFulltextIndexFile::ClearDictionary() {
  // Ids noted in the buffer and pairs in the tree refer to the records deleted here, so a caller
  // must clear the buffer and the tree along with the dictionary.
  const int16_t status = Dictionary().DeleteAllRecords();
  if (status < 0) VlnRaiseEngineError(kVlnKeepError);
}

// --- the file ------------------------------------------------------------------------------

void TVlnFulltextIndexFile::CreateFile() {
  const int16_t status = tree_->CreateFile(fileName_, kFulltextNodeSize, kFulltextKeyLength);
  if (status != 0) {
    tree_->DiscardChanges();
    VlnRaiseEngineError(status, fileName_);
  }
  open_ = true;
  // The header is written and committed at once, so that OpenFile can read the file even if no
  // word is ever added.
  WriteHeader();
  if (tree_->Commit() != 0) TreeFailed(vleWriteError);
}

void TVlnFulltextIndexFile::OpenFile() {
  const int16_t status = tree_->OpenFile(fileName_, readOnly_, exclusive_);
  if (status != 0) {
    open_ = false;
    // The tree's open gives the error number negated, whereas its create gives it as it is; hence
    // the sign here and none in CreateFile.
    VlnRaiseEngineError(-status, fileName_);
  }
  try {
    ReadHeader();
  } catch (const Exception&) {
    // open_ is not set yet, so neither Close nor the destructor would close the tree after a bad
    // header. It has to happen here.
    tree_->Close();
    throw;
  }
  // The file does not record the width. SetDictionary sets it from the type of the keyword column.
  wide_ = false;
  open_ = true;
}

void TVlnFulltextIndexFile::Close() {
  if (!open_) return;
  // Cleared before the tree closes: if that throws, the destructor does not try to close it again.
  open_ = false;
  tree_->Close();
}

void TVlnFulltextIndexFile::Commit() {
  // Buffered words are not part of a commit. FlushKeywords must have brought them into the tree
  // first.
  rebuilding_ = false;
  if (!open_ || readOnly_) return;
  WriteHeader();
  if (tree_->Commit() != 0) TreeFailed(vleWriteError);
}

void TVlnFulltextIndexFile::DiscardChanges() {
  // Only the tree's changes are dropped. The keyword buffer and its runs stay until
  // ClearKeywordBuffer.
  rebuilding_ = false;
  if (open_) tree_->DiscardChanges();
}

void TVlnFulltextIndexFile::WriteHeader() {
  // The 6 bytes are the column count, the name length and the flags. Two columns and a five-letter
  // dictionary name give 6 + 4 + 5 = 15 bytes, with the flags at offset 13.
  std::vector<uint8_t> bytes(6 + 2 * columns_.size() + dictionaryName_.size());
  size_t pos = 0;
  ThvMemory::WriteWord(bytes.data(), pos, static_cast<uint16_t>(columns_.size()));
  pos += 2;
  for (int16_t column : columns_) {
    ThvMemory::WriteWord(bytes.data(), pos, static_cast<uint16_t>(column));
    pos += 2;
  }
  ThvMemory::WriteWord(bytes.data(), pos, static_cast<uint16_t>(dictionaryName_.size()));
  pos += 2;
  std::copy(dictionaryName_.begin(), dictionaryName_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
  pos += dictionaryName_.size();
  ThvMemory::WriteWord(bytes.data(), pos, addUnknown_ ? kFulltextAddUnknownKeywords : 0);
  if (static_cast<int32_t>(bytes.size()) > kUserAreaLimit) VlnRaiseEngineError(vleWriteError, fileName_);
  if (tree_->WriteHeaderBytes(0, bytes.data(), static_cast<int32_t>(bytes.size())) != 0) TreeFailed(vleWriteError);
}

void TVlnFulltextIndexFile::ReadHeader() {
  // Nothing read is trusted: every length must fit the user area.
  auto read = [&](int32_t offset, int32_t count) {
    // The lengths come from 16-bit words, so the sum cannot overflow an int32_t.
    if (offset < 0 || count < 0 || offset + count > kUserAreaLimit) VlnRaiseEngineError(vleReadError, fileName_);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if (count > 0 && tree_->ReadHeaderBytes(offset, bytes.data(), count) != 0)
      VlnRaiseEngineError(vleReadError, fileName_);
    return bytes;
  };
  // Each offset depends on the lengths read before it, so the order is fixed. With n = 2 and m = 5
  // the columns are at 2, m at 6, the name at 8 and the flags at 13.
  const int32_t n = ThvMemory::ReadWord(read(0, 2).data(), 0);
  const std::vector<uint8_t> columns = read(2, 2 * n);
  columns_.clear();
  for (int32_t i = 0; i < n; ++i) columns_.push_back(static_cast<int16_t>(ThvMemory::ReadWord(columns.data(), 2 * i)));
  const int32_t m = ThvMemory::ReadWord(read(2 + 2 * n, 2).data(), 0);
  const std::vector<uint8_t> name = read(4 + 2 * n, m);
  dictionaryName_.assign(name.begin(), name.end());
  addUnknown_ = (ThvMemory::ReadWord(read(4 + 2 * n + m, 2).data(), 0) & kFulltextAddUnknownKeywords) != 0;
}

void TVlnFulltextIndexFile::TreeFailed(int errorNumber) {
  // The tree's own status says more about the cause, so the caller's number is used only when
  // there is none.
  const int16_t status = tree_->Status();
  VlnRaiseEngineError(status > 0 ? status : errorNumber, fileName_);
}

// --- counting and writing words ---------------------------------------------------------

void TVlnFulltextIndexFile::CountWords(const TVlnBlobDataList& texts, int32_t recordNo, int16_t change) {
  // A buffer on its way to a run gets its room once, the bound and one
  // record's words, while its array is still small: doubling up to the
  // bound first would hold the old array and the new one at once.
  if (buffer_.ElementCount() >= pairLimit_ / 16) buffer_.ReserveElements(pairLimit_ + kSpillMargin);
  for (const TVlnBlobData& entry : texts) {
    // A positive kind is the number of the column the text belongs to; other entries and columns
    // outside the index add no words.
    if (entry.kind <= 0 || !IsIndexedColumn(entry.kind)) continue;
    if (buffer_.IsWide()) {
      const std::u16string widened = hvAnsiToWide(entry.text);
      // Both texts of an entry are scanned, converted to the buffer's width where needed; an empty
      // one yields no words. Each occurrence counts as one change, so a word that is removed and
      // added again sums to 0 and never reaches the tree.
      for (const std::u16string* text : {&widened, &entry.wideText}) {
        VlnForEachFulltextWord(std::u16string_view(*text),
                               [&](std::u16string_view word) { buffer_.AddChange(word, recordNo, change); });
      }
    } else {
      const std::string narrowed = hvWideToAnsi(entry.wideText);
      for (const std::string* text : {&entry.text, &narrowed}) {
        VlnForEachFulltextWord(std::string_view(*text),
                               [&](std::string_view word) { buffer_.AddChange(word, recordNo, change); });
      }
    }
  }
  // Checked once per record, not per word, so the buffer can pass its bound by one record's words.
  // kSpillMargin leaves room for them.
  SpillKeywords();
}

bool TVlnFulltextIndexFile::FlushKeywords() {
  if (buffer_.IsEmpty() && runs_.IsEmpty()) return true;
  TVlnRelation& dictionary = Dictionary();
  WriteLockScope lock(dictionary);
  // Refused: the changes wait for the next flush.
  if (!lock.Held()) return false;
  // Must come before any pair is formed, since pairs are sorted by keyword id and words without
  // one are left out.
  ResolveKeywords();
  std::vector<TKeywordPair> pairs;
  // After runs the buffer joins them on file, so memory stays bounded.
  if (runs_.IsEmpty() || !WriteRun()) {
    // Taken when there are no runs, or when the last run could not be written. In the second case
    // WritePairs merges these pairs with the runs already on file.
    pairs.reserve(buffer_.ElementCount());
    ForEachSortedPair([&](const TKeywordPair& pair) { pairs.push_back(pair); });
  } else {
    // The runs now hold every change: the merge needs the memory more.
    buffer_.ReleaseElements();
  }
  // The buffer and the runs are emptied only after this returns. If it throws, the changes are
  // still held in one or the other.
  WritePairs(pairs);
  // A rebuild writes its tree in this flush; later flushes are ordinary.
  rebuilding_ = false;
  buffer_.Clear();
  runs_.Clear();
  spillAt_ = pairLimit_;
  return true;
}

// For callers that hold the lock over several steps. As in WriteLockScope, a negative status means
// refused, and only a granted lock may be released.
int16_t TVlnFulltextIndexFile::LockDictionary() { return Dictionary().WriteLock(); }

void TVlnFulltextIndexFile::ReleaseDictionary() { Dictionary().ReleaseWriteLock(); }

void TVlnFulltextIndexFile::SpillKeywords() {
  // With the limit of 131072, an attempt at 131100 pairs that fails moves the next one to 262172.
  // Without that step every further record would try again.
  if (buffer_.ElementCount() < spillAt_) return;
  // Whatever keeps the run from its file, the pairs stay in memory and the
  // next attempt waits for as many more.
  spillAt_ = buffer_.ElementCount() + pairLimit_;
  TVlnRelation& dictionary = Dictionary();
  WriteLockScope lock(dictionary);
  // A refused lock is no error here: the pairs stay in the buffer for a later run or for
  // FlushKeywords.
  if (!lock.Held()) return;
  ResolveKeywords();
  if (!WriteRun()) return;
  // Only the pairs go. The nodes stay with their keyword ids, so words that return in later
  // records need no new dictionary lookup.
  buffer_.ClearElements();
  spillAt_ = pairLimit_;
}

void TVlnFulltextIndexFile::ResolveKeywords() {
  buffer_.ForEachNode([&](TKeywordNode& node) {
    // Nodes that have an id, or no changes since the last run, are skipped. One marked -1 is
    // looked up again if it has changes, so a keyword that has since entered the dictionary is
    // found.
    if (node.keywordId > 0 || node.first < 0) return;
    const std::u16string word =
        buffer_.IsWide() ? std::u16string(buffer_.WideText(node)) : hvAnsiToWide(buffer_.AnsiText(node));
    int32_t id = FindKeyword(word);
    // Looking up before adding keeps each keyword once in the dictionary. The caller's write lock
    // must cover both steps, or another session could add the same word in between.
    if (id == 0 && addUnknown_) id = AddKeyword(word);
    node.keywordId = id > 0 ? id : -1;
  });
}

bool TVlnFulltextIndexFile::WriteRun() {
  bool written = runs_.BeginRun();
  // The visitor cannot stop the walk, so after a failed Append the remaining pairs are just passed
  // over.
  if (written) ForEachSortedPair([&](const TKeywordPair& pair) { written = written && runs_.Append(pair); });
  // EndRun comes first in the condition so that it is called even after a failure. The other way
  // round, a failed Append would leave the run unended.
  return runs_.EndRun() && written;
}

void TVlnFulltextIndexFile::ForEachSortedPair(const std::function<void(const TKeywordPair&)>& visit) const {
  // Several nodes may share a keyword (words cut to the dictionary's column).
  std::vector<const TKeywordNode*> nodes;
  nodes.reserve(buffer_.NodeCount());
  buffer_.ForEachNode([&](const TKeywordNode& node) {
    // Words without an id, unknown ones that are not to be added, drop out here.
    if (node.keywordId > 0 && node.first >= 0) nodes.push_back(&node);
  });
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const TKeywordNode* a, const TKeywordNode* b) { return a->keywordId < b->keywordId; });
  std::vector<TKeywordPair> pairs;
  for (size_t i = 0; i < nodes.size();) {
    const int32_t keyword = nodes[i]->keywordId;
    pairs.clear();
    for (; i < nodes.size() && nodes[i]->keywordId == keyword; ++i) {
      const size_t chainBegin = pairs.size();
      // Elements are linked by index, and a negative index ends the chain.
      for (int32_t e = nodes[i]->first; e >= 0; e = buffer_.Element(e).next) {
        const TKeywordElement& element = buffer_.Element(e);
        pairs.push_back({keyword, element.record, element.change});
      }
      // Chains run newest first.
      std::reverse(pairs.begin() + static_cast<std::ptrdiff_t>(chainBegin), pairs.end());
    }
    // Records counted in ascending order, as when a table is read from front to back, need no
    // sorting. The test uses >= because a repeated record also has to go through the summing
    // below.
    const bool ascending =
        std::adjacent_find(pairs.begin(), pairs.end(), [](const TKeywordPair& a, const TKeywordPair& b) {
          return a.record >= b.record;
        }) == pairs.end();
    if (!ascending) {
      std::stable_sort(pairs.begin(), pairs.end(), KeywordPairLess);
      // Sum the changes of a record.
      auto out = pairs.begin();
      // Sums in place, with out trailing in. Sorted changes 7:+1, 7:-1, 7:+2, 9:+1 become 7:+2,
      // 9:+1. The sum is clamped to the 16 bits of the field.
      for (auto in = pairs.begin(); in != pairs.end(); ++in) {
        if (out != pairs.begin() && (out - 1)->record == in->record) {
          (out - 1)->change = static_cast<int16_t>(std::clamp<int32_t>((out - 1)->change + in->change, -32768, 32767));
        } else {
          *out++ = *in;
        }
      }
      pairs.erase(out, pairs.end());
    }
    for (const TKeywordPair& pair : pairs) {
      // Changes that cancel out leave the stored count as it is, so the tree need not be touched.
      if (pair.change != 0) visit(pair);
    }
  }
}

void TVlnFulltextIndexFile::WritePairs(const std::vector<TKeywordPair>& pairs) {
  uint8_t key[kFulltextKeyLength];
  std::unique_ptr<TBulkInsert> bulk;
  bool decided = false;
  int64_t written = 0;
  // The merge delivers pairs in key order, so the first one decides for all: if it lies behind the
  // last stored key, so do the others.
  const bool complete = runs_.Merge(pairs, [&](const TKeywordPair& pair) {
    if (!decided) {
      // Keys behind every stored key go in by bulk insertion, which fills
      // the nodes (an index build after the tree was cleared).
      decided = true;
      uint8_t last[kFulltextKeyLength];
      const int r = tree_->Height() == 0 ? 1 : tree_->LastKey(last);
      if (r == 2) TreeFailed(kIndexReadError);
      // The last key is looked at only when there is one. If it is keyword 12, record 40, a first
      // pair of (12, 41) or (13, 1) selects bulk insertion, while (12, 40) or (5, 99) selects
      // ApplyChange.
      if (r == 1 || PairKeyword(last) < pair.keyword ||
          (PairKeyword(last) == pair.keyword && PairRecord(last) < pair.record)) {
        bulk = std::make_unique<TBulkInsert>(tree_->Half(), kFulltextKeyLength,
                                             [this](const uint8_t* k) { return tree_->Insert(k); });
      }
    }
    if (bulk) {
      // No pair on this path is stored yet, so a negative change has no count to reduce, and the
      // stored counts stay above 0.
      if (pair.change <= 0) return;
      SetPair(key, pair.record, pair.keyword, static_cast<int16_t>(std::min<int32_t>(pair.change, 32767)));
      if (bulk->Add(key) == 2) TreeFailed(kIndexChangeError);
      // Commits after every 65536 pairs, but only in a rebuild. An ordinary flush must leave its
      // changes uncommitted so that DiscardChanges can still undo them.
      if (rebuilding_ && ++written % kRebuildCommitPairs == 0 && tree_->Commit() != 0) TreeFailed(vleWriteError);
    } else {
      ApplyChange(pair);
    }
  });
  if (bulk && bulk->Finish() == 2) TreeFailed(kIndexChangeError);
  // Raised so that FlushKeywords does not go on to clear runs that were not fully merged.
  if (!complete) VlnRaiseEngineError(kIndexReadError, fileName_);
}

void TVlnFulltextIndexFile::ApplyChange(const TKeywordPair& pair) {
  uint8_t key[kFulltextKeyLength];
  SetPair(key, pair.record, pair.keyword, 0);
  int32_t old = 0;
  const int r = tree_->FindKey(key);
  if (r == 2) TreeFailed(kIndexReadError);
  // FindKey overwrites the key with the one it lands on, which can be the next greater pair. Only
  // an exact match supplies the old count.
  if (r == 0 && PairRecord(key) == pair.record && PairKeyword(key) == pair.keyword) {
    old = PairCount(key);
    if (tree_->Delete(key) == 2) TreeFailed(kIndexChangeError);
  }
  // Added as 32-bit values, so it cannot overflow. A stored 3 with +2 is inserted again as 5; with
  // -3 the pair stays deleted; a removal that finds no pair changes nothing.
  const int32_t sum = old + pair.change;
  if (sum <= 0) return;
  // Rebuilt in full, since the search may have left another pair in the key.
  SetPair(key, pair.record, pair.keyword, static_cast<int16_t>(std::min<int32_t>(sum, 32767)));
  if (tree_->Insert(key) == 2) TreeFailed(kIndexChangeError);
}

// --- searching -----------------------------------------------------------------------------

std::vector<int32_t> TVlnFulltextIndexFile::MatchingKeywords(const std::u16string& word) {
  std::vector<int32_t> ids;
  TVlnRelation& relation = Dictionary();
  TVlnIndexFile& index = KeywordIndex();
  // Without a wildcard the prefix is the whole word. The range then still takes in longer
  // keywords, which the pattern match below rejects.
  const size_t wildcard = word.find_first_of(u"*?");
  const std::u16string prefix = word.substr(0, wildcard);
  std::vector<uint8_t> record, low, high;
  KeywordKey(prefix + std::u16string(kRangePadding, kHighestChar), record, high);
  // The highest record number puts the upper bound behind the entries that have the same keyword.
  ThvMemory::WriteInteger(high.data(), 0, INT32_MAX);
  // Only the record is wanted here: it gives the pattern as column 1 would hold it. It must be
  // read before the next call, which reuses both buffers for the real lower bound.
  KeywordKey(word, record, low);
  const std::u16string pattern = KeywordOf(record.data());
  KeywordKey(prefix, record, low);
  std::vector<uint8_t> key = low;
  int r = VlnIndexSeekFirst(index, key.data());
  for (; r == 0; r = VlnIndexSeekNext(index, key.data())) {
    bool equal = false;
    // True once the upper bound sorts before the current key, which ends the range.
    if (relation.CompareKeys(high.data(), key.data(), index.Descriptor(), equal)) break;
    const int32_t recordNo = ThvMemory::ReadInteger(key.data(), 0);
    if (relation.ReadRecord(recordNo, record.data()) < 0) VlnRaiseEngineError(kVlnKeepError);
    // The range only narrows the candidates. For "ab*c" it starts at "ab", where "abxc" matches
    // and "abd" is passed over.
    if (!VlnLikeMatchW(KeywordOf(record.data()), pattern, false, u'?', u'*', 0)) continue;
    int32_t id = 0;
    relation.GetIdValue(record.data(), id);
    ids.push_back(id);
  }
  if (r < 0) VlnRaiseEngineError(kIndexReadError, dictionaryName_);
  return ids;
}

void TVlnFulltextIndexFile::ForEachRecord(int32_t keywordId, const std::function<void(int32_t)>& visit) {
  uint8_t key[kFulltextKeyLength];
  // Record 0 and count 0 place the search at the start of the keyword's pairs, which then follow
  // in ascending record order until the keyword id changes.
  SetPair(key, 0, keywordId, 0);
  int r = tree_->FindKey(key);
  for (; r == 0 && PairKeyword(key) == keywordId; r = tree_->NextKey(key)) visit(PairRecord(key));
  // Checked after the loop, so records before a read error have already been visited when it is
  // raised.
  if (r == 2) TreeFailed(kIndexReadError);
}

bool TVlnFulltextIndexFile::ForEachRecordWhile(int32_t keywordId, const std::function<bool(int32_t)>& visit) {
  return ForEachRecordFrom(keywordId, 0, visit);
}

bool TVlnFulltextIndexFile::ForEachRecordFrom(int32_t keywordId, int32_t first,
                                              const std::function<bool(int32_t)>& visit) {
  uint8_t key[kFulltextKeyLength];
  SetPair(key, first, keywordId, 0);
  int r = tree_->FindKey(key);
  for (; r == 0 && PairKeyword(key) == keywordId; r = tree_->NextKey(key)) {
    // False means that the visitor stopped the walk; true means that the keyword's records ran
    // out. The start record itself is included.
    if (!visit(PairRecord(key))) return false;
  }
  if (r == 2) TreeFailed(kIndexReadError);
  return true;
}

bool TVlnFulltextIndexFile::HasRecord(int32_t keywordId, int32_t record) {
  uint8_t key[kFulltextKeyLength];
  SetPair(key, record, keywordId, 0);
  const int r = tree_->FindKey(key);
  if (r == 2) TreeFailed(kIndexReadError);
  // The search may land on a later pair, so a result of 0 alone does not prove that this one
  // exists.
  return r == 0 && PairKeyword(key) == keywordId && PairRecord(key) == record;
}

void TVlnFulltextIndexFile::Search(const std::u16string& text, TVlnFulltextResult& result) {
  std::unique_ptr<TVlnFullTextSearchCondition> condition = TVlnFullTextSearchConditionParser::Parse(text);
  // Must precede Evaluate, which gets its keywords and records from this index. Those lookups read
  // the dictionary and the tree, not the buffer, so words not yet flushed are not found.
  condition->SetIndex(this);
  condition->Evaluate(result);
}

// --- registration --------------------------------------------------------------------------

void VlnRegisterFulltextIndexes() {
  VlnRegisterFulltextIndexFactory([](const std::string& name, std::unique_ptr<TVlnClientStorage> storage) {
    // Converted to the base pointer explicitly, so that the lambda's return type is the interface
    // and not this class.
    return std::unique_ptr<TVlnFulltextIndex>(std::make_unique<TVlnFulltextIndexFile>(name, std::move(storage)));
  });
}
