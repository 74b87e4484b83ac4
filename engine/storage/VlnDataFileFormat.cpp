/*
 * Turns the parts of a data file header into bytes and back: per-level layout numbers, rules for
 * column types, packed flag and name fields, and a byte writer and reader. The writer appends to
 * one growing buffer, so fields must be written in file order; the patch calls alone go back to an
 * earlier offset. The reader fetches bytes through a source callback and checks every request
 * against its end first. Both report trouble by raising an engine error, not by a return value.
 */
#include "engine/storage/VlnDataFileFormat.h"

#include <cstring>

#include "foundation/VlnCollation.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

const char kCreationError[] = "Internal file creation error";

}  // namespace

// The level is not checked: whatever lies outside 1 to 4 gets the level 5 row.
TDataFileFixedLayout VlnDataFileLayout(int level) {
  switch (level) {
    case 1:
      return {0, 4, 6, -1, -1, 8, 5, 13, 67};
    case 2:
      return {6, 10, 12, -1, -1, 14, 15, 45, 677};
    case 3:
      return {10, 14, 16, -1, 6, 18, 15, 45, 677};
    case 4:
      return {10, 14, 16, 18, 6, 22, 50, 45, 2252};
    default:
      return {7, -1, -1, -1, -1, kLevel5IndexAreaOffset, 50, 90, 4502};
  }
}

bool VlnTypeAllowsNull(int type, int level) {
  if (type == kTypeRecordId) return false;
  if (level >= 4) return true;
  return type != kTypeChar && type != kTypeString && type != kTypeWideString;
}

// A type can accept null and still need no flag byte. kTypeChar, for example, gets one from level
// 4 on, because below that it accepts no null at all.
bool VlnNeedsNullFlagByte(int type, int level) {
  if (!VlnTypeAllowsNull(type, level)) return false;
  switch (type) {
    case kTypeDate:
    case kTypeMemo:
    case kTypeEnum:
    case kTypeLink:
    case kTypeBlob:
    case kTypeRelation:
    case kTypeWideMemo:
      return false;
    default:
      return true;
  }
}

// A type not listed, such as kTypeString or kTypeTime, yields 0, which callers must take as no
// answer and not as an empty column.
int VlnFixedTypeWidth(int type, int level) {
  switch (type) {
    case kTypeChar:
    case kTypeByte:
    case kTypeBoolean:
    case kTypeEnum:
      return 1;
    case kTypeSmallInt:
      return 2;
    case kTypeFloat:
      return level == 1 ? 6 : 8;
    case kTypeDate:
    case kTypeMemo:
    case kTypeRecordId:
    case kTypeLink:
    case kTypeBlob:
    case kTypeLongInt:
    case kTypeWideMemo:
      return 4;
    case kTypeDateTime:
    case kTypeLargeInt:
      return 8;
    case kTypeGuid:
      return 16;
    default:
      return 0;
  }
}

// Bit 3 has two uses: with kFlagUnindexedLink set it is forced on, whatever the flags held there.
// Low bits 0x02 with that flag give 0x0A.
uint8_t VlnFlagsToNibble(uint32_t flags) {
  if (flags & kFlagUnindexedLink) return static_cast<uint8_t>((flags & 0x07) | 0x08);
  return static_cast<uint8_t>(flags & 0x0F);
}

// Type and level are needed because the nibble alone is ambiguous: bit 3 means kFlagUnindexedLink
// for record ids and links. Types that accept null without a flag byte get kFlagNullDeclared even
// when bit 3 is clear.
uint32_t VlnNibbleToFlags(uint8_t nibble, int type, int level) {
  uint32_t flags = nibble & 0x0F;
  const bool bit3 = (nibble & 0x08) != 0;
  if (bit3 || (VlnTypeAllowsNull(type, level) && !VlnNeedsNullFlagByte(type, level))) flags |= kFlagNullDeclared;
  if (bit3 && (type == kTypeRecordId || type == kTypeLink)) flags = (flags & ~kFlagNullByte) | kFlagUnindexedLink;
  return flags;
}

int16_t VlnStoredWidth(const TColumnDefinition& c) {
  // Only the low four bits of the width survive: a width of 2 is stored as 0xF2.
  if (c.type == kTypeFloat) return static_cast<int16_t>(0xF0 | (c.width & 0x0F));
  if (c.type == kTypeTime) return 5;
  return c.width;
}

std::string VlnStoredNameField(const TColumnDefinition& c, int maxLength) {
  std::string field = c.name;
  if (c.type == kTypeLink || c.type == kTypeRelation) field += "(" + c.linkedTable + ")";
  // The cut may take the closing parenthesis: "Owner(People)" at 12 characters becomes
  // "Owner(People". VlnSplitNameField still finds "People" in it.
  if (field.size() > static_cast<size_t>(maxLength)) field.resize(static_cast<size_t>(maxLength));
  return field;
}

void VlnSplitNameField(const std::string& field, bool isLink, std::string& name, std::string& linkedTable) {
  size_t n = 0;
  while (n < field.size() && (VlnIsNameChar(static_cast<unsigned char>(field[n])) || field[n] == '.')) ++n;
  name = field.substr(0, n);
  while (!name.empty() && name.back() == '_') name.pop_back();
  linkedTable.clear();
  if (!isLink) return;
  const size_t open = field.find('(');
  if (open == std::string::npos) return;
  const size_t close = field.find(')', open + 1);
  // Without a closing parenthesis, the rest of the field is the table name.
  linkedTable = field.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  if (linkedTable.size() > static_cast<size_t>(kColumnNameLength)) linkedTable.resize(kColumnNameLength);
}

// --- THeaderWriter -------------------------------------------------------------

void THeaderWriter::Byte(uint8_t v) { bytes_.push_back(v); }

void THeaderWriter::Word(uint16_t v) {
  const size_t at = bytes_.size();
  // The buffer grows before its address is taken, since growing may move it. The other number
  // writers keep this order.
  bytes_.resize(at + 2);
  ThvMemory::WriteWord(bytes_.data(), at, v);
}

void THeaderWriter::Int(int32_t v) {
  const size_t at = bytes_.size();
  bytes_.resize(at + 4);
  ThvMemory::WriteInteger(bytes_.data(), at, v);
}

void THeaderWriter::Double(double v) {
  const size_t at = bytes_.size();
  bytes_.resize(at + 8);
  ThvMemory::WriteDouble(bytes_.data(), at, v);
}

void THeaderWriter::Real48(double v) {
  const size_t at = bytes_.size();
  bytes_.resize(at + 6);
  ThvMemory::WriteReal48(bytes_.data(), at, hvDoubleToReal48(v));
}

void THeaderWriter::Zeros(size_t n) { bytes_.resize(bytes_.size() + n, 0); }

void THeaderWriter::Raw(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }

// Takes n + 1 bytes whatever the text length, zero-filled, so the fields behind it stay at fixed
// offsets.
void THeaderWriter::ShortStr(const std::string& s, int n) {
  const size_t at = bytes_.size();
  bytes_.resize(at + 1 + static_cast<size_t>(n), 0);
  ThvMemory::WriteShortStr(bytes_.data(), at, s, n);
}

void THeaderWriter::Text8(const std::string& s) {
  if (s.size() > 0xFFFF) VlnRaiseEngineError(vleWriteError, kCreationError);
  Word(static_cast<uint16_t>(s.size()));
  Raw(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The stored count is in 16-bit units, not bytes: three units take 2 + 6 = 8 bytes.
void THeaderWriter::Text16(const std::u16string& s) {
  if (s.size() > 0xFFFF) VlnRaiseEngineError(vleWriteError, kCreationError);
  Word(static_cast<uint16_t>(s.size()));
  for (char16_t c : s) Word(c);
}

// Always fills 2 + 2 * n bytes: "abc" with n = 10 takes 2 + 6 + 14 = 22. Longer text raises an
// error and is not cut.
void THeaderWriter::FixedText16(const std::u16string& s, int n) {
  if (s.size() > static_cast<size_t>(n)) VlnRaiseEngineError(vleWriteError, kCreationError);
  Word(static_cast<uint16_t>(s.size()));
  for (char16_t c : s) Word(c);
  Zeros(2 * (static_cast<size_t>(n) - s.size()));
}

// Both bytes at offset must already have been written; the buffer does not grow here.
void THeaderWriter::PatchWord(size_t offset, uint16_t v) { ThvMemory::WriteWord(bytes_.data(), offset, v); }

void THeaderWriter::PatchInt(size_t offset, int32_t v) { ThvMemory::WriteInteger(bytes_.data(), offset, v); }

// --- THeaderReader -------------------------------------------------------------

THeaderReader::THeaderReader(Source source, uint64_t position, uint64_t end, int pastEndError, std::string argument)
    : source_(std::move(source)),
      position_(position),
      end_(end),
      pastEndError_(pastEndError),
      argument_(std::move(argument)) {}

void THeaderReader::Seek(uint64_t position) {
  // Standing exactly at the end is allowed; the next read of a byte then raises.
  if (position > end_) VlnRaiseEngineError(pastEndError_, argument_);
  position_ = position;
}

void THeaderReader::Skip(uint64_t n) {
  Need(n);
  position_ += n;
}

void THeaderReader::Need(uint64_t n) {
  // Subtracting avoids the overflow that position_ + n could cause, and the first test keeps the
  // difference from wrapping. At position 90 of 100, 10 bytes pass and 11 raise.
  if (position_ > end_ || n > end_ - position_) VlnRaiseEngineError(pastEndError_, argument_);
}

void THeaderReader::Raw(uint8_t* dest, size_t n) {
  Need(n);
  // A source that fails inside the bounds raises vleReadError, distinct from pastEndError_. The
  // position moves only after success.
  if (n > 0 && !source_(position_, dest, n)) VlnRaiseEngineError(vleReadError, argument_);
  position_ += n;
}

uint8_t THeaderReader::Byte() {
  uint8_t b[1];
  Raw(b, 1);
  return b[0];
}

uint16_t THeaderReader::Word() {
  uint8_t b[2];
  Raw(b, 2);
  return ThvMemory::ReadWord(b, 0);
}

int32_t THeaderReader::Int() {
  uint8_t b[4];
  Raw(b, 4);
  return ThvMemory::ReadInteger(b, 0);
}

double THeaderReader::Double() {
  uint8_t b[8];
  Raw(b, 8);
  return ThvMemory::ReadDouble(b, 0);
}

double THeaderReader::Real48() {
  uint8_t b[6];
  Raw(b, 6);
  return ThvMemory::ReadReal48(b, 0);
}

std::string THeaderReader::ShortStr(int n) {
  std::vector<uint8_t> b(1 + static_cast<size_t>(n));
  Raw(b.data(), b.size());
  // A length byte larger than the field is lowered to n, so 200 in a field of 31 gives 31
  // characters.
  const size_t len = std::min<size_t>(b[0], static_cast<size_t>(n));
  return std::string(reinterpret_cast<const char*>(b.data()) + 1, len);
}

std::string THeaderReader::Text8() {
  const uint16_t n = Word();
  // The count comes from the file, so it is checked before memory is taken for it.
  Need(n);
  std::string s(n, '\0');
  Raw(reinterpret_cast<uint8_t*>(s.data()), n);
  return s;
}

std::u16string THeaderReader::Text16() {
  const uint16_t n = Word();
  Need(2ull * n);
  std::vector<uint8_t> b(2ull * n);
  Raw(b.data(), b.size());
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(ThvMemory::ReadWord(b.data(), 2 * i));
  return s;
}

std::u16string THeaderReader::FixedText16(int n, int tooLongError) {
  std::vector<uint8_t> b(2 + 2 * static_cast<size_t>(n));
  Raw(b.data(), b.size());
  const uint16_t count = ThvMemory::ReadWord(b.data(), 0);
  // The whole field has been consumed by now. A count above n would index past the buffer below,
  // so it raises the caller's error.
  if (count > n) VlnRaiseEngineError(tooLongError, argument_);
  std::u16string s(count, u'\0');
  for (size_t i = 0; i < count; ++i) s[i] = static_cast<char16_t>(ThvMemory::ReadWord(b.data(), 2 + 2 * i));
  return s;
}

THeaderReader::Source VlnBufferSource(const std::vector<uint8_t>& buffer) {
  // The buffer is captured by reference: it must outlive the returned source and each reader that
  // holds a copy.
  return [&buffer](uint64_t position, uint8_t* dest, size_t count) {
    if (position > buffer.size() || count > buffer.size() - position) return false;
    ThvMemory::Copy(buffer.data(), static_cast<size_t>(position), dest, 0, count);
    return true;
  };
}
