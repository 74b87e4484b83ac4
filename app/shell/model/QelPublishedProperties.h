// What the object inspector asks of an inspected object, free of Qt, so
// that project items, form controls and designer objects answer the same
// grid:
// - IQelPublishedProperties: the object's published properties (name, kind,
//   enumeration or set names) and their values as the inspector's own text;
// - IQelInspectable: the object's say over how the inspector shows them
//   (German names, editor kind, value texts and lists, visibility,
//   read-only state) and the chance to set or edit a value itself.
//
// Texts are 8-bit Windows-1252.  The inspector's own text of a value:
// integers in decimal, booleans "True" or "False", an enumeration by its
// value name, a set as "[" member names joined by "," "]".  The helpers at
// the end read and write these texts; they are inline so that the desktop
// layer's grid uses them without linking the project model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The object inspector's protocol by published (English) property name.
class IQelInspectable {
 public:
  virtual ~IQelInspectable() = default;
  // The dialog button was pressed; true: the value changed.  DoDefault: the host's own editor runs too.
  virtual bool EditPropertyInDialog(const std::string& name, bool& doDefault) = 0;
  // Whether the row has a dialog button; false result: the host may decide.
  virtual bool HasPropertyDialog(const std::string& name, bool& hasDialog) = 0;
  // The German caption of the row (unchanged when unknown).
  virtual void GetPropertyDisplayName(const std::string& name, std::string& displayName) = 0;
  // 0 plain text, 1 value list, 3 dialog button.
  virtual uint8_t GetPropertyEditorKind(const std::string& name) = 0;
  // Rewrites the host's display text of the value (German enumeration names, format names).
  virtual void GetPropertyValue(const std::string& name, std::string& value) = 0;
  // The drop-down list (empty when none).
  virtual std::vector<std::string> GetPropertyValues(const std::string& name) = 0;
  // Only visible properties are listed.
  virtual bool IsPropertyVisible(const std::string& name) = 0;
  // Read-only rows cannot be typed into.
  virtual bool IsPropertyReadOnly(const std::string& name) = 0;
  // True: handled here; false: the host writes the published property from the text.
  virtual bool SetPropertyValue(const std::string& name, const std::string& value) = 0;
};

enum class TQelPropertyKind : uint8_t { pkString, pkInteger, pkBoolean, pkEnumeration, pkSet };

struct TQelPublishedProperty {
  std::string Name;
  TQelPropertyKind Kind = TQelPropertyKind::pkString;
  // The enumeration's value names or the set's member names, in order
  // (member i is bit i of the set's value).
  std::vector<std::string> Names;
  // No setter: the text cannot be written.
  bool ReadOnly = false;
  // Integers: the type's range.
  int64_t Minimum = 0;
  int64_t Maximum = 0;
};

class IQelPublishedProperties {
 public:
  virtual ~IQelPublishedProperties() = default;
  // In declaration order.
  virtual std::vector<TQelPublishedProperty> GetPublishedProperties() = 0;
  // The inspector's own text of the value; empty for an unknown name.
  virtual std::string GetPublishedText(const std::string& name) = 0;
  // False, the value unchanged, when the text is no value of the
  // property's type, the property is read-only or unknown.
  virtual bool SetPublishedText(const std::string& name, const std::string& text) = 0;
};

// ---- the inspector's texts

inline bool QelSameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

inline std::string QelSetText(const std::vector<std::string>& members, uint32_t bits) {
  std::string text = "[";
  for (size_t i = 0; i < members.size() && i < 32; ++i) {
    if ((bits & (1u << i)) == 0) continue;
    if (text.size() > 1) text += ",";
    text += members[i];
  }
  return text + "]";
}

// "[a,b]" (blanks around names allowed, the brackets optional, names in any
// case) into member bits; false for a name that is no member.
inline bool QelParseSetText(const std::string& text, const std::vector<std::string>& members, uint32_t& bits) {
  auto trim = [](std::string s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  std::string inner = trim(text);
  if (!inner.empty() && inner.front() == '[') {
    if (inner.back() != ']') return false;
    inner = inner.substr(1, inner.size() - 2);
  }
  uint32_t result = 0;
  if (!trim(inner).empty()) {
    size_t start = 0;
    while (true) {
      const size_t comma = inner.find(',', start);
      const std::string name = trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      size_t i = 0;
      while (i < members.size() && !QelSameNameIgnoringCase(members[i], name)) ++i;
      if (i == members.size() || i >= 32) return false;
      result |= 1u << i;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  bits = result;
  return true;
}

// A decimal integer (an optional sign, digits only) within the bounds.
inline bool QelParseIntegerText(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value) {
  size_t i = 0;
  const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+') ? text[i++] == '-' : false;
  if (i == text.size()) return false;
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (result > 100000000000000000) return false;  // far outside any property's range
    result = result * 10 + (text[i] - '0');
  }
  if (negative) result = -result;
  if (result < minimum || result > maximum) return false;
  value = result;
  return true;
}

// The index of an enumeration's value name (any case), -1 when none.
inline int QelParseEnumerationText(const std::string& text, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (QelSameNameIgnoringCase(names[i], text)) return static_cast<int>(i);
  return -1;
}

inline bool QelParseBooleanText(const std::string& text, bool& value) {
  if (QelSameNameIgnoringCase(text, "True")) value = true;
  else if (QelSameNameIgnoringCase(text, "False")) value = false;
  else return false;
  return true;
}
