// Names, descriptions, identifier rules and change codes of field
// definitions; see VlnFieldDefTexts.h.  The German texts are the system's
// own and must stay as they are.
#include "engine/relations/relation/VlnFieldDefTexts.h"

#include <string_view>

#include "foundation/VlnCollation.h"

namespace {

// Turns field definitions into German display text, checks or builds identifiers, and reduces the
// difference between two definitions to one change code. The functions keep no state and work only
// on their arguments. The description starts from the type name, and both identifier functions
// rest on the same two character tests. The texts mask bit 7 out of the type code, whereas the
// comparison looks at the whole byte first.
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return VlnUpperCaseW(a) == VlnUpperCaseW(b);
}

}  // namespace

std::u16string VlnFieldTypeName(int typeCode) {
  static constexpr std::u16string_view kNames[] = {
      u"Zeichenkette", u"Integer", u"SmallInt",   u"Float",     u"Byte",     u"JaNein",  u"Datum",
      u"Memo",         u"Auswahl", u"AutoNummer", u"Kopplung",  u"Blob",     u"Zeit",    u"Relation",
      u"DatumZeit",    u"Unicode", u"UnicodeMemo", u"LargeInt", u"GUID"};
  const int code = typeCode & 0x7F;
  if (code < dtString || code > dtGuid) return u"Unbekannt";
  // The index is the code minus dtString, so the table must stay in enum order: dtGuid, 19, reads
  // entry 18, the last one.
  return std::u16string(kNames[code - dtString]);
}

std::u16string VlnFieldTypeDescription(const TVlnFieldDefView& field) {
  const std::u16string name = VlnFieldTypeName(field.DataTypeVln);
  std::u16string text;
  switch (field.DataTypeVln & 0x7F) {
    case dtString: {
      const std::string size = std::to_string(field.Size);
      text = name + u" mit " + std::u16string(size.begin(), size.end()) + u" Zeichen";
      break;
    }
    case dtEnum:
      text = name + u" aus " + field.Specification;
      break;
    case dtLink:
    case dtRelation:
      if (field.Specification.empty()) {
        text = name + u" zu unbekannt";
      } else if (field.Specification[0] == u'@') {
        text = name + u" rekursiv";
      } else {
        text = name + u" zu " + field.Specification;
      }
      break;
    default:
      text = name;
  }
  // Added after the switch, so it follows a specification too; an optional enumeration with no
  // values ends in two blanks and "U".
  if (!field.Required) text += u" U";
  return text;
}

bool VlnIsNonLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return false;
  return c != u'Ä' && c != u'Ö' && c != u'Ü' && c != u'ä' && c != u'ö' && c != u'ü';
}

bool VlnIsBadIdentChar(char16_t c) {
  if (!VlnIsNonLetter(c) || (c >= u'0' && c <= u'9')) return false;
  return c != u'-' && c != u'_' && c != u'ß';
}

int VlnCheckIdentifier(const std::u16string& text) {
  // The length is judged before the characters, so a text of 46 characters that starts with a
  // digit gives 1, not 2.
  if (text.empty() || text.size() >= 40) return 1;
  if (VlnIsNonLetter(text[0])) return 2;
  for (char16_t c : text) {
    if (VlnIsBadIdentChar(c)) return 2;
  }
  return 0;
}

std::u16string VlnMakeIdentifier(const std::u16string& text) {
  if (text.empty()) return {};
  // A bad first character is replaced, not kept behind the "A": "1. Quartal" gives "A", drops the
  // dot and turns the blank into "_", hence "A_Quartal". The length is not limited here, so
  // VlnCheckIdentifier can still answer 1 for the result.
  std::u16string identifier(1, VlnIsNonLetter(text[0]) ? u'A' : text[0]);
  for (size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!VlnIsBadIdentChar(c)) {
      identifier += c;
    } else if (c == u' ') {
      identifier += u'_';
    }
  }
  return identifier;
}

int VlnCompareFieldDefs(const TVlnFieldDefView& first, const TVlnFieldDefView& second) {
  if (first.Name != second.Name) return kVlnFieldRenamed;
  if (first.DataTypeVln != second.DataTypeVln) return kVlnFieldRetyped;
  // Size is decided before specification, required flag and calculation, so a larger field with a
  // new calculation reports 1 and the calculation change stays hidden.
  if (second.Size < first.Size) return kVlnFieldSmaller;
  if (second.Size > first.Size) return kVlnFieldLarger;
  const int type = first.DataTypeVln & 0x7F;
  if (!SameIgnoringCase(first.Specification, second.Specification)) {
    if (type == dtEnum) return kVlnFieldEnumValues;
    if (type == dtAutoInc) return kVlnFieldAutoIncSpecification;
    if (type == dtLink || type == dtRelation) return kVlnFieldLinkTarget;
    return kVlnFieldOtherSpecification;
  }
  if (first.Required != second.Required) {
    return type == dtAutoInc ? kVlnFieldAutoIncRequired : kVlnFieldRequired;
  }
  if (!SameIgnoringCase(first.CalcExpression, second.CalcExpression)) return kVlnFieldCalculation;
  return kVlnFieldUnchanged;
}
