/*
 * Finds records by field values. Locate and Lookup both go through LocateRecord, which turns the
 * field list and the values into one condition text and lets the engine search with it. If a
 * filter handler is active, LocateAccepted instead walks the matching records until the handler
 * accepts one. A record number comes back, 0 meaning none, and engine errors are raised as
 * database errors. Locate then moves the data set to the record, while Lookup only reads the
 * requested fields from it.
 */
#include "components/table/VlnTableSearch.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

std::u16string TextOf(const TVlnVariant& value);

// Strips spaces and tabs only; a text made of nothing else gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

[[noreturn]] void NotConvertible(const TVlnVariant& value, TVlnFieldDef& def) {
  throw EConvertError("'" + hvWideToUtf8(TextOf(value)) + "' ist kein gültiger Wert für Feld " + def.Name());
}

// Converts without losing anything or raises: 3.0 gives 3, while 3.5, "12a" and an empty text are
// refused.
int64_t IntegerOf(const TVlnVariant& value, TVlnFieldDef& def) {
  if (value.VType == ValueType::Integer) return value.Num;
  if (value.VType == ValueType::Float) {
    const double d = VlnVarAsFloat(value);
    // The limit lies just under 2^63, about 9.223e18, so the cast cannot overflow.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
    NotConvertible(value, def);
  }
  if (value.VType == ValueType::String) {
    const std::string text = Trimmed(VlnVarToStr(value));
    int64_t result = 0;
    const char* begin = text.data();
    // std::from_chars accepts a minus sign but not a plus, so the plus is stepped over.
    if (!text.empty() && text[0] == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), result);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return result;
  }
  NotConvertible(value, def);
}

double FloatOf(const TVlnVariant& value, TVlnFieldDef& def) {
  if (value.VType == ValueType::Integer || value.VType == ValueType::Float) return VlnVarAsFloat(value);
  if (value.VType == ValueType::String) {
    const std::string text = Trimmed(VlnVarToStr(value));
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The text must be used up to its end, so "1,5" is refused at the comma. std::from_chars also
    // reads "inf" and "nan", which the last test keeps out.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(result))
      return result;
  }
  NotConvertible(value, def);
}

// The value's text; a string as it is (VlnVarToStr would narrow it).
std::u16string TextOf(const TVlnVariant& value) {
  return value.VType == ValueType::String ? value.Str : hvUtf8ToWide(VlnVarToStr(value));
}

// Doubles each apostrophe so that it cannot end the literal early: O'Neil becomes 'O''Neil'.
std::u16string Quoted(const std::u16string& text) {
  std::u16string result = u"'";
  for (char16_t c : text) {
    result += c;
    if (c == u'\'') result += u'\'';
  }
  return result + u"'";
}

}  // namespace

// The field's type decides the form, not the value's: the text "7" gives 7 for an integer field,
// and the number 7 gives '7' for a string field.
std::u16string VlnValueToLiteral(const TVlnVariant& value, TVlnFieldDef& def) {
  switch (def.DataTypeVln()) {
    case dtInteger:
    case dtSmallInt:
    case dtByte:
    case dtAutoInc:
    case dtLargeInt:
      return hvUtf8ToWide(std::to_string(IntegerOf(value, def)));
    case dtFloat: {
      // The largest double has 309 digits before the point; with sign, point, 15 decimals and
      // terminator that makes 327 characters, so nothing is cut.
      char text[400];
      std::snprintf(text, sizeof text, "%.15f", FloatOf(value, def));
      return hvUtf8ToWide(text);
    }
    case dtBoolean:
      // Texts other than these four spellings go on to the integer conversion, so "0" gives False,
      // "1" gives True and "yes" raises.
      if (value.VType == ValueType::String) {
        const std::string text = Trimmed(VlnVarToStr(value));
        if (text == "True" || text == "true") return u"True";
        if (text == "False" || text == "false") return u"False";
      }
      return IntegerOf(value, def) != 0 ? u"True" : u"False";
    default:
      return Quoted(TextOf(value));
  }
}

namespace VlnDataSet {

// Builds a condition such as $Name='Anna' and $Nr=3 from the fields "Name;Nr". Values are matched
// to fields by position.
int32_t TVlnTable::LocateRecord(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                                TLocateOptions options, bool position) {
  CheckBrowseMode();
  CursorPosChanged();
  std::u16string condition;
  size_t index = 0;
  size_t start = 0;
  // With "Name;Nr" the last pass sets start to 8, past the length of 7, which ends the loop.
  while (start <= keyFields.size()) {
    size_t end = keyFields.find(';', start);
    if (end == std::string::npos) end = keyFields.size();
    const std::string name = Trimmed(keyFields.substr(start, end - start));
    start = end + 1;
    // An empty entry uses up no value, so "Name;;Nr" takes two. Too few values raise an error,
    // surplus ones are ignored.
    if (name.empty()) continue;
    TVlnFieldDef& def = FieldDefsVln().GetByName(name);
    if (index >= keyValues.size()) DatabaseErrorFmt("Kein Suchwert für Feld %s", name.c_str());
    const TVlnVariant& value = keyValues[index++];
    if (!condition.empty()) condition += u" and ";
    if (VlnVarIsNull(value) || VlnVarIsEmpty(value)) {
      condition += u"not $" + hvUtf8ToWide(name);
      continue;
    }
    const TVlnDataType type = def.DataTypeVln();
    // Only string fields get the trailing asterisk, "Ber" becoming 'Ber*'; fields of other types
    // are still compared whole.
    if ((options & loPartialKey) != 0 && (type == dtString || type == dtWideString)) {
      TVlnVariant partial;
      VlnVarSetString(partial, TextOf(value) + u"*", false);
      condition += u"$" + hvUtf8ToWide(name) + u"=" + VlnValueToLiteral(partial, def);
    } else {
      condition += u"$" + hvUtf8ToWide(name) + u"=" + VlnValueToLiteral(value, def);
    }
  }
  int16_t flags = 0;
  if ((options & loPartialKey) != 0) flags |= 0x20;
  if ((options & loCaseInsensitive) != 0) flags |= 0x10;
  // The engine's search knows nothing of the handler, so its first match might be a record the
  // handler rejects.
  if (Filtered() && OnFilterRecord()) return LocateAccepted(condition, flags);
  const int16_t mode = static_cast<int16_t>((position ? 5 : 4) | flags);
  const int32_t found =
      VlnSetFilter(CursorHandle(), reinterpret_cast<const uint16_t*>(condition.c_str()), mode, nullptr);
  if (found < 0) VlnDatabaseErrorFmt(SessionHandle(), found, "Suche in Datenquelle %s", Name().c_str());
  return found == 0 ? 0 : VlnGetRecordNumber(CursorHandle());
}

int32_t TVlnTable::LocateAccepted(const std::u16string& condition, int16_t flags) {
  // The records the condition selects are marked on a cursor of their own:
  // the data set's marks may be its filter's or the user's and stay as
  // they are.  The first of them in the data set's own order that
  // OnFilterRecord accepts is the one found.
  const int32_t relation = VlnGetCursorRelation(CursorHandle());
  const int32_t scratch = VlnOpenCursor(relation, "Locate");
  // A handle of 0 carries no error code of its own, so -1 is reported in its place.
  if (scratch <= 0) VlnDatabaseErrorFmt(SessionHandle(), scratch == 0 ? -1 : scratch, "Suche in Datenquelle %s", Name().c_str());
  const int32_t count =
      VlnSetFilter(scratch, reinterpret_cast<const uint16_t*>(condition.c_str()), static_cast<int16_t>(1 | flags), nullptr);
  // A negative count is an error code; as an unsigned size it would ask for a huge vector.
  std::vector<int32_t> marked(static_cast<size_t>(std::max(count, 0)));
  if (count > 0) VlnGetMarkedRecords(scratch, marked.data(), count);
  // Closed before the count is judged, so neither the error nor the empty result leaves the cursor
  // open.
  VlnCloseCursor(scratch);
  if (count < 0) VlnDatabaseErrorFmt(SessionHandle(), count, "Suche in Datenquelle %s", Name().c_str());
  if (count == 0) return 0;
  const std::unordered_set<int32_t> matches(marked.begin(), marked.end());
  for (int32_t status = VlnFirstRecord(CursorHandle()); status >= 0; status = VlnMoveBy(CursorHandle(), 1)) {
    const int32_t record = VlnGetRecordNumber(CursorHandle());
    if (matches.count(record) == 0) continue;
    // GetRecord applies the data set's filter to the current record, and grOK means it was
    // accepted. The cursor is then left on that record.
    if (GetRecord(keyBuffers_.at(2), gmCurrent, true) == grOK) return record;
  }
  return 0;
}

bool TVlnTable::Locate(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                       TLocateOptions options) {
  const int32_t record = LocateRecord(keyFields, keyValues, options, true);
  if (record <= 0) {
    // The walk in LocateAccepted moves the data set's own cursor even when it finds nothing.
    UpdateCursorPos();
    return false;
  }
  GotoRecordNo(record);
  return true;
}

// Matches whole values with no options set. Without a match the result is a single null, not an
// empty list.
std::vector<TVlnVariant> TVlnTable::Lookup(const std::string& keyFields, const std::vector<TVlnVariant>& keyValues,
                                           const std::string& resultFields) {
  TVlnVariant null;
  VlnVarSetNull(null);
  const int32_t record = LocateRecord(keyFields, keyValues, 0, true);
  if (record <= 0) {
    UpdateCursorPos();
    return {null};
  }
  std::vector<TVlnVariant> values;
  lookupBuffer_ = keyBuffers_.at(1);
  // The temporary state and lookupBuffer_ belong together while the field values are read, and
  // both ways out must undo them.
  const TDataSetState old = SetTempState(dsCalcFields);
  try {
    if (GetRecord(lookupBuffer_, gmCurrent, true) == grOK) {
      size_t start = 0;
      while (start <= resultFields.size()) {
        size_t end = resultFields.find(';', start);
        if (end == std::string::npos) end = resultFields.size();
        const std::string name = Trimmed(resultFields.substr(start, end - start));
        start = end + 1;
        if (!name.empty()) values.push_back(FieldByName(name)->Value());
      }
    }
  } catch (...) {
    RestoreState(old);
    lookupBuffer_ = nullptr;
    throw;
  }
  RestoreState(old);
  lookupBuffer_ = nullptr;
  // Reached without values when the record could not be read or resultFields names no field;
  // callers still get one element.
  if (values.empty()) values.push_back(null);
  return values;
}

}  // namespace VlnDataSet
