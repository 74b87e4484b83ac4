// dBase file descriptor: open, create, records and field values.  Memo
// files are handled in VlnDBaseMemo.cpp.  Every header value read from the
// file is checked against the file's size and the record length before it
// decides an offset or an allocation (see VlnDBase.h).
#include "engine/relations/external/VlnDBase.h"

#include <algorithm>
#include <cctype>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnNumberText.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

// The exclusive open modes are what let VlnDBaseReadRecord keep records in memory: no other opener
// can change the file behind the cache.
constexpr uint8_t kOpenReadExclusive = 0x10;
constexpr uint8_t kOpenReadWriteExclusive = 0x12;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;
// Upper bound in bytes for one cached run of records: with a record length of 100, a run is 65536
// / 100 = 655 records.
constexpr int32_t kReadRun = 1 << 16;

// Call this only with a non-zero stream status. Negative values pass through and positive ones
// become -vseRead, so callers can rely on failures being negative.
int16_t StreamStatus(int16_t status) { return status < 0 ? status : static_cast<int16_t>(-vseRead); }

// VlnDBaseCopyStructure writes 0x03 or 0x83, so both must stay in this list for exported files to
// be opened again.
bool IsKnownVersion(uint8_t v) { return v == 0x03 || v == 0x83 || v == 0x8B || v == 0xF5; }

// Strips only the blank (0x20) on both sides; NULs and tabs stay. All blanks, or n = 0, give the
// empty string.
std::string Trimmed(const uint8_t* p, int n) {
  int a = 0;
  int b = n;
  while (a < b && p[a] == ' ') ++a;
  while (b > a && p[b - 1] == ' ') --b;
  return std::string(reinterpret_cast<const char*>(p + a), static_cast<size_t>(b - a));
}

// Reads the field descriptors and checks them against the header; the
// descriptor list ends at the header's end mark or at the header length.
int16_t ReadFields(TVlnDBaseFile& f, int64_t fileSize) {
  // The division drops the end mark: a header length of 129 gives (129 - 32) / 32 = 3 descriptors
  // with one byte left over. VlnDBaseOpen has already made sure the length is at least 33, so the
  // count cannot be negative.
  const int fieldCount = (f.HeaderLength() - kDBaseHeaderSize) / kDBaseFieldSize;
  std::vector<uint8_t> block(static_cast<size_t>(fieldCount) * kDBaseFieldSize);
  if (!block.empty()) {
    const int16_t s = f.Stream->ReadAt(static_cast<int32_t>(block.size()), block.data(), kDBaseHeaderSize, false);
    if (s != 0) return StreamStatus(s);
  }
  // Byte 0 of a record is the deletion byte, so the first field starts at 1. Positions are summed
  // from the field lengths; the position stored in the descriptor is not used.
  int32_t position = 1;
  for (int i = 0; i < fieldCount; ++i) {
    const uint8_t* p = block.data() + static_cast<size_t>(i) * kDBaseFieldSize;
    // The end mark may come before the space the header length allows, and what follows it is not
    // a field.
    if (p[0] == kHeaderEnd) break;
    TDBaseField field;
    std::copy_n(p, kDBaseFieldSize, field.bytes.begin());
    field.position = position;
    position += field.Length();
    // position is now the first byte behind the field, so equality is allowed: lengths 5 and 5
    // give 1, 6, 11, which just fits a record length of 11. This check is what lets the field
    // routines index Record without testing again.
    if (position > f.RecordLength()) return kDBaseDamaged;
    f.Fields.push_back(field);
  }
  (void)fileSize;
  return 0;
}

}  // namespace

// A name that fills all 11 bytes has no NUL; the search then stops at byte 11 and does not run
// into the type letter.
std::string TDBaseField::Name() const {
  const auto end = std::find(bytes.begin(), bytes.begin() + 11, 0);
  return std::string(bytes.begin(), end);
}

// The counts and lengths are decoded from Header on each call and kept nowhere else, so changing
// the header bytes, as VlnDBaseWriteRecord does when appending, changes them for every routine at
// once.
int32_t TVlnDBaseFile::RecordCount() const { return ThvMemory::ReadInteger(Header.data(), 4); }
uint16_t TVlnDBaseFile::HeaderLength() const { return ThvMemory::ReadWord(Header.data(), 8); }
uint16_t TVlnDBaseFile::RecordLength() const { return ThvMemory::ReadWord(Header.data(), 10); }

const TDBaseField* TVlnDBaseFile::Field(int n) const {
  return n >= 1 && n <= FieldCount() ? &Fields[static_cast<size_t>(n - 1)] : nullptr;
}

// Splits at the first two points and pads day and month to two digits: "5.3.2024 14:30" gives
// "20240305".
std::string VlnDateDigits(const std::string& text) {
  // D.M.YYYY with one or two digits for day and month; a time may follow
  // after a blank or "_".
  const std::string date = text.substr(0, text.find_first_of(" _"));
  const size_t p1 = date.find('.');
  // Without a first point the second search is skipped, because npos + 1 would wrap to 0 and
  // search from the start.
  const size_t p2 = p1 == std::string::npos ? p1 : date.find('.', p1 + 1);
  if (p2 == std::string::npos) return std::string();
  const std::string d = date.substr(0, p1);
  const std::string m = date.substr(p1 + 1, p2 - p1 - 1);
  // The year is everything behind the second point, so a third point ends up in it and fails the
  // digit test.
  const std::string y = date.substr(p2 + 1);
  auto digits = [](const std::string& s, size_t lo, size_t hi) {
    return s.size() >= lo && s.size() <= hi &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(d, 1, 2) || !digits(m, 1, 2) || !digits(y, 4, 4)) return std::string();
  return y + VlnPadLeft(m, 2, '0') + VlnPadLeft(d, 2, '0');
}

// The point of the old extension is kept: "stock.dbf" with "dbt" gives "stock.dbt". A name under
// three characters has nothing to replace and gets the extension appended.
std::string VlnDBaseMemoName(const std::string& dbfName, const char* extension) {
  return dbfName.size() < 3 ? dbfName + extension : dbfName.substr(0, dbfName.size() - 3) + extension;
}

// --- reading -------------------------------------------------------------------------------

int16_t VlnDBaseOpen(ThvFileSystem* fs, const std::string& name, TVlnDBaseFile& f) {
  f.FileName = name;
  f.FileSystem = fs;
  f.BlockSize = kDBaseMemoBlock;
  f.DBaseMemoStyle = true;
  f.MemoOpen = false;
  f.Fields.clear();
  f.Stream = std::make_unique<ThvFileSystemStream>(fs);
  int16_t s = f.Stream->OpenFile(name, kOpenReadExclusive);
  if (s == 0) s = f.Stream->ReadAt(kDBaseHeaderSize, f.Header.data(), 0, false);
  if (s == 0 && !IsKnownVersion(f.Version())) s = kDBaseUnknownVersion;
  // The sum below is done in 64 bits, since count times record length can exceed 32. A header of
  // 129 bytes with 10 records of 50 needs a file of at least 629 bytes; the final 0x1A is not
  // required.
  const int64_t size = s == 0 ? f.Stream->Size() : 0;
  // The header, its field list and every record the header counts must lie
  // inside the file; a record needs its deletion byte at least.
  if (s == 0 && (f.HeaderLength() < kDBaseHeaderSize + 1 || f.RecordLength() < 1 || f.RecordCount() < 0 ||
                 f.HeaderLength() + static_cast<int64_t>(f.RecordCount()) * f.RecordLength() > size))
    s = kDBaseDamaged;
  if (s == 0) s = ReadFields(f, size);
  if (s != 0) {
    // Without a stream, VlnDBaseReadRecord refuses every call, so a failed open leaves nothing
    // that can be read by mistake.
    f.Stream.reset();
    f.Fields.clear();
    return s < 0 ? s : StreamStatus(s);
  }
  if (std::any_of(f.Fields.begin(), f.Fields.end(), [](const TDBaseField& x) { return x.Type() == 'M'; })) {
    f.MemoFile = std::make_unique<ThvFileSystemStream>(fs);
    // Both spellings are tried because a file system may distinguish upper and lower case. A .dbt
    // wins over an .fpt when both exist.
    if (f.MemoFile->OpenFile(VlnDBaseMemoName(name, "DBT"), kOpenReadExclusive) != 0 &&
        f.MemoFile->OpenFile(VlnDBaseMemoName(name, "dbt"), kOpenReadExclusive) != 0) {
      f.DBaseMemoStyle = false;
      uint8_t head[8] = {};
      if ((f.MemoFile->OpenFile(VlnDBaseMemoName(name, "FPT"), kOpenReadExclusive) == 0 ||
           f.MemoFile->OpenFile(VlnDBaseMemoName(name, "fpt"), kOpenReadExclusive) == 0) &&
          f.MemoFile->ReadAt(8, head, 0, false) == 0) {
        // Big-endian, unlike the .dbf header: bytes 0x02 0x00 give a block size of 512.
        f.BlockSize = static_cast<uint32_t>(head[6]) << 8 | head[7];
      } else {
        f.MemoFile.reset();
      }
    }
    // A missing or unusable memo file leaves the memos empty.
    f.MemoOpen = true;
  }
  // The blank in byte 0 means "not deleted". The extra byte holds the end mark, which
  // VlnDBaseWriteRecord sends along with the last record.
  f.Record.assign(f.RecordLength() + size_t{1}, ' ');
  f.Record.back() = kFileEnd;
  // A count of 0 makes the cached range empty, so the first read goes to the file whatever
  // CacheFirst holds from an earlier use.
  f.CacheCount = 0;
  return 0;
}

// Copies record k (1-based) into f.Record, where VlnDBaseFieldText and VlnDBaseIsDeleted look at
// it. The next call overwrites it.
int16_t VlnDBaseReadRecord(TVlnDBaseFile& f, int32_t k) {
  if (!f.Stream || k < 1 || k > f.RecordCount()) return static_cast<int16_t>(-vseRead);
  const int32_t length = f.RecordLength();
  // Records are read in runs: the file is open exclusively, so what was
  // read stays true while it is open.
  if (k < f.CacheFirst || k >= f.CacheFirst + f.CacheCount) {
    // The run starts at k and stops at the last record: for k = 95 of 100 records of length 100, 6
    // records are read, not 655. Reading in ascending order therefore gains most.
    const int32_t count = std::min<int32_t>(std::max<int32_t>(1, kReadRun / length), f.RecordCount() - k + 1);
    f.Cache.resize(static_cast<size_t>(count) * length);
    const int64_t pos = f.HeaderLength() + static_cast<int64_t>(k - 1) * length;
    const int16_t s = f.Stream->ReadAt(static_cast<int32_t>(f.Cache.size()), f.Cache.data(), pos, false);
    // Cleared before the status is tested: the buffer has already been resized and perhaps partly
    // overwritten, so after a failed read the old range must not count as valid.
    f.CacheCount = 0;
    if (s != 0) return StreamStatus(s);
    f.CacheFirst = k;
    f.CacheCount = count;
  }
  // Copies only the record itself; the end mark behind it in f.Record stays in place.
  std::copy_n(f.Cache.begin() + static_cast<std::ptrdiff_t>(k - f.CacheFirst) * length, length, f.Record.begin());
  return 0;
}

bool VlnDBaseIsDeleted(const TVlnDBaseFile& f) { return !f.Record.empty() && f.Record[0] == '*'; }

// Changes only the record buffer; the file follows with the next VlnDBaseWriteRecord.
void VlnDBaseMarkNotDeleted(TVlnDBaseFile& f) {
  if (!f.Record.empty()) f.Record[0] = ' ';
}

// Unlike TDBaseField::Name, this returns all 11 name bytes, including any NULs, so a found field
// always gives a string of length 11.
std::string VlnDBaseFieldName(const TVlnDBaseFile& f, int n) {
  const TDBaseField* field = f.Field(n);
  return field ? std::string(field->bytes.begin(), field->bytes.begin() + 11) : std::string();
}

// Works on the record last placed in f.Record. Numbers come back as their stored text with the
// blanks trimmed, without conversion; unknown field types and field numbers give the empty string.
std::string VlnDBaseFieldText(TVlnDBaseFile& f, int n) {
  const TDBaseField* field = f.Field(n);
  if (!field) return std::string();
  const uint8_t* p = f.Record.data() + field->position;
  const int length = field->Length();
  switch (field->Type()) {
    case 'C':
    case 'F':
    case 'N':
      return Trimmed(p, length);
    case 'D': {
      // A field shorter than 8 bytes is not read as a date, because the 8 bytes would reach into
      // the next field. Stored "20240305" becomes "05.03.2024", and a blank date becomes the empty
      // string.
      if (length < 8 || Trimmed(p, 8).empty()) return std::string();
      const std::string s(reinterpret_cast<const char*>(p), 8);
      return s.substr(6, 2) + "." + s.substr(4, 2) + "." + s.substr(0, 4);
    }
    case 'L': {
      // T and J count as true in either case; any other character, or a field without length,
      // gives "False".
      const char c = length > 0 ? static_cast<char>(std::toupper(p[0])) : 'F';
      return c == 'T' || c == 'J' ? "True" : "False";
    }
    case 'M': {
      // The list belongs to this function and must be freed after it is turned into text.
      PTextLine lines = VlnDBaseReadMemo(f, VlnDBaseMemoBlockOf(p, length));
      std::string text = VlnLineListToStr(lines);
      VlnFreeLineList(lines);
      return text;
    }
    default:
      return std::string();
  }
}

int64_t VlnDBaseMemoBlockOf(const uint8_t* bytes, int length) {
  const std::string text = Trimmed(bytes, length);
  if (text.empty()) return 0;
  // 18 digits always fit an int64_t, whose largest value has 19, so std::stoll cannot throw for
  // range; the digit test rules out its other exception.
  if (text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoll(text);
}

// Each stream is tested before it is closed, so a second call, or a call after a failed open, does
// no harm.
void VlnDBaseClose(TVlnDBaseFile& f) {
  f.Fields.clear();
  f.Record.clear();
  f.Cache.clear();
  f.CacheCount = 0;
  if (f.Stream) f.Stream->CloseFile();
  f.Stream.reset();
  if (f.MemoFile) f.MemoFile->CloseFile();
  f.MemoFile.reset();
  f.MemoOpen = false;
}

// --- writing -------------------------------------------------------------------------------

std::string VlnDBaseFieldNameOf(const std::string& columnName) {
  std::string expanded;
  for (unsigned char c : columnName) expanded += VlnExpandUmlautChar(c);
  return VlnUpperCaseStr(expanded.substr(0, 10));
}

// Builds header and descriptors in memory only; VlnDBaseCreateFile writes them and must be called
// afterwards on the same f.
int16_t VlnDBaseCopyStructure(TVlnDBaseFile& f, TVlnRelation& relation, int n) {
  const int count = relation.ColumnCount();
  if (n < 1 || n > count) n = count;
  f.Header.fill(0);
  f.Fields.clear();
  f.Header[0] = 0x03;
  f.Header[1] = 90;
  f.Header[2] = 6;
  f.Header[3] = 26;
  int32_t position = 1;
  for (int c = 1; c <= n; ++c) {
    const int type = relation.ColumnType(c);
    TVlnColumnDef* def = relation.ColumnDef(c);
    char letter = 0;
    int length = 0;
    int decimals = 0;
    switch (type) {
      case kTypeChar: letter = 'C'; length = 1; break;
      case kTypeString:
      case kTypeWideString: {
        auto* s = dynamic_cast<TVlnStringColumnDef*>(def);
        letter = 'C';
        // The descriptor stores the length in one byte, so 255 is the most a character field can
        // have.
        length = std::min(s ? s->MaxChars() : 1, 255);
        break;
      }
      case kTypeSmallInt: letter = 'N'; length = 6; break;
      case kTypeFloat: {
        auto* number = dynamic_cast<TVlnNumberColumnDef*>(def);
        letter = 'N';
        // Two places are added for sign and decimal point, with 15 as the limit: 8 digits give a
        // length of 10, and the decimals are then held to at most 8.
        length = std::min(number ? number->Digits + 2 : 15, 15);
        decimals = number ? std::clamp<int>(number->Decimals, 0, length - 2) : 0;
        break;
      }
      case kTypeByte: letter = 'N'; length = 3; break;
      case kTypeBoolean: letter = 'L'; length = 1; break;
      case kTypeDate:
      case kTypeDateTime: letter = 'D'; length = 8; break;
      case kTypeMemo:
      case kTypeWideMemo:
        letter = 'M';
        length = 10;
        // One memo column is enough to switch the version, which is above 0x80 and so makes
        // VlnDBaseCreateFile create the .dbt as well.
        f.Header[0] = 0x83;
        break;
      case kTypeEnum: letter = 'C'; length = 40; break;
      case kTypeRecordId:
      case kTypeLink: letter = 'N'; length = 10; break;
      case kTypeBlob: letter = 'C'; length = 9; break;
      case kTypeRelation: letter = 'C'; length = 255; break;
      case kTypeTime: letter = 'C'; length = 5; break;
      case kTypeLongInt: letter = 'N'; length = 11; break;
      case kTypeLargeInt: letter = 'N'; length = 20; break;
      case kTypeGuid: letter = 'C'; length = 38; break;
      default: break;
    }
    // position ends up as the record length, which the header stores in 16 bits; a larger sum
    // would wrap.
    if (position + length > 0xFFFF) return kDBaseDamaged;
    TDBaseField field;
    const std::string name = VlnDBaseFieldNameOf(relation.ColumnName(c));
    // The descriptor starts zeroed, so the bytes behind a shorter name are already NUL.
    std::copy(name.begin(), name.end(), field.bytes.begin());
    field.bytes[11] = static_cast<uint8_t>(letter);
    ThvMemory::WriteInteger(field.bytes.data(), 12, position);
    field.bytes[16] = static_cast<uint8_t>(length);
    field.bytes[17] = static_cast<uint8_t>(decimals);
    field.position = position;
    position += length;
    f.Fields.push_back(field);
  }
  f.WriteFieldCount = static_cast<uint16_t>(n);
  // 32 bytes of header, 32 per field and one for the end mark: 3 fields give 129.
  ThvMemory::WriteWord(f.Header.data(), 8, static_cast<uint16_t>(kDBaseFieldSize * n + 33));
  ThvMemory::WriteWord(f.Header.data(), 10, static_cast<uint16_t>(position));
  return 0;
}

// Needs the Header and Fields that VlnDBaseCopyStructure filled. It also sizes f.Record, which
// VlnDBaseSetField writes into, so the order is structure, file, fields, record.
int16_t VlnDBaseCreateFile(ThvFileSystem* fs, const std::string& name, TVlnDBaseFile& f) {
  f.FileName = name;
  f.FileSystem = fs;
  f.BlockSize = kDBaseMemoBlock;
  f.DBaseMemoStyle = true;
  f.Stream = std::make_unique<ThvFileSystemStream>(fs);
  int16_t s = f.Stream->CreateFile(name, kOpenReadWriteExclusive);
  if (s == 0) s = f.Stream->WriteAt(kDBaseHeaderSize, f.Header.data(), 0, false);
  if (s == 0 && f.Version() > 0x80) {
    f.MemoFile = std::make_unique<ThvFileSystemStream>(fs);
    s = f.MemoFile->CreateFile(VlnDBaseMemoName(name, "dbt"), kOpenReadWriteExclusive);
    // Block 0 is the memo file's own header, so memos start at block 1. This must be set before
    // the header is written, since the header stores it.
    f.NextFreeBlock = 1;
    if (s == 0) s = VlnDBaseWriteMemoHeader(f);
    f.MemoOpen = s == 0;
  }
  for (size_t i = 0; i < f.Fields.size() && s == 0; ++i)
    s = f.Stream->WriteAt(kDBaseFieldSize, f.Fields[i].bytes.data(), kDBaseHeaderSize * static_cast<int64_t>(i + 1),
                          false);
  const uint8_t end[2] = {kHeaderEnd, kFileEnd};
  // The header's end mark takes the last header byte and the file's end mark the place of the
  // first record: with 3 fields, offsets 128 and 129. The first appended record overwrites the
  // latter.
  if (s == 0) s = f.Stream->WriteAt(2, end, f.HeaderLength() - 1, false);
  f.Record.assign(f.RecordLength() + size_t{1}, ' ');
  f.Record.back() = kFileEnd;
  return s;
}

// Writes f.Record as record k, which must be -1 or an existing record number. The new count is set
// in Header first, so that an appended record is recognised as the last one.
int16_t VlnDBaseWriteRecord(TVlnDBaseFile& f, int32_t k) {
  if (!f.Stream) return static_cast<int16_t>(-vseWrite);
  if (k == -1) {
    k = f.RecordCount() + 1;
    ThvMemory::WriteInteger(f.Header.data(), 4, k);
  }
  // Records are counted from 1: with a header of 129 and a record length of 50, record 3 starts at
  // 229.
  const int64_t pos = f.HeaderLength() + static_cast<int64_t>(k - 1) * f.RecordLength();
  // The last record goes out with the end mark behind it in one write.
  const bool last = k == f.RecordCount();
  int16_t s = f.Stream->WriteAt(f.RecordLength() + (last ? 1 : 0), f.Record.data(), pos, false);
  // Bytes 4 to 7 hold the record count. They follow the record, so the count on disk never
  // includes a record whose write failed.
  if (s == 0) s = f.Stream->WriteAt(4, f.Header.data() + 4, 4, false);
  const uint8_t end = kFileEnd;
  if (s == 0 && !last)
    s = f.Stream->WriteAt(1, &end, f.HeaderLength() + static_cast<int64_t>(f.RecordCount()) * f.RecordLength(), false);
  // The cached run may contain the record just written, so the next read has to fetch it again.
  f.CacheCount = 0;
  return s;
}

// Changes only f.Record; the caller follows with VlnDBaseWriteRecord. A refused value returns
// before the copy at the end, so the field keeps its former bytes.
int16_t VlnDBaseSetField(TVlnDBaseFile& f, int n, const std::string& text) {
  const TDBaseField* field = f.Field(n);
  if (!field) return kDBaseDamaged;
  const int length = field->Length();
  std::string value;
  switch (field->Type()) {
    case 'C':
      value = text;
      break;
    case 'D':
      value = VlnDateDigits(text);
      // An empty text is allowed and gives a blank date; only text that cannot be converted is
      // refused.
      if (!text.empty() && value.empty()) return kDBaseNotANumber;
      break;
    case 'L': {
      const char c = text.empty() ? 'F' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      value.assign(1, c == 'J' || c == 'T' ? 'T' : 'F');
      break;
    }
    case 'M': {
      PTextLine lines = VlnTextToLineList(text);
      // The memo text goes to the memo file right here, and the record receives only the number of
      // its first block, right-aligned.
      const int32_t block = VlnDBaseWriteMemo(lines, f);
      VlnFreeLineList(lines);
      if (block < 0) return static_cast<int16_t>(block);
      value = VlnPadLeft(std::to_string(block), length, ' ');
      break;
    }
    case 'N':
    case 'F': {
      const std::string trimmed = Trimmed(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
      // Blank input leaves value empty, so the field is stored as blanks and not as 0.
      if (trimmed.empty()) break;
      double x = 0;
      // A decimal comma is accepted by turning it into a point first: "3,5" is read as "3.5".
      if (VlnStrToFloatW(hvAnsiToWide(VlnReplaceChar(trimmed, ',', '.')), x) != 0) return kDBaseNotANumber;
      value = VlnFloatToStrDec(field->Decimals(), x);
      // Tested before the padding and the resize below, which would otherwise cut digits off and
      // store a different number.
      if (static_cast<int>(value.size()) > length) return kDBaseValueTooLarge;
      value = VlnPadLeft(value, length, ' ');
      break;
    }
    default:
      break;
  }
  // Brings every value to exactly the field's length: "Hello" in a field of 8 gets three blanks,
  // and longer character text is cut. Without it the copy could spill into the next field.
  value.resize(static_cast<size_t>(length), ' ');
  std::copy(value.begin(), value.end(), f.Record.begin() + field->position);
  return 0;
}

// Writes the record count and the end mark once more, then closes the stream even if a write
// failed, and returns that write's status. With no records the end mark lands directly behind the
// header. MemoFile is left as it is.
int16_t VlnDBaseCloseWrite(TVlnDBaseFile& f) {
  int16_t s = 0;
  if (f.Stream) {
    s = f.Stream->WriteAt(4, f.Header.data() + 4, 4, false);
    const uint8_t end = kFileEnd;
    if (s == 0)
      s = f.Stream->WriteAt(1, &end, f.HeaderLength() + static_cast<int64_t>(f.RecordCount()) * f.RecordLength(),
                            false);
    f.Stream->CloseFile();
  }
  f.Stream.reset();
  f.Record.clear();
  f.Fields.clear();
  return s;
}
