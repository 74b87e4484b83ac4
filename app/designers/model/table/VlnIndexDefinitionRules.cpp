/*
 * Turns index definitions into the texts a dialog and a list show, and reads them back. FieldList
 * writes the column descriptions as a ";"-separated text, once in full and once for the descending
 * columns; ParseFieldsText rebuilds the descriptions from those two texts. IsListedEntry decides
 * for both ParseFieldsText and ManagerDefinition whether a column is descending, so the two views
 * agree. The functions keep no state.
 */
#include "app/designers/model/table/VlnIndexDefinitionRules.h"

#include <cerrno>
#include <cstdlib>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace VlnIndexDesign {

// Compared whole and exactly in ManagerDefinition, so a change of even one character here stops
// the damaged index from being recognised.
const char16_t* const kDefectIndexText = u"DEFECT, DELETE AND RECREATE";
const char16_t* const kDefectIndexDisplay = u"DEFEKT; LÖSCHEN UND NEU ERSTELLEN";

namespace {

std::u16string Number(long long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string Trim(const std::u16string& s) {
  const size_t first = s.find_first_not_of(u" \t\r\n");
  if (first == std::u16string::npos) return {};
  return s.substr(first, s.find_last_not_of(u" \t\r\n") - first + 1);
}

// Empty parts are kept: "A;;B" gives three parts and an empty text gives one empty part, so
// callers must expect them.
std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return parts;
}

// A whole number of the text, nothing else; false when it is none or
// beyond 32 bits.
bool ParseInt(const std::u16string& text, int32_t& value) {
  const std::u16string t = Trim(text);
  // The longest 32-bit number, "-2147483648", has 11 characters. The limit also keeps the sum
  // below from overflowing its 64 bits.
  if (t.empty() || t.size() > 11) return false;
  size_t i = 0;
  bool negative = false;
  if (t[0] == u'-' || t[0] == u'+') {
    negative = t[0] == u'-';
    i = 1;
  }
  if (i == t.size()) return false;
  long long n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    n = n * 10 + (t[i] - u'0');
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  value = static_cast<int32_t>(n);
  return true;
}

std::u16string StripExtension(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  const size_t slash = name.find_last_of(u"/\\");
  // A dot before the last slash belongs to a directory, not to an extension.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

// For a column of size 30, position 2, "Ort" with length 10 gives "2. Ort:10, aufsteigend"; with
// column size 10 the length is left out.
std::u16string DescriptionLine(int position, const TIndexDescription& d, int32_t columnSize) {
  std::u16string line = Number(position) + u". " + d.Name;
  if (d.Length != 0 && d.Length != columnSize) line += u":" + Number(d.Length);
  return line + u", " + (d.Ascending ? u"aufsteigend" : u"absteigend");
}

std::u16string FieldList(const std::vector<TIndexDescription>& list, TFieldListMode mode) {
  std::u16string text;
  for (const TIndexDescription& d : list) {
    if (mode == flmDescending && d.Ascending) continue;
    // Tests the text and not the loop position, as skipped ascending columns would otherwise leave
    // a leading ";".
    if (!text.empty()) text += u';';
    text += d.Name;
    if (d.Length != 0) text += u":" + Number(d.Length);
  }
  return text;
}

bool IsListedEntry(const std::u16string& name, const std::u16string& listText) {
  std::u16string own = name;
  // The length is cut from both sides, so "Ort:10" matches "Ort". A leading "-" is dropped from
  // the list's entries only, not from name.
  const size_t ownColon = own.find(u':');
  if (ownColon != std::u16string::npos) own.resize(ownColon);
  const std::u16string wanted = VlnUpperCaseW(Trim(own));
  if (wanted.empty()) return false;
  for (std::u16string entry : Split(listText, u';')) {
    entry = Trim(entry);
    if (!entry.empty() && entry[0] == u'-') entry = Trim(entry.substr(1));
    const size_t colon = entry.find(u':');
    if (colon != std::u16string::npos) entry = Trim(entry.substr(0, colon));
    if (!entry.empty() && VlnUpperCaseW(entry) == wanted) return true;
  }
  return false;
}

std::vector<TIndexDescription> ParseFieldsText(const std::u16string& fields, const std::u16string& descending) {
  std::vector<TIndexDescription> list;
  if (Trim(fields).empty()) return list;
  for (const std::u16string& entry : Split(fields, u';')) {
    TIndexDescription d;
    const size_t colon = entry.find(u':');
    d.Name = Trim(colon == std::u16string::npos ? entry : entry.substr(0, colon));
    if (colon != std::u16string::npos && !ParseInt(entry.substr(colon + 1), d.Length)) d.Length = 0;
    // Drops the empty part behind a trailing ";" as well as an entry that has a length but no
    // name.
    if (d.Name.empty()) continue;
    d.Ascending = !IsListedEntry(d.Name, descending);
    list.push_back(d);
  }
  return list;
}

bool IsChanged(const TIndexShape& kept, const TIndexShape& now) {
  if (kept.Options != now.Options) return true;
  // The options are equal at this point, so testing now covers kept too. Field lists of a
  // calculated index, or the expression of another, do not count as a change.
  if ((now.Options & 16) != 0) {
    if (kept.Expression != now.Expression) return true;
  } else if (kept.Fields != now.Fields || kept.DescendingFields != now.DescendingFields) {
    return true;
  }
  return StripExtension(kept.Name) != StripExtension(now.Name);
}

bool OkEnabled(const TIndexDialogState& s) {
  if (s.Name.empty()) return false;
  switch (s.Kind) {
    case ikHierarchical:
      return s.DescriptionCount > 0;
    case ikCalculated:
      return !Trim(s.Expression).empty();
    case ikFulltext:
      if (s.CheckedColumns <= 0 || s.DictionaryItem <= 0) return false;
      // Item 1 needs a new dictionary name that is not blank; from item 2 on an existing table is
      // chosen and that name is ignored.
      return s.DictionaryItem != 1 || !Trim(s.NewDictionaryName).empty();
  }
  return false;
}

// Signs are accepted, so "-5" yields -5 and a caller needing a positive capacity must check it. On
// false, capacity keeps its former value.
bool ParseCapacity(const std::u16string& text, int32_t& capacity) { return ParseInt(text, capacity); }

std::u16string ManagerDefinition(const std::u16string& fields, const std::u16string& descending) {
  // Must come before the split: the defect text has a comma and no ";", so it would be taken for
  // two columns.
  if (fields == kDefectIndexText) return kDefectIndexDisplay;
  const char16_t separator = fields.find(u';') != std::u16string::npos ? u';' : u',';
  std::u16string text;
  bool first = true;
  for (std::u16string entry : Split(fields, separator)) {
    entry = Trim(entry);
    // The "-" has to go before the lookup, since IsListedEntry would not match "-Ort" with "Ort".
    // The descending text alone decides whether it returns: "Name;Ort:10" with "Ort" gives "Name;
    // -Ort:10".
    if (!entry.empty() && entry[0] == u'-') entry.erase(0, 1);
    if (IsListedEntry(entry, descending)) entry.insert(0, u"-");
    if (!first) text += u"; ";
    text += entry;
    first = false;
  }
  return text;
}

// The limit is only printed; OkEnabled does not check the expression's length against it.
std::u16string ExpressionInfo(int limit) {
  return u"Bitte geben Sie einen VorlaneDB Ausdruck ein (maximal " + Number(limit) +
         u" Zeichen). Beispiel:\r\n\r\nAbs(Debit)\r\nNachname + \" \" + Vorname";
}

}  // namespace VlnIndexDesign
