// Index definition compiler; see the header for the accepted text.
#include "engine/relations/relation/VlnIndexDefinition.h"

#include <vector>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kErrKeyTooLong = 11;
constexpr int kErrExpressionSyntax = 25;
constexpr int kErrDefinitionEmpty = 41;
constexpr int kErrNeedsMarker = 56;
constexpr int kErrTooManyParts = 61;
constexpr int kErrBadElement = 98;
constexpr int kErrNotInline = 162;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The limit of nine digits keeps ToNumber within an int, since 999999999 still fits; an empty text
// is no number, so "Name:" with nothing behind the colon is refused.
bool AllDigits(const std::u16string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

int ToNumber(const std::u16string& s) {
  int n = 0;
  for (char16_t c : s) n = n * 10 + (c - u'0');
  return n;
}

// Splits at "," outside "{...}" so that a braced name may hold commas.
std::vector<std::u16string> SplitParts(const std::u16string& text) {
  std::vector<std::u16string> parts;
  std::u16string current;
  bool braced = false;
  for (char16_t c : text) {
    if (c == u'{') braced = true;
    if (c == u'}') braced = false;
    if (c == u',' && !braced) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

struct Part {
  uint16_t column;
  uint16_t length;
  uint8_t type;
};

// Shared exit for the errors found here: the descriptor is cleared first, so a caller that ignores
// the result finds no half-built key, and the positive number goes to the relation while its
// negative is returned.
int16_t Fail(TVlnRelation& relation, TVlnKeyDescriptor& descriptor, int error, const std::string& text) {
  VlnClearKeyDescriptor(descriptor);
  relation.ReportError(error, text);
  return static_cast<int16_t>(-error);
}

// The level decides the expression marker and the largest key, and maxParts tells the full form
// from the short one. The field list is gathered in a local vector, so the descriptor is filled
// only after every part and the total length have passed.
int16_t Compile(TVlnRelation& relation, const std::u16string& definition, TVlnKeyDescriptor& descriptor,
                int maxParts) {
  const std::string definitionText = hvWideToAnsi(definition);
  std::u16string text = Trim(definition);
  if (text.empty()) return Fail(relation, descriptor, kErrDefinitionEmpty, "");
  const int16_t level = relation.GetLevel();
  if (text[0] == u'(') {
    // The expression between the outer parentheses.
    std::u16string expression = text.substr(1);
    // The stripped text serves the checks and the error argument only; the coder below receives
    // the definition whole, parentheses and marker included.
    if (!expression.empty() && expression.back() == u')') expression.pop_back();
    expression = Trim(expression);
    // From level 5 on an expression must start with "@": "(Name + Datum)" gives error 56 there,
    // while "(@ )" passes this test and fails below as empty with error 98.
    if (level >= 5) {
      if (expression.empty() || expression[0] != u'@') return Fail(relation, descriptor, kErrNeedsMarker, "@");
      expression = Trim(expression.substr(1));
    }
    if (expression.empty()) return Fail(relation, descriptor, kErrBadElement, definitionText);
    // Compiling an expression is the language's work: the session's coder
    // packs the descriptor for the table's slot.  Without a coder (or
    // outside a session) every expression key counts as invalid.
    TVlnCoder* coder = relation.Services() ? relation.Services()->Coder() : nullptr;
    if (!coder || relation.GetSlot() == 0) return Fail(relation, descriptor, kErrExpressionSyntax, hvWideToAnsi(expression));
    // The part limit doubles as the choice of form, so the coder applies the same restriction as
    // the entry point that was called.
    const int status = maxParts == kVlnKeyDescriptorEntries
                           ? coder->IndexKeyDescriptor(definition, relation.GetSlot(), descriptor)
                           : coder->IndexKeyDescriptorChecked(definition, relation.GetSlot(), descriptor);
    return static_cast<int16_t>(status);
  }

  std::vector<Part> parts;
  int64_t total = 0;
  for (const std::u16string& raw : SplitParts(text)) {
    std::u16string element = Trim(raw);
    bool descending = false;
    // The sign goes before the column is looked at, so "- Name" and "-Name" are the same part; "+"
    // only states the default.
    if (!element.empty() && (element[0] == u'-' || element[0] == u'+')) {
      descending = element[0] == u'-';
      element = Trim(element.substr(1));
    }
    std::u16string width;
    size_t close = element.rfind(u'}');
    // The search starts at the last "}", so a colon inside a braced name is not taken for a width:
    // in "${A:B}:4" the brace is at 5 and the colon found is at 6.
    size_t colon = element.find(u':', close == std::u16string::npos ? 0 : close);
    if (colon != std::u16string::npos) {
      width = Trim(element.substr(colon + 1));
      element = Trim(element.substr(0, colon));
      if (!AllDigits(width)) return Fail(relation, descriptor, kErrBadElement, definitionText);
    }
    // Column numbers start at 1, so 0 stands for "not found" and "$x" as well as an empty part end
    // in the range check below.
    int column = 0;
    if (element.size() >= 3 && element[0] == u'$' && element[1] == u'{' && element.back() == u'}') {
      column = relation.FindColumnByName(hvWideToAnsi(element.substr(2, element.size() - 3)));
    } else if (element.size() >= 2 && element[0] == u'$') {
      std::u16string number = element.substr(1);
      if (AllDigits(number)) column = ToNumber(number);
    } else if (!element.empty()) {
      column = relation.FindColumnByName(hvWideToAnsi(element));
    }
    if (column < 1 || column > relation.ColumnCount())
      return Fail(relation, descriptor, kErrBadElement, definitionText);
    const int type = relation.ColumnType(column);
    if (!TVlnRelation::IsInlineType(type))
      return Fail(relation, descriptor, kErrNotInline, relation.ColumnName(column));
    int length = relation.ColumnSize(column);
    if ((type == kTypeString || type == kTypeWideString) && !width.empty()) {
      int w = ToNumber(width);
      // A width out of range is ignored, not refused: for a String column of size 31, ":20" gives
      // 20, while ":1" and ":99" leave 31.
      if (w >= 2 && w <= length) length = w;
    }
    // Tested before the part is added, so exactly maxParts parts pass and the next one fails.
    if (static_cast<int>(parts.size()) >= maxParts) return Fail(relation, descriptor, kErrTooManyParts, definitionText);
    // The direction travels in the column word: column 1 descending is stored as 0x8001.
    parts.push_back({static_cast<uint16_t>(column | (descending ? kVlnKeyDescending : 0)),
                     static_cast<uint16_t>(length), static_cast<uint8_t>(type)});
    total += length;
  }
  // Only key data counts here, without the record number in front of each key. Seventeen parts of
  // 31 bytes make 527, too long below level 4 but fine from it.
  const int64_t maxKey = level >= 4 ? 32767 : 512;
  if (total > maxKey) return Fail(relation, descriptor, kErrKeyTooLong, definitionText);
  // Readers take the first zero column as the end of the parts, so entries of an earlier, longer
  // definition must go before the new ones are set.
  VlnClearKeyDescriptor(descriptor);
  for (size_t i = 0; i < parts.size(); ++i)
    descriptor.SetEntry(static_cast<int>(i), parts[i].column, parts[i].length, parts[i].type);
  return 0;
}

}  // namespace

int16_t VlnIndexKeyDescriptor(TVlnRelation& relation, const std::u16string& definition,
                              TVlnKeyDescriptor& descriptor) {
  return Compile(relation, definition, descriptor, kVlnKeyDescriptorEntries);
}

int16_t VlnIndexKeyDescriptorChecked(TVlnRelation& relation, const std::u16string& definition,
                                     TVlnKeyDescriptor& descriptor) {
  return Compile(relation, definition, descriptor, kVlnShortKeyDescriptorEntries);
}
