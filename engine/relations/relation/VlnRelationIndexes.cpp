// The abstract relation's index names, numbers and slots: which names are
// system, temporary or ordinary indexes at each table level, how callers'
// index numbers map to slots, the limits per level, the lookup of an index by
// name or definition and the text form of a key descriptor.  Slot numbers
// are bytes; 255 means none.  The index objects themselves belong to the
// implementing relation (GetIndex).
#include <algorithm>
#include <cstdio>

#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// The size test comes first so that a name shorter than the prefix fails without a comparison.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && VlnCompareShortStr(s.substr(0, prefix.size()), prefix) == 0;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return VlnCompareShortStr(a, b) == 0; }

// Nine digits at most keeps std::stoi within int, since 999,999,999 still fits. Leading zeros
// pass, but a value of zero does not.
bool IsPositiveNumber(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::stoi(s) > 0;
}

// The extension with its dot, "" when the name has none.
std::string ExtensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  // A dot in front of the last slash belongs to a directory, so "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot);
}

// Only the last extension is removed: "dir/a.b.dat" becomes "a.b".
std::string BaseNameOf(const std::string& fileName) {
  size_t slash = fileName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// Accepts ".in1" to ".in9"; the digit 0 and two-digit numbers are not numbered extensions.
bool IsNumberedExtension(const std::string& ext) {
  return ext.size() == 4 && EqualsNoCase(ext.substr(0, 3), ".in") && ext[3] >= '1' && ext[3] <= '9';
}

}  // namespace

// Both capacities stay far below 255, so each slot fits a byte and never collides with the value
// for none.
int TVlnRelation::IndexSlotCapacity() { return GetLevel() >= 4 ? 50 : 15; }
int TVlnRelation::MaxKeyParts() { return GetLevel() >= 4 ? 256 : 10; }
int32_t TVlnRelation::MaxKeyLength() { return GetLevel() >= 4 ? 32767 : 512; }
int TVlnRelation::MaxNameLength() { return GetLevel() >= 4 ? 255 : 40; }

void TVlnRelation::IndexFileName(int number, std::string& name) {
  const int16_t level = GetLevel();
  if (level >= 4) {
    // Numbers without a fixed name leave the caller's string unchanged at this level, so it should
    // hold something sensible beforehand.
    if (number >= 1 && number <= 9) name = "sys_In" + std::to_string(number);
    else if (number == -1) name = "sys_Inr";
    else if (number == -2) name = "sys_Id";
    else if (number == -3) name = "sys_Primary";
    return;
  }
  std::string fileName;
  GetFileName(fileName);
  // The base is cut before the extension is added, to 8 characters at level 1 and 40 at the other
  // levels below 4. With base "orders", number 3 gives "orders.in3" and -1 gives "orders.inr".
  std::string base = BaseNameOf(fileName).substr(0, level == 1 ? 8 : 40);
  if (number >= 1 && number <= 9) name = base + ".in" + std::to_string(number);
  else if (number == -1) name = base + ".inr";
  else if (number == -2) name = base + ".id";
  else name = base;
}

// Reverses IndexFileName for names that carry a number, and returns -9999 for the rest. Below
// level 4 the number -3 does not survive the round trip, because its name is the bare base without
// an extension to recognise.
int TVlnRelation::IndexNoOfName(const std::string& name) {
  if (GetLevel() >= 4) {
    if (EqualsNoCase(name, "sys_Inr")) return -1;
    if (EqualsNoCase(name, "sys_Id")) return -2;
    if (EqualsNoCase(name, "sys_Primary")) return -3;
    // Exactly one digit is accepted, so "sys_In7" gives 7 while "sys_In12" gives -9999, although
    // ClassifyFileName counts the latter as a system name.
    if (name.size() == 7 && StartsWithNoCase(name, "sys_In") && name[6] >= '1' && name[6] <= '9') return name[6] - '0';
    return -9999;
  }
  std::string ext = ExtensionOf(name);
  if (EqualsNoCase(ext, ".inr")) return -1;
  if (EqualsNoCase(ext, ".id")) return -2;
  if (IsNumberedExtension(ext)) return ext[3] - '0';
  return -9999;
}

// The level decides what carries the meaning: from level 4 on it is the prefix, and a name with an
// extension is no index name at all; below that it is the extension.
int TVlnRelation::ClassifyFileName(const std::string& name) {
  std::string ext = ExtensionOf(name);
  if (GetLevel() >= 4) {
    if (!ext.empty()) return kNameNone;
    if (StartsWithNoCase(name, "sys_")) {
      std::string rest = name.substr(4);
      if (EqualsNoCase(rest, "Id") || EqualsNoCase(rest, "Inr")) return kNameSystem;
      if (rest.size() > 2 && EqualsNoCase(rest.substr(0, 2), "In") && IsPositiveNumber(rest.substr(2)))
        return kNameSystem;
      return kNameReserved;
    }
    // This prefix is compared byte for byte, unlike the "sys_" test above, so only lower-case
    // "tmp" marks a temporary index.
    if (name.compare(0, 3, "tmp") == 0) return kNameTemporary;
    return kNameOrdinary;
  }
  // ".$$i" has to be caught here: it is four characters long with a dollar sign after the dot, so
  // the next test would call it temporary.
  if (ext.empty() || EqualsNoCase(ext, ".ind") || EqualsNoCase(ext, ".$$i")) return kNameOrdinary;
  if (ext.size() == 4 && ext[1] == '$') return kNameTemporary;
  if (EqualsNoCase(ext, ".inr") || EqualsNoCase(ext, ".id") || IsNumberedExtension(ext)) return kNameSystem;
  return kNameNone;
}

// Turns a caller's number into a slot: 0 means none, -1 to -3 name the system indexes, and
// positive numbers count on from the highest system slot. The result is not checked against
// existing indexes, so callers must still handle a slot that GetIndex finds empty.
uint8_t TVlnRelation::ResolveIndexNo(int number) const {
  if (number == 0) return 255;
  if (number == -1) return InrSlot;
  if (number == -2) return IdSlot;
  if (number == -3) return PrimarySlot;
  // The cast to int8_t turns the none value 255 into -1, so an absent system index cannot win the
  // maximum. With slots 0, 1 and 255 the highest is 1 and number 1 maps to slot 2; with no system
  // index at all, number 1 maps to slot 0.
  int highest = std::max({static_cast<int8_t>(InrSlot), static_cast<int8_t>(IdSlot), static_cast<int8_t>(PrimarySlot)});
  return static_cast<uint8_t>(highest + number);
}

// For n = 7 this gives "tmp007" from level 4 on, and "orders.$07" below it for a base of "orders".
// The precision pads with zeros but does not limit the digits.
std::string TVlnRelation::TempIndexName(int n) {
  char buffer[300];
  if (GetLevel() >= 4) {
    std::snprintf(buffer, sizeof buffer, "tmp%.3d", n);
  } else {
    std::string base = BaseNameOf(Name());
    // Cutting the base to 255 characters leaves room in the 300-byte buffer for the dot, the
    // dollar sign, the number and the terminator.
    std::snprintf(buffer, sizeof buffer, "%s.$%.2d", base.substr(0, 255).c_str(), n);
  }
  return buffer;
}

// Reads the digits back from where TempIndexName puts them, and returns 0 if there are none. The
// prefix is not examined, so the name should already be known as temporary; ".$$i", for instance,
// yields 0 because its last two characters are not digits.
int TVlnRelation::TempIndexNumber(const std::string& name) {
  std::string digits;
  if (GetLevel() >= 4) {
    digits = name.size() >= 6 ? name.substr(3, 3) : "";
  } else {
    std::string ext = ExtensionOf(name);
    digits = ext.size() >= 4 ? ext.substr(2, 2) : "";
  }
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  return std::stoi(digits);
}

// The lowest gap is reused first, so a new index may get a slot below LastIndexSlot.
uint8_t TVlnRelation::FreeIndexSlot() {
  const int capacity = IndexSlotCapacity();
  for (int slot = 0; slot < capacity; ++slot)
    if (GetIndex(slot) == nullptr) return static_cast<uint8_t>(slot);
  return 255;
}

int TVlnRelation::FindIndexByName(const std::string& name) {
  std::string wanted = name;
  // Below level 4 stored names are matched with their extension, so a bare name gets the default
  // one before the comparison.
  if (GetLevel() < 4 && ExtensionOf(wanted).empty()) wanted += ".ind";
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (index && VlnCompareStr(index->IndexName, wanted) == 0) return slot;
  }
  return -6;
}

// Returns the lowest slot whose index begins with the wanted columns. Lengths are not compared,
// and a definition that cannot be parsed gives the same -1 as no match.
int TVlnRelation::FindIndexByDefinition(const std::u16string& definition) {
  TVlnKeyDescriptor wanted;
  if (VlnIndexKeyDescriptor(*this, definition, wanted) < 0) return -1;
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index) continue;
    // The descriptor is needed for the comparison, so a closed index is opened first; one that
    // fails to open is passed over and the search goes on.
    if (!index->IsOpen() && VlnIndexOpen(*index) != 0) continue;
    const TVlnKeyDescriptor& have = index->Descriptor();
    bool match = true;
    // Entries the definition leaves at zero are not compared, so a wanted A is met by an index on
    // A, B. The words include the direction bit, hence a descending part does not match an
    // ascending one.
    for (int e = 0; e < kVlnKeyDescriptorEntries && match; ++e)
      if (wanted.Column(e) != 0 && wanted.Column(e) != have.Column(e)) match = false;
    if (match) return slot;
  }
  return -1;
}

// Accepts a descriptor only if each part fits this table and the total length suits the level. An
// empty descriptor fails because its sum stays 0.
bool TVlnRelation::CheckKeyDescriptor(const TVlnKeyDescriptor& descriptor) {
  int64_t sum = 0;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    const int type = descriptor.Type(e);
    if (!IsInlineType(type)) return false;
    if (word == kVlnKeyExpressionColumn) {
      // After other parts the entry is a system index's extra part (a
      // weight), filled by its writer, of its own length.
      sum += e == 0 ? 256 : descriptor.Length(e);
      break;
    }
    // The mask removes the direction bit, leaving the column number for the range check.
    const int column = word & 0x7FFF;
    if (column < 1 || column > ColumnCount()) return false;
    if (type != kKeyTypeLinkedRecord) {
      if (ColumnType(column) != type) return false;
      // String parts may cover just a piece of their column; other types must use the whole
      // column, since a cut number would have no usable order.
      if (type != kTypeString && type != kTypeWideString && descriptor.Length(e) != ColumnSize(column)) return false;
    }
    sum += descriptor.Length(e);
  }
  // VlnKeyLength counts four bytes beyond the parts, so the two totals agree only after
  // subtracting them.
  return sum > 0 && sum <= MaxKeyLength() && sum == VlnKeyLength(descriptor) - 4;
}

void TVlnRelation::KeyDescriptorToText(const TVlnKeyDescriptor& descriptor, bool byName, bool byNumber,
                                       int lengthMode, std::u16string& text) {
  auto suffix = [](int n) { return u":" + hvAsciiToWide(std::to_string(n).substr(0, 3)); };
  text.clear();
  // An expression key has no column list to print, so its text goes in parentheses and the loop
  // below is skipped.
  if (VlnKeyIsExpression(descriptor)) {
    text = u"(" + hvAnsiToWide(VlnKeyExpressionText(descriptor)) + u")";
    if (lengthMode > 0) text += suffix(descriptor.Length(0));
    return;
  }
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    if (e > 0) text += u", ";
    if (word & kVlnKeyDescending) text += u"-";
    const int column = word & 0x7FFF;
    // An unknown column becomes a question mark, which keeps the remaining parts readable and
    // avoids asking for the name of a column that does not exist.
    if (column == 0 || column > ColumnCount()) {
      text += u"?";
    } else if (byNumber) {
      // The two flags combine: number alone gives "$3", number with name gives "3", name alone
      // gives the plain name, and neither gives the name inside "${}".
      text += (byName ? u"" : u"$") + hvAsciiToWide(std::to_string(column));
    } else if (byName) {
      text += hvAnsiToWide(ColumnName(column));
    } else {
      text += u"${" + hvAnsiToWide(ColumnName(column)) + u"}";
    }
    const int length = descriptor.Length(e);
    // The range test comes first so that ColumnSize is never asked about an unknown column.
    const bool differs = column >= 1 && column <= ColumnCount() && length != ColumnSize(column);
    // Mode 2 prints each length; mode 1 and kVlnLengthsAsDefined print one only where the part
    // differs from its column's size.
    if (lengthMode == 2 || ((lengthMode == 1 || lengthMode == kVlnLengthsAsDefined) && differs)) {
      const int type = descriptor.Type(e);
      int shown = length;
      if (lengthMode != kVlnLengthsAsDefined) {
        // Lengths are stored in bytes but shown in characters, without the one extra unit: 11
        // bytes of String show as 10, and 22 bytes of WideString as 22 / 2 - 1 = 10. The
        // as-defined mode keeps the stored number.
        if (type == kTypeString) shown = length - 1;
        else if (type == kTypeWideString) shown = length / 2 - 1;
      }
      text += suffix(shown);
    }
  }
}

int TVlnRelation::AddIndex(const std::string& name) {
  const uint8_t slot = FreeIndexSlot();
  if (slot == 255) return -67;
  const int16_t status = OpenIndex(slot, name);
  if (status < 0) return status;
  // Raised only after the index has opened, so a failure leaves the searched slot range as it was.
  // Filling a gap lower down does not change it either.
  if (slot > LastIndexSlot) LastIndexSlot = slot;
  return slot;
}

void TVlnRelation::GetIndexFilePath(const std::string& name, std::string& path) {
  // The class of the name selects the directory, and the file name is appended to what
  // GetDirectory returns.
  GetDirectory(ClassifyFileName(name), path);
  if (GetLevel() >= 4) {
    std::string table;
    GetTableName(table);
    // From level 4 on the table name is part of the file name, which keeps equal index names of
    // different tables apart: table "orders" and index "tmp001" give "orders!tmp001.ind".
    path += table + "!" + name + ".ind";
  } else {
    path += name;
    if (ExtensionOf(name).empty()) path += ".ind";
  }
  if (path.size() > 255) path.resize(255);
}

namespace {

// Runs one positioning step with the read lock held from before the index is opened until the step
// is done. A failed lock is returned at once without a release; after that, both outcomes reach
// the release. If the index cannot be opened, the step is skipped and the result is -95.
template <typename F>
int16_t Position(TVlnRelation& relation, int slot, F step) {
  int16_t status = relation.ReadLock();
  if (status < 0) return status;
  int result = -95;
  if (relation.EnsureIndexOpen(slot, true)) result = step(*relation.GetIndex(slot));
  relation.ReleaseReadLock();
  return static_cast<int16_t>(result);
}

}  // namespace

// The lambda holds only the key pointer and runs before Position returns, so the caller's buffer
// need not outlive the call. The same holds for the three calls below.
int16_t TVlnRelation::IndexFirst(int slot, uint8_t* key) {
  return Position(*this, slot, [key](TVlnIndexFile& index) { return VlnIndexFirst(index, key); });
}
int16_t TVlnRelation::IndexNext(int slot, uint8_t* key) {
  return Position(*this, slot, [key](TVlnIndexFile& index) { return VlnIndexSeekNext(index, key); });
}
int16_t TVlnRelation::IndexLast(int slot, uint8_t* key) {
  return Position(*this, slot, [key](TVlnIndexFile& index) { return VlnIndexSeekLast(index, key); });
}
int16_t TVlnRelation::IndexPrior(int slot, uint8_t* key) {
  return Position(*this, slot, [key](TVlnIndexFile& index) { return VlnIndexSeekPrior(index, key); });
}

// Column words must be equal; lengths too, except that without exact a
// wanted part may be a prefix of the index's last compared part; the wanted
// descriptor may end before the index's unless exact.  Expression keys
// would also need the coder to agree on the texts: without a coder they
// match only by identical text.
int TVlnRelation::FindOrCreateIndex(const TVlnKeyDescriptor& wanted, bool exact, bool create) {
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index || !EnsureIndexOpen(*index, slot, true)) continue;
    const TVlnKeyDescriptor& have = index->Descriptor();
    bool match = true;
    int e = 0;
    for (; e < kVlnKeyDescriptorEntries && match; ++e) {
      const uint16_t word = wanted.Column(e);
      if (word == 0) {
        // The wanted parts have run out: an index with further parts still serves, unless exact
        // asks for the same number of parts.
        match = !exact || have.Column(e) == 0;
        break;
      }
      if (word != have.Column(e)) {
        match = false;
        break;
      }
      if (wanted.Length(e) != have.Length(e)) {
        const bool lastWanted = e + 1 >= kVlnKeyDescriptorEntries || wanted.Column(e + 1) == 0;
        // Shortening is allowed only in the last wanted part. Keys sorted by ten characters of A
        // and then B are also sorted by five characters of A, but not by five characters of A
        // followed by B.
        match = !exact && lastWanted && wanted.Length(e) < have.Length(e);
      }
      if (word == kVlnKeyExpressionColumn) {
        match = match && VlnKeyExpressionText(wanted) == VlnKeyExpressionText(have);
        break;
      }
    }
    if (match) return slot;
  }
  // Reached only when no existing index matches. A read-only relation or a negative record count
  // rules out building a temporary one, and a failed build is reported as -1 instead of its own
  // code.
  if (create && !IsReadOnly() && GetRecordCount() >= 0) {
    int16_t slot = CreateTempIndex(wanted, false);
    return slot >= 0 ? slot : -1;
  }
  return -1;
}

// Widens the short descriptor into a local copy so that both forms share one search; the caller's
// descriptor stays unchanged.
int TVlnRelation::FindIndexByDescriptor(const TVlnShortKeyDescriptor& descriptor, bool exact, bool create) {
  TVlnKeyDescriptor wide;
  VlnCopyShortKeyDescriptor(wide, descriptor);
  return FindOrCreateIndex(wide, exact, create);
}

void TVlnRelation::GetIndexDescription(int slot, bool byName, bool byNumber, int lengthMode, std::u16string& text) {
  text.clear();
  // Opening comes first because the descriptor is read from the open index. If that fails, the
  // caller gets the empty text set above and no error code.
  if (EnsureIndexOpen(slot, true)) KeyDescriptorToText(GetIndex(slot)->Descriptor(), byName, byNumber, lengthMode, text);
}
