// The index file and the key descriptor routines; see VlnIndexFile.h.
#include "engine/relations/relation/VlnIndexFile.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnPageMan.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvMergeSort.h"

namespace {

// Below level 4 the header holds the 50 descriptor bytes, the status byte at 50, the entry count
// at 51 to 54 and the key length at 55 and 56, which makes 57.
constexpr int kShortHeaderSize = 57;
constexpr int kShortStatusOffset = 50;
constexpr int kShortCountOffset = 51;
constexpr int kShortKeyLengthOffset = 55;
// From level 4 on the entry count comes first, in bytes 0 to 3, and the status byte follows at 4.
constexpr int kWideStatusOffset = 4;
constexpr int kWideCountOffset = 0;
constexpr int kExpressionTextOffset = 10;  // in a descriptor
constexpr int kMaxExpressionText = 255;
// A short descriptor's expression text ends within its 50 bytes, and before
// the unique marker (entry 10, bytes 45 to 49) when there is one.
constexpr int kShortExpressionText = kVlnShortKeyDescriptorEntries * kVlnKeyEntrySize - kExpressionTextOffset - 1;
constexpr int kShortUniqueExpressionText = kShortExpressionText - kVlnKeyEntrySize;
// Used as an entry index and also as the part limit of a unique short key: nine parts fill entries
// 0 to 8 and leave this one for the marker.
constexpr int kUniqueMarkerEntry = 9;  // 0-based
constexpr uint8_t kUniqueMarkerType = 255;
constexpr int kExpressionDataLength = 256;
constexpr int kNoPartType = 157;
// Where the tree's user area starts in its header page, and what the tree
// keeps at the page's end (levels 1 to 3: the free-list head); see VlnBTree.h.
constexpr int kWideUserArea = 30;
constexpr int kShortUserArea = 14;
constexpr int kShortPageTail = 2;

template <int N>
bool IsExpressionKey(const TVlnKeyDescriptorBytes<N>& d) {
  return d.Column(0) == kVlnKeyExpressionColumn;
}

template <int N>
int LastEntry(int last) {
  return std::clamp(last, -1, N - 1);
}

template <int N>
int32_t DataLength(const TVlnKeyDescriptorBytes<N>& d, int last) {
  // The length of an expression key is fixed and does not depend on last; the bytes from offset 10
  // on hold its text and must not be summed as entries.
  if (IsExpressionKey(d)) return kExpressionDataLength;
  int32_t sum = 0;
  for (int i = 0; i <= LastEntry<N>(last) && d.Column(i) != 0; ++i) sum += d.Length(i);
  return sum;
}

template <int N>
int32_t PartCount(const TVlnKeyDescriptorBytes<N>& d, int last) {
  if (IsExpressionKey(d)) return 1;
  int32_t n = 0;
  for (int i = 0; i <= LastEntry<N>(last) && d.Column(i) != 0; ++i) ++n;
  return n;
}

// Column 0 ends the part list, so the marker is never counted as a part; the type 255 tells it
// from an empty entry.
bool HasUniqueMarker(const TVlnKeyDescriptor& d) {
  return d.Column(kUniqueMarkerEntry) == 0 && d.Length(kUniqueMarkerEntry) == 0 &&
         d.Type(kUniqueMarkerEntry) == kUniqueMarkerType;
}

void SetExpressionText(TVlnKeyDescriptor& d, const std::string& text) {
  ThvMemory::WriteShortStr(d.Data(), kExpressionTextOffset, text, kMaxExpressionText);
}

// Every stored key begins with the record number it stands for, and records
// are numbered from 1: a key with number 0 is zeros the tree cannot hold.
bool StoredKey(const uint8_t* key) { return ThvMemory::ReadInteger(key, 0) > 0; }

}  // namespace

// --- key descriptor routines -----------------------------------------------------------

bool VlnKeyIsExpression(const TVlnKeyDescriptor& d) { return IsExpressionKey(d); }

// The direction bit is masked out, so a column is found whether its part is ascending or
// descending.
bool VlnKeyHasColumn(const TVlnKeyDescriptor& d, int column) {
  for (int i = 0; i < kVlnKeyDescriptorEntries && d.Column(i) != 0; ++i) {
    if ((d.Column(i) & ~kVlnKeyDescending) == column) return true;
  }
  return false;
}

// Here n counts from 1, and a number outside the descriptor gives 0, the same answer as an unused
// entry.
uint16_t VlnDescriptorColumn(const TVlnKeyDescriptor& d, int n) {
  if (n < 1 || n > kVlnKeyDescriptorEntries) return 0;
  return d.Column(n - 1) & ~kVlnKeyDescending;
}

// The same lookup with n counted from 0, so 0 is the first part.
uint16_t VlnKeyFieldColumn(const TVlnKeyDescriptor& d, int n) { return VlnDescriptorColumn(d, n + 1); }

// Only the top bit of the column word changes, as from 2 to 0x8002 and back; length and type are
// written again as they were.
void VlnKeyEntrySetDescending(TVlnKeyDescriptor& d, int n, bool descending) {
  if (n < 1 || n > kVlnKeyDescriptorEntries) return;
  uint16_t column = d.Column(n - 1);
  column = descending ? (column | kVlnKeyDescending) : (column & ~kVlnKeyDescending);
  d.SetEntry(n - 1, column, d.Length(n - 1), d.Type(n - 1));
}

int32_t VlnKeyDataLength(const TVlnKeyDescriptor& d, int last) { return DataLength(d, last); }
int32_t VlnKeyDataLength(const TVlnShortKeyDescriptor& d, int last) { return DataLength(d, last); }
int32_t VlnKeyPartCount(const TVlnKeyDescriptor& d, int last) { return PartCount(d, last); }
int32_t VlnKeyPartCount(const TVlnShortKeyDescriptor& d, int last) { return PartCount(d, last); }
// The 4 bytes added are the record number in front of each key: parts of 20 and 4 bytes give 24
// bytes of data and a key of 28.
int32_t VlnKeyLength(const TVlnKeyDescriptor& d, int last) { return DataLength(d, last) + 4; }
int32_t VlnKeyLength(const TVlnShortKeyDescriptor& d, int last) { return DataLength(d, last) + 4; }

// Clears the data and leaves the record number in the first 4 bytes alone; a length of 4 or less
// has no data to clear.
void VlnClearKey(uint8_t* key, int32_t keyLength) {
  if (keyLength > 4) std::memset(key + 4, 0, static_cast<size_t>(keyLength - 4));
}

// A memmove, so source and destination may overlap.
void VlnCopyKey(uint8_t* destination, const uint8_t* source, int32_t count) {
  if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
}

std::string VlnKeyExpressionText(const TVlnKeyDescriptor& d) {
  return ThvMemory::ReadShortStr(d.Data(), kExpressionTextOffset);
}

// --- set-up ----------------------------------------------------------------------

TVlnIndexFile::TVlnIndexFile(std::unique_ptr<TVlnClientStorage> storage)
    : tree_(std::make_unique<TVlnBTree>(std::move(storage))) {
  // The header offsets depend on the level, so they are set from the level the tree starts with
  // before any header access.
  VlnIndexSetLevel(*this, tree_->Level());
}

TVlnIndexFile::~TVlnIndexFile() = default;

// Must follow every replacement of descriptor_: part count, key length and expression text are
// copies of what it says, and the compare plan and the stamped column data were made for the
// columns before. Keeping any of them would order or measure keys by the old definition.
void TVlnIndexFile::DeriveFromDescriptor() {
  comparePlan_.Forget();
  PlainColumnBytes.ColumnsStamp = 0;
  KeyCopy.ColumnsStamp = 0;
  expression_ = IsExpressionKey(descriptor_) ? 1 : 0;
  partCount_ = static_cast<uint16_t>(VlnKeyPartCount(descriptor_));
  keyLength_ = VlnKeyLength(descriptor_);
  expressionText_ = expression_ ? hvAnsiToWide(VlnKeyExpressionText(descriptor_)) : std::u16string();
}

// Tree, compare plan and header offsets have to change together; with offsets of the other form,
// status and count would be read from and written over descriptor bytes.
void VlnIndexSetLevel(TVlnIndexFile& index, int16_t level) {
  index.tree_->SetLevel(level);
  index.comparePlan_.Follow(&index.descriptor_, level);
  bool wide = level >= 4;
  index.statusOffset_ = wide ? kWideStatusOffset : kShortStatusOffset;
  index.countOffset_ = wide ? kWideCountOffset : kShortCountOffset;
}

void VlnIndexSetKind(TVlnIndexFile& index, uint8_t kind) { index.kind_ = kind; }

int16_t VlnIndexSetDescriptor(TVlnIndexFile& index, const TVlnKeyDescriptor& descriptor) {
  // Entry 10, counted from 0, is the eleventh part, which the short form cannot store. The test
  // goes by the level in force now, so the level should be set before the descriptor. Expression
  // keys are left out because their text may reach into those bytes.
  if (!index.IsWide() && !IsExpressionKey(descriptor) && descriptor.Column(kVlnShortKeyDescriptorEntries) != 0) {
    return -61;
  }
  index.descriptor_ = descriptor;
  index.DeriveFromDescriptor();
  return 0;
}

// Widens the descriptor and takes the common way, so that the derived fields are set in one place.
int16_t VlnIndexSetShortDescriptor(TVlnIndexFile& index, const TVlnShortKeyDescriptor& descriptor) {
  TVlnKeyDescriptor d;
  VlnCopyShortKeyDescriptor(d, descriptor);
  return VlnIndexSetDescriptor(index, d);
}

void VlnIndexMarkUnique(TVlnIndexFile& index) { index.unique_ = 1; }

// A primary index is also unique, and the header stores only the unique mark.
void VlnIndexMarkPrimary(TVlnIndexFile& index) {
  index.primary_ = 1;
  index.unique_ = 1;
}

// --- queries ---------------------------------------------------------------------

int16_t VlnIndexLevel(const TVlnIndexFile& index) { return index.tree_->Level(); }
bool VlnIndexIsSystem(const TVlnIndexFile& index) { return index.kind_ == 3 || index.kind_ == 4; }

uint8_t VlnIndexStatusByte(TVlnIndexFile& index) {
  // Inserting the waiting keys can change the compare flag, which is stored in this byte, so they
  // go in before it is read.
  index.DrainPending();
  uint8_t b = 0;
  if (!index.open_ || index.tree_->ReadHeaderBytes(index.statusOffset_, &b, 1) != 0) return 0;
  return b;
}

// Waiting keys are counted only once they are in the tree, hence the drain first. A closed index
// or a failed read gives 0.
int32_t VlnIndexEntryCount(TVlnIndexFile& index) {
  index.DrainPending();
  return index.ReadEntryCount();
}

// Counts the whole user header, including the 5 bytes of entry count and status from level 4 on.
// Two parts take 11 + 10 = 21 bytes: 5, then 2 flags, a 2-byte part count, two entries and the
// 2-byte key length.
int32_t VlnIndexHeaderSize(const TVlnIndexFile& index) {
  if (!index.IsWide()) return kShortHeaderSize;
  if (index.expression_) return 16 + 2 * static_cast<int32_t>(index.expressionText_.size());
  return 11 + 5 * index.partCount_;
}

// False also stands for a closed index and a part number out of range, so false alone does not
// prove a descending part.
bool VlnIndexPartAscending(const TVlnIndexFile& index, int n) {
  if (!index.open_ || n < 1 || n > kVlnKeyDescriptorEntries) return false;
  return (index.descriptor_.Column(n - 1) & kVlnKeyDescending) == 0;
}

int32_t VlnIndexPartLength(const TVlnIndexFile& index, int n) {
  if (!index.open_ || n < 1 || n > kVlnKeyDescriptorEntries) return -1;
  return index.descriptor_.Length(n - 1);
}

int32_t VlnIndexPartType(const TVlnIndexFile& index, int n) {
  if (!index.open_ || n < 1 || n > kVlnKeyDescriptorEntries) return kNoPartType;
  return index.descriptor_.Type(n - 1);
}

bool VlnIndexHasExpressionKey(const TVlnIndexFile& index) { return index.open_ && index.expression_ != 0; }

// --- header ------------------------------------------------------------------------

int16_t TVlnIndexFile::CheckShortForm() const {
  // The unique marker shares the 50 bytes with the key definition, so a unique index has less
  // room: 34 instead of 39 characters of text, or nine parts instead of ten.
  bool unique = IsShortUnique();
  if (expression_) {
    size_t limit = unique ? kShortUniqueExpressionText : kShortExpressionText;
    return VlnKeyExpressionText(descriptor_).size() > limit ? -60 : 0;
  }
  int limit = unique ? kUniqueMarkerEntry : kVlnShortKeyDescriptorEntries;
  return partCount_ > limit ? -61 : 0;
}

int16_t TVlnIndexFile::WriteStatusByte(uint8_t value) {
  return tree_->WriteHeaderBytes(statusOffset_, &value, 1) == 0 ? 0 : -3;
}

// Does not drain the waiting keys itself, because it also serves the count updates made under the
// lock while keys are being inserted.
int32_t TVlnIndexFile::ReadEntryCount() {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!open_ || tree_->ReadHeaderBytes(countOffset_, b, 4) != 0) return 0;
  return ThvMemory::ReadInteger(b, 0);
}

int16_t TVlnIndexFile::WriteEntryCount(int32_t value) {
  uint8_t b[4];
  ThvMemory::WriteInteger(b, 0, value);
  return tree_->WriteHeaderBytes(countOffset_, b, 4) == 0 ? 0 : -3;
}

int16_t VlnIndexWriteHeader(TVlnIndexFile& index) {
  // Asks whether the tree is open, not open_, because VlnIndexCreateStorage writes the header
  // before it marks the index open.
  if (!index.tree_->IsOpen()) return -1;
  std::vector<uint8_t> h;
  if (!index.IsWide()) {
    if (int16_t st = index.CheckShortForm()) return st;
    if (index.IsShortUnique()) {
      // The short header has no byte for uniqueness, so the mark goes into the descriptor. That
      // changes descriptor bytes, and what was prepared from them is dropped as in
      // DeriveFromDescriptor.
      index.descriptor_.SetEntry(kUniqueMarkerEntry, 0, 0, kUniqueMarkerType);
      index.comparePlan_.Forget();
      index.PlainColumnBytes.ColumnsStamp = 0;
      index.KeyCopy.ColumnsStamp = 0;
    }
    // Descriptor and key length are written separately, so that the status byte and entry count
    // between them, bytes 50 to 54, stay as they are.
    int st =
        index.tree_->WriteHeaderBytes(0, index.descriptor_.Data(), kVlnShortKeyDescriptorEntries * kVlnKeyEntrySize);
    uint8_t k[2];
    ThvMemory::WriteWord(k, 0, static_cast<uint16_t>(index.keyLength_));
    if (st == 0) st = index.tree_->WriteHeaderBytes(kShortKeyLengthOffset, k, 2);
    return st == 0 ? 0 : -3;
  }
  if (index.expression_) {
    size_t n = index.expressionText_.size();
    // The buffer starts at header byte 5, so it is 5 shorter than VlnIndexHeaderSize says, and
    // h[i] lands in byte i + 5: the text at h[9] begins at byte 14, where VlnIndexReadHeader looks
    // for it.
    h.resize(16 + 2 * n - 5);
    h[0] = 1;
    h[1] = index.unique_;
    ThvMemory::WriteWord(h.data(), 2, 1);
    h[4] = index.descriptor_.Type(0);
    ThvMemory::WriteWord(h.data(), 5, index.descriptor_.Length(0));
    ThvMemory::WriteWord(h.data(), 7, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(h.data(), 9 + 2 * i, index.expressionText_[i]);
    ThvMemory::WriteWord(h.data(), 9 + 2 * n, static_cast<uint16_t>(index.keyLength_));
  } else {
    size_t p = index.partCount_;
    h.resize(11 + 5 * p - 5);
    h[0] = 0;
    h[1] = index.unique_;
    ThvMemory::WriteWord(h.data(), 2, static_cast<uint16_t>(p));
    // The entries are stored just as they lie in the descriptor, 5 bytes each, from header byte 9
    // on.
    std::memcpy(h.data() + 4, index.descriptor_.Data(), 5 * p);
    ThvMemory::WriteWord(h.data(), 4 + 5 * p, static_cast<uint16_t>(index.keyLength_));
  }
  // The flags start behind the entry count and the status byte.
  return index.tree_->WriteHeaderBytes(5, h.data(), static_cast<int32_t>(h.size())) == 0 ? 0 : -3;
}

// Reads into locals and takes them over only when everything agrees: the
// parts with the key length, the key length with the tree's, the text with
// the room a descriptor has for it.
int16_t VlnIndexReadHeader(TVlnIndexFile& index) {
  TVlnBTree& tree = *index.tree_;
  if (!tree.IsOpen()) return -2;
  TVlnKeyDescriptor d;
  uint8_t unique = 0;
  uint16_t keyLength = 0;
  std::u16string text;
  if (!index.IsWide()) {
    uint8_t h[kShortHeaderSize];
    if (tree.ReadHeaderBytes(0, h, kShortHeaderSize) != 0) return -2;
    std::memcpy(d.Data(), h, kVlnShortKeyDescriptorEntries * kVlnKeyEntrySize);
    // Has to be read back from the marker entry, where VlnIndexWriteHeader put it.
    unique = HasUniqueMarker(d) ? 1 : 0;
    keyLength = ThvMemory::ReadWord(h, kShortKeyLengthOffset);
    if (IsExpressionKey(d)) {
      // The length byte comes from the file; a value above 39 would take text from beyond the 50
      // bytes that were read.
      if (d.Data()[kExpressionTextOffset] > kShortExpressionText) return -2;
      text = hvAnsiToWide(VlnKeyExpressionText(d));
    }
  } else {
    uint8_t h[9];
    if (tree.ReadHeaderBytes(0, h, 9) != 0) return -2;
    uint8_t expression = h[5];
    unique = h[6] != 0 ? 1 : 0;
    uint16_t parts = ThvMemory::ReadWord(h, 7);
    if (expression > 1) return -2;
    if (expression) {
      // These 5 bytes are the type, the length word and the number of characters of the text.
      uint8_t e[5];
      if (parts != 1 || tree.ReadHeaderBytes(9, e, 5) != 0) return -2;
      uint16_t n = ThvMemory::ReadWord(e, 3);
      if (n > kMaxExpressionText) return -2;
      // Room for the text at 2 bytes a character and for the key length word right behind it.
      std::vector<uint8_t> t(2 * size_t{n} + 2);
      if (tree.ReadHeaderBytes(14, t.data(), static_cast<int32_t>(t.size())) != 0) return -2;
      text.resize(n);
      for (size_t i = 0; i < n; ++i) text[i] = ThvMemory::ReadWord(t.data(), 2 * i);
      keyLength = ThvMemory::ReadWord(t.data(), 2 * size_t{n});
      d.SetEntry(0, kVlnKeyExpressionColumn, ThvMemory::ReadWord(e, 1), e[0]);
      SetExpressionText(d, hvWideToAnsi(text));
    } else {
      if (parts < 1 || parts > kVlnKeyDescriptorEntries) return -2;
      std::vector<uint8_t> t(5 * size_t{parts} + 2);
      if (tree.ReadHeaderBytes(9, t.data(), static_cast<int32_t>(t.size())) != 0) return -2;
      std::memcpy(d.Data(), t.data(), 5 * size_t{parts});
      keyLength = ThvMemory::ReadWord(t.data(), 5 * size_t{parts});
      // Counting stops at the first zero column, so a gap among the stored parts gives a smaller
      // count and refuses the header.
      if (IsExpressionKey(d) || VlnKeyPartCount(d) != parts) return -2;
    }
  }
  // Three sources must agree: the length worked out from the parts, the one stored in this header
  // and the one the tree keeps.
  if (VlnKeyLength(d) != keyLength || keyLength != tree.KeyLength()) return -2;
  index.descriptor_ = d;
  index.DeriveFromDescriptor();
  // Comes after DeriveFromDescriptor, which fills this field from the descriptor's ANSI text; the
  // text read from a wide header replaces it in its UTF-16 form.
  index.expressionText_ = text;
  index.unique_ = unique;
  return 0;
}

// --- files -----------------------------------------------------------------------

int16_t VlnIndexCreateStorage(TVlnIndexFile& index, int32_t nodeSize) {
  if (!index.IsWide()) {
    if (int16_t st = index.CheckShortForm()) {
      if (index.OnError) index.OnError(-st, index.IndexName);
      return st;
    }
  }
  // The header must fit in one page beside the tree's own data. With nodes of 512 bytes a wide
  // header has 482, enough for 94 parts (481 bytes) but not for 95 (486).
  int32_t room = index.IsWide() ? nodeSize - kWideUserArea : nodeSize - kShortUserArea - kShortPageTail;
  // A key length of 4 is a record number without data, as from an empty descriptor, and the tree
  // takes the length as a 16-bit number.
  if (index.keyLength_ <= 4 || index.keyLength_ > 65535 || VlnIndexHeaderSize(index) > room) return -98;
  VlnIndexClose(index);
  int16_t st = index.tree_->CreateFile(index.FileName, nodeSize, static_cast<uint16_t>(index.keyLength_));
  if (st != 0) return static_cast<int16_t>(-st);
  // A new index starts with status 1 and no entries, the same state VlnIndexReset restores.
  if (VlnIndexWriteHeader(index) != 0 || index.WriteStatusByte(1) != 0 || index.WriteEntryCount(0) != 0) {
    // The tree is closed directly because open_ is not set yet and VlnIndexClose would return
    // without doing anything.
    index.tree_->Close();
    return -3;
  }
  index.tree_->SetCompare(&index.comparePlan_, index.Compare, index.CompareData, index.Ascending,
                          index.Search);
  index.tree_->SetKeyCheck(StoredKey);
  index.open_ = true;
  index.needsRebuild_ = false;
  return 0;
}

int16_t VlnIndexOpen(TVlnIndexFile& index) {
  if (index.open_) return 0;
  if (index.Lock) {
    // A refused lock is returned as it is and does not mark the index for rebuilding, since
    // nothing is known about the file yet.
    if (int16_t st = index.Lock(false)) return st;
  }
  // The header is read under the lock too: another process may be writing it.
  bool ok = index.tree_->OpenFile(index.FileName, index.ReadOnly, index.Exclusive) == 0 && index.tree_->Status() == 0 &&
            VlnIndexReadHeader(index) == 0;
  // A header that counts entries over a tree that has no first key: its
  // nodes were cut off or zeroed, and it would walk as empty.  A tree that
  // fails the step (status 2) is left to report its damage on first use.
  if (ok) {
    index.tree_->SetCompare(&index.comparePlan_, index.Compare, index.CompareData, index.Ascending,
                          index.Search);
    index.tree_->SetKeyCheck(StoredKey);
    uint8_t count[4] = {0, 0, 0, 0};
    std::vector<uint8_t> first(index.tree_->KeyLength());
    // FirstKey answers 1 when the tree has no key. A count of 0 or less makes the step needless,
    // so an empty index opens normally.
    ok = index.tree_->ReadHeaderBytes(index.countOffset_, count, 4) == 0 &&
         (ThvMemory::ReadInteger(count, 0) <= 0 || index.tree_->FirstKey(first.data()) != 1);
  }
  // Released on failure as well, before the tree is closed and the index marked.
  if (index.Unlock) index.Unlock(false);
  if (!ok) {
    index.tree_->Close();
    index.needsRebuild_ = true;
    return -2;
  }
  index.open_ = true;
  index.needsRebuild_ = false;
  return 0;
}

int16_t VlnIndexOpenEmptied(TVlnIndexFile& index) {
  if (index.open_) return 0;
  // Emptying is a change, so an index opened for reading only is refused before the lock is taken.
  if (index.ReadOnly) return -2;
  if (index.Lock) {
    if (int16_t st = index.Lock(false)) return st;
  }
  const bool ok = index.tree_->OpenFileEmptied(index.FileName, index.Exclusive) == 0 && index.tree_->Status() == 0 &&
                  VlnIndexReadHeader(index) == 0;
  if (ok) {
    index.tree_->SetCompare(&index.comparePlan_, index.Compare, index.CompareData, index.Ascending,
                          index.Search);
    index.tree_->SetKeyCheck(StoredKey);
  }
  if (index.Unlock) index.Unlock(false);
  if (!ok) {
    // Nothing of the emptying reaches the file.
    if (index.tree_->IsOpen()) index.tree_->DiscardChanges();
    index.tree_->Close();
    return -2;
  }
  // Unlike VlnIndexOpen, this leaves needsRebuild_ as it was, both here and on failure.
  index.open_ = true;
  return 0;
}

int16_t VlnIndexClose(TVlnIndexFile& index) {
  if (!index.open_) return 0;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  for (auto& b : index.keyBuffers_) std::vector<uint8_t>().swap(b);
  // The waiting keys need the tree still open, so they go in before anything is reset.
  index.DrainPending();
  std::vector<uint8_t>().swap(index.pending_);
  index.keysWaiting_.store(false, std::memory_order_relaxed);
  ++index.discards_;
  index.keysLost_ = false;
  // Taken before the tree closes and after the drain, so that it covers the last inserts too.
  int16_t status = index.tree_->Status();
  index.tree_->Close();
  index.open_ = false;
  if (status != 0 && index.OnError) index.OnError(vleCloseError, index.IndexName);
  return static_cast<int16_t>(-status);
}

int16_t VlnIndexFlush(TVlnIndexFile& index, bool withPending) {
  if (index.ReadOnly || !index.open_) return 0;
  if (withPending) {
    index.DrainPending();
    // Keys that were accepted for later but failed to go in make the index incomplete, so it is
    // not committed. The mark stays until the index is reset, discarded or closed.
    if (index.keysLost_) return -90;
    // The room of a load's keys goes back once they are all in.
    if (!index.draining_) std::vector<uint8_t>().swap(index.pending_);
  }
  return static_cast<int16_t>(-index.tree_->Commit());
}

int16_t VlnIndexReset(TVlnIndexFile& index) {
  if (!index.open_) return -1;
  // Keys still waiting belong to the content being cleared and would otherwise turn up in the
  // emptied tree. The raised discards_ also stops a drain that is under way, which holds its keys
  // outside pending_.
  index.pending_.clear();
  index.keysWaiting_.store(false, std::memory_order_relaxed);
  ++index.discards_;
  index.keysLost_ = false;
  index.tree_->Clear();
  if (index.tree_->Status() != 0) return static_cast<int16_t>(-index.tree_->Status());
  if (int16_t st = index.WriteStatusByte(1)) return st;
  return index.WriteEntryCount(0);
}

// Waiting keys are changes too and go with the tree's. A drain in progress compares discards_ with
// the value it started from and inserts no more.
void VlnIndexDiscardChanges(TVlnIndexFile& index) {
  index.pending_.clear();
  index.keysWaiting_.store(false, std::memory_order_relaxed);
  ++index.discards_;
  index.keysLost_ = false;
  index.tree_->DiscardChanges();
}
void VlnIndexReleaseCache(TVlnIndexFile& index) { index.tree_->ReleaseTiles(); }
void VlnIndexReopenFile(TVlnIndexFile& index) { index.tree_->ReopenFile(); }

// --- searching and changing -------------------------------------------------------

template <typename F>
int TVlnIndexFile::RunStep(Operation operation, bool writeLock, F treeOperation) {
  // Common frame of the single operations: open on demand, put waiting keys in, lock, run the tree
  // step, bring the header up to date, unlock. The results are 0 for done, negative for failure,
  // and positive ones such as 1 passed on from the tree.
  if (!open_) VlnIndexOpen(*this);
  if (!open_) return -1;
  // Earlier keys have to be in the tree before a search or change looks at it, and before the lock
  // is taken, because the drain takes its own.
  if (int st = DrainPending(); st < 0) return st;
  // An empty tree has nothing to find, delete or renumber, so the answer 1 comes without a lock.
  // Inserts and loads must go on, as they make the first node.
  if (operation != opInsert && operation != opLoad && tree_->Height() == 0) return 1;
  bool write = operation != opRead && writeLock;
  // Only reads may use a lock that is already held; such a lock is neither taken nor released
  // here.
  const bool held = operation == opRead && lockHeld_;
  if (Lock && !held) {
    if (int16_t st = Lock(write)) return st;
  }
  // A renumbering is an insert's compares without its count.
  const bool inserting = operation == opInsert || operation == opRenumber || operation == opLoad;
  uint8_t statusBefore = 0;
  if (inserting) {
    // The status byte is lent to the tree as its compare flag, which the compares of the insert
    // may change; the value from before shows afterwards whether it must be written back.
    tree_->ReadHeaderBytes(statusOffset_, &statusBefore, 1);
    tree_->CompareFlag() = statusBefore;
  }
  int result = treeOperation(*tree_);
  // Result 2 is the tree's own failure. It is reported as 91 for reads and 90 for changes, and the
  // caller gets the negated tree status instead.
  if (result == 2) {
    if (OnError) OnError(operation == opRead ? 91 : 90, IndexName);
    result = -tree_->Status();
  } else if (result == 0 && (operation == opInsert || operation == opDelete || operation == opLoad)) {
    // Header updates belong to the change: done before the lock goes.
    const int32_t added = operation == opLoad ? loaded_ : operation == opInsert ? 1 : -1;
    WriteEntryCount(ReadEntryCount() + added);
  }
  // Also done when the insert was turned down, because its compares may have changed the flag all
  // the same.
  if (inserting && tree_->CompareFlag() != statusBefore) WriteStatusByte(tree_->CompareFlag());
  if (Unlock && !held) Unlock(write);
  return result;
}

int VlnIndexSeekFirst(TVlnIndexFile& index, uint8_t* key) {
  return index.RunStep(TVlnIndexFile::opRead, false, [&](TVlnBTree& t) { return t.FindKey(key); });
}

int VlnIndexFirst(TVlnIndexFile& index, uint8_t* key) {
  return index.RunStep(TVlnIndexFile::opRead, false, [&](TVlnBTree& t) { return t.FirstKey(key); });
}

int VlnIndexSeekLast(TVlnIndexFile& index, uint8_t* key) {
  return index.RunStep(TVlnIndexFile::opRead, false, [&](TVlnBTree& t) { return t.LastKey(key); });
}

int VlnIndexSeekNext(TVlnIndexFile& index, uint8_t* key) {
  // A step within the current position needs neither lock nor drain; when it is not possible, the
  // full way below does the work.
  if (index.StepsInPlace() && index.tree_->StepInPlace(key, true)) return 0;
  return index.RunStep(TVlnIndexFile::opRead, false, [&](TVlnBTree& t) { return t.NextKey(key); });
}

int VlnIndexSeekPrior(TVlnIndexFile& index, uint8_t* key) {
  if (index.StepsInPlace() && index.tree_->StepInPlace(key, false)) return 0;
  return index.RunStep(TVlnIndexFile::opRead, false, [&](TVlnBTree& t) { return t.PriorKey(key); });
}

// Differs from VlnIndexInsertFlagged only in passing false to Lock and Unlock.
int VlnIndexInsert(TVlnIndexFile& index, const uint8_t* key) {
  return index.RunStep(TVlnIndexFile::opInsert, false, [&](TVlnBTree& t) { return t.Insert(key); });
}

int VlnIndexInsertFlagged(TVlnIndexFile& index, const uint8_t* key) {
  return index.RunStep(TVlnIndexFile::opInsert, true, [&](TVlnBTree& t) { return t.Insert(key); });
}

int VlnIndexLoadSorted(TVlnIndexFile& index, int64_t count, const std::function<const uint8_t*()>& next,
                       bool writeLock) {
  return index.RunStep(TVlnIndexFile::opLoad, writeLock, [&](TVlnBTree& t) {
    const int result = t.LoadSorted(count, next);
    // RunStep adds loaded_ to the entry count once the load returns 0, so it must be set in here,
    // before that update.
    if (result == 0) index.loaded_ = static_cast<int32_t>(count);
    return result;
  });
}

namespace {
// Room for about a megabyte of waiting keys: a load's keys in key order reach
// each leaf once for many of them, in little more memory than a cache spill
// would free.
constexpr size_t kPendingKeyBytes = size_t{1} << 20;
}  // namespace

int VlnIndexInsertLater(TVlnIndexFile& index, const uint8_t* key) {
  // Keys go in at once when they cannot wait: while a batch is being drained, or when there is no
  // Compare to sort them by. A closed index is opened and a read-only one handled by the ordinary
  // insert.
  if (!index.open_ || index.ReadOnly || index.draining_ || !index.Compare || index.keyLength_ <= 0) {
    return VlnIndexInsertFlagged(index, key);
  }
  const size_t length = static_cast<size_t>(index.keyLength_);
  // Reserves whole keys plus one, so that the buffer does not grow. With keys of 28 bytes it is
  // 1048572 + 28 = 1048600, and the drain below starts at 37449 keys.
  if (index.pending_.capacity() == 0) index.pending_.reserve(kPendingKeyBytes - kPendingKeyBytes % length + length);
  index.pending_.insert(index.pending_.end(), key, key + length);
  index.keysWaiting_.store(true, std::memory_order_relaxed);
  if (index.pending_.size() + length > kPendingKeyBytes) return index.DrainPending();
  // Zero only says that the key was taken. Whether it went in shows when the batch is drained.
  return 0;
}

int VlnIndexPutWaitingKeys(TVlnIndexFile& index) { return index.DrainPending(); }

namespace {
// Waiting keys go in so many at a time under one lock and one update of the
// header, fewer when the cache asks for a spill, which comes only as the
// lock goes.
constexpr size_t kWaitingKeysPerLock = 64;
}  // namespace

// Returns the positions of the keys in tree order and leaves the keys where they are. Equal keys
// keep the order in which they were appended.
std::vector<uint32_t> TVlnIndexFile::WaitingKeyOrder(const uint8_t* keys, size_t n) {
  const size_t length = static_cast<size_t>(keyLength_);
  // The sort's compares must not touch the tree's flag: only the inserts
  // say whether equal key values met.
  auto less = [&](uint32_t a, uint32_t b) {
    uint8_t flag = 1;
    return Compare(CompareData, keys + a * length, keys + b * length, &comparePlan_, flag);
  };
  // The sort asks whether the later key must go first. Only a strictly smaller one does, which
  // keeps the sort stable.
  auto secondGoesFirst = [&](uint32_t earlier, uint32_t later) { return less(later, earlier); };
  std::vector<uint32_t> order(n);
  // One compare makes the plan, if the compare goes by it: only then do its
  // images order the keys as the tree does.
  if (n > 1) less(0, 1);
  // Without a plan or a leading image every comparison has to be a full one.
  if (comparePlan_.ColumnsStamp() == 0 || !comparePlan_.HasLeadingImage()) {
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    hvStableMergeSort(order, secondGoesFirst);
    return order;
  }
  // The images first, a compare of two numbers made once per key; keys of
  // equal images in full, and a run of them already in order (the record
  // numbers ascend with the appends) is left as it is.
  std::vector<uint64_t> imaged(n);
  for (size_t i = 0; i < n; ++i)
    imaged[i] = (static_cast<uint64_t>(comparePlan_.LeadingImage(keys + i * length)) << 32) | i;
  std::sort(imaged.begin(), imaged.end());
  // The cast drops the image and keeps the position.
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(imaged[i]);
  std::vector<uint32_t> second;
  // Goes through the runs of equal image; a run of one key is final already.
  for (size_t start = 0; start < n;) {
    size_t end = start + 1;
    while (end < n && imaged[end] >> 32 == imaged[start] >> 32) ++end;
    if (end - start > 1 && !std::is_sorted(order.begin() + static_cast<std::ptrdiff_t>(start),
                                           order.begin() + static_cast<std::ptrdiff_t>(end), less)) {
      second.resize(end - start);
      hvStableMergeSort(order.data() + start, second.data(), end - start, secondGoesFirst);
    }
    start = end;
  }
  return order;
}

int TVlnIndexFile::InsertWaitingKeys(const uint8_t* const* keys, size_t count, uint64_t discards, size_t& done) {
  // Remains 0 when the index cannot be opened, the lock is refused or the changes were discarded,
  // and DrainPending ends its loop on that.
  done = 0;
  if (!open_) VlnIndexOpen(*this);
  if (!open_) return -1;
  if (Lock) {
    if (int16_t st = Lock(true)) return st;
  }
  int result = 0;
  // A lock that took the changes back leaves nothing to put in.
  if (discards_ == discards) {
    uint8_t statusBefore = 0;
    tree_->ReadHeaderBytes(statusOffset_, &statusBefore, 1);
    tree_->CompareFlag() = statusBefore;
    int32_t added = 0;
    // The cache fills up with this run's pages until its spill, which the
    // release of the lock makes: the run ends at the key that asked for it.
    const TVlnPageManager& cache = Storage().PageManager();
    while (done < count) {
      // The key counts as done before its result is known, so a key that is turned down is not
      // tried again in the next run.
      result = tree_->Insert(keys[done++]);
      if (result == 2) {
        if (OnError) OnError(90, IndexName);
        result = -tree_->Status();
        break;
      }
      // A key the tree turned down with another result is not counted, and the run goes on to the
      // next.
      if (result == 0) ++added;
      if (cache.SpillWanted()) break;
    }
    // Header updates belong to the changes: done before the lock goes.
    if (added != 0) WriteEntryCount(ReadEntryCount() + added);
    if (tree_->CompareFlag() != statusBefore) WriteStatusByte(tree_->CompareFlag());
  }
  if (Unlock) Unlock(true);
  return result;
}

int TVlnIndexFile::DrainPending() {
  // The test of draining_ stops recursion: a spill during the inserts may come back here through a
  // flush, and must find nothing to do.
  if (!keysWaiting_.load(std::memory_order_relaxed) || draining_) return 0;
  const size_t length = static_cast<size_t>(keyLength_);
  // Taken out of the member: a spill between two runs of inserts may
  // flush, and a failure there discard, the index meanwhile.
  std::vector<uint8_t> batch;
  batch.swap(pending_);
  keysWaiting_.store(false, std::memory_order_relaxed);
  // Remembered before the first insert; a reset, close or discard raises the number, and the rest
  // of the batch is then dropped.
  const uint64_t discards = discards_;
  const size_t n = batch.size() / length;
  const uint8_t* keys = batch.data();
  const std::vector<uint32_t> order = WaitingKeyOrder(keys, n);
  draining_ = true;
  int result = 0;
  std::array<const uint8_t*, kWaitingKeysPerLock> run;
  // Starts at 1 only to let the loop begin; after that it is the number of keys the last run used.
  size_t done = 1;
  // Advances by the keys really used: 150 keys normally go as 64, 64 and 22, but when a spill ends
  // the first run after 10 keys, the next starts with the eleventh.
  for (size_t i = 0; i < n && result >= 0 && done != 0 && discards_ == discards; i += done) {
    const size_t count = std::min(run.size(), n - i);
    for (size_t k = 0; k < count; ++k) run[k] = keys + order[i + k] * length;
    result = InsertWaitingKeys(run.data(), count, discards, done);
  }
  draining_ = false;
  // Remembered beyond this call, because the callers of VlnIndexInsertLater have long been told 0;
  // VlnIndexFlush refuses to commit on it.
  if (result < 0) keysLost_ = true;
  // The room stays for the next keys.
  batch.clear();
  // Handed back only if pending_ has no room of its own by now; otherwise keys that arrived in the
  // meantime would be swapped away.
  if (pending_.capacity() == 0) pending_.swap(batch);
  // Positive results of single keys are not failures of the batch and become 0.
  return result < 0 ? result : 0;
}

// RunStep lowers the entry count by one only when the tree reports 0, so a key that was not
// deleted leaves it unchanged.
int VlnIndexDelete(TVlnIndexFile& index, const uint8_t* key) {
  return index.RunStep(TVlnIndexFile::opDelete, true, [&](TVlnBTree& t) { return t.Delete(key); });
}

// Replaces the key by a copy with the same data and another record number in its first 4 bytes.
// The number of entries stays the same, but the compares may set the flag as in an insert, which
// is why RunStep has an operation for it.
int VlnIndexRenumber(TVlnIndexFile& index, const uint8_t* key, int32_t to) {
  return index.RunStep(TVlnIndexFile::opRenumber, true, [&](TVlnBTree& t) {
    index.renumbered_.assign(key, key + t.KeyLength());
    ThvMemory::WriteInteger(index.renumbered_.data(), 0, to);
    return t.ReplaceKey(key, index.renumbered_.data());
  });
}
