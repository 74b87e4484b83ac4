// Whole-table dBase export and import (see VlnDBaseTransfer.h).  The record
// loops convert one record at a time; memory stays at one record of each
// side whatever the table's size.
#include "engine/relations/external/VlnDBaseTransfer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/external/VlnDBase.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnNumberText.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"

namespace {

// Copies tables between the engine and dBase files. Export takes the layout from
// VlnDBaseCopyStructure, then for each row ConvertForExport fills f.Record and VlnDBaseWriteRecord
// stores it. Import first derives the new table's columns from the dBase fields, then reads,
// converts and appends each record not marked deleted. In both directions column c belongs to
// field c, and errors end up as positive engine numbers that Fail records and returns.
constexpr uint16_t kExportOpenFlags = 0xFEF0;
constexpr uint16_t kImportOpenFlags = 0xFEFF;
constexpr int16_t kImportLevelDefault = 3;

// Records and returns the number in one step. Without services the number is still returned, but
// recorded nowhere.
int16_t Fail(TVlnServices* services, int number, const std::string& argument) {
  if (services) services->SetError(number, argument);
  return static_cast<int16_t>(number);
}

// Replaces the extension a name already has: out.txt becomes out.dbf in the same directory.
std::string WithExtension(const std::string& name, const char* extension) {
  const FileNameParts parts = VlnSplitFileName(name);
  return parts.directory + parts.baseName + extension;
}

// A twentieth of the total between progress calls: 40 records give a step of 2. Below 20 records
// the division gives 0, and the minimum of 1 keeps k % step from dividing by zero.
int32_t StepOf(int32_t total) { return std::max<int32_t>(1, total / 20); }

// --- export --------------------------------------------------------------------------------

bool IsIntegerLike(int type) {
  // Values of these types are right-aligned and refused when too long, while plain text is cut to
  // its field.
  return type == kTypeSmallInt || type == kTypeByte || type == kTypeRecordId || type == kTypeLink ||
         type == kTypeLongInt || type == kTypeLargeInt;
}

// One engine record into the descriptor's record buffer; 0, or an engine
// error number.
int ConvertForExport(TVlnAccessor& accessor, TVlnRelation& relation, TVlnDBaseFile& f, bool oemText) {
  // The blanks also cover the byte before the first field, the deletion mark, where a blank means
  // not deleted.
  std::fill_n(f.Record.begin(), f.RecordLength(), ' ');
  for (int c = 1; c <= f.FieldCount(); ++c) {
    const TDBaseField& field = f.Fields[static_cast<size_t>(c - 1)];
    const int type = relation.ColumnType(c);
    const int length = field.Length();
    std::string value;
    if (type == kTypeFloat) {
      double x = 0;
      // If no float is delivered, value stays empty and the field ends up blank.
      if (relation.GetFloatOf(accessor.GetRecordBuffer(), c, x)) {
        value = VlnFloatToStrDec(field.Decimals(), x);
        // The length is tested before padding, since the resize below would silently cut digits.
        // 1e20 has 21 digits before the point and cannot fit 15 characters.
        if (static_cast<int>(value.size()) > length) return 81;
        value = VlnPadLeft(value, length, ' ');
      }
    } else if (type == kTypeMemo || type == kTypeWideMemo) {
      std::string text;
      if (accessor.GetFieldAsString(c, text) < 0) return 2;
      PTextLine lines = VlnTextToLineList(text);
      // Even an empty text takes one block, so an empty memo gets a block number too.
      const int32_t block = VlnDBaseWriteMemo(lines, f);
      // Freed before the status is tested, so that the error return does not leak the list.
      VlnFreeLineList(lines);
      if (block < 0) return 3;
      value = VlnPadLeft(std::to_string(block), length, ' ');
    } else {
      accessor.GetFieldAsString(c, value);
      if (oemText) VlnAnsiToOemStr(value);
      if (IsIntegerLike(type)) {
        if (static_cast<int>(value.size()) > length) return 81;
        value = VlnPadLeft(value, length, ' ');
      } else if (type == kTypeBoolean) {
        // An empty (NULL) value is dBase's "unknown", not true.
        const char letter = value.empty() ? '?' : value == "Nein" || value == "False" ? 'F' : 'T';
        // Only the two words above mean false; any other non-empty text becomes T.
        value.assign(1, letter);
      } else if (type == kTypeDate || type == kTypeDateTime) {
        // Eight digits, year first: 01.02.2020 becomes 20200201. The time of a date-time is lost.
        value = VlnDateDigits(value);
      }
    }
    // Brings the value to exactly the field's width, padding or cutting text. A longer value would
    // overwrite the next field in the copy below.
    value.resize(static_cast<size_t>(length), ' ');
    std::copy(value.begin(), value.end(), f.Record.begin() + field.position);
  }
  return 0;
}

void EraseWritten(TVlnDBaseFile& f, ThvFileSystem* fs, const std::string& name) {
  // Must be noted before closing: VlnDBaseCloseMemoFile resets MemoFile, and then nothing would
  // tell that there is a .dbt to delete.
  const bool memo = f.MemoFile != nullptr;
  VlnDBaseCloseMemoFile(f);
  VlnDBaseCloseWrite(f);
  if (memo) fs->DeleteFile(VlnDBaseMemoName(name, "dbt"));
  fs->DeleteFile(name);
}

// --- import --------------------------------------------------------------------------------

struct ImportColumn {
  int type;
  // The length for strings, a combined width and decimals value for floats, and 0 for the other
  // types.
  int32_t size;
};

// The engine column of a dBase field, or type -1 for an unknown letter.
ImportColumn ColumnOf(const TDBaseField& field) {
  const int length = field.Length();
  const int decimals = field.Decimals();
  switch (field.Type()) {
    case 'C': return length == 1 ? ImportColumn{kTypeChar, 0} : ImportColumn{kTypeString, length};
    case 'D': return {kTypeDate, 0};
    case 'F':
    case 'N':
      // The size holds the width less 2 in the higher bits and the decimals in the low four:
      // N(10,3) gives 8 * 16 + 3 = 131. Up to 8 characters without decimals fit the integer types
      // below.
      if (decimals > 0 || length > 8) return {kTypeFloat, std::max(length - 2, 0) * 16 + decimals};
      // Two digits reach at most 99. A negative value such as -5 is refused later, in
      // ConvertForImport.
      if (length <= 2) return {kTypeByte, 0};
      if (length <= 4) return {kTypeSmallInt, 0};
      return {kTypeLongInt, 0};
    case 'L': return {kTypeBoolean, 0};
    case 'M': return {kTypeMemo, 0};
    default: return {-1, 0};
  }
}

// Drops blanks inside the text as well as around it. An all-blank field gives an empty string,
// which the callers test for.
std::string WithoutBlanks(const uint8_t* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    if (p[i] != ' ') s += static_cast<char>(p[i]);
  return s;
}

// Creates the table from the field descriptors alone, without records. Errors come back negative
// here, unlike those from Fail, and the caller tests the sign.
int16_t CreateImportTable(TVlnServices* services, const std::string& path, int16_t level, const TVlnDBaseFile& f) {
  TVlnTable table(services);
  table.FilePath = path;
  table.SetFileLevel(level);
  TVlnDataFile1* data = table.DataFile();
  data->SetEncryptionMethod(temNone);
  for (const TDBaseField& field : f.Fields) {
    const ImportColumn column = ColumnOf(field);
    if (column.type < 0) {
      // Recorded here because the offending letter is known here; the caller returns this error
      // without calling Fail, which would replace the text.
      services->SetError(vleUnknownFieldType, std::string("Unknown field type in table: ") + field.Type());
      return -vleUnknownFieldType;
    }
    const int32_t status = data->AddField(field.Name().substr(0, 40), column.type, u"", u"", 0, column.size);
    if (status < 0) return static_cast<int16_t>(status);
  }
  return table.CreateFiles(nullptr, nullptr);
}

// One dBase record into the engine record; 0 or an engine error number.
int ConvertForImport(TVlnDBaseFile& f, TVlnRelation& relation, std::vector<uint8_t>& buffer) {
  // Cleared first: block references of the previous record must not carry
  // over into a record whose memo is empty.
  std::fill(buffer.begin(), buffer.end(), 0);
  uint8_t* record = buffer.data();
  relation.InitRecord(record);
  for (int c = 1; c <= f.FieldCount() && c <= relation.ColumnCount(); ++c) {
    const TDBaseField& field = f.Fields[static_cast<size_t>(c - 1)];
    const uint8_t* p = f.Record.data() + field.position;
    const int length = field.Length();
    const int type = relation.ColumnType(c);
    switch (type) {
      case kTypeChar:
        relation.PutStringOf(record, c, std::string(1, length > 0 ? static_cast<char>(p[0]) : ' '), false);
        break;
      case kTypeString: {
        std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        // Trailing blanks are the padding of the fixed-width field; leading ones belong to the
        // text and stay.
        text = VlnTrimRightChar(text, ' ');
        if (f.Oem) VlnOemToAnsiStr(text);
        relation.PutStringOf(record, c, text, false);
        break;
      }
      case kTypeSmallInt:
      case kTypeByte:
      case kTypeLongInt:
      case kTypeFloat:
      // A memo field holds its block number as text, so it shares the number parsing.
      case kTypeMemo: {
        std::string digits = WithoutBlanks(p, length);
        // A blank number counts as 0, and for a memo block 0 means that there is no text.
        if (digits.empty()) digits.push_back('0');
        double x = 0;
        // Text that is no number (overflow marks of other programs) counts
        // as 0, as dBase programs read it.
        if (VlnStrToFloatW(hvAnsiToWide(digits), x) != 0) x = 0;
        if (type == kTypeFloat) {
          relation.PutFloatOf(record, c, x, false);
          break;
        }
        const double rounded = std::nearbyint(x);
        const double low = type == kTypeByte ? 0 : type == kTypeSmallInt ? -32768 : -2147483647;
        const double high = type == kTypeByte ? 255 : type == kTypeSmallInt ? 32767 : 2147483647;
        if (type == kTypeMemo) {
          // The range test comes before the cast because converting a double outside the int64_t
          // range is undefined. Anything refused becomes block 0, for which VlnDBaseReadMemo gives
          // an empty list.
          PTextLine lines = VlnDBaseReadMemo(f, rounded >= 0 && rounded < 9e15 ? static_cast<int64_t>(rounded) : 0);
          const std::string text = VlnLineListToStr(lines);
          VlnFreeLineList(lines);
          // An empty memo is not written, so the record keeps the reference it was initialised
          // with.
          if (!text.empty() && relation.WriteMemoText(record, c, text) < 0) return 3;
          break;
        }
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // as well.
        if (!(rounded >= low && rounded <= high)) return 81;
        const auto n = static_cast<int32_t>(rounded);
        if (type == kTypeByte) relation.PutByteOf(record, c, static_cast<uint8_t>(n), false);
        else if (type == kTypeSmallInt) relation.PutSmallIntOf(record, c, static_cast<int16_t>(n), false);
        else relation.PutIntegerOf(record, c, n, false);
        break;
      }
      case kTypeBoolean:
        // Only the capitals N and F give false; other letters, a question mark and a blank give
        // true.
        relation.PutByteOf(record, c, length > 0 && (p[0] == 'N' || p[0] == 'F') ? 0 : 1, false);
        break;
      case kTypeDate: {
        // Stays 0 for a blank field, for parts that are no numbers and for a date VlnTryPackDate
        // answers with a negative value, so a bad date does not stop the import.
        int32_t packed = 0;
        if (length >= 8 && !WithoutBlanks(p, 8).empty()) {
          const std::string s(reinterpret_cast<const char*>(p), 8);
          int64_t y = 0, m = 0, d = 0;
          if (VlnStrToInt64W(hvAnsiToWide(s.substr(0, 4)), y) == 0 &&
              VlnStrToInt64W(hvAnsiToWide(s.substr(4, 2)), m) == 0 &&
              VlnStrToInt64W(hvAnsiToWide(s.substr(6, 2)), d) == 0)
            packed = std::max(0, VlnTryPackDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)));
        }
        relation.PutIntegerOf(record, c, packed, false);
        break;
      }
      // ColumnOf yields only the types handled above, so tables made by CreateImportTable do not
      // come here.
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

int16_t VlnExportDBaseFile(TVlnLocalSession& session, const std::string& tableName, const std::string& target,
                           int columns, const TVlnDBaseProgress& progress) {
  TVlnServices* services = session.Services();
  if (!services || !services->OSFileSystem()) return Fail(services, 1, tableName);
  ThvFileSystem* fs = services->OSFileSystem();
  const std::string name = WithExtension(target, ".dbf");
  int slot = session.FindTable(tableName);
  // Remembers who opened the table: one the caller had open stays open at the end.
  const bool opened = slot <= 0;
  if (opened) {
    slot = session.OpenTable(tableName, u"", kExportOpenFlags, false, 0, false, false);
    if (slot <= 0) return Fail(services, 1, tableName);
  }
  TVlnRelation* relation = session.GetRelation(slot);
  int16_t result = 0;
  {
    // The accessor and the descriptor live in their own block so that both are destroyed before
    // the table is closed below.
    TVlnAccessor accessor(session.GetSessionNumber(), "Dat2Dbf_Temp", static_cast<uint16_t>(slot));
    const bool oemText = relation->GetLevel() < 2;
    TVlnDBaseFile f;
    // Creation is not tried when the structure cannot be copied. Either failure removes what may
    // have been written.
    if (VlnDBaseCopyStructure(f, *relation, columns) != 0 || VlnDBaseCreateFile(fs, name, f) != 0) {
      EraseWritten(f, fs, name);
      result = Fail(services, 3, name);
    } else {
      const int32_t total = accessor.GetRecordCount();
      const int32_t step = StepOf(total);
      int32_t k = 1;
      // Ends at a negative status or when there is no current record; k only counts rows for the
      // progress calls.
      for (int16_t s = accessor.First(); s >= 0 && accessor.CurrentRecord() > 0; s = accessor.Next(), ++k) {
        // Asked before the row is converted, so an abort at k comes after k - 1 written records.
        if (progress && k % step == 0 && progress(k, total) == 1) {
          EraseWritten(f, fs, name);
          result = Fail(services, vleCancelled, name);
          break;
        }
        const int converted = ConvertForExport(accessor, *relation, f, oemText);
        if (converted == 81) {
          // The records before the refused one stay: the file is closed
          // below as a valid file of them.
          result = Fail(services, 81, name);
          break;
        }
        // Conversion errors 2 and 3 and a failed record write are all reported as 3.
        if (converted != 0 || VlnDBaseWriteRecord(f, -1) != 0) {
          result = Fail(services, 3, name);
          break;
        }
      }
      // An aborted export has closed and deleted its files in EraseWritten; this part serves files
      // that are still open.
      if (f.Stream) {
        if (result == 0 && progress) progress(total, total);
        // Both files are closed before either status is judged, and an earlier error keeps its
        // number.
        const int16_t closedMemo = VlnDBaseCloseMemoFile(f);
        const int16_t closed = VlnDBaseCloseWrite(f);
        if (result == 0 && (closedMemo != 0 || closed != 0)) result = Fail(services, 3, name);
      }
    }
  }
  if (opened) session.CloseTable(slot, false, true);
  return result;
}

int16_t VlnImportDBaseFile(TVlnLocalSession& session, const std::string& dbaseFile, const std::string& tableName,
                           int16_t level, const TVlnDBaseProgress& progress) {
  TVlnServices* services = session.Services();
  if (!services || !services->OSFileSystem()) return Fail(services, 1, dbaseFile);
  ThvFileSystem* fs = services->OSFileSystem();
  if (level < 1 || level > 5) level = kImportLevelDefault;
  // Upper-case extension as dBase programs write it, else the lower-case
  // one (file names are case-sensitive here).
  std::string name = WithExtension(dbaseFile, ".DBF");
  if (!fs->FileExists(name)) name = WithExtension(dbaseFile, ".dbf");
  const std::string tablePath = session.TablePath(WithExtension(tableName, ".dat"));
  // Tested before anything is created, so the deletions further down concern only a table that
  // this call made.
  if (VlnTableFileExists(&session, tablePath)) return Fail(services, vleTableFileExists, tablePath);

  TVlnDBaseFile f;
  const int16_t opened = VlnDBaseOpen(fs, name, f);
  if (opened == kDBaseUnknownVersion) return Fail(services, 129, name);
  if (opened != 0) return Fail(services, 1, name);

  const int16_t created = CreateImportTable(services, tablePath, level, f);
  if (created < 0) {
    VlnDBaseClose(f);
    // Creation can fail with files already on disk, so they are looked for and removed.
    if (VlnTableFileExists(&session, tablePath)) session.DeleteTable(tablePath, u"", 0, {});
    // CreateImportTable has recorded this error together with the field letter.
    if (created == -vleUnknownFieldType) return vleUnknownFieldType;
    return Fail(services, 3, tablePath);
  }
  const int16_t slot = session.OpenTable(tablePath, u"", kImportOpenFlags, false, 0, false, false);
  if (slot <= 0) {
    VlnDBaseClose(f);
    session.DeleteTable(tablePath, u"", 0, {});
    return Fail(services, 3, tablePath);
  }
  TVlnRelation* relation = session.GetRelation(slot);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  const int32_t total = f.RecordCount();
  const int32_t step = StepOf(total);
  int result = 0;
  // Deleted records are counted in k too, so progress positions are record numbers of the file.
  for (int32_t k = 1; k <= total && result == 0; ++k) {
    if (progress && k % step == 0 && progress(k, total) == 1) {
      result = vleCancelled;
      break;
    }
    if (VlnDBaseReadRecord(f, k) != 0) {
      result = 2;
      break;
    }
    if (VlnDBaseIsDeleted(f)) continue;
    result = ConvertForImport(f, *relation, record);
    if (result == 0 && relation->AppendRecord(record.data(), nullptr) < 0) result = 3;
  }
  if (result == 0) {
    if (progress) progress(total, total);
    // A failed flush counts as a failed import, and the new table is deleted below.
    if (relation->Flush() < 0) result = 3;
  }
  // Both sides are closed whatever the result, so the deletion below meets a closed table.
  VlnDBaseClose(f);
  session.CloseTable(slot, false, true);
  if (result != 0) {
    session.DeleteTable(tablePath, u"", 0, {});
    // A read error names the dBase file, the other errors name the new table.
    return Fail(services, result, result == 2 ? name : tablePath);
  }
  return 0;
}
