/*
 * Turns column types, names and definitions into the panels, names, specifications and change rows
 * of the table designer. The functions keep no state of their own; the one running value, the
 * counter for new column names, belongs to the caller. Generated names and the duplicate check
 * share one name comparison, so a generated name cannot clash with a listed one by the designer's
 * own test. ChangeList pairs columns by stored number, gets a difference code from
 * VlnCompareFieldDefs and lets ChangeText put it into words.
 */
#include "app/designers/model/table/VlnTableDesignRules.h"

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

namespace VlnTableDesign {

namespace {

// Both sides go through the same upper-casing, so changing it alters name generation and duplicate
// detection together.
bool SameName(const std::u16string& a, const std::u16string& b) { return VlnUpperCaseW(a) == VlnUpperCaseW(b); }

bool NameTaken(const std::u16string& name, const std::vector<std::u16string>& names) {
  for (const std::u16string& n : names)
    if (SameName(n, name)) return true;
  return false;
}

// Digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
std::u16string Number(long long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Only the first "%s" is replaced, and the name is inserted as data: a column name that itself
// contains "%s" stays as it is.
std::u16string Fill(const char* utf8Pattern, const std::u16string& name) {
  std::u16string text = hvUtf8ToWide(utf8Pattern);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

// The result is a bit mask: dtFloat gives 2 + 4 + 64 = 70. Types without a case of their own,
// dtDate and dtMemo among them, get the calculation panel alone.
unsigned ColumnPanels(TVlnDataType type) {
  switch (type) {
    case dtString:
    case dtWideString:
      return cpSize | cpCalculation;
    case dtFloat:
      return cpNullable | cpPrecision | cpCalculation;
    case dtEnum:
      return cpNullable | cpEnumValues | cpCalculation;
    case dtAutoInc:
      return cpAutoNumber;
    case dtLink:
    case dtRelation:
      return cpLinkedTable | cpCalculation;
    case dtInteger:
    case dtSmallInt:
    case dtByte:
    case dtBoolean:
    case dtTime:
    case dtDateTime:
    case dtLargeInt:
    case dtGuid:
      return cpNullable | cpCalculation;
    default:
      return cpCalculation;
  }
}

int32_t DefaultSize(TVlnDataType type) {
  return type == dtString || type == dtWideString || type == dtEnum || type == dtLink || type == dtRelation ? 20 : 0;
}

// With counter 3 and the names "Spalte3" and "spalte4" the loop moves on to 5 and returns
// "Spalte5". The counter is not advanced past the number used, so the caller must add the new name
// to the list before asking again, or it gets the same one.
std::u16string NewColumnName(int& counter, const std::vector<std::u16string>& names) {
  if (counter <= 0) counter = 1;
  std::u16string candidate = u"Spalte" + Number(counter);
  while (NameTaken(candidate, names)) {
    ++counter;
    candidate = u"Spalte" + Number(counter);
  }
  return candidate;
}

// Counting starts afresh on each call, so a number freed by a deleted column is used again.
std::u16string AutoNumberColumnName(const std::vector<std::u16string>& names) {
  std::u16string candidate = u"Laufende_Nummer";
  for (long long n = 1; NameTaken(candidate, names); ++n) candidate = u"Laufende_Nummer" + Number(n);
  return candidate;
}

// Returns the zero-based position of the later column of a pair: "A", "B", "a" gives 2. Starting
// at 1 also covers the empty list.
int DuplicateColumnName(const std::vector<std::u16string>& names) {
  for (size_t i = 1; i < names.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (SameName(names[i], names[j])) return static_cast<int>(i);
  return -1;
}

std::u16string DefaultIndication(const std::vector<TColumnOutline>& columns) {
  for (const TColumnOutline& c : columns)
    if (c.Type != dtRelation && c.Type != dtMemo && c.Type != dtBlob) return c.Name;
  return {};
}

std::string NormalizeIndications(const std::string& specification) {
  std::string result;
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t end = specification.find(';', start);
    std::string entry = specification.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t text = entry.find_first_not_of(" \t\r\n");
    entry = text == std::string::npos ? std::string() : entry.substr(text);
    if (entry.empty() || (entry[0] != '$' && entry[0] != '(')) {
      // A column name becomes the engine's column reference, a length
      // after ":" staying behind it.
      const size_t colon = entry.find(':');
      // The length must stay outside the braces, or it would become part of the name: "Ort:10" is
      // cut at 3 and gives "${Ort}" and ":10".
      entry = colon == std::string::npos ? "${" + entry + "}" : "${" + entry.substr(0, colon) + "}" + entry.substr(colon);
    }
    if (!first) result += ';';
    result += entry;
    first = false;
    // Leave before computing the next start: npos + 1 wraps to 0 and would begin the text again
    // without end.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The loop handles one entry even for an empty text and would yield "${}", so an empty
  // specification is answered separately.
  return specification.empty() ? std::string() : result;
}

std::u16string IndicationToDisplay(const std::u16string& specification) {
  std::u16string text = specification;
  for (char16_t& c : text)
    if (c == u';') c = u',';
  return text;
}

std::u16string IndicationFromDisplay(const std::u16string& display) {
  std::u16string text = display;
  for (char16_t& c : text)
    if (c == u',') c = u';';
  return text;
}

// Splitting is done on the UTF-8 text before conversion; the separators are ASCII and cannot match
// a byte inside a multi-byte character.
std::vector<std::u16string> EnumValuesToLines(const std::string& specification) {
  std::vector<std::u16string> lines;
  for (const std::string& item : hvSetCommaText(specification)) lines.push_back(hvUtf8ToWide(item));
  return lines;
}

// hvGetCommaText does the quoting, so a line with a comma, such as "a,b", comes back as one value.
std::string EnumValuesFromLines(const std::vector<std::u16string>& lines) {
  std::vector<std::string> items;
  for (const std::u16string& line : lines) items.push_back(hvWideToUtf8(line));
  return hvGetCommaText(items);
}

// ChangeList takes an empty text to mean that no row is due, so a code without a case here goes
// unlisted.
std::u16string ChangeText(int code, const std::u16string& storedName) {
  switch (code) {
    case kVlnFieldLarger:
      return Fill("%s vergrößert.", storedName);
    case kVlnFieldSmaller:
      return Fill("%s verkleinert.", storedName);
    case kVlnFieldRetyped:
      return Fill("%s Datentyp geändert.", storedName);
    case kVlnFieldRequired:
      return Fill("%s Eigenschaft Null-Unterscheidung geändert.", storedName);
    case kVlnFieldLinkTarget:
      return Fill("%s Verknüpfung geändert.", storedName);
    case kVlnFieldEnumValues:
      return Fill("%s Auswahloptionen geändert.", storedName);
    case kVlnFieldRenamed:
      return Fill("%s umbenannt.", storedName);
    case kVlnFieldAutoIncSpecification:
      return Fill("%s Anzeigeinformation der AutoNummer-Spalte geändert.", storedName);
    case kVlnFieldAutoIncRequired:
      return Fill("%s Eindeutigkeit-Eigenschaft der AutoNummer-Spalte geändert.", storedName);
    case kVlnFieldCalculation:
      return Fill("%s Berechnungsformel geändert.", storedName);
    default:
      return {};
  }
}

std::vector<TChangeRow> ChangeList(const std::vector<TVlnFieldDefView>& stored,
                                   const std::vector<TDesignedColumn>& edited, const TTableState& before,
                                   const TTableState& after) {
  std::vector<TChangeRow> rows;
  for (size_t i = 0; i < stored.size(); ++i) {
    // StoredFieldNo counts from 1, the vector from 0.
    const int storedNo = static_cast<int>(i) + 1;
    const TDesignedColumn* match = nullptr;
    for (const TDesignedColumn& c : edited)
      if (c.StoredFieldNo == storedNo) {
        match = &c;
        break;
      }
    // The null test must come first, since a deleted column has no definition to compare. Texts
    // use the stored name, so "A" renamed to "B" reads "A umbenannt.".
    std::u16string text = match == nullptr ? Fill("%s gelöscht.", stored[i].Name)
                                           : ChangeText(VlnCompareFieldDefs(stored[i], match->Definition), stored[i].Name);
    if (!text.empty()) rows.push_back({Number(storedNo), text});
  }
  for (const TDesignedColumn& c : edited)
    if (c.StoredFieldNo == 0) rows.push_back({u"", Fill("%s neu.", c.Definition.Name)});
  if (before.TableLevel != after.TableLevel) rows.push_back({u"", hvUtf8ToWide("Version der Tabelle geändert.")});
  if (before.Method != after.Method || before.Key != after.Key)
    rows.push_back({u"", hvUtf8ToWide("Passwort oder Schlüssel geändert.")});
  // Has to follow all other checks, since it relies on none of them having added a row. The list
  // returned is therefore never empty.
  if (rows.empty()) {
    rows.push_back({u"", hvUtf8ToWide("Keine Änderungen")});
    rows.push_back({u"", hvUtf8ToWide("Die Tabelle wird ohne Änderung reorganisiert.")});
  }
  return rows;
}

}  // namespace VlnTableDesign
