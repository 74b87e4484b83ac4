// Keys of the abstract relation: building a key from a record buffer and a
// key descriptor, and the one order every index and sort follows.
//
// Key: i32 record number, then each part at a running position, exactly its
// part length long.  A part over a column of the same type and size holds
// the field's bytes (null-flag byte included); a shorter text part holds a
// prefix of the text in the form its own length chooses.  Nothing read from
// a key is trusted beyond the part length: a length prefix that claims more
// is read as the part's capacity.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnKeyComparePlan.h"
#include "engine/relations/relation/VlnKeyCopyPlan.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvMemory.h"

namespace {

// A column word marks a variable when its two top bits are 01. The tests mask with 0xC000 to look
// at both bits, so a word with both set is not taken for a variable.
constexpr uint16_t kVariablePart = 0x4000;

// Comparing instead of subtracting keeps extreme values such as INT32_MIN against 1 from
// overflowing. A NaN on either side gives 0, as neither test holds.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool IsTextType(int type) { return type == kTypeString || type == kTypeWideString; }

// The services' compare of two short strings, without copying them.
int CompareShortText(const TVlnServices& services, std::string_view a, std::string_view b, int flags) {
  return services.CompareStrA(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                              flags);
}

}  // namespace

// Orders two parts ascending and returns -1, 0 or 1; turning the result for descending parts is
// left to CompareKeys. The last byte of a nullable part is its null flag, zero for null. From
// level 4 on the flag decides before the value, below that it only breaks a tie between equal
// values.
int TVlnRelation::CompareKeyPart(const uint8_t* a, const uint8_t* b, int type, int32_t partLength,
                                 int32_t columnSize, bool nullable) {
  (void)columnSize;  // the part's own length decides its text form
  const int16_t level = GetLevel();
  // The flag is read at partLength - 1, so an empty part has to leave before that.
  if (partLength <= 0) return 0;
  const int fa = a[partLength - 1] != 0 ? 1 : 0;
  const int fb = b[partLength - 1] != 0 ? 1 : 0;
  // A null sorts before any value: flags 0 and 1 give -1. Two nulls give 0 whatever bytes are left
  // in their value area.
  if (level >= 4 && nullable && (fa == 0 || fb == 0)) return Sign(fa, fb);
  // Values never read past the part, whatever the type claims.
  const int32_t data = partLength - (nullable && level >= 4 ? 1 : 0);
  // A part too short for its type leaves r at 0 and counts as equal, rather than reading into the
  // next part.
  auto fits = [&](int32_t n) { return data >= n; };
  int r = 0;
  switch (type) {
    case kTypeChar:
    case kTypeByte:
    case kTypeBoolean:
    case kTypeEnum:
      r = Sign(a[0], b[0]);
      break;
    case kTypeSmallInt:
      // The words are cast to signed 16 bits first, so 0xFFFF sorts as -1, below 0.
      if (fits(2)) r = Sign(static_cast<int16_t>(ThvMemory::ReadWord(a, 0)), static_cast<int16_t>(ThvMemory::ReadWord(b, 0)));
      break;
    case kTypeDate:
    case kTypeRecordId:
    case kTypeLink:
    case kTypeLongInt:
    case kKeyTypeLinkedRecord:
      if (fits(4)) r = Sign(ThvMemory::ReadInteger(a, 0), ThvMemory::ReadInteger(b, 0));
      break;
    case kTypeTime:
      // 64-bit ticks of the widest form compare whole, not by their low half.
      if (fits(8)) r = Sign(ThvMemory::ReadInt64(a, 0), ThvMemory::ReadInt64(b, 0));
      else if (fits(4)) r = Sign(ThvMemory::ReadInteger(a, 0), ThvMemory::ReadInteger(b, 0));
      else if (fits(2)) r = Sign(static_cast<int16_t>(ThvMemory::ReadWord(a, 0)), static_cast<int16_t>(ThvMemory::ReadWord(b, 0)));
      break;
    case kTypeDateTime:
      if (fits(8)) {
        // The first integer decides, and the second one at offset 4 counts only when the first are
        // equal.
        r = Sign(ThvMemory::ReadInteger(a, 0), ThvMemory::ReadInteger(b, 0));
        if (r == 0) r = Sign(ThvMemory::ReadInteger(a, 4), ThvMemory::ReadInteger(b, 4));
      }
      break;
    case kTypeLargeInt:
      if (fits(8)) r = Sign(ThvMemory::ReadInt64(a, 0), ThvMemory::ReadInt64(b, 0));
      break;
    case kTypeFloat:
      // Level 1 stores floats in six bytes, later levels in eight, so the level and not only the
      // length picks the reader.
      if (level == 1 && fits(6)) r = Sign(ThvMemory::ReadReal48(a, 0), ThvMemory::ReadReal48(b, 0));
      else if (level > 1 && fits(8)) r = Sign(ThvMemory::ReadDouble(a, 0), ThvMemory::ReadDouble(b, 0));
      break;
    case kTypeGuid:
      if (fits(16)) r = VlnCompareGuid(ThvMemory::Read16Bytes(a, 0), ThvMemory::Read16Bytes(b, 0));
      break;
    case kTypeString: {
      std::string_view sa = VlnKeyPartText(a, data), sb = VlnKeyPartText(b, data);
      // Level 1 has its own text order. Later levels use the services' comparison, and the plain
      // one serves a relation without services.
      if (level == 1) r = VlnCompareOemShortStr(sa, sb);
      else if (Services()) r = CompareShortText(*Services(), sa, sb, 0);
      else r = VlnCompareStr(sa, sb);
      break;
    }
    case kTypeWideString: {
      std::u16string sa = VlnKeyPartWideText(a, data), sb = VlnKeyPartWideText(b, data);
      r = Services() ? Services()->CompareWideStrings(sa, sb, 0) : VlnCompareWStr(sa, sb);
      break;
    }
    default:
      break;
  }
  // The text and GUID comparisons may return other magnitudes, so the result is brought down to
  // its sign here.
  r = r < 0 ? -1 : (r > 0 ? 1 : 0);
  // Below level 4 the values have already compared equal at this point; with flags 0 and 1 the
  // part with flag 0 then comes first.
  if (r == 0 && level < 4 && nullable) return Sign(fa, fb);
  return r;
}

// Tells whether key a sorts before key b. It walks the descriptor's entries with a running
// position, and the first part that differs decides. Both keys must have been built with this same
// descriptor, or the positions would not match.
bool TVlnRelation::CompareKeys(const uint8_t* a, const uint8_t* b, const TVlnKeyDescriptor& descriptor,
                               bool& equal) {
  // The parts start behind the four-byte record number.
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    const int type = descriptor.Type(e);
    int r;
    // Expression and variable parts have no column to ask for nullability, so they compare as not
    // nullable, and the descending flag is not applied to them.
    if (word == kVlnKeyExpressionColumn || (word & 0xC000) == kVariablePart) {
      r = CompareKeyPart(a + position, b + position, type, length, length, false);
    } else {
      const int column = word & 0x7FFF;
      r = CompareKeyPart(a + position, b + position, type, length, length, IsColumnNullable(column));
      if (word & kVlnKeyDescending) r = -r;
    }
    if (r != 0) return r < 0;
    position += length;
    // An expression is the last part of its key, so no entry after it is looked at.
    if (word == kVlnKeyExpressionColumn) break;
  }
  equal = false;
  // With all parts equal the lower record number comes first. Keys of different records therefore
  // have a fixed order, which SortRecordList and InsertSorted rely on for rows with equal values.
  return ThvMemory::ReadInteger(a, 0) < ThvMemory::ReadInteger(b, 0);
}

// Serves the equality tests of KeysEqual. For types other than text the result comes from
// comparing raw bytes, so a nonzero value says that the parts differ but not which number is
// greater; ordering is the work of CompareKeyPart.
int TVlnRelation::CompareFieldData(const uint8_t* a, const uint8_t* b, int32_t length, int type, bool nullable) {
  if (length <= 0) return 0;
  const int16_t level = GetLevel();
  // The services' own options apply here with the lowest bit cleared, whereas CompareKeyPart
  // passes 0.
  const int options = Services() ? (Services()->CompareOptions() & ~1) : 0;
  const int32_t data = length - (nullable && level >= 4 ? 1 : 0);
  int r;
  if (type == kTypeString) {
    std::string_view sa = VlnKeyPartText(a, data), sb = VlnKeyPartText(b, data);
    if (level == 1) r = VlnCompareOemShortStr(sa, sb);
    else r = Services() ? CompareShortText(*Services(), sa, sb, options) : VlnCompareStr(sa, sb);
  } else if (type == kTypeWideString) {
    std::u16string sa = VlnKeyPartWideText(a, data), sb = VlnKeyPartWideText(b, data);
    r = Services() ? Services()->CompareWideStrings(sa, sb, options) : VlnCompareWStr(sa, sb);
  } else {
    // The whole length is compared, so the null flag of a nullable part takes part too.
    return std::memcmp(a, b, static_cast<size_t>(length));
  }
  // Equal text can still differ in its null flag, which keeps a null apart from an empty string.
  if (r == 0 && nullable && a[length - 1] != b[length - 1]) return a[length - 1] < b[length - 1] ? -1 : 1;
  return r;
}

// Compares the parts only and leaves out the record numbers in the first four bytes, so keys of
// two different records can be equal here while CompareKeys still orders them.
bool TVlnRelation::KeysEqual(const uint8_t* a, const uint8_t* b, const TVlnKeyDescriptor& descriptor) {
  if (VlnKeyIsExpression(descriptor))
    return CompareFieldData(a + 4, b + 4, std::min<int32_t>(255, descriptor.Length(0)), descriptor.Type(0), true) == 0;
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    const int column = word & 0x7FFF;
    const bool nullable = (word & 0xC000) != kVariablePart && IsColumnNullable(column);
    if (CompareFieldData(a + position, b + position, length, descriptor.Type(e), nullable) != 0) return false;
    position += length;
  }
  return true;
}

// The order of the arguments matters: b is the key found in the index and must carry a record
// number, while a may be a probe with record number 0, as in LocateRecordKey.
bool TVlnRelation::KeyMatches(const uint8_t* a, const uint8_t* b, const TVlnKeyDescriptor& descriptor) {
  return KeysEqual(a, b, descriptor) && ThvMemory::ReadInteger(b, 0) != 0;
}

int16_t TVlnRelation::BuildExpressionKey(const uint8_t* record, const TVlnKeyDescriptor& descriptor, uint8_t* key) {
  // Without the language (or outside a session slot) the part stays zero.
  if (Slot == 0) return 0;
  const std::string text = VlnKeyExpressionText(descriptor);
  // Calculations are kept by the text of their expression, so a run of keys over the same
  // expression creates and prepares it once.
  auto found = std::find_if(KeyCalculations.begin(), KeyCalculations.end(),
                            [&](const auto& entry) { return entry.first == text; });
  // A calculation is prepared for one table slot. If this relation now sits in another slot, the
  // kept one is replaced in its place.
  if (found == KeyCalculations.end() || found->second->TableSlot != static_cast<int16_t>(Slot)) {
    std::unique_ptr<TVlnCalculation> calculation =
        VlnCallCalculationFactory(kVlnLanguageKind, Services(), hvAnsiToWide(text));
    if (!calculation) return 0;
    calculation->Prepare(static_cast<int16_t>(Slot));
    if (found == KeyCalculations.end()) {
      KeyCalculations.emplace_back(text, std::move(calculation));
      // Adding an element can invalidate found, so it is set again to the new last entry.
      found = KeyCalculations.end() - 1;
    } else {
      found->second = std::move(calculation);
    }
  }
  // The calculation reads the record through the slot's accessor, which
  // borrows a buffer it may write: a copy keeps the caller's record intact.
  std::vector<uint8_t> copy(record, record + std::max<int32_t>(0, GetRecordSize()));
  // The extra byte keeps the buffer from being empty when the record size is 0.
  copy.push_back(0);
  TVlnVariant value;
  found->second->Calculate(static_cast<int16_t>(Slot), copy.data(), value);
  // A null result writes nothing, so the part keeps the zeros that BuildKey put there.
  if (!VlnVarIsNull(value))
    VlnVariantToField(key, descriptor.Type(0), 4, descriptor.Length(0), false, GetLevel(), value);
  return 0;
}

namespace {

// A key part BuildKey copies from the record as it is, at level 4 and up.
bool CopiedAsItIs(const TVlnColumnDef& def, int type, int32_t length, bool swap) {
  // Type and full size have to agree, because a shortened part needs its text count cut as well.
  // With the caret option on, text is rewritten on its way into the key and cannot be copied raw;
  // other types are not affected.
  return def.ColumnType == type && def.Size == length && !(swap && IsTextType(type));
}

}  // namespace

// Works out once where each part lies in the record and in the key, so that VlnCopyKey can build
// keys without walking the descriptor. It returns false with an empty plan as soon as one part
// needs more than a copy, and BuildKey has to be used then. The plan freezes column offsets and
// the caret option as they are now, so it must be made anew when either changes.
bool VlnMakeKeyCopyPlan(TVlnRelation& relation, const TVlnKeyDescriptor& descriptor, TVlnKeyCopyPlan& plan) {
  plan = TVlnKeyCopyPlan{};
  if (relation.GetLevel() < 4 || VlnKeyIsExpression(descriptor)) return false;
  const bool swap = relation.Services() && relation.Services()->CaretOption() != 0;
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    const int type = descriptor.Type(e);
    const int column = word & 0x7FFF;
    // The range checks stand before CopiedAsItIs in the condition, so the column definition is
    // fetched only for a column that exists.
    if (type == kKeyTypeLinkedRecord || word == kVlnKeyExpressionColumn || (word & 0xC000) == kVariablePart ||
        column < 1 || column > relation.ColumnCount() || !CopiedAsItIs(*relation.ColumnDef(column), type, length, swap)) {
      plan = TVlnKeyCopyPlan{};
      return false;
    }
    // A name of 11 bytes followed by a number of 4 gets the key positions 4 and 15.
    plan.parts.push_back(TVlnKeyCopyPart{relation.ColumnDef(column)->Offset, position, length});
    position += length;
  }
  plan.keyLength = VlnKeyLength(descriptor);
  return true;
}

// Needs a plan for which VlnMakeKeyCopyPlan returned true, a record with the layout the plan was
// made for, and a key buffer of at least plan.keyLength bytes.
void VlnCopyKey(const TVlnKeyCopyPlan& plan, const uint8_t* record, int32_t recordNo, uint8_t* key) {
  ThvMemory::WriteInteger(key, 0, recordNo);
  std::memset(key + 4, 0, static_cast<size_t>(std::max<int32_t>(0, plan.keyLength - 4)));
  for (const TVlnKeyCopyPart& part : plan.parts)
    std::memcpy(key + part.to, record + part.from, static_cast<size_t>(part.length));
}

// Builds the key for a record: record number first, then one part for each descriptor entry. The
// buffer must hold VlnKeyLength(descriptor) bytes. A part that cannot be built stays zero and does
// not fail the call, which returns 0 on every path.
int16_t TVlnRelation::BuildKey(const uint8_t* record, const TVlnKeyDescriptor& descriptor, int32_t recordNo,
                               uint8_t* key) {
  const int16_t level = GetLevel();
  const int32_t keyLength = VlnKeyLength(descriptor);
  ThvMemory::WriteInteger(key, 0, recordNo);
  // The parts skipped further down rely on these zeros. Without them the key would carry whatever
  // the caller's buffer held. The lower limit of 0 keeps a short length from turning into a huge
  // unsigned size.
  std::memset(key + 4, 0, static_cast<size_t>(std::max<int32_t>(0, keyLength - 4)));
  if (VlnKeyIsExpression(descriptor)) return BuildExpressionKey(record, descriptor, key);
  const bool swap = Services() && Services()->CaretOption() != 0;
  int32_t position = 4;
  std::vector<uint8_t> work;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    const int type = descriptor.Type(e);
    const int column = word & 0x7FFF;
    if (type == kKeyTypeLinkedRecord) {
      // The part orders by the linked record's number.
      int32_t value = 0;
      bool linkedOpen = false;
      auto* def = dynamic_cast<TVlnAdlColumnDef*>(ColumnDef(column));
      TRelationList* list = VlnRelationList();
      TVlnRelation* linked = (def && list && Services()) ? list->Find(Services()->SessionNumber(), def->LinkSlot) : nullptr;
      if (linked && linked->IsOpen()) {
        linkedOpen = true;
        const int32_t link = ThvMemory::ReadInteger(record, 4 * static_cast<size_t>(column - 1));
        // A link that cannot be resolved gets a number behind the last record: with 4 records it
        // is 5, so such rows sort after the resolved ones.
        value = linked->GetRecordCount() + 1;
        TVlnIndexFile* inr = linked->InrSlot < 255 ? linked->GetIndex(linked->InrSlot) : nullptr;
        if (inr && inr->KeyLength() >= 8) {
          std::vector<uint8_t> probe(static_cast<size_t>(inr->KeyLength()), 0);
          // The linked table's auto-number index has the number at offset 4. The probe's record
          // number stays 0, so the seek reaches the first entry with this number.
          ThvMemory::WriteInteger(probe.data(), 4, link);
          // The seek may stop at the next greater number, so the number found is compared before
          // its record number is used.
          if (VlnIndexSeekFirst(*inr, probe.data()) == 0 && ThvMemory::ReadInteger(probe.data(), 4) == link)
            value = ThvMemory::ReadInteger(probe.data(), 0);
        }
      }
      if (level >= 4) {
        if (!linkedOpen) continue;
        if (length >= 4) ThvMemory::WriteInteger(key, static_cast<size_t>(position), value);
        position += 4;
      } else {
        if (length >= 4) ThvMemory::WriteInteger(key, static_cast<size_t>(position), value);
        position += length;
      }
      continue;
    }
    // Expressions and variables belong to the language; without its coder
    // and solver their parts stay zero.
    if (word == kVlnKeyExpressionColumn || (word & 0xC000) == kVariablePart || column < 1 || column > ColumnCount()) {
      position += length;
      if (word == kVlnKeyExpressionColumn) break;
      continue;
    }
    TVlnColumnDef* def = ColumnDef(column);
    const bool nullable = def->IsNullable();
    uint8_t* part = key + position;
    if (level >= 4) {
      // The plain copy also carries the null flag over, since it is part of the field's size.
      if (CopiedAsItIs(*def, type, length, swap)) {
        ThvMemory::Copy(record, static_cast<size_t>(def->Offset), part, 0, static_cast<size_t>(length));
      } else {
        TVlnVariant value;
        VlnFieldToVariant(record, def->ColumnType, def->Offset, def->Size, nullable, level, value);
        // A value of another kind has to be converted first. Without a solver, or when the
        // conversion fails, the part stays zero, but the position still moves on so that later
        // parts keep their places.
        if (VlnValueTypeOfCode(def->ColumnType) != VlnValueTypeOfCode(type)) {
          TVlnSolver* solver = Services() ? Services()->Solver() : nullptr;
          TVlnVariant converted;
          if (!solver || solver->ConvertValue(converted, value, VlnValueTypeOfCode(type), nullable) < 0) {
            position += length;
            continue;
          }
          value = converted;
        }
        if (swap && value.VType == ValueType::String) value.Str = VlnSwapAtCaretW(value.Str);
        // The writer is given the part's length and not the column's, so a shortened text is
        // stored in the form that fits the part.
        VlnVariantToField(part, type, 0, length, nullable, level, value);
      }
    } else {
      // Below level 4 the field is first laid out in a buffer large enough for both the column and
      // the part. The whole column fits in, and cutting to the part's length comes last.
      work.assign(static_cast<size_t>(std::max<int32_t>(length, def->Size)), 0);
      if (def->ColumnType == type) {
        ThvMemory::Copy(record, static_cast<size_t>(def->Offset), work.data(), 0, static_cast<size_t>(def->DataSize()));
      } else {
        TVlnVariant value;
        VlnFieldToVariant(record, def->ColumnType, def->Offset, def->Size, nullable, level, value);
        VlnVariantToField(work.data(), type, 0, length, false, level, value);
      }
      if (type == kTypeString && length >= 1) {
        if (swap) VlnSwapAtCaretCounted(work.data());
        // One byte of the part is the count, so Meier in a part of length 4 has its count lowered
        // from 5 to 3 and is stored as Mei.
        work[0] = static_cast<uint8_t>(std::min<int32_t>(work[0], length - 1));
      } else if (type == kTypeWideString && length >= 2) {
        if (swap) {
          std::u16string s = VlnSwapAtCaretW(VlnKeyPartWideText(work.data(), static_cast<int32_t>(work.size())));
          // The characters go back behind the two-byte count, which is not written again here.
          for (size_t i = 0; i < s.size(); ++i) ThvMemory::WriteWord(work.data(), 2 + 2 * i, s[i]);
        }
        // Two bytes of count and two for each character: a part of length 10 holds at most 4
        // characters.
        ThvMemory::WriteWord(work.data(), 0,
                             static_cast<uint16_t>(std::min<int32_t>(ThvMemory::ReadWord(work.data(), 0), (length - 2) / 2)));
      }
      ThvMemory::Copy(work.data(), 0, part, 0, static_cast<size_t>(length));
    }
    position += length;
  }
  return 0;
}

// Unpacks an index key into the fields of a record, the reverse of BuildKey as far as the key
// goes. Fields that are not in the key keep what the record held. Without an index, or for an
// expression key, the record is left as it is.
void TVlnRelation::KeyToRecord(int slot, const uint8_t* key, uint8_t* record) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return;
  const TVlnKeyDescriptor& descriptor = index->Descriptor();
  if (VlnKeyIsExpression(descriptor)) return;
  const int16_t level = GetLevel();
  const bool swap = Services() && Services()->CaretOption() != 0;
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    const int type = descriptor.Type(e);
    const int column = word & 0x7FFF;
    // A variable has no field to go back to, and a linked part holds the linked table's record
    // number instead of the link itself. Both are skipped, but their length still counts for the
    // position.
    TVlnColumnDef* def = (word & 0xC000) == kVariablePart || type == kKeyTypeLinkedRecord ? nullptr : ColumnDef(column);
    if (def) {
      const uint8_t* part = key + position;
      const bool isNull = def->IsNullable() && level >= 4 && length > 0 && part[length - 1] == 0;
      const int32_t data = length - (def->IsNullable() && level >= 4 ? 1 : 0);
      if (type == kTypeString && def->ColumnType == kTypeString) {
        std::string text(VlnKeyPartText(part, data));
        // The text in the key went through the caret swap, so it is swapped again before it
        // becomes a field.
        if (swap) text = VlnSwapAtCaret(text);
        PutStringOf(record, column, text, isNull);
      } else if (type == kTypeWideString && def->ColumnType == kTypeWideString) {
        std::u16string text = VlnKeyPartWideText(part, data);
        if (swap) text = VlnSwapAtCaretW(text);
        PutWideStringOf(record, column, text, isNull);
      } else {
        // The smaller of both lengths is copied, so a part longer than the column cannot run into
        // the next field.
        ThvMemory::Copy(part, 0, record, static_cast<size_t>(def->Offset),
                        static_cast<size_t>(std::min<int32_t>(length, def->Size)));
      }
    }
    position += length;
  }
}

// Fills one field with the low or high end that open key parts are padded with. For a nullable
// column at level 4 and up the low end is null, because CompareKeyPart sorts nulls before values;
// any other low value would leave rows with a null outside a search range.
void TVlnRelation::PutKeyBound(uint8_t* record, int column, bool high) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return;
  const bool nullLow = !high && def->IsNullable() && GetLevel() >= 4;
  switch (def->ColumnType) {
    case kTypeChar:
      PutStringOf(record, column, high ? std::string(1, '\x7F') : std::string(1, '\0'), nullLow);
      break;
    case kTypeString: {
      auto* text = dynamic_cast<TVlnStringColumnDef*>(def);
      // The high text fills the column's full width. A definition that is not a string column
      // gives 0 characters and so an empty text.
      const int32_t n = text ? text->MaxChars() : 0;
      PutStringOf(record, column, high ? std::string(static_cast<size_t>(n), '\x7F') : std::string(), nullLow);
      break;
    }
    case kTypeWideString: {
      auto* text = dynamic_cast<TVlnStringColumnDef*>(def);
      const int32_t n = text ? text->MaxChars() : 0;
      PutWideStringOf(record, column, high ? std::u16string(static_cast<size_t>(n), u'\x7F') : std::u16string(),
                      nullLow);
      break;
    }
    case kTypeSmallInt:
      PutSmallIntOf(record, column, high ? 32767 : -32768, nullLow);
      break;
    case kTypeFloat:
      PutFloatOf(record, column, high ? 1e16 : -1e16, nullLow);
      break;
    case kTypeByte:
      PutByteOf(record, column, high ? 255 : 0, nullLow);
      break;
    case kTypeBoolean:
      PutByteOf(record, column, high ? 1 : 0, nullLow);
      break;
    case kTypeEnum:
      PutByteOf(record, column, high ? 15 : 0, nullLow);
      break;
    case kTypeDate:
      PutIntegerOf(record, column, high ? 5119903 : 0, nullLow);
      break;
    case kTypeRecordId:
    case kTypeLongInt:
      PutIntegerOf(record, column, high ? INT32_MAX : INT32_MIN, nullLow);
      break;
    case kTypeLink:
      PutLinkOf(record, column, high ? INT32_MAX : INT32_MIN, nullLow);
      break;
    case kTypeTime:
      PutTimeOf(record, column, high ? int64_t{864000000000} - 1 : 0, nullLow);
      break;
    case kTypeDateTime: {
      TVlnTimeStamp t;
      if (high) {
        t.Date = 5119903;
        t.Time = 86399999;
      }
      PutTimeStampOf(record, column, t, nullLow);
      break;
    }
    case kTypeLargeInt:
      PutInt64Of(record, column, high ? INT64_MAX : INT64_MIN, nullLow);
      break;
    case kTypeGuid: {
      TGuidBytes g{};
      if (high) g.fill(0xFF);
      PutGuidOf(record, column, g, nullLow);
      break;
    }
    default:
      break;
  }
}

// Keeps the first keptParts parts of a key and replaces the rest with the lowest or highest values
// of their columns. The key is unpacked into the relation's record buffer, padded there and built
// again, so the record in that buffer is lost.
void TVlnRelation::PadKey(uint8_t* key, int slot, int keptParts, bool high) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return;
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  if (VlnKeyIsExpression(descriptor)) return;
  std::vector<uint8_t>& record = RecordBuffer();
  KeyToRecord(slot, key, record.data());
  for (int e = std::max(0, keptParts); e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    // Padding ends at the first variable, as there is no field that could take a bound.
    if (word == 0 || (word & 0xC000) == kVariablePart) break;
    const bool ascending = (word & kVlnKeyDescending) == 0;
    // The index runs backwards in a descending part, so its high end is the column's lowest value:
    // high with a descending part passes false.
    PutKeyBound(record.data(), word & 0x7FFF, high == ascending);
  }
  // The record number is read from the old key as an argument, before BuildKey overwrites it.
  BuildKey(record.data(), descriptor, ThvMemory::ReadInteger(key, 0), key);
}

// Splits the text at the separator, puts each piece into its column in the relation's record
// buffer and builds the key from there. The record in the buffer is overwritten. The result is -28
// without a usable index and for expression keys, or the negative status of a piece that does not
// convert; the key has then only been cleared.
int16_t TVlnRelation::TextToKey(int slot, const std::u16string& text, int32_t recordNo, char16_t separator,
                                uint8_t* key) {
  if (!EnsureIndexOpen(slot, true)) return -28;
  TVlnIndexFile* index = GetIndex(slot);
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  VlnClearKey(key, index->KeyLength());
  if (VlnKeyIsExpression(descriptor)) return -28;  // expression keys need the language
  std::vector<uint8_t>& record = RecordBuffer();
  size_t pos = 0;
  for (int e = 0; e < kVlnShortKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    // Blanks after a separator are skipped, but blanks in front of the first piece stay part of
    // it, since they may belong to the value.
    if (e > 0)
      while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
    std::u16string part;
    // Brackets let a piece contain the separator: (Meier, Hans), 3 gives Meier, Hans and then 3.
    // Text between the closing bracket and the next separator is dropped, and a missing closing
    // bracket takes in the rest of the text.
    if (pos < text.size() && text[pos] == u'(') {
      size_t close = text.find(u')', pos + 1);
      part = text.substr(pos + 1, close == std::u16string::npos ? std::u16string::npos : close - pos - 1);
      pos = close == std::u16string::npos ? text.size() : close + 1;
      size_t next = text.find(separator, pos);
      pos = next == std::u16string::npos ? text.size() : next + 1;
    } else {
      size_t next = text.find(separator, pos);
      part = text.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
      pos = next == std::u16string::npos ? text.size() : next + 1;
    }
    while (!part.empty() && (part.back() == u' ' || part.back() == u'\t')) part.pop_back();
    const int column = word & 0x7FFF;
    // Only parts after the first can be open; an empty first piece is set as an ordinary value.
    if (e > 0 && part.empty()) {
      const bool ascending = (word & kVlnKeyDescending) == 0;
      // The record number tells which bound is wanted: INT32_MAX the upper, 1 the lower.
      // Descending parts take the opposite end. With any other number, such as the 0 from
      // FindRecordByKeyText, open parts are filled with the low value in both directions.
      PutKeyBound(record.data(), column, (ascending && recordNo == INT32_MAX) || (!ascending && recordNo == 1));
      continue;
    }
    int16_t status = SetFieldFromWideString(record.data(), column, part, false);
    if (status < 0) return status;
  }
  BuildKey(record.data(), descriptor, recordNo, key);
  return 0;
}

int TVlnRelation::KeyOutsideRange(int slot, const uint8_t* lower, const uint8_t* upper, const uint8_t* key) {
  // An index that cannot be opened gives 0, the same answer as for a key inside the range.
  if (!EnsureIndexOpen(slot, true)) return 0;
  return GetIndex(slot)->KeyOutsideRange(key, lower, upper) ? 1 : 0;
}

// Shows the key of a record as text, with the fields taken from the record; a key is built only
// for an expression. The text is cleared first, so it is empty when the index cannot be opened.
void TVlnRelation::KeyToText(const uint8_t* record, int slot, std::u16string& text) {
  text.clear();
  if (!EnsureIndexOpen(slot, true)) return;
  TVlnIndexFile* index = GetIndex(slot);
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  if (VlnKeyIsExpression(descriptor)) {
    // The buffer takes the larger of the two lengths, since BuildKey writes as much as the
    // descriptor says.
    std::vector<uint8_t> key(static_cast<size_t>(std::max<int32_t>(index->KeyLength(), VlnKeyLength(descriptor))), 0);
    BuildKey(record, descriptor, 0, key.data());
    const int32_t length = descriptor.Length(0);
    const int type = descriptor.Type(0);
    if (type == kTypeString) {
      text = hvAnsiToWide(std::string(VlnKeyPartText(key.data() + 4, length)));
    } else if (type == kTypeWideString) {
      text = VlnKeyPartWideText(key.data() + 4, length);
    } else if (length >= 8) {
      // Results that are not text are read as a double and shown with four decimals; parts under
      // eight bytes leave the text empty. A number too long for the buffer is cut off by snprintf.
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.4f", ThvMemory::ReadDouble(key.data(), 4));
      text = hvAnsiToWide(buffer);
    }
    return;
  }
  for (int e = 0; e < kVlnShortKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    if ((word & 0xC000) == kVariablePart) continue;
    const int column = word & 0x7FFF;
    std::u16string field;
    GetFieldAsWideString(record, column, field);
    size_t first = 0;
    while (first < field.size() && field[first] == u' ') ++first;
    field.erase(0, first);
    const int32_t length = descriptor.Length(e);
    // The count byte takes one place, so Name:4 shows Mei for Meier. Wide text parts are not cut
    // and show the whole field.
    if (descriptor.Type(e) == kTypeString && static_cast<int32_t>(field.size()) > length - 1)
      field.resize(static_cast<size_t>(std::max<int32_t>(0, length - 1)));
    if (e > 0) text += u", ";
    text += field;
  }
}

// Builds a key from one value for each descriptor entry, up to and including lastIndex. The values
// pass through the relation's record buffer, and parts without a value take what that buffer holds
// at the time; PadKey is the method that fills parts with bounds.
int16_t TVlnRelation::KeyFromValues(int slot, const TVlnVariant* values, int lastIndex, int32_t recordNo,
                                    uint8_t* key) {
  if (!EnsureIndexOpen(slot, true)) {
    ReportError(6, "#" + std::to_string(slot));
    return -6;
  }
  TVlnIndexFile* index = GetIndex(slot);
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  const int16_t level = GetLevel();
  if (VlnKeyIsExpression(descriptor)) {
    // An expression has a single part, so only the first value counts. Without values the part
    // stays cleared.
    VlnClearKey(key, index->KeyLength());
    if (values && lastIndex >= 0)
      VlnVariantToField(key, descriptor.Type(0), 4, descriptor.Length(0), level >= 4, level, values[0]);
    ThvMemory::WriteInteger(key, 0, recordNo);
    return 0;
  }
  std::vector<uint8_t>& record = RecordBuffer();
  for (int e = 0; values && e <= lastIndex && e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    // Values are matched by entry, so a variable part uses up its place in the array although its
    // value is ignored.
    if ((word & 0xC000) == kVariablePart) continue;
    const int16_t status = SetFieldVariant(record.data(), word & 0x7FFF, values[e]);
    if (status < 0) return status;
  }
  BuildKey(record.data(), descriptor, recordNo, key);
  return 0;
}

// Returns the part number, counted from 1, for a column that stands whole in the key, otherwise -1
// with offset 0. The offset is counted behind the record number, so four has to be added to index
// into the key itself. Only the entries of the short descriptor form are searched.
int TVlnRelation::KeyFieldPosition(int column, int slot, int32_t& offset) {
  offset = 0;
  if (!EnsureIndexOpen(slot, true)) return -1;
  const TVlnKeyDescriptor& descriptor = GetIndex(slot)->Descriptor();
  if (VlnKeyIsExpression(descriptor)) return -1;
  int32_t position = 0;
  for (int e = 0; e < kVlnShortKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    if ((word & 0xC000) != kVariablePart && (word & 0x7FFF) == column) {
      // A shortened part cannot give back the full field: Name:4 over a column of 11 bytes is
      // refused.
      if (length < ColumnSize(column)) return -1;
      offset = position;
      return e + 1;
    }
    position += length;
  }
  return -1;
}

// Reads a column's value straight from a key, without the record. It returns 1 when the column is
// found and otherwise 0, leaving value untouched. Unlike KeyFieldPosition it accepts a shortened
// part and then gives the prefix stored there.
int TVlnRelation::KeyFieldValue(const uint8_t* key, int slot, int mode, int column, TVlnVariant& value) {
  if (mode != 2 || !EnsureIndexOpen(slot, true)) return 0;
  const TVlnKeyDescriptor& descriptor = GetIndex(slot)->Descriptor();
  if (VlnKeyIsExpression(descriptor)) return 0;
  const int16_t level = GetLevel();
  // This position is used to read from the key, so it starts behind the record number, where
  // KeyFieldPosition starts at 0.
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int32_t length = descriptor.Length(e);
    if ((word & 0xC000) != kVariablePart && (word & 0x7FFF) == column) {
      VlnFieldToVariant(key, descriptor.Type(e), position, length, level >= 4 && IsColumnNullable(column), level,
                        value);
      return 1;
    }
    position += length;
  }
  return 0;
}

// Returns the record number of the first index entry with the same parts as this record, 0 when
// there is none, or the negative status of a failed seek.
int32_t TVlnRelation::LocateRecordKey(const uint8_t* record, int slot) {
  if (!EnsureIndexOpen(slot, true)) return 0;
  TVlnIndexFile* index = GetIndex(slot);
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  const size_t length = static_cast<size_t>(std::max<int32_t>(index->KeyLength(), VlnKeyLength(descriptor)));
  std::vector<uint8_t> key(length, 0), found(length, 0);
  // Record number 0 sorts before the entries of real records with the same parts, so the seek
  // stops at the first of them.
  BuildKey(record, descriptor, 0, key.data());
  // The seek overwrites its buffer with the entry found, so the probe is kept in key for the
  // comparison.
  found = key;
  const int status = VlnIndexSeekFirst(*index, found.data());
  if (status < 0) return status;
  if (status != 0) return 0;
  return KeyMatches(key.data(), found.data(), descriptor) ? ThvMemory::ReadInteger(found.data(), 0) : 0;
}

namespace {

// A whole decimal number with optional sign and surrounding blanks.
bool ParseRecordNo(const std::u16string& text, int32_t& value) {
  size_t i = 0, end = text.size();
  while (i < end && text[i] == u' ') ++i;
  while (end > i && text[end - 1] == u' ') --end;
  bool negative = false;
  if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Blank text and a sign on its own are not numbers.
  if (i == end) return false;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
    // One more than INT32_MAX is let through so that -2147483648 can be read; the check after the
    // sign is applied then refuses the positive 2147483648. Stopping here also keeps long digit
    // strings from overflowing v.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  v = negative ? -v : v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int16_t TVlnRelation::SearchKeyFromText(int mode, int slot, const std::u16string& text, uint8_t* key,
                                        char16_t separator, bool high) {
  const std::u16string source = Services() && Services()->CaretOption() != 0 ? VlnSwapAtCaretW(text) : text;
  // An upper bound takes the greatest record number, so that every key
  // with the given parts lies below it, and pads open parts high; a lower
  // bound the reverse.
  if (mode == 2) return TextToKey(slot, source, high ? INT32_MAX : 1, separator, key);
  // In modes other than 2 the text is a record number. Only the first four bytes of the key are
  // written, and none at all when the text is not a number.
  int32_t recordNo = 0;
  if (!ParseRecordNo(source, recordNo)) {
    ReportError(46, hvWideToAnsi(source));
    return -46;
  }
  ThvMemory::WriteInteger(key, 0, recordNo);
  return 0;
}

int32_t TVlnRelation::RecordNoOfAutoNumber(int32_t n) {
  if (n < 1 || IdSlot == 255 || InrSlot == 255 || !EnsureIndexOpen(InrSlot, true)) return 0;
  TVlnIndexFile* index = GetIndex(InrSlot);
  // The key needs four bytes of record number and four of auto-number.
  if (index->KeyLength() < 8) return 0;
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
  ThvMemory::WriteInteger(key.data(), 4, n);
  // A seek for 15 among 10, 20 and 30 stops at 20, so the number in the entry has to be compared.
  if (VlnIndexSeekFirst(*index, key.data()) != 0 || ThvMemory::ReadInteger(key.data(), 4) != n) return 0;
  return ThvMemory::ReadInteger(key.data(), 0);
}

// Looks a record up through the table key and returns its auto-number, 0 when no key is equal or
// greater, or a negative error. A record that was found stays in the relation's record buffer for
// the caller.
int32_t TVlnRelation::FindRecordByKeyText(const std::u16string& text, int& match) {
  match = 0;
  if (IdSlot == 255 || !EnsureIndexOpen(IdSlot, true)) {
    ReportError(64, Name());
    return -64;
  }
  TVlnIndexFile* index = GetIndex(IdSlot);
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  const size_t length = static_cast<size_t>(std::max<int32_t>(index->KeyLength(), VlnKeyLength(descriptor)));
  std::vector<uint8_t> key(length, 0);
  // With record number 0 the probe lies before the real entries with the same parts, and open
  // parts get their low value. Meier alone therefore reaches the Meier with the smallest number.
  if (TextToKey(IdSlot, text, 0, u',', key.data()) < 0) {
    ReportError(19, hvWideToAnsi(text));
    return -19;
  }
  std::vector<uint8_t> found = key;
  if (VlnIndexSeekFirst(*index, found.data()) != 0) return 0;
  // Open parts are compared with the low value they were filled with, so Meier gives 1 for Meier
  // 1, although the name itself fits.
  match = KeysEqual(key.data(), found.data(), descriptor) ? 2 : 1;
  std::vector<uint8_t>& record = RecordBuffer();
  const int16_t status = ReadRecord(ThvMemory::ReadInteger(found.data(), 0), record.data());
  if (status < 0) {
    // A record that cannot be read must not leave a positive match next to an error code.
    match = 0;
    return status;
  }
  int32_t autoNumber = 0;
  GetIdValue(record.data(), autoNumber);
  return autoNumber;
}

int32_t TVlnRelation::AutoNumberOfRecord(int32_t recordNo) {
  if (IdColumn <= 0) {
    ReportError(64, Name());
    return -64;
  }
  const int16_t lock = ReadLock();
  if (lock < 0) return lock;
  // The record goes into a buffer of its own, so the one in the relation's record buffer survives
  // the call.
  std::vector<uint8_t> record(std::max<size_t>({RecordBuffer().size(), static_cast<size_t>(std::max<int32_t>(GetRecordSize(), 0)), 1}), 0);
  const int16_t status = ReadRecord(recordNo, record.data());
  // The lock is released before the status is looked at, so a failed read does not leave it held.
  ReleaseReadLock();
  if (status < 0) return status;
  int32_t autoNumber = 0;
  GetIdValue(record.data(), autoNumber);
  return autoNumber;
}

// Builds a key for each listed record, sorts the keys and writes the list again from the record
// numbers in them. A bad definition or a refused lock returns before the list is touched. The
// status returned is that of the last record read, so earlier failures do not show in it.
int16_t TVlnRelation::SortRecordList(const std::u16string& definition, TVlnBookmarkList& list) {
  TVlnKeyDescriptor descriptor;
  int16_t status = VlnIndexKeyDescriptor(*this, definition, descriptor);
  if (status < 0) return status;
  status = ReadLock();
  if (status < 0) return status;
  const size_t keyLength = static_cast<size_t>(VlnKeyLength(descriptor));
  std::vector<int32_t> numbers(static_cast<size_t>(list.Count()));
  if (!numbers.empty()) list.CopyTo(numbers.data());
  std::vector<uint8_t> record(RecordBuffer().size(), 0);
  std::vector<std::vector<uint8_t>> keys;
  keys.reserve(numbers.size());
  for (int32_t n : numbers) {
    status = ReadRecord(n, record.data());
    // The buffer may still hold the record before, so it is zeroed. The unreadable record is then
    // sorted by zero bytes and keeps its place in the list.
    if (status < 0) std::fill(record.begin(), record.end(), 0);
    keys.emplace_back(keyLength, 0);
    BuildKey(record.data(), descriptor, n, keys.back().data());
  }
  // CompareKeys falls back on the record number, so equal names come out in record order whatever
  // order the list had before.
  std::stable_sort(keys.begin(), keys.end(), [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    bool equal = true;
    return CompareKeys(a.data(), b.data(), descriptor, equal);
  });
  list.Clear();
  for (const auto& key : keys) list.Add(ThvMemory::ReadInteger(key.data(), 0));
  ReleaseReadLock();
  return status;
}

// Finds the place of a record by binary search and inserts it there. The list must already be
// sorted by the same index, from which only the descriptor is used; the listed records are read
// for their keys. If a record cannot be read, nothing is inserted. A record that is already listed
// is entered a second time.
int16_t TVlnRelation::InsertSorted(int32_t recordNo, TVlnBookmarkList& list, int slot) {
  // The search addresses entries 0 to Used() - 1 by position, so the list is packed first.
  list.Pack();
  if (!EnsureIndexOpen(slot, true)) return -28;
  const TVlnKeyDescriptor descriptor = GetIndex(slot)->Descriptor();
  int16_t status = ReadLock();
  if (status < 0) return status;
  const size_t keyLength = static_cast<size_t>(VlnKeyLength(descriptor));
  std::vector<uint8_t> record(RecordBuffer().size(), 0), key(keyLength, 0), other(keyLength, 0);
  status = ReadRecord(recordNo, record.data());
  if (status >= 0) BuildKey(record.data(), descriptor, recordNo, key.data());
  int32_t low = 0, high = list.Used();
  // Entries before low do not sort after the new key, and those from high on do. Adding record 1
  // (Meier 2) to 2, 3, 4 compares with record 3 and sets low to 2, then with record 4 and sets
  // high to 2, so it goes in between them.
  while (status >= 0 && low < high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t n = list.GetItem(middle);
    status = ReadRecord(n, record.data());
    // Leaving the loop instead of returning makes sure that the read lock below is released.
    if (status < 0) break;
    BuildKey(record.data(), descriptor, n, other.data());
    bool equal = true;
    if (CompareKeys(key.data(), other.data(), descriptor, equal)) high = middle;
    else low = middle + 1;
  }
  ReleaseReadLock();
  if (status < 0) return status;
  list.InsertAt(low, recordNo);
  return 0;
}
