// The full-text scanner (see VlnFulltextScanner.h).
#include "engine/relations/fulltext/VlnFulltextScanner.h"

#include <algorithm>
#include <filesystem>

#include "engine/relations/fulltext/VlnHtmlText.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnTextLines.h"
#include "foundation/hvCodePage.h"

namespace {

// Cuts column texts into words with a small state machine and either files them in a balanced tree
// or hands them to a sink. ScanRecord walks the field list and sends each column through
// ScanColumn and ScanText to Step, whose finished words go by way of EmitWide into the tree. The
// 8-bit path runs from ScanColumn8 through ScanText8 to Emit8 and the sink. The state, the current
// word and the current entity live in the scanner between calls, so a text can be fed in pieces,
// but two texts must not be interleaved.
constexpr size_t kMaxWord = 255;
// Longer lines of a referenced file arrive in several pieces, which the callers join again through
// endsWord.
constexpr int kFileLineWidth = 128;
// A fixed charge per record entry for the running total in memory_; additions and removals must
// use the same figure.
constexpr int64_t kRecordEntryBytes = 16;

enum : uint8_t { kInWord = 0, kBetween = 1, kInTag = 2, kInEntity = 3 };

}  // namespace

// --- the word tree -----------------------------------------------------------------------

TWordEntry* TWordTree::Find(std::string_view ansi) const {
  // Uses the same comparison as Insert; with another one the search would turn into the wrong
  // subtree.
  TWordEntry* node = root_.get();
  while (node) {
    const int c = VlnCompareShortStr(ansi, node->ansi);
    if (c == 0) return node;
    node = c < 0 ? node->left.get() : node->right.get();
  }
  return nullptr;
}

// Visits the words in ascending order with an explicit stack instead of recursion. The right child
// is read after the visit, so the visitor may change an entry's data but not its place in the
// tree.
void TWordTree::ForEach(const std::function<void(TWordEntry&)>& visit) const {
  std::vector<TWordEntry*> stack;
  TWordEntry* node = root_.get();
  while (node || !stack.empty()) {
    while (node) {
      stack.push_back(node);
      node = node->left.get();
    }
    node = stack.back();
    stack.pop_back();
    visit(*node);
    node = node->right.get();
  }
}

namespace {

// The link must have a right child. Each subtree is moved out before its owner is overwritten, so
// nothing is freed on the way; the balances are left to Rebalance.
void RotateLeft(std::unique_ptr<TWordEntry>& link) {
  std::unique_ptr<TWordEntry> right = std::move(link->right);
  link->right = std::move(right->left);
  right->left = std::move(link);
  link = std::move(right);
}

void RotateRight(std::unique_ptr<TWordEntry>& link) {
  std::unique_ptr<TWordEntry> left = std::move(link->left);
  link->left = std::move(left->right);
  left->right = std::move(link);
  link = std::move(left);
}

// Brings a node at balance +2 or -2 back; the rotated nodes end at 0.
void Rebalance(std::unique_ptr<TWordEntry>& link) {
  // A balance is the height of the right subtree less that of the left. Only insertion leads here,
  // so the higher child is never at 0.
  if (link->balance > 1) {
    if (link->right->balance < 0) {
      // Read before the rotations move the node. Adding A, C, B leaves A at +2 and C at -1; B
      // becomes the top with A on its left and C on its right, all at 0.
      const int8_t b = link->right->left->balance;
      RotateRight(link->right);
      RotateLeft(link);
      // The inner node's subtrees are shared out between the two sides. If its right one was
      // higher, the left side gets the shorter one and ends at -1.
      link->left->balance = b > 0 ? -1 : 0;
      link->right->balance = b < 0 ? 1 : 0;
    } else {
      RotateLeft(link);
      link->left->balance = 0;
    }
  } else {
    if (link->left->balance > 0) {
      const int8_t b = link->left->right->balance;
      RotateLeft(link->left);
      RotateRight(link);
      link->left->balance = b > 0 ? -1 : 0;
      link->right->balance = b < 0 ? 1 : 0;
    } else {
      RotateRight(link);
      link->right->balance = 0;
    }
  }
  link->balance = 0;
}

}  // namespace

// Serves two sources: words found in a text, which get a new id and a record entry, and stored
// words being loaded, which bring their id and count. The 8-bit form is the sort key, so words
// with equal 8-bit forms share one entry under the first spelling.
void TFullTextScanner::AddWord(TWordTree& tree, const std::u16string& word, bool fromText, int32_t recordId,
                               int32_t recordNo, int32_t loadedId, int32_t loadedCount) {
  Insert(tree.RootLink(), tree, word, hvWideToAnsi(word), fromText, recordId, recordNo, loadedId, loadedCount);
}

// True when the subtree grew higher.
bool TFullTextScanner::Insert(std::unique_ptr<TWordEntry>& link, TWordTree& tree, const std::u16string& word,
                              const std::string& ansi, bool fromText, int32_t recordId, int32_t recordNo,
                              int32_t loadedId, int32_t loadedCount) {
  if (!link) {
    // Decided before anything is allocated, so an unknown word leaves tree, ids and changed_
    // untouched.
    if (fromText && (flags_ & kScanNoNewWords) != 0) return false;
    link = std::make_unique<TWordEntry>();
    link->word = word;
    link->ansi = ansi;
    if (fromText) {
      AddRecord(*link, recordId, recordNo);
      link->wordId = nextWordId_++;
      changed_ = true;
    } else {
      link->wordId = loadedId;
      // A loaded word has a count but no record list; the list holds only what is scanned from now
      // on.
      link->recordCount = loadedCount;
    }
    tree.NoteAdded();
    return true;
  }
  const int c = VlnCompareShortStr(ansi, link->ansi);
  if (c == 0) {
    if (fromText) AddRecord(*link, recordId, recordNo);
    return false;
  }
  const bool right = c > 0;
  if (!Insert(right ? link->right : link->left, tree, word, ansi, fromText, recordId, recordNo, loadedId,
              loadedCount))
    return false;
  link->balance = static_cast<int8_t>(link->balance + (right ? 1 : -1));
  // The lower side has caught up, so the height is as before and the nodes above need no
  // adjustment.
  if (link->balance == 0) return false;
  if (link->balance == 1 || link->balance == -1) return true;
  // After the rotation the subtree is as high as before the insertion, hence false: one
  // rebalancing per insertion is enough.
  Rebalance(link);
  return false;
}

void TFullTextScanner::AddRecord(TWordEntry& entry, int32_t recordId, int32_t recordNo) {
  // A word found in the maximum number of records takes no more: its list
  // is dropped for good.
  if (maxRecords_ > 0 && entry.recordCount >= maxRecords_) {
    memory_ -= kRecordEntryBytes * static_cast<int64_t>(entry.records.size());
    entry.records.clear();
    entry.records.shrink_to_fit();
    // One above the limit marks the word as overflowed and keeps the test above true for good.
    // With a limit of 3, the count goes 1, 2, 3 and then stays at 4.
    entry.recordCount = maxRecords_ + 1;
    return;
  }
  // Only the last entry is compared, so a record must be scanned completely before the next one
  // begins. The weight of its first occurrence is the one kept.
  if (!entry.records.empty() && entry.records.back().recordNo == recordNo) return;
  entry.records.push_back({recordNo, recordId, weight_});
  ++entry.recordCount;
  memory_ += kRecordEntryBytes;
  if (hasCountColumn_) changed_ = true;
}

// Words and their counts stay; only the lists go. Call it between records: with an empty list
// AddRecord cannot tell that the current record was already counted.
void TFullTextScanner::FreeRecordLists(TWordTree& tree) {
  tree.ForEach([](TWordEntry& entry) {
    entry.records.clear();
    entry.records.shrink_to_fit();
  });
  memory_ = 0;
}

// --- the word state machine ----------------------------------------------------------------

bool TFullTextScanner::IsExtra(char16_t c) const {
  // The range is tested before the cast, which would otherwise cut U+0141 down to 0x41 and take it
  // for the letter A.
  return c < 256 && c != 0 && extraChars_.find(static_cast<char>(c)) != std::string::npos;
}

// Advances the scanner by one character. The builtIn test is what differs between wide and 8-bit
// text; emit is called while word_ still holds the finished word, which is cleared only
// afterwards.
template <typename Char, typename IsBuiltIn>
void TFullTextScanner::Step(Char c, IsBuiltIn builtIn, const std::function<void()>& emit) {
  const char16_t u = static_cast<char16_t>(c);
  const bool html = (flags_ & kScanHtml) != 0;
  const bool wordChar = builtIn(u) || IsExtra(u);
  switch (state_) {
    case kInWord:
      if (wordChar) {
        // A word is cut at 255 characters, but the surplus is still consumed, so it does not turn
        // up as a second word.
        if (word_.size() < kMaxWord) word_ += static_cast<char>(hvWideCharToAnsi(u));
      } else if (html && u == '&') {
        // The word so far is kept, because an entity may stand for a letter in the middle of it.
        entity_.clear();
        state_ = kInEntity;
      } else {
        emit();
        word_.clear();
        state_ = html && u == '<' ? kInTag : kBetween;
      }
      break;
    case kBetween:
      if (html && u == '<') {
        state_ = kInTag;
      } else if (wordChar) {
        // Replaces the content instead of appending, since the end of a text leaves its last word
        // in word_.
        word_.assign(1, static_cast<char>(hvWideCharToAnsi(u)));
        state_ = kInWord;
      } else if (html && u == '&') {
        entity_.clear();
        state_ = kInEntity;
      }
      break;
    case kInTag:
      if (u == '>') state_ = kBetween;
      break;
    default:  // inside an entity
      if (builtIn(u)) {
        if (entity_.size() < kMaxWord) entity_ += static_cast<char>(hvWideCharToAnsi(u));
      } else if (u == ';') {
        const unsigned char decoded = VlnHtmlEntityChar(entity_);
        // A decoded letter continues the word, so Gr&uuml;n comes out as one word when uuml
        // decodes to ü; anything else ends it.
        if (VlnIsFtLetter(decoded)) {
          if (word_.size() < kMaxWord) word_ += static_cast<char>(decoded);
          state_ = kInWord;
        } else {
          if (!word_.empty()) emit();
          word_.clear();
          state_ = kBetween;
        }
      }
      break;
  }
}

void TFullTextScanner::EmitWide(TWordTree& tree, int32_t recordId, int32_t recordNo) {
  if (word_.empty() || (stopWords_ && stopWords_->Contains(word_))) return;
  // The check is skipped while the exclusion tree itself is being filled.
  if (&tree != &exclusions_ && exclusions_.Find(word_)) return;
  AddWord(tree, hvAnsiToWide(word_), true, recordId, recordNo);
}

void TFullTextScanner::Emit8() {
  if (word_.empty() || (stopWords_ && stopWords_->Contains(word_))) return;
  if (sink_) sink_(word_);
}

void TFullTextScanner::ScanText(TWordTree& tree, std::u16string_view text, int32_t recordId, int32_t recordNo,
                                bool endsWord) {
  const std::function<void()> emit = [&] { EmitWide(tree, recordId, recordNo); };
  for (char16_t c : text) Step(c, VlnIsNameCharW, emit);
  if (!endsWord) return;
  if (state_ == kInWord) emit();
  // An open tag stays open into the next text; all other states end here, so words do not run from
  // one column into the next.
  if (state_ != kInTag) state_ = kBetween;
}

void TFullTextScanner::ScanText8(std::string_view text, bool endsWord) {
  const std::function<void()> emit = [&] { Emit8(); };
  // Without the cast, a signed char such as 0xE4 would become 0xFFE4 in Step and fail the letter
  // test.
  for (char c : text) Step(static_cast<unsigned char>(c), VlnIsFtLetter, emit);
  if (!endsWord) return;
  if (state_ == kInWord) emit();
  if (state_ != kInTag) state_ = kBetween;
}

// --- columns -----------------------------------------------------------------------------

std::string TFullTextScanner::ReferencedFile(const std::string& name) const {
  namespace fs = std::filesystem;
  // Only names relative to the folder are accepted, and without a folder there are no references;
  // an empty result means the name is refused.
  if (folder_.empty() || name.empty() || name[0] == '/' || name[0] == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  for (const fs::path& part : fs::path(relative)) {
    // Compares whole path parts, so a name like a..b is still allowed.
    if (part == "..") return {};
  }
  std::error_code error;
  const fs::path root = fs::canonical(fs::path(folder_), error);
  if (error) return {};
  const fs::path target = fs::weakly_canonical(root / relative, error);
  if (error) return {};
  // Links are resolved: the file itself must lie inside the folder.
  const std::string rootText = root.string() + "/";
  if (target.string().compare(0, rootText.size(), rootText) != 0) return {};
  return target.string();
}

// True means the field was a reference such as #brief.txt and is dealt with, even if the file gave
// no lines. False tells the caller to scan the field's own text, including one whose name was
// refused.
bool TFullTextScanner::ScanReferencedFile(const std::string& text,
                                          const std::function<void(const std::string&, bool)>& scanLine) {
  if (text.empty() || text[0] != '#') return false;
  const std::string path = ReferencedFile(text.substr(1));
  if (path.empty()) return false;
  PTextLine lines = nullptr;
  // A file that cannot be read gives no words.
  if (VlnReadTextFileLines(path, lines, 0, kFileLineWidth) == 0) {
    for (PTextLine line = lines; line; line = line->next) {
      // A piece without a line end that has a successor was cut at the line width, so its last
      // word goes on in the next piece. The last line always ends its word.
      scanLine(line->text, !(line->lineEnd == kLineEndNone && line->next));
    }
  }
  VlnFreeLineList(lines);
  return true;
}

int16_t TFullTextScanner::ScanColumn(TVlnRelation& relation, const uint8_t* record, int column, TWordTree& tree,
                                     int32_t recordId, int32_t recordNo) {
  const int type = relation.ColumnType(column);
  std::u16string text;
  if (type == kTypeString || type == kTypeWideString) {
    relation.GetFieldAsWideString(record, column, text);
    const bool followed = ScanReferencedFile(hvWideToAnsi(text), [&](const std::string& line, bool endsWord) {
      ScanText(tree, hvAnsiToWide(line), recordId, recordNo, endsWord);
    });
    if (followed) return 0;
  } else if (type == kTypeMemo) {
    std::string memo;
    if (const int16_t read = relation.ReadMemo(record, column, memo, -1, false); read < 0) return read;
    text = hvAnsiToWide(memo);
  } else if (type == kTypeWideMemo) {
    if (const int16_t read = relation.ReadWideMemo(record, column, text); read < 0) return read;
  } else {
    // Other column types are scanned in their text form.
    relation.GetFieldAsWideString(record, column, text);
  }
  ScanText(tree, text, recordId, recordNo);
  return 0;
}

int16_t TFullTextScanner::ScanColumn8(TVlnRelation& relation, const uint8_t* record, int column) {
  const int type = relation.ColumnType(column);
  std::string text;
  if (type == kTypeMemo) {
    if (const int16_t read = relation.ReadMemo(record, column, text, -1, false); read < 0) return read;
    PTextLine lines = VlnTextToLineList(text);
    for (PTextLine line = lines; line; line = line->next) {
      // As with referenced files, a line that was merely split must not end the word at its edge.
      ScanText8(line->text, !(line->lineEnd == kLineEndNone && line->next));
    }
    VlnFreeLineList(lines);
    return 0;
  }
  relation.GetFieldAsString(record, column, text);
  if (type == kTypeString &&
      ScanReferencedFile(text, [&](const std::string& line, bool endsWord) { ScanText8(line, endsWord); }))
    return 0;
  ScanText8(text);
  return 0;
}

int16_t TFullTextScanner::ScanRecord(TVlnRelation& textTable, int textSlot, int32_t recordNo, const uint8_t* record,
                                     TWordTree& tree, const std::string& fieldList,
                                     const TScanTableLookup& tableOfSlot) {
  // The result is only 0 or -1; the code of a failed column scan is kept here. It stays 0 when the
  // field list is malformed or a table is not available.
  scanFailure_ = 0;
  int32_t recordId = 0;
  if (textTable.HasIdColumn()) textTable.GetIdValue(record, recordId);
  const TScanColumnAt scan = [&](TVlnRelation& relation, const uint8_t* at, int column) {
    return ScanColumn(relation, at, column, tree, recordId, recordNo);
  };
  size_t pos = 1;
  TFieldListEntry entry;
  for (int read; (read = VlnReadFieldListEntry(fieldList, pos, entry)) != 0;) {
    if (read < 0) return -1;
    int32_t status = 0;
    if (entry.kind == kFieldEntryMemberPath) {
      if (!memberPaths_) return -1;
      status = memberPaths_(entry, record, scan);
    } else if (entry.Slot() == textSlot || !tableOfSlot) {
      // Without a lookup, entries naming another table are also read from the given record of the
      // text table.
      status = scan(textTable, record, entry.Column());
    } else {
      TVlnRelation* other = nullptr;
      // Another table contributes its current record, so its words are filed under the text
      // record's id and number.
      const uint8_t* current = tableOfSlot(entry.Slot(), other);
      if (!other || !current) return -1;
      status = scan(*other, current, entry.Column());
    }
    // The scan stops at the first failing column; words of the columns before it are already in
    // the tree and stay there.
    if (status < 0) {
      scanFailure_ = status;
      return -1;
    }
  }
  return 0;
}
