// Reading and writing the header of TVlnDataFile1, by the layout documented
// in VlnDataFileFormat.h, and the password check of an opened header.
//
// Reading raises EVlnEngine: 2 when bytes cannot be read, 38 when the
// password, a check text or the first record does not fit, 124 for an
// outdated level 4 memo descriptor, 134 for a damaged or unknown header.
// Every count and length is checked against the bytes that are there before
// anything is allocated for it, and every column must fit the record, so a
// damaged file can neither make the reader run away nor put a field outside
// a record buffer.  Reading writes nothing.
#include <algorithm>
#include <set>

#include "engine/storage/VlnDataFile1.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvTokens.h"
#include "foundation/hvUtils.h"

// Collects the key definitions while a header is being read. The unique_ptr members free them when
// a check raises halfway, so only a header that was accepted as a whole hands them over to the
// caller's lists.
struct THeaderKeys {
  std::vector<std::unique_ptr<TVlnCandidateKeyDef>> candidates;
  std::vector<std::unique_ptr<TVlnForeignKeyDef>> foreign;
};

namespace {

const char kCreationError[] = "Internal file creation error";

// Both types carry the name of a linked table, so their descriptors have one field more than the
// others, or share the name field with it.
bool IsLinkType(int type) { return type == kTypeLink || type == kTypeRelation; }

// Types 14 and 15 are left out on purpose: ReadDescriptors1To4 drops such columns before it asks
// here, while ReadHeader5 refuses them.
bool IsKnownType(int type) { return type >= 0 && type <= 21 && type != 14 && type != 15; }

// Removes at most one leading mark from an expression stored at level 4, so "@A+B" gives "A+B" and
// an empty text stays empty.
std::u16string StripAt(const std::u16string& s) { return !s.empty() && s[0] == u'@' ? s.substr(1) : s; }

// An empty text has no lines, but a line feed at the end opens one more empty line: "a\nb" and
// "a\n" both give two entries. ReadHeader5 takes the number of entries as the width of an enum
// column, so this counting matters.
std::vector<std::u16string> SplitLines(const std::u16string& s) {
  std::vector<std::u16string> out;
  if (s.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t lf = s.find(u'\n', start);
    out.push_back(s.substr(start, lf == std::u16string::npos ? std::u16string::npos : lf - start));
    if (lf == std::u16string::npos) break;
    start = lf + 1;
  }
  return out;
}

// Orders names by the collation, so that a set treats two names as the same whenever VlnCompareStr
// does, which is also how TableKeyFromText looks up a column.
struct CollationLess {
  bool operator()(const std::string& a, const std::string& b) const { return VlnCompareStr(a, b) < 0; }
};

[[noreturn]] void Damaged(const std::string& name) { VlnRaiseEngineError(vleUnknownTableVersion, name); }

[[noreturn]] void CreationFailed() { VlnRaiseEngineError(vleWriteError, kCreationError); }

// Counts are stored in 16 bits. A list of 65536 entries would be stored as 0, so it raises instead
// of being cut down.
uint16_t CountOf(size_t n) {
  if (n > 0xFFFF) CreationFailed();
  return static_cast<uint16_t>(n);
}

}  // namespace

int64_t TVlnDataFile1::FileBytes() const { return storage_->FileBytes(); }

// The reader takes the bytes as they stand in the file, without decryption, and is bounded by the
// file size at the time of this call. The lambda holds this, so the reader must not outlive the
// object.
THeaderReader TVlnDataFile1::FileReader(uint64_t position) {
  const int64_t size = FileBytes();
  return THeaderReader(
      [this](uint64_t at, uint8_t* dest, size_t count) {
        return ReadAt(dest, static_cast<int32_t>(count), false, at) == 0;
      },
      position, size > 0 ? static_cast<uint64_t>(size) : 0, vleReadError, FileName());
}

// Gives the table name for a link that points at its own table. "data/Orders.dat" becomes
// "Orders"; either kind of slash ends the directory part, and the extension is dropped in upper or
// lower case.
std::string TVlnDataFile1::SelfTableName() const {
  std::string name = FileName();
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() >= 4 && VlnUpperCaseStr(name.substr(name.size() - 4)) == ".DAT") name.resize(name.size() - 4);
  return name.substr(0, kColumnNameLength);
}

// --- reading --------------------------------------------------------------------

void TVlnDataFile1::ReadHeader(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) {
  const std::string name = FileName();
  THeaderReader r = FileReader(0);
  // A level 1 file has no magic number and starts directly with its record count, so anything that
  // does not begin with the magic number is read as level 1. A stored level of 1 behind the magic
  // number is refused.
  int level = 1;
  if (static_cast<uint32_t>(r.Int()) == kDataFileMagic) {
    level = r.Word();
    if (level < 2 || level > kDataFileMaxLevel) Damaged(name);
  }
  // Must be set before either reader runs, because the layout, the widths and the text conversion
  // all depend on level_.
  level_ = static_cast<int16_t>(level);
  THeaderKeys keys;
  if (level == 5) {
    ReadHeader5(keys);
  } else {
    ReadHeader1To4(keys);
  }
  // The caller's lists are cleared only now, when the header has passed all its checks; a raise
  // before this point leaves them as they were. Below level 4 there are no stored keys and the
  // lists are not touched.
  if (level >= 4) {
    if (candidateKeys) {
      candidateKeys->Clear();
      // release() gives up ownership, so from here on the list is responsible for the definition.
      for (auto& k : keys.candidates) candidateKeys->Add(k.release());
    }
    if (foreignKeys) {
      foreignKeys->Clear();
      for (auto& k : keys.foreign) foreignKeys->Add(k.release());
    }
  }
}

// Reads the descriptors from where r stands and leaves r right behind them, since the marker
// follows without a gap. Columns are appended, so columns_ has to be empty on entry.
void TVlnDataFile1::ReadDescriptors1To4(THeaderReader& r, int storedCount) {
  const std::string name = FileName();
  for (int i = 0; i < storedCount; ++i) {
    TColumnDefinition c;
    std::string field;
    uint8_t nibble = 0;
    if (level_ <= 2) {
      // At levels 1 and 2 the last byte holds two values: the type in the low four bits and the
      // flags in the high four. 0x21 is type 1 with flag nibble 2.
      uint8_t d[46];
      r.Raw(d, sizeof d);
      c.kind = d[0];
      c.type = d[45] & 0x0F;
      nibble = d[45] >> 4;
      const bool link = IsLinkType(c.type);
      // The length byte comes from the file and is capped to the room there is. The text starts at
      // byte 3: 40 characters end just before the size at 43, and for links 35 characters end just
      // before link1 at 38.
      field.assign(reinterpret_cast<const char*>(d) + 3, std::min<size_t>(d[2], link ? 35 : 40));
      if (link) {
        c.link1 = d[38];
        c.link2 = d[39];
        c.link3 = d[40];
        c.link4 = static_cast<int16_t>(ThvMemory::ReadWord(d, 41));
      }
      c.size = d[43];
      c.width = d[44];
    } else if (level_ == 3) {
      // Level 3 widens size and width to words and gives type and flags a byte each. The link
      // values of the older levels have no place here.
      uint8_t d[54];
      r.Raw(d, sizeof d);
      c.kind = d[0];
      field.assign(reinterpret_cast<const char*>(d) + 3, std::min<size_t>(d[2], 40));
      c.size = static_cast<int16_t>(ThvMemory::ReadWord(d, 43));
      c.width = static_cast<int16_t>(ThvMemory::ReadWord(d, 45));
      c.type = d[47];
      nibble = d[48];
    } else {
      // Level 4 descriptors vary in length, and each field starts where the last one ended. The
      // linked table and the width are there only for certain types, so these conditions must stay
      // the same as those in WriteDescriptors1To4.
      c.kind = 1;
      c.name = r.Text8().substr(0, kColumnNameLength);
      c.size = r.SmallInt();
      c.type = r.Byte();
      const uint32_t flags = static_cast<uint32_t>(r.Int());
      if (IsLinkType(c.type)) c.linkedTable = r.Text8().substr(0, kColumnNameLength);
      if (c.type == kTypeFloat || c.type == kTypeEnum || c.type == kTypeTime) c.width = r.SmallInt();
      // With the marker bit set, the whole flag word counts, less the marker itself. Without it
      // only the low four bits are used and translated as at the older levels. The writer always
      // sets the bit.
      c.flags = (flags & kFlagLevel4Stored) ? flags & ~kFlagLevel4Stored
                                            : VlnNibbleToFlags(static_cast<uint8_t>(flags & 0x0F), c.type, level_);
      if (c.type == kTypeMemo && c.size != 3) VlnRaiseEngineError(vleOutdatedTable, name);
    }
    if (level_ < 4) {
      // Converted before the split, so that both the column name and the linked table taken from
      // the field come out in ANSI.
      if (level_ == 1) VlnOemToAnsiStr(field);
      VlnSplitNameField(field, IsLinkType(c.type), c.name, c.linkedTable);
      c.flags = VlnNibbleToFlags(nibble, c.type, level_);
    }
    // Dropped only after all its bytes have been read, so the next descriptor starts in the right
    // place. columns_ can therefore end up shorter than storedCount, which is why the numbers are
    // given in a second loop.
    if (c.type == 14 || c.type == 15) continue;
    if (!IsKnownType(c.type)) Damaged(name);
    // A relation takes no room in the record. In memory that is size -1, one less than the 0 bytes
    // it occupies; the writer stores 0 for it up to level 3.
    if (c.type == kTypeRelation) c.size = -1;
    if (c.linkedTable == "@") c.linkedTable = SelfTableName();
    columns_.push_back(std::move(c));
  }
  if (columns_.empty()) Damaged(name);
  for (size_t i = 0; i < columns_.size(); ++i) {
    TColumnDefinition& c = columns_[i];
    c.number = static_cast<uint8_t>(i + 1);
    // The third column, for example, would be called "Column4". Such a name may equal a stored
    // one, which RenameDuplicateColumns settles later.
    if (c.name.empty()) c.name = "Column" + std::to_string(i + 2);
  }
}

// Takes the fixed fields from the offsets of the level's layout, then reads everything behind the
// index area in one pass, where each part starts at the end of the one before. Values are checked
// and facts derived after that, and the password comes last. Columns, ranges and constraints are
// appended, so these lists must be empty at the start.
void TVlnDataFile1::ReadHeader1To4(THeaderKeys& keys) {
  const std::string name = FileName();
  const TDataFileFixedLayout layout = VlnDataFileLayout(level_);
  THeaderReader r = FileReader(0);
  r.Seek(static_cast<uint64_t>(layout.recordCount));
  recordCount_ = r.Int();
  const uint16_t recordLength = r.Word();
  // The top bit is not part of the count: 0x8005 means 5 columns.
  const int storedCount = r.Word() & 0x7FFF;
  capacity_ = kDefaultCapacity;
  // A negative offset in the layout means that the level does not store the field, so the default
  // capacity stays.
  if (layout.capacity >= 0) {
    r.Seek(static_cast<uint64_t>(layout.capacity));
    capacity_ = r.Int();
  }
  languageDriver_.clear();
  if (layout.languageDriver >= 0) {
    r.Seek(static_cast<uint64_t>(layout.languageDriver));
    languageDriver_ = r.ShortStr(3);
  }
  if (storedCount == 0 || storedCount > kMaxColumns || recordLength == 0 || recordLength > kMaxRecordLength ||
      capacity_ <= 0 || recordCount_ < 0) {
    Damaged(name);
  }
  recordLength_ = recordLength;
  // A negative result is an error code with its sign turned, so it is negated again for the raise.
  const int32_t loaded = LoadIndexList();
  if (loaded < 0) VlnRaiseEngineError(-loaded, name);
  r.Seek(static_cast<uint64_t>(layout.indexArea + layout.indexAreaSize));

  ReadDescriptors1To4(r, storedCount);
  // Kept in its stored form until the rules have been read, because rulesOnly_ returns before any
  // password is asked for.
  std::string marker = r.ShortStr(kMarkerLength);
  std::vector<uint8_t> checkText;
  if (level_ == 4) {
    if (r.Word() != kCheckTextUnits) Damaged(name);
    // Held as raw bytes for now; they can be decrypted only after CheckPassword has accepted the
    // marker.
    checkText.resize(2 * kCheckTextUnits);
    r.Raw(checkText.data(), checkText.size());
  }
  for (TColumnDefinition& c : columns_) {
    if (c.type != kTypeEnum) continue;
    c.enumValues.clear();
    // The low four bits of the width give the number of stored names, so at most 15. A width of 3
    // reads three names and joins them as "a\nb\nc".
    for (int j = 0; j < (c.width & 0x0F); ++j) {
      std::string v = r.ShortStr(kEnumNameLength);
      if (level_ == 1) VlnOemToAnsiStr(v);
      if (j) c.enumValues += u'\n';
      c.enumValues += hvAnsiToWide(v);
    }
  }
  if (level_ < 4) {
    // The older levels store one expression for each calculated column, in column order and
    // without a number. The flag alone decides whether one is there, so the flags must already be
    // translated.
    for (TColumnDefinition& c : columns_) {
      if (!(c.flags & kFlagCalculated)) continue;
      std::string e = r.ShortStr(kOldExpressionLength);
      if (level_ == 1) VlnOemToAnsiStr(e);
      c.expression = hvAnsiToWide(e);
    }
  } else {
    // Level 4 stores pairs of column number and expression instead, and only for columns that have
    // one. The number counts from 1 and is checked before it is used as an index.
    const uint16_t count = r.Word();
    for (uint16_t k = 0; k < count; ++k) {
      const uint16_t number = r.Word();
      if (number < 1 || number > columns_.size()) Damaged(name);
      columns_[number - 1u].expression = StripAt(r.Text16());
    }
  }
  // Limits are stored without a column number, in column order, for the columns that carry the
  // range flag. Skipping one would shift all that follows.
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!(columns_[i].flags & kFlagRange)) continue;
    const double lower = level_ == 1 ? r.Real48() : r.Double();
    const double upper = level_ == 1 ? r.Real48() : r.Double();
    ranges_.push_back({static_cast<int16_t>(i + 1), lower, upper});
  }
  if (level_ == 4) {
    // The count is read once, in the loop's first clause. Candidate keys, constraints and foreign
    // keys follow in this order, each list with its own count.
    for (uint16_t n = r.Word(), k = 0; k < n; ++k) {
      const uint8_t kind = r.Byte();
      const std::string keyName = r.Text8();
      const std::string fields = r.Text8();
      keys.candidates.push_back(std::make_unique<TVlnCandidateKeyDef>(keyName, fields, kind));
    }
    for (uint16_t n = r.Word(), k = 0; k < n; ++k) {
      std::string constraintName = r.Text8();
      // Level 4 has a single text for each constraint, so the second one stays empty.
      constraints_.push_back({std::move(constraintName), StripAt(r.Text16()), std::u16string()});
    }
    for (uint16_t n = r.Word(), k = 0; k < n; ++k) {
      const std::string keyName = r.Text8();
      const std::string parent = r.Text8();
      // The parent's fields come before the table's own fields here; level 5 stores them the other
      // way round.
      const std::u16string parentFields = r.Text16();
      const std::u16string ownFields = r.Text16();
      const uint8_t update = r.Byte();
      // WriteHeader1To4 puts the update action here a second time; it must be read past to reach
      // the delete action.
      r.Byte();
      const uint8_t del = r.Byte();
      keys.foreign.emplace_back(TVlnForeignKeyDef::CreateFromLists(keyName, hvWideToAnsi(ownFields), parent,
                                                                   hvWideToAnsi(parentFields), update, del));
    }
  }
  autoIncStart_ = 0;
  // This is asked before DeriveColumnFacts has set hasRecordId_, so the answer must not depend on
  // that field.
  if (HasRecordIdType()) {
    r.Raw(tableKey_.data(), tableKey_.size());
    autoIncStart_ = r.Int();
  }
  // The end of the header, from which ClampRecordCount works out how many records the file can
  // hold, so it must be set before that call.
  position_ = r.Position();

  // The order matters. Sizes are proved first, since the later steps build on them; widths are
  // filled in before DeriveColumnFacts limits them; and the offsets must be ready for
  // FirstRecordPlausible.
  CheckColumnSizes();
  CheckTableKey();
  FillUnstoredWidths();
  DeriveColumnFacts();
  ClampRecordCount();
  RenameDuplicateColumns();
  BuildOffsets();

  // The rules above are stored in the clear at every level up to 4.
  if (rulesOnly_) return;
  // The writer scrambles the plain marker with the same call, so a second pass brings it back.
  VlnScrambleMarker(marker);
  if (!CheckPassword(marker)) VlnRaiseEngineError(vleInvalidCredentials, name);
  if (level_ == 4) {
    if (Encrypts()) encryption_->Decrypt(checkText.data(), static_cast<int32_t>(checkText.size()));
    // WriteHeader1To4 puts the record length in unit 7 and the column count in unit 31, which are
    // bytes 14 and 62. After decryption with another password they are unlikely to match. The
    // comparison uses storedCount, because columns_ may have lost columns of type 14 or 15.
    if (ThvMemory::ReadWord(checkText.data(), 2 * 7) != recordLength_ ||
        ThvMemory::ReadWord(checkText.data(), 2 * 31) != storedCount) {
      VlnRaiseEngineError(vleInvalidCredentials, name);
    }
  }
  if (!FirstRecordPlausible()) VlnRaiseEngineError(vleInvalidCredentials, name);
}

// The front of the header is in the clear and names the encryption method, so the encryption can
// be set up before the block is read. The block holds the check text, the password field, the
// columns and the keys; it is loaded whole and then parsed from memory.
void TVlnDataFile1::ReadHeader5(THeaderKeys& keys) {
  const std::string name = FileName();
  // Starts behind the magic number, 4 bytes, and the level, 2 bytes.
  THeaderReader r = FileReader(6);
  const uint8_t method = r.Byte();
  if (method < temNone || method > temRijndael) Damaged(name);
  method_ = static_cast<TVlnEncryptionMethod>(method);
  // Without encryption the block is plain: its rules need no password.
  const bool plainRules = rulesOnly_ && method_ <= temProtection;
  if (!plainRules && !SetupEncryption()) VlnRaiseEngineError(vleInvalidCredentials, name);
  recordCount_ = r.Int();
  // This field and the one after the auto-increment start are written as 0; they are read only to
  // move on.
  r.Int();
  autoIncStart_ = r.Int();
  r.Int();
  if (recordCount_ < 0) Damaged(name);
  const int32_t loaded = LoadIndexList();
  if (loaded < 0) VlnRaiseEngineError(-loaded, name);
  r.Seek(kLevel5BlockLengthOffset);
  const int32_t blockLength = r.Int();
  // The sign is tested first, because a negative length would turn into a huge one in the cast.
  if (blockLength <= 0 || static_cast<uint64_t>(blockLength) > r.End() - r.Position()) Damaged(name);
  std::vector<uint8_t> block(static_cast<size_t>(blockLength));
  if (ReadAt(block.data(), blockLength, Encrypts(), kLevel5BlockOffset) < 0) VlnRaiseEngineError(vleReadError, name);

  // From here on the bytes come from the decrypted buffer. Running past its end is reported as a
  // damaged header, not as a read error.
  THeaderReader b(VlnBufferSource(block), 0, block.size(), vleUnknownTableVersion, name);
  // A block decrypted with the wrong password hardly ever yields this count and the three fixed
  // letters below, so a mismatch is reported as wrong credentials and nothing behind them is
  // parsed.
  if (b.Word() != kCheckTextUnits) VlnRaiseEngineError(vleInvalidCredentials, name);
  std::u16string check(kCheckTextUnits, u'\0');
  for (char16_t& u : check) u = static_cast<char16_t>(b.Word());
  if (check[7] != u'v' || check[24] != u'l' || check[37] != u'n') VlnRaiseEngineError(vleInvalidCredentials, name);
  // The field is there for every method and has to be read past, even though only temProtection
  // compares it.
  const std::u16string passwordField = b.FixedText16(kLevel5PasswordUnits, vleUnknownTableVersion);
  if (method_ == temProtection && !plainRules) {
    std::string stored = hvWideToAnsi(passwordField);
    VlnScrambleMarker(stored);
    std::string given = hvWideToAnsi(password_);
    const bool fits = stored == given;
    // Both plain copies are overwritten before the result is acted on, because the raise leaves
    // the method.
    std::fill(stored.begin(), stored.end(), '\0');
    std::fill(given.begin(), given.end(), '\0');
    if (!fits) VlnRaiseEngineError(vleInvalidCredentials, name);
  }
  languageDriver_ = hvWideToAnsi(b.Text16());
  capacity_ = b.Int();
  b.Int();
  const uint16_t recordLength = b.Word();
  b.Word();
  const std::u16string keyText = b.Text16();
  // The extra byte exists only behind a key text that is not empty, just as WriteHeader5 writes
  // it.
  if (!keyText.empty()) b.Byte();
  const int count = b.Word();
  if (count == 0 || count > kMaxColumns || recordLength == 0 || recordLength > kMaxRecordLength || capacity_ <= 0) {
    Damaged(name);
  }
  recordLength_ = recordLength;
  for (int i = 0; i < count; ++i) {
    TColumnDefinition c;
    c.type = b.Byte();
    if (!IsKnownType(c.type)) Damaged(name);
    c.kind = 1;
    c.number = static_cast<uint8_t>(i + 1);
    c.name = hvWideToAnsi(b.Text16()).substr(0, kColumnNameLength);
    // No value ranges are stored at this level.
    c.flags = static_cast<uint32_t>(b.Int()) & ~kFlagRange;
    const uint16_t occupied = b.Word();
    // The file holds the bytes occupied in the record, one more than the size: 21 gives size 20,
    // and the 0 of a relation gives -1.
    c.size = static_cast<int16_t>(occupied - 1);
    c.expression = b.Text16();
    switch (c.type) {
      case kTypeString:
      case kTypeWideString:
        c.textAttribute = hvWideToAnsi(b.Text16());
        // The character capacity is read past and not kept; FillUnstoredWidths works it out again
        // from the size.
        b.Word();
        break;
      case kTypeFloat:
      case kTypeTime:
        c.width = b.Byte();
        break;
      case kTypeMemo:
      case kTypeWideMemo:
        c.textAttribute = hvWideToAnsi(b.Text16());
        break;
      case kTypeEnum: {
        c.enumValues = b.Text16();
        // The width of an enum column is its number of values, so "red\ngreen\nblue" gives 3.
        const size_t values = SplitLines(c.enumValues).size();
        if (values > static_cast<size_t>(kMaxEnumValues)) Damaged(name);
        c.width = static_cast<int16_t>(values);
        break;
      }
      case kTypeLink:
      case kTypeRelation:
        c.linkedTable = hvWideToAnsi(b.Text16()).substr(0, kColumnNameLength);
        break;
      default:
        break;
    }
    if (c.type == kTypeRelation) {
      if (occupied != 0) Damaged(name);
      c.size = -1;
    }
    columns_.push_back(std::move(c));
  }
  for (uint16_t n = b.Word(), k = 0; k < n; ++k) {
    const uint8_t kind = b.Byte();
    const std::string keyName = hvWideToAnsi(b.Text16());
    const std::u16string fields = b.Text16();
    keys.candidates.emplace_back(TVlnCandidateKeyDef::CreateWide(keyName, fields, kind));
  }
  for (uint16_t n = b.Word(), k = 0; k < n; ++k) {
    TConstraint constraint;
    constraint.name = hvWideToAnsi(b.Text16());
    constraint.expression = b.Text16();
    constraint.secondText = b.Text16();
    constraints_.push_back(std::move(constraint));
  }
  for (uint16_t n = b.Word(), k = 0; k < n; ++k) {
    const std::string keyName = hvWideToAnsi(b.Text16());
    const std::u16string ownFields = b.Text16();
    const std::string parent = hvWideToAnsi(b.Text16());
    const std::u16string parentFields = b.Text16();
    const uint8_t update = b.Byte();
    const uint8_t del = b.Byte();
    keys.foreign.emplace_back(TVlnForeignKeyDef::Create(keyName, ownFields, parent, parentFields, update, del));
  }
  // The records begin where the block ends, its padding included.
  position_ = kLevel5BlockOffset + static_cast<uint64_t>(blockLength);

  CheckColumnSizes();
  FillUnstoredWidths();
  // The key is stored as column names, so it can be resolved only when all columns are known and
  // their sizes have been checked.
  TableKeyFromText(keyText);
  DeriveColumnFacts();
  BuildOffsets();
}

// Tests each column's data size against what its type allows, then the sum against the record
// length. Columns occupying 21 and 5 bytes need a record of at least 26; a longer record is
// accepted. FirstRecordPlausible relies on this when it reads fields at their offsets.
void TVlnDataFile1::CheckColumnSizes() const {
  int64_t total = 0;
  for (const TColumnDefinition& c : columns_) {
    if (c.type == kTypeRelation) continue;
    const int32_t data = c.DataBytes();
    bool fits;
    switch (c.type) {
      case kTypeString:
        fits = data >= 1;
        break;
      case kTypeWideString:
        fits = data >= 2;
        break;
      case kTypeTime:
        fits = data == 2 || data == 4;
        break;
      case kTypeFloat:
        fits = data == 6 || data == 8;
        break;
      default:
        fits = data == VlnFixedTypeWidth(c.type, level_);
        break;
    }
    if (!fits || c.OccupiedBytes() < 1) Damaged(FileName());
    total += c.OccupiedBytes();
  }
  if (total > recordLength_) Damaged(FileName());
}

// A key entry takes 5 bytes: column number, occupied bytes and type. Column number 0 ends the
// list, and what lies behind it is ignored.
void TVlnDataFile1::CheckTableKey() const {
  if (!HasRecordIdType()) return;
  for (int e = 0; e < kTableKeyEntries; ++e) {
    const uint16_t column = ThvMemory::ReadWord(tableKey_.data(), static_cast<size_t>(e) * 5);
    if (column == 0) break;
    if (column > columns_.size()) Damaged(FileName());
  }
}

// Supplies the widths that a level does not store, or stores in a form that cannot be used. Below
// level 4 most types keep the width from their descriptor.
void TVlnDataFile1::FillUnstoredWidths() {
  for (TColumnDefinition& c : columns_) {
    switch (c.type) {
      case kTypeString:
      case kTypeWideString:
        if (level_ >= 4) c.width = static_cast<int16_t>(std::min(VlnFieldCharCapacity(c), kColumnNameLength));
        break;
      case kTypeTime:
        // Levels 1 to 4 store 5 in place of the precision; the field's size
        // still tells how the time is kept.
        if (c.width < 1 || c.width > 4) c.width = c.DataBytes() == 2 ? 2 : 4;
        break;
      case kTypeFloat:
      case kTypeEnum:
        break;
      default:
        if (level_ >= 4) {
          c.width = c.type == kTypeRecordId ? 10 : c.type == kTypeLink ? 1 : c.type == kTypeRelation ? 0 : 2;
        }
        break;
    }
  }
}

// If there are several record id columns, the last one ends up in recordIdColumn_. Wide memos
// count as blobs here, not as memos.
void TVlnDataFile1::DeriveColumnFacts() {
  hasMemo_ = hasRecordId_ = hasBlob_ = false;
  recordIdColumn_ = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    TColumnDefinition& c = columns_[i];
    if (c.type == kTypeMemo && !c.name.empty()) hasMemo_ = true;
    if (c.type == kTypeRecordId) {
      hasRecordId_ = true;
      recordIdColumn_ = static_cast<int16_t>(i + 1);
    }
    if (c.type == kTypeBlob || c.type == kTypeWideMemo) hasBlob_ = true;
    if (level_ < 5 && c.type == kTypeString) {
      // Only a width equal to the size is reduced, so one that was set differently survives. With
      // kind 1 and a name of 10 characters the limit is 66, so a string with size and width 80
      // gets width 66.
      const int limit = 77 - c.kind - static_cast<int>(c.name.size());
      if (c.width == c.size && c.width > limit) c.width = static_cast<int16_t>(limit);
    }
  }
}

// Lowers the count to the whole records behind the header and never raises it. With a file of 1050
// bytes, a header of 500 and records of 100, five fit, so a stored 7 becomes 5; the half record at
// the end is not counted. countLowered_ remembers the change.
void TVlnDataFile1::ClampRecordCount() {
  const int64_t size = FileBytes();
  const int64_t header = static_cast<int64_t>(position_);
  const int64_t whole = size > header && recordLength_ > 0 ? (size - header) / recordLength_ : 0;
  if (recordCount_ > whole) {
    recordCount_ = static_cast<int32_t>(whole);
    countLowered_ = true;
  }
}

// The first of several equal names stays and later ones get a suffix. The set all also holds names
// still to come, so a new name cannot take one of theirs: A, A, A_2 becomes A, A_3, A_2.
void TVlnDataFile1::RenameDuplicateColumns() {
  std::multiset<std::string, CollationLess> all;
  for (const TColumnDefinition& c : columns_) all.insert(c.name);
  std::set<std::string, CollationLess> earlier;
  for (TColumnDefinition& c : columns_) {
    if (earlier.count(c.name)) {
      for (int k = 2;; ++k) {
        const std::string suffix = "_" + std::to_string(k);
        // A name of full length loses its last characters to make room for the suffix.
        const size_t keep = std::min(c.name.size(), static_cast<size_t>(kColumnNameLength) - suffix.size());
        const std::string candidate = c.name.substr(0, keep) + suffix;
        if (all.count(candidate) == 0) {
          // Erasing by iterator removes one entry; erasing by value would also drop the equal name
          // of the earlier column.
          all.erase(all.find(c.name));
          all.insert(candidate);
          c.name = candidate;
          break;
        }
      }
    }
    earlier.insert(c.name);
  }
}

// Looks for values in record 1 that a properly decrypted record would not hold, such as a length
// above the field's size or a negative time. An empty table passes, and a failed read counts as
// implausible. It needs the offsets from BuildOffsets.
bool TVlnDataFile1::FirstRecordPlausible() {
  if (recordCount_ < 1) return true;
  std::vector<uint8_t> record(recordLength_);
  if (ReadAt(record.data(), recordLength_, Encrypts(), RecordPosition(1)) < 0) return false;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const TColumnDefinition& c = columns_[i];
    const uint8_t* p = record.data() + offsets_[i];
    switch (c.type) {
      case kTypeString:
        // The length in front of the text takes one byte for fields of up to 256 data bytes and
        // two for larger ones. In a field of size 20, a length of 200 fails.
        if ((c.DataBytes() <= 256 ? p[0] : ThvMemory::ReadWord(p, 0)) > c.size) return false;
        break;
      case kTypeWideString:
        // The length counts 16-bit units while the size counts bytes, so a size of 41 allows at
        // most 21.
        if (ThvMemory::ReadWord(p, 0) > (c.size + 1) / 2) return false;
        break;
      case kTypeEnum:
        if (p[0] > kMaxEnumValues) return false;
        break;
      case kTypeTime:
        if (c.DataBytes() == 2 ? static_cast<int16_t>(ThvMemory::ReadWord(p, 0)) < 0 : ThvMemory::ReadInteger(p, 0) < 0) {
          return false;
        }
        break;
      case kTypeDateTime:
        if (ThvMemory::ReadInteger(p, 4) < 0) return false;
        break;
      case kTypeLink:
      case kTypeRecordId:
        if (ThvMemory::ReadInteger(p, 0) < 0) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// --- table key ---------------------------------------------------------------------

std::u16string TVlnDataFile1::TableKeyText() const {
  // Turns the key entries into a list of names for level 5. A name with a comma is quoted so that
  // TableKeyFromText reads it back as one: Id,"Last, First".
  std::vector<std::u16string> names;
  for (int e = 0; e < kTableKeyEntries; ++e) {
    const uint16_t column = ThvMemory::ReadWord(tableKey_.data(), static_cast<size_t>(e) * 5);
    if (column == 0) break;
    if (column > columns_.size()) continue;
    std::u16string n = hvAnsiToWide(columns_[column - 1u].name);
    if (n.find(u',') != std::u16string::npos) n = u"\"" + n + u"\"";
    names.push_back(n);
  }
  return hvJoinList(names, u',', u'\0');
}

// Rebuilds the 5-byte entries from the names. A name that matches no column is passed over without
// using up an entry. If the second match is column 3, bytes 5 and 6 hold 3, followed by its
// occupied bytes and its type.
void TVlnDataFile1::TableKeyFromText(const std::u16string& text) {
  tableKey_.fill(0);
  int entries = 0;
  int position = 1;
  std::u16string token;
  while (entries < kTableKeyEntries && hvNextTokenW(text, u',', u'"', position, token)) {
    const std::string wanted = hvWideToAnsi(token);
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (VlnCompareStr(columns_[i].name, wanted) != 0) continue;
      const size_t at = static_cast<size_t>(entries) * 5;
      ThvMemory::WriteWord(tableKey_.data(), at, static_cast<uint16_t>(i + 1));
      ThvMemory::WriteWord(tableKey_.data(), at + 2, static_cast<uint16_t>(columns_[i].OccupiedBytes()));
      ThvMemory::WriteByte(tableKey_.data(), at + 4, columns_[i].type);
      ++entries;
      break;
    }
  }
}

// --- writing ---------------------------------------------------------------------

void TVlnDataFile1::WriteHeader(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) {
  // A capacity the reader refuses would make a file that never opens.
  if (capacity_ <= 0) VlnRaiseEngineError(vleOutOfRange, FileName());
  if (level_ == 5) {
    WriteHeader5(candidateKeys, foreignKeys);
  } else {
    WriteHeader1To4(candidateKeys, foreignKeys);
  }
}

// The counterpart of ReadDescriptors1To4; sizes, offsets and conditions in the two must change
// together.
void TVlnDataFile1::WriteDescriptors1To4(THeaderWriter& w) {
  for (const TColumnDefinition& c : columns_) {
    const bool link = IsLinkType(c.type);
    const uint16_t storedSize = c.type == kTypeRelation ? 0 : static_cast<uint16_t>(c.size);
    const uint8_t nibble = VlnFlagsToNibble(c.flags);
    if (level_ <= 2) {
      uint8_t d[46] = {};
      d[0] = c.kind;
      d[1] = c.number;
      // For links the name field ends earlier, because the link values start at byte 38.
      const int room = link ? 35 : kColumnNameLength;
      std::string field = VlnStoredNameField(c, room);
      if (level_ == 1) VlnAnsiToOemStr(field);
      ThvMemory::WriteShortStr(d, 2, field, room);
      if (link) {
        d[38] = static_cast<uint8_t>(c.link1);
        d[39] = static_cast<uint8_t>(c.link2);
        d[40] = c.link3;
        ThvMemory::WriteWord(d, 41, static_cast<uint16_t>(c.link4));
      }
      d[43] = static_cast<uint8_t>(storedSize);
      d[44] = static_cast<uint8_t>(VlnStoredWidth(c));
      // Flag nibble 2 and type 1 give 0x21, which the reader takes apart again.
      d[45] = static_cast<uint8_t>((nibble << 4) | (c.type & 0x0F));
      w.Raw(d, sizeof d);
    } else if (level_ == 3) {
      uint8_t d[54] = {};
      d[0] = c.kind;
      d[1] = c.number;
      ThvMemory::WriteShortStr(d, 2, VlnStoredNameField(c, kColumnNameLength), kColumnNameLength);
      ThvMemory::WriteWord(d, 43, storedSize);
      ThvMemory::WriteWord(d, 45, static_cast<uint16_t>(VlnStoredWidth(c)));
      d[47] = c.type;
      d[48] = nibble;
      w.Raw(d, sizeof d);
    } else {
      w.Text8(c.name);
      w.Word(static_cast<uint16_t>(c.size));
      w.Byte(c.type);
      w.Int(static_cast<int32_t>(c.flags | kFlagLevel4Stored));
      if (link) w.Text8(c.linkedTable);
      if (c.type == kTypeFloat || c.type == kTypeEnum || c.type == kTypeTime) {
        w.Word(static_cast<uint16_t>(VlnStoredWidth(c)));
      }
    }
  }
}

void TVlnDataFile1::WriteHeader1To4(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) {
  // The password is checked before anything is built, so a wrong one leaves the file as it is.
  std::string marker = MarkerForMethod();
  if (!CheckPassword(marker)) VlnRaiseEngineError(vleBadPassword, FileName());

  THeaderWriter w;
  // These fields are written in sequence, but the reader finds them by the offsets of
  // VlnDataFileLayout, so neither order nor width may change here alone.
  if (level_ >= 2) {
    w.Int(static_cast<int32_t>(kDataFileMagic));
    w.Word(static_cast<uint16_t>(level_));
  }
  if (level_ >= 3) w.ShortStr(languageDriver_, 3);
  w.Int(recordCount_);
  w.Word(recordLength_);
  w.Word(static_cast<uint16_t>(columns_.size()));
  if (level_ == 4) w.Int(capacity_);
  std::vector<uint8_t> area;
  if (!BuildIndexArea(area)) VlnRaiseEngineError(vleTooManyIndexes, FileName());
  w.Raw(area.data(), area.size());

  WriteDescriptors1To4(w);
  // Scrambled only now, because CheckPassword above needed the plain marker. The copy is
  // overwritten once it has been stored.
  VlnScrambleMarker(marker);
  w.ShortStr(marker, kMarkerLength);
  std::fill(marker.begin(), marker.end(), '\0');
  if (level_ == 4) {
    // Random letters around two known values: ReadHeader1To4 finds the record length and the
    // column count here again if the password is right.
    std::u16string text = hvRandomLowerStr(kCheckTextUnits, kCheckTextUnits);
    text[7] = static_cast<char16_t>(recordLength_);
    text[31] = static_cast<char16_t>(columns_.size());
    uint8_t b[2 * kCheckTextUnits];
    for (size_t k = 0; k < text.size(); ++k) ThvMemory::WriteWord(b, 2 * k, text[k]);
    if (Encrypts()) encryption_->Encrypt(b, sizeof b);
    w.Word(kCheckTextUnits);
    w.Raw(b, sizeof b);
  }
  for (const TColumnDefinition& c : columns_) {
    if (c.type != kTypeEnum) continue;
    const std::vector<std::u16string> values = SplitLines(c.enumValues);
    // Writes exactly as many names as the width announces, since the reader goes by the width. A
    // width of 4 with only three values gets an empty fourth name.
    for (size_t j = 0; j < static_cast<size_t>(c.width & 0x0F); ++j) {
      std::string v = j < values.size() ? hvWideToAnsi(values[j]) : std::string();
      if (level_ == 1) VlnAnsiToOemStr(v);
      w.ShortStr(v, kEnumNameLength);
    }
  }
  if (level_ < 4) {
    for (const TColumnDefinition& c : columns_) {
      if (!(c.flags & kFlagCalculated)) continue;
      std::string e = hvWideToAnsi(c.expression);
      // An expression too long for its slot raises, as cutting it would store a different formula.
      // An empty one still fills its slot, because the reader expects one for each calculated
      // column.
      if (e.size() > static_cast<size_t>(kOldExpressionLength)) CreationFailed();
      if (level_ == 1) VlnAnsiToOemStr(e);
      w.ShortStr(e, kOldExpressionLength);
    }
  } else {
    // Must count by the same test as the loop below, or the reader would take the wrong number of
    // pairs.
    const auto withExpression =
        std::count_if(columns_.begin(), columns_.end(), [](const TColumnDefinition& c) { return !c.expression.empty(); });
    w.Word(CountOf(static_cast<size_t>(withExpression)));
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].expression.empty()) continue;
      w.Word(static_cast<uint16_t>(i + 1));
      w.Text16(columns_[i].expression);
    }
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!(columns_[i].flags & kFlagRange)) continue;
    // A column with the range flag but no entry in ranges_ stores 0 and 0, because the reader
    // expects two limits for it in any case.
    double lower = 0, upper = 0;
    for (const TValueRange& range : ranges_) {
      if (range.column == static_cast<int16_t>(i + 1)) {
        lower = range.lower;
        upper = range.upper;
      }
    }
    if (level_ == 1) {
      w.Real48(lower);
      w.Real48(upper);
    } else {
      w.Double(lower);
      w.Double(upper);
    }
  }
  if (level_ == 4) {
    // A null list is written as an empty one, with count 0.
    const int candidates = candidateKeys ? candidateKeys->GetCount() : 0;
    w.Word(CountOf(static_cast<size_t>(candidates)));
    for (int i = 0; i < candidates; ++i) {
      const auto* k = candidateKeys->ItemAs<TVlnCandidateKeyDef>(i);
      w.Byte(k->Kind());
      w.Text8(k->Name());
      w.Text8(k->GetFieldText());
    }
    w.Word(CountOf(constraints_.size()));
    for (const TConstraint& constraint : constraints_) {
      w.Text8(constraint.name);
      w.Text16(constraint.expression);
    }
    const int foreign = foreignKeys ? foreignKeys->GetCount() : 0;
    w.Word(CountOf(static_cast<size_t>(foreign)));
    for (int i = 0; i < foreign; ++i) {
      const auto* f = foreignKeys->ItemAs<TVlnForeignKeyDef>(i);
      w.Text8(f->Name());
      w.Text8(f->ParentTable());
      w.Text16(hvAnsiToWide(f->GetParentFieldsText()));
      w.Text16(hvAnsiToWide(f->GetFieldsText()));
      w.Byte(f->UpdateAction());
      w.Byte(f->UpdateAction());
      w.Byte(f->DeleteAction());
    }
  }
  if (HasRecordIdType()) {
    w.Raw(tableKey_.data(), tableKey_.size());
    w.Int(autoIncStart_);
  }
  position_ = w.Size();
  if (WriteAt(w.Bytes().data(), static_cast<int32_t>(w.Size()), false, 0) < 0) CreationFailed();
}

// Builds the block in b first, because its padded length must be known before the front can be
// completed, and encrypts it there. Front, index area and block then go to the file in one write,
// which itself does not encrypt.
void TVlnDataFile1::WriteHeader5(TVlnNamedDefs* candidateKeys, TVlnNamedDefs* foreignKeys) {
  if (!SetupEncryption()) VlnRaiseEngineError(vleBadPassword, FileName());
  // The password field holds 40 units; a longer protection password could
  // never be matched again.
  if (method_ == temProtection && password_.size() > static_cast<size_t>(kLevel5PasswordUnits)) {
    VlnRaiseEngineError(vleBadPassword, FileName());
  }
  THeaderWriter b;
  std::u16string check = hvRandomLowerStr(kCheckTextUnits, kCheckTextUnits);
  check[7] = u'v';
  check[24] = u'l';
  check[37] = u'n';
  b.Word(kCheckTextUnits);
  for (char16_t u : check) b.Word(u);
  if (method_ == temProtection) {
    std::string scrambled = hvWideToAnsi(password_);
    VlnScrambleMarker(scrambled);
    std::u16string field = hvAnsiToWide(scrambled);
    b.FixedText16(field, kLevel5PasswordUnits);
    std::fill(scrambled.begin(), scrambled.end(), '\0');
    std::fill(field.begin(), field.end(), u'\0');
  } else {
    // The empty field still takes its full length, so what follows stays in the same place for
    // every method.
    b.FixedText16(std::u16string(), kLevel5PasswordUnits);
  }
  b.Text16(hvAnsiToWide(languageDriver_));
  b.Int(capacity_);
  b.Int(0);
  b.Word(recordLength_);
  b.Word(0);
  const std::u16string keyText = TableKeyText();
  b.Text16(keyText);
  if (!keyText.empty()) b.Byte(0);
  b.Word(static_cast<uint16_t>(columns_.size()));
  for (const TColumnDefinition& c : columns_) {
    b.Byte(c.type);
    b.Text16(hvAnsiToWide(c.name));
    b.Int(static_cast<int32_t>(c.flags));
    b.Word(static_cast<uint16_t>(c.OccupiedBytes()));
    b.Text16(c.expression);
    switch (c.type) {
      case kTypeString:
      case kTypeWideString:
        b.Text16(hvAnsiToWide(c.textAttribute));
        b.Word(static_cast<uint16_t>(VlnFieldCharCapacity(c)));
        break;
      case kTypeFloat:
      case kTypeTime:
        b.Byte(static_cast<uint8_t>(c.width & 0xFF));
        break;
      case kTypeMemo:
      case kTypeWideMemo:
        b.Text16(hvAnsiToWide(c.textAttribute));
        break;
      case kTypeEnum:
        b.Text16(c.enumValues);
        break;
      case kTypeLink:
      case kTypeRelation:
        b.Text16(hvAnsiToWide(c.linkedTable));
        break;
      default:
        break;
    }
  }
  const int candidates = candidateKeys ? candidateKeys->GetCount() : 0;
  b.Word(CountOf(static_cast<size_t>(candidates)));
  for (int i = 0; i < candidates; ++i) {
    const auto* k = candidateKeys->ItemAs<TVlnCandidateKeyDef>(i);
    b.Byte(k->Kind());
    b.Text16(hvAnsiToWide(k->Name()));
    b.Text16(k->GetFieldNamesW());
  }
  b.Word(CountOf(constraints_.size()));
  for (const TConstraint& constraint : constraints_) {
    b.Text16(hvAnsiToWide(constraint.name));
    b.Text16(constraint.expression);
    b.Text16(constraint.secondText);
  }
  const int foreign = foreignKeys ? foreignKeys->GetCount() : 0;
  b.Word(CountOf(static_cast<size_t>(foreign)));
  for (int i = 0; i < foreign; ++i) {
    const auto* f = foreignKeys->ItemAs<TVlnForeignKeyDef>(i);
    b.Text16(hvAnsiToWide(f->Name()));
    b.Text16(f->GetFieldNamesW());
    b.Text16(hvAnsiToWide(f->ParentTable()));
    b.Text16(f->GetParentFieldNamesW());
    b.Byte(f->UpdateAction());
    b.Byte(f->DeleteAction());
  }
  // Rounds up to the second multiple ahead, so there are always more than kHeaderAlignment bytes
  // of padding. If the alignment were 512 and the end at 1000, (1000 + 1024) / 512 gives 3, a
  // header of 1536 bytes with 536 of padding.
  const uint64_t content = b.Size();
  const uint64_t headerSize = (kLevel5BlockOffset + content + 2 * kHeaderAlignment) / kHeaderAlignment * kHeaderAlignment;
  // The length is stored and passed on as a signed 32-bit value, so a larger header is refused
  // before the casts below.
  if (headerSize > INT32_MAX) CreationFailed();
  const uint64_t blockLength = headerSize - kLevel5BlockOffset;
  // The padding comes before the encryption, since the reader decrypts the whole block length in
  // one go.
  b.Zeros(blockLength - content);
  if (Encrypts()) encryption_->Encrypt(b.Bytes().data(), static_cast<int32_t>(blockLength));

  THeaderWriter w;
  w.Int(static_cast<int32_t>(kDataFileMagic));
  w.Word(5);
  // Method, counts, index area and block length stay in the clear; the reader needs them before it
  // can decrypt the block.
  w.Byte(method_);
  w.Int(recordCount_);
  w.Int(0);
  w.Int(autoIncStart_);
  w.Int(0);
  std::vector<uint8_t> area;
  if (!BuildIndexArea(area)) VlnRaiseEngineError(vleTooManyIndexes, FileName());
  w.Raw(area.data(), area.size());
  w.Int(static_cast<int32_t>(blockLength));
  w.Raw(b.Bytes().data(), b.Size());
  // The block is already in w, so the working copy is overwritten before the write, which may
  // raise.
  std::fill(b.Bytes().begin(), b.Bytes().end(), 0);
  position_ = headerSize;
  if (WriteAt(w.Bytes().data(), static_cast<int32_t>(w.Size()), false, 0) < 0) CreationFailed();
}
