// The column model; see VlnColumns.h.
#include "engine/relations/relation/VlnColumns.h"

#include <algorithm>

#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvStream.h"
#include "foundation/hvStreamStrings.h"

namespace {

// The largest value the 16-bit signed Size can hold.
constexpr int32_t kMaxFieldSize = 32767;

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The width a new column of the type gets (the newest level).
int DefaultWidth(int type) {
  // The widths for strings and times are only starting values. The constructors of the string and
  // time subclasses overwrite Size with one that follows from the length or precision.
  switch (type) {
    case kTypeString:
    case kTypeWideString:
      return 512;
    case kTypeTime:
      return 4;
    default:
      return VlnFixedTypeWidth(type, kDataFileMaxLevel);
  }
}

// The fewest data bytes a field of the type can be read from without
// reading past it.  Floats may be 6-byte reals (level 1).
int MinimumDataSize(int type) {
  // LoadFromStream refuses sizes below this. A WideString needs 2 bytes for its character count
  // and a String 1 for its length prefix, even when no character fits; a Relation stores nothing,
  // so 0 is valid.
  switch (type) {
    case kTypeChar:
    case kTypeString:
      return 1;
    case kTypeWideString:
    case kTypeTime:
      return 2;
    case kTypeRelation:
      return 0;
    default:
      return VlnFixedTypeWidth(type, 1);
  }
}

// Stream reads that end early surface as the engine's read error.
template <typename F>
void ReadChecked(F read) {
  // Only EStreamError is translated; any other exception passes through unchanged. Size checks
  // stand outside these blocks and raise their own error numbers.
  try {
    read();
  } catch (const EStreamError&) {
    VlnRaiseEngineError(vleReadError);
  }
}

void WriteName(ThvStream& s, const std::string& text) { hvWriteWideStr(s, hvAnsiToWide(text)); }
// The cut comes after the conversion to ANSI, so the limit counts bytes of the text kept in
// memory. The whole text is read first, which leaves the stream at the next item even when the
// name is shortened.
std::string ReadName(ThvStream& s) { return Cut(hvWideToAnsi(hvReadWideStr(s)), kMaxColumnNameLength); }

// A zero-terminated text of a field spec; the reader stops at the field's
// end even when the terminator is missing.
std::string SpecText(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::string VlnColumnTypeName(int type) {
  static const char* const kNames[] = {"Char",     "String", "Int16", "Float", "Byte",     "Boolean",
                                       "Date",     "Memo",   "Enum",  "RecordId", "Link",  "Blob",
                                       "Relation", "Time",   "",      "",         "LongInt", "DateTime",
                                       "WideString", "WideMemo", "Int64", "Guid"};
  // The code is the index into the table. The two empty entries at 14 and 15 must stay, or the
  // names from LongInt on would move to wrong codes.
  if (type < 0 || type > kTypeGuid) return std::string();
  return kNames[type];
}

// --- TVlnColumnDef --------------------------------------------------------------

TVlnColumnDef::TVlnColumnDef(const std::string& name, int16_t type, uint32_t flags)
    : Name(Cut(name, kMaxColumnNameLength)),
      ColumnType(type),
      Size(static_cast<int16_t>(DefaultWidth(type) + ((flags & kFlagNullByte) ? 1 : 0))),
      Flags(flags) {}

// The defaulted copy constructors of the subclasses run through here, so a clone of any column
// class comes without a Calculation and with SourceTable and SourceColumn at 0. A caller that
// needs the calculation must set it again.
TVlnColumnDef::TVlnColumnDef(const TVlnColumnDef& other)
    : TObject(), Name(other.Name), ColumnType(other.ColumnType), Size(other.Size), Flags(other.Flags),
      Offset(other.Offset) {}

std::unique_ptr<TVlnColumnDef> TVlnColumnDef::Clone() const { return std::make_unique<TVlnColumnDef>(*this); }

uint8_t TVlnColumnDef::CalculationKind() const {
  if (!Calculation) return 0;
  if (!(Flags & kFlagCalculated)) return 1;
  return (Flags & kFlagCalculationKind2) ? 2 : 4;
}

// With allow: NULL becomes declared allowed, and a type that needs the
// null-flag byte at the level gets it (once).  Without: the byte goes again;
// the declaration stays.
bool TVlnColumnDef::SetNullable(bool allow, int level) {
  // Size and kFlagNullByte must change together, because DataSize and the string capacity subtract
  // the byte whenever the flag is set. If the type needs the byte, a 2-byte field grows to 3, and
  // a second call finds the flag set and leaves it at 3. Offsets of later columns are not adjusted
  // here, so the record layout has to be assigned anew after a change.
  bool needs = VlnNeedsNullFlagByte(ColumnType, level);
  if (allow) {
    Flags |= kFlagNullDeclared;
    if (needs && !IsNullable()) {
      Flags |= kFlagNullByte;
      ++Size;
    }
  } else if (needs && IsNullable()) {
    Flags &= ~kFlagNullByte;
    --Size;
  }
  return needs;
}

// The type code comes first so that VlnReadColumnDef can pick the class before the rest is read.
// Offset, calculation and source are not part of the stream form.
void TVlnColumnDef::SaveToStream(ThvStream& stream) const {
  hvWriteU16(stream, static_cast<uint16_t>(ColumnType));
  WriteName(stream, Name);
  hvWriteI32(stream, static_cast<int32_t>(Flags));
  hvWriteU16(stream, static_cast<uint16_t>(Size));
}

// Everything is read into locals and checked before it is stored, so a failure here leaves the
// definition as it was. ColumnType is already set by the constructor and decides the smallest size
// accepted.
void TVlnColumnDef::LoadFromStream(ThvStream& stream) {
  std::string name;
  uint32_t flags = 0;
  int16_t size = 0;
  ReadChecked([&] {
    name = ReadName(stream);
    flags = static_cast<uint32_t>(hvReadI32(stream));
    size = static_cast<int16_t>(hvReadU16(stream));
  });
  // A nullable String of size 1 has 0 data bytes left and is refused; size 2 passes. A stored size
  // of 40000 turns negative in 16 bits and is refused as well.
  int32_t data = size - ((flags & kFlagNullByte) ? 1 : 0);
  if (size < 0 || data < MinimumDataSize(ColumnType)) VlnRaiseEngineError(143, name);
  Name = name;
  Flags = flags;
  Size = size;
}

// --- subclasses -------------------------------------------------------------------

TVlnNumberColumnDef::TVlnNumberColumnDef(const std::string& name, int16_t type, uint32_t flags, int16_t decimals)
    : TVlnColumnDef(name, type, flags), Decimals(decimals) {}

std::unique_ptr<TVlnColumnDef> TVlnNumberColumnDef::Clone() const {
  return std::make_unique<TVlnNumberColumnDef>(*this);
}

// The base part goes first and the subclass fields follow; LoadFromStream must read them in the
// same order, as the stream holds no field names or lengths to resynchronise on.
void TVlnNumberColumnDef::SaveToStream(ThvStream& stream) const {
  TVlnColumnDef::SaveToStream(stream);
  hvWriteU16(stream, static_cast<uint16_t>(Digits));
  hvWriteU16(stream, static_cast<uint16_t>(Decimals));
}

void TVlnNumberColumnDef::LoadFromStream(ThvStream& stream) {
  TVlnColumnDef::LoadFromStream(stream);
  ReadChecked([&] {
    Digits = static_cast<int16_t>(hvReadU16(stream));
    Decimals = static_cast<int16_t>(hvReadU16(stream));
  });
}

// The null-flag byte comes off first, as it lies behind the data. Strings of 81, 256 and 257 data
// bytes hold 80, 255 and 255 characters, the last because its prefix takes 2 bytes. A WideString
// of 162 data bytes holds 80. The lower bound of 0 covers fields too small for their prefix.
int32_t VlnStringCapacity(int type, int32_t size, uint32_t flags) {
  int32_t data = size - ((flags & kFlagNullByte) ? 1 : 0);
  switch (type) {
    case kTypeChar:
      return 1;
    case kTypeString:
      return std::max(0, data - (data >= 257 ? 2 : 1));
    case kTypeWideString:
      return std::max(0, data / 2 - 1);
    default:
      return 0;
  }
}

TVlnStringColumnDef::TVlnStringColumnDef(const std::string& name, int16_t type, uint32_t flags, int32_t length)
    : TVlnColumnDef(name, type, flags) {
  // Computed in 64 bits, because twice a large 32-bit length would overflow before the range check
  // below.
  int64_t size;
  if (type == kTypeChar) {
    size = 1;
  } else if (type == kTypeWideString) {
    size = 2 * int64_t{length} + 2;
  } else {
    // 255 characters take 256 bytes and 256 take 258. A data size of 257 does not arise here, so
    // the size alone tells which prefix VlnStringCapacity has to subtract.
    size = length < 256 ? int64_t{length} + 1 : int64_t{length} + 2;
  }
  if (flags & kFlagNullByte) ++size;
  // The null-flag byte is already counted, so the longest String is 32765 characters without it
  // and 32764 with it. A WideString reaches 16382 either way. The check must precede the cast,
  // which would otherwise wrap the size.
  if (length < 0 || size > kMaxFieldSize) VlnRaiseEngineError(vleTooManyColumns, Name);
  Size = static_cast<int16_t>(size);
}

std::unique_ptr<TVlnColumnDef> TVlnStringColumnDef::Clone() const {
  return std::make_unique<TVlnStringColumnDef>(*this);
}

// The length is not stored anywhere but derived from Size, which is why this class needs no stream
// methods of its own and gives the right value after a load.
int32_t TVlnStringColumnDef::MaxChars() const { return VlnStringCapacity(ColumnType, Size, Flags); }

TVlnTimeColumnDef::TVlnTimeColumnDef(const std::string& name, int16_t type, uint32_t flags, int16_t precision)
    : TVlnColumnDef(name, type, flags), Precision(precision >= 1 && precision <= 4 ? precision : 2) {
  // Precision 1 or 2 takes 2 bytes, 3 or 4 takes 4; with the null-flag byte precision 4 gives 5.
  // Precision is read here after its correction, so an argument of 9 counts as 2.
  Size = static_cast<int16_t>((Precision <= 2 ? 2 : 4) + ((flags & kFlagNullByte) ? 1 : 0));
}

std::unique_ptr<TVlnColumnDef> TVlnTimeColumnDef::Clone() const { return std::make_unique<TVlnTimeColumnDef>(*this); }

void TVlnTimeColumnDef::SaveToStream(ThvStream& stream) const {
  TVlnColumnDef::SaveToStream(stream);
  hvWriteU16(stream, static_cast<uint16_t>(Precision));
}

// Size stays as the base read it and is not recomputed from the precision. That keeps an 8-byte
// time field at its width, which the constructor does not produce.
void TVlnTimeColumnDef::LoadFromStream(ThvStream& stream) {
  TVlnColumnDef::LoadFromStream(stream);
  ReadChecked([&] { Precision = static_cast<int16_t>(hvReadU16(stream)); });
}

TVlnAdlColumnDef::TVlnAdlColumnDef(const std::string& name, int16_t type, uint32_t flags,
                                   const std::string& linkedTableName)
    : TVlnColumnDef(name, type, flags), LinkedTableName(Cut(linkedTableName, kMaxColumnTextLength)) {}

// The defaulted copy also takes the link slots, so the clone of a resolved link is resolved too. A
// definition read from a stream starts unresolved, as only the table name is saved.
std::unique_ptr<TVlnColumnDef> TVlnAdlColumnDef::Clone() const { return std::make_unique<TVlnAdlColumnDef>(*this); }

void TVlnAdlColumnDef::SaveToStream(ThvStream& stream) const {
  TVlnColumnDef::SaveToStream(stream);
  WriteName(stream, LinkedTableName);
}

void TVlnAdlColumnDef::LoadFromStream(ThvStream& stream) {
  TVlnColumnDef::LoadFromStream(stream);
  ReadChecked([&] { LinkedTableName = ReadName(stream); });
}

TVlnRecordIdColumnDef::TVlnRecordIdColumnDef(const std::string& name, int16_t type, uint32_t flags,
                                             const std::string& tableKeyText)
    : TVlnColumnDef(name, type, flags), TableKeyText(Cut(tableKeyText, kMaxColumnTextLength)) {}

std::unique_ptr<TVlnColumnDef> TVlnRecordIdColumnDef::Clone() const {
  return std::make_unique<TVlnRecordIdColumnDef>(*this);
}

void TVlnRecordIdColumnDef::SaveToStream(ThvStream& stream) const {
  TVlnColumnDef::SaveToStream(stream);
  WriteName(stream, TableKeyText);
}

void TVlnRecordIdColumnDef::LoadFromStream(ThvStream& stream) {
  TVlnColumnDef::LoadFromStream(stream);
  ReadChecked([&] { TableKeyText = ReadName(stream); });
}

TVlnEnumColumnDef::TVlnEnumColumnDef(const std::string& name, int16_t type, uint32_t flags,
                                     const std::vector<std::string>* valueNames)
    : TVlnColumnDef(name, type, flags) {
  if (valueNames) {
    for (const std::string& v : *valueNames) Values.push_back(Cut(v, kMaxColumnTextLength));
  }
}

std::unique_ptr<TVlnColumnDef> TVlnEnumColumnDef::Clone() const { return std::make_unique<TVlnEnumColumnDef>(*this); }

void TVlnEnumColumnDef::SaveToStream(ThvStream& stream) const {
  TVlnColumnDef::SaveToStream(stream);
  // The count is a 16-bit field, so names beyond 65535 are left out and the count matches the
  // names that follow.
  size_t n = std::min<size_t>(Values.size(), 65535);
  hvWriteU16(stream, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) WriteName(stream, Values[i]);
}

void TVlnEnumColumnDef::LoadFromStream(ThvStream& stream) {
  TVlnColumnDef::LoadFromStream(stream);
  // The old names are replaced only after the whole list has been read. When the stream ends
  // within the list, Values is unchanged, but the base fields already hold the new data.
  std::vector<std::string> values;
  ReadChecked([&] {
    uint16_t n = hvReadU16(stream);
    for (uint16_t i = 0; i < n; ++i) values.push_back(ReadName(stream));
  });
  Values = std::move(values);
}

int TVlnEnumColumnDef::OrdinalOf(const std::string& text) const {
  // The character's code counts, not its digit: the byte 3 is ordinal 3, while "3" has code 51 and
  // is looked up as a name. The code is not compared with the number of names, so a caller that
  // indexes Values with the result must check the range.
  if (text.size() == 1) {
    auto code = static_cast<unsigned char>(text[0]);
    if (code >= 1 && code <= 15) return code;
  }
  // With duplicate names the lowest ordinal wins.
  for (size_t i = 0; i < Values.size(); ++i) {
    if (Values[i] == text) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string TVlnEnumColumnDef::ValueList(char separator) const {
  std::string out;
  for (size_t i = 0; i < Values.size(); ++i) {
    if (i) out += separator;
    out += Values[i];
  }
  return out;
}

std::string VlnEnumValueText(const TVlnEnumColumnDef& def) { return def.ValueList(','); }

// --- check definition -----------------------------------------------------------

TVlnCheckDef::TVlnCheckDef(const std::string& name, std::unique_ptr<TVlnCondition> condition)
    : TVlnNamedDef(Cut(name, kMaxColumnTextLength)), Condition(std::move(condition)) {}

TVlnNamedDef* TVlnCheckDef::Clone() const {
  // The result is a raw pointer that the caller has to own. A missing condition stays missing in
  // the copy.
  return new TVlnCheckDef(Name(), Condition ? Condition->Clone() : nullptr);
}

// --- factory and stream reader --------------------------------------------------

std::unique_ptr<TVlnColumnDef> VlnCreateColumnDef(int type, const std::string& name, uint32_t flags) {
  if (type < 0 || type == 14 || type == 15 || type > kTypeGuid) return nullptr;
  // This has to happen before a definition is constructed, because the constructors count the
  // null-flag byte in Size only when its flag is already set.
  if ((flags & kFlagNullDeclared) && VlnNeedsNullFlagByte(type, kDataFileMaxLevel)) flags |= kFlagNullByte;
  auto t = static_cast<int16_t>(type);
  switch (type) {
    case kTypeChar:
      return std::make_unique<TVlnStringColumnDef>(name, t, flags, 1);
    case kTypeString:
    case kTypeWideString:
      // 80 characters are a starting length: 81 data bytes for a String, 162 for a WideString.
      return std::make_unique<TVlnStringColumnDef>(name, t, flags, 80);
    case kTypeFloat:
      return std::make_unique<TVlnNumberColumnDef>(name, t, flags, 2);
    case kTypeEnum:
      return std::make_unique<TVlnEnumColumnDef>(name, t, flags, nullptr);
    case kTypeRecordId:
      return std::make_unique<TVlnRecordIdColumnDef>(name, t, flags, std::string());
    case kTypeLink:
    case kTypeRelation:
      return std::make_unique<TVlnAdlColumnDef>(name, t, flags, std::string());
    case kTypeTime:
      return std::make_unique<TVlnTimeColumnDef>(name, t, flags, 4);
    default:
      return std::make_unique<TVlnColumnDef>(name, t, flags);
  }
}

std::unique_ptr<TVlnColumnDef> VlnReadColumnDef(ThvStream& stream) {
  int type = 0;
  // The cast to a signed 16-bit value makes codes from 32768 on negative, and the factory refuses
  // these like other unknown codes.
  ReadChecked([&] { type = static_cast<int16_t>(hvReadU16(stream)); });
  // The empty name and zero flags are placeholders. The virtual LoadFromStream overwrites them
  // along with the default size, and it must not read the type code again, which has been consumed
  // here.
  std::unique_ptr<TVlnColumnDef> def = VlnCreateColumnDef(type, std::string(), 0);
  if (!def) VlnRaiseEngineError(144, std::to_string(type));
  def->LoadFromStream(stream);
  return def;
}

// --- field spec --------------------------------------------------------------------

int16_t TVlnFieldSpec::ColumnNo() const { return static_cast<int16_t>(ThvMemory::ReadWord(bytes.data(), 0)); }
// These offsets and widths must match what VlnFillColumnInfo writes. The name's 41 bytes from
// offset 2 end just before the flag byte at 43.
std::string TVlnFieldSpec::Name() const { return SpecText(bytes.data() + 2, 41); }
std::string TVlnFieldSpec::CalculationText() const { return SpecText(bytes.data() + 44, 256); }
std::string TVlnFieldSpec::TypeText() const { return SpecText(bytes.data() + 300, 256); }
int16_t TVlnFieldSpec::ColumnType() const { return static_cast<int16_t>(ThvMemory::ReadWord(bytes.data(), 556)); }
int32_t TVlnFieldSpec::Capacity() const { return ThvMemory::ReadInteger(bytes.data(), 560); }
uint16_t TVlnFieldSpec::Offset() const { return ThvMemory::ReadWord(bytes.data(), 564); }
uint16_t TVlnFieldSpec::Size() const { return ThvMemory::ReadWord(bytes.data(), 566); }

// The definition is not const because the call changes it: the range flag goes into the
// description and is then cleared, so a second description of the same column no longer shows it.
void VlnFillColumnInfo(int16_t columnNo, TVlnColumnDef& def, int level, TVlnFieldSpec& spec) {
  uint8_t* p = spec.bytes.data();
  ThvMemory::WriteWord(p, 0, static_cast<uint16_t>(columnNo));
  ThvMemory::WritePChar(p, 2, def.Name, 40);
  ThvMemory::WriteByte(p, 43, static_cast<uint8_t>(def.Flags & 0xFF));

  std::string calculation;
  if (def.Calculation) {
    calculation = hvWideToAnsi(def.Calculation->Text);
    // At level 5 a text without "@" would be read back as SQL, so "a + b" of the language kind is
    // written as "@a + b". Below level 5 plain text already means the language kind and needs no
    // mark.
    if (level >= 5 && def.Calculation->Kind() == kVlnLanguageKind) calculation = "@" + calculation;
  }
  ThvMemory::WritePChar(p, 44, calculation, kMaxColumnTextLength);

  std::string typeText;
  switch (def.ColumnType) {
    case kTypeEnum:
      // The base class can be constructed with any type code, so the cast may fail; the type text
      // then stays empty.
      if (auto* e = dynamic_cast<TVlnEnumColumnDef*>(&def)) typeText = VlnEnumValueText(*e);
      break;
    case kTypeLink:
    case kTypeRelation:
      if (auto* a = dynamic_cast<TVlnAdlColumnDef*>(&def)) typeText = a->LinkedTableName;
      break;
    case kTypeRecordId:
      if (auto* r = dynamic_cast<TVlnRecordIdColumnDef*>(&def)) typeText = r->TableKeyText;
      break;
    default:
      break;
  }
  ThvMemory::WritePChar(p, 300, typeText, kMaxColumnTextLength);

  ThvMemory::WriteWord(p, 556, static_cast<uint16_t>(def.ColumnType == kTypeChar ? int16_t{kTypeString} : def.ColumnType));
  // Types without a case leave these 4 bytes as they were. Start with a fresh, zeroed spec, or the
  // capacity of an earlier column remains in it.
  switch (def.ColumnType) {
    case kTypeChar:
    case kTypeRecordId:
      ThvMemory::WriteInteger(p, 560, 1);
      break;
    case kTypeString:
    case kTypeWideString:
      // Works from type, size and flags alone, so it needs no cast to the string class.
      ThvMemory::WriteInteger(p, 560, VlnStringCapacity(def.ColumnType, def.Size, def.Flags));
      break;
    case kTypeFloat:
      if (auto* n = dynamic_cast<TVlnNumberColumnDef*>(&def)) ThvMemory::WriteInteger(p, 560, n->Decimals);
      break;
    case kTypeTime:
      if (auto* t = dynamic_cast<TVlnTimeColumnDef*>(&def)) ThvMemory::WriteInteger(p, 560, t->Precision);
      break;
    default:
      break;
  }
  ThvMemory::WriteWord(p, 564, static_cast<uint16_t>(def.Offset));
  ThvMemory::WriteWord(p, 566, static_cast<uint16_t>(def.Size));
  // Must come after the flag byte is written above, or the description would lose the flag.
  def.Flags &= ~kFlagRange;
}
